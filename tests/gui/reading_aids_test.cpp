// SPDX-License-Identifier: GPL-3.0-or-later
// What helps reading long numbers, on the widgets: digit groups painted as
// gaps (clicks, caret and pixels line up with them, copies hold digits only),
// linked digits marked across the window's fields, and the tooltip's place
// of the digit under the pointer. Runs headless: QT_QPA_PLATFORM=offscreen.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTest>
#include <QToolTip>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/editor_picture.h"
#include "tests/support/form_fields.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/number_field.h"
#include "window/text_bytes.h"

namespace {

using window::NumberField;
using window::TForm1;

// Field texts as QStrings.
const auto Q = window::FromBytes;

QString Picture(const NumberField& field) { return Q(editor_picture::Picture(field.editor())); }

// Whether a gap stands on the left of the character at `position` in a text
// of `size` characters grouped by `group` from the right end.
bool GapBefore(std::size_t position, std::size_t size, std::size_t group) {
  return group > 0 && position > 0 && position < size && (size - position) % group == 0;
}

// The thin space (U+2009), the typographic gap between digit groups.
const QString kThinSpace(QChar(0x2009));

// Where the characters of a field should stand, worked out from the font
// alone: each character's advance, and a gap of a thin space's width (at
// least two physical pixels) between groups, none before the first
// character in view.
struct Expected {
  const NumberField& field;
  std::size_t group;

  qreal gap() const {
    return std::max(QFontMetricsF(field.font()).horizontalAdvance(kThinSpace), 2 / field.devicePixelRatioF());
  }
  qreal left(std::size_t position) const {
    const std::string& text = field.Text();
    const std::size_t first = field.firstVisible();
    qreal x = field.characterRect(first).left();
    const QFontMetricsF metrics(field.font());
    for (std::size_t at = first; at < position; ++at) {
      x += metrics.horizontalAdvance(QLatin1Char(text[at]));
      if (GapBefore(at + 1, text.size(), group)) x += gap();
    }
    return x;
  }
  qreal right(std::size_t position) const {
    return left(position) + QFontMetricsF(field.font()).horizontalAdvance(QLatin1Char(field.Text()[position]));
  }
};

// Where a point is put, relative to the character `index`.
enum class Spot {
  kLeftHalf,   // a quarter into the character
  kRightHalf,  // three quarters into it
  kGapStart,   // the first pixel of the gap on its left
  kGapEnd,     // the last pixel of that gap
  kPastEnd,    // right of the last character
};

}  // namespace

class ReadingAidsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  // A lone field.
  void clicksWithGroups_data();
  void clicksWithGroups();
  void dragAndDoubleClickAcrossGaps();
  void groupsPaintLikeThinSpaces_data();
  void groupsPaintLikeThinSpaces();
  void copiesHoldDigitsOnly();
  void longGroupedNumberShowsItsEnd();
  void markedDigitIsShownWhole();

  // The main window.
  void linkedDigits_data();
  void linkedDigits();
  void linkedDigitsScrollIntoView();
  void tooltipPlaces_data();
  void tooltipPlaces();
  void tooltipUnderThePointer();

 private:
  NumberField* formEdit(int number) const { return support::FormEdit(form_.get(), number); }
  bool openForm();

  std::unique_ptr<QWidget> host_;
  NumberField* field_ = nullptr;
  // A field beside it, for pictures to compare with.
  NumberField* reference_ = nullptr;
  // Holds the focus while pictures are taken, so that no caret shows.
  QWidget* elsewhere_ = nullptr;
  std::unique_ptr<TForm1> form_;
};

void ReadingAidsTest::initTestCase() { QGuiApplication::styleHints()->setCursorFlashTime(0); }

