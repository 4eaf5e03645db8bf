// SPDX-License-Identifier: GPL-3.0-or-later
// A single-line number field that stays fast at any length.
//
// The text lives in a LineEditor as bytes (one per digit), and only the
// characters in view are laid out and painted: their glyphs and advances
// come from a per-character cache, so a keystroke, a paint or a caret blink
// costs the same at ten digits and at ten million. The horizontal scroll
// position is a character index, never a pixel offset into the whole line.
//
// Everything else is what a line edit does on this desktop: caret, keys,
// mouse selection, X11 primary selection, drag and drop, clipboard, a
// context menu, input methods, accessibility. Letters enter upper case.
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QPoint>
#include <QRawFont>
#include <QWidget>
#include <array>
#include <string>

#include "fields/field.h"
#include "fields/line_editor.h"

class QMenu;
class QMimeData;

namespace window {

enum class KeyAction;

// Puts text on the clipboard as bytes; the QString is made only when a
// program asks for it, so that a long number costs one copy of its bytes.
void SetClipboardBytes(std::string text, QClipboard::Mode mode = QClipboard::Clipboard);

class NumberField : public QWidget, public fields::Field {
  Q_OBJECT

 public:
  explicit NumberField(QWidget* parent = nullptr);
  ~NumberField() override;

  // The Field seam: what the synchronisation reads and writes.
  std::string Name() const override;
  const std::string& Text() const override { return editor_.text(); }
  void SetText(std::string text) override;
  void SetSelStart(std::size_t position) override;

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
  std::size_t firstVisible() const { return first_; }
  // The character boundary nearest to a point in the widget, for clicks;
  // or, `onCharacter`, the character the point is on.
  std::size_t positionAt(QPoint point, bool onCharacter = false) const;
  // Where the caret is drawn.
  QRect cursorRect() const { return caretRectAt(editor_.cursor()); }
  // The box of the character at `position` while it is in view, else empty.
  QRect characterRect(std::size_t position) const;

  // The caret, and a selection from `anchor` to the caret at `cursor`.
  void setCursorPosition(std::size_t position) { editor_.setCursor(position); }
  void select(std::size_t anchor, std::size_t cursor) { editor_.setSelection(anchor, cursor); }
  void deselect() { editor_.deselect(); }

  void copy() const;
  void cut();
  void paste(QClipboard::Mode mode = QClipboard::Clipboard);
  void selectAll();
  void undo();
  void redo();
  // Key combinations the window uses for itself: the field leaves them to
  // the window even where the platform binds them to editing (on X11,
  // Ctrl+D deletes and Ctrl+E goes to the end in a line edit).
  void setReservedKeys(QList<QKeyCombination> keys) { reservedKeys_ = std::move(keys); }

  // Builds the context menu; the caller owns it.
  QMenu* createContextMenu();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // A text change longer than this shows the busy pointer until painted.
  static constexpr std::size_t kBusyLength = 1'000'000;

 signals:
  // The text changed, by the user or by SetText (nested inside it).
  void textChanged();
  // The field has become the window's focused control.
  void entered();
  // Memory ran out for an edit; the text is as it was before it.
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
  template <typename Edit>
  void userEdit(std::size_t resultingLength, Edit edit);
  bool handleKey(QKeyEvent* event);
  bool isEditingKey(QKeyEvent* event) const;
  // What a key press does here: nothing for the window's reserved keys.
  KeyAction keyAction(const QKeyEvent* event, bool* select) const;
  bool isReserved(const QKeyEvent* event) const;
  // Inserts pasted or dropped text at `at`, or over the selection at the
  // caret when `at` is npos.
  void insertText(const QString& text, std::size_t at = std::string::npos);
  void setSelectionClipboard() const;

  // Layout of the characters in view.
  QRect textArea() const;
  qreal advance(std::size_t position, std::size_t* next) const;
  // The first character to show so that `position` sits at the right edge.
  std::size_t firstForRightEdge(std::size_t position) const;
  // A caret at `position`, or where the field ends when it is out of view.
  QRect caretRectAt(std::size_t position) const;
  void ensureCursorVisible();
  void refreshMetrics();
  void restartBlink();
  void onTextChanged();
  void onCursorMoved();

  fields::LineEditor editor_;
  std::size_t first_ = 0;
  QList<QKeyCombination> reservedKeys_;

  // Per-character cache of the ASCII glyphs: advance in pixels and glyph
  // index in the field's font; other characters are measured as they come.
  std::array<qreal, 128> advances_{};
  std::array<quint32, 128> glyphs_{};
  QRawFont raw_;
  bool glyphsValid_ = false;
  qreal ascent_ = 0;
  qreal lineHeight_ = 0;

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
  // Where a drag hovering over the field would drop, or npos.
  std::size_t dropPosition_ = std::string::npos;
};

}  // namespace window
