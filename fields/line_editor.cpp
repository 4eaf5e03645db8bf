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
    historyBytes_ += commandBytes(write);
    history_.push_back(std::move(write));
    done_ = history_.size();
  } else {
    // Nothing recorded refers to this text any more.
    eraseCommands(0, history_.size());
    done_ = 0;
    if (replaying_) replayBroken_ = true;
    text_ = std::move(text);
  }
  cursor_ = anchor_ = text_.size();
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

bool LineEditor::type(std::string text) { return replaceSelection(std::move(text), false, false); }

bool LineEditor::insert(std::string text) { return replaceSelection(std::move(text), true, false); }

bool LineEditor::insertAt(std::size_t position, std::string text) {
  if (text.empty()) return false;
  anchor_ = cursor_ = boundaryAtOrBefore(position);
  return replaceSelection(std::move(text), true, true);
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
  const std::size_t first = done_;
  if (ownStep) separate_ = true;
  if (hasSelection()) removeSelected();
  if (!text.empty()) {
    // A line edit records the caret of a new step after the first inserted
    // character: that is where redoing the step before puts it.
    std::size_t character = 1;
    while (character < text.size() && IsContinuation(text[character])) ++character;
    addCommand(Command{Kind::kInsert, cursor_, {}, text.size(), 0, 0}, cursor_ + character);
    if (text_.empty()) {
      text_ = std::move(text);
    } else {
      text_.insert(cursor_, text);
    }
    anchor_ = history_.back().position;
    cursor_ = anchor_ + history_.back().length;
    if (!selectInserted) anchor_ = cursor_;
  }
  if (ownStep) separate_ = true;
  return finishAction(first, !same);
}

void LineEditor::removeSelected() {
  const std::size_t start = selectionStart(), end = selectionEnd();
  std::string removed;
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
  if (!hasSelection()) return false;
  reserveCommands(3);
  const std::size_t first = done_;
  removeSelected();
  return finishAction(first, true);
}

bool LineEditor::backspace() {
  if (hasSelection()) return removeSelection();
  if (cursor_ == 0) return false;
  reserveCommands(2);
  const std::size_t from = boundaryAtOrBefore(cursor_ - 1);
  std::string removed = text_.substr(from, cursor_ - from);
  const std::size_t first = done_;
  text_.erase(from, removed.size());
  cursor_ = anchor_ = from;
  addCommand(Command{Kind::kBackspace, from, std::move(removed), 0, 0, 0});
  return finishAction(first, true);
}

bool LineEditor::deleteForward() {
  if (hasSelection()) return removeSelection();
  if (cursor_ == text_.size()) return false;
  reserveCommands(2);
  std::string removed = text_.substr(cursor_, nextBoundary(cursor_) - cursor_);
  const std::size_t first = done_;
  text_.erase(cursor_, removed.size());
  addCommand(Command{Kind::kDelete, cursor_, std::move(removed), 0, 0, 0});
  return finishAction(first, true);
}

bool LineEditor::deleteWordBackward() {
  if (!hasSelection()) setCursor(wordStartBefore(cursor_), true);
  return removeSelection();
}

bool LineEditor::deleteWordForward() {
  if (!hasSelection()) setCursor(wordEndAfter(cursor_), true);
  return removeSelection();
}

std::string LineEditor::deleteToEnd() {
  if (cursor_ < text_.size()) {
    setSelection(cursor_, text_.size());
  } else if (hasSelection()) {
    setSelection(cursor_, cursor_);
  }
  std::string removed(selectedText());
  removeSelection();
  return removed;
}

std::string LineEditor::deleteLine() {
  if (!text_.empty()) setSelection(0, text_.size());
  std::string removed(selectedText());
  removeSelection();
  return removed;
}

bool LineEditor::finishAction(std::size_t first, bool textChanged) {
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
  return true;
}

// ---- History ---------------------------------------------------------------

void LineEditor::reserveCommands(std::size_t count) {
  const std::size_t needed = done_ + count + 1;
  if (history_.capacity() < needed) history_.reserve(std::max(needed, history_.capacity() * 2));
}

