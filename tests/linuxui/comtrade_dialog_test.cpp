#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cell_typing.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "fifo_guard.h"
#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/setup_bridge.h"
#include "linuxui/comtrade_dialog.h"
#include "linuxui/list_grid.h"
#include "linuxui_fixture.h"
#include "model/device.h"
#include "model/port.h"
#include "test_access.h"

namespace qor::test {
namespace {

using Col = TFrame_comtrade::TProviderCol;

class ComtradeDialogTest : public LinuxUITest {
 protected:
  ComtradeDialogTest() {
    Folder =
        std::filesystem::temp_directory_path() / ("linuxui_comtrade_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
  }
  ~ComtradeDialogTest() override { std::filesystem::remove_all(Folder); }

  Port* AddPort(const char* Ip, const char* Interface = "eth0") {
    Port* port = Config.InsertPortsSilent(nullptr, -1, 1);
    port->SetProtocol(prIec61850Down);
    port->SetCommunicationMode(3);
    TPortTcpIpConf tcp{};
    TcpIpConfSetIP(tcp, Ip);
    TcpIpConfSetPort(tcp, 102);
    port->SetTcpIp(tcp);
    port->InterfaceName = Interface;
    return port;
  }
  Device* AddDevice(const char* IED) {
    Device* device = Config.InsertDevicesSilent(nullptr, false, -1, 1);
    device->PortIndex = Config.GetPrtCount() - 1;
    device->SetInUse(true);
    device->Get61850Filter().IEDName = IED;
    return device;
  }
  // The ports' COMTRADE settings as the device files hold them.
  void WriteFiles() {
    WriteComtradeList(Config);
    Linux->Comtrade().Generate();
    Config.ClearModified();
  }
  std::string Files() {
    std::string text;
    for (TLinuxConfFile* file : Linux->GetFileList()->Items()) text += file->GetText();
    return text;
  }
  std::string ListFile() { return Linux->Comtrade().GetListFile().GetFile()->GetText(); }
  std::string SSHFile() { return Linux->Comtrade().GetSSHListFile().GetFile()->GetText(); }
  std::string WriteFile(const std::string& Name, const std::string& Text) {
    const std::string path = (Folder / Name).string();
    std::ofstream(path, std::ios::binary) << Text;
    return path;
  }

  TFrame_comtrade& Frame() { return *TComtradeDialogTestAccess::Frame_comtrade1(Dialog); }
  TQorGrid& Ports() { return *TComtradeDialogTestAccess::AdvStringGrid_Provider(Frame()); }
  TEditListGrid& Servers() { return *TComtradeDialogTestAccess::AdvStringGrid_Server(Frame()); }

  std::filesystem::path Folder;
  std::string Chosen;
  TScopedRegistration<TIdentityFileChooser> Chooser{&SetIdentityFileChooser,
                                                    [this](QWidget*) { return Chosen; }};
  TForm_Comtrade Dialog;
};

TEST_F(ComtradeDialogTest, WithoutIEC61850ClientsOneEmptyRowWithoutEditors) {
  AddPort("10.0.0.50");
  Config.GetPrt(Config.GetPrtCount() - 1)->SetProtocol(prIec60870Down);
  AddDevice("ied0");
  Dialog.show();
  EXPECT_EQ(Dialog.windowTitle(), "Comtrade");
  const char* headers[] = {
      "",       "Port",        "Device", "IED", "Port Comment", "Device Comment", "Provider IP",
      "IED IP", "Local folder"};
  for (int col = 0; col < Col::pcCount; ++col) EXPECT_EQ(Ports().CellText(col, 0), headers[col]);
  ASSERT_EQ(Ports().RowCount(), 2);
  for (int col = 0; col < Col::pcCount; ++col) {
    EXPECT_EQ(Ports().CellText(col, 1), "") << col;
    EXPECT_FALSE(Ports().CanEditCell(col, 1)) << col;
  }
  EXPECT_EQ(TComtradeDialogTestAccess::GroupBox_Ports(Frame())->title(), "Ports");
  EXPECT_EQ(TComtradeDialogTestAccess::GroupBox_Server(Frame())->title(), "Uploading to Server");
  EXPECT_EQ(TComtradeDialogTestAccess::GroupBox_Storage(Frame())->title(), "Local Storage");
  EXPECT_EQ(TComtradeDialogTestAccess::Button_ID(Frame())->text(), "Select Identity");
  EXPECT_EQ(TComtradeDialogTestAccess::Button_ID(Frame())->toolTip(),
            "SSH private key in OpenSSH format");
  EXPECT_EQ(TComtradeDialogTestAccess::Label_ID(Frame())->text(), "None");
  EXPECT_EQ(TComtradeDialogTestAccess::CheckBox_UseSD(Frame())->text(), "Use SD Card");
  EXPECT_EQ(TComtradeDialogTestAccess::CheckBox_DeleteOld(Frame())->text(), "Delete Old");
  EXPECT_EQ(Servers().CellText(2, 0), "Account");
  EXPECT_EQ(Servers().CellText(3, 0), "Server");
  EXPECT_EQ(Servers().CellText(4, 0), "Folder");
  Dialog.reject();
}

TEST_F(ComtradeDialogTest, PortsRowsShowTheDevicesAndAFolderUsedTwiceIsYellow) {
  Port* first = AddPort("10.0.0.50", "none0");
  first->SetComment("feeder 1");
  Device* device = AddDevice("IED_A");
  device->SetComment("bay 1");
  Port* second = AddPort("10.0.0.51");
  AddDevice("IED_B");
  AddPort("10.0.0.52");
  AddDevice("IED_C");
  first->ComtradeCollect = 1;
  first->ComtradeFolder = "ied1";
  second->ComtradeCollect = 1;
  second->ComtradeFolder = "ied1";
  WriteFiles();
  Dialog.show();
  ASSERT_EQ(Ports().RowCount(), 4);
  EXPECT_EQ(Ports().CellText(Col::pcCollect, 1), "[x]");
  EXPECT_EQ(Ports().CellText(Col::pcCollect, 3), "[ ]");
  EXPECT_EQ(Ports().CellText(Col::pcPort, 1), std::to_string(Config.GetPrtCount() - 2));
  EXPECT_EQ(Ports().CellText(Col::pcDevice, 2), std::to_string(Config.GetDevCount() - 1));
  EXPECT_EQ(Ports().CellText(Col::pcIED, 1), "IED_A");
  EXPECT_EQ(Ports().CellText(Col::pcPortComment, 1), "feeder 1");
  EXPECT_EQ(Ports().CellText(Col::pcDeviceComment, 1), "bay 1");
  EXPECT_EQ(Ports().CellText(Col::pcProviderIP, 1), "127.0.0.1:102");
  EXPECT_EQ(Ports().CellText(Col::pcProviderIP, 2),
            Linux->GetInterfaceHostAddress("eth0") + ":102");
  EXPECT_EQ(Ports().CellText(Col::pcIEDIP, 2), "10.0.0.51");
  // A port that does not collect shows the IED's name.
  EXPECT_EQ(Ports().CellText(Col::pcFolder, 3), "IED_C");
  EXPECT_EQ(CellBackground(Ports(), Col::pcFolder, 1), QColor(Qt::yellow));
  EXPECT_EQ(CellBackground(Ports(), Col::pcFolder, 2), QColor(Qt::yellow));
  EXPECT_NE(CellBackground(Ports(), Col::pcFolder, 3), QColor(Qt::yellow));

  OpenCell(Ports(), Col::pcFolder, 3);
  auto* combo = qobject_cast<QComboBox*>(Ports().ActiveEditor());
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->itemText(0), "IED_C");
  EXPECT_EQ(combo->itemText(1), "10.0.0.52");
  EXPECT_EQ(combo->itemText(2), "IED_C_10.0.0.52");
  EXPECT_EQ(combo->itemText(3), "10.0.0.52_IED_C");
  combo->activated(2);
  Ports().FinishEditing();
  Ports().OnClickCell(3, Col::pcCollect);
  TypeCell(Ports(), Col::pcFolder, 2, "ied2");
  EXPECT_NE(CellBackground(Ports(), Col::pcFolder, 1), QColor(Qt::yellow));

