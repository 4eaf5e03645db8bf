// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/line_editor.h"

#include <algorithm>
#include <utility>

namespace fields {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Letters and digits make words; any non-ASCII byte counts as a letter.
bool IsWord(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

}  // namespace

std::string_view LineEditor::selectedText() const {
  return std::string_view(text_).substr(selectionStart(), selectionEnd() - selectionStart());
}

void LineEditor::setText(std::string text) {
  if (text == text_) return;
  if (current_ >= 0) {
    // Written while a user action's change is handled: part of that action.
    const std::size_t shorter = std::min(text.size(), text_.size());
    const auto mismatch = std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shorter),
                                        text_.begin());
    const std::size_t prefix = static_cast<std::size_t>(mismatch.first - text.begin());
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && text[text.size() - 1 - suffix] == text_[text_.size() - 1 - suffix]) {
      ++suffix;
    }
    const std::size_t removed = text_.size() - prefix - suffix;
    std::vector<Edit>& edits = undo_[static_cast<std::size_t>(current_)].edits;
    edits.reserve(edits.size() + 1);
    edits.push_back(
        apply(prefix, removed, std::string_view(text).substr(prefix, text.size() - prefix - suffix)));
  } else {
    // Nothing recorded refers to this text any more.
    undo_.clear();
    redo_.clear();
    if (replaying_) {
      replayBroken_ = true;
      // The replayed edits no longer describe the text: nothing to take back.
      replayed_ = nullptr;
    }
    replacing(0, text_.size(), text);
    text_ = std::move(text);
  }
  cursor_ = anchor_ = text_.size();
  if (current_ < 0 && saved_.valid && !savePending_) takeSaved();
  changed();
}

void LineEditor::setCursor(std::size_t position, bool select) {
  cursor_ = boundaryAtOrBefore(position);
  if (!select) anchor_ = cursor_;
  moved();
}

void LineEditor::setSelection(std::size_t anchor, std::size_t cursor) {
  anchor_ = boundaryAtOrBefore(anchor);
  cursor_ = boundaryAtOrBefore(cursor);
  moved();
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
  if (text_.empty()) return;
  std::size_t at = std::min(position, text_.size() - 1);
  at = boundaryAtOrBefore(at);
  const bool word = IsWord(text_[at]);
  std::size_t start = at, end = at;
  while (start > 0 && IsWord(text_[start - 1]) == word) --start;
  while (end < text_.size() && IsWord(text_[end]) == word) ++end;
  setSelection(start, end);
}

std::size_t LineEditor::wordStartBefore(std::size_t position) const {
  std::size_t p = std::min(position, text_.size());
  while (p > 0 && !IsWord(text_[p - 1])) --p;
  while (p > 0 && IsWord(text_[p - 1])) --p;
  return p;
}

