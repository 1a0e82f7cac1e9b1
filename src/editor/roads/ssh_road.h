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
class TDeviceProductFollower;
class TEditorSessionServices;
class TFileRoad;
class TStatusRoad;
class TSshReadFollower;
struct TEditorView;
class TFrame_ProgressInfo;
struct TKXUpdateItem;
class TMainLinuxComFileRWClass;
class TProductConfSettings;
class TPuttySSHComX;
class TXDevKeepalive;

// The picture of a link state image of the toolbar: 7 green, 8 red, 9 yellow, any other grey.
QIcon StateImageIcon(int Image);

// The progress step an SSH step code sets; empty for the codes no step shows.
std::string_view SshStepName(int Code);

// Puts the host-key question the keep-alive waits with to the user (its own answer held
// meanwhile, also when asking fails) and types the answer into its plink; nothing when no
// question waits. The launcher's and the editor's SSH status buttons ask it.
void AskKeepaliveHostKey(TXDevKeepalive& Keepalive);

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
           TEditorSessionServices& Session, TStatusRoad& Status, TCheckRoad& Check, TFileRoad& File,
           TEditorView& View);
  ~TSshRoad() override;
  // Once the session has filled in the roads: its device information is the SSH session's.
  void RoadsConnected();
  // The roads above that follow the reads and the device's product.
  void SetFollowers(TSshReadFollower& Run, TDeviceProductFollower& Product) {
    FRunFollower = &Run;
    FProductFollower = &Product;
  }
  // Once its buttons stand in the tool bar: the update button gets its drop-down.
  void ActionsPlaced();
  const TActions& Actions() const { return FActions; }

  void EtherReadButtonClick();
  void EtherWriteButtonClick();
  void EtherCancelButtonClick();
  // The SSH settings dialog, on the configuration; it and the firmware dialog stand over the
  // editor window.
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
  // Told with the load's other errors.
  void ReportLoadError(const std::string& Text);

  TEditorDocument& FDocument;
  TConfLoaderSaver& FLoaderSaver;
  TProductConfSettings& FProductSettings;
  TEditorSessionServices& FSession;
  TStatusRoad& FStatus;
  TCheckRoad& FCheck;
  TFileRoad& FFile;
  TEditorView& FView;
  TActions FActions;
  // The roads above, told of the reads and of the device's product; set by the session.
  TSshReadFollower* FRunFollower = nullptr;
  TDeviceProductFollower* FProductFollower = nullptr;
  TFileChooser FChooser;
  TFirmwareStart FFirmwareStart;
  // Copies of the offers the drop-down shows; its items refer to them by index.
  std::vector<std::unique_ptr<TKXUpdateItem>> FUpdateList;
};

}  // namespace qor
