#include "linuxconf/network_interfaces.h"

#include <gtest/gtest.h>

#include "linuxconf/safe_values.h"

namespace qor {
namespace {

// ---- Address entries ----

TEST(IpAndMask, SetAddressTakesOnlyAddressAndPrefix) {
  struct Case {
    std::string text;
    std::string address;
    int prefix;
  };
  const Case cases[] = {
      {"10.0.0.1/24", "10.0.0.1", 24},
      {"10.0.0.2/x", "10.0.0.2", 24},  // not a number: 24
      {"10.0.0.3/32", "10.0.0.3", 32},
      {"10.0.0.4", "1.1.1.1", 16},       // no prefix: unchanged
      {"10.0.0.5/24/8", "1.1.1.1", 16},  // two slashes: unchanged
      {"", "1.1.1.1", 16},
      {"10.0.0.6/33", "1.1.1.1", 16},   // no prefix length: unchanged, not 33 stored
      {"10.0.0.7/280", "1.1.1.1", 16},  // not kept as 24 (280 in a byte)
      {"10.0.0.8/-1", "1.1.1.1", 16},
  };
  for (const auto& c : cases) {
    TLinuxConf_IpAndMask entry;
    entry.Address = "1.1.1.1";
    entry.PrefixLength = 16;
    entry.SetAddress(c.text);
    EXPECT_EQ(entry.Address, c.address) << c.text;
    EXPECT_EQ(entry.PrefixLength, c.prefix) << c.text;
  }
}

TEST(IpAndMask, ValidityDependsOnPrefixAddressAndId) {
  struct Case {
    std::string address;
    int prefix;
    int id;
    bool entry;     // a VLAN or additional address
    bool FVirtual;  // a virtual interface
  };
  const Case cases[] = {
      {"10.0.0.1", 24, 5, true, true},    {"10.0.0.1", 1, 0, true, true},
      {"10.0.0.1", 31, 0, true, true},    {"10.0.0.1", 32, 0, false, true},
      {"10.0.0.1", 0, 0, false, false},   {"10.0.0.1", 24, -1, false, false},
      {"010.0.0.1", 24, 0, false, false}, {"10.0.0", 24, 0, false, false},
      {" 10.0.0.1", 24, 0, false, false}, {"", 24, 0, false, false},
  };
  for (const auto& c : cases) {
    TLinuxConf_IpAndMask entry;
    entry.Address = c.address;
    entry.PrefixLength = static_cast<uint8_t>(c.prefix);
    entry.SetId(c.id);
    TLinuxConf_Network_VifX vif;
    vif.Address = c.address;
    vif.PrefixLength = static_cast<uint8_t>(c.prefix);
    vif.SetId(c.id);
    EXPECT_EQ(entry.IsValid(), c.entry) << c.address << "/" << c.prefix << " id " << c.id;
    EXPECT_EQ(vif.IsValid(), c.FVirtual) << c.address << "/" << c.prefix << " id " << c.id;
  }
}

TEST(IpAndMask, AddressTextAndValue) {
  TLinuxConf_IpAndMask entry;
  entry.SetAddress("192.168.1.2/24");
  EXPECT_EQ(entry.GetAddressText(), "192.168.1.2/24");
  EXPECT_EQ(entry.AddressValue(), 0xC0A80102u);
  entry.Address = "no address";
  EXPECT_EQ(entry.AddressValue(), 0u);
  entry.Address.clear();
  EXPECT_EQ(entry.AddressValue(), 0u);
}

// ---- Spanning tree ----

TEST(SpanningTree, BridgeWritesItsSettings) {
  TLinuxConf_Network_ethBrX bridge;
  bridge.SetName("br0");
  TLines lines;
  bridge.WriteSTPCommands(lines);
  EXPECT_EQ(lines, TLines{"brctl stp br0 off"});

  bridge.STPSettings.Enabled = true;
  lines.clear();
  bridge.WriteSTPCommands(lines);
  EXPECT_EQ(lines, (TLines{"brctl stp br0 on", "brctl setbridgeprio br0 0", "brctl setfd br0 15",
                           "brctl sethello br0 2", "brctl setmaxage br0 20"}));

  bridge.STPSettings = {true, 30, 10, 1, 4096};
  lines.clear();
  bridge.WriteSTPCommands(lines);
  EXPECT_EQ(lines, (TLines{"brctl stp br0 on", "brctl setbridgeprio br0 4096", "brctl setfd br0 10",
                           "brctl sethello br0 1", "brctl setmaxage br0 30"}));
  bridge.InitSTPSettings();
  EXPECT_FALSE(bridge.STPSettings.Enabled);
  EXPECT_EQ(bridge.STPSettings.MaxAge, 20);
}

// ---- VLANs and additional addresses ----

class InterfaceLists : public ::testing::Test {
 protected:
  void SetUp() override {
    eth0.SetName("eth0");
    eth0.VLANs().SetEntry(5, "10.0.5.1", 24);
    eth0.AdditionalAddresses().SetEntry(1, "10.0.1.1", 24);
    br0.SetName("br0");
    br0.Members = {"eth0", "eth1"};
    br0.STPSettings.Enabled = true;
    br0.VLANs().SetEntry(7, "10.0.7.1", 24);
  }

