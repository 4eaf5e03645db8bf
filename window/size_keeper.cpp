// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/size_keeper.h"

#include <QEvent>
#include <QWidget>

namespace window {

SizeKeeper::SizeKeeper(QWidget* window, int width, int height)
    : QObject(window), window_(window), width_(width), height_(height) {
  soon_.setSingleShot(true);
  soon_.setInterval(kSettleMs);
  connect(&soon_, &QTimer::timeout, this, &SizeKeeper::Restore);
  window->installEventFilter(this);
}

bool SizeKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)) {
    soon_.start();
  }
  return false;
}

void SizeKeeper::Restore() {
  // A fullscreen or maximised window is sized by the window manager, which
  // refuses any other size while the state lasts: leave the state, and the
  // window manager gives the window its previous size back. The state may
  // come after a size already restored, so it is left in any case.
  constexpr Qt::WindowStates kManaged = Qt::WindowFullScreen | Qt::WindowMaximized;
  if (window_->windowState() & kManaged) {
    window_->setWindowState(window_->windowState() & ~kManaged);
    return;
  }
  const QSize wanted(width_ < 0 ? window_->width() : width_, height_);
  if (window_->size() != wanted) window_->resize(wanted);
}

}  // namespace window
