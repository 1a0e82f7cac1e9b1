#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/dialogs/load_error.h"
#include "editor/dialogs/log_form.h"
#include "editor/dialogs/progress_frames.h"
#include "editor/dialogs/status_bar.h"
#include "editor/form/editor_form.h"
#include "editor/grids/grid.h"
#include "editor/helpers/dialog_placement.h"
#include "editor/roads/file_road.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "editor_fixture.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/device_info.h"
#include "foundation/read_error.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "menu_walk.h"
#include "model/device.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "test_access.h"

namespace qor::test {
namespace {

TEST_F(EditorTest, ShowStartsANewConfigurationAndReportsReady) {
  ShowFor("KXH");
  EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(0), "OK");
  EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), "Systems Started Successfully");
  EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified());
  EXPECT_EQ(Editor->Pages()->currentWidget(), Page("portConfPage"));
  // An SSH device names its host, none while no device is connected.
  EXPECT_EQ(Editor->windowTitle(), "KXH Setup -  - ");
  EXPECT_EQ(Editor->Session().StatusRoad().ApplicationTitle(), "KXH - ");
  // Parts that come later stay at their start state.
  EXPECT_FALSE(Control<QAction>(Editor, "ToolButton_PLC")->isVisible());
  EXPECT_FALSE(Control<QAction>(Editor, "ToolButton_VX")->isVisible());
  EXPECT_FALSE(Control<QAction>(Editor, "menuVPN1")->isEnabled());
}

// After New the first editable cell of each grid is current: F2 edits at once. The defaults
// hold ports only: the port grid is the one with cells.
TEST_F(EditorTest, AfterNewTheFirstEditableCellIsCurrent) {
  ShowFor("KXH");
  Editor->Pages()->setCurrentWidget(Page("portConfPage"));
  TQorGrid* ports = Editor->PortGrid();
  // Away from the first cell, as after some editing.
  ports->SetCurrentCell(ports->ColCount() - 1, ports->RowCount() - 1);
  ASSERT_NE(std::pair(ports->CurrentCol(), ports->CurrentRow()), std::pair(1, 1));
  Editor->Session().FileRoad().New1Click();
  EXPECT_EQ(ports->CurrentCol(), 1);
  EXPECT_EQ(ports->CurrentRow(), 1);
  QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  QApplication::sendEvent(ports->View(), &f2);
  EXPECT_NE(ports->ActiveEditor(), nullptr);
  ports->CancelEditor();
  EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), 0);
  EXPECT_EQ(Editor->Session().GetSetupData()->GetFrmObjCount(), 0);
}

// The window starts on the Ports page: the grids of the other pages make their views, and fit
// their columns, when their page first shows; they then show what the refresh gave them and
// take the clicks the roads follow.
TEST_F(EditorTest, TheGridsOfPagesNotShownMakeTheirViewsWithTheirPage) {
  ShowFor("KXH");
  TKXSetupData* setup = Editor->Session().GetSetupData();
  setup->InsertDevices(nullptr, false, -1, 2);
  Editor->Session().RefreshGrids();
  EXPECT_TRUE(Editor->PortGrid()->HasView());
  for (TQorGrid* grid : {Editor->DeviceGrid(), Editor->ObjectGrid(), Editor->FormulaGrid()})
    EXPECT_FALSE(grid->HasView()) << grid->objectName().toStdString();
  TQorGrid* devices = Editor->DeviceGrid();
  EXPECT_EQ(devices->ColCount(), setup->GetDevCount() + 1);

  Editor->Pages()->setCurrentWidget(Page("deviceConfPage"));
  QApplication::processEvents();
  ASSERT_TRUE(devices->HasView());
  TQorTableView& view = *devices->View();
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.model()->columnCount(), setup->GetDevCount());
  EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
            devices->CellText(1, 0));
  // Fitted when shown: a fit now changes no width.
  std::vector<int> widths;
  for (int col = 0; col < devices->ColCount(); ++col) widths.push_back(devices->ColWidth(col));
  devices->AutoSizeColumns();
  for (int col = 0; col < devices->ColCount(); ++col)
    EXPECT_EQ(devices->ColWidth(col), widths[static_cast<size_t>(col)]) << col;
  EXPECT_EQ(view.columnWidth(0), devices->ColWidth(1));
  EXPECT_EQ(devices->nextInFocusChain(), &view);
}

