#include "editor/grids/grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <numeric>
#include <string_view>
#include <utility>

#include "editor/helpers/exceptions.h"
#include "editor/helpers/menu_items.h"
#include "editor/helpers/qt_services.h"
#include "foundation/ui_services.h"

namespace qor {

// ---------------------------------------------------------------------------------------------
// Model

int TQorGridModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : std::max(0, FGrid.ShownRowCount() - FGrid.FixedRows());
}

int TQorGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : std::max(0, FGrid.ColCount() - FGrid.FixedCols());
}

QVariant TQorGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const int col = Index.column() + FGrid.FixedCols();
  const int row = FGrid.SourceGridRow(Index.row());
  if (Role == Qt::DisplayRole) return AnsiToQString(FGrid.DisplayText(col, row));
  if (Role == Qt::ToolTipRole) {
    QString tip = FGrid.CellToolTip(col, row);
    return tip.isEmpty() ? QVariant() : QVariant(tip);
  }
  return {};
}

Qt::ItemFlags TQorGridModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TQorGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::TextAlignmentRole && Orientation == Qt::Vertical && FGrid.FixedCols() > 0) {
    return QVariant::fromValue(FGrid.CellAlignment(0, FGrid.SourceGridRow(Section)));
  }
  // The caption of a transposed grid's row names its field: it shows the row's hint too.
  if (Role == Qt::ToolTipRole && Orientation == Qt::Vertical && FGrid.FixedCols() > 0) {
    QString tip = FGrid.CellToolTip(0, FGrid.SourceGridRow(Section));
    return tip.isEmpty() ? QVariant() : QVariant(tip);
  }
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Horizontal) {
    if (FGrid.FixedRows() == 0) return Section + 1;
    return AnsiToQString(FGrid.DisplayText(Section + FGrid.FixedCols(), 0));
  }
  if (FGrid.FixedCols() == 0) return Section + 1;
  return AnsiToQString(FGrid.DisplayText(0, FGrid.SourceGridRow(Section)));
}

void TQorGridModel::Reset() {
  beginResetModel();
  endResetModel();
}

void TQorTableView::FinishEditing() {
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = FGrid.ActiveEditor();
  if (editor == nullptr) editor = indexWidget(currentIndex());
  if (editor == nullptr) editor = focusWidget();
  if (editor == nullptr || editor == this) return;
  // A refused text stays as the typing stored it; the editor closes all the same.
  FGrid.ValidateEditor();
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TQorTableView::IsShown(int ModelRow, int ModelCol) const {
  return !isRowHidden(ModelRow) && !isColumnHidden(ModelCol);
}

QModelIndex TQorTableView::FirstAllowed(const QModelIndex& From, QModelIndex Start, int RowStep,
                                        int ColStep, const QModelIndex& Stop, bool& Failed) {
  const int rows = model()->rowCount();
  const int cols = model()->columnCount();
  const int fc = FGrid.FixedCols();
  const int fromCol = From.isValid() ? From.column() + fc : -1;
  const int fromRow = From.isValid() ? FGrid.GridRow(From.row()) : -1;
  if ((RowStep == 0 && ColStep == 0) || !Start.isValid()) return {};
  for (int row = Start.row(), col = Start.column();
       row >= 0 && row < rows && col >= 0 && col < cols; row += RowStep, col += ColStep) {
    if (Stop.isValid() && row == Stop.row() && col == Stop.column()) break;
    if (!IsShown(row, col)) continue;
    switch (FGrid.AnswerCellChange(fromCol, fromRow, col + fc, FGrid.GridRow(row))) {
      case TQorGrid::TMoveAnswer::Allowed:
        return model()->index(row, col);
      case TQorGrid::TMoveAnswer::Failed:
        Failed = true;
        return {};
      case TQorGrid::TMoveAnswer::Refused:
        break;
    }
  }
  return {};
}

QModelIndex TQorTableView::NextInReadingOrder(const QModelIndex& From, bool Back, bool& Failed) {
  const long long rows = model()->rowCount();
  const long long cols = model()->columnCount();
  if (rows <= 0 || cols <= 0) return {};
  const int fc = FGrid.FixedCols();
  const int fromCol = From.isValid() ? From.column() + fc : -1;
  const int fromRow = From.isValid() ? FGrid.GridRow(From.row()) : -1;
  const long long step = Back ? -1 : 1;
  long long at = From.isValid() ? From.row() * cols + From.column() : (Back ? rows * cols : -1);
  for (at += step; at >= 0 && at < rows * cols; at += step) {
    const int row = static_cast<int>(at / cols);
    const int col = static_cast<int>(at % cols);
    if (isRowHidden(row)) {
      // On to the far end of the row: the step leaves it.
      at = Back ? row * cols : row * cols + cols - 1;
      continue;
    }
    if (isColumnHidden(col)) continue;
    switch (FGrid.AnswerCellChange(fromCol, fromRow, col + fc, FGrid.GridRow(row))) {
      case TQorGrid::TMoveAnswer::Allowed:
        return model()->index(row, col);
      case TQorGrid::TMoveAnswer::Failed:
        Failed = true;
        return {};
      case TQorGrid::TMoveAnswer::Refused:
        break;
    }
  }
  return {};
}

// A cell the grid does not let become current (a grey one) is passed over: the cursor goes on in
// the key's direction to the next cell it may take, and stays where none is.
QModelIndex TQorTableView::moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) {
  const QModelIndex current = currentIndex();
  bool failed = false;
  if (Action == MoveNext || Action == MovePrevious) {
    if (current.isValid() && IsEditing() && !FGrid.ValidateEditor()) return current;
    const QModelIndex next = NextInReadingOrder(current, Action == MovePrevious, failed);
    return next.isValid() ? next : current;
  }
  const QModelIndex next = QTableView::moveCursor(Action, Modifiers);
  if (!next.isValid() || next == current || !current.isValid()) return next;
  if (IsEditing() && !FGrid.ValidateEditor()) return current;
  int rowStep = 0;
  int colStep = 0;
  switch (Action) {
    case MoveUp:
    case MovePageUp:
      rowStep = -1;
      break;
    case MoveDown:
    case MovePageDown:
      rowStep = 1;
      break;
    case MoveLeft:
      colStep = -1;
      break;
    case MoveRight:
      colStep = 1;
      break;
    default:
      break;
  }
  if (rowStep == 0 && colStep == 0) {
    // Home and End: the allowed cell nearest the one they aim at, on the way back to the current
    // one row by row.
    const bool back = next.row() > current.row() ||
                      (next.row() == current.row() && next.column() > current.column());
    const int fc = FGrid.FixedCols();
    const long long cols = model()->columnCount();
    const long long stop = current.row() * cols + current.column();
    for (long long at = next.row() * cols + next.column(); at != stop; at += back ? -1 : 1) {
      const int row = static_cast<int>(at / cols);
      const int col = static_cast<int>(at % cols);
      if (!IsShown(row, col)) continue;
      switch (FGrid.AnswerCellChange(current.column() + fc, FGrid.GridRow(current.row()), col + fc,
                                     FGrid.GridRow(row))) {
        case TQorGrid::TMoveAnswer::Allowed:
          return model()->index(row, col);
        case TQorGrid::TMoveAnswer::Failed:
          return current;
        case TQorGrid::TMoveAnswer::Refused:
          break;
      }
    }
    return current;
  }
  QModelIndex found = FirstAllowed(current, next, rowStep, colStep, QModelIndex(), failed);
  if (failed) return current;
  // A page move that finds none beyond the page takes the last one on its way.
  if (!found.isValid() && (Action == MovePageUp || Action == MovePageDown)) {
    found = FirstAllowed(current, model()->index(next.row() - rowStep, next.column()), -rowStep, 0,
                         current, failed);
    if (failed) return current;
  }
  return found.isValid() ? found : current;
}

QItemSelectionModel::SelectionFlags TQorTableView::selectionCommand(const QModelIndex& Index,
                                                                    const QEvent* Event) const {
  // An extended selection moves the cursor alone on a key with Ctrl: the highlight and the bold
  // header would stay on a cell that F2 no longer edits.
  if (Event != nullptr && Event->type() == QEvent::KeyPress &&
      selectionMode() == QAbstractItemView::ExtendedSelection) {
    const auto* key = static_cast<const QKeyEvent*>(Event);
    if ((key->modifiers() & Qt::ControlModifier) != 0 &&
        (key->modifiers() & Qt::ShiftModifier) == 0) {
      QItemSelectionModel::SelectionFlags rows = QItemSelectionModel::NoUpdate;
      if (selectionBehavior() == QAbstractItemView::SelectRows) rows = QItemSelectionModel::Rows;
      if (selectionBehavior() == QAbstractItemView::SelectColumns) {
        rows = QItemSelectionModel::Columns;
      }
      return QItemSelectionModel::ClearAndSelect | rows;
    }
  }
  return QTableView::selectionCommand(Index, Event);
}

void TQorTableView::keyPressEvent(QKeyEvent* Event) {
  // Ctrl+Tab and Ctrl+PageDown (with Shift or PageUp: back) turn the pages that hold the grid.
  const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
  const bool ctrlTab =
      (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab) &&
      (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier));
  const bool ctrlPage = (Event->key() == Qt::Key_PageDown || Event->key() == Qt::Key_PageUp) &&
                        mods == Qt::ControlModifier;
  if (ctrlTab || ctrlPage) {
    Event->ignore();
    return;
  }
  if (Event->matches(QKeySequence::Paste) && !IsEditing()) {
    const QString text = QApplication::clipboard()->text();
    if (const std::string why = CodePageRefusal(text); !why.empty()) {
      ShowMessageBox(this, "Nothing is pasted: the text " + why + ".", "Paste",
                     mb::MB_OK | mb::MB_ICONWARNING);
    } else {
      FGrid.PasteText(QStringToAnsi(text));
    }
    Event->accept();
    return;
  }
  FGrid.KeyPressed(*Event);
  // The view hands the key to the editor it opens: that one must not be told again.
  struct TSeen {
    const QKeyEvent*& Seen;
    ~TSeen() { Seen = nullptr; }
  } seen{FGrid.FKeySeen};
  FGrid.FKeySeen = Event;
  const int key = Event->key();
  if (key == Qt::Key_Space && Event->modifiers() == Qt::NoModifier && !IsEditing() &&
      FGrid.OnClickCell && currentIndex().isValid()) {
    const int col = currentIndex().column() + FGrid.FixedCols();
    const int row = FGrid.GridRow(currentIndex().row());
    if (!FGrid.CanEditCell(col, row) || FGrid.EditorTypeOf(col, row) == edNone) {
      // The keyboard's click on a cell that takes no in-place editor: what a click opens or
      // does there.
      FGrid.Guard([&] { FGrid.OnClickCell(row, col); });
      Event->accept();
      return;
    }
  }
  const bool arrow =
      key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
  const auto held = Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  if (arrow && held != Qt::NoModifier) {
    // Ctrl and Shift drive the fill-down; the cursor moves as with a plain arrow.
    QKeyEvent plain(Event->type(), key, Event->modifiers() & ~held, Event->text(),
                    Event->isAutoRepeat(), static_cast<ushort>(Event->count()));
    QTableView::keyPressEvent(&plain);
    Event->setAccepted(plain.isAccepted());
    return;
  }
  QTableView::keyPressEvent(Event);
}

void TQorTableView::mousePressEvent(QMouseEvent* Event) {
  const QModelIndex index = indexAt(Event->position().toPoint());
  const int fc = FGrid.FixedCols();
  if (Event->button() == Qt::RightButton) {
    if (index.isValid() && FGrid.OnRightClickCell) {
      FGrid.Guard([&] { FGrid.OnRightClickCell(FGrid.GridRow(index.row()), index.column() + fc); });
    }
    Event->accept();
    return;
  }
  if (Event->button() == Qt::LeftButton && index.isValid() && fc == 0 && index.column() == 0 &&
      FGrid.IsNode(FGrid.GridRow(index.row()))) {
    FGrid.ToggleNode(FGrid.GridRow(index.row()));
    Event->accept();
    return;
  }
  FPressed = index;
  const QModelIndex current = currentIndex();
  if (index.isValid() && index != current) {
    if (IsEditing() && !FGrid.ValidateEditor()) {
      Event->accept();
      FPressed = {};
      return;
    }
    if (current.isValid() &&
        !FGrid.AllowCellChange(current.column() + fc, FGrid.GridRow(current.row()),
                               index.column() + fc, FGrid.GridRow(index.row()))) {
      Event->accept();
      FPressed = {};
      return;
    }
  }
  QTableView::mousePressEvent(Event);
}

