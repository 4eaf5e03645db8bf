// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/arithmetic.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "convert/ntt.h"

namespace convert::detail {

// Writes the digits straight into the string's buffer: no copy through a
// GMP-allocated block. A negative base asks GMP for upper-case letters.
// mpz_sizeinbase gives the exact digit count or one more (never fewer), and
// the value is never negative, so no room for a minus sign is needed: the
// + 1 is for the terminating null mpz_get_str writes. Because the count may
// be one too many, the length is read back from that null.
std::string ToText(mpz_srcptr value, int base) {
  std::string text(mpz_sizeinbase(value, base) + 1, '\0');
  mpz_get_str(text.data(), base > 10 ? -base : base, value);
  text.resize(std::strlen(text.c_str()));
  return text;
}

void Multiply(mpz_ptr product, mpz_srcptr a, mpz_srcptr b) {
  const std::size_t an = mpz_size(a), bn = mpz_size(b);
  if (std::min(an, bn) < kNttThresholdLimbs || NttLength(an, bn) == 0) {
    mpz_mul(product, a, b);
    return;
  }
  // The product is made apart from the operands, which it may alias.
  Integer result;
  mp_limb_t* r = mpz_limbs_write(result.get(), static_cast<mp_size_t>(an + bn));
  NttMultiply(r, mpz_limbs_read(a), an, mpz_limbs_read(b), bn);
  mpz_limbs_finish(result.get(), (mpz_sgn(a) == mpz_sgn(b) ? 1 : -1) * static_cast<mp_size_t>(an + bn));
  mpz_swap(product, result.get());
}

// Test builds may define this to refuse the probe as an address-space limit
// would (the fault-injection tests); the program leaves it undefined.
bool RefuseAddressSpace(std::size_t bytes) __attribute__((weak));

void ReserveAddressSpace(std::size_t bytes) {
  if (RefuseAddressSpace != nullptr && RefuseAddressSpace(bytes)) throw std::bad_alloc();
  // Without a limit the mapping could only fail for want of addresses (128
  // TiB on x86-64); a small conversion then saves the two system calls and
  // the unmapping's cost, which together came to 2-3 % at 10,000 digits.
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY && bytes < (std::size_t{1} << 40)) return;
  void* block = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  munmap(block, bytes);
}

std::size_t WorkingMemory(std::size_t digits, int from, int to) {
  const double bits = static_cast<double>(digits) * std::log2(from);
  const double input = static_cast<double>(digits);
  const double output = bits / std::log2(to) + 1;
  const double number = bits / 8 + sizeof(mp_limb_t);
  // A few MiB more for allocator rounding and the leaves' small texts.
  return static_cast<std::size_t>(2 * input + output + 8 * number) + (4u << 20);
}

}  // namespace convert::detail
