// Two editor windows in one process, each with its own session: every grid works on its own
// window's document, its events reach that window's session alone and its cells open that
// window's dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "editor/grids/grid_rows.h"
#include "grid_rows_fixture.h"
#include "model/device.h"
#include "model/port.h"

namespace qor::test {
namespace {

class TwoEditors : public GridRowsTest {
 protected:
  // The window shown for the product with Count ports and devices named after Name.
  static void Prepare(TMainform_kxd& Window, const std::string& Product, const std::string& Name,
                      int Count) {
    Window.Session().GetProductSettings().SetProductCode(Product);
    Window.ShowEditor();
    TKXSetupData& setup = *Window.Session().GetSetupData();
    setup.ClearDevices();
    setup.ClearPorts();
    setup.InsertPorts(nullptr, -1, Count);
    setup.InsertDevices(nullptr, false, -1, Count);
    for (int i = 0; i < Count; ++i) {
      setup.GetPrt(i)->SetProtocol(prIec60870Up);
      setup.GetPrt(i)->SetCommunicationMode(kCommModeTcpIpServer);
      setup.GetPrt(i)->SetComment(Name + std::to_string(i + 1));
      setup.GetDev(i)->SetComment(Name + std::to_string(i + 1));
      setup.GetDev(i)->PortIndex = i;
      setup.GetDev(i)->SetInUse(true);
    }
    Window.Session().RefreshGrids();
  }

  // Every port's and device's name, in order.
  static std::vector<std::string> Names(TKXSetupData& Setup) {
    std::vector<std::string> names;
    for (int i = 0; i < Setup.GetPrtCount(); ++i) names.push_back(Setup.GetPrt(i)->GetComment());
    for (int i = 0; i < Setup.GetDevCount(); ++i) names.push_back(Setup.GetDev(i)->GetComment());
    return names;
  }

  // The window over which a click on the port's IP cell opens its dialog; null: none opens.
  static QWidget* IpDialogOwner(TQorGrid* Grid, int Col) {
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&owner] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        owner = dialog->parentWidget();
        dialog->reject();
      }
    });
    Grid->OnClickCell(RowOf(Grid, kx_pfTcpIP), Col);
    return owner;
  }

  // A mouse click on the grid's cell, as the user gives it.
  static void Click(TQorGrid* Grid, int Col, int Row) {
    const QRect cell = Grid->View()->visualRect(ViewIndex(Grid, Col, Row));
    QTest::mouseClick(Grid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
};

TEST_F(TwoEditors, EachWindowsGridsEditAndClickItsOwnDocument) {
  auto second = std::make_unique<TMainform_kxd>();
  Prepare(*Editor, "KXH", "first", 2);
  Prepare(*second, "QJW", "second", 3);
  TMainform_kxd* windows[] = {Editor, second.get()};
  for (int w = 0; w < 2; ++w) {
    TEditorSession& mine = windows[w]->Session();
    TEditorSession& theirs = windows[1 - w]->Session();
    const std::string at = "editing window " + std::to_string(w + 1);
    mine.GetSetupData()->ClearModified();
    theirs.GetSetupData()->ClearModified();
    const std::vector<std::string> theirNames = Names(*theirs.GetSetupData());
    theirs.GridSettings().ClickedCell.Clear();

    ASSERT_TRUE(Type(windows[w]->PortGrid(), 2, kx_pfComment, "renamed")) << at;
    ASSERT_TRUE(Type(windows[w]->DeviceGrid(), 2, kx_dfComment, "renamed")) << at;
    EXPECT_EQ(mine.GetSetupData()->GetPrt(1)->GetComment(), "renamed") << at;
    EXPECT_EQ(mine.GetSetupData()->GetDev(1)->GetComment(), "renamed") << at;
    EXPECT_TRUE(mine.IsModified()) << at;
    EXPECT_EQ(Names(*theirs.GetSetupData()), theirNames) << at;
    EXPECT_FALSE(theirs.IsModified()) << at;

    TQorGrid* devices = windows[w]->DeviceGrid();
    Click(devices, 2, RowOf(devices, kx_dfComment));
    EXPECT_EQ(mine.GridSettings().ClickedCell.Dev, mine.GetSetupData()->GetDev(1)) << at;
    EXPECT_EQ(theirs.GridSettings().ClickedCell.Dev, nullptr) << at;

    EXPECT_EQ(IpDialogOwner(windows[w]->PortGrid(), 1), windows[w]) << at;
  }
}

}  // namespace
}  // namespace qor::test
