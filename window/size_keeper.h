// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a window at its own height, or its own size: a size set from outside
// (a window manager's fullscreen or maximise, a script's resize) is undone.
// Size hints alone do not stop those.
//
// On Wayland a maximised window must take exactly the size the compositor
// configures, or the compositor ends the connection with a protocol error
// (weston: "xdg_surface geometry does not match the configured maximized
// state"), and Qt bounds that size by the window's maximum size. So there,
// as soon as the window asks for the maximised or fullscreen state (its own
// call or its caption's button, told synchronously by the native window's
// state signal, before the compositor answers), the maximum size is lifted;
// the state is then left as on X11, and the maximum size comes back with
// the window's own size.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class QWindow;

namespace window {

class SizeKeeper : public QObject {
 public:
  // Watches `window`, which owns the keeper. A negative width leaves the
  // width to the user.
  SizeKeeper(QWidget* window, int width, int height);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Restore();
  // Follows the native window's state, on Wayland only.
  void Watch(QWindow* handle);
  void StateChanged(Qt::WindowState state);
  // The size hints that hold the kept size.
  void HoldSize();

  QWidget* window_;
  int width_, height_;
  // Restores once the window's size and state have been still this long,
  // once for a burst of changes. A window manager sends a state after the
  // size that goes with it, and answers the leaving of a state with the old
  // size only a moment later; a resize sent in between mixes the two up (an
  // X11 window manager then left the window at the fullscreen width, its
  // caption off the screen).
  static constexpr int kSettleMs = 150;
  QTimer soon_;
  QPointer<QWindow> watched_;
  bool lifted_ = false;
  // Since the maximum size was lifted: whether the compositor has given the
  // window its size for the state yet. Holding the kept size before that
  // answer would bound the size it configures, the very protocol error this
  // avoids; a compositor that never answers is waited for kAnswerMs.
  bool answered_ = false;
  QElapsedTimer liftedFor_;
  static constexpr int kAnswerMs = 2000;
};

}  // namespace window
