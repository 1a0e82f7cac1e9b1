#include "linuxui/list_grid.h"

#include <QApplication>
#include <QPalette>

#include "editor/helpers/interposers.h"

namespace qor {

namespace {

bool IsBlankListCell(const std::string& Text) {
  return Text.find_first_not_of(" \t") == std::string::npos;
}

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
  FCells.assign(1, std::vector<std::string>(Headers.size()));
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
  OnCanEditCell = [](int Row, int Col, bool& CanEdit) {
    CanEdit = Row >= 1 && Col >= kFirstDataCol;
  };
  OnGetEditorType = [](int, int, TEditorType& Type) { Type = edNormal; };
  OnEditChange = [this](int Col, int Row, const std::string& Value) {
    SetCell(Col, Row, Value);
    const bool valid = !IsValidCell || IsValidCell(Col, Value);
    SetEditorColor(valid ? QApplication::palette().color(QPalette::Base) : cInvalidColor);
  };
  OnGetCellColor = [this](int Row, int Col, QColor& Background, QColor&) {
    if (Row < 1 || Col < kFirstDataCol || IsRowEmpty(Row) || !IsValidCell) return;
    if (!IsValidCell(Col, Cell(Col, Row))) Background = cInvalidColor;
  };
  OnGetEditorProp = [this](int Col, int Row) {
    if (Row >= 1 && !IsRowEmpty(Row) && IsValidCell && !IsValidCell(Col, Cell(Col, Row)))
      SetEditorColor(cInvalidColor);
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

bool TEditListGrid::IsRowEmpty(int Row) const {
  for (size_t c = 0; c < FHeaders.size(); ++c) {
    if (!IsBlankListCell(Cell(kFirstDataCol + static_cast<int>(c), Row))) return false;
  }
  return true;
}

void TEditListGrid::LoadRows(const std::vector<std::vector<std::string>>& Rows) {
  BeginUpdate();
  FCells.clear();
  for (const auto& row : Rows) {
    std::vector<std::string> cells(FHeaders.size());
    for (size_t c = 0; c < cells.size() && c < row.size(); ++c) cells[c] = row[c];
    FCells.push_back(std::move(cells));
  }
  FCells.emplace_back(FHeaders.size());
  SetRowCount(static_cast<int>(FCells.size()) + 1);
  EndUpdate();
  FitSize();
}

std::vector<std::vector<std::string>> TEditListGrid::SavedRows() const {
  std::vector<std::vector<std::string>> rows;
  for (int row = 1; row < RowCount(); ++row) {
    bool keyed = true;
    for (int col : FKeyCols) keyed = keyed && !IsBlankListCell(Cell(col, row));
    if (keyed) rows.push_back(FCells[static_cast<size_t>(row - 1)]);
  }
  return rows;
}

void TEditListGrid::DeleteRow(int Row) {
  if (Row < 1 || Row >= RowCount()) return;
  if (DataRowCount() < 2) {
    FCells[0].assign(FHeaders.size(), std::string());
    RepaintAll();
  } else {
    FCells.erase(FCells.begin() + (Row - 1));
    SetRowCount(RowCount() - 1);
  }
  FitSize();
}

void TEditListGrid::EditCellDone(int Col, int Row) {
  if (Row == RowCount() - 1) {
    if (!IsBlankListCell(Cell(Col, Row)) && (FRowLimit <= 0 || DataRowCount() < FRowLimit)) {
      FCells.emplace_back(FHeaders.size());
      SetRowCount(RowCount() + 1);
    }
  } else if (Row >= 1 && DataRowCount() > 1 && IsRowEmpty(Row)) {
    FCells.erase(FCells.begin() + (Row - 1));
    SetRowCount(RowCount() - 1);
  }
  FitSize();
}

void TEditListGrid::ClickCell(int Row, int Col) {
  if (Col != 1 || Row < 1 || Row == RowCount() - 1) return;
  DeleteRow(Row);
}

void TEditListGrid::FitSize() {
  AutoSizeColumns(4);
  setFixedHeight(RowCount() * DefaultRowHeight() + 3);
}

}  // namespace qor
