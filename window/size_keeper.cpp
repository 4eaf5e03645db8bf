// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/size_keeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace window {
namespace {

constexpr Qt::WindowStates kManaged = Qt::WindowFullScreen | Qt::WindowMaximized;

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

SizeKeeper::SizeKeeper(QWidget* window, int width, int height)
    : QObject(window), window_(window), width_(width), height_(height) {
  soon_.setSingleShot(true);
  soon_.setInterval(kSettleMs);
  connect(&soon_, &QTimer::timeout, this, &SizeKeeper::Restore);
  window->installEventFilter(this);
}

bool SizeKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  if (event->type() == QEvent::Resize && lifted_ && window_->height() != height_) answered_ = true;
  if (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange) soon_.start();
  // The native window exists from the first showing on.
  if (event->type() == QEvent::Show) Watch(window_->windowHandle());
  return false;
}

void SizeKeeper::Watch(QWindow* handle) {
  if (handle == nullptr || handle == watched_ || !OnWayland()) return;
  if (watched_ != nullptr) watched_->disconnect(this);
  watched_ = handle;
  connect(handle, &QWindow::windowStateChanged, this, &SizeKeeper::StateChanged);
}

void SizeKeeper::StateChanged(Qt::WindowState state) {
  if ((state & kManaged) == 0 || lifted_) return;
  lifted_ = true;
  answered_ = false;
  liftedFor_.start();
  window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void SizeKeeper::HoldSize() {
  if (width_ >= 0) window_->setFixedWidth(width_);
  window_->setFixedHeight(height_);
}

void SizeKeeper::Restore() {
  if (lifted_ && !answered_ && liftedFor_.elapsed() < kAnswerMs) {
    // The compositor has not sized the window for its state yet.
    soon_.start();
    return;
  }
  // A fullscreen or maximised window is sized by the window manager, which
  // refuses any other size while the state lasts: leave the state, and the
  // window manager gives the window its previous size back. The state may
  // come after a size already restored, so it is left in any case.
  if (window_->windowState() & kManaged) {
    window_->setWindowState(window_->windowState() & ~kManaged);
    return;
  }
  if (lifted_) {
    lifted_ = false;
    HoldSize();
  }
  const QSize wanted(width_ < 0 ? window_->width() : width_, height_);
  if (window_->size() != wanted) window_->resize(wanted);
}

}  // namespace window
