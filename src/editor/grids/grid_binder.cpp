/*
 * Ties one grid to a configuration: grid events land in handlers that find the row's object and
 * the column's field. TDataToGridMain keeps the grid, its popup menu, the configuration and the
 * settings, which binders can share; TDataToGridMainObj adds columns, row objects, the fill anchor
 * and groups that repaint together. SetColumns comes before SetupColumns, which writes the
 * ordinals of FColumns into the header cells. FieldOfColumn reads those cells back while
 * ColumnOfField answers from FColumnIndex, so a column change must update both.
 */
#include "editor/grids/grid_binder.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>

#include <algorithm>

#include "formats/float_text.h"
#include "model/device.h"
#include "model/object_fields.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Returned by reference so that the setter can replace it; it stays empty until then.
TModifiersReader& ModifiersReader() {
  static TModifiersReader reader;
  return reader;
}

}  // namespace

// An empty reader brings the real keyboard query back.
void SetKeyboardModifiersReader(TModifiersReader Reader) {
  ModifiersReader() = std::move(Reader);
}

Qt::KeyboardModifiers ReadKeyboardModifiers() {
  if (ModifiersReader()) return ModifiersReader()();
  // Asks for the keys held at this moment, not those of the last event received.
  return QGuiApplication::queryKeyboardModifiers();
}

// Alt and other modifiers are masked out and do not matter; Ctrl and Shift together fail both this
// test and IsShiftOnly.
bool TDataToGridCommonSettings::IsCtrlOnly() {
  const auto held = ReadKeyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  return held == Qt::ControlModifier;
}

bool TDataToGridCommonSettings::IsShiftOnly() {
  const auto held = ReadKeyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  return held == Qt::ShiftModifier;
}

// ---------------------------------------------------------------------------------------------
// TDataToGridMain

TDataToGridMain::~TDataToGridMain() {
  // A grid that outlives its binder calls none of its handlers any more.
  UnhookGridEvents();
  // The menu belongs to the grid and can outlive this binder, while its aboutToShow handler
  // captures this.
  if (FPopupMenu != nullptr) QObject::disconnect(FPopupMenu, nullptr, FPopupMenu, nullptr);
}

void TDataToGridMain::Init(TQorGrid* Grid) {
  SetGrid(Grid);
}

void TDataToGridMain::SetGrid(TQorGrid* Grid) {
  FGrid = Grid;
  if (Grid == nullptr) return;
  // The grid owns the menu and deletes it; the QPointer then turns null.
  FPopupMenu = new QMenu(Grid);
  QObject::connect(FPopupMenu, &QMenu::aboutToShow, FPopupMenu, [this] { PopupMenuPopup(); });
  Grid->SetPopupMenu(FPopupMenu);
}

void TDataToGridMain::SetConfiguration(TKXSetupData* Config) {
  FConfiguration = Config;
}

TKXSetupData* TDataToGridMain::GetConfiguration() const {
  // The binder's own configuration wins over the one in the settings.
  return FConfiguration != nullptr ? FConfiguration : GetCommonSettings().Configuration;
}

// Const methods get writable settings here, hence the cast; the shared settings replace the own
// ones completely once set.
TDataToGridCommonSettings& TDataToGridMain::GetCommonSettings() const {
  return FSharedSettings != nullptr ? *FSharedSettings
                                    : const_cast<TDataToGridCommonSettings&>(FOwnSettings);
}

Device* TDataToGridMain::GetDevice(int Index) const {
  TKXSetupData* config = GetConfiguration();
  if (config == nullptr || Index < 0 || Index >= config->GetDevCount()) return nullptr;
  return config->GetDev(Index);
}

std::string TDataToGridMain::GetHint(const std::string& Path) const {
  // Calling an empty std::function would throw, so hints that are not loaded give an empty text.
  const auto& hints = GetCommonSettings().Hints;
  return hints ? hints(Path) : std::string();
}

char TDataToGridMain::DecimalSeparator() {
  // Typed and shown numbers follow the user's locale; the process locale stays untouched.
  static const char separator = [] {
    const QString point = QLocale::system().decimalPoint();
    // A separator of several characters, or one outside Latin-1 (toLatin1 gives 0), falls back to
    // a point. The result is computed once and kept for the life of the process.
    const char c = point.size() == 1 ? point.at(0).toLatin1() : '.';
    return c == 0 ? '.' : c;
  }();
  return separator;
}

std::string TDataToGridMain::FormatNumber(double Value) {
  return CSVFloatText(Value, DecimalSeparator());
}

