// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/converter_form.h"

#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <algorithm>

#include "fields/lengths.h"
#include "window/fonts.h"
#include "window/keys.h"
#include "window/number_field.h"
#include "window/size_keeper.h"

namespace window {
namespace {

// Each frame holds the field of the same index in fields::FieldSync::kFields.
struct FrameLayout {
  const char* frameName;
  const char* caption;
  int top;
  // What a screen reader announces for the field.
  const char* accessibleName;
};

// Top to bottom, 56 pixels apart: hexadecimal, decimal, octal, binary.
constexpr FrameLayout kFrames[] = {
    {"GroupBox1", "16", 8, "Шестнадцатеричное число"},
    {"GroupBox2", "10", 64, "Десятичное число"},
    {"GroupBox3", "8", 120, "Восьмеричное число"},
    {"GroupBox5", "2", 176, "Двоичное число"},
};

constexpr int kFrameLeft = 8, kFrameHeight = 49;
constexpr int kEditLeft = 8, kEditTop = 16, kEditHeight = 21;
constexpr int kFrameMargin = 12, kEditMargin = 28;

// Draws item texts unclipped. The about button is 10 pixels high, and the
// style clips its caption to the button less its frame: at 150 % and 200 %
// scaling that cut off the descender of «р». The caption stays inside the
// button itself.
class UnclippedTextStyle : public QProxyStyle {
 public:
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole textRole) const override {
    QProxyStyle::drawItemText(painter, rect, flags | Qt::TextDontClip, palette, enabled, text, textRole);
  }
};

// Per field, in the order of kFrames: the letter that jumps to it with Ctrl,
// and what "Копировать с префиксом" puts before its digits.
struct FieldKeys {
  Qt::Key jumpKey;
  const char* prefix;
};
constexpr FieldKeys kFieldKeys[] = {
    {Qt::Key_H, "0x"},
    {Qt::Key_D, ""},
    {Qt::Key_O, "0o"},
    {Qt::Key_B, "0b"},
};
constexpr QKeyCombination kCopyAllKeys(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C);
constexpr QKeyCombination kStayOnTopKeys(Qt::ControlModifier, Qt::Key_T);

QString KeyText(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::NativeText); }

}  // namespace

TForm1::TForm1(QWidget* parent, fields::Conversions conversions)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Цифровид"));
  setFont(WindowFont(11));
  // The user may change the width only.
  setFixedHeight(kClientHeight);
  new SizeKeeper(this, -1, kClientHeight);
  resize(kClientWidth, kClientHeight);
  move(247, 128);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("О программе..."));
  SpeedButton1->setFont(WindowFont(7));
  auto* buttonStyle = new UnclippedTextStyle;
  buttonStyle->setParent(SpeedButton1);
  SpeedButton1->setStyle(buttonStyle);
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  SpeedButton1->setGeometry(8, 232, 81, 10);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  // The button never takes the focus; F1 opens the about window from the keyboard.
  auto* aboutKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(aboutKey, &QShortcut::activated, this, &TForm1::SpeedButton1Click);

  for (std::size_t i = 0; i < edits_.size(); ++i) {
    const FrameLayout& layout = kFrames[i];
    auto* frame = new QGroupBox(QString::fromUtf8(layout.caption), this);
    frame->setObjectName(QString::fromUtf8(layout.frameName));
    frame->setGeometry(kFrameLeft, layout.top, 265, kFrameHeight);
    auto* edit = new NumberField(frame);
    const std::string_view name = fields::FieldSync::kFields[i].name;
    edit->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    edit->setAccessibleName(QString::fromUtf8(layout.accessibleName));
    edit->setGeometry(kEditLeft, kEditTop, 249, kEditHeight);
    groupBoxes_[i] = frame;
    edits_[i] = edit;
  }
  for (std::size_t i = 0; i + 1 < edits_.size(); ++i) setTabOrder(edits_[i], edits_[i + 1]);

  // The fields are built: wire their events to the synchronisation.
  sync_ = std::make_unique<fields::FieldSync>(*this, conversions);
  sync_->onError = [this](const fields::FieldSync::Failure& failure) { ShowConversionError(failure); };
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    const fields::FieldSync::FieldEvents& events = fields::FieldSync::kFields[i];
    fields::FieldSync* sync = sync_.get();
    connect(edits_[i], &NumberField::textChanged, this, [sync, handler = events.change] { (sync->*handler)(); });
    connect(edits_[i], &NumberField::entered, this, [sync, handler = events.enter] { (sync->*handler)(); });
    connect(edits_[i], &NumberField::outOfMemory, this, [this] { ShowConversionError({true, {}}); });
  }
  sync_->FormCreate();
  // The lengths tooltip.
  for (NumberField* edit : edits_) edit->installEventFilter(this);
  AddKeysAndMenus();
  // Qt sends no resize event to a hidden window; lay out for the initial width now.
  FormResize();
}

TForm1::~TForm1() {
  // The fields are child widgets, deleted after the members: from here on no
  // field event may reach the synchronisation, which goes first.
  for (QObject* edit : edits_) edit->disconnect(this);
}

