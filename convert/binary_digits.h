// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: binary digit text read and written
// eight digits at a time.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace convert::detail {

// The value of eight binary digits ('0' or '1', not checked), the first the
// most significant. The digits' low bits, at bits 0, 8, ..., 56 of the word
// read little-endian (byte-swapped where the machine is big-endian), are
// moved by the multiplication to bits 63, 62, ..., 56: digit i by 63 - 9i.
// Every other partial product lands below bit 56 or past bit 63, and no two
// on the same bit, so nothing carries into the top byte.
inline unsigned EightDigits(const char* digits) {
  std::uint64_t word;
  std::memcpy(&word, digits, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return static_cast<unsigned>(((word & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
}

// The binary digits of each byte, most significant first: the last k
// digits of entry v are v's k-digit pattern, for v < 2^k.
inline constexpr auto kByteText = [] {
  std::array<std::array<char, 8>, 256> table{};
  for (int value = 0; value < 256; ++value) {
    for (int bit = 0; bit < 8; ++bit) table[value][bit] = static_cast<char>('0' + ((value >> (7 - bit)) & 1));
  }
  return table;
}();

}  // namespace convert::detail
