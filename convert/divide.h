// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the conversion library: division by a divisor fixed in advance,
// through a reciprocal computed once, with every long product going through
// a multiplication given by the caller (Multiply by default), so that the
// division becomes as fast as that multiplication.
//
// Reciprocal. For d > 0 of m bits (2^(m-1) <= d < 2^m) and dividends below
// 2^(m+p), the reciprocal is v = floor(2^(m+p) / d), p + 1 bits. It is found
// by Newton's iteration x' = x + x (1 - d x), which doubles the correct bits
// at each step: the approximation to h bits is made from one to h/2 + 2 bits
// (from the divisor cut to its top h + 8 bits), with one product of the
// half-precision value by the divisor and one of it by the error term cut to
// its top half; the first is needed only for its small difference from a
// power of two, which a product modulo 2^N - 1 (arithmetic.h, N >= m + 8)
// gives whole. An approximation off by c units gives one off by at most
// c^2/8 + 3/2 (the quadratic term, the flooring and the cut operands), so it
// stays within 4 units at every precision. When d is the square of a divisor
// r already prepared, v_r^2 gives the half-precision start in one square
// instead of the recursion (off by up to 17 units, so 38 after the step).
// Exact: the rest 2^(m+p) - v d = (2^(m+p)/d - v) d is then below
// 2^(m+6), so its residue modulo 2^N - 1 for N >= m + 16, from a product
// of the size of d, gives it whole, sign included; v += floor(rest / d)
// makes v exact. The rest is checked
// modulo 2^61 - 1 against v and d; if v were ever further off than the
// window allows, the check fails and the whole product v d is made instead.
//
// Division (Barrett's). a < 2^(m+p); a1 = floor(a / 2^(m-1)) (p + 1 bits);
// q' = floor(a1 v / 2^(p+1)), the high half of one product. Then
// q - 2 <= q' <= q for q = floor(a / d): v >= 2^(m+p)/d - 1 loses less than
// a1 / 2^(p+1) < 1 in a1 v / 2^(p+1), and the bits of a under 2^(m-1) less
// than 2^(m-1) / d <= 1, so a/d - a1 v / 2^(p+1) < 2 and q - q' <= 2; and
// q' <= a1 2^(m-1) / d <= a / d. So the remainder a - q' d lies in [0, 3d)
// and below 2^(m+2): its residue modulo 2^N - 1 for N >= m + 3 is the
// remainder itself, and needs only q' and d modulo 2^N - 1. At most two
// subtractions of d finish.
//
// Cost, counted in M(m), one product of two m-bit numbers, taking a product
// of a and b bits as (a + b) / 2m of it (as for a transform multiplication):
// for the tree's dividends of 2m + k bits by 5^k (p = 1.43 m), a division is
// 2.43 M(m) counted with whole products (a (p + 1)-bit square and an
// (m + 2)-by-m product, which the product modulo 2^N - 1 makes at about
// half its cost); a reciprocal 4.3 M(m) from scratch, 3.3 M(m) from the one
// below squared, a little less with the residues; the rest is linear.
// Prepared for several divisions with the default multiplication, the
// inverse's and the divisor's transforms are made once (Factor in
// arithmetic.h), and each division transforms only its own operands.
// Below kNewtonDivisorBits GMP's division (mpz_tdiv_qr) is used instead,
// and below kNewtonAnyBits for a few divisions: with GMP's products the two
// ways cost about the same there, and the NTT starts only at a thousand
// limbs.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "convert/arithmetic.h"

namespace convert::detail {

// product = a * b; product is never a or b.
using MultiplyFunction = void (*)(mpz_ptr product, mpz_srcptr a, mpz_srcptr b);

// Divisors of fewer bits than this are handed to mpz_tdiv_qr.
inline constexpr mp_bitcnt_t kNewtonDivisorBits = 64 * 600;

// Below kNewtonAnyBits a reciprocal is made only for this many divisions or
// more; from kNewtonAnyBits, where the NTT makes the products (arithmetic.h)
// faster than GMP's by half or more, for a single one. A reciprocal costs
// 3.3-4.8 M(m) and a division through it 2.5-2.7 M(m); GMP's division costs
// 2.7 M(m) at 50,000 digits, 12 at 500,000 and 17 at 5,000,000 (M(m) here
// the NTT's product, GMP's at 50,000). Measured by `convert_bench
// --benchmark_filter=division`, and in the tree on one thread at 100,000 to
// 10,000,000 digits: a single division of 1,800 limbs still lost 10 % with
// a reciprocal, two of 2,700 gained 40 %.
inline constexpr mp_bitcnt_t kNewtonAnyBits = 64 * 2'000;
inline constexpr std::size_t kNewtonMinDivisions = 8;

// Called while a reciprocal is made, after each Newton step, with the share
// of the making done (from 0 to 1, growing); may throw to stop it.
using ReciprocalSteps = std::function<void(double share)>;

// The reciprocal of one divisor, for dividing many dividends by it.
class Reciprocal {
 public:
  Reciprocal() = default;
  Reciprocal(const Reciprocal&) = delete;
  Reciprocal& operator=(const Reciprocal&) = delete;

  // Prepares `divisions` divisions by `divisor` > 0 of dividends below
  // 2^dividend_bits (a Fraction counts as one). The divisor is not copied:
  // it must stay alive and unchanged while this divides. `multiply` makes
  // every long product, here and in Divide. `root`, when given, is prepared
  // for a divisor whose square is `divisor`: its reciprocal squared starts
  // the iteration at half precision. More divisions than `divisions` still
  // divide right; the factors' transforms are dropped after that many.
  // `report`, when given, hears of each step.
  void Prepare(mpz_srcptr divisor, mp_bitcnt_t dividend_bits, std::size_t divisions,
               MultiplyFunction multiply = Multiply, const Reciprocal* root = nullptr,
               const ReciprocalSteps& report = nullptr);

  // quotient, remainder = a / divisor, a mod divisor, for a >= 0: the same
  // results as mpz_tdiv_qr. A dividend longer than Prepare was told goes to
  // mpz_tdiv_qr too. quotient and remainder must differ; either may be a.
  // Several threads may divide through one reciprocal at once.
  void Divide(mpz_ptr quotient, mpz_ptr remainder, mpz_srcptr a) const;

  // out = floor(a 2^bits / divisor) or up to two less, for a >= 0: a
  // quotient with `bits` bits after the point, from one product by the
  // inverse when a 2^bits < 2^(m+p) (the inverse is then off by less than
  // one unit in the product; with the default multiplication only the
  // product's high coefficients are summed, MultiplyHigh, which may lose
  // one more, through the inverse's transforms when Prepare kept them),
  // else from mpz_tdiv_q. out may be a. Several threads may call it at
  // once.
  void Fraction(mpz_ptr out, mpz_srcptr a, mp_bitcnt_t bits) const;

 private:
  mpz_srcptr divisor_ = nullptr;
  mp_bitcnt_t divisor_bits_ = 0;  // m
  mp_bitcnt_t precision_ = 0;     // p; 0 when GMP divides
  Integer inverse_;               // floor(2^(m+p) / divisor)
  MultiplyFunction multiply_ = Multiply;
  // With Multiply, for several divisions: the products by the inverse and
  // by the divisor (modulo 2^N - 1) through factors transformed once.
  std::unique_ptr<Factor> inverse_factor_, divisor_factor_;
};

}  // namespace convert::detail
