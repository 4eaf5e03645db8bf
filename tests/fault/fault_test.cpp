// SPDX-License-Identifier: GPL-3.0-or-later
// Every allocation of every user action fails in turn, and the window
// survives each: for each action of the table, run n = 1, 2, 3 ... fails
// the n-th allocation the program makes (fault_injection.h), until the
// action completes without reaching n. After every run no exception has
// left the action, the four fields hold one number, and the action either
// did what it does without failing (the run with nothing failed is the
// reference) or changed nothing and said "Недостаточно памяти: …". GMP's
// work never had an allocation before its address-space probe. Under
// AddressSanitizer each action's runs leave no leak.
// Runs headless: QT_QPA_PLATFORM=offscreen.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QToolTip>
#include <QWindow>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "tests/fault/fault_injection.h"
#include "tests/support/form_fields.h"
#include "tests/support/gmp_reference.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/job_thread.h"
#include "window/number_field.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// From QtGui, as QTest uses it: offers a key press to the shortcut map.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

using window::NumberField;
using window::TForm1;

const QString kOutOfMemory = QStringLiteral("Недостаточно памяти: ");

// ---- The harness: delivers an action with arguments made beforehand ------

FAULT_HARNESS void DeliverKey(QWidget* widget, QKeyEvent* press, QKeyEvent* release) {
  if (!qt_sendShortcutOverrideEvent(widget, press->timestamp(), press->key(), press->modifiers(), press->text(), false,
                                    1)) {
    QCoreApplication::sendEvent(widget, press);
  }
  QCoreApplication::sendEvent(widget, release);
}

FAULT_HARNESS void Deliver(QObject* target, QEvent* event) { QCoreApplication::sendEvent(target, event); }

FAULT_HARNESS void Trigger(QAction* action) { action->trigger(); }

// As the desktop's clipboard code asks: bytes, or text.
FAULT_HARNESS QString ReadBytes(const QMimeData* mime, const QString& format) {
  return QString::fromUtf8(mime->data(format));
}
FAULT_HARNESS QString ReadText(const QMimeData* mime) { return mime->text(); }
// As an assistive tool asks.
FAULT_HARNESS QString ReadDescription(QAccessibleInterface* accessible) {
  return accessible->text(QAccessible::Description);
}

// ---- One run -------------------------------------------------------------

// What an action may change.
struct State {
  QStringList texts;
  QString clipboard;
  QString tip;
  bool grouping = false;
  QString read;
  bool operator==(const State&) const = default;
};

QDebug operator<<(QDebug debug, const State& state) {
  return debug << state.texts << "clipboard" << state.clipboard.left(80) << "tip" << state.tip << "grouping"
               << state.grouping << "read" << state.read.left(80);
}

// Typed into the decimal field before each action: long enough that no
// field's text fits in a string's own small buffer, so that each allocates.
constexpr char kStart[] = "123456789012345678901234567890";

// The window, the decimal field holding kStart typed, and what the action
// prepares before it is armed.
struct Run {
  std::unique_ptr<TForm1> form;
  NumberField* field = nullptr;
  std::unique_ptr<QKeyEvent> press;
  std::unique_ptr<QKeyEvent> release;
  std::unique_ptr<QEvent> event;
  std::unique_ptr<QMenu> menu;
  QAction* action = nullptr;
  const QMimeData* mime = nullptr;
  QAccessibleInterface* accessible = nullptr;
  QString format = QStringLiteral("text/plain");
  std::unique_ptr<QKeyEvent> escape = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QString read;

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    press = std::make_unique<QKeyEvent>(QEvent::KeyPress, key, modifiers, text);
    release = std::make_unique<QKeyEvent>(QEvent::KeyRelease, key, modifiers, text);
  }
  void SelectAll() { QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier); }
};

struct Action {
  const char* name;
  // Made unarmed, after the common start.
  std::function<void(Run&)> prepare;
  // Armed: harness calls only.
  std::function<void(Run&)> act;
  // Nothing to see on this platform (no primary selection, no drag).
  bool mayDoNothing = false;
};

