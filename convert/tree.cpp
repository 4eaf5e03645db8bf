// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/tree.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "convert/arithmetic.h"
#include "convert/divide.h"
#include "convert/pool.h"
#include "convert/progress.h"
#include "convert/threads.h"

namespace convert::detail {
namespace {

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

// The digits of every leaf and of every join, added up: the total of the
// progress that the nodes report as they finish.
std::uint64_t Weigh(std::size_t width, int level, std::size_t block) {
  if (level == 0) return width;
  const std::size_t low = block << (level - 1);
  if (width <= low) return Weigh(width, level - 1, block);
  return width + Weigh(width - low, level - 1, block) + Weigh(low, level - 1, block);
}

// How many levels from the root fork their halves: enough for every thread,
// and two more, so that a thread whose half ran faster (the machine is
// shared) finds pieces of the other half to take.
int ForkDepth(int threads) {
  if (threads == 1) return 0;
  int depth = 2;
  while ((1 << depth) < 4 * threads) ++depth;
  return depth;
}

// The state one conversion shares between its nodes and threads.
class Job {
 public:
  Job(Shape shape, std::size_t digits, int threads)
      : shape(shape),
        powers(std::make_unique<Integer[]>(static_cast<std::size_t>(std::max(shape.levels, 1)))),
        reciprocals(std::make_unique<Reciprocal[]>(static_cast<std::size_t>(std::max(shape.levels, 1)))),
        total(Weigh(digits, shape.levels, shape.block)),
        fork_depth_(ForkDepth(threads)),
        pool_(fork_depth_ > 0 ? &Pool::Instance() : nullptr) {}

  // The pool; started here, on the calling thread, if the constructor did
  // not need it.
  Pool& pool() {
    if (pool_ == nullptr) pool_ = &Pool::Instance();
    return *pool_;
  }
  bool Parallel(int depth) const { return depth < fork_depth_; }
  // Whether the product joining a node of `depth` is split in two.
  bool SplitProduct(int depth) const { return depth == 0 && fork_depth_ > 0; }
  // Runs both, side by side on the pool when `parallel`.
  template <typename First, typename Second>
  void Both(bool parallel, First&& first, Second&& second) {
    if (parallel) {
      pool().Both(true, std::forward<First>(first), std::forward<Second>(second));
    } else {
      first();
      second();
    }
  }

  void CheckCancel() const {
    if (cancelled.load(std::memory_order_relaxed)) throw Cancelled();
  }
  void Finished(std::size_t digits) { done.fetch_add(digits, std::memory_order_relaxed); }

  // The digits in the low half of a node of `level` >= 1.
  std::size_t LowDigits(int level) const { return shape.block << (level - 1); }
  // 5 to the power LowDigits(level).
  mpz_srcptr Power(int level) const { return powers[level - 1].get(); }
  // Computes Power(level), once Power(level - 1) is there.
  void MakePower(int level) {
    if (level == 1) {
      mpz_ui_pow_ui(powers[0].get(), 5, shape.block);
    } else {
      Multiply(powers[level - 1].get(), Power(level - 1), Power(level - 1));
    }
  }

  // Prepares dividing by Power(level), once it is there. A node of the
  // level holds value < 10^(2k), so the dividend value / 2^k is below
  // 5^(2k) 2^k < 2^(2m + k), m the bits of 5^k.
  void MakeReciprocal(int level) {
    const std::size_t k = LowDigits(level);
    // Up to 2^(levels - level) nodes divide by it. Power(level) is
    // Power(level - 1) squared: its reciprocal starts from the one below.
    reciprocals[level - 1].Prepare(Power(level), 2 * mpz_sizeinbase(Power(level), 2) + k,
                                   std::size_t{1} << (shape.levels - level), Multiply,
                                   level > 1 ? &reciprocals[level - 2] : nullptr);
  }

  const Shape shape;
  std::unique_ptr<Integer[]> powers;
  std::unique_ptr<Reciprocal[]> reciprocals;
  const std::uint64_t total;
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> cancelled{false};