  TLinuxConf_Network_ethX eth0;
  TLinuxConf_Network_ethBrX br0;
};

TEST_F(InterfaceLists, VLANUpCommands) {
  TLines lines;
  eth0.VLANs().WriteAllUpCommands(lines);
  EXPECT_EQ(lines,
            (TLines{"ip link add link eth0 name eth0.5 txqueuelen 1000 type vlan id 5",
                    "ip address add dev eth0.5 local 10.0.5.1/24", "ip link set eth0.5 up"}));
  EXPECT_EQ(eth0.VLANs().GetSubIfName(0), "eth0.5");
  EXPECT_EQ(eth0.VLANs().GetSubIfName(1), "");
}

TEST_F(InterfaceLists, AdditionalAddressUpCommands) {
  TLines lines;
  eth0.AdditionalAddresses().WriteAllUpCommands(lines);
  EXPECT_EQ(lines, TLines{"ip address add dev eth0 local 10.0.1.1/24 label eth0:1"});
  EXPECT_EQ(eth0.AdditionalAddresses().GetSubIfName(0), "eth0:1");
}

TEST_F(InterfaceLists, InvalidEntriesAreNotWritten) {
  eth0.VLANs().SetEntry(6, "10.0.6.1", 32);  // a host address is no VLAN network
  eth0.VLANs().SetEntry(8, "10.0.8.1", 0);
  eth0.VLANs().SetEntry(-1, "10.0.9.1", 24);
  eth0.AdditionalAddresses().SetEntry(2, "10.0.2.01", 24);
  TLines lines;
  eth0.VLANs().WriteAllUpCommands(lines);
  eth0.AdditionalAddresses().WriteAllUpCommands(lines);
  EXPECT_EQ(lines.size(), 4u);
  for (const auto& line : lines) {
    EXPECT_TRUE(line.find("eth0.5") != std::string::npos ||
                line.find("eth0:1") != std::string::npos)
        << line;
  }
}

TEST_F(InterfaceLists, BridgeVLANCommands) {
  TLines lines;
  br0.VLANs().WriteBridgeCommands(0, lines, &br0);
  EXPECT_EQ(lines,
            (TLines{"brctl addbr br0.7", "brctl stp br0.7 on", "brctl setbridgeprio br0.7 0",
                    "brctl setfd br0.7 15", "brctl sethello br0.7 2", "brctl setmaxage br0.7 20",
                    "ip address add dev br0.7 local 10.0.7.1/24", "ip link set br0.7 promisc on",
                    "ip link set br0.7 up",
                    "/sbin/ebtables -t broute -A BROUTING -i eth0 -p 0x8100 --vlan-id 7 -j DROP",
                    "/sbin/ebtables -t broute -A BROUTING -i eth1 -p 0x8100 --vlan-id 7 -j DROP"}));
  lines.clear();
  br0.VLANs().WriteBridgeMemberCommands(0, lines, "eth1");
  EXPECT_EQ(lines, (TLines{"ip link add link eth1 name eth1.7 txqueuelen 1000 type vlan id 7",
                           "ip link set eth1.7 up", "brctl addif br0.7 eth1.7"}));
}

TEST(VLANList, CreationAndAddressLinesFillOneEntryInEitherOrder) {
  const std::string create = "ip link add link eth0 name eth0.5 txqueuelen 1000 type vlan id 5";
  const std::string address = "ip address add dev eth0.5 local 10.0.5.1/24";
  for (bool createFirst : {true, false}) {
    TLInuxConf_VLANList list;
    list.SetInterfaceName("eth0");
    auto* first = list.ParseScriptLine(createFirst ? create : address);
    auto* second = list.ParseScriptLine(createFirst ? address : create);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(first->GetId(), 5);
    EXPECT_EQ(first->GetAddressText(), "10.0.5.1/24");
  }
}

TEST(VLANList, ReadersAreLenient) {
  TLInuxConf_VLANList vlans;
  vlans.SetInterfaceName("eth0");
  EXPECT_EQ(vlans.ParseScriptLine("ip link set eth0.5 up"), nullptr);
  EXPECT_EQ(vlans.ParseScriptLine("ip route add default via 10.0.0.1"), nullptr);
  EXPECT_EQ(vlans.ParseScriptLine(""), nullptr);
  EXPECT_EQ(vlans.Count(), 0);
  // Id 0 and unreadable ids are never looked up: each line appends.
  vlans.ParseScriptLine("ip link add link eth0 name eth0.0 type vlan id 0");
  vlans.ParseScriptLine("ip link add link eth0 name eth0.0 type vlan id 0");
  vlans.ParseScriptLine("ip address add dev eth0 local 10.0.0.1/24");
  ASSERT_EQ(vlans.Count(), 3);
  EXPECT_EQ(vlans.GetItem(2)->GetId(), -1);
  EXPECT_FALSE(vlans.GetItem(2)->IsValid());

  TLInuxConf_AIPList aips;
  aips.SetInterfaceName("eth0");
  aips.ParseScriptLine("ip address add dev eth0 local 10.0.0.2/24");
  aips.ParseScriptLine("ip address add dev eth0 local 10.0.0.3/24");
  EXPECT_EQ(aips.Count(), 2);
  auto* labelled = aips.ParseScriptLine("ip address add dev eth0 local 10.0.0.4/24 label eth0:3");
  EXPECT_EQ(aips.ParseScriptLine("ip address add dev eth0 local 10.0.0.5 label eth0:3"), labelled);
  EXPECT_EQ(labelled->GetAddressText(), "10.0.0.4/24");  // no prefix: address kept
  EXPECT_EQ(aips.ParseSubId("eth0:x"), -1);
  EXPECT_EQ(aips.ParseSubId("eth0"), -1);
  EXPECT_EQ(vlans.ParseSubId("eth0.12"), 12);
}

// Written lines read back give the same entries, which write the same lines.
TEST_F(InterfaceLists, WrittenLinesReadBackToEqualEntries) {
  eth0.VLANs().SetEntry(12, "192.168.12.1", 28);
  eth0.AdditionalAddresses().SetEntry(4, "172.16.0.1", 16);
  TLines vlanLines;
  TLines aipLines;
  TLines bridgeLines;
  eth0.VLANs().WriteAllUpCommands(vlanLines);
  eth0.AdditionalAddresses().WriteAllUpCommands(aipLines);
  for (int i = 0; i < br0.VLANs().Count(); ++i)
    br0.VLANs().WriteBridgeCommands(i, bridgeLines, &br0);

  TLinuxConf_Network_ethX eth;
  eth.SetName("eth0");
  TLinuxConf_Network_ethBrX br;
  br.SetName("br0");
  for (const auto& line : vlanLines) eth.VLANs().ParseScriptLine(line);
  for (const auto& line : aipLines) eth.AdditionalAddresses().ParseScriptLine(line);
  for (const auto& line : bridgeLines) {
    if (line.rfind("ip ", 0) == 0) br.VLANs().ParseScriptLine(line);  // the ip commands alone
  }

  auto same = [](const TLInuxConf_VLANList& a, const TLInuxConf_VLANList& b) {
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
      EXPECT_EQ(a.GetItem(i)->GetId(), b.GetItem(i)->GetId());
      EXPECT_EQ(a.GetItem(i)->GetAddressText(), b.GetItem(i)->GetAddressText());
    }
  };
  same(eth0.VLANs(), eth.VLANs());
  same(eth0.AdditionalAddresses(), eth.AdditionalAddresses());
  same(br0.VLANs(), br.VLANs());

