// The network files of the device: generation from the network settings and parsing back.

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/ipv4_network.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/script_text.h"

namespace qor {

namespace {

// Translates between the network settings held in memory and the text files the device boots from:
// host name, dnsmasq, hosts, resolv.conf and one shell script for each Ethernet interface.
// Generate rebuilds the address maps first, because the dnsmasq and hosts writers read them, and
// then writes each file. Parse runs the other way and rebuilds the maps before it sorts the host
// lines. The scripts carry the most state: markers and trailing comments written there are what
// ParseScripts later uses to tell the kinds of line apart. Values that fail their check are
// replaced by a placeholder line instead of reaching a command.
constexpr std::string_view kDhcpRange = "dhcp-range=";

// The leading digits as a number; 0 when there are none.
int32_t LeadingInt(std::string_view Text) {
  // Nine digits at most, so the largest value, 999999999, still fits an int32_t. "15abc" gives 15
  // and "abc" gives 0.
  size_t n = 0;
  while (n < Text.size() && n < 9 && Text[n] >= '0' && Text[n] <= '9') ++n;
  return StrToIntDef(Text.substr(0, n), 0);
}

std::string BeginMarker(std::string_view Name) {
  return fmt::format("# {} BEGIN", UpperCase(Name));
}
std::string EndMarker(std::string_view Name) {
  return fmt::format("# {} END", UpperCase(Name));
}

// Appends a line unless the list has it already.
void AddOnce(TLines& Lines, std::string Line) {
  // Lines are compared exactly, letter case included, by a scan of the whole list, so this suits
  // the short route lists of one interface.
  for (const auto& line : Lines) {
    if (line == Line) return;
  }
  Lines.push_back(std::move(Line));
}

bool NetworkOfText(std::string_view Text, TIPv4_Network& Network) {
  // Turns the exception of SetText into a result, so that callers can test many entries in a loop
  // without a handler each.
  if (Text.empty()) return false;
  try {
    Network.SetText(Text);
    return true;
  } catch (const EIPv4Error&) {
    return false;
  }
}

// The entry of Map (name=address/prefix) whose network holds Address among its hosts; -1 when
// none.
int FindHostNetwork(const TLines& Map, std::string_view Address) {
  return TLinuxConf::FindNetworkIndex(Address, Map);
}

// The entry of Map whose network contains the network Text; -1 when none, or when Text is no
// network (the settings may come from anywhere, and generation must not raise).
int FindContainedNetwork(const TLines& Map, std::string_view Text) {
  // Text is parsed once, before the loop. Map entries that do not read as a network are skipped,
  // and the first containing network wins, so the order of Map decides between overlapping ones.
  TIPv4_Network wanted;
  if (!NetworkOfText(Text, wanted)) return -1;
  for (size_t i = 0; i < Map.size(); ++i) {
    TIPv4_Network network;
    if (NetworkOfText(ValueOfLine(Map[i]), network) && network.ContainsNetwork(wanted)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

// --- generation -------------------------------------------------------------------------------

void TLinuxConf_Network1::Generate() {
  // The file is the host name itself: a bad name leaves the file as it was rather than put a
  // comment line where the device expects its name.
  if (HostName.empty() || IsSafeHostName(HostName)) FHostNameFile->SetText(HostName);
  // Must come before the dnsmasq and hosts files are written: both take the VLAN addresses from
  // FVLANAddressMap.
  RebuildAddressMaps();
  GenerateDnsConf();
  GenerateHosts();
  GenerateResolvConf();
  GenerateScripts();
  for (const auto& serial : Serial.Items()) {
    // Two empty texts are no gateway: a link without a remote address takes no default route.
    serial->DefaultRoute = !serial->RemoteIP.empty() && serial->RemoteIP == DefaultGateway;
    serial->Generate();
  }
}

void TLinuxConf_Network1::GenerateDnsConf() {
  // Starts from the present lines, so settings that are not touched below survive a generation.
  TLines lines = FDnsConf->Lines();
  // The servers resolv.conf will hold: one left out there counts as none here too.
  const bool servers = std::any_of(NameServers.begin(), NameServers.end(),
                                   [](const std::string& server) { return IsSafeIPv4(server); });
  SetValue(lines, "resolv-file", servers ? "/etc/resolv.conf" : "/etc/ppp/resolv.conf");
  // dnsmasq runs as root: an unsafe domain is written as none.
  const std::string domain = IsSafeServerName(Domain) ? Domain : std::string();
  SetValue(lines, "domain", domain);
  // No domain: a second "domain" line of a hand-edited file would bring it back on the next read.
  if (domain.empty()) {
    while (IndexOfName(lines, "domain", '=') >= 0) SetValue(lines, "domain", "");
  }
  // An empty domain gives "//" here, which is not an empty value, so SetValue keeps the line
  // instead of deleting it.
  SetValue(lines, "local", "/" + domain + "/");
  SetValue(lines, "rebind-domain-ok", "/" + domain + "/");

  // The two lists are filled side by side, an interface and its address together, starting with
  // loopback. An entry that fails either check is left out of both, so they stay equally long.
  TLines names = {"lo"};
  TLines addresses = {"127.0.0.1"};
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    const TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item == nullptr || item->AddressValue() == 0) continue;
    if (!IsSafeInterfaceName(item->GetName()) || !IsSafeIPv4(item->Address)) continue;
    names.push_back(item->GetName());
    addresses.push_back(item->Address);
  }
  for (const auto& entry : FVLANAddressMap) {
    std::string_view name = NameOfLine(entry);
    std::string_view address = ValueOfLine(entry);
    if (!IsSafeInterfaceName(name) || !IsSafeIPv4(address)) continue;
    names.emplace_back(name);
    addresses.emplace_back(address);
  }
  SetValue(lines, "interface", Join(names, ","));
  SetValue(lines, "listen-address", Join(addresses, ","));
  // A lease limit that is not made of digits becomes an empty value, which makes SetValue delete
  // the line.
  SetValue(lines, "dhcp-lease-max", IsDigits(DHCPLeaseMax) ? DHCPLeaseMax : std::string());
  SetValue(lines, "dhcp-leasefile", "/var/log/dhcp.leases");

  // All old ranges go first and the ranges of the active interfaces are appended afterwards, so a
  // range removed from the settings also disappears from the file.
  std::erase_if(lines, [](const std::string& line) { return StartsWith(Trim(line), kDhcpRange); });
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    const TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item == nullptr) continue;
    for (const auto& line : item->DHCPRanges) {
      // Written as the range reads, so that nothing but its four fields reaches the daemon.
      TDHCP_range range;
      range.ParseLine(line);
      std::string text = range.GetText();
      lines.push_back(text.empty() ? LeftOutLine("DHCP range") : text);
    }
  }
  FDnsConf->AssignLines(lines);
}

void TLinuxConf_Network1::RemoveOwnHostLines(TLines& Lines) const {
  RemoveOwnHostLines(Lines, HostName);
}

void TLinuxConf_Network1::RemoveOwnHostLines(TLines& Lines, std::string_view Name) const {
  // The own lines below are built with a single blank between address and name. Lines has to be in
  // the same form before the comparison, or a line aligned with several blanks would pass for one
  // of the user's.
  CollapseBlanksInLines(Lines);
  TLines own = {"127.127.1.0 ntp_local_server", "127.0.0.1 localhost"};
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    const TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item != nullptr) own.push_back(fmt::format("{} {}", item->Address, Name));
  }
  for (const auto& entry : FVLANAddressMap) {
    own.push_back(fmt::format("{} {}", ValueOfLine(entry), Name));
  }
  std::erase_if(Lines, [&own](const std::string& line) { return IndexOfText(own, line) >= 0; });
}

