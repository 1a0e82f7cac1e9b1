#pragma once

// The view of the configuration that the session owns: it fills the four grids and the I/O
// frames, empties them before a configuration goes and brings a device's objects into view. It
// calls no road but the status road, whose formula statistics follow every fill.

namespace qor {

class Device;
class TEditorDocument;
class TEditorSessionServices;
struct TEditorView;
class TProgressUpdater;
class TQorGrid;
class TStatusRoad;

class TGridRefresher {
 public:
  TGridRefresher(TEditorDocument& Document, TEditorSessionServices& Session, TStatusRoad& Status,
                 TProgressUpdater& Progress, TEditorView& View);

  // Grid null fills every grid and the I/O frames from the configuration as it is; the views
  // that are not grids (PLC project, QJ choices) are the file road's to bring up to date first.
  void Fill(TQorGrid* Grid = nullptr);
  void RefreshLinuxView();
  void ShowDeviceObjects(Device& Dev);
  void SetGridsEnabled(bool Enabled);
  // The grids let go of the records of a configuration that is about to go.
  void ResetGridViews();
  // The grid of a changed kind filled again and scrolled to the item; false when the kind has
  // no grid of its own and everything must be filled.
  bool ConfigurationChanged(int Kind, int Index);
  // The objects grid shows the devices as groups (product type 6 never does).
  void SetGroupObjects(bool Group) { FGroupObjects = Group; }
  // Moved device columns leave the objects grid's order stale until it is filled again.
  bool DeviceColumnsMoved() const { return FDeviceColumnsMoved; }
  void MarkDeviceColumnsMoved() { FDeviceColumnsMoved = true; }

 private:
  void FillPortGrid();
  void FillDeviceGrid();
  void FillObjectGrid();
  void FillFormulaGrid();

  TEditorDocument& FDocument;
  TEditorSessionServices& FSession;
  TStatusRoad& FStatus;
  TProgressUpdater& FProgress;
  TEditorView& FView;
  bool FGroupObjects = true;
  bool FDeviceColumnsMoved = false;
};

}  // namespace qor
