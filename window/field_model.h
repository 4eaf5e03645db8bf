// A window-less model of the converter's four fields, for tests and fuzzing.
//
// Each ModelField behaves as a single-line edit does where the field
// synchronisation relies on it: a program write of identical text does
// nothing, any other write raises the change event nested inside it; letters
// typed or pasted enter upper case; each user edit (one keystroke, one paste
// of any length, one deletion) is one change. FieldModel adds focus: Tab
// order Edit1, Edit2, Edit3, Edit5, whole text selected on Tab, caret placed
// on a click, and Edit1 focused when the window first shows.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "window/field.h"
#include "window/field_sync.h"

namespace window {

class ModelField final : public Field {
 public:
  explicit ModelField(std::string name) : name_(std::move(name)) {}

  std::string Name() const override { return name_; }
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override;
  void SetSelStart(std::size_t position) override;

  // User edits. Type makes one keystroke per byte; the others are one change.
  void Type(std::string_view keys);
  void Paste(std::string_view text);
  void Backspace();
  void Delete();
  void SelectAll();
  void PlaceCaret(std::size_t position);

  std::size_t caret() const { return caret_; }
  std::size_t selectionLength() const { return selection_; }

  std::function<void()> onChange;
  std::function<void()> onEnter;

 private:
  // Replaces the selection (or inserts at the caret) as one user edit.
  void Edit(std::size_t from, std::size_t length, std::string_view insert);
  void Changed();

  std::string name_;
  std::string text_;
  std::size_t caret_ = 0;
  // Selected characters start at caret_.
  std::size_t selection_ = 0;
};

class FieldModel final : public FieldLookup {
 public:
  // Builds the four empty fields, runs FormCreate, then shows the window:
  // Edit1 receives the focus.
  explicit FieldModel(Conversions conversions = Conversions::Standard());
  FieldModel(const FieldModel&) = delete;
  FieldModel& operator=(const FieldModel&) = delete;

  Field* FindComponent(std::string_view name) override;

  // Field by number: 1 hexadecimal, 2 decimal, 3 octal, 4 binary.
  ModelField& edit(int number) { return fields_.at(number - 1); }
  ModelField& focused() { return edit(focused_); }
  int focusedNumber() const { return focused_; }
  FieldSync& sync() { return sync_; }

  // Focus moves: Tab selects the whole text, a click only places the caret
  // (at the end of the text when no position is given).
  void Tab();
  void ShiftTab();
  void TabTo(int number);
  void Click(int number, std::size_t position = std::string::npos);

 private:
  void Focus(int number);

  std::array<ModelField, 4> fields_;
  FieldSync sync_;
  int focused_ = 0;
};

}  // namespace window
