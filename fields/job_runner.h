// SPDX-License-Identifier: GPL-3.0-or-later
// Where the field synchronisation runs a long conversion: beside the thread
// that owns the fields, with its result handed back to that thread.
//
// The synchronisation decides what a job is and whether its result still
// counts; a runner only decides where and when the two halves run. The
// window gives a runner on the toolkit's threads and event loop; tests give
// one that runs each job at once, or one that runs them step by step, so
// that a superseded, cancelled or stale job is played in a fixed order.
#pragma once

#include <cstdint>
#include <functional>

namespace fields {

class JobRunner {
 public:
  virtual ~JobRunner() = default;

  // Runs `work`, which touches no field and throws nothing, then `finish` on
  // the thread that owns the fields. `finish` may run inside Start (a runner
  // that runs everything at once) or later from that thread's event loop;
  // it never runs nested inside another `finish`. A runner destroyed first
  // drops the `finish` of the jobs still under way.
  virtual void Start(std::function<void()> work, std::function<void()> finish) = 0;
  // A steady clock in milliseconds, for how long the outputs have waited.
  virtual std::int64_t NowMs() const = 0;
};

}  // namespace fields
