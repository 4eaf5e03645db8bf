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
#pragma once

#include <cstddef>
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
  void end(bool select) { setCursor(text_.size(), select); }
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

  // User edits. Each returns whether it recorded an edit; an edit whose
  // text equals what it replaces is still an edit (an undo step, the redo
  // dropped) but raises no change.
  // Typed text replaces the selection; keystrokes in a row are one step.
  bool type(std::string text);
  // Pasted text replaces the selection, as a step of its own.
  bool insert(std::string text);
  // Inserts at `position` (a drop), as a step of its own, selecting what
  // was inserted.
  bool insertAt(std::size_t position, std::string text);
  bool removeSelection();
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
  // The next edit starts a new undo step.
  void separate() { separate_ = true; }
  bool undo();
  bool redo();
  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < history_.size(); }

  // Undo steps beyond this many bytes of stored text are forgotten, oldest
  // first; the newest step is always kept.
  static constexpr std::size_t kHistoryBudget = 64u << 20;

 private:
  // What a command did, which decides how commands group into steps and
  // where undo and redo leave the caret. The first four are plain kinds:
  // commands of one plain kind in a row are one step, a change of plain
  // kind starts another. The others glue to the commands next to them.
  enum class Kind : unsigned char {
    kSeparator,  // no edit: the caret and selection where a new step began
    kInsert,
    kBackspace,
    kDelete,
    kRemoveSelection,  // a selection whose caret was at its end
    kDeleteSelection,  // a selection whose caret was at its start
    kSelection,        // no edit: the selection that the next command deletes
    kProgram,          // the program's write during a user edit
  };
  static bool IsPlain(Kind kind) { return kind < Kind::kRemoveSelection; }
  // Applying replaces [position, position + length) with `text` and leaves
  // the command holding what reverts it. `cursor` and `anchor` are the
  // caret and selection a separator or a selection restores, and for a
  // program write the caret after the user edit it belongs to.
  struct Command {
    Kind kind;
    std::size_t position;
    std::string text;
    std::size_t length;
    std::size_t cursor;
    std::size_t anchor;
  };

  // Adds a command to the history: the redo part goes, and a separator
  // comes first when a new step was asked for. The separator keeps the
  // caret and selection, or only a caret at `separatorCursor` if given.
  void addCommand(Command command, std::size_t separatorCursor = std::string::npos);
  // Makes room for `count` more commands, so that adding them cannot throw.
  void reserveCommands(std::size_t count);
  void eraseCommands(std::size_t from, std::size_t to);
  // Replaces the selection (or inserts at the caret) with `text`; a paste
  // or a drop is a step of its own, and a drop selects what it inserted.
  bool replaceSelection(std::string text, bool ownStep, bool selectInserted);
  // Deletes the selection, recording it so that undo selects it again.
  void removeSelected();
  // Ends a user action whose commands start at `first`: raises the change
  // with the action open, so that the program's writes into this field
  // join it, and drops the step again when the writes took it all back.
  bool finishAction(std::size_t first, bool textChanged);
  // Applies the command, which then holds what reverts it.
  void apply(Command& command);
  // Raises the change after an undo or a redo.
  void replayed();
  void changed();
  void moved();
  void trimHistory();
  static std::size_t commandBytes(const Command& command);

  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
  // Commands in the order they were made; the first `done_` are applied.
  std::vector<Command> history_;
  std::size_t done_ = 0;
  // Bytes the history holds, for kHistoryBudget.
  std::size_t historyBytes_ = 0;
  // The next command starts a new step.
  bool separate_ = false;
  // A user action is running: the program's writes join it.
  bool inAction_ = false;
  // An undo or redo is being applied; a program write then drops the history.
  bool replaying_ = false;
  bool replayBroken_ = false;
};

}  // namespace fields
