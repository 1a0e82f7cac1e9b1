#pragma once

// The rules behind the editor's transposed port and device grids: which setting rows exist for
// the product, which cells of a port or device may be edited, which in-place editor each cell
// gets, how a value is tested and written into the record, what each cell shows and in which
// colours, and what a protocol or mode change sets off in the Linux settings and the objects
// grids. Column c (from 1) shows port or device c-1, attached to its row-0 cell; each row's kind
// is attached to its column-0 cell. Every rule reaches the configuration through the document
// its TGridRules was made for and does nothing for a null grid or a column without a record.
// port_grid.cpp holds the port rules, device_grid.cpp the device rules.

#include <QColor>
#include <QObject>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/grids/grid.h"
#include "foundation/constants.h"

namespace qor {

class Device;
class Port;
class TDataToGridMainObj;
class TEditorDocument;
class TKXSetupData;
class TLinuxConf;
class TLinuxConf_Terminal;
class TSessionDialogs;

// Row sets: bit k for row kind k.
inline constexpr uint32_t PortRowsAll = AllPortFields;
inline constexpr uint32_t DeviceRowsAll = AllDeviceFields;

Port* GetColumnPort(TQorGrid* Grid, int Col);
uint32_t GetAllowedCommModes(int PortIndex, int ProductType);
Device* GetColumnDevice(TQorGrid* Grid, int Col);
uint32_t GetDeviceEditableRows(Device& Dev, bool ForEditing);

// The rules of one document's port and device grids. The session makes one for its document and
// binds its grids to it, so that every event of a grid reaches that document and no other.
class TGridRules : public QObject {
  Q_OBJECT

 public:
  explicit TGridRules(TEditorDocument& Document);
  TGridRules(const TGridRules&) = delete;
  TGridRules& operator=(const TGridRules&) = delete;

  TEditorDocument& Document() const { return FDocument; }
  // The objects and formula binders whose columns follow the ports' modes; null: none.
  void SetObjectBinders(TDataToGridMainObj* Objects, TDataToGridMainObj* Formulas);
  // The session's port and device dialogs the cells open; null: they open nothing.
  void SetSessionDialogs(TSessionDialogs* Dialogs) { FDialogs = Dialogs; }
  // No cell edits while the PLC editor or the formula tool runs.
  bool EditorLocked() const;
  // The row sets in force, recomputed before every build.
  uint32_t PortRowsShown() const { return FPortRowsShown; }
  uint32_t DeviceRowsShown() const { return FDeviceRowsShown; }

  // Binds (On) or clears the events of the document's port or device grid to the rules below.
  void HookPortGridEvents(TQorGrid* Grid, bool On);
  void HookDeviceGridEvents(TQorGrid* Grid, bool On);

  // Ports ---------------------------------------------------------------------------------------

  void UpdatePortRowSet();
  // Lays the grid out for the open configuration's ports.
  void BuildPortGrid(TQorGrid* Grid);
  uint32_t GetPortEditableRows(Port& Prt);
  std::string GetCommModeName(int Mode, int PortIndex) const;
  bool IsPortNameDuplicate(Port& Prt);
  bool IsPortNameFlagged(Port& Prt);

  void PortConfGetEditorType(TQorGrid* Grid, int ACol, int ARow, TEditorType& Editor);
  void PortConfGetEditorProp(TQorGrid* Grid, int ACol, int ARow);
  void PortConfCanEditCell(TQorGrid* Grid, int ARow, int ACol, bool& CanEdit);
  void PortConfCellChanging(TQorGrid* Grid, int OldRow, int OldCol, int NewRow, int NewCol,
                            bool& Allow);
  void PortConfClickCell(TQorGrid* Grid, int ARow, int ACol);
  void PortConfSpinClick(TQorGrid* Grid, int ACol, int ARow, int AValue);
  void PortConfComboObjectChange(TQorGrid* Grid, int ACol, int ARow, int AItemIndex,
                                 const std::string& ASelection, int AObject);
  void PortConfEditChange(TQorGrid* Grid, int ACol, int ARow, const std::string& Value);
  void PortConfCellValidate(TQorGrid* Grid, int ACol, int ARow, std::string& Value, bool& Valid);
  void PortConfGetCellColor(TQorGrid* Grid, int ARow, int ACol, QColor& Brush, QColor& Font);
  void PortConfGetDisplText(TQorGrid* Grid, int ACol, int ARow, std::string& Value);
  void PortConfGridHint(TQorGrid* Grid, int ARow, int ACol, std::string& Hint);

