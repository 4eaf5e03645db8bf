// SPDX-License-Identifier: GPL-3.0-or-later
// The editing logic of one field: caret moves, edits, undo and redo, the
// merging of a filter's write-back into the user's step, the history's
// limits, and what the field does when it gets the focus.
#include "fields/line_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fields/focus.h"
#include "tests/support/editor_picture.h"
#include "tests/support/row_name.h"

namespace {

using editor_picture::Load;
using editor_picture::Picture;
using fields::LineEditor;

struct EditCase {
  const char* name;
  const char* before;
  std::function<void(LineEditor&)> action;
  const char* after;
  // Changes raised by the action.
  int changes;
};

// clang-format off
const EditCase kEditCases[] = {
    {"typing inserts at the caret", "12|3", [](LineEditor& e) { e.type("9"); }, "129|3", 1},
    {"typing replaces the selection", "1[23|", [](LineEditor& e) { e.type("4"); }, "14|", 1},
    {"letters enter upper case", "|", [](LineEditor& e) { e.insert("0xff"); }, "0XFF|", 1},
    // Eight bytes are checked at once: letters late in a word, in the last
    // word, in the short tail, and bytes just outside a..z or above 0x7F.
    {"letters enter upper case anywhere in a long paste", "|",
     [](LineEditor& e) { e.insert("0123456z" "`{@\x7F\xC3\xA9" "01234567" "0123456a" "bc"); },
     "0123456Z" "`{@\x7F\xC3\xA9" "01234567" "0123456A" "BC|", 1},
    {"paste of identical text changes nothing", "[12|", [](LineEditor& e) { e.insert("12"); }, "12|", 0},
    {"backspace removes the character before", "12|3", [](LineEditor& e) { e.backspace(); }, "1|3", 1},
    {"backspace at the start does nothing", "|123", [](LineEditor& e) { e.backspace(); }, "|123", 0},
    {"backspace removes the selection", "[12|3", [](LineEditor& e) { e.backspace(); }, "|3", 1},
    {"delete removes the character after", "1|23", [](LineEditor& e) { e.deleteForward(); }, "1|3", 1},
    {"delete at the end does nothing", "123|", [](LineEditor& e) { e.deleteForward(); }, "123|", 0},
    {"backspace takes a whole UTF-8 character", "1\xD0\x91|", [](LineEditor& e) { e.backspace(); }, "1|", 1},
    {"delete takes a whole UTF-8 character", "1|\xD0\x91" "2", [](LineEditor& e) { e.deleteForward(); },
     "1|2", 1},
    {"word backward deletes to the start of the number", "12 345|",
     [](LineEditor& e) { e.deleteWordBackward(); }, "12 |", 1},
    {"word forward deletes to the next word", "|12 345", [](LineEditor& e) { e.deleteWordForward(); },
     "|345", 1},
    {"left steps over a UTF-8 character", "1\xD0\x91|", [](LineEditor& e) { e.moveLeft(false); },
     "1|\xD0\x91", 0},
    {"left collapses a selection to its start", "1[23|", [](LineEditor& e) { e.moveLeft(false); }, "1|23", 0},
    {"right collapses a selection to its end", "|12]3", [](LineEditor& e) { e.moveRight(false); }, "12|3", 0},
    {"shift+left grows the selection", "12|3", [](LineEditor& e) { e.moveLeft(true); }, "1|2]3", 0},
    {"shift+end selects to the end", "1|23", [](LineEditor& e) { e.end(true); }, "1[23|", 0},
    {"home goes to the start", "123|", [](LineEditor& e) { e.home(false); }, "|123", 0},
    {"word right goes past the number", "|123", [](LineEditor& e) { e.wordRight(false); }, "123|", 0},
    {"word left goes to its start", "12 34|5", [](LineEditor& e) { e.wordLeft(false); }, "12 |345", 0},
    {"double click selects the number", "12|3", [](LineEditor& e) { e.selectWordAt(1); }, "[123|", 0},
    {"a run of punctuation is a word of its own", "|12--34",
     [](LineEditor& e) {
       e.wordRight(false);
       e.wordRight(true);
     },
     "12[--|34", 0},
    {"word left skips spaces, then one kind of character", "1 -- |2", [](LineEditor& e) { e.wordLeft(false); },
     "1 |-- 2", 0},
    {"double click on a space selects the word before it", "12 345|", [](LineEditor& e) { e.selectWordAt(2); },
     "[12| 345", 0},
    {"underscores belong to a word", "|1_000 2", [](LineEditor& e) { e.wordRight(false); }, "1_000 |2", 0},
    {"a caret inside a character goes to its start", "1\xD0\x91|",
     [](LineEditor& e) { e.setCursor(2); }, "1|\xD0\x91", 0},
    {"a drop is inserted and selected", "12|", [](LineEditor& e) { e.insertAt(1, "ab"); }, "1[AB|2", 1},
    {"a selection moved right stays selected there", "[12|345", [](LineEditor& e) { e.moveSelectionTo(4); },
     "34[12|5", 1},
    {"a selection moved left stays selected there", "12[34|5", [](LineEditor& e) { e.moveSelectionTo(0); },
     "[34|125", 1},
    {"a selection moved onto itself stays", "1[23|4", [](LineEditor& e) { e.moveSelectionTo(2); }, "1[23|4", 0},
    {"a selection moved to its own edge stays", "1[23|4", [](LineEditor& e) { e.moveSelectionTo(3); }, "1[23|4",
     0},
    {"a tool's replacement leaves the caret after it", "1[2|34", [](LineEditor& e) { e.replace(1, 3, "ab"); },
     "1AB|4", 1},
    {"a tool's deletion with its ends swapped", "|1234", [](LineEditor& e) { e.replace(3, 1, ""); }, "1|4", 1},
    {"set text puts the caret at the end", "|1", [](LineEditor& e) { e.setText("456"); }, "456|", 1},
    {"delete to the end takes what follows the caret", "12|345", [](LineEditor& e) { e.deleteToEnd(); }, "12|", 1},
    {"delete to the end at the end drops the selection", "1[23|", [](LineEditor& e) { e.deleteToEnd(); }, "123|",
     0},
    {"delete line takes everything", "12|345", [](LineEditor& e) { e.deleteLine(); }, "|", 1},
    {"set text of the same text leaves the caret", "|1", [](LineEditor& e) { e.setText("1"); }, "|1", 0},
};
// clang-format on

void PrintTo(const EditCase& row, std::ostream* out) { *out << row.name; }

class EditTest : public testing::TestWithParam<EditCase> {};

TEST_P(EditTest, GivesTextCaretAndChanges) {
  const EditCase& row = GetParam();
  LineEditor editor;
  Load(editor, row.before);
  int changes = 0;
  editor.onChange = [&] { ++changes; };
  // A conversion may still be reading the text as it was: the edit must
  // change a copy of its own.
  const std::shared_ptr<const std::string> reading = editor.sharedText();
  const std::string read = *reading;
  row.action(editor);
  EXPECT_EQ(Picture(editor), row.after);
  EXPECT_EQ(changes, row.changes);
  EXPECT_EQ(*reading, read);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditTest, testing::ValuesIn(kEditCases), support::RowName());

// A field whose change handler removes everything but digits, as the
// synchronisation's filter does: the write-back joins the user's step.
class FilteredField : public testing::Test {
 protected:
  void SetUp() override {
    editor.onChange = [this] {
      ++changes;
      if (!filtering) return;
      std::string digits;
      for (const char c : editor.text()) {
        if (c >= '0' && c <= '9') digits += c;
      }
      if (digits != editor.text()) {
        editor.setText(digits);
        editor.setCursor(digits.size());
      }
    };
  }
  LineEditor editor;
  int changes = 0;
  bool filtering = true;
};

TEST_F(FilteredField, UndoOfACleanedPasteBringsBackTheTextBeforeIt) {
  editor.type("1");
  for (const char c : std::string("23456789")) editor.type(std::string(1, c));
  editor.selectAll();
  editor.insert("1 000");
  EXPECT_EQ(editor.text(), "1000");

  // The history alone must give both texts back: no filter to tidy up.
  filtering = false;
  changes = 0;
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(Picture(editor), "[123456789|");
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(editor.redo());
  EXPECT_EQ(Picture(editor), "1000|");
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), "123456789");
}

