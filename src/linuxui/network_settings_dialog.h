#pragma once

// The TCP/IP settings of the device: WAN selection, host name, default gateway, DNS, the firewall
// with NAT, 1:1 NAT, leak blocking, logging and the management interfaces, the DHCP lease limit,
// and one tab each for every Ethernet interface, every bridge, the virtual and the serial PPP
// interfaces. The frame writes the network settings only on OK; Cancel parses the network files
// again, which also drops what a look at a bridge wrote into its member list. A refused field keeps
// what the settings held for it and costs its item nothing else; a new item with one is not added.

#include <QComboBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "linuxconf/name_values.h"
#include "linuxui/settings_dialog.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace qor {

class TBridgeTabControlItem;
class TEditListGrid;
class TEditUpDown;
class TFrame_InterfaceConfig;
class TFrame_routing;
class TFrame_serialif_list;
class TFrame_VirtualInterfaces;
class TKXSetupData;
class TLinuxConf_Network1;
class TLinuxConf_Network_ethBrX;
class TLinuxConf_Network_ethX;

// A combo box that tells before its list drops down.
class TDropDownComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
  std::function<void()> OnDropDown;
};

class TNetSettingsFrame : public QWidget {
 public:
  explicit TNetSettingsFrame(QWidget* Parent = nullptr);
  ~TNetSettingsFrame() override;

  void PrepareShow();
  void LoadNetwork(TLinuxConf_Network1* Network);
  TLinuxConf_Network1* SaveNetwork();
  // One line a refused field: why, and what its item keeps.
  void GetRefusedFields(std::vector<std::string>& Names) const;

  void SetPortsByInterfaceText(const std::string& Text);
  void GetPortsByInterfaceText(std::string& Text) const;
  TLines* GetPortsByInterfaceList() { return &FPortsByInterface; }
  void ConfirmInterfaceRemoval(QWidget* Sender, QWidget* Item, bool& Allow,
                               const std::string& InterfaceName);
  void GetFreeSerialPorts(TLines& Ports) const;
  TLines GetInterfaceNames(bool IncludeInvalid) const;
  TLines GetInterfaceAddresses() const;
  std::string GetDefaultNetwork(const std::string& InterfaceName) const;
  void UpdateControls();

  // The prefix length of the first Ethernet interface; Default without one.
  int FirstEthernetPrefix(int Default) const;
  // The firewall script's mode: 2 automatic, 0 manual, 3 off; mode 1 ticks no button.
  void SetFirewallMode(uint8_t Mode);
  uint8_t GetFirewallMode() const;
  bool NATEnabled() const;
  void SetNATEnabled(bool Enabled);

  // Handlers.
  void ComboBox_WANInterfaceDropDown();
  void CheckListBox_WANifClickCheck();
  void ComboBox_Interface1DropDown();
  void ComboBox_InterfaceChange(int Index);
  void Edit_ManagementIPChange(int Index);
  void Edit_ManagementIPExit(int Index);
  void PageControl1Change();
  void TabSheetOnShow(QWidget* Sheet);
  void CheckBox_enableNATClick();
  void RadioButton_FW_AutomaticClick();

