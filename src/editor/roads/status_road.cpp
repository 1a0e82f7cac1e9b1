// The editor's status bar, caption, progress, grid refresh and its answers to the events of the
// configuration document.

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>

#include <fmt/format.h>

#include "comm/ssh_session.h"
#include "editor/dialogs/log_form.h"
#include "editor/dialogs/progress_frames.h"
#include "editor/dialogs/status_bar.h"
#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_rows.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
#include "editor/roads/product_view.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "editor/roads/tools_road.h"
#include "formats/file_format.h"
#include "foundation/app_log.h"
#include "foundation/constants.h"
#include "foundation/device_info.h"
#include "foundation/integer_range.h"
#include "foundation/product_conf.h"
#include "foundation/progress.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Text after the last dot: "1.2.345" gives "345", a text without a dot comes back whole, and one
// ending in a dot gives an empty string.
std::string LastDotPart(const std::string& Text) {
  const size_t dot = Text.rfind('.');
  return dot == std::string::npos ? Text : Text.substr(dot + 1);
}

// Device information key of the software version.
constexpr int kInfoVersion = 3;
// This key and the next are read only for the mismatch warning, which names the connected device.
constexpr int kInfoProductName = 4;
constexpr int kInfoOrderCode = 5;

}  // namespace

// The constructor only sets the timers up. Log starts them on an error, and ClearMessage or
// errorTimerTimer stops them.
TStatusRoad::TStatusRoad(TEditorDocument& Document, TProductConfSettings& Product,
                         TProgressUpdater& ProgressUpdater, TEditorView& View,
                         const TEditorRoads& Roads)
    : FDocument(Document),
      FProductSettings(Product),
      FProgress(ProgressUpdater),
      FView(View),
      FRoads(Roads) {
  // The blink toggles twice a second and the error holds for ten seconds, so an undisturbed error
  // changes about twenty times before it stands still.
  errorBlinkTimer.setInterval(500);
  errorTimer.setInterval(10000);
  connect(&errorBlinkTimer, &QTimer::timeout, this, [this] { errorBlinkTimerTimer(); });
  connect(&errorTimer, &QTimer::timeout, this, [this] { errorTimerTimer(); });
}

// ---------------------------------------------------------------------------------------------
// Log and caption

void TStatusRoad::Log(std::string_view Kind, std::string_view Text) {
  // Any spelling of "error" reaches the log form and the log file, but only the exact "ERROR"
  // below takes over the status bar. "Error" is logged and then shown like an ordinary message.
  if (LowerCase(Kind) == "error") {
    GetLogForm()->AddLine("ERROR", Text);
    AppLogFile().LogError("General", Text);
  }
  if (Kind == "ERROR") {
    // While this is false, ordinary messages are dropped from the status bar, not queued, so they
    // can't overwrite the blinking error. Another "ERROR" does replace it, and starting the
    // running timers again gives the new text its full ten seconds.
    FMessagesShown = false;
    errorTimer.start();
    errorBlinkTimer.start();
    FView.StatusBar1->SetPanelText(0, AnsiToQString(Kind));
    FView.StatusBar1->SetPanelText(1, AnsiToQString(Text));
    FLastError = std::string(Text);
  } else if (FMessagesShown) {
    FView.StatusBar1->SetPanelText(0, AnsiToQString(Kind));
    FView.StatusBar1->SetPanelText(1, AnsiToQString(Text));
  }
}

// Ends an error early: with the timers stopped, no later tick can bring the old text back, and
// ordinary messages are let through again.
void TStatusRoad::ClearMessage() {
  errorTimer.stop();
  errorBlinkTimer.stop();
  FMessagesShown = true;
  FLastError.clear();
  FView.StatusBar1->SetPanelText(0, QString());
  FView.StatusBar1->SetPanelText(1, QString());
}

QString TStatusRoad::StatusPanelText(int Panel) const {
  return FView.StatusBar1->PanelText(Panel);
}

QString TStatusRoad::StatusMessage() const {
  // During the blink the panel is empty half of the time, so the stored text is returned instead
  // of what the panel shows at that moment.
  if (errorBlinkTimer.isActive()) return AnsiToQString(FLastError);
  return FView.StatusBar1->PanelText(1);
}

