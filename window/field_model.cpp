/*
 * Plays user edits and focus moves on text held in memory and passes them to the field
 * synchronisation. Typing, pasting and deleting all go through ModelField::Edit, which raises
 * onChange if the text differs. FieldModel ties onChange and onEnter to FieldSync's handlers,
 * which write back through SetText while the edit is still under way.
 */
#include "window/field_model.h"

#include <algorithm>

namespace window {

void ModelField::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  caret_ = 0;
  selection_ = 0;
  Changed();
}

void ModelField::SetSelStart(std::size_t position) {
  // Clamping lets npos, the default of Click, mean the end of the text.
  caret_ = std::min(position, text_.size());
  selection_ = 0;
}

void ModelField::Type(std::string_view keys) {
  // Caret and selection are read afresh for each key, since the change handler may have rewritten
  // the text and moved the caret.
  for (const char key : keys) Edit(caret_, selection_, std::string_view(&key, 1));
}

void ModelField::Paste(std::string_view text) { Edit(caret_, selection_, text); }

void ModelField::Backspace() {
  if (selection_ > 0) {
    Edit(caret_, selection_, {});
  } else if (caret_ > 0) {
    // The test for a caret above 0 also keeps this unsigned subtraction from wrapping.
    Edit(caret_ - 1, 1, {});
  }
}

void ModelField::Delete() {
  if (selection_ > 0) {
    Edit(caret_, selection_, {});
  } else if (caret_ < text_.size()) {
    Edit(caret_, 1, {});
  }
}

void ModelField::SelectAll() {
  caret_ = 0;
  selection_ = text_.size();
}

void ModelField::PlaceCaret(std::size_t position) { SetSelStart(position); }

void ModelField::Edit(std::size_t from, std::size_t length, std::string_view insert) {
  std::string upper(insert);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Replacing a run with the same characters changes nothing.
  const bool changed = text_.compare(from, length, upper) != 0;
  text_.replace(from, length, upper);
  // Set before the change is raised, so that a caret placed by the handler stays.
  caret_ = from + upper.size();
  selection_ = 0;
  if (changed) Changed();
}

void ModelField::Changed() {
  if (onChange) onChange();
}

// fields_ is declared before sync_, whose constructor already looks the fields up through
// FindComponent.
FieldModel::FieldModel(Conversions conversions)
    : fields_{ModelField(std::string(FieldSync::kFields[0].name)),
              ModelField(std::string(FieldSync::kFields[1].name)),
              ModelField(std::string(FieldSync::kFields[2].name)),
              ModelField(std::string(FieldSync::kFields[3].name))},
      sync_(*this, conversions) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldSync::FieldEvents& events = FieldSync::kFields[i];
    fields_[i].onChange = [this, handler = events.change] { (sync_.*handler)(); };
    fields_[i].onEnter = [this, handler = events.enter] { (sync_.*handler)(); };
  }
  sync_.FormCreate();
  Focus(1);
}

Field* FieldModel::FindComponent(std::string_view name) {
  for (ModelField& field : fields_) {
    if (field.Name() == name) return &field;
  }
  return nullptr;
}

void FieldModel::Tab() { TabTo(focused_ % 4 + 1); }
// Adding 2 steps back by one without going negative: 1 gives 3 % 4 + 1 = 4, and 2 gives 4 % 4 + 1
// = 1.
void FieldModel::ShiftTab() { TabTo((focused_ + 2) % 4 + 1); }

void FieldModel::TabTo(int number) {
  Focus(number);
  focused().SelectAll();
}

void FieldModel::Click(int number, std::size_t position) {
  Focus(number);
  focused().PlaceCaret(position);
}

void FieldModel::Focus(int number) {
  // Clicking in the field that has the focus raises no enter event.
  if (number == focused_) return;
  focused_ = number;
  if (focused().onEnter) focused().onEnter();
}

}  // namespace window
