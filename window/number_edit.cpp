#include "window/number_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>
#include <limits>

namespace window {
namespace {

bool HasLowerCase(const QString& text) {
  for (const QChar c : text) {
    if (c.isLower()) return true;
  }
  return false;
}

// The last resort for text that reaches the field some other way (a drop,
// the X11 middle-button paste, an input method): upper-cases it. Qt drops
// the undo history whenever a validator changes the text, so typing and
// pasting upper-case their text before it reaches the line edit and leave
// nothing for this validator to do.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    if (HasLowerCase(input)) input = input.toUpper();
    return Acceptable;
  }
};

}  // namespace

NumberEdit::NumberEdit(QWidget* parent) : QLineEdit(parent) {
  // QLineEdit would silently cut every text to 32,767 characters.
  setMaxLength(std::numeric_limits<int>::max());
  setValidator(new UpperCaseValidator(this));
  // Digits and Latin capitals need no shaping: Qt then only looks glyphs up,
  // several times faster than full shaping, which it would redo over the
  // whole text at every change.
  QFont plain = font();
  plain.setStyleStrategy(QFont::PreferNoShaping);
  plain.setKerning(false);
  setFont(plain);
}

void NumberEdit::pasteUpperCase() {
  if (isReadOnly()) return;
  const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  if (text.isEmpty() && !hasSelectedText()) return;
  insert(text.toUpper());
}

void NumberEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    pasteUpperCase();
    event->accept();
    return;
  }
  if (HasLowerCase(event->text())) {
    QKeyEvent upper(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                    event->nativeVirtualKey(), event->nativeModifiers(), event->text().toUpper(),
                    event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QLineEdit::keyPressEvent(&upper);
    event->setAccepted(upper.isAccepted());
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void NumberEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // The standard menu's Paste is the action carrying the Paste shortcut;
  // route it through the upper-casing paste.
  const QString pasteKeys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
  for (QAction* action : menu->actions()) {
    if (!pasteKeys.isEmpty() && action->text().endsWith(QLatin1Char('\t') + pasteKeys)) {
      disconnect(action, &QAction::triggered, this, nullptr);
      connect(action, &QAction::triggered, this, &NumberEdit::pasteUpperCase);
    }
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void NumberEdit::focusInEvent(QFocusEvent* event) {
  emit entered();
  QLineEdit::focusInEvent(event);
}

}  // namespace window
