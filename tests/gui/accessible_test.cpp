// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive tools get from a number field, with the toolkit's line
// edit as the oracle: the same queries and the same edits go to a QLineEdit
// and to a NumberField side by side, and their answers and the events they
// raise must agree. On the real window, the tools' edits convert as typing
// does.
//
// The intended differences from Qt 6.4's line edit, each for a fault of it:
//  - the word or sentence "at" the end of the text: the line edit never
//    returns; the field answers nothing, [-1, -1], as for a character there;
//  - the unit "before" an offset inside the first word or sentence: the line
//    edit answers an empty text at [-1, 0]; the field answers [-1, -1];
//  - the focus coming in or going out tells nothing of the caret or the
//    selection it moves (the line edit reports Tab's selection before the
//    focus event, with the caret first at 0, where it never is to the user,
//    and leaving's dropped selection): a screen reader announced the
//    number before the field's name and again after it, and "text
//    unselected" on leaving;
//  - a line edit's undo and redo tell nothing of the text they change; the
//    field tells them as any other change.
// Runs headless: QT_QPA_PLATFORM=offscreen.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <string>

#include "tests/support/editor_picture.h"
#include "tests/support/form_fields.h"
#include "tests/support/random_digits.h"
#include "window/about_form.h"
#include "window/build_config.h"
#include "window/converter_form.h"
#include "window/number_field.h"
#include "window/text_bytes.h"

namespace {

using window::NumberField;

// Field texts as QStrings.
const auto Q = window::FromBytes;

// Text, caret and selection of a field or line edit from a picture: "1[23|".
void Load(NumberField& field, const QString& picture) { editor_picture::Load(field, picture.toStdString()); }
void Load(QLineEdit& edit, const QString& picture) {
  const editor_picture::State state = editor_picture::Parse(picture.toStdString());
  edit.setText(Q(state.text));
  const int anchor = static_cast<int>(state.anchor), cursor = static_cast<int>(state.cursor);
  if (anchor == cursor) {
    edit.setCursorPosition(cursor);
  } else {
    edit.setSelection(anchor, cursor - anchor);
  }
}

QAccessibleTextInterface* TextOf(QWidget* widget) {
  return QAccessible::queryAccessibleInterface(widget)->textInterface();
}

enum class Query { kAt, kBefore, kAfter };

// One unit query's answer, written "'text' [start, end]".
QString Ask(QAccessibleTextInterface* text, Query query, QAccessible::TextBoundaryType boundary, int offset) {
  int start = -3, end = -3;
  QString found;
  switch (query) {
    case Query::kAt: found = text->textAtOffset(offset, boundary, &start, &end); break;
    case Query::kBefore: found = text->textBeforeOffset(offset, boundary, &start, &end); break;
    case Query::kAfter: found = text->textAfterOffset(offset, boundary, &start, &end); break;
  }
  return QStringLiteral("'%1' [%2, %3]").arg(found).arg(start).arg(end);
}

// Text events as the accessibility bridge passes them on: an update is a
// removal and an insertion at one place; the caret a text event carries is
// not passed on, so it is not recorded.
QStringList Describe(QAccessibleEvent* event) {
  switch (event->type()) {
    case QAccessible::TextInserted: {
      const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
      return {QStringLiteral("insert %1 '%2'").arg(inserted->changePosition()).arg(inserted->textInserted())};
    }
    case QAccessible::TextRemoved: {
      const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
      return {QStringLiteral("remove %1 '%2'").arg(removed->changePosition()).arg(removed->textRemoved())};
    }
    case QAccessible::TextUpdated: {
      const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
      return {QStringLiteral("remove %1 '%2'").arg(updated->changePosition()).arg(updated->textRemoved()),
              QStringLiteral("insert %1 '%2'").arg(updated->changePosition()).arg(updated->textInserted())};
    }
    case QAccessible::TextCaretMoved:
      return {QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition())};
    case QAccessible::TextSelectionChanged: {
      const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
      return {QStringLiteral("selection %1 %2 caret %3")
                  .arg(selection->selectionStart())
                  .arg(selection->selectionEnd())
                  .arg(selection->cursorPosition())};
    }
    case QAccessible::ValueChanged: return {QStringLiteral("value changed")};
    default: return {};
  }
}

