// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader sees of a number field: an editable text whose
// characters, caret and selection it can query piece by piece. Offsets are
// byte offsets into the field's text, which are character offsets for the
// digits a field holds. Requests for a line or the whole text get a chunk of
// at most kChunk characters around the offset, and so does a word longer
// than that (a number is one word), so that a ten-million-digit number is
// read in pieces, never handed over at once.
#include <QAccessibleWidget>
#include <limits>

#include "window/number_field.h"

namespace window {
namespace {

constexpr std::size_t kChunk = 1000;

class NumberFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit NumberFieldAccessible(NumberField* field) : QAccessibleWidget(field, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text type) const override {
    // The value is the whole number only while it is short.
    if (type == QAccessible::Value) return size() <= kChunk ? field()->text() : QString();
    return QAccessibleWidget::text(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    return state;
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !editor().hasSelection()) return;
    *startOffset = Offset(editor().selectionStart());
    *endOffset = Offset(editor().selectionEnd());
  }
  int selectionCount() const override { return editor().hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) field()->deselect();
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) field()->select(Position(startOffset), Position(endOffset));
  }

  int cursorPosition() const override { return Offset(editor().cursor()); }
  void setCursorPosition(int position) override { field()->setCursorPosition(Position(position)); }

  QString text(int startOffset, int endOffset) const override {
    const std::size_t start = Position(startOffset), end = Position(endOffset);
    if (end <= start) return {};
    return Bytes(start, end);
  }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    std::size_t start = 0, end = 0;
    Range(Position(offset), boundary, &start, &end);
    if (start == 0) return Empty(startOffset, endOffset);
    Range(start - 1, boundary, &start, &end);
    return Result(start, end, startOffset, endOffset);
  }

  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    std::size_t start = 0, end = 0;
    Range(Position(offset), boundary, &start, &end);
    if (end >= size()) return Empty(startOffset, endOffset);
    Range(end, boundary, &start, &end);
    return Result(start, end, startOffset, endOffset);
  }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    std::size_t start = 0, end = 0;
    Range(Position(offset), boundary, &start, &end);
    return Result(start, end, startOffset, endOffset);
  }

  int characterCount() const override { return Offset(size()); }

  QRect characterRect(int offset) const override {
    const std::size_t position = Position(offset);
    if (position < field()->firstVisible()) return {};
    const QRect rect = field()->characterRect(position);
    if (rect.isEmpty()) return {};
    return QRect(field()->mapToGlobal(rect.topLeft()), rect.size());
  }

  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = field()->mapFromGlobal(point);
    if (!field()->rect().contains(local)) return -1;
    return Offset(field()->positionAt(local));
  }

  void scrollToSubstring(int startIndex, int endIndex) override {
    field()->select(Position(endIndex), Position(startIndex));
  }

  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    Q_UNUSED(offset);
    return {};
  }

 private:
  NumberField* field() const { return static_cast<NumberField*>(widget()); }
  const fields::LineEditor& editor() const { return field()->editor(); }
  std::size_t size() const { return editor().size(); }
  static int Offset(std::size_t position) {
    return static_cast<int>(std::min<std::size_t>(position, std::numeric_limits<int>::max()));
  }
  std::size_t Position(int offset) const {
    return offset < 0 ? 0 : std::min(static_cast<std::size_t>(offset), size());
  }
  QString Bytes(std::size_t start, std::size_t end) const {
    const std::string_view text = std::string_view(editor().text()).substr(start, end - start);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  static QString Empty(int* startOffset, int* endOffset) {
    *startOffset = *endOffset = -1;
    return {};
  }
  QString Result(std::size_t start, std::size_t end, int* startOffset, int* endOffset) const {
    *startOffset = Offset(start);
    *endOffset = Offset(end);
    return Bytes(start, end);
  }

  // The unit of text around `position`: a character, a word, or a chunk
  // for everything larger and for a word longer than a chunk.
  void Range(std::size_t position, QAccessible::TextBoundaryType boundary, std::size_t* start,
             std::size_t* end) const {
    const std::size_t n = size();
    const std::size_t at = std::min(position, n == 0 ? 0 : n - 1);
    switch (boundary) {
      case QAccessible::CharBoundary:
        *start = editor().boundaryAtOrBefore(at);
        *end = editor().nextBoundary(*start);
        return;
      case QAccessible::WordBoundary: {
        // The word containing the character at `at`.
        *end = editor().wordEndAfter(at);
        *start = editor().wordStartBefore(std::min(n, at + 1));
        if (*start > at) *start = at;
        // A whole number is one word: a long one is read in chunks too.
        if (*end - *start <= kChunk) return;
        break;
      }
      default:
        break;
    }
    *start = editor().boundaryAtOrBefore(at / kChunk * kChunk);
    *end = editor().boundaryAtOrBefore(std::min(n, at / kChunk * kChunk + kChunk));
    if (*end <= *start) *end = n;
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("window::NumberField") && object->isWidgetType()) {
    return new NumberFieldAccessible(static_cast<NumberField*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallNumberFieldAccessibility() { QAccessible::installFactory(Factory); }

}  // namespace window