TEST_F(EditorTest, ShowFitsTheWindowIntoTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  Editor->resize(screen.width() + 100, screen.height());
  ShowFor("KXH");
  EXPECT_EQ(Editor->height(), DialogRoom(Editor).height());
  // The screen's width, its frame included: the window lies inside the screen.
  EXPECT_EQ(Editor->frameGeometry().width(), screen.width());
  EXPECT_TRUE(screen.contains(Editor->frameGeometry()));
}

TEST_F(EditorTest, TheProgressPanelTakesOnePixelWhileNoRoadRuns) {
  ShowFor("KXH");
  QApplication::processEvents();
  EXPECT_EQ(Control<QWidget>(Editor, "Panel_Info")->height(), 1);
  Editor->resize(Editor->width(), Editor->height() + 50);
  QApplication::processEvents();
  EXPECT_EQ(Control<QWidget>(Editor, "Panel_Info")->height(), 1);

  // No road ran yet: no progress frame. Made for the first, it fills the panel as before.
  EXPECT_EQ(Editor->findChild<TFrame_ProgressInfo*>(QStringLiteral("Frame_ProgressInfo1")),
            nullptr);
  Editor->Session().SshRoad().ProgressFrame()->BeginReadTarXz();
  Editor->Session().StatusRoad().ShowProgressPanel();
  QApplication::processEvents();
  EXPECT_GE(Control<QWidget>(Editor, "Panel_Info")->height(),
            Editor->Session().SshRoad().ProgressFrame()->PanelHeight);
  EXPECT_LE(Control<QWidget>(Editor, "Panel_Info")->height(), TStatusRoad::cInfoPanelMaxHeight);
  EXPECT_TRUE(TProgressFramesTestAccess::Button_Cancel(*Editor->Session().SshRoad().ProgressFrame())
                  ->isVisible());

  // Cancel closes the panel down to its pixel again.
  TProgressFramesTestAccess::Button_Cancel(*Editor->Session().SshRoad().ProgressFrame())->click();
  QApplication::processEvents();
  EXPECT_EQ(Control<QWidget>(Editor, "Panel_Info")->height(), 1);
  EXPECT_FALSE(
      TProgressFramesTestAccess::Frame_ProgressSteps1(*Editor->Session().SshRoad().ProgressFrame())
          ->Timer_ProgressUpdate->isActive());
}

// The second tool bar row is there from the start, whichever of its buttons a page shows: the
// page tabs never move under the mouse, neither with the page nor with the first device added.
TEST_F(EditorTest, ThePageTabsStayWhereTheyAre) {
  for (const char* product : {"QJW", "KXD"}) {
    ShowFor(product);
    Editor->Session().GetSetupData()->ClearDevices();
    Editor->Session().RefreshGrids(nullptr);
    Editor->Pages()->setCurrentWidget(Page("portConfPage"));
    QApplication::processEvents();
    const QWidget* tabs = Editor->Pages()->tabBar();
    const int top = tabs->mapTo(Editor, QPoint(0, 0)).y();
    for (const char* page : {"deviceConfPage", "objectConfPage", "formulaConfPage", "portConfPage",
                             "deviceConfPage"}) {
      Editor->Pages()->setCurrentWidget(Page(page));
      QApplication::processEvents();
      EXPECT_EQ(tabs->mapTo(Editor, QPoint(0, 0)).y(), top) << product << " " << page;
    }
    Control<QToolButton>(Editor, "ToolButton_Add")->click();
    QApplication::processEvents();
    EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), 1) << product;
    EXPECT_EQ(tabs->mapTo(Editor, QPoint(0, 0)).y(), top) << product;
  }
}

