// The editor's on-board I/O frames: the QJ module grids and the KXP I/O boxes, filled from the
// configuration by the editor's own roads.

#include <QApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>

#include <map>

#include "editor/dialogs/qj_frame.h"
#include "editor/grids/grid.h"
#include "editor/grids/table_binders.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/file_road.h"
#include "editor_fixture.h"
#include "frames_access.h"
#include "model/objekt.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor::test {
namespace {

// Paint events of a grid's cells.
class TPaintCounter : public QObject {
 public:
  int Count = 0;
  // Returns false so that the event still reaches the viewport and the grid really paints.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Count;
    return false;
  }
};

// The accessors look the frames up on each call instead of keeping them, because some tests
// destroy the editor and open another.
class IoFramesTest : public EditorTest {
 protected:
  TFrame_QJio& QJ() { return *Editor->Session().EditingRoad().QJFrame(); }
  // The frame exists once a KXP product has been shown, so ShowFor has to come before the first
  // use.
  TFrame_KXPio& KXP() { return *Control<TFrame_KXPio>(Editor, "Frame_KXPio1"); }
  TKXSetupData& Conf() { return *Editor->Session().GetSetupData(); }
  // What a user's paste stores in one cell of a frame's grid.
  static void PasteInto(TQorGrid& Grid, TDataToGridMainObj& Binder, TKXObjectFields Field, int Row,
                        const std::string& Text) {
    // Row 0 is the header, so row 1 is the first object. The paste goes to the current cell, which
    // must therefore be set first.
    Grid.SetCurrentCell(Binder.ColumnOfField(Field), Row);
    Grid.PasteText(Text);
  }
  static std::string TextOf(TQorGrid& Grid, TDataToGridMainObj& Binder, TKXObjectFields Field,
                            int Row) {
    return Grid.CellText(Binder.ColumnOfField(Field), Row);
  }
};

TEST_F(IoFramesTest, QJGridsShowTheirTablesByTag) {
  ShowFor("KXD/QJ");
  Editor->Session().RefreshGrids();
  // Index and Tag, grid and rows of the table (with the header row).
  struct Case {
    const char* Grid;
    int Rows;
  };
  // The position in this array is the binder's index and must also be the grid's Tag. A row count
  // of 17 stands for the header and 16 objects.
  const Case cases[TFrame_QJio::kBinderCount] = {
      {"AdvStringGridMMX1", 17}, {"AdvStringGridEM1X1", 17}, {"AdvStringGridEM2X1", 17},
      {"AdvStringGridMMX2", 5},  {"AdvStringGridEM1X2", 5},  {"AdvStringGridEM2X2", 5},
      {"AdvStringGridMMY1", 4},  {"AdvStringGridMMY2", 9},   {"AdvStringGridMMX1B", 17}};
  for (int i = 0; i < TFrame_QJio::kBinderCount; ++i) {
    TQorGrid* grid = Control<TQorGrid>(&QJ(), cases[i].Grid);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(QJ().GetBinding(i)->GetGrid(), grid) << i;
    EXPECT_EQ(grid->GetTag(), i);
    EXPECT_EQ(grid->RowCount(), cases[i].Rows) << cases[i].Grid;
    EXPECT_EQ(grid->DefaultRowHeight(), 21);
    EXPECT_EQ(grid->toolTip(), "Right click to access extended controls");
    // A grid with the right size could still be unfilled; an object behind row 1 shows that the
    // table was really bound.
    EXPECT_NE(QJ().GetBinding(i)->GetRowObject(1), nullptr) << cases[i].Grid;
  }
  // The binders share the editor's settings.
  EXPECT_EQ(&QJ().GetBinding(8)->GetCommonSettings(), &Editor->Session().GridSettings());
  // isVisibleTo asks whether the box would show if the frame did, so the result does not depend on
  // which page is in front.
  EXPECT_EQ(Control<QGroupBox>(&QJ(), "GroupBox4")->isVisibleTo(&QJ()), false);
}

