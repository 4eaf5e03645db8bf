// SPDX-License-Identifier: GPL-3.0-or-later
// The about window: a fixed, read-only text about the program. A tool window
// whose Qt parent is the main window (so it closes with it), but which the
// creator owns and deletes: the program keeps it on main()'s stack. Closing
// it only hides it, and it comes back where the user left it. It does not
// keep itself above the main window, and it never keeps the program running.
#pragma once

#include <QPoint>
#include <QWidget>

class QFrame;
class QPlainTextEdit;

namespace window {

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* owner = nullptr);

  // The about text, one string per line.
  static QStringList AboutLines();

  // Shows the window at its last place, or raises and activates it when it
  // is already shown.
  void ShowAbout();

  static constexpr int kClientWidth = 275;
  static constexpr int kClientHeight = 292;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QFrame* Bevel1;
  QPlainTextEdit* Memo1;
  QPoint lastPosition_{248, 130};
};

}  // namespace window
