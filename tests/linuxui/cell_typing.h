#pragma once

// Typing into a grid cell as a user does: the cell's editor opens, the text replaces its
// contents, and the editor is left as Enter leaves it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <string>

#include "editor/grids/grid.h"
#include "editor/helpers/qt_services.h"

namespace qor::test {

// The line of the open editor: a plain edit or an editable combo's.
inline QLineEdit* EditorLine(TQorGrid& Grid) {
  QWidget* editor = Grid.ActiveEditor();
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line;
  if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->lineEdit();
  return nullptr;
}

inline void OpenCell(TQorGrid& Grid, int Col, int Row) {
  Grid.FinishEditing();
  const QModelIndex index = Grid.Model()->index(Row - Grid.FixedRows(), Col - Grid.FixedCols());
  Grid.View()->setCurrentIndex(index);
  Grid.View()->edit(index);
}

inline void TypeCell(TQorGrid& Grid, int Col, int Row, const std::string& Text) {
  OpenCell(Grid, Col, Row);
  QLineEdit* line = EditorLine(Grid);
  ASSERT_NE(line, nullptr) << "no editor in cell " << Col << "," << Row;
  line->selectAll();
  if (Text.empty()) {
    line->del();
  } else {
    line->insert(AnsiToQString(Text));
  }
  Grid.FinishEditing();
}

inline QColor CellBackground(TQorGrid& Grid, int Col, int Row) {
  QColor background = Qt::white;
  QColor text;
  Grid.CellColors(Col, Row, background, text);
  return background;
}

}  // namespace qor::test
