/*
 * Keeps the device's network settings: the interface lists, one start script per Ethernet
 * interface, the WAN choice and name-to-address maps. The constructor registers the configuration
 * files and ends in Reset, which empties the lists and refills them through AddEthernet and
 * AddBridge. Lookups run over one combined index of Ethernet, bridges and virtual interfaces, in
 * that order. An active bridge takes the place of its members there and in the maps, which hold a
 * snapshot made by RebuildAddressMaps.
 */
#include "linuxconf/network_settings.h"

#include <fmt/format.h>

#include "foundation/text_utils.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/safe_values.h"

namespace qor {

TLinuxConf_Network1::TLinuxConf_Network1(TLinuxConf& Owner)
    : Serial(Owner.GetConfiguration()), FOwner(Owner) {
  // The owner must already have its file list, as it is dereferenced here. FOwner is a reference,
  // so the owner also has to outlive this object.
  TLinuxConfFileList& files = *Owner.GetFileList();
  TKXSetupCData* config = Owner.GetConfiguration();
  FDnsConf = files.Add("etc\\dns.conf", "DNSCONF", config);
  FHostNameFile = files.Add("etc\\hostname", "HOSTNAME", config);
  FResolvConf = files.Add("etc\\resolv.conf", "RESOLVCONF", config);
  FResolvConf->AddAlternatePath("etc\\resolv.conf");
  FResolvConf->AddAlternatePath("etc\\ppp\\resolv.conf");
  FHosts = files.Add("etc\\hosts", "HOSTS", config);
  FScripts = std::make_unique<TLinuxConfFileList>(&files);
  // Has to come last: it reloads the four files above and creates scripts through FScripts.
  Reset();
}

TLinuxConf_Network1::~TLinuxConf_Network1() {
  // The scripts are released while FScripts, the list that made them, still exists.
  FreeScripts();
}

void TLinuxConf_Network1::FreeScripts() {
  ClearObjectList(FScriptFiles);
}

void TLinuxConf_Network1::Reset() {
  PolicyTableCounter = 1;
  FWANInterfaces.clear();
  SplitAccess = false;
  ManagementInterfaces = {"eth0"};
  ManagementAccess.clear();
  StaticRoutes.clear();
  Gateways.clear();
  NAT11.clear();
  for (TLinuxConfFile* file :
       {FDnsConf.get(), FHostNameFile.get(), FResolvConf.get(), FHosts.get()}) {
    file->ReloadTemplate();
  }
  // Scripts and lists are emptied before anything is added, because the adders number new items by
  // the current count. Pointers to interfaces taken before a reset are invalid from here on.
  FreeScripts();
  Ethernet.Clear();
  Bridges.Clear();
  Virtual.Clear();
  Serial.Clear();
  // Without a configuration: the least any product has.
  const TKXSetupData* config = FOwner.GetSetupData();
  // An EthCount of 0 still gives one interface, so the eth0 set above as management interface
  // exists. Virtual and serial interfaces start at none.
  const int ethernet = config ? std::max(config->GetProductSettings().EthCount, 1) : 1;
  const int bridges = config ? config->GetProductSettings().BridgeCount : 0;
  for (int i = 0; i < ethernet; ++i) AddEthernet();
  for (int i = 0; i < bridges; ++i) AddBridge();
  for (auto& script : FScriptFiles) script->ReloadTemplate();
}

TLinuxConf_Network_ethX* TLinuxConf_Network1::AddEthernet() {
  const int n = Ethernet.Count();
  auto eth = std::make_unique<TLinuxConf_Network_ethX>();
  eth->SetId(n);
  // The name follows SetId because SetId itself would name the interface "virtual<n>".
  eth->SetName(fmt::format("eth{}", n));
  eth->Enabled = true;
  TKXSetupCData* config = FOwner.GetConfiguration();
  std::unique_ptr<TLinuxConfFile> script;
  if (n == 0) {
    script = FScripts->Add("etc\\init.d\\S40network", "S40NETWORK", config);
  } else {
    // Every interface after eth0 uses the same NETWORKETHX, and the placeholder puts in its
    // number. Scripts are appended in step with the interfaces, so position n in FScriptFiles
    // belongs to eth<n>.
    script = FScripts->Add(fmt::format("etc\\init.d\\network_eth{}", n), "NETWORKETHX", config);
    script->SetPlaceholder("[XYZ]", std::to_string(n));
  }
  script->SetMode(TLinuxConfFile::kModeDefault);
  FScriptFiles.push_back(std::move(script));
  return Ethernet.Add(std::move(eth));
}

TLinuxConf_Network_ethBrX* TLinuxConf_Network1::AddBridge() {
  const int n = Bridges.Count();
  auto bridge = std::make_unique<TLinuxConf_Network_ethBrX>();
  bridge->SetId(n);
  bridge->SetName(fmt::format("br{}", n));
  // A new bridge is inactive until it is enabled and has two members; with a prefix but no address
  // it is not valid yet either.
  bridge->Enabled = false;
  bridge->PrefixLength = 24;
  return Bridges.Add(std::move(bridge));
}

TLinuxConf_Network_VifX* TLinuxConf_Network1::AddVirtualInterface() {
  const int n = Virtual.Count();
  auto vif = std::make_unique<TLinuxConf_Network_VifX>();
  vif->SetId(n);
  vif->SetName(fmt::format("virtual{}", n));
  vif->Enabled = true;
  // With /30 the interface starts as a tap device; IsTunDevice asks for /32.
  vif->PrefixLength = 30;
  return Virtual.Add(std::move(vif));
}

TLinuxConf_SerialIF_data* TLinuxConf_Network1::AddSerialInterface() {
  const int n = Serial.Count();
  TLinuxConf_SerialIF_data* serial = Serial.Add();
  serial->InterfaceNumber = n;
  return serial;
}

// --- the combined index -----------------------------------------------------------------------

int TLinuxConf_Network1::GetInterfaceCount() const {
  return Ethernet.Count() + Bridges.Count() + Virtual.Count();
}

// With two Ethernet interfaces and one bridge, 0 and 1 are Ethernet, 2 is the bridge and 3 the
// first virtual interface. Each subtraction turns the index into a position in the next list.
TLinuxConf_Network_ethX* TLinuxConf_Network1::GetInterface(int Index) const {
  if (Index < 0) return nullptr;
  if (Index < Ethernet.Count()) return Ethernet.GetItem(Index);
  Index -= Ethernet.Count();
  if (Index < Bridges.Count()) return Bridges.GetItem(Index);
  Index -= Bridges.Count();
  return Virtual.GetItem(Index);
}

TLinuxConf_Network_ethX* TLinuxConf_Network1::GetActiveInterface(int Index) const {
  TLinuxConf_Network_ethX* item = GetInterface(Index);
  if (item == nullptr) return nullptr;
  // The index range proves that the item is a bridge, which the static_cast relies on. Members of
  // an inactive bridge still count as interfaces of their own below.
  if (Index >= Ethernet.Count() && Index < Ethernet.Count() + Bridges.Count()) {
    return static_cast<TLinuxConf_Network_ethBrX*>(item)->IsActive() ? item : nullptr;
  }
  return item->Enabled && !IsBridgeMember(item->GetName()) ? item : nullptr;
}

TLinuxConf_Network_ethX* TLinuxConf_Network1::GetNthActiveInterface(int N) const {
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    TLinuxConf_Network_ethX* item = GetActiveInterface(i);
    // N goes down only for active items, since the null test comes first. With eth0 to eth2 and an
    // active br0 of eth1 and eth2, 0 is eth0 and 1 is br0.
    if (item != nullptr && N-- == 0) return item;
  }
  return nullptr;
}

