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

#include "editor/document/editor_document.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/device_roads.h"
#include "editor/roads/editing_road.h"
#include "editor/widgets/add_remove_dialogs.h"
#include "editor/widgets/grid.h"
#include "editor/widgets/table_binders.h"
#include "foundation/product_conf.h"
#include "foundation/ui_services.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/object_sort.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Ports in the first columns are never removed from the selection: Remove there takes the last.
constexpr int kFirstRemovableSelectionCol = 14;

// The first and last selected column of a grid; without a selection its first data column.
std::pair<int, int> SelectedCols(const TQorGrid& Grid) {
  // The -1 marks that no range has been seen yet. Separate ranges are merged into one span, so
  // selections in columns 3 and 6 give 3 to 6, with the columns between them.
  int left = -1;
  int right = -1;
  const QItemSelection selection = Grid.View()->selectionModel()->selection();
  for (const QItemSelectionRange& range : selection) {
    // The view counts columns without the fixed ones, while callers count from the grid's left
    // edge: with one fixed column, view column 2 is grid column 3.
    const int l = range.left() + Grid.FixedCols();
    const int r = range.right() + Grid.FixedCols();
    if (left < 0 || l < left) left = l;
    if (r > right) right = r;
  }
  // Both ends take the current column, raised to the first data column when it lies before that.
  // The result names a column even in a grid without items, so it does not prove that an item
  // stands there.
  if (left < 0) left = right = std::max(Grid.CurrentCol(), Grid.FixedCols());
  return {left, right};
}

// A right click stores the clicked cell as a left click does, but the view reports no click:
// Then runs after each right press on the watched viewport, once the grid has stored the cell.
class TRightPressFollower : public QObject {
 public:
  TRightPressFollower(QObject* Parent, std::function<void()> Then)
      : QObject(Parent), FThen(std::move(Then)) {}

 protected:
  // Watches without consuming: the base class answers false, so the press goes on to the grid,
  // which has yet to store the cell at this moment.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
      // Queued, so the call waits for the event loop, after the press has been handled. The parent
      // is the call's context: a call still waiting when the parent is destroyed is dropped.
      QMetaObject::invokeMethod(parent(), FThen, Qt::QueuedConnection);
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> FThen;
};

// The selected row of a grid; without a selection its first data row.
int SelectedRow(const TQorGrid& Grid) {
  // With one fixed row, a top row of -1 or 0 becomes 1, so callers do not have to treat a missing
  // selection apart.
  return std::max(Grid.SelectionTopRow(), Grid.FixedRows());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TEditingRoad::TEditingRoad(TEditorDocument& Document, TCheckRoad& Check, TEditingHost& Host,
                           TControls Controls)
    : FDocument(Document), FCheck(Check), FHost(Host), FControls(Controls) {
  // Target is a reference to the member pointer, so one call makes the button and fills the
  // member. The button starts disabled; confPagesChange enables Add by page and UpdateRemoveButton
  // enables Remove by item count.
  auto button = [this](QToolButton*& Target, const char* Name, const char* Text, const char* Hint) {
    Target = new QToolButton(FControls.ToolBar_Main);
    Target->setObjectName(QString::fromLatin1(Name));
    Target->setText(QString::fromLatin1(Text));
    Target->setToolTip(QString::fromLatin1(Hint));
    Target->setStatusTip(QString::fromLatin1(Hint));
    Target->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Target->setAutoRaise(true);
    Target->setEnabled(false);
    // Both buttons go in before the same separator, so the order of the two calls below is their
    // order in the bar.
    FControls.ToolBar_Main->insertWidget(FControls.ToolButton_sep[2], Target);
  };
  button(ToolButton_Add, "ToolButton_Add", "Add", "Add");
  button(ToolButton_Remove, "ToolButton_Remove", "Remove", "Delete");
  connect(ToolButton_Add, &QToolButton::clicked, this, [this] { ToolButtonAddClick(); });
  connect(ToolButton_Remove, &QToolButton::clicked, this, [this] { ToolButton_RemoveClick(); });
  // Each drop-down is attached on its page only; its items are built when it opens.
  PopupMenu_DeviceTemplates = new QMenu(FControls.Owner);
  PopupMenu_DeviceTemplates->setObjectName(QStringLiteral("PopupMenu_DeviceTemplates"));
  PopupMenu_delete = new QMenu(FControls.Owner);
  PopupMenu_delete->setObjectName(QStringLiteral("PopupMenu_delete"));

  for (QAction* move : {FControls.ToolButton_first, FControls.ToolButton_left,
                        FControls.ToolButton_right, FControls.ToolButton_last}) {
    // The action is captured by value because the lambda outlives the loop. ToolButton_firstClick
    // compares this pointer to learn which way to move.
    connect(move, &QAction::triggered, this, [this, move] { ToolButton_firstClick(move); });
    // The tooltip names the clicked item, which may have changed since the last hover, so it is
    // built anew here.
    connect(move, &QAction::hovered, this, [this, move] { ToolButton_firstMouseEnter(move); });
  }
  for (QAction* sort : {FControls.ToolButton_sortA, FControls.ToolButton_sortD}) {
    connect(sort, &QAction::triggered, this, [this, sort] { ToolButton_sortAClick(sort); });
    connect(sort, &QAction::hovered, this, [this, sort] { ToolButton_sortAMouseEnter(sort); });
  }
  // The grids store the clicked cell after the view's own click: the buttons follow after it.
  for (TQorGrid* grid : {FControls.objectConf, FControls.formulaConf}) {
    // A click on these two grids also updates Remove through objectConfClick; a click on the
    // devices grid below updates the move and sort buttons alone.
    connect(
        grid->View(), &QAbstractItemView::clicked, this, [this] { objectConfClick(); },
        Qt::QueuedConnection);
  }
  connect(
      FControls.deviceConf->View(), &QAbstractItemView::clicked, this,
      [this] { UpdateMoveButtons(); }, Qt::QueuedConnection);
  // The filter sits on the viewport because a scroll area's mouse events arrive there and not at
  // the view. The follower is a child of this object and is deleted with it.
  FControls.deviceConf->View()->viewport()->installEventFilter(
      new TRightPressFollower(this, [this] { UpdateMoveButtons(); }));
}

TKXSetupData* TEditingRoad::Setup() const {
  return FDocument.GetSetupData();
}

TDataToGridCommonSettings& TEditingRoad::GridSettings() const {
  return FDocument.GridSettings();
}

int TEditingRoad::MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags) {
  return FDocument.MessageBox(Text, Caption, Flags);
}

