#include <gtest/gtest.h>

#include <QApplication>

#include <string>

#include "editor/form/editor_form.h"
#include "editor/grids/grid.h"
#include "editor/grids/table_binders.h"
#include "editor_fixture.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace qor::test {
namespace {

// The running editor fills its objects and formula grids through their binders.
TEST_F(EditorTest, ObjectsAndFormulasGridsShowTheConfiguration) {
  ShowFor("KXH");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  data.InsertDevices(nullptr, false, -1, 2);
  const int first = data.GetDevCount() - 2;
  data.InsertObjects(first, nullptr, -1, 2);
  Objekt* breaker = data.GetDev(first)->GetObject(data.GetDev(first)->GetObjectCount() - 1);
  breaker->SetComment("Breaker Q1");
  data.InsertFormulaObjects(nullptr, -1, 1);
  data.GetFormulaObject(0)->SetComment("Sum");
  Editor->Session().RefreshGrids();
  QApplication::processEvents();

  TDataToGridObjects& objects = *Editor->Session().ObjectsBinder();
  TQorGrid& grid = *Editor->ObjectGrid();
  EXPECT_EQ(grid.RowCount(), data.GetTotalObjectCount() + 1);
  EXPECT_EQ(grid.CellText(objects.ColumnOfField(kx_ofComment), 0), "Comment");
  int row = -1;
  for (int r = 1; r < grid.RowCount(); ++r) {
    if (objects.GetRowObject(r) == breaker) row = r;
  }
  ASSERT_GT(row, 0);
  EXPECT_EQ(grid.CellText(objects.ColumnOfField(kx_ofComment), row), "Breaker Q1");
  // Grouped per device, every group shown.
  EXPECT_TRUE(objects.TreeMode);
  EXPECT_EQ(grid.NodeCount(), data.GetDevCount());
  EXPECT_EQ(grid.Model()->rowCount(), grid.RowCount() - 1);
  EXPECT_EQ(objects.GetConfiguration(), &data);

  TDataToGridFormulas& formulas = *Editor->Session().FormulasBinder();
  EXPECT_EQ(Editor->FormulaGrid()->RowCount(), 2);
  EXPECT_EQ(Editor->FormulaGrid()->CellText(formulas.ColumnOfField(kx_ofComment), 1), "Sum");
  EXPECT_EQ(&formulas.GetCommonSettings(), &objects.GetCommonSettings());

  // A group collapsed by the user stays so across a refill.
  Device* dev = data.GetDev(first);
  objects.SetNodeExpanded(*dev, false);
  Editor->Session().RefreshGrids();
  EXPECT_FALSE(grid.IsNodeExpanded(objects.GetNodeRow(*dev)));
  EXPECT_EQ(grid.Model()->rowCount(), grid.RowCount() - 1 - (dev->GetObjectCount() - 1));
}

TEST_F(EditorTest, ProductTypeSixShowsNoGroups) {
  ShowFor("KXS");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  ASSERT_EQ(data.GetProductType(), 6);
  data.InsertDevices(nullptr, false, -1, 1);
  Editor->Session().RefreshGrids();
  EXPECT_FALSE(Editor->Session().ObjectsBinder()->TreeMode);
  EXPECT_EQ(Editor->ObjectGrid()->NodeCount(), 0);
  EXPECT_EQ(Editor->ObjectGrid()->ColCount(), 13);
}

}  // namespace
}  // namespace qor::test
