// SPDX-License-Identifier: GPL-3.0-or-later
// Widget tests of the main window and the about window, driven by key and
// mouse events on the real widgets. Runs headless: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QIcon>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>

#include "convert/radix.h"
#include "tests/support/field_texts.h"
#include "tests/support/form_fields.h"
#include "tests/support/random_digits.h"
#include "window/about_form.h"
#include "window/application.h"
#include "window/build_config.h"
#include "window/converter_form.h"
#include "window/number_field.h"
#include "window/text_bytes.h"

namespace {

using window::NumberField;
using window::TForm1;
using window::TForm3;

// Fields top to bottom: hexadecimal, decimal, octal, binary (activeEdit 1..4).
const char* const kEditNames[] = {"Edit1", "Edit2", "Edit3", "Edit5"};
// Runs parallel to kEditNames and kFrameTops: index i in the three arrays means the same field,
// and field number i + 1. The fourth entry ends in 5, so a name can't be built from the field
// number.
const char* const kFrameNames[] = {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox5"};
// The frames stand 56 pixels apart. Each is 49 high, which leaves a gap of 7: the first ends at 57
// and the second starts at 64.
constexpr int kFrameTops[] = {8, 64, 120, 176};

// Turns an object name into the number that sync().activeEdit() reports, so "Edit5" gives 4. An
// unknown name gives 0, which is outside the 1 to 4 range of the fields.
int FieldNumber(const QString& editName) {
  for (int i = 0; i < 4; ++i) {
    if (editName == QLatin1String(kEditNames[i])) return i + 1;
  }
  return 0;
}

// Field texts as QStrings.
const auto Q = window::FromBytes;

// The four texts a source value shows: hexadecimal, decimal, octal, binary.
QStringList Texts(const std::string& hex, const std::string& dec, const std::string& oct, const std::string& bin) {
  return {Q(hex), Q(dec), Q(oct), Q(bin)};
}

}  // namespace

// Qt Test calls init() and cleanup() around each data row as well as around each plain test, so no
// row sees the digits, focus or caret of the one before. Test slots run in the order they are
// declared, which is why the position of the last one matters.
class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void startUpState();
  void typing_data();
  void typing();
  void pasting_data();
  void pasting();
  void foreignKeyInTheMiddle_data();
  void foreignKeyInTheMiddle();
  void tabSelectsTheWholeText_data();
  void tabSelectsTheWholeText();
  void clickOnlyPlacesTheCaret();
  void undoAfterLetters_data();
  void undoAfterLetters();
  void inputMethodTextEntersUpperCase();
  void longNumbersReachEveryFieldWhole();
  void resizeFollowsTheWidth_data();
  void resizeFollowsTheWidth();
  void aboutWindow();
  // Leaves the application's event loop finished: keep it last.
  void closingTheMainWindowEndsTheProgram();

 private:
  // Takes the field number, 1 to 4, not an index: loops that count from 0 pass i + 1.
  NumberField* edit(int number) const { return support::FormEdit(form1_.get(), number); }
  // Looks the field up by object name, as the data rows give it. The result is null when the form
  // has no such child.
  NumberField* edit(const QString& name) const { return form1_->findChild<NumberField*>(name); }
  QToolButton* aboutButton() const { return form1_->findChild<QToolButton*>(QStringLiteral("SpeedButton1")); }
  QStringList texts() const { return support::FormTexts(form1_.get()); }
  // Gives the field the focus with a left click on its middle.
  bool clickInto(NumberField* field);
  // Pastes through the context menu opened by a right click on the field.
  bool pasteByContextMenu(NumberField* field);

  std::unique_ptr<TForm1> form1_;
  // Owned by form1_, as in the program.
  QPointer<TForm3> form3_;
};