// The panel's own text is the blink state: filled becomes empty, and empty becomes the stored
// error again.
void TStatusRoad::errorBlinkTimerTimer() {
  if (!FView.StatusBar1->PanelText(1).isEmpty()) {
    FView.StatusBar1->SetPanelText(1, QString());
  } else {
    FView.StatusBar1->SetPanelText(1, AnsiToQString(FLastError));
  }
}

// The interval timer would fire again every ten seconds, so it stops itself here. The blink may
// have ended on its empty phase, hence the text is written once more. It then stays until another
// message replaces it or ClearMessage removes it.
void TStatusRoad::errorTimerTimer() {
  errorTimer.stop();
  errorBlinkTimer.stop();
  FMessagesShown = true;
  FView.StatusBar1->SetPanelText(1, AnsiToQString(FLastError));
}

void TStatusRoad::UpdateCaption(const std::string& FileName) {
  // An empty name means "only redraw the caption": the document keeps its current file. A given
  // name replaces the file name but leaves the file kind as it was.
  if (!FileName.empty()) FDocument.SetCurrentFile(FileName, FDocument.CurrentFileKind());
  const std::string& fileName = FDocument.CurrentFileName();
  const std::string code = FProductSettings.GetProductCode();
  std::string title = code + " Setup";
  std::string caption = title + " - " + fileName;
  // With this capability the window caption also carries the SSH host, and the application title
  // becomes product type and host instead of code and "Setup".
  if (FProductSettings.IsSupported(19)) {
    const std::string host = FRoads.Ssh->SshHost();
    caption = code + " Setup" + " - " + host + " - " + fileName;
    const uint8_t type = FProductSettings.ProductType;
    // The type is clamped to the table's last entry, so a product type beyond the table still gets
    // a name and never reads past its end.
    title = std::string(ProductTypeNames[std::min<size_t>(type, ProductTypeNames.size() - 1)]) +
            " - " + host;
  }
  const TKXSetupData* setup = FDocument.GetSetupData();
  if (setup != nullptr && setup->IsModified()) caption += " *";
  FView.Window->setWindowTitle(AnsiToQString(caption));
  FApplicationTitle = AnsiToQString(title);
  // The title is also kept as an application property, where code without access to this road can
  // read it.
  qApp->setProperty("qorApplicationTitle", FApplicationTitle);
}

// ---------------------------------------------------------------------------------------------
// Status bar