void TQorTableView::mouseReleaseEvent(QMouseEvent* Event) {
  const QModelIndex index = indexAt(Event->position().toPoint());
  const bool click = Event->button() == Qt::LeftButton && index.isValid() && index == FPressed;
  FPressed = {};
  QTableView::mouseReleaseEvent(Event);
  if (click && FGrid.OnClickCell) {
    FGrid.Guard(
        [&] { FGrid.OnClickCell(FGrid.GridRow(index.row()), index.column() + FGrid.FixedCols()); });
  }
}

void TQorTableView::mouseDoubleClickEvent(QMouseEvent* Event) {
  const QModelIndex index = indexAt(Event->position().toPoint());
  if (Event->button() == Qt::LeftButton && index.isValid() && FGrid.OnDblClickCell) {
    FGrid.Guard([&] {
      FGrid.OnDblClickCell(FGrid.GridRow(index.row()), index.column() + FGrid.FixedCols());
    });
  }
  QTableView::mouseDoubleClickEvent(Event);
}

void TQorTableView::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
  const int col = FGrid.EditCol();
  const int row = FGrid.EditRow();
  FGrid.EndEditSession(Editor);
  if (Hint != QAbstractItemDelegate::EditNextItem &&
      Hint != QAbstractItemDelegate::EditPreviousItem) {
    QTableView::closeEditor(Editor, Hint);
    EditDone(col, row);
    // Enter ends an edit with a commit.
    if (Hint == QAbstractItemDelegate::SubmitModelCache && col >= 0) FGrid.AutoAdvance(col, row);
    return;
  }
  // Tab ends the edit and opens the next cell that takes an editor, counted from the cell left
  // (the end of the edit may have refilled the grid); a move the grid refuses opens none.
  QTableView::closeEditor(Editor, QAbstractItemDelegate::NoHint);
  EditDone(col, row);
  if (col >= 0) FGrid.EditNextCell(col, row, Hint == QAbstractItemDelegate::EditPreviousItem);
}

bool TQorTableView::focusNextPrevChild(bool Next) {
  if (IsEditing() || !tabKeyNavigation() || !isVisible() || !isEnabled())
    return QTableView::focusNextPrevChild(Next);
  bool failed = false;
  const QModelIndex target = NextInReadingOrder(currentIndex(), !Next, failed);
  if (failed) return true;
  if (!target.isValid()) return QWidget::focusNextPrevChild(Next);
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  return true;
}

void TQorTableView::EditDone(int Col, int Row) {
  FGrid.ForgetMeasures();
  if (Col < 0 || !FGrid.OnEditCellDone) return;
  FGrid.Guard([&] { FGrid.OnEditCellDone(Col, Row); });
}

void TQorGrid::SetPopupMenu(QMenu* Menu) {
  FPopup = Menu;
  // Connected after the builders' own handlers, so it sees the items they make.
  if (Menu != nullptr)
    connect(Menu, &QMenu::aboutToShow, this, [Menu] { GiveAccessLetters(*Menu); });
}

void TQorTableView::contextMenuEvent(QContextMenuEvent* Event) {
  if (FGrid.PopupMenu() == nullptr) {
    QTableView::contextMenuEvent(Event);
    return;
  }
  QPoint at = Event->globalPos();
  const QModelIndex current = currentIndex();
  if (Event->reason() == QContextMenuEvent::Keyboard && current.isValid()) {
    // The popup acts on the cell a right click names: here the current one.
    if (FGrid.OnRightClickCell) {
      FGrid.Guard([&] {
        FGrid.OnRightClickCell(FGrid.GridRow(current.row()), current.column() + FGrid.FixedCols());
      });
    }
    scrollTo(current);
    const QRect cell = visualRect(current).intersected(viewport()->rect());
    if (!cell.isEmpty()) at = viewport()->mapToGlobal(cell.bottomLeft());
  }
  FGrid.PopupMenu()->popup(at);
  Event->accept();
}

// ---------------------------------------------------------------------------------------------
// Delegate: the in-place editors

namespace {

// Spin boxes that tell a click (or arrow key) from typing.
class TGridSpinBox : public QSpinBox {
 public:
  TGridSpinBox(QWidget* Parent, bool* Stepping, std::function<void(int)> OnStep)
      : QSpinBox(Parent), FStepping(Stepping), FOnStep(std::move(OnStep)) {}
  void stepBy(int Steps) override {
    *FStepping = true;
    QSpinBox::stepBy(Steps);
    *FStepping = false;
    FOnStep(Steps);
  }
  // A number beyond the range stays as typed, for the cell's check to refuse and name: dropping
  // the key that took it there would store a smaller number without a word.
  QValidator::State validate(QString& Input, int& Pos) const override {
    const QValidator::State state = QSpinBox::validate(Input, Pos);
    return state == QValidator::Invalid && IsPlainNumber(Input) ? QValidator::Intermediate : state;
  }

 protected:
  // Leaving the editor would put the last number in range back in its place.
  void focusOutEvent(QFocusEvent* Event) override {
    int pos = 0;
    QString text = lineEdit()->text();
    if (QSpinBox::validate(text, pos) != QValidator::Acceptable && IsPlainNumber(text)) {
      QWidget::focusOutEvent(Event);
      return;
    }
    QSpinBox::focusOutEvent(Event);
  }

 private:
  static bool IsPlainNumber(const QString& Text) {
    const QString trimmed = Text.trimmed();
    qsizetype i = trimmed.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i >= trimmed.size()) return false;
    for (; i < trimmed.size(); ++i) {
      if (!trimmed[i].isDigit()) return false;
    }
    return true;
  }

  bool* FStepping;
  std::function<void(int)> FOnStep;
};

class TGridDoubleSpinBox : public QDoubleSpinBox {
 public:
  TGridDoubleSpinBox(QWidget* Parent, bool* Stepping, std::function<void(int)> OnStep)
      : QDoubleSpinBox(Parent), FStepping(Stepping), FOnStep(std::move(OnStep)) {}
  void stepBy(int Steps) override {
    *FStepping = true;
    QDoubleSpinBox::stepBy(Steps);
    *FStepping = false;
    FOnStep(Steps);
  }

 private:
  bool* FStepping;
  std::function<void(int)> FOnStep;
};

// A combo whose list may drop down wider than the cell, to show its longest item whole.
class TGridComboBox : public QComboBox {
 public:
  TGridComboBox(QWidget* Parent, bool WideList) : QComboBox(Parent), FWideList(WideList) {}
  void showPopup() override {
    if (FWideList) {
      QAbstractItemView* list = view();
      int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
      if (count() > maxVisibleItems()) {
        width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
      }
      list->setMinimumWidth(width);
    }
    QComboBox::showPopup();
  }

 private:
  bool FWideList;
};

// edEditBtn: a line with a button; the line has the focus and the text.
class TGridEditBtn : public QWidget {
 public:
  explicit TGridEditBtn(QWidget* Parent) : QWidget(Parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FLine = new QLineEdit(this);
    FButton = new QToolButton(this);
    FButton->setText(QStringLiteral("..."));
    FButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FLine, 1);
    layout->addWidget(FButton);
    setFocusProxy(FLine);
  }
  QLineEdit* Line() const { return FLine; }
  QToolButton* Button() const { return FButton; }

 private:
  QLineEdit* FLine;
  QToolButton* FButton;
};

// The few signs a node draws: a box with "-" (expanded) or "+" in the left of Rect.
void DrawNodeSign(QPainter& Painter, const QRect& Rect, bool Expanded) {
  const int size = std::min(9, std::max(5, Rect.height() - 8));
  const QRect box(Rect.left() + 3, Rect.center().y() - size / 2, size - 1, size - 1);
  Painter.save();
  Painter.setPen(Qt::darkGray);
  Painter.setBrush(Qt::white);
  Painter.drawRect(box);
  Painter.setPen(Qt::black);
  const int cy = box.center().y();
  const int cx = box.center().x();
  Painter.drawLine(box.left() + 2, cy, box.right() - 2, cy);
  if (!Expanded) Painter.drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
  Painter.restore();
}

void DrawRightBorder(QPainter& Painter, const QRect& Rect, int Width, const QColor& Color) {
  if (Width <= 0) return;
  Width = std::min(Width, Rect.width());
  Painter.fillRect(QRect(Rect.right() - Width + 1, Rect.top(), Width, Rect.height()), Color);
}

// The fixed column: node signs and right borders on the row header's sections.
class TQorGridRowHeader : public QHeaderView {
 public:
  TQorGridRowHeader(TQorGrid& Grid, QWidget* Parent)
      : QHeaderView(Qt::Vertical, Parent), FGrid(Grid) {
    setSectionsClickable(true);
    setHighlightSections(true);
  }

  // The header is as wide as the grid's fixed column, always.
  void FixWidth(int Width) {
    FWidth = Width;
    setFixedWidth(Width);
  }
  // The width it was fixed to: the base would measure sections to no purpose each time the view
  // lays itself out (and the grid may be gone when the view does so as it closes).
  QSize sizeHint() const override { return {FWidth, defaultSectionSize()}; }

 protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override {
    QHeaderView::paintSection(Painter, Rect, LogicalIndex);
    // The base may leave an empty clip region behind, which clips everything.
    Painter->setClipRect(Rect);
    const int row = FGrid.GridRow(LogicalIndex);
    if (FGrid.IsNode(row)) DrawNodeSign(*Painter, Rect, FGrid.IsNodeExpanded(row));
    if (FGrid.OnGetCellBorder) {
      int width = 0;
      QColor color = Qt::black;
      if (FGrid.Guard([&] { FGrid.OnGetCellBorder(row, 0, width, color); })) {
        // A section may be laid out wider than the header's fixed width.
        QRect shown = Rect;
        shown.setRight(std::min(Rect.right(), viewport()->width() - 1));
        DrawRightBorder(*Painter, shown, width, color);
      }
    }
  }

 private:
  TQorGrid& FGrid;
  int FWidth = 0;
};

void FixRowHeaderWidth(QHeaderView* Header, int Width) {
  static_cast<TQorGridRowHeader*>(Header)->FixWidth(Width);
}

// A printf format with exactly one floating conversion ("%.1fs"), nothing else it could read.
bool IsOneFloatFormat(const std::string& Format) {
  const size_t percent = Format.find('%');
  if (percent == std::string::npos || Format.find('%', percent + 1) != std::string::npos) {
    return false;
  }
  size_t i = percent + 1;
  while (i < Format.size() && std::string_view("-+ #0").find(Format[i]) != std::string_view::npos)
    ++i;
  size_t digits = 0;
  while (i < Format.size() &&
         (std::isdigit(static_cast<unsigned char>(Format[i])) != 0 || Format[i] == '.')) {
    ++i;
    ++digits;
  }
  return digits <= 4 && i < Format.size() &&
         std::string_view("fFeEgG").find(Format[i]) != std::string_view::npos;
}

// The item a list editor shows as the cell's value: the one it opened on, then the last chosen.
constexpr const char* kShownItem = "qorShownItem";

int DigitsToMax(int Digits) {
  int max = 1;
  for (int i = 0; i < std::min(Digits, 9); ++i) max *= 10;
  return max - 1;
}

}  // namespace

TQorGridDelegate::TQorGridDelegate(TQorGrid& Grid) : QStyledItemDelegate(&Grid), FGrid(Grid) {}

