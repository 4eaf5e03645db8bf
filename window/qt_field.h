// The field operations of the synchronisation, on a real QLineEdit.
#pragma once

#include <QLineEdit>

#include "window/field.h"

namespace window {

class QtField final : public Field {
 public:
  explicit QtField(QLineEdit* edit) : edit_(edit) {}

  QLineEdit* edit() const { return edit_; }

  std::string Name() const override;
  std::string Text() const override;
  // Calls QLineEdit::setText only when the text differs: setText of the same
  // text raises nothing but would still move the caret, drop the selection
  // and the undo history, and lay the whole text out again.
  void SetText(const std::string& text) override;
  void SetSelStart(std::size_t position) override;

 private:
  QLineEdit* edit_;
};

}  // namespace window
