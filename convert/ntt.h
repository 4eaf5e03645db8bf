// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: multiplication of long natural numbers
// by a number-theoretic transform over four primes and the Chinese remainder
// theorem (Pollard's method, with Garner's reconstruction).
//
// Algorithm. Each operand is cut into coefficients of b bits; the product of
// the two polynomials is computed modulo each prime p_i by a cyclic
// convolution of length L = 2^k, 3 * 2^k or 5 * 2^k (a radix-3 or radix-5
// step with a twist, then three or five cyclic transforms of 2^k; a length
// between two powers of two then costs little more than its share), through
// a decimation-in-frequency transform whose outputs stay in bit-reversed
// order and an inverse that takes them in that order (so no permutation
// pass); the four residues of
// each coefficient are joined by Garner's method and the coefficients added
// at their bit offsets j * b. A coefficient v is cut from the limbs once,
// as v = lo + 2^50 hi (both exact in doubles), and reduced for each prime
// as lo + hi (2^50 mod p), four at a time; Garner's digits are made four
// at a time in doubles. The sum is linear in the digits: 64 coefficients at
// a time, each digit is packed at its offset into one of four short
// streams, which mpn_addmul_1 joins by Horner's rule.
//
// Exactness. The primes are p = c * 15 * 2^27 + 1 just below 2^50 (see
// ntt.cpp); their product P exceeds 2^199. A product coefficient is a sum
// of at most m = min(coefficients of a, of b) products of two b-bit numbers,
// so it is below m * 2^(2b); b is chosen with 2b + ceil(log2 m) <= 199, so
// every coefficient is below P and the CRT recovers it exactly. The length L
// is at least the number of product coefficients, so the cyclic convolution
// never wraps. For each product the shortest L is taken, and for it the
// fewest bits b (50 to 99) that fit; that is about 85 bits per coefficient
// when the length is tight. L is at most 2^kMaxLogLength; a product that
// needs more is left to GMP (NttLength says which, and Multiply asks).
//
// Arithmetic. Residues are kept in doubles, as exact integers. The
// portable path keeps them in [0, p) and multiplies modulo p with 64-bit
// integers and a floating-point quotient estimate; the AVX2+FMA path
// (x86-64, chosen at run time when the processor has both) computes the
// exact product as a high and a low double with FMA and reduces it with a
// rounded quotient, and inside the transforms lets values range over a
// few p, either sign, far below 2^53 (the bounds are in ntt_transform.h);
// the pointwise product and Garner's method take them into [0, p). Both
// give identical residues.
//
// Cost: O(n log n) for n limbs: 4 primes, each 3 transforms (2 for a
// square) of length L ~ 128 n / b. Scratch: 8 L bytes per prime and
// operand (about 6 times the product's size; half that for a square), and
// a twiddle table of at most 4 L bytes per prime, kept for later products.
// Products shorter than 2^15 points run on the calling thread, prime by
// prime, from a block kept per thread; longer ones cut their first operand
// by ranges of coefficients, run their primes (each cutting the second
// operand for itself), and then their reconstruction by ranges of
// coefficients, on the threads of the caller's oneTBB arena. Their scratch
// blocks stay in a pool for later products, until a product needs a larger
// one or ReleaseNttScratch is called; from 2^20 points the second operand's
// pages go back to the kernel as each prime is done.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <memory>

namespace convert::detail {

// Transform lengths are at most 2^kMaxLogLength.
inline constexpr int kMaxLogLength = 27;

// The transform length of an an-limb by bn-limb product (an, bn >= 1); 0
// when it would need more than 2^kMaxLogLength, and then NttMultiply cannot
// make it.
std::size_t NttLength(std::size_t an, std::size_t bn);

// r[0 .. an + bn) = a[0 .. an) * b[0 .. bn). r must not overlap a or b; a
// and b may be the same array (then a == b and an == bn is a square, made
// with one forward transform). Requires NttLength(an, bn) != 0. Throws
// std::bad_alloc when its scratch cannot be allocated.
void NttMultiply(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b, std::size_t bn);

// The forward transforms of one operand, made once for many products by
// it (the conversion tree multiplies every node of a level by the same
// power of five): each such product then cuts and transforms only its other
// operand, a third fewer transforms. Made at the transform length that a
// product by an operand of max_an limbs takes, which serves every shorter
// operand too; needs NttLength(max_an, bn) != 0. Holds 8 Length() bytes
// per prime until destroyed, from a block kept between conversions while
// that has room (see ntt.cpp). Throws std::bad_alloc as NttMultiply does.
class NttFactor {
 public:
  NttFactor(const mp_limb_t* b, std::size_t bn, std::size_t max_an);
  // For products modulo 2^N - 1 (NttMultiplyCyclic below), N =
  // NttCyclicBits(n) (not 0), b below 2^N.
  struct Cyclic {
    std::size_t n;
  };
  NttFactor(const mp_limb_t* b, std::size_t bn, Cyclic cyclic);
  ~NttFactor();
  NttFactor(const NttFactor&) = delete;
  NttFactor& operator=(const NttFactor&) = delete;

