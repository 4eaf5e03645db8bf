// SPDX-License-Identifier: GPL-3.0-or-later
// Division through a precomputed reciprocal against GMP's mpz_tdiv_qr: the
// tree's divisors (powers of five) and dividends, divisors of every shape,
// and the dividends where a quotient estimate is most likely to be off.
#include "convert/divide.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using convert::detail::Integer;
using convert::detail::kNewtonAnyBits;
using convert::detail::kNewtonDivisorBits;
using convert::detail::kNewtonMinDivisions;
using convert::detail::Reciprocal;

// mpz_mul, refusing what a faster multiplication behind Multiply may not be
// given: a negative operand, or the product in place of an operand.
void CheckedMultiply(mpz_ptr product, mpz_srcptr a, mpz_srcptr b) {
  EXPECT_GE(mpz_sgn(a), 0);
  EXPECT_GE(mpz_sgn(b), 0);
  EXPECT_NE(static_cast<const void*>(product), static_cast<const void*>(a));
  EXPECT_NE(static_cast<const void*>(product), static_cast<const void*>(b));
  mpz_mul(product, a, b);
}

class RandomNumbers {
 public:
  RandomNumbers() { gmp_randinit_mt(state_); }
  ~RandomNumbers() { gmp_randclear(state_); }
  // Uniform below 2^bits.
  void Uniform(mpz_ptr out, mp_bitcnt_t bits) { mpz_urandomb(out, state_, bits); }
  // Long runs of ones and zeros, below 2^bits: the carries' worst cases.
  void Runs(mpz_ptr out, mp_bitcnt_t bits) { mpz_rrandomb(out, state_, bits); }

 private:
  gmp_randstate_t state_;
};

// The dividends that stress the quotient estimate for divisor d, all below
// 2^dividend_bits: zero, below d, d itself, exact multiples and one either
// side of them, the largest remainder, all ones, random and long runs.
std::deque<Integer> Dividends(mpz_srcptr d, mp_bitcnt_t dividend_bits, RandomNumbers& random) {
  std::deque<Integer> out;
  Integer a, q;
  auto add = [&](mpz_srcptr value) {
    if (mpz_sgn(value) < 0 || mpz_sizeinbase(value, 2) > dividend_bits) return;
    mpz_set(out.emplace_back().get(), value);
  };
  mpz_set_ui(a.get(), 0);
  add(a.get());
  mpz_sub_ui(a.get(), d, 1);
  add(a.get());
  add(d);
  const mp_bitcnt_t quotient_bits = dividend_bits - mpz_sizeinbase(d, 2);
  for (int round = 0; round < 3; ++round) {
    // The largest quotient, then random ones with and without long runs.
    if (round == 0) {
      mpz_set_ui(q.get(), 0);
      mpz_setbit(q.get(), quotient_bits);
      mpz_sub_ui(q.get(), q.get(), 1);
    } else if (round == 1) {
      random.Uniform(q.get(), quotient_bits);
    } else {
      random.Runs(q.get(), quotient_bits);
    }
    mpz_mul(a.get(), d, q.get());
    add(a.get());  // d q exactly
    mpz_sub_ui(a.get(), a.get(), 1);
    add(a.get());  // d q - 1
    mpz_add(a.get(), a.get(), d);
    add(a.get());  // d q + d - 1: the largest remainder
  }
  mpz_set_ui(a.get(), 0);
  mpz_setbit(a.get(), dividend_bits);
  mpz_sub_ui(a.get(), a.get(), 1);
  add(a.get());  // all limbs ones
  random.Uniform(a.get(), dividend_bits);
  add(a.get());
  random.Runs(a.get(), dividend_bits);
  add(a.get());
  return out;
}

