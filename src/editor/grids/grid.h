#pragma once

// The project's grid: a QTableView over a model that stores no text. Every cell's text is asked
// of the owner on demand (as Windows-1252 bytes); the grid keeps only its counts, its column
// widths and the objects that the owner attaches to cells. Coordinates are (column, row) of the
// whole grid, fixed ones included: the fixed row is shown as the column header, the fixed
// column as the row header.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QToolButton;

namespace qor {

class TQorGrid;

// How a sortable column compares its texts: by character codes, by letters without regard to
// case, or as numbers (a text that is no number before every number).
enum TGridSortStyle { ssAlphabetic, ssAlphaNoCase, ssNumeric };

// The in-place editor kinds a cell can ask for. edEditBtn is a line with a "..." button,
// edButton a push button; both report their click through OnEllipsClick.
enum TEditorType {
  edNone,
  edNormal,
  edSpinEdit,
  edFloatSpinEdit,
  edComboEdit,
  edComboList,
  edEditBtn,
  edButton
};

// What OnGetEditorProp sets up for the editor about to open.
struct TGridEditorProps {
  int MaxLength = 0;  // 0: no limit
  int SpinMin = 0;
  int SpinMax = 100;
  int SpinDigits = 0;
  int SpinStep = 1;
  // Minimum and maximum both 0: no limits.
  double FloatMin = 0;
  double FloatMax = 0;
  int FloatPrecision = 2;
  double FloatStep = 1;
  int FloatLength = 0;
  std::vector<std::pair<std::string, int>> ComboItems;  // text, code
  std::vector<void*> ComboObjects;                      // one per item, null when none
  int ComboIndex = -1;                                  // preselected item, -1 none
  // The list drops down as wide as its widest item, however narrow the cell.
  bool ComboWideList = false;
};

class TQorGridDelegate : public QStyledItemDelegate {
 public:
  explicit TQorGridDelegate(TQorGrid& Grid);

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  // The handlers store every edit themselves; the model keeps no text.
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
  void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;
  void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const override;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
  bool eventFilter(QObject* Object, QEvent* Event) override;

 private:
  static void WidenForText(QComboBox& Combo);
  TQorGrid& FGrid;
};

class TQorGridModel : public QAbstractTableModel {
 public:
  explicit TQorGridModel(TQorGrid& Grid) : FGrid(Grid) {}

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  // One reset for a whole refill.
  void Reset();
  // A node's rows leaving or entering the shown rows, First and Last being model rows.
  void BeginRemove(int First, int Last) { beginRemoveRows(QModelIndex(), First, Last); }
  void EndRemove() { endRemoveRows(); }
  void BeginInsert(int First, int Last) { beginInsertRows(QModelIndex(), First, Last); }
  void EndInsert() { endInsertRows(); }
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  TQorGrid& FGrid;
};

class TQorTableView : public QTableView {
 public:
  TQorTableView(TQorGrid& Grid, QWidget* Parent) : QTableView(Parent), FGrid(Grid) {}
  // Commits and closes an open in-place editor.
  void FinishEditing();
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

 protected:
  QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
  // A move with Ctrl (Ctrl+Home, Ctrl+End) takes the highlight along as a plain move does.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& Index,
                                                       const QEvent* Event) const override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  // The Menu key opens the popup at the current cell, for that cell.
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;
  // Tab and Shift+Tab walk the cells the grid lets become current and leave it past its ends.
  bool focusNextPrevChild(bool Next) override;

 private:
  void EditDone(int Col, int Row);
  // The first cell from Start on, a step of (RowStep, ColStep) at a time up to Stop (left out;
  // invalid: the grid's edge), that the grid lets the cursor move to from From. Invalid when
  // none does; Failed when a handler failed, which ends the search.
  QModelIndex FirstAllowed(const QModelIndex& From, QModelIndex Start, int RowStep, int ColStep,
                           const QModelIndex& Stop, bool& Failed);
  // The next (Back: previous) cell row by row after From (invalid: before the first or after
  // the last cell) that the grid lets become current; invalid when none does.
  QModelIndex NextInReadingOrder(const QModelIndex& From, bool Back, bool& Failed);
  bool IsShown(int ModelRow, int ModelCol) const;
  TQorGrid& FGrid;
  QModelIndex FPressed;
};