  TLines again;
  eth.VLANs().WriteAllUpCommands(again);
  EXPECT_EQ(again, vlanLines);
  again.clear();
  eth.AdditionalAddresses().WriteAllUpCommands(again);
  EXPECT_EQ(again, aipLines);
}

// ---- Unsafe values ----

TEST(NetworkLines, UnsafeValuesNeverReachALine) {
  const std::string payload = "eth0\nreboot";
  TLines lines;

  TLinuxConf_Network_ethX eth;
  eth.SetName(payload);
  eth.VLANs().SetEntry(5, "10.0.5.1", 24);
  eth.AdditionalAddresses().SetEntry(1, "10.0.1.1", 24);
  eth.VLANs().WriteAllUpCommands(lines);
  eth.AdditionalAddresses().WriteAllUpCommands(lines);
  EXPECT_EQ(lines, (TLines{LeftOutLine("VLAN 5 of an interface"),
                           LeftOutLine("additional address 1 of an interface")}));

  // A name that is safe alone but too long with its VLAN id.
  lines.clear();
  eth.SetName("eth_0123456789a");
  eth.VLANs().WriteAllUpCommands(lines);
  EXPECT_EQ(lines, TLines{LeftOutLine("VLAN 5 of eth_0123456789a")});

  TLinuxConf_Network_ethBrX bridge;
  bridge.SetName("br0");
  bridge.Members = {"eth0", payload};
  bridge.VLANs().SetEntry(7, "10.0.7.1", 24);
  lines.clear();
  bridge.VLANs().WriteBridgeCommands(0, lines, &bridge);
  bridge.VLANs().WriteBridgeMemberCommands(0, lines, payload);
  EXPECT_EQ(lines.back(), LeftOutLine("VLAN 7 of a bridge member"));
  EXPECT_EQ(lines[lines.size() - 2], LeftOutLine("VLAN 7 filter of a bridge member"));
  EXPECT_EQ(lines[lines.size() - 3],
            "/sbin/ebtables -t broute -A BROUTING -i eth0 -p 0x8100 --vlan-id 7 -j DROP");

  bridge.SetName("br0 ; reboot");
  bridge.STPSettings.Enabled = true;
  bridge.WriteSTPCommands(lines);
  bridge.VLANs().WriteBridgeCommands(0, lines, &bridge);
  EXPECT_EQ(lines[lines.size() - 2], LeftOutLine("spanning tree of a bridge"));
  EXPECT_EQ(lines.back(), LeftOutLine("VLAN 7 of an interface"));

  // An address with a line break is no valid address: the entry is not written.
  eth.SetName("eth1");
  eth.VLANs().GetItem(0)->Address = "10.0.5.1\nreboot";
  size_t before = lines.size();
  eth.VLANs().WriteAllUpCommands(lines);
  EXPECT_EQ(lines.size(), before);

  for (const auto& line : lines) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find("reboot"), std::string::npos) << line;
  }
}

