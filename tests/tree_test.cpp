// SPDX-License-Identifier: GPL-3.0-or-later
// The decimal conversion tree against GMP's own mpz_set_str / mpz_get_str,
// on one, two and four threads, with and without a progress observer; its
// fork and join on oneTBB; progress and cancel.
#include "convert/tree.h"

#include <gmp.h>
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "convert/fork_join.h"
#include "convert/progress.h"
#include "convert/radix.h"
#include "convert/threads.h"
#include "tests/support/gmp_reference.h"
#include "tests/support/pool_size.h"
#include "tests/support/random_digits.h"

namespace {

using convert::detail::kTreeLeafDigits;
using support::GmpConvert;

constexpr std::size_t kLeaf = kTreeLeafDigits;

// GMP's canonical answer; "0" for a number of zeros only.
std::string GmpCanonical(const std::string& digits, int from, int to) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : GmpConvert(digits.substr(first), from, to);
}

// A decimal number of `length` digits in one of the shapes that stress the
// joins: carries across every split (all nines), empty halves (a one then
// zeros), zero runs inside, and leading zeros that the tree must skip.
std::string Decimal(const std::string& kind, std::size_t length, unsigned seed) {
  if (kind == "nines") return std::string(length, '9');
  if (kind == "power_of_ten") return "1" + std::string(length - 1, '0');
  std::string text = support::RandomNumber(length, "0123456789", seed);
  if (kind == "zero_runs") {
    // A third of the digits, in the middle, are zero: whole leaves of zeros.
    text.replace(length / 3, length / 3, length / 3, '0');
  } else if (kind == "leading_zeros") {
    text.replace(0, length / 2, length / 2, '0');
  }
  return text;
}

struct LengthCase {
  const char* name;
  std::size_t digits;
};

// Each threshold of the tree, and one either side: a whole number handed to
// GMP, one leaf more, the first split, two levels.
// clang-format off
const LengthCase kLengths[] = {
    {"leaf_minus_one", kLeaf - 1},
    {"leaf", kLeaf},
    {"leaf_plus_one", kLeaf + 1},
    {"two_leaves_minus_one", 2 * kLeaf - 1},
    {"two_leaves", 2 * kLeaf},
    {"two_leaves_plus_one", 2 * kLeaf + 1},
    {"four_leaves_plus_one", 4 * kLeaf + 1},
    {"eleven_leaves_odd", 11 * kLeaf + 7},
};
// clang-format on

class TreeAgainstGmp : public testing::TestWithParam<int> {};

TEST_P(TreeAgainstGmp, DecimalToBinaryAndBack) {
  const support::PoolSize threads(GetParam());
  for (const LengthCase& length : kLengths) {
    for (const std::string kind : {"random", "nines", "power_of_ten", "zero_runs", "leading_zeros"}) {
      SCOPED_TRACE(std::string(length.name) + " " + kind);
      const std::string dec = Decimal(kind, length.digits, static_cast<unsigned>(length.digits));
      const std::string bin = convert::DecToBin(dec);
      ASSERT_EQ(bin, GmpCanonical(dec, 10, 2));
      // On one thread the public functions hand long numbers to GMP; the
      // tree itself must agree on any number of threads.
      EXPECT_EQ(convert::detail::TreeDecToBin(dec), bin);
      // Back again, also with the number's leading zero bits.
      EXPECT_EQ(convert::BinToDec(bin), GmpCanonical(dec, 10, 10));
      EXPECT_EQ(convert::BinToDec("000" + bin), GmpCanonical(dec, 10, 10));
      EXPECT_EQ(convert::detail::TreeBinToDec("000" + bin), GmpCanonical(dec, 10, 10));
    }
  }
}