void TDataToGridMain::UnhookGridEvents() {
  if (FGrid != nullptr) FGrid->ClearEvents();
}

void TDataToGridMain::SetGridEventsActive(bool Active) {
  if (Active) {
    HookGridEvents();
  } else {
    UnhookGridEvents();
  }
}

std::string TDataToGridMain::GetColumnFieldName(int) const {
  return {};
}

void TDataToGridMain::ClickCell(int Row, int Col) {
  TClickedCell& cell = GetClickedCell();
  cell.Clear();
  // The field lies outside the clicked cell, so clearing the cell does not reset it.
  GetCommonSettings().ClickedField = kx_ofEmpty;
  cell.Row = Row;
  cell.Col = Col;
}

void TDataToGridMain::PopupMenuPopup() {
  FPopupMenu->clear();
  // The owner's callback runs first, on an emptied menu, so actions it appends stand above the
  // binder's own.
  if (OnBuildPopup) OnBuildPopup(*this);
  BuildPopupMenu();
}

void TDataToGridMain::GridCellBalloon(int Col, int, std::string& Title, std::string& Text,
                                      int& Icon) {
  if (Col == 0) {
    Title.clear();
    Text.clear();
    return;
  }
  Text = GetHint(GetColumnFieldName(Col));
  Title = "Info";
  Icon = 1;
}

void TDataToGridMain::GridGetAlignment(int, int Col, Qt::Alignment& Align) {
  if (Col == 0) Align = Qt::AlignRight | Qt::AlignVCenter;
}

// ---------------------------------------------------------------------------------------------
// TDataToGridMainObj: columns and rows

TDataToGridMainObj::TDataToGridMainObj(TObjectGrid CaptionGrid) : FCaptionGrid(CaptionGrid) {
  FOwnGroup.push_back(this);
  // Zero would be a valid column, so -1 marks a field without one.
  FColumnIndex.fill(-1);
}

TDataToGridMainObj::TDataToGridMainObj() : TDataToGridMainObj(TObjectGrid::Objects) {}

TDataToGridMainObj::~TDataToGridMainObj() {
  // Leave a group that another binder owns.
  if (FGroup != &FOwnGroup) std::erase(*FGroup, this);
  // Members that joined this binder's list would keep a pointer into a destroyed vector; each goes
  // back to its own list.
  for (TDataToGridMainObj* member : FOwnGroup) {
    if (member != this) member->FGroup = &member->FOwnGroup;
  }
}

// Runs after construction, through Create, so that the virtual SetupGrid reaches the subclass; the
// grid must be set first.
void TDataToGridMainObj::Init(TQorGrid* Grid) {
  TDataToGridMain::Init(Grid);
  SetupGrid();
}

void TDataToGridMainObj::SetConfiguration(TKXSetupData* Config) {
  // Compared before the base class stores the new value. Setting the configuration already in
  // force keeps the anchor.
  if (Config != GetConfiguration()) ForgetFillAnchor();
  TDataToGridMain::SetConfiguration(Config);
}

void TDataToGridMainObj::ForgetFillAnchor() {
  FFillObject = nullptr;
  FFillCol = -1;
  FFillRow = -1;
}

// Updates only the binder's lists, not the grid. A field listed twice is found at its last
// position.
void TDataToGridMainObj::SetColumns(const std::vector<TKXObjectFields>& Fields) {
  FColumns = Fields;
  FColumnIndex.fill(-1);
  for (size_t i = 0; i < FColumns.size(); ++i) {
    FColumnIndex[FColumns[i]] = static_cast<int>(i);
  }
}

TKXObjectFields TDataToGridMainObj::FieldOfColumn(int Col) const {
  if (Col < 0 || FGrid == nullptr) return kx_ofEmpty;
  auto* cell = FGrid->GetObject(Col, FHeaderRow);
  // The header cell object is the field's ordinal, not a pointer.
  const auto value = reinterpret_cast<uintptr_t>(cell);
  // The bound keeps a value that is no field ordinal from becoming an enum value.
  return value < KXObjectFieldCount ? static_cast<TKXObjectFields>(value) : kx_ofEmpty;
}

void TDataToGridMainObj::SetupColumns(int RowCount) {
  ForgetFillAnchor();
  FGrid->BeginUpdate();
  FGrid->ClearObjects();
  FGrid->SetSelectionMixer(true, 70, Qt::black);
  // The count includes the header, and at least one row stays below it: 0 or 1 gives 2, while 5
  // stays 5.
  FGrid->SetRowCount(RowCount > 1 ? RowCount : 2);
  FGrid->SetFixedRows(1);
  FGrid->SetColCount(static_cast<int>(FColumns.size()));
  for (size_t i = 0; i < FColumns.size(); ++i) {
    FGrid->SetObject(static_cast<int>(i), FHeaderRow,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(FColumns[i])));
  }
  FGrid->EndUpdate();
}

