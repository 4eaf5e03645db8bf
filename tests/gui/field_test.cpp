// SPDX-License-Identifier: GPL-3.0-or-later
// Widget tests of the number field. A lone field (no window around it, so no
// filter and no conversion) is driven by key and mouse events for its
// editing, clipboard, undo, context menu, accessibility and focus; the real
// main window shows long numbers' ends and undoes through the conversions.
// Runs headless: QT_QPA_PLATFORM=offscreen.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <array>
#include <memory>
#include <string>

#include "convert/radix.h"
#include "tests/support/editor_picture.h"
#include "tests/support/field_texts.h"
#include "tests/support/form_fields.h"
#include "tests/support/random_digits.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/keys.h"
#include "window/number_field.h"
#include "window/text_bytes.h"

namespace {

using window::NumberField;

// Field texts as QStrings.
const auto Q = window::FromBytes;

// The field's text, caret and selection as a picture: "12|3", "1[23|".
QString Picture(const NumberField& field) { return Q(editor_picture::Picture(field.editor())); }

// Turns a picture into field state: "1[23|" becomes the text "123" with anchor 1 and caret 3, and
// "1|2]3" the same text with anchor 2 and caret 1. The text goes in before the selection, because
// the positions count characters of the new text. Rows such as "Ctrl+Z with nothing to undo" and
// the context menu's rows expect a load to leave no undo step behind.
void Load(NumberField& field, const QString& picture) {
  const editor_picture::State state = editor_picture::Parse(picture.toStdString());
  field.SetText(state.text);
  field.select(state.anchor, state.cursor);
}

// An empty text clears the clipboard instead of putting an empty string on it, so a row with ""
// starts from a clipboard that holds nothing.
void SetClipboard(const QString& text) {
  if (text.isEmpty()) {
    QGuiApplication::clipboard()->clear();
  } else {
    QGuiApplication::clipboard()->setText(text);
  }
}

// A point inside the field that puts the caret at `position`: just right of
// the left edge of that character, or right of the last one.
QPoint PointAt(const NumberField& field, std::size_t position) {
  // An empty field has no character to measure, and size - 1 below would wrap around on an
  // unsigned zero, so that case answers with the middle of the field.
  const std::size_t size = field.editor().size();
  if (size == 0) return field.rect().center();
  if (position < size) {
    const QRect box = field.characterRect(position);
    return QPoint(box.left() + 1, box.center().y());
  }
  // Any position from size upwards ends here, three pixels right of the last character. The boxes
  // depend on how far the field is scrolled, so a caller must load the text first and ask for the
  // point afterwards.
  const QRect last = field.characterRect(size - 1);
  return QPoint(last.right() + 3, last.center().y());
}

// A menu item's text without its mnemonic and shortcut: "Вырезать".
QString ItemName(const QAction* action) {
  // indexOf gives -1 for an item without a shortcut, and truncating at a negative position would
  // empty the text; the full size is used then, which keeps it whole.
  QString text = action->text();
  text.truncate(text.indexOf(QLatin1Char('\t')) < 0 ? text.size() : text.indexOf(QLatin1Char('\t')));
  return text.remove(QLatin1Char('&'));
}

// Compares the names as ItemName strips them, so a changed mnemonic or shortcut does not break a
// lookup. The result is nullptr when no item has the name.
QAction* MenuItem(QMenu* menu, const QString& name) {
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && ItemName(action) == name) return action;
  }
  return nullptr;
}

// Keeps the order of the array, so that the list can be compared index by index with formTexts(),
// where index 0 is field 1.
QStringList Strings(const std::array<std::string, 4>& texts) {
  QStringList strings;
  for (const std::string& text : texts) strings << Q(text);
  return strings;
}

// The window of the lone field: it records the keys that reach it.
class Host : public QWidget {
 public:
  // Key codes in the order they arrived. The list starts empty for each test, since init() makes a
  // new host.
  QList<int> keys;

 protected:
  // Qt passes a key event that the focused widget ignores on to its parent, so a key gets here
  // only when the field did not accept it. Accepting it ends its way.
  void keyPressEvent(QKeyEvent* event) override {
    keys << event->key();
    event->accept();
  }
};

// Travels through the data table as an int column; mouse() casts it back to choose the events to
// send.
enum class Gesture { kClick, kShiftClick, kDrag, kDoubleClick };

}  // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data fills the table for
// the test of the same name. init() and cleanup() surround every row, so no row sees the field,
// the window or the clipboard text of the one before. Each test starts with the lone field ready
// and focused; those about the main window call openForm() on top of that.
class FieldTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  // A lone field.
  void keys_data();
  void keys();
  void keysTheFieldLeavesToTheWindow_data();
  void keysTheFieldLeavesToTheWindow();
  void mouse_data();
  void mouse();
  void middleClickPastesThePrimarySelection();
  void contextMenuEnablesWhatApplies_data();
  void contextMenuEnablesWhatApplies();
  void contextMenuItemsDoTheirJob_data();
  void contextMenuItemsDoTheirJob();
  void accessibleText();
  void accessibleLongTextComesInChunks();
  void accessibleValue_data();
  void accessibleValue();
  void focusSelectsAllUnlessClicked_data();
  void focusSelectsAllUnlessClicked();
  void caretOnlyWithFocus();

  // The main window.
  void accessibleNames();
  void windowShortcutsPassTheField();
  void longNumbersShowTheirEnd();
  void undoThroughTheWindow_data();
  void undoThroughTheWindow();
  void strayLetterLeavesNoUndoStep();
  void dropMakesTheFieldTheSource_data();
  void dropMakesTheFieldTheSource();
  void pasteIntoAnInactiveWindowConverts_data();
  void pasteIntoAnInactiveWindowConverts();
  void dragInsideTheFieldMoves_data();
  void dragInsideTheFieldMoves();
  void tenMillionDigitPaste();

 private:
  // Returns a bool instead of checking by itself: QVERIFY only leaves the function it stands in,
  // so each test wraps the call in its own QVERIFY to stop when the window does not open.
  bool openForm();
  // Numbers run from 1 to 4: hexadecimal, decimal, octal, binary. The field is looked up by its
  // object name, so openForm() must have succeeded before, and the result is null if no child has
  // that name and type.
  NumberField* formEdit(int number) const {
    const std::string_view name = fields::FieldByNumber(number).editName;
    return form_->findChild<NumberField*>(Q(name));
  }
  // Index 0 of the list is field 1, which is why tests read before[target - 1].
  QStringList formTexts() const {
    QStringList texts;
    for (int number = 1; number <= 4; ++number) texts << formEdit(number)->text();
    return texts;
  }

  // Owns both fields below through Qt's parent and child link: resetting the host deletes them,
  // and field_ and next_ must not be used again until init() has set them anew.
  std::unique_ptr<Host> host_;
  // The field under test, and one after it for Tab to go to.
  NumberField* field_ = nullptr;
  // Created after field_, so it follows it in the tab order. With only these two in the chain, Tab
  // from here wraps round to field_, which focusSelectsAllUnlessClicked uses.
  NumberField* next_ = nullptr;
  // Null until openForm() is called; the lone field's tests leave it that way.
  std::unique_ptr<window::TForm1> form_;
};

