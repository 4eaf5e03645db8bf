/*
 * Keeps four number fields showing one number in hexadecimal, decimal, octal and binary. The enter
 * handlers record the active field, and Change acts for that field alone, so the writes it makes
 * to the others start no conversions of their own. It first strips characters foreign to the base,
 * then works through the source's list of writes.
 */
#include "window/field_sync.h"

#include <stdexcept>
#include <string>

#include "convert/radix.h"

namespace window {
namespace {

using Conversion = std::string (*)(std::string_view);

// One output write: convert field `from`'s current text into field `to`.
struct Write {
  Conversion convert;
  std::int32_t from;
  std::int32_t to;
};

struct Source {
  std::string_view allowed;
  // Binary first, then the others from the text read back from binary.
  std::array<Write, 3> writes;
};

constexpr std::int32_t kHex = 1, kDec = 2, kOct = 3, kBin = 4;

// Indexed by field number minus one. The order of writes matters, as each reads its input when its
// turn comes: decimal 10 is written as binary 1010, from which hexadecimal A and octal 12 are
// made.
const std::array<Source, 4> kSources{{
    {"1234567890ABCDEF",
     {{{convert::HexToBin, kHex, kBin}, {convert::BinToOct, kBin, kOct}, {convert::BinToDec, kBin, kDec}}}},
    {"1234567890",
     {{{convert::DecToBin, kDec, kBin}, {convert::BinToHex, kBin, kHex}, {convert::BinToOct, kBin, kOct}}}},
    {"12345670",
     {{{convert::OctToBin, kOct, kBin}, {convert::BinToHex, kBin, kHex}, {convert::BinToDec, kBin, kDec}}}},
    {"10",
     {{{convert::BinToDec, kBin, kDec}, {convert::BinToHex, kBin, kHex}, {convert::BinToOct, kBin, kOct}}}},
}};

}  // namespace

// Entry i is field number i + 1, so Edit5 is number 4, kBin.
const std::array<FieldSync::FieldEvents, 4> FieldSync::kFields{{
    {"Edit1", &FieldSync::Edit1Change, &FieldSync::Edit1Enter},
    {"Edit2", &FieldSync::Edit2Change, &FieldSync::Edit2Enter},
    {"Edit3", &FieldSync::Edit3Change, &FieldSync::Edit3Enter},
    {"Edit5", &FieldSync::Edit5Change, &FieldSync::Edit5Enter},
}};

// The fields must exist by now; a missing one throws, so no null pointer is kept.
FieldSync::FieldSync(FieldLookup& form) : form_(form) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    fields_[i] = form.FindComponent(kFields[i].name);
    if (fields_[i] == nullptr) {
      throw std::logic_error("the window has no field " + std::string(kFields[i].name));
    }
  }
}

void FieldSync::FormCreate() { FActiveEdit = kHex; }

void FieldSync::Edit1Enter() { FActiveEdit = kHex; }
void FieldSync::Edit2Enter() { FActiveEdit = kDec; }
void FieldSync::Edit3Enter() { FActiveEdit = kOct; }
void FieldSync::Edit5Enter() { FActiveEdit = kBin; }

void FieldSync::Edit1Change() { Change(kHex); }
void FieldSync::Edit2Change() { Change(kDec); }
void FieldSync::Edit3Change() { Change(kOct); }
void FieldSync::Edit5Change() { Change(kBin); }

void FieldSync::Change(std::int32_t number) {
  // Output fields: their text was written by the source's handler.
  if (FActiveEdit != number) return;
  const Source& source = kSources[number - 1];
  FilterEdit(source.allowed, edit(number));
  for (const Write& write : source.writes) {
    edit(write.to).SetText(write.convert(edit(write.from).Text()));
  }
}

// Only upper-case letters are in the hexadecimal set, so a field must raise its letters before its
// change event or lose them here.
void FieldSync::FilterEdit(std::string_view allowed, Field& edit) {
  std::array<bool, 256> keep{};
  for (const char c : allowed) keep[static_cast<unsigned char>(c)] = true;

  std::string text = edit.Text();
  std::size_t kept = 0;
  for (const char c : text) {
    // Compacts in place, as kept never passes the reading position: "1G2" becomes "122" with kept
    // at 2, then "12" after the resize.
    if (keep[static_cast<unsigned char>(c)]) text[kept++] = c;
  }
  // Ends the nesting too: the run raised by the write below finds nothing left to drop.
  if (kept == text.size()) return;
  text.resize(kept);

  // This write raises the field's change event again: the nested run
  // converts the filtered text.
  Field* target = form_.FindComponent(edit.Name());
  target->SetText(text);
  // Must follow SetText, which may reset the caret, as ModelField's does.
  target->SetSelStart(text.size());
}

}  // namespace window
