// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/radix.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "convert/bignum.h"
#include "convert/binary_digits.h"
#include "convert/digit_strings.h"
#include "convert/huge_pages.h"

namespace convert {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Value of each byte as a digit of a base with 2^bits digits, or -1.
// Hexadecimal also takes "a".."f" for "A".."F".
constexpr std::array<std::int8_t, 256> DigitTable(int bits) {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  const int base = 1 << bits;
  for (int v = 0; v < base; ++v) {
    table[static_cast<unsigned char>(kDigits[v])] = static_cast<std::int8_t>(v);
    if (v >= 10) table[static_cast<unsigned char>(kDigits[v] - 'A' + 'a')] = static_cast<std::int8_t>(v);
  }
  return table;
}

constexpr auto kHexValue = DigitTable(4);
constexpr auto kOctValue = DigitTable(3);

// Eight bytes at a time: a word of binary digits is 0x30 or 0x31 in every
// byte. At 10,000 digits the byte-by-byte loop cost a tenth of the whole
// conversion.
bool IsBinary(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0xFEFEFEFEFEFEFEFEu) != 0x3030303030303030u) return false;
  }
  for (; i < text.size(); ++i) {
    if (text[i] != '0' && text[i] != '1') return false;
  }
  return true;
}

// Value of a run of binary digits already known to be '0'/'1'.
unsigned GroupValue(std::string_view group) {
  unsigned value = 0;
  for (const char c : group) value = 2 * value + static_cast<unsigned>(c - '0');
  return value;
}

// Digit patterns, in one pass: every digit becomes its kBits binary digits,
// except that leading zero digits vanish and the first non-zero digit drops
// the zeros of its own pattern. Any foreign byte gives "0". Cost: O(n).
template <int kBits>
std::string DigitsToBin(std::string_view text, const std::array<std::int8_t, 256>& value) {
  for (const char c : text) {
    if (value[static_cast<unsigned char>(c)] < 0) return "0";
  }
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";

  const unsigned lead = static_cast<unsigned>(value[static_cast<unsigned char>(text[first])]);
  int lead_bits = kBits;
  while ((lead >> (lead_bits - 1)) == 0) --lead_bits;

  std::string out = detail::LongText(lead_bits + (text.size() - first - 1) * kBits, '0');
  char* p = out.data();
  // Each digit's pattern is the tail of its byte's text (detail::kByteText).
  std::memcpy(p, detail::kByteText[lead].data() + 8 - lead_bits, static_cast<std::size_t>(lead_bits));
  p += lead_bits;
  for (std::size_t i = first + 1; i < text.size(); ++i, p += kBits) {
    const auto digit = static_cast<unsigned char>(value[static_cast<unsigned char>(text[i])]);
    std::memcpy(p, detail::kByteText[digit].data() + 8 - kBits, kBits);
  }
  return out;
}

// Groups of kWidth binary digits, counted from the right, each looked up by
// its value; the leftmost group is short when the length is not a multiple of
// the width, as if padded with zeros. Leading zero groups are kept. Any byte
// other than '0'/'1' gives "0"; "" gives "". After the leftmost group, 24
// digits at a time are read as three bytes (EightDigits) and written as 6 or
// 8 digits: digit by digit this took a third of a 1M-digit keystroke's
// conversions. Cost: O(n).
template <std::size_t kWidth>
std::string BinToGroups(std::string_view text) {
  if (!IsBinary(text)) return "0";
  if (text.empty()) return "";
  const std::size_t groups = (text.size() + kWidth - 1) / kWidth;
  std::string out = detail::LongText(groups, '0');
  std::size_t pos = text.size() - (groups - 1) * kWidth;
  char* digit = out.data();
  *digit++ = kDigits[GroupValue(text.substr(0, pos))];
  constexpr std::size_t kChunk = 24;
  static_assert(kChunk % kWidth == 0);
  for (; pos + kChunk <= text.size(); pos += kChunk) {
    const char* bits = text.data() + pos;
    const unsigned value =
        detail::EightDigits(bits) << 16 | detail::EightDigits(bits + 8) << 8 | detail::EightDigits(bits + 16);
    for (std::size_t shift = kChunk; shift > 0;) {
      shift -= kWidth;
      *digit++ = kDigits[(value >> shift) & ((1u << kWidth) - 1)];
    }
  }
  for (; pos < text.size(); pos += kWidth) *digit++ = kDigits[GroupValue(text.substr(pos, kWidth))];
  return out;
}

char GroupToDigit(std::string_view group, std::size_t width, bool& error) {
  if (group.size() != width || !IsBinary(group)) {
    error = true;
    return '0';
  }
  return kDigits[GroupValue(group)];
}

}  // namespace

std::string DecToBin(std::string_view text) {
  detail::CheckDecimal(text);
  if (text.empty()) return "0";
  return detail::Rebase(text, 10, 2);
}

std::string BinToDec(std::string_view text) {
  if (!IsBinary(text)) return "";
  if (text.empty()) return "0";
  return detail::Rebase(text, 2, 10);
}

std::string HexToBin(std::string_view text) { return DigitsToBin<4>(text, kHexValue); }
std::string OctToBin(std::string_view text) { return DigitsToBin<3>(text, kOctValue); }
std::string BinToHex(std::string_view text) { return BinToGroups<4>(text); }
std::string BinToOct(std::string_view text) { return BinToGroups<3>(text); }

char BinGroupToHex(std::string group, bool& error) { return GroupToDigit(group, 4, error); }
char BinGroupToOct(std::string group, bool& error) { return GroupToDigit(group, 3, error); }

}  // namespace convert
