// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the four number fields of the converter in step.
//
// The field the user is editing is the only source. Each change of its text
// removes the characters that do not belong to its base and converts the
// number, through binary, into the other three fields. Writes into those
// fields raise their change events too; their handlers return at once because
// FActiveEdit names another field.
//
// Fields are numbered 1 hexadecimal (Edit1), 2 decimal (Edit2), 3 octal
// (Edit3), 4 binary (Edit5).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fields/field.h"

namespace fields {

// The six conversions the fields use; replaceable so that a test can make
// one of them fail.
struct Conversions {
  using Function = std::string (*)(std::string_view);
  Function HexToBin;
  Function DecToBin;
  Function OctToBin;
  Function BinToDec;
  Function BinToHex;
  Function BinToOct;

  static Conversions Standard();
};

class FieldSync {
 public:
  // How a window wires one field's events to this class's handlers.
  struct FieldEvents {
    std::string_view name;
    void (FieldSync::*change)();
    void (FieldSync::*enter)();
  };
  static const std::array<FieldEvents, 4> kFields;

  // Finds the four fields by name; `form` must hold Edit1, Edit2, Edit3 and
  // Edit5, and those fields must outlive this object.
  explicit FieldSync(FieldLookup& form, Conversions conversions = Conversions::Standard());

  // The window has been built: the hexadecimal field is the one edited.
  void FormCreate();

  // Focus entered a field: it becomes the source of the next change.
  void Edit1Enter();
  void Edit2Enter();
  void Edit3Enter();
  void Edit5Enter();

  // No exception leaves a change handler: it runs inside the toolkit's
  // event dispatch.
  void Edit1Change() noexcept;
  void Edit2Change() noexcept;
  void Edit3Change() noexcept;
  void Edit5Change() noexcept;

  std::int32_t activeEdit() const { return FActiveEdit; }

  // A change that could not be converted: a conversion threw, or memory
  // ran out. The change is refused: the source field takes back the edit
  // (Field::RefuseEdit), so that it shows its text from before it again and
  // the output fields, which keep their texts, agree with it. Only a
  // program write into the source, which has nothing to take back, stays;
  // `refused` tells which.
  struct Failure {
    bool outOfMemory;
    std::string_view detail;
    bool refused;
  };
  // Told after the refusal; whatever it throws is dropped.
  std::function<void(const Failure&)> onError;

 private:
  void Change(std::int32_t number) noexcept;
  void Convert(std::int32_t number);
  // Notes why the change being handled failed; the outermost handler of the
  // source refuses it once its nested runs (the filter's write) are done.
  void NoteFailure(bool outOfMemory, const char* detail) noexcept;
  void Refuse(std::int32_t number) noexcept;
  // Removes from the field's text every character outside `allowed`. When
  // anything was removed, writes the rest back into the field, puts the
  // caret at its end and returns true.
  bool FilterEdit(std::string_view allowed, Field& edit);
  Field& edit(std::int32_t number) { return *fields_[number - 1]; }

  Conversions conversions_;
  std::array<Field*, 4> fields_{};
  // The field being edited, 1..4; 0 until the window is created.
  std::int32_t FActiveEdit = 0;
  // Source change handlers running, nested; a failure noted in one of them;
  // a refused change being taken back, whose change events are not converted.
  int depth_ = 0;
  bool failed_ = false;
  bool outOfMemory_ = false;
  std::array<char, 160> detail_{};
  bool refusing_ = false;
};

}  // namespace fields
