// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/visible_text.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "window/text_bytes.h"

namespace window {

void VisibleText::setFont(const QFont& font, qreal devicePixelRatio) {
  font_ = font;
  const QFontMetricsF metrics(font);
  ascent_ = metrics.ascent();
  // A line edit centres the line by the font's whole-pixel height and paints
  // a selection over the exact height, rounded up.
  lineHeight_ = QFontMetrics(font).height();
  bandHeight_ = qCeil(metrics.height());
  raw_ = QRawFont::fromFont(font);
  QString ascii;
  for (int c = 0; c < 128; ++c) ascii += QChar(c);
  QList<quint32> glyphs;
  if (raw_.isValid()) glyphs = raw_.glyphIndexesForString(ascii);
  glyphsValid_ = glyphs.size() == 128;
  fonts_.clear();
  fonts_.push_back(raw_);
  if (glyphsValid_) {
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs, QRawFont::SeparateAdvances);
    for (int c = 0; c < 128; ++c) {
      fontOf_[c] = 0;
      glyphs_[c] = glyphs[c];
      advances_[c] = advances[c].x();
      // A character the font lacks takes the glyph the toolkit's own text
      // layout would draw: the same character from its fallback font.
      if (c >= 0x20 && glyphs[c] == 0) fallBack(c);
    }
  } else {
    for (int c = 0; c < 128; ++c) advances_[c] = metrics.horizontalAdvance(QChar(c));
  }
  // A group gap is the font's thin space, the typographic space between
  // digit groups: about a third of a digit. A font with an odd thin space
  // is held to between a quarter and a half of a digit.
  const qreal digit = advances_['0'];
  fontGap_ = std::clamp(metrics.horizontalAdvance(QChar(0x2009)), digit / 4, digit / 2);
  setDevicePixelRatio(devicePixelRatio);
}

void VisibleText::setDevicePixelRatio(qreal ratio) { gap_ = std::max(fontGap_, 2 / std::max(ratio, qreal(1) / 8)); }

void VisibleText::setPreedit(std::size_t position, const QString& text, int cursor, bool underline) {
  preedit_ = text;
  preeditAt_ = text.isEmpty() ? std::string::npos : position;
  preeditUnderline_ = underline;
  const QFontMetricsF metrics(font_);
  preeditWidth_ = metrics.horizontalAdvance(text);
  preeditCaret_ = metrics.horizontalAdvance(text.left(std::clamp(cursor, 0, int(text.size()))));
}

void VisibleText::fallBack(int c) {
  QTextLayout layout(QString(QChar(c)), font_);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.isEmpty() || runs.front().glyphIndexes().isEmpty()) return;
  const QRawFont fallback = runs.front().rawFont();
  const quint32 glyph = runs.front().glyphIndexes().front();
  std::size_t index = 0;
  while (index < fonts_.size() && fonts_[index] != fallback) ++index;
  if (index == fonts_.size()) fonts_.push_back(fallback);
  fontOf_[c] = static_cast<quint8>(index);
  glyphs_[c] = glyph;
  advances_[c] = fallback.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::SeparateAdvances).front().x();
}

int VisibleText::top() const { return contents_.top() + (contents_.height() - lineHeight_ + 1) / 2; }

qreal VisibleText::advance(std::size_t position, std::size_t* next) const {
  const auto byte = static_cast<unsigned char>(editor_.text()[position]);
  if (byte < 0x80) {
    *next = position + 1;
    return advances_[byte];
  }
  // Characters other than ASCII exist only until the filter has run (or
  // when memory ran out before it could): each is measured on its own.
  *next = editor_.nextBoundary(position);
  return QFontMetricsF(font_).horizontalAdvance(
      FromBytes(std::string_view(editor_.text()).substr(position, *next - position)));
}

qreal VisibleText::gapBefore(std::size_t position) const {
  const std::size_t size = editor_.size();
  if (groupSize_ == 0 || position == 0 || position >= size || (size - position) % groupSize_ != 0) return 0;
  return gap_;
}

qreal VisibleText::caretOffset(std::size_t position, qreal limit) const {
  qreal x = 0;
  std::size_t at = first_;
  while (at < position && x <= limit) {
    if (at > first_) x += gapBefore(at);
    x += advance(at, &at);
  }
  if (at > first_ && at == position) x += gapBefore(at) / 2;
  // Composed text stands at its place, with the caret inside it.
  if (!preedit_.isEmpty() && preeditAt_ >= first_ && position >= preeditAt_) {
    x += position == preeditAt_ ? preeditCaret_ : preeditWidth_;
  }
  return x;
}