std::size_t LineEditor::wordEndAfter(std::size_t position) const {
  std::size_t p = std::min(position, text_.size());
  while (p < text_.size() && IsWord(text_[p])) ++p;
  while (p < text_.size() && !IsWord(text_[p])) ++p;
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

bool LineEditor::type(std::string text) {
  return userEdit(selectionStart(), selectionEnd(), std::move(text), true);
}

bool LineEditor::insert(std::string text) {
  return userEdit(selectionStart(), selectionEnd(), std::move(text), false);
}

bool LineEditor::insertAt(std::size_t position, std::string text) {
  const std::size_t at = boundaryAtOrBefore(position);
  return userEdit(at, at, std::move(text), false, true);
}

bool LineEditor::replace(std::size_t from, std::size_t to, std::string text) {
  const std::size_t start = boundaryAtOrBefore(std::min(from, to));
  return userEdit(start, std::max(start, boundaryAtOrBefore(std::max(from, to))), std::move(text), false);
}

bool LineEditor::removeSelection() { return userEdit(selectionStart(), selectionEnd(), {}, false); }

bool LineEditor::backspace() {
  if (hasSelection()) return removeSelection();
  if (cursor_ == 0) return false;
  return userEdit(boundaryAtOrBefore(cursor_ - 1), cursor_, {}, false);
}

bool LineEditor::deleteForward() {
  if (hasSelection()) return removeSelection();
  return userEdit(cursor_, nextBoundary(cursor_), {}, false);
}

bool LineEditor::deleteWordBackward() {
  if (hasSelection()) return removeSelection();
  return userEdit(wordStartBefore(cursor_), cursor_, {}, false);
}

bool LineEditor::deleteWordForward() {
  if (hasSelection()) return removeSelection();
  return userEdit(cursor_, wordEndAfter(cursor_), {}, false);
}

bool LineEditor::userEdit(std::size_t from, std::size_t to, std::string text, bool typing,
                          bool selectInserted) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (text_.compare(from, to - from, text) == 0) {
    // Nothing changes: the caret still goes after what was "inserted".
    setCursor(from + text.size());
    return false;
  }

  // Whatever may throw comes before the text changes, so that running out
  // of memory leaves text and history as they were.
  const std::size_t inserted = text.size();
  Step step{{}, anchor_, cursor_, 0, 0, typing, nextId_++};
  step.edits.push_back(Edit{from, {}, inserted});
  reserveStep();
  if (from == 0 && to == text_.size()) {
    // The whole text replaced (a paste over the number): the old text moves
    // into the history and the new one into place, neither is copied.
    replacing(from, to - from, text);
    step.edits[0].text.swap(text_);
    text_ = std::move(text);
  } else {
    step.edits[0].text = text_.substr(from, to - from);
    replacing(from, to - from, text);
    text_.replace(from, to - from, text);
  }
  const std::size_t cursor = from + inserted;
  return commitStep(std::move(step), selectInserted ? from : cursor, cursor);
}

bool LineEditor::moveSelectionTo(std::size_t position) {
  const std::size_t start = selectionStart(), end = selectionEnd();
  const std::size_t at = boundaryAtOrBefore(position);
  if (start == end || (at >= start && at <= end)) return false;
  const std::size_t length = end - start;
  const std::size_t to = at > end ? at - length : at;
  // Taken out, then put in at its new place: undone last first, the two
  // edits give the text back.
  Step step{{}, anchor_, cursor_, 0, 0, false};
  step.edits.reserve(2);
  step.edits.push_back(Edit{start, text_.substr(start, length), 0});
  step.edits.push_back(Edit{to, {}, length});
  reserveStep();
  replacing(start, length, {});
  text_.erase(start, length);
  replacing(to, 0, step.edits[0].text);
  text_.insert(to, step.edits[0].text);
  return commitStep(std::move(step), to, to + length);
}

void LineEditor::reserveStep() {
  if (undo_.size() == undo_.capacity()) undo_.reserve(undo_.size() * 2 + 8);
}

bool LineEditor::commitStep(Step step, std::size_t anchor, std::size_t cursor) {
  // Kept aside until the change is accepted: a refused edit leaves the
  // history as it was, redo included.
  std::vector<Step> redoBefore;
  redoBefore.swap(redo_);
  undo_.push_back(std::move(step));
  const auto index = static_cast<std::ptrdiff_t>(undo_.size() - 1);
  anchor_ = anchor;
  cursor_ = cursor;

  // The change runs with this step open, so that the program's nested writes
  // into this field (the filter) join it.
  struct Close {
    LineEditor& editor;
    std::ptrdiff_t outer;
    ~Close() { editor.current_ = outer; }
  } close{*this, current_};
  current_ = index;
  refused_ = false;
  changed();
  current_ = close.outer;
  if (refused_) {
    refused_ = false;
    redo_.swap(redoBefore);
    return false;
  }

  if (index + 1 == static_cast<std::ptrdiff_t>(undo_.size())) {
    Step& done = undo_.back();
    done.anchorAfter = anchor_;
    done.cursorAfter = cursor_;
    if (done.edits.size() > 1) done.typing = false;
    mergeTyping();
  }
  trimHistory();
  if (savePending_ && current_ < 0) takeSaved();
  return true;
}

bool LineEditor::refuseEdit() {
  if (current_ >= 0 && current_ + 1 == static_cast<std::ptrdiff_t>(undo_.size())) {
    Step& step = undo_.back();
    revert(step.edits);
    anchor_ = step.anchorBefore;
    cursor_ = step.cursorBefore;
    undo_.pop_back();
  } else if (replayed_ != nullptr) {
    revert(*replayed_);
    anchor_ = replayAnchor_;
    cursor_ = replayCursor_;
    replayed_ = nullptr;
  } else {
    return false;
  }
  // Closed: nothing more joins the refused edit.
  current_ = -1;
  refused_ = true;
  changed();
  return true;
}