// ---------------------------------------------------------------------------------------------
// Page change

// Moving on the Devices, Objects and Formulas pages; sorting on the last two.
void TEditingRoad::ShowMoveButtonsForPage() {
  // This sets visibility by page; whether the actions are enabled depends on the clicked cell and
  // is left to UpdateMoveButtons.
  const QWidget* page = FControls.confPages->currentWidget();
  const bool move = page == FControls.deviceConfPage || page == FControls.objectConfPage ||
                    page == FControls.formulaConfPage;
  const bool sort = page == FControls.objectConfPage || page == FControls.formulaConfPage;
  for (QAction* a : {FControls.ToolButton_first, FControls.ToolButton_left,
                     FControls.ToolButton_right, FControls.ToolButton_last}) {
    a->setVisible(move);
  }
  FControls.ToolButton_sortA->setVisible(sort);
  FControls.ToolButton_sortD->setVisible(sort);
  FControls.ToolButton_sep[6]->setVisible(move || sort);
}

void TEditingRoad::confPagesChange() {
  // The steps below use the setup and the objects page's helpers, so without a setup or that
  // binder nothing is touched.
  if (!Setup() || FObjectsBinder == nullptr) return;
  FDocument.FinishGridEdits();
  // The lock is applied before the page's own choices, some of which enable Add again; that is why
  // it is applied a second time at the end.
  SetExternalEditorLock(FExternalEditorLock);
  // From here to UpdateMoveButtons the controls go back to a common state. The branches below
  // build on it, so a page without a branch keeps nothing of the page before it.
  FControls.ToolButton_Confirm->setVisible(false);
  ToolButton_Add->setEnabled(false);
  UpdateRemoveButton();
  for (QToolButton* plain : {ToolButton_Add, ToolButton_Remove}) {
    // Without this, the device templates or the delete menu would stay on the buttons after their
    // page is left.
    plain->setMenu(nullptr);
    plain->setPopupMode(QToolButton::DelayedPopup);
  }
  QWidget* page = FControls.confPages->currentWidget();
  ShowMoveButtonsForPage();
  // The clicked cell holds pointers and a position from the page just left, and a move or sort
  // here must not act on them. It is cleared before UpdateMoveButtons, which reads it and then
  // disables the six actions.
  GridSettings().ClickedCell.Clear();
  GridSettings().ClickedField = kx_ofEmpty;
  UpdateMoveButtons();

  if (page == FControls.portConfPage) {
    ToolButton_Add->setEnabled(true);
  } else if (page == FControls.deviceConfPage) {
    ToolButton_Add->setMenu(PopupMenu_DeviceTemplates);
    // This mode splits the button: the main part still emits clicked and adds a device, and the
    // arrow beside it opens the templates.
    ToolButton_Add->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButton_Add->setEnabled(true);
  } else if (page == FControls.objectConfPage) {
    // Moving a device marks the columns as moved instead of refreshing this grid at once; the
    // refresh is made up for here, when the page comes up.
    if (FHost.DeviceColumnsMoved()) FDocument.RefreshGrids(FControls.objectConf);
    // Takes back what ShowMoveButtonsForPage has just shown, so it has to run after that call. Add
    // stays disabled from the reset above, and Remove gets no drop-down.
    if (Setup()->GetProductType() == 6) {
      for (QAction* a :
           {FControls.ToolButton_first, FControls.ToolButton_left, FControls.ToolButton_right,
            FControls.ToolButton_last, FControls.ToolButton_sortA, FControls.ToolButton_sortD,
            FControls.ToolButton_sep[6]}) {
        a->setVisible(false);
      }
    } else {
      ToolButton_Remove->setMenu(PopupMenu_delete);
      ToolButton_Remove->setPopupMode(QToolButton::MenuButtonPopup);
      ToolButton_Add->setEnabled(true);
      UpdateConfirmButton();
    }
  } else if (page == FControls.formulaConfPage) {
    ToolButton_Add->setEnabled(true);
  } else if (page == FControls.TabSheet_Internal) {
    FHost.UpdateInternalPage();
  } else if (page == FControls.TabSheet_Errors) {
    // The check runs again at each visit, so the memo speaks of the configuration as it is now.
    FCheck.CheckConfigurationIntoMemo();
  } else if (page == FControls.TabSheet_Status) {
    // The status frame takes the device information; the rest it is given comes with it.
    FHost.StatusFrameDeviceInfo(FHost.DeviceInfo());
  }
  // Has to stay last: the branches above may have enabled Add, which the lock must override.
  if (FExternalEditorLock) SetExternalEditorLock(true);
}

