// The grids and I/O frames filled from the configuration, and emptied before it goes.

#include "editor/roads/grid_refresher.h"

#include <QProgressBar>
#include <QTabWidget>

#include <algorithm>

#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_rows.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/status_road.h"
#include "foundation/progress.h"
#include "model/change_notifier.h"
#include "model/device.h"
#include "model/setup_data.h"

namespace qor {

// Fills the port, device, object and formula grids and the I/O frames from the document's setup
// data, and strips the grids of their record pointers. Fill is the centre: a null grid means
// everything, one grid means just that one, and ConfigurationChanged calls it for the grid that
// matches the kind of change. Ports and devices are built through the session's grid rules,
// objects and formulas through its binders, which also report progress while they run. Record
// pointers are dropped before the progress bar starts, because painting may read the cells.
// ResetGridViews empties the grids without refilling them and has to run while the old records
// still exist.
TGridRefresher::TGridRefresher(TEditorDocument& Document, TEditorSessionServices& Session,
                               TStatusRoad& Status, TProgressUpdater& Progress, TEditorView& View)
    : FDocument(Document), FSession(Session), FStatus(Status), FProgress(Progress), FView(View) {}

// Without grid rules the grid is left as it stands, although Fill has already taken its objects
// away.
void TGridRefresher::FillPortGrid() {
  TGridRules* rules = FSession.GridRules();
  if (rules == nullptr) return;
  // The events stay unbound while the grid is rebuilt.
  rules->HookPortGridEvents(FView.portConf, false);
  FView.portConf->SetCellTextProvider(nullptr);
  rules->BuildPortGrid(FView.portConf);
  rules->HookPortGridEvents(FView.portConf, true);
}

void TGridRefresher::FillDeviceGrid() {
  TGridRules* rules = FSession.GridRules();
  if (rules == nullptr) return;
  rules->HookDeviceGridEvents(FView.deviceConf, false);
  FView.deviceConf->SetCellTextProvider(nullptr);
  rules->BuildDeviceGrid(FView.deviceConf);
  rules->HookDeviceGridEvents(FView.deviceConf, true);
}

// Needs setup data to be present; Fill returns early when there is none. The tree mode has to be
// set before the binder fills, and ShowDeviceObjects reads it later to decide whether there is a
// node to open.
void TGridRefresher::FillObjectGrid() {
  FDeviceColumnsMoved = false;
  TKXSetupData& setup = *FDocument.GetSetupData();
  TDataToGridObjects* binder = FSession.ObjectsBinder();
  FView.objectConf->SetCellTextProvider(nullptr);
  // Product type 6 shows no groups.
  binder->TreeMode = FGroupObjects && setup.GetProductType() != 6;
  // The share spread over the devices matches the gap Fill leaves for this grid, from 0.35 to
  // 0.75. Changing one means changing the other.
  FProgress.SetStep(setup.GetDevCount(), 0.4f);
  binder->Fill(setup, &FProgress);
}

void TGridRefresher::FillFormulaGrid() {
  FView.formulaConf->SetCellTextProvider(nullptr);
  TKXSetupData& setup = *FDocument.GetSetupData();
  // Covers Fill's stretch from 0.75 to 0.85.
  FProgress.SetStep(setup.GetFrmObjCount(), 0.1f);
  FSession.FormulasBinder()->Fill(setup, &FProgress);
}

void TGridRefresher::Fill(TQorGrid* Grid) {
  if (FDocument.GetSetupData() == nullptr) return;
  TDataToGridObjects* objects = FSession.ObjectsBinder();
  TDataToGridFormulas* formulas = FSession.FormulasBinder();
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
  // An edit still open is finished while its grid has its old layout, before any rebuilding.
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
  // Cleared even when a single grid was refilled, so a remembered click never outlives the layout
  // it was made in.
  FDocument.GridSettings().ClickedCell.Clear();
  FProgress.SetPosition(0.85f);
  // The frames are loaded by a full fill only; refreshing one grid leaves them alone.
  if (Grid == nullptr) FSession.LoadIOFrames();
  FStatus.UpdateFormulaStatistics();
  FProgress.SetPosition(0.95f);
  // Node states go back on after the object rows have been rebuilt.
  if (Grid == nullptr || Grid == FView.objectConf) objects->RestoreNodes();
  FProgress.Finish();
  FView.ProgressBar1->setValue(0);
}

void TGridRefresher::RefreshLinuxView() {
  if (FView.LinuxConfFrame1 != nullptr) FView.LinuxConfFrame1->RefreshView();
}

// Collapses every device, shows the object page and opens Dev's node alone. Expansion is recorded
// in the binder as well as in the grid, so both are changed together. Without tree mode the page
// is shown and no node is opened.
void TGridRefresher::ShowDeviceObjects(Device& Dev) {
  TDataToGridObjects* objects = FSession.ObjectsBinder();
  if (objects != nullptr) {
    TKXSetupData& setup = *FDocument.GetSetupData();
    for (int i = 0; i < setup.GetDevCount(); ++i) objects->SetNodeExpanded(*setup.GetDev(i), false);
    FView.objectConf->ContractAll();
  }
  FView.confPages->setCurrentWidget(FView.objectConfPage);
  if (objects != nullptr && objects->TreeMode) {
    const int row = objects->GetNodeRow(Dev);
    // A negative row means the device has no node in the grid.
    if (row >= 0) {
      FView.objectConf->ExpandNode(row);
      objects->SetNodeExpanded(Dev, true);
    }
  }
}

void TGridRefresher::SetGridsEnabled(bool Enabled) {
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf})
    grid->setEnabled(Enabled);
}

void TGridRefresher::ResetGridViews() {
  // The grids must not keep pointers to records that are about to go.
  if (TDataToGridObjects* objects = FSession.ObjectsBinder()) objects->ForgetFillAnchor();
  if (TDataToGridFormulas* formulas = FSession.FormulasBinder()) formulas->ForgetFillAnchor();
  FDocument.GridSettings().ClickedCell.Clear();
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf}) {
    grid->BeginUpdate();
    grid->ClearObjects();
    // Shrinks but never grows: 40 rows become 2, while a grid with 1 row keeps 1. The columns
    // follow the same rule.
    grid->SetRowCount(std::min(grid->RowCount(), 2));
    grid->SetColCount(std::min(grid->ColCount(), 2));
    grid->EndUpdate();
  }
}

// Refills the one grid that shows Kind and scrolls to the changed record. An unknown kind returns
// false with no grid touched.
bool TGridRefresher::ConfigurationChanged(int Kind, int Index) {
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
      return false;
  }
  // For ports and devices Fill opens an update of its own on the same grid, so the two pairs nest
  // and each begin needs its end.
  grid->BeginUpdate();
  Fill(grid);
  grid->EndUpdate();
  if (Kind == kx_ckPorts || Kind == kx_ckDevices) {
    // Index counts from 0 and the first line of cells is skipped: Index 4 scrolls to (5, 1) here
    // and to (1, 5) for formulas, whose records run along the other axis. Objects are not
    // scrolled.
    grid->ScrollToCell(Index + 1, 1, true);
  } else if (Kind == kx_ckFormulas) {
    grid->ScrollToCell(1, Index + 1, true);
  }
  return true;
}

}  // namespace qor
