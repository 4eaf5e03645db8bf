// SPDX-License-Identifier: GPL-3.0-or-later
// Long changes on the real window: a long number converts as a job beside
// the window, which goes on taking keys; the outputs wait, dimmed, for the
// latest change's result; a change that converts for long shows its
// progress, and Esc takes it back. The slow conversion is a stand-in that
// reports progress as a long one does and stops when told, so that the tests
// do not depend on how fast the real ones are.
// Runs headless: QT_QPA_PLATFORM=offscreen.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "convert/progress.h"
#include "convert/radix.h"
#include "tests/support/field_texts.h"
#include "tests/support/form_fields.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/job_thread.h"
#include "window/number_field.h"

namespace {

using window::NumberField;
using window::TForm1;

// DecToBin that counts its calls; while `slowCalls` is above zero, a call
// takes about `kSlowSteps` × 10 ms, reports its progress at each step as a
// long conversion does, and stops with convert::Cancelled when told to,
// unless `slowIgnoresCancel` makes it one long library call that looks at
// nothing until it returns. It runs on the job's thread.
std::atomic<int> decToBinCalls{0};
std::atomic<int> slowCalls{0};
std::atomic<bool> slowIgnoresCancel{false};
constexpr int kSlowSteps = 100;

std::string CountingDecToBin(std::string_view text) {
  ++decToBinCalls;
  if (slowCalls.fetch_sub(1) > 0) {
    convert::ProgressObserver* observer = convert::ProgressScope::Current();
    for (int step = 0; step < kSlowSteps; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (slowIgnoresCancel) continue;
      if (observer != nullptr && !observer->OnProgress(step + 1, kSlowSteps)) throw convert::Cancelled();
    }
  } else {
    slowCalls = 0;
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

// Long enough to convert as a job from the decimal field.
const std::string kLong(200'000, '7');

}  // namespace

Q_DECLARE_METATYPE(Change)

class LongChangeTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void waitingKeysEndOnTheLatest_data();
  void waitingKeysEndOnTheLatest();
  void typingShowsAtOnceDuringTheWork();
  void escTakesTheChangeBack_data();
  void escTakesTheChangeBack();
  void accessibleEditDuringTheWork();
  void progressShowsAfterHalfASecondInsideTheWindow();
  void closingDuringTheWorkDoesNotWaitForIt();

 private:
  NumberField* edit(int number) const { return support::FormEdit(form_.get(), number); }
  QProgressBar* bar() const { return form_->findChild<QProgressBar*>(QStringLiteral("ProgressBar1")); }
  QStringList texts() const { return support::FormTexts(form_.get()); }
  // The decimal field holds `number`, converted.
  void start(const std::string& number) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(number));
    QTest::keyClick(edit(2), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(support::WaitForJobs(form_.get()));
    QCOMPARE(texts(), Expected(2, number));
    decToBinCalls = 0;
  }

  std::unique_ptr<TForm1> form_;
};

void LongChangeTest::init() {
  decToBinCalls = 0;
  slowCalls = 0;
  slowIgnoresCancel = false;
  fields::Conversions conversions = fields::Conversions::Standard();
  conversions.DecToBin = &CountingDecToBin;
  form_ = std::make_unique<TForm1>(nullptr, conversions);
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QTest::mouseClick(edit(2), Qt::LeftButton);
}

void LongChangeTest::cleanup() {
  form_.reset();
  slowCalls = 0;
  // A job let go with its window ends on its own.
  QTRY_COMPARE(window::JobThread::Busy(), 0);
}

void LongChangeTest::waitingKeysEndOnTheLatest_data() {
  QTest::addColumn<int>("digits");
  QTest::addColumn<bool>("jobs");
  // clang-format off
  QTest::newRow("short: each key converts inside its change") << 1'000 << false;
  QTest::newRow("long: each key supersedes the job before") << 200'000 << true;
  // clang-format on
}

// Keys already queued when the first of them is handled, as when a held
// key repeats faster than a long number converts.
void LongChangeTest::waitingKeysEndOnTheLatest() {
  QFETCH(int, digits);
  QFETCH(bool, jobs);
  std::string number(static_cast<std::size_t>(digits), '7');
  start(number);

  const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_1, "1"},        {Qt::Key_X, "x"}, {Qt::Key_2, "2"},
                                                  {Qt::Key_Backspace, ""}, {Qt::Key_3, "3"}, {Qt::Key_4, "4"}};
  for (const auto& [key, text] : keys) {
    QCoreApplication::postEvent(edit(2), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  }
  QCoreApplication::processEvents();
  number += "134";
  // Every key is in the source at once.
  QCOMPARE(edit(2)->Text(), number);
  QCOMPARE(form_->sync().working(), jobs);
  QVERIFY(support::WaitForJobs(form_.get()));
  if (!jobs) QCOMPARE(decToBinCalls.load(), 6);
  QCOMPARE(texts(), Expected(2, number));
  QCOMPARE(edit(2)->cursorPosition(), digits + 3);
}

