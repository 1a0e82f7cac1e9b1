// The TCP/IP dialog walked over a snapshot the test makes itself (an address, a VLAN, a route, an
// IPsec tunnel, SNMP and a served port), saved and reopened as the engineer does it.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/modal_answer.h"
#include "formats/file_format.h"
#include "formats/loader_saver.h"
#include "foundation/tcpip_conf.h"
#include "kxp_fixture.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/snmp_settings.h"
#include "linuxui/interface_frames.h"
#include "linuxui/network_settings_dialog.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "test_access.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// The constructor builds a full configuration, saves it and opens it again, so a test starts from
// what the archive gave back and not from values set in memory.
class SnapshotWalkTest : public KXPLinuxTest {
 protected:
  SnapshotWalkTest() {
    // The process id and the test's name keep runs at the same time out of each other's directory,
    // which the destructor removes.
    Dir =
        fs::temp_directory_path() / ("qor-walk-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    Config.GetGeneralConf().SetSetupVer(4);
    MakeSnapAll();
  }
  ~SnapshotWalkTest() override { fs::remove_all(Dir); }

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

  void MakeSnapAll() {
    // Automatic, so that the firewall rules checked later are generated from the settings below.
    Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
    TLinuxConf_Network_ethX& eth0 = *Net().FindInterface("eth0");
    eth0.SetAddress("192.168.10.1/24");
    eth0.VLANs().SetEntry(5, "10.5.0.1", 16);
    Net().StaticRoutes = {"192.168.10.254=10.9.0.0/16"};
    Net().Gateways = {"eth0=192.168.10.254"};
    // Cleared first, so that eth0 is the one WAN interface whatever the configuration held before.
    Net().ClearWANInterfaces();
    Net().AddWANInterface("eth0");
    Net().ManagementInterfaces = {"eth0"};
    Net().ManagementAccess = {"eth0=192.168.10.0/24"};
    TLinuxConf_IPsec_Item* tunnel = Linux->IPsec().Tunnels.AddItem();
    tunnel->Enabled = true;
    tunnel->RemotePeer = "10.0.0.2";
    tunnel->PreSharedKey = "s3cret";
    tunnel->SecurityAssociations = {"eth0=10.2.0.0/16"};
    tunnel->SecurityPolicies = tunnel->SecurityAssociations;
    TLinuxConf_SNMP& snmp = Linux->SNMP();
    snmp.Enabled = true;
    snmp.AgentInterface = "eth0";
    snmp.SetManagerNetblocks("10.0.0.0/8");
    snmp.Community = "plant";
    Port* port = Config.InsertPortsSilent(nullptr, -1, 1);
    port->SetProtocol(prIec60870Up);
    port->SetCommunicationMode(5);
    // The braces zero the fields that the two setters do not fill.
    TPortTcpIpConf tcp{};
    TcpIpConfSetIP(tcp, "0.0.0.0");
    TcpIpConfSetPort(tcp, 2404);
    port->SetTcpIp(tcp);
    port->InterfaceName = "eth0";
    Config.GetGeneralConf().IpAddress = "192.168.10.1";
    Linux->GenerateAll();
    Save("snap_all.tar.xz");
    Open("snap_all.tar.xz");
  }

  // A failed ASSERT returns from this helper and not from its caller. Kept in a void method, it
  // can also be reached from the constructor, where gtest does not allow ASSERT directly.
  void Save(const std::string& Name) {
    TConfLoaderSaver saver;
    Bind(saver);
    int kind = 0;
    ASSERT_TRUE(saver.SaveToFile(Path(Name), kind)) << testing::PrintToString(Errors);
  }
  void Open(const std::string& Name) {
    TConfLoaderSaver loader;
    Bind(loader);
    ASSERT_TRUE(loader.OpenFile(Path(Name), "KXP")) << testing::PrintToString(Errors);
    // Fetched again after loading, since a pointer taken before may not belong to the
    // configuration just read.
    Linux = GetLinuxConf(Config);
  }
  void Bind(TConfLoaderSaver& Loader) {
    Loader.SetData(&Config);
    // Collects error messages for the two ASSERTs to print. The list is not cleared between calls,
    // so it can also show errors of an earlier save or open.
    Loader.SetOnMessage(
        [this](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
          if (Code == cFormatMsgError) Errors.push_back(Text);
        });
  }

  std::string FirewallText() const { return Linux->GetFirewallScript()->GetText(); }

  // What the snapshot holds that depends on eth0's address.
  void ExpectEverythingDependingOnEth0() {
    const std::string scripts = ScriptText(*Linux);
    EXPECT_TRUE(test::HasLine(*Linux, "ip address add dev eth0 local 192.168.10.1/24")) << scripts;
    EXPECT_TRUE(test::HasLine(*Linux, "ip route add 10.9.0.0/16 via 192.168.10.254")) << scripts;
    EXPECT_EQ(Net().StaticRoutes, (TLines{"192.168.10.254=10.9.0.0/16"}));
    // ASSERT and not EXPECT, because the next line takes item 0 and needs it to exist.
    ASSERT_EQ(Linux->IPsec().Tunnels.Count(), 1);
    EXPECT_EQ(Linux->IPsec().Tunnels.GetItem(0)->RemotePeer, "10.0.0.2");
    const std::string firewall = FirewallText();
    // The served port, the management access and the SNMP manager, in that order. The first two
    // carry eth0's address as destination and would change with it.
    for (const char* rule : {"-i eth0 -d 192.168.10.1 -p tcp --dport 2404",
                             "-i eth0 -s 192.168.10.0/24 -d 192.168.10.1 -p tcp --dport 22",
                             "-i eth0 -s 10.0.0.0/8 -p udp --dport 161"})
      EXPECT_NE(firewall.find(rule), std::string::npos) << rule;
    EXPECT_EQ(Config.GetGeneralConf().IpAddress, "192.168.10.1");
    ExpectScriptsParse(*Linux);
    ExpectShellParses(Linux->GetFirewallScript());
  }

  fs::path Dir;
  std::vector<std::string> Errors;
  TNetworkSettingsForm Dialog;
};

TEST_F(SnapshotWalkTest, AMistypedEth0AddressIsNamedAndRemovesNothing) {
  // Checked before the dialog opens, so that a later failure points at the dialog and not at the
  // snapshot.
  ExpectEverythingDependingOnEth0();
  TModalAnswer no;
  TModalAnswer yes;
  const int result = Run(Dialog, [&] {
    TFrame_InterfaceConfig* eth0 =
        TNetworkSettingsDialogTestAccess::NetSettingsFrame1(Dialog)->EthernetFrames().at(0);
    TInterfaceFramesTestAccess::Edit_IP(*eth0)->setText("300.1.1.1");
    no.Arm(QMessageBox::No);
    Dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    // No leaves the dialog open with the mistyped address still in its field, so the second OK
    // asks again and Yes answers it.
    EXPECT_TRUE(Dialog.isVisible());
    yes.Arm(QMessageBox::Yes);
    Dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(no.Seen);
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "eth0: IP address \"300.1.1.1\" is no IPv4 address; eth0 keeps 192.168.10.1\n"
            "Save the other changes?");
  ExpectEverythingDependingOnEth0();
  // The model was right in memory just now; saving and opening shows that the archive holds the
  // same.
  Save("after.tar.xz");
  Open("after.tar.xz");
  ExpectEverythingDependingOnEth0();
}

}  // namespace
}  // namespace qor::test