// ---------------------------------------------------------------------------------------------
// Add

bool TEditingRoad::CanAddObject() {
  const int limit = Setup()->GetObjectLimit();
  // Strictly below the limit means room for one more: with a limit of 100, a count of 99 passes
  // and a count of 100 brings the message.
  if (Setup()->GetTotalObjectCount() < limit) return true;
  MessageBox(fmt::format("You already have maximum number ({}) of objects configured. Try "
                         "removing some unused ones.",
                         limit),
             "Object Limit Reached", mb::MB_ICONERROR);
  return false;
}

bool TEditingRoad::CanAddFormula() {
  const int limit = Setup()->GetFormulaObjectLimit();
  // The same rule as for objects, with the formulas' own limit and count. The user is told here,
  // so a caller just stops on false.
  if (Setup()->GetFrmObjCount() < limit) return true;
  MessageBox(fmt::format("You already have the maximum number ({}) of formulas allowed, try "
                         "erasing unused ones and then adding new ones again",
                         limit),
             "Maximum number of Formulas reached", mb::MB_ICONERROR);
  return false;
}

bool TEditingRoad::AddFormula() {
  if (!CanAddFormula()) return false;
  // False has two sources: the limit, which has been reported to the user, and an insertion that
  // returned nothing, for which no message is shown here.
  return Setup()->InsertFormulaObjectCopies(-1, -1, 1) != nullptr;
}

