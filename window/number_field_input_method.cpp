// SPDX-License-Identifier: GPL-3.0-or-later
// The number field and input methods: committed text enters as typed,
// text being composed is shown at the caret, and queries are answered
// from the text near the caret only.
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <algorithm>

#include "window/number_field.h"
#include "window/number_field_edit.h"
#include "window/text_bytes.h"

namespace window {

void NumberField::inputMethodEvent(QInputMethodEvent* event) {
  // Committed text enters as typed text; text being composed is shown at
  // the caret, as a line edit shows it, and enters only when committed.
  if (event->replacementLength() > 0) {
    std::size_t from = editor_.cursor();
    for (int i = 0; i > event->replacementStart() && from > 0; --i) from = editor_.boundaryAtOrBefore(from - 1);
    for (int i = 0; i < event->replacementStart(); ++i) from = editor_.nextBoundary(from);
    std::size_t to = from;
    for (int i = 0; i < event->replacementLength(); ++i) to = editor_.nextBoundary(to);
    editor_.setSelection(from, to);
  }
  const QString commit = event->commitString();
  if (!commit.isEmpty() || event->replacementLength() > 0) {
    const KeyEditScope keyEdit(keyEditing_, true);
    const std::string typed = ToBytes(commit);
    userEdit(editor_.size() + typed.size(), [&] { editor_.type(typed); });
  }
  int caret = static_cast<int>(event->preeditString().size());
  bool underline = false;
  preeditCaretShown_ = true;
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) {
      caret = attribute.start;
      preeditCaretShown_ = attribute.length != 0;
    } else if (attribute.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
      underline = underline || format.fontUnderline();
    }
  }
  view_.setPreedit(editor_.cursor(), event->preeditString(), caret, underline);
  update();
  event->accept();
}

QVariant NumberField::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Input methods get the text near the caret, never the whole number.
  constexpr std::size_t kAround = 256;
  const std::size_t cursor = editor_.cursor();
  const std::size_t from = editor_.boundaryAtOrBefore(cursor > kAround ? cursor - kAround : 0);
  const std::size_t to = editor_.boundaryAtOrBefore(std::min(editor_.size(), cursor + kAround));
  const auto unitsTo = [&](std::size_t position) {
    return static_cast<int>(FromBytes(std::string_view(editor_.text()).substr(from, position - from)).size());
  };
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
      // As a line edit answers: the caret with room either side, for the
      // input method's window to stay clear of it, and a pixel below.
      constexpr int kRoomLeft = 5, kRoomRight = 3;
      const QRect caret = cursorRect();
      return QRect(caret.left() - kRoomLeft, caret.top(), caret.width() + kRoomLeft + kRoomRight,
                   view().bandHeight() + 1);
    }
    case Qt::ImFont: return font();
    case Qt::ImHints: return int(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    case Qt::ImSurroundingText: return FromBytes(std::string_view(editor_.text()).substr(from, to - from));
    case Qt::ImCursorPosition: return unitsTo(cursor);
    case Qt::ImAnchorPosition: return unitsTo(std::clamp(editor_.anchor(), from, to));
    case Qt::ImCurrentSelection: {
      const std::size_t start = std::clamp(editor_.selectionStart(), from, to);
      const std::size_t end = std::clamp(editor_.selectionEnd(), from, to);
      return FromBytes(std::string_view(editor_.text()).substr(start, end - start));
    }
    default: return QWidget::inputMethodQuery(query);
  }
}

}  // namespace window
