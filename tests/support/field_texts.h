// SPDX-License-Identifier: GPL-3.0-or-later
// Texts for the four fields, shared by the model tests, the widget tests and
// the field fuzzer.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "convert/radix.h"

namespace field_texts {

// What the four fields show when field `source` (1 hexadecimal, 2 decimal,
// 3 octal, 4 binary) holds `text`: the source keeps its text, binary is its
// conversion, and the other two are converted from the binary text.
// Hexadecimal, decimal, octal, binary.
inline std::array<std::string, 4> Expected(int source, std::string_view text) {
  std::array<std::string, 4> texts;
  std::string& bin = texts[3];
  switch (source) {
    case 1: bin = convert::HexToBin(text); break;
    case 2: bin = convert::DecToBin(text); break;
    case 3: bin = convert::OctToBin(text); break;
    default: bin = std::string(text); break;
  }
  // The three conversions the window makes, and no fourth.
  if (source != 1) texts[0] = convert::BinToHex(bin);
  if (source != 2) texts[1] = convert::BinToDec(bin);
  if (source != 3) texts[2] = convert::BinToOct(bin);
  texts[source - 1] = std::string(text);
  return texts;
}

}  // namespace field_texts
