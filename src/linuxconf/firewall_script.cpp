// The firewall start script: in automatic mode, iptables rules from the network, VPN, L2TP,
// IPsec, SNMP and NTP settings and the configuration's TCP server ports.

#include <fmt/format.h>
#include <set>
#include <string>
#include <utility>

#include "foundation/ipv4_network.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/setup_bridge.h"
#include "linuxconf/snmp_settings.h"
#include "model/general_settings.h"

namespace qor {

namespace {

// The leading blanks are the indent of the rules within the script; LeftOut puts the same four
// before its comment.
constexpr std::string_view kIptables = "    /usr/sbin/iptables";

// An address or network a rule may name.
bool IsSafeSource(std::string_view Text) {
  return IsSafeIPv4(Text) || IsSafeIPv4WithPrefix(Text);
}

// Text for a comment line and a log prefix in double quotes.
bool IsSafeLabel(std::string_view Text) {
  return IsSafeShellQuoted(Text) && Text.find('\'') == std::string_view::npos;
}

// The blank before the closing quote keeps the prefix apart from the packet data that the kernel
// log puts right after it.
std::string LogTarget(std::string_view Prefix) {
  return fmt::format(" -j LOG --log-level info --log-prefix \"{} \"", Prefix);
}

// Writes rule blocks into a list of lines the caller owns and remembers what it wrote, so that a
// rule, a limit or a left-out comment comes once. GenerateFirewallScript pushes lines of its own
// into the same list, so the order of the calls is the order of the rules. It holds references, so
// the configuration and the list must outlive it.
class TFirewallWriter {
 public:
  TFirewallWriter(TLinuxConf& Linux, TLines& Lines)
      : FLinux(Linux), FNet(Linux.Network()), FLines(Lines) {
    FLogging = FNet.FirewallLogging;
  }

  // Comment, log line, accept line and a blank line, once per rule.
  void Block(const std::string& Comment, const std::string& Rule, std::string_view Prefix) {
    // The rule text alone decides, not the comment: the same rule under another label is dropped
    // and the first label stays.
    if (IndexOfText(FRules, Rule) >= 0) return;
    FRules.push_back(Rule);
    FLines.push_back(Comment);
    if (FLogging) FLines.push_back(Rule + LogTarget(Prefix));
    FLines.push_back(Rule + " -j ACCEPT");
    FLines.emplace_back();
  }

  void LeftOut(std::string_view What) {
    std::string line = "    " + LeftOutLine(What);
    if (IndexOfText(FLeftOut, line) >= 0) return;
    FLeftOut.push_back(line);
    FLines.push_back(line);
  }

  // I's network/prefix and address; false when I has no usable address.
  bool AddressOf(std::string_view Interface, std::string& Network, std::string& Address) const {
    const std::string prefixed = FLinux.GetInterfaceAddress(Interface);
    if (prefixed.empty()) return false;
    Network = FLinux.GetNetworkText(Interface);
    Address = FLinux.GetInterfaceHostAddress(Interface);
    return true;
  }

  // An interface without an address gets nothing at all, while one whose name or addresses fail
  // the checks gets a left-out comment. The rule ties the service to the interface's own network
  // as source and its own address as destination.
  void ServiceBlock(std::string_view Prefix, std::string_view Interface, std::string_view Label) {
    std::string network;
    std::string address;
    if (!AddressOf(Interface, network, address)) return;
    if (!IsSafeInterfaceName(Interface) || !IsSafeIPv4WithPrefix(network) || !IsSafeIPv4(address)) {
      LeftOut(fmt::format("{} rule", Prefix));
      return;
    }
    // Anything but "DNS" gets the NTP port, so a third service needs its own case here.
    const char* port = Prefix == "DNS" ? "53" : "123";
    Block(fmt::format("    # Allow services for {}({}) - {}", Label, Interface, Prefix),
          fmt::format("{} -t filter -A INPUT -i {} -s {} -d {} -p udp --dport {} -m conntrack "
                      "--ctstate NEW",
                      kIptables, Interface, network, address, port),
          Prefix);
  }