void ReadingAidsTest::init() {
  host_ = std::make_unique<QWidget>();
  host_->resize(300, 100);
  field_ = new NumberField(host_.get());
  field_->setGeometry(10, 10, 250, field_->sizeHint().height());
  reference_ = new NumberField(host_.get());
  reference_->setGeometry(10, 45, 250, reference_->sizeHint().height());
  elsewhere_ = new QWidget(host_.get());
  elsewhere_->setGeometry(10, 80, 10, 10);
  elsewhere_->setFocusPolicy(Qt::StrongFocus);
  host_->show();
  host_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(host_.get()));
  field_->setFocus();
  QTRY_VERIFY(field_->hasFocus());
}

void ReadingAidsTest::cleanup() {
  QToolTip::hideText();
  form_.reset();
  host_.reset();
  QGuiApplication::clipboard()->clear();
}

bool ReadingAidsTest::openForm() {
  host_.reset();
  return support::OpenForm(form_);
}

// ---- Groups in a lone field ----------------------------------------------------

void ReadingAidsTest::clicksWithGroups_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("group");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("spot");
  QTest::addColumn<int>("caret");
  // The character under the point, -1 for none.
  QTest::addColumn<int>("under");

  const int left = int(Spot::kLeftHalf), right = int(Spot::kRightHalf), gapStart = int(Spot::kGapStart),
            gapEnd = int(Spot::kGapEnd), past = int(Spot::kPastEnd);
  // clang-format off
  QTest::newRow("no groups: left half of a digit") << "1234567" << 0 << 2 << left << 2 << 2;
  QTest::newRow("no groups: right half of a digit") << "1234567" << 0 << 2 << right << 3 << 2;
  // clang-format on
  // 1 234 567
  // clang-format off
  QTest::newRow("threes: first digit, left half") << "1234567" << 3 << 0 << left << 0 << 0;
  QTest::newRow("threes: lone top digit, right half") << "1234567" << 3 << 0 << right << 1 << 0;
  QTest::newRow("threes: start of the first gap") << "1234567" << 3 << 1 << gapStart << 1 << -1;
  QTest::newRow("threes: end of the first gap") << "1234567" << 3 << 1 << gapEnd << 1 << -1;
  QTest::newRow("threes: digit after the first gap") << "1234567" << 3 << 1 << left << 1 << 1;
  QTest::newRow("threes: digit before the second gap") << "1234567" << 3 << 3 << right << 4 << 3;
  QTest::newRow("threes: start of the second gap") << "1234567" << 3 << 4 << gapStart << 4 << -1;
  QTest::newRow("threes: end of the second gap") << "1234567" << 3 << 4 << gapEnd << 4 << -1;
  QTest::newRow("threes: digit after the second gap") << "1234567" << 3 << 4 << left << 4 << 4;
  QTest::newRow("threes: last digit, right half") << "1234567" << 3 << 6 << right << 7 << 6;
  QTest::newRow("threes: past the end") << "1234567" << 3 << 6 << past << 7 << -1;
  // clang-format on
  // ABCD EF01: letters of different widths.
  // clang-format off
  QTest::newRow("fours, hexadecimal: digit before the gap") << "ABCDEF01" << 4 << 3 << right << 4 << 3;
  QTest::newRow("fours, hexadecimal: in the gap") << "ABCDEF01" << 4 << 4 << gapEnd << 4 << -1;
  QTest::newRow("fours, hexadecimal: digit after the gap") << "ABCDEF01" << 4 << 4 << left << 4 << 4;
  // clang-format on
  // 1 1010 0101
  // clang-format off
  QTest::newRow("fours, binary: lone top bit") << "110100101" << 4 << 0 << right << 1 << 0;
  QTest::newRow("fours, binary: second gap") << "110100101" << 4 << 5 << gapStart << 5 << -1;
  QTest::newRow("fours, binary: last bit") << "110100101" << 4 << 8 << left << 8 << 8;
  // clang-format on
  // Sixty digits do not fit: the field shows their end, with the gaps
  // counted from the right end of the whole number.
  const QString sixty = QStringLiteral("1234567890").repeated(6);
  // clang-format off
  QTest::newRow("scrolled: a gap near the end") << sixty << 3 << 57 << gapStart << 57 << -1;
  QTest::newRow("scrolled: digit after it") << sixty << 3 << 57 << left << 57 << 57;
  QTest::newRow("scrolled: last digit") << sixty << 3 << 59 << right << 60 << 59;
  QTest::newRow("scrolled: a group further left") << sixty << 3 << 48 << gapEnd << 48 << -1;
  // clang-format on
}

