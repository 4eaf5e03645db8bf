// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a window at its own height, or its own size: a size set from outside
// (a window manager's fullscreen or maximise, a script's resize) is undone.
// Size hints alone do not stop those.
#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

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
};

}  // namespace window
