// SPDX-License-Identifier: GPL-3.0-or-later
// The one guard around every user action of the number fields and the main
// window: a key, a click, a drop, a menu item, a copy.
//
// An exception must never leave a Qt event handler. What a user action can
// throw is std::bad_alloc: a copy of a long number for the clipboard, a
// paste's bytes, the texts of "Копировать все четыре". The editor changes
// nothing before what may throw, and the synchronisation refuses a change it
// cannot convert, so an action that runs out of memory leaves the texts as
// they were; the guard then tells the user. Cost: one try block per action.
#pragma once

#include <QGuiApplication>
#include <new>

namespace window {

// Runs `action`. When memory runs out in it, runs `tellOutOfMemory` instead
// of letting the exception go on and returns false. Nothing leaves this.
template <typename Action, typename Tell>
bool RunUserAction(Action&& action, Tell&& tellOutOfMemory) noexcept {
  try {
    action();
    return true;
  } catch (const std::bad_alloc&) {
  }
  try {
    tellOutOfMemory();
  } catch (...) {
    // Telling failed as well: the texts are right without it.
  }
  return false;
}

// The busy pointer for as long as it lives, taken down however the scope
// is left.
class BusyCursor {
 public:
  explicit BusyCursor(bool busy) : busy_(busy) {
    if (busy_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyCursor() {
    if (busy_) QGuiApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool busy_;
};

}  // namespace window
