// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: running one conversion's pieces side
// by side on oneTBB, stopping them all at the first failure or cancel, and
// reporting their progress.
//
// A Work runs a conversion's body (Run) in a task arena of `threads` slots,
// the calling thread taking one of them: it works too, and no thread waits
// idle while others work. Both(parallel, f, g) runs f and g at once, on the
// calling thread and a stolen task, or one after the other; one thread runs
// everything inline, without touching oneTBB. All of a Work's tasks share
// one tbb::task_group_context: the first exception thrown by a piece (a
// bad_alloc, Cancelled) cancels it, so that the other pieces stop at their
// next check (CheckCancel) and tasks not started are dropped, and Run
// rethrows that first exception on the calling thread, whatever the others
// threw after it.
//
// Progress: the pieces add their estimated cost to `done` as they finish
// (Finished); the total is fixed in advance. With an observer, the thread
// that finishes a piece at least 50 ms after the last report calls it, one
// call at a time, from whichever thread of the conversion that is; a false
// answer or an exception from it stops the conversion as above. Complete,
// called on the calling thread just before the result is returned, reports
// done == total and throws Cancelled if the observer refuses that: a cancel
// that arrives during the last steps is still honoured.
#pragma once

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "convert/progress.h"

namespace convert::detail {

// ThreadSanitizer does not see oneTBB's own synchronization (Debian's
// library is not built with it): what a thread writes before it hands a
// piece to another, and what a piece writes before it is joined, is marked
// as released and acquired on the handed object itself (Work::Handed), so
// that only real races are reported. Elsewhere these do nothing.
#if defined(__SANITIZE_THREAD__)
#define TSIFROVID_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TSIFROVID_TSAN 1
#endif
#endif
#ifdef TSIFROVID_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void AnnotateNewMemory(const char* file, int line, const volatile void* address, long size);
inline void HandOff(const void* sync) { __tsan_release(const_cast<void*>(sync)); }
inline void TakeOver(const void* sync) { __tsan_acquire(const_cast<void*>(sync)); }
// oneTBB keeps a fork's own task objects on the forking thread's stack,
// below the caller's frame, and its header code on the other thread still
// reads them after the piece was handed back (to count the piece done),
// which no mark can follow. Once the fork has returned, that stack is
// dead: its history is dropped, so that the frames that reuse it are not
// taken for a race with oneTBB's last reads. 64 KiB covers its frames.
inline void ForgetStackBelow(const void* frame) {
  constexpr long kDepth = 64 * 1024;
  AnnotateNewMemory(__FILE__, __LINE__, static_cast<const char*>(frame) - kDepth, kDepth);
}
#else
inline void HandOff(const void*) {}
inline void TakeOver(const void*) {}
inline void ForgetStackBelow(const void*) {}
#endif

// Takes over what the pieces handed off when it goes out of scope, after a
// join that threw as well as after one that returned: the pieces read this
// thread's stack, which it reuses next, so the failure's way out needs the
// order as much as the normal one.
struct Rejoin {
  const void* first;
  const void* second = nullptr;
  ~Rejoin() {
    TakeOver(first);
    if (second != nullptr) TakeOver(second);
    ForgetStackBelow(this);
  }
};

class Work {
 public:
  // `threads` >= 1 slots; `observer` may be null.
  Work(int threads, std::uint64_t total, ProgressObserver* observer);
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  int threads() const { return threads_; }
  std::uint64_t total() const { return total_; }

  // Runs `body` with the arena's threads; rethrows the first failure.
  void Run(const std::function<void()>& body);
  // The last report, done == total, once the result is ready: throws
  // Cancelled if the observer refuses it.
  void Complete();

  // Runs both, side by side when `parallel` and the Work has more than one
  // thread; returns when both are done, or throws once either failed.
  template <typename First, typename Second>
  void Both(bool parallel, First&& first, Second&& second) {
    if (parallel && threads_ > 1) {
      const Handed<std::remove_reference_t<First>> run_first{this, &first};
      const Handed<std::remove_reference_t<Second>> run_second{this, &second};
      HandOff(&run_first);
      HandOff(&run_second);
      const Rejoin rejoin{&run_first, &run_second};
      tbb::parallel_invoke(run_first, run_second);
    } else {
      first();
      CheckCancel();
      second();
    }
    CheckCancel();
  }

  // Throws Cancelled once the conversion has been stopped.
  void CheckCancel() const {
    if (stopped_.load(std::memory_order_relaxed)) throw Cancelled();
  }

  // Adds `units` of finished work and reports if it is time to.
  void Finished(std::uint64_t units);

  // Stops the conversion with `error`, unless it was stopped already.
  void Fail(std::exception_ptr error);

 private:
  // A piece as handed to another thread. It is its own sync object for the
  // ThreadSanitizer annotations: the thread that runs it acquires it before
  // reading anything of it, and releases it once the piece is done.
  template <typename Piece>
  struct Handed {
    Work* work;
    Piece* piece;
    void operator()() const {
      TakeOver(this);
      struct End {
        const void* sync;
        ~End() { HandOff(sync); }
      } end{this};
      work->Guard(*piece);
    }
  };

  // Runs a piece: stops the others if it fails.
  template <typename Piece>
  void Guard(Piece& piece) {
    try {
      piece();
    } catch (...) {
      Fail(std::current_exception());
      throw;
    }
  }
  void Report();

  const int threads_;
  const std::uint64_t total_;
  ProgressObserver* const observer_;
  tbb::task_group_context context_;
  std::atomic<bool> stopped_{false};
  std::exception_ptr error_;  // written once, by whoever stopped the work first
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> reporting_{false};
  std::atomic<std::chrono::steady_clock::rep> next_report_;
};

}  // namespace convert::detail
