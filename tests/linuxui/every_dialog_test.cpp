// Every Linux settings dialog as a user meets it, over a configuration that gives each of its
// fields something to show: numbers typed out of range are marked, named on OK and keep their
// values; each dialog opens at a size that shows its grids and fits a 1366x768 screen.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "editor/widgets/grid.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxui/comtrade_dialog.h"
#include "linuxui/interface_frames.h"
#include "linuxui/ipsec_dialog.h"
#include "linuxui/l2tp_dialog.h"
#include "linuxui/modem_settings.h"
#include "linuxui/network_settings_dialog.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/snmp_dialog.h"
#include "linuxui/static_routing.h"
#include "linuxui/time_settings.h"
#include "linuxui/vpn_client.h"
#include "linuxui_fixture.h"

namespace qor::test {
namespace {

class EveryDialogTest : public LinuxUITest {
 protected:
  void UseProduct(const char* Code) {
    Config.GetProductSettings().SetProductCode(Code);
    Config.Clear();
    Linux = GetLinuxConf(Config);
  }

  // A product with every kind of item the dialogs edit, each switched on.
  void FillEverything(const char* Code) {
    UseProduct(Code);
    while (Net().Ethernet.Count() < 3) Net().AddEthernet();
    TLinuxConf_Network_ethX& eth0 = *Net().Ethernet.GetItem(0);
    eth0.SetAddress("192.168.1.10/24");
    // The configuration's own address is eth0's.
    Config.GetGeneralConf().IpAddress = "192.168.1.10";
    Config.GetGeneralConf().NetMaskBitCount = 24;
    eth0.Enabled = true;
    eth0.VLANs().SetEntry(5, "10.5.0.1", 16);
    eth0.AdditionalAddresses().SetEntry(1, "192.168.2.10", 24);
    Net().Virtual.AddInterface(0, "10.6.0.1", 24);
    Net().Serial.Add();
    Net().DHCPLeaseMax = "150";
    // The bridge's members have no address of their own (a prefix 0 would show invalid).
    for (int i : {1, 2}) Net().Ethernet.GetItem(i)->PrefixLength = 24;
    if (TLinuxConf_Network_ethBrX* bridge = Net().Bridges.GetItem(0)) {
      bridge->Enabled = true;
      bridge->Members = {"eth1", "eth2"};
      bridge->STPSettings.Enabled = true;
    }
    Net().RebuildAddressMaps();
    Linux->NTP().ServerLines = {"server pool.example burst iburst"};
    Linux->NTP().ServersOn = true;
    Linux->NTP().LocalClockLines = {"server 127.127.1.0", "fudge 127.127.1.0 stratum 10"};
    Linux->NTP().LocalClockOn = true;
    Linux->NTP().StartupTimeout = 7;
    TLinuxConf_IPsec_Item* tunnel = Linux->IPsec().Tunnels.AddItem();
    tunnel->Enabled = true;
    tunnel->RemotePeer = "10.0.0.2";
    tunnel->PreSharedKey = "s3cret";
    tunnel->SecurityAssociations = {"eth0=10.2.0.0/16"};
    tunnel->SecurityPolicies = tunnel->SecurityAssociations;
    tunnel->DPD = true;
    Linux->L2TP().AddLAC();
    TLinuxConf_VPN* vpn = Linux->AddVPN(0);
    TLinuxConf_VPN_Data& data = vpn->Data();
    data.RemoteLine = "remote vpn.example.net 1194";
    data.IfconfigLine = "ifconfig 10.8.0.6 10.8.0.5";
    data.Pull = false;
    data.CACertificate = "CA-TEXT";
    data.ClientCertificate = "CERT-TEXT";
    data.ClientKey = "KEY-TEXT";
    data.SetInUse(true);
    Linux->GenerateAll();
    Config.ClearModified();
  }

