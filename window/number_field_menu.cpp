// SPDX-License-Identifier: GPL-3.0-or-later
// The number field's context menu: a line edit's items, each run as one
// user action, and a hook for the window to add its own.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>

#include "window/number_field.h"
#include "window/number_field_edit.h"

namespace window {

// Builds the menu from the field's state at this moment, so enabled items reflect the selection,
// undo history and clipboard as it opens. contextMenuEvent makes a new one per request and shows
// it; until closing deletes it, the field owns it as parent.
QMenu* NumberField::createContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("NumberFieldMenu"));
  // The keys are only label text after a tab, not a shortcut set on the action; an empty sequence
  // leaves the label bare.
  const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled, auto slot) {
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(keys.isEmpty() ? text : text + QLatin1Char('\t') + keys);
    action->setEnabled(enabled);
    // The slot is captured by copy because it runs long after this call has returned.
    connect(action, &QAction::triggered, this,
            [this, slot] { RunUserAction(slot, [this](const QString& message) { emit actionFailed(message); }); });
    return action;
  };
  const bool selection = editor_.hasSelection();
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  add(QStringLiteral("&Отменить"), QKeySequence::Undo, editor_.canUndo(), [this] { undo(); });
  add(QStringLiteral("&Повторить"), QKeySequence::Redo, editor_.canRedo(), [this] { redo(); });
  menu->addSeparator();
  add(QStringLiteral("Вы&резать"), QKeySequence::Cut, selection, [this] { cut(); });
  add(QStringLiteral("&Копировать"), QKeySequence::Copy, selection, [this] { copy(); });
  add(QStringLiteral("Вст&авить"), QKeySequence::Paste, clipboard != nullptr && clipboard->hasText(),
      [this] { paste(); });
  // Removal can only shrink the text, so the current size is the upper bound for userEdit, which
  // does nothing while pending_ is set.
  add(QStringLiteral("&Удалить"), QKeySequence::UnknownKey, selection, [this] {
    userEdit(editor_.size(), [this] {
      editor_.removeSelection();
      editor_.separate();
    });
  });
  menu->addSeparator();
  // With five bytes, selecting three leaves this enabled; selecting all five, or an empty field,
  // disables it.
  add(QStringLiteral("&Выделить всё"), QKeySequence::SelectAll,
      editor_.size() > 0 && editor_.selectedText().size() != editor_.size(), [this] { selectAll(); });
  return menu;
}

void NumberField::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createContextMenu();
  emit contextMenuAboutToShow(menu);
  // popup() returns at once, so the menu must delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace window