void TStatusRoad::UpdateStatusBar() {
  TKXSetupData* setup = FDocument.GetSetupData();
  // Nothing is computed for a hidden window, so the bar needs another call once the window is
  // shown.
  if (!FView.Window->isVisible() || setup == nullptr) return;
  const TLinuxDeviceInfo* info = FDocument.GetDeviceInfo();
  // The device's own word only: the configuration's firmware number is the layout its image is
  // written for (0 in a new one, 1171 in most images), whatever software the device runs.
  std::string software = info != nullptr ? info->GetValue(kInfoVersion) : std::string();
  // The version learned from the link stands in only when the device information gives none; 0
  // means the link has reported none either.
  if (software.empty() && FLinkSoftwareVersion != 0) {
    software = std::to_string(FLinkSoftwareVersion);
  }

  const std::string deviceCode = info != nullptr ? info->GetProductCode() : "";
  uint8_t deviceType = GetProductType(deviceCode);
  // The core files a code it cannot place ("Unknown") under no product: here it is a device
  // that answered but could not be told.
  if (deviceType == 8 && !deviceCode.empty()) deviceType = 9;
  const uint8_t confType = setup->GetProductType();
  // Type 8 stands for no known device and never warns. Otherwise the product codes must be equal,
  // with one exception: a type 6 device accepts a configuration of type 5 or 6 even when the codes
  // differ.
  const bool mismatch = deviceType != 8 && FProductSettings.GetProductCode() != deviceCode &&
                        !(deviceType == 6 && (confType == 5 || confType == 6));
  if (mismatch) {
    // Converting needs a known target, so the button is hidden for type 9, the device that
    // answered but could not be identified.
    FView.BitBtn_convert->setVisible(deviceType != 9 && info != nullptr);
    const std::string caption = FProductSettings.GetProductCaption();
    if (deviceType == 9) {
      FView.LabelWarning->setText(AnsiToQString(fmt::format(
          "WARNING: {} configurer opened, but Device connected cant be identified", caption)));
    } else {
      const std::string orderCode = info->GetValue(kInfoOrderCode);
      FView.LabelWarning->setText(AnsiToQString(fmt::format(
          "WARNING: device mismatch, {} configurer opened, but Device connected is {}{}", caption,
          info->GetValue(kInfoProductName),
          orderCode.empty() ? std::string() : fmt::format(" ({})", orderCode))));
      FView.BitBtn_convert->setText(AnsiToQString(fmt::format(" Convert to {}", deviceCode)));
    }
  }
  // Set on each pass, so the warning disappears by itself once device and configuration agree
  // again.
  FView.Panel_Info2->setVisible(mismatch);

  const std::string build = "qor: " + LastDotPart(AppSettings().ProgramVersion);
  const QString version =
      AnsiToQString(software.empty() ? build : fmt::format("{}; SW: {}", build, software));
  FView.StatusBar1->SetPanelText(3, version);
  // The version panel is as wide as its text plus 30 pixels, and the message panel takes what
  // remains. With a window of 1000 and a text of 150, the version panel gets 180 and the message
  // panel 1000 - 180 - 215 = 605. The floor of 10 keeps the width positive in a narrow window.
  const int versionWidth = FView.StatusBar1->fontMetrics().horizontalAdvance(version) + 30;
  FView.StatusBar1->SetPanelWidth(3, versionWidth);
  FView.StatusBar1->SetPanelWidth(1, std::max(FView.Window->width() - versionWidth - 215, 10));
}

void TStatusRoad::UpdateFormulaStatistics() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  int total = 0;
  for (int i = 0; i < setup->GetFrmObjCount(); ++i) {
    // Indexes without a formula object are skipped and add nothing to the total.
    if (const ObjektFrm* formula = setup->GetFormulaObject(i)) {
      total += formula->GetMemberCount();
    }
  }
  // The sum of all formula members is written into the configuration's image header, so this
  // method changes the data and not just the display. The header word has 16 bits and keeps the
  // total modulo 65536.
  setup->GetGeneralConf().ImageHeaderExtraWords[TGeneralConf::kFormulaCounterWord] =
      static_cast<uint16_t>(total);
  UpdateStatusBar();
  FRoads.Session->ShowStatusFrames();
  FRoads.Tools->UpdateWwwButton();
}

// ---------------------------------------------------------------------------------------------
// Progress

void TStatusRoad::OnProgress(float Position) {
  // Position is a fraction of the whole: 0.75 sets the bar to 75. The value is set on every call;
  // only the painting below is limited.
  FView.ProgressBar1->setValue(static_cast<int>(Position * 100));
  // A load runs without the event loop: the bar is painted here, but not more often than the
  // eye can follow.
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastProgressPaint >= std::chrono::milliseconds(100)) {
    FLastProgressPaint = now;
    if (FView.ProgressBar1->isVisible()) FView.ProgressBar1->repaint();
  }
}

void TStatusRoad::ShowProgressPanel() {
  TFrame_ProgressInfo* frame = FRoads.Ssh->Frame_ProgressInfo1;
  // The panel gets the largest of its current height, its size hint and the frame's height, cut to
  // the common maximum. The frame is null until a transfer first needs it, and then doesn't count.
  int wanted = std::max(FView.Panel_Info->height(), FView.Panel_Info->sizeHint().height());
  if (frame != nullptr) wanted = std::max(wanted, frame->PanelHeight);
  wanted = std::min(wanted, cInfoPanelMaxHeight);
  // HideProgressPanel leaves the maximum at 1, so it has to be raised again before the panel can
  // grow.
  FView.Panel_Info->setMaximumHeight(cInfoPanelMaxHeight);
  FView.Panel_Info->setMinimumHeight(wanted);
  FProgressShown = true;
  FView.Splitter_Info->handle(1)->setEnabled(FProductSettings.IsSupported(0));
  // Without the remote check there is no MD5 step to wait for.
  if (frame != nullptr && TSSHCom::Instance().Archive().Verify == 0)
    frame->SetStepState(QStringLiteral("MD5"), 5, QString());
}

