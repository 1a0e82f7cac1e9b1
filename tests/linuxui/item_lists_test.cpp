/*
 * Clicks and types into the serial and virtual interface lists and checks the titles, marks and
 * entries they show, the refused fields they name and what they save. Both lists work on one
 * shared Ports list, which their callbacks read for titles and rewrite when a used interface is
 * removed. Typing reaches a frame's entry straight away, but the tests call SaveAll() before they
 * look for it in Net(), and GenerateNetworkFiles() before they read file or script text. An item
 * with a refused field is left out of SaveAll() until that field is valid.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "editor/helpers/interposers.h"
#include "linuxconf/key_value_files.h"
#include "linuxui/serial_frames.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/virtual_frames.h"
#include "linuxui_fixture.h"
#include "test_access.h"

namespace qor::test {
namespace {

// The serial and virtual lists of the configuration, with ports that use serial1 and virtual1.
class ItemListsTest : public LinuxUITest {
 protected:
  ItemListsTest() : Serial(&Config) {
    // The list type is spelled out because the two pointers have different types, from which the
    // braces alone could deduce nothing.
    for (auto* list : std::initializer_list<QWidget*>{&Serial, &Virtual}) list->resize(400, 600);
    // One callback serves both lists. ConfirmInterfaceRemoval() gets Ports itself, so an accepted
    // removal can move the port to another interface, and its result goes back to the list through
    // Allow.
    auto removal = [this](QWidget*, QWidget*, bool& Allow, const std::string& Name) {
      TLines candidates{"eth0", "eth1"};
      Serial.GetNames(candidates, true);
      Virtual.GetNames(candidates, true);
      Allow = ConfirmInterfaceRemoval(Ports, candidates, Name);
    };
    Serial.SetRemovalCallback(removal);
    Virtual.SetRemovalCallback(removal);
    Serial.SetPortsCallback([this] { return &Ports; });
    Virtual.SetPortsCallback([this] { return &Ports; });
    // Port 5 of the template is deliberately absent here, which lets a test tell the offered ports
    // from the current one.
    Serial.SetFreePortsCallback([](TLines& Free) { Free = {"3", "4"}; });
    // Emptied before SetList(), so both lists start without items and numbering begins at 0.
    Net().Serial.Clear();
    Net().Virtual.Clear();
    Serial.SetList(&Net().Serial);
    Virtual.SetList(&Net().Virtual);
  }

  // Interface name, then its ports: "serial1=2" gives the title "serial1 (2)". The frames'
  // callbacks refer to this member, so it stands before them and is destroyed after them.
  TLines Ports{"eth0=1", "serial1=2", "virtual1=3"};
  TFrame_serialif_list Serial;
  TFrame_VirtualInterfaces Virtual;
};

// The brackets in a title hold the ports that use the interface. Ports has no serial0, hence
// "serial0 ()", while the second item becomes serial1 and shows port 2.
TEST_F(ItemListsTest, ANewSerialInterfaceTakesTheFirstFreeNumberAndTheTemplate) {
  QPushButton* add = TInterfaceItemListTestAccess::Button_Add(Serial);
  EXPECT_EQ(add->text(), "Add Serial PPP Interface");
  add->click();
  ASSERT_EQ(Serial.Items().size(), 1u);
  TFrame_serialif_item* item = Serial.Items()[0];
  EXPECT_EQ(item->title(), "serial0 ()");
  const TLinuxConf_SerialIF_data& entry = TSerialFramesTestAccess::Frame_serialif1(*item)->Entry();
  EXPECT_EQ(entry.PortNumber, 5);
  EXPECT_EQ(entry.BaudRate, 9600);
  EXPECT_EQ(entry.MRU, 200);
  EXPECT_EQ(entry.MTU, 200);
  EXPECT_EQ(entry.LocalIP, "192.168.1.2");
  EXPECT_EQ(entry.RemoteIP, "192.168.1.1");
  // The combo offers the two free ports 3 and 4, yet shows the entry's 5, which is not among them.
  EXPECT_EQ(TSerialFramesTestAccess::ComboBox_port(*TSerialFramesTestAccess::Frame_serialif1(*item))
                ->count(),
            2);
  EXPECT_EQ(TSerialFramesTestAccess::ComboBox_port(*TSerialFramesTestAccess::Frame_serialif1(*item))
                ->currentText(),
            "5");
  // No port uses serial0, so no question has to be answered here. Its number is free again
  // afterwards, and the next click takes 0 once more.
  TInterfaceItemListTestAccess::BitBtn_delete(*item)->click();
  EXPECT_TRUE(Serial.Items().empty());
  add->click();
  add->click();
  ASSERT_EQ(Serial.Items().size(), 2u);
  EXPECT_EQ(Serial.Items()[0]->GetInterfaceName(), "serial0");
  EXPECT_EQ(Serial.Items()[1]->title(), "serial1 (2)");
}

TEST_F(ItemListsTest, SerialNumbersOutOfRangeAndBadAddressesAreMarkedNamedAndNotSaved) {
  Serial.Button_AddClick();
  TFrame_serialif& frame = *TSerialFramesTestAccess::Frame_serialif1(*Serial.Items()[0]);
  QLineEdit* mru = TSerialFramesTestAccess::Edit_mru(frame)->LineEdit();
  mru->setText("300");
  EXPECT_EQ(frame.Entry().MRU, 300);
  // What is typed stays; the entry keeps the value last set, never one met while typing.
  for (const char* text : {"300x", "20000"}) {
    // "300x" is no number and 20000 is above 16384. Both bring the entry back to the template's
    // 200 and not to the 300 accepted just before.
    mru->setText(text);
    EXPECT_EQ(mru->text(), text);
    EXPECT_EQ(GetTag(mru), -1);
    EXPECT_EQ(frame.Entry().MRU, 200);
  }
  std::vector<std::string> named;
  Serial.GetRefusedFields(named);
  EXPECT_EQ(named, (std::vector<std::string>{"serial0: MRU \"20000\" is no whole number in "
                                             "128..16384; the new serial0 is not added"}));
  // Made valid again, since the later GetRefusedFields() check expects the remote address as its
  // single line.
  mru->setText("1500");
  // A baud rate that is no number stays as typed, marked; the entry keeps its own.
  TSerialFramesTestAccess::Edit_baud(frame)->setText("19200b");
  EXPECT_EQ(TSerialFramesTestAccess::Edit_baud(frame)->text(), "19200b");
  EXPECT_EQ(GetTag(TSerialFramesTestAccess::Edit_baud(frame)), -1);
  EXPECT_EQ(frame.Entry().BaudRate, 9600);
  TSerialFramesTestAccess::Edit_baud(frame)->setText("19200");
  // The port can be typed freely: 7 is not one of the ports offered.
  TSerialFramesTestAccess::ComboBox_port(frame)->setEditText("7");
  EXPECT_EQ(frame.Entry().PortNumber, 7);
  // An invalid address keeps the entry's own, and the new item is not saved.
  TSerialFramesTestAccess::Edit_remoteIP(frame)->setText("10.1.1.1/30");
  EXPECT_EQ(frame.Entry().RemoteIP, "10.1.1.1");
  TSerialFramesTestAccess::Edit_remoteIP(frame)->setText("10.1.1.300");
  EXPECT_EQ(GetTag(TSerialFramesTestAccess::Edit_remoteIP(frame)), -1);
  EXPECT_EQ(frame.Entry().RemoteIP, "192.168.1.1");
  std::vector<std::string> leftOut;
  Serial.GetRefusedFields(leftOut);
  EXPECT_EQ(leftOut, (std::vector<std::string>{
                         "serial0: remote ip \"10.1.1.300\" is no IPv4 address; the new serial0 "
                         "is not added"}));
  // A second, valid item shows that the refused one does not stop the save: serial1 is stored
  // alone and so stands at index 0.
  Serial.Button_AddClick();
  Serial.SaveAll();
  ASSERT_EQ(Net().Serial.Count(), 1);
  EXPECT_EQ(Net().Serial.GetItem(0)->InterfaceNumber, 1);

  // Once the address is valid, the next save adds serial0 as well, in front of serial1, following
  // the order of the list.
  TSerialFramesTestAccess::Edit_remoteIP(frame)->setText("10.1.1.2");
  Serial.SaveAll();
  ASSERT_EQ(Net().Serial.Count(), 2);
  EXPECT_EQ(Net().Serial.GetItem(0)->RemoteIP, "10.1.1.2");
  EXPECT_EQ(Net().Serial.GetItem(0)->BaudRate, 19200);
  Linux->GenerateNetworkFiles();
  const std::string conf = Net().Serial.GetItem(0)->GetFile()->GetText();
  EXPECT_NE(conf.find("10.1.1.2"), std::string::npos) << conf;
  ExpectScriptsParse(*Linux);
}

TEST_F(ItemListsTest, ANewVirtualInterfaceHasIdZeroAndAHostMask) {
  TInterfaceItemListTestAccess::Button_Add(Virtual)->click();
  ASSERT_EQ(Virtual.Items().size(), 1u);
  TFrame_VirtualInterface* item = Virtual.Items()[0];
  EXPECT_EQ(item->title(), "virtual0 ()");
  TFrame_IDIPMask& inner = *TVirtualFramesTestAccess::Frame_IDIPMask1(*item);
  EXPECT_EQ(inner.GetPrefix(), 32);
  EXPECT_EQ(TVirtualFramesTestAccess::Edit_mask(inner)->Text(), "32");
  // A refused mask keeps the prefix at 32 but empties the dotted form beside it, so no stale mask
  // is shown. The valid 24 then gives three full octets, 255.255.255.0.
  TVirtualFramesTestAccess::Edit_mask(inner)->SetText("x");
  EXPECT_EQ(GetTag(TVirtualFramesTestAccess::Edit_mask(inner)->LineEdit()), -1);
  EXPECT_EQ(inner.GetPrefix(), 32);
  EXPECT_TRUE(TVirtualFramesTestAccess::Label_mask2(inner)->text().isEmpty());
  TVirtualFramesTestAccess::Edit_mask(inner)->SetText("24");
  EXPECT_EQ(TVirtualFramesTestAccess::Label_mask2(inner)->text(), "255.255.255.0");
  // The id changes the title's number at once, but the port in brackets is looked up in Ports at
  // Refresh(): first "virtual1 ()", then "virtual1 (3)".
  TVirtualFramesTestAccess::Edit_id(inner)->SetText("1");
  EXPECT_EQ(item->title(), "virtual1 ()");
  Virtual.Refresh();
  EXPECT_EQ(item->title(), "virtual1 (3)");
}

TEST_F(ItemListsTest, VirtualInterfacesSaveValidItemsOnly) {
  // The new items take the ids 0, 1 and 2, which is why the refused third one is named virtual2.
  for (int i = 0; i < 3; ++i) Virtual.Button_AddClick();
  const std::vector<TFrame_VirtualInterface*>& items = Virtual.Items();
  TVirtualFramesTestAccess::Edit_IP(*TVirtualFramesTestAccess::Frame_IDIPMask1(*items[0]))
      ->setText("10.8.0.1");
  TVirtualFramesTestAccess::Edit_IP(*TVirtualFramesTestAccess::Frame_IDIPMask1(*items[1]))
      ->setText("10.9.0.1/24");
  // The same id typed twice: both are saved.
  TVirtualFramesTestAccess::Edit_id(*TVirtualFramesTestAccess::Frame_IDIPMask1(*items[1]))
      ->SetText("0");
  TVirtualFramesTestAccess::Edit_IP(*TVirtualFramesTestAccess::Frame_IDIPMask1(*items[2]))
      ->setText("10.9.0.999");
  std::vector<std::string> leftOut;
  Virtual.GetRefusedFields(leftOut);
  EXPECT_EQ(leftOut, (std::vector<std::string>{
                         "virtual2: IP address \"10.9.0.999\" is no IPv4 address; the new virtual2 "
                         "is not added"}));
  Virtual.SaveAll();
  ASSERT_EQ(Net().Virtual.Count(), 2);
  // The first address was typed without a prefix and keeps the host mask 32. The second took 24
  // from the text typed into its address field.
  EXPECT_EQ(Net().Virtual.GetItem(0)->GetAddressText(), "10.8.0.1/32");
  EXPECT_EQ(Net().Virtual.GetItem(1)->GetAddressText(), "10.9.0.1/24");
  EXPECT_TRUE(Net().Virtual.GetItem(1)->Enabled);
  Linux->GenerateNetworkFiles();
  EXPECT_EQ(ScriptText(*Linux).find("10.9.0.999"), std::string::npos);
  EXPECT_NE(ScriptText(*Linux).find("10.9.0.1/24"), std::string::npos) << ScriptText(*Linux);
  ExpectScriptsParse(*Linux);
}

TEST_F(ItemListsTest, RemovingAUsedInterfaceAsksAndCancelKeepsIt) {
  Virtual.Button_AddClick();
  Virtual.Button_AddClick();
  ASSERT_EQ(Virtual.Items()[1]->GetInterfaceName(), "virtual1");
  // The answer is arranged before the click, because the click does not return until the modal
  // question is closed.
  ClickWhenModal("Cancel");
  TInterfaceItemListTestAccess::BitBtn_delete(*Virtual.Items()[1])->click();
  EXPECT_EQ(Virtual.Items().size(), 2u);
  EXPECT_EQ(GetValue(Ports, "virtual1"), "3");
  ClickWhenModal("OK");
  TInterfaceItemListTestAccess::BitBtn_delete(*Virtual.Items()[1])->click();
  EXPECT_EQ(Virtual.Items().size(), 1u);
  // Port 3 of the removed virtual1 joins port 1 under eth0, so "1" becomes "1,3".
  EXPECT_EQ(GetValue(Ports, "eth0"), "1,3");

  // Port 2 uses serial1, so the serial list has to ask too, through the same callback.
  Serial.Button_AddClick();
  Serial.Button_AddClick();
  ClickWhenModal("Cancel");
  TInterfaceItemListTestAccess::BitBtn_delete(*Serial.Items()[1])->click();
  EXPECT_EQ(Serial.Items().size(), 2u);
}

}  // namespace
}  // namespace qor::test
