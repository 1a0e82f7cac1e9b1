/*
 * Drives the IEC communication dialog the way a user does and checks what comes out of it. A test
 * writes the settings file, shows the dialog so that it loads that file, changes widgets found by
 * their object names and presses the save button through Button1Click. The outcome is then read
 * from four places: the file text, the settings in memory, channel 1 of the channel table and the
 * recorded message boxes. The file has to be written before the dialog is shown, and the channel
 * marked before the save, or the checks would see earlier state. Two tests also let the restarted
 * link connect to a local outstation.
 */
#include "editor/dialogs/iec_settings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <fstream>
#include <string>
#include <vector>

#include "editor/helpers/interposers.h"
#include "editor/roads/serial_road.h"
#include "frames_access.h"
#include "iec_link_fixture.h"

namespace qor {
namespace {

using test::TIecOutstation;

class IecSettingsDialog : public test::IecLinkFixture {
 protected:
  void SetUp() override {
    IecLinkFixture::SetUp();
    Form = GetKXBonlyForm();
  }
  void TearDown() override {
    // The getter hands out the form and nothing here deletes it, so it is hidden rather than left
    // open for whatever runs next.
    Form->hide();
    IecLinkFixture::TearDown();
  }
  // Looks a child up by object name and type, a line edit unless told otherwise. ASSERT_NE cannot
  // be used in a function that returns a value, so a miss is recorded with its name and null is
  // returned.
  template <class T = QLineEdit>
  T* Get(const char* Name) const {
    T* widget = Form->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(widget, nullptr) << Name;
    return widget;
  }
  QButtonGroup* Group(const char* Name) const { return Get<QButtonGroup>(Name); }
  void Show() {
    // Qt ignores show() on a widget that is already visible; hiding first makes each call a real
    // show, which loads the file again.
    Form->hide();
    Form->show();
  }
  // The channel as the last restart left it: a restart rewrites the mark.
  static void MarkChannel() {
    IecChannels().Access([](TIecTableData& data) { data.Channels[1].ChannelName = "mark"; });
  }
  // True only if a restart wrote its own channel name over the mark. Without MarkChannel just
  // before the action, a name left by an earlier restart would count as this one.
  static bool Restarted() { return Channel1().ChannelName == "KXB setup"; }

