// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/arithmetic.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "convert/binary_digits.h"
#include "convert/huge_pages.h"
#include "convert/ntt.h"

namespace convert::detail {

// Binary: a byte of the number at a time (WriteBinaryBytes). Other bases:
// writes the digits straight into the string's buffer, with no copy through
// a GMP-allocated block. A negative base asks GMP for upper-case letters.
// mpz_sizeinbase gives the exact digit count or one more (never fewer), and
// the value is never negative, so no room for a minus sign is needed: the
// + 1 is for the terminating null mpz_get_str writes. Because the count may
// be one too many, the length is read back from that null.
std::string ToText(mpz_srcptr value, int base) {
  if (base == 2 && mpz_sgn(value) > 0) {
    const std::size_t bits = mpz_sizeinbase(value, 2);
    std::string text = LongText(bits, '0');
    WriteBinaryBytes(value, 0, (bits + 7) / 8, text.data(), bits);
    return text;
  }
  std::string text = LongText(mpz_sizeinbase(value, base) + 1, '\0');
  mpz_get_str(text.data(), base > 10 ? -base : base, value);
  text.resize(std::strlen(text.c_str()));
  return text;
}

namespace {

static_assert(GMP_NAIL_BITS == 0 && GMP_NUMB_BITS % 8 == 0, "limbs are whole bytes");
constexpr std::size_t kLimbBytes = GMP_NUMB_BITS / 8;

}  // namespace

void ReadBinary(mpz_ptr value, std::string_view bits) {
  const std::size_t limbs = (bits.size() + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  if (limbs == 0) {
    mpz_set_ui(value, 0);
    return;
  }
  mp_limb_t* out = mpz_limbs_write(value, static_cast<mp_size_t>(limbs));
  const char* end = bits.data() + bits.size();
  std::size_t limb = 0;
  for (; (limb + 1) * GMP_NUMB_BITS <= bits.size(); ++limb) {
    const char* digits = end - (limb + 1) * GMP_NUMB_BITS;
    mp_limb_t word = 0;
    for (std::size_t byte = 0; byte < kLimbBytes; ++byte) word = word << 8 | EightDigits(digits + 8 * byte);
    out[limb] = word;
  }
  if (limb < limbs) {
    // The top limb's digits, fewer than a limb's bits, at the text's start.
    mp_limb_t word = 0;
    for (const char* digit = bits.data(); digit < end - limb * GMP_NUMB_BITS; ++digit) {
      word = word << 1 | static_cast<mp_limb_t>(*digit - '0');
    }
    out[limb] = word;
  }
  // Drops the zero limbs that leading zeros leave on top.
  mpz_limbs_finish(value, static_cast<mp_size_t>(limbs));
}

void WriteBinaryBytes(mpz_srcptr value, std::size_t first, std::size_t end, char* text, std::size_t bits) {
  const mp_limb_t* limbs = mpz_limbs_read(value);
  for (std::size_t index = first; index < end; ++index) {
    const auto byte = static_cast<unsigned>((limbs[index / kLimbBytes] >> (8 * (index % kLimbBytes))) & 0xFF);
    if (8 * (index + 1) <= bits) {
      std::memcpy(text + bits - 8 * (index + 1), kByteText[byte].data(), 8);
    } else {
      // The top byte, of which the text holds only the low digits.
      const std::size_t digits = bits - 8 * index;
      std::memcpy(text, kByteText[byte].data() + 8 - digits, digits);
    }
  }
}

namespace {

// The transform length of the NTT's product of an an-limb and a bn-limb
// operand; 0 where GMP makes it.
std::size_t NttLengthFor(std::size_t an, std::size_t bn) {
  if (an + bn < kNttThresholdLimbs || std::min(an, bn) < kNttShorterLimbs) return 0;
  return NttLength(an, bn);
}

// product = a * b through `ntt(r)`, which writes the an + bn limbs of
// |a| |b| to r; the product is made apart from the operands, which it may
// alias.
template <class F>
void NttProduct(mpz_ptr product, mpz_srcptr a, mpz_srcptr b, const F& ntt) {
  const std::size_t n = mpz_size(a) + mpz_size(b);
  Integer result;
  ntt(mpz_limbs_write(result.get(), static_cast<mp_size_t>(n)));
  mpz_limbs_finish(result.get(), (mpz_sgn(a) == mpz_sgn(b) ? 1 : -1) * static_cast<mp_size_t>(n));
  mpz_swap(product, result.get());
}

}  // namespace

void Multiply(mpz_ptr product, mpz_srcptr a, mpz_srcptr b) {
  const std::size_t an = mpz_size(a), bn = mpz_size(b);
  if (NttLengthFor(an, bn) == 0) {
    mpz_mul(product, a, b);
    return;
  }
  NttProduct(product, a, b, [&](mp_limb_t* r) { NttMultiply(r, mpz_limbs_read(a), an, mpz_limbs_read(b), bn); });
}

void MultiplyLimbs(mp_limb_t* r, mpz_srcptr a, mpz_srcptr b) {
  const std::size_t an = mpz_size(a), bn = mpz_size(b);
  const mp_limb_t *ap = mpz_limbs_read(a), *bp = mpz_limbs_read(b);
  if (an == 0) {
    std::fill(r, r + bn, mp_limb_t{0});
  } else if (NttLengthFor(an, bn) != 0) {
    NttMultiply(r, ap, an, bp, bn);
  } else if (an >= bn) {
    mpn_mul(r, ap, static_cast<mp_size_t>(an), bp, static_cast<mp_size_t>(bn));
  } else {
    mpn_mul(r, bp, static_cast<mp_size_t>(bn), ap, static_cast<mp_size_t>(an));
  }
}

namespace {

// out = (the part of a product that `ntt(r)` writes to r, at most `limbs`
// limbs, from its origin up) / 2^(shift - origin): the product's bits from
// `shift` up, as far as the part holds them.
template <class F>
void PartProduct(mpz_ptr out, std::size_t limbs, mp_bitcnt_t shift, const F& ntt) {
  Integer high;
  const NttPart made = ntt(mpz_limbs_write(high.get(), static_cast<mp_size_t>(limbs)));
  mpz_limbs_finish(high.get(), static_cast<mp_size_t>(made.limbs));
  mpz_fdiv_q_2exp(out, high.get(), shift - made.origin);
}

}  // namespace

void MultiplyHigh(mpz_ptr out, mpz_srcptr a, mpz_srcptr b, mp_bitcnt_t shift) {
  const std::size_t an = mpz_size(a), bn = mpz_size(b);
  if (NttLengthFor(an, bn) == 0) {
    Multiply(out, a, b);
    mpz_fdiv_q_2exp(out, out, shift);
    return;
  }
  PartProduct(out, an + bn, shift,
              [&](mp_limb_t* r) { return NttMultiplyHigh(r, mpz_limbs_read(a), an, mpz_limbs_read(b), bn, shift); });
}

void MultiplyHigh(mpz_ptr out, mpz_srcptr a, const Factor& b, mp_bitcnt_t shift) {
  const std::size_t an = mpz_size(a), bn = mpz_size(b.value_);
  const std::shared_ptr<const NttFactor> ntt = b.TransformsFor(an);
  if (ntt == nullptr) {
    MultiplyHigh(out, a, b.value_, shift);
  } else {
    PartProduct(out, an + bn, shift,
                [&](mp_limb_t* r) { return NttMultiplyHigh(r, mpz_limbs_read(a), an, *ntt, shift); });
  }
  b.Pass();
}

Factor::Factor(mpz_srcptr value, std::size_t max_limbs, std::size_t uses, std::size_t max_length)
    : value_(value), uses_(uses) {
  const std::size_t length = NttLengthFor(max_limbs, mpz_size(value));
  if (uses >= 2 && length != 0 && length <= max_length) {
    ntt_ = std::make_shared<const NttFactor>(mpz_limbs_read(value), mpz_size(value), max_limbs);
  }
}

Factor::~Factor() = default;

std::shared_ptr<const NttFactor> Factor::Transforms() const {
  std::lock_guard lock(mutex_);
  return ntt_;
}

std::shared_ptr<const NttFactor> Factor::TransformsFor(std::size_t an) const {
  std::shared_ptr<const NttFactor> ntt = Transforms();
  // A much shorter operand takes a shorter transform of its own.
  if (ntt == nullptr || !ntt->Fits(an) || NttLengthFor(an, mpz_size(value_)) != ntt->Length()) return nullptr;
  return ntt;
}

std::shared_ptr<const NttFactor> Factor::CyclicTransformsFor(mp_bitcnt_t n, std::size_t an) const {
  std::shared_ptr<const NttFactor> ntt = Transforms();
  if (ntt == nullptr || wrap_ != n || an == 0) return nullptr;
  return ntt;
}

void Factor::Pass() const {
  std::lock_guard lock(mutex_);
  if (++used_ >= uses_) ntt_.reset();
}

void Multiply(mpz_ptr product, mpz_srcptr a, const Factor& b) {
  const std::size_t an = mpz_size(a);
  const std::shared_ptr<const NttFactor> ntt = b.TransformsFor(an);
  if (ntt == nullptr) {
    Multiply(product, a, b.value_);
  } else {
    NttProduct(product, a, b.value_, [&](mp_limb_t* r) { NttMultiply(r, mpz_limbs_read(a), an, *ntt); });
  }
  b.Pass();
}

void MultiplyLimbs(mp_limb_t* r, mpz_srcptr a, const Factor& b) {
  const std::size_t an = mpz_size(a);
  const std::shared_ptr<const NttFactor> ntt = b.TransformsFor(an);
  if (ntt == nullptr) {
    MultiplyLimbs(r, a, b.value_);
  } else {
    NttMultiply(r, mpz_limbs_read(a), an, *ntt);
  }
  b.Pass();
}

mp_bitcnt_t WrapBits(mp_bitcnt_t n) {
  const std::size_t cyclic = n >= kWrapNttBits ? NttCyclicBits(n) : 0;
  return cyclic != 0 ? cyclic : n;
}

void ReduceWrapped(mpz_ptr out, mpz_srcptr value, mp_bitcnt_t n) {
  // value = high 2^N + low = high + low, until nothing is above bit N.
  Integer high;
  mpz_fdiv_q_2exp(high.get(), value, n);
  mpz_fdiv_r_2exp(out, value, n);
  while (mpz_sgn(high.get()) != 0) {
    mpz_add(out, out, high.get());
    mpz_fdiv_q_2exp(high.get(), out, n);
    mpz_fdiv_r_2exp(out, out, n);
  }
  // 2^N - 1 itself is 0. Only a value of N bits can be it, and its low limb
  // almost always rules it out before the whole value is counted.
  if (mpz_sizeinbase(out, 2) == n && (n < 64 || mpz_getlimbn(out, 0) == ~mp_limb_t{0}) && mpz_popcount(out) == n) {
    mpz_set_ui(out, 0);
  }
}

namespace {

// Whether products modulo 2^N - 1 for this n are the NTT's cyclic ones.
bool CyclicNtt(mp_bitcnt_t n) { return n >= kWrapNttBits && NttCyclicBits(n) == n; }

// product = the residue of what `ntt(r)` writes to r, NttCyclicLimbs(n)
// limbs congruent to the product modulo 2^n - 1.
template <class F>
void CyclicProduct(mpz_ptr product, mp_bitcnt_t n, const F& ntt) {
  Integer result;
  const std::size_t rn = NttCyclicLimbs(n);
  ntt(mpz_limbs_write(result.get(), static_cast<mp_size_t>(rn)));
  mpz_limbs_finish(result.get(), static_cast<mp_size_t>(rn));
  ReduceWrapped(product, result.get(), n);
}

}  // namespace

void MultiplyWrapped(mpz_ptr product, mpz_srcptr a, mpz_srcptr b, mp_bitcnt_t n) {
  const std::size_t an = mpz_size(a), bn = mpz_size(b);
  if (!CyclicNtt(n) || an == 0 || bn == 0) {
    Multiply(product, a, b);
    ReduceWrapped(product, product, n);
    return;
  }
  CyclicProduct(product, n,
                [&](mp_limb_t* r) { NttMultiplyCyclic(r, n, mpz_limbs_read(a), an, mpz_limbs_read(b), bn); });
}

Factor::Factor(mpz_srcptr value, Wrapped wrapped, std::size_t uses, std::size_t max_length)
    : value_(value), wrap_(wrapped.n), uses_(uses) {
  if (uses >= 2 && CyclicNtt(wrapped.n) && mpz_size(value) != 0 && NttCyclicLength(wrapped.n) <= max_length) {
    ntt_ = std::make_shared<const NttFactor>(mpz_limbs_read(value), mpz_size(value), NttFactor::Cyclic{wrapped.n});
  }
}

void MultiplyWrapped(mpz_ptr product, mpz_srcptr a, const Factor& b, mp_bitcnt_t n) {
  const std::shared_ptr<const NttFactor> ntt = b.CyclicTransformsFor(n, mpz_size(a));
  if (ntt == nullptr) {
    MultiplyWrapped(product, a, b.value_, n);
  } else {
    CyclicProduct(product, n, [&](mp_limb_t* r) { NttMultiplyCyclic(r, n, mpz_limbs_read(a), mpz_size(a), *ntt); });
  }
  b.Pass();
}

void MultiplyWrappedBits(mpz_ptr out, mpz_srcptr a, const Factor& b, mp_bitcnt_t n, mp_bitcnt_t from, mp_bitcnt_t to) {
  const std::shared_ptr<const NttFactor> ntt = b.CyclicTransformsFor(n, mpz_size(a));
  if (ntt == nullptr) {
    MultiplyWrapped(out, a, b.value_, n);
    mpz_tdiv_q_2exp(out, out, from);
  } else {
    PartProduct(out, NttCyclicLimbs(n), from, [&](mp_limb_t* r) {
      return NttMultiplyCyclicPart(r, n, mpz_limbs_read(a), mpz_size(a), *ntt, from, to);
    });
  }
  mpz_tdiv_r_2exp(out, out, to - from);
  b.Pass();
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
