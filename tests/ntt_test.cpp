// SPDX-License-Identifier: GPL-3.0-or-later
// The NTT multiplication against GMP's mpz_mul, on the portable and on the
// vector arithmetic: operand shapes that stress the carries and the bound on
// the coefficients, every change of transform length, squares, unbalanced
// operands, and Multiply's choice between the two; the products modulo
// 2^N - 1.
#include "convert/ntt.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "convert/arithmetic.h"

namespace {

using convert::detail::Integer;
using convert::detail::MultiplyWrapped;
using convert::detail::NttCyclicBits;
using convert::detail::NttCyclicLimbs;
using convert::detail::NttLength;
using convert::detail::NttMultiply;
using convert::detail::NttMultiplyCyclic;
using convert::detail::NttPath;
using convert::detail::ReduceWrapped;
using convert::detail::WrapBits;

using Limbs = std::vector<mp_limb_t>;

// Operand shapes: random limbs; all ones (every coefficient at its largest,
// so every product coefficient near the bound); a power of two; random with
// a run of zero limbs in the middle (whole coefficients zero).
Limbs Operand(const std::string& shape, std::size_t n, std::mt19937_64& rng) {
  Limbs x(n);
  if (shape == "ones") {
    x.assign(n, ~mp_limb_t{0});
  } else if (shape == "power_of_two") {
    x.back() = mp_limb_t{1} << (rng() % 64);
  } else {
    for (mp_limb_t& limb : x) limb = rng();
    if (shape == "zero_run")
      std::fill(x.begin() + static_cast<std::ptrdiff_t>(n / 4), x.begin() + static_cast<std::ptrdiff_t>(n / 2), 0);
  }
  if (x.back() == 0) x.back() = 1;
  return x;
}

Limbs GmpProduct(const Limbs& a, const Limbs& b) {
  Limbs r(a.size() + b.size());
  if (a.size() >= b.size()) {
    mpn_mul(r.data(), a.data(), static_cast<mp_size_t>(a.size()), b.data(), static_cast<mp_size_t>(b.size()));
  } else {
    mpn_mul(r.data(), b.data(), static_cast<mp_size_t>(b.size()), a.data(), static_cast<mp_size_t>(a.size()));
  }
  return r;
}

Limbs NttProduct(const Limbs& a, const Limbs& b) {
  Limbs r(a.size() + b.size(), 0x5A5A5A5A5A5A5A5Aull);
  NttMultiply(r.data(), a.data(), a.size(), &a == &b ? a.data() : b.data(), b.size());
  return r;
}

// Each test runs once on each arithmetic; the vector one is skipped where
// the processor lacks AVX2 or FMA.
class NttAgainstGmp : public testing::TestWithParam<NttPath> {
 protected:
  void SetUp() override {
    if (GetParam() == NttPath::kVector && !convert::detail::NttVectorAvailable()) GTEST_SKIP() << "no AVX2+FMA";
    convert::detail::SetNttPath(GetParam());
  }
  void TearDown() override { convert::detail::SetNttPath(NttPath::kAuto); }

