// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/job_thread.h"

#include "convert/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace window {
namespace {

std::atomic<int> busyWorkers{0};

}  // namespace

// Shared by the runner and its worker, so that either may go first.
struct JobThread::Queue {
  struct Job {
    std::function<void()> work, finish;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  // Where results go; null once the runner is gone, which also ends the
  // worker.
  JobThread* receiver = nullptr;

  // Finishes waiting for the GUI thread, in the order their jobs ended. A
  // vector, whose empty state allocates nothing: the GUI thread takes them
  // by a swap that cannot fail.
  std::vector<std::function<void()>> done;
  // A wake-up is on its way to the receiver and will take all of `done`.
  bool wakePosted = false;

  // Hands `finish` to the GUI thread. The finish itself stays in `done`,
  // under this lock; only a bare wake-up goes through Qt's event queue, so
  // everything the GUI thread reads of a result is ordered by this mutex,
  // where ThreadSanitizer (which does not see inside Qt) can follow it.
  // Both steps allocate: memory that runs out here must neither end the
  // worker nor lose the result for good, which would leave the outputs
  // waiting for ever. So each step is tried again every few milliseconds,
  // with the lock let go, until it is done or the runner is gone; meanwhile
  // Esc still takes the change back.
  void Post(std::unique_lock<std::mutex>& lock, std::function<void()>& finish) {
    const auto retry = [&](auto step) {
      while (receiver != nullptr) {
        try {
          step();
          return;
        } catch (const std::bad_alloc&) {
          lock.unlock();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          lock.lock();
        }
      }
    };
    retry([&] { done.push_back(std::move(finish)); });
    if (wakePosted) return;
    retry([&] {
      QMetaObject::invokeMethod(receiver, "Deliver", Qt::QueuedConnection);
      wakePosted = true;
    });
  }

  void Serve() {
    // Conversions are background work: the GUI thread and the display
    // server come first for the cores.
    convert::RunConversionsInBackground();
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return receiver == nullptr || !jobs.empty(); });
      if (receiver == nullptr) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      ++busyWorkers;
      lock.unlock();
      job.work();
      job.work = nullptr;
      lock.lock();
      Post(lock, job.finish);
      // A finish not handed on is let go here, under the lock, with the rest
      // of the job.
      job = {};
      --busyWorkers;
    }
  }
};

JobThread::JobThread(QObject* parent) : QObject(parent), queue_(std::make_shared<Queue>()) {
  queue_->receiver = this;
  clock_.start();
  std::thread([queue = queue_] { queue->Serve(); }).detach();
}

JobThread::~JobThread() {
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->receiver = nullptr;
    queue_->jobs.clear();
    queue_->done.clear();
  }
  queue_->wake.notify_all();
}

void JobThread::Start(std::function<void()> work, std::function<void()> finish) {
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->jobs.push_back({std::move(work), std::move(finish)});
  }
  queue_->wake.notify_one();
}

void JobThread::Deliver() {
  const std::shared_ptr<Queue> queue = queue_;
  std::vector<std::function<void()>> finishes;
  {
    const std::lock_guard lock(queue->mutex);
    queue->wakePosted = false;
    finishes.swap(queue->done);
  }
  for (auto& finish : finishes) {
    {
      // Finishes whose runner a finish before them destroyed are dropped,
      // as queued calls to a deleted object are.
      const std::lock_guard lock(queue->mutex);
      if (queue->receiver == nullptr) return;
    }
    finish();
  }
}

int JobThread::Busy() { return busyWorkers.load(); }

int ExitLeavingJobs(int status) {
  if (JobThread::Busy() == 0) return status;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace window