void ReadingAidsTest::clicksWithGroups() {
  QFETCH(QString, text);
  QFETCH(int, group);
  QFETCH(int, index);
  QFETCH(int, spot);
  QFETCH(int, caret);
  QFETCH(int, under);

  field_->setDigitGroups(group);
  editor_picture::Load(*field_, (text + "|").toStdString());
  const Expected expected{*field_, std::size_t(group)};
  const auto at = std::size_t(index);
  QVERIFY(at >= field_->firstVisible());
  // A third of a digit, within reason, and at least two physical pixels.
  const qreal digit = QFontMetricsF(field_->font()).horizontalAdvance(QLatin1Char('0'));
  QVERIFY2(expected.gap() > digit / 4 && expected.gap() < digit / 2, qPrintable(QString::number(expected.gap())));
  QVERIFY(expected.gap() * field_->devicePixelRatioF() >= 2);

  // Every character in view stands where the font and the gaps put it.
  for (std::size_t i = field_->firstVisible(); i < std::size_t(text.size()); ++i) {
    const QRect box = field_->characterRect(i);
    if (box.isEmpty()) break;
    QCOMPARE(box.left(), qFloor(expected.left(i)));
  }

  int x = 0;
  switch (Spot(spot)) {
    case Spot::kLeftHalf: x = qFloor(expected.left(at) * 0.75 + expected.right(at) * 0.25); break;
    case Spot::kRightHalf: x = qFloor(expected.left(at) * 0.25 + expected.right(at) * 0.75); break;
    case Spot::kGapStart: x = qCeil(expected.right(at - 1)); break;
    case Spot::kGapEnd: x = qCeil(expected.left(at)) - 1; break;
    case Spot::kPastEnd: x = qCeil(expected.right(at)) + 3; break;
  }
  if (Spot(spot) == Spot::kGapStart || Spot(spot) == Spot::kGapEnd) {
    QVERIFY(GapBefore(at, text.size(), group));
    QVERIFY(x >= expected.right(at - 1) && x < expected.left(at));
  }
  const QPoint point(x, field_->rect().center().y());
  QCOMPARE(field_->characterAt(point), under < 0 ? std::string::npos : std::size_t(under));
  QTest::mouseClick(field_, Qt::LeftButton, {}, point);
  QCOMPARE(field_->cursorPosition(), caret);
  // A caret between groups stands in the gap, clear of both digits.
  if (GapBefore(std::size_t(caret), text.size(), group) && std::size_t(caret) > field_->firstVisible()) {
    const int caretX = field_->cursorRect().left();
    QVERIFY2(caretX >= qFloor(expected.right(caret - 1)) && caretX < expected.left(caret),
             qPrintable(QString::number(caretX)));
  }
}

void ReadingAidsTest::dragAndDoubleClickAcrossGaps() {
  field_->setDigitGroups(3);
  editor_picture::Load(*field_, "|1234567");
  const Expected expected{*field_, 3};
  const int y = field_->rect().center().y();
  // From the left half of "2" to the gap before "5".
  const QPoint from(qFloor(expected.left(1) + 1), y), to(qCeil(expected.right(3)), y);
  QTest::mousePress(field_, Qt::LeftButton, {}, from);
  QTest::mouseMove(field_, to);
  QTest::mouseRelease(field_, Qt::LeftButton, {}, to);
  QCOMPARE(Picture(*field_), QStringLiteral("1[234|567"));
  // The groups are one number: a double click selects all of it.
  QTest::mouseDClick(field_, Qt::LeftButton, {}, QPoint(qFloor(expected.left(5) + 1), y));
  QCOMPARE(field_->selectedText(), QStringLiteral("1234567"));
}

