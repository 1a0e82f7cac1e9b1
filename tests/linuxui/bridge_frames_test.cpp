#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>

#include "editor/helpers/interposers.h"
#include "linuxconf/network_interfaces.h"
#include "linuxui/bridge_frames.h"
#include "linuxui/interface_frames.h"
#include "linuxui/shared_widgets.h"
#include "linuxui_fixture.h"
#include "test_access.h"

namespace qor::test {
namespace {

class BridgeFramesTest : public LinuxUITest {
 protected:
  BridgeFramesTest() {
    Bridge = Net().Bridges.GetItem(0);
    Sheet.resize(600, 800);
  }

  TBridgeTabControlItem& MakeTab() {
    Tab = std::make_unique<TBridgeTabControlItem>(&Sheet, Bridge, 1);
    Sheet.show();
    return *Tab;
  }

  TLinuxConf_Network_ethBrX* Bridge = nullptr;
  QWidget Sheet;
  std::unique_ptr<TBridgeTabControlItem> Tab;
};

TEST_F(BridgeFramesTest, MembersAreTrimmedAndTheScriptsBuildTheBridgeWithSTP) {
  ASSERT_NE(Bridge, nullptr);
  ASSERT_EQ(Bridge->GetName(), "br0");
  TBridgeTabControlItem& tab = MakeTab();
  TFrame_Bridge& frame = *tab.BridgeFrame();
  EXPECT_EQ(frame.objectName(), "Frame_Bridge1");
  if (!TBridgeFramesTestAccess::CheckBox_EnableBridge(frame)->isChecked())
    TBridgeFramesTestAccess::CheckBox_EnableBridge(frame)->click();
  EXPECT_FALSE(tab.InterfaceFrame()->isHidden());
  TBridgeFramesTestAccess::Edit_BridgeInterfaces(frame)->setText("eth0, eth1, ,");
  TBridgeFramesTestAccess::CheckBox_STP(*TBridgeFramesTestAccess::Frame_STP1(frame))->click();
  EXPECT_FALSE(TBridgeFramesTestAccess::Panel_Priority(*TBridgeFramesTestAccess::Frame_STP1(frame))
                   ->isHidden());
  EXPECT_TRUE(frame.IsInEffect());
  tab.Save();
  EXPECT_EQ(Bridge->Members, (TLines{"eth0", "eth1"}));
  EXPECT_TRUE(Bridge->STPSettings.Enabled);
  Linux->GenerateNetworkFiles();
  EXPECT_TRUE(HasLine(*Linux, "brctl addif br0 eth1")) << ScriptText(*Linux);
  EXPECT_TRUE(HasLine(*Linux, "brctl stp br0 on")) << ScriptText(*Linux);
  ExpectScriptsParse(*Linux);
}

TEST_F(BridgeFramesTest, ABridgeOfOneMemberLoadsOffAndIsSavedOff) {
  Bridge->Enabled = true;
  Bridge->Members = {"eth0"};
  TBridgeTabControlItem& tab = MakeTab();
  EXPECT_FALSE(TBridgeFramesTestAccess::CheckBox_EnableBridge(*tab.BridgeFrame())->isChecked());
  EXPECT_TRUE(tab.InterfaceFrame()->isHidden());
  EXPECT_FALSE(tab.BridgeFrame()->IsInEffect());
  tab.Save();
  EXPECT_FALSE(Bridge->Enabled);
}

TEST_F(BridgeFramesTest, UntickingHidesTheBridgeSettingsAndKeepsTheirValues) {
  Bridge->Enabled = true;
  Bridge->Members = {"eth0", "eth1"};
  Bridge->STPSettings.Enabled = true;
  Bridge->STPSettings.HelloTime = 7;
  TBridgeTabControlItem& tab = MakeTab();
  TFrame_Bridge& frame = *tab.BridgeFrame();
  ASSERT_TRUE(TBridgeFramesTestAccess::CheckBox_EnableBridge(frame)->isChecked());
  TBridgeFramesTestAccess::CheckBox_EnableBridge(frame)->click();
  EXPECT_TRUE(tab.InterfaceFrame()->isHidden());
  EXPECT_TRUE(TBridgeFramesTestAccess::Frame_STP1(frame)->isHidden());
  EXPECT_TRUE(TBridgeFramesTestAccess::Panel_Interfaces(frame)->isHidden());
  TBridgeFramesTestAccess::CheckBox_EnableBridge(frame)->click();
  EXPECT_FALSE(tab.InterfaceFrame()->isHidden());
  EXPECT_FALSE(TBridgeFramesTestAccess::Frame_STP1(frame)->isHidden());
  EXPECT_EQ(
      TBridgeFramesTestAccess::Edit_HelloTime(*TBridgeFramesTestAccess::Frame_STP1(frame))->Text(),
      "7");
  EXPECT_EQ(TBridgeFramesTestAccess::Edit_BridgeInterfaces(frame)->text(), "eth0,eth1");
}

TEST(STPFrameTest, PrioritiesAndNumbers) {
  TFrame_STP frame;
  ASSERT_EQ(TBridgeFramesTestAccess::ComboBox_Priority(frame)->count(), 16);
  EXPECT_EQ(TBridgeFramesTestAccess::ComboBox_Priority(frame)->itemText(15), "61440");
  struct Case {
    int Stored;
    int Kept;
    QString Shown;
  };
  for (const Case& c : {Case{5000, 4096, "4096"}, Case{65537, 65536, ""}, Case{0, 0, "0"}}) {
    SCOPED_TRACE(c.Stored);
    TLinuxConf_STPSettings settings;
    settings.BridgePriority = c.Stored;
    frame.Load(settings);
    EXPECT_EQ(frame.Settings().BridgePriority, c.Kept);
    EXPECT_EQ(TBridgeFramesTestAccess::ComboBox_Priority(frame)->currentText(), c.Shown);
  }
  TBridgeFramesTestAccess::ComboBox_Priority(frame)->setCurrentIndex(2);
  EXPECT_EQ(frame.Settings().BridgePriority, 8192);
  // A number is taken; anything else stays as typed, marked, and the loaded one is kept.
  QLineEdit* delay = TBridgeFramesTestAccess::Edit_ForwardDelay(frame)->LineEdit();
  delay->setText("12");
  EXPECT_EQ(frame.Settings().ForwardDelay, 12);
  for (const char* typed : {"12x", "x", "32768"}) {
    delay->setText(typed);
    EXPECT_EQ(delay->text(), typed);
    EXPECT_EQ(GetTag(delay), -1);
    EXPECT_EQ(frame.Settings().ForwardDelay, 15);
  }
  // Only the box shows the panels.
  EXPECT_TRUE(TBridgeFramesTestAccess::Panel_MaxMessageAge(frame)->isHidden());
}

TEST(BridgeMembersTest, SplitAtCommasTrimmedWithoutEmptyNames) {
  EXPECT_EQ(SplitBridgeMembers("eth1, eth2"), (TLines{"eth1", "eth2"}));
  EXPECT_EQ(SplitBridgeMembers(" , eth2 ,,"), (TLines{"eth2"}));
  EXPECT_EQ(SplitBridgeMembers(""), TLines{});
}

}  // namespace
}  // namespace qor::test
