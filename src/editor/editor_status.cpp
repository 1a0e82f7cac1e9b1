// The editor's status bar, caption, progress, grid refresh and its answers to the events of the
// configuration document.

#include <QApplication>
#include <QFontMetrics>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>

#include <fmt/format.h>

#include "comm/ssh_session.h"
#include "editor/editor_form.h"
#include "editor/editor_interfaces.h"
#include "editor/grid.h"
#include "editor/grid_rows.h"
#include "editor/log_form.h"
#include "editor/progress_frames.h"
#include "editor/qt_services.h"
#include "editor/status_bar.h"
#include "editor/table_binders.h"
#include "formats/file_format.h"
#include "foundation/app_log.h"
#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"

namespace qor {

namespace {

QString Q(std::string_view Text) {
  return AnsiToQString(Text);
}

// "1.2.345" gives "345"; a text without a dot comes back whole, and one that ends in a dot gives
// an empty string.
std::string LastDotPart(const std::string& Text) {
  const size_t dot = Text.rfind('.');
  return dot == std::string::npos ? Text : Text.substr(dot + 1);
}

// Device information key of the software version.
constexpr int kInfoVersion = 3;
constexpr int kInfoProductName = 4;
constexpr int kInfoOrderCode = 5;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Log and caption

void TMainform_kxd::Log(std::string_view Kind, std::string_view Text) {
  // Any spelling of the word goes to the log form and the log file. Only the exact "ERROR" tested
  // below also takes over the status bar; "Error" appears there like an ordinary message.
  if (LowerCase(Kind) == "error") {
    GetLogForm()->AddLine("ERROR", Text);
    AppLogFile().LogError("General", Text);
  }
  if (Kind == "ERROR") {
    // Holds back ordinary messages in the status bar until errorTimer ends, so the error is not
    // overwritten at once. The text is kept in FLastError because the blinking clears the panel
    // and has to restore it.
    FMessagesShown = false;
    errorTimer.start();
    errorBlinkTimer.start();
    StatusBar1->SetPanelText(0, Q(Kind));
    StatusBar1->SetPanelText(1, Q(Text));
    FLastError = std::string(Text);
  } else if (FMessagesShown) {
    StatusBar1->SetPanelText(0, Q(Kind));
    StatusBar1->SetPanelText(1, Q(Text));
  }
}

QString TMainform_kxd::StatusPanelText(int Panel) const {
  return StatusBar1->PanelText(Panel);
}

// Blinks by turns: a panel with text is emptied, an empty one gets the last error again.
void TMainform_kxd::errorBlinkTimerTimer() {
  if (!StatusBar1->PanelText(1).isEmpty()) {
    StatusBar1->SetPanelText(1, QString());
  } else {
    StatusBar1->SetPanelText(1, Q(FLastError));
  }
}

void TMainform_kxd::errorTimerTimer() {
  errorTimer.stop();
  errorBlinkTimer.stop();
  FMessagesShown = true;
  // The blinking may have stopped on the empty half, so the text is put back. It stays until the
  // next message, which is allowed again from here on.
  StatusBar1->SetPanelText(1, Q(FLastError));
}

// An empty FileName keeps the name shown before, so the caption can be composed again just to
// update the modified mark or the host.
void TMainform_kxd::UpdateCaption(const std::string& FileName) {
  if (!FileName.empty()) FFileName = FileName;
  const std::string code = FProductSettings->GetProductCode();
  std::string title = code + " Setup";
  std::string caption = title + " - " + FFileName;
  if (FProductSettings->IsSupported(19)) {
    const std::string& host = FSshHost;
    caption = code + " Setup" + " - " + host + " - " + FFileName;
    const uint8_t type = FProductSettings->ProductType;
    // A type beyond the end of the name table takes the table's last entry instead of reading past
    // it.
    title = std::string(ProductTypeNames[std::min<size_t>(type, ProductTypeNames.size() - 1)]) +
            " - " + host;
  }
  if (FSetupData && FSetupData->IsModified()) caption += " *";
  setWindowTitle(Q(caption));
  FApplicationTitle = Q(title);
  qApp->setProperty("qorApplicationTitle", FApplicationTitle);
}

// ---------------------------------------------------------------------------------------------
// Status bar

void TMainform_kxd::UpdateStatusBar() {
  // The panel widths below come from the window's width, so the work waits until the window is
  // visible and a configuration is there.
  if (!isVisible() || !FSetupData) return;
  std::string software = std::to_string(FSetupData->GetGeneralConf().GetFirmwareVersion());
  if (FProductSettings->IsSupported(9)) {
    // Here the version is that of the connected device and not the one in the configuration.
    // Without a device, or with an empty answer, a question mark is shown.
    software = FDeviceInfo != nullptr ? FDeviceInfo->GetValue(kInfoVersion) : "";
    if (software.empty()) software = "?";
  }

  const std::string deviceCode = FDeviceInfo != nullptr ? FDeviceInfo->GetProductCode() : "";
  uint8_t deviceType = GetProductType(deviceCode);
  // The core files a code it cannot place ("Unknown") under no product: here it is a device
  // that answered but could not be told.
  if (deviceType == 8 && !deviceCode.empty()) deviceType = 9;
  const uint8_t confType = FSetupData->GetProductType();
  // Type 8 means there is no device to compare with, so no warning appears. Otherwise the product
  // codes must agree, except that a device of type 6 also accepts a configuration of type 5 or 6.
  const bool mismatch = deviceType != 8 && FProductSettings->GetProductCode() != deviceCode &&
                        !(deviceType == 6 && (confType == 5 || confType == 6));
  if (mismatch) {
    // Converting needs a known target, so the button is hidden for type 9, a device that could not
    // be told.
    BitBtn_convert->setVisible(deviceType != 9 && FDeviceInfo != nullptr);
    const std::string caption = FProductSettings->GetProductCaption();
    if (deviceType == 9) {
      LabelWarning->setText(Q(fmt::format(
          "WARNING: {} configurer opened, but Device connected cant be identified", caption)));
    } else {
      const std::string orderCode = FDeviceInfo->GetValue(kInfoOrderCode);
      LabelWarning->setText(Q(fmt::format(
          "WARNING: device mismatch, {} configurer opened, but Device connected is {}{}", caption,
          FDeviceInfo->GetValue(kInfoProductName),
          orderCode.empty() ? std::string() : fmt::format(" ({})", orderCode))));
      BitBtn_convert->setText(Q(fmt::format(" Convert to {}", deviceCode)));
    }
  }
  // Also hides the panel again once the codes agree or the device is gone; the label keeps its old
  // text unseen.
  Panel_Info2->setVisible(mismatch);

  const QString version = Q(fmt::format("qor: {}; SW: {}",
                                        LastDotPart(AppSettings().ProgramVersion), software));
  StatusBar1->SetPanelText(3, version);
  const int versionWidth = StatusBar1->fontMetrics().horizontalAdvance(version) + 30;
  StatusBar1->SetPanelWidth(3, versionWidth);
  // The message panel gets what the others leave. With a window of 1000 pixels and a version text
  // of 150, the version panel takes 180 and this one 605; a narrow window still leaves it 10.
  StatusBar1->SetPanelWidth(1, std::max(width() - versionWidth - 215, 10));
  // The progress bar lies over panel 2, whose place depends on the widths set above, so it is
  // positioned last.
  ProgressBar1->setGeometry(StatusBar1->PanelRect(2));
}

// Adds up the members of all formulas and stores the sum in a word of the configuration's image
// header. It has to run after each change of formulas; RefreshGrids does so on every refresh.
void TMainform_kxd::UpdateFormulaStatistics() {
  if (!FSetupData) return;
  int total = 0;
  for (int i = 0; i < FSetupData->GetFrmObjCount(); ++i) {
    if (const ObjektFrm* formula = FSetupData->GetFormulaObject(i)) {
      total += formula->GetMemberCount();
    }
  }
  // The header word has 16 bits, so only the low 16 bits of the sum are stored.
  FSetupData->GetGeneralConf().ImageHeaderExtraWords[TGeneralConf::kFormulaCounterWord] =
      static_cast<uint16_t>(total);
  UpdateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Progress

void TMainform_kxd::OnProgress(float Position) {
  // Position runs from 0 to 1 and the bar from 0 to 100, with fractions cut off: 0.5 gives 50.
  ProgressBar1->setValue(static_cast<int>(Position * 100));
  // A load runs without the event loop: the bar is painted here, but not more often than the
  // eye can follow.
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastProgressPaint >= std::chrono::milliseconds(100)) {
    FLastProgressPaint = now;
    if (ProgressBar1->isVisible()) ProgressBar1->repaint();
  }
}

void TMainform_kxd::ShowProgressPanel() {
  // The panel takes the largest of its present height, its preferred height and the height the
  // progress frame asks for, limited to cInfoPanelMaxHeight.
  int wanted = std::max(Panel_Info->height(), Panel_Info->sizeHint().height());
  if (Frame_ProgressInfo1 != nullptr) wanted = std::max(wanted, Frame_ProgressInfo1->PanelHeight);
  wanted = std::min(wanted, cInfoPanelMaxHeight);
  // HideProgressPanel leaves a maximum of 1, so the maximum is raised before the minimum is set.
  Panel_Info->setMaximumHeight(cInfoPanelMaxHeight);
  Panel_Info->setMinimumHeight(wanted);
  FProgressShown = true;
  Splitter_Info->handle(1)->setEnabled(FProductSettings->IsSupported(0));
  // Without the remote check there is no MD5 step to wait for.
  if (Frame_ProgressInfo1 != nullptr && TSSHCom::Instance().Archive().Verify == 0)
    Frame_ProgressInfo1->SetStepState(QStringLiteral("MD5"), 5, QString());
}

void TMainform_kxd::HideProgressPanel() {
  Panel_Info->setMinimumHeight(0);
  // Else the splitter keeps the frame's own minimum height for the panel.
  Panel_Info->setMaximumHeight(1);
  Splitter_Info->setSizes({10000, 1});
  if (Frame_ProgressInfo1 != nullptr) Frame_ProgressInfo1->StopProgressTimer();
  // From here on SetProgressStep ignores its calls until the panel is shown again.
  FProgressShown = false;
}

void TMainform_kxd::SetProgressStep(const std::string& Name, int State, const std::string& Text) {
  if (FProgressShown && Frame_ProgressInfo1 != nullptr)
    Frame_ProgressInfo1->SetStepState(AnsiToQString(Name), State, AnsiToQString(Text));
}

// ---------------------------------------------------------------------------------------------
// Grids

void TMainform_kxd::FillPortGrid() {
  // The events stay unbound while the grid is rebuilt.
  HookPortGridEvents(portConf, false);
  // The text provider is taken off as well, so that no cell asks for its text while the columns
  // and rows are being built.
  portConf->SetCellTextProvider(nullptr);
  BuildPortGrid(portConf);
  HookPortGridEvents(portConf, true);
}

void TMainform_kxd::FillDeviceGrid() {
  HookDeviceGridEvents(deviceConf, false);
  deviceConf->SetCellTextProvider(nullptr);
  BuildDeviceGrid(deviceConf);
  HookDeviceGridEvents(deviceConf, true);
}

void TMainform_kxd::FillObjectGrid() {
  FDeviceColumnsMoved = false;
  objectConf->SetCellTextProvider(nullptr);
  // Product type 6 shows no groups.
  FObjectsBinder->TreeMode = FGroupObjects && FSetupData->GetProductType() != 6;
  // The step covers 0.4 of the bar, spread over the devices. It matches the stretch from 0.35 to
  // 0.75 that RefreshGrids leaves for the objects; a change to one needs the other.
  FProgress.SetStep(FSetupData->GetDevCount(), 0.4f);
  FObjectsBinder->Fill(*FSetupData, &FProgress);
}

void TMainform_kxd::FillFormulaGrid() {
  formulaConf->SetCellTextProvider(nullptr);
  // The formulas share 0.1 of the bar, the stretch from 0.75 to 0.85 in RefreshGrids.
  FProgress.SetStep(FSetupData->GetFrmObjCount(), 0.1f);
  FFormulasBinder->Fill(*FSetupData, &FProgress);
}

// Refills one grid, or all of them for null. Pointers to records are dropped first, since painting
// can happen at any progress step, and only then are the grids filled in turn with the progress
// moving on.
void TMainform_kxd::RefreshGrids(TQorGrid* Grid) {
  if (!FSetupData) return;
  // Ports and devices may have gone since the last fill: the progress bar's paint must not reach
  // them through the grids' cells.
  for (TQorGrid* grid : {portConf, deviceConf}) {
    if (Grid == nullptr || Grid == grid) grid->ClearObjects();
  }
  // So may objects and formulas: their rows hold the records themselves.
  if (FObjectsBinder && (Grid == nullptr || Grid == objectConf)) FObjectsBinder->ClearRowObjects();
  if (FFormulasBinder && (Grid == nullptr || Grid == formulaConf)) FFormulasBinder->ClearRowObjects();
  FProgress.Start();
  FProgress.SetPosition(0);
  // Only a full refresh brings the other views in line with the configuration; refreshing one grid
  // leaves them alone.
  if (Grid == nullptr) SyncViewsFromConfiguration();
  FinishGridEdits();

  FProgress.SetPosition(0.05f);
  if (Grid == nullptr || Grid == portConf) {
    portConf->BeginUpdate();
    FillPortGrid();
    portConf->EndUpdate();
    // The widths are fitted after the update has ended, when the new texts are in place.
    portConf->AutoSizeColumns();
  }
  FProgress.SetPosition(0.2f);
  if (Grid == nullptr || Grid == deviceConf) {
    deviceConf->BeginUpdate();
    FillDeviceGrid();
    deviceConf->EndUpdate();
    deviceConf->AutoSizeColumns();
  }
  FProgress.SetPosition(0.35f);
  // A binder's fill ends its grid's update and fits its widths itself.
  if (Grid == nullptr || Grid == objectConf) FillObjectGrid();
  FProgress.SetPosition(0.75f);
  if (Grid == nullptr || Grid == formulaConf) FillFormulaGrid();
  // The clicked cell may point to a record that is gone or to a row that now shows another one.
  FGridSettings->ClickedCell.Clear();
  FProgress.SetPosition(0.85f);
  // The I/O frames come with their own part; nothing to load yet.
  UpdateFormulaStatistics();
  FProgress.SetPosition(0.95f);
  if (Grid == nullptr || Grid == objectConf) FObjectsBinder->RestoreNodes();
  FProgress.Finish();
  ProgressBar1->setValue(0);
}

void TMainform_kxd::RefreshLinuxView() {
  if (LinuxConfFrame1 != nullptr) LinuxConfFrame1->RefreshView();
}

void TMainform_kxd::ShowDeviceObjects(Device& Dev) {
  TDataToGridObjects* objects = ObjectsBinder();
  if (objects != nullptr) {
    TKXSetupData& setup = *FSetupData;
    // Each device is marked as closed in the binder and the grid is contracted too, so that
    // afterwards only Dev stands open.
    for (int i = 0; i < setup.GetDevCount(); ++i) objects->SetNodeExpanded(*setup.GetDev(i), false);
    objectConf->ContractAll();
  }
  confPages->setCurrentWidget(objectConfPage);
  if (objects != nullptr && objects->TreeMode) {
    // The row is looked up after the page change, because confPagesChange can refill the objects
    // grid. A negative row means Dev has none, and nothing is opened.
    const int row = objects->GetNodeRow(Dev);
    if (row >= 0) {
      objectConf->ExpandNode(row);
      objects->SetNodeExpanded(Dev, true);
    }
  }
}

void TMainform_kxd::SetGridsEnabled(bool Enabled) {
  for (TQorGrid* grid : {portConf, deviceConf, objectConf, formulaConf}) grid->setEnabled(Enabled);
}

int TMainform_kxd::MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags) {
  return ShowMessageBox(static_cast<QWidget*>(this), Text, Caption, Flags);
}

int TMainform_kxd::AskYesNo(std::string_view Text, std::string_view Caption) {
  // The second button, No, is the default, so pressing Enter by habit does not agree.
  return MessageBox(Text, Caption, mb::MB_ICONWARNING | mb::MB_YESNO | mb::MB_DEFBUTTON2);
}

// ---------------------------------------------------------------------------------------------
// Document events

void TMainform_kxd::ResetGridViews() {
  // The grids must not keep pointers to records that are about to go.
  if (FObjectsBinder) FObjectsBinder->ForgetFillAnchor();
  if (FFormulasBinder) FFormulasBinder->ForgetFillAnchor();
  // The clicked cell holds pointers to a device and an object, which must not outlive the records.
  if (FGridSettings) FGridSettings->ClickedCell.Clear();
  for (TQorGrid* grid : {portConf, deviceConf, objectConf, formulaConf}) {
    grid->BeginUpdate();
    grid->ClearObjects();
    // Shrinks the grid to two rows at most; the minimum keeps a smaller grid from growing. The
    // columns are treated alike.
    grid->SetRowCount(std::min(grid->RowCount(), 2));
    grid->SetColCount(std::min(grid->ColCount(), 2));
    grid->EndUpdate();
  }
}

// Marks the configuration as modified, refills the grid of the changed kind and brings the changed
// item into view. A kind without a grid of its own refreshes everything.
void TMainform_kxd::ConfigurationChanged(int Kind, int Index) {
  TQorGrid* grid = nullptr;
  switch (Kind) {
    case kx_ckPorts: grid = portConf; break;
    case kx_ckDevices: grid = deviceConf; break;
    case kx_ckObjects: grid = objectConf; break;
    case kx_ckFormulas: grid = formulaConf; break;
    default: break;
  }
  FSetupData->SetModified(true);
  if (grid != nullptr) {
    // This pair encloses the ones RefreshGrids makes for the same grid, so the update calls are
    // nested here.
    grid->BeginUpdate();
    RefreshGrids(grid);
    grid->EndUpdate();
    if (Kind == kx_ckPorts || Kind == kx_ckDevices) {
      // Ports and devices stand in columns and formulas in rows, each one place after its index:
      // index 0 is column or row 1. Objects are not scrolled to, as their row is not simply Index
      // + 1.
      grid->ScrollToCell(Index + 1, 1, true);
    } else if (Kind == kx_ckFormulas) {
      grid->ScrollToCell(1, Index + 1, true);
    }
  } else {
    RefreshGrids(nullptr);
  }
  UpdateFormulaStatistics();
}

bool TMainform_kxd::ConfirmDeletion(int Kind, int Count, int First) {
  if (Count <= 0) return false;
  TIntegerRange range;
  // First counts from 0 and the user's numbers from 1: First 2 with Count 3 gives "3..5".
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
      text = Count == 1
                 ? "Device " + items + " and all it's objects are about to be deleted. Are you sure?"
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
  return AskYesNo(text, caption) == mb::IDYES;
}

void TMainform_kxd::SetupVersionChanged() {
  // The SSH settings dialog and the session's tar.xz mode come with the device roads.
  confPages->setTabVisible(confPages->indexOf(TabSheet_LinuxConf),
                           FProductSettings->IsSupported(9));
}

}  // namespace qor
