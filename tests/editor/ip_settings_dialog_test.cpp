/*
 * Drives the IP settings dialog of a port and checks what reaches the port record, its web-server
 * sets and the Linux configuration. The fixture tests prepare one port, hand it to the form, set
 * the widgets through the test access class and press a button, then compare the model with what
 * was typed. Questions the dialog asks go to a recorder with a preset answer, so nothing waits for
 * a user. The last test opens the dialog from the editor's port grid, where it is modal and a
 * timer armed beforehand plays the user.
 */
#include "editor/dialogs/ip_settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/helpers/interposers.h"
#include "foundation/constants.h"
#include "foundation/product_conf.h"
#include "foundation/tcpip_conf.h"
#include "foundation/ui_services.h"
#include "grid_rows_fixture.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/web_server_sets.h"
#include "modal_answer.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "stand_in_document.h"
#include "test_access.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// Member order carries the lifetimes: Dialogs is built on Document and goes before it, and
// QuestionsGuard, which registers the address of Questions, is destroyed before Questions is.
class IPSettingsDialog : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
  TKXSetupData& Config() { return *Document.Setup; }
  Port& OnePort(const char* Product, int Protocol, uint16_t TcpPort = 2404) {
    Config().GetProductSettings().SetProductCode(Product);
    Config().ClearPorts();
    Config().InsertPortsSilent(nullptr, -1, 1);
    Port& prt = *Config().GetPrt(0);
    prt.SetProtocol(static_cast<uint8_t>(Protocol));
    // Cleared before the TCP/IP record is set: the refused-field test still expects IsModified()
    // to be false later, so SetTcpIp on the port must not raise the flag.
    Config().ClearModified();
    TPortTcpIpConf conf{};
    TcpIpConfSetIP(conf, "10.0.0.5");
    TcpIpConfSetPort(conf, TcpPort);
    prt.SetTcpIp(conf);
    return prt;
  }
  // The port is handed over before show(). show() does not block, so the test goes on with the
  // dialog open and calls its handlers directly.
  TForm_IPSettings3Form& Form(Port& Prt) {
    TForm_IPSettings3Form& form = *Dialogs.GetForm_IPSettings3();
    form.SetPort(&Prt);
    form.show();
    return form;
  }
  std::string Path(const char* Name) const {
    return (fs::path(Folder.path().toStdString()) / Name).string();
  }
  // Creates no folders: an ofstream on a path whose folder is missing fails silently, so tests
  // with subfolders call create_directories first.
  void Write(const char* Name, const std::string& Text) const {
    std::ofstream(Path(Name), std::ios::binary) << Text;
  }

  TStandInDocument Document;
  TPortDeviceDialogs Dialogs{Document, nullptr};
  QTemporaryDir Folder;
  TRecordedQuestions Questions;
  TScopedRegistration<TUiServices*> QuestionsGuard{SetUiServices, &Questions};
};

// None of the protocols here is the web server, so the SSL and HTTP groups must stay hidden in
// each round.
TEST_F(IPSettingsDialog, LabelsAndGroupsFollowTheProtocol) {
  struct Case {
    int Protocol;
    const char* Address;
    const char* PortLabel;
    bool Rfc1006;
    bool PortShown;
    bool Gprs;
  };
  // clang-format off
  const Case cases[] = {
      {prIec61850Down, "IED IP Address: ",          "Provider Port: ", true,  true,  false},
      {prIcmp,         "Other's side IP Address: ", "Port: ",          false, false, false},
      {prIec60870Up,   "Other's side IP Address: ", "Port: ",          false, true,  true},
      {prIec60870Down, "Other's side IP Address: ", "Port: ",          false, true,  true},
      {prModbusDown,   "Other's side IP Address: ", "Port: ",          false, true,  false},
  };
  // clang-format on
  for (const Case& c : cases) {
    TForm_IPSettings3Form& form = Form(OnePort("KXF", c.Protocol));
    EXPECT_EQ(TIpSettingsDialogTestAccess::LabelAddress(form)->text().toStdString(), c.Address)
        << c.Protocol;
    EXPECT_EQ(TIpSettingsDialogTestAccess::LabelPort(form)->text().toStdString(), c.PortLabel)
        << c.Protocol;
    // isVisible() is true only when the parents show too, so these checks mean something only
    // because Form() has already shown the dialog.
    EXPECT_EQ(TIpSettingsDialogTestAccess::EditRfc1006(form)->isVisible(), c.Rfc1006) << c.Protocol;
    if (c.Rfc1006) {
      EXPECT_EQ(TIpSettingsDialogTestAccess::EditRfc1006(form)->text().toStdString(), "102");
    }
    EXPECT_EQ(TIpSettingsDialogTestAccess::EditPort(form)->isVisible(), c.PortShown) << c.Protocol;
    EXPECT_EQ(TIpSettingsDialogTestAccess::GroupBoxGPRS(form)->isVisible(), c.Gprs) << c.Protocol;
    EXPECT_FALSE(TIpSettingsDialogTestAccess::GroupBoxSSL(form)->isVisible());
    EXPECT_FALSE(TIpSettingsDialogTestAccess::HttpOptions(form)->isVisible());
    // Hidden before the next round, whose OnePort clears the port this form was given.
    form.hide();
  }
}