  // The rule names no source or destination: a client that asks for its first address has none yet
  // and sends to the broadcast address.
  void DHCPBlock(std::string_view Interface, std::string_view Label) {
    if (!IsSafeInterfaceName(Interface)) {
      LeftOut("DHCP rule");
      return;
    }
    Block(fmt::format("    # Allow services for {}({}) - DHCP", Label, Interface),
          fmt::format("{} -t filter -A INPUT -i {} -p udp --dport 67 --sport 68", kIptables,
                      Interface),
          "DHCP");
  }

  void SSHBlock(const std::string& Interface, std::string Source) {
    std::string clause;
    std::string label;
    std::string network;
    std::string address;
    if (AddressOf(Interface, network, address)) {
      if (TryStrToIPv4(address) == 0) return;
      if (Source.empty()) Source = network;
      clause = fmt::format("-s {} -d {} ", Source, address);
    } else if (const TLinuxConf_VPN* vpn = FLinux.FindVPNByInterface(Interface)) {
      label = "VPN";
      if (!vpn->GetPull()) {
        if (Source.empty()) Source = vpn->GetRemoteAddress();
        clause = fmt::format("-s {} -d {} ", Source, vpn->GetLocalAddress());
        address = vpn->GetLocalAddress();
      }
    }
    if (clause.empty() && !Source.empty()) clause = fmt::format("-s {} ", Source);
    const bool safe = (Source.empty() || IsSafeSource(Source)) &&
                      (address.empty() || IsSafeIPv4(address)) &&
                      (Interface == "any" || IsSafeInterfaceName(Interface));
    if (!safe) {
      LeftOut("SSH rule");
      return;
    }
    if (Interface == "any") {
      Block(fmt::format("    # Allow services for {} - SSH", label),
            fmt::format("{} -t filter -A INPUT {}-p tcp --dport 22 --sport 1024:65535 -m "
                        "conntrack --ctstate NEW",
                        kIptables, clause),
            "SSH");
      return;
    }
    // Packets arrive on the device, not on its alias, so "eth0:1" must become "eth0" after -i; the
    // comment line keeps the alias.
    const std::string device = Interface.find(':') != std::string::npos
                                   ? TLinuxConf::BaseInterfaceName(Interface)
                                   : Interface;
    Block(fmt::format("    # Allow services for {}({}) - SSH", label, Interface),
          fmt::format("{} -t filter -A INPUT -i {} {}-p tcp --dport 22 --sport 1024:65535 -m "
                      "conntrack --ctstate NEW",
                      kIptables, device, clause),
          "SSH");
  }