TEST_F(IoFramesTest, AnUpwardAddressRepaintsTheMainModulesGridsOnly) {
  ShowFor("KXD/QJ");
  Editor->Session().RefreshGrids();
  // All nine on one visible host, so that each repaint request shows as a paint.
  QWidget host;
  host.resize(1600, 1800);
  // A map keeps its elements in place while it grows, so the filter pointers installed below stay
  // valid.
  std::map<int, TPaintCounter> counters;
  for (int i = 0; i < TFrame_QJio::kBinderCount; ++i) {
    TQorGrid* grid = QJ().GridOf(i);
    grid->setParent(&host);
    grid->setEnabled(true);
    // Strips of 195 pixels at steps of 200: the last one ends at 1795, inside the host's 1800. As
    // none overlap, painting one grid does not force its neighbour to paint.
    grid->setGeometry(0, i * 200, 1600, 195);
    grid->View()->viewport()->installEventFilter(&counters[i]);
  }
  host.show();
  QApplication::processEvents();
  // The first showing has painted every grid; the counts start again here, so what follows is due
  // to the paste alone.
  for (auto& [i, counter] : counters) counter.Count = 0;
  PasteInto(*QJ().GridOf(0), *QJ().GetBinding(0), kx_ofObjAddrUp, 1, "4711");
  QApplication::processEvents();
  // Row 1 of grid 0 is object 0 of table 0, one less than the row because of the header.
  EXPECT_EQ(Conf().GetQJModuleObject(0, 0)->GetAddressUp(), 4711);
  // These are the four tables named MMX1, MMX2, MMY1 and MMY2. The EM grids and the separate MMX1B
  // grid must stay unpainted.
  for (int i : {0, 3, 6, 7}) EXPECT_GT(counters[i].Count, 0) << "grid " << i;
  for (int i : {1, 2, 4, 5, 8}) EXPECT_EQ(counters[i].Count, 0) << "grid " << i;
  // The host is a local widget and would delete the grids as its children when the test returns,
  // so they are taken off it first.
  for (int i = 0; i < TFrame_QJio::kBinderCount; ++i) QJ().GridOf(i)->setParent(nullptr);
  // The editor's frame lost its grids: it must not reach them again.
  QJ().UnhookGridEvents();
}

TEST_F(IoFramesTest, InputOffersTheModule3Inputs) {
  ShowFor("KXD/QJ");
  TQJFrameTestAccess::MMBInput(QJ())->click();
  // isHidden reads the widget's own flag, so the check works even while the frame's page is not in
  // front.
  EXPECT_FALSE(TQJFrameTestAccess::GroupBox3(QJ())->isHidden());
  EXPECT_TRUE(TQJFrameTestAccess::AdvStringGridMMX1B(QJ())->isEnabled());
  // The opposite choice has to undo both effects, the box shown and the grid enabled.
  TQJFrameTestAccess::MMBAcknowledge(QJ())->click();
  EXPECT_TRUE(TQJFrameTestAccess::GroupBox3(QJ())->isHidden());
  EXPECT_FALSE(TQJFrameTestAccess::AdvStringGridMMX1B(QJ())->isEnabled());
}

TEST_F(IoFramesTest, EnterGoesDownTheColumn) {
  ShowFor("KXD/QJ");
  Editor->Session().RefreshGrids();
  TQorGrid& grid = *TQJFrameTestAccess::AdvStringGridMMX2(QJ());
  const int col = QJ().GetBinding(3)->ColumnOfField(kx_ofComment);
  // This grid has five rows, the header and four objects, so row 2 leads to row 3 and the last row
  // is 4.
  grid.SetCurrentCell(col, 2);
  grid.AutoAdvance(col, 2);
  EXPECT_EQ(grid.CurrentRow(), 3);
  EXPECT_EQ(grid.CurrentCol(), col);
  // From the last row to the top of the next column.
  grid.SetCurrentCell(col, grid.RowCount() - 1);
  grid.AutoAdvance(col, grid.RowCount() - 1);
  EXPECT_EQ(grid.CurrentCol(), col + 1);
  EXPECT_EQ(grid.CurrentRow(), 1);
}