// ---- Interfaces ----

TEST(NetworkInterfaces, NamesFollowIdAndReachTheSubLists) {
  TLinuxConf_Network_ethX eth;
  eth.SetId(3);
  EXPECT_EQ(eth.GetName(), "virtual3");  // adders name the interface after setting the id
  eth.SetName("eth3");
  EXPECT_EQ(eth.VLANs().GetInterfaceName(), "eth3");
  EXPECT_EQ(eth.AdditionalAddresses().GetInterfaceName(), "eth3");
  eth.SetName("virtual7");
  EXPECT_EQ(eth.GetId(), 3);  // only a virtual interface takes its id from the name

  TLinuxConf_Network_VifX vif;
  struct Case {
    std::string name;
    int id;
  };
  const Case cases[] = {
      {"virtual7", 7}, {"virtualx", 7}, {"tap0", 7}, {"myvirtual9", 7}, {"virtual 12", 12}};
  for (const auto& c : cases) {
    vif.SetName(c.name);
    EXPECT_EQ(vif.GetName(), c.name);
    EXPECT_EQ(vif.GetId(), c.id) << c.name;
  }
}

TEST(NetworkInterfaces, ParseAddressCommand) {
  TLinuxConf_Network_ethX eth;
  eth.SetName("eth0");
  eth.ParseAddressCommand("ip address add dev eth0 local 192.168.1.1/24");
  EXPECT_EQ(eth.GetAddressText(), "192.168.1.1/24");
  eth.ParseAddressCommand("ip address add dev eth9 local 192.168.2.1");  // no prefix
  eth.ParseAddressCommand("ip address add dev eth0 local 192.168.3.1/40");
  // What generation would not write back is not taken either.
  eth.ParseAddressCommand("ip address add dev eth0 local /24");
  eth.ParseAddressCommand("ip address add dev eth0 local 192.168.4.1/32");
  eth.ParseAddressCommand("ip address add dev eth0 local 192.168.5/24");
  EXPECT_EQ(eth.GetAddressText(), "192.168.1.1/24");
  EXPECT_EQ(eth.GetName(), "eth0");

  TLinuxConf_VifList vifs;
  auto* vif = vifs.AddInterface(0, "", 30);
  vif->ParseAddressCommand("ip address add dev virtual4 local 10.8.0.1/32");
  EXPECT_EQ(vif->GetName(), "virtual4");
  EXPECT_EQ(vif->GetId(), 4);
  EXPECT_EQ(vif->GetAddressText(), "10.8.0.1/32");
  EXPECT_TRUE(vif->IsValid());
  EXPECT_TRUE(vif->IsTunDevice());
  vif->ParseAddressCommand("ip address add local 10.8.0.2/30");  // no dev: the name stays
  EXPECT_EQ(vif->GetName(), "virtual4");
  EXPECT_FALSE(vif->IsTunDevice());
}

