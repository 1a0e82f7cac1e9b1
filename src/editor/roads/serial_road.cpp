/*
 * Carries the device configuration over the IEC link in both directions and turns the link's
 * callbacks into editor state. A command starts FIecCom and returns; the link then calls
 * IecGetData for the words of a write and IecChanged at its state changes, which passes a finished
 * transfer to IecTransferFinished. That method chooses by direction and ReadKind whether to load
 * an image, store header fields, show error information or request a reset. The header's setup
 * version limits, kept in the general configuration, later decide whether and in which version
 * IecGetData builds an image. While a configuration moves, the grids are disabled and Cancel is
 * enabled.
 */
#include "editor/roads/serial_road.h"

#include <QAction>
#include <QDialog>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "comm/iec_com.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/dialogs/status_frames.h"
#include "editor/document/editor_document.h"
#include "editor/helpers/launcher_iec_link.h"
#include "editor/helpers/menu_items.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
#include "editor/roads/grid_refresher.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "formats/bin_format.h"
#include "formats/bin_image.h"
#include "formats/loader_saver.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// The setup versions this program writes over the serial link.
constexpr int kLowestSetupVersion = 1;
constexpr int kHighestSetupVersion = 3;
// Above this many words a group-0 product is better written over SSH.
constexpr std::size_t kLargeImageWords = 64000;
// An image read whose length is at most this is no configuration.
constexpr int32_t kSmallestImage = 10;
// Error information of at most this many octets holds no error.
constexpr std::size_t kNoErrorOctets = 8;
// Firmware below this cannot report its error information.
constexpr uint16_t kErrorInfoFirmware = 1000;

// These numbers go to StateImageIcon, which is shared with the SSH road, so they must agree with
// its own: 7 is drawn green, 8 red, 9 yellow and 10 grey.
constexpr int kIecImageOnline = 7;
constexpr int kIecImageFailed = 8;
constexpr int kIecImageWaiting = 9;
constexpr int kIecImageNone = 10;

// The function-local static is built on the first call, so a registration made while other static
// objects are still being set up finds it ready.
TIecSettingsDialogGetter& IecSettingsDialogGetter() {
  static TIecSettingsDialogGetter getter;
  return getter;
}

TResetAfterSerialWriteOption& ResetAfterSerialWriteOption() {
  static TResetAfterSerialWriteOption option;
  return option;
}

// A word past the end reads as 0, so a short header reply clears the missing fields instead of
// reading outside the vector. With 12 words received, index 16 gives 0.
uint16_t WordAt(const std::vector<uint16_t>& Words, std::size_t Index) {
  return Index < Words.size() ? Words[Index] : 0;
}

}  // namespace

// The caller can keep the returned getter and register it again later. Registering an empty
// function brings back the state in which Label50Click opens nothing.
TIecSettingsDialogGetter RegisterIecSettingsDialog(TIecSettingsDialogGetter Getter) {
  return std::exchange(IecSettingsDialogGetter(), std::move(Getter));
}

TResetAfterSerialWriteOption RegisterResetAfterSerialWrite(TResetAfterSerialWriteOption Option) {
  return std::exchange(ResetAfterSerialWriteOption(), std::move(Option));
}

