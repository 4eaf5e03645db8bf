// SPDX-License-Identifier: GPL-3.0-or-later
// Layout of the characters a number field shows: where each one stands in
// pixels, which character a point falls on, where the caret and the
// selection are drawn, and painting the characters in view.
//
// Algorithm: every question walks from the first character in view to the
// right, adding each character's advance from a cache of the ASCII glyphs
// (anything else is measured as it comes), and stops at the field's right
// edge. Scrolling walks left from a position in the same way. With digit
// groups on, a gap stands between groups counted from the right end of the
// text; it is only space in the layout, never a character of the text.
// Painting matches the toolkit's line edit pixel for pixel at 1x: the line
// centred by the font's whole-pixel height, the caret rounded to a pixel
// and inverting what it covers, the selection band over every pixel it
// touches, glyphs clipped at the frame rather than at the inner margin.
//
// Contract: positions are byte offsets into the editor's text, on character
// boundaries. The scroll position is a character index (first()), never a
// pixel offset into the whole line.
//
// Cost: O(characters in view) per question and per paint, whatever the
// length of the text.
#pragma once

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "fields/line_editor.h"

class QPainter;

namespace window {

class VisibleText {
 public:
  explicit VisibleText(const fields::LineEditor& editor) : editor_(editor) {}

  // The font and the device pixel ratio (a gap is at least two physical
  // pixels wide).
  void setFont(const QFont& font, qreal devicePixelRatio);
  void setDevicePixelRatio(qreal ratio);
  // The rectangle the characters are laid out in, inside the margins of
  // the contents (what the frame leaves), and the caret's width. The line
  // is centred in the contents, and glyphs are drawn up to their edge.
  void setArea(const QRect& area, const QRect& contents, int caretWidth) {
    area_ = area;
    contents_ = contents;
    caretWidth_ = caretWidth;
  }
  const QRect& area() const { return area_; }
  // Digits per group counted from the right end, or 0 for no groups.
  void setGroupSize(std::size_t digits) { groupSize_ = digits; }
  std::size_t groupSize() const { return groupSize_; }
  // The space between two groups, in pixels.
  qreal groupGap() const { return gap_; }

  int lineHeight() const { return lineHeight_; }
  // Height of a selection band.
  int bandHeight() const { return bandHeight_; }

  // Text an input method is composing, shown at `position` (the caret)
  // without being part of the text; the caret stands `cursor` characters
  // into it. Empty text ends it.
  void setPreedit(std::size_t position, const QString& text, int cursor, bool underline);

  // Top of the line of text inside the area.
  int top() const;

  // The first character in view.
  std::size_t first() const { return first_; }
  // Scrolls as little as needed to show the caret at `position`, and
  // leaves no empty room on the right while text is hidden on the left.
  void scrollToCaret(std::size_t position);
  // Shows the character at `position` at the left edge when it is out of
  // view (as far as the end of the text allows); else leaves the view.
  void scrollToCharacter(std::size_t position);

  // The caret position nearest to x: a click in the right half of a
  // character or in the gap after it goes after that character. Or,
  // `onCharacter`, the character x is on (a gap counts to the character
  // after it), as the line edit finds where a press inside a selection is.
  std::size_t positionAt(qreal x, bool onCharacter = false) const;
  // The character whose box holds x, or npos over a gap or empty room.
  std::size_t characterAt(qreal x) const;
  // A caret at `position` (inside a gap, in its middle), or where the
  // field ends when it is out of view.
  QRect caretRect(std::size_t position) const;
  // The box of the character at `position` while it is in view, else empty.
  QRect characterRect(std::size_t position) const;

  struct Colors {
    QColor text;
    QColor highlight;
    QColor highlightedText;
    // Background of the linked digits.
    QColor mark;
  };
  // Paints the characters in view, the selection band over [selStart,
  // selEnd) and the marked band over [markStart, markEnd), both covering
  // the gaps inside them, and carets at the positions in `carets`.
  void paint(QPainter& painter, const Colors& colors, std::size_t selStart, std::size_t selEnd, std::size_t markStart,
             std::size_t markEnd, std::initializer_list<std::size_t> carets) const;

 private:
  qreal advance(std::size_t position, std::size_t* next) const;
  // Takes ASCII character `c`, which the font lacks, from a fallback font.
  void fallBack(int c);
  // The gap on the left of the character at `position`.
  qreal gapBefore(std::size_t position) const;
  // The caret's x at `position` from the left edge of the first character,
  // or a value above `limit` once the walk passes it.
  qreal caretOffset(std::size_t position, qreal limit) const;
  // The first character to show so that `position` sits at the right edge.
  std::size_t firstForRightEdge(std::size_t position) const;

  const fields::LineEditor& editor_;
  QString preedit_;
  std::size_t preeditAt_ = std::string::npos;
  qreal preeditWidth_ = 0;
  qreal preeditCaret_ = 0;
  bool preeditUnderline_ = false;
  std::size_t first_ = 0;
  QRect area_;
  QRect contents_;
  int caretWidth_ = 1;
  std::size_t groupSize_ = 0;
  qreal gap_ = 0;
  qreal fontGap_ = 0;

  // Per-character cache of the ASCII glyphs: advance in pixels, glyph index
  // and font; other characters are measured as they come.
  QFont font_;
  std::array<qreal, 128> advances_{};
  std::array<quint32, 128> glyphs_{};
  // Which of fonts_ each glyph is in: 0 the font itself, else a fallback.
  std::array<quint8, 128> fontOf_{};
  std::vector<QRawFont> fonts_;
  QRawFont raw_;
  bool glyphsValid_ = false;
  qreal ascent_ = 0;
  int lineHeight_ = 0;
  int bandHeight_ = 0;
};

}  // namespace window
