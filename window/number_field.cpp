// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/number_field.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <algorithm>
#include <new>
#include <vector>

#include "fields/focus.h"
#include "window/keys.h"

namespace window {

void InstallNumberFieldAccessibility();

namespace {

// Inner margins of the text inside the frame, as a line edit has them.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

QString FromBytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// UTF-8 bytes of a QString; digits (the usual content) are copied straight.
std::string ToBytes(const QString& text) {
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  const auto size = static_cast<std::size_t>(text.size());
  if (std::all_of(units, units + size, [](char16_t c) { return c < 0x80; })) {
    std::string bytes(size, '\0');
    std::transform(units, units + size, bytes.begin(), [](char16_t c) { return static_cast<char>(c); });
    return bytes;
  }
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Clipboard and drag data that holds the bytes and makes the QString only
// when another program asks for it.
class TextMime : public QMimeData {
 public:
  explicit TextMime(std::string text) : text_(std::move(text)) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String("text/plain"); }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
    if (mimeType != QLatin1String("text/plain")) return {};
    if (type.id() == QMetaType::QByteArray) {
      return QByteArray(text_.data(), static_cast<qsizetype>(text_.size()));
    }
    return FromBytes(text_);
  }

 private:
  std::string text_;
};

}  // namespace

void SetClipboardBytes(std::string text, QClipboard::Mode mode) {
  QGuiApplication::clipboard()->setMimeData(new TextMime(std::move(text)), mode);
}

NumberField::NumberField(QWidget* parent) : QWidget(parent) {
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
  refreshMetrics();
}

NumberField::~NumberField() {
  editor_.onChange = nullptr;
  editor_.onCursorMoved = nullptr;
}

std::string NumberField::Name() const { return objectName().toStdString(); }

void NumberField::SetText(std::string text) { editor_.setText(std::move(text)); }

void NumberField::SetSelStart(std::size_t position) { editor_.setCursor(position); }

QString NumberField::text() const { return FromBytes(editor_.text()); }

QString NumberField::selectedText() const { return FromBytes(editor_.selectedText()); }

// ---- Editing -------------------------------------------------------------

template <typename Edit>
void NumberField::userEdit(std::size_t resultingLength, Edit edit) {
  const bool busy = resultingLength > kBusyLength;
  if (busy) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    edit();
  } catch (const std::bad_alloc&) {
    // The editor leaves its text as it was; the conversions have their own
    // guard, so this is the field's own copy of a paste that did not fit.
    emit outOfMemory();
  }
  if (busy) {
    // Keep the busy pointer until the new texts are on screen.
    window()->repaint();
    QGuiApplication::restoreOverrideCursor();
  }
}

void NumberField::copy() const {
  if (!editor_.hasSelection()) return;
  SetClipboardBytes(std::string(editor_.selectedText()));
}

void NumberField::cut() {
  if (!editor_.hasSelection()) return;
  copy();
  userEdit(editor_.size(), [this] { editor_.removeSelection(); });
}

void NumberField::paste(QClipboard::Mode mode) {
  const QString clipboard = QGuiApplication::clipboard()->text(mode);
  if (clipboard.isEmpty() && !editor_.hasSelection()) return;
  insertText(clipboard);
}

void NumberField::selectAll() { editor_.selectAll(); }

void NumberField::undo() {
  userEdit(editor_.size(), [this] { editor_.undo(); });
}

void NumberField::redo() {
  userEdit(editor_.size(), [this] { editor_.redo(); });
}

void NumberField::setSelectionClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!editor_.hasSelection() || !clipboard->supportsSelection()) return;
  SetClipboardBytes(std::string(editor_.selectedText()), QClipboard::Selection);
}

void NumberField::insertText(const QString& text, std::size_t at) {
  userEdit(std::max(editor_.size(), static_cast<std::size_t>(text.size())), [&] {
    if (at == std::string::npos) {
      editor_.insert(ToBytes(text));
    } else {
      editor_.insertAt(at, ToBytes(text));
    }
  });
}

