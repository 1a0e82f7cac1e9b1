#include "editor/grids/grid.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "editor/helpers/exceptions.h"
#include "scoped_registration.h"

namespace qor {
namespace {

void GridKeyClick(QWidget* Target, Qt::Key Key, const QString& Text = {}) {
  QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
  QApplication::sendEvent(Target, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
  QApplication::sendEvent(Target, &release);
  QApplication::processEvents();
}

void Click(QWidget* Target, QPoint At) {
  const QPointF global = Target->mapToGlobal(QPointF(At));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(At), global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(Target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(At), global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(Target, &release);
  QApplication::processEvents();
}

// A grid of 3 columns and 12 rows (one fixed of each) whose cells read "c<col>r<row>".
class GridClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Grid = std::make_unique<TQorGrid>();
    Grid->resize(600, 400);
    Grid->SetFixedCols(1);
    Grid->SetFixedRows(1);
    Grid->SetColCount(3);
    Grid->SetRowCount(12);
    Grid->SetCellTextProvider(
        [](int Col, int Row) { return "c" + std::to_string(Col) + "r" + std::to_string(Row); });
    Grid->OnCanEditCell = [](int, int, bool& CanEdit) { CanEdit = true; };
    Grid->show();
    Grid->activateWindow();
    Grid->View()->setFocus();
    QApplication::processEvents();
  }

  // The text the view shows in a model row.
  std::string Shown(int ModelRow, int Col = 1) const {
    const QModelIndex index = Grid->Model()->index(ModelRow, Col - Grid->FixedCols());
    return Grid->Model()->data(index, Qt::DisplayRole).toString().toStdString();
  }
  QPoint CellCentre(int Col, int Row) const {
    return Grid->View()
        ->visualRect(Grid->View()->model()->index(Grid->ModelRow(Row), Col - Grid->FixedCols()))
        .center();
  }
  // Presses the row header (the fixed column) of a full-grid row.
  void ClickRowHeader(int Row) {
    QHeaderView* header = Grid->View()->verticalHeader();
    const int y = header->sectionViewportPosition(Grid->ModelRow(Row)) + header->sectionSize(0) / 2;
    Click(header->viewport(), QPoint(4, y));
  }
  void OpenEditor(int Col, int Row) {
    Grid->SetCurrentCell(Col, Row);
    GridKeyClick(Grid->View(), Qt::Key_F2);
    ASSERT_NE(Grid->ActiveEditor(), nullptr);
  }

  std::unique_ptr<TQorGrid> Grid;
};

// Collapsed rows leave the view's model; every event and object keeps full-grid rows.
TEST_F(GridClassTest, CollapsedNodesLeaveTheModelAndRowsStayFullGrid) {
  Grid->AddNode(1, 3);  // rows 1-3
  Grid->AddNode(4, 1);  // a node of one row hides nothing
  Grid->AddNode(5, 5);  // rows 5-9
  EXPECT_TRUE(Grid->IsNodeExpanded(1));
  Grid->ContractNode(1);
  Grid->ContractNode(5);
  EXPECT_EQ(Grid->Model()->rowCount(), 11 - 2 - 4);
  for (int row = 0; row < 12; ++row) EXPECT_FALSE(Grid->View()->isRowHidden(row));
  struct Case {
    int Row;
    int Shown;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0}, {1, 1}, {2, -1}, {3, -1}, {4, 2}, {5, 3}, {6, -1}, {9, -1}, {10, 4}, {11, 5}}) {
    EXPECT_EQ(Grid->DisplRowIndex(c.Row), c.Shown) << c.Row;
    if (c.Shown >= 0) {
      EXPECT_EQ(Grid->RealRowIndex(c.Shown), c.Row) << c.Row;
    }
  }
  EXPECT_EQ(Shown(0), "c1r1");
  EXPECT_EQ(Shown(2), "c1r5");
  EXPECT_EQ(Shown(3), "c1r10");

  std::vector<std::pair<int, int>> clicks;
  Grid->OnClickCell = [&](int Row, int Col) { clicks.emplace_back(Row, Col); };
  Click(Grid->View()->viewport(), CellCentre(2, 10));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], std::make_pair(10, 2));
  EXPECT_EQ(Grid->CurrentRow(), 10);
  Grid->SetObject(1, 10, &clicks);
  EXPECT_EQ(Grid->GetObject(1, 10), &clicks);

  // A hidden cell can not become current; expanding gives its rows back in place.
  Grid->SetCurrentCell(1, 7);
  EXPECT_EQ(Grid->CurrentRow(), 10);
  Grid->ExpandNode(5);
  EXPECT_EQ(Grid->CurrentRow(), 10);
  EXPECT_EQ(Shown(4), "c1r7");
  Grid->ExpandAll();
  EXPECT_EQ(Grid->Model()->rowCount(), 11);
  Grid->ContractAll();
  EXPECT_EQ(Grid->Model()->rowCount(), 5);

  // Fewer rows end the nodes with them.
  Grid->SetRowCount(7);
  EXPECT_EQ(Grid->NodeSpan(5), 2);
  Grid->ClearNodes();
  EXPECT_EQ(Grid->Model()->rowCount(), 6);
}

