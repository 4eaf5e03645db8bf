// SPDX-License-Identifier: GPL-3.0-or-later
// The work of one keystroke in the decimal and in the hexadecimal field, for
// random numbers of 10,000 to 1,000,000 decimal digits, next to bare GMP doing
// the same text-to-text steps (mpz_set_str / mpz_get_str for every step).
// After the run, prints the ratio of the medians: ours / GMP.
//
// Then each decimal direction alone (decimal -> binary text, binary ->
// decimal text) at 10,000 to 10,000,000 digits, ours with a pool of one and
// of two threads next to bare single-thread GMP, and a table of the speed-ups
// beside the fastest library's (FLINT 3, one thread, measured on this machine
// type). The largest known prime, 2^136279841 - 1 (41,024,320 digits), is
// added with --prime; it takes a few minutes.
//
// Then the division of binary -> decimal: one division by 5^k at the tree's
// shapes, GMP's against the reciprocal's (and the reciprocal's making, and one
// k-digit multiplication as the unit), the products the reciprocal's way
// makes, counted by size, and the tree on one thread against bare GMP.
//
//   build/bench/convert_bench
//   build/bench/convert_bench --benchmark_filter=direction --prime
//   build/bench/convert_bench --benchmark_filter=division
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/median_reporter.h"
#include "convert/divide.h"
#include "convert/huge_pages.h"
#include "convert/radix.h"
#include "convert/threads.h"
#include "convert/tree.h"
#include "tests/support/gmp_reference.h"
#include "tests/support/pool_size.h"
#include "tests/support/random_digits.h"

