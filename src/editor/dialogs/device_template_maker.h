#pragma once

// The window that writes a device template from the open configuration: a copy of one device
// with its objects and port, or the mirror image of an upward IEC 60870 port (a master port with
// one device polling it, one object for every object the port sends). Modeless; made once by its
// owner and kept.

#include <QDialog>

#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qor {

class Device;
class Port;
class TEditorDocument;
class TKXSetupData;

class TForm_TemplateMaker : public QDialog {
 public:
  TForm_TemplateMaker(TEditorDocument& Document, QWidget* Parent);
  ~TForm_TemplateMaker() override;

  // The device or port for the next show; each answers whether something was given.
  bool SetDevice(Device* Dev);
  bool SetPort(Port* Prt);

  // "Create": writes the template into the templates folder.
  void Button_OKClick();
  void UpdateControls();

  // What is chosen; null when nothing.
  Device* ChosenDevice() const { return FDevice; }
  Port* ChosenPort() const { return FPort; }

  // Why a template name cannot name a file of its own inside the templates folder (empty, ".",
  // "..", a "/", too long for a file name); empty when it can.
  static std::string WhyNameRefused(const std::string& Name);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FormShow();
  void FillDeviceList();
  void FillPortList();
  void DeviceListChange();
  void PortListChange();
  // The configuration's defaults for the current order code, without ports, devices or
  // formulas.
  void PrepareTemplate(TKXSetupData& Template, TKXSetupData& Current);
  bool MakeDeviceTemplate(TKXSetupData& Template, TKXSetupData& Current, Device& Dev);
  bool MakePortTemplate(TKXSetupData& Template, TKXSetupData& Current, Port& Prt);
  // The chosen item when it still belongs to the open configuration.
  Device* ValidDevice(TKXSetupData& Current) const;
  Port* ValidPort(TKXSetupData& Current) const;
  // The failure's text, then what failed and why.
  void Fail(const char* Text, const std::string& Why);

  TEditorDocument& FDocument;
  QWidget* Panel_Device = nullptr;
  QWidget* Panel_Port = nullptr;
  QRadioButton* RadioButton_Device = nullptr;
  QRadioButton* RadioButton_Port = nullptr;
  QButtonGroup* FSourceGroup = nullptr;
  QComboBox* ComboBox_Device = nullptr;
  QComboBox* ComboBox_Port = nullptr;
  QGroupBox* GroupBox_UpAddr = nullptr;
  QCheckBox* CheckBox_Increment = nullptr;
  QLineEdit* Edit_Increment = nullptr;
  QLineEdit* Edit_prefix = nullptr;
  QGroupBox* GroupBox_PortCreation = nullptr;
  QRadioButton* RadioButton_NoPort = nullptr;
  QRadioButton* RadioButton_PortIfNeeded = nullptr;
  QRadioButton* RadioButton_CreatePort = nullptr;
  QCheckBox* CheckBox_Formulas = nullptr;
  QLineEdit* Edit_name = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_OK = nullptr;
  TFieldGuard FNameGuard;

  std::vector<Device*> FDevices;
  std::vector<Port*> FPorts;
  Device* FDevice = nullptr;
  Port* FPort = nullptr;
  Device* FPresetDevice = nullptr;
  Port* FPresetPort = nullptr;
  bool FDevicePreset = false;
  bool FPortPreset = false;
};

}  // namespace qor
