#pragma once

// "Firmware Update": a firmware road from a local archive, the device's result files, and a
// coloured log of the SSH session while the form is shown.

#include <QColor>
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "comm/ssh_jobs.h"
#include "editor/dialogs/ssh_settings_dialog.h"

class QTextEdit;

namespace qor {

class TPuttySSHComX;

class TSSHUpdateForm : public QDialog {
 public:
  // The archive the user picks; empty when none. Tests replace the file dialog.
  using TFileChooser = std::function<QString(QWidget* Parent)>;

  explicit TSSHUpdateForm(QWidget* Parent);
  ~TSSHUpdateForm() override;

  // The session whose firmware job the form drives and whose output it shows.
  void SetSsh(TPuttySSHComX* Ssh) { FSsh = Ssh; }
  void SetFileChooser(TFileChooser Chooser) { FChooser = std::move(Chooser); }

  void ToolOutput(TDosThread* Thread, const std::string& Text, TMainLinuxComClass* Owner, int Kind);
  void ToolDone(TDosThread* Thread, const std::string& Text, int ExitCode);
  void AddLog(const std::string& Text, bool Bold, const QColor& Color);
  void AddLogLines(const std::vector<std::string>& Lines, bool Bold, const QColor& Color);

  TLogStamper& Stamper() { return FStamper; }
  QTextEdit* Log() const { return RichEdit_Log; }

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  void UpdateFromFileClick();
  void GetResultClick();
  void RestoreListeners();

  TPuttySSHComX* FSsh = nullptr;
  TFileChooser FChooser;
  TSshOutputEvent FSavedOutput;
  TDosDoneEvent FSavedDone;
  bool FListening = false;
  // A result fetch asked here has not ended yet.
  bool FResultPending = false;
  TLogStamper FStamper;
  QTextEdit* RichEdit_Log = nullptr;
};

// The form, made on first use (as a child of Parent when given) and kept while its parent lives.
TSSHUpdateForm* GetSSHUpdateForm(QWidget* Parent = nullptr);

}  // namespace qor