void ReadingAidsTest::groupsPaintLikeThinSpaces_data() {
  QTest::addColumn<QString>("digits");
  QTest::addColumn<int>("group");
  QTest::addColumn<int>("selectionStart");
  QTest::addColumn<int>("selectionEnd");
  // clang-format off
  QTest::newRow("decimal, nothing selected") << "1234567" << 3 << 0 << 0;
  QTest::newRow("decimal, selection across a gap") << "1234567" << 3 << 2 << 6;
  QTest::newRow("decimal, selection ending at a gap") << "1234567" << 3 << 1 << 4;
  QTest::newRow("hexadecimal, all selected") << "ABCDEF0123" << 4 << 0 << 10;
  QTest::newRow("binary, the lone top bit selected") << "110100101" << 4 << 0 << 1;
  // clang-format on
}

// The grouped field and a field whose text has thin spaces where the gaps
// are give the same pixels: digits, gaps and selection band alike.
void ReadingAidsTest::groupsPaintLikeThinSpaces() {
  QFETCH(QString, digits);
  QFETCH(int, group);
  QFETCH(int, selectionStart);
  QFETCH(int, selectionEnd);

  const std::string thin = kThinSpace.toStdString();
  std::string spaced;
  // Byte offsets in the spaced text of each digit.
  std::vector<std::size_t> offsets;
  for (int i = 0; i < digits.size(); ++i) {
    if (GapBefore(i, digits.size(), group)) spaced += thin;
    offsets.push_back(spaced.size());
    spaced += char(digits[i].unicode());
  }
  offsets.push_back(spaced.size());

  // Away from both fields first: a field that loses the focus drops its
  // selection.
  elsewhere_->setFocus();
  QTRY_VERIFY(elsewhere_->hasFocus());
  field_->setDigitGroups(group);
  field_->SetText(digits.toStdString());
  reference_->SetText(spaced);
  if (selectionStart < selectionEnd) {
    field_->select(selectionStart, selectionEnd);
    reference_->select(offsets[selectionStart], offsets[selectionEnd - 1] + 1);
  }
  QCOMPARE(field_->hasSelectedText(), selectionStart < selectionEnd);
  QCOMPARE(field_->firstVisible(), std::size_t(0));
  QCOMPARE(reference_->firstVisible(), std::size_t(0));
  const QImage grouped = field_->grab().toImage(), spacedImage = reference_->grab().toImage();
  QCOMPARE(grouped.size(), spacedImage.size());
  QVERIFY(grouped == spacedImage);
  // And the gaps are there: without them the picture differs.
  field_->setDigitGroups(0);
  QVERIFY(field_->grab().toImage() != spacedImage);
}

void ReadingAidsTest::copiesHoldDigitsOnly() {
  field_->setDigitGroups(3);
  editor_picture::Load(*field_, "1[234567|");
  field_->copy();
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("234567"));
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection()) {
    QTest::keyClick(field_, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("1234567"));
  }
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field_);
  QVERIFY(accessible != nullptr && accessible->textInterface() != nullptr);
  QCOMPARE(accessible->textInterface()->characterCount(), 7);
  QCOMPARE(accessible->textInterface()->text(0, 7), QStringLiteral("1234567"));
  editor_picture::Load(*field_, "12[345|67");
  field_->cut();
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("345"));
  QCOMPARE(field_->text(), QStringLiteral("1267"));
}