// The view hears of exactly the rows that come and go, also with a collapsed node inside another.
TEST_F(GridClassTest, NestedNodesKeepTheViewsRowCountTrue) {
  Grid->AddNode(1, 10);  // rows 1-10
  Grid->AddNode(3, 4);   // rows 3-6
  QHeaderView* header = Grid->View()->verticalHeader();
  Grid->ContractNode(3);
  EXPECT_EQ(Grid->Model()->rowCount(), 11 - 3);
  EXPECT_EQ(header->count(), Grid->Model()->rowCount());
  Grid->ContractNode(1);
  EXPECT_EQ(Grid->Model()->rowCount(), 11 - 9);
  EXPECT_EQ(header->count(), Grid->Model()->rowCount());
  Grid->ExpandNode(1);
  EXPECT_EQ(Grid->Model()->rowCount(), 11 - 3);
  EXPECT_EQ(header->count(), Grid->Model()->rowCount());
}

// A click on column 0 of a node toggles it and tells the shown and the full-grid row.
TEST_F(GridClassTest, ClickOnTheSignTogglesTheNode) {
  Grid->AddNode(1, 2);
  Grid->AddNode(3, 4);
  Grid->ContractNode(1);
  std::vector<std::string> events;
  Grid->OnContractNode = [&](int Row, int RowReal) {
    events.push_back("contract " + std::to_string(Row) + " " + std::to_string(RowReal));
  };
  Grid->OnExpandNode = [&](int Row, int RowReal) {
    events.push_back("expand " + std::to_string(Row) + " " + std::to_string(RowReal));
  };
  ClickRowHeader(3);
  EXPECT_FALSE(Grid->IsNodeExpanded(3));
  ClickRowHeader(3);
  ClickRowHeader(4);  // no node: nothing
  EXPECT_EQ(events, (std::vector<std::string>{"contract 2 3", "expand 2 3"}));
  EXPECT_TRUE(Grid->IsNodeExpanded(3));

  // Without a fixed column the node's sign is in cell column 0.
  Grid->SetFixedCols(0);
  events.clear();
  Click(Grid->View()->viewport(), CellCentre(0, 1));
  EXPECT_EQ(events, (std::vector<std::string>{"expand 1 1"}));
}

