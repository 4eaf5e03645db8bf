// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the four number fields of the converter in step.
//
// The field the user is editing is the only source. Each change of its text
// removes the characters that do not belong to its base and converts the
// number, through binary, into the other three fields. Writes into those
// fields raise their change events too; their handlers return at once because
// FActiveEdit names another field.
//
// A short number converts inside its change. A long one (a source text of at
// least FieldInfo::jobDigits) converts as a job on the JobRunner: the change
// takes an owned, immutable copy of the source's text and returns at once, so
// the source stays editable; the outputs keep their texts, marked pending,
// until the job's three texts replace them in one step. A newer change of the
// source cancels the job under way and starts its own: the latest change
// wins, and a result that is no longer the latest is dropped. While a job
// runs, focus that enters another field waits for it (the outputs are not
// the source's number yet), and Cancel takes the source back to the number
// the outputs show. Cost of a job beside the conversions: one copy of the
// source text; the results are moved into the outputs.
//
// Fields are numbered 1 hexadecimal (Edit1), 2 decimal (Edit2), 3 octal
// (Edit3), 4 binary (Edit5), as in kFieldTable.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fields/field.h"
#include "fields/field_table.h"
#include "fields/job_runner.h"

namespace fields {

class FieldSync {
 public:
  // Finds the four fields by name; `form` must hold Edit1, Edit2, Edit3 and
  // Edit5, and those fields and `runner` must outlive this object.
  FieldSync(FieldLookup& form, JobRunner& runner, Conversions conversions = Conversions::Standard());
  ~FieldSync();
  FieldSync(const FieldSync&) = delete;
  FieldSync& operator=(const FieldSync&) = delete;

  // The window has been built: the hexadecimal field is the one edited.
  void FormCreate();

  // Focus entered a field: it becomes the source of the next change.
  void Edit1Enter();
  void Edit2Enter();
  void Edit3Enter();
  void Edit5Enter();
  void Enter(std::int32_t number);

  // No exception leaves a change handler: it runs inside the toolkit's
  // event dispatch.
  void Edit1Change() noexcept;
  void Edit2Change() noexcept;
  void Edit3Change() noexcept;
  void Edit5Change() noexcept;
  void Change(std::int32_t number) noexcept;

  std::int32_t activeEdit() const { return FActiveEdit; }

  // ---- Jobs ----
  // A job is under way: the outputs wait for its result.
  bool working() const { return job_ != nullptr; }
  // Field `number` shows a text that is not the source's number yet: it is
  // an output of the job under way. It is not to be edited, copied or read
  // out as the number until the job ends.
  bool Pending(std::int32_t number) const { return working() && number != FActiveEdit; }
  struct Progress {
    // The outputs have waited this long, over the jobs that superseded each
    // other since they were last current.
    std::int64_t waitedMs;
    // The latest job's work done, of `total`, in the conversions' own units.
    std::uint64_t done, total;
  };
  Progress JobProgress() const;
  // Told whenever a job starts or ends, so the window can mark the pending
  // fields; no field is written from it.
  std::function<void()> onJobsChanged;
  // Stops the job under way and takes the source back to the number the
  // outputs show (Field::RevertToSaved), telling onError that it was
  // cancelled. Returns false when no job runs.
  bool Cancel() noexcept;
  // Runs `action` once the four fields agree: now when no job runs, else
  // after the latest job's result is written. Dropped when that job is
  // cancelled or fails: the change it was waiting for did not happen.
  void WhenAgreed(std::function<void()> action);
  // Source texts at least this long convert as jobs, in every field (for
  // tests); by default each field's FieldInfo::jobDigits.
  void SetJobDigits(std::size_t digits) { jobDigits_.fill(digits); }

  // A change that could not be converted: a conversion threw, or memory
  // ran out, or it was cancelled. The change is refused: the source field
  // takes back what was not converted, so that it shows its text from before
  // it again and the output fields, which keep their texts, agree with it. A
  // single edit converted inside its change is taken back with
  // Field::RefuseEdit (its redo history kept); edits that a job was
  // converting go back to the last conversion with Field::RevertToSaved.
  // Only a program write into the source, which has nothing to take back,
  // stays; `refused` tells which.
  struct Failure {
    bool outOfMemory;
    std::string_view detail;
    bool refused;
    bool cancelled = false;
  };
  // Told after the refusal; whatever it throws is dropped.
  std::function<void(const Failure&)> onError;

 private:
  struct Job;
  // Filters the source's text and converts it; catches every failure.
  void Run(std::int32_t number) noexcept;
  void Convert(std::int32_t number);
  void StartJob(std::int32_t number);
  // The job's result has come back on this thread.
  void Finish(const std::shared_ptr<Job>& job) noexcept;
  // Drops the job under way, if any; its result will not count.
  void DropJob() noexcept;
  // The outputs show the source's number again: run what waited for that.
  void Agreed();
  // Notes why the change being handled failed; the outermost handler of the
  // source refuses it once its nested runs (the filter's write-back) are
  // done.
  void NoteFailure(bool outOfMemory, const char* detail, bool cancelled = false) noexcept;
  void Refuse(std::int32_t number) noexcept;
  // Focus that entered a field while it could not take effect.
  void EnterLater() noexcept;
  void JobsChanged() noexcept;
  // Removes from the field's text every character outside `allowed`. When
  // anything was removed, writes the rest back into the field, puts the
  // caret at its end and returns true.
  bool FilterEdit(std::string_view allowed, Field& edit);
  Field& edit(std::int32_t number) { return *fields_[number - 1]; }

  JobRunner& runner_;
  Conversions conversions_;
  std::array<Field*, 4> fields_{};
  std::array<std::size_t, 4> jobDigits_{};
  // The field being edited, 1..4; 0 until the window is created.
  std::int32_t FActiveEdit = 0;
  // Source change handlers running, nested (a filter's write-back nests one);
  // a failure noted in one of them; a refused change being taken back, whose
  // change events are not converted.
  int depth_ = 0;
  bool failed_ = false;
  bool outOfMemory_ = false;
  bool cancelled_ = false;
  std::array<char, 160> detail_{};
  bool refusing_ = false;
  // The source has edits that no conversion has written out since its state
  // was last saved (a job took them): a refusal goes back over all of them.
  bool unconverted_ = false;
  // A field that focus entered while a change or a job was under way, or 0.
  std::int32_t enterLater_ = 0;
  // The latest job, while it runs; when the outputs began to wait.
  std::shared_ptr<Job> job_;
  std::int64_t waitingSince_ = 0;
  std::vector<std::function<void()>> whenAgreed_;
};

}  // namespace fields
