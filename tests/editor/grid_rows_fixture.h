#pragma once

// The editor shown for a product with its port and device grids filled, and helpers that find a
// row by its kind and play the user in a cell: open its in-place editor, pick an item, type.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../modifier_keys.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_rows.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/qt_services.h"
#include "editor_fixture.h"
#include "model/setup_data.h"

namespace qor::test {

// The session's port and device dialogs as a test sets them; unset ones answer null.
struct TStandInSessionDialogs final : TSessionDialogs {
  TprotSubVer* SubVersion = nullptr;
  TChatFileForm* Chat = nullptr;
  TprotSubVer* ProtSubVer() override { return SubVersion; }
  TForm_IPSettings3* IPSettings3() override { return nullptr; }
  TTcpIpForm2* TcpIpForm2() override { return nullptr; }
  TChatFileForm* ChatFile() override { return Chat; }
  TForm_SMS* SMS() override { return nullptr; }
};

class GridRowsTest : public EditorTest {
 protected:
  // The grids' cells open these dialogs in place of the session's.
  void UseDialogs(TSessionDialogs& Dialogs) {
    Editor->Session().GridRules()->SetSessionDialogs(&Dialogs);
  }

  void Open(const std::string& Product) {
    ShowFor(Product);
    Setup = GetCurrentSetupData();
    Editor->Session().RefreshGrids();
  }

  static int RowOf(TQorGrid* Grid, int Kind) {
    for (int row = 1; row < Grid->RowCount(); ++row) {
      if (reinterpret_cast<uintptr_t>(Grid->GetObject(0, row)) == static_cast<uintptr_t>(Kind)) {
        return row;
      }
    }
    return -1;
  }

  static std::string Text(TQorGrid* Grid, int Col, int Kind) {
    return Grid->CellText(Col, RowOf(Grid, Kind));
  }

