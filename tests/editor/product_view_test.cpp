#include <QAction>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "comm/update_check.h"
#include "editor/dialogs/qj_frame.h"
#include "editor/dialogs/status_bar.h"
#include "editor/dialogs/status_frames.h"
#include "editor/grids/grid.h"
#include "foundation/constants.h"
#include "foundation/device_info.h"
#include "foundation/product_conf.h"
#include "roads_alone.h"

namespace qor::test {
namespace {

// The views with the roads they ask, on a stand-in document, a quiet session and a window of
// their own: which pages and buttons a product shows, and what the views ask of the others.
struct ProductViewsAlone : ::testing::Test {
  ProductViewsAlone() {
    View.Window = &Window;
    View.confPages = Pages;
    for (QWidget** page : {&View.portConfPage, &View.deviceConfPage, &View.objectConfPage,
                           &View.formulaConfPage, &View.QJIOPage, &View.TabSheet_KXPIO_N,
                           &View.TabSheet_LinuxConf, &View.TabSheet_Status, &View.statusInfoPage}) {
      *page = new QWidget(Pages);
      Pages->addTab(*page, QString());
    }
    new QVBoxLayout(View.QJIOPage);
    View.Splitter_Info = Splitter;
    Splitter->addWidget(new QWidget);
    Splitter->addWidget(new QWidget);
    View.ToolBar_Main = Bar;
    for (QAction*& separator : View.ToolButton_sep) separator = Bar->addSeparator();
    View.StatusBar1 = new TCustStatsBar(&Window);
    View.Panel_Info = new QWidget(Splitter);
    for (TQorGrid** grid :
         {&View.portConf, &View.deviceConf, &View.objectConf, &View.formulaConf}) {
      *grid = new TQorGrid(&Window);
    }
  }

  // The views with the roads they ask, made when a test has set the product; the SSH road's
  // buttons stand in the main tool bar, as the editor places them.
  TProductViews& Views() {
    if (!FRoads) {
      FRoads = std::make_unique<TRoadsAlone>(Document, Session, View);
      const TSshRoad::TActions& ssh = Ssh();
      Bar->addActions({ssh.Settings, ssh.Status, ssh.Read, ssh.Write, ssh.Cancel, ssh.Update});
    }
    return *FRoads->Product;
  }
  TEditingRoad& Editing() { return *FRoads->Editing; }
  TFileRoad& File() { return *FRoads->File; }
  TSerialRoad& Serial() { return *FRoads->Serial; }
  const TSshRoad::TActions& Ssh() const { return FRoads->Ssh->Actions(); }

  bool Shown(QWidget* Page) const { return Pages->isTabVisible(Pages->indexOf(Page)); }
  QColor Fill(QAction* Action) const {
    QWidget* button = Bar->widgetForAction(Action);
    return button->autoFillBackground() ? button->palette().color(QPalette::Window) : QColor();
  }

  TStandInDocument Document;
  TQuietSession Session;
  TProductConfSettings& Product = Session.Product;
  QMainWindow Window;
  QTabWidget* Pages = new QTabWidget(&Window);
  QSplitter* Splitter = new QSplitter(&Window);
  QToolBar* Bar = new QToolBar(&Window);
  TEditorView View;

