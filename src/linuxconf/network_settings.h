#pragma once

// The network settings of the device's embedded Linux: Ethernet interfaces, bridges, virtual
// (tun/tap) and serial PPP interfaces with their addresses, additional addresses, VLANs and
// DHCP ranges; host name, domain, name servers and static hosts; default gateway, static routes,
// 1:1 NAT and per-WAN policy routing; the WAN list and the firewall options of the program conf
// file. The start scripts and the four single files are held in the owner's file list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linuxconf/key_value_files.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/network_interfaces.h"

namespace qor {

class TLinuxConf;

class TLinuxConf_Network1 {
 public:
  // Registers its files in the owner's list, then resets.
  explicit TLinuxConf_Network1(TLinuxConf& Owner);
  TLinuxConf_Network1(const TLinuxConf_Network1&) = delete;
  TLinuxConf_Network1& operator=(const TLinuxConf_Network1&) = delete;
  ~TLinuxConf_Network1();

  TLinuxConf& GetOwner() const { return FOwner; }

  // Interfaces per product, lists emptied, files from their templates.
  void Reset();
  TLinuxConf_Network_ethX* AddEthernet();
  TLinuxConf_Network_ethBrX* AddBridge();
  TLinuxConf_Network_VifX* AddVirtualInterface();
  TLinuxConf_SerialIF_data* AddSerialInterface();

  // -- the combined index: Ethernet interfaces, then bridges, then virtual interfaces
  int GetInterfaceCount() const;
  TLinuxConf_Network_ethX* GetInterface(int Index) const;
  // The interface when it takes part in addressing and routing: a bridge when active, any
  // other when enabled and no member of an active bridge.
  TLinuxConf_Network_ethX* GetActiveInterface(int Index) const;
  TLinuxConf_Network_ethX* GetNthActiveInterface(int N) const;
  TLinuxConf_Network_ethX* FindInterface(std::string_view Name) const;
  // Also an additional address or VLAN by its sub-interface name (eth0:1, eth0.5).
  TLinuxConf_IpAndMask* FindAddressEntry(std::string_view Name) const;
  bool IsBridgeMember(std::string_view Name) const;
  TLinuxConf_Network_ethBrX* FindBridgeOf(std::string_view Name) const;
  bool HasBridgedEthernet() const;
  bool InterfaceHasAddress(std::string_view Name, bool Default) const;
  // Whether the scripts write the static routes of Gateway: it is an address among the hosts
  // of an active interface's networks.
  bool RoutesVia(std::string_view Gateway) const;

  // -- WAN
  bool IsWANInterface(std::string_view Name) const;
  std::string GetWANInterface();
  // The current interface as the written files give it back: one the list lacks, or that may
  // not be written, gives way to the first one that may; empty when none may.
  std::string GetWrittenWANInterface();
  bool HasWANInterface();
  void SetWANInterface(std::string_view Name);
  // Sorted ignoring case, without duplicates.
  const TLines& WANInterfaces() const { return FWANInterfaces; }
  void AddWANInterface(std::string_view Name) { AddSortedText(FWANInterfaces, Name); }
  void ClearWANInterfaces() { FWANInterfaces.clear(); }

  // -- address maps
  void RebuildAddressMaps();
  const TLines& AddressMap() const { return FAddressMap; }
  const TLines& PrefixedAddressMap() const { return FPrefixedAddressMap; }
  const TLines& VLANAddressMap() const { return FVLANAddressMap; }

