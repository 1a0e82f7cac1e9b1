/*
 * Shows a table whose texts stay with the owner: the view asks the model, the model shifts the
 * index past the fixed row and column, and CellText passes the question to the owner's provider.
 * Changes of the counts go through Changed, which resets the model at once or, between BeginUpdate
 * and EndUpdate, leaves one reset for the outermost EndUpdate. The stored column widths are pushed
 * to the headers again after a reset. Find and AutoSizeColumn read through CellText too, so they
 * see what the provider returns at that moment.
 */
#include "editor/grid.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "editor/qt_services.h"

namespace qor {

// ---------------------------------------------------------------------------------------------
// Model

int TQorGridModel::rowCount(const QModelIndex& Parent) const {
  // A table has no child rows, so a valid parent gives 0. The clamp covers a grid with fewer rows
  // than fixed ones: 0 rows with 1 fixed would give -1.
  return Parent.isValid() ? 0 : std::max(0, FGrid.RowCount() - FGrid.FixedRows());
}

int TQorGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : std::max(0, FGrid.ColCount() - FGrid.FixedCols());
}

QVariant TQorGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Role != Qt::DisplayRole) return {};
  // With one fixed row and one fixed column, model cell (0, 0) is grid cell (1, 1).
  return AnsiToQString(
      FGrid.CellText(Index.column() + FGrid.FixedCols(), Index.row() + FGrid.FixedRows()));
}

QVariant TQorGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Horizontal) {
    // Without a fixed row there is no header text to ask for, so the columns are numbered from 1.
    if (FGrid.FixedRows() == 0) return Section + 1;
    return AnsiToQString(FGrid.CellText(Section + FGrid.FixedCols(), 0));
  }
  if (FGrid.FixedCols() == 0) return Section + 1;
  return AnsiToQString(FGrid.CellText(0, Section + FGrid.FixedRows()));
}

// The grid has already changed its counts when this runs; the empty pair only makes the view
// forget what it knows and ask again. The current cell is lost with it.
void TQorGridModel::Reset() {
  beginResetModel();
  endResetModel();
}

// The editor is looked for as the current cell's index widget first, then as the child with the
// focus; if that is the view itself, there is nothing to close. The commit comes before the close,
// which alone would drop the typed text.
void TQorTableView::FinishEditing() {
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = indexWidget(currentIndex());
  if (editor == nullptr) editor = focusWidget();
  if (editor == nullptr || editor == this) return;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ---------------------------------------------------------------------------------------------
// Grid

TQorGrid::TQorGrid(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FView = new TQorTableView(this);
  FModel = new TQorGridModel(*this);
  FView->setModel(FModel);
  // Every row has the same height, so the view never asks a row for its size.
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FView->verticalHeader()->setMinimumSectionSize(1);
  FView->verticalHeader()->setDefaultSectionSize(FRowHeight);
  FView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FView->horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
  FView->setWordWrap(false);
  layout->addWidget(FView);

  FFooter = new QWidget(this);
  auto* footer = new QHBoxLayout(FFooter);
  footer->setContentsMargins(2, 2, 2, 2);
  auto* close = new QToolButton(FFooter);
  close->setText(QStringLiteral("x"));
  close->setObjectName(QStringLiteral("searchClose"));
  FSearchEdit = new QLineEdit(FFooter);
  FSearchEdit->setObjectName(QStringLiteral("searchEdit"));
  auto* next = new QToolButton(FFooter);
  next->setText(QStringLiteral("Find next"));
  next->setObjectName(QStringLiteral("searchNext"));
  auto* prev = new QToolButton(FFooter);
  prev->setText(QStringLiteral("Find previous"));
  prev->setObjectName(QStringLiteral("searchPrevious"));
  footer->addWidget(close);
  footer->addWidget(FSearchEdit, 1);
  footer->addWidget(next);
  footer->addWidget(prev);
  layout->addWidget(FFooter);
  FFooter->hide();
  connect(close, &QToolButton::clicked, this, [this] { HideSearchFooter(); });
  connect(next, &QToolButton::clicked, this, [this] { Find(FSearchEdit->text(), true); });
  connect(prev, &QToolButton::clicked, this, [this] { Find(FSearchEdit->text(), false); });
  connect(FSearchEdit, &QLineEdit::returnPressed, this,
          [this] { Find(FSearchEdit->text(), true); });
  ApplyColWidths();
}

TQorGrid::~TQorGrid() = default;

void TQorGrid::BeginUpdate() {
  ++FUpdateCount;
}

// A call without its BeginUpdate is ignored, so the count never goes below zero. With no change
// noted in between, the view keeps its state and its current cell.
void TQorGrid::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FPendingReset) {
    FPendingReset = false;
    FModel->Reset();
    ApplyColWidths();
  }
}