// As the program starts: the main window shown, the about window hidden.
void WindowsTest::init() {
  // The main window has to exist first, because the about window takes it as its parent in the
  // next line.
  form1_ = std::make_unique<TForm1>();
  form3_ = new TForm3(form1_.get());
  // A click on the about button reaches the about window through this connection; without it the
  // tests that open that window would wait in vain.
  connect(form1_.get(), &TForm1::aboutRequested, form3_, &TForm3::ShowAbout);
  form1_->show();
  // Being shown is not enough: QApplication::focusWidget() and the focus checks in the tests
  // depend on the window being active.
  QVERIFY(QTest::qWaitForWindowActive(form1_.get()));
}

// The child goes first, while its parent is still alive. Its destructor takes it off the parent's
// list of children, so deleting form1_ afterwards does not delete it a second time. If the about
// window is already gone, the QPointer is null and the delete does nothing.
void WindowsTest::cleanup() {
  delete form3_;
  form1_.reset();
  // The clipboard belongs to the application and outlives the windows, so text left by one row
  // would still be there for the next.
  QGuiApplication::clipboard()->clear();
}

// The result says whether the focus really arrived. Callers wrap it in QVERIFY, so that later key
// presses are not judged on the wrong field.
bool WindowsTest::clickInto(NumberField* field) {
  QTest::mouseClick(field, Qt::LeftButton);
  return QApplication::focusWidget() == field;
}

// The click goes to the native window, not to the field: Qt makes the context menu event from a
// window's right click, and a mouse event sent straight to a widget would not open the menu. The
// field's centre is therefore mapped to the form's coordinates. False means that the menu did not
// open, that it has no usable paste entry, or that it stayed open.
bool WindowsTest::pasteByContextMenu(NumberField* field) {
  QWindow* window = form1_->windowHandle();
  QTest::mouseClick(window, Qt::RightButton, {}, field->mapTo(form1_.get(), field->rect().center()));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) return false;
  // The entry is found by its shortcut, which the menu text carries after a tab, as in a text
  // ending with a tab and "Ctrl+V". The label before the tab depends on the language and is not
  // compared.
  const QString pasteText = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
  QAction* paste = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text().endsWith(pasteText)) paste = action;
  }
  // A disabled entry counts as a failure here; otherwise Return would do nothing and the caller
  // would see only unchanged digits.
  if (paste == nullptr || !paste->isEnabled()) return false;
  // Highlights the entry so that Return triggers it, as a user with the keyboard would, instead of
  // calling the action directly.
  menu->setActiveAction(paste);
  QTest::keyClick(menu, Qt::Key_Return);
  return QApplication::activePopupWidget() == nullptr;
}

void WindowsTest::startUpState() {
  for (int n = 1; n <= 4; ++n) QVERIFY(edit(n)->text().isEmpty());
  // Several tests type into the first field without clicking it, and rely on this initial focus.
  QCOMPARE(QApplication::focusWidget(), edit(1));
  QCOMPARE(form1_->sync().activeEdit(), 1);

  QCOMPARE(form1_->objectName(), QStringLiteral("Form1"));
  QCOMPARE(form1_->windowTitle(), QStringLiteral("Цифровид"));
  QCOMPARE(form1_->size(), QSize(278, 246));
  QVERIFY(form1_->findChild<QFrame*>(QStringLiteral("Bevel1")) != nullptr);
  // Laid out for the first width already before the window is shown.
  const TForm1 hidden;
  // The first width is 278 and a frame is 12 narrower, 266. The edit inside is another 16
  // narrower, 250.
  for (const QString& name : {QStringLiteral("GroupBox1"), QStringLiteral("GroupBox5")}) {
    QCOMPARE(hidden.findChild<QGroupBox*>(name)->width(), 266);
  }
  QCOMPARE(hidden.findChild<NumberField*>(QStringLiteral("Edit5"))->width(), 250);
  for (int i = 0; i < 4; ++i) {
    const auto* frame = form1_->findChild<QGroupBox*>(QLatin1String(kFrameNames[i]));
    QVERIFY(frame != nullptr);
    // With its left edge at 8 and a width of 266, a frame ends at 274, 4 pixels short of the
    // window's right edge.
    QCOMPARE(frame->geometry(), QRect(8, kFrameTops[i], 266, 49));
    QCOMPARE(edit(i + 1)->parentWidget(), frame);
    QCOMPARE(edit(i + 1)->geometry(), QRect(8, 16, 250, 21));
  }

  QToolButton* button = aboutButton();
  QVERIFY(button != nullptr);
  QCOMPARE(button->geometry(), QRect(8, 232, 81, 10));
  QCOMPARE(button->text(), QStringLiteral("О программе..."));
  // With this policy a click on the button leaves the focus in the number field, which
  // aboutWindow() checks with a real click.
  QCOMPARE(button->focusPolicy(), Qt::NoFocus);

  const Qt::WindowFlags flags = form1_->windowFlags();
  // With this hint set, the title bar buttons are those named by the other flags, so the maximise
  // button is left out while minimise and close stay.
  QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));

  QVERIFY(!QApplication::windowIcon().pixmap(32).isNull());
  QCOMPARE(QApplication::applicationVersion(), QStringLiteral(TSIFROVID_VERSION));
  QVERIFY(!form3_->isVisible());
}