TEST_F(IPSettingsDialog, OkStoresTheRecordAndABlankAddressAsZeros) {
  Port& prt = OnePort("KXF", prIec60870Up);
  TForm_IPSettings3Form& form = Form(prt);
  TIpSettingsDialogTestAccess::EditAddress(form)->setText(QStringLiteral("  "));
  TIpSettingsDialogTestAccess::EditPort(form)->setText(QStringLiteral("2405"));
  TIpSettingsDialogTestAccess::EditDeviceId(form)->setText(QStringLiteral("17"));
  TIpSettingsDialogTestAccess::CheckDeviceId(form)->setChecked(true);
  TIpSettingsDialogTestAccess::ComboInterface(form)->setEditText(QStringLiteral("eth1"));
  form.Button_OKClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(TcpIpConfGetIP(prt.GetTcpIp()), "0.0.0.0");
  EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 2405);
  EXPECT_EQ(prt.InterfaceName, "eth1");
  EXPECT_EQ(prt.DeviceId, 17);
  EXPECT_EQ(prt.UseDeviceId, 1);
  // OnePort cleared the flag, so it is the OK that marks the setup as modified.
  EXPECT_TRUE(Config().IsModified());
  EXPECT_EQ(Document.LinuxViewRefreshes, 1);
}

