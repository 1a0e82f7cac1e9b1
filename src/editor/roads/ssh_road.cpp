/*
 * Starts configuration transfers and firmware updates over SSH and shows how they go. The work is
 * done by the single TSSHCom session; the road starts its jobs from the toolbar and menus and
 * answers its callbacks. A transfer passes through SSHComBeforeTransfer, which prepares the
 * progress frame and any file to upload, then SSHComStep for progress, and SSHComOpenFile or
 * SSHComAskApply where a file is to be loaded or applied. The device query decides which actions
 * are enabled and whether transfers are verified. The callbacks point at the road, so
 * ReleaseSession has to clear them before it goes.
 */
#include "editor/roads/ssh_road.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <filesystem>

#include <fmt/format.h>

#include "comm/ssh_session.h"
#include "comm/update_check.h"
#include "editor/dialogs/firmware_update_dialog.h"
#include "editor/dialogs/progress_frames.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/document/editor_document.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/automatic_run.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
#include "editor/roads/product_view.h"
#include "editor/roads/status_road.h"
#include "formats/bin_format.h"
#include "formats/file_format.h"
#include "formats/kept_areas.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/host_key_questions.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Device information keys.
// Before the state in the status button's hint.
constexpr const char* kSshHintPrefix = "SSH: ";

// Keys for GetValue: SSHQueryResult turns verification on when key 1 reads "1", and SSHQueryStart
// compares key 6 with "P701".
constexpr int kInfoMd5sum = 1;
constexpr int kInfoCpuBoard = 6;

// Transfer kinds of the before-transfer event.
constexpr int kReadBin = 1;
constexpr int kWriteBin = 2;
constexpr int kReadTarXz = 3;
constexpr int kWriteTarXz = 4;
constexpr int kGetLogs = 5;

// Session states.
constexpr int kSshDisabled = 0;
constexpr int kSshConnected = 1;
constexpr int kSshError = 2;
constexpr int kSshHostKey = 3;
constexpr int kSshTimedOut = 4;
constexpr int kSshDisconnected = 5;

// Images of the toolbar's state buttons.
constexpr int kSshImageOnline = 7;
constexpr int kSshImageOffline = 8;
constexpr int kSshImageAttention = 9;
constexpr int kSshImageNone = 10;

// Converts through milliseconds since the epoch, which QDateTime takes, and gives local time in
// the user's locale. The date is dropped.
QString LongTime(std::chrono::system_clock::time_point Time) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Time.time_since_epoch()).count();
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).time(), QLocale::LongFormat);
}

// The overload with an error code returns false when the file cannot be examined, instead of
// throwing.
bool IsRegularFile(const std::string& FileName) {
  std::error_code ec;
  return !FileName.empty() && std::filesystem::is_regular_file(FileName, ec);
}

// The setup version the current configuration carries.
int SetupVersionOf(TEditorDocument& Document) {
  // Without a setup the version is 0, and the callers pass that on to TarXzModeFor.
  TKXSetupData* setup = Document.GetSetupData();
  return setup != nullptr ? setup->GetGeneralConf().GetSetupVer() : 0;
}

}  // namespace

// Draws a 12-pixel disc on a transparent 16-pixel square. Grey is the starting colour, so it also
// stands for 10 and for numbers not tested here. The serial road draws its state with this
// function too.
QIcon StateImageIcon(int Image) {
  QColor color(150, 150, 150);
  if (Image == kSshImageOnline) color = QColor(0, 170, 0);
  if (Image == kSshImageOffline) color = QColor(210, 0, 0);
  if (Image == kSshImageAttention) color = QColor(230, 200, 0);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(color.darker(150));
  painter.setBrush(color);
  painter.drawEllipse(2, 2, 12, 12);
  return QIcon(pixmap);
}

// Gives the key under which the progress display knows a step, so a spelling must not be changed
// here alone: SSHComBeforeTransfer addresses "UPLOAD" directly. Both MD5 codes share one key. The
// views point at string literals and stay valid.
std::string_view SshStepName(int Code) {
  switch (Code) {
    case cStepUpload:
      return "UPLOAD";
    case cStepMD5Upload:
    case cStepMD5Download:
      return "MD5";
    case cStepDownload:
      return "DOWNLOAD";
    case cStepApply:
      return "APPLY";
    case cStepCmd:
      return "CMD";
    case cStepRemProgress:
      return "REMPROGRES";
    case cStepDone:
      return "DONE";
    case cStepOpen:
      return "OPEN";
    case cStepSave:
      return "SAVE";
    case cStepAskApply:
      return "ASKAPPLY";
    case cStepExtract:
      return "EXTRACT";
    case cStepPrepare:
      return "PREPARE";
    case cStepDownloadHttp:
      return "DOWNLOADHTTP";
    default:
      return {};
  }
}