  // One server port of the configuration; Fields are interface, mode, source, port and name.
  void ServiceLine(TLines Fields, std::string Wan, bool IPsec) {
    Fields.resize(5);
    const std::string& f0 = Fields[0];
    // Only mode "5" gets source and destination parts; for another mode the clause stays empty and
    // the rule is held by interface and port.
    const bool server = Fields[1] == "5";
    std::string source(Trim(Fields[2]));
    // Text that is no number becomes -1 and leaves at the port test below without a comment, while
    // a number above 65535 reaches the safety check and leaves a comment line.
    const int port = StrToIntDef(Fields[3], -1);
    const bool hasSource = !source.empty() && source != "0.0.0.0";
    std::string clause;
    std::string label;
    std::string address;
    if (server) {
      std::string network;
      if (AddressOf(f0, network, address)) {
        if (TryStrToIPv4(address) == 0) return;
        const bool wan = FNet.IsWANInterface(f0);
        if (!hasSource && !wan) {
          source = network;
          clause = fmt::format("-s {} -d {} ", source, address);
        } else if (!hasSource) {
          clause = fmt::format("-d {} ", address);
        } else {
          clause = fmt::format("-s {} -d {} ", source, address);
        }
      } else if (const TLinuxConf_VPN* vpn = FLinux.FindVPNByInterface(f0)) {
        label = "VPN";
        if (!vpn->GetPull()) {
          if (!hasSource) source = vpn->GetRemoteAddress();
          address = vpn->GetLocalAddress();
          clause = fmt::format("-s {} -d {} ", source, address);
        } else if (hasSource) {
          clause = fmt::format("-s {} ", source);
        }
      }
    }
    if (port <= 0) return;
    const std::string name = Fields[4].empty() ? fmt::format("port {}", port) : Fields[4];
    std::string limit;
    std::string comment;
    std::string rule;
    std::string device = f0;
    if (f0 == "any") {
      limit = fmt::format(
          "{} -t filter -A INPUT -p tcp --syn --dport {} -m connlimit --connlimit-above 50 -j DROP",
          kIptables, port);
      comment = fmt::format("    # Allow services for {} - {}", f0, name);
      rule = fmt::format(
          "{} -t filter -A INPUT -p tcp --dport {} --sport 1024:65535 -m conntrack --ctstate NEW",
          kIptables, port);
    } else {
      std::string shown = f0;
      if (IPsec) {
        // Decrypted tunnel traffic shows up on the WAN device, not on the local interface the
        // service names, so the rule has to match on the WAN. The written WAN interface is only
        // the fallback for a caller that gives none.
        if (Wan.empty()) Wan = FNet.GetWrittenWANInterface();
        shown = "ipsec:" + f0;
        device = Wan;
      } else if (f0.find(':') != std::string::npos) {
        device = TLinuxConf::BaseInterfaceName(f0);
      }
      // For WAN ppp0 this gives "ppp0 -m policy --dir in --pol ipsec"; without the policy match
      // the rule would also open the port to unencrypted packets on the WAN.
      const std::string in = IPsec ? device + " -m policy --dir in --pol ipsec" : device;
      limit = fmt::format(
          "{} -t filter -A INPUT -i {} -p tcp --syn --dport {} -m connlimit --connlimit-above 50 "
          "-j DROP",
          kIptables, in, port);
      comment = fmt::format("    # Allow services for {}({}) - {}", label, shown, name);
      rule = fmt::format(
          "{} -t filter -A INPUT -i {} {}-p tcp --dport {} --sport 1024:65535 -m conntrack "
          "--ctstate NEW",
          kIptables, in, clause, port);
    }
    const bool safe =
        (f0 == "any" || IsSafeInterfaceName(f0)) && (f0 == "any" || IsSafeInterfaceName(device)) &&
        (source.empty() || IsSafeSource(source)) && (address.empty() || IsSafeIPv4(address)) &&
        IsSafeLabel(name) && port <= 65535;
    if (!safe) {
      LeftOut("service rule");
      return;
    }
    // A service on port 22 can yield the very text of an SSH rule already written; returning here
    // keeps the limit from being added for a rule that Block would drop.
    if (IndexOfText(FRules, rule) >= 0) return;
    // The limit names no source, so several sources for one interface and port share one line. It
    // is written before the accept rule, which would otherwise let the 51st connection through
    // first.
    if (IndexOfText(FLimits, limit) < 0) {
      FLines.emplace_back(
          "    # Restrict the number of parallel connections to a server per client IP address "
          "(or client address block)");
      FLines.push_back(limit);
      FLimits.push_back(limit);
    }
    Block(comment, rule, name);
  }