  bool Fits(std::size_t an) const { return an <= max_an_; }
  std::size_t Length() const;

  struct State;

 private:
  friend void NttMultiply(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const NttFactor& b);
  friend void NttMultiplyCyclic(mp_limb_t* r, std::size_t n, const mp_limb_t* a, std::size_t an, const NttFactor& b);
  friend struct NttPart NttMultiplyHigh(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const NttFactor& b,
                                        std::size_t from);
  friend struct NttPart NttMultiplyCyclicPart(mp_limb_t* r, std::size_t n, const mp_limb_t* a, std::size_t an,
                                              const NttFactor& b, std::size_t from, std::size_t to);
  std::size_t max_an_;
  std::unique_ptr<State> state_;
};

// r[0 .. an + bn) = a[0 .. an) * b, for b.Fits(an); r must not overlap a.
// Several threads may multiply by one factor at once.
void NttMultiply(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const NttFactor& b);

// Products modulo 2^N - 1. The cyclic convolution of length L, evaluated at
// 2^b, is the product modulo 2^(L b) - 1: an operand below 2^N has at most
// L coefficients, no product needs zero padding, and the transforms are
// about half as long as for the whole product. The same bound keeps the
// coefficients exact (at most L terms each). NttCyclicBits(n) is the N >= n
// that such a product uses (0 when it would need a length beyond
// 2^kMaxLogLength); NttCyclicLimbs(n) the limbs it writes.
std::size_t NttCyclicBits(std::size_t n);
std::size_t NttCyclicLimbs(std::size_t n);
// Its transform length L.
std::size_t NttCyclicLength(std::size_t n);

// r[0 .. NttCyclicLimbs(n)) = a number congruent to a * b modulo 2^N - 1
// (N = NttCyclicBits(n), not 0), below 2^(N + 200): the caller folds it.
// a and b are below 2^N, in an and bn >= 1 limbs; r must not overlap them.
// Throws std::bad_alloc as NttMultiply does.
void NttMultiplyCyclic(mp_limb_t* r, std::size_t n, const mp_limb_t* a, std::size_t an, const mp_limb_t* b,
                       std::size_t bn);
// The same by a factor made for products modulo 2^N - 1 with this n.
void NttMultiplyCyclic(mp_limb_t* r, std::size_t n, const mp_limb_t* a, std::size_t an, const NttFactor& b);

// The part of such a product by a factor that bits [from, to) of it need:
// r[0 .. limbs) = the sum of the cyclic convolution's coefficients that can
// reach those bits, each at its offset less `origin` (a multiple of 64, at
// most from). With X the sum of all the coefficients (which NttMultiplyCyclic
// writes), r 2^origin = X - L - H with 0 <= L < 2^from and H a multiple of
// 2^to: its bits [from, to) are X's, or one less (modulo 2^(to - from)), a
// carry from below lost. Only those coefficients are reconstructed. r must
// hold NttCyclicLimbs(n) limbs.
struct NttPart {
  std::size_t origin, limbs;
};
NttPart NttMultiplyCyclicPart(mp_limb_t* r, std::size_t n, const mp_limb_t* a, std::size_t an, const NttFactor& b,
                              std::size_t from, std::size_t to);

// The same for a whole product, from bit `from` up: r[0 .. limbs) with r
// 2^origin = a b - L, 0 <= L < 2^from; r must hold an + bn limbs.
// Requires NttLength(an, bn) != 0.
NttPart NttMultiplyHigh(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b, std::size_t bn,
                        std::size_t from);
// The same by a factor, for b.Fits(an); r must hold an + bn limbs.
NttPart NttMultiplyHigh(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const NttFactor& b, std::size_t from);

// Frees the scratch blocks that finished products left for later ones (see
// ntt.cpp); products under way keep theirs.
void ReleaseNttScratch();

// Which arithmetic the transforms use. kAuto: AVX2+FMA where the processor
// has them, the portable code otherwise. Tests force each; a forced
// kVector on a processor without them falls back to the portable code.
enum class NttPath { kAuto, kPortable, kVector };
void SetNttPath(NttPath path);
// Whether the vector path is compiled in and the processor can run it.
bool NttVectorAvailable();

}  // namespace convert::detail