std::size_t VisibleText::firstForRightEdge(std::size_t position) const {
  const qreal room = area_.width() - caretWidth_ - 1;
  std::size_t first = position;
  qreal used = gapBefore(position) / 2;
  while (first > 0) {
    const std::size_t before = editor_.boundaryAtOrBefore(first - 1);
    std::size_t next = 0;
    const qreal width = advance(before, &next) + (first < position ? gapBefore(first) : 0);
    if (used + width > room) break;
    used += width;
    first = before;
  }
  return first;
}

void VisibleText::scrollToCaret(std::size_t position) {
  first_ = editor_.boundaryAtOrBefore(std::min(first_, editor_.size()));
  if (position < first_) {
    first_ = position;
  } else {
    // Walk from the first character in view towards the caret, no further
    // than the field is wide.
    const qreal room = area_.width() - caretWidth_;
    if (caretOffset(position, room) > room) first_ = firstForRightEdge(position);
  }
  first_ = std::min(first_, firstForRightEdge(editor_.size()));
}

void VisibleText::scrollToCharacter(std::size_t position) {
  position = editor_.boundaryAtOrBefore(std::min(position, editor_.size()));
  // Shown means whole: a character cut by the right edge is not.
  const QRect box = characterRect(position);
  if (position >= first_ && !box.isEmpty() && box.right() <= area_.right()) return;
  first_ = std::min(position, firstForRightEdge(editor_.size()));
}

std::size_t VisibleText::positionAt(qreal x, bool onCharacter) const {
  const qreal target = x - area_.left();
  if (target <= 0) return first_;
  std::size_t position = first_;
  qreal left = 0;
  while (position < editor_.size()) {
    if (position > first_) left += gapBefore(position);
    std::size_t next = 0;
    const qreal width = advance(position, &next);
    if (target < left + (onCharacter ? width : width / 2)) return position;
    left += width;
    position = next;
    if (left > area_.width() + width) break;
  }
  if (onCharacter && position == editor_.size() && position > 0 && target == left) {
    // Right on the end of the text, the line edit still finds the last
    // character there when its glyph reaches past its advance (`_`, `A`).
    const std::size_t last = editor_.boundaryAtOrBefore(position - 1);
    const QString glyph = FromBytes(std::string_view(editor_.text()).substr(last));
    if (QFontMetricsF(font_).rightBearing(glyph.at(0)) < 0) return last;
  }
  return position;
}

std::size_t VisibleText::characterAt(qreal x) const {
  const qreal target = x - area_.left();
  if (target < 0) return std::string::npos;
  std::size_t position = first_;
  qreal left = 0;
  while (position < editor_.size() && left <= area_.width()) {
    if (position > first_) left += gapBefore(position);
    if (target < left) return std::string::npos;
    std::size_t next = 0;
    left += advance(position, &next);
    if (target < left) return position;
    position = next;
  }
  return std::string::npos;
}

QRect VisibleText::caretRect(std::size_t position) const {
  const qreal x = area_.left() + caretOffset(position, area_.width());
  return QRect(qRound(x), top(), caretWidth_ + 1, lineHeight_);
}

QRect VisibleText::characterRect(std::size_t position) const {
  if (position < first_ || position >= editor_.size()) return {};
  qreal x = area_.left();
  std::size_t at = first_;
  while (at < position && x <= area_.right()) {
    if (at > first_) x += gapBefore(at);
    x += advance(at, &at);
  }
  if (at != position) return {};
  if (at > first_) x += gapBefore(at);
  std::size_t next = 0;
  const QRect box(qFloor(x), top(), qCeil(advance(position, &next)), lineHeight_);
  return area_.contains(box.topLeft()) ? box : QRect();
}

