// SPDX-License-Identifier: GPL-3.0-or-later
// Text between the fields and the desktop: the clipboard, the X11 primary
// selection and drag data. Field texts are bytes (UTF-8, digits as a rule);
// these helpers convert at the edge and keep a long number to one copy of
// its bytes until another program actually asks for the text.
#pragma once

#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <string>
#include <string_view>

#include "window/text_bytes.h"

namespace window {

// Clipboard and drag data that holds the bytes and makes the QString only
// when another program asks for it.
//
// That request comes from the toolkit's clipboard or drag code, outside any
// user action, where an exception must not go. When memory runs out making
// the text, the program that asked gets nothing, the bytes stay for the
// next request, and `teller`'s outOfMemory() signal is raised once, queued
// to its thread's next turn (not inside the toolkit's clipboard code).
class TextMime : public QMimeData {
 public:
  explicit TextMime(std::string text, QObject* teller = nullptr) : text_(std::move(text)), teller_(teller) {}
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  std::string text_;
  QPointer<QObject> teller_;
  mutable bool told_ = false;
};

// Puts text on the clipboard as bytes; the QString is made only when a
// program asks for it, so that a long number costs one copy of its bytes.
// `teller` as for TextMime.
void SetClipboardBytes(std::string text, QClipboard::Mode mode = QClipboard::Clipboard, QObject* teller = nullptr);

}  // namespace window
