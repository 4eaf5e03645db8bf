// SPDX-License-Identifier: GPL-3.0-or-later
// A window-less model of the converter's four fields, for tests and fuzzing.
//
// Each ModelField is the real editing logic (LineEditor) behind the Field
// seam, the same code the Qt field runs: a program write of identical text
// does nothing, any other write raises the change event nested inside it;
// letters typed or pasted enter upper case; each user edit (one keystroke,
// one paste of any length, one deletion, one undo) is one change. FieldModel
// adds focus: Tab order Edit1, Edit2, Edit3, Edit5, the whole text selected
// on Tab as the Qt field does it (fields::EnterField), caret placed on a
// click, and Edit1 focused when the window first shows. Long sources
// convert as jobs on the runner given, by default one that runs each job at
// once; a field whose text waits for a job takes no user edit, as in the
// window.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "fields/field.h"
#include "fields/field_sync.h"
#include "fields/line_editor.h"
#include "tests/support/job_runners.h"

namespace fields {

class ModelField final : public Field {
 public:
  explicit ModelField(std::string name);

  std::string Name() const override { return name_; }
  const std::string& Text() const override { return editor_.text(); }
  std::shared_ptr<const std::string> Snapshot() const override { return editor_.sharedText(); }
  void SetText(std::string text) override { editor_.setText(std::move(text)); }
  void SetSelStart(std::size_t position) override { editor_.setCursor(position); }
  bool RefuseEdit() override { return editor_.refuseEdit(); }
  void SaveState() override { editor_.saveState(); }
  void RevertToSaved() override { editor_.revertToSaved(); }

  // User edits. Type makes one keystroke per byte; the others are one change.
  // None of them changes a field that waits for a job.
  void Type(std::string_view keys);
  void Paste(std::string_view text) {
    if (editable()) editor_.insert(std::string(text));
  }
  void Backspace() {
    if (editable()) editor_.backspace();
  }
  void Delete() {
    if (editable()) editor_.deleteForward();
  }
  void Undo() {
    if (editable()) editor_.undo();
  }
  void Redo() {
    if (editable()) editor_.redo();
  }
  void SelectAll() { editor_.selectAll(); }
  void PlaceCaret(std::size_t position) { editor_.setCursor(position); }

  std::size_t caret() const { return editor_.cursor(); }
  std::size_t selectionLength() const { return editor_.selectionEnd() - editor_.selectionStart(); }
  LineEditor& editor() { return editor_; }
  const LineEditor& editor() const { return editor_; }

  std::function<void()> onChange;
  std::function<void()> onEnter;
  // Whether user edits may change the field now.
  std::function<bool()> editable = [] { return true; };

 private:
  std::string name_;
  LineEditor editor_;
};

class FieldModel final : public FieldLookup {
 public:
  // Builds the four empty fields, runs FormCreate, then shows the window:
  // Edit1 receives the focus. Jobs run on `runner`, or at once without one.
  explicit FieldModel(Conversions conversions = Conversions::Standard(), JobRunner* runner = nullptr);
  FieldModel(const FieldModel&) = delete;
  FieldModel& operator=(const FieldModel&) = delete;

  Field* FindComponent(std::string_view name) override;

  // Field by number: 1 hexadecimal, 2 decimal, 3 octal, 4 binary.
  ModelField& edit(int number) { return fields_.at(number - 1); }
  ModelField& focused() { return edit(focused_); }
  int focusedNumber() const { return focused_; }
  FieldSync& sync() { return sync_; }

  // Focus moves: Tab selects the whole text unless part of it is selected
  // already, a click only places the caret
  // (at the end of the text when no position is given).
  void Tab();
  void ShiftTab();
  void TabTo(int number);
  void Click(int number, std::size_t position = std::string::npos);

 private:
  void Focus(int number);

  std::array<ModelField, 4> fields_;
  support::ImmediateJobRunner immediate_;
  FieldSync sync_;
  int focused_ = 0;
};

}  // namespace fields
