// SPDX-License-Identifier: GPL-3.0-or-later
// The number field's pixels next to a line edit's at 1x, in the Windows and
// Fusion styles, with the window's font: the same text, caret and selection
// must give the same image (the caret's place and height, the baseline, the
// selection band, a glyph at the right edge drawn up to the frame). Runs
// headless: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRawFont>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTest>
#include <QTextCharFormat>
#include <memory>

#include "tests/support/editor_picture.h"
#include "window/application.h"
#include "window/fonts.h"
#include "window/number_field.h"

namespace {

// Big-endian writers for the font below.
void Put16(QByteArray& out, int value) {
  out.append(char((value >> 8) & 0xFF));
  out.append(char(value & 0xFF));
}
void Put32(QByteArray& out, quint32 value) {
  Put16(out, int(value >> 16));
  Put16(out, int(value & 0xFFFF));
}

// A TrueType font named `family` that has no ASCII characters: only "Ж"
// (U+0416), drawn as a box. Text in it needs the fallback fonts for every
// digit, as on a desktop where the window's font names such a font.
QByteArray FontWithoutAscii(const QString& family) {
  QByteArray head;
  Put32(head, 0x00010000);                     // version
  Put32(head, 0x00010000);                     // font revision
  Put32(head, 0);                              // checksum adjustment
  Put32(head, 0x5F0F3CF5);                     // magic
  Put16(head, 0x000B);                         // flags
  Put16(head, 1000);                           // units per em
  for (int i = 0; i < 4; ++i) Put32(head, 0);  // created, modified
  for (const int bound : {0, 0, 500, 700}) Put16(head, bound);
  Put16(head, 0);  // mac style
  Put16(head, 8);  // lowest readable size
  Put16(head, 2);  // direction hint
  Put16(head, 0);  // short offsets in 'loca'
  Put16(head, 0);  // glyph data format

  QByteArray hhea;
  Put32(hhea, 0x00010000);
  for (const int value : {800, -200, 0, 500, 0, 0, 500, 1, 0, 0, 0, 0, 0, 0, 0, 2}) Put16(hhea, value);

  QByteArray maxp;
  Put32(maxp, 0x00010000);
  for (const int value : {2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) Put16(maxp, value);

  QByteArray cmap;
  for (const int value : {0, 1, 3, 1}) Put16(cmap, value);
  Put32(cmap, 12);
  // Format 4: one segment for U+0416, and the closing one.
  for (const int value : {4, 32, 0, 4, 4, 1, 0, 0x0416, 0xFFFF, 0, 0x0416, 0xFFFF, (1 - 0x0416) & 0xFFFF, 1, 0, 0}) {
    Put16(cmap, value);
  }

  QByteArray hmtx;
  for (const int value : {500, 0, 500, 50}) Put16(hmtx, value);

  // Glyph 0 is empty; glyph 1 a box.
  QByteArray glyf;
  for (const int value : {1, 50, 0, 450, 700, 3, 0}) Put16(glyf, value);
  glyf.append(QByteArray(4, char(1)));  // four points on the curve, 16-bit deltas
  for (const int x : {50, 0, 400, 0}) Put16(glyf, x);
  for (const int y : {0, 700, 0, -700}) Put16(glyf, y);
  while (glyf.size() % 4 != 0) glyf.append('\0');
  QByteArray loca;
  for (const int offset : {0, 0, int(glyf.size() / 2)}) Put16(loca, offset);

  QByteArray name;
  const QList<QPair<int, QString>> names{{1, family}, {2, "Regular"}, {4, family}, {6, family}};
  Put16(name, 0);
  Put16(name, int(names.size()));
  Put16(name, 6 + 12 * int(names.size()));
  QByteArray strings;
  for (const auto& [id, text] : names) {
    for (const int value : {3, 1, 0x409, id, int(text.size() * 2), int(strings.size())}) Put16(name, value);
    for (const QChar c : text) Put16(strings, c.unicode());
  }
  name.append(strings);

  QByteArray post;
  Put32(post, 0x00030000);
  Put32(post, 0);
  Put16(post, -100);
  Put16(post, 50);
  for (int i = 0; i < 5; ++i) Put32(post, 0);

  // Tables in the order of their tags.
  const QList<QPair<const char*, QByteArray>> tables{{"cmap", cmap}, {"glyf", glyf}, {"head", head},
                                                     {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca},
                                                     {"maxp", maxp}, {"name", name}, {"post", post}};
  QByteArray font;
  Put32(font, 0x00010000);
  Put16(font, int(tables.size()));
  for (const int value : {128, 3, int(tables.size()) * 16 - 128}) Put16(font, value);
  int offset = 12 + 16 * int(tables.size());
  QByteArray data;
  for (const auto& [tag, table] : tables) {
    font.append(tag, 4);
    Put32(font, 0);  // checksum, not checked by the font loader
    Put32(font, quint32(offset + data.size()));
    Put32(font, quint32(table.size()));
    data.append(table);
    while (data.size() % 4 != 0) data.append('\0');
  }
  return font + data;
}

}  // namespace

class PixelsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QGuiApplication::styleHints()->setCursorFlashTime(0); }
  void sameAsALineEdit_data();
  void sameAsALineEdit();
  void charactersTheFontLacks();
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
  editor_picture::Load(*field, picture.toStdString());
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

// The field's font has no digits: they come from the fallback font the
// toolkit chooses, as in a line edit, and are not left out or boxed.
void PixelsTest::charactersTheFontLacks() {
  const QString family = QStringLiteral("Tsifrovid No ASCII");
  const int id = QFontDatabase::addApplicationFontFromData(FontWithoutAscii(family));
  QVERIFY(id >= 0);
  QFont font;
  font.setFamilies({family});
  font.setPixelSize(11);
  const QRawFont raw = QRawFont::fromFont(font);
  QCOMPARE(raw.familyName(), family);
  QVERIFY(!raw.supportsCharacter(QLatin1Char('1')));

  QWidget host;
  std::unique_ptr<QStyle> ownStyle(QStyleFactory::create(QStringLiteral("Windows")));
  host.setStyle(ownStyle.get());
  host.setFont(font);
  host.resize(140, 60);
  auto* line = new QLineEdit(&host);
  line->setGeometry(0, 0, 60, 21);
  auto* field = new window::NumberField(&host);
  field->setGeometry(70, 0, 60, 21);
  // Neither takes the focus: no caret to compare.
  for (QWidget* widget : {static_cast<QWidget*>(line), static_cast<QWidget*>(field)}) {
    widget->setStyle(ownStyle.get());
    widget->setFocusPolicy(Qt::NoFocus);
  }
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));
  line->setText(QStringLiteral("1F0\u0416"));
  line->setCursorPosition(0);
  field->SetText("1F0\u0416");
  field->setCursorPosition(0);
  // The line edit places this line by the bounding box of the glyphs in
  // it, so its height may differ; the glyphs and where they stand across
  // the field must be the same.
  const auto inkColumns = [](const QImage& image) {
    QList<int> columns;
    for (int x = 3; x < image.width() - 3; ++x) {
      for (int y = 3; y < image.height() - 3; ++y) {
        if (qGray(image.pixel(x, y)) < 128) {
          columns << x;
          break;
        }
      }
    }
    return columns;
  };
  const QList<int> expected = inkColumns(line->grab().toImage());
  QVERIFY(expected.size() > 15);
  QCOMPARE(inkColumns(field->grab().toImage()), expected);
  QFontDatabase::removeApplicationFont(id);
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  PixelsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "pixels_test.moc"
