#pragma once

// One network interface as the TCP/IP settings show it: address, prefix and gateway, its DHCP
// server range, up to 4 additional addresses and up to 16 VLANs, each VLAN with its own range.
// Nothing reaches the model before Save.

#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linuxconf/network_interfaces.h"
#include "linuxui/replace_interface.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class TItemScrollBox;
class TEditUpDown;

// "address" or "address/prefix" as typed: the address part, and the typed prefix when there is
// one (the generators write only a plain address with its prefix length).
void SplitTypedAddress(const std::string& Text, std::string& Address, int& Prefix);
// "address/prefix" of a typed address and the mask edit's prefix; a typed prefix wins.
std::string TypedAddressText(const std::string& Typed, int Prefix);
// A mask edit's text as prefix length: a number, or a dotted mask; Default otherwise.
int MaskTextToPrefix(const std::string& Text, int Default);

// An address entry as the settings held it when a frame loaded it. A frame whose fields are
// invalid saves this again: a typed value that cannot be saved never removes what was there.
struct TLoadedEntry {
  int Id = 0;
  std::string Address;
  int Prefix = 24;
  std::string AddressText() const { return Address + "/" + std::to_string(Prefix); }
};

// Why an item's address and mask edits cannot be saved; empty when they can.
std::string AddressFieldsReason(const QLineEdit* Address, const QLineEdit* Mask);
// "; <Name> keeps <loaded address>", or "; <Name> is not added" for an item not loaded.
std::string KeptOrNotAdded(const std::string& Name, const std::optional<TLoadedEntry>& Loaded);

class TFrame_DHCPrange : public QGroupBox {
 public:
  explicit TFrame_DHCPrange(QWidget* Parent = nullptr);

  void LoadLine(const std::string& Text);
  // Empty when invalid or off.
  std::string GetLine();
  bool IsValid() const;
  // The start and end edits hold addresses (the owner's validity aside).
  bool HasValidAddresses() const;
  bool IsEnabled() const;
  TDHCP_range& Range() { return FRange; }
  // The frame sits in an item whose validity it shares (a VLAN).
  void SetOwnerValid(std::function<bool()> OwnerValid) { FOwnerValid = std::move(OwnerValid); }

 private:
  void EditChange(QLineEdit* Edit);
  void UpdateLayout();

  TDHCP_range FRange;
  std::function<bool()> FOwnerValid;

  friend struct TInterfaceFramesTestAccess;

  QCheckBox* CheckBox_enableDHCP = nullptr;
  QLabel* Label_Start = nullptr;
  QLineEdit* Edit_StartIP = nullptr;
  QLabel* Label_End = nullptr;
  QLineEdit* Edit_EndIP = nullptr;
};

class TFrame_AdditionalIP : public QGroupBox {
 public:
  explicit TFrame_AdditionalIP(QWidget* Parent = nullptr);

  void Init(const std::string& InterfaceName, int Id);
  void Load(const TLinuxConf_IpAndMask& Entry);
  void Save(TLInuxConf_AIPList& List) const;
  bool IsValid() const;
  void SetInterfaceName(const std::string& Name) { FInterfaceName = Name; }
  void SetPortsText(const std::string& Text);
  void SetAddressText(const std::string& Text);
  std::string GetAddressText() const;
  int GetPrefix() const;
  int GetId() const { return FId; }
  const std::string& GetLabel() const { return FLabel; }
  void UpdateCaption();
  // Why the frame cannot be saved as shown, and what is saved instead; empty when it can.
  std::string WhyLeftOut() const;
  // Handler runs when the user asks to delete the item.
  void OnDeleteClick(std::function<void()> Handler);
  // Saved with the settings it was loaded with.
  bool KeepsLoaded() const { return !IsValid() && FLoaded.has_value(); }
  std::string SavedAddressText() const {
    return KeepsLoaded() ? FLoaded->AddressText() : GetAddressText();
  }

 private:
  std::string FLabel;
  std::string FInterfaceName;
  std::string FPortsText;
  int FId = 0;
  std::optional<TLoadedEntry> FLoaded;

  friend struct TInterfaceFramesTestAccess;

  QLineEdit* Edit_IP_eth01 = nullptr;
  TEditUpDown* Edit_Mask_eth01 = nullptr;
  QLabel* Label_Mask_eth01b = nullptr;
  QPushButton* BitBtn_delete = nullptr;
};

class TFrame_VLAN : public QGroupBox {
 public:
  explicit TFrame_VLAN(QWidget* Parent = nullptr);