  TKXBonlyForm* Form = nullptr;
};

TEST_F(IecSettingsDialog, LoadsTheFileAndItsRulesGreyWhatDoesNotApply) {
  // The values differ from what the 104 rule sets further down, so a changed field can be told
  // from a loaded one.
  WriteIni(
      "UseSerial=True\nPortNumber=3\nBaudRate=110\nParity=Mark\nFlowControl=RTS/CTS\n"
      "KXFUSBInterface=True\nCommunicationDelay=7\nLinkAddress=5\nASDUAddress=9\n"
      "ASDUAddressLength=1\nObjectAddressLength=2\nUseNetwork=False\nNetworkPort=2405\n"
      "NetworkIEC=104\n");
  Show();
  EXPECT_EQ(Form->windowTitle(), "IEC 60870 Communication");
  EXPECT_TRUE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Equal minimum and maximum sizes mean the user cannot resize the dialog.
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
  EXPECT_EQ(Get("Edit1")->text(), "3");
  EXPECT_EQ(Get("Edit2")->text(), "7");
  EXPECT_EQ(Get("Edit3")->text(), "5");
  EXPECT_EQ(Get("Edit4")->text(), "9");
  EXPECT_EQ(Get("Edit_RemotePort")->text(), "2405");
  EXPECT_TRUE(Get<QRadioButton>("RadioButton_IEC104")->isChecked());
  // 110 is not offered, "Mark" is no parity item.
  EXPECT_EQ(Get<QComboBox>("ComboBox1")->currentIndex(), -1);
  EXPECT_EQ(Group("RadioGroup1")->checkedButton(), nullptr);
  ASSERT_NE(Group("RadioGroup2")->checkedButton(), nullptr);
  EXPECT_EQ(Group("RadioGroup2")->checkedButton()->text(), "RTS/CTS");
  // The USB interface sets its own rate and delay.
  EXPECT_FALSE(Get<QComboBox>("ComboBox1")->isEnabled());
  EXPECT_FALSE(Get("Edit2")->isEnabled());
  // The file had this box checked, so the click clears it and must free both fields.
  Get<QCheckBox>("checkKXFUSBInterface")->click();
  EXPECT_TRUE(Get<QComboBox>("ComboBox1")->isEnabled());
  EXPECT_TRUE(Get("Edit2")->isEnabled());
  // Without network: the port, not the address.
  EXPECT_TRUE(Get("Edit1")->isEnabled());
  EXPECT_FALSE(Get("Edit_RemoteIP")->isEnabled());
  EXPECT_FALSE(Get<QRadioButton>("RadioButton_IEC101")->isEnabled());

  // Network with 104 fixes the link address and the lengths and greys them.
  Get<QCheckBox>("CheckBox_UseNetwork")->click();
  EXPECT_FALSE(Get("Edit1")->isEnabled());
  EXPECT_TRUE(Get("Edit_RemoteIP")->isEnabled());
  // The file held link address 5, ASDU address length 1 and object address length 2; the rule
  // turns them into 1, 2 and 3.
  EXPECT_EQ(Get("Edit3")->text(), "1");
  EXPECT_EQ(Get("Edit5")->text(), "2");
  EXPECT_EQ(Get("Edit6")->text(), "3");
  for (const char* name : {"Edit3", "Edit5", "Edit6"}) EXPECT_FALSE(Get(name)->isEnabled()) << name;
  // The ASDU address is not fixed by 104 and stays open to the user.
  EXPECT_TRUE(Get("Edit4")->isEnabled());
  // 101 frees them and gives two octets of object address.
  Get<QRadioButton>("RadioButton_IEC101")->click();
  EXPECT_EQ(Get("Edit6")->text(), "2");
  for (const char* name : {"Edit3", "Edit5", "Edit6"}) EXPECT_TRUE(Get(name)->isEnabled()) << name;
}

// An empty port is a valid way to say "no serial link", unlike text such as "com", which the next
// test sees refused.
TEST_F(IecSettingsDialog, AnEmptyPortWithoutNetworkSavesNoLinkAndRestartsItOff) {
  WriteIni("UseSerial=True\nPortNumber=3\nUseNetwork=False\nParity=Mark\nBaudRate=110\n");
  Show();
  Get("Edit1")->clear();
  MarkChannel();
  EXPECT_TRUE(Form->Button1Click());
  EXPECT_TRUE(Recorder.Boxes.empty());
  EXPECT_FALSE(Form->isVisible());
  const TQorCommunicationIni& c = AppSettings().Communication;
  // The file said True; clearing the port alone switched it off.
  EXPECT_FALSE(c.UseSerial);
  EXPECT_FALSE(c.UseNetwork);
  // A parity and a rate the dialog does not offer, shown without a selection, stay as they were.
  EXPECT_EQ(c.Parity, "Mark");
  EXPECT_EQ(c.BaudRate, 110);
  const std::string ini = IniText();
  EXPECT_NE(ini.find("UseSerial=False"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Parity=Mark"), std::string::npos) << ini;
  // The restart still runs and rewrites the channel, but leaves it inactive and with no thread in
  // its slot.
  EXPECT_TRUE(Restarted());
  EXPECT_EQ(Channel1().ChannelActive, 0);
  EXPECT_EQ(Launcher->IecThreadSlots[1].Thread, nullptr);
}

// A refused field is marked and named with its range; No takes nothing and restarts nothing, Yes
// saves the other fields and the refused one keeps what the file held.
TEST_F(IecSettingsDialog, ARefusedFieldIsNamedAndKeepsWhatTheFileHeld) {
  // Field is the widget's object name, Text what is typed, Named a part of the message box text,
  // and Kept the line the file must still hold after Yes.
  struct Case {
    const char* Field;
    const char* Text;
    const char* Named;
    const char* Kept;
  };
  // clang-format off
  const Case cases[] = {
      {"Edit1",           "-1",    "Port \"-1\" is no whole number in 1..100; the settings file keeps 3", "PortNumber=3"},
      {"Edit1",           "com",   "Port \"com\" is no whole number in 1..100",                          "PortNumber=3"},
      {"Edit_RemotePort", "70000", "TCP port \"70000\" is no whole number in 1..65535",                   "NetworkPort=2404"},
      {"Edit_RemotePort", "",      "TCP port \"\" is no whole number in 1..65535",                        "NetworkPort=2404"},
      {"Edit2",           "x",     "Communication delay \"x\" is no whole number in 0..65535",            "CommunicationDelay=0"},
      {"Edit3",           "-2",    "Link address \"-2\" is no whole number in 0..255",                    "LinkAddress=1"},
      {"Edit4",           "70000", "ASDU address \"70000\" is no whole number in 0..65535",               "ASDUAddress=1"},
      {"Edit5",           "",      "ASDU address length \"\" is no whole number in 1..2",                 "ASDUAddressLength=2"},
      {"Edit6",           "3.5",   "Object address length \"3.5\" is no whole number in 1..3",            "ObjectAddressLength=2"},
      {"Edit_RemoteIP",   "300.1.2.3;reboot", "IP \"300.1.2.3;reboot\" is no IPv4 address; the settings file keeps 127.0.0.1",
                                                                                                     "NetworkIP=127.0.0.1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
    WriteIni(
        "UseSerial=True\nPortNumber=3\nBaudRate=9600\nUseNetwork=False\nNetworkPort=2404\n"
        "CommunicationDelay=0\nLinkAddress=1\nASDUAddress=1\nASDUAddressLength=2\n"
        "ObjectAddressLength=2\n");
    Show();
    const std::string before = IniText();
    TIniFile memory;
    // Settings are compared as the text they save to, so a change in any saved key shows up.
    AppSettings().Communication.SaveTo(memory);
    // The other fields change too.
    Get<QCheckBox>("CheckBox_UseNetwork")->click();
    Get("Edit_RemotePort")->setText("2405");
    if (std::string(c.Field) != "Edit1") Get("Edit1")->setText("5");
    // Comes after the general edits so that it wins: in the TCP port cases 2405 is typed first and
    // then replaced by the refused text.
    Get(c.Field)->setText(QString::fromLatin1(c.Text));
    // The refusal mark is a tag of -1, set as soon as the text changes and before any save is
    // tried.
    EXPECT_EQ(GetTag(Get(c.Field)), -1);

    Recorder.Boxes.clear();
    Recorder.Answer = mb::IDNO;
    MarkChannel();
    EXPECT_FALSE(Form->Button1Click());
    ASSERT_EQ(Recorder.Boxes.size(), 1U);
    EXPECT_NE(Recorder.Boxes[0].find(std::string("Communication: ") + c.Named), std::string::npos)
        << Recorder.Boxes[0];
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Get(c.Field)->text().toStdString(), c.Text);
    TIniFile after;
    AppSettings().Communication.SaveTo(after);
    EXPECT_EQ(after.GetText(), memory.GetText());
    EXPECT_EQ(IniText(), before);
    EXPECT_FALSE(Restarted());

    // The dialog is still open with the same texts, so the second press asks again and this time
    // gets Yes.
    Recorder.Answer = mb::IDYES;
    EXPECT_TRUE(Form->Button1Click());
    EXPECT_FALSE(Form->isVisible());
    const std::string ini = IniText();
    EXPECT_NE(ini.find(c.Kept), std::string::npos) << ini;
    EXPECT_NE(ini.find("UseNetwork=True"), std::string::npos) << ini;
    // With "70000" typed the file must keep 2404, so 2405 is expected only where another field is
    // refused.
    if (std::string(c.Field) != "Edit_RemotePort")
      EXPECT_NE(ini.find("NetworkPort=2405"), std::string::npos) << ini;
    EXPECT_TRUE(Restarted());
    // The recorder outlives the loop pass, so its default answer is put back.
    Recorder.Answer = mb::IDOK;
  }
}

// A refused TCP port, answered Yes, keeps the port the file held: the restarted link reaches the
// outstation again.
TEST_F(IecSettingsDialog, ARefusedTcpPortKeepsTheLinkOnTheOutstation) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  WriteIni("UseSerial=False\nUseNetwork=True\nNetworkIEC=104\nNetworkPort=" +
           std::to_string(station.Port()) + "\nASDUAddressLength=2\nObjectAddressLength=3\n");
  Show();
  // Brings up a first link, so that the save has a running one to restart.
  Launcher->StartIecLink(true);
  ASSERT_TRUE(Online());
  Get("Edit1")->setText("5");
  Get("Edit_RemotePort")->setText("70000");
  Recorder.Answer = mb::IDYES;
  EXPECT_TRUE(Form->Button1Click());
  const TQorCommunicationIni& c = AppSettings().Communication;
  // The file held False; typing port 5 turns the serial side on while the network stays on too.
  EXPECT_TRUE(c.UseSerial);
  EXPECT_EQ(c.PortNumber, 5);
  EXPECT_TRUE(c.UseNetwork);
  EXPECT_EQ(c.NetworkIP, "127.0.0.1");
  EXPECT_EQ(c.NetworkPort, station.Port());
  EXPECT_EQ(Channel1().RemoteAddress, "127.0.0.1");
  EXPECT_EQ(Channel1().PortNo, station.Port());
  EXPECT_TRUE(Online());
  // The first link made one connection; a second shows that the link was really made anew and not
  // just still up.
  EXPECT_GE(station.Connections(), 2u);
}

TEST_F(IecSettingsDialog, SavedSettingsReachTheFileAndChannel1) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  WriteIni("UseSerial=False\nUseNetwork=False\nBaudRate=9600\n");
  Show();
  Get<QCheckBox>("CheckBox_UseNetwork")->click();
  // The protocol buttons follow the network box, and click() does nothing on a disabled button, so
  // the network is switched on first.
  Get<QRadioButton>("RadioButton_IEC104")->click();
  Get("Edit_RemoteIP")->setText("127.0.0.1");
  Get("Edit_RemotePort")->setText(QString::number(station.Port()));
  Get("Edit4")->setText("7");
  Group("RadioGroup1")->button(2)->click();
  Get<QComboBox>("ComboBox1")->setCurrentText("115200");
  EXPECT_TRUE(Form->Button1Click());
  EXPECT_TRUE(Recorder.Boxes.empty());
  const std::string ini = IniText();
  // ObjectAddressLength=3 was never typed; it comes from choosing 104.
  for (const std::string& key : std::vector<std::string>{
           "UseNetwork=True", "NetworkIEC=104", "ASDUAddress=7", "ObjectAddressLength=3",
           "Parity=Even", "BaudRate=115200", "NetworkPort=" + std::to_string(station.Port())}) {
    EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
  }
  // A copy taken under the table's lock-style access, where the dialog's choices appear as codes:
  // 115200 becomes 12 and Even becomes 2.
  const TIecChannel ch = Channel1();
  EXPECT_EQ(ch.LinkType, cIecLinkTcpClient);
  EXPECT_EQ(ch.BaudCode, 12);
  EXPECT_EQ(ch.ParityCode, 2);
  EXPECT_EQ(ch.Controllers[1].IecProtocol, cIecProtocol104);
  EXPECT_EQ(ch.Controllers[1].CommonAddr, 7);
  EXPECT_TRUE(Online());
}

// A file that cannot be written is no save: the dialog says so and stays open.
TEST_F(IecSettingsDialog, AFailedWriteIsReportedAndKeepsTheDialogOpen) {
  WriteIni("UseSerial=False\nUseNetwork=False\nBaudRate=9600\n");
  Show();
  // No file can be created below a path that is itself a plain file, so the write fails whatever
  // rights the test runs with.
  std::ofstream(Dir / "blocker") << "a file where the folder would be";
  // Swapped only after the dialog is shown, so loading still used the good file.
  AppSettings().IniFile = TIniFile((Dir / "blocker" / "concSetup.ini").string());
  MarkChannel();
  EXPECT_FALSE(Form->Button1Click());
  EXPECT_EQ(Recorder.Boxes, (std::vector<std::string>{"Error: Configuration Writing Failed"}));
  EXPECT_TRUE(Form->isVisible());
  // The link restarts even though the write failed, unlike a save answered with No.
  EXPECT_TRUE(Restarted());
}

TEST_F(IecSettingsDialog, CancelTakesNothingAndRestartsNothing) {
  WriteIni("UseSerial=True\nPortNumber=3\n");
  Show();
  Get("Edit1")->setText("8");
  MarkChannel();
  Get<QPushButton>("Button2")->click();
  EXPECT_FALSE(Form->isVisible());
  // The 8 stays in the widget and does not reach the settings in memory.
  EXPECT_EQ(AppSettings().Communication.PortNumber, 3);
  EXPECT_FALSE(Restarted());
}

TEST_F(IecSettingsDialog, TheLauncherAndTheEditorShowIt) {
  // The same form must come back on a second call, since the openers below are checked through
  // this one pointer.
  EXPECT_EQ(GetKXBonlyForm(), Form);
  for (const std::function<void()>& open : std::vector<std::function<void()>>{
           [this] { TLauncherTestAccess::SpeedButton_IEC_Settings(Launcher)->click(); },
           [this] { Launcher->Communication1->trigger(); },
           [] {
             // What the editor's button calls.
             TIecSettingsDialogGetter getter = RegisterIecSettingsDialog(nullptr);
             ASSERT_TRUE(getter);
             getter()->show();
             // Registering null returned the getter but emptied the slot; putting it back keeps
             // the editor's button working for later tests.
             RegisterIecSettingsDialog(getter);
           }}) {
    // Hidden before each opener, so being visible afterwards is that opener's doing.
    Form->hide();
    open();
    EXPECT_TRUE(Form->isVisible());
  }
  EXPECT_TRUE(TLauncherTestAccess::SpeedButton_IEC_Settings(Launcher)->isEnabled());
  EXPECT_TRUE(Launcher->Communication1->isEnabled());
}

// Works on the settings in memory alone, with no file or dialog; the fixture restores them
// afterwards.
TEST_F(IecSettingsDialog, CommunicationSettingsAsNumbers) {
  TQorCommunicationIni& c = AppSettings().Communication;
  c.PortNumber = 4;
  c.Parity = "Odd";
  c.FlowControl = "RTS/CTS";
  c.CommunicationDelay = 6;
  c.LinkAddress = 8;
  c.ASDUAddress = 300;
  c.ASDUAddressLength = 2;
  c.ObjectAddressLength = 3;
  c.BaudRate = 19200;
  // Pairs of kind and expected number. Texts come back as codes, Odd as 1 and RTS/CTS as 1, while
  // the baud rate stays 19200 and is not turned into a code. The unknown kind -1 gives 0.
  const std::pair<int, int> expected[] = {{0, 4}, {1, 1}, {2, 1}, {3, 6}, {4, 8},      {5, 300},
                                          {6, 2}, {7, 3}, {8, 0}, {9, 0}, {10, 19200}, {-1, 0}};
  for (const auto& [kind, value] : expected)
    EXPECT_EQ(GetCommunicationSetting(kind), value) << kind;
  c.Parity = "Even";
  c.FlowControl = "None";
  EXPECT_EQ(GetCommunicationSetting(csParity), 2);
  EXPECT_EQ(GetCommunicationSetting(csFlowControl), 0);
}

}  // namespace
}  // namespace qor