QMenu* NumberField::createContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("NumberFieldMenu"));
  const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled, auto slot) {
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(keys.isEmpty() ? text : text + QLatin1Char('\t') + keys);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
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
  add(QStringLiteral("&Удалить"), QKeySequence::UnknownKey, selection, [this] {
    userEdit(editor_.size(), [this] {
      editor_.removeSelection();
      editor_.separate();
    });
  });
  menu->addSeparator();
  add(QStringLiteral("&Выделить всё"), QKeySequence::SelectAll,
      editor_.size() > 0 && editor_.selectedText().size() != editor_.size(), [this] { selectAll(); });
  return menu;
}

void NumberField::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createContextMenu();
  emit contextMenuAboutToShow(menu);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- Keys ----------------------------------------------------------------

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
  return QWidget::event(event);
}

void NumberField::keyPressEvent(QKeyEvent* event) {
  if (!handleKey(event)) {
    event->ignore();
    return;
  }
  event->accept();
}

bool NumberField::handleKey(QKeyEvent* event) {
  bool select = false;
  const KeyAction action = keyAction(event, &select);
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
        if (!removed.empty()) SetClipboardBytes(std::move(removed));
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

void NumberField::inputMethodEvent(QInputMethodEvent* event) {
  // Committed text enters as typed text. Preedit text is not shown: a number
  // is typed, not composed.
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
    const std::string typed = ToBytes(commit);
    userEdit(editor_.size() + typed.size(), [&] { editor_.type(typed); });
  }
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
    case Qt::ImCursorRectangle: return cursorRect();
    case Qt::ImFont: return font();
    case Qt::ImHints: return int(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    case Qt::ImSurroundingText: return FromBytes(std::string_view(editor_.text()).substr(from, to - from));
    case Qt::ImCursorPosition: return unitsTo(cursor);
    case Qt::ImAnchorPosition:
      return unitsTo(std::clamp(editor_.anchor(), from, to));
    case Qt::ImCurrentSelection: {
      const std::size_t start = std::clamp(editor_.selectionStart(), from, to);
      const std::size_t end = std::clamp(editor_.selectionEnd(), from, to);
      return FromBytes(std::string_view(editor_.text()).substr(start, end - start));
    }
    default: return QWidget::inputMethodQuery(query);
  }
}

// ---- Mouse and drag and drop ---------------------------------------------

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
    // Fields derive their texts from each other: text dragged out of one
    // is copied, never taken away. A move inside the field is the drop's.
    auto* drag = new QDrag(this);
    drag->setMimeData(new TextMime(std::string(editor_.selectedText())));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    return;
  }
  if (!selecting_) return;
  const QRect area = textArea();
  scrollDirection_ = point.x() < area.left() ? -1 : point.x() > area.right() ? 1 : 0;
  if (scrollDirection_ != 0) {
    if (!scrollTimer_.isActive()) scrollTimer_.start(50, this);
  } else {
    scrollTimer_.stop();
    editor_.setCursor(positionAt(point), true);
  }
}

void NumberField::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    // X11 pastes the primary selection where the middle button went down.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) return;
    editor_.deselect();
    const QMimeData* selection = clipboard->mimeData(QClipboard::Selection);
    if (selection != nullptr && selection->hasText() && !selection->text().isEmpty()) insertText(selection->text());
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

void NumberField::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasText()) return;
  event->acceptProposedAction();
  dropPosition_ = positionAt(event->position().toPoint());
  update();
}

void NumberField::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasText()) return;
  event->acceptProposedAction();
  dropPosition_ = positionAt(event->position().toPoint());
  update();
}

void NumberField::dragLeaveEvent(QDragLeaveEvent*) {
  dropPosition_ = std::string::npos;
  update();
}

