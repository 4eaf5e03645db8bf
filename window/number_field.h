// SPDX-License-Identifier: GPL-3.0-or-later
// A single-line number field that stays fast at any length.
//
// The text lives in a LineEditor as bytes (one per digit), and only the
// characters in view are laid out and painted: their glyphs and advances
// come from a per-character cache, so a keystroke, a paint or a caret blink
// costs the same at ten digits and at ten million. The horizontal scroll
// position is a character index, never a pixel offset into the whole line.
// VisibleText holds that layout. Reading aids are painted only: gaps between
// digit groups and a weaker highlight on linked digits never enter the text.
//
// Everything else is what a line edit does on this desktop: caret, keys,
// mouse selection, X11 primary selection, drag and drop, clipboard, a
// context menu, input methods, accessibility. Letters enter upper case.
//
// The class's sources go by job: number_field.cpp (the Field seam, editing
// commands, focus and caret), number_field_keys.cpp, number_field_mouse.cpp
// (with drag and drop), number_field_input_method.cpp, number_field_menu.cpp,
// number_field_paint.cpp (frame, layout glue, painting, size hints) and
// number_field_accessible.cpp; field_events.cpp tells assistive tools.
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QPoint>
#include <QRawFont>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "fields/field.h"
#include "fields/line_editor.h"
#include "window/clipboard.h"
#include "window/field_events.h"
#include "window/visible_text.h"

class QMenu;
class QMimeData;
class QStyleOptionFrame;

namespace window {

enum class KeyAction;

class NumberField : public QWidget, public fields::Field {
  Q_OBJECT

 public:
  explicit NumberField(QWidget* parent = nullptr);
  ~NumberField() override;

  // The Field seam: what the synchronisation reads and writes.
  std::string Name() const override;
  const std::string& Text() const override { return editor_.text(); }
  std::shared_ptr<const std::string> Snapshot() const override { return editor_.sharedText(); }
  void SetText(std::string text) override;
  void SetSelStart(std::size_t position) override;
  bool RefuseEdit() override { return editor_.refuseEdit(); }
  void SaveState() override { editor_.saveState(); }
  void RevertToSaved() override { editor_.revertToSaved(); }

  // The change being raised comes from a key that repeats when held
  // (typing, deleting, undo, redo) or from an input method's text.
  bool editingByKey() const { return keyEditing_; }

  // The editing state, to read; changes go through the field.
  const fields::LineEditor& editor() const { return editor_; }
  QString text() const;
  QString selectedText() const;
  // The caret and selection in a line edit's terms, for tests and tools.
  int cursorPosition() const { return static_cast<int>(editor_.cursor()); }
  int selectionStart() const { return static_cast<int>(editor_.selectionStart()); }
  bool hasSelectedText() const { return editor_.hasSelection(); }
  bool isUndoAvailable() const { return editor_.canUndo(); }
  // The first character in view, as a byte index into the text.
  std::size_t firstVisible() const { return view_.first(); }
  // The character boundary nearest to a point in the widget, for clicks;
  // or, `onCharacter`, the character the point is on.
  std::size_t positionAt(QPoint point, bool onCharacter = false) const;
  // Where the caret is drawn.
  QRect cursorRect() const { return caretRectAt(editor_.cursor()); }
  // The box of the character at `position` while it is in view, else empty.
  QRect characterRect(std::size_t position) const;
  // The character under a point, or npos over a gap or empty room.
  std::size_t characterAt(QPoint point) const;

  // Digit groups: a gap after every `digits` characters counted from the
  // right end, painted only (the text has no spaces); 0 turns them off.
  void setDigitGroups(std::size_t digits);
  std::size_t digitGroups() const { return view_.groupSize(); }
  // Linked digits: [from, to) get a background weaker than a selection's,
  // and the field scrolls to show `from` when it is out of view; the caret
  // and the text stay. An empty range clears them, and so does any change
  // of the text.
  void markDigits(std::size_t from, std::size_t to);
  std::size_t markStart() const { return markStart_; }
  std::size_t markEnd() const { return markEnd_; }

  // An edit from outside the keyboard and mouse (an assistive tool):
  // replaces [from, to) with `text` as the user's edit, which makes this
  // field the source of the conversions.
  void replaceText(std::size_t from, std::size_t to, const QString& text);
  // Describes the field to assistive tools; asked only when they ask.
  std::function<QString()> describe;

  // The caret, and a selection from `anchor` to the caret at `cursor`.
  void setCursorPosition(std::size_t position) { editor_.setCursor(position); }
  void select(std::size_t anchor, std::size_t cursor) { editor_.setSelection(anchor, cursor); }
  void deselect() { editor_.deselect(); }

  void copy() const;
  void cut();
  void paste(QClipboard::Mode mode = QClipboard::Clipboard);
  // A paste's text is still coming from another program.
  bool pasting() const { return pasteReader_.Reading(); }
  void selectAll();
  void undo();
  void redo();
  // Key combinations the window uses for itself: the field leaves them to
  // the window even where the platform binds them to editing (on X11,
  // Ctrl+D deletes and Ctrl+E goes to the end in a line edit).
  void setReservedKeys(QList<QKeyCombination> keys) { reservedKeys_ = std::move(keys); }

