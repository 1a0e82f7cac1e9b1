#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>

#include <string>
#include <vector>

#include "cell_typing.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "linuxui/list_grid.h"
#include "linuxui/static_routing.h"
#include "linuxui_fixture.h"
#include "test_access.h"

namespace qor::test {
namespace {

// Config, Linux and Net() come from the base fixture. Dialog is a member, so it is built before
// the constructor body sets up eth0; a test that needs the interfaces in it shows it, or hands it
// the configuration, afterwards.
class StaticRoutingTest : public LinuxUITest {
 protected:
  StaticRoutingTest() {
    // The base fixture's configuration must already hold eth0, as the pointer is used straight
    // away.
    TLinuxConf_Network_ethX* eth0 = Net().FindInterface("eth0");
    eth0->Enabled = true;
    eth0->SetAddress("192.168.1.10/24");
    // The files are generated before the flag is cleared, so they match the interface from the
    // start and IsModified() later tells only of changes made by the test.
    Linux->GenerateNetworkFiles();
    Config.ClearModified();
  }

  // Goes from dialog to frame to grid on each call. Row 0 is the header; column 0 shows the row
  // number, column 1 the delete mark, columns 2 and 3 the typed texts.
  TEditListGrid& Gateways() {
    return *TStaticRoutingTestAccess::AdvStringGrid_Gateways(
        *TStaticRoutingTestAccess::Frame_StaticRouting1(Dialog));
  }
  TEditListGrid& Routes() {
    return *TStaticRoutingTestAccess::AdvStringGrid_StaticRoutes(
        *TStaticRoutingTestAccess::Frame_StaticRouting1(Dialog));
  }
  // Joins the texts in list order, so comparing two results shows whether the text of a listed
  // file changed.
  std::string Files() {
    std::string text;
    for (TLinuxConfFile* file : Linux->GetFileList()->Items()) text += file->GetText();
    return text;
  }

