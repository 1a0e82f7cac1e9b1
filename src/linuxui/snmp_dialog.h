#pragma once

// The device's SNMP agent: whether it runs, its interface, the managers allowed to query it,
// system contact and location, the community and up to five trap sinks. A refused field or trap
// sink cell is named before OK and keeps what the agent held; a new sink with one is not added.

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "linuxconf/name_values.h"
#include "linuxui/settings_dialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace qor {

class TEditListGrid;
class TLinuxConf_SNMP;

// An editable combo that asks for its items each time its list drops down.
class TRefillComboBox : public QComboBox {
 public:
  explicit TRefillComboBox(QWidget* Parent = nullptr) : QComboBox(Parent) { setEditable(true); }
  std::function<void()> OnDropDown;
  // New items; the typed text stays.
  void SetItemsKeepText(const TLines& Items);
  void showPopup() override;
};

class TFrame_SNMP : public QWidget {
 public:
  static constexpr int kIPCol = 2;
  static constexpr int kCommunityCol = 3;
  static constexpr int kRowLimit = 5;

  explicit TFrame_SNMP(QWidget* Parent = nullptr);

  void Load(const TLinuxConf_SNMP& SNMP);
  // A refused field or sink keeps what was loaded.
  void Save(TLinuxConf_SNMP& SNMP) const;
  void LoadTrapSinks(const TLines& Lines);
  void SaveTrapSinks(TLines& Lines) const;
  // The question's lines for the refused fields and trap sink cells; never a community's text.
  void GetRefusedFields(std::vector<std::string>& Names) const;
  // The configuration's interface names; the typed text stays.
  void RefillInterfaces();
  // PanelMain and the controls on it follow "Enable SNMP".
  void UpdateEnableState();

  static bool IsValidManagers(const std::string& Text);

 private:
  TFieldGuard FFields;

  friend struct TSnmpDialogTestAccess;

  QCheckBox* CheckBoxEnable = nullptr;
  QWidget* PanelMain = nullptr;
  TRefillComboBox* ComboBox_Interface1 = nullptr;
  QLineEdit* Edit_ManagementIP1 = nullptr;
  QLineEdit* Edit_SystemContact = nullptr;
  QLineEdit* Edit_SystemLocation = nullptr;
  QLineEdit* Edit_Community = nullptr;
  QGroupBox* GroupBox_TrapSinks = nullptr;
  TEditListGrid* AdvStringGrid_TrapSinks = nullptr;
};

class TFormSNMP : public TSettingsDialog {
 public:
  explicit TFormSNMP(QWidget* Parent = nullptr);

 protected:
  void ParseFiles() override;
  void LoadFrames() override;
  void GetRefusedFields(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;

 private:
  friend struct TSnmpDialogTestAccess;

  TFrame_SNMP* Frame_SNMP1 = nullptr;
};

QDialog* GetSNMPDialog();

}  // namespace qor