void TQorGrid::Changed() {
  if (FUpdateCount > 0) {
    FPendingReset = true;
    return;
  }
  FModel->Reset();
  ApplyColWidths();
}

void TQorGrid::SetColCount(int Count) {
  Count = std::max(Count, 0);
  if (Count == FColCount) return;
  FColCount = Count;
  // Both vectors must keep FColCount entries, since the other methods check a column only against
  // that count. New columns start without object storage and with -1, the default width.
  FObjects.resize(static_cast<size_t>(Count));
  FColWidths.resize(static_cast<size_t>(Count), -1);
  Changed();
}

void TQorGrid::SetRowCount(int Count) {
  Count = std::max(Count, 0);
  if (Count == FRowCount) return;
  FRowCount = Count;
  // A column's objects are either an empty vector or exactly FRowCount entries, and GetObject
  // relies on it. Dropped rows lose their objects; added rows start with null.
  for (auto& column : FObjects) {
    if (!column.empty()) column.resize(static_cast<size_t>(Count), nullptr);
  }
  Changed();
}

void TQorGrid::SetFixedCols(int Count) {
  FFixedCols = std::clamp(Count, 0, 1);
  FView->verticalHeader()->setVisible(FFixedCols > 0);
  Changed();
}

void TQorGrid::SetFixedRows(int Count) {
  FFixedRows = std::clamp(Count, 0, 1);
  FView->horizontalHeader()->setVisible(FFixedRows > 0);
  Changed();
}

std::string TQorGrid::CellText(int Col, int Row) const {
  if (!FCellText || Col < 0 || Row < 0 || Col >= FColCount || Row >= FRowCount) return {};
  return FCellText(Col, Row);
}

void* TQorGrid::GetObject(int Col, int Row) const {
  if (Col < 0 || Col >= FColCount || Row < 0 || Row >= FRowCount) return nullptr;
  const auto& column = FObjects[static_cast<size_t>(Col)];
  return column.empty() ? nullptr : column[static_cast<size_t>(Row)];
}

void TQorGrid::SetObject(int Col, int Row, void* Object) {
  if (Col < 0 || Col >= FColCount || Row < 0 || Row >= FRowCount) return;
  auto& column = FObjects[static_cast<size_t>(Col)];
  // Storing null in a column without storage changes nothing, so no storage is made for it.
  if (column.empty()) {
    if (Object == nullptr) return;
    column.resize(static_cast<size_t>(FRowCount), nullptr);
  }
  column[static_cast<size_t>(Row)] = Object;
}

void TQorGrid::ClearObjects() {
  // The swap gives the memory back as well. The objects themselves are not deleted: the grid holds
  // bare pointers.
  for (auto& column : FObjects) std::vector<void*>().swap(column);
}

void TQorGrid::SetDefaultColWidth(int Width) {
  FDefaultColWidth = Width;
  FView->horizontalHeader()->setDefaultSectionSize(Width);
  ApplyColWidths();
}

int TQorGrid::ColWidth(int Col) const {
  if (Col < 0 || Col >= FColCount) return FDefaultColWidth;
  int width = FColWidths[static_cast<size_t>(Col)];
  return width < 0 ? FDefaultColWidth : width;
}

void TQorGrid::SetColWidth(int Col, int Width) {
  if (Col < 0 || Col >= FColCount) return;
  // A negative width must not be stored, since it would read back as the default.
  FColWidths[static_cast<size_t>(Col)] = std::max(Width, 0);
  if (Col < FFixedCols) {
    FView->verticalHeader()->setFixedWidth(ColWidth(Col));
  } else {
    FView->horizontalHeader()->resizeSection(Col - FFixedCols, ColWidth(Col));
  }
}

void TQorGrid::ApplyColWidths() {
  if (FFixedCols > 0) FView->verticalHeader()->setFixedWidth(ColWidth(0));
  for (int col = FFixedCols; col < FColCount; ++col) {
    FView->horizontalHeader()->resizeSection(col - FFixedCols, ColWidth(col));
  }
}

