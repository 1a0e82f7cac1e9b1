#include "linuxconf/linux_conf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/resources.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/snmp_settings.h"
#include "linuxconf/web_server_sets.h"
#include "scoped_registration.h"

namespace qor {
namespace {

class LinuxConfTest : public testing::Test {
 protected:
  TLinuxConf& Make(const std::string& Product) {
    Config.GetProductSettings().SetProductCode(Product);
    Config.Clear();
    TLinuxConf* linux = GetLinuxConf(Config);
    EXPECT_NE(linux, nullptr);
    return *linux;
  }

  static std::vector<std::string> PathsOf(const TLinuxConfFileList& List) {
    std::vector<std::string> paths;
    for (TLinuxConfFile* file : List.Items()) paths.push_back(file->GetPath());
    return paths;
  }

  TKXSetupData Config;
};

TEST_F(LinuxConfTest, ResetForEveryFamilyGivesTheFilesOfTheTable) {
  const std::vector<std::string> table = {"etc\\ntp.conf",
                                          "etc\\default\\ntpd",
                                          "etc\\sshd_config",
                                          "etc\\ssh_config",
                                          "etc\\TZ",
                                          "etc\\init.d\\S39iptables",
                                          "etc\\ppp\\peers\\modem_chat",
                                          "Qor\\qor.info.txt",
                                          "Qor\\qor.conf.txt",
                                          "usr\\local\\etc\\sorvo\\log-conf.xml",
                                          "etc\\default\\syslogd",
                                          "etc\\sorvo-gps.conf",
                                          "etc\\kxpinger.conf",
                                          "etc\\crontab",
                                          "etc\\update.conf",
                                          "etc\\ppp\\peers\\sim1_chat",
                                          "etc\\ppp\\peers\\sim2_chat",
                                          "etc\\ppp\\peers\\VMX53\\sim1_chat",
                                          "etc\\ppp\\peers\\VMX53\\sim2_chat",
                                          "etc\\ppp\\peers\\sim1.conf",
                                          "etc\\ppp\\peers\\sim2.conf",
                                          "etc\\ppp\\peers\\cdma_chat",
                                          "etc\\ppp\\options",
                                          "etc\\ppp\\chap-secrets-cdma",
                                          "etc\\dns.conf",
                                          "etc\\hostname",
                                          "etc\\resolv.conf",
                                          "etc\\hosts",
                                          "etc\\snmp\\snmpd.conf",
                                          "etc\\default\\snmpd"};
  struct Case {
    std::string Product;
    int Ethernet;
  };
  for (const Case& c : {Case{"KXD", 1}, Case{"KXF", 1}, Case{"KXH", 3}, Case{"QJN", 1},
                        Case{"QJW", 1}, Case{"KXP", 1}}) {
    SCOPED_TRACE(c.Product);
    TLinuxConf& linux = Make(c.Product);
    std::vector<std::string> expected = table;
    expected.push_back("etc\\init.d\\S40network");
    for (int i = 1; i < c.Ethernet; ++i) {
      expected.push_back("etc\\init.d\\network_eth" + std::to_string(i));
    }
    EXPECT_EQ(PathsOf(*linux.GetFileList()), expected);
    EXPECT_EQ(linux.GetTZFile()->Lines(),
              std::vector<std::string>{"EET-2EEST-3,M3.5.0/03:00:00,M10.5.0/04:00:00"});
    EXPECT_EQ(linux.GetVPNCount(), 0);
    EXPECT_EQ(linux.GetWebServerSSLCount(), 0);
    EXPECT_EQ(linux.GetWebServerFilesCount(), 0);
    EXPECT_EQ(linux.GetRootFile(TLinuxConf::rfFirewall)->GetAlternatePaths(),
              std::vector<std::string>{"etc\\init.d\\S82iptables"});
    // Files whose text no template gives stay empty, so they are never written to a device.
    for (auto file : {TLinuxConf::rfSSHDConfig, TLinuxConf::rfSSHConfig, TLinuxConf::rfModemChat,
                      TLinuxConf::rfLogConfXml, TLinuxConf::rfSyslogd}) {
      EXPECT_TRUE(linux.GetRootFile(file)->Lines().empty()) << linux.GetRootFile(file)->GetPath();
    }
    // The network start scripts come from their templates with the interface number filled in.
    for (int i = 0; i < c.Ethernet; ++i) {
      TLinuxConfFile* script = linux.GetNetworkScript(i);
      ASSERT_NE(script, nullptr);
      EXPECT_EQ(script->GetMode(), TLinuxConfFile::kModeDefault);
      EXPECT_FALSE(script->Lines().empty());
      EXPECT_EQ(script->GetText().find("[XYZ]"), std::string::npos);
      if (i > 0) {
        EXPECT_NE(script->GetText().find("# ETH" + std::to_string(i) + " BEGIN"),
                  std::string::npos);
      }
    }
    EXPECT_EQ(linux.Network().Ethernet.Count(), c.Ethernet);
  }
}

TEST_F(LinuxConfTest, DestroyedScriptsLeaveTheRootListAndCopiesAreIndependent) {
  TLinuxConf& linux = Make("KXH");
  const int before = linux.GetFileList()->Count();
  TLinuxConf_Network1& net = linux.Network();
  net.AddEthernet();
  EXPECT_EQ(linux.GetFileList()->Count(), before + 1);
  EXPECT_EQ(linux.GetFileList()->Items().back()->GetPath(), "etc\\init.d\\network_eth3");
  net.Reset();
  EXPECT_EQ(linux.GetFileList()->Count(), before);

  // Assign copies only the scripts both sides have.
  TKXSetupData other;
  other.GetProductSettings().SetProductCode("KXH");
  other.Clear();
  TLinuxConf& source = *GetLinuxConf(other);
  source.Network().AddEthernet();
  for (int i = 0; i < 4; ++i) source.GetNetworkScript(i)->SetText("# script " + std::to_string(i));
  source.GetRootFile(TLinuxConf::rfCrontab)->SetText("0 * * * * true");
  linux.Assign(source);
  EXPECT_EQ(linux.Network().Scripts().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(linux.GetNetworkScript(i)->Lines(),
              std::vector<std::string>{"# script " + std::to_string(i)});
  }
  EXPECT_EQ(linux.GetRootFile(TLinuxConf::rfCrontab)->Lines(),
            std::vector<std::string>{"0 * * * * true"});
  source.GetRootFile(TLinuxConf::rfCrontab)->SetText("changed");
  EXPECT_EQ(linux.GetRootFile(TLinuxConf::rfCrontab)->Lines(),
            std::vector<std::string>{"0 * * * * true"});
}

TEST_F(LinuxConfTest, AssignCopiesSerialInterfacesTerminalsAndComtradeFiles) {
  TLinuxConf& linux = Make("KXF");
  TKXSetupData other;
  other.GetProductSettings().SetProductCode("KXF");
  other.Clear();
  TLinuxConf& source = *GetLinuxConf(other);
  TLinuxConf_SerialIF_data* serial = source.Network().AddSerialInterface();
  serial->LocalIP = "10.9.0.1";
  serial->Generate();
  TLinuxConf_Terminal* terminal = source.Terminals().GetOrAdd(3);
  terminal->BaudRate = 115200;
  terminal->Generate();
  source.Comtrade().GetIdFile()->SetText("-----BEGIN KEY-----");
  linux.Assign(source);
  ASSERT_EQ(linux.Network().Serial.Count(), 1);
  EXPECT_EQ(linux.Network().Serial.GetItem(0)->LocalIP, "10.9.0.1");
  ASSERT_EQ(linux.Terminals().Count(), 1);
  EXPECT_EQ(linux.Terminals().GetItem(0)->PortNumber, 3);
  EXPECT_EQ(linux.Terminals().GetItem(0)->BaudRate, 115200);
  EXPECT_EQ(linux.Comtrade().GetIdFile()->Lines(), std::vector<std::string>{"-----BEGIN KEY-----"});

  // The document copies its Linux settings with itself.
  TKXSetupData copy;
  copy.Assign(&other, false);
  EXPECT_EQ(GetLinuxConf(copy)->Network().Serial.Count(), 1);
}

TEST_F(LinuxConfTest, TunnelNumbersAndWebServerSets) {
  TLinuxConf& linux = Make("KXP");
  ASSERT_NE(linux.AddVPN(0), nullptr);
  ASSERT_NE(linux.AddVPN(1), nullptr);
  EXPECT_EQ(linux.AddVPN(-1)->GetTunnelNumber(), 2);
  EXPECT_EQ(linux.FindVPNByInterface("tun1"), linux.GetVPN(1));
  EXPECT_EQ(linux.FindVPNByInterface("tun7"), nullptr);
  EXPECT_EQ(linux.GetVPN(3), nullptr);
  for (int n = 3; n <= 1000; ++n) linux.AddVPN(n);
  EXPECT_EQ(linux.FreeVPNNumber(-5), -5);
  // Two clients with one number would write the same files: none is made.
  EXPECT_EQ(linux.AddVPN(-1), nullptr);
  EXPECT_EQ(linux.GetVPNCount(), 1001);
  // Inactive clients are dropped by generation; a new client is in use until the editor says
  // otherwise.
  for (int i = 1; i < linux.GetVPNCount(); ++i) linux.GetVPN(i)->Data().SetInUse(i % 2 == 0);
  for (int i = 1; i < linux.GetVPNCount(); ++i) linux.GetVPN(i)->Data().SetValid(i % 4 != 0);
  linux.GenerateVPNFiles();
  EXPECT_EQ(linux.GetVPNCount(), 251);
  linux.GetVPN(1)->Data().SetValid(false);
  linux.GenerateVPNFiles();
  EXPECT_EQ(linux.GetVPNCount(), 250);
  for (int i = 1; i < linux.GetVPNCount(); ++i) linux.GetVPN(i)->Data().SetInUse(false);
  linux.GenerateVPNFiles();
  EXPECT_EQ(linux.GetVPNCount(), 1);

  TLinuxConf_WebServerSSL* other = linux.AddWebServerSSL(8080);
  TLinuxConf_WebServerSSL* own = linux.FindOrAddWebServerSSL(80);
  EXPECT_NE(own, other);
  EXPECT_EQ(own->GetPort(), 80);
  EXPECT_EQ(linux.FindOrAddWebServerSSL(80), own);
  EXPECT_EQ(linux.GetWebServerSSLCount(), 2);
  EXPECT_EQ(linux.FindOrAddWebServerFiles(443)->GetPort(), 443);
  EXPECT_EQ(linux.GetWebServerFiles(1), nullptr);
}

TEST_F(LinuxConfTest, FirewallScriptAfterResetFollowsTheModeOfTheProgramConfTemplate) {
  std::string mode;
  test::TScopedRegistration provider(
      SetTemplateProvider, [&mode](std::string_view Name, std::string_view Type, TLines& Lines) {
        if (Name == "S39IPTABLES") {
          Lines = {"start() {", "    # GENERATION BEGIN # GENERATION", "}"};
        } else if (Name == "S39IPTABLES_OFF") {
          Lines = {"# firewall off"};
        } else if (Name == "QORCONF") {
          Lines = {"WAN.Interface=eth0", "Firewall.mode=" + mode};
        } else {
          LoadResourceLines(Name, Type, Lines);
        }
        return !Lines.empty();
      });
  struct Case {
    std::string Mode;
    uint8_t FileMode;
    TLines Script;
  };
  // clang-format off
  const Case cases[] = {
      // Only the first marker goes; the rest of its line stays.
      {"automatic", TLinuxConfFile::kModeAutomatic, {"start() {", "     BEGIN # GENERATION", "}"}},
      {"Automatic", TLinuxConfFile::kModeAutomatic, {"start() {", "     BEGIN # GENERATION", "}"}},
      {"off",       TLinuxConfFile::kModeOff,       {"# firewall off"}},
      {"manual",    TLinuxConfFile::kModeManual,    {"# firewall off"}},
      {"",          TLinuxConfFile::kModeOff,       {"# firewall off"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    mode = c.Mode;
    TLinuxConf& linux = Make("KXP");
    EXPECT_EQ(linux.GetFirewallScript()->GetMode(), c.FileMode);
    EXPECT_EQ(linux.GetFirewallScript()->Lines(), c.Script);
  }
}

TEST_F(LinuxConfTest, AssignCopiesSetsByPortAndClientsByCount) {
  TLinuxConf& linux = Make("KXP");
  TKXSetupData other;
  other.GetProductSettings().SetProductCode("KXP");
  other.Clear();
  TLinuxConf& source = *GetLinuxConf(other);
  source.AddWebServerSSL(8443);
  source.AddWebServerSSL(443)->GetKeyFile()->SetText("-----BEGIN PRIVATE KEY-----");
  source.AddWebServerFiles(8080);
  source.SNMP().GetConfFile()->SetText("syslocation hall 2");
  source.AddVPN(5);
  source.AddVPN(9)->Data().RemoteLine = "remote vpn.example.net 1195";
  source.GetVPN(1)->Generate();
  linux.AddWebServerSSL(80);
  linux.Assign(source);
  ASSERT_EQ(linux.GetWebServerSSLCount(), 2);
  EXPECT_EQ(linux.GetWebServerSSL(0)->GetPort(), 8443);
  EXPECT_EQ(linux.GetWebServerSSL(1)->GetPort(), 443);
  EXPECT_EQ(linux.GetWebServerSSL(1)->GetKeyFile()->Lines(), TLines{"-----BEGIN PRIVATE KEY-----"});
  EXPECT_EQ(linux.GetWebServerSSL(1)->GetKeyFile()->GetPath(),
            "etc\\ssl\\private\\443_web_server_key.pem");
  EXPECT_EQ(linux.SNMP().Location, "hall 2");
  ASSERT_EQ(linux.GetWebServerFilesCount(), 1);
  EXPECT_EQ(linux.GetWebServerFiles(0)->GetPort(), 8080);
  // The clients are added by position and take their numbers from the copied client files.
  ASSERT_EQ(linux.GetVPNCount(), 2);
  EXPECT_EQ(linux.GetVPN(0)->GetTunnelNumber(), 5);
  EXPECT_EQ(linux.GetVPN(1)->GetTunnelNumber(), 9);
  EXPECT_EQ(linux.GetVPN(1)->GetClientFile()->GetPath(), "etc\\openvpn\\client9.conf");
  EXPECT_EQ(linux.GetVPN(1)->Data().RemoteLine, "remote vpn.example.net 1195");
}

TEST_F(LinuxConfTest, AllInterfaceNamesTakeTunnelsAndSerialInterfaces) {
  TLinuxConf& linux = Make("KXF");
  linux.Network().Ethernet.GetItem(0)->SetAddress("10.0.0.1/24");
  linux.Network().RebuildAddressMaps();
  linux.AddVPN(3)->Data().SetValid(true);
  linux.GetVPN(0)->Data().SetInUse(true);
  linux.AddVPN(4)->Data().SetInUse(false);
  TLinuxConf_SerialIF_data* serial = linux.Network().AddSerialInterface();
  serial->LocalIP = "10.7.0.1";
  TLines names = {"first"};
  linux.GetAllInterfaceNames(names);
  EXPECT_EQ(names, (TLines{"first", "eth0", "tun3", "serial0"}));
  EXPECT_EQ(linux.GetInterfaceIP("serial0"), "10.7.0.1");
  EXPECT_EQ(linux.GetInterfaceIP("eth0"), "10.0.0.1");
  EXPECT_EQ(linux.GetInterfaceIP("tun3"), "");
}

TEST_F(LinuxConfTest, BaseInterfaceName) {
  const std::pair<const char*, const char*> cases[] = {{"eth1.7", "eth1"},   {"eth0:1", "eth0"},
                                                       {"eth2", "eth2"},     {"br0", "br0"},
                                                       {"ethx.7", "ethx.7"}, {"br0.5", "br0.5"}};
  for (const auto& [name, base] : cases) EXPECT_EQ(TLinuxConf::BaseInterfaceName(name), base);
}

TEST_F(LinuxConfTest, AddressLookupsReadTheAddressMaps) {
  TLinuxConf& linux = Make("KXH");
  TLinuxConf_Network1& net = linux.Network();
  TLinuxConf_Network_ethX* eth0 = net.Ethernet.GetItem(0);
  eth0->SetAddress("192.168.1.10/24");
  eth0->AdditionalAddresses().SetEntry(1, "10.0.0.1", 8);
  eth0->VLANs().SetEntry(5, "172.16.5.1", 24);
  net.Ethernet.GetItem(1)->SetAddress("192.168.2.1/24");
  net.RebuildAddressMaps();

  EXPECT_EQ(linux.GetInterfaceAddress("eth0"), "192.168.1.10/24");
  EXPECT_EQ(linux.GetInterfaceAddress("eth0:1"), "10.0.0.1/8");
  EXPECT_EQ(linux.GetInterfaceHostAddress("eth0.5"), "172.16.5.1");
  EXPECT_EQ(linux.GetInterfaceAddress("eth9"), "");
  EXPECT_EQ(linux.GetNetworkText("eth0"), "192.168.1.0/24");
  EXPECT_EQ(linux.GetNetworkText("10.1.2.3/16"), "10.1.0.0/16");
  EXPECT_EQ(linux.GetNetworkText("nonsense"), "");
  EXPECT_EQ(linux.FindInterfaceForAddress("192.168.1.20"), "eth0");
  EXPECT_EQ(linux.FindInterfaceForAddress("10.200.0.1"), "eth0:1");
  EXPECT_EQ(linux.FindInterfaceForAddress("192.168.1.255"), "");  // broadcast
  EXPECT_EQ(linux.FindInterfaceForAddress("192.168.2.0"), "");    // network
  EXPECT_EQ(linux.InterfaceForNetwork("192.168.2.0/24"), "eth1");
  EXPECT_EQ(linux.InterfaceForNetwork("10.9.9.0/24"), "10.9.9.0/24");
  TIPv4_Network network;
  linux.GetInterfaceNetwork("eth9", network);
  EXPECT_EQ(network.NetworkPrefixText, "0.0.0.0/24");
  EXPECT_EQ(linux.GetInterfaceIP("eth0.5"), "172.16.5.1");

  TLines names;
  linux.GetInterfaceNames(names);
  // eth2 has no address, so it has no entry (its "/0" would hold every address).
  EXPECT_EQ(names, (TLines{"eth0", "eth0:1", "eth0.5", "eth1"}));
  linux.GetVLANNames(names);
  EXPECT_EQ(names, TLines{"eth0.5"});
  TLines ips;
  linux.GetInterfaceIPList(ips);
  EXPECT_EQ(ips.front(), "eth0=192.168.1.10");

  TLines map;
  TLinuxConf::ParseAddressLines(
      {"ip address add dev eth0 local 10.0.0.1/24 label eth0:1", "ip link set eth0 up",
       "ip address add dev eth1 local 10.1.0.1/16", "ip address add dev eth2"},
      map);
  EXPECT_EQ(map, (TLines{"eth0:1=10.0.0.1/24", "eth1=10.1.0.1/16"}));
  EXPECT_EQ(TLinuxConf::FindNetworkIndex("10.1.9.9", map), 1);
  EXPECT_EQ(TLinuxConf::FindNetworkIndex("10.2.0.1", map), -1);
}

TEST_F(LinuxConfTest, ChatFileOfTheKxpLineLivesInTheLinuxSettings) {
  Make("KXP");
  Port* port = Config.InsertPortsSilent(nullptr, -1, 1);
  port->SetModemChatFile("ABORT BUSY\r\nOK AT");
  EXPECT_EQ(GetLinuxConf(Config)->GetRootFile(TLinuxConf::rfModemChat)->Lines(),
            (std::vector<std::string>{"ABORT BUSY", "OK AT"}));
  EXPECT_EQ(port->GetModemChatFile(), "ABORT BUSY\r\nOK AT\r\n");
}

// ---------------------------------------------------------------------------------------------
// Network settings

TEST_F(LinuxConfTest, WanInterfaceFollowsTheSortedList) {
  TLinuxConf_Network1& net = Make("KXH").Network();
  net.SetWANInterface("eth1");
  EXPECT_EQ(net.GetWANInterface(), "eth1");
  EXPECT_TRUE(net.HasWANInterface());
  EXPECT_TRUE(net.IsWANInterface("ETH1"));
  net.ClearWANInterfaces();
  EXPECT_EQ(net.GetWANInterface(), "");
  net.AddWANInterface("ppp0");
  net.AddWANInterface("eth2");
  EXPECT_EQ(net.GetWANInterface(), "eth2");  // the old current one is gone: first in order
  net.SetWANInterface(" ");
  EXPECT_EQ(net.WANInterfaces(), TLines{"ppp0"});
  net.SetWANInterface("-");
  EXPECT_FALSE(net.HasWANInterface());
}

TEST_F(LinuxConfTest, BridgesDecideWhichInterfacesTakePart) {
  TLinuxConf_Network1& net = Make("KXH").Network();
  ASSERT_EQ(net.GetInterfaceCount(), 4);  // eth0..eth2, br0
  TLinuxConf_Network_ethBrX* br0 = net.Bridges.GetItem(0);
  br0->Enabled = true;
  br0->Members = {"eth1"};
  // One member alone: the bridge is not active, its member takes part as itself.
  EXPECT_EQ(net.GetActiveInterface(3), nullptr);
  EXPECT_EQ(net.GetActiveInterface(1), net.Ethernet.GetItem(1));
  EXPECT_FALSE(net.HasBridgedEthernet());
  br0->Members = {"eth1", "ETH2"};
  EXPECT_EQ(net.GetActiveInterface(3), br0);
  EXPECT_EQ(net.GetActiveInterface(1), nullptr);
  EXPECT_EQ(net.FindBridgeOf("eth2"), br0);
  EXPECT_TRUE(net.HasBridgedEthernet());
  EXPECT_EQ(net.GetNthActiveInterface(1), br0);
  EXPECT_EQ(net.GetNthActiveInterface(2), nullptr);

  // A disabled interface keeps its map entries but takes no part.
  net.Ethernet.GetItem(0)->Enabled = false;
  net.Ethernet.GetItem(0)->SetAddress("10.0.0.1/24");
  br0->SetAddress("10.1.0.1/24");
  net.RebuildAddressMaps();
  EXPECT_EQ(net.GetActiveInterface(0), nullptr);
  EXPECT_EQ(net.AddressMap(), (TLines{"eth0=10.0.0.1", "br0=10.1.0.1"}));

  net.Ethernet.GetItem(0)->AdditionalAddresses().SetEntry(2, "10.0.2.1", 24);
  net.Ethernet.GetItem(0)->VLANs().SetEntry(7, "10.0.7.1", 24);
  EXPECT_EQ(net.FindAddressEntry("eth0:2")->Address, "10.0.2.1");
  EXPECT_EQ(net.FindAddressEntry("eth0.7")->Address, "10.0.7.1");
  EXPECT_EQ(net.FindAddressEntry("br0"), br0);
  EXPECT_EQ(net.FindAddressEntry("eth0.8"), nullptr);
  EXPECT_TRUE(net.InterfaceHasAddress("eth0", false));
  EXPECT_FALSE(net.InterfaceHasAddress("eth1", true));
  EXPECT_TRUE(net.InterfaceHasAddress("wlan0", true));
}

TEST_F(LinuxConfTest, ResetKeepsOneEthernetAndNamesTheAddedInterfaces) {
  TLinuxConf_Network1& net = Make("KXD").Network();
  ASSERT_EQ(net.Ethernet.Count(), 1);
  EXPECT_EQ(net.Scripts().GetItem(0)->GetPath(), "etc\\init.d\\S40network");
  EXPECT_EQ(net.ManagementInterfaces, TLines{"eth0"});
  TLinuxConf_Network_VifX* vif = net.AddVirtualInterface();
  EXPECT_EQ(vif->GetName(), "virtual0");
  EXPECT_EQ(vif->PrefixLength, 30);
  EXPECT_TRUE(vif->Enabled);
  TLinuxConf_Network_ethBrX* br = net.AddBridge();
  EXPECT_EQ(br->GetName(), "br0");
  EXPECT_FALSE(br->Enabled);
  EXPECT_EQ(net.AddSerialInterface()->InterfaceNumber, 0);
  EXPECT_EQ(net.AddSerialInterface()->GetInterfaceName(), "serial1");
  net.Reset();
  EXPECT_EQ(net.GetInterfaceCount(), 1);
  EXPECT_EQ(net.Serial.Count(), 0);

  // Without a configuration: the templates of the complete set and one Ethernet interface.
  TLinuxConf detached(nullptr);
  detached.Reset();
  EXPECT_EQ(detached.Network().GetInterfaceCount(), 1);
  EXPECT_FALSE(detached.GetNetworkScript(0)->Lines().empty());
}

TEST_F(LinuxConfTest, GenerateParseGenerateIsAFixedPoint) {
  TLinuxConf& linux = Make("KXF");
  // The program info file's time would differ from one second to the next.
  linux.LocalTime = [] { return std::tm{}; };
  TLinuxConf_Network1& net = linux.Network();
  net.HostName = "gw-north";
  TLinuxConf_SerialIF_data* serial = net.AddSerialInterface();
  serial->RemoteIP = "10.8.0.2";
  net.DefaultGateway = "10.8.0.2";
  linux.Terminals().GetOrAdd(2)->TerminalType = "vt220";
  linux.GenerateAll();
  std::vector<std::vector<std::string>> first;
  for (TLinuxConfFile* file : linux.GetFileList()->Items()) first.push_back(file->Lines());
  const std::vector<std::string> serialFile = serial->GetFile()->Lines();
  EXPECT_NE(serial->GetFile()->GetText().find("DEFAULT_ROUTE=\"yes\""), std::string::npos);

  linux.ParseAll();
  EXPECT_EQ(net.HostName, "gw-north");
  linux.GenerateAll();
  std::vector<std::vector<std::string>> second;
  for (TLinuxConfFile* file : linux.GetFileList()->Items()) second.push_back(file->Lines());
  EXPECT_EQ(second, first);
  EXPECT_EQ(serial->GetFile()->Lines(), serialFile);

  // A host name that could carry a second line never reaches the file.
  net.HostName = "gw\nreboot";
  linux.GenerateNetworkFiles();
  EXPECT_EQ(net.HostNameFile()->Lines(), TLines{"gw-north"});
}

}  // namespace
}  // namespace qor
