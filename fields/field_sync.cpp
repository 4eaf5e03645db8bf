// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/field_sync.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

#include "convert/progress.h"
#include "convert/radix.h"

namespace fields {
namespace {

using Texts = std::array<std::string, 4>;

std::string& TextOf(Texts& texts, std::int32_t number) { return texts[static_cast<std::size_t>(number - 1)]; }

// The three output texts of `source` holding `text`: binary first, then the
// others from the binary text. The source's own slot stays empty. `check`
// runs after each conversion, so that a cancelled job stops at the next one
// at the latest; `text` is not read after the first.
template <typename Check>
Texts ConvertAll(const Conversions& conversions, std::int32_t source, std::string_view text, Check check) {
  Texts texts;
  std::string_view binary = text;
  if (source != kBin) {
    TextOf(texts, kBin) = (conversions.*FieldByNumber(source).toBinary)(text);
    binary = TextOf(texts, kBin);
    check();
  }
  for (const FieldInfo& to : kFieldTable) {
    if (to.number == source || to.number == kBin) continue;
    TextOf(texts, to.number) = (conversions.*to.fromBinary)(binary);
    check();
  }
  return texts;
}

// Copied without allocating: the exception that held it is gone by the time
// the user is told.
void CopyDetail(std::array<char, 160>& to, const char* detail) noexcept {
  const std::size_t length = std::min(std::strlen(detail), to.size() - 1);
  std::memcpy(to.data(), detail, length);
  to[length] = '\0';
}

}  // namespace

Conversions Conversions::Standard() {
  return {convert::HexToBin, convert::DecToBin, convert::OctToBin,
          convert::BinToDec, convert::BinToHex, convert::BinToOct};
}

// One long conversion. Its work runs on a runner's thread and reads only the
// job: the snapshot of the source's text, shared and never changed, and the
// conversions. The progress observer it installs there touches only atomics,
// so the conversion may call it from any of its threads. The results and the
// outcome are written by the work and read by `finish`, which the runner
// runs after the work on the fields' thread.
struct FieldSync::Job final : convert::ProgressObserver {
  enum class Outcome { kConverted, kCancelled, kOutOfMemory, kFailed };

  std::int32_t source = 0;
  std::shared_ptr<const std::string> text;
  Conversions conversions{};
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> done{0}, total{0};
  Texts texts;
  Outcome outcome = Outcome::kConverted;
  std::array<char, 160> detail{};
  // On the fields' thread only: null once the synchronisation is gone.
  FieldSync* owner = nullptr;

  bool OnProgress(std::uint64_t workDone, std::uint64_t workTotal) override {
    done.store(workDone, std::memory_order_relaxed);
    total.store(workTotal, std::memory_order_relaxed);
    return !cancel.load(std::memory_order_relaxed);
  }

  void Work() noexcept {
    try {
      const convert::ProgressScope scope(*this);
      if (cancel.load(std::memory_order_relaxed)) throw convert::Cancelled();
      const auto check = [this] {
        // Past the first conversion only the binary text is read: a source
        // in another base lets its snapshot go, which may be long.
        if (source != kBin) text.reset();
        if (cancel.load(std::memory_order_relaxed)) throw convert::Cancelled();
      };
      texts = ConvertAll(conversions, source, *text, check);
    } catch (const convert::Cancelled& cancelled) {
      Fail(Outcome::kCancelled, cancelled.what());
    } catch (const std::bad_alloc&) {
      Fail(Outcome::kOutOfMemory, "out of memory");
    } catch (const std::exception& error) {
      Fail(Outcome::kFailed, error.what());
    } catch (...) {
      Fail(Outcome::kFailed, "unknown error");
    }
    // The snapshot goes with the work: the source may be long.
    text.reset();
  }

