#pragma once

// The settings of the IEC 60870-5 link the launcher opens as channel 1: serial port or TCP
// address, line settings and addressing. Saving restarts the link.

#include <QDialog>

#include <functional>

#include "editor/dialogs/field_guard.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qor {

// What GetCommunicationSetting reads.
enum TCommunicationSetting {
  csPortNumber = 0,
  csParity = 1,       // 0 none, 1 odd, 2 even
  csFlowControl = 2,  // 1 RTS/CTS, else 0
  csCommunicationDelay = 3,
  csLinkAddress = 4,
  csASDUAddress = 5,
  csASDUAddressLength = 6,
  csObjectAddressLength = 7,
  csBaudRate = 10,
};
// One setting of the Communication section as a number; 0 for any other kind.
int GetCommunicationSetting(int Kind);

class TKXBonlyForm : public QDialog {
 public:
  // Restarts the link from the settings in memory.
  using TRestartLink = std::function<void()>;
  explicit TKXBonlyForm(TRestartLink RestartLink, QWidget* Parent = nullptr);

  // "OK, Save": true when the settings were taken and written. A refused field is named in a
  // question: No keeps the dialog open and takes nothing; Yes saves the other fields, keeping the
  // refused one's stored value. The link restarts after every save attempt.
  bool Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FormShow();
  void LoadFields();
  void ApplyUsbRule();
  void ApplyNetworkRule();
  void ApplyAddressRule();
  void ApplyProtocolRule();
  void Fail(const char* Text);

  TRestartLink FRestartLink;
  TFieldGuard FFields;
  QLineEdit* Edit1 = nullptr;
  QCheckBox* checkKXFUSBInterface = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QButtonGroup* RadioGroup1 = nullptr;
  QButtonGroup* RadioGroup2 = nullptr;
  QCheckBox* CheckBox_UseNetwork = nullptr;
  QLineEdit* Edit_RemoteIP = nullptr;
  QLineEdit* Edit_RemotePort = nullptr;
  QRadioButton* RadioButton_IEC101 = nullptr;
  QRadioButton* RadioButton_IEC104 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
};

}  // namespace qor