// The page tabs a product hides leave no gap: every shown tab begins where the one before ends,
// whichever products were shown before.
TEST_F(EditorTest, HiddenPagesLeaveNoGapInTheTabBar) {
  for (const char* product : {"KXH", "KXD", "QJW", "KXF", "KXH"}) {
    ShowFor(product);
    QApplication::processEvents();
    const QTabBar* bar = Editor->Pages()->tabBar();
    int end = -1;
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      const QRect tab = bar->tabRect(i);
      if (end >= 0)
        EXPECT_EQ(tab.left(), end + 1) << product << " " << bar->tabText(i).toStdString();
      end = tab.right();
    }
    EXPECT_LE(end, bar->width()) << product;
  }
}

// Tool buttons take no keyboard focus: every command of the tool bars, and every key, is given by
// a menu item, which shows the key; no key stands for two commands. Every shown menu item has an
// access letter of its own in its menu.
TEST_F(EditorTest, EveryCommandIsInAMenuWithItsKeyAndEveryItemHasItsOwnLetter) {
  struct Case {
    const char* Product;
    bool Developer;
  };
  for (const Case& c :
       {Case{"KXF", false}, Case{"KXD", false}, Case{"QJW", false}, Case{"KXH", true}}) {
    ShowFor(c.Product);
    if (c.Developer) Editor->Session().EnableDeveloperMode();
    const std::string label = std::string(c.Product) + (c.Developer ? " developer" : "");
    for (QWidget* page : {Page("portConfPage"), Page("deviceConfPage"), Page("objectConfPage")}) {
      Editor->Pages()->setCurrentWidget(page);
      QApplication::processEvents();
      const std::string where = label + " " + page->objectName().toStdString();
      ExpectEveryCommandInAMenu(*Editor, where);
      ExpectAccessLettersOfTheirOwn(*Editor, where);
    }
    // The recent files, the Open button's drop-down, are in File too.
    const std::set<const QAction*> items = MenuBarItems(*Editor);
    QMenu* recent = Editor->Session().FileRoad().Actions().Open->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_FALSE(recent->actions().isEmpty());
    for (const QAction* file : recent->actions()) EXPECT_EQ(items.count(file), 1u) << label;
  }
}

// KXF carries both device links: tool buttons of one caption (Status, Read, Write) tell by their
// hints which link they use.
TEST_F(EditorTest, ButtonsOfOneCaptionNameTheirLink) {
  ShowFor("KXF");
  std::map<QString, std::vector<QString>> hints;
  for (QToolBar* bar : Editor->findChildren<QToolBar*>()) {
    for (QAction* action : bar->actions()) {
      if (!action->isSeparator() && action->isVisible() && !action->text().isEmpty())
        hints[action->iconText()].push_back(action->toolTip());
    }
  }
  ASSERT_EQ(hints["Status"].size(), 2u);
  for (const char* caption : {"Status", "Read", "Write"}) {
    const std::vector<QString>& shared = hints[caption];
    ASSERT_EQ(shared.size(), 2u) << caption;
    EXPECT_NE(shared[0], shared[1]) << caption;
    for (const QString& hint : shared)
      EXPECT_TRUE(hint.contains("IEC link") || hint.contains("SSH")) << hint.toStdString();
  }
}

TEST_F(EditorTest, EveryToolButtonShowsAtTheDefaultWidth) {
  struct Case {
    const char* Product;
    bool Developer;
  };
  // KXF carries both device links; developer mode, which stays on, adds two buttons.
  for (const Case& c :
       {Case{"KXD", false}, Case{"KXH", false}, Case{"KXF", false}, Case{"KXF", true}}) {
    ShowFor(c.Product);
    if (c.Developer) Editor->Session().EnableDeveloperMode();
    Editor->resize(1000, Editor->height());
    for (QWidget* page : {Page("portConfPage"), Page("objectConfPage")}) {
      Editor->Pages()->setCurrentWidget(page);
      QApplication::processEvents();
      int shown = 0;
      for (QToolBar* bar : Editor->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
          if (action->isSeparator() || !action->isVisible()) continue;
          const QWidget* button = bar->widgetForAction(action);
          ASSERT_NE(button, nullptr);
          const std::string name = std::string(c.Product) + " " + page->objectName().toStdString() +
                                   " " + action->objectName().toStdString();
          EXPECT_TRUE(button->isVisible()) << name;
          EXPECT_LE(button->mapTo(Editor, QPoint(button->width(), 0)).x(), Editor->width()) << name;
          ++shown;
        }
      }
      EXPECT_GT(shown, 5) << c.Product;
    }
  }
}