 private:
  const int fork_depth_;
  Pool* pool_;
};

// Runs `work` on the pool while the calling thread waits, so that exactly
// the pool's threads work (the caller working too would put one thread more
// than asked on the cores). With an observer on the calling thread, the
// waiting thread reports progress. On one thread and without an observer,
// `work` runs here.
void Execute(Job& job, const std::function<void()>& work) {
  ProgressObserver* const observer = ProgressScope::Current();
  if (observer == nullptr && !job.Parallel(0)) {
    work();
    return;
  }
  Pool::Task task(work);
  job.pool().Fork(task);
  if (observer == nullptr) {
    job.pool().Wait(task, std::chrono::hours(1), [] {});
    return;
  }
  job.pool().Wait(task, std::chrono::milliseconds(50), [&job, observer] {
    if (job.cancelled.load()) return;
    bool go_on = false;
    try {
      go_on = observer->OnProgress(std::min(job.done.load(), job.total), job.total);
    } catch (...) {
      job.cancelled = true;
      throw;
    }
    if (!go_on) job.cancelled = true;
  });
}

// product = a * b. With `parallel`, the longer operand is cut in two and its
// halves multiplied side by side: a * b = (a_hi * b) 2^s + a_lo * b. The two
// half products cost more in all than one whole, but on two threads the
// wait is that of one product of three quarters the size. `product` must
// not be a or b.
void Product(Job& job, mpz_ptr product, mpz_srcptr a, mpz_srcptr b, bool parallel) {
  if (!parallel) {
    Multiply(product, a, b);
    return;
  }
  if (mpz_size(a) < mpz_size(b)) std::swap(a, b);
  const mp_bitcnt_t cut = mpz_sizeinbase(a, 2) / 2;
  Integer high, low, high_product;
  mpz_fdiv_q_2exp(high.get(), a, cut);
  mpz_fdiv_r_2exp(low.get(), a, cut);
  job.Both(
      true, [&] { Multiply(high_product.get(), high.get(), b); }, [&] { Multiply(product, low.get(), b); });
  mpz_mul_2exp(high_product.get(), high_product.get(), cut);
  mpz_add(product, product, high_product.get());
}

// Frees a value's limbs once the value has been split.
void Release(mpz_ptr value) {
  mpz_set_ui(value, 0);
  mpz_realloc2(value, 1);
}

// out = the value of the `width` decimal digits at `digits`, a node of `level`.
void FromDecimal(Job& job, const char* digits, std::size_t width, int level, int depth, mpz_ptr out) {
  job.CheckCancel();
  if (level == 0) {
    const std::string leaf(digits, width);
    [[maybe_unused]] const int status = mpz_set_str(out, leaf.c_str(), 10);
    assert(status == 0);
    job.Finished(width);
    return;
  }
  const std::size_t low_digits = job.LowDigits(level);
  if (width <= low_digits) {
    FromDecimal(job, digits, width, level - 1, depth, out);
    return;
  }
  const bool parallel = job.Parallel(depth);
  Integer high;
  auto convert_high = [&] { FromDecimal(job, digits, width - low_digits, level - 1, depth + 1, high.get()); };
  auto convert_low = [&] { FromDecimal(job, digits + width - low_digits, low_digits, level - 1, depth + 1, out); };
  if (level == job.shape.levels) {
    // The root's power is needed only at its join: make it while the halves
    // convert.
    job.Both(
        parallel,
        [&] {
          job.Both(parallel, convert_high, [&] {
            job.CheckCancel();
            job.MakePower(level);
          });
        },
        convert_low);
  } else {
    job.Both(parallel, convert_high, convert_low);
  }
  // out = high * 10^k + low = (high * 5^k) << k + low.
  Integer shifted;
  Product(job, shifted.get(), high.get(), job.Power(level), job.SplitProduct(depth));
  Release(high.get());
  mpz_mul_2exp(shifted.get(), shifted.get(), low_digits);
  mpz_add(out, out, shifted.get());
  job.Finished(width);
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
void ToDecimal(Job& job, mpz_ptr value, std::size_t width, int level, int depth, char* out) {
  job.CheckCancel();
  if (level == 0) {
    WriteLeaf(value, width, out);
    job.Finished(width);
    return;
  }
  const std::size_t low_digits = job.LowDigits(level);
  if (width <= low_digits) {
    ToDecimal(job, value, width, level - 1, depth, out);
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
    job.reciprocals[level - 1].Divide(high.get(), rest.get(), shifted.get());
    Release(shifted.get());
    mpz_mul_2exp(rest.get(), rest.get(), low_digits);
    mpz_add(low.get(), low.get(), rest.get());
  }
  job.Both(
      job.Parallel(depth), [&] { ToDecimal(job, high.get(), width - low_digits, level - 1, depth + 1, out); },
      [&] { ToDecimal(job, low.get(), low_digits, level - 1, depth + 1, out + width - low_digits); });
  job.Finished(width);
}

}  // namespace

std::string TreeDecToBin(std::string_view digits, std::size_t leaf) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  digits.remove_prefix(first);
  ReserveAddressSpace(WorkingMemory(digits.size(), 10, 2));

  const Shape shape = ShapeFor(digits.size(), leaf);
  Integer value;
  if (shape.levels == 0) {
    const std::string terminated(digits);
    mpz_set_str(value.get(), terminated.c_str(), 10);
    return ToText(value.get(), 2);
  }
  Job job(shape, digits.size(), ConversionThreads());
  Execute(job, [&] {
    // The root's own power is made while its halves convert.
    for (int level = 1; level < shape.levels; ++level) {
      job.CheckCancel();
      job.MakePower(level);
    }
    FromDecimal(job, digits.data(), digits.size(), shape.levels, 0, value.get());
  });
  job.powers.reset();
  return ToText(value.get(), 2);
}

std::string TreeBinToDec(std::string_view bits, std::size_t leaf) {
  const std::size_t first = bits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  bits.remove_prefix(first);
  ReserveAddressSpace(WorkingMemory(bits.size(), 2, 10));

  Integer value;
  auto parse = [&value, bits] {
    const std::string terminated(bits);
    [[maybe_unused]] const int status = mpz_set_str(value.get(), terminated.c_str(), 2);
    assert(status == 0);
  };
  // value < 2^bits has at most floor(bits log10 2) + 1 digits; one more
  // covers the rounding of the product. The zeros in front are cut at the
  // end. Known before the value is read, so the powers can be made while it
  // is read.
  const std::size_t width = static_cast<std::size_t>(static_cast<double>(bits.size()) * std::log10(2.0)) + 2;
  const Shape shape = ShapeFor(width, leaf);
  std::string text(width, '0');
  if (shape.levels == 0) {
    parse();
    WriteLeaf(value.get(), width, text.data());
  } else {
    Job job(shape, width, ConversionThreads());
    Execute(job, [&] {
      job.Both(job.Parallel(0), parse, [&] {
        for (int level = 1; level <= shape.levels; ++level) {
          job.CheckCancel();
          job.MakePower(level);
          job.MakeReciprocal(level);
        }
      });
      ToDecimal(job, value.get(), width, shape.levels, 0, text.data());
    });
  }
  text.erase(0, text.find_first_not_of('0'));
  return text;
}

}  // namespace convert::detail