  void Init(const std::string& ParentName, const std::string& IdText);
  void Load(const TLinuxConf_IpAndMask& Entry);
  void Save(TLInuxConf_VLANList& List) const;
  bool IsValid() const;
  int GetId() const;
  void SetInterfaceName(const std::string& ParentName) { FParentName = ParentName; }
  void SetPortsText(const std::string& Text);
  void SetAddressText(const std::string& Text);
  std::string GetAddressText() const;
  int GetPrefix() const;
  const std::string& GetName() const { return FName; }
  void UpdateCaption();
  // Why the frame cannot be saved as shown, and what is saved instead; empty when it can.
  std::string WhyLeftOut() const;
  // Handler runs when the user asks to delete the item.
  void OnDeleteClick(std::function<void()> Handler);
  // Saved with the settings it was loaded with.
  bool KeepsLoaded() const { return !IsValid() && FLoaded.has_value(); }
  // The name and address Save writes.
  std::string SavedName() const;
  std::string SavedAddressText() const;
  TFrame_DHCPrange* DHCPRange() const { return Frame_DHCPrange1; }

 private:
  void IdChange();

  std::string FName;
  std::string FParentName = "ethX";
  std::string FIdText;
  std::string FPortsText;
  std::optional<TLoadedEntry> FLoaded;

  friend struct TInterfaceFramesTestAccess;

  TEditUpDown* Edit_VLAN_id = nullptr;
  QLineEdit* Edit_VLAN_IP = nullptr;
  TEditUpDown* Edit_VLAN_mask = nullptr;
  QLabel* Label_VLAN_mask2 = nullptr;
  TFrame_DHCPrange* Frame_DHCPrange1 = nullptr;
  QPushButton* BitBtn_delete = nullptr;
};

class TFrame_InterfaceConfig : public QWidget {
 public:
  static constexpr int kMaxAdditionalIPs = 4;
  static constexpr int kMaxVLANs = 16;

  explicit TFrame_InterfaceConfig(QWidget* Parent = nullptr);

  void Load(TLinuxConf_Network_ethX* Interface);
  void Save();
  void Refresh();
  void ScrollToTop();
  void ShowBridged(const std::string& BridgeName);
  std::string GetAddressOf(const std::string& Name) const;
  void GetNames(TLines& List, bool IncludeInvalid) const;
  void GetAddressEntries(TLines& List, bool IncludeInvalid) const;
  bool IsValid() const;
  // The address and prefix Save stores: the typed ones when valid (an empty address is none),
  // else the interface's own, so that a mistyped address never takes the interface's address
  // and what depends on it away.
  void GetSavedAddress(std::string& Address, int& Prefix) const;
  // The saved address is one: the interface takes part in names, addresses and DHCP.
  bool HasSavedAddress() const;
  std::string SavedAddressText() const;
  // The typed values Save cannot store, each with why and what is stored instead.
  void GetRefusedFields(std::vector<std::string>& Names) const;
  void SetRemovalCallback(TRemovalCallback Callback) { FRemoval = std::move(Callback); }
  void SetPortsCallback(TPortsCallback Callback) { FPorts = std::move(Callback); }

  std::string GetAddress() const;
  std::string GetGateway() const;
  int GetPrefix() const;
  void SetAddress(const std::string& Text);
  void SetGateway(const std::string& Text);
  void SetPrefix(int Prefix);
  void SetInterfaceName(const std::string& Name);
  const std::string& GetInterfaceName() const { return FInterfaceName; }

  void Button_AddIPClick();
  void Button_AddVLANClick();
  void DeleteItem(QWidget* Item);
  const std::vector<TFrame_AdditionalIP*>& AdditionalIPs() const { return FAIPFrames; }
  const std::vector<TFrame_VLAN*>& VLANs() const { return FVLANFrames; }

 private:
  TFrame_AdditionalIP* NewAdditionalIP();
  TFrame_VLAN* NewVLAN();
  void UpdateButtons();
  void UpdateCaptions();
  void LoadDHCP(const TLines& Lines);
  TLines GetDHCPText() const;
  bool OwnRangeWritten() const;

  std::string FInterfaceName = "ethX";
  std::vector<TFrame_AdditionalIP*> FAIPFrames;
  std::vector<TFrame_VLAN*> FVLANFrames;
  int FAIPCounter = 0;
  int FVLANCounter = 0;
  TLinuxConf_Network_ethX* FInterface = nullptr;
  TRemovalCallback FRemoval;
  TPortsCallback FPorts;
  // The DHCP lines as loaded, and which range frame shows each (null: none, kept as it is).
  TLines FLoadedDHCP;
  std::vector<const TFrame_DHCPrange*> FDHCPShownBy;
  // Lines of a deleted VLAN, which go with it.
  std::vector<bool> FDHCPDropped;

  friend struct TInterfaceFramesTestAccess;

  QLabel* Label_DisabledInfo = nullptr;
  TItemScrollBox* ScrollBox_ethX = nullptr;
  QGroupBox* GroupBox_IP = nullptr;
  QLineEdit* Edit_IP = nullptr;
  TEditUpDown* Edit_Mask = nullptr;
  QLabel* MaskFullLabel = nullptr;
  QLineEdit* Edit_GW = nullptr;
  QGroupBox* GroupBox_DNS = nullptr;
  TFrame_DHCPrange* Frame_DHCPrange1 = nullptr;
  QWidget* Panel_Buttons = nullptr;
  QPushButton* Button_AddIP = nullptr;
  QPushButton* Button_AddVLAN = nullptr;
};

}  // namespace qor
