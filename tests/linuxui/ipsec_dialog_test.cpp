#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <string>
#include <vector>

#include "cell_typing.h"
#include "editor/interposers.h"
#include "editor/modal_answer.h"
#include "kxp_fixture.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/ipsec_dialog.h"
#include "linuxui/list_grid.h"
#include "linuxui/shared_widgets.h"
#include "secret_check.h"

namespace qor::test {
namespace {

class IPsecDialogTest : public KXPLinuxTest {
 protected:
  TFrame_IPSec_List& List() { return *Dialog.Frame_IPSec_List; }
  TFrame_IPSec& Tunnel(int Index) { return *List().Frame(Index); }
  TLinuxConf_IPsec& IPsec() { return Linux->IPsec(); }
  void Add() {
    List().PageControl->SetCurrentTab(List().PageControl->AddTabIndex());
    List().PageControl->AddButton()->click();
  }
  void Fill(TFrame_IPSec& Target, const std::string& Peer, const std::string& Key,
            const std::string& Local, const std::string& Remote) {
    Target.Edit_RemotePeer->setText(QString::fromStdString(Peer));
    Target.Edit_PreSharedKey->setText(QString::fromStdString(Key));
    TypeInto(*Target.AdvStringGrid_SA, TFrame_IPSec::kLocalCol, 1, Local);
    TypeInto(*Target.AdvStringGrid_SA, TFrame_IPSec::kRemoteCol, 1, Remote);
  }
  void Ok() { Dialog.Buttons()->button(QDialogButtonBox::Ok)->click(); }
  // Tunnels in the raw files, read back by the next show.
  void WriteTunnels(int Count) {
    for (int i = 0; i < Count; ++i) {
      TLinuxConf_IPsec_Item* tunnel = IPsec().Tunnels.AddItem();
      tunnel->Enabled = true;
      tunnel->RemotePeer = "10.0.0." + std::to_string(i + 2);
      tunnel->PreSharedKey = "key" + std::to_string(i);
      tunnel->SecurityAssociations = {"eth0=10." + std::to_string(i + 2) + ".0.0/16"};
      tunnel->SecurityPolicies = tunnel->SecurityAssociations;
    }
    IPsec().Generate();
    IPsec().Tunnels.ClearItems();
  }