// ---------------------------------------------------------------------------------------------
// Set-up

TSshRoad::TSshRoad(TEditorDocument& Document, TConfLoaderSaver& LoaderSaver,
                   TProductConfSettings& Product, TEditorSessionServices& Session,
                   TStatusRoad& Status, TCheckRoad& Check, TFileRoad& File, TEditorView& View)
    : FDocument(Document),
      FLoaderSaver(LoaderSaver),
      FProductSettings(Product),
      FSession(Session),
      FStatus(Status),
      FCheck(Check),
      FFile(File),
      FView(View) {
  // There is one session for the whole program and each event has one handler, so a second road
  // would take the events away from the first.
  TSSHCom& ssh = TSSHCom::Instance();
  auto* layout = new QVBoxLayout(FView.Panel_Info);
  layout->setContentsMargins(0, 0, 0, 0);
  // Keeps the panel's pixel until the progress frame takes its place: an empty panel collapses.
  layout->addSpacerItem(new QSpacerItem(0, 1, QSizePolicy::Minimum, QSizePolicy::Fixed));

  QObject* window = FView.Window;
  FActions.Settings = MakeNamedAction(window, "ToolButton_SSHSettings", QStringLiteral("SSH"),
                                      QStringLiteral("SSH connection settings"));
  FActions.Status = MakeNamedAction(window, "ToolButton_SSHStatus", QStringLiteral("S&tatus"),
                                    QString::fromLatin1(kSshHintPrefix) + "Initial");
  FActions.Read = MakeNamedAction(window, "ToolButton_SSHRead", QStringLiteral("Read"),
                                  QStringLiteral("Read configuration over SSH"));
  FActions.Write = MakeNamedAction(window, "ToolButton_SSHWrite", QStringLiteral("Write"),
                                   QStringLiteral("Write configuration over SSH"));
  FActions.Cancel = MakeNamedAction(window, "ToolButton_SSHCancel", QStringLiteral("Cancel"),
                                    QStringLiteral("Cancel SSH Read/Write"));
  FActions.Update = MakeNamedAction(window, "ToolButton_SSHUpdate", QStringLiteral("FW Update"),
                                    QStringLiteral("Firmware Update over SSH"));
  FActions.ReadMenu = MakeNamedAction(window, "SSHRead1", QStringLiteral("&Read"));
  FActions.WriteMenu = MakeNamedAction(window, "SSHWrite1", QStringLiteral("&Write"));
  FActions.CancelMenu = MakeNamedAction(window, "SSHCancel1", QStringLiteral("&Cancel"));
  FActions.SetupMenu = MakeNamedAction(window, "SSHSetup1", QStringLiteral("&Setup"));
  FActions.UpdaterMenu = MakeNamedAction(window, "SSHUpdater1", QStringLiteral("&Updater"));
  // Read, Write and the firmware update wait for the device's answer (SSHQueryStart).
  for (QAction* waiting : {FActions.Read, FActions.Write, FActions.Update, FActions.ReadMenu,
                           FActions.WriteMenu, FActions.UpdaterMenu}) {
    waiting->setEnabled(false);
  }
  FActions.Status->setIcon(StateImageIcon(kSshImageOffline));
  // The image number is kept beside the icon because an icon cannot be compared; SshStatusImage
  // reads it back to see whether a redraw is needed.
  FActions.Status->setData(kSshImageOffline);
  // The SSH menu's items do what the buttons do.
  for (QAction* read : {FActions.Read, FActions.ReadMenu}) {
    connect(read, &QAction::triggered, this, [this] { EtherReadButtonClick(); });
  }
  for (QAction* write : {FActions.Write, FActions.WriteMenu}) {
    connect(write, &QAction::triggered, this, [this] { EtherWriteButtonClick(); });
  }
  for (QAction* cancel : {FActions.Cancel, FActions.CancelMenu}) {
    connect(cancel, &QAction::triggered, this, [this] { EtherCancelButtonClick(); });
  }
  for (QAction* setup : {FActions.Settings, FActions.SetupMenu}) {
    connect(setup, &QAction::triggered, this, [this] { SSHSetup1Click(); });
  }
  for (QAction* update : {FActions.Update, FActions.UpdaterMenu}) {
    connect(update, &QAction::triggered, this, [this] { FWUpdateButtonClick(); });
  }
  connect(FActions.Status, &QAction::triggered, this, [this] { Image_SSHStatusClick(); });
  PopupMenu_update = new QMenu(FView.ToolBar_Main);
  PopupMenu_update->setObjectName(QStringLiteral("PopupMenu_update"));
  // The menu is filled anew each time it opens, so it shows the offers known at that moment.
  connect(PopupMenu_update, &QMenu::aboutToShow, this, [this] { PopupMenu_updatePopup(); });
  // The file dialog and the two firmware starters are held as functions. The click handlers test
  // them before the call, so an empty one makes the click do nothing.
  FChooser = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open FW Update File"), QString(),
                                        QStringLiteral("FW Update File (*.7z)"));
  };
  FFirmwareStart.Upload = [](const std::string& File, const std::string& Caption) {
    TSSHCom::Instance().Firmware().UploadFirmware(File, Caption, true);
  };
  FFirmwareStart.DownloadAndUpload = [](const std::string& Url, const std::string& Caption) {
    TSSHCom::Instance().Firmware().DownloadAndUpload(Url, Caption);
  };

  // From here on the session calls into this object. ReleaseSession clears the same eight
  // handlers; one added here must be cleared there too, or the session could call a destroyed
  // road.
  ssh.OnStep = [this](TPuttySSHComX* job, int code, const std::string& text, int state) {
    SSHComStep(job, code, text, state);
  };
  ssh.OnOpenFile = [this](TPuttySSHComX* job, const std::string& file, bool& reload, bool& ok) {
    SSHComOpenFile(job, file, reload, ok);
  };
  ssh.OnBeforeTransfer = [this](TPuttySSHComX* job, int kind, bool& ok) {
    SSHComBeforeTransfer(job, kind, ok);
  };
  ssh.OnAskApply = [this](TMainLinuxComFileRWClass* job, bool& apply) {
    SSHComAskApply(job, apply);
  };
  ssh.OnStateChange = [this](TSSHCom*) { SshStateChanged(); };
  ssh.Query().SetOnResult([this](TDosThread*, const std::string&, int) { SSHQueryResult(); });
  ssh.Query().OnQueryStart = [this](TXDevQuery*) { SSHQueryStart(); };
  ssh.Firmware().OnUpgradeStart = [this](TXDevUpgrade* job) { SSHUpgradeStart(job->Caption); };
}

