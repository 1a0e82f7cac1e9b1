#pragma once

// The network interfaces of the device's Linux: Ethernet interfaces, bridges and virtual
// (tun/tap) interfaces with their addresses, additional addresses (eth0:1) and VLANs (eth0.5),
// the lists that own them, and the script lines of VLANs, additional addresses and spanning
// tree. Writers check every value before it goes into a line, because the lines end up in root
// shell scripts: an item that fails is replaced by one comment line. Readers stay lenient.
//
// Plain data without rules of its own is held in public fields; the id and the name go through
// setters, because an interface renames itself and its sub-lists when they change.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linuxconf/name_values.h"
#include "linuxconf/script_text.h"

namespace qor {

class TLinuxConf_Network_ethBrX;

// ---------------------------------------------------------------------------------------------
// An address entry

class TLinuxConf_IpAndMask {
 public:
  TLinuxConf_IpAndMask() = default;
  TLinuxConf_IpAndMask(const TLinuxConf_IpAndMask&) = delete;
  TLinuxConf_IpAndMask& operator=(const TLinuxConf_IpAndMask&) = delete;
  virtual ~TLinuxConf_IpAndMask() = default;

  // VLAN id, label number or interface number; -1 when a reader found no number.
  int32_t GetId() const { return FId; }
  virtual void SetId(int32_t Id);

  // "address/prefix".
  std::string GetAddressText() const;
  // Takes "address/prefix" only when the text has exactly two parts and the prefix is 0..32;
  // a prefix that is not a number counts as 24. Anything else changes nothing.
  void SetAddress(std::string_view Text);
  // Prefix 1..31 (1..32 for a virtual interface), a canonical dotted address, id not negative.
  // Only valid entries are written.
  bool IsValid() const;
  // The address as a 32-bit value; 0 when the text is no address.
  uint32_t AddressValue() const;

  // A virtual interface may carry a host address (/32, a tun device).
  virtual bool IsVirtualInterface() const { return false; }

  std::string Address;
  uint8_t PrefixLength = 0;

 protected:
  int32_t FId = 0;
};

// ---------------------------------------------------------------------------------------------
// Spanning tree

struct TLinuxConf_STPSettings {
  bool Enabled = false;
  int32_t MaxAge = 20;
  int32_t ForwardDelay = 15;
  int32_t HelloTime = 2;
  int32_t BridgePriority = 0;
};

// "brctl stp B off" when off; otherwise stp on, priority, forward delay, hello time and max age.
void WriteSTPLines(std::string_view BridgeName, const TLinuxConf_STPSettings& Settings,
                   TLines& Lines);

// ---------------------------------------------------------------------------------------------
// VLANs and additional addresses of one interface

// The VLANs of the interface InterfaceName, named "%s.%d" with the interface's name and the id.
class TLInuxConf_VLANList : public TLinuxConf_BaseList<TLinuxConf_IpAndMask> {
 public:
  const std::string& GetInterfaceName() const { return FInterfaceName; }
  void SetInterfaceName(std::string_view Name) { FInterfaceName = Name; }

  // The number after the separator; -1 when there is none or it is no number.
  virtual int32_t ParseSubId(std::string_view Name) const;
  // Lines that create the entry at Index and give it its address; nothing for an invalid entry.
  virtual void WriteUpCommands(int Index, TLines& Lines) const;
  // For a list that belongs to Bridge: the VLAN bridge with the bridge's spanning tree, its
  // address, and the filter that keeps tagged frames of each member out of the bridge, in the
  // order of Members when given (else the bridge's own).
  virtual void WriteBridgeCommands(int Index, TLines& Lines,
                                   const TLinuxConf_Network_ethBrX* Bridge,
                                   const TLines* Members = nullptr) const;
  // The VLAN of bridge member Member, added to the VLAN bridge.
  virtual void WriteBridgeMemberCommands(int Index, TLines& Lines, std::string_view Member) const;
  // Reads a VLAN creation or address line into the entry of its id (a new one when there is
  // none); nullptr for any other line.
  virtual TLinuxConf_IpAndMask* ParseScriptLine(std::string_view Line);
  // The sub-interface name of the entry; empty outside the list.
  virtual std::string GetSubIfName(int Index) const;

  TLinuxConf_IpAndMask* AddEntry();
  // First entry with the id; nullptr when none.
  TLinuxConf_IpAndMask* FindById(int32_t Id) const;
  // The entry with the id, appended when missing, with the id, address and prefix length.
  TLinuxConf_IpAndMask* SetEntry(int32_t Id, std::string_view Address, uint8_t PrefixLength);
  void WriteAllUpCommands(TLines& Lines) const;

