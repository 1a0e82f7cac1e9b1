/*
 * Binds setup objects to the editor's grids: the objects of all devices, the formulas, the QJ
 * tables and the KXP tables. A fill stores the configuration, unhooks the grid's events, picks a
 * column table by product type or grid tag, sizes the grid and then attaches an object pointer to
 * each row below the header row 0. Later events find their object again through that row, so the
 * rows must be pointed at the current objects whenever the objects change. The device grid also
 * remembers, for each device, its first row and whether its node is expanded, and that memory
 * survives a refill. SetupGrid must run before Fill, because it sets the tree mode, the object and
 * device columns and the field sets.
 */
#include "editor/grids/table_binders.h"

#include <QPalette>

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/constants.h"
#include "foundation/product_conf.h"
#include "foundation/progress.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/object_fields.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

using TColumns = std::vector<TKXObjectFields>;

bool IsObjectType(const Objekt& Object, TObjectKind Kind) {
  return Object.GetType() == static_cast<uint8_t>(Kind);
}

// Takes the table by value, so the shared constant tables stay whole. Dropping the field moves
// later columns one to the left, so a column number does not name a fixed field across
// configurations.
TColumns WithoutForbidCalling(TColumns Columns, const TKXSetupData& Config) {
  // Modem call-out is the only mode under which "Forbid Calling" means something.
  if (Config.FindPortByCommMode(kCommModeModemCallout) == nullptr) {
    std::erase(Columns, kx_ofForbidCalling);
  }
  return Columns;
}

// A fill unhooks the events and changes the grid inside one update; whatever happens, it ends
// with the events hooked again, the update ended and the widths fitted.
class TFillScope {
 public:
  // The constructor uses the grid unchecked, so callers return on a null grid before they create a
  // scope.
  explicit TFillScope(TDataToGridMainObj& Binder) : FBinder(Binder) {
    FBinder.UnhookGridEvents();
    FBinder.GetGrid()->BeginUpdate();
  }
  // A copy would hook the events and end the update a second time.
  TFillScope(const TFillScope&) = delete;
  TFillScope& operator=(const TFillScope&) = delete;
  ~TFillScope() {
    TQorGrid* grid = FBinder.GetGrid();
    // Events are hooked before the update ends, so the handlers are in place while the grid
    // settles and its widths are fitted.
    FBinder.HookGridEvents();
    if (grid == nullptr) return;
    grid->EndUpdate();
    if (FFitWidths) grid->AutoSizeColumns(0);
  }
  // For callers that change no cell contents and want to keep the present column widths.
  void SkipFit() { FFitWidths = false; }

 private:
  TDataToGridMainObj& FBinder;
  bool FFitWidths = true;
};

// Column tables aligned by hand.
// clang-format off
const TColumns kObjectsType0 = {
    kx_ofEmpty,     kx_ofDevnr,   kx_ofObjnr,       kx_ofType,         kx_ofAnalogGroup,
    kx_ofSubTypeUp, kx_ofSubTypeDown, kx_ofInvert,  kx_ofFnCode,       kx_ofInfonr,
    kx_ofIndex,     kx_ofObjAddrDown, kx_ofObjAddrUp, kx_ofComment,    kx_ofDB1Fs,
    kx_ofDB2Fs,     kx_ofRawMin,  kx_ofRawMax,      kx_ofScaleMin,     kx_ofScaleMax,
    kx_ofForbPorts, kx_ofCritMinFsOnEvNr, kx_ofCritMaxFsOffEvNr, kx_ofForbidCalling, kx_ofChNr,
    kx_ofNoFlags};
const TColumns kObjectsType5 = {
    kx_ofEmpty,       kx_ofDevnr,  kx_ofObjnr,     kx_ofType,       kx_ofSubTypeUp,
    kx_ofSubTypeDown, kx_ofInvert, kx_ofFnCode,    kx_ofInfonr,     kx_ofIndex,
    kx_ofObjAddrDown, kx_of61850,  kx_ofObjAddrUp, kx_ofComment,    kx_ofDB1Fs,
    kx_ofRawMin,      kx_ofRawMax, kx_ofScaleMin,  kx_ofScaleMax,   kx_ofForbPorts,
    kx_ofCritMinFsOnEvNr, kx_ofCritMaxFsOffEvNr, kx_ofForbidCalling, kx_ofChNr, kx_ofNoFlags,
    kx_ofNoCsvLog,    kx_ofNoMainLog};
