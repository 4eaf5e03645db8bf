// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/converter_form.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QProxyStyle>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <algorithm>

#include "fields/field_table.h"
#include "fields/lengths.h"
#include "fields/linked_digits.h"
#include "window/clipboard.h"
#include "window/fonts.h"
#include "window/job_thread.h"
#include "window/keys.h"
#include "window/number_field.h"
#include "window/size_keeper.h"
#include "window/text_bytes.h"
#include "window/user_action.h"

namespace window {
namespace {

// Where the window first opens on the screen.
constexpr int kFormLeft = 247, kFormTop = 128;
// The frames stand top to bottom in the order of fields::kFieldTable, 56
// pixels apart, the first at y = 8; each spans the window's width less
// kFrameLeft on the left and kFrameRight on the right.
constexpr int kFrameLeft = 8, kFrameTop = 8, kFrameStep = 56, kFrameHeight = 49, kFrameRight = 4;
// A field stands inside its frame, kEditLeft from both of its sides.
constexpr int kEditLeft = 8, kEditTop = 16, kEditHeight = 21;
constexpr int kFrameMargin = kFrameLeft + kFrameRight, kEditMargin = kFrameMargin + 2 * kEditLeft;
// The progress bar fills the strip right of the about button, within the
// bevel: from x = 96 to 8 pixels short of the right edge, y 231 to 243.
constexpr int kBarLeft = 96, kBarTop = 231, kBarHeight = 12, kBarRightMargin = 8;
// The about button, in line with the frames, centred on the bar's strip.
constexpr int kButtonLeft = kFrameLeft, kButtonWidth = 81, kButtonHeight = 10;
constexpr int kButtonTop = kBarTop + (kBarHeight - kButtonHeight) / 2;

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

const fields::FieldInfo& Row(std::size_t index) { return fields::kFieldTable.at(index); }
// Ctrl and the field's letter: the key that jumps to field `index`.
QKeyCombination JumpKeys(std::size_t index) {
  return QKeyCombination(Qt::ControlModifier, Qt::Key(Row(index).jumpLetter));
}
constexpr QKeyCombination kCopyAllKeys(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C);
constexpr QKeyCombination kStayOnTopKeys(Qt::ControlModifier, Qt::Key_T);
constexpr QKeyCombination kGroupingKeys(Qt::ControlModifier, Qt::Key_G);

QString KeyText(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::NativeText); }

}  // namespace

