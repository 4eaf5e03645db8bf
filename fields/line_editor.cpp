// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/line_editor.h"

#include <algorithm>
#include <utility>

namespace fields {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What words are made of, as a line edit moves by words: a run of letters
// and digits (any non-ASCII byte counts as a letter), a run of other
// characters (`--`, `,.`), and the spaces between them.
enum class CharClass { kSpace, kWord, kOther };

CharClass ClassOf(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b == ' ' || (b >= '\t' && b <= '\r')) return CharClass::kSpace;
  if (b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
    return CharClass::kWord;
  }
  return CharClass::kOther;
}

void ToUpper(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace

std::string_view LineEditor::selectedText() const {
  return std::string_view(text_).substr(selectionStart(), selectionEnd() - selectionStart());
}

void LineEditor::setText(std::string text) {
  if (text == text_) return;
  if (inAction_) {
    // Written while a user action's change is handled: part of that action.
    const std::size_t shorter = std::min(text.size(), text_.size());
    const auto mismatch =
        std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shorter), text_.begin());
    const std::size_t prefix = static_cast<std::size_t>(mismatch.first - text.begin());
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && text[text.size() - 1 - suffix] == text_[text_.size() - 1 - suffix]) {
      ++suffix;
    }
    reserveCommands(1);
    Command write{Kind::kProgram,
                  prefix,
                  text.substr(prefix, text.size() - prefix - suffix),
                  text_.size() - prefix - suffix,
                  0,
                  0};
    apply(write);
    insertCommand(std::move(write));
  } else {
    // Nothing recorded refers to this text any more; an undo or redo whose
    // change is being handled can no longer be taken back.
    eraseCommands(0, history_.size());
    done_ = 0;
    kept_.clear();
    replayOpen_ = false;
    saved_.intact = false;
    replacing(0, text_.size(), text);
    text_ = std::move(text);
  }
  cursor_ = anchor_ = text_.size();
  if (!inAction_ && saved_.valid && !savePending_) takeSaved();
  changed();
}

void LineEditor::setCursor(std::size_t position, bool select) {
  const std::size_t to = boundaryAtOrBefore(position);
  // Typing after a caret move is a new step; a key that moves nothing
  // leaves the typing going on.
  if (to != cursor_) separate_ = true;
  cursor_ = to;
  if (!select) anchor_ = cursor_;
  moved();
}

void LineEditor::setSelection(std::size_t anchor, std::size_t cursor) {
  anchor_ = boundaryAtOrBefore(anchor);
  cursor_ = boundaryAtOrBefore(cursor);
  moved();
}

void LineEditor::selectAll() {
  if (!text_.empty()) separate_ = true;
  setSelection(0, text_.size());
}

void LineEditor::moveLeft(bool select) {
  if (hasSelection() && !select) {
    setCursor(selectionStart());
  } else {
    setCursor(cursor_ == 0 ? 0 : boundaryAtOrBefore(cursor_ - 1), select);
  }
}

void LineEditor::moveRight(bool select) {
  if (hasSelection() && !select) {
    setCursor(selectionEnd());
  } else {
    setCursor(nextBoundary(cursor_), select);
  }
}

void LineEditor::selectWordAt(std::size_t position) {
  // The word that starts at or before the character at `position`, up to
  // where the next word starts, less the spaces after it.
  const std::size_t at = boundaryAtOrBefore(position);
  const std::size_t start = wordStartBefore(nextBoundary(at));
  std::size_t end = wordEndAfter(start);
  while (end > at && ClassOf(text_[end - 1]) == CharClass::kSpace) --end;
  if (start != cursor_ || end != start) separate_ = true;
  setSelection(start, end);
}

std::size_t LineEditor::wordStartBefore(std::size_t position) const {
  std::size_t p = std::min(position, text_.size());
  while (p > 0 && ClassOf(text_[p - 1]) == CharClass::kSpace) --p;
  if (p == 0) return 0;
  const CharClass word = ClassOf(text_[p - 1]);
  while (p > 0 && ClassOf(text_[p - 1]) == word) --p;
  return p;
}

