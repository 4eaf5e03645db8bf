// SPDX-License-Identifier: GPL-3.0-or-later
// What a field does with its text when it gets the focus, shared by the Qt
// field and the window-less model.
#pragma once

#include "fields/line_editor.h"

namespace fields {

// How the focus came to a field.
enum class FocusCause {
  kLeftClick,
  kRightClick,  // a right click, or opening the context menu with it
  kTab,         // Tab or Shift+Tab
  kShortcut,    // a key that jumps to the field
  kReturn,      // the window was activated again, or a menu closed
  kOther,       // the program moved it
};

// A field that gets the focus by Tab, a jump key or a right click selects
// its whole number, so that the next digit replaces it; a selection it
// already has is left as it is. A left click places the caret itself, and
// focus that only comes back to the field changes nothing.
void EnterField(LineEditor& editor, FocusCause cause);

}  // namespace fields
