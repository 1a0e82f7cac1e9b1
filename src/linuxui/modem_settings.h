#pragma once

// The modem of the KXP models: whether the modem (ppp0) is on, the upward address of its status
// object, and the settings of the two SIM cards. The frames work on copies; only OK writes the
// Linux settings. A refused APN, PIN or address is named before OK and keeps its saved value; a
// blank APN typed is refused like a bad one (a blank one as read is marked and kept).

#include <QGroupBox>
#include <QWidget>

#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "linuxconf/linux_conf.h"
#include "linuxui/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qor {

class TSecretEdit;

// One line of the operator table: ",code,"name"".
struct TOperatorLine {
  std::string Text;
  std::string Code;
};
// The program's operator table, "auto" first (with no code).
const std::vector<TOperatorLine>& OperatorTable();
// The fields of a comma-separated line; a field in double quotes may hold commas, and a doubled
// quote stands for one.
std::vector<std::string> SplitCommaLine(const std::string& Line);

class TFrame_SIM_Modem_Settings : public QGroupBox {
 public:
  explicit TFrame_SIM_Modem_Settings(const QString& Caption, QWidget* Parent = nullptr);

  // The record as saved: the fields show it.
  void SetSettings(const TLinuxConf_ChatFile& SIM);
  // A refused APN or PIN gives the one shown by SetSettings.
  TLinuxConf_ChatFile GetSettings();
  void Refresh();
  // The question's lines: refused fields, a blank APN, a saved record the chat script cannot
  // take (read from a device file).
  void Report(std::vector<std::string>& Lines);

 private:
  TLinuxConf_ChatFile ToSave() const;
  // Marks a blank APN also where it was read so (the SIM is off).
  void MarkBlankAPN();
  bool IsAPNBlank() const;

  TLinuxConf_ChatFile FSettings;
  TFieldGuard FFields;

  friend struct TModemSettingsTestAccess;

  QLineEdit* Edit_SIM_APN = nullptr;
  TSecretEdit* Edit_SIM_PIN = nullptr;
  QComboBox* ComboBox_Network = nullptr;
  QComboBox* ComboBox_Operator = nullptr;
  QCheckBox* CheckBox_QoS = nullptr;
};

class TFrame_Modem_settings2 : public QWidget {
 public:
  explicit TFrame_Modem_settings2(QWidget* Parent = nullptr);

  // SIM 1 is index 0, SIM 2 index 1.
  TLinuxConf_ChatFile GetSimSettings(int Index);
  void SetSimSettings(int Index, const TLinuxConf_ChatFile& SIM);
  TFrame_SIM_Modem_Settings* SimFrame(int Index) const;
  void Refresh();
  // The modem switched on and the address of its status point, as saved.
  void SetModemUse(bool Enabled, int StatusAddress);
  bool ModemEnabled() const;
  // The saved address where the typed one is refused.
  int StatusAddress() const;
  // The question's lines; the SIMs' only while the modem is on (off, their fields are not saved).
  void Report(std::vector<std::string>& Lines);

 private:
  TFieldGuard FFields;

  friend struct TModemSettingsTestAccess;

  QCheckBox* CheckBox_GPRSModem_enable = nullptr;
  QLineEdit* Edit_GPRSModem_UpAddr = nullptr;
  TFrame_SIM_Modem_Settings* Frame_SIM1 = nullptr;
  TFrame_SIM_Modem_Settings* Frame_SIM2 = nullptr;
};

class TForm_KXP_Modem_Settings : public TSettingsDialog {
 public:
  explicit TForm_KXP_Modem_Settings(QWidget* Parent = nullptr);

 protected:
  void LoadFrames() override;
  void GetRefusedFields(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;

 private:
  friend struct TModemSettingsTestAccess;

  TFrame_Modem_settings2* Frame_Modem_settings = nullptr;
};

// Registers the dialog's getter; the dialog is made on first request.
void RegisterModemSettingsDialog();

}  // namespace qor
