// SPDX-License-Identifier: GPL-3.0-or-later
// Latency of the real window, from one key event to all four fields updated
// and painted (offscreen), next to the conversions alone on the same text in
// the same run:
//   keystroke/<field>/N   one digit typed at the end of an N-digit number in
//                         the decimal, hexadecimal or binary field, timed to
//                         the result painted; typed_ms, to the key painted
//                         in its own field (a long number's conversion
//                         still under way as a job);
//   paste/<field>/N       N digits pasted into the emptied field;
//   prime/<field>         2^136279841 - 1 pasted into the binary field (as
//                         136,279,841 ones) or the decimal field (41,024,320
//                         digits); the decimal text is made first, untimed.
//   held key/N           Backspace held at the end of an N-digit decimal
//                         number: presses queued every 40 ms (X's
//                         auto-repeat, 25 per second) from another thread
//                         for 2 s (3 s at 10M), faster than one change
//                         converts; timed from the last press to the window
//                         idle with every press applied, converted and
//                         painted. Counters: lag_ms; text_ms, from the last
//                         press to the number's last change (the press
//                         applied); presses; and lag_conversions, lag_ms in
//                         units of one change's conversions timed alone
//                         (convert_ms).
//   reading aids/hexadecimal/N
//                         a digit typed at the end of an N-digit number with
//                         digit groups painted in all four fields and the
//                         last digit selected (so its bits are marked in the
//                         octal and binary fields, both scrolled to show
//                         them), next to the same keystroke without either,
//                         alternating in the same run: aids_ms, plain_ms and
//                         their ratio.
//   copy/all four, copy/with prefix
//                         Ctrl+Shift+C and the menu's "Копировать с
//                         префиксом" with 10,000,000 decimal digits and
//                         their conversions in the window, from the key or
//                         menu item to the text on the clipboard.
// Keystrokes also report growth_B_per_digit: their peak resident memory
// above what the window held before them, per digit of the number.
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
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "convert/huge_pages.h"
#include "convert/radix.h"
#include "fields/field_table.h"
#include "tests/support/field_texts.h"
#include "tests/support/random_digits.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/number_field.h"

namespace {

// A field to type into, by its row of the field table.
struct Source {
  const char* name;
  std::int32_t number;
  const fields::FieldInfo& row() const { return fields::FieldByNumber(number); }
  // The base's digits in order, '0' first.
  std::string_view alphabet() const { return std::string_view("0123456789ABCDEF").substr(0, row().base); }
};
constexpr Source kHex{"hexadecimal", fields::kHex};
constexpr Source kDec{"decimal", fields::kDec};
constexpr Source kBin{"binary", fields::kBin};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes.
double StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) * 1024.0;
  }
  return 0;
}

// Starts counting the peak resident memory again from what is resident now
// (Linux: writing 5 to clear_refs resets VmHWM); returns that.
double ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusBytes("VmRSS");
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Sleeps until the next event, as the program's own event loop does while
// a job converts. (processEvents with a time limit never sleeps: it drops
// WaitForMoreEvents and polls, and a polling GUI thread would take one of
// the two cores from the conversion it waits for.) The job's result comes
// as a posted event; a 5 ms timer, started in main, wakes the wait anyway.
void WaitForEvent() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

// Lets Qt deliver everything pending, painting included; without `typed`,
// also waits for every window's conversion job and paints its result.
void Settle(bool typed = false) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (typed) return;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    const auto* form = qobject_cast<const window::TForm1*>(widget);
    if (form == nullptr) continue;
    while (form->sync().working()) WaitForEvent();
  }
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
    const std::string_view name = source.row().editName;
    return form.findChild<window::NumberField*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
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
  const std::string digits = support::RandomNumber(static_cast<std::size_t>(state.range(0)), source.alphabet(), 1);
  const char digit = source.alphabet()[1];
  Window window;
  window.Paste(source, QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size())));
  window::NumberField* field = window.edit(source);
  field->setCursorPosition(field->Text().size());

  Settle();
  const double resident = ResetPeak();
  std::vector<double> times, typed;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, digit);
    Settle(true);
    typed.push_back(Milliseconds(timer));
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
  state.counters["typed_ms"] = Median(typed);
  // The keystrokes' own peak above what the window held before them.
  state.counters["growth_B_per_digit"] = (StatusBytes("VmHWM") - resident) / static_cast<double>(digits.size());
  Report(state, times, ConversionTimes(source, digits + digit, state.max_iterations));
}