TEST_F(IoFramesTest, QJChoicesAndObjectsSurviveACsvRoundTrip) {
  ShowFor("KXD/QJ");
  Editor->Session().RefreshGrids();
  // Two choices and two comments in different tables are set before the save, so that the file
  // carries both kinds of data.
  TQJFrameTestAccess::RadioButtonAnnounciator2(QJ())->click();
  TQJFrameTestAccess::MMBInput(QJ())->click();
  PasteInto(*TQJFrameTestAccess::AdvStringGridEM1X1(QJ()), *QJ().GetBinding(1), kx_ofComment, 3,
            "pump");
  PasteInto(*TQJFrameTestAccess::AdvStringGridMMY2(QJ()), *QJ().GetBinding(7), kx_ofComment, 8,
            "level");
  // A copy of the bytes that hold the choices, compared after the load.
  const auto choices = Conf().ReservedBytes;
  const std::string name = PathOf("qj.csv");
  // Gives the configuration a name and the CSV kind, which SaveFile then uses.
  Editor->Session().SetCurrentFile(name, cFileKindCSV);
  ASSERT_TRUE(Editor->Session().FileRoad().SaveFile());

  // Changes both choices and one comment after the save, so that the checks at the end can't pass
  // on values that merely stayed in memory.
  TQJFrameTestAccess::RadioButtonDIIndicator2(QJ())->click();
  TQJFrameTestAccess::MMBAcknowledge(QJ())->click();
  Conf().GetQJModuleObject(1, 2)->SetComment("other");
  // Lets the load start from a configuration without unsaved changes.
  Conf().ClearModified();
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(name));
  EXPECT_EQ(Conf().ReservedBytes, choices);
  EXPECT_TRUE(TQJFrameTestAccess::RadioButtonAnnounciator2(QJ())->isChecked());
  EXPECT_TRUE(TQJFrameTestAccess::MMBInput(QJ())->isChecked());
  EXPECT_EQ(
      TextOf(*TQJFrameTestAccess::AdvStringGridEM1X1(QJ()), *QJ().GetBinding(1), kx_ofComment, 3),
      "pump");
  EXPECT_EQ(
      TextOf(*TQJFrameTestAccess::AdvStringGridMMY2(QJ()), *QJ().GetBinding(7), kx_ofComment, 8),
      "level");
}

TEST_F(IoFramesTest, KXPBoxesFollowTheModulesTables) {
  // 8 DI, no DO, one analog input.
  ShowFor("KXP-C1-B");
  // The hidden DO box below depends on this, so the test stops if the product's table is
  // different.
  ASSERT_EQ(Conf().GetIoModule().GetDOCount(), 0);
  EXPECT_TRUE(TQJFrameTestAccess::GroupBox_KXPIO_DO(KXP())->isHidden());
  EXPECT_FALSE(TQJFrameTestAccess::GroupBox_KXPIO_XX(KXP())->isHidden());
  EXPECT_FALSE(TQJFrameTestAccess::GroupBox_KXPIO_DI(KXP())->isHidden());
  EXPECT_EQ(TQJFrameTestAccess::AdvStringGrid_KXPIO_DI(KXP())->RowCount(), 9);
  // 234 is (9 + 2) * 21 + 3: the grid's nine rows and two more of 21 pixels each, plus 3. The XX
  // box has two rows, the header and one input, which gives 87.
  EXPECT_EQ(TQJFrameTestAccess::GroupBox_KXPIO_DI(KXP())->height(), 234);
  EXPECT_EQ(TQJFrameTestAccess::GroupBox_KXPIO_XX(KXP())->height(), (2 + 2) * 21 + 3);
  EXPECT_TRUE(KXP().IsAutoSize());
  for (int i = 0; i < TFrame_KXPio::kBinderCount; ++i) {
    EXPECT_EQ(KXP().GridOf(i)->GetTag(), i);
    EXPECT_EQ(KXP().GetBinding(i)->GetGrid(), KXP().GridOf(i));
  }
  // A full refresh loads the frame again.
  Conf().GetIoModule().GetDI(0)->SetComment("door");
  Editor->Session().RefreshGrids();
  EXPECT_EQ(TextOf(*TQJFrameTestAccess::AdvStringGrid_KXPIO_DI(KXP()), *KXP().GetBinding(0),
                   kx_ofComment, 1),
            "door");
}

