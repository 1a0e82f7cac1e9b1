#pragma once

// The project's grid: a QTableView over a model that stores no text. Every cell's text is asked
// of the owner on demand (as Windows-1252 bytes); the grid keeps only its counts, its column
// widths and the objects that the owner attaches to cells. Coordinates are (column, row) of the
// whole grid, fixed ones included: the fixed row is shown as the column header, the fixed
// column as the row header.

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QToolButton;

namespace qor {

class TQorGrid;

class TQorGridModel : public QAbstractTableModel {
 public:
  explicit TQorGridModel(TQorGrid& Grid) : FGrid(Grid) {}

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  // One reset for a whole refill.
  void Reset();

 private:
  TQorGrid& FGrid;
};

class TQorTableView : public QTableView {
 public:
  using QTableView::QTableView;
  // Commits and closes an open in-place editor.
  void FinishEditing();
};

class TQorGrid : public QWidget {
 public:
  using TCellTextFn = std::function<std::string(int Col, int Row)>;

  explicit TQorGrid(QWidget* Parent = nullptr);
  ~TQorGrid() override;

  // Outside an update each change of the counts resets the view at once; inside, the outermost
  // EndUpdate resets it once.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  void SetColCount(int Count);
  void SetRowCount(int Count);
  int FixedCols() const { return FFixedCols; }
  int FixedRows() const { return FFixedRows; }
  // 0 or 1 each.
  void SetFixedCols(int Count);
  void SetFixedRows(int Count);

  void SetCellTextProvider(TCellTextFn Provider) { FCellText = std::move(Provider); }
  std::string CellText(int Col, int Row) const;

  // Objects are kept per column, made only for columns that get one.
  void* GetObject(int Col, int Row) const;
  void SetObject(int Col, int Row, void* Object);
  void ClearObjects();

  void SetDefaultColWidth(int Width);
  int DefaultColWidth() const { return FDefaultColWidth; }
  int ColWidth(int Col) const;
  void SetColWidth(int Col, int Width);
  // Fitted widths are capped here; 0 means no cap.
  void SetMaxFittedColWidth(int Width) { FMaxFittedWidth = Width; }
  // Fits every column to its texts: only the few longest texts of a column are measured.
  void AutoSizeColumns();
  void AutoSizeColumn(int Col);
  void SetDefaultRowHeight(int Height);
  int DefaultRowHeight() const { return FRowHeight; }

  void FinishEditing();

  // The search footer under the grid; Find moves the current cell to the next (or previous)
  // cell after it whose text holds Text, ignoring case. False when none does.
  void ShowSearchFooter();
  void HideSearchFooter();
  bool IsSearchFooterVisible() const;
  bool Find(const QString& Text, bool Forward);
  QLineEdit* SearchEdit() const { return FSearchEdit; }

  int CurrentCol() const;
  int CurrentRow() const;
  void SetCurrentCell(int Col, int Row);
  void ScrollToCell(int Col, int Row, bool Centre);

  TQorTableView* View() const { return FView; }
  TQorGridModel* Model() const { return FModel; }

 private:
  void Changed();
  void ApplyColWidths();

  TQorTableView* FView = nullptr;
  TQorGridModel* FModel = nullptr;
  QWidget* FFooter = nullptr;
  QLineEdit* FSearchEdit = nullptr;
  TCellTextFn FCellText;
  std::vector<std::vector<void*>> FObjects;  // [col][row], a column empty until set
  std::vector<int> FColWidths;               // -1 default
  int FColCount = 0;
  int FRowCount = 0;
  int FFixedCols = 0;
  int FFixedRows = 0;
  int FUpdateCount = 0;
  bool FPendingReset = false;
  int FDefaultColWidth = 64;
  int FRowHeight = 21;
  int FMaxFittedWidth = 0;
};

}  // namespace qor
