/*
 * Carries settings between the general setup data with its ports and the Linux settings, and
 * derives texts about interfaces, services and the web address from both. The device address
 * exists twice, in the general settings and in the first Ethernet item; the upgrade copies it to
 * the Linux side, and the TakeEth0 functions copy it back. Functions that change the Linux side
 * set the fields first and then have the files generated from them. The Linux settings or the
 * Ethernet item can be absent, so they are tested for null before use.
 */
#include "linuxconf/setup_bridge.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "model/setup_data.h"

namespace qor {

namespace {

constexpr int kParameterGroupGPSTime = 17;
constexpr int kParameterGroupLinux = 9;

std::string WithoutBlanks(std::string_view Text) {
  std::string result;
  for (char c : Text) {
    if (c != ' ') result += c;
  }
  return result;
}

// The port's local address: the gateway field of its TCP/IP record.
std::string LocalAddressOf(const Port& P) {
  return TcpIpConfGetGateway(P.GetTcpIp());
}

std::string LocalAddressTextOf(const Port& P) {
  return LocalAddressOf(P) + "/" + std::to_string(TcpIpConfGetMaskBits(P.GetTcpIp()));
}

std::string GeneralAddressText(const TGeneralConf& Gen) {
  return Gen.IpAddress + "/" + std::to_string(Gen.NetMaskBitCount);
}

// Chosen by its place in the list, not by its name. Callers test the result for null.
TLinuxConf_Network_ethX* Eth0(TLinuxConf& Linux) {
  return Linux.Network().Ethernet.GetItem(0);
}

}  // namespace

void SetupVersionChanged(TKXSetupData& Config, int Old, int New) {
  // Only a change across the border between 3 and 4 does anything: 2 to 4 upgrades, 5 to 3 goes
  // back, 4 to 5 leaves all as it is.
  if (Old < 4 && New > 3) UpgradeToLinuxSettings(Config);
  if (Old > 3 && New < 4) TakeEth0AndResetPorts(Config);
}

// Moves the device address to eth0, turns the ports' own local addresses into aliases of eth0, and
// generates the files. The alias step runs only while the stored setup version is 3 or lower, so
// version 4 is stored as the very last step.
void UpgradeToLinuxSettings(TKXSetupData& Config) {
  TLinuxConf* linux = GetLinuxConf(Config);
  if (linux == nullptr) return;
  TGeneralConf& gen = Config.GetGeneralConf();
  TLinuxConf_Network1& net = linux->Network();
  TLinuxConf_Network_ethX* eth0 = Eth0(*linux);

  if (!gen.IpAddress.empty() && eth0 != nullptr) {
    // The address comes from a file: only a real address goes into the address command.
    std::string address = WithoutBlanks(gen.IpAddress);
    if (IsValidIPv4(address)) {
      eth0->Address = address;
      eth0->PrefixLength = gen.NetMaskBitCount;
      // It becomes a route command: a text that is no address leaves no gateway.
      std::string gateway = WithoutBlanks(gen.GetGatewayAddress());
      net.DefaultGateway = IsValidIPv4(gateway) ? gateway : std::string();
      // Built from the same address and prefix as the fields set above, so that the command and
      // the fields agree.
      eth0->ParseAddressCommand(
          fmt::format("ip address add dev eth0 local {}/{}", address, gen.NetMaskBitCount));
    }
  }

  if (gen.GetSetupVer() <= 3 && eth0 != nullptr) {
    TLines table;
    // The table maps "address/prefix" to an interface name. It starts with the device's own
    // address, so a port that uses this address gets "eth0" and no alias.
    table.push_back(GeneralAddressText(gen) + "=eth0");
    for (int i = 0; i < Config.GetPrtCount(); ++i) {
      Port* port = Config.Ports().GetItem(i);
      std::string local = LocalAddressOf(*port);
      // 0.0.0.0 is no address of the port's own: it must not become an alias of eth0.
      if (!IsValidIPv4(local) || local == "0.0.0.0") continue;
      std::string text = LocalAddressTextOf(*port);
      // Ports with the same address and mask share one interface: the later port takes over the
      // name that the earlier one was given.
      int found = IndexOfName(table, text);
      std::string name;
      if (found >= 0) {
        name = std::string(ValueOfLine(table[static_cast<size_t>(found)]));
      } else {
        // The alias number is the port's number, not a running count, so gaps can arise: if only
        // the third port has a new address, its alias is "eth0:3". SetEntry gets the same number,
        // which keeps the name and the entry together.
        name = fmt::format("eth0:{}", i + 1);
        table.push_back(text + "=" + name);
        eth0->AdditionalAddresses().SetEntry(i + 1, local, TcpIpConfGetMaskBits(port->GetTcpIp()));
      }
      port->InterfaceName = name;
    }
  }

  TProductConfSettings& product = Config.GetProductSettings();
  // Read before the servers are switched off below; a parse after that change could bring them
  // back from the files.
  linux->ParseNTPFiles();
  if (product.IsInTypeMask(kParameterGroupGPSTime) && gen.EnableGPS == 1) {
    linux->NTP().ServersOn = false;
    linux->NTP().ServerLines.clear();
    linux->GenerateNTPFiles();
  }
  linux->GenerateNetworkFiles();
  if (product.IsSupported(kParameterGroupLinux)) gen.StoreSetupVer(4);
}

// Copies address and prefix only and leaves the gateway to TakeEth0FromLinuxConf. False means that
// there was no source and the general settings are unchanged.
bool TakeEth0AddressFromLinuxConf(TKXSetupData& Config) {
  TLinuxConf* linux = GetLinuxConf(Config);
  if (linux == nullptr) return false;
  TLinuxConf_Network_ethX* eth0 = Eth0(*linux);
  if (eth0 == nullptr) return false;
  TGeneralConf& gen = Config.GetGeneralConf();
  gen.IpAddress = eth0->Address;
  gen.NetMaskBitCount = eth0->PrefixLength;
  return true;
}

void TakeEth0FromLinuxConf(TKXSetupData& Config) {
  if (!TakeEth0AddressFromLinuxConf(Config)) return;
  // GetLinuxConf needs no null test here, because the call above succeeded only by finding the
  // Linux settings.
  Config.GetGeneralConf().SetGatewayAddress(GetLinuxConf(Config)->Network().DefaultGateway);
}

void ResetLinuxSettingsToDefaults(TKXSetupData& Config) {
  const TProductConfSettings& product = Config.GetProductSettings();
  // Support in any version is enough for the reset; copying the address at the end asks for
  // support in the current one.
  if (!product.IsSupportedInAnyVersion(kParameterGroupLinux)) return;
  TLinuxConf* linux = GetLinuxConf(Config);
  if (linux == nullptr) return;
  // Comes first, since the firewall script and the L2TP files are to be generated from the default
  // settings.
  linux->Reset();
  linux->GenerateFirewallScript();
  linux->L2TP().Generate();
  // An older setup version keeps the device's address in the general settings, not in eth0.
  if (product.IsSupported(kParameterGroupLinux)) TakeEth0FromLinuxConf(Config);
}

// Resets the Linux settings to their defaults and then puts the address from the general settings
// back into eth0. Without a configured, real address, the defaults stay.
void TakeLinuxDefaultsAfterRead(TKXSetupData& Config) {
  const TGeneralConf& gen = Config.GetGeneralConf();
  // The values are copied before the reset, which can overwrite the general settings with eth0's
  // defaults. As gen refers to the live settings, reading them later would give those defaults.
  const bool configured = gen.IsIpConfigured();
  const std::string address = WithoutBlanks(gen.IpAddress);
  const uint8_t prefix = gen.NetMaskBitCount;
  std::string gateway = WithoutBlanks(gen.GetGatewayAddress());
  ResetLinuxSettingsToDefaults(Config);
  if (!Config.GetProductSettings().IsSupported(kParameterGroupLinux)) return;
  TLinuxConf* linux = GetLinuxConf(Config);
  TLinuxConf_Network_ethX* eth0 = linux != nullptr ? Eth0(*linux) : nullptr;
  if (eth0 == nullptr || !configured || !IsValidIPv4(address) || address == "0.0.0.0") return;
  // An unusable gateway counts as none. It has to be emptied before the comparison below, where no
  // gateway means an empty text.
  if (!IsValidIPv4(gateway) || gateway == "0.0.0.0") gateway.clear();
  TLinuxConf_Network1& net = linux->Network();
  // The address New gives leaves New's files as they are.
  if (address == eth0->Address && prefix == eth0->PrefixLength && gateway == net.DefaultGateway)
    return;
  eth0->Address = address;
  eth0->PrefixLength = prefix;
  net.DefaultGateway = gateway;
  eth0->ParseAddressCommand(fmt::format("ip address add dev eth0 local {}/{}", address, prefix));
  linux->GenerateNetworkFiles();
  linux->GenerateFirewallScript();
  linux->L2TP().Generate();
  // The reset left the default address in the general settings; this brings them in line with eth0
  // again.
  TakeEth0FromLinuxConf(Config);
}

void TakeEth0AndResetPorts(TKXSetupData& Config) {
  // Has to run first: the ports are compared with the general address, which matches eth0 only
  // after this copy.
  TakeEth0FromLinuxConf(Config);
  if (Config.GetGeneralConf().GetSetupVer() > 3) ResetPortAddressesOfEth0(Config);
}

void ResetPortAddressesOfEth0(TKXSetupData& Config) {
  const std::string eth0 = GeneralAddressText(Config.GetGeneralConf());
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    Port* port = Config.Ports().GetItem(i);
    if (!IsValidIPv4(LocalAddressOf(*port)) || LocalAddressTextOf(*port) != eth0) continue;
    // The change is made in a copy, so it takes effect only through SetTcpIp.
    TPortTcpIpConf conf = port->GetTcpIp();
    TcpIpConfSetGateway(conf, "0.0.0.0");
    port->SetTcpIp(conf);
  }
}