TSshRoad::~TSshRoad() {
  ReleaseSession();
}

// The pointer leads into the session's query, not to a copy, so its holder sees later query
// results. DetachSshSession takes it back.
void TSshRoad::RoadsConnected() {
  FSession.SetDeviceInfo(&TSSHCom::Instance().Query().Info());
}

// Does what the destructor does and also withdraws the device information from the editor session.
// The handlers go first, so no event reaches the road while it is being detached.
void TSshRoad::DetachSshSession() {
  ReleaseSession();
  FSession.SetDeviceInfo(nullptr);
}

// May run twice, as when DetachSshSession is followed by the destructor: the second run sets empty
// handlers again.
void TSshRoad::ReleaseSession() {
  TSSHCom& ssh = TSSHCom::Instance();
  ssh.OnStep = nullptr;
  ssh.OnOpenFile = nullptr;
  ssh.OnBeforeTransfer = nullptr;
  ssh.OnAskApply = nullptr;
  ssh.OnStateChange = nullptr;
  ssh.Query().SetOnResult(nullptr);
  ssh.Query().OnQueryStart = nullptr;
  ssh.Firmware().OnUpgradeStart = nullptr;
}

// Besides showing the state, this cancels the transfers, so it is no plain refresh.
void TSshRoad::ShowSshState() {
  SshStateChanged();
  TSSHCom::Instance().CancelTransfers();
}

// ---------------------------------------------------------------------------------------------
// Commands

