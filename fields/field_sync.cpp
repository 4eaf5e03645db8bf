// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/field_sync.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

#include "convert/progress.h"
#include "convert/radix.h"

namespace fields {
namespace {

// One output write: convert field `from`'s text into field `to`.
struct Write {
  Conversions::Function Conversions::*convert;
  std::int32_t from;
  std::int32_t to;
};

struct Source {
  std::string_view allowed;
  // Binary first, then the others from the binary text.
  std::array<Write, 3> writes;
};

constexpr std::int32_t kHex = 1, kDec = 2, kOct = 3, kBin = 4;

using C = Conversions;
const std::array<Source, 4> kSources{{
    {"1234567890ABCDEF", {{{&C::HexToBin, kHex, kBin}, {&C::BinToOct, kBin, kOct}, {&C::BinToDec, kBin, kDec}}}},
    {"1234567890", {{{&C::DecToBin, kDec, kBin}, {&C::BinToHex, kBin, kHex}, {&C::BinToOct, kBin, kOct}}}},
    {"12345670", {{{&C::OctToBin, kOct, kBin}, {&C::BinToHex, kBin, kHex}, {&C::BinToDec, kBin, kDec}}}},
    {"10", {{{&C::BinToDec, kBin, kDec}, {&C::BinToHex, kBin, kHex}, {&C::BinToOct, kBin, kOct}}}},
}};

}  // namespace

Conversions Conversions::Standard() {
  return {convert::HexToBin, convert::DecToBin, convert::OctToBin,
          convert::BinToDec, convert::BinToHex, convert::BinToOct};
}

const std::array<FieldSync::FieldEvents, 4> FieldSync::kFields{{
    {"Edit1", &FieldSync::Edit1Change, &FieldSync::Edit1Enter},
    {"Edit2", &FieldSync::Edit2Change, &FieldSync::Edit2Enter},
    {"Edit3", &FieldSync::Edit3Change, &FieldSync::Edit3Enter},
    {"Edit5", &FieldSync::Edit5Change, &FieldSync::Edit5Enter},
}};

FieldSync::FieldSync(FieldLookup& form, Conversions conversions) : form_(form), conversions_(conversions) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    fields_[i] = form.FindComponent(kFields[i].name);
    if (fields_[i] == nullptr) {
      throw std::logic_error("the window has no field " + std::string(kFields[i].name));
    }
  }
}

void FieldSync::FormCreate() { Enter(kHex); }

void FieldSync::Edit1Enter() { Enter(kHex); }
void FieldSync::Edit2Enter() { Enter(kDec); }
void FieldSync::Edit3Enter() { Enter(kOct); }
void FieldSync::Edit5Enter() { Enter(kBin); }

void FieldSync::Enter(std::int32_t number) {
  if (running_ > 0) {
    // Focus that moves while a conversion waits for its result (a window
    // activated meanwhile) takes effect once it is done: the active field
    // stays put while the outputs are written.
    enterLater_ = number;
    return;
  }
  // The outputs are brought up to date before they may become the source.
  ConvertPending();
  FActiveEdit = number;
  // A cancelled change of this field goes back to what it holds now.
  edit(number).SaveState();
}

void FieldSync::ReleaseConversions() {
  held_ = false;
  ConvertPending();
}

void FieldSync::ConvertPending() {
  const std::int32_t number = pending_;
  pending_ = 0;
  if (number != 0 && number == FActiveEdit) Run(number);
}

void FieldSync::Edit1Change() { Change(kHex); }
void FieldSync::Edit2Change() { Change(kDec); }
void FieldSync::Edit3Change() { Change(kOct); }
void FieldSync::Edit5Change() { Change(kBin); }

void FieldSync::Change(std::int32_t number) {
  // Output fields: their text was written by the source's handler.
  if (FActiveEdit != number || reverting_) return;
  if (held_) {
    // Filtered now, so that the next edit meets the text and caret it
    // would have met; converted later.
    pending_ = number;
    FilterEdit(kSources[number - 1].allowed, edit(number));
    return;
  }
  Run(number);
}

void FieldSync::Run(std::int32_t number) {
  ++running_;
  struct Done {
    FieldSync& sync;
    ~Done() {
      if (--sync.running_ > 0 || sync.enterLater_ == 0) return;
      const std::int32_t number = std::exchange(sync.enterLater_, 0);
      sync.Enter(number);
    }
  } done{*this};
  // Handlers run inside the toolkit's event dispatch, which must never see
  // an exception.
  try {
    Convert(number);
  } catch (const convert::Cancelled& cancelled) {
    reverting_ = true;
    ++reverts_;
    try {
      edit(number).RevertToSaved();
    } catch (...) {
    }
    reverting_ = false;
    Fail({false, cancelled.what(), true});
  } catch (const std::bad_alloc&) {
    Fail({true, "out of memory"});
  } catch (const std::exception& error) {
    Fail({false, error.what()});
  } catch (...) {
    Fail({false, "unknown error"});
  }
}

void FieldSync::Fail(const Failure& failure) {
  if (onError) onError(failure);
}

void FieldSync::Convert(std::int32_t number) {
  const Source& source = kSources[number - 1];
  Field& field = edit(number);
  // A write-back raises this field's change once more, nested; that run
  // converted the filtered text already.
  if (FilterEdit(source.allowed, field)) return;

  // texts[n] is what field n holds once the writes are done; the source's
  // own text is read in place. Everything is converted before anything is
  // written, so that a conversion that fails leaves all outputs as they were.
  std::array<std::string, 5> texts;
  const auto read = [&](std::int32_t from) -> std::string_view {
    return from == number ? std::string_view(field.Text()) : std::string_view(texts[from]);
  };
  for (const Write& write : source.writes) {
    texts[write.to] = (conversions_.*write.convert)(read(write.from));
  }
  // A field that already holds its text is not written and raises nothing.
  for (const Write& write : source.writes) edit(write.to).SetText(std::move(texts[write.to]));
  field.SaveState();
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

  const std::size_t length = kept.size();
  Field* target = form_.FindComponent(edit.Name());
  const std::uint64_t reverts = reverts_;
  target->SetText(std::move(kept));
  // Unless the nested run's conversion was cancelled and took the edit back.
  if (reverts == reverts_) target->SetSelStart(length);
  return true;
}

}  // namespace fields
