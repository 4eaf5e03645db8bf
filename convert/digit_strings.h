// SPDX-License-Identifier: GPL-3.0-or-later
// Decimal arithmetic on digit text of any length.
//
// A decimal text is a string of '0'..'9', most significant digit first, maybe
// empty, maybe with leading zeros. Inputs are taken by value, so an output may
// be the very variable that supplied an input. Any other byte in an input
// throws InvalidDigit; after a throw the outputs hold unspecified values.
//
// The window never calls these routines: its conversions go through
// radix.h, which works on whole numbers. DivideDecimal, AddDecimal and
// PowerOfTwo do the arithmetic one digit at a time, plainly enough to be
// checked by eye: the tests and the fuzzer use them as an independent
// reference that the fast conversions are compared with. InvalidDigit is
// also what DecToBin throws for a byte outside the decimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace convert {

// A byte outside the alphabet of a decimal text. The message names the byte
// and its position (counted from 1 at the leftmost character).
class InvalidDigit : public std::invalid_argument {
 public:
  InvalidDigit(std::string_view text, std::size_t index);
  char character() const { return character_; }
  std::size_t position() const { return position_; }

 private:
  char character_;
  std::size_t position_;
};

// Long division by a small divisor, in one pass.
// quotient: canonical (no leading zeros, "0" for zero, "0" for an empty
// dividend); remainder: dividend mod divisor, reset to 0 first.
// Throws std::out_of_range unless 1 <= divisor <= 214748364 (so that
// 10 * remainder + 9 fits in 32 bits). Cost: O(n).
void DivideDecimal(std::string dividend, std::int32_t divisor, std::string& quotient, std::int32_t& remainder);

// a + b. The result keeps the width of the longer input, leading zeros
// included, and grows by one leading "1" when a carry leaves the front; two
// empty inputs give "". Cost: O(len a + len b); the carry stops at the first
// digit it leaves unchanged.
void AddDecimal(std::string a, std::string b, std::string& result);

// 2^n as canonical decimal text ("1" for n = 0). Throws std::out_of_range for
// n < 0. Cost: that of one binary-to-decimal conversion of n bits.
void PowerOfTwo(std::int32_t n, std::string& result);

}  // namespace convert