// Keys typed during the work act at once in the source; the outputs keep
// their texts, pending, until the latest change's result replaces them. A
// copy of all four asked for meanwhile copies that result.
void LongChangeTest::typingShowsAtOnceDuringTheWork() {
  start(kLong);
  const QStringList before = texts();
  slowCalls = 1;
  QTest::keyClick(edit(2), Qt::Key_1);
  QVERIFY(form_->sync().working());
  QVERIFY(edit(1)->pending() && edit(3)->pending() && edit(4)->pending());
  QVERIFY(!edit(2)->pending());
  QAccessibleInterface* output = QAccessible::queryAccessibleInterface(edit(4));
  QVERIFY(output->state().busy);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(edit(2), Qt::Key_2);
  QTest::keyClick(edit(2), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(edit(2), Qt::Key_3);
  QCOMPARE(edit(2)->Text(), kLong + "123");
  QCOMPARE(texts().mid(2), before.mid(2));
  // An output that waits takes no key and gives no copy.
  QTest::mouseClick(edit(4), Qt::LeftButton);
  QTest::keyClick(edit(4), Qt::Key_0);
  QTest::keyClick(edit(4), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit(4), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(texts().mid(2), before.mid(2));
  QVERIFY(QGuiApplication::clipboard()->text().isEmpty());

  QVERIFY(support::WaitForJobs(form_.get()));
  QCOMPARE(texts(), Expected(2, kLong + "123"));
  QVERIFY(!edit(4)->pending());
  QVERIFY(!output->state().busy);
  const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
  QCOMPARE(copied.value(1), QStringLiteral("10: ") + QString::fromStdString(kLong + "123"));
  // The focus moved to the binary field during the work: it is the source now.
  QCOMPARE(form_->sync().activeEdit(), fields::kBin);
}

void LongChangeTest::escTakesTheChangeBack_data() {
  QTest::addColumn<Change>("change");
  // clang-format off
  QTest::newRow("a typed digit") << Change([](NumberField* field) { QTest::keyClick(field, Qt::Key_7); });
  QTest::newRow("a paste over the number") << Change([](NumberField* field) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(std::string(100'000, '3')));
    // clang-format on
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  });
}

// Esc during a long change: the source goes back to its text and caret as
// of its last conversion, the other fields keep theirs, the four agree, and
// a message says the change was cancelled. The result, when it comes, is
// dropped.
void LongChangeTest::escTakesTheChangeBack() {
  QFETCH(Change, change);
  start(kLong);
  const QStringList before = texts();
  const int caret = edit(2)->cursorPosition();
  slowCalls = 1;
  change(edit(2));
  QVERIFY(form_->sync().working());
  QTest::keyClick(edit(2), Qt::Key_Escape);
  QVERIFY(!form_->sync().working());
  QCOMPARE(texts(), before);
  QCOMPARE(edit(2)->cursorPosition(), caret);
  QVERIFY(!bar()->isVisible());
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY(QToolTip::text().contains(QStringLiteral("отменено")));
  QTRY_COMPARE(window::JobThread::Busy(), 0);
  QTest::qWait(20);
  QCOMPARE(texts(), before);
  // The window goes on converting.
  QTest::keyClick(edit(2), Qt::Key_End);
  QTest::keyClick(edit(2), Qt::Key_5);
  QVERIFY(support::WaitForJobs(form_.get()));
  QCOMPARE(texts(), Expected(2, kLong + "5"));
}

// An edit from an assistive tool while a job converts the source: the job
// converted its own copy of the text, so the edit only supersedes it, and
// the four fields agree afterwards. The same edit aimed at an output that
// waits is refused.
void LongChangeTest::accessibleEditDuringTheWork() {
  start(kLong);
  slowCalls = 1;
  QTest::keyClick(edit(2), Qt::Key_9);
  QVERIFY(form_->sync().working());
  QAccessibleInterface* binary = QAccessible::queryAccessibleInterface(edit(4));
  binary->editableTextInterface()->insertText(0, QStringLiteral("1"));
  QAccessibleInterface* decimal = QAccessible::queryAccessibleInterface(edit(2));
  QTimer::singleShot(100, form_.get(), [decimal] { decimal->editableTextInterface()->insertText(0, "4"); });
  QTRY_COMPARE(edit(2)->Text().front(), '4');
  QVERIFY(support::WaitForJobs(form_.get()));
  QCOMPARE(texts(), Expected(2, "4" + kLong + "9"));
}

// The bar stays hidden for the first part of a second, then shows within the
// free strip right of the about button, below the last frame, and goes with
// the result.
void LongChangeTest::progressShowsAfterHalfASecondInsideTheWindow() {
  start(kLong);
  slowCalls = 1;
  QTest::keyClick(edit(2), Qt::Key_7);
  QVERIFY(!bar()->isVisible());
  QTRY_VERIFY(bar()->isVisible());
  QVERIFY(form_->sync().working());
  QVERIFY(form_->sync().JobProgress().waitedMs >= TForm1::kShowProgressAfterMs);
  const QRect shownAt = bar()->geometry();
  const QRect button = form_->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->geometry();
  const QRect lastFrame = form_->findChild<QGroupBox*>(QStringLiteral("GroupBox5"))->geometry();
  QVERIFY(form_->rect().contains(shownAt));
  QVERIFY(shownAt.left() > button.right());
  QVERIFY(shownAt.top() > lastFrame.bottom());
  QCOMPARE(form_->height(), TForm1::kClientHeight);
  QVERIFY(support::WaitForJobs(form_.get()));
  QVERIFY(!bar()->isVisible());
  QCOMPARE(texts(), Expected(2, kLong + "7"));
}

// Closing the window during the work lets the job go without waiting for it,
// even a job deaf to its cancel for the next second: it is still converting
// when the window is gone, and ends on its own.
void LongChangeTest::closingDuringTheWorkDoesNotWaitForIt() {
  start(kLong);
  slowCalls = 1;
  slowIgnoresCancel = true;
  QTest::keyClick(edit(2), Qt::Key_7);
  QTRY_VERIFY(window::JobThread::Busy() > 0);
  form_->close();
  form_.reset();
  QVERIFY(window::JobThread::Busy() > 0);
  QTRY_COMPARE(window::JobThread::Busy(), 0);
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  LongChangeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "long_change_test.moc"
