#pragma once

// The application object: every exception that escapes an event handler ends in HandleException
// instead of ending the program.

#include <QApplication>

#include <string_view>

namespace qor {

class TQorApplication : public QApplication {
 public:
  TQorApplication(int& Argc, char** Argv);

  bool notify(QObject* Receiver, QEvent* Event) override;
};

// Logs the message in the editor ("ERROR", which blinks in its status bar and goes to its log)
// once the editor exists, else shows it in a message box; with --exit-on-error the editor is
// hidden and the application ends with exit code 1.
void HandleException(std::string_view Message);

}  // namespace qor