TEST(NetworkInterfaces, VirtualInterfaceAdder) {
  TLinuxConf_VifList vifs;
  auto* vif = vifs.AddInterface(2, "10.9.0.1", 30);
  EXPECT_EQ(vifs.GetItem(0), vif);
  EXPECT_EQ(vifs.GetItem(1), nullptr);
  EXPECT_EQ(vif->GetName(), "virtual2");
  EXPECT_EQ(vif->VLANs().GetInterfaceName(), "virtual2");
  EXPECT_EQ(vif->GetId(), 2);
  EXPECT_TRUE(vif->Enabled);
  EXPECT_EQ(vif->GetAddressText(), "10.9.0.1/30");
}

TEST(NetworkInterfaces, BridgeIsActiveWithTwoMembers) {
  TLinuxConf_Network_ethBrX bridge;
  bridge.SetMembersText("eth0");
  bridge.Enabled = true;
  EXPECT_FALSE(bridge.IsActive());
  bridge.SetMembersText("eth0,eth1");
  EXPECT_TRUE(bridge.IsActive());
  bridge.Enabled = false;
  EXPECT_FALSE(bridge.IsActive());

  bridge.Members = {"eth0", "a,b", "say \"x\""};
  EXPECT_EQ(bridge.GetMembersText(), "eth0,\"a,b\",\"say \"\"x\"\"\"");
  TLinuxConf_Network_ethBrX copy;
  copy.SetMembersText(bridge.GetMembersText());
  EXPECT_EQ(copy.Members, bridge.Members);
}

