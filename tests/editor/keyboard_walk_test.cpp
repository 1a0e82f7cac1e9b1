// The editor from the keyboard alone: every grid of one product of each family walked cell by
// cell, F2 at first show, after New and after Add, Enter in the grid's direction, the Menu key's
// popup at the current cell, and page tabs that reach the pages that show.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../focus_marks.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_binder.h"
#include "editor/roads/editing_road.h"
#include "foundation/integer_range.h"
#include "grid_rows_fixture.h"
#include "model/device.h"

namespace qor::test {
namespace {

class KeyboardWalk : public GridRowsTest {
 protected:
  // The grids that stand on Page, wherever in its own pages.
  static std::vector<TQorGrid*> GridsOn(QWidget* Page) {
    std::vector<TQorGrid*> grids;
    for (QWidget* child : Page->findChildren<QWidget*>()) {
      if (auto* grid = dynamic_cast<TQorGrid*>(child)) grids.push_back(grid);
    }
    return grids;
  }

  // Every page of pages between Grid and Pages turns to the one that holds it.
  static void TurnTo(QTabWidget* Pages, QWidget* Grid) {
    Pages->setCurrentWidget(Pages->widget(0));
    for (QWidget* at = Grid; at != nullptr && at != Pages; at = at->parentWidget()) {
      auto* stack = qobject_cast<QStackedWidget*>(at->parentWidget());
      if (stack == nullptr) continue;
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(at);
    }
    QApplication::processEvents();
  }

  void ShowActive(const std::string& Product) {
    Open(Product);
    Editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor));
  }

  // F2 pressed where the focus is edits the grid's current cell; the edit is cancelled.
  static bool F2EditsTheCurrentCell(TQorGrid* Grid) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return false;
    PressKey(focus, Qt::Key_F2);
    const bool edits = Grid->ActiveEditor() != nullptr && Grid->EditCol() == Grid->CurrentCol() &&
                       Grid->EditRow() == Grid->CurrentRow();
    if (Grid->ActiveEditor() != nullptr) Grid->CancelEditor();
    return edits;
  }
};

