// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader or an automation tool sees of a number field: an
// editable text whose characters, words, caret and selection it can query
// and change, answering as the toolkit's line edit answers.
//
// Offsets are byte offsets into the field's text, which are character
// offsets for the digits a field holds. -1 stands for the end of the text
// and -2 for the caret, as in the line edit.
//
// Text units: a character; a word (the toolkit's word boundaries, with a
// run of punctuation as a word of its own); a line, sentence or paragraph
// is the whole text. At the end of the text there is no character or word
// ("at" answers nothing, "before" the last one); past the end, before the
// start and in an empty field there is nothing, [-1, -1].
//
// Long numbers are read in pieces, never handed over at once:
//  - a unit longer than kChunk characters (a long number is one word and
//    one line) is cut at the multiples of kChunk, so a reader walking word
//    by word or line by line gets one piece at a time; a unit's edges are
//    found within a window of three pieces around the offset, never by
//    walking the whole digit run;
//  - one text call returns at most kMaxText characters.
// Edits through the interface are the user's edits: the field becomes the
// source of the conversions, the filter runs, and the edit is one undo step.
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>
#include <new>

#include "fields/line_editor.h"
#include "window/field_events.h"
#include "window/number_field.h"
#include "window/text_bytes.h"

namespace window {
namespace {

// Longest unit a reader gets for one word or line: about what a reader
// speaks at once, and cheap to cut from any number.
constexpr std::size_t kChunk = 1'000;
// Most characters one text call returns. A call blocks the window while the
// accessibility bridge copies its answer into a D-Bus message (4.6 s for
// 33 million binary digits), so this keeps a call to a few milliseconds
// (4 ms for the whole call over AT-SPI, measured) while any number of up to
// 65,536 digits (262,144 bits in hexadecimal) still comes in one piece.
constexpr std::size_t kMaxText = std::size_t{1} << 16;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The edges of the units of one kind in a text, found near one offset: in a
// window of the text from two pieces before the offset's piece to two after
// it, enough for a unit and its neighbour on either side. The window's ends
// are multiples of kChunk (or the text's ends), which are unit edges
// themselves, so what is found inside it is what the whole text gives.
class Units {
 public:
  Units(std::string_view text, std::size_t offset, QAccessible::TextBoundaryType boundary)
      : text_(text),
        size_(text.size()),
        lines_(boundary != QAccessible::CharBoundary && boundary != QAccessible::WordBoundary &&
               boundary != QAccessible::SentenceBoundary) {
    const std::size_t piece = offset / kChunk * kChunk;
    first_ = piece >= 2 * kChunk ? piece - 2 * kChunk : 0;
    last_ = std::min(size_, piece + 2 * kChunk);
    if (lines_) return;
    // One QChar per byte keeps positions equal to byte offsets.
    window_ = QString::fromLatin1(text.data() + first_, static_cast<qsizetype>(last_ - first_));
    const auto type = boundary == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                      : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                              : QTextBoundaryFinder::Sentence;
    finder_ = QTextBoundaryFinder(type, window_);
  }

  // Whether a unit starts or ends at `position`.
  bool isEdge(std::size_t position) {
    if (position <= first_ || position >= last_) return true;
    // Never inside a UTF-8 character (what a paste brings before the filter).
    if ((static_cast<unsigned char>(text_[position]) & 0xC0) == 0x80) return false;
    if (position % kChunk == 0) return true;
    if (lines_) return false;
    finder_.setPosition(static_cast<qsizetype>(position - first_));
    return finder_.isAtBoundary() &&
           (finder_.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
  }
  std::size_t edgeAtOrBefore(std::size_t position) {
    while (!isEdge(position)) --position;
    return position;
  }
  std::size_t edgeAfter(std::size_t position) {
    do ++position;
    while (!isEdge(position));
    return position;
  }
  // Whether the end of the text is a unit of its own, empty (characters and
  // words), rather than the end of the last unit (lines).
  bool endIsEmptyUnit() const { return !lines_; }

 private:
  std::string_view text_;
  std::size_t size_;
  bool lines_;
  std::size_t first_ = 0, last_ = 0;
  QString window_;
  QTextBoundaryFinder finder_;
};

class NumberFieldAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
 public:
  explicit NumberFieldAccessible(NumberField* field) : QAccessibleWidget(field, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text type) const override {
    // The value is the whole number only while it is short.
    if (type == QAccessible::Value) return size() <= kChunk && !field()->pending() ? field()->text() : QString();
    if (type == QAccessible::Description && field()->describe) {
      // Asked by an assistive tool, outside any user action: when memory
      // runs out, the tool gets no description and the window says why.
      try {
        return field()->describe();
      } catch (const std::bad_alloc&) {
      }
      try {
        QMetaObject::invokeMethod(field(), "outOfMemory", Qt::QueuedConnection);
      } catch (...) {
        // Not told: the fields are right regardless.
      }
      return {};
    }
    return QAccessibleWidget::text(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !field()->pending();
    state.selectableText = true;
    // Waiting for a long conversion's result.
    state.busy = field()->pending();
    return state;
  }

  // ---- Selection and caret ----

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = -1;
    if (selectionIndex != 0 || !editor().hasSelection()) return;
    *startOffset = AccessibleOffset(editor().selectionStart());
    *endOffset = AccessibleOffset(editor().selectionEnd());
  }
  int selectionCount() const override { return editor().hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) field()->deselect();
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) field()->select(Position(startOffset), Position(endOffset));
  }