  void Fail(Outcome why, const char* what) noexcept {
    outcome = why;
    CopyDetail(detail, what);
    texts = {};
  }
};

FieldSync::FieldSync(FieldLookup& form, JobRunner& runner, Conversions conversions)
    : runner_(runner), conversions_(conversions) {
  for (const FieldInfo& row : kFieldTable) {
    const auto index = static_cast<std::size_t>(row.number - 1);
    fields_[index] = form.FindComponent(row.editName);
    if (fields_[index] == nullptr) throw std::logic_error("the window has no field " + std::string(row.editName));
    jobDigits_[index] = row.jobDigits;
  }
}

FieldSync::~FieldSync() { DropJob(); }

void FieldSync::FormCreate() { Enter(kHex); }

void FieldSync::Edit1Enter() { Enter(kHex); }
void FieldSync::Edit2Enter() { Enter(kDec); }
void FieldSync::Edit3Enter() { Enter(kOct); }
void FieldSync::Edit5Enter() { Enter(kBin); }

void FieldSync::Enter(std::int32_t number) {
  if (depth_ > 0 || job_ != nullptr) {
    // Focus that moves while a change converts (a window activated
    // meanwhile) or while the outputs wait for a job takes effect once they
    // hold the source's number: an output is no source before that.
    enterLater_ = number;
    return;
  }
  FActiveEdit = number;
  // A refused job of this field's edits goes back to what it holds now.
  edit(number).SaveState();
}

void FieldSync::EnterLater() noexcept {
  if (enterLater_ == 0 || depth_ > 0 || job_ != nullptr) return;
  try {
    Enter(std::exchange(enterLater_, 0));
  } catch (...) {
    // Saving the entered field's state allocates nothing.
  }
}

void FieldSync::Edit1Change() noexcept { Change(kHex); }
void FieldSync::Edit2Change() noexcept { Change(kDec); }
void FieldSync::Edit3Change() noexcept { Change(kOct); }
void FieldSync::Edit5Change() noexcept { Change(kBin); }

void FieldSync::Change(std::int32_t number) noexcept {
  // Output fields: their text was written by the source's handler or a job's
  // result. A refused change's restored text agrees with the outputs already.
  if (FActiveEdit != number || refusing_) return;
  Run(number);
}

void FieldSync::Run(std::int32_t number) noexcept {
  ++depth_;
  try {
    Convert(number);
  } catch (const convert::Cancelled& cancelled) {
    NoteFailure(false, cancelled.what(), true);
  } catch (const std::bad_alloc&) {
    NoteFailure(true, "out of memory");
  } catch (const std::exception& error) {
    NoteFailure(false, error.what());
  } catch (...) {
    NoteFailure(false, "unknown error");
  }
  if (--depth_ > 0) return;
  if (failed_) Refuse(number);
  EnterLater();
}

void FieldSync::NoteFailure(bool outOfMemory, const char* detail, bool cancelled) noexcept {
  failed_ = true;
  outOfMemory_ = outOfMemory;
  cancelled_ = cancelled;
  CopyDetail(detail_, detail);
}

void FieldSync::Refuse(std::int32_t number) noexcept {
  failed_ = false;
  // Whatever waited for the outputs: the change it waited for is refused.
  DropJob();
  whenAgreed_.clear();
  refusing_ = true;
  bool refused = false;
  try {
    if (std::exchange(unconverted_, false)) {
      // Edits that a job took and no conversion wrote out: back to the last
      // conversion.
      edit(number).RevertToSaved();
      refused = true;
    } else {
      refused = edit(number).RefuseEdit();
    }
  } catch (...) {
    // The text was restored before the field was told of it.
    refused = true;
  }
  refusing_ = false;
  JobsChanged();
  if (!onError) return;
  try {
    onError({outOfMemory_, std::string_view(detail_.data()), refused, cancelled_});
  } catch (...) {
    // Telling the user failed too; the fields agree regardless.
  }
}

void FieldSync::Convert(std::int32_t number) {
  Field& field = edit(number);
  // A write-back raises this field's change once more, nested; that run
  // converted the filtered text already.
  if (FilterEdit(FieldByNumber(number).allowed, field)) return;
  if (field.Text().size() >= jobDigits_[static_cast<std::size_t>(number - 1)]) {
    StartJob(number);
    return;
  }
  // Short: converted here, before anything is written, so that a conversion
  // that fails leaves all outputs as they were. The source is read in place.
  Texts texts = ConvertAll(conversions_, number, field.Text(), [] {});
  // Converted: a job under way is superseded.
  const bool wasWorking = job_ != nullptr;
  DropJob();
  // A field that already holds its text is not written and raises nothing.
  for (const FieldInfo& to : kFieldTable) {
    if (to.number != number) edit(to.number).SetText(std::move(TextOf(texts, to.number)));
  }
  unconverted_ = false;
  field.SaveState();
  if (wasWorking) JobsChanged();
  Agreed();
}

void FieldSync::StartJob(std::int32_t number) {
  auto job = std::make_shared<Job>();
  job->source = number;
  job->text = edit(number).Snapshot();
  job->conversions = conversions_;
  job->owner = this;
  const bool wasWorking = job_ != nullptr;
  DropJob();
  if (!wasWorking) waitingSince_ = runner_.NowMs();
  job_ = job;
  unconverted_ = true;
  if (!wasWorking) JobsChanged();
  // `finish` holds the job, never the synchronisation: a result that comes
  // back after it is gone, or superseded, finds no owner.
  runner_.Start([job] { job->Work(); },
                [job] {
                  if (job->owner != nullptr) job->owner->Finish(job);
                });
}

void FieldSync::DropJob() noexcept {
  if (job_ == nullptr) return;
  job_->cancel = true;
  // Its result, when it comes, finds no owner: it is stale.
  job_->owner = nullptr;
  job_.reset();
}

void FieldSync::Finish(const std::shared_ptr<Job>& job) noexcept {
  if (job != job_) return;
  job_.reset();
  const std::int32_t number = job->source;
  if (job->outcome != Job::Outcome::kConverted) {
    NoteFailure(job->outcome == Job::Outcome::kOutOfMemory, job->detail.data(),
                job->outcome == Job::Outcome::kCancelled);
    Refuse(number);
    EnterLater();
    return;
  }
  ++depth_;
  try {
    for (const FieldInfo& to : kFieldTable) {
      if (to.number != number) edit(to.number).SetText(std::move(TextOf(job->texts, to.number)));
    }
    unconverted_ = false;
    edit(number).SaveState();
  } catch (...) {
    // Writing a text moves it in and allocates nothing that could fail here.
  }
  --depth_;
  JobsChanged();
  try {
    Agreed();
  } catch (...) {
    // A waiting action reports its own failure.
  }
  EnterLater();
}

bool FieldSync::Cancel() noexcept {
  if (job_ == nullptr) return false;
  NoteFailure(false, convert::Cancelled().what(), true);
  Refuse(FActiveEdit);
  EnterLater();
  return true;
}

void FieldSync::WhenAgreed(std::function<void()> action) {
  if (job_ == nullptr) {
    action();
  } else {
    whenAgreed_.push_back(std::move(action));
  }
}

void FieldSync::Agreed() {
  std::vector<std::function<void()>> actions = std::exchange(whenAgreed_, {});
  for (const auto& action : actions) action();
}

FieldSync::Progress FieldSync::JobProgress() const {
  if (job_ == nullptr) return {0, 0, 0};
  return {runner_.NowMs() - waitingSince_, job_->done.load(std::memory_order_relaxed),
          job_->total.load(std::memory_order_relaxed)};
}

void FieldSync::JobsChanged() noexcept {
  if (!onJobsChanged) return;
  try {
    onJobsChanged();
  } catch (...) {
    // Marking the fields is painting only.
  }
}

bool FieldSync::FilterEdit(std::string_view allowed, Field& edit) {
  std::array<bool, 256> keep{};
  for (const char c : allowed) keep[static_cast<unsigned char>(c)] = true;
  const auto foreign = [&](char c) { return !keep[static_cast<unsigned char>(c)]; };

  const std::string& text = edit.Text();
  if (std::none_of(text.begin(), text.end(), foreign)) return false;
  std::string kept;
  kept.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept), [&](char c) { return !foreign(c); });

  // The field was looked up by its name once, when the window was built;
  // writing through that pointer reaches the same field as a new lookup.
  const std::size_t length = kept.size();
  edit.SetText(std::move(kept));
  edit.SetSelStart(length);
  return true;
}

}  // namespace fields