void TLinuxConf_Network1::AddOwnHostLines(TLines& Lines) const {
  // The comparison ignores case, so a line the user typed in another case is not repeated.
  auto add = [&Lines](std::string line) {
    if (IndexOfText(Lines, line) < 0) Lines.push_back(std::move(line));
  };
  add("127.0.0.1 localhost");
  if (WritesNTPLocalClock(FOwner.NTP())) add("127.127.1.0 ntp_local_server");
  // Without a usable host name only the loopback line and, where it applies, the local clock line
  // are added.
  if (HostName.empty() || !IsSafeHostName(HostName)) return;
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    const TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item == nullptr || item->AddressValue() == 0 || !IsSafeIPv4(item->Address)) continue;
    add(fmt::format("{} {}", item->Address, HostName));
  }
  for (const auto& entry : FVLANAddressMap) {
    if (IsSafeIPv4(ValueOfLine(entry))) add(fmt::format("{} {}", ValueOfLine(entry), HostName));
  }
}

void TLinuxConf_Network1::GenerateHosts() {
  TLines lines;
  for (const auto& line : StaticHosts) {
    lines.push_back(IsSafeLineValue(line) ? line : LeftOutLine("hosts line"));
  }
  NormalizeLineBlanks(lines);
  // Removing before adding puts the system's lines after the user's and keeps a repeated
  // generation from doubling them. The blanks and placeholders are settled before this, so the
  // removal sees the final text.
  RemoveOwnHostLines(lines);
  AddOwnHostLines(lines);
  // The settings take over the list as written, the system's lines included; the removal step
  // above drops them again at the next generation.
  StaticHosts = lines;
  FHosts->AssignLines(lines);
}

void TLinuxConf_Network1::GenerateResolvConf() {
  TLines lines = FResolvConf->Lines();
  // Other entries, such as a search line, are kept in their order; the servers are appended after
  // them.
  std::erase_if(lines, [](const std::string& line) {
    return Contains(line, "nameserver") || Trim(line).empty();
  });
  for (const auto& server : NameServers) {
    if (server.empty()) continue;
    // The comment holds "nameserver", so the next generation drops it with the others.
    lines.push_back(IsSafeIPv4(server) ? "nameserver " + server : LeftOutLine("nameserver"));
  }
  FResolvConf->AssignLines(lines);
}

TLines TLinuxConf_Network1::NetworksOf(const TLinuxConf_Network_ethX& X) const {
  // The networks are read back from the very commands the script would hold, so an interface whose
  // address is not written offers no network to route through. VLAN networks are included; the
  // additional addresses are not.
  TLines lines;
  WriteUpCommands(X, lines);
  X.VLANs().WriteAllUpCommands(lines);
  TLines map;
  TLinuxConf::ParseAddressLines(lines, map);
  return map;
}

