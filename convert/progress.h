// SPDX-License-Identifier: GPL-3.0-or-later
// Watching and stopping a long conversion from the thread that asked for it.
//
// The conversions keep their plain form, one text in and one text out. A
// caller that wants to see a long conversion's progress, or to be able to
// stop it, installs a ProgressScope on its own thread for as long as it
// converts. A conversion that finds an observer in force may do its work on
// other threads as well as the calling one; about every 50 ms, and once
// more at the end with done == total, it calls the observer with the work
// done so far and the total, in the conversion's own units. When the
// observer answers false (or throws), the conversion stops at its next step
// and throws Cancelled (or what the observer threw), even when the refusal
// comes at the last call, after all the work. Results are returned by
// value, so a cancelled conversion leaves nothing half written. A
// conversion that finds no observer never calls one.
#pragma once

#include <cstdint>
#include <exception>

namespace convert {

// Thrown by a conversion whose observer asked it to stop.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "conversion cancelled"; }
};

class ProgressObserver {
 public:
  // Called from any thread working for the conversion, not only the one
  // that installed the scope, so an observer must be thread-safe (touch
  // atomics, say); calls for one conversion never overlap, and `done` never
  // goes back. done <= total. Returns false to cancel the conversion under
  // way.
  virtual bool OnProgress(std::uint64_t done, std::uint64_t total) = 0;

 protected:
  ~ProgressObserver() = default;
};

// Puts `observer` in force on the calling thread until the scope ends; scopes
// nest, the innermost one wins.
class ProgressScope {
 public:
  explicit ProgressScope(ProgressObserver& observer);
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

  // The observer in force on the calling thread, or null.
  static ProgressObserver* Current();

 private:
  ProgressObserver* previous_;
};

}  // namespace convert
