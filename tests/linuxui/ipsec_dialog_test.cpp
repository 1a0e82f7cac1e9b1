/*
 * Runs the IPsec dialog modally on a configuration, fills its tunnel pages and checks what OK
 * writes and what Cancel leaves alone. Run shows the dialog and calls the given function while it
 * is open, so that function has to end by closing it. When values are invalid, OK first asks
 * whether to save the rest; a TModalAnswer must be armed before OK is clicked, as the click waits
 * for the answer. Some tests use a single tunnel frame without the dialog to check marks,
 * drop-downs and the values a save falls back to.
 */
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
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "kxp_fixture.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/ipsec_dialog.h"
#include "linuxui/list_grid.h"
#include "linuxui/shared_widgets.h"
#include "secret_check.h"
#include "test_access.h"

namespace qor::test {
namespace {

// An index given to Tunnel() is the present tab position, so after a removal the same index can
// mean another tunnel.
class IPsecDialogTest : public KXPLinuxTest {
 protected:
  TFrame_IPSec_List& List() { return *TIpsecDialogTestAccess::Frame_IPSec_List(Dialog); }
  TFrame_IPSec& Tunnel(int Index) { return *List().Frame(Index); }
  TLinuxConf_IPsec& IPsec() { return Linux->IPsec(); }
  // The button is on the page of the "Add" tab, so that tab is selected before the click.
  void Add() {
    TIpsecDialogTestAccess::PageControl(List())->SetCurrentTab(
        TIpsecDialogTestAccess::PageControl(List())->AddTabIndex());
    TIpsecDialogTestAccess::PageControl(List())->AddButton()->click();
  }
  // Types into grid row 1, the first below the header. In an empty grid it is the entry row; the
  // local side turns it into a data row, and the remote side then goes into the same row.
  void Fill(TFrame_IPSec& Target, const std::string& Peer, const std::string& Key,
            const std::string& Local, const std::string& Remote) {
    TIpsecDialogTestAccess::Edit_RemotePeer(Target)->setText(QString::fromStdString(Peer));
    TIpsecDialogTestAccess::Edit_PreSharedKey(Target)->setText(QString::fromStdString(Key));
    TypeInto(*TIpsecDialogTestAccess::AdvStringGrid_SA(Target), TFrame_IPSec::kLocalCol, 1, Local);
    TypeInto(*TIpsecDialogTestAccess::AdvStringGrid_SA(Target), TFrame_IPSec::kRemoteCol, 1,
             Remote);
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
    // Generate has to come before ClearItems, or the files would be written without the tunnels.
    IPsec().Generate();
    IPsec().Tunnels.ClearItems();
  }

