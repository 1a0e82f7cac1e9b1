/*
 * Shows a list of text rows for editing in place, with a number column, a delete column and a
 * blank entry row at the bottom that grows the list. Grid row r lives at index r - 1 of both
 * FCells, the current text, and FLoaded, the text as loaded or nothing for a new row. The two
 * vectors must stay equally long, one shorter than RowCount(), because SavedRows and Report index
 * them by grid row without a check. Edits go into FCells at once; refused ones are sorted out only
 * when SavedRows and Report are asked.
 */
#include "linuxui/list_grid.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

#include "editor/helpers/interposers.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

bool IsBlankListCell(const std::string& Text) {
  return Text.find_first_not_of(" \t") == std::string::npos;
}

// Lets Cell return a reference for positions outside the data too.
const std::string& EmptyCell() {
  static const std::string empty;
  return empty;
}

}  // namespace

TEditListGrid::TEditListGrid(const std::vector<std::string>& Headers, QWidget* Parent)
    : TQorGrid(Parent), FHeaders(Headers) {
  SetFixedRows(1);
  SetFixedCols(0);
  SetColCount(kFirstDataCol + static_cast<int>(Headers.size()));
  SetDefaultRowHeight(20);
  SetRowCount(2);
  // One blank entry row to match the two grid rows, header included.
  FCells.assign(1, std::vector<std::string>(Headers.size()));
  FLoaded.assign(1, std::nullopt);
  // Until told otherwise, every data column is a key column, which must not be blank in a row that
  // has text elsewhere.
  for (size_t c = 0; c < Headers.size(); ++c)
    FKeyCols.push_back(kFirstDataCol + static_cast<int>(c));

  OnGetDisplText = [this](int Col, int Row, std::string& Value) {
    if (Row == 0) {
      Value = Col == 0               ? "Nr."
              : Col >= kFirstDataCol ? FHeaders[static_cast<size_t>(Col - kFirstDataCol)]
                                     : "";
      return;
    }
    const bool last = Row == RowCount() - 1;
    if (Col == 0) {
      Value = last ? "" : std::to_string(Row) + ".";
    } else if (Col == 1) {
      Value = last ? "" : "X";
    } else {
      Value = Cell(Col, Row);
      if (OnDecorate) OnDecorate(Col, Row, Value);
    }
  };
  OnGetEditText = [this](int Col, int Row, std::string& Value) { Value = Cell(Col, Row); };
  // The argument order differs between the callbacks: here and in the colour and click handlers
  // the row comes first, in the others the column.
  OnCanEditCell = [](int Row, int Col, bool& CanEdit) {
    CanEdit = Row >= 1 && Col >= kFirstDataCol;
  };
  OnGetEditorType = [](int, int, TEditorType& Type) { Type = edNormal; };
  OnEditChange = [this](int Col, int Row, const std::string& Value) {
    // Stored before the check, which is given only the position and not the new text.
    SetCell(Col, Row, Value);
    SetEditorColor(IsValidCell(Col, Row) ? QApplication::palette().color(QPalette::Base)
                                         : cInvalidColor);
  };
  OnGetCellColor = [this](int Row, int Col, QColor& Background, QColor&) {
    if (Row < 1 || Col < kFirstDataCol) return;
    if (!IsValidCell(Col, Row)) Background = cInvalidColor;
  };
  OnGetEditorProp = [this](int Col, int Row) {
    if (Row >= 1 && !IsValidCell(Col, Row)) SetEditorColor(cInvalidColor);
  };
  OnEditCellDone = [this](int Col, int Row) { EditCellDone(Col, Row); };
  OnClickCell = [this](int Row, int Col) { ClickCell(Row, Col); };
  FitSize();
}

const std::string& TEditListGrid::Cell(int Col, int Row) const {
  const int c = Col - kFirstDataCol;
  if (Row < 1 || Row > static_cast<int>(FCells.size()) || c < 0 ||
      c >= static_cast<int>(FHeaders.size()))
    return EmptyCell();
  return FCells[static_cast<size_t>(Row - 1)][static_cast<size_t>(c)];
}

void TEditListGrid::SetCell(int Col, int Row, const std::string& Text) {
  const int c = Col - kFirstDataCol;
  if (Row < 1 || Row > static_cast<int>(FCells.size()) || c < 0 ||
      c >= static_cast<int>(FHeaders.size()))
    return;
  FCells[static_cast<size_t>(Row - 1)][static_cast<size_t>(c)] = Text;
  RepaintRow(Row);
}

// A row outside the data also counts as empty, since Cell gives blank text there.
bool TEditListGrid::IsRowEmpty(int Row) const {
  for (size_t c = 0; c < FHeaders.size(); ++c) {
    if (!IsBlankListCell(Cell(kFirstDataCol + static_cast<int>(c), Row))) return false;
  }
  return true;
}

// Short rows are padded with blanks and surplus cells dropped. Three rows give four entries in
// each vector, with the entry row, and a RowCount() of five, with the header.
void TEditListGrid::LoadRows(const std::vector<std::vector<std::string>>& Rows) {
  BeginUpdate();
  FCells.clear();
  FLoaded.clear();
  for (const auto& row : Rows) {
    std::vector<std::string> cells(FHeaders.size());
    for (size_t c = 0; c < cells.size() && c < row.size(); ++c) cells[c] = row[c];
    // Copied before the move below empties cells; the padded form is kept so that an untouched row
    // compares equal later.
    FLoaded.emplace_back(cells);
    FCells.push_back(std::move(cells));
  }
  FCells.emplace_back(FHeaders.size());
  FLoaded.emplace_back(std::nullopt);
  SetRowCount(static_cast<int>(FCells.size()) + 1);
  EndUpdate();
  FitSize();
}