  void SNMPBlock(const std::string& Agent, const std::string& Netblock) {
    if (Netblock.empty()) return;
    const bool anyAgent = Agent.empty() || Agent == "any";
    if ((!anyAgent && !IsSafeInterfaceName(Agent)) || !IsSafeSource(Netblock)) {
      LeftOut("SNMP rule");
      return;
    }
    const std::string agentPart = anyAgent ? std::string() : fmt::format("-i {} ", Agent);
    Block(fmt::format("    # Allow services for {} - SNMP", Agent),
          fmt::format("{} -t filter -A INPUT {}-s {} -p udp --dport 161 -m conntrack --ctstate NEW",
                      kIptables, agentPart, Netblock),
          "SNMP");
  }

  bool Logging() const { return FLogging; }

 private:
  TLinuxConf& FLinux;
  TLinuxConf_Network1& FNet;
  TLines& FLines;
  TLines FRules;
  TLines FLimits;
  TLines FLeftOut;
  bool FLogging = false;
};

}  // namespace

// Format must hold four places, filled in this order: iptables command, WAN interface, local
// network, remote network. It is a runtime string, so the compiler does not check it. One line
// comes per policy, remote network and WAN: one policy with two remotes and one WAN gives two.
bool TLinuxConf::WriteTunnelRules(TLines& Lines, const TLines& Wans, std::string_view Comment,
                                  std::string_view Format) const {
  bool any = false;
  for (const auto& tunnel : FIPsec->Tunnels.Items()) {
    if (!FIPsec->IsWritten(*tunnel) || tunnel->SecurityPolicies.empty()) continue;
    any = true;
    Lines.emplace_back(Comment);
    for (const auto& policy : tunnel->SecurityPolicies) {
      const std::string local = GetNetworkText(NameOfLine(policy));
      for (const auto& remote : SplitDelimited(ValueOfLine(policy), ',')) {
        for (const auto& w : Wans) {
          Lines.push_back(IsSafeIPv4WithPrefix(local) && IsSafeIPv4WithPrefix(remote)
                              ? fmt::format(fmt::runtime(Format), kIptables, w, local, remote)
                              : "    " + LeftOutLine("IPsec tunnel rule"));
        }
      }
    }
  }
  return any;
}

// Builds the rules in a separate list and puts them in place of the marker line at the end. Rule
// order matters, since the first matching rule with a final target decides a packet; keep the
// numbered steps in order when adding one.
void TLinuxConf::GenerateFirewallScript() {
  TLinuxConfFile* script = GetFirewallScript();
  if (script->GetMode() == TLinuxConfFile::kModeOff) {
    script->ReloadTemplate("S39IPTABLES_OFF");
    return;
  }
  if (script->GetMode() != TLinuxConfFile::kModeAutomatic) return;
  // A fresh template brings back the "# GENERATION" line that an earlier run replaced; without it
  // the new rules would have no place.
  script->ReloadTemplate();
  TLinuxConf_Network1& net = *FNetwork;
  net.RebuildAddressMaps();
  TLines out;
  TFirewallWriter writer(*this, out);
  const bool logging = writer.Logging();
  // Names are checked once here; the loops below put them into rules without another test.
  TLines wans;
  for (const auto& wan : net.WANInterfaces()) {
    if (IsSafeInterfaceName(wan)) {
      wans.push_back(wan);
    } else {
      writer.LeftOut("WAN interface");
    }
  }
  // Asked of the network, not of the list above, so it can be true while every WAN name was left
  // out; the loops over wans then write nothing.
  const bool hasWAN = net.HasWANInterface();

  // 1. IPsec and L2TP on the WAN
  auto accept = [&out, logging](std::string_view Comment, const std::string& Rule,
                                std::string_view Prefix, std::string_view Tail = {}) {
    // Unlike Block, this neither drops repeats nor adds the blank line, so callers group several
    // rules and end the group themselves.
    out.emplace_back(Comment);
    if (logging) out.push_back(Rule + LogTarget(Prefix));
    out.push_back(Rule + " -j ACCEPT" + std::string(Tail));
  };
  const bool ipsec = FL2TP->UsesIPsec() || FIPsec->HasEnabledTunnel();
  const bool lns = FL2TP->LNS().Enabled;
  if (ipsec) {
    for (const auto& w : wans) {
      accept(
          "    # Allow services for WAN - ISAKMP",
          fmt::format("{} -t filter -A INPUT -i {} -p udp --dport 500 -m conntrack --ctstate NEW",
                      kIptables, w),
          "ISAKMP");
      accept(
          "    # Allow services for WAN - ISAKMP NAT-T",
          fmt::format("{} -t filter -A INPUT -i {} -p udp --dport 4500 -m conntrack --ctstate NEW",
                      kIptables, w),
          "ISAKMP NAT-T", " ");
      accept("    # Allow services for WAN - ESP",
             fmt::format("{} -t filter -A INPUT -i {} -p esp -m conntrack --ctstate NEW", kIptables,
                         w),
             "ESP");
      out.emplace_back();
      // With IPsec in use, port 1701 is opened only to packets that came in through an IPsec
      // policy; plain L2TP is opened in the else branch, on the configured port.
      if (lns) {
        accept("    # Allow services for WAN - Encrypted IPsec for L2TP",
               fmt::format("{} -t filter -A INPUT -i {} -p udp -m policy --dir in --pol ipsec -m "
                           "udp --dport 1701 -m conntrack --ctstate NEW",
                           kIptables, w),
               "L2TP:LNS");
        out.emplace_back();
      }
    }
  } else if (lns) {
    for (const auto& w : wans) {
      accept(fmt::format("    # Allow services for ({}) - L2TP", w),
             fmt::format("{} -t filter -A INPUT -i {} -p udp --dport {} -m conntrack --ctstate NEW",
                         kIptables, w, FL2TP->Port),
             "L2TP:LNS");
      out.emplace_back();
    }
  }

  // 2. ping and established sessions
  out.emplace_back("    # Allow ping");
  out.push_back(
      fmt::format("{} -t filter -A INPUT -p icmp --icmp-type echo-request -j ACCEPT", kIptables));
  out.emplace_back();
  out.emplace_back("    # Allow sessions already established");
  // Rules that match state NEW let in only the first packet of a connection; the packets after it
  // get in by this rule, so without it accepted sessions would stall.
  out.push_back(fmt::format(
      "{} -t filter -A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT", kIptables));
  out.emplace_back();

  // 3. SSH on the management interfaces
  for (const auto& name : net.ManagementInterfaces) {
    // With no valid first Ethernet interface there is no eth0 to tie the rule to, so it names
    // neither an interface nor a source.
    if (name == "eth0" &&
        (net.Ethernet.GetItem(0) == nullptr || !net.Ethernet.GetItem(0)->IsValid())) {
      writer.SSHBlock("any", {});
      continue;
    }
    if (StartsWith(name, "pppX")) continue;
    const std::string access = GetValue(net.ManagementAccess, name);
    if (access.empty()) {
      writer.SSHBlock(name, {});
      continue;
    }
    for (const auto& source : SplitDelimited(access, ',')) writer.SSHBlock(name, source);
  }

  // 4. LAN services
  const bool servesTime = WritesNTPLocalClock(*FNTP) || WritesNTPServers(*FNTP);
  for (int i = 0; i < net.GetInterfaceCount(); ++i) {
    const TLinuxConf_Network_ethX* item = net.GetActiveInterface(i);
    if (item == nullptr || !item->IsValid()) continue;
    const std::string& name = item->GetName();
    if (!net.IsWANInterface(name)) {
      writer.ServiceBlock("DNS", name, "LAN");
      if (servesTime) writer.ServiceBlock("NTP", name, "LAN");
    }
    // The first range counts here only when it is the interface's own; the ranges after it get
    // their rules in the VLAN step.
    if (!item->DHCPRanges.empty()) {
      TDHCP_range range;
      range.ParseLine(item->DHCPRanges.front());
      // Only a range dns.conf holds serves anything.
      if (range.Interface == name && !range.GetText().empty()) writer.DHCPBlock(name, "LAN");
    }
  }
  out.emplace_back();

  // 5. VLAN services
  TLines vlans;
  GetVLANNames(vlans);
  for (const auto& vlan : vlans) writer.ServiceBlock("DNS", vlan, "VLAN");
  if (servesTime) {
    for (const auto& vlan : vlans) writer.ServiceBlock("NTP", vlan, "VLAN");
  }
  for (int i = 0; i < net.GetInterfaceCount(); ++i) {
    const TLinuxConf_Network_ethX* item = net.GetActiveInterface(i);
    if (item == nullptr) continue;
    // This also meets eth1's own range from the LAN step; its rule has the same text, so Block
    // skips it and the "LAN" comment stays.
    for (const auto& line : item->DHCPRanges) {
      TDHCP_range range;
      range.ParseLine(line);
      if (range.Interface != "eth0" && !range.GetText().empty()) {
        writer.DHCPBlock(range.Interface, "VLAN");
      }
    }
  }
  out.emplace_back();

  // 6. WAN services
  if (TKXSetupData* config = GetSetupData()) {
    // "any" and "ppp0" are allowed by hand, beside the names the configuration adds; a service for
    // a name outside this list is passed over. IPsec services take a path of their own and do not
    // meet this list.
    TLines allowed = {"any", "ppp0"};
    GetAllInterfaceNames(allowed);
    std::string text;
    GetWanServices(*config, text);
    for (const auto& line : SplitLines(text)) {
      if (line.empty()) continue;
      TLines fields = SplitDelimited(line, ';');
      fields.resize(5);
      const std::string& f0 = fields[0];
      if (StartsWith(f0, "pppX")) continue;
      if (StartsWith(f0, "ipsec")) {
        const TLinuxConf_IPsec_Item* tunnel = FIPsec->FindTunnelByInterfaceName(f0);
        if (tunnel == nullptr || !FIPsec->IsWritten(*tunnel)) continue;
        const std::string source(Trim(fields[2]));
        const bool hasSource = !source.empty() && source != "0.0.0.0";
        TLines own = fields;
        own[0] = TLinuxConf_IPsec::StripTunnelPrefix(f0);
        for (const auto& w : wans) {
          if (hasSource) {
            writer.ServiceLine(own, w, true);
            continue;
          }
          // Without a source of its own, the service is opened to each remote network of the
          // tunnel's policy: two networks and one WAN give two ServiceLine calls.
          for (const auto& remote : SplitDelimited(tunnel->GetPolicyRemoteNetworks(f0), ',')) {
            TLines each = own;
            each[2] = remote;
            writer.ServiceLine(each, w, true);
          }
        }
        continue;
      }
      const bool known = net.FindInterface(f0) != nullptr;
      if ((!known || !GetInterfaceAddress(f0).empty()) && IndexOfText(allowed, f0) >= 0) {
        writer.ServiceLine(fields, {}, false);
      }
    }
  }

  // 7. SNMP
  if (FSNMP->Enabled) {
    for (const auto& netblock : FSNMP->ManagerNetblocks) {
      writer.SNMPBlock(FSNMP->AgentInterface, netblock);
    }
  }

  // 8. private addresses kept from the WAN
  if (net.BlockLocalToWAN && hasWAN) {
    WriteTunnelRules(out, wans, "    # Forwarding for IPsec tunnels",
                     "{} -t filter -A FORWARD -o {} -s {} -d {} -j ACCEPT");
    out.emplace_back();
    out.emplace_back("    # Block private,reserved and multicast addresses from leaking to WAN");
    for (const char* network : {"0.0.0.0/8", "10.0.0.0/8", "127.0.0.0/8", "128.0.0.0/16",
                                "169.254.0.0/16", "172.16.0.0/12", "191.255.0.0/16", "192.0.0.0/24",
                                "192.168.0.0/16", "223.255.255.0/24", "240.0.0.0/4"}) {
      for (const auto& w : wans) {
        const std::string rule =
            fmt::format("{} -t filter -A FORWARD -o {} -d {}", kIptables, w, network);
        if (logging) out.push_back(rule + LogTarget("BLOCK PRIV"));
        out.push_back(rule + " -j DROP");
      }
    }
    out.emplace_back();
  }

  // 9. NAT
  if (NATEnabled && hasWAN) {
    if (!net.NAT11.empty()) {
      out.emplace_back();
      out.emplace_back("    # 1:1 SNAT, DNAT and NETMAP rules");
    }
    // A pair given twice gets its route once (the start scripts add each route once), so it
    // gets its rules once too.
    std::set<std::pair<std::string, std::string>> written;
    // An entry no interface routes is not kept by the start scripts: it has no rules either.
    // The others come in the order a read of those scripts gives them back.
    for (const auto& entry : net.RoutedNATEntries()) {
      const std::string internal(NameOfLine(entry));
      for (const auto& external : SplitDelimited(ValueOfLine(entry), ',')) {
        // The pair is noted before it is checked, so a repeated pair that fails is handled once
        // too.
        if (!written.emplace(internal, external).second) continue;
        if (!IsSafeSource(internal) || !IsSafeSource(external)) {
          writer.LeftOut("1:1 NAT rule");
          continue;
        }
        if (IsValidAddressList(external, 4) && IsValidAddressList(internal, 4)) {
          out.push_back(fmt::format("{} -t nat -A PREROUTING -d {} -j NETMAP --to {}", kIptables,
                                    external, internal));
          out.push_back(fmt::format("{} -t nat -A POSTROUTING -s {} -j NETMAP --to {}", kIptables,
                                    internal, external));
        } else {
          out.push_back(fmt::format("{} -t nat -A PREROUTING -d {} -j DNAT --to-destination {}",
                                    kIptables, external, internal));
          out.push_back(fmt::format("{} -t nat -A POSTROUTING -s {} -j SNAT --to-source {}",
                                    kIptables, internal, external));
        }
      }
    }
    if (!net.NAT11.empty()) {
      out.emplace_back("    # 1:1 needs ARP proxy support");
      out.emplace_back("    /bin/echo 1 > /proc/sys/net/ipv4/conf/all/proxy_arp");
    }
    // Must stand before MASQUERADE: ACCEPT ends the POSTROUTING chain, so tunnel packets keep
    // their local source address; rewritten, they would no longer match the policy's local
    // network.
    if (WriteTunnelRules(out, wans, "    # Dont overwrite WAN address for IPsec tunnels",
                         "{} -t nat -A POSTROUTING -o {} -m policy --dir out --pol ipsec -s {} -d "
                         "{} -j ACCEPT")) {
      out.emplace_back();
    }
    const TKXSetupData* config = GetSetupData();
    const bool gprs = config != nullptr && config->GetGeneralConf().GPRSInUse != 0;
    TLines names;
    GetInterfaceNames(names);
    const bool pppWAN = net.IsWANInterface("ppp0");
    // Masquerading needs either GPRS in use over a ppp0 WAN, or at least two interfaces and a WAN
    // other than ppp0. A device with only eth0 gets none, and ppp0 as WAN without GPRS gets none
    // either.
    if ((gprs && pppWAN) || (names.size() >= 2 && !pppWAN)) {
      out.emplace_back();
      out.emplace_back("    # Overwrite WAN address for LAN addresses");
      for (const auto& w : wans) {
        out.push_back(fmt::format("{} -t nat -A POSTROUTING -o {} -j MASQUERADE", kIptables, w));
      }
      out.emplace_back();
    }
  }

  TLines lines = script->Lines();
  ReplaceLineWithLines(lines, out, "    # GENERATION");
  script->AssignLines(lines);
}

}  // namespace qor