// A handler may refill its own grid from inside the editor's signal: the editor is only
// scheduled for deletion, never deleted under its own feet.
TEST_F(GridClassTest, HandlersMayRefillTheGridFromTheEditorsSignal) {
  auto refill = [this] {
    Grid->BeginUpdate();
    Grid->SetRowCount(Grid->RowCount() + 1);
    Grid->EndUpdate();
  };
  Grid->OnGetEditorType = [](int Col, int, TEditorType& Type) {
    Type = Col == 1 ? edComboList : edButton;
  };
  int objectChanges = 0;
  int comboChanges = 0;
  int item = -1;
  void* itemObject = nullptr;
  Grid->OnGetEditorProp = [&](int Col, int) {
    if (Col != 1) return;
    Grid->ClearComboItems();
    for (int i = 0; i < 20; ++i) Grid->AddComboObject("item" + std::to_string(i), &objectChanges);
    Grid->AddComboItem("plain", 7);
  };
  Grid->OnComboChange = [&](int, int, int, const std::string&) {
    ++comboChanges;
    refill();
  };
  Grid->OnComboObjectChange = [&](int, int, int Item, const std::string& Text, void* Object) {
    ++objectChanges;
    item = Item;
    itemObject = Object;
    EXPECT_EQ(Text, "item3");
  };
  OpenEditor(1, 2);
  QPointer<QComboBox> combo = qobject_cast<QComboBox*>(Grid->ActiveEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->maxVisibleItems(), 16);
  emit combo->activated(3);
  EXPECT_EQ(comboChanges, 1);
  EXPECT_EQ(objectChanges, 1);
  EXPECT_EQ(item, 3);
  EXPECT_EQ(itemObject, &objectChanges);
  EXPECT_EQ(Grid->ActiveEditor(), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(combo.isNull());

  // The button's click reaches the handler after the signal, and the handler refills too.
  int ellipsis = 0;
  Grid->OnEllipsClick = [&](int Col, int Row, std::string& Value) {
    ++ellipsis;
    EXPECT_EQ(Col, 2);
    EXPECT_EQ(Row, 3);
    EXPECT_EQ(Value, "c2r3");
    refill();
  };
  OpenEditor(2, 3);
  auto* button = qobject_cast<QPushButton*>(Grid->ActiveEditor());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "c2r3");
  button->click();
  QApplication::processEvents();
  EXPECT_EQ(ellipsis, 1);
  EXPECT_EQ(Grid->ActiveEditor(), nullptr);

  // Enter whose validation refills the grid.
  Grid->OnGetEditorType = nullptr;
  Grid->OnCellValidate = [&](int, int, std::string&, bool& Valid) {
    Valid = true;
    refill();
  };
  // In a running event loop, as in the program, where deferred deletions do happen: it runs
  // until the editor is gone, or a generous limit.
  OpenEditor(2, 4);
  QPointer<QWidget> editor = Grid->ActiveEditor();
  ASSERT_FALSE(editor.isNull());
  QEventLoop loop;
  QObject::connect(editor, &QObject::destroyed, &loop, &QEventLoop::quit);
  QTimer::singleShot(0, &loop, [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(editor.isNull()) << "the editor outlived the loop's limit";
  EXPECT_EQ(Grid->ActiveEditor(), nullptr);
}

// An edit session ends unchanged when the editor closes on its opening text after nothing but
// typing and spinning; an item of a list chosen again is no change and reaches no handler.
TEST_F(GridClassTest, AnEditSessionTellsWhetherItEndedUnchanged) {
  Grid->OnGetEditorType = [](int Col, int, TEditorType& Type) {
    Type = Col == 1 ? edEditBtn : edComboList;
  };
  Grid->OnGetEditorProp = [&](int Col, int Row) {
    if (Col != 2) return;
    Grid->ClearComboItems();
    for (const char* item : {"a", "b", "c2r3"}) Grid->AddComboItem(item, 0);
    (void)Row;
  };
  int handled = 0;
  Grid->OnComboChange = [&](int, int, int, const std::string&) { ++handled; };
  Grid->OnEllipsClick = [](int, int, std::string&) {};
  int started = 0;
  std::vector<bool> ended;
  Grid->OnEditStart = [&] { ++started; };
  Grid->OnEditEnd = [&](bool Unchanged) { ended.push_back(Unchanged); };
  auto line = [this] { return Grid->ActiveEditor()->findChild<QLineEdit*>(); };
  auto combo = [this] { return qobject_cast<QComboBox*>(Grid->ActiveEditor()); };
  struct Case {
    const char* Name;
    int Col;
    std::function<void()> Act;
    Qt::Key End;
    bool Unchanged;
    int Handled;
  };
  // clang-format off
  const Case cases[] = {
      {"opened and left", 1, [] {}, Qt::Key_Return, true, 0},
      {"typed away and back", 1, [&] {
         GridKeyClick(line(), Qt::Key_End);
         GridKeyClick(line(), Qt::Key_X, "x");
         GridKeyClick(line(), Qt::Key_Backspace);
       }, Qt::Key_Return, true, 0},
      {"typed", 1, [&] { GridKeyClick(line(), Qt::Key_X, "x"); }, Qt::Key_Return, false, 0},
      {"typed, then Escape", 1, [&] { GridKeyClick(line(), Qt::Key_X, "x"); }, Qt::Key_Escape,
       true, 0},
      {"the button", 1, [&] {
         Grid->ActiveEditor()->findChild<QToolButton*>()->click();
         QApplication::processEvents();
       }, Qt::Key_Return, false, 0},
      {"the same item", 2, [&] { emit combo()->activated(2); }, Qt::Key_Return, true, 0},
      {"another item and back", 2, [&] {
         combo()->setCurrentIndex(0);
         emit combo()->activated(0);
         combo()->setCurrentIndex(2);
         emit combo()->activated(2);
       }, Qt::Key_Return, false, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    started = handled = 0;
    ended.clear();
    OpenEditor(c.Col, 3);
    c.Act();
    ASSERT_NE(Grid->ActiveEditor(), nullptr);
    GridKeyClick(c.Col == 1 ? static_cast<QWidget*>(line()) : combo(), c.End);
    EXPECT_EQ(Grid->ActiveEditor(), nullptr);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, std::vector<bool>{c.Unchanged});
    EXPECT_EQ(handled, c.Handled);
  }
}

// A spin editor steps by what its owner sets; a combo may drop its list down wider than its
// cell, to show the longest item whole.
TEST_F(GridClassTest, SpinStepAndWideComboList) {
  const std::string longItem = "IED2CBSW/LLN0$BR$ReportCb01 and a good deal more text";
  int step = 1;
  bool wide = false;
  Grid->OnGetEditorType = [](int Col, int, TEditorType& Type) {
    Type = Col == 1 ? edSpinEdit : edComboEdit;
  };
  Grid->OnGetEditorProp = [&](int Col, int) {
    if (Col == 1) {
      Grid->SetSpinProps(0, 2147483647, 0);
      if (step != 1) Grid->SetSpinStep(step);
      return;
    }
    Grid->ClearComboItems();
    Grid->AddComboItem("", 0);
    Grid->AddComboItem(longItem, 1);
    Grid->SetComboWideList(wide);
  };
  std::vector<int> spun;
  Grid->OnSpinClick = [&](int, int, int Value, bool) { spun.push_back(Value); };
  for (int s : {1, 1000}) {
    step = s;
    OpenEditor(1, 2);
    auto* spin = qobject_cast<QSpinBox*>(Grid->ActiveEditor());
    ASSERT_NE(spin, nullptr);
    spin->setValue(1500);
    spin->stepBy(1);
    GridKeyClick(spin, Qt::Key_Escape);
  }
  EXPECT_EQ(spun, (std::vector<int>{1501, 2500}));

  Grid->SetColWidth(2, 30);
  for (bool w : {false, true}) {
    wide = w;
    OpenEditor(2, 2);
    auto* combo = qobject_cast<QComboBox*>(Grid->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    const int needed =
        combo->view()->fontMetrics().horizontalAdvance(QString::fromStdString(longItem));
    if (w) {
      EXPECT_GE(combo->view()->width(), needed);
    } else {
      // A list left alone stays about as narrow as its cell.
      EXPECT_LT(combo->view()->width(), needed);
    }
    combo->hidePopup();
    GridKeyClick(combo, Qt::Key_Escape);
  }
}

// edEditBtn: a line with a "..." button; the handler's value becomes the line's text, and the
// line's keys end the edit as any editor's do.
TEST_F(GridClassTest, EditButtonEditor) {
  Grid->OnGetEditorType = [](int, int, TEditorType& Type) { Type = edEditBtn; };
  std::string typed;
  Grid->OnEditChange = [&](int, int, const std::string& Value) { typed = Value; };
  Grid->OnEllipsClick = [](int, int, std::string& Value) { Value += "!"; };
  std::vector<std::pair<int, int>> done;
  Grid->OnEditCellDone = [&](int Col, int Row) { done.emplace_back(Col, Row); };
  OpenEditor(1, 2);
  QWidget* editor = Grid->ActiveEditor();
  auto* line = editor->findChild<QLineEdit*>();
  auto* button = editor->findChild<QToolButton*>();
  ASSERT_NE(line, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(Grid->EditorText(), "c1r2");
  button->click();
  QApplication::processEvents();
  EXPECT_EQ(line->text(), "c1r2!");
  EXPECT_TRUE(typed.empty());  // set by the handler, not typed
  GridKeyClick(line, Qt::Key_X, "x");
  EXPECT_EQ(typed, "c1r2!x");
  GridKeyClick(line, Qt::Key_Escape);
  EXPECT_EQ(Grid->ActiveEditor(), nullptr);
  EXPECT_EQ(typed, "c1r2");  // Escape gives the start text back
  EXPECT_EQ(done, (std::vector<std::pair<int, int>>{{1, 2}}));
}

// Enter after an edit moves on when OnAutoAdvance is hooked, and stays when it refuses.
TEST_F(GridClassTest, AutoAdvanceAfterEnter) {
  std::vector<std::string> asked;
  bool allow = true;
  Grid->OnAutoAdvance = [&](int OldRow, int OldCol, int& NewRow, int& NewCol, bool& Allow) {
    asked.push_back(std::to_string(OldRow) + "," + std::to_string(OldCol) + "->" +
                    std::to_string(NewRow) + "," + std::to_string(NewCol));
    Allow = allow;
  };
  Grid->AddNode(3, 3);
  Grid->ContractNode(3);
  OpenEditor(2, 3);
  GridKeyClick(Grid->ActiveEditor(), Qt::Key_Return);
  EXPECT_EQ(Grid->CurrentRow(), 6);  // the next shown row, past the collapsed ones
  EXPECT_EQ(Grid->CurrentCol(), 1);
  OpenEditor(2, 11);  // the last cell wraps to the first
  allow = false;
  GridKeyClick(Grid->ActiveEditor(), Qt::Key_Return);
  EXPECT_EQ(Grid->CurrentRow(), 11);
  EXPECT_EQ(Grid->CurrentCol(), 2);
  EXPECT_EQ(asked, (std::vector<std::string>{"3,2->6,1", "11,2->1,1"}));
  // Escape is no advance.
  OpenEditor(1, 1);
  GridKeyClick(Grid->ActiveEditor(), Qt::Key_Escape);
  EXPECT_EQ(asked.size(), 2u);
}

// Every key that moves the cursor passes over the cells the grid refuses (grey ones) to the next
// it takes in its direction; a page or end key takes the nearest on its way back where none lies
// beyond; a rule that fails ends the move where it began, asked once.
TEST_F(GridClassTest, MovesPassOverTheCellsTheGridRefuses) {
  const std::vector<std::pair<int, int>> grey = {{1, 3}, {2, 3}, {1, 4}, {2, 1}, {1, 11}, {2, 11}};
  Grid->OnCellChanging = [&](int, int, int NewRow, int NewCol, bool& Allow) {
    Allow = std::find(grey.begin(), grey.end(), std::pair(NewCol, NewRow)) == grey.end();
  };
  auto after = [this](int Col, int Row, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    Grid->View()->setCurrentIndex(Grid->Model()->index(Row - 1, Col - 1));
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(Grid->View(), &press);
    return std::pair(Grid->CurrentCol(), Grid->CurrentRow());
  };
  struct Case {
    std::pair<int, int> From;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    std::pair<int, int> To;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  // clang-format off
  for (const Case& c : {
      Case{{1, 2},  Qt::Key_Down,     none,                {1, 5}},
      Case{{1, 5},  Qt::Key_Up,       none,                {1, 2}},
      Case{{2, 2},  Qt::Key_Down,     none,                {2, 4}},
      Case{{1, 10}, Qt::Key_Down,     none,                {1, 10}},
      Case{{1, 1},  Qt::Key_Right,    none,                {1, 1}},
      Case{{1, 1},  Qt::Key_PageDown, none,                {1, 10}},
      Case{{2, 10}, Qt::Key_PageUp,   none,                {2, 2}},
      Case{{1, 2},  Qt::Key_End,      Qt::ControlModifier, {2, 10}},
      Case{{2, 2},  Qt::Key_Tab,      none,                {2, 4}},
      Case{{2, 4},  Qt::Key_Backtab,  Qt::ShiftModifier,   {2, 2}}}) {
    // clang-format on
    EXPECT_EQ(after(c.From.first, c.From.second, c.Key, c.Modifiers), c.To)
        << c.From.first << "," << c.From.second << " key " << c.Key;
  }

  std::vector<std::string> seen;
  const test::TScopedRegistration<TExceptionHandler> handler(
      RegisterExceptionHandler, [&seen](std::string_view Message) { seen.emplace_back(Message); });
  Grid->OnCellChanging = [](int, int, int, int, bool&) { throw std::runtime_error("broken move"); };
  EXPECT_EQ(after(1, 5, Qt::Key_Down, none), std::pair(1, 5));
  EXPECT_EQ(seen, std::vector<std::string>{"broken move"});
}

// A text its column cuts (a long formula in a capped column) shows whole in the cell's tool tip,
// before the cell's hint; a text that fits shows the hint only.
TEST_F(GridClassTest, ACutTextShowsWholeInItsToolTip) {
  const std::string formula = "@650.1 + @650.2 * (@651.7 - @652.3) / @653.4";
  Grid->SetCellTextProvider(
      [&](int Col, int Row) { return Col == 2 && Row == 1 ? formula : "c" + std::to_string(Col); });
  Grid->OnGridHint = [](int, int, std::string& Hint) { Hint = "the hint"; };
  Grid->SetColWidth(2, 60);
  auto tip = [this](int Col, int Row) {
    return Grid->Model()->data(Grid->Model()->index(Row - 1, Col - 1), Qt::ToolTipRole).toString();
  };
  const QString cut = tip(2, 1);
  EXPECT_GE(cut.indexOf(QString::fromStdString(formula)), 0) << cut.toStdString();
  EXPECT_GT(cut.indexOf("the hint"), cut.indexOf(QString::fromStdString(formula)));
  EXPECT_TRUE(tip(1, 1).contains("the hint"));
  EXPECT_FALSE(tip(1, 1).contains("c1"));
}

// Typed keys reach OnKeyPress and still open the editor.
TEST_F(GridClassTest, KeyPressIsNotConsumed) {
  std::string keys;
  Grid->OnKeyPress = [&](QChar Key) { keys += static_cast<char>(Key.toLatin1()); };
  Grid->SetCurrentCell(1, 2);
  GridKeyClick(Grid->View(), Qt::Key_S, "s");
  ASSERT_NE(Grid->ActiveEditor(), nullptr);
  GridKeyClick(Grid->ActiveEditor(), Qt::Key_M, "m");
  EXPECT_EQ(keys, "sm");
  EXPECT_EQ(Grid->EditorText(), "sm");
}

// The float format shapes the display text only; a right border is painted into the cell.
TEST_F(GridClassTest, FloatFormatAndRightBorder) {
  Grid->SetCellTextProvider([](int Col, int Row) -> std::string {
    if (Row == 0) return "head";
    return Col == 1 ? "2.5" : "x";
  });
  Grid->OnGetFloatFormat = [](int Col, int Row, bool& IsFloat, std::string& Format) {
    IsFloat = Col == 1 && Row == 1;
    Format = Row == 1 ? "%.1fs" : "%s";
  };
  EXPECT_EQ(Grid->DisplayText(1, 1), "2.5s");
  EXPECT_EQ(Grid->DisplayText(2, 1), "x");
  EXPECT_EQ(Grid->CellText(1, 1), "2.5");
  Grid->OnGetFloatFormat = [](int, int, bool& IsFloat, std::string& Format) {
    IsFloat = true;
    Format = "%s%f";  // never handed to printf
  };
  EXPECT_EQ(Grid->DisplayText(1, 1), "2.5");

  // A stored point is a decimal point in any locale, never a group separator.
  Grid->SetCellTextProvider([](int, int) -> std::string { return "1.234"; });
  Grid->OnGetFloatFormat = [](int, int, bool& IsFloat, std::string& Format) {
    IsFloat = true;
    Format = "%.1fs";
  };
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const std::string german = Grid->DisplayText(1, 1);
  QLocale::setDefault(saved);
  EXPECT_EQ(german, "1,2s");
  Grid->SetCellTextProvider([](int Col, int Row) -> std::string {
    if (Row == 0) return "head";
    return Col == 1 ? "2.5" : "x";
  });

  Grid->SetColWidth(0, 40);
  Grid->OnGetCellBorder = [](int Row, int Col, int& Width, QColor& Color) {
    if (Col == 0 && Row == 2) {
      Width = 5;
      Color = QColor(144, 238, 144);
    }
  };
  QHeaderView* header = Grid->View()->verticalHeader();
  const QImage image = header->viewport()->grab().toImage();
  auto pixel = [&](int Row) {
    const int y = header->sectionViewportPosition(Grid->ModelRow(Row)) + 5;
    return image.pixelColor(header->viewport()->width() - 2, y);
  };
  EXPECT_EQ(pixel(2), QColor(144, 238, 144));
  EXPECT_NE(pixel(3), QColor(144, 238, 144));
}

// A fit inside a reorder reuses each column's last measure; any notice that texts may have
// changed, and every fit outside a reorder, measures again.
TEST_F(GridClassTest, FitsInsideAReorderReuseMeasuresUntilTextsMayHaveChanged) {
  int asked = 0;
  std::string wide = "x";
  Grid->SetCellTextProvider([&](int Col, int Row) -> std::string {
    ++asked;
    return Col == 1 && Row == 5 ? wide : "c";
  });
  auto fitInReorder = [&] {
    TGridRowReorder reorder(Grid.get());
    asked = 0;
    Grid->AutoSizeColumns();
    return Grid->ColWidth(1);
  };
  Grid->AutoSizeColumns();
  const int narrow = Grid->ColWidth(1);

  // A reorder promises the same texts: nothing is measured, a width set by hand is fitted back.
  Grid->SetColWidth(1, 333);
  Grid->RedrawRow(5);
  EXPECT_EQ(fitInReorder(), narrow);
  EXPECT_EQ(asked, 0);
  // Outside a reorder the grid trusts no measure.
  wide = std::string(40, 'W');
  Grid->AutoSizeColumns();
  const int widened = Grid->ColWidth(1);
  EXPECT_GT(widened, narrow);

  int object = 0;
  const std::pair<const char*, std::function<void()>> notices[] = {
      {"cell", [&] { Grid->RepaintCell(1, 5); }},
      {"row", [&] { Grid->RepaintRow(5); }},
      {"column", [&] { Grid->RepaintCol(1); }},
      {"all", [&] { Grid->RepaintAll(); }},
      {"object", [&] { Grid->SetObject(2, 5, &object); }},
      {"objects cleared", [&] { Grid->ClearObjects(); }},
      {"rows", [&] { Grid->SetRowCount(Grid->RowCount() + 1); }},
      {"events cleared", [&] { Grid->ClearEvents(); }},
      {"edit",
       [&] {
         Grid->OnCanEditCell = [](int, int, bool& CanEdit) { CanEdit = true; };
         OpenEditor(1, 5);
         GridKeyClick(QApplication::focusWidget(), Qt::Key_Return);
       }},
  };
  for (const auto& [name, notice] : notices) {
    SCOPED_TRACE(name);
    wide = "x";
    Grid->AutoSizeColumns();
    wide = std::string(40, 'W');
    notice();
    EXPECT_EQ(fitInReorder(), widened);
    EXPECT_GT(asked, 0);
  }
  // Inside a reorder the owner's own notices keep the measures.
  {
    TGridRowReorder reorder(Grid.get());
    wide = "x";
    Grid->RepaintAll();
    Grid->SetObject(2, 6, &object);
    Grid->AutoSizeColumns();
    EXPECT_EQ(Grid->ColWidth(1), widened);
  }
  // Another font is measured anew.
  QFont font = Grid->View()->font();
  font.setPointSize(font.pointSize() * 3);
  Grid->View()->setFont(font);
  EXPECT_GT(fitInReorder(), narrow);
  EXPECT_GT(asked, 0);
}

// A grid made to wait for its page makes no view until the page first shows (or the view is
// asked for), keeps what the view would take meanwhile and hands it over: it then shows what a
// grid made with its view does.
TEST(GridViewWhenShown, MakesItsViewWithThePageAndShowsWhatAViewMadeAtOnceShows) {
  auto setUp = [](TQorGrid& Grid) {
    Grid.SetFixedCols(1);
    Grid.SetFixedRows(1);
    Grid.SetDefaultColWidth(80);
    Grid.SetDefaultRowHeight(19);
    Grid.SetColCount(3);
    Grid.SetRowCount(300);
    Grid.SetCellTextProvider([](int Col, int Row) {
      return Col == 2 ? "a much wider text " + std::to_string(Row) : "c" + std::to_string(Row);
    });
    Grid.OnCanEditCell = [](int, int Col, bool& CanEdit) { CanEdit = Col == 2; };
    Grid.AutoSizeColumns(4);
    Grid.SetColWidth(1, 55);
    EXPECT_TRUE(Grid.MakeFirstCellCurrent());
    Grid.ScrollToCell(2, 250, true);
  };
  QTabWidget pages;
  pages.resize(600, 400);
  auto page = [&pages](TQorGrid* Grid) {
    auto* widget = new QWidget;
    (new QVBoxLayout(widget))->addWidget(Grid);
    pages.addTab(widget, QStringLiteral("page"));
  };
  auto* atOnce = new TQorGrid;
  auto* waiting = new TQorGrid(nullptr, TQorGrid::kViewWhenShown);
  int made = 0;
  waiting->WhenViewMade([&made](TQorTableView&) { ++made; });
  page(atOnce);
  page(waiting);
  setUp(*atOnce);
  setUp(*waiting);
  pages.show();
  QApplication::processEvents();
  EXPECT_FALSE(waiting->HasView());
  EXPECT_EQ(made, 0);
  // What the view will hold reads the same already.
  EXPECT_EQ(waiting->CurrentCol(), 2);
  EXPECT_EQ(waiting->CurrentRow(), 1);
  EXPECT_EQ(waiting->SelectionTopRow(), 1);

  pages.setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_TRUE(waiting->HasView());
  EXPECT_EQ(made, 1);
  TQorTableView& view = *waiting->View();
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.geometry(), waiting->rect());
  EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), 19);
  EXPECT_EQ(waiting->ColWidth(1), 55);
  EXPECT_EQ(waiting->ColWidth(2), atOnce->ColWidth(2));
  EXPECT_GT(waiting->ColWidth(2), 80);
  EXPECT_EQ(view.columnWidth(1), waiting->ColWidth(2));
  EXPECT_EQ(waiting->CurrentCol(), 2);
  EXPECT_EQ(waiting->CurrentRow(), 1);
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
  // Tab reaches the view right after the grid, as it reaches one made with the grid.
  EXPECT_EQ(waiting->nextInFocusChain(), &view);
  // Made, it runs at once what waits for it.
  waiting->WhenViewMade([&made](TQorTableView&) { ++made; });
  EXPECT_EQ(made, 2);
}

TEST(GridViewWhenShown, AskedBeforeItsPageShowsAWaitingFitIsDoneAndAResetLosesTheCurrentCell) {
  TQorGrid atOnce;
  TQorGrid waiting(nullptr, TQorGrid::kViewWhenShown);
  for (TQorGrid* grid : {&atOnce, &waiting}) {
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    grid->SetColCount(2);
    grid->SetRowCount(5);
    grid->SetCellTextProvider(
        [](int, int Row) { return std::string(static_cast<size_t>(5 + Row * 3), 'W'); });
    grid->AutoSizeColumns();
  }
  EXPECT_FALSE(waiting.HasView());
  EXPECT_EQ(waiting.ColWidth(1), atOnce.ColWidth(1));
  EXPECT_TRUE(waiting.HasView());

  TQorGrid reset(nullptr, TQorGrid::kViewWhenShown);
  reset.SetColCount(3);
  reset.SetRowCount(3);
  ASSERT_TRUE(reset.MakeFirstCellCurrent());
  EXPECT_EQ(reset.CurrentRow(), 0);
  // A refill resets a view's current cell: one waiting for the view goes too.
  reset.SetRowCount(4);
  EXPECT_EQ(reset.CurrentRow(), -1);
  EXPECT_EQ(reset.View()->currentIndex().isValid(), false);

  // Its headers show until the fixed lines are set, as those of a view made with its grid.
  for (TQorGrid::TViewMaking making : {TQorGrid::kViewAtOnce, TQorGrid::kViewWhenShown}) {
    TQorGrid plain(nullptr, making);
    EXPECT_FALSE(plain.View()->horizontalHeader()->isHidden());
    EXPECT_FALSE(plain.View()->verticalHeader()->isHidden());
  }
}

// Made without the editor, a grid hands what its handlers raise to the registered handler.
TEST(GridWithoutEditor, HandlerExceptionGoesToTheRegisteredHandler) {
  std::vector<std::string> seen;
  const test::TScopedRegistration<TExceptionHandler> handler(
      RegisterExceptionHandler, [&seen](std::string_view Message) { seen.emplace_back(Message); });
  TQorGrid grid;
  grid.SetColCount(2);
  grid.SetRowCount(2);
  grid.OnGetEditText = [](int, int, std::string&) { throw std::runtime_error("no such cell"); };
  EXPECT_EQ(grid.EditText(1, 1), "");
  EXPECT_EQ(seen, std::vector<std::string>{"no such cell"});
}

// Sorted and filtered, the view shows the rows in another order and fewer of them; what the
// grid reports (clicks, current cell, editor) stays in full-grid rows.
TEST_F(GridClassTest, SortedAndFilteredRowsKeepGridRowsInEvents) {
  const std::vector<std::string> letters = {"", "b", "A", "c", "a", "B"};
  const std::vector<std::string> numbers = {"", "10", "9", "100", "x", "-1"};
  Grid->SetRowCount(6);
  Grid->SetCellTextProvider([&](int Col, int Row) {
    if (Row == 0) return std::string(Col == 1 ? "Letter" : "Number");
    return Col == 1 ? letters[static_cast<size_t>(Row)] : numbers[static_cast<size_t>(Row)];
  });
  TGridSortStyle letterStyle = ssAlphaNoCase;
  Grid->OnGetSortStyle = [&](int Col, TGridSortStyle& Style) {
    Style = Col == 2 ? ssNumeric : letterStyle;
  };
  Grid->OnCanSort = [](int Col, bool& CanSort) { CanSort = Col == 1 || Col == 2; };
  Grid->OnGetColumnFilter = [](int Col, bool& HasFilter) { HasFilter = Col == 1; };
  Grid->SetSortFilter(true);
  auto shown = [this] {
    std::vector<int> rows;
    for (int i = 0; i < Grid->View()->model()->rowCount(); ++i) rows.push_back(Grid->GridRow(i));
    return rows;
  };
  struct Case {
    int Col;
    bool Ascending;
    TGridSortStyle LetterStyle;
    std::vector<int> Rows;
  };
  // clang-format off
  for (const Case& c : std::vector<Case>{
           {1, true,  ssAlphaNoCase, {2, 4, 1, 5, 3}},  // equal letters keep their order
           {1, true,  ssAlphabetic,  {2, 5, 4, 1, 3}},
           {2, true,  ssAlphaNoCase, {4, 5, 2, 1, 3}},  // no number first, then by value
           {2, false, ssAlphaNoCase, {3, 1, 2, 5, 4}},
           {-1, true, ssAlphaNoCase, {1, 2, 3, 4, 5}}}) {
    // clang-format on
    SCOPED_TRACE(c.Col);
    letterStyle = c.LetterStyle;
    Grid->SortByColumn(c.Col, c.Ascending);
    EXPECT_EQ(shown(), c.Rows);
    for (int row = 1; row < 6; ++row) EXPECT_EQ(Grid->GridRow(Grid->ModelRow(row)), row);
  }
  letterStyle = ssAlphaNoCase;
  EXPECT_EQ(Grid->FilterValues(1), (std::vector<std::string>{"A", "a", "b", "B", "c"}));

  Grid->SortByColumn(2, false);
  Grid->SetColumnFilter(1, "b");
  EXPECT_EQ(shown(), (std::vector<int>{1}));
  EXPECT_EQ(Grid->ModelRow(3), -1);
  Grid->ClearColumnFilter(1);
  EXPECT_EQ(shown(), (std::vector<int>{3, 1, 2, 5, 4}));

  int clicked = -1;
  Grid->OnClickCell = [&clicked](int Row, int) { clicked = Row; };
  Click(Grid->View()->viewport(), CellCentre(1, 3));
  EXPECT_EQ(clicked, 3);
  EXPECT_EQ(Grid->CurrentRow(), 3);
  Grid->SetCurrentCell(2, 5);
  EXPECT_EQ(Grid->CurrentRow(), 5);
  OpenEditor(1, 2);
  EXPECT_EQ(Grid->EditRow(), 2);
  EXPECT_EQ(Grid->EditorText(), "A");
  Grid->CancelEditor();
  EXPECT_EQ(Grid->SortColumn(), 2);

  // The header: a click sorts, a second turns the order, a column that may not sort stays.
  QHeaderView* header = Grid->View()->horizontalHeader();
  auto clickHeader = [header](int Section) {
    Click(header->viewport(), QPoint(header->sectionViewportPosition(Section) + 4, 5));
  };
  clickHeader(0);
  EXPECT_EQ(Grid->SortColumn(), 1);
  EXPECT_TRUE(Grid->SortAscending());
  clickHeader(0);
  EXPECT_FALSE(Grid->SortAscending());
  // The button at the right of a filtered column's header opens its list, and sorts nothing.
  Click(header->viewport(),
        QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) - 4, 5));
  auto* list = Grid->findChild<QMenu*>(QStringLiteral("filterList"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(Grid->SortAscending());
  ASSERT_EQ(list->actions().size(), 6);
  list->actions()[2]->trigger();  // "a"
  EXPECT_EQ(shown(), (std::vector<int>{4}));
  list->hide();
}

}  // namespace
}  // namespace qor
