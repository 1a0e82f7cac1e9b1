/*
 * Fills a real grid from a real configuration through the table binders and checks columns, rows,
 * tree nodes, borders, editors and key handling. Create ties a binder to the grid, Fill rebuilds
 * the table from the configuration, and the grid then calls back into the binder through its On...
 * events, which several tests call directly. Product type and grid tag choose the layout, so they
 * are set before Fill. One binder is often filled repeatedly, which shows what a refill keeps and
 * what it replaces. Simulated clicks need the grid shown and its events processed first.
 */
#include "editor/grids/table_binders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/grids/grid.h"
#include "foundation/progress.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {
namespace {

// The text travels with the key because the delay cell is driven by the typed letters. Pending
// events are processed at the end, so work queued by the key is done when the caller checks.
void TableKeyClick(QWidget* Target, Qt::Key Key, const QString& Text = {}) {
  QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
  QApplication::sendEvent(Target, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
  QApplication::sendEvent(Target, &release);
  QApplication::processEvents();
}

// Real grids set up as the editor's (one fixed row and column), configurations from the model.
class TableBindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config = std::make_unique<TKXSetupData>();
    Config->GetProductSettings().ProductType = 1;
    Grid = std::make_unique<TQorGrid>();
    Grid->resize(900, 500);
    // With one fixed row and column, grid coordinates count the headers and model coordinates do
    // not: grid cell (column 3, row 1) is model index (0, 2).
    Grid->SetFixedCols(1);
    Grid->SetFixedRows(1);
  }

  Port* AddPort(int Protocol) {
    Port* p = Config->InsertPortsSilent(nullptr, -1, 1);
    p->SetProtocol(static_cast<uint8_t>(Protocol));
    return p;
  }
  // A device on port 0 with Count objects (its status object among them).
  Device* AddDevice(int Count) {
    // A new device may bring objects of its own, so the count is trimmed or topped up to exactly
    // Count; zero removes the status object too. Port 0 must exist, so tests call AddPort before
    // this.
    Device* d = Config->InsertDevicesSilent(nullptr, false, -1, 1);
    d->PortIndex = 0;
    if (d->GetObjectCount() > Count) {
      d->DeleteObjectsAt(Count, d->GetObjectCount() - Count, 0);
    } else if (d->GetObjectCount() < Count) {
      Config->InsertObjectsSilent(d->Index, nullptr, -1, Count - d->GetObjectCount());
    }
    return d;
  }
  void ClickRowHeader(int Row) {
    QHeaderView* header = Grid->View()->verticalHeader();
    // Row is a grid row and is turned into a header section first. The point lies 4 pixels from
    // the left edge, at half the height of section 0, which assumes equally high rows. The events
    // go to the viewport because that is where a Qt scroll area takes its mouse input.
    const QPoint at(
        4, header->sectionViewportPosition(Grid->ModelRow(Row)) + header->sectionSize(0) / 2);
    const QPointF global = header->viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
    QApplication::processEvents();
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (int col = 0; col < Grid->ColCount(); ++col) captions.push_back(Grid->CellText(col, 0));
    return captions;
  }

  // Declared before the grid, so the grid goes first on teardown, while the objects its cells
  // refer to still exist.
  std::unique_ptr<TKXSetupData> Config;
  std::unique_ptr<TQorGrid> Grid;
};

