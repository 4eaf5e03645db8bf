// SPDX-License-Identifier: GPL-3.0-or-later
// Which digits of one field hold the same bits as digits of another, and
// how digits are grouped for reading. Plain C++, no toolkit.
//
// A hexadecimal digit holds four bits, an octal digit three, a binary digit
// one; a decimal digit holds no whole bits, so decimal digits link to
// nothing. Digits are indexes into a field's text, from the left; bits and
// digit places count from the right end (place 0 is the lowest digit), so
// texts of different lengths for the same number (leading zeros) still
// line up. Cost: O(1).
#pragma once

#include <cstddef>

namespace fields {

// Bits in one digit of `base`: 4 for 16, 3 for 8, 1 for 2; 0 for any base
// whose digits hold no whole bits (10).
unsigned BitsPerDigit(unsigned base);

// Digits per group when grouping is on: 4 in hexadecimal and binary (a
// nibble), 3 in decimal and octal (thousands, and one octal digit per
// three bits).
std::size_t DigitGroupSize(unsigned base);

// Half-open range of digit indexes into a text.
struct DigitRange {
  std::size_t from = 0;
  std::size_t to = 0;
  bool empty() const { return from >= to; }
  friend bool operator==(const DigitRange&, const DigitRange&) = default;
};

// The digits of a `targetLength`-digit text in `targetBase` that hold any
// bit of the digits `selected` of a `sourceLength`-digit text in
// `sourceBase`. Empty when either base holds no whole bits, when the
// selection is empty, or when the target text has no digit for those bits
// (the selection lies in the source's leading zeros).
DigitRange LinkedDigits(std::size_t sourceLength, DigitRange selected, unsigned sourceBase, std::size_t targetLength,
                        unsigned targetBase);

}  // namespace fields
