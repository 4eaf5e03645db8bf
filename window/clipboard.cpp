// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/clipboard.h"

#include <QGuiApplication>

namespace window {

QStringList TextMime::formats() const { return {QStringLiteral("text/plain")}; }

bool TextMime::hasFormat(const QString& mimeType) const { return mimeType == QLatin1String("text/plain"); }

QVariant TextMime::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != QLatin1String("text/plain")) return {};
  if (type.id() == QMetaType::QByteArray) {
    return QByteArray(text_.data(), static_cast<qsizetype>(text_.size()));
  }
  return FromBytes(text_);
}

void SetClipboardBytes(std::string text, QClipboard::Mode mode) {
  QGuiApplication::clipboard()->setMimeData(new TextMime(std::move(text)), mode);
}

}  // namespace window