void NumberField::dropEvent(QDropEvent* event) {
  dropPosition_ = std::string::npos;
  if (!event->mimeData()->hasText()) return;
  std::size_t at = positionAt(event->position().toPoint());
  // The dropped text becomes this field's number: the field takes the focus
  // first, so that it is the source of the conversions.
  setFocus(Qt::MouseFocusReason);
  if (event->source() == this && event->dropAction() == Qt::MoveAction) {
    const std::size_t start = editor_.selectionStart(), end = editor_.selectionEnd();
    if (at >= start && at <= end) {
      event->ignore();
      return;
    }
    const std::string moved(editor_.selectedText());
    userEdit(editor_.size(), [&] {
      editor_.removeSelection();
      if (at > end) at -= end - start;
      editor_.insertAt(at, moved);
    });
  } else {
    insertText(event->mimeData()->text(), at);
  }
  event->acceptProposedAction();
}

// ---- Focus, caret and timers ---------------------------------------------

void NumberField::focusInEvent(QFocusEvent* event) {
  emit entered();
  fields::FocusCause cause = fields::FocusCause::kOther;
  switch (event->reason()) {
    case Qt::MouseFocusReason:
      cause = QGuiApplication::mouseButtons() & Qt::RightButton ? fields::FocusCause::kRightClick
                                                                : fields::FocusCause::kLeftClick;
      break;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason: cause = fields::FocusCause::kTab; break;
    case Qt::ShortcutFocusReason: cause = fields::FocusCause::kShortcut; break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason: cause = fields::FocusCause::kReturn; break;
    default: break;
  }
  fields::EnterField(editor_, cause);
  restartBlink();
  QWidget::focusInEvent(event);
}

void NumberField::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) editor_.deselect();
  blinkTimer_.stop();
  caretOn_ = false;
  update();
  QWidget::focusOutEvent(event);
}

void NumberField::restartBlink() {
  if (!hasFocus()) return;
  caretOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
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
    tripleClickTimer_.stop();
  } else if (event->timerId() == scrollTimer_.timerId()) {
    if (scrollDirection_ < 0) {
      editor_.moveLeft(true);
    } else if (scrollDirection_ > 0) {
      editor_.moveRight(true);
    }
  } else {
    QWidget::timerEvent(event);
  }
}

void NumberField::onTextChanged() {
  ensureCursorVisible();
  restartBlink();
  update();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent change(this, QVariant());
    QAccessible::updateAccessibility(&change);
  }
  emit textChanged();
}

void NumberField::onCursorMoved() {
  ensureCursorVisible();
  restartBlink();
  update();
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, static_cast<int>(editor_.cursor()));
    QAccessible::updateAccessibility(&moved);
  }
}

void NumberField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ensureCursorVisible();
}

void NumberField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    refreshMetrics();
    ensureCursorVisible();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

// ---- Layout of what is in view ---------------------------------------------

void NumberField::refreshMetrics() {
  const QFontMetricsF metrics(font());
  ascent_ = metrics.ascent();
  lineHeight_ = metrics.height();
  raw_ = QRawFont::fromFont(font());
  QString ascii;
  for (int c = 0; c < 128; ++c) ascii += QChar(c);
  QList<quint32> glyphs;
  if (raw_.isValid()) glyphs = raw_.glyphIndexesForString(ascii);
  glyphsValid_ = glyphs.size() == 128;
  if (glyphsValid_) {
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs, QRawFont::SeparateAdvances);
    for (int c = 0; c < 128; ++c) {
      glyphs_[c] = glyphs[c];
      advances_[c] = advances[c].x();
    }
  } else {
    for (int c = 0; c < 128; ++c) advances_[c] = metrics.horizontalAdvance(QChar(c));
  }
}

