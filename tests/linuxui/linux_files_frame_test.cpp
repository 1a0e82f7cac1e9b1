/*
 * Drives the configuration files frame through its real widgets and checks both what it shows and
 * what it writes back into the settings. The tests change settings first, call BuildFileTree to
 * turn them into tree nodes, select a node by its key, and then read the memo, tabs, label and
 * buttons. Edits run the other way: text put into the memo stays pending until a commit, and only
 * then shows up in the settings objects. Settings and frame are shared through the fixture, so a
 * change made after a build appears in the tree only after another rebuild or refresh.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "editor/helpers/editor_interfaces.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/list_grid.h"
#include "linuxui/network_settings_dialog.h"
#include "linuxui_fixture.h"
#include "model/general_settings.h"
#include "scoped_registration.h"
#include "test_access.h"

namespace qor::test {
namespace {

// Selection goes through the tree widget rather than a call on the frame, so the frame's own
// reaction to a changed current item is part of what is tested.
class LinuxFilesFrameTest : public LinuxUITest {
 protected:
  // FilesFrame keeps ownership and Frame only receives the raw pointer. The fixed size gives the
  // memo a limited height, which the scroll test depends on.
  LinuxFilesFrameTest() {
    FilesFrame = std::make_unique<TLinuxFilesFrame>();
    Frame = FilesFrame.get();
    FilesFrame->resize(800, 500);
  }

  // A null Parent means the top level. Check a group's node for null before passing it in, or a
  // missing group would silently yield the top-level captions instead.
  QStringList Captions(QTreeWidgetItem* Parent = nullptr) const {
    QStringList list;
    QTreeWidget* tree = TLinuxFilesFrameTestAccess::TreeView_confList(*FilesFrame);
    const int count = Parent != nullptr ? Parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i)
      list << (Parent != nullptr ? Parent->child(i) : tree->topLevelItem(i))->text(0);
    return list;
  }

  // Null has two meanings here: no entry has this key, or the entry exists but currently has no
  // tree node. A test that must tell them apart has to call FindEntry itself.
  QTreeWidgetItem* Node(const std::string& Key) const {
    TConfigElem* entry = FilesFrame->FindEntry(Key);
    return entry != nullptr ? entry->GetNode() : nullptr;
  }

  // The assertion leaves only this helper, not the calling test, so after a missing key the test
  // runs on with the previous selection. The streamed key tells which one was missing.
  void Select(const std::string& Key) {
    ASSERT_NE(Node(Key), nullptr) << Key;
    TLinuxFilesFrameTestAccess::TreeView_confList(*FilesFrame)->setCurrentItem(Node(Key));
  }

  // A page that is not in the tab widget gives index -1, which counts as not visible, so false
  // covers both a hidden and an absent page.
  bool TabShown(QWidget* Page) const {
    return TLinuxFilesFrameTestAccess::PageControl2(*FilesFrame)
        ->isTabVisible(TLinuxFilesFrameTestAccess::PageControl2(*FilesFrame)->indexOf(Page));
  }

  void Type(const QString& Text) {
    QPlainTextEdit* memo = TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame);
    memo->moveCursor(QTextCursor::End);
    memo->insertPlainText(Text);
  }

  // Walks the whole tree with an explicit stack, groups and files alike. The visiting order does
  // not matter because only the total is returned.
  int CountNodes() const {
    int count = 0;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0;
         i < TLinuxFilesFrameTestAccess::TreeView_confList(*FilesFrame)->topLevelItemCount(); ++i)
      stack.push_back(TLinuxFilesFrameTestAccess::TreeView_confList(*FilesFrame)->topLevelItem(i));
    while (!stack.empty()) {
      QTreeWidgetItem* node = stack.back();
      stack.pop_back();
      ++count;
      for (int c = 0; c < node->childCount(); ++c) stack.push_back(node->child(c));
    }
    return count;
  }

  // Generate has to come after the fields are set, since the files are made from them; the secrets
  // test then expects the key in the generated file's text.
  TLinuxConf_IPsec_Item* EnableTunnel() {
    TLinuxConf_IPsec_Item* tunnel = Linux->IPsec().Tunnels.AddItem();
    tunnel->Enabled = true;
    tunnel->RemotePeer = "198.51.100.7";
    tunnel->PreSharedKey = "s3cret";
    tunnel->SecurityAssociations = {"eth0=10.0.0.0/8"};
    tunnel->SecurityPolicies = {"eth0=10.0.0.0/8"};
    Linux->IPsec().Generate();
    return tunnel;
  }

  // As a member of the derived class it is destroyed before the base fixture's own members, so the
  // frame goes before any settings held there.
  std::unique_ptr<TLinuxFilesFrame> FilesFrame;
};

TEST_F(LinuxFilesFrameTest, TheTreeListsTheFilesInOrderAndSelectsDnsConf) {
  FilesFrame->BuildFileTree();
  const QStringList top = Captions();
  // Guards the fixed index 6 used below, since reading past the end of the list is not allowed.
  ASSERT_GE(top.size(), 8);
  EXPECT_EQ(top.mid(0, 6),
            (QStringList{"dns.conf", "hostname", "resolv.conf", "hosts", "ntp.conf", "ntpd"}));
  // The start scripts follow, then the fixed files in their order.
  const int firewall = static_cast<int>(top.indexOf("S39iptables"));
  // indexOf gives -1 for a missing caption, so this catches an absent firewall script too. A value
  // above 6 also means that at least one start script stands between ntpd and it.
  ASSERT_GT(firewall, 6);
  EXPECT_EQ(top[6].toStdString(), Net().Scripts().GetItem(0)->GetFileName());
  const QStringList after{"S39iptables",
                          "log-conf.xml",
                          "kxpinger.conf",
                          "comtrade.conf",
                          "comtradessh.conf",
                          "comtraded",
                          "comtrade_id",
                          "crontab",
                          "syslogd",
                          "snmpd.conf",
                          "snmpd",
                          "update.conf",
                          "sorvo-gps.conf",
                          "TZ",
                          "sim1_chat (old)",
                          "sim2_chat (old)",
                          "sim1_chat (new)",
                          "sim2_chat (new)",
                          "sim1.conf",
                          "sim2.conf",
                          "ssh_config",
                          "sshd_config"};
  // Compares one unbroken run starting at the firewall script: an extra, missing or swapped file
  // inside it fails, while entries after sshd_config are not looked at.
  EXPECT_EQ(top.mid(firewall, after.size()), after);
  // Empty groups are pruned, the IPsec group goes at once; PPP and its files stay.
  EXPECT_FALSE(top.contains("IPsec"));
  EXPECT_FALSE(top.contains("L2TP"));
  EXPECT_FALSE(top.contains("VPN"));
  EXPECT_FALSE(top.contains("NTPCONF"));
  ASSERT_NE(Node("PPP"), nullptr);
  // Only the first three children are compared, because serial interface files can follow them in
  // this group.
  EXPECT_EQ(Captions(Node("PPP")).mid(0, 3),
            (QStringList{"cdma_chat", "options", "chap-secrets-cdma"}));

  // Nothing has been selected by the test so far, so this selection comes from BuildFileTree
  // itself.
  TConfigElem* selected = FilesFrame->GetSelected();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->GetKey(), "dns.conf");
  EXPECT_EQ(TLinuxFilesFrameTestAccess::Label_FilePath(*FilesFrame)->text(), "/etc/dns.conf");
  EXPECT_EQ(TLinuxFilesFrameTestAccess::PageControl2(*FilesFrame)->tabText(0), "dns.conf");
  // isHidden is used because the frame is never shown in this test: isVisible would be false for
  // its children regardless, while isHidden reflects the button's own state.
  EXPECT_FALSE(TLinuxFilesFrameTestAccess::Button_OpenForm(*FilesFrame)->isHidden());
  // The memo's text has no final line break, but the expected text ends each line with one. Lines
  // a and b give "a\nb" in the memo, and the added break makes it match "a\nb\n".
  EXPECT_EQ(TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame)->toPlainText().toStdString() + "\n",
            [&] {
              std::string text;
              for (const auto& line : Net().DnsConf()->Lines()) text += line + "\n";
              return text;
            }());
  // Loading text marks nothing modified.
  EXPECT_FALSE(Config.IsModified());
  EXPECT_FALSE(selected->IsModified());
}

TEST_F(LinuxFilesFrameTest, ManualPagesFormButtonAndAutomaticMark) {
  FilesFrame->BuildFileTree();
  struct Case {
    std::string Key;
    bool ManPage;
    bool Form;
  };
  const std::string script = Net().Scripts().GetItem(0)->GetFileName();
  // The rows mix both flags: resolv.conf has a manual page and a form, dns.conf only a form,
  // crontab neither. Switching between them also shows that tabs and button are reset for each
  // selection.
  for (const Case& c :
       {Case{"dns.conf", false, true}, Case{"resolv.conf", true, true}, Case{script, true, true},
        Case{"ntp.conf", false, true}, Case{"crontab", false, false}}) {
    SCOPED_TRACE(c.Key);
    Select(c.Key);
    EXPECT_TRUE(TabShown(TLinuxFilesFrameTestAccess::TabSheet_conf(*FilesFrame)));
    EXPECT_EQ(TabShown(TLinuxFilesFrameTestAccess::TabSheet_manpage(*FilesFrame)), c.ManPage);
    EXPECT_EQ(!TLinuxFilesFrameTestAccess::Button_OpenForm(*FilesFrame)->isHidden(), c.Form);
    const TLinuxConfFile* file = FilesFrame->FindEntry(c.Key)->GetFile();
    EXPECT_EQ(TLinuxFilesFrameTestAccess::Label_AM(*FilesFrame)->text(),
              file->GetMode() == TLinuxConfFile::kModeAutomatic ? "A" : "");
  }
  // The loop ended on crontab, which has no manual page, so the script is selected again before
  // its page text is read.
  Select(script);
  EXPECT_FALSE(TLinuxFilesFrameTestAccess::Memo_manpage(*FilesFrame)->toPlainText().isEmpty());
  // A group shows neither text, manual page nor "Form", whatever getter it carries.
  Select("PPP");
  EXPECT_FALSE(TabShown(TLinuxFilesFrameTestAccess::TabSheet_conf(*FilesFrame)));
  EXPECT_FALSE(TabShown(TLinuxFilesFrameTestAccess::TabSheet_manpage(*FilesFrame)));
  EXPECT_TRUE(TLinuxFilesFrameTestAccess::Button_OpenForm(*FilesFrame)->isHidden());
}

TEST_F(LinuxFilesFrameTest, AnAutomaticFileShowsA) {
  Net().HostNameFile()->SetMode(TLinuxConfFile::kModeAutomatic);
  Net().Hosts()->SetMode(TLinuxConfFile::kModeManual);
  FilesFrame->BuildFileTree();
  Select("hostname");
  EXPECT_EQ(TLinuxFilesFrameTestAccess::Label_AM(*FilesFrame)->text(), "A");
  // Going from an automatic to a manual file checks that the mark is cleared, not just left unset.
  Select("hosts");
  EXPECT_EQ(TLinuxFilesFrameTestAccess::Label_AM(*FilesFrame)->text(), "");
}

TEST_F(LinuxFilesFrameTest, ARebuildAddsNothingAndKeepsSelectionAndScroll) {
  // Makes the file much longer than the memo is high. With a short file the scroll bar would clamp
  // 120 to its maximum and the later comparison would fail.
  for (int i = 0; i < 200; ++i)
    Net().Hosts()->Lines().push_back("10.0.0." + std::to_string(i % 250) + " h" +
                                     std::to_string(i));
  // The frame is shown so that the memo gets its real geometry, from which the scroll range
  // follows.
  FilesFrame->show();
  FilesFrame->BuildFileTree();
  Select("hosts");
  QScrollBar* bar = TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame)->verticalScrollBar();
  bar->setValue(120);
  const int nodes = CountNodes();
  FilesFrame->BuildFileTree();
  FilesFrame->RefreshView();
  EXPECT_EQ(CountNodes(), nodes);
  // Compares pointers, so the selection must be the very entry that is registered under the key
  // after the rebuild.
  EXPECT_EQ(FilesFrame->GetSelected(), FilesFrame->FindEntry("hosts"));
  EXPECT_EQ(bar->value(), 120);
  EXPECT_FALSE(Config.IsModified());
}

TEST_F(LinuxFilesFrameTest, TypedTextReachesTheSettingsOnFlushFocusOutAndLeave) {
  FilesFrame->show();
  FilesFrame->BuildFileTree();
  // Name serves as the trace label and as the text entered. Each row has a different one, so a
  // value committed by an earlier row cannot satisfy a later check.
  struct Case {
    const char* Name;
    std::function<void()> Commit;
  };
  const std::vector<Case> cases = {
      {"rtu-flush", [&] { FilesFrame->FlushEditor(); }},
      {"rtu-focus",
       [&] {
         // sendEvent delivers the event directly and returns once it is handled, so the result can
         // be checked at once and does not depend on the window really having focus.
         QFocusEvent out(QEvent::FocusOut);
         QApplication::sendEvent(TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame), &out);
       }},
      {"rtu-leave",
       [&] {
         QEvent leave(QEvent::Leave);
         QApplication::sendEvent(FilesFrame.get(), &leave);
       }},
      {"rtu-node", [&] { Select("hosts"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Select("hostname");
    // Cleared in each round, so that the modified flag checked below can only come from this
    // round's text.
    Config.ClearModified();
    TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame)->setPlainText(c.Name);
    EXPECT_TRUE(Config.IsModified());
    EXPECT_TRUE(FilesFrame->FindEntry("hostname")->IsModified());
    // Nothing is parsed while typing.
    EXPECT_NE(Net().HostName, c.Name);
    c.Commit();
    EXPECT_EQ(Net().HostName, c.Name);
    EXPECT_FALSE(FilesFrame->FindEntry("hostname")->IsModified());
  }
}

TEST_F(LinuxFilesFrameTest, AHostNameTypedInItsFileTakesTheGeneratedHostsLinesAlong) {
  Config.GetGeneralConf().SetSetupVer(4);
  Net().FindInterface("eth0")->SetAddress("192.168.1.10/24");
  Net().FindInterface("eth0")->Enabled = true;
  Net().HostName = "rtu1";
  Net().StaticHosts = {"10.0.0.7 scada"};
  // The generated line with the old name has to exist first; otherwise its absence at the end
  // would prove nothing.
  Linux->GenerateNetworkFiles();
  ASSERT_NE(Net().Hosts()->GetText().find("192.168.1.10 rtu1"), std::string::npos);
  TNetworkSettingsForm dialog;
  // Declared after the dialog, so it is destroyed first, and the getter's reference to the dialog
  // does not outlive it.
  TScopedRegistration<TDialogGetter> getter(
      [](TDialogGetter Getter) {
        return RegisterLinuxDialogGetter(TLinuxDialog::Network, std::move(Getter));
      },
      [&dialog] { return &dialog; });
  FilesFrame->show();
  FilesFrame->BuildFileTree();
  Select("hostname");
  TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame)->setPlainText("rtu2");
  std::vector<std::vector<std::string>> shown;
  // The handler is set up before the click because the dialog is modal: the click returns only
  // once the handler has accepted it, and by then shown is filled.
  WhenModal([&](QWidget*) {
    shown = TNetworkSettingsDialogTestAccess::StaticHostsGrid(
                *TNetworkSettingsDialogTestAccess::NetSettingsFrame1(dialog))
                ->SavedRows();
    dialog.accept();
  });
  // No flush is called between entering the name and this click, so opening the form has to bring
  // the pending text into the settings itself.
  TLinuxFilesFrameTestAccess::Button_OpenForm(*FilesFrame)->click();
  // The old name's line was the system's: no user row, and hosts follows the new name.
  EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"10.0.0.7", "scada"}}));
  const std::string hosts = Net().Hosts()->GetText();
  EXPECT_NE(hosts.find("192.168.1.10 rtu2"), std::string::npos) << hosts;
  EXPECT_EQ(hosts.find("rtu1"), std::string::npos) << hosts;
  EXPECT_NE(hosts.find("10.0.0.7 scada"), std::string::npos) << hosts;
}

TEST_F(LinuxFilesFrameTest, OnlyPlainCtrlSelectsAllAndCopies) {
  FilesFrame->show();
  FilesFrame->BuildFileTree();
  Select("hosts");
  QPlainTextEdit* memo = TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame);
  // Starts from an empty clipboard, so text found there after the Ctrl+Shift keys could only have
  // come from them.
  QApplication::clipboard()->clear();
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(memo->textCursor().hasSelection());
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  // Lengths are compared instead of texts because selectedText returns paragraph separators where
  // toPlainText has line breaks. Each is one character, so the sizes still agree.
  EXPECT_EQ(memo->textCursor().selectedText().size(), memo->toPlainText().size());
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), memo->toPlainText());
  // Capitals are typed as ever.
  memo->moveCursor(QTextCursor::End);
  // A and C are the letters the shortcuts use, so this shows that with Shift alone they still
  // reach the text.
  QTest::keyClicks(memo, "AC", Qt::ShiftModifier);
  EXPECT_TRUE(memo->toPlainText().endsWith("AC"));
}

TEST_F(LinuxFilesFrameTest, SecretsStayHiddenUntilShowAndAreNeverCopiedOrCommitted) {
  // The tunnel must exist before the tree is built, as it brings in the group that holds psk.txt.
  EnableTunnel();
  FilesFrame->show();
  FilesFrame->BuildFileTree();
  ASSERT_NE(Node("psk.txt"), nullptr);
  ASSERT_NE(Net().HostName, "");
  // A copy taken before the memo is touched, so the check after the flush compares against the
  // untouched file.
  const std::string pskText = Linux->IPsec().GetPskFile()->GetText();
  ASSERT_NE(pskText.find("s3cret"), std::string::npos);

  Select("psk.txt");
  QPlainTextEdit* memo = TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame);
  EXPECT_EQ(memo->toPlainText(), TLinuxFilesFrame::kHiddenText);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_FALSE(TLinuxFilesFrameTestAccess::Button_Show(*FilesFrame)->isHidden());
  QApplication::clipboard()->clear();
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  // The clipboard may hold the hint text after these keys; what matters is that the key itself is
  // not in it.
  EXPECT_FALSE(QApplication::clipboard()->text().contains("s3cret"));
  // A flush or a leave writes nothing of the hint into the file.
  FilesFrame->FlushEditor();
  EXPECT_EQ(Linux->IPsec().GetPskFile()->GetText(), pskText);

  QTest::mouseClick(TLinuxFilesFrameTestAccess::Button_Show(*FilesFrame), Qt::LeftButton);
  EXPECT_TRUE(memo->toPlainText().contains("s3cret"));
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_TRUE(TLinuxFilesFrameTestAccess::Button_Show(*FilesFrame)->isHidden());

  // Another node masks it again.
  Select("hosts");
  Select("psk.txt");
  EXPECT_FALSE(memo->toPlainText().contains("s3cret"));
  // Masking is not limited to the IPsec file: these entries from other parts of the tree must show
  // the hint as soon as they are selected, without Show being pressed first.
  for (const std::string key :
       {"chap-secrets-cdma", "comtrade_id", "snmpd.conf", "sim1_chat (old)", "sim2_chat (new)"}) {
    SCOPED_TRACE(key);
    Select(key);
    EXPECT_EQ(memo->toPlainText(), TLinuxFilesFrame::kHiddenText);
  }
}

TEST_F(LinuxFilesFrameTest, GroupsComeAndGoWithTheirFilesAndNewOnesStandLast) {
  TLinuxConf_L2TP& l2tp = Linux->L2TP();
  l2tp.AddLAC();
  FilesFrame->BuildFileTree();
  // Without this guard a missing group would make Captions fall back to the top level.
  ASSERT_NE(Node("L2TP"), nullptr);
  EXPECT_EQ(Captions(Node("L2TP")),
            (QStringList{"xl2tpd.conf", "l2tp-secrets", "chap-secrets", "l2tp-ip-up",
                         "l2tp-ip-down", "dialer.conf", "ppp1_options"}));
  // The LACs and the LNS are both switched off before the group is expected to vanish with its
  // files.
  l2tp.LACs().ClearLACs();
  l2tp.LNS().Enabled = false;
  FilesFrame->BuildFileTree();
  EXPECT_EQ(Node("L2TP"), nullptr);
  EXPECT_EQ(Node("xl2tpd.conf"), nullptr);

  // L2TP is enabled before IPsec here on purpose for the check below: the order of the new groups
  // does not follow the order of these calls.
  l2tp.AddLAC();
  EnableTunnel();
  FilesFrame->BuildFileTree();
  const QStringList top = Captions();
  ASSERT_GE(top.size(), 2);
  // Both were made anew: at the end of the top level, IPsec before L2TP as the rows go.
  EXPECT_EQ(top.mid(top.size() - 2), (QStringList{"IPsec", "L2TP"}));
}

TEST_F(LinuxFilesFrameTest, FormOpensTheL2TPDialogFromEveryL2TPFile) {
  QDialog l2tpDialog;
  l2tpDialog.setWindowTitle("L2TP");
  TScopedRegistration<TDialogGetter> getter(
      [](TDialogGetter Getter) {
        return RegisterLinuxDialogGetter(TLinuxDialog::L2TP, std::move(Getter));
      },
      [&l2tpDialog] { return &l2tpDialog; });
  TLinuxConf_L2TP& l2tp = Linux->L2TP();
  l2tp.AddLAC();
  // The LNS is enabled as well because the keys below include pppx_options, which was not in the
  // group's list in the test with only a LAC added.
  l2tp.LNS().Enabled = true;
  FilesFrame->BuildFileTree();
  for (const char* key : {"xl2tpd.conf", "l2tp-secrets", "chap-secrets", "l2tp-ip-up",
                          "l2tp-ip-down", "dialer.conf", "ppp1_options", "pppx_options"}) {
    SCOPED_TRACE(key);
    Select(key);
    ASSERT_FALSE(TLinuxFilesFrameTestAccess::Button_OpenForm(*FilesFrame)->isHidden());
    // Declared inside the loop, so a file whose button opens nothing leaves it empty and fails,
    // instead of keeping the title from the previous key.
    QString seen;
    WhenModal([&seen](QWidget* Modal) {
      seen = Modal->windowTitle();
      // Rejecting ends the modal loop without accepting anything, so the next key starts from the
      // same settings.
      qobject_cast<QDialog*>(Modal)->reject();
    });
    TLinuxFilesFrameTestAccess::Button_OpenForm(*FilesFrame)->click();
    EXPECT_EQ(seen, "L2TP");
  }
  // The group itself still shows no "Form".
  Select("L2TP");
  EXPECT_TRUE(TLinuxFilesFrameTestAccess::Button_OpenForm(*FilesFrame)->isHidden());
}

TEST_F(LinuxFilesFrameTest, SerialAndTerminalFilesAreListedByNumber) {
  // Removes serial interfaces that are already present, since the exact list below allows only
  // serial3.conf after the three fixed files.
  Net().Serial.Clear();
  Net().AddSerialInterface()->InterfaceNumber = 3;
  Linux->Terminals().GetOrAdd(4);
  FilesFrame->BuildFileTree();
  ASSERT_NE(Node("PPP"), nullptr);
  EXPECT_EQ(Captions(Node("PPP")),
            (QStringList{"cdma_chat", "options", "chap-secrets-cdma", "serial3.conf"}));
  ASSERT_NE(Node("terminals"), nullptr);
  // The number passed to GetOrAdd ends up in the file name: terminal 4 gives terminal-4.conf.
  EXPECT_EQ(Captions(Node("terminals")), QStringList{"terminal-4.conf"});
  Select("serial3.conf");
  EXPECT_EQ(TLinuxFilesFrameTestAccess::Label_FilePath(*FilesFrame)->text(),
            "/etc/ppp/serial3.conf");
}

TEST_F(LinuxFilesFrameTest, AFreedVPNClientLeavesNoDanglingEntry) {
  TLinuxConf_VPN* client = Linux->AddVPN(-1);
  ASSERT_NE(client, nullptr);
  // Both flags are set before the build; clearing the second one later is what makes the client go
  // away.
  client->Data().SetValid(true);
  client->Data().SetInUse(true);
  FilesFrame->BuildFileTree();
  // A separate string rather than a reference, because the name is still needed for keys after the
  // client has been freed.
  const std::string tun = client->GetInterfaceName();
  ASSERT_NE(Node(tun), nullptr);
  EXPECT_EQ(Captions(Node(tun)),
            (QStringList{"client" + QString::number(client->GetTunnelNumber()) + ".conf", "ca.crt",
                         "client.crt", "client.key", "t.key"}));
  // Keys of client files carry the interface name and a dot in front, while the captions above
  // show the bare file name.
  Select(tun + ".client.key");
  EXPECT_EQ(TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame)->toPlainText(),
            TLinuxFilesFrame::kHiddenText);
  Select(tun + ".client.conf");
  EXPECT_FALSE(TLinuxFilesFrameTestAccess::Button_OpenForm(*FilesFrame)->isHidden());
  // Leaves an uncommitted edit in the memo, so the later flush meets pending text whose file no
  // longer exists.
  TLinuxFilesFrameTestAccess::Memo_conf(*FilesFrame)->setPlainText("dev tun9");

  client->Data().SetInUse(false);
  // Generating drops the client that is no longer in use, as the count of 0 confirms. The client
  // pointer must not be used from here on.
  Linux->GenerateVPNFiles();
  ASSERT_EQ(Linux->GetVPNCount(), 0);
  // The entries lost their files: a flush, a rebuild and the selection touch no freed file.
  EXPECT_EQ(FilesFrame->FindEntry(tun + ".client.conf")->GetFile(), nullptr);
  FilesFrame->FlushEditor();
  FilesFrame->RefreshView();
  EXPECT_EQ(Node(tun), nullptr);
  EXPECT_EQ(Node("VPN"), nullptr);
  ASSERT_NE(FilesFrame->GetSelected(), nullptr);
  // With the selected node removed, the selection falls back to dns.conf, the same entry a first
  // build selects.
  EXPECT_EQ(FilesFrame->GetSelected()->GetKey(), "dns.conf");
}

}  // namespace
}  // namespace qor::test