// ---- DHCP ranges ----

TEST(DHCPRange, TextNeedsAnEnabledCompleteSafeRange) {
  TDHCP_range range;
  range.SetInterface("eth0");
  range.StartAddress = "192.168.1.100";
  range.EndAddress = "192.168.1.200";
  EXPECT_EQ(range.GetText(), "");
  range.Enabled = true;
  EXPECT_EQ(range.GetText(), "dhcp-range=eth0,192.168.1.100,192.168.1.200,12h");

  struct Case {
    std::string FInterface;
    std::string start;
    std::string end;
  };
  const Case unsafe[] = {
      {"", "192.168.1.100", "192.168.1.200"},
      {"eth0", "", "192.168.1.200"},
      {"eth0\nreboot", "192.168.1.100", "192.168.1.200"},
      {"eth0", "192.168.1.100\nreboot", "192.168.1.200"},
      {"eth0", "192.168.1.100", "192.168.1.200,lease"},
      {"eth0", "192.168.1.010", "192.168.1.200"},
  };
  for (const auto& c : unsafe) {
    TDHCP_range bad = range;
    bad.Interface = c.FInterface;
    bad.StartAddress = c.start;
    bad.EndAddress = c.end;
    EXPECT_EQ(bad.GetText(), "") << c.FInterface << " " << c.start << " " << c.end;
  }
}

TEST(DHCPRange, InterfaceGivesBaseNameAndNumber) {
  struct Case {
    std::string name;
    std::string base;
    int number;
  };
  const Case cases[] = {
      {"eth0", "eth0", 0},     {"eth1.5", "eth1", 1},      {"br10:2", "br10", 10},
      {"eth2.5:1", "eth2", 2}, {"virtual", "virtual", -1}, {"", "", -1},
  };
  for (const auto& c : cases) {
    TDHCP_range range;
    range.SetInterface(c.name);
    EXPECT_EQ(range.Interface, c.name);
    EXPECT_EQ(range.BaseInterfaceName, c.base) << c.name;
    EXPECT_EQ(range.InterfaceNumber, c.number) << c.name;
  }
}

TEST(DHCPRange, ParseLine) {
  TDHCP_range range;
  range.ParseLine("dhcp-range=lan,10.0.0.10,10.0.0.20,24h");
  EXPECT_TRUE(range.Enabled);
  EXPECT_EQ(range.Interface, "eth0");
  EXPECT_EQ(range.InterfaceNumber, 0);
  EXPECT_EQ(range.GetText(), "dhcp-range=eth0,10.0.0.10,10.0.0.20,12h");  // lease always 12h

  const std::string line = "dhcp-range=br1,192.168.5.10,192.168.5.99,12h";
  range.ParseLine("  " + line + " ");
  EXPECT_EQ(range.GetText(), line);
  EXPECT_EQ(range.InterfaceNumber, 1);

  // A line that does not read leaves nothing of the line before.
  for (const char* other : {"dhcp-range=eth1,10.0.0.10,10.0.0.20,255.255.255.0,12h",
                            "dhcp-range=eth1,10.0.0.10,10.0.0.20", "domain=example"}) {
    range.ParseLine(line);
    range.ParseLine(other);
    EXPECT_FALSE(range.Enabled) << other;
    EXPECT_EQ(range.Interface, "") << other;
    EXPECT_EQ(range.InterfaceNumber, -1) << other;
  }
}

}  // namespace
}  // namespace qor