TLinuxConf_Network_ethX* TLinuxConf_Network1::FindInterface(std::string_view Name) const {
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    TLinuxConf_Network_ethX* item = GetInterface(i);
    if (item->GetName() == Name) return item;
  }
  return nullptr;
}

TLinuxConf_IpAndMask* TLinuxConf_Network1::FindAddressEntry(std::string_view Name) const {
  for (int i = 0; i < GetInterfaceCount(); ++i) {
    TLinuxConf_Network_ethX* item = GetInterface(i);
    const std::string& own = item->GetName();
    if (own == Name) return item;
    // This only saves searching the sub-lists. "eth10:1" also begins with "eth1", so the full
    // comparison below decides and the loop goes on to eth10.
    if (Name.substr(0, own.size()) != own) continue;
    const TLInuxConf_VLANList* aliases = &item->AdditionalAddresses();
    const TLInuxConf_VLANList* vlans = &item->VLANs();
    for (const TLInuxConf_VLANList* list : {aliases, vlans}) {
      for (int e = 0; e < list->Count(); ++e) {
        if (list->GetSubIfName(e) == Name) return list->GetItem(e);
      }
    }
  }
  return nullptr;
}

bool TLinuxConf_Network1::IsBridgeMember(std::string_view Name) const {
  return FindBridgeOf(Name) != nullptr;
}

TLinuxConf_Network_ethBrX* TLinuxConf_Network1::FindBridgeOf(std::string_view Name) const {
  for (const auto& bridge : Bridges.Items()) {
    // An inactive bridge claims nobody. If two active bridges list the same name, the first one
    // wins.
    if (bridge->IsActive() && IndexOfText(bridge->Members, Name) >= 0) return bridge.get();
  }
  return nullptr;
}

bool TLinuxConf_Network1::HasBridgedEthernet() const {
  for (const auto& eth : Ethernet.Items()) {
    if (IsBridgeMember(eth->GetName())) return true;
  }
  return false;
}