  // One dialog for the whole test, so a second Run shows the same object again and must not rely
  // on what it held before.
  TForm_IPsec Dialog;
};

TEST_F(IPsecDialogTest, ANewTunnelShowsTheDefaultsAndIsNotSavedWithoutKeyAndPeer) {
  TModalAnswer yes;
  const int result = Run(Dialog, [&] {
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_Log(List())->currentText(), "info");
    // The log level can be typed freely, unlike the six algorithm boxes checked below.
    EXPECT_TRUE(TIpsecDialogTestAccess::ComboBox_Log(List())->isEditable());
    Add();
    ASSERT_EQ(List().Count(), 1);
    TFrame_IPSec& t = Tunnel(0);
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_Encryption1(t)->currentText(), "AES 256");
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_Authentication1(t)->currentText(), "SHA1");
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_DHGroup1(t)->currentText(), "2(modp1024)");
    EXPECT_EQ(TIpsecDialogTestAccess::Edit_Keylife1(t)->text(), "43200");
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_Encryption2(t)->currentText(), "3DES");
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_Authentication2(t)->currentText(), "HMAC SHA1");
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_DHGroup2(t)->currentText(), "5(modp1536)");
    EXPECT_EQ(TIpsecDialogTestAccess::Edit_Keylife2(t)->text(), "3600");
    EXPECT_TRUE(
        TIpsecDialogTestAccess::CheckBox_DPDEnable(*TIpsecDialogTestAccess::Frame_IPSecDPD(t))
            ->isChecked());
    EXPECT_EQ(
        TIpsecDialogTestAccess::Edit_dpd_delay(*TIpsecDialogTestAccess::Frame_IPSecDPD(t))->Text(),
        "60");
    EXPECT_EQ(
        TIpsecDialogTestAccess::Edit_dpd_retry(*TIpsecDialogTestAccess::Frame_IPSecDPD(t))->Text(),
        "5");
    EXPECT_EQ(TIpsecDialogTestAccess::Edit_dpd_maxfail(*TIpsecDialogTestAccess::Frame_IPSecDPD(t))
                  ->Text(),
              "5");
    // -1 is the mark of an invalid edit: a new tunnel starts with key and peer empty, and both are
    // required.
    EXPECT_EQ(GetTag(TIpsecDialogTestAccess::Edit_PreSharedKey(t)), -1);
    EXPECT_EQ(GetTag(TIpsecDialogTestAccess::Edit_RemotePeer(t)), -1);
    EXPECT_FALSE(t.IsValid());
    for (QComboBox* box : {TIpsecDialogTestAccess::ComboBox_Encryption1(t),
                           TIpsecDialogTestAccess::ComboBox_Authentication1(t),
                           TIpsecDialogTestAccess::ComboBox_DHGroup1(t),
                           TIpsecDialogTestAccess::ComboBox_Encryption2(t),
                           TIpsecDialogTestAccess::ComboBox_Authentication2(t),
                           TIpsecDialogTestAccess::ComboBox_DHGroup2(t)}) {
      EXPECT_FALSE(box->isEditable());
    }
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_Authentication2(t)->count(), 7);
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_DHGroup1(t)->itemText(5), "16(modp4096)");
    // The group number is kept as item data. It differs from the index, here 16 at index 5, so
    // code that reads the index would get the wrong group.
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_DHGroup1(t)->itemData(5).toInt(), 16);
    // Armed only now, directly before the click that brings up the question.
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(yes.Seen);
  // One line for each refused field, with the tunnel named by its tab caption.
  EXPECT_EQ(yes.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "IPsec 0: pre-shared key is empty; the new tunnel is not added\n"
            "IPsec 0: remote peer \"\" is no address; the new tunnel is not added\n"
            "Save the other changes?");
  // Yes closes the dialog as accepted even though its one tunnel was left out.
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
  for (const Case& c : {Case{TIpsecDialogTestAccess::Edit_Keylife1(frame), "119", false},
                        Case{TIpsecDialogTestAccess::Edit_Keylife1(frame), "120", true},
                        Case{TIpsecDialogTestAccess::Edit_Keylife1(frame), "57600", true},
                        Case{TIpsecDialogTestAccess::Edit_Keylife1(frame), "57601", false},
                        Case{TIpsecDialogTestAccess::Edit_Keylife1(frame), "12x", false},
                        Case{TIpsecDialogTestAccess::Edit_Keylife2(frame), "4500", true},
                        Case{TIpsecDialogTestAccess::Edit_Keylife2(frame), "4501", false},
                        Case{TIpsecDialogTestAccess::Edit_PreSharedKey(frame), std::string(256, 'k'), true},
                        Case{TIpsecDialogTestAccess::Edit_PreSharedKey(frame), std::string(257, 'k'), false},
                        Case{TIpsecDialogTestAccess::Edit_RemotePeer(frame), "10.0.0.2", true},
                        Case{TIpsecDialogTestAccess::Edit_RemotePeer(frame), "10.0.0.0/8", false}}) {
    // clang-format on
    SCOPED_TRACE(c.Text.substr(0, 12));
    c.Edit->setText(QString::fromStdString(c.Text));
    // The edit is checked as its text changes, without a save; a valid one has the tag 1.
    EXPECT_EQ(GetTag(c.Edit), c.Valid ? 1 : -1);
  }
}