// Runs once, before the first init(). The pictures matter in caretOnlyWithFocus, where a caret
// caught in its dark phase would make two grabs look equal or different by chance.
void FieldTest::initTestCase() {
  // A caret that does not blink, so that pictures of the field are stable.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
}

// The order matters: a widget gets the keyboard focus only in an active window, so the host is
// shown, activated and waited for before setFocus(). If a check here fails, Qt Test does not run
// the test body on a half-ready field.
void FieldTest::init() {
  host_ = std::make_unique<Host>();
  host_->resize(300, 80);
  field_ = new NumberField(host_.get());
  // The width is fixed at 250 pixels so that the forty-digit rows in mouse_data() do not fit and
  // the field has to scroll.
  field_->setGeometry(10, 10, 250, field_->sizeHint().height());
  next_ = new NumberField(host_.get());
  next_->setGeometry(10, 45, 250, next_->sizeHint().height());
  host_->show();
  // Without a window manager (a bare X server) nothing else activates it.
  host_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(host_.get()));
  field_->setFocus();
  QTRY_VERIFY(field_->hasFocus());
}

// Runs after every row, also after a failed one. The clipboard outlives the widgets, so it is
// emptied here; otherwise a copied text would still be there for the next test.
void FieldTest::cleanup() {
  form_.reset();
  host_.reset();
  QGuiApplication::clipboard()->clear();
}

bool FieldTest::openForm() { return support::OpenForm(form_); }

// ---- Keys ------------------------------------------------------------------

void FieldTest::keys_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QKeySequence>("keys");
  QTest::addColumn<QString>("after");
  QTest::addColumn<QString>("clipboardAfter");

  // Fills one row from plain literals. A clipboardAfter left out is null and means that the keys
  // must leave the clipboard as it was, while "" would ask for an empty one. The keys are a
  // QKeySequence, which holds at most four combinations: "3, Home, 4, Ctrl+Z" is as long as a row
  // can get.
  const auto row = [](const char* name, const char* before, const char* keys, const char* after,
                      const char* clipboard = "", const char* clipboardAfter = nullptr) {
    // clang-format off
    QTest::newRow(name) << before << clipboard << QKeySequence(QString::fromUtf8(keys)) << after
                        << (clipboardAfter != nullptr ? clipboardAfter : clipboard);
    // clang-format on
  };
  row("Left", "12|3", "Left", "1|23");
  row("Left at the start stays", "|12", "Left", "|12");
  // With a selection, X11 and macOS go to its edge, Windows moves from the caret.
  const bool fromCaret = window::ArrowsMoveFromCaret();
  // Caret at 3, anchor at 1. Moving from the caret gives 2, going to the selection's left edge
  // gives 1. The row for Right below mirrors it: from caret 0 the results are 1 and 2.
  row("Left with a selection", "1[23|", "Left", fromCaret ? "12|3" : "1|23");
  row("Right", "1|23", "Right", "12|3");
  row("Right with a selection", "|12]3", "Right", fromCaret ? "1|23" : "12|3");
  row("Home", "12|3", "Home", "|123");
  row("End", "1|23", "End", "123|");
  // Word moves stop at the start of a number, not at its end: from 5 the caret goes to 3, and from
  // 3 over the gap to 0. To the right it goes from 0 to 3, past the gap at 2, and from the last
  // number to the end of the text.
  row("Ctrl+Left to the start of the number", "12 34|5", "Ctrl+Left", "12 |345");
  row("Ctrl+Left over the gap to the number before", "12 |345", "Ctrl+Left", "|12 345");
  row("Ctrl+Right to the next number", "|12 345", "Ctrl+Right", "12 |345");
  row("Ctrl+Right to the end", "12 |345", "Ctrl+Right", "12 345|");
  row("Shift+Left selects", "12|3", "Shift+Left", "1|2]3");
  // The anchor stays at 1 and only the caret moves, from 3 to 2, so the selection gets smaller
  // instead of growing to the left.
  row("Shift+Left shrinks a selection grown to the right", "1[23|", "Shift+Left", "1[2|3");
  row("Shift+Right selects", "1|23", "Shift+Right", "1[2|3");
  row("Shift+Home selects to the start", "12|3", "Shift+Home", "|12]3");
  row("Shift+End selects to the end", "1|23", "Shift+End", "1[23|");
  row("Ctrl+Shift+Left selects the number before", "12 345|", "Ctrl+Shift+Left", "12 |345]");
  row("Ctrl+Shift+Right selects to the next number", "|12 345", "Ctrl+Shift+Right", "[12 |345");
  row("Ctrl+A selects all", "1|23", "Ctrl+A", "[123|");

  row("Backspace", "12|3", "Backspace", "1|3");
  row("Backspace at the start does nothing", "|12", "Backspace", "|12");
  row("Backspace removes the selection", "[12|3", "Backspace", "|3");
  row("Delete", "1|23", "Del", "1|3");
  row("Delete at the end does nothing", "12|", "Del", "12|");
  row("Delete removes the selection", "1[23|", "Del", "1|");
  // Deleting follows the word moves above. Backwards it removes positions 3 to 6 and leaves the
  // gap; forwards it removes 0 to 3, the gap included, so that the next number moves up to the
  // caret.
  row("Ctrl+Backspace removes the number before", "12 345|", "Ctrl+Backspace", "12 |");
  row("Ctrl+Delete removes up to the next number", "|12 345", "Ctrl+Del", "|345");
  row("digit replaces the selection", "1[23|", "4", "14|");
  // A key sequence "A" is the key without Shift, so the field has to raise the letter itself; the
  // next row shows that Shift does not turn it the other way.
  row("letters enter upper case", "12|", "A, B", "12AB|");
  row("Shift+letter enters upper case", "|", "Shift+F", "F|");

  row("Ctrl+Z undoes a run of keystrokes at once", "12|", "3, 4, Ctrl+Z", "12|");
  row("Ctrl+Z undoes upper-cased letters", "12|", "A, B, Ctrl+Z", "12|");
  // Undo restores the selection together with the text: anchor 1 and caret 3, not just a caret
  // behind the digits that came back.
  row("Ctrl+Z brings back the selection typed over", "1[23|", "4, Ctrl+Z", "1[23|");
  row("Ctrl+Z undoes a backspace", "12|3", "Backspace, Ctrl+Z", "12|3");
  row("Ctrl+Z with nothing to undo", "12|", "Ctrl+Z", "12|");
  // 3 makes "123|", Home "|123", 4 "4|123". Undo takes back only the 4, because Home closed the
  // run that the 3 belonged to; without that the result would be "12|".
  row("a caret move ends the run of keystrokes", "12|", "3, Home, 4, Ctrl+Z", "|123");
  row("Ctrl+Y redoes", "12|", "3, Ctrl+Z, Ctrl+Y", "123|");
  row("Ctrl+Shift+Z redoes", "12|", "3, Ctrl+Z, Ctrl+Shift+Z", "123|");
  row("Ctrl+Y redoes letters in upper case", "12|", "A, Ctrl+Z, Ctrl+Y", "12A|");
  // After the undo the text is "1"; typing 3 makes "13" and discards the undone 2, so Ctrl+Y has
  // nothing to bring back.
  row("an edit after an undo drops the redo", "1|", "2, Ctrl+Z, 3, Ctrl+Y", "13|");

  // The "x" already on the clipboard is a marker: it must give way to the copied digits here, and
  // must survive in the rows where nothing is selected.
  row("Ctrl+C copies the selection", "1[23|", "Ctrl+C", "1[23|", "x", "23");
  row("Ctrl+Insert copies the selection", "1[23|", "Ctrl+Ins", "1[23|", "x", "23");
  row("Ctrl+C without a selection keeps the clipboard", "12|", "Ctrl+C", "12|", "x", "x");
  row("Ctrl+X cuts the selection", "1[23|", "Ctrl+X", "1|", "x", "23");
  row("Shift+Delete cuts the selection", "1[23|", "Shift+Del", "1|", "x", "23");
  row("Ctrl+X without a selection does nothing", "1|23", "Ctrl+X", "1|23", "x", "x");
  // Letters are raised on their way into the field; the clipboard itself keeps "ab".
  row("Ctrl+V pastes at the caret in upper case", "1|2", "Ctrl+V", "1AB|2", "ab", "ab");
  row("Shift+Insert pastes over the selection", "[12|3", "Shift+Ins", "9|3", "9", "9");
  row("Ctrl+V of an empty clipboard does nothing", "1|2", "Ctrl+V", "1|2");
  row("Ctrl+Z undoes a paste", "1|2", "Ctrl+V, Ctrl+Z", "1|2", "ab", "ab");
  // Undo concerns the field only: the digits and their selection return, while the clipboard still
  // holds the cut "23".
  row("Ctrl+Z undoes a cut", "1[23|", "Ctrl+X, Ctrl+Z", "1[23|", "x", "23");
}