TForm1::TForm1(QWidget* parent, fields::Conversions conversions)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Цифровид"));
  setFont(WindowFont(11));
  // The user may change the width only.
  setFixedHeight(kClientHeight);
  new SizeKeeper(this, -1, kClientHeight);
  resize(kClientWidth, kClientHeight);
  move(kFormLeft, kFormTop);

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
  SpeedButton1->setGeometry(kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  // The button never takes the focus; F1 opens the about window from the keyboard.
  auto* aboutKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(aboutKey, &QShortcut::activated, this, &TForm1::SpeedButton1Click);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setFont(WindowFont(7));
  ProgressBar1->setFormat(QStringLiteral("Esc — отменить"));
  ProgressBar1->setAlignment(Qt::AlignCenter);
  ProgressBar1->setAccessibleName(QStringLiteral("Ход преобразования"));
  ProgressBar1->setFocusPolicy(Qt::NoFocus);
  ProgressBar1->hide();

  for (std::size_t i = 0; i < edits_.size(); ++i) {
    const fields::FieldInfo& row = Row(i);
    auto* frame = new QGroupBox(FromBytes(row.caption), this);
    frame->setObjectName(FromBytes(row.frameName));
    // Placed here; FormResize gives the frames and fields their sizes.
    frame->move(kFrameLeft, kFrameTop + static_cast<int>(i) * kFrameStep);
    auto* edit = new NumberField(frame);
    edit->setObjectName(FromBytes(row.editName));
    edit->setAccessibleName(FromBytes(row.accessibleName));
    // Assistive tools read the lengths that the tooltip shows.
    edit->describe = [this, number = static_cast<int>(i) + 1] { return FieldDescription(number); };
    edit->move(kEditLeft, kEditTop);
    groupBoxes_[i] = frame;
    edits_[i] = edit;
  }
  for (std::size_t i = 0; i + 1 < edits_.size(); ++i) setTabOrder(edits_[i], edits_[i + 1]);

  // The fields are built: wire their events to the synchronisation.
  jobs_ = std::make_unique<JobThread>();
  sync_ = std::make_unique<fields::FieldSync>(*this, *jobs_, conversions);
  sync_->onError = [this](const fields::FieldSync::Failure& failure) { ShowConversionError(failure); };
  sync_->onJobsChanged = [this] { JobsChanged(); };
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    const std::int32_t number = Row(i).number;
    connect(edits_[i], &NumberField::textChanged, this, [this, number] { sync_->Change(number); });
    connect(edits_[i], &NumberField::entered, this, [this, number] { sync_->Enter(number); });
    connect(edits_[i], &NumberField::actionFailed, this, &TForm1::ShowActionFailure);
    connect(edits_[i], &NumberField::outOfMemory, this,
            [this] { ShowActionFailure(DescribeActionFailure(std::make_exception_ptr(std::bad_alloc()))); });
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

fields::Field* TForm1::FindComponent(std::string_view name) { return findChild<NumberField*>(FromBytes(name)); }

QString TForm1::FieldDescription(int fieldNumber) const {
  // Until the outputs hold the source's number, no field can say how long
  // the number is in bits.
  if (sync_->working()) return QStringLiteral("Число преобразуется…");
  // Counted when asked for, not at every change: the binary field already
  // holds the number's bits, and the field texts are ASCII digits.
  const std::size_t digits = edits_.at(static_cast<std::size_t>(fieldNumber - 1))->editor().size();
  const std::string& binary = edits_.back()->Text();
  std::string text = fields::LengthsText(digits, fields::BitLength(binary));
  if (digits > 0) text += '\n' + fields::OnesText(fields::CountOnes(binary));
  return QString::fromStdString(text);
}

QString TForm1::FieldToolTip(int fieldNumber, std::size_t hovered) const {
  if (sync_->working()) {
    return FieldDescription(fieldNumber) + QStringLiteral("\nEsc — отменить\n") + KeysHint(fieldNumber);
  }
  const auto index = static_cast<std::size_t>(fieldNumber - 1);
  const fields::LineEditor& editor = edits_.at(index)->editor();
  const std::size_t digits = editor.size();
  std::string text;
  if (hovered < digits) text += '\n' + fields::PlaceText(Row(index).base, digits - 1 - hovered);
  if (editor.hasSelection()) text += '\n' + fields::SelectionText(editor.selectedText().size());
  return FieldDescription(fieldNumber) + QString::fromStdString(text) + QLatin1Char('\n') + KeysHint(fieldNumber);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    for (std::size_t i = 0; i < edits_.size(); ++i) {
      if (watched != edits_[i]) continue;
      // Asked by the pointer resting, outside the field's own guard.
      RunUserAction(
          [&] {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(),
                               FieldToolTip(static_cast<int>(i) + 1, edits_[i]->characterAt(help->pos())), edits_[i]);
          },
          [this](const QString& message) { ShowActionFailure(message); });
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
    frame->resize(std::max(0, w - kFrameMargin), kFrameHeight);
    edits_[i]->resize(std::max(0, w - kEditMargin), kEditHeight);
  }
  ProgressBar1->setGeometry(kBarLeft, kBarTop, std::max(0, w - kBarLeft - kBarRightMargin), kBarHeight);
}

// ---- Long changes ----------------------------------------------------------------

void TForm1::JobsChanged() {
  for (std::size_t i = 0; i < edits_.size(); ++i) edits_[i]->setPending(sync_->Pending(Row(i).number));
  if (sync_->working()) {
    if (!progressTimer_.isActive()) progressTimer_.start(50, this);
    ShowProgress();
  } else {
    progressTimer_.stop();
    ProgressBar1->hide();
  }
}

void TForm1::ShowProgress() {
  const fields::FieldSync::Progress progress = sync_->JobProgress();
  if (progress.waitedMs < kShowProgressAfterMs) return;
  if (!ProgressBar1->isVisible()) {
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->show();
    ProgressBar1->raise();
  }
  ProgressBar1->setValue(progress.total == 0 ? 0 : static_cast<int>(progress.done * 1000 / progress.total));
}

