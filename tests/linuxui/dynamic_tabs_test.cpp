#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

#include <string>
#include <vector>

#include "linuxui/dynamic_tabs.h"

namespace qor::test {
namespace {

class DynamicTabsTest : public testing::Test {
 protected:
  explicit DynamicTabsTest(bool WithFixedPage = false) {
    if (WithFixedPage) Tabs.AddFixedPage(new QLabel(QStringLiteral("server")), "LNS");
    Tabs.OnCreatePage = [this] {
      auto* page = new QLabel(QString::number(++Made));
      Pages.emplace_back(page);
      return page;
    };
    Tabs.OnAdded = [this](int Index) {
      for (int i = 0; i < Tabs.Count(); ++i) Tabs.SetCaption(i, QStringLiteral("T%1").arg(i));
      Added.push_back(Index);
    };
    Tabs.OnCurrentChanged = [this](int Index) { Changes.push_back(Index); };
    Tabs.resize(300, 200);
    Tabs.show();
  }

  // As the user clicks the tab.
  void Select(int Tab) { Tabs.TabBar()->setCurrentIndex(Tab); }
  QString CurrentText() const { return qobject_cast<QLabel*>(Tabs.CurrentPage())->text(); }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (int i = 0; i < Tabs.TabBar()->count(); ++i) {
      if (Tabs.TabBar()->isTabVisible(i))
        captions.push_back(Tabs.TabBar()->tabText(i).toStdString());
    }
    return captions;
  }

  TDynamicTabs Tabs{QStringLiteral("Add"), 4};
  int Made = 0;
  std::vector<QPointer<QLabel>> Pages;
  std::vector<int> Added;
  std::vector<int> Changes;
};

class DynamicTabsWithFixedPageTest : public DynamicTabsTest {
 protected:
  DynamicTabsWithFixedPageTest() : DynamicTabsTest(true) {}
};

TEST_F(DynamicTabsTest, SelectingAddMakesTabsBeforeItUpToTheLimit) {
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Add"}));
  EXPECT_EQ(Tabs.Count(), 0);
  // "Add" is current already: its button adds.
  Tabs.AddButton()->click();
  for (int i = 0; i < 2; ++i) Select(Tabs.AddTabIndex());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"T0", "T1", "T2", "Add"}));
  EXPECT_EQ(Tabs.Current(), 2);
  EXPECT_EQ(CurrentText(), "3");
  // The fourth hides "Add"; its button adds nothing more.
  Select(Tabs.AddTabIndex());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"T0", "T1", "T2", "T3"}));
  EXPECT_FALSE(Tabs.IsAddVisible());
  Tabs.AddButton()->click();
  EXPECT_EQ(Tabs.AddTab(), -1);
  EXPECT_EQ(Tabs.Count(), 4);
  EXPECT_EQ(Added, (std::vector<int>{0, 1, 2, 3}));
  // A removal brings "Add" back.
  Tabs.SetCurrent(1);
  EXPECT_TRUE(Tabs.RemoveCurrent());
  EXPECT_TRUE(Tabs.IsAddVisible());
  EXPECT_EQ(Tabs.Count(), 3);
}

TEST_F(DynamicTabsTest, TheAddButtonAddsOnlyWhileAddIsCurrent) {
  Tabs.AddTab();
  Tabs.SetCurrent(0);
  EXPECT_EQ(Tabs.AddFromAddTab(), -1);
  Tabs.SetCurrentTab(Tabs.AddTabIndex());
  EXPECT_EQ(Tabs.Count(), 1) << "the program selecting \"Add\" adds nothing";
  Tabs.AddButton()->click();
  EXPECT_EQ(Tabs.Count(), 2);
  EXPECT_EQ(Tabs.Current(), 1);
}

TEST_F(DynamicTabsTest, RemovalChoosesTheNextPageCyclically) {
  struct Case {
    int Tabs;
    int Removed;  // -1: "Add" is current
    int Chosen;   // -1: "Add"
    int Left;
  };
  // clang-format off
  for (const Case& c : {Case{3, 1, 1, 2},    // the one after it
                        Case{3, 2, 0, 2},    // the last one: the first
                        Case{4, 3, 0, 3},
                        Case{1, 0, -1, 0},   // the only one: "Add", which adds nothing
                        Case{2, -1, 0, 2}})  // "Add" current: nothing removed, the first chosen
  {
    // clang-format on
    SCOPED_TRACE(testing::Message() << c.Tabs << " tabs, removing " << c.Removed);
    Tabs.RemoveAll();
    for (int i = 0; i < c.Tabs; ++i) Tabs.AddTab();
    if (c.Removed >= 0)
      Tabs.SetCurrent(c.Removed);
    else
      Tabs.SetCurrentTab(Tabs.AddTabIndex());
    QPointer<QWidget> page = c.Removed >= 0 ? Tabs.Page(c.Removed) : nullptr;
    Changes.clear();
    EXPECT_EQ(Tabs.RemoveCurrent(), c.Removed >= 0);
    EXPECT_EQ(Tabs.Current(), c.Chosen);
    EXPECT_EQ(Tabs.Count(), c.Left);
    EXPECT_TRUE(page.isNull()) << "the removed tab's page is freed";
    EXPECT_EQ(Changes, (std::vector<int>{c.Chosen})) << "one change, the final one";
    if (c.Chosen < 0) {
      EXPECT_EQ(Tabs.CurrentTab(), Tabs.AddTabIndex());
    }
  }
}

TEST_F(DynamicTabsWithFixedPageTest, FixedPagesStayAndCountInTheChoice) {
  EXPECT_EQ(Tabs.CurrentTab(), 0);
  EXPECT_EQ(CurrentText(), "server");
  Tabs.AddTab();
  Tabs.AddTab();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"LNS", "T0", "T1", "Add"}));
  // The last added tab: the choice wraps to the fixed page.
  Tabs.SetCurrent(1);
  Tabs.RemoveCurrent();
  Tabs.SetCurrent(0);
  Tabs.RemoveCurrent();
  EXPECT_EQ(Tabs.CurrentTab(), 0);
  EXPECT_EQ(CurrentText(), "server");
  // On the fixed page nothing is removed; the choice may start elsewhere.
  Tabs.AddTab();
  Tabs.SetCurrentTab(0);
  EXPECT_FALSE(Tabs.RemoveCurrent(0));
  EXPECT_EQ(Tabs.CurrentTab(), 0);
  EXPECT_EQ(Tabs.Count(), 1);
}

TEST_F(DynamicTabsTest, TabsWithoutPageShowTheSharedPageAndKeepTheirData) {
  auto* shared = new QLabel(QStringLiteral("shared"));
  Tabs.SetSharedPage(shared);
  Tabs.OnCreatePage = nullptr;
  int items[2] = {};
  Tabs.AddTab(&items[0]);
  Tabs.AddTab(&items[1]);
  EXPECT_EQ(Tabs.CurrentPage(), shared);
  EXPECT_EQ(Tabs.Data(0), &items[0]);
  EXPECT_EQ(Tabs.Data(1), &items[1]);
  Tabs.SetCurrent(0);
  Tabs.RemoveCurrent();
  EXPECT_EQ(Tabs.Data(0), &items[1]);
  EXPECT_EQ(Tabs.CurrentPage(), shared);
  Changes.clear();
  Select(Tabs.AddTabIndex());
  EXPECT_EQ(Tabs.Current(), 1);
  EXPECT_EQ(Changes, (std::vector<int>{1})) << "adding from \"Add\" reports the new tab once";
}

}  // namespace
}  // namespace qor::test