bool TLinuxConf_Network1::HasDefaultGateway() const {
  // "0.0.0.0" is how the general settings hold no gateway.
  return !DefaultGateway.empty() && DefaultGateway != "0.0.0.0";
}

TLinuxConf_Network_ethX* TLinuxConf_Network1::FindDefaultRouteInterface() const {
  if (!HasDefaultGateway()) return nullptr;
  // The first active interface whose networks hold the gateway wins. When none does, the first
  // active one takes the route, so a configured gateway is still written somewhere. The result is
  // null without a gateway or an active interface, and callers compare it by pointer.
  TLinuxConf_Network_ethX* first = nullptr;
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item == nullptr) continue;
    if (first == nullptr) first = item;
    if (FindHostNetwork(NetworksOf(*item), DefaultGateway) >= 0) return item;
  }
  return first;
}

void TLinuxConf_Network1::WriteUpCommands(const TLinuxConf_Network_ethX& X, TLines& Up) const {
  const std::string& name = X.GetName();
  // With an unusable name no command can be written, so a single placeholder stands for the whole
  // interface.
  if (!IsSafeInterfaceName(name)) {
    Up.push_back(LeftOutLine("interface"));
    return;
  }
  // The device has to be created before it can be given an address. A /32 prefix makes a tun
  // device, any other prefix length a tap device.
  if (X.IsVirtualInterface()) {
    Up.push_back(
        fmt::format("ip tuntap add dev {} mode {}", name, X.PrefixLength == 32 ? "tun" : "tap"));
  }
  // This is the line from which NetworksOf and the next parse learn the address. An interface
  // without a valid one is only brought up.
  if (X.IsValid()) {
    Up.push_back(fmt::format("ip address add dev {} local {}", name, X.GetAddressText()));
  }
  if (dynamic_cast<const TLinuxConf_Network_ethBrX*>(&X) != nullptr) {
    Up.push_back(fmt::format("ip link set {} promisc on", name));
  }
  Up.push_back(fmt::format("ip link set {} up", name));
}

void TLinuxConf_Network1::WriteInterfaceBlock(const TLinuxConf_Network_ethX& X, bool IsDefaultRoute,
                                              TLines& Up, TLines& Down) {
  if (!X.Enabled) return;
  WriteUpCommands(X, Up);
  Up.emplace_back();
  Up.emplace_back("# additional addresses");
  X.AdditionalAddresses().WriteAllUpCommands(Up);
  Up.emplace_back();
  Up.emplace_back("# VLAN");
  const auto* bridge = dynamic_cast<const TLinuxConf_Network_ethBrX*>(&X);
  if (bridge != nullptr) {
    // The members in the Ethernet interfaces' order, the order their scripts add them to the
    // bridge and a read gives them back in; any other member after them, as typed.
    TLines members;
    for (const auto& eth : Ethernet.Items()) {
      if (IndexOfText(bridge->Members, eth->GetName()) >= 0) members.push_back(eth->GetName());
    }
    for (const auto& member : bridge->Members) {
      if (IndexOfText(members, member) < 0) members.push_back(member);
    }
    for (int i = 0; i < X.VLANs().Count(); ++i) {
      X.VLANs().WriteBridgeCommands(i, Up, bridge, &members);
    }
  } else {
    X.VLANs().WriteAllUpCommands(Up);
  }
  Up.emplace_back();
  // The test looks at all Ethernet interfaces and bridges, not just X, so the heading can stand in
  // a block that has no such route itself.
  if (WritesNATRoutes()) {
    Up.emplace_back("# Routes for 1:1 NAT");
    WriteNATRoutes(X, Up);
  }
  if (SplitAccess && IsWANInterface(X.GetName()) && X.IsValid() &&
      IsSafeInterfaceName(X.GetName())) {
    // Each interface that reaches this point gets its own routing table: the first uses T1, the
    // next T2. The counter is raised only at the end of this branch, so skipped interfaces leave
    // no gaps, and GenerateScripts resets it.
    const int t = PolicyTableCounter;
    TIPv4_Network network;
    NetworkOfText(X.GetAddressText(), network);
    Up.emplace_back("# Policy Routing");
    Up.push_back(fmt::format("ip route add {} dev {} src {} table T{}", network.NetworkPrefixText,
                             X.GetName(), X.Address, t));
    // A gateway is optional here: without one the table simply has no default route, while an
    // unusable one leaves a placeholder.
    if (!Trim(X.Gateway).empty()) {
      Up.push_back(IsSafeIPv4(X.Gateway)
                       ? fmt::format("ip route add default via {} table T{}", X.Gateway, t)
                       : LeftOutLine("policy gateway"));
    }
    // Selects the table by source address, so traffic sent from this interface's address follows
    // the routes written into its own table.
    Up.push_back(fmt::format("ip rule add from {} table T{}", X.Address, t));
    for (int i = 0; i < GetInterfaceCount(); ++i) {
      const TLinuxConf_Network_ethX* other = GetActiveInterface(i);
      if (other == nullptr || other == &X) continue;
      if (!other->IsValid() || !IsSafeInterfaceName(other->GetName())) continue;
      TIPv4_Network otherNetwork;
      NetworkOfText(other->GetAddressText(), otherNetwork);
      Up.push_back(fmt::format("ip rule add {} dev {} table T{}", otherNetwork.NetworkPrefixText,
                               other->GetName(), t));
    }
    Up.push_back(fmt::format("ip route add 127.0.0.0/8 dev lo table T{}", t));
    Up.emplace_back();
    ++PolicyTableCounter;
  }
  WriteRoutes(X, IsDefaultRoute, Up);
  // Only a WAN interface with an address gets the hook, and only when L2TP uses IPsec or a tunnel
  // is enabled.
  if (IsWANInterface(X.GetName()) && !X.Address.empty() &&
      (FOwner.L2TP().UsesIPsec() || FOwner.IPsec().HasEnabledTunnel())) {
    if (IsSafeInterfaceName(X.GetName()) && IsSafeIPv4(X.Address)) {
      Up.emplace_back("# IPsec/L2TP LAC enable on interface, set permanent SA's");
      Up.push_back(fmt::format("/etc/racoon/ipsec-ip-up {} {}", X.GetName(), X.Address));
      // The stop command goes to Down, which GenerateScripts puts in place of the script's stop
      // marker. It is written only together with its start command, so the two stay paired.
      Down.emplace_back("# IPsec/L2TP LAC enable on interface, clear permanent SA's");
      Down.push_back(fmt::format("/etc/racoon/ipsec-ip-down {} {}", X.GetName(), X.Address));
    } else {
      Up.push_back(LeftOutLine("IPsec start"));
    }
  }
}