TEST_F(IPsecDialogTest, ATunnelReachesPskAndRacoonAndTheKeyShowsBullets) {
  const int result = Run(Dialog, [&] {
    Add();
    Fill(Tunnel(0), "10.0.0.2", "s3cret", "eth0", "10.2.0.0/16");
    QLineEdit* key = TIpsecDialogTestAccess::Edit_PreSharedKey(Tunnel(0));
    // displayText is what the edit paints, while text() would still give the key itself.
    EXPECT_NE(key->displayText(), "s3cret");
    ExpectSecretEdit(key);
    EXPECT_TRUE(Tunnel(0).IsValid());
    // An empty reason means that a save would keep the tunnel.
    EXPECT_EQ(Tunnel(0).WhyLeftOut(), "");
    Ok();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  ASSERT_EQ(IPsec().Tunnels.Count(), 1);
  EXPECT_TRUE(IPsec().Tunnels.GetItem(0)->Enabled);
  // The key file has one line for a tunnel, peer and key with a blank between them; on failure the
  // whole file is printed.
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
    EXPECT_EQ(TIpsecDialogTestAccess::Edit_RemotePeer(Tunnel(0))->text(), "10.0.0.2");
    EXPECT_EQ(TIpsecDialogTestAccess::AdvStringGrid_SA(Tunnel(0))->Cell(TFrame_IPSec::kLocalCol, 1),
              "eth0");
    EXPECT_EQ(
        TIpsecDialogTestAccess::AdvStringGrid_SA(Tunnel(0))->Cell(TFrame_IPSec::kRemoteCol, 1),
        "10.2.0.0/16");
    // Ends the second Run without saving.
    Dialog.reject();
  });
}

TEST_F(IPsecDialogTest, ALocalSideWithoutAddressIsMarkedNamedAndNotWritten) {
  TModalAnswer no;
  TModalAnswer yes;
  Run(Dialog, [&] {
    Add();
    // eth1 has no address here, so it cannot be the local side, although peer, key and remote
    // network are all good.
    Fill(Tunnel(0), "10.0.0.2", "s3cret", "eth1", "10.2.0.0/16");
    QColor background, text;
    TIpsecDialogTestAccess::AdvStringGrid_SA(Tunnel(0))->CellColors(TFrame_IPSec::kLocalCol, 1,
                                                                    background, text);
    EXPECT_EQ(background, cInvalidColor);
    no.Arm(QMessageBox::No);
    // No returns to the dialog with everything still typed in, which lets the second OK bring up
    // the same question.
    Ok();
    EXPECT_TRUE(Dialog.isVisible());
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  // Tunnels are counted from 0 as on their tabs, rows from 1 as in the grid.
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "IPsec 0: security association row 1: Local \"eth1\" is no interface with an "
            "address; the new row is not added\nSave the other changes?");
  // The tunnel is added without the row.
  ASSERT_EQ(IPsec().Tunnels.Count(), 1);
  // Only the faulty row is dropped. Key and peer are valid, so the tunnel is saved with an empty
  // list.
  EXPECT_TRUE(IPsec().Tunnels.GetItem(0)->SecurityAssociations.empty());
}

TEST_F(IPsecDialogTest, TunnelsBeyondTheFourthAreKeptAsTheyWere) {
  // One more than the four pages the dialog can show.
  WriteTunnels(5);
  TModalAnswer yes;
  Run(Dialog, [&] {
    EXPECT_EQ(List().Count(), 4);
    EXPECT_FALSE(TIpsecDialogTestAccess::PageControl(List())->IsAddVisible());
    EXPECT_EQ(TIpsecDialogTestAccess::PageControl(List())->Caption(3), "IPsec 3");
    // Armed in case a question comes up, which would otherwise block the test; the check below
    // expects none.
    yes.Arm(QMessageBox::Yes);
    Ok();
  });
  EXPECT_FALSE(yes.Seen) << yes.Text.toStdString();
  // OK writes back the four shown tunnels and must carry the fifth along, although no page holds
  // it.
  ASSERT_EQ(IPsec().Tunnels.Count(), 5);
}

TEST_F(IPsecDialogTest, TabsAreNumberedFromZeroAndRenumberedAfterARemoval) {
  Run(Dialog, [&] {
    for (int i = 0; i < 3; ++i) Add();
    // Selects the middle one of three, the tunnel Button1 is to remove.
    TIpsecDialogTestAccess::PageControl(List())->SetCurrent(1);
    // A mark on the last tunnel, to recognise it after it has moved from index 2 to 1.
    TIpsecDialogTestAccess::Edit_RemotePeer(Tunnel(2))->setText("10.0.0.9");
    TIpsecDialogTestAccess::Button1(Dialog)->click();
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(TIpsecDialogTestAccess::PageControl(List())->Caption(0), "IPsec 0");
    EXPECT_EQ(TIpsecDialogTestAccess::PageControl(List())->Caption(1), "IPsec 1");
    EXPECT_EQ(TIpsecDialogTestAccess::Edit_RemotePeer(Tunnel(1))->text(), "10.0.0.9");
    // The selection stays at position 1, which is now the tunnel that was third.
    EXPECT_EQ(TIpsecDialogTestAccess::PageControl(List())->Current(), 1);
    // Four hide "Add"; a removal shows it again.
    Add();
    // Two tunnels were left, so two more reach the limit of four.
    Add();
    EXPECT_EQ(List().Count(), 4);
    EXPECT_FALSE(TIpsecDialogTestAccess::PageControl(List())->IsAddVisible());
    TIpsecDialogTestAccess::Button1(Dialog)->click();
    EXPECT_TRUE(TIpsecDialogTestAccess::PageControl(List())->IsAddVisible());
    // A typed log level outlives adding a tunnel.
    TIpsecDialogTestAccess::ComboBox_Log(List())->setCurrentText("debug");
    Add();
    EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_Log(List())->currentText(), "debug");
    Dialog.reject();
  });
}