void TEditingRoad::ToolButtonAddClick() {
  FDocument.FinishGridEdits();
  QWidget* page = FControls.confPages->currentWidget();
  if (page == FControls.portConfPage) {
    Setup()->InsertPortCopies(-1, -1, 1);
    if (FHost.ProductSettings().IsSupportedInAnyVersion(9)) {
      // The cast gives null for a missing configuration as well as for one of another type, and
      // both skip the block. Generation follows the change of the ports, and the view is refreshed
      // last so that it shows the new result.
      if (auto* linux = dynamic_cast<TLinuxConf*>(Setup()->GetLinuxConf())) {
        linux->GenerateFirewallScript();
        linux->L2TP().Generate();
        FDocument.RefreshLinuxView();
      }
    }
  } else if (page == FControls.deviceConfPage) {
    Setup()->InsertDeviceCopies(-1, false, -1, 1);
  } else if (page == FControls.objectConfPage) {
    // The device count is tested first, so without devices the click ends without the limit
    // message. It also makes the default device index 0 below a valid one.
    if (Setup()->GetDevCount() > 0 && CanAddObject()) {
      // The selected row's object, or object 1 of device 1.
      int devIndex = 0;
      int objIndex = 0;
      Objekt* object = nullptr;
      Device* dev = nullptr;
      Port* prt = nullptr;
      // The results come back through the reference arguments; prt is needed for the call alone.
      // When the row yields no object or no device, the indexes stay 0 and 0.
      FObjectsBinder->GetRowObjectPortDevice(SelectedRow(*FControls.objectConf), object, dev, prt);
      if (object != nullptr && dev != nullptr) {
        devIndex = Setup()->Devices().IndexOf(dev);
        objIndex = dev->Objects().IndexOf(object);
      }
      if (devIndex >= 0 && objIndex >= 0) {
        // The place is one after the source in the same device: object 4 of device 2 gives indexes
        // 1 and 3, and the copy goes to index 4. The place is at least 1, so the status object
        // keeps index 0.
        Setup()->InsertObjectCopies(devIndex, devIndex, objIndex, objIndex + 1, 1);
      }
    }
  } else if (page == FControls.formulaConfPage) {
    AddFormula();
  }
  // The first item added to an empty page turns Remove on.
  UpdateRemoveButton();
}

// ---------------------------------------------------------------------------------------------
// Remove

bool TEditingRoad::CanRemoveObject() {
  // Every device's first object is its status object, which stays.
  if (Setup()->GetTotalObjectCount() > Setup()->GetDevCount()) return true;
  MessageBox("There are no objects to erase and Status objects cannot be erased.",
             "No Objects to erase", mb::MB_ICONERROR);
  return false;
}

void TEditingRoad::ToolButton_RemoveClick() {
  FDocument.FinishGridEdits();
  QWidget* page = FControls.confPages->currentWidget();
  if (page == FControls.portConfPage) {
    const int count = Setup()->GetPrtCount();
    const auto [left, right] = SelectedCols(*FControls.portConf);
    // The start of the span decides: a selection of columns 10 to 16 removes the last port and not
    // the selected ones.
    if (left < kFirstRemovableSelectionCol) {
      if (count > 0) Setup()->DeletePorts(count - 1, 1);
    } else {
      // A port's index is its column minus 1, so columns 15 to 17 become index 14 and count 3.
      Setup()->DeletePorts(left - 1, right - left + 1);
    }
    if (FHost.ProductSettings().IsSupportedInAnyVersion(9)) {
      if (auto* linux = dynamic_cast<TLinuxConf*>(Setup()->GetLinuxConf())) {
        linux->GenerateFirewallScript();
        linux->L2TP().Generate();
        FDocument.RefreshLinuxView();
      }
    }
  } else if (page == FControls.deviceConfPage) {
    const auto [left, right] = SelectedCols(*FControls.deviceConf);
    // The count is tested because SelectedCols names a data column even when there is no device.
    if (Setup()->GetDevCount() > 0) Setup()->DeleteDevices(left - 1, right - left + 1);
  } else if (page == FControls.objectConfPage) {
    // This says that some object can be removed, not that the selected one can; the row itself is
    // tested below.
    if (CanRemoveObject()) {
      Objekt* object = nullptr;
      Device* dev = nullptr;
      Port* prt = nullptr;
      FObjectsBinder->GetRowObjectPortDevice(SelectedRow(*FControls.objectConf), object, dev, prt);
      // A status row, or a row without an object, names nothing that may go.
      if (object != nullptr && dev != nullptr && !object->IsDeviceStatusObject()) {
        const int devIndex = Setup()->Devices().IndexOf(dev);
        const int objIndex = dev->Objects().IndexOf(object);
        // Index 0 is the status object's place and a negative index means the object was not
        // found; the test rejects both.
        if (devIndex >= 0 && objIndex > 0) Setup()->DeleteObjects(devIndex, objIndex, 1);
      }
    }
  } else if (page == FControls.formulaConfPage) {
    if (Setup()->GetFrmObjCount() > 0) {
      // Row 1 holds formula index 0. One formula goes per click, however many rows are selected.
      Setup()->DeleteFormulaObjects(SelectedRow(*FControls.formulaConf) - 1, 1);
    }
  }
  UpdateRemoveButton();
}

// ---------------------------------------------------------------------------------------------
// Enabling

