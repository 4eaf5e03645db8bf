// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/clipboard.h"

#include <QGuiApplication>
#include <algorithm>
#include <new>

namespace window {

QString FromBytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) {
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  const auto size = static_cast<std::size_t>(text.size());
  if (std::all_of(units, units + size, [](char16_t c) { return c < 0x80; })) {
    std::string bytes(size, '\0');
    std::transform(units, units + size, bytes.begin(), [](char16_t c) { return static_cast<char>(c); });
    return bytes;
  }
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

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