// Every dividend of Dividends through `reciprocal`, against mpz_tdiv_qr;
// also with the remainder, then the quotient, written over the dividend.
void ExpectSameAsGmp(const Reciprocal& reciprocal, mpz_srcptr d, mp_bitcnt_t dividend_bits, RandomNumbers& random) {
  for (Integer& a : Dividends(d, dividend_bits, random)) {
    Integer q, r, gmp_q, gmp_r;
    mpz_tdiv_qr(gmp_q.get(), gmp_r.get(), a.get(), d);
    reciprocal.Divide(q.get(), r.get(), a.get());
    ASSERT_EQ(mpz_cmp(q.get(), gmp_q.get()), 0) << "dividend bits " << mpz_sizeinbase(a.get(), 2);
    ASSERT_EQ(mpz_cmp(r.get(), gmp_r.get()), 0) << "dividend bits " << mpz_sizeinbase(a.get(), 2);
    Integer copy;
    mpz_set(copy.get(), a.get());
    reciprocal.Divide(q.get(), copy.get(), copy.get());
    ASSERT_EQ(mpz_cmp(copy.get(), gmp_r.get()), 0) << "remainder written over the dividend";
    reciprocal.Divide(a.get(), r.get(), a.get());
    ASSERT_EQ(mpz_cmp(a.get(), gmp_q.get()), 0) << "quotient written over the dividend";
  }
}

// The tree's shape: d = 5^k, dividends below 10^(2k) / 2^k < 2^(2m + k) for
// m the bits of 5^k, the reciprocal started, as the tree does, from that of
// 5^(k/2) when that one is long enough to have one. From just below the size
// where GMP stops dividing to several levels of the Newton iteration.
TEST(Reciprocal, PowersOfFiveAtTheTreesShapes) {
  RandomNumbers random;
  const auto five_bits = std::log2(5.0);
  for (const double scale : {0.99, 1.0, 1.01, 1.7, 2.02, 4.3}) {
    const unsigned long k = 2 * static_cast<unsigned long>(scale * kNewtonDivisorBits / five_bits / 2);
    SCOPED_TRACE("5^" + std::to_string(k));
    Integer half, d;
    mpz_ui_pow_ui(half.get(), 5, k / 2);
    mpz_mul(d.get(), half.get(), half.get());
    Reciprocal root, reciprocal;
    root.Prepare(half.get(), 2 * mpz_sizeinbase(half.get(), 2) + k / 2, kNewtonMinDivisions, CheckedMultiply);
    const mp_bitcnt_t dividend_bits = 2 * mpz_sizeinbase(d.get(), 2) + k;
    reciprocal.Prepare(d.get(), dividend_bits, kNewtonMinDivisions, CheckedMultiply, &root);
    ExpectSameAsGmp(reciprocal, d.get(), dividend_bits, random);
  }
}

