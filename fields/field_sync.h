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
  // Edit5 and outlive this object.
  explicit FieldSync(FieldLookup& form, Conversions conversions = Conversions::Standard());

  // The window has been built: the hexadecimal field is the one edited.
  void FormCreate();

  // Focus entered a field: it becomes the source of the next change.
  void Edit1Enter();
  void Edit2Enter();
  void Edit3Enter();
  void Edit5Enter();

  void Edit1Change();
  void Edit2Change();
  void Edit3Change();
  void Edit5Change();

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
  // ran out. The output fields then keep the texts they had; no exception
  // leaves a handler.
  // A conversion stopped by its progress observer (convert::Cancelled) is
  // a failure too, marked `cancelled`: the source field has then gone back
  // to its text as of its last conversion, so the four fields agree.
  struct Failure {
    bool outOfMemory;
    std::string_view detail;
    bool cancelled = false;
  };
  // Must not throw.
  std::function<void(const Failure&)> onError;

 private:
  void Change(std::int32_t number);
  void Enter(std::int32_t number);
  // Converts the source's text, catching every failure.
  void Run(std::int32_t number);
  void Convert(std::int32_t number);
  void Fail(const Failure& failure);
  // Removes from the field's text every character outside `allowed`. When
  // anything was removed, writes the rest back into the field, puts the
  // caret at its end and returns true.
  bool FilterEdit(std::string_view allowed, Field& edit);
  Field& edit(std::int32_t number) { return *fields_[number - 1]; }

  FieldLookup& form_;
  Conversions conversions_;
  std::array<Field*, 4> fields_{};
  // The field being edited, 1..4; 0 until the window is created.
  std::int32_t FActiveEdit = 0;
  bool held_ = false;
  // The field whose change waits for its conversion, or 0.
  std::int32_t pending_ = 0;
  // A cancelled conversion is putting its source's earlier text back.
  bool reverting_ = false;
  // Counts those reverts, so that an outer run of a handler sees one made
  // in a nested run.
  std::uint64_t reverts_ = 0;
  // Conversions under way (a filter's write-back nests one), and a field
  // that focus entered meanwhile, or 0.
  int running_ = 0;
  std::int32_t enterLater_ = 0;
};

}  // namespace fields