// The gaps take room: a long number still shows its last digit whole, and
// the caret after it, inside the field.
void ReadingAidsTest::longGroupedNumberShowsItsEnd() {
  const QString digits = QStringLiteral("9876543210").repeated(30);
  for (const int group : {3, 4}) {
    field_->setDigitGroups(group);
    editor_picture::Load(*field_, (digits + "|").toStdString());
    const QRect last = field_->characterRect(digits.size() - 1);
    QVERIFY(!last.isEmpty());
    QVERIFY(field_->rect().contains(field_->cursorRect()));
    QVERIFY(field_->cursorRect().left() >= last.right());
    // Turning the groups off and on again keeps the end in view.
    field_->setDigitGroups(0);
    QVERIFY(!field_->characterRect(digits.size() - 1).isEmpty());
  }
}

// Marking a digit anywhere in a long number brings it wholly into view,
// also one cut by the field's edge; the caret and the text stay.
void ReadingAidsTest::markedDigitIsShownWhole() {
  const QString digits = QStringLiteral("1234567890").repeated(6);
  // The right edge of the text: a line edit's contents less their margin.
  QStyleOptionFrame panel;
  panel.initFrom(field_);
  panel.lineWidth = field_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, field_);
  const int right = field_->style()->subElementRect(QStyle::SE_LineEditContents, &panel, field_).right() - 2;
  for (const int group : {0, 3}) {
    field_->setDigitGroups(group);
    for (int at = 0; at < digits.size(); ++at) {
      editor_picture::Load(*field_, ("|" + digits).toStdString());
      field_->markDigits(at, at + 1);
      const QRect box = field_->characterRect(at);
      QVERIFY2(!box.isEmpty() && box.right() <= right, qPrintable(QString::number(at)));
      QCOMPARE(field_->cursorPosition(), 0);
      QCOMPARE(field_->text(), digits);
    }
    field_->markDigits(0, 0);
    QCOMPARE(field_->markEnd(), std::size_t(0));
  }
}

// ---- Linked digits in the window ---------------------------------------------

void ReadingAidsTest::linkedDigits_data() {
  QTest::addColumn<int>("source");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("selectionStart");
  QTest::addColumn<int>("selectionEnd");
  // Marked ranges "from-to" in the hexadecimal, decimal, octal and binary
  // fields; "" for none.
  QTest::addColumn<QStringList>("marks");

  // FF = 255 = 377 = 11111111
  // clang-format off
  QTest::newRow("a hexadecimal digit: four bits, two octal digits")
      << 1 << "FF" << 1 << 2 << QStringList{"", "", "1-3", "4-8"};
  // clang-format on
  // Leading zeros: bits 8-15 are beyond the binary text; only the top
  // octal digit holds one of them (bit 8, with bits 6 and 7).
  // clang-format off
  QTest::newRow("a leading-zero group of hexadecimal: no binary digit")
      << 1 << "00FF" << 0 << 2 << QStringList{"", "", "0-1", ""};
  QTest::newRow("leading zero and a digit: that digit's bits")
      << 1 << "00FF" << 1 << 3 << QStringList{"", "", "0-2", "0-4"};
  // clang-format on
  // ABC = 2748 = 5274 = 101010111100
  // clang-format off
  QTest::newRow("the whole hexadecimal number marks all of both")
      << 1 << "ABC" << 0 << 3 << QStringList{"", "", "0-4", "0-12"};
  // clang-format on
  // 777 = 511 = 1FF = 111111111
  // clang-format off
  QTest::newRow("an octal digit spans two hexadecimal digits")
      << 3 << "777" << 0 << 1 << QStringList{"0-2", "", "", "0-3"};
  // clang-format on
  // 101010 = 42 = 2A = 52
  // clang-format off
  QTest::newRow("one bit marks one digit in each") << 4 << "101010" << 2 << 3 << QStringList{"1-2", "", "0-1", ""};
  QTest::newRow("decimal digits mark nothing") << 2 << "255" << 0 << 2 << QStringList{"", "", "", ""};
  // clang-format on
}