// The expected texts are in field order: hexadecimal, decimal, octal, binary. The backspaces are
// pressed after the last key.
void WindowsTest::typing_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<int>("backspaces");
  QTest::addColumn<QStringList>("expected");

  // clang-format off
  QTest::newRow("decimal 255") << "Edit2" << "255" << 0 << QStringList{"FF", "255", "377", "11111111"};
  QTest::newRow("hexadecimal ff enters upper case")
      << "Edit1" << "ff" << 0 << QStringList{"FF", "255", "377", "11111111"};
  QTest::newRow("octal 377") << "Edit3" << "377" << 0 << QStringList{"FF", "255", "377", "11111111"};
  QTest::newRow("binary 11111111") << "Edit5" << "11111111" << 0 << QStringList{"FF", "255", "377", "11111111"};
  // The number is 2 to the power of 64, one more than an unsigned 64-bit integer holds. In
  // hexadecimal it is 1 and 16 zeros, in binary 1 and 64 zeros, and in octal 2 and 21 zeros, since
  // it equals 2 times 8 to the power of 21.
  QTest::newRow("decimal beyond 64 bits")
      << "Edit2" << "18446744073709551616" << 0
      << Texts("1" + std::string(16, '0'), "18446744073709551616", "2" + std::string(21, '0'),
               "1" + std::string(64, '0'));
  // 255 loses its last digit and becomes 25, which is 19 in hexadecimal, 31 in octal and 11001 in
  // binary.
  QTest::newRow("backspace converts the rest") << "Edit2" << "255" << 1 << QStringList{"19", "25", "31", "11001"};
  // Three backspaces empty the source field. The results are not alike: decimal shows "0", while
  // hexadecimal and octal become empty.
  QTest::newRow("binary cleared") << "Edit5" << "101" << 3 << QStringList{"", "0", "", ""};
  // clang-format on
}

void WindowsTest::typing() {
  QFETCH(QString, field);
  QFETCH(QString, keys);
  QFETCH(int, backspaces);
  QFETCH(QStringList, expected);

  NumberField* target = edit(field);
  QVERIFY(clickInto(target));
  // The click alone must make the field the active one, before any key is pressed.
  QCOMPARE(form1_->sync().activeEdit(), FieldNumber(field));
  QTest::keyClicks(target, keys);
  for (int i = 0; i < backspaces; ++i) QTest::keyClick(target, Qt::Key_Backspace);
  QCOMPARE(texts(), expected);
}