  Dialog.accept();
  EXPECT_TRUE(Config.IsModified());
  EXPECT_EQ(ListFile(), "127.0.0.1,102,10.0.0.50,ied1\r\n" +
                            Linux->GetInterfaceHostAddress("eth0") + ",102,10.0.0.51,ied2\r\n" +
                            Linux->GetInterfaceHostAddress("eth0") +
                            ",102,10.0.0.52,IED_C_10.0.0.52\r\n");
}

TEST_F(ComtradeDialogTest, TheLaterRowOfASharedPortWins) {
  Port* port = AddPort("10.0.0.50");
  AddDevice("IED_A");
  AddDevice("IED_B");
  WriteFiles();
  Dialog.show();
  Ports().OnClickCell(1, Col::pcCollect);
  TypeCell(Ports(), Col::pcFolder, 1, "first");
  Ports().OnClickCell(2, Col::pcCollect);
  TypeCell(Ports(), Col::pcFolder, 2, "second");
  Dialog.accept();
  EXPECT_EQ(port->ComtradeCollect, 1);
  EXPECT_EQ(port->ComtradeFolder, "second");
}

TEST_F(ComtradeDialogTest, ServerRowsAndStorageAreSavedOrNamed) {
  Dialog.show();
  TypeCell(Servers(), 2, 1, " up ");
  TypeCell(Servers(), 3, 1, "archive.example");
  TypeCell(Servers(), 4, 2, "/only");
  TypeCell(Servers(), 2, 3, "a b");
  TypeCell(Servers(), 3, 3, "srv");
  TypeCell(Servers(), 4, 3, "/f");
  TypeCell(Servers(), 2, 4, "-oProxyCommand=x");
  TypeCell(Servers(), 3, 4, "srv");
  EXPECT_EQ(Servers().RowCount(), 6);
  EXPECT_EQ(CellBackground(Servers(), 2, 3), cInvalidColor);
  EXPECT_EQ(CellBackground(Servers(), 2, 4), cInvalidColor);
  EXPECT_NE(CellBackground(Servers(), 2, 1), cInvalidColor);
  TComtradeDialogTestAccess::CheckBox_UseSD(Frame())->setChecked(true);
  TComtradeDialogTestAccess::CheckBox_DeleteOld(Frame())->setChecked(true);
  const int size = Linux->Comtrade().GetSettings().IEDFilesSizeMax;
  TComtradeDialogTestAccess::Edit_IEDMaxSize(Frame())->setText("32001");
  EXPECT_EQ(GetTag(TComtradeDialogTestAccess::Edit_IEDMaxSize(Frame())), -1);

  const std::string before = Files();
  TModalAnswer no;
  no.Arm(QMessageBox::No);
  Dialog.accept();
  EXPECT_TRUE(Dialog.isVisible());
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "Server row 2: Account \"\" is empty; the new row is not added\n"
            "Server row 2: Server \"\" is empty; the new row is not added\n"
            "Server row 3: Account \"a b\" is no user name (letters, digits, \".\", \"_\" and "
            "\"-\"); the new row is not added\n"
            "Server row 4: Account \"-oProxyCommand=x\" is no user name (letters, digits, \".\", "
            "\"_\" and \"-\"); the new row is not added\n"
            "max size for IED (MB) \"32001\" is no whole number in 0..32000; " +
                std::to_string(size) +
                " is kept\n"
                "Save the other changes?");
  EXPECT_EQ(Files(), before);
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(SSHFile(), "up,archive.example,\r\n");
  const TLinuxConf_Comtrade_settings& settings = Linux->Comtrade().GetSettings();
  EXPECT_EQ(settings.FilesPath, "/mnt/COMTRADE");
  EXPECT_TRUE(settings.DeleteOldest);
  EXPECT_EQ(settings.IEDFilesSizeMax, size);
  ExpectShellParses(Linux->Comtrade().GetSettings().GetFile()->Lines(), "comtraded");