  TForm_StaticRouting Dialog;
};

TEST_F(StaticRoutingTest, GatewaysAndSubnetsAreCheckedAgainstTheInterfaces) {
  TFrame_StaticRouting& frame = *TStaticRoutingTestAccess::Frame_StaticRouting1(Dialog);
  // The dialog is not shown in this test, so the frame is given its configuration directly;
  // without interfaces there would be nothing to judge a gateway against.
  frame.SetLinuxConf(Linux);
  Linux->ParseNetworkFiles();
  struct Case {
    const char* Gateway;
    bool Valid;
  };
  // clang-format off
  for (const Case& c : {Case{"192.168.1.1",             true},
                        Case{"192.168.1.1,192.168.1.2", true},
                        Case{"192.168.1.0",             false},
                        Case{"192.168.1.255",           false},
                        Case{"10.0.0.1",                false},
                        Case{"192.168.1.1,,192.168.1.2",false},
                        Case{"",                        false}}) {
    // clang-format on
    SCOPED_TRACE(c.Gateway);
    EXPECT_EQ(frame.IsValidGatewayCell("eth0", c.Gateway), c.Valid);
  }
  EXPECT_TRUE(TFrame_StaticRouting::IsValidSubnetCell("10.1.0.0/16"));
  EXPECT_TRUE(TFrame_StaticRouting::IsValidSubnetCell("10.1.0.0/16,10.2.0.0/16"));
  EXPECT_FALSE(TFrame_StaticRouting::IsValidSubnetCell("10.1.2.3/16"));
  // An accepted subnet becomes part of an "ip route add" line in a shell script, so text after the
  // prefix must not pass.
  EXPECT_FALSE(TFrame_StaticRouting::IsValidSubnetCell("10.1.0.0/16;reboot"));
}

TEST_F(StaticRoutingTest, ARouteThroughAnInterfaceReachesTheScripts) {
  Dialog.show();
  EXPECT_EQ(Dialog.windowTitle(), "Static Routing");
  EXPECT_EQ(TStaticRoutingTestAccess::GroupBox_Gateways(
                *TStaticRoutingTestAccess::Frame_StaticRouting1(Dialog))
                ->title(),
            "Gateways");
  EXPECT_EQ(TStaticRoutingTestAccess::GroupBox_StaticRoutes(
                *TStaticRoutingTestAccess::Frame_StaticRouting1(Dialog))
                ->title(),
            "Static Routes");
  EXPECT_EQ(Gateways().CellText(2, 0), "Interface");
  EXPECT_EQ(Gateways().CellText(3, 0), "Gateway");
  EXPECT_EQ(Routes().CellText(2, 0), "Gateway");
  EXPECT_EQ(Routes().CellText(3, 0), "Subnet");

  // The interface drop-down offers the configured interfaces.
  OpenCell(Gateways(), 2, 1);
  // The combo belongs to the cell being edited, so it is fetched after OpenCell, and editing is
  // finished before another cell is typed into.
  auto* combo = qobject_cast<QComboBox*>(Gateways().ActiveEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_NE(combo->findText("eth0"), -1);
  Gateways().FinishEditing();
  TypeCell(Gateways(), 2, 1, "eth0");
  TypeCell(Gateways(), 3, 1, "192.168.1.1, 192.168.1.1,x,192.168.1.2");
  // A gateway typed above is offered below, each address once.
  OpenCell(Routes(), 2, 1);
  combo = qobject_cast<QComboBox*>(Routes().ActiveEditor());
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "192.168.1.1");
  EXPECT_EQ(combo->itemText(1), "192.168.1.2");
  // Sends the signal that Qt sends for a user's choice; setCurrentIndex() would not send it.
  combo->activated(0);
  Routes().FinishEditing();
  EXPECT_EQ(Routes().Cell(2, 1), "192.168.1.1");
  TypeCell(Routes(), 3, 1, "10.9.0.0/16");
  // The route's gateway lies in eth0's network, which is enough: that the gateways row naming it
  // is refused does not make the route invalid.
  EXPECT_NE(CellBackground(Routes(), 2, 1), cInvalidColor);
  EXPECT_NE(CellBackground(Routes(), 3, 1), cInvalidColor);

  // The gateways row holds "x": named, and the new row is not added.
  TModalAnswer yes;
  // Armed first, because accept() does not return until its question is answered.
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(yes.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "Gateways row 1: Gateway \"192.168.1.1, 192.168.1.1,x,192.168.1.2\" holds \" "
            "192.168.1.1\", no IPv4 address; the new row is not added\n"
            "Save the other changes?");
  EXPECT_TRUE(HasLine(*Linux, "ip route add 10.9.0.0/16 via 192.168.1.1")) << ScriptText(*Linux);
  EXPECT_TRUE(Config.IsModified());
  ExpectScriptsParse(*Linux);
  // Shown again, the route is read back.
  Dialog.show();
  EXPECT_EQ(Routes().Cell(2, 1), "192.168.1.1");
  EXPECT_EQ(Routes().Cell(3, 1), "10.9.0.0/16");
  Dialog.reject();
}

// A refused cell is painted and named with its reason; its saved row keeps what it held, a new
// row is not added.
TEST_F(StaticRoutingTest, ARefusedCellIsPaintedNamedAndKeepsItsSavedRow) {
  // The saved state that the edit of row 1 has to fall back to.
  Net().StaticRoutes = {"192.168.1.1=10.8.0.0/16"};
  Linux->GenerateNetworkFiles();
  Config.ClearModified();
  const std::string before = Files();
  Dialog.show();
  ASSERT_EQ(Routes().Cell(2, 1), "192.168.1.1");
  // Row 1 edits the saved route with a prefix above 32. Rows 2 and 3 are new, one with a gateway
  // outside eth0's network, one with text after the subnet; refused, they have no earlier value to
  // keep.
  TypeCell(Routes(), 3, 1, "10.8.0.0/33");
  TypeCell(Routes(), 2, 2, "10.0.0.1");
  TypeCell(Routes(), 3, 2, "10.9.0.0/16");
  TypeCell(Routes(), 2, 3, "192.168.1.1");
  TypeCell(Routes(), 3, 3, "10.1.0.0/16;reboot");
  TypeCell(Gateways(), 2, 1, "eth0");
  EXPECT_EQ(CellBackground(Routes(), 2, 2), cInvalidColor);
  EXPECT_EQ(CellBackground(Routes(), 3, 3), cInvalidColor);
  EXPECT_NE(CellBackground(Routes(), 2, 1), cInvalidColor);
  // An empty interface cell above the entry row is invalid; the entry row's is not.
  TypeCell(Gateways(), 3, 1, "192.168.1.1");
  TypeCell(Gateways(), 2, 1, "");
  EXPECT_EQ(CellBackground(Gateways(), 2, 1), cInvalidColor);
  // The entry row keeps the window colour, its empty gateway cell too.
  EXPECT_NE(CellBackground(Gateways(), 2, 2), cInvalidColor);
  EXPECT_NE(CellBackground(Gateways(), 3, 2), cInvalidColor);
  EXPECT_NE(CellBackground(Routes(), 3, Routes().RowCount() - 1), cInvalidColor);

  TModalAnswer no;
  no.Arm(QMessageBox::No);
  Dialog.accept();
  EXPECT_TRUE(Dialog.isVisible());
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "Gateways row 1: Interface \"\" is empty; the row keeps Interface eth0, Gateway "
            "192.168.1.1\n"
            "Static routes row 1: Subnet \"10.8.0.0/33\" is no list of networks (address/prefix); "
            "the row keeps Gateway 192.168.1.1, Subnet 10.8.0.0/16\n"
            "Static routes row 2: Gateway \"10.0.0.1\" lies in no enabled interface's network; the "
            "new row is not added\n"
            "Static routes row 3: Subnet \"10.1.0.0/16;reboot\" is no list of networks "
            "(address/prefix); the new row is not added\n"
            "Save the other changes?");
  // No must stop the save before anything is written, valid rows included.
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(Config.IsModified());

