// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: the GMP integer and the two big
// operations the decimal conversion tree is built on. The tree multiplies
// only through Multiply and its variants below, and divides through a
// reciprocal (divide.h) whose products are theirs too, so that a faster
// multiplication can take GMP's place here without touching the tree.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace convert::detail {

class NttFactor;

// Owns one mpz_t for the length of a call.
class Integer {
 public:
  Integer() { mpz_init(value_); }
  ~Integer() { mpz_clear(value_); }
  Integer(const Integer&) = delete;
  Integer& operator=(const Integer&) = delete;
  mpz_ptr get() { return value_; }
  mpz_srcptr get() const { return value_; }

 private:
  mpz_t value_;
};

// Canonical text of `value` >= 0 in base 2..16, letters upper case.
std::string ToText(mpz_srcptr value, int base);

// Binary text and numbers, both ways, in one pass without a copy of the
// text: several times faster than GMP's mpz_set_str and mpz_get_str in base
// 2, which spend 5 to 12 ns a bit and first copy the digits.
//
// ReadBinary: value = the number `bits` spells, most significant digit
// first; every byte must be '0' or '1' (not checked), leading zeros allowed.
// Eight digits are gathered into a byte by one multiplication.
void ReadBinary(mpz_ptr value, std::string_view bits);
// WriteBinaryBytes: writes bytes [first, end) of `value` > 0 (byte 0 the
// least significant) as eight digits each into `text`, `bits` =
// mpz_sizeinbase(value, 2) long: byte i goes to text[bits - 8 (i + 1),
// bits - 8 i), the top byte's digits that fit to the text's start. The bytes
// are (bits + 7) / 8; ToText writes them all, the conversion tree in slices.
void WriteBinaryBytes(mpz_srcptr value, std::size_t first, std::size_t end, char* text, std::size_t bits);

// product = a * b: GMP's mpz_mul (schoolbook, Toom) for short products, the
// NTT of ntt.h from kNttThresholdLimbs limbs in both operands together and
// kNttShorterLimbs in the shorter one. Measured on one thread: from there
// the NTT is 1.05 to 1.8 times as fast as mpn_mul for operands of 1:1, 2:1,
// 1.43:1, 3:1 and 10:1 limbs, and about 2 times from 1,000 limbs in the
// shorter one; below, 0.75 to 0.9 times. Just past a change of transform
// length it can lose 7 % (800 by 800 limbs).
void Multiply(mpz_ptr product, mpz_srcptr a, mpz_srcptr b);
// The same for a >= 0, b > 0, written as the mpz_size(a) + mpz_size(b)
// limbs of |a| |b| to r (zeros on top where the product is shorter), so
// that a caller can place the product inside a larger number without a
// copy. r must not overlap a or b.
void MultiplyLimbs(mp_limb_t* r, mpz_srcptr a, mpz_srcptr b);
inline constexpr std::size_t kNttThresholdLimbs = 1000;
inline constexpr std::size_t kNttShorterLimbs = 300;

// A factor that many products share (the power of five of a level of the
// conversion tree): where the NTT makes those products, the factor's
// transforms are made once, here (NttFactor in ntt.h), for products by
// operands of up to max_limbs limbs, when `uses` is two or more and they
// take at most max_length points. They are dropped once `uses` products (or
// Pass calls) have been made through this, so that a level's transforms
// are held only while the level works; later products multiply without
// them. `value` must stay alive and unchanged while this is used. A Wrapped
// factor serves products modulo 2^N - 1 (MultiplyWrapped below) for one N
// from WrapBits, value below 2^N.
class Factor {
 public:
  Factor(mpz_srcptr value, std::size_t max_limbs, std::size_t uses, std::size_t max_length);
  struct Wrapped {
    mp_bitcnt_t n;
  };
  Factor(mpz_srcptr value, Wrapped wrapped, std::size_t uses, std::size_t max_length);
  ~Factor();
  Factor(const Factor&) = delete;
  Factor& operator=(const Factor&) = delete;
  mpz_srcptr get() const { return value_; }
  // Counts a use that needed no product.
  void Pass() const;

 private:
  friend void Multiply(mpz_ptr product, mpz_srcptr a, const Factor& b);
  friend void MultiplyLimbs(mp_limb_t* r, mpz_srcptr a, const Factor& b);
  friend void MultiplyHigh(mpz_ptr out, mpz_srcptr a, const Factor& b, mp_bitcnt_t shift);
  friend void MultiplyWrapped(mpz_ptr product, mpz_srcptr a, const Factor& b, mp_bitcnt_t n);
  friend void MultiplyWrappedBits(mpz_ptr out, mpz_srcptr a, const Factor& b, mp_bitcnt_t n, mp_bitcnt_t from,
                                  mp_bitcnt_t to);
  // The transforms while they are held, else nullptr.
  std::shared_ptr<const NttFactor> Transforms() const;
  // The transforms where a product by an an-limb operand takes the length
  // they were made at, else nullptr.
  std::shared_ptr<const NttFactor> TransformsFor(std::size_t an) const;
  // The same for a product modulo 2^n - 1: a Wrapped factor's transforms
  // when it was made for this n and the operand is not zero.
  std::shared_ptr<const NttFactor> CyclicTransformsFor(mp_bitcnt_t n, std::size_t an) const;

