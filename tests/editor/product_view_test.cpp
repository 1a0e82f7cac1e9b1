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

#include "editor/dialogs/qj_frame.h"
#include "editor/dialogs/status_bar.h"
#include "editor/grids/grid.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/product_view.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "foundation/device_info.h"
#include "foundation/product_conf.h"
#include "foundation/progress.h"
#include "quiet_road_hosts.h"
#include "quiet_session.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

// The views alone, on a stand-in document, the status and editing roads on widgets of their own
// and a stand-in host: which pages and buttons a product shows, and what the views ask of the
// others.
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
    // The other roads' buttons the views show or hide.
    TProductShownActions& a = Others;
    for (QAction** action : {&a.COMSettings, &a.COMStatus, &a.COMRead, &a.COMWrite, &a.COMReset,
                             &a.ExportCSV, &a.ImportCSV, &a.SSHSettings, &a.SSHStatus, &a.SSHRead,
                             &a.SSHWrite, &a.SSHCancel, &a.SSHUpdate, &a.SCD, &a.PLC}) {
      *action = Bar->addAction(QString());
    }
    // The status and editing roads' part of the window.
    View.StatusBar1 = new TCustStatsBar(&Window);
    View.Panel_Info = new QWidget(Splitter);
    for (TQorGrid** grid :
         {&View.portConf, &View.deviceConf, &View.objectConf, &View.formulaConf}) {
      *grid = new TQorGrid(&Window);
    }
  }

  // Records what the views ask, with the grid edits the document had ended by then.
  struct THost final : TProductViewsHost {
    explicit THost(ProductViewsAlone& Test) : T(Test) {}
    void Record(const std::string& What) {
      T.Calls.push_back(What + " after " + std::to_string(T.Document.GridEditsFinished));
    }
    void NewConfiguration() override { Record("new"); }
    int AskSaveChanges() override { return T.Document.Answer; }
    void UpdateFileDialogFilters() override { Record("filters"); }
    bool IsDeveloperMode() const override { return false; }
    void EnableDeveloperMode() override {}
    bool HasPLCBridge() const override { return false; }
    void AttachNewConfiguration() override {}
    void FreePreviousConfiguration() override {}
    void ResetGridViews() override {}
    void BuildLinuxFileTree() override {}
    void SetStatusErrorInfoVisible(bool Visible) override { T.ErrorInfo.push_back(Visible); }
    void LoadKXPFrame(TKXSetupData& Config) override { T.Loaded.push_back(&Config); }
    bool HasUpdateOffers() const override { return T.Offers; }
    TProductShownActions ShownActions() const override { return T.Others; }
    ProductViewsAlone& T;
  };

  struct TEditingStandIn final : TEditingHost {
    explicit TEditingStandIn(TProductConfSettings& Settings) : Product(Settings) {}
    const TLinuxDeviceInfo* DeviceInfo() const override { return nullptr; }
    bool DeviceColumnsMoved() const override { return false; }
    void MarkDeviceColumnsMoved() override {}
    TProductConfSettings& ProductSettings() override { return Product; }
    void UpdateInternalPage() override {}
    void StatusFrameDeviceInfo(const TLinuxDeviceInfo*) override {}
    void SetReplaceActionsEnabled(bool) override {}
    TProductConfSettings& Product;
  };

  // The views with the roads they ask, made when a test has set the product.
  TProductViews& Views() {
    if (!FViews) {
      FStatus = std::make_unique<TStatusRoad>(Document, Product, Progress, View, StatusRoads);
      // The status road's caption and progress panel are the SSH road's host and frame.
      FSsh = std::make_unique<TSshRoad>(Document, LoaderSaver, Product, Check, StatusRoads, View);
      StatusRoads.Session = &Session;
      StatusRoads.Status = FStatus.get();
      StatusRoads.Ssh = FSsh.get();
      FEditing = std::make_unique<TEditingRoad>(Document, Check, EditingHost, View);
      FViews = std::make_unique<TProductViews>(Document, Product, *FStatus, *FEditing, View, Host);
      StatusRoads.Product = FViews.get();
    }
    return *FViews;
  }
  TEditingRoad& Editing() { return *FEditing; }

  bool Shown(QWidget* Page) const { return Pages->isTabVisible(Pages->indexOf(Page)); }
  QColor Fill(QAction* Action) const {
    QWidget* button = Bar->widgetForAction(Action);
    return button->autoFillBackground() ? button->palette().color(QPalette::Window) : QColor();
  }

  TStandInDocument Document;
  TProductConfSettings Product;
  TProgressUpdater Progress;
  QMainWindow Window;
  QTabWidget* Pages = new QTabWidget(&Window);
  QSplitter* Splitter = new QSplitter(&Window);
  QToolBar* Bar = new QToolBar(&Window);
  QPlainTextEdit Memo;
  TCheckRoad Check{Document, Memo, [] {}};
  TEditorView View;
  TProductShownActions Others;
  THost Host{*this};
  TEditingStandIn EditingHost{Product};
  // What the status road calls: the session and the SSH road.
  TConfLoaderSaver LoaderSaver;
  TQuietSession Session;
  TEditorRoads StatusRoads;
  std::vector<std::string> Calls;
  std::vector<bool> ErrorInfo;
  std::vector<TKXSetupData*> Loaded;
  bool Offers = false;

 private:
  std::unique_ptr<TStatusRoad> FStatus;
  std::unique_ptr<TSshRoad> FSsh;
  std::unique_ptr<TEditingRoad> FEditing;
  std::unique_ptr<TProductViews> FViews;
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
    Loaded.clear();
    views.UpdateProductViews();
    EXPECT_EQ(Shown(View.QJIOPage), c.QJ);
    EXPECT_EQ(Shown(View.TabSheet_KXPIO_N), c.KXPIO);
    // The QJ frame is made by the editing road when a QJ kind first needs it, in its page.
    if (c.QJ) {
      ASSERT_NE(Editing().Frame_QJio1, nullptr);
      EXPECT_TRUE(View.QJIOPage->isAncestorOf(Editing().Frame_QJio1));
    }
    // The KXP frame shows the document's configuration.
    EXPECT_EQ(Loaded, c.KXPIO ? std::vector<TKXSetupData*>{Document.Setup.get()}
                              : std::vector<TKXSetupData*>{});
  }
}