void TEditingRoad::UpdateRemoveButton() {
  if (!Setup()) return;
  QWidget* page = FControls.confPages->currentWidget();
  // Pages without a branch keep 0, which disables Remove.
  int count = 0;
  if (page == FControls.portConfPage) {
    count = Setup()->GetPrtCount();
  } else if (page == FControls.deviceConfPage) {
    count = Setup()->GetDevCount();
  } else if (page == FControls.objectConfPage) {
    // Status objects count too, so the button stays enabled when nothing else is left;
    // CanRemoveObject then answers the click with its message.
    count = Setup()->GetTotalObjectCount();
  } else if (page == FControls.formulaConfPage) {
    count = Setup()->GetFrmObjCount();
  }
  ToolButton_Remove->setEnabled(count > 0);
}

void TEditingRoad::UpdateMoveButtons() {
  // A device in the clicked cell stands for a click having been made, on the Formulas page as
  // well.
  const bool clicked = FObjectsBinder != nullptr && GridSettings().ClickedCell.Dev != nullptr;
  for (QAction* a :
       {FControls.ToolButton_first, FControls.ToolButton_left, FControls.ToolButton_right,
        FControls.ToolButton_last, FControls.ToolButton_sortA, FControls.ToolButton_sortD}) {
    a->setEnabled(clicked);
  }
}

void TEditingRoad::objectConfClick() {
  UpdateMoveButtons();
  UpdateRemoveButton();
}

// ---------------------------------------------------------------------------------------------
// Moving

void TEditingRoad::ToolButton_firstClick(QAction* Sender) {
  FDocument.FinishGridEdits();
  // A reference, so the changes to Col and Row below update the stored cell, and the next move
  // starts from the item's new place.
  TClickedCell& cell = GridSettings().ClickedCell;
  QWidget* page = FControls.confPages->currentWidget();
  TKXBaseTypeList* list = nullptr;
  TBaseType* item = nullptr;
  TQorGrid* grid = nullptr;
  int lowest = 0;
  if (page == FControls.deviceConfPage && cell.Dev != nullptr) {
    list = &Setup()->Devices();
    item = cell.Dev;
    grid = FControls.deviceConf;
  } else if (page == FControls.objectConfPage && cell.Obj != nullptr && cell.Dev != nullptr &&
             !cell.Obj->IsDeviceStatusObject()) {
    list = &cell.Dev->Objects();
    item = cell.Obj;
    grid = FControls.objectConf;
    // The status object holds index 0, so 1 is the highest place another object can take.
    lowest = 1;
  } else if (page == FControls.formulaConfPage && cell.GetFormulaObject() != nullptr) {
    list = &Setup()->FormulaDevice().Objects();
    item = cell.Obj;
    grid = FControls.formulaConf;
  }
  if (list == nullptr) return;
  const int from = list->IndexOf(item);
  // Also stops an item that is no longer in the list, for which the index is negative.
  if (from < lowest) return;
  const int last = list->Count() - 1;
  int to = from;
  if (Sender == FControls.ToolButton_first) {
    to = lowest;
  } else if (Sender == FControls.ToolButton_left) {
    // With five objects, index 1 cannot go up, as max(0, 1) is 1, and index 4 cannot go down, as
    // min(5, 4) is 4. Such a click returns below before the setup is marked as modified.
    to = std::max(from - 1, lowest);
  } else if (Sender == FControls.ToolButton_right) {
    to = std::min(from + 1, last);
  } else if (Sender == FControls.ToolButton_last) {
    to = last;
  }
  if (to == from) return;
  list->Move(from, to);
  // The numbers must match the new positions before the grid is redrawn and before a hint shows
  // Index + 1.
  list->Renumber();
  Setup()->SetModified(true);
  const int shift = to - from;
  if (grid == FControls.deviceConf) {
    // The columns show the list's order again; each width goes with its device.
    const int lo = std::min(from, to) + 1;
    const int hi = std::max(from, to) + 1;
    std::vector<int> widths;
    for (int c = lo; c <= hi; ++c) widths.push_back(FControls.deviceConf->ColWidth(c));
    // Device index 0 moved to 2 covers columns 1 to 3: widths a, b, c become b, c, a. The move
    // back from 2 to 0 turns them into c, a, b.
    std::rotate(widths.begin(), shift > 0 ? widths.begin() + 1 : widths.end() - 1, widths.end());
    for (int c = lo; c <= hi; ++c) {
      // Column c shows device c - 1, while widths starts at lo, hence the two different offsets.
      FControls.deviceConf->SetObject(c, 0, Setup()->Devices().GetItem(c - 1));
      FControls.deviceConf->SetColWidth(c, widths[static_cast<size_t>(c - lo)]);
    }
    FControls.deviceConf->RepaintAll();
    // confPagesChange reads this mark when the Objects page is next chosen.
    FHost.MarkDeviceColumnsMoved();
    cell.Col += shift;
  } else {
    // The rows only move: the grid keeps its measures of the columns' texts.
    TGridRowReorder reorder(grid);
    if (grid == FControls.objectConf) {
      FObjectsBinder->RefreshRowObjects();
    } else {
      FFormulasBinder->RefreshRowObjects();
    }
    grid->RepaintAll();
    cell.Row += shift;
  }
  // The current cell follows the moved item, so repeated clicks carry the same item further.
  grid->SetCurrentCell(cell.Col, cell.Row);
}

