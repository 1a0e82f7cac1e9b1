/*
 * Drives the frame of one network interface and the dialog that replaces a removed one, and checks
 * captions, validity marks, saved values and generated scripts. A test puts addresses, VLANs or
 * DHCP lines into the configuration's eth0, loads them into the frame, types or clicks, then saves
 * and compares. The port list is shared state: the frame reads it through a callback for its
 * captions, and a confirmed removal rewrites it in place. The removal dialog is modal, so its
 * answer has to be arranged before the click that opens it. The last two tests work on the dialog
 * without a frame.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "editor/helpers/interposers.h"
#include "linuxconf/network_interfaces.h"
#include "linuxui/interface_frames.h"
#include "linuxui/replace_interface.h"
#include "linuxui/shared_widgets.h"
#include "linuxui_fixture.h"
#include "test_access.h"

namespace qor::test {
namespace {

// The frame of eth0, saving into the configuration's own interface.
class InterfaceFrameTest : public LinuxUITest {
 protected:
  // Both callbacks capture this and work on the live Ports member, so a test that changes Ports
  // later changes what the frame shows and whether a removal asks. The removal callback answers
  // through Allow.
  InterfaceFrameTest() {
    Eth0 = Net().FindInterface("eth0");
    Ports = {"eth0=1", "eth0.5=2,3"};
    Frame0 = std::make_unique<TFrame_InterfaceConfig>();
    Frame0->SetPortsCallback([this] { return &Ports; });
    Frame0->SetRemovalCallback([this](QWidget*, QWidget*, bool& Allow, const std::string& Name) {
      // The frame offers its own names, those of invalid items included because of the true; eth1
      // is added by hand as an interface outside this frame.
      TLines candidates;
      Frame0->GetNames(candidates, true);
      candidates.push_back("eth1");
      Allow = ConfirmInterfaceRemoval(Ports, candidates, Name);
    });
  }

  // What a test puts into Eth0 has to be there before this call, as Load is where the frame takes
  // it over.
  void LoadAndRefresh() {
    Frame0->Load(Eth0);
    Frame0->Refresh();
  }

  // Saves the frame and regenerates the network files.
  void SaveAndGenerate() {
    // Save comes first: the scripts are generated from the configuration, so the other order would
    // check the state before the edits.
    Frame0->Save();
    Linux->GenerateNetworkFiles();
    ExpectScriptsParse(*Linux);
  }

  // Borrowed from the configuration, so a test reads the result of a save straight from it.
  TLinuxConf_Network_ethX* Eth0 = nullptr;
  // One line for each interface, its name, "=" and its ports as a list or a range, such as
  // "eth0.5=2,3" or "eth0=1..3".
  TLines Ports;
  // Declared after Ports and so destroyed before it: the callbacks hold on to Ports as long as the
  // frame lives.
  std::unique_ptr<TFrame_InterfaceConfig> Frame0;
};

// Captions join an interface with its ports: "eth0=1" gives "(1)" and "eth0.5=2,3" gives "(2,3)",
// while eth0:1 has no line in Ports and gets empty brackets. A frame that was not loaded shows the
// placeholder ethX.
TEST_F(InterfaceFrameTest, LoadsTheInterfaceWithItsItemsAndCaptions) {
  ASSERT_NE(Eth0, nullptr);
  Eth0->AdditionalAddresses().SetEntry(1, "192.168.7.1", 24);
  Eth0->VLANs().SetEntry(5, "10.5.0.1", 16);
  LoadAndRefresh();
  EXPECT_EQ(TInterfaceFramesTestAccess::GroupBox_IP(*Frame0)->title(),
            "TCP/IP settings (eth0) (1)");
  EXPECT_EQ(TInterfaceFramesTestAccess::Edit_IP(*Frame0)->text().toStdString(), Eth0->Address);
  ASSERT_EQ(Frame0->AdditionalIPs().size(), 1u);
  EXPECT_EQ(Frame0->AdditionalIPs()[0]->title(), "Additional IP eth0:1 ()");
  ASSERT_EQ(Frame0->VLANs().size(), 1u);
  EXPECT_EQ(Frame0->VLANs()[0]->title(), "VLAN eth0.5 (2,3)");
  EXPECT_EQ(TInterfaceFramesTestAccess::Edit_VLAN_mask(*Frame0->VLANs()[0])->Text(), "16");
  EXPECT_EQ(TInterfaceFramesTestAccess::Frame_DHCPrange1(*Frame0)->title(), "DHCP Server (eth0)");
  EXPECT_EQ(Frame0->GetAddressOf("eth0.5"), "10.5.0.1/16");
  TFrame_InterfaceConfig fresh;
  EXPECT_EQ(TInterfaceFramesTestAccess::GroupBox_IP(fresh)->title(), "TCP/IP Settings (ethX)");
}

TEST_F(InterfaceFrameTest, AddButtonsStopAtTheirLimitsAndReuseFreeIds) {
  LoadAndRefresh();
  // Two clicks more than the limit of four; the last two meet a disabled button and must add
  // nothing.
  for (int i = 0; i < 6; ++i)
    QTest::mouseClick(TInterfaceFramesTestAccess::Button_AddIP(*Frame0), Qt::LeftButton);
  EXPECT_EQ(Frame0->AdditionalIPs().size(), 4u);
  EXPECT_EQ(TInterfaceFramesTestAccess::Button_AddIP(*Frame0)->text(), "Add Additional IP (4/4)");
  EXPECT_FALSE(TInterfaceFramesTestAccess::Button_AddIP(*Frame0)->isEnabled());
  EXPECT_EQ(Frame0->AdditionalIPs()[0]->GetLabel(), "eth0:1");
  // Calls the handler itself, past the disabled button, so the limit has to hold in the handler
  // too: 18 calls leave 16 VLANs.
  for (int i = 0; i < 18; ++i) Frame0->Button_AddVLANClick();
  EXPECT_EQ(Frame0->VLANs().size(), 16u);
  EXPECT_EQ(TInterfaceFramesTestAccess::Button_AddVLAN(*Frame0)->text(), "Add VLAN (16/16)");
  EXPECT_FALSE(TInterfaceFramesTestAccess::Button_AddVLAN(*Frame0)->isEnabled());
  // Ids start at 2, the lowest one the id edit takes.
  EXPECT_EQ(Frame0->VLANs()[0]->GetName(), "eth0.2");

  // No port uses eth0.3: it goes without a question, and its id comes back.
  TFrame_VLAN* third = Frame0->VLANs()[1];
  ASSERT_EQ(third->GetName(), "eth0.3");
  QTest::mouseClick(TInterfaceFramesTestAccess::BitBtn_delete(*third), Qt::LeftButton);
  EXPECT_EQ(Frame0->VLANs().size(), 15u);
  EXPECT_EQ(TInterfaceFramesTestAccess::Button_AddVLAN(*Frame0)->text(), "Add VLAN (15/16)");
  Frame0->Button_AddVLANClick();
  // The new VLAN goes to the end of the list although its id is low, so the order of VLANs() is
  // not the order of ids.
  EXPECT_EQ(Frame0->VLANs().back()->GetName(), "eth0.3");
}

// An id out of 2..4094 (Linux refuses 4095) stays as typed, marked and named; the VLAN and its name
// keep the saved id.
TEST_F(InterfaceFrameTest, AVLANIdOutOfRangeIsMarkedNamedAndKeepsTheSavedId) {
  Eth0->VLANs().SetEntry(5, "10.5.0.1", 16);
  LoadAndRefresh();
  TFrame_VLAN* vlan = Frame0->VLANs()[0];
  QLineEdit* id = TInterfaceFramesTestAccess::Edit_VLAN_id(*vlan)->LineEdit();
  // The cases run in this order on one edit. After "17" has renamed the VLAN to eth0.17, "0" must
  // bring back the saved eth0.5 and not the last good name. The closing "1" stays in the edit for
  // the checks after the loop.
  struct Case {
    const char* Typed;
    const char* Name;
  };
  // clang-format off
  for (const Case& c : {Case{"5000",  "eth0.5"},
                        Case{"99999", "eth0.5"},
                        Case{"4095",  "eth0.5"},
                        Case{"17",    "eth0.17"},
                        Case{"0",     "eth0.5"},
                        Case{"x",     "eth0.5"},
                        Case{"1",     "eth0.5"}}) {
    // clang-format on
    SCOPED_TRACE(c.Typed);
    id->setText(c.Typed);
    EXPECT_EQ(id->text(), c.Typed);
    // A tag of -1 marks an invalid edit. The comparison works both ways: a refused id must be
    // marked, and the accepted 17 must not be.
    EXPECT_EQ(GetTag(id) == -1, std::string(c.Name) == "eth0.5");
    EXPECT_EQ(vlan->GetName(), c.Name);
    // The VLAN's DHCP range carries the interface name as well and has to follow each change, or
    // its line would name another interface.
    EXPECT_EQ(TInterfaceFramesTestAccess::Frame_DHCPrange1(*vlan)->Range().Interface, c.Name);
  }
  std::vector<std::string> named;
  Frame0->GetRefusedFields(named);
  EXPECT_EQ(named, (std::vector<std::string>{
                       "eth0.5: VLAN id \"1\" is no whole number in 2..4094; eth0.5 keeps 5"}));
  // Saving with the refused id still in the edit must neither drop the VLAN nor add a second one.
  SaveAndGenerate();
  ASSERT_EQ(Eth0->VLANs().Count(), 1);
  EXPECT_EQ(Eth0->VLANs().GetItem(0)->GetId(), 5);
  // The up-down steps from what the edit shows, within its range.
  id->setText("4093");
  auto* up = TInterfaceFramesTestAccess::Edit_VLAN_id(*vlan)->findChild<QToolButton*>("UpButton");
  ASSERT_NE(up, nullptr);
  // The first click goes from 4093 to 4094, the second stays there because the range ends.
  up->click();
  up->click();
  EXPECT_EQ(id->text(), "4094");
  EXPECT_EQ(vlan->GetName(), "eth0.4094");
}

TEST_F(InterfaceFrameTest, ATypedPrefixBecomesThePrefixLength) {
  LoadAndRefresh();
  TInterfaceFramesTestAccess::Edit_IP(*Frame0)->setText("10.0.0.5/16");
  // An address with a prefix counts as valid in an edit meant for the address.
  EXPECT_NE(GetTag(TInterfaceFramesTestAccess::Edit_IP(*Frame0)), -1);
  Frame0->Button_AddIPClick();
  TInterfaceFramesTestAccess::Edit_IP_eth01(*Frame0->AdditionalIPs()[0])->setText("10.1.0.1/20");
  Frame0->Button_AddVLANClick();
  TInterfaceFramesTestAccess::Edit_VLAN_IP(*Frame0->VLANs()[0])->setText("10.2.0.1/28");
  // Answered from the edits, before anything is saved.
  EXPECT_EQ(Frame0->GetAddressOf("eth0"), "10.0.0.5/16");
  SaveAndGenerate();
  // The save splits the typed text: the address goes without its prefix and 16 becomes the prefix
  // length.
  EXPECT_EQ(Eth0->Address, "10.0.0.5");
  EXPECT_EQ(Eth0->PrefixLength, 16);
  EXPECT_TRUE(HasLine(*Linux, "ip address add dev eth0 local 10.0.0.5/16")) << ScriptText(*Linux);
  EXPECT_EQ(Eth0->AdditionalAddresses().GetItem(0)->GetAddressText(), "10.1.0.1/20");
  EXPECT_EQ(Eth0->VLANs().GetItem(0)->GetAddressText(), "10.2.0.1/28");
  // Without a typed prefix the mask edit gives it.
  TInterfaceFramesTestAccess::Edit_IP(*Frame0)->setText("10.0.0.6");
  TInterfaceFramesTestAccess::Edit_Mask(*Frame0)->SetText("255.255.255.0");
  Frame0->Save();
  EXPECT_EQ(Eth0->GetAddressText(), "10.0.0.6/24");
}

TEST_F(InterfaceFrameTest, DHCPLinesNoFrameShowsSurviveASave) {
  Eth0->VLANs().SetEntry(5, "10.5.0.1", 16);
  // The first two lines compete for the one range eth0 can show. The third names an additional
  // address and the fourth has a field too many, so no frame shows them. The fifth belongs to the
  // VLAN.
  Eth0->DHCPRanges = {"dhcp-range=lan,192.168.1.100,192.168.1.150,12h",
                      "dhcp-range=eth0,192.168.1.200,192.168.1.210,12h",
                      "dhcp-range=eth0:1,192.168.7.10,192.168.7.20,12h",
                      "dhcp-range=eth0,192.168.1.50,192.168.1.60,12h,extra",
                      "dhcp-range=eth0.5,10.5.0.10,10.5.0.20,12h"};
  LoadAndRefresh();
  // "lan" is eth0; the later line of eth0 is the one shown.
  EXPECT_TRUE(TInterfaceFramesTestAccess::CheckBox_enableDHCP(
                  *TInterfaceFramesTestAccess::Frame_DHCPrange1(*Frame0))
                  ->isChecked());
  EXPECT_EQ(TInterfaceFramesTestAccess::Edit_StartIP(
                *TInterfaceFramesTestAccess::Frame_DHCPrange1(*Frame0))
                ->text(),
            "192.168.1.200");
  EXPECT_EQ(TInterfaceFramesTestAccess::Edit_StartIP(
                *TInterfaceFramesTestAccess::Frame_DHCPrange1(*Frame0->VLANs()[0]))
                ->text(),
            "10.5.0.10");
  // A copy, since the save writes to the same list. Lines and order must both come back unchanged.
  const TLines before = Eth0->DHCPRanges;
  SaveAndGenerate();
  EXPECT_EQ(Eth0->DHCPRanges, before);

  // An edit replaces the shown line in its place; a deleted VLAN takes its range along.
  TInterfaceFramesTestAccess::Edit_EndIP(*TInterfaceFramesTestAccess::Frame_DHCPrange1(*Frame0))
      ->setText("192.168.1.220");
  // Without a port on eth0.5 the removal asks nothing; otherwise the click would wait in a modal
  // dialog that no one answers.
  Ports.clear();
  QTest::mouseClick(TInterfaceFramesTestAccess::BitBtn_delete(*Frame0->VLANs()[0]), Qt::LeftButton);
  ASSERT_TRUE(Frame0->VLANs().empty());
  Frame0->Save();
  // Index 1 has the new end address and index 4 went with its VLAN; the lines no frame shows keep
  // their places.
  EXPECT_EQ(Eth0->DHCPRanges, (TLines{before[0], "dhcp-range=eth0,192.168.1.200,192.168.1.220,12h",
                                      before[2], before[3]}));
}

TEST_F(InterfaceFrameTest, RangesOffOrOnAnInvalidItemAreNotWritten) {
  LoadAndRefresh();
  TFrame_DHCPrange* own = TInterfaceFramesTestAccess::Frame_DHCPrange1(*Frame0);
  // No DHCP line was loaded, so the box starts unchecked and this click turns the range on.
  TInterfaceFramesTestAccess::CheckBox_enableDHCP(*own)->click();
  EXPECT_FALSE(TInterfaceFramesTestAccess::Edit_StartIP(*own)->isHidden());
  TInterfaceFramesTestAccess::Edit_StartIP(*own)->setText("192.168.1.10");
  TInterfaceFramesTestAccess::Edit_EndIP(*own)->setText("192.168.1.20");
  EXPECT_EQ(own->GetLine(), "dhcp-range=eth0,192.168.1.10,192.168.1.20,12h");
  TInterfaceFramesTestAccess::CheckBox_enableDHCP(*own)->click();
  EXPECT_TRUE(TInterfaceFramesTestAccess::Edit_StartIP(*own)->isHidden());
  // Turned off, the range gives an empty line although both addresses are still in the edits.
  EXPECT_EQ(own->GetLine(), "");

  Frame0->Button_AddVLANClick();
  TFrame_VLAN* vlan = Frame0->VLANs()[0];
  // 300 is too large for an octet, which makes the whole VLAN invalid. The range typed below is
  // good in itself and is still held back.
  TInterfaceFramesTestAccess::Edit_VLAN_IP(*vlan)->setText("10.9.0.300");
  TInterfaceFramesTestAccess::CheckBox_enableDHCP(
      *TInterfaceFramesTestAccess::Frame_DHCPrange1(*vlan))
      ->click();
  TInterfaceFramesTestAccess::Edit_StartIP(*TInterfaceFramesTestAccess::Frame_DHCPrange1(*vlan))
      ->setText("10.9.0.10");
  TInterfaceFramesTestAccess::Edit_EndIP(*TInterfaceFramesTestAccess::Frame_DHCPrange1(*vlan))
      ->setText("10.9.0.20");
  EXPECT_EQ(TInterfaceFramesTestAccess::Frame_DHCPrange1(*vlan)->GetLine(), "");
  Frame0->Save();
  EXPECT_TRUE(Eth0->DHCPRanges.empty());
  std::vector<std::string> leftOut;
  // Only the address that caused it is named; the range held back with the VLAN gets no entry of
  // its own.
  Frame0->GetRefusedFields(leftOut);
  EXPECT_EQ(leftOut,
            (std::vector<std::string>{
                "eth0.2: IP address \"10.9.0.300\" is no IPv4 address; the new eth0.2 is not "
                "added"}));
}

TEST_F(InterfaceFrameTest, ABridgedInterfaceHidesItsItems) {
  Eth0->VLANs().SetEntry(5, "10.5.0.1", 16);
  Eth0->AdditionalAddresses().SetEntry(1, "192.168.7.1", 24);
  LoadAndRefresh();
  Frame0->show();
  Frame0->ShowBridged("br0");
  // isHidden tells a widget's own state and not whether it can be seen, so the result does not
  // hang on the windows around it.
  EXPECT_FALSE(TInterfaceFramesTestAccess::Label_DisabledInfo(*Frame0)->isHidden());
  EXPECT_EQ(TInterfaceFramesTestAccess::Label_DisabledInfo(*Frame0)->text(), "Bridge (br0)");
  EXPECT_TRUE(Frame0->VLANs()[0]->isHidden());
  EXPECT_TRUE(Frame0->AdditionalIPs()[0]->isHidden());
  // An empty bridge name means not bridged and brings the items back.
  Frame0->ShowBridged("");
  EXPECT_TRUE(TInterfaceFramesTestAccess::Label_DisabledInfo(*Frame0)->isHidden());
  EXPECT_FALSE(Frame0->VLANs()[0]->isHidden());
}

TEST_F(InterfaceFrameTest, RemovingAUsedVLANAsksForItsReplacement) {
  Eth0->VLANs().SetEntry(5, "10.5.0.1", 16);
  Eth0->VLANs().SetEntry(6, "10.6.0.1", 16);
  LoadAndRefresh();
  // An invalid item is offered too; the replaced one is not.
  TInterfaceFramesTestAccess::Edit_VLAN_IP(*Frame0->VLANs()[1])->setText("bad");
  QStringList offered;
  // Set up before the click, because the click returns only after the dialog is closed; the
  // function runs while it is open.
  WhenModal([&](QWidget* Modal) {
    auto* form = dynamic_cast<TForm_ReplaceIF*>(Modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Replace eth0.5");
    EXPECT_EQ(TReplaceInterfaceTestAccess::Label_C1(*form)->text(),
              "Interface eth0.5 is used by port(s):");
    EXPECT_EQ(TReplaceInterfaceTestAccess::Label_portList(*form)->text(), "2,3");
    EXPECT_TRUE(TReplaceInterfaceTestAccess::Label_portList(*form)->font().bold());
    EXPECT_EQ(TReplaceInterfaceTestAccess::ComboBox_Interface(*form)->currentText(), "eth0");
    for (int i = 0; i < TReplaceInterfaceTestAccess::ComboBox_Interface(*form)->count(); ++i)
      offered << TReplaceInterfaceTestAccess::ComboBox_Interface(*form)->itemText(i);
    TReplaceInterfaceTestAccess::Button_Cancel(*form)->click();
  });
  QTest::mouseClick(TInterfaceFramesTestAccess::BitBtn_delete(*Frame0->VLANs()[0]), Qt::LeftButton);
  // The frame gives eth0, eth0.5 and eth0.6, the callback adds eth1, and the interface being
  // removed drops out.
  EXPECT_EQ(offered, (QStringList{"eth0", "eth0.6", "eth1"}));
  // After Cancel both the VLAN and its ports are as before, so the same removal can be tried
  // again.
  EXPECT_EQ(Frame0->VLANs().size(), 2u);
  EXPECT_EQ(Ports, (TLines{"eth0=1", "eth0.5=2,3"}));

  // This time the preselected eth0 is confirmed. Ports 2 and 3 join port 1, written as the range
  // 1..3, and the line of eth0.5 disappears.
  ClickWhenModal("OK");
  QTest::mouseClick(TInterfaceFramesTestAccess::BitBtn_delete(*Frame0->VLANs()[0]), Qt::LeftButton);
  ASSERT_EQ(Frame0->VLANs().size(), 1u);
  EXPECT_EQ(Ports, (TLines{"eth0=1..3"}));
  EXPECT_EQ(TInterfaceFramesTestAccess::GroupBox_IP(*Frame0)->title(),
            "TCP/IP settings (eth0) (1..3)");
}

// The handlers are called directly, without showing the form. The form works on the caller's list
// through the pointer it is given, so each OK shows in ports at once.
TEST(ReplaceInterfaceTest, ATargetTypedByHandOrTheInterfaceItself) {
  TForm_ReplaceIF form;
  TLines ports{"eth0=1", "virtual2=4"};
  const TLines candidates{"eth0", "virtual2"};
  form.SetPortsByInterface(&ports);
  form.SetCandidates(&candidates);
  form.SetInterfaceName("virtual2");
  form.FormShow();
  // Replacing an interface by itself is accepted and leaves the ports where they are.
  TReplaceInterfaceTestAccess::ComboBox_Interface(form)->setEditText("virtual2");
  form.Button_OKClick();
  EXPECT_EQ(ports, (TLines{"eth0=1", "virtual2=4"}));
  TReplaceInterfaceTestAccess::ComboBox_Interface(form)->setEditText("tun7");
  form.Button_OKClick();
  EXPECT_EQ(ports, (TLines{"eth0=1", "tun7=4"}));
  TLines none{"eth0=1"};
  // No line names virtual2, so the removal is allowed without a dialog, and none is prepared for
  // here.
  EXPECT_TRUE(ConfirmInterfaceRemoval(none, candidates, "virtual2"));
}

TEST(ReplaceInterfaceTest, OKRefusesATypedNameNoInterfaceCanHaveAndSaysWhy) {
  // clang-format off
  struct Case { const char* Typed; bool Taken; };
  // The refused names contain a ";" or blanks, or have 21 characters where 15 is the limit. The
  // brackets of ppp1(anna) break the same rule, but a name from the candidate list is taken as it
  // is.
  const Case cases[] = {
      {"eth0;reboot",     false},
      {"eth0 -j ACCEPT",  false},
      {"averyveryverylongname", false},
      {"ppp1(anna)",      true},   // an L2TP user's interface, offered as a candidate
      {"tun7",            true},   // typed by hand, taken as typed
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    TLines ports{"eth0=1", "virtual2=4"};
    const TLines candidates{"eth0", "virtual2", "ppp1(anna)"};
    std::string info;
    WhenModal([&](QWidget* Modal) {
      auto* form = dynamic_cast<TForm_ReplaceIF*>(Modal);
      ASSERT_NE(form, nullptr);
      // The active window with the focus on OK, as after a click on it.
      form->activateWindow();
      // A widget has the focus only in an active window, so without this wait the focus check
      // below could fail by chance.
      EXPECT_TRUE(QTest::qWaitForWindowActive(form));
      TReplaceInterfaceTestAccess::Button_OK(*form)->setFocus();
      TReplaceInterfaceTestAccess::ComboBox_Interface(*form)->setEditText(c.Typed);
      TReplaceInterfaceTestAccess::Button_OK(*form)->click();
      info = TReplaceInterfaceTestAccess::Label_Info(*form)->text().toStdString();
      // Still visible means OK refused the name. Cancel then has to close the form, or
      // ConfirmInterfaceRemoval would not return.
      if (form->isVisible()) {
        // Back in the name to mend it.
        EXPECT_TRUE(TReplaceInterfaceTestAccess::ComboBox_Interface(*form)->hasFocus());
        TReplaceInterfaceTestAccess::Button_Cancel(*form)->click();
      }
    });
    const bool allowed = ConfirmInterfaceRemoval(ports, candidates, "virtual2");
    EXPECT_EQ(allowed, c.Taken);
    if (c.Taken) {
      EXPECT_EQ(info, "");
      EXPECT_EQ(ports, (TLines{"eth0=1", std::string(c.Typed) + "=4"}));
    } else {
      EXPECT_EQ(info, "\"" + std::string(c.Typed) +
                          "\" is no interface name: 1 to 15 letters, digits, \"_\", \".\", "
                          "\":\" or \"-\".");
      EXPECT_EQ(ports, (TLines{"eth0=1", "virtual2=4"}));
    }
  }
}

}  // namespace
}  // namespace qor::test