  // The kinds of the grid's rows from row 1 on.
  static std::vector<int> RowKinds(TQorGrid* Grid) {
    std::vector<int> kinds;
    for (int row = 1; row < Grid->RowCount(); ++row) {
      kinds.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(Grid->GetObject(0, row))));
    }
    return kinds;
  }

  // The kinds of a set, ascending.
  static std::vector<int> KindsOf(uint32_t Set) {
    std::vector<int> kinds;
    for (int kind = 0; kind < 32; ++kind) {
      if ((Set >> kind & 1) != 0) kinds.push_back(kind);
    }
    return kinds;
  }

  static bool CanEdit(TQorGrid* Grid, int Col, int Kind) {
    return Grid->CanEditCell(Col, RowOf(Grid, Kind));
  }

  // The cell's in-place editor, opened as a double click opens it; null when it opens none.
  static QWidget* OpenEditor(TQorGrid* Grid, int Col, int Kind) {
    const int row = RowOf(Grid, Kind);
    Grid->FinishEditing();
    Grid->View()->setCurrentIndex(Grid->Model()->index(row - 1, Col - 1));
    Grid->View()->edit(Grid->Model()->index(row - 1, Col - 1));
    return Grid->ActiveEditor();
  }

  static std::vector<std::string> Items(TQorGrid* Grid, int Col, int Kind) {
    std::vector<std::string> items;
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(Grid, Col, Kind));
    if (combo == nullptr) return items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(QStringToAnsi(combo->itemText(i)));
    Grid->FinishEditing();
    return items;
  }

  // Picks the item with the text as the user does; false when the cell offers no such item.
  static bool Choose(TQorGrid* Grid, int Col, int Kind, const std::string& Item) {
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(Grid, Col, Kind));
    if (combo == nullptr) return false;
    const int index = combo->findText(AnsiToQString(Item));
    if (index < 0) {
      Grid->FinishEditing();
      return false;
    }
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    Grid->FinishEditing();
    return true;
  }

  // Types the text into the cell's editor and leaves it as Enter does; whether it was taken.
  static bool Type(TQorGrid* Grid, int Col, int Kind, const std::string& Value) {
    QWidget* editor = OpenEditor(Grid, Col, Kind);
    if (editor == nullptr) return false;
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) line = editor->findChild<QLineEdit*>();
    if (line == nullptr) return false;
    line->selectAll();
    line->insert(AnsiToQString(Value));
    const bool taken = Grid->ValidateEditor();
    Grid->FinishEditing();
    return taken;
  }

  // The cell's validation as the grid runs it on a text no spin box lets through.
  static bool Validate(TQorGrid* Grid, int Col, int Kind, const std::string& Value) {
    std::string text = Value;
    bool valid = true;
    const int row = RowOf(Grid, Kind);
    return Grid->Guard([&] { Grid->OnCellValidate(Col, row, text, valid); }) && valid;
  }

  static QColor Background(TQorGrid* Grid, int Col, int Kind) {
    QColor background = Qt::transparent;
    QColor text = Qt::black;
    Grid->CellColors(Col, RowOf(Grid, Kind), background, text);
    return background;
  }

  // The view's index of a grid cell.
  static QModelIndex ViewIndex(TQorGrid* Grid, int Col, int Row) {
    return Grid->View()->model()->index(Grid->ModelRow(Row), Col - Grid->FixedCols());
  }

  // The cell (column, row) that is current after Key, pressed with the cursor in (Col, Row).
  static std::pair<int, int> AfterKey(TQorGrid* Grid, int Col, int Row, Qt::Key Key,
                                      Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    Grid->FinishEditing();
    // Highlighted as a plain move leaves it, whatever keys the application saw held last.
    Grid->View()->selectionModel()->setCurrentIndex(ViewIndex(Grid, Col, Row),
                                                    QItemSelectionModel::ClearAndSelect);
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(Grid->View(), &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Modifiers);
    QApplication::sendEvent(Grid->View(), &release);
    if (Modifiers != Qt::NoModifier) LetGoOfModifierKeys();
    return {Grid->CurrentCol(), Grid->CurrentRow()};
  }

  // The cells the cursor may take, in the order the grid shows them, row by row, as the grid's
  // rules say.
  static std::vector<std::pair<int, int>> AllowedCells(TQorGrid* Grid) {
    std::vector<std::pair<int, int>> cells;
    const QAbstractItemModel* model = Grid->View()->model();
    for (int shown = 0; shown < model->rowCount(); ++shown) {
      if (Grid->View()->isRowHidden(shown)) continue;
      const int row = Grid->GridRow(shown);
      for (int col = Grid->FixedCols(); col < Grid->ColCount(); ++col) {
        if (Grid->View()->isColumnHidden(col - Grid->FixedCols())) continue;
        if (Grid->AllowCellChange(-1, -1, col, row)) cells.emplace_back(col, row);
      }
    }
    return cells;
  }

  // The highlight and the bold row header (drawn where the highlight meets its row) stand on the
  // cursor's cell and on no other.
  static void ExpectOneCellMarked(TQorGrid* Grid, const std::string& At) {
    const QModelIndexList selected = Grid->View()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1) << At;
    EXPECT_EQ(selected.front(), Grid->View()->currentIndex()) << At;
  }

  // F2 on the view edits the cursor's cell where that takes an editor; the edit is cancelled.
  static void ExpectF2EditsTheCursorsCell(TQorGrid* Grid, const std::string& At) {
    const int col = Grid->CurrentCol();
    const int row = Grid->CurrentRow();
    if (!Grid->CanEditCell(col, row) || Grid->EditorTypeOf(col, row) == edNone) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(Grid->View(), &press);
    ASSERT_NE(Grid->ActiveEditor(), nullptr) << At;
    EXPECT_EQ(std::pair(Grid->EditCol(), Grid->EditRow()), std::pair(col, row)) << At;
    ExpectOneCellMarked(Grid, At + " while editing");
    Grid->CancelEditor();
    ExpectOneCellMarked(Grid, At + " after the edit");
  }

  // Every cell the cursor may take is reached from the keyboard with the highlight and the row
  // header on it: Down and Up from each reach the next such cell of its column in their direction
  // (or stay at the last), PageDown and PageUp one of its column in their direction, Tab and
  // Shift+Tab walk them all row by row, leaving the grid past its ends, Ctrl+Home and Ctrl+End
  // reach the first and the last, and F2 there edits the cell the cursor is on.
  static void ExpectTheKeysReachEveryAllowedCell(TQorGrid* Grid) {
    // A page key moves by the rows in view: the grid's pages turn to it.
    for (QWidget* at = Grid; at != nullptr; at = at->parentWidget()) {
      auto* stack = qobject_cast<QStackedWidget*>(at->parentWidget());
      auto* pages = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
      if (pages != nullptr) pages->setCurrentWidget(at);
    }
    QApplication::processEvents();
    const std::vector<std::pair<int, int>> cells = AllowedCells(Grid);
    ASSERT_FALSE(cells.empty());
    auto nextInColumn = [&](std::pair<int, int> From, int Step) {
      const QAbstractItemModel* model = Grid->View()->model();
      for (int shown = Grid->ModelRow(From.second) + Step; shown >= 0 && shown < model->rowCount();
           shown += Step) {
        const int row = Grid->GridRow(shown);
        if (!Grid->View()->isRowHidden(shown) && Grid->AllowCellChange(-1, -1, From.first, row))
          return std::pair{From.first, row};
      }
      return From;
    };
    for (size_t i = 0; i < cells.size(); ++i) {
      const int col = cells[i].first;
      const int row = cells[i].second;
      const std::string at = "from " + std::to_string(col) + "," + std::to_string(row);
      auto expectKey = [&](Qt::Key Key, Qt::KeyboardModifiers Modifiers,
                           std::pair<int, int> Expected) {
        const std::string key =
            at + " key " + QKeySequence(QKeyCombination(Modifiers, Key)).toString().toStdString();
        EXPECT_EQ(AfterKey(Grid, col, row, Key, Modifiers), Expected) << key;
        ExpectOneCellMarked(Grid, key);
      };
      expectKey(Qt::Key_Down, Qt::NoModifier, nextInColumn(cells[i], 1));
      expectKey(Qt::Key_Up, Qt::NoModifier, nextInColumn(cells[i], -1));
      if (i + 1 < cells.size()) expectKey(Qt::Key_Tab, Qt::NoModifier, cells[i + 1]);
      if (i > 0) expectKey(Qt::Key_Backtab, Qt::ShiftModifier, cells[i - 1]);
      // A page key goes on in its direction at least to the next cell the cursor may take.
      for (const auto& [key, step] :
           {std::pair(Qt::Key_PageDown, 1), std::pair(Qt::Key_PageUp, -1)}) {
        const auto [toCol, toRow] = AfterKey(Grid, col, row, key);
        const std::string named = at + (step > 0 ? " key PageDown" : " key PageUp");
        EXPECT_EQ(toCol, col) << named;
        EXPECT_TRUE(Grid->AllowCellChange(-1, -1, toCol, toRow)) << named << " to " << toRow;
        const int next = nextInColumn(cells[i], step).second;
        if (next == row) {
          EXPECT_EQ(toRow, row) << named;
        } else {
          EXPECT_GE((Grid->ModelRow(toRow) - Grid->ModelRow(next)) * step, 0) << named;
        }
        ExpectOneCellMarked(Grid, named);
      }
    }
    for (const auto& [key, expected] :
         {std::pair(Qt::Key_Home, cells.front()), std::pair(Qt::Key_End, cells.back())}) {
      for (const auto& from : {cells.front(), cells[cells.size() / 2], cells.back()}) {
        const std::string at = "from " + std::to_string(from.first) + "," +
                               std::to_string(from.second) +
                               (key == Qt::Key_Home ? " key Ctrl+Home" : " key Ctrl+End");
        EXPECT_EQ(AfterKey(Grid, from.first, from.second, key, Qt::ControlModifier), expected)
            << at;
        ExpectOneCellMarked(Grid, at);
        ExpectF2EditsTheCursorsCell(Grid, at);
      }
    }
    // Past the ends the focus leaves the grid with the cursor where it was.
    Grid->View()->setFocus();
    EXPECT_EQ(AfterKey(Grid, cells.back().first, cells.back().second, Qt::Key_Tab), cells.back());
    EXPECT_NE(Grid->window()->focusWidget(), Grid->View());
    Grid->View()->setFocus();
    EXPECT_EQ(AfterKey(Grid, cells.front().first, cells.front().second, Qt::Key_Backtab,
                       Qt::ShiftModifier),
              cells.front());
    EXPECT_NE(Grid->window()->focusWidget(), Grid->View());
  }

  TKXSetupData* Setup = nullptr;
};

}  // namespace qor::test
