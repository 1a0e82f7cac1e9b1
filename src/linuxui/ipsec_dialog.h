#pragma once

// The IPsec dialog: the IKE daemon's log level and up to four site-to-site tunnels, one tab
// each, with their IKE proposals, key, peer, security associations and policies and dead peer
// detection. A refused key, key life, peer or grid row is named before OK; a saved tunnel keeps
// what it held for it, a new tunnel with a refused field is not added.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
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

  // Its numbers join the tunnel's fields.
  void Guard(TFieldGuard& Fields) const;
  void Load(const TLinuxConf_IPsec_Item& Item);
  // A refused number keeps the one loaded.
  void Save(TLinuxConf_IPsec_Item& Item, const TFieldGuard& Fields) const;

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

  // Saved false: a new tunnel, which is not added while one of its fields is refused.
  void Load(const TLinuxConf_IPsec_Item& Item, bool Saved = true);
  // The working item filled from the controls, a refused field with what was loaded.
  const TLinuxConf_IPsec_Item& Save();
  // None of the key, key life, peer and DPD fields is refused.
  bool IsValid() const { return !FFields.AnyRefused(); }
  void RefreshValidity() { FFields.Mark(); }
  // Why the generator would not write the tunnel as it would be saved; empty when it would.
  std::string WhyLeftOut();
  // What OK saves of the tunnel: none for a new tunnel with a refused field or one the
  // generator would not write; a saved tunnel the generator would not write as typed keeps what
  // it held.
  std::optional<TLinuxConf_IPsec_Item> ToSave();
  // The question's lines for tunnel Number.
  void Report(int Number, std::vector<std::string>& Lines);

 private:
  TEditListGrid* MakeGrid(QWidget* Parent);
  // Whether the generator can write a local side: an interface with an address.
  bool IsWritableLocal(const std::string& Name) const;
  void LoadGrid(TEditListGrid& Grid, const TLines& Items);
  static void SaveGrid(const TEditListGrid& Grid, TLines& Items);

  TLinuxConf* FLinux;
  TLinuxConf_IPsec_Item FItem;
  // The tunnel as loaded.
  TLinuxConf_IPsec_Item FLoaded;
  TFieldGuard FFields;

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
  // The refused fields and rows of every tunnel.
  void GetRefusedFields(std::vector<std::string>& Names);

  int Count() const { return static_cast<int>(FFrames.size()); }
  TFrame_IPSec* Frame(int Index) const;

 private:
  TLinuxConf* FLinux = nullptr;
  TLinuxConf_IPsec* FModel = nullptr;
  std::vector<TFrame_IPSec*> FFrames;
  // Tunnels of the model beyond the tabs, saved as they are.
  std::vector<TLinuxConf_IPsec_Item> FWithoutTab;
  TFieldGuard FFields;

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
  void GetRefusedFields(std::vector<std::string>& Names) override;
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
