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
#include <QTextCharFormat>
#include <algorithm>
#include <new>
#include <vector>

#include "fields/focus.h"
#include "window/clipboard.h"
#include "window/keys.h"
#include "window/user_action.h"

namespace window {

void InstallNumberFieldAccessibility();

namespace {

// Inner margins of the text inside the frame, as a line edit has them.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

}  // namespace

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
  editor_.onReplace = [this](std::size_t position, std::string_view removed, std::string_view inserted) {
    events_.replacing(position, removed, inserted);
  };
  refreshMetrics();
}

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

// Marks the edits made in its lifetime as made by a key.
struct NumberField::KeyEditScope {
  KeyEditScope(bool& flag, bool on) : flag_(flag), saved_(flag) { flag_ = on; }
  ~KeyEditScope() { flag_ = saved_; }
  bool& flag_;
  bool saved_;
};

template <typename Edit>
void NumberField::userEdit(std::size_t resultingLength, Edit edit) {
  if (pending_) return;
  RunUserAction(
      [&] {
        const BusyCursor busy(resultingLength > kBusyLength);
        edit();
        // Keep the busy pointer until the new texts are on screen.
        if (resultingLength > kBusyLength) window()->repaint();
      },
      [this] { emit outOfMemory(); });
}

void NumberField::becomeSource(Qt::FocusReason reason) {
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

void NumberField::replaceText(std::size_t from, std::size_t to, const QString& text) {
  becomeSource(Qt::OtherFocusReason);
  userEdit(editor_.size() + static_cast<std::size_t>(text.size()), [&] { editor_.replace(from, to, ToBytes(text)); });
}

void NumberField::setSelectionClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!editor_.hasSelection() || !clipboard->supportsSelection() || pending_) return;
  SetClipboardBytes(std::string(editor_.selectedText()), QClipboard::Selection, const_cast<NumberField*>(this));
}

void NumberField::insertText(const QString& text, std::size_t at) {
  becomeSource();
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
    connect(action, &QAction::triggered, this, [this, slot] { RunUserAction(slot, [this] { emit outOfMemory(); }); });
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
  // Every key, click, drag and drop of the field is one user action.
  bool handled = true;
  RunUserAction([&] { handled = QWidget::event(event); }, [this] { emit outOfMemory(); });
  return handled;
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
  // Pastes and cuts are single actions; these keys repeat when held.
  const bool repeatable = action == KeyAction::kType || action == KeyAction::kBackspace ||
                          action == KeyAction::kDelete || action == KeyAction::kDeleteWordBack ||
                          action == KeyAction::kDeleteWordForward || action == KeyAction::kUndo ||
                          action == KeyAction::kRedo;
  const KeyEditScope keyEdit(keyEditing_, repeatable);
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
        if (!removed.empty()) SetClipboardBytes(std::move(removed), QClipboard::Clipboard, this);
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
      // input method's window to stay clear of it.
      const QRect caret = cursorRect();
      return QRect(caret.left() - 5, caret.top(), caret.width() + 8, view().bandHeight() + 1);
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
  {
    const FieldEvents::Quiet quiet(events_);
    fields::EnterField(editor_, cause);
  }
  restartBlink();
  QWidget::focusInEvent(event);
}

void NumberField::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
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

void NumberField::refreshMetrics() { view_.setFont(font(), devicePixelRatioF()); }

QRect NumberField::contentsArea() const {
  QStyleOptionFrame panel;
  panel.initFrom(this);
  panel.rect = rect();
  panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
  return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
}

QRect NumberField::textArea() const {
  return contentsArea().adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

const VisibleText& NumberField::view() const {
  const QRect contents = contentsArea();
  view_.setArea(contents.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin), contents,
                std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth)));
  return view_;
}

void NumberField::ensureCursorVisible() { view().scrollToCaret(editor_.cursor()); }

std::size_t NumberField::positionAt(QPoint point, bool onCharacter) const {
  return view().positionAt(point.x(), onCharacter);
}

QRect NumberField::characterRect(std::size_t position) const { return view().characterRect(position); }

std::size_t NumberField::characterAt(QPoint point) const {
  return textArea().contains(point) ? view().characterAt(point.x()) : std::string::npos;
}

void NumberField::setDigitGroups(std::size_t digits) {
  if (digits == view_.groupSize()) return;
  view_.setGroupSize(digits);
  ensureCursorVisible();
  update();
}

void NumberField::setPending(bool pending) {
  if (pending == pending_) return;
  pending_ = pending;
  update();
  QAccessible::State busy;
  busy.busy = true;
  QAccessibleStateChangeEvent changed(this, busy);
  QAccessible::updateAccessibility(&changed);
}

void NumberField::markDigits(std::size_t from, std::size_t to) {
  to = std::min(to, editor_.size());
  if (from >= to) from = to = 0;
  if (from == markStart_ && to == markEnd_) return;
  markStart_ = from;
  markEnd_ = to;
  if (from < to) view().scrollToCharacter(from);
  update();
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

  const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                     : hasFocus() ? QPalette::Active
                                                  : QPalette::Inactive;
  VisibleText::Colors colors;
  colors.text = palette().color(pending_ ? QPalette::Disabled : group, QPalette::Text);
  colors.highlight = palette().color(group, QPalette::Highlight);
  colors.highlightedText = palette().color(group, QPalette::HighlightedText);
  const std::size_t caret = hasFocus() && caretOn_ && preeditCaretShown_ ? editor_.cursor() : std::string::npos;
  const std::size_t drop = dropPosition_ == std::string::npos ? dropPosition_ : std::min(dropPosition_, editor_.size());
  view_.setDevicePixelRatio(devicePixelRatioF());
  // Linked digits: the selection's colour at reduced strength over the base.
  colors.mark = colors.highlight;
  colors.mark.setAlphaF(colors.highlight.alphaF() * 0.35f);
  view().paint(painter, colors, editor_.selectionStart(), editor_.selectionEnd(), markStart_, markEnd_, {caret, drop});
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