// The caret column is the position after the paste, counted in the characters that were kept: "1
// 000 000" has nine, seven of them digits, so the caret stands at 7.
void WindowsTest::pasting_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QKeySequence>("keys");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<int>("caret");

  const QKeySequence ctrlV(Qt::CTRL | Qt::Key_V);
  const QKeySequence shiftInsert(Qt::SHIFT | Qt::Key_Insert);
  const QStringList million{"F4240", "1000000", "3641100", "11110100001001000000"};
  // What "0x1f" leaves in the hexadecimal field: the x is dropped, the f becomes upper case and
  // the leading zero stays, so the caret ends at 3. The other fields show the value 31 without
  // leading zeros.
  const QStringList thirtyOne{"01F", "31", "37", "11111"};
  // clang-format off
  QTest::newRow("spaces dropped from decimal, Ctrl+V") << "Edit2" << "1 000 000" << ctrlV << million << 7;
  QTest::newRow("spaces dropped from decimal, Shift+Insert") << "Edit2" << "1 000 000" << shiftInsert << million << 7;
  QTest::newRow("0x1f into hexadecimal, Ctrl+V") << "Edit1" << "0x1f" << ctrlV << thirtyOne << 3;
  QTest::newRow("0x1f into hexadecimal, Shift+Insert") << "Edit1" << "0x1f" << shiftInsert << thirtyOne << 3;
  // clang-format on
}

void WindowsTest::pasting() {
  QFETCH(QString, field);
  QFETCH(QString, clipboard);
  QFETCH(QKeySequence, keys);
  QFETCH(QStringList, expected);
  QFETCH(int, caret);

  NumberField* target = edit(field);
  QVERIFY(clickInto(target));
  QGuiApplication::clipboard()->setText(clipboard);
  QTest::keySequence(target, keys);
  QCOMPARE(texts(), expected);
  QCOMPARE(target->cursorPosition(), caret);
  QVERIFY(!target->hasSelectedText());
}

// Each foreign key is one the field's base lacks, such as 8 in octal or 2 in binary, so the
// expected texts are simply those of the digits typed before it.
void WindowsTest::foreignKeyInTheMiddle_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("digits");
  QTest::addColumn<int>("caretBefore");
  QTest::addColumn<QString>("foreign");
  QTest::addColumn<QStringList>("expected");

  // clang-format off
  QTest::newRow("G into hexadecimal") << "Edit1" << "1F" << 1 << "g" << QStringList{"1F", "31", "37", "11111"};
  QTest::newRow("x into decimal") << "Edit2" << "255" << 1 << "x" << QStringList{"FF", "255", "377", "11111111"};
  QTest::newRow("8 into octal") << "Edit3" << "377" << 2 << "8" << QStringList{"FF", "255", "377", "11111111"};
  QTest::newRow("2 into binary") << "Edit5" << "1010" << 2 << "2" << QStringList{"A", "10", "12", "1010"};
  // clang-format on
}

void WindowsTest::foreignKeyInTheMiddle() {
  QFETCH(QString, field);
  QFETCH(QString, digits);
  QFETCH(int, caretBefore);
  QFETCH(QString, foreign);
  QFETCH(QStringList, expected);

  NumberField* target = edit(field);
  QVERIFY(clickInto(target));
  QTest::keyClicks(target, digits);
  QTest::keyClick(target, Qt::Key_Home);
  // Home and then single steps to the right set the caret by keys, so its place does not depend on
  // where the click landed or on the font.
  for (int i = 0; i < caretBefore; ++i) QTest::keyClick(target, Qt::Key_Right);
  QCOMPARE(target->cursorPosition(), caretBefore);

  QTest::keyClicks(target, foreign);
  QCOMPARE(texts(), expected);
  // The refused key leaves the digits as they were but moves the caret to the end: with "1F" and
  // the caret at 1, typing g leaves it at 2.
  QCOMPARE(target->cursorPosition(), digits.size());
  QVERIFY(!target->hasSelectedText());
}

