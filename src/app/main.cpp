// The program's entry: the core first, then the application object and the Qt forms of the
// core's services, then the launcher, the only window made here.

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "comm/ssh_session.h"
#include "core/core_init.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/entry/launcher.h"
#include "editor/form/editor_form.h"
#include "editor/helpers/application_icon.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/qt_services.h"
#include "foundation/command_line.h"
#include "foundation/folders.h"
#include "foundation/host_key_questions.h"
#include "foundation/quit_signals.h"
#include "foundation/settings.h"
#include "iec61850ui/iec61850ui.h"
#include "linuxui/linuxui.h"
#include "linuxui/settings_dialog.h"
#include "plc/bridge/plc_editor_bridge.h"

namespace {

// --help and --version print and end, as command-line programs do, before anything starts: no
// settings read, no window, no SSH session. So does an unattended run with an unknown option.
// The exit code, or -1 to go on.
int PrintRequestedText(int Argc, char** Argv) {
  const qor::TQor_CLIparams params(std::vector<std::string>(Argv + 1, Argv + Argc), {});
  // A mistyped option is named; a run nobody watches ends on it before it reads or writes
  // anything, as a script would otherwise wait for something it never asked for.
  for (const std::string& option : params.unknown_options)
    std::fprintf(stderr, "%s\n", qor::UnknownOptionLine(option).c_str());
  std::string text;
  if (params.help) {
    text = qor::CommandLineHelp();
  } else if (params.version) {
    std::error_code ec;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string folder =
        exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string() + "/";
    const std::string data = qor::FindResourceFolder(folder);
    text = qor::ProgramVersionLine() +
           "\nData folder: " + (data.empty() ? std::string("not found") : data) + "\n";
  } else {
    return !params.unknown_options.empty() && (params.read_ssh || params.write_ssh) ? 2 : -1;
  }
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = PrintRequestedText(argc, argv); code >= 0) return code;
  qor::InitCore();
  // The settings parse the command line; then the passwords on it are hidden from other users.
  qor::AppSettings();
  qor::HideCommandLinePasswords(argc, argv);
  // What killed or crashed runs left: their passwords in clear and the devices' files.
  qor::RemoveLeftoversOfEndedProcesses();
  qor::TQorApplication app(argc, argv);
  // The desktop knows the program's windows by its desktop entry; taskbars that read a window's
  // own icon find the program's there.
  QGuiApplication::setDesktopFileName(QStringLiteral("qor"));
  QApplication::setWindowIcon(qor::ApplicationIcon());
  qor::TQtServicesInstaller services;
  // The Linux tab and its dialogs reach the open configuration through the editor.
  qor::RegisterLinuxUI(qor::EditorContext(&qor::Mainform_kxdExists, &qor::GetCurrentSetupData,
                                          &qor::GetLinuxConfFrame));
  // So do the SCL dialogs.
  qor::RegisterIec61850UI(
      {[] { return qor::Mainform_kxdExists() ? qor::GetCurrentSetupData() : nullptr; }});
  qor::RegisterPLCBridgeFactory(&qor::CreateConfiguredPLCEditor);
  // Asked to end by a signal, the program ends as it does when closed, without questions;
  // the exit code tells a script which signal it was.
  qor::TQuitSignals quitSignals([](int Signal) { QCoreApplication::exit(128 + Signal); });
  // The SSH tools' host-key questions go to the user; tests and headless runs keep the default,
  // which trusts no key.
  qor::TQtHostKeyQuestions hostKeys;
  qor::SetHostKeyQuestions(&hostKeys);
  qor::TForm2_main* launcher = qor::GetForm2_main();
  launcher->show();
  // Only now: its handler must not run before the window has been made.
  launcher->Timer1->start();
  const int code = app.exec();
  // The windows go before the application object and the services they use.
  qor::DestroyMainform_kxd();
  qor::DestroyLinuxDialogs();
  qor::DestroyIec61850Dialogs();
  qor::DestroyForm2_main();
  // While the main loop's services still exist: its tools are ended, its password file and
  // work folders removed.
  qor::TSSHCom::FreeInstance();
  qor::SetHostKeyQuestions(nullptr);
  return code;
}
