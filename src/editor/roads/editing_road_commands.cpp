// The editor's editing commands: the page change, Add and Remove by page with their limits,
// moving items and sorting objects, and the enabling and hints of those buttons.

#include <QAction>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/menu_items.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/external_editor_lock.h"
#include "editor/roads/grid_refresher.h"
#include "editor/roads/status_road.h"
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
  // A negative left means that no range has been read. The loop widens one span over the ranges: 2
  // to 3 and 7 to 8 come out as 2 to 8.
  int left = -1;
  int right = -1;
  const QItemSelection selection = Grid.View()->selectionModel()->selection();
  for (const QItemSelectionRange& range : selection) {
    // Adding the fixed columns turns the view's own numbering into the grid's, which CurrentCol
    // and the callers below use.
    const int l = range.left() + Grid.FixedCols();
    const int r = range.right() + Grid.FixedCols();
    if (left < 0 || l < left) left = l;
    if (r > right) right = r;
  }
  // An empty selection gives a span of one column, the current one or the first data column if
  // that lies further right. Callers get a column even when the grid has no items.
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
  // The event is passed on through the base class, which does not stop it, so the grid still
  // receives the press after this filter.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
      // A direct call would still see the cell clicked before; the queued one runs from the event
      // loop after the press. It is bound to the parent and is dropped if the parent goes first.
      QMetaObject::invokeMethod(parent(), FThen, Qt::QueuedConnection);
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> FThen;
};