void LineEditor::addCommand(Command command, std::size_t separatorCursor) {
  eraseCommands(done_, history_.size());
  if (separate_ && done_ > 0 && history_[done_ - 1].kind != Kind::kSeparator) {
    const bool caretOnly = separatorCursor != std::string::npos;
    history_.push_back(Command{
        Kind::kSeparator, 0, {}, 0, caretOnly ? separatorCursor : cursor_, caretOnly ? separatorCursor : anchor_});
    historyBytes_ += commandBytes(history_.back());
  }
  separate_ = false;
  historyBytes_ += commandBytes(command);
  history_.push_back(std::move(command));
  done_ = history_.size();
}

void LineEditor::eraseCommands(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) historyBytes_ -= commandBytes(history_[i]);
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(from),
                 history_.begin() + static_cast<std::ptrdiff_t>(to));
}

void LineEditor::apply(Command& command) {
  const std::size_t before = command.text.size();
  const std::size_t inserted = command.text.size();
  if (command.position == 0 && command.length == text_.size()) {
    text_.swap(command.text);
  } else {
    std::string removed = text_.substr(command.position, command.length);
    text_.replace(command.position, command.length, command.text);
    command.text = std::move(removed);
  }
  command.length = inserted;
  historyBytes_ += command.text.size();
  historyBytes_ -= before;
}

bool LineEditor::undo() {
  if (done_ == 0 || inAction_) return false;
  anchor_ = cursor_;
  while (done_ > 0) {
    Command& command = history_[--done_];
    switch (command.kind) {
      case Kind::kSeparator: continue;
      case Kind::kInsert:
      case Kind::kDelete:
      case Kind::kDeleteSelection:
        apply(command);
        cursor_ = command.position;
        break;
      case Kind::kBackspace:
      case Kind::kRemoveSelection:
        apply(command);
        cursor_ = command.position + command.length;
        break;
      case Kind::kSelection: break;
      case Kind::kProgram: apply(command); break;
    }
    anchor_ = cursor_;
    if (command.kind == Kind::kSelection) {
      cursor_ = command.cursor;
      anchor_ = command.anchor;
    }
    if (done_ > 0) {
      const Kind before = history_[done_ - 1].kind;
      if (before != command.kind && IsPlain(before) && (IsPlain(command.kind) || before == Kind::kSeparator)) break;
    }
  }
  cursor_ = std::min(cursor_, text_.size());
  anchor_ = std::min(anchor_, text_.size());
  replayed();
  return true;
}

bool LineEditor::redo() {
  if (done_ == history_.size() || inAction_) return false;
  anchor_ = cursor_;
  while (done_ < history_.size()) {
    Command& command = history_[done_++];
    switch (command.kind) {
      case Kind::kInsert:
        apply(command);
        cursor_ = anchor_ = command.position + command.length;
        break;
      case Kind::kBackspace:
      case Kind::kDelete:
      case Kind::kRemoveSelection:
      case Kind::kDeleteSelection:
        apply(command);
        cursor_ = anchor_ = command.position;
        break;
      case Kind::kProgram: apply(command); [[fallthrough]];
      case Kind::kSeparator:
      case Kind::kSelection:
        cursor_ = command.cursor;
        anchor_ = command.anchor;
        break;
    }
    cursor_ = std::min(cursor_, text_.size());
    anchor_ = std::min(anchor_, text_.size());
    if (done_ < history_.size()) {
      const Kind after = history_[done_].kind;
      if (after != command.kind && IsPlain(command.kind) && after != Kind::kSeparator &&
          (IsPlain(after) || command.kind == Kind::kSeparator)) {
        break;
      }
    }
  }
  replayed();
  return true;
}

void LineEditor::replayed() {
  replaying_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{replaying_};
  changed();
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
  // Whole steps go, oldest first, up to the start of the newest done step.
  std::size_t cut = 0, prefix = 0;
  for (std::size_t k = 1; k < done_; ++k) {
    prefix += commandBytes(history_[k - 1]);
    const Kind before = history_[k - 1].kind, after = history_[k].kind;
    if (after == Kind::kSeparator ||
        (after != before && IsPlain(before) && (IsPlain(after) || before == Kind::kSeparator))) {
      cut = k;
      if (historyBytes_ - prefix <= kHistoryBudget) break;
    }
  }
  // A step never begins with a separator.
  if (cut > 0 && history_[cut].kind == Kind::kSeparator) ++cut;
  eraseCommands(0, cut);
  done_ -= cut;
}

}  // namespace fields
