// SPDX-License-Identifier: GPL-3.0-or-later
// The number field's geometry and painting glue: the frame the style draws,
// the text area inside it that VisibleText lays out and paints, and the size
// hints, all as a line edit has them.
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <new>

#include "window/number_field.h"

namespace window {
namespace {

// Inner margins of the text inside the frame, as a line edit has them.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// A line edit's preferred width holds this many 'x' characters.
constexpr int kHintCharacters = 17;
// Linked digits are painted in the selection's colour at this fraction of
// its opacity: visible beside a selection and plainly weaker than it.
constexpr float kMarkStrength = 0.35f;

}  // namespace

QStyleOptionFrame NumberField::frameOption() const {
  QStyleOptionFrame panel;
  panel.initFrom(this);
  panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
  return panel;
}

void NumberField::refreshMetrics() { view_.setFont(font(), devicePixelRatioF()); }

QRect NumberField::contentsArea() const {
  const QStyleOptionFrame panel = frameOption();
  return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
}

QRect NumberField::textArea() const {
  return contentsArea().adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

void NumberField::layOut() const {
  const QRect contents = contentsArea();
  view_.setArea(contents.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin), contents,
                std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth)));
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
  // No exception may leave an event handler. A frame that cannot be drawn
  // for want of memory is left as it is; the next change draws it again.
  try {
    paintField();
  } catch (const std::bad_alloc&) {
  }
}

void NumberField::paintField() {
  QPainter painter(this);
  QStyleOptionFrame panel = frameOption();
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
  colors.mark = colors.highlight;
  colors.mark.setAlphaF(colors.highlight.alphaF() * kMarkStrength);
  const std::size_t caret = hasFocus() && caretOn_ && preeditCaretShown_ ? editor_.cursor() : std::string::npos;
  const std::size_t drop = dropPosition_ == std::string::npos ? dropPosition_ : std::min(dropPosition_, editor_.size());
  view_.setDevicePixelRatio(devicePixelRatioF());
  view().paint(painter, colors, editor_.selectionStart(), editor_.selectionEnd(), markStart_, markEnd_, {caret, drop});
}

QSize NumberField::sizeForText(QSize text) const {
  QStyleOptionFrame panel = frameOption();
  const int frame = panel.lineWidth;
  const QSize contents = text + 2 * QSize(kHorizontalMargin + frame, kVerticalMargin + frame);
  // The frame is counted in `contents` already.
  panel.lineWidth = 0;
  return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, contents, this);
}

QSize NumberField::sizeHint() const {
  const QFontMetrics metrics(font());
  // A line edit's preferred height keeps room for a small icon (the icons
  // of its actions) however small the font.
  const int iconRoom = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) - 2;
  return sizeForText(
      QSize(metrics.horizontalAdvance(QLatin1Char('x')) * kHintCharacters, std::max(metrics.height(), iconRoom)));
}

QSize NumberField::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return sizeForText(QSize(metrics.maxWidth(), metrics.height()));
}

}  // namespace window