// The events raised for the widgets being watched, in order, per widget.
QHash<QObject*, QStringList> recorded;
void Record(QAccessibleEvent* event) {
  if (recorded.contains(event->object())) recorded[event->object()] << Describe(event);
}

enum class Action {
  kType12,
  kType7,
  kBackspace,
  kDelete,
  kHome,
  kShiftEnd,
  kCtrlA,
  kPaste55,
  kLeave,
  kToolSelects,
  kToolMovesCaret,
  kToolDeselects,
};

}  // namespace

class AccessibleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void unitQueries_data();
  void unitQueries();
  void textAndSelection_data();
  void textAndSelection();
  void longNumberComesInPieces();
  void aCharacterIsNeverCut();
  void eventsAsTheLineEdit_data();
  void eventsAsTheLineEdit();
  void eventsOfTheDifferences();

  void editsConvertAsTyping_data();
  void editsConvertAsTyping();
  void editInAnInactiveWindowConverts();
  void conversionTellsTheOtherFields();
  void descriptionTellsTheLengths();
  void aboutTextIsReadAsParagraphs();

 private:
  bool openForm();
  NumberField* formEdit(int number) const { return support::FormEdit(form_.get(), number); }
  QStringList formTexts() const { return support::FormTexts(form_.get()); }
  void act(QWidget* widget, Action action);

  std::unique_ptr<QWidget> host_;
  QLineEdit* lineEdit_ = nullptr;
  NumberField* field_ = nullptr;
  // Something else to give the focus to.
  QLineEdit* other_ = nullptr;
  std::unique_ptr<window::TForm1> form_;
};

void AccessibleTest::initTestCase() {
  // Events reach tools (and the recording handler) only while accessibility
  // is on, which a tool's bridge does on a desktop; here the test does it.
  QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
  QVERIFY(accessibility != nullptr);
  accessibility->setActive(true);
  QVERIFY(QAccessible::isActive());
  QAccessible::installUpdateHandler(Record);
}

void AccessibleTest::init() {
  host_ = std::make_unique<QWidget>();
  host_->resize(300, 120);
  lineEdit_ = new QLineEdit(host_.get());
  lineEdit_->setGeometry(10, 10, 250, 25);
  field_ = new NumberField(host_.get());
  field_->setGeometry(10, 45, 250, field_->sizeHint().height());
  other_ = new QLineEdit(host_.get());
  other_->setGeometry(10, 80, 250, 25);
  host_->show();
  host_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(host_.get()));
}

void AccessibleTest::cleanup() {
  recorded.clear();
  form_.reset();
  host_.reset();
  QGuiApplication::clipboard()->clear();
}

bool AccessibleTest::openForm() { return support::OpenForm(form_); }

// ---- Queries -------------------------------------------------------------------

void AccessibleTest::unitQueries_data() {
  QTest::addColumn<QString>("picture");
  QTest::addColumn<int>("boundary");
  const auto row = [](const char* name, const char* picture, QAccessible::TextBoundaryType boundary) {
    // clang-format off
    QTest::newRow(name) << QString::fromLatin1(picture) << int(boundary);
    // clang-format on
  };
  row("characters of a number", "12|345", QAccessible::CharBoundary);
  row("characters, caret at the end", "12345|", QAccessible::CharBoundary);
  row("characters of an empty field", "|", QAccessible::CharBoundary);
  row("a number is one word", "12|345", QAccessible::WordBoundary);
  row("words, caret at the end", "12345|", QAccessible::WordBoundary);
  row("words of an empty field", "|", QAccessible::WordBoundary);
  row("punctuation runs are words", "12.3|4--5", QAccessible::WordBoundary);
  row("spaces between words", "FF 1|2  AB", QAccessible::WordBoundary);
  row("one sentence", "12|345", QAccessible::SentenceBoundary);
  row("one line", "12|345", QAccessible::LineBoundary);
  row("one line, empty", "|", QAccessible::LineBoundary);
  row("one paragraph", "12|345", QAccessible::ParagraphBoundary);
  row("no boundary: the whole text", "12|345", QAccessible::NoBoundary);
}

