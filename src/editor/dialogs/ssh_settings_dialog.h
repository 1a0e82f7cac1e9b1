#pragma once

// "SSH Settings": the connection parameters of the SSH session, the device commands, and the
// log of every SSH tool run.

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qor {

class TDosThread;
class TKXSetupData;
class TMainLinuxComClass;
class TPuttySSHComX;

// The time stamps of the SSH logs: the full date and time on the first line of a call in a new
// hour of the day (or of an empty log), else the time alone.
class TLogStamper {
 public:
  using TClock = std::function<QDateTime()>;
  // The stamp for one call's lines; LogEmpty says whether the log holds nothing yet.
  QString Stamp(bool LogEmpty);
  void SetClock(TClock Clock) { FClock = std::move(Clock); }

  static constexpr int cMaxLines = 4096;

 private:
  TClock FClock;
  QDateTime FLastFull;
};

// The text split at its line ends (CR LF, LF or CR); a last empty piece is dropped.
std::vector<std::string> SplitLogLines(const std::string& Text);

// PuTTY's saved sessions: the file names in $PUTTYDIR/sessions, else ~/.putty/sessions, with
// "%20" as a blank, sorted; none when the folder is not there.
std::vector<std::string> ListSessions();

class TSCPSettingsForm2 : public QDialog {
 public:
  TSCPSettingsForm2(TPuttySSHComX& Ssh, QWidget* Parent);
  ~TSCPSettingsForm2() override;

  void SetSetupData(TKXSetupData* Data);
  void SetSetupVersion(int Version);
  // The combo's number; the stored version when it holds no version.
  int GetSetupVersion() const;

  void ToolOutput(TDosThread* Thread, const std::string& Text, TMainLinuxComClass* Owner, int Kind);
  void AddLog(const std::string& Text);
  void AddLogLines(const std::vector<std::string>& Lines);
  // A refused field gives the connection what it held.
  void ApplyToConnection();
  void LoadFromConnection();
  void UpdateLogsButton();
  // The question before a device command; true on OK.
  bool ConfirmSend(const std::string& Action);

  TLogStamper& Stamper() { return FStamper; }
  QPlainTextEdit* Log() const { return MemoLog; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void OkClick();
  void TestClick();
  void RebootClick();
  void ResetClick(QPushButton* Button);
  void GetLogsClick();
  void TerminalClick();
  void PuttyClick();
  void ChangePasswordClick();
  void ReloadSessions();
  void FitToContents();

  TPuttySSHComX& FSsh;
  TKXSetupData* FSetupData = nullptr;
  int FSetupVersion = 4;
  TLogStamper FStamper;

  QLineEdit* EditUser = nullptr;
  QLineEdit* EditIP = nullptr;
  QLineEdit* EditPassword = nullptr;
  QLabel* Label_Session = nullptr;
  QComboBox* ComboBox_Sessions = nullptr;
  QPushButton* Button_Load = nullptr;
  QLabel* Label_ver = nullptr;
  QComboBox* ComboBox_ver = nullptr;
  QPushButton* Button_GetLogs = nullptr;
  QPlainTextEdit* MemoLog = nullptr;
  TFieldGuard FFields;
};

// The dialog of the process's SSH session, made on first use (as a child of Parent when given)
// and kept while its parent lives.
TSCPSettingsForm2* GetSCPSettingsForm2(QWidget* Parent = nullptr);
bool SCPSettingsForm2Exists();

// Every SSH tool run of the session lands in the settings dialog's log. Until the dialog is first
// asked for, the output waits, stamped, and goes into its log when it is made; once Parent is gone
// the output is dropped.
void ListenToSshSession(QWidget* Parent);

}  // namespace qor
