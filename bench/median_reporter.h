// SPDX-License-Identifier: GPL-3.0-or-later
// A console reporter that also keeps each benchmark's medians, so that a
// program can print ratios between benchmarks of one run at its end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        cpu_medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
      }
    }
  }
  // Wall-clock medians, keyed "name/args".
  std::map<std::string, double> medians;
  // The calling thread's processor time: on a machine shared with other
  // work it shows a single-thread ratio with less noise.
  std::map<std::string, double> cpu_medians;
};

}  // namespace bench
