// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: the pieces backed by GMP and the
// decimal-alphabet check used by AddDecimal and DecToBin (DivideDecimal
// checks each digit itself, in its one pass over the dividend). GMP types
// stay in bignum.cpp, so nothing outside convert/ sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace convert::detail {

// Throws InvalidDigit at the first byte of text that is not '0'..'9'.
void CheckDecimal(std::string_view text);

// Canonical text in base `to` of the non-empty text `digits`, written in base
// `from`. The digits must already be known to belong to base `from` (GMP
// would skip white space and misread anything else). Letters come out upper
// case. Cost: linear between bases 2, 8 and 16; GMP's subquadratic
// divide-and-conquer when base 10 is involved, and above kTreeLeafDigits
// decimal digits, with more than one thread or an observer (progress.h), the
// conversion tree of tree.h. Throws std::bad_alloc, and leaves the program
// running, when the address space for the conversion is refused
// (ReserveAddressSpace in arithmetic.h says when that can happen).
std::string Rebase(std::string_view digits, int from, int to);

// 2^n in canonical decimal text.
std::string PowerOfTwoDecimal(std::uint32_t n);

}  // namespace convert::detail
