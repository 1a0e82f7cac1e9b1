#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/dialogs/status_bar.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_rows.h"
#include "editor/grids/table_binders.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_view.h"
#include "editor_fixture.h"
#include "foundation/product_conf.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "roads_alone.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

// The editor on a small configuration: one port, devices with a few objects each, no formulas.
class EditingCommands : public EmptyConfigurationTest {
 protected:
  // Devices on port 1, each with its status object and Objects more.
  void MakeDevices(const std::vector<int>& Objects) {
    // The port comes first because each device below is tied to it through PortIndex 0. With an
    // empty Objects list the port is all that gets made.
    Setup->InsertPortsSilent(nullptr, -1, 1);
    for (int count : Objects) {
      Device* dev = Setup->InsertDevicesSilent(nullptr, false, -1, 1);
      dev->PortIndex = 0;
      // Cuts whatever objects the new device came with down to index 0, its status object. The
      // counts in the tests rest on this: an entry of 2 gives a device of exactly 3 objects, the
      // added ones at indexes 1 and 2.
      dev->DeleteObjectsAt(1, dev->GetObjectCount() - 1, 1);
      if (count > 0) Setup->InsertObjectsSilent(dev->Index, nullptr, -1, count);
    }
    // RowOf and ClickObject look rows up in the binders, so the grids must be refilled after the
    // data changes behind them.
    Editor->Session().RefreshGrids();
  }

  void ShowPage(QWidget* Page) {
    Editor->Pages()->setCurrentWidget(Page);
    // Lets queued handlers of the page change finish before the test looks at buttons or clicks a
    // cell.
    QApplication::processEvents();
  }

  // A click on a cell, as the user gives it; queued handlers run too.
  static void Click(TQorGrid* Grid, int Col, int Row, Qt::MouseButton Button = Qt::LeftButton) {
    // The click position comes from visualRect, which gives a usable point in the viewport only
    // for a cell that is scrolled into view.
    Grid->ScrollToCell(Col, Row, false);
    // Grid coordinates count the fixed cells and the model's do not. With one fixed column, grid
    // column 2 is model column 1; rows are converted by ModelRow.
    const QModelIndex index = Grid->Model()->index(Grid->ModelRow(Row), Col - Grid->FixedCols());
    // A failed ASSERT returns from this helper only, not from the test that called it, so the test
    // goes on without the click.
    ASSERT_TRUE(index.isValid()) << Col << "," << Row;
    QWidget* viewport = Grid->View()->viewport();
    const QPointF at = Grid->View()->visualRect(index).center();
    const QPointF global = viewport->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Button, Button, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // The released button is named as the cause of the event but is no longer among the held
    // buttons, hence NoButton here where the press repeats Button.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    QApplication::processEvents();
  }

  // Any grid other than the formula grid gets the objects binder, so only the object and formula
  // grids make sense as arguments here and in RowOf and ClickObject.
  TDataToGridMainObj& Binder(TQorGrid* Grid) const {
    if (Grid == Editor->FormulaGrid()) return *Editor->Session().FormulasBinder();
    return *Editor->Session().ObjectsBinder();
  }
  int RowOf(TQorGrid* Grid, const Objekt* Object) const {
    // Row 0 is the header, so the search starts at 1. An object that no row names gives -1, which
    // ClickObject turns into a test failure.
    for (int row = 1; row < Grid->RowCount(); ++row) {
      if (Binder(Grid).GetRowObject(row) == Object) return row;
    }
    return -1;
  }
  // Clicks the object's cell in the field's column of its grid.
  void ClickObject(TQorGrid* Grid, const Objekt* Object, TKXObjectFields Field) {
    const int col = Binder(Grid).ColumnOfField(Field);
    const int row = RowOf(Grid, Object);
    // Column 0 is fixed, so a field that is shown in the grid has a column of at least 1.
    ASSERT_GE(col, 1) << Field;
    ASSERT_GE(row, 1);
    Click(Grid, col, row);
  }

  // The ports' comments in list order. They serve as identities because the ports made by
  // InsertPorts carry distinct ones, such as Port14 and Port15.
  std::vector<std::string> PortNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < Setup->GetPrtCount(); ++i) names.push_back(Setup->GetPrt(i)->GetComment());
    return names;
  }
  // Positions (from 1) that the objects listed in Before now stand in, from First on.
  static std::vector<int> Order(const TKXObjektList& List, const std::vector<Objekt*>& Before,
                                int First) {
    // Objects are matched by address, so equal texts cannot confuse the result. If Before held A,
    // B, C, D and the list is now A, C, D, B, the answer is {1, 3, 4, 2}. An object missing from
    // Before is skipped without a trace, and First = 1 leaves the status object out.
    std::vector<int> order;
    for (int i = First; i < List.Count(); ++i) {
      for (std::size_t k = 0; k < Before.size(); ++k) {
        if (Before[k] == List.GetItem(i)) order.push_back(static_cast<int>(k) + 1);
      }
    }
    return order;
  }
};