void TSshRoad::EtherReadButtonClick() {
  FDocument.FinishGridEdits();
  const int answer = FFile.AskSaveBeforeRead();
  if (answer == mb::IDCANCEL) return;
  TSSHCom& ssh = TSSHCom::Instance();
  const std::string code = ssh.Query().Info().GetProductCode();
  // Another product's read starts from a new configuration of it, which replaces the edits now:
  // the answer gave them up, and is not asked for again.
  if (answer == mb::IDNO && IsKnownProductCode(code) && code != FProductSettings.GetProductCode())
    FDocument.GetSetupData()->ClearModified();
  FProductFollower->SwitchToDeviceProduct(code);
  // The mode is worked out after the product switch, because the configuration then in place may
  // carry another setup version.
  ssh.TarXzMode = TSSHCom::TarXzModeFor(SetupVersionOf(FDocument));
  ssh.ReadConfiguration();
}

// Both refusals come before the session is touched. The file to send is not made here but in
// SSHComBeforeTransfer, once the session is about to transfer.
void TSshRoad::EtherWriteButtonClick() {
  FDocument.FinishGridEdits();
  if (!FCheck.CheckBeforeWrite()) return;
  FDocument.GetSetupData()->SaveHistory().Medium = "SSH";
  // The flag is a negative one: 0 means that XML generation is on, and the question is asked in
  // that case.
  if (FProductSettings.IsSupported(1) &&
      FDocument.GetSetupData()->GetGeneralConf().DisableKxXmlGeneration == 0 &&
      FDocument.MessageBox("In Device XML generation enabled. Are You Sure?", "XML generation",
                           mb::MB_ICONWARNING | mb::MB_YESNO) != mb::IDYES) {
    return;
  }
  TSSHCom& ssh = TSSHCom::Instance();
  ssh.TarXzMode = TSSHCom::TarXzModeFor(SetupVersionOf(FDocument));
  ssh.WriteConfiguration();
}

void TSshRoad::EtherCancelButtonClick() {
  FDocument.FinishGridEdits();
  TSSHCom::Instance().CancelTransfers();
}

void TSshRoad::SSHSetup1Click() {
  FDocument.FinishGridEdits();
  TSCPSettingsForm2* form = GetSCPSettingsForm2(FView.Window);
  // Handed over at every opening, so that a form kept from an earlier click works with the
  // document's present data.
  form->SetSetupData(FDocument.GetSetupData());
  form->show();
  form->raise();
  form->activateWindow();
}

// Puts the waiting host key question to the user: kind 1 offers to store a key, kind 2 to update
// one. With another kind, or no answer awaited, it does nothing, so a click on the status button
// at other times has no effect.
void AskKeepaliveHostKey(TXDevKeepalive& Keepalive) {
  // The kind is copied because PromptKind can change while the question is open; the copy is
  // compared with it before the answer is sent.
  const uint8_t kind = Keepalive.PromptKind;
  if ((kind != 1 && kind != 2) || !Keepalive.AnswerPending()) return;
  // Hold stays 1 while the user decides. The local object resets it on every way out, exceptions
  // included, and since it is destroyed at the end of the function, the hold still stands when the
  // answer is sent.
  Keepalive.Hold = 1;
  struct TRelease {
    TXDevKeepalive& Held;
    ~TRelease() { Held.Hold = 0; }
  } release{Keepalive};
  std::string answer;
  if (kind == 1) {
    AskStoreHostKey(Keepalive.Fingerprint, answer);
  } else {
    AskUpdateHostKey(Keepalive.Fingerprint, answer);
  }
  // A run that ended while the user read the question asked nothing of a later run.
  if (Keepalive.AnswerPending() && Keepalive.PromptKind == kind) Keepalive.SendAnswer(answer);
}

void TSshRoad::Image_SSHStatusClick() {
  AskKeepaliveHostKey(TSSHCom::Instance().Keepalive());
}

void TSshRoad::Frame_Status1Button_UpdateSSHClick() {
  TXDevQuery& query = TSSHCom::Instance().Query();
  // A query still under way is stopped first, so the click gives a new query rather than a second
  // one beside it.
  query.Stop();
  query.Run();
}

void TSshRoad::FWUpdateButtonClick() {
  FDocument.FinishGridEdits();
  QWidget* button = FView.ToolBar_Main->widgetForAction(FActions.Update);
  // The button is null while the action is not in the toolbar, and then the tag cannot be tested
  // and the form opens. A tag of -1 leads to the message instead.
  if (button != nullptr && GetTag(button) == -1) {
    FDocument.MessageBox(
        "This is older device, it's firmware update cant be done with qor yet.\r\n Read readme "
        "inside firmware archive.",
        "Please do FW update manually", mb::MB_ICONERROR);
    return;
  }
  TSSHUpdateForm* form = GetSSHUpdateForm(FView.Window);
  form->SetSsh(&TSSHCom::Instance());
  form->show();
  form->raise();
  form->activateWindow();
}