// Binary texts whose decimal length lands on each threshold, written as
// 10^n - 1 (the longest number of n digits) and 10^n (the shortest of n+1).
TEST_P(TreeAgainstGmp, BinaryAtDecimalThresholds) {
  const support::PoolSize threads(GetParam());
  for (const LengthCase& length : kLengths) {
    SCOPED_TRACE(length.name);
    const std::string nines = GmpConvert(std::string(length.digits, '9'), 10, 2);
    const std::string ten = GmpConvert("1" + std::string(length.digits, '0'), 10, 2);
    EXPECT_EQ(convert::BinToDec(nines), std::string(length.digits, '9'));
    EXPECT_EQ(convert::BinToDec(ten), "1" + std::string(length.digits, '0'));
    EXPECT_EQ(convert::detail::TreeBinToDec(nines), std::string(length.digits, '9'));
    EXPECT_EQ(convert::detail::TreeBinToDec(ten), "1" + std::string(length.digits, '0'));
    // A run of ones and a run of zeros: 2^m - 1 and 2^m.
    const std::size_t bits = length.digits * 10 / 3;
    EXPECT_EQ(convert::BinToDec(std::string(bits, '1')), GmpConvert(std::string(bits, '1'), 2, 10));
    EXPECT_EQ(convert::BinToDec("1" + std::string(bits, '0')), GmpConvert("1" + std::string(bits, '0'), 2, 10));
  }
}

INSTANTIATE_TEST_SUITE_P(Pool, TreeAgainstGmp, testing::Values(1, 2, 4),
                         [](const auto& info) { return "threads_" + std::to_string(info.param); });

// Tiny leaves make deep trees of short numbers: every split, padding and
// join path is walked on many lengths cheaply.
TEST(TreeWithTinyLeaves, EveryLengthMatchesGmp) {
  for (const int pool : {1, 2, 3, 4}) {
    const support::PoolSize threads(pool);
    for (const std::size_t leaf : {1, 2, 3, 7}) {
      for (std::size_t length = 1; length <= 150; ++length) {
        SCOPED_TRACE("pool " + std::to_string(pool) + " leaf " + std::to_string(leaf) + " length " +
                     std::to_string(length));
        const std::string dec =
            Decimal(length % 3 == 0 ? "zero_runs" : "random", length, static_cast<unsigned>(length));
        ASSERT_EQ(convert::detail::TreeDecToBin(dec, leaf), GmpCanonical(dec, 10, 2));
        ASSERT_EQ(convert::detail::TreeDecToBin(std::string(length, '9'), leaf),
                  GmpConvert(std::string(length, '9'), 10, 2));
        const std::string bin = GmpCanonical(dec, 10, 2);
        ASSERT_EQ(convert::detail::TreeBinToDec(bin, leaf, leaf), GmpCanonical(dec, 10, 10));
        ASSERT_EQ(convert::detail::TreeBinToDec("0" + bin, leaf, leaf), GmpCanonical(dec, 10, 10));
      }
    }
  }
}

// Binary to decimal's scaled tree: leaves of 1 to 45 digits put its groups
// of 19 digits, the limbs it drops and the borrows between leaves at every
// offset. None of these numbers, the digit patterns people type included,
// may send it back to the exact tree.
TEST(ScaledTree, LengthsAndLeavesMatchGmpWithoutFallingBack) {
  const std::uint64_t fallbacks = convert::detail::TreeScaledFallbacks();
  for (const int pool : {1, 2}) {
    const support::PoolSize threads(pool);
    for (const std::size_t leaf : {1, 19, 20, 45}) {
      for (std::size_t length = 1; length <= 700; length += length < 100 ? 1 : 37) {
        for (const std::string kind : {"random", "nines", "power_of_ten", "zero_runs"}) {
          SCOPED_TRACE("pool " + std::to_string(pool) + " leaf " + std::to_string(leaf) + " length " +
                       std::to_string(length) + " " + kind);
          const std::string dec = Decimal(kind, length, static_cast<unsigned>(length * 7 + leaf));
          ASSERT_EQ(convert::detail::TreeBinToDec(GmpCanonical(dec, 10, 2), 1, leaf), GmpCanonical(dec, 10, 10));
        }
      }
    }
  }
  EXPECT_EQ(convert::detail::TreeScaledFallbacks(), fallbacks);
}

