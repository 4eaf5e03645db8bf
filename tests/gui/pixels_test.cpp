// SPDX-License-Identifier: GPL-3.0-or-later
// The number field's pixels next to a line edit's at 1x, in the Windows and
// Fusion styles, with the window's font: the same text, caret and selection
// must give the same image (the caret's place and height, the baseline, the
// selection band, a glyph at the right edge drawn up to the frame). Runs
// headless: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTest>
#include <memory>

#include "editor_picture.h"
#include "window/application.h"
#include "window/fonts.h"
#include "window/number_field.h"

class PixelsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QGuiApplication::styleHints()->setCursorFlashTime(0); }
  void sameAsALineEdit_data();
  void sameAsALineEdit();
};

void PixelsTest::sameAsALineEdit_data() {
  QTest::addColumn<QString>("style");
  // The field's state as a picture: "F1|", "[12|34" (see editor_picture.h).
  QTest::addColumn<QString>("picture");
  for (const char* style : {"Windows", "Fusion"}) {
    QTest::addRow("%s: empty", style) << style << "|";
    QTest::addRow("%s: caret before a letter", style) << style << "|F1";
    QTest::addRow("%s: caret after a letter", style) << style << "F|1";
    QTest::addRow("%s: caret at the end", style) << style << "F1|";
    QTest::addRow("%s: all selected", style) << style << "[F1|";
    QTest::addRow("%s: part selected backwards", style) << style << "1|23]4";
    QTest::addRow("%s: part selected, letters", style) << style << "A[BC|DEF";
    QTest::addRow("%s: selection cut by the frame", style) << style << "|1234567[8901";
    QTest::addRow("%s: last digit cut by the frame", style) << style << "|12345678901";
  }
}

void PixelsTest::sameAsALineEdit() {
  QFETCH(QString, style);
  QFETCH(QString, picture);

  QWidget host;
  std::unique_ptr<QStyle> ownStyle(QStyleFactory::create(style));
  QVERIFY(ownStyle != nullptr);
  host.setStyle(ownStyle.get());
  host.setFont(window::WindowFont(11));
  host.resize(140, 60);
  auto* line = new QLineEdit(&host);
  line->setGeometry(0, 0, 60, 21);
  auto* field = new window::NumberField(&host);
  field->setGeometry(70, 0, 60, 21);
  for (QWidget* widget : {static_cast<QWidget*>(line), static_cast<QWidget*>(field)}) widget->setStyle(ownStyle.get());
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));

  const editor_picture::State state = editor_picture::Parse(picture.toStdString());
  editor_picture::Load(field->editor(), picture.toStdString());
  line->setText(QString::fromStdString(state.text));
  const int anchor = int(state.anchor), cursor = int(state.cursor);
  line->setSelection(anchor, cursor - anchor);
  if (anchor == cursor) line->setCursorPosition(cursor);

  const auto shot = [](QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    return widget->grab().toImage();
  };
  const QImage expected = shot(line);
  const int lineCursor = line->cursorPosition();
  const QString lineSelection = line->selectedText();
  const QImage actual = shot(field);
  QCOMPARE(field->cursorPosition(), lineCursor);
  QCOMPARE(field->selectedText(), lineSelection);
  QCOMPARE(actual.size(), expected.size());
  if (actual != expected) {
    expected.save(QDir::temp().filePath("pixels-line-edit.png"));
    actual.save(QDir::temp().filePath("pixels-field.png"));
    QFAIL("the field's pixels differ from the line edit's; both saved in the temporary folder");
  }
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  PixelsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "pixels_test.moc"