void WindowsTest::tabSelectsTheWholeText_data() {
  QTest::addColumn<int>("presses");
  QTest::addColumn<bool>("backwards");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QStringList>("expected");

  // 7 is written alike in hexadecimal, decimal and octal, and is 111 in binary. Rows that end in
  // the binary field type 1 instead, as 7 is no binary digit.
  const QStringList seven{"7", "7", "7", "111"};
  // clang-format off
  QTest::newRow("Tab to decimal, 7 replaces 255") << 1 << false << "7" << seven;
  QTest::newRow("Tab twice to octal, 7 replaces 377") << 2 << false << "7" << seven;
  QTest::newRow("Tab three times to binary, 1 replaces") << 3 << false << "1" << QStringList{"1", "1", "1", "1"};
  QTest::newRow("Tab four times wraps to hexadecimal, A replaces FF")
      << 4 << false << "a" << QStringList{"A", "10", "12", "1010"};
  QTest::newRow("Shift+Tab wraps back to binary") << 1 << true << "1" << QStringList{"1", "1", "1", "1"};
  QTest::newRow("Shift+Tab twice to octal") << 2 << true << "7" << seven;
  // clang-format on
}

void WindowsTest::tabSelectsTheWholeText() {
  QFETCH(int, presses);
  QFETCH(bool, backwards);
  QFETCH(QString, key);
  QFETCH(QStringList, expected);

  // No click comes first: the field has the focus from the start. Once it is converted, each field
  // holds a text that Tab can select.
  QTest::keyClicks(edit(1), QStringLiteral("ff"));
  QCOMPARE(texts(), (QStringList{"FF", "255", "377", "11111111"}));

  int number = 1;
  for (int i = 0; i < presses; ++i) {
    // The key goes to whichever field has the focus now, so each press starts where the previous
    // one led. The check below stops the test if the focus has left the number fields.
    auto* from = qobject_cast<NumberField*>(QApplication::focusWidget());
    QVERIFY(from != nullptr);
    QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    // Steps through 1 to 4 in a ring. Forwards, 4 gives 4 % 4 + 1 = 1; backwards, 1 gives (1 + 2)
    // % 4 + 1 = 4, and 4 gives 6 % 4 + 1 = 3. Adding 2 instead of subtracting keeps the left side
    // of % from going negative.
    number = backwards ? (number + 2) % 4 + 1 : number % 4 + 1;
    NumberField* to = edit(number);
    QCOMPARE(QApplication::focusWidget(), to);
    QCOMPARE(form1_->sync().activeEdit(), number);
    // Two empty strings would also pass the comparison below, so the text must be shown to hold
    // something first.
    QVERIFY(!to->text().isEmpty());
    QCOMPARE(to->selectedText(), to->text());
    QCOMPARE(to->selectionStart(), 0);
  }
  // One key now replaces the whole selected text. Had the selection been lost, the digit would be
  // added to the old number and the texts would differ.
  QTest::keyClicks(edit(number), key);
  QCOMPARE(texts(), expected);
}

void WindowsTest::clickOnlyPlacesTheCaret() {
  QTest::keyClicks(edit(1), QStringLiteral("FF"));
  // Tab first shows a whole selection in the decimal field, to set against the click that follows,
  // which must select nothing.
  QTest::keyClick(edit(1), Qt::Key_Tab);
  QCOMPARE(edit(2)->selectedText(), QStringLiteral("255"));

  // A click at the left edge of the octal field: caret before the first digit.
  NumberField* octal = edit(3);
  QTest::mouseClick(octal, Qt::LeftButton, {}, QPoint(1, octal->height() / 2));
  QCOMPARE(QApplication::focusWidget(), octal);
  QCOMPARE(form1_->sync().activeEdit(), 3);
  QVERIFY(!octal->hasSelectedText());
  QCOMPARE(octal->cursorPosition(), 0);

  // The 1 goes in front of 377 and gives octal 1377, that is 512 + 255 = 767. A caret anywhere
  // else, or a selection, would give another number.
  QTest::keyClicks(octal, QStringLiteral("1"));
  QCOMPARE(texts(), (QStringList{"2FF", "767", "1377", "1011111111"}));
}

