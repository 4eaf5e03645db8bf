// SPDX-License-Identifier: GPL-3.0-or-later
// Long changes on the real window: keys already waiting are applied before
// one conversion; a change that converts for long shows its progress, Esc
// takes it back, and input given meanwhile is applied afterwards, in order.
// The slow conversion is a stand-in that reports progress as a long one
// does, so that the tests do not depend on how fast the real ones are.
// Runs headless: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "convert/progress.h"
#include "convert/radix.h"
#include "tests/support/field_texts.h"
#include "tests/support/form_fields.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/number_field.h"

namespace {

using window::NumberField;
using window::TForm1;

// DecToBin that counts its calls; while `slowCalls` is above zero, a call
// takes about `kSlowSteps` × 10 ms, reports its progress at each step as
// a long conversion does, and stops with convert::Cancelled when told to.
// At each step it notes how long it has run and whether the bar was shown.
int decToBinCalls = 0;
int slowCalls = 0;
constexpr int kSlowSteps = 100;
struct StepSeen {
  qint64 elapsedMs;
  bool barVisible;
};
std::vector<StepSeen> stepsSeen;
std::function<bool()> barVisible;

std::string CountingDecToBin(std::string_view text) {
  ++decToBinCalls;
  if (slowCalls > 0) {
    --slowCalls;
    QElapsedTimer clock;
    clock.start();
    convert::ProgressObserver* observer = convert::ProgressScope::Current();
    for (int step = 0; step < kSlowSteps; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      stepsSeen.push_back({clock.elapsed(), barVisible && barVisible()});
      if (observer != nullptr && !observer->OnProgress(step + 1, kSlowSteps)) throw convert::Cancelled();
    }
  }
  return convert::DecToBin(text);
}

// A change that a test makes in the decimal field.
using Change = std::function<void(NumberField*)>;

QStringList Expected(int source, const std::string& text) {
  QStringList texts;
  for (const std::string& one : field_texts::Expected(source, text)) texts << QString::fromStdString(one);
  return texts;
}

}  // namespace

Q_DECLARE_METATYPE(Change)

class LongChangeTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void waitingKeysConvertOnce_data();
  void waitingKeysConvertOnce();
  void escTakesTheChangeBack_data();
  void escTakesTheChangeBack();
  void inputDuringTheWorkFollowsInOrder();
  void progressShowsAfterHalfASecondInsideTheWindow();

 private:
  NumberField* edit(int number) const { return support::FormEdit(form_.get(), number); }
  QProgressBar* bar() const { return form_->findChild<QProgressBar*>(QStringLiteral("ProgressBar1")); }
  QStringList texts() const { return support::FormTexts(form_.get()); }
  // Sends keys the way the window system does, through the window, at
  // `delayMs` into the slow conversion that the next change starts.
  void keysDuringTheWork(int delayMs, std::function<void(QWindow*)> keys) {
    QTimer::singleShot(delayMs, form_.get(), [this, keys] { keys(form_->windowHandle()); });
  }

  std::unique_ptr<TForm1> form_;
};

void LongChangeTest::init() {
  decToBinCalls = 0;
  slowCalls = 0;
  stepsSeen.clear();
  fields::Conversions conversions = fields::Conversions::Standard();
  conversions.DecToBin = &CountingDecToBin;
  form_ = std::make_unique<TForm1>(nullptr, conversions);
  barVisible = [this] { return bar()->isVisible(); };
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QTest::mouseClick(edit(2), Qt::LeftButton);
}

void LongChangeTest::cleanup() {
  barVisible = nullptr;
  form_.reset();
}

void LongChangeTest::waitingKeysConvertOnce_data() {
  QTest::addColumn<int>("digits");
  QTest::addColumn<int>("conversions");
  // clang-format off
  QTest::newRow("short: each key converts inside its change") << 1'000 << 6;
  QTest::newRow("long: the waiting keys convert once") << 200'000 << 1;
  // clang-format on
}

// Keys already queued when the first of them is handled, as when a held
// key repeats faster than a long number converts.
void LongChangeTest::waitingKeysConvertOnce() {
  QFETCH(int, digits);
  QFETCH(int, conversions);
  std::string number(static_cast<std::size_t>(digits), '7');
  QGuiApplication::clipboard()->setText(QString::fromStdString(number));
  QTest::keyClick(edit(2), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(texts(), Expected(2, number));

  decToBinCalls = 0;
  const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_1, "1"},        {Qt::Key_X, "x"}, {Qt::Key_2, "2"},
                                                  {Qt::Key_Backspace, ""}, {Qt::Key_3, "3"}, {Qt::Key_4, "4"}};
  for (const auto& [key, text] : keys) {
    QCoreApplication::postEvent(edit(2), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  }
  QTRY_COMPARE(decToBinCalls, conversions);
  QTest::qWait(50);
  QCOMPARE(decToBinCalls, conversions);
  number += "134";
  QCOMPARE(edit(2)->Text(), number);
  QCOMPARE(texts(), Expected(2, number));
  QCOMPARE(edit(2)->cursorPosition(), digits + 3);
}