  Dialog.show();
  EXPECT_TRUE(TComtradeDialogTestAccess::CheckBox_UseSD(Frame())->isChecked());
  EXPECT_EQ(TComtradeDialogTestAccess::Edit_IEDMaxSize(Frame())->text(), QString::number(size));
  TComtradeDialogTestAccess::CheckBox_UseSD(Frame())->setChecked(false);
  Dialog.accept();
  EXPECT_EQ(Linux->Comtrade().GetSettings().FilesPath, "/COMTRADE");
}

TEST_F(ComtradeDialogTest, TheIdentityIsReadOnlyFromASmallRegularFile) {
  Dialog.show();
  const std::string fifo = (Folder / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large =
      WriteFile("large", std::string(TFrame_comtrade::kMaxIdentitySize + 1, 'k'));
  for (const std::string& path : {fifo, large, Folder.string()}) {
    SCOPED_TRACE(path);
    Chosen = path;
    TModalAnswer box;
    box.Arm(QMessageBox::Ok);
    TFifoGuard guard(fifo);
    TComtradeDialogTestAccess::Button_ID(Frame())->click();
    EXPECT_FALSE(guard.Release()) << "the dialog waited for a writer of the FIFO";
    EXPECT_TRUE(box.Seen);
    EXPECT_NE(box.Text.toStdString().find(path), std::string::npos) << box.Text.toStdString();
    EXPECT_TRUE(Frame().Identity().empty());
    EXPECT_EQ(TComtradeDialogTestAccess::Label_ID(Frame())->text(), "None");
  }
  // Nothing chosen: nothing changes.
  Chosen.clear();
  TComtradeDialogTestAccess::Button_ID(Frame())->click();
  EXPECT_EQ(TComtradeDialogTestAccess::Label_ID(Frame())->text(), "None");

  Chosen = WriteFile(
      "id", "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n");
  TComtradeDialogTestAccess::Button_ID(Frame())->click();
  EXPECT_EQ(TComtradeDialogTestAccess::Label_ID(Frame())->text(), "/etc/comtrade_id");
  // The key's text is shown nowhere in the dialog.
  for (QLabel* label : Dialog.findChildren<QLabel*>()) EXPECT_EQ(label->text().indexOf("AAAA"), -1);
  Dialog.accept();
  EXPECT_EQ(
      Linux->Comtrade().GetIdFile()->Lines(),
      (TLines{"-----BEGIN OPENSSH PRIVATE KEY-----", "AAAA", "-----END OPENSSH PRIVATE KEY-----"}));
  Dialog.show();
  EXPECT_EQ(TComtradeDialogTestAccess::Label_ID(Frame())->text(), "/etc/comtrade_id");
  Dialog.reject();
}

TEST_F(ComtradeDialogTest, AHostileFolderReachesNoFileAndCancelLeavesEveryFile) {
  Port* port = AddPort("10.0.0.50");
  AddDevice("IED_A");
  port->ComtradeCollect = 1;
  port->ComtradeFolder = "ied1";
  WriteFiles();
  const std::string before = Files();
  Dialog.show();
  TypeCell(Ports(), Col::pcFolder, 1, "/x$(reboot)");
  TypeCell(Servers(), 2, 1, "up");
  TComtradeDialogTestAccess::CheckBox_UseSD(Frame())->setChecked(true);
  Dialog.reject();
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(Config.IsModified());

  Dialog.show();
  TypeCell(Ports(), Col::pcFolder, 1, "/x$(reboot)");
  EXPECT_EQ(CellBackground(Ports(), Col::pcFolder, 1), cInvalidColor);
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_EQ(yes.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "Ports row 1 (IED_A): Local folder \"/x$(reboot)\" holds a quote, \"$\", a backquote, "
            "a backslash, \"..\" or a control character; the port keeps ied1\n"
            "Save the other changes?");
  EXPECT_EQ(Files().find("reboot"), std::string::npos);
  EXPECT_EQ(port->ComtradeCollect, 1);
  EXPECT_EQ(port->ComtradeFolder, "ied1");
  EXPECT_NE(ListFile().find(",ied1\r\n"), std::string::npos) << ListFile();
}

// What the upload list's reader cannot take safely (its separator, a quote, what a shell acts
// on, no user name, no address) is refused and named; the saved row keeps what it held, a new
// row is not added, and the list file stays as it was.
TEST_F(ComtradeDialogTest, HostileServerCellsAreNamedAndKeepTheSavedRow) {
  auto entry = std::make_unique<TLinuxConf_ComtradeSSH_data>();
  entry->Account = "up";
  entry->Server = "archive.example";
  entry->Folder = "/srv/comtrade";
  Linux->Comtrade().GetSSHList().Add(std::move(entry));
  WriteFiles();
  const std::string saved = SSHFile();
  ASSERT_EQ(saved, "up,archive.example,/srv/comtrade\r\n");
  const std::string kept = "the row keeps Account up, Server archive.example, Folder /srv/comtrade";
  // clang-format off
  struct Case { int Col; const char* Text; std::string Why; };
  const Case cases[] = {
      {2, "root;reboot",          "is no user name (letters, digits, \".\", \"_\" and \"-\")"},
      {2, "-oProxyCommand=x",     "is no user name (letters, digits, \".\", \"_\" and \"-\")"},
      {3, "300.1.1.1",            "is no IPv4 address or host name"},
      {3, "srv;reboot",           "is no IPv4 address or host name"},
      {4, "/data $(id);rm -rf /", "holds \"$\""},
      {4, "/data;reboot",         "holds \";\""},
      {4, "/a,b",                 "holds \",\", the list's separator"},
      {4, "/a\"b",                "holds a quote"},
      {4, "/a`id`",               "holds a quote"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Dialog.show();
    TypeCell(Servers(), c.Col, 1, c.Text);
    EXPECT_EQ(CellBackground(Servers(), c.Col, 1), cInvalidColor);
    // The same in a new row, with its other key cell filled in.
    TypeCell(Servers(), c.Col, 2, c.Text);
    TypeCell(Servers(), c.Col == 2 ? 3 : 2, 2, c.Col == 2 ? "srv" : "up");
    if (c.Col == 4) TypeCell(Servers(), 3, 2, "srv");
    const std::string header = Servers().CellText(c.Col, 0);
    const std::string typed = " \"" + std::string(c.Text) + "\" ";
    TModalAnswer no;
    no.Arm(QMessageBox::No);
    Dialog.accept();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(no.Text.toStdString(),
              "These values are invalid and are not saved:\n"
              "Server row 1: " +
                  header + typed + c.Why + "; " + kept +
                  "\n"
                  "Server row 2: " +
                  header + typed + c.Why +
                  "; the new row is not added\n"
                  "Save the other changes?");
    TModalAnswer yes;
    yes.Arm(QMessageBox::Yes);
    Dialog.accept();
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(SSHFile(), saved);
  }
}

// A port that starts collecting with a refused folder does not start; the one that collected goes
// on with its saved folder.
TEST_F(ComtradeDialogTest, ANewSourceWithARefusedFolderIsNotAdded) {
  Port* port = AddPort("10.0.0.50");
  AddDevice("IED_A");
  WriteFiles();
  const std::string before = Files() + ListFile();
  Dialog.show();
  Ports().OnClickCell(1, Col::pcCollect);
  EXPECT_NE(CellBackground(Ports(), Col::pcFolder, 1), cInvalidColor);
  TypeCell(Ports(), Col::pcFolder, 1, "../up");
  EXPECT_EQ(CellBackground(Ports(), Col::pcFolder, 1), cInvalidColor);
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_NE(yes.Text.toStdString().find(
                "Ports row 1 (IED_A): Local folder \"../up\" holds a quote, \"$\", a backquote, a "
                "backslash, \"..\" or a control character; the new source is not added\n"),
            std::string::npos)
      << yes.Text.toStdString();
  EXPECT_EQ(port->ComtradeCollect, 0);
  EXPECT_EQ(Files() + ListFile(), before);
}

// What the files hold that the dialog would refuse as typed is shown as read and kept; where the
// generator cannot write it back, OK says so even with nothing typed.
TEST_F(ComtradeDialogTest, ValuesReadFromTheFilesAreKeptOrNamed) {
  Port* port = AddPort("10.0.0.50");
  AddDevice("IED_A");
  port->ComtradeCollect = 1;
  port->ComtradeFolder = "ied1";
  WriteFiles();
  TLinuxConf_Comtrade& comtrade = Linux->Comtrade();
  comtrade.GetListFile().GetFile()->SetText(Linux->GetInterfaceHostAddress("eth0") +
                                            ",102,10.0.0.50,ied$1\n");
  comtrade.GetSSHListFile().GetFile()->SetText("a b,srv,/f\nup,archive.example,/srv\n");
  TLines settings = comtrade.GetSettings().GetFile()->Lines();
  SetValue(settings, "IED_FILES_SIZE_MAX", "50000");
  comtrade.GetSettings().GetFile()->AssignLines(settings);
  Dialog.show();
  EXPECT_EQ(Ports().CellText(Col::pcFolder, 1), "ied$1");
  EXPECT_EQ(CellBackground(Ports(), Col::pcFolder, 1), cInvalidColor);
  EXPECT_EQ(Servers().Cell(2, 1), "a b");
  EXPECT_NE(CellBackground(Servers(), 2, 1), cInvalidColor);
  EXPECT_EQ(TComtradeDialogTestAccess::Edit_IEDMaxSize(Frame())->text(), "50000");
  EXPECT_EQ(GetTag(TComtradeDialogTestAccess::Edit_IEDMaxSize(Frame())), 1);
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Dialog.accept();
  EXPECT_EQ(
      yes.Text.toStdString(),
      "These values are invalid and are not saved:\n"
      "Server \"a b\" at \"srv\" as read: an account or server that is empty, holds a blank "
      "or starts with \"-\" is left out of comtradessh.conf\n"
      "Ports row 1 (IED_A): Local folder \"ied$1\" as read holds a quote, \"$\", a backquote, "
      "a backslash, \"..\" or a control character; comtrade.conf leaves the port out\n"
      "Save the other changes?");
  EXPECT_EQ(SSHFile(), "up,archive.example,/srv\r\n");
  EXPECT_EQ(comtrade.GetSettings().IEDFilesSizeMax, 50000);
}

}  // namespace
}  // namespace qor::test
