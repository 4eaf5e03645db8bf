// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a desktop user meets it: the lengths tooltip over each
// field, Qt's own texts in Russian, window sizes that stay, an about window
// that lets the main window come to the front. Fields are found by object name as plain
// widgets and driven by key events. Runs headless (QT_QPA_PLATFORM=offscreen)
// in the C locale, so that nothing Russian comes from the system.
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <memory>

#include "tests/support/form_fields.h"
#include "window/about_form.h"
#include "window/application.h"
#include "window/converter_form.h"

namespace {

// Fields top to bottom: hexadecimal, decimal, octal, binary (FieldToolTip's 1..4).

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void lengthsToolTip_data();
  void lengthsToolTip();
  void hoveringAFieldShowsItsLengths();
  void qtTextsAreRussian();
  void sizeSetFromOutsideIsUndone_data();
  void sizeSetFromOutsideIsUndone();
  void aboutWindowDoesNotStayAboveTheMainWindow();
  void escapeClosesTheAboutWindow();

 private:
  QWidget* field(int number) const { return support::FormEdit(form1_.get(), number); }

  std::unique_ptr<window::TForm1> form1_;
};

void DesktopTest::init() {
  form1_ = std::make_unique<window::TForm1>();
  form1_->show();
  QVERIFY(QTest::qWaitForWindowActive(form1_.get()));
}

void DesktopTest::cleanup() {
  QToolTip::hideText();
  form1_.reset();
}

void DesktopTest::lengthsToolTip_data() {
  QTest::addColumn<int>("typedInto");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QStringList>("toolTips");
  // The bits set, read from the binary field; none shown for an empty one.
  QTest::addColumn<QString>("ones");

  const QString nb(QChar(0x00A0));
  // clang-format off
  QTest::newRow("nothing typed: every field is empty")
      << 2 << QString() << QStringList(4, QStringLiteral("Поле пусто")) << QString();
  QTest::newRow("zero has one digit and no bits")
      << 2 << QStringLiteral("0") << QStringList(4, QStringLiteral("1 цифра, 0 бит")) << "0";
  QTest::newRow("255: digits per base, the same 8 bits")
      << 2 << QStringLiteral("255")
      << QStringList{"2 цифры, 8 бит", "3 цифры, 8 бит", "3 цифры, 8 бит", "8 цифр, 8 бит"} << "8";
  QTest::newRow("typed leading zeros count as digits, not as bits")
      << 4 << QStringLiteral("00101")
      << QStringList{"2 цифры, 3 бита", "1 цифра, 3 бита", "2 цифры, 3 бита", "5 цифр, 3 бита"} << "2";
  QTest::newRow("hexadecimal: four bits a digit")
      << 1 << QStringLiteral("FFFFFFFFFFFFFFFFFFFFF")
      << QStringList{"21 цифра, 84 бита", "26 цифр, 84 бита", "28 цифр, 84 бита", "84 цифры, 84 бита"} << "84";
  QTest::newRow("a thousand digits are grouped")
      << 2 << QString(1000, QLatin1Char('9'))
      << QStringList{"831 цифра, 3" + nb + "322 бита", "1" + nb + "000 цифр, 3" + nb + "322 бита",
                     "1" + nb + "108 цифр, 3" + nb + "322 бита", "3" + nb + "322 цифры, 3" + nb + "322 бита"}
      << "2" + nb + "162";
  // clang-format on
}

void DesktopTest::lengthsToolTip() {
  QFETCH(int, typedInto);
  QFETCH(QString, typed);
  QFETCH(QStringList, toolTips);
  QFETCH(QString, ones);

  field(typedInto)->setFocus();
  QTest::keyClicks(field(typedInto), typed);
  // The lengths come first, then the bits set; the keys' hint follows on
  // its own line.
  const QString onesLine = ones.isEmpty() ? QString() : "\nЕдиниц в двоичной записи: " + ones;
  for (int number = 1; number <= 4; ++number) {
    QCOMPARE(form1_->FieldToolTip(number), toolTips[number - 1] + onesLine + "\n" + window::TForm1::KeysHint(number));
  }
}