TEST_F(FilteredField, AStrayLetterLeavesNoStepBehind) {
  // The filter takes the letter out again: undo and redo never stop at a
  // text that equals the one before, and the letter ends the typing run.
  Load(editor, "1000|");
  editor.type("5");
  editor.type("Q");
  editor.type("6");
  EXPECT_EQ(Picture(editor), "100056|");
  filtering = false;
  const char* const undone[] = {"10005|", "1000|"};
  for (const char* picture : undone) {
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(Picture(editor), picture);
  }
  EXPECT_FALSE(editor.canUndo());
  ASSERT_TRUE(editor.redo());
  EXPECT_EQ(editor.text(), "10005");
  ASSERT_TRUE(editor.redo());
  EXPECT_EQ(Picture(editor), "100056|");
  EXPECT_FALSE(editor.canRedo());
}

TEST_F(FilteredField, AStrayLetterAloneLeavesNothingToUndo) {
  for (const char c : std::string("255")) editor.type(std::string(1, c));
  editor.type("x");
  EXPECT_EQ(Picture(editor), "255|");
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), "");
  EXPECT_FALSE(editor.canUndo());
}

// What onReplace reports, applied to a copy of the text as it was, gives
// the text after every change: user edits, the filter's write-back inside
// them, undo and redo of steps of several edits, program writes, moves of
// the selection and edits taken back while their change was handled.
TEST_F(FilteredField, ReportedReplacementsRebuildEveryChange) {
  std::string copy;
  editor.onReplace = [&](std::size_t position, std::string_view removed, std::string_view inserted) {
    ASSERT_EQ(copy.substr(position, removed.size()), removed);
    copy.replace(position, removed.size(), inserted);
  };
  bool refuse = false;
  editor.onChange = [&, filter = editor.onChange] {
    filter();
    if (std::exchange(refuse, false)) editor.refuseEdit();
  };
  const std::function<void()> steps[] = {
      [&] { editor.type("1"); },
      [&] { editor.type("2"); },
      [&] { editor.type("x"); },
      [&] { editor.insert("3 4"); },
      [&] { editor.backspace(); },
      [&] { editor.selectAll(); },
      [&] { editor.insert("9a8"); },
      [&] { editor.replace(0, 1, "7"); },
      [&] { editor.undo(); },
      [&] { editor.undo(); },
      [&] { editor.redo(); },
      [&] { editor.setText("555"); },
      [&] { editor.insertAt(1, "6"); },
      [&] {
        editor.setSelection(0, 2);
        editor.moveSelectionTo(editor.text().size());
      },
      [&] {
        refuse = true;
        editor.insert("12x");
      },
      [&] {
        refuse = true;
        editor.undo();
      },
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    steps[i]();
    EXPECT_EQ(copy, editor.text()) << "after step " << i;
  }
}