void VisibleText::paint(QPainter& painter, const Colors& colors, std::size_t selStart, std::size_t selEnd,
                        std::size_t markStart, std::size_t markEnd, std::initializer_list<std::size_t> carets) const {
  painter.save();
  // Glyphs are cut at the frame, not at the margin inside it.
  painter.setClipRect(contents_, Qt::IntersectClip);
  const qreal lineTop = top();
  const qreal baseline = lineTop + ascent_;
  const std::string& text = editor_.text();

  // The characters in view, each with its left edge and advance; ASCII runs
  // are drawn as glyph runs from the cache, anything else one at a time.
  struct Glyph {
    std::size_t position;
    qreal x;
    qreal width;
  };
  std::vector<Glyph> shown;
  qreal x = area_.left();
  std::size_t position = first_;
  qreal preeditX = -1;
  while (position < text.size() && x <= contents_.right()) {
    if (position > first_) x += gapBefore(position);
    if (position == preeditAt_ && !preedit_.isEmpty()) {
      preeditX = x;
      x += preeditWidth_;
    }
    std::size_t next = 0;
    const qreal width = advance(position, &next);
    shown.push_back({position, x, width});
    x += width;
    position = next;
  }
  if (position == preeditAt_ && !preedit_.isEmpty() && preeditX < 0 && position >= first_) {
    preeditX = x;
    x += preeditWidth_;
  }
  const std::size_t shownEnd = position;
  const qreal endX = x;
  // Left edge of the first shown character at or after `at`.
  const auto leftOf = [&](std::size_t at) {
    for (const Glyph& glyph : shown) {
      if (glyph.position >= at) return glyph.x;
    }
    return endX;
  };
  // Right edge of the last shown character before `at`.
  const auto rightOf = [&](std::size_t at) {
    for (auto glyph = shown.rbegin(); glyph != shown.rend(); ++glyph) {
      if (glyph->position < at) return glyph->x + glyph->width;
    }
    return qreal(area_.left());
  };
  // Whole pixels that a band over [from, to) touches, as a line edit fills
  // a selection; empty when none of it is in view.
  const auto bandRect = [&](std::size_t from, std::size_t to) {
    if (from >= to || to <= first_ || from >= shownEnd) return QRect();
    const qreal left = leftOf(std::max(from, first_));
    const qreal right = to >= shownEnd ? endX : rightOf(to);
    return QRectF(left, lineTop, right - left, bandHeight_).toAlignedRect();
  };
  const QRect marked = bandRect(markStart, markEnd), selection = bandRect(selStart, selEnd);
  if (!marked.isEmpty()) painter.fillRect(marked, colors.mark);
  if (!selection.isEmpty()) painter.fillRect(selection, colors.highlight);

  const auto drawRun = [&](std::size_t begin, std::size_t end, const QColor& color) {
    painter.setPen(color);
    // One glyph run per font: the field's own and any fallback.
    std::vector<QList<quint32>> indexes(fonts_.size());
    std::vector<QList<QPointF>> positions(fonts_.size());
    for (std::size_t i = begin; i < end; ++i) {
      const Glyph& glyph = shown[i];
      const auto byte = static_cast<unsigned char>(text[glyph.position]);
      if (byte < 0x80 && glyphsValid_) {
        indexes[fontOf_[byte]].push_back(glyphs_[byte]);
        positions[fontOf_[byte]].push_back(QPointF(glyph.x, baseline));
      } else {
        const std::size_t next = i + 1 < shown.size() ? shown[i + 1].position : shownEnd;
        painter.drawText(QPointF(glyph.x, baseline),
                         FromBytes(std::string_view(text).substr(glyph.position, next - glyph.position)));
      }
    }
    for (std::size_t font = 0; font < fonts_.size(); ++font) {
      if (indexes[font].isEmpty()) continue;
      QGlyphRun run;
      run.setRawFont(fonts_[font]);
      run.setGlyphIndexes(indexes[font]);
      run.setPositions(positions[font]);
      painter.drawGlyphRun(QPointF(0, 0), run);
    }
  };
  // Glyphs are drawn in the text colour outside the selection band and in
  // the selected text colour inside it, whichever character they belong to:
  // the edge of a glyph next to the band takes the band's colours, as in a
  // line edit.
  if (selection.isEmpty()) {
    drawRun(0, shown.size(), colors.text);
  } else {
    painter.save();
    painter.setClipRegion(QRegion(contents_) - selection, Qt::IntersectClip);
    drawRun(0, shown.size(), colors.text);
    painter.restore();
    painter.save();
    painter.setClipRect(selection, Qt::IntersectClip);
    drawRun(0, shown.size(), colors.highlightedText);
    painter.restore();
  }

  if (preeditX >= 0) {
    // Text being composed by an input method, drawn in place and
    // underlined as the input method asks.
    QFont composing = font_;
    composing.setUnderline(preeditUnderline_);
    painter.setFont(composing);
    painter.setPen(colors.text);
    painter.drawText(QPointF(preeditX, baseline), preedit_);
  }

  // The caret inverts what is under it, as a line edit's does, so that it
  // shows on any background and over the edge of a glyph.
  if (painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  }
  for (const std::size_t caret : carets) {
    if (caret == std::string::npos || caret < first_ || caret > shownEnd) continue;
    const QRect box = caretRect(caret);
    painter.fillRect(QRectF(box.left(), lineTop, caretWidth_, lineHeight_), colors.text);
  }
  painter.restore();
}

}  // namespace window