void TSshRoad::PopupMenu_updatePopup() {
  PopupMenu_update->clear();
  // Cleared together with the menu, because the offer entries hold indices into this list.
  // Emptying just one of them would leave entries pointing at other offers.
  FUpdateList.clear();
  QAction* fromFile = PopupMenu_update->addAction(QStringLiteral("Update From File"));
  fromFile->setObjectName(QStringLiteral("menu_upd_FromFile"));
  connect(fromFile, &QAction::triggered, this, [this] { menu_upd_FromFileClick(); });
  QAction* check = PopupMenu_update->addAction(QStringLiteral("Check for Updates"));
  check->setObjectName(QStringLiteral("menu_upd_Check"));
  connect(check, &QAction::triggered, this, [this] { menu_upd_CheckClick(); });
  const TKXUpdateCategoryList* offers = FSession.UpdateOffers();
  // Without offers the menu still has its two fixed entries.
  if (offers == nullptr) return;
  constexpr int kMaxOffers = 10;
  for (int category = 0; category < kUpdateCategoryCount; ++category) {
    const TKXUpdateList* list = offers->GetCategory(category);
    if (list == nullptr || list->Count() == 0) continue;
    const std::string name(kUpdateCategoryNames[static_cast<size_t>(category)]);
    QMenu* sub = PopupMenu_update->addMenu(AnsiToQString(fmt::format("Update to {}", name)));
    // The limit holds per category and counts positions, not entries made, so a null item uses up
    // one of the ten.
    for (int i = 0; i < list->Count() && i < kMaxOffers; ++i) {
      const TKXUpdateItem* item = list->GetItem(i);
      if (item == nullptr) continue;
      // Taken before the push, so it is the place the copy is about to get: after three offers
      // from earlier categories, the next has index 3. The copies keep the entries usable even if
      // the session clears its own lists.
      const int index = static_cast<int>(FUpdateList.size());
      FUpdateList.push_back(CopyUpdateItem(*item));
      QAction* offer = sub->addAction(AnsiToQString(fmt::format("{} ({})", item->Version, name)));
      connect(offer, &QAction::triggered, this, [this, index] { UpdateOfferClick(index); });
    }
  }
}

// A cancelled dialog gives an empty name and starts nothing. The caption is the file name without
// its folder, and SSHUpgradeStart later shows the job's caption.
void TSshRoad::menu_upd_FromFileClick() {
  if (!FChooser) return;
  const QString file = FChooser(FView.ToolBar_Main);
  if (file.isEmpty() || !FFirmwareStart.Upload) return;
  FFirmwareStart.Upload(QStringToAnsi(file), QStringToAnsi(QFileInfo(file).fileName()));
}

void TSshRoad::menu_upd_CheckClick() {
  FSession.StartUpdateCheck(TSSHCom::Instance().Query().Info());
}

// An index outside the current list is ignored. The caption has the form of the menu entry, the
// version followed by the category in brackets.
void TSshRoad::UpdateOfferClick(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FUpdateList.size()) ||
      !FFirmwareStart.DownloadAndUpload) {
    return;
  }
  const TKXUpdateItem& item = *FUpdateList[static_cast<size_t>(Index)];
  FFirmwareStart.DownloadAndUpload(
      item.Url, fmt::format("{} ({})", item.Version, GetUpdateCategoryName(item)));
}