// The selected row of a grid; without a selection its first data row.
int SelectedRow(const TQorGrid& Grid) {
  // The larger of the two keeps the result off the header: with one fixed row, a selection top of
  // -1 gives row 1.
  return std::max(Grid.SelectionTopRow(), Grid.FixedRows());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TEditingRoad::TEditingRoad(TEditorDocument& Document, TEditorSessionServices& Session,
                           TGridRefresher& Grids, TCheckRoad& Check, TToolsRoad& Tools,
                           TExternalEditorLock& Lock, TEditorView& View)
    : FDocument(Document),
      FSession(Session),
      FGrids(Grids),
      FCheck(Check),
      FTools(Tools),
      FLock(Lock),
      FView(View) {
  // Disabled until the commands are wired; Confirm and SCD show by state and product.
  auto action = [this](QAction*& Target, const char* Name, const char* Text,
                       const char* Hint = "") {
    // Target refers to a field of FActions, so the field is filled here. An action has to be made
    // this way before caption is called on it.
    Target =
        MakeNamedAction(FView.Window, Name, QString::fromLatin1(Text), QString::fromLatin1(Hint));
    Target->setEnabled(false);
  };
  // The menus show the text, the tool bars the short caption. A move's or sort's hint is built
  // when the mouse enters; until then it is the caption.
  auto caption = [](QAction* Target, const char* Text, bool AsHint = true) {
    // The icon text is the short form the tool bar shows. The sort actions also fall back on it
    // for their hint, in ToolButton_sortAMouseEnter.
    Target->setIconText(QString::fromLatin1(Text));
    if (AsHint) Target->setToolTip(QString::fromLatin1(Text));
  };
  action(FActions.SCD, "ToolButton_SCD", "&Load ICD/SCD...", "Load ICD/SCD");
  // The false keeps the hint "Load ICD/SCD" given one line earlier, which the caption would
  // otherwise replace.
  caption(FActions.SCD, "SCD", false);
  action(FActions.Confirm, "ToolButton_Confirm", "&Confirm", "Red colored rows will be deleted");
  action(FActions.First, "ToolButton_first", "Move to &Top");
  caption(FActions.First, "|<");
  action(FActions.Left, "ToolButton_left", "Move &Up");
  caption(FActions.Left, "<");
  action(FActions.Right, "ToolButton_right", "Move &Down");
  caption(FActions.Right, ">");
  action(FActions.Last, "ToolButton_last", "Move to &End");
  caption(FActions.Last, ">|");
  action(FActions.SortA, "ToolButton_sortA", "&Sort Ascending");
  caption(FActions.SortA, "A-Z");
  action(FActions.SortD, "ToolButton_sortD", "Sort Desce&nding");
  caption(FActions.SortD, "Z-A");
  action(FActions.Tips, "menuTips", "&Tips");
  action(FActions.About, "About1", "&About");
  // The Add and Remove buttons' commands in the Edit menu; made enabled by their buttons.
  FActions.AddItem = MakeNamedAction(FView.Window, "Add1", QStringLiteral("&Add"));
  FActions.RemoveItem = MakeNamedAction(FView.Window, "Remove1", QStringLiteral("&Remove"));
  FActions.SCD->setVisible(false);
  FActions.Confirm->setVisible(false);

  auto button = [this](QToolButton*& Target, const char* Name, const char* Text, const char* Hint) {
    Target = new QToolButton(FView.ToolBar_Main);
    Target->setObjectName(QString::fromLatin1(Name));
    Target->setText(QString::fromLatin1(Text));
    Target->setToolTip(QString::fromLatin1(Hint));
    Target->setStatusTip(QString::fromLatin1(Hint));
    Target->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Target->setAutoRaise(true);
    Target->setEnabled(false);
    // Each new button goes directly before the same separator, so Add, made first, stands to the
    // left of Remove.
    FView.ToolBar_Main->insertWidget(FView.ToolButton_sep[2], Target);
  };
  button(ToolButton_Add, "ToolButton_Add", "Add", "Add");
  button(ToolButton_Remove, "ToolButton_Remove", "Remove", "Delete");
  // Tool buttons take no keyboard focus: their keys reach them from the keyboard, and the menu
  // items that give their commands show the keys.
  ToolButton_Add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
  ToolButton_Remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  GiveMenuItem(*ToolButton_Add, *FActions.AddItem);
  GiveMenuItem(*ToolButton_Remove, *FActions.RemoveItem);
  connect(ToolButton_Add, &QToolButton::clicked, this, [this] { ToolButtonAddClick(); });
  connect(ToolButton_Remove, &QToolButton::clicked, this, [this] { ToolButton_RemoveClick(); });
  // Each drop-down is attached on its page only; its items are built when it opens.
  PopupMenu_DeviceTemplates = new QMenu(FView.Window);
  PopupMenu_DeviceTemplates->setObjectName(QStringLiteral("PopupMenu_DeviceTemplates"));
  PopupMenu_delete = new QMenu(FView.Window);
  PopupMenu_delete->setObjectName(QStringLiteral("PopupMenu_delete"));

  for (QAction* move : {FActions.First, FActions.Left, FActions.Right, FActions.Last}) {
    // Each lambda keeps its own copy of the action pointer, since the loop variable is gone when
    // the signal comes; the handler tells the four moves apart by it.
    connect(move, &QAction::triggered, this, [this, move] { ToolButton_firstClick(move); });
    connect(move, &QAction::hovered, this, [this, move] { ToolButton_firstMouseEnter(move); });
  }
  for (QAction* sort : {FActions.SortA, FActions.SortD}) {
    connect(sort, &QAction::triggered, this, [this, sort] { ToolButton_sortAClick(sort); });
    // Hovering rebuilds the hint, because the column it names depends on the last clicked cell.
    connect(sort, &QAction::hovered, this, [this, sort] { ToolButton_sortAMouseEnter(sort); });
  }
  // The grids store the clicked cell after the view's own click: the buttons follow after it.
  // Views of pages not shown yet are made when their page first shows.
  for (TQorGrid* grid : {FView.objectConf, FView.formulaConf}) {
    // The connection is made inside the callback because the view may not exist yet; connecting
    // directly here would need a view for pages that have not been shown.
    grid->WhenViewMade([this](TQorTableView& GridView) {
      connect(
          &GridView, &QAbstractItemView::clicked, this, [this] { objectConfClick(); },
          Qt::QueuedConnection);
    });
  }
  // The callback holds a plain pointer to this road, so it may be called only while the road
  // lives. confPagesChange applies the same state by itself on a page change.
  FLock.AddFollower([this](bool Locked) { FollowExternalEditorLock(Locked); });
  FView.deviceConf->WhenViewMade([this](TQorTableView& GridView) {
    connect(
        &GridView, &QAbstractItemView::clicked, this, [this] { UpdateMoveButtons(); },
        Qt::QueuedConnection);
    // Mouse events of a scroll area reach its viewport, so the filter belongs there. This road is
    // the follower's parent and so also the target of its queued calls.
    GridView.viewport()->installEventFilter(
        new TRightPressFollower(this, [this] { UpdateMoveButtons(); }));
  });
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
  // Only visibility is decided here, from the page alone; UpdateMoveButtons decides from the
  // clicked cell whether the visible actions can be used.
  const QWidget* page = FView.confPages->currentWidget();
  const bool move =
      page == FView.deviceConfPage || page == FView.objectConfPage || page == FView.formulaConfPage;
  const bool sort = page == FView.objectConfPage || page == FView.formulaConfPage;
  for (QAction* a : {FActions.First, FActions.Left, FActions.Right, FActions.Last}) {
    a->setVisible(move);
  }
  FActions.SortA->setVisible(sort);
  FActions.SortD->setVisible(sort);
  FView.ToolButton_sep[6]->setVisible(move || sort);
}

void TEditingRoad::confPagesChange() {
  // FObjectsBinder stays null until BuildEditingControls has run, so a page change before that, or
  // without a setup, does nothing.
  if (!Setup() || FObjectsBinder == nullptr) return;
  FDocument.FinishGridEdits();
  // Applied first to give the page its starting state; the same call at the end is needed because
  // the branches between may enable Add.
  FollowExternalEditorLock(FLock.IsLocked());
  // The reset starts here: Confirm hidden, Add off, no drop-downs, no clicked cell. The order
  // matters to the branches below, which switch on what their page offers.
  FActions.Confirm->setVisible(false);
  ToolButton_Add->setEnabled(false);
  UpdateRemoveButton();
  for (QToolButton* plain : {ToolButton_Add, ToolButton_Remove}) {
    // The menus belong to one page each, so both buttons lose theirs here and the Devices or
    // Objects branch attaches its own again.
    plain->setMenu(nullptr);
    plain->setPopupMode(QToolButton::DelayedPopup);
  }
  QWidget* page = FView.confPages->currentWidget();
  ShowMoveButtonsForPage();
  // Pointers and position belong to the grid of the page just left. Clearing them before
  // UpdateMoveButtons makes that call disable the move and sort actions until a cell is clicked.
  GridSettings().ClickedCell.Clear();
  GridSettings().ClickedField = kx_ofEmpty;
  UpdateMoveButtons();

  if (page == FView.portConfPage) {
    ToolButton_Add->setEnabled(true);
  } else if (page == FView.deviceConfPage) {
    ToolButton_Add->setMenu(PopupMenu_DeviceTemplates);
    // With this mode a press on the button's main part still adds a device, and the arrow alone
    // opens the menu.
    ToolButton_Add->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButton_Add->setEnabled(true);
  } else if (page == FView.objectConfPage) {
    // ToolButton_firstClick sets this mark when a device changes place, which also changes its
    // number. The objects grid catches up here, when its page is shown.
    if (FGrids.DeviceColumnsMoved()) FDocument.RefreshGrids(FView.objectConf);
    // Overrides ShowMoveButtonsForPage for this product type, so the order of the two matters. The
    // branch leaves Add disabled and Confirm hidden, as the reset set them.
    if (Setup()->GetProductType() == 6) {
      for (QAction* a : {FActions.First, FActions.Left, FActions.Right, FActions.Last,
                         FActions.SortA, FActions.SortD, FView.ToolButton_sep[6]}) {
        a->setVisible(false);
      }
    } else {
      ToolButton_Remove->setMenu(PopupMenu_delete);
      ToolButton_Remove->setPopupMode(QToolButton::MenuButtonPopup);
      ToolButton_Add->setEnabled(true);
      // Confirm was hidden above and comes back here if a device has pending changes.
      UpdateConfirmButton();
    }
  } else if (page == FView.formulaConfPage) {
    ToolButton_Add->setEnabled(true);
  } else if (page == FView.TabSheet_Internal) {
    FSession.UpdateInternalPage();
  } else if (page == FView.TabSheet_Errors) {
    // Choosing the page is what starts the check, so the memo is filled again at each visit.
    FCheck.CheckConfigurationIntoMemo();
  } else if (page == FView.TabSheet_Status) {
    // The status frame takes the device information; the rest it is given comes with it.
    FSession.StatusFrameDeviceInfo(FDocument.GetDeviceInfo());
  }
  // Repeated as the last step so that an enabled Add does not outlast the lock.
  if (FLock.IsLocked()) FollowExternalEditorLock(true);
}

// ---------------------------------------------------------------------------------------------
// Add

bool TEditingRoad::CanAddObject() {
  const int limit = Setup()->GetObjectLimit();
  // The test leaves room for a single object: at a limit of 50, a count of 49 may grow and a count
  // of 50 may not.
  if (Setup()->GetTotalObjectCount() < limit) return true;
  MessageBox(fmt::format("You already have maximum number ({}) of objects configured. Try "
                         "removing some unused ones.",
                         limit),
             "Object Limit Reached", mb::MB_ICONERROR);
  return false;
}

bool TEditingRoad::CanAddFormula() {
  const int limit = Setup()->GetFormulaObjectLimit();
  // Works as CanAddObject does, on the formulas' count and limit; the message is shown before
  // false is returned, so callers need none of their own.
  if (Setup()->GetFrmObjCount() < limit) return true;
  MessageBox(fmt::format("You already have the maximum number ({}) of formulas allowed, try "
                         "erasing unused ones and then adding new ones again",
                         limit),
             "Maximum number of Formulas reached", mb::MB_ICONERROR);
  return false;
}

bool TEditingRoad::AddFormula() {
  if (!CanAddFormula()) return false;
  // A null result from the insertion also gives false, but without a message, unlike the limit.
  return Setup()->InsertFormulaObjectCopies(-1, -1, 1) != nullptr;
}

void TEditingRoad::ToolButtonAddClick() {
  FDocument.FinishGridEdits();
  QWidget* page = FView.confPages->currentWidget();
  if (page == FView.portConfPage) {
    Setup()->InsertPortCopies(-1, -1, 1);
    if (FSession.ProductSettings().IsSupportedInAnyVersion(9)) {
      // A null or differently typed configuration makes the cast null and skips the block. The
      // ports have changed by now, so what is generated can take the new port in; the view is
      // refreshed after that.
      if (auto* linux = dynamic_cast<TLinuxConf*>(Setup()->GetLinuxConf())) {
        linux->GenerateFirewallScript();
        linux->L2TP().Generate();
        FDocument.RefreshLinuxView();
      }
    }
  } else if (page == FView.deviceConfPage) {
    Setup()->InsertDeviceCopies(-1, false, -1, 1);
  } else if (page == FView.objectConfPage) {
    // Index 0 serves as the default device below, so a setup without devices must be turned away
    // first. The user gets the reason before the object limit is looked at.
    if (Setup()->GetDevCount() == 0) {
      MessageBox("Objects belong to a device: add a device on the Devices page first.", "No device",
                 mb::MB_ICONINFORMATION);
    } else if (CanAddObject()) {
      // The selected row's object, or object 1 of device 1.
      int devIndex = 0;
      int objIndex = 0;
      Objekt* object = nullptr;
      Device* dev = nullptr;
      Port* prt = nullptr;
      TQorGrid& grid = *FView.objectConf;
      // Row and column are read before the insertion, which may change the grid's rows; afterwards
      // they tell where to look for the copy and which column to stay in.
      const int selected = SelectedRow(grid);
      const int col = grid.CurrentCol();
      // If the row gives no object or no device, both indexes keep their 0 and the first object of
      // the first device is the source.
      FObjectsBinder->GetRowObjectPortDevice(selected, object, dev, prt);
      if (object != nullptr && dev != nullptr) {
        devIndex = Setup()->Devices().IndexOf(dev);
        objIndex = dev->Objects().IndexOf(object);
      }
      if (devIndex >= 0 && objIndex >= 0) {
        // Source and target device are the same, and the copy goes one place after its source:
        // from index 3 to index 4. That place is 1 or more, so index 0 remains the status
        // object's.
        Objekt* copy = Setup()->InsertObjectCopies(devIndex, devIndex, objIndex, objIndex + 1, 1);
        // The copy becomes the selected row: the next Add puts its copy after it, so copies
        // made one after another stand in the order they were made.
        const int row = RowOfObject(copy, selected + 1);
        // The column is kept, unless it is a fixed one or there was none; then the first data
        // column is taken. A row of -1 leaves the current cell as it is.
        if (row >= 0) grid.SetCurrentCell(col >= grid.FixedCols() ? col : grid.FixedCols(), row);
      }
    }
  } else if (page == FView.formulaConfPage) {
    AddFormula();
  }
  UpdateRemoveButton();
  // Runs after each branch, also when a message refused the Add, so the user can go on typing in
  // the grid.
  FocusPageGrid();
}

void TEditingRoad::FocusPageGrid() {
  // GridOnPage gives null for a page without a grid, and the focus then stays where it is.
  if (TQorGrid* grid = GridOnPage(FView.confPages->currentWidget())) grid->TakeFocus();
}

int TEditingRoad::RowOfObject(const Objekt* Object, int Likely) const {
  // A null Object, as after an insertion that made nothing, is answered here, so it cannot match a
  // row that holds no object.
  if (Object == nullptr || FObjectsBinder == nullptr) return -1;
  const TQorGrid& grid = *FView.objectConf;
  auto holds = [&](int Row) {
    Objekt* object = nullptr;
    Device* dev = nullptr;
    Port* prt = nullptr;
    // The bounds are tested before the binder is asked, so a Likely beyond the last row is simply
    // a miss. Objects are compared by address, so an equal copy does not count.
    return Row >= grid.FixedRows() && Row < grid.RowCount() &&
           FObjectsBinder->GetRowObjectPortDevice(Row, object, dev, prt) && object == Object;
  };
  // After an Add at row 7 the copy is expected at row 8, which saves the walk through the grid.
  // The loop below covers the cases where it stands elsewhere.
  if (holds(Likely)) return Likely;
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
    if (holds(row)) return row;
  }
  return -1;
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
  QWidget* page = FView.confPages->currentWidget();
  if (page == FView.portConfPage) {
    const int count = Setup()->GetPrtCount();
    const auto [left, right] = SelectedCols(*FView.portConf);
    // Compares the first column of the span: with columns 12 to 20 selected, the last port is
    // removed and the selection is left alone.
    if (left < kFirstRemovableSelectionCol) {
      if (count > 0) Setup()->DeletePorts(count - 1, 1);
    } else {
      // Column 14 is port index 13; a selection of columns 14 to 16 therefore deletes three ports
      // from index 13 on.
      Setup()->DeletePorts(left - 1, right - left + 1);
    }
    if (FSession.ProductSettings().IsSupportedInAnyVersion(9)) {
      if (auto* linux = dynamic_cast<TLinuxConf*>(Setup()->GetLinuxConf())) {
        // The same steps as after adding a port, in the same order: the ports change first, the
        // generated parts follow and the view comes last.
        linux->GenerateFirewallScript();
        linux->L2TP().Generate();
        FDocument.RefreshLinuxView();
      }
    }
  } else if (page == FView.deviceConfPage) {
    const auto [left, right] = SelectedCols(*FView.deviceConf);
    // Columns 2 to 4 mean three devices from index 1 on. The count guards the empty grid, for
    // which SelectedCols still names the first data column.
    if (Setup()->GetDevCount() > 0) Setup()->DeleteDevices(left - 1, right - left + 1);
  } else if (page == FView.objectConfPage) {
    if (CanRemoveObject()) {
      Objekt* object = nullptr;
      Device* dev = nullptr;
      Port* prt = nullptr;
      FObjectsBinder->GetRowObjectPortDevice(SelectedRow(*FView.objectConf), object, dev, prt);
      // A status row, or a row without an object, names nothing that may go.
      if (object != nullptr && dev != nullptr && !object->IsDeviceStatusObject()) {
        const int devIndex = Setup()->Devices().IndexOf(dev);
        const int objIndex = dev->Objects().IndexOf(object);
        // An index above 0 rules out both an object missing from the list and the first place,
        // which the status object holds.
        if (devIndex >= 0 && objIndex > 0) Setup()->DeleteObjects(devIndex, objIndex, 1);
      }
    }
  } else if (page == FView.formulaConfPage) {
    if (Setup()->GetFrmObjCount() > 0) {
      // The row is turned into an index by taking off the header row: row 3 is formula index 2. A
      // single formula is deleted, the topmost one selected.
      Setup()->DeleteFormulaObjects(SelectedRow(*FView.formulaConf) - 1, 1);
    }
  }
  UpdateRemoveButton();
}

