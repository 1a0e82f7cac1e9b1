/*
 * Turns the settings of interfaces, bridges, VLANs, additional addresses and DHCP ranges into
 * script lines, and reads such lines back into the same objects. An entry passes two gates on its
 * way out: IsValid drops it silently, then the name checks replace it with a comment line. Readers
 * go the other way: a line is split into pairs, the id is taken from a name or an "id" value, and
 * EntryFor finds or appends the entry to fill. Sub-interface names are not stored but built from
 * the list's interface name and the entry's id, so a rename has to reach both sub-lists.
 */
#include "linuxconf/network_interfaces.h"

#include <fmt/format.h>

#include "foundation/ipv4_network.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/safe_values.h"

namespace qor {

namespace {

// The second piece of Name split at Separator as a number; -1 when there is none.
int32_t SubIdAfter(std::string_view Name, char Separator) {
  // "eth0.5" split at "." gives 5, while "eth0" and "eth0.x" give -1. Pieces after the second are
  // ignored.
  auto parts = SplitDelimited(Name, Separator);
  if (parts.size() < 2) return -1;
  return StrToIntDef(parts[1], -1);
}

}  // namespace

// ---- TLinuxConf_IpAndMask ----

void TLinuxConf_IpAndMask::SetId(int32_t Id) {
  FId = Id;
}

std::string TLinuxConf_IpAndMask::GetAddressText() const {
  return fmt::format("{}/{}", Address, PrefixLength);
}

void TLinuxConf_IpAndMask::SetAddress(std::string_view Text) {
  auto parts = SplitDelimited(Text, '/');
  if (parts.size() != 2) return;
  int32_t prefix = StrToIntDef(parts[1], 24);
  // A byte would keep 280 as 24: refuse what is no prefix at all.
  if (prefix < 0 || prefix > 32) return;
  Address = parts[0];
  PrefixLength = static_cast<uint8_t>(prefix);
}

bool TLinuxConf_IpAndMask::IsValid() const {
  int maxPrefix = IsVirtualInterface() ? 32 : 31;
  // SetAddress lets a prefix of 0 in, but it fails here. The test on the id keeps an entry read
  // without a number, id -1, from being written as "eth0.-1".
  return PrefixLength >= 1 && PrefixLength <= maxPrefix && IsValidIPv4(Address) && FId >= 0;
}

uint32_t TLinuxConf_IpAndMask::AddressValue() const {
  return TryStrToIPv4(Address);
}

// ---- Spanning tree ----

void WriteSTPLines(std::string_view BridgeName, const TLinuxConf_STPSettings& Settings,
                   TLines& Lines) {
  // The name is the only free text in these lines, the settings being integers, so one check here
  // covers the "off" line and the whole "on" group.
  if (!IsSafeInterfaceName(BridgeName)) {
    Lines.push_back(LeftOutLine("spanning tree of a bridge"));
    return;
  }
  if (!Settings.Enabled) {
    Lines.push_back(fmt::format("brctl stp {} off", BridgeName));
    return;
  }
  Lines.push_back(fmt::format("brctl stp {} on", BridgeName));
  Lines.push_back(fmt::format("brctl setbridgeprio {} {}", BridgeName, Settings.BridgePriority));
  Lines.push_back(fmt::format("brctl setfd {} {}", BridgeName, Settings.ForwardDelay));
  Lines.push_back(fmt::format("brctl sethello {} {}", BridgeName, Settings.HelloTime));
  Lines.push_back(fmt::format("brctl setmaxage {} {}", BridgeName, Settings.MaxAge));
}

// ---- TLInuxConf_VLANList ----

std::string TLInuxConf_VLANList::SubIfName(char Separator, int32_t Id) const {
  return fmt::format("{}{}{}", FInterfaceName, Separator, Id);
}

// A comment line ends up in the script as well, and a line break inside a bad name would end the
// comment early. That is why an unsafe name is left out of the wording.
std::string TLInuxConf_VLANList::Describe(std::string_view Kind, int32_t Id) const {
  if (IsSafeInterfaceName(FInterfaceName))
    return fmt::format("{} {} of {}", Kind, Id, FInterfaceName);
  return fmt::format("{} {} of an interface", Kind, Id);
}

// Sub is filled before the names are checked, so callers may use it only when the result is not
// null. A missing or invalid entry leaves no trace in Lines; an unsafe name leaves one comment
// line.
const TLinuxConf_IpAndMask* TLInuxConf_VLANList::WritableEntry(int Index, char Separator,
                                                               std::string_view Kind, TLines& Lines,
                                                               std::string& Sub) const {
  const TLinuxConf_IpAndMask* entry = GetItem(Index);
  if (entry == nullptr || !entry->IsValid()) return nullptr;
  Sub = SubIfName(Separator, entry->GetId());
  // Both names are tested because both are written: a parent name that passes does not settle the
  // joined one.
  if (!IsSafeInterfaceName(FInterfaceName) || !IsSafeInterfaceName(Sub)) {
    Lines.push_back(LeftOutLine(Describe(Kind, entry->GetId())));
    return nullptr;
  }
  return entry;
}

int32_t TLInuxConf_VLANList::ParseSubId(std::string_view Name) const {
  return SubIdAfter(Name, '.');
}

void TLInuxConf_VLANList::WriteUpCommands(int Index, TLines& Lines) const {
  std::string sub;
  const TLinuxConf_IpAndMask* entry = WritableEntry(Index, '.', "VLAN", Lines, sub);
  if (entry == nullptr) return;
  const int32_t n = entry->GetId();
  // The device has to exist before it can take an address or be set up, so the three lines keep
  // this order. For id 5 on eth0 the first creates eth0.5 with "vlan id 5".
  Lines.push_back(fmt::format("ip link add link {} name {} txqueuelen 1000 type vlan id {}",
                              FInterfaceName, sub, n));
  Lines.push_back(fmt::format("ip address add dev {} local {}", sub, entry->GetAddressText()));
  Lines.push_back(fmt::format("ip link set {} up", sub));
}

void TLInuxConf_VLANList::WriteBridgeCommands(int Index, TLines& Lines,
                                              const TLinuxConf_Network_ethBrX* Bridge,
                                              const TLines* Members) const {
  std::string sub;
  const TLinuxConf_IpAndMask* entry = WritableEntry(Index, '.', "VLAN", Lines, sub);
  if (entry == nullptr) return;
  const int32_t n = entry->GetId();
  Lines.push_back(fmt::format("brctl addbr {}", sub));
  // Without a bridge the default settings apply; they have Enabled false, so the only spanning
  // tree line is "brctl stp <sub> off".
  WriteSTPLines(sub, Bridge != nullptr ? Bridge->STPSettings : TLinuxConf_STPSettings(), Lines);
  Lines.push_back(fmt::format("ip address add dev {} local {}", sub, entry->GetAddressText()));
  Lines.push_back(fmt::format("ip link set {} promisc on", sub));
  Lines.push_back(fmt::format("ip link set {} up", sub));
  if (Bridge == nullptr) return;
  // A Members list that is given but empty writes no filter at all; the bridge's own list is used
  // only for a null pointer.
  for (const auto& member : Members != nullptr ? *Members : Bridge->Members) {
    if (!IsSafeInterfaceName(member)) {
      Lines.push_back(LeftOutLine(fmt::format("VLAN {} filter of a bridge member", n)));
      continue;
    }
    // In the broute table DROP means "route instead of bridge": the tagged frame goes on to the
    // member's own VLAN device rather than being lost.
    Lines.push_back(fmt::format(
        "/sbin/ebtables -t broute -A BROUTING -i {} -p 0x8100 --vlan-id {} -j DROP", member, n));
  }
}

// For VLAN 5 of br0 and member eth1 this creates eth1.5, sets it up and adds it to br0.5. The
// lines of WriteBridgeCommands for the same entry must run earlier in the script, since "brctl
// addif" needs br0.5 to exist.
void TLInuxConf_VLANList::WriteBridgeMemberCommands(int Index, TLines& Lines,
                                                    std::string_view Member) const {
  const TLinuxConf_IpAndMask* entry = GetItem(Index);
  if (entry == nullptr || !entry->IsValid()) return;
  const int32_t n = entry->GetId();
  const std::string bridgeSub = SubIfName('.', n);
  const std::string memberSub = fmt::format("{}.{}", Member, n);
  if (!IsSafeInterfaceName(FInterfaceName) || !IsSafeInterfaceName(bridgeSub) ||
      !IsSafeInterfaceName(Member) || !IsSafeInterfaceName(memberSub)) {
    Lines.push_back(LeftOutLine(fmt::format("VLAN {} of a bridge member", n)));
    return;
  }
  Lines.push_back(fmt::format("ip link add link {} name {} txqueuelen 1000 type vlan id {}", Member,
                              memberSub, n));
  Lines.push_back(fmt::format("ip link set {} up", memberSub));
  Lines.push_back(fmt::format("brctl addif {} {}", bridgeSub, memberSub));
}

TLinuxConf_IpAndMask* TLInuxConf_VLANList::EntryFor(int32_t Id) {
  // Ids of 0 and below are not looked up: each such line gets an entry of its own, so two lines
  // without a readable number do not overwrite each other.
  TLinuxConf_IpAndMask* entry = Id > 0 ? FindById(Id) : nullptr;
  return entry != nullptr ? entry : AddEntry();
}

TLinuxConf_IpAndMask* TLInuxConf_VLANList::ParseScriptLine(std::string_view Line) {
  // "link" is both the command and the word before the parent's name: rename the command.
  std::string line(Line);
  size_t at = line.find("link add");
  // Only the four letters of the first "link" are replaced: "ip link add link eth0" becomes "ip
  // linkx add link eth0", and the first pair reads "linkx=add".
  if (at != std::string::npos) line.replace(at, 4, "linkx");
  TLines pairs;
  ParseIpCommand(line, pairs);
  if (pairs.empty()) return nullptr;
  int32_t n = -1;
  std::string local;
  bool isAddress = false;
  if (pairs[0] == "linkx=add") {
    n = StrToIntDef(GetValue(pairs, "id"), -1);
  } else if (pairs[0] == "address=add") {
    n = ParseSubId(GetValue(pairs, "dev"));
    local = GetValue(pairs, "local");
    isAddress = true;
  } else {
    return nullptr;
  }
  // Creation and address lines of one VLAN meet here through the id: "id 5" and "dev eth0.5" both
  // lead to entry 5. A new entry made by a creation line has no address yet and stays invalid
  // until its address line is read.
  TLinuxConf_IpAndMask* entry = EntryFor(n);
  entry->SetId(n);
  if (isAddress) entry->SetAddress(local);
  return entry;
}

std::string TLInuxConf_VLANList::GetSubIfName(int Index) const {
  const TLinuxConf_IpAndMask* entry = GetItem(Index);
  return entry != nullptr ? SubIfName('.', entry->GetId()) : std::string();
}

TLinuxConf_IpAndMask* TLInuxConf_VLANList::AddEntry() {
  return Add(std::make_unique<TLinuxConf_IpAndMask>());
}

TLinuxConf_IpAndMask* TLInuxConf_VLANList::FindById(int32_t Id) const {
  for (const auto& entry : FItems) {
    if (entry->GetId() == Id) return entry.get();
  }
  return nullptr;
}

TLinuxConf_IpAndMask* TLInuxConf_VLANList::SetEntry(int32_t Id, std::string_view Address,
                                                    uint8_t PrefixLength) {
  // Unlike EntryFor, this looks up an id of 0 too. Address and prefix are stored unchecked, so a
  // bad pair shows only when IsValid keeps the entry out of the script.
  TLinuxConf_IpAndMask* entry = FindById(Id);
  if (entry == nullptr) entry = AddEntry();
  entry->SetId(Id);
  entry->Address = Address;
  entry->PrefixLength = PrefixLength;
  return entry;
}

void TLInuxConf_VLANList::WriteAllUpCommands(TLines& Lines) const {
  // The call is virtual: on a list of additional addresses the same loop writes labelled address
  // lines instead of VLAN devices.
  for (int i = 0; i < Count(); ++i) WriteUpCommands(i, Lines);
}

// ---- TLInuxConf_AIPList ----

int32_t TLInuxConf_AIPList::ParseSubId(std::string_view Name) const {
  return SubIdAfter(Name, ':');
}

void TLInuxConf_AIPList::WriteUpCommands(int Index, TLines& Lines) const {
  std::string label;
  const TLinuxConf_IpAndMask* entry = WritableEntry(Index, ':', "additional address", Lines, label);
  if (entry == nullptr) return;
  Lines.push_back(fmt::format("ip address add dev {} local {} label {}", FInterfaceName,
                              entry->GetAddressText(), label));
}

TLinuxConf_IpAndMask* TLInuxConf_AIPList::ParseScriptLine(std::string_view Line) {
  TLines pairs;
  ParseIpCommand(Line, pairs);
  // A line without a label gives -1 and so appends an entry that IsValid later refuses. Callers
  // have to pick out the address lines beforehand, as nothing is rejected here.
  const int32_t n = ParseSubId(GetValue(pairs, "label"));
  TLinuxConf_IpAndMask* entry = EntryFor(n);
  entry->SetId(n);
  entry->SetAddress(GetValue(pairs, "local"));
  return entry;
}

std::string TLInuxConf_AIPList::GetSubIfName(int Index) const {
  const TLinuxConf_IpAndMask* entry = GetItem(Index);
  return entry != nullptr ? SubIfName(':', entry->GetId()) : std::string();
}

// ---- Interfaces ----

void TLinuxConf_Network_ethX::SetId(int32_t Id) {
  FId = Id;
  // This overwrites a name given earlier. SetId(1) followed by SetName("eth1") ends as eth1 with
  // id 1; the reverse order would end as "virtual1".
  Rename(fmt::format("virtual{}", Id));
}

void TLinuxConf_Network_ethX::Rename(std::string_view Name) {
  FName = Name;
  // Each sub-list holds its own copy of the name. If one were left behind, its entries would still
  // be written as sub-interfaces of the old name.
  FAdditionalAddresses.SetInterfaceName(Name);
  FVLANs.SetInterfaceName(Name);
}

void TLinuxConf_Network_ethX::SetName(std::string_view Name) {
  Rename(Name);
  if (!IsVirtualInterface()) return;
  std::string number(Name);
  size_t at = number.find("virtual");
  if (at == std::string::npos) return;
  // Seven is the length of "virtual", so "virtual3" leaves "3" and the id becomes 3.
  number.erase(at, 7);
  // The id alone: the name stays as given.
  if (auto id = TryStrToInt(number)) FId = *id;
}

void TLinuxConf_Network_ethX::ParseAddressCommand(std::string_view Line) {
  TLines pairs;
  ParseIpCommand(Line, pairs);
  // Only an address that generation writes back: any other would hold until the next reload
  // of the files alone, and a copy of the settings, read from the same files, would not have it.
  const std::string address = Address;
  const uint8_t prefix = PrefixLength;
  SetAddress(GetValue(pairs, "local"));
  if (!IsValid()) {
    Address = address;
    PrefixLength = prefix;
  }
  if (!IsVirtualInterface()) return;
  const std::string dev(Trim(GetValue(pairs, "dev")));
  // The name is taken even when the address was refused. It comes after the check, so IsValid
  // still saw the previous id.
  if (!dev.empty()) SetName(dev);
}

std::string TLinuxConf_Network_ethBrX::GetMembersText() const {
  return JoinStrictDelimited(Members, ',', '"');
}

void TLinuxConf_Network_ethBrX::SetMembersText(std::string_view Text) {
  Members = SplitStrictDelimited(Text, ',', '"');
}

TLinuxConf_Network_VifX* TLinuxConf_VifList::AddInterface(int32_t Number, std::string_view Address,
                                                          uint8_t PrefixLength) {
  auto vif = std::make_unique<TLinuxConf_Network_VifX>();
  vif->SetId(Number);
  vif->SetName(fmt::format("virtual{}", Number));
  vif->Address = Address;
  vif->PrefixLength = PrefixLength;
  vif->Enabled = true;
  // The list owns the interface from here on; the returned pointer is only for further changes and
  // ends with the item.
  return Add(std::move(vif));
}

// ---- TDHCP_range ----

std::string TDHCP_range::GetText() const {
  // Empty text stands for a disabled, incomplete or unsafe range alike, and no comment line marks
  // the omission.
  if (!Enabled || Interface.empty() || StartAddress.empty() || EndAddress.empty()) return {};
  if (!IsSafeInterfaceName(Interface) || !IsSafeIPv4(StartAddress) || !IsSafeIPv4(EndAddress)) {
    return {};
  }
  return fmt::format("dhcp-range={},{},{},12h", Interface, StartAddress, EndAddress);
}

void TDHCP_range::SetInterface(std::string_view Name) {
  Interface = Name;
  size_t end = Name.find('.');
  if (end == std::string_view::npos) end = Name.find(':');
  // "eth0.5" gives the base "eth0" and number 0; "br1:2" gives "br1" and 1. Without a separator,
  // end is npos and the whole name is the base.
  BaseInterfaceName = Name.substr(0, end);
  InterfaceNumber = StrToIntDef(FilterChars(BaseInterfaceName, "0123456789"), -1);
}

void TDHCP_range::ParseLine(std::string_view Line) {
  *this = TDHCP_range();
  static constexpr std::string_view kPrefix = "dhcp-range=";
  std::string_view line = Trim(Line);
  if (line.substr(0, kPrefix.size()) != kPrefix) return;
  auto fields = SplitDelimited(line.substr(kPrefix.size()), ',');
  // The fourth field must be there but is not kept: GetText writes 12h whatever was read.
  if (fields.size() != 4) return;
  Enabled = true;
  SetInterface(fields[0] == "lan" ? std::string_view("eth0") : std::string_view(fields[0]));
  StartAddress = fields[1];
  EndAddress = fields[2];
}

}  // namespace qor
