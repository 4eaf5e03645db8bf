// SPDX-License-Identifier: GPL-3.0-or-later
// Latency of the real window, from one key event to all four fields updated
// and painted (offscreen), next to the conversions alone on the same text in
// the same run:
//   keystroke/<field>/N   one digit typed at the end of an N-digit number in
//                         the decimal, hexadecimal or binary field;
//   paste/<field>/N       N digits pasted into the emptied field;
//   prime/<field>         2^136279841 - 1 pasted into the binary field (as
//                         136,279,841 ones) or the decimal field (41,024,320
//                         digits); the decimal text is made first, untimed.
//   copy/all four, copy/with prefix
//                         Ctrl+Shift+C and the menu's "Копировать с
//                         префиксом" with 10,000,000 decimal digits and
//                         their conversions in the window, from the key or
//                         menu item to the text on the clipboard.
// Counters: median_ms (window), convert_ms (the three conversions alone; for
// the copies, a bare copy of as many bytes), ratio, and peak_MB, the
// process's peak resident memory so far: run one case per process to read it
// for that case.
//
//   QT_QPA_PLATFORM=offscreen build/bench/window_bench
//   QT_QPA_PLATFORM=offscreen build/bench/window_bench --benchmark_filter='paste/decimal/10000000$'
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <vector>

#include "convert/radix.h"
#include "field_texts.h"
#include "random_digits.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/number_field.h"

namespace {

struct Source {
  const char* name;
  int number;
  const char* edit;
  std::string_view alphabet;
};
constexpr Source kHex{"hexadecimal", 1, "Edit1", "0123456789ABCDEF"};
constexpr Source kDec{"decimal", 2, "Edit2", "0123456789"};
constexpr Source kBin{"binary", 4, "Edit5", "01"};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Lets Qt deliver everything pending, painting included.
void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// What the window does besides the widgets: the three conversions of a
// change, timed `count` times in the same process after the window's own
// runs (its peak memory is read before).
std::vector<double> ConversionTimes(const Source& source, std::string_view text, std::int64_t count) {
  std::vector<double> times;
  for (std::int64_t i = 0; i < count; ++i) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(field_texts::Expected(source.number, text));
    times.push_back(Milliseconds(timer));
  }
  return times;
}

void Report(benchmark::State& state, const std::vector<double>& window, const std::vector<double>& conversions) {
  const double windowMs = Median(window), convertMs = Median(conversions);
  state.counters["median_ms"] = windowMs;
  state.counters["convert_ms"] = convertMs;
  state.counters["ratio"] = convertMs > 0 ? windowMs / convertMs : 0;
  if (state.counters.find("peak_MB") == state.counters.end()) state.counters["peak_MB"] = PeakMegabytes();
}

struct Window {
  Window() {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::abort();
  }
  window::NumberField* edit(const Source& source) {
    return form.findChild<window::NumberField*>(QString::fromLatin1(source.edit));
  }
  // Pastes `text` into the field with Ctrl+V and returns the milliseconds
  // from the key event to everything painted.
  double Paste(const Source& source, const QString& text) {
    window::NumberField* field = edit(source);
    QTest::mouseClick(field, Qt::LeftButton);
    QGuiApplication::clipboard()->setText(text);
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    Settle();
    return Milliseconds(timer);
  }
  void Clear(const Source& source) {
    window::NumberField* field = edit(source);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    Settle();
  }
  window::TForm1 form;
};

// One digit typed at the end of an N-digit number, then removed again
// (untimed) so that every keystroke sees the same number.
void Keystroke(benchmark::State& state, const Source& source) {
  const std::string digits = support::RandomNumber(static_cast<std::size_t>(state.range(0)), source.alphabet, 1);
  const char digit = source.alphabet[1];
  Window window;
  window.Paste(source, QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size())));
  window::NumberField* field = window.edit(source);
  field->setCursorPosition(field->Text().size());

  std::vector<double> times;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, digit);
    Settle();
    const double ms = Milliseconds(timer);
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
    state.PauseTiming();
    QTest::keyClick(field, Qt::Key_Backspace);
    Settle();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = PeakMegabytes();
  Report(state, times, ConversionTimes(source, digits + digit, state.max_iterations));
}

