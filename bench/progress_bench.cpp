// SPDX-License-Identifier: GPL-3.0-or-later
// How truthfully a long conversion's progress tracks its time: converts a
// random number of 40,000,000 decimal digits (or the count given) to binary
// and back with an observer that records (time, done / total) at every
// report, then prints, for each direction, the time to the first report and
// to the first progress, the worst gap between the share shown and the
// share of the time elapsed (the share shown stays on screen until the next
// report, so it is compared at both ends of its stretch), the longest time
// between reports, and the share shown at each tenth of the time.
//
//   build/bench/progress_bench [digits] [threads]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "convert/progress.h"
#include "convert/radix.h"
#include "convert/threads.h"
#include "tests/support/random_digits.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reports may come from any thread of the conversion.
class Recorder : public convert::ProgressObserver {
 public:
  struct Point {
    double seconds, share;
  };

  bool OnProgress(std::uint64_t done, std::uint64_t total) override {
    const std::lock_guard lock(mutex_);
    points_.push_back({std::chrono::duration<double>(Clock::now() - start_).count(),
                       static_cast<double>(done) / static_cast<double>(total)});
    return true;
  }
  void Start() { start_ = Clock::now(); }
  double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  const std::vector<Point>& points() const { return points_; }

 private:
  std::mutex mutex_;
  Clock::time_point start_;
  std::vector<Point> points_;
};

void Print(const char* direction, const Recorder& recorder, double seconds) {
  const auto& points = recorder.points();
  double worst = 0, worst_at = 0, longest_gap = 0, shown = 0, last = 0, first_progress = -1;
  for (const auto& point : points) {
    const double before = std::abs(shown - point.seconds / seconds);
    const double after = std::abs(point.share - point.seconds / seconds);
    if (std::max(before, after) > worst) {
      worst = std::max(before, after);
      worst_at = point.seconds / seconds;
    }
    longest_gap = std::max(longest_gap, point.seconds - last);
    if (first_progress < 0 && point.share > 0) first_progress = point.seconds;
    shown = point.share;
    last = point.seconds;
  }
  std::printf("%-11s %8.2f s  first report %.3f s, first progress %.3f s, last share %.3f, %zu reports\n", direction,
              seconds, points.empty() ? 0.0 : points.front().seconds, first_progress,
              points.empty() ? 0.0 : points.back().share, points.size());
  std::printf("%-11s worst |shown - elapsed| %.1f %% (at %.0f %% of the time), longest gap between reports %.3f s\n",
              "", 100 * worst, 100 * worst_at, longest_gap);
  std::printf("%-11s shown at each tenth of the time:", "");
  std::size_t next = 0;
  double at_tenth = 0;
  for (int tenth = 1; tenth <= 10; ++tenth) {
    while (next < points.size() && points[next].seconds <= seconds * tenth / 10) at_tenth = points[next++].share;
    std::printf(" %3.0f", 100 * at_tenth);
  }
  std::printf("\n");
}

// Converts `input` with an observer in force and prints how its progress
// went.
std::string Measure(const char* direction, std::string (*conversion)(std::string_view), const std::string& input) {
  Recorder recorder;
  std::string result;
  {
    const convert::ProgressScope scope(recorder);
    recorder.Start();
    result = conversion(input);
  }
  Print(direction, recorder, recorder.Elapsed());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t digits = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 40'000'000;
  if (argc > 2) convert::SetConversionThreads(std::atoi(argv[2]));
  std::printf("%zu digits, %d threads\n", digits, convert::ConversionThreads());
  const std::string dec = support::RandomNumber(digits, "0123456789", 40);

  const std::string bin = Measure("to binary", convert::DecToBin, dec);
  const std::string back = Measure("to decimal", convert::BinToDec, bin);
  if (back != dec.substr(dec.find_first_not_of('0'))) {
    std::printf("wrong result\n");
    return 1;
  }
  return 0;
}
