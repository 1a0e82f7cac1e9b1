/*
 * Works the grid of LAN and WAN address pairs as a user would: pairs are loaded and saved as
 * "LAN=WAN" lines, cells are typed into through the grid's own editor, and row counts, texts,
 * colours and height are compared in between. LAN entries are judged against the interface list
 * the fixture supplies, WAN entries without one. Row 0 is the header, and an empty row for new
 * entries follows the data while there is room.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

#include <string>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "linuxui/list_grid.h"
#include "linuxui/nat_grid.h"
#include "linuxui/shared_widgets.h"
#include "linuxui_fixture.h"
#include "test_access.h"

namespace qor::test {
namespace {

class NatGridTest : public testing::Test {
 protected:
  NatGridTest() {
    Nat.SetInterfaceList(&Interfaces);
    Nat.resize(500, 600);
    Nat.show();
  }

  TEditListGrid& Grid() { return *TNatGridTestAccess::AdvStringGrid_Routes(Nat); }

  // Types into the cell's editor and leaves it as Enter does.
  void Type(int Col, int Row, const std::string& Text) {
    // Closes an editor left open, so the one fetched below belongs to this cell.
    Grid().FinishEditing();
    // Grid rows count the header as 0 while the model starts at the first data row, hence Row - 1.
    const QModelIndex index = Grid().Model()->index(Row - 1, Col);
    Grid().View()->setCurrentIndex(index);
    Grid().View()->edit(index);
    auto* line = qobject_cast<QLineEdit*>(Grid().ActiveEditor());
    ASSERT_NE(line, nullptr);
    // With everything selected insert() replaces the old text, so an empty Text clears the cell.
    line->selectAll();
    line->insert(AnsiToQString(Text));
    Grid().FinishEditing();
  }

  TLines Interfaces{"eth0=192.168.1.1/24", "eth0.5=10.5.0.1/16"};
  TFrame_routing Nat;
};

TEST_F(NatGridTest, ALANHostShowsItsInterfaceAndIsSavedPlain) {
  Nat.LoadPairs({"192.168.1.20=203.0.113.5", "no pair", "10.5.0.0/16=203.0.113.0/24"});
  // Header, two pairs and the entry row.
  ASSERT_EQ(Grid().RowCount(), 4);
  EXPECT_EQ(Grid().CellText(0, 0), "Nr.");
  EXPECT_EQ(Grid().CellText(2, 0), "LAN IP");
  EXPECT_EQ(Grid().CellText(3, 0), "WAN IP");
  EXPECT_EQ(Grid().CellText(0, 1), "1.");
  EXPECT_EQ(Grid().CellText(1, 1), "X");
  EXPECT_EQ(Grid().CellText(1, 3), "");
  EXPECT_EQ(Grid().CellText(2, 1), "192.168.1.20 (eth0)");
  EXPECT_EQ(Grid().CellText(2, 2), "10.5.0.0/16 (eth0.5)");
  EXPECT_EQ(Grid().EditText(2, 1), "192.168.1.20");
  EXPECT_EQ(Grid().height(), GridHeightForRows(Grid(), 3));
  TLines saved;
  Nat.SavePairs(saved);
  // The entry without "=" is gone.
  EXPECT_EQ(saved, (TLines{"192.168.1.20=203.0.113.5", "10.5.0.0/16=203.0.113.0/24"}));
}

TEST_F(NatGridTest, ValidityOfLANAndWANEntries) {
  struct Case {
    const char* Text;
    // Why the LAN cell is refused; empty when it is taken.
    const char* LAN;
    bool WAN;
  };
  // clang-format off
  for (const Case& c : {Case{"192.168.1.20",       "",                                     true},
                        Case{"192.168.1.0",        "is no host of an interface's network", true},
                        Case{"10.5.0.0/16",        "",                                     true},
                        Case{"10.5.4.0/24",        "",                                     true},
                        Case{"10.0.0.0/8",         "lies in no interface's network",       true},
                        Case{"10.5.0.1/16",        "is no network address",                false},
                        Case{"172.16.0.9",         "is no host of an interface's network", true},
                        Case{"1.2.3.4,5.6.7.0/24", "is no address or network",             false},
                        Case{"1.2.3.4,5.6.7.8",    "is no address or network",             true}}) {
    // clang-format on
    SCOPED_TRACE(c.Text);
    std::string name;
    EXPECT_EQ(Nat.IsValidLAN(c.Text, name), std::string(c.LAN).empty());
    EXPECT_EQ(Nat.WhyInvalidLAN(c.Text), c.LAN);
    EXPECT_EQ(TFrame_routing::IsValidWAN(c.Text), c.WAN);
    EXPECT_EQ(TFrame_routing::WhyInvalidWAN(c.Text).empty(), c.WAN);
  }
  // Without interfaces even a LAN host accepted above is refused.
  Nat.SetInterfaceList(nullptr);
  std::string name;
  EXPECT_FALSE(Nat.IsValidLAN("192.168.1.20", name));
}

TEST_F(NatGridTest, InvalidCellsAreColouredAndANewRowWithOneIsNotSaved) {
  Type(2, 1, "172.16.0.9");
  Type(3, 1, "203.0.113.5");
  QColor background = Qt::white;
  QColor text;
  Grid().CellColors(2, 1, background, text);
  EXPECT_EQ(background, cInvalidColor);
  // Reset, so the colour from the LAN cell cannot be mistaken for the WAN cell's.
  background = Qt::white;
  Grid().CellColors(3, 1, background, text);
  EXPECT_NE(background, cInvalidColor);
  TLines saved;
  Nat.SavePairs(saved);
  // The WAN address is valid, but a pair is dropped as a whole.
  EXPECT_TRUE(saved.empty()) << testing::PrintToString(saved);
}

TEST_F(NatGridTest, RowsComeAndGoAndStopAtTwenty) {
  // Once the grid is full there is no further row, so the remaining entries overwrite the last
  // one.
  for (int row = 1; row <= 25; ++row)
    Type(2, row < Grid().RowCount() ? row : Grid().RowCount() - 1,
         "192.168.1." + std::to_string(row));
  EXPECT_EQ(Grid().DataRowCount(), TFrame_routing::kMaxDataRows);
  EXPECT_EQ(Grid().height(), GridHeightForRows(Grid(), 20));

  Nat.LoadPairs({"192.168.1.1=1.1.1.1", "192.168.1.2=2.2.2.2", "192.168.1.3=3.3.3.3"});
  // Emptying both cells of a middle row removes it.
  Type(2, 2, "");
  // The WAN address is still there, so the row stays until that is emptied too.
  EXPECT_EQ(Grid().RowCount(), 5);
  Type(3, 2, "");
  EXPECT_EQ(Grid().RowCount(), 4);
  // "X" removes its row; the entry row has none.
  Grid().OnClickCell(1, 1);
  EXPECT_EQ(Grid().RowCount(), 3);
  // The row comes first here, unlike in CellText and Type: row 2, column 1.
  Grid().OnClickCell(2, 1);
  EXPECT_EQ(Grid().RowCount(), 3);
  TLines saved;
  Nat.SavePairs(saved);
  EXPECT_EQ(saved, (TLines{"192.168.1.3=3.3.3.3"}));
  // Clearing the only data row leaves one empty row.
  Type(2, 1, "");
  Type(3, 1, "");
  EXPECT_EQ(Grid().RowCount(), 2);
  // saved still holds a pair from above, so this also shows that SavePairs replaces the list's
  // content.
  Nat.SavePairs(saved);
  EXPECT_TRUE(saved.empty());
}

TEST_F(NatGridTest, ADisabledGridShowsTheButtonFace) {
  // Read anew on each call, in the colour group of the view's current state, while the expected
  // colours come from the application's active group.
  const auto base = [&] { return Grid().View()->palette().color(QPalette::Base); };
  Nat.setEnabled(false);
  EXPECT_EQ(base(), QApplication::palette().color(QPalette::Active, QPalette::Button));
  Nat.setEnabled(true);
  EXPECT_EQ(base(), QApplication::palette().color(QPalette::Active, QPalette::Base));
}

}  // namespace
}  // namespace qor::test