// How edits group into undo steps and where undo and redo leave the caret
// and selection, as a desktop line edit does it. Each row starts from a
// text the program wrote (no history), runs the edits, then undoes step by
// step until nothing is left, then redoes everything again.
struct HistoryCase {
  const char* name;
  const char* before;
  std::function<void(LineEditor&)> edits;
  const char* after;
  std::vector<const char*> undone;
  std::vector<const char*> redone;
};

void Type(LineEditor& editor, const std::string& keys) {
  for (const char key : keys) editor.type(std::string(1, key));
}

// clang-format off
const HistoryCase kHistoryCases[] = {
    {"keystrokes in a row are one step", "|", [](LineEditor& e) { Type(e, "FFA"); }, "FFA|", {"|"}, {"FFA|"}},
    {"backspaces in a row are one step", "12345|",
     [](LineEditor& e) {
       for (int i = 0; i < 3; ++i) e.backspace();
     },
     "12|", {"12345|"}, {"12|"}},
    {"deletes in a row are one step", "|12345",
     [](LineEditor& e) {
       for (int i = 0; i < 3; ++i) e.deleteForward();
     },
     "|45", {"|12345"}, {"|45"}},
    {"a backspace after typing is a step of its own", "|",
     [](LineEditor& e) {
       Type(e, "12");
       e.backspace();
     },
     "1|", {"12|", "|"}, {"12|", "1|"}},
    {"typing after a deleted selection joins the deletion", "1[23|45",
     [](LineEditor& e) {
       e.deleteForward();
       Type(e, "9");
     },
     "19|45", {"1[23|45"}, {"19|45"}},
    {"keys that change nothing keep the typing going", "|",
     [](LineEditor& e) {
       Type(e, "12");
       e.deleteForward();
       e.wordRight(false);
       e.end(true);
       Type(e, "3");
     },
     "123|", {"|"}, {"123|"}},
    // Redo leaves the caret one character after where the typing of the
    // next step began, as the line edit records it.
    {"a caret move starts a new step", "|",
     [](LineEditor& e) {
       Type(e, "12");
       e.moveLeft(false);
       Type(e, "3");
     },
     "13|2", {"1|2", "|"}, {"12|", "13|2"}},
    {"undoing a word deleted backwards selects it", "12 345|", [](LineEditor& e) { e.deleteWordBackward(); },
     "12 |", {"12 |345]"}, {"12 |"}},
    {"undoing a word deleted forwards selects it", "|12 345", [](LineEditor& e) { e.deleteWordForward(); },
     "|345", {"[12 |345"}, {"|345"}},
    {"redo leaves the caret where the next step began", "1|23",
     [](LineEditor& e) {
       Type(e, "9");
       e.end(false);
       e.backspace();
     },
     "192|", {"1923|", "1|23"}, {"192|3", "192|"}},
    {"a paste is a step of its own", "12|",
     [](LineEditor& e) {
       e.insert("34");
       Type(e, "5");
     },
     "12345|", {"1234|", "12|"}, {"1234|", "12345|"}},
    {"typing a character over the same character is an edit", "[5|", [](LineEditor& e) { Type(e, "5"); }, "5|",
     {"[5|"}, {"5|"}},
    {"a deleted selection restores its caret side", "1|23]4", [](LineEditor& e) { e.backspace(); }, "1|4",
     {"1|23]4"}, {"1|4"}},
    {"a caret moved away and back still ends the typing step", "|",
     [](LineEditor& e) {
       Type(e, "12");
       e.home(false);
       e.end(false);
       Type(e, "3");
     },
     "123|", {"12|", "|"}, {"12|", "123|"}},
    {"a moved selection is one step", "[12|345", [](LineEditor& e) { e.moveSelectionTo(5); }, "345[12|",
     {"[12|345"}, {"345[12|"}},
    {"a new edit drops the redo", "|",
     [](LineEditor& e) {
       e.insert("12");
       e.insert("3");
       e.undo();
       e.insert("4");
     },
     "124|", {"12|", "|"}, {"12|", "124|"}},
    {"a program write outside an edit clears the history", "|",
     [](LineEditor& e) {
       e.insert("12");
       e.setText("777");
     },
     "777|", {}, {}},
};
// clang-format on