class TQorGrid : public QWidget {
 public:
  using TCellTextFn = std::function<std::string(int Col, int Row)>;

  // Events, hooked by assignment. Texts are Windows-1252 bytes. An exception from a handler is
  // passed to HandleException and the cell counts as refused.
  std::function<void(int Col, int Row, std::string& Value)> OnGetDisplText;
  std::function<void(int Col, int Row, std::string& Value)> OnGetEditText;
  std::function<void(int Row, int Col, QColor& Background, QColor& Text)> OnGetCellColor;
  std::function<void(int Row, int Col, Qt::Alignment& Align)> OnGetAlignment;
  std::function<void(int Row, int Col, std::string& Hint)> OnGridHint;
  std::function<void(int Col, int Row, std::string& Title, std::string& Text, int& Icon)>
      OnCellBalloon;
  std::function<void(int Row, int Col, bool& CanEdit)> OnCanEditCell;
  std::function<void(int Col, int Row, TEditorType& Type)> OnGetEditorType;
  std::function<void(int Col, int Row)> OnGetEditorProp;
  // The line editor of an edNormal cell, when its owner wants its own kind (a secret's); null
  // or unset: a plain line.
  std::function<QLineEdit*(QWidget* Parent, int Col, int Row)> OnCreateLineEditor;
  std::function<void(int Col, int Row, const std::string& Value)> OnEditChange;
  std::function<void(int Col, int Row, const std::string& Value)> OnClipboardAfterPasteCell;
  std::function<void(int Col, int Row, std::string& Value, bool& Valid)> OnCellValidate;
  std::function<void(int Col, int Row, int ItemIndex, const std::string& Selection)> OnComboChange;
  std::function<void(int Col, int Row, int Value, bool Up)> OnSpinClick;
  std::function<void(int Col, int Row, double Value, bool Up)> OnFloatSpinClick;
  std::function<void(int OldRow, int OldCol, int NewRow, int NewCol, bool& Allow)> OnCellChanging;
  // A click, and Space on a current cell that takes no in-place editor.
  std::function<void(int Row, int Col)> OnClickCell;
  std::function<void(int Row, int Col)> OnDblClickCell;
  std::function<void(int Row, int Col)> OnRightClickCell;
  std::function<void(int Col, int& Width)> OnUpdateColumnSize;
  // Beside OnComboChange: the chosen item with the object it was added with.
  std::function<void(int Col, int Row, int ItemIndex, const std::string& Selection, void* Object)>
      OnComboObjectChange;
  // The button of edEditBtn or edButton; a changed Value becomes the editor's text.
  std::function<void(int Col, int Row, std::string& Value)> OnEllipsClick;
  // After an in-place editor has closed.
  std::function<void(int Col, int Row)> OnEditCellDone;
  // A click on a node's sign; Row is the shown row, RowReal the full-grid row.
  std::function<void(int Row, int RowReal)> OnContractNode;
  std::function<void(int Row, int RowReal)> OnExpandNode;
  // A right border drawn inside the cell; width 0 draws none.
  std::function<void(int Row, int Col, int& RightWidth, QColor& RightColor)> OnGetCellBorder;
  // Every key with a character typed in the grid or its editor; the key goes on as usual.
  std::function<void(QChar Key)> OnKeyPress;
  // IsFloat: the display text is read as a number and shown with the printf-style Format.
  std::function<void(int Col, int Row, bool& IsFloat, std::string& Format)> OnGetFloatFormat;
  // When hooked, Enter after an edit moves to the next cell (left to right, wrapping to the
  // next row and at the end to the first cell); Allow false stays.
  std::function<void(int OldRow, int OldCol, int& NewRow, int& NewCol, bool& Allow)> OnAutoAdvance;
  // With sorting and filtering on: a header click sorts by a column OnCanSort allows (the
  // same column again turns the order), as OnGetSortStyle says (ssAlphaNoCase when unhooked);
  // a column OnGetColumnFilter marks shows a button in its header that lists its texts.
  std::function<void(int Col, bool& CanSort)> OnCanSort;
  std::function<void(int Col, TGridSortStyle& Style)> OnGetSortStyle;
  std::function<void(int Col, bool& HasFilter)> OnGetColumnFilter;
  // Clears every event above.
  void ClearEvents();
  // The watch of whoever owns the data, which ClearEvents leaves: an in-place editor opened on
  // its cell's text, and closed; Unchanged when it closes on the text it opened with and nothing
  // but typing and spinning happened in between (no other item of a list chosen, no button).
  std::function<void()> OnEditStart;
  std::function<void(bool Unchanged)> OnEditEnd;

