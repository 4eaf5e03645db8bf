// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the window alive while one change converts a long number, and lets
// the user stop it.
//
// A change's conversions run with this object as their progress observer.
// A long conversion calls it about every 50 ms from the waiting GUI thread;
// each call lets the event loop run once, so the window repaints and
// answers the window manager. Once the change has taken longer than half a
// second, a progress bar shows how far the conversion under way has got.
// Esc stops it: the observer answers false and the conversion throws
// convert::Cancelled, which the synchronisation turns into taking the change
// back.
//
// Every other input event meant for the application's windows (keys, mouse
// buttons and moves, wheel, an input method's text, a close request) is
// held while the work runs, as a copy, and replayed in its order once the
// work is done and the change that started it has returned; input that
// arrives before the replay joins the queue behind the held events. So nothing typed meanwhile is lost or
// reordered, and no edit or focus move lands in the middle of a conversion.
// A drag dropped meanwhile is refused: its source waits for an answer.
// Window shortcuts are taken from the held keys by `windowKey` on replay,
// since a replayed key no longer passes the shortcut map.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>

#include "convert/progress.h"

class QKeyEvent;
class QProgressBar;

namespace window {

class LongWork : public QObject, public convert::ProgressObserver {
  Q_OBJECT

 public:
  // `bar` is shown while a long change runs and hidden otherwise.
  explicit LongWork(QProgressBar* bar, QObject* parent = nullptr);
  ~LongWork() override;

  // A change shows its progress once it has run this long.
  static constexpr int kShowAfterMs = 500;

  // Runs one change's conversions with this observer in force. Nested runs
  // (the outputs' own change events) belong to the outer one.
  void Run(const std::function<void()>& change);
  bool running() const { return depth_ > 0; }
  // Input is held: a change is running, or its held input waits for replay.
  bool holding() const { return filtering_; }

  bool OnProgress(std::uint64_t done, std::uint64_t total) override;

  // Runs the window shortcut that a replayed key press stands for, if any;
  // returns whether it did.
  std::function<bool(const QKeyEvent&)> windowKey;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Hold(bool on);
  void Replay();

  QProgressBar* bar_;
  int depth_ = 0;
  bool cancel_ = false;
  bool shown_ = false;
  bool busyPointer_ = false;
  QElapsedTimer clock_;

  struct HeldEvent {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
  };
  std::deque<HeldEvent> held_;
  bool filtering_ = false;
  bool replayPosted_ = false;
  // The held event being replayed, which the filter lets through, and
  // whether a replay is under way: a nested event loop that a replayed event
  // opens (a drag, a menu) gets its input, unless a change runs inside it.
  const QEvent* replaying_ = nullptr;
  bool inReplay_ = false;
};

}  // namespace window