bool TLinuxConf_Network1::InterfaceHasAddress(std::string_view Name, bool Default) const {
  TLinuxConf_Network_ethX* item = FindInterface(Name);
  // Default answers only for an unknown name; a known interface without an address gives false
  // regardless.
  return item == nullptr ? Default : !item->Address.empty();
}

// --- WAN --------------------------------------------------------------------------------------

bool TLinuxConf_Network1::IsWANInterface(std::string_view Name) const {
  return IndexOfText(FWANInterfaces, Name) >= 0;
}

std::string TLinuxConf_Network1::GetWANInterface() {
  if (FWANInterfaces.empty()) {
    FCurrentWAN.clear();
    return {};
  }
  // A remembered choice that is no longer in the list, for example after a reset, is replaced by
  // the first entry. This repair is why the getter is not const.
  if (!IsWANInterface(FCurrentWAN)) FCurrentWAN = FWANInterfaces.front();
  return FCurrentWAN;
}

std::string TLinuxConf_Network1::GetWrittenWANInterface() {
  std::string wan = GetWANInterface();
  const int at = IndexOfText(FWANInterfaces, wan);
  // Takes the name as the list holds it, not the remembered copy. If that is unsafe to write, the
  // first safe one in the list stands in, and with none the result is empty.
  if (at >= 0) wan = FWANInterfaces[static_cast<size_t>(at)];
  if (IsSafeInterfaceName(wan)) return wan;
  for (const auto& name : FWANInterfaces) {
    if (IsSafeInterfaceName(name)) return name;
  }
  return {};
}

bool TLinuxConf_Network1::HasWANInterface() {
  std::string wan = GetWANInterface();
  return !wan.empty() && wan != "-";
}

void TLinuxConf_Network1::SetWANInterface(std::string_view Name) {
  int current = IndexOfText(FWANInterfaces, FCurrentWAN);
  // Only the current choice is replaced: {eth1, eth2} with eth1 current becomes {eth2, eth3} for
  // "eth3". A blank name just removes it, and the next GetWANInterface falls back to the first one
  // left.
  if (current >= 0) FWANInterfaces.erase(FWANInterfaces.begin() + current);
  if (!Trim(Name).empty()) AddSortedText(FWANInterfaces, Name);
  FCurrentWAN = Name;
}

// --- address maps -----------------------------------------------------------------------------

namespace {

// An entry without an address stays out of the maps: its "/0" would hold every address. So
// does one that is not written to the start scripts: the next parse would not know it.
void SetAddressEntry(TLines& Prefixed, TLines& Plain, const std::string& Name,
                     const TLinuxConf_IpAndMask& Entry) {
  if (Entry.Address.empty() || !Entry.IsValid()) return;
  SetValue(Prefixed, Name, Entry.GetAddressText());
  SetValue(Plain, Name, Entry.Address);
}

}  // namespace

void TLinuxConf_Network1::AddAddressEntries(const TLinuxConf_Network_ethX& Interface) {
  SetAddressEntry(FPrefixedAddressMap, FAddressMap, Interface.GetName(), Interface);
  const TLInuxConf_AIPList& aliases = Interface.AdditionalAddresses();
  for (int i = 0; i < aliases.Count(); ++i) {
    SetAddressEntry(FPrefixedAddressMap, FAddressMap, aliases.GetSubIfName(i), *aliases.GetItem(i));
  }
  const TLInuxConf_VLANList& vlans = Interface.VLANs();
  for (int i = 0; i < vlans.Count(); ++i) {
    const std::string name = vlans.GetSubIfName(i);
    SetAddressEntry(FPrefixedAddressMap, FAddressMap, name, *vlans.GetItem(i));
    const TLinuxConf_IpAndMask& vlan = *vlans.GetItem(i);
    // The condition matches the one in SetAddressEntry, so a VLAN is either in all three maps or
    // in none.
    if (!vlan.Address.empty() && vlan.IsValid()) SetValue(FVLANAddressMap, name, vlan.Address);
  }
}

void TLinuxConf_Network1::RebuildAddressMaps() {
  FAddressMap.clear();
  FVLANAddressMap.clear();
  FPrefixedAddressMap.clear();
  for (const auto& eth : Ethernet.Items()) {
    // Members of an active bridge are skipped together with their additional addresses and VLANs;
    // the bridge's own entries stand for them.
    if (!IsBridgeMember(eth->GetName())) AddAddressEntries(*eth);
  }
  for (const auto& bridge : Bridges.Items()) {
    // An inactive bridge is written nowhere: its addresses would not come back.
    if (bridge->IsActive()) AddAddressEntries(*bridge);
  }
  for (const auto& vif : Virtual.Items()) {
    if (!IsBridgeMember(vif->GetName())) AddAddressEntries(*vif);
  }
}

}  // namespace qor
