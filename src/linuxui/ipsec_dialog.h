#pragma once

// The IPsec dialog: the IKE daemon's log level and up to four site-to-site tunnels, one tab
// each, with their IKE proposals, key, peer, security associations and policies and dead peer
// detection. A tunnel whose key, key lives or peer are invalid, or that the generator would not
// write, is named before OK saves without it.

#include <QWidget>

#include <string>
#include <vector>

#include "linuxconf/ipsec_settings.h"
#include "linuxui/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace qor {

class TDynamicTabs;
class TEditListGrid;
class TEditUpDown;
class TLinuxConf;

class TFrame_IPSecDPD : public QWidget {
 public:
  explicit TFrame_IPSecDPD(QWidget* Parent = nullptr);

  void Load(const TLinuxConf_IPsec_Item& Item);
  // A value that is no number within the range keeps the previous one (and is named on OK).
  void Save(TLinuxConf_IPsec_Item& Item) const;
  // The numbers that cannot be saved, each with the value kept.
  std::vector<std::string> WhyInvalid() const;

 private:
  friend struct TIpsecDialogTestAccess;

  QCheckBox* CheckBox_DPDEnable = nullptr;
  QWidget* Panel_dpd = nullptr;
  TEditUpDown* Edit_dpd_delay = nullptr;
  TEditUpDown* Edit_dpd_retry = nullptr;
  TEditUpDown* Edit_dpd_maxfail = nullptr;
};

class TFrame_IPSec : public QWidget {
 public:
  static constexpr int kLocalCol = 2;
  static constexpr int kRemoteCol = 3;
  static constexpr int kMaxEntries = 10;

  // Linux, when given, judges the local sides as the generator writes them.
  explicit TFrame_IPSec(TLinuxConf* Linux, QWidget* Parent = nullptr);

  void Load(const TLinuxConf_IPsec_Item& Item);
  // The working item filled from the controls; only for a valid frame.
  const TLinuxConf_IPsec_Item& Save();
  // None of the key, key life and peer edits is marked invalid.
  bool IsValid() const;
  void RefreshValidity();
  // Empty when the tunnel would be saved and written; else why not.
  std::string WhyLeftOut();
  // The dead peer detection's numbers that cannot be saved.
  std::vector<std::string> DPDWhyInvalid() const;

 private:
  TEditListGrid* MakeGrid(QWidget* Parent);
  // Whether the generator can write a local side: an interface with an address.
  bool IsWritableLocal(const std::string& Name) const;
  void LoadGrid(TEditListGrid& Grid, const TLines& Items);
  static void SaveGrid(const TEditListGrid& Grid, TLines& Items);

  TLinuxConf* FLinux;
  TLinuxConf_IPsec_Item FItem;

  friend struct TIpsecDialogTestAccess;

  QComboBox* ComboBox_Encryption1 = nullptr;
  QLineEdit* Edit_PreSharedKey = nullptr;
  QComboBox* ComboBox_Authentication1 = nullptr;
  QComboBox* ComboBox_DHGroup1 = nullptr;
  QLineEdit* Edit_Keylife1 = nullptr;
  QLineEdit* Edit_RemotePeer = nullptr;
  QComboBox* ComboBox_Encryption2 = nullptr;
  QComboBox* ComboBox_Authentication2 = nullptr;
  QComboBox* ComboBox_DHGroup2 = nullptr;
  QLineEdit* Edit_Keylife2 = nullptr;
  TEditListGrid* AdvStringGrid_SA = nullptr;
  TEditListGrid* AdvStringGrid_SP = nullptr;
  QCheckBox* CheckBox_AddRouteForSelf = nullptr;
  TFrame_IPSecDPD* Frame_IPSecDPD = nullptr;
};

class TFrame_IPSec_List : public QWidget {
 public:
  static constexpr int kMaxTunnels = 4;

  explicit TFrame_IPSec_List(QWidget* Parent = nullptr);

  // The Linux settings' IPsec group.
  void Load(TLinuxConf& Linux);
  void Save();
  // "Add" pressed or selected.
  void AddTunnel();
  void RemoveActiveTunnel();
  void RemoveAllTunnels();
  void Renumber();
  // The tunnels Save would leave out, and those of the model that got no tab.
  void GetLeftOutItems(std::vector<std::string>& Names);

  int Count() const { return static_cast<int>(FFrames.size()); }
  TFrame_IPSec* Frame(int Index) const;

 private:
  TLinuxConf* FLinux = nullptr;
  TLinuxConf_IPsec* FModel = nullptr;
  std::vector<TFrame_IPSec*> FFrames;
  // Tunnels of the model beyond the tabs, by their number from 0.
  std::vector<int> FWithoutTab;

  friend struct TIpsecDialogTestAccess;

  QComboBox* ComboBox_Log = nullptr;
  TDynamicTabs* PageControl = nullptr;
};

class TForm_IPsec : public TSettingsDialog {
 public:
  explicit TForm_IPsec(QWidget* Parent = nullptr);

 protected:
  void ParseFiles() override;
  void LoadFrames() override;
  void GetLeftOutItems(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;

 private:
  friend struct TIpsecDialogTestAccess;

  TFrame_IPSec_List* Frame_IPSec_List = nullptr;
  QPushButton* Button1 = nullptr;
};

// The dialog, made on first request.
QDialog* GetIPsecDialog();

}  // namespace qor