TEST_F(IPsecDialogTest, TheLocalDropDownOffersOnlyInterfacesNoOtherRowUses) {
  TFrame_IPSec frame(Linux);
  frame.show();
  TEditListGrid& sa = *TIpsecDialogTestAccess::AdvStringGrid_SA(frame);
  const std::vector<std::string> all = ComboItemsOf(sa, TFrame_IPSec::kLocalCol, 1);
  // Makes sure eth0 is on offer at first; without it the check that it disappears would prove
  // nothing.
  ASSERT_NE(std::find(all.begin(), all.end(), "eth0"), all.end());
  TypeInto(sa, TFrame_IPSec::kLocalCol, 1, "eth0");
  // The header, the row just filled and a new entry row below it.
  ASSERT_EQ(sa.RowCount(), 3);
  std::vector<std::string> second = ComboItemsOf(sa, TFrame_IPSec::kLocalCol, 2);
  EXPECT_EQ(std::find(second.begin(), second.end(), "eth0"), second.end());
  // Exactly one name fewer, so eth0 is gone and no other interface with it.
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
  // Differs from the 60 a new tunnel shows, so the check below can tell the loaded value from the
  // default.
  item.DPDDelay = 33;
  item.Encryption1 = 9;  // no such item: the selection stays
  frame.Load(item);
  EXPECT_EQ(TIpsecDialogTestAccess::ComboBox_Encryption1(frame)->currentText(), "AES 256");
  for (QComboBox* box : {TIpsecDialogTestAccess::ComboBox_Encryption1(frame),
                         TIpsecDialogTestAccess::ComboBox_Authentication1(frame),
                         TIpsecDialogTestAccess::ComboBox_DHGroup1(frame),
                         TIpsecDialogTestAccess::ComboBox_Encryption2(frame),
                         TIpsecDialogTestAccess::ComboBox_Authentication2(frame),
                         TIpsecDialogTestAccess::ComboBox_DHGroup2(frame)}) {
    // -1 clears the selection, so Save finds no choice in any of the six boxes.
    box->setCurrentIndex(-1);
  }
  TIpsecDialogTestAccess::Edit_Keylife1(frame)->setText("abc");
  TIpsecDialogTestAccess::Edit_Keylife2(frame)->setText("");
  TIpsecDialogTestAccess::Edit_dpd_delay(*TIpsecDialogTestAccess::Frame_IPSecDPD(frame))
      ->SetText("x");
  TIpsecDialogTestAccess::Edit_dpd_retry(*TIpsecDialogTestAccess::Frame_IPSecDPD(frame))
      ->SetText("7");
  const TLinuxConf_IPsec_Item& saved = frame.Save();
  // Encryption1 comes out as 0 and not as the 9 that was loaded: a missing choice gets a fixed
  // fallback, unlike the numbers below, which return to the loaded value.
  EXPECT_EQ(std::vector<int>({saved.Encryption1, saved.Hash1, saved.DHGroup1}),
            std::vector<int>({0, 0, 1}));
  EXPECT_EQ(std::vector<int>({saved.Encryption2, saved.Authentication2, saved.PFSGroup}),
            std::vector<int>({0, 2, 1}));
  // A key life that is no number keeps the one loaded.
  EXPECT_EQ(saved.Lifetime1, item.Lifetime1);
  EXPECT_EQ(saved.Lifetime2, item.Lifetime2);
  // "x" is no number, so the loaded 33 stays; the "7" typed for the retry is taken.
  EXPECT_EQ(saved.DPDDelay, 33);
  EXPECT_EQ(saved.DPDRetry, 7);
  EXPECT_TRUE(saved.Enabled);
}

