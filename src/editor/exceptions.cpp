/*
 * Catches exceptions derived from std::exception at Qt's event dispatch and passes their text to
 * one handler, which reports it, fails a running automatic run and, if the settings ask for it,
 * ends the application.
 */
#include "editor/exceptions.h"

#include <exception>
#include <string>

#include "editor/editor_form.h"
#include "foundation/command_line.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"

namespace qor {

TQorApplication::TQorApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TQorApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& error) {
    HandleException(error.what());
  }
  return false;
}

void HandleException(std::string_view Message) {
  // Tests for the editor before fetching it, since GetMainform_kxd would build the whole window
  // just to log.
  if (Mainform_kxdExists()) {
    GetMainform_kxd()->Log("ERROR", Message);
  } else {
    ShowMessageBox(nullptr, Message, "Error", mb::MB_OK | mb::MB_ICONERROR);
  }
  const auto& cli = AppSettings().CLIparams;
  // Whatever the exception broke, the automatic run must not report success.
  if (Mainform_kxdExists() && GetMainform_kxd()->AutomaticRunActive()) {
    GetMainform_kxd()->FailAutomaticRun(std::string(Message));
  }
  if (cli && cli->exit_on_error) {
    if (Mainform_kxdExists()) GetMainform_kxd()->CloseEditor();
    QCoreApplication::exit(1);
  }
}

}  // namespace qor