// Returns once no conversion job runs and what the action queued (a job's
// result, its message) has been shown; false when a job's result never came.
bool WaitForConversions(const TForm1& form) {
  QCoreApplication::processEvents();
  QDeadlineTimer deadline(60'000);
  while (form.sync().working() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  QCoreApplication::processEvents();
  return !form.sync().working();
}

void WaitForJob(Run& run) { WaitForConversions(*run.form); }

void DeliverPreparedKey(Run& run) { DeliverKey(run.field, run.press.get(), run.release.get()); }

// A paste this long converts as a job beside the window: its result comes
// through the event loop, and Esc before it takes the paste back.
constexpr int kJobDigits = 80'000;

QString Digits(int count) {
  QString digits;
  for (int i = 0; i < count; ++i) digits += QChar(u'0' + (i * 7 + 3) % 10);
  return digits;
}

// clang-format off
const Action kActions[] = {
    {"typing",
     [](Run& run) { run.Key(Qt::Key_7, Qt::NoModifier, QStringLiteral("7")); }, DeliverPreparedKey},
    {"paste",
     [](Run& run) { run.SelectAll(); QGuiApplication::clipboard()->setText(QStringLiteral("1234")); run.Key(Qt::Key_V, Qt::ControlModifier); },
     DeliverPreparedKey},
    {"cut",
     [](Run& run) { run.SelectAll(); run.Key(Qt::Key_X, Qt::ControlModifier); }, DeliverPreparedKey},
    {"copy",
     [](Run& run) { run.SelectAll(); run.Key(Qt::Key_C, Qt::ControlModifier); }, DeliverPreparedKey},
    {"Ctrl+Shift+C",
     [](Run& run) { run.Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); }, DeliverPreparedKey},
    {"copy with prefix",
     [](Run& run) {
       run.menu.reset(run.field->createContextMenu());
       emit run.field->contextMenuAboutToShow(run.menu.get());
       for (QAction* action : run.menu->actions()) {
         if (action->text() == QStringLiteral("Копировать с префиксом")) run.action = action;
       }
     },
     [](Run& run) { Trigger(run.action); }},
    {"drag out",
     [](Run& run) {
       run.SelectAll();
       const QPoint on = run.field->characterRect(1).center();
       QTest::mousePress(run.field, Qt::LeftButton, Qt::NoModifier, on);
       const QPoint away = on + QPoint(40, 0);
       run.event = std::make_unique<QMouseEvent>(QEvent::MouseMove, away, run.field->mapToGlobal(away), Qt::NoButton,
                                                 Qt::LeftButton, Qt::NoModifier);
     },
     [](Run& run) { Deliver(run.field, run.event.get()); }, true},
    {"middle-click paste",
     [](Run& run) {
       const QPoint at = run.field->characterRect(1).center();
       QTest::mousePress(run.field, Qt::MiddleButton, Qt::NoModifier, at);
       run.event = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, run.field->mapToGlobal(at),
                                                 Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
     },
     [](Run& run) { Deliver(run.field, run.event.get()); }, true},
    {"another program reads the clipboard",
     [](Run& run) {
       QTest::keyClick(run.field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
       run.mime = QGuiApplication::clipboard()->mimeData();
     },
     [](Run& run) { run.read = ReadBytes(run.mime, run.format); }},
    {"another program reads a copy as text",
     [](Run& run) {
       run.SelectAll();
       QTest::keyClick(run.field, Qt::Key_C, Qt::ControlModifier);
       run.mime = QGuiApplication::clipboard()->mimeData();
     },
     [](Run& run) { run.read = ReadText(run.mime); }},
    {"another program reads the primary selection",
     [](Run& run) {
       if (!QGuiApplication::clipboard()->supportsSelection()) return;
       run.SelectAll();
       run.mime = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
     },
     [](Run& run) { if (run.mime != nullptr) run.read = ReadBytes(run.mime, run.format); }, true},
    {"an assistive tool reads the description",
     [](Run& run) { run.accessible = QAccessible::queryAccessibleInterface(run.field); },
     [](Run& run) { run.read = ReadDescription(run.accessible); }},
    {"tooltip",
     [](Run& run) {
       const QPoint at = run.field->characterRect(1).center();
       run.event = std::make_unique<QHelpEvent>(QEvent::ToolTip, at, run.field->mapToGlobal(at));
     },
     [](Run& run) { Deliver(run.field, run.event.get()); }},
    {"Ctrl+G",
     [](Run& run) { run.Key(Qt::Key_G, Qt::ControlModifier); }, DeliverPreparedKey},
    {"undo",
     [](Run& run) { run.Key(Qt::Key_Z, Qt::ControlModifier); }, DeliverPreparedKey},
    {"redo",
     [](Run& run) { QTest::keyClick(run.field, Qt::Key_Z, Qt::ControlModifier); run.Key(Qt::Key_Y, Qt::ControlModifier); },
     DeliverPreparedKey},
    {"Esc during a conversion",
     [](Run& run) { run.SelectAll(); QGuiApplication::clipboard()->setText(Digits(kJobDigits)); run.Key(Qt::Key_V, Qt::ControlModifier); },
     [](Run& run) { DeliverPreparedKey(run); Deliver(run.field, run.escape.get()); }},
    {"long conversion",
     [](Run& run) { run.SelectAll(); QGuiApplication::clipboard()->setText(Digits(kJobDigits)); run.Key(Qt::Key_V, Qt::ControlModifier); },
     // The job's allocations, on its thread and in handing its result
     // over, belong to the action.
     [](Run& run) { DeliverPreparedKey(run); WaitForJob(run); }},
};
// clang-format on

// The fields' texts read in their bases: one number, or the first that differs.
bool FieldsAgree(const QStringList& texts) {
  static constexpr int kBases[] = {16, 10, 8, 2};
  std::string first;
  for (int i = 0; i < 4; ++i) {
    const std::string digits = texts[i].isEmpty() ? "0" : texts[i].toStdString();
    const std::string binary = support::GmpConvert(digits, kBases[i], 2);
    if (i == 0) first = binary;
    if (binary != first) return false;
  }
  return true;
}

// The message the window shows, or empty.
QString ShownMessage() { return QToolTip::isVisible() ? QToolTip::text() : QString(); }

State Capture(const Run& run) {
  return {support::FormTexts(run.form.get()), QGuiApplication::clipboard()->text(), ShownMessage(),
          run.form->DigitGrouping(), run.read};
}

// The message log, quiet for the messages the runs expect.
QtMessageHandler previousHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(kOutOfMemory) || message.startsWith(QStringLiteral("Qt has caught"))) return;
  previousHandler(type, context, message);
}

