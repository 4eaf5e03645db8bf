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

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include "convert/huge_pages.h"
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
// opened (no server there, a stale or unauthorised DISPLAY), or a platform
// plugin that is not installed, makes the libraries print their reasons and
// Qt end with a fatal message that advises to reinstall the program, and an
// abort. The program says instead, in one line, what is wrong, and exits
// with status 1. When the connection is made, what was held goes out as it
// came.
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

// What Qt's platform loader said while the application connected: the
// platforms it could not find, and those it found but could not start (on
// X11 and Wayland: no server at the display or socket named).
std::vector<std::string> missingPlatforms;
std::vector<std::string> failedPlatforms;

// The quoted name in Qt's "... platform plugin "NAME" ..." warning, after
// `lead`; empty when the text is another one.
std::string QuotedAfter(const QString& text, QLatin1String lead) {
  if (!text.startsWith(lead)) return {};
  const qsizetype end = text.indexOf(QLatin1Char('"'), lead.size());
  return end < 0 ? std::string() : text.mid(lead.size(), end - lead.size()).toStdString();
}

std::string Variable(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Where platform `name` was to connect, as the user would name it.
std::string DisplayOf(const std::string& name) {
  if (name.starts_with("xcb")) return "X11-дисплею " + Variable("DISPLAY", "(DISPLAY не задан)");
  // Without WAYLAND_DISPLAY the Wayland client library takes wayland-0.
  if (name.starts_with("wayland")) return "Wayland-дисплею " + Variable("WAYLAND_DISPLAY", "wayland-0");
  return "платформе " + name;
}

// The one line for a fatal message from Qt during the connection: the
// cause, named from what the platform loader said before it.
std::string FatalLine(const QString& text) {
  if (!failedPlatforms.empty()) {
    std::string where;
    for (const std::string& name : failedPlatforms) where += (where.empty() ? "" : ", ") + DisplayOf(name);
    return "Цифровид: нет дисплея, который можно открыть (не удалось подключиться к " + where + ").\n";
  }
  if (!missingPlatforms.empty()) {
    std::string names;
    for (const std::string& name : missingPlatforms) names += (names.empty() ? "«" : ", «") + name + "»";
    // Qt's own list of what it has, at the end of its message.
    const QLatin1String availableLead("Available platform plugins are: ");
    const qsizetype at = text.indexOf(availableLead);
    std::string available = at < 0 ? std::string() : text.mid(at + availableLead.size()).trimmed().toStdString();
    if (available.ends_with('.')) available.pop_back();
    std::string line = "Цифровид: не установлен модуль платформы Qt " + names;
    if (names.find("«wayland") != std::string::npos) line += " (пакет qt6-wayland)";
    return line + "; установлены: " + available + ".\n";
  }
  return "Цифровид: ошибка при запуске: " + text.section(QLatin1Char('\n'), 0, 0).toStdString() + "\n";
}

void SayFatalAtStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (std::string name = QuotedAfter(text, QLatin1String("Could not find the Qt platform plugin \""));
        !name.empty()) {
      missingPlatforms.push_back(std::move(name));
    } else if (std::string found = QuotedAfter(text, QLatin1String("Could not load the Qt platform plugin \""));
               !found.empty()) {
      failedPlatforms.push_back(std::move(found));
    }
    previousHandler(type, context, text);
    return;
  }
  if (heldStderr != nullptr) heldStderr->Release(false);
  const std::string line = FatalLine(text);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

// Names the display given with -display in DISPLAY, where the program's own
// X client (it reads long pastes on a connection of its own) looks for the
// display Qt connects to.
void NameDisplayGivenOnCommandLine(int argc, char* argv[]) {
#if defined(Q_OS_UNIX)
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
      setenv("DISPLAY", argv[i + 1], 1);
  }
#else
  static_cast<void>(argc);
  static_cast<void>(argv);
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  convert::UseHugePagesForGmp();
  NameDisplayGivenOnCommandLine(argc, argv);
  if (!HasDisplay(argc, argv)) {
    SayNoDisplay("не заданы DISPLAY и WAYLAND_DISPLAY");
    return 1;
  }
  int status = 0;
  {
    HeldStderr held;
    heldStderr = &held;
    previousHandler = qInstallMessageHandler(SayFatalAtStart);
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
