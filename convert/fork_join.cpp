// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/fork_join.h"

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <algorithm>
#include <optional>

#include "convert/threads.h"

namespace convert::detail {
namespace {

constexpr std::chrono::milliseconds kReportPeriod{50};

std::chrono::steady_clock::rep Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Lowers each worker as it joins the arena (see RunConversionsInBackground).
class LoweredWorkers final : public tbb::task_scheduler_observer {
 public:
  explicit LoweredWorkers(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
  ~LoweredWorkers() override { observe(false); }
  void on_scheduler_entry(bool worker) override {
    if (worker) LowerThisThread();
  }
};

}  // namespace

Work::Work(int threads, std::uint64_t total, ProgressObserver* observer)
    : threads_(threads),
      total_(total),
      observer_(observer),
      next_report_(Now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kReportPeriod).count()) {}

void Work::Run(const std::function<void()>& body) {
  try {
    if (threads_ > 1) {
      // One slot is kept for the calling thread, which works in the arena
      // until the body is done. The group ties every task of the body to
      // context_, so cancelling it reaches them all.
      tbb::task_arena arena(threads_, 1);
      // A background conversion's workers are lowered as they join it.
      std::optional<LoweredWorkers> lowered;
      if (InBackground()) lowered.emplace(arena);
      const Handed<const std::function<void()>> run_body{this, &body};
      const auto enter = [this, &run_body] {
        tbb::task_group group(context_);
        group.run_and_wait(run_body);
      };
      HandOff(&run_body);
      const Rejoin rejoin{&run_body};
      arena.execute(enter);
    } else {
      Guard(body);
    }
    CheckCancel();
  } catch (...) {
    // The first failure wins over the Cancelled that the others threw once
    // they saw it.
    if (error_) std::rethrow_exception(error_);
    throw;
  }
}

void Work::Complete() {
  if (observer_ != nullptr && !observer_->OnProgress(total_, total_)) throw Cancelled();
}

void Work::Finished(std::uint64_t units) {
  done_.fetch_add(units, std::memory_order_relaxed);
  if (observer_ == nullptr) return;
  const auto now = Now();
  if (now < next_report_.load(std::memory_order_relaxed)) return;
  if (reporting_.exchange(true, std::memory_order_acquire)) return;
  Report();
  reporting_.store(false, std::memory_order_release);
}

void Work::Report() {
  if (stopped_.load()) return;
  next_report_.store(Now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kReportPeriod).count(),
                     std::memory_order_relaxed);
  try {
    if (!observer_->OnProgress(std::min(done_.load(), total_), total_)) Fail(std::make_exception_ptr(Cancelled()));
  } catch (...) {
    Fail(std::current_exception());
  }
}

void Work::Fail(std::exception_ptr error) {
  if (stopped_.exchange(true)) return;
  error_ = std::move(error);
  context_.cancel_group_execution();
}

}  // namespace convert::detail
