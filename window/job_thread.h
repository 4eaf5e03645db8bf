// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the field synchronisation's conversion jobs on a thread of their own
// and hands each result back to the GUI thread through its event loop.
//
// One worker thread per window takes the jobs in the order they come. A job
// superseded before it starts ends at its first check of its cancel flag, so
// a run of keys costs one conversion at a time, never a pile of them racing
// for the two cores and their memory. A job's `finish` runs from this
// object's event queue: from the event loop, never nested in an event
// handler, and is dropped with this object.
//
// The worker is never joined. A conversion may sit in one GMP call for
// seconds, and closing the window must not wait for it: the runner's
// destructor cancels nothing itself (the synchronisation has set the job's
// flag), lets the worker go and returns at once; the worker drops the
// results it finishes after that and ends. ExitLeavingJobs ends the process
// without running static destructors under a worker that still converts.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <memory>

#include "fields/job_runner.h"

namespace window {

class JobThread final : public QObject, public fields::JobRunner {
  Q_OBJECT

 public:
  explicit JobThread(QObject* parent = nullptr);
  ~JobThread() override;

  void Start(std::function<void()> work, std::function<void()> finish) override;
  std::int64_t NowMs() const override { return clock_.elapsed(); }

  // Workers of any runner, gone or not, still inside a job.
  static int Busy();

 private slots:
  // Runs, on the GUI thread, the finishes the worker has handed over.
  void Deliver();

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
  QElapsedTimer clock_;
};

// Returns `status` when no job is under way; otherwise flushes the standard
// streams and ends the process with `status` at once, so that a conversion
// still running cannot meet the process's static objects being destroyed.
int ExitLeavingJobs(int status);

}  // namespace window