  // Interface tabs, in page order.
  const std::vector<TFrame_InterfaceConfig*>& EthernetFrames() const { return FEthFrames; }
  const std::vector<std::unique_ptr<TBridgeTabControlItem>>& BridgeItems() const {
    return FBridgeItems;
  }
  const std::vector<QWidget*>& Sheets() const { return FSheets; }
  TFrame_VirtualInterfaces* VirtualFrame() const { return FVirtualFrame; }
  TFrame_serialif_list* SerialFrame() const { return FSerialFrame; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QWidget* AddSheet();
  void FreeSheets();
  void AddEthernetTab(TLinuxConf_Network_ethX* Interface);
  void AddBridgeTab(TLinuxConf_Network_ethBrX* Bridge);
  void AddVirtualTab();
  void AddSerialTab();
  TFrame_InterfaceConfig* FindInterfaceFrame(QWidget* Sheet) const;
  std::vector<TFrame_InterfaceConfig*> InterfaceFrames() const;
  void LoadDNS();
  void SaveDNS();
  void LoadManagement();
  void SaveManagement();
  // The second pair counts while its combo names one and the first is not "any".
  int ManagementPairCount() const;
  void ReportManagement(std::vector<std::string>& Names) const;
  // Ports moved to an interface of this dialog that is not saved (a new one with a refused field).
  void ReportMovedPorts(std::vector<std::string>& Names) const;
  // Shows a management edit in grey while it holds its interface's default network.
  void ShowManagementDefault(int Index);
  TLines WANNames() const;
  void SetWANText(const QStringList& Ticked);
  void UpdateNATAddresses();
  void UpdateNATGroup();
  QComboBox* ManagementCombo(int Index) const;
  QLineEdit* ManagementEdit(int Index) const;

  TLinuxConf_Network1* FNetwork = nullptr;
  TLines FPortsByInterface;
  // The list as shown: what the replace-interface dialog moved differs from it.
  TLines FLoadedPortsByInterface;
  // What the NAT grid reads; refreshed before it is shown.
  TLines FInterfaceAddresses;
  std::vector<QWidget*> FSheets;
  std::vector<TFrame_InterfaceConfig*> FEthFrames;
  std::vector<std::unique_ptr<TBridgeTabControlItem>> FBridgeItems;
  TFrame_VirtualInterfaces* FVirtualFrame = nullptr;
  TFrame_serialif_list* FSerialFrame = nullptr;
  int FSheetCounter = 0;
  int FEthCounter = 0;
  int FBridgeCounter = 0;
  bool FUpdateGuard = false;
  bool FFilling = false;
  // The fields of the Global tab beside the grids and the management pairs.
  TFieldGuard FFields;
  // A management pair: its combo and edit.
  TFieldGuard FManagementFields[2];
  // Each pair as the settings held it ({} where none), and what its edit showed when loaded.
  std::pair<std::string, std::string> FLoadedManagement[2];
  bool FManagementLoaded[2] = {false, false};
  std::string FManagementShown[2];
  // The management edit shows its interface's default network.
  bool FManagementDefault[2] = {false, false};

  friend struct TNetworkSettingsDialogTestAccess;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet_Global = nullptr;
  QScrollArea* ScrollBox_Global = nullptr;
  QLineEdit* ComboBox_WANInterface = nullptr;
  QToolButton* Button_WANDropDown = nullptr;
  QFrame* Panel_WANDropDown = nullptr;
  QListWidget* CheckListBox_WANif = nullptr;
  QCheckBox* CheckBox_SplitAccess = nullptr;
  QLineEdit* HostnameEdit = nullptr;
  QLineEdit* Edit_GWIP = nullptr;
  QCheckBox* CheckBox_UseGPRSModem = nullptr;
  QGroupBox* GroupBox_DNS = nullptr;
  QLineEdit* DomainEdit = nullptr;
  TEditListGrid* StaticHostsGrid = nullptr;
  TEditListGrid* NameServersGrid = nullptr;
  QCheckBox* UseISPNameserversCheckBox = nullptr;
  QGroupBox* GroupBox_Firewall = nullptr;
  QRadioButton* RadioButton_FW_Automatic = nullptr;
  QRadioButton* RadioButton_FW_Manual = nullptr;
  QRadioButton* RadioButton_FW_OFF = nullptr;
  QWidget* Panel_Automatic = nullptr;
  QCheckBox* CheckBox_enableNAT = nullptr;
  QGroupBox* GroupBox_NAT11 = nullptr;
  TFrame_routing* Frame_routing1 = nullptr;
  QCheckBox* CheckBox_BlockLeakToWAN = nullptr;
  QCheckBox* CheckBox_FWLogging = nullptr;
  TDropDownComboBox* ComboBox_Interface1 = nullptr;
  TDropDownComboBox* ComboBox_Interface2 = nullptr;
  QLineEdit* Edit_ManagementIP1 = nullptr;
  QLineEdit* Edit_ManagementIP2 = nullptr;
  TEditUpDown* Edit_MaxLeaseCount0 = nullptr;
};

class TNetworkSettingsForm : public TSettingsDialog {
 public:
  explicit TNetworkSettingsForm(QWidget* Parent = nullptr);

 protected:
  void ParseFiles() override;
  void LoadFrames() override;
  void GetRefusedFields(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;
  void CancelChanges() override;

 private:
  friend struct TNetworkSettingsDialogTestAccess;

  TNetSettingsFrame* NetSettingsFrame1 = nullptr;
};

// The single dialog, made on first use.
QDialog* GetNetworkSettingsFormInstance();

}  // namespace qor
