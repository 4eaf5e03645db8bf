// SPDX-License-Identifier: GPL-3.0-or-later
// The window font, "MS Sans Serif" where present, else the nearest match.
#pragma once

#include <QFont>

namespace window {

inline QFont WindowFont(int pixelHeight) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(pixelHeight);
  return font;
}

}  // namespace window