// Every offset from before the start to past the end, the caret (-2) and
// the end (-1), asked at, before and after, of both.
void AccessibleTest::unitQueries() {
  QFETCH(QString, picture);
  QFETCH(int, boundary);
  const auto type = QAccessible::TextBoundaryType(boundary);
  Load(*lineEdit_, picture);
  Load(*field_, picture);
  QAccessibleTextInterface* line = TextOf(lineEdit_);
  QAccessibleTextInterface* ours = TextOf(field_);
  const int length = lineEdit_->text().size();
  const bool wordLike = type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary;

  for (int offset = -3; offset <= length + 2; ++offset) {
    const int resolved = offset == -2 ? lineEdit_->cursorPosition() : offset == -1 ? length : offset;
    for (const Query query : {Query::kAt, Query::kBefore, Query::kAfter}) {
      QString expected;
      if (query == Query::kAt && wordLike && length > 0 && resolved == length) {
        expected = QStringLiteral("'' [-1, -1]");  // the line edit never returns
      } else {
        expected = Ask(line, query, type, offset);
        if (expected == QLatin1String("'' [-1, 0]")) expected = QStringLiteral("'' [-1, -1]");
      }
      const QString actual = Ask(ours, query, type, offset);
      QVERIFY2(actual == expected, qPrintable(QStringLiteral("%1 offset %2: %3, the line edit %4")
                                                  .arg(query == Query::kAt       ? "at"
                                                       : query == Query::kBefore ? "before"
                                                                                 : "after")
                                                  .arg(offset)
                                                  .arg(actual, expected)));
    }
  }
}

void AccessibleTest::textAndSelection_data() {
  QTest::addColumn<QString>("picture");
  // clang-format off
  QTest::newRow("a selection") << "1[23|45";
  QTest::newRow("a selection grown to the left") << "1|23]45";
  QTest::newRow("no selection") << "123|45";
  QTest::newRow("empty") << "|";
  // clang-format on
}

void AccessibleTest::textAndSelection() {
  QFETCH(QString, picture);
  Load(*lineEdit_, picture);
  Load(*field_, picture);
  QAccessibleTextInterface* line = TextOf(lineEdit_);
  QAccessibleTextInterface* ours = TextOf(field_);
  QCOMPARE(ours->characterCount(), line->characterCount());
  QCOMPARE(ours->cursorPosition(), line->cursorPosition());
  QCOMPARE(ours->selectionCount(), line->selectionCount());
  int start = -3, end = -3, lineStart = -3, lineEnd = -3;
  ours->selection(0, &start, &end);
  line->selection(0, &lineStart, &lineEnd);
  QCOMPARE(start, lineStart);
  QCOMPARE(end, lineEnd);
  for (const auto& [from, to] : {std::pair{0, -1}, {0, 99}, {-1, 3}, {2, 1}, {1, 4}, {5, 5}}) {
    QCOMPARE(ours->text(from, to), line->text(from, to));
  }
}