// Columns by product type; "Forbid Calling" only with a modem call-out port; no objects gives
// the header, one empty row and no node.
TEST_F(TableBindersTest, ObjectsColumnsByProductType) {
  auto binder = TDataToGridMain::Create<TDataToGridObjects>(Grid.get());
  struct Case {
    int ProductType;
    int Columns;
  };
  // Columns is the full count, including "Forbid Calling". Without a call-out port one column is
  // missing, so type 0 gives 25 instead of 26; type 6 does not have that column and stays at 13.
  for (const Case& c : std::vector<Case>{{0, 26}, {5, 27}, {6, 13}, {1, 28}, {3, 28}}) {
    Config->GetProductSettings().ProductType = static_cast<uint8_t>(c.ProductType);
    binder->Fill(*Config);
    EXPECT_EQ(Grid->ColCount(), c.Columns - (c.ProductType == 6 ? 0 : 1)) << c.ProductType;
    EXPECT_EQ(Grid->RowCount(), 2);
    EXPECT_EQ(Grid->NodeCount(), 0);
    EXPECT_EQ(binder->ColumnOfField(kx_ofForbidCalling), -1);
  }
  // From here on the full counts apply, as this port brings the call-out column in.
  AddPort(prIec60870Up)->SetCommunicationMode(2);
  for (const Case& c : std::vector<Case>{{0, 26}, {6, 13}, {1, 28}}) {
    Config->GetProductSettings().ProductType = static_cast<uint8_t>(c.ProductType);
    binder->Fill(*Config);
    EXPECT_EQ(Grid->ColCount(), c.Columns) << c.ProductType;
  }
  // Field lookups follow the last fill, which was product type 1; type 6 has no such column to
  // look up.
  EXPECT_EQ(Grid->CellText(binder->ColumnOfField(kx_ofForbidCalling), 0), "Forbid Calling");
  EXPECT_EQ(Captions()[1], "Dev. nr.");
}

// A device without objects gets no node, and its neighbours keep their states: a node on the
// next device's row would give that device's group the empty device's state.
TEST_F(TableBindersTest, TreeNodesSurviveRefillsAndSkipEmptyDevices) {
  AddPort(prIec60870Down);
  Device* a = AddDevice(3);
  Device* empty = AddDevice(0);
  Device* c = AddDevice(2);
  auto binder = TDataToGridMain::Create<TDataToGridObjects>(Grid.get());
  binder->Fill(*Config);
  // Row 0 is the header, the first device takes rows 1 to 3 and the last one rows 4 and 5. The
  // empty device takes no row, so it must not have a node either.
  ASSERT_EQ(Grid->RowCount(), 6);
  EXPECT_EQ(Grid->NodeCount(), 2);
  EXPECT_EQ(binder->GetNodeRow(*a), 1);
  EXPECT_EQ(binder->GetNodeRow(*empty), -1);
  EXPECT_EQ(binder->GetNodeRow(*c), 4);
  EXPECT_EQ(Grid->NodeSpan(4), 2);

  // New devices start expanded; the user's states come back after every refill.
  binder->SetNodeExpanded(*a, false);
  binder->SetNodeExpanded(*empty, false);
  // States are kept by device and put on the grid's rows here, so this call follows each fill or
  // change whose result is checked.
  binder->RestoreNodes();
  EXPECT_FALSE(Grid->IsNodeExpanded(1));
  EXPECT_TRUE(Grid->IsNodeExpanded(4));
  binder->SetNodeExpanded(*a, true);
  binder->Fill(*Config);
  binder->RestoreNodes();
  EXPECT_TRUE(Grid->IsNodeExpanded(1));
  EXPECT_TRUE(Grid->IsNodeExpanded(4));
  // The model leaves out the header row and counts only what is visible: 5 with both nodes open,
  // against a RowCount of 6.
  EXPECT_EQ(Grid->Model()->rowCount(), 5);

  // A node collapsed by a click stays so; the click selects column 1 of its row.
  Grid->show();
  QApplication::processEvents();
  // Row 4 is the node row of the last device, so this click collapses it.
  ClickRowHeader(4);
  EXPECT_FALSE(binder->IsNodeExpanded(*c));
  EXPECT_EQ(Grid->CurrentRow(), 4);
  EXPECT_EQ(Grid->CurrentCol(), 1);
  binder->Fill(*Config);
  binder->RestoreNodes();
  EXPECT_TRUE(Grid->IsNodeExpanded(1));
  EXPECT_FALSE(Grid->IsNodeExpanded(4));
  EXPECT_EQ(Grid->Model()->rowCount(), 4);
  // Its second object is hidden now, which leaves 4 visible rows, yet it is still found at grid
  // row 5: collapsing does not renumber grid rows.
  EXPECT_EQ(Grid->GetObject(binder->ObjectColumn(), 5), c->GetObject(1));

  // Without tree mode there are no nodes at all.
  binder->TreeMode = false;
  binder->Fill(*Config);
  binder->RestoreNodes();
  EXPECT_EQ(Grid->NodeCount(), 0);
  EXPECT_EQ(Grid->Model()->rowCount(), 5);
}

