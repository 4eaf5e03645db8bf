// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/bignum.h"

#include <gmp.h>
#include <sys/mman.h>

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "convert/digit_strings.h"

namespace convert::detail {
namespace {

// Owns one mpz_t for the length of a call.
class Integer {
 public:
  Integer() { mpz_init(value_); }
  ~Integer() { mpz_clear(value_); }
  Integer(const Integer&) = delete;
  Integer& operator=(const Integer&) = delete;
  mpz_ptr get() { return value_; }

 private:
  mpz_t value_;
};

// Writes the digits straight into the string's buffer: no copy through a
// GMP-allocated block. A negative base asks GMP for upper-case letters.
// mpz_sizeinbase gives the exact digit count or one more (never fewer), and
// the value is never negative, so no room for a minus sign is needed: the
// + 1 is for the terminating null mpz_get_str writes. Because the count may
// be one too many, the length is read back from that null.
std::string ToText(mpz_ptr value, int base) {
  std::string text(mpz_sizeinbase(value, base) + 1, '\0');
  mpz_get_str(text.data(), base > 10 ? -base : base, value);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// GMP cannot report a failed allocation: it prints a message and aborts the
// program. So before a conversion, make sure the address space for it is
// there: map (without touching) a block as large as GMP's working memory
// (its subquadratic base conversions keep a table of powers and scratch
// space of a few times the number's size in limbs; 16 times is ample) plus
// the output text, and unmap it again. When the map fails, std::bad_alloc
// tells the caller that memory ran out while the program can still go on.
void ReserveWorkingMemory(std::size_t digits, int from, int to) {
  const double bits = static_cast<double>(digits) * std::log2(from);
  const double limbBytes = bits / 8 + sizeof(mp_limb_t);
  const double outputBytes = bits / std::log2(to) + 1;
  const auto bytes = static_cast<std::size_t>(16 * limbBytes + outputBytes) + (4u << 20);
  void* block = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  munmap(block, bytes);
}

}  // namespace

void CheckDecimal(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw InvalidDigit(text, i);
  }
}

std::string Rebase(std::string_view digits, int from, int to) {
  // mpz_set_str needs a terminated string; the caller's view may not be one.
  const std::string terminated(digits);
  ReserveWorkingMemory(digits.size(), from, to);
  Integer value;
  // 0 for a valid number; the digits were checked against the base before.
  [[maybe_unused]] const int status = mpz_set_str(value.get(), terminated.c_str(), from);
  assert(status == 0);
  return ToText(value.get(), to);
}

std::string PowerOfTwoDecimal(std::uint32_t n) {
  ReserveWorkingMemory(n, 2, 10);
  Integer value;
  mpz_setbit(value.get(), n);
  return ToText(value.get(), 10);
}

}  // namespace convert::detail
