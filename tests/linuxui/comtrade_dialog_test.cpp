#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "cell_typing.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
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
            "Server 2: /only\n"
            "Server 3: a b srv /f\n"
            "Server 4: -oProxyCommand=x srv\n"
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
    QElapsedTimer clock;
    clock.start();
    TComtradeDialogTestAccess::Button_ID(Frame())->click();
    EXPECT_LT(clock.elapsed(), 5000);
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
            "Local folder of IED_A: /x$(reboot)\n"
            "Save the other changes?");
  EXPECT_EQ(Files().find("reboot"), std::string::npos);
}

}  // namespace
}  // namespace qor::test
