/*
 * Carries the synchronisation's field operations over to a QLineEdit, converting between
 * std::string and QString at each call.
 */
#include "window/qt_field.h"

#include <algorithm>
#include <limits>

namespace window {
namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and would pass as
// ASCII.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string QtField::Name() const { return edit_->objectName().toStdString(); }

std::string QtField::Text() const { return edit_->text().toStdString(); }

void QtField::SetText(const std::string& text) {
  const QString current = edit_->text();
  // Number texts are ASCII: compare them in place, without decoding a copy.
  const bool same = IsAscii(text) ? current == QLatin1String(text.data(), static_cast<qsizetype>(text.size()))
                                  : current == QString::fromStdString(text);
  if (same) return;
  edit_->setText(QString::fromStdString(text));
}

void QtField::SetSelStart(std::size_t position) {
  // Clamped before the cast, since a position beyond int's range could otherwise turn negative.
  edit_->setCursorPosition(static_cast<int>(std::min<std::size_t>(position, std::numeric_limits<int>::max())));
}

}  // namespace window