void TDataToGridMainObj::InsertColumn(TKXObjectFields Field, TKXObjectFields AfterField) {
  if (ColumnOfField(Field) >= 0) return;
  const int after = ColumnOfField(AfterField);
  // With AfterField in column 2 the new column is 3; without that field it goes to the end.
  const int at = after >= 0 ? after + 1 : static_cast<int>(FColumns.size());
  std::vector<TKXObjectFields> columns = FColumns;
  columns.insert(columns.begin() + at, Field);
  SetColumns(columns);
  // Device and object cells move with their columns.
  if (FDeviceCol >= at) ++FDeviceCol;
  // Inserting at 3 moves an object column 3 to 4 and leaves a device column 1 alone.
  if (FObjectCol >= at) ++FObjectCol;
  FGrid->InsertCol(at);
  // Without the ordinal in its header cell FieldOfColumn could not name the new column.
  FGrid->SetObject(at, FHeaderRow, reinterpret_cast<void*>(static_cast<uintptr_t>(Field)));
  FGrid->AutoSizeColumn(at);
}

void TDataToGridMainObj::RemoveColumn(TKXObjectFields Field) {
  const int col = ColumnOfField(Field);
  // Covers a field that is not shown (-1) as well as column 0, which is never removed.
  if (col <= 0) return;
  // The row objects live in their columns; a column that holds them stays.
  if (col == FDeviceCol || col == FObjectCol) return;
  std::vector<TKXObjectFields> columns = FColumns;
  columns.erase(columns.begin() + col);
  SetColumns(columns);
  if (FDeviceCol > col) --FDeviceCol;
  // Removing column 3 turns an object column 4 into 3; columns to the left keep their numbers.
  if (FObjectCol > col) --FObjectCol;
  FGrid->RemoveCol(col);
}

void TDataToGridMainObj::ClearRowObjects() {
  ForgetFillAnchor();
  if (FGrid == nullptr) return;
  // Starts below the header, whose cells hold field ordinals that must survive.
  for (int row = FHeaderRow + 1; row < FGrid->RowCount(); ++row) {
    FGrid->SetObject(FDeviceCol, row, nullptr);
    FGrid->SetObject(FObjectCol, row, nullptr);
  }
}

void TDataToGridMainObj::SetRowObjects(int Row, Device* Dev, Objekt* Object) {
  // When both share one column the cell holds the object alone, and the device is found through
  // it.
  if (FDeviceCol != FObjectCol) FGrid->SetObject(FDeviceCol, Row, Dev);
  FGrid->SetObject(FObjectCol, Row, Object);
}

Objekt* TDataToGridMainObj::GetRowObject(int Row) const {
  if (Row <= FHeaderRow || FGrid == nullptr) return nullptr;
  // The cell holds an untyped pointer, so this cast relies on SetRowObjects having stored an
  // Objekt there.
  return static_cast<Objekt*>(FGrid->GetObject(FObjectCol, Row));
}

// True only when object, device and port are all found. On false the outputs keep what was found
// so far, and the rest is null.
bool TDataToGridMainObj::GetRowObjectPortDevice(int Row, Objekt*& Object, Device*& Dev,
                                                Port*& Prt) const {
  Object = GetRowObject(Row);
  Dev = nullptr;
  Prt = nullptr;
  if (Object == nullptr) return false;
  // The device comes from the object's owner where the row does not hold it.
  if (FDeviceCol != FObjectCol) Dev = static_cast<Device*>(FGrid->GetObject(FDeviceCol, Row));
  // An owner that is not a Device gives null here.
  if (Dev == nullptr) Dev = dynamic_cast<Device*>(Object->GetDevice());
  if (Dev == nullptr) return false;
  Prt = Dev->GetPort();
  return Prt != nullptr;
}

// Both binders then use one list, which stays owned by the binder it is a member of. Joining again
// adds no second entry.
void TDataToGridMainObj::JoinGroup(TDataToGridMainObj& Other) {
  if (std::find(FGroup->begin(), FGroup->end(), &Other) == FGroup->end()) {
    FGroup->push_back(&Other);
  }
  Other.FGroup = FGroup;
}

