#pragma once

// One network interface as the TCP/IP settings show it: address, prefix and gateway, its DHCP
// server range, up to 4 additional addresses and up to 16 VLANs, each VLAN with its own range.
// Nothing reaches the model before Save. A refused field keeps what its item held; a new item
// with one is not added.

#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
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

// The checks of an address field (an IPv4 address, alone or with "/" and a prefix length; empty
// only where Required is false) and of a mask field (a prefix length or a dotted mask).
TFieldGuard::TCheck InterfaceAddressCheck(bool Required);
// The longest prefix the settings write for an address: a virtual interface's may be a host's.
inline constexpr int kMaskPrefixMin = 1;
inline constexpr int kInterfaceMaskPrefixMax = 31;
inline constexpr int kVirtualMaskPrefixMax = 32;
// A mask that is written: a prefix length 1..MaxPrefix, or the dotted mask of one. A mask edit's
// arrows and its check share MaxPrefix, so a mask the check takes is never dropped on writing.
bool IsInterfaceMask(const std::string& Text, int MaxPrefix);
TFieldGuard::TCheck InterfaceMaskCheck(int MaxPrefix);
// The address and prefix length an address field and its mask field save; Prefix is the mask's
// when neither gives one.
void GuardedAddress(const TFieldGuard& Fields, const QLineEdit* Address, const QLineEdit* Mask,
                    std::string& Saved, int& Prefix);

class TFrame_DHCPrange : public QGroupBox {
 public:
  explicit TFrame_DHCPrange(QWidget* Parent = nullptr);

  // A line that reads as an enabled range is the saved range; none makes the range a new one.
  void LoadLine(const std::string& Text);
  // Empty when off, when its owner is not saved or when a new range has a refused address; a
  // refused address of a saved range is the one loaded.
  std::string GetLine();
  bool IsEnabled() const;
  // A new range with a refused address is not written; a saved one keeps what it held.
  bool IsSaved() const { return !(FFields.IsNew() && FFields.AnyRefused()); }
  bool AnyRefused() const { return FFields.AnyRefused(); }
  // The question's lines for the range of Owner.
  void Report(const std::string& Owner, std::vector<std::string>& Lines) const;
  TDHCP_range& Range() { return FRange; }
  // The frame sits in an item that may not be saved (a new VLAN with a refused field).
  void SetOwnerSaved(std::function<bool()> OwnerSaved) { FOwnerSaved = std::move(OwnerSaved); }

 private:
  void UpdateLayout();

  TDHCP_range FRange;
  std::function<bool()> FOwnerSaved;
  TFieldGuard FFields;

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

  // A new address with the id.
  void Init(const std::string& InterfaceName, int Id);
  void Load(const TLinuxConf_IpAndMask& Entry);
  void Save(TLInuxConf_AIPList& List) const;
  // A new address with a refused field is not added; a saved one keeps what it held for it.
  bool IsSaved() const { return !(FFields.IsNew() && FFields.AnyRefused()); }
  void SetInterfaceName(const std::string& Name) { FInterfaceName = Name; }
  void SetPortsText(const std::string& Text);
  void SetAddressText(const std::string& Text);
  // The address with prefix as typed.
  std::string GetAddressText() const;
  // As Save writes it.
  std::string SavedAddressText() const;
  int GetPrefix() const;
  int GetId() const { return FId; }
  const std::string& GetLabel() const { return FLabel; }
  void UpdateCaption();
  void Report(std::vector<std::string>& Lines) const { FFields.Report(FLabel, "", Lines); }
  // Handler runs when the user asks to delete the item.
  void OnDeleteClick(std::function<void()> Handler);

 private:
  std::string FLabel;
  std::string FInterfaceName;
  std::string FPortsText;
  int FId = 0;
  TFieldGuard FFields;

  friend struct TInterfaceFramesTestAccess;

  QLineEdit* Edit_IP_eth01 = nullptr;
  TEditUpDown* Edit_Mask_eth01 = nullptr;
  QLabel* Label_Mask_eth01b = nullptr;
  QPushButton* BitBtn_delete = nullptr;
};

class TFrame_VLAN : public QGroupBox {
 public:
  explicit TFrame_VLAN(QWidget* Parent = nullptr);

  // A new VLAN with the id.
  void Init(const std::string& ParentName, const std::string& IdText);
  void Load(const TLinuxConf_IpAndMask& Entry);
  void Save(TLInuxConf_VLANList& List) const;
  // A new VLAN with a refused field is not added; a saved one keeps what it held for it.
  bool IsSaved() const { return !(FFields.IsNew() && FFields.AnyRefused()); }
  // The id Save writes.
  int GetId() const;
  void SetInterfaceName(const std::string& ParentName) { FParentName = ParentName; }
  void SetPortsText(const std::string& Text);
  void SetAddressText(const std::string& Text);
  // The address with prefix as typed.
  std::string GetAddressText() const;
  // As Save writes it.
  std::string SavedAddressText() const;
  int GetPrefix() const;
  // The name of the id Save writes.
  const std::string& GetName() const { return FName; }
  void UpdateCaption();
  // The VLAN's fields, then its range's.
  void Report(std::vector<std::string>& Lines) const;
  // Handler runs when the user asks to delete the item.
  void OnDeleteClick(std::function<void()> Handler);
  TFrame_DHCPrange* DHCPRange() const { return Frame_DHCPrange1; }

 private:
  void IdChange();

  std::string FName;
  std::string FParentName = "ethX";
  std::string FPortsText;
  TFieldGuard FFields;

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
  // The address and prefix Save stores: a refused address or mask keeps what the interface
  // held, so that a mistyped address never takes the interface's address and what depends on
  // it away (an empty address is none).
  void GetSavedAddress(std::string& Address, int& Prefix) const;
  // The saved address is one: the interface takes part in names, addresses and DHCP.
  bool HasSavedAddress() const;
  std::string SavedAddressText() const;
  // The refused fields of the interface and its items, each with why and what is kept.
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
  TFieldGuard FFields;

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
