#pragma once

// The application object: every exception that escapes an event handler ends in HandleException
// instead of ending the program.

#include <QApplication>

#include <functional>
#include <string_view>

namespace qor {

class TQorApplication : public QApplication {
 public:
  TQorApplication(int& Argc, char** Argv);

  bool notify(QObject* Receiver, QEvent* Event) override;
};

// What the editor does with the message while it exists: it registers its own handler at its
// creation (the previous one is returned) and restores the previous one when it goes.
using TExceptionHandler = std::function<void(std::string_view Message)>;
TExceptionHandler RegisterExceptionHandler(TExceptionHandler Handler);

// Passes the message to the registered handler, else shows it in a message box; with
// --exit-on-error the application then ends with exit code 1.
void HandleException(std::string_view Message);

}  // namespace qor
