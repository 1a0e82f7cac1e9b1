#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "foundation/settings.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/snmp_settings.h"
#include "model/setup_data.h"

namespace qor {
namespace {

class ProgramConfTest : public testing::Test {
 protected:
  void SetUp() override {
    Config.GetProductSettings().SetProductCode("KXH");
    Config.Clear();
    Linux = GetLinuxConf(Config);
    ASSERT_NE(Linux, nullptr);
    Linux->LocalTime = [] {
      std::tm time{};
      time.tm_year = 2026 - 1900;
      time.tm_mon = 2;
      time.tm_mday = 7;
      time.tm_hour = 9;
      time.tm_min = 5;
      time.tm_sec = 3;
      return time;
    };
  }

  TLinuxConfFile* ConfFile() { return Linux->GetRootFile(TLinuxConf::rfQorConf); }
  void Parse(const TLines& Lines) {
    ConfFile()->AssignLines(Lines);
    Linux->ParseProgramConf();
  }

  TKXSetupData Config;
  TLinuxConf* Linux = nullptr;
};

TEST_F(ProgramConfTest, BothFilesHoldTheirKeysInTheFixedOrder) {
  TLinuxConf_Network1& net = Linux->Network();
  net.ClearWANInterfaces();
  net.AddWANInterface("ppp0");
  net.SetWANInterface("eth1");
  net.Ethernet.GetItem(1)->Gateway = "192.168.2.254";
  net.ManagementInterfaces = {"eth0", "eth1"};
  net.ManagementAccess = {"eth1=10.0.0.0/8,192.168.9.9"};
  net.FirewallLogging = true;
  Linux->NATEnabled = true;
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeDefault);
  Linux->SNMP().Enabled = false;
  // A disabled agent keeps its interface: this file is where it is kept.
  Linux->SNMP().AgentInterface = "eth0";
  Linux->GenerateQorConfFiles();

  const TSettings& settings = AppSettings();
  TLines info = {"binVer=4"};
  if (!settings.ExeName.empty()) info.push_back("exeName=" + settings.ExeName);
  if (!settings.ProgramVersion.empty())
    info.push_back("Qor.FileVersion=" + settings.ProgramVersion);
  info.push_back("time=07.03.2026 09:05:03");
  info.push_back("SetupDevice=KXH");
  if (!settings.UserName.empty()) info.push_back("UserName=" + settings.UserName);
  if (!settings.ComputerName.empty()) info.push_back("ComputerNetName=" + settings.ComputerName);
  EXPECT_EQ(Linux->GetRootFile(TLinuxConf::rfQorInfo)->Lines(), info);

  TLines conf = info;
  for (const char* line : {"WAN.Interface=eth1", "WAN.Interfaces=eth1,ppp0", "WAN.SplitAccess=0",
                           "Interface.eth1.GW=192.168.2.254", "Firewall.mode=manual",
                           "Firewall.NAT=1", "Firewall.ManagementInterface=eth0,eth1",
                           "Firewall.ManagementInterface.eth1.access=10.0.0.0/8,192.168.9.9",
                           "Firewall.WAN.BlockLocal=0", "Firewall.Logging=1", "snmp.enabled=0",
                           "snmp.AgentInterface=eth0"}) {
    conf.emplace_back(line);
  }
  EXPECT_EQ(ConfFile()->Lines(), conf);

  // Read back: the firewall script in mode 1 comes back manual; an interface without a line
  // loses its gateway.
  net.Ethernet.GetItem(0)->Gateway = "10.1.1.1";
  Linux->ParseProgramConf();
  EXPECT_EQ(Linux->GetFirewallScript()->GetMode(), TLinuxConfFile::kModeManual);
  EXPECT_EQ(net.Ethernet.GetItem(0)->Gateway, "");
  EXPECT_EQ(net.Ethernet.GetItem(1)->Gateway, "192.168.2.254");
  EXPECT_EQ(net.WANInterfaces(), (TLines{"eth1", "ppp0"}));
  EXPECT_EQ(net.GetWANInterface(), "eth1");
  EXPECT_EQ(net.ManagementAccess, TLines{"eth1=10.0.0.0/8,192.168.9.9"});
  EXPECT_TRUE(Linux->NATEnabled);
  EXPECT_TRUE(net.FirewallLogging);
  EXPECT_FALSE(Linux->SNMP().Enabled);
  EXPECT_EQ(Linux->SNMP().AgentInterface, "eth0");

