/*
 * Runs the network settings dialog modally over a generated Linux configuration and checks what
 * its controls show, what OK saves and what Cancel leaves alone. A test prepares the settings,
 * regenerates the files, then hands Run or RunOK a callback that works the controls while exec()
 * blocks. Afterwards it compares the settings objects, the general settings and the text of the
 * generated files with what was typed. Callbacks that answer a further modal window have to be set
 * up before the step that opens it, because that step does not return until the window closes. One
 * separate test opens the same dialog from the editor's menu and from the Linux files frame.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cell_typing.h"
#include "editor/form/editor_form.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "editor/modal_answer.h"
#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/network_interfaces.h"
#include "linuxui/bridge_frames.h"
#include "linuxui/interface_frames.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/list_grid.h"
#include "linuxui/nat_grid.h"
#include "linuxui/network_settings_dialog.h"
#include "linuxui/serial_frames.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/virtual_frames.h"
#include "linuxui_fixture.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "scoped_registration.h"
#include "test_access.h"

namespace qor::test {
namespace {

// The dialog over the fixture's configuration (a product with virtual and serial interfaces).
class NetworkDialogTest : public LinuxUITest {
 protected:
  // The starting point of the fixture tests: setup version 4, automatic firewall mode and files
  // that match both. A test that needs another version or mode sets it in its own body, and calls
  // Generate again where it compares file text.
  NetworkDialogTest() {
    Config.GetGeneralConf().SetSetupVer(4);
    Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
    Generate();
  }

  // Brings the file texts in line with the settings objects. Call it after changing settings
  // directly and before taking a "before" copy; otherwise the comparison after OK would also show
  // the test's own preparation as a difference.
  void Generate() {
    Linux->GenerateNetworkFiles();
    Linux->GenerateFirewallScript();
    Linux->GenerateQorConfFiles();
  }

  // Looks the frame up on each call, so lambdas written before the dialog is shown can use F() and
  // still reach the frame that exists when they run.
  TNetSettingsFrame& F() { return *TNetworkSettingsDialogTestAccess::NetSettingsFrame1(Dialog); }

  // Shows the dialog modally, runs Action inside it and returns the dialog's result.
  int Run(std::function<void()> Action) {
    // Registered before exec(), which blocks until the dialog closes. Action therefore has to end
    // the dialog itself, by accept, reject or an equivalent, or exec() does not return.
    WhenModal([Action](QWidget*) { Action(); });
    return Dialog.exec();
  }
  // Runs Action and then presses OK for it. If values are invalid the dialog asks a question
  // inside accept(), so Action must have armed a Yes answer by then. A failed ASSERT inside Action
  // leaves just that lambda, so accept() still runs.
  int RunOK(std::function<void()> Action = [] {}) {
    return Run([&] {
      Action();
      Dialog.accept();
    });
  }

  Port* AddServer(int TcpPort, const char* Interface) {
    Port* port = Config.InsertPortsSilent(nullptr, -1, 1);
    port->SetProtocol(2);
    port->SetCommunicationMode(5);
    TPortTcpIpConf tcp{};
    TcpIpConfSetIP(tcp, "0.0.0.0");
    // The cast drops anything above 16 bits, so callers must pass a port number in 0..65535.
    TcpIpConfSetPort(tcp, static_cast<uint16_t>(TcpPort));
    port->SetTcpIp(tcp);
    port->InterfaceName = Interface;
    return port;
  }

  // Tab captions from left to right, so that comparing with a list checks the order of the pages
  // as well as their presence.
  std::vector<std::string> TabTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < TNetworkSettingsDialogTestAccess::PageControl1(F())->count(); ++i)
      texts.push_back(
          TNetworkSettingsDialogTestAccess::PageControl1(F())->tabText(i).toStdString());
    return texts;
  }

  // Dereferences the search result directly: the configuration must contain eth0.
  TLinuxConf_Network_ethX& Eth0() { return *Net().FindInterface("eth0"); }

  // Path and text of every file of the Linux settings.
  std::map<std::string, std::string> Files() const {
    // Keyed by path, so two snapshots compare equal whatever the order of the file list, and a
    // file added or lost shows as a difference just as changed text does.
    std::map<std::string, std::string> files;
    for (TLinuxConfFile* file : Linux->GetFileList()->Items())
      files[file->GetPath()] = file->GetText();
    return files;
  }

  // Compares whole lines. A line with extra text before or after Line does not count, unlike a
  // search with find() in the file's text.
  static bool HasFileLine(const TLinuxConfFile* File, const std::string& Line) {
    return std::find(File->Lines().begin(), File->Lines().end(), Line) != File->Lines().end();
  }
  const TLinuxConfFile* QorConf() const { return Linux->GetRootFile(TLinuxConf::rfQorConf); }

  void ExpectFirewallParses() const { ExpectShellParses(*Linux->GetFirewallScript()); }

  // Built before the constructor body runs, thus before the setup version and mode are set, so the
  // dialog has to load its controls when shown. Several tests run this one instance repeatedly and
  // rely on each showing starting from the current settings. As a member of the derived class it
  // is destroyed before the base fixture's members.
  TNetworkSettingsForm Dialog;
};

TEST_F(NetworkDialogTest, ShowLoadsTheControlsAndAnUnchangedOKKeepsTheSettings) {
  Net().HostName = "rtu1";
  Net().Domain = "plant.local";
  // This address counts as no gateway. The dialog shows it as a ticked modem box with the address
  // field disabled, and OK stores an empty string without marking the configuration as modified.
  Net().DefaultGateway = "0.0.0.0";
  Net().NameServers.clear();
  Net().StaticHosts = {"192.168.1.1 gateway", "10.0.0.7 hist hist.plant.local"};
  Net().DHCPLeaseMax = "";
  Net().ManagementInterfaces = {"eth0"};
  Net().ManagementAccess.clear();
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeDefault);
  Generate();
  // Taken after Generate, so that a difference after OK can come from the dialog alone.
  const std::string hostsBefore = Net().Hosts()->GetText();
  const std::string qorConfBefore = QorConf()->GetText();
  // The preparation above may have set the modified flag; it is cleared here so that the check
  // after OK reports on the dialog's own work.
  Config.ClearModified();

  const int result = RunOK([&] {
    EXPECT_EQ(Dialog.windowTitle(), "TCP/IP Settings");
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::PageControl1(F())->currentWidget(),
              TNetworkSettingsDialogTestAccess::TabSheet_Global(F()));
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Global", "eth0", "eth1", "eth2", "br0",
                                                    "virtual", "serial"}));
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::HostnameEdit(F())->text(), "rtu1");
    EXPECT_TRUE(TNetworkSettingsDialogTestAccess::CheckBox_UseGPRSModem(F())->isChecked());
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::Edit_GWIP(F())->isEnabled());
    // An empty name server list is shown as "use the provider's servers", which also disables the
    // grid.
    EXPECT_TRUE(TNetworkSettingsDialogTestAccess::UseISPNameserversCheckBox(F())->isChecked());
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::NameServersGrid(F())->isEnabled());
    // The header and the entry row.
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::NameServersGrid(F())->RowCount(), 2);
    // Mode 1 shows no mode and no automatic settings.
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::RadioButton_FW_Automatic(F())->isChecked());
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::RadioButton_FW_Manual(F())->isChecked());
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::RadioButton_FW_OFF(F())->isChecked());
    EXPECT_TRUE(TNetworkSettingsDialogTestAccess::Panel_Automatic(F())->isHidden());
    // An empty lease count is displayed as 1000. The number is for display: the check after OK
    // expects the setting to be empty still.
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::Edit_MaxLeaseCount0(F())->Value(), 1000);
    const TEditListGrid& hosts = *TNetworkSettingsDialogTestAccess::StaticHostsGrid(F());
    // Four rows are the header, two hosts and the empty entry row at the end. Cells are addressed
    // column first, then row: CellText(2, 2) is the IP of the second host.
    ASSERT_EQ(hosts.RowCount(), 4);
    EXPECT_EQ(hosts.CellText(2, 0), "IP");
    EXPECT_EQ(hosts.CellText(3, 0), "Name");
    EXPECT_EQ(hosts.CellText(0, 1), "1.");
    EXPECT_EQ(hosts.CellText(2, 2), "10.0.0.7");
    // The name cell takes everything after the address, so aliases stay together with the first
    // name and are written back with it.
    EXPECT_EQ(hosts.CellText(3, 2), "hist hist.plant.local");
    // The entry row has no number until something is typed into it.
    EXPECT_EQ(hosts.CellText(0, 3), "");
    // The height counts rows without the header: two hosts and the entry row make 3.
    EXPECT_EQ(hosts.height(), GridHeightForRows(hosts, 3));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  // Nothing was changed: nothing is saved, and mode 1, which ticks no mode, stays.
  EXPECT_FALSE(Config.IsModified());
  EXPECT_EQ(Net().DefaultGateway, "");
  EXPECT_TRUE(Net().NameServers.empty());
  EXPECT_EQ(Linux->GetFirewallScript()->GetMode(), TLinuxConfFile::kModeDefault);
  EXPECT_EQ(QorConf()->GetText(), qorConfBefore);
  EXPECT_EQ(Net().Hosts()->GetText(), hostsBefore);
  // A lease count read as none stays none until one is typed; so does a management interface's
  // list, which shows the interface's network.
  EXPECT_EQ(Net().DHCPLeaseMax, "");
  EXPECT_EQ(Net().ManagementInterfaces, TLines{"eth0"});
  EXPECT_EQ(GetValue(Net().ManagementAccess, "eth0"), "");
  EXPECT_EQ(Net().HostName, "rtu1");
  ExpectScriptsParse(*Linux);
}

TEST_F(NetworkDialogTest, MoreThan199HostsAndNameServersSurviveAnUnchangedOK) {
  // A host with an alias, placed first, so the long list also covers a line with more than two
  // words.
  TLines hosts{"10.0.0.5 scada scada.local"};
  TLines servers;
  for (int i = 0; i < 250; ++i) {
    hosts.push_back("10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1) + " h" +
                    std::to_string(i));
    servers.push_back("10.2." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1));
  }
  Net().StaticHosts = hosts;
  Net().NameServers = servers;
  Generate();
  const std::string hostsBefore = Net().Hosts()->GetText();
  // Makes sure the alias line is in the file to begin with. Without this, two texts that both lack
  // it would compare equal below.
  ASSERT_TRUE(HasFileLine(Net().Hosts(), "10.0.0.5 scada scada.local")) << hostsBefore;
  const std::string resolvBefore = Net().ResolvConf()->GetText();
  RunOK([&] {
    // Stored name servers leave the provider box unticked, so the grid's contents are what OK
    // saves.
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::UseISPNameserversCheckBox(F())->isChecked());
  });
  EXPECT_EQ(Net().Hosts()->GetText(), hostsBefore);
  EXPECT_EQ(Net().ResolvConf()->GetText(), resolvBefore);
  // Checks the list itself as well as the file text, so neither a lost entry nor a changed order
  // goes unnoticed.
  EXPECT_EQ(Net().NameServers, servers);
}

TEST_F(NetworkDialogTest, DNSGridsGrowAndShrinkAsEditsEnd) {
  Net().NameServers.clear();
  Generate();
  Run([&] {
    TEditListGrid& grid = *TNetworkSettingsDialogTestAccess::NameServersGrid(F());
    // The grid is disabled while the provider's servers are used, so the box is unticked before
    // any cell is typed into.
    TNetworkSettingsDialogTestAccess::UseISPNameserversCheckBox(F())->setChecked(false);
    EXPECT_TRUE(grid.isEnabled());
    TypeCell(grid, 2, 1, "8.8.8.8");
    EXPECT_EQ(grid.RowCount(), 3);
    // Three octets are no IPv4 address. The row is kept and the grid still grows, but the cell is
    // coloured as invalid instead of being refused.
    TypeCell(grid, 2, 2, "1.1.1");
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(CellBackground(grid, 2, 2), cInvalidColor);
    EXPECT_EQ(grid.CellText(0, 2), "2.");
    // A row emptied goes.
    TypeCell(grid, 2, 1, "");
    EXPECT_EQ(grid.RowCount(), 3);
    // The rows below move up: 1.1.1 was in row 2 and is now in row 1.
    EXPECT_EQ(grid.CellText(2, 1), "1.1.1");
    // Corrects the invalid address, so that accept() below has nothing to ask about.
    TypeCell(grid, 2, 1, "1.1.1.1");
    EXPECT_EQ(grid.height(), GridHeightForRows(grid, 2));
    Dialog.accept();
  });
  EXPECT_EQ(Net().NameServers, (TLines{"1.1.1.1"}));
  EXPECT_NE(Net().ResolvConf()->GetText().find("nameserver 1.1.1.1"), std::string::npos);
}

// A host whose name is cleared keeps its row and is named; a new row with an address and no name
// stays on screen, named and not added.
TEST_F(NetworkDialogTest, AStaticHostWithoutANameIsNamedAndKeepsItsRow) {
  Net().StaticHosts = {"192.168.1.1 gateway"};
  Generate();
  const std::string hostsBefore = Net().Hosts()->GetText();
  // Two answers for two attempts: No returns to the open dialog and lets the test check that it
  // stays, Yes then closes it.
  TModalAnswer no;
  TModalAnswer yes;
  Run([&] {
    // Qt gives keyboard focus to widgets of the active window, and the key steps below move the
    // focus from one cell editor to the next.
    Dialog.activateWindow();
    TEditListGrid& grid = *TNetworkSettingsDialogTestAccess::StaticHostsGrid(F());
    // The host loses its name but still has an address, so the row is not treated as emptied:
    // header, host and entry row remain, 3 in all.
    TypeCell(grid, 3, 1, "");
    EXPECT_EQ(grid.RowCount(), 3);
    // Address, Tab, Enter in the entry row.
    OpenCell(grid, 2, 2);
    ASSERT_NE(EditorLine(grid), nullptr);
    QTest::keyClicks(EditorLine(grid), "10.0.0.8");
    // Tab ends editing of the address and opens the name cell, column 3, in the same row. That is
    // why the editor is looked up and checked again afterwards rather than kept in a variable.
    QTest::keyClick(EditorLine(grid), Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_NE(EditorLine(grid), nullptr);
    EXPECT_EQ(grid.EditCol(), 3);
    // Enter with an empty name still ends the edit. The address alone makes this a row of its own,
    // so a new entry row follows and the count becomes 4.
    QTest::keyClick(EditorLine(grid), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.CellText(2, 2), "10.0.0.8");
    // Armed before accept(), since the question opens inside that call and blocks it.
    no.Arm(QMessageBox::No);
    Dialog.accept();
    EXPECT_TRUE(Dialog.isVisible());
    yes.Arm(QMessageBox::Yes);
    Dialog.accept();
  });
  // The two rows are treated differently: row 1 came from the settings and falls back to its old
  // address and name, while row 2 was typed in this session and has nothing to fall back to.
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "Static host row 1: Name \"\" is empty; the row keeps IP 192.168.1.1, Name gateway\n"
            "Static host row 2: Name \"\" is empty; the new row is not added\n"
            "Save the other changes?");
  // Even after Yes the hosts file is the same, because neither faulty row contributed a change.
  EXPECT_EQ(Net().Hosts()->GetText(), hostsBefore);
}

TEST_F(NetworkDialogTest, OldSetupVersionsTakeEth0AndTheGatewayFromTheGeneralSettings) {
  TGeneralConf& general = Config.GetGeneralConf();
  // The constructor set version 4. With version 3 the dialog takes eth0's address, mask and the
  // gateway from the general settings, which are filled in below.
  general.StoreSetupVer(3);
  general.IpAddress = "10.3.0. 5";
  general.NetMaskBitCount = 16;
  general.SetGatewayAddress("10.3.0.1");
  Run([&] {
    TFrame_InterfaceConfig* eth0 = F().EthernetFrames().at(0);
    EXPECT_EQ(TInterfaceFramesTestAccess::Edit_IP(*eth0)->text(), "10.3.0.5");
    EXPECT_EQ(TInterfaceFramesTestAccess::Edit_Mask(*eth0)->Text(), "16");
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::Edit_GWIP(F())->text(), "10.3.0.1");
    // A gateway address is present, so the modem box is unticked, the opposite of the case with
    // 0.0.0.0.
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::CheckBox_UseGPRSModem(F())->isChecked());
    Dialog.reject();
  });
}

TEST_F(NetworkDialogTest, AnAddressTypedWithAPrefixReachesTheGeneralSettings) {
  // Cleared first, so that finding it set after OK proves that saving eth0's address sets it.
  Config.GetGeneralConf().SetIpConfigured(false);
  RunOK([&] {
    TFrame_InterfaceConfig* eth0 = F().EthernetFrames().at(0);
    TInterfaceFramesTestAccess::Edit_IP(*eth0)->setText("10.0.0.5/16");
    // A ticked modem box means that there is no default gateway, so it is unticked before the
    // gateway is typed.
    TNetworkSettingsDialogTestAccess::CheckBox_UseGPRSModem(F())->setChecked(false);
    TNetworkSettingsDialogTestAccess::Edit_GWIP(F())->setText("10.0.0.1");
  });
  EXPECT_TRUE(HasLine(*Linux, "ip address add dev eth0 local 10.0.0.5/16")) << ScriptText(*Linux);
  const TGeneralConf& general = Config.GetGeneralConf();
  EXPECT_EQ(general.IpAddress, "10.0.0.5");
  EXPECT_EQ(general.NetMaskBitCount, 16);
  // Configured as the device's own, so that the device image keeps it.
  EXPECT_TRUE(general.IsIpConfigured());
  EXPECT_EQ(general.GetGatewayAddress(), "10.0.0.1");
  ExpectScriptsParse(*Linux);
}

TEST_F(NetworkDialogTest, ManagementAddressesFollowTheDefaultNetworkUntilTyped) {
  Eth0().SetAddress("192.168.1.10/24");
  TLinuxConf_Network_ethX* eth1 = Net().FindInterface("eth1");
  ASSERT_NE(eth1, nullptr);
  eth1->SetAddress("10.20.0.1/16");
  eth1->Enabled = true;
  Net().ManagementInterfaces = {"eth0"};
  Net().ManagementAccess.clear();
  Generate();
  RunOK([&] {
    QLineEdit* edit = TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F());
    // The default network shows in grey.
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // Reads the palette at each call, so the same lambda can be asked again after each change of
    // the text.
    auto isGrey = [&] { return edit->palette().color(QPalette::Text) == grey; };
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::Panel_Automatic(F())->isHidden());
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::ComboBox_Interface1(F())->currentText(), "eth0");
    EXPECT_EQ(edit->text(), "192.168.1.0/24");
    EXPECT_TRUE(isGrey());
    edit->setText("192.168.1.7");
    EXPECT_FALSE(isGrey());
    // Typing exactly the default network turns the text grey again: the colour depends on whether
    // the text equals the default, not on who entered it.
    edit->setText("192.168.1.0/24");
    EXPECT_TRUE(isGrey());
    edit->setText("");
    // The focus event is sent by hand because setText alone does not leave the field. Leaving it
    // empty brings the default network back.
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(edit, &leave);
    EXPECT_EQ(edit->text(), "192.168.1.0/24");
    EXPECT_TRUE(isGrey());
    TNetworkSettingsDialogTestAccess::ComboBox_Interface1(F())->setEditText("eth1");
    EXPECT_EQ(edit->text(), "10.20.0.0/16");
    // The combos offer the valid names, each without the other's choice.
    TNetworkSettingsDialogTestAccess::ComboBox_Interface2(F())->setEditText("eth0");
    // Called directly in place of opening the list. It fills the first combo's items, leaving out
    // eth0, which the second combo has just taken.
    F().ComboBox_Interface1DropDown();
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::ComboBox_Interface1(F())->findText("eth0"), -1);
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::ComboBox_Interface1(F())->itemText(0), "any");
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::ComboBox_Interface2(F())->findText("any"), -1);
    EXPECT_NE(TNetworkSettingsDialogTestAccess::ComboBox_Interface2(F())->findText("virtual0"), 0);
    TNetworkSettingsDialogTestAccess::Edit_ManagementIP2(F())->setText("192.168.1.9,10.9.0.0/16");
    // One stray word after a good network makes the whole text invalid, and the background shows
    // it at once. The text is put right below, so OK asks no question.
    TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F())->setText("10.20.0.0/16 x");
    EXPECT_EQ(
        TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F())->palette().color(QPalette::Base),
        cInvalidColor);
    TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F())->setText("10.20.0.0/16");
  });
  EXPECT_EQ(Net().ManagementInterfaces, (TLines{"eth1", "eth0"}));
  // The first pair is saved with its network written out, although that equals eth1's default.
  // Lists with several entries are kept as typed, separated by a comma.
  EXPECT_EQ(Net().ManagementAccess, (TLines{"eth1=10.20.0.0/16", "eth0=192.168.1.9,10.9.0.0/16"}));

  // "any" first: the second pair is off and not saved.
  RunOK([&] {
    // Second showing of the same dialog: the fields are loaded from what the first OK saved.
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::Edit_ManagementIP2(F())->text(),
              "192.168.1.9,10.9.0.0/16");
    TNetworkSettingsDialogTestAccess::ComboBox_Interface1(F())->setEditText("any");
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::ComboBox_Interface2(F())->isEnabled());
  });
  EXPECT_EQ(Net().ManagementInterfaces, (TLines{"any"}));
  EXPECT_EQ(GetValue(Net().ManagementAccess, "eth0"), "");
  // The address of the dropped pair must be gone from the firewall script too, not just from the
  // settings.
  EXPECT_EQ(Linux->GetFirewallScript()->GetText().find("192.168.1.9"), std::string::npos);
}

TEST_F(NetworkDialogTest, WANSelectionTicksTheNamedInterfaces) {
  RunOK([&] {
    // A dash stands for no interface. Together with a real name it is dropped: opening the list
    // leaves eth0 ticked and rewrites the text as "eth0".
    TNetworkSettingsDialogTestAccess::ComboBox_WANInterface(F())->setText("-, eth0");
    F().ComboBox_WANInterfaceDropDown();
    QListWidget& list = *TNetworkSettingsDialogTestAccess::CheckListBox_WANif(F());
    std::vector<std::string> items;
    for (int i = 0; i < list.count(); ++i) items.push_back(list.item(i)->text().toStdString());
    // Ethernet interfaces and bridges are offered in alphabetical order, so br0 is item 0 and eth0
    // item 1.
    EXPECT_EQ(items, (std::vector<std::string>{"br0", "eth0", "eth1", "eth2"}));
    EXPECT_EQ(list.item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list.item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::ComboBox_WANInterface(F())->text(), "eth0");
    // Unticking the last interface leaves the dash rather than an empty text.
    list.item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::ComboBox_WANInterface(F())->text(), "-");
    list.item(1)->setCheckState(Qt::Checked);
  });
  EXPECT_EQ(Net().WANInterfaces(), (TLines{"eth0"}));

  // Typed names lose their blanks.
  RunOK(
      [&] { TNetworkSettingsDialogTestAccess::ComboBox_WANInterface(F())->setText("eth0, ppp0"); });
  // ppp0 is not among the items offered in the list, yet a name typed by hand is accepted and
  // saved.
  EXPECT_EQ(Net().WANInterfaces(), (TLines{"eth0", "ppp0"}));
}

TEST_F(NetworkDialogTest, ABridgeMembersTabIsDisabledWhileTheBridgeIsInEffect) {
  ASSERT_EQ(Net().Bridges.Count(), 1);
  TLinuxConf_Network_ethBrX* br0 = Net().Bridges.GetItem(0);
  ASSERT_EQ(br0->GetName(), "br0");
  // The bridge has to be enabled and have members before it takes over their tabs.
  br0->Enabled = true;
  br0->Members = {"eth0", "eth1"};
  br0->SetAddress("192.168.5.1/24");
  Generate();
  RunOK([&] {
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Global", "eth0", "eth1", "eth2", "br0",
                                                    "virtual", "serial"}));
    // Sheets() leaves out the Global page: 0 to 2 are eth0 to eth2 and 3 is br0.
    QWidget* eth1Sheet = F().Sheets().at(1);
    // The state of a sheet is checked after switching to it, because the page change is what
    // brings it up to date.
    TNetworkSettingsDialogTestAccess::PageControl1(F())->setCurrentWidget(eth1Sheet);
    EXPECT_FALSE(eth1Sheet->isEnabled());
    TFrame_InterfaceConfig* frame = F().EthernetFrames().at(1);
    EXPECT_FALSE(TInterfaceFramesTestAccess::Label_DisabledInfo(*frame)->isHidden());
    EXPECT_EQ(TInterfaceFramesTestAccess::Label_DisabledInfo(*frame)->text(), "Bridge (br0)");
    // The bridge's own tab is no member of it.
    QWidget* br0Sheet = F().Sheets().at(3);
    TNetworkSettingsDialogTestAccess::PageControl1(F())->setCurrentWidget(br0Sheet);
    EXPECT_TRUE(br0Sheet->isEnabled());
    EXPECT_TRUE(
        TInterfaceFramesTestAccess::Label_DisabledInfo(*F().BridgeItems().at(0)->InterfaceFrame())
            ->isHidden());
    TFrame_Bridge& bridge = *F().BridgeItems().at(0)->BridgeFrame();
    EXPECT_EQ(bridge.objectName(), "Frame_Bridge1");
    // Takes eth1 out of the member list in the bridge's own frame. Nothing is saved yet: the tabs
    // follow the text currently in the dialog, not the stored bridge.
    TBridgeFramesTestAccess::Edit_BridgeInterfaces(bridge)->setText("eth0");
    TNetworkSettingsDialogTestAccess::PageControl1(F())->setCurrentWidget(
        TNetworkSettingsDialogTestAccess::TabSheet_Global(F()));
    // Goes by way of the Global page and back, so that eth1's sheet is evaluated again with the
    // shorter member list.
    TNetworkSettingsDialogTestAccess::PageControl1(F())->setCurrentWidget(eth1Sheet);
    EXPECT_TRUE(eth1Sheet->isEnabled());
    EXPECT_TRUE(TInterfaceFramesTestAccess::Label_DisabledInfo(*frame)->isHidden());
    // Puts eth1 back, since the script is expected to add it to the bridge after OK.
    TBridgeFramesTestAccess::Edit_BridgeInterfaces(bridge)->setText("eth0, eth1");
    TBridgeFramesTestAccess::CheckBox_STP(*TBridgeFramesTestAccess::Frame_STP1(bridge))->click();
  });
  EXPECT_TRUE(HasLine(*Linux, "brctl addif br0 eth1")) << ScriptText(*Linux);
  EXPECT_TRUE(HasLine(*Linux, "brctl stp br0 on")) << ScriptText(*Linux);
  ExpectScriptsParse(*Linux);
}

TEST_F(NetworkDialogTest, ProductsWithoutVirtualOrSerialInterfacesShowNoSuchTabs) {
  Config.GetProductSettings().SetProductCode("KXD");
  Config.Clear();
  // The pointer is fetched again after Clear() instead of using the one obtained for the earlier
  // product.
  Linux = GetLinuxConf(Config);
  ASSERT_NE(Linux, nullptr);
  ASSERT_FALSE(Config.GetProductSettings().HasVirtualIfs);
  Run([&] {
    for (const std::string& tab : TabTexts()) {
      EXPECT_NE(tab, "virtual");
      EXPECT_NE(tab, "serial");
    }
    // For a product without virtual interfaces the accessor returns null, so code that uses
    // VirtualFrame() must know that the product has them.
    EXPECT_EQ(F().VirtualFrame(), nullptr);
    Dialog.reject();
  });
}

TEST_F(NetworkDialogTest, ReplacingARemovedVLANMovesItsPortsAndTheirFirewallRules) {
  Eth0().SetAddress("192.168.1.10/24");
  Eth0().VLANs().SetEntry(5, "10.5.0.1", 16);
  // This becomes port 1 and stays on eth0 throughout. The two ports below become 2 and 3 and sit
  // on the VLAN that is going to be deleted.
  AddServer(700, "eth0");
  AddServer(502, "eth0.5");
  AddServer(503, "eth0.5");
  Generate();
  const auto filesBefore = Files();

  // Cancel keeps the VLAN and the ports.
  Run([&] {
    TFrame_InterfaceConfig* eth0 = F().EthernetFrames().at(0);
    ASSERT_EQ(eth0->VLANs().size(), 1u);
    // The title lists the numbers of the ports that use the VLAN, counted from 1.
    EXPECT_EQ(eth0->VLANs()[0]->title(), "VLAN eth0.5 (2,3)");
    // Deleting a VLAN that ports use opens a modal question about a replacement interface, so the
    // click on its OK button is arranged before the delete button is pressed.
    ClickWhenModal("OK");
    TInterfaceFramesTestAccess::BitBtn_delete(*eth0->VLANs()[0])->click();
    EXPECT_TRUE(eth0->VLANs().empty());
    // The dialog's own list already has the ports on eth0; the run of three is written as 1..3.
    // The port objects are untouched at this point, as the checks after reject() show.
    EXPECT_EQ(GetValue(*F().GetPortsByInterfaceList(), "eth0"), "1..3");
    Dialog.reject();
  });
  EXPECT_EQ(Config.Ports().GetItem(1)->InterfaceName, "eth0.5");
  EXPECT_EQ(Eth0().VLANs().Count(), 1);
  EXPECT_EQ(Files(), filesBefore);

  RunOK([&] {
    TFrame_InterfaceConfig* eth0 = F().EthernetFrames().at(0);
    WhenModal([](QWidget* Modal) {
      auto* replace = dynamic_cast<TForm_ReplaceIF*>(Modal);
      ASSERT_NE(replace, nullptr);
      // The interface being deleted must not be offered as its own replacement, while other
      // existing ones such as eth1 are.
      EXPECT_EQ(TReplaceInterfaceTestAccess::ComboBox_Interface(*replace)->findText("eth0.5"), -1);
      EXPECT_NE(TReplaceInterfaceTestAccess::ComboBox_Interface(*replace)->findText("eth1"), -1);
      // Accepts the preselected choice, which is eth0 as the ports show afterwards.
      TReplaceInterfaceTestAccess::Button_OK(*replace)->click();
    });
    TInterfaceFramesTestAccess::BitBtn_delete(*eth0->VLANs()[0])->click();
  });
  // GetItem counts from 0, so items 1 and 2 are the ports numbered 2 and 3.
  EXPECT_EQ(Config.Ports().GetItem(1)->InterfaceName, "eth0");
  EXPECT_EQ(Config.Ports().GetItem(2)->InterfaceName, "eth0");
  EXPECT_EQ(Eth0().VLANs().Count(), 0);
  EXPECT_EQ(ScriptText(*Linux).find("eth0.5"), std::string::npos);
  const std::string firewall = Linux->GetFirewallScript()->GetText();
  EXPECT_NE(firewall.find("-i eth0 -d 192.168.1.10 -p tcp --dport 502"), std::string::npos)
      << firewall;
  EXPECT_EQ(firewall.find("eth0.5"), std::string::npos) << firewall;
  ExpectScriptsParse(*Linux);
  ExpectFirewallParses();
}

// Ports moved to a new VLAN that is not added are named: the question says where they go.
TEST_F(NetworkDialogTest, PortsMovedToANewVLANThatIsNotAddedAreNamed) {
  Eth0().SetAddress("192.168.1.10/24");
  Eth0().VLANs().SetEntry(5, "10.5.0.1", 16);
  AddServer(502, "eth0.5");
  AddServer(503, "eth0.5");
  Generate();
  TModalAnswer no;
  Run([&] {
    TFrame_InterfaceConfig* eth0 = F().EthernetFrames().at(0);
    eth0->Button_AddVLANClick();
    // The new VLAN stands second, after eth0.5, and is named eth0.2 without any typing. It has no
    // address yet, which makes it invalid at OK.
    ASSERT_EQ(eth0->VLANs().at(1)->GetName(), "eth0.2");
    WhenModal([](QWidget* Modal) {
      auto* replace = dynamic_cast<TForm_ReplaceIF*>(Modal);
      ASSERT_NE(replace, nullptr);
      // Moves both ports to the VLAN that exists in the dialog alone so far.
      TReplaceInterfaceTestAccess::ComboBox_Interface(*replace)->setEditText("eth0.2");
      TReplaceInterfaceTestAccess::Button_OK(*replace)->click();
    });
    TInterfaceFramesTestAccess::BitBtn_delete(*eth0->VLANs()[0])->click();
    no.Arm(QMessageBox::No);
    Dialog.accept();
    // Answering No kept the dialog open, so it has to be closed here for Run to return.
    Dialog.reject();
  });
  // One cause gives two lines: the VLAN that is not added, and the ports that refer to it all the
  // same.
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "eth0.2: IP address \"\" is empty; the new eth0.2 is not added\n"
            "Ports 1,2: their new interface eth0.2 is not added; they use it all the same\n"
            "Save the other changes?");
}

TEST_F(NetworkDialogTest, InvalidItemsAreNamedAndNoWritesNothing) {
  // A VLAN that already exists, so a wrong address has an old value to fall back to; the virtual
  // interface added below has none.
  Eth0().VLANs().SetEntry(5, "10.5.0.1", 16);
  Generate();
  const std::string scripts = ScriptText(*Linux);
  const auto filesBefore = Files();
  TModalAnswer no;
  TModalAnswer yes;
  const int result = Run([&] {
    TInterfaceFramesTestAccess::Edit_VLAN_IP(*F().EthernetFrames().at(0)->VLANs()[0])
        ->setText("10.5.0.300");
    F().VirtualFrame()->Button_AddClick();
    TVirtualFramesTestAccess::Edit_IP(
        *TVirtualFramesTestAccess::Frame_IDIPMask1(*F().VirtualFrame()->Items()[0]))
        ->setText("x");
    // A valid change among the invalid ones. It must be held back on No and saved on Yes.
    TNetworkSettingsDialogTestAccess::HostnameEdit(F())->setText("changed");
    no.Arm(QMessageBox::No);
    Dialog.accept();
    EXPECT_TRUE(no.Seen);
    EXPECT_TRUE(Dialog.isVisible());
    // No has to be a complete stop: neither the scripts, nor the files, nor the valid host name
    // may have changed while the dialog is still open.
    EXPECT_EQ(ScriptText(*Linux), scripts);
    EXPECT_EQ(Files(), filesBefore);
    EXPECT_NE(Net().HostName, "changed");
    yes.Arm(QMessageBox::Yes);
    Dialog.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "eth0.5: IP address \"10.5.0.300\" is no IPv4 address; eth0.5 keeps 10.5.0.1\n"
            "virtual0: IP address \"x\" is no IPv4 address; the new virtual0 is not added\n"
            "Save the other changes?");
  EXPECT_EQ(Net().HostName, "changed");
  // The VLAN typed wrong keeps what it had; the new interface is not added.
  EXPECT_TRUE(HasLine(*Linux, "ip address add dev eth0.5 local 10.5.0.1/16")) << ScriptText(*Linux);
  EXPECT_EQ(Net().Virtual.Count(), 0);
  ExpectScriptsParse(*Linux);
}

TEST_F(NetworkDialogTest, NATAndFirewallModeReachTheSettings) {
  Eth0().SetAddress("192.168.1.10/24");
  Generate();
  RunOK([&] {
    EXPECT_TRUE(TNetworkSettingsDialogTestAccess::RadioButton_FW_Automatic(F())->isChecked());
    EXPECT_TRUE(TNetworkSettingsDialogTestAccess::GroupBox_NAT11(F())->isHidden());
    TNetworkSettingsDialogTestAccess::CheckBox_enableNAT(F())->click();
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::GroupBox_NAT11(F())->isHidden());
    // A pair is written as inside address, equals sign, outside address.
    TNetworkSettingsDialogTestAccess::Frame_routing1(F())->LoadPairs({"192.168.1.20=203.0.113.5"});
    EXPECT_EQ(TNatGridTestAccess::AdvStringGrid_Routes(
                  *TNetworkSettingsDialogTestAccess::Frame_routing1(F()))
                  ->CellText(2, 1),
              "192.168.1.20 (eth0)");
    TNetworkSettingsDialogTestAccess::CheckBox_BlockLeakToWAN(F())->click();
    // Switching the firewall off hides the automatic settings but does not discard them: NAT, the
    // pair and the WAN block chosen above are still expected in the settings after OK.
    TNetworkSettingsDialogTestAccess::RadioButton_FW_OFF(F())->click();
    EXPECT_TRUE(TNetworkSettingsDialogTestAccess::Panel_Automatic(F())->isHidden());
  });
  EXPECT_TRUE(Linux->NATEnabled);
  EXPECT_TRUE(Net().BlockLocalToWAN);
  EXPECT_EQ(Net().NAT11, (TLines{"192.168.1.20=203.0.113.5"}));
  EXPECT_EQ(Linux->GetFirewallScript()->GetMode(), TLinuxConfFile::kModeOff);
}

TEST_F(NetworkDialogTest, SerialInterfacesAreOfferedTheFreePortsOfTheProductsSet) {
  while (Config.GetPrtCount() < 14) Config.InsertPortsSilent(nullptr, -1, 1);
  // Gives each port a protocol first, which makes it count as taken, so that just the three ports
  // reset below can be free.
  for (int i = 0; i < Config.GetPrtCount(); ++i) Config.Ports().GetItem(i)->SetProtocol(2);
  // Ports 1 and 4 are free and in the set; port 13 is free but outside it.
  for (int index : {0, 3, 12}) Config.Ports().GetItem(index)->SetProtocol(prNone);
  Run([&] {
    TLines free;
    F().GetFreeSerialPorts(free);
    EXPECT_EQ(free, (TLines{"1", "4"}));
    F().SerialFrame()->Button_AddClick();
    QComboBox* ports = TSerialFramesTestAccess::ComboBox_port(
        *TSerialFramesTestAccess::Frame_serialif1(*F().SerialFrame()->Items().at(0)));
    ASSERT_EQ(ports->count(), 2);
    // The combo of the new serial interface offers the same two ports as the list above, in the
    // same order.
    EXPECT_EQ(ports->itemText(1), "4");
    Dialog.reject();
  });
}

TEST_F(NetworkDialogTest, HostileOrInvalidValuesAreNamedKeptAndReachNoFile) {
  // Each setting that is about to be mistyped first gets a valid value, so the test can tell
  // "kept" from "empty".
  Eth0().SetAddress("192.168.1.10/24");
  Eth0().Gateway = "192.168.1.2";
  Net().HostName = "rtu1";
  Net().Domain = "plant";
  Net().DefaultGateway = "192.168.1.1";
  Net().NameServers = {"192.168.1.3"};
  Net().StaticRoutes = {"192.168.1.254=10.9.0.0/16"};
  Net().ManagementInterfaces = {"eth0"};
  Net().ManagementAccess = {"eth0=192.168.1.0/24"};
  Net().StaticHosts.clear();
  Generate();
  const auto before = Files();
  // The grids are looked up when a case runs, not when the table is built, because the table is
  // made before the dialog is shown.
  auto nat = [&]() -> TEditListGrid& {
    return *TNatGridTestAccess::AdvStringGrid_Routes(
        *TNetworkSettingsDialogTestAccess::Frame_routing1(F()));
  };
  auto hostGrid = [&]() -> TEditListGrid& {
    return *TNetworkSettingsDialogTestAccess::StaticHostsGrid(F());
  };
  // clang-format off
  struct Case { std::function<void()> Type; std::string Named; };
  // Each entry pairs some typing with the line that the question must contain for it. The entries
  // run in order within one showing of the dialog, so their faults add up in a single question.
  const std::vector<Case> cases = {
    {[&] { TNetworkSettingsDialogTestAccess::HostnameEdit(F())->setText("rtu$(reboot)"); },
     "Global: host name \"rtu$(reboot)\" is no valid host name (a...z, 0...9, hyphen); the "
     "setting keeps rtu1"},
    {[&] { TNetworkSettingsDialogTestAccess::DomainEdit(F())->setText("plant;reboot"); },
     "Global: domain \"plant;reboot\" is no valid domain name; the setting keeps plant"},
    {[&] { TNetworkSettingsDialogTestAccess::Edit_GWIP(F())->setText("192.168.1.1;reboot"); },
     "Global: default gateway \"192.168.1.1;reboot\" is no IPv4 address; the setting keeps "
     "192.168.1.1"},
    {[&] { TNetworkSettingsDialogTestAccess::ComboBox_WANInterface(F())->setText("eth0;reboot"); },
     "Global: WAN interfaces \"eth0;reboot\" is no interface name; the setting keeps eth0"},
    {[&] { TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F())->setText("10.0.0.0/8 -j ACCEPT;reboot"); },
     "Firewall: management IP \"10.0.0.0/8 -j ACCEPT;reboot\" is no list of addresses and "
     "networks; the management pair keeps eth0 192.168.1.0/24"},
    {[&] { TNetworkSettingsDialogTestAccess::Edit_MaxLeaseCount0(F())->SetText("5;reboot"); },
     "Global: max lease count \"5;reboot\" is no whole number in 0..32000; the setting keeps 100"},
    {[&] { TypeCell(nat(), 2, 1, "192.168.1.20");
           TypeCell(nat(), 3, 1, "203.0.113.5;reboot"); },
     "1:1 NAT row 1: WAN IP \"203.0.113.5;reboot\" is no list of addresses or of networks; the "
     "new row is not added"},
    {[&] { TNetworkSettingsDialogTestAccess::UseISPNameserversCheckBox(F())->setChecked(false);
           TypeCell(*TNetworkSettingsDialogTestAccess::NameServersGrid(F()), 2, 2, "300.1.1.1"); },
     "Name server row 2: IP \"300.1.1.1\" is no IPv4 address; the new row is not added"},
    {[&] { TypeCell(hostGrid(), 2, 1, "10.0.0.5");
           // Three hosts are typed: the first has a bad name, the second has no name and the third
           // is valid. The next case types nothing and just expects the line about the second
           // host.
           TypeCell(hostGrid(), 3, 1, "hmi;reboot");
           TypeCell(hostGrid(), 2, 2, "10.0.0.6");
           TypeCell(hostGrid(), 2, 3, "10.0.0.7");
           // The valid host must still be saved, although the two rows above it are refused.
           TypeCell(hostGrid(), 3, 3, "scada"); },
     "Static host row 1: Name \"hmi;reboot\" is no valid host name; the new row is not added"},
    {[] {}, "Static host row 2: Name \"\" is empty; the new row is not added"},
    {[&] { TInterfaceFramesTestAccess::Edit_IP(*F().EthernetFrames().at(0))->setText("300.1.1.1"); },
     "eth0: IP address \"300.1.1.1\" is no IPv4 address; eth0 keeps 192.168.1.10"},
    {[&] { TInterfaceFramesTestAccess::Edit_Mask(*F().EthernetFrames().at(0))->SetText("40"); },
     "eth0: mask \"40\" is no prefix length 1..31 or netmask; eth0 keeps 24"},
    {[&] { TInterfaceFramesTestAccess::Edit_GW(*F().EthernetFrames().at(0))->setText("192.168.1.2 reboot"); },
     "eth0: gateway \"192.168.1.2 reboot\" is no IPv4 address; eth0 keeps 192.168.1.2"},
  };
  // clang-format on
  TModalAnswer no;
  TModalAnswer yes;
  const int result = Run([&] {
    // Uses setChecked instead of a click, so the outcome does not depend on the state the box was
    // in.
    TNetworkSettingsDialogTestAccess::CheckBox_enableNAT(F())->setChecked(true);
    TNetworkSettingsDialogTestAccess::CheckBox_UseGPRSModem(F())->setChecked(false);
    for (const Case& c : cases) c.Type();
    no.Arm(QMessageBox::No);
    Dialog.accept();
    EXPECT_TRUE(Dialog.isVisible());
    // After No the files must match the copy taken before the dialog opened, whatever was typed.
    EXPECT_EQ(Files(), before);
    yes.Arm(QMessageBox::Yes);
    Dialog.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  for (const Case& c : cases) {
    // The line breaks on both sides make the search match a complete line, while leaving the order
    // of the lines open.
    EXPECT_NE(no.Text.toStdString().find("\n" + c.Named + "\n"), std::string::npos)
        << c.Named << "\n"
        << no.Text.toStdString();
  }
  // Nothing typed above reached the settings; nothing else went.
  EXPECT_EQ(Net().HostName, "rtu1");
  EXPECT_EQ(Net().Domain, "plant");
  EXPECT_EQ(Net().DefaultGateway, "192.168.1.1");
  EXPECT_EQ(Eth0().GetAddressText(), "192.168.1.10/24");
  EXPECT_EQ(Eth0().Gateway, "192.168.1.2");
  EXPECT_EQ(Net().NameServers, (TLines{"192.168.1.3"}));
  const std::string hosts = Net().Hosts()->GetText();
  EXPECT_NE(hosts.find("10.0.0.7 scada"), std::string::npos) << hosts;
  // The refused hosts must be absent altogether: the bad name as well as the addresses typed
  // beside a bad or missing name.
  for (const char* gone : {"hmi", "10.0.0.5", "10.0.0.6"})
    EXPECT_EQ(hosts.find(gone), std::string::npos) << gone << "\n" << hosts;
  EXPECT_EQ(Net().ManagementAccess, (TLines{"eth0=192.168.1.0/24"}));
  EXPECT_EQ(Net().StaticRoutes, (TLines{"192.168.1.254=10.9.0.0/16"}));
  // Joins the scripts, the firewall and the name files into one text, so a single search shows
  // whether any of the typed commands got through. Each of those carries the word "reboot".
  std::string text = ScriptText(*Linux) + Linux->GetFirewallScript()->GetText();
  for (const TLinuxConfFile* file : std::vector<const TLinuxConfFile*>{
           Net().HostNameFile(), Net().DnsConf(), Net().ResolvConf(), Net().Hosts(), QorConf()})
    text += file->GetText();
  EXPECT_EQ(text.find("reboot"), std::string::npos) << text;
  EXPECT_EQ(text.find("left out"), std::string::npos) << text;
  // The static route was not touched in the dialog and must still be written after a save with
  // refused values.
  EXPECT_TRUE(HasLine(*Linux, "ip route add 10.9.0.0/16 via 192.168.1.254"));
  ExpectScriptsParse(*Linux);
  ExpectFirewallParses();
}

TEST_F(NetworkDialogTest, CancelEscapeAndTheCloseBoxLeaveEveryFileAsItWas) {
  Eth0().SetAddress("192.168.1.10/24");
  Eth0().VLANs().SetEntry(5, "10.5.0.1", 16);
  AddServer(700, "eth0");
  AddServer(2404, "eth0.5");
  Net().StaticHosts = {"10.0.0.5 scada scada.local"};
  Generate();
  const auto filesBefore = Files();
  const std::string hostName = Net().HostName;
  // Three ways of leaving without saving. Each runs in its own showing of the same dialog, with
  // the same changes made first.
  const std::vector<std::function<void()>> ways = {
      [&] { Dialog.reject(); },
      [&] { QTest::keyClick(&Dialog, Qt::Key_Escape); },
      [&] { Dialog.close(); },
  };
  for (size_t i = 0; i < ways.size(); ++i) {
    const int result = Run([&] {
      TNetworkSettingsDialogTestAccess::HostnameEdit(F())->setText("changed");
      TNetworkSettingsDialogTestAccess::DomainEdit(F())->setText("other.local");
      TNetworkSettingsDialogTestAccess::CheckBox_UseGPRSModem(F())->setChecked(false);
      TNetworkSettingsDialogTestAccess::Edit_GWIP(F())->setText("192.168.1.1");
      TNetworkSettingsDialogTestAccess::ComboBox_WANInterface(F())->setText("eth1");
      TNetworkSettingsDialogTestAccess::CheckBox_enableNAT(F())->click();
      TNetworkSettingsDialogTestAccess::RadioButton_FW_OFF(F())->click();
      TNetworkSettingsDialogTestAccess::UseISPNameserversCheckBox(F())->setChecked(false);
      TNetworkSettingsDialogTestAccess::Edit_MaxLeaseCount0(F())->SetText("7");
      TFrame_InterfaceConfig* eth0 = F().EthernetFrames().at(0);
      TInterfaceFramesTestAccess::Edit_IP(*eth0)->setText("10.9.9.9/8");
      // The VLAN carries port 2, so deleting it asks for a replacement; the answer is arranged
      // beforehand.
      ClickWhenModal("OK");
      // Index 0 exists in the second and third pass only if the deletion of the pass before was
      // discarded, so this line relies on the behaviour under test.
      TInterfaceFramesTestAccess::BitBtn_delete(*eth0->VLANs()[0])->click();
      F().VirtualFrame()->Button_AddClick();
      ways[i]();
    });
    EXPECT_EQ(result, QDialog::Rejected) << i;
    EXPECT_EQ(Files(), filesBefore) << i;
    // The port was moved in the dialog when the VLAN was deleted; in the configuration it must
    // still name eth0.5.
    EXPECT_EQ(Config.Ports().GetItem(1)->InterfaceName, "eth0.5") << i;
    EXPECT_EQ(Eth0().VLANs().Count(), 1) << i;
    EXPECT_EQ(Net().HostName, hostName) << i;
  }
}

TEST_F(NetworkDialogTest, TheChosenFirewallModeAndWANInterfacesReachTheProgramsConf) {
  // Starts from the mode that ticks no button, so the click below is a real change and has to
  // bring up the automatic panel.
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeDefault);
  Generate();
  RunOK([&] {
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::RadioButton_FW_Automatic(F())->isChecked());
    TNetworkSettingsDialogTestAccess::RadioButton_FW_Automatic(F())->click();
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::Panel_Automatic(F())->isHidden());
    // Clears any interface loaded from the settings, so that ticking eth1 yields "eth1" alone.
    TNetworkSettingsDialogTestAccess::ComboBox_WANInterface(F())->setText("-");
    F().ComboBox_WANInterfaceDropDown();
    const QList<QListWidgetItem*> eth1 =
        TNetworkSettingsDialogTestAccess::CheckListBox_WANif(F())->findItems("eth1",
                                                                             Qt::MatchExactly);
    ASSERT_EQ(eth1.size(), 1);
    eth1[0]->setCheckState(Qt::Checked);
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::ComboBox_WANInterface(F())->text(), "eth1");
  });
  EXPECT_EQ(Linux->GetFirewallScript()->GetMode(), TLinuxConfFile::kModeAutomatic);
  // The choice has to arrive in the configuration file as well as in the settings objects.
  EXPECT_TRUE(HasFileLine(QorConf(), "Firewall.mode=automatic")) << QorConf()->GetText();
  EXPECT_TRUE(HasFileLine(QorConf(), "WAN.Interfaces=eth1")) << QorConf()->GetText();
  ExpectFirewallParses();
}

TEST_F(NetworkDialogTest, AHostileHostNameOrManagementAddressReachesNeitherHostnameNorFirewall) {
  Eth0().SetAddress("192.168.1.10/24");
  Generate();
  const std::string host = Net().HostName;
  // The expected message says "eth0 for any address", which holds only while eth0 is the single
  // management interface and has no saved list. Both are checked first.
  ASSERT_EQ(Net().ManagementInterfaces, TLines{"eth0"});
  ASSERT_EQ(GetValue(Net().ManagementAccess, "eth0"), "");
  TModalAnswer yes;
  RunOK([&] {
    TNetworkSettingsDialogTestAccess::HostnameEdit(F())->setText("gw;reboot");
    TNetworkSettingsDialogTestAccess::ComboBox_Interface1(F())->setEditText("eth0");
    TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F())->setText("10.0.0.0/8 -j DROP");
    // Armed as the last step of the action, because RunOK calls accept() right after it.
    yes.Arm(QMessageBox::Yes);
  });
  EXPECT_TRUE(yes.Seen);
  EXPECT_NE(yes.Text.toStdString().find("Firewall: management IP \"10.0.0.0/8 -j DROP\" is no list "
                                        "of addresses and networks; the management pair keeps "
                                        "eth0 for any address"),
            std::string::npos)
      << yes.Text.toStdString();
  // Named and not saved: the settings keep what they held.
  EXPECT_EQ(Net().HostName, host);
  EXPECT_EQ(Net().ManagementInterfaces, TLines{"eth0"});
  EXPECT_EQ(GetValue(Net().ManagementAccess, "eth0"), "");
  const std::string hostname = Net().HostNameFile()->GetText();
  const std::string firewall = Linux->GetFirewallScript()->GetText();
  EXPECT_EQ(hostname.find("reboot"), std::string::npos) << hostname;
  EXPECT_EQ(firewall.find("reboot"), std::string::npos) << firewall;
  // The part before the first blank is a valid network by itself. It must not be cut out and used:
  // the text is refused as a whole.
  EXPECT_EQ(firewall.find("10.0.0.0/8"), std::string::npos) << firewall;
  ExpectScriptsParse(*Linux);
  ExpectFirewallParses();
}

TEST_F(NetworkDialogTest, ModeOneShownAfterAnotherModeTicksNoButton) {
  RunOK([&] {
    EXPECT_TRUE(TNetworkSettingsDialogTestAccess::RadioButton_FW_Automatic(F())->isChecked());
  });
  // The same dialog is shown a second time with the Automatic button still ticked from the first.
  // An exclusive group in Qt does not let its ticked button simply be unticked, so loading this
  // mode has to clear the buttons explicitly.
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeDefault);
  Generate();
  RunOK([&] {
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::RadioButton_FW_Automatic(F())->isChecked());
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::RadioButton_FW_Manual(F())->isChecked());
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::RadioButton_FW_OFF(F())->isChecked());
    // Still one of three once the user chooses.
    TNetworkSettingsDialogTestAccess::RadioButton_FW_OFF(F())->click();
    // Manual has to untick Off, which shows that the buttons exclude each other again after having
    // all been cleared.
    TNetworkSettingsDialogTestAccess::RadioButton_FW_Manual(F())->click();
    EXPECT_FALSE(TNetworkSettingsDialogTestAccess::RadioButton_FW_OFF(F())->isChecked());
  });
  EXPECT_EQ(Linux->GetFirewallScript()->GetMode(), TLinuxConfFile::kModeManual);
}

TEST_F(NetworkDialogTest, APageChangeRefreshesTheDefaultManagementNetwork) {
  Eth0().SetAddress("192.168.1.10/24");
  Net().ManagementInterfaces = {"eth0"};
  Net().ManagementAccess.clear();
  Generate();
  RunOK([&] {
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F())->text(), "192.168.1.0/24");
    // Leaves the Global page first; the new network is expected when that page is opened again.
    TNetworkSettingsDialogTestAccess::PageControl1(F())->setCurrentWidget(F().Sheets().at(0));
    TInterfaceFramesTestAccess::Edit_IP(*F().EthernetFrames().at(0))->setText("172.16.4.1/12");
    TNetworkSettingsDialogTestAccess::PageControl1(F())->setCurrentWidget(
        TNetworkSettingsDialogTestAccess::TabSheet_Global(F()));
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F())->text(), "172.16.0.0/12");
    // Still grey after the refresh: the new text counts as the default, not as something typed.
    EXPECT_EQ(
        TNetworkSettingsDialogTestAccess::Edit_ManagementIP1(F())->palette().color(QPalette::Text),
        QApplication::palette().color(QPalette::Disabled, QPalette::Text));
  });
  // OK writes the refreshed network out, so a management list that was empty before is now stored.
  EXPECT_EQ(Net().ManagementAccess, (TLines{"eth0=172.16.0.0/12"}));
}

TEST_F(NetworkDialogTest, LeaseCountAndMaskKeepTheirValuesWhenInvalid) {
  // One showing of the dialog: what is typed as lease count and mask, and what must be stored
  // afterwards. The rows share one configuration and run in order, so a refused value leaves the
  // result of an earlier row: 32001 keeps the 250 of the first row, -3 keeps the 0 of the third.
  struct Case {
    const char* Lease;
    const char* SavedLease;
    const char* Mask;
    int SavedPrefix;
  };
  // A lease count out of 0..32000 and a mask that is no number keep what was saved before; both
  // are named first.
  // clang-format off
  const Case cases[] = {
      {"250",   "250", "16", 16},
      {"32001", "250", "16", 16},
      {"0",     "0",   "x",  16},
      {"-3",    "0",   "",   16},
      {"12x",   "0",   "8",  8},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Armed for each row, including the first, whose values are valid. No check is made that the
    // question appeared.
    TModalAnswer yes;
    yes.Arm(QMessageBox::Yes);
    RunOK([&] {
      TNetworkSettingsDialogTestAccess::Edit_MaxLeaseCount0(F())->SetText(c.Lease);
      TFrame_InterfaceConfig* eth0 = F().EthernetFrames().at(0);
      // Typed without a prefix, so the prefix length comes from the mask field alone.
      TInterfaceFramesTestAccess::Edit_IP(*eth0)->setText("10.0.0.5");
      TInterfaceFramesTestAccess::Edit_Mask(*eth0)->SetText(c.Mask);
    });
    EXPECT_EQ(Net().DHCPLeaseMax, c.SavedLease) << c.Lease;
    EXPECT_EQ(Config.GetGeneralConf().NetMaskBitCount, c.SavedPrefix) << c.Mask;
  }
  // Text that is no number is displayed as 1000, just like an empty count.
  Net().DHCPLeaseMax = "many";
  Generate();
  Run([&] {
    EXPECT_EQ(TNetworkSettingsDialogTestAccess::Edit_MaxLeaseCount0(F())->Value(), 1000);
    Dialog.reject();
  });
}

// The editor's menu entry and the Linux tab's "Form" button open the dialog through its getter.
TEST(NetworkDialogEntryTest, TheMenuAndTheFormButtonOpenTheDialog) {
  TScopedRegistration<TLinuxUIContext> context(
      &SetLinuxUIContext,
      EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame));
  TScopedRegistration<TLinuxConfFrameFactory> factory(
      &RegisterLinuxConfFrameFactory, [](QWidget* Parent) { return new TLinuxFilesFrame(Parent); });
  // Registering a dialog getter takes the kind of dialog as well; the lambda fixes it to Network
  // so that the registration fits a setter with one argument.
  TScopedRegistration<TDialogGetter> getter(
      [](TDialogGetter Getter) {
        return RegisterLinuxDialogGetter(TLinuxDialog::Network, std::move(Getter));
      },
      &GetNetworkSettingsFormInstance);
  // Gets rid of an editor left from earlier, so the one created next is built while the
  // registrations above are in force.
  DestroyMainform_kxd();
  TMainform_kxd* editor = GetMainform_kxd();
  editor->Session().GetProductSettings().SetProductCode("KXH");
  editor->ShowEditor();
  ASSERT_TRUE(editor->Session().GetProductSettings().IsSupported(7));
  std::vector<std::string> seen;
  // Prepares for one opening of the dialog: notes its title and rejects it, so that the blocking
  // call returns. It has to be called again before each opening.
  auto answer = [&seen] {
    WhenModal([&seen](QWidget* Modal) {
      seen.push_back(Modal->windowTitle().toStdString());
      qobject_cast<QDialog*>(Modal)->reject();
    });
  };
  // Found by object name; a renamed action gives null, which the assertion turns into a clear
  // failure.
  auto* action = editor->findChild<QAction*>("cpIpSettings1");
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isEnabled());
  answer();
  action->trigger();
  auto* frame = dynamic_cast<TLinuxFilesFrame*>(editor->Session().GetLinuxConfFrame());
  ASSERT_NE(frame, nullptr);
  // The tree has to be built before the entry for "hostname" can be found and its node selected.
  frame->BuildFileTree();
  TLinuxFilesFrameTestAccess::TreeView_confList(*frame)->setCurrentItem(
      frame->FindEntry("hostname")->GetNode());
  // Selecting that entry brings up the Form button. isVisibleTo asks whether it would show along
  // with the frame, so the frame itself need not be on screen.
  EXPECT_TRUE(TLinuxFilesFrameTestAccess::Button_OpenForm(*frame)->isVisibleTo(frame));
  answer();
  TLinuxFilesFrameTestAccess::Button_OpenForm(*frame)->click();
  // Two equal titles: the menu and the button each opened the dialog once.
  EXPECT_EQ(seen, (std::vector<std::string>{"TCP/IP Settings", "TCP/IP Settings"}));
  // The editor and then the dialogs are destroyed while the registrations are still in place, as
  // those locals go at the end of the scope.
  DestroyMainform_kxd();
  DestroyLinuxDialogs();
}

}  // namespace
}  // namespace qor::test
