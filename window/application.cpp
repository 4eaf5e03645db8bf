#include "window/application.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

static void InitIconResource() { Q_INIT_RESOURCE(icons); }

namespace window {

void SetUpApplication() {
  InitIconResource();
  QApplication::setApplicationName(QStringLiteral("tsifrovid"));
  QApplication::setApplicationVersion(QStringLiteral(TSIFROVID_VERSION));
  QApplication::setDesktopFileName(QStringLiteral(TSIFROVID_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tsifrovid.png")));
  // Frames with the caption set into their top edge, sunken bevels and a
  // flat button: the classic look the window is laid out for.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(style);
}

}  // namespace window
