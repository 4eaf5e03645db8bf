// SPDX-License-Identifier: GPL-3.0-or-later
// The number field's keys: which key does what (the window's reserved keys
// left to it, a non-Latin layout's Ctrl+letter taken as the Latin key) and
// running the action; ShortcutOverride keeps the field's own keys from the
// window's shortcuts.
#include <QClipboard>
#include <QKeyEvent>
#include <optional>

#include "window/clipboard.h"
#include "window/keys.h"
#include "window/number_field.h"
#include "window/number_field_edit.h"
#include "window/text_bytes.h"

namespace window {

bool NumberField::isReserved(const QKeyEvent* event) const {
  const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
  return reservedKeys_.contains(pressed);
}

KeyAction NumberField::keyAction(const QKeyEvent* event, bool* select) const {
  *select = false;
  if (isReserved(event)) return KeyAction::kNone;
  const KeyAction action = ClassifyKey(event, select);
  if (action != KeyAction::kNone && action != KeyAction::kType) return action;
  // A layout without Latin letters: Ctrl+С copies as Ctrl+C does, unless
  // that key is the window's.
  const std::optional<QKeyCombination> latin = LatinKeys(event);
  if (!latin || reservedKeys_.contains(*latin)) return action;
  const QKeyEvent asLatin(event->type(), latin->key(), latin->keyboardModifiers(), event->nativeScanCode(),
                          event->nativeVirtualKey(), event->nativeModifiers());
  bool latinSelect = false;
  const KeyAction latinAction = ClassifyKey(&asLatin, &latinSelect);
  if (latinAction == KeyAction::kNone || latinAction == KeyAction::kType) return action;
  *select = latinSelect;
  return latinAction;
}

bool NumberField::isEditingKey(QKeyEvent* event) const {
  bool select = false;
  return keyAction(event, &select) != KeyAction::kNone;
}

bool NumberField::event(QEvent* event) {
  // Keys the field handles itself are not window shortcuts while it has
  // the focus (Ctrl+A, Ctrl+Z, Home...); everything else goes on to them.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (isEditingKey(key)) {
      key->accept();
      return true;
    }
  }
  // Every key, click, drag and drop of the field is one user action.
  bool handled = true;
  RunUserAction([&] { handled = QWidget::event(event); },
                [this](const QString& message) { emit actionFailed(message); });
  return handled;
}

void NumberField::keyPressEvent(QKeyEvent* event) {
  // Esc drops a paste whose text is still coming, before it stops a
  // conversion (the window's Esc).
  if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && pasting()) {
    pasteReader_.Abandon();
    showPasting();
    event->accept();
    return;
  }
  if (!handleKey(event)) {
    event->ignore();
    return;
  }
  event->accept();
}

bool NumberField::handleKey(QKeyEvent* event) {
  bool select = false;
  const KeyAction action = keyAction(event, &select);
  // Pastes and cuts are single actions; these keys repeat when held.
  const bool repeatable = action == KeyAction::kType || action == KeyAction::kBackspace ||
                          action == KeyAction::kDelete || action == KeyAction::kDeleteWordBack ||
                          action == KeyAction::kDeleteWordForward || action == KeyAction::kUndo ||
                          action == KeyAction::kRedo;
  const KeyEditScope keyEdit(keyEditing_, repeatable);
  // With a selection, the Windows way moves from the caret, the X11 way
  // goes to the selection's edge.
  const bool fromCaret = !select && editor_.hasSelection() && ArrowsMoveFromCaret();
  switch (action) {
    case KeyAction::kNone: return false;
    case KeyAction::kUndo: undo(); break;
    case KeyAction::kRedo: redo(); break;
    case KeyAction::kCopy: copy(); break;
    case KeyAction::kCut: cut(); break;
    case KeyAction::kPaste: paste(); break;
    case KeyAction::kPasteSelection: paste(QClipboard::Selection); break;
    case KeyAction::kSelectAll: editor_.selectAll(); break;
    case KeyAction::kBackspace: userEdit(editor_.size(), [this] { editor_.backspace(); }); break;
    case KeyAction::kDelete: userEdit(editor_.size(), [this] { editor_.deleteForward(); }); break;
    case KeyAction::kDeleteWordBack: userEdit(editor_.size(), [this] { editor_.deleteWordBackward(); }); break;
    case KeyAction::kDeleteWordForward: userEdit(editor_.size(), [this] { editor_.deleteWordForward(); }); break;
    case KeyAction::kDeleteToEnd:
    case KeyAction::kDeleteLine:
      userEdit(editor_.size(), [&] {
        std::string removed = action == KeyAction::kDeleteLine ? editor_.deleteLine() : editor_.deleteToEnd();
        if (!removed.empty()) SetClipboardBytes(std::move(removed), QClipboard::Clipboard, this);
      });
      break;
    case KeyAction::kLeft:
      if (fromCaret) {
        editor_.setCursor(editor_.cursor() == 0 ? 0 : editor_.boundaryAtOrBefore(editor_.cursor() - 1));
      } else {
        editor_.moveLeft(select);
      }
      break;
    case KeyAction::kRight:
      if (fromCaret) {
        editor_.setCursor(editor_.nextBoundary(editor_.cursor()));
      } else {
        editor_.moveRight(select);
      }
      break;
    case KeyAction::kWordLeft: editor_.wordLeft(select); break;
    case KeyAction::kWordRight: editor_.wordRight(select); break;
    case KeyAction::kHome: editor_.home(select); break;
    case KeyAction::kEnd: editor_.end(select); break;
    case KeyAction::kType: {
      const std::string typed = ToBytes(event->text());
      userEdit(editor_.size() + typed.size(), [&] { editor_.type(typed); });
      break;
    }
  }
  // Every key the field takes leaves its selection in the X11 primary
  // selection, as the line edit does.
  setSelectionClipboard();
  return true;
}

}  // namespace window
