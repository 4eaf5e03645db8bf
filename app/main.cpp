// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the application with its title and icon, the main window, the
// about window hidden, then the event loop until the main window closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "window/about_form.h"
#include "window/application.h"
#include "window/converter_form.h"

namespace {

// Whether Qt will find a display to open. Without one, Qt's window-system
// platforms end the program with an abort and advice to reinstall it;
// other platforms (offscreen, vnc...) and an explicit -platform need none.
bool HasDisplay(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view name = platform != nullptr ? platform : "";
  if (!name.empty() && !name.starts_with("xcb") && !name.starts_with("wayland")) return true;
  auto set = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay(argc, argv)) {
    std::fputs("Цифровид: нет дисплея, который можно открыть (не заданы DISPLAY и WAYLAND_DISPLAY).\n", stderr);
    return 1;
  }
  QApplication application(argc, argv);
  window::SetUpApplication();

  window::TForm1 form1;
  window::TForm3 form3(&form1);
  QObject::connect(&form1, &window::TForm1::aboutRequested, &form3, &window::TForm3::ShowAbout);

  form1.show();
  return QApplication::exec();
}