void Paste(benchmark::State& state, const Source& source) {
  const std::string digits = support::RandomNumber(static_cast<std::size_t>(state.range(0)), source.alphabet(), 2);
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

void HeldKey(benchmark::State& state) {
  const auto digits = static_cast<std::size_t>(state.range(0));
  const int holdMs = digits >= 10'000'000 ? 3000 : 2000;
  constexpr int kRepeatMs = 40;
  const std::string number = support::RandomNumber(digits, kDec.alphabet(), 4);
  Window window;
  window.Paste(kDec, QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size())));
  window::NumberField* field = window.edit(kDec);
  field->setCursorPosition(field->Text().size());

  std::vector<double> lags, textLags;
  int presses = 0;
  for (auto _ : state) {
    const std::size_t before = field->Text().size();
    presses = holdMs / kRepeatMs;
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lastPressNs{0};
    std::atomic<bool> released{false};
    // When the number itself stopped changing: the last press applied.
    qint64 appliedNs = 0;
    const QMetaObject::Connection applied = QObject::connect(field, &window::NumberField::textChanged, [&] {
      if (field->Text().size() + static_cast<std::size_t>(presses) == before) appliedNs = clock.nsecsElapsed();
    });
    // The window system's queue: presses pile up while the GUI thread works.
    std::thread keyboard([&] {
      for (int i = 0; i < presses; ++i) {
        QCoreApplication::postEvent(
            field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(), true));
        lastPressNs = clock.nsecsElapsed();
        std::this_thread::sleep_for(std::chrono::milliseconds(kRepeatMs));
      }
      released = true;
      QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
    });
    while (!released) WaitForEvent();
    keyboard.join();
    while (field->Text().size() + static_cast<std::size_t>(presses) > before || window.form.sync().working()) {
      WaitForEvent();
      Settle();
    }
    Settle();
    const double lag = static_cast<double>(clock.nsecsElapsed() - lastPressNs) / 1e6;
    QObject::disconnect(applied);
    state.SetIterationTime(lag / 1e3);
    lags.push_back(lag);
    textLags.push_back(static_cast<double>(std::max<qint64>(0, appliedNs - lastPressNs)) / 1e6);
    state.PauseTiming();
    if (window.edit(kBin)->Text() != convert::DecToBin(field->Text())) {
      state.SkipWithError("the binary field does not show the decimal number");
    }
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = PeakMegabytes();
  const std::vector<double> conversions = ConversionTimes(kDec, field->Text(), 3);
  Report(state, lags, conversions);
  state.counters["lag_ms"] = Median(lags);
  state.counters["text_ms"] = Median(textLags);
  state.counters["presses"] = presses;
  state.counters["lag_conversions"] = Median(lags) / std::max(Median(conversions), 1e-3);
}

// A keystroke with digit groups on and linked digits marked, against the
// same keystroke without them, in turns so that both see the same machine.
void ReadingAids(benchmark::State& state) {
  const Source& source = kHex;
  const std::string digits = support::RandomNumber(static_cast<std::size_t>(state.range(0)), source.alphabet(), 4);
  Window window;
  window.Paste(source, QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size())));
  window::NumberField* field = window.edit(source);
  window::NumberField* binary = window.edit(kBin);
  const auto time = [&] {
    // A digit other than the last one, so that replacing it is a change.
    const char digit = field->Text().back() == '1' ? '2' : '1';
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, digit);
    Settle();
    return Milliseconds(timer);
  };
  std::vector<double> plain, aided;
  for (auto _ : state) {
    // Without: one digit added at the end and taken away again, untimed.
    field->setCursorPosition(field->Text().size());
    Settle();
    const double plainMs = time();
    state.PauseTiming();
    plain.push_back(plainMs);
    QTest::keyClick(field, Qt::Key_Backspace);
    window.form.SetDigitGrouping(true);
    field->setCursorPosition(field->Text().size());
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    Settle();
    if (binary->markEnd() != binary->Text().size() || binary->markStart() + 4 < binary->markEnd()) {
      state.SkipWithError("the last digit's bits are not marked");
    }
    state.ResumeTiming();
    // With: the selected last digit replaced by the typed one.
    const double aidedMs = time();
    state.SetIterationTime((plainMs + aidedMs) / 1e3);
    state.PauseTiming();
    aided.push_back(aidedMs);
    window.form.SetDigitGrouping(false);
    state.ResumeTiming();
  }
  state.counters["plain_ms"] = Median(plain);
  state.counters["aids_ms"] = Median(aided);
  state.counters["ratio"] = Median(plain) > 0 ? Median(aided) / Median(plain) : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}

// A copy from the window holding 10,000,000 decimal digits and their
// conversions, next to a bare copy of as many bytes as it puts on the
// clipboard; the clipboard is checked, untimed, to hold all the digits.
template <typename Copy>
void TimeCopy(benchmark::State& state, Copy copy) {
  Window window;
  const std::string digits = support::RandomNumber(10'000'000, kDec.alphabet(), 3);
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
          ->Arg(digits)
          ->Iterations(iterations)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((std::string("paste/") + source->name).c_str(),
                                   [source](benchmark::State& state) { Paste(state, *source); })
          ->Arg(digits)
          ->Iterations(digits >= 10'000'000 ? 3 : 10)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("held key", HeldKey)
      ->Arg(1'000'000)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("held key", HeldKey)
      ->Arg(10'000'000)
      ->Iterations(2)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reading aids/hexadecimal", ReadingAids)
      ->Arg(1'000'000)
      ->Iterations(31)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reading aids/hexadecimal", ReadingAids)
      ->Arg(10'000'000)
      ->Iterations(5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("copy/all four/10000000", CopyAllFour)
      ->Iterations(5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("copy/with prefix/10000000", CopyWithPrefix)
      ->Iterations(5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  for (const Source* source : {&kBin, &kDec}) {
    benchmark::RegisterBenchmark((std::string("prime/") + source->name).c_str(),
                                 [source](benchmark::State& state) { Prime(state, *source); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  convert::UseHugePagesForGmp();  // as the program does
  QApplication application(argc, argv);
  window::SetUpApplication();
  QTimer heartbeat;
  heartbeat.start(5);
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