QWidget* TQorGridDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                                        const QModelIndex& Index) const {
  const int col = Index.column() + FGrid.FixedCols();
  const int row = FGrid.GridRow(Index.row());
  if (!FGrid.CanEditCell(col, row)) return nullptr;
  const TEditorType type = FGrid.EditorTypeOf(col, row);
  if (type == edNone) return nullptr;
  FGrid.FEditorProps = TGridEditorProps{};
  FGrid.FEditCol = col;
  FGrid.FEditRow = row;
  if (FGrid.OnGetEditorProp && !FGrid.Guard([&] { FGrid.OnGetEditorProp(col, row); })) {
    return nullptr;
  }
  const TGridEditorProps& props = FGrid.FEditorProps;
  TQorGrid* grid = &FGrid;
  auto typed = [grid, col, row](const QString& Text) {
    if (grid->FSpinning || grid->ActiveEditor() == nullptr || !grid->OnEditChange) return;
    grid->ForgetMeasures();
    // A text the files cannot carry is not stored: the cell keeps what it held.
    const bool refused = !CharactersWithoutCodePage(Text).isEmpty();
    const std::string text = refused ? grid->FEditStartText : QStringToAnsi(Text);
    if (!refused && grid->FCodePageMarked) grid->MarkCodePageRefusal(Text);
    grid->Guard([&] { grid->OnEditChange(col, row, text); });
    if (refused) grid->MarkCodePageRefusal(Text);
  };
  QWidget* editor = nullptr;
  switch (type) {
    case edSpinEdit: {
      auto* spin = new TGridSpinBox(Parent, &FGrid.FSpinning, [grid, col, row](int Steps) {
        auto* box = static_cast<QSpinBox*>(grid->ActiveEditor());
        if (box == nullptr || !grid->OnSpinClick) return;
        grid->ForgetMeasures();
        grid->Guard([&] { grid->OnSpinClick(col, row, box->value(), Steps > 0); });
      });
      int max = props.SpinMax;
      if (props.SpinDigits > 0) max = std::min(max, DigitsToMax(props.SpinDigits));
      spin->setRange(props.SpinMin, max);
      spin->setSingleStep(std::max(1, props.SpinStep));
      spin->setKeyboardTracking(true);
      // A spin click changes the text too: that is not typing.
      QObject::connect(spin, &QSpinBox::textChanged, spin, typed);
      editor = spin;
      break;
    }
    case edFloatSpinEdit: {
      auto* spin = new TGridDoubleSpinBox(Parent, &FGrid.FSpinning, [grid, col, row](int Steps) {
        auto* box = static_cast<QDoubleSpinBox*>(grid->ActiveEditor());
        if (box == nullptr || !grid->OnFloatSpinClick) return;
        grid->ForgetMeasures();
        grid->Guard([&] { grid->OnFloatSpinClick(col, row, box->value(), Steps > 0); });
      });
      spin->setDecimals(std::clamp(props.FloatPrecision, 0, 9));
      if (props.FloatMin == 0 && props.FloatMax == 0) {
        spin->setRange(-FLT_MAX, FLT_MAX);
        spin->setDecimals(6);
      } else {
        spin->setRange(props.FloatMin, props.FloatMax);
      }
      spin->setSingleStep(props.FloatStep);
      spin->setLocale(QLocale::system());
      QObject::connect(spin, &QDoubleSpinBox::textChanged, spin, typed);
      editor = spin;
      break;
    }
    case edComboEdit:
    case edComboList: {
      auto* combo = new TGridComboBox(Parent, props.ComboWideList);
      combo->setEditable(type == edComboEdit);
      combo->setMaxVisibleItems(16);
      for (const auto& [text, code] : props.ComboItems) combo->addItem(AnsiToQString(text), code);
      combo->setCurrentIndex(props.ComboIndex < combo->count() ? props.ComboIndex : -1);
      std::vector<void*> objects = props.ComboObjects;
      objects.resize(props.ComboItems.size(), nullptr);
      QObject::connect(
          combo, &QComboBox::activated, combo, [grid, col, row, combo, objects](int Item) {
            // The item the cell holds already, chosen again, is no change.
            if (Item == combo->property(kShownItem).toInt()) return;
            combo->setProperty(kShownItem, Item);
            grid->FSessionTouched = true;
            const std::string text = QStringToAnsi(combo->itemText(Item));
            void* object = Item >= 0 && Item < static_cast<int>(objects.size())
                               ? objects[static_cast<size_t>(Item)]
                               : nullptr;
            // Either handler may refill the grid: the combo is then only scheduled for deletion.
            grid->ForgetMeasures();
            if (grid->OnComboChange) {
              grid->Guard([&] { grid->OnComboChange(col, row, Item, text); });
            }
            if (grid->OnComboObjectChange) {
              grid->Guard([&] { grid->OnComboObjectChange(col, row, Item, text, object); });
            }
          });
      if (combo->lineEdit() != nullptr) {
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, typed);
      }
      editor = combo;
      break;
    }
    case edEditBtn: {
      auto* box = new TGridEditBtn(Parent);
      if (props.MaxLength > 0) box->Line()->setMaxLength(props.MaxLength);
      QObject::connect(box->Line(), &QLineEdit::textEdited, box, typed);
      // Queued: the handler may open a dialog or refill the grid, away from the click's signal.
      QObject::connect(
          box->Button(), &QToolButton::clicked, box, [grid] { grid->EllipsClick(); },
          Qt::QueuedConnection);
      box->Line()->installEventFilter(const_cast<TQorGridDelegate*>(this));
      editor = box;
      break;
    }
    case edButton: {
      auto* button = new QPushButton(Parent);
      QObject::connect(
          button, &QPushButton::clicked, button, [grid] { grid->EllipsClick(); },
          Qt::QueuedConnection);
      editor = button;
      break;
    }
    default: {
      QLineEdit* line = nullptr;
      if (FGrid.OnCreateLineEditor) line = FGrid.OnCreateLineEditor(Parent, col, row);
      if (line == nullptr) line = new QLineEdit(Parent);
      if (props.MaxLength > 0) line->setMaxLength(props.MaxLength);
      QObject::connect(line, &QLineEdit::textEdited, line, typed);
      editor = line;
      break;
    }
  }
  editor->setAutoFillBackground(true);
  FGrid.FEditor = editor;
  return editor;
}

void TQorGridDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  const int col = Index.column() + FGrid.FixedCols();
  const int row = FGrid.GridRow(Index.row());
  const QString text = AnsiToQString(FGrid.EditText(col, row));
  // Showing the start text is no typing.
  FGrid.FSpinning = true;
  if (auto* line = qobject_cast<QLineEdit*>(Editor)) {
    line->setText(text);
  } else if (auto* edit = dynamic_cast<TGridEditBtn*>(Editor)) {
    edit->Line()->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(Editor)) {
    button->setText(text);
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(Editor)) {
    if (auto* box = qobject_cast<QSpinBox*>(Editor)) box->setValue(text.trimmed().toInt());
    if (auto* box = qobject_cast<QDoubleSpinBox*>(Editor)) {
      box->setValue(box->locale().toDouble(text.trimmed()));
    }
    if (auto* inner = spin->findChild<QLineEdit*>()) inner->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(Editor)) {
    if (combo->isEditable()) {
      combo->setEditText(text);
    } else if (combo->currentIndex() < 0) {
      // A list its rule preselects nothing in starts on the cell's value, as the cell shows it.
      combo->setCurrentIndex(combo->findText(text));
    }
  }
  FGrid.FSpinning = false;
  FGrid.FEditStartText = FGrid.EditorText();
  FGrid.FCodePageMarked = false;
  if (auto* combo = qobject_cast<QComboBox*>(Editor)) {
    combo->setProperty(kShownItem, combo->currentIndex());
    WidenForText(*combo);
  }
  FGrid.StartEditSession(Editor);
}

void TQorGridDelegate::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                                            const QModelIndex& Index) const {
  QStyledItemDelegate::updateEditorGeometry(Editor, Option, Index);
  if (auto* combo = qobject_cast<QComboBox*>(Editor)) WidenForText(*combo);
}

void TQorGridDelegate::WidenForText(QComboBox& Combo) {
  // The drop-down's arrow takes room of its own: the cell's text stays whole beside it, the
  // editor reaching over the next cell where it must.
  QStyleOptionComboBox option;
  option.initFrom(&Combo);
  option.editable = Combo.isEditable();
  const QSize text(Combo.fontMetrics().horizontalAdvance(Combo.currentText()), Combo.height());
  const int wanted =
      Combo.style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, &Combo).width();
  if (wanted > Combo.width()) Combo.resize(wanted, Combo.height());
}

void TQorGridDelegate::destroyEditor(QWidget* Editor, const QModelIndex& Index) const {
  if (Editor == FGrid.FSessionEditor) FGrid.FSessionEditor = nullptr;
  if (Editor == FGrid.FEditor) {
    FGrid.FEditor = nullptr;
    FGrid.FEditCol = FGrid.FEditRow = -1;
  }
  QStyledItemDelegate::destroyEditor(Editor, Index);
}

void TQorGridDelegate::initStyleOption(QStyleOptionViewItem* Option,
                                       const QModelIndex& Index) const {
  QStyledItemDelegate::initStyleOption(Option, Index);
  const int col = Index.column() + FGrid.FixedCols();
  const int row = FGrid.GridRow(Index.row());
  QColor background = Option->palette.color(QPalette::Base);
  QColor text = Option->palette.color(QPalette::Text);
  FGrid.CellColors(col, row, background, text);
  Option->displayAlignment = FGrid.CellAlignment(col, row);
  if ((Option->state & QStyle::State_Selected) && FGrid.FMixSelection) {
    const QColor high = Option->palette.color(QPalette::Highlight);
    const int f = FGrid.FMixFactor;
    auto mix = [f](int Cell, int High) { return Cell + (High - Cell) * f / 100; };
    background = QColor(mix(background.red(), high.red()), mix(background.green(), high.green()),
                        mix(background.blue(), high.blue()));
    text = FGrid.FMixText;
    Option->state &= ~QStyle::State_Selected;
  }
  Option->backgroundBrush = background;
  Option->palette.setColor(QPalette::Text, text);
  Option->palette.setColor(QPalette::HighlightedText, text);
}

void TQorGridDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                             const QModelIndex& Index) const {
  QStyledItemDelegate::paint(Painter, Option, Index);
  const int col = Index.column() + FGrid.FixedCols();
  if (col == 0) {
    const int row = FGrid.GridRow(Index.row());
    if (FGrid.IsNode(row)) DrawNodeSign(*Painter, Option.rect, FGrid.IsNodeExpanded(row));
  }
  if (FGrid.OnGetCellBorder) {
    int width = 0;
    QColor color = Qt::black;
    const int row = FGrid.GridRow(Index.row());
    if (FGrid.Guard([&] { FGrid.OnGetCellBorder(row, col, width, color); })) {
      DrawRightBorder(*Painter, Option.rect, width, color);
    }
  }
}

bool TQorGridDelegate::eventFilter(QObject* Object, QEvent* Event) {
  auto* editor = qobject_cast<QWidget*>(Object);
  if (editor != nullptr && FGrid.FEditor != nullptr && editor != FGrid.FEditor &&
      editor->parentWidget() == FGrid.FEditor) {
    // The line of an edEditBtn: its keys end or cancel the edit of the whole editor.
    if (Event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Enter || key == Qt::Key_Return ||
        key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      return eventFilter(FGrid.FEditor, Event);
    }
    FGrid.KeyPressed(*static_cast<QKeyEvent*>(Event));
    return false;
  }
  if (editor == nullptr || editor != FGrid.FEditor)
    return QStyledItemDelegate::eventFilter(Object, Event);
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    FGrid.KeyPressed(*key);
    // Every handler may refill the grid and so close this editor: Qt must not close it again.
    if (FGrid.FEditor != editor) return true;
    switch (key->key()) {
      case Qt::Key_Escape:
        FGrid.CancelEditor();
        return true;
      case Qt::Key_Enter:
      case Qt::Key_Return:
        if (!FGrid.ValidateEditor() || FGrid.FEditor != editor) return true;
        // Enter ends the cell's edit and nothing more: passed on, it would also press the
        // default button of the dialog that holds the grid.
        QStyledItemDelegate::eventFilter(Object, Event);
        return true;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (!FGrid.ValidateEditor() || FGrid.FEditor != editor) return true;
        break;
      default:
        break;
    }
  } else if (Event->type() == QEvent::FocusOut) {
    // A click elsewhere in the grid validates before it moves; the editor stays open until then.
    return false;
  }
  return QStyledItemDelegate::eventFilter(Object, Event);
}

