// Latency of the real window, from one key event to all four fields updated
// and painted (offscreen): one digit typed at the end of a number of 10,000,
// 100,000 and 1,000,000 digits in the decimal, binary and hexadecimal fields,
// and a paste of a 1,000,000-digit decimal number into the empty decimal
// field; the two copies of a 10,000,000-digit decimal number and the other
// three fields (Ctrl+Shift+C and "Копировать с префиксом"), from the key or
// the menu item to the text on the clipboard, next to a bare copy of as
// many bytes. Reports the median per keystroke and the process's peak
// memory.
//
//   QT_QPA_PLATFORM=offscreen build/bench/window_bench
//   QT_QPA_PLATFORM=offscreen build/bench/window_bench --benchmark_filter=paste
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include "window/number_field.h"
#include <QTest>
#include <algorithm>
#include <random>
#include <vector>

#include "window/application.h"
#include "window/converter_form.h"

namespace {

std::string RandomDigits(std::size_t length, std::string_view alphabet, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length, '0');
  for (char& c : text) c = alphabet[pick(rng)];
  text[0] = alphabet.back();
  return text;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Lets Qt deliver everything pending, painting included.
void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Report(benchmark::State& state, std::vector<double>& times) {
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
  state.counters["peak_MB"] = PeakMegabytes();
}

struct Window {
  Window() {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::abort();
  }
  window::NumberField* edit(const char* name) { return form.findChild<window::NumberField*>(QString::fromLatin1(name)); }
  window::TForm1 form;
};

// One digit typed at the end of an N-digit number in `field`, then removed
// again (untimed) so that every keystroke sees the same number.
void TypeAtEnd(benchmark::State& state, const char* field, std::string_view alphabet) {
  Window window;
  window::NumberField* edit = window.edit(field);
  const auto digits = static_cast<std::size_t>(state.range(0));
  QTest::mouseClick(edit, Qt::LeftButton);
  QGuiApplication::clipboard()->setText(QString::fromStdString(RandomDigits(digits, alphabet, 1)));
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  Settle();
  edit->editor().end(false);

  std::vector<double> times;
  const QChar digit = QLatin1Char(alphabet[1]);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(edit, digit.toLatin1());
    Settle();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
    QTest::keyClick(edit, Qt::Key_Backspace);
    Settle();
  }
  Report(state, times);
}

void DecimalKeystroke(benchmark::State& state) { TypeAtEnd(state, "Edit2", "0123456789"); }
void BinaryKeystroke(benchmark::State& state) { TypeAtEnd(state, "Edit5", "01"); }
void HexKeystroke(benchmark::State& state) { TypeAtEnd(state, "Edit1", "0123456789ABCDEF"); }

void PasteMillionDecimal(benchmark::State& state) {
  Window window;
  window::NumberField* edit = window.edit("Edit2");
  QTest::mouseClick(edit, Qt::LeftButton);
  QGuiApplication::clipboard()->setText(QString::fromStdString(RandomDigits(1'000'000, "0123456789", 2)));
  std::vector<double> times;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    Settle();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
    edit->editor().selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Settle();
  }
  Report(state, times);
}

// 10,000,000 decimal digits in the decimal field, and the other three
// fields converted; returns the decimal field.
window::NumberField* FillForCopies(Window& window) {
  window::NumberField* edit = window.edit("Edit2");
  QTest::mouseClick(edit, Qt::LeftButton);
  QGuiApplication::clipboard()->setText(QString::fromStdString(RandomDigits(10'000'000, "0123456789", 3)));
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  Settle();
  return edit;
}

// A copy with the window filled for copies; the clipboard's text is
// checked, untimed, to hold all the digits.
template <typename Copy>
void TimeCopy(benchmark::State& state, Copy copy) {
  Window window;
  window::NumberField* edit = FillForCopies(window);
  std::vector<double> times;
  for (auto _ : state) {
    QGuiApplication::clipboard()->clear();
    QElapsedTimer timer;
    timer.start();
    copy(edit);
    Settle();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
    if (QGuiApplication::clipboard()->text().size() < 10'000'000) std::abort();
  }
  Report(state, times);
}

void CopyAllFour(benchmark::State& state) {
  TimeCopy(state, [](window::NumberField* edit) {
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  });
}

void CopyWithPrefix(benchmark::State& state) {
  TimeCopy(state, [](window::NumberField* edit) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, edit->rect().center(), edit->mapToGlobal(edit->rect().center()));
    QApplication::sendEvent(edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) std::abort();
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Копировать с префиксом")) action->trigger();
    }
    menu->close();
  });
}

// What copying the four texts costs at the least: the same number of bytes
// copied into a new string, once per iteration.
void CopyBareBytes(benchmark::State& state) {
  Window window;
  FillForCopies(window);
  std::size_t size = 0;
  for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit5"}) size += window.edit(name)->Text().size();
  const std::string source(size, '1');
  std::vector<double> times;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    std::string copy;
    copy.reserve(source.size());
    copy += source;
    benchmark::DoNotOptimize(copy.data());
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1e3);
    times.push_back(ms);
  }
  Report(state, times);
}

}  // namespace

BENCHMARK(DecimalKeystroke)->Name("keystroke/decimal")->Arg(10'000)->Arg(100'000)->Arg(1'000'000)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BinaryKeystroke)->Name("keystroke/binary")->Arg(10'000)->Arg(100'000)->Arg(1'000'000)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(HexKeystroke)->Name("keystroke/hexadecimal")->Arg(10'000)->Arg(100'000)->Arg(1'000'000)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PasteMillionDecimal)->Name("paste/decimal/1000000")->Iterations(5)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(CopyAllFour)->Name("copy/all four/10000000")->Iterations(5)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CopyBareBytes)->Name("copy/bare bytes of all four/10000000")->Iterations(5)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CopyWithPrefix)->Name("copy/with prefix/10000000")->Iterations(5)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