// Fraction, the scaled tree's start: floor(a 2^bits / d) or up to two less,
// for the root's shape (a below 10^k, bits making k log2 10 bits after the
// point, the reciprocal made with more bits than the division needs), where
// GMP divides and where the inverse's product does, whole (a checked
// multiplication) or from its high coefficients alone (the default one),
// and for many uses through the inverse's transforms made once, as the
// tree's root prepares them (there for three); also written over a. The
// reciprocal's steps are reported with shares that grow up to 1.
TEST(Reciprocal, FractionIsTheQuotientOrUpToTwoLess) {
  RandomNumbers random;
  const auto five_bits = std::log2(5.0);
  const auto ntt_multiply = static_cast<convert::detail::MultiplyFunction>(convert::detail::Multiply);
  struct Row {
    double scale;
    convert::detail::MultiplyFunction multiply;
    std::size_t uses;
  };
  for (const Row& row : {Row{0.5, CheckedMultiply, 1}, Row{2.02, CheckedMultiply, 1}, Row{4.3, CheckedMultiply, 1},
                         Row{8.0, CheckedMultiply, 1}, Row{4.3, ntt_multiply, 1}, Row{8.0, ntt_multiply, 1},
                         Row{8.0, ntt_multiply, 100}}) {
    const auto k = static_cast<unsigned long>(row.scale * kNewtonDivisorBits / five_bits);
    SCOPED_TRACE("5^" + std::to_string(k) + ", " + std::to_string(row.uses) + " uses");
    Integer d, ten;
    mpz_ui_pow_ui(d.get(), 5, k);
    mpz_ui_pow_ui(ten.get(), 10, k);
    std::vector<double> shares;
    Reciprocal reciprocal;
    reciprocal.Prepare(d.get(), 2 * mpz_sizeinbase(d.get(), 2) + k + 192, row.uses, row.multiply, nullptr,
                       [&shares](double share) { shares.push_back(share); });
    for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_GE(shares[i], shares[i - 1]);
    for (const double share : shares) EXPECT_TRUE(share >= 0 && share <= 1) << share;
    // For one division, a reciprocal is made only from kNewtonAnyBits.
    EXPECT_EQ(shares.empty(), mpz_sizeinbase(d.get(), 2) < kNewtonAnyBits);
    const auto bits = static_cast<mp_bitcnt_t>(static_cast<double>(k) * std::log2(10.0)) + 129 - k;
    for (Integer& a : Dividends(d.get(), static_cast<mp_bitcnt_t>(mpz_sizeinbase(ten.get(), 2)), random)) {
      if (mpz_cmp(a.get(), ten.get()) >= 0) continue;
      Integer exact, out;
      mpz_mul_2exp(exact.get(), a.get(), bits);
      mpz_tdiv_q(exact.get(), exact.get(), d.get());
      reciprocal.Fraction(out.get(), a.get(), bits);
      mpz_sub(out.get(), exact.get(), out.get());
      EXPECT_TRUE(mpz_cmp_ui(out.get(), 2) <= 0 && mpz_sgn(out.get()) >= 0) << "a bits " << mpz_sizeinbase(a.get(), 2);
      reciprocal.Fraction(a.get(), a.get(), bits);
      mpz_sub(out.get(), exact.get(), a.get());
      EXPECT_TRUE(mpz_cmp_ui(out.get(), 2) <= 0 && mpz_sgn(out.get()) >= 0) << "written over a";
    }
  }
}