  // The cells are left as they are, so the second accept() differs from the first only in the
  // answer.
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_FALSE(Dialog.isVisible());
  const std::string scripts = ScriptText(*Linux);
  EXPECT_TRUE(HasLine(*Linux, "ip route add 10.8.0.0/16 via 192.168.1.1")) << scripts;
  EXPECT_EQ(scripts.find("10.0.0.1"), std::string::npos);
  EXPECT_EQ(scripts.find("reboot"), std::string::npos);
  EXPECT_EQ(scripts.find("/33"), std::string::npos);
  ExpectScriptsParse(*Linux);
  // The row whose interface was emptied ends as the question announced it.
  EXPECT_EQ(Net().Gateways, (TLines{"eth0=192.168.1.1"}));
}

TEST_F(StaticRoutingTest, ThirtyTwoRoutesAtMostTheLastOnTheEntryRow) {
  Dialog.show();
  for (int i = 1; i <= 34; ++i) {
    // Read anew on each pass, since completing a row adds an empty one below until the limit is
    // reached. Route 32 gets no row below it, so routes 33 and 34 are typed over it.
    const int row = Routes().RowCount() - 1;
    TypeCell(Routes(), 2, row, "192.168.1.1");
    TypeCell(Routes(), 3, row, "10." + std::to_string(i) + ".0.0/16");
  }
  ASSERT_EQ(Routes().DataRowCount(), TFrame_StaticRouting::kRowLimit);
  const int last = Routes().RowCount() - 1;
  // Row 32 is filled but remains the entry row, without number or delete mark; SaveGrid below
  // still has to write it.
  EXPECT_EQ(Routes().CellText(0, last), "");
  EXPECT_EQ(Routes().CellText(1, last), "");
  EXPECT_EQ(Routes().CellText(0, last - 1), "31.");
  // Typing over the full grid's last row replaced its entry.
  EXPECT_EQ(Routes().Cell(3, last), "10.34.0.0/16");
  TLines saved;
  TFrame_StaticRouting::SaveGrid(Routes(), saved);
  ASSERT_EQ(saved.size(), 32u);
  EXPECT_EQ(saved.back(), "192.168.1.1=10.34.0.0/16");
  Dialog.reject();
}

TEST_F(StaticRoutingTest, RowsLoadSaveAndGoAsTheListsSay) {
  TEditListGrid& grid = Routes();
  // "junk" has no "=" and gives no row, so three lines become two rows; with the header and the
  // entry row that makes four.
  TFrame_StaticRouting::LoadGrid(grid,
                                 {"192.168.1.1=10.1.0.0/16", "junk", " 192.168.1.2 =10.2.0.0/16"});
  ASSERT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.CellText(0, 1), "1.");
  EXPECT_EQ(grid.CellText(1, 1), "X");
  // A gateway alone is enough to add an entry row below, which makes five rows, but not enough to
  // be saved.
  TypeCell(grid, 2, 3, "192.168.1.3");
  TLines saved;
  TFrame_StaticRouting::SaveGrid(grid, saved);
  // Untrimmed texts; a row with one cell empty stays out.
  EXPECT_EQ(saved, (TLines{"192.168.1.1=10.1.0.0/16", " 192.168.1.2 =10.2.0.0/16"}));
  // Both clicks hit row 1, because the rows below move up after a deletion: five rows become
  // three.
  grid.OnClickCell(1, 1);
  grid.OnClickCell(1, 1);
  EXPECT_EQ(grid.RowCount(), 3);
  // Deleting the only entry leaves the empty entry row.
  grid.OnClickCell(1, 1);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.CellText(1, 1), "");
  // The list still holds two lines from the save above, so this also shows that SaveGrid replaces
  // its contents.
  TFrame_StaticRouting::SaveGrid(grid, saved);
  EXPECT_TRUE(saved.empty());
}

TEST_F(StaticRoutingTest, CancelAfterEditsLeavesEveryFile) {
  Net().StaticRoutes = {"192.168.1.1=10.8.0.0/16"};
  Linux->GenerateNetworkFiles();
  Config.ClearModified();
  const std::string before = Files();
  Dialog.show();
  // Both texts would be valid, so it is reject() that keeps them out of the files.
  TypeCell(Routes(), 3, 1, "10.7.0.0/16");
  TypeCell(Gateways(), 3, 1, "192.168.1.5");
  Dialog.reject();
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(Config.IsModified());
}

}  // namespace
}  // namespace qor::test