// A number built against the scaled tree: its digits below a leaf's end
// spell 1 - t, t = kScaledOffset / 2^64, with zeros after, so that leaf's
// fraction is exactly 0 and cannot be trusted. With leaves of one digit
// every position is a leaf's end; the pattern lies inside the root's low
// half, below which the tree splits by products alone. Such a number
// converts again through the exact tree, right.
TEST(ScaledTree, ANumberItCannotTrustGoesToTheExactTree) {
  // 1 - t = (2^64 - kScaledOffset) 5^64 / 10^64: 64 digits.
  mpz_t spelled;
  mpz_init_set_ui(spelled, 1);
  mpz_mul_2exp(spelled, spelled, 64);
  mpz_sub_ui(spelled, spelled, convert::detail::kScaledOffset);
  mpz_t five;
  mpz_init(five);
  mpz_ui_pow_ui(five, 5, 64);
  mpz_mul(spelled, spelled, five);
  std::string complement(64, '0');
  std::string text(mpz_sizeinbase(spelled, 10) + 1, '\0');
  mpz_get_str(text.data(), 10, spelled);
  text.resize(std::char_traits<char>::length(text.c_str()));
  complement.replace(64 - text.size(), text.size(), text);
  mpz_clear(five);
  mpz_clear(spelled);
  // Also one unit of the 64th digit either side of it, where the tree's
  // rounding errors decide.
  std::string below = complement, above = complement;
  --below.back();
  ++above.back();
  for (const int pool : {1, 2}) {
    const support::PoolSize threads(pool);
    for (const std::string& dec : {std::string(100, '3') + complement, "7" + std::string(99, '1') + complement + "000",
                                   std::string(100, '5') + below, std::string(100, '5') + above}) {
      SCOPED_TRACE(dec);
      const std::uint64_t fallbacks = convert::detail::TreeScaledFallbacks();
      EXPECT_EQ(convert::detail::TreeBinToDec(GmpCanonical(dec, 10, 2), 1, 1), dec);
      EXPECT_EQ(convert::detail::TreeScaledFallbacks(), fallbacks + 1);
    }
  }
}

TEST(TreeWithTinyLeaves, ZeroAndZeros) {
  for (const std::string& zeros : {std::string("0"), std::string("00"), std::string(40, '0')}) {
    EXPECT_EQ(convert::detail::TreeDecToBin(zeros, 2), "0");
    EXPECT_EQ(convert::detail::TreeBinToDec(zeros, 2, 2), "0");
  }
}

// Fork and join on oneTBB: both pieces run, nested joins need no free
// thread, and the first exception thrown by either piece, on whichever
// thread, reaches the caller and stops the other piece at its next check.
TEST(WorkBoth, RunsBothAndCarriesTheFirstException) {
  struct Row {
    const char* name;
    bool first_throws, second_throws;
  };
  const Row rows[] = {{"none_throws", false, false}, {"first_throws", true, false}, {"second_throws", false, true}};
  for (const int threads : {1, 2, 4}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(threads) + " threads");
      const support::PoolSize pool(threads);
      convert::detail::Work work(threads, 1, nullptr);
      std::atomic<int> leaves{0};
      auto piece = [&](bool throws) {
        return [&leaves, &work, throws] {
          work.Both(
              true, [&] { ++leaves; }, [&] { ++leaves; });
          if (throws) throw std::bad_alloc();
        };
      };
      bool thrown = false;
      try {
        work.Run([&] { work.Both(true, piece(row.first_throws), piece(row.second_throws)); });
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      EXPECT_EQ(thrown, row.first_throws || row.second_throws);
      if (!thrown) {
        EXPECT_EQ(leaves.load(), 4);
      }
    }
  }
}

