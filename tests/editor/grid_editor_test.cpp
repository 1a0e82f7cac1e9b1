#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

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

// Every cell of every grid of the window that a text is typed into refuses a character the
// files' code page lacks: the record keeps what it held while it is typed and after the cell is
// left, and the editor is marked with the reason, which names the character.
TEST_F(EditorTest, EveryGridTextCellRefusesCharactersTheFilesCannotCarry) {
  ShowFor("KXH");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  data.InsertDevices(nullptr, false, -1, 1);
  data.InsertObjects(data.GetDevCount() - 1, nullptr, -1, 2);
  data.InsertFormulaObjects(nullptr, -1, 1);
  Editor->Session().RefreshGrids();
  QApplication::processEvents();
  const QString typed = QString::fromUtf8("x\u03A9");
  int cells = 0;
  // The grid class has no meta object of its own: findChildren<TQorGrid*> would give every
  // widget.
  std::vector<TQorGrid*> grids;
  for (QWidget* widget : Editor->findChildren<QWidget*>()) {
    if (auto* grid = dynamic_cast<TQorGrid*>(widget)) grids.push_back(grid);
  }
  ASSERT_FALSE(grids.empty());
  for (TQorGrid* grid : grids) {
    QAbstractItemModel* model = grid->View()->model();
    for (int c = 0; c < model->columnCount(); ++c) {
      for (int r = 0; r < model->rowCount(); ++r) {
        grid->FinishEditing();
        const QModelIndex index = model->index(r, c);
        grid->View()->setCurrentIndex(index);
        grid->View()->edit(index);
        QWidget* editor = grid->ActiveEditor();
        if (editor == nullptr) continue;
        QLineEdit* line = qobject_cast<QLineEdit*>(editor);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) line = combo->lineEdit();
        if (line == nullptr && qobject_cast<QComboBox*>(editor) == nullptr)
          line = editor->findChild<QLineEdit*>();
        if (line == nullptr || line->isReadOnly()) continue;
        const int col = grid->EditCol();
        const int row = grid->EditRow();
        const std::string before = grid->CellText(col, row);
        line->selectAll();
        line->insert(typed);
        // A line whose own validator takes no such character refuses it as it is typed.
        if (line->text() != typed) continue;
        SCOPED_TRACE(grid->objectName().toStdString() + " cell " + std::to_string(col) + "," +
                     std::to_string(row));
        ++cells;
        EXPECT_EQ(grid->CellText(col, row), before);
        EXPECT_FALSE(grid->ValidateEditor());
        EXPECT_NE(editor->toolTip().toStdString().find("cannot carry: U+03A9"), std::string::npos)
            << editor->toolTip().toStdString();
        grid->FinishEditing();
        EXPECT_EQ(grid->CellText(col, row), before);
      }
    }
  }
  // The comments of ports, devices, objects and formulas at least.
  EXPECT_GE(cells, 4);
}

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