// A refused field is named with its reason; No stores nothing, regenerates nothing and keeps the
// dialog open with the typing; Yes stores the rest, the refused field keeping the port's value.
TEST_F(IPSettingsDialog, ARefusedFieldIsNamedAndKeepsThePortsValue) {
  // One field is wrong in each row and the others are legal: 300 exceeds an octet, 1.2.3 has three
  // parts, 70000 lies above 65534 and abc is no number. Named is searched for within the question,
  // so it may be just its beginning.
  struct Case {
    const char* Address;
    const char* TcpPort;
    const char* DeviceId;
    const char* Named;
  };
  // clang-format off
  const Case cases[] = {
      {"10.0.0.300", "999",   "5",   "Port 1: IP address \"10.0.0.300\" is no IPv4 address; the port keeps 10.0.0.5"},
      {"1.2.3",      "2405",  "5",   "Port 1: IP address \"1.2.3\" is no IPv4 address"},
      {"10.0.0.7",   "70000", "5",   "Port 1: port \"70000\" is no whole number in 1..65534; the port keeps 2404"},
      {"10.0.0.7",   "2405",  "abc", "Port 1: device ID for TDC \"abc\" is no whole number in 0..999999; the port keeps 77"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Named);
    Port& prt = OnePort("KXF", prIec60870Up);
    prt.InterfaceName = "eth0";
    prt.DeviceId = 77;
    // The marker text makes a regeneration visible as a changed script. It is read back after
    // SetText, so the comparison does not depend on the text being stored unaltered.
    TLinuxConfFile* firewall = GetLinuxConf(Config())->GetFirewallScript();
    firewall->SetMode(TLinuxConfFile::kModeAutomatic);
    firewall->SetText("# as it was\n");
    const std::string firewallBefore = firewall->GetText();
    // Document lives through all four rounds, and the Yes of the round before left this count at
    // 1.
    Document.LinuxViewRefreshes = 0;
    TForm_IPSettings3Form& form = Form(prt);
    TIpSettingsDialogTestAccess::ComboInterface(form)->setEditText(QStringLiteral("eth1"));
    TIpSettingsDialogTestAccess::EditAddress(form)->setText(QString::fromLatin1(c.Address));
    TIpSettingsDialogTestAccess::EditPort(form)->setText(QString::fromLatin1(c.TcpPort));
    TIpSettingsDialogTestAccess::EditDeviceId(form)->setText(QString::fromLatin1(c.DeviceId));
    // The recorder also outlives a round and still holds the earlier questions; cleared, it must
    // hold exactly one after the next OK.
    Questions.Asked.clear();
    Questions.Answer = mb::IDNO;
    form.Button_OKClick();
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(Questions.Asked.size(), 1U);
    EXPECT_NE(Questions.Asked[0].find(c.Named), std::string::npos) << Questions.Asked[0];
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(TIpSettingsDialogTestAccess::EditAddress(form)->text().toStdString(), c.Address);
    EXPECT_EQ(TIpSettingsDialogTestAccess::ComboInterface(form)->currentText().toStdString(),
              "eth1");
    EXPECT_EQ(TcpIpConfGetIP(prt.GetTcpIp()), "10.0.0.5");
    EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 2404);
    EXPECT_EQ(prt.InterfaceName, "eth0");
    EXPECT_EQ(prt.DeviceId, 77);
    EXPECT_FALSE(Config().IsModified());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two whole
    // scripts.
    EXPECT_TRUE(firewall->GetText() == firewallBefore) << "firewall regenerated";
    EXPECT_EQ(Document.LinuxViewRefreshes, 0);

    // Nothing is typed anew: the same contents that No left in the open dialog are now stored,
    // apart from the refused field.
    Questions.Answer = mb::IDYES;
    form.Button_OKClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(prt.InterfaceName, "eth1");
    const bool addressTaken = std::string(c.Address) == "10.0.0.7";
    EXPECT_EQ(TcpIpConfGetIP(prt.GetTcpIp()), addressTaken ? "10.0.0.7" : "10.0.0.5");
    const std::string port = c.TcpPort;
    // Row by row the port ends as 999, 2405, 2404 and 2405; 70000 is the refused one, so the 2404
    // from OnePort stays.
    EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), port == "70000" ? 2404 : std::stoi(port));
    EXPECT_EQ(prt.DeviceId, std::string(c.DeviceId) == "abc" ? 77 : 5);
    EXPECT_TRUE(Config().IsModified());
    EXPECT_EQ(Document.LinuxViewRefreshes, 1);
  }
}

// Adds a web-server port on TCP port 80 to the base fixture, plus the certificate set that belongs
// to that port number.
class WebServerPort : public IPSettingsDialog {
 protected:
  void SetUp() override {
    // A failed ASSERT in the base returns from the base's SetUp alone; the lines below still run,
    // though the test body does not.
    IPSettingsDialog::SetUp();
    Prt = &OnePort("KXF", prWebServer, 80);
    // Skipping from SetUp also keeps the test body from running, so the tests may take the
    // web-server group for granted.
    if (!Config().GetProductSettings().IsSupported(12)) GTEST_SKIP() << "no web-server group";
  }
  TLinuxConf& Linux() { return *GetLinuxConf(Config()); }
  // The port's certificate set, holding "CERT" and "KEY", with SSL on.
  TLinuxConf_WebServerSSL* CertificateSetWithKey() {
    Prt->EnableSSL = 1;
    // The set is looked up by TCP port number, so 80 has to match the port made in SetUp for the
    // dialog to find this same set.
    TLinuxConf_WebServerSSL* set = Linux().FindOrAddWebServerSSL(80);
    // FillData loads the set's contents into Data() and ApplyData writes them back; the two
    // strings have to be changed in between.
    set->FillData();
    set->Data().Certificate = "CERT";
    set->Data().Key = "KEY";
    set->ApplyData();
    return set;
  }
  // Not owned: it points at the port inside Config() and is set anew in each SetUp.
  Port* Prt = nullptr;
};

