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

  // A burst of edits converted once. While conversions are held, a change
  // of the source field is filtered at once, as always, but not converted;
  // ConvertPending then converts the source's text once. The outputs are a
  // function of that text alone, so the four fields end exactly as if each
  // change had been converted. Focus entering a field converts what waits
  // first, and so does ReleaseConversions.
  void HoldConversions() { held_ = true; }
  void ReleaseConversions();
  bool conversionsHeld() const { return held_; }
  bool conversionPending() const { return pending_ != 0; }
  void ConvertPending();

  // A change that could not be converted: a conversion threw, or memory
  // ran out, or the progress observer stopped it (convert::Cancelled). The
  // change is refused: the source field takes back what was not converted,
  // so that it shows its text from before it again and the output fields,
  // which keep their texts, agree with it. A single edit is taken back with
  // Field::RefuseEdit (its redo history kept); a burst of held edits goes
  // back to the last conversion with Field::RevertToSaved. Only a program
  // write into the source, which has nothing to take back, stays; `refused`
  // tells which.
  struct Failure {
    bool outOfMemory;
    std::string_view detail;
    bool refused;
    bool cancelled = false;
  };
  // Told after the refusal; whatever it throws is dropped.
  std::function<void(const Failure&)> onError;

 private:
  void Change(std::int32_t number) noexcept;
  void Enter(std::int32_t number);
  // Filters the source's text and, when `convert`, converts it; catches
  // every failure.
  void Run(std::int32_t number, bool convert) noexcept;
  void Convert(std::int32_t number);
  // Notes why the change being handled failed; the outermost handler of the
  // source refuses it once its nested runs (the filter's write) are done.
  void NoteFailure(bool outOfMemory, const char* detail, bool cancelled = false) noexcept;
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
  // Source change handlers running, nested (a filter's write-back nests one);
  // a failure noted in one of them; a refused change being taken back, whose
  // change events are not converted.
  int depth_ = 0;
  bool failed_ = false;
  bool outOfMemory_ = false;
  bool cancelled_ = false;
  std::array<char, 160> detail_{};
  bool refusing_ = false;
  bool held_ = false;
  // The field whose change waits for its conversion, or 0.
  std::int32_t pending_ = 0;
  // The source has held edits that no conversion has seen since its state
  // was last saved: a refusal must go back over all of them.
  bool unconverted_ = false;
  // A field that focus entered while a conversion was under way, or 0.
  std::int32_t enterLater_ = 0;
};

}  // namespace fields
