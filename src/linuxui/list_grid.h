#pragma once

// The editable list grid of the Linux settings dialogs, on the project's grid. One header row;
// column 0 shows the row number and ".", column 1 an "X" that deletes its row (or empties the only
// data row); the last row is always the empty entry row, and leaving a cell of it with text
// appends a new entry row while the grid is below its row limit; emptying every data cell of
// another row deletes that row. The grid keeps its cells (the project's grid keeps no text), shows
// each data cell's validity by colour and lets its owner decorate what a cell shows apart from
// what it holds.
//
// Its rows are the items its owner saves: a row loaded from the settings that holds a refused cell
// saves what it held when loaded, a new one is not added, and the question names each refused
// cell. A row whose every data cell is emptied, or whose "X" is clicked, is deleted.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/grids/grid.h"

namespace qor {

class TEditListGrid : public TQorGrid {
 public:
  // Data columns start at grid column 2.
  static constexpr int kFirstDataCol = 2;

  explicit TEditListGrid(const std::vector<std::string>& Headers, QWidget* Parent = nullptr);

  // At most this many data rows, the entry row included; 0: no limit.
  void SetRowLimit(int Limit) { FRowLimit = Limit; }
  // Grid columns a row cannot do without: blank in a row that holds something, they are refused.
  void SetKeyColumns(std::vector<int> Cols) { FKeyCols = std::move(Cols); }
  // Grid columns whose text the question never shows.
  void SetSecretColumns(std::vector<int> Cols) { FSecretCols = std::move(Cols); }
  // Why a data cell's text is refused ("is no IPv4 address"), by grid column and row; empty or
  // none: it is taken.
  std::function<std::string(int Col, int Row, const std::string& Text)> WhyInvalid;
  // Why the cell as it stands is refused: its own check, or a blank key cell in a row that holds
  // something. A row as it was loaded is taken as it is.
  std::string WhyRefused(int Col, int Row) const;
  bool IsValidCell(int Col, int Row) const { return WhyRefused(Col, Row).empty(); }
  bool IsRowRefused(int Row) const;
  // Whether the row came from LoadRows (not typed into a new row).
  bool IsLoadedRow(int Row) const;
  // What a data cell shows; Value holds the cell's text on entry.
  std::function<void(int Col, int Row, std::string& Value)> OnDecorate;

  int DataRowCount() const { return RowCount() - 1; }
  const std::string& Cell(int Col, int Row) const;
  void SetCell(int Col, int Row, const std::string& Text);
  bool IsRowEmpty(int Row) const;
  // The data rows, the entry row among them, as cells of the data columns.
  void LoadRows(const std::vector<std::vector<std::string>>& Rows);
  // What each row saves, entry row included: its cells; a refused loaded row the cells it was
  // loaded with; empty and refused new rows nothing.
  std::vector<std::vector<std::string>> SavedRows() const;
  // One line a refused cell: "<Owner> row <n>: <header> "<typed>" <why>; the row keeps <what it
  // held>" or "...; the new row is not added".
  void Report(const std::string& Owner, std::vector<std::string>& Lines) const;
  void DeleteRow(int Row);
  // Columns fitted to their texts; the grid shows every row and column whole.
  void FitSize();

 private:
  void EditCellDone(int Col, int Row);
  void ClickCell(int Row, int Col);

  std::vector<std::string> FHeaders;
  std::vector<std::vector<std::string>> FCells;  // [data row][data col]
  // What each data row held when loaded; empty for a new row.
  std::vector<std::optional<std::vector<std::string>>> FLoaded;
  std::vector<int> FKeyCols;
  std::vector<int> FSecretCols;
  int FRowLimit = 0;
};

}  // namespace qor