// Lists the ports that accept connections, one line per interface in the form
// "interface;mode;address;port;service;". A port on "eth0,eth1" gives two lines. A server port of
// another protocol is listed with an empty service name.
void GetWanServices(TKXSetupData& Config, std::string& Text) {
  // A service line names the server mode whatever the port's own mode.
  constexpr int kServiceMode = kCommModeTcpIpServer;
  Text.clear();
  TLinuxConf* linux = GetLinuxConf(Config);
  TLines lines;
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    const Port& port = *Config.Ports().GetItem(i);
    const uint8_t mode = port.GetCommunicationMode();
    if (mode != kCommModeTcpIpLegacy && mode != kCommModeTcpIpServer) continue;
    // The mode gives the first answer; the web server and the two Iec60870Up protocols below count
    // as servers in the legacy mode too.
    bool server = mode == kCommModeTcpIpServer;
    std::string service;
    const uint8_t protocol = port.GetProtocol();
    if (protocol == prWebServer) {
      service = port.EnableSSL ? "HTTPS" : "HTTP";
      server = true;
    } else if (protocol == prIec60870Up || protocol == prIec60870UpSetup) {
      service = "IEC104";
      server = true;
    } else if (protocol == prIec60870Down && mode == kCommModeTcpIpServer) {
      service = "IEC104";
    }
    if (!server) continue;
    TLines interfaces;
    if (port.InterfaceName == "WAN") {
      // "WAN" stands for all current WAN interfaces. Without Linux settings the list stays empty
      // and the port gives no line.
      if (linux != nullptr) interfaces = linux->Network().WANInterfaces();
    } else {
      interfaces = SplitDelimited(port.InterfaceName, ',');
    }
    const std::string ip = TcpIpConfGetIP(port.GetTcpIp());
    for (const auto& name : interfaces) {
      AddSortedText(lines, fmt::format("{};{};{};{};{};", name, kServiceMode, ip,
                                       TcpIpConfGetPort(port.GetTcpIp()), service));
      // WebSocket connections have their own port number and so their own line; 0 means there is
      // none.
      if (protocol == prWebServer && port.WebSocketPort != 0) {
        AddSortedText(lines, fmt::format("{};{};{};{};{};", name, kServiceMode, ip,
                                         port.WebSocketPort, "WebSocket"));
      }
    }
  }
  Text = TextOfLines(lines);
}