TEST_F(EditorTest, ModifiedConfigurationMarksTheCaption) {
  ShowFor("KXH");
  Editor->Session().GetSetupData()->SetModified(true);
  EXPECT_EQ(Editor->windowTitle(), "KXH Setup -  -  *");
  Editor->Session().GetSetupData()->ClearModified();
  EXPECT_EQ(Editor->windowTitle(), "KXH Setup -  - ");
}

TEST_F(EditorTest, AnErrorBlinksForTenSecondsAndOtherMessagesWait) {
  ShowFor("KXH");
  // "Error" in other letter case is logged without the blink.
  Editor->Session().Log("Error", "quiet");
  EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), "quiet");
  EXPECT_FALSE(Editor->Session().StatusRoad().errorBlinkTimer.isActive());

  Editor->Session().Log("ERROR", "loud");
  EXPECT_TRUE(Editor->Session().StatusRoad().errorBlinkTimer.isActive());
  EXPECT_TRUE(Editor->Session().StatusRoad().errorTimer.isActive());
  Editor->Session().Log("OK", "meanwhile");
  EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(0), "ERROR");
  EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(1), "loud");
  Editor->Session().StatusRoad().errorBlinkTimerTimer();
  EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(1), "");
  Editor->Session().StatusRoad().errorBlinkTimerTimer();
  EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(1), "loud");
  Editor->Session().StatusRoad().errorBlinkTimerTimer();
  Editor->Session().StatusRoad().errorTimerTimer();
  EXPECT_FALSE(Editor->Session().StatusRoad().errorBlinkTimer.isActive());
  EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), "loud");
  Editor->Session().Log("OK", "after");
  EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), "after");
}

TEST_F(EditorTest, DeletionsAreAskedWithTheItemsNamed) {
  ShowFor("KXH");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  data.InsertPorts(nullptr, -1, 6 - data.GetPrtCount());
  data.InsertDevices(nullptr, false, -1, 3);
  struct Case {
    std::function<int()> Delete;
    const char* Text;
    const char* Caption;
  };
  const Case cases[] = {
      {[&] { return data.DeletePorts(2, 1); }, "Port 3 is about to be deleted. Are you sure?",
       "About to delete ports"},
      {[&] { return data.DeletePorts(2, 2); }, "Ports 3,4 are about to be deleted. Are you sure?",
       "About to delete ports"},
      {[&] { return data.DeletePorts(2, 3); }, "Ports 3..5 are about to be deleted. Are you sure?",
       "About to delete ports"},
      {[&] { return data.DeleteDevices(1, 1); },
       "Device 2 and all it's objects are about to be deleted. Are you sure?",
       "About to delete devices"},
      {[&] { return data.DeleteDevices(0, 2); },
       "Devices 1,2 and all their objects are about to be deleted. Are you sure?",
       "About to delete devices"},
  };
  for (const Case& c : cases) {
    TModalAnswer no;
    no.Arm(QMessageBox::No);
    EXPECT_EQ(c.Delete(), 0) << c.Text;
    EXPECT_EQ(no.Text, c.Text);
    EXPECT_EQ(no.Caption, c.Caption);
    EXPECT_EQ(no.DefaultButtonText, "&No");
  }
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  EXPECT_EQ(data.DeletePorts(2, 2), 2);
  EXPECT_EQ(Editor->PortGrid()->ColCount(), data.GetPrtCount() + 1);
}

