// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of a number field, as the desktop's line edit takes them, and
// letter keys found by where they are on layouts without Latin letters.
#pragma once

#include <QKeyCombination>
#include <QKeyEvent>
#include <optional>

namespace window {

// What a key press does in a number field.
enum class KeyAction {
  kNone,
  kUndo,
  kRedo,
  kCopy,
  kCut,
  kPaste,
  kPasteSelection,  // the X11 primary selection (Ctrl+Shift+Insert)
  kSelectAll,
  kBackspace,
  kDelete,
  kDeleteWordBack,
  kDeleteWordForward,
  kDeleteToEnd,  // Ctrl+K on X11: cut from the caret to the end
  kDeleteLine,   // Ctrl+U on X11: cut everything
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kHome,
  kEnd,
  kType,
};

// The action of a key press; `select` tells whether a move extends the
// selection. The platform's bindings decide (QKeySequence::StandardKey);
// Ctrl+Y redoes on every platform. Any other key whose text is printable
// types it, Alt and AltGr (Ctrl+Alt) included; Ctrl or Ctrl+Shift with a
// letter types nothing.
KeyAction ClassifyKey(const QKeyEvent* event, bool* select);

// Whether Left and Right with a selection move from the caret (the Windows
// way) instead of going to the selection's start or end (X11, macOS).
bool ArrowsMoveFromCaret();

// A letter key pressed on a layout without Latin letters (Ctrl+С on a
// Russian one), as the same key gives it on a Latin layout: the key is found
// by its X11 keycode on a PC keyboard (the native scan code on X11 and
// Wayland). Nothing for any other key.
std::optional<QKeyCombination> LatinKeys(const QKeyEvent* event);

}  // namespace window