TEST_F(EditingCommands, DropDownsAndAddFollowThePageAndThePageForgetsTheClick) {
  MakeDevices({2});
  // A null menu means that the button has no drop-down on that page.
  struct Case {
    QWidget* Page;
    QMenu* AddMenu;
    QMenu* RemoveMenu;
    bool AddEnabled;
    bool MoveVisible;
    bool SortVisible;
  };
  const Case cases[] = {
      {Page("deviceConfPage"), Editor->Session().EditingRoad().PopupMenu_DeviceTemplates, nullptr,
       true, true, false},
      {Page("objectConfPage"), nullptr, Editor->Session().EditingRoad().PopupMenu_delete, true,
       true, true},
      {Page("formulaConfPage"), nullptr, nullptr, true, true, true},
      {Page("portConfPage"), nullptr, nullptr, true, false, false},
      {Page("TabSheet_Log"), nullptr, nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page->objectName().toStdString());
    // Plants a clicked device before each page change, so that the null found at the end of the
    // round shows that the change cleared it.
    Editor->Session().GridSettings().ClickedCell.Dev = Setup->GetDev(0);
    ShowPage(c.Page);
    EXPECT_EQ(Editor->Session().EditingRoad().ToolButton_Add->menu(), c.AddMenu);
    EXPECT_EQ(Editor->Session().EditingRoad().ToolButton_Remove->menu(), c.RemoveMenu);
    EXPECT_EQ(Editor->Session().EditingRoad().ToolButton_Add->isEnabled(), c.AddEnabled);
    // The Edit menu offers the drop-downs where the buttons do, as it opens.
    QMenu* edit = Control<QMenu>(Editor, "Edit1");
    // Emitting the signal runs the menu's handlers without putting the menu on the screen.
    emit edit->aboutToShow();
    for (QMenu* menu : {Editor->Session().EditingRoad().PopupMenu_DeviceTemplates,
                        Editor->Session().EditingRoad().PopupMenu_delete}) {
      // A null AddMenu or RemoveMenu equals neither real menu, so on a page without drop-downs
      // both entries must be hidden.
      EXPECT_EQ(menu->menuAction()->isVisible(), menu == c.AddMenu || menu == c.RemoveMenu)
          << menu->objectName().toStdString();
    }
    EXPECT_EQ(Control<QAction>(Editor, "ToolButton_first")->isVisible(), c.MoveVisible);
    EXPECT_EQ(Control<QAction>(Editor, "ToolButton_sortD")->isVisible(), c.SortVisible);
    EXPECT_EQ(Editor->Session().GridSettings().ClickedCell.Dev, nullptr);
    // Visible does not mean enabled: with the clicked cell forgotten there is nothing to move,
    // even on pages that show the move buttons.
    EXPECT_FALSE(Control<QAction>(Editor, "ToolButton_first")->isEnabled());
  }
}