bool TLinuxConf_Network1::WritesNATRoute(std::string_view Entry) const {
  // Runs the single entry through the writer that generation uses and looks at the outcome, so
  // this answer cannot drift from what the scripts will hold.
  const TLines nat = {std::string(Entry)};
  TLines lines;
  for (int i = 0; i < Ethernet.Count() + Bridges.Count(); ++i) {
    const TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item != nullptr) WriteNATRoutes(*item, lines, nat);
  }
  // A route left out (a comment in its place) is no route: the next read does not find it.
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& Line) { return StartsWith(Line, "ip route "); });
}

TLines TLinuxConf_Network1::RoutedNATEntries() const {
  TLines routed;
  // Marks entries already placed, so one that several interfaces could route is reported once, for
  // the first of them. The result follows the interfaces and not NAT11: with entry A on eth1 and B
  // on eth0, it is B, A.
  std::vector<bool> taken(NAT11.size(), false);
  for (int i = 0; i < Ethernet.Count() + Bridges.Count(); ++i) {
    const TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item == nullptr) continue;
    for (size_t n = 0; n < NAT11.size(); ++n) {
      if (taken[n]) continue;
      TLines lines;
      WriteNATRoutes(*item, lines, {NAT11[n]});
      if (std::any_of(lines.begin(), lines.end(),
                      [](const std::string& Line) { return StartsWith(Line, "ip route "); })) {
        taken[n] = true;
        routed.push_back(NAT11[n]);
      }
    }
  }
  return routed;
}

bool TLinuxConf_Network1::WritesNATRoutes() const {
  if (NAT11.empty()) return false;
  TLines lines;
  for (int i = 0; i < Ethernet.Count() + Bridges.Count(); ++i) {
    const TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item != nullptr) WriteNATRoutes(*item, lines);
  }
  // Placeholder lines count here, unlike in WritesNATRoute and RoutedNATEntries, because they too
  // are written below the heading.
  return !lines.empty();
}

bool TLinuxConf_Network1::RoutesVia(std::string_view Gateway) const {
  // An unusable gateway is refused at once, since WriteRoutes would write a placeholder for it and
  // no route.
  if (!IsSafeIPv4(Gateway)) return false;
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    const TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    if (item != nullptr && item->Enabled && FindHostNetwork(NetworksOf(*item), Gateway) >= 0)
      return true;
  }
  return false;
}

void TLinuxConf_Network1::WriteRoutes(const TLinuxConf_Network_ethX& X, bool IsDefaultRoute,
                                      TLines& Up) const {
  if (!X.Enabled) return;
  Up.emplace_back("# Routes");
  // Routes are gathered apart from Up, so AddOnce drops repeats among the routes of this interface
  // without looking at the rest of the script.
  TLines lines;
  if (HasDefaultGateway() && IsDefaultRoute) {
    AddOnce(lines, IsSafeIPv4(DefaultGateway) ? "ip route add default via " + DefaultGateway
                                              : LeftOutLine("default route"));
  }
  const TLines networks = NetworksOf(X);
  for (const auto& entry : StaticRoutes) {
    const std::string gateway(NameOfLine(entry));
    if (FindHostNetwork(networks, gateway) < 0) continue;
    for (const auto& target : SplitDelimited(ValueOfLine(entry), ',')) {
      AddOnce(lines, IsSafeIPv4(gateway) && IsSafeIPv4WithPrefix(target)
                         ? fmt::format("ip route add {} via {}", target, gateway)
                         : LeftOutLine("static route"));
    }
  }
  const bool isBridge = dynamic_cast<const TLinuxConf_Network_ethBrX*>(&X) != nullptr;
  if (!isBridge && FOwner.IPsec().HasEnabledTunnel()) {
    TLines routes;
    FOwner.IPsec().WriteTunnelRoutes(X.GetName(), routes);
    for (auto& route : routes) AddOnce(lines, std::move(route));
  }
  Up.insert(Up.end(), lines.begin(), lines.end());
}