std::size_t LineEditor::wordEndAfter(std::size_t position) const {
  std::size_t p = std::min(position, text_.size());
  if (p < text_.size() && ClassOf(text_[p]) != CharClass::kSpace) {
    const CharClass word = ClassOf(text_[p]);
    while (p < text_.size() && ClassOf(text_[p]) == word) ++p;
  }
  while (p < text_.size() && ClassOf(text_[p]) == CharClass::kSpace) ++p;
  return p;
}

std::size_t LineEditor::boundaryAtOrBefore(std::size_t position) const {
  std::size_t p = std::min(position, text_.size());
  while (p > 0 && p < text_.size() && IsContinuation(text_[p])) --p;
  return p;
}

std::size_t LineEditor::nextBoundary(std::size_t position) const {
  if (position >= text_.size()) return text_.size();
  std::size_t p = position + 1;
  while (p < text_.size() && IsContinuation(text_[p])) ++p;
  return p;
}

// ---- User edits ------------------------------------------------------------

bool LineEditor::type(std::string text) {
  beginAction();
  return replaceSelection(std::move(text), false, false);
}

bool LineEditor::insert(std::string text) {
  beginAction();
  return replaceSelection(std::move(text), true, false);
}

bool LineEditor::insertAt(std::size_t position, std::string text) {
  if (text.empty()) return false;
  beginAction();
  anchor_ = cursor_ = boundaryAtOrBefore(position);
  return replaceSelection(std::move(text), true, true);
}

bool LineEditor::replace(std::size_t from, std::size_t to, std::string text) {
  const std::size_t start = boundaryAtOrBefore(std::min(from, to));
  const std::size_t end = std::max(start, boundaryAtOrBefore(std::max(from, to)));
  if (text.empty() && start == end) {
    setCursor(start);
    return false;
  }
  beginAction();
  anchor_ = start;
  cursor_ = end;
  return replaceSelection(std::move(text), true, false);
}

bool LineEditor::moveSelectionTo(std::size_t position) {
  const std::size_t start = selectionStart(), end = selectionEnd();
  const std::size_t at = boundaryAtOrBefore(position);
  if (start == end || (at >= start && at <= end)) return false;
  const std::size_t length = end - start;
  const std::size_t to = at > end ? at - length : at;
  // Taken out, put in at its new place, and selected there: the last
  // command gives redo that selection, and undo the first one's.
  reserveCommands(5);
  std::string moving(selectedText());
  beginAction();
  separate_ = true;
  removeSelected();
  addCommand(Command{Kind::kInsert, to, {}, length, 0, 0});
  replacing(to, 0, moving);
  text_.insert(to, moving);
  addCommand(Command{Kind::kSelection, 0, {}, 0, to + length, to});
  anchor_ = to;
  cursor_ = to + length;
  separate_ = true;
  return finishAction(true);
}

bool LineEditor::replaceSelection(std::string text, bool ownStep, bool selectInserted) {
  if (text.empty() && !hasSelection()) return false;
  ToUpper(text);
  // Whatever may throw comes before the text changes, so that running out
  // of memory leaves text and history as they were.
  reserveCommands(4);
  const std::size_t removed = selectionEnd() - selectionStart();
  if (removed < text_.size()) text_.reserve(text_.size() - removed + text.size());
  const bool same = selectedText() == text;
  if (ownStep) separate_ = true;
  if (hasSelection()) removeSelected();
  if (!text.empty()) {
    // A line edit records the caret of a new step after the first inserted
    // character: that is where redoing the step before puts it.
    std::size_t character = 1;
    while (character < text.size() && IsContinuation(text[character])) ++character;
    addCommand(Command{Kind::kInsert, cursor_, {}, text.size(), 0, 0}, cursor_ + character);
    replacing(cursor_, 0, text);
    if (text_.empty()) {
      text_ = std::move(text);
    } else {
      text_.insert(cursor_, text);
    }
    anchor_ = history_[done_ - 1].position;
    cursor_ = anchor_ + history_[done_ - 1].length;
    if (!selectInserted) anchor_ = cursor_;
  }
  if (ownStep) separate_ = true;
  return finishAction(!same);
}