  // -- files
  // Writes the host name, dns.conf, hosts, resolv.conf, the start scripts and the serial files;
  // every file is edited in place, keeping the lines the generator does not own.
  void Generate();
  // Reads the same files back; lines it does not know are ignored.
  void Parse();
  void GenerateDnsConf();
  // Also called by the NTP generation: hosts carries the local clock line.
  void GenerateHosts();
  void GenerateResolvConf();
  void GenerateScripts();
  void ParseDnsConf();
  void ParseResolvConf();
  void ParseScripts();
  // PreviousHostName: the name the settings held before the host name file was read.
  void ParseHosts(std::string_view PreviousHostName = {});
  // What the last parse dropped from the start scripts, one text per line dropped.
  const TLines& ParseWarnings() const { return FParseWarnings; }
  // The hosts lines the system writes itself, removed from or added to Lines (blanks collapsed).
  void RemoveOwnHostLines(TLines& Lines) const;
  void RemoveOwnHostLines(TLines& Lines, std::string_view Name) const;
  void AddOwnHostLines(TLines& Lines) const;
  TLinuxConfFile* DnsConf() const { return FDnsConf.get(); }
  TLinuxConfFile* HostNameFile() const { return FHostNameFile.get(); }
  TLinuxConfFile* ResolvConf() const { return FResolvConf.get(); }
  TLinuxConfFile* Hosts() const { return FHosts.get(); }
  TLinuxConfFileList& Scripts() { return *FScripts; }
  const TLinuxConfFileList& Scripts() const { return *FScripts; }

  // -- lists and settings
  TLinuxConf_EthList Ethernet;
  TLinuxConf_BrList Bridges;
  TLinuxConf_VifList Virtual;
  TLinuxConf_serialXList Serial;
  int PolicyTableCounter = 1;
  TLines NameServers;
  TLines StaticHosts;
  // "," delimited text; "eth0" after a reset.
  TLines ManagementInterfaces;
  // Interface = comma-separated addresses and networks allowed to manage the device.
  TLines ManagementAccess;
  // Interface = comma-separated gateway addresses (for the routing editor).
  TLines Gateways;
  // Gateway address = comma-separated destination networks.
  TLines StaticRoutes;
  // Gateway address or NETMAP network = comma-separated addresses or networks.
  TLines NAT11;
  bool SplitAccess = false;
  std::string HostName;
  std::string DefaultGateway;
  std::string Domain;
  bool BlockLocalToWAN = false;
  bool FirewallLogging = false;
  std::string DHCPLeaseMax;

  // A default gateway other than none ("0.0.0.0" included).
  bool HasDefaultGateway() const;
  // Lines that create X and give it its address.
  void WriteUpCommands(const TLinuxConf_Network_ethX& X, TLines& Up) const;
  // Address, additional addresses, VLANs, NAT and policy routes and routes of an enabled X.
  void WriteInterfaceBlock(const TLinuxConf_Network_ethX& X, bool IsDefaultRoute, TLines& Up,
                           TLines& Down);
  void WriteRoutes(const TLinuxConf_Network_ethX& X, bool IsDefaultRoute, TLines& Up) const;
  void WriteNATRoutes(const TLinuxConf_Network_ethX& X, TLines& Up) const;
  // Whether some active interface writes a route of the 1:1 NAT entry (name=value).
  bool WritesNATRoute(std::string_view Entry) const;
  // The 1:1 NAT entries some active interface routes, in the order the start scripts give them
  // back: by the interface that routes them, then as listed.
  TLines RoutedNATEntries() const;

 private:
  // Name = address/prefix of X and of its VLANs, from the lines that create them.
  TLines NetworksOf(const TLinuxConf_Network_ethX& X) const;
  TLinuxConf_Network_ethX* FindDefaultRouteInterface() const;
  // Whether an interface block writes a line of the 1:1 NAT list, a route or one left out. Only
  // then do the blocks get the NAT heading.
  bool WritesNATRoutes() const;
  void WriteNATRoutes(const TLinuxConf_Network_ethX& X, TLines& Up, const TLines& Entries) const;
  void AddAddressEntries(const TLinuxConf_Network_ethX& Interface);
  void FreeScripts();

  TLinuxConf& FOwner;
  std::string FCurrentWAN;
  TLines FWANInterfaces;
  TLines FAddressMap;
  TLines FVLANAddressMap;
  TLines FPrefixedAddressMap;
  TLines FParseWarnings;
  std::unique_ptr<TLinuxConfFile> FDnsConf;
  std::unique_ptr<TLinuxConfFile> FHostNameFile;
  std::unique_ptr<TLinuxConfFile> FResolvConf;
  std::unique_ptr<TLinuxConfFile> FHosts;
  std::unique_ptr<TLinuxConfFileList> FScripts;
  std::vector<std::unique_ptr<TLinuxConfFile>> FScriptFiles;
};

}  // namespace qor
