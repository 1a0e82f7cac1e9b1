/*
 * Runs the L2TP dialog over a KXP product and checks its tabs and marks, the question that names
 * refused values, and the settings and files left behind. Actions given to Run() execute inside
 * the dialog's modal loop and have to close the dialog, or Run() would not return. Fields are
 * typed into the dialog's frames and reach the Linux settings on OK, so the settings are checked
 * after Run(). A TModalAnswer is armed before Ok(), because the question opens during that click.
 * In the tags read here, -1 marks a refused field and 1 an accepted one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "editor/form/editor_form.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "kxp_fixture.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/ipsec_dialog.h"
#include "linuxui/l2tp_dialog.h"
#include "linuxui/list_grid.h"
#include "linuxui/shared_widgets.h"
#include "scoped_registration.h"
#include "secret_check.h"
#include "test_access.h"

namespace qor::test {
namespace {

// The accessors look their frame up at each call, so they stay right while connections are added
// and removed. LAC() takes the position among the connections, not the unit: in a new dialog
// LAC(0) has unit 101.
class L2TPDialogTest : public KXPLinuxTest {
 protected:
  TFrame_L2TP& L2TPFrame() { return *TL2tpDialogTestAccess::Frame_L2TP(Dialog); }
  TFrame_LNS& LNS() { return *TL2tpDialogTestAccess::Frame_LNS(L2TPFrame()); }
  TFrame_LAC& LAC(int Index) { return *L2TPFrame().Frame(Index); }
  TLinuxConf_L2TP& L2TP() { return Linux->L2TP(); }
  TEditListGrid& Users() { return *TL2tpDialogTestAccess::AdvStringGrid_Users(LNS()); }
  // Goes to the tab with the add button before clicking it, as a user has to.
  void Add() {
    TL2tpDialogTestAccess::PageControl(L2TPFrame())
        ->SetCurrentTab(TL2tpDialogTestAccess::PageControl(L2TPFrame())->AddTabIndex());
    TL2tpDialogTestAccess::PageControl(L2TPFrame())->AddButton()->click();
  }
  void Ok() { Dialog.Buttons()->button(QDialogButtonBox::Ok)->click(); }
  // Fills the two fields that have no default. Names and unit come from the dialog, so a new
  // connection can be saved after this.
  void FillLAC(TFrame_LAC& Connection, const std::string& Remote, const std::string& Password) {
    TL2tpDialogTestAccess::Edit_RemoteIP(Connection)->setText(QString::fromStdString(Remote));
    TL2tpDialogTestAccess::Edit_Password(Connection)->setText(QString::fromStdString(Password));
  }
  void EnableLNS() {
    TL2tpDialogTestAccess::CheckBox_EnableLNS(LNS())->setChecked(true);
    TL2tpDialogTestAccess::Edit_LocalIP(LNS())->setText("10.0.0.1");
    TL2tpDialogTestAccess::Edit_StartIP(LNS())->setText("10.0.0.10");
    TL2tpDialogTestAccess::Edit_StopIP(LNS())->setText("10.0.0.20");
  }
  // Row counts from 1, and the row after the last user takes a new one. An empty IP or Routes is
  // skipped, which leaves the cell as it is and does not clear it.
  void TypeUser(int Row, const std::string& Name, const std::string& Password,
                const std::string& IP, const std::string& Routes) {
    TypeInto(Users(), TFrame_LNS::kNameCol, Row, Name);
    TypeInto(Users(), TFrame_LNS::kPasswordCol, Row, Password);
    if (!IP.empty()) TypeInto(Users(), TFrame_LNS::kIPCol, Row, IP);
    if (!Routes.empty()) TypeInto(Users(), TFrame_LNS::kRoutesCol, Row, Routes);
  }
  // Tells a refused cell by its background colour, the same sign the user sees.
  bool Invalid(int Col, int Row) {
    QColor background, text;
    Users().CellColors(Col, Row, background, text);
    return background == cInvalidColor;
  }
  // Whether any device file holds Text.
  bool AnyFileHolds(const std::string& Text) {
    // Snapshot() walks the Linux settings' own file list; the separate file lists of the VPN
    // tunnels are not searched.
    for (const auto& [path, text] : Snapshot()) {
      if (text.find(Text) != std::string::npos) return true;
    }
    return false;
  }
  // The text of every file the L2TP settings write, each connection's options file among them.
  std::vector<std::string> L2TPFiles() {
    // The order is fixed, with the connections last, so two results can be compared with ==. A
    // connection gained or lost changes the length and shows as a difference too.
    std::vector<const TLinuxConfFile*> files = {
        L2TP().GetXl2tpdConf(),     L2TP().GetChapSecrets(), L2TP().GetDialerConf(),
        L2TP().GetUpScript(),       L2TP().GetDownScript(),  L2TP().LNS().GetOptionsFile(),
        Linux->IPsec().GetPskFile()};
    // These are the copies made when the files were generated, not the LACs() being edited, so
    // callers run Generate() before they take the texts to compare with.
    for (int i = 0; i < L2TP().GeneratedCopies().Count(); ++i)
      files.push_back(L2TP().GeneratedCopies().GetLAC(i)->GetOptionsFile());
    std::vector<std::string> texts;
    for (const TLinuxConfFile* file : files) texts.push_back(file->GetText());
    return texts;
  }
  // A saved connection and a saved server with one user, as the files hold them.
  void SaveConnectionAndServer() {
    TLinuxConf_L2TP_LAC* lac = L2TP().AddLAC();
    lac->SetUnit(101);
    lac->HostName = "gw";
    lac->Password = "pw";
    lac->LNSAddress = "203.0.113.5";
    lac->Routes = "10.1.0.0/16";
    TLinuxConf_L2TP_LNS& lns = L2TP().LNS();
    lns.Enabled = true;
    lns.LocalIP = "10.0.0.1";
    lns.IPRange = "10.0.0.10-10.0.0.20";
    // Four words: name, server, quoted password and address. A line with another number of words
    // is not shown in the users grid.
    lns.UserLines = {"alice * \"pw\" 10.0.0.15"};
    lns.UserRoutes = {"10.0.0.15=10.9.0.0/16"};
    L2TP().Port = 1800;
    // Comes last, because the files are built from the values set above and the tests take them as
    // their starting point.
    L2TP().Generate();
  }

  // One dialog serves all runs of a test. Showing it again loads the saved settings, which the
  // tests with a second Run() rely on.
  TForm_L2TP Dialog;
};

// Follows the default names through their life: "lac-" and "lns" with the unit, restored when left
// empty, rewritten with a new unit, and from then on treated as typed.
TEST_F(L2TPDialogTest, NewConnectionsTakeTheFirstFreeUnitAndNameTheirDefaults) {
  Run(Dialog, [&] {
    EXPECT_EQ(TL2tpDialogTestAccess::Edit_UDP_port(L2TPFrame())->text(), "1701");
    EXPECT_EQ(TL2tpDialogTestAccess::CheckBox_IPSec(L2TPFrame())->text(), "Disabled");
    EXPECT_EQ(TL2tpDialogTestAccess::PageControl(L2TPFrame())->CurrentTab(), 0);
    Add();
    ASSERT_EQ(L2TPFrame().Count(), 1);
    EXPECT_EQ(LAC(0).GetUnit(), 101);
    // Captions are counted by connection, so 0 is the first LAC, whereas tab 0 is the LNS tab.
    EXPECT_EQ(TL2tpDialogTestAccess::PageControl(L2TPFrame())->Caption(0), "LAC 101");
    EXPECT_EQ(TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(0))->text(), "lac-101");
    EXPECT_EQ(TL2tpDialogTestAccess::Edit_RemoteHostUserName(LAC(0))->text(), "lns101");
    EXPECT_EQ(TL2tpDialogTestAccess::ComboBox_authType(LAC(0))->currentText(), "PAP");
    // A name left empty gets its default back, grey.
    QLineEdit* local = TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(0));
    local->clear();
    EXPECT_EQ(GetTag(local), -1);
    // Emitted by hand, since clear() changes the text without reporting that editing has finished.
    // Until then the empty name stays marked.
    Q_EMIT local->editingFinished();
    EXPECT_EQ(local->text(), "lac-101");
    EXPECT_EQ(GetTag(local), 1);
    EXPECT_EQ(local->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    // A default follows the unit; the typed remote name does not.
    TL2tpDialogTestAccess::Edit_RemoteHostUserName(LAC(0))->setText("far");
    LAC(0).SetUnit(120);
    EXPECT_EQ(local->text(), "lac-120");
    EXPECT_EQ(TL2tpDialogTestAccess::Edit_RemoteHostUserName(LAC(0))->text(), "far");
    // This also puts 101 back in use, so the next Add() finds 102 as the first free unit. With the
    // unit left at 120 it would find 101.
    LAC(0).SetUnit(101);
    EXPECT_EQ(local->text(), "lac-120") << "a rewritten default counts as typed";
    Add();
    EXPECT_EQ(LAC(1).GetUnit(), 102);
    EXPECT_EQ(TL2tpDialogTestAccess::PageControl(L2TPFrame())->Caption(1), "LAC 102");
    // The unit captions the tab; a non-number gives "?".
    TL2tpDialogTestAccess::Edit_LocalInterfaceIndex(LAC(1))->SetText("x");
    EXPECT_EQ(TL2tpDialogTestAccess::PageControl(L2TPFrame())->Caption(1), "LAC ?");
    LAC(1).SetUnit(105);
    EXPECT_EQ(TL2tpDialogTestAccess::PageControl(L2TPFrame())->Caption(1), "LAC 105");
    // Four hide "Add LAC".
    Add();
    Add();
    EXPECT_EQ(L2TPFrame().Count(), 4);
    EXPECT_FALSE(TL2tpDialogTestAccess::PageControl(L2TPFrame())->IsAddVisible());
    // "Remove" on the LNS tab removes nothing.
    TL2tpDialogTestAccess::PageControl(L2TPFrame())->SetCurrentTab(0);
    TL2tpDialogTestAccess::Button_Delete(Dialog)->click();
    EXPECT_EQ(L2TPFrame().Count(), 4);
    // With a connection's tab current the same button does remove one, and the add tab returns as
    // the count falls from 4 to 3.
    TL2tpDialogTestAccess::PageControl(L2TPFrame())->SetCurrent(3);
    TL2tpDialogTestAccess::Button_Delete(Dialog)->click();
    EXPECT_EQ(L2TPFrame().Count(), 3);
    EXPECT_TRUE(TL2tpDialogTestAccess::PageControl(L2TPFrame())->IsAddVisible());
    Dialog.reject();
  });
}

// Saves a connection and shows it again, so that both directions between fields and settings are
// covered.
TEST_F(L2TPDialogTest, AConnectionIsWrittenAndItsHiddenFieldsLoadAndSave) {
  Run(Dialog, [&] {
    Add();
    FillLAC(LAC(0), "203.0.113.5", "pw");
    TL2tpDialogTestAccess::Edit_Route(LAC(0))->setText("10.1.0.0/16");
    TL2tpDialogTestAccess::ComboBox_authType(LAC(0))->setCurrentIndex(1);
    TL2tpDialogTestAccess::Edit_RemoteHostUserName(LAC(0))->setText("far");
    ExpectSecretEdit(TL2tpDialogTestAccess::Edit_Password(LAC(0)));
    ExpectSecretEdit(TL2tpDialogTestAccess::Edit_PSK(LAC(0)));
    Ok();
  });
  ASSERT_EQ(L2TP().LACs().Count(), 1);
  const TLinuxConf_L2TP_LAC& lac = *L2TP().LACs().GetLAC(0);
  EXPECT_EQ(lac.GetUnit(), 101);
  // The remote name doubles as the connection's name and heads its section in the xl2tpd file as
  // "[lac far]".
  EXPECT_EQ(lac.GetName(), "far");
  EXPECT_EQ(lac.HostName, "lac-101");
  // The combo's index 1 is stored as 2, so index and stored value must not be mixed up.
  EXPECT_EQ(lac.AuthType, 2);
  // Local name, any server, quoted password, then the address of the remote end.
  EXPECT_TRUE(HasLine(L2TP().GetChapSecrets(), "lac-101 * \"pw\" 203.0.113.5"))
      << L2TP().GetChapSecrets()->GetText();
  EXPECT_TRUE(HasLine(L2TP().GetXl2tpdConf(), "[lac far]")) << L2TP().GetXl2tpdConf()->GetText();
  ExpectShellParses(L2TP().GetUpScript());
  ExpectShellParses(L2TP().GetDownScript());
  ExpectShellParses(Linux->GetFirewallScript());
  Run(Dialog, [&] {
    ASSERT_EQ(L2TPFrame().Count(), 1);
    EXPECT_EQ(LAC(0).GetUnit(), 101);
    EXPECT_EQ(TL2tpDialogTestAccess::Edit_RemoteHostUserName(LAC(0))->text(), "far");
    EXPECT_EQ(TL2tpDialogTestAccess::Edit_Password(LAC(0))->text(), "pw");
    EXPECT_EQ(TL2tpDialogTestAccess::PageControl(L2TPFrame())->Caption(0), "LAC 101");
    Dialog.reject();
  });
}

// Three of four new connections are refused, for two different reasons, and the fourth must still
// be saved.
TEST_F(L2TPDialogTest, NewConnectionsWithARefusedFieldAreNamedAndNotAdded) {
  TModalAnswer yes;
  Run(Dialog, [&] {
    Add();
    Add();
    Add();
    Add();
    FillLAC(LAC(0), "203.0.113.5", "pw");
    FillLAC(LAC(1), "203.0.113.6", "pw");
    // The password is written between double quotes in the secrets file, so a quote inside it
    // would end it early.
    FillLAC(LAC(2), "203.0.113.7", "pa\"ss");
    FillLAC(LAC(3), "203.0.113.8", "pw");
    // The same local name for the first two.
    TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(0))->setText("gw");
    TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(1))->setText("gw");
    // Both connections of the pair are marked. The first was valid when typed, so a change in one
    // connection has to recheck the others.
    EXPECT_EQ(GetTag(TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(0))), -1);
    EXPECT_EQ(GetTag(TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(1))), -1);
    EXPECT_EQ(GetTag(TL2tpDialogTestAccess::Edit_Password(LAC(2))), -1);
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_EQ(yes.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "LAC 101: local name \"gw\" is another connection's local name; the new LAC is not "
            "added\n"
            "LAC 102: local name \"gw\" is another connection's local name; the new LAC is not "
            "added\n"
            "LAC 103: password holds a quote, \"$\", a backquote, a backslash or a line break; "
            "the new LAC is not added\n"
            "Save the other changes?");
  // The fourth connection keeps its unit 104 although the three before it are dropped; nothing is
  // renumbered.
  ASSERT_EQ(L2TP().LACs().Count(), 1);
  EXPECT_EQ(L2TP().LACs().GetLAC(0)->GetUnit(), 104);
  EXPECT_FALSE(AnyFileHolds("pa\"ss"));
}

// Hostile or invalid text in a saved connection's or server's field is named and keeps what the
// field held: the connection, its secrets line, options file, dialer line and script branches,
// and the server with its users, stay byte for byte as they were.
TEST_F(L2TPDialogTest, ASavedConnectionOrServerKeepsWhatARefusedFieldHeld) {
  // The files are read after the settings are generated and before the dialog opens, so the
  // comparison at the end covers what the dialog did.
  SaveConnectionAndServer();
  const std::vector<std::string> before = L2TPFiles();
  // Two answers, so that the text of the first question can be compared with that of the second.
  TModalAnswer no;
  TModalAnswer yes;
  Run(Dialog, [&] {
    ASSERT_EQ(L2TPFrame().Count(), 1);
    TL2tpDialogTestAccess::Edit_Password(LAC(0))->setText("pw\"x");
    TL2tpDialogTestAccess::Edit_Route(LAC(0))->setText("10.20.0.0/16;reboot");
    // One above the highest index allowed, 150.
    TL2tpDialogTestAccess::Edit_LocalInterfaceIndex(LAC(0))->SetText("151");
    // A saved name emptied and left stays empty: refused, not replaced by the default.
    QLineEdit* local = TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(0));
    local->clear();
    Q_EMIT local->editingFinished();
    LAC(0).RefreshValidity();
    EXPECT_EQ(local->text(), "");
    EXPECT_EQ(GetTag(local), -1);
    TL2tpDialogTestAccess::Edit_LocalIP(LNS())->setText("10.0.0.256");
    TL2tpDialogTestAccess::Edit_UDP_port(L2TPFrame())->setText("99999");
    EXPECT_EQ(GetTag(TL2tpDialogTestAccess::Edit_UDP_port(L2TPFrame())), -1);
    TypeInto(Users(), TFrame_LNS::kRoutesCol, 1, "10.9.0.0/16;reboot");
    // No brings the user back to the open dialog with the typed text untouched. The second Ok()
    // therefore asks again, and Yes then closes the dialog.
    no.Arm(QMessageBox::No);
    Ok();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(TL2tpDialogTestAccess::Edit_Route(LAC(0))->text(), "10.20.0.0/16;reboot");
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  // The order is port, server, user rows, then connections. Neither the typed password nor the
  // kept one is printed, while other fields quote both values.
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "L2TP: UDP port \"99999\" is no whole number in 1..65535; L2TP keeps 1800\n"
            "LNS: local IP \"10.0.0.256\" is no IPv4 address; the LNS keeps 10.0.0.1\n"
            "LNS: user row 1: Routes \"10.9.0.0/16;reboot\" is no list of networks with their "
            "prefixes; the row keeps Username alice, Password as it was, IP 10.0.0.15, Routes "
            "10.9.0.0/16\n"
            "LAC 101: routes \"10.20.0.0/16;reboot\" is no list of networks with their prefixes; "
            "the LAC keeps 10.1.0.0/16\n"
            "LAC 101: password holds a quote, \"$\", a backquote, a backslash or a line break; "
            "the LAC keeps its password\n"
            "LAC 101: local name \"\" is empty; the LAC keeps gw\n"
            "LAC 101: local interface index \"151\" is no whole number in 1..150; the LAC keeps "
            "101\n"
            "Save the other changes?");
  // Equal texts show that answering No neither saved nor reset a field.
  EXPECT_EQ(yes.Text, no.Text);
  // Every value typed was refused, so even the save after Yes has to produce the same bytes.
  EXPECT_EQ(L2TPFiles(), before);
  EXPECT_FALSE(AnyFileHolds("reboot"));
}

TEST_F(L2TPDialogTest, UsersAreWrittenWithTheirAddressesAndRoutes) {
  Run(Dialog, [&] {
    EnableLNS();
    TypeUser(1, "alice", "pw", "10.0.0.15", "10.9.0.0/16");
    TypeUser(2, "bob", "pw2", "", "");
    // CellText() gives one bullet byte per character, two for "pw", while Cell() gives the
    // password itself.
    EXPECT_EQ(Users().CellText(TFrame_LNS::kPasswordCol, 1), "\x95\x95") << "bullets";
    // Its editor lets nothing be copied.
    Users().View()->edit(Users().Model()->index(0, TFrame_LNS::kPasswordCol));
    // Lets pending events run, so the editor is in place before it is examined.
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(Users().ActiveEditor());
    ASSERT_NE(editor, nullptr);
    ExpectSecretEdit(editor);
    // Cancelled rather than finished, so alice's password stays as typed.
    Users().CancelEditor();
    EXPECT_FALSE(Invalid(TFrame_LNS::kIPCol, 1));
    // One past the end of the range set by EnableLNS().
    TypeInto(Users(), TFrame_LNS::kIPCol, 3, "10.0.0.21");
    EXPECT_TRUE(Invalid(TFrame_LNS::kIPCol, 3));
    // Emptying the single filled cell must take the row away again, or a user without a name would
    // be left in the grid.
    TypeInto(Users(), TFrame_LNS::kIPCol, 3, "");
    EXPECT_EQ(Users().RowCount(), 4) << "the emptied row is gone";
    Ok();
  });
  EXPECT_TRUE(HasLine(L2TP().GetChapSecrets(), "alice * \"pw\" 10.0.0.15"))
      << L2TP().GetChapSecrets()->GetText();
  // A user without an address gets "*", meaning any address, and an empty cell when loaded again.
  EXPECT_TRUE(HasLine(L2TP().GetChapSecrets(), "bob * \"pw2\" *"));
  // pppd passes the remote address as the fifth argument of its up script, so the route goes
  // through the address the user was given.
  EXPECT_NE(L2TP().GetUpScript()->GetText().find("/sbin/ip route add 10.9.0.0/16 via $5"),
            std::string::npos)
      << L2TP().GetUpScript()->GetText();
  ExpectShellParses(L2TP().GetUpScript());
  ExpectShellParses(L2TP().GetDownScript());
  ExpectShellParses(Linux->GetFirewallScript());
  // Read back, shown again; the route stands under its user.
  Run(Dialog, [&] {
    EXPECT_TRUE(TL2tpDialogTestAccess::CheckBox_EnableLNS(LNS())->isChecked());
    EXPECT_EQ(Users().Cell(TFrame_LNS::kNameCol, 1), "alice");
    EXPECT_EQ(Users().Cell(TFrame_LNS::kPasswordCol, 1), "pw");
    EXPECT_EQ(Users().Cell(TFrame_LNS::kRoutesCol, 1), "10.9.0.0/16");
    EXPECT_EQ(Users().Cell(TFrame_LNS::kIPCol, 2), "");
    Dialog.reject();
  });
}

TEST_F(L2TPDialogTest, AUserPasswordTheFilesCannotTakeIsMarkedNamedAndNotWritten) {
  SaveConnectionAndServer();
  // The quote would end the quoted password early; the second text would be run as a command if a
  // shell read it between double quotes.
  for (const std::string password : {"pa\"ss", "$(reboot)"}) {
    SCOPED_TRACE(password);
    // A new answer for each password, so the text of the first round cannot satisfy the second.
    TModalAnswer yes;
    Run(Dialog, [&] {
      // In the saved user's row and in a new one.
      TypeInto(Users(), TFrame_LNS::kPasswordCol, 1, password);
      TypeUser(2, "eve", password, "", "");
      EXPECT_TRUE(Invalid(TFrame_LNS::kPasswordCol, 1));
      EXPECT_TRUE(Invalid(TFrame_LNS::kPasswordCol, 2));
      yes.Arm(QMessageBox::Yes);
      Ok();
    });
    EXPECT_EQ(yes.Text.toStdString(),
              "These values are invalid and are not saved:\n"
              "LNS: user row 1: Password holds a quote, \"$\", a backquote, a backslash or a "
              "line break; the row keeps Username alice, Password as it was, IP 10.0.0.15, "
              "Routes 10.9.0.0/16\n"
              "LNS: user row 2: Password holds a quote, \"$\", a backquote, a backslash or a "
              "line break; the new row is not added\n"
              "Save the other changes?");
    // The saved line is unchanged and eve is not added, so the second round finds the same single
    // user and types into rows 1 and 2 again.
    EXPECT_EQ(L2TP().LNS().UserLines, (TLines{"alice * \"pw\" 10.0.0.15"}));
    EXPECT_FALSE(AnyFileHolds(password));
  }
}

TEST_F(L2TPDialogTest, LinesOfAnotherWordCountAreKeptAfterTheGridsUsers) {
  TLinuxConf_L2TP_LNS& model = L2TP().LNS();
  model.Enabled = true;
  model.LocalIP = "10.0.0.1";
  // Written with spaces around the dash: loading splits it into two trimmed addresses, and saving
  // joins them without spaces.
  model.IPRange = "10.0.0.10 - 10.0.0.20";
  // Carol's line has five words and cannot be a grid row, so dave, second in the list, appears in
  // row 1.
  model.UserLines = {"carol * \"pw3\" 10.0.0.16 extra", "dave * \"pw4\" *"};
  TFrame_LNS frame;
  // Save() takes no argument and writes to the settings given here, so they must outlive the
  // frame.
  frame.Load(model);
  EXPECT_EQ(TL2tpDialogTestAccess::Edit_StartIP(frame)->text(), "10.0.0.10");
  EXPECT_EQ(TL2tpDialogTestAccess::Edit_StopIP(frame)->text(), "10.0.0.20");
  EXPECT_EQ(TL2tpDialogTestAccess::AdvStringGrid_Users(frame)->Cell(TFrame_LNS::kNameCol, 1),
            "dave");
  frame.Save();
  // The grid's users are written first and the kept lines after them, which swaps the two. Carol's
  // line itself is unchanged.
  EXPECT_EQ(model.UserLines, (TLines{"dave * \"pw4\" *", "carol * \"pw3\" 10.0.0.16 extra"}));
  EXPECT_EQ(model.IPRange, "10.0.0.10-10.0.0.20");
}

TEST_F(L2TPDialogTest, AServerSwitchedOnWithAnInvalidAddressIsNamedAndStaysOff) {
  TModalAnswer none;
  // Disabled and empty, as a new device has it: nothing to name.
  Run(Dialog, [&] {
    // Armed although no question is expected: if one came, it would be answered and fail the Seen
    // check instead of blocking the test.
    none.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_FALSE(none.Seen);
  TModalAnswer yes;
  Run(Dialog, [&] {
    EnableLNS();
    TL2tpDialogTestAccess::Edit_LocalIP(LNS())->setText("10.0.0.256");
    EXPECT_EQ(GetTag(TL2tpDialogTestAccess::Edit_LocalIP(LNS())), -1);
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_EQ(yes.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "LNS: local IP \"10.0.0.256\" is no IPv4 address; the new LNS is not added\n"
            "Save the other changes?");
  // The server was never saved, so there is no earlier address to keep. The whole server is
  // refused, its switch included.
  EXPECT_FALSE(L2TP().LNS().Enabled);
}

TEST_F(L2TPDialogTest, ADisabledServerKeepsItsAddressesKeyAndUsers) {
  Run(Dialog, [&] {
    EnableLNS();
    TL2tpDialogTestAccess::Edit_PSK(LNS())->setText("lnskey");
    TypeUser(1, "alice", "pw", "10.0.0.15", "");
    Ok();
  });
  // The second run loads the server saved by the first. Switching it off hides the users but must
  // not empty the fields behind them.
  Run(Dialog, [&] {
    TL2tpDialogTestAccess::CheckBox_EnableLNS(LNS())->setChecked(false);
    EXPECT_FALSE(TL2tpDialogTestAccess::GroupBox_Users(LNS())->isVisible());
    Ok();
  });
  EXPECT_FALSE(L2TP().LNS().Enabled);
  EXPECT_EQ(L2TP().LNS().LocalIP, "10.0.0.1");
  EXPECT_EQ(L2TP().LNS().IPRange, "10.0.0.10-10.0.0.20");
  EXPECT_EQ(L2TP().LNS().UserLines, (TLines{"alice * \"pw\" 10.0.0.15"}));
}

// Tries one number above the range, one below it and a text that is no number, then a valid port.
TEST_F(L2TPDialogTest, APortOutsideTheRangeIsMarkedNamedAndKeepsTheSavedPort) {
  L2TP().Port = 1800;
  L2TP().Generate();
  struct Case {
    const char* Typed;
    bool Valid;
    const char* Line;
  };
  // The valid port comes last because it replaces the saved 1800, which the refused cases before
  // it expect to be kept.
  for (const Case& c : {Case{"70000", false, "port = 1800"}, Case{"0", false, "port = 1800"},
                        Case{"abc", false, "port = 1800"}, Case{"1702", true, "port = 1702"}}) {
    SCOPED_TRACE(c.Typed);
    TModalAnswer yes;
    Run(Dialog, [&] {
      TL2tpDialogTestAccess::Edit_UDP_port(L2TPFrame())->setText(c.Typed);
      EXPECT_EQ(GetTag(TL2tpDialogTestAccess::Edit_UDP_port(L2TPFrame())), c.Valid ? 1 : -1);
      yes.Arm(QMessageBox::Yes);
      Ok();
    });
    // The question appears exactly when the port is refused. For 1702 the armed answer stays
    // unused and its text lacks the line checked below.
    EXPECT_EQ(yes.Seen, !c.Valid);
    const std::string named = std::string("L2TP: UDP port \"") + c.Typed +
                              "\" is no whole number in 1..65535; L2TP keeps 1800";
    EXPECT_EQ(yes.Text.toStdString().find(named) != std::string::npos, !c.Valid)
        << yes.Text.toStdString();
    EXPECT_TRUE(HasLine(L2TP().GetXl2tpdConf(), c.Line)) << L2TP().GetXl2tpdConf()->GetText();
  }
}

TEST_F(L2TPDialogTest, TheIPsecSwitchShowsEveryKey) {
  Run(Dialog, [&] {
    Add();
    Add();
    // isHidden() and not isVisible(), because a panel on a tab that is not current is invisible
    // even when it has not been hidden itself.
    EXPECT_TRUE(TL2tpDialogTestAccess::Panel_PSK(LAC(0))->isHidden());
    TL2tpDialogTestAccess::CheckBox_IPSec(L2TPFrame())->setChecked(true);
    EXPECT_EQ(TL2tpDialogTestAccess::CheckBox_IPSec(L2TPFrame())->text(), "Enabled");
    EXPECT_FALSE(TL2tpDialogTestAccess::Panel_PSK(LNS())->isHidden());
    EXPECT_FALSE(TL2tpDialogTestAccess::Panel_PSK(LAC(0))->isHidden());
    EXPECT_FALSE(TL2tpDialogTestAccess::Panel_PSK(LAC(1))->isHidden());
    ExpectSecretEdit(TL2tpDialogTestAccess::Edit_PSK(LNS()));
    TL2tpDialogTestAccess::CheckBox_IPSec(L2TPFrame())->setChecked(false);
    EXPECT_EQ(TL2tpDialogTestAccess::CheckBox_IPSec(L2TPFrame())->text(), "Disabled");
    EXPECT_TRUE(TL2tpDialogTestAccess::Panel_PSK(LAC(1))->isHidden());
    Dialog.reject();
  });
}

// The dialog shows four connections at most, so the fifth must pass through loading and saving
// without being seen.
TEST_F(L2TPDialogTest, ConnectionsBeyondTheFourthAreKeptAsTheyAre) {
  for (int i = 0; i < 5; ++i) {
    TLinuxConf_L2TP_LAC* lac = L2TP().AddLAC();
    lac->SetUnit(i + 1);
    lac->HostName = "gw" + std::to_string(i);
    lac->Password = "pw";
    lac->LNSAddress = "203.0.113." + std::to_string(i + 1);
  }
  L2TP().Generate();
  const std::vector<std::string> before = L2TPFiles();
  TModalAnswer asked;
  Run(Dialog, [&] {
    EXPECT_EQ(L2TPFrame().Count(), 4);
    // A fifth connection's name counts as another's.
    TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(0))->setText("gw4");
    // "gw4" belongs to the fifth connection, which has no tab, so the check for equal names has to
    // look beyond the frames.
    EXPECT_EQ(GetTag(TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(0))), -1);
    // Back to its own name, so OK has nothing to refuse and the files can be compared byte for
    // byte.
    TL2tpDialogTestAccess::Edit_LocalHostUserName(LAC(0))->setText("gw0");
    asked.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_FALSE(asked.Seen) << asked.Text.toStdString();
  ASSERT_EQ(L2TP().LACs().Count(), 5);
  EXPECT_EQ(L2TP().LACs().GetLAC(4)->GetUnit(), 5);
  EXPECT_EQ(L2TPFiles(), before);
}

// The typed values are valid ones, so it is Cancel, and not a refusal, that keeps them out of the
// files.
TEST_F(L2TPDialogTest, CancelLeavesEveryFileAsItWas) {
  const auto before = Snapshot();
  Run(Dialog, [&] {
    EnableLNS();
    TypeUser(1, "alice", "pw", "10.0.0.15", "");
    Add();
    FillLAC(LAC(0), "203.0.113.5", "pw");
    TL2tpDialogTestAccess::Edit_UDP_port(L2TPFrame())->setText("1800");
    Dialog.Buttons()->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(Snapshot(), before);
  // The fixture clears the modified flag after its own setup, so a set flag here would come from
  // the dialog.
  EXPECT_FALSE(Config.IsModified());
}

// The editor's menu entries open the dialogs the program registers.
TEST(VPNMenusTest, IPsecAndL2TPOpenFromTheEditorsMenu) {
  TScopedRegistration<TLinuxUIContext> context(
      &SetLinuxUIContext,
      EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame));
  // Binds the dialog's kind, so that a function of one argument, the getter, can be handed over
  // for registration.
  auto registration = [](TLinuxDialog Which) {
    return [Which](TDialogGetter Getter) { return RegisterLinuxDialogGetter(Which, Getter); };
  };
  TScopedRegistration<TDialogGetter> ipsec(registration(TLinuxDialog::IPsec), &GetIPsecDialog);
  TScopedRegistration<TDialogGetter> l2tp(registration(TLinuxDialog::L2TP), &GetL2TPDialog);
  // Removes an editor that an earlier test may have left, so this one starts with its own product
  // settings.
  DestroyMainform_kxd();
  TMainform_kxd* editor = GetMainform_kxd();
  editor->Session().GetProductSettings().SetProductCode("KXP");
  editor->ShowEditor();
  for (QAction* entry : {editor->findChild<QAction*>(QStringLiteral("menuIPsec")),
                         editor->findChild<QAction*>(QStringLiteral("menuL2TP1"))}) {
    SCOPED_TRACE(entry->text().toStdString());
    QString title;
    // Set up before trigger(), which does not return until the dialog is closed. The title is read
    // while the dialog is open, and reject() then lets the test go on.
    WhenModal([&title](QWidget* Modal) {
      title = Modal->windowTitle();
      qobject_cast<QDialog*>(Modal)->reject();
    });
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    // The menu's text with its access letter is the dialog's title.
    EXPECT_EQ(title, QString(entry->text()).remove(QLatin1Char('&')));
  }
  // Editor and dialogs go before the registrations above, which last until the end of the test.
  DestroyMainform_kxd();
  DestroyLinuxDialogs();
}

}  // namespace
}  // namespace qor::test