// This table has no kx_ofForbidCalling, which is why Fill passes it on without the port check.
const TColumns kObjectsType6 = {
    kx_ofEmpty,     kx_ofDevnr,   kx_ofObjnr,   kx_ofSubTypeUp, kx_ofSubTypeDown,
    kx_ofInvert,    kx_of61850,   kx_ofObjAddrUp, kx_ofComment, kx_ofForbPorts,
    kx_ofNoFlags,   kx_ofNoCsvLog, kx_ofNoMainLog};
const TColumns kObjectsOther = {
    kx_ofEmpty,       kx_ofDevnr,  kx_ofObjnr,        kx_ofType,      kx_ofSubTypeUp,
    kx_ofSubTypeDown, kx_ofInvert, kx_ofFnCode,       kx_ofInfonr,    kx_ofIndex,
    kx_ofObjAddrDown, kx_of61850Dataset, kx_of61850,  kx_ofObjAddrUp, kx_ofComment,
    kx_ofDB1Fs,       kx_ofRawMin, kx_ofRawMax,       kx_ofScaleMin,  kx_ofScaleMax,
    kx_ofForbPorts,   kx_ofCritMinFsOnEvNr, kx_ofCritMaxFsOffEvNr, kx_ofForbidCalling,
    kx_ofChNr,        kx_ofNoFlags, kx_ofNoCsvLog,    kx_ofNoMainLog};

// Of the three formula tables only this one has kx_offModule and kx_ofDB2Fs. kx_offBlinkLED
// appears only in the type 3 table, and kx_offEnableFirstControl in both tables other than this
// one.
const TColumns kFormulasType0 = {
    kx_ofObjnr,     kx_ofType,      kx_ofSubTypeUp, kx_ofInvert,   kx_ofObjAddrUp,
    kx_ofDB1Fs,     kx_ofDB2Fs,     kx_ofRawMin,    kx_ofRawMax,   kx_ofScaleMin,
    kx_ofScaleMax,  kx_ofForbPorts, kx_offModule,   kx_offLEDno,   kx_offFormula,
    kx_ofComment,   kx_ofCritMinFsOnEvNr, kx_ofCritMaxFsOffEvNr, kx_ofForbidCalling,
    kx_offDOaddr,   kx_offExecutionCount, kx_offDelay, kx_offDenyDO};
const TColumns kFormulasType3 = {
    kx_ofObjnr,    kx_ofType,      kx_ofSubTypeUp, kx_ofInvert,     kx_ofObjAddrUp,
    kx_ofDB1Fs,    kx_ofRawMin,    kx_ofRawMax,    kx_ofScaleMin,   kx_ofScaleMax,
    kx_ofForbPorts, kx_offLEDno,   kx_offFormula,  kx_ofComment,    kx_ofForbidCalling,
    kx_offDOaddr,  kx_offExecutionCount, kx_offDelay, kx_offDenyDO, kx_offBlinkLED,
    kx_offEnableFirstControl};
const TColumns kFormulasOther = {
    kx_ofObjnr,    kx_ofType,      kx_ofSubTypeUp, kx_ofInvert,     kx_ofObjAddrUp,
    kx_ofDB1Fs,    kx_ofRawMin,    kx_ofRawMax,    kx_ofScaleMin,   kx_ofScaleMax,
    kx_ofForbPorts, kx_offFormula, kx_ofComment,   kx_ofForbidCalling, kx_offDOaddr,
    kx_offExecutionCount, kx_offDelay, kx_offDenyDO, kx_offEnableFirstControl};

// The row number, then the fields the file's QJ filter rows list too.
template <std::size_t N>
TColumns NumberedColumns(const std::array<TKXObjectFields, N>& Fields) {
  TColumns columns = {kx_ofObjnr};
  columns.insert(columns.end(), Fields.begin(), Fields.end());
  return columns;
}

const TColumns kQJModuleDI = NumberedColumns(kQJDIFields);
const TColumns kQJBaseDIDO = NumberedColumns(kQJBaseDIDOFields);
const TColumns kQJModuleDO = {kx_ofObjnr,       kx_ofType,      kx_ofSubType,
                              kx_ofInvert,      kx_oqjDIDOAIAOno, kx_ofObjAddrUp,
                              kx_ofComment,     kx_ofForbPorts, kx_oqjPulseLen};
