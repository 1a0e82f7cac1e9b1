#pragma once

// The TCP/IP settings of the device: WAN selection, host name, default gateway, DNS, the firewall
// with NAT, 1:1 NAT, leak blocking, logging and the management interfaces, the DHCP lease limit,
// and one tab each for every Ethernet interface, every bridge, the virtual and the serial PPP
// interfaces. The frame writes the network settings only on OK; Cancel parses the network files
// again, which also drops what a look at a bridge wrote into its member list.

#include <QComboBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/widgets/grid.h"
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
class TEditUpDown;
class TFrame_InterfaceConfig;
class TFrame_routing;
class TFrame_serialif_list;
class TFrame_VirtualInterfaces;
class TKXSetupData;
class TLinuxConf_Network1;
class TLinuxConf_Network_ethBrX;
class TLinuxConf_Network_ethX;

// A DNS list: column 0 numbers the rows, column 1 holds an address (the only column checked),
// the static hosts add a name in column 2 under a header row. The last row is the empty row for
// a new entry.
class TDNSGrid : public TQorGrid {
 public:
  TDNSGrid(bool HasHeader, QWidget* Parent = nullptr);

  int FirstDataRow() const { return FHasHeader ? 1 : 0; }
  const std::string& Cell(int Col, int Row) const;
  void SetCell(int Col, int Row, const std::string& Text);
  // Data rows, the empty entry row appended.
  void LoadRows(const std::vector<std::vector<std::string>>& Rows);
  // The rows above the entry row.
  std::vector<std::vector<std::string>> DataRows() const;
  // As high as its rows, its columns as wide as their texts ask.
  void FitSize();
  // After each edit that ends.
  std::function<void()> OnEdited;

 private:
  void EditCellDone(int Col, int Row);
  // The address column takes an address; the name column one or more host names.
  bool IsValidEditText(int Col, const std::string& Text) const;
  bool IsValidCellText(int Col, int Row, const std::string& Text) const;

  bool FHasHeader;
  int FDataCols;
  std::vector<std::vector<std::string>> FCells;
};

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
  // Names of the items that SaveNetwork leaves out as invalid.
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
  void GetLeftOutManagement(std::vector<std::string>& Names) const;
  static bool IsValidManagementName(const std::string& Name);
  // What a management pair stores: a typed list only when valid.
  std::string SavedManagementValue(const std::string& Name, const std::string& Typed,
                                   bool Default) const;
  TLines WANNames() const;
  // The NAT rows are shown for editing; hidden, they are kept as they are.
  bool NATRowsEdited() const;
  void SaveNAT();
  void SetWANText(const QStringList& Ticked);
  void UpdateNATAddresses();
  void UpdateNATGroup();
  QComboBox* ManagementCombo(int Index) const;
  QLineEdit* ManagementEdit(int Index) const;

  TLinuxConf_Network1* FNetwork = nullptr;
  TLines FPortsByInterface;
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
  TDNSGrid* StaticHostsGrid = nullptr;
  TDNSGrid* NameServersGrid = nullptr;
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