  mpz_srcptr value_;
  mp_bitcnt_t wrap_ = 0;  // N for a Wrapped factor, else 0
  std::size_t uses_ = 0;
  mutable std::mutex mutex_;
  // Shared with the products using it, so that dropping it never pulls it
  // from under one.
  mutable std::shared_ptr<const NttFactor> ntt_;
  mutable std::size_t used_ = 0;
};
// The reciprocals' factors (divide.h), all made before the first division,
// stay at up to 2^16 points (2 MiB): with 2^17, pasting the largest known
// prime in binary peaked 9 MB higher (684 MB), for 2 % of speed at 10
// million digits.
inline constexpr std::size_t kMaxFactorLength = std::size_t{1} << 16;

// out = floor(a b / 2^shift) or one less, for a, b >= 0: where the NTT
// makes the product, only the coefficients that reach its bits from
// `shift` up are summed (NttMultiplyHigh). out may be a or b.
void MultiplyHigh(mpz_ptr out, mpz_srcptr a, mpz_srcptr b, mp_bitcnt_t shift);
// The same by a factor, through its transforms when the product takes the
// length they were made at.
void MultiplyHigh(mpz_ptr out, mpz_srcptr a, const Factor& b, mp_bitcnt_t shift);

// product = a * b, the same as Multiply(product, a, b.get()); through the
// factor's transforms when the product takes the length they were made at.
// product may be a. Several threads may multiply by one factor at once.
void Multiply(mpz_ptr product, mpz_srcptr a, const Factor& b);
// The same into limbs, as MultiplyLimbs above.
void MultiplyLimbs(mp_limb_t* r, mpz_srcptr a, const Factor& b);

// Products modulo 2^N - 1, for steps whose result is known to be small, so
// that a residue gives it whole (divide.h): half the work of the whole
// product when the NTT makes them. WrapBits(n) is the N >= n to use: the
// NTT's cyclic length from kWrapNttBits, n below (where GMP makes the whole
// product and it is folded). There the cyclic product costs about what a
// whole one of two 300-limb operands does, half of GMP's whole product of
// two 600-limb ones; binary to decimal at 300,000 to 1,000,000 digits was
// 3 to 10 % faster than with the threshold at 1,000 limbs.
inline constexpr mp_bitcnt_t kWrapNttBits = 64 * 600;
mp_bitcnt_t WrapBits(mp_bitcnt_t n);
// out = value mod (2^N - 1), in [0, 2^N - 1), for value >= 0; out may be
// value.
void ReduceWrapped(mpz_ptr out, mpz_srcptr value, mp_bitcnt_t n);
// product = a * b mod (2^N - 1), in [0, 2^N - 1), for a and b in that range
// and N from WrapBits; product may be a or b.
void MultiplyWrapped(mpz_ptr product, mpz_srcptr a, mpz_srcptr b, mp_bitcnt_t n);
// The same by a Wrapped factor, through its transforms when it was made
// for this n.
void MultiplyWrapped(mpz_ptr product, mpz_srcptr a, const Factor& b, mp_bitcnt_t n);
// out = bits [from, to) of a * b mod (2^N - 1), or up to two less modulo
// 2^(to - from), for from < to <= N, when the bits of a * b from N up
// (folded onto the bottom) are below 2^from: through the factor's
// transforms only the coefficients that reach those bits are summed
// (NttMultiplyCyclicPart), so a carry from below the part, and one from
// the folded bits, may be lost. Elsewhere the bits are exact.
void MultiplyWrappedBits(mpz_ptr out, mpz_srcptr a, const Factor& b, mp_bitcnt_t n, mp_bitcnt_t from, mp_bitcnt_t to);

// GMP cannot report a failed allocation: it prints a message and aborts the
// program. Before a conversion, this asks the kernel for `bytes` of address
// space (a PROT_NONE, MAP_NORESERVE mapping, never touched, unmapped again)
// and throws std::bad_alloc when it is refused. Linux does not count such a
// mapping against memory or overcommit, so the probe fails only where the
// address space is limited (RLIMIT_AS: `ulimit -v`, `prlimit --as`, some
// containers and sandboxes); that is the case it turns from an abort into
// bad_alloc. Without such a limit, a machine short of memory still ends in
// the kernel's out-of-memory killer, as any program does. `bytes` must cover
// what the conversion allocates at its peak (see WorkingMemory).
void ReserveAddressSpace(std::size_t bytes);

// Bytes a conversion of `digits` digits from base `from` to base `to` needs
// at its peak, through GMP's own functions or through the tree on any number
// of threads: what it probes for. Counted: the caller's copy of the input
// and the output text, GMP's own copy of the input digits (mpz_set_str makes
// one, whatever the base), and 8 times the number's size in bytes for the
// number itself and the working space. Measured with counting allocation
// functions (mp_set_memory_functions) at 10,000 to 30,000,000 digits, GMP
// holds besides its copy of the digits at most 6.4 times the number's size
// (decimal to binary: the value, its powers of ten and FFT scratch), the
// tree on two threads at most 5.6 (both halves' work at once, the powers of
// five); 8 leaves room for FFT sizes that round up. tests/memory_test.cpp
// checks the measured peak against this.
std::size_t WorkingMemory(std::size_t digits, int from, int to);

}  // namespace convert::detail