const TColumns kQJBaseAIAO = {
    kx_ofObjnr,     kx_ofType,      kx_ofSubType,     kx_oqjMeasRange,  kx_oqjDIDOAIAOno,
    kx_ofObjAddrUp, kx_ofComment,   kx_ofDB1Fs,       kx_ofDB2Fs,       kx_ofScaleMin,
    kx_ofScaleMax,  kx_ofForbPorts, kx_ofCritMinFsOnEvNr, kx_ofCritMaxFsOffEvNr,
    kx_ofForbidCalling, kx_oqjAvgper, kx_oqjZerozone};

// The tables ending in 2 serve products whose settings report HasKXP2IO. They begin with the same
// columns as the plain tables and append more: five fields for inputs, and kx_oqjPulseCount for
// outputs.
const TColumns kKXPDI2 = {kx_ofObjnr,     kx_ofSubTypeUp,   kx_ofInvert,        kx_ofObjAddrUp,
                          kx_ofComment,   kx_ofForbPorts,   kx_oqjTolerantph,   kx_oqjIntolerantph,
                          kx_oqjBaseper,  kx_oqjChangecnt,  kx_oqjLockoutMult};
const TColumns kKXPDO2 = {kx_ofObjnr,   kx_ofSubTypeDown, kx_ofInvert,    kx_ofObjAddrUp,
                          kx_ofComment, kx_ofForbPorts,   kx_oqjPulseLen, kx_oqjPulseCount};
const TColumns kKXPDI = {kx_ofObjnr,   kx_ofSubTypeUp, kx_ofInvert,
                         kx_ofObjAddrUp, kx_ofComment, kx_ofForbPorts};
const TColumns kKXPDO = {kx_ofObjnr,   kx_ofSubTypeDown, kx_ofInvert,   kx_ofObjAddrUp,
                         kx_ofComment, kx_ofForbPorts,   kx_oqjPulseLen};
const TColumns kKXPAnalog = {
    kx_ofObjnr,     kx_ofType,       kx_ofSubTypeUp, kx_ofSubTypeDown,    kx_ofInvert,
    kx_ofObjAddrDown, kx_ofObjAddrUp, kx_ofComment,  kx_ofForbPorts,      kx_ofDB1Fs,
    kx_ofRawMin,    kx_ofRawMax,     kx_ofScaleMin,  kx_ofScaleMax,       kx_ofCritMinFsOnEvNr,
    kx_ofCritMaxFsOffEvNr, kx_ofNoFlags};
// clang-format on

