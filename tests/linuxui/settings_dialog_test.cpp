/*
 * Runs a settings dialog modally and checks the order of the steps it takes between opening and
 * closing. A small dialog over eth0's frame and a counting Linux tab record their steps in one
 * shared log, so one list comparison shows the order across both objects. The tests press OK,
 * cancel in three ways, answer the question about refused values, and check that text typed in the
 * Linux tab reaches the configuration the dialog reads.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "editor/helpers/editor_interfaces.h"
#include "editor/modal_answer.h"
#include "linuxui/interface_frames.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/settings_dialog.h"
#include "linuxui_fixture.h"
#include "test_access.h"

namespace qor::test {
namespace {

// A Linux tab that only counts what the dialogs ask of it.
class TCountingFrame : public TLinuxConfFrame {
 public:
  void FlushEditor() override { Calls.push_back("flush"); }
  void RefreshView() override { Calls.push_back("refresh"); }
  // A reference, so that the tab's entries fall between the dialog's in one list; the vector must
  // outlive the frame.
  std::vector<std::string>& Calls;
  explicit TCountingFrame(std::vector<std::string>& Log) : Calls(Log) {}
};

// A dialog over eth0's frame, recording each step of the protocol.
class TEth0Dialog : public TSettingsDialog {
 public:
  TEth0Dialog(TLinuxConf& Linux, std::vector<std::string>& Log) : FLinux(Linux), FLog(Log) {
    Frame = new TFrame_InterfaceConfig(this);
    Body()->addWidget(Frame);
  }
  TFrame_InterfaceConfig* Frame;

 protected:
  void ParseFiles() override {
    FLog.push_back("parse");
    FLinux.ParseNetworkFiles();
  }
  void LoadFrames() override {
    FLog.push_back("load");
    // Looked up by name at each load, so the frame does not rely on a pointer taken before the
    // parse.
    Frame->Load(FLinux.Network().FindInterface("eth0"));
  }
  // Leaves no log entry, so the expected lists below show only the steps that read, write or
  // cancel.
  void GetRefusedFields(std::vector<std::string>& Names) override {
    Frame->GetRefusedFields(Names);
  }
  void SaveFrames() override {
    FLog.push_back("save");
    Frame->Save();
  }
  void GenerateFiles() override {
    FLog.push_back("generate");
    FLinux.GenerateNetworkFiles();
  }
  void CancelChanges() override { FLog.push_back("cancel"); }

 private:
  TLinuxConf& FLinux;
  std::vector<std::string>& FLog;
};

class SettingsDialogTest : public LinuxUITest {
 protected:
  // The counting tab takes the place where the dialog finds the Linux tab. The files are generated
  // here because opening the dialog parses them, and the parse has to read back the state of the
  // model.
  SettingsDialogTest() : Counting(Log), Dialog(*Linux, Log) {
    Frame = &Counting;
    Linux->GenerateNetworkFiles();
  }

  // Shows the dialog modally and runs Action inside it.
  int Run(std::function<void()> Action) {
    // Set up before exec, which blocks until the dialog closes. Action therefore has to close it,
    // or the test would hang.
    WhenModal([Action](QWidget*) { Action(); });
    return Dialog.exec();
  }

  // Declared before the two members that keep a reference to it, since members are built in this
  // order.
  std::vector<std::string> Log;
  TCountingFrame Counting;
  TEth0Dialog Dialog;
};

TEST_F(SettingsDialogTest, ShowFlushesParsesLoadsAndOKWritesRegeneratesRefreshesAndMarks) {
  const int result = Run([&] {
    // The flush comes first so that the parse reads what was typed in the tab; the load then shows
    // the parsed result.
    EXPECT_EQ(Log, (std::vector<std::string>{"flush", "parse", "load"}));
    Log.clear();
    TInterfaceFramesTestAccess::Edit_IP(*Dialog.Frame)->setText("10.0.0.5/16");
    Dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  // The frame's values must be in the model before the files are generated from it, and the tab
  // refreshes last to show the new text.
  EXPECT_EQ(Log, (std::vector<std::string>{"save", "generate", "refresh"}));
  EXPECT_TRUE(Config.IsModified());
  EXPECT_TRUE(HasLine(*Linux, "ip address add dev eth0 local 10.0.0.5/16")) << ScriptText(*Linux);
  ExpectScriptsParse(*Linux);
}

TEST_F(SettingsDialogTest, CancelEscapeAndTheCloseBoxTakeTheOneCancelPath) {
  const std::vector<std::function<void()>> ways = {
      [&] { Dialog.Buttons()->button(QDialogButtonBox::Cancel)->click(); },
      [&] { QTest::keyClick(&Dialog, Qt::Key_Escape); },
      [&] { Dialog.close(); },
  };
  for (size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(i);
    Log.clear();
    EXPECT_EQ(Run(ways[i]), QDialog::Rejected);
    // One cancel entry for each way out: a close that also went through a second cancel path would
    // log it twice.
    EXPECT_EQ(Log, (std::vector<std::string>{"flush", "parse", "load", "cancel"}));
  }
  EXPECT_FALSE(Config.IsModified());
}

TEST_F(SettingsDialogTest, InvalidItemsAreNamedBeforeAnythingIsWritten) {
  Linux->Network().FindInterface("eth0")->VLANs().SetEntry(5, "10.5.0.1", 16);
  Linux->GenerateNetworkFiles();
  ASSERT_NE(ScriptText(*Linux).find("eth0.5"), std::string::npos);
  TModalAnswer no;
  TModalAnswer yes;
  const int result = Run([&] {
    // 300 is above 255, the largest part of an IPv4 address, so the field is refused.
    TInterfaceFramesTestAccess::Edit_VLAN_IP(*Dialog.Frame->VLANs()[0])->setText("10.5.0.300");
    Log.clear();
    // Armed before accept, because accept does not return until its question is answered.
    no.Arm(QMessageBox::No);
    Dialog.accept();
    // Back to the dialog, nothing written.
    EXPECT_TRUE(no.Seen);
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(Dialog.isVisible());
    yes.Arm(QMessageBox::Yes);
    Dialog.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "eth0.5: IP address \"10.5.0.300\" is no IPv4 address; eth0.5 keeps 10.5.0.1\n"
            "Save the other changes?");
  EXPECT_EQ(Log, (std::vector<std::string>{"save", "generate", "refresh"}));
  // The refused field falls back to its saved address with the /16 prefix, while the save itself
  // goes through.
  EXPECT_NE(ScriptText(*Linux).find("10.5.0.1/16"), std::string::npos);
  EXPECT_EQ(ScriptText(*Linux).find("10.5.0.300"), std::string::npos);
  ExpectScriptsParse(*Linux);
}

TEST_F(SettingsDialogTest, ADialogSeesWhatWasTypedInTheLinuxTab) {
  TLinuxFilesFrame files;
  Frame = &files;
  files.BuildFileTree();
  TLinuxFilesFrameTestAccess::TreeView_confList(files)->setCurrentItem(
      files.FindEntry("hostname")->GetNode());
  TLinuxFilesFrameTestAccess::Memo_conf(files)->setPlainText("rtu-typed");
  std::string seen;
  Run([&] {
    // Read while the dialog is still open, so the name can only have come from the steps of
    // opening it.
    seen = Linux->Network().HostName;
    Dialog.reject();
  });
  EXPECT_EQ(seen, "rtu-typed");
}

}  // namespace
}  // namespace qor::test
