// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/line_editor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

bool IsLower(char c) { return static_cast<unsigned char>(c - 'a') < 26; }

// Whether a byte of `word` is a lower-case Latin letter: the word test for
// a byte between two values from "Bit Twiddling Hacks" (no borrow or carry
// crosses a byte; bytes from 0x80 up never count).
bool HasLowerByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255, kLow7 = kOnes * 127, kHigh = kOnes * 128;
  constexpr std::uint64_t kAbove = 'a' - 1, kBelow = 'z' + 1;
  return ((kOnes * (127 + kBelow) - (word & kLow7)) & ~word & ((word & kLow7) + kOnes * (127 - kAbove)) & kHigh) != 0;
}

// Upper-cases Latin letters. A paste of a hundred million digits has none:
// it is read eight bytes at a time and not written.
void ToUpper(std::string& text) {
  std::size_t from = 0;
  for (; from + 8 <= text.size(); from += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + from, 8);
    if (HasLowerByte(word)) break;
  }
  for (std::size_t i = from; i < text.size(); ++i) {
    if (IsLower(text[i])) text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

}  // namespace

std::string_view LineEditor::selectedText() const {
  return std::string_view(text()).substr(selectionStart(), selectionEnd() - selectionStart());
}

void LineEditor::setText(std::string text) {
  if (text == text_.get()) return;
  if (edit_.editing) {
    // Written while a user action's change is handled: part of that action.
    const std::size_t shorter = std::min(text.size(), size());
    const auto mismatch =
        std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shorter), text_.get().begin());
    const std::size_t prefix = static_cast<std::size_t>(mismatch.first - text.begin());
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && text[text.size() - 1 - suffix] == text_.get()[size() - 1 - suffix]) {
      ++suffix;
    }
    history_.reserve(1);
    Command write{Kind::kProgram,           prefix, text.substr(prefix, text.size() - prefix - suffix),
                  size() - prefix - suffix, 0,      0};
    apply(write);
    history_.insert(std::move(write));
  } else {
    // Nothing recorded refers to this text any more; an undo or redo whose
    // change is being handled can no longer be taken back.
    history_.clear();
    edit_.endReplay();
    saved_.intact = false;
    saved_.held.reset();
    put(0, size(), text, false);
  }
  cursor_ = anchor_ = size();
  if (!edit_.editing && saved_.valid && !savePending_) takeSaved();
  changed();
}

void LineEditor::setCursor(std::size_t position, bool select) {
  const std::size_t to = boundaryAtOrBefore(position);
  // Typing after a caret move is a new step; a key that moves nothing
  // leaves the typing going on.
  if (to != cursor_) history_.setSeparating(true);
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
  if (!text().empty()) history_.setSeparating(true);
  setSelection(0, size());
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
  while (end > at && ClassOf(text()[end - 1]) == CharClass::kSpace) --end;
  if (start != cursor_ || end != start) history_.setSeparating(true);
  setSelection(start, end);
}

std::size_t LineEditor::wordStartBefore(std::size_t position) const {
  std::size_t p = std::min(position, size());
  while (p > 0 && ClassOf(text()[p - 1]) == CharClass::kSpace) --p;
  if (p == 0) return 0;
  const CharClass word = ClassOf(text()[p - 1]);
  while (p > 0 && ClassOf(text()[p - 1]) == word) --p;
  return p;
}

std::size_t LineEditor::wordEndAfter(std::size_t position) const {
  std::size_t p = std::min(position, size());
  if (p < size() && ClassOf(text()[p]) != CharClass::kSpace) {
    const CharClass word = ClassOf(text()[p]);
    while (p < size() && ClassOf(text()[p]) == word) ++p;
  }
  while (p < size() && ClassOf(text()[p]) == CharClass::kSpace) ++p;
  return p;
}

std::size_t LineEditor::boundaryAtOrBefore(std::size_t position) const {
  std::size_t p = std::min(position, size());
  while (p > 0 && p < size() && IsContinuation(text()[p])) --p;
  return p;
}

std::size_t LineEditor::nextBoundary(std::size_t position) const {
  if (position >= size()) return size();
  std::size_t p = position + 1;
  while (p < size() && IsContinuation(text()[p])) ++p;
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
  history_.reserve(5);
  std::string moving(selectedText());
  beginAction();
  history_.setSeparating(true);
  removeSelected();
  addCommand(Command{Kind::kInsert, to, {}, length, 0, 0});
  put(to, 0, moving);
  addCommand(Command{Kind::kSelection, 0, {}, 0, to + length, to});
  anchor_ = to;
  cursor_ = to + length;
  history_.setSeparating(true);
  return finishAction(true);
}

bool LineEditor::replaceSelection(std::string text, bool ownStep, bool selectInserted) {
  if (text.empty() && !hasSelection()) return false;
  ToUpper(text);
  // Whatever may throw comes before the text changes, so that running out
  // of memory leaves text and history as they were.
  history_.reserve(4);
  const std::size_t removed = selectionEnd() - selectionStart();
  if (removed < size()) text_.own(size() - removed + text.size());
  const bool same = selectedText() == text;
  if (ownStep) history_.setSeparating(true);
  if (hasSelection()) removeSelected();
  if (!text.empty()) {
    // A line edit records the caret of a new step after the first inserted
    // character: that is where redoing the step before puts it.
    std::size_t character = 1;
    while (character < text.size() && IsContinuation(text[character])) ++character;
    history_.add(Command{Kind::kInsert, cursor_, {}, text.size(), 0, 0}, cursor_ + character, cursor_ + character);
    put(cursor_, 0, text);
    anchor_ = history_[history_.done() - 1].position;
    cursor_ = anchor_ + history_[history_.done() - 1].length;
    if (!selectInserted) anchor_ = cursor_;
  }
  if (ownStep) history_.setSeparating(true);
  return finishAction(!same);
}