void FieldTest::keys() {
  QFETCH(QString, before);
  QFETCH(QString, clipboard);
  QFETCH(QKeySequence, keys);
  QFETCH(QString, after);
  QFETCH(QString, clipboardAfter);

  Load(*field_, before);
  SetClipboard(clipboard);
  // Sends the combinations one after the other to the field, whichever widget has the focus. Text,
  // anchor and caret are then checked in one comparison, and the clipboard separately, since a key
  // may get one right and the other wrong.
  QTest::keySequence(field_, keys);
  QCOMPARE(Picture(*field_), after);
  QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
}

void FieldTest::keysTheFieldLeavesToTheWindow_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("movesFocus");
  // clang-format off
  QTest::newRow("Tab moves on") << int(Qt::Key_Tab) << true;
  // Return is the main key and Enter the one on the keypad; Qt gives them different codes, so both
  // need a row.
  QTest::newRow("Return") << int(Qt::Key_Return) << false;
  QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
  QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
  QTest::newRow("F1") << int(Qt::Key_F1) << false;
  // clang-format on
}

void FieldTest::keysTheFieldLeavesToTheWindow() {
  QFETCH(int, key);
  QFETCH(bool, movesFocus);

  Load(*field_, QStringLiteral("12|3"));
  QTest::keyClick(field_, Qt::Key(key));
  QCOMPARE(field_->text(), QStringLiteral("123"));
  // Tab is recognised by where the focus went, as Qt uses it up for the focus chain. The other
  // keys must leave focus, caret and text alone and turn up in the host's list, which shows that
  // the field ignored them.
  if (movesFocus) {
    QCOMPARE(QApplication::focusWidget(), next_);
  } else {
    QCOMPARE(QApplication::focusWidget(), field_);
    QVERIFY(host_->keys.contains(key));
    QCOMPARE(Picture(*field_), QStringLiteral("12|3"));
  }
}

// ---- Mouse -------------------------------------------------------------------

void FieldTest::mouse_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<int>("gesture");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("after");

  // The columns from and to are caret positions that PointAt turns into pixels. Only a drag reads
  // to; the other rows repeat from there.
  const int click = int(Gesture::kClick), shift = int(Gesture::kShiftClick), drag = int(Gesture::kDrag),
            twice = int(Gesture::kDoubleClick);
  // clang-format off
  QTest::newRow("click places the caret") << "123|" << click << 1 << 1 << "1|23";
  QTest::newRow("click right of the text goes to the end") << "|123" << click << 3 << 3 << "123|";
  // clang-format on
  // A press there may start a drag; let go, it drops the selection only.
  // clang-format off
  QTest::newRow("click inside a selection drops it") << "[123|" << click << 1 << 1 << "123|";
  // The press at 1 becomes the anchor and the release at 3 the caret. The next row swaps the two,
  // so the selection covers the same digits but has its caret on the left.
  QTest::newRow("drag to the right selects") << "|1234" << drag << 1 << 3 << "1[23|4";
  QTest::newRow("drag to the left selects") << "|1234" << drag << 3 << 1 << "1|23]4";
  QTest::newRow("double click selects the number") << "12 345|" << twice << 4 << 4 << "12 [345|";
  // The selection ends at 2, before the gap, unlike a Ctrl+Right move, which would go on to 3.
  QTest::newRow("double click on the first number") << "|12 345" << twice << 0 << 0 << "[12| 345";
  QTest::newRow("Shift+click selects from the caret") << "1|234" << shift << 3 << 3 << "1[23|4";
  // The anchor stays at 1 while the caret goes from 2 to 4. A click that started a new selection
  // at the caret would give "12[34|" instead.
  QTest::newRow("Shift+click moves the end the caret is at") << "1[2|34" << shift << 4 << 4 << "1[234|";
  // clang-format on
  // Forty digits are wider than the field: it shows their end.
  const QString forty = QStringLiteral("1234567890").repeated(4);
  // clang-format off
  QTest::newRow("click on a number scrolled to its end")
      << forty + "|" << click << 35 << 35 << forty.left(35) + "|" + forty.mid(35);
  // Position 38 becomes the anchor and 33 the caret, so the five digits between them are selected.
  // Wrong pixel arithmetic for a scrolled text would show up as a shift of both positions.
  QTest::newRow("drag on a number scrolled to its end")
      << forty + "|" << drag << 38 << 33 << forty.left(33) + "|" + forty.mid(33, 5) + "]" + forty.mid(38);
  // The anchor at 2 holds and the caret jumps over it to 0: the digit selected before, to the
  // right of the anchor, is dropped.
  QTest::newRow("Shift+click before the anchor") << "12[3|4" << shift << 0 << 0 << "|12]34";
  // clang-format on
}