  // Devices -------------------------------------------------------------------------------------

  void UpdateDeviceRowSet();
  void BuildDeviceGrid(TQorGrid* Grid);
  bool IsDeviceNameDuplicate(Device& Dev);
  bool IsDeviceNameFlagged(Device& Dev);

  void DeviceConfGetEditorType(TQorGrid* Grid, int ACol, int ARow, TEditorType& Editor);
  void DeviceConfGetEditorProp(TQorGrid* Grid, int ACol, int ARow);
  void DeviceConfCanEditCell(TQorGrid* Grid, int ARow, int ACol, bool& CanEdit);
  void DeviceConfCellChanging(TQorGrid* Grid, int OldRow, int OldCol, int NewRow, int NewCol,
                              bool& Allow);
  void DeviceConfClickCell(TQorGrid* Grid, int ARow, int ACol);
  void DeviceConfSpinClick(TQorGrid* Grid, int ACol, int ARow, int AValue);
  void DeviceConfComboChange(TQorGrid* Grid, int ACol, int ARow, int AItemIndex,
                             const std::string& ASelection);
  void DeviceConfEditChange(TQorGrid* Grid, int ACol, int ARow, const std::string& Value);
  void DeviceConfCellValidate(TQorGrid* Grid, int ACol, int ARow, std::string& Value, bool& Valid);
  void DeviceConfGetCellColor(TQorGrid* Grid, int ARow, int ACol, QColor& Brush, QColor& Font);
  void DeviceConfEllipsClick(TQorGrid* Grid, int ACol, int ARow, std::string& Value);
  void DeviceConfGetDisplText(TQorGrid* Grid, int ACol, int ARow, std::string& Value);
  void DeviceConfGridHint(TQorGrid* Grid, int ARow, int ACol, std::string& Hint);
  // A double click on row 1 of a device column: its objects on the Objects page.
  void DeviceConfDblClickCell(TQorGrid* Grid, int ARow, int ACol);

 signals:
  // A port's protocol changed: the web interface button follows the web server ports.
  void WebServerPortsChanged();

 private:
  TKXSetupData& Setup() const;
  TLinuxConf* Linux() const;
  // A TCP mode came or went: the firewall and L2TP files follow, and the Linux settings tab.
  void RegenerateFirewall();
  int ListedZoneIndex(const std::string& Text) const;
  TLinuxConf_Terminal* TerminalOf(const Port& Prt, bool Create) const;
  void WriteTerminals();
  void StoreTerminalType(Port& Prt, const std::string& Text);
  void InsertObjectColumns(TKXObjectFields Field, TKXObjectFields ObjectsAfter,
                           TKXObjectFields FormulasAfter);
  void RemoveObjectColumns(TKXObjectFields Field);
  Port* EditablePort(TQorGrid* Grid, int Col, int Row, int& Kind);
  Device* EditableDevice(TQorGrid* Grid, int Col, int Row, int& Kind);
  // The clicked cell is forgotten, then the row, column and the column's records stored.
  void StoreClickedCell(int Row, int Col, Port* Prt, Device* Dev);
  template <size_t N>
  void RowBalloon(TQorGrid* Grid, int Row, const std::array<std::string_view, N>& Names,
                  std::string& Title, std::string& Text, int& Icon) const;

  TEditorDocument& FDocument;
  TDataToGridMainObj* FObjects = nullptr;   // not owned
  TDataToGridMainObj* FFormulas = nullptr;  // not owned
  TSessionDialogs* FDialogs = nullptr;      // not owned
  uint32_t FPortRowsShown = PortRowsAll;
  uint32_t FDeviceRowsShown = DeviceRowsAll;
  // What the device name editor started with, so that Escape can give the status object its
  // comment back as well.
  struct TNameEditStart {
    Device* Dev = nullptr;
    std::string Name;
    std::string StatusComment;
  };
  TNameEditStart FNameEditStart;
};

// Shared ----------------------------------------------------------------------------------------

// A decimal integer as the user typed it, blanks around it allowed; anything else raises the
// conversion error ("'abc' is not a valid integer value").
int32_t StrToIntOrRaise(std::string_view Text);
// The item of a value list for a stored value, the list's first item standing for First; a
// value outside the list shows as "?(value)".
template <std::size_t N>
std::string ListText(const std::array<std::string_view, N>& List, int Value, int First = 0) {
  const int index = Value - First;
  if (index >= 0 && index < static_cast<int>(N))
    return std::string(List[static_cast<size_t>(index)]);
  return "?(" + std::to_string(Value) + ")";
}

}  // namespace qor
