// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/divide.h"

#include <cassert>

namespace convert::detail {
namespace {

// Bits the divisor keeps beyond the precision asked for: cutting it there
// moves the approximation by at most 2^(2-8) units.
constexpr mp_bitcnt_t kGuardBits = 8;

// Precisions up to this are one GMP division of numbers this short.
constexpr mp_bitcnt_t kBaseBits = 64 * 150;

void PowerOfTwo(mpz_ptr out, mp_bitcnt_t exponent) {
  mpz_set_ui(out, 0);
  mpz_setbit(out, exponent);
}

// 2^n - 1, the modulus of the wrapped products (arithmetic.h).
void WrapModulus(mpz_ptr out, mp_bitcnt_t n) {
  PowerOfTwo(out, n);
  mpz_sub_ui(out, out, 1);
}

// value = its residue in [0, 2^n - 1), for value in (-(2^n - 1), 2^n - 1):
// a difference of two residues. `modulus` is set to 2^n - 1.
void Residue(mpz_ptr value, mp_bitcnt_t n, mpz_ptr modulus) {
  WrapModulus(modulus, n);
  if (mpz_sgn(value) < 0) mpz_add(value, value, modulus);
}

// value = the x with |x| < 2^(n-1) congruent to it modulo 2^n - 1, for
// value in (-(2^n - 1), 2^n - 1): a small signed number taken whole from a
// difference of residues.
void SignedResidue(mpz_ptr value, mp_bitcnt_t n) {
  Integer modulus;
  Residue(value, n, modulus.get());
  if (mpz_sizeinbase(value, 2) >= n && mpz_sgn(value) != 0) mpz_sub(value, value, modulus.get());
}

// 2^exponent - a * b for a, b >= 0, when it is known to be below 2^(n-3) in
// size: from the residues modulo 2^N - 1 (N = WrapBits(n)), half the work of
// the whole product a * b once the NTT makes it.
void SmallDifference(mpz_ptr out, mp_bitcnt_t exponent, mpz_srcptr a, mpz_srcptr b, mp_bitcnt_t n) {
  const mp_bitcnt_t wrap = WrapBits(n);
  Integer ar, br, product;
  ReduceWrapped(ar.get(), a, wrap);
  ReduceWrapped(br.get(), b, wrap);
  MultiplyWrapped(product.get(), ar.get(), br.get(), wrap);
  PowerOfTwo(out, exponent % wrap);  // 2^N = 1 modulo 2^N - 1
  mpz_sub(out, out, product.get());
  SignedResidue(out, wrap);
}

// product = a * b for a >= 0 and any b, through `multiply`, which is only
// ever given operands >= 0.
void SignedProduct(MultiplyFunction multiply, mpz_ptr product, mpz_srcptr a, mpz_ptr b) {
  const bool negative = mpz_sgn(b) < 0;
  mpz_abs(b, b);
  multiply(product, a, b);
  if (negative) mpz_neg(product, product);
}

// An approximation w of 2^f / d, for d's reciprocal at any precision.
struct Start {
  mpz_srcptr w;
  mp_bitcnt_t f;
};

// Reports a reciprocal's progress: after the step to precision h, the
// share 0.8 h / p of its making (the steps cost about 2 p together, and
// MakeExact the rest).
struct Steps {
  const ReciprocalSteps& report;
  mp_bitcnt_t precision;
  void Done(mp_bitcnt_t h) const {
    if (report) report(0.8 * static_cast<double>(h) / static_cast<double>(precision));
  }
};

// x = 2^(m+h) / d within a few units, for d > 0 of m bits: Newton's
// iteration from half the precision (see divide.h for the error bound),
// which is taken from `start` when given, else made the same way.
void Approximate(mpz_ptr x, mpz_srcptr d, mp_bitcnt_t h, MultiplyFunction multiply, const Steps& steps,
                 const Start* start = nullptr) {
  const mp_bitcnt_t whole_bits = mpz_sizeinbase(d, 2);
  mp_bitcnt_t m = whole_bits;
  Integer cut;
  if (m > h + kGuardBits) {
    // 2^(m+h) / d = 2^(m'+h) / (d / 2^(m-m')): only the top bits matter.
    mpz_fdiv_q_2exp(cut.get(), d, m - h - kGuardBits);
    d = cut.get();
    m = h + kGuardBits;
  }
  if (h <= kBaseBits) {
    PowerOfTwo(x, m + h);
    mpz_tdiv_q(x, x, d);
    steps.Done(h);
    return;
  }
  // y ~ 2^(m+l) / d; e = 2^(m+l) - y d, so that 1 - d y / 2^(m+l) =
  // e / 2^(m+l), and x = y 2^(h-l) + y e / 2^(m+2l-h). Only the top bits of
  // e reach the bits of x that count: the rest is cut before the product.
  const mp_bitcnt_t l = (h + 1) / 2 + 2;
  Integer y, e, product;
  if (start != nullptr) {
    // 2^(m+l) / d(cut) = 2^(m0+l) / d(whole) = w 2^(m0+l-f), m0 the whole bits.
    if (start->f >= whole_bits + l) {
      mpz_fdiv_q_2exp(y.get(), start->w, start->f - whole_bits - l);
    } else {
      mpz_mul_2exp(y.get(), start->w, whole_bits + l - start->f);
    }
  } else {
    Approximate(y.get(), d, l, multiply, steps);
  }
  // y is within 17 units of 2^(m+l) / d, so |e| < 17 d < 2^(m+5).
  SmallDifference(e.get(), m + l, y.get(), d, m + 8);
  const mp_bitcnt_t cut_bits = m + l > h + 2 ? m + l - h - 2 : 0;
  mpz_fdiv_q_2exp(e.get(), e.get(), cut_bits);
  SignedProduct(multiply, product.get(), y.get(), e.get());
  mpz_fdiv_q_2exp(product.get(), product.get(), m + 2 * l - h - cut_bits);
  mpz_mul_2exp(x, y.get(), h - l);
  mpz_add(x, x, product.get());
  steps.Done(h);
}

// The bits of v d under 2^(m + kWindowBits) decide v's correction.
constexpr mp_bitcnt_t kWindowBits = 16;

// A prime near 2^61: residues modulo it check the correction.
constexpr unsigned long kCheckPrime = (1ul << 61) - 1;

unsigned long MulMod(unsigned long a, unsigned long b) {
  return static_cast<unsigned long>(static_cast<unsigned __int128>(a) * b % kCheckPrime);
}

// v = floor(2^e / d), for v within 38 units of it (see divide.h) and d of m
// bits. The rest 2^e - v d is then below 2^(m+6) in size, so its residue
// modulo 2^N - 1 for N >= m + 16 gives it whole, sign included: a product
// the size of d instead of the whole v d. The rest is checked modulo a
// prime (2^e - v d - rest = 0 mod it); should v ever be further off than
// the window, the check fails and the whole product is made.
void MakeExact(mpz_ptr v, mpz_srcptr d, mp_bitcnt_t e, MultiplyFunction multiply) {
  Integer product, rest;
  SmallDifference(rest.get(), e, v, d, mpz_sizeinbase(d, 2) + kWindowBits);
  // 2^61 = 1 modulo the prime.
  const unsigned long expected = 1ul << (e % 61);
  const unsigned long got =
      (MulMod(mpz_fdiv_ui(v, kCheckPrime), mpz_fdiv_ui(d, kCheckPrime)) + mpz_fdiv_ui(rest.get(), kCheckPrime)) %
      kCheckPrime;
  if (got != expected) {
    multiply(product.get(), v, d);
    PowerOfTwo(rest.get(), e);
    mpz_sub(rest.get(), rest.get(), product.get());
  }
  mpz_fdiv_qr(product.get(), rest.get(), rest.get(), d);
  mpz_add(v, v, product.get());
}

}  // namespace

void Reciprocal::Prepare(mpz_srcptr divisor, mp_bitcnt_t dividend_bits, std::size_t divisions,
                         MultiplyFunction multiply, const Reciprocal* root, const ReciprocalSteps& report) {
  divisor_ = divisor;
  multiply_ = multiply;
  divisor_bits_ = mpz_sizeinbase(divisor, 2);
  precision_ = 0;
  inverse_factor_.reset();
  divisor_factor_.reset();
  if (divisor_bits_ < kNewtonDivisorBits || divisions == 0) return;
  if (divisor_bits_ < kNewtonAnyBits && divisions < kNewtonMinDivisions) return;
  precision_ = dividend_bits > divisor_bits_ ? dividend_bits - divisor_bits_ : 1;
  if (root == nullptr || root->precision_ == 0) {
    Approximate(inverse_.get(), divisor, precision_, multiply, Steps{report, precision_});
  } else {
    // v_root ~ 2^e / r, so v_root^2 ~ 2^(2e) / r^2 = 2^(2e) / divisor.
    Integer square;
    multiply(square.get(), root->inverse_.get(), root->inverse_.get());
    const Start start{square.get(), 2 * (root->divisor_bits_ + root->precision_)};
    Approximate(inverse_.get(), divisor, precision_, multiply, Steps{report, precision_}, &start);
  }
  MakeExact(inverse_.get(), divisor, divisor_bits_ + precision_, multiply);
  if (multiply == static_cast<MultiplyFunction>(Multiply)) {
    // Divide multiplies the top p + 1 bits of a dividend by the inverse,
    // and that quotient's residue by the divisor.
    inverse_factor_ = std::make_unique<Factor>(inverse_.get(), (precision_ + 1) / 64 + 1, divisions, kMaxFactorLength);
    divisor_factor_ =
        std::make_unique<Factor>(divisor, Factor::Wrapped{WrapBits(divisor_bits_ + 3)}, divisions, kMaxFactorLength);
  }
}

void Reciprocal::Divide(mpz_ptr quotient, mpz_ptr remainder, mpz_srcptr a) const {
  assert(quotient != remainder && mpz_sgn(a) >= 0);
  // Each division counts once on each factor, so that they are dropped
  // after the last (Factor in arithmetic.h).
  auto pass = [](const std::unique_ptr<Factor>& factor) {
    if (factor != nullptr) factor->Pass();
  };
  auto pass_both = [&] {
    pass(inverse_factor_);
    pass(divisor_factor_);
  };
  if (precision_ == 0 || mpz_sizeinbase(a, 2) > divisor_bits_ + precision_) {
    pass_both();
    mpz_tdiv_qr(quotient, remainder, a, divisor_);
    return;
  }
  if (mpz_cmp(a, divisor_) < 0) {
    pass_both();
    mpz_set(remainder, a);
    mpz_set_ui(quotient, 0);
    return;
  }
  // q' = floor(floor(a / 2^(m-1)) v / 2^(p+1)), then r = a - q' d computed
  // modulo 2^N - 1 for N >= m + 3, which holds it whole (0 <= r < 3d <
  // 2^(m+2)).
  const mp_bitcnt_t wrap = WrapBits(divisor_bits_ + 3);
  Integer q, r, part, product;
  mpz_fdiv_q_2exp(part.get(), a, divisor_bits_ - 1);
  if (inverse_factor_ != nullptr) {
    Multiply(product.get(), part.get(), *inverse_factor_);
  } else {
    multiply_(product.get(), part.get(), inverse_.get());
  }
  mpz_fdiv_q_2exp(q.get(), product.get(), precision_ + 1);
  ReduceWrapped(part.get(), q.get(), wrap);
  ReduceWrapped(r.get(), a, wrap);
  if (mpz_sgn(part.get()) == 0) {
    pass(divisor_factor_);
  } else {
    if (divisor_factor_ != nullptr) {
      MultiplyWrapped(product.get(), part.get(), *divisor_factor_, wrap);
    } else {
      MultiplyWrapped(product.get(), part.get(), divisor_, wrap);
    }
    mpz_sub(r.get(), r.get(), product.get());
    Residue(r.get(), wrap, product.get());
  }
  for (int step = 0; mpz_cmp(r.get(), divisor_) >= 0; ++step) {
    assert(step < 2);
    mpz_sub(r.get(), r.get(), divisor_);
    mpz_add_ui(q.get(), q.get(), 1);
  }
  mpz_swap(quotient, q.get());
  mpz_swap(remainder, r.get());
}

void Reciprocal::Fraction(mpz_ptr out, mpz_srcptr a, mp_bitcnt_t bits) const {
  assert(mpz_sgn(a) >= 0);
  const mp_bitcnt_t exponent = divisor_bits_ + precision_;
  // A use of both factors, as a division is (see Prepare).
  if (divisor_factor_ != nullptr) divisor_factor_->Pass();
  if (precision_ == 0 || mpz_sizeinbase(a, 2) + bits > exponent) {
    if (inverse_factor_ != nullptr) inverse_factor_->Pass();
    Integer shifted;
    mpz_mul_2exp(shifted.get(), a, bits);
    mpz_tdiv_q(out, shifted.get(), divisor_);
    return;
  }
  // a v / 2^(e-bits) is below a 2^bits / d by a (2^e/d - v) / 2^(e-bits)
  // < a 2^bits / 2^e < 1.
  // With the default multiplication Prepare made the inverse's factor.
  if (inverse_factor_ != nullptr) {
    MultiplyHigh(out, a, *inverse_factor_, exponent - bits);
    return;
  }
  Integer product;
  multiply_(product.get(), a, inverse_.get());
  mpz_fdiv_q_2exp(out, product.get(), exponent - bits);
}

}  // namespace convert::detail