void TForm1::timerEvent(QTimerEvent* event) {
  if (event->timerId() == progressTimer_.timerId()) {
    ShowProgress();
  } else {
    QWidget::timerEvent(event);
  }
}

bool TForm1::RunWindowKey(const QKeyEvent& event) {
  const QKeyCombination pressed(
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
      Qt::Key(event.key()));
  if (pressed == QKeyCombination(Qt::Key_F1)) {
    SpeedButton1Click();
    return true;
  }
  const std::optional<QKeyCombination> latin = LatinKeys(&event);
  for (const WindowKey& key : windowKeys_) {
    if (key.keys == pressed || key.keys == latin) {
      key.run();
      return true;
    }
  }
  return false;
}

// ---- Keys and the fields' own context menu items ----------------------------

QString TForm1::JumpKeyHint(int fieldNumber) {
  return QStringLiteral("Перейти сюда: ") + KeyText(JumpKeys(static_cast<std::size_t>(fieldNumber - 1)));
}

QString TForm1::KeysHint(int fieldNumber) {
  return JumpKeyHint(fieldNumber) + QStringLiteral(", группировать цифры: ") + KeyText(kGroupingKeys);
}

void TForm1::AddKeysAndMenus() {
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    windowKeys_.push_back({JumpKeys(i), [this, i] { JumpTo(i); }});
    connect(edits_[i], &NumberField::contextMenuAboutToShow, this, [this, i](QMenu* menu) { AddMenuItems(i, menu); });
    // After the synchronisation's handlers: the marks follow the new texts.
    connect(edits_[i], &NumberField::selectionChanged, this, [this, i] { MarkLinkedDigits(i); });
    connect(edits_[i], &NumberField::textChanged, this, [this, i] {
      if (marksFrom_ != std::string::npos) MarkLinkedDigits(marksFrom_);
    });
  }
  windowKeys_.push_back({kCopyAllKeys, [this] { CopyAllFour(); }});
  windowKeys_.push_back({kStayOnTopKeys, [this] { SetStaysOnTop(!StaysOnTop()); }});
  windowKeys_.push_back({kGroupingKeys, [this] { SetDigitGrouping(!grouping_); }});
  QList<QKeyCombination> reserved;
  for (WindowKey& key : windowKeys_) {
    auto* shortcut = new QShortcut(QKeySequence(key.keys), this);
    key.run = Guarded(key.run);
    connect(shortcut, &QShortcut::activated, this, key.run);
    reserved.push_back(key.keys);
  }
  for (NumberField* edit : edits_) edit->setReservedKeys(reserved);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Qt matches letter shortcuts against a Latin layout only when one is
  // configured beside the active one. With a Russian layout alone, Ctrl+Р
  // arrives here unmatched: it is taken by where the key is, as Ctrl+H.
  if (LatinKeys(event) && RunWindowKey(*event)) {
    event->accept();
    return;
  }
  // Esc stops the job under way; the source goes back to the outputs' number.
  if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
      sync_->Cancel()) {
    event->accept();
    return;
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
  // The four numbers once they agree: after the job under way, if any.
  sync_->WhenAgreed(Guarded([this] { CopyAllFourNow(); }));
}

void TForm1::CopyAllFourNow() {
  std::size_t size = 0;
  for (const NumberField* field : edits_) size += field->Text().size() + 5;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    if (i > 0) text += '\n';
    text += Row(i).caption;
    text += ": ";
    text += edits_[i]->Text();
  }
  SetClipboardBytes(std::move(text), QClipboard::Clipboard, edits_[0]);
}

void TForm1::CopyWithPrefix(std::size_t index) {
  // An output that waits for a job copies its number once it is there.
  if (sync_->Pending(Row(index).number)) {
    sync_->WhenAgreed(Guarded([this, index] { CopyWithPrefix(index); }));
    return;
  }
  const fields::LineEditor& editor = edits_[index]->editor();
  const std::string_view digits = editor.hasSelection() ? editor.selectedText() : std::string_view(editor.text());
  const std::string_view prefix = Row(index).prefix;
  std::string text;
  text.reserve(prefix.size() + digits.size());
  text += prefix;
  text += digits;
  SetClipboardBytes(std::move(text), QClipboard::Clipboard, edits_[index]);
}