  // Builds the context menu as a child of the field, so the field frees it
  // at the latest; the caller may delete it sooner (the menu the field opens
  // itself deletes itself when it closes).
  QMenu* createContextMenu();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Pending: the field shows a number that is not the source's yet (a long
  // conversion is under way). It is painted dimmed, takes no edit and gives
  // no copy, drag or primary selection of its digits; caret moves and
  // selecting still work.
  void setPending(bool pending);
  bool pending() const { return pending_; }

  // A text change longer than this shows the busy pointer until painted.
  static constexpr std::size_t kBusyLength = 1'000'000;

 signals:
  // The text changed, by the user or by SetText (nested inside it).
  void textChanged();
  // The field has become the window's focused control.
  void entered();
  // The caret or the selection moved without a change of the text.
  void selectionChanged();
  // A user action (an edit, a copy, a drag) stopped on an exception, memory
  // running out as a rule; the texts are as they were before it. `message`
  // says what happened, for the user.
  void actionFailed(const QString& message);
  // Memory ran out making the text another program asked for (the
  // clipboard, the primary selection, a drag, an assistive tool): it got
  // nothing, and the texts are as they were. Raised queued, once per request.
  void outOfMemory();
  // The context menu is about to open; the form may add its own items.
  void contextMenuAboutToShow(QMenu* menu);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Runs one user edit: the busy pointer for long texts, and a message
  // instead of a crash when memory runs out.
  // The field's frame, text, caret, selection and marks.
  void paintField();
  template <typename Edit>
  void userEdit(std::size_t resultingLength, Edit edit);
  // A paste, a drop or a tool's edit is about to change this field: it
  // becomes the source of the conversions first, even in a window that is
  // not active. `reason` is the focus reason it takes the focus with.
  void becomeSource(Qt::FocusReason reason = Qt::MouseFocusReason);
  bool handleKey(QKeyEvent* event);
  bool isEditingKey(QKeyEvent* event) const;
  // What a key press does here: nothing for the window's reserved keys.
  KeyAction keyAction(const QKeyEvent* event, bool* select) const;
  bool isReserved(const QKeyEvent* event) const;
  // Inserts pasted or dropped text at `at`, or over the selection at the
  // caret when `at` is npos.
  void insertText(const QString& text, std::size_t at = std::string::npos);
  void insertBytes(std::string bytes, std::size_t at = std::string::npos);
  // Reads `mode`'s text and pastes it over the selection. A text that
  // arrives late (a long one from another program) is pasted where the
  // caret is then, unless the window's focus has moved since: then it is
  // dropped, as a paste into a field the user has left. An empty text
  // removes the selection when `emptyRemovesSelection` (a paste key, as in
  // a line edit); the middle button pastes nothing then. Esc drops a text
  // still coming.
  void pasteFrom(QClipboard::Mode mode, bool emptyRemovesSelection);
  // The busy pointer over the field while a paste's text is coming.
  void showPasting();
  void setSelectionClipboard() const;

  // The style option of the field's frame, as a line edit fills it.
  QStyleOptionFrame frameOption() const;
  // The size that shows `text` pixels of text, margins and frame around it.
  QSize sizeForText(QSize text) const;
  // Layout of the characters in view: what the frame leaves, and the
  // text's area inside its margins.
  QRect contentsArea() const;
  QRect textArea() const;
  // Brings the layout's area up to the widget's size and style; the layout
  // is a cache of what is in view, so a const query may refresh it.
  void layOut() const;
  // The layout, brought up to date.
  const VisibleText& view() const {
    layOut();
    return view_;
  }
  VisibleText& view() {
    layOut();
    return view_;
  }
  // A caret at `position`, or where the field ends when it is out of view.
  QRect caretRectAt(std::size_t position) const { return view().caretRect(position); }
  void ensureCursorVisible();
  void refreshMetrics();
  void restartBlink();
  void onTextChanged();
  void onCursorMoved();

  struct KeyEditScope;
  fields::LineEditor editor_;
  FieldEvents events_{this};
  bool keyEditing_ = false;
  mutable VisibleText view_{editor_};
  std::size_t markStart_ = 0;
  std::size_t markEnd_ = 0;
  QList<QKeyCombination> reservedKeys_;

  QBasicTimer blinkTimer_;
  bool caretOn_ = false;
  QBasicTimer scrollTimer_;
  int scrollDirection_ = 0;
  // Runs from a double click: a press near it in that time is a triple click.
  QBasicTimer tripleClickTimer_;
  QPoint tripleClickPoint_;
  // A press inside the selection may start a drag instead.
  QPoint dragStart_;
  bool maybeDrag_ = false;
  bool selecting_ = false;
  // An input method's cursor attribute may hide the caret while composing.
  bool preeditCaretShown_ = true;
  // Where a drag hovering over the field would drop, or npos.
  std::size_t dropPosition_ = std::string::npos;
  bool pending_ = false;
  PasteReader pasteReader_;
};

}  // namespace window
