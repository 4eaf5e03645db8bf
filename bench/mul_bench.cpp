// SPDX-License-Identifier: GPL-3.0-or-later
// One balanced multiplication of 2^10 to 2^23 limbs: GMP's mpn_mul against
// the NTT on one thread and on two (a oneTBB arena of that size), repetitions
// of all three in random order so that a change of load falls on each alike.
// After the run, prints the medians and GMP / NTT (above 1: NTT faster).
//
// Then the decimal conversion tree, whose products go through Multiply, on
// one thread at 1,000,000 and 10,000,000 digits, beside GMP's mpz_set_str /
// mpz_get_str (the tree's divisions are still GMP's).
//
//   build/bench/mul_bench
//   build/bench/mul_bench --benchmark_filter='/(18|20|22)/'
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <tbb/task_arena.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "convert/ntt.h"
#include "convert/threads.h"
#include "convert/tree.h"
#include "tests/support/gmp_reference.h"
#include "tests/support/random_digits.h"

namespace {

using Limbs = std::vector<mp_limb_t>;

// Makes n pseudo-random limbs once per (n, seed) pair and hands out the cached vector afterwards,
// so every repetition multiplies the same numbers. A std::map never moves its elements on
// insertion, so Product can hold two of these references at once. n must not be zero, because
// back() needs an element.
const Limbs& RandomLimbs(std::size_t n, unsigned seed) {
  static std::map<std::pair<std::size_t, unsigned>, Limbs> cache;
  Limbs& x = cache[{n, seed}];
  if (x.empty()) {
    std::mt19937_64 rng(n * 2 + seed);
    x.resize(n);
    for (mp_limb_t& limb : x) limb = rng();
    // The last limb is the most significant in GMP's order; setting its low bit keeps it nonzero,
    // so the operand really is n limbs long.
    x.back() |= 1;
  }
  return x;
}

// range(0): log2 of the limbs of each operand; range(1): 0 for GMP, else the
// NTT's threads.
void Product(benchmark::State& state) {
  const std::size_t n = std::size_t{1} << state.range(0);
  const int threads = static_cast<int>(state.range(1));
  const Limbs &a = RandomLimbs(n, 1), &b = RandomLimbs(n, 2);
  // A product of two n-limb numbers fills 2n limbs: range(0) = 10 gives 1024-limb operands and a
  // 2048-limb result. Allocated before the loop, so the allocation is not timed.
  Limbs r(2 * n);
  // The GMP case (threads == 0) gets an arena of one that it never enters.
  tbb::task_arena arena(threads > 0 ? threads : 1);
  for (auto _ : state) {
    if (threads == 0) {
      mpn_mul(r.data(), a.data(), static_cast<mp_size_t>(n), b.data(), static_cast<mp_size_t>(n));
    } else {
      // execute() returns only when the lambda has finished, and oneTBB work started inside it is
      // confined to the arena's slots; that is what sets the thread count here.
      arena.execute([&] { convert::detail::NttMultiply(r.data(), a.data(), n, b.data(), n); });
    }
    benchmark::DoNotOptimize(r.data());
  }
}

const std::string& Decimal(int digits) {
  static std::map<int, std::string> cache;
  std::string& text = cache[digits];
  if (text.empty()) text = support::RandomNumber(static_cast<std::size_t>(digits), "0123456789", 7);
  return text;
}

// Derived from Decimal by GMP, so both directions convert the same number. ToDecimal calls it
// before its timed loop, which keeps this preparation out of the measurement.
const std::string& Binary(int digits) {
  static std::map<int, std::string> cache;
  std::string& text = cache[digits];
  if (text.empty()) text = support::GmpConvert(Decimal(digits), 10, 2);
  return text;
}

// range(0): decimal digits; range(1): 0 for GMP, 1 for the tree.
void ToBinary(benchmark::State& state) {
  const std::string& dec = Decimal(static_cast<int>(state.range(0)));
  convert::SetConversionThreads(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(state.range(1) ? convert::detail::TreeDecToBin(dec) : support::GmpConvert(dec, 10, 2));
  }
}

void ToDecimal(benchmark::State& state) {
  const std::string& bin = Binary(static_cast<int>(state.range(0)));
  convert::SetConversionThreads(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(state.range(1) ? convert::detail::TreeBinToDec(bin) : support::GmpConvert(bin, 2, 10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int log = 10; log <= 23; ++log) {
    for (const int threads : {0, 1, 2}) {
      // The arguments become part of the benchmark's name, as in product/10/0, and the table after
      // the run looks medians up by that. Real time is used because the CPU time of the calling
      // thread alone would miss the second thread's share.
      benchmark::RegisterBenchmark("product", Product)
          ->Args({log, threads})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Repetitions(log >= 21 ? 5 : 9)
          ->ReportAggregatesOnly(true);
    }
  }
  for (const int digits : {1'000'000, 10'000'000}) {
    for (const int tree : {0, 1}) {
      using Flow = std::pair<const char*, void (*)(benchmark::State&)>;
      // Naming Flow explicitly gives both list elements one type, which the braced list needs to
      // be iterated.
      for (const auto& [name, function] : {Flow{"tree/to_binary", ToBinary}, Flow{"tree/to_decimal", ToDecimal}}) {
        // Each repetition is a single conversion, so the median is taken over 7 runs, or 3 at the
        // larger size.
        benchmark::RegisterBenchmark(name, function)
            ->Args({digits, tree})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(digits > 1'000'000 ? 3 : 7)
            ->ReportAggregatesOnly(true);
      }
    }
  }
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // Placed right after the program name, ahead of the user's own flags, so that the same flag
  // given on the command line is parsed later and wins.
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nmedian ms, and GMP / NTT (above 1: NTT faster)\n");
  std::printf("%6s %10s %10s %10s %9s %9s %12s\n", "limbs", "GMP", "NTT/1", "NTT/2", "1 thread", "2 threads",
              "1 thread cpu");
  for (int log = 10; log <= 23; ++log) {
    auto median = [&](const std::map<std::string, double>& medians, int threads) {
      // A benchmark left out by --benchmark_filter has no entry and yields 0, which makes the loop
      // skip that row.
      const auto found = medians.find("product/" + std::to_string(log) + "/" + std::to_string(threads));
      return found == medians.end() ? 0.0 : found->second;
    };
    const double gmp = median(reporter.medians, 0), one = median(reporter.medians, 1),
                 two = median(reporter.medians, 2);
    const double gmp_cpu = median(reporter.cpu_medians, 0), one_cpu = median(reporter.cpu_medians, 1);
    if (gmp == 0 || one == 0 || two == 0) continue;
    // Ratios are GMP's time over the NTT's: 12 ms against 8 ms prints 1.50x.
    std::printf("  2^%-3d %10.2f %10.2f %10.2f %8.2fx %8.2fx %11.2fx\n", log, gmp, one, two, gmp / one, gmp / two,
                gmp_cpu / one_cpu);
  }
  std::printf("\none thread: median ms of the tree (NTT products) and of GMP, GMP / tree; cpu ratio\n");
  for (const char* direction : {"to_binary", "to_decimal"}) {
    for (const int digits : {1'000'000, 10'000'000}) {
      // The key ends in the second argument, 0 for GMP and 1 for the tree:
      // tree/to_binary/1000000/0 is GMP's time.
      const std::string key = std::string("tree/") + direction + "/" + std::to_string(digits) + "/";
      const auto gmp = reporter.medians.find(key + "0"), tree = reporter.medians.find(key + "1");
      if (gmp == reporter.medians.end() || tree == reporter.medians.end()) continue;
      // The tree's time is printed before GMP's, the reverse of the product table, while the ratio
      // is still GMP over the other.
      std::printf("%-10s %10d %10.1f %10.1f %8.2fx %8.2fx\n", direction, digits, tree->second, gmp->second,
                  gmp->second / tree->second, reporter.cpu_medians[key + "0"] / reporter.cpu_medians[key + "1"]);
    }
  }
  benchmark::Shutdown();
  return 0;
}