void TQorGrid::AutoSizeColumn(int Col) {
  if (Col < 0 || Col >= FColCount) return;
  // A proportional font may draw a shorter text wider, so a few of the longest are measured;
  // the rest can not be wider by more than that slack.
  constexpr size_t kCandidates = 4;
  // Kept sorted by length, longest first, so the last entry is the one to beat. Lengths 3, 9, 5,
  // 7, 4 leave 9, 7, 5, 4. Empty texts never enter, and a length of 0 marks an unused entry.
  std::array<std::pair<size_t, std::string>, kCandidates> longest{};
  for (int row = 0; row < FRowCount; ++row) {
    std::string text = CellText(Col, row);
    if (text.size() <= longest.back().first) continue;
    longest.back() = {text.size(), std::move(text)};
    std::sort(longest.begin(), longest.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
  }
  const QFontMetrics body(FView->font());
  const QFontMetrics header(FView->horizontalHeader()->font());
  int width = 0;
  for (const auto& [length, text] : longest) {
    if (length == 0) break;
    width = std::max(width, body.horizontalAdvance(AnsiToQString(text)));
    width = std::max(width, header.horizontalAdvance(AnsiToQString(text)));
  }
  // The lower limit is applied after the cap and wins over it: a cap of 10 still gives 16.
  width += 12;
  if (FMaxFittedWidth > 0) width = std::min(width, FMaxFittedWidth);
  SetColWidth(Col, std::max(width, 16));
}

void TQorGrid::AutoSizeColumns() {
  for (int col = 0; col < FColCount; ++col) AutoSizeColumn(col);
}

void TQorGrid::SetDefaultRowHeight(int Height) {
  FRowHeight = Height;
  FView->verticalHeader()->setDefaultSectionSize(Height);
}

void TQorGrid::FinishEditing() {
  FView->FinishEditing();
}

void TQorGrid::ShowSearchFooter() {
  FFooter->show();
  FSearchEdit->setFocus();
}

void TQorGrid::HideSearchFooter() {
  FFooter->hide();
}

bool TQorGrid::IsSearchFooterVisible() const {
  // Asks for the footer's own hidden flag, so the answer holds even while the window around it is
  // not shown.
  return !FFooter->isHidden();
}

int TQorGrid::CurrentCol() const {
  QModelIndex index = FView->currentIndex();
  return index.isValid() ? index.column() + FFixedCols : -1;
}

int TQorGrid::CurrentRow() const {
  QModelIndex index = FView->currentIndex();
  return index.isValid() ? index.row() + FFixedRows : -1;
}

void TQorGrid::SetCurrentCell(int Col, int Row) {
  // A fixed or out-of-range cell gives an invalid index, and the current cell then stays as it is.
  QModelIndex index = FModel->index(Row - FFixedRows, Col - FFixedCols);
  if (index.isValid()) FView->setCurrentIndex(index);
}

void TQorGrid::ScrollToCell(int Col, int Row, bool Centre) {
  QModelIndex index = FModel->index(Row - FFixedRows, Col - FFixedCols);
  if (index.isValid()) {
    FView->scrollTo(index, Centre ? QAbstractItemView::PositionAtCenter
                                  : QAbstractItemView::EnsureVisible);
  }
}

// Cells are numbered row by row without the fixed ones: with 4 columns, cell 6 is the third column
// of the second row. The search starts beside the current cell and does not wrap; without a
// current cell it starts at the first cell going forward, at the last going back.
bool TQorGrid::Find(const QString& Text, bool Forward) {
  const int cols = FColCount - FFixedCols;
  const int rows = FRowCount - FFixedRows;
  if (Text.isEmpty() || cols <= 0 || rows <= 0) return false;
  const long long total = static_cast<long long>(cols) * rows;
  long long start = -1;
  if (CurrentRow() >= 0) {
    start = static_cast<long long>(CurrentRow() - FFixedRows) * cols + (CurrentCol() - FFixedCols);
  } else if (!Forward) {
    start = total;
  }
  const long long step = Forward ? 1 : -1;
  for (long long n = 1; n <= total; ++n) {
    long long cell = start + step * n;
    if (cell < 0 || cell >= total) break;
    const int col = static_cast<int>(cell % cols) + FFixedCols;
    const int row = static_cast<int>(cell / cols) + FFixedRows;
    if (AnsiToQString(CellText(col, row)).contains(Text, Qt::CaseInsensitive)) {
      SetCurrentCell(col, row);
      ScrollToCell(col, row, false);
      return true;
    }
  }
  return false;
}

}  // namespace qor