  TForm_IPsec Dialog;
};

TEST_F(IPsecDialogTest, ANewTunnelShowsTheDefaultsAndIsNotSavedWithoutKeyAndPeer) {
  TModalAnswer yes;
  const int result = Run(Dialog, [&] {
    EXPECT_EQ(List().ComboBox_Log->currentText(), "info");
    EXPECT_TRUE(List().ComboBox_Log->isEditable());
    Add();
    ASSERT_EQ(List().Count(), 1);
    TFrame_IPSec& t = Tunnel(0);
    EXPECT_EQ(t.ComboBox_Encryption1->currentText(), "AES 256");
    EXPECT_EQ(t.ComboBox_Authentication1->currentText(), "SHA1");
    EXPECT_EQ(t.ComboBox_DHGroup1->currentText(), "2(modp1024)");
    EXPECT_EQ(t.Edit_Keylife1->text(), "43200");
    EXPECT_EQ(t.ComboBox_Encryption2->currentText(), "3DES");
    EXPECT_EQ(t.ComboBox_Authentication2->currentText(), "HMAC SHA1");
    EXPECT_EQ(t.ComboBox_DHGroup2->currentText(), "5(modp1536)");
    EXPECT_EQ(t.Edit_Keylife2->text(), "3600");
    EXPECT_TRUE(t.Frame_IPSecDPD->CheckBox_DPDEnable->isChecked());
    EXPECT_EQ(t.Frame_IPSecDPD->Edit_dpd_delay->Edit->text(), "60");
    EXPECT_EQ(t.Frame_IPSecDPD->Edit_dpd_retry->Edit->text(), "5");
    EXPECT_EQ(t.Frame_IPSecDPD->Edit_dpd_maxfail->Edit->text(), "5");
    EXPECT_EQ(GetTag(t.Edit_PreSharedKey), -1);
    EXPECT_EQ(GetTag(t.Edit_RemotePeer), -1);
    EXPECT_FALSE(t.IsValid());
    for (QComboBox* box :
         {t.ComboBox_Encryption1, t.ComboBox_Authentication1, t.ComboBox_DHGroup1,
          t.ComboBox_Encryption2, t.ComboBox_Authentication2, t.ComboBox_DHGroup2}) {
      EXPECT_FALSE(box->isEditable());
    }
    EXPECT_EQ(t.ComboBox_Authentication2->count(), 7);
    EXPECT_EQ(t.ComboBox_DHGroup1->itemText(5), "16(modp4096)");
    EXPECT_EQ(t.ComboBox_DHGroup1->itemData(5).toInt(), 16);
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(yes.Seen);
  EXPECT_NE(yes.Text.toStdString().find("IPsec 0: its pre-shared key is empty or too long"),
            std::string::npos)
      << yes.Text.toStdString();
  EXPECT_EQ(IPsec().Tunnels.Count(), 0);
}

TEST_F(IPsecDialogTest, KeyLivesAndKeyLengthMarks) {
  TFrame_IPSec frame(Linux);
  struct Case {
    QLineEdit* Edit;
    std::string Text;
    bool Valid;
  };
  // clang-format off
  for (const Case& c : {Case{frame.Edit_Keylife1, "119", false},
                        Case{frame.Edit_Keylife1, "120", true},
                        Case{frame.Edit_Keylife1, "57600", true},
                        Case{frame.Edit_Keylife1, "57601", false},
                        Case{frame.Edit_Keylife1, "12x", false},
                        Case{frame.Edit_Keylife2, "4500", true},
                        Case{frame.Edit_Keylife2, "4501", false},
                        Case{frame.Edit_PreSharedKey, std::string(256, 'k'), true},
                        Case{frame.Edit_PreSharedKey, std::string(257, 'k'), false},
                        Case{frame.Edit_RemotePeer, "10.0.0.2", true},
                        Case{frame.Edit_RemotePeer, "10.0.0.0/8", false}}) {
    // clang-format on
    SCOPED_TRACE(c.Text.substr(0, 12));
    c.Edit->setText(QString::fromStdString(c.Text));
    EXPECT_EQ(GetTag(c.Edit), c.Valid ? 1 : -1);
  }
}

TEST_F(IPsecDialogTest, ATunnelReachesPskAndRacoonAndTheKeyShowsBullets) {
  const int result = Run(Dialog, [&] {
    Add();
    Fill(Tunnel(0), "10.0.0.2", "s3cret", "eth0", "10.2.0.0/16");
    QLineEdit* key = Tunnel(0).Edit_PreSharedKey;
    EXPECT_NE(key->displayText(), "s3cret");
    ExpectSecretEdit(key);
    EXPECT_TRUE(Tunnel(0).IsValid());
    EXPECT_EQ(Tunnel(0).WhyLeftOut(), "");
    Ok();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  ASSERT_EQ(IPsec().Tunnels.Count(), 1);
  EXPECT_TRUE(IPsec().Tunnels.GetItem(0)->Enabled);
  EXPECT_TRUE(HasLine(IPsec().GetPskFile(), "10.0.0.2 s3cret")) << IPsec().GetPskFile()->GetText();
  EXPECT_TRUE(HasLine(IPsec().GetRacoonConf(), "remote 10.0.0.2 {"))
      << IPsec().GetRacoonConf()->GetText();
  EXPECT_TRUE(Config.IsModified());
  ExpectShellParses(IPsec().GetUpScript());
  ExpectShellParses(IPsec().GetDownScript());
  ExpectShellParses(Linux->GetFirewallScript());
  // Shown again: the tunnel as read back from the files.
  Run(Dialog, [&] {
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(Tunnel(0).Edit_RemotePeer->text(), "10.0.0.2");
    EXPECT_EQ(Tunnel(0).AdvStringGrid_SA->Cell(TFrame_IPSec::kLocalCol, 1), "eth0");
    EXPECT_EQ(Tunnel(0).AdvStringGrid_SA->Cell(TFrame_IPSec::kRemoteCol, 1), "10.2.0.0/16");
    Dialog.reject();
  });
}

TEST_F(IPsecDialogTest, ALocalSideWithoutAddressIsMarkedNamedAndNotWritten) {
  TModalAnswer no;
  TModalAnswer yes;
  Run(Dialog, [&] {
    Add();
    Fill(Tunnel(0), "10.0.0.2", "s3cret", "eth1", "10.2.0.0/16");
    QColor background, text;
    Tunnel(0).AdvStringGrid_SA->CellColors(TFrame_IPSec::kLocalCol, 1, background, text);
    EXPECT_EQ(background, cInvalidColor);
    no.Arm(QMessageBox::No);
    Ok();
    EXPECT_TRUE(Dialog.isVisible());
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_EQ(no.Text.toStdString(),
            "These items are invalid and will not be saved:\n"
            "IPsec 0: its local side eth1 has no address\nSave without them?");
  EXPECT_EQ(IPsec().Tunnels.Count(), 0);
  EXPECT_FALSE(HasLine(IPsec().GetPskFile(), "10.0.0.2 s3cret"));
}

TEST_F(IPsecDialogTest, TunnelsBeyondTheFourthAreNamedBeforeTheyAreLost) {
  WriteTunnels(5);
  TModalAnswer yes;
  Run(Dialog, [&] {
    EXPECT_EQ(List().Count(), 4);
    EXPECT_FALSE(List().PageControl->IsAddVisible());
    EXPECT_EQ(List().PageControl->Caption(3), "IPsec 3");
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_EQ(yes.Text.toStdString(),
            "These items are invalid and will not be saved:\n"
            "IPsec 4: only 4 tunnels are shown\nSave without them?");
  EXPECT_EQ(IPsec().Tunnels.Count(), 4);
}

TEST_F(IPsecDialogTest, TabsAreNumberedFromZeroAndRenumberedAfterARemoval) {
  Run(Dialog, [&] {
    for (int i = 0; i < 3; ++i) Add();
    List().PageControl->SetCurrent(1);
    Tunnel(2).Edit_RemotePeer->setText("10.0.0.9");
    Dialog.Button1->click();
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().PageControl->Caption(0), "IPsec 0");
    EXPECT_EQ(List().PageControl->Caption(1), "IPsec 1");
    EXPECT_EQ(Tunnel(1).Edit_RemotePeer->text(), "10.0.0.9");
    EXPECT_EQ(List().PageControl->Current(), 1);
    // Four hide "Add"; a removal shows it again.
    Add();
    Add();
    EXPECT_EQ(List().Count(), 4);
    EXPECT_FALSE(List().PageControl->IsAddVisible());
    Dialog.Button1->click();
    EXPECT_TRUE(List().PageControl->IsAddVisible());
    // A typed log level outlives adding a tunnel.
    List().ComboBox_Log->setCurrentText("debug");
    Add();
    EXPECT_EQ(List().ComboBox_Log->currentText(), "debug");
    Dialog.reject();
  });
}

TEST_F(IPsecDialogTest, TheLocalDropDownOffersOnlyInterfacesNoOtherRowUses) {
  TFrame_IPSec frame(Linux);
  frame.show();
  TEditListGrid& sa = *frame.AdvStringGrid_SA;
  const std::vector<std::string> all = ComboItemsOf(sa, TFrame_IPSec::kLocalCol, 1);
  ASSERT_NE(std::find(all.begin(), all.end(), "eth0"), all.end());
  TypeInto(sa, TFrame_IPSec::kLocalCol, 1, "eth0");
  ASSERT_EQ(sa.RowCount(), 3);
  std::vector<std::string> second = ComboItemsOf(sa, TFrame_IPSec::kLocalCol, 2);
  EXPECT_EQ(std::find(second.begin(), second.end(), "eth0"), second.end());
  EXPECT_EQ(second.size() + 1, all.size());
  // Its own row still offers it.
  const std::vector<std::string> first = ComboItemsOf(sa, TFrame_IPSec::kLocalCol, 1);
  EXPECT_NE(std::find(first.begin(), first.end(), "eth0"), first.end());
  // Remote networks in canonical form only.
  TypeInto(sa, TFrame_IPSec::kRemoteCol, 1, "10.2.0.1/16");
  QColor background, text;
  sa.CellColors(TFrame_IPSec::kRemoteCol, 1, background, text);
  EXPECT_EQ(background, cInvalidColor);
}

TEST_F(IPsecDialogTest, SaveFallsBackForMissingChoicesAndNumbers) {
  TFrame_IPSec frame(Linux);
  TLinuxConf_IPsec_Item item;
  item.DPDDelay = 33;
  item.Encryption1 = 9;  // no such item: the selection stays
  frame.Load(item);
  EXPECT_EQ(frame.ComboBox_Encryption1->currentText(), "AES 256");
  for (QComboBox* box :
       {frame.ComboBox_Encryption1, frame.ComboBox_Authentication1, frame.ComboBox_DHGroup1,
        frame.ComboBox_Encryption2, frame.ComboBox_Authentication2, frame.ComboBox_DHGroup2}) {
    box->setCurrentIndex(-1);
  }
  frame.Edit_Keylife1->setText("abc");
  frame.Edit_Keylife2->setText("");
  frame.Frame_IPSecDPD->Edit_dpd_delay->Edit->setText("x");
  frame.Frame_IPSecDPD->Edit_dpd_retry->Edit->setText("7");
  const TLinuxConf_IPsec_Item& saved = frame.Save();
  EXPECT_EQ(std::vector<int>({saved.Encryption1, saved.Hash1, saved.DHGroup1}),
            std::vector<int>({0, 0, 1}));
  EXPECT_EQ(std::vector<int>({saved.Encryption2, saved.Authentication2, saved.PFSGroup}),
            std::vector<int>({0, 2, 1}));
  EXPECT_EQ(saved.Lifetime1, 120);
  EXPECT_EQ(saved.Lifetime2, 120);
  EXPECT_EQ(saved.DPDDelay, 33);
  EXPECT_EQ(saved.DPDRetry, 7);
  EXPECT_TRUE(saved.Enabled);
}

TEST_F(IPsecDialogTest, CancelLeavesEveryFileAsItWas) {
  WriteTunnels(2);
  const auto before = Snapshot();
  Run(Dialog, [&] {
    Tunnel(0).Edit_RemotePeer->setText("10.9.9.9");
    Add();
    Fill(Tunnel(2), "10.0.0.7", "k", "eth0", "10.7.0.0/16");
    Dialog.Buttons()->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(Config.IsModified());
}

TEST_F(IPsecDialogTest, TheEntryRowsLocalCellKeepsTheWindowColour) {
  Run(Dialog, [&] {
    Add();
    TEditListGrid& sa = *Tunnel(0).AdvStringGrid_SA;
    // Typing the remote side of the entry row: its empty local side is not marked.
    OpenCell(sa, TFrame_IPSec::kRemoteCol, 1);
    ASSERT_NE(EditorLine(sa), nullptr);
    EditorLine(sa)->insert("10.2.0.0/16");
    EXPECT_NE(CellBackground(sa, TFrame_IPSec::kLocalCol, 1), cInvalidColor);
    sa.FinishEditing();
    // Left, the row is a data row above a new entry row: now its empty local side is.
    ASSERT_EQ(sa.RowCount(), 3);
    EXPECT_EQ(CellBackground(sa, TFrame_IPSec::kLocalCol, 1), cInvalidColor);
    EXPECT_NE(CellBackground(sa, TFrame_IPSec::kLocalCol, 2), cInvalidColor);
    Dialog.reject();
  });
}

}  // namespace
}  // namespace qor::test
