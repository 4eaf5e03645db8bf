// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/tree.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "convert/arithmetic.h"
#include "convert/divide.h"
#include "convert/fork_join.h"
#include "convert/huge_pages.h"
#include "convert/ntt.h"
#include "convert/progress.h"
#include "convert/threads.h"

namespace convert::detail {
namespace {

constexpr double kBitsPerDigit = 3.321928094887362;  // log2(10)
constexpr double kBitsPerFive = 2.321928094887362;   // log2(5)

// Estimated time of a product with a result of `bits` bits, in arbitrary
// units: n log n for GMP's FFT, less per bit below about 16 million bits,
// where the operands still fit in the caches or Toom is used. Fitted to
// mpz_mul on these machines from 130,000 to 130 million bits (within 20 %).
double ProductCost(double bits) {
  bits = std::max(bits, 2.0);
  return bits * std::log2(bits) * std::min(1.0, std::pow(bits / 16.0e6, 0.3)) / 64;
}
// The other steps against a product, as measured at leaf and root sizes:
// mpz_set_str and mpz_get_str of a leaf against the product of its digits'
// size and its power of five's, a division against the product of the
// dividend's size, a squaring against a product of the same size.
constexpr double kToBinaryLeaf = 1.75;
constexpr double kToDecimalLeaf = 3.1;
constexpr double kDivision = 2.6;
constexpr double kSquaring = 0.7;
// Reading binary text (ReadBinary) and writing it (BinaryText) are linear,
// about 1 ns a bit either way: in the units of ProductCost, per bit.
constexpr double kBinaryTextPerBit = 0.06;
// The joins' factors go up to 2^20 points (32 MiB), where the
// reciprocals' stop at kMaxFactorLength (arithmetic.h): a level's factor is
// dropped after its last join, before the root's, so the peak did not
// move; against 2^16, decimal to binary took 5 % less time at 10 million
// digits on one thread, and 6 to 9 % for the largest known prime on two.
constexpr std::size_t kMaxJoinFactorLength = std::size_t{1} << 20;

// Where the splits fall for a number of `digits` decimal digits: a node of
// level j holds at most block * 2^j digits; its low half is exactly
// block * 2^(j-1) digits, its high half the rest. Level 0 is a leaf.
struct Shape {
  std::size_t block = 0;
  int levels = 0;
};

Shape ShapeFor(std::size_t digits, std::size_t leaf) {
  Shape shape;
  while (digits > (leaf << shape.levels)) ++shape.levels;
  const std::size_t span = std::size_t{1} << shape.levels;
  shape.block = (digits + span - 1) / span;
  return shape;
}

// One conversion's tree: its shape, the powers of five shared by each level,
// which nodes fork, and what each step weighs in progress units.
class Tree {
 public:
  Tree(std::size_t digits, std::size_t leaf)
      : shape(ShapeFor(digits, leaf)),
        fork_digits_(leaf * kTreeForkLeaves),
        threads_(digits >= fork_digits_ ? ConversionThreads() : 1),
        spread_(std::min(threads_, std::max(1, static_cast<int>(std::thread::hardware_concurrency())))),
        powers_(std::make_unique<Integer[]>(static_cast<std::size_t>(std::max(shape.levels, 1)))),
        reciprocals_(std::make_unique<Reciprocal[]>(static_cast<std::size_t>(std::max(shape.levels, 1)))),
        joins_(static_cast<std::size_t>(std::max(shape.levels, 1))),
        splits_(static_cast<std::size_t>(std::max(shape.levels, 1))) {
    CountSplits(digits, shape.levels);
  }

  // 1 when no node of this number is long enough to fork.
  int threads() const { return threads_; }
  // Address space for the worker threads' stacks (4 MiB each in oneTBB)
  // and their share of the scheduler, should they not be running yet: a
  // conversion that passes the probe must not see a worker fail to start.
  std::size_t ThreadsMemory() const { return static_cast<std::size_t>(threads_ - 1) * (16u << 20); }
  // Whether a node of `width` digits runs its halves side by side.
  bool Parallel(std::size_t width) const { return threads_ > 1 && width >= fork_digits_; }

  // Progress units of a step of estimated `cost` at `depth` below the root.
  // Units are thread-time, so that progress grows with elapsed time: a step
  // of the root, which runs alone, counts for every thread, and a node of
  // depth d for threads / 2^d of them.
  std::uint64_t Units(double cost, int depth) const {
    const int share = std::max(1, spread_ >> std::min(depth, 30));
    return static_cast<std::uint64_t>(cost * share) + 1;
  }

  // The nodes of `level` >= 1 that split in two, and so join or divide:
  // those wider than LowDigits(level).
  std::size_t Splits(int level) const { return splits_[level - 1]; }