// Ticking SSL turns 80 into 443 and unticking turns 443 back into 80. A number the user chose is
// kept: 8080 is still 8080 after SSL is ticked again.
TEST_F(WebServerPort, SslSwitchesThePortBetween80And443) {
  TForm_IPSettings3Form& form = Form(*Prt);
  ASSERT_TRUE(TIpSettingsDialogTestAccess::GroupBoxSSL(form)->isVisible());
  EXPECT_TRUE(TIpSettingsDialogTestAccess::GroupBoxCustom(form)->isVisible());
  EXPECT_TRUE(TIpSettingsDialogTestAccess::HttpOptions(form)->isVisible());
  EXPECT_FALSE(TIpSettingsDialogTestAccess::ButtonCert(form)->isEnabled());
  // click() acts as a user would and emits clicked(), which setChecked() does not.
  TIpSettingsDialogTestAccess::CheckEnableSSL(form)->click();
  EXPECT_EQ(TIpSettingsDialogTestAccess::EditPort(form)->text().toStdString(), "443");
  EXPECT_TRUE(TIpSettingsDialogTestAccess::ButtonCert(form)->isEnabled());
  EXPECT_TRUE(TIpSettingsDialogTestAccess::CheckDeviceKey(form)->isEnabled());
  ASSERT_NE(form.CertificateSet(), nullptr);
  // The tag tells whether the edit stands for a certificate: -1 while the set has none, 1 in the
  // tests where one is present.
  EXPECT_EQ(GetTag(TIpSettingsDialogTestAccess::EditCert(form)), -1);
  // With the device's own key chosen there is no certificate to pick, so its button goes grey
  // although SSL stays on.
  TIpSettingsDialogTestAccess::CheckDeviceKey(form)->click();
  EXPECT_FALSE(TIpSettingsDialogTestAccess::ButtonCert(form)->isEnabled());
  TIpSettingsDialogTestAccess::CheckEnableSSL(form)->click();
  EXPECT_EQ(TIpSettingsDialogTestAccess::EditPort(form)->text().toStdString(), "80");
  EXPECT_FALSE(TIpSettingsDialogTestAccess::CheckDeviceKey(form)->isEnabled());
  TIpSettingsDialogTestAccess::EditPort(form)->setText(QStringLiteral("8080"));
  TIpSettingsDialogTestAccess::CheckEnableSSL(form)->click();
  EXPECT_EQ(TIpSettingsDialogTestAccess::EditPort(form)->text().toStdString(), "8080");
}

// Cancel changes nothing: neither opening the dialog nor ticking SSL leaves a certificate or
// page set behind, which the next snapshot would carry.
TEST_F(WebServerPort, CancelLeavesNoSetBehind) {
  Prt->CustomContent = 1;
  // Counted before the form opens, since opening it may already add a set.
  const int certificates = Linux().GetWebServerSSLCount();
  const int pages = Linux().GetWebServerFilesCount();
  TForm_IPSettings3Form& form = Form(*Prt);
  TIpSettingsDialogTestAccess::CheckEnableSSL(form)->click();
  ASSERT_NE(form.CertificateSet(), nullptr);
  // Shows that a set really was added; without this the equal counts after Cancel would prove
  // nothing. The sum is used because either kind may have grown.
  ASSERT_GT(Linux().GetWebServerSSLCount() + Linux().GetWebServerFilesCount(),
            certificates + pages);
  form.findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Linux().GetWebServerSSLCount(), certificates);
  EXPECT_EQ(Linux().GetWebServerFilesCount(), pages);
  // The form must also drop its pointer, as the set it named has been removed.
  EXPECT_EQ(form.CertificateSet(), nullptr);
}