void LineEditor::removeSelected() {
  const std::size_t start = selectionStart(), end = selectionEnd();
  std::string removed;
  replacing(start, end - start, {});
  if (start == 0 && end == text_.size()) {
    // The whole number: it moves into the history, it is not copied.
    removed.swap(text_);
  } else {
    removed = text_.substr(start, end - start);
    text_.erase(start, end - start);
  }
  separate_ = true;
  addCommand(Command{Kind::kSelection, 0, {}, 0, cursor_, anchor_});
  const Kind kind = cursor_ < end ? Kind::kDeleteSelection : Kind::kRemoveSelection;
  addCommand(Command{kind, start, std::move(removed), 0, 0, 0});
  cursor_ = anchor_ = start;
}

bool LineEditor::removeSelection() {
  beginAction();
  return removeSelectionNow();
}

bool LineEditor::removeSelectionNow() {
  if (!hasSelection()) return false;
  reserveCommands(3);
  removeSelected();
  return finishAction(true);
}

bool LineEditor::backspace() {
  if (hasSelection()) return removeSelection();
  if (cursor_ == 0) return false;
  reserveCommands(2);
  const std::size_t from = boundaryAtOrBefore(cursor_ - 1);
  std::string removed = text_.substr(from, cursor_ - from);
  beginAction();
  replacing(from, removed.size(), {});
  text_.erase(from, removed.size());
  cursor_ = anchor_ = from;
  addCommand(Command{Kind::kBackspace, from, std::move(removed), 0, 0, 0});
  return finishAction(true);
}

bool LineEditor::deleteForward() {
  if (hasSelection()) return removeSelection();
  if (cursor_ == text_.size()) return false;
  reserveCommands(2);
  std::string removed = text_.substr(cursor_, nextBoundary(cursor_) - cursor_);
  beginAction();
  replacing(cursor_, removed.size(), {});
  text_.erase(cursor_, removed.size());
  addCommand(Command{Kind::kDelete, cursor_, std::move(removed), 0, 0, 0});
  return finishAction(true);
}

// The selecting moves below belong to the action: a refused deletion puts
// the caret back where it was before them.
bool LineEditor::deleteWordBackward() {
  beginAction();
  if (!hasSelection()) setCursor(wordStartBefore(cursor_), true);
  return removeSelectionNow();
}

bool LineEditor::deleteWordForward() {
  beginAction();
  if (!hasSelection()) setCursor(wordEndAfter(cursor_), true);
  return removeSelectionNow();
}

std::string LineEditor::deleteToEnd() {
  beginAction();
  if (cursor_ < text_.size()) {
    setSelection(cursor_, text_.size());
  } else if (hasSelection()) {
    setSelection(cursor_, cursor_);
  }
  std::string removed(selectedText());
  removeSelectionNow();
  return removed;
}

std::string LineEditor::deleteLine() {
  beginAction();
  if (!text_.empty()) setSelection(0, text_.size());
  std::string removed(selectedText());
  removeSelectionNow();
  return removed;
}

void LineEditor::beginAction() {
  // An undo or redo whose change is being handled is final once the user
  // edits again.
  kept_.clear();
  replayOpen_ = false;
  actionFirst_ = done_;
  actionCursor_ = cursor_;
  actionAnchor_ = anchor_;
  actionSeparate_ = separate_;
  actionClosed_ = false;
  refused_ = false;
}

bool LineEditor::finishAction(bool textChanged) {
  const std::size_t first = actionFirst_;
  if (textChanged) {
    struct Close {
      bool& flag;
      ~Close() { flag = false; }
    } close{inAction_};
    inAction_ = true;
    changed();
  } else {
    moved();
  }
  if (std::exchange(actionClosed_, false)) return !std::exchange(refused_, false);
  // Accepted: the redo commands the action kept aside go, and with them
  // the way forward to a saved state that an undo went past.
  eraseCommands(done_, history_.size());
  if (saved_.valid && first < saved_.done) saved_.intact = false;
  if (history_.size() > first && history_.back().kind == Kind::kProgram) {
    // The program rewrote what the user did: redo puts the caret where the
    // action left it, and what follows is a new step.
    for (std::size_t i = first; i < history_.size(); ++i) {
      if (history_[i].kind != Kind::kProgram) continue;
      history_[i].cursor = cursor_;
      history_[i].anchor = anchor_;
    }
    separate_ = true;
    // A keystroke that the filter took out again leaves no step behind.
    const std::size_t user = history_[first].kind == Kind::kSeparator ? first + 1 : first;
    if (history_.size() == user + 2) {
      const Command& typed = history_[user];
      const Command& write = history_[user + 1];
      if (typed.kind == Kind::kInsert && typed.text.empty() && write.position == typed.position && write.length == 0 &&
          write.text.size() == typed.length) {
        eraseCommands(first, history_.size());
        done_ = history_.size();
      }
    }
  }
  trimHistory();
  if (savePending_) takeSaved();
  return true;
}

