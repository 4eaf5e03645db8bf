// SPDX-License-Identifier: GPL-3.0-or-later
// The number field under the mouse: placing the caret, selecting by
// dragging (scrolling past the edges), double and triple clicks, the X11
// middle-button paste, and dragging text out of and dropping text into the
// field.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

#include "window/clipboard.h"
#include "window/number_field.h"
#include "window/number_field_edit.h"

namespace window {
namespace {

// While a selection is dragged past an edge of the field, the field scrolls
// one character this often.
constexpr int kAutoScrollMs = 50;

}  // namespace

void NumberField::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButton button = event->button();
  if (button != Qt::LeftButton && button != Qt::MiddleButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  if (tripleClickTimer_.isActive() &&
      (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
    // The third click of a triple click selects the whole number.
    editor_.selectAll();
    selecting_ = button == Qt::LeftButton;
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // Inside the selection is on one of its characters, not nearer to one of
  // its boundaries.
  const std::size_t on = positionAt(point, true);
  if (button == Qt::LeftButton && !shift && editor_.hasSelection() && on >= editor_.selectionStart() &&
      on < editor_.selectionEnd()) {
    maybeDrag_ = true;
    dragStart_ = point;
  } else {
    // The middle button too places the caret, where its release pastes.
    editor_.setCursor(positionAt(point), shift);
    selecting_ = button == Qt::LeftButton;
  }
}

void NumberField::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  if (maybeDrag_) {
    if ((point - dragStart_).manhattanLength() < QApplication::startDragDistance()) return;
    maybeDrag_ = false;
    if (pending_) return;
    // Fields derive their texts from each other: text dragged out of one
    // is copied, never taken away. Dropped in this same field it moves
    // (dropEvent).
    auto* drag = new QDrag(this);
    drag->setMimeData(new TextMime(std::string(editor_.selectedText()), this));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    return;
  }
  if (!selecting_) return;
  const QRect area = textArea();
  scrollDirection_ = point.x() < area.left() ? -1 : point.x() > area.right() ? 1 : 0;
  if (scrollDirection_ != 0) {
    if (!scrollTimer_.isActive()) scrollTimer_.start(kAutoScrollMs, this);
  } else {
    scrollTimer_.stop();
    editor_.setCursor(positionAt(point), true);
  }
}

void NumberField::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    // X11 pastes the primary selection where the middle button went down.
    if (!QGuiApplication::clipboard()->supportsSelection()) return;
    editor_.deselect();
    pasteFrom(QClipboard::Selection, false);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  scrollTimer_.stop();
  if (maybeDrag_) {
    // A click inside the selection without dragging drops the selection and
    // leaves the caret where it was, as the line edit does.
    maybeDrag_ = false;
    editor_.deselect();
  }
  selecting_ = false;
  setSelectionClipboard();
}

void NumberField::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  editor_.selectWordAt(positionAt(event->position().toPoint()));
  // The button is still down: moving extends the selection.
  selecting_ = true;
  tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
  tripleClickPoint_ = event->position().toPoint();
  // The release that follows puts the word in the primary selection.
}

void NumberField::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void NumberField::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasText()) return;
  const std::size_t at = positionAt(event->position().toPoint());
  if (event->source() == this) {
    // The field's own selection moves within it; over the selection itself
    // it would go back where it is, so nothing is offered there.
    event->setDropAction(Qt::MoveAction);
    if (at >= editor_.selectionStart() && at <= editor_.selectionEnd()) {
      event->ignore();
      dropPosition_ = std::string::npos;
      update();
      return;
    }
    event->accept();
  } else {
    event->acceptProposedAction();
  }
  dropPosition_ = at;
  update();
}

void NumberField::dragLeaveEvent(QDragLeaveEvent*) {
  dropPosition_ = std::string::npos;
  update();
}

void NumberField::dropEvent(QDropEvent* event) {
  dropPosition_ = std::string::npos;
  update();
  if (!event->mimeData()->hasText()) return;
  const std::size_t at = positionAt(event->position().toPoint());
  if (event->source() == this) {
    // One edit, one undo step and one conversion; onto the selection itself
    // nothing happens.
    event->setDropAction(Qt::MoveAction);
    becomeSource();
    bool moved = false;
    userEdit(editor_.size(), [&] { moved = editor_.moveSelectionTo(at); });
    if (moved) {
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  insertText(event->mimeData()->text(), at);
  event->acceptProposedAction();
}

}  // namespace window