  Linux->SNMP().Enabled = true;
  Linux->SNMP().AgentInterface = "eth0";
  Linux->SNMP().SetManagerNetblocks("10.0.0.0/8,192.168.5.0/24");
  net.ClearWANInterfaces();
  // The route switch of a tunnel stands between the management access and the block-local
  // switch, under the tunnel's place in the list.
  Linux->IPsec().Tunnels.AddItem()->RemotePeer = "198.51.100.6";  // disabled, not written
  TLinuxConf_IPsec_Item* tunnel = Linux->IPsec().Tunnels.AddItem();
  tunnel->Enabled = true;
  tunnel->RemotePeer = "198.51.100.7";
  tunnel->PreSharedKey = "s3cret";
  tunnel->SecurityAssociations = tunnel->SecurityPolicies = {"eth0=10.0.0.0/8"};
  tunnel->AddRoutesForSelf = true;
  Linux->GenerateQorConfFiles();
  const TLines& written = ConfFile()->Lines();
  EXPECT_EQ(IndexOfName(written, "WAN.Interfaces"), -1);
  EXPECT_EQ(TLines(written.end() - 7, written.end()),
            (TLines{"Firewall.ManagementInterface.eth1.access=10.0.0.0/8,192.168.9.9",
                    "IPSec.1.AddRoutesForSelf=1", "Firewall.WAN.BlockLocal=0", "Firewall.Logging=1",
                    "snmp.enabled=-1", "snmp.AgentInterface=eth0",
                    "snmp.ManagerNetblocks=10.0.0.0/8,192.168.5.0/24"}));
}

TEST_F(ProgramConfTest, OnlySafeManagerNetblocksAreWritten) {
  Linux->SNMP().Enabled = true;
  Linux->SNMP().SetManagerNetblocks("10.0.0.0/8 -j ACCEPT,192.168.5.0/24,10.0.0.1");
  Linux->GenerateQorConfFiles();
  EXPECT_EQ(GetValue(ConfFile()->Lines(), "snmp.ManagerNetblocks"), "192.168.5.0/24,10.0.0.1");
}

TEST_F(ProgramConfTest, SwitchesAndModesAreReadLeniently) {
  struct Case {
    std::string Enabled;
    bool Snmp;
    std::string Mode;
    uint8_t FileMode;
  };
  // clang-format off
  const Case cases[] = {
      {"-1",   true,  "Automatic", TLinuxConfFile::kModeAutomatic},
      {"1",    true,  "auto",      TLinuxConfFile::kModeAutomatic},
      {"TRUE", true,  "off",       TLinuxConfFile::kModeOff},
      {"yes",  false, "Manual",    TLinuxConfFile::kModeManual},
      {"0",    false, "",          TLinuxConfFile::kModeOff},
      {"",     false, "none",      TLinuxConfFile::kModeOff},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Enabled + " " + c.Mode);
    Parse({"snmp.enabled=" + c.Enabled, "snmp.AgentInterface=br0", "Firewall.mode=" + c.Mode,
           "Firewall.NAT=TrueValue", "Firewall.Logging=yes", "Firewall.ManagementInterface="});
    EXPECT_EQ(Linux->SNMP().Enabled, c.Snmp);
    EXPECT_EQ(Linux->SNMP().AgentInterface, "br0");
    EXPECT_EQ(Linux->GetFirewallScript()->GetMode(), c.FileMode);
    EXPECT_TRUE(Linux->NATEnabled);
    EXPECT_FALSE(Linux->Network().FirewallLogging);
    EXPECT_EQ(Linux->Network().ManagementInterfaces, TLines{"eth0"});
  }
}

TEST_F(ProgramConfTest, ValuesThatCouldBreakTheirLineOrKeyAreLeftOut) {
  Parse({"WAN.Interfaces=eth 1,eth2,x=y", "WAN.Interface=eth 1",
         "Firewall.ManagementInterface=eth0,a=b"});
  TLinuxConf_Network1& net = Linux->Network();
  net.Ethernet.GetItem(0)->Gateway = "10.0.0.1\nFirewall.mode=off";
  net.Ethernet.GetItem(1)->Gateway = "gateway";
  net.ManagementAccess = {"eth0=10.0.0.0/8\nFirewall.NAT=1"};
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
  Linux->GenerateQorConfFiles();
  const TLines first = ConfFile()->Lines();
  EXPECT_EQ(GetValue(first, "WAN.Interface"), "eth2");
  EXPECT_EQ(GetValue(first, "WAN.Interfaces"), "eth2");
  EXPECT_EQ(GetValue(first, "Firewall.ManagementInterface"), "eth0");
  EXPECT_EQ(GetValue(first, "Firewall.mode"), "automatic");
  EXPECT_EQ(GetValue(first, "Firewall.NAT"), "0");
  for (const auto& line : first) {
    EXPECT_EQ(line.find("Interface.eth"), std::string::npos) << line;
    EXPECT_EQ(line.find(".access"), std::string::npos) << line;
  }
  // What was left out stays out: a second round writes the same.
  Linux->ParseProgramConf();
  Linux->GenerateQorConfFiles();
  EXPECT_EQ(ConfFile()->Lines(), first);
}

}  // namespace
}  // namespace qor
