// SPDX-License-Identifier: GPL-3.0-or-later
// The editing state of one single-line field, without a toolkit: its text,
// caret, selection and undo/redo history, with the operations a line edit
// offers. The Qt field paints and routes events to it; the window-less test
// model drives the same code.
//
// The text is bytes. Number texts are ASCII, but what a paste or an input
// method brings may be any UTF-8 until the field's filter has run, so
// positions are byte offsets that the caret moves keep on character
// boundaries (a UTF-8 continuation byte is never a boundary).
//
// Undo keeps edits, not copies of the text: each edit is (position, the text
// to put back, the length to take out), and applying it gives its inverse.
// One user action (a keystroke, a paste, a cut, a deletion) is one undo step;
// text that the program writes into the field while that action's change is
// being handled (the filter's write-back) joins the same step, so undoing it
// brings back the text as it was before the action. A program write at any
// other time clears the history, as a line edit's setText does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fields {

// Letters that enter the text by typing, pasting or dropping are turned into
// upper case (ASCII a-z only: no other letter belongs to a number).
class LineEditor {
 public:
  LineEditor() = default;
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  const std::string& text() const { return text_; }
  std::size_t size() const { return text_.size(); }
  // The caret; the selection runs between the anchor and the caret.
  std::size_t cursor() const { return cursor_; }
  std::size_t anchor() const { return anchor_; }
  bool hasSelection() const { return cursor_ != anchor_; }
  std::size_t selectionStart() const { return cursor_ < anchor_ ? cursor_ : anchor_; }
  std::size_t selectionEnd() const { return cursor_ < anchor_ ? anchor_ : cursor_; }
  std::string_view selectedText() const;

  // Raised after every change of the text, by the user or the program, once
  // per change; nothing is raised for a write of identical text.
  std::function<void()> onChange;
  // Raised when only the caret or the selection moved.
  std::function<void()> onCursorMoved;
  // Raised just before each replacement of text, for those who describe
  // changes (accessibility): `removed`, the bytes at `position` that go (a
  // view into the text, valid during the call), give way to `inserted`. A
  // change may be several replacements (an undo of a filtered keystroke);
  // onChange follows them.
  std::function<void(std::size_t position, std::string_view removed, std::string_view inserted)> onReplace;

  // The program's write. Identical text changes nothing, not even the caret.
  // Otherwise the text is replaced, the caret goes to its end with nothing
  // selected, and onChange runs before this returns.
  void setText(std::string text);

  // Caret and selection. Positions past the end are taken as the end, and
  // any position inside a character as the start of that character.
  void setCursor(std::size_t position, bool select = false);
  void setSelection(std::size_t anchor, std::size_t cursor);
  void selectAll() { setSelection(0, text_.size()); }
  void deselect() { setCursor(cursor_); }
  void moveLeft(bool select);
  void moveRight(bool select);
  void home(bool select) { setCursor(0, select); }
  void end(bool select) { setCursor(text_.size(), select); }
  void wordLeft(bool select) { setCursor(wordStartBefore(cursor_), select); }
  void wordRight(bool select) { setCursor(wordEndAfter(cursor_), select); }
  // Selects the word (the run of letters and digits, or of other characters)
  // at `position`, as a double click does.
  void selectWordAt(std::size_t position);
  // Start of the word before `position` and end of the one after it.
  std::size_t wordStartBefore(std::size_t position) const;
  std::size_t wordEndAfter(std::size_t position) const;
  // The character boundary at or before `position`, and the next one after.
  std::size_t boundaryAtOrBefore(std::size_t position) const;
  std::size_t nextBoundary(std::size_t position) const;

  // User edits: each is one undo step and one change. Returns whether the
  // text changed.
  // Typed text replaces the selection; consecutive keystrokes join one step.
  bool type(std::string text);
  // Pasted or dropped text replaces the selection.
  bool insert(std::string text);
  // Inserts at `position` (a drop), selecting what was inserted.
  bool insertAt(std::size_t position, std::string text);
  // Replaces [from, to) with `text`, the caret after it (an edit made by an
  // assistive tool).
  bool replace(std::size_t from, std::size_t to, std::string text);
  bool removeSelection();
  bool backspace();
  bool deleteForward();
  bool deleteWordBackward();
  bool deleteWordForward();
  // Moves the selected text to `position` (a drag of the selection dropped
  // elsewhere in the same field), where it stays selected: one undo step and
  // one change. A position inside the selection or at its edges changes
  // nothing and returns false.
  bool moveSelectionTo(std::size_t position);
  bool undo();
  bool redo();