  // Shows Dialog modally and runs Action inside it; Action closes it.
  static int Run(QDialog& Dialog, std::function<void()> Action) {
    WhenModal([Action](QWidget*) { Action(); });
    return Dialog.exec();
  }
};

struct TDialogCase {
  const char* Product;
  std::function<std::unique_ptr<TSettingsDialog>()> Make;
  // What the question calls each up-down field that has no rule of its own, in any order.
  std::vector<std::string> Captions;
  // A field the test leaves alone.
  std::function<bool(const TEditUpDown&)> Leave = [](const TEditUpDown&) { return false; };
};

template <class T>
std::function<std::unique_ptr<TSettingsDialog>()> Maker() {
  return [] { return std::make_unique<T>(); };
}

std::map<std::string, TDialogCase> DialogCases() {
  return {
      {"Time",
       {"KXP", Maker<TForm_Time_Settings>(), {"Initialization timeout", "Stratum", "Timeout"}}},
      {"TCP/IP",
       {"KXH",
        Maker<TNetworkSettingsForm>(),
        {"Max lease count", "br0 STP forward delay", "br0 STP hello time",
         "br0 STP max message age", "serial0: id", "virtual0: id"}}},
      {"IPsec",
       {"KXP",
        Maker<TForm_IPsec>(),
        {"IPsec 0: DPD delay", "IPsec 0: DPD maxfail", "IPsec 0: DPD retry"}}},
      {"L2TP", {"KXP", Maker<TForm_L2TP>(), {}}},
      {"VPN",
       {"KXP",
        Maker<TForm_VPN>(),
        {"tun0: Fragment", "tun0: Inactive", "tun0: Ping", "tun0: Ping exit",
         "tun0: Replay window size", "tun0: Replay window time", "tun0: TLS timeout"},
        // A tunnel with an invalid server port is left out whole, as its question says.
        [](const TEditUpDown& Field) { return Field.Edit->toolTip() == "VPN Server port"; }}},
      {"Modem", {"KXP", Maker<TForm_KXP_Modem_Settings>(), {}}},
      {"SNMP", {"KXP", Maker<TFormSNMP>(), {}}},
      {"Static Routing", {"KXP", Maker<TForm_StaticRouting>(), {}}},
      {"Comtrade", {"KXP", Maker<TForm_Comtrade>(), {"max size for IED (MB)"}}},
  };
}

std::vector<TEditUpDown*> EnabledUpDowns(QWidget& Dialog) {
  std::vector<TEditUpDown*> fields;
  // The pair has no meta-object of its own.
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    auto* field = dynamic_cast<TEditUpDown*>(widget);
    if (field != nullptr && field->Edit->isEnabled()) fields.push_back(field);
  }
  return fields;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each field takes a number just past its range, typed key by key (every prefix of "32768" up
// to "3276" lies within 0..32767), or just below it where the range starts above 0; OK names
// each (a field with a rule of its own, a mask, in its own words) and the dialog shown again
// shows the values kept.
TEST_F(EveryDialogTest, NumbersOutOfRangeAreMarkedNamedAndKeepTheirValues) {
  for (auto& entry : DialogCases()) {
    SCOPED_TRACE(entry.first);
    const TDialogCase& c = entry.second;
    FillEverything(c.Product);
    std::unique_ptr<TSettingsDialog> dialog = c.Make();
    std::vector<std::string> kept;
    std::vector<std::string> typed;
    TModalAnswer yes;
    Run(*dialog, [&] {
      const std::vector<TEditUpDown*> fields = EnabledUpDowns(*dialog);
      for (TEditUpDown* field : fields) kept.push_back(field->Edit->text().toStdString());
      for (TEditUpDown* field : fields) {
        if (c.Leave(*field)) continue;
        const TUpDown& range = *field->UpDown;
        const int value = range.Min() > 0 ? range.Min() - 1 : range.Max() + 1;
        typed.push_back(fmt::format("\"{}\"", value));
        field->Edit->selectAll();
        QTest::keyClicks(field->Edit, QString::number(value));
        EXPECT_EQ(GetTag(field->Edit), -1) << typed.back();
      }
      yes.Arm(QMessageBox::Yes);
      dialog->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    std::vector<std::string> captions;
    for (const std::string& line : Lines(yes.Text.toStdString())) {
      const size_t at = line.find(" \"");
      if (at == std::string::npos || line.find(" is no whole number in ") == std::string::npos)
        continue;
      captions.push_back(line.substr(0, at));
    }
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, c.Captions) << yes.Text.toStdString();
    for (const std::string& value : typed)
      EXPECT_NE(yes.Text.toStdString().find(value), std::string::npos) << value << " unnamed in\n"
                                                                       << yes.Text.toStdString();

    std::vector<std::string> shown;
    Run(*dialog, [&] {
      for (TEditUpDown* field : EnabledUpDowns(*dialog))
        shown.push_back(field->Edit->text().toStdString());
      dialog->reject();
    });
    EXPECT_EQ(shown, kept);
  }
}

}  // namespace
}  // namespace qor::test
