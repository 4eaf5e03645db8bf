// SPDX-License-Identifier: GPL-3.0-or-later
// Text between the fields and the desktop: the clipboard, the X11 primary
// selection and drag data. Field texts are bytes (UTF-8, digits as a rule);
// these helpers convert at the edge and keep a long number to one copy of
// its bytes until another program actually asks for the text.
#pragma once

#include <QClipboard>
#include <QMimeData>
#include <QString>
#include <string>
#include <string_view>

#include "window/text_bytes.h"

namespace window {

// Clipboard and drag data that holds the bytes and makes the QString only
// when another program asks for it.
class TextMime : public QMimeData {
 public:
  explicit TextMime(std::string text) : text_(std::move(text)) {}
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  std::string text_;
};

// Puts text on the clipboard as bytes; the QString is made only when a
// program asks for it, so that a long number costs one copy of its bytes.
void SetClipboardBytes(std::string text, QClipboard::Mode mode = QClipboard::Clipboard);

}  // namespace window
