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
// its top half. An approximation off by c units gives one off by at most
// c^2/8 + 3/2 (the quadratic term, the flooring and the cut operands), so it
// stays within 4 units at every precision; a final product v d and the
// remainder 2^(m+p) - v d, divided by d (a quotient of a few units, linear
// cost), make v exact whatever the approximation.
//
// Division (Barrett's). a < 2^(m+p); a1 = floor(a / 2^(m-1)) (p + 1 bits);
// q' = floor(a1 v / 2^(p+1)), the high half of one product. Then
// q - 2 <= q' <= q for q = floor(a / d): v >= 2^(m+p)/d - 1 loses less than
// a1 / 2^(p+1) < 1 in a1 v / 2^(p+1), and the bits of a under 2^(m-1) less
// than 2^(m-1) / d <= 1, so a/d - a1 v / 2^(p+1) < 2 and q - q' <= 2; and
// q' <= a1 2^(m-1) / d <= a / d. So the remainder a - q' d lies in [0, 3d)
// and below 2^(m+2): only the low m + 2 bits of q' d are needed, and only
// the low m + 2 bits of q' enter them. At most two subtractions of d finish.
//
// Cost, with M(k) one product of two k-bit numbers and a of 2m + w bits
// (p = m + w): the quotient is a (p + 1)-bit square-size product, the
// remainder an (m + 2)-bit one; the reciprocal about 1.5 M(p) for the
// iteration and one p-by-m product for the final check. Below a measured
// size GMP's division (mpz_tdiv_qr) is used instead: there GMP's basecase
// and divide-and-conquer division beat the two products.
#pragma once

#include <gmp.h>

#include "convert/arithmetic.h"

namespace convert::detail {

// product = a * b; product is never a or b.
using MultiplyFunction = void (*)(mpz_ptr product, mpz_srcptr a, mpz_srcptr b);

// Divisors of fewer bits than this are handed to mpz_tdiv_qr.
inline constexpr mp_bitcnt_t kNewtonDivisorBits = 64 * 3'000;

// The reciprocal of one divisor, for dividing many dividends by it.
class Reciprocal {
 public:
  Reciprocal() = default;
  Reciprocal(const Reciprocal&) = delete;
  Reciprocal& operator=(const Reciprocal&) = delete;

  // Prepares division by `divisor` > 0 of dividends below 2^dividend_bits.
  // The divisor is not copied: it must stay alive and unchanged while this
  // divides. `multiply` makes every long product, here and in Divide.
  // `root`, when given, is prepared for a divisor whose square is `divisor`:
  // its reciprocal squared starts the iteration at half precision.
  void Prepare(mpz_srcptr divisor, mp_bitcnt_t dividend_bits, MultiplyFunction multiply = Multiply,
               const Reciprocal* root = nullptr);

  // quotient, remainder = a / divisor, a mod divisor, for a >= 0: the same
  // results as mpz_tdiv_qr. A dividend longer than Prepare was told goes to
  // mpz_tdiv_qr too. quotient and remainder must differ; either may be a.
  void Divide(mpz_ptr quotient, mpz_ptr remainder, mpz_srcptr a) const;

 private:
  mpz_srcptr divisor_ = nullptr;
  mp_bitcnt_t divisor_bits_ = 0;  // m
  mp_bitcnt_t precision_ = 0;     // p; 0 when GMP divides
  Integer inverse_;               // floor(2^(m+p) / divisor)
  MultiplyFunction multiply_ = Multiply;
};

}  // namespace convert::detail
