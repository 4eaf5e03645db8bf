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
// Undo keeps edits, not copies of the text, and groups them into steps the
// way a desktop line edit does. Every user edit is a command that replaces a
// range; applying a command gives its inverse. A step is a run of commands
// with no separator between them and no change of kind: a run of typed
// characters, of Backspaces or of Deletes is one step, and a deleted
// selection joins whatever is typed right after it. Moving the caret,
// pasting and deleting a selection start a new step (they put a separator
// into the history); a key that moves nothing starts none. Text that the
// program writes into the field while a user edit's change is handled (the
// filter's write-back) joins that edit's step, so undoing it brings back the
// text as it was before the edit; an edit that the write-back takes back
// entirely leaves no step at all. A program write at any other time clears
// the history, as a line edit's setText does.
//
// The commands and their steps are an UndoHistory (undo_history.h); the
// edit whose change is being handled, and what taking it back restores, an
// EditTransaction (edit_transaction.h). This class edits the text and the
// caret with them: line_editor.cpp holds the moves and the user edits,
// line_editor_undo.cpp undo, redo, refusal and the saved state.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fields/edit_transaction.h"
#include "fields/shared_text.h"
#include "fields/undo_history.h"

namespace fields {

// Letters that enter the text by typing, pasting or dropping are turned into
// upper case (ASCII a-z only: no other letter belongs to a number).
class LineEditor {
 public:
  LineEditor() = default;
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  const std::string& text() const { return text_.get(); }
  std::size_t size() const { return text_.get().size(); }
  // The text as it is now, shared without a copy and never changed: a later
  // edit changes a copy of its own.
  std::shared_ptr<const std::string> sharedText() const { return text_.share(); }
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
  // Selects everything; as a move of the caret, it starts a new step.
  void selectAll();
  void deselect() { setCursor(cursor_); }
  void moveLeft(bool select);
  void moveRight(bool select);
  void home(bool select) { setCursor(0, select); }
  void end(bool select) { setCursor(size(), select); }
  void wordLeft(bool select) { setCursor(wordStartBefore(cursor_), select); }
  void wordRight(bool select) { setCursor(wordEndAfter(cursor_), select); }
  // Selects the word at `position` as a double click does. A word is a
  // run of letters and digits, or a run of other characters than spaces;
  // spaces after a word belong to it when moving by words.
  void selectWordAt(std::size_t position);
  // Start of the word before `position` and end of the one after it.
  std::size_t wordStartBefore(std::size_t position) const;
  std::size_t wordEndAfter(std::size_t position) const;
  // The character boundary at or before `position`, and the next one after.
  std::size_t boundaryAtOrBefore(std::size_t position) const;
  std::size_t nextBoundary(std::size_t position) const;

  // User edits. Each returns whether it recorded an edit (false too when
  // the change's handler refused it); an edit whose text equals what it
  // replaces is still an edit (an undo step, the redo dropped) but raises
  // no change.
  // Typed text replaces the selection; keystrokes in a row are one step.
  bool type(std::string text);
  // Pasted text replaces the selection, as a step of its own.
  bool insert(std::string text);
  // Inserts at `position` (a drop), as a step of its own, selecting what
  // was inserted.
  bool insertAt(std::size_t position, std::string text);
  // Replaces [from, to) with `text`, the caret after it, as a step of its
  // own (an edit made by an assistive tool).
  bool replace(std::size_t from, std::size_t to, std::string text);
  bool removeSelection();
  // Makes the text this editor's own (a copy when it is shared), so that
  // the edit that follows copies no text: for an action that must not fail
  // once it has done something else first (a cut, once the clipboard
  // holds the text). Throws std::bad_alloc, changing nothing.
  void ownText() { text_.own(); }
  bool backspace();
  bool deleteForward();
  // Without a selection, select to the start of the word before the caret
  // (or the end of the one after it); then delete the selection. Undo
  // brings the word back selected.
  bool deleteWordBackward();
  bool deleteWordForward();
  // Selects from the caret to the end (Ctrl+K) or everything (Ctrl+U) and
  // deletes it; returns what was deleted, for the clipboard.
  std::string deleteToEnd();
  std::string deleteLine();
  // Moves the selected text to `position` (a drag of the selection dropped
  // elsewhere in the same field), where it stays selected: one undo step and
  // one change. A position inside the selection or at its edges changes
  // nothing and returns false.
  bool moveSelectionTo(std::size_t position);
  // The next edit starts a new undo step.
  void separate() { history_.setSeparating(true); }
  bool undo();
  bool redo();
  bool canUndo() const { return history_.done() > 0; }
  bool canRedo() const { return history_.done() < history_.size(); }