bool LineEditor::refuseEdit() {
  if (inAction_ && !actionClosed_) {
    discardCommands(actionFirst_, done_);
    done_ = actionFirst_;
    cursor_ = actionCursor_;
    anchor_ = actionAnchor_;
    separate_ = actionSeparate_;
    // Closed: nothing more joins the refused action.
    inAction_ = false;
    actionClosed_ = true;
  } else if (replayOpen_) {
    // The replayed commands are applied again the other way, last first,
    // each getting back the text it held.
    while (!kept_.empty()) {
      Kept& kept = kept_.back();
      Command& command = history_[kept.index];
      historyBytes_ -= commandBytes(command);
      replacing(command.position, command.length, command.text);
      if (kept.swapped) {
        text_.swap(command.text);
        command.length = text_.size();
      } else {
        text_.replace(command.position, command.length, command.text);
        command.length = command.text.size();
        command.text.swap(kept.text);
      }
      historyBytes_ += commandBytes(command);
      kept_.pop_back();
    }
    done_ = replayDone_;
    cursor_ = replayCursor_;
    anchor_ = replayAnchor_;
    replayOpen_ = false;
  } else {
    return false;
  }
  refused_ = true;
  changed();
  return true;
}

bool LineEditor::discardCommands(std::size_t from, std::size_t to) {
  // Each command left the buffer at least as large as the text it replaced,
  // so putting the older texts back fits in place; a command that replaced
  // the whole text holds the whole text before it, and is swapped back.
  bool textChanged = false;
  for (std::size_t i = to; i-- > from;) {
    Command& command = history_[i];
    if (command.kind == Kind::kSeparator || command.kind == Kind::kSelection) continue;
    historyBytes_ -= commandBytes(command);
    replacing(command.position, command.length, command.text);
    if (command.position == 0 && command.length == text_.size()) {
      text_.swap(command.text);
    } else {
      text_.replace(command.position, command.length, command.text);
    }
    historyBytes_ += commandBytes(command);
    textChanged = true;
  }
  eraseCommands(from, to);
  return textChanged;
}

// ---- Saved state -----------------------------------------------------------

void LineEditor::saveState() {
  savePending_ = true;
  if (!inAction_ && !replaying_) takeSaved();
}

void LineEditor::takeSaved() {
  savePending_ = false;
  saved_.valid = true;
  saved_.intact = true;
  saved_.hasText = false;
  std::string().swap(saved_.text);
  saved_.done = done_;
  saved_.cursor = cursor_;
  saved_.anchor = anchor_;
  saved_.separate = separate_;
}

void LineEditor::revertToSaved() {
  savePending_ = false;
  if (!saved_.valid) return;
  bool textChanged = false;
  if (saved_.intact && saved_.done <= done_) {
    // Revert, without events, every command since the save; the redo goes.
    textChanged = discardCommands(saved_.done, done_);
    done_ = saved_.done;
    eraseCommands(done_, history_.size());
    separate_ = saved_.separate;
  } else if (saved_.hasText) {
    // Undone past the save and edited since: the commands are gone, the
    // copy is not.
    eraseCommands(0, history_.size());
    done_ = 0;
    separate_ = false;
    textChanged = text_ != saved_.text;
    if (textChanged) {
      replacing(0, text_.size(), saved_.text);
      text_ = saved_.text;
    }
  } else {
    // Not reached: the commands since a save are never trimmed, and an
    // undo past it keeps the text.
    eraseCommands(0, history_.size());
    done_ = 0;
  }
  // A change being handled is taken back too: what it would record after
  // its handlers ran has nothing left to refer to.
  if (inAction_) {
    inAction_ = false;
    actionClosed_ = true;
  }
  kept_.clear();
  replayOpen_ = false;
  cursor_ = std::min(saved_.cursor, text_.size());
  anchor_ = std::min(saved_.anchor, text_.size());
  takeSaved();
  if (textChanged) {
    changed();
  } else {
    moved();
  }
}

