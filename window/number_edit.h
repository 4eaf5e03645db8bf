// A single-line number field: unlimited length, letters enter upper case,
// and a signal when the field receives the focus.
#pragma once

#include <QLineEdit>

namespace window {

class NumberEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit NumberEdit(QWidget* parent = nullptr);

  // Inserts the clipboard's text in upper case, as one undoable edit.
  void pasteUpperCase();

 signals:
  // The field has become the window's focused control (Tab, Shift+Tab, a
  // click, or the window's activation).
  void entered();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
};

}  // namespace window