void TEditingRoad::ToolButton_firstMouseEnter(QAction* Sender) {
  std::string hint;
  if (Sender == FControls.ToolButton_first) {
    hint = "Move to top. ";
  } else if (Sender == FControls.ToolButton_left) {
    hint = "Move up. ";
  } else if (Sender == FControls.ToolButton_right) {
    hint = "Move down. ";
  } else if (Sender == FControls.ToolButton_last) {
    hint = "Move to end. ";
  }
  const TClickedCell& cell = GridSettings().ClickedCell;
  QWidget* page = FControls.confPages->currentWidget();
  if (page == FControls.deviceConfPage) {
    // Index counts from 0 and the user's numbers from 1, so the device with Index 0 reads "Device
    // 1".
    hint += cell.Dev != nullptr ? "Device " + std::to_string(cell.Dev->Index + 1)
                                : std::string("Select Device");
  } else if (page == FControls.objectConfPage) {
    hint += cell.Obj != nullptr && cell.Dev != nullptr
                ? fmt::format("Object {} from Device {}", cell.Obj->Index + 1, cell.Dev->Index + 1)
                : std::string("Select Object");
  } else if (page == FControls.formulaConfPage) {
    hint += cell.Obj != nullptr ? fmt::format("Formula {}", cell.Obj->Index + 1)
                                : std::string("Select Formula");
  }
  Sender->setToolTip(AnsiToQString(hint));
}

// ---------------------------------------------------------------------------------------------
// Sorting

void TEditingRoad::ToolButton_sortAClick(QAction* Sender) {
  FDocument.FinishGridEdits();
  TClickedCell& cell = GridSettings().ClickedCell;
  // The formulas are not taken from cell.Dev, yet a click is required for them too, since it also
  // sets the field to sort by.
  if (cell.Dev == nullptr) return;
  const bool formulas = FControls.confPages->currentWidget() == FControls.formulaConfPage;
  TKXObjektList& list = formulas ? Setup()->FormulaDevice().Objects() : cell.Dev->Objects();
  SortObjectsByField(list, GridSettings().ClickedField, Sender == FControls.ToolButton_sortD,
                     !formulas);
  Setup()->SetModified(true);
  // After sorting, the stored row may show another object, so the pointer is dropped and a move on
  // the Objects page needs a new click. Dev stays, so the list can be sorted again at once.
  cell.Obj = nullptr;
  if (formulas) {
    FFormulasBinder->RefreshRowObjects();
  } else {
    // Renumbering gives the objects the numbers they had among them: only the rows move.
    TGridRowReorder reorder(FControls.objectConf);
    FObjectsBinder->RefreshRowObjects();
    FControls.objectConf->RepaintAll();
  }
  UpdateMoveButtons();
}

void TEditingRoad::ToolButton_sortAMouseEnter(QAction* Sender) {
  std::string hint;
  if (GridSettings().ClickedCell.Dev != nullptr) {
    const bool formulas = FControls.confPages->currentWidget() == FControls.formulaConfPage;
    const TDataToGridMainObj& binder =
        formulas ? static_cast<const TDataToGridMainObj&>(*FFormulasBinder) : *FObjectsBinder;
    // The cast above gives both branches the common base type, so one call reads the caption from
    // whichever grid is shown. With nothing clicked the hint stays empty.
    const std::string& caption = binder.GetCaption(GridSettings().ClickedField);
    hint = Sender == FControls.ToolButton_sortD ? fmt::format("Sort [{}] Descending. ", caption)
                                                : fmt::format("Sort [{}] Ascending. ", caption);
  }
  Sender->setToolTip(AnsiToQString(hint));
}

}  // namespace qor
