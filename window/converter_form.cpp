#include "window/converter_form.h"

#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

#include "fields/lengths.h"
#include "window/fonts.h"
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
  return QString::fromStdString(fields::LengthsText(digits, bits));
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