void TLinuxConf_Network1::WriteNATRoutes(const TLinuxConf_Network_ethX& X, TLines& Up) const {
  WriteNATRoutes(X, Up, NAT11);
}

void TLinuxConf_Network1::WriteNATRoutes(const TLinuxConf_Network_ethX& X, TLines& Up,
                                         const TLines& Entries) const {
  const TLines networks = NetworksOf(X);
  TLines lines;
  for (const auto& entry : Entries) {
    const std::string key(NameOfLine(entry));
    const auto values = SplitDelimited(ValueOfLine(entry), ',');
    int at = IsValidIPv4(key) ? FindHostNetwork(networks, key) : -1;
    if (at >= 0) {
      const std::string dev(NameOfLine(networks[static_cast<size_t>(at)]));
      for (const auto& value : values) {
        AddOnce(lines,
                IsSafeIPv4(value) && IsSafeIPv4(key) && IsSafeInterfaceName(dev)
                    ? fmt::format("ip route add {}/32 via {} dev {} # 1:1 NAT", value, key, dev)
                    : LeftOutLine("1:1 NAT route"));
      }
      continue;
    }
    at = FindContainedNetwork(networks, key);
    if (at < 0) continue;
    const std::string dev(NameOfLine(networks[static_cast<size_t>(at)]));
    std::string address(ValueOfLine(networks[static_cast<size_t>(at)]));
    address = address.substr(0, address.find('/'));
    for (const auto& value : values) {
      AddOnce(lines, IsSafeIPv4WithPrefix(value) && IsSafeIPv4WithPrefix(key) &&
                             IsSafeIPv4(address) && IsSafeInterfaceName(dev)
                         ? fmt::format("ip route add {} via {} dev {} # 1:1 NAT NETMAP {}", value,
                                       address, dev, key)
                         : LeftOutLine("1:1 NAT route"));
    }
  }
  Up.insert(Up.end(), lines.begin(), lines.end());
}

