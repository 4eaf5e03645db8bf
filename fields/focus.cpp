// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/focus.h"

namespace fields {

void EnterField(LineEditor& editor, FocusCause cause) {
  const bool selectsAll =
      cause == FocusCause::kTab || cause == FocusCause::kShortcut || cause == FocusCause::kRightClick;
  // Without the hasSelection test, opening the context menu over a partial selection would widen
  // it to the whole number.
  if (selectsAll && !editor.hasSelection()) editor.selectAll();
}

}  // namespace fields
