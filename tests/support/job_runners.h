// SPDX-License-Identifier: GPL-3.0-or-later
// Job runners for tests: one that runs a job whole inside Start, and one
// that keeps the jobs until the test runs their halves, one by one, in the
// order it chooses, with a clock that moves only when told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "fields/job_runner.h"

namespace support {

class ImmediateJobRunner final : public fields::JobRunner {
 public:
  void Start(std::function<void()> work, std::function<void()> finish) override {
    work();
    finish();
  }
  std::int64_t NowMs() const override { return 0; }
};

class StepJobRunner final : public fields::JobRunner {
 public:
  void Start(std::function<void()> work, std::function<void()> finish) override {
    jobs_.push_back({std::move(work), std::move(finish)});
  }
  std::int64_t NowMs() const override { return nowMs; }

  // Jobs started so far, those already finished included.
  std::size_t started() const { return jobs_.size(); }
  bool finished(std::size_t index) const { return !jobs_.at(index).finish; }
  // Runs job `index`'s work, as its thread would.
  void Work(std::size_t index) { std::exchange(jobs_.at(index).work, nullptr)(); }
  // Hands job `index`'s result back, its work run first if it has not been.
  void Finish(std::size_t index) {
    if (jobs_.at(index).work) Work(index);
    std::exchange(jobs_.at(index).finish, nullptr)();
  }
  // Finishes every job not finished yet, in the order they started.
  void FinishAll() {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      if (jobs_[i].finish) Finish(i);
    }
  }

  std::int64_t nowMs = 0;

 private:
  struct Job {
    std::function<void()> work, finish;
  };
  std::vector<Job> jobs_;
};

}  // namespace support