void TLinuxConf_Network1::GenerateScripts() {
  // Starting again at 1 gives the same interfaces the same table numbers in every generation.
  PolicyTableCounter = 1;
  // Chosen once for all scripts, so the default route goes to a single interface; the blocks below
  // compare their interface with this pointer.
  const TLinuxConf_Network_ethX* defaultRoute = FindDefaultRouteInterface();
  for (int i = 0; i < Ethernet.Count(); ++i) {
    TLinuxConf_Network_ethX& eth = *Ethernet.GetItem(i);
    TLinuxConfFile* script = FScripts->GetItem(i);
    if (script == nullptr) continue;
    TLines up;
    TLines down;
    bool touched = false;
    const TLinuxConf_Network_ethBrX* bridge = FindBridgeOf(eth.GetName());
    // A virtual interface is read back from its address line: one without an address would
    // be a device the next parse no longer knows.
    const bool virtuals = std::any_of(Virtual.Items().begin(), Virtual.Items().end(),
                                      [](const auto& vif) { return vif->IsValid(); });
    // Virtual interfaces have no script of their own, so the first Ethernet script carries them,
    // ahead of its own block.
    if (i == 0 && virtuals) {
      up.emplace_back("# VIRTUAL BEGIN");
      up.emplace_back();
      for (const auto& vif : Virtual.Items()) {
        if (!vif->IsValid()) continue;
        WriteUpCommands(*vif, up);
        WriteRoutes(*vif, vif.get() == defaultRoute, up);
        up.emplace_back();
      }
      up.emplace_back("# VIRTUAL END");
      up.emplace_back();
    }
    if (bridge == nullptr) {
      // A disabled interface gets an empty block: an old block left in place would go on
      // configuring it on the device.
      touched = true;
      up.push_back(BeginMarker(eth.GetName()));
      if (eth.Enabled) {
        WriteInterfaceBlock(eth, &eth == defaultRoute, up, down);
        up.emplace_back();
      }
      up.push_back(EndMarker(eth.GetName()));
      up.emplace_back();
    }
    // The first script creates every active bridge, whether or not its own interface is a member.
    // The later scripts only add their interface to a bridge.
    if (i == 0 && HasBridgedEthernet()) {
      touched = true;
      // A bridged interface gets no addresses or routes of its own: it is only brought up, and the
      // bridge block carries the rest.
      if (bridge != nullptr) {
        up.push_back(BeginMarker(eth.GetName()));
        up.push_back(fmt::format("ip link set {} up", eth.GetName()));
        up.push_back(EndMarker(eth.GetName()));
        up.emplace_back();
      }
      for (const auto& item : Bridges.Items()) {
        if (!item->IsActive()) continue;
        const std::string& name = item->GetName();
        up.emplace_back();
        up.push_back(BeginMarker(name));
        up.push_back(IsSafeInterfaceName(name) ? "brctl addbr " + name : LeftOutLine("bridge"));
        item->WriteSTPCommands(up);
        WriteInterfaceBlock(*item, item.get() == defaultRoute, up, down);
        // The first interface joins here, after the bridge has been created and configured in the
        // same block.
        if (item.get() == bridge) {
          up.emplace_back();
          up.push_back(IsSafeInterfaceName(name)
                           ? fmt::format("brctl addif {} {}", name, eth.GetName())
                           : LeftOutLine("bridge member"));
          up.emplace_back();
          up.emplace_back("# VLAN");
          for (int v = 0; v < item->VLANs().Count(); ++v) {
            item->VLANs().WriteBridgeMemberCommands(v, up, eth.GetName());
          }
        }
        up.push_back(EndMarker(name));
        up.emplace_back();
      }
    } else if (bridge != nullptr) {
      touched = true;
      const std::string& name = bridge->GetName();
      up.push_back(BeginMarker(eth.GetName()));
      up.push_back(fmt::format("ip link set {} up", eth.GetName()));
      up.push_back(EndMarker(eth.GetName()));
      up.emplace_back();
      up.push_back(BeginMarker(name));
      up.push_back(IsSafeInterfaceName(name) ? fmt::format("brctl addif {} {}", name, eth.GetName())
                                             : LeftOutLine("bridge member"));
      up.emplace_back();
      up.emplace_back("# VLAN");
      for (int v = 0; v < bridge->VLANs().Count(); ++v) {
        bridge->VLANs().WriteBridgeMemberCommands(v, up, eth.GetName());
      }
      if (FOwner.IPsec().HasEnabledTunnel() && !bridge->Members.empty() &&
          SameText(bridge->Members.front(), eth.GetName())) {
        up.emplace_back();
        up.emplace_back("# Routes");
        FOwner.IPsec().WriteTunnelRoutes(name, up);
      }
      up.emplace_back();
      up.push_back(EndMarker(name));
      up.emplace_back();
    }
    if (!touched) continue;
    script->ReloadTemplate();
    // The lines are taken only after the template has been reloaded. The start commands then fill
    // the block marked ETH and the script's index, such as ETH0, and the stop commands replace the
    // #STOPCONFIG line.
    TLines lines = script->Lines();
    ReplaceMarkedBlock(lines, up, fmt::format("ETH{}", i));
    ReplaceLineWithLines(lines, down, "#STOPCONFIG");
    script->AssignLines(lines);
  }
}

// --- parsing ----------------------------------------------------------------------------------

void TLinuxConf_Network1::Parse() {
  // Keeps the name from before this parse, so that ParseHosts can recognise host lines made for
  // it.
  const std::string previous = HostName;
  HostName = std::string(Trim(FHostNameFile->GetText()));
  ParseDnsConf();
  ParseResolvConf();
  ParseScripts();
  // Has to stand between the scripts and the hosts: the scripts supply the addresses, and
  // ParseHosts needs them to tell the system's lines from the user's.
  RebuildAddressMaps();
  ParseHosts(previous);
  for (const auto& serial : Serial.Items()) serial->Parse();
}

void TLinuxConf_Network1::ParseDnsConf() {
  const TLines& lines = FDnsConf->Lines();
  Domain = GetValue(lines, "domain");
  DHCPLeaseMax = GetValue(lines, "dhcp-lease-max");
  // Ranges are appended below, so without this a second parse would double them.
  for (const auto& eth : Ethernet.Items()) eth->DHCPRanges.clear();
  for (const auto& bridge : Bridges.Items()) bridge->DHCPRanges.clear();
  for (const auto& line : lines) {
    std::string_view trimmed = Trim(line);
    if (!StartsWith(trimmed, kDhcpRange)) continue;
    TDHCP_range range;
    // A line that does not read has no interface and is dropped.
    range.ParseLine(trimmed);
    TLinuxConf_Network_ethX* item = nullptr;
    // The prefix picks the list and the number picks the item: eth1 is Ethernet item 1 and br0 is
    // bridge item 0. A range for an interface that is not found is dropped.
    if (StartsWith(range.Interface, "eth")) {
      item = Ethernet.GetItem(range.InterfaceNumber);
    } else if (StartsWith(range.Interface, "br")) {
      item = Bridges.GetItem(range.InterfaceNumber);
    }
    if (item != nullptr) item->DHCPRanges.emplace_back(trimmed);
  }
}

void TLinuxConf_Network1::ParseResolvConf() {
  NameServers.clear();
  for (const auto& line : FResolvConf->Lines()) {
    TLines words;
    for (auto& word : SplitDelimited(line, ' ')) {
      if (!word.empty()) words.push_back(std::move(word));
    }
    if (words.size() == 2 && words[0] == "nameserver") NameServers.push_back(words[1]);
  }
}

