// SPDX-License-Identifier: GPL-3.0-or-later
// A line editor's undo history: the commands its edits made, in order,
// grouped into steps the way a desktop line edit groups them, and kept
// within a byte budget.
//
// Every edit is a command that replaces a range of the text; applying a
// command leaves it holding what reverts it. The first done() commands are
// applied, the rest are what redo replays. A step starts where StartsStep
// says: commands of one plain kind in a row are one step, a change of plain
// kind starts another, and the other kinds glue to the commands next to
// them. A separator marks where the user asked for a new step and keeps the
// caret and selection of that moment.
//
// Cost: adding a command is amortised O(1) plus moving the redo commands
// behind it; finding a step's edges walks that step; trimming walks the
// history once. Nothing here touches the text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fields {

class UndoHistory {
 public:
  // What a command did, which decides how commands group into steps and
  // where undo and redo leave the caret. The first four are plain kinds.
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
  // Whether a command of kind `after` following one of kind `before` begins
  // a new step.
  static bool StartsStep(Kind before, Kind after) {
    return after != Kind::kSeparator && after != before && IsPlain(before) &&
           (IsPlain(after) || before == Kind::kSeparator);
  }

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

  std::size_t size() const { return commands_.size(); }
  bool empty() const { return commands_.empty(); }
  // How many commands are applied; the rest are the redo.
  std::size_t done() const { return done_; }
  void setDone(std::size_t done) { done_ = done; }
  Command& operator[](std::size_t index) { return commands_[index]; }
  const Command& operator[](std::size_t index) const { return commands_[index]; }
  const Command& back() const { return commands_.back(); }
  // Bytes the commands hold, their texts included.
  std::size_t bytes() const { return bytes_; }

  // Whether the next command starts a new step.
  bool separating() const { return separate_; }
  void setSeparating(bool separate) { separate_ = separate; }

  // Makes room for `count` more commands, so that adding them cannot throw.
  void reserve(std::size_t count);
  // Adds a command at done(), before the redo commands. When a new step was
  // asked for, a separator keeping `cursor` and `anchor` comes first.
  void add(Command command, std::size_t cursor, std::size_t anchor);
  // Inserts a command at done(), before the redo commands, and counts it.
  void insert(Command command);
  // Forgets the commands [from, to); done() is the caller's to adjust.
  void erase(std::size_t from, std::size_t to);
  // Forgets every command.
  void clear();
  // Runs `change` on command `index`, keeping the byte count right.
  template <typename Change>
  void update(std::size_t index, Change&& change) {
    Command& command = commands_[index];
    bytes_ -= Bytes(command);
    struct Recount {
      std::size_t& bytes;
      const Command& command;
      ~Recount() { bytes += Bytes(command); }
    } recount{bytes_, command};
    change(command);
  }

  // Where the step that undo would replay from `done` begins, and where the
  // one that redo would replay from `done` ends.
  std::size_t stepStart(std::size_t done) const;
  std::size_t stepEnd(std::size_t done) const;

  // Over `budget` bytes, forgets whole steps, oldest first, up to the start
  // of the newest done step and never past command `keep`, until the rest
  // fits. Returns how many commands went (done() is lowered by as many).
  std::size_t trim(std::size_t budget, std::size_t keep);

 private:
  static std::size_t Bytes(const Command& command) { return sizeof(Command) + command.text.size(); }
  // A step starts at command `index` (never at the first or past the end).
  bool startsStepAt(std::size_t index) const {
    return index > 0 && index < commands_.size() && StartsStep(commands_[index - 1].kind, commands_[index].kind);
  }

  std::vector<Command> commands_;
  std::size_t done_ = 0;
  std::size_t bytes_ = 0;
  bool separate_ = false;
};

}  // namespace fields
