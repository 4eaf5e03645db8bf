// SPDX-License-Identifier: GPL-3.0-or-later
// Field texts are bytes (UTF-8; digits as a rule), Qt's are QStrings: the
// two conversions every window file uses at that edge, written once. Cost:
// one pass over the text each way.
#pragma once

#include <QString>
#include <algorithm>
#include <string>
#include <string_view>

namespace window {

inline QString FromBytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// UTF-8 bytes of a QString; ASCII (digits) is copied unit by unit.
inline std::string ToBytes(const QString& text) {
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

}  // namespace window