void TStatusRoad::HideProgressPanel() {
  TFrame_ProgressInfo* frame = FRoads.Ssh->Frame_ProgressInfo1;
  // The minimum set by ShowProgressPanel has to go first, or it would contradict the small maximum
  // set next.
  FView.Panel_Info->setMinimumHeight(0);
  // Else the splitter keeps the frame's own minimum height for the panel.
  FView.Panel_Info->setMaximumHeight(1);
  // The splitter shares its space in proportion to these numbers, so the first pane gets
  // practically all of it.
  FView.Splitter_Info->setSizes({10000, 1});
  if (frame != nullptr) frame->StopProgressTimer();
  FProgressShown = false;
}

void TStatusRoad::SetProgressStep(const std::string& Name, int State, const std::string& Text) {
  TFrame_ProgressInfo* frame = FRoads.Ssh->Frame_ProgressInfo1;
  // Steps that arrive before the panel is shown or after it is hidden are dropped, not kept for
  // the next showing.
  if (FProgressShown && frame != nullptr)
    frame->SetStepState(AnsiToQString(Name), State, AnsiToQString(Text));
}

// ---------------------------------------------------------------------------------------------
// Grids

void TStatusRoad::FillPortGrid() {
  TGridRules* rules = FRoads.Session->GridRules();
  // Without grid rules the grid stays as it is; FillDeviceGrid does the same.
  if (rules == nullptr) return;
  // The events stay unbound while the grid is rebuilt.
  rules->HookPortGridEvents(FView.portConf, false);
  FView.portConf->SetCellTextProvider(nullptr);
  rules->BuildPortGrid(FView.portConf);
  rules->HookPortGridEvents(FView.portConf, true);
}

void TStatusRoad::FillDeviceGrid() {
  TGridRules* rules = FRoads.Session->GridRules();
  if (rules == nullptr) return;
  rules->HookDeviceGridEvents(FView.deviceConf, false);
  FView.deviceConf->SetCellTextProvider(nullptr);
  rules->BuildDeviceGrid(FView.deviceConf);
  rules->HookDeviceGridEvents(FView.deviceConf, true);
}

void TStatusRoad::FillObjectGrid() {
  FDeviceColumnsMoved = false;
  // Needs a loaded configuration; RefreshGrids has checked that before it calls here.
  TKXSetupData& setup = *FDocument.GetSetupData();
  TDataToGridObjects* binder = FRoads.Session->ObjectsBinder();
  FView.objectConf->SetCellTextProvider(nullptr);
  // Product type 6 shows no groups.
  binder->TreeMode = FRoads.Product->GroupObjects() && setup.GetProductType() != 6;
  // The fill may advance the progress by 0.4 over all devices, which is the stretch from 0.35 to
  // 0.75 that RefreshGrids leaves for it.
  FProgress.SetStep(setup.GetDevCount(), 0.4f);
  binder->Fill(setup, &FProgress);
}

void TStatusRoad::FillFormulaGrid() {
  FView.formulaConf->SetCellTextProvider(nullptr);
  TKXSetupData& setup = *FDocument.GetSetupData();
  // The same arrangement for formulas: 0.1 covers the way from 0.75 to 0.85.
  FProgress.SetStep(setup.GetFrmObjCount(), 0.1f);
  FRoads.Session->FormulasBinder()->Fill(setup, &FProgress);
}

