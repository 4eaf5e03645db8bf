// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/field_sync.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

#include "convert/progress.h"
#include "convert/radix.h"
#include "fields/field_table.h"

namespace fields {
namespace {

// One output write: convert field `from`'s text into field `to`.
struct Write {
  Conversions::Function Conversions::*convert;
  std::int32_t from;
  std::int32_t to;
};

// The three writes of each source field, by field number: binary first,
// then the others from the binary text.
using Writes = std::array<Write, 3>;
using C = Conversions;
// clang-format off
const std::array<Writes, 4> kWrites{{
    {{{&C::HexToBin, kHex, kBin}, {&C::BinToOct, kBin, kOct}, {&C::BinToDec, kBin, kDec}}},
    {{{&C::DecToBin, kDec, kBin}, {&C::BinToHex, kBin, kHex}, {&C::BinToOct, kBin, kOct}}},
    {{{&C::OctToBin, kOct, kBin}, {&C::BinToHex, kBin, kHex}, {&C::BinToDec, kBin, kDec}}},
    {{{&C::BinToDec, kBin, kDec}, {&C::BinToHex, kBin, kHex}, {&C::BinToOct, kBin, kOct}}},
}};
// clang-format on

}  // namespace

Conversions Conversions::Standard() {
  return {convert::HexToBin, convert::DecToBin, convert::OctToBin,
          convert::BinToDec, convert::BinToHex, convert::BinToOct};
}

const std::array<FieldSync::FieldEvents, 4> FieldSync::kFields{{
    {kFieldTable[0].editName, &FieldSync::Edit1Change, &FieldSync::Edit1Enter},
    {kFieldTable[1].editName, &FieldSync::Edit2Change, &FieldSync::Edit2Enter},
    {kFieldTable[2].editName, &FieldSync::Edit3Change, &FieldSync::Edit3Enter},
    {kFieldTable[3].editName, &FieldSync::Edit5Change, &FieldSync::Edit5Enter},
}};

FieldSync::FieldSync(FieldLookup& form, Conversions conversions) : conversions_(conversions) {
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
  if (depth_ > 0) {
    // Focus that moves while a conversion waits for its result (a window
    // activated meanwhile) takes effect once it is done: the active field
    // stays put while the outputs are written.
    enterLater_ = number;
    return;
  }
  // The outputs are brought up to date before they may become the source.
  ConvertPending();
  FActiveEdit = number;
  // A cancelled burst of this field's edits goes back to what it holds now.
  edit(number).SaveState();
}

void FieldSync::ReleaseConversions() {
  held_ = false;
  ConvertPending();
}

void FieldSync::ConvertPending() {
  const std::int32_t number = pending_;
  pending_ = 0;
  if (number != 0 && number == FActiveEdit) Run(number, true);
}

void FieldSync::Edit1Change() noexcept { Change(kHex); }
void FieldSync::Edit2Change() noexcept { Change(kDec); }
void FieldSync::Edit3Change() noexcept { Change(kOct); }
void FieldSync::Edit5Change() noexcept { Change(kBin); }

void FieldSync::Change(std::int32_t number) noexcept {
  // Output fields: their text was written by the source's handler. A refused
  // change's restored text agrees with the outputs already.
  if (FActiveEdit != number || refusing_) return;
  if (held_) {
    // Filtered now, so that the next edit meets the text and caret it
    // would have met; converted later.
    pending_ = number;
    unconverted_ = true;
  }
  Run(number, !held_);
}

void FieldSync::Run(std::int32_t number, bool convert) noexcept {
  ++depth_;
  try {
    if (convert) {
      Convert(number);
    } else {
      FilterEdit(FieldByNumber(number).allowed, edit(number));
    }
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
  if (enterLater_ != 0) {
    try {
      Enter(std::exchange(enterLater_, 0));
    } catch (...) {
      // Saving the entered field's state allocates nothing; its pending
      // conversion reports its own failure.
    }
  }
}

void FieldSync::NoteFailure(bool outOfMemory, const char* detail, bool cancelled) noexcept {
  // Copied without allocating: the exception that held it is gone by the
  // time the user is told.
  failed_ = true;
  outOfMemory_ = outOfMemory;
  cancelled_ = cancelled;
  const std::size_t length = std::min(std::strlen(detail), detail_.size() - 1);
  std::memcpy(detail_.data(), detail, length);
  detail_[length] = '\0';
}

void FieldSync::Refuse(std::int32_t number) noexcept {
  failed_ = false;
  pending_ = 0;
  refusing_ = true;
  bool refused = false;
  try {
    if (std::exchange(unconverted_, false)) {
      // Held edits that no conversion saw: back to the last conversion.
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
  if (!onError) return;
  try {
    onError({outOfMemory_, std::string_view(detail_.data()), refused, cancelled_});
  } catch (...) {
    // Telling the user failed too; the fields agree regardless.
  }
}

void FieldSync::Convert(std::int32_t number) {
  const Writes& writes = kWrites[number - 1];
  Field& field = edit(number);
  // A write-back raises this field's change once more, nested; that run
  // converted the filtered text already.
  if (FilterEdit(FieldByNumber(number).allowed, field)) return;

  // text(n) is what field n holds once the writes are done; the source's
  // own text is read in place. Everything is converted before anything is
  // written, so that a conversion that fails leaves all outputs as they were.
  std::array<std::string, 4> texts;
  const auto text = [&texts](std::int32_t to) -> std::string& { return texts[static_cast<std::size_t>(to - 1)]; };
  const auto read = [&](std::int32_t from) -> std::string_view {
    return from == number ? std::string_view(field.Text()) : std::string_view(text(from));
  };
  for (const Write& write : writes) text(write.to) = (conversions_.*write.convert)(read(write.from));
  // A field that already holds its text is not written and raises nothing.
  for (const Write& write : writes) edit(write.to).SetText(std::move(text(write.to)));
  // Converted: a later burst that fails goes back to here.
  unconverted_ = false;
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

  // The field was looked up by its name once, when the window was built;
  // writing through that pointer reaches the same field as a new lookup.
  const std::size_t length = kept.size();
  edit.SetText(std::move(kept));
  edit.SetSelStart(length);
  return true;
}

}  // namespace fields