void PrintTo(const HistoryCase& row, std::ostream* out) { *out << row.name; }

class HistoryTest : public testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryTest, UndoesAndRedoesStepByStep) {
  const HistoryCase& row = GetParam();
  LineEditor editor;
  Load(editor, row.before);
  row.edits(editor);
  EXPECT_EQ(Picture(editor), row.after);
  // Each undo and redo leaves alone the text a conversion still reads.
  const auto step = [&editor](bool (LineEditor::*move)(), const char* picture) {
    const std::shared_ptr<const std::string> reading = editor.sharedText();
    const std::string read = *reading;
    ASSERT_TRUE((editor.*move)());
    EXPECT_EQ(Picture(editor), picture);
    EXPECT_EQ(*reading, read);
  };
  for (const char* picture : row.undone) step(&LineEditor::undo, picture);
  EXPECT_FALSE(editor.canUndo());
  for (const char* picture : row.redone) step(&LineEditor::redo, picture);
  EXPECT_FALSE(editor.canRedo());
}

INSTANTIATE_TEST_SUITE_P(Steps, HistoryTest, testing::ValuesIn(kHistoryCases), support::RowName());

TEST(LineEditorHistory, TypingTheSameCharacterOverItDropsTheRedo) {
  LineEditor editor;
  Load(editor, "5|");
  Type(editor, "7");
  ASSERT_TRUE(editor.undo());
  ASSERT_TRUE(editor.canRedo());
  editor.moveLeft(true);
  Type(editor, "5");
  EXPECT_EQ(Picture(editor), "5|");
  EXPECT_FALSE(editor.canRedo());
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(Picture(editor), "|5]");
}