void TForm1::AddMenuItems(std::size_t index, QMenu* menu) {
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("Копировать все четыре\t") + KeyText(kCopyAllKeys)), &QAction::triggered, this,
          Guarded([this] { CopyAllFour(); }));
  QAction* prefixed = menu->addAction(QStringLiteral("Копировать с префиксом"));
  prefixed->setEnabled(!edits_[index]->Text().empty());
  connect(prefixed, &QAction::triggered, this, Guarded([this, index] { CopyWithPrefix(index); }));
  QAction* onTop = menu->addAction(QStringLiteral("Поверх всех окон\t") + KeyText(kStayOnTopKeys));
  onTop->setCheckable(true);
  onTop->setChecked(StaysOnTop());
  connect(onTop, &QAction::toggled, this, [this](bool on) { Guarded([this, on] { SetStaysOnTop(on); })(); });
  QAction* grouping = menu->addAction(QStringLiteral("Группировать цифры\t") + KeyText(kGroupingKeys));
  grouping->setCheckable(true);
  grouping->setChecked(grouping_);
  connect(grouping, &QAction::toggled, this, [this](bool on) { Guarded([this, on] { SetDigitGrouping(on); })(); });
}

void TForm1::SetDigitGrouping(bool on) {
  grouping_ = on;
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    edits_[i]->setDigitGroups(on ? fields::DigitGroupSize(Row(i).base) : 0);
  }
}

void TForm1::MarkLinkedDigits(std::size_t index) {
  const fields::LineEditor& source = edits_[index]->editor();
  if (!source.hasSelection()) {
    // Only the field the marks come from takes them away.
    if (marksFrom_ != index) return;
    marksFrom_ = std::string::npos;
    for (NumberField* edit : edits_) edit->markDigits(0, 0);
    return;
  }
  marksFrom_ = index;
  const fields::DigitRange selected{source.selectionStart(), source.selectionEnd()};
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    const fields::DigitRange marked = i == index ? fields::DigitRange{}
                                                 : fields::LinkedDigits(source.size(), selected, Row(index).base,
                                                                        edits_[i]->Text().size(), Row(i).base);
    edits_[i]->markDigits(marked.from, marked.to);
  }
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

std::function<void()> TForm1::Guarded(std::function<void()> action) {
  return [this, action = std::move(action)] {
    RunUserAction(action, [this](const QString& message) { ShowActionFailure(message); });
  };
}

namespace {

// A message next to the focused field (or the window), and in the log unless
// it answers the user's own choice. Told from the event loop, once the action
// that failed has let go of what it held: the tooltip needs memory of its own.
void Tell(QWidget* window, QString text, bool log = true) {
  QMetaObject::invokeMethod(
      window,
      [window, text = std::move(text), log] {
        if (log) qWarning("%s", qUtf8Printable(text));
        QWidget* source = window->focusWidget() != nullptr ? window->focusWidget() : window;
        QToolTip::showText(source->mapToGlobal(QPoint(0, source->height())), text, source);
      },
      Qt::QueuedConnection);
}

}  // namespace

void TForm1::ShowConversionError(const fields::FieldSync::Failure& failure) {
  if (failure.cancelled) {
    Tell(this, QStringLiteral("Преобразование отменено: число осталось прежним."), false);
    return;
  }
  const QString outcome = failure.refused ? QStringLiteral("число не преобразовано, изменение отменено")
                                          : QStringLiteral("число не преобразовано");
  if (failure.outOfMemory) {
    Tell(this, QStringLiteral("Недостаточно памяти: ") + outcome + QLatin1Char('.'));
  } else {
    Tell(this, outcome.at(0).toUpper() + outcome.mid(1) + QStringLiteral(": ") + FromBytes(failure.detail));
  }
}

void TForm1::ShowActionFailure(const QString& message) { Tell(this, message); }

}  // namespace window
