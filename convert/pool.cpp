// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pool.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>

#include "convert/threads.h"

namespace convert {
namespace detail {
namespace {

// Asked once: hardware_concurrency reads the affinity mask, a system call
// each time.
int DefaultThreads() {
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, and 16
  // cores give 4.
  static const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  return threads;
}

std::mutex instance_mutex;
int wanted_threads = 0;  // 0 until set: the default
std::unique_ptr<Pool> instance;

}  // namespace

Pool& Pool::Instance() {
  const std::lock_guard lock(instance_mutex);
  const int threads = wanted_threads > 0 ? wanted_threads : DefaultThreads();
  // A changed count replaces the whole pool, so a reference from an earlier call dangles
  // afterwards. The old threads are joined before new ones start.
  if (!instance || instance->threads() != threads) {
    instance.reset();
    try {
      instance = std::make_unique<Pool>(threads);
    } catch (const std::system_error&) {
      // No room for the threads' stacks: memory is short, as for any
      // allocation that fails.
      throw std::bad_alloc();
    }
  }
  return *instance;
}

Pool::Pool(int threads) {
  threads_.reserve(static_cast<std::size_t>(threads));
  // A constructor that throws gets no destructor call, and destroying a joinable std::thread ends
  // the program, so the threads already started are stopped and joined here.
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
  } catch (...) {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    throw;
  }
}

Pool::~Pool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Pool::Fork(Task& task) {
  {
    const std::lock_guard lock(mutex_);
    // Pushed before the state changes: if push_back throws, the task is still kIdle.
    queue_.push_back(&task);
    task.state_ = Task::State::kQueued;
  }
  queued_.notify_one();
}

void Pool::Join(Task& task) {
  std::unique_lock lock(mutex_);
  // Still queued means no thread has started it, so under the lock it can be taken back. A task
  // never forked would never leave the loop below.
  if (task.state_ == Task::State::kQueued) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), &task));
    task.state_ = Task::State::kRunning;
    lock.unlock();
    Run(task);
    lock.lock();
  }
  // Meanwhile, run what is queued rather than wait idle: a thread that
  // finished its half early takes pieces of the other half.
  while (task.state_ != Task::State::kDone) {
    if (queue_.empty()) {
      finished_.wait(lock);
      continue;
    }
    Task& other = *queue_.front();
    queue_.pop_front();
    other.state_ = Task::State::kRunning;
    lock.unlock();
    Run(other);
    lock.lock();
  }
  if (task.error_) std::rethrow_exception(task.error_);
}

void Pool::Abandon(Task& task) {
  std::unique_lock lock(mutex_);
  if (task.state_ == Task::State::kQueued) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), &task));
    task.state_ = Task::State::kDone;
    return;
  }
  finished_.wait(lock, [&task] { return task.state_ == Task::State::kDone; });
}

void Pool::Wait(Task& task, std::chrono::milliseconds period, const std::function<void()>& tick) {
  std::exception_ptr tick_error;
  std::unique_lock lock(mutex_);
  while (!finished_.wait_for(lock, period, [&task] { return task.state_ == Task::State::kDone; })) {
    // Once tick has thrown it is not called again, but the task may still be running, so the wait
    // goes on.
    if (tick_error) continue;
    lock.unlock();
    try {
      tick();
    } catch (...) {
      tick_error = std::current_exception();
    }
    lock.lock();
  }
  // When both failed, tick's exception wins and the task's is dropped.
  if (tick_error) std::rethrow_exception(tick_error);
  if (task.error_) std::rethrow_exception(task.error_);
}

void Pool::Run(Task& task) {
  try {
    task.work_();
  } catch (...) {
    task.error_ = std::current_exception();
  }
  {
    // error_ is written before the lock publishes kDone. Once the lock is released a joiner may
    // destroy the task, so nothing below touches it.
    const std::lock_guard lock(mutex_);
    task.state_ = Task::State::kDone;
  }
  finished_.notify_all();
}

void Pool::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Awake with an empty queue means stopping_, so tasks still queued at shutdown are run before
    // the threads leave.
    if (queue_.empty()) return;
    Task& task = *queue_.front();
    queue_.pop_front();
    task.state_ = Task::State::kRunning;
    lock.unlock();
    Run(task);
    lock.lock();
  }
}

}  // namespace detail

void SetConversionThreads(int threads) {
  const std::lock_guard lock(detail::instance_mutex);
  // Zero and negatives become 1, so the 0 that means unset is never stored; 100 becomes 64. The
  // next Instance() call applies it.
  detail::wanted_threads = std::clamp(threads, 1, 64);
}

int ConversionThreads() {
  const std::lock_guard lock(detail::instance_mutex);
  return detail::wanted_threads > 0 ? detail::wanted_threads : detail::DefaultThreads();
}

}  // namespace convert