void GetInterfaceNames(TKXSetupData& Config, TLines& Strings) {
  if (TLinuxConf* linux = GetLinuxConf(Config)) {
    if (linux->Network().HasWANInterface()) Strings.emplace_back("WAN");
    linux->IPsec().GetTunnelInterfaceNames(Strings);
    linux->GetAllInterfaceNames(Strings);
  }
  // The two insertions at the front run in reverse order, so that "any" ends up first and "ppp0"
  // second.
  if (Config.GetGeneralConf().GPRSInUse != 0) Strings.insert(Strings.begin(), "ppp0");
  Strings.insert(Strings.begin(), "any");
}

void GetInterfaceNamesText(TKXSetupData& Config, std::string& Text) {
  TLines names;
  GetInterfaceNames(Config, names);
  Text = TextOfLines(names);
}

// Groups the numbers of the TCP/IP ports by interface name, one "name=ports" line each. The groups
// keep the order in which the names first occur. A name such as "eth0,eth1" is not split but forms
// a group of its own.
void GetPortsByInterface(TKXSetupData& Config, std::string& Text) {
  std::vector<std::pair<std::string, TIntegerRange>> byInterface;
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    const Port& port = *Config.Ports().GetItem(i);
    if (!IsTcpIpCommMode(port.GetCommunicationMode())) continue;
    auto it = std::find_if(byInterface.begin(), byInterface.end(), [&](const auto& entry) {
      return SameText(entry.first, port.InterfaceName);
    });
    if (it == byInterface.end()) {
      byInterface.emplace_back(port.InterfaceName, TIntegerRange());
      // Appending can move the entries in memory, so the iterator is taken anew.
      it = byInterface.end() - 1;
    }
    // Ports are numbered from 1 in the text, while the index starts at 0.
    it->second.AddValue(i + 1);
  }
  TLines lines;
  for (const auto& [name, range] : byInterface) lines.push_back(name + "=" + range.GetText());
  Text = TextOfLines(lines);
}

