// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/number_field.h"

#include <QAccessible>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <algorithm>
#include <new>

#include "fields/focus.h"
#include "window/clipboard.h"
#include "window/number_field_edit.h"
#include "window/text_bytes.h"
#include "window/user_action.h"

namespace window {

// Joins the editor, which owns the text, caret and selection, to the widget around it. Changes go
// into editor_, whose callbacks come back here to scroll, restart the caret's blink, repaint,
// inform events_ and then raise the Qt signals. Text from a paste, a drop or a tool first makes
// the field the source through becomeSource, then is applied inside userEdit. Focus changes adjust
// the selection according to their reason and decide whether the blink timer runs.
void InstallNumberFieldAccessibility();

NumberField::NumberField(QWidget* parent) : QWidget(parent) {
  // A function-local static is initialised once, so the first field built installs the factory and
  // later fields skip it.
  static const bool accessibility = (InstallNumberFieldAccessibility(), true);
  Q_UNUSED(accessibility);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_KeyCompression);
  setAcceptDrops(true);
  setCursor(Qt::IBeamCursor);
  setBackgroundRole(QPalette::Base);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  editor_.onChange = [this] { onTextChanged(); };
  editor_.onCursorMoved = [this] { onCursorMoved(); };
  editor_.onReplace = [this](std::size_t position, std::string_view removed, std::string_view inserted) {
    events_.replacing(position, removed, inserted);
  };
  refreshMetrics();
}

// Members die after this body in reverse order of declaration, so editor_ outlives events_, view_
// and the timers. Clearing the callbacks keeps a late call from reaching members already
// destroyed.
NumberField::~NumberField() {
  editor_.onChange = nullptr;
  editor_.onCursorMoved = nullptr;
  editor_.onReplace = nullptr;
}

std::string NumberField::Name() const { return objectName().toStdString(); }

void NumberField::SetText(std::string text) { editor_.setText(std::move(text)); }

void NumberField::SetSelStart(std::size_t position) { editor_.setCursor(position); }

QString NumberField::text() const { return FromBytes(editor_.text()); }

QString NumberField::selectedText() const { return FromBytes(editor_.selectedText()); }

// ---- Editing -------------------------------------------------------------

void NumberField::becomeSource(Qt::FocusReason reason) {
  // When the focus is really taken, focusInEvent has already emitted entered, so the second test
  // keeps the signal from going out twice.
  if (!hasFocus()) setFocus(reason);
  // In a window that is not active, setFocus only names the field to focus
  // when the window is next activated: its focus-in comes after the insert,
  // and the synchronisation would still take the field for an output.
  if (!hasFocus()) emit entered();
}

void NumberField::copy() const {
  if (!editor_.hasSelection() || pending_) return;
  SetClipboardBytes(std::string(editor_.selectedText()), QClipboard::Clipboard, const_cast<NumberField*>(this));
}

void NumberField::cut() {
  if (!editor_.hasSelection()) return;
  // The removal must not fail once the clipboard holds the text.
  editor_.ownText();
  copy();
  userEdit(editor_.size(), [this] { editor_.removeSelection(); });
}

void NumberField::paste(QClipboard::Mode mode) { pasteFrom(mode, true); }

void NumberField::pasteFrom(QClipboard::Mode mode, bool emptyRemovesSelection) {
  // A text that comes late is dropped when the focus has moved since.
  const QPointer<QWidget> focus = window()->focusWidget();
  pasteReader_.Read(mode, [this, emptyRemovesSelection, focus](SelectionText text, bool late) {
    // By the time a late text comes, pasteFrom has returned, so the pointer is updated here; the
    // call after Read covers the rest.
    if (late) showPasting();
    // A late text comes from the event loop, outside any user action.
    RunUserAction(
        [&] {
          // The QPointer becomes null if the remembered widget is deleted, so a new widget at the
          // same address cannot pass for it.
          if (late && window()->focusWidget() != focus) return;
          // Thrown inside the action so that a failed read reaches the user through actionFailed,
          // like a failed insert.
          if (text.status == SelectionText::Status::kOutOfMemory) throw std::bad_alloc();
          if (text.bytes.empty() && (!emptyRemovesSelection || !editor_.hasSelection())) return;
          insertBytes(std::move(text.bytes));
        },
        [this](const QString& message) { emit actionFailed(message); });
  });
  showPasting();
}

void NumberField::showPasting() { setCursor(pasteReader_.Reading() ? Qt::BusyCursor : Qt::IBeamCursor); }

void NumberField::selectAll() { editor_.selectAll(); }

void NumberField::undo() {
  userEdit(editor_.size(), [this] { editor_.undo(); });
}

void NumberField::redo() {
  userEdit(editor_.size(), [this] { editor_.redo(); });
}

void NumberField::replaceText(std::size_t from, std::size_t to, const QString& text) {
  becomeSource(Qt::OtherFocusReason);
  // The length counts the replaced range too, so for digits it is an upper bound: replacing 3 of
  // 10 digits with 5 gives 15, while the result has 12.
  userEdit(editor_.size() + static_cast<std::size_t>(text.size()), [&] { editor_.replace(from, to, ToBytes(text)); });
}