void LineEditor::removeSelected() {
  const std::size_t start = selectionStart(), end = selectionEnd();
  std::string removed;
  if (replacesAll(start, end - start)) {
    // The whole number: it moves into the history, it is not copied.
    put(0, size(), removed);
  } else {
    removed = text().substr(start, end - start);
    erase(start, end - start);
  }
  history_.setSeparating(true);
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
  history_.reserve(3);
  removeSelected();
  return finishAction(true);
}

bool LineEditor::backspace() {
  if (hasSelection()) return removeSelection();
  if (cursor_ == 0) return false;
  history_.reserve(2);
  const std::size_t from = boundaryAtOrBefore(cursor_ - 1);
  std::string removed = text().substr(from, cursor_ - from);
  beginAction();
  erase(from, removed.size());
  cursor_ = anchor_ = from;
  addCommand(Command{Kind::kBackspace, from, std::move(removed), 0, 0, 0});
  return finishAction(true);
}

bool LineEditor::deleteForward() {
  if (hasSelection()) return removeSelection();
  if (cursor_ == size()) return false;
  history_.reserve(2);
  std::string removed = text().substr(cursor_, nextBoundary(cursor_) - cursor_);
  beginAction();
  erase(cursor_, removed.size());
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
  if (cursor_ < size()) {
    setSelection(cursor_, size());
  } else if (hasSelection()) {
    setSelection(cursor_, cursor_);
  }
  std::string removed(selectedText());
  removeSelectionNow();
  return removed;
}

std::string LineEditor::deleteLine() {
  beginAction();
  if (!text().empty()) setSelection(0, size());
  std::string removed(selectedText());
  removeSelectionNow();
  return removed;
}

void LineEditor::beginAction() { edit_.beginEdit(mark()); }

bool LineEditor::finishAction(bool textChanged) {
  const std::size_t first = edit_.before.done;
  if (textChanged) {
    struct Close {
      bool& flag;
      ~Close() { flag = false; }
    } close{edit_.editing};
    edit_.editing = true;
    try {
      changed();
    } catch (...) {
      // A handler that fails leaves the edit as one that was refused.
      refuseEdit();
      edit_.closed = edit_.refused = false;
      throw;
    }
  } else {
    moved();
  }
  if (std::exchange(edit_.closed, false)) return !std::exchange(edit_.refused, false);
  // Accepted: the redo commands the action kept aside go, and with them
  // the way forward to a saved state that an undo went past.
  history_.erase(history_.done(), history_.size());
  if (saved_.valid && first < saved_.done) {
    saved_.intact = false;
    saved_.held.reset();
  }
  if (history_.size() > first && history_.back().kind == Kind::kProgram) {
    // The program rewrote what the user did: redo puts the caret where the
    // action left it, and what follows is a new step.
    for (std::size_t i = first; i < history_.size(); ++i) {
      if (history_[i].kind != Kind::kProgram) continue;
      history_[i].cursor = cursor_;
      history_[i].anchor = anchor_;
    }
    history_.setSeparating(true);
    // A keystroke that the filter took out again leaves no step behind.
    const std::size_t user = history_[first].kind == Kind::kSeparator ? first + 1 : first;
    if (history_.size() == user + 2) {
      const Command& typed = history_[user];
      const Command& write = history_[user + 1];
      if (typed.kind == Kind::kInsert && typed.text.empty() && write.position == typed.position && write.length == 0 &&
          write.text.size() == typed.length) {
        history_.erase(first, history_.size());
        history_.setDone(history_.size());
      }
    }
  }
  trimHistory();
  if (savePending_) takeSaved();
  return true;
}

// ---- Text ------------------------------------------------------------------

bool LineEditor::put(std::size_t position, std::size_t length, std::string& text, bool keepRemoved) {
  if (onReplace) onReplace(position, std::string_view(text_.get()).substr(position, length), text);
  if (replacesAll(position, length)) {
    if (keepRemoved) {
      text_.own().swap(text);
    } else {
      text_.replaceWhole(text);
    }
    return true;
  }
  text_.own().replace(position, length, text);
  return false;
}

void LineEditor::erase(std::size_t position, std::size_t length) {
  std::string none;
  put(position, length, none);
}

void LineEditor::apply(Command& command, std::string* held) {
  const std::size_t inserted = command.text.size();
  // Copied before anything changes: running out of memory here changes
  // nothing.
  std::string removed;
  if (!replacesAll(command.position, command.length)) removed = text().substr(command.position, command.length);
  if (!put(command.position, command.length, command.text)) {
    if (held != nullptr) held->swap(command.text);
    command.text.swap(removed);
  }
  command.length = inserted;
}

void LineEditor::changed() {
  if (onChange) onChange();
}

void LineEditor::moved() {
  if (onCursorMoved) onCursorMoved();
}

}  // namespace fields