void FieldTest::mouse() {
  QFETCH(QString, before);
  QFETCH(int, gesture);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, after);

  Load(*field_, before);
  // Taken after Load, as a long number scrolls the field and moves its characters.
  const QPoint start = PointAt(*field_, from);
  switch (Gesture(gesture)) {
    case Gesture::kClick: QTest::mouseClick(field_, Qt::LeftButton, {}, start); break;
    case Gesture::kShiftClick: QTest::mouseClick(field_, Qt::LeftButton, Qt::ShiftModifier, start); break;
    case Gesture::kDoubleClick: QTest::mouseDClick(field_, Qt::LeftButton, {}, start); break;
    case Gesture::kDrag: {
      // Computed before the press, so that both ends of the drag refer to the same scroll
      // position. Two moves follow, one halfway and one to the end, and the selection has to
      // follow the pointer to the last.
      const QPoint end = PointAt(*field_, to);
      QTest::mousePress(field_, Qt::LeftButton, {}, start);
      QTest::mouseMove(field_, (start + end) / 2);
      QTest::mouseMove(field_, end);
      QTest::mouseRelease(field_, Qt::LeftButton, {}, end);
      break;
    }
  }
  QCOMPARE(Picture(*field_), after);
}

void FieldTest::middleClickPastesThePrimarySelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The primary selection, the text that a middle click pastes, exists on X11 and similar systems
  // only; elsewhere the test is skipped, not failed.
  if (!clipboard->supportsSelection()) QSKIP("This platform has no primary selection");

  // Selecting by keys, by a drag and by a double click sets the selection.
  Load(*field_, QStringLiteral("1|234"));
  // Two steps from position 1 select positions 1 to 3, the digits "23". The drag after that starts
  // at 0, outside this selection, so it begins a new one instead of picking up the selected
  // digits.
  QTest::keyClick(field_, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(field_, Qt::Key_Right, Qt::ShiftModifier);
  QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("23"));
  QTest::mousePress(field_, Qt::LeftButton, {}, PointAt(*field_, 0));
  QTest::mouseMove(field_, PointAt(*field_, 3));
  QTest::mouseRelease(field_, Qt::LeftButton, {}, PointAt(*field_, 3));
  QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("123"));
  Load(*field_, QStringLiteral("12 345|"));
  // A double click ends with its release, which sets the selection.
  QTest::mouseDClick(field_, Qt::LeftButton, {}, PointAt(*field_, 4));
  QTest::mouseRelease(field_, Qt::LeftButton, {}, PointAt(*field_, 4));
  QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("345"));

  // A middle click pastes it where it points, leaving the clipboard alone.
  SetClipboard(QStringLiteral("9"));
  // The two clipboards hold different texts, which tells them apart in the result: the caret stood
  // at 2 and the click points at 1, so "1AB|234" proves both the source of the text and the place.
  // Pasting the ordinary clipboard would give "19|234".
  clipboard->setText(QStringLiteral("ab"), QClipboard::Selection);
  Load(*field_, QStringLiteral("12|34"));
  QTest::mouseClick(field_, Qt::MiddleButton, {}, PointAt(*field_, 1));
  QCOMPARE(Picture(*field_), QStringLiteral("1AB|234"));
  QTest::keyClick(field_, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(field_->text(), QStringLiteral("1234"));
}

// ---- Context menu ----------------------------------------------------------

void FieldTest::contextMenuEnablesWhatApplies_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QKeySequence>("keys");
  QTest::addColumn<QStringList>("enabled");

  // In the order of the menu. The enabled items are compared as a list, so each row below has to
  // name them in this order too.
  const QString undo = "Отменить", redo = "Повторить", cut = "Вырезать", copy = "Копировать", paste = "Вставить",
                remove = "Удалить", all = "Выделить всё";
  // clang-format off
  QTest::newRow("empty field, empty clipboard") << "|" << "" << QKeySequence() << QStringList{};
  QTest::newRow("empty field, text on the clipboard") << "|" << "5" << QKeySequence() << QStringList{paste};
  QTest::newRow("caret in a number") << "12|3" << "" << QKeySequence() << QStringList{all};
  QTest::newRow("part selected") << "1[23|" << "5" << QKeySequence()
                                 << QStringList{cut, copy, paste, remove, all};
  // With everything selected there is nothing more to select, so that item is disabled; with an
  // empty clipboard so is paste. Cut, copy and delete need only a selection.
  QTest::newRow("all selected") << "[123|" << "" << QKeySequence() << QStringList{cut, copy, remove};
  QTest::newRow("after an edit") << "12|" << "" << QKeySequence("3") << QStringList{undo, all};
  QTest::newRow("after its undo") << "12|" << "" << QKeySequence("3, Ctrl+Z") << QStringList{redo, all};
  // clang-format on
}

void FieldTest::contextMenuEnablesWhatApplies() {
  QFETCH(QString, before);
  QFETCH(QString, clipboard);
  QFETCH(QKeySequence, keys);
  QFETCH(QStringList, enabled);

  Load(*field_, before);
  SetClipboard(clipboard);
  // An empty sequence sends nothing, so the rows without keys test the field just as loaded.
  QTest::keySequence(field_, keys);
  // The caller gets the menu to delete, hence the unique_ptr. It is built after the keys, so that
  // its undo and redo items stand for the edits just made.
  const std::unique_ptr<QMenu> menu(field_->createContextMenu());
  QStringList items, enabledItems;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    items << ItemName(action);
    if (action->isEnabled()) enabledItems << ItemName(action);
  }
  // The full list is checked for every row: an item that does not apply is greyed out, not left
  // out.
  QCOMPARE(items,
           (QStringList{"Отменить", "Повторить", "Вырезать", "Копировать", "Вставить", "Удалить", "Выделить всё"}));
  QCOMPARE(enabledItems, enabled);
}