TEST_F(WebServerPort, TheDeviceKeyEmptiesTheSetsCertificateAndKey) {
  TLinuxConf_WebServerSSL* set = CertificateSetWithKey();
  TForm_IPSettings3Form& form = Form(*Prt);
  ASSERT_EQ(form.CertificateSet(), set);
  // For a certificate already in the set the edit shows its path on the device, not a local file.
  EXPECT_EQ(TIpSettingsDialogTestAccess::EditCert(form)->text().toStdString(),
            set->GetCertificateFile()->GetDevicePath());
  EXPECT_EQ(GetTag(TIpSettingsDialogTestAccess::EditCert(form)), 1);
  TIpSettingsDialogTestAccess::CheckDeviceKey(form)->click();
  form.Button_OKClick();
  EXPECT_EQ(Prt->GenKeyAndCert, 1);
  // Reloads Data() from the set, so the checks see what OK stored and not the strings left from
  // CertificateSetWithKey.
  set->FillData();
  EXPECT_TRUE(set->Data().Certificate.empty());
  EXPECT_TRUE(set->Data().Key.empty());
}

// Answered No, a refused address applies neither certificate nor pages.
TEST_F(WebServerPort, AnIllegalAddressAppliesNeitherCertificateNorPages) {
  TLinuxConf_WebServerSSL* set = CertificateSetWithKey();
  fs::create_directories(Path("www"));
  Write("www/index.html", "12345");
  TForm_IPSettings3Form& form = Form(*Prt);
  ASSERT_EQ(form.CertificateSet(), set);
  ASSERT_NE(form.PageSet(), nullptr);
  const std::string pagesBefore = form.PageSet()->GetSourceFolder();
  // Replaces the folder chooser, so the click below returns the prepared folder at once and opens
  // no window.
  form.PickFolder = [this](const QString&, const QString&) {
    return QString::fromStdString(Path("www"));
  };
  TIpSettingsDialogTestAccess::ButtonFolder(form)->click();
  TIpSettingsDialogTestAccess::CheckDeviceKey(form)->click();
  TIpSettingsDialogTestAccess::EditPort(form)->setText(QStringLiteral("8443"));
  TIpSettingsDialogTestAccess::EditAddress(form)->setText(QStringLiteral("300.1.2.3"));
  // No answer is set in this test; it relies on the recorder answering No by default.
  form.Button_OKClick();
  EXPECT_TRUE(form.isVisible());
  // The folder, the device key and port 8443 are legal on their own, yet one refused address holds
  // them all back.
  EXPECT_EQ(set->GetPort(), 80);
  EXPECT_FALSE(set->GetCertificateFile()->GetText().empty());
  EXPECT_FALSE(set->GetKeyFile()->GetText().empty());
  EXPECT_EQ(form.PageSet()->GetSourceFolder(), pagesBefore);
  EXPECT_EQ(Prt->GenKeyAndCert, 0);
  EXPECT_EQ(Prt->CustomContent, 0);

  // Corrected in the open dialog, all of it is applied.
  TIpSettingsDialogTestAccess::EditAddress(form)->setText(QStringLiteral("10.1.2.3"));
  // Only the address was retyped. The folder, the ticked key and 8443 are still pending in the
  // dialog and are applied by this second OK.
  form.Button_OKClick();
  EXPECT_FALSE(form.isVisible());
  // The same set moves from 80 to 8443 along with its port; it is not replaced by a new one.
  EXPECT_EQ(set->GetPort(), 8443);
  EXPECT_TRUE(set->GetCertificateFile()->GetText().empty());
  EXPECT_EQ(form.PageSet()->GetSourceFolder(), Path("www"));
  EXPECT_EQ(Prt->GenKeyAndCert, 1);
  EXPECT_EQ(Prt->CustomContent, 1);
}

