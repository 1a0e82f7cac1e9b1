/*
 * Drives the VPN client dialog through its own widgets and checks the tunnel model, the generated
 * files and the wording of the question OK asks. A typical test fills the model through Linux,
 * calls GenerateVPNFiles and passes Run an action that works on the frame while the dialog is
 * modal. Checks in the action concern what the user sees; checks after Run concern what was saved
 * or kept. The action has to end the dialog with OK or reject, because Run returns only when exec
 * does.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "fifo_guard.h"
#include "kxp_fixture.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/modem_settings.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/vpn_client.h"
#include "test_access.h"

namespace qor::test {
namespace {

class VPNClientTest : public KXPDialogTest {
 protected:
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files.
  VPNClientTest() {
    Folder = std::filesystem::temp_directory_path() / ("linuxui_vpn_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
  }
  // Takes along whatever a test left in the folder, the FIFO included, so tests need no cleanup of
  // their own. The body runs before the members are destroyed, so the files go before Dialog does.
  ~VPNClientTest() override { std::filesystem::remove_all(Folder); }

  // An active tunnel with its certificates and key.
  TLinuxConf_VPN* AddTunnel(int Number, const std::string& Server = "vpn.example.net") {
    // Fills the model's data and no more: a test that wants other values changes Data() first and
    // then calls GenerateVPNFiles, which turns the data into files.
    TLinuxConf_VPN* vpn = Linux->AddVPN(Number);
    TLinuxConf_VPN_Data& data = vpn->Data();
    data.RemoteLine = "remote " + Server + " 1194";
    data.IfconfigLine = "ifconfig 10.8.0.6 10.8.0.5";
    // Without pull the tunnel uses its own ifconfig addresses, so the routes box starts unchecked
    // and the local and remote edits count for validity.
    data.Pull = false;
    data.CACertificate = "CA-TEXT";
    data.ClientCertificate = "CERT-TEXT";
    data.ClientKey = "KEY-TEXT";
    data.SetInUse(true);
    return vpn;
  }

  // Writes Text byte for byte and returns the full path. The stream is a temporary that closes at
  // the end of its statement, so the text is on disk before the caller hands the path to an edit.
  // A second call with the same name replaces the content.
  std::string WriteFile(const std::string& Name, const std::string& Text) {
    const std::filesystem::path path = Folder / Name;
    std::ofstream(path, std::ios::binary) << Text;
    return path.string();
  }

  // Registers Action before exec, since exec blocks until the dialog closes. The frame passed in
  // is one object that shows a different tunnel after each tab change, so the reference stays good
  // while Vpn.Tunnel() changes.
  int Run(std::function<void(TVPNFrame&)> Action) {
    WhenModal([this, Action](QWidget*) { Action(*TVpnClientTestAccess::Frame_VPN(Dialog)); });
    return Dialog.exec();
  }
  // Goes through the real button, so the dialog's checks and its question run. The dialog can
  // still be open afterwards: a question answered with No leaves it showing.
  void ClickOK() { Dialog.Buttons()->button(QDialogButtonBox::Ok)->click(); }
  // As the user clicks a tab.
  void SelectTab(int Tab) {
    // Setting the index that is already current emits no change signal, so this acts only when it
    // moves to another tab.
    TVpnClientTestAccess::TabControl_VPN(Dialog)->TabBar()->setCurrentIndex(Tab);
  }
  // Asks for the index at each call, because "Add" moves along as tabs are added and removed.
  void SelectAdd() { SelectTab(TVpnClientTestAccess::TabControl_VPN(Dialog)->AddTabIndex()); }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    QTabBar* bar = TVpnClientTestAccess::TabControl_VPN(Dialog)->TabBar();
    for (int i = 0; i < bar->count(); ++i) {
      // A hidden tab still counts in the bar, so it is skipped here to list just the captions the
      // user can see.
      if (bar->isTabVisible(i)) captions.push_back(bar->tabText(i).toStdString());
    }
    return captions;
  }
  // Compares whole lines, so "#comp-lzo" does not pass for "comp-lzo", nor "ping 0" for "ping 05".
  static bool Contains(const TLinuxConfFile* File, const std::string& Line) {
    for (const std::string& line : File->Lines()) {
      if (line == Line) return true;
    }
    return false;
  }
  // Fills the shown tunnel's certificates and key through the file edits.
  void LoadKeyFiles(TVPNFrame& Vpn) {
    // setText emits textChanged but not textEdited, so these steps reach the frame only through a
    // handler that also sees changes made by code.
    TVpnClientTestAccess::Edit_CA(Vpn)->setText(
        QString::fromStdString(WriteFile("ca.crt", "NEW-CA")));
    TVpnClientTestAccess::Edit_Cert(Vpn)->setText(
        QString::fromStdString(WriteFile("client.crt", "NEW-CERT")));
    TVpnClientTestAccess::Edit_Key(Vpn)->setText(
        QString::fromStdString(WriteFile("client.key", "NEW-KEY")));
  }

  std::filesystem::path Folder;
  // One dialog serves each Run of a test, so a test that runs it twice also checks what showing it
  // again does with state from the first time.
  TForm_VPN Dialog;
};

TEST_F(VPNClientTest, ATunnelIsShownAndOKWritesItsFiles) {
  // Number 1 at list index 0 tells the two apart: the caption tun1, the paths under tun1 and
  // client1.conf must come from the tunnel's number, not from its position.
  TLinuxConf_VPN* vpn = AddTunnel(1);
  vpn->Data().TLSAuthKey = "TLS-TEXT";
  Linux->GenerateVPNFiles();
  Run([&](TVPNFrame& Vpn) {
    EXPECT_EQ(Dialog.windowTitle(), "VPN Client Config");
    EXPECT_EQ(Vpn.title(), "SSL/TLS Mode VPN");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"tun1", "Add"}));
    EXPECT_EQ(TVpnClientTestAccess::Edit_ServerIP(Vpn)->text(), "vpn.example.net");
    EXPECT_EQ(TVpnClientTestAccess::Edit_ServerPort(Vpn)->Text(), "1194");
    EXPECT_EQ(TVpnClientTestAccess::Edit_localIP(Vpn)->text(), "10.8.0.6");
    EXPECT_EQ(TVpnClientTestAccess::Edit_remoteIP(Vpn)->text(), "10.8.0.5");
    EXPECT_FALSE(TVpnClientTestAccess::CheckBox_VPNServerRoutes(Vpn)->isChecked());
    // Key texts are never shown: the edits name the device's files.
    EXPECT_EQ(TVpnClientTestAccess::Edit_CA(Vpn)->text(), "/etc/openvpn/tun1/ca.crt");
    EXPECT_EQ(TVpnClientTestAccess::Edit_Cert(Vpn)->text(), "/etc/openvpn/tun1/client.crt");
    EXPECT_EQ(TVpnClientTestAccess::Edit_Key(Vpn)->text(), "/etc/openvpn/tun1/client.key");
    EXPECT_EQ(TVpnClientTestAccess::Edit_TLSKey(Vpn)->text(), "/etc/openvpn/tun1/t.key");
    EXPECT_TRUE(Vpn.IsValid());
    TVpnClientTestAccess::Edit_ServerIP(Vpn)->setText("10.1.2.3");
    TVpnClientTestAccess::Edit_ServerPort(Vpn)->SetText("1300");
    TVpnClientTestAccess::Edit_Fragment(Vpn)->SetText("1400");
    TVpnClientTestAccess::Edit_ping(Vpn)->SetText("0");
    TVpnClientTestAccess::CheckBox_LZOcompression(Vpn)->setChecked(false);
    ClickOK();
  });
  ASSERT_EQ(Linux->GetVPNCount(), 1);
  const TLinuxConfFile* client = vpn->GetClientFile();
  EXPECT_EQ(client->GetPath(), "etc\\openvpn\\client1.conf");
  EXPECT_TRUE(Contains(client, "remote 10.1.2.3 1300")) << client->GetText();
  EXPECT_TRUE(Contains(client, "ifconfig 10.8.0.6 10.8.0.5"));
  EXPECT_TRUE(Contains(client, "fragment 1400"));
  // Zero is written out as a value of its own and does not make the line disappear; likewise
  // compression switched off leaves its line in the file, commented out.
  EXPECT_TRUE(Contains(client, "ping 0"));
  EXPECT_TRUE(Contains(client, "#comp-lzo"));
  // The CA edit held the device's path and was not touched, so OK keeps the text the tunnel
  // already had and does not take the path for a new local file.
  EXPECT_EQ(vpn->GetCAFile()->Lines(), TLines{"CA-TEXT"});
  EXPECT_TRUE(Config.IsModified());
  ExpectShellParses(*Linux->GetFirewallScript());
  ExpectShellParses(*Linux->L2TP().GetUpScript());
  ExpectShellParses(*Linux->L2TP().GetDownScript());
}

TEST_F(VPNClientTest, ANewTunnelTakesTheTemplateAndLacksItsKeys) {
  Run([&](TVPNFrame& Vpn) {
    // No tunnel: "Add" alone, with its button.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Add"}));
    EXPECT_TRUE(Dialog.Button1()->isVisible());
    // With no tunnel "Add" is the sole tab and already current, so selecting it would change
    // nothing; the button is the way to the first tunnel.
    Dialog.Button1()->click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"tun0", "Add"}));
    EXPECT_FALSE(Dialog.Button1()->isVisible());
    EXPECT_TRUE(Vpn.isVisible());
    ASSERT_NE(Vpn.Tunnel(), nullptr);
    // The tunnel is in the model from the click on, but out of use until OK accepts it; after Run
    // it is expected to be active.
    EXPECT_FALSE(Vpn.Tunnel()->Data().IsInUse());
    EXPECT_EQ(TVpnClientTestAccess::Edit_ServerIP(Vpn)->text(), "192.0.2.1");
    EXPECT_EQ(TVpnClientTestAccess::Edit_ServerPort(Vpn)->Text(), "1194");
    EXPECT_TRUE(TVpnClientTestAccess::CheckBox_VPNServerRoutes(Vpn)->isChecked());
    EXPECT_FALSE(TVpnClientTestAccess::Edit_localIP(Vpn)->isEnabled());
    EXPECT_EQ(TVpnClientTestAccess::Edit_CA(Vpn)->text(), "");
    // The tag on an edit carries its mark: -1 for a refused value, 1 for an accepted one. A new
    // tunnel has no key texts, so the three required files start out refused.
    for (QLineEdit* edit :
         {TVpnClientTestAccess::Edit_CA(Vpn), TVpnClientTestAccess::Edit_Cert(Vpn),
          TVpnClientTestAccess::Edit_Key(Vpn)})
      EXPECT_EQ(GetTag(edit), -1);
    EXPECT_FALSE(Vpn.IsValid());
    LoadKeyFiles(Vpn);
    for (QLineEdit* edit :
         {TVpnClientTestAccess::Edit_CA(Vpn), TVpnClientTestAccess::Edit_Cert(Vpn),
          TVpnClientTestAccess::Edit_Key(Vpn)})
      EXPECT_EQ(GetTag(edit), 1);
    // Routes from the server: the tunnel's own addresses do not count.
    TVpnClientTestAccess::Edit_localIP(Vpn)->setText("");
    EXPECT_TRUE(Vpn.IsValid());
    // The click clears the box, so the tunnel's own addresses count again, and the local address
    // emptied above makes the frame invalid.
    TVpnClientTestAccess::CheckBox_VPNServerRoutes(Vpn)->click();
    EXPECT_TRUE(TVpnClientTestAccess::Edit_localIP(Vpn)->isEnabled());
    EXPECT_FALSE(Vpn.IsValid());
    // Checked again, the empty local address no longer matters, so OK can save without a question,
    // for which no answer is armed here.
    TVpnClientTestAccess::CheckBox_VPNServerRoutes(Vpn)->click();
    ClickOK();
  });
  ASSERT_EQ(Linux->GetVPNCount(), 1);
  TLinuxConf_VPN* vpn = Linux->GetVPN(0);
  EXPECT_TRUE(vpn->Data().IsActive());
  EXPECT_EQ(vpn->GetKeyFile()->Lines(), TLines{"NEW-KEY"});
  EXPECT_TRUE(Contains(vpn->GetClientFile(), "pull"));
}

TEST_F(VPNClientTest, AddingFromOneTunnelStopsAtFour) {
  AddTunnel(0);
  Linux->GenerateVPNFiles();
  Run([&](TVPNFrame& Vpn) {
    // Once a tunnel exists, selecting the "Add" tab creates the next one and shows it. Starting
    // from tun0, three rounds give tun1 to tun3, and at four tunnels the "Add" tab goes.
    for (int i = 0; i < 3; ++i) SelectAdd();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"tun0", "tun1", "tun2", "tun3"}));
    EXPECT_EQ(Vpn.Tunnel()->GetInterfaceName(), "tun3");
    EXPECT_EQ(Linux->GetVPNCount(), 4);
    // "Remove" takes the tunnel out of use and shows the first; "Add" is back.
    SelectTab(1);
    TVpnClientTestAccess::Button_Delete(Dialog)->click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"tun0", "tun2", "tun3", "Add"}));
    EXPECT_EQ(TVpnClientTestAccess::TabControl_VPN(Dialog)->Current(), 0);
    EXPECT_EQ(Vpn.Tunnel()->GetInterfaceName(), "tun0");
    Dialog.reject();
  });
  // Three were added and one of the four was removed, yet the count stays 4: removing takes a
  // tunnel out of use, and without OK neither the removed one nor the added ones leave the model.
  EXPECT_EQ(Linux->GetVPNCount(), 4) << "added tunnels stay until an OK";
}

TEST_F(VPNClientTest, ARemovedTunnelIsDroppedByOK) {
  AddTunnel(0);
  AddTunnel(1);
  Linux->GenerateVPNFiles();
  Run([&](TVPNFrame& Vpn) {
    SelectTab(1);
    TVpnClientTestAccess::Button_Delete(Dialog)->click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"tun0", "Add"}));
    EXPECT_EQ(Vpn.Tunnel(), Linux->GetVPN(0));
    // The last one leaves "Add" alone, with its button.
    TVpnClientTestAccess::Button_Delete(Dialog)->click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Add"}));
    EXPECT_EQ(Vpn.Tunnel(), nullptr);
    Dialog.Button1()->click();
    // The removed tun0 and tun1 are still in the model and hold their numbers until OK, so the
    // next tunnel is tun2 and the one after it tun3.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"tun2", "Add"}));
    SelectAdd();
    SelectTab(0);
    TVpnClientTestAccess::Button_Delete(Dialog)->click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"tun3", "Add"}));
    TVpnClientTestAccess::Button_Delete(Dialog)->click();
    ClickOK();
  });
  // OK drops the two tunnels set up at the start as well as the two made and removed in the
  // dialog, four in all.
  EXPECT_EQ(Linux->GetVPNCount(), 0);
}

TEST_F(VPNClientTest, MarksFollowTheRules) {
  AddTunnel(0);
  Linux->GenerateVPNFiles();
  Run([&](TVPNFrame& Vpn) {
    // One text typed into one edit, and whether the frame takes it. The port is typed into the
    // inner line edit, as that is the widget that carries the mark.
    struct Case {
      QLineEdit* Edit;
      const char* Text;
      bool Valid;
    };
    // clang-format off
    const Case cases[] = {
        {TVpnClientTestAccess::Edit_ServerIP(Vpn),         "vpn.example.net", true},
        {TVpnClientTestAccess::Edit_ServerIP(Vpn),         "VPN.example.net", false},
        {TVpnClientTestAccess::Edit_ServerIP(Vpn),         "10.0.0.1",        true},
        {TVpnClientTestAccess::Edit_ServerIP(Vpn),         "10.0.0.01",       false},
        {TVpnClientTestAccess::Edit_ServerIP(Vpn),         "",                false},
        {TVpnClientTestAccess::Edit_ServerPort(Vpn)->LineEdit(), "65534",           true},
        {TVpnClientTestAccess::Edit_ServerPort(Vpn)->LineEdit(), "65535",           false},
        {TVpnClientTestAccess::Edit_ServerPort(Vpn)->LineEdit(), "0",               false},
        {TVpnClientTestAccess::Edit_localIP(Vpn),          "10.8.0.9",        true},
        // The client file takes tunnel addresses only as addresses.
        {TVpnClientTestAccess::Edit_localIP(Vpn),          "gw.example.net",  false},
        {TVpnClientTestAccess::Edit_remoteIP(Vpn),         "",                false},
    };
    // clang-format on
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Text);
      c.Edit->setText(c.Text);
      // The edit's own mark and the verdict on the whole frame must agree. They can be compared
      // because the other fields are valid in each round.
      EXPECT_EQ(GetTag(c.Edit) == 1, c.Valid);
      EXPECT_EQ(Vpn.IsValid(), c.Valid);
      c.Edit->setText(c.Edit == TVpnClientTestAccess::Edit_ServerPort(Vpn)->LineEdit() ? "1194"
                      : c.Edit == TVpnClientTestAccess::Edit_ServerIP(Vpn) ? "vpn.example.net"
                                                                           : "10.8.0.6");
    }
    TVpnClientTestAccess::Edit_localIP(Vpn)->setText("gw.example.net");
    EXPECT_TRUE(TVpnClientTestAccess::Edit_localIP(Vpn)->toolTip().contains("IPv4"))
        << TVpnClientTestAccess::Edit_localIP(Vpn)->toolTip().toStdString();
    Dialog.reject();
  });
}

// Checks how a port in the client file comes through the dialog: a usable number is shown and
// saved as it is, while a missing or unreadable one shows as 1197, is marked, and is named by the
// question on OK.
TEST_F(VPNClientTest, ThePortTakesWhatTheModelTakes) {
  struct Case {
    const char* Line;
    const char* Shown;
    // What the question says of the port, or nothing.
    const char* Named;
  };
  // clang-format off
  const Case cases[] = {
      {"remote vpn.example.net 65000", "65000", ""},
      {"remote vpn.example.net x1",    "1197",  "tun0: server port \"x1\" as read is no number; 1197 is saved"},
      {"remote vpn.example.net",       "1197",  "tun0: server port: the client file names none; 1197 is saved"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    // Each round starts from a fresh tunnel; otherwise AddTunnel would add to the list and
    // GetVPN(0) would still be the tunnel of the round before.
    Linux->ClearVPNs();
    TLinuxConf_VPN* vpn = AddTunnel(0);
    Linux->GenerateVPNFiles();
    // As read from the device's file.
    for (std::string& line : vpn->GetClientFile()->Lines()) {
      // Searching from position 0 makes this a test for the prefix. AddTunnel's data gives port
      // 1194, so the ports expected below can come only from the line put in here.
      if (line.rfind("remote ", 0) == 0) line = c.Line;
    }
    TModalAnswer yes;
    Run([&](TVPNFrame& Vpn) {
      EXPECT_EQ(TVpnClientTestAccess::Edit_ServerPort(Vpn)->Text(), c.Shown);
      // The number behind the edit must match the text shown, also where 1197 stands in for a port
      // that could not be read.
      EXPECT_EQ(TVpnClientTestAccess::Edit_ServerPort(Vpn)->Value(), std::stoi(c.Shown));
      // A port read as no number is marked where the edit shows another.
      EXPECT_EQ(GetTag(TVpnClientTestAccess::Edit_ServerPort(Vpn)->LineEdit()),
                *c.Named != 0 ? -1 : 1);
      // Armed in the valid case too: no question may appear there, and yes.Text staying empty is
      // what proves it.
      yes.Arm(QMessageBox::Yes);
      ClickOK();
    });
    EXPECT_EQ(yes.Text.toStdString(), *c.Named != 0
                                          ? "These values are invalid and are not saved:\n" +
                                                std::string(c.Named) + "\nSave the other changes?"
                                          : "");
    // For "remote vpn.example.net x1" the saved line is "remote vpn.example.net 1197": the port
    // shown is the one written, as the question said.
    EXPECT_TRUE(Contains(Linux->GetVPN(0)->GetClientFile(),
                         std::string("remote vpn.example.net ") + c.Shown));
  }
}

// Numbers read beyond their range show within it, marked; OK names each with what it saves.
TEST_F(VPNClientTest, NumbersReadBeyondTheirRangeAreMarkedAndNamed) {
  TLinuxConf_VPN* vpn = AddTunnel(0);
  // Both values lie beyond what their edits take, but only ping is changed in the dialog, which
  // separates a value merely read from one the user has set.
  vpn->Data().Fragment = 2000;
  vpn->Data().Ping = 40000;
  Linux->GenerateVPNFiles();
  TModalAnswer yes;
  Run([&](TVPNFrame& Vpn) {
    EXPECT_EQ(TVpnClientTestAccess::Edit_Fragment(Vpn)->Text(), "1500");
    EXPECT_EQ(GetTag(TVpnClientTestAccess::Edit_Fragment(Vpn)->LineEdit()), -1);
    // Changed by the user, the value is the user's.
    TVpnClientTestAccess::Edit_ping(Vpn)->SetText("30");
    EXPECT_EQ(GetTag(TVpnClientTestAccess::Edit_ping(Vpn)->LineEdit()), 1);
    yes.Arm(QMessageBox::Yes);
    ClickOK();
  });
  // Only fragment is named. Ping was read as 40000 but typed over with 30, so it is valid by the
  // time of OK and gives no line.
  EXPECT_EQ(yes.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "tun0: fragment 2000 as read lies outside 0..1500; 1500 is saved\n"
            "Save the other changes?");
  EXPECT_EQ(vpn->Data().Fragment, 1500);
  EXPECT_EQ(vpn->Data().Ping, 30);
}

// A refused field of a saved tunnel is named and keeps what the tunnel held, on the tab shown and
// on tabs left before; no tunnel is dropped, also none beyond the fourth.
TEST_F(VPNClientTest, ARefusedFieldKeepsWhatTheTunnelHeld) {
  // Five tunnels, one more than the dialog has tabs for: tun4 lives in the model alone and has to
  // survive the save.
  for (int i = 0; i < 5; ++i) AddTunnel(i);
  // A value set for this tunnel alone, so that "keeps 1300" can only come from what the tunnel
  // held.
  Linux->GetVPN(0)->Data().Fragment = 1300;
  Linux->GenerateVPNFiles();
  const std::map<std::string, std::string> before = Files();
  TModalAnswer no;
  TModalAnswer yes;
  Run([&](TVPNFrame& Vpn) {
    EXPECT_EQ(Captions(), (std::vector<std::string>{"tun0", "tun1", "tun2", "tun3"}));
    // Refused while tun0 is shown, then left by a tab change. The text has to be remembered, since
    // the question on OK names it long after the edit shows another tunnel.
    TVpnClientTestAccess::Edit_Fragment(Vpn)->SetText("99999");
    SelectTab(1);
    TVpnClientTestAccess::Edit_ServerIP(Vpn)->setText("vpn.example.net;reboot");
    TVpnClientTestAccess::Edit_CA(Vpn)->setText("/no/such/ca.crt");
    SelectTab(3);
    TVpnClientTestAccess::Edit_ServerPort(Vpn)->SetText("0");
    // No must leave the dialog open with the files as they were, so that the same typed values can
    // be looked at and OK pressed again.
    no.Arm(QMessageBox::No);
    ClickOK();
    EXPECT_TRUE(no.Seen);
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Files(), before);
    // A tab left shows again what was typed.
    SelectTab(1);
    EXPECT_EQ(TVpnClientTestAccess::Edit_ServerIP(Vpn)->text(), "vpn.example.net;reboot");
    EXPECT_EQ(GetTag(TVpnClientTestAccess::Edit_ServerIP(Vpn)), -1);
    EXPECT_EQ(TVpnClientTestAccess::Edit_CA(Vpn)->text(), "/no/such/ca.crt");
    yes.Arm(QMessageBox::Yes);
    ClickOK();
  });
  // The question lists the refusals by tunnel, and within tun1 the server address comes before the
  // certificate. Each line gives the typed text and the value that stays.
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "tun0: fragment \"99999\" is no whole number in 0..1500; the tunnel keeps 1300\n"
            "tun1: server address \"vpn.example.net;reboot\" is no host name or IPv4 address "
            "the client file takes; the tunnel keeps vpn.example.net\n"
            "tun1: CA certificate \"/no/such/ca.crt\" is no file that can be read; the tunnel "
            "keeps /etc/openvpn/tun1/ca.crt\n"
            "tun3: server port \"0\" is no whole number in 1..65534; the tunnel keeps 1194\n"
            "Save the other changes?");
  // Asking a second time gives the same text, so neither the No nor the return to tun1 lost or
  // doubled a refusal.
  EXPECT_EQ(yes.Text, no.Text);
  EXPECT_EQ(Linux->GetVPN(0)->Data().Fragment, 1300);
  std::vector<std::string> left;
  for (int i = 0; i < Linux->GetVPNCount(); ++i)
    left.push_back(Linux->GetVPN(i)->GetInterfaceName());
  EXPECT_EQ(left, (std::vector<std::string>{"tun0", "tun1", "tun2", "tun3", "tun4"}));
  // Each change typed was refused, so even after Yes the save must give the same files as before.
  EXPECT_EQ(Files(), before);
}

// A new tunnel with a refused field is named and not added, whether its tab is shown or was left.
TEST_F(VPNClientTest, ANewTunnelWithARefusedFieldIsNotAdded) {
  AddTunnel(0);
  Linux->GenerateVPNFiles();
  const std::map<std::string, std::string> before = Files();
  // The second round reuses the dialog and the model, and "Add" must give tun1 again, which holds
  // only if the first round dropped its refused tunnel.
  for (bool leftBefore : {false, true}) {
    SCOPED_TRACE(leftBefore);
    TModalAnswer yes;
    Run([&](TVPNFrame& Vpn) {
      SelectAdd();
      ASSERT_EQ(Vpn.Tunnel()->GetInterfaceName(), "tun1");
      EXPECT_TRUE(Vpn.IsNew());
      // With valid key files the empty server address is the one thing refused, so the question
      // has a single line.
      LoadKeyFiles(Vpn);
      TVpnClientTestAccess::Edit_ServerIP(Vpn)->setText("");
      if (leftBefore) SelectTab(0);
      yes.Arm(QMessageBox::Yes);
      ClickOK();
    });
    EXPECT_EQ(yes.Text.toStdString(),
              "These values are invalid and are not saved:\n"
              "tun1: server address \"\" is no host name or IPv4 address the client file takes; "
              "the new tunnel is not added\n"
              "Save the other changes?");
    ASSERT_EQ(Linux->GetVPNCount(), 1);
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(VPNClientTest, ShowingAgainNeverWritesIntoAFreedTunnel) {
  // OK frees a new tunnel it does not add, a new configuration every one.
  for (bool newConfiguration : {false, true}) {
    SCOPED_TRACE(newConfiguration);
    Linux->ClearVPNs();
    AddTunnel(0);
    Linux->GenerateVPNFiles();
    TModalAnswer yes;
    Run([&](TVPNFrame&) {
      // Shown, without its certificates.
      SelectAdd();
      // The tunnel just added has no certificates, so OK asks; Yes saves the rest and drops the
      // new tunnel while the dialog was still showing it.
      yes.Arm(QMessageBox::Yes);
      ClickOK();
    });
    ASSERT_TRUE(yes.Seen);
    ASSERT_EQ(Linux->GetVPNCount(), 1);
    if (newConfiguration) {
      Config.Clear();
      // The model is fetched again from the cleared configuration, because the tests reach the
      // tunnels through Linux and the earlier ones are gone.
      Linux = GetLinuxConf(Config);
    }
    // The first save after showing goes into a tunnel shown since.
    Run([&](TVPNFrame& Vpn) {
      if (newConfiguration) {
        EXPECT_EQ(Vpn.Tunnel(), nullptr);
        Dialog.Button1()->click();
        SelectAdd();
      } else {
        EXPECT_EQ(Vpn.Tunnel(), Linux->GetVPN(0));
        // Leaving a tab saves the shown tunnel into the model. Each step here therefore writes
        // through the frame's current tunnel, which has to be one from this showing and not the
        // one freed by the last OK.
        SelectAdd();
        SelectTab(0);
        TVpnClientTestAccess::Button_Delete(Dialog)->click();
      }
      Dialog.reject();
    });
  }
}

// Covers both ways to name a key file, typing and picking. An endless device, a FIFO, an oversized
// file and an empty certificate must be refused, and the FIFO without waiting.
TEST_F(VPNClientTest, KeyFilesAreReadOnlyFromSmallRegularFiles) {
  AddTunnel(0);
  Linux->GenerateVPNFiles();
  const std::string fifo = (Folder / "fifo").string();
  // Opening a FIFO for reading normally blocks until a writer comes, which would hang the dialog
  // and the test with it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One byte above the limit, the smallest size that has to be refused.
  const std::string large =
      WriteFile("large.crt", std::string(TVPNFrame::kMaxKeyFileSize + 1, 'x'));
  const std::string good = WriteFile("good.crt", "GOOD-CA");
  std::vector<std::pair<std::string, std::string>> asked;
  std::string answer;
  // Replaces the file picker: the function records the title and filter it is given and returns
  // answer, where an empty string stands for a cancelled choice. It refers to asked and answer, so
  // it is declared after them and goes before them.
  TScopedRegistration<TPickFileFunc> pick(
      &SetPickFileFunc, [&](QWidget*, const QString& Title, const QString& Filter) {
        asked.emplace_back(Title.toStdString(), Filter.toStdString());
        return answer;
      });
  TModalAnswer fifoBox;
  TModalAnswer none;
  Run([&](TVPNFrame& Vpn) {
    // Typed: what is no small regular file reads nothing, at once, and is refused.
    for (const std::string& name : {std::string("/dev/zero"), fifo, large}) {
      SCOPED_TRACE(name);
      // Set up before the text, since setText itself would block if the frame opened the FIFO and
      // waited. Release reports whether that wait took place.
      TFifoGuard guard(fifo);
      TVpnClientTestAccess::Edit_CA(Vpn)->setText(QString::fromStdString(name));
      EXPECT_FALSE(guard.Release()) << "the frame waited for a writer of the FIFO";
      EXPECT_EQ(GetTag(TVpnClientTestAccess::Edit_CA(Vpn)), -1);
    }
    // A certificate the tunnel cannot do without is no empty file.
    TVpnClientTestAccess::Edit_CA(Vpn)->setText(QString::fromStdString(WriteFile("empty.crt", "")));
    EXPECT_EQ(GetTag(TVpnClientTestAccess::Edit_CA(Vpn)), -1);
    TVpnClientTestAccess::Edit_CA(Vpn)->setText(QString::fromStdString(good));
    EXPECT_EQ(GetTag(TVpnClientTestAccess::Edit_CA(Vpn)), 1);
    // The TLS key may be left out: the empty edit raises no question on OK, and the tunnel's TLS
    // file ends up without lines.
    TVpnClientTestAccess::Edit_TLSKey(Vpn)->setText("");
    // Picked: a failure says why and changes nothing.
    answer = fifo;
    fifoBox.Arm(QMessageBox::Ok);
    TFifoGuard guard(fifo);
    TVpnClientTestAccess::Button_Cert(Vpn)->click();
    EXPECT_FALSE(guard.Release()) << "the frame waited for a writer of the FIFO";
    EXPECT_TRUE(fifoBox.Seen);
    EXPECT_EQ(TVpnClientTestAccess::Edit_Cert(Vpn)->text(), "/etc/openvpn/tun0/client.crt");
    answer = good;
    TVpnClientTestAccess::Button_Key(Vpn)->click();
    EXPECT_EQ(TVpnClientTestAccess::Edit_Key(Vpn)->text().toStdString(), good);
    // Cancelled picks leave their edits alone, so the CA edit keeps the good path and the TLS key
    // stays empty.
    answer.clear();
    TVpnClientTestAccess::Button_CACert(Vpn)->click();
    TVpnClientTestAccess::Button_TLSKey(Vpn)->click();
    EXPECT_EQ(TVpnClientTestAccess::Edit_CA(Vpn)->text().toStdString(), good);
    // No question is expected. An armed answer makes an unexpected one show up in none.Seen below,
    // with its text in the failure message.
    none.Arm(QMessageBox::Yes);
    ClickOK();
  });
  EXPECT_FALSE(none.Seen) << none.Text.toStdString();
  const TLinuxConf_VPN& vpn = *Linux->GetVPN(0);
  EXPECT_EQ(vpn.GetCAFile()->Lines(), TLines{"GOOD-CA"});
  // The failed pick of the FIFO left the device's path in the edit, so the certificate the tunnel
  // had is kept.
  EXPECT_EQ(vpn.GetCertificateFile()->Lines(), TLines{"CERT-TEXT"});
  EXPECT_EQ(vpn.GetKeyFile()->Lines(), TLines{"GOOD-CA"});
  EXPECT_TRUE(vpn.GetTLSAuthFile()->Lines().empty());
  EXPECT_NE(fifoBox.Text.toStdString().find("fifo"), std::string::npos)
      << fifoBox.Text.toStdString();
  // clang-format off
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
      {"Pick Cert",    "Any filetype(*)|*|crt file(*.crt)|*.crt"},
      {"Pick Key",     "Any filetype(*)|*|key file(*.key)|*.key"},
      {"Pick CA Cert", "Any filetype(*)|*|crt file(*.crt)|*.crt"},
      {"Pick TLS Key", "Any filetype(*)|*|key file(*.key)|*.key"}}));
  // clang-format on
}

TEST_F(VPNClientTest, CancelLeavesEveryFile) {
  AddTunnel(0);
  AddTunnel(1);
  Linux->GenerateVPNFiles();
  const std::map<std::string, std::string> before = Files();
  Run([&](TVPNFrame& Vpn) {
    TVpnClientTestAccess::Edit_ServerIP(Vpn)->setText("10.9.9.9");
    // Leaving tun0 stores the typed address in the model's data, while the generated files stay as
    // they are until OK.
    SelectTab(1);
    SelectAdd();
    Dialog.reject();
  });
  const std::map<std::string, std::string> after = Files();
  // Goes through the earlier files and not the later ones, so the tunnel made by "Add" may bring
  // files of its own; at() throws if an earlier file has vanished.
  for (const auto& [path, text] : before) EXPECT_EQ(after.at(path), text) << path;
  // The tunnel "Add" made stays, out of use and without key files, so no save carries it.
  ASSERT_EQ(Linux->GetVPNCount(), 3);
  EXPECT_FALSE(Linux->GetVPN(2)->Data().IsInUse());
  EXPECT_FALSE(Linux->GetVPN(2)->HasAllFiles());
  EXPECT_FALSE(Config.IsModified());
  // The tab change saved tun0 into the model, as it does.
  EXPECT_EQ(Linux->GetVPN(0)->Data().RemoteLine, "remote 10.9.9.9 1194");
}

TEST_F(VPNClientTest, TheGetterMakesOneDialog) {
  // Starts with no getter registered for the VPN dialog, so what follows rests on
  // RegisterVPNDialog alone.
  TScopedRegistration<TDialogGetter> restore(
      [](TDialogGetter Getter) {
        return RegisterLinuxDialogGetter(TLinuxDialog::VPN, std::move(Getter));
      },
      nullptr);
  RegisterVPNDialog();
  QDialog* dialog = GetForm_VPN();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog, GetForm_VPN());
  EXPECT_EQ(dialog->windowTitle(), "VPN Client Config");
}

TEST_F(VPNClientTest, TheLinuxTabOpensTheDialogsOfTheTunnelAndTheSIMFiles) {
  // Builds a register function for one dialog. Which is captured by value because the function
  // returned outlives this call.
  auto restore = [](TLinuxDialog Which) {
    return [Which](TDialogGetter Getter) {
      return RegisterLinuxDialogGetter(Which, std::move(Getter));
    };
  };
  TScopedRegistration<TDialogGetter> modem(restore(TLinuxDialog::KXPModem), nullptr);
  TScopedRegistration<TDialogGetter> vpn(restore(TLinuxDialog::VPN), nullptr);
  RegisterModemSettingsDialog();
  RegisterVPNDialog();
  AddTunnel(0);
  Linux->GenerateVPNFiles();
  TLinuxFilesFrame files;
  // The fixture's pointer refers to a local frame, so it is set back to nullptr at the end, before
  // files is destroyed.
  Frame = &files;
  files.BuildFileTree();
  for (const auto& [key, dialog] :
       {std::pair<std::string, QDialog*>{"tun0.client.conf", GetForm_VPN()},
        {"sim1_chat (old)", GetForm_KXP_Modem_Settings()}}) {
    SCOPED_TRACE(key);
    ASSERT_NE(files.FindEntry(key), nullptr);
    TLinuxFilesFrameTestAccess::TreeView_confList(files)->setCurrentItem(
        files.FindEntry(key)->GetNode());
    // isHidden asks for the button's own state. isVisible would be false here in any case, as the
    // frame around it is not shown.
    ASSERT_FALSE(TLinuxFilesFrameTestAccess::Button_OpenForm(files)->isHidden());
    QWidget* shown = nullptr;
    // Registered before the click, because the click does not return while the dialog is modal;
    // reject ends it and lets the test go on.
    WhenModal([&](QWidget* Modal) {
      shown = Modal;
      qobject_cast<QDialog*>(Modal)->reject();
    });
    TLinuxFilesFrameTestAccess::Button_OpenForm(files)->click();
    // The dialog that opened must be the very object the getter returns, not a second one of the
    // same kind.
    EXPECT_EQ(shown, dialog);
  }
  Frame = nullptr;
}

}  // namespace
}  // namespace qor::test