 private:
  std::unique_ptr<TRoadsAlone> FRoads;
};

TEST_F(ProductViewsAlone, TheIoPagesAndFramesFollowTheProductsIoKind) {
  TProductViews& views = Views();
  struct Case {
    uint8_t Kind;
    bool QJ;
    bool KXPIO;
  };
  const Case cases[] = {
      {kIoKindNone, false, false}, {kIoKindQJLine, true, false}, {kIoKindQJN, true, false},
      {kIoKindQJW, false, false},  {kIoKindKXPIO, false, true},  {kIoKindKXP2B, false, true},
      {kIoKindKXP2E, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    Product.IoKind = c.Kind;
    Session.KXPFrameLoads.clear();
    views.UpdateProductViews();
    EXPECT_EQ(Shown(View.QJIOPage), c.QJ);
    EXPECT_EQ(Shown(View.TabSheet_KXPIO_N), c.KXPIO);
    // The QJ frame is made by the editing road when a QJ kind first needs it, in its page.
    if (c.QJ) {
      ASSERT_NE(Editing().Frame_QJio1, nullptr);
      EXPECT_TRUE(View.QJIOPage->isAncestorOf(Editing().Frame_QJio1));
    }
    // The KXP frame shows the document's configuration.
    EXPECT_EQ(Session.KXPFrameLoads, c.KXPIO ? std::vector<TKXSetupData*>{Document.Setup.get()}
                                             : std::vector<TKXSetupData*>{});
  }
}

TEST_F(ProductViewsAlone, ChoosingAProductStartsANewConfigurationBetweenTwoViewUpdates) {
  Product.SetProductCode("KXD");
  TProductViews& views = Views();
  File().SetOpenDialogFilter("Any|*");
  std::vector<std::string> calls;
  Session.OnLoadDefaults = [&] {
    calls.push_back("defaults after " + std::to_string(Document.GridEditsFinished) +
                    " with filter " + File().GetOpenDialogFilter());
  };
  views.SelectProduct("KXH", true);
  EXPECT_EQ(Product.GetProductCode(), "KXH");
  // The edits end before the view update and in the file road's New; the defaults come before
  // the dialogs take the new product's filters, after the next end of edits.
  EXPECT_EQ(calls, std::vector<std::string>{"defaults after 2 with filter Any|*"});
  EXPECT_EQ(Document.GridEditsFinished, 3);
  EXPECT_EQ(File().GetOpenDialogFilter(), "");
  EXPECT_EQ(Window.windowTitle().left(9).toStdString(), "KXH Setup");
  // No device answered: the SSH transfers stay off and nothing offers a conversion.
  EXPECT_FALSE(Ssh().Read->isEnabled());
  views.ProductChanged(Product);
  EXPECT_EQ(views.Actions().CodeMenu->text().toStdString(), "KXH");
  EXPECT_FALSE(views.Actions().ConvertToCode->isVisible());

  // A code no product has leaves the product as it was.
  views.SelectProduct("nonsense", true);
  EXPECT_EQ(Product.GetProductCode(), "KXH");
}

TEST_F(ProductViewsAlone, TheDeviceLinksButtonsFollowTheProduct) {
  Product.SetProductCode("KXD");
  TProductViews& views = Views();
  bool iecSeen[2] = {};
  bool sshSeen[2] = {};
  for (const char* code : {"KXD", "KXP-C1-D"}) {
    SCOPED_TRACE(code);
    Product.SetProductCode(code);
    views.UpdateProductViews();
    const bool iec = Product.IsSupported(18);
    const bool ssh = Product.IsSupported(19);
    iecSeen[iec] = sshSeen[ssh] = true;
    EXPECT_EQ(Serial().Actions().Read->isVisible(), iec);
    EXPECT_EQ(Serial().Actions().ReadMenu->isVisible(), iec);
    EXPECT_EQ(Ssh().Read->isVisible(), ssh);
  }
  EXPECT_TRUE(iecSeen[0] && iecSeen[1] && sshSeen[0] && sshSeen[1]);
}

TEST_F(ProductViewsAlone, TheStatusFrameHearsWhetherTheProductShowsErrorInformation) {
  TProductViews& views = Views();
  // The frame made after the first update takes what the views said; the made one follows.
  for (const char* code : {"KXD", "KXQ", "KXD"}) {
    SCOPED_TRACE(code);
    Product.SetProductCode(code);
    views.UpdateProductViews();
    EXPECT_EQ(Serial().StatusFrame()->ErrorInfoVisible(), Product.ProductType != 0);
  }
}

TEST_F(ProductViewsAlone, OfferedUpdatesBlendGreenIntoTheUpdateButtonAndAP701MarksIt) {
  Product.SetProductCode("KXP-C1-D");
  TLinuxDeviceInfo device;
  device.LoadFromLines({"order_code=KXP-C1-D", "QueryDone=1"});
  Document.DeviceInfo = &device;
  TProductViews& views = Views();
  views.ApplyProductState();
  EXPECT_TRUE(Ssh().Update->isEnabled());
  EXPECT_FALSE(Fill(Ssh().Update).isValid());

  TKXUpdateCategoryList offers;
  Session.Offers = &offers;
  views.UpdateButtonTints();
  EXPECT_FALSE(Fill(Ssh().Update).isValid());
  offers.AddItem(std::make_unique<TKXUpdateItem>());
  views.UpdateButtonTints();
  const QColor bar = Bar->palette().color(QPalette::Button);
  const QColor green(113, 223, 120);
  const QColor tint = Fill(Ssh().Update);
  EXPECT_LE(std::abs(tint.red() - (green.red() + bar.red()) / 2), 1);
  EXPECT_LE(std::abs(tint.green() - (green.green() + bar.green()) / 2), 1);
  EXPECT_LE(std::abs(tint.blue() - (green.blue() + bar.blue()) / 2), 1);
  EXPECT_FALSE(Fill(Ssh().Write).isValid());

  device.LoadFromLines({"order_code=KXP-C1-D", "cpu_board=P701", "QueryDone=1"});
  views.ApplyProductState();
  EXPECT_EQ(Fill(Ssh().Update), QColor(255, 183, 82));
  EXPECT_FALSE(Fill(Ssh().Write).isValid());
}

}  // namespace
}  // namespace qor::test
