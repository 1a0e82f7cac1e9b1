#pragma once

// The editor's SSH roads: read and write over SSH, the answers to the SSH session's events, the
// state image on the toolbar and the host-key question of the keep-alive.

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace qor {

class TCheckRoad;
class TConfLoaderSaver;
class TEditorDocument;
struct TEditorView;
class TFrame_ProgressInfo;
class TKXUpdateCategoryList;
struct TKXUpdateItem;
class TKXSetupData;
class TLinuxDeviceInfo;
class TMainLinuxComFileRWClass;
class TProductConfSettings;
class TPuttySSHComX;
class TSSHCom;
class TXDevKeepalive;

// The picture of a link state image of the toolbar: 7 green, 8 red, 9 yellow, any other grey.
QIcon StateImageIcon(int Image);

// The progress step an SSH step code sets; empty for the codes no step shows.
std::string_view SshStepName(int Code);

// Puts the host-key question the keep-alive waits with to the user (its own answer held
// meanwhile, also when asking fails) and types the answer into its plink; nothing when no
// question waits. The launcher's and the editor's SSH status buttons ask it.
void AskKeepaliveHostKey(TXDevKeepalive& Keepalive);

// What the SSH road asks of the editor around its reads and writes and of the parts the form
// builds around the session; the form gives it.
class TSshTransferHost {
 public:
  // The offer to save a modified configuration before a read replaces it.
  virtual int AskSaveBeforeRead() = 0;
  // The device's product selected when it is known and another than the editor's.
  virtual void SwitchToDeviceProduct(const std::string& Code) = 0;
  // The Linux settings editor hands its open edit to the configuration before a write.
  virtual void FlushLinuxEditor() = 0;
  // The progress panel that holds the road's progress frame, and a step shown in it.
  virtual void ShowProgressPanel() = 0;
  virtual void HideProgressPanel() = 0;
  virtual void SetProgressStep(const std::string& Name, int State, const std::string& Text) = 0;
  // The session's device information (null: none).
  virtual void SetDeviceInfo(const TLinuxDeviceInfo* Info) = 0;
  virtual void UpdateStatusBar() = 0;
  virtual void UpdateCaption() = 0;
  virtual void UpdateConvertMenus() = 0;
  // The errors of a read name this file while it loads; empty: the current file again.
  virtual void SetLoadingFile(const std::string& FileName) = 0;
  virtual void ReportLoadError(const std::string& Text) = 0;
  // A read replaced the configuration: what belongs to it follows.
  virtual void ConfigurationReplaced() = 0;
  // The automatic run follows the reads and writes it started.
  virtual void AutomaticRunStep(int Code, int State, const std::string& Text) = 0;
  virtual void AutomaticRunOpened(bool Ok) = 0;
  virtual bool IsAutomaticRun() const = 0;
  virtual void SaveAutomaticRead() = 0;
  virtual void EndAutomaticRead() = 0;
  // What the form builds around the session: the SSH settings and firmware update dialogs,
  // shown; the status frame, given the device information; the update checker, started for the
  // device or its lists cleared, and its offers (null while there is no checker); the Internal
  // page.
  virtual void ShowSshSettings(TKXSetupData* Data) = 0;
  virtual void ShowFirmwareUpdate(TSSHCom& Ssh) = 0;
  virtual void StatusFrameDeviceInfo(const TLinuxDeviceInfo* Info) = 0;
  virtual void StartUpdateCheck(const TLinuxDeviceInfo& Info) = 0;
  virtual void ClearUpdateLists() = 0;
  virtual const TKXUpdateCategoryList* UpdateOffers() const = 0;
  virtual void UpdateInternalPage() = 0;

 protected:
  ~TSshTransferHost() = default;
};

// The road takes the process's SSH session's events while it exists.
class TSshRoad : public QObject {
 public:
  // The road's own actions: the SSH buttons of the main tool bar and the items of the SSH menu,
  // which do what the buttons do. The form places them; the product views show or hide them.
  struct TActions {
    QAction* Settings = nullptr;
    QAction* Status = nullptr;
    QAction* Read = nullptr;
    QAction* Write = nullptr;
    QAction* Cancel = nullptr;
    QAction* Update = nullptr;
    // The SSH menu's items, in its order.
    QAction* ReadMenu = nullptr;
    QAction* WriteMenu = nullptr;
    QAction* CancelMenu = nullptr;
    QAction* SetupMenu = nullptr;
    QAction* UpdaterMenu = nullptr;
  };

  // Made once: the SSH commands, the session's handlers. Check runs the check before a write.
  // The progress frame it makes on the view's info panel when a transfer first needs it
  // (ProgressFrame).
  TSshRoad(TEditorDocument& Document, TConfLoaderSaver& LoaderSaver, TProductConfSettings& Product,
           TCheckRoad& Check, TSshTransferHost& Host, TEditorView& View);
  ~TSshRoad() override;
  // Once its buttons stand in the tool bar: the update button gets its drop-down.
  void ActionsPlaced();
  const TActions& Actions() const { return FActions; }

  void EtherReadButtonClick();
  void EtherWriteButtonClick();
  void EtherCancelButtonClick();
  void SSHSetup1Click();
  // Puts the keep-alive's waiting host-key question to the user.
  void Image_SSHStatusClick();
  void Frame_Status1Button_UpdateSSHClick();
  // Refuses while the button is marked invalid (a P701 board); else the firmware dialog.
  void FWUpdateButtonClick();
  void SshStateChanged();
  // The image of the status button: 7 connected, 8 error or unknown, 9 host key, 10 disabled.
  int SshStatusImage() const;
  // The host the caption names: the session's while it is in use, else empty.
  const std::string& SshHost() const { return FSshHost; }
  // The SSH session's events.
  void SSHComBeforeTransfer(TPuttySSHComX* Job, int Kind, bool& Ok);
  void SSHComStep(TPuttySSHComX* Job, int Code, const std::string& Text, int State);
  void SSHComOpenFile(TPuttySSHComX* Job, const std::string& FileName, bool& Reload, bool& Ok);
  void SSHComAskApply(TMainLinuxComFileRWClass* Job, bool& Apply);
  void SSHQueryStart();
  void SSHQueryResult();
  void SSHUpgradeStart(const std::string& Caption);

  // ---- the FW Update drop-down
  // The archive the user picks; empty when none.
  using TFileChooser = std::function<QString(QWidget* Parent)>;
  // What the firmware items start: an archive's upload, an offer's download and upload.
  struct TFirmwareStart {
    std::function<void(const std::string& File, const std::string& Caption)> Upload;
    std::function<void(const std::string& Url, const std::string& Caption)> DownloadAndUpload;
  };
  // Tests replace the file dialog and the firmware job.
  void SetFileChooser(TFileChooser Chooser) { FChooser = std::move(Chooser); }
  void SetFirmwareStart(TFirmwareStart Start) { FFirmwareStart = std::move(Start); }
  void PopupMenu_updatePopup();
  void menu_upd_FromFileClick();
  void menu_upd_CheckClick();
  void UpdateOfferClick(int Index);
  QMenu* PopupMenu_update = nullptr;
  // The session keeps no handler of a window that goes.
  void DetachSshSession();
  // At every show: the SSH state, and no transfer left running from before.
  void ShowSshState();
  // The progress frame of the transfers, made when first asked for (a transfer begins) and
  // kept. Until then Frame_ProgressInfo1 is null.
  TFrame_ProgressInfo* ProgressFrame();
  TFrame_ProgressInfo* Frame_ProgressInfo1 = nullptr;

 private:
  void ReleaseSession();

  TEditorDocument& FDocument;
  TConfLoaderSaver& FLoaderSaver;
  TProductConfSettings& FProductSettings;
  TCheckRoad& FCheck;
  TSshTransferHost& FHost;
  TEditorView& FView;
  TActions FActions;
  std::string FSshHost;
  TFileChooser FChooser;
  TFirmwareStart FFirmwareStart;
  // Copies of the offers the drop-down shows; its items refer to them by index.
  std::vector<std::unique_ptr<TKXUpdateItem>> FUpdateList;
};

}  // namespace qor