void FieldTest::contextMenuItemsDoTheirJob_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QKeySequence>("keys");
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("after");
  QTest::addColumn<QString>("clipboardAfter");

  // clang-format off
  QTest::newRow("Отменить") << "12|" << "" << QKeySequence("3") << "Отменить" << "12|" << "";
  QTest::newRow("Повторить") << "12|" << "" << QKeySequence("3, Ctrl+Z") << "Повторить" << "123|" << "";
  QTest::newRow("Вырезать") << "1[23|" << "x" << QKeySequence() << "Вырезать" << "1|" << "23";
  QTest::newRow("Копировать") << "1[23|" << "x" << QKeySequence() << "Копировать" << "1[23|" << "23";
  QTest::newRow("Вставить") << "1|2" << "ab" << QKeySequence() << "Вставить" << "1AB|2" << "ab";
  // Differs from the cut row in the clipboard alone: "x" has to stay, where cutting would replace
  // it with "23".
  QTest::newRow("Удалить keeps the clipboard") << "1[23|" << "x" << QKeySequence() << "Удалить" << "1|" << "x";
  QTest::newRow("Выделить всё") << "1|23" << "" << QKeySequence() << "Выделить всё" << "[123|" << "";
  // clang-format on
}

void FieldTest::contextMenuItemsDoTheirJob() {
  QFETCH(QString, before);
  QFETCH(QString, clipboard);
  QFETCH(QKeySequence, keys);
  QFETCH(QString, item);
  QFETCH(QString, after);
  QFETCH(QString, clipboardAfter);

  Load(*field_, before);
  SetClipboard(clipboard);
  QTest::keySequence(field_, keys);
  const std::unique_ptr<QMenu> menu(field_->createContextMenu());
  QAction* action = MenuItem(menu.get(), item);
  QVERIFY(action != nullptr);
  QVERIFY(action->isEnabled());
  action->trigger();
  QCOMPARE(Picture(*field_), after);
  QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
}

// ---- Accessibility -----------------------------------------------------------

void FieldTest::accessibleText() {
  // The text is "FF 12": five characters, the gap counted, with anchor 1 and caret 4. The offsets
  // checked below follow from this.
  Load(*field_, QStringLiteral("F[F 1|2"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field_);
  QVERIFY(accessible != nullptr);
  QCOMPARE(accessible->role(), QAccessible::EditableText);
  QVERIFY(accessible->state().editable);
  QAccessibleTextInterface* text = accessible->textInterface();
  QVERIFY(text != nullptr);

  QCOMPARE(text->characterCount(), 5);
  QCOMPARE(text->cursorPosition(), 4);
  QCOMPARE(text->selectionCount(), 1);
  // Set to -1, which is no valid offset, so that a call that forgets to fill them in fails the
  // comparison.
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  QCOMPARE(start, 1);
  QCOMPARE(end, 4);
  // Ranges leave out their end: 1 to 4 covers the characters at 1, 2 and 3. An end past the text,
  // such as 99, is cut back to its length.
  QCOMPARE(text->text(1, 4), QStringLiteral("F 1"));
  QCOMPARE(text->text(0, 99), QStringLiteral("FF 12"));

  QCOMPARE(text->textAtOffset(3, QAccessible::CharBoundary, &start, &end), QStringLiteral("1"));
  QCOMPARE(start, 3);
  QCOMPARE(end, 4);
  // Offset 4 is inside the second number, so the word is the whole of "12", from 3 to 5, without
  // the gap before it.
  QCOMPARE(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end), QStringLiteral("12"));
  QCOMPARE(start, 3);
  QCOMPARE(end, 5);
  QCOMPARE(text->textAfterOffset(1, QAccessible::CharBoundary, &start, &end), QStringLiteral(" "));
  QCOMPARE(start, 2);
  QCOMPARE(text->textBeforeOffset(1, QAccessible::CharBoundary, &start, &end), QStringLiteral("F"));
  QCOMPARE(start, 0);

  // The writing half of the interface: placing the caret drops the selection, and a new selection
  // from 1 to 3 has its caret at the end given last.
  text->setCursorPosition(2);
  QCOMPARE(Picture(*field_), QStringLiteral("FF| 12"));
  text->setSelection(0, 1, 3);
  QCOMPARE(Picture(*field_), QStringLiteral("F[F |12"));
  text->removeSelection(0);
  QCOMPARE(text->selectionCount(), 0);
}