// Every grid that shows on a page of the editor, of one product of each family, is walked from
// the keyboard: every cell the cursor may take is reached, with the highlight, the bold row
// header and F2's edit on the cursor's cell.
TEST_F(KeyboardWalk, EveryGridOfEachFamilyIsWalkedFromTheKeyboard) {
  struct Case {
    const char* Product;
    std::vector<std::string> Grids;  // at least these are walked
  };
  const std::vector<Case> cases = {
      {"KXH", {"portConf", "deviceConf", "objectConf", "formulaConf"}},
      {"KXD", {"portConf", "deviceConf", "objectConf", "formulaConf"}},
      {"KXD/QJ", {"AdvStringGridMMX1", "AdvStringGridMMX2", "AdvStringGridEM1X1"}},
      {"KXP-C1-B", {"portConf", "deviceConf", "AdvStringGrid_KXPIO_DI"}},
      {"KXH-1112-R211-C0", {"portConf", "deviceConf", "objectConf", "formulaConf"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Product);
    Open(c.Product);
    // Two devices with their objects and a formula: no grid is empty.
    if (Setup->GetPrtCount() > 0 && Setup->GetDevCount() == 0) {
      Setup->InsertDevices(nullptr, false, -1, 2);
    }
    if (Setup->GetFrmObjCount() == 0) Setup->InsertFormulaObjectCopies(-1, -1, 2);
    Editor->Session().RefreshGrids();
    QTabWidget* pages = Editor->Pages();
    std::vector<std::string> walked;
    for (int p = 0; p < pages->count(); ++p) {
      if (!pages->isTabVisible(p)) continue;
      for (TQorGrid* grid : GridsOn(pages->widget(p))) {
        TurnTo(pages, pages->widget(p));
        pages->setCurrentIndex(p);
        TurnTo(pages, grid);
        pages->setCurrentIndex(p);
        QApplication::processEvents();
        if (!grid->isVisible() || !grid->isEnabled() || AllowedCells(grid).empty()) continue;
        const std::string name = grid->objectName().toStdString();
        SCOPED_TRACE(name);
        walked.push_back(name);
        ExpectTheKeysReachEveryAllowedCell(grid);
      }
    }
    for (const std::string& name : c.Grids) {
      EXPECT_NE(std::find(walked.begin(), walked.end(), name), walked.end()) << name;
    }
  }
}

// F2 edits at once: at the first show, after New asked for with the focus on the product
// code's button, after Add from the keyboard; Escape still closes the window.
TEST_F(KeyboardWalk, F2EditsAtFirstShowAfterNewAndAfterAdd) {
  ShowActive("KXH");
  TQorGrid* ports = Editor->PortGrid();
  EXPECT_EQ(QApplication::focusWidget(), ports->View());
  EXPECT_TRUE(F2EditsTheCurrentCell(ports));

  // F2 on a control that takes no F2 edits the shown grid's cell.
  auto* code = Control<QToolButton>(Editor, "menuCode");
  code->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(F2EditsTheCurrentCell(ports));
  EXPECT_EQ(QApplication::focusWidget(), ports->View());

  code->setFocus(Qt::TabFocusReason);
  QTest::keyClick(code, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), ports->View());
  EXPECT_TRUE(F2EditsTheCurrentCell(ports));

  Editor->Pages()->setCurrentWidget(Page("deviceConfPage"));
  TQorGrid* devices = Editor->DeviceGrid();
  Setup = GetCurrentSetupData();  // New made it anew
  const int before = Setup->GetDevCount();
  devices->View()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(devices->View(), Qt::Key_Insert, Qt::ControlModifier);
  // A button's key clicks it as the mouse would, a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Setup->GetDevCount() == before + 1; }));
  EXPECT_TRUE(F2EditsTheCurrentCell(devices));

  // Escape ends an edit; with none open it closes the window.
  PressKey(QApplication::focusWidget(), Qt::Key_F2);
  ASSERT_NE(devices->ActiveEditor(), nullptr);
  PressKey(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(devices->ActiveEditor(), nullptr);
  EXPECT_TRUE(Editor->isVisible());
  Setup->ClearModified();  // no question about saving
  PressKey(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(Editor->isVisible());
}

// Enter after an edit, of a number or a text, moves the way the grid advances: down the bound I/O
// grids, along the formulas' row, nowhere in the port grid.
TEST_F(KeyboardWalk, EnterFollowsTheGridsDirection) {
  enum TWay { kDown, kRight, kStay };
  struct Case {
    const char* Product;
    const char* Grid;
    TWay Way;
  };
  for (const Case& c : {Case{"KXD/QJ", "AdvStringGridMMX1", kDown},
                        Case{"KXP-C1-B", "AdvStringGrid_KXPIO_DI", kDown},
                        Case{"KXH", "formulaConf", kRight}, Case{"KXH", "portConf", kStay}}) {
    SCOPED_TRACE(std::string(c.Product) + " " + c.Grid);
    ShowActive(c.Product);
    if (Setup->GetFrmObjCount() == 0) Setup->InsertFormulaObjectCopies(-1, -1, 2);
    Editor->Session().RefreshGrids();
    auto* grid = Control<TQorGrid>(Editor, c.Grid);
    ASSERT_NE(grid, nullptr);
    TurnTo(Editor->Pages(), grid);
    for (const TEditorType kind : {edSpinEdit, edNormal}) {
      SCOPED_TRACE(kind == edSpinEdit ? "number" : "text");
      bool tried = false;
      for (const auto& [col, row] : AllowedCells(grid)) {
        if (!grid->CanEditCell(col, row) || grid->EditorTypeOf(col, row) != kind) continue;
        std::pair<int, int> to{col, row};
        if (c.Way == kDown) to = {col, grid->RealRowIndex(grid->DisplRowIndex(row) + 1)};
        if (c.Way == kRight) to = {col + 1, row};
        if (to.second < 0 || to.first >= grid->ColCount() ||
            !grid->AllowCellChange(col, row, to.first, to.second))
          continue;
        grid->SetCurrentCell(col, row);
        grid->View()->setFocus(Qt::TabFocusReason);
        PressKey(grid->View(), Qt::Key_F2);
        ASSERT_NE(grid->ActiveEditor(), nullptr);
        // The number typed again over itself, as a user types one.
        const QString typed = QString::fromStdString(grid->EditorText());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        if (kind == edSpinEdit) {
          PressKey(QApplication::focusWidget(), Qt::Key_Up);
          PressKey(QApplication::focusWidget(), Qt::Key_Down);
        }
        PressKey(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(grid->ActiveEditor(), nullptr);
        EXPECT_EQ(std::pair(grid->CurrentCol(), grid->CurrentRow()), to)
            << "from " << col << "," << row;
        ExpectOneCellMarked(grid, "after Enter");
        tried = true;
        break;
      }
      if (kind == edSpinEdit || c.Way != kStay) EXPECT_TRUE(tried);
    }
  }
}

// The Menu key opens a grid's popup under its current cell, for that cell.
TEST_F(KeyboardWalk, TheMenuKeyOpensThePopupAtTheCurrentCell) {
  ShowActive("KXH");
  Setup->InsertDevices(nullptr, false, -1, 3);
  Editor->Session().RefreshGrids();
  Editor->Pages()->setCurrentWidget(Page("deviceConfPage"));
  QApplication::processEvents();
  TQorGrid* grid = Editor->DeviceGrid();
  const std::vector<std::pair<int, int>> cells = AllowedCells(grid);
  ASSERT_FALSE(cells.empty());
  const auto [col, row] = cells.back();
  grid->SetCurrentCell(col, row);
  grid->View()->setFocus(Qt::TabFocusReason);
  const QPoint mouse = grid->View()->mapToGlobal(QPoint(1, 1));
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1), mouse);
  QApplication::sendEvent(grid->View(), &menuKey);
  QMenu* popup = grid->PopupMenu();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  const QRect cell = grid->View()->visualRect(grid->View()->currentIndex());
  EXPECT_EQ(popup->pos(), grid->View()->viewport()->mapToGlobal(cell.bottomLeft()));
  EXPECT_EQ(Editor->Session().GridSettings().ClickedCell.Dev, Setup->GetDev(col - 1));
  popup->hide();
}

// The page tabs' arrows, and Ctrl+Tab, Ctrl+PageDown and back from a grid, reach the pages that
// show and no hidden one.
TEST_F(KeyboardWalk, ThePageKeysReachTheShownPagesOnly) {
  for (const char* product : {"KXH-1112-R211-C0", "KXD/QJ"}) {
    SCOPED_TRACE(product);
    ShowActive(product);
    QTabWidget* pages = Editor->Pages();
    std::vector<int> shown;
    for (int p = 0; p < pages->count(); ++p) {
      if (pages->isTabVisible(p)) shown.push_back(p);
    }
    ASSERT_LT(shown.size(), static_cast<size_t>(pages->count()));
    QTabBar* bar = pages->tabBar();
    pages->setCurrentIndex(shown.front());
    std::vector<int> reached{bar->currentIndex()};
    for (size_t i = 1; i < shown.size() + 1; ++i) {
      PressKey(bar, Qt::Key_Right);
      reached.push_back(bar->currentIndex());
    }
    std::vector<int> expected = shown;
    expected.push_back(shown.back());  // the last stays
    EXPECT_EQ(reached, expected);
    for (auto it = shown.rbegin() + 1; it != shown.rend(); ++it) {
      PressKey(bar, Qt::Key_Left);
      EXPECT_EQ(bar->currentIndex(), *it);
    }

    struct Turn {
      Qt::Key Key;
      Qt::KeyboardModifiers Modifiers;
      int Step;
    };
    for (const Turn& t :
         {Turn{Qt::Key_Tab, Qt::ControlModifier, 1}, Turn{Qt::Key_PageDown, Qt::ControlModifier, 1},
          Turn{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
          Turn{Qt::Key_PageUp, Qt::ControlModifier, -1}}) {
      SCOPED_TRACE(QKeySequence(QKeyCombination(t.Modifiers, t.Key)).toString().toStdString());
      pages->setCurrentIndex(shown.front());
      Editor->PortGrid()->TakeFocus();
      // The pages each shows, in the order the key shows them, until the first is back (pages
      // within a page turn first and hold the page around them).
      std::vector<int> turned;
      for (int press = 0; press < 60; ++press) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(pages->isAncestorOf(focus)) << FocusName(focus);
        QTest::keyClick(focus, t.Key, t.Modifiers);
        if (turned.empty() || turned.back() != pages->currentIndex()) {
          turned.push_back(pages->currentIndex());
        }
        if (pages->currentIndex() == shown.front()) break;
      }
      std::vector<int> round;
      for (size_t i = 1; i <= shown.size(); ++i) {
        const size_t n = shown.size();
        round.push_back(shown[(t.Step > 0 ? i : n - i) % n]);
      }
      EXPECT_EQ(turned, round);
    }
  }
}

// Where the keyboard goes in the Redundant Connections dialog, the focus shows; its buttons
// press nothing on Enter but their own.
TEST_F(KeyboardWalk, FocusShowsOnEveryTabStopOfRedundantConnections) {
  ShowActive("KXH");
  std::vector<std::string> unseen{"not shown"};
  std::vector<std::string> defaults;
  std::vector<std::string> order;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog)) ADD_FAILURE() << "the dialog did not become active";
    QApplication::processEvents();
    // The groups come first, where they stand; the scroll box that holds them is no stop.
    std::vector<std::string> stops;
    for (QWidget* stop : TabStops(*dialog)) stops.push_back(FocusName(stop));
    order = stops;
    unseen = StopsWithoutVisibleFocus(*dialog);
    for (auto* button : dialog->findChildren<QPushButton*>()) {
      if (button->isDefault() || button->autoDefault()) defaults.push_back(FocusName(button));
    }
    qobject_cast<QDialog*>(dialog)->reject();
  });
  TIntegerRangeList groups;
  groups.SetText("1,2;3,4");
  Editor->Session().PortGroupDialogs().EditRedundantConnections(groups);
  EXPECT_EQ(unseen, std::vector<std::string>{});
  EXPECT_EQ(defaults, std::vector<std::string>{});
  EXPECT_EQ(std::count(order.begin(), order.end(), "ScrollBox1"), 0);
  // From the first group's range on: every group before the buttons.
  const auto first = std::find(order.begin(), order.end(), "GEdit1");
  ASSERT_NE(first, order.end());
  std::rotate(order.begin(), first, order.end());
  const auto add = std::find(order.begin(), order.end(), "Button_Add");
  EXPECT_GE(std::count(order.begin(), order.end(), "GCheckListBox1"), 2);
  EXPECT_EQ(std::count(order.begin(), add, "GCheckListBox1"),
            std::count(order.begin(), order.end(), "GCheckListBox1"));
}

}  // namespace
}  // namespace qor::test