  // When the grid makes its view: at once, or when it first shows or is first asked for it
  // (View(), or a read of what the view holds), so that a grid on a page that never shows costs
  // no view. Until then what the view would take is kept and handed to it when made.
  enum TViewMaking { kViewAtOnce, kViewWhenShown };
  explicit TQorGrid(QWidget* Parent = nullptr, TViewMaking Making = kViewAtOnce);
  ~TQorGrid() override;
  // Call runs with the view, now when it is made, else as soon as it is.
  void WhenViewMade(std::function<void(TQorTableView&)> Call);
  bool HasView() const { return FView != nullptr; }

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

  void SetCellTextProvider(TCellTextFn Provider) {
    FCellText = std::move(Provider);
    ForgetMeasures(true);
  }
  // OnGetDisplText when hooked, else the provider.
  std::string CellText(int Col, int Row) const;
  std::string EditText(int Col, int Row) const;

  // Answers of the events, guarded; fixed cells never edit.
  bool CanEditCell(int Col, int Row) const;
  TEditorType EditorTypeOf(int Col, int Row) const;
  void CellColors(int Col, int Row, QColor& Background, QColor& Text) const;
  Qt::Alignment CellAlignment(int Col, int Row) const;
  QString CellToolTip(int Col, int Row) const;
  bool AllowCellChange(int OldCol, int OldRow, int NewCol, int NewRow);
  // The first cell, row by row, that may become current and takes an editor (else the first
  // that may become current) becomes the current cell. Whether one did.
  bool MakeFirstCellCurrent();

  // The editor's settings, for OnGetEditorProp.
  TGridEditorProps& EditorProps() { return FEditorProps; }
  void SetSpinProps(int Min, int Max, int Digits);
  // What one click or arrow key adds; 1 until set.
  void SetSpinStep(int Step) { FEditorProps.SpinStep = Step; }
  void SetFloatSpinProps(double Min, double Max, int Precision, double Step, int Length);
  void ClearComboItems();
  void AddComboItem(const std::string& Text, int Code);
  // An item that carries an object, for OnComboObjectChange; its code is its position.
  void AddComboObject(const std::string& Text, void* Object);
  void SetComboItemIndex(int Index) { FEditorProps.ComboIndex = Index; }
  void SetComboWideList(bool On) { FEditorProps.ComboWideList = On; }
  void SetEditMaxLength(int Length) { FEditorProps.MaxLength = Length; }
  // The open in-place editor (null when none), its cell and text.
  QWidget* ActiveEditor() const { return FEditor; }
  int EditCol() const { return FEditCol; }
  int EditRow() const { return FEditRow; }
  std::string EditorText() const;
  // The text of a text editor as typed, before any conversion; empty for the other kinds.
  QString EditorQText() const;
  // What the cell held when its editor opened.
  const std::string& EditStartText() const { return FEditStartText; }
  void SetEditorText(const std::string& Text);
  void SetEditorColor(const QColor& Color);
  // OnCellValidate on the open editor's text; true when there is no editor or it is valid.
  bool ValidateEditor();
  // Escape: the cell gets back the text the editor opened with, the editor closes unvalidated.
  void CancelEditor();
  // Ctrl+V: tab- and line-separated text from the current cell on.
  void PasteText(const std::string& Text);
  // True while PasteText asks and stores: Ctrl is then held for the paste, not for a fill.
  bool IsPasting() const { return FPasting; }

