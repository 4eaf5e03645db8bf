// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/bignum.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "convert/arithmetic.h"
#include "convert/digit_strings.h"
#include "convert/progress.h"
#include "convert/threads.h"
#include "convert/tree.h"

namespace convert::detail {

void CheckDecimal(std::string_view text) {
  // Eight bytes at a time first: a byte below '0' sets its top bit in
  // word - 0x30..., one above '9' in word + 0x46..., and one of 0x80 or more
  // has it set already. A borrow or carry crosses into the next byte only
  // from a byte that is already flagged. At 10,000 digits the byte-by-byte
  // loop cost a twentieth of the whole conversion.
  std::uint64_t flags = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    flags |= (word - 0x3030303030303030u) | (word + 0x4646464646464646u) | word;
  }
  bool foreign = (flags & 0x8080808080808080u) != 0;
  for (; i < text.size(); ++i) foreign |= text[i] < '0' || text[i] > '9';
  if (!foreign) return;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') throw InvalidDigit(text, at);
  }
}

std::string Rebase(std::string_view digits, int from, int to) {
  // Long decimal numbers go through the conversion tree when it has progress
  // to report, or when the number is long enough for the tree to beat GMP's
  // own conversion with the threads it has (tree.h); otherwise GMP converts.
  const double decimal_digits = from == 10 && to == 2 ? static_cast<double>(digits.size())
                                : from == 2 && to == 10
                                    ? std::floor(static_cast<double>(digits.size()) * std::log10(2.0))
                                    : 0;
  const bool one = ConversionThreads() == 1;
  const std::size_t faster_from = from == 10 ? (one ? kTreeOneThreadToBinaryDigits : kTreeToBinaryDigits)
                                             : (one ? kTreeOneThreadToDecimalDigits : kTreeToDecimalDigits);
  if (decimal_digits > kTreeLeafDigits &&
      (decimal_digits >= static_cast<double>(faster_from) || ProgressScope::Current() != nullptr)) {
    return from == 10 ? TreeDecToBin(digits) : TreeBinToDec(digits);
  }
  ReserveAddressSpace(WorkingMemory(digits.size(), from, to));
  Integer value;
  if (from == 2) {
    ReadBinary(value.get(), digits);
  } else {
    // mpz_set_str needs a terminated string; the caller's view may not be
    // one.
    const std::string terminated(digits);
    // 0 for a valid number; the digits were checked against the base before.
    [[maybe_unused]] const int status = mpz_set_str(value.get(), terminated.c_str(), from);
    assert(status == 0);
  }
  return ToText(value.get(), to);
}

std::string PowerOfTwoDecimal(std::uint32_t n) {
  ReserveAddressSpace(WorkingMemory(n, 2, 10));
  Integer value;
  mpz_setbit(value.get(), n);
  return ToText(value.get(), 10);
}

}  // namespace convert::detail