// Object change marks as drawn in the objects grid's fixed column.
QColor ChangeMarkColor(uint8_t Mark, const QColor& Face) {
  // A mark outside 1 to 4, 0 included, gives the face colour, so the border blends into a column
  // drawn in that colour.
  switch (Mark) {
    case 1:
      return QColor(144, 238, 144);
    case 2:
      return QColor(Qt::yellow);
    case 3:
      return QColor(Qt::red);
    case 4:
      return QColor(Qt::blue);
    default:
      return Face;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The objects of all devices

void TDataToGridObjects::SetupGrid() {
  TDataToGridMainObj::SetupGrid();
  // While this is set, Fill adds a node for each device that has objects and RestoreNodes acts on
  // those nodes.
  TreeMode = true;
}

void TDataToGridObjects::Fill(TKXSetupData& Config, TProgressUpdater* Progress) {
  // The configuration is stored even when there is no grid, so GetConfiguration does not depend on
  // one being attached.
  SetConfiguration(&Config);
  if (FGrid == nullptr) return;
  TFillScope scope(*this);
  switch (Config.GetProductType()) {
    case 0:
      SetColumns(WithoutForbidCalling(kObjectsType0, Config));
      break;
    case 5:
      SetColumns(WithoutForbidCalling(kObjectsType5, Config));
      break;
    case 6:
      SetColumns(kObjectsType6);
      break;
    default:
      SetColumns(WithoutForbidCalling(kObjectsOther, Config));
      break;
  }
  InitColumnCaptions();
  // The old nodes refer to the previous row layout, so they go before the rows are laid out again.
  FGrid->ClearNodes();
  // Node states carry over for the devices still there; the others are forgotten.
  std::unordered_map<const Device*, TNodeState> nodes;
  // The map is rebuilt from the present devices. A device seen before keeps its expanded flag and
  // a new one starts expanded. Every row starts at -1 and is set below only if the device gets a
  // node.
  const int devices = Config.GetDevCount();
  for (int d = 0; d < devices; ++d) {
    const Device* dev = Config.GetDev(d);
    auto it = FNodes.find(dev);
    nodes[dev] = TNodeState{-1, it == FNodes.end() || it->second.Expanded};
  }
  FNodes = std::move(nodes);
  const int n = Config.GetTotalObjectCount();
  // One row more than there are objects, because row 0 is the header. With no objects the fill
  // stops after this, with all node rows still -1 and no progress steps.
  SetupColumns(n + 1);
  if (n <= 0) return;
  int row = 1;
  for (int d = 0; d < devices; ++d) {
    Device* dev = Config.GetDev(d);
    dev->MarkDuplicates();
    const int count = dev->GetObjectCount();
    // A device without objects has no rows to head: a node here would be the next device's.
    if (TreeMode && count > 0) {
      // The node starts on the device's first object row and spans all its objects. With devices
      // of 3, 0 and 2 objects the nodes are (1, 3) and (4, 2), and the middle device keeps row -1.
      FGrid->AddNode(row, count);
      FNodes[dev].Row = row;
    }
    // The second test keeps the writes inside the grid should the devices' own counts add up to
    // more than the total that sized it.
    for (int i = 0; i < count && row < FGrid->RowCount(); ++i) {
      SetRowObjects(row++, dev, dev->GetObject(i));
    }
    // One step per device, including devices without objects.
    if (Progress != nullptr) Progress->Step();
  }
}

void TDataToGridObjects::HookGridEvents() {
  TDataToGridMainObj::HookGridEvents();
  if (FGrid == nullptr) return;
  // The handlers capture this, so the binder must be alive for as long as they stay hooked.
  FGrid->OnContractNode = [this](int Row, int RowReal) { GridContractNode(Row, RowReal); };
  FGrid->OnExpandNode = [this](int Row, int RowReal) { GridExpandNode(Row, RowReal); };
  FGrid->OnGetCellBorder = [this](int Row, int Col, int& Width, QColor& Color) {
    GridGetCellBorder(Row, Col, Width, Color);
  };
}

// Shared end of both node events. It reads the device from the node's first row, moves the current
// cell there and remembers the state for the next RestoreNodes. A row without an object or device
// changes nothing.
void TDataToGridObjects::NodeToggled(int RowReal, bool Expanded) {
  Objekt* object = GetRowObject(RowReal);
  auto* dev = static_cast<Device*>(FGrid->GetObject(FDeviceCol, RowReal));
  if (object == nullptr || dev == nullptr) return;
  // Grid calls take the column before the row, so this selects column 1 of the node's row.
  FGrid->SetCurrentCell(1, RowReal);
  SetNodeExpanded(*dev, Expanded);
}

void TDataToGridObjects::GridContractNode(int, int RowReal) {
  NodeToggled(RowReal, false);
}

void TDataToGridObjects::GridExpandNode(int, int RowReal) {
  NodeToggled(RowReal, true);
}

// Gives the row found by the last Fill, or -1 both for an unknown device and for one that had no
// objects.
int TDataToGridObjects::GetNodeRow(const Device& Dev) const {
  auto it = FNodes.find(&Dev);
  return it == FNodes.end() ? -1 : it->second.Row;
}

bool TDataToGridObjects::IsNodeExpanded(const Device& Dev) const {
  auto it = FNodes.find(&Dev);
  // An unknown device counts as expanded, the same default that Fill uses.
  return it == FNodes.end() || it->second.Expanded;
}

void TDataToGridObjects::SetNodeExpanded(const Device& Dev, bool Expanded) {
  // Changes only the remembered state. The grid's own node follows when RestoreNodes runs, or has
  // already moved when a grid event led here.
  FNodes[&Dev].Expanded = Expanded;
}

// Applies the remembered states to the grid's nodes. The scope keeps events unhooked meanwhile, so
// these calls are not handled as user clicks that would move the current cell.
void TDataToGridObjects::RestoreNodes() {
  if (FGrid == nullptr) return;
  TFillScope scope(*this);
  // Set before the early return below, so the widths stay untouched on that path too.
  scope.SkipFit();
  TKXSetupData* config = GetConfiguration();
  if (!TreeMode || config == nullptr) return;
  // Runs from the last device to the first: contracting a node can only affect what lies below it,
  // so the rows of the nodes still to come hold good. With nodes at rows 1 and 4, row 4 is handled
  // first.
  for (int d = config->GetDevCount() - 1; d >= 0; --d) {
    const Device* dev = config->GetDev(d);
    const int row = GetNodeRow(*dev);
    if (row < 0) continue;
    if (IsNodeExpanded(*dev)) {
      FGrid->ExpandNode(row);
    } else {
      FGrid->ContractNode(row);
    }
  }
}

// Points the existing rows at the current objects, in the same device and object order as Fill.
// Columns, row count and nodes stay as they are, so a change in the number of objects or in their
// spread over devices needs a Fill.
void TDataToGridObjects::RefreshRowObjects() {
  TKXSetupData* config = GetConfiguration();
  if (FGrid == nullptr || config == nullptr) return;
  TFillScope scope(*this);
  ForgetFillAnchor();
  const int rows = FGrid->RowCount();
  int row = 1;
  for (int d = 0; d < config->GetDevCount() && row < rows; ++d) {
    Device* dev = config->GetDev(d);
    for (int i = 0; i < dev->GetObjectCount() && row < rows; ++i) {
      SetRowObjects(row++, dev, dev->GetObject(i));
    }
  }
  // Rows left over are cleared, so they do not keep pointers to objects that are no longer listed.
  for (; row < rows; ++row) SetRowObjects(row, nullptr, nullptr);
}

void TDataToGridObjects::GridGetCellBorder(int Row, int Col, int& Width, QColor& Color) {
  // Other columns keep the width and colour the grid passed in.
  if (Col != 0) return;
  Objekt* object = GetRowObject(Row);
  if (object == nullptr) return;
  Width = 5;
  Color = ChangeMarkColor(object->GetChangeMark(), FGrid->palette().color(QPalette::Button));
}

void TDataToGridObjects::UpdateColumnSize(int Col, int& Width) {
  TDataToGridMainObj::UpdateColumnSize(Col, Width);
  // Comes after the base class, so the mark column is 20 wide whatever was fitted.
  if (Col == 0) Width = 20;
}

// ---------------------------------------------------------------------------------------------
// Formula objects

TDataToGridFormulas::TDataToGridFormulas() : TDataToGridMainObj(TObjectGrid::Formulas) {}

void TDataToGridFormulas::SetupGrid() {
  TDataToGridMainObj::SetupGrid();
  // The formula grid has no device column: the device is the object's owner.
  FObjectCol = 0;
  FDeviceCol = 0;
}

void TDataToGridFormulas::Fill(TKXSetupData& Config, TProgressUpdater* Progress) {
  SetConfiguration(&Config);
  if (FGrid == nullptr) return;
  TFillScope scope(*this);
  switch (Config.GetProductType()) {
    case 0:
      SetColumns(WithoutForbidCalling(kFormulasType0, Config));
      break;
    case 3:
      SetColumns(WithoutForbidCalling(kFormulasType3, Config));
      break;
    default:
      SetColumns(WithoutForbidCalling(kFormulasOther, Config));
      break;
  }
  InitColumnCaptions();
  const int n = Config.GetFrmObjCount();
  SetupColumns(n + 1);
  for (int i = 0; i < n; ++i) {
    ObjektFrm* formula = Config.GetFormulaObject(i);
    // Filling writes to the setup data here: module 0 becomes 1. A null formula is let through and
    // still takes up its row, so row numbers stay in step with formula indexes.
    if (formula != nullptr && formula->GetModule() == 0) formula->SetModule(1);
    // Only the object is stored. The object and device columns are both 0 in this grid, so
    // attaching a device as well would land in the same cell.
    FGrid->SetObject(FObjectCol, i + 1, formula);
    if (Progress != nullptr) Progress->Step();
  }
}

// Row r takes formula r - 1, as in Fill. Nothing but the pointers changes, so a repaint is enough
// and the events stay hooked.
void TDataToGridFormulas::RefreshRowObjects() {
  TKXSetupData* config = GetConfiguration();
  if (FGrid == nullptr || config == nullptr) return;
  ForgetFillAnchor();
  const int rows = FGrid->RowCount();
  for (int row = 1; row < rows; ++row) {
    FGrid->SetObject(FObjectCol, row, config->GetFormulaObject(row - 1));
  }
  FGrid->RepaintAll();
}

void TDataToGridFormulas::HookGridEvents() {
  TDataToGridMainObj::HookGridEvents();
  if (FGrid == nullptr) return;
  FGrid->OnKeyPress = [this](QChar Key) { GridKeyPress(Key); };
  FGrid->OnGetFloatFormat = [this](int Col, int Row, bool& IsFloat, std::string& Format) {
    GridGetFloatFormat(Col, Row, IsFloat, Format);
  };
  FGrid->OnAutoAdvance = [this](int OldRow, int OldCol, int& NewRow, int& NewCol, bool& Allow) {
    GridAutoAdvance(OldRow, OldCol, NewRow, NewCol, Allow);
  };
  // The base class hooks its events first, so clearing this one here has the last word.
  FGrid->OnGetAlignment = nullptr;
}

void TDataToGridFormulas::SetEditorProps(Objekt& Object, TKXObjectFields Field) {
  TDataToGridMainObj::SetEditorProps(Object, Field);
  if (Field != kx_ofType) return;
  // Only two types are offered, and the index below is the position in this list. An object of
  // another type gets no selection from these lines.
  SetTypeComboItems({0, 1});
  if (IsObjectType(Object, Objekt::kTypeDI)) FGrid->SetComboItemIndex(0);
  if (IsObjectType(Object, Objekt::kTypeAI)) FGrid->SetComboItemIndex(1);
}

// Marks just the delay column as floating point and puts the unit into the format: a value of 5 in
// minutes prints as "5m", and 2.5 in seconds as "2.5s". Rows without a formula leave both outputs
// untouched.
void TDataToGridFormulas::GridGetFloatFormat(int Col, int Row, bool& IsFloat, std::string& Format) {
  auto* formula = dynamic_cast<ObjektFrm*>(GetRowObject(Row));
  if (formula == nullptr) return;
  IsFloat = FieldOfColumn(Col) == kx_offDelay;
  if (IsFloat) Format = formula->IsDelayInMinutes() ? "%.0fm" : "%.1fs";
}

// Typing s or m, in either case, switches the unit of the delay clicked last. It relies on the
// recorded click and not on the grid's current cell, so nothing happens before a click on a delay
// below the header.
void TDataToGridFormulas::GridKeyPress(QChar Key) {
  const TClickedCell& cell = GetClickedCell();
  if (cell.Row <= 0 || GetCommonSettings().ClickedField != kx_offDelay) return;
  auto* formula = dynamic_cast<ObjektFrm*>(cell.Obj);
  if (formula == nullptr) return;
  const QChar key = Key.toLower();
  if (key != QLatin1Char('s') && key != QLatin1Char('m')) return;
  const bool minutes = key == QLatin1Char('m');
  // Typing the unit already in use must not mark the setup as modified.
  if (formula->IsDelayInMinutes() == minutes) return;
  formula->SetDelayInMinutes(minutes ? 1 : 0);
  MarkModified();
  FGrid->RepaintRow(cell.Row);
}

void TDataToGridFormulas::GridAutoAdvance(int, int, int& NewRow, int& NewCol, bool& Allow) {
  // The advance from the last cell would wrap to the first.
  if (NewRow == 1 && NewCol == 1) Allow = false;
}

// ---------------------------------------------------------------------------------------------
// QJ I/O tables

TDataToGridQJObjects::TTableKind TDataToGridQJObjects::TableKindOfTag(int Tag) {
  // The tag selects the table here and the module in ModuleOfTag, so the two must be changed
  // together. Tag 4 is the outputs of module 1, while tag 8 falls to the default and is the inputs
  // of module 3.
  switch (Tag) {
    case 3:
    case 4:
    case 5:
      return tkModuleDO;
    case 6:
      return tkBaseDIDO;
    case 7:
      return tkBaseAIAO;
    default:
      return tkModuleDI;
  }
}

int TDataToGridQJObjects::ModuleOfTag(int Tag) {
  static constexpr std::array<int, 9> modules = {0, 1, 2, 0, 1, 2, 0, 0, 3};
  // A tag outside the array gives module 0, and TableKindOfTag makes it an input table, so tag -1
  // shows the inputs of module 0.
  return Tag >= 0 && Tag < static_cast<int>(modules.size()) ? modules[static_cast<size_t>(Tag)] : 0;
}

TDataToGridQJObjects::TDataToGridQJObjects() : TDataToGridMainObj(TObjectGrid::QJ) {}

void TDataToGridQJObjects::SetupGrid() {
  TDataToGridMainObj::SetupGrid();
  // These changes adjust the sets left by the base class, so they must follow its SetupGrid.
  TypeSet(tsCN).set(kx_ofInvert).set(kx_ofForbidCalling);
  TypeSet(tsDO).reset(kx_ofForbidCalling);
  TypeSet(tsAO)
      .set(kx_ofDB1Fs)
      .set(kx_ofDB2Fs)
      .set(kx_ofCritMinFsOnEvNr)
      .set(kx_ofCritMaxFsOffEvNr)
      .reset(kx_ofSubType)
      .reset(kx_ofForbidCalling);
}

// The row count is fixed by the kind of table and not by how many objects exist. Each row then
// fetches its object by a fixed index.
void TDataToGridQJObjects::Fill(TKXSetupData& Config) {
  SetConfiguration(&Config);
  if (FGrid == nullptr) return;
  TFillScope scope(*this);
  // The default captions come first, and the cases below then put their own caption on the number
  // column.
  InitColumnCaptions();
  const int tag = FGrid->GetTag();
  const TTableKind kind = TableKindOfTag(tag);
  int rows = 0;
  switch (kind) {
    case tkModuleDI:
      SetColumns(kQJModuleDI);
      rows = 16;
      break;
    case tkModuleDO:
      SetCaption(kx_oqjDIDOAIAOno, "DO no.");
      SetColumns(kQJModuleDO);
      rows = 4;
      break;
    case tkBaseDIDO:
      SetCaption(kx_oqjDIDOAIAOno, "DI/DO no.");
      SetColumns(kQJBaseDIDO);
      rows = 3;
      break;
    case tkBaseAIAO:
      SetCaption(kx_oqjDIDOAIAOno, "AI/AO no.");
      SetColumns(kQJBaseAIAO);
      rows = 8;
      break;
  }
  SetupColumns(rows + 1);
  const int module = ModuleOfTag(tag);
  for (int i = 0; i < rows; ++i) {
    Objekt* object = nullptr;
    // Inputs and outputs share one index range in a module: 0 to 15 are inputs and 16 to 19
    // outputs. The base unit has 0 to 2 for DI/DO and 3 to 10 for AI/AO. With tag 4, row 2 has i =
    // 1 and so shows index 17 of module 1.
    switch (kind) {
      case tkModuleDI:
        object = Config.GetQJModuleObject(module, i);
        break;
      case tkModuleDO:
        object = Config.GetQJModuleObject(module, 16 + i);
        break;
      case tkBaseDIDO:
        object = Config.GetQJBaseIoObject(i);
        break;
      case tkBaseAIAO:
        object = Config.GetQJBaseIoObject(3 + i);
        break;
    }
    FGrid->SetObject(FObjectCol, i + 1, object);
  }
}

void TDataToGridQJObjects::HookGridEvents() {
  TDataToGridMainObj::HookGridEvents();
  if (FGrid != nullptr) FGrid->OnGetAlignment = nullptr;
}

// Only the type field differs from the base class. It can be edited just for DI and CN, the two
// types that SetEditorProps offers, and not at all in the table with tag 8.
TEditorType TDataToGridQJObjects::GetEditorType(Objekt& Object, TKXObjectFields Field) {
  const TEditorType type = TDataToGridMainObj::GetEditorType(Object, Field);
  if (Field != kx_ofType) return type;
  if (FGrid != nullptr && FGrid->GetTag() == 8) return edNone;
  return IsObjectType(Object, Objekt::kTypeDI) || IsObjectType(Object, Objekt::kTypeCN)
             ? edComboEdit
             : edNone;
}

void TDataToGridQJObjects::SetEditorProps(Objekt& Object, TKXObjectFields Field) {
  TDataToGridMainObj::SetEditorProps(Object, Field);
  if (Field != kx_ofType) return;
  SetTypeComboItems({0, 2});
  // The index is a position in the list above and not a type number: CN is the second entry, hence
  // 1.
  FGrid->SetComboItemIndex(IsObjectType(Object, Objekt::kTypeCN) ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// KXP on-board I/O tables

TDataToGridKXPIO::TDataToGridKXPIO() : TDataToGridMainObj(TObjectGrid::KXP) {}

void TDataToGridKXPIO::SetupGrid() {
  TDataToGridMainObj::SetupGrid();
  TypeSet(tsStatus).reset(kx_ofComment);
}

void TDataToGridKXPIO::Fill(TKXSetupData& Config) {
  SetConfiguration(&Config);
  if (FGrid == nullptr) return;
  {
    // The scope has its own block so that it closes before the double inputs are updated.
    TFillScope scope(*this);
    TKXPioData& io = Config.GetIoModule();
    Device* dev = io.GetOwnDevice();
    const bool second = Config.GetProductSettings().HasKXP2IO();
    const int tag = FGrid->GetTag();
    int n = 0;
    // Tag 0 is the inputs, 1 the outputs and any other value the analog inputs. The choice of
    // object in the loop below must follow the same split, since n is the count for this one.
    if (tag == 0) {
      SetColumns(second ? kKXPDI2 : kKXPDI);
      n = io.GetDICount();
    } else if (tag == 1) {
      SetColumns(second ? kKXPDO2 : kKXPDO);
      n = io.GetDOCount();
    } else {
      SetColumns(kKXPAnalog);
      n = io.GetAICount();
    }
    InitColumnCaptions();
    SetupColumns(0);
    FGrid->SetFixedCols(1);
    // An empty table keeps one blank row under the header, so the row count is never below 2. With
    // 8 inputs it is 9.
    FGrid->SetRowCount(n > 0 ? n + 1 : 2);
    for (int i = 0; i < n; ++i) {
      Objekt* object = tag == 0 ? io.GetDI(i) : tag == 1 ? io.GetDO(i) : io.GetAI(i);
      SetRowObjects(i + 1, dev, object);
    }
  }
  // By now the events are hooked again and the grid's update has ended. This call also runs for an
  // empty table, but not when there is no grid.
  Config.UpdateKXPDoubleInputs();
}

void TDataToGridKXPIO::HookGridEvents() {
  TDataToGridMainObj::HookGridEvents();
  if (FGrid == nullptr) return;
  // A click in these tables records nothing and opens no dialog.
  FGrid->OnClickCell = nullptr;
  FGrid->OnGetAlignment = nullptr;
}

TEditorType TDataToGridKXPIO::GetEditorType(Objekt& Object, TKXObjectFields Field) {
  // For an output this field is chosen from the two entries that SetEditorProps adds, so the base
  // class is not asked.
  if (Field == kx_ofSubTypeDown && IsObjectType(Object, Objekt::kTypeDO)) return edComboList;
  return TDataToGridMainObj::GetEditorType(Object, Field);
}

void TDataToGridKXPIO::SetEditorProps(Objekt& Object, TKXObjectFields Field) {
  TDataToGridMainObj::SetEditorProps(Object, Field);
  if (Field != kx_ofSubTypeDown || !IsObjectType(Object, Objekt::kTypeDO)) return;
  FGrid->ClearComboItems();
  // The number beside each text is the sub type to store, while the selection below goes by
  // position: sub type 3 is position 1. Any other sub type leaves the selection as it was.
  FGrid->AddComboItem("DB D.Ex", 1);
  FGrid->AddComboItem("DB S.Ex", 3);
  if (Object.GetSubTypeDown() == 1) FGrid->SetComboItemIndex(0);
  if (Object.GetSubTypeDown() == 3) FGrid->SetComboItemIndex(1);
}

void TDataToGridKXPIO::ApplyComboChange(Objekt& Object, TKXObjectFields Field, int ItemIndex,
                                        const std::string& Selection) {
  if (Field == kx_ofSubTypeDown && IsObjectType(Object, Objekt::kTypeDO)) {
    // Relies on the list SetEditorProps built for this cell: position 1 leads to the stored value
    // 3. A position outside the list, such as -1 for no selection, leaves the object unchanged.
    const auto& items = FGrid->EditorProps().ComboItems;
    if (ItemIndex >= 0 && ItemIndex < static_cast<int>(items.size())) {
      Object.SetSubTypeDown(items[static_cast<size_t>(ItemIndex)].second);
    }
    // Returns even when nothing was stored, so the base class never handles this field for an
    // output.
    return;
  }
  TDataToGridMainObj::ApplyComboChange(Object, Field, ItemIndex, Selection);
}

}  // namespace qor