// Makes the frame on the first transfer or firmware update and keeps it. Callers go through this
// method instead of the member, which is null until then.
TFrame_ProgressInfo* TSshRoad::ProgressFrame() {
  if (Frame_ProgressInfo1 != nullptr) return Frame_ProgressInfo1;
  QWidget* infoPanel = FView.Panel_Info;
  Frame_ProgressInfo1 = new TFrame_ProgressInfo(infoPanel);
  FStatus.SetProgressFrame(Frame_ProgressInfo1);
  Frame_ProgressInfo1->setObjectName(QStringLiteral("Frame_ProgressInfo1"));
  QLayout* layout = infoPanel->layout();
  // Item 0 is the spacer the constructor put in to hold the panel open. takeAt hands it over to
  // the caller, so it is deleted here. A widget added to the panel ahead of it would break this.
  delete layout->takeAt(0);
  layout->addWidget(Frame_ProgressInfo1);
  // Shown with its panel as a frame made with the panel would be, not one event later.
  Frame_ProgressInfo1->show();
  Frame_ProgressInfo1->OnCancelTransfers = [] { TSSHCom::Instance().CancelTransfers(); };
  Frame_ProgressInfo1->DeviceHost = [] { return AnsiToQString(TSSHCom::Instance().GetHost()); };
  Frame_ProgressInfo1->SaveLogsTo = [](const QString& file, QString& error) {
    std::string why;
    if (TSSHCom::Instance().Logs().SaveTo(QStringToAnsi(file), 1, &why)) return true;
    error = AnsiToQString(why);
    return false;
  };
  // The argument is ignored: the name is whatever SSHComBeforeTransfer last stored in
  // ConfLocalFile for the session.
  Frame_ProgressInfo1->DownloadedFile = [](int) {
    return AnsiToQString(TSSHCom::Instance().ConfLocalFile);
  };
  // The frame's own cancel runs first.
  connect(Frame_ProgressInfo1, &TFrame_ProgressInfo::CancelClicked, this,
          [this] { FStatus.HideProgressPanel(); });
  return Frame_ProgressInfo1;
}

// ---------------------------------------------------------------------------------------------
// The session's events

void TSshRoad::SSHComBeforeTransfer(TPuttySSHComX* Job, int Kind, bool& Ok) {
  // The first transfer makes the frame here, before a kind is chosen, so the Begin calls below
  // have something to work on.
  TFrame_ProgressInfo& frame = *ProgressFrame();
  switch (Kind) {
    case kReadBin:
      frame.BeginReadBin();
      break;
    case kWriteBin:
      frame.BeginWriteBin();
      break;
    case kReadTarXz:
      frame.BeginReadTarXz();
      break;
    case kWriteTarXz:
      frame.BeginWriteTarXz();
      break;
    case kGetLogs:
      frame.BeginGetLogs();
      break;
    default:
      break;
  }
  FStatus.ShowProgressPanel();
  const bool archive = Kind == kReadTarXz || Kind == kWriteTarXz;
  const bool image = Kind == kReadBin || Kind == kWriteBin;
  // Only the session's own configuration transfers get a file name here; a job that is another
  // object keeps its own. Reading and writing share one name per format.
  if (Job != nullptr && Job == &TSSHCom::Instance() && (archive || image)) {
    Job->ConfLocalFile = archive ? FLoaderSaver.TarXzFormat().GetUploadArchiveName()
                                 : FLoaderSaver.BinFormat().GetUploadFileName();
  }
  // Reads and log transfers need no file made beforehand, so they are allowed at once. For the two
  // write kinds the result depends on whether the file could be created.
  Ok = true;
  if (Kind != kWriteBin && Kind != kWriteTarXz) return;
  try {
    // Done before the file is written, so that whatever it flushes can still go into the upload.
    FSession.FlushLinuxEditor();
    Ok =
        Kind == kWriteTarXz ? FLoaderSaver.WriteTarXzForUpload() : FLoaderSaver.WriteBINForUpload();
    // What the device's file leaves out is said in the log; the transfer goes on.
    const int kind = Kind == kWriteTarXz ? cFileKindTarXz : cFileKindBIN;
    const std::string left =
        Ok ? LeftOutMessage(kind, LeftOutValues(*FDocument.GetSetupData(), kind, {}))
           : std::string();
    if (!left.empty()) FDocument.Log("WARNING", left);
  } catch (const std::exception& error) {
    FDocument.Log("ERROR", error.what());
    Ok = false;
  }
  // A writer that returned false and one that threw both end here. The panel is already showing,
  // so the failure is put into its upload step.
  if (!Ok) {
    frame.SetStepState(QStringLiteral("UPLOAD"), cStateFailed,
                       QStringLiteral("Configuration not created"));
  }
}

// A code without a name leaves the progress display alone, but it still reaches the automatic run,
// which works with the number.
void TSshRoad::SSHComStep(TPuttySSHComX*, int Code, const std::string& Text, int State) {
  const std::string_view name = SshStepName(Code);
  if (!name.empty()) FStatus.SetProgressStep(std::string(name), State, Text);
  FRunFollower->AutomaticRunStep(Code, State, Text);
}