// ---------------------------------------------------------------------------------------------
// Grid

TQorGrid::TQorGrid(QWidget* Parent, TViewMaking Making) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FModel = new TQorGridModel(*this);
  FDelegate = new TQorGridDelegate(*this);
  if (Making == kViewAtOnce) MakeView();
}

TQorGrid::~TQorGrid() {
  // The view outlives this class's part while QWidget closes it: it must ask nothing of it.
  ClearEvents();
  FCellText = nullptr;
  if (FView != nullptr) {
    FView->setModel(nullptr);
    FView->setItemDelegate(nullptr);
  }
  delete FProxy;
  delete FModel;
}

void TQorGrid::MakeView() {
  if (FView != nullptr) return;
  FView = new TQorTableView(*this, this);
  // The header before the model: the view hands the model to both headers once.
  FView->setVerticalHeader(new TQorGridRowHeader(*this, FView));
  SetViewModel(false);
  FView->setItemDelegate(FDelegate);
  connect(FView->verticalHeader(), &QHeaderView::sectionPressed, this, [this](int Section) {
    const int row = GridRow(Section);
    if (IsNode(row)) ToggleNode(row);
  });
  FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  // Every row has the same height, so the view never asks a row for its size.
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FView->verticalHeader()->setMinimumSectionSize(1);
  FView->verticalHeader()->setDefaultSectionSize(FRowHeight);
  // A header shows until its fixed line is set (a sorting grid's column header: until then).
  if (FFixedColsSet) FView->verticalHeader()->setVisible(FFixedCols > 0);
  FView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FView->horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
  if (FFixedRowsSet || FProxy != nullptr) FView->horizontalHeader()->setVisible(FFixedRows > 0);
  FView->setWordWrap(false);
  // Above the search footer, when that came first.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, FView);
  // Tab reaches it where it reaches a view made with the grid, not last in the window: right
  // after the grid, which Qt moves a widget after only while the grid takes focus itself.
  if (nextInFocusChain() != FView) {
    const Qt::FocusPolicy own = focusPolicy();
    if (own == Qt::NoFocus) setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(this, FView);
    setFocusPolicy(own);
  }
  // Made in a grid on screen it shows only when told; in one not on screen it shows with it.
  if (isVisible()) FView->show();
  connect(FView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { FitPendingInView(); });
  ApplyColWidths();
  if (FWaitingCurrentRow >= 0) {
    const QModelIndex current =
        IndexOf(std::exchange(FWaitingCurrentCol, -1), std::exchange(FWaitingCurrentRow, -1));
    if (current.isValid())
      FView->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
  }
  for (auto& call : std::exchange(FViewWaiters, {})) call(*FView);
  // Shown: laid out at once, so that the fits and the scroll see the view's own size.
  if (isVisible()) layout()->activate();
  FlushViewWaits();
}

void TQorGrid::FlushViewWaits() {
  if (FView == nullptr) return;
  constexpr int kFitEveryColumnUpTo = 64;
  if (!FFitPending.empty() && FColCount <= kFitEveryColumnUpTo) {
    FFitPending.resize(static_cast<size_t>(FColCount), -1);
    // The columns of one padding in one pass over the rows.
    std::map<int, std::vector<int>> byPadding;
    for (int col = 0; col < FColCount; ++col) {
      const int padding = std::exchange(FFitPending[static_cast<size_t>(col)], -1);
      if (padding >= 0) byPadding[padding].push_back(col);
    }
    for (const auto& [padding, cols] : byPadding) FitColumnsNow(cols, padding);
  }
  FitPendingInView();
  const TWaitingScroll scroll = std::exchange(FWaitingScroll, {});
  if (scroll.Row >= 0) ScrollToCell(scroll.Col, scroll.Row, scroll.Centre);
}

TQorTableView* TQorGrid::View() const {
  // Made on first need, as a cache of what the grid keeps.
  if (FView == nullptr) const_cast<TQorGrid*>(this)->MakeView();
  return FView;
}

void TQorGrid::WhenViewMade(std::function<void(TQorTableView&)> Call) {
  if (!Call) return;
  if (FView != nullptr) {
    Call(*FView);
    return;
  }
  FViewWaiters.push_back(std::move(Call));
}

void TQorGrid::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  MakeView();
}

void TQorGrid::BeginUpdate() {
  ++FUpdateCount;
}

void TQorGrid::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FPendingReset) {
    FPendingReset = false;
    ResetModel();
    ApplyColWidths();
  }
}

void TQorGrid::Changed() {
  ForgetMeasures(true);
  if (FUpdateCount > 0) {
    FPendingReset = true;
    return;
  }
  ResetModel();
  ApplyColWidths();
}

void TQorGrid::ResetModel() {
  // A view's reset loses its current cell: so does one waiting for the view.
  FWaitingCurrentCol = -1;
  FWaitingCurrentRow = -1;
  FModel->Reset();
}

void TQorGrid::SetColCount(int Count) {
  Count = std::max(Count, 0);
  if (Count == FColCount) return;
  FColCount = Count;
  FObjects.resize(static_cast<size_t>(Count));
  FColWidths.resize(static_cast<size_t>(Count), -1);
  if (FFitPending.size() > static_cast<size_t>(Count))
    FFitPending.resize(static_cast<size_t>(Count));
  Changed();
}

void TQorGrid::SetRowCount(int Count) {
  Count = std::max(Count, 0);
  if (Count == FRowCount) return;
  FRowCount = Count;
  // Nodes end with the rows: none starts or reaches past the last row.
  bool nodes = false;
  for (auto it = FNodes.begin(); it != FNodes.end();) {
    if (it->first >= Count) {
      it = FNodes.erase(it);
      nodes = true;
      continue;
    }
    if (it->first + it->second.Span > Count) {
      it->second.Span = Count - it->first;
      nodes = true;
    }
    ++it;
  }
  if (nodes) FHiddenDirty = true;
  for (auto& column : FObjects) {
    if (column.size() > static_cast<size_t>(Count)) column.resize(static_cast<size_t>(Count));
  }
  Changed();
}

void TQorGrid::SetFixedCols(int Count) {
  FFixedCols = std::clamp(Count, 0, 1);
  FFixedColsSet = true;
  if (FView != nullptr) FView->verticalHeader()->setVisible(FFixedCols > 0);
  Changed();
}

void TQorGrid::SetFixedRows(int Count) {
  FFixedRows = std::clamp(Count, 0, 1);
  FFixedRowsSet = true;
  if (FView != nullptr) FView->horizontalHeader()->setVisible(FFixedRows > 0);
  Changed();
}

std::string TQorGrid::CellText(int Col, int Row) const {
  if (Col < 0 || Row < 0 || Col >= FColCount || Row >= FRowCount) return {};
  if (OnGetDisplText) {
    std::string text;
    if (!Guard([&] { OnGetDisplText(Col, Row, text); })) return {};
    return text;
  }
  if (!FCellText) return {};
  return FCellText(Col, Row);
}

std::string TQorGrid::DisplayText(int Col, int Row) const {
  std::string text = CellText(Col, Row);
  if (!OnGetFloatFormat || text.empty()) return text;
  bool isFloat = false;
  std::string format;
  if (!Guard([&] { OnGetFloatFormat(Col, Row, isFloat, format); }) || !isFloat) return text;
  // The stored text has a point; a group separator is never taken ("1.234" is not 1234 in a
  // German locale), and a locale's own decimal comma is taken when the point is not.
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  QLocale locale;
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  const QString trimmed = AnsiToQString(text).trimmed();
  bool ok = false;
  double value = c.toDouble(trimmed, &ok);
  if (!ok) value = locale.toDouble(trimmed, &ok);
  if (!ok || !IsOneFloatFormat(format)) return text;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format.c_str(), value);
  std::string out = buffer;
  const char decimal = locale.decimalPoint().at(0).toLatin1();
  if (decimal != 0 && decimal != '.') std::replace(out.begin(), out.end(), '.', decimal);
  return out;
}

std::string TQorGrid::EditText(int Col, int Row) const {
  if (!OnGetEditText) return CellText(Col, Row);
  std::string text;
  if (!Guard([&] { OnGetEditText(Col, Row, text); })) return {};
  return text;
}

void TQorGrid::ReportException(const char* Message) {
  HandleException(Message);
}

void TQorGrid::ClearEvents() {
  ForgetMeasures();
  OnGetDisplText = nullptr;
  OnGetEditText = nullptr;
  OnGetCellColor = nullptr;
  OnGetAlignment = nullptr;
  OnGridHint = nullptr;
  OnCellBalloon = nullptr;
  OnCanEditCell = nullptr;
  OnGetEditorType = nullptr;
  OnGetEditorProp = nullptr;
  OnEditChange = nullptr;
  OnClipboardAfterPasteCell = nullptr;
  OnCellValidate = nullptr;
  OnComboChange = nullptr;
  OnSpinClick = nullptr;
  OnFloatSpinClick = nullptr;
  OnCellChanging = nullptr;
  OnClickCell = nullptr;
  OnDblClickCell = nullptr;
  OnRightClickCell = nullptr;
  OnUpdateColumnSize = nullptr;
  OnComboObjectChange = nullptr;
  OnEllipsClick = nullptr;
  OnEditCellDone = nullptr;
  OnContractNode = nullptr;
  OnExpandNode = nullptr;
  OnGetCellBorder = nullptr;
  OnKeyPress = nullptr;
  OnGetFloatFormat = nullptr;
  OnAutoAdvance = nullptr;
  OnCanSort = nullptr;
  OnGetSortStyle = nullptr;
  OnGetColumnFilter = nullptr;
}

bool TQorGrid::CanEditCell(int Col, int Row) const {
  if (Col < FFixedCols || Row < FFixedRows || Col >= FColCount || Row >= FRowCount) return false;
  // Grids without the event show their texts only.
  if (!OnCanEditCell) return false;
  bool can = true;
  return Guard([&] { OnCanEditCell(Row, Col, can); }) && can;
}

TEditorType TQorGrid::EditorTypeOf(int Col, int Row) const {
  TEditorType type = edNormal;
  if (OnGetEditorType && !Guard([&] { OnGetEditorType(Col, Row, type); })) return edNone;
  return type;
}

void TQorGrid::CellColors(int Col, int Row, QColor& Background, QColor& Text) const {
  if (!OnGetCellColor) return;
  QColor background = Background;
  QColor text = Text;
  if (Guard([&] { OnGetCellColor(Row, Col, background, text); })) {
    Background = background;
    Text = text;
  }
}

Qt::Alignment TQorGrid::CellAlignment(int Col, int Row) const {
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  if (OnGetAlignment) {
    Qt::Alignment wanted = align;
    if (Guard([&] { OnGetAlignment(Row, Col, wanted); })) align = wanted;
  }
  return align;
}

