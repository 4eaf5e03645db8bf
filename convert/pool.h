// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: the threads that run halves of a long
// conversion side by side.
//
// Fork and join only: a thread hands one piece of work to the pool (Fork),
// does another piece itself, then waits for the first (Join). A piece that
// no pool thread has started yet is taken back and run by the joining thread,
// so waiting never needs a free pool thread and a pool of one cannot
// deadlock; while the piece runs elsewhere, the joining thread runs other
// queued pieces instead of waiting idle. An exception thrown by a piece is carried to the thread that
// joins it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace convert::detail {

class Pool {
 public:
  // One piece of work. It must outlive its Join.
  class Task {
   public:
    explicit Task(std::function<void()> work) : work_(std::move(work)) {}

   private:
    friend class Pool;
    enum class State { kIdle, kQueued, kRunning, kDone };
    std::function<void()> work_;
    State state_ = State::kIdle;
    std::exception_ptr error_;
  };

  // The program's pool, with ConversionThreads() threads.
  static Pool& Instance();

  explicit Pool(int threads);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  int threads() const { return static_cast<int>(threads_.size()); }

  // Queues `task` for a pool thread.
  void Fork(Task& task);
  // Returns when `task` has run, on a pool thread or on this one, and
  // rethrows what it threw.
  void Join(Task& task);
  // Returns when `task` is sure not to run any more: drops it if no pool
  // thread has started it, otherwise waits for it. What it threw is lost.
  void Abandon(Task& task);
  // As Join, without taking the task back; calls `tick` on this thread every
  // `period` until the task has run. What `tick` throws is rethrown after the
  // task has finished.
  void Wait(Task& task, std::chrono::milliseconds period, const std::function<void()>& tick);

  // Runs `first` here and `second` on the pool when `parallel`, otherwise
  // both here; returns when both are done. The first exception is rethrown.
  template <typename First, typename Second>
  void Both(bool parallel, First&& first, Second&& second) {
    if (!parallel) {
      first();
      second();
      return;
    }
    Task task{std::function<void()>(std::forward<Second>(second))};
    Fork(task);
    try {
      first();
    } catch (...) {
      Abandon(task);
      throw;
    }
    Join(task);
  }

 private:
  void Run(Task& task);
  void Loop();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Task*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace convert::detail