void TSshRoad::SSHComOpenFile(TPuttySSHComX*, const std::string& FileName, bool& Reload, bool& Ok) {
  // Remembered for the branch below that puts the name and kind back when a file was refused
  // without changing the data.
  const std::string fileName = FDocument.CurrentFileName();
  const int fileKind = FDocument.CurrentFileKind();
  Ok = false;
  // The errors of the read name the file read.
  FFile.SetLoadingFileName(FileName);
  bool read = false;
  try {
    if (IsRegularFile(FileName)) {
      // Set before the load, so that a reader which throws halfway still counts as having read.
      // LastLoadChangedData is consulted only in that case, since otherwise it would speak of an
      // earlier load.
      read = true;
      Ok = FLoaderSaver.LoadFromFile(FileName);
      // A refusal the reader did not tell is told with the others.
      if (!Ok && FLoaderSaver.LastError().Failed() && !FLoaderSaver.LastErrorReported()) {
        ReportLoadError(FLoaderSaver.LastError().Message);
      }
    }
  } catch (const std::exception& error) {
    ReportLoadError(error.what());
  }
  // Stands after the catch, so the name is cleared after an exception as well and later messages
  // do not mention this file.
  FFile.SetLoadingFileName(std::string());
  // The device's configuration, or what a failed read left of it, is no file's: saved under the
  // name of the file open before, it would replace that file. A refused file changes nothing.
  if (Ok || (read && FLoaderSaver.LastLoadChangedData())) {
    FDocument.SetCurrentFile(std::string(), 0);
  } else {
    FDocument.SetCurrentFile(fileName, fileKind);
  }
  if (Ok) FFile.ConfigurationReplaced();
  // Told of failures too, so that an automatic run learns that its file did not open.
  FRunFollower->AutomaticRunOpened(Ok);
  if (Ok) {
    const TFileFormat* format = FLoaderSaver.LastFormat;
    const TGeneralConf& general = FDocument.GetSetupData()->GetGeneralConf();
    // A reload is asked for only with a BIN file where both the current and the loaded setup
    // version are above 3. A version of 4 now that was loaded as 3 gives no reload.
    Reload = format != nullptr && format->GetKind() == cFileKindBIN && general.GetSetupVer() > 3 &&
             general.GetLoadedSetupVer() > 3;
    // A read reloaded as a snapshot is saved, and ends the automatic run, only when reloaded.
    if (!Reload && FRunFollower->IsAutomaticRun()) FRunFollower->SaveAutomaticRead();
  }
  FDocument.RefreshGrids(nullptr);
  FStatus.UpdateCaption();
  // Reload is assigned only after a successful load. On failure it holds whatever the caller
  // passed in, so Ok has to be part of this test.
  if (!Ok || !Reload) FRunFollower->EndAutomaticRead();
}

// Sends the text down the path of the format messages, so these errors are handled like those a
// reader raises. The answer is required by the call and not used.
void TSshRoad::ReportLoadError(const std::string& Text) {
  int answer = 0;
  FFile.HandleFormatMessage(nullptr, cFormatMsgError, Text, {}, answer);
}

// The job's address tells the two cases apart: the session's firmware job asks about firmware and
// a reboot, any other about a configuration. Anything but Yes leaves it unapplied.
void TSshRoad::SSHComAskApply(TMainLinuxComFileRWClass* Job, bool& Apply) {
  TSSHCom& ssh = TSSHCom::Instance();
  const std::string code = ssh.Query().Info().GetProductCode();
  const std::string text =
      Job == &ssh.Firmware()
          ? fmt::format("Firmware loaded to {} at {}. Apply new firmware and reboot", code,
                        ssh.GetHost())
          : fmt::format("File loaded to {} at {}. Apply new configuration", code, ssh.GetHost());
  Apply = FDocument.MessageBox(text, "Confirm", mb::MB_ICONQUESTION | mb::MB_YESNO) == mb::IDYES;
}

int TSshRoad::SshStatusImage() const {
  return FActions.Status->data().toInt();
}