TEST_F(IoFramesTest, TheKXPFrameIsMadeForAKXPProductAndShowsFilledInItsPage) {
  ShowFor("KXH");
  Editor->Session().RefreshGrids();
  // A product of another family must not get the frame, not even after a refresh.
  EXPECT_EQ(Editor->findChild<TFrame_KXPio*>(QStringLiteral("Frame_KXPio1")), nullptr);
  // A KXP product, in a new editor as the launcher opens one: its page shows the frame in the
  // page's scroll box, filled from the configuration's I/O module as one made with the page.
  DestroyMainform_kxd();
  Editor = GetMainform_kxd();
  // The new editor has no frame either until ShowFor chooses a KXP product.
  EXPECT_EQ(Editor->findChild<TFrame_KXPio*>(QStringLiteral("Frame_KXPio1")), nullptr);
  ShowFor("KXP-C1-B");
  auto* pages = Control<QTabWidget>(Editor, "confPages");
  ASSERT_TRUE(pages->isTabVisible(pages->indexOf(Page("TabSheet_KXPIO_N"))));
  // The page has to be the current one and the events handled before isVisible can be true for the
  // frame and its grid.
  pages->setCurrentWidget(Page("TabSheet_KXPIO_N"));
  QApplication::processEvents();
  auto* frame = Editor->findChild<TFrame_KXPio*>(QStringLiteral("Frame_KXPio1"));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(Control<QWidget>(Editor, "ScrollBox_KXPIO")->isAncestorOf(frame));
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(&frame->GetBinding(2)->GetCommonSettings(), &Editor->Session().GridSettings());
  TKXPioData& io = Conf().GetIoModule();
  ASSERT_EQ(io.GetDICount(), 8);
  TQorGrid& grid = *TQJFrameTestAccess::AdvStringGrid_KXPIO_DI(*frame);
  EXPECT_TRUE(grid.isVisible());
  EXPECT_EQ(grid.RowCount(), 9);
  for (int i = 0; i < io.GetDICount(); ++i) {
    // Compares pointers: the row must refer to the module's own object and not to one with equal
    // content. Row i + 1 belongs to input i.
    EXPECT_EQ(frame->GetBinding(0)->GetRowObject(i + 1), io.GetDI(i)) << i;
  }
  // Made once: a refresh fills the same frame.
  io.GetDI(7)->SetComment("gate");
  Editor->Session().RefreshGrids();
  EXPECT_EQ(Editor->findChild<TFrame_KXPio*>(QStringLiteral("Frame_KXPio1")), frame);
  EXPECT_EQ(TextOf(grid, *frame->GetBinding(0), kx_ofComment, 8), "gate");
}

TEST_F(IoFramesTest, KXPBoxesShowWhereTheModuleHasObjects) {
  // DO and XX tell whether the box must be shown. DIHeight follows the number of inputs: 234 for
  // eight, and (17 + 2) * 21 + 3 = 402 for sixteen.
  struct Case {
    const char* Product;
    bool DO;
    bool XX;
    int DIHeight;
  };
  const Case cases[] = {
      {"KXP-C1-B", false, true, 234},
      {"KXP-C1-E", true, false, (17 + 2) * 21 + 3},
      {"KXQ", true, false, 234},
  };
  for (const Case& c : cases) {
    // Each product in a new editor, as the launcher opens one.
    DestroyMainform_kxd();
    Editor = GetMainform_kxd();
    ShowFor(c.Product);
    // The box's own hidden flag is read, since the frame's page is not brought to the front here.
    EXPECT_EQ(!TQJFrameTestAccess::GroupBox_KXPIO_DO(KXP())->isHidden(), c.DO) << c.Product;
    EXPECT_EQ(!TQJFrameTestAccess::GroupBox_KXPIO_XX(KXP())->isHidden(), c.XX) << c.Product;
    EXPECT_EQ(TQJFrameTestAccess::GroupBox_KXPIO_DI(KXP())->height(), c.DIHeight) << c.Product;
  }
}

