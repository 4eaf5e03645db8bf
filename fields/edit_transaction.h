// SPDX-License-Identifier: GPL-3.0-or-later
// The edit whose change a line editor is handling, and what taking it back
// from inside that change's handler restores (LineEditor::refuseEdit,
// LineEditor::revertToSaved).
//
// A user edit inserts its commands into the history at `before.done`, ahead
// of the redo commands, which stay until the change is accepted: taking it
// back reverts the commands since and restores `before`. An undo or a redo
// applies commands already in the history and keeps, for each, the text it
// held before (`kept`): taking it back applies them again the other way,
// last first, and allocates nothing. At most one of the two is open.
//
// Cost: the kept texts of one undo or redo step, released when its change
// is accepted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fields {

struct EditTransaction {
  // Where the history, caret, selection and step separation stood.
  struct Mark {
    std::size_t done = 0;
    std::size_t cursor = 0, anchor = 0;
    bool separate = false;
  };
  // A command an undo or redo applied, and the text it held before.
  struct Kept {
    std::size_t index;
    std::string text;
  };

  // A user edit begins: an undo or redo being handled is final from now on.
  void beginEdit(const Mark& mark) {
    endReplay();
    before = mark;
    closed = false;
    refused = false;
  }
  // The open user edit was taken back: nothing more joins it.
  void closeEdit() {
    editing = false;
    closed = true;
  }
  // An undo or redo begins at `mark`; it keeps at most `commands` texts.
  void beginReplay(const Mark& mark, std::size_t commands) {
    kept.clear();
    kept.reserve(commands);
    before = mark;
  }
  // The undo's or redo's change was handled: it can no longer be taken back.
  void endReplay() {
    kept.clear();
    replayOpen = false;
  }

  Mark before;
  // A user edit's change is being raised: the program's writes join it.
  bool editing = false;
  // The user edit was taken back (refuseEdit or revertToSaved), and whether
  // refuseEdit did it.
  bool closed = false;
  bool refused = false;
  // An undo or redo is being applied or its change handled (replaying), and
  // it may still be taken back (replayOpen).
  bool replaying = false;
  bool replayOpen = false;
  std::vector<Kept> kept;
};

}  // namespace fields
