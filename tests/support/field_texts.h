// Texts for the four fields, shared by the model tests, the widget tests and
// the field fuzzer.
#pragma once

#include <array>
#include <random>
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
  texts[0] = convert::BinToHex(bin);
  texts[1] = convert::BinToDec(bin);
  texts[2] = convert::BinToOct(bin);
  texts[source - 1] = std::string(text);
  return texts;
}

// Digits of the given alphabet, the first one not zero, the same every run.
inline std::string Digits(std::size_t count, std::string_view alphabet, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(count, '0');
  for (char& c : text) c = alphabet[pick(random)];
  if (text[0] == '0') text[0] = alphabet[1];
  return text;
}

}  // namespace field_texts