TEST_F(IoFramesTest, APasteIntoTheLastKXPRowAddsNoRows) {
  ShowFor("KXP-C1-B");
  TQorGrid& grid = *TQJFrameTestAccess::AdvStringGrid_KXPIO_DI(KXP());
  const int rows = grid.RowCount();
  const int cols = grid.ColCount();
  // Three lines go into the last row, so "b" and "c" have no row to land in. The grid must not
  // grow for them, because each row stands for an object that the module has.
  PasteInto(grid, *KXP().GetBinding(0), kx_ofComment, rows - 1, "a\nb\nc\n");
  EXPECT_EQ(grid.RowCount(), rows);
  EXPECT_EQ(grid.ColCount(), cols);
  // The first line went through the binder into the last DI.
  EXPECT_EQ(Conf().GetIoModule().GetDI(rows - 2)->GetComment(), "a");
}

TEST_F(IoFramesTest, TheEditorsFinishStoresTextPendingInTheFrames) {
  ShowFor("KXP-C1-B");
  auto* pages = Control<QTabWidget>(Editor, "confPages");
  pages->setCurrentWidget(Page("TabSheet_KXPIO_N"));
  QApplication::processEvents();
  TQorGrid& grid = *TQJFrameTestAccess::AdvStringGrid_KXPIO_DI(KXP());
  const int col = KXP().GetBinding(0)->ColumnOfField(kx_ofComment);
  // The model counts without the header row and the fixed columns, so model row 0 is grid row 1
  // and the column is reduced by FixedCols.
  const QModelIndex cell = grid.Model()->index(0, col - grid.FixedCols());
  grid.View()->setCurrentIndex(cell);
  grid.View()->edit(cell);
  ASSERT_NE(grid.ActiveEditor(), nullptr);
  // Text in an open cell editor is not yet in the configuration, which the empty comment checked
  // next confirms.
  grid.SetEditorText("hall");
  EXPECT_EQ(Conf().GetIoModule().GetDI(0)->GetComment(), "");
  // Closes the open editor and stores its text, also for grids that sit in a frame.
  Editor->Session().FinishGridEdits();
  EXPECT_EQ(grid.ActiveEditor(), nullptr);
  EXPECT_EQ(Conf().GetIoModule().GetDI(0)->GetComment(), "hall");
}

TEST_F(IoFramesTest, ANewConfigurationLeavesNoRowsPointingIntoTheOldOne) {
  ShowFor("KXD/QJ");
  Editor->Session().RefreshGrids();
  ASSERT_NE(QJ().GetBinding(0)->GetRowObject(1), nullptr);
  // The binders' rows point at objects owned by the configuration, and this call replaces it. Each
  // binder must give up its rows here, or a later paint or edit would reach objects that are gone.
  Editor->Session().SetConfiguration(std::make_unique<TKXSetupData>());
  for (int i = 0; i < TFrame_QJio::kBinderCount; ++i) {
    EXPECT_EQ(QJ().GetBinding(i)->GetRowObject(1), nullptr) << i;
  }
  ShowFor("KXP-C1-B");
  // Without a filled row to start with, the null checks after the change would prove nothing.
  ASSERT_NE(KXP().GetBinding(0)->GetRowObject(1), nullptr);
  Editor->Session().SetConfiguration(std::make_unique<TKXSetupData>());
  for (int i = 0; i < TFrame_KXPio::kBinderCount; ++i) {
    EXPECT_EQ(KXP().GetBinding(i)->GetRowObject(1), nullptr) << i;
  }
}

}  // namespace
}  // namespace qor::test
