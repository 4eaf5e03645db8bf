// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/field_events.h"

#include <QAccessible>
#include <algorithm>
#include <limits>

#include "fields/line_editor.h"
#include "window/text_bytes.h"

namespace window {
namespace {

// The view is cut before the conversion, so at most kEventText bytes reach FromBytes; a shorter
// text passes whole.
QString Capped(std::string_view bytes) { return FromBytes(bytes.substr(0, FieldEvents::kEventText)); }

}  // namespace

int AccessibleOffset(std::size_t position) {
  // The comparison runs in size_t, before the cast: with a 32-bit int, position 3,000,000,000
  // becomes 2,147,483,647 and not a negative offset.
  return static_cast<int>(std::min<std::size_t>(position, std::numeric_limits<int>::max()));
}

// Queues the replacement for changed() to tell, because the caret that goes with it is known only
// once the editor has made the edit.
void FieldEvents::replacing(std::size_t position, std::string_view removed, std::string_view inserted) {
  if (!QAccessible::isActive()) return;
  pending_.push_back({AccessibleOffset(position), Capped(removed), Capped(inserted)});
}

void FieldEvents::changed(const fields::LineEditor& editor) {
  // Taken first: a tool answering an event may change the text again.
  std::vector<Replacement> replacements;
  replacements.swap(pending_);
  if (QAccessible::isActive()) {
    // Read once, so each event carries the caret as it stands after the whole change, not after
    // its own replacement.
    const int cursor = AccessibleOffset(editor.cursor());
    for (const Replacement& replacement : replacements) {
      if (replacement.removed.isEmpty()) {
        QAccessibleTextInsertEvent event(field_, replacement.position, replacement.inserted);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
      } else if (replacement.inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(field_, replacement.position, replacement.removed);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
      } else {
        QAccessibleTextUpdateEvent event(field_, replacement.position, replacement.removed, replacement.inserted);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
      }
    }
  }
  // Runs even with no tool active, so that the recorded caret and selection keep up with the
  // editor.
  moved(editor);
}

void FieldEvents::moved(const fields::LineEditor& editor) {
  const bool selection = editor.hasSelection();
  // With npos at both ends for no selection, dropping a selection of 2 to 5 compares as a change
  // and is told as -1, -1.
  const std::size_t start = selection ? editor.selectionStart() : std::string::npos;
  const std::size_t end = selection ? editor.selectionEnd() : std::string::npos;
  const bool selectionChanged = start != selectionStart_ || end != selectionEnd_;
  const bool caretMoved = editor.cursor() != cursor_;
  // Recorded before the return below, so that a move made under Quiet or with no tool active is
  // not told late by the next call.
  selectionStart_ = start;
  selectionEnd_ = end;
  cursor_ = editor.cursor();
  if (!QAccessible::isActive() || quiet_) return;
  if (selectionChanged) {
    QAccessibleTextSelectionEvent event(field_, selection ? AccessibleOffset(start) : -1,
                                        selection ? AccessibleOffset(end) : -1);
    event.setCursorPosition(AccessibleOffset(cursor_));
    QAccessible::updateAccessibility(&event);
  }
  // A caret inside a selection was told with the selection.
  if (caretMoved && !selection) {
    QAccessibleTextCursorEvent event(field_, AccessibleOffset(cursor_));
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace window
