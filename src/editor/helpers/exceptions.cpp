/*
 * Keeps the event loop going when a handler throws. The application object catches the exception
 * around event delivery and passes its text to HandleException, which picks the registered handler
 * or a message box.
 */
#include "editor/helpers/exceptions.h"

#include <exception>
#include <string>
#include <utility>

#include "foundation/command_line.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

TExceptionHandler& RegisteredHandler() {
  static TExceptionHandler handler;
  return handler;
}

}  // namespace

TQorApplication::TQorApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TQorApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& error) {
    HandleException(error.what());
  }
  // Reached only after a caught exception; the event then counts as not handled.
  return false;
}

TExceptionHandler RegisterExceptionHandler(TExceptionHandler Handler) {
  return std::exchange(RegisteredHandler(), std::move(Handler));
}

void HandleException(std::string_view Message) {
  if (const TExceptionHandler& handler = RegisteredHandler()) {
    handler(Message);
  } else {
    ShowMessageBox(nullptr, Message, "Error", mb::MB_OK | mb::MB_ICONERROR);
  }
  const auto& cli = AppSettings().CLIparams;
  // exit only asks the event loop to end, so this call still returns to its caller.
  if (cli && cli->exit_on_error) QCoreApplication::exit(1);
}

}  // namespace qor
