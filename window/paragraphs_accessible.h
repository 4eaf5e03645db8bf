// SPDX-License-Identifier: GPL-3.0-or-later
// A text shown as laid out by hand (lines broken inside words with a
// hyphen, runs of spaces for indents and centring), offered to assistive
// tools as what it says: a document of paragraphs, each one piece of text
// without the screen's breaks.
#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace window {

// The paragraphs of hand-broken `lines`: runs of non-blank lines separated
// by blank ones (empty or spaces only). In a paragraph a line ending in a
// hyphen is joined to the next without it (a word broken across lines);
// other lines are joined with one space; runs of spaces become one, and
// the ends are trimmed.
QStringList ReadingParagraphs(const QStringList& lines);

// Assistive tools get `text` as a document (its accessible name stays) with
// one paragraph child per entry of `paragraphs`, instead of the text as
// shown.
void OfferAsParagraphs(QPlainTextEdit* text, const QStringList& paragraphs);

}  // namespace window