// An edit taken back from inside its change leaves text, caret, selection
// and history as if it had never been made: the undo and redo that follow
// give what they gave before it.
struct RefuseCase {
  const char* name;
  const char* before;
  std::function<void(LineEditor&)> setup;
  // The edit whose change is refused.
  std::function<void(LineEditor&)> refused;
  const char* after;
  // What follows, and the picture it gives.
  std::function<void(LineEditor&)> then;
  const char* final;
};

void Undo(LineEditor& editor) { EXPECT_TRUE(editor.undo()); }
void Redo(LineEditor& editor) { editor.redo(); }

// clang-format off
const RefuseCase kRefuseCases[] = {
    {"a keystroke leaves the typing run whole", "|", [](LineEditor& e) { Type(e, "12"); },
     [](LineEditor& e) { Type(e, "3"); }, "12|", Undo, "|"},
    {"a paste leaves the typing run open", "|", [](LineEditor& e) { Type(e, "12"); },
     [](LineEditor& e) { e.insert("3"); }, "12|",
     [](LineEditor& e) {
       Type(e, "4");
       Undo(e);
     },
     "|"},
    {"an edit keeps the redo it would have dropped", "|",
     [](LineEditor& e) {
       Type(e, "12");
       e.insert("3");
       e.undo();
     },
     [](LineEditor& e) { Type(e, "4"); }, "12|", Redo, "123|"},
    {"an undo of several commands is done again", "|",
     [](LineEditor& e) {
       Type(e, "12");
       e.selectAll();
       e.insert("345");
     },
     [](LineEditor& e) { e.undo(); }, "345|", Undo, "[12|"},
    {"a redo is undone again", "|",
     [](LineEditor& e) {
       Type(e, "12");
       e.undo();
     },
     [](LineEditor& e) { e.redo(); }, "|", Redo, "12|"},
    {"a move puts the selection back", "[12|345", [](LineEditor&) {}, [](LineEditor& e) { e.moveSelectionTo(5); },
     "[12|345", Redo, "[12|345"},
    {"a paste over everything swaps the number back", "1[234|", [](LineEditor& e) { e.insert("5"); },
     [](LineEditor& e) {
       e.selectAll();
       e.insert("9");
     },
     "[15|", Undo, "1[234|"},
    {"a word deleted puts the caret back", "12 345|", [](LineEditor&) {}, [](LineEditor& e) { e.deleteWordBackward(); },
     "12 345|", Redo, "12 345|"},
};
// clang-format on

void PrintTo(const RefuseCase& row, std::ostream* out) { *out << row.name; }

class RefuseTest : public testing::TestWithParam<RefuseCase> {};

// Runs the row with a change handler that takes the first change back by
// `refuse`, then checks that the edit left no trace; `throws`: `refuse`
// throws, and the exception must reach the caller of the edit.
void ExpectNoTrace(const RefuseCase& row, const std::function<void(LineEditor&)>& refuse, bool throws) {
  LineEditor editor;
  Load(editor, row.before);
  row.setup(editor);
  std::vector<std::string> seen;
  editor.onChange = [&] {
    seen.push_back(editor.text());
    if (seen.size() == 1) refuse(editor);
  };
  if (throws) {
    EXPECT_THROW(row.refused(editor), std::runtime_error);
  } else {
    row.refused(editor);
  }
  editor.onChange = nullptr;
  EXPECT_EQ(Picture(editor), row.after);
  // The refused change, then the restored text.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], editor.text());
  EXPECT_FALSE(editor.refuseEdit());
  row.then(editor);
  EXPECT_EQ(Picture(editor), row.final);
}

TEST_P(RefuseTest, LeavesNoTraceOfTheEdit) {
  ExpectNoTrace(
      GetParam(), [](LineEditor& editor) { EXPECT_TRUE(editor.refuseEdit()); }, false);
}

// A change handler that throws: the edit is taken back as a refused one,
// and the exception goes on to the caller.
TEST_P(RefuseTest, AHandlerThatThrowsLeavesNoTraceEither) {
  ExpectNoTrace(
      GetParam(), [](LineEditor&) { throw std::runtime_error("handler failed"); }, true);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefuseTest, testing::ValuesIn(kRefuseCases), support::RowName());

