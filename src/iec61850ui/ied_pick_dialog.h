#pragma once

// Binds one device to an IED of a description the configuration holds: the file, the IED and
// optionally the data sets, commands and set points it takes. On OK it writes the device's
// filter, and as asked creates or updates the device's objects and sets its port's address.

#include <QFrame>

#include <string>
#include <string_view>
#include <vector>

#include "editor/helpers/dialog_entries.h"
#include "foundation/fast_string_list.h"
#include "model/iec61850_model.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace qor {

class Port;
class T61850Data;
class TIEDItem;

// What "Update network settings" tells on OK: the port (from 1), the file, the IED, and the
// address taken with the IED's TCP port, or the port's own address it keeps, or that the port's
// communication mode holds no address at all.
inline constexpr std::string_view cIedNetworkCaption = "Update network settings";
inline constexpr std::string_view cIedAddressTakenFmt =
    "Port {} takes its network settings from {}, IED {}: IP address {} and TCP port {}.";
inline constexpr std::string_view cIedNoAddressFmt =
    "{} gives IED {} no IP address: port {} keeps its network settings {}.";
inline constexpr std::string_view cIedNoNetworkSettingsFmt =
    "Port {} has no network settings to take those of {}, IED {}: its communication mode \"{}\" "
    "has no TCP/IP settings.";

class TForm_iec61850IEDPickForm : public TForm_iec61850IEDPick {
 public:
  explicit TForm_iec61850IEDPickForm(QWidget* Parent = nullptr);

  // Null: no description, no IED and an empty selection.
  void SetDevice(Device* Dev) override;
  // Modal to the window that was active: the compare window its button shows stays usable.
  int exec() override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FormShow();
  void cbFileChange();
  void cbIEDChange();
  void CheckBox_CreateClick();
  void SpeedButton_advClick();
  void cbDatasetsClickCheck();
  void CheckBox_DeleteClick();
  void Button_CompareClick();
  void Button_OKClick();

  void FillFiles();
  // "-" and the description's IEDs; the current IED, else the first one.
  void FillIEDs();
  void FillDatasets();
  void SelectionToControls();
  void ControlsToSelection(T61850DSObjectSelection& Selection) const;
  void UpdateDropDownText();
  void UpdateInfo();
  void ShowDatasetList();
  // Gives the port the IED's address and TCP port, or keeps its own where the IED has none or
  // the port's communication mode holds no TCP/IP settings, and says which; true when the port
  // changed.
  bool UpdateNetworkSettings(Port& Prt);

  QComboBox* cbFile = nullptr;
  QComboBox* cbIED = nullptr;
  QCheckBox* CheckBox_Create = nullptr;
  QToolButton* SpeedButton_adv = nullptr;
  QWidget* Panel_ObjSelection = nullptr;
  QToolButton* AdvControlDropDown_Datasets = nullptr;
  QFrame* FDatasetPopup = nullptr;
  QListWidget* cbDatasets = nullptr;
  QCheckBox* CheckBox_CreateDO = nullptr;
  QCheckBox* CheckBox_CreateAO = nullptr;
  QCheckBox* CheckBox_UpdNet = nullptr;
  QPlainTextEdit* Memo_info = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_Compare = nullptr;

  Device* FDevice = nullptr;
  T61850Data* FData = nullptr;
  TIEDItem* FIED = nullptr;
  T61850DSObjectSelection FSelection;
  TFastStringList<T61850Obj*> FObjectNames{true, TDuplicates::dupIgnore};
  // What each entry of the two combos stands for, "-" (none) first.
  std::vector<T61850Data*> FFiles;
  std::vector<TIEDItem*> FIEDs;
};

}  // namespace qor
