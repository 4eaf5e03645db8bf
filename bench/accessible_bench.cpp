// SPDX-License-Identifier: GPL-3.0-or-later
// What an assistive tool's query costs on a long number, in process (the
// accessibility bridge adds its D-Bus copy of the answer on top), on a field
// holding the 33,219,281 binary digits of a ten-million-digit decimal
// number, the caret at the end:
//   text/all          text(0, -1), what a tool's "get the text" asks;
//   word/before end   the word before the caret, what a reader says after
//                     a keystroke;
//   word/at middle    the word at the middle of the number;
//   line/at middle    the line at the middle of the number.
//
//   QT_QPA_PLATFORM=offscreen build/bench/accessible_bench
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <string>

#include "tests/support/random_digits.h"
#include "window/number_field.h"

namespace {

constexpr std::size_t kBinaryDigits = 33'219'281;

window::NumberField& Field() {
  static window::NumberField* field = [] {
    auto* created = new window::NumberField;
    created->SetText(support::RandomNumber(kBinaryDigits, "01", 11));
    return created;
  }();
  return *field;
}

QAccessibleTextInterface* Text() { return QAccessible::queryAccessibleInterface(&Field())->textInterface(); }

void TextAll(benchmark::State& state) {
  QAccessibleTextInterface* text = Text();
  for (auto _ : state) benchmark::DoNotOptimize(text->text(0, text->characterCount()));
}

void Unit(benchmark::State& state, QAccessible::TextBoundaryType boundary, bool middle) {
  QAccessibleTextInterface* text = Text();
  const int offset = middle ? text->characterCount() / 2 : -2;
  int start = 0, end = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(middle ? text->textAtOffset(offset, boundary, &start, &end)
                                    : text->textBeforeOffset(offset, boundary, &start, &end));
  }
  state.counters["characters"] = end - start;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::RegisterBenchmark("text/all", TextAll)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("word/before end", [](benchmark::State& state) {
    Unit(state, QAccessible::WordBoundary, false);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("word/at middle", [](benchmark::State& state) {
    Unit(state, QAccessible::WordBoundary, true);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("line/at middle", [](benchmark::State& state) {
    Unit(state, QAccessible::LineBoundary, true);
  })->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
