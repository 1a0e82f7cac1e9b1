// The editor's editing commands: the page change, Add and Remove by page with their limits,
// moving items and sorting objects, and the enabling and hints of those buttons.

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "editor/device_roads_ssh.h"
#include "editor/editor_form.h"
#include "editor/editor_interfaces.h"
#include "editor/grid.h"
#include "editor/qt_services.h"
#include "editor/table_binders.h"
#include "foundation/ui_services.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/object_sort.h"
#include "model/objekt.h"

namespace qor {

namespace {

// Ports in the first columns are never removed from the selection: Remove there takes the last.
constexpr int kFirstRemovableSelectionCol = 14;

// The first and last selected column of a grid; without a selection its first data column.
std::pair<int, int> SelectedCols(const TQorGrid& Grid) {
  // -1 marks that no range has been seen yet. A grid may hold several selected ranges, and the
  // result spans them all: ranges 2..3 and 6..7 give 2 and 7, with the columns between them
  // included.
  int left = -1;
  int right = -1;
  const QItemSelection selection = Grid.View()->selectionModel()->selection();
  for (const QItemSelectionRange& range : selection) {
    // The selection counts columns from the first data column, while the grid counts its fixed
    // columns too. With one fixed column, selected column 0 is grid column 1.
    const int l = range.left() + Grid.FixedCols();
    const int r = range.right() + Grid.FixedCols();
    if (left < 0 || l < left) left = l;
    if (r > right) right = r;
  }
  // Without a selected range both ends are the current column, raised to the first data column
  // where the current one is a header or unset. Callers can therefore subtract 1 for a list index
  // without going below 0 when there is one fixed column.
  if (left < 0) left = right = std::max(Grid.CurrentCol(), Grid.FixedCols());
  return {left, right};
}

// A right click stores the clicked cell as a left click does, but the view reports no click:
// Then runs after each right press on the watched viewport, once the grid has stored the cell.
class TRightPressFollower : public QObject {
 public:
  // Parent owns the filter and is also the object in whose context Then runs, so it must not be
  // null.
  TRightPressFollower(QObject* Parent, std::function<void()> Then)
      : QObject(Parent), FThen(std::move(Then)) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
      // An event filter sees the press before the viewport does, so a direct call would read the
      // cell clicked before. The queued call runs from the event loop, after the press has been
      // handled, and is dropped if the parent is gone by then.
      QMetaObject::invokeMethod(parent(), FThen, Qt::QueuedConnection);
    }
    // The press is passed on and not consumed; otherwise the grid would not store the clicked
    // cell.
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> FThen;
};

// The selected row of a grid; without a selection its first data row.
int SelectedRow(const TQorGrid& Grid) {
  // SelectionTopRow can lie above the data, so header rows are ruled out here. The result may
  // still be a row without a record, which callers have to check.
  return std::max(Grid.SelectionTopRow(), Grid.FixedRows());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

// Runs once the tool bar and the pages exist.
void TMainform_kxd::BuildEditingCommands() {
  // Makes one text button, disabled until confPagesChange or an update method enables it. Each
  // goes in directly before the same separator, so the order of the calls is the order on the tool
  // bar.
  auto button = [this](QToolButton*& Target, const char* Name, const char* Text, const char* Hint) {
    Target = new QToolButton(ToolBar_Main);
    Target->setObjectName(QString::fromLatin1(Name));
    Target->setText(QString::fromLatin1(Text));
    Target->setToolTip(QString::fromLatin1(Hint));
    Target->setStatusTip(QString::fromLatin1(Hint));
    Target->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Target->setAutoRaise(true);
    Target->setEnabled(false);
    ToolBar_Main->insertWidget(ToolButton_sep[2], Target);
  };
  button(ToolButton_Add, "ToolButton_Add", "Add", "Add");
  button(ToolButton_Remove, "ToolButton_Remove", "Remove", "Delete");
  connect(ToolButton_Add, &QToolButton::clicked, this, [this] { ToolButtonAddClick(); });
  connect(ToolButton_Remove, &QToolButton::clicked, this, [this] { ToolButton_RemoveClick(); });
  // Each drop-down is attached on its page only; its items are built when it opens.
  PopupMenu_DeviceTemplates = new QMenu(this);
  PopupMenu_DeviceTemplates->setObjectName(QStringLiteral("PopupMenu_DeviceTemplates"));
  PopupMenu_delete = new QMenu(this);
  PopupMenu_delete->setObjectName(QStringLiteral("PopupMenu_delete"));

  // The four actions share one handler and pass themselves as the sender, from which it tells the
  // direction. The hint is composed on hovering because it names the item clicked last.
  for (QAction* move : {ToolButton_first, ToolButton_left, ToolButton_right, ToolButton_last}) {
    connect(move, &QAction::triggered, this, [this, move] { ToolButton_firstClick(move); });
    connect(move, &QAction::hovered, this, [this, move] { ToolButton_firstMouseEnter(move); });
  }
  for (QAction* sort : {ToolButton_sortA, ToolButton_sortD}) {
    connect(sort, &QAction::triggered, this, [this, sort] { ToolButton_sortAClick(sort); });
    connect(sort, &QAction::hovered, this, [this, sort] { ToolButton_sortAMouseEnter(sort); });
  }
  // The grids store the clicked cell after the view's own click: the buttons follow after it.
  for (TQorGrid* grid : {objectConf, formulaConf}) {
    connect(
        grid->View(), &QAbstractItemView::clicked, this, [this] { objectConfClick(); },
        Qt::QueuedConnection);
  }
  connect(
      deviceConf->View(), &QAbstractItemView::clicked, this, [this] { UpdateMoveButtons(); },
      Qt::QueuedConnection);
  // The form owns the filter, so it lives as long as the form. With it a right press on a device
  // enables the move buttons just as a left click does.
  deviceConf->View()->viewport()->installEventFilter(
      new TRightPressFollower(this, [this] { UpdateMoveButtons(); }));
}

// ---------------------------------------------------------------------------------------------
// Page change

// Moving on the Devices, Objects and Formulas pages; sorting on the last two.
void TMainform_kxd::ShowMoveButtonsForPage() {
  const QWidget* page = confPages->currentWidget();
  const bool move = page == deviceConfPage || page == objectConfPage || page == formulaConfPage;
  const bool sort = page == objectConfPage || page == formulaConfPage;
  for (QAction* a : {ToolButton_first, ToolButton_left, ToolButton_right, ToolButton_last}) {
    a->setVisible(move);
  }
  ToolButton_sortA->setVisible(sort);
  ToolButton_sortD->setVisible(sort);
  // The separator belongs to the move and sort group and goes with it, so no lone separator stays
  // on the other pages.
  ToolButton_sep[6]->setVisible(move || sort);
}

// Brings the tool bar into a neutral state first, with no menus, no clicked cell and Add disabled,
// and then lets the branch of the new page switch on what it needs. A page without a branch keeps
// the neutral state.
void TMainform_kxd::confPagesChange() {
  // A page change can come before a configuration and the grid settings exist; the code below uses
  // both without further checks.
  if (!FSetupData || !FGridSettings) return;
  FinishGridEdits();
  SetExternalEditorLock(FExternalEditorLock);
  ToolButton_Confirm->setVisible(false);
  ToolButton_Add->setEnabled(false);
  UpdateRemoveButton();
  // The menus come off both buttons before the page is looked at. Otherwise the device templates
  // or the delete menu would stay attached on a page they do not belong to.
  for (QToolButton* plain : {ToolButton_Add, ToolButton_Remove}) {
    plain->setMenu(nullptr);
    plain->setPopupMode(QToolButton::DelayedPopup);
  }
  QWidget* page = confPages->currentWidget();
  ShowMoveButtonsForPage();
  // The clicked cell and field belong to the page just left. They are cleared before
  // UpdateMoveButtons reads them, so moving and sorting stay disabled until a cell is clicked on
  // the new page.
  FGridSettings->ClickedCell.Clear();
  FGridSettings->ClickedField = kx_ofEmpty;
  UpdateMoveButtons();

  if (page == portConfPage) {
    ToolButton_Add->setEnabled(true);
  } else if (page == deviceConfPage) {
    ToolButton_Add->setMenu(PopupMenu_DeviceTemplates);
    ToolButton_Add->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButton_Add->setEnabled(true);
  } else if (page == objectConfPage) {
    // Moving devices changes their order without refilling the objects grid; it only sets this
    // flag. The refill is made here when the grid comes into view, and FillObjectGrid resets the
    // flag.
    if (FDeviceColumnsMoved) RefreshGrids(objectConf);
    // For product type 6 the buttons ShowMoveButtonsForPage has just shown are hidden again, and
    // Add keeps the disabled state set above.
    if (FSetupData->GetProductType() == 6) {
      for (QAction* a : {ToolButton_first, ToolButton_left, ToolButton_right, ToolButton_last,
                         ToolButton_sortA, ToolButton_sortD, ToolButton_sep[6]}) {
        a->setVisible(false);
      }
    } else {
      ToolButton_Remove->setMenu(PopupMenu_delete);
      ToolButton_Remove->setPopupMode(QToolButton::MenuButtonPopup);
      ToolButton_Add->setEnabled(true);
      UpdateConfirmButton();
    }
  } else if (page == formulaConfPage) {
    ToolButton_Add->setEnabled(true);
  } else if (page == TabSheet_Internal) {
    // The entry is a callable that may be unset, so it is tested before the call; without it the
    // page change does nothing more here.
    if (SshRoadEntries().UpdateInternalPage) SshRoadEntries().UpdateInternalPage();
  } else if (page == TabSheet_Errors) {
    CheckConfigurationIntoMemo();
  } else if (page == TabSheet_Status) {
    // The status frame takes the device information; the rest it is given comes with it.
    if (SshRoadEntries().StatusFrameDeviceInfo) SshRoadEntries().StatusFrameDeviceInfo(FDeviceInfo);
  }
  if (FExternalEditorLock) SetExternalEditorLock(true);
}

// ---------------------------------------------------------------------------------------------
// Add

bool TMainform_kxd::CanAddObject() {
  // The limit holds for the objects of all devices together, status objects included if the total
  // counts them. With a limit of 100, the 100th object can still be added, and the next attempt
  // gets the message.
  const int limit = FSetupData->GetObjectLimit();
  if (FSetupData->GetTotalObjectCount() < limit) return true;
  MessageBox(fmt::format("You already have maximum number ({}) of objects configured. Try "
                         "removing some unused ones.",
                         limit),
             "Object Limit Reached", mb::MB_ICONERROR);
  return false;
}

bool TMainform_kxd::CanAddFormula() {
  const int limit = FSetupData->GetFormulaObjectLimit();
  if (FSetupData->GetFrmObjCount() < limit) return true;
  MessageBox(fmt::format("You already have the maximum number ({}) of formulas allowed, try "
                         "erasing unused ones and then adding new ones again",
                         limit),
             "Maximum number of Formulas reached", mb::MB_ICONERROR);
  return false;
}

// False both at the formula limit, where CanAddFormula has told the user, and when the insert
// returns no object.
bool TMainform_kxd::AddFormula() {
  if (!CanAddFormula()) return false;
  return FSetupData->InsertFormulaObjectCopies(-1, -1, 1) != nullptr;
}

void TMainform_kxd::ToolButtonAddClick() {
  FinishGridEdits();
  QWidget* page = confPages->currentWidget();
  if (page == portConfPage) {
    FSetupData->InsertPortCopies(-1, -1, 1);
    // The firewall script and the L2TP settings are generated again after the ports have changed,
    // and the Linux frame is refreshed last so that it shows the new text. A configuration whose
    // Linux part is not a TLinuxConf is left alone.
    if (FProductSettings->IsSupportedInAnyVersion(9)) {
      if (auto* linux = dynamic_cast<TLinuxConf*>(FSetupData->GetLinuxConf())) {
        linux->GenerateFirewallScript();
        linux->L2TP().Generate();
        LinuxConfFrame1->RefreshView();
      }
    }
  } else if (page == deviceConfPage) {
    FSetupData->InsertDeviceCopies(-1, false, -1, 1);
  } else if (page == objectConfPage) {
    // The device count is tested first: without a device there is nowhere to put an object, and
    // CanAddObject would only bring up a message about the limit.
    if (FSetupData->GetDevCount() > 0 && CanAddObject()) {
      // The selected row's object, or object 1 of device 1.
      int devIndex = 0;
      int objIndex = 0;
      Objekt* object = nullptr;
      Device* dev = nullptr;
      Port* prt = nullptr;
      // The binder translates the grid row into its records. If it gives no object or no device,
      // both indexes stay 0 and the first object of the first device is used.
      FObjectsBinder->GetRowObjectPortDevice(SelectedRow(*objectConf), object, dev, prt);
      if (object != nullptr && dev != nullptr) {
        devIndex = FSetupData->Devices().IndexOf(dev);
        objIndex = dev->Objects().IndexOf(object);
      }
      // A negative index means the record is not in its list, and nothing is inserted then.
      if (devIndex >= 0 && objIndex >= 0) {
        // The new object comes directly behind its source in the same device: a selected index 3
        // gives 3 and 4. With the default indexes it is 0 and 1, so the status object keeps the
        // first place.
        FSetupData->InsertObjectCopies(devIndex, devIndex, objIndex, objIndex + 1, 1);
      }
    }
  } else if (page == formulaConfPage) {
    AddFormula();
  }
  UpdateRemoveButton();
}

// ---------------------------------------------------------------------------------------------
// Remove

bool TMainform_kxd::CanRemoveObject() {
  // Every device's first object is its status object, which stays.
  if (FSetupData->GetTotalObjectCount() > FSetupData->GetDevCount()) return true;
  // Reached when there are no more objects than devices: 3 devices with 3 objects hold only their
  // status objects, while a fourth object would be one that can go.
  MessageBox("There are no objects to erase and Status objects cannot be erased.",
             "No Objects to erase", mb::MB_ICONERROR);
  return false;
}

// Each page turns its selection into list indexes and asks the configuration to delete them. Open
// edits end first, so that no editor still refers to a record about to go.
void TMainform_kxd::ToolButton_RemoveClick() {
  FinishGridEdits();
  QWidget* page = confPages->currentWidget();
  if (page == portConfPage) {
    const int count = FSetupData->GetPrtCount();
    const auto [left, right] = SelectedCols(*portConf);
    // A selection that begins left of column 14 is ignored, even if it reaches further right, and
    // the last port goes instead: of 5 ports, the one with index 4.
    if (left < kFirstRemovableSelectionCol) {
      if (count > 0) FSetupData->DeletePorts(count - 1, 1);
    } else {
      // Port 0 stands in grid column 1, so the column less 1 is the index. Columns 14 to 16 become
      // index 13 and a count of 3.
      FSetupData->DeletePorts(left - 1, right - left + 1);
    }
    if (FProductSettings->IsSupportedInAnyVersion(9)) {
      if (auto* linux = dynamic_cast<TLinuxConf*>(FSetupData->GetLinuxConf())) {
        linux->GenerateFirewallScript();
        linux->L2TP().Generate();
        LinuxConfFrame1->RefreshView();
      }
    }
  } else if (page == deviceConfPage) {
    const auto [left, right] = SelectedCols(*deviceConf);
    // The same step from column to index as for ports: columns 2 to 4 delete 3 devices from index
    // 1. Without devices the fallback column names no record, hence the test of the count.
    if (FSetupData->GetDevCount() > 0) FSetupData->DeleteDevices(left - 1, right - left + 1);
  } else if (page == objectConfPage) {
    if (CanRemoveObject()) {
      Objekt* object = nullptr;
      Device* dev = nullptr;
      Port* prt = nullptr;
      FObjectsBinder->GetRowObjectPortDevice(SelectedRow(*objectConf), object, dev, prt);
      // A status row, or a row without an object, names nothing that may go.
      if (object != nullptr && dev != nullptr && !object->IsDeviceStatusObject()) {
        const int devIndex = FSetupData->Devices().IndexOf(dev);
        const int objIndex = dev->Objects().IndexOf(object);
        // Index 0 is the status object's place, so this test keeps it even apart from the check of
        // the object itself; a negative index means the object was not found.
        if (devIndex >= 0 && objIndex > 0) FSetupData->DeleteObjects(devIndex, objIndex, 1);
      }
    }
  } else if (page == formulaConfPage) {
    if (FSetupData->GetFrmObjCount() > 0) {
      // Formula 0 stands in row 1. Only the top row of a selection is deleted, however many rows
      // it covers.
      FSetupData->DeleteFormulaObjects(SelectedRow(*formulaConf) - 1, 1);
    }
  }
  UpdateRemoveButton();
}

// ---------------------------------------------------------------------------------------------
// Enabling

void TMainform_kxd::UpdateRemoveButton() {
  if (!FSetupData) return;
  QWidget* page = confPages->currentWidget();
  // Pages without a branch below leave the count at 0, which disables Remove there.
  int count = 0;
  if (page == portConfPage) {
    count = FSetupData->GetPrtCount();
  } else if (page == deviceConfPage) {
    count = FSetupData->GetDevCount();
  } else if (page == objectConfPage) {
    // Status objects count here, so Remove can be enabled with nothing but status objects present.
    // CanRemoveObject then answers the click with a message.
    count = FSetupData->GetTotalObjectCount();
  } else if (page == formulaConfPage) {
    count = FSetupData->GetFrmObjCount();
  }
  ToolButton_Remove->setEnabled(count > 0);
}

void TMainform_kxd::UpdateMoveButtons() {
  // Dev is the test on each page, formulas included, so a clicked cell must carry a device for the
  // buttons to become enabled. The settings may not exist yet, which counts as no click.
  const bool clicked = FGridSettings && FGridSettings->ClickedCell.Dev != nullptr;
  for (QAction* a : {ToolButton_first, ToolButton_left, ToolButton_right, ToolButton_last,
                     ToolButton_sortA, ToolButton_sortD}) {
    a->setEnabled(clicked);
  }
}

void TMainform_kxd::objectConfClick() {
  UpdateMoveButtons();
  UpdateRemoveButton();
}

// ---------------------------------------------------------------------------------------------
// Moving

void TMainform_kxd::ToolButton_firstClick(QAction* Sender) {
  FinishGridEdits();
  // A reference to the shared settings, not a copy: the changes to Col and Row below must last so
  // that the next click finds the item at its new place.
  TClickedCell& cell = FGridSettings->ClickedCell;
  QWidget* page = confPages->currentWidget();
  TKXBaseTypeList* list = nullptr;
  TBaseType* item = nullptr;
  TQorGrid* grid = nullptr;
  // The lowest index an item may take. Objects raise it to 1, because index 0 holds the device's
  // status object, which neither moves nor gives up its place.
  int lowest = 0;
  if (page == deviceConfPage && cell.Dev != nullptr) {
    list = &FSetupData->Devices();
    item = cell.Dev;
    grid = deviceConf;
  } else if (page == objectConfPage && cell.Obj != nullptr && cell.Dev != nullptr &&
             !cell.Obj->IsDeviceStatusObject()) {
    list = &cell.Dev->Objects();
    item = cell.Obj;
    grid = objectConf;
    lowest = 1;
  } else if (page == formulaConfPage && cell.GetFormulaObject() != nullptr) {
    list = &FSetupData->FormulaDevice().Objects();
    item = cell.Obj;
    grid = formulaConf;
  }
  // No branch matched: nothing suitable was clicked on this page, or the clicked row is a status
  // object.
  if (list == nullptr) return;
  const int from = list->IndexOf(item);
  // Covers an item that is no longer in the list, where the index is negative, as well as one
  // below the movable range.
  if (from < lowest) return;
  const int last = list->Count() - 1;
  int to = from;
  if (Sender == ToolButton_first) {
    // Example for a list of 5 objects with the item at index 2: first gives 1, left 1, right 3 and
    // last 4. For devices and formulas first gives 0.
    to = lowest;
  } else if (Sender == ToolButton_left) {
    to = std::max(from - 1, lowest);
  } else if (Sender == ToolButton_right) {
    to = std::min(from + 1, last);
  } else if (Sender == ToolButton_last) {
    to = last;
  }
  // An item already at the end it is sent to changes nothing, so the configuration is not marked
  // as modified.
  if (to == from) return;
  list->Move(from, to);
  // The records carry their own Index, which the hints read, so the numbers must follow the new
  // order before anything is shown again.
  list->Renumber();
  FSetupData->SetModified(true);
  const int shift = to - from;
  if (grid == deviceConf) {
    // The columns show the list's order again; each width goes with its device.
    const int lo = std::min(from, to) + 1;
    // Only the columns between the old and the new place change. A move from index 1 to index 3
    // touches columns 2 to 4.
    const int hi = std::max(from, to) + 1;
    std::vector<int> widths;
    for (int c = lo; c <= hi; ++c) widths.push_back(deviceConf->ColWidth(c));
    // The widths shift by one place as the devices do. Moving right turns a, b, c into b, c, a;
    // moving left turns them into c, a, b. Since the two places differ, there are at least two
    // widths to rotate.
    std::rotate(widths.begin(), shift > 0 ? widths.begin() + 1 : widths.end() - 1, widths.end());
    for (int c = lo; c <= hi; ++c) {
      deviceConf->SetObject(c, 0, FSetupData->Devices().GetItem(c - 1));
      deviceConf->SetColWidth(c, widths[static_cast<size_t>(c - lo)]);
    }
    deviceConf->RepaintAll();
    FDeviceColumnsMoved = true;
    // The stored cell follows the moved device, so repeated clicks keep moving the same one.
    cell.Col += shift;
  } else {
    // The rows only move: the grid keeps its measures of the columns' texts.
    TGridRowReorder reorder(grid);
    // The binder reads the records in their new order while the reorder object is alive; it lasts
    // to the end of this block, past the repaint and the row change.
    if (grid == objectConf) {
      FObjectsBinder->RefreshRowObjects();
    } else {
      FFormulasBinder->RefreshRowObjects();
    }
    grid->RepaintAll();
    cell.Row += shift;
  }
  grid->SetCurrentCell(cell.Col, cell.Row);
}

// Composes the hint from the direction and the clicked item, for example "Move up. Device 3" for
// the device with Index 2. Without a clicked item it asks for a selection instead.
void TMainform_kxd::ToolButton_firstMouseEnter(QAction* Sender) {
  std::string hint;
  if (Sender == ToolButton_first) {
    hint = "Move to top. ";
  } else if (Sender == ToolButton_left) {
    hint = "Move up. ";
  } else if (Sender == ToolButton_right) {
    hint = "Move down. ";
  } else if (Sender == ToolButton_last) {
    hint = "Move to end. ";
  }
  const TClickedCell& cell = FGridSettings->ClickedCell;
  QWidget* page = confPages->currentWidget();
  if (page == deviceConfPage) {
    hint += cell.Dev != nullptr ? "Device " + std::to_string(cell.Dev->Index + 1)
                                : std::string("Select Device");
  } else if (page == objectConfPage) {
    hint += cell.Obj != nullptr && cell.Dev != nullptr
                ? fmt::format("Object {} from Device {}", cell.Obj->Index + 1, cell.Dev->Index + 1)
                : std::string("Select Object");
  } else if (page == formulaConfPage) {
    hint += cell.Obj != nullptr ? fmt::format("Formula {}", cell.Obj->Index + 1)
                                : std::string("Select Formula");
  }
  Sender->setToolTip(AnsiToQString(hint));
}

// ---------------------------------------------------------------------------------------------
// Sorting

void TMainform_kxd::ToolButton_sortAClick(QAction* Sender) {
  FinishGridEdits();
  TClickedCell& cell = FGridSettings->ClickedCell;
  if (cell.Dev == nullptr) return;
  const bool formulas = confPages->currentWidget() == formulaConfPage;
  TKXObjektList& list = formulas ? FSetupData->FormulaDevice().Objects() : cell.Dev->Objects();
  // On the Objects page only the clicked device's objects are sorted, not those of other devices.
  // The key is the field clicked last, and any sender but the D button sorts ascending.
  SortObjectsByField(list, FGridSettings->ClickedField, Sender == ToolButton_sortD, !formulas);
  FSetupData->SetModified(true);
  // The clicked row may now show another object, so the old one is forgotten, and moving an object
  // needs a new click. Dev and the field stay, so the same column can be sorted the other way at
  // once.
  cell.Obj = nullptr;
  if (formulas) {
    FFormulasBinder->RefreshRowObjects();
  } else {
    // Renumbering gives the objects the numbers they had among them: only the rows move.
    TGridRowReorder reorder(objectConf);
    FObjectsBinder->RefreshRowObjects();
    objectConf->RepaintAll();
  }
  UpdateMoveButtons();
}

void TMainform_kxd::ToolButton_sortAMouseEnter(QAction* Sender) {
  std::string hint;
  if (FGridSettings->ClickedCell.Dev != nullptr) {
    const bool formulas = confPages->currentWidget() == formulaConfPage;
    const TDataToGridMainObj& binder =
        formulas ? static_cast<const TDataToGridMainObj&>(*FFormulasBinder) : *FObjectsBinder;
    // The caption comes from the binder of the current page, as the clicked field is a column of
    // that page's grid. With no clicked device the hint stays empty and clears the earlier one.
    const std::string& caption = binder.GetCaption(FGridSettings->ClickedField);
    hint = Sender == ToolButton_sortD ? fmt::format("Sort [{}] Descending. ", caption)
                                      : fmt::format("Sort [{}] Ascending. ", caption);
  }
  Sender->setToolTip(AnsiToQString(hint));
}

}  // namespace qor
