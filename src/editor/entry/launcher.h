#pragma once

// The launcher: the program's main window and the only one made at start. From it the editor
// opens for a device family, a typed order code, a chosen or dropped configuration file.

#include <QMainWindow>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "comm/iec_channels.h"
#include "comm/iec_link_params.h"

class QAction;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

namespace qor {

class comm_IEC_acq;
class TKXBonlyForm;
class TKXF_QJN_RedirForm;
class TRTUModules;

// The configuration redirection dialog as the launcher reaches it, once it is made.
class TRedirectionDialogLink {
 public:
  virtual ~TRedirectionDialogLink() = default;
  virtual void SetControllerState(uint8_t State) = 0;
  // The IEC state changed.
  virtual void RefreshState() = 0;
  virtual bool IsVisible() const = 0;
  virtual void Close() = 0;
};
TRedirectionDialogLink* RedirectionDialog();
void SetRedirectionDialog(TRedirectionDialogLink* Dialog);

// The IEC information line after the link gave up for good.
inline constexpr const char* cIecGaveUpInfo = "Link gave up: save \"Com.\" to start it again";

class TForm2_main : public QMainWindow {
 public:
  // Runs the creation sequence (FormCreate).
  explicit TForm2_main(QWidget* Parent = nullptr);
  ~TForm2_main() override;
  TForm2_main(const TForm2_main&) = delete;
  TForm2_main& operator=(const TForm2_main&) = delete;

  // The IEC link state: 0 grey (none yet), 1 red (failed), 2 green (running).
  int IecState = 0;
  // The current folder when the launcher was made, with a trailing "/".
  std::string StartFolder;
  bool CreationFinished() const { return FCreationFinished; }

  // Handlers, named as the form names them.
  void FormShow();
  void FormClose();
  void Edit_PCChange();
  void Button_OpenPCClick();
  void Action1Execute();
  void OpenFamily(const std::string& ProductName);
  void HelpContents1Execute();
  // Help|About: the about box, modally.
  void Programmist1Click();
  // The editor for the identified device, reading its configuration over SSH.
  void SpeedButton_SSH_ReadClick();
  // Answers the host-key question the SSH keep-alive waits with.
  void SpeedButton_SSH_DialogClick();
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  // The first local file of a drop opens in the editor; the others are ignored.
  void DropFiles(const std::vector<std::string>& FileNames);

  // The IEC link of channel 1 and the SSH status.
  void SetIecLinkDefaults();
  void SetIecState(int State);
  // "HALL", "PUNANE" or "ROHELINE".
  void GetIecStateText(std::string& Text) const;
  int GetIecStateImage() const;
  void StartIecLink(bool Restart);
  void ShutdownIecLink();
  void UpdateSshStatus();
  // From any thread; the label changes on the main thread.
  void ShowIecInfo(const std::string& Text);
  void SetMenuBusy(bool Busy);
  bool GetKXFUSBInterface() const;
  // The end of a master thread, on the main thread: Error is empty after a plain stop.
  void IecThreadTerminated(const comm_IEC_acq* Sender, const std::string& Error);

  void StartIecThreads();
  void StopIecThreads();
  void WaitIecThreadsStopped();
  // Replaces entries of the serial time-out tables from "timeouts.txt" in the current folder;
  // raises TTimeoutsError on a value that is not a whole number.
  void ReadTimeoutsFile();
  // Up to 12 values of a line into entries 1 and up of Table.
  static void ParseTimeoutLine(std::string_view Line, TIecTimeoutTable& Table);
  // "Reset.cmp" in the data folder: 0 none, else the command 1, 2 or 3; the file is consumed.
  int ReadCommandFile();
  void RequestIecRestart();
  void RestartIecThreadsWhenStopped();

  struct TIecThreadSlot {
    std::unique_ptr<comm_IEC_acq> Thread;
    bool Running = false;
    // The thread's end was seen. A thread that outlived the wait keeps its slot, and its channel
    // gets no other thread, until then.
    bool Ended = false;
  };
  std::array<TIecThreadSlot, cIecChannelCount + 1> IecThreadSlots;
  // What the master threads get; "timeouts.txt" changes its serial time-out tables.
  TIecLinkParams IecLinkParams;
  bool RestartPending = false;
  // Where "Reset.cmp" is looked for, with a trailing "/"; empty when no private folder is there.
  std::string DataFolder;
  // A waiting step of WaitIecThreadsStopped; tests make it short.
  int WaitStepMs = 300;
  // The help file the editor registers; Help|Contents is enabled while one is set.
  void SetHelpFile(const std::string& FileName);

  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;
  QTimer* Timer3 = nullptr;