TEST_F(TableBindersTest, ChangeMarkBordersAndFixedColumnWidth) {
  AddPort(prIec60870Down);
  Device* d = AddDevice(3);
  // Object i sits on row i + 1, so these marks are expected on rows 2 and 3, and the unmarked
  // object on row 1.
  d->GetObject(1)->SetChangeMark(1);
  d->GetObject(2)->SetChangeMark(3);
  auto binder = TDataToGridMain::Create<TDataToGridObjects>(Grid.get());
  binder->Fill(*Config);
  // Asks the event handler directly. Width starts at 0, so a cell the handler leaves alone reads
  // as having no border.
  auto border = [&](int Row, int Col) {
    int width = 0;
    QColor color;
    Grid->OnGetCellBorder(Row, Col, width, color);
    return std::make_pair(width, color);
  };
  EXPECT_EQ(border(2, 0), std::make_pair(5, QColor(144, 238, 144)));
  EXPECT_EQ(border(3, 0), std::make_pair(5, QColor(Qt::red)));
  EXPECT_EQ(border(1, 0), std::make_pair(5, Grid->palette().color(QPalette::Button)));
  EXPECT_EQ(border(2, 3).first, 0);
  EXPECT_EQ(Grid->ColWidth(0), 20);
}

// A fill that fails half-way still hooks the events again, ends the update and fits widths.
TEST_F(TableBindersTest, FailedFillLeavesTheGridUsable) {
  AddPort(prIec60870Down);
  AddDevice(2);
  AddDevice(2);
  auto binder = TDataToGridMain::Create<TDataToGridObjects>(Grid.get());
  TProgressUpdater progress;
  // Throwing from the progress callback breaks off the fill from inside. The exception must reach
  // the caller, and the cleanup must have happened on the way.
  progress.OnProgress = [](TProgressUpdater*, float) { throw std::runtime_error("stop"); };
  progress.SetStep(2, 1.0f);
  EXPECT_THROW(binder->Fill(*Config, &progress), std::runtime_error);
  EXPECT_FALSE(Grid->IsUpdating());
  EXPECT_TRUE(static_cast<bool>(Grid->OnGetDisplText));
  EXPECT_TRUE(static_cast<bool>(Grid->OnContractNode));
  EXPECT_EQ(Grid->ColWidth(0), 20);
  // Two devices with two objects each: the four rows are there even though the fill was broken
  // off.
  EXPECT_EQ(Grid->Model()->rowCount(), 4);
}

// RefreshRowObjects shows a new order of the same objects without a refill, and fits the widths
// again (a width set by hand or left by a cell that changed without a fit does not stay).
TEST_F(TableBindersTest, RefreshRowObjectsFollowsTheNewOrder) {
  AddPort(prIec60870Down);
  Device* d = AddDevice(3);
  auto binder = TDataToGridMain::Create<TDataToGridObjects>(Grid.get());
  binder->Fill(*Config);
  Objekt* second = d->GetObject(1);
  // Moves the second object to the end, so it should turn up on row 3 instead of row 2.
  d->Objects().Move(1, 2);
  const int comment = binder->ColumnOfField(kx_ofComment);
  // An arbitrary width that the refit is expected to replace.
  Grid->SetColWidth(comment, 333);
  binder->RefreshRowObjects();
  EXPECT_EQ(Grid->GetObject(binder->ObjectColumn(), 3), second);
  EXPECT_EQ(Grid->RowCount(), 4);
  EXPECT_NE(Grid->ColWidth(comment), 333);
  EXPECT_FALSE(Grid->IsUpdating());
  EXPECT_TRUE(static_cast<bool>(Grid->OnGetDisplText));
}