TEST_F(IPsecDialogTest, CancelLeavesEveryFileAsItWas) {
  WriteTunnels(2);
  // Taken after WriteTunnels, so the two tunnels in the files are part of the state to be kept.
  const auto before = Snapshot();
  Run(Dialog, [&] {
    TIpsecDialogTestAccess::Edit_RemotePeer(Tunnel(0))->setText("10.9.9.9");
    Add();
    // A complete, valid third tunnel next to a changed first one: nothing but Cancel keeps them
    // out of the files.
    Fill(Tunnel(2), "10.0.0.7", "k", "eth0", "10.7.0.0/16");
    Dialog.Buttons()->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(Config.IsModified());
}

TEST_F(IPsecDialogTest, TheEntryRowsLocalCellKeepsTheWindowColour) {
  Run(Dialog, [&] {
    Add();
    TEditListGrid& sa = *TIpsecDialogTestAccess::AdvStringGrid_SA(Tunnel(0));
    // Typing the remote side of the entry row: its empty local side is not marked.
    OpenCell(sa, TFrame_IPSec::kRemoteCol, 1);
    ASSERT_NE(EditorLine(sa), nullptr);
    // Inserted into the open editor and not through TypeInto, so that the colours can be checked
    // while the cell is still being edited.
    EditorLine(sa)->insert("10.2.0.0/16");
    EXPECT_NE(CellBackground(sa, TFrame_IPSec::kLocalCol, 1), cInvalidColor);
    // Committing the text is what turns row 1 into a data row and adds row 2 as the entry row.
    sa.FinishEditing();
    // Left, the row is a data row above a new entry row: now its empty local side is.
    ASSERT_EQ(sa.RowCount(), 3);
    EXPECT_EQ(CellBackground(sa, TFrame_IPSec::kLocalCol, 1), cInvalidColor);
    // The new entry row is empty too, but it is only a place to type and stays unmarked.
    EXPECT_NE(CellBackground(sa, TFrame_IPSec::kLocalCol, 2), cInvalidColor);
    Dialog.reject();
  });
}

}  // namespace
}  // namespace qor::test