TEST(LineEditorHistory, DeletedLinePartsGoToTheClipboardAndComeBackSelected) {
  LineEditor editor;
  Load(editor, "12|345");
  EXPECT_EQ(editor.deleteToEnd(), "345");
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(Picture(editor), "12[345|");
  EXPECT_EQ(editor.deleteLine(), "12345");
  EXPECT_EQ(Picture(editor), "|");
  EXPECT_EQ(editor.deleteLine(), "");
}

// What the field does with its number when it gets the focus.
struct FocusCase {
  const char* name;
  fields::FocusCause cause;
  const char* before;
  const char* after;
};

// clang-format off
const FocusCase kFocusCases[] = {
    {"tab selects the whole number", fields::FocusCause::kTab, "12|3", "[123|"},
    {"a jump key selects the whole number", fields::FocusCause::kShortcut, "|123", "[123|"},
    {"a right click selects the whole number", fields::FocusCause::kRightClick, "1|23", "[123|"},
    {"tab keeps a selection the field has", fields::FocusCause::kTab, "1[2|3", "1[2|3"},
    {"a left click leaves the caret to the click", fields::FocusCause::kLeftClick, "1|23", "1|23"},
    {"focus coming back changes nothing", fields::FocusCause::kReturn, "1|23", "1|23"},
    {"the program moving the focus changes nothing", fields::FocusCause::kOther, "1|23", "1|23"},
};
// clang-format on

TEST(EnterField, SelectsAllOnlyWhenNotEnteredByALeftClick) {
  for (const FocusCase& row : kFocusCases) {
    LineEditor editor;
    Load(editor, row.before);
    fields::EnterField(editor, row.cause);
    EXPECT_EQ(Picture(editor), row.after) << row.name;
  }
}

TEST(LineEditorHistory, StepsKeepOnlyTheEditedPart) {
  // A digit typed into a long number and undone: the number comes back
  // whole, and the redo restores the digit in its place.
  LineEditor editor;
  const std::string number(100'000, '7');
  editor.insert(number);
  editor.setCursor(50'000);
  editor.type("1");
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), number);
  EXPECT_EQ(editor.cursor(), 50'000u);
  ASSERT_TRUE(editor.redo());
  EXPECT_EQ(editor.text().substr(49'999, 3), "717");
}

// `big`, then `big` + "2" and `big` + "3" pasted over everything: each
// paste's step keeps the text it replaced, as large as the paste before it.
void PasteThreeTimesOverEverything(LineEditor& editor, const std::string& big) {
  editor.insert(big);
  editor.selectAll();
  editor.insert(big + "2");
  editor.selectAll();
  editor.insert(big + "3");
}

TEST(LineEditorHistory, OldStepsGoWhenTheBudgetIsSpent) {
  LineEditor editor;
  const std::string big(LineEditor::kHistoryBudget / 2 + 1, '1');
  PasteThreeTimesOverEverything(editor, big);
  // The two newest steps hold more than the budget: everything before the
  // newest goes, and the newest step is always kept.
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), big + "2");
  EXPECT_FALSE(editor.undo());
  EXPECT_EQ(editor.text(), big + "2");
}

TEST(LineEditorHistory, EveryStepStaysUnderTheBudget) {
  LineEditor editor;
  const std::string big(LineEditor::kHistoryBudget / 4, '1');
  PasteThreeTimesOverEverything(editor, big);
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), big + "2");
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), big);
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), "");
  EXPECT_FALSE(editor.undo());
}

}  // namespace

// Going back to a saved state: what the editor holds afterwards, and what
// undo then gives, as if the edits since the save had never been made.
struct RevertCase {
  const char* name;
  // Editing before the save, then after it.
  std::function<void(LineEditor&)> before;
  std::function<void(LineEditor&)> after;
  // Picture once reverted, and the text one undo then gives ("" when the
  // history is empty).
  const char* reverted;
  bool canUndo;
  const char* undone;
};