  // Takes back the edit whose change is being handled, from inside that
  // change's handler: a user edit (with the program's writes that joined
  // it), an undo or a redo. Text, caret and selection go back to what they
  // were before it, and the undo and redo history is as if the edit had
  // never been made; onChange runs once more for the restored text. Used
  // when a change cannot be accepted, e.g. its conversion ran out of
  // memory or was cancelled. Restoring allocates nothing (the text's buffer
  // never shrinks while an edit is open, and a whole-text replacement is
  // swapped back), so it works when memory has run out. Returns false, and
  // changes nothing, when no edit is open (a program write, or the edit was
  // refused already).
  bool refuseEdit();
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }

  // Going back to a known state, for a change whose conversion was stopped.
  // saveState remembers the text, caret, selection and undo history as they
  // are; asked for while a user action's change (or an undo) is being
  // handled, it is taken once that action is complete. revertToSaved goes
  // back there as if the edits since had never been made: the saved text,
  // caret and selection, and the undo steps made since dropped (the redo
  // steps are dropped too). onChange runs once when the text changes; a
  // change being handled at that moment is taken back with the rest.
  // Nothing is copied to save: the undo steps since the save are what takes
  // the text back, and they are kept however large they grow. Only an undo
  // past the saved state keeps a copy of the text then; going back from
  // there clears the undo history. A program write outside a user action
  // starts the history anew, and the saved state with it. Without a saved
  // state, revertToSaved does nothing.
  void saveState();
  void revertToSaved();

  // Undo steps beyond this many bytes of stored text are forgotten, oldest
  // first; the newest step is always kept.
  static constexpr std::size_t kHistoryBudget = 64u << 20;

 private:
  // Revert by replacing [position, position + length) with `text`.
  struct Edit {
    std::size_t position;
    std::string text;
    std::size_t length;
  };
  struct Step {
    std::vector<Edit> edits;
    std::size_t anchorBefore, cursorBefore;
    std::size_t anchorAfter, cursorAfter;
    // Typing may go on in this step.
    bool typing;
    // Tells the steps apart for revertToSaved.
    std::uint64_t id = 0;
  };
  struct Saved {
    bool valid = false;
    std::size_t cursor = 0, anchor = 0;
    // The undo history then: its depth, and the top step's id and the
    // fields that typing merged into it may have changed since.
    std::size_t depth = 0;
    std::uint64_t topId = 0;
    std::size_t topLength = 0, topAnchorAfter = 0, topCursorAfter = 0;
    bool topTyping = false;
    // The text, copied only once an undo went past the saved state.
    bool hasText = false;
    std::string text;
  };

  // Replaces [from, to) with `text` as one user action.
  bool userEdit(std::size_t from, std::size_t to, std::string text, bool typing,
                bool selectInserted = false);
  // Room for one more undo step, made before the text changes so that
  // running out of memory leaves text and history as they were.
  void reserveStep();
  // Records `step`, whose edits are applied already, leaves the selection
  // at anchor..cursor and raises the change with the step open. Returns
  // false when the change's handler refused the edit.
  bool commitStep(Step step, std::size_t anchor, std::size_t cursor);
  // Undoes `edits`, applied in order, without allocating.
  void revert(std::vector<Edit>& edits);
  // Replaces [from, from + length) with `text`; returns what reverts it.
  Edit apply(std::size_t from, std::size_t length, std::string_view text);
  bool replay(std::vector<Step>& from, std::vector<Step>& to, bool undoing);
  void replacing(std::size_t from, std::size_t length, std::string_view text) const;
  void changed();
  void moved();
  void mergeTyping();
  void trimHistory();
  void takeSaved();
  // The undo history stands exactly at the saved state's top step.
  bool atSavedTop() const;
  // Bytes typed into the saved top step since the save.
  std::size_t mergedSinceSaved() const;
  void keepSavedText();
  static std::size_t stepBytes(const Step& step);

  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  // Index in undo_ of the user action whose change is being handled, or -1.
  std::ptrdiff_t current_ = -1;
  // An undo or redo is being applied; a program write then drops the history.
  bool replaying_ = false;
  // A program write during that replay cleared the history (the text it
  // wrote is not one the recorded edits fit), so the replayed step must not
  // be pushed onto the other stack either.
  bool replayBroken_ = false;
  // While an undo or redo's change is handled: what takes it back, and the
  // caret and selection before it.
  std::vector<Edit>* replayed_ = nullptr;
  std::size_t replayAnchor_ = 0, replayCursor_ = 0;
  // The open edit was taken back by refuseEdit.
  bool refused_ = false;
  std::uint64_t nextId_ = 1;
  Saved saved_;
  // saveState was asked for while an action was being handled.
  bool savePending_ = false;
};

}  // namespace fields