void Paste(benchmark::State& state, const Source& source) {
  const std::string digits = support::RandomNumber(static_cast<std::size_t>(state.range(0)), source.alphabet, 2);
  const QString text = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
  Window window;
  std::vector<double> times;
  for (auto _ : state) {
    const double ms = window.Paste(source, text);
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
    state.PauseTiming();
    window.Clear(source);
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = PeakMegabytes();
  Report(state, times, ConversionTimes(source, digits, state.max_iterations));
}

// 2^136279841 - 1, the largest known prime, pasted as binary or decimal
// text. Only the clipboard's copy is kept while the window works, and the
// conversions alone are timed afterwards on the field's own text.
void Prime(benchmark::State& state, const Source& source) {
  QString text;
  if (source.number == kBin.number) {
    text = QString(136'279'841, QLatin1Char('1'));
  } else {
    const std::string digits = convert::BinToDec(std::string(136'279'841, '1'));
    text = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
  }
  Window window;
  std::vector<double> times, conversions;
  for (auto _ : state) {
    const double ms = window.Paste(source, text);
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
    state.PauseTiming();
    text.clear();
    QGuiApplication::clipboard()->clear();
    const std::string& decimal = window.edit(kDec)->Text();
    if (decimal.size() != 41'024'320 || decimal.substr(decimal.size() - 12) != "219486871551") {
      state.SkipWithError("the decimal field does not show 2^136279841 - 1");
    }
    // Peak memory is the window's, read before the conversions alone run.
    state.counters["peak_MB"] = PeakMegabytes();
    conversions = ConversionTimes(source, window.edit(source)->Text(), 1);
    state.ResumeTiming();
  }
  Report(state, times, conversions);
}

// A copy from the window holding 10,000,000 decimal digits and their
// conversions, next to a bare copy of as many bytes as it puts on the
// clipboard; the clipboard is checked, untimed, to hold all the digits.
template <typename Copy>
void TimeCopy(benchmark::State& state, Copy copy) {
  Window window;
  const std::string digits = support::RandomNumber(10'000'000, kDec.alphabet, 3);
  window.Paste(kDec, QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size())));
  window::NumberField* field = window.edit(kDec);
  std::vector<double> times, bare;
  for (auto _ : state) {
    QGuiApplication::clipboard()->clear();
    QElapsedTimer timer;
    timer.start();
    copy(field);
    Settle();
    const double ms = Milliseconds(timer);
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
    state.PauseTiming();
    const QString copied = QGuiApplication::clipboard()->text();
    if (copied.size() < 10'000'000) state.SkipWithError("the clipboard lacks digits");
    const std::string source(static_cast<std::size_t>(copied.size()), '1');
    timer.restart();
    std::string bareCopy(source);
    benchmark::DoNotOptimize(bareCopy.data());
    bare.push_back(Milliseconds(timer));
    state.ResumeTiming();
  }
  Report(state, times, bare);
}

void CopyAllFour(benchmark::State& state) {
  TimeCopy(state, [](window::NumberField* field) {
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  });
}

void CopyWithPrefix(benchmark::State& state) {
  TimeCopy(state, [](window::NumberField* field) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, field->rect().center(),
                            field->mapToGlobal(field->rect().center()));
    QApplication::sendEvent(field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) std::abort();
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Копировать с префиксом")) action->trigger();
    }
    menu->close();
  });
}

void Register() {
  for (const Source* source : {&kDec, &kHex, &kBin}) {
    for (const long digits : {10'000L, 100'000L, 1'000'000L, 10'000'000L}) {
      const int iterations = digits >= 10'000'000 ? 5 : digits >= 1'000'000 ? 15 : 50;
      benchmark::RegisterBenchmark((std::string("keystroke/") + source->name).c_str(),
                                   [source](benchmark::State& state) { Keystroke(state, *source); })
          ->Arg(digits)->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((std::string("paste/") + source->name).c_str(),
                                   [source](benchmark::State& state) { Paste(state, *source); })
          ->Arg(digits)->Iterations(digits >= 10'000'000 ? 3 : 10)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("copy/all four/10000000", CopyAllFour)
      ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("copy/with prefix/10000000", CopyWithPrefix)
      ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
  for (const Source* source : {&kBin, &kDec}) {
    benchmark::RegisterBenchmark((std::string("prime/") + source->name).c_str(),
                                 [source](benchmark::State& state) { Prime(state, *source); })
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
