// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a field, held by reference so that others may keep it without
// a copy: the field's saved state (what taking a change back returns to) and
// a conversion job reading it on another thread. Changing the text copies it
// first when anyone else still holds it (copy on write), so what they hold
// never changes under them; a text nobody else holds is changed in place.
//
// Cost: a change of a text held elsewhere copies it once; taking, keeping
// and restoring a hold copy nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace fields {

class SharedText {
 public:
  const std::string& get() const { return *text_; }

  // The text as it is now, for a reader on any thread.
  std::shared_ptr<const std::string> share() const { return text_; }
  // The same, for the editor itself to put back with restore().
  std::shared_ptr<std::string> hold() const { return text_; }
  bool holds(const std::shared_ptr<std::string>& held) const { return text_ == held; }
  void restore(std::shared_ptr<std::string> held) { text_ = std::move(held); }

  // The text, to be changed in place: first a copy of its own, with room for
  // `capacity` bytes, when it is held elsewhere. Throws std::bad_alloc before
  // anything changes.
  std::string& own(std::size_t capacity = 0) {
    if (text_.use_count() > 1) {
      auto copy = std::make_shared<std::string>();
      copy->reserve(std::max(capacity, text_->size()));
      copy->append(*text_);
      text_ = std::move(copy);
    } else {
      // Alone with it. The last other holder may have let go on another
      // thread: copying the pointer is an acquire-release change of the
      // count that its release wrote, which orders that holder's reads before
      // the writes that follow (and shows the order to ThreadSanitizer).
      [[maybe_unused]] const std::shared_ptr<std::string> order = text_;
      if (capacity > text_->size()) text_->reserve(capacity);
    }
    return *text_;
  }

  // Puts `text` in place of the whole text without copying either; what was
  // there goes to `text` when nobody else holds it, and is otherwise left to
  // its holders (`text` is then emptied). Throws std::bad_alloc, changing
  // nothing, only when the text is held elsewhere.
  void replaceWhole(std::string& text) {
    if (text_.use_count() > 1) {
      text_ = std::make_shared<std::string>(std::move(text));
      text.clear();
    } else {
      own().swap(text);
    }
  }

 private:
  std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
};

}  // namespace fields
