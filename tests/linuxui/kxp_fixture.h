#pragma once

// A KXP product with eth0 192.168.1.10/24 and eth1 without address, and what the tests of its
// dialogs share: whole files as text, a snapshot of every device file, and the scripts' "sh -n".

#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxui/list_grid.h"
#include "linuxui_fixture.h"

namespace qor::test {

class KXPLinuxTest : public LinuxUITest {
 protected:
  KXPLinuxTest() {
    Config.GetProductSettings().SetProductCode("KXP");
    Config.Clear();
    Linux = GetLinuxConf(Config);
    while (Net().Ethernet.Count() < 2) Net().AddEthernet();
    Net().Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
    Net().Ethernet.GetItem(0)->Enabled = true;
    Net().Ethernet.GetItem(1)->Address.clear();
    Net().Ethernet.GetItem(1)->PrefixLength = 0;
    Net().Ethernet.GetItem(1)->Enabled = true;
    Net().RebuildAddressMaps();
    Linux->GenerateAll();
    Config.ClearModified();
  }

  static bool HasLine(const TLinuxConfFile* File, const std::string& Line) {
    return std::find(File->Lines().begin(), File->Lines().end(), Line) != File->Lines().end();
  }

  // Every device file of the Linux settings by its path.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (TLinuxConfFile* file : Linux->GetFileList()->Items())
      files[file->GetDevicePath()] += file->GetText();
    return files;
  }

  // Path and text of every file of the Linux settings and its VPN tunnels.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (TLinuxConfFile* file : Linux->GetFileList()->Items())
      files[file->GetPath()] = file->GetText();
    for (int i = 0; i < Linux->GetVPNCount(); ++i) {
      for (TLinuxConfFile* file : Linux->GetVPN(i)->GetFileList()->Items())
        files[file->GetPath()] = file->GetText();
    }
    return files;
  }

  // Shows Dialog modally and runs Action inside it; the dialog's result.
  static int Run(QDialog& Dialog, std::function<void()> Action) {
    QTimer::singleShot(0, [Action] { Action(); });
    return Dialog.exec();
  }
};

// Types into the cell's editor and leaves it as Enter does.
void TypeInto(TEditListGrid& Grid, int Col, int Row, const std::string& Text);
// The items the cell's combo editor offers.
std::vector<std::string> ComboItemsOf(TEditListGrid& Grid, int Col, int Row);

// The modem and VPN client dialogs' tests.
class KXPDialogTest : public KXPLinuxTest {};

}  // namespace qor::test
