/*
 * Drives the SNMP dialog over an enabled agent with one community and one trap sink, and checks
 * what reaches the model and the generated files. The tests type into the frame's fields and grid
 * cells, close with accept or reject, and compare the result with values known or text taken
 * beforehand. When a value is refused, accept asks a question, so an answer is armed before it: No
 * keeps the dialog open, Yes saves the other changes. A test that changes the model directly
 * generates the files again before showing the dialog, so that both agree.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "cell_typing.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "linuxconf/snmp_settings.h"
#include "linuxui/list_grid.h"
#include "linuxui/snmp_dialog.h"
#include "linuxui_fixture.h"
#include "secret_check.h"
#include "test_access.h"

namespace qor::test {
namespace {

class SNMPDialogTest : public LinuxUITest {
 protected:
  SNMPDialogTest() {
    TLinuxConf_SNMP& snmp = Linux->SNMP();
    snmp.Enabled = true;
    snmp.AgentInterface = "eth0";
    snmp.SetManagerNetblocks("10.0.0.0/8");
    snmp.Location = "Substation 4";
    snmp.Contact = "ops";
    snmp.Community = "s3cret";
    // A sink is one string of two quoted parts, the address and then the community.
    snmp.TrapSinks = {"\"10.0.0.5\" \"traps\""};
    Generate();
  }

  // The firewall script is included because the manager networks appear in its rules. Clearing the
  // modified flag last lets a test tell whether the dialog set it.
  void Generate() {
    Linux->GenerateFirewallScript();
    Linux->SNMP().Generate();
    Config.ClearModified();
  }
  std::string Conf() { return Linux->SNMP().GetConfFile()->GetText(); }
  std::string Defaults() { return Linux->SNMP().GetDefaultsFile()->GetText(); }
  // The text of all files in one string, so a single comparison shows a change in any of them.
  std::string Files() {
    std::string text;
    for (TLinuxConfFile* file : Linux->GetFileList()->Items()) text += file->GetText();
    return text;
  }
  TFrame_SNMP& Frame() { return *TSnmpDialogTestAccess::Frame_SNMP1(Dialog); }
  TEditListGrid& Sinks() { return *TSnmpDialogTestAccess::AdvStringGrid_TrapSinks(Frame()); }

  TFormSNMP Dialog;
};

TEST_F(SNMPDialogTest, ShowsTheAgentAndItsTextsAndFollowsTheSwitch) {
  Dialog.show();
  EXPECT_EQ(Dialog.windowTitle(), "SNMP");
  EXPECT_EQ(TSnmpDialogTestAccess::CheckBoxEnable(Frame())->text(), "Enable SNMP");
  EXPECT_TRUE(TSnmpDialogTestAccess::CheckBoxEnable(Frame())->isChecked());
  EXPECT_EQ(TSnmpDialogTestAccess::Edit_ManagementIP1(Frame())->toolTip(),
            "Comma separated list of ip(s) and/or network(s)");
  EXPECT_EQ(TSnmpDialogTestAccess::GroupBox_TrapSinks(Frame())->title(), "Trap Sinks");
  // Cells are addressed by column, then row. Row 0 holds the headings and the sinks start at row
  // 1, with the address in column 2 and the community in column 3.
  EXPECT_EQ(Sinks().CellText(2, 0), "IP");
  EXPECT_EQ(Sinks().CellText(3, 0), "community");
  EXPECT_EQ(TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->currentText(), "eth0");
  EXPECT_EQ(TSnmpDialogTestAccess::Edit_ManagementIP1(Frame())->text(), "10.0.0.0/8");
  EXPECT_EQ(TSnmpDialogTestAccess::Edit_SystemLocation(Frame())->text(), "Substation 4");
  EXPECT_EQ(TSnmpDialogTestAccess::Edit_SystemContact(Frame())->text(), "ops");
  EXPECT_EQ(Sinks().Cell(2, 1), "10.0.0.5");
  EXPECT_TRUE(TSnmpDialogTestAccess::PanelMain(Frame())->isEnabled());

  // The interface list comes from the configuration; typed text stays.
  TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->setEditText("typed0");
  Frame().RefillInterfaces();
  EXPECT_EQ(TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->currentText(), "typed0");
  EXPECT_NE(TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->findText("eth0"), -1);
  // Dropping the list down asks again.
  TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->SetItemsKeepText({"stale"});
  TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->showPopup();
  TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->hidePopup();
  // The missing entry shows that the list was replaced and not extended; finding eth0 shows that
  // it was filled from the configuration again.
  EXPECT_EQ(TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->findText("stale"), -1);
  EXPECT_NE(TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->findText("eth0"), -1);
  EXPECT_EQ(TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->currentText(), "typed0");

  TSnmpDialogTestAccess::CheckBoxEnable(Frame())->click();
  EXPECT_FALSE(TSnmpDialogTestAccess::PanelMain(Frame())->isEnabled());
  // Qt disables the children of a disabled widget, so the field follows the panel without a switch
  // of its own.
  EXPECT_FALSE(TSnmpDialogTestAccess::Edit_Community(Frame())->isEnabled());
  TSnmpDialogTestAccess::CheckBoxEnable(Frame())->click();
  EXPECT_TRUE(TSnmpDialogTestAccess::PanelMain(Frame())->isEnabled());
  Dialog.reject();
}

TEST_F(SNMPDialogTest, ManagerListsOfAddressesAndNetworks) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  // clang-format off
  for (const Case& c : {Case{"10.0.0.1,192.168.0.0/24",  true},
                        Case{"10.0.0.1/8",               true},
                        Case{"10.0.0.1,",                false},
                        Case{"",                         true},
                        Case{"10.0.0.0/8 -j ACCEPT",     false}}) {
    // clang-format on
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TFrame_SNMP::IsValidManagers(c.Text), c.Valid);
    TSnmpDialogTestAccess::Edit_ManagementIP1(Frame())->setText(c.Text);
    // The field judges its text as soon as it is set and keeps the verdict in its tag: 1 for
    // valid, -1 for refused.
    EXPECT_EQ(GetTag(TSnmpDialogTestAccess::Edit_ManagementIP1(Frame())), c.Valid ? 1 : -1);
  }
}

TEST_F(SNMPDialogTest, TwoHundredSinksSurviveAnUnchangedOK) {
  TLines sinks;
  for (int i = 0; i < 200; ++i)
    sinks.push_back("\"10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) +
                    "\" \"" + (i == 7 ? "pub lic" : "c" + std::to_string(i)) + "\"");
  Linux->SNMP().TrapSinks = sinks;
  Generate();
  const std::string conf = Conf();
  const std::string defaults = Defaults();
  Dialog.show();
  // 200 sinks and the empty row for a new one. The row limit checked in the next test does not cut
  // a list that is already longer.
  EXPECT_EQ(Sinks().DataRowCount(), 201);
  Dialog.accept();
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(Conf(), conf);
  EXPECT_EQ(Defaults(), defaults);
  EXPECT_EQ(Linux->SNMP().TrapSinks, sinks);
}

TEST_F(SNMPDialogTest, FiveSinksAtMostAndIncompleteOnesAreNamed) {
  Dialog.show();
  for (int i = 2; i <= 6; ++i) {
    const int row = Sinks().RowCount() - 1;
    TypeCell(Sinks(), 2, row, "10.0.0." + std::to_string(i));
    if (i != 3) TypeCell(Sinks(), 3, row, "c" + std::to_string(i));
  }
  // The fifth went into the last row, which stays the last; typing there again replaces it.
  ASSERT_EQ(Sinks().DataRowCount(), TFrame_SNMP::kRowLimit);
  EXPECT_EQ(Sinks().Cell(2, 5), "10.0.0.6");
  // The missing community of row 3 is coloured, while the complete row 2 is not.
  EXPECT_EQ(CellBackground(Sinks(), 3, 3), cInvalidColor);
  EXPECT_NE(CellBackground(Sinks(), 3, 2), cInvalidColor);
  // The community is never shown outside its editor.
  EXPECT_EQ(Sinks().CellText(3, 2), std::string(2, '\x95'));
  ExpectSecretEdit(TSnmpDialogTestAccess::Edit_Community(Frame()));
  // The grid's line editor is there to check once the cell is open. The check types a character
  // and takes it back, so the cell still holds c2 afterwards.
  OpenCell(Sinks(), 3, 2);
  ASSERT_NE(EditorLine(Sinks()), nullptr);
  ExpectSecretEdit(EditorLine(Sinks()));
  // Closes the cell's editor, so that accept works on a grid with no edit under way.
  Sinks().FinishEditing();

  const std::string before = Files();
  TModalAnswer no;
  no.Arm(QMessageBox::No);
  Dialog.accept();
  EXPECT_TRUE(Dialog.isVisible());
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "SNMP: trap sink row 3: community is empty; the new row is not added\n"
            "Save the other changes?");
  // The incomplete row stops the whole save: the good rows are not written either until the
  // question is answered with Yes.
  EXPECT_EQ(Files(), before);
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_EQ(Linux->SNMP().TrapSinks, (TLines{"\"10.0.0.5\" \"traps\"", "\"10.0.0.2\" \"c2\"",
                                             "\"10.0.0.4\" \"c4\"", "\"10.0.0.6\" \"c6\""}));
  EXPECT_EQ(Conf().find("10.0.0.3"), std::string::npos);
  EXPECT_NE(Conf().find("trap2sink 10.0.0.6 c6"), std::string::npos);
}

TEST_F(SNMPDialogTest, ADisabledAgentWritesOnlyItsFlagAndKeepsTheRest) {
  Dialog.show();
  TSnmpDialogTestAccess::CheckBoxEnable(Frame())->click();
  TSnmpDialogTestAccess::Edit_SystemLocation(Frame())->setText("elsewhere");
  Dialog.accept();
  EXPECT_FALSE(Linux->SNMP().Enabled);
  // The location typed while the agent was off is dropped, and the saved one stays for when it is
  // enabled again.
  EXPECT_EQ(Linux->SNMP().Location, "Substation 4");
  // Two searches for a line that starts with the name: after a line break, and at the very start
  // of the text, which is all that rfind with position 0 looks at. A commented line would not
  // match.
  EXPECT_EQ(Defaults().find("\nSNMPDRUN"), std::string::npos);
  EXPECT_EQ(Defaults().rfind("SNMPDRUN", 0), std::string::npos);

  Dialog.show();
  EXPECT_FALSE(TSnmpDialogTestAccess::CheckBoxEnable(Frame())->isChecked());
  TSnmpDialogTestAccess::CheckBoxEnable(Frame())->click();
  // Showing the dialog again loads it from the configuration, so the discarded "elsewhere" does
  // not linger in the field.
  EXPECT_EQ(TSnmpDialogTestAccess::Edit_SystemLocation(Frame())->text(), "Substation 4");
  EXPECT_EQ(TSnmpDialogTestAccess::Edit_Community(Frame())->text(), "s3cret");
  EXPECT_EQ(Sinks().Cell(2, 1), "10.0.0.5");
  Dialog.accept();
  EXPECT_TRUE(Linux->SNMP().Enabled);
  EXPECT_NE(Conf().find("syslocation Substation 4"), std::string::npos);
}

TEST_F(SNMPDialogTest, WhatOKWroteSurvivesTheNextReadOfTheFiles) {
  // Starts from files that say the agent is off, so a true flag after the reread must come from
  // what OK wrote.
  Linux->SNMP().Enabled = false;
  Generate();
  Linux->GenerateQorConfFiles();
  Dialog.show();
  TSnmpDialogTestAccess::CheckBoxEnable(Frame())->click();
  TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->setEditText("eth1");
  TSnmpDialogTestAccess::Edit_ManagementIP1(Frame())->setText("172.16.0.0/12");
  Dialog.accept();
  // A raw edit in the Linux tab reads every file again.
  Linux->ParseAll();
  // ParseAll takes the values from the files, so these hold only if OK wrote them there and did
  // not just change the model.
  EXPECT_TRUE(Linux->SNMP().Enabled);
  EXPECT_EQ(Linux->SNMP().AgentInterface, "eth1");
  EXPECT_EQ(Linux->SNMP().GetManagerNetblocks(), "172.16.0.0/12");
}

TEST_F(SNMPDialogTest, HostileManagersReachNoFileAndCancelLeavesEveryFile) {
  const std::string before = Files();
  Dialog.show();
  TSnmpDialogTestAccess::Edit_ManagementIP1(Frame())->setText("10.0.0.0/8 -j ACCEPT");
  // A valid change next to the refused one, to show that cancelling drops both.
  TSnmpDialogTestAccess::Edit_SystemContact(Frame())->setText("changed");
  Dialog.reject();
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(Config.IsModified());

  Dialog.show();
  TSnmpDialogTestAccess::Edit_ManagementIP1(Frame())->setText("10.0.0.0/8 -j ACCEPT");
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_TRUE(yes.Seen);
  EXPECT_TRUE(Config.IsModified());
  EXPECT_EQ(Linux->GetFirewallScript()->GetText().find("10.0.0.0/8 -j ACCEPT"), std::string::npos);
  for (TLinuxConfFile* file : Linux->GetFileList()->Items())
    EXPECT_EQ(file->GetText().find("/8 -j ACCEPT"), std::string::npos) << file->GetPath();
  // Beyond the missing text, the scripts must still be whole: a stray quote or a half-written line
  // would fail the syntax check.
  ExpectShellParses(Linux->GetFirewallScript()->Lines(), "S39iptables");
  ExpectShellParses(Linux->SNMP().GetDefaultsFile()->Lines(), "snmpd defaults");
}

TEST_F(SNMPDialogTest, RefusedValuesAreNamedAndNeverWidenWhoMayQuery) {
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
  Linux->Network().Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
  Linux->Network().RebuildAddressMaps();
  Generate();
  const std::string before = Files();
  // clang-format off
  struct Case { std::function<void()> Type; std::string Named; };
  // Each case pairs an edit with the line the question must hold for it. The edits are functions
  // because they have to run after the dialog is shown; loading would overwrite them.
  const std::vector<Case> cases = {
    {[&] { TSnmpDialogTestAccess::ComboBox_Interface1(Frame())->setEditText("eth0;reboot"); },
     "SNMP: interface \"eth0;reboot\" is no interface name; the agent keeps eth0"},
    {[&] { TSnmpDialogTestAccess::Edit_ManagementIP1(Frame())->setText("10.0.0.0/8 -j ACCEPT"); },
     "SNMP: manager IPs/subnets \"10.0.0.0/8 -j ACCEPT\" is no list of addresses and networks; "
     "the agent keeps 10.0.0.0/8"},
    {[&] { TSnmpDialogTestAccess::Edit_Community(Frame())->setText("pub\"lic"); },
     "SNMP: community holds a quote, a backslash or a tab; the agent keeps its community"},
    {[&] { TypeCell(Sinks(), 3, 1, "tr\\ap"); },
     "SNMP: trap sink row 1: community holds a quote, a backslash or a tab; the row keeps "
     "IP 10.0.0.5, community as it was"},
    {[&] { TypeCell(Sinks(), 2, 2, "10.0.0.7");
           // Row 2 is the empty row, so its address and community belong to a sink that does not
           // exist yet. Its message says the row is not added, whereas row 1 keeps its old values.
           TypeCell(Sinks(), 3, 2, "tr\"ap"); },
     "SNMP: trap sink row 2: community holds a quote, a backslash or a tab; the new row is not "
     "added"},
  };
  // clang-format on
  Dialog.show();
  // All edits are made before one accept, so a single question has to name every refused value.
  for (const Case& c : cases) c.Type();
  EXPECT_EQ(GetTag(TSnmpDialogTestAccess::ComboBox_Interface1(Frame())), -1);
  EXPECT_EQ(GetTag(TSnmpDialogTestAccess::Edit_Community(Frame())), -1);
  EXPECT_EQ(CellBackground(Sinks(), 3, 2), cInvalidColor);
  TModalAnswer no;
  no.Arm(QMessageBox::No);
  Dialog.accept();
  EXPECT_TRUE(Dialog.isVisible());
  EXPECT_EQ(Files(), before);
  for (const Case& c : cases) {
    // The line breaks around the text make it match a whole line and not a part of a longer one.
    EXPECT_NE(no.Text.toStdString().find("\n" + c.Named + "\n"), std::string::npos)
        << c.Named << "\n"
        << no.Text.toStdString();
  }
  // No community's text, typed or saved.
  for (const char* secret : {"s3cret", "pub\"lic", "traps", "tr\"ap", "tr\\ap"})
    EXPECT_EQ(no.Text.toStdString().find(secret), std::string::npos) << secret;
  // One valid change among the refused ones, to show that Yes saves it while the others keep their
  // old values.
  TSnmpDialogTestAccess::Edit_SystemContact(Frame())->setText("night shift");
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(Linux->SNMP().Contact, "night shift");
  EXPECT_EQ(Linux->SNMP().AgentInterface, "eth0");
  EXPECT_EQ(Linux->SNMP().GetManagerNetblocks(), "10.0.0.0/8");
  EXPECT_EQ(Linux->SNMP().Community, "s3cret");
  EXPECT_EQ(Linux->SNMP().TrapSinks, TLines{"\"10.0.0.5\" \"traps\""});
  EXPECT_NE(Conf().find("rocommunity s3cret"), std::string::npos) << Conf();
  // The agent is started with the address of eth0, the interface it kept, as the last word before
  // the closing quote.
  EXPECT_NE(Defaults().find("snmpd.pid 192.168.1.10'"), std::string::npos) << Defaults();
  const std::string firewall = Linux->GetFirewallScript()->GetText();
  EXPECT_NE(firewall.find("-i eth0 -s 10.0.0.0/8 -p udp --dport 161"), std::string::npos)
      << firewall;
}

// A community the dialog would refuse as typed, read from the agent's file, is shown as read and
// kept: OK writes it back in the words it was read in, until the user changes it.
TEST_F(SNMPDialogTest, ACommunityWithAQuoteReadFromTheFileIsKeptAsRead) {
  TLinuxConfFile& conf = *Linux->SNMP().GetConfFile();
  // Each community has a lone quote, which the test above shows to be refused when typed. Parse
  // takes the two into the model and Generate writes them out again.
  conf.SetText("master agentx\n\nrocommunity pub\"lic\n\ntrap2sink 10.0.0.5 tr\"aps\n");
  Linux->SNMP().Parse();
  Generate();
  Linux->GenerateQorConfFiles();
  // Taken after generating, so that changes of layout made by the generator do not count as
  // changes made by the dialog.
  const std::string before = Files();
  ASSERT_NE(Conf().find("rocommunity pub\"lic\r\n"), std::string::npos) << Conf();
  ASSERT_NE(Conf().find("trap2sink 10.0.0.5 tr\"aps\r\n"), std::string::npos) << Conf();
  Dialog.show();
  EXPECT_EQ(TSnmpDialogTestAccess::Edit_Community(Frame())->text(), "pub\"lic");
  // The same text gets -1 when typed over another community; here it is valid because it is what
  // the file held.
  EXPECT_EQ(GetTag(TSnmpDialogTestAccess::Edit_Community(Frame())), 1);
  EXPECT_EQ(Sinks().Cell(3, 1), "tr\"aps");
  EXPECT_NE(CellBackground(Sinks(), 3, 1), cInvalidColor);
  TModalAnswer asked;
  // No question is expected. The answer is armed all the same, so that an unexpected one is closed
  // and reported by the check of Seen and does not block the test.
  asked.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_FALSE(asked.Seen) << asked.Text.toStdString();
  EXPECT_EQ(Files(), before);

  Dialog.show();
  // Once changed, the new texts replace the old ones in the file, and nothing of the quoted
  // community is left behind.
  TSnmpDialogTestAccess::Edit_Community(Frame())->setText("fresh");
  TypeCell(Sinks(), 3, 1, "traps2");
  Dialog.accept();
  EXPECT_NE(Conf().find("rocommunity fresh\r\n"), std::string::npos) << Conf();
  EXPECT_NE(Conf().find("trap2sink 10.0.0.5 traps2\r\n"), std::string::npos) << Conf();
  EXPECT_EQ(Conf().find("pub\"lic"), std::string::npos) << Conf();
}

}  // namespace
}  // namespace qor::test
