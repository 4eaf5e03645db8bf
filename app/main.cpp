// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the application with its title and icon, the main window, the
// about window hidden, then the event loop until the main window closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include "window/about_form.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/job_thread.h"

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

// What the program and its libraries write to stderr while the application
// connects to the display, held back. A display that is set but cannot be
// opened (no server there, a stale or unauthorised DISPLAY) makes the X
// libraries print their reasons and Qt end with a fatal message that advises
// to reinstall the program, and an abort. The program says instead, in the
// one line above, what is wrong, and exits with status 1. When the
// connection is made, what was held goes out as it came.
class HeldStderr {
 public:
  HeldStderr() {
#if defined(Q_OS_UNIX)
    std::fflush(stderr);
    held_ = std::tmpfile();
    if (held_ != nullptr) {
      saved_ = dup(STDERR_FILENO);
      dup2(fileno(held_), STDERR_FILENO);
    }
#endif
  }
  HeldStderr(const HeldStderr&) = delete;
  HeldStderr& operator=(const HeldStderr&) = delete;
  ~HeldStderr() { Release(false); }

  // Puts stderr back, writing out what was held when `replay` is set.
  void Release(bool replay) {
#if defined(Q_OS_UNIX)
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    if (replay) {
      std::rewind(held_);
      char buffer[4096];
      std::size_t size = 0;
      while ((size = std::fread(buffer, 1, sizeof buffer, held_)) > 0) std::fwrite(buffer, 1, size, stderr);
      std::fflush(stderr);
    }
    std::fclose(held_);
    held_ = nullptr;
#else
    static_cast<void>(replay);
#endif
  }

 private:
  std::FILE* held_ = nullptr;
  int saved_ = -1;
};

HeldStderr* heldStderr = nullptr;
QtMessageHandler previousHandler = nullptr;

void NoDisplayOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    previousHandler(type, context, text);
    return;
  }
  if (heldStderr != nullptr) heldStderr->Release(false);
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* name = display != nullptr && *display != '\0' ? display : wayland != nullptr ? wayland : "";
  SayNoDisplay(std::string("не удалось подключиться к дисплею ") + name);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay(argc, argv)) {
    SayNoDisplay("не заданы DISPLAY и WAYLAND_DISPLAY");
    return 1;
  }
  int status = 0;
  {
    HeldStderr held;
    heldStderr = &held;
    previousHandler = qInstallMessageHandler(NoDisplayOnFatal);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    heldStderr = nullptr;
    held.Release(true);
    window::SetUpApplication();

    window::TForm1 form1;
    window::TForm3 form3(&form1);
    QObject::connect(&form1, &window::TForm1::aboutRequested, &form3, &window::TForm3::ShowAbout);

    form1.show();
    status = QApplication::exec();
  }
  // The windows and the application are gone, the clipboard handed on; a
  // conversion still running is not waited for.
  return window::ExitLeavingJobs(status);
}