namespace {

// Whether a comma list holds Item as one of its entries: 10.0.0.11 does not list 10.0.0.1.
bool ListsEntry(std::string_view List, std::string_view Item) {
  // Compares the text up to the next comma as a whole, then cuts it off with its comma. The last
  // entry has no comma, which ends the loop.
  for (;;) {
    const size_t comma = List.find(',');
    if (List.substr(0, comma) == Item) return true;
    if (comma == std::string_view::npos) return false;
    List.remove_prefix(comma + 1);
  }
}

// Name=value lines that a parse fills from empty, a value list per name: a name is found as
// GetValue finds it (the first line whose part before "=" is the same text, whatever the case),
// and a value is added in place, so that many routes or NAT entries take time in proportion to
// their number.
class TListedValues {
 public:
  // The list must be empty at this point and changed only through Add, because FIndex starts empty
  // and holds line positions.
  explicit TListedValues(TLines& Lines) : FLines(Lines) {}
  // The result points into the stored line, so it must not be kept across an Add, which may move
  // or change that line.
  std::string_view Get(std::string_view Name) const {
    const auto found = FIndex.find(UpperCase(Name));
    if (found == FIndex.end() || Name.find('=') != std::string_view::npos) return {};
    const std::string& line = FLines[found->second];
    return std::string_view(line).substr(line.find('=') + 1);
  }
  // As SetValue(Name, value so far + "," + Value), or Value for the first.
  void Add(std::string_view Name, std::string_view Value) {
    const auto found =
        Name.find('=') == std::string_view::npos ? FIndex.find(UpperCase(Name)) : FIndex.end();
    if (found == FIndex.end()) {
      // An empty first value adds no line, as SetValue would not either.
      if (Value.empty()) return;
      FLines.push_back(std::string(Name) + "=" + std::string(Value));
      const std::string& line = FLines.back();
      // Indexed by the text before the first "=" of the stored line, in upper case, which makes
      // the lookup blind to case. emplace keeps an existing entry, so the first line of a name
      // stays the one that is found.
      FIndex.emplace(UpperCase(std::string_view(line).substr(0, line.find('='))),
                     FLines.size() - 1);
      return;
    }
    std::string& line = FLines[found->second];
    const size_t at = line.find('=');
    // The line takes the name as last written.
    if (std::string_view(line).substr(0, at) != Name) line.replace(0, at, Name);
    if (line.size() > Name.size() + 1) line += ',';
    line += Value;
  }

 private:
  TLines& FLines;
  // Upper-case name to position in FLines. Positions stay valid because lines are only appended or
  // changed in place.
  std::unordered_map<std::string, size_t> FIndex;
};

}  // namespace