void NumberField::setSelectionClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!editor_.hasSelection() || !clipboard->supportsSelection() || pending_) return;
  SetClipboardBytes(std::string(editor_.selectedText()), QClipboard::Selection, const_cast<NumberField*>(this));
}

// Called from the field's events, each of which runs as a user action:
// memory running out in ToBytes is told as in any other edit.
void NumberField::insertText(const QString& text, std::size_t at) { insertBytes(ToBytes(text), at); }

void NumberField::insertBytes(std::string bytes, std::size_t at) {
  becomeSource();
  // The size is taken before userEdit starts; the lambda moves bytes away, so it can run only
  // once.
  userEdit(std::max(editor_.size(), bytes.size()), [&] {
    if (at == std::string::npos) {
      editor_.insert(std::move(bytes));
    } else {
      editor_.insertAt(at, std::move(bytes));
    }
  });
}

// ---- Focus, caret and timers ---------------------------------------------

void NumberField::focusInEvent(QFocusEvent* event) {
  emit entered();
  fields::FocusCause cause = fields::FocusCause::kOther;
  switch (event->reason()) {
    case Qt::MouseFocusReason:
      // The focus event does not say which button was pressed, so the buttons held now decide.
      // becomeSource also uses the mouse reason by default, and with no right button down it
      // counts as a left click.
      cause = QGuiApplication::mouseButtons() & Qt::RightButton ? fields::FocusCause::kRightClick
                                                                : fields::FocusCause::kLeftClick;
      break;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason: cause = fields::FocusCause::kTab; break;
    case Qt::ShortcutFocusReason: cause = fields::FocusCause::kShortcut; break;
    // These are the two reasons for which focusOutEvent keeps the selection, so coming back is
    // told apart from a fresh entry.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason: cause = fields::FocusCause::kReturn; break;
    default: break;
  }
  {
    const FieldEvents::Quiet quiet(events_);
    fields::EnterField(editor_, cause);
  }
  restartBlink();
  QWidget::focusInEvent(event);
}

void NumberField::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // Switching windows or opening a menu keeps the selection; otherwise the context menu's copy
  // would find nothing selected.
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    const FieldEvents::Quiet quiet(events_);
    editor_.deselect();
  }
  blinkTimer_.stop();
  caretOn_ = false;
  update();
  QWidget::focusOutEvent(event);
}

void NumberField::restartBlink() {
  if (!hasFocus()) return;
  caretOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // The flash time is a full on and off cycle, so the timer runs at half of it: 1000 ms toggles
  // the caret every 500 ms. Below 2 the half would be 0, and the caret stays on steadily instead.
  if (flash >= 2) {
    blinkTimer_.start(flash / 2, this);
  } else {
    blinkTimer_.stop();
  }
}

void NumberField::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blinkTimer_.timerId()) {
    caretOn_ = !caretOn_;
    update(cursorRect());
  } else if (event->timerId() == tripleClickTimer_.timerId()) {
    // A QBasicTimer repeats, so it is stopped at its first tick, which ends the time allowed for a
    // triple click.
    tripleClickTimer_.stop();
  } else if (event->timerId() == scrollTimer_.timerId()) {
    // Each tick moves the caret by one character, and onCursorMoved then scrolls the view after
    // it.
    if (scrollDirection_ < 0) {
      editor_.moveLeft(true);
    } else if (scrollDirection_ > 0) {
      editor_.moveRight(true);
    }
  } else {
    QWidget::timerEvent(event);
  }
}

void NumberField::setPending(bool pending) {
  if (pending == pending_) return;
  pending_ = pending;
  update();
  QAccessible::State busy;
  // The event names which states changed, not their new values, so busy is set here even when
  // pending ends; a tool reads the current value from the accessible object's state().
  busy.busy = true;
  QAccessibleStateChangeEvent changed(this, busy);
  QAccessible::updateAccessibility(&changed);
}

void NumberField::onTextChanged() {
  // The marks are positions in the old text and could point at other digits, or past the end, in
  // the new one.
  markStart_ = markEnd_ = 0;
  // The text has changed already: memory running out in the view or in the
  // assistive tools' events must not keep the change from its conversion,
  // which keeps the four fields in step or takes the change back.
  try {
    ensureCursorVisible();
    restartBlink();
    update();
    events_.changed(editor_);
  } catch (const std::bad_alloc&) {
  }
  // Outside the try, so an exception from a directly connected slot, such as a failed conversion,
  // still reaches the caller instead of being swallowed.
  emit textChanged();
}

void NumberField::onCursorMoved() {
  ensureCursorVisible();
  restartBlink();
  update();
  events_.moved(editor_);
  emit selectionChanged();
}

void NumberField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A narrower field could leave the caret beyond its edge.
  ensureCursorVisible();
}

void NumberField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // The metrics come first, since finding the caret's place depends on the new character widths;
    // updateGeometry then has the layout ask for the size hints again.
    refreshMetrics();
    ensureCursorVisible();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace window
