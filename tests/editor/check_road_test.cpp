#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editor/roads/check_road.h"
#include "editor_fixture.h"
#include "model/setup_data.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

using DeviceRoads = EditorTest;

// Splitting an empty text still gives one empty line, so the list has a last element even when the
// memo is empty.
QStringList MemoLines(const TMainform_kxd& Editor) {
  return Control<QPlainTextEdit>(&Editor, "Memo_errors")->toPlainText().split(QLatin1Char('\n'));
}

// Two objects of one device with the same upward address: an error of the device check.
void MakeRepeatedUpAddress(TKXSetupData& Data) {
  Data.InsertDevices(nullptr, false, -1, 1);
  // Takes the last device, the one just inserted, so the helper also works on data that already
  // has devices.
  const int device = Data.GetDevCount() - 1;
  Data.InsertObjects(device, nullptr, -1, 2);
  Device* dev = Data.GetDev(device);
  // Index 0 is the device's status object; 1 and 2 are the two inserted above.
  dev->GetObject(1)->SetAddressUp(100);
  dev->GetObject(2)->SetAddressUp(100);
}

TEST_F(DeviceRoads, RecheckAndTheErrorsPageRunTheDeviceCheck) {
  ShowFor("KXH");
  Control<QPushButton>(Editor, "Button_check")->click();
  EXPECT_EQ(MemoLines(*Editor).back(), "No errors detected, but there may be some.");

  MakeRepeatedUpAddress(*Editor->Session().GetSetupData());
  // The old entry shows whether the check replaces the caller's list or only adds to it.
  std::vector<std::string> lines{"stale"};
  EXPECT_FALSE(Editor->Session().CheckRoad().RunConfigurationCheck(lines));
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "ERROR: Repeating up address 100: used by 2 objects"),
      lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "stale"), lines.end());

  // The page is there before any write; clicking its tab checks again, without Recheck.
  QTabBar* tabs = Editor->Pages()->tabBar();
  const int errors = Editor->Pages()->indexOf(Page("TabSheet_Errors"));
  ASSERT_TRUE(Editor->Pages()->isTabVisible(errors));
  // Lets the pending layout run first, because tabRect below has to give the tab's final place.
  QApplication::processEvents();
  const QPoint at = tabs->tabRect(errors).center();
  // A real press and release on the tab, since switching the page from code would not show that a
  // user's click starts the check.
  QMouseEvent press(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tabs, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, tabs->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tabs, &release);
  ASSERT_EQ(Editor->Pages()->currentWidget(), Page("TabSheet_Errors"));
  EXPECT_TRUE(MemoLines(*Editor).contains("ERROR: Repeating up address 100: used by 2 objects"));
  EXPECT_FALSE(MemoLines(*Editor).contains("No errors detected, but there may be some."));
}

TEST_F(DeviceRoads, AWriteWithErrorsGoesOnOnlyWhenTheUserSaysOk) {
  ShowFor("KXH");
  EXPECT_TRUE(Editor->Session().CheckRoad().CheckBeforeWrite());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  MakeRepeatedUpAddress(*Editor->Session().GetSetupData());
  for (const auto& [button, goesOn] :
       {std::pair{QMessageBox::Cancel, false}, std::pair{QMessageBox::Ok, true}}) {
    // Leaves the errors page before each round, so that finding it current afterwards proves that
    // the check switched to it.
    Editor->Pages()->setCurrentWidget(Page("portConfPage"));
    TModalAnswer answer;
    answer.Arm(button);
    EXPECT_EQ(Editor->Session().CheckRoad().CheckBeforeWrite(), goesOn);
    EXPECT_EQ(answer.Text, "There are errors in configuration.");
    EXPECT_EQ(answer.Caption, "Errors in configuration");
    // The page comes up for both answers, so the errors are on view even when the write goes on.
    EXPECT_EQ(Editor->Pages()->currentWidget(), Page("TabSheet_Errors"));
  }
}

// The check road alone, on a stand-in document: the document answers, the road shows its page.
TEST(CheckRoad, AWriteWithErrorsAsksTheDocument) {
  TStandInDocument document;
  document.Setup->GetProductSettings().SetProductCode("KXH");
  QPlainTextEdit memo;
  int pageShown = 0;
  // Without an editor there is no page to switch to, so the callback only counts how often the
  // road asks for it.
  TCheckRoad road(document, memo, [&pageShown] { ++pageShown; });
  MakeRepeatedUpAddress(*document.Setup);
  for (const auto& [answer, goesOn] : {std::pair{mb::IDCANCEL, false}, std::pair{mb::IDOK, true}}) {
    document.Answer = answer;
    EXPECT_EQ(road.CheckBeforeWrite(), goesOn);
  }
  EXPECT_EQ(pageShown, 2);
  EXPECT_EQ(document.Messages, std::vector<std::string>(2, "There are errors in configuration."));
  EXPECT_NE(road.CheckText().find("ERROR: Repeating up address 100: used by 2 objects"),
            std::string::npos);
}

}  // namespace
}  // namespace qor::test