  // The digits in the low half of a node of `level` >= 1.
  std::size_t LowDigits(int level) const { return shape.block << (level - 1); }
  // 5 to the power LowDigits(level).
  mpz_srcptr Power(int level) const { return powers_[level - 1].get(); }
  // Computes Power(level), once Power(level - 1) is there.
  void MakePower(int level) {
    if (level == 1) {
      mpz_ui_pow_ui(powers_[0].get(), 5, shape.block);
    } else {
      Multiply(powers_[level - 1].get(), Power(level - 1), Power(level - 1));
    }
  }
  double PowerCost(int level) const {
    return kSquaring * ProductCost(static_cast<double>(LowDigits(level)) * kBitsPerFive);
  }
  // Prepares the joins of a level below the root (decimal to binary), once
  // Power(level) is there: the level's Splits(level) nodes multiply their
  // high halves, below 10^LowDigits(level), by it.
  void PrepareJoins(int level) {
    const auto high_limbs = static_cast<std::size_t>(static_cast<double>(LowDigits(level)) * kBitsPerDigit / 64) + 2;
    joins_[level - 1] = std::make_unique<Factor>(Power(level), high_limbs, Splits(level), kMaxJoinFactorLength);
  }
  // Writes the limbs of high * Power(level) to r (MultiplyLimbs), through
  // the prepared joins below the root.
  void Join(mp_limb_t* r, mpz_srcptr high, int level) const {
    if (joins_[level - 1] != nullptr) {
      MultiplyLimbs(r, high, *joins_[level - 1]);
    } else {
      MultiplyLimbs(r, high, Power(level));
    }
  }
  // The limbs Join writes.
  std::size_t JoinLimbs(mpz_srcptr high, int level) const { return mpz_size(high) + mpz_size(Power(level)); }
  void FreePowers() {
    joins_.clear();
    scaled_.clear();
    reciprocals_.reset();
    powers_.reset();
  }

  // Prepares dividing by Power(level), once it is there. A node of the
  // level holds value < 10^(2k), so the dividend value / 2^k is below
  // 5^(2k) 2^k < 2^(2m + k), m the bits of 5^k.
  void MakeReciprocal(int level) {
    const std::size_t k = LowDigits(level);
    // The level's Splits(level) nodes divide by it. Power(level) is
    // Power(level - 1) squared: its reciprocal starts from the one below.
    reciprocals_[level - 1].Prepare(Power(level), 2 * mpz_sizeinbase(Power(level), 2) + k, Splits(level), Multiply,
                                    level > 1 ? &reciprocals_[level - 2] : nullptr);
  }
  const Reciprocal& ReciprocalOf(int level) const { return reciprocals_[level - 1]; }
  // The root's reciprocal alone, made from scratch, with `extra` more bits
  // than its division needs, so that Fraction can give its halves' scaled
  // values (see ScaledRoot).
  void MakeRootReciprocal(mp_bitcnt_t extra, const ReciprocalSteps& report) {
    const int level = shape.levels;
    const std::size_t k = LowDigits(level);
    // One division and each half's Fraction: the inverse's transforms,
    // where they are kept, are made once for the three.
    reciprocals_[level - 1].Prepare(Power(level), 2 * mpz_sizeinbase(Power(level), 2) + k + extra, 3, Multiply, nullptr,
                                    report);
  }

  // The scaled tree's product of a level below the root: the level's
  // Splits(level) nodes multiply their value, below 2^n, by Power(level)
  // modulo 2^n - 1.
  void PrepareScaled(int level, mp_bitcnt_t n) {
    scaled_.resize(static_cast<std::size_t>(shape.levels));
    scaled_[level - 1] =
        std::make_unique<Factor>(Power(level), Factor::Wrapped{n}, Splits(level), kMaxJoinFactorLength);
  }
  const Factor& Scaled(int level) const { return *scaled_[level - 1]; }
  void DropScaled() { scaled_.clear(); }

  const Shape shape;

 private:
  const std::size_t fork_digits_;
  const int threads_;
  const int spread_;
  std::unique_ptr<Integer[]> powers_;
  std::unique_ptr<Reciprocal[]> reciprocals_;
  std::vector<std::unique_ptr<Factor>> joins_, scaled_;
  std::vector<std::size_t> splits_;

