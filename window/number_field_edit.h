// SPDX-License-Identifier: GPL-3.0-or-later
// How the number field's own files run a user edit: the busy pointer while a
// long text changes, a message instead of a crash when memory runs out, and
// the flag that tells the window an edit came from a repeating key. Only the
// NumberField sources include this.
#pragma once

#include "window/number_field.h"
#include "window/user_action.h"

namespace window {

// Marks the edits made in its lifetime as made by a key.
struct NumberField::KeyEditScope {
  KeyEditScope(bool& flag, bool on) : flag_(flag), saved_(flag) { flag_ = on; }
  ~KeyEditScope() { flag_ = saved_; }
  bool& flag_;
  bool saved_;
};

template <typename Edit>
void NumberField::userEdit(std::size_t resultingLength, Edit edit) {
  if (pending_) return;
  RunUserAction(
      [&] {
        const BusyCursor busy(resultingLength > kBusyLength);
        edit();
        // Keep the busy pointer until the new texts are on screen.
        if (resultingLength > kBusyLength) window()->repaint();
      },
      [this](const QString& message) { emit actionFailed(message); });
}

}  // namespace window