void TLinuxConf_Network1::ParseScripts() {
  // The lists and maps are filled by appending, so they are emptied first; otherwise a second
  // parse would mix old entries with new ones.
  FParseWarnings.clear();
  DefaultGateway.clear();
  StaticRoutes.clear();
  Gateways.clear();
  NAT11.clear();
  FAddressMap.clear();
  FVLANAddressMap.clear();
  FPrefixedAddressMap.clear();
  for (const auto& eth : Ethernet.Items()) {
    eth->AdditionalAddresses().Clear();
    eth->VLANs().Clear();
  }
  for (const auto& bridge : Bridges.Items()) {
    bridge->AdditionalAddresses().Clear();
    bridge->VLANs().Clear();
    bridge->Members.clear();
    bridge->InitSTPSettings();
  }
  Virtual.Clear();

  TLines routes;
  TLines interfaceLines;
  TLines virtualLines;
  TLines bridgeLines;
  for (int i = 0; i < Ethernet.Count(); ++i) {
    const TLinuxConfFile* script = FScripts->GetItem(i);
    if (script == nullptr) continue;
    TLines joined;
    JoinIpLines(script->Lines(), joined);
    for (auto& line : joined) {
      // Routes are tested first, because a route with "dev eth0" would also match the interface
      // test below and be taken for an interface line.
      if (Contains(line, "ip route add")) {
        routes.push_back(std::move(line));
      } else if (Contains(line, " eth") || Contains(line, " br")) {
        interfaceLines.push_back(std::move(line));
      } else if (Contains(line, " virtual")) {
        virtualLines.push_back(std::move(line));
      }
    }
    JoinBrctlLines(script->Lines(), joined);
    bridgeLines.insert(bridgeLines.end(), joined.begin(), joined.end());
  }

  for (const auto& line : interfaceLines) {
    for (int i = 0; i < GetInterfaceCount(); ++i) {
      TLinuxConf_Network_ethX* item = GetInterface(i);
      const std::string& name = item->GetName();
      // The character after the name decides what the line is about: "eth1." is a VLAN, "eth1:" an
      // additional address and "eth1 " the interface itself. It also keeps eth1 from matching a
      // line of eth10.
      if (Contains(line, " " + name + ".")) {
        item->VLANs().ParseScriptLine(line);
      } else if (Contains(line, " " + name + ":")) {
        item->AdditionalAddresses().ParseScriptLine(line);
      } else if (Contains(line, " " + name + " ")) {
        item->ParseAddressCommand(line);
      }
    }
  }

  for (const auto& line : bridgeLines) {
    for (const auto& bridge : Bridges.Items()) {
      const std::string& name = bridge->GetName();
      if (StartsWith(line, "brctl addif " + name + " ")) {
        auto words = SplitDelimited(line, ' ');
        // Only an Ethernet interface adds itself to a bridge in its script, once: any other
        // member would be lost by the next generation and parse.
        if (words.size() > 3 && IndexOfText(bridge->Members, words[3]) < 0 &&
            std::any_of(Ethernet.Items().begin(), Ethernet.Items().end(),
                        [&words](const auto& eth) { return eth->GetName() == words[3]; })) {
          bridge->Members.push_back(words[3]);
        }
        // Any addif line for the bridge enables it, even when the member named there is not kept.
        bridge->Enabled = true;
      }
      TLines words;
      if (StartsWith(line, "brctl stp " + name)) {
        SplitQuotedWords(line, words);
        if (words.size() > 3 && words[3] == "on") bridge->STPSettings.Enabled = true;
        continue;
      }
      TLinuxConf_STPSettings& stp = bridge->STPSettings;
      // Pairs each command with the setting it fills. The value is the fourth word, as in "brctl
      // setfd br0 15", and a shorter line leaves the default in place.
      const std::pair<const char*, int32_t*> settings[] = {
          {"brctl setbridgeprio ", &stp.BridgePriority},
          {"brctl setfd ", &stp.ForwardDelay},
          {"brctl sethello ", &stp.HelloTime},
          {"brctl setmaxage ", &stp.MaxAge}};
      for (const auto& [prefix, value] : settings) {
        if (!StartsWith(line, prefix + name)) continue;
        SplitQuotedWords(line, words);
        if (words.size() > 3) *value = LeadingInt(words[3]);
      }
    }
  }

  const TKXSetupData* config = FOwner.GetSetupData();
  // On a product without virtual interfaces, or without setup data, their lines are ignored.
  if (config != nullptr && config->GetProductSettings().HasVirtualIfs) {
    for (const auto& line : virtualLines) {
      // Only the address line creates an interface; the tuntap and link lines of the same device
      // would otherwise add it again.
      if (!Contains(line, "ip address add")) continue;
      AddVirtualInterface()->ParseAddressCommand(line);
    }
  }

  // The maps were cleared above and can be rebuilt only now that the interfaces and VLANs have
  // their addresses, before the routes below are matched to interfaces.
  RebuildAddressMaps();

  TListedValues nat(NAT11);
  TListedValues staticRoutes(StaticRoutes);
  TListedValues gateways(Gateways);
  TLines pairs;
  for (const auto& line : routes) {
    ParseIpCommand(line, pairs);
    const std::string add = GetValue(pairs, "add");
    // Routes with a table come from the policy routing blocks. Generation writes those anew from
    // the interfaces, so they count neither as the default gateway nor as static routes.
    const bool hasTable = IndexOfName(pairs, "table") >= 0;
    if (add == "default" && !hasTable) {
      DefaultGateway = GetValue(pairs, "via");
      continue;
    }
    if (Contains(line, "# 1:1 NAT")) {
      // Undoes the two forms of WriteNATRoutes: the key stands after NETMAP for a network and
      // after "via" for a single address.
      const bool netmap = Contains(line, "NETMAP");
      const std::string key = netmap ? GetValue(pairs, "NETMAP") : GetValue(pairs, "via");
      if (key.empty() || !IsValidAddress(add, 4)) continue;
      // The key is what generation routes through; one it could not read would stay in the
      // settings and break every later generation.
      if (netmap ? !IsSafeIPv4WithPrefix(key) : !IsSafeIPv4(key)) {
        std::string shown = key;
        // Control characters would garble the warning, so they are shown as question marks; the
        // key itself is not changed.
        for (char& c : shown) {
          if (static_cast<unsigned char>(c) < 0x20) c = '?';
        }
        FParseWarnings.push_back(fmt::format("1:1 NAT route dropped: \"{}\" is no {}", shown,
                                             netmap ? "network" : "address"));
        continue;
      }
      nat.Add(key, ReplaceAll(add, "/32", ""));
      continue;
    }
    if (hasTable || !IsValidAddress(add, 4)) continue;
    const std::string via = GetValue(pairs, "via");
    if (via.empty()) continue;
    staticRoutes.Add(via, add);
    const std::string owner = FOwner.FindInterfaceForAddress(via);
    if (owner.empty()) continue;
    if (!ListsEntry(gateways.Get(owner), via)) gateways.Add(owner, via);
  }
}

void TLinuxConf_Network1::ParseHosts(std::string_view PreviousHostName) {
  TLines lines = FHosts->Lines();
  RemoveOwnHostLines(lines);
  // A host name changed in its own file leaves hosts made for the old one: those lines are the
  // system's, not the user's, and follow the new name.
  bool stale = false;
  if (!PreviousHostName.empty() && PreviousHostName != HostName) {
    // Counted after the lines of the present name are gone, so a difference can only come from
    // lines made for the previous name.
    const size_t count = lines.size();
    RemoveOwnHostLines(lines, PreviousHostName);
    stale = lines.size() != count;
  }
  StaticHosts = lines;
  if (stale) GenerateHosts();
}

}  // namespace qor