namespace {

const int kDigits[] = {10'000, 100'000, 1'000'000};

using support::GmpConvert;

const std::string& RandomDecimal(int digits) {
  static std::map<int, std::string> cache;
  std::string& text = cache[digits];
  if (text.empty()) {
    std::mt19937 rng(static_cast<unsigned>(digits));
    text = support::RandomDigits(rng, static_cast<std::size_t>(digits), "0123456789");
    text[0] = '7';
  }
  return text;
}

const std::string& RandomHex(int digits) {
  static std::map<int, std::string> cache;
  std::string& text = cache[digits];
  if (text.empty()) text = GmpConvert(RandomDecimal(digits), 10, -16);
  return text;
}

void DecimalOurs(benchmark::State& state) {
  const std::string& dec = RandomDecimal(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string bin = convert::DecToBin(dec);
    benchmark::DoNotOptimize(convert::BinToHex(bin));
    benchmark::DoNotOptimize(convert::BinToOct(bin));
  }
}

void DecimalGmp(benchmark::State& state) {
  const std::string& dec = RandomDecimal(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string bin = GmpConvert(dec, 10, 2);
    benchmark::DoNotOptimize(GmpConvert(bin, 2, -16));
    benchmark::DoNotOptimize(GmpConvert(bin, 2, 8));
  }
}

void HexOurs(benchmark::State& state) {
  const std::string& hex = RandomHex(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string bin = convert::HexToBin(hex);
    benchmark::DoNotOptimize(convert::BinToOct(bin));
    benchmark::DoNotOptimize(convert::BinToDec(bin));
  }
}

void HexGmp(benchmark::State& state) {
  const std::string& hex = RandomHex(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string bin = GmpConvert(hex, 16, 2);
    benchmark::DoNotOptimize(GmpConvert(bin, 2, 8));
    benchmark::DoNotOptimize(GmpConvert(bin, 2, 10));
  }
}

// The numbers of the direction benchmarks: random decimals, or the prime.
constexpr int kPrime = 0;
const int kDirectionDigits[] = {10'000, 100'000, 1'000'000, 10'000'000, kPrime};

const std::string& DirectionDecimal(int digits) {
  static std::map<int, std::string> cache;
  std::string& text = cache[digits];
  if (text.empty()) {
    text = digits == kPrime ? GmpConvert(std::string(136'279'841, '1'), 2, 10) : RandomDecimal(digits);
  }
  return text;
}

const std::string& DirectionBinary(int digits) {
  static std::map<int, std::string> cache;
  std::string& text = cache[digits];
  if (text.empty()) text = digits == kPrime ? std::string(136'279'841, '1') : GmpConvert(RandomDecimal(digits), 10, 2);
  return text;
}

// range(0): digits (0: the prime); range(1): threads of our pool, 0 for GMP.
void ToBinary(benchmark::State& state) {
  const std::string& dec = DirectionDecimal(static_cast<int>(state.range(0)));
  const int threads = static_cast<int>(state.range(1));
  if (threads > 0) convert::SetConversionThreads(threads);
  for (auto _ : state) {
    benchmark::DoNotOptimize(threads > 0 ? convert::DecToBin(dec) : GmpConvert(dec, 10, 2));
  }
}

void ToDecimal(benchmark::State& state) {
  const std::string& bin = DirectionBinary(static_cast<int>(state.range(0)));
  const int threads = static_cast<int>(state.range(1));
  if (threads > 0) convert::SetConversionThreads(threads);
  for (auto _ : state) {
    benchmark::DoNotOptimize(threads > 0 ? convert::BinToDec(bin) : GmpConvert(bin, 2, 10));
  }
}

// As keystrokes come: the machine idles 100 ms before each call (threads
// asleep, caches cooled), then one call is timed. range(0): digits;
// range(1): 1 for ours (the program's thread count), 0 for bare GMP.
const int kColdDigits[] = {30'000, 100'000, 300'000, 1'000'000};

template <bool kToBinary>
void Cold(benchmark::State& state) {
  const int digits = static_cast<int>(state.range(0));
  const bool ours = state.range(1) != 0;
  const std::string& input = kToBinary ? DirectionDecimal(digits) : DirectionBinary(digits);
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    if (kToBinary) {
      benchmark::DoNotOptimize(ours ? convert::DecToBin(input) : GmpConvert(input, 10, 2));
    } else {
      benchmark::DoNotOptimize(ours ? convert::BinToDec(input) : GmpConvert(input, 2, 10));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// FLINT 3's speed-up over GMP 6.2, one thread (decimal -> binary, binary ->
// decimal), measured on these machines; printed beside ours.
const char* FlintFigure(const std::string& direction, int digits) {
  const bool to_binary = direction == "to_binary";
  switch (digits) {
    case 10'000: return to_binary ? "0.8-1.0x" : "1.0x";
    case 100'000: return to_binary ? "1.5-1.6x" : "1.45-1.48x";
    case 1'000'000: return to_binary ? "2.1x" : "2.4-2.6x";
    case 10'000'000: return to_binary ? "2.3-2.7x" : "3.0-3.5x";
    default: return to_binary ? "2.95x" : "3.9-4.1x";
  }
}

// Division by 5^k at the shapes of the binary -> decimal tree: a node of 2k
// digits divides value / 2^k < 2^(2m + k) by 5^k (m bits). Even k, so that
// 5^(k/2) is the level below.
const int kDivisionPowers[] = {50'000, 500'000, 5'000'000};

struct DivisionCase {
  convert::detail::Integer root, divisor, dividend, operand;
  // The tree's way: the reciprocal of 5^(k/2) starts that of 5^k.
  convert::detail::Reciprocal root_reciprocal, reciprocal;
  mp_bitcnt_t dividend_bits = 0;
};

DivisionCase& Division(int k) {
  static std::map<int, DivisionCase> cache;
  DivisionCase& c = cache[k];
  if (c.dividend_bits == 0) {
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    mpz_ui_pow_ui(c.root.get(), 5, static_cast<unsigned long>(k / 2));
    mpz_mul(c.divisor.get(), c.root.get(), c.root.get());
    c.root_reciprocal.Prepare(c.root.get(), 2 * mpz_sizeinbase(c.root.get(), 2) + k / 2,
                              convert::detail::kNewtonMinDivisions);
    const mp_bitcnt_t m = mpz_sizeinbase(c.divisor.get(), 2);
    c.dividend_bits = 2 * m + static_cast<mp_bitcnt_t>(k);
    mpz_urandomb(c.dividend.get(), random, c.dividend_bits);
    mpz_urandomb(c.operand.get(), random, m);
    gmp_randclear(random);
    c.reciprocal.Prepare(c.divisor.get(), c.dividend_bits, convert::detail::kNewtonMinDivisions,
                         convert::detail::Multiply, &c.root_reciprocal);
  }
  return c;
}

// range(0): k. What each does once: GMP's division, the reciprocal's, the
// reciprocal's making, and an m-bit product (the unit M(m)).
void DivisionGmp(benchmark::State& state) {
  DivisionCase& c = Division(static_cast<int>(state.range(0)));
  convert::detail::Integer q, r;
  for (auto _ : state) mpz_tdiv_qr(q.get(), r.get(), c.dividend.get(), c.divisor.get());
}

void DivisionNewton(benchmark::State& state) {
  DivisionCase& c = Division(static_cast<int>(state.range(0)));
  convert::detail::Integer q, r;
  for (auto _ : state) c.reciprocal.Divide(q.get(), r.get(), c.dividend.get());
}

void DivisionReciprocal(benchmark::State& state) {
  DivisionCase& c = Division(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    convert::detail::Reciprocal reciprocal;
    reciprocal.Prepare(c.divisor.get(), c.dividend_bits, convert::detail::kNewtonMinDivisions,
                       convert::detail::Multiply, &c.root_reciprocal);
  }
}

void DivisionMultiply(benchmark::State& state) {
  DivisionCase& c = Division(static_cast<int>(state.range(0)));
  convert::detail::Integer product;
  for (auto _ : state) convert::detail::Multiply(product.get(), c.divisor.get(), c.operand.get());
}

// range(0): decimal digits; range(1): 1 for the tree on one thread, 0 for GMP.
void DivisionBinToDec(benchmark::State& state) {
  const std::string& bin = DirectionBinary(static_cast<int>(state.range(0)));
  const support::PoolSize one_thread(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(state.range(1) == 1 ? convert::detail::TreeBinToDec(bin) : GmpConvert(bin, 2, 10));
  }
}

void RegisterDivision() {
  using Flow = std::pair<const char*, void (*)(benchmark::State&)>;
  for (const int k : kDivisionPowers) {
    for (const auto& [name, function] :
         {Flow{"division/gmp", DivisionGmp}, Flow{"division/newton", DivisionNewton},
          Flow{"division/reciprocal", DivisionReciprocal}, Flow{"division/multiply", DivisionMultiply}}) {
      benchmark::RegisterBenchmark(name, function)
          ->Arg(k)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Repetitions(k >= 5'000'000 ? 5 : 9)
          ->ReportAggregatesOnly(true);
    }
  }
  for (const int digits : {1'000'000, 10'000'000}) {
    for (const int tree : {0, 1}) {
      benchmark::RegisterBenchmark("division/bin_to_dec", DivisionBinToDec)
          ->Args({digits, tree})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1)
          ->Repetitions(digits >= 10'000'000 ? 5 : 9)
          ->ReportAggregatesOnly(true);
    }
  }
}

// The products a division makes, by size, recorded by a stand-in for the
// multiplication: what the division costs in units of M(m) whatever the
// multiplication is.
std::vector<std::pair<mp_bitcnt_t, mp_bitcnt_t>> counted_products;

void CountingMultiply(mpz_ptr product, mpz_srcptr a, mpz_srcptr b) {
  counted_products.emplace_back(mpz_sizeinbase(a, 2), mpz_sizeinbase(b, 2));
  mpz_mul(product, a, b);
}

// Each product's cost taken as that of a balanced product of the same
// result length, M(m) scaling linearly (FFT and NTT sizes, up to log
// factors and rounding of transform lengths): (a + b) / 2m units of M(m).
double CountedUnits(mp_bitcnt_t m) {
  double units = 0;
  for (const auto& [a, b] : counted_products) units += static_cast<double>(a + b) / (2.0 * m);
  return units;
}

void PrintDivision(const std::map<std::string, double>& medians) {
  auto median = [&](const std::string& name) {
    const auto found = medians.find(name);
    return found == medians.end() ? 0.0 : found->second;
  };
  bool printed_head = false;
  for (const int k : kDivisionPowers) {
    const std::string arg = "/" + std::to_string(k);
    const double gmp = median("division/gmp" + arg), newton = median("division/newton" + arg),
                 reciprocal = median("division/reciprocal" + arg), product = median("division/multiply" + arg);
    if (gmp == 0 || newton == 0 || reciprocal == 0 || product == 0) continue;
    DivisionCase& c = Division(k);
    const mp_bitcnt_t m = mpz_sizeinbase(c.divisor.get(), 2);
    counted_products.clear();
    convert::detail::Reciprocal counted;
    counted.Prepare(c.divisor.get(), c.dividend_bits, convert::detail::kNewtonMinDivisions, CountingMultiply,
                    &c.root_reciprocal);
    const double reciprocal_units = CountedUnits(m);
    const std::size_t reciprocal_products = counted_products.size();
    counted_products.clear();
    convert::detail::Integer q, r;
    counted.Divide(q.get(), r.get(), c.dividend.get());
    const double divide_units = CountedUnits(m);
    if (!printed_head) {
      std::printf("\ndivision of a (2m + k bits) by 5^k (m bits): median ms, and in units of one m-bit product M(m)\n");
      std::printf("%10s %9s %9s %9s %9s %8s %8s %8s %8s %8s\n", "k", "M(m) ms", "GMP ms", "ours ms", "recip ms",
                  "GMP/M", "ours/M", "recip/M", "ours u", "recip u");
      printed_head = true;
    }
    std::printf("%10d %9.2f %9.2f %9.2f %9.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", k, product, gmp, newton, reciprocal,
                gmp / product, newton / product, reciprocal / product, divide_units, reciprocal_units);
    if (counted_products.empty()) {
      std::printf("%10s (GMP divides: the divisor is below kNewtonDivisorBits)\n", "");
      continue;
    }
    std::printf("%10s products of the division (bits / m):", "");
    for (const auto& [a, b] : counted_products) std::printf(" %.2fx%.2f", double(a) / m, double(b) / m);
    std::printf("; the reciprocal makes %zu\n", reciprocal_products);
  }
  if (printed_head) {
    std::printf(
        "(u: counted units, each product (a + b) / 2m of M(m); with a multiplication s times GMP's, ours takes\n"
        " about u / s of GMP's M(m), GMP's division stays at GMP/M)\n");
  }
  for (const int digits : {1'000'000, 10'000'000}) {
    const std::string arg = "/" + std::to_string(digits);
    const double gmp = median("division/bin_to_dec" + arg + "/0"), tree = median("division/bin_to_dec" + arg + "/1");
    if (gmp == 0 || tree == 0) continue;
    std::printf("binary -> decimal, %d digits, one thread: GMP %.1f ms, tree %.1f ms, GMP / tree %.2fx\n", digits, gmp,
                tree, gmp / tree);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does; GMP's own conversions get the advice too.
  convert::UseHugePagesForGmp();
  // Ours and GMP side by side for each size, so that both see the same load.
  for (const int digits : kDigits) {
    using Flow = std::pair<const char*, void (*)(benchmark::State&)>;
    for (const auto& [name, function] :
         {Flow{"decimal_keystroke/ours", DecimalOurs}, Flow{"decimal_keystroke/gmp", DecimalGmp},
          Flow{"hex_keystroke/ours", HexOurs}, Flow{"hex_keystroke/gmp", HexGmp}}) {
      benchmark::RegisterBenchmark(name, function)
          ->Arg(digits)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(7)
          ->ReportAggregatesOnly(true);
    }
  }
  // Each direction alone: GMP, ours on one thread, ours on two, one after
  // the other for each size.
  bool prime = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--prime") == 0) {
      prime = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  // Repetitions of all benchmarks in random order, so that a change of load
  // on a shared machine falls on GMP and on ours alike.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  argv = args.data();
  for (const int digits : kDirectionDigits) {
    if (digits == kPrime && !prime) continue;
    using Flow = std::pair<const char*, void (*)(benchmark::State&)>;
    for (const auto& [name, function] :
         {Flow{"direction/to_binary", ToBinary}, Flow{"direction/to_decimal", ToDecimal}}) {
      for (const int threads : {0, 1, 2}) {
        auto* bench = benchmark::RegisterBenchmark(name, function)
                          ->Args({digits, threads})
                          ->Unit(benchmark::kMillisecond)
                          ->UseRealTime()
                          ->Repetitions(digits == kPrime       ? 3
                                        : digits >= 10'000'000 ? 5
                                                               : 9)
                          ->ReportAggregatesOnly(true);
        if (digits >= 1'000'000 || digits == kPrime) bench->Iterations(digits == 1'000'000 ? 5 : 1);
      }
    }
  }
  for (const int digits : kColdDigits) {
    using Flow = std::pair<const char*, void (*)(benchmark::State&)>;
    for (const auto& [name, function] : {Flow{"cold/to_binary", Cold<true>}, Flow{"cold/to_decimal", Cold<false>}}) {
      for (const int ours : {0, 1}) {
        benchmark::RegisterBenchmark(name, function)
            ->Args({digits, ours})
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(10)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true);
      }
    }
  }
  RegisterDivision();
  benchmark::Initialize(&argc, argv);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nmedian time, ours / bare GMP (target: at most 1.25 at 100,000 and 1,000,000 digits)\n");
  std::printf("%-18s %10s %10s %10s\n", "flow", "digits", "ratio", "ours ms");
  for (const char* flow : {"decimal_keystroke", "hex_keystroke"}) {
    for (const int digits : kDigits) {
      const std::string suffix = "/" + std::to_string(digits);
      const auto ours = reporter.medians.find(std::string(flow) + "/ours" + suffix);
      const auto gmp = reporter.medians.find(std::string(flow) + "/gmp" + suffix);
      if (ours == reporter.medians.end() || gmp == reporter.medians.end()) continue;
      std::printf("%-18s %10d %10.3f %10.2f\n", flow, digits, ours->second / gmp->second, ours->second);
    }
  }

  std::printf("\neach direction: median ms, and GMP / ours (above 1: ours faster)\n");
  std::printf(
      "targets on two free cores: 2 threads >= 1.5x at 10,000,000 and the prime, >= 1.2x at 1,000,000,\n"
      ">= 0.95x at 10,000 and 100,000; 1 thread >= 0.95x everywhere. Check the load (uptime) first.\n");
  std::printf("%-11s %10s %10s %10s %10s %9s %9s %12s\n", "direction", "digits", "GMP ms", "ours/1 ms", "ours/2 ms",
              "1 thread", "2 threads", "FLINT 1 thr");
  for (const char* direction : {"to_binary", "to_decimal"}) {
    for (const int digits : kDirectionDigits) {
      auto median = [&](int threads) {
        const auto found = reporter.medians.find(std::string("direction/") + direction + "/" + std::to_string(digits) +
                                                 "/" + std::to_string(threads));
        return found == reporter.medians.end() ? 0.0 : found->second;
      };
      const double gmp = median(0), one = median(1), two = median(2);
      if (gmp == 0 || one == 0 || two == 0) continue;
      std::printf("%-11s %10d %10.2f %10.2f %10.2f %8.2fx %8.2fx %12s\n", direction,
                  digits == kPrime ? 41'024'320 : digits, gmp, one, two, gmp / one, gmp / two,
                  FlintFigure(direction, digits));
    }
  }
  std::printf("\nas keystrokes come (100 ms idle before each call): median ms, and GMP / ours (target: >= 1.0)\n");
  std::printf("%-11s %10s %10s %10s %9s\n", "direction", "digits", "GMP ms", "ours ms", "GMP/ours");
  for (const char* direction : {"to_binary", "to_decimal"}) {
    for (const int digits : kColdDigits) {
      auto median = [&](int ours) {
        const auto found = reporter.medians.find(std::string("cold/") + direction + "/" + std::to_string(digits) + "/" +
                                                 std::to_string(ours));
        return found == reporter.medians.end() ? 0.0 : found->second;
      };
      const double gmp = median(0), ours = median(1);
      if (gmp == 0 || ours == 0) continue;
      std::printf("%-11s %10d %10.3f %10.3f %8.2fx\n", direction, digits, gmp, ours, gmp / ours);
    }
  }
  PrintDivision(reporter.medians);
  benchmark::Shutdown();
  return 0;
}
