// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's four fields, one row each: everything that tells one field
// from another, for the synchronisation, the window, the tests and the
// fuzzers alike.
//
// A field's number is what FActiveEdit holds for it: 1 hexadecimal, 2
// decimal, 3 octal, 4 binary. The binary field is Edit5 in GroupBox5 with the
// number 4: the control names skip the digit 4, and nothing looks for Edit4.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fields {

constexpr std::int32_t kHex = 1, kDec = 2, kOct = 3, kBin = 4;

// The six conversions the fields use; replaceable so that a test can make
// one of them fail.
struct Conversions {
  using Function = std::string (*)(std::string_view);
  Function HexToBin;
  Function DecToBin;
  Function OctToBin;
  Function BinToDec;
  Function BinToHex;
  Function BinToOct;

  static Conversions Standard();
};

struct FieldInfo {
  std::int32_t number;
  unsigned base;
  std::string_view editName;
  std::string_view frameName;
  // The frame's caption, which also starts the field's line when all four
  // numbers are copied ("16: FF").
  std::string_view caption;
  // What a screen reader announces for the field.
  std::string_view accessibleName;
  // Ctrl with this letter jumps to the field.
  char jumpLetter;
  // What "Копировать с префиксом" puts before the digits.
  std::string_view prefix;
  // The characters the field keeps; all others are filtered out.
  std::string_view allowed;
  // The conversions between this field's text and the binary text; none for
  // the binary field itself.
  Conversions::Function Conversions::*toBinary;
  Conversions::Function Conversions::*fromBinary;
  // A source text at least this long converts as a job beside the window;
  // a shorter one converts inside its change. Each is about 2 ms of the
  // three conversions on a 2-core machine: 75,000 decimal digits, and about
  // 55,000 decimal digits' worth from the other bases, whose way to decimal
  // (binary to decimal) is the slower direction.
  std::size_t jobDigits;
};

// In the order of the field numbers, which is also the window's order from
// top to bottom and the tab order.
// clang-format off
inline constexpr std::array<FieldInfo, 4> kFieldTable{{
    {kHex, 16, "Edit1", "GroupBox1", "16", "Шестнадцатеричное число", 'H', "0x", "1234567890ABCDEF",
     &Conversions::HexToBin, &Conversions::BinToHex, 45'000},
    {kDec, 10, "Edit2", "GroupBox2", "10", "Десятичное число",        'D', "",   "1234567890",
     &Conversions::DecToBin, &Conversions::BinToDec, 75'000},
    {kOct,  8, "Edit3", "GroupBox3", "8",  "Восьмеричное число",      'O', "0o", "12345670",
     &Conversions::OctToBin, &Conversions::BinToOct, 60'000},
    {kBin,  2, "Edit5", "GroupBox5", "2",  "Двоичное число",          'B', "0b", "10",
     nullptr,                nullptr,                180'000},
}};
// clang-format on

// The row of field `number` (1..4).
constexpr const FieldInfo& FieldByNumber(std::int32_t number) {
  return kFieldTable.at(static_cast<std::size_t>(number - 1));
}

}  // namespace fields