fields::Field* TForm1::FindComponent(std::string_view name) {
  return findChild<NumberField*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

QString TForm1::FieldToolTip(int fieldNumber) const {
  // Counted when asked for, not at every change: the binary field already
  // holds the number's bits, and the field texts are ASCII digits.
  const std::size_t digits = edits_.at(static_cast<std::size_t>(fieldNumber - 1))->Text().size();
  const std::size_t bits = fields::BitLength(edits_.back()->Text());
  return QString::fromStdString(fields::LengthsText(digits, bits)) + QLatin1Char('\n') + JumpKeyHint(fieldNumber);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    for (std::size_t i = 0; i < edits_.size(); ++i) {
      if (watched != edits_[i]) continue;
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), FieldToolTip(static_cast<int>(i) + 1),
                         edits_[i]);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TForm1::FormResize() {
  const int w = width();
  Bevel1->setGeometry(rect());
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    QGroupBox* frame = groupBoxes_[i];
    frame->resize(std::max(0, w - kFrameMargin), frame->height());
    edits_[i]->resize(std::max(0, w - kEditMargin), edits_[i]->height());
  }
}

// ---- Keys and the fields' own context menu items ----------------------------

QString TForm1::JumpKeyHint(int fieldNumber) {
  return QStringLiteral("Перейти сюда: ") +
         KeyText(QKeyCombination(Qt::ControlModifier, kFieldKeys[fieldNumber - 1].jumpKey));
}

void TForm1::AddKeysAndMenus() {
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    windowKeys_.push_back({QKeyCombination(Qt::ControlModifier, kFieldKeys[i].jumpKey), [this, i] { JumpTo(i); }});
    connect(edits_[i], &NumberField::contextMenuAboutToShow, this,
            [this, i](QMenu* menu) { AddMenuItems(i, menu); });
  }
  windowKeys_.push_back({kCopyAllKeys, [this] { CopyAllFour(); }});
  windowKeys_.push_back({kStayOnTopKeys, [this] { SetStaysOnTop(!StaysOnTop()); }});
  QList<QKeyCombination> reserved;
  for (const WindowKey& key : windowKeys_) {
    auto* shortcut = new QShortcut(QKeySequence(key.keys), this);
    connect(shortcut, &QShortcut::activated, this, key.run);
    reserved.push_back(key.keys);
  }
  for (NumberField* edit : edits_) edit->setReservedKeys(reserved);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Qt matches letter shortcuts against a Latin layout only when one is
  // configured beside the active one. With a Russian layout alone, Ctrl+Р
  // arrives here unmatched: it is taken by where the key is, as Ctrl+H.
  if (const std::optional<QKeyCombination> latin = LatinKeys(event)) {
    for (const WindowKey& windowKey : windowKeys_) {
      if (windowKey.keys == *latin) {
        windowKey.run();
        event->accept();
        return;
      }
    }
  }
  QWidget::keyPressEvent(event);
}

void TForm1::JumpTo(std::size_t index) {
  NumberField* field = edits_[index];
  field->setFocus(Qt::ShortcutFocusReason);
  // Also when the field had the focus already, or kept part of a selection.
  field->selectAll();
}

void TForm1::CopyAllFour() {
  std::size_t size = 0;
  for (const NumberField* field : edits_) size += field->Text().size() + 5;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    if (i > 0) text += '\n';
    text += kFrames[i].caption;
    text += ": ";
    text += edits_[i]->Text();
  }
  SetClipboardBytes(std::move(text));
}

void TForm1::CopyWithPrefix(std::size_t index) {
  const fields::LineEditor& editor = edits_[index]->editor();
  const std::string_view digits = editor.hasSelection() ? editor.selectedText() : std::string_view(editor.text());
  const std::string_view prefix = kFieldKeys[index].prefix;
  std::string text;
  text.reserve(prefix.size() + digits.size());
  text += prefix;
  text += digits;
  SetClipboardBytes(std::move(text));
}

void TForm1::AddMenuItems(std::size_t index, QMenu* menu) {
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("Копировать все четыре\t") + KeyText(kCopyAllKeys)), &QAction::triggered,
          this, &TForm1::CopyAllFour);
  QAction* prefixed = menu->addAction(QStringLiteral("Копировать с префиксом"));
  prefixed->setEnabled(!edits_[index]->Text().empty());
  connect(prefixed, &QAction::triggered, this, [this, index] { CopyWithPrefix(index); });
  QAction* onTop = menu->addAction(QStringLiteral("Поверх всех окон\t") + KeyText(kStayOnTopKeys));
  onTop->setCheckable(true);
  onTop->setChecked(StaysOnTop());
  connect(onTop, &QAction::toggled, this, &TForm1::SetStaysOnTop);
}

void TForm1::SetStaysOnTop(bool on) {
  if (on == StaysOnTop()) return;
  // setWindowFlag would hide the window and make a new native one, which
  // the window manager may place elsewhere and which loses the focus. The
  // native window takes the new flag as it is instead (on X11 as a change of
  // _NET_WM_STATE_ABOVE); before it exists, the flag waits for it.
  const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

// ------------------------------------------------------------------------------

void TForm1::SpeedButton1Click() { emit aboutRequested(); }

void TForm1::ShowConversionError(const fields::FieldSync::Failure& failure) {
  const QString text =
      failure.outOfMemory
          ? QStringLiteral("Недостаточно памяти: число не преобразовано.")
          : QStringLiteral("Число не преобразовано: ") +
                QString::fromUtf8(failure.detail.data(), static_cast<qsizetype>(failure.detail.size()));
  qWarning("%s", qUtf8Printable(text));
  QWidget* source = focusWidget() != nullptr ? focusWidget() : this;
  QToolTip::showText(source->mapToGlobal(QPoint(0, source->height())), text, source);
}

}  // namespace window