TEST_F(ProductViewsAlone, ChoosingAProductStartsANewConfigurationBetweenTwoViewUpdates) {
  Product.SetProductCode("KXD");
  TProductViews& views = Views();
  views.SelectProduct("KXH", true);
  EXPECT_EQ(Product.GetProductCode(), "KXH");
  // The edits end before each view update; the new configuration comes after the first.
  EXPECT_EQ(Calls, (std::vector<std::string>{"new after 1", "filters after 2"}));
  EXPECT_EQ(Window.windowTitle().left(9).toStdString(), "KXH Setup");
  // No device answered: the SSH transfers stay off and nothing offers a conversion.
  EXPECT_FALSE(Others.SSHRead->isEnabled());
  views.ProductChanged(Product);
  EXPECT_EQ(views.Actions().CodeMenu->text().toStdString(), "KXH");
  EXPECT_FALSE(views.Actions().ConvertToCode->isVisible());

  // A code no product has leaves the product as it was.
  views.SelectProduct("nonsense", true);
  EXPECT_EQ(Product.GetProductCode(), "KXH");
}

TEST_F(ProductViewsAlone, TheOtherRoadsButtonsAreAskedForAtEachUpdate) {
  // Buttons of roads not made yet are passed by.
  const TProductShownActions made = Others;
  Others = {};
  Product.SetProductCode("KXD");
  TProductViews& views = Views();
  views.UpdateProductViews();
  views.ApplyProductState();
  // Made after the views, they follow the product from the next update on.
  Others = made;
  bool iecSeen[2] = {};
  bool sshSeen[2] = {};
  for (const char* code : {"KXD", "KXP-C1-D"}) {
    SCOPED_TRACE(code);
    Product.SetProductCode(code);
    views.UpdateProductViews();
    const bool iec = Product.IsSupported(18);
    const bool ssh = Product.IsSupported(19);
    iecSeen[iec] = sshSeen[ssh] = true;
    EXPECT_EQ(made.COMRead->isVisible(), iec);
    EXPECT_EQ(made.SSHRead->isVisible(), ssh);
  }
  EXPECT_TRUE(iecSeen[0] && iecSeen[1] && sshSeen[0] && sshSeen[1]);
}

TEST_F(ProductViewsAlone, TheStatusFrameHearsWhetherTheProductShowsErrorInformation) {
  TProductViews& views = Views();
  for (const char* code : {"KXD", "KXQ"}) {
    SCOPED_TRACE(code);
    Product.SetProductCode(code);
    ErrorInfo.clear();
    views.UpdateProductViews();
    EXPECT_EQ(ErrorInfo, std::vector<bool>{Product.ProductType != 0});
  }
}

TEST_F(ProductViewsAlone, OfferedUpdatesBlendGreenIntoTheUpdateButtonAndAP701MarksIt) {
  Product.SetProductCode("KXP-C1-D");
  TLinuxDeviceInfo device;
  device.LoadFromLines({"order_code=KXP-C1-D", "QueryDone=1"});
  Document.DeviceInfo = &device;
  TProductViews& views = Views();
  views.ApplyProductState();
  EXPECT_TRUE(Others.SSHUpdate->isEnabled());
  EXPECT_FALSE(Fill(Others.SSHUpdate).isValid());

  Offers = true;
  views.UpdateButtonTints();
  const QColor bar = Bar->palette().color(QPalette::Button);
  const QColor green(113, 223, 120);
  const QColor tint = Fill(Others.SSHUpdate);
  EXPECT_LE(std::abs(tint.red() - (green.red() + bar.red()) / 2), 1);
  EXPECT_LE(std::abs(tint.green() - (green.green() + bar.green()) / 2), 1);
  EXPECT_LE(std::abs(tint.blue() - (green.blue() + bar.blue()) / 2), 1);
  EXPECT_FALSE(Fill(Others.SSHWrite).isValid());

  device.LoadFromLines({"order_code=KXP-C1-D", "cpu_board=P701", "QueryDone=1"});
  views.ApplyProductState();
  EXPECT_EQ(Fill(Others.SSHUpdate), QColor(255, 183, 82));
  EXPECT_FALSE(Fill(Others.SSHWrite).isValid());
}

}  // namespace
}  // namespace qor::test
