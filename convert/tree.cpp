// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/tree.h"

#include <algorithm>
#include <array>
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
  // high * Power(level), through the prepared joins below the root.
  void Join(mpz_ptr product, mpz_srcptr high, int level) const {
    if (joins_[level - 1] != nullptr) {
      Multiply(product, high, *joins_[level - 1]);
    } else {
      Multiply(product, high, Power(level));
    }
  }
  void FreePowers() {
    joins_.clear();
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

  const Shape shape;

 private:
  const std::size_t fork_digits_;
  const int threads_;
  const int spread_;
  std::unique_ptr<Integer[]> powers_;
  std::unique_ptr<Reciprocal[]> reciprocals_;
  std::vector<std::unique_ptr<Factor>> joins_;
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

// value += addend << shift, both non-negative, written once into a new
// block of the sum's size. (mpz_mul_2exp and then mpz_add would each grow
// their operand by reallocating it, copying megabytes at the top levels.)
// One pass writes the shifted addend and value's limbs below it; mpn_add
// then adds value's limbs that reach into it, if any.
void AddShifted(mpz_ptr value, mpz_srcptr addend, mp_bitcnt_t shift) {
  const auto whole = static_cast<mp_size_t>(shift / GMP_NUMB_BITS);
  const auto bits = static_cast<unsigned>(shift % GMP_NUMB_BITS);
  const mp_size_t an = static_cast<mp_size_t>(mpz_size(addend)), vn = static_cast<mp_size_t>(mpz_size(value));
  // The shifted addend takes an + 1 limbs above `whole`; one more holds
  // the carry of the sum.
  const mp_size_t n = std::max(whole + an + 1, vn) + 1;
  Integer sum;
  mp_ptr out = mpz_limbs_write(sum.get(), n);
  const mp_srcptr a = mpz_limbs_read(addend), v = mpz_limbs_read(value);
  const mp_size_t below = std::min(vn, whole);
  std::copy(v, v + below, out);
  std::fill(out + below, out + whole, mp_limb_t{0});
  if (an == 0) {
    out[whole] = 0;
  } else if (bits == 0) {
    std::copy(a, a + an, out + whole);
    out[whole + an] = 0;
  } else {
    out[whole + an] = mpn_lshift(out + whole, a, an, bits);
  }
  std::fill(out + whole + an + 1, out + n, mp_limb_t{0});
  if (vn > whole) {
    [[maybe_unused]] const mp_limb_t carry = mpn_add(out + whole, out + whole, n - whole, v + whole, vn - whole);
    assert(carry == 0);
  }
  mpz_limbs_finish(sum.get(), n);
  mpz_swap(value, sum.get());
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
  // out = high * 10^k + low = (high * 5^k) << k + low. A long product
  // uses the arena's threads itself (ntt.h), the root's included.
  Integer shifted;
  tree.Join(shifted.get(), high.get(), level);
  Release(high.get());
  AddShifted(out, shifted.get(), low_digits);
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
  // high, low = value / 10^k, value mod 10^k, where with value = t 2^k + u
  // (u < 2^k) and t = q 5^k + r: high = q, low = r 2^k + u.
  Integer high, low;
  {
    Integer shifted, rest;
    mpz_fdiv_q_2exp(shifted.get(), value, low_digits);
    mpz_fdiv_r_2exp(low.get(), value, low_digits);
    Release(value);
    tree.ReciprocalOf(level).Divide(high.get(), rest.get(), shifted.get());
    Release(shifted.get());
    work.Finished(tree.Units(DivisionCost(width, low_digits), depth));
    work.CheckCancel();
    AddShifted(low.get(), rest.get(), low_digits);
  }
  work.Both(
      tree.Parallel(width), [&] { ToDecimal(tree, work, high.get(), width - low_digits, level - 1, depth + 1, out); },
      [&] { ToDecimal(tree, work, low.get(), low_digits, level - 1, depth + 1, out + width - low_digits); });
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

std::string TreeBinToDec(std::string_view bits, std::size_t leaf) {
  const std::size_t first = bits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  bits.remove_prefix(first);
  const ReleaseScratchAtEnd release;

  Integer value;
  auto parse = [&value, bits] { ReadBinary(value.get(), bits); };
  // value < 2^bits has at most floor(bits log10 2) + 1 digits; one more
  // covers the rounding of the product. The zeros in front are cut at the
  // end. Known before the value is read, so the powers can be made while it
  // is read.
  const std::size_t width = static_cast<std::size_t>(static_cast<double>(bits.size()) * std::log10(2.0)) + 2;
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
  std::uint64_t total = WeighToDecimal(tree, width, levels, 0) + parse_units;
  for (int level = 1; level <= levels; ++level) total += tree.Units(tree.PowerCost(level), 0);
  Work work(tree.threads(), total, ProgressScope::Current());
  work.Run([&] {
    work.Both(
        tree.Parallel(width),
        [&] {
          parse();
          work.Finished(parse_units);
        },
        [&] {
          for (int level = 1; level <= levels; ++level) {
            work.CheckCancel();
            tree.MakePower(level);
            tree.MakeReciprocal(level);
            work.Finished(tree.Units(tree.PowerCost(level), 0));
          }
        });
    ToDecimal(tree, work, value.get(), width, levels, 0, text.data());
  });
  tree.FreePowers();
  text.erase(0, text.find_first_not_of('0'));
  work.Complete();
  return text;
}

}  // namespace convert::detail