qreal NumberField::advance(std::size_t position, std::size_t* next) const {
  const auto byte = static_cast<unsigned char>(editor_.text()[position]);
  if (byte < 0x80) {
    *next = position + 1;
    return advances_[byte];
  }
  // Characters other than ASCII exist only until the filter has run (or
  // when memory ran out before it could): each is measured on its own.
  *next = editor_.nextBoundary(position);
  return QFontMetricsF(font()).horizontalAdvance(FromBytes(std::string_view(editor_.text()).substr(position, *next - position)));
}

QRect NumberField::textArea() const {
  QStyleOptionFrame panel;
  panel.initFrom(this);
  panel.rect = rect();
  panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  return contents.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

std::size_t NumberField::firstForRightEdge(std::size_t position) const {
  const qreal room = textArea().width() - style()->pixelMetric(QStyle::PM_TextCursorWidth) - 1;
  std::size_t first = position;
  qreal used = 0;
  while (first > 0) {
    const std::size_t before = editor_.boundaryAtOrBefore(first - 1);
    std::size_t next = 0;
    const qreal width = advance(before, &next);
    if (used + width > room) break;
    used += width;
    first = before;
  }
  return first;
}

void NumberField::ensureCursorVisible() {
  const std::size_t cursor = editor_.cursor();
  first_ = editor_.boundaryAtOrBefore(std::min(first_, editor_.size()));
  if (cursor < first_) {
    first_ = cursor;
  } else {
    // Walk from the first character in view towards the caret, no further
    // than the field is wide.
    const qreal room = textArea().width() - style()->pixelMetric(QStyle::PM_TextCursorWidth);
    std::size_t position = first_;
    qreal x = 0;
    while (position < cursor && x <= room) {
      std::size_t next = 0;
      x += advance(position, &next);
      position = next;
    }
    if (position < cursor || x > room) first_ = firstForRightEdge(cursor);
  }
  // No empty room on the right while text is hidden on the left.
  first_ = std::min(first_, firstForRightEdge(editor_.size()));
}

std::size_t NumberField::positionAt(QPoint point, bool onCharacter) const {
  const QRect area = textArea();
  const qreal target = point.x() - area.left();
  if (target <= 0) return first_;
  std::size_t position = first_;
  qreal x = 0;
  while (position < editor_.size()) {
    std::size_t next = 0;
    const qreal width = advance(position, &next);
    if (target < x + (onCharacter ? width : width / 2)) return position;
    x += width;
    position = next;
    if (x > area.width() + width) break;
  }
  if (onCharacter && position == editor_.size() && position > 0 && target == x) {
    // Right on the end of the text, the line edit still finds the last
    // character there when its glyph reaches past its advance (`_`, `A`).
    const std::size_t last = editor_.boundaryAtOrBefore(position - 1);
    const QString glyph = FromBytes(std::string_view(editor_.text()).substr(last));
    if (QFontMetricsF(font()).rightBearing(glyph.at(0)) < 0) return last;
  }
  return position;
}

QRect NumberField::caretRectAt(std::size_t position) const {
  const QRect area = textArea();
  qreal x = area.left();
  for (std::size_t at = first_; at < position && x <= area.right();) x += advance(at, &at);
  const int top = area.top() + qFloor((area.height() - lineHeight_) / 2);
  const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth));
  return QRect(qFloor(x), top, width + 1, qCeil(lineHeight_));
}

QRect NumberField::characterRect(std::size_t position) const {
  if (position < first_ || position >= editor_.size()) return {};
  QRect box = caretRectAt(position);
  std::size_t next = 0;
  box.setWidth(qCeil(advance(position, &next)));
  return textArea().contains(box.topLeft()) ? box : QRect();
}