// Builds the address under which the web server can be reached. Without a given port it takes the
// first one with the web server protocol, and if there is none, the factory default address.
// Address serves both to pick the interface and as the fallback host.
void GetWebServerUrl(TKXSetupData& Config, const Port* WebPort, std::string_view Address,
                     std::string& Url) {
  if (WebPort == nullptr) {
    for (int i = 0; i < Config.GetPrtCount() && WebPort == nullptr; ++i) {
      if (Config.Ports().GetItem(i)->GetProtocol() == prWebServer) {
        WebPort = Config.Ports().GetItem(i);
      }
    }
  }
  if (WebPort == nullptr) {
    Url = std::string("http://") + kFactoryDefaultIpAddress;
    return;
  }
  TLinuxConf* linux = GetLinuxConf(Config);
  std::string name = WebPort->InterfaceName;
  std::string ip;
  if (linux != nullptr) {
    if (name == "any" || name == "WAN") {
      TLines candidates;
      if (name == "any") {
        TLines all;
        linux->GetInterfaceNames(all);
        // Sorted, so the first candidate for "any" depends on the names and not on the order of
        // the interfaces. The WAN list keeps its own order.
        for (const auto& n : all) AddSortedText(candidates, n);
      } else {
        candidates = linux->Network().WANInterfaces();
      }
      std::string found = linux->FindInterfaceForAddress(Address);
      // The interface found for Address wins if the port listens on it, otherwise the first
      // candidate is used. With no candidates the name stays "any" or "WAN".
      if (!found.empty() && IndexOfText(candidates, found) >= 0) {
        name = found;
      } else if (!candidates.empty()) {
        name = candidates.front();
      }
    }
    ip = linux->GetInterfaceIP(name);
  }
  if (ip.empty()) ip = Address;
  Url = fmt::format("{}://{}:{}", WebPort->EnableSSL ? "https" : "http", ip,
                    TcpIpConfGetPort(WebPort->GetTcpIp()));
}

void WriteComtradeList(TKXSetupData& Config) {
  TLinuxConf* linux = GetLinuxConf(Config);
  if (linux == nullptr) return;
  TLinuxConf_ComtradeList& list = linux->Comtrade().GetList();
  // The list is rebuilt from the ports, so a port whose collection was switched off leaves no
  // entry behind.
  list.Clear();
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    const Port& port = *Config.Ports().GetItem(i);
    if (port.GetProtocol() != prIec61850Down || port.ComtradeCollect == 0) continue;
    auto entry = std::make_unique<TLinuxConf_Comtrade_data>();
    entry->ProviderIP = port.GetInterfaceAddress("127.0.0.1");
    entry->Port = TcpIpConfGetPort(port.GetTcpIp());
    entry->IEDIP = TcpIpConfGetIP(port.GetTcpIp());
    entry->LocalFolder = port.ComtradeFolder;
    list.Add(std::move(entry));
  }
}

// The way back from WriteComtradeList: entries find their port by the IED address. An entry
// without a matching port changes nothing.
void ReadComtradeList(TKXSetupData& Config) {
  TLinuxConf* linux = GetLinuxConf(Config);
  std::vector<std::pair<std::string, Port*>> byAddress;
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    Port* port = Config.Ports().GetItem(i);
    // Cleared for each port before the Linux settings are tested, so without them collection ends
    // up off everywhere. The folder is left as it was.
    port->ComtradeCollect = 0;
    if (port->GetProtocol() != prIec61850Down) continue;
    std::string ip = TcpIpConfGetIP(port->GetTcpIp());
    bool known = std::any_of(byAddress.begin(), byAddress.end(),
                             [&](const auto& entry) { return entry.first == ip; });
    // Only the first port with an address is kept, so of two ports with the same address just the
    // first is switched on again.
    if (!known) byAddress.emplace_back(ip, port);
  }
  if (linux == nullptr) return;
  const TLinuxConf_ComtradeList& list = linux->Comtrade().GetList();
  for (int i = 0; i < list.Count(); ++i) {
    const TLinuxConf_Comtrade_data& entry = *list.GetItem(i);
    for (const auto& [ip, port] : byAddress) {
      if (ip == entry.IEDIP) {
        port->ComtradeCollect = 1;
        // If several entries have the same address, the folder of the last one stays.
        port->ComtradeFolder = entry.LocalFolder;
      }
    }
  }
}

}  // namespace qor