// Rebuilds one grid, or with null all four, and then also syncs the views and loads the I/O
// frames. Old record pointers are dropped first, before the first progress step can cause a paint;
// only then are edits finished and the grids filled.
void TStatusRoad::RefreshGrids(TQorGrid* Grid) {
  if (FDocument.GetSetupData() == nullptr) return;
  TDataToGridObjects* objects = FRoads.Session->ObjectsBinder();
  TDataToGridFormulas* formulas = FRoads.Session->FormulasBinder();
  // Ports and devices may have gone since the last fill: the progress bar's paint must not reach
  // them through the grids' cells.
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf}) {
    if (Grid == nullptr || Grid == grid) grid->ClearObjects();
  }
  // So may objects and formulas: their rows hold the records themselves.
  if (objects != nullptr && (Grid == nullptr || Grid == FView.objectConf))
    objects->ClearRowObjects();
  if (formulas != nullptr && (Grid == nullptr || Grid == FView.formulaConf))
    formulas->ClearRowObjects();
  FProgress.Start();
  FProgress.SetPosition(0);
  if (Grid == nullptr) FRoads.File->SyncViewsFromConfiguration();
  // Open cell edits are ended while the grids still have their old layout, before the rebuild
  // changes the rows under them.
  FDocument.FinishGridEdits();

  FProgress.SetPosition(0.05f);
  if (Grid == nullptr || Grid == FView.portConf) {
    FView.portConf->BeginUpdate();
    FillPortGrid();
    FView.portConf->EndUpdate();
    FView.portConf->AutoSizeColumns();
  }
  FProgress.SetPosition(0.2f);
  if (Grid == nullptr || Grid == FView.deviceConf) {
    FView.deviceConf->BeginUpdate();
    FillDeviceGrid();
    FView.deviceConf->EndUpdate();
    FView.deviceConf->AutoSizeColumns();
  }
  FProgress.SetPosition(0.35f);
  // A binder's fill ends its grid's update and fits its widths itself.
  if (Grid == nullptr || Grid == FView.objectConf) FillObjectGrid();
  FProgress.SetPosition(0.75f);
  if (Grid == nullptr || Grid == FView.formulaConf) FillFormulaGrid();
  // The remembered cell belongs to the layout before the rebuild and may now denote another
  // record.
  FDocument.GridSettings().ClickedCell.Clear();
  FProgress.SetPosition(0.85f);
  if (Grid == nullptr) FRoads.Session->LoadIOFrames();
  UpdateFormulaStatistics();
  FProgress.SetPosition(0.95f);
  // Comes after the fill because the nodes can only be restored on rows that exist.
  if (Grid == nullptr || Grid == FView.objectConf) objects->RestoreNodes();
  FProgress.Finish();
  FView.ProgressBar1->setValue(0);
}

void TStatusRoad::RefreshLinuxView() {
  if (FView.LinuxConfFrame1 != nullptr) FView.LinuxConfFrame1->RefreshView();
}

void TStatusRoad::ShowDeviceObjects(Device& Dev) {
  TDataToGridObjects* objects = FRoads.Session->ObjectsBinder();
  if (objects != nullptr) {
    TKXSetupData& setup = *FDocument.GetSetupData();
    // The expanded state is kept in two places, the binder's nodes and the grid, so both are
    // collapsed before the one device is opened. The same pair is set again for that device below.
    for (int i = 0; i < setup.GetDevCount(); ++i) objects->SetNodeExpanded(*setup.GetDev(i), false);
    FView.objectConf->ContractAll();
  }
  FView.confPages->setCurrentWidget(FView.objectConfPage);
  if (objects != nullptr && objects->TreeMode) {
    // A negative row means the device has no node in the grid; the page is still shown, with
    // everything collapsed.
    const int row = objects->GetNodeRow(Dev);
    if (row >= 0) {
      FView.objectConf->ExpandNode(row);
      objects->SetNodeExpanded(Dev, true);
    }
  }
}

void TStatusRoad::SetGridsEnabled(bool Enabled) {
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf})
    grid->setEnabled(Enabled);
}

int TStatusRoad::MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags) {
  return ShowMessageBox(FView.Window, Text, Caption, Flags);
}

int TStatusRoad::AskYesNo(std::string_view Text, std::string_view Caption) {
  // The second button is the default, so pressing Enter at once answers No.
  return MessageBox(Text, Caption, mb::MB_ICONWARNING | mb::MB_YESNO | mb::MB_DEFBUTTON2);
}

// ---------------------------------------------------------------------------------------------
// Document events