QString TQorGrid::CellToolTip(int Col, int Row) const {
  // Texts from files stay plain: tool tips would take them for rich text.
  auto plain = [](const std::string& Text) {
    return Qt::convertFromPlainText(AnsiToQString(Text), Qt::WhiteSpaceNormal);
  };
  // A text its column cuts shows whole first, then the balloon, then what the grid's own hint
  // adds for this cell.
  QString tip;
  if (Col >= FFixedCols && Row >= FFixedRows) {
    QString shown = AnsiToQString(DisplayText(Col, Row));
    // A grid that draws marked-up texts shows their words.
    if (Qt::mightBeRichText(shown)) {
      QTextDocument document;
      document.setHtml(shown);
      shown = document.toPlainText();
    }
    const QTableView& view = *View();
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view);
    if (!shown.isEmpty() && view.fontMetrics().horizontalAdvance(shown) + 2 * (margin + 1) >
                                view.columnWidth(Col - FFixedCols)) {
      tip = Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal);
    }
  }
  if (FBalloons && OnCellBalloon) {
    std::string title;
    std::string text;
    int icon = 0;
    if (Guard([&] { OnCellBalloon(Col, Row, title, text, icon); }) && !text.empty()) {
      tip = title.empty() ? plain(text)
                          : QStringLiteral("<b>%1</b>%2")
                                .arg(AnsiToQString(title).toHtmlEscaped(), plain(text));
    }
  }
  if (OnGridHint) {
    std::string hint;
    if (Guard([&] { OnGridHint(Row, Col, hint); }) && !hint.empty()) tip += plain(hint);
  }
  return tip;
}

TQorGrid::TMoveAnswer TQorGrid::AnswerCellChange(int OldCol, int OldRow, int NewCol, int NewRow) {
  if (!OnCellChanging) return TMoveAnswer::Allowed;
  bool allow = true;
  if (!Guard([&] { OnCellChanging(OldRow, OldCol, NewRow, NewCol, allow); }))
    return TMoveAnswer::Failed;
  return allow ? TMoveAnswer::Allowed : TMoveAnswer::Refused;
}

bool TQorGrid::AllowCellChange(int OldCol, int OldRow, int NewCol, int NewRow) {
  return AnswerCellChange(OldCol, OldRow, NewCol, NewRow) == TMoveAnswer::Allowed;
}

bool TQorGrid::MakeFirstCellCurrent() {
  const int oldCol = CurrentCol();
  const int oldRow = CurrentRow();
  QModelIndex first;
  int firstCol = -1;
  int firstRow = -1;
  for (int row = FFixedRows; row < FRowCount; ++row) {
    if (!IsRowShown(row)) continue;
    for (int col = FFixedCols; col < FColCount; ++col) {
      const QModelIndex index = IndexOf(col, row);
      // A view not made yet hides nothing.
      if (!index.isValid() || (FView != nullptr && (FView->isRowHidden(index.row()) ||
                                                    FView->isColumnHidden(index.column()))))
        continue;
      const TMoveAnswer answer = AnswerCellChange(oldCol, oldRow, col, row);
      if (answer == TMoveAnswer::Failed) return false;
      if (answer == TMoveAnswer::Refused) continue;
      if (CanEditCell(col, row) && EditorTypeOf(col, row) != edNone) {
        MakeCurrent(col, row, index);
        return true;
      }
      if (!first.isValid()) {
        first = index;
        firstCol = col;
        firstRow = row;
      }
    }
  }
  if (!first.isValid()) return false;
  MakeCurrent(firstCol, firstRow, first);
  return true;
}

void TQorGrid::TakeFocus() {
  TQorTableView* view = View();
  if (!view->currentIndex().isValid()) MakeFirstCellCurrent();
  view->setFocus(Qt::OtherFocusReason);
}

bool TQorGrid::EditCurrentCell() {
  TakeFocus();
  TQorTableView* view = View();
  const QModelIndex current = view->currentIndex();
  if (!current.isValid() || view->IsEditing()) return false;
  view->scrollTo(current);
  view->edit(current);
  return FEditor != nullptr;
}

TQorGrid* GridOnPage(QWidget* Page) {
  if (Page == nullptr) return nullptr;
  for (QWidget* child : Page->findChildren<QWidget*>()) {
    auto* grid = dynamic_cast<TQorGrid*>(child);
    if (grid != nullptr && grid->isEnabled() && grid->isVisibleTo(Page)) return grid;
  }
  return nullptr;
}

void TQorGrid::MakeCurrent(int Col, int Row, const QModelIndex& Index) {
  if (FView == nullptr) {
    // The view takes it when made.
    FWaitingCurrentCol = Col;
    FWaitingCurrentRow = Row;
    return;
  }
  FView->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect);
}

void TQorGrid::SetSpinProps(int Min, int Max, int Digits) {
  FEditorProps.SpinMin = Min;
  FEditorProps.SpinMax = Max;
  FEditorProps.SpinDigits = Digits;
}

void TQorGrid::SetFloatSpinProps(double Min, double Max, int Precision, double Step, int Length) {
  FEditorProps.FloatMin = Min;
  FEditorProps.FloatMax = Max;
  FEditorProps.FloatPrecision = Precision;
  FEditorProps.FloatStep = Step;
  FEditorProps.FloatLength = Length;
}

void TQorGrid::ClearComboItems() {
  FEditorProps.ComboItems.clear();
  FEditorProps.ComboObjects.clear();
  FEditorProps.ComboIndex = -1;
}

void TQorGrid::AddComboItem(const std::string& Text, int Code) {
  FEditorProps.ComboItems.emplace_back(Text, Code);
  FEditorProps.ComboObjects.push_back(nullptr);
}

void TQorGrid::AddComboObject(const std::string& Text, void* Object) {
  FEditorProps.ComboItems.emplace_back(Text, static_cast<int>(FEditorProps.ComboItems.size()));
  FEditorProps.ComboObjects.push_back(Object);
}

std::string TQorGrid::EditorText() const {
  if (auto* line = qobject_cast<QLineEdit*>(FEditor)) return QStringToAnsi(line->text());
  if (auto* box = dynamic_cast<TGridEditBtn*>(FEditor)) return QStringToAnsi(box->Line()->text());
  if (auto* button = qobject_cast<QPushButton*>(FEditor)) return QStringToAnsi(button->text());
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(FEditor)) return QStringToAnsi(spin->text());
  if (auto* combo = qobject_cast<QComboBox*>(FEditor)) return QStringToAnsi(combo->currentText());
  return {};
}

void TQorGrid::SetEditorText(const std::string& Text) {
  const QString text = AnsiToQString(Text);
  FSpinning = true;
  if (auto* line = qobject_cast<QLineEdit*>(FEditor)) {
    line->setText(text);
  } else if (auto* edit = dynamic_cast<TGridEditBtn*>(FEditor)) {
    edit->Line()->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(FEditor)) {
    button->setText(text);
  } else if (auto* box = qobject_cast<QSpinBox*>(FEditor)) {
    box->setValue(text.trimmed().toInt());
  } else if (auto* fbox = qobject_cast<QDoubleSpinBox*>(FEditor)) {
    fbox->setValue(fbox->locale().toDouble(text.trimmed()));
  } else if (auto* combo = qobject_cast<QComboBox*>(FEditor)) {
    if (combo->isEditable()) combo->setEditText(text);
  }
  FSpinning = false;
}

void TQorGrid::SetEditorColor(const QColor& Color) {
  if (FEditor == nullptr) return;
  QPalette palette = FEditor->palette();
  palette.setColor(QPalette::Base, Color);
  palette.setColor(QPalette::Window, Color);
  FEditor->setPalette(palette);
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(FEditor)) {
    if (auto* line = spin->findChild<QLineEdit*>()) line->setPalette(palette);
  }
  if (auto* combo = qobject_cast<QComboBox*>(FEditor)) {
    if (combo->lineEdit() != nullptr) combo->lineEdit()->setPalette(palette);
  }
  if (auto* box = dynamic_cast<TGridEditBtn*>(FEditor)) box->Line()->setPalette(palette);
}

QString TQorGrid::EditorQText() const {
  if (auto* line = qobject_cast<QLineEdit*>(FEditor)) return line->text();
  if (auto* box = dynamic_cast<TGridEditBtn*>(FEditor)) return box->Line()->text();
  if (auto* combo = qobject_cast<QComboBox*>(FEditor)) return combo->currentText();
  return {};
}

void TQorGrid::MarkCodePageRefusal(const QString& Text) {
  if (FEditor == nullptr) return;
  const std::string why = CodePageRefusal(Text);
  if (why.empty()) {
    // Taken again: the editor's own look, which the owner's handler may then mark its way.
    FCodePageMarked = false;
    FEditor->setToolTip({});
    SetEditorColor(QApplication::palette(FEditor).color(QPalette::Base));
    return;
  }
  FCodePageMarked = true;
  FEditor->setToolTip(
      AnsiToQString("The text " + why + "; the cell keeps \"" + FEditStartText + "\""));
  SetEditorColor(QColor(0xFF, 0xC0, 0xC0));
}

bool TQorGrid::ValidateEditor() {
  if (FEditor == nullptr) return true;
  // Refused whatever the owner would say: the cell keeps what it held.
  if (!CharactersWithoutCodePage(EditorQText()).isEmpty()) return false;
  if (!OnCellValidate) return true;
  std::string text = EditorText();
  bool valid = true;
  ForgetMeasures();
  if (!Guard([&] { OnCellValidate(FEditCol, FEditRow, text, valid); })) return false;
  if (valid && FEditor != nullptr && text != EditorText()) SetEditorText(text);
  return valid;
}

void TQorGrid::CancelEditor() {
  QWidget* editor = FEditor;
  if (editor == nullptr) return;
  const int col = FEditCol;
  const int row = FEditRow;
  if (EditorText() != FEditStartText) {
    if (OnEditChange) Guard([&] { OnEditChange(col, row, FEditStartText); });
    // What the cell holds again: the edit changed nothing.
    if (FEditor == editor) SetEditorText(FEditStartText);
  }
  emit FDelegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  RepaintCell(col, row);
}

void TQorGrid::PasteText(const std::string& Text) {
  const int startCol = CurrentCol();
  const int startRow = CurrentRow();
  if (startCol < 0 || startRow < 0 || !OnClipboardAfterPasteCell) return;
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin <= Text.size()) {
    size_t end = Text.find('\n', begin);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    begin = end + 1;
  }
  // The line break after the last line ends it; it starts no empty line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  FPasting = true;
  ForgetMeasures();
  const int startShown = DisplRowIndex(startRow);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Rows a collapsed node hides take nothing.
    const int row = RealRowIndex(startShown + static_cast<int>(i));
    if (row < 0 || row >= FRowCount) break;
    size_t from = 0;
    for (int col = startCol;; ++col) {
      size_t tab = lines[i].find('\t', from);
      const std::string cell =
          lines[i].substr(from, tab == std::string::npos ? std::string::npos : tab - from);
      if (col < FColCount && CanEditCell(col, row)) {
        Guard([&] { OnClipboardAfterPasteCell(col, row, cell); });
      }
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
  }
  FPasting = false;
  RepaintAll();
}

QModelIndex TQorGrid::IndexOf(int Col, int Row) const {
  const int row = ModelRow(Row);
  if (row < 0) return {};
  const QAbstractItemModel* model = FProxy != nullptr ? static_cast<QAbstractItemModel*>(FProxy)
                                                      : static_cast<QAbstractItemModel*>(FModel);
  return model->index(row, Col - FFixedCols);
}

void TQorGrid::InsertCol(int At) {
  At = std::clamp(At, 0, FColCount);
  FObjects.insert(FObjects.begin() + At, std::vector<void*>());
  FColWidths.insert(FColWidths.begin() + At, -1);
  if (static_cast<size_t>(At) <= FFitPending.size())
    FFitPending.insert(FFitPending.begin() + At, -1);
  ++FColCount;
  Changed();
}

void TQorGrid::RemoveCol(int At) {
  if (At < 0 || At >= FColCount) return;
  FObjects.erase(FObjects.begin() + At);
  FColWidths.erase(FColWidths.begin() + At);
  if (static_cast<size_t>(At) < FFitPending.size()) FFitPending.erase(FFitPending.begin() + At);
  --FColCount;
  Changed();
}

void TQorGrid::RepaintCell(int Col, int Row) {
  ForgetMeasures();
  if (FView == nullptr) return;
  if (Row < FFixedRows) {
    FView->horizontalHeader()->viewport()->update();
    return;
  }
  if (Col < FFixedCols) {
    FView->verticalHeader()->viewport()->update();
    return;
  }
  const QModelIndex index = IndexOf(Col, Row);
  if (index.isValid()) FView->update(index);
}

