#pragma once

// The dialogs the port and device grids open, declared here and built by later parts of the
// program: the IEC 61850 dialogs (IED pick, report controls, comparison, SCL load), the protocol
// sub-version dialog, the port IP dialogs, the modem chat and SMS dialogs. Each part registers its
// getter at start-up; until one is registered its getter answers null, and the entry routine below
// opens nothing and reports no change.

#include <QDialog>

#include <functional>

namespace qor {

class Device;
class Port;

// A dialog bound to one device before it is shown.
class TDeviceDialog : public QDialog {
 public:
  using QDialog::QDialog;
  virtual void SetDevice(Device* Dev) = 0;
};

// A dialog bound to one port before it is shown.
class TPortDialog : public QDialog {
 public:
  using QDialog::QDialog;
  virtual void SetPort(Port* Prt) = 0;
};

// The IED pick dialog: may change the device's objects.
class TForm_iec61850IEDPick : public TDeviceDialog {
 public:
  using TDeviceDialog::TDeviceDialog;
};

// The report-control dialog.
class TBRCBConf : public TDeviceDialog {
 public:
  using TDeviceDialog::TDeviceDialog;
};

// The comparison window, shown modelessly; no device checks all devices.
class TForm_Compare61850 : public TDeviceDialog {
 public:
  using TDeviceDialog::TDeviceDialog;
};

// The protocol sub-version dialog of a master device.
class TprotSubVer : public TDeviceDialog {
 public:
  using TDeviceDialog::TDeviceDialog;
};

// The IP dialogs of a port: with parameter group 7, and the legacy one without.
class TForm_IPSettings3 : public TPortDialog {
 public:
  using TPortDialog::TPortDialog;
};
class TTcpIpForm2 : public TPortDialog {
 public:
  using TPortDialog::TPortDialog;
};

// The modem chat file dialog and the SMS dialog of a port.
class TChatFileForm : public TPortDialog {
 public:
  using TPortDialog::TPortDialog;
};
class TForm_SMS : public TPortDialog {
 public:
  using TPortDialog::TPortDialog;
};

// The getters of the dialogs; each made on its first request and kept by its part.
struct TEditorDialogGetters {
  std::function<TForm_iec61850IEDPick*()> IEDPick;
  std::function<TBRCBConf*()> BRCBConf;
  std::function<TForm_Compare61850*()> Compare61850;
  // Positive result when descriptions were loaded.
  std::function<QDialog*()> Load61850;
};

// The registrations in force; a part sets its own member at start-up.
TEditorDialogGetters& EditorDialogGetters();

TForm_iec61850IEDPick* GetForm_iec61850IEDPick();
TBRCBConf* GetBRCBConf();
TForm_Compare61850* GetForm_Compare61850();
QDialog* GetForm_iec61850Load();

// The port and device dialogs of one editor session that the grids' cells open: the session
// makes each on its first request, keeps it and hands these to its grids.
class TSessionDialogs {
 public:
  virtual TprotSubVer* ProtSubVer() = 0;
  virtual TForm_IPSettings3* IPSettings3() = 0;
  virtual TTcpIpForm2* TcpIpForm2() = 0;
  virtual TChatFileForm* ChatFile() = 0;
  virtual TForm_SMS* SMS() = 0;

 protected:
  ~TSessionDialogs() = default;
};

// Binds the dialog to the device or port and runs it modally; true on a positive result. A
// dialog that is not built, or (with UnlessVisible) already visible, is not shown: false.
bool ExecDeviceDialog(TDeviceDialog* Dialog, Device& Dev);
bool ExecPortDialog(TPortDialog* Dialog, Port& Prt, bool UnlessVisible);

}  // namespace qor