  // Grid columns are inserted before At and removed at At; objects and widths move along.
  void InsertCol(int At);
  void RemoveCol(int At);
  void RepaintCell(int Col, int Row);
  void RepaintRow(int Row);
  // Draws the row again when only its look changed (the current row's mark), not its texts.
  void RedrawRow(int Row);
  void RepaintCol(int Col);
  void RepaintAll();
  // The top row of the selection (the current row without selection), -1 without either.
  int SelectionTopRow() const;
  // Selected cells are drawn in their own colour mixed with the highlight by Factor percent.
  void SetSelectionMixer(bool On, int Factor, const QColor& Text);
  // Balloons (the OnCellBalloon tool tips) are off until switched on; the grid hint otherwise.
  void SetBalloonsEnabled(bool On) { FBalloons = On; }
  bool BalloonsEnabled() const { return FBalloons; }
  // Owned by the grid, shown on a right click.
  // Every item of the popup gets an access letter once the popup is built as it opens.
  void SetPopupMenu(QMenu* Menu);
  QMenu* PopupMenu() const { return FPopup; }
  // Catches what a handler raises: HandleException, and false.
  template <class F>
  bool Guard(F&& Call) const {
    try {
      Call();
      return true;
    } catch (const std::exception& e) {
      ReportException(e.what());
    } catch (...) {
      ReportException("Unknown exception");
    }
    return false;
  }

  // Objects are kept per column, made only for columns that get one.
  void* GetObject(int Col, int Row) const;
  void SetObject(int Col, int Row, void* Object);
  void ClearObjects();

  void SetDefaultColWidth(int Width);
  int DefaultColWidth() const { return FDefaultColWidth; }
  // A fit waiting for the view is done first.
  int ColWidth(int Col) const;
  void SetColWidth(int Col, int Width);
  // Fitted widths are capped here; 0 means no cap.
  void SetMaxFittedColWidth(int Width) { FMaxFittedWidth = Width; }
  // Fits every column to its texts: only the few longest texts of a column are measured. A grid
  // of more than a thousand rows is fitted to the rows in view. Padding is added to the fitted
  // width; OnUpdateColumnSize may change the result.
  void AutoSizeColumns(int Padding = 0);
  void AutoSizeColumn(int Col, int Padding = 0);
  // Between BeginRowReorder and EndRowReorder the owner only moves whole rows (a sort), so each
  // column keeps the same texts: a fit there reuses the column's last measure when nothing has
  // changed its texts since. Without it a large grid formats every cell again.
  void BeginRowReorder() { ++FReorderCount; }
  void EndRowReorder();
  void SetDefaultRowHeight(int Height);
  int DefaultRowHeight() const { return FRowHeight; }

  // Nodes: a row heading Span rows (itself included) with a +/- in column 0. A collapsed node's
  // other rows leave the shown rows; every coordinate of the grid stays a full-grid row.
  // Nodes made, expanded or collapsed by code fire no event; a click on the sign does.
  void AddNode(int Row, int Span);
  void RemoveNode(int Row);
  void ClearNodes();
  bool IsNode(int Row) const { return FNodes.count(Row) != 0; }
  int NodeSpan(int Row) const;
  bool IsNodeExpanded(int Row) const;
  void ExpandNode(int Row);
  void ContractNode(int Row);
  void ExpandAll();
  void ContractAll();
  int NodeCount() const { return static_cast<int>(FNodes.size()); }
  // Full-grid row of a shown row and back; -1 for a row a collapsed node hides.
  int RealRowIndex(int ShownRow) const;
  int DisplRowIndex(int Row) const;
  bool IsRowShown(int Row) const { return DisplRowIndex(Row) >= 0; }
  int ShownRowCount() const;
  // Model row (the view's) of a full-grid row and back.
  int ModelRow(int Row) const;
  int GridRow(int ModelRow) const;

  // Sorting and filtering of the shown rows, off until switched on (a grid with nodes keeps it
  // off). Model rows (ModelRow, GridRow, the view's indexes) are then the rows as shown, and
  // ModelRow is -1 for a row a filter hides.
  void SetSortFilter(bool On);
  bool SortFilterEnabled() const { return FProxy != nullptr; }
  // Ascending or descending by Col; -1 unsorts. No effect while sorting is off.
  void SortByColumn(int Col, bool Ascending);
  int SortColumn() const;
  bool SortAscending() const;
  bool CanSortColumn(int Col) const;
  bool HasColumnFilterList(int Col) const;
  // The distinct texts of Col's rows, in the column's sort order: what its filter list offers.
  std::vector<std::string> FilterValues(int Col) const;
  // Only the rows whose Col text is Value are shown; each column's filter adds to the others.
  void SetColumnFilter(int Col, const std::string& Value);
  void ClearColumnFilter(int Col);
  void ResetFilters();
  bool IsColumnFiltered(int Col) const { return FFilters.count(Col) != 0; }
  // The filter list of Col as a popup under the header ("(All)" first); null without one.
  QMenu* ShowFilterList(int Col);
  // For the proxy, in rows of the grid's own model (before sorting and filtering): whether a
  // row passes the filters, and the order of two rows by Col.
  bool AcceptsRow(int SourceRow) const;
  bool RowLess(int Col, int LeftSourceRow, int RightSourceRow) const;