// The road keeps references, so the objects passed in must outlive it. The order inside matters:
// the actions come first, then the link, and the closing ShowIecStatusImage needs both
// FActions.Status and FIecCom.
TSerialRoad::TSerialRoad(TEditorDocument& Document, TConfLoaderSaver& LoaderSaver,
                         TProductConfSettings& Product, TEditorSessionServices& Session,
                         TStatusRoad& Status, TGridRefresher& Grids, TCheckRoad& Check,
                         TFileRoad& File, TEditorView& View)
    : FDocument(Document),
      FLoaderSaver(LoaderSaver),
      FProductSettings(Product),
      FSession(Session),
      FStatus(Status),
      FGrids(Grids),
      FCheck(Check),
      FFile(File),
      FView(View) {
  // Target is a reference to the member, so making an action and storing it in FActions is one
  // step.
  auto action = [this](QAction*& Target, const char* Name, const char* Text,
                       const char* Hint = "") {
    Target =
        MakeNamedAction(FView.Window, Name, QString::fromLatin1(Text), QString::fromLatin1(Hint));
  };
  // The SSH group beside it has a Status, a Read and a Write too: the hints tell them apart.
  action(FActions.Settings, "ToolButton_COMSettings", "IEC Lin&k Settings",
         "IEC link: connection settings");
  // Tool buttons show the icon text, while menus show the full text, so the short form here
  // affects the bar alone.
  FActions.Settings->setIconText(QStringLiteral("Com."));
  action(FActions.Status, "ToolButton_COMStatus", "Status", "IEC link: status");
  // Status has no entry in the handler table below: it displays the link's state and starts
  // nothing.
  MarkShownOnly(*FActions.Status);
  action(FActions.Read, "ToolButton_COMRead", "Read", "IEC link: read configuration from device");
  action(FActions.Write, "ToolButton_COMWrite", "Write",
         "IEC link: write current configuration to device");
  action(FActions.Reset, "ToolButton_COMReset", "Reset", "IEC link: send reset to device");
  action(FActions.ReadMenu, "ReadConfiguration1", "&Read Configuration");
  // The shortcut sits on the menu item and not on the Read button as well. Two enabled actions
  // with one key are ambiguous to Qt, and then neither is triggered.
  FActions.ReadMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  action(FActions.WriteMenu, "WriteConfiguration1", "&Write Configuration");
  FActions.WriteMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  action(FActions.Cancel, "CancelActiveTransfer1", "Cance&l Active Transfer");
  action(FActions.ResetMenu, "SendReset1", "Send R&eset");
  // Cancel is for a running transfer only.
  FActions.Cancel->setEnabled(false);

  // The callbacks capture this. The road owns the link, so they do not need to be taken back
  // elsewhere.
  FIecCom = std::make_unique<TIecComTimerBased>();
  FIecCom->SetOnGetData([this](TIecCom* Link, std::vector<uint16_t>& Data, int32_t& Length) {
    IecGetData(Link, Data, Length);
  });
  FIecCom->SetOnChange([this](TIecCom* Link) { IecChanged(Link); });

  // A button and its menu item share one handler, so both ways pass through the same questions and
  // checks.
  const std::pair<QAction*, void (TSerialRoad::*)()> handlers[] = {
      {FActions.Read, &TSerialRoad::ReadConfiguration1Click},
      {FActions.ReadMenu, &TSerialRoad::ReadConfiguration1Click},
      {FActions.Write, &TSerialRoad::WriteConfiguration1Click},
      {FActions.WriteMenu, &TSerialRoad::WriteConfiguration1Click},
      {FActions.Reset, &TSerialRoad::SendReset1Click},
      {FActions.ResetMenu, &TSerialRoad::SendReset1Click},
      {FActions.Cancel, &TSerialRoad::CancelActiveTransfer1Click},
      {FActions.Settings, &TSerialRoad::Label50Click},
  };
  for (const auto& [item, handler] : handlers) {
    // The member pointer is copied into the lambda, because the handlers array is gone by the time
    // an action is triggered.
    connect(item, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
  }

  // The launcher's word as it stands now; the SSH status frame is not made yet.
  const TLauncherIecLink& link = LauncherIecLink();
  // Calls the inner variant, which does not ask the session for the SSH status frame as
  // SetIecStatusImage does.
  ShowIecStatusImage(link.StateText ? link.StateText() : std::string());
}

TSerialRoad::~TSerialRoad() = default;

// Makes the frame once and returns the same pointer afterwards. A visibility chosen earlier
// through SetStatusErrorInfoVisible waits in FStatusErrorInfoVisible and is applied here. The page
// becomes the frame's parent and deletes it, so the member is a plain pointer.
TFrame_KXDStatus* TSerialRoad::StatusFrame() {
  if (Frame_KXDStatus1 != nullptr) return Frame_KXDStatus1;
  QWidget* statusPage = FView.statusInfoPage;
  Frame_KXDStatus1 = new TFrame_KXDStatus(statusPage);
  Frame_KXDStatus1->setObjectName(QStringLiteral("Frame_KXDStatus1"));
  Frame_KXDStatus1->SetLoaderSaver(&FLoaderSaver);
  Frame_KXDStatus1->SetErrorInfoVisible(FStatusErrorInfoVisible);
  // A layout constructed with a widget installs itself there and belongs to it, so the result of
  // new need not be kept.
  if (statusPage->layout() == nullptr) new QVBoxLayout(statusPage);
  statusPage->layout()->addWidget(Frame_KXDStatus1);
  // Shown with its page as a frame made with the page would be, not one event later.
  Frame_KXDStatus1->show();
  connect(Frame_KXDStatus1->UpdateInfoButton(), &QPushButton::clicked, this,
          [this] { ButtonUpdateKXDInfoClick(); });
  connect(Frame_KXDStatus1->UpdateErrorInfoButton(), &QPushButton::clicked, this,
          [this] { ButtonErrorInfoUpdateClick(); });
  return Frame_KXDStatus1;
}

void TSerialRoad::SetStatusErrorInfoVisible(bool Visible) {
  FStatusErrorInfoVisible = Visible;
  if (Frame_KXDStatus1 != nullptr) Frame_KXDStatus1->SetErrorInfoVisible(Visible);
}

// Call it once per frame: each call adds connections, and after a second one a single click would
// start the read twice. The handlers are those of the IEC frame, so both frames start the same
// serial reads.
void TSerialRoad::AttachSshStatusFrame(TFrame_Status& Frame) {
  connect(Frame.UpdateBinButton(), &QPushButton::clicked, this,
          [this] { ButtonUpdateKXDInfoClick(); });
  connect(Frame.UpdateErrorButton(), &QPushButton::clicked, this,
          [this] { ButtonErrorInfoUpdateClick(); });
  if (FIecCom) Frame.SetIecCom(&FIecCom->Com());
}

TresetForm& TSerialRoad::ResetForm() {
  if (!FResetForm) FResetForm = std::make_unique<TresetForm>(FView.Window);
  return *FResetForm;
}

// The image is set first, so the link handed to the SSH frame already carries the new LinkOnline.
void TSerialRoad::SetIecStatusImage(const std::string& Text) {
  ShowIecStatusImage(Text);
  TFrame_Status* frame = FSession.SshStatusFrame(false);
  if (FIecCom && frame != nullptr) frame->SetIecCom(&FIecCom->Com());
}

void TSerialRoad::ShowIecStatusImage(const std::string& Text) {
  if (Text == "PUNANE") {
    FIecStatusImage = kIecImageFailed;
  } else if (Text == "ROHELINE") {
    FIecStatusImage = kIecImageOnline;
  } else if (Text == "KOLLANE") {
    FIecStatusImage = kIecImageWaiting;
  } else {
    FIecStatusImage = kIecImageNone;
  }
  FActions.Status->setIcon(StateImageIcon(FIecStatusImage));
  // Only the green state counts as online; failed, waiting and unknown words all clear the mark.
  if (FIecCom) FIecCom->Com().LinkOnline = FIecStatusImage == kIecImageOnline;
}

// The two switches are opposites: while a transfer runs it can be cancelled, but the grids take no
// edits, which a loaded image would overwrite.
void TSerialRoad::SetSerialTransferRunning(bool Running) {
  FActions.Cancel->setEnabled(Running);
  FGrids.SetGridsEnabled(!Running);
}

// Dropping the current file keeps a later save from putting the device's configuration into the
// file that was open. It comes first, so the calls after it already see a configuration without a
// file.
void TSerialRoad::ImageLoaded() {
  FDocument.SetCurrentFile(std::string(), 0);
  FFile.ConfigurationReplaced();
  FStatus.UpdateCaption();
  FDocument.RefreshGrids(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TSerialRoad::ReadConfiguration1Click() {
  // An edit still open in a grid is finished first, so that the question about saving takes it
  // into account. Only Cancel stops the read; the other answers go on.
  FDocument.FinishGridEdits();
  if (FFile.AskSaveBeforeRead() == mb::IDCANCEL) return;
  SetSerialTransferRunning(true);
  FIecCom->ReadSetup();
}

// Does not disable the grids itself, because the questions in IecGetData can still refuse the
// write. That method calls SetSerialTransferRunning once it hands over the words.
void TSerialRoad::WriteConfiguration1Click() {
  FDocument.FinishGridEdits();
  if (!FCheck.CheckBeforeWrite()) return;
  FDocument.GetSetupData()->SaveHistory().Medium = "COM";
  FIecCom->SetControllerNumber(1);
  // At this point the buffer holds the previous write's words, or none before the first write.
  // IecGetData fills it with the current configuration.
  FIecCom->WriteSetup(FSerialWriteBuffer, static_cast<int32_t>(FSerialWriteBuffer.size()));
}

void TSerialRoad::SendReset1Click() {
  FDocument.FinishGridEdits();
  TresetForm& form = ResetForm();
  if (form.exec() != QDialog::Accepted) return;
  const std::string text = form.ControllerText();
  unsigned number = 0;
  // The whole text has to be a decimal number no greater than 65535, otherwise controller 1 is
  // used. "12" gives 12, while "12a", "70000" and an empty text give 1. from_chars skips no
  // blanks, so " 5" gives 1 too.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
      number > UINT16_MAX) {
    number = 1;
  }
  FIecCom->SetControllerNumber(static_cast<uint16_t>(number));
  FIecCom->SendReset(form.Code());
}

// The link is stopped first, then the screen returns to its idle state at once, without waiting
// for a callback from the link.
void TSerialRoad::CancelActiveTransfer1Click() {
  FIecCom->Cancel();
  FGrids.SetGridsEnabled(true);
  FActions.Cancel->setEnabled(false);
  FView.ProgressBar1->setValue(0);
}

void TSerialRoad::Label50Click() {
  const TIecSettingsDialogGetter& getter = IecSettingsDialogGetter();
  if (QDialog* dialog = getter ? getter() : nullptr) dialog->show();
}

// Only starts the read. The reply arrives in IecTransferFinished as cIecReadHeader and sets the
// version limits that IecGetData checks before a write.
void TSerialRoad::ButtonUpdateKXDInfoClick() {
  FIecCom->ReadHeader();
}

void TSerialRoad::ButtonErrorInfoUpdateClick() {
  // The old text goes before the read starts: a read that times out is only logged, and would
  // otherwise leave the earlier errors on show as if they were current.
  if (Frame_KXDStatus1 != nullptr) Frame_KXDStatus1->ClearErrorInformation();
  FIecCom->ReadErrorInfo();
}

// ---------------------------------------------------------------------------------------------
// Events of the transfer

void TSerialRoad::IecGetData(TIecCom* /*Link*/, std::vector<uint16_t>& Data, int32_t& Length) {
  // Both outputs are emptied before the first check, so every early return below, whether a
  // refused question or a failed save, hands the link nothing to send.
  Data.clear();
  Length = 0;
  TGeneralConf& gen = FDocument.GetSetupData()->GetGeneralConf();
  const int lowest = gen.ImageHeaderBytes[cBINMinSetupByte];
  const int highest = gen.ImageHeaderBytes[cBINMaxSetupByte];
  // The ranges fail to overlap when one ends before the other begins. A device taking 4 to 6 is
  // refused, since 3 < 4; one taking 2 to 5 passes.
  if (kHighestSetupVersion < lowest || highest < kLowestSetupVersion) {
    FDocument.MessageBox(
        "The Device does not support this Configuration program. Please use the program that "
        "came with your Device or the program that came with firmware update.",
        "Device Version Mismatch", mb::MB_ICONERROR);
    return;
  }
  // Takes the newest version both sides know: a device maximum of 5 gives 3, a maximum of 2 gives
  // 2.
  const int version = std::min(kHighestSetupVersion, highest);
  // The && chain stops at its first false part, so the question appears only where the product
  // supports the feature and the disabling flag is 0.
  if (FProductSettings.IsSupported(1) && gen.DisableKxXmlGeneration == 0 &&
      FDocument.MessageBox("In Device XML generation enabled. Are You Sure?", "XML generation",
                           mb::MB_ICONWARNING | mb::MB_YESNO) != mb::IDYES) {
    return;
  }
  if (FDocument.MessageBox(
          "You are about to overwrite configuration in the device, this is irreversible. "
          "Are You Sure?",
          "About To Overwrite Configuration", mb::MB_ICONWARNING | mb::MB_YESNO) != mb::IDYES) {
    return;
  }
  // The loader/saver reports its own failures.
  if (!FLoaderSaver.SaveToImage(FSerialWriteBuffer, false, version)) return;
  // The size is known only once the image is built, so this question comes after the save. It
  // counts 16-bit words: the limit of 64000 is 128000 octets.
  if (FProductSettings.IsSupported(0) && FSerialWriteBuffer.size() > kLargeImageWords &&
      FDocument.MessageBox("Binary too large (over 64K), you should use SSH. Continue as is?",
                           "Too large configuration",
                           mb::MB_ICONWARNING | mb::MB_YESNO) != mb::IDYES) {
    return;
  }
  Data = FSerialWriteBuffer;
  Length = static_cast<int32_t>(FSerialWriteBuffer.size());
  // The grids are disabled only here, when nothing can refuse the write any more.
  SetSerialTransferRunning(true);
}

// The cases end in break and not in return, so the status frame below is refreshed after every
// state, errors included.
void TSerialRoad::IecChanged(TIecCom* Link) {
  TIecCom& link = *Link;
  switch (link.State) {
    case cIecResultOk:
      IecTransferFinished(link);
      break;
    case cIecResultError:
      FDocument.Log("Error", "Error occurred during writing/reading");
      break;
    case cIecResultReceiving:
      FDocument.Log("OK", "Unfinished reading");
      break;
    case cIecQueryRunning:
      // Writes, image reads and error information reads move the progress bar; a header read does
      // not.
      if (link.Sending() || (link.Receiving() && (link.ReadKind == cIecReadImage ||
                                                  link.ReadKind == cIecReadErrorInfo))) {
        // The maximum is at least 1, because a QProgressBar whose minimum and maximum are both 0
        // shows a busy animation instead of progress. It is set before the value, which is clamped
        // to it.
        FView.ProgressBar1->setMaximum(std::max(link.Length, 1));
        FView.ProgressBar1->setValue(std::clamp(link.Position, 0, FView.ProgressBar1->maximum()));
        FStatus.UpdateFormulaStatistics();
        FDocument.Log("OK", "Transfer in progress");
      }
      break;
    case TIecCom::cErrorInfoStarting:
      if (link.ReadKind == cIecReadErrorInfo &&
          FDocument.GetSetupData()->GetGeneralConf().GetFirmwareVersion() < kErrorInfoFirmware) {
        // Receiving ends before the message box opens, since a modal box lets timers go on
        // running. The version compared is the one stored in the general configuration, not one
        // asked for at this moment.
        link.SetReceiving(false);
        FDocument.MessageBox(
            "This version of " +
                FDocument.GetSetupData()->GetGeneralConf().GetFirmwareFamilyText() +
                " does not support Error Information reading.",
            QStringToAnsi(FStatus.ApplicationTitle()), mb::MB_OK);
      }
      break;
    default:
      FDocument.Log("Error", "Unknown error code returned from status check '" +
                                 std::to_string(link.State) + "', aborting");
      break;
  }
  // A frame not yet made shows the link's figures when its page first shows.
  if (Frame_KXDStatus1 != nullptr) Frame_KXDStatus1->ShowStatus(&link, FDocument.GetSetupData());
}

void TSerialRoad::IecTransferFinished(TIecCom& Link) {
  // A complete reply of at most 10 words is rejected before anything is loaded or stored. Error
  // information is exempt, because a short reply there is normal and means there were no errors.
  if (Link.ReadKind != cIecReadErrorInfo && Link.Length <= kSmallestImage &&
      Link.Position >= Link.Length) {
    FDocument.Log("Error", "Configuration size (" + std::to_string(Link.Length) +
                               ") invalid. Wrong device or settings?");
    SetSerialTransferRunning(false);
    return;
  }
  FView.ProgressBar1->setValue(std::clamp(Link.Position, 0, FView.ProgressBar1->maximum()));
  FStatus.UpdateFormulaStatistics();
  TGeneralConf& gen = FDocument.GetSetupData()->GetGeneralConf();
  const std::vector<uint16_t>& words = Link.Data;
  bool loadFailed = false;
  if (Link.Receiving() && Link.ReadKind == cIecReadImage) {
    // Uses the smaller of the length the link states and the words it holds; a negative length
    // counts as 0.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(Link.Length, 0)), words.size());
    // A copy of what came, little-endian as the BIN files are.
    const std::string folder = GetAppTempFolder();
    // The folder is joined without a separator, so it must end with one. The result of the write
    // is not looked at: a copy that fails does not stop the load.
    if (!folder.empty()) WriteFileAtomically(folder + "read.bin", BINGetBytes(words.data(), count));
    loadFailed = !FLoaderSaver.LoadFromImage(words.data(), count);
    // An image that was not read changed nothing.
    if (!loadFailed) ImageLoaded();
  } else if (Link.Receiving() && Link.ReadKind == cIecReadHeader) {
    // A device that does not answer the header request is treated as knowing setup version 1
    // alone, so a following write uses min(3, 1) = 1. The other fields are cleared so that nothing
    // of an earlier device remains.
    if (Link.TimedOut) {
      gen.SetSetupVer(1);
      gen.ImageHeaderBytes[cBINMinSetupByte] = 1;
      gen.ImageHeaderBytes[cBINMaxSetupByte] = 1;
      gen.SetFirmwareVersion(1);
      FStatus.SetLinkSoftwareVersion(0);
      for (int word : {cBINProtocolMaskUpWord, cBINProtocolMaskDownWord, cBINDigitalDepthWord,
                       cBINAnalogDepthWord, cBINCounterDepthWord}) {
        gen.ImageHeaderExtraWords[static_cast<std::size_t>(word)] = 0;
      }
      gen.ImageHeaderWords[cBINFirstErrorWord] = 0;
    } else {
      gen.SetSetupVer(WordAt(words, 7));
      // Word 8 packs both limits, the lowest version in its high octet and the highest in its low
      // one: 0x0103 means 1 to 3.
      gen.ImageHeaderBytes[cBINMinSetupByte] = static_cast<uint8_t>(WordAt(words, 8) >> 8);
      gen.ImageHeaderBytes[cBINMaxSetupByte] = static_cast<uint8_t>(WordAt(words, 8) & 0xFF);
      gen.SetFirmwareVersion(WordAt(words, 9));
      FStatus.SetLinkSoftwareVersion(WordAt(words, 9));
      gen.ImageHeaderExtraWords[cBINProtocolMaskUpWord] = WordAt(words, 10);
      gen.ImageHeaderExtraWords[cBINProtocolMaskDownWord] = WordAt(words, 11);
      gen.ImageHeaderExtraWords[cBINDigitalDepthWord] = WordAt(words, 16);
      gen.ImageHeaderExtraWords[cBINAnalogDepthWord] = WordAt(words, 17);
      gen.ImageHeaderExtraWords[cBINCounterDepthWord] = WordAt(words, 18);
      gen.ImageHeaderWords[cBINFirstErrorWord] = WordAt(words, 31);
    }
    FStatus.UpdateFormulaStatistics();
  } else if (Link.Receiving() && Link.ReadKind == cIecReadErrorInfo) {
    if (Link.TimedOut) {
      FDocument.Log("Error", "Error Information was not received");
    } else {
      FDocument.Log("OK", "Error Information Transferred");
      const std::size_t count =
          std::min(static_cast<std::size_t>(std::max(Link.Position, 0)), words.size());
      // Each word gives two octets, so four words or fewer mean no error, while five give 10
      // octets and are shown. The length is tested before the NULs are removed, as removing them
      // would change the count.
      std::string text = BINGetBytes(words.data(), count);
      std::string shown = "There were no Errors";
      if (text.size() > kNoErrorOctets) {
        // NULs, which a text box cannot show, are left out.
        std::erase(text, '\0');
        shown = "Software Version: " + std::to_string(gen.GetFirmwareVersion()) + "\n" + text;
      }
      // StatusFrame() makes the frame if its page was never opened, so the text is not lost.
      StatusFrame()->SetErrorInformation(AnsiToQString(shown));
      if (TFrame_Status* frame = FSession.SshStatusFrame(true)) frame->ShowInfo(shown);
    }
  } else if (Link.Sending()) {
    const TResetAfterSerialWriteOption& option = ResetAfterSerialWriteOption();
    if (option && option()) {
      const uint16_t v = gen.GetFirmwareVersion();
      // The comparison as a whole selects the code, since ?: binds more weakly than ||. Versions
      // 165 to 199 and from 295 up request 1, the others 2: 180 gives 1, 250 gives 2 and 300 gives
      // 1.
      Link.RequestReset((v > 164 && v < 200) || v > 294 ? 1 : 2);
    }
  }
  FView.ProgressBar1->setValue(0);
  // The loader has said why; a read it could not load is no success.
  if (loadFailed) {
    FDocument.Log("Error", "The configuration read from the device was not loaded");
  } else {
    FDocument.Log("OK", "Success");
  }
  SetSerialTransferRunning(false);
  if (AppSettings().Communication.KXFUSBInterface) {
    // After this handler: the restart waits for the threads and serves events meanwhile, which
    // must not poll this transfer again from inside its own poll.
    QTimer::singleShot(0, this, [] {
      // The timer has the road as its context object, so this is not run if the road is destroyed
      // first.
      if (const auto restart = LauncherIecLink().Restart) restart();
    });
  }
}

}  // namespace qor