// Starts from the image and hint now shown, so a state not listed changes neither, and the
// disabled state changes the image but keeps the last hint.
void TSshRoad::SshStateChanged() {
  TSSHCom& ssh = TSSHCom::Instance();
  const QString now = LongTime(SshNow());
  int image = SshStatusImage();
  // The IEC link's group has a Status too: the hint names the SSH link.
  QString hint = FActions.Status->toolTip();
  const QLatin1String prefix(kSshHintPrefix);
  // The prefix is removed here and put back at the end. Without this, each change that keeps the
  // old hint would add another "SSH: " in front.
  if (hint.startsWith(prefix)) hint.remove(0, prefix.size());
  switch (ssh.State) {
    case kSshDisabled:
      image = kSshImageNone;
      break;
    case kSshConnected:
      image = kSshImageOnline;
      hint = QStringLiteral("OK: %1").arg(now);
      break;
    case kSshError:
      image = kSshImageOffline;
      hint = QStringLiteral("Error: %1").arg(now);
      break;
    case kSshHostKey:
      image = kSshImageAttention;
      hint = QStringLiteral("SSH available: %1").arg(now);
      break;
    case kSshTimedOut:
      image = kSshImageOffline;
      hint = QStringLiteral("Timed out: %1").arg(now);
      break;
    case kSshDisconnected:
      image = kSshImageOffline;
      // Shows when the last attempt started, not the present time as the other states do.
      hint = QStringLiteral("Last attempt: %1").arg(LongTime(ssh.Keepalive().StartTime));
      break;
    default:
      break;
  }
  if (image != SshStatusImage()) {
    FActions.Status->setIcon(StateImageIcon(image));
    FActions.Status->setData(image);
  }
  FActions.Status->setToolTip(QString::fromLatin1(kSshHintPrefix) + hint);
  // The caption names the host only while the connection is in use.
  FStatus.SetSshHost(ssh.Enabled ? ssh.GetHost() : std::string());
  FStatus.UpdateStatusBar();
  FStatus.UpdateCaption();
  FProductFollower->UpdateConvertMenus();
}

// Has to run after the actions were added to the toolbar: before that there is no button for the
// action, and the menu would not be attached. In this popup mode the arrow opens the menu, while
// the button itself still triggers FWUpdateButtonClick.
void TSshRoad::ActionsPlaced() {
  if (auto* button =
          qobject_cast<QToolButton*>(FView.ToolBar_Main->widgetForAction(FActions.Update))) {
    button->setMenu(PopupMenu_update);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

// Runs when a query starts and again from SSHQueryResult. The actions follow IsQueryDone, so the
// same code disables them while an answer is awaited and enables them once it is there. Cancel and
// Settings are left alone.
void TSshRoad::SSHQueryStart() {
  const TLinuxDeviceInfo& info = TSSHCom::Instance().Query().Info();
  const bool done = info.IsQueryDone();
  for (QAction* waiting : {FActions.Read, FActions.Write, FActions.Update, FActions.ReadMenu,
                           FActions.WriteMenu, FActions.UpdaterMenu}) {
    waiting->setEnabled(done);
  }
  if (QWidget* button = FView.ToolBar_Main->widgetForAction(FActions.Update)) {
    TForm::SetControlValid(button, info.GetValue(kInfoCpuBoard) != "P701");
  }
  FSession.StatusFrameDeviceInfo(&info);
}

void TSshRoad::SSHQueryResult() {
  SSHQueryStart();
  FProductFollower->UpdateConvertMenus();
  TSSHCom& ssh = TSSHCom::Instance();
  const TLinuxDeviceInfo& info = ssh.Query().Info();
  // Verification is on only if the device reported exactly "1". It is set for the archive, binary
  // and log jobs alike and worked out anew after each query, so an earlier device's setting does
  // not stay.
  const uint8_t verify = info.GetValue(kInfoMd5sum) == "1" ? 1 : 0;
  ssh.Archive().Verify = verify;
  ssh.Binary().Verify = verify;
  ssh.Logs().Verify = verify;
  // If the automatic check is off or the query did not finish, the old offers are cleared, as they
  // may belong to a device queried before.
  if (AppSettings().Options.AutoCheckUpdates && info.IsQueryDone()) {
    FSession.StartUpdateCheck(info);
  } else {
    FSession.ClearUpdateLists();
  }
  FSession.UpdateInternalPage();
  FStatus.UpdateStatusBar();
  FSession.StatusFrameDeviceInfo(&info);
}

// The frame gets its title before the panel is shown. The caption is the one the upload was
// started with: a file "fw.7z" chosen from disk gives "Upgrade device firmware to fw.7z".
void TSshRoad::SSHUpgradeStart(const std::string& Caption) {
  ProgressFrame()->BeginFirmwareUpdate(
      AnsiToQString(fmt::format("Upgrade device firmware to {}", Caption)));
  FStatus.ShowProgressPanel();
}

}  // namespace qor