// clang-format off
const RevertCase kRevertCases[] = {
    {"typing after the save leaves the earlier keystrokes one step", [](LineEditor& e) { e.type("1"), e.type("2"); },
     [](LineEditor& e) { e.type("3"), e.type("4"); }, "12|", true, ""},
    {"a paste over everything gives back the whole text", [](LineEditor& e) { e.insert("123"), e.setCursor(1); },
     [](LineEditor& e) { e.selectAll(), e.insert("9"); }, "1|23", true, ""},
    {"several steps after the save all go", [](LineEditor& e) { e.insert("12"), e.insert("3"); },
     [](LineEditor& e) { e.backspace(), e.backspace(), e.home(false), e.type("7"); }, "123|", true, "12"},
    {"a selection comes back", [](LineEditor& e) { e.insert("123"), e.setSelection(3, 1); },
     [](LineEditor& e) { e.type("5"); }, "1|23]", true, ""},
    {"undone past the save: the text comes back, the history goes",
     [](LineEditor& e) { e.insert("12"), e.insert("3"); }, [](LineEditor& e) { e.undo(), e.undo(); }, "123|", false,
     ""},
};
// clang-format on

void PrintTo(const RevertCase& row, std::ostream* out) { *out << row.name; }

class RevertTest : public testing::TestWithParam<RevertCase> {};

TEST_P(RevertTest, GoesBackToTheSavedState) {
  const RevertCase& row = GetParam();
  LineEditor editor;
  row.before(editor);
  editor.saveState();
  row.after(editor);
  int changes = 0;
  editor.onChange = [&] { ++changes; };
  const std::shared_ptr<const std::string> reading = editor.sharedText();
  const std::string read = *reading;
  editor.revertToSaved();
  EXPECT_EQ(Picture(editor), row.reverted);
  EXPECT_EQ(*reading, read);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(editor.canRedo());
  ASSERT_EQ(editor.canUndo(), row.canUndo);
  if (row.canUndo) {
    editor.undo();
    EXPECT_EQ(editor.text(), row.undone);
  }
}

INSTANTIATE_TEST_SUITE_P(LineEditor, RevertTest, testing::ValuesIn(kRevertCases), support::RowName());

// The text is shared, not copied: with a conversion's hold, with the saved
// state, and back again when the change is taken back.
TEST(LineEditorSharedText, HeldWithoutCopies) {
  LineEditor editor;
  editor.insert(std::string(1000, '7'));
  editor.saveState();
  const std::string* saved = &editor.text();
  EXPECT_EQ(editor.sharedText().get(), saved);

  editor.type("1");
  const std::shared_ptr<const std::string> converting = editor.sharedText();
  EXPECT_EQ(converting.get(), &editor.text());
  EXPECT_NE(converting.get(), saved);

  editor.revertToSaved();
  EXPECT_EQ(&editor.text(), saved);
  EXPECT_EQ(*converting, std::string(1000, '7') + "1");
}

// A save asked for while an edit's change is handled is taken once the edit
// is complete, typing merge included; a revert from inside a change takes
// that edit back too.
TEST(LineEditorRevert, SaveAndRevertFromInsideTheChange) {
  LineEditor editor;
  editor.onChange = [&] { editor.saveState(); };
  editor.type("1");
  editor.type("2");
  editor.onChange = nullptr;
  editor.type("3");
  editor.revertToSaved();
  EXPECT_EQ(Picture(editor), "12|");
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), "");
  ASSERT_TRUE(editor.redo());

  editor.onChange = [&] {
    if (editor.text() == "129") editor.revertToSaved();
  };
  editor.type("9");
  EXPECT_EQ(Picture(editor), "12|");
  editor.onChange = nullptr;
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), "");
  EXPECT_FALSE(editor.canUndo());
}

// The steps since a save are what takes the text back: the history budget
// never drops them, only older ones.
TEST(LineEditorRevert, TheBudgetKeepsTheStepsSinceTheSave) {
  LineEditor editor;
  const std::string big(LineEditor::kHistoryBudget / 2 + 1, '1');
  editor.insert("7");
  editor.saveState();
  editor.selectAll();
  editor.insert(big);
  editor.selectAll();
  editor.insert(big + "2");
  editor.selectAll();
  editor.insert("3");
  editor.revertToSaved();
  EXPECT_EQ(Picture(editor), "7|");
}
