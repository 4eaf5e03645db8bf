// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/undo_history.h"

#include <algorithm>
#include <utility>

namespace fields {

// Keeps the command vector, the count of applied commands and the byte total in agreement while
// commands are added, dropped and trimmed. New commands enter at done_, the border between applied
// and redo commands, and add puts a separator in front when one is due. stepStart and stepEnd only
// search for step borders, and erase leaves done_ to its caller, which clear and trim then
// correct.
void UndoHistory::reserve(std::size_t count) {
  // The extra slot is for the separator that add may insert ahead of the first command.
  const std::size_t needed = commands_.size() + count + 1;
  if (commands_.capacity() < needed) commands_.reserve(std::max(needed, commands_.capacity() * 2));
}

void UndoHistory::add(Command command, std::size_t cursor, std::size_t anchor) {
  if (separate_ && done_ > 0 && commands_[done_ - 1].kind != Kind::kSeparator) {
    insert(Command{Kind::kSeparator, 0, {}, 0, cursor, anchor});
  }
  separate_ = false;
  insert(std::move(command));
}

void UndoHistory::insert(Command command) {
  bytes_ += Bytes(command);
  commands_.insert(commands_.begin() + static_cast<std::ptrdiff_t>(done_), std::move(command));
  ++done_;
}

void UndoHistory::erase(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) bytes_ -= Bytes(commands_[i]);
  commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(from),
                  commands_.begin() + static_cast<std::ptrdiff_t>(to));
}

void UndoHistory::clear() {
  erase(0, commands_.size());
  done_ = 0;
}

std::size_t UndoHistory::stepStart(std::size_t done) const {
  while (done > 0 && !startsStepAt(--done)) {
  }
  return done;
}

std::size_t UndoHistory::stepEnd(std::size_t done) const {
  while (done < commands_.size() && !startsStepAt(++done)) {
  }
  return done;
}

std::size_t UndoHistory::trim(std::size_t budget, std::size_t keep) {
  if (bytes_ <= budget) return 0;
  // With done_ 5 and keep 3, k runs from 1 to 3, so at least one applied command stays.
  const std::size_t limit = std::min(done_, keep + 1);
  std::size_t cut = 0, prefix = 0;
  for (std::size_t k = 1; k < limit; ++k) {
    prefix += Bytes(commands_[k - 1]);
    // A separator starts a step of its own when it comes to trimming.
    if (commands_[k].kind == Kind::kSeparator || startsStepAt(k)) {
      cut = k;
      if (bytes_ - prefix <= budget) break;
    }
  }
  // A step never begins with a separator.
  if (cut > 0 && cut < keep && commands_[cut].kind == Kind::kSeparator) ++cut;
  erase(0, cut);
  done_ -= cut;
  return cut;
}

}  // namespace fields
