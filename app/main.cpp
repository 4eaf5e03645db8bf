// Start-up: the application with its title and icon, the main window, the
// about window hidden, then the event loop until the main window closes.
#include <QApplication>

#include "window/about_form.h"
#include "window/application.h"
#include "window/converter_form.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();

  window::TForm1 form1;
  window::TForm3 form3(&form1);
  QObject::connect(&form1, &window::TForm1::aboutRequested, &form3, &window::TForm3::ShowAbout);

  form1.show();
  return QApplication::exec();
}
