// The program's entry: the core first, then the application object and the Qt forms of the
// core's services, then the launcher, the only window made here.

#include <cstdlib>

#include "core/core_init.h"
#include "editor/exceptions.h"
#include "editor/qt_services.h"
#include "foundation/command_line.h"
#include "foundation/settings.h"

int main(int argc, char** argv) {
  qor::InitCore();
  // The settings parse the command line; then the passwords on it are hidden from other users.
  qor::AppSettings();
  qor::HideCommandLinePasswords(argc, argv);
  qor::TQorApplication app(argc, argv);
  qor::TQtServicesInstaller services;
  return app.exec();
}
