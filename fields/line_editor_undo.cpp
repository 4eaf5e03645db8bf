// SPDX-License-Identifier: GPL-3.0-or-later
// Taking edits back: undo and redo by steps, refusing the edit whose change
// is being handled, and going back to a saved state.
#include <algorithm>
#include <utility>

#include "fields/line_editor.h"

namespace fields {

bool LineEditor::undo() {
  if (history_.done() == 0 || edit_.editing) return false;
  const std::size_t from = history_.stepStart(history_.done());
  beginReplay(history_.done() - from);
  // An undo past the saved state keeps the text there: the commands that
  // lead to it go once the user edits again.
  const bool passesSaved =
      saved_.valid && saved_.intact && !saved_.hasText && from < saved_.done && saved_.done <= history_.done();
  while (history_.done() > from) {
    if (passesSaved && history_.done() == saved_.done) {
      saved_.text = text();
      saved_.hasText = true;
    }
    const std::size_t index = history_.done() - 1;
    history_.setDone(index);
    const Command& command = history_[index];
    switch (command.kind) {
      case Kind::kSeparator: continue;
      case Kind::kInsert:
      case Kind::kDelete:
      case Kind::kDeleteSelection:
        applyKept(index);
        cursor_ = command.position;
        break;
      case Kind::kBackspace:
      case Kind::kRemoveSelection:
        applyKept(index);
        cursor_ = command.position + command.length;
        break;
      case Kind::kSelection: break;
      case Kind::kProgram: applyKept(index); break;
    }
    anchor_ = cursor_;
    if (command.kind == Kind::kSelection) {
      cursor_ = command.cursor;
      anchor_ = command.anchor;
    }
  }
  cursor_ = std::min(cursor_, size());
  anchor_ = std::min(anchor_, size());
  return replayed();
}

bool LineEditor::redo() {
  if (history_.done() == history_.size() || edit_.editing) return false;
  const std::size_t to = history_.stepEnd(history_.done());
  beginReplay(to - history_.done());
  while (history_.done() < to) {
    const std::size_t index = history_.done();
    history_.setDone(index + 1);
    const Command& command = history_[index];
    switch (command.kind) {
      case Kind::kInsert:
        applyKept(index);
        cursor_ = anchor_ = command.position + command.length;
        break;
      case Kind::kBackspace:
      case Kind::kDelete:
      case Kind::kRemoveSelection:
      case Kind::kDeleteSelection:
        applyKept(index);
        cursor_ = anchor_ = command.position;
        break;
      case Kind::kProgram: applyKept(index); [[fallthrough]];
      case Kind::kSeparator:
      case Kind::kSelection:
        cursor_ = command.cursor;
        anchor_ = command.anchor;
        break;
    }
    cursor_ = std::min(cursor_, size());
    anchor_ = std::min(anchor_, size());
  }
  return replayed();
}

void LineEditor::beginReplay(std::size_t commands) {
  edit_.beginReplay(mark(), commands);
  anchor_ = cursor_;
}

void LineEditor::applyKept(std::size_t index) {
  EditTransaction::Kept kept{index, {}};
  history_.update(index, [&](Command& command) { apply(command, &kept.text); });
  edit_.kept.push_back(std::move(kept));
}

bool LineEditor::replayed() {
  // The change runs with the replay open, so that its handler may take it
  // back (refuseEdit).
  edit_.replayOpen = true;
  edit_.refused = false;
  {
    edit_.replaying = true;
    struct Done {
      EditTransaction& edit;
      ~Done() {
        edit.replaying = false;
        edit.endReplay();
      }
    } done{edit_};
    try {
      changed();
    } catch (...) {
      // A handler that fails leaves the undo or redo as one that was refused.
      refuseEdit();
      edit_.refused = false;
      throw;
    }
  }
  if (std::exchange(edit_.refused, false)) return false;
  if (savePending_) takeSaved();
  return true;
}

bool LineEditor::refuseEdit() {
  if (edit_.editing && !edit_.closed) {
    discardCommands(edit_.before.done, history_.done());
    history_.setDone(edit_.before.done);
    cursor_ = edit_.before.cursor;
    anchor_ = edit_.before.anchor;
    history_.setSeparating(edit_.before.separate);
    // Closed: nothing more joins the refused action.
    edit_.closeEdit();
  } else if (edit_.replayOpen) {
    // The replayed commands are applied again the other way, last first,
    // each getting back the text it held.
    while (!edit_.kept.empty()) {
      EditTransaction::Kept& kept = edit_.kept.back();
      history_.update(kept.index, [&](Command& command) {
        const std::size_t inserted = command.text.size();
        if (!put(command.position, command.length, command.text)) command.text.swap(kept.text);
        command.length = inserted;
      });
      edit_.kept.pop_back();
    }
    history_.setDone(edit_.before.done);
    cursor_ = edit_.before.cursor;
    anchor_ = edit_.before.anchor;
    edit_.replayOpen = false;
  } else {
    return false;
  }
  edit_.refused = true;
  changed();
  return true;
}

bool LineEditor::discardCommands(std::size_t from, std::size_t to) {
  // Each command left the buffer at least as large as the text it replaced,
  // so putting the older texts back fits in place; a command that replaced
  // the whole text holds the whole text before it, and is swapped back.
  bool textChanged = false;
  for (std::size_t i = to; i-- > from;) {
    const Kind kind = history_[i].kind;
    if (kind == Kind::kSeparator || kind == Kind::kSelection) continue;
    history_.update(i, [&](Command& command) { put(command.position, command.length, command.text, false); });
    textChanged = true;
  }
  history_.erase(from, to);
  return textChanged;
}

void LineEditor::trimHistory() {
  if (edit_.editing) return;
  // The commands since a saved state stay, as they are what goes back there.
  const bool keepSaved = saved_.valid && saved_.intact;
  const std::size_t cut = history_.trim(kHistoryBudget, keepSaved ? saved_.done : history_.done());
  if (keepSaved) saved_.done -= cut;
}

// ---- Saved state -----------------------------------------------------------

void LineEditor::saveState() {
  savePending_ = true;
  if (!edit_.editing && !edit_.replaying) takeSaved();
}

void LineEditor::takeSaved() {
  savePending_ = false;
  saved_.valid = true;
  saved_.intact = true;
  saved_.hasText = false;
  std::string().swap(saved_.text);
  saved_.held = text_.hold();
  saved_.done = history_.done();
  saved_.cursor = cursor_;
  saved_.anchor = anchor_;
  saved_.separate = history_.separating();
}

void LineEditor::revertToSaved() {
  savePending_ = false;
  if (!saved_.valid) return;
  bool textChanged = false;
  if (saved_.intact && saved_.done <= history_.done()) {
    if (saved_.held != nullptr && !text_.holds(saved_.held)) {
      // The text then comes back whole; the commands since go unapplied,
      // with the redo, below.
      if (onReplace) onReplace(0, text(), *saved_.held);
      text_.restore(saved_.held);
      textChanged = true;
    } else {
      // Revert, without events, every command since the save; the redo goes.
      textChanged = discardCommands(saved_.done, history_.done());
    }
    history_.setDone(saved_.done);
    history_.erase(saved_.done, history_.size());
    history_.setSeparating(saved_.separate);
  } else {
    // The commands since the save are gone: undone past it and edited
    // since, where the undo kept a copy of the text, which comes back; or
    // written over by the program while an undo's change was handled,
    // before a save asked for then was taken, where the text stays.
    history_.clear();
    if (saved_.hasText) {
      history_.setSeparating(false);
      textChanged = text() != saved_.text;
      // Swapped in: takeSaved below drops the copy anyway.
      if (textChanged) put(0, size(), saved_.text, false);
    }
  }
  // A change being handled is taken back too: what it would record after
  // its handlers ran has nothing left to refer to.
  if (edit_.editing) edit_.closeEdit();
  edit_.endReplay();
  cursor_ = std::min(saved_.cursor, size());
  anchor_ = std::min(saved_.anchor, size());
  takeSaved();
  if (textChanged) {
    changed();
  } else {
    moved();
  }
}

}  // namespace fields
