/*
 * Works a grid's cell editors as a user would, finishing an editor still open before it selects
 * the next cell.
 */
#include "kxp_fixture.h"

#include <QComboBox>
#include <QLineEdit>

#include <unistd.h>
#include <filesystem>

#include "editor/helpers/qt_services.h"

namespace qor::test {

void TypeInto(TEditListGrid& Grid, int Col, int Row, const std::string& Text) {
  Grid.FinishEditing();
  // Row counts from 1 and the model from 0, so Row 1 is model row 0.
  const QModelIndex index = Grid.Model()->index(Row - 1, Col);
  Grid.View()->setCurrentIndex(index);
  Grid.View()->edit(index);
  QLineEdit* line = qobject_cast<QLineEdit*>(Grid.ActiveEditor());
  if (auto* combo = qobject_cast<QComboBox*>(Grid.ActiveEditor())) line = combo->lineEdit();
  ASSERT_NE(line, nullptr);
  line->selectAll();
  line->insert(AnsiToQString(Text));
  Grid.FinishEditing();
}

// Leaves the cell unchanged by cancelling the editor; a cell without a combo editor gives an empty
// list.
std::vector<std::string> ComboItemsOf(TEditListGrid& Grid, int Col, int Row) {
  Grid.FinishEditing();
  const QModelIndex index = Grid.Model()->index(Row - 1, Col);
  Grid.View()->setCurrentIndex(index);
  Grid.View()->edit(index);
  std::vector<std::string> items;
  if (auto* combo = qobject_cast<QComboBox*>(Grid.ActiveEditor())) {
    for (int i = 0; i < combo->count(); ++i) items.push_back(QStringToAnsi(combo->itemText(i)));
  }
  Grid.CancelEditor();
  return items;
}

}  // namespace qor::test
