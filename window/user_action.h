// SPDX-License-Identifier: GPL-3.0-or-later
// The one guard around every user action of the number fields and the main
// window: a key, a click, a drop, a menu item, a copy.
//
// An exception must never leave a Qt event handler. What a user action is
// expected to throw is std::bad_alloc: a copy of a long number for the
// clipboard, a paste's bytes, the texts of "Копировать все четыре". The
// editor changes nothing before what may throw, and the synchronisation
// refuses a change it cannot convert, so an action that runs out of memory
// leaves the texts as they were; the guard then tells the user. Any other
// exception is a fault, stopped here all the same, and told the same way
// with its type and message, so that it is seen and reported rather than
// ending the program. Cost: one try block per action.
#pragma once

#include <QCursor>
#include <QGuiApplication>
#include <QString>
#include <exception>

namespace window {

// The sentence a user is told when `error` stopped a user action: that
// memory ran out, or which exception it was and what it said.
QString DescribeActionFailure(const std::exception_ptr& error);

// Runs `action`. When an exception leaves it, runs `tell` with the sentence
// for the user (DescribeActionFailure) and returns false; the window's
// `tell` shows it and logs it (qWarning) once the action has let go of what
// it held. Nothing leaves this.
template <typename Action, typename Tell>
bool RunUserAction(Action&& action, Tell&& tell) noexcept {
  std::exception_ptr error;
  try {
    action();
    return true;
  } catch (...) {
    // Holding the exception copies nothing, so this works with no memory.
    error = std::current_exception();
  }
  try {
    tell(DescribeActionFailure(error));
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
