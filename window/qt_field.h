// The field operations of the synchronisation, on a real QLineEdit.
#pragma once

#include <QLineEdit>

#include "window/field.h"

namespace window {

class QtField final : public Field {
 public:
  explicit QtField(QLineEdit* edit) : edit_(edit) {}

  QLineEdit* edit() const { return edit_; }

  std::string Name() const override { return edit_->objectName().toStdString(); }
  std::string Text() const override { return edit_->text().toStdString(); }
  void SetText(const std::string& text) override {
    const QString value = QString::fromStdString(text);
    // setText of the same text would raise nothing, but would still move the
    // caret, drop the selection and the undo history.
    if (value == edit_->text()) return;
    edit_->setText(value);
  }
  void SetSelStart(std::size_t position) override {
    edit_->setCursorPosition(static_cast<int>(position));
  }

 private:
  QLineEdit* edit_;
};

}  // namespace window
