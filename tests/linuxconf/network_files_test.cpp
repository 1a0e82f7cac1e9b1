/*
 * Drives the network settings through generation and parsing, and compares the lines of the
 * resulting files and the settings read back from them. A test calls Make to choose a product and
 * reset the shared Config, edits the returned network object or the lines of its files, then calls
 * Generate to write lines from settings or Parse to fill settings from lines. Make has to run
 * first, because the helpers reach the network through the Linux pointer it sets. Many tests close
 * with ExpectFixedPoint, which catches whatever the writer produces and the reader does not
 * understand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"

namespace qor {
namespace {

class NetworkFilesTest : public testing::Test {
 protected:
  // The product code is set before Clear, so the reset runs with the product already chosen. Tests
  // that loop call this once per case and take the returned reference anew, so settings of one
  // case do not reach the next.
  TLinuxConf_Network1& Make(const std::string& Product) {
    Config.GetProductSettings().SetProductCode(Product);
    Config.Clear();
    Linux = GetLinuxConf(Config);
    EXPECT_NE(Linux, nullptr);
    return Linux->Network();
  }

  // Returns copies of the lines, so a result stays as it was while later Parse and Generate calls
  // change the files. The four single files come first and the scripts follow in their own order,
  // which lets two results be compared by position.
  std::vector<TLines> NetworkFiles() const {
    TLinuxConf_Network1& net = Linux->Network();
    std::vector<TLines> files = {net.HostNameFile()->Lines(), net.DnsConf()->Lines(),
                                 net.ResolvConf()->Lines(), net.Hosts()->Lines()};
    for (TLinuxConfFile* script : net.Scripts().Items()) files.push_back(script->Lines());
    return files;
  }

  // The lines of a start script between its block markers, markers included.
  static TLines Block(const TLinuxConfFile& Script, const std::string& Begin,
                      const std::string& End) {
    // Markers must match a whole line. A missing Begin gives an empty block, and a missing End
    // gives everything up to the end of the script. An empty End stops at the first blank line,
    // which suits sections that have no closing marker.
    TLines block;
    bool in = false;
    for (const auto& line : Script.Lines()) {
      if (line == Begin) in = true;
      if (in) block.push_back(line);
      if (in && line == End) break;
    }
    return block;
  }

  // Generation, parsing and generation again give the same files.
  void ExpectFixedPoint() {
    // Generating first brings templates or hand-edited lines into the writer's form, so two
    // generated states are compared. Parse in between replaces settings with what the files say,
    // so a setting that the files carry wrongly shows up as a difference. Afterwards the network
    // object holds the parsed values, not those the test assigned.
    TLinuxConf_Network1& net = Linux->Network();
    net.Generate();
    const std::vector<TLines> first = NetworkFiles();
    net.Parse();
    net.Generate();
    EXPECT_EQ(NetworkFiles(), first);
  }

  TKXSetupData Config;
  // Null until Make has run; the helpers use it without a check.
  TLinuxConf* Linux = nullptr;
};

TEST_F(NetworkFilesTest, AResetConfigurationReadsItsTemplatesAndRegeneratesThem) {
  // The six products start from the same template values, so one set of expectations serves them
  // all, and the trace names the product that fails.
  for (const char* product : {"KXH", "KXP", "KXQ", "KXS", "QJN", "KXF"}) {
    SCOPED_TRACE(product);
    TLinuxConf_Network1& net = Make(product);
    EXPECT_EQ(net.HostName, "gateway");
    EXPECT_EQ(net.Domain, "lan");
    EXPECT_EQ(net.DHCPLeaseMax, "100");
    EXPECT_EQ(net.NameServers, (TLines{"8.8.8.8", "1.1.1.1"}));
    EXPECT_EQ(net.Ethernet.GetItem(0)->GetAddressText(), "192.168.1.1/24");
    EXPECT_TRUE(net.StaticHosts.empty());
    EXPECT_EQ(Linux->GetInterfaceAddress("eth0"), "192.168.1.1/24");
    ExpectFixedPoint();
  }
}

TEST_F(NetworkFilesTest, ABridgeVLANFiltersItsMembersInTheOrderAReadGivesThem) {
  TLinuxConf_Network1& net = Make("KXH");
  TLinuxConf_Network_ethBrX* br0 = net.Bridges.GetItem(0);
  br0->Enabled = true;
  // The members are given in reverse on purpose. Reading collects them script by script, eth1
  // before eth2, so filters written in the order of this list would change places after a parse
  // and break the fixed point.
  br0->Members = {"eth2", "eth1"};
  br0->SetAddress("10.20.0.1/16");
  br0->VLANs().SetEntry(7, "10.7.0.1", 24);
  net.Generate();
  TLines filters;
  // Collecting over every file, not just one script, also shows that each filter is written once
  // in total.
  for (const auto& file : NetworkFiles()) {
    for (const auto& line : file) {
      if (line.find("--vlan-id 7") != std::string::npos) filters.push_back(line);
    }
  }
  EXPECT_EQ(filters,
            (TLines{"/sbin/ebtables -t broute -A BROUTING -i eth1 -p 0x8100 --vlan-id 7 -j DROP",
                    "/sbin/ebtables -t broute -A BROUTING -i eth2 -p 0x8100 --vlan-id 7 -j DROP"}));
  ExpectFixedPoint();
}

TEST_F(NetworkFilesTest, EveryKindOfSettingReachesTheFilesAndReadsBack) {
  TLinuxConf_Network1& net = Make("KXH");
  // These stop the test at once on a wrong count, because the items up to index 2 and the bridge
  // at index 0 are relied on below.
  ASSERT_EQ(net.Ethernet.Count(), 3);
  ASSERT_EQ(net.Bridges.Count(), 1);
  net.HostName = "rtu7";
  net.Domain = "plant.example";
  net.NameServers = {"192.0.2.53"};
  // The extra spaces shrink to one in the hosts file. The localhost entry repeats one of the
  // system's own lines, so it must appear there once and must not come back as a static host.
  net.StaticHosts = {"10.0.0.9   historian   hist", "127.0.0.1  localhost"};
  net.DefaultGateway = "192.168.1.254";
  TLinuxConf_Network_ethX* eth0 = net.Ethernet.GetItem(0);
  eth0->SetAddress("192.168.1.10/24");
  // The entry number becomes part of the name: address 1 is labelled eth0:1, and VLAN 5 below
  // becomes eth0.5.
  eth0->AdditionalAddresses().SetEntry(1, "10.0.0.1", 24);
  eth0->VLANs().SetEntry(5, "172.16.5.1", 24);
  eth0->DHCPRanges = {"dhcp-range=eth0,192.168.1.100,192.168.1.150,12h",
                      "dhcp-range=eth0.5,172.16.5.10,172.16.5.20,12h"};
  TLinuxConf_Network_ethBrX* br0 = net.Bridges.GetItem(0);
  br0->Enabled = true;
  br0->Members = {"eth1", "eth2"};
  br0->SetAddress("10.20.0.1/16");
  // Forward delay and maximum age are not set here, so the 15 and 20 expected in the script below
  // are values the settings already had.
  br0->STPSettings.Enabled = true;
  br0->STPSettings.BridgePriority = 100;
  br0->STPSettings.HelloTime = 3;
  br0->VLANs().SetEntry(7, "10.7.0.1", 24);
  // A member's own range is not written: the bridge serves that network.
  net.Ethernet.GetItem(1)->DHCPRanges = {"dhcp-range=eth1,10.1.0.5,10.1.0.9,12h"};
  net.StaticRoutes = {"192.168.1.1=10.50.0.0/16,10.60.0.0/16", "10.20.0.9=10.70.0.0/16"};
  net.NAT11 = {"192.168.1.1=192.168.1.77", "10.20.5.0/24=10.99.5.0/24"};
  TLinuxConf_Network_VifX* vif = net.AddVirtualInterface();
  vif->SetAddress("10.200.0.1/32");

  net.Generate();
  EXPECT_EQ(net.HostNameFile()->Lines(), TLines{"rtu7"});
  const TLines& dns = net.DnsConf()->Lines();
  EXPECT_EQ(GetValue(dns, "domain"), "plant.example");
  EXPECT_EQ(GetValue(dns, "local"), "/plant.example/");
  EXPECT_EQ(GetValue(dns, "interface"), "lo,eth0,br0,virtual0,eth0.5,br0.7");
  EXPECT_EQ(GetValue(dns, "listen-address"),
            "127.0.0.1,192.168.1.10,10.20.0.1,10.200.0.1,172.16.5.1,10.7.0.1");
  // This path goes with a usable name server in the settings; without one the file of the PPP
  // connection is named instead.
  EXPECT_EQ(GetValue(dns, "resolv-file"), "/etc/resolv.conf");
  EXPECT_EQ(TLines(dns.end() - 2, dns.end()),
            (TLines{"dhcp-range=eth0,192.168.1.100,192.168.1.150,12h",
                    "dhcp-range=eth0.5,172.16.5.10,172.16.5.20,12h"}));
  EXPECT_EQ(net.ResolvConf()->Lines(), TLines{"nameserver 192.0.2.53"});
  // The system's own lines come after the static ones, each once.
  EXPECT_EQ(net.Hosts()->Lines(),
            (TLines{"10.0.0.9 historian hist", "127.0.0.1 localhost",
                    "127.127.1.0 ntp_local_server", "192.168.1.10 rtu7", "10.20.0.1 rtu7",
                    "10.200.0.1 rtu7", "172.16.5.1 rtu7", "10.7.0.1 rtu7"}));

  const TLinuxConfFile& s40 = *net.Scripts().GetItem(0);
  // The virtual interface is written into the first script. Its device has to be created before an
  // address can be added to it.
  EXPECT_EQ(Block(s40, "# VIRTUAL BEGIN", "# VIRTUAL END"),
            (TLines{"# VIRTUAL BEGIN", "", "ip tuntap add dev virtual0 mode tun",
                    "ip address add dev virtual0 local 10.200.0.1/32", "ip link set virtual0 up",
                    "# Routes", "", "# VIRTUAL END"}));
  EXPECT_EQ(Block(s40, "# ETH0 BEGIN", "# ETH0 END"),
            (TLines{"# ETH0 BEGIN",
                    "ip address add dev eth0 local 192.168.1.10/24",
                    "ip link set eth0 up",
                    "",
                    "# additional addresses",
                    "ip address add dev eth0 local 10.0.0.1/24 label eth0:1",
                    "",
                    "# VLAN",
                    "ip link add link eth0 name eth0.5 txqueuelen 1000 type vlan id 5",
                    "ip address add dev eth0.5 local 172.16.5.1/24",
                    "ip link set eth0.5 up",
                    "",
                    "# Routes for 1:1 NAT",
                    "ip route add 192.168.1.77/32 via 192.168.1.1 dev eth0 # 1:1 NAT",
                    "# Routes",
                    "ip route add default via 192.168.1.254",
                    "ip route add 10.50.0.0/16 via 192.168.1.1",
                    "ip route add 10.60.0.0/16 via 192.168.1.1",
                    "",
                    "# ETH0 END"}));
  // VLAN 7 gets a bridge of its own, br0.7, with the same spanning tree values as br0. In the
  // BROUTING chain DROP means that a frame is not bridged but handed to routing, so frames tagged
  // 7 bypass br0 and can reach the VLAN interfaces of the members.
  EXPECT_EQ(Block(s40, "# BR0 BEGIN", "# BR0 END"),
            (TLines{"# BR0 BEGIN",
                    "brctl addbr br0",
                    "brctl stp br0 on",
                    "brctl setbridgeprio br0 100",
                    "brctl setfd br0 15",
                    "brctl sethello br0 3",
                    "brctl setmaxage br0 20",
                    "ip address add dev br0 local 10.20.0.1/16",
                    "ip link set br0 promisc on",
                    "ip link set br0 up",
                    "",
                    "# additional addresses",
                    "",
                    "# VLAN",
                    "brctl addbr br0.7",
                    "brctl stp br0.7 on",
                    "brctl setbridgeprio br0.7 100",
                    "brctl setfd br0.7 15",
                    "brctl sethello br0.7 3",
                    "brctl setmaxage br0.7 20",
                    "ip address add dev br0.7 local 10.7.0.1/24",
                    "ip link set br0.7 promisc on",
                    "ip link set br0.7 up",
                    "/sbin/ebtables -t broute -A BROUTING -i eth1 -p 0x8100 --vlan-id 7 -j DROP",
                    "/sbin/ebtables -t broute -A BROUTING -i eth2 -p 0x8100 --vlan-id 7 -j DROP",
                    "",
                    "# Routes for 1:1 NAT",
                    "ip route add 10.99.5.0/24 via 10.20.0.1 dev br0 # 1:1 NAT NETMAP 10.20.5.0/24",
                    "# Routes",
                    "ip route add 10.70.0.0/16 via 10.20.0.9",
                    "# BR0 END"}));
  // Each member joins the bridge in its own script.
  EXPECT_EQ(Block(*net.Scripts().GetItem(2), "# BR0 BEGIN", "# BR0 END"),
            (TLines{"# BR0 BEGIN", "brctl addif br0 eth2", "", "# VLAN",
                    "ip link add link eth2 name eth2.7 txqueuelen 1000 type vlan id 7",
                    "ip link set eth2.7 up", "brctl addif br0.7 eth2.7", "", "# BR0 END"}));
  // No down lines: the marker goes.
  for (TLinuxConfFile* script : net.Scripts().Items()) {
    EXPECT_EQ(IndexOfText(script->Lines(), "#STOPCONFIG"), -1);
  }

  // The pointers eth0 and br0 are used again after this call, so the test relies on Parse
  // refilling those interface objects in place. The virtual interface is fetched anew.
  net.Parse();
  EXPECT_EQ(net.HostName, "rtu7");
  EXPECT_EQ(net.Domain, "plant.example");
  EXPECT_EQ(net.DefaultGateway, "192.168.1.254");
  EXPECT_EQ(net.StaticHosts, TLines{"10.0.0.9 historian hist"});
  EXPECT_EQ(net.StaticRoutes,
            (TLines{"192.168.1.1=10.50.0.0/16,10.60.0.0/16", "10.20.0.9=10.70.0.0/16"}));
  // Gateways is worked out from the static routes and grouped by interface. Neither the default
  // gateway nor the gateway of a 1:1 NAT route is listed in it.
  EXPECT_EQ(net.Gateways, (TLines{"eth0=192.168.1.1", "br0=10.20.0.9"}));
  EXPECT_EQ(net.NAT11, (TLines{"192.168.1.1=192.168.1.77", "10.20.5.0/24=10.99.5.0/24"}));
  EXPECT_EQ(eth0->DHCPRanges.size(), 2u);
  EXPECT_TRUE(net.Ethernet.GetItem(1)->DHCPRanges.empty());
  EXPECT_EQ(br0->Members, (TLines{"eth1", "eth2"}));
  EXPECT_TRUE(br0->STPSettings.Enabled);
  EXPECT_EQ(br0->STPSettings.BridgePriority, 100);
  EXPECT_EQ(br0->STPSettings.HelloTime, 3);
  EXPECT_EQ(br0->VLANs().GetSubIfName(0), "br0.7");
  ASSERT_EQ(net.Virtual.Count(), 1);
  EXPECT_EQ(net.Virtual.GetItem(0)->GetAddressText(), "10.200.0.1/32");
  EXPECT_EQ(Linux->GetInterfaceAddress("eth0:1"), "10.0.0.1/24");
  ExpectFixedPoint();
}

TEST_F(NetworkFilesTest, SplitAccessNumbersItsTablesFromOneInEveryGeneration) {
  TLinuxConf_Network1& net = Make("KXH");
  net.Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
  net.Ethernet.GetItem(1)->SetAddress("10.1.0.2/24");
  // Only eth1 is given a gateway of its own, and it appears in the default route of table T1.
  net.Ethernet.GetItem(1)->Gateway = "10.1.0.1";
  net.Ethernet.GetItem(2)->SetAddress("10.2.0.2/24");
  net.ClearWANInterfaces();
  net.AddWANInterface("eth1");
  net.AddWANInterface("eth2");
  net.SplitAccess = true;
  // The second round guards the numbering: a counter that ran on from the first would give T3 and
  // T4 instead of T1 and T2.
  for (int round = 0; round < 2; ++round) {
    net.Generate();
    const TLines block = Block(*net.Scripts().GetItem(1), "# Policy Routing", "");
    EXPECT_EQ(
        block,
        (TLines{"# Policy Routing", "ip route add 10.1.0.0/24 dev eth1 src 10.1.0.2 table T1",
                "ip route add default via 10.1.0.1 table T1", "ip rule add from 10.1.0.2 table T1",
                "ip rule add 192.168.1.0/24 dev eth0 table T1",
                "ip rule add 10.2.0.0/24 dev eth2 table T1",
                "ip route add 127.0.0.0/8 dev lo table T1", ""}));
    // Index 0 is the heading. With at(), a missing block raises an exception instead of reading
    // past the end.
    EXPECT_EQ(Block(*net.Scripts().GetItem(2), "# Policy Routing", "").at(1),
              "ip route add 10.2.0.0/24 dev eth2 src 10.2.0.2 table T2");
  }
  // The policy lines carry a table and so leave the static routes alone.
  net.Parse();
  EXPECT_TRUE(net.StaticRoutes.empty());
  EXPECT_EQ(net.DefaultGateway, "");
  ExpectFixedPoint();
}

TEST_F(NetworkFilesTest, ADisabledInterfaceGetsAnEmptyBlock) {
  TLinuxConf_Network1& net = Make("KXH");
  net.Ethernet.GetItem(1)->SetAddress("10.1.0.2/24");
  net.Ethernet.GetItem(1)->Enabled = false;
  net.Generate();
  // Left as it was, the old block would go on configuring the interface on the device.
  EXPECT_EQ(Block(*net.Scripts().GetItem(1), "# ETH1 BEGIN", "# ETH1 END"),
            (TLines{"# ETH1 BEGIN", "# ETH1 END"}));
  EXPECT_EQ(IndexOfText(net.Scripts().GetItem(1)->Lines(), "ip link set eth1 up"), -1);
  // This also parses the empty block, so the address check that follows shows that a read does not
  // wipe the address of a disabled interface.
  ExpectFixedPoint();
  // The address stays in the settings for when the interface is switched on again.
  EXPECT_EQ(net.Ethernet.GetItem(1)->GetAddressText(), "10.1.0.2/24");
}

TEST_F(NetworkFilesTest, AVirtualInterfaceWithoutAddressIsNotWritten) {
  TLinuxConf_Network1& net = Make("KXH");
  // A prefix length is set but no address, so the interface exists in the settings with nothing
  // usable to write.
  net.AddVirtualInterface()->PrefixLength = 32;
  net.Generate();
  // It could not be read back: the next parse would lose it, and the script would change.
  EXPECT_EQ(IndexOfText(net.Scripts().GetItem(0)->Lines(), "# VIRTUAL BEGIN"), -1);
  ExpectFixedPoint();
}

TEST_F(NetworkFilesTest, AnInactiveBridgeServesNothing) {
  TLinuxConf_Network1& net = Make("KXH");
  TLinuxConf_Network_ethBrX* br0 = net.Bridges.GetItem(0);
  br0->Enabled = true;
  // One member is not enough to make the bridge active, even though it is enabled and has an
  // address and a VLAN. Neither br0 nor br0.7 may then appear in the interface list.
  br0->Members = {"eth1"};
  br0->SetAddress("10.20.0.1/16");
  br0->VLANs().SetEntry(7, "10.7.0.1", 24);
  net.Generate();
  EXPECT_EQ(GetValue(net.DnsConf()->Lines(), "interface"), "lo,eth0");
  ExpectFixedPoint();
}

TEST_F(NetworkFilesTest, NatHeadingOnlyWhenSomeInterfaceWritesARoute) {
  TLinuxConf_Network1& net = Make("KXH");
  net.Ethernet.GetItem(1)->SetAddress("10.1.0.2/24");
  // An entry no interface holds is written nowhere and not read back: no heading for it.
  net.NAT11 = {"172.31.0.1=172.31.9.9"};
  net.Generate();
  for (TLinuxConfFile* script : net.Scripts().Items()) {
    EXPECT_EQ(IndexOfText(script->Lines(), "# Routes for 1:1 NAT"), -1);
  }
  ExpectFixedPoint();
  // One that eth0 holds puts the heading into every enabled block.
  net.NAT11 = {"192.168.1.5=192.168.1.99"};
  net.Generate();
  // This is the script of eth1, which has no NAT route of its own to write, so the heading depends
  // on all interfaces together.
  EXPECT_NE(IndexOfText(net.Scripts().GetItem(1)->Lines(), "# Routes for 1:1 NAT"), -1);
  ExpectFixedPoint();
}

TEST_F(NetworkFilesTest, SmallSettingsOfTheSingleFiles) {
  TLinuxConf_Network1& net = Make("KXP");
  net.NameServers.clear();
  net.Domain.clear();
  // With the local clock off, its line must be missing from the hosts file.
  Linux->NTP().LocalClockOn = false;
  // Generation replaces only what the settings control: the old name server and the blank line go,
  // while the search line, which no setting holds, stays.
  net.ResolvConf()->AssignLines({"search plant", "", "nameserver 1.2.3.4"});
  // The leading spaces check that an indented range is still recognised as an old one and removed.
  // The loop below trims each line for the same reason, so an indented leftover would be noticed.
  net.DnsConf()->Lines().push_back("  dhcp-range=eth0,1.1.1.1,1.1.1.2,1h");
  // A cleared domain must not come back from a second line of a hand-edited file.
  net.DnsConf()->Lines().push_back("domain=old.example");
  net.DnsConf()->Lines().push_back("domain=older.example");
  net.Generate();
  const TLines& dns = net.DnsConf()->Lines();
  EXPECT_EQ(GetValue(dns, "resolv-file"), "/etc/ppp/resolv.conf");
  EXPECT_EQ(IndexOfName(dns, "domain"), -1);
  // The domain is written between two slashes, so an empty one leaves "//" while the domain line
  // itself disappears.
  EXPECT_EQ(GetValue(dns, "local"), "//");
  EXPECT_EQ(GetValue(dns, "rebind-domain-ok"), "//");
  for (const auto& line : dns) EXPECT_NE(Trim(line).substr(0, 10), "dhcp-range") << line;
  EXPECT_EQ(net.ResolvConf()->Lines(), TLines{"search plant"});
  EXPECT_EQ(IndexOfText(net.Hosts()->Lines(), "127.127.1.0 ntp_local_server"), -1);
  ExpectFixedPoint();
}

TEST_F(NetworkFilesTest, UnsafeValuesAreLeftOut) {
  TLinuxConf_Network1& net = Make("KXH");
  // A line break in a value would start a further dnsmasq option, and in the scripts a semicolon
  // or "$(" would start a further command. Each value below carries one such ending, or a NUL
  // character, behind a plausible beginning.
  net.Domain = "lan\nconf-file=/tmp/x";
  net.NameServers = {"8.8.8.8; reboot"};
  net.DHCPLeaseMax = "100\nuser=root";
  // The length is given because construction from a plain literal would stop at the NUL. It counts
  // 8 characters of address, a space, "a", the NUL and "b", which makes 12.
  net.StaticHosts = {std::string("10.0.0.1 a\0b", 12)};
  net.Ethernet.GetItem(0)->DHCPRanges = {"dhcp-range=eth0,1.2.3.4,1.2.3.9,12h\nconf-dir=/tmp"};
  net.StaticRoutes = {"192.168.1.1=10.0.0.0/8 ; reboot"};
  net.DefaultGateway = "192.168.1.1$(reboot)";
  TLinuxConf_Network_VifX* vif = net.AddVirtualInterface();
  vif->SetName("virtual0;reboot");
  vif->SetAddress("10.9.0.1/30");
  net.Generate();
  std::string all;
  for (const TLines& file : NetworkFiles()) {
    // Everything is joined into one text, so a fragment is found in whichever file it lands.
    for (const auto& line : file) all += line + "\n";
  }
  for (const char* bad : {"reboot", "conf-file", "user=root", "conf-dir", "$("}) {
    EXPECT_EQ(all.find(bad), std::string::npos) << bad;
  }
  EXPECT_EQ(IndexOfName(net.DnsConf()->Lines(), "domain"), -1);
  // The remark stands in for the value and must not quote it, or the search for "reboot" above
  // would find it. The domain is dropped without a remark.
  EXPECT_NE(all.find("# nameserver left out"), std::string::npos);
  EXPECT_NE(all.find("# static route left out"), std::string::npos);
  EXPECT_NE(all.find("# default route left out"), std::string::npos);
  // With its only name server left out, dnsmasq takes the servers of the WAN connection.
  EXPECT_EQ(GetValue(net.DnsConf()->Lines(), "resolv-file"), "/etc/ppp/resolv.conf");
}

TEST_F(NetworkFilesTest, ScriptLinesThatParseOrNot) {
  struct Case {
    const char* Line;
    std::string Gateway;
    TLines Routes;
    TLines NAT;
    TLines Warnings;
  };
  const Case cases[] = {
      {"ip route add default via 192.168.1.1", "192.168.1.1", {}, {}, {}},
      {"ip route add default via 192.168.1.1 table T1", "", {}, {}, {}},
      {"ip route add 10.0.0.0/8 via 192.168.1.1", "", {"192.168.1.1=10.0.0.0/8"}, {}, {}},
      {"ip route add 10.0.0.1/8 via 192.168.1.1", "", {}, {}, {}},
      {"ip route add 10.0.0.1 via 192.168.1.1", "", {}, {}, {}},
      {"ip route add 10.0.0.7/32 via 192.168.1.5 dev eth0 # 1:1 NAT",
       "",
       {},
       {"192.168.1.5=10.0.0.7"},
       {}},
      {"ip route add 10.9.0.0/24 via 192.168.1.1 dev eth0 # 1:1 NAT NETMAP 192.168.1.0/24",
       "",
       {},
       {"192.168.1.0/24=10.9.0.0/24"},
       {}},
      // A key that generation could not read is dropped, and said so.
      {"ip route add 10.99.5.0/24 via 10.20.0.1 dev br0 # 1:1 NAT NETMAP 10.20.5.0/2ewall.NAT=1",
       "",
       {},
       {},
       {"1:1 NAT route dropped: \"10.20.5.0/2ewall.NAT=1\" is no network"}},
      {"ip route add 10.9.0.0/24 via 192.168.1.1 dev eth0 # 1:1 NAT NETMAP 192.168.1.0",
       "",
       {},
       {},
       {"1:1 NAT route dropped: \"192.168.1.0\" is no network"}},
      {"ip route add 10.0.0.7/32 via \"g\x1bw\" dev eth0 # 1:1 NAT",
       "",
       {},
       {},
       {"1:1 NAT route dropped: \"g?w\" is no address"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    TLinuxConf_Network1& net = Make("KXH");
    TLines& script = net.Scripts().GetItem(0)->Lines();
    // The tested line goes in before the last line of the template, so the script must not be
    // empty.
    script.insert(script.end() - 1, c.Line);
    net.Parse();
    EXPECT_EQ(net.DefaultGateway, c.Gateway);
    EXPECT_EQ(net.StaticRoutes, c.Routes);
    EXPECT_EQ(net.NAT11, c.NAT);
    EXPECT_EQ(net.ParseWarnings(), c.Warnings);
  }
}

TEST_F(NetworkFilesTest, GenerationOfAnUnreadableNatEntryRaisesNothingAndWritesNoRoute) {
  TLinuxConf_Network1& net = Make("KXH");
  net.ClearWANInterfaces();
  net.SetWANInterface("eth1");
  net.Ethernet.GetItem(1)->SetAddress("10.1.0.2/24");
  // With NAT on, the entries matter to the firewall script as well, which is why GenerateAll is
  // called and that script is searched too.
  Linux->NATEnabled = true;
  // As the editor or an older read may have left them.
  for (const char* key : {"10.20.5.0/2ewall.NAT", "10.20.5.0/x.y", "1.2/3"}) {
    SCOPED_TRACE(key);
    // The keys are broken in different ways: text after the prefix digit, a prefix that is no
    // number, and an address that is too short.
    net.NAT11 = {std::string(key) + "=10.99.5.0/24"};
    EXPECT_NO_THROW(Linux->GenerateAll());
    for (TLinuxConfFile* file :
         {net.Scripts().GetItem(0), net.Scripts().GetItem(1), Linux->GetFirewallScript()}) {
      // The search is for the target network, which would show up in a rule however the broken key
      // had been read.
      for (const auto& line : file->Lines()) EXPECT_EQ(line.find("10.99.5.0"), std::string::npos);
    }
  }
}

TEST_F(NetworkFilesTest, ScriptsWrittenByHandParseLeniently) {
  TLinuxConf_Network1& net = Make("QJN");
  net.Bridges.Clear();
  net.AddBridge()->Enabled = true;
  // The reader is expected to join a line ending in a backslash with the next one, to take 9 from
  // "9x", to leave the hello time at 2 when its value is missing, and to ignore tap7 as a bridge
  // member.
  net.Scripts().GetItem(0)->AssignLines(
      {"# ETH0 BEGIN", "ip address add dev eth0 \\", "   local 10.4.0.1/16", "ip link set eth0 up",
       "ip address add dev virtual3 local 10.5.0.1/30", "brctl stp br0 on", "brctl setfd br0 9x",
       "brctl sethello br0", "brctl addif br0 tap7", "# ETH0 END"});
  // Only the first line counts: two spaces are accepted, but a trailing remark or a tab in place
  // of the space makes the reader pass over the line.
  net.ResolvConf()->AssignLines(
      {"nameserver  9.9.9.9", "nameserver 8.8.4.4 # backup", "nameserver\t1.1.1.1"});
  net.Parse();
  EXPECT_EQ(net.Ethernet.GetItem(0)->GetAddressText(), "10.4.0.1/16");
  // Only an Ethernet interface joins a bridge in its script, and once.
  TLines& script = net.Scripts().GetItem(0)->Lines();
  // These lines stand after the end marker, so joining a bridge is recognised outside a block too.
  script.insert(script.end(), {"brctl addif br0 eth0", "brctl addif br0 eth0"});
  net.Parse();
  EXPECT_EQ(net.Bridges.GetItem(0)->Members, TLines{"eth0"});
  // Parsing again without the two lines shows that the member list is rebuilt on each read and
  // does not keep eth0.
  script.resize(script.size() - 2);
  net.Parse();
  // QJN has no virtual interfaces.
  EXPECT_EQ(net.Virtual.Count(), 0);
  TLinuxConf_Network_ethBrX* br0 = net.Bridges.GetItem(0);
  EXPECT_TRUE(br0->Enabled);
  EXPECT_TRUE(br0->Members.empty());
  EXPECT_FALSE(br0->IsActive());
  EXPECT_TRUE(br0->STPSettings.Enabled);
  EXPECT_EQ(br0->STPSettings.ForwardDelay, 9);
  EXPECT_EQ(br0->STPSettings.HelloTime, 2);
  EXPECT_EQ(net.NameServers, TLines{"9.9.9.9"});

  TLinuxConf_Network1& kxh = Make("KXH");
  // The same command as above, now for a product with virtual interfaces. The id 3 comes from the
  // number at the end of the name, not from its position in the list.
  kxh.Scripts().GetItem(0)->Lines().insert(kxh.Scripts().GetItem(0)->Lines().begin(),
                                           "ip address add dev virtual3 local 10.5.0.1/30");
  kxh.Parse();
  ASSERT_EQ(kxh.Virtual.Count(), 1);
  EXPECT_EQ(kxh.Virtual.GetItem(0)->GetName(), "virtual3");
  EXPECT_EQ(kxh.Virtual.GetItem(0)->GetId(), 3);
}

TEST_F(NetworkFilesTest, SerialLinkTakesTheDefaultRouteOnlyFromItsGateway) {
  struct Case {
    const char* Remote;
    const char* Gateway;
    bool DefaultRoute;
  };
  // The default route is taken when the remote address equals the gateway. In the last case the
  // two are equal as well, but both are empty, and that must not count as a match.
  for (const Case& c : {Case{"10.8.0.2", "10.8.0.2", true}, Case{"10.8.0.2", "10.8.0.9", false},
                        Case{"", "", false}}) {
    SCOPED_TRACE(c.Remote);
    TLinuxConf_Network1& net = Make("KXF");
    TLinuxConf_SerialIF_data* serial = net.AddSerialInterface();
    serial->RemoteIP = c.Remote;
    net.DefaultGateway = c.Gateway;
    net.Generate();
    EXPECT_EQ(serial->DefaultRoute, c.DefaultRoute);
    // The flag and the text of the file are both checked, so they cannot drift apart.
    EXPECT_EQ(serial->GetFile()->GetText().find("DEFAULT_ROUTE=\"yes\"") != std::string::npos,
              c.DefaultRoute);
  }
}

TEST_F(NetworkFilesTest, AGatewayWhoseAddressBeginsAnotherIsListedToo) {
  TLinuxConf_Network1& net = Make("KXH");
  net.Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
  net.Ethernet.GetItem(0)->Enabled = true;
  net.StaticRoutes = {"192.168.1.11=10.50.0.0/16", "192.168.1.1=10.60.0.0/16",
                      "192.168.1.11=10.70.0.0/16"};
  net.Generate();
  net.Parse();
  EXPECT_EQ(net.Gateways, TLines{"eth0=192.168.1.11,192.168.1.1"});
}

TEST_F(NetworkFilesTest, NoGatewayWritesNoDefaultRoute) {
  for (const char* gateway : {"", "0.0.0.0", "192.168.1.254"}) {
    SCOPED_TRACE(gateway);
    TLinuxConf_Network1& net = Make("KXH");
    net.Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
    net.Ethernet.GetItem(0)->Enabled = true;
    net.DefaultGateway = gateway;
    net.Generate();
    std::string text;
    for (TLinuxConfFile* script : net.Scripts().Items()) text += script->GetText();
    // Only the real gateway begins with "1". For the empty string the index reads the terminating
    // NUL, so the comparison is false.
    EXPECT_EQ(text.find("ip route add default") != std::string::npos, gateway[0] == '1') << text;
  }
}

}  // namespace
}  // namespace qor
