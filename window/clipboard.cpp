// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/clipboard.h"

#include <QGuiApplication>
#include <algorithm>
#include <new>

namespace window {

QStringList TextMime::formats() const { return {QStringLiteral("text/plain")}; }

bool TextMime::hasFormat(const QString& mimeType) const { return mimeType == QLatin1String("text/plain"); }

QVariant TextMime::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != QLatin1String("text/plain")) return {};
  try {
    if (type.id() == QMetaType::QByteArray) {
      return QByteArray(text_.data(), static_cast<qsizetype>(text_.size()));
    }
    return FromBytes(text_);
  } catch (const std::bad_alloc&) {
  }
  if (!told_ && !teller_.isNull()) {
    told_ = true;
    try {
      QMetaObject::invokeMethod(teller_.data(), "outOfMemory", Qt::QueuedConnection);
    } catch (...) {
      // Not told: the fields and the bytes are right regardless.
    }
  }
  return {};
}

void SetClipboardBytes(std::string text, QClipboard::Mode mode, QObject* teller) {
  QGuiApplication::clipboard()->setMimeData(new TextMime(std::move(text), teller), mode);
}

}  // namespace window