  int cursorPosition() const override { return AccessibleOffset(editor().cursor()); }
  void setCursorPosition(int position) override { field()->setCursorPosition(Position(position)); }

  // ---- Text ----

  QString text(int startOffset, int endOffset) const override {
    const std::size_t start = Position(startOffset), end = Position(endOffset);
    if (end <= start) return {};
    return Bytes(start, std::min(end, start + kMaxText));
  }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    const std::size_t at = Resolve(offset);
    if (at == kNone) return Nothing(startOffset, endOffset);
    Units units(editor().text(), at, boundary);
    const std::size_t n = size();
    if (at == n && units.endIsEmptyUnit()) return Nothing(startOffset, endOffset);
    const std::size_t start = units.edgeAtOrBefore(at == n ? n - 1 : at);
    return Result(start, units.edgeAfter(start), startOffset, endOffset);
  }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    const std::size_t at = Resolve(offset);
    if (at == kNone) return Nothing(startOffset, endOffset);
    Units units(editor().text(), at, boundary);
    const std::size_t n = size();
    // The start of the unit at the offset; the end is an empty unit of its
    // own for characters and words.
    const std::size_t start = at == n && units.endIsEmptyUnit() ? n : units.edgeAtOrBefore(at == n ? n - 1 : at);
    if (start == 0) return Nothing(startOffset, endOffset);
    return Result(units.edgeAtOrBefore(start - 1), start, startOffset, endOffset);
  }

  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    const std::size_t at = Resolve(offset);
    const std::size_t n = size();
    if (at == kNone || at == n) return Nothing(startOffset, endOffset);
    Units units(editor().text(), at, boundary);
    const std::size_t start = units.edgeAfter(at);
    if (start >= n) return Nothing(startOffset, endOffset);
    return Result(start, units.edgeAfter(start), startOffset, endOffset);
  }

  int characterCount() const override { return AccessibleOffset(size()); }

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
    return AccessibleOffset(field()->positionAt(local));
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

  // ---- Editing ----

  void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    field()->replaceText(Position(startOffset), Position(endOffset), text);
  }

 private:
  NumberField* field() const { return static_cast<NumberField*>(widget()); }
  const fields::LineEditor& editor() const { return field()->editor(); }
  std::size_t size() const { return editor().size(); }
  std::size_t Position(int offset) const { return offset < 0 ? 0 : std::min(static_cast<std::size_t>(offset), size()); }
  // A query's offset as a position in the text, or kNone where there is
  // nothing to answer: an empty text, an offset outside it.
  std::size_t Resolve(int offset) const {
    const std::size_t n = size();
    if (n == 0) return kNone;
    if (offset == -2) return editor().cursor();
    if (offset == -1) return n;
    if (offset < 0 || static_cast<std::size_t>(offset) > n) return kNone;
    return static_cast<std::size_t>(offset);
  }
  QString Bytes(std::size_t start, std::size_t end) const {
    return FromBytes(std::string_view(editor().text()).substr(start, end - start));
  }
  static QString Nothing(int* startOffset, int* endOffset) {
    *startOffset = *endOffset = -1;
    return {};
  }
  QString Result(std::size_t start, std::size_t end, int* startOffset, int* endOffset) const {
    *startOffset = AccessibleOffset(start);
    *endOffset = AccessibleOffset(end);
    return Bytes(start, end);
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