void LineEditor::revert(std::vector<Edit>& edits) {
  // Each edit left the buffer at least as large as the text it replaced, so
  // putting the older texts back fits in place. A first edit that replaced
  // the whole text swapped the buffers; it is swapped back.
  for (std::size_t i = edits.size(); i-- > 0;) {
    Edit& edit = edits[i];
    replacing(edit.position, edit.length, edit.text);
    if (i == 0 && edit.position == 0 && edit.length == text_.size()) {
      text_.swap(edit.text);
    } else {
      text_.replace(edit.position, edit.length, edit.text);
    }
  }
}

void LineEditor::mergeTyping() {
  // A keystroke right after the previous one, that only inserted and was
  // left as typed, joins the previous keystroke's step.
  if (undo_.size() < 2) return;
  Step& last = undo_.back();
  Step& before = undo_[undo_.size() - 2];
  if (!last.typing || !before.typing || last.edits.size() != 1 || before.edits.size() != 1) return;
  const Edit& insert = last.edits[0];
  const Edit& previous = before.edits[0];
  if (!insert.text.empty() || previous.position + previous.length != insert.position ||
      before.cursorAfter != insert.position || last.anchorBefore != last.cursorBefore) {
    return;
  }
  before.edits[0].length += insert.length;
  before.anchorAfter = last.anchorAfter;
  before.cursorAfter = last.cursorAfter;
  undo_.pop_back();
}

LineEditor::Edit LineEditor::apply(std::size_t from, std::size_t length, std::string_view text) {
  Edit revert{from, text_.substr(from, length), text.size()};
  replacing(from, length, text);
  text_.replace(from, length, text);
  return revert;
}

bool LineEditor::undo() { return replay(undo_, redo_, true); }
bool LineEditor::redo() { return replay(redo_, undo_, false); }

bool LineEditor::replay(std::vector<Step>& from, std::vector<Step>& to, bool undoing) {
  if (from.empty() || current_ >= 0) return false;
  if (undoing && atSavedTop()) keepSavedText();
  Step step = std::move(from.back());
  from.pop_back();
  // Edits are applied last first. Their inverses, listed in the order they
  // were made, replay the step the other way when applied last first too.
  std::vector<Edit> inverse;
  inverse.reserve(step.edits.size());
  for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit) {
    inverse.push_back(apply(edit->position, edit->length, edit->text));
  }
  replayAnchor_ = anchor_;
  replayCursor_ = cursor_;
  anchor_ = undoing ? step.anchorBefore : step.anchorAfter;
  cursor_ = undoing ? step.cursorBefore : step.cursorAfter;

  replaying_ = true;
  replayBroken_ = false;
  replayed_ = &inverse;
  refused_ = false;
  struct Done {
    LineEditor& editor;
    ~Done() {
      editor.replaying_ = false;
      editor.replayed_ = nullptr;
    }
  } done{*this};
  changed();
  replaying_ = false;
  replayed_ = nullptr;
  if (refused_) {
    // Taken back: the step waits where it was.
    refused_ = false;
    from.push_back(std::move(step));
    return false;
  }
  step.edits = std::move(inverse);
  step.typing = false;
  if (!replayBroken_) to.push_back(std::move(step));
  if (savePending_ && current_ < 0) takeSaved();
  return true;
}

void LineEditor::replacing(std::size_t from, std::size_t length, std::string_view text) const {
  if (onReplace) onReplace(from, std::string_view(text_).substr(from, length), text);
}

void LineEditor::saveState() {
  savePending_ = true;
  if (current_ < 0 && !replaying_) takeSaved();
}