bool TEditListGrid::IsLoadedRow(int Row) const {
  return Row >= 1 && Row <= static_cast<int>(FLoaded.size()) &&
         FLoaded[static_cast<size_t>(Row - 1)].has_value();
}

// Gives the reason a cell is refused, or an empty string if it is accepted. The comparison with
// the loaded text covers the whole row, so changing one cell exposes its neighbours to the check
// as well.
std::string TEditListGrid::WhyRefused(int Col, int Row) const {
  if (Row < 1 || Row > static_cast<int>(FCells.size()) || IsRowEmpty(Row)) return {};
  // A row as it was loaded is taken as it is, also where the check would refuse it as typed.
  if (IsLoadedRow(Row) &&
      FLoaded[static_cast<size_t>(Row - 1)] == FCells[static_cast<size_t>(Row - 1)])
    return {};
  const std::string& text = Cell(Col, Row);
  if (IsBlankListCell(text) && std::find(FKeyCols.begin(), FKeyCols.end(), Col) != FKeyCols.end())
    return "is empty";
  return WhyInvalid ? WhyInvalid(Col, Row, text) : std::string();
}

bool TEditListGrid::IsRowRefused(int Row) const {
  for (size_t c = 0; c < FHeaders.size(); ++c) {
    if (!IsValidCell(kFirstDataCol + static_cast<int>(c), Row)) return true;
  }
  return false;
}

// A refused row falls back to its loaded text, and a refused new row is left out. With both
// columns as keys, a loaded {"a", "b"} edited to {"a", ""} is saved as {"a", "b"}, but one blanked
// entirely is dropped.
std::vector<std::vector<std::string>> TEditListGrid::SavedRows() const {
  std::vector<std::vector<std::string>> rows;
  for (int row = 1; row < RowCount(); ++row) {
    if (IsRowEmpty(row)) continue;
    const size_t at = static_cast<size_t>(row - 1);
    if (!IsRowRefused(row)) {
      rows.push_back(FCells[at]);
    } else if (FLoaded[at]) {
      rows.push_back(*FLoaded[at]);
    }
  }
  return rows;
}

// Appends one line per refused cell, such as: Routes row 2: Gateway "x" is empty; the new row is
// not added, with the reason taken from WhyRefused. Typed and loaded text of secret columns is
// left out.
void TEditListGrid::Report(const std::string& Owner, std::vector<std::string>& Lines) const {
  auto secret = [this](int Col) {
    return std::find(FSecretCols.begin(), FSecretCols.end(), Col) != FSecretCols.end();
  };
  for (int row = 1; row < RowCount(); ++row) {
    const size_t at = static_cast<size_t>(row - 1);
    std::string kept = "the new row is not added";
    if (FLoaded[at]) {
      std::string held;
      for (size_t c = 0; c < FHeaders.size(); ++c) {
        const std::string& text = (*FLoaded[at])[c];
        if (IsBlankListCell(text)) continue;
        if (!held.empty()) held += ", ";
        held +=
            FHeaders[c] + " " + (secret(kFirstDataCol + static_cast<int>(c)) ? "as it was" : text);
      }
      kept = "the row keeps " + held;
    }
    for (size_t c = 0; c < FHeaders.size(); ++c) {
      const int col = kFirstDataCol + static_cast<int>(c);
      const std::string why = WhyRefused(col, row);
      if (why.empty()) continue;
      const std::string typed = secret(col) ? std::string() : " \"" + Cell(col, row) + "\"";
      Lines.push_back(Owner + " row " + std::to_string(row) + ": " + FHeaders[c] + typed + " " +
                      why + "; " + kept);
    }
  }
}

void TEditListGrid::DeleteRow(int Row) {
  if (Row < 1 || Row >= RowCount()) return;
  if (DataRowCount() < 2) {
    FCells[0].assign(FHeaders.size(), std::string());
    // The remaining row becomes a new one; otherwise a refused entry typed here later would bring
    // the deleted text back through SavedRows.
    FLoaded[0].reset();
    RepaintAll();
  } else {
    FCells.erase(FCells.begin() + (Row - 1));
    FLoaded.erase(FLoaded.begin() + (Row - 1));
    SetRowCount(RowCount() - 1);
  }
  FitSize();
}

// Text in the entry row adds a fresh blank row below it, unless the row limit is reached; a limit
// of zero or less means none. Any other row left empty is removed.
void TEditListGrid::EditCellDone(int Col, int Row) {
  if (Row == RowCount() - 1) {
    if (!IsBlankListCell(Cell(Col, Row)) && (FRowLimit <= 0 || DataRowCount() < FRowLimit)) {
      FCells.emplace_back(FHeaders.size());
      FLoaded.emplace_back(std::nullopt);
      SetRowCount(RowCount() + 1);
    }
  } else if (Row >= 1 && DataRowCount() > 1 && IsRowEmpty(Row)) {
    FCells.erase(FCells.begin() + (Row - 1));
    FLoaded.erase(FLoaded.begin() + (Row - 1));
    SetRowCount(RowCount() - 1);
  }
  FitSize();
}

void TEditListGrid::ClickCell(int Row, int Col) {
  // The entry row shows no X and is kept, so there is still a blank row to type into.
  if (Col != 1 || Row < 1 || Row == RowCount() - 1) return;
  DeleteRow(Row);
}

// Runs after each change in the number of rows, as the height is fixed to the current count.
void TEditListGrid::FitSize() {
  AutoSizeColumns(4);
  // Every row and column whole: no layout cuts off the entry row or a column.
  setFixedHeight(GridHeightForRows(*this, RowCount() - FixedRows()));
  setMinimumWidth(GridWidthForColumns(*this));
}

}  // namespace qor