// The leftmost selected column decides. A selection of 13 to 15 also covers ports 14 and 15 and
// still takes only Port16, while 14 to 15 takes exactly the two selected ports.
TEST_F(EditingCommands, RemoveOnThePortsPageTakesTheLastPortUnlessTheSelectionStartsAtPort14) {
  struct Case {
    // Left and Right are grid columns, so they count from 1 and equal the port numbers.
    int Left;
    int Right;
    std::vector<std::string> Gone;
    const char* Question;
  };
  const Case cases[] = {
      {1, 1, {"Port16"}, "Port 16 is about to be deleted. Are you sure?"},
      {13, 15, {"Port16"}, "Port 16 is about to be deleted. Are you sure?"},
      {14, 15, {"Port14", "Port15"}, "Ports 14,15 are about to be deleted. Are you sure?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Left);
    // The previous round removed ports, so each round starts again from a full set of 16.
    Setup->ClearPorts();
    Setup->InsertPorts(nullptr, -1, 16);
    // The expected names are worked out before the command: all 16 less those in Gone, in
    // unchanged order. The final comparison therefore also catches a port that was moved or
    // renamed.
    std::vector<std::string> left = PortNames();
    std::erase_if(left, [&](const std::string& Name) {
      return std::find(c.Gone.begin(), c.Gone.end(), Name) != c.Gone.end();
    });
    ShowPage(Page("portConfPage"));
    TQorGrid* grid = Editor->PortGrid();
    Click(grid, c.Left, 1);
    // Widens the clicked cell to the range Left to Right. ClearAndSelect replaces the click's own
    // selection, and the model's columns count from 0, hence the - 1.
    grid->View()->selectionModel()->select(
        QItemSelection(grid->Model()->index(0, c.Left - 1), grid->Model()->index(0, c.Right - 1)),
        QItemSelectionModel::ClearAndSelect);
    TModalAnswer yes;
    // click() runs the command before it returns, so the answer has to be in place beforehand; a
    // later line would come too late for the question.
    yes.Arm(QMessageBox::Yes);
    Editor->Session().EditingRoad().ToolButton_Remove->click();
    EXPECT_EQ(yes.Text.toStdString(), c.Question);
    EXPECT_EQ(PortNames(), left);
  }
}

TEST_F(EditingCommands, AddOnThePortsPageAppendsAPortAndEnablesRemove) {
  // A tab widget reports a change only when the current page really changes. Going by way of the
  // Devices page makes sure that showing the Ports page is such a change.
  ShowPage(Page("deviceConfPage"));
  ShowPage(Page("portConfPage"));
  EXPECT_FALSE(Editor->Session().EditingRoad().ToolButton_Remove->isEnabled());
  Editor->Session().EditingRoad().ToolButton_Add->click();
  EXPECT_EQ(Setup->GetPrtCount(), 1);
  EXPECT_TRUE(Editor->Session().EditingRoad().ToolButton_Remove->isEnabled());
  // One fixed column plus the one new port.
  EXPECT_EQ(Editor->PortGrid()->ColCount(), 2);
}

TEST_F(EditingCommands, AddOnTheObjectsPageCopiesTheSelectedObjectRightAfterIt) {
  MakeDevices({1, 2});
  Device* dev = Setup->GetDev(1);
  dev->GetObject(1)->SetComment("first");
  dev->GetObject(2)->SetComment("second");
  ShowPage(Page("objectConfPage"));
  ClickObject(Editor->ObjectGrid(), dev->GetObject(1), kx_ofComment);
  Editor->Session().EditingRoad().ToolButton_Add->click();
  // Three objects, the status object among them, plus the copy. The copy lands at index 2 and
  // pushes "second" to index 3.
  ASSERT_EQ(dev->GetObjectCount(), 4);
  EXPECT_EQ(dev->GetObject(2)->GetComment(), "first");
  EXPECT_EQ(dev->GetObject(3)->GetComment(), "second");
  // The other device still has its status object and one more: the copy went to the selected
  // object's device.
  EXPECT_EQ(Setup->GetDev(0)->GetObjectCount(), 2);
  // Adds one after another list the copies in the order they were made.
  std::vector<const Objekt*> made = {dev->GetObject(2)};
  for (int i = 0; i < 2; ++i) {
    // All copies carry the comment "first", so a new one can be told apart only by its address: it
    // is the object that was not in the device before the click.
    std::set<const Objekt*> before;
    for (int n = 0; n < dev->GetObjectCount(); ++n) before.insert(dev->GetObject(n));
    Editor->Session().EditingRoad().ToolButton_Add->click();
    // Four objects were there after the first Add, so the two rounds end with 5 and 6.
    ASSERT_EQ(dev->GetObjectCount(), 5 + i);
    for (int n = 0; n < dev->GetObjectCount(); ++n) {
      if (before.count(dev->GetObject(n)) == 0) made.push_back(dev->GetObject(n));
    }
  }
  ASSERT_EQ(made.size(), 3u);
  for (size_t i = 0; i < made.size(); ++i) {
    // The copies stand at indexes 2, 3 and 4 in the order they were made. This holds only if each
    // Add goes on from the copy before it; inserting after the original every time would list them
    // backwards.
    EXPECT_EQ(dev->GetObject(static_cast<int>(i) + 2), made[i]) << i;
    EXPECT_EQ(made[i]->GetComment(), "first");
  }
  EXPECT_EQ(dev->GetObject(5)->GetComment(), "second");
}

// Without a device there is nothing to add an object to: Add says so and changes nothing.
TEST_F(EditingCommands, AddOnTheObjectsPageWithoutADeviceSaysWhy) {
  // Makes a port but no device.
  MakeDevices({});
  ShowPage(Page("objectConfPage"));
  TModalAnswer ok;
  ok.Arm(QMessageBox::Ok);
  Editor->Session().EditingRoad().ToolButton_Add->click();
  EXPECT_TRUE(ok.Seen);
  EXPECT_EQ(ok.Text, "Objects belong to a device: add a device on the Devices page first.");
  EXPECT_EQ(Setup->GetTotalObjectCount(), 0);
}

TEST_F(EditingCommands, AddAtTheLimitChangesNothingAndNamesTheLimit) {
  // The device's status object counts towards the object limit, so kLimitObjects - 1 more objects
  // fill it exactly. Formulas have no status object, and their case inserts the full limit.
  MakeDevices({0});
  struct Case {
    QWidget* Page;
    std::function<void()> Fill;
    std::function<int()> Count;
    const char* Caption;
    const char* Text;
  };
  const Case cases[] = {
      {Page("objectConfPage"),
       [this] { Setup->InsertObjectsSilent(0, nullptr, -1, TKXSetupBaseData::kLimitObjects - 1); },
       [this] { return Setup->GetTotalObjectCount(); }, "Object Limit Reached",
       "You already have maximum number (4096) of objects configured. Try removing some unused "
       "ones."},
      {Page("formulaConfPage"),
       [this] {
         Setup->InsertFormulaObjectsSilent(nullptr, -1, TKXSetupBaseData::kLimitFormulaObjects);
       },
       [this] { return Setup->GetFrmObjCount(); }, "Maximum number of Formulas reached",
       "You already have the maximum number (256) of formulas allowed, try erasing unused ones "
       "and then adding new ones again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Caption);
    c.Fill();
    // Taken after Fill, so the check at the end compares the state at the limit with the state
    // after the refused Add.
    const int before = c.Count();
    ShowPage(c.Page);
    TModalAnswer ok;
    ok.Arm(QMessageBox::Ok);
    Editor->Session().EditingRoad().ToolButton_Add->click();
    EXPECT_EQ(ok.Caption, c.Caption);
    EXPECT_EQ(ok.Text, c.Text);
    EXPECT_EQ(c.Count(), before);
  }
}

// A status row names the status object, which never goes; a row that names no object (the grid
// between a clear and its refill) names nothing.
TEST_F(EditingCommands, RemoveOnAStatusRowOrARowWithoutAnObjectKeepsEveryObject) {
  MakeDevices({2, 2});
  struct Case {
    const char* Name;
    std::function<void()> Select;
  };
  const Case cases[] = {
      {"status row of device 2",
       [this] { ClickObject(Editor->ObjectGrid(), Setup->GetDev(1)->GetObject(0), kx_ofComment); }},
      {"nothing selected", [this] { Editor->ObjectGrid()->View()->clearSelection(); }},
      {"row without an object",
       [this] {
         ClickObject(Editor->ObjectGrid(), Setup->GetDev(0)->GetObject(1), kx_ofComment);
         // The click comes first and the rows lose their objects afterwards, so the selection
         // still stands on a row that no longer leads to an object.
         Editor->Session().ObjectsBinder()->ClearRowObjects();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ShowPage(Page("objectConfPage"));
    c.Select();
    TModalAnswer yes;
    // No question is expected. Yes is armed all the same, so that a question asked by mistake
    // would be recorded in Seen and could not hold up the test.
    yes.Arm(QMessageBox::Yes);
    Editor->Session().EditingRoad().ToolButton_Remove->click();
    EXPECT_FALSE(yes.Seen) << yes.Text.toStdString();
    EXPECT_EQ(Setup->GetDev(0)->GetObjectCount(), 3);
    EXPECT_EQ(Setup->GetDev(1)->GetObjectCount(), 3);
    // Gives the rows their objects back after the case that cleared them, so the cases do not
    // depend on their order.
    Editor->Session().RefreshGrids();
  }
}

TEST_F(EditingCommands, RemoveOnTheObjectsPageTakesTheSelectedObjectUntilOnlyStatusObjectsAreLeft) {
  MakeDevices({2});
  Device* dev = Setup->GetDev(0);
  Objekt* keep = dev->GetObject(1);
  ShowPage(Page("objectConfPage"));
  ClickObject(Editor->ObjectGrid(), dev->GetObject(2), kx_ofComment);
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Editor->Session().EditingRoad().ToolButton_Remove->click();
  EXPECT_EQ(yes.Text, "About to erase 1 Object. Are You Sure?");
  ASSERT_EQ(dev->GetObjectCount(), 2);
  EXPECT_EQ(dev->GetObject(1), keep);

  // Clicks again so that the second Remove has a definite object to act on, the last one that can
  // be erased.
  ClickObject(Editor->ObjectGrid(), keep, kx_ofComment);
  TModalAnswer again;
  again.Arm(QMessageBox::Yes);
  Editor->Session().EditingRoad().ToolButton_Remove->click();
  ASSERT_EQ(dev->GetObjectCount(), 1);
  // Only the status object is left now. Remove then shows a plain message to be confirmed with OK
  // instead of asking a question.
  TModalAnswer ok;
  ok.Arm(QMessageBox::Ok);
  Editor->Session().EditingRoad().ToolButton_Remove->click();
  EXPECT_EQ(ok.Caption, "No Objects to erase");
  EXPECT_EQ(ok.Text, "There are no objects to erase and Status objects cannot be erased.");
  EXPECT_EQ(dev->GetObjectCount(), 1);
}

TEST_F(EditingCommands, RemoveOnTheDevicesAndFormulasPagesTakesTheSelectedOne) {
  MakeDevices({1, 1, 1});
  Setup->InsertFormulaObjectsSilent(nullptr, -1, 3);
  Editor->Session().RefreshGrids();
  Device* second = Setup->GetDev(1);
  ObjektFrm* formula = Setup->GetFormulaObject(1);

  ShowPage(Page("deviceConfPage"));
  // Devices are the columns of this grid, and column 0 is fixed, so column 2 is the device with
  // index 1.
  Click(Editor->DeviceGrid(), 2, 1);
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Editor->Session().EditingRoad().ToolButton_Remove->click();
  EXPECT_EQ(yes.Caption, "About to delete devices");
  ASSERT_EQ(Setup->GetDevCount(), 2);
  // The device that second pointed to has been removed, so the pointer may only be compared here,
  // not followed.
  EXPECT_NE(Setup->GetDev(0), second);
  EXPECT_NE(Setup->GetDev(1), second);

  ShowPage(Page("formulaConfPage"));
  ClickObject(Editor->FormulaGrid(), formula, kx_ofComment);
  Editor->Session().EditingRoad().ToolButton_Remove->click();
  ASSERT_EQ(Setup->GetFrmObjCount(), 2);
  EXPECT_NE(Setup->GetFormulaObject(0), formula);
  EXPECT_NE(Setup->GetFormulaObject(1), formula);
  // Formula rows start at row 1 with formula 0, so row 2 belongs to formula 1. The check shows
  // that the grid was refilled after the removal.
  EXPECT_EQ(Editor->Session().FormulasBinder()->GetRowObject(2), Setup->GetFormulaObject(1));
}

TEST_F(EditingCommands, TheFirstObjectDoesNotMoveUpAndAStatusObjectNeverMoves) {
  MakeDevices({3});
  Device* dev = Setup->GetDev(0);
  std::vector<Objekt*> before;
  // Index 0 is the status object and 1 to 3 are the added ones, so in the results of Order the
  // status object is number 1.
  for (int i = 0; i < 4; ++i) before.push_back(dev->GetObject(i));
  ShowPage(Page("objectConfPage"));
  // Building the configuration may have marked it as modified. Clearing the mark here ties the
  // later IsModified checks to the move commands alone.
  Setup->ClearModified();

  ClickObject(Editor->ObjectGrid(), before[1], kx_ofComment);
  // The action stays enabled for the first object that can move. It is the command that finds no
  // room above, since index 0 belongs to the status object.
  EXPECT_TRUE(Control<QAction>(Editor, "ToolButton_left")->isEnabled());
  Control<QAction>(Editor, "ToolButton_left")->trigger();
  Control<QAction>(Editor, "ToolButton_first")->trigger();
  ClickObject(Editor->ObjectGrid(), before[0], kx_ofComment);
  // trigger() does nothing on a disabled action, so this part holds whether the command refuses
  // the status object or its action is disabled.
  Control<QAction>(Editor, "ToolButton_right")->trigger();
  Control<QAction>(Editor, "ToolButton_last")->trigger();
  EXPECT_EQ(Order(dev->Objects(), before, 0), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(Setup->IsModified());

  // The moved object's row and the clicked cell go with it.
  ClickObject(Editor->ObjectGrid(), before[1], kx_ofComment);
  Control<QAction>(Editor, "ToolButton_last")->trigger();
  // Object 2 went from index 1 to index 3, and objects 3 and 4 each moved up by one.
  EXPECT_EQ(Order(dev->Objects(), before, 0), (std::vector<int>{1, 3, 4, 2}));
  EXPECT_EQ(before[1]->Index, 3);
  EXPECT_TRUE(Setup->IsModified());
  const int row = RowOf(Editor->ObjectGrid(), before[1]);
  EXPECT_EQ(Editor->ObjectGrid()->CurrentRow(), row);
  EXPECT_EQ(Editor->Session().GridSettings().ClickedCell.Row, row);
  // No new click is made: the move left the clicked cell on the same object, so this step takes
  // object 2 from index 3 back to index 2.
  Control<QAction>(Editor, "ToolButton_left")->trigger();
  EXPECT_EQ(Order(dev->Objects(), before, 0), (std::vector<int>{1, 3, 2, 4}));
}

TEST_F(EditingCommands, AMovedDeviceColumnRefillsTheObjectGridOnTheNextObjectsPage) {
  MakeDevices({1, 1});
  Device* first = Setup->GetDev(0);
  Device* second = Setup->GetDev(1);
  ShowPage(Page("deviceConfPage"));
  TQorGrid* devices = Editor->DeviceGrid();
  Click(devices, 1, 1);
  // Devices stand side by side in this grid, so moving one column to the right means one place
  // later in the setup's device list.
  Control<QAction>(Editor, "ToolButton_right")->trigger();
  EXPECT_EQ(Setup->GetDev(0), second);
  EXPECT_EQ(second->Index, 0);
  EXPECT_EQ(GetColumnDevice(devices, 1), second);
  EXPECT_EQ(GetColumnDevice(devices, 2), first);
  EXPECT_EQ(devices->CurrentCol(), 2);
  // The object grid still shows the old order until its page is shown.
  EXPECT_EQ(Editor->Session().ObjectsBinder()->GetRowObject(1), first->GetObject(0));
  ShowPage(Page("objectConfPage"));
  EXPECT_EQ(Editor->Session().ObjectsBinder()->GetRowObject(1), second->GetObject(0));
  // Each device fills two rows, its status object and one more, so the device that is now second
  // starts at row 3.
  EXPECT_EQ(Editor->Session().ObjectsBinder()->GetRowObject(3), first->GetObject(0));
}

TEST_F(EditingCommands, SortingByCommentDescendingKeepsEqualCommentsInPositionAndStatusFirst) {
  MakeDevices({5});
  Device* dev = Setup->GetDev(0);
  Objekt* status = dev->GetObject(0);
  // A descending sort that included the status object would put this "a" near the end, so finding
  // it at index 0 shows that it was left out.
  status->SetComment("a");
  std::vector<Objekt*> before;
  const char* comments[] = {"b", "a", "b", "c", "b"};
  for (int i = 0; i < 5; ++i) {
    before.push_back(dev->GetObject(i + 1));
    before.back()->SetComment(comments[i]);
  }
  ShowPage(Page("objectConfPage"));
  ClickObject(Editor->ObjectGrid(), before[1], kx_ofComment);
  Control<QAction>(Editor, "ToolButton_sortD")->trigger();
  EXPECT_EQ(dev->GetObject(0), status);
  // The comments are b, a, b, c, b. Descending puts c (4) first, then the three b's in their old
  // order (1, 3, 5), then a (2). Reversing an ascending result would have given 5, 3, 1 for the
  // b's.
  EXPECT_EQ(Order(dev->Objects(), before, 1), (std::vector<int>{4, 1, 3, 5, 2}));
  // The grid shows the new order; the clicked object is forgotten, its device kept.
  for (int i = 0; i < dev->GetObjectCount(); ++i) {
    EXPECT_EQ(Editor->Session().ObjectsBinder()->GetRowObject(i + 1), dev->GetObject(i)) << i;
    EXPECT_EQ(dev->GetObject(i)->Index, i);
  }
  EXPECT_EQ(Editor->Session().GridSettings().ClickedCell.Obj, nullptr);
  EXPECT_TRUE(Control<QAction>(Editor, "ToolButton_sortA")->isEnabled());
  EXPECT_TRUE(Setup->IsModified());
}

// The sort's fit measures again what an edit before it changed; a sort after a sort measures
// nothing and fits the same widths.
TEST_F(EditingCommands, ASortFitsTheColumnsToTextsTypedBeforeIt) {
  MakeDevices({3});
  Device* dev = Setup->GetDev(0);
  ShowPage(Page("objectConfPage"));
  TQorGrid* grid = Editor->ObjectGrid();
  const int col = Editor->Session().ObjectsBinder()->ColumnOfField(kx_ofComment);
  const int narrow = grid->ColWidth(col);
  ClickObject(grid, dev->GetObject(2), kx_ofComment);
  auto key = [](QWidget* Target, Qt::Key Key) {
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
    QApplication::processEvents();
  };
  // F2 opens the cell's editor. The text reaches the object only when Return closes that editor,
  // which is checked before the sort runs.
  key(grid->View(), Qt::Key_F2);
  ASSERT_NE(grid->ActiveEditor(), nullptr);
  grid->SetEditorText(std::string(60, 'W'));
  key(grid->ActiveEditor(), Qt::Key_Return);
  ASSERT_EQ(dev->GetObject(2)->GetComment(), std::string(60, 'W'));
  // Sets the column back to its old width, so that a wider column afterwards can only come from
  // the sort's fit.
  grid->SetColWidth(col, narrow);
  Control<QAction>(Editor, "ToolButton_sortD")->trigger();
  const int fitted = grid->ColWidth(col);
  EXPECT_GT(fitted, narrow);
  // The same reset before the second sort: reaching the fitted width again shows that the widths
  // kept from the first sort include the typed text.
  grid->SetColWidth(col, narrow);
  Control<QAction>(Editor, "ToolButton_sortA")->trigger();
  EXPECT_EQ(grid->ColWidth(col), fitted);
}

// A Ctrl fill changes the texts of the row it moves to: the sort after it measures again.
TEST_F(EditingCommands, ASortAfterACtrlFillFitsTheFilledTexts) {
  MakeDevices({3});
  Device* dev = Setup->GetDev(0);
  ShowPage(Page("objectConfPage"));
  TQorGrid* grid = Editor->ObjectGrid();
  dev->GetObject(1)->SetComment("Pump 9");
  dev->GetObject(2)->SetComment(std::string(60, 'W'));
  const int col = Editor->Session().ObjectsBinder()->ColumnOfField(kx_ofComment);
  grid->AutoSizeColumns();
  // The fit with the 60 letters still in place. A sort that went by these old measures after the
  // fill would end at this width.
  const int wide = grid->ColWidth(col);
  ClickObject(grid, dev->GetObject(1), kx_ofComment);
  // Ctrl+Down on "Pump 9" fills the next row with the number counted up, so the long text in
  // object 2 gives way to "Pump 10".
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
  QApplication::sendEvent(grid->View(), &press);
  QApplication::processEvents();
  ASSERT_EQ(dev->GetObject(2)->GetComment(), "Pump 10");
  ClickObject(grid, dev->GetObject(1), kx_ofComment);
  Control<QAction>(Editor, "ToolButton_sortA")->trigger();
  const int sorted = grid->ColWidth(col);
  // A full fit of the present texts serves as the reference: it must be narrower than before the
  // fill and equal to what the sort chose.
  grid->AutoSizeColumns();
  EXPECT_LT(grid->ColWidth(col), wide);
  EXPECT_EQ(sorted, grid->ColWidth(col));
}

// The clicked column's field orders the objects of the clicked device (the formulas on the
// Formulas page), ascending.
TEST_F(EditingCommands, TheClickedColumnChoosesHowObjectsCompare) {
  using TSet = std::function<void(Objekt&, std::size_t)>;
  struct Case {
    const char* Name;
    TKXObjectFields Field;
    bool Formula;
    TSet Set;  // gives object k (0..3) its value
    std::vector<int> Ascending;
  };
  // Ascending lists the objects' starting positions from 1 in their expected new order. In the
  // "other" case the addresses fall from 10 to 7 and the order still stays the same, so a click on
  // that column does not sort by address.
  const Case cases[] = {
      {"number",
       kx_ofObjAddrUp,
       false,
       [](Objekt& o, std::size_t k) {
         // Objects 1 to 4 get 30, 10, 20, 10. The two tens keep their order (2, 4), then come 20
         // (3) and 30 (1).
         o.SetAddressUp(std::vector<int>{30, 10, 20, 10}[k]);
       },
       {2, 4, 3, 1}},
      {"delay by unit, then value",
       kx_offDelay,
       true,
       [](Objekt& o, std::size_t k) {
         // The cast throws for an object that is not a formula, so this setter belongs only in a
         // case with Formula set.
         auto& f = dynamic_cast<ObjektFrm&>(o);
         // Objects 1 and 4 count in minutes, 2 and 3 do not. The unit is compared before the
         // value, so 5 and 200 (3, 2) come ahead of the two delays of 1 minute, which tie and stay
         // as 1, 4.
         f.SetDelayInMinutes(k == 0 || k == 3 ? 1 : 0);
         f.SetDelay(std::vector<int>{1, 200, 5, 1}[k]);
       },
       {3, 2, 1, 4}},
      // 1.0002 and 1.0001 are the same thousandth: they keep their order.
      {"real",
       kx_ofRawMin,
       false,
       [](Objekt& o, std::size_t k) {
         // An analog input's raw minimum is a cell of its own, not a grey one.
         o.SetTypeRaw(kTypeAI);
         o.SetRawMin(std::vector<double>{1.0002, 1.0001, 0.5, 2.0}[k]);
       },
       {3, 1, 2, 4}},
      {"text",
       kx_ofComment,
       false,
       [](Objekt& o, std::size_t k) {
         // Texts compare by unsigned byte value: B is 0x42, a is 0x61, b is 0x62, and the byte
         // 0xE9 comes last. Case is not folded, and a comparison of signed bytes would put 0xE9
         // first.
         o.SetComment(std::vector<std::string>{"b", "\xE9", "B", "a"}[k]);
       },
       {3, 4, 1, 2}},
      {"other",
       kx_ofDevnr,
       false,
       [](Objekt& o, std::size_t k) { o.SetAddressUp(10 - static_cast<int32_t>(k)); },
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each round builds its own port, device and formulas. Without the clearing, GetDev(0) would
    // still be the device that the last round sorted.
    Setup->ClearPorts();
    Setup->ClearDevices();
    Setup->ClearFormulaObjects();
    MakeDevices({4});
    TKXObjektList* list = &Setup->GetDev(0)->Objects();
    TQorGrid* grid = Editor->ObjectGrid();
    // Skips the status object at index 0. The formula list has none, so its case starts from 0.
    int first = 1;
    if (c.Formula) {
      Setup->InsertFormulaObjectsSilent(nullptr, -1, 4);
      Editor->Session().RefreshGrids();
      list = &Setup->FormulaDevice().Objects();
      grid = Editor->FormulaGrid();
      first = 0;
    }
    std::vector<Objekt*> before;
    for (std::size_t k = 0; k < 4; ++k) {
      before.push_back(list->GetItem(first + static_cast<int>(k)));
      c.Set(*before.back(), k);
    }
    ShowPage(c.Formula ? Page("formulaConfPage") : Page("objectConfPage"));
    // Any object of the list would do for the click: the column chooses the field, and the row
    // only says which device is meant.
    ClickObject(grid, before[0], c.Field);
    Control<QAction>(Editor, "ToolButton_sortA")->trigger();
    EXPECT_EQ(Order(*list, before, first), c.Ascending);
    EXPECT_EQ(Binder(grid).GetRowObject(1), list->GetItem(0));
  }
}

TEST_F(EditingCommands, MoveAndSortHintsNameTheClickedItemWhenTheMouseEnters) {
  MakeDevices({2, 3});
  Setup->InsertFormulaObjectsSilent(nullptr, -1, 2);
  Editor->Session().RefreshGrids();
  auto hint = [](QAction* Button) {
    // The hints are built when the mouse enters, so the tool tip is read only after hover() has
    // sent that signal.
    Button->hover();
    return Button->toolTip().toStdString();
  };

  ShowPage(Page("objectConfPage"));
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_first")), "Move to top. Select Object");
  EXPECT_FALSE(hint(Control<QAction>(Editor, "ToolButton_sortA")).starts_with("Sort"));
  ClickObject(Editor->ObjectGrid(), Setup->GetDev(1)->GetObject(2), kx_ofComment);
  // Hints count from 1 and include the status object: index 2 in the device with index 1 reads as
  // Object 3 from Device 2.
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_first")),
            "Move to top. Object 3 from Device 2");
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_left")), "Move up. Object 3 from Device 2");
  const std::string caption = Editor->Session().ObjectsBinder()->GetCaption(kx_ofComment);
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_sortA")),
            "Sort [" + caption + "] Ascending. ");
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_sortD")),
            "Sort [" + caption + "] Descending. ");

  ShowPage(Page("deviceConfPage"));
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_right")), "Move down. Select Device");
  EXPECT_FALSE(Control<QAction>(Editor, "ToolButton_right")->isEnabled());
  // A right click names the clicked device just as a left click does, and it enables the move as
  // well.
  Click(Editor->DeviceGrid(), 2, 1, Qt::RightButton);
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_right")), "Move down. Device 2");
  EXPECT_TRUE(Control<QAction>(Editor, "ToolButton_right")->isEnabled());

  ShowPage(Page("formulaConfPage"));
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_last")), "Move to end. Select Formula");
  ClickObject(Editor->FormulaGrid(), Setup->GetFormulaObject(1), kx_ofComment);
  EXPECT_EQ(hint(Control<QAction>(Editor, "ToolButton_last")), "Move to end. Formula 2");
}

// The road alone, on a stand-in document: Add on the Objects page copies the selected object
// right after it, and at the limit the document shows the limit message and nothing changes; the
// Internal and Status pages ask the editor for their views.
TEST(EditingRoad, AddObjectOnAStandInDocument) {
  TStandInDocument document;
  TKXSetupData& setup = *document.Setup;
  setup.InsertPortsSilent(nullptr, -1, 1);
  Device* dev = setup.InsertDevicesSilent(nullptr, false, -1, 1);
  dev->PortIndex = 0;
  // As in MakeDevices, only the status object stays, so the two objects inserted next stand at
  // indexes 1 and 2.
  dev->DeleteObjectsAt(1, dev->GetObjectCount() - 1, 1);
  setup.InsertObjectsSilent(dev->Index, nullptr, -1, 2);
  dev->GetObject(1)->SetComment("first");
  dev->GetObject(2)->SetComment("second");
  TQuietSession session;

  // Owns the bar, the pages and the grids made below. It is declared before the binders and the
  // roads, and locals are destroyed in reverse order, so those go first and never outlive the
  // widgets they work on.
  QMainWindow owner;
  auto* bar = new QToolBar(&owner);
  auto* pages = new QTabWidget(&owner);
  auto* status = new TCustStatsBar(&owner);
  TEditorView view;
  view.Window = &owner;
  view.ToolBar_Main = bar;
  view.StatusBar1 = status;
  view.confPages = pages;
  view.ToolButton_sep[2] = bar->addSeparator();
  view.ToolButton_sep[6] = bar->addSeparator();
  view.Panel_Info = new QWidget(&owner);
  // Goes through the addresses of the view's page fields, so that each new widget is stored in the
  // view as well as added as a tab.
  for (QWidget** each :
       {&view.portConfPage, &view.deviceConfPage, &view.objectConfPage, &view.formulaConfPage,
        &view.QJIOPage, &view.TabSheet_Internal, &view.TabSheet_Status}) {
    *each = new QWidget(pages);
    pages->addTab(*each, QString());
  }
  TQorGrid* grids[4] = {};
  for (TQorGrid*& grid : grids) grid = new TQorGrid(&owner);
  view.portConf = grids[0];
  view.deviceConf = grids[1];
  view.objectConf = grids[2];
  view.formulaConf = grids[3];
  auto objects = TDataToGridMain::Create<TDataToGridObjects>(view.objectConf);
  auto formulas = TDataToGridMain::Create<TDataToGridFormulas>(view.formulaConf);
  // Both binders share the document's one settings object, so what is set through one of them is
  // seen by the other.
  objects->SetSharedSettings(document.Settings.get());
  formulas->SetSharedSettings(document.Settings.get());
  // Gives the grid rows their objects. The search for the selected row further down depends on it.
  objects->Fill(setup);

  TRoadsAlone roads(document, session, view);
  TEditingRoad& road = *roads.Editing;
  // Makes the Add and Remove buttons used below, so it has to come before the first page change
  // and the first click.
  road.BuildEditingControls(*objects, *formulas);
  pages->setCurrentWidget(view.objectConfPage);
  road.confPagesChange();
  ASSERT_TRUE(road.ToolButton_Add->isEnabled());

  int row = -1;
  // Ends at the first match, since row is no longer negative then. If nothing matches, row stays
  // at -1 and the assertion stops the test.
  for (int r = 1; r < view.objectConf->RowCount() && row < 0; ++r) {
    if (objects->GetRowObject(r) == dev->GetObject(1)) row = r;
  }
  ASSERT_GT(row, 0);
  view.objectConf->SetCurrentCell(view.objectConf->FixedCols(), row);
  // Starts the count here, so that the 1 expected below belongs to this Add alone and not to the
  // preparation.
  document.GridEditsFinished = 0;
  road.ToolButton_Add->click();
  ASSERT_EQ(dev->GetObjectCount(), 4);
  EXPECT_EQ(dev->GetObject(2)->GetComment(), "first");
  EXPECT_EQ(dev->GetObject(3)->GetComment(), "second");
  EXPECT_EQ(document.GridEditsFinished, 1);
  EXPECT_TRUE(road.ToolButton_Remove->isEnabled());
  EXPECT_TRUE(document.Messages.empty());

  // The device holds 4 objects by now, so this adds the 4092 missing to reach 4096.
  setup.InsertObjectsSilent(0, nullptr, -1,
                            TKXSetupBaseData::kLimitObjects - setup.GetTotalObjectCount());
  road.ToolButton_Add->click();
  EXPECT_EQ(setup.GetTotalObjectCount(), TKXSetupBaseData::kLimitObjects);
  // The list was empty after the first Add, so this one message comes from the refused Add.
  EXPECT_EQ(document.Messages,
            (std::vector<std::string>{"You already have maximum number (4096) of objects "
                                      "configured. Try removing some unused ones."}));

  // The Internal page and the status frame are the editor's: the road asks for them when their
  // pages show.
  for (QWidget* page : {view.TabSheet_Internal, view.TabSheet_Status, view.portConfPage}) {
    pages->setCurrentWidget(page);
    road.confPagesChange();
  }
  // The Ports page was shown last and added nothing, nor did the Objects page earlier: only the
  // two pages that the editor itself provides lead to a request.
  EXPECT_EQ(session.Shown, (std::vector<std::string>{"internal page", "status frame"}));
}

}  // namespace
}  // namespace qor::test