void ReadingAidsTest::linkedDigits() {
  QFETCH(int, source);
  QFETCH(QString, typed);
  QFETCH(int, selectionStart);
  QFETCH(int, selectionEnd);
  QFETCH(QStringList, marks);

  QVERIFY(openForm());
  NumberField* edit = formEdit(source);
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClicks(edit, typed);
  const auto markText = [this](int number) {
    const NumberField* field = formEdit(number);
    if (field->markStart() >= field->markEnd()) return QString();
    return QStringLiteral("%1-%2").arg(field->markStart()).arg(field->markEnd());
  };
  const auto allMarks = [&] { return QStringList{markText(1), markText(2), markText(3), markText(4)}; };
  QCOMPARE(allMarks(), QStringList(4, QString()));

  edit->select(selectionStart, selectionEnd);
  QCOMPARE(allMarks(), marks);
  // Marks go with the selection...
  edit->deselect();
  QCOMPARE(allMarks(), QStringList(4, QString()));
  // ... and when the number changes.
  edit->select(selectionStart, selectionEnd);
  QTest::keyClicks(edit, QStringLiteral("1"));
  QCOMPARE(allMarks(), QStringList(4, QString()));
  // A jump selects the whole binary number: the marks come from there now,
  // up to the hexadecimal number's last digit.
  edit->select(selectionStart, selectionEnd);
  QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
  QCOMPARE(markText(4), QString());
  QCOMPARE(markText(2), QString());
  QCOMPARE(formEdit(1)->markEnd(), formEdit(1)->Text().size());
  QVERIFY(formEdit(1)->markStart() < formEdit(1)->markEnd());
}