  // Takes back the edit whose change is being handled, from inside that
  // change's handler: a user edit (with the program's writes that joined
  // it), an undo or a redo. Text, caret and selection go back to what they
  // were before it, and the undo and redo history is as if the edit had
  // never been made; onChange runs once more for the restored text. Used
  // when a change cannot be accepted, e.g. its conversion ran out of
  // memory or was cancelled. Restoring allocates nothing (the text's buffer
  // never shrinks while an edit is open, a whole-text replacement is
  // swapped back, and what an undo or redo replaced is kept until its
  // change is accepted), so it works when memory has run out. Returns
  // false, and changes nothing, when no edit is open (a program write, or
  // the edit was refused already). A change handler that throws has its
  // edit refused in the same way before the exception goes on.
  bool refuseEdit();

  // Going back to a known state, for a change whose conversion was stopped.
  // saveState remembers the text, caret, selection and undo history as they
  // are; asked for while a user action's change (or an undo) is being
  // handled, it is taken once that action is complete. revertToSaved goes
  // back there as if the edits since had never been made: the saved text,
  // caret and selection, and the undo steps made since dropped (the redo
  // steps are dropped too). onChange runs once when the text changes; a
  // change being handled at that moment is taken back with the rest.
  // Nothing is copied to save: the commands since the save are what takes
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
  using Kind = UndoHistory::Kind;
  using Command = UndoHistory::Command;

  // Adds a command to the history; a separator before it, when a new step
  // was asked for, keeps the caret and selection.
  void addCommand(Command command) { history_.add(std::move(command), cursor_, anchor_); }
  // Puts `text` in place of [position, position + length), telling
  // onReplace first. The whole text is swapped with `text`, which then
  // holds the old text (copied only when the old text is held elsewhere;
  // without `keepRemoved`, never, and `text` is left unspecified); a range
  // is replaced in place, and `text` stays. Returns whether it swapped.
  bool put(std::size_t position, std::size_t length, std::string& text, bool keepRemoved = true);
  // Whether [position, position + length) is the whole text, which put
  // swaps rather than copies.
  bool replacesAll(std::size_t position, std::size_t length) const { return position == 0 && length == size(); }
  // Removes [position, position + length).
  void erase(std::size_t position, std::size_t length);
  // Applies the command, which then holds what reverts it; what it held
  // before goes to `held` when given. Throws before changing anything.
  void apply(Command& command, std::string* held = nullptr);
  // Applies history_[index] during an undo or a redo, keeping what it held
  // for refuseEdit.
  void applyKept(std::size_t index);
  // Replaces the selection (or inserts at the caret) with `text`; a paste
  // or a drop is a step of its own, and a drop selects what it inserted.
  bool replaceSelection(std::string text, bool ownStep, bool selectInserted);
  // Deletes the selection, recording it so that undo selects it again.
  void removeSelected();
  // removeSelection, as part of an action already begun.
  bool removeSelectionNow();
  // Starts a user action: remembers what refuseEdit goes back to. Its
  // commands are inserted at the history's done(), before the redo
  // commands, which stay until the action's change is accepted.
  void beginAction();
  // Ends the user action begun last: raises the change with the action
  // open, so that the program's writes into this field join it, and drops
  // the step again when the writes took it all back. Returns false when the
  // change's handler refused the action.
  bool finishAction(bool textChanged);
  // Reverts the commands [from, to), last first, and forgets them;
  // allocates nothing. Returns whether the text changed.
  bool discardCommands(std::size_t from, std::size_t to);
  // Begins an undo or a redo that replays up to `commands` commands.
  void beginReplay(std::size_t commands);
  // Raises the change after an undo or a redo; false when it was refused.
  bool replayed();
  void takeSaved();
  void changed();
  void moved();
  void trimHistory();
  EditTransaction::Mark mark() const { return {history_.done(), cursor_, anchor_, history_.separating()}; }

  SharedText text_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
  UndoHistory history_;
  EditTransaction edit_;

  struct Saved {
    bool valid = false;
    // The commands applied then, and the caret, selection and separation.
    std::size_t done = 0;
    std::size_t cursor = 0, anchor = 0;
    bool separate = false;
    // The commands up to `done` are all still in the history.
    bool intact = false;
    // The text, copied only once an undo went past the saved state.
    bool hasText = false;
    std::string text;
    // The text then, held without a copy while the commands since are
    // intact: going back puts it back whole, which allocates nothing even
    // where the text is still being converted elsewhere.
    std::shared_ptr<std::string> held;
  };
  Saved saved_;
  // saveState was asked for while an action was being handled.
  bool savePending_ = false;
};

}  // namespace fields