TEST_F(WebServerPort, OnlyRegularFilesWithinBoundsAreRead) {
  // Set before the form opens, so the dialog has a certificate set without a click on the SSL box.
  Prt->EnableSSL = 1;
  Write("cert.pem", "REAL CERT");
  // 2 * 1024 * 1024 = 2097152 bytes, more than the dialog accepts for a certificate.
  Write("big.pem", std::string(2 * 1024 * 1024, 'x'));
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here: a dialog
  // that simply opened the file would hang the test.
  ASSERT_EQ(::mkfifo(Path("fifo.pem").c_str(), 0600), 0);
  // The link leads to a regular file, so it counts as one and is read.
  fs::create_symlink(Path("cert.pem"), Path("link.pem"));
  TForm_IPSettings3Form& form = Form(*Prt);
  ASSERT_NE(form.CertificateSet(), nullptr);
  std::string picked;
  // Captures picked by reference, so each round chooses the file by assigning picked before the
  // click.
  form.PickFile = [&picked](const QString&, const QString&) {
    return QString::fromStdString(picked);
  };
  struct Case {
    const char* Name;
    bool Read;
  };
  for (const Case& c : {Case{"big.pem", false}, Case{"fifo.pem", false}, Case{"link.pem", true},
                        Case{"missing.pem", false}}) {
    // Both are emptied each round; otherwise the text read through link.pem would still be there
    // when missing.pem is tried.
    form.CertificateSet()->Data().Certificate.clear();
    TIpSettingsDialogTestAccess::EditCert(form)->clear();
    picked = Path(c.Name);
    TIpSettingsDialogTestAccess::ButtonCert(form)->click();
    EXPECT_EQ(form.CertificateSet()->Data().Certificate, c.Read ? "REAL CERT" : "") << c.Name;
    EXPECT_EQ(TIpSettingsDialogTestAccess::EditCert(form)->text().toStdString(),
              c.Read ? picked : "")
        << c.Name;
  }
  // A path typed into the key edit: a FIFO is skipped without blocking, a file is read.
  TIpSettingsDialogTestAccess::EditKey(form)->clear();
  // insert() stands in for typing: unlike setText(), it makes the line edit emit textEdited().
  TIpSettingsDialogTestAccess::EditKey(form)->insert(QString::fromStdString(Path("fifo.pem")));
  EXPECT_TRUE(form.CertificateSet()->Data().Key.empty());
  TIpSettingsDialogTestAccess::EditKey(form)->clear();
  TIpSettingsDialogTestAccess::EditKey(form)->insert(QString::fromStdString(Path("cert.pem")));
  EXPECT_EQ(form.CertificateSet()->Data().Key, "REAL CERT");
  EXPECT_EQ(GetTag(TIpSettingsDialogTestAccess::EditKey(form)), 1);
}

// The size counts subfolders too: 5 bytes in index.html and 3 in sub/a.html give 8.
TEST_F(WebServerPort, CustomPagesFolderAndRemove) {
  fs::create_directories(Path("www/sub"));
  Write("www/index.html", "12345");
  Write("www/sub/a.html", "123");
  TForm_IPSettings3Form& form = Form(*Prt);
  ASSERT_NE(form.PageSet(), nullptr);
  QString start;
  form.PickFolder = [this, &start](const QString&, const QString& Start) {
    start = Start;
    return QString::fromStdString(Path("www"));
  };
  TIpSettingsDialogTestAccess::ButtonFolder(form)->click();
  // No folder has been chosen for this port yet, so the chooser is started in the home folder.
  EXPECT_EQ(start, QDir::homePath());
  EXPECT_TRUE(TIpSettingsDialogTestAccess::ButtonRemove(form)->isEnabled());
  EXPECT_EQ(TIpSettingsDialogTestAccess::LabelSize(form)->text().toStdString(), "Size: 8 Bytes");
  EXPECT_EQ(TIpSettingsDialogTestAccess::LabelPath(form)->text().toStdString(),
            "Path: " + Path("www"));
  form.Button_OKClick();
  EXPECT_EQ(Prt->CustomContent, 1);

  // Shown again without another SetPort: the form still has its port, whose stored pages keep
  // Remove enabled.
  form.show();
  EXPECT_TRUE(TIpSettingsDialogTestAccess::ButtonRemove(form)->isEnabled());
  TIpSettingsDialogTestAccess::ButtonRemove(form)->click();
  EXPECT_FALSE(TIpSettingsDialogTestAccess::ButtonRemove(form)->isEnabled());
  // Remove alone changes just the dialog; CustomContent goes back to 0 with this OK.
  form.Button_OKClick();
  EXPECT_EQ(Prt->CustomContent, 0);
}

// ---- in the editor, opened from the port grid as the user opens it

class IPSettingsInEditor : public GridRowsTest {};

