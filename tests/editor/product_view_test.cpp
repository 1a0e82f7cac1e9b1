#include <QAction>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/roads/product_view.h"
#include "foundation/constants.h"
#include "foundation/product_conf.h"

namespace qor::test {
namespace {

// The views alone, on widgets of their own: which I/O pages a product's I/O kind shows, and what
// they ask of the other roads.
struct ProductViewsAlone : ::testing::Test {
  ProductViewsAlone() {
    TProductViews::TControls& c = Controls;
    c.Pages = &Pages;
    for (QWidget** page : {&c.PortPage, &c.DevicePage, &c.ObjectPage, &c.FormulaPage, &c.QJIOPage,
                           &c.KXPIOPage, &c.LinuxPage, &c.StatusPage, &c.StatusInfoPage}) {
      *page = new QWidget(&Pages);
      Pages.addTab(*page, QString());
    }
    c.SplitterInfo = &Splitter;
    Splitter.addWidget(new QWidget);
    Splitter.addWidget(new QWidget);
    c.MainBar = &Bar;
    for (QAction*& separator : c.Separators) separator = Bar.addSeparator();
    for (QAction** action :
         {&c.COMSettings, &c.COMStatus, &c.COMRead, &c.COMWrite, &c.COMReset, &c.ExportCSV,
          &c.ImportCSV, &c.SSHSettings, &c.SSHStatus, &c.SSHRead, &c.SSHWrite, &c.SSHCancel,
          &c.SSHUpdate, &c.SCD, &c.PLC, &c.ConvertToCode}) {
      *action = Bar.addAction(QString());
    }
    c.CodeMenu = &CodeMenu;
    c.DeviceCodeMenu = &DeviceCodeMenu;
    TProductViews::TRoads& r = Roads;
    r.FinishGridEdits = [this] { Calls.emplace_back("finish"); };
    r.NewConfiguration = [this] { Calls.emplace_back("new"); };
    r.IsDeveloperMode = [] { return false; };
    r.HasPLCBridge = [] { return false; };
    r.DeviceInfo = [] { return nullptr; };
    r.UpdateCaption = [this] { Calls.emplace_back("caption"); };
    r.UpdateStatusBar = [this] { Calls.emplace_back("status bar"); };
    r.HideProgressPanel = [this] { Calls.emplace_back("hide progress"); };
    r.ShowMessages = [this] { Calls.emplace_back("messages"); };
    r.UpdateFileDialogFilters = [this] { Calls.emplace_back("filters"); };
    r.ShowMoveButtonsForPage = [] {};
  }

  bool Shown(QWidget* Page) const { return Pages.isTabVisible(Pages.indexOf(Page)); }

  QTabWidget Pages;
  QSplitter Splitter;
  QToolBar Bar;
  QToolButton CodeMenu;
  QToolButton DeviceCodeMenu;
  TProductViews::TControls Controls;
  TProductViews::TRoads Roads;
  TProductConfSettings Product;
  std::vector<std::string> Calls;
};

TEST_F(ProductViewsAlone, TheIoPagesFollowTheProductsIoKind) {
  TProductViews views(Product, Controls, Roads);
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
    views.UpdateProductViews();
    EXPECT_EQ(Shown(Controls.QJIOPage), c.QJ);
    EXPECT_EQ(Shown(Controls.KXPIOPage), c.KXPIO);
  }
}

TEST_F(ProductViewsAlone, ChoosingAProductStartsANewConfigurationBetweenTwoViewUpdates) {
  Product.SetProductCode("KXD");
  TProductViews views(Product, Controls, Roads);
  views.SelectProduct("KXH", true);
  EXPECT_EQ(Product.GetProductCode(), "KXH");
  EXPECT_EQ(Calls,
            (std::vector<std::string>{"finish", "caption", "new", "finish", "caption", "messages",
                                      "filters", "hide progress", "status bar"}));
  // No device answered: the SSH transfers stay off and nothing offers a conversion.
  EXPECT_FALSE(Controls.SSHRead->isEnabled());
  views.ProductChanged(Product);
  EXPECT_EQ(CodeMenu.text().toStdString(), "KXH");
  EXPECT_FALSE(Controls.ConvertToCode->isVisible());

  // A code no product has leaves the product as it was.
  views.SelectProduct("nonsense", true);
  EXPECT_EQ(Product.GetProductCode(), "KXH");
}

}  // namespace
}  // namespace qor::test