void TQorGrid::RepaintRow(int Row) {
  ForgetMeasures();
  RedrawRow(Row);
}

void TQorGrid::RedrawRow(int Row) {
  if (FView == nullptr) return;
  if (Row < FFixedRows) {
    FView->horizontalHeader()->viewport()->update();
    return;
  }
  const int row = ModelRow(Row);
  if (row < 0) return;
  const int y = FView->rowViewportPosition(row);
  FView->viewport()->update(0, y, FView->viewport()->width(), FView->rowHeight(row));
  if (FFixedCols > 0) FView->verticalHeader()->viewport()->update();
}

void TQorGrid::RepaintCol(int Col) {
  ForgetMeasures();
  if (FView == nullptr) return;
  if (Col < FFixedCols) {
    FView->verticalHeader()->viewport()->update();
    return;
  }
  const int x = FView->columnViewportPosition(Col - FFixedCols);
  FView->viewport()->update(x, 0, FView->columnWidth(Col - FFixedCols),
                            FView->viewport()->height());
}

void TQorGrid::RepaintAll() {
  ForgetMeasures();
  Redraw();
}

void TQorGrid::Redraw() {
  if (FView == nullptr) return;
  FView->viewport()->update();
  FView->horizontalHeader()->viewport()->update();
  FView->verticalHeader()->viewport()->update();
}

int TQorGrid::SelectionTopRow() const {
  // Without a view only a current cell made by code can be selected.
  if (FView == nullptr) return CurrentRow();
  const QItemSelection selection = FView->selectionModel()->selection();
  int top = -1;
  for (const QItemSelectionRange& range : selection) {
    if (top < 0 || range.top() < top) top = range.top();
  }
  if (top >= 0) return GridRow(top);
  return CurrentRow();
}

void TQorGrid::SetSelectionMixer(bool On, int Factor, const QColor& Text) {
  FMixSelection = On;
  FMixFactor = std::clamp(Factor, 0, 100);
  FMixText = Text;
  Redraw();
}

void* TQorGrid::GetObject(int Col, int Row) const {
  if (Col < 0 || Col >= FColCount || Row < 0 || Row >= FRowCount) return nullptr;
  const auto& column = FObjects[static_cast<size_t>(Col)];
  return static_cast<size_t>(Row) < column.size() ? column[static_cast<size_t>(Row)] : nullptr;
}

void TQorGrid::SetObject(int Col, int Row, void* Object) {
  if (Col < 0 || Col >= FColCount || Row < 0 || Row >= FRowCount) return;
  auto& column = FObjects[static_cast<size_t>(Col)];
  if (static_cast<size_t>(Row) >= column.size()) {
    if (Object == nullptr) return;
    // A column that holds objects in its fixed rows alone (the binders' field numbers) takes no
    // slot for each row of a large grid.
    column.resize(static_cast<size_t>(Row < FFixedRows ? Row + 1 : FRowCount), nullptr);
  }
  void*& slot = column[static_cast<size_t>(Row)];
  if (slot == Object) return;
  slot = Object;
  ForgetMeasures();
}

void TQorGrid::ClearObjects() {
  ForgetMeasures();
  for (auto& column : FObjects) std::vector<void*>().swap(column);
}

void TQorGrid::SetDefaultColWidth(int Width) {
  FDefaultColWidth = Width;
  if (FView != nullptr) FView->horizontalHeader()->setDefaultSectionSize(Width);
  ApplyColWidths();
}

int TQorGrid::ColWidth(int Col) const {
  // A fit that waits for the view is its width.
  if (FView == nullptr && Col >= 0 && static_cast<size_t>(Col) < FFitPending.size() &&
      FFitPending[static_cast<size_t>(Col)] >= 0) {
    View();
  }
  return StoredColWidth(Col);
}

int TQorGrid::StoredColWidth(int Col) const {
  if (Col < 0 || Col >= FColCount) return FDefaultColWidth;
  int width = FColWidths[static_cast<size_t>(Col)];
  return width < 0 ? FDefaultColWidth : width;
}

void TQorGrid::SetColWidth(int Col, int Width) {
  if (Col < 0 || Col >= FColCount) return;
  // A width set stands: no waiting fit replaces it.
  if (static_cast<size_t>(Col) < FFitPending.size()) FFitPending[static_cast<size_t>(Col)] = -1;
  FColWidths[static_cast<size_t>(Col)] = std::max(Width, 0);
  if (FView == nullptr) return;
  if (Col < FFixedCols) {
    FixRowHeaderWidth(FView->verticalHeader(), StoredColWidth(Col));
  } else {
    FView->horizontalHeader()->resizeSection(Col - FFixedCols, StoredColWidth(Col));
  }
}

void TQorGrid::ApplyColWidths() {
  if (FView == nullptr) return;
  if (FFixedCols > 0) FixRowHeaderWidth(FView->verticalHeader(), StoredColWidth(0));
  for (int col = FFixedCols; col < FColCount; ++col) {
    FView->horizontalHeader()->resizeSection(col - FFixedCols, StoredColWidth(col));
  }
}

void TQorGrid::MeasureColumns(const std::vector<int>& Cols) {
  // A proportional font may draw a shorter text wider, so a few of the longest are measured;
  // the rest can not be wider by more than that slack.
  constexpr size_t kCandidates = 4;
  using TLongest = std::array<std::pair<size_t, std::string>, kCandidates>;
  std::vector<TLongest> longest(Cols.size());
  // Row by row: a row's cells share its records, which a column-wise walk over a large grid
  // would fetch from memory once per column.
  for (int row : RowsToMeasure()) {
    for (size_t i = 0; i < Cols.size(); ++i) {
      std::string text = CellText(Cols[i], row);
      TLongest& column = longest[i];
      if (text.size() <= column.back().first) continue;
      column.back() = {text.size(), std::move(text)};
      std::sort(column.begin(), column.end(),
                [](const auto& a, const auto& b) { return a.first > b.first; });
    }
  }
  const QFontMetrics body(FView->font());
  const QFontMetrics header(FView->horizontalHeader()->font());
  // The fixed column is the row header, which draws the current row's text bold.
  QFont boldFont = FView->verticalHeader()->font();
  boldFont.setBold(true);
  const QFontMetrics rowHeader(boldFont);
  // One font measures once: shaping a text is most of a fit.
  const bool oneFont = FView->font() == FView->horizontalHeader()->font();
  FMeasuredWidths.resize(static_cast<size_t>(FColCount), -1);
  for (size_t i = 0; i < Cols.size(); ++i) {
    int width = 0;
    for (const auto& [length, text] : longest[i]) {
      if (length == 0) break;
      const QString shown = AnsiToQString(text);
      width = std::max(width, body.horizontalAdvance(shown));
      if (!oneFont) width = std::max(width, header.horizontalAdvance(shown));
      if (Cols[i] < FFixedCols) width = std::max(width, rowHeader.horizontalAdvance(shown));
    }
    FMeasuredWidths[static_cast<size_t>(Cols[i])] = width;
  }
}

std::vector<int> TQorGrid::RowsToMeasure() const {
  // A large grid is fitted to what it shows, so that opening a large file costs what the screen
  // holds, not a formatted text of every cell.
  constexpr int kMeasureEveryRowUpTo = 1000;
  std::vector<int> rows;
  if (FRowCount <= kMeasureEveryRowUpTo) {
    rows.resize(static_cast<size_t>(std::max(FRowCount, 0)));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
  }
  for (int row = 0; row < FFixedRows; ++row) rows.push_back(row);
  const int viewRows = ViewRowCount();
  const int height = FView->viewport()->height();
  const int first = std::max(FView->rowAt(0), 0);
  int last = FView->rowAt(height - 1);
  // Before the view has its size: a screenful of the window's default height and then some.
  if (last < first) last = first + std::max(height / std::max(FRowHeight, 1), 100);
  last = std::min(last, viewRows - 1);
  for (int shown = first; shown <= last; ++shown) {
    const int row = GridRow(shown);
    if (row >= FFixedRows && row < FRowCount) rows.push_back(row);
  }
  return rows;
}

void TQorGrid::AutoSizeColumn(int Col, int Padding) {
  if (Col < 0 || Col >= FColCount) return;
  FitColumns({Col}, Padding);
}

void TQorGrid::AutoSizeColumns(int Padding) {
  std::vector<int> cols(static_cast<size_t>(FColCount));
  std::iota(cols.begin(), cols.end(), 0);
  FitColumns(cols, Padding);
}

void TQorGrid::FitColumns(const std::vector<int>& Cols, int Padding) {
  // A grid of a few columns fits them all; a wide one (a column for each device) fits what the
  // screen shows, the rest as they are scrolled into view.
  constexpr int kFitEveryColumnUpTo = 64;
  if (FColCount <= kFitEveryColumnUpTo && FView != nullptr) {
    FitColumnsNow(Cols, Padding);
    return;
  }
  // Without a view the fit waits for it: its fonts measure.
  FFitPending.resize(static_cast<size_t>(FColCount), -1);
  for (int col : Cols) FFitPending[static_cast<size_t>(col)] = Padding;
  FitPendingInView();
}

void TQorGrid::FitPendingInView() {
  if (FFitPending.empty() || FView == nullptr) return;
  FFitPending.resize(static_cast<size_t>(FColCount), -1);
  // Fitted columns may leave room for more: until none in view waits.
  for (int round = 0; round < 16; ++round) {
    const int width = FView->viewport()->width();
    int first = std::max(FView->columnAt(0), 0);
    int last = FView->columnAt(width - 1);
    // Before the view has its size: a screenful of the window's default width and then some.
    if (last < first) last = first + std::max(width, 1000) / std::max(FDefaultColWidth, 16) + 8;
    std::vector<int> cols;
    for (int col = 0; col < FColCount; ++col) {
      const bool inView =
          col < FFixedCols || (col - FFixedCols >= first && col - FFixedCols <= last);
      if (!inView || FFitPending[static_cast<size_t>(col)] < 0) continue;
      cols.push_back(col);
    }
    if (cols.empty()) return;
    for (int col : cols) {
      const int padding = std::exchange(FFitPending[static_cast<size_t>(col)], -1);
      FitColumnsNow({col}, padding);
    }
  }
}

void TQorGrid::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FitPendingInView();
}

void TQorGrid::FitColumnsNow(const std::vector<int>& Cols, int Padding) {
  const QFont& font = FView->font();
  const QFont& headerFont = FView->horizontalHeader()->font();
  if (font != FMeasuredFont || headerFont != FMeasuredHeaderFont) {
    ForgetMeasures(true);
    FMeasuredFont = font;
    FMeasuredHeaderFont = headerFont;
  }
  FMeasuredWidths.resize(static_cast<size_t>(FColCount), -1);
  // Outside a reorder every fit measures, so that a slip of an owner that changed texts without
  // telling the grid lasts only until the next fit; inside one the measures stand unless told.
  std::vector<int> stale;
  for (int col : Cols) {
    if (FReorderCount == 0 || FMeasuredWidths[static_cast<size_t>(col)] < 0) stale.push_back(col);
  }
  if (!stale.empty()) MeasureColumns(stale);
  for (int col : Cols) {
    int width = FMeasuredWidths[static_cast<size_t>(col)] + 12 + Padding;
    if (FMaxFittedWidth > 0) width = std::min(width, FMaxFittedWidth);
    if (OnUpdateColumnSize) {
      int wanted = width;
      if (Guard([&] { OnUpdateColumnSize(col, wanted); })) width = wanted;
    }
    SetColWidth(col, std::max(width, 16));
  }
}

void TQorGrid::EndRowReorder() {
  if (FReorderCount > 0) --FReorderCount;
}

void TQorGrid::ForgetMeasures(bool Always) {
  if (FReorderCount > 0 && !Always) return;
  std::fill(FMeasuredWidths.begin(), FMeasuredWidths.end(), -1);
}

