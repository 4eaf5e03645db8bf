// SPDX-License-Identifier: GPL-3.0-or-later
// The lengths a field's tooltip tells: how many digits the field shows and
// how many bits the number takes. Plain C++, no toolkit.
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

}  // namespace fields
