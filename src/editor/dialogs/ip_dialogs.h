#pragma once

// The web-server options frame that both port IP dialogs embed, and the two older IP dialogs:
// the device's own Ethernet address in the general settings, and the TCP/IP record of one port
// for products without the IP settings group. Their fields are guarded: a refused one is marked
// as it is typed, named on OK and keeps its saved value; the mask bit count is shown as a dotted
// mask.

#include <QDialog>
#include <QGroupBox>

#include <optional>
#include <string>

#include "editor/dialogs/field_guard.h"
#include "editor/helpers/dialog_entries.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qor {

class TTypedSpinBox;

class Port;
class TEditorDocument;

// The web-server values of a port: six switches, user, password and WebSocket port.
class TFrame_HTTP_Options : public QGroupBox {
 public:
  explicit TFrame_HTTP_Options(QWidget* Parent = nullptr);

  void LoadFromPort(const Port& Prt);
  // The frame's texts become fields of the dialog's guard, which marks them from then on.
  void Guard(TFieldGuard& Fields);
  // A field the guard refuses keeps the port's value.
  void SaveToPort(Port& Prt, const TFieldGuard& Fields) const;

 private:
  friend struct TIpDialogsTestAccess;

  // The switches.
  void SaveToPort(Port& Prt) const;

  QCheckBox* CheckForbidOutputs = nullptr;
  QCheckBox* CheckLogging = nullptr;
  QCheckBox* CheckSyslog = nullptr;
  QCheckBox* CheckEvents = nullptr;
  QCheckBox* CheckGenInfo = nullptr;
  QCheckBox* CheckConfig = nullptr;
  QLineEdit* EditUser = nullptr;
  QLineEdit* EditPassword = nullptr;
  QLineEdit* EditWebSocketPort = nullptr;
  QMetaObject::Connection FPortMarking;
};

// The device's CONNECT text carries the GPRS identification as six digits; a larger number
// (the files would hold up to 2^31 - 1) would reach the device as 000000.
inline constexpr long long kHighestGprsDeviceId = 999999;

// Address texts as both older dialogs read them.
// Blanks removed; refused when it does not convert or is the all-ones address.
bool IsValidAddressText(const QString& Text);
// Blanks removed; with exactly three dots and a conversion, the canonical dotted text, else empty.
QString NormalizeAddress(const QString& Text);
// Why an address field's text is refused: blanks removed, four decimal bytes as the device image
// and the configuration file read them, and not 255.255.255.255.
std::string WhyNoDottedAddress(const std::string& Text);
// The mask of that many leading one bits as four dotted bytes.
QString MaskBitsText(int Bits);
// The number a field of Low..High can hold, none for another text.
std::optional<int> FieldNumber(const QString& Text, int Low, int High);

// The mask bit count both dialogs share: the up-down and the dotted mask follow a text that is a
// bit count of the up-down's range; another text stays as typed, for the guard to name.
void WireMaskEdit(QLineEdit* Edit, TTypedSpinBox* UpDown, QLabel* MaskLabel);

// The device's own Ethernet address, mask bits, IEC 104 port and gateway.
class TtcpIpForm : public QDialog {
 public:
  TtcpIpForm(TEditorDocument& Document, QWidget* Parent = nullptr);

  void ButtonOKClick();
  void ButtonCancelClick();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TIpDialogsTestAccess;

  QGroupBox* GroupBox = nullptr;
  QRadioButton* RadioButtonConfiguredAs = nullptr;
  QRadioButton* RadioButtonNotConfigured = nullptr;
  QLineEdit* MaskEditIPAddress = nullptr;
  QLabel* LabelMask = nullptr;
  QLineEdit* EditNetMask = nullptr;
  TTypedSpinBox* UpDownNetMask = nullptr;
  QLabel* LabelMaskText = nullptr;
  QLabel* LabelPort = nullptr;
  QLineEdit* EditPort = nullptr;
  QLabel* LabelGateway = nullptr;
  QLineEdit* MaskEditGateway = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void LoadFields();
  void SetConfigured(bool Configured);
  void UpdateEnabled();

  TEditorDocument& FDocument;
  bool FWasNotUsed = true;
  TFieldGuard FFields;
};

// The TCP/IP record of one port, with the web-server options for a WebServer port.
class TTcpIpForm2Form : public TTcpIpForm2 {
 public:
  TTcpIpForm2Form(TEditorDocument& Document, QWidget* Parent = nullptr);

  void SetPort(Port* Prt) override { FPort = Prt; }

  void ButtonOKClick();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TIpDialogsTestAccess;

  QGroupBox* GroupBox = nullptr;
  QLabel* LabelAddress = nullptr;
  QLineEdit* MaskEditIPAddress = nullptr;
  QLabel* LabelAddress2 = nullptr;
  QLineEdit* MaskEditIPAddress2 = nullptr;
  QLabel* LabelMask = nullptr;
  QLabel* LabelMaskBits = nullptr;
  QLineEdit* EditNetMask = nullptr;
  TTypedSpinBox* UpDownNetMask = nullptr;
  QLabel* LabelMaskText = nullptr;
  QLabel* LabelPort = nullptr;
  QLineEdit* EditPort = nullptr;
  QLabel* LabelRfc1006 = nullptr;
  QLineEdit* EditRfc1006 = nullptr;
  QGroupBox* GroupBoxGPRS = nullptr;
  QCheckBox* CheckDeviceId = nullptr;
  QLineEdit* EditDeviceId = nullptr;
  TFrame_HTTP_Options* HttpOptions = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;

  TEditorDocument& FDocument;
  Port* FPort = nullptr;
  TFieldGuard FFields;
};

}  // namespace qor