void NumberField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame panel;
  panel.initFrom(this);
  panel.rect = rect();
  panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
  panel.midLineWidth = 0;
  panel.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

  const QRect area = textArea();
  painter.setClipRect(area, Qt::IntersectClip);
  const qreal top = area.top() + qFloor((area.height() - lineHeight_) / 2);
  const qreal baseline = top + ascent_;
  const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                     : hasFocus() ? QPalette::Active
                                                  : QPalette::Inactive;
  const std::string& text = editor_.text();
  const std::size_t selStart = editor_.selectionStart(), selEnd = editor_.selectionEnd();

  // The characters in view, with their x positions; ASCII runs are drawn as
  // glyph runs from the cache, anything else one character at a time.
  struct Glyph {
    std::size_t position;
    qreal x;
  };
  std::vector<Glyph> shown;
  qreal x = area.left();
  std::size_t position = first_;
  while (position < text.size() && x <= area.right()) {
    std::size_t next = 0;
    const qreal width = advance(position, &next);
    shown.push_back({position, x});
    x += width;
    position = next;
  }
  const std::size_t shownEnd = position;
  const qreal endX = x;
  const auto xOf = [&](std::size_t at) {
    for (const Glyph& glyph : shown) {
      if (glyph.position >= at) return glyph.x;
    }
    return endX;
  };

  if (selStart < selEnd && selEnd > first_ && selStart < shownEnd) {
    const qreal from = xOf(std::max(selStart, first_));
    const qreal to = selEnd >= shownEnd ? endX : xOf(selEnd);
    painter.fillRect(QRectF(from, top, to - from, lineHeight_), palette().brush(group, QPalette::Highlight));
  }

  const auto drawRun = [&](std::size_t begin, std::size_t end, const QColor& color) {
    painter.setPen(color);
    QList<quint32> indexes;
    QList<QPointF> positions;
    for (std::size_t i = begin; i < end; ++i) {
      const Glyph& glyph = shown[i];
      const auto byte = static_cast<unsigned char>(text[glyph.position]);
      if (byte < 0x80 && glyphsValid_) {
        indexes.push_back(glyphs_[byte]);
        positions.push_back(QPointF(glyph.x, baseline));
      } else {
        const std::size_t next = i + 1 < shown.size() ? shown[i + 1].position : shownEnd;
        painter.drawText(QPointF(glyph.x, baseline),
                         FromBytes(std::string_view(text).substr(glyph.position, next - glyph.position)));
      }
    }
    if (!indexes.isEmpty()) {
      QGlyphRun run;
      run.setRawFont(raw_);
      run.setGlyphIndexes(indexes);
      run.setPositions(positions);
      painter.drawGlyphRun(QPointF(0, 0), run);
    }
  };
  const QColor normal = palette().color(group, QPalette::Text);
  const QColor selected = palette().color(group, QPalette::HighlightedText);
  std::size_t runStart = 0;
  for (std::size_t i = 0; i <= shown.size(); ++i) {
    const bool inSelection = i < shown.size() && shown[i].position >= selStart && shown[i].position < selEnd;
    const bool startInSelection = runStart < shown.size() && shown[runStart].position >= selStart &&
                                  shown[runStart].position < selEnd;
    if (i == shown.size() || inSelection != startInSelection) {
      if (i > runStart) drawRun(runStart, i, startInSelection ? selected : normal);
      runStart = i;
    }
  }

  const auto drawCaret = [&](std::size_t at) {
    if (at < first_ || at > shownEnd) return;
    const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth));
    painter.fillRect(QRectF(qFloor(xOf(at)), top, width, lineHeight_), normal);
  };
  if (hasFocus() && caretOn_) drawCaret(editor_.cursor());
  if (dropPosition_ != std::string::npos) drawCaret(std::min(dropPosition_, text.size()));
}

QSize NumberField::sizeHint() const {
  const QFontMetrics metrics(font());
  QStyleOptionFrame panel;
  panel.initFrom(this);
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
  const int height = metrics.height() + 2 * (kVerticalMargin + frame);
  const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * (kHorizontalMargin + frame);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, QSize(width, height), this);
}

QSize NumberField::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return QSize(metrics.maxWidth() + 8, metrics.height() + 4);
}

}  // namespace window