// ---------------------------------------------------------------------------------------------
// Enabling

void TEditingRoad::UpdateRemoveButton() {
  if (!Setup()) return;
  QWidget* page = FView.confPages->currentWidget();
  // Stays 0 on pages that have no items to remove, so Remove is disabled there.
  int count = 0;
  if (page == FView.portConfPage) {
    count = Setup()->GetPrtCount();
  } else if (page == FView.deviceConfPage) {
    count = Setup()->GetDevCount();
  } else if (page == FView.objectConfPage) {
    // The total includes the status objects, so an enabled button does not promise a removable
    // object; ToolButton_RemoveClick asks CanRemoveObject for that.
    count = Setup()->GetTotalObjectCount();
  } else if (page == FView.formulaConfPage) {
    count = Setup()->GetFrmObjCount();
  }
  ToolButton_Remove->setEnabled(count > 0);
}

void TEditingRoad::UpdateMoveButtons() {
  // The binder is tested first, as clicks count for nothing before BuildEditingControls has run.
  // The clicked device serves as the sign of a click on the three pages with these actions.
  const bool clicked = FObjectsBinder != nullptr && GridSettings().ClickedCell.Dev != nullptr;
  for (QAction* a : {FActions.First, FActions.Left, FActions.Right, FActions.Last, FActions.SortA,
                     FActions.SortD}) {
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
  // Held by reference: Col and Row are shifted at the end in the stored cell itself, which lets a
  // second click continue from there.
  TClickedCell& cell = GridSettings().ClickedCell;
  QWidget* page = FView.confPages->currentWidget();
  TKXBaseTypeList* list = nullptr;
  TBaseType* item = nullptr;
  TQorGrid* grid = nullptr;
  int lowest = 0;
  if (page == FView.deviceConfPage && cell.Dev != nullptr) {
    list = &Setup()->Devices();
    item = cell.Dev;
    grid = FView.deviceConf;
  } else if (page == FView.objectConfPage && cell.Obj != nullptr && cell.Dev != nullptr &&
             !cell.Obj->IsDeviceStatusObject()) {
    list = &cell.Dev->Objects();
    item = cell.Obj;
    grid = FView.objectConf;
    // Keeps index 0 for the status object; the condition above has already refused to move that
    // object itself.
    lowest = 1;
  } else if (page == FView.formulaConfPage && cell.GetFormulaObject() != nullptr) {
    list = &Setup()->FormulaDevice().Objects();
    item = cell.Obj;
    grid = FView.formulaConf;
  }
  if (list == nullptr) return;
  const int from = list->IndexOf(item);
  // A negative index, for an item not in the list, falls under this test as well as a place above
  // the permitted range.
  if (from < lowest) return;
  const int last = list->Count() - 1;
  int to = from;
  if (Sender == FActions.First) {
    to = lowest;
  } else if (Sender == FActions.Left) {
    // The bounds make a move at the edge a move to the same place: with lowest 1, index 1 gives
    // max(0, 1), which is 1, and the test below ends the click.
    to = std::max(from - 1, lowest);
  } else if (Sender == FActions.Right) {
    to = std::min(from + 1, last);
  } else if (Sender == FActions.Last) {
    to = last;
  }
  if (to == from) return;
  list->Move(from, to);
  // Index has to follow the new order before the refresh below, since the hints print it as the
  // item's number.
  list->Renumber();
  Setup()->SetModified(true);
  const int shift = to - from;
  if (grid == FView.deviceConf) {
    // The columns show the list's order again; each width goes with its device.
    const int lo = std::min(from, to) + 1;
    const int hi = std::max(from, to) + 1;
    std::vector<int> widths;
    for (int c = lo; c <= hi; ++c) widths.push_back(FView.deviceConf->ColWidth(c));
    // A move to the right takes the first width to the end, 50, 60, 70 becoming 60, 70, 50; a move
    // to the left takes the last one to the front, giving 70, 50, 60.
    std::rotate(widths.begin(), shift > 0 ? widths.begin() + 1 : widths.end() - 1, widths.end());
    for (int c = lo; c <= hi; ++c) {
      FView.deviceConf->SetObject(c, 0, Setup()->Devices().GetItem(c - 1));
      FView.deviceConf->SetColWidth(c, widths[static_cast<size_t>(c - lo)]);
    }
    FView.deviceConf->RepaintAll();
    // The objects grid is not touched now; confPagesChange sees this mark when that page is
    // chosen.
    FGrids.MarkDeviceColumnsMoved();
    cell.Col += shift;
  } else {
    // The rows only move: the grid keeps its measures of the columns' texts.
    TGridRowReorder reorder(grid);
    if (grid == FView.objectConf) {
      FObjectsBinder->RefreshRowObjects();
    } else {
      FFormulasBinder->RefreshRowObjects();
    }
    grid->RepaintAll();
    cell.Row += shift;
  }
  // Makes the moved item's new cell current, so the highlight stays with the item and not with its
  // old place.
  grid->SetCurrentCell(cell.Col, cell.Row);
}

void TEditingRoad::ToolButton_firstMouseEnter(QAction* Sender) {
  std::string hint;
  if (Sender == FActions.First) {
    hint = "Move to top. ";
  } else if (Sender == FActions.Left) {
    hint = "Move up. ";
  } else if (Sender == FActions.Right) {
    hint = "Move down. ";
  } else if (Sender == FActions.Last) {
    hint = "Move to end. ";
  }
  const TClickedCell& cell = GridSettings().ClickedCell;
  QWidget* page = FView.confPages->currentWidget();
  if (page == FView.deviceConfPage) {
    // The device with Index 2 is shown as "Device 3". Together with the first part, the hint reads
    // "Move up. Device 3".
    hint += cell.Dev != nullptr ? "Device " + std::to_string(cell.Dev->Index + 1)
                                : std::string("Select Device");
  } else if (page == FView.objectConfPage) {
    hint += cell.Obj != nullptr && cell.Dev != nullptr
                ? fmt::format("Object {} from Device {}", cell.Obj->Index + 1, cell.Dev->Index + 1)
                : std::string("Select Object");
  } else if (page == FView.formulaConfPage) {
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
  // Without a click there is neither a device whose objects could be sorted nor a field to sort
  // by; the formulas keep to the same rule.
  if (cell.Dev == nullptr) return;
  const bool formulas = FView.confPages->currentWidget() == FView.formulaConfPage;
  TKXObjektList& list = formulas ? Setup()->FormulaDevice().Objects() : cell.Dev->Objects();
  SortObjectsByField(list, GridSettings().ClickedField, Sender == FActions.SortD, !formulas);
  Setup()->SetModified(true);
  // The row clicked before may now hold another object. Dropping the pointer stops a move on the
  // Objects page until the next click, while Dev remains and allows sorting again.
  cell.Obj = nullptr;
  if (formulas) {
    FFormulasBinder->RefreshRowObjects();
  } else {
    // Renumbering gives the objects the numbers they had among them: only the rows move.
    TGridRowReorder reorder(FView.objectConf);
    FObjectsBinder->RefreshRowObjects();
    FView.objectConf->RepaintAll();
  }
  UpdateMoveButtons();
}

void TEditingRoad::ToolButton_sortAMouseEnter(QAction* Sender) {
  std::string hint;
  if (GridSettings().ClickedCell.Dev != nullptr) {
    const bool formulas = FView.confPages->currentWidget() == FView.formulaConfPage;
    // One side is cast to the shared base so that the conditional has a single type; the caption
    // then comes from the binder of the page on show.
    const TDataToGridMainObj& binder =
        formulas ? static_cast<const TDataToGridMainObj&>(*FFormulasBinder) : *FObjectsBinder;
    const std::string& caption = binder.GetCaption(GridSettings().ClickedField);
    hint = Sender == FActions.SortD ? fmt::format("Sort [{}] Descending. ", caption)
                                    : fmt::format("Sort [{}] Ascending. ", caption);
  }
  // Without a clicked column the caption: the menu's text would name no column either.
  Sender->setToolTip(hint.empty() ? Sender->iconText() : AnsiToQString(hint));
}

}  // namespace qor