void LongChangeTest::escTakesTheChangeBack_data() {
  QTest::addColumn<Change>("change");
  // clang-format off
  QTest::newRow("a typed digit") << Change([](NumberField* field) { QTest::keyClick(field, Qt::Key_7); });
  QTest::newRow("a paste over the number") << Change([](NumberField* field) {
    QGuiApplication::clipboard()->setText(QStringLiteral("123456"));
    // clang-format on
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  });
}

// Esc during a long change: the source goes back to its text and caret as
// of its last conversion, the other fields keep theirs, the four agree, and
// a message says the change was cancelled.
void LongChangeTest::escTakesTheChangeBack() {
  QFETCH(Change, change);
  QTest::keyClicks(edit(2), "255");
  const QStringList before = texts();
  slowCalls = 1;
  keysDuringTheWork(300, [](QWindow* window) { QTest::keyClick(window, Qt::Key_Escape); });
  change(edit(2));
  QCOMPARE(slowCalls, 0);
  QCOMPARE(texts(), before);
  QCOMPARE(edit(2)->cursorPosition(), 3);
  QVERIFY(!bar()->isVisible());
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY(QToolTip::text().contains(QStringLiteral("отменено")));
  // Stopped well before its end.
  QVERIFY(stepsSeen.size() < std::size_t(kSlowSteps));
  // The window goes on converting. (The paste's row has the whole number
  // selected again, as it was before Ctrl+V.)
  QTest::keyClick(edit(2), Qt::Key_End);
  QTest::keyClick(edit(2), Qt::Key_5);
  QCOMPARE(texts(), Expected(2, "2555"));
}

// Keys typed during the work, a window shortcut among them, act after it in
// the order they came; none of them acts before the change is done.
void LongChangeTest::inputDuringTheWorkFollowsInOrder() {
  QTest::keyClicks(edit(2), "255");
  slowCalls = 1;
  QGuiApplication::clipboard()->clear();
  keysDuringTheWork(200, [this](QWindow* window) {
    QTest::keyClick(window, Qt::Key_1);
    QTest::keyClick(window, Qt::Key_2);
    QTest::keyClick(window, Qt::Key_Backspace);
    QTest::keyClick(window, Qt::Key_3);
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_9);
    // Still the change's own text: nothing applied yet.
    QCOMPARE(edit(2)->text(), QStringLiteral("2557"));
  });
  QTest::keyClick(edit(2), Qt::Key_7);
  QCOMPARE(slowCalls, 0);
  QCOMPARE(stepsSeen.size(), std::size_t(kSlowSteps));
  QTRY_COMPARE(edit(2)->text(), QStringLiteral("2557139"));
  QCOMPARE(texts(), Expected(2, "2557139"));
  // The copy ran between "3" and "9", on the texts of that moment.
  const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
  QCOMPARE(copied.value(1), QStringLiteral("10: 255713"));
  QVERIFY(!form_->holdingInput());
}

// The bar stays hidden for the first part of a second, then shows within the
// free strip right of the about button, below the last frame.
void LongChangeTest::progressShowsAfterHalfASecondInsideTheWindow() {
  QTest::keyClicks(edit(2), "255");
  slowCalls = 1;
  QRect shownAt;
  keysDuringTheWork(800, [this, &shownAt](QWindow*) { shownAt = bar()->geometry(); });
  QTest::keyClick(edit(2), Qt::Key_7);
  QCOMPARE(texts(), Expected(2, "2557"));
  QVERIFY(!bar()->isVisible());

  bool seenEarly = false, seenLate = false;
  for (const StepSeen& step : stepsSeen) {
    if (step.elapsedMs < 400) seenEarly = seenEarly || step.barVisible;
    if (step.elapsedMs > 650 && step.barVisible) seenLate = true;
  }
  QVERIFY2(!seenEarly, "the bar showed before half a second");
  QVERIFY2(seenLate, "the bar never showed");

  const QRect button = form_->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->geometry();
  const QRect lastFrame = form_->findChild<QGroupBox*>(QStringLiteral("GroupBox5"))->geometry();
  QVERIFY(!shownAt.isEmpty());
  QVERIFY(form_->rect().contains(shownAt));
  QVERIFY(shownAt.left() > button.right());
  QVERIFY(shownAt.top() > lastFrame.bottom());
  QCOMPARE(form_->height(), TForm1::kClientHeight);
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  LongChangeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "long_change_test.moc"
