// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

#include "window/build_config.h"

static void InitIconResource() { Q_INIT_RESOURCE(icons); }

namespace window {

void SetUpApplication() {
  InitIconResource();
  QApplication::setApplicationName(QStringLiteral("tsifrovid"));
  QApplication::setApplicationVersion(QStringLiteral(TSIFROVID_VERSION));
  QApplication::setDesktopFileName(QStringLiteral(TSIFROVID_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tsifrovid.png")));
  // Qt's own texts (context menus, standard buttons) in Russian like the
  // rest of the window, whatever the system's language. Debian ships them in
  // qt6-translations-l10n.
  auto* qtTexts = new QTranslator(qApp);
  if (qtTexts->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(qtTexts);
  } else {
    qWarning("Переводы Qt (qtbase_ru.qm) не найдены в %s: стандартные надписи будут на английском.",
             qUtf8Printable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  }
  // Frames with the caption set into their top edge, sunken bevels and a
  // flat button: the classic look the window is laid out for.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(style);
}

}  // namespace window
