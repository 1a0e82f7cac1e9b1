#pragma once

// Switches the configuration redirection of the device on the IEC link: one device number
// (0 = none) written as ASDU type 128 through the channel mailbox, watched until it ends.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/main_thread.h"

class QLineEdit;
class QPushButton;
class QWidget;

namespace qor {

class TKXF_QJN_RedirForm : public QDialog {
 public:
  // What the dialog asks of the launcher.
  struct THost {
    // 2 while the link runs.
    std::function<int()> IecState;
    // Shows the outcome to the user; may be empty.
    std::function<void(const QString& Text)> ShowInfo;
  };
  explicit TKXF_QJN_RedirForm(THost Host, QWidget* Parent = nullptr);
  ~TKXF_QJN_RedirForm() override;

  void SendDevNo(uint16_t Number);
  void UpdateButtons();
  void SetLinkState(uint8_t State);
  void SetInfo(const std::string& Text);

  void ButtonActivateClick();
  void ButtonDeactivateClick();
  void Timer1Timer();
  void Timer2Timer();
  bool Timer1Running() const { return FTimer1 != 0; }
  // An exchange is under way, or its second step waits.
  bool Busy() const { return FTimer1 != 0 || FTimer2 != 0; }
  uint16_t ActiveNumber() const { return FActive; }
  // The questions put to the mailbox since the dialog was made.
  int PollsMade() const { return FPolls; }

  // The mailbox poll; tests make it short. A close waits at most 60 polls for a deactivation.
  int PollIntervalMs = 100;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormClose();
  void Write(const uint16_t* Words, uint16_t Count);
  void StopTimer1();
  void EditDevNoChange();

  THost FHost;
  QWidget* KXF_QJN_RedirPanel = nullptr;
  QLineEdit* EditDevNo = nullptr;
  QPushButton* ButtonActivate = nullptr;
  QPushButton* ButtonDeactivate = nullptr;
  TMainThreadService::TTimerId FTimer1 = 0;
  TMainThreadService::TTimerId FTimer2 = 0;

  uint16_t FActive = 0;
  uint16_t FRequested = 0;
  int FOperation = 0;
  int FPollState = 0;
  int FSpinner = 0;
  int FPolls = 0;
  uint16_t FWord = 0;
  uint8_t FLastLinkState = 0;
  std::string FInfo;
  QString FTextBeforeKey;
  bool FKeyAllowed = true;
};

}  // namespace qor
