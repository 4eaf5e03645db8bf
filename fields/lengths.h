// SPDX-License-Identifier: GPL-3.0-or-later
// What a field's tooltip tells: how many digits the field shows and how
// many bits the number takes and has set, and where a digit stands. Plain
// C++, no toolkit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fields {

// Length in bits of the number whose binary digits are `binary`: the digits
// after its leading zeros. Zero, written or empty, takes 0 bits.
std::size_t BitLength(std::string_view binary);

// Russian UTF-8 text, e.g. "1 000 000 цифр, 3 321 928 бит", with the noun
// forms agreeing with each count. Thousands are grouped with U+00A0 NO-BREAK
// SPACE, the Russian digit-group separator, which also keeps a number from
// being broken across lines. No digits: the field is empty.
std::string LengthsText(std::size_t digits, std::size_t bits);

// Number of 1 digits in a binary text: the bits set in the number.
std::size_t CountOnes(std::string_view binary);

// Where the digit at `place` (counted from the right end, from 0) stands,
// in a field of `base`: "Разряд 37" in decimal, "Бит 37" in binary, and
// with its bits in hexadecimal and octal, "Разряд 9: биты 36–39".
std::string PlaceText(unsigned base, std::size_t place);

// "Выделено: 12 цифр", the noun agreeing with the count.
std::string SelectionText(std::size_t digits);

// "Единиц в двоичной записи: 1 234".
std::string OnesText(std::size_t ones);

}  // namespace fields