TEST_F(TableBindersTest, FormulaTable) {
  Config->InsertFormulaObjectsSilent(nullptr, -1, 2);
  ObjektFrm* f = Config->GetFormulaObject(0);
  f->SetModule(0);
  // The stored number counts tenths of a second or minutes, depending on the unit flag. Switching
  // the unit does not convert it: 25 reads as 2.5s and then as 25m.
  f->SetDelay(25);
  auto binder = TDataToGridMain::Create<TDataToGridFormulas>(Grid.get());
  struct Case {
    int ProductType;
    int Columns;
  };
  for (const Case& c : std::vector<Case>{{0, 22}, {3, 20}, {1, 18}}) {
    Config->GetProductSettings().ProductType = static_cast<uint8_t>(c.ProductType);
    binder->Fill(*Config);
    EXPECT_EQ(Grid->ColCount(), c.Columns) << c.ProductType;
  }
  // The module was set to 0 before the fills and must read 1 after them.
  EXPECT_EQ(f->GetModule(), 1);
  EXPECT_EQ(Grid->GetObject(0, 1), f);
  EXPECT_EQ(Grid->CellText(0, 0), "No.");
  const int delay = binder->ColumnOfField(kx_offDelay);
  EXPECT_EQ(Grid->DisplayText(delay, 1), "2.5s");
  EXPECT_EQ(Grid->DisplayText(binder->ColumnOfField(kx_ofComment), 1),
            Grid->CellText(binder->ColumnOfField(kx_ofComment), 1));

  // "m" on a clicked delay cell switches to minutes, "S" back to tenths; the key goes on.
  Grid->show();
  QApplication::processEvents();
  // Model index (0, delay - 1) is grid row 1 in the delay column, as the model does not count the
  // fixed row and column.
  const QRect cell = Grid->View()->visualRect(Grid->Model()->index(0, delay - 1));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()),
                    Grid->View()->viewport()->mapToGlobal(QPointF(cell.center())), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Grid->View()->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(cell.center()),
                      Grid->View()->viewport()->mapToGlobal(QPointF(cell.center())), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Grid->View()->viewport(), &release);
  TableKeyClick(Grid->View(), Qt::Key_M, "m");
  EXPECT_TRUE(f->IsDelayInMinutes());
  // The key also goes on to the grid, where it may start an edit, so editing is ended before the
  // text is read.
  Grid->FinishEditing();
  EXPECT_EQ(Grid->DisplayText(delay, 1), "25m");
  Grid->SetCurrentCell(delay, 1);
  TableKeyClick(Grid->View(), Qt::Key_S, "S");
  EXPECT_FALSE(f->IsDelayInMinutes());
  Grid->FinishEditing();

  // Product type 1 has 18 columns, so 17 is the last one, and the two formulas fill rows 1 and 2.
  // Going on from the end of row 2 to row 1 would wrap to the top and is refused; from the end of
  // row 1 to row 2 is allowed.
  bool allow = true;
  int row = 1;
  int col = 1;
  Grid->OnAutoAdvance(2, 17, row, col, allow);
  EXPECT_FALSE(allow);
  row = 2;
  allow = true;
  Grid->OnAutoAdvance(1, 17, row, col, allow);
  EXPECT_TRUE(allow);

  // The type drop-down offers DI and AI only.
  Grid->OnGetEditorProp(binder->ColumnOfField(kx_ofType), 1);
  const auto& items = Grid->EditorProps().ComboItems;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], std::make_pair(std::string("DI"), 0));
  EXPECT_EQ(items[1], std::make_pair(std::string("AI"), 1));
}