// ---- History ---------------------------------------------------------------

void LineEditor::reserveCommands(std::size_t count) {
  const std::size_t needed = history_.size() + count + 1;
  if (history_.capacity() < needed) history_.reserve(std::max(needed, history_.capacity() * 2));
}

void LineEditor::addCommand(Command command, std::size_t separatorCursor) {
  if (separate_ && done_ > 0 && history_[done_ - 1].kind != Kind::kSeparator) {
    const bool caretOnly = separatorCursor != std::string::npos;
    insertCommand(Command{
        Kind::kSeparator, 0, {}, 0, caretOnly ? separatorCursor : cursor_, caretOnly ? separatorCursor : anchor_});
  }
  separate_ = false;
  insertCommand(std::move(command));
}

void LineEditor::insertCommand(Command command) {
  historyBytes_ += commandBytes(command);
  history_.insert(history_.begin() + static_cast<std::ptrdiff_t>(done_), std::move(command));
  ++done_;
}

void LineEditor::eraseCommands(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) historyBytes_ -= commandBytes(history_[i]);
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(from),
                 history_.begin() + static_cast<std::ptrdiff_t>(to));
}

void LineEditor::apply(Command& command) {
  const std::size_t inserted = command.text.size();
  replacing(command.position, command.length, command.text);
  if (command.position == 0 && command.length == text_.size()) {
    text_.swap(command.text);
  } else {
    std::string removed = text_.substr(command.position, command.length);
    text_.replace(command.position, command.length, command.text);
    command.text = std::move(removed);
  }
  command.length = inserted;
}

void LineEditor::applyKept(std::size_t index) {
  Command& command = history_[index];
  historyBytes_ -= commandBytes(command);
  Kept kept{index, command.position == 0 && command.length == text_.size(), {}};
  replacing(command.position, command.length, command.text);
  if (kept.swapped) {
    text_.swap(command.text);
    command.length = text_.size();
  } else {
    std::string removed = text_.substr(command.position, command.length);
    text_.replace(command.position, command.length, command.text);
    command.length = command.text.size();
    kept.text.swap(command.text);
    command.text.swap(removed);
  }
  historyBytes_ += commandBytes(command);
  kept_.push_back(std::move(kept));
}

std::size_t LineEditor::stepStart(std::size_t done) const {
  while (done > 0) {
    const Kind kind = history_[--done].kind;
    if (kind == Kind::kSeparator || done == 0) continue;
    const Kind before = history_[done - 1].kind;
    if (before != kind && IsPlain(before) && (IsPlain(kind) || before == Kind::kSeparator)) break;
  }
  return done;
}

std::size_t LineEditor::stepEnd(std::size_t done) const {
  while (done < history_.size()) {
    const Kind kind = history_[done++].kind;
    if (done == history_.size()) break;
    const Kind after = history_[done].kind;
    if (after != kind && IsPlain(kind) && after != Kind::kSeparator && (IsPlain(after) || kind == Kind::kSeparator)) {
      break;
    }
  }
  return done;
}