// With the default multiplication and several divisions, the products by
// the inverse and by the divisor go through factors transformed once (at
// a short, a three-part and a long, multi-thread length); the results
// are still GMP's, divisions from two threads at once included.
TEST(Reciprocal, FactorsForManyDivisionsGiveGmpsResults) {
  RandomNumbers random;
  for (const mp_bitcnt_t bits : {mp_bitcnt_t{64 * 2'500}, mp_bitcnt_t{64 * 7'000}, mp_bitcnt_t{64 * 60'000}}) {
    SCOPED_TRACE(bits);
    Integer d;
    random.Uniform(d.get(), bits);
    mpz_setbit(d.get(), bits - 1);
    const mp_bitcnt_t dividend_bits = 2 * bits + bits / 2;
    Reciprocal reciprocal;
    reciprocal.Prepare(d.get(), dividend_bits, kNewtonMinDivisions);
    ExpectSameAsGmp(reciprocal, d.get(), dividend_bits, random);
    Integer a, b;
    random.Uniform(a.get(), dividend_bits);
    random.Runs(b.get(), dividend_bits);
    auto check = [&](mpz_srcptr dividend) {
      Integer q, r, gmp_q, gmp_r;
      mpz_tdiv_qr(gmp_q.get(), gmp_r.get(), dividend, d.get());
      reciprocal.Divide(q.get(), r.get(), dividend);
      EXPECT_EQ(mpz_cmp(q.get(), gmp_q.get()), 0);
      EXPECT_EQ(mpz_cmp(r.get(), gmp_r.get()), 0);
    };
    std::thread other([&] { check(a.get()); });
    check(b.get());
    other.join();
  }
}

// A start from the wrong divisor's reciprocal, far off the right one, costs
// time but still gives GMP's results.
TEST(Reciprocal, WrongStartStillExact) {
  RandomNumbers random;
  Integer wrong, d;
  mpz_ui_pow_ui(wrong.get(), 3, kNewtonDivisorBits);
  mpz_ui_pow_ui(d.get(), 5, kNewtonDivisorBits);
  Reciprocal root, reciprocal;
  root.Prepare(wrong.get(), 3 * mpz_sizeinbase(wrong.get(), 2), kNewtonMinDivisions, CheckedMultiply);
  const mp_bitcnt_t dividend_bits = 2 * mpz_sizeinbase(d.get(), 2) + kNewtonDivisorBits;
  reciprocal.Prepare(d.get(), dividend_bits, kNewtonMinDivisions, CheckedMultiply, &root);
  ExpectSameAsGmp(reciprocal, d.get(), dividend_bits, random);
}

// Divisors of other shapes: the smallest and the largest of their length
// (the estimate's two extremes), random ones and ones with long runs, with
// quotients shorter than, as long as and longer than the divisor.
TEST(Reciprocal, DivisorsOfEveryShape) {
  RandomNumbers random;
  for (const mp_bitcnt_t bits : {kNewtonDivisorBits, kNewtonDivisorBits + 63, 3 * kNewtonDivisorBits + 1}) {
    for (const char* shape : {"power_of_two", "all_ones", "random", "runs"}) {
      for (const double quotient_share : {0.01, 1.0, 2.5}) {
        SCOPED_TRACE(std::string(shape) + " of " + std::to_string(bits) + " bits, quotient " +
                     std::to_string(quotient_share) + " of it");
        Integer d;
        const std::string kind = shape;
        if (kind == "power_of_two" || kind == "all_ones") {
          mpz_set_ui(d.get(), 0);
          mpz_setbit(d.get(), kind == "all_ones" ? bits : bits - 1);
          if (kind == "all_ones") mpz_sub_ui(d.get(), d.get(), 1);
        } else {
          do {
            kind == "random" ? random.Uniform(d.get(), bits) : random.Runs(d.get(), bits);
          } while (mpz_sizeinbase(d.get(), 2) != bits);
        }
        const mp_bitcnt_t dividend_bits = bits + static_cast<mp_bitcnt_t>(quotient_share * bits) + 1;
        Reciprocal reciprocal;
        reciprocal.Prepare(d.get(), dividend_bits, kNewtonMinDivisions, CheckedMultiply);
        ExpectSameAsGmp(reciprocal, d.get(), dividend_bits, random);
      }
    }
  }
}

// Short divisors, and reciprocals for too few divisions to pay, go to GMP;
// a dividend longer than the reciprocal was made for is still divided exactly.
TEST(Reciprocal, GmpDividesWhereNoReciprocalIsMade) {
  RandomNumbers random;
  struct Row {
    const char* name;
    mp_bitcnt_t divisor_bits, prepared_bits, dividend_bits;
    std::size_t divisions;
  };
  constexpr mp_bitcnt_t kBits = kNewtonDivisorBits;
  constexpr std::size_t kEnough = kNewtonMinDivisions;
  // clang-format off
  const Row rows[] = {
      {"one_bit",              1,         64,        64,              kEnough},
      {"one_limb",             64,        1000,      1000,            kEnough},
      {"just_below_newton",    kBits - 1, 3 * kBits, 3 * kBits,       kEnough},
      {"too_few_divisions",    kBits,     3 * kBits, 3 * kBits,       kEnough - 1},
      {"longer_than_prepared", kBits,     2 * kBits, 2 * kBits + 100, kEnough},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Integer d;
    do {
      random.Uniform(d.get(), row.divisor_bits);
    } while (mpz_sgn(d.get()) == 0 || mpz_sizeinbase(d.get(), 2) != row.divisor_bits);
    Reciprocal reciprocal;
    reciprocal.Prepare(d.get(), row.prepared_bits, row.divisions, CheckedMultiply);
    ExpectSameAsGmp(reciprocal, d.get(), row.dividend_bits, random);
  }
}

}  // namespace