// A long number is one word and one line; a reader gets it a piece at a
// time, and walking piece by piece either way reads all of it.
void AccessibleTest::longNumberComesInPieces() {
  const std::string digits = support::RandomNumber(200'000, "01", 7);
  const int length = static_cast<int>(digits.size());
  field_->SetText(digits);
  QAccessibleTextInterface* text = TextOf(field_);

  const QString all = text->text(0, length);
  QVERIFY2(all.size() < length, "one call hands over a long number in part");
  QCOMPARE(all, Q(digits).left(all.size()));

  for (const auto boundary : {QAccessible::WordBoundary, QAccessible::LineBoundary}) {
    QString forward;
    int start = 0, end = 0, pieces = 0;
    QString piece = text->textAtOffset(0, boundary, &start, &end);
    while (start >= 0) {
      QCOMPARE(start, forward.size());
      QVERIFY2(end - start <= 1'000, qPrintable(QStringLiteral("%1 characters").arg(end - start)));
      forward += piece;
      piece = text->textAfterOffset(start, boundary, &start, &end);
      ++pieces;
    }
    QCOMPARE(forward.size(), length);
    QVERIFY(forward == Q(digits));

    QString backward;
    piece = text->textBeforeOffset(-1, boundary, &start, &end);
    if (boundary == QAccessible::LineBoundary) {
      // The end belongs to the last line: what comes before it is the one before.
      backward = text->textAtOffset(-1, boundary, &start, &end);
      piece = text->textBeforeOffset(start, boundary, &start, &end);
    }
    while (start >= 0) {
      QCOMPARE(end, length - backward.size());
      backward.prepend(piece);
      piece = text->textBeforeOffset(start, boundary, &start, &end);
    }
    QVERIFY(backward == Q(digits));
  }
}

// Before the filter runs a pasted text may hold any character; offsets are
// bytes, and a unit never ends inside a character.
void AccessibleTest::aCharacterIsNeverCut() {
  field_->SetText(
      "1\xD0\x91"
      "2");
  QAccessibleTextInterface* text = TextOf(field_);
  QCOMPARE(Ask(text, Query::kAt, QAccessible::CharBoundary, 1), QString::fromUtf8("'Б' [1, 3]"));
  QCOMPARE(Ask(text, Query::kAfter, QAccessible::CharBoundary, 0), QString::fromUtf8("'Б' [1, 3]"));
  QCOMPARE(Ask(text, Query::kBefore, QAccessible::CharBoundary, 3), QString::fromUtf8("'Б' [1, 3]"));
  QCOMPARE(Ask(text, Query::kAt, QAccessible::CharBoundary, 2), QString::fromUtf8("'Б' [1, 3]"));
}

// ---- Events -------------------------------------------------------------------

void AccessibleTest::act(QWidget* widget, Action action) {
  QAccessibleTextInterface* text = TextOf(widget);
  switch (action) {
    case Action::kType12: QTest::keyClicks(widget, QStringLiteral("12")); break;
    case Action::kType7: QTest::keyClicks(widget, QStringLiteral("7")); break;
    case Action::kBackspace: QTest::keyClick(widget, Qt::Key_Backspace); break;
    case Action::kDelete: QTest::keyClick(widget, Qt::Key_Delete); break;
    case Action::kHome: QTest::keyClick(widget, Qt::Key_Home); break;
    case Action::kShiftEnd: QTest::keyClick(widget, Qt::Key_End, Qt::ShiftModifier); break;
    case Action::kCtrlA: QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier); break;
    case Action::kPaste55:
      QGuiApplication::clipboard()->setText(QStringLiteral("55"));
      QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
      break;
    case Action::kLeave:
      other_->setFocus();
      QTRY_VERIFY(other_->hasFocus());
      break;
    case Action::kToolSelects: text->setSelection(0, 1, 3); break;
    case Action::kToolMovesCaret: text->setCursorPosition(0); break;
    case Action::kToolDeselects: text->removeSelection(0); break;
  }
}

void AccessibleTest::eventsAsTheLineEdit_data() {
  QTest::addColumn<QString>("picture");
  QTest::addColumn<int>("action");
  QTest::addColumn<QStringList>("events");
  const auto row = [](const char* name, const char* picture, Action action, QStringList events) {
    // clang-format off
    QTest::newRow(name) << QString::fromLatin1(picture) << int(action) << events;
    // clang-format on
  };
  // The expected events are the line edit's, written out to show what the
  // row proves; both widgets are held to them.
  row("typing inserts and moves the caret", "|", Action::kType12,
      {"insert 0 '1'", "caret 1", "insert 1 '2'", "caret 2"});
  row("Backspace removes and moves the caret", "123|", Action::kBackspace, {"remove 2 '3'", "caret 2"});
  row("Delete at the end tells nothing", "123|", Action::kDelete, {});
  row("Home moves the caret", "123|", Action::kHome, {"caret 0"});
  row("Shift+End selects", "|123", Action::kShiftEnd, {"selection 0 3 caret 3"});
  row("Ctrl+A selects all", "1|23", Action::kCtrlA, {"selection 0 3 caret 3"});
  row("typing over a selection replaces it", "[123|", Action::kType7,
      {"remove 0 '123'", "insert 0 '7'", "selection -1 -1 caret 1", "caret 1"});
  row("a paste replaces the selection", "1[23|", Action::kPaste55,
      {"remove 1 '23'", "insert 1 '55'", "selection -1 -1 caret 3"});
  row("leaving without a selection tells nothing", "12|3", Action::kLeave, {});
  row("a tool's selection", "123|", Action::kToolSelects, {"selection 1 3 caret 3"});
  row("a tool's caret", "123|", Action::kToolMovesCaret, {"caret 0"});
  row("a tool's deselection", "1[23|", Action::kToolDeselects, {"selection -1 -1 caret 3"});
}

void AccessibleTest::eventsAsTheLineEdit() {
  QFETCH(QString, picture);
  QFETCH(int, action);
  QFETCH(QStringList, events);
  for (QWidget* widget : {static_cast<QWidget*>(lineEdit_), static_cast<QWidget*>(field_)}) {
    if (widget == lineEdit_) {
      Load(*lineEdit_, picture);
    } else {
      Load(*field_, picture);
    }
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());
    recorded.clear();
    recorded[widget] = {};
    act(widget, Action(action));
    QCOMPARE(recorded.value(widget), events);
  }
}