TEST_F(EditorTest, ObjectDeletionsAreAskedByCountAndFormulasNot) {
  ShowFor("KXH");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  data.InsertDevices(nullptr, false, -1, 1);
  const int device = data.GetDevCount() - 1;
  data.InsertObjects(device, nullptr, -1, 3);
  TModalAnswer one;
  one.Arm(QMessageBox::Yes);
  EXPECT_EQ(data.DeleteObjects(device, 1, 1), 1);
  EXPECT_EQ(one.Text, "About to erase 1 Object. Are You Sure?");
  EXPECT_EQ(one.Caption, "Erasing Objects");
  TModalAnswer two;
  two.Arm(QMessageBox::No);
  EXPECT_EQ(data.DeleteObjects(device, 1, 2), 0);
  EXPECT_EQ(two.Text, "About to erase 2 Objects. Are You Sure?");

  data.InsertFormulaObjects(nullptr, -1, 2);
  const int formulas = data.GetFrmObjCount();
  EXPECT_EQ(data.DeleteFormulaObjects(0, 1), 1);
  EXPECT_EQ(data.GetFrmObjCount(), formulas - 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(EditorTest, ADeviceOfAnotherProductShowsTheMismatchBar) {
  ShowFor("KXH");
  struct Case {
    std::vector<std::string> Lines;
    const char* Warning;
    bool ConvertButton;
  };
  const Case cases[] = {
      {{"product_name=KXP", "order_code=KXP-C1-D", "QueryDone=1"},
       "WARNING: device mismatch, KXH (Standard) configurer opened, but Device connected is KXP "
       "(KXP-C1-D)",
       true},
      {{"QueryDone=1"},
       "WARNING: KXH (Standard) configurer opened, but Device connected cant be identified",
       false},
  };
  for (const Case& c : cases) {
    TLinuxDeviceInfo info;
    info.LoadFromLines(c.Lines);
    Editor->Session().SetDeviceInfo(&info);
    Editor->Session().StatusRoad().UpdateStatusBar();
    EXPECT_TRUE(Control<QWidget>(Editor, "Panel_Info2")->isVisible()) << c.Warning;
    EXPECT_EQ(Control<QLabel>(Editor, "LabelWarning")->text(), c.Warning);
    EXPECT_EQ(Control<QPushButton>(Editor, "BitBtn_convert")->isVisible(), c.ConvertButton)
        << c.Warning;
    Editor->Session().SetDeviceInfo(nullptr);
  }
  Editor->Session().StatusRoad().UpdateStatusBar();
  EXPECT_FALSE(Control<QWidget>(Editor, "Panel_Info2")->isVisible());
  EXPECT_TRUE(Editor->Session().StatusRoad().StatusPanelText(3).startsWith("qor: "));
}

// "SW:" names the software the device runs, and nothing while no device said it: never the
// firmware number of the configuration, which a new one or a BIN image sets (0, 1171).
TEST_F(EditorTest, TheStatusBarShowsTheDevicesSoftwareVersionOrNothing) {
  struct Case {
    const char* Product;
    uint16_t Firmware;  // the configuration's, as a file or New leaves it
    std::vector<std::string> Info;
    QString Shown;
  };
  // clang-format off
  const Case cases[] = {
      {"KXF", 0,    {},                                               ""},
      {"KXF", 1171, {},                                               ""},
      {"KXF", 1171, {"product_name=Sorvo-KXF", "version=4.2.1", "QueryDone=1"}, "; SW: 4.2.1"},
      {"KXH", 1171, {"order_code=KXH-1112-R211-C0", "QueryDone=1"},  ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Product + (" " + std::to_string(c.Firmware)));
    ShowFor(c.Product);
    Editor->Session().GetSetupData()->GetGeneralConf().SetFirmwareVersion(c.Firmware);
    TLinuxDeviceInfo info;
    info.LoadFromLines(c.Info);
    Editor->Session().SetDeviceInfo(c.Info.empty() ? nullptr : &info);
    Editor->Session().StatusRoad().UpdateStatusBar();
    const QString text = Editor->Session().StatusRoad().StatusPanelText(3);
    EXPECT_TRUE(text.startsWith("qor: ")) << text.toStdString();
    const qsizetype semicolon = text.indexOf(';');
    EXPECT_EQ(semicolon < 0 ? QString() : text.mid(semicolon), c.Shown) << text.toStdString();
    Editor->Session().SetDeviceInfo(nullptr);
  }
}

TEST_F(EditorTest, RefreshStoresPortsAndDevicesAsColumnObjects) {
  ShowFor("KXH");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  Editor->Session().RefreshGrids();
  // An empty grid keeps one column for the row captions and one blank.
  ASSERT_EQ(Editor->PortGrid()->ColCount(), std::max(data.GetPrtCount() + 1, 2));
  for (int i = 0; i < data.GetPrtCount(); ++i) {
    EXPECT_EQ(Editor->PortGrid()->GetObject(i + 1, 0), data.Ports().GetItem(i));
  }
  ASSERT_EQ(Editor->DeviceGrid()->ColCount(), std::max(data.GetDevCount() + 1, 2));
  for (int i = 0; i < data.GetDevCount(); ++i) {
    EXPECT_EQ(Editor->DeviceGrid()->GetObject(i + 1, 0), data.Devices().GetItem(i));
  }
  // Without objects: the header and one empty row.
  EXPECT_EQ(Editor->ObjectGrid()->RowCount(), std::max(data.GetTotalObjectCount() + 1, 2));
}

// A cell paused on shows the hint of its field from the hint file in the program's data folder:
// in the object and formula grids by column, in the port and device grids by row; what the grid
// adds for a cell comes after it.
TEST_F(EditorTest, GridCellsShowTheHintOfTheirField) {
  std::ofstream(PathOf("qorHint.xml"))
      << "<hints><kx_ofComment>What the object is.</kx_ofComment>"
         "<kx_offFormula>The formula.</kx_offFormula><kx_pfBaudRate>Line speed.</kx_pfBaudRate>"
         "<kx_pfCommunicationMode>How the port connects.</kx_pfCommunicationMode>"
         "<kx_dfLinkaddr>Link address.</kx_dfLinkaddr></hints>";
  const std::string data = AppSettings().ResourceFolder;
  AppSettings().ResourceFolder = Dir.string() + "/";
  DestroyMainform_kxd();
  Editor = GetMainform_kxd();
  AppSettings().ResourceFolder = data;
  ShowFor("KXH");
  TKXSetupData& setup = *Editor->Session().GetSetupData();
  setup.InsertPorts(nullptr, -1, 2);
  setup.Ports().GetItem(0)->SetCommunicationMode(3);
  Device* dev = setup.InsertDevices(nullptr, false, -1, 1);
  setup.InsertObjects(dev->Index, nullptr, -1, 1);
  setup.InsertFormulaObjectsSilent(nullptr, -1, 1);
  Editor->Session().RefreshGrids(nullptr);

  auto byCaption = [](TQorGrid* Grid, const char* Caption) {
    for (int col = 1; col < Grid->ColCount(); ++col) {
      if (Grid->CellText(col, 0) == Caption) return col;
    }
    return -1;
  };
  auto byField = [](TQorGrid* Grid, uintptr_t Field) {
    for (int row = 1; row < Grid->RowCount(); ++row) {
      if (reinterpret_cast<uintptr_t>(Grid->GetObject(0, row)) == Field) return row;
    }
    return -1;
  };
  struct Case {
    const char* What;
    TQorGrid* Grid;
    int Col;
    int Row;
    const char* Hint;
  };
  const Case cases[] = {
      {"object comment", Editor->ObjectGrid(), byCaption(Editor->ObjectGrid(), "Comment"), 1,
       "What the object is."},
      {"formula", Editor->FormulaGrid(), byCaption(Editor->FormulaGrid(), "Formula"), 1,
       "The formula."},
      {"port baud rate", Editor->PortGrid(), 1, byField(Editor->PortGrid(), kx_pfBaudRate),
       "Line speed."},
      {"port caption", Editor->PortGrid(), 0, byField(Editor->PortGrid(), kx_pfBaudRate),
       "Line speed."},
      {"device link address", Editor->DeviceGrid(), 1, byField(Editor->DeviceGrid(), kx_dfLinkaddr),
       "Link address."},
      {"object without hint", Editor->ObjectGrid(), byCaption(Editor->ObjectGrid(), "Type"), 1,
       "No info"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_GE(c.Col, 0);
    ASSERT_GE(c.Row, 1);
    // What the view asks for: a cell's tip, or the row caption's in the fixed column.
    QString tip;
    if (c.Col > 0) {
      tip = c.Grid->Model()
                ->data(c.Grid->Model()->index(c.Row - 1, c.Col - 1), Qt::ToolTipRole)
                .toString();
    } else {
      for (int s = 0; s < c.Grid->Model()->rowCount(); ++s) {
        if (c.Grid->Model()->headerData(s, Qt::Vertical, Qt::DisplayRole).toString() ==
            QString::fromStdString(c.Grid->CellText(0, c.Row))) {
          tip = c.Grid->Model()->headerData(s, Qt::Vertical, Qt::ToolTipRole).toString();
        }
      }
    }
    EXPECT_TRUE(tip.startsWith("<b>Info</b>")) << tip.toStdString();
    EXPECT_TRUE(tip.contains(c.Hint)) << tip.toStdString();
  }
  // The mode row of a legacy TCP/IP port: the hint, then what the grid says of the mode.
  const QString mode =
      Editor->PortGrid()->CellToolTip(1, byField(Editor->PortGrid(), kx_pfCommunicationMode));
  EXPECT_TRUE(mode.contains("How the port connects.")) << mode.toStdString();
  EXPECT_GT(mode.indexOf("TCP/IP legacy: server or client"), mode.indexOf("How the port connects."))
      << mode.toStdString();
}

TEST_F(EditorTest, CtrlFSearchesObjectsAndFormulas) {
  ShowFor("KXH");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  data.InsertDevices(nullptr, false, -1, 1);
  const int device = data.GetDevCount() - 1;
  data.InsertObjects(device, nullptr, -1, 2);
  data.GetDev(device)->Objects().GetItem(1)->SetComment("Breaker Q1");
  Editor->Session().RefreshGrids();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  QApplication::sendEvent(Editor, &press);
  EXPECT_TRUE(Editor->ObjectGrid()->IsSearchFooterVisible());
  EXPECT_TRUE(Editor->FormulaGrid()->IsSearchFooterVisible());

  TQorGrid& grid = *Editor->ObjectGrid();
  ASSERT_TRUE(grid.Find("breaker", true));
  const int row = grid.CurrentRow();
  EXPECT_EQ(grid.CellText(grid.CurrentCol(), row), "Breaker Q1");
  EXPECT_FALSE(grid.Find("breaker", true));
  EXPECT_FALSE(grid.Find("no such text", false));
  grid.SetCurrentCell(1, grid.RowCount() - 1);
  ASSERT_TRUE(grid.Find("Breaker", false));
  EXPECT_EQ(grid.CurrentRow(), row);
}

TEST_F(EditorTest, LoadErrorWindowListsWhatTheReaderReported) {
  ShowFor("KXH");
  const auto& message = Editor->Session().GetLoaderSaver().CsvFormat().GetOnMessage();
  ASSERT_TRUE(message);
  int answer = 0;
  Editor->Session().SetCurrentFile("/d/conf.csv", cFileKindCSV);
  message(nullptr, cFormatMsgReadStart, "", "", answer);
  message(nullptr, cFormatMsgInfo, "note", "", answer);
  TconfLoadErrorForm* window = ConfLoadErrorFormIfExists();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());
  message(nullptr, cFormatMsgError, "bad line 3", "", answer);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Lines(), (QStringList{"/d/conf.csv", "INFO: note", "bad line 3"}));

  message(nullptr, cFormatMsgReadStart, "", "", answer);
  EXPECT_FALSE(window->isVisible());
  for (const char* text : {"a", "b", "c"}) message(nullptr, cFormatMsgWarning, text, "", answer);
  EXPECT_EQ(window->Lines().size(), 4);
  EXPECT_EQ(window->Lines()[1], "WARNING: a");
}

// A file that does not open says why: in the window and the log, and on standard error in a run
// that nobody watches.
TEST_F(EditorTest, AFileThatDoesNotOpenSaysWhy) {
  ShowFor("KXH");
  fs::create_directories(Dir / "folder.csv");
  std::ofstream(PathOf("long.csv"), std::ios::binary) << std::string(cCSVMaxLineCount + 1, '\n');
  struct Case {
    std::string File;
    std::string Cause;
  };
  const Case cases[] = {
      {PathOf("folder.csv"), "\"" + PathOf("folder.csv") + "\" is not a regular file"},
      {PathOf("long.csv"), "The file \"" + PathOf("long.csv") + "\" has more than " +
                               std::to_string(cCSVMaxLineCount) + " lines"},
  };
  for (const Case& c : cases) {
    for (const bool unattended : {false, true}) {
      SCOPED_TRACE(c.File + (unattended ? " (unattended)" : ""));
      // The log keeps its last lines only: an offset into it moves once it is full.
      TLogFormTestAccess::RichEdit1(*GetLogForm())->clear();
      SetUnattended(unattended);
      testing::internal::CaptureStderr();
      EXPECT_FALSE(Editor->Session().FileRoad().LoadFile(c.File));
      const std::string errors = testing::internal::GetCapturedStderr();
      SetUnattended(false);
      TconfLoadErrorForm* window = ConfLoadErrorFormIfExists();
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->Lines().last().toStdString().starts_with(c.Cause))
          << window->Lines().last().toStdString();
      EXPECT_TRUE(TLogFormTestAccess::RichEdit1(*GetLogForm())
                      ->toPlainText()
                      .contains(QString::fromStdString(c.Cause)));
      EXPECT_EQ(errors.find(c.Cause) != std::string::npos, unattended) << errors;
      window->hide();
    }
  }
}

