#pragma once

// The L2TP dialog: the common UDP port and the L2TP-over-IPsec switch, the server for dial-in
// users (LNS) with its users, and up to four client connections (LACs), one tab each. A refused
// field or user row is named before OK and keeps what was saved; the LNS and a saved connection
// are never dropped for one, a new connection with one is not added. Connections beyond the
// fourth have no tab and are kept as they are.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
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
  // A server the model holds disabled is new: switched on with a refused field, it stays off.
  void Load(TLinuxConf_L2TP_LNS& Model);
  // A refused address or key keeps what was loaded, a refused user row what it held.
  void Save();
  // The server is switched on in the frame.
  bool IsEnabled() const;
  void Refresh();
  void SetKeyVisible(bool Visible);
  // The question's lines: refused fields and user rows, and users as read that the files cannot
  // take; none while the server is switched off.
  void Report(std::vector<std::string>& Lines) const;
  // Why a user's IP is refused: no address, or outside the remote range that will be saved.
  std::string WhyInvalidUserIP(const std::string& Text) const;

 private:
  struct TUser {
    std::string Name;
    std::string Password;
    std::string IP;
  };
  static TUser UserOfRow(const std::vector<std::string>& Row);
  // Empty when the files can take the user.
  std::string WhyUnwritable(const TUser& User) const;

  const TLinuxConf_L2TP* FL2TP = nullptr;
  TLinuxConf_L2TP_LNS* FModel = nullptr;
  // User lines the grid cannot show, written back after its own.
  TLines FOtherLines;
  TFieldGuard FFields;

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
  // What the fields show now is a connection not saved yet.
  void MarkNew();
  // A new record, owned by the caller; a refused field gives what was loaded.
  std::unique_ptr<TLinuxConf_L2TP_LAC> Save(TKXSetupCData* Configuration) const;
  // No field is refused.
  bool IsValid() const { return !FFields.AnyRefused(); }
  // OK saves it: a saved connection always, a new one without a refused field.
  bool IsSaved() const { return !(FFields.IsNew() && FFields.AnyRefused()); }
  // "LAC" and the unit it saves.
  std::string ItemName() const;
  // The question's lines: the refused fields, and what as read the files cannot take.
  void Report(TKXSetupCData* Configuration, std::vector<std::string>& Lines) const;
  void SetUnit(int Unit);
  // The index edit read as an integer, -1 when it is not one.
  int GetUnit() const;
  // A new connection's empty names get their defaults; every field is marked.
  void RefreshValidity();
  // Marks every field (another connection's local name changed).
  void MarkFields() const { FFields.Mark(); }
  void SetKeyVisible(bool Visible);
  // The local names of the other connections.
  void SetNamesCallback(std::function<void(TLines& Names)> Callback) {
    FNamesCallback = std::move(Callback);
  }
  std::function<void(int Unit)> OnUnitChange;
  // The local name changed: the other connections judge theirs again.
  std::function<void()> OnLocalNameChange;
  std::string LocalName() const;

 private:
  std::string DefaultName(QLineEdit* Edit) const;
  std::string WhyInvalidName(const std::string& Name) const;
  void NameChanged(QLineEdit* Edit);
  // An empty name edit gets its default, grey and marked as default.
  void FillDefault(QLineEdit* Edit);
  void FillDefaults();
  void UnitChanged();

  std::function<void(TLines& Names)> FNamesCallback;
  TFieldGuard FFields;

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
  void SetIPsec(bool On);

  int Count() const { return static_cast<int>(FFrames.size()); }
  TFrame_LAC* Frame(int Index) const;

 private:
  void CaptionOf(const TFrame_LAC* Frame);

  TLinuxConf* FLinux = nullptr;
  TLinuxConf_L2TP* FModel = nullptr;
  std::vector<TFrame_LAC*> FFrames;
  // The model's connections beyond the tabs, saved as they are.
  std::vector<std::unique_ptr<TLinuxConf_L2TP_LAC>> FWithoutTab;
  TFieldGuard FFields;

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