// Where the line edit is at fault, the field tells what happened.
void AccessibleTest::eventsOfTheDifferences() {
  // The focus moving tells nothing of the selection it makes or drops, in
  // either direction; a tool asking finds it.
  recorded[field_] = {};
  Load(*field_, QStringLiteral("12|3"));
  other_->setFocus();
  QTRY_VERIFY(other_->hasFocus());
  recorded[field_].clear();
  QTest::keyClick(other_, Qt::Key_Backtab, Qt::ShiftModifier);
  QTRY_VERIFY(field_->hasFocus());
  QCOMPARE(recorded.value(field_), QStringList());
  int start = -3, end = -3;
  TextOf(field_)->selection(0, &start, &end);
  QCOMPARE(start, 0);
  QCOMPARE(end, 3);
  QTest::keyClick(field_, Qt::Key_Tab);
  QTRY_VERIFY(!field_->hasFocus());
  QCOMPARE(recorded.value(field_), QStringList());
  QCOMPARE(TextOf(field_)->selectionCount(), 0);
  // A move after the focus came in is told against what the focus left.
  QTest::keyClick(other_, Qt::Key_Backtab, Qt::ShiftModifier);
  QTRY_VERIFY(field_->hasFocus());
  QTest::keyClick(field_, Qt::Key_Home);
  QCOMPARE(recorded.value(field_), (QStringList{"selection -1 -1 caret 0", "caret 0"}));

  // Undo and redo.
  Load(*field_, QStringLiteral("[123|"));
  recorded[field_].clear();
  QTest::keyClicks(field_, QStringLiteral("9"));
  field_->undo();
  field_->redo();
  QCOMPARE(recorded.value(field_),
           (QStringList{"remove 0 '123'", "insert 0 '9'", "selection -1 -1 caret 1", "caret 1",     // typed
                        "remove 0 '9'", "insert 0 '123'", "selection 0 3 caret 3",                  // undone
                        "remove 0 '123'", "insert 0 '9'", "selection -1 -1 caret 1", "caret 1"}));  // redone
}

