#pragma once

// The L2TP dialog: the common UDP port and the L2TP-over-IPsec switch, the server for dial-in
// users (LNS) with its users, and up to four client connections (LACs), one tab each. What OK
// would leave out (an LNS with invalid addresses, a user or connection the files cannot take,
// connections beyond the fourth) is named before anything is written.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linuxconf/l2tp_settings.h"
#include "linuxconf/name_values.h"
#include "linuxui/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class TDynamicTabs;
class TEditListGrid;
class TEditUpDown;
class TLinuxConf;

class TFrame_LNS : public QWidget {
 public:
  static constexpr int kNameCol = 2;
  static constexpr int kPasswordCol = 3;
  static constexpr int kIPCol = 4;
  static constexpr int kRoutesCol = 5;
  static constexpr int kMaxUsers = 20;

  explicit TFrame_LNS(QWidget* Parent = nullptr);

  // The L2TP settings judge what the files can take; null: no such judgement.
  void SetL2TP(const TLinuxConf_L2TP* L2TP) { FL2TP = L2TP; }
  void Load(TLinuxConf_L2TP_LNS& Model);
  void Save();
  // Local, start and stop address carry no invalid mark.
  bool IsValid() const;
  // The server is switched on in the frame.
  bool IsEnabled() const;
  void Refresh();
  void SetKeyVisible(bool Visible);
  // The users Save leaves out because the files cannot take them, with the reason.
  void GetUnwritableUsers(std::vector<std::string>& Names) const;
  bool IsValidUserIP(const std::string& Text) const;

 private:
  struct TUser {
    std::string Name;
    std::string Password;
    std::string IP;
  };
  TUser UserOfRow(int Row) const;
  // Empty when the files can take the user.
  std::string WhyUnwritable(const TUser& User) const;
  void AddressChanged(QLineEdit* Edit);

  const TLinuxConf_L2TP* FL2TP = nullptr;
  TLinuxConf_L2TP_LNS* FModel = nullptr;
  // The working record.
  bool FEnabled = false;
  std::string FLocalIP;
  std::string FIPRange;
  std::string FIPsecKey;
  TLines FUserLines;
  TLines FUserRoutes;
  // User lines the grid cannot show, written back after its own.
  TLines FOtherLines;

  friend struct TL2tpDialogTestAccess;

  QCheckBox* CheckBox_EnableLNS = nullptr;
  QGroupBox* GroupBox_PPP = nullptr;
  QLineEdit* Edit_StartIP = nullptr;
  QLineEdit* Edit_StopIP = nullptr;
  QLineEdit* Edit_LocalIP = nullptr;
  QWidget* Panel_PSK = nullptr;
  QLineEdit* Edit_PSK = nullptr;
  QGroupBox* GroupBox_Users = nullptr;
  TEditListGrid* AdvStringGrid_Users = nullptr;
};

class TFrame_LAC : public QWidget {
 public:
  explicit TFrame_LAC(QWidget* Parent = nullptr);

  void Load(const TLinuxConf_L2TP_LAC& LAC);
  // A new record, owned by the caller.
  std::unique_ptr<TLinuxConf_L2TP_LAC> Save(TKXSetupCData* Configuration);
  // Remote IP, local name and password carry no invalid mark.
  bool IsValid() const;
  // Empty when the connection would be saved and written; else why not.
  std::string WhyLeftOut(TKXSetupCData* Configuration);
  void SetUnit(int Unit);
  // The index edit read as an integer, -1 when it is not one.
  int GetUnit() const;
  void RefreshValidity();
  void SetKeyVisible(bool Visible);
  // The local names of the other connections.
  void SetNamesCallback(std::function<void(TLines& Names)> Callback) {
    FNamesCallback = std::move(Callback);
  }
  std::function<void(int Unit)> OnUnitChange;
  std::string LocalName() const;

 private:
  std::string DefaultName(QLineEdit* Edit) const;
  void NameChanged(QLineEdit* Edit);
  // An empty name edit gets its default, grey and marked as default.
  void FillDefault(QLineEdit* Edit);
  void UnitChanged();

  std::function<void(TLines& Names)> FNamesCallback;

  friend struct TL2tpDialogTestAccess;

  QWidget* Panel_PSK = nullptr;
  QLineEdit* Edit_PSK = nullptr;
  QLineEdit* Edit_Route = nullptr;
  QLineEdit* Edit_Password = nullptr;
  QLineEdit* Edit_RemoteHostUserName = nullptr;
  QLineEdit* Edit_LocalHostUserName = nullptr;
  QComboBox* ComboBox_authType = nullptr;
  QLineEdit* Edit_RemoteIP = nullptr;
  TEditUpDown* Edit_LocalInterfaceIndex = nullptr;
};

class TFrame_L2TP : public QWidget {
 public:
  static constexpr int kMaxLACs = 4;

  explicit TFrame_L2TP(QWidget* Parent = nullptr);

  void Load(TLinuxConf& Linux);
  // Null without a loaded model.
  TLinuxConf_L2TP* Save();
  void AddLAC();
  void RemoveActiveLAC();
  void RemoveAllLACs();
  // The first of 101..32000 no connection uses; 2 when all are used.
  int FirstFreeUnit() const;
  void GetOtherNames(const TFrame_LAC* Frame, TLines& Names) const;
  void GetRefusedFields(std::vector<std::string>& Names);
  // The port edit as a port number; 1701 when it is none.
  int Port() const;
  void SetIPsec(bool On);

  int Count() const { return static_cast<int>(FFrames.size()); }
  TFrame_LAC* Frame(int Index) const;

 private:
  // Whether the LNS would be saved, and whether leaving it out loses anything.
  bool IsLNSLeftOut() const;
  void CaptionOf(const TFrame_LAC* Frame);

  TLinuxConf* FLinux = nullptr;
  TLinuxConf_L2TP* FModel = nullptr;
  std::vector<TFrame_LAC*> FFrames;
  // Units of the model's connections beyond the tabs.
  std::vector<int> FWithoutTab;

  friend struct TL2tpDialogTestAccess;

  QLineEdit* Edit_UDP_port = nullptr;
  QCheckBox* CheckBox_IPSec = nullptr;
  TFrame_LNS* Frame_LNS = nullptr;
  TDynamicTabs* PageControl = nullptr;
};

class TForm_L2TP : public TSettingsDialog {
 public:
  explicit TForm_L2TP(QWidget* Parent = nullptr);

 protected:
  void ParseFiles() override;
  void LoadFrames() override;
  void GetRefusedFields(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;

 private:
  friend struct TL2tpDialogTestAccess;

  TFrame_L2TP* Frame_L2TP = nullptr;
  QPushButton* Button_Delete = nullptr;
};

// The dialog, made on first request.
QDialog* GetL2TPDialog();

}  // namespace qor