  // The display text: the cell text, formatted as OnGetFloatFormat asks.
  std::string DisplayText(int Col, int Row) const;
  // A free number for the owner (the I/O frames tell their tables apart by it).
  int GetTag() const { return FTag; }
  void SetTag(int Tag) { FTag = Tag; }

  void FinishEditing();
  // The cell Enter moves to after an edit, when OnAutoAdvance is hooked.
  void AutoAdvance(int Col, int Row);
  // A click on column 0 of a node row.
  void ToggleNode(int Row);
  // The button of the open edEditBtn or edButton editor.
  void EllipsClick();
  void StartEditSession(QWidget* Editor);
  void EndEditSession(QWidget* Editor);
  // OnKeyPress, once for a key event however many widgets see it.
  void KeyPressed(const QKeyEvent& Event);

  // The search footer under the grid; Find moves the current cell to the next (or previous)
  // cell after it whose text holds Text, ignoring case. False when none does.
  void ShowSearchFooter();
  void HideSearchFooter();
  bool IsSearchFooterVisible() const;
  bool Find(const QString& Text, bool Forward);
  // Null until the footer was first shown.
  QLineEdit* SearchEdit() const { return FSearchEdit; }

  int CurrentCol() const;
  int CurrentRow() const;
  void SetCurrentCell(int Col, int Row);
  // The keyboard's place: the view takes the focus with a current cell (the first one
  // MakeFirstCellCurrent finds when none is), so that F2 and typing edit at once.
  void TakeFocus();
  // F2's edit of the current cell, from wherever the key was pressed; whether an editor opened.
  bool EditCurrentCell();
  void ScrollToCell(int Col, int Row, bool Centre);