void TStatusRoad::ResetGridViews() {
  // The grids must not keep pointers to records that are about to go.
  if (TDataToGridObjects* objects = FRoads.Session->ObjectsBinder()) objects->ForgetFillAnchor();
  if (TDataToGridFormulas* formulas = FRoads.Session->FormulasBinder())
    formulas->ForgetFillAnchor();
  // A remembered click would otherwise point into rows that the loop below removes.
  FDocument.GridSettings().ClickedCell.Clear();
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf}) {
    grid->BeginUpdate();
    grid->ClearObjects();
    // Shrinks only: 40 rows become 2, while a grid with 1 row keeps it. The columns follow the
    // same rule.
    grid->SetRowCount(std::min(grid->RowCount(), 2));
    grid->SetColCount(std::min(grid->ColCount(), 2));
    grid->EndUpdate();
  }
}

// Marks the configuration modified, refills the grid that shows the changed kind and scrolls to
// the changed record. A kind without a grid of its own refreshes everything. A configuration must
// be loaded.
void TStatusRoad::ConfigurationChanged(int Kind, int Index) {
  TQorGrid* grid = nullptr;
  switch (Kind) {
    case kx_ckPorts:
      grid = FView.portConf;
      break;
    case kx_ckDevices:
      grid = FView.deviceConf;
      break;
    case kx_ckObjects:
      grid = FView.objectConf;
      break;
    case kx_ckFormulas:
      grid = FView.formulaConf;
      break;
    default:
      break;
  }
  FDocument.GetSetupData()->SetModified(true);
  if (grid != nullptr) {
    // This outer update encloses the one RefreshGrids makes for the port and device grids, and
    // ends before the scrolling, which needs the finished layout.
    grid->BeginUpdate();
    RefreshGrids(grid);
    grid->EndUpdate();
    if (Kind == kx_ckPorts || Kind == kx_ckDevices) {
      // Index counts from 0 and the grid's first line is not a record, so index 4 is at 5.
      // Formulas run along the other axis, which is why their index is the second argument below.
      // Objects are not scrolled to.
      grid->ScrollToCell(Index + 1, 1, true);
    } else if (Kind == kx_ckFormulas) {
      grid->ScrollToCell(1, Index + 1, true);
    }
  } else {
    RefreshGrids(nullptr);
  }
  UpdateFormulaStatistics();
}

bool TStatusRoad::ConfirmDeletion(int Kind, int Count, int First) {
  // Nothing to delete counts as a refusal, and no question is shown.
  if (Count <= 0) return false;
  TIntegerRange range;
  // First counts from 0 but the user sees numbers from 1: First 2 with Count 3 gives "3..5". The
  // range object then decides how that is written in the question.
  range.SetText(fmt::format("{}..{}", First + 1, First + Count));
  const std::string items = range.GetText();
  std::string text;
  std::string caption;
  switch (Kind) {
    case kx_ckPorts:
      text = Count == 1 ? "Port " + items + " is about to be deleted. Are you sure?"
                        : "Ports " + items + " are about to be deleted. Are you sure?";
      caption = "About to delete ports";
      break;
    case kx_ckDevices:
      text = Count == 1 ? "Device " + items +
                              " and all it's objects are about to be deleted. Are you sure?"
                        : "Devices " + items +
                              " and all their objects are about to be deleted. Are you sure?";
      caption = "About to delete devices";
      break;
    case kx_ckObjects:
      text = Count == 1 ? "About to erase 1 Object. Are You Sure?"
                        : fmt::format("About to erase {} Objects. Are You Sure?", Count);
      caption = "Erasing Objects";
      break;
    default:
      // Other kinds, formulas among them, are deleted without a question.
      return true;
  }
  return FDocument.AskYesNo(text, caption) == mb::IDYES;
}

void TStatusRoad::SetupVersionChanged() {
  // The SSH settings dialog and the session's tar.xz mode come with the device roads.
  FView.confPages->setTabVisible(FView.confPages->indexOf(FView.TabSheet_LinuxConf),
                                 FProductSettings.IsSupported(9));
}

}  // namespace qor