void TQorGrid::SetDefaultRowHeight(int Height) {
  FRowHeight = Height;
  if (FView != nullptr) FView->verticalHeader()->setDefaultSectionSize(Height);
}

void TQorGrid::FinishEditing() {
  if (FView != nullptr) FView->FinishEditing();
}

void TQorGrid::ShowSearchFooter() {
  // Made when first asked for: most grids are never searched.
  if (FFooter == nullptr) {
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
    layout()->addWidget(FFooter);
    connect(close, &QToolButton::clicked, this, [this] { HideSearchFooter(); });
    connect(next, &QToolButton::clicked, this, [this] { Find(FSearchEdit->text(), true); });
    connect(prev, &QToolButton::clicked, this, [this] { Find(FSearchEdit->text(), false); });
    connect(FSearchEdit, &QLineEdit::returnPressed, this,
            [this] { Find(FSearchEdit->text(), true); });
  }
  FFooter->show();
  FSearchEdit->setFocus();
}

void TQorGrid::HideSearchFooter() {
  if (FFooter != nullptr) FFooter->hide();
}

bool TQorGrid::IsSearchFooterVisible() const {
  return FFooter != nullptr && !FFooter->isHidden();
}

int TQorGrid::CurrentCol() const {
  if (FView == nullptr) return FWaitingCurrentRow >= 0 ? FWaitingCurrentCol : -1;
  QModelIndex index = FView->currentIndex();
  return index.isValid() ? index.column() + FFixedCols : -1;
}

int TQorGrid::CurrentRow() const {
  if (FView == nullptr) return FWaitingCurrentRow;
  QModelIndex index = FView->currentIndex();
  return index.isValid() ? GridRow(index.row()) : -1;
}

void TQorGrid::SetCurrentCell(int Col, int Row) {
  QModelIndex index = IndexOf(Col, Row);
  if (!index.isValid()) return;
  const int oldCol = CurrentCol();
  const int oldRow = CurrentRow();
  if (oldCol >= 0 && (oldCol != Col || oldRow != Row)) {
    if (FView != nullptr && FView->IsEditing() && !ValidateEditor()) return;
    if (!AllowCellChange(oldCol, oldRow, Col, Row)) return;
  }
  View()->setCurrentIndex(index);
}

void TQorGrid::ScrollToCell(int Col, int Row, bool Centre) {
  QModelIndex index = IndexOf(Col, Row);
  if (index.isValid() && FView == nullptr) {
    // Scrolled when the view is made, laid out as it shows.
    FWaitingScroll = {Col, Row, Centre};
    return;
  }
  if (index.isValid()) {
    FView->scrollTo(
        index, Centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
  }
}

bool TQorGrid::Find(const QString& Text, bool Forward) {
  const int cols = FColCount - FFixedCols;
  // Only the shown rows: a hidden cell can not become the current one.
  const int rows = ViewRowCount();
  if (Text.isEmpty() || cols <= 0 || rows <= 0) return false;
  const long long total = static_cast<long long>(cols) * rows;
  long long start = -1;
  if (CurrentRow() >= 0) {
    start = static_cast<long long>(ModelRow(CurrentRow())) * cols + (CurrentCol() - FFixedCols);
  } else if (!Forward) {
    start = total;
  }
  const long long step = Forward ? 1 : -1;
  for (long long n = 1; n <= total; ++n) {
    long long cell = start + step * n;
    if (cell < 0 || cell >= total) break;
    const int col = static_cast<int>(cell % cols) + FFixedCols;
    const int row = GridRow(static_cast<int>(cell / cols));
    if (AnsiToQString(DisplayText(col, row)).contains(Text, Qt::CaseInsensitive)) {
      SetCurrentCell(col, row);
      ScrollToCell(col, row, false);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Nodes

void TQorGrid::AddNode(int Row, int Span) {
  if (Row < FFixedRows || Row >= FRowCount || Span < 1) return;
  Span = std::min(Span, FRowCount - Row);
  FNodes[Row] = TNode{Span, true};
  NodesChanged();
}

void TQorGrid::RemoveNode(int Row) {
  if (FNodes.erase(Row) != 0) NodesChanged();
}

void TQorGrid::ClearNodes() {
  if (FNodes.empty()) return;
  FNodes.clear();
  NodesChanged();
}

int TQorGrid::NodeSpan(int Row) const {
  auto it = FNodes.find(Row);
  return it == FNodes.end() ? 0 : it->second.Span;
}

bool TQorGrid::IsNodeExpanded(int Row) const {
  auto it = FNodes.find(Row);
  return it != FNodes.end() && it->second.Expanded;
}

void TQorGrid::ExpandNode(int Row) {
  SetNodeExpanded(Row, true, false);
}

void TQorGrid::ContractNode(int Row) {
  SetNodeExpanded(Row, false, false);
}

void TQorGrid::ExpandAll() {
  BeginUpdate();
  for (auto& [row, node] : FNodes) node.Expanded = true;
  NodesChanged();
  EndUpdate();
}

void TQorGrid::ContractAll() {
  BeginUpdate();
  for (auto& [row, node] : FNodes) node.Expanded = false;
  NodesChanged();
  EndUpdate();
}

void TQorGrid::ToggleNode(int Row) {
  if (!IsNode(Row)) return;
  FinishEditing();
  SetNodeExpanded(Row, !IsNodeExpanded(Row), true);
}

void TQorGrid::SetNodeExpanded(int Row, bool Expanded, bool Fire) {
  auto it = FNodes.find(Row);
  if (it == FNodes.end() || it->second.Expanded == Expanded) return;
  const int shown = DisplRowIndex(Row);
  const int hidden = it->second.Span - 1;
  // A collapsed node inside this one keeps its rows hidden: fewer rows change than the span says.
  bool nested = false;
  for (auto inner = std::next(it); inner != FNodes.end() && inner->first < Row + it->second.Span;
       ++inner) {
    nested = nested || !inner->second.Expanded;
  }
  if (FUpdateCount > 0 || shown < 0 || hidden == 0 || nested) {
    // Inside an update (or under a collapsed node) the outermost EndUpdate resets the view.
    it->second.Expanded = Expanded;
    NodesChanged();
  } else {
    // Outside one the view keeps its current cell and scroll position.
    const int first = shown - FFixedRows + 1;
    if (Expanded) {
      FModel->BeginInsert(first, first + hidden - 1);
      it->second.Expanded = true;
      FHiddenDirty = true;
      FModel->EndInsert();
    } else {
      FModel->BeginRemove(first, first + hidden - 1);
      it->second.Expanded = false;
      FHiddenDirty = true;
      FModel->EndRemove();
    }
    if (FView != nullptr) FView->verticalHeader()->viewport()->update();
  }
  if (!Fire) return;
  if (Expanded && OnExpandNode) Guard([&] { OnExpandNode(shown, Row); });
  if (!Expanded && OnContractNode) Guard([&] { OnContractNode(shown, Row); });
}

void TQorGrid::NodesChanged() {
  FHiddenDirty = true;
  Changed();
}

void TQorGrid::EnsureHidden() const {
  if (!FHiddenDirty) return;
  FHiddenDirty = false;
  FHidden.clear();
  int total = 0;
  int end = 0;  // rows before it are covered by a collapsed node already
  for (const auto& [row, node] : FNodes) {
    if (node.Expanded || node.Span <= 1) continue;
    // Overlapping nodes: the part an earlier collapsed node hides counts once.
    const int first = std::max(row + 1, end);
    const int last = row + node.Span;  // one past
    if (first >= last) continue;
    total += last - first;
    FHidden.push_back(THidden{first, last - first, total});
    end = last;
  }
}

int TQorGrid::ShownRowCount() const {
  EnsureHidden();
  return FRowCount - (FHidden.empty() ? 0 : FHidden.back().HiddenThrough);
}

int TQorGrid::DisplRowIndex(int Row) const {
  EnsureHidden();
  if (FHidden.empty() || Row < 0) return Row;
  // The last hidden range that starts at or before Row.
  auto it = std::upper_bound(FHidden.begin(), FHidden.end(), Row,
                             [](int R, const THidden& H) { return R < H.First; });
  if (it == FHidden.begin()) return Row;
  --it;
  if (Row < it->First + it->Count) return -1;
  return Row - it->HiddenThrough;
}

int TQorGrid::RealRowIndex(int ShownRow) const {
  EnsureHidden();
  if (FHidden.empty() || ShownRow < 0) return ShownRow;
  // The last hidden range whose gap opens at or before ShownRow.
  auto it = std::upper_bound(FHidden.begin(), FHidden.end(), ShownRow, [](int S, const THidden& H) {
    return S < H.First - (H.HiddenThrough - H.Count);
  });
  if (it == FHidden.begin()) return ShownRow;
  --it;
  return ShownRow + it->HiddenThrough;
}

int TQorGrid::SourceRow(int Row) const {
  if (Row < FFixedRows) return -1;
  const int shown = DisplRowIndex(Row);
  return shown < 0 ? -1 : shown - FFixedRows;
}

int TQorGrid::SourceGridRow(int SourceRow) const {
  return RealRowIndex(SourceRow + FFixedRows);
}

int TQorGrid::ModelRow(int Row) const {
  const int row = SourceRow(Row);
  if (FProxy == nullptr || row < 0) return row;
  return FProxy->mapFromSource(FModel->index(row, 0)).row();
}

int TQorGrid::GridRow(int ModelRow) const {
  if (FProxy == nullptr) return SourceGridRow(ModelRow);
  const QModelIndex source = FProxy->mapToSource(FProxy->index(ModelRow, 0));
  return source.isValid() ? SourceGridRow(source.row()) : -1;
}

int TQorGrid::ViewRowCount() const {
  return FProxy != nullptr ? FProxy->rowCount() : ShownRowCount() - FFixedRows;
}

// ---------------------------------------------------------------------------------------------
// Sorting and filter lists

namespace {

class TQorGridProxy : public QSortFilterProxyModel {
 public:
  TQorGridProxy(TQorGrid& Grid, QObject* Parent) : QSortFilterProxyModel(Parent), FGrid(Grid) {}
  // Filtering and sorting again, so rows a filter lets back in take their sorted places.
  void FiltersChanged() { invalidate(); }

 protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex&) const override {
    return FGrid.AcceptsRow(SourceRow);
  }
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override {
    return FGrid.RowLess(Left.column() + FGrid.FixedCols(), Left.row(), Right.row());
  }

 private:
  TQorGrid& FGrid;
};

constexpr int kFilterButtonWidth = 16;

// The column headers with their filter buttons: a press on a button opens the column's list,
// any other click goes on to sorting.
class TQorGridColumnHeader : public QHeaderView {
 public:
  TQorGridColumnHeader(TQorGrid& Grid, QWidget* Parent)
      : QHeaderView(Qt::Horizontal, Parent), FGrid(Grid) {
    setSectionsClickable(true);
    setHighlightSections(true);
  }

 protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override {
    const int col = LogicalIndex + FGrid.FixedCols();
    if (!FGrid.HasColumnFilterList(col)) {
      QHeaderView::paintSection(Painter, Rect, LogicalIndex);
      return;
    }
    // The caption and sort mark keep clear of the button.
    const QRect button = ButtonRect(Rect);
    QHeaderView::paintSection(Painter, Rect.adjusted(0, 0, -button.width(), 0), LogicalIndex);
    Painter->save();
    Painter->setClipRect(Rect);
    QStyleOptionToolButton option;
    option.initFrom(this);
    option.rect = button.adjusted(1, 2, -1, -2);
    option.state |= QStyle::State_Raised | QStyle::State_AutoRaise;
    // A column that filters shows it in the highlight colour.
    if (FGrid.IsColumnFiltered(col)) {
      option.palette.setColor(QPalette::Button, palette().color(QPalette::Highlight));
      option.palette.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
      Painter->fillRect(option.rect, palette().color(QPalette::Highlight));
    }
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, Painter, this);
    option.rect = option.rect.adjusted(2, 3, -2, -3);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, Painter, this);
    Painter->restore();
  }
  void mousePressEvent(QMouseEvent* Event) override {
    const QPoint at = Event->position().toPoint();
    const int section = logicalIndexAt(at);
    if (Event->button() == Qt::LeftButton && section >= 0) {
      const int col = section + FGrid.FixedCols();
      const QRect rect(sectionViewportPosition(section), 0, sectionSize(section), height());
      if (FGrid.HasColumnFilterList(col) && ButtonRect(rect).contains(at)) {
        FGrid.ShowFilterList(col);
        Event->accept();
        return;
      }
    }
    QHeaderView::mousePressEvent(Event);
  }

 private:
  static QRect ButtonRect(const QRect& Section) {
    return QRect(Section.right() - kFilterButtonWidth + 1, Section.top(), kFilterButtonWidth,
                 Section.height());
  }
  TQorGrid& FGrid;
};

// A number's text as a number; false when it is none.
bool TextNumber(const std::string& Text, double& Value) {
  bool ok = false;
  Value =
      QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())).trimmed().toDouble(&ok);
  return ok;
}

}  // namespace

