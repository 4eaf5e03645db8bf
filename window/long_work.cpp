// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/long_work.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProgressBar>

namespace window {
namespace {

const QEvent::Type kReplayEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Input that must not act in the middle of a conversion.
bool IsHeldInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Close: return true;
    default: return false;
  }
}

}  // namespace

LongWork::LongWork(QProgressBar* bar, QObject* parent) : QObject(parent), bar_(bar) {}

LongWork::~LongWork() { Hold(false); }

void LongWork::Run(const std::function<void()>& change) {
  if (depth_ > 0) {
    change();
    return;
  }
  ++depth_;
  cancel_ = false;
  shown_ = false;
  clock_.start();
  struct End {
    LongWork& work;
    ~End() {
      --work.depth_;
      work.bar_->hide();
      if (work.busyPointer_) QGuiApplication::restoreOverrideCursor();
      work.busyPointer_ = false;
      // A replay under way goes on with what was held meanwhile.
      if (work.inReplay_) return;
      if (!work.held_.empty()) {
        if (!work.replayPosted_) {
          work.replayPosted_ = true;
          QCoreApplication::postEvent(&work, new QEvent(kReplayEvent));
        }
      } else if (!work.replayPosted_) {
        work.Hold(false);
      }
    }
  } end{*this};
  convert::ProgressScope scope(*this);
  change();
}

bool LongWork::OnProgress(std::uint64_t done, std::uint64_t total) {
  Hold(true);
  if (!shown_ && clock_.elapsed() >= kShowAfterMs) {
    shown_ = true;
    bar_->setRange(0, 1000);
    bar_->show();
    bar_->raise();
    const QCursor* pointer = QGuiApplication::overrideCursor();
    if (pointer == nullptr || pointer->shape() != Qt::WaitCursor) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      busyPointer_ = true;
    }
  }
  if (shown_) bar_->setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !cancel_;
}

void LongWork::Hold(bool on) {
  if (on == filtering_ || QCoreApplication::instance() == nullptr) return;
  filtering_ = on;
  if (on) {
    QCoreApplication::instance()->installEventFilter(this);
  } else {
    QCoreApplication::instance()->removeEventFilter(this);
  }
}

bool LongWork::eventFilter(QObject* watched, QEvent* event) {
  if (event == replaying_ || (inReplay_ && depth_ == 0)) return false;
  const QEvent::Type type = event->type();
  if (type == QEvent::ShortcutOverride) {
    // Claimed, so that no shortcut runs now; the key press that follows is
    // held, and its shortcut runs on replay.
    event->accept();
    return true;
  }
  if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) && depth_ > 0) {
    // A drop answers its source at once, so it cannot wait: refused.
    event->ignore();
    return true;
  }
  // Input reaches a window first, then its widgets: held where it enters.
  // An input method's text goes straight to the focused widget.
  if (!IsHeldInput(type) || (!watched->isWindowType() && type != QEvent::InputMethod)) return false;
  if (type == QEvent::KeyPress && depth_ > 0) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      cancel_ = true;
      return true;
    }
  }
  held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
  return true;
}

bool LongWork::event(QEvent* event) {
  if (event->type() != kReplayEvent) return QObject::event(event);
  replayPosted_ = false;
  // Inside a change's work, the replay waits for its end; a replay under
  // way needs no second one.
  if (depth_ == 0 && !inReplay_) Replay();
  return true;
}

void LongWork::Replay() {
  inReplay_ = true;
  while (!held_.empty() && depth_ == 0) {
    HeldEvent next = std::move(held_.front());
    held_.pop_front();
    if (next.target.isNull()) continue;
    if (next.event->type() == QEvent::KeyPress && windowKey &&
        windowKey(*static_cast<const QKeyEvent*>(next.event.get()))) {
      continue;
    }
    replaying_ = next.event.get();
    QCoreApplication::sendEvent(next.target, next.event.get());
    replaying_ = nullptr;
  }
  inReplay_ = false;
  if (held_.empty() && depth_ == 0 && !replayPosted_) Hold(false);
}

}  // namespace window
