#pragma once

// A configuration of a product with serial PPP and virtual interfaces, its Linux settings, and
// the context through which the Linux settings editors reach them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/network_settings.h"
#include "linuxui/linuxui.h"
#include "linuxui/settings_dialog.h"
#include "model/setup_data.h"
#include "scoped_registration.h"

namespace qor::test {

class LinuxUITest : public testing::Test {
 protected:
  LinuxUITest() {
    Config.GetProductSettings().SetProductCode("KXH");
    Config.Clear();
    Linux = GetLinuxConf(Config);
    // Generated files carry the time they were made: a fixed clock makes them comparable.
    Linux->LocalTime = [] { return std::tm{}; };
    Config.ClearModified();
  }
  ~LinuxUITest() override { DestroyLinuxDialogs(); }

  TLinuxConf_Network1& Net() { return Linux->Network(); }

  TKXSetupData Config;
  TLinuxConf* Linux = nullptr;
  TLinuxConfFrame* Frame = nullptr;
  TScopedRegistration<TLinuxUIContext> Context{
      &SetLinuxUIContext, TLinuxUIContext{[this] { return &Config; }, [this] { return Frame; }}};
};

// Runs Action on the next modal dialog once it is up (polling), as a user would answer it.
inline void WhenModal(std::function<void(QWidget*)> Action) {
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [Action, poll] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      QTimer::singleShot(5, *poll);
      return;
    }
    Action(modal);
    *poll = nullptr;
  };
  QTimer::singleShot(0, *poll);
}

// Clicks the button of the modal box or dialog whose text is Text.
inline void ClickWhenModal(const QString& Text) {
  WhenModal([Text](QWidget* Modal) {
    for (QAbstractButton* button : Modal->findChildren<QAbstractButton*>()) {
      if (button->text().remove('&') == Text) {
        button->click();
        return;
      }
    }
    if (auto* dialog = qobject_cast<QDialog*>(Modal)) dialog->reject();
  });
}

}  // namespace qor::test

namespace qor::test {

// Every start script of the network settings in one text, and whether each passes "sh -n".
std::string ScriptText(const TLinuxConf& Linux);
void ExpectScriptsParse(const TLinuxConf& Linux);
bool HasLine(const TLinuxConf& Linux, const std::string& Line);
// The lines, each ended by LF as the device keeps them, pass "sh -n"; Name says which in a failure.
void ExpectShellParses(const std::vector<std::string>& Lines, const std::string& Name);
void ExpectShellParses(const TLinuxConfFile& File);
inline void ExpectShellParses(const TLinuxConfFile* File) {
  ExpectShellParses(*File);
}

}  // namespace qor::test