  void CountSplits(std::size_t width, int level) {
    if (level == 0) return;
    const std::size_t low_digits = LowDigits(level);
    if (width > low_digits) {
      ++splits_[static_cast<std::size_t>(level - 1)];
      CountSplits(width - low_digits, level - 1);
    }
    CountSplits(std::min(width, low_digits), level - 1);
  }
};

double LeafCost(std::size_t digits, double factor) {
  return factor * ProductCost(static_cast<double>(digits) * (kBitsPerDigit + kBitsPerFive));
}

// Frees a value's limbs once the value has been split.
void Release(mpz_ptr value) {
  mpz_set_ui(value, 0);
  mpz_realloc2(value, 1);
}

// value += A << shift, for value >= 0 and A the `an` limbs that
// place(r, bits) writes to r shifted left by `bits` (< 64), returning the
// limb shifted out. The sum is written once into a new block of its size,
// A straight into its place there. (mpz_mul_2exp and then mpz_add would
// each grow their operand by reallocating it, copying megabytes at the top
// levels.) value's limbs below A are copied, and mpn_add then adds those
// that reach into it, if any.
template <class F>
void AddShiftedLimbs(mpz_ptr value, std::size_t an, mp_bitcnt_t shift, const F& place) {
  const auto whole = static_cast<mp_size_t>(shift / GMP_NUMB_BITS);
  const auto bits = static_cast<unsigned>(shift % GMP_NUMB_BITS);
  const auto vn = static_cast<mp_size_t>(mpz_size(value));
  // The shifted A takes an + 1 limbs above `whole`; one more holds the carry
  // of the sum.
  const mp_size_t n = std::max(whole + static_cast<mp_size_t>(an) + 1, vn) + 1;
  Integer sum;
  mp_ptr out = mpz_limbs_write(sum.get(), n);
  const mp_srcptr v = mpz_limbs_read(value);
  const mp_size_t below = std::min(vn, whole);
  std::copy(v, v + below, out);
  std::fill(out + below, out + whole, mp_limb_t{0});
  out[whole + static_cast<mp_size_t>(an)] = an == 0 ? 0 : place(out + whole, bits);
  std::fill(out + whole + static_cast<mp_size_t>(an) + 1, out + n, mp_limb_t{0});
  if (vn > whole) {
    [[maybe_unused]] const mp_limb_t carry = mpn_add(out + whole, out + whole, n - whole, v + whole, vn - whole);
    assert(carry == 0);
  }
  mpz_limbs_finish(sum.get(), n);
  mpz_swap(value, sum.get());
}

// value += addend << shift, both non-negative.
void AddShifted(mpz_ptr value, mpz_srcptr addend, mp_bitcnt_t shift) {
  const std::size_t an = mpz_size(addend);
  const mp_srcptr a = mpz_limbs_read(addend);
  AddShiftedLimbs(value, an, shift, [&](mp_limb_t* r, unsigned bits) {
    if (bits != 0) return mpn_lshift(r, a, static_cast<mp_size_t>(an), bits);
    std::copy(a, a + an, r);
    return mp_limb_t{0};
  });
}

// ---- Decimal to binary ----

// The join of a node of `width` digits: high * 5^low_digits.
double JoinCost(std::size_t width, std::size_t low_digits) {
  return ProductCost(static_cast<double>(width - low_digits) * kBitsPerDigit +
                     static_cast<double>(low_digits) * kBitsPerFive);
}

// The units of every step of FromDecimal below a node, itself included.
std::uint64_t WeighFromDecimal(const Tree& tree, std::size_t width, int level, int depth) {
  if (level == 0) return tree.Units(LeafCost(width, kToBinaryLeaf), depth);
  const std::size_t low_digits = tree.LowDigits(level);
  if (width <= low_digits) return WeighFromDecimal(tree, width, level - 1, depth);
  return tree.Units(JoinCost(width, low_digits), depth) +
         WeighFromDecimal(tree, width - low_digits, level - 1, depth + 1) +
         WeighFromDecimal(tree, low_digits, level - 1, depth + 1);
}

// out = the value of the `width` decimal digits at `digits`, a node of `level`.
void FromDecimal(Tree& tree, Work& work, const char* digits, std::size_t width, int level, int depth, mpz_ptr out) {
  work.CheckCancel();
  if (level == 0) {
    const std::string leaf(digits, width);
    [[maybe_unused]] const int status = mpz_set_str(out, leaf.c_str(), 10);
    assert(status == 0);
    work.Finished(tree.Units(LeafCost(width, kToBinaryLeaf), depth));
    return;
  }
  const std::size_t low_digits = tree.LowDigits(level);
  if (width <= low_digits) {
    FromDecimal(tree, work, digits, width, level - 1, depth, out);
    return;
  }
  const bool parallel = tree.Parallel(width);
  Integer high;
  auto convert_high = [&] { FromDecimal(tree, work, digits, width - low_digits, level - 1, depth + 1, high.get()); };
  auto convert_low = [&] {
    FromDecimal(tree, work, digits + width - low_digits, low_digits, level - 1, depth + 1, out);
  };
  if (level == tree.shape.levels) {
    // The root's power is needed only at its join: made while the halves
    // convert.
    work.Both(
        parallel,
        [&] {
          work.Both(parallel, convert_high, [&] {
            work.CheckCancel();
            tree.MakePower(level);
            work.Finished(tree.Units(tree.PowerCost(level), 1));
          });
        },
        convert_low);
  } else {
    work.Both(parallel, convert_high, convert_low);
  }
  // out = high * 10^k + low = (high * 5^k) << k + low, the product made
  // in its place in the sum. A long product uses the arena's threads itself
  // (ntt.h), the root's included.
  const std::size_t product_limbs = tree.JoinLimbs(high.get(), level);
  AddShiftedLimbs(out, product_limbs, low_digits, [&](mp_limb_t* r, unsigned bits) {
    tree.Join(r, high.get(), level);
    return bits == 0 ? mp_limb_t{0} : mpn_lshift(r, r, static_cast<mp_size_t>(product_limbs), bits);
  });
  Release(high.get());
  work.Finished(tree.Units(JoinCost(width, low_digits), depth));
}

// Canonical binary text of `value` > 0 (WriteBinaryBytes: several times
// faster than mpz_get_str in base 2, about 8 ns a bit), so that writing the
// 136 million bits of a 41-million-digit number does not stall the end of
// the conversion. Written in kTextChunks pieces, each counted as
// `units_each`, half of them on each thread when `parallel`; the work can
// stop between them.
constexpr int kTextChunks = 8;

std::string BinaryText(Work& work, bool parallel, mpz_srcptr value, std::uint64_t units_each) {
  const std::size_t bits = mpz_sizeinbase(value, 2);
  const std::size_t bytes = (bits + 7) / 8;
  std::string text = LongText(bits, '0');
  const std::size_t chunk = bytes / kTextChunks + 1;
  auto write = [&](int from, int to) {
    for (int part = from; part < to; ++part) {
      const std::size_t first = std::min(bytes, chunk * static_cast<std::size_t>(part));
      WriteBinaryBytes(value, first, std::min(bytes, first + chunk), text.data(), bits);
      work.Finished(units_each);
      work.CheckCancel();
    }
  };
  work.Both(
      parallel, [&] { write(0, kTextChunks / 2); }, [&] { write(kTextChunks / 2, kTextChunks); });
  return text;
}

// ---- Binary to decimal ----

// The division splitting a node of `width` digits: value / 2^low_digits by
// 5^low_digits.
double DivisionCost(std::size_t width, std::size_t low_digits) {
  return kDivision * ProductCost(static_cast<double>(width) * kBitsPerDigit - static_cast<double>(low_digits));
}

// The units of every step of ToDecimal below a node, itself included.
std::uint64_t WeighToDecimal(const Tree& tree, std::size_t width, int level, int depth) {
  if (level == 0) return tree.Units(LeafCost(width, kToDecimalLeaf), depth);
  const std::size_t low_digits = tree.LowDigits(level);
  if (width <= low_digits) return WeighToDecimal(tree, width, level - 1, depth);
  return tree.Units(DivisionCost(width, low_digits), depth) +
         WeighToDecimal(tree, width - low_digits, level - 1, depth + 1) +
         WeighToDecimal(tree, low_digits, level - 1, depth + 1);
}

// Writes `value` < 10^width as exactly `width` decimal digits at `out`,
// zeros first.
void WriteLeaf(mpz_srcptr value, std::size_t width, char* out) {
  std::string text(mpz_sizeinbase(value, 10) + 1, '\0');
  mpz_get_str(text.data(), 10, value);
  const std::size_t length = std::strlen(text.c_str());
  assert(length <= width);
  std::memset(out, '0', width - length);
  std::memcpy(out + width - length, text.data(), length);
}

// high, low = value / 10^k, value mod 10^k, where with value = t 2^k + u
// (u < 2^k) and t = q 5^k + r: high = q, low = r 2^k + u. `reciprocal` is
// 5^k's. Consumes value.
void SplitExactly(const Reciprocal& reciprocal, mpz_ptr value, std::size_t k, mpz_ptr high, mpz_ptr low) {
  Integer shifted, rest;
  mpz_fdiv_q_2exp(shifted.get(), value, k);
  mpz_fdiv_r_2exp(low, value, k);
  Release(value);
  reciprocal.Divide(high, rest.get(), shifted.get());
  Release(shifted.get());
  AddShifted(low, rest.get(), k);
}

// Writes `value` < 10^width, a node of `level`, as exactly `width` decimal
// digits at `out`. Consumes value.
void ToDecimal(Tree& tree, Work& work, mpz_ptr value, std::size_t width, int level, int depth, char* out) {
  work.CheckCancel();
  if (level == 0) {
    WriteLeaf(value, width, out);
    work.Finished(tree.Units(LeafCost(width, kToDecimalLeaf), depth));
    return;
  }
  const std::size_t low_digits = tree.LowDigits(level);
  if (width <= low_digits) {
    ToDecimal(tree, work, value, width, level - 1, depth, out);
    return;
  }
  Integer high, low;
  SplitExactly(tree.ReciprocalOf(level), value, low_digits, high.get(), low.get());
  work.Finished(tree.Units(DivisionCost(width, low_digits), depth));
  work.CheckCancel();
  work.Both(
      tree.Parallel(width), [&] { ToDecimal(tree, work, high.get(), width - low_digits, level - 1, depth + 1, out); },
      [&] { ToDecimal(tree, work, low.get(), low_digits, level - 1, depth + 1, out + width - low_digits); });
}

// ---- Binary to decimal: the scaled tree ----
//
// Below the root, halves are split by products alone (a scaled remainder
// tree, after Bernstein). A node of w = 2h digits holds, in place of its
// value, s = S / 2^P with P = ScaledPrecision(w) bits after the point, and
// stands for the integer
//   I_w(s) = floor(10^w s - (10^w - 1) t),  t = kScaledOffset / 2^64.
// With c = 10^h s - (10^h - 1) t: I_w(s) = 10^h floor(c) + I_h(frac(c)), and
// floor(c) = I_h(s). So the high half takes s itself, cut to its own
// precision, and the low half frac(c), which one product S 5^h gives: only
// its bits just below the point count, so it is made modulo 2^n - 1 for n
// about P, and only the coefficients that reach those bits are summed
// (MultiplyWrappedBits: a carry or two into their last place may be lost,
// within the few units below). That is the node's whole cost, about half
// of the two products of a division at 1 to 10 million digits, and no
// level below the root needs a reciprocal. The root divides exactly (as
// ToDecimal), and each half x gets s = x / 10^h + t from the root's
// reciprocal; a leaf of w digits writes I_w(s) by peeling digits off s.
// A node's integer may be -1 or 10^w off its digits (see WriteScaledLeaf):
// each leaf writes its digits, and SettleCarries passes the difference to
// the leaf above.
//
// Exact. Each s is within a few units of its last bit of what it stands
// for, and its last bit is below 2^-kScaledGuardBits of one unit of its
// integer; with the limbs a leaf drops (below 2^-128 of a unit each), the
// errors of all levels together stay below 2^-100 of a unit. A floor is
// taken only where the value is at least 2^-kTrustBits from an integer
// (Trusted), at every node and every leaf, so no error moves one: the
// leaves' integers then add up, each times its power of ten, to the number
// itself. t, an odd fraction, puts the untrusted values where a number's
// lower digits spell t's complement to 1 for nineteen or more digits, not
// where they are zeros or nines. A number that does reach one, only by
// being built so, is converted again by the exact tree (a fallback, counted
// by TreeScaledFallbacks).
constexpr mp_bitcnt_t kScaledGuardBits = 128;
constexpr mp_bitcnt_t kTrustBits = 64;
// The root's reciprocal reaches this far past the division's needs, so that
// x 2^P / 10^h is one product by it (Reciprocal::Fraction).
constexpr mp_bitcnt_t kRootExtraBits = kScaledGuardBits + 64;
// Against ProductCost of the node's bits, one product modulo about 2^P - 1:
// half a division's cost at millions of digits, 0.85 of it at ten
// thousand. A leaf's peeling against LeafCost, as mpz_get_str's is.
constexpr double kScaledNode = 1.2;
constexpr double kScaledLeaf = 2.5;

// The root's steps against the DivisionCost of its division, as timed at
// 10 and 40 million digits on one and two threads (bench/progress_bench):
// its reciprocal, made from scratch with the extra bits; the division; each
// half's Fraction.
constexpr double kRootReciprocal = 0.9;
constexpr double kRootDivision = 0.6;
constexpr double kRootFraction = 0.45;

std::atomic<std::uint64_t> scaled_fallbacks{0};

// Bits after the point of a node of `width` digits: at least width log2 10
// plus the guard.
mp_bitcnt_t ScaledPrecision(std::size_t width) {
  return static_cast<mp_bitcnt_t>(static_cast<double>(width) * kBitsPerDigit) + 1 + kScaledGuardBits;
}

// (10^digits - 1) kScaledOffset mod 2^64: the bits of (10^digits - 1) t
// after the point.
std::uint64_t OffsetFraction(std::size_t digits) {
  std::uint64_t power = 1, base = 10;
  for (std::size_t e = digits; e != 0; e >>= 1) {
    if ((e & 1) != 0) power *= base;
    base *= base;
  }
  return (power - 1) * kScaledOffset;
}

// Whether fraction / 2^bits, in [0, 1), is at least 2^-kTrustBits from 0
// and from 1: its top kTrustBits bits are neither all zeros nor all ones.
bool Trusted(mpz_srcptr fraction, mp_bitcnt_t bits) {
  Integer top;
  mpz_fdiv_q_2exp(top.get(), fraction, bits - kTrustBits);
  return mpz_sgn(top.get()) != 0 && mpz_cmp_ui(top.get(), ~0ul) != 0;
}

// value = (value - top 2^(bits-64)) mod 2^bits, for value in [0, 2^bits)
// and bits >= 64: only the limbs of its top 64 bits change.
void SubtractTop(mpz_ptr value, std::uint64_t top, mp_bitcnt_t bits) {
  static_assert(GMP_NUMB_BITS == 64);
  const auto n = static_cast<mp_size_t>((bits + 63) / 64);
  const auto size = static_cast<mp_size_t>(mpz_size(value));
  mp_ptr limbs = mpz_limbs_modify(value, n);
  std::fill(limbs + size, limbs + n, mp_limb_t{0});
  const auto first = static_cast<std::size_t>((bits - 64) / 64);
  const unsigned shift = (bits - 64) % 64;
  if (shift == 0) {
    limbs[first] -= top;
  } else {
    // Bits [bits - 64, bits) are the high 64 - shift bits of limbs[first]
    // and all of limbs[first + 1], the top limb.
    const mp_limb_t low_mask = (mp_limb_t{1} << shift) - 1;
    const std::uint64_t old = (limbs[first] >> shift) | (limbs[first + 1] << (64 - shift));
    const std::uint64_t now = old - top;
    limbs[first] = (limbs[first] & low_mask) | (now << shift);
    limbs[first + 1] = now >> (64 - shift);
  }
  mpz_limbs_finish(value, n);
}

// value += top 2^(bits-64), for value >= 0 and bits >= 64: only the limbs
// from bit bits - 64 up change.
void AddTop(mpz_ptr value, std::uint64_t top, mp_bitcnt_t bits) {
  const auto first = static_cast<mp_size_t>((bits - 64) / 64);
  const unsigned shift = (bits - 64) % 64;
  const mp_limb_t addend[2] = {top << shift, shift == 0 ? 0 : top >> (64 - shift)};
  const auto size = static_cast<mp_size_t>(mpz_size(value));
  // One limb beyond both, for the carry.
  const mp_size_t n = std::max(size, first + 2) + 1;
  mp_ptr limbs = mpz_limbs_modify(value, n);
  std::fill(limbs + size, limbs + n, mp_limb_t{0});
  mpn_add(limbs + first, limbs + first, n - first, addend, 2);
  mpz_limbs_finish(value, n);
}

// The modulus 2^n - 1 of a level's products: S < 2^(P+1) must fit, and the
// bits of S 5^h past n, folded onto the bottom, must stay below the low
// half's bits (up to two carries into their last place). From two thirds
// of kWrapNttBits, the NTT's shortest cyclic product by the level's factor
// beats GMP's whole product: 15 against 20 us at 32,700 bits.
mp_bitcnt_t ScaledWrap(const Tree& tree, int level) {
  const std::size_t h = tree.LowDigits(level);
  mp_bitcnt_t need =
      std::max(ScaledPrecision(2 * h) + 2, mpz_sizeinbase(tree.Power(level), 2) + h + ScaledPrecision(h) + 2);
  if (need >= kWrapNttBits / 3 * 2) need = std::max(need, kWrapNttBits);
  return WrapBits(need);
}

double RootCost(const Tree& tree, double share) {
  const std::size_t h = tree.LowDigits(tree.shape.levels);
  return share * DivisionCost(2 * h, h);
}

double ScaledCost(std::size_t width) { return kScaledNode * ProductCost(static_cast<double>(width) * kBitsPerDigit); }

std::uint64_t WeighScaled(const Tree& tree, int level, int depth) {
  const std::size_t width = tree.shape.block << level;
  if (level == 0) return tree.Units(LeafCost(width, kScaledLeaf), depth);
  return tree.Units(ScaledCost(width), depth) + 2 * WeighScaled(tree, level - 1, depth + 1);
}

// One scaled conversion: the text is block << levels digits, every leaf
// block digits, leaf i (from the lowest) ending block * i digits before
// the text's end.
struct ScaledRun {
  ScaledRun(Tree& tree_in, Work& work_in, char* end_in)
      : tree(tree_in), work(work_in), end(end_in), carries(std::size_t{1} << tree.shape.levels) {
    const std::size_t block = tree.shape.block;
    Integer ten;
    mpz_ui_pow_ui(ten.get(), 10, block);
    mpz_sub_ui(leaf_offset.get(), ten.get(), 1);
    mpz_mul_ui(leaf_offset.get(), leaf_offset.get(), kScaledOffset);
    mpz_mul_2exp(leaf_offset.get(), leaf_offset.get(), ScaledPrecision(block) - 64);
    mpz_tdiv_q(leaf_offset.get(), leaf_offset.get(), ten.get());
  }
  Tree& tree;
  Work& work;
  char* end;
  std::vector<signed char> carries;  // each leaf's floor(v): -1, 0 or 1
  Integer leaf_offset;               // (10^b - 1) t / 10^b, at the leaves' precision
  std::atomic<bool> untrusted{false};
};

// Writes `value` < 10^count as exactly `count` digits at `out`, two at a
// time from a table: half the divisions of one digit at a time.
void WriteGroup(std::uint64_t value, int count, char* out) {
  static constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  for (; count >= 2; count -= 2) {
    std::memcpy(out + count - 2, &kPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (count == 1) out[0] = static_cast<char>('0' + value);
}

// A leaf of w digits writes I(s) = floor(10^w v), v = s - (10^w - 1) t /
// 10^w, by peeling: v 10^19 = its next 19 digits (the limb carried out of
// one mpn_mul_1) plus the fraction left. Once r digits remain, the fraction
// needs only r log2 10 + 128 bits, so its low limbs are dropped as it goes;
// what they held is below 2^-128 of a unit of the leaf's integer, and the
// fraction left at the end (its top limb) is Trusted as at a node. For the
// leaves' few thousand digits this is several times as fast as a product
// S 5^w followed by mpz_get_str. v lies in (-1, 1 + 10^-w): a low half's
// integer is below 0 when its f < t, and a high half's is 10^w when all its
// digits are nines and the digits below it carry one. The leaf writes the
// digits of v - floor(v) and leaves floor(v) to SettleCarries. Consumes s.
void WriteScaledLeaf(ScaledRun& run, mpz_ptr s, char* out) {
  const std::size_t width = run.tree.shape.block;
  const mp_bitcnt_t precision = ScaledPrecision(width);
  mpz_sub(s, s, run.leaf_offset.get());
  Integer whole;
  mpz_fdiv_q_2exp(whole.get(), s, precision);
  mpz_fdiv_r_2exp(s, s, precision);
  if (mpz_cmp_si(whole.get(), -1) < 0 || mpz_cmp_si(whole.get(), 1) > 0) {
    // Never, for an s within its bounds.
    run.untrusted.store(true, std::memory_order_relaxed);
    return;
  }
  const auto carry = static_cast<signed char>(mpz_get_si(whole.get()));
  // The point at a limb's boundary: v = V / 2^(64 n).
  const auto n = static_cast<mp_size_t>((precision + 63) / 64);
  mpz_mul_2exp(s, s, static_cast<mp_bitcnt_t>(64 * n) - precision);
  const auto size = static_cast<mp_size_t>(mpz_size(s));
  mp_ptr limbs = mpz_limbs_modify(s, n);
  std::fill(limbs + size, limbs + n, mp_limb_t{0});
  static constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  mp_size_t low = 0;
  std::size_t remaining = width;
  for (int group = static_cast<int>((width - 1) % 19) + 1; remaining != 0; group = 19) {
    const mp_limb_t digits = mpn_mul_1(limbs + low, limbs + low, n - low, kPowersOfTen[group]);
    WriteGroup(digits, group, out);
    out += group;
    remaining -= static_cast<std::size_t>(group);
    const auto keep = static_cast<mp_size_t>(static_cast<double>(remaining) * kBitsPerDigit / 64) + 3;
    if (n - low > keep) low = n - keep;
  }
  mpz_limbs_finish(s, n);
  const mp_limb_t top = limbs[n - 1];
  if (top == 0 || top == ~mp_limb_t{0}) {
    run.untrusted.store(true, std::memory_order_relaxed);
    return;
  }
  run.carries[static_cast<std::size_t>(run.end - out) / width] = carry;
}

// Writes I(s) of a node of `level` at `out`. Consumes s.
void ToScaled(ScaledRun& run, mpz_ptr s, int level, int depth, char* out) {
  const Tree& tree = run.tree;
  run.work.CheckCancel();
  if (run.untrusted.load(std::memory_order_relaxed)) return;
  if (level == 0) {
    WriteScaledLeaf(run, s, out);
    run.work.Finished(tree.Units(LeafCost(tree.shape.block, kScaledLeaf), depth));
    return;
  }
  const std::size_t h = tree.LowDigits(level);
  const mp_bitcnt_t precision = ScaledPrecision(2 * h), half = ScaledPrecision(h);
  Integer low;
  {
    // 10^h s = S 5^h / 2^(P - h); its `half` bits after the point, less
    // those of (10^h - 1) t, are frac(c).
    MultiplyWrappedBits(low.get(), s, tree.Scaled(level), ScaledWrap(tree, level), precision - h - half, precision - h);
    SubtractTop(low.get(), OffsetFraction(h), half);
  }
  if (!Trusted(low.get(), half)) {
    run.untrusted.store(true, std::memory_order_relaxed);
    return;
  }
  mpz_fdiv_q_2exp(s, s, precision - half);
  run.work.Finished(tree.Units(ScaledCost(2 * h), depth));
  run.work.Both(
      tree.Parallel(2 * h), [&] { ToScaled(run, s, level - 1, depth + 1, out); },
      [&] { ToScaled(run, low.get(), level - 1, depth + 1, out + h); });
}

// The root: an exact division, each half's s from the root's reciprocal,
// then the levels below scaled. Consumes value.
void ScaledRoot(ScaledRun& run, mpz_ptr value, char* out) {
  Tree& tree = run.tree;
  Work& work = run.work;
  const int levels = tree.shape.levels;
  const std::size_t h = tree.LowDigits(levels);
  const Reciprocal& reciprocal = tree.ReciprocalOf(levels);
  Integer high, low;
  SplitExactly(reciprocal, value, h, high.get(), low.get());
  work.Finished(tree.Units(RootCost(tree, kRootDivision), 0));
  work.CheckCancel();
  // s = x / 10^h + t = (x 2^(P-h) / 5^h) / 2^P + t, within two units.
  const mp_bitcnt_t half = ScaledPrecision(h);
  auto scale = [&](mpz_ptr x) {
    reciprocal.Fraction(x, x, half - h);
    AddTop(x, kScaledOffset, half);
    work.Finished(tree.Units(RootCost(tree, kRootFraction), 1));
  };
  const bool parallel = tree.Parallel(2 * h);
  work.Both(
      parallel, [&] { scale(high.get()); }, [&] { scale(low.get()); });
  for (int level = 1; level < levels; ++level) tree.PrepareScaled(level, ScaledWrap(tree, level));
  work.Both(
      parallel, [&] { ToScaled(run, high.get(), levels - 1, 1, out); },
      [&] { ToScaled(run, low.get(), levels - 1, 1, out + h); });
}

// Adds each leaf's floor(v), -1, 0 or 1, to the leaf above it, from the
// lowest up: a leaf of zeros that gives one, or of nines that takes one,
// passes it on. False when the top leaf would give one (never, for exact
// leaves).
bool SettleCarries(ScaledRun& run) {
  const std::size_t width = run.tree.shape.block;
  int carry = 0;
  for (std::size_t i = 0; i < run.carries.size(); ++i) {
    char* const leaf = run.end - (i + 1) * width;
    int passed = 0;
    if (carry != 0) {
      // Plus or minus one: from the last digit up, nines become zeros or
      // zeros nines, until a digit takes it.
      const char wraps = carry > 0 ? '9' : '0';
      passed = carry;
      for (char* digit = leaf + width; digit != leaf;) {
        if (*--digit != wraps) {
          *digit = static_cast<char>(*digit + carry);
          passed = 0;
          break;
        }
        *digit = carry > 0 ? '0' : '9';
      }
    }
    carry = run.carries[i] + passed;
    if (carry < -1 || carry > 1) return false;
  }
  return carry == 0;
}

// The multiplication keeps its scratch from product to product; a
// conversion hands it back when it ends, so that an idle program holds none.
struct ReleaseScratchAtEnd {
  ReleaseScratchAtEnd() = default;
  ReleaseScratchAtEnd(const ReleaseScratchAtEnd&) = delete;
  ReleaseScratchAtEnd& operator=(const ReleaseScratchAtEnd&) = delete;
  ~ReleaseScratchAtEnd() { ReleaseNttScratch(); }
};

}  // namespace

std::string TreeDecToBin(std::string_view digits, std::size_t leaf) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  digits.remove_prefix(first);
  const ReleaseScratchAtEnd release;
  Tree tree(digits.size(), leaf);
  ReserveAddressSpace(WorkingMemory(digits.size(), 10, 2) + tree.ThreadsMemory());
  const int levels = tree.shape.levels;
  Integer value;
  if (levels == 0) {
    const std::string terminated(digits);
    mpz_set_str(value.get(), terminated.c_str(), 10);
    return ToText(value.get(), 2);
  }
  const std::uint64_t text_units =
      tree.Units(kBinaryTextPerBit * static_cast<double>(digits.size()) * kBitsPerDigit / kTextChunks, 0);
  std::uint64_t total = WeighFromDecimal(tree, digits.size(), levels, 0) + kTextChunks * text_units;
  for (int level = 1; level < levels; ++level) total += tree.Units(tree.PowerCost(level), 0);
  total += tree.Units(tree.PowerCost(levels), 1);
  Work work(tree.threads(), total, ProgressScope::Current());
  std::string text;
  work.Run([&] {
    // The root's own power is made while its halves convert.
    for (int level = 1; level < levels; ++level) {
      work.CheckCancel();
      tree.MakePower(level);
      tree.PrepareJoins(level);
      work.Finished(tree.Units(tree.PowerCost(level), 0));
    }
    FromDecimal(tree, work, digits.data(), digits.size(), levels, 0, value.get());
    tree.FreePowers();
    text = BinaryText(work, tree.threads() > 1, value.get(), text_units);
  });
  work.Complete();
  return text;
}

std::string TreeBinToDec(std::string_view bits, std::size_t leaf, std::size_t scaled_leaf) {
  const std::size_t first = bits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  bits.remove_prefix(first);
  const ReleaseScratchAtEnd release;

  Integer value;
  auto parse = [&value, bits] { ReadBinary(value.get(), bits); };
  // value < 2^bits has at most floor(bits log10 2) + 1 digits; one more
  // covers the rounding of the product, and the width is then rounded up to
  // a whole number of blocks per leaf, so that every node's halves are as
  // wide (the scaled tree needs it). The zeros in front are cut at the end.
  // Known before the value is read, so the powers can be made while it is
  // read.
  const std::size_t digits = static_cast<std::size_t>(static_cast<double>(bits.size()) * std::log10(2.0)) + 2;
  const bool scaled = ShapeFor(digits, leaf).levels >= kScaledMinLevels;
  if (scaled) leaf = scaled_leaf;
  const Shape shape = ShapeFor(digits, leaf);
  const std::size_t width = shape.block << shape.levels;
  Tree tree(width, leaf);
  ReserveAddressSpace(WorkingMemory(bits.size(), 2, 10) + tree.ThreadsMemory());
  const int levels = tree.shape.levels;
  std::string text = LongText(width, '0');
  if (levels == 0) {
    parse();
    WriteLeaf(value.get(), width, text.data());
    text.erase(0, text.find_first_not_of('0'));
    return text;
  }
  // The text is read while the powers are made.
  const std::uint64_t parse_units = tree.Units(kBinaryTextPerBit * static_cast<double>(bits.size()), 1);
  std::uint64_t total = parse_units;
  if (scaled) {
    total += tree.Units(RootCost(tree, kRootReciprocal), 0) + tree.Units(RootCost(tree, kRootDivision), 0) +
             2 * tree.Units(RootCost(tree, kRootFraction), 1) + 2 * WeighScaled(tree, levels - 1, 1);
  } else {
    total += WeighToDecimal(tree, width, levels, 0);
  }
  for (int level = 1; level <= levels; ++level) total += tree.Units(tree.PowerCost(level), 0);
  Work work(tree.threads(), total, ProgressScope::Current());
  // The root's reciprocal is the longest step before the division: its
  // progress, and a cancel, go by its Newton steps.
  const std::uint64_t reciprocal_units = tree.Units(RootCost(tree, kRootReciprocal), 0);
  std::uint64_t reported = 0;
  const ReciprocalSteps report = [&](double share) {
    const auto done =
        std::min(reciprocal_units, static_cast<std::uint64_t>(share * static_cast<double>(reciprocal_units)));
    work.Finished(done - std::min(done, reported));
    reported = std::max(done, reported);
    work.CheckCancel();
  };
  auto make_powers = [&] {
    for (int level = 1; level <= levels; ++level) {
      work.CheckCancel();
      tree.MakePower(level);
      if (!scaled) {
        tree.MakeReciprocal(level);
      } else if (level == levels) {
        tree.MakeRootReciprocal(kRootExtraBits, report);
        work.Finished(reciprocal_units - reported);
      }
      work.Finished(tree.Units(tree.PowerCost(level), 0));
    }
  };
  work.Run([&] {
    work.Both(
        tree.Parallel(width),
        [&] {
          parse();
          work.Finished(parse_units);
        },
        make_powers);
    if (scaled) {
      ScaledRun run(tree, work, text.data() + width);
      ScaledRoot(run, value.get(), text.data());
      if (!run.untrusted.load() && SettleCarries(run)) return;
      // A value the scaled tree could not trust: the exact tree, from the
      // start (rare; its progress stays at the total until it ends).
      scaled_fallbacks.fetch_add(1, std::memory_order_relaxed);
      tree.DropScaled();
      parse();
      for (int level = 1; level <= levels; ++level) {
        work.CheckCancel();
        tree.MakeReciprocal(level);
      }
    }
    ToDecimal(tree, work, value.get(), width, levels, 0, text.data());
  });
  tree.FreePowers();
  text.erase(0, text.find_first_not_of('0'));
  work.Complete();
  return text;
}

std::uint64_t TreeScaledFallbacks() { return scaled_fallbacks.load(); }

}  // namespace convert::detail
