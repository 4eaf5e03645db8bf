// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/field_model.h"

#include "fields/focus.h"

namespace fields {

// Turns user edits and focus moves on four in-memory fields into calls on one shared FieldSync. An
// edit runs the field's editor, whose callback raises the field's own onChange, which passes the
// field number to sync_. These callbacks hold the address of their field or model, so neither may
// move once built.
ModelField::ModelField(std::string name) : name_(std::move(name)) {
  editor_.onChange = [this] {
    if (onChange) onChange();
  };
}

void ModelField::Type(std::string_view keys) {
  for (const char key : keys) {
    // Asked again for each key, because the change made by one key can leave the field waiting for
    // a job; the remaining keys are then dropped.
    if (editable()) editor_.type(std::string(1, key));
  }
}

FieldModel::FieldModel(Conversions conversions, JobRunner* runner)
    : fields_{ModelField(std::string(kFieldTable[0].editName)), ModelField(std::string(kFieldTable[1].editName)),
              ModelField(std::string(kFieldTable[2].editName)), ModelField(std::string(kFieldTable[3].editName))},
      sync_(*this, runner != nullptr ? *runner : immediate_, conversions) {
  for (const FieldInfo& row : kFieldTable) {
    ModelField& field = edit(row.number);
    field.onChange = [this, number = row.number] { sync_.Change(number); };
    field.onEnter = [this, number = row.number] { sync_.Enter(number); };
    field.editable = [this, number = row.number] { return !sync_.Pending(number); };
  }
  sync_.FormCreate();
  // Must follow the wiring above, since it calls onEnter. focused_ starts at 0, so this counts as
  // a move.
  Focus(1);
}

Field* FieldModel::FindComponent(std::string_view name) {
  for (ModelField& field : fields_) {
    if (field.Name() == name) return &field;
  }
  return nullptr;
}

// Numbers run from 1 to 4 and wrap: Tab takes 4 to 1, ShiftTab takes 1 to 4.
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