  // Makes the view when it is not there yet.
  TQorTableView* View() const;
  // Opens the editor of the next (Back: the previous) cell after the grid cell Col, Row that
  // takes one, row by row; none past the first or last row, none where the grid refuses the
  // move. Whether an editor opened.
  bool EditNextCell(int Col, int Row, bool Back);
  TQorGridModel* Model() const { return FModel; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  friend class TQorGridDelegate;
  friend class TQorGridModel;
  friend class TQorTableView;
  static void ReportException(const char* Message);
  enum class TMoveAnswer { Allowed, Refused, Failed };
  TMoveAnswer AnswerCellChange(int OldCol, int OldRow, int NewCol, int NewRow);
  QModelIndex IndexOf(int Col, int Row) const;
  // Rows of the grid's own model, before sorting and filtering.
  int SourceRow(int Row) const;
  int SourceGridRow(int SourceRow) const;
  int ViewRowCount() const;
  void HeaderClicked(int Section);

  void Changed();
  void ResetModel();
  // The view's model, the proxy's with its header when sorting is on; NewHeader: a plain header
  // in place of the proxy's.
  void SetViewModel(bool NewHeader);
  // The view with everything kept for it; once.
  void MakeView();
  // The fits and the scroll that waited for the view.
  void FlushViewWaits();
  int StoredColWidth(int Col) const;
  // The cell becomes current, in the view or, without one, when it is made.
  void MakeCurrent(int Col, int Row, const QModelIndex& Index);
  void ApplyColWidths();
  // The texts may have changed: the columns' measures no longer hold (kept while rows are only
  // reordered unless Always).
  void ForgetMeasures(bool Always = false);
  void Redraw();
  // Each column's widest text among its longest ones, in the body and header fonts.
  void MeasureColumns(const std::vector<int>& Cols);
  // Every row of a small grid; of a large one the fixed rows and the rows in view.
  std::vector<int> RowsToMeasure() const;
  void FitColumns(const std::vector<int>& Cols, int Padding);
  void FitColumnsNow(const std::vector<int>& Cols, int Padding);
  // A grid of many columns fits those in view; the others wait, with their padding, until they
  // come into view.
  void FitPendingInView();
  // The collapsed nodes' hidden rows, rebuilt on use after a change.
  void NodesChanged();
  void EnsureHidden() const;
  void SetNodeExpanded(int Row, bool Expanded, bool Fire);

  TQorTableView* FView = nullptr;
  std::vector<std::function<void(TQorTableView&)>> FViewWaiters;
  // Without a view: the cell made current (column, row; -1 none), and a scroll asked for.
  int FWaitingCurrentCol = -1;
  int FWaitingCurrentRow = -1;
  struct TWaitingScroll {
    int Col = -1;
    int Row = -1;
    bool Centre = false;
  } FWaitingScroll;
  TQorGridModel* FModel = nullptr;
  QSortFilterProxyModel* FProxy = nullptr;
  std::map<int, std::string> FFilters;  // column -> the one text it shows
  QMenu* FFilterMenu = nullptr;
  QWidget* FFooter = nullptr;
  QLineEdit* FSearchEdit = nullptr;
  TQorGridDelegate* FDelegate = nullptr;
  QMenu* FPopup = nullptr;
  TCellTextFn FCellText;
  TGridEditorProps FEditorProps;
  QWidget* FEditor = nullptr;
  int FEditCol = -1;
  int FEditRow = -1;
  std::string FEditStartText;
  // The editor whose edit session is open, the text it opened with and whether more than typing
  // happened in it.
  QWidget* FSessionEditor = nullptr;
  std::string FSessionStartText;
  bool FSessionTouched = false;
  bool FSpinning = false;  // a spin click is changing the editor's text
  // Marks the open editor refused while Text holds characters the files cannot carry, with the
  // reason as its tool tip; unmarks it once it holds none.
  void MarkCodePageRefusal(const QString& Text);
  bool FCodePageMarked = false;
  bool FMixSelection = false;
  int FMixFactor = 0;
  QColor FMixText;
  bool FBalloons = false;
  bool FPasting = false;
  // [col][row]; a column holds no more rows than its last set object needs.
  std::vector<std::vector<void*>> FObjects;
  std::vector<int> FColWidths;  // -1 default
  int FColCount = 0;
  int FRowCount = 0;
  int FFixedCols = 0;
  int FFixedRows = 0;
  bool FFixedColsSet = false;
  bool FFixedRowsSet = false;
  int FUpdateCount = 0;
  bool FPendingReset = false;
  int FDefaultColWidth = 64;
  int FRowHeight = 21;
  int FMaxFittedWidth = 0;
  // Each column's widest text from its last measure (-1: none, or its texts may have changed
  // since), and the fonts it was measured in.
  std::vector<int> FMeasuredWidths;
  QFont FMeasuredFont;
  QFont FMeasuredHeaderFont;
  int FReorderCount = 0;
  std::vector<int> FFitPending;  // per column: the padding of a fit it waits for, else -1
  int FTag = 0;
  struct TNode {
    int Span = 1;
    bool Expanded = true;
  };
  std::map<int, TNode> FNodes;
  // Hidden ranges in row order: first hidden row, count, and rows hidden up to its end.
  struct THidden {
    int First;
    int Count;
    int HiddenThrough;
  };
  mutable std::vector<THidden> FHidden;
  mutable bool FHiddenDirty = false;
  const QKeyEvent* FKeySeen = nullptr;
};

// The grid the keyboard works in on Page: the first grid shown there (on a page of pages, the
// shown one's); null when none.
TQorGrid* GridOnPage(QWidget* Page);

// The height that shows a grid's header and Rows rows whole, its frame included. The header is
// as high as its font asks, which the rows' own height need not match.
int GridHeightForRows(const TQorGrid& Grid, int Rows);
// The width that shows every column of a grid whole, its frame included.
int GridWidthForColumns(const TQorGrid& Grid);

// Rows are only reordered while it lives.
class TGridRowReorder {
 public:
  explicit TGridRowReorder(TQorGrid* Grid) : FGrid(Grid) {
    if (FGrid != nullptr) FGrid->BeginRowReorder();
  }
  ~TGridRowReorder() {
    if (FGrid != nullptr) FGrid->EndRowReorder();
  }
  TGridRowReorder(const TGridRowReorder&) = delete;
  TGridRowReorder& operator=(const TGridRowReorder&) = delete;

 private:
  TQorGrid* FGrid;
};

}  // namespace qor