void TDataToGridMainObj::RefreshFieldColumn(int Col) {
  const TKXObjectFields field = FieldOfColumn(Col);
  if (FGrid != nullptr) FGrid->RepaintCol(Col);
  for (TDataToGridMainObj* member : *FGroup) {
    if (member == this || member->FGrid == nullptr) continue;
    // Members are matched by field, not by position: the field in column 4 here may stand in
    // column 6 there.
    const int col = member->ColumnOfField(field);
    if (col >= 0) member->FGrid->RepaintCol(col);
  }
}

void TDataToGridMainObj::GridRightClickCell(int Row, int Col) {
  TClickedCell& cell = GetClickedCell();
  cell.Clear();
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  // The result is ignored on purpose: a row without a port still records its object and device,
  // and a header click records nulls.
  GetRowObjectPortDevice(Row, object, dev, prt);
  cell.Obj = object;
  cell.Dev = dev;
  cell.Prt = prt;
  cell.Row = Row;
  cell.Col = Col;
  GetCommonSettings().ClickedField = FieldOfColumn(Col);
}

void TDataToGridMainObj::UpdateColumnSize(int, int& Width) {
  // Caps the width at 500: 640 becomes 500, 120 stays.
  Width = std::min(Width, 500);
}

// Each handler captures this, so the events must be cleared before the binder goes. Some events
// pass row before column and others column before row; each lambda keeps its event's order.
void TDataToGridMainObj::HookGridEvents() {
  if (FGrid == nullptr) return;
  TQorGrid& g = *FGrid;
  g.OnCanEditCell = [this](int Row, int Col, bool& Can) { GridCanEditCell(Row, Col, Can); };
  g.OnCellChanging = [this](int OldRow, int OldCol, int NewRow, int NewCol, bool& Allow) {
    GridCellChanging(OldRow, OldCol, NewRow, NewCol, Allow);
  };
  g.OnCellValidate = [this](int Col, int Row, std::string& Text, bool& Valid) {
    GridCellValidate(Col, Row, Text, Valid);
  };
  g.OnComboChange = [this](int Col, int Row, int Item, const std::string& Text) {
    GridComboChange(Col, Row, Item, Text);
  };
  g.OnDblClickCell = [this](int Row, int Col) { GridDblClickCell(Row, Col); };
  g.OnEditChange = [this](int Col, int Row, const std::string& Text) {
    GridEditChange(Col, Row, Text);
  };
  // A pasted cell is checked as a left one: it never stores what leaving would refuse.
  g.OnClipboardAfterPasteCell = [this](int Col, int Row, const std::string& Text) {
    GridPasteCell(Col, Row, Text);
  };
  g.OnFloatSpinClick = [this](int Col, int Row, double Value, bool Up) {
    GridFloatSpinClick(Col, Row, Value, Up);
  };
  g.OnSpinClick = [this](int Col, int Row, int Value, bool Up) {
    GridSpinClick(Col, Row, Value, Up);
  };
  g.OnGetEditorType = [this](int Col, int Row, TEditorType& Type) {
    GridGetEditorType(Col, Row, Type);
  };
  g.OnGetEditorProp = [this](int Col, int Row) { GridGetEditorProp(Col, Row); };
  g.OnGetDisplText = [this](int Col, int Row, std::string& Text) {
    GridGetDisplText(Col, Row, Text);
  };
  // The editor opens with the same text the cell shows.
  g.OnGetEditText = g.OnGetDisplText;
  g.OnGetCellColor = [this](int Row, int Col, QColor& Background, QColor& Text) {
    GridGetCellColor(Row, Col, Background, Text);
  };
  g.OnGridHint = [this](int Row, int Col, std::string& Hint) { GridHint(Row, Col, Hint); };
  g.OnCellBalloon = [this](int Col, int Row, std::string& Title, std::string& Text, int& Icon) {
    GridCellBalloon(Col, Row, Title, Text, Icon);
  };
  g.OnGetAlignment = [this](int Row, int Col, Qt::Alignment& Align) {
    GridGetAlignment(Row, Col, Align);
  };
  g.OnRightClickCell = [this](int Row, int Col) { GridRightClickCell(Row, Col); };
  // ClickCell is virtual, so a subclass's version answers the click.
  g.OnClickCell = [this](int Row, int Col) { ClickCell(Row, Col); };
  g.OnUpdateColumnSize = [this](int Col, int& Width) { UpdateColumnSize(Col, Width); };
}

void TDataToGridMainObj::MarkModified() {
  if (TKXSetupData* config = GetConfiguration()) config->SetModified(true);
}

}  // namespace qor