struct Outcome {
  State before;
  State after;
  fault::Tally tally;
  bool opened = false;
  bool escaped = false;
  bool settled = true;
};

Outcome RunOnce(const Action& action, std::uint64_t failAt) {
  Outcome outcome;
  Run run;
  run.form = std::make_unique<TForm1>();
  run.form->show();
  outcome.opened = QTest::qWaitForWindowActive(run.form.get());
  if (!outcome.opened) return outcome;
  run.field = support::FormEdit(run.form.get(), fields::kDec);
  QTest::mouseClick(run.field, Qt::LeftButton);
  QTest::keyClicks(run.field, kStart);
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  action.prepare(run);
  QToolTip::hideText();
  outcome.before = Capture(run);

  fault::Arm(failAt);
  try {
    action.act(run);
  } catch (...) {
    outcome.escaped = true;
  }
  outcome.tally = fault::Disarm();
  outcome.settled = WaitForConversions(*run.form);
  outcome.after = Capture(run);
  run.menu.reset();
  run.form.reset();
  QToolTip::hideText();
  QCoreApplication::processEvents();
  // A job the window left behind ends before the next run counts.
  while (window::JobThread::Busy() > 0) QThread::msleep(1);
  return outcome;
}

}  // namespace

class FaultInjectionTest : public QObject {
  Q_OBJECT

 private slots:
  // After QTest's own handler is in place.
  void initTestCase() { previousHandler = qInstallMessageHandler(QuietHandler); }
  void everyAllocationFails_data();
  void everyAllocationFails();
};

void FaultInjectionTest::everyAllocationFails_data() {
  QTest::addColumn<int>("index");
  for (int i = 0; i < int(std::size(kActions)); ++i) QTest::newRow(kActions[i].name) << i;
}

void FaultInjectionTest::everyAllocationFails() {
  QFETCH(int, index);
  const Action& action = kActions[index];
  const Outcome reference = RunOnce(action, 0);
  QVERIFY2(reference.opened, "the window could not be activated");
  QVERIFY(!reference.escaped);
  QVERIFY2(action.mayDoNothing || reference.after != reference.before, "the action did nothing");
  QVERIFY2(FieldsAgree(reference.after.texts), qPrintable(reference.after.texts.join(' ')));
  QCOMPARE(reference.tally.gmpBeforeProbe, 0u);

  constexpr std::uint64_t kMostRuns = 5'000;
  std::uint64_t failAt = 1;
  for (; failAt <= kMostRuns; ++failAt) {
    const Outcome run = RunOnce(action, failAt);
    QVERIFY2(run.opened, "the window could not be activated");
    if (!run.tally.failed) break;
    const QByteArray where = QByteArray(action.name) + " with allocation " + QByteArray::number(failAt) + " failing";
    QVERIFY2(!run.escaped, where + ": an exception left the action");
    QVERIFY2(run.settled, where + ": a conversion never ended");
    QVERIFY2(FieldsAgree(run.after.texts), where + ": the fields disagree: " + run.after.texts.join(' ').toUtf8());
    QCOMPARE(run.tally.gmpBeforeProbe, 0u);
    const bool done = run.after == reference.after;
    State unchanged = run.before;
    unchanged.tip = run.after.tip;
    const bool refused = run.after == unchanged && run.after.tip.startsWith(kOutOfMemory);
    // An action that only tells (Esc: "Преобразование отменено") may lose
    // its message to the failure; it still changes nothing.
    const bool onlyTells = reference.after.texts == reference.before.texts && !reference.after.tip.isEmpty();
    const bool untold = onlyTells && run.after == run.before;
    if (!done && !refused && !untold) {
      qWarning() << "before" << run.before;
      qWarning() << "after " << run.after;
      qWarning() << "done  " << reference.after;
      QFAIL(where + ": neither done nor refused with its message");
    }
  }
  QVERIFY2(failAt <= kMostRuns, "the action never completed");
  qInfo("%s: %llu failure points survived", action.name, static_cast<unsigned long long>(failAt - 1));
#if defined(__SANITIZE_ADDRESS__)
  QVERIFY2(__lsan_do_recoverable_leak_check() == 0, "a leak: see the report above");
#endif
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  FaultInjectionTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "fault_test.moc"