void LineEditor::takeSaved() {
  savePending_ = false;
  saved_.valid = true;
  saved_.hasText = false;
  std::string().swap(saved_.text);
  saved_.cursor = cursor_;
  saved_.anchor = anchor_;
  saved_.depth = undo_.size();
  if (!undo_.empty()) {
    const Step& top = undo_.back();
    saved_.topId = top.id;
    saved_.topLength = top.edits.empty() ? 0 : top.edits[0].length;
    saved_.topAnchorAfter = top.anchorAfter;
    saved_.topCursorAfter = top.cursorAfter;
    saved_.topTyping = top.typing;
  }
}

bool LineEditor::atSavedTop() const {
  return saved_.valid && !saved_.hasText && saved_.depth > 0 && undo_.size() == saved_.depth &&
         undo_.back().id == saved_.topId;
}

std::size_t LineEditor::mergedSinceSaved() const {
  const Step& top = undo_[saved_.depth - 1];
  return top.edits.empty() ? 0 : top.edits[0].length - saved_.topLength;
}

void LineEditor::keepSavedText() {
  // Every step since the save is undone: the text is the saved one, apart
  // from keystrokes merged into the saved top step since.
  saved_.text = text_;
  const std::size_t merged = mergedSinceSaved();
  if (merged > 0) saved_.text.erase(undo_.back().edits[0].position + saved_.topLength, merged);
  saved_.hasText = true;
}

void LineEditor::revertToSaved() {
  savePending_ = false;
  if (!saved_.valid) return;
  bool textChanged = false;
  if (undo_.size() >= saved_.depth && (saved_.depth == 0 || undo_[saved_.depth - 1].id == saved_.topId)) {
    // Undo, without events, every step since the save, then the keystrokes
    // merged into the saved top step.
    while (undo_.size() > saved_.depth) {
      const Step& step = undo_.back();
      for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit) {
        replacing(edit->position, edit->length, edit->text);
        text_.replace(edit->position, edit->length, edit->text);
      }
      textChanged = true;
      undo_.pop_back();
    }
    if (saved_.depth > 0) {
      const std::size_t merged = mergedSinceSaved();
      Step& top = undo_.back();
      if (merged > 0) {
        replacing(top.edits[0].position + saved_.topLength, merged, {});
        text_.erase(top.edits[0].position + saved_.topLength, merged);
        top.edits[0].length = saved_.topLength;
        textChanged = true;
      }
      top.anchorAfter = saved_.topAnchorAfter;
      top.cursorAfter = saved_.topCursorAfter;
      top.typing = saved_.topTyping;
    }
  } else if (saved_.hasText) {
    // Undone past the save and edited since: the steps are gone, the copy
    // is not.
    undo_.clear();
    textChanged = text_ != saved_.text;
    replacing(0, text_.size(), saved_.text);
    text_ = saved_.text;
  } else {
    // Not reached: the steps since a save are never trimmed, and an undo
    // past it keeps the text.
    undo_.clear();
  }
  redo_.clear();
  // A change being handled is taken back too: what it would have recorded
  // after its handlers ran has nothing left to refer to.
  current_ = -1;
  if (replaying_) replayBroken_ = true;
  cursor_ = std::min(saved_.cursor, text_.size());
  anchor_ = std::min(saved_.anchor, text_.size());
  if (textChanged) {
    changed();
  } else if (onCursorMoved) {
    onCursorMoved();
  }
}

void LineEditor::changed() {
  if (onChange) onChange();
}

void LineEditor::moved() {
  if (!undo_.empty()) undo_.back().typing = false;
  if (onCursorMoved) onCursorMoved();
}

std::size_t LineEditor::stepBytes(const Step& step) {
  std::size_t bytes = sizeof(Step);
  for (const Edit& edit : step.edits) bytes += sizeof(Edit) + edit.text.size();
  return bytes;
}

void LineEditor::trimHistory() {
  if (current_ >= 0) return;
  std::size_t total = 0;
  for (const Step& step : undo_) total += stepBytes(step);
  std::size_t drop = 0;
  // The saved top step and those after it are what revertToSaved needs.
  const std::size_t keep = saved_.valid && !saved_.hasText ? std::max<std::size_t>(saved_.depth, 1) : undo_.size();
  while (total > kHistoryBudget && drop + 1 < undo_.size() && drop + 1 < keep) total -= stepBytes(undo_[drop++]);
  undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(drop));
  if (saved_.valid && !saved_.hasText) saved_.depth -= drop;
}

}  // namespace fields