  void ExpectProduct(const Limbs& a, const Limbs& b) {
    ASSERT_NE(NttLength(a.size(), b.size()), 0u);
    EXPECT_TRUE(NttProduct(a, b) == GmpProduct(a, b))
        << a.size() << " x " << b.size() << " limbs, length " << NttLength(a.size(), b.size());
  }
};

TEST_P(NttAgainstGmp, ShapesAndSizes) {
  std::mt19937_64 rng(21);
  // clang-format off
  const std::pair<std::size_t, std::size_t> kSizes[] = {
      {1, 1}, {2, 1}, {3, 3}, {7, 5}, {16, 16}, {33, 31}, {100, 1}, {1, 100},
      {1000, 999}, {4096, 4096}, {5000, 3000}, {3000, 17}, {65536, 65535}, {100'000, 70'000},
  };
  // clang-format on
  for (const auto& [an, bn] : kSizes) {
    for (const std::string shape : {"random", "ones", "power_of_two", "zero_run"}) {
      SCOPED_TRACE(shape);
      ExpectProduct(Operand(shape, an, rng), Operand(shape, bn, rng));
    }
  }
}

// Balanced sizes where the transform length doubles, and one limb either
// side: the last size of a length packs the most bits per coefficient.
TEST_P(NttAgainstGmp, EveryLengthBoundary) {
  std::mt19937_64 rng(22);
  std::size_t previous = NttLength(1, 1);
  for (std::size_t n = 2; n <= (std::size_t{1} << 18); ++n) {
    const std::size_t length = NttLength(n, n);
    if (length == previous) continue;
    previous = length;
    for (const std::size_t size : {n - 1, n, n + 1}) {
      SCOPED_TRACE(size);
      ExpectProduct(Operand("ones", size, rng), Operand("ones", size, rng));
      ExpectProduct(Operand("random", size, rng), Operand("random", size + 1, rng));
    }
  }
}

// A square is made with one forward transform when both operands are the
// same array, and must equal the product of two equal copies.
TEST_P(NttAgainstGmp, Squares) {
  std::mt19937_64 rng(23);
  for (const std::size_t n : {1, 9, 2048, 30'000}) {
    for (const std::string shape : {"random", "ones"}) {
      const Limbs a = Operand(shape, n, rng), copy = a;
      const Limbs expected = GmpProduct(a, copy);
      EXPECT_TRUE(NttProduct(a, a) == expected) << n;
      EXPECT_TRUE(NttProduct(a, copy) == expected) << n;
    }
  }
}

TEST_P(NttAgainstGmp, RandomSizesUpToMillionsOfLimbs) {
  std::mt19937_64 rng(24);
  for (int log = 3; log <= 22; ++log) {
    std::uniform_int_distribution<std::size_t> size(std::size_t{1} << (log - 1), std::size_t{1} << log);
    const std::size_t an = size(rng), bn = log % 3 == 0 ? size(rng) / 3 + 1 : size(rng);
    // The portable arithmetic is slower; it stops at a million limbs.
    if (GetParam() == NttPath::kPortable && log > 20) continue;
    ExpectProduct(Operand("random", an, rng), Operand("random", bn, rng));
  }
}

// Long products keep their scratch blocks for later ones. Two threads
// multiplying at once, in sizes that grow and shrink, with the kept blocks
// freed now and then, must each get their own blocks.
TEST_P(NttAgainstGmp, ProductsAtOnceShareKeptScratch) {
  // clang-format off
  const std::pair<std::size_t, std::size_t> kSizes[] = {
      {30'000, 30'000}, {70'000, 50'000}, {25'000, 40'000}, {70'000, 70'000}, {30'000, 26'000},
  };
  // clang-format on
  auto run = [&](unsigned seed) {
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 2; ++round) {
      for (const auto& [an, bn] : kSizes) {
        ExpectProduct(Operand("random", an, rng), Operand("ones", bn, rng));
        if (seed == 1 && round == 0) convert::detail::ReleaseNttScratch();
      }
    }
  };
  std::thread other(run, 2);
  run(1);
  other.join();
}

// a * b modulo 2^n - 1 by GMP.
void GmpWrapped(mpz_ptr out, mpz_srcptr a, mpz_srcptr b, mp_bitcnt_t n) {
  Integer modulus;
  mpz_setbit(modulus.get(), n);
  mpz_sub_ui(modulus.get(), modulus.get(), 1);
  mpz_mul(out, a, b);
  mpz_mod(out, out, modulus.get());
}

// An operand below 2^n - 1 in a shape: random, every bit set but the lowest
// (coefficients at their largest), one bit.
void WrappedOperand(mpz_ptr x, const std::string& shape, mp_bitcnt_t n, gmp_randstate_t state) {
  mpz_set_ui(x, 0);
  if (shape == "ones") {
    mpz_setbit(x, n);
    mpz_sub_ui(x, x, 2);
  } else if (shape == "power_of_two") {
    mpz_setbit(x, n - 1);
  } else {
    mpz_urandomb(x, state, n - 1);
  }
}

// The cyclic product, folded, equals the product modulo 2^N - 1 at every
// change of its length and coefficient size, in the one-thread and the
// ranged (long) ways, squares included.
TEST_P(NttAgainstGmp, CyclicProductsAreModuloTwoToTheN) {
  gmp_randstate_t state;
  gmp_randinit_default(state);
  std::vector<mp_bitcnt_t> sizes = {1, 63, 64, 65, 1000, 3'000'000};
  // Within one length L, N grows by L with each bit per coefficient; a
  // different step is a change of length.
  std::size_t previous = 0, step = 0;
  for (mp_bitcnt_t n = 2; n <= (mp_bitcnt_t{1} << 20); ++n) {
    const std::size_t bits = NttCyclicBits(n);
    if (bits == previous) continue;
    if (bits - previous != step) sizes.insert(sizes.end(), {n - 1, n});
    step = bits - previous;
    previous = bits;
  }
  for (const mp_bitcnt_t n : sizes) {
    const mp_bitcnt_t wrap = NttCyclicBits(n);
    ASSERT_GE(wrap, n);
    for (const std::string shape : {"random", "ones", "power_of_two"}) {
      Integer a, b, expected, got;
      WrappedOperand(a.get(), shape, wrap, state);
      WrappedOperand(b.get(), shape, wrap, state);
      for (const bool square : {false, true}) {
        mpz_srcptr other = square ? a.get() : b.get();
        GmpWrapped(expected.get(), a.get(), other, wrap);
        const std::size_t rn = NttCyclicLimbs(n);
        Limbs r(rn, 0x5A5A5A5A5A5A5A5Aull);
        NttMultiplyCyclic(r.data(), n, mpz_limbs_read(a.get()), mpz_size(a.get()), mpz_limbs_read(other),
                          mpz_size(other));
        mpz_import(got.get(), rn, -1, sizeof(mp_limb_t), 0, 0, r.data());
        ReduceWrapped(got.get(), got.get(), wrap);
        EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << shape << (square ? " square, " : ", ") << n << " bits";
      }
    }
  }
  gmp_randclear(state);
}

// Products by a factor's transforms, made once at the length of the
// longest operand: that operand, shorter ones down to a single limb, and
// all-ones operands at the coefficient bound; short and long (ranged,
// multi-thread) lengths, the factor the shorter or the longer operand.
TEST_P(NttAgainstGmp, ProductsByAFactorMatchWholeProducts) {
  std::mt19937_64 rng(23);
  struct Row {
    const char* name;
    std::size_t bn, max_an;
  };
  const Row rows[] = {
      {"short_length", 700, 1000},
      {"factor_longer", 3000, 900},
      {"three_length", 1500, 1500},
      {"long_length", 40'000, 60'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string shape : {"random", "ones"}) {
      const Limbs b = Operand(shape, row.bn, rng);
      const convert::detail::NttFactor factor(b.data(), b.size(), row.max_an);
      for (const std::size_t an : {row.max_an, row.max_an - 1, row.max_an / 2, std::size_t{1}}) {
        ASSERT_TRUE(factor.Fits(an));
        const Limbs a = Operand(shape, an, rng);
        Limbs r(an + b.size(), 0x5A5A5A5A5A5A5A5Aull);
        NttMultiply(r.data(), a.data(), an, factor);
        EXPECT_TRUE(r == GmpProduct(a, b)) << shape << ", " << an << " limbs";
      }
      EXPECT_FALSE(factor.Fits(row.max_an + 1));
    }
  }
}

// The part of a cyclic product that a window of bits needs, against the
// whole one (before folding, as both are written): the window's bits equal
// the whole sum's or one less. Windows from the bottom (nothing skipped),
// in the middle, at the top and a few bits wide, on a short length and a
// long (ranged) one, with all-ones operands at the coefficient bound.
TEST_P(NttAgainstGmp, CyclicPartsHoldTheirWindowsBits) {
  gmp_randstate_t state;
  gmp_randinit_default(state);
  for (const mp_bitcnt_t n : {mp_bitcnt_t{200'000}, mp_bitcnt_t{3'000'000}}) {
    const mp_bitcnt_t wrap = NttCyclicBits(n);
    for (const std::string shape : {"random", "ones"}) {
      Integer a, b;
      WrappedOperand(a.get(), shape, wrap, state);
      WrappedOperand(b.get(), shape, wrap, state);
      const convert::detail::NttFactor factor(mpz_limbs_read(b.get()), mpz_size(b.get()),
                                              convert::detail::NttFactor::Cyclic{n});
      const std::size_t rn = NttCyclicLimbs(n);
      Limbs whole(rn);
      NttMultiplyCyclic(whole.data(), n, mpz_limbs_read(a.get()), mpz_size(a.get()), factor);
      Integer all;
      mpz_import(all.get(), rn, -1, sizeof(mp_limb_t), 0, 0, whole.data());
      const std::pair<mp_bitcnt_t, mp_bitcnt_t> windows[] = {
          {0, wrap / 2}, {wrap / 3, wrap * 5 / 6}, {wrap / 2, wrap}, {wrap / 2 + 7, wrap / 2 + 70}};
      for (const auto& [from, to] : windows) {
        Limbs r(rn, 0x5A5A5A5A5A5A5A5Aull);
        const convert::detail::NttPart part = convert::detail::NttMultiplyCyclicPart(
            r.data(), n, mpz_limbs_read(a.get()), mpz_size(a.get()), factor, from, to);
        ASSERT_LE(part.origin, from);
        ASSERT_LE(part.limbs, rn);
        Integer got, expected, below;
        mpz_import(got.get(), part.limbs, -1, sizeof(mp_limb_t), 0, 0, r.data());
        mpz_mul_2exp(got.get(), got.get(), part.origin);
        mpz_fdiv_q_2exp(got.get(), got.get(), from);
        mpz_fdiv_r_2exp(got.get(), got.get(), to - from);
        mpz_fdiv_q_2exp(expected.get(), all.get(), from);
        mpz_fdiv_r_2exp(expected.get(), expected.get(), to - from);
        // One less, modulo 2^(to - from).
        mpz_add_ui(below.get(), got.get(), 1);
        mpz_fdiv_r_2exp(below.get(), below.get(), to - from);
        EXPECT_TRUE(mpz_cmp(got.get(), expected.get()) == 0 || mpz_cmp(below.get(), expected.get()) == 0)
            << shape << ", " << n << " bits, window " << from << " to " << to;
        if (from == 0) {
          EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << "nothing below the window to lose";
        }
      }
    }
  }
  gmp_randclear(state);
}

INSTANTIATE_TEST_SUITE_P(Path, NttAgainstGmp, testing::Values(NttPath::kPortable, NttPath::kVector),
                         [](const auto& info) { return info.param == NttPath::kPortable ? "portable" : "vector"; });

// The product MultiplyLimbs writes for a and `b` (a plain number or a
// Factor) into limbs that were all ones: it must fill exactly its
// mpz_size(a) + mpz_size(b) limbs, the guard limb above them untouched.
template <class B>
void ExpectLimbsProduct(mpz_srcptr a, const B& b, mpz_srcptr expected) {
  mpz_srcptr value = nullptr;
  if constexpr (std::is_same_v<B, convert::detail::Factor>) {
    value = b.get();
  } else {
    value = b;
  }
  const std::size_t n = mpz_size(a) + mpz_size(value);
  std::vector<mp_limb_t> limbs(n + 1, ~mp_limb_t{0});
  convert::detail::MultiplyLimbs(limbs.data(), a, b);
  EXPECT_EQ(limbs[n], ~mp_limb_t{0}) << "written past the product";
  Integer got;
  mpz_import(got.get(), n, -1, sizeof(mp_limb_t), 0, 0, limbs.data());
  EXPECT_EQ(mpz_cmp(got.get(), expected), 0);
}

// Multiply hands short products to GMP and long ones to the NTT, by the
// operands' total and the shorter one's limbs; either way the product may
// be one of its operands. MultiplyLimbs writes the same product, whichever
// operand is the longer, and zeros for a zero.
TEST(Multiply, MatchesMpzMulOnEitherSideOfTheThresholds) {
  using convert::detail::kNttShorterLimbs;
  using convert::detail::kNttThresholdLimbs;
  struct Row {
    const char* name;
    std::size_t an, bn;
  };
  const Row rows[] = {
      {"one_limb", 1, 1},
      {"total_one_below", kNttThresholdLimbs / 2, kNttThresholdLimbs / 2 - 1},
      {"total_at_it", kNttThresholdLimbs / 2, kNttThresholdLimbs / 2},
      {"shorter_one_below", 10 * kNttShorterLimbs, kNttShorterLimbs - 1},
      {"shorter_at_it", 10 * kNttShorterLimbs, kNttShorterLimbs},
      {"long", 20'000, 20'000},
  };
  gmp_randstate_t state;
  gmp_randinit_default(state);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Integer a, b, expected, product;
    mpz_urandomb(a.get(), state, 64 * row.an);
    mpz_setbit(a.get(), 64 * row.an - 1);
    mpz_urandomb(b.get(), state, 64 * row.bn);
    mpz_setbit(b.get(), 64 * row.bn - 1);
    mpz_mul(expected.get(), a.get(), b.get());
    convert::detail::Multiply(product.get(), a.get(), b.get());
    EXPECT_EQ(mpz_cmp(product.get(), expected.get()), 0);
    ExpectLimbsProduct(a.get(), b.get(), expected.get());
    ExpectLimbsProduct(b.get(), a.get(), expected.get());
    const Integer zero;
    ExpectLimbsProduct(zero.get(), b.get(), zero.get());
    convert::detail::Multiply(a.get(), a.get(), b.get());
    EXPECT_EQ(mpz_cmp(a.get(), expected.get()), 0);
    mpz_mul(expected.get(), b.get(), b.get());
    convert::detail::Multiply(b.get(), b.get(), b.get());
    EXPECT_EQ(mpz_cmp(b.get(), expected.get()), 0);
  }
  gmp_randclear(state);
}

// MultiplyHigh: floor(a b / 2^shift) or one less, exact where GMP makes the
// product; shifts from none to past the product, a shift that skips no
// coefficient group and ones that skip most of them, all-ones operands at
// the coefficient bound, the result over an operand.
TEST(Multiply, HighPartIsTheQuotientOrOneLess) {
  struct Row {
    const char* name;
    std::size_t an, bn;
  };
  const Row rows[] = {{"gmp", 200, 200}, {"ntt", 5'000, 3'000}, {"ntt_long", 60'000, 40'000}};
  gmp_randstate_t state;
  gmp_randinit_default(state);
  for (const Row& row : rows) {
    const mp_bitcnt_t total = 64 * (row.an + row.bn);
    for (const bool ones : {false, true}) {
      Integer a, b;
      mpz_urandomb(a.get(), state, 64 * row.an);
      mpz_urandomb(b.get(), state, 64 * row.bn);
      if (ones) {
        mpz_ui_pow_ui(a.get(), 2, 64 * row.an);
        mpz_sub_ui(a.get(), a.get(), 1);
        mpz_ui_pow_ui(b.get(), 2, 64 * row.bn);
        mpz_sub_ui(b.get(), b.get(), 1);
      }
      for (const mp_bitcnt_t shift : {mp_bitcnt_t{0}, mp_bitcnt_t{100}, total / 3, total / 2 + 1, total - 64, total}) {
        Integer expected, got, difference;
        mpz_mul(expected.get(), a.get(), b.get());
        mpz_fdiv_q_2exp(expected.get(), expected.get(), shift);
        Integer copy;
        mpz_set(copy.get(), a.get());
        convert::detail::MultiplyHigh(copy.get(), copy.get(), b.get(), shift);
        mpz_sub(difference.get(), expected.get(), copy.get());
        EXPECT_TRUE(mpz_sgn(difference.get()) >= 0 && mpz_cmp_ui(difference.get(), 1) <= 0)
            << row.name << (ones ? " ones" : " random") << ", shift " << shift;
        if (std::string(row.name) == "gmp") {
          EXPECT_EQ(mpz_sgn(difference.get()), 0) << "GMP's product is exact";
        }
      }
    }
  }
  gmp_randclear(state);
}

// Multiply by a Factor gives mpz_mul's product whether the factor made its
// transforms (used twice or more, at the length it was made for) or not
// (used once, an operand short enough for a shorter length, a product
// GMP makes), with the product in place of the operand; and still after
// its uses, once it has dropped its transforms. MultiplyLimbs by it
// writes the same product.
TEST(Multiply, ByAFactorMatchesMpzMul) {
  struct Row {
    const char* name;
    std::size_t factor_limbs, max_limbs, uses, an;
  };
  const Row rows[] = {
      {"transforms_used", 2000, 3000, 4, 3000},
      {"transforms_used_shorter", 2000, 3000, 4, 2900},
      {"much_shorter_own_length", 2000, 3000, 4, 400},
      {"below_the_ntt", 2000, 3000, 4, 100},
      {"used_once", 2000, 3000, 1, 3000},
      {"factor_below_the_ntt", 200, 3000, 4, 3000},
  };
  gmp_randstate_t state;
  gmp_randinit_default(state);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Integer b;
    mpz_urandomb(b.get(), state, 64 * row.factor_limbs);
    mpz_setbit(b.get(), 64 * row.factor_limbs - 1);
    const convert::detail::Factor factor(b.get(), row.max_limbs, row.uses, convert::detail::kMaxFactorLength);
    for (std::size_t use = 0; use <= row.uses; ++use) {
      SCOPED_TRACE("use " + std::to_string(use));
      Integer a, expected;
      mpz_urandomb(a.get(), state, 64 * row.an);
      mpz_setbit(a.get(), 64 * row.an - 1);
      mpz_mul(expected.get(), a.get(), b.get());
      // Every other use writes limbs: both count as uses of the factor.
      if (use % 2 == 1) {
        ExpectLimbsProduct(a.get(), factor, expected.get());
      } else {
        convert::detail::Multiply(a.get(), a.get(), factor);
        EXPECT_EQ(mpz_cmp(a.get(), expected.get()), 0);
      }
    }
  }
  gmp_randclear(state);
}

// Folding takes any value to [0, 2^N - 1): a multiple of the modulus to
// zero, several words of N bits at once, a value already below it as it is.
TEST(Wrapped, ReduceFoldsEveryWordOfNBits) {
  struct Row {
    const char* name;
    mp_bitcnt_t n;
    const char* value;  // hexadecimal
    const char* expected;
  };
  // clang-format off
  const Row rows[] = {
      {"zero",                 8,  "0",          "0"},
      {"below_the_modulus",    8,  "FE",         "FE"},
      {"the_modulus",          8,  "FF",         "0"},
      {"modulus_times_257",    8,  "FFFF",       "0"},
      {"two_words",            8,  "1FD",        "FE"},
      {"two_words_carry_back", 8,  "FFFE",       "FE"},
      {"three_words",          4,  "123",        "6"},
      {"one_past_a_word",      64, "10000000000000000", "1"},
      {"the_modulus_of_a_word", 64, "FFFFFFFFFFFFFFFF", "0"},
      {"the_modulus_of_two_words", 128, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "0"},
      {"all_ones_but_the_low_word", 128, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE"},
      {"all_ones_but_the_high_word", 128, "FFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Integer value, expected;
    mpz_set_str(value.get(), row.value, 16);
    mpz_set_str(expected.get(), row.expected, 16);
    ReduceWrapped(value.get(), value.get(), row.n);
    EXPECT_EQ(mpz_cmp(value.get(), expected.get()), 0);
  }
}

// MultiplyWrapped below the NTT's sizes (GMP, folded) and above (cyclic),
// with N from WrapBits, the product in place of an operand.
TEST(Wrapped, MultiplyMatchesGmpEitherSideOfTheThreshold) {
  gmp_randstate_t state;
  gmp_randinit_default(state);
  for (const mp_bitcnt_t n :
       {mp_bitcnt_t{100}, convert::detail::kWrapNttBits - 1, convert::detail::kWrapNttBits, mp_bitcnt_t{5'000'000}}) {
    const mp_bitcnt_t wrap = WrapBits(n);
    ASSERT_GE(wrap, n);
    Integer a, b, expected;
    WrappedOperand(a.get(), "random", wrap, state);
    WrappedOperand(b.get(), "ones", wrap, state);
    GmpWrapped(expected.get(), a.get(), b.get(), wrap);
    MultiplyWrapped(a.get(), a.get(), b.get(), wrap);
    EXPECT_EQ(mpz_cmp(a.get(), expected.get()), 0) << n;
  }
  gmp_randclear(state);
}

}  // namespace