void TQorGrid::SetSortFilter(bool On) {
  if (On == (FProxy != nullptr)) return;
  FinishEditing();
  FFilters.clear();
  if (On) {
    FProxy = new TQorGridProxy(*this, this);
    FProxy->setSourceModel(FModel);
    FProxy->setDynamicSortFilter(false);
  }
  // A view made later takes the proxy and its header itself.
  if (FView != nullptr) SetViewModel(true);
  if (!On) {
    delete FProxy;
    FProxy = nullptr;
  }
  if (FView == nullptr) return;
  QHeaderView* header = FView->horizontalHeader();
  header->setVisible(FFixedRows > 0);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setDefaultSectionSize(FDefaultColWidth);
  ApplyColWidths();
}

void TQorGrid::SetViewModel(bool NewHeader) {
  if (FProxy != nullptr) {
    FView->setModel(FProxy);
    auto* header = new TQorGridColumnHeader(*this, FView);
    FView->setHorizontalHeader(header);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int Section) { HeaderClicked(Section); });
    return;
  }
  FView->setModel(FModel);
  if (!NewHeader) return;
  FView->setHorizontalHeader(new QHeaderView(Qt::Horizontal, FView));
  FView->horizontalHeader()->setSectionsClickable(true);
  FView->horizontalHeader()->setHighlightSections(true);
}

void TQorGrid::HeaderClicked(int Section) {
  const int col = Section + FFixedCols;
  if (!CanSortColumn(col)) return;
  SortByColumn(col, !(SortColumn() == col && SortAscending()));
}

bool TQorGrid::CanSortColumn(int Col) const {
  if (FProxy == nullptr || Col < FFixedCols || Col >= FColCount || !OnCanSort) return false;
  bool can = false;
  return Guard([&] { OnCanSort(Col, can); }) && can;
}

bool TQorGrid::HasColumnFilterList(int Col) const {
  if (FProxy == nullptr || Col < FFixedCols || Col >= FColCount || !OnGetColumnFilter) {
    return false;
  }
  bool has = false;
  return Guard([&] { OnGetColumnFilter(Col, has); }) && has;
}

void TQorGrid::SortByColumn(int Col, bool Ascending) {
  if (FProxy == nullptr) return;
  FinishEditing();
  const Qt::SortOrder order = Ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
  QHeaderView* header = View()->horizontalHeader();
  if (Col < FFixedCols || Col >= FColCount) {
    FProxy->sort(-1);
    header->setSortIndicatorShown(false);
    return;
  }
  FProxy->sort(Col - FFixedCols, order);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(Col - FFixedCols, order);
}

int TQorGrid::SortColumn() const {
  if (FProxy == nullptr || FProxy->sortColumn() < 0) return -1;
  return FProxy->sortColumn() + FFixedCols;
}

bool TQorGrid::SortAscending() const {
  return FProxy == nullptr || FProxy->sortOrder() == Qt::AscendingOrder;
}

bool TQorGrid::RowLess(int Col, int LeftRow, int RightRow) const {
  const std::string left = DisplayText(Col, SourceGridRow(LeftRow));
  const std::string right = DisplayText(Col, SourceGridRow(RightRow));
  TGridSortStyle style = ssAlphaNoCase;
  if (OnGetSortStyle) Guard([&] { OnGetSortStyle(Col, style); });
  if (style == ssNumeric) {
    double a = 0;
    double b = 0;
    const bool numberA = TextNumber(left, a);
    const bool numberB = TextNumber(right, b);
    if (numberA != numberB) return numberB;
    if (numberA) return a < b;
  }
  if (style == ssAlphabetic) return left < right;
  return AnsiToQString(left).compare(AnsiToQString(right), Qt::CaseInsensitive) < 0;
}

bool TQorGrid::AcceptsRow(int Row) const {
  for (const auto& [col, value] : FFilters) {
    if (DisplayText(col, SourceGridRow(Row)) != value) return false;
  }
  return true;
}

std::vector<std::string> TQorGrid::FilterValues(int Col) const {
  std::vector<std::string> values;
  if (Col < 0 || Col >= FColCount) return values;
  std::vector<int> rows;
  for (int row = FFixedRows; row < FRowCount; ++row) {
    std::string text = DisplayText(Col, row);
    if (std::find(values.begin(), values.end(), text) != values.end()) continue;
    values.push_back(std::move(text));
    rows.push_back(row - FFixedRows);
  }
  // Sorted as the column sorts, through the rows that first show each text.
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t A, size_t B) { return RowLess(Col, rows[A], rows[B]); });
  std::vector<std::string> sorted;
  sorted.reserve(values.size());
  for (size_t i : order) sorted.push_back(std::move(values[i]));
  return sorted;
}

void TQorGrid::SetColumnFilter(int Col, const std::string& Value) {
  if (FProxy == nullptr || Col < 0 || Col >= FColCount) return;
  FinishEditing();
  FFilters[Col] = Value;
  static_cast<TQorGridProxy*>(FProxy)->FiltersChanged();
  View()->horizontalHeader()->viewport()->update();
}

void TQorGrid::ClearColumnFilter(int Col) {
  if (FProxy == nullptr || FFilters.erase(Col) == 0) return;
  FinishEditing();
  static_cast<TQorGridProxy*>(FProxy)->FiltersChanged();
  View()->horizontalHeader()->viewport()->update();
}

void TQorGrid::ResetFilters() {
  if (FProxy == nullptr || FFilters.empty()) return;
  FinishEditing();
  FFilters.clear();
  static_cast<TQorGridProxy*>(FProxy)->FiltersChanged();
  View()->horizontalHeader()->viewport()->update();
}

QMenu* TQorGrid::ShowFilterList(int Col) {
  if (!HasColumnFilterList(Col)) return nullptr;
  delete FFilterMenu;
  FFilterMenu = new QMenu(this);
  FFilterMenu->setObjectName(QStringLiteral("filterList"));
  QAction* all = FFilterMenu->addAction(QStringLiteral("(All)"));
  connect(all, &QAction::triggered, this, [this, Col] { ClearColumnFilter(Col); });
  for (const std::string& value : FilterValues(Col)) {
    QAction* item = FFilterMenu->addAction(AnsiToQString(value));
    item->setCheckable(true);
    const auto filter = FFilters.find(Col);
    item->setChecked(filter != FFilters.end() && filter->second == value);
    connect(item, &QAction::triggered, this, [this, Col, value] { SetColumnFilter(Col, value); });
  }
  QHeaderView* header = View()->horizontalHeader();
  const int section = Col - FFixedCols;
  const QPoint at(header->sectionViewportPosition(section), header->height());
  FFilterMenu->popup(header->viewport()->mapToGlobal(at));
  return FFilterMenu;
}

// ---------------------------------------------------------------------------------------------
// Advance after Enter, and the ellipsis button

void TQorGrid::AutoAdvance(int Col, int Row) {
  if (!OnAutoAdvance) return;
  const int cols = FColCount - FFixedCols;
  const int shown = ShownRowCount();
  if (cols <= 0 || shown <= FFixedRows) return;
  int newCol = Col + 1;
  int newRow = Row;
  if (newCol >= FColCount) {
    newCol = FFixedCols;
    const int next = DisplRowIndex(Row) + 1;
    newRow = next < shown ? RealRowIndex(next) : FFixedRows;
  }
  bool allow = true;
  if (!Guard([&] { OnAutoAdvance(Row, Col, newRow, newCol, allow); }) || !allow) return;
  if (CurrentCol() == Col && CurrentRow() == Row) SetCurrentCell(newCol, newRow);
}

bool TQorGrid::EditNextCell(int Col, int Row, bool Back) {
  int col = Col;
  int row = Row;
  for (int steps = FRowCount * FColCount; steps > 0; --steps) {
    col += Back ? -1 : 1;
    if (col >= FColCount) {
      col = FFixedCols;
      ++row;
    } else if (col < FFixedCols) {
      col = FColCount - 1;
      --row;
    }
    if (row < FFixedRows || row >= FRowCount) return false;
    const QModelIndex index = IndexOf(col, row);
    if (!index.isValid() || View()->isRowHidden(index.row()) ||
        View()->isColumnHidden(index.column()))
      continue;
    // A cell the grid refuses to move to (a grey one) is passed over; a failed handler ends the
    // edit where it is.
    const TMoveAnswer answer = AnswerCellChange(Col, Row, col, row);
    if (answer == TMoveAnswer::Failed) return false;
    if (answer == TMoveAnswer::Refused) continue;
    if (!CanEditCell(col, row) || EditorTypeOf(col, row) == edNone) continue;
    View()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    FView->edit(index);
    if (FView->IsEditing()) return true;
  }
  return false;
}

void TQorGrid::KeyPressed(const QKeyEvent& Event) {
  // A key that opens an editor is handed on to it: one event, one call.
  if (!OnKeyPress || &Event == FKeySeen) return;
  const QString text = Event.text();
  if (text.isEmpty() || !text.at(0).isPrint()) return;
  const QChar key = text.at(0);
  Guard([&] { OnKeyPress(key); });
}

void TQorGrid::StartEditSession(QWidget* Editor) {
  // The view hands a shown editor the cell's text again when the cell changes under it.
  if (Editor == FSessionEditor) return;
  FSessionEditor = Editor;
  FSessionStartText = EditorText();
  FSessionTouched = false;
  if (OnEditStart) Guard([&] { OnEditStart(); });
}

void TQorGrid::EndEditSession(QWidget* Editor) {
  if (Editor == nullptr || Editor != FSessionEditor) return;
  const bool unchanged = !FSessionTouched && FEditor == Editor && EditorText() == FSessionStartText;
  FSessionEditor = nullptr;
  if (OnEditEnd) Guard([&] { OnEditEnd(unchanged); });
}

void TQorGrid::EllipsClick() {
  if (FEditor == nullptr || !OnEllipsClick) return;
  FSessionTouched = true;
  QWidget* editor = FEditor;
  const int col = FEditCol;
  const int row = FEditRow;
  std::string value = EditorText();
  const std::string before = value;
  ForgetMeasures();
  if (!Guard([&] { OnEllipsClick(col, row, value); })) return;
  // The handler may have refilled the grid and so closed the editor.
  if (FEditor == editor && value != before) SetEditorText(value);
}

int GridHeightForRows(const TQorGrid& Grid, int Rows) {
  const QTableView& view = *Grid.View();
  const QHeaderView& header = *view.horizontalHeader();
  return 2 * view.frameWidth() + (header.isHidden() ? 0 : header.sizeHint().height()) +
         Rows * Grid.DefaultRowHeight();
}

int GridWidthForColumns(const TQorGrid& Grid) {
  // The columns as the header lays them out: a section is never narrower than the header's font
  // asks, whatever width the grid gave it. A grid's fixed column is its row header.
  const QTableView& view = *Grid.View();
  const QHeaderView& rowHeader = *view.verticalHeader();
  return 2 * view.frameWidth() + view.horizontalHeader()->length() +
         (rowHeader.isHidden() ? 0 : rowHeader.sizeHint().width());
}

}  // namespace qor
