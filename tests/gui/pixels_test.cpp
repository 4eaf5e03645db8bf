// SPDX-License-Identifier: GPL-3.0-or-later
// The number field's pixels next to a line edit's at 1x, in the Windows and
// Fusion styles, with the window's font: the same text, caret and selection
// must give the same image (the caret's place and height, the baseline, the
// selection band, a glyph at the right edge drawn up to the frame). Runs
// headless: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTest>
#include <QTextCharFormat>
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
  // Text an input method is composing at the caret, underlined, with the
  // caret this many characters into it (-1: no caret).
  QTest::addColumn<QString>("preedit");
  QTest::addColumn<int>("preeditCaret");
  for (const char* style : {"Windows", "Fusion"}) {
    QTest::addRow("%s: empty", style) << style << "|" << QString() << 0;
    QTest::addRow("%s: caret before a letter", style) << style << "|F1" << QString() << 0;
    QTest::addRow("%s: caret after a letter", style) << style << "F|1" << QString() << 0;
    QTest::addRow("%s: caret at the end", style) << style << "F1|" << QString() << 0;
    QTest::addRow("%s: all selected", style) << style << "[F1|" << QString() << 0;
    QTest::addRow("%s: part selected backwards", style) << style << "1|23]4" << QString() << 0;
    QTest::addRow("%s: part selected, letters", style) << style << "A[BC|DEF" << QString() << 0;
    QTest::addRow("%s: selection cut by the frame", style) << style << "|1234567[8901" << QString() << 0;
    QTest::addRow("%s: last digit cut by the frame", style) << style << "|12345678901" << QString() << 0;
    QTest::addRow("%s: composing at the end", style) << style << "12|"
                                                     << "34" << 2;
    QTest::addRow("%s: composing in the middle", style) << style << "1|2"
                                                        << "34" << 1;
    QTest::addRow("%s: composing without a caret", style) << style << "|12"
                                                          << "3" << -1;
  }
}

void PixelsTest::sameAsALineEdit() {
  QFETCH(QString, style);
  QFETCH(QString, picture);
  QFETCH(QString, preedit);
  QFETCH(int, preeditCaret);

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

  const auto shot = [&](QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    if (!preedit.isEmpty()) {
      QTextCharFormat underline;
      underline.setFontUnderline(true);
      const QList<QInputMethodEvent::Attribute> attributes{
          {QInputMethodEvent::TextFormat, 0, int(preedit.size()), underline},
          {QInputMethodEvent::Cursor, std::max(preeditCaret, 0), preeditCaret < 0 ? 0 : 1, QVariant()}};
      QInputMethodEvent composing(preedit, attributes);
      QApplication::sendEvent(widget, &composing);
    }
    QCoreApplication::processEvents();
    return widget->grab().toImage();
  };
  // What an input method asks, answered while the widget has the focus.
  const auto queries = [](QWidget* widget) {
    QStringList answers;
    for (const Qt::InputMethodQuery query : {Qt::ImCursorRectangle, Qt::ImCursorPosition, Qt::ImAnchorPosition,
                                             Qt::ImSurroundingText, Qt::ImCurrentSelection}) {
      QString answer;
      QDebug(&answer) << widget->inputMethodQuery(query);
      answers << answer;
    }
    return answers;
  };
  const QImage expected = shot(line);
  const int lineCursor = line->cursorPosition();
  const QString lineSelection = line->selectedText();
  const QStringList lineAnswers = queries(line);
  const QImage actual = shot(field);
  QCOMPARE(field->cursorPosition(), lineCursor);
  QCOMPARE(field->selectedText(), lineSelection);
  QCOMPARE(queries(field), lineAnswers);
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