  QAction* Exit1 = nullptr;
  QAction* Communication1 = nullptr;
  QAction* SshSettings1 = nullptr;
  QAction* SshRead1 = nullptr;
  QAction* SshHostKey1 = nullptr;
  QAction* Action1 = nullptr;
  QAction* KXD1 = nullptr;
  QAction* KXF = nullptr;
  QAction* KXH = nullptr;
  QAction* Action_KXP = nullptr;
  QAction* Action_KXQ = nullptr;
  QAction* QJL = nullptr;
  QAction* DI_mdl = nullptr;
  QAction* DO_mdl = nullptr;
  QAction* AI_mdl = nullptr;
  QAction* Cmb_mdl = nullptr;
  QAction* KXF_QJN_redir = nullptr;
  QAction* HelpContents1 = nullptr;
  QAction* About1 = nullptr;

  // 0 open folder, 1 green, 2 red, 3 yellow, 4 grey ball, 5 gear, 6 check mark, 7 globe,
  // 8-10 model badges.
  // The pictures by index, each drawn when first asked for (Image).
  const QPixmap& Image(std::size_t Index);
  std::vector<QPixmap> ImageList1 = std::vector<QPixmap>(11);

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  // A status text longer than the window was made for widens it; it never narrows again.
  void FitStatusTexts();
  friend struct TLauncherTestAccess;
  // Makes the redirection dialog, which writes its notes into the launcher's status box.
  friend TKXF_QJN_RedirForm* GetKXF_QJN_RedirForm();
  QLineEdit* Edit_PC = nullptr;
  QPushButton* Button_OpenPC = nullptr;
  QGroupBox* GroupBox_Status = nullptr;
  QToolButton* SpeedButton_IEC_Settings = nullptr;
  QLabel* Image_IEC_Status = nullptr;
  QLabel* Label_IEC_Settings = nullptr;
  QLabel* Label_IEC_Info = nullptr;
  QLabel* Label_IEC_ImportantInfo = nullptr;
  QToolButton* SpeedButton_SSH_Settings = nullptr;
  QLabel* Image_SSH_Status = nullptr;
  QLabel* Label_SSH_Settings = nullptr;
  QToolButton* SpeedButton_SSH_Read = nullptr;
  QLabel* Label_SSH_Info = nullptr;
  QToolButton* SpeedButton_SSH_Dialog = nullptr;
  QMenu* MenuFile = nullptr;
  QMenu* MenuDevice = nullptr;
  QMenu* MenuHelp = nullptr;
  QMenu* MenuRtuModules = nullptr;

  void CreateControls();
  void CreateMenus();
  QAction* AddFamilyAction(const QString& Caption, const std::string& ProductName,
                           const QString& ModelName);

  bool FCreationFinished = false;
  bool FInTimer1 = false;
  int FIecImageIndex = -1;
  int FSshImageIndex = -1;
  bool FShown = false;
  bool FClosing = false;
  std::string FHelpFile;
  // The editor's way to the link settings before the launcher registered its own.
  std::function<QDialog*()> FPreviousIecSettingsDialog;
};

// A value of "timeouts.txt" that is not a whole number.
class TTimeoutsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data folder for Reset.cmp: Configured (folder macros expanded) or, when empty,
// $XDG_DATA_HOME/qor/ or ~/.local/share/qor/, made private when missing. Empty, with Why, when it
// cannot be made or is not the user's own, not writable by group or others.
std::string ResolveDataFolder(const std::string& Configured, std::string* Why = nullptr);

// The IEC link settings and the redirection dialog, made on first use as the launcher's
// children.
TKXBonlyForm* GetKXBonlyForm();
TKXF_QJN_RedirForm* GetKXF_QJN_RedirForm();
// The RTU module editor: made once, on first use, with the launcher's start and data folders,
// and kept while the launcher lives. RTUModulesExists does not make it.
TRTUModules* RTUModulesInstance();
TRTUModules* GetRTUModules();
bool RTUModulesExists();

// The launcher made by the program entry; made on first call, kept until the end.
TForm2_main* GetForm2_main();
bool Form2_mainExists();
void DestroyForm2_main();

}  // namespace qor
