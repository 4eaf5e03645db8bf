// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/keys.h"

#include <QKeySequence>
#include <iterator>

namespace window {
namespace {

struct KeyBinding {
  QKeySequence::StandardKey key;
  KeyAction action;
  bool select;
};

// Checked in this order, as the line edit checks them.
// clang-format off
constexpr KeyBinding kBindings[] = {
    {QKeySequence::Undo, KeyAction::kUndo, false},
    {QKeySequence::Redo, KeyAction::kRedo, false},
    {QKeySequence::SelectAll, KeyAction::kSelectAll, false},
    {QKeySequence::Copy, KeyAction::kCopy, false},
    {QKeySequence::Paste, KeyAction::kPaste, false},
    {QKeySequence::Cut, KeyAction::kCut, false},
    {QKeySequence::DeleteEndOfLine, KeyAction::kDeleteToEnd, false},
    {QKeySequence::MoveToStartOfLine, KeyAction::kHome, false},
    {QKeySequence::MoveToStartOfBlock, KeyAction::kHome, false},
    {QKeySequence::MoveToEndOfLine, KeyAction::kEnd, false},
    {QKeySequence::MoveToEndOfBlock, KeyAction::kEnd, false},
    {QKeySequence::SelectStartOfLine, KeyAction::kHome, true},
    {QKeySequence::SelectStartOfBlock, KeyAction::kHome, true},
    {QKeySequence::SelectEndOfLine, KeyAction::kEnd, true},
    {QKeySequence::SelectEndOfBlock, KeyAction::kEnd, true},
    {QKeySequence::MoveToNextChar, KeyAction::kRight, false},
    {QKeySequence::SelectNextChar, KeyAction::kRight, true},
    {QKeySequence::MoveToPreviousChar, KeyAction::kLeft, false},
    {QKeySequence::SelectPreviousChar, KeyAction::kLeft, true},
    {QKeySequence::MoveToNextWord, KeyAction::kWordRight, false},
    {QKeySequence::MoveToPreviousWord, KeyAction::kWordLeft, false},
    {QKeySequence::SelectNextWord, KeyAction::kWordRight, true},
    {QKeySequence::SelectPreviousWord, KeyAction::kWordLeft, true},
    {QKeySequence::Delete, KeyAction::kDelete, false},
    {QKeySequence::DeleteEndOfWord, KeyAction::kDeleteWordForward, false},
    {QKeySequence::DeleteStartOfWord, KeyAction::kDeleteWordBack, false},
    {QKeySequence::DeleteCompleteLine, KeyAction::kDeleteLine, false},
};
// clang-format on

// Whether the key's text is typed, as the line edit decides it.
bool IsTyped(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const QChar c = text.at(0);
  // Formatting characters (ZWJ, ZWNJ, RLM) come with Ctrl+Shift on some systems.
  if (c.category() == QChar::Other_Format) return true;
  // Ctrl or Ctrl+Shift alone are commands; AltGr arrives as Ctrl+Alt and types.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) return false;
  if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return true;
  return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// X11 keycodes of the letter keys on a PC keyboard, A to Z.
constexpr quint32 kLetterKeycodes[] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                       57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};

}  // namespace

KeyAction ClassifyKey(const QKeyEvent* event, bool* select) {
  *select = false;
  for (const KeyBinding& binding : kBindings) {
    if (event->matches(binding.key)) {
      *select = binding.select;
      // X11 pastes the primary selection with Ctrl+Shift+Insert.
      if (binding.action == KeyAction::kPaste && event->key() == Qt::Key_Insert &&
          event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return KeyAction::kPasteSelection;
      }
      return binding.action;
    }
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  if (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier) return KeyAction::kRedo;
  if (event->key() == Qt::Key_Backspace) {
    return modifiers & Qt::ControlModifier ? KeyAction::kDeleteWordBack : KeyAction::kBackspace;
  }
  return IsTyped(event) ? KeyAction::kType : KeyAction::kNone;
}

bool ArrowsMoveFromCaret() {
  // Only the X11 and macOS schemes bind these: what is left is Windows'.
  return QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty() &&
         QKeySequence::keyBindings(QKeySequence::DeleteCompleteLine).isEmpty();
}

std::optional<QKeyCombination> LatinKeys(const QKeyEvent* event) {
  const int key = event->key();
  // Keys past ASCII and before Qt's function keys are letters of other scripts.
  if (key <= 0x7f || key >= Qt::Key_Escape) return std::nullopt;
  for (std::size_t letter = 0; letter < std::size(kLetterKeycodes); ++letter) {
    if (kLetterKeycodes[letter] != event->nativeScanCode()) continue;
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return QKeyCombination(modifiers, Qt::Key(Qt::Key_A + static_cast<int>(letter)));
  }
  return std::nullopt;
}

}  // namespace window
