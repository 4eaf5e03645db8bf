// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/field_model.h"

#include "fields/focus.h"

namespace fields {

ModelField::ModelField(std::string name) : name_(std::move(name)) {
  editor_.onChange = [this] {
    if (onChange) onChange();
  };
}

void ModelField::Type(std::string_view keys) {
  for (const char key : keys) editor_.type(std::string(1, key));
}

FieldModel::FieldModel(Conversions conversions)
    : fields_{ModelField(std::string(FieldSync::kFields[0].name)), ModelField(std::string(FieldSync::kFields[1].name)),
              ModelField(std::string(FieldSync::kFields[2].name)), ModelField(std::string(FieldSync::kFields[3].name))},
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
void FieldModel::ShiftTab() { TabTo((focused_ + 2) % 4 + 1); }

void FieldModel::TabTo(int number) {
  Focus(number);
  EnterField(focused().editor(), FocusCause::kTab);
}

void FieldModel::Click(int number, std::size_t position) {
  Focus(number);
  focused().PlaceCaret(position);
}

void FieldModel::Focus(int number) {
  if (number == focused_) return;
  focused_ = number;
  if (focused().onEnter) focused().onEnter();
}

}  // namespace fields