// ---- The window ---------------------------------------------------------------

void AccessibleTest::editsConvertAsTyping_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("call");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("after");
  // clang-format off
  QTest::newRow("a tool sets the decimal text")
      << 2 << "77"
      << "replace" << 0 << 2 << "1000" << QStringList{"3E8", "1000", "1750", "1111101000"};
  QTest::newRow("a tool inserts into the hexadecimal number")
      << 1 << "F"
      << "insert" << 0 << 0 << "f" << QStringList{"FF", "255", "377", "11111111"};
  QTest::newRow("a tool deletes from the binary number")
      << 4 << "1010"
      << "delete" << 0 << 2 << "" << QStringList{"2", "2", "2", "10"};
  QTest::newRow("the filter runs on a tool's text")
      << 2 << "9"
      << "replace" << 0 << 1 << "1x2 3" << QStringList{"7B", "123", "173", "1111011"};
  // clang-format on
}

// A tool edits a field other than the focused one: the field becomes the
// source, the conversion runs, and one undo brings all four back.
void AccessibleTest::editsConvertAsTyping() {
  QFETCH(int, number);
  QFETCH(QString, before);
  QFETCH(QString, call);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, text);
  QFETCH(QStringList, after);
  QVERIFY(openForm());
  NumberField* edit = formEdit(number);
  edit->setFocus();
  QTRY_VERIFY(edit->hasFocus());
  QTest::keyClicks(edit, before);
  const QStringList start = formTexts();
  formEdit(number == 1 ? 3 : 1)->setFocus();
  QTRY_VERIFY(!edit->hasFocus());

  QAccessibleEditableTextInterface* editable = QAccessible::queryAccessibleInterface(edit)->editableTextInterface();
  QVERIFY(editable != nullptr);
  if (call == QLatin1String("replace")) {
    editable->replaceText(from, to, text);
  } else if (call == QLatin1String("insert")) {
    editable->insertText(from, text);
  } else {
    editable->deleteText(from, to);
  }
  QCOMPARE(formTexts(), after);
  QVERIFY(edit->hasFocus());

  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(formTexts(), start);
}

// A tool works while another program's window is active: the field it
// edits is the source at once, not only when its window is activated.
void AccessibleTest::editInAnInactiveWindowConverts() {
  QVERIFY(openForm());
  host_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(host_.get()));
  QVERIFY(!form_->isActiveWindow());
  QAccessible::queryAccessibleInterface(formEdit(4))->editableTextInterface()->replaceText(0, 0, "1010");
  QCOMPARE(formTexts(), (QStringList{"A", "10", "12", "1010"}));
}