void FieldTest::accessibleLongTextComesInChunks() {
  const std::string digits = support::RandomNumber(5'000, "0123456789", 3);
  field_->SetText(digits);
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(field_)->textInterface();
  QCOMPARE(text->characterCount(), 5'000);
  QCOMPARE(text->cursorPosition(), 5'000);

  // Five thousand digits without a gap are a single line and a single word, so a plain answer
  // would hand over the whole number. The field must return a piece of at most 1,000 characters
  // that contains the offset asked for, with bounds that match the digits in it.
  for (const auto boundary : {QAccessible::LineBoundary, QAccessible::WordBoundary}) {
    int start = -1, end = -1;
    const QString chunk = text->textAtOffset(2'500, boundary, &start, &end);
    QVERIFY2(start <= 2'500 && 2'500 < end, qPrintable(QStringLiteral("%1..%2").arg(start).arg(end)));
    QVERIFY2(end - start <= 1'000, qPrintable(QStringLiteral("%1 characters").arg(end - start)));
    QCOMPARE(chunk, Q(std::string_view(digits).substr(start, end - start)));
  }
}

void FieldTest::accessibleValue_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<bool>("whole");
  // clang-format off
  QTest::newRow("empty") << 0 << true;
  QTest::newRow("1000 digits, whole") << 1'000 << true;
  QTest::newRow("1001 digits, none") << 1'001 << false;
  // clang-format on
}

void FieldTest::accessibleValue() {
  QFETCH(int, length);
  QFETCH(bool, whole);
  const std::string digits(static_cast<std::size_t>(length), '7');
  field_->SetText(digits);
  const QString value = QAccessible::queryAccessibleInterface(field_)->text(QAccessible::Value);
  // Past the limit the value is empty, not shortened, so that a screen reader is not given part of
  // a number as if it were the whole.
  QCOMPARE(value, whole ? Q(digits) : QString());
}

// ---- Focus -------------------------------------------------------------------

enum class Entry { kTab, kShiftTab, kLeftClick, kRightClick };

void FieldTest::focusSelectsAllUnlessClicked_data() {
  QTest::addColumn<int>("entry");
  QTest::addColumn<QString>("after");
  // The text is "123" with the caret at its end; a click lands before "2".
  // clang-format off
  QTest::newRow("Tab selects all") << int(Entry::kTab) << "[123|";
  QTest::newRow("Shift+Tab selects all") << int(Entry::kShiftTab) << "[123|";
  QTest::newRow("a left click places the caret") << int(Entry::kLeftClick) << "1|23";
  QTest::newRow("a right click selects all for the menu") << int(Entry::kRightClick) << "[123|";
  // clang-format on
}

void FieldTest::focusSelectsAllUnlessClicked() {
  QFETCH(int, entry);
  QFETCH(QString, after);

  Load(*field_, QStringLiteral("123|"));
  // The focus leaves the field first; otherwise none of the entries below would be an entry at
  // all.
  next_->setFocus();
  QTRY_VERIFY(next_->hasFocus());
  // In the host's coordinates, because the clicks go to its window: Qt then finds the field under
  // the pointer and moves the focus to it, as with a real mouse.
  const QPoint click = field_->mapTo(host_.get(), PointAt(*field_, 1));
  switch (Entry(entry)) {
    case Entry::kTab: QTest::keyClick(next_, Qt::Key_Tab); break;
    // Shift+Tab reaches a Qt widget as the key Backtab, not as Tab with a modifier.
    case Entry::kShiftTab: QTest::keyClick(next_, Qt::Key_Backtab, Qt::ShiftModifier); break;
    case Entry::kLeftClick: QTest::mouseClick(host_->windowHandle(), Qt::LeftButton, {}, click); break;
    case Entry::kRightClick: {
      QTest::mouseClick(host_->windowHandle(), Qt::RightButton, {}, click);
      // The right click opens the field's menu. It is closed and waited for before the checks,
      // since an open popup takes the keyboard and mouse input of the program.
      QWidget* menu = QApplication::activePopupWidget();
      QVERIFY(menu != nullptr);
      menu->close();
      QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
      break;
    }
  }
  QCOMPARE(QApplication::focusWidget(), field_);
  QCOMPARE(Picture(*field_), after);
}

void FieldTest::caretOnlyWithFocus() {
  Load(*field_, QStringLiteral("123|"));
  const QImage focusedAtEnd = field_->grab().toImage();
  field_->setCursorPosition(0);
  QVERIFY2(field_->grab().toImage() != focusedAtEnd, "the focused field shows its caret");

  // Without the focus the caret still moves from 0 to 3, but the picture has to stay the same,
  // pixel for pixel. The first half of the test gives this its worth: with the focus, the same
  // kind of move must change the picture.
  next_->setFocus();
  QTRY_VERIFY(!field_->hasFocus());
  const QImage atStart = field_->grab().toImage();
  field_->setCursorPosition(3);
  QCOMPARE(field_->grab().toImage(), atStart);
}

// ---- The main window -------------------------------------------------------

void FieldTest::accessibleNames() {
  QVERIFY(openForm());
  const QStringList names{"Шестнадцатеричное число", "Десятичное число", "Восьмеричное число", "Двоичное число"};
  for (int number = 1; number <= 4; ++number) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(formEdit(number));
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), names[number - 1]);
  }
}

// Keys the field does not use work as the window's shortcuts while a field
// has the focus (F1 opens the about window); keys it uses stay the field's
// even when the window has a shortcut on them, unless the window reserves
// them.
void FieldTest::windowShortcutsPassTheField() {
  QVERIFY(openForm());
  QSignalSpy about(form_.get(), &window::TForm1::aboutRequested);
  auto* selectAll = new QShortcut(QKeySequence::SelectAll, form_.get());
  QSignalSpy windowSelectAll(selectAll, &QShortcut::activated);
  NumberField* dec = formEdit(2);
  QTest::mouseClick(dec, Qt::LeftButton);
  QTest::keyClicks(dec, QStringLiteral("12"));

  QTest::keyClick(dec, Qt::Key_F1);
  QCOMPARE(about.count(), 1);
  QCOMPARE(Picture(*dec), QStringLiteral("12|"));
  // Qt asks the focused widget first whether it wants a key that is also a shortcut. The field
  // claims Ctrl+A, so the shortcut's count stays at 0 and the field selects its text.
  QTest::keyClick(dec, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(windowSelectAll.count(), 0);
  QCOMPARE(Picture(*dec), QStringLiteral("[12|"));

  // A key the window reserves is the window's, whatever the field would do
  // with it (as Ctrl+D, which deletes in a line edit on X11).
  dec->setReservedKeys({QKeyCombination(Qt::ControlModifier, Qt::Key_A)});
  // End drops the selection made above. If the field still acted on Ctrl+A, the picture would be
  // "[12|" again; "12|" and a count of 1 show that only the window did.
  QTest::keyClick(dec, Qt::Key_End);
  QTest::keyClick(dec, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(windowSelectAll.count(), 1);
  QCOMPARE(Picture(*dec), QStringLiteral("12|"));
}

// A number far wider than any pixel coordinate a text layout can hold:
// every field shows the end of its text, as a short field with the same end
// does, pixel for pixel.
void FieldTest::longNumbersShowTheirEnd() {
  QVERIFY(openForm());
  const std::string dec = support::RandomNumber(3'000'000, "0123456789", 4);
  NumberField* source = formEdit(2);
  QTest::mouseClick(source, Qt::LeftButton);
  QGuiApplication::clipboard()->setText(Q(dec));
  QTest::keyClick(source, Qt::Key_V, Qt::ControlModifier);
  // Conversions of long numbers run as jobs, so the other fields may be read only after these have
  // finished.
  QVERIFY(support::WaitForJobs(form_.get()));
  // Compared inside QVERIFY and not with QCOMPARE, so that a failure does not try to print
  // millions of digits.
  QVERIFY(source->Text() == dec);
  // A decimal digit takes about 3.32 bits, so three million of them give roughly 9,966,000 binary
  // digits. The bound makes sure that the binary field really holds a text of that size.
  QVERIFY(formEdit(4)->editor().size() > 9'900'000);
  // No caret, so that the source looks like the outputs.
  source->clearFocus();

  // In the same window, so that font, palette and style are the same.
  auto* reference = new NumberField(form_.get());
  // A child added to a window already on screen stays hidden until it is shown.
  reference->show();
  // As shown, and after the window is made wider and narrower.
  for (const int width : {form_->width(), 500, 150}) {
    form_->resize(width, form_->height());
    QTRY_COMPARE(form_->width(), width);
    for (int number = 1; number <= 4; ++number) {
      NumberField* field = formEdit(number);
      const std::string& text = field->Text();
      // Fewer than 200 characters may lie between the first visible one and the end, which proves
      // that the field is scrolled to its end and not merely drawn alike.
      QVERIFY2(text.size() - field->firstVisible() < 200, field->objectName().toUtf8());
      reference->resize(field->size());
      // The reference gets the same size but only the last 150 characters, which have to fill it
      // at every width tried. Its coordinates stay small, so its picture shows what the long field
      // should look like.
      reference->SetText(text.substr(text.size() - 150));
      QCOMPARE(field->grab().toImage(), reference->grab().toImage());
    }
  }
}

void FieldTest::undoThroughTheWindow_data() {
  QTest::addColumn<QKeySequence>("redo");
  // clang-format off
  QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
  QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
  // clang-format on
}

// A paste that the decimal field's filter cleans up is one step: its undo
// brings back the number before it in all four fields.
void FieldTest::undoThroughTheWindow() {
  QFETCH(QKeySequence, redo);

  QVERIFY(openForm());
  NumberField* dec = formEdit(2);
  QTest::mouseClick(dec, Qt::LeftButton);
  QTest::keyClicks(dec, QStringLiteral("123456789"));
  QTest::keyClick(dec, Qt::Key_A, Qt::ControlModifier);
  QGuiApplication::clipboard()->setText(QStringLiteral("1 000"));
  QTest::keyClick(dec, Qt::Key_V, Qt::ControlModifier);
  // The filter takes the space out of "1 000". Read without waiting for jobs: numbers this short
  // must be converted by the time the key event returns.
  QCOMPARE(formTexts(), Strings(field_texts::Expected(2, "1000")));

  // One press must lead straight to 123456789, with no stop at the text before filtering or at a
  // field emptied for the paste.
  QTest::keyClick(dec, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(formTexts(), Strings(field_texts::Expected(2, "123456789")));
  QTest::keySequence(dec, redo);
  QCOMPARE(formTexts(), Strings(field_texts::Expected(2, "1000")));
}

void FieldTest::strayLetterLeavesNoUndoStep() {
  QVERIFY(openForm());
  NumberField* dec = formEdit(2);
  QTest::mouseClick(dec, Qt::LeftButton);
  QGuiApplication::clipboard()->setText(QStringLiteral("1000"));
  QTest::keyClick(dec, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(dec, Qt::Key_End);
  // The q is filtered out and leaves "100056", yet it ends the run of keystrokes: 5 and 6 are
  // undone one by one below, while two digits typed in a row would go together.
  QTest::keyClicks(dec, QStringLiteral("5q6"));
  QCOMPARE(formTexts(), Strings(field_texts::Expected(2, "100056")));
  // Every press of undo or redo changes the number: none stops at the
  // letter that the filter took out.
  const char* const undone[] = {"10005", "1000", ""};
  for (const char* number : undone) {
    QTest::keyClick(dec, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(formTexts(), Strings(field_texts::Expected(2, number)));
  }
  // Three presses took back the 6, the 5 and the paste. A fourth step would be the one left by the
  // letter.
  QVERIFY(!dec->isUndoAvailable());
  const char* const redone[] = {"1000", "10005", "100056"};
  for (const char* number : redone) {
    QTest::keyClick(dec, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(formTexts(), Strings(field_texts::Expected(2, number)));
  }
}

// Heavy: runs only as its own test entry (field_test_long), which sets
// TSIFROVID_LONG_TESTS.
void FieldTest::tenMillionDigitPaste() {
  // A variable that is set but empty counts as not set.
  if (qEnvironmentVariableIsEmpty("TSIFROVID_LONG_TESTS")) QSKIP("Set TSIFROVID_LONG_TESTS to run");
  QVERIFY(openForm());
  const std::string dec = support::RandomNumber(10'000'000, "0123456789", 5);
  NumberField* source = formEdit(2);
  QTest::mouseClick(source, Qt::LeftButton);
  QGuiApplication::clipboard()->setText(Q(dec));
  QTest::keyClick(source, Qt::Key_V, Qt::ControlModifier);
  // The field has its text by now, so dropping the clipboard's copy does not touch the conversions
  // still running.
  QGuiApplication::clipboard()->clear();
  QVERIFY(support::WaitForJobs(form_.get()));

  // The lengths come first, because QCOMPARE prints both numbers when they differ, which says more
  // than the plain failure of the comparison after it.
  QCOMPARE(source->Text().size(), dec.size());
  QVERIFY(source->Text() == dec);
  // The expected texts come from the conversion functions called directly, so this checks that the
  // window delivers what they compute, not the arithmetic itself.
  const std::string bin = convert::DecToBin(dec);
  QCOMPARE(formEdit(4)->Text().size(), bin.size());
  QVERIFY(formEdit(4)->Text() == bin);
  QVERIFY(formEdit(1)->Text() == convert::BinToHex(bin));
  QVERIFY(formEdit(3)->Text() == convert::BinToOct(bin));
}

// In "0x1f" the x is filtered out while the zero before it stays, and the f is raised, which
// leaves "01F".
void FieldTest::dropMakesTheFieldTheSource_data() {
  QTest::addColumn<int>("target");
  QTest::addColumn<QString>("dropped");
  // What the drop leaves of its text.
  QTest::addColumn<QString>("kept");
  // clang-format off
  QTest::newRow("lower-case hexadecimal enters upper case") << 1 << "0x1f" << "01F";
  QTest::newRow("foreign characters are filtered out") << 2 << "1 000" << "1000";
  QTest::newRow("binary keeps its leading zeros") << 4 << "0011" << "0011";
  // clang-format on
}

// Text dropped on a field that does not have the focus: the field takes the
// focus first, so the drop is filtered and converted like a paste, and
// undone in one step.
void FieldTest::dropMakesTheFieldTheSource() {
  QFETCH(int, target);
  QFETCH(QString, dropped);
  QFETCH(QString, kept);
  QVERIFY(openForm());
  // Another field must be the source before the drop, so octal is used unless it is the target
  // itself. The 7 typed there is valid in octal and decimal alike and gives 7, 7, 7 and 111.
  const int other = target == 3 ? 2 : 3;
  QTest::mouseClick(formEdit(other), Qt::LeftButton);
  QTest::keyClicks(formEdit(other), QStringLiteral("7"));
  const QStringList before = formTexts();

  NumberField* field = formEdit(target);
  QMimeData mime;
  mime.setText(dropped);
  const QPointF at = field->rect().center();
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  // Qt offers a drop only to a widget that accepted the drag when it entered, so the drop event
  // alone would not show that a real drop gets through.
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &drop);

  QCOMPARE(QApplication::focusWidget(), field);
  QCOMPARE(form_->sync().activeEdit(), target);
  // The number is short: the middle of the field is past its end.
  QStringList expected;
  // The dropped text is appended to what the target showed: for the decimal row "7" and "1000"
  // make "71000", for the binary one "111" and "0011" make "1110011". The other three fields must
  // follow from that.
  const std::string after = (before[target - 1] + kept).toStdString();
  for (const std::string& text : field_texts::Expected(target, after)) expected << Q(text);
  QCOMPARE(formTexts(), expected);

  // A single undo goes back to the number from before the drop, although it was typed into another
  // field; the target stays the source.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  expected.clear();
  for (const std::string& text : field_texts::Expected(target, before[target - 1].toStdString())) expected << Q(text);
  QCOMPARE(formTexts(), expected);
}

// Ways to put text into a field by mouse or menu, none of which needs the field to have the
// keyboard focus first.
enum class Insert { kDrop, kMenuPaste, kMiddleClick };

void FieldTest::pasteIntoAnInactiveWindowConverts_data() {
  QTest::addColumn<int>("insert");
  // clang-format off
  QTest::newRow("a drop from another program") << int(Insert::kDrop);
  QTest::newRow("the context menu's paste") << int(Insert::kMenuPaste);
  QTest::newRow("a middle click") << int(Insert::kMiddleClick);
  // clang-format on
}

// While another window is active, setFocus only names the field to focus
// later: text put into a field that was not the last focused one must still
// make it the source, be filtered and be converted.
void FieldTest::pasteIntoAnInactiveWindowConverts() {
  QFETCH(int, insert);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (Insert(insert) == Insert::kMiddleClick && !clipboard->supportsSelection()) {
    QSKIP("This platform has no primary selection");
  }
  QVERIFY(openForm());
  NumberField* dec = formEdit(2);
  QTest::mouseClick(dec, Qt::LeftButton);
  QTest::keyClicks(dec, QStringLiteral("55555"));
  // Leaves the hexadecimal field as the last one focused. The insertion below goes into the
  // decimal field, so the two differ, which is the case to test.
  QTest::mouseClick(formEdit(1), Qt::LeftButton);
  QCOMPARE(form_->sync().activeEdit(), 1);
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QVERIFY(!form_->isActiveWindow());

  // For the decimal field only "1000" remains of this after filtering. Added behind the digits
  // already there, it gives "555551000".
  const QString text = QStringLiteral("abc 1_000");
  const QPoint end = PointAt(*dec, dec->editor().size());
  switch (Insert(insert)) {
    case Insert::kDrop: {
      QMimeData mime;
      mime.setText(text);
      QDragEnterEvent enter(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(dec, &enter);
      QDropEvent drop(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(dec, &drop);
      break;
    }
    case Insert::kMenuPaste: {
      SetClipboard(text);
      const std::unique_ptr<QMenu> menu(dec->createContextMenu());
      MenuItem(menu.get(), QStringLiteral("Вставить"))->trigger();
      break;
    }
    case Insert::kMiddleClick:
      clipboard->setText(text, QClipboard::Selection);
      QTest::mouseClick(dec, Qt::MiddleButton, {}, end);
      break;
  }
  // The decimal field has to be the source although its window is still inactive. If the
  // hexadecimal one had stayed the source, the text would be neither filtered for decimal nor
  // converted to the other fields.
  QCOMPARE(form_->sync().activeEdit(), 2);
  QCOMPARE(formTexts(), Strings(field_texts::Expected(2, "555551000")));
}

void FieldTest::dragInsideTheFieldMoves_data() {
  QTest::addColumn<QString>("before");
  // Where the drag starts and ends, as caret positions.
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("after");
  // The whole number selected, as every way into a field selects it.
  // clang-format off
  QTest::newRow("onto the selection itself: nothing changes")
      << "[8198552921648689586895|" << 1 << 6 << "[8198552921648689586895|";
  // The moved digits stay selected at their new place. The positions to drop at are counted in the
  // text before the move: 6 is the end of "123456".
  QTest::newRow("digits moved to the end") << "[12|3456" << 0 << 6 << "3456[12|";
  QTest::newRow("digits moved to the start") << "12[34|56" << 2 << 0 << "[34|1256";
  // clang-format on
}

// A drag that starts inside the selection and ends inside the same field
// moves the digits: one edit, converted once, undone in one step.
void FieldTest::dragInsideTheFieldMoves() {
  QFETCH(QString, before);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, after);
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    QSKIP("Dragging ends at once on this platform; run under X11 (field_test_x11)");
  }
  QVERIFY(openForm());
  NumberField* dec = formEdit(2);
  QTest::mouseClick(dec, Qt::LeftButton);
  const editor_picture::State start = editor_picture::Parse(before.toStdString());
  // Typed instead of loaded, so that the window converts the number and the other fields have
  // texts to compare with. The selection is set afterwards, as typing would replace it.
  QTest::keyClicks(dec, Q(start.text));
  dec->select(start.anchor, start.cursor);
  const QStringList texts = formTexts();
  int conversions = 0;
  // A conversion is counted by its result: the binary field is an output here, and its text
  // changes when the window writes a new one.
  connect(formEdit(4), &NumberField::textChanged, this, [&] { ++conversions; });

  const QPoint pressAt = PointAt(*dec, static_cast<std::size_t>(from));
  const QPoint releaseAt = PointAt(*dec, static_cast<std::size_t>(to));
  // The drag runs its own event loop, which follows the pointer through the
  // window system: the rest of the gesture comes from there.
  QTimer::singleShot(0, dec, [&] {
    // This has to be queued before the press, because the move that starts the drag returns only
    // when the drag is over. The timer then fires inside the drag's own loop and supplies the move
    // and the release that end it.
    QWindow* window = form_->windowHandle();
    const QPoint inWindow = dec->mapTo(form_.get(), releaseAt);
    QTest::mouseMove(window, inWindow);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
  });
  QTest::mousePress(dec, Qt::LeftButton, {}, pressAt);
  // One pixel more than the distance at which Qt takes a press and move for a drag.
  QTest::mouseMove(dec, pressAt + QPoint(QApplication::startDragDistance() + 1, 0));

  QCOMPARE(Picture(*dec), after);
  const std::string moved = editor_picture::Parse(after.toStdString()).text;
  QCOMPARE(formTexts(), Strings(field_texts::Expected(2, moved)));
  // Dropped onto itself, the selection changes nothing, so there must be no conversion. The test
  // stops here because an undo would take back the typed digits, there being no step for the drag.
  if (moved == start.text) {
    QCOMPARE(conversions, 0);
    return;
  }
  // A move removes digits in one place and inserts them in another, but the window may see it only
  // as one change; two would mean that it converted the text in between.
  QCOMPARE(conversions, 1);
  QTest::keyClick(dec, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(formTexts(), texts);
}

// The QApplication must exist before the set-up and before any widget. Qt Test reads its options
// and the names of tests to run from the arguments, and the number of failed tests becomes the
// exit code.
int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  FieldTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "field_test.moc"