#if defined(__linux__)
// Background conversions lower the calling thread and every oneTBB worker
// that takes a piece, so that a window beside them comes first for the
// cores.
TEST(WorkBoth, BackgroundConversionsRunLowered) {
  const support::PoolSize pool(2);
  std::mutex mutex;
  std::map<pid_t, int> nice;  // thread id -> its nice value while it worked
  pid_t caller = 0;
  std::thread([&] {
    convert::RunConversionsInBackground();
    caller = gettid();
    convert::detail::Work work(2, 1, nullptr);
    std::atomic<int> started{0};
    // Each piece waits a while for the other to start, so that a worker
    // takes one of them.
    const auto piece = [&] {
      {
        const std::lock_guard lock(mutex);
        nice[gettid()] = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      }
      ++started;
      for (int i = 0; i < 200 && started < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    work.Run([&] { work.Both(true, piece, piece); });
  }).join();
  ASSERT_EQ(nice.count(caller), 1u);
  for (const auto& [thread, value] : nice) EXPECT_GE(value, 5) << (thread == caller ? "caller" : "worker");
  if (nice.size() < 2) GTEST_SKIP() << "no worker took a piece";
}
#endif

// A failing piece stops the other one at its next check for a cancel, on
// whichever threads they run and in whichever order; the caller gets the
// failure itself, not the Cancelled that the stopped piece threw.
TEST(WorkBoth, AFailureStopsTheOtherPiece) {
  constexpr int kSteps = 300;
  for (const int threads : {1, 2, 4}) {
    for (const bool failing_first : {true, false}) {
      SCOPED_TRACE(std::to_string(threads) + (failing_first ? " threads, failing piece first" : " threads, second"));
      const support::PoolSize pool(threads);
      convert::detail::Work work(threads, 1, nullptr);
      std::atomic<int> steps{0}, steps_at_failure{-1};
      auto stepper = [&] {
        for (int i = 0; i < kSteps; ++i) {
          work.CheckCancel();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          ++steps;
        }
      };
      auto failing = [&] {
        steps_at_failure = steps.load();
        throw std::bad_alloc();
      };
      if (failing_first) {
        EXPECT_THROW(work.Run([&] { work.Both(true, failing, stepper); }), std::bad_alloc);
      } else {
        EXPECT_THROW(work.Run([&] { work.Both(true, stepper, failing); }), std::bad_alloc);
      }
      // A piece still stepping when the failure came stops at its next
      // check, long before its end; how many steps that takes depends on
      // the scheduler (a sanitizer slows the cancel down), not on us.
      if (steps_at_failure.load() < kSteps) {
        EXPECT_LT(steps.load(), kSteps);
      }
    }
  }
}

// Records what the conversion reports, from any thread; cancels at call
// `cancel_at` (0: never), or at the last report (done == total) with
// `cancel_at_end`.
class Recorder : public convert::ProgressObserver {
 public:
  explicit Recorder(int cancel_at = 0, bool cancel_at_end = false)
      : cancel_at_(cancel_at), cancel_at_end_(cancel_at_end) {}

  bool OnProgress(std::uint64_t done, std::uint64_t total) override {
    const std::lock_guard lock(mutex_);
    ++calls;
    EXPECT_LE(done, total);
    EXPECT_GE(done, last_done) << "progress went back";
    if (first_total == 0) first_total = total;
    EXPECT_EQ(total, first_total) << "the total changed";
    last_done = done;
    if (cancel_at_end_ && done == total) return false;
    return calls != cancel_at_;
  }

  int calls = 0;
  std::uint64_t last_done = 0, first_total = 0;

 private:
  std::mutex mutex_;
  int cancel_at_;
  bool cancel_at_end_;
};

// Long enough that the first report, 50 ms in, comes well before the end:
// about 0.25 s of work on one core here, 0.13 s on two. (4,000,000 digits
// had become fast enough on two threads to end before it, now and then.)
const std::string& LongDecimal() {
  static const std::string text = support::RandomNumber(10'000'000, "0123456789", 41);
  return text;
}
const std::string& LongBinary() {
  static const std::string text = GmpConvert(LongDecimal(), 10, 2);
  return text;
}

class Observed : public testing::TestWithParam<int> {};

TEST_P(Observed, SameResultsWithAndWithoutAnObserver) {
  const support::PoolSize threads(GetParam());
  Recorder to_binary, to_decimal;
  std::string bin, dec;
  {
    const convert::ProgressScope scope(to_binary);
    bin = convert::DecToBin(LongDecimal());
  }
  {
    const convert::ProgressScope scope(to_decimal);
    dec = convert::BinToDec(bin);
  }
  EXPECT_EQ(bin, LongBinary());
  EXPECT_EQ(dec, LongDecimal());
  // Reports came before the end, and the last one says all is done.
  EXPECT_GT(to_binary.calls, 1);
  EXPECT_GT(to_decimal.calls, 1);
  EXPECT_EQ(to_binary.last_done, to_binary.first_total);
  EXPECT_EQ(to_decimal.last_done, to_decimal.first_total);
}

// A cancel that comes once all the work is done, at the last report, still
// stops the conversion: its result is not returned.
TEST_P(Observed, RefusalOfTheLastReportCancels) {
  const support::PoolSize threads(GetParam());
  for (const bool to_binary : {true, false}) {
    SCOPED_TRACE(to_binary ? "to binary" : "to decimal");
    Recorder recorder(/*cancel_at=*/0, /*cancel_at_end=*/true);
    const convert::ProgressScope scope(recorder);
    EXPECT_THROW(to_binary ? convert::DecToBin(LongDecimal()) : convert::BinToDec(LongBinary()), convert::Cancelled);
    EXPECT_EQ(recorder.last_done, recorder.first_total);
  }
}

TEST_P(Observed, RefusalCancelsAndThePoolGoesOn) {
  const support::PoolSize threads(GetParam());
  for (const bool to_binary : {true, false}) {
    SCOPED_TRACE(to_binary ? "to binary" : "to decimal");
    Recorder recorder(/*cancel_at=*/1);
    {
      const convert::ProgressScope scope(recorder);
      EXPECT_THROW(to_binary ? convert::DecToBin(LongDecimal()) : convert::BinToDec(LongBinary()), convert::Cancelled);
    }
    EXPECT_EQ(recorder.calls, 1) << "called again after the refusal";
  }
  // The pool still works, with and without an observer.
  EXPECT_EQ(convert::BinToDec(LongBinary()), LongDecimal());
  Recorder recorder;
  const convert::ProgressScope scope(recorder);
  EXPECT_EQ(convert::DecToBin(LongDecimal()), LongBinary());
}

TEST_P(Observed, AnObserverThatThrowsStopsTheConversion) {
  class Thrower : public convert::ProgressObserver {
   public:
    bool OnProgress(std::uint64_t, std::uint64_t) override { throw std::runtime_error("observer"); }
  } thrower;
  const support::PoolSize threads(GetParam());
  {
    const convert::ProgressScope scope(thrower);
    EXPECT_THROW(convert::BinToDec(LongBinary()), std::runtime_error);
  }
  EXPECT_EQ(convert::BinToDec(LongBinary()), LongDecimal());
}

// Short numbers do not go through the tree and never see the observer.
TEST_P(Observed, ShortNumbersNeverCallIt) {
  const support::PoolSize threads(GetParam());
  Recorder recorder(/*cancel_at=*/1);
  const convert::ProgressScope scope(recorder);
  const std::string dec = support::RandomNumber(kLeaf, "0123456789", 7);
  EXPECT_EQ(convert::BinToDec(convert::DecToBin(dec)), dec);
  EXPECT_EQ(recorder.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Pool, Observed, testing::Values(1, 2, 4),
                         [](const auto& info) { return "threads_" + std::to_string(info.param); });

}  // namespace
