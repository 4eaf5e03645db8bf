// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/job_thread.h"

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

  // Posts `finish` to the receiver. Posting allocates: memory that runs out
  // here must neither end the worker nor lose the result for good, which
  // would leave the outputs waiting for ever. So it tries again every few
  // milliseconds, with the lock let go, until it is posted or the runner is
  // gone; meanwhile Esc still takes the change back.
  void Post(std::unique_lock<std::mutex>& lock, const std::function<void()>& finish) {
    while (receiver != nullptr) {
      try {
        QMetaObject::invokeMethod(receiver, std::function<void()>(finish), Qt::QueuedConnection);
        return;
      } catch (const std::bad_alloc&) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
      }
    }
  }

  void Serve() {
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
  }
  queue_->wake.notify_all();
}

void JobThread::Start(std::function<void()> work, std::function<void()> finish) {
  {
    const std::lock_guard lock(queue_->mutex);
    // The result reaches this thread through Qt's event queue; taking the
    // worker's lock first also shows that order to ThreadSanitizer, which
    // does not see into Qt.
    queue_->jobs.push_back({std::move(work), [queue = queue_, finish = std::move(finish)] {
                              { const std::lock_guard seen(queue->mutex); }
                              finish();
                            }});
  }
  queue_->wake.notify_one();
}

int JobThread::Busy() { return busyWorkers.load(); }

int ExitLeavingJobs(int status) {
  if (JobThread::Busy() == 0) return status;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace window
