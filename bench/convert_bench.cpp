// SPDX-License-Identifier: GPL-3.0-or-later
// The work of one keystroke in the decimal and in the hexadecimal field, for
// random numbers of 10,000 to 1,000,000 decimal digits, next to bare GMP doing
// the same text-to-text steps (mpz_set_str / mpz_get_str for every step).
// After the run, prints the ratio of the medians: ours / GMP.
//
//   build/bench/convert_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "convert/radix.h"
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
    for (const auto& [name, function] : {Flow{"decimal_keystroke/ours", DecimalOurs}, Flow{"decimal_keystroke/gmp", DecimalGmp},
                                         Flow{"hex_keystroke/ours", HexOurs}, Flow{"hex_keystroke/gmp", HexGmp}}) {
      benchmark::RegisterBenchmark(name, function)
          ->Arg(digits)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(7)
          ->ReportAggregatesOnly(true);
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
  benchmark::Shutdown();
  return 0;
}