// The other three fields, rewritten by a conversion, tell their new texts:
// an empty field an insertion, a full one a removal and an insertion.
void AccessibleTest::conversionTellsTheOtherFields() {
  QVERIFY(openForm());
  NumberField* decimal = formEdit(2);
  NumberField* hex = formEdit(1);
  decimal->setFocus();
  QTRY_VERIFY(decimal->hasFocus());
  recorded[hex] = {};
  QTest::keyClicks(decimal, QStringLiteral("50"));
  QCOMPARE(recorded.value(hex), (QStringList{"insert 0 '5'", "caret 1", "remove 0 '5'", "insert 0 '32'", "caret 2"}));

  // A long number is told in part: the event carries at most its first
  // thousand digits.
  recorded[hex].clear();
  QGuiApplication::clipboard()->setText(QString(3'000, QLatin1Char('9')));
  QTest::keyClick(decimal, Qt::Key_V, Qt::ControlModifier);
  const QStringList events = recorded.value(hex);
  QCOMPARE(events.size(), 3);
  QCOMPARE(events[1].size(), QStringLiteral("insert 0 ''").size() + 1'000);
  QCOMPARE(events[1].mid(10, 1'000), hex->text().left(1'000));
}

// A reader says the field's name, then its value, then the description: the
// lengths only, none of the tooltip's key help, pointer place or selection
// count (the whole number is selected after Tab).
void AccessibleTest::descriptionTellsTheLengths() {
  QVERIFY(openForm());
  NumberField* decimal = formEdit(2);
  decimal->setFocus();
  QTRY_VERIFY(decimal->hasFocus());
  QTest::keyClicks(decimal, QStringLiteral("1000"));
  QTest::keyClick(decimal, Qt::Key_A, Qt::ControlModifier);
  // clang-format off
  const QStringList lengths{"3 цифры, 10 бит", "4 цифры, 10 бит", "4 цифры, 10 бит", "10 цифр, 10 бит"};
  const QStringList names{"Шестнадцатеричное число", "Десятичное число", "Восьмеричное число", "Двоичное число"};
  const QStringList values{"3E8", "1000", "1750", "1111101000"};
  // clang-format on
  for (int number = 1; number <= 4; ++number) {
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(formEdit(number));
    QCOMPARE(field->text(QAccessible::Name), names[number - 1]);
    QCOMPARE(field->text(QAccessible::Value), values[number - 1]);
    QCOMPARE(field->text(QAccessible::Description), lengths[number - 1] + "\nЕдиниц в двоичной записи: 6");
  }
  // The tooltip still shows the keys and the selection.
  QVERIFY(form_->FieldToolTip(2).contains(window::TForm1::KeysHint(2)));
  QVERIFY(form_->FieldToolTip(2).startsWith(
      QAccessible::queryAccessibleInterface(decimal)->text(QAccessible::Description) + "\n"));
}

// The about window shows its text broken by hand; a reader gets it as
// paragraphs, the words broken across lines whole, without the indents.
void AccessibleTest::aboutTextIsReadAsParagraphs() {
  window::TForm3 about;
  auto* memo = about.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  QAccessibleInterface* document = QAccessible::queryAccessibleInterface(memo);
  QCOMPARE(document->role(), QAccessible::Document);
  QCOMPARE(document->text(QAccessible::Name), QStringLiteral("О программе"));
  QVERIFY(document->state().readOnly);
  const QStringList expected{
      "Программа \"Цифровид\"",
      "Программа предназначена для перевода чисел из одной системы счисления в другую. При вводе числа в одно из "
      "полей ввода в остальных полях отображается введённое число в соответствующей ему системе счисления. Длина "
      "чисел ограничена лишь аппаратными ресурсами вашего компьютера.",
      "Обратная связь.",
      "Если у вас возникли предложения или замечания, то вы можете обратиться по адресу:",
      QStringLiteral(TSIFROVID_FEEDBACK_EMAIL " или " TSIFROVID_FEEDBACK_URL),
      QStringLiteral("С наилучшими пожеланиями, " TSIFROVID_AUTHOR "."),
  };
  QStringList paragraphs;
  for (int i = 0; i < document->childCount(); ++i) {
    QAccessibleInterface* paragraph = document->child(i);
    QCOMPARE(paragraph->role(), QAccessible::Paragraph);
    QCOMPARE(paragraph->parent(), document);
    QCOMPARE(document->indexOfChild(paragraph), i);
    paragraphs << paragraph->text(QAccessible::Name);
  }
  QCOMPARE(paragraphs, expected);
  // The window still shows the lines as they were laid out.
  QCOMPARE(memo->toPlainText(), window::TForm3::AboutLines().join(QLatin1Char('\n')));
}

QTEST_MAIN(AccessibleTest)
#include "accessible_test.moc"
