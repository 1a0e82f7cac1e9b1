#pragma once

// The editable list grid of the Linux settings dialogs, on the project's grid. One header row;
// column 0 shows the row number and ".", column 1 an "X" that deletes its row (or empties the only
// data row); the last row is always the empty entry row, and leaving a cell of it with text
// appends a new entry row while the grid is below its row limit; emptying every data cell of
// another row deletes that row. The grid keeps its cells (the project's grid keeps no text), shows
// each data cell's validity by colour and lets its owner decorate what a cell shows apart from
// what it holds.

#include <functional>
#include <string>
#include <vector>

#include "editor/widgets/grid.h"

namespace qor {

class TEditListGrid : public TQorGrid {
 public:
  // Data columns start at grid column 2.
  static constexpr int kFirstDataCol = 2;

  explicit TEditListGrid(const std::vector<std::string>& Headers, QWidget* Parent = nullptr);

  // At most this many data rows, the entry row included; 0: no limit.
  void SetRowLimit(int Limit) { FRowLimit = Limit; }
  // Grid columns whose text makes a row worth saving.
  void SetKeyColumns(std::vector<int> Cols) { FKeyCols = std::move(Cols); }
  // The validity of a data cell's text, by grid column; none: always valid.
  std::function<bool(int Col, const std::string& Text)> IsValidCell;
  // What a data cell shows; Value holds the cell's text on entry.
  std::function<void(int Col, int Row, std::string& Value)> OnDecorate;

  int DataRowCount() const { return RowCount() - 1; }
  const std::string& Cell(int Col, int Row) const;
  void SetCell(int Col, int Row, const std::string& Text);
  bool IsRowEmpty(int Row) const;
  // The data rows, the entry row among them, as cells of the data columns.
  void LoadRows(const std::vector<std::vector<std::string>>& Rows);
  // Every row whose key cells are not blank, entry row included.
  std::vector<std::vector<std::string>> SavedRows() const;
  void DeleteRow(int Row);
  // Height rows x default row height + 3; columns fitted to their texts.
  void FitSize();

 private:
  void EditCellDone(int Col, int Row);
  void ClickCell(int Row, int Col);

  std::vector<std::string> FHeaders;
  std::vector<std::vector<std::string>> FCells;  // [data row][data col]
  std::vector<int> FKeyCols;
  int FRowLimit = 0;
};

}  // namespace qor
