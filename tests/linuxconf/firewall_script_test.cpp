/*
 * Generates the firewall script from a whole configuration and checks which rules the network,
 * port, L2TP, IPsec and NAT settings lead to. SetUp gives a configuration in automatic mode with
 * one LAN interface and no WAN; a test changes settings through Net() and Linux, then calls
 * Generated(), which rebuilds the script and returns the part between the template's fixed lines.
 * Changes made after a call therefore show up only in the next one. Rules are compared as whole
 * lines or searched by fragments, and several tests check that a setting adds no rule.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "model/general_settings.h"

namespace qor {
namespace {

// Linux is fetched from Config and not owned here.
class FirewallScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    Config.GetProductSettings().SetProductCode("KXP");
    Config.Clear();
    Linux = GetLinuxConf(Config);
    // A fatal failure in SetUp makes the framework skip the test body, so Linux isn't used when
    // null.
    ASSERT_NE(Linux, nullptr);
    Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
    Net().Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
    // Tests that need a WAN add their own, so a rule for one can be traced to the test.
    Net().ClearWANInterfaces();
    Net().RebuildAddressMaps();
  }

  TLinuxConf_Network1& Net() { return Linux->Network(); }

  // Adds one TCP server port. Interface may be a plain name such as "eth0", or a form like
  // "pppX(anna)" or "ipsec0:eth0", which the script treats differently.
  Port* AddServer(int TcpPort, const char* Interface, const char* Ip = "0.0.0.0") {
    Port* port = Config.InsertPortsSilent(nullptr, -1, 1);
    port->SetProtocol(2);
    port->SetCommunicationMode(5);
    // Value-initialised, so the fields not set below are zero. The port gets the finished
    // structure in one call.
    TPortTcpIpConf tcp{};
    TcpIpConfSetIP(tcp, Ip);
    TcpIpConfSetPort(tcp, static_cast<uint16_t>(TcpPort));
    port->SetTcpIp(tcp);
    port->InterfaceName = Interface;
    return port;
  }

  // The generated lines: those between the template's loopback rules and its closing echo.
  TLines Generated() {
    // Runs the generation on each call, so a test can change a setting and compare the new result
    // with the old.
    Linux->GenerateFirewallScript();
    const TLines& lines = Linux->GetFirewallScript()->Lines();
    int from = IndexOfText(lines, "    /usr/sbin/ip6tables -t filter -A OUTPUT -o lo -j ACCEPT");
    int to = IndexOfText(lines, "    echo \"OK\"");
    EXPECT_GE(from, 0);
    EXPECT_GT(to, from);
    return TLines(lines.begin() + from + 2, lines.begin() + to - 1);
  }

  TKXSetupData Config;
  TLinuxConf* Linux = nullptr;
};

// The part that log and accept lines share; the target is appended where it is used.
const std::string kSSHEth0 =
    "    /usr/sbin/iptables -t filter -A INPUT -i eth0 -s 192.168.1.0/24 -d 192.168.1.10 -p tcp "
    "--dport 22 --sport 1024:65535 -m conntrack --ctstate NEW";

TEST_F(FirewallScriptTest, SshAndServiceRulesOfALanInterface) {
  // Puts default NTP settings in place; the expected list holds no rule for them.
  Linux->NTP() = TLinuxConf_NTP();
  AddServer(502, "eth0");
  // The same interface and port again adds nothing.
  AddServer(502, "eth0");
  // No line for port 503 is expected: this interface name gives no rule of its own.
  AddServer(503, "pppX(anna)");
  // The complete block is compared, so the blank separators and the order of the sections are
  // fixed as well.
  EXPECT_EQ(Generated(),
            (TLines{"    # Allow ping",
                    "    /usr/sbin/iptables -t filter -A INPUT -p icmp --icmp-type echo-request -j "
                    "ACCEPT",
                    "", "    # Allow sessions already established",
                    "    /usr/sbin/iptables -t filter -A INPUT -m conntrack --ctstate "
                    "RELATED,ESTABLISHED -j ACCEPT",
                    "", "    # Allow services for (eth0) - SSH", kSSHEth0 + " -j ACCEPT", "",
                    "    # Allow services for LAN(eth0) - DNS",
                    "    /usr/sbin/iptables -t filter -A INPUT -i eth0 -s 192.168.1.0/24 -d "
                    "192.168.1.10 -p udp --dport 53 -m conntrack --ctstate NEW -j ACCEPT",
                    "", "", "",
                    "    # Restrict the number of parallel connections to a server per client IP "
                    "address (or client address block)",
                    "    /usr/sbin/iptables -t filter -A INPUT -i eth0 -p tcp --syn --dport 502 -m "
                    "connlimit --connlimit-above 50 -j DROP",
                    "    # Allow services for (eth0) - port 502",
                    "    /usr/sbin/iptables -t filter -A INPUT -i eth0 -s 192.168.1.0/24 -d "
                    "192.168.1.10 -p tcp --dport 502 --sport 1024:65535 -m conntrack --ctstate "
                    "NEW -j ACCEPT",
                    ""}));
}

// Manual and default mode leave the lines alone, off mode replaces them by another template, and
// automatic mode starts from the template anew.
TEST_F(FirewallScriptTest, ModesOtherThanAutomatic) {
  TLinuxConfFile& script = *Linux->GetFirewallScript();
  script.AssignLines({"#!/bin/sh", "# edited by hand"});
  for (uint8_t mode : {TLinuxConfFile::kModeManual, TLinuxConfFile::kModeDefault}) {
    script.SetMode(mode);
    Linux->GenerateFirewallScript();
    EXPECT_EQ(script.Lines(), (TLines{"#!/bin/sh", "# edited by hand"}));
  }
  script.SetMode(TLinuxConfFile::kModeOff);
  Linux->GenerateFirewallScript();
  // A second file object loads the off template on its own to compare against. It gets its
  // configuration before the reload.
  TLinuxConfFile off("x", "S39IPTABLES_OFF");
  off.SetConfiguration(&Config);
  off.ReloadTemplate();
  EXPECT_EQ(script.Lines(), off.Lines());

  // A template without the marker gets no rules.
  auto old = SetTemplateProvider([](std::string_view, std::string_view, TLines& Lines) {
    // Stands in for the stored templates and reports success, so the generator works on these
    // three lines.
    Lines = {"#!/bin/sh", "start() {", "}"};
    return true;
  });
  // The script still holds the off template here, so the expected lines show that automatic mode
  // loaded the template again.
  script.SetMode(TLinuxConfFile::kModeAutomatic);
  Linux->GenerateFirewallScript();
  // The provider is not part of the fixture, so it is put back before the check, or later tests
  // would read this short template.
  SetTemplateProvider(old);
  EXPECT_EQ(script.Lines(), (TLines{"#!/bin/sh", "start() {", "}"}));
}

TEST_F(FirewallScriptTest, SshBlocksOncePerRule) {
  Net().Ethernet.Clear();
  TLinuxConf_Network1& net = Net();
  // Brings back a single Ethernet entry after the list was emptied; the assertion guards the
  // access to item 0.
  net.Reset();
  ASSERT_EQ(net.Ethernet.Count(), 1);
  net.Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
  // This entry is addressed as "virtual0" below.
  net.Virtual.AddInterface(0, "10.9.0.1", 30);
  net.RebuildAddressMaps();
  // eth0 stands twice and must give one block; the pppX entry gives none.
  net.ManagementInterfaces = {"eth0", "virtual0", "eth0", "pppX(anna)"};
  net.ManagementAccess = {"eth0=10.1.1.1", "virtual0=10.1.1.1"};
  net.FirewallLogging = true;
  const TLines lines = Generated();
  // Counts lines, not occurrences, and is bound to the first result; the later generation is kept
  // in a variable of its own.
  auto count = [&lines](const std::string& Part) {
    int n = 0;
    for (const auto& line : lines) n += line.find(Part) != std::string::npos ? 1 : 0;
    return n;
  };
  // eth0 and virtual0 with a LOG and an ACCEPT line each: 2 x 2 = 4.
  EXPECT_EQ(count("--dport 22 "), 4);  // two rules, each with its log line
  EXPECT_EQ(count("-i eth0 -s 10.1.1.1 -d 192.168.1.10 -p tcp --dport 22"), 2);
  EXPECT_EQ(count("-i virtual0 -s 10.1.1.1 -d 10.9.0.1 -p tcp --dport 22"), 2);
  EXPECT_EQ(count("-j LOG --log-level info --log-prefix \"SSH \""), 2);
  EXPECT_EQ(count("pppX"), 0);

  // Without a valid address eth0 is reached from anywhere.
  net.Ethernet.GetItem(0)->Address.clear();
  net.ManagementInterfaces = {"eth0"};
  const TLines any = Generated();
  // The interface part of the caption is empty, which leaves two blanks before the dash.
  EXPECT_NE(IndexOfText(any, "    # Allow services for  - SSH"), -1);
}

TEST_F(FirewallScriptTest, L2TPServerAndIPsecOnTheWanInterfaces) {
  Net().AddWANInterface("eth1");
  Net().AddWANInterface("ppp0");
  Linux->L2TP().LNS().Enabled = true;
  // Differs from the standard L2TP port 1701, so the rule below shows that the setting is used.
  Linux->L2TP().Port = 1702;
  TLines lines = Generated();
  // Each WAN gets its own block, open to any source, since a remote client's address isn't known
  // beforehand.
  for (const char* wan : {"eth1", "ppp0"}) {
    EXPECT_NE(IndexOfText(lines, fmt::format("    # Allow services for ({}) - L2TP", wan)), -1);
    EXPECT_NE(IndexOfText(lines, fmt::format("    /usr/sbin/iptables -t filter -A INPUT -i {} -p "
                                             "udp --dport 1702 -m conntrack --ctstate NEW -j "
                                             "ACCEPT",
                                             wan)),
              -1);
  }

  // An IPsec service without source opens every remote network of its policy on every WAN.
  Linux->L2TP().LNS().Enabled = false;
  TLinuxConf_IPsec_Item* tunnel = Linux->IPsec().Tunnels.AddItem();
  tunnel->Enabled = true;
  tunnel->RemotePeer = "198.51.100.7";
  // The local interface stands before the equals sign, the remote networks after it, separated by
  // commas.
  tunnel->SecurityPolicies = {"eth0=10.0.0.0/8,172.16.0.0/12"};
  AddServer(2404, "ipsec0:eth0");
  lines = Generated();
  EXPECT_NE(IndexOfText(lines, "    # Allow services for WAN - ISAKMP"), -1);
  EXPECT_NE(IndexOfText(lines,
                        "    /usr/sbin/iptables -t filter -A INPUT -i ppp0 -p udp --dport "
                        "4500 -m conntrack --ctstate NEW -j ACCEPT "),
            -1);
  int rules = 0;
  for (const char* wan : {"eth1", "ppp0"}) {
    for (const char* remote : {"10.0.0.0/8", "172.16.0.0/12"}) {
      // The policy match lets through only packets that arrived through IPsec, though the rule
      // names the WAN interface. The comparison adds 1 for a line found and 0 otherwise.
      rules += IndexOfText(lines, fmt::format("    /usr/sbin/iptables -t filter -A INPUT -i {} -m "
                                              "policy --dir in --pol ipsec -s {} -d 192.168.1.10 "
                                              "-p tcp --dport 2404 --sport 1024:65535 -m "
                                              "conntrack --ctstate NEW -j ACCEPT",
                                              wan, remote)) >= 0;
    }
  }
  // Two WANs times two remote networks; a missing combination lowers the sum.
  EXPECT_EQ(rules, 4);
  // The caption drops the index: "ipsec0:eth0" is shown as "ipsec:eth0".
  EXPECT_NE(IndexOfText(lines, "    # Allow services for (ipsec:eth0) - port 2404"), -1);
}

TEST_F(FirewallScriptTest, WhatTheOtherFilesLeaveOutOpensNothing) {
  Net().AddWANInterface("eth1");
  Linux->NATEnabled = true;
  // A range dns.conf does not hold, a VLAN its start script does not create, a 1:1 entry no
  // interface routes, one whose route is left out (a network behind a host): none of them is
  // read back, so none gets a rule.
  Net().Ethernet.GetItem(0)->DHCPRanges = {"dhcp-range=eth0,192.168.1.50,nonsense,12h"};
  // VLAN 5 would appear as eth0.5, the name searched for below.
  Net().Ethernet.GetItem(0)->VLANs().SetEntry(5, "172.16.5.1", 32);
  // An entry reads inner=outer. The first has an inner address outside eth0's network, the second
  // maps a single host to a whole network.
  Net().NAT11 = {"172.31.0.1=203.0.113.9", "192.168.1.1=10.99.5.0/24"};
  const TLines lines = Generated();
  // Searches all generated lines, comments included, so not even a caption without its rule may
  // remain.
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("DHCP"), std::string::npos) << line;
    EXPECT_EQ(line.find("eth0.5"), std::string::npos) << line;
    EXPECT_EQ(line.find("203.0.113.9"), std::string::npos) << line;
    EXPECT_EQ(line.find("10.99.5.0"), std::string::npos) << line;
  }
}

TEST_F(FirewallScriptTest, NATRulesFollowTheInterfacesThatRouteThem) {
  // A read gives the entries back interface by interface: the rules come in that order, so a
  // second generation writes them alike.
  Net().AddWANInterface("eth1");
  Linux->NATEnabled = true;
  Net().AddEthernet();
  Net().Ethernet.GetItem(1)->SetAddress("10.20.0.1/16");
  Net().RebuildAddressMaps();
  // Entered against the interface order: the network of the second interface comes first, the host
  // of the first one last.
  Net().NAT11 = {"10.20.5.0/24=10.99.5.0/24", "192.168.1.1=192.168.1.77"};
  auto ruleTargets = [this] {
    TLines targets;
    for (const auto& line : Generated()) {
      // Keeps the text from "-d " on, so the comparison covers the outer address, the target and
      // the inner address.
      if (line.find("PREROUTING") != std::string::npos)
        targets.push_back(line.substr(line.find("-d ")));
    }
    return targets;
  };
  // The order is that of the interfaces, not of the entries. A host pair becomes DNAT, a network
  // pair NETMAP.
  const TLines expected = {"-d 192.168.1.77 -j DNAT --to-destination 192.168.1.1",
                           "-d 10.99.5.0/24 -j NETMAP --to 10.20.5.0/24"};
  EXPECT_EQ(ruleTargets(), expected);
  // Writes the configuration out and reads it back. If the rules followed the entry order, reading
  // could reorder them and the next script would differ.
  Linux->GenerateAll();
  Linux->ParseAll();
  EXPECT_EQ(ruleTargets(), expected);
}

TEST_F(FirewallScriptTest, BlockLocalAndNat) {
  Net().AddWANInterface("eth1");
  Net().BlockLocalToWAN = true;
  Linux->NATEnabled = true;
  TLines lines = Generated();
  EXPECT_NE(IndexOfText(lines,
                        "    /usr/sbin/iptables -t filter -A FORWARD -o eth1 -d "
                        "240.0.0.0/4 -j DROP"),
            -1);
  // An empty 1:1 map writes neither its comment nor the ARP proxy.
  EXPECT_EQ(IndexOfText(lines, "    # 1:1 SNAT, DNAT and NETMAP rules"), -1);
  EXPECT_EQ(IndexOfText(lines, "    # 1:1 needs ARP proxy support"), -1);

  // A pair given twice gets its rules once, as it gets its route once.
  Net().NAT11 = {"192.168.1.20=203.0.113.20,203.0.113.20", "192.168.1.0/24=203.0.113.0/24",
                 "192.168.1.30=1.2.3.4;reboot"};
  lines = Generated();
  // Each accepted pair gives two rules, PREROUTING towards the inner address and POSTROUTING for
  // the way out. The ARP proxy lines follow once for all pairs.
  const TLines expected = {
      "    # 1:1 SNAT, DNAT and NETMAP rules",
      "    /usr/sbin/iptables -t nat -A PREROUTING -d 203.0.113.20 -j DNAT --to-destination "
      "192.168.1.20",
      "    /usr/sbin/iptables -t nat -A POSTROUTING -s 192.168.1.20 -j SNAT --to-source "
      "203.0.113.20",
      "    /usr/sbin/iptables -t nat -A PREROUTING -d 203.0.113.0/24 -j NETMAP --to "
      "192.168.1.0/24",
      "    /usr/sbin/iptables -t nat -A POSTROUTING -s 192.168.1.0/24 -j NETMAP --to "
      "203.0.113.0/24",
      // The unsafe entry's route is left out, so it has no rules either.
      "    # 1:1 needs ARP proxy support",
      "    /bin/echo 1 > /proc/sys/net/ipv4/conf/all/proxy_arp"};
  // Finds the block by its caption; the two assertions then keep the slice below inside the lines.
  const int at = IndexOfText(lines, expected.front());
  ASSERT_GE(at, 0);
  ASSERT_LE(static_cast<size_t>(at) + expected.size(), lines.size());
  EXPECT_EQ(TLines(lines.begin() + at, lines.begin() + at + std::ssize(expected)), expected);
}

}  // namespace
}  // namespace qor