// A selection at one end of a long number marks digits at the same end of
// the others, out of view: those fields scroll to show the first mark and
// keep their caret and text.
void ReadingAidsTest::linkedDigitsScrollIntoView() {
  QVERIFY(openForm());
  // 2^1,000,000: a 1 and a million zeros.
  const std::string power = "1" + std::string(1'000'000, '0');
  NumberField* binary = formEdit(4);
  QTest::mouseClick(binary, Qt::LeftButton);
  QGuiApplication::clipboard()->setText(Q(power));
  QTest::keyClick(binary, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(support::WaitForJobs(form_.get()));
  QCOMPARE(binary->Text().size(), std::size_t(1'000'001));
  NumberField* hex = formEdit(1);
  NumberField* octal = formEdit(3);
  NumberField* decimal = formEdit(2);
  QCOMPARE(hex->Text(), "1" + std::string(250'000, '0'));
  QVERIFY(binary->firstVisible() > 999'000);
  QVERIFY(octal->firstVisible() > 333'000);
  const std::size_t decimalFirst = decimal->firstVisible();
  const std::size_t binaryCaret = binary->editor().cursor(), octalCaret = octal->editor().cursor();

  QTest::mouseClick(hex, Qt::LeftButton);
  hex->select(0, 1);
  QCOMPARE(binary->markStart(), std::size_t(0));
  QCOMPARE(binary->markEnd(), std::size_t(1));
  QCOMPARE(binary->firstVisible(), std::size_t(0));
  QVERIFY(!binary->characterRect(0).isEmpty());
  QCOMPARE(binary->editor().cursor(), binaryCaret);
  QCOMPARE(octal->markStart(), std::size_t(0));
  QCOMPARE(octal->markEnd(), std::size_t(1));
  QCOMPARE(octal->firstVisible(), std::size_t(0));
  QCOMPARE(octal->editor().cursor(), octalCaret);
  QCOMPARE(decimal->firstVisible(), decimalFirst);
  QCOMPARE(binary->Text(), power);

  // The lowest hexadecimal digit: its four bits end the binary number.
  hex->select(250'000, 250'001);
  QCOMPARE(binary->markStart(), std::size_t(999'997));
  QCOMPARE(binary->markEnd(), std::size_t(1'000'001));
  QVERIFY(!binary->characterRect(999'997).isEmpty());
}

// ---- Places in the tooltip -------------------------------------------------------

void ReadingAidsTest::tooltipPlaces_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<int>("hovered");
  QTest::addColumn<int>("selectionStart");
  QTest::addColumn<int>("selectionEnd");
  // The lines between the lengths and the keys.
  QTest::addColumn<QStringList>("lines");

  // FFFFFFFFFF = 1099511627775 = 17777777777777, forty ones.
  const QString ones = QStringLiteral("Единиц в двоичной записи: 40");
  const QString dash(QChar(0x2013));
  // clang-format off
  QTest::newRow("not over a digit") << 1 << -1 << 0 << 0 << QStringList{ones};
  QTest::newRow("hexadecimal top digit") << 1 << 0 << 0 << 0 << QStringList{ones, "Разряд 9: биты 36" + dash + "39"};
  QTest::newRow("octal digit below the top")
      << 3 << 1 << 0 << 0 << QStringList{ones, "Разряд 12: биты 36" + dash + "38"};
  QTest::newRow("binary digit") << 4 << 2 << 0 << 0 << QStringList{ones, "Бит 37"};
  QTest::newRow("decimal digit") << 2 << 0 << 0 << 0 << QStringList{ones, "Разряд 12"};
  QTest::newRow("lowest decimal digit") << 2 << 12 << 0 << 0 << QStringList{ones, "Разряд 0"};
  QTest::newRow("twelve bits selected") << 4 << 39 << 0 << 12 << QStringList{ones, "Бит 0", "Выделено: 12 цифр"};
  QTest::newRow("one octal digit selected") << 3 << -1 << 5 << 6 << QStringList{ones, "Выделено: 1 цифра"};
  QTest::newRow("three hexadecimal digits selected") << 1 << -1 << 0 << 3 << QStringList{ones, "Выделено: 3 цифры"};
  // clang-format on
}

void ReadingAidsTest::tooltipPlaces() {
  QFETCH(int, field);
  QFETCH(int, hovered);
  QFETCH(int, selectionStart);
  QFETCH(int, selectionEnd);
  QFETCH(QStringList, lines);

  QVERIFY(openForm());
  QTest::mouseClick(formEdit(1), Qt::LeftButton);
  QTest::keyClicks(formEdit(1), QStringLiteral("FFFFFFFFFF"));
  QCOMPARE(formEdit(2)->text(), QStringLiteral("1099511627775"));
  formEdit(field)->select(selectionStart, selectionEnd);
  const QStringList tip =
      form_->FieldToolTip(field, hovered < 0 ? std::string::npos : std::size_t(hovered)).split(QLatin1Char('\n'));
  QCOMPARE(tip.mid(1, tip.size() - 2), lines);
  QCOMPARE(tip.last(), TForm1::KeysHint(field));
}

// The pointer over a digit, with groups on: the tooltip names that digit;
// over a gap, none.
void ReadingAidsTest::tooltipUnderThePointer() {
  QVERIFY(openForm());
  NumberField* binary = formEdit(4);
  QTest::mouseClick(binary, Qt::LeftButton);
  QTest::keyClicks(binary, QStringLiteral("110100101"));
  QTest::keyClick(binary, Qt::Key_G, Qt::ControlModifier);
  QCOMPARE(binary->digitGroups(), std::size_t(4));
  const auto tooltipAt = [&](QPoint at) {
    QHelpEvent request(QEvent::ToolTip, at, binary->mapToGlobal(at));
    QApplication::sendEvent(binary, &request);
    return QToolTip::text();
  };
  const QRect fifth = binary->characterRect(5), fourth = binary->characterRect(4);
  QVERIFY(fifth.left() - fourth.right() >= 2);
  QVERIFY(tooltipAt(fifth.center()).contains(QStringLiteral("\nБит 3\n")));
  QVERIFY(tooltipAt(fourth.center()).contains(QStringLiteral("\nБит 4\n")));
  const QString overGap = tooltipAt(QPoint(fourth.right() + 2, fourth.center().y()));
  QVERIFY2(!overGap.contains(QStringLiteral("Бит ")), qPrintable(overGap));
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  ReadingAidsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "reading_aids_test.moc"