// Types two illegal addresses and then a legal one in the same open dialog, answering No to both
// questions, and checks that nothing reaches the port before the last OK.
TEST_F(IPSettingsInEditor, AnIllegalAddressIsCorrectedInTheOpenDialog) {
  Open("KXH");
  ASSERT_TRUE(Setup->GetProductSettings().IsSupported(7));
  Setup->ClearPorts();
  Setup->InsertPorts(nullptr, -1, 1);
  Port& prt = *Setup->GetPrt(0);
  prt.SetProtocol(static_cast<uint8_t>(prIec60870Up));
  prt.SetCommunicationMode(kCommModeTcpIpServer);
  prt.InterfaceName = "eth0";
  TPortTcpIpConf conf{};
  TcpIpConfSetIP(conf, "10.0.0.5");
  TcpIpConfSetPort(conf, 2404);
  prt.SetTcpIp(conf);
  // The port was changed directly in the model, so the grids are refreshed before a cell is
  // clicked.
  Editor->Session().RefreshGrids();
  // Comes after the setup's own changes, so the modified flag checked below can only come from the
  // dialog.
  Setup->ClearModified();

  bool walked = false;
  // Armed before the click on the grid: the modal dialog runs its own event loop inside that
  // click, and the timer fires there.
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TForm_IPSettings3Form*>(QApplication::activeModalWidget());
    if (form == nullptr) {
      ADD_FAILURE() << "the IP settings dialog did not open";
      // Closes whatever other dialog is open; otherwise the click on the grid would never return
      // and the test would hang.
      if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        other->reject();
      }
      return;
    }
    TIpSettingsDialogTestAccess::ComboInterface(*form)->setEditText(QStringLiteral("WAN"));
    TIpSettingsDialogTestAccess::EditPort(*form)->setText(QStringLiteral("2405"));
    for (const char* address : {"300.1.2.3", "1.2.3"}) {
      TIpSettingsDialogTestAccess::EditAddress(*form)->setText(QString::fromLatin1(address));
      // Armed before OK is clicked, because the message box is modal and has to be answered while
      // click() is still running.
      TModalAnswer box;
      box.Arm(QMessageBox::No);
      TIpSettingsDialogTestAccess::ButtonOK(*form)->click();
      EXPECT_TRUE(box.Seen) << address;
      EXPECT_NE(box.Text.toStdString().find(std::string("Port 1: IP address \"") + address +
                                            "\" is no IPv4 address; the port keeps 10.0.0.5"),
                std::string::npos)
          << box.Text.toStdString();
      EXPECT_EQ(box.Caption.toStdString(), "IP settings") << address;
      EXPECT_EQ(box.Icon, QMessageBox::Question) << address;
      EXPECT_TRUE(form->isVisible()) << address;
      EXPECT_EQ(TIpSettingsDialogTestAccess::EditAddress(*form)->text().toStdString(), address);
      EXPECT_EQ(TIpSettingsDialogTestAccess::EditPort(*form)->text().toStdString(), "2405");
      EXPECT_EQ(TIpSettingsDialogTestAccess::ComboInterface(*form)->currentText().toStdString(),
                "WAN");
      EXPECT_EQ(prt.InterfaceName, "eth0") << address;
      EXPECT_EQ(TcpIpConfGetIP(prt.GetTcpIp()), "10.0.0.5") << address;
      EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 2404) << address;
      EXPECT_FALSE(Setup->IsModified()) << address;
    }
    // The interface WAN and port 2405 typed at the start are still in the dialog, so correcting
    // the address is enough.
    TIpSettingsDialogTestAccess::EditAddress(*form)->setText(QStringLiteral("10.1.2.3"));
    TIpSettingsDialogTestAccess::ButtonOK(*form)->click();
    EXPECT_FALSE(form->isVisible());
    walked = true;
  });
  TQorGrid* grid = Editor->PortGrid();
  // Returns only once the dialog is closed, so the checks below see the final state of the port.
  grid->OnClickCell(RowOf(grid, kx_pfTcpIP), 1);
  // Fails if the callback never ran or left early, which its own expectations could not report.
  EXPECT_TRUE(walked);
  EXPECT_EQ(prt.InterfaceName, "WAN");
  EXPECT_EQ(TcpIpConfGetIP(prt.GetTcpIp()), "10.1.2.3");
  EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 2405);
  EXPECT_TRUE(Setup->IsModified());
}

}  // namespace
}  // namespace qor::test