bool LineEditor::undo() {
  if (done_ == 0 || inAction_) return false;
  const std::size_t from = stepStart(done_);
  kept_.clear();
  kept_.reserve(done_ - from);
  // An undo past the saved state keeps the text there: the commands that
  // lead to it go once the user edits again.
  const bool passesSaved =
      saved_.valid && saved_.intact && !saved_.hasText && from < saved_.done && saved_.done <= done_;
  replayDone_ = done_;
  replayCursor_ = cursor_;
  replayAnchor_ = anchor_;
  anchor_ = cursor_;
  while (done_ > from) {
    if (passesSaved && done_ == saved_.done) {
      saved_.text = text_;
      saved_.hasText = true;
    }
    Command& command = history_[--done_];
    switch (command.kind) {
      case Kind::kSeparator: continue;
      case Kind::kInsert:
      case Kind::kDelete:
      case Kind::kDeleteSelection:
        applyKept(done_);
        cursor_ = command.position;
        break;
      case Kind::kBackspace:
      case Kind::kRemoveSelection:
        applyKept(done_);
        cursor_ = command.position + command.length;
        break;
      case Kind::kSelection: break;
      case Kind::kProgram: applyKept(done_); break;
    }
    anchor_ = cursor_;
    if (command.kind == Kind::kSelection) {
      cursor_ = command.cursor;
      anchor_ = command.anchor;
    }
  }
  cursor_ = std::min(cursor_, text_.size());
  anchor_ = std::min(anchor_, text_.size());
  return replayed();
}

bool LineEditor::redo() {
  if (done_ == history_.size() || inAction_) return false;
  const std::size_t to = stepEnd(done_);
  kept_.clear();
  kept_.reserve(to - done_);
  replayDone_ = done_;
  replayCursor_ = cursor_;
  replayAnchor_ = anchor_;
  anchor_ = cursor_;
  while (done_ < to) {
    Command& command = history_[done_++];
    switch (command.kind) {
      case Kind::kInsert:
        applyKept(done_ - 1);
        cursor_ = anchor_ = command.position + command.length;
        break;
      case Kind::kBackspace:
      case Kind::kDelete:
      case Kind::kRemoveSelection:
      case Kind::kDeleteSelection:
        applyKept(done_ - 1);
        cursor_ = anchor_ = command.position;
        break;
      case Kind::kProgram: applyKept(done_ - 1); [[fallthrough]];
      case Kind::kSeparator:
      case Kind::kSelection:
        cursor_ = command.cursor;
        anchor_ = command.anchor;
        break;
    }
    cursor_ = std::min(cursor_, text_.size());
    anchor_ = std::min(anchor_, text_.size());
  }
  return replayed();
}

bool LineEditor::replayed() {
  // The change runs with the replay open, so that its handler may take it
  // back (refuseEdit).
  replayOpen_ = true;
  refused_ = false;
  {
    replaying_ = true;
    struct Done {
      LineEditor& editor;
      ~Done() {
        editor.replaying_ = false;
        editor.replayOpen_ = false;
        editor.kept_.clear();
      }
    } done{*this};
    changed();
  }
  if (std::exchange(refused_, false)) return false;
  if (savePending_) takeSaved();
  return true;
}

void LineEditor::replacing(std::size_t position, std::size_t length, std::string_view text) const {
  if (onReplace) onReplace(position, std::string_view(text_).substr(position, length), text);
}

void LineEditor::changed() {
  if (onChange) onChange();
}

void LineEditor::moved() {
  if (onCursorMoved) onCursorMoved();
}

std::size_t LineEditor::commandBytes(const Command& command) { return sizeof(Command) + command.text.size(); }

void LineEditor::trimHistory() {
  if (inAction_ || historyBytes_ <= kHistoryBudget) return;
  // Whole steps go, oldest first, up to the start of the newest done step;
  // the commands since a saved state stay, as they are what goes back there.
  const bool keepSaved = saved_.valid && saved_.intact;
  const std::size_t limit = keepSaved ? std::min(done_, saved_.done + 1) : done_;
  std::size_t cut = 0, prefix = 0;
  for (std::size_t k = 1; k < limit; ++k) {
    prefix += commandBytes(history_[k - 1]);
    const Kind before = history_[k - 1].kind, after = history_[k].kind;
    if (after == Kind::kSeparator ||
        (after != before && IsPlain(before) && (IsPlain(after) || before == Kind::kSeparator))) {
      cut = k;
      if (historyBytes_ - prefix <= kHistoryBudget) break;
    }
  }
  // A step never begins with a separator.
  const std::size_t most = keepSaved ? saved_.done : done_;
  if (cut > 0 && cut < most && history_[cut].kind == Kind::kSeparator) ++cut;
  eraseCommands(0, cut);
  done_ -= cut;
  if (keepSaved) saved_.done -= cut;
}

}  // namespace fields
