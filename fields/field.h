// SPDX-License-Identifier: GPL-3.0-or-later
// The few operations the field synchronisation needs from a text field, so
// that the same code drives a plain in-memory model and the real widgets.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace fields {

class Field {
 public:
  virtual ~Field() = default;

  virtual std::string Name() const = 0;
  // The text exactly as shown (UTF-8). Valid until the field next changes.
  virtual const std::string& Text() const = 0;
  // The same text, shared and never changed: the field's later edits change
  // a copy of their own. Made without a copy, for a reader on another thread.
  virtual std::shared_ptr<const std::string> Snapshot() const = 0;
  // Writing the current text again does nothing and raises nothing. Any other
  // text replaces the field's text exactly, and the field's change event runs
  // before this returns, nested inside the write.
  virtual void SetText(std::string text) = 0;
  // Caret before the character at `position` (counted from 0), nothing
  // selected; the text's length puts it after the last character.
  virtual void SetSelStart(std::size_t position) = 0;
  // From inside the field's change event: takes back the user's edit that
  // raised it (typing, a paste, a drop, an undo...), so that text, caret,
  // selection and undo history are as they were before it. The change event
  // runs once more, for the restored text. Returns false when there is no
  // such edit (the change came from a program write).
  virtual bool RefuseEdit() = 0;
  // Remembers the field's text, caret, selection and undo history as they
  // stand once the user action being handled, if any, is complete.
  virtual void SaveState() = 0;
  // Goes back to what SaveState remembered, as if the edits since had never
  // been made; the change event runs, nested, when the text changes.
  virtual void RevertToSaved() = 0;
};

// The window that holds the fields, where a field is found by its name.
class FieldLookup {
 public:
  virtual Field* FindComponent(std::string_view name) = 0;

 protected:
  ~FieldLookup() = default;
};

}  // namespace fields
