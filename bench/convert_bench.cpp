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
//   build/bench/convert_bench
//   build/bench/convert_bench --benchmark_filter=direction --prime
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

#include "convert/radix.h"
#include "convert/threads.h"
#include "tests/support/gmp_reference.h"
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

// Keeps the median of every benchmark so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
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
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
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
  benchmark::Shutdown();
  return 0;
}
