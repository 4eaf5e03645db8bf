// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the application with its title and icon, the main window, the
// about window hidden, then the event loop until the main window closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// The one line the program prints when it cannot show its window.
void SayNoDisplay(const std::string& reason) {
  const std::string line = "Цифровид: нет дисплея, который можно открыть (" + reason + ").\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Qt's messages while the application connects to the display, held back.
// A display that is set but cannot be opened (no server there, a stale or
// unauthorised DISPLAY) makes Qt end with a fatal message that advises to
// reinstall the program, and an abort; the program says instead, in the one
// line above, what is wrong, and exits with status 1. When the connection is
// made, the held messages go out as they came.
struct HeldMessage {
  QtMsgType type;
  std::string category, file, function;
  int line;
  QString text;
};
QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* name = display != nullptr && *display != '\0' ? display : wayland != nullptr ? wayland : "";
    SayNoDisplay(std::string("не удалось подключиться к дисплею ") + name);
    std::_Exit(1);
  }
  const auto copy = [](const char* text) { return std::string(text != nullptr ? text : ""); };
  heldMessages.push_back(
      {type, copy(context.category), copy(context.file), copy(context.function), context.line, text});
}

void ReleaseMessages() {
  qInstallMessageHandler(previousHandler);
  for (const HeldMessage& message : heldMessages) {
    const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                     message.category.c_str());
    previousHandler(message.type, context, message.text);
  }
  heldMessages.clear();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay(argc, argv)) {
    SayNoDisplay("не заданы DISPLAY и WAYLAND_DISPLAY");
    return 1;
  }
  previousHandler = qInstallMessageHandler(HoldMessage);
  QApplication application(argc, argv);
  ReleaseMessages();
  window::SetUpApplication();

  window::TForm1 form1;
  window::TForm3 form3(&form1);
  QObject::connect(&form1, &window::TForm1::aboutRequested, &form3, &window::TForm3::ShowAbout);

  form1.show();
  return QApplication::exec();
}