// The ways the same two letters get into the field. The values travel through the data table as
// int and are cast back in the test's switch.
enum class Entry { kTyped, kCtrlV, kContextMenu };

void WindowsTest::undoAfterLetters_data() {
  QTest::addColumn<int>("entry");
  // clang-format off
  QTest::newRow("typed") << int(Entry::kTyped);
  QTest::newRow("pasted by Ctrl+V") << int(Entry::kCtrlV);
  QTest::newRow("pasted by the context menu") << int(Entry::kContextMenu);
  // clang-format on
}

void WindowsTest::undoAfterLetters() {
  QFETCH(int, entry);

  // The hexadecimal text is written by the decimal field, then edited.
  QVERIFY(clickInto(edit(2)));
  // This conversion writes FF into the hexadecimal field, so the text that undo must restore later
  // was not typed there.
  QTest::keyClicks(edit(2), QStringLiteral("255"));
  NumberField* hex = edit(1);
  QVERIFY(clickInto(hex));
  // The click puts the caret somewhere that depends on the layout; End moves it behind FF, so that
  // the letters are appended.
  QTest::keyClick(hex, Qt::Key_End);

  // Set for each way of entry, though the typed one does not read it.
  QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
  switch (Entry(entry)) {
    case Entry::kTyped: QTest::keyClicks(hex, QStringLiteral("ab")); break;
    case Entry::kCtrlV: QTest::keyClick(hex, Qt::Key_V, Qt::ControlModifier); break;
    case Entry::kContextMenu: QVERIFY(pasteByContextMenu(hex)); break;
  }
  QCOMPARE(QApplication::focusWidget(), hex);
  // FFAB is 255 * 256 + 171 = 65451. The letters were entered in lower case and stand in upper
  // case.
  QCOMPARE(texts(), (QStringList{"FFAB", "65451", "177653", "1111111110101011"}));

  QVERIFY(hex->isUndoAvailable());
  // A single undo takes back both letters, typed or pasted, and the other three fields are
  // converted back along with the hexadecimal one.
  QTest::keyClick(hex, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(texts(), (QStringList{"FF", "255", "377", "11111111"}));
}

// Text committed by an input method passes neither the key nor the paste
// handling: it is upper-cased all the same.
void WindowsTest::inputMethodTextEntersUpperCase() {
  // The event carries only committed text and is sent straight to the field, so it is handled
  // before sendEvent returns.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("ff"));
  QApplication::sendEvent(edit(1), &commit);
  QCOMPARE(texts(), (QStringList{"FF", "255", "377", "11111111"}));
}

void WindowsTest::longNumbersReachEveryFieldWhole() {
  // 100,000 decimal digits: the fields have no length limit (a QLineEdit
  // would keep only its default 32,767 characters).
  const std::string dec = support::RandomNumber(100'000, "0123456789", 1);
  // The expected texts come from calling the converters directly, with binary as the step between:
  // decimal to binary, then binary to hexadecimal and to octal.
  const std::string bin = convert::DecToBin(dec);
  QVERIFY(clickInto(edit(2)));
  QGuiApplication::clipboard()->setText(Q(dec));
  QTest::keyClick(edit(2), Qt::Key_V, Qt::ControlModifier);
  // The texts are read only after this wait has succeeded; read earlier, the fields could still
  // show the state before the conversion ended.
  QVERIFY(support::WaitForJobs(form1_.get()));
  const QStringList expected = Texts(convert::BinToHex(bin), dec, convert::BinToOct(bin), bin);
  const QStringList shown = texts();
  for (int i = 0; i < 4; ++i) {
    // Comparing the lengths first makes a cut-off number show up as two sizes. The check after it
    // names the field on failure instead of printing strings of up to hundreds of thousands of
    // digits.
    QCOMPARE(shown[i].size(), expected[i].size());
    QVERIFY2(shown[i] == expected[i], kEditNames[i]);
  }

  // 3,300,000 binary digits into the emptied binary field.
  const std::string longBin = support::RandomNumber(3'300'000, "01", 2);
  QVERIFY(clickInto(edit(4)));
  // The field still holds the binary form of the previous number; without emptying it, the paste
  // would be inserted into those digits.
  QTest::keyClick(edit(4), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit(4), Qt::Key_Delete);
  QVERIFY(edit(4)->text().isEmpty());
  QGuiApplication::clipboard()->setText(Q(longBin));
  QTest::keyClick(edit(4), Qt::Key_V, Qt::ControlModifier);
  QVERIFY(support::WaitForJobs(form1_.get()));
  QCOMPARE(edit(4)->text().size(), qsizetype(3'300'000));
  QVERIFY(edit(4)->text() == Q(longBin));
  // Four binary digits make one hexadecimal digit, so 3,300,000 / 4 = 825,000. Three make one
  // octal digit, which gives 1,100,000 below.
  QCOMPARE(edit(1)->text().size(), qsizetype(825'000));
  QVERIFY(edit(1)->text() == Q(convert::BinToHex(longBin)));
  QCOMPARE(edit(3)->text().size(), qsizetype(1'100'000));
  QVERIFY(edit(3)->text() == Q(convert::BinToOct(longBin)));
  // The decimal length has no such simple ratio to the binary one, so only the text itself is
  // compared.
  QVERIFY(edit(2)->text() == Q(convert::BinToDec(longBin)));
}

void WindowsTest::resizeFollowsTheWidth_data() {
  // A frame is 12 narrower than the window and an edit 16 narrower than its frame, both with a
  // floor of zero: 400 gives 388 and 372.
  QTest::addColumn<QSize>("request");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("frameWidth");
  QTest::addColumn<int>("editWidth");

  // clang-format off
  QTest::newRow("wider") << QSize(400, 246) << 400 << 388 << 372;
  QTest::newRow("another height is refused") << QSize(300, 400) << 300 << 288 << 272;
  // The frame gets 20 - 12 = 8, and the edit would get 8 - 16 = -8, so it stays at 0.
  QTest::newRow("narrow: edits stop at zero") << QSize(20, 246) << 20 << 8 << 0;
  // Here the frame itself would be 10 - 12 = -2, so both widths are 0.
  QTest::newRow("very narrow: frames stop at zero") << QSize(10, 246) << 10 << 0 << 0;
  // clang-format on
}

void WindowsTest::resizeFollowsTheWidth() {
  QFETCH(QSize, request);
  QFETCH(int, width);
  QFETCH(int, frameWidth);
  QFETCH(int, editWidth);

  form1_->resize(request);
  QTRY_COMPARE(form1_->width(), width);
  // The height stays at 246 whatever was requested, also in the row that asks for 400.
  QCOMPARE(form1_->height(), 246);
  for (int i = 0; i < 4; ++i) {
    const auto* frame = form1_->findChild<QGroupBox*>(QLatin1String(kFrameNames[i]));
    QCOMPARE(frame->geometry(), QRect(8, kFrameTops[i], frameWidth, 49));
    QCOMPARE(edit(i + 1)->geometry(), QRect(8, 16, editWidth, 21));
  }
  QCOMPARE(form1_->findChild<QFrame*>(QStringLiteral("Bevel1"))->geometry(), QRect(0, 0, width, 246));
}

void WindowsTest::aboutWindow() {
  // Counts the about windows by object name among the top-level widgets, hidden ones included, so
  // a second instance made by another click would be noticed even if it were not shown.
  auto aboutWindows = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == QLatin1String("Form3")) ++count;
    }
    return count;
  };
  const QString aboutText = TForm3::AboutLines().join(QLatin1Char('\n'));
  QCOMPARE(TForm3::AboutLines().size(), 21);
  // A guarded pointer: it turns null if the window is deleted, which the check after closing
  // relies on.
  const QPointer<TForm3> about = form3_;

  QTest::mouseClick(aboutButton(), Qt::LeftButton);
  QVERIFY(QTest::qWaitForWindowExposed(about));
  QCOMPARE(about->windowTitle(), QStringLiteral("О Программе..."));
  QCOMPARE(about->windowType(), Qt::Tool);
  QCOMPARE(about->size(), QSize(275, 292));
  // Equal minimum and maximum sizes keep the window from being resized.
  QCOMPARE(about->minimumSize(), QSize(275, 292));
  QCOMPARE(about->maximumSize(), QSize(275, 292));
  QCOMPARE(about->pos(), QPoint(248, 130));
  // The button took no focus: the main window's field keeps it.
  QCOMPARE(form1_->focusWidget(), edit(1));

  auto* memo = about->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  QVERIFY(memo != nullptr);
  QVERIFY(memo->isReadOnly());
  QCOMPARE(memo->toPlainText(), aboutText);
  QCOMPARE(memo->blockCount(), 21);
  QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QVERIFY(!memo->verticalScrollBar()->isVisible());
  QVERIFY(!memo->horizontalScrollBar()->isVisible());

  // Moved by the user, then a second click: the same window, where it is.
  about->move(400, 300);
  // A move may take effect only after events have been handled, so the position is polled rather
  // than read once.
  QTRY_COMPARE(about->pos(), QPoint(400, 300));
  QTest::mouseClick(aboutButton(), Qt::LeftButton);
  QCOMPARE(aboutWindows(), 1);
  QVERIFY(about->isVisible());
  QCOMPARE(about->pos(), QPoint(400, 300));

  // Closing only hides it; shown again, it comes back where it was left.
  QVERIFY(about->close());
  // A window set to be deleted on close would only have a deletion queued at this point. Handling
  // the queued deletions now makes the null check below meaningful.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!about.isNull());
  QVERIFY(!about->isVisible());
  QTest::mouseClick(aboutButton(), Qt::LeftButton);
  QVERIFY(QTest::qWaitForWindowExposed(about));
  QCOMPARE(aboutWindows(), 1);
  QCOMPARE(about->pos(), QPoint(400, 300));
  QCOMPARE(memo->toPlainText(), aboutText);
}

void WindowsTest::closingTheMainWindowEndsTheProgram() {
  // Without this setting exec() would not return by itself when the window closes, and the 0
  // expected below could not be reached that way.
  QVERIFY(QApplication::quitOnLastWindowClosed());
  QTest::mouseClick(aboutButton(), Qt::LeftButton);
  QVERIFY(QTest::qWaitForWindowExposed(form3_));

  QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
  bool aboutShownAtClose = false;
  // The close has to happen inside the running event loop, so it is queued here and runs once
  // exec() has started. Capturing the locals by reference works because exec() keeps this function
  // on the stack until the loop ends.
  QTimer::singleShot(0, form1_.get(), [&] {
    // Stored and checked after the loop: a failing QVERIFY in here would return from the lambda
    // only, and the window would not be closed.
    aboutShownAtClose = form3_->isVisible();
    form1_->close();
    // Another window counted as open would keep the program running: end
    // the loop here with a failure instead of waiting for ever.
    if (lastWindowClosed.isEmpty()) QCoreApplication::exit(1);
  });
  // 0: the application quit by itself when the main window closed.
  QCOMPARE(QApplication::exec(), 0);
  // Shows that the about window was still open when the main one closed, so the exit proves that
  // an open about window does not keep the program running.
  QVERIFY(aboutShownAtClose);
  QCOMPARE(lastWindowClosed.count(), 1);
  QVERIFY(!form1_->isVisible());
}

// The QApplication comes first, since the set-up and the widgets need it. The result of qExec
// becomes the exit code, so it is 0 only when no test failed.
int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  WindowsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "windows_test.moc"