TEST_F(TableBindersTest, QJTablesByTag) {
  auto binder = TDataToGridMain::Create<TDataToGridQJObjects>(Grid.get());
  struct Case {
    int Tag;
    int Rows;
    int Columns;
    const char* Caption;
  };
  for (const Case& c : std::vector<Case>{{0, 16, 15, "DI no."},
                                         {4, 4, 9, "DO no."},
                                         {6, 3, 16, "DI/DO no."},
                                         {7, 8, 17, "AI/AO no."},
                                         {8, 16, 15, "DI no."}}) {
    // The tag picks which table Fill builds, so a new tag shows only after the next fill.
    Grid->SetTag(c.Tag);
    binder->Fill(*Config);
    EXPECT_EQ(Grid->RowCount(), c.Rows + 1) << c.Tag;
    EXPECT_EQ(Grid->ColCount(), c.Columns) << c.Tag;
    EXPECT_EQ(Grid->CellText(binder->ColumnOfField(kx_oqjDIDOAIAOno), 0), c.Caption) << c.Tag;
  }
  Grid->SetTag(4);
  binder->Fill(*Config);
  // With this tag the table starts at object 16 of its module: row 1 is object 16 and row 4 is
  // object 19.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(binder->GetRowObject(i + 1), Config->GetQJModuleObject(1, 16 + i)) << i;
  }
  Grid->SetTag(2);
  binder->Fill(*Config);
  // Here the objects start at 0, so only the header shifts them and row 16 holds object 15.
  EXPECT_EQ(binder->GetRowObject(16), Config->GetQJModuleObject(2, 15));
  EXPECT_EQ(binder->GetCaption(kx_ofDB1Fs), "DB1, %Fs");
}

TEST_F(TableBindersTest, KXPDOSubTypeChoosesItsCode) {
  Config->GetProductSettings().IoKind = 7;
  // Build comes after the kind is set and before Fill, because the rows are bound to the module's
  // own objects, as GetDO(0) on row 1 shows.
  Config->GetIoModule().Build(nullptr);
  Grid->SetTag(1);
  auto binder = TDataToGridMain::Create<TDataToGridKXPIO>(Grid.get());
  binder->Fill(*Config);
  ASSERT_EQ(Grid->RowCount(), 7);
  EXPECT_EQ(Grid->ColCount(), 8);
  EXPECT_EQ(Grid->CellText(0, 0), "Nr");
  EXPECT_FALSE(static_cast<bool>(Grid->OnClickCell));
  Objekt* dout = Config->GetIoModule().GetDO(0);
  EXPECT_EQ(binder->GetRowObject(1), dout);
  const int col = binder->ColumnOfField(kx_ofSubTypeDown);
  // Starts as edNone, so the list type can only come from the handler.
  TEditorType type = edNone;
  Grid->OnGetEditorType(col, 1, type);
  EXPECT_EQ(type, edComboList);
  Grid->OnGetEditorProp(col, 1);
  EXPECT_EQ(Grid->EditorProps().ComboIndex, 0);
  // The item's index is not what gets stored: item 1 writes 3, the same byte the downward dialog
  // uses for Double, 1, plus Select Execute, 2.
  Grid->OnComboChange(col, 1, 1, "DB S.Ex");
  EXPECT_EQ(dout->GetSubTypeDown(), 3);

  // The other tag on the same binder must replace the layout fully: 16 rows plus the header, and
  // 11 columns instead of 8.
  Grid->SetTag(0);
  binder->Fill(*Config);
  EXPECT_EQ(Grid->RowCount(), 17);
  EXPECT_EQ(Grid->ColCount(), 11);
}

}  // namespace
}  // namespace qor