void DesktopTest::hoveringAFieldShowsItsLengths() {
  field(1)->setFocus();
  QTest::keyClicks(field(1), QStringLiteral("1F"));
  for (int number = 1; number <= 4; ++number) {
    QWidget* hovered = field(number);
    const QPoint at = hovered->rect().center();
    QHelpEvent request(QEvent::ToolTip, at, hovered->mapToGlobal(at));
    QApplication::sendEvent(hovered, &request);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), form1_->FieldToolTip(number));
    QToolTip::hideText();
  }
  // Asking for the lengths leaves the texts as they were.
  QCOMPARE(form1_->FindComponent("Edit1")->Text(), std::string("1F"));
  QCOMPARE(form1_->FindComponent("Edit5")->Text(), std::string("11111"));
}

void DesktopTest::qtTextsAreRussian() {
  QCOMPARE(QLocale::system().language(), QLocale::C);
  window::TForm3 about(form1_.get());
  auto* memo = about.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  const std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
  }
  QCOMPARE(texts, (QStringList{"&Копировать", "Выделить всё"}));
}

void DesktopTest::sizeSetFromOutsideIsUndone_data() {
  QTest::addColumn<bool>("about");
  QTest::addColumn<bool>("fullScreen");
  QTest::addColumn<QRect>("request");
  QTest::addColumn<QSize>("kept");

  // clang-format off
  QTest::newRow("main window: fullscreen is left") << false << true << QRect() << QSize(278, 246);
  QTest::newRow("main window: a taller geometry keeps only its width")
      << false << false << QRect(100, 100, 500, 600) << QSize(500, 246);
  QTest::newRow("about window: fullscreen is left") << true << true << QRect() << QSize(275, 292);
  QTest::newRow("about window: another geometry keeps neither")
      << true << false << QRect(100, 100, 500, 600) << QSize(275, 292);
  // clang-format on
}

void DesktopTest::sizeSetFromOutsideIsUndone() {
  QFETCH(bool, about);
  QFETCH(bool, fullScreen);
  QFETCH(QRect, request);
  QFETCH(QSize, kept);

  window::TForm3 form3(form1_.get());
  QWidget* window = form1_.get();
  if (about) {
    form3.ShowAbout();
    QVERIFY(QTest::qWaitForWindowExposed(&form3));
    window = &form3;
  }
  // The size hints alone would refuse a geometry set through the widget.
  window->setMinimumSize(0, 0);
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (fullScreen) {
    window->setWindowState(Qt::WindowFullScreen);
  } else {
    window->setGeometry(request);
  }
  QTRY_VERIFY(!window->windowState().testFlag(Qt::WindowFullScreen));
  QTRY_COMPARE(window->size(), kept);
}

void DesktopTest::aboutWindowDoesNotStayAboveTheMainWindow() {
  window::TForm3 about(form1_.get());
  about.ShowAbout();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  // Window managers keep a transient window above its parent.
  QCOMPARE(about.windowHandle()->transientParent(), nullptr);
  QCOMPARE(about.windowType(), Qt::Tool);
  QCOMPARE(about.parentWidget(), form1_.get());
  QVERIFY(!about.testAttribute(Qt::WA_QuitOnClose));
}

// Esc hides the about window, as its close button does: shown again, it is
// where it was left.
void DesktopTest::escapeClosesTheAboutWindow() {
  window::TForm3 about(form1_.get());
  about.ShowAbout();
  QVERIFY(QTest::qWaitForWindowActive(&about));
  about.move(300, 200);
  const QPoint left = about.pos();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(!about.isVisible());
  about.ShowAbout();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QCOMPARE(about.pos(), left);
  // Esc in the main window leaves the about window alone.
  form1_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form1_.get()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(about.isVisible());
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  DesktopTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_test.moc"