// A refusal no reader told (a file of no kind the program reads, an XML that holds no
// configuration) is kept with its reason, and printed in a run that nobody watches.
TEST_F(EditorTest, ARefusalNoReaderToldIsKeptAndPrintedUnattended) {
  ShowFor("KXH");
  std::ofstream(PathOf("scl.xml")) << "<?xml version=\"1.0\"?>\n<SCL/>\n";
  std::ofstream(PathOf("notes.txt")) << "hello\r\n";
  struct Case {
    std::string File;
    TReadErrorKind Kind;
    std::string Cause;
  };
  const Case cases[] = {
      {PathOf("scl.xml"), TReadErrorKind::NotAConfiguration,
       "The XML document holds no configuration: its root element is <SCL>, not <Setup>"},
      {PathOf("notes.txt"), TReadErrorKind::UnknownKind, cUnknownFileKindMsg},
  };
  for (const Case& c : cases) {
    for (const bool unattended : {false, true}) {
      SCOPED_TRACE(c.File + (unattended ? " (unattended)" : ""));
      SetUnattended(unattended);
      testing::internal::CaptureStderr();
      EXPECT_FALSE(Editor->Session().FileRoad().LoadFile(c.File));
      const std::string errors = testing::internal::GetCapturedStderr();
      SetUnattended(false);
      EXPECT_EQ(Editor->Session().FileRoad().LastLoadError().Kind, c.Kind);
      EXPECT_EQ(Editor->Session().FileRoad().LastLoadError().Message, c.Cause);
      EXPECT_EQ(errors.find("File not read: " + c.File + ": " + c.Cause) != std::string::npos,
                unattended)
          << errors;
    }
  }
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("good.csv"), kind));
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(PathOf("good.csv")));
  EXPECT_FALSE(Editor->Session().FileRoad().LastLoadError().Failed());
}

}  // namespace
}  // namespace qor::test