 protected:
  // The sub-interface name of an entry id.
  std::string SubIfName(char Separator, int32_t Id) const;
  // The valid entry at Index with its sub-interface name; nullptr for none, or, with a comment
  // line in its place, for one whose names are unsafe to write.
  const TLinuxConf_IpAndMask* WritableEntry(int Index, char Separator, std::string_view Kind,
                                            TLines& Lines, std::string& Sub) const;
  // The item the entry stands for in a comment line; the interface's name only when it is safe.
  std::string Describe(std::string_view Kind, int32_t Id) const;
  TLinuxConf_IpAndMask* EntryFor(int32_t Id);

  std::string FInterfaceName;
};

// Additional addresses, labelled "%s:%d" with the interface's name and the id.
class TLInuxConf_AIPList : public TLInuxConf_VLANList {
 public:
  int32_t ParseSubId(std::string_view Name) const override;
  void WriteUpCommands(int Index, TLines& Lines) const override;
  // Reads the "local" and "label" values of an address line; any line gives an entry.
  TLinuxConf_IpAndMask* ParseScriptLine(std::string_view Line) override;
  std::string GetSubIfName(int Index) const override;
};

// ---------------------------------------------------------------------------------------------
// Interfaces

class TLinuxConf_Network_ethX : public TLinuxConf_IpAndMask {
 public:
  // Stores the id and names the interface "virtual<id>": adders set the name after the id.
  void SetId(int32_t Id) override;

  const std::string& GetName() const { return FName; }
  // Names the interface and its sub-lists. A virtual interface named "virtual<n>" takes n as
  // its id (a name without a number there leaves the id alone).
  void SetName(std::string_view Name);

  TLInuxConf_AIPList& AdditionalAddresses() { return FAdditionalAddresses; }
  const TLInuxConf_AIPList& AdditionalAddresses() const { return FAdditionalAddresses; }
  TLInuxConf_VLANList& VLANs() { return FVLANs; }
  const TLInuxConf_VLANList& VLANs() const { return FVLANs; }

  // Reads the "local" value of an ip command as the address; a virtual interface also takes
  // its name (and so its id) from a non-blank "dev" value.
  void ParseAddressCommand(std::string_view Line);

  bool Enabled = false;
  // Complete "dhcp-range=" lines.
  TLines DHCPRanges;
  // Gateway for policy routing.
  std::string Gateway;

 private:
  void Rename(std::string_view Name);

  std::string FName;
  TLInuxConf_AIPList FAdditionalAddresses;
  TLInuxConf_VLANList FVLANs;
};

class TLinuxConf_Network_ethBrX : public TLinuxConf_Network_ethX {
 public:
  TLinuxConf_Network_ethBrX() { InitSTPSettings(); }

  void InitSTPSettings() { STPSettings = TLinuxConf_STPSettings(); }
  // Enabled, with more than one member: one member alone takes part as an ordinary interface.
  bool IsActive() const { return Enabled && Members.size() > 1; }
  void WriteSTPCommands(TLines& Lines) const { WriteSTPLines(GetName(), STPSettings, Lines); }

  // The members as text, "," between them, an item holding "," or '"' quoted.
  std::string GetMembersText() const;
  void SetMembersText(std::string_view Text);

  TLines Members;
  TLinuxConf_STPSettings STPSettings;
};

// A tun device with a /32 address, a tap device otherwise.
class TLinuxConf_Network_VifX : public TLinuxConf_Network_ethX {
 public:
  bool IsVirtualInterface() const override { return true; }
  bool IsTunDevice() const { return PrefixLength == 32; }
};

// ---------------------------------------------------------------------------------------------
// Typed interface lists

class TLinuxConf_EthList : public TLinuxConf_BaseList<TLinuxConf_Network_ethX> {};

class TLinuxConf_BrList : public TLinuxConf_BaseList<TLinuxConf_Network_ethBrX> {};

class TLinuxConf_VifList : public TLinuxConf_BaseList<TLinuxConf_Network_VifX> {
 public:
  // An enabled virtual interface "virtual<Number>" with the address, appended.
  TLinuxConf_Network_VifX* AddInterface(int32_t Number, std::string_view Address,
                                        uint8_t PrefixLength);
};

// ---------------------------------------------------------------------------------------------
// A DHCP range of dnsmasq

struct TDHCP_range {
  std::string Interface;
  bool Enabled = false;
  std::string StartAddress;
  std::string EndAddress;
  // The digits of the base name as a number; -1 when it has none.
  int32_t InterfaceNumber = -1;
  // The interface name before its first "." (else before its first ":").
  std::string BaseInterfaceName;

  // "dhcp-range=interface,start,end,12h"; empty unless enabled, complete and safe to write.
  std::string GetText() const;
  void SetInterface(std::string_view Name);
  // A "dhcp-range=" line with exactly four fields (the interface "lan" read as "eth0"). Every
  // line starts afresh, so a line that does not read leaves no interface of an earlier one.
  void ParseLine(std::string_view Line);
};

}  // namespace qor
