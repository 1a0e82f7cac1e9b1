// The editor's own dialogs, every field a user types into: one bad value is marked and named on
// OK with its reason; answered No, the dialog stays open with what was typed; answered Yes, the
// other fields are saved and the bad one keeps its saved value: the configuration's CSV and XML
// exports and Linux files, the settings file or the SSH connection stay byte for byte as before.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comm/ssh_session.h"
#include "editor/dialogs/device_settings_dialogs.h"
#include "editor/dialogs/field_guard.h"
#include "editor/dialogs/iec_settings_dialog.h"
#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/ip_settings_dialog.h"
#include "editor/dialogs/modem_port_dialogs.h"
#include "editor/dialogs/options_dialog.h"
#include "editor/dialogs/order_code_dialog.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/dialogs/subtype_dialogs.h"
#include "editor/helpers/interposers.h"
#include "formats/csv_format.h"
#include "formats/xml_format.h"
#include "foundation/constants.h"
#include "foundation/ini_file.h"
#include "foundation/settings.h"
#include "foundation/tcpip_conf.h"
#include "foundation/ui_services.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/web_server_sets.h"
#include "model/base_types.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// Opens dialogs from a table, puts bad text into their fields, presses OK and compares the saved
// state before and after. A table entry holds a function that prepares known values and shows the
// dialog, the OK button's name, a function that gives the saved state as text, and the cases to
// try. The fixture supplies the document, the recorded questions with a preset answer, and a
// settings file of its own. The settings and the SSH connection are process-wide, so they are put
// back after each test. The first state is taken after Open, which itself sets the values that
// must survive.
class EditorEveryField : public ::testing::Test {
 protected:
  // The folder carries the process number, so test processes running side by side do not share it,
  // and anything left under that name is removed first. What the process-wide settings and SSH
  // connection held is kept here for TearDown.
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("qor-every-field-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    TSettings& settings = AppSettings();
    // Both copies are taken before IniFile is replaced below; later there would be nothing of the
    // old file left to restore.
    FSavedIni = settings.IniFile;
    settings.Communication.SaveTo(FSavedCommunication);
    // From here on the dialogs' saves go to this file in the test's own folder, and
    // SettingsFileState reads the same one back by its name.
    settings.IniFile = TIniFile((Dir / "concSetup.ini").string());
    TSSHCom& ssh = TSSHCom::Instance();
    FSshParams = {ssh.GetUser(), ssh.GetHost(), ssh.GetPassword()};
  }
  // Undoes SetUp in the shared objects: the ini file, the communication values from their copy in
  // memory, then the three SSH values in the order SetUp stored them (user, host, password). The
  // folder goes last, when the settings no longer name a file in it.
  void TearDown() override {
    TSettings& settings = AppSettings();
    settings.IniFile = FSavedIni;
    settings.Communication.LoadFrom(FSavedCommunication);
    TSSHCom& ssh = TSSHCom::Instance();
    ssh.SetUser(FSshParams[0]);
    ssh.SetHost(FSshParams[1]);
    ssh.SetPassword(FSshParams[2]);
    fs::remove_all(Dir);
  }

 public:
  // A configuration of the product with Ports ports, none modified.
  TKXSetupData& NewConfiguration(const char* Product, int Ports) {
    // Replaces the document's previous configuration, so a reference or port pointer taken from an
    // earlier call is dead after this. The tests let each dialog go out of scope before they open
    // the next one, which keeps a dialog from outliving the configuration it shows.
    Doc.Setup = std::make_unique<TKXSetupData>();
    Doc.Setup->GetProductSettings().SetProductCode(Product);
    Doc.Setup->ClearPorts();
    Doc.Setup->InsertPortsSilent(nullptr, -1, Ports);
    return *Doc.Setup;
  }

  // The Linux files generated from the configuration as it stands, with a fixed time, and
  // nothing modified.
  void Settle() {
    // Some products have no Linux settings; for them the pointer is null and just the modified
    // marks are cleared.
    if (TLinuxConf* linux = GetLinuxConf(*Doc.Setup)) {
      // tm counts years from 1900 and months from 0, so this is 1 January 2026, midnight. With the
      // real clock, a generated file that carries the time would differ between two generations
      // and look like a change made by the dialog.
      linux->LocalTime = [] {
        std::tm time{};
        time.tm_year = 126;
        time.tm_mday = 1;
        return time;
      };
      linux->GenerateAll();
    }
    // Cleared last, so that neither the setup of the values nor the generation above leaves the
    // configuration marked as modified when the dialog opens.
    Doc.Setup->ClearModified();
  }

  // The configuration as its CSV and XML files and its Linux files give it, without the times
  // of the writing.
  std::string ConfigurationState() {
    // Builds one text of prefixed lines, so that EditorStateChanges can show which output a
    // changed value reached. The CSV writer gets an all-zero time in place of the clock, which
    // makes two calls on the same configuration give the same lines.
    TKXSetupData& config = *Doc.Setup;
    std::string state;
    TCSVFormat csv;
    csv.SetSetupData(&config);
    csv.SetProgramVersionText("1.0");
    csv.SetNowSource([] { return std::tm{}; });
    TCSVFormat::TLines lines;
    EXPECT_TRUE(csv.WriteToLines(lines, false, 0));
    for (const std::string& line : lines) state += "csv: " + line + "\n";
    TDravikXMLFileFormat xml;
    xml.SetSetupData(&config);
    std::istringstream text(xml.BuildUTF8Text());
    for (std::string line; std::getline(text, line);) {
      // The XML text is built with its real date and time, so the lines that hold them are dropped
      // whole; otherwise two states taken a second apart could differ.
      if (line.find("<Date>") == std::string::npos && line.find("<Time>") == std::string::npos)
        state += "xml: " + line + "\n";
    }
    // The Linux files are read as they stand and not generated here, so the text shows what OK
    // left in them. Certificates, keys and page folders are kept in sets per web server port and
    // are added after the file list.
    if (TLinuxConf* linux = GetLinuxConf(config)) {
      for (const TLinuxConfFile* file : linux->GetFileList()->Items())
        state += file->GetDevicePath() + ":\n" + file->GetText();
      for (int i = 0; i < linux->GetWebServerSSLCount(); ++i) {
        const TLinuxConf_WebServerSSL& set = *linux->GetWebServerSSL(i);
        state += "ssl " + std::to_string(set.GetPort()) + ": " +
                 set.GetCertificateFile()->GetText() + " " + set.GetKeyFile()->GetText() + "\n";
      }
      for (int i = 0; i < linux->GetWebServerFilesCount(); ++i) {
        TLinuxConf_WebServerFiles& set = *linux->GetWebServerFiles(i);
        state += "pages " + std::to_string(set.GetPort()) + ": " + set.GetSourceFolder() + "\n";
      }
    }
    return state;
  }

  // Reads the file anew from disk and adds the values held in memory, so a bad value that reached
  // just one of the two still shows as a difference.
  static std::string SettingsFileState() {
    TIniFile file(AppSettings().IniFile.FileName());
    file.Load();
    TIniFile memory;
    AppSettings().Communication.SaveTo(memory);
    return file.GetText() + "in memory:\n" + memory.GetText();
  }

  // The dialog edits the connection and also the setup version, which belongs to the
  // configuration, so both are part of the state.
  std::string SshState() {
    const TSSHCom& ssh = TSSHCom::Instance();
    return ssh.GetUser() + "@" + ssh.GetHost() + " " + ssh.GetPassword() + "\n" +
           ConfigurationState();
  }

  fs::path Dir;
  TStandInDocument Doc;
  TRecordedQuestions Questions;
  // Declared after Questions, whose address it takes: members are destroyed in reverse order, so
  // the guard goes first and Questions outlives it.
  TScopedRegistration<TUiServices*> QuestionsGuard{SetUiServices, &Questions};

 private:
  TIniFile FSavedIni;
  TIniFile FSavedCommunication;
  std::vector<std::string> FSshParams;
};

// The lines one state has and the other lacks, each marked with its side.
std::string EditorStateChanges(const std::string& Before, const std::string& After) {
  // A multiset keeps repeated lines with their count, so losing one of two equal lines is still
  // seen. The comparison goes by content and count, not by position.
  auto lines = [](const std::string& Text) {
    std::multiset<std::string> all;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) all.insert(line);
    return all;
  };
  const std::multiset<std::string> before = lines(Before);
  const std::multiset<std::string> after = lines(After);
  std::string changes;
  // Walks each stored copy, so a line that stood twice before and once after is listed twice: 2 >
  // 1 holds at both copies. The result is for reading; what the tests rely on is that it is empty
  // when the counts agree.
  for (const std::string& line : before) {
    if (before.count(line) > after.count(line)) changes += "- " + line + "\n";
  }
  for (const std::string& line : after) {
    if (after.count(line) > before.count(line)) changes += "+ " + line + "\n";
  }
  return changes;
}

// One bad value typed into one field.
struct TEditorFieldCase {
  // The guarded field's name (TFieldGuard::kFieldNameProperty).
  std::string Field;
  // Read as Latin-1 when it is typed or pasted, and compared afterwards with the field's text. An
  // empty string is a case too: the field is emptied.
  const char* Bad;
  // What the question says of it.
  const char* Named;
  // What the question must not say.
  const char* Unsaid = nullptr;
};

// Open is called again for each case, so a case starts from the same saved values whatever the one
// before it did. State is called twice on the same dialog, the second time after OK has hidden it,
// so it may still read the dialog's members.
struct TEditorFieldDialog {
  // Fills the fixture with what the dialog edits, makes the dialog and shows it.
  std::function<std::unique_ptr<QDialog>(EditorEveryField&)> Open;
  // The object name of its OK button.
  const char* Ok;
  // What OK saves to, as text.
  std::function<std::string(EditorEveryField&, QDialog&)> State;
  // Several cases may name the same field; each gets a dialog of its own. A typed field that
  // appears neither here nor in Unreached fails the test.
  std::vector<TEditorFieldCase> Cases;
  // Fields no case reaches, each with the reason.
  std::map<std::string, std::string> Unreached = {};
};

// A field's key as the table names it, or where an unguarded one is.
std::string EditorFieldKey(const QWidget& Widget) {
  // A guarded field carries its name as a property, the same name the question uses, so the
  // table's keys and the messages agree.
  const QVariant name = Widget.property(TFieldGuard::kFieldNameProperty);
  if (name.isValid()) return name.toString().toStdString();
  std::string where = Widget.metaObject()->className();
  if (!Widget.objectName().isEmpty()) where += " " + Widget.objectName().toStdString();
  // Climbs to the nearest group box only. A spin box UpDownNetMask inside the box titled Port 1
  // gives: unguarded QSpinBox UpDownNetMask in "Port 1". The title is part of the key, so renaming
  // a group box means changing the table as well.
  for (const QWidget* up = Widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* box = qobject_cast<const QGroupBox*>(up)) {
      where += " in \"" + box->title().toStdString() + "\"";
      break;
    }
  }
  return "unguarded " + where;
}

// Every field a user can type into now: shown, enabled, and not part of a combo or a number box
// (which is the field).
std::vector<std::pair<std::string, QWidget*>> EditorTypedFields(QDialog& Dialog) {
  std::vector<std::pair<std::string, QWidget*>> fields;
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    // isVisibleTo asks whether the widget would show if the dialog did, so a field on a hidden
    // panel is left out. That is why a dialog with two modes, such as characters and codes in the
    // options, needs a table entry for each.
    if (!widget->isVisibleTo(&Dialog) || !widget->isEnabled()) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      const QWidget* up = edit->parentWidget();
      // findChildren also returns the line edit inside an editable combo or a number box. Skipping
      // it by its parent keeps such a field from being listed a second time under an unguarded
      // key.
      if (!edit->isReadOnly() && qobject_cast<const QComboBox*>(up) == nullptr &&
          qobject_cast<const QAbstractSpinBox*>(up) == nullptr)
        fields.emplace_back(EditorFieldKey(*edit), edit);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      // A combo that is not editable offers a fixed choice and cannot take a bad text.
      if (combo->isEditable()) fields.emplace_back(EditorFieldKey(*combo), combo);
    } else if (auto* box = qobject_cast<QAbstractSpinBox*>(widget)) {
      if (!box->isReadOnly()) fields.emplace_back(EditorFieldKey(*box), box);
    }
  }
  return fields;
}

// The line edit that holds the field's text, whichever of the three kinds the field is; null for
// another widget. A number box keeps its lineEdit() protected, so its line is looked up among its
// children. Reading the line rather than the box's value shows the text as typed, even where it is
// no number.
QLineEdit* TypedLine(QWidget* Field) {
  if (auto* combo = qobject_cast<QComboBox*>(Field)) return combo->lineEdit();
  if (qobject_cast<QAbstractSpinBox*>(Field) != nullptr) return Field->findChild<QLineEdit*>();
  return qobject_cast<QLineEdit*>(Field);
}

// Leaves the field as Tab does; where the dialog is not the active window, the field is told.
void LeaveField(QWidget* Field) {
  // Normally Tab moves the focus on and the field gets its focus-out event from Qt. If the focus
  // stayed, the event is delivered by hand; sendEvent runs the handlers at once, so whatever the
  // field does on being left is done when this returns.
  QTest::keyClick(Field, Qt::Key_Tab);
  if (Field->hasFocus()) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Field, &out);
  }
}

// Declared ahead because TypeOver hands over to it for text that keys cannot give.
void PasteOver(QWidget* Field, const char* Text);

// Types Text over what the field holds, key by key, and leaves it. A text no keyboard types (a
// line break in a one-line field, a character beyond ASCII) comes as a paste does.
void TypeOver(QWidget* Field, const char* Text) {
  const std::string_view text(Text);
  // The test holds whether char is signed or not: the byte 0xE9 is -23 as a signed char and falls
  // below 0x20, and 233 as an unsigned one and lies above 0x7E. An empty text matches nothing here
  // and takes the key path.
  if (std::any_of(text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
    PasteOver(Field, Text);
    return;
  }
  Field->window()->activateWindow();
  Field->setFocus(Qt::TabFocusReason);
  // The old text is selected and deleted before typing, so an empty Text still leaves the field
  // empty; keyClicks with nothing to type would otherwise leave the old value there.
  QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Field, Qt::Key_Delete);
  QTest::keyClicks(Field, QString::fromLatin1(Text));
  LeaveField(Field);
}

// Pastes Text over what the field holds, and leaves it.
void PasteOver(QWidget* Field, const char* Text) {
  // Goes through the application's clipboard and the real paste key, so the field's own handling
  // of pasted text runs, for instance of a line break. The paste replaces what Ctrl+A selected;
  // without the selection the text would be added to the saved value.
  QApplication::clipboard()->setText(QString::fromLatin1(Text));
  Field->window()->activateWindow();
  Field->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Field, Qt::Key_V, Qt::ControlModifier);
  LeaveField(Field);
}

// click() runs the whole OK handling before it returns, including the question, so
// Questions.Answer must be set beforehand. A missing button ends just this function: the caller
// goes on and fails on its own checks. A disabled button ignores the click, and the dialog then
// stays visible.
void PressOk(QDialog& Dialog, const char* Name) {
  auto* ok = Dialog.findChild<QPushButton*>(QString::fromLatin1(Name));
  ASSERT_NE(ok, nullptr) << Name;
  ok->click();
}

// Uses EXPECT because ASSERT needs a function that returns void. The failure is recorded and null
// is returned, so a caller that uses the result directly stops there.
template <class T>
T* Child(QDialog& Dialog, const char* Name) {
  T* child = Dialog.findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(child, nullptr) << Name;
  return child;
}

// --- IEC link settings: the settings file

std::unique_ptr<QDialog> OpenIecSettings(bool Network) {
  // The values are the ones the questions must name as kept: delay 7, ASDU address 9, port 3, IP
  // 127.0.0.1. They differ from one another where the cases check them, so a message that quoted
  // another field's value would not match.
  TQorCommunicationIni& c = AppSettings().Communication;
  c.UseSerial = true;
  c.PortNumber = 3;
  c.BaudRate = 9600;
  c.Parity = "Even";
  c.FlowControl = "None";
  c.KXFUSBInterface = false;
  c.CommunicationDelay = 7;
  c.LinkAddress = 5;
  c.ASDUAddress = 9;
  c.ASDUAddressLength = 2;
  c.ObjectAddressLength = 2;
  c.UseNetwork = Network;
  c.NetworkIP = "127.0.0.1";
  c.NetworkPort = 2404;
  c.NetworkIEC = 101;
  // Written to the file before the dialog is made, so that file and memory agree in the state
  // taken before OK.
  EXPECT_TRUE(AppSettings().SaveIni());
  // The link's restart is the launcher's; the settings file tells what was saved.
  auto dialog = std::make_unique<TKXBonlyForm>([] {});
  dialog->show();
  return dialog;
}

// The cases for the fields that both the serial and the network link show. Several sit just
// outside their range: 256 for 0..255, 3 for 1..2 and 0 for 1..3. Where a full message is given it
// also pins the section name and the kept value; the shorter ones match as a part of the question.
std::vector<TEditorFieldCase> IecAddressCases() {
  return {
      {"Communication delay", "x",
       "Communication: Communication delay \"x\" is no whole number in 0..65535; the settings file "
       "keeps 7"},
      {"Link address", "256", "Link address \"256\" is no whole number in 0..255"},
      {"ASDU address", "70000",
       "Communication: ASDU address \"70000\" is no whole number in 0..65535; the settings file "
       "keeps 9"},
      {"ASDU address length", "3", "ASDU address length \"3\" is no whole number in 1..2"},
      {"Object address length", "0", "Object address length \"0\" is no whole number in 1..3"},
  };
}

// The link kind set by OpenIecSettings decides which fields can be typed into: the port number for
// serial, the IP and TCP port for network. A case for a field that is not on show would fail as no
// such field, hence two entries with the shared cases copied into each. The state ignores its
// arguments, as these settings belong to the application and not to the document.
std::map<std::string, TEditorFieldDialog> IecFieldDialogs() {
  auto state = [](EditorEveryField&, QDialog&) { return EditorEveryField::SettingsFileState(); };
  std::vector<TEditorFieldCase> serial = IecAddressCases();
  serial.push_back({"Port", "com", "Communication: Port \"com\" is no whole number in 1..100"});
  serial.push_back({"Port", "0",
                    "Port \"0\" is no whole number in 1..100; the settings file "
                    "keeps 3"});
  std::vector<TEditorFieldCase> network = IecAddressCases();
  network.push_back({"IP", "300.1.2.3;reboot",
                     "Communication: IP \"300.1.2.3;reboot\" is no IPv4 address; the settings "
                     "file keeps 127.0.0.1"});
  network.push_back({"TCP port", "70000", "TCP port \"70000\" is no whole number in 1..65535"});
  return {
      {"IEC link, serial",
       {[](EditorEveryField&) { return OpenIecSettings(false); }, "Button1", state, serial}},
      {"IEC link, network",
       {[](EditorEveryField&) { return OpenIecSettings(true); }, "Button1", state, network}},
  };
}

// --- SMS and modem chat of a port

std::unique_ptr<QDialog> OpenSms(EditorEveryField& World) {
  // The port under test has index 1 of three, which the questions call Port 2. Its saved number
  // and daily limit of 7 are what the messages say the port keeps.
  TKXSetupData& config = World.NewConfiguration("KXP-C1-D", 3);
  Port& sms = *config.GetPrt(1);
  sms.SetProtocol(prSms);
  sms.SmsData = ProtoSMSData{"+3725551234", 7, 1, 0};
  config.InsertDevices(nullptr, false, -1, 1);
  config.InsertObjects(0, nullptr, -1, 2);
  // Forbidden already: OK forbids it again and changes nothing.
  config.AddForbiddenPortsToAll("2");
  // Settle comes after the last change to the configuration and before the dialog is made. Files
  // generated earlier would lack a value, and a regeneration on OK would then look like a change
  // by the dialog.
  World.Settle();
  auto dialog = std::make_unique<TSmsDialog>(World.Doc, nullptr);
  dialog->SetPort(&sms);
  dialog->show();
  return dialog;
}

// Here too the port is index 1, named Port 2, and the saved check period of 45 is the value its
// question must quote. The chat file's text is part of the configuration, so it has to come
// through OK unchanged as well.
std::unique_ptr<QDialog> OpenChat(EditorEveryField& World) {
  TKXSetupData& config = World.NewConfiguration("KXF", 3);
  Port& modem = *config.GetPrt(1);
  modem.SetProtocol(prGprsModem);
  modem.ChatFileName = "gprs.chat";
  modem.SetModemChatFile("ABORT BUSY");
  modem.ConnectionCheckPeriod = 45;
  modem.UseDtrAsPower = 1;
  World.Settle();
  auto dialog = std::make_unique<TChatFileDialog>(World.Doc, nullptr);
  dialog->SetPort(&modem);
  dialog->show();
  return dialog;
}

// A number too long for the range and a text that is no number get the same wording. 99999999999
// is beyond 32 bits as well, so it must be refused and not cut down to some value that fits. The
// phone case carries quotes, a comma and a semicolon, and the question has to repeat them as
// typed.
std::map<std::string, TEditorFieldDialog> PortFieldDialogs() {
  auto state = [](EditorEveryField& World, QDialog&) { return World.ConfigurationState(); };
  return {
      {"SMS",
       {OpenSms,
        "Button_OK",
        state,
        {
            {"phone", "a;reboot\",x'",
             "Port 2: phone \"a;reboot\",x'\" is no phone number (digits, a leading + allowed); "
             "the port keeps +3725551234"},
            {"max number of daily SMS'es", "99999999999",
             "Port 2: max number of daily SMS'es \"99999999999\" is no whole number in 0..65535; "
             "the port keeps 7"},
            {"max number of daily SMS'es", "abc", "daily SMS'es \"abc\" is no whole number"},
        }}},
      {"Modem chat",
       {OpenChat,
        "Button2",
        state,
        {
            {"connection check period", "",
             "Port 2: connection check period \"\" is no whole number in 0..2147483647; the port "
             "keeps 45"},
            {"connection check period", "99999999999", "period \"99999999999\" is no whole"},
        }}},
  };
}

// --- Port IP settings

std::unique_ptr<QDialog> OpenIpSettings(EditorEveryField& World, int Protocol) {
  // Prepares one port for the dialog of the products with Linux settings. The protocol decides
  // which fields can be typed into, so the IEC entry and the web server entry share this function
  // and differ in their cases.
  TKXSetupData& config = World.NewConfiguration("KXF", 1);
  Port& prt = *config.GetPrt(0);
  prt.SetProtocol(static_cast<uint8_t>(Protocol));
  prt.SetCommunicationMode(kCommModeTcpIpServer);
  prt.InterfaceName = "eth0";
  prt.DeviceId = 77;
  prt.UseDeviceId = 1;
  TPortTcpIpConf conf{};
  TcpIpConfSetIP(conf, "10.0.0.5");
  // For a web server this must be the same 443 under which the certificate and page sets are added
  // below, since those sets are found by port number.
  TcpIpConfSetPort(conf, Protocol == prWebServer ? 443 : 2404);
  // The network and address of eth0, which OK takes from the Linux settings.
  TcpIpConfSetMaskBits(conf, 24);
  TcpIpConfSetGateway(conf, "192.168.1.1");
  prt.SetTcpIp(conf);
  if (Protocol == prWebServer) {
    EXPECT_TRUE(config.GetProductSettings().IsSupported(12));
    prt.EnableSSL = 1;
    prt.WebUser = "admin";
    prt.WebPassword = "secret";
    prt.WebSocketPort = 90;
    // Gives the web server a certificate and key of its own, which then appear in the state as the
    // line that starts with ssl 443. A bad file name that cleared or replaced them would show
    // there.
    TLinuxConf_WebServerSSL* set = GetLinuxConf(config)->FindOrAddWebServerSSL(443);
    set->FillData();
    set->Data().Certificate = "CERT";
    set->Data().Key = "KEY";
    set->ApplyData();
    // The set of custom pages the dialog takes for a web server, with no folder.
    TLinuxConf_WebServerFiles* pages = GetLinuxConf(config)->FindOrAddWebServerFiles(443);
    pages->FillData();
    pages->Data().Port = 443;
    pages->ApplyData();
  }
  World.Settle();
  auto dialog = std::make_unique<TForm_IPSettings3Form>(World.Doc);
  dialog->SetPort(&prt);
  dialog->show();
  return dialog;
}

std::vector<TEditorFieldCase> IpAddressCases() {
  return {
      {"IP address", "300.1.2.3",
       "Port 1: IP address \"300.1.2.3\" is no IPv4 address; the port keeps 10.0.0.5"},
      {"interface", "eth0;reboot",
       "Port 1: interface \"eth0;reboot\" is no interface name; the port keeps eth0"},
  };
}

// Both entries start from the shared address cases and add the fields of their own protocol: the
// device ID for the IEC port; the two files, the WebSocket port and the user for the web server.
// The upper bound for a port is 65534 here, while the IEC link settings allow 65535.
std::map<std::string, TEditorFieldDialog> IpFieldDialogs() {
  auto state = [](EditorEveryField& World, QDialog&) { return World.ConfigurationState(); };
  std::vector<TEditorFieldCase> iec = IpAddressCases();
  iec.push_back({"port", "70000",
                 "Port 1: port \"70000\" is no whole number in 1..65534; the port keeps 2404"});
  iec.push_back({"device ID for TDC", "abc",
                 "Port 1: device ID for TDC \"abc\" is no whole number in 0..999999; the port "
                 "keeps 77"});
  std::vector<TEditorFieldCase> web = IpAddressCases();
  web.push_back({"port", "0", "Port 1: port \"0\" is no whole number in 1..65534"});
  // The path does not exist, so the file cannot be read. The certificate and key texts stored by
  // OpenIpSettings must survive the answer Yes.
  web.push_back({"certificate file", "/nonexistent/cert.pem",
                 "Port 1: certificate file \"/nonexistent/cert.pem\" names no readable file"});
  web.push_back({"key file", "/nonexistent/key.pem",
                 "Port 1: key file \"/nonexistent/key.pem\" names no readable file"});
  web.push_back({"WebSocket port", "70000",
                 "Port 1: WebSocket port \"70000\" is no whole number in 1..65534; the port keeps "
                 "90"});
  const std::string anyText =
      "takes any text: the configuration's XML file carries it in a CDATA section";
  // The line break cannot be typed into a one-line field, so TypeOver pastes it. The text must
  // keep it as given, and the question repeats it, which is why the expected message holds a real
  // line break too.
  const TEditorFieldCase webUser = {
      "web user", "admin\nroot",
      "Port 1: web user \"admin\nroot\" holds a line break, which a login name cannot; the port "
      "keeps admin"};
  web.push_back(webUser);
  return {
      {"IP settings, IEC port",
       {[](EditorEveryField& World) { return OpenIpSettings(World, prIec60870Up); }, "ButtonOK",
        state, iec}},
      {"IP settings, web server",
       {[](EditorEveryField& World) { return OpenIpSettings(World, prWebServer); },
        "ButtonOK",
        state,
        web,
        {{"web password", anyText}}}},
  };
}

// --- Port IP settings and Ethernet settings of the products without Linux settings

// The up-down beside a mask bit count is a spin box of 0..32 with a text of its own.
const char* const kMaskUpDownReason =
    "the mask's up-down: what is typed into it is the count field's, as typed (the count field's "
    "rows; IpDialogChecks)";

std::unique_ptr<QDialog> OpenLegacyIpSettings(EditorEveryField& World, const char* Product,
                                              int Protocol) {
  TKXSetupData& config = World.NewConfiguration(Product, 1);
  Port& prt = *config.GetPrt(0);
  prt.SetProtocol(static_cast<uint8_t>(Protocol));
  prt.SetCommunicationMode(kCommModeTcpIpServer);
  prt.DeviceId = 77;
  prt.UseDeviceId = 1;
  prt.WebSocketPort = 90;
  prt.WebUser = "admin";
  TPortTcpIpConf conf{};
  TcpIpConfSetIP(conf, "10.0.0.5");
  TcpIpConfSetGateway(conf, "10.0.0.1");
  TcpIpConfSetMaskBits(conf, 24);
  TcpIpConfSetPort(conf, 2404);
  prt.SetTcpIp(conf);
  World.Settle();
  auto dialog = std::make_unique<TTcpIpForm2Form>(World.Doc);
  dialog->SetPort(&prt);
  dialog->show();
  return dialog;
}

std::vector<TEditorFieldCase> LegacyIpCases() {
  return {
      {"IP address", "300.1.2.3",
       "Port 1: IP address \"300.1.2.3\" is no IPv4 address; the port keeps 10.0.0.5"},
      {"IP address", "255.255.255.255", "IP address \"255.255.255.255\" is the broadcast address"},
      {"additional IP address", "",
       "Port 1: additional IP address \"\" is no IPv4 address; the port keeps 10.0.0.1"},
      {"mask bit count", "33",
       "Port 1: mask bit count \"33\" is no whole number in 0..32; the port keeps 24"},
      {"port", "99999",
       "Port 1: port \"99999\" is no whole number in 1..65534; the port keeps 2404"},
      {"port", "abc", "port \"abc\" is no whole number"},
  };
}

// These values belong to the configuration as a whole and not to a port, so the questions begin
// with Ethernet and say that the configuration keeps the value. Port and gateway are both set for
// either product, although each entry has a case for just one of them.
std::unique_ptr<QDialog> OpenEthernet(EditorEveryField& World, const char* Product) {
  TKXSetupData& config = World.NewConfiguration(Product, 1);
  TGeneralConf& general = config.GetGeneralConf();
  general.IpAddress = "192.168.1.10";
  general.NetMaskBitCount = 24;
  general.EthernetPort = 2404;
  general.SetGatewayAddress("192.168.1.1");
  general.SetIpConfigured(true);
  World.Settle();
  auto dialog = std::make_unique<TtcpIpForm>(World.Doc);
  dialog->show();
  return dialog;
}

// Products and protocols are paired so that each variant of the two dialogs is opened once. Shared
// cases are copied and then extended, because a case is valid only in an entry whose dialog lets
// its field be typed into.
std::map<std::string, TEditorFieldDialog> LegacyIpFieldDialogs() {
  auto state = [](EditorEveryField& World, QDialog&) { return World.ConfigurationState(); };
  std::vector<TEditorFieldCase> iec = LegacyIpCases();
  iec.push_back({"device ID for TDC", "abc",
                 "Port 1: device ID for TDC \"abc\" is no whole number in 0..999999; the port "
                 "keeps 77"});
  iec.push_back({"device ID for TDC", "-1", "device ID for TDC \"-1\" is no whole number"});
  // The device takes six digits.
  iec.push_back(
      {"device ID for TDC", "1000000", "device ID for TDC \"1000000\" is no whole number"});
  std::vector<TEditorFieldCase> web = LegacyIpCases();
  web.push_back({"WebSocket port", "70000",
                 "Port 1: WebSocket port \"70000\" is no whole number in 1..65534; the port keeps "
                 "90"});
  web.push_back({"web user", "admin\nroot", "web user \"admin\nroot\" holds a line break"});
  const std::string anyText =
      "takes any text: the configuration's XML file carries it in a CDATA section";
  std::vector<TEditorFieldCase> ethernet = {
      {"IP address", "192.168.1.300",
       "Ethernet: IP address \"192.168.1.300\" is no IPv4 address; the configuration keeps "
       "192.168.1.10"},
      {"IP address", "255.255.255.255", "IP address \"255.255.255.255\" is the broadcast address"},
      {"mask bit count", "33",
       "Ethernet: mask bit count \"33\" is no whole number in 0..32; the configuration keeps 24"},
  };
  // The two generations differ in one field: KXD has a port to type, KXF a gateway. Each list adds
  // its own to a copy of the common cases.
  std::vector<TEditorFieldCase> generation5 = ethernet;
  generation5.push_back({"port", "0",
                         "Ethernet: port \"0\" is no whole number in 1..65534; the configuration "
                         "keeps 2404"});
  std::vector<TEditorFieldCase> generation6 = ethernet;
  generation6.push_back({"gateway", "192.168.1",
                         "Ethernet: gateway \"192.168.1\" is no IPv4 address; the configuration "
                         "keeps 192.168.1.1"});
  // The keys for the up-down must equal what EditorFieldKey builds, group box title included. The
  // title differs between the dialogs, so the same reason stands under three different keys.
  return {
      {"Legacy IP settings, IEC port",
       {[](EditorEveryField& World) { return OpenLegacyIpSettings(World, "KXD", prIec60870Up); },
        "ButtonOK",
        state,
        iec,
        {{"unguarded QSpinBox UpDownNetMask in \"Port 1\"", kMaskUpDownReason}}}},
      {"Legacy IP settings, web server",
       {[](EditorEveryField& World) { return OpenLegacyIpSettings(World, "KXF", prWebServer); },
        "ButtonOK",
        state,
        web,
        {{"web password", anyText},
         {"unguarded QSpinBox UpDownNetMask in \"Port 1\"", kMaskUpDownReason}}}},
      {"Ethernet settings, generation 5",
       {[](EditorEveryField& World) { return OpenEthernet(World, "KXD"); },
        "ButtonOK",
        state,
        generation5,
        {{"unguarded QSpinBox UpDownNetMask in \"IEC 104 Ethernet IP Address "
          "Configuration\"",
          kMaskUpDownReason}}}},
      {"Ethernet settings, generation 6",
       {[](EditorEveryField& World) { return OpenEthernet(World, "KXF"); },
        "ButtonOK",
        state,
        generation6,
        {{"unguarded QSpinBox UpDownNetMask in \"Ethernet IP Address Configuration\"",
          kMaskUpDownReason}}}},
  };
}

// --- The upward sub-type of an output object, as a number

std::unique_ptr<QDialog> OpenUpwardSubType(EditorEveryField& World) {
  // The object is reached through port 0 and device 0, the shortest chain that holds one. The
  // dialog gets the object itself and not the document; since the object belongs to the
  // configuration, ConfigurationState still shows what OK writes. The 17 is the value its question
  // must name as kept.
  TKXSetupData& config = World.NewConfiguration("KXF", 1);
  config.GetPrt(0)->SetProtocol(prModbusDown);
  config.InsertDevicesSilent(nullptr, false, -1, 1);
  config.GetDev(0)->PortIndex = 0;
  Objekt& object = *config.InsertObjectsSilent(0, nullptr, -1, 1);
  object.SetTypeRaw(kTypeDO);
  object.SetSubTypeUp(17);
  World.Settle();
  auto dialog = std::make_unique<TobjectSybTypeUpForm>();
  EXPECT_TRUE(dialog->Load(object));
  dialog->show();
  return dialog;
}

// --- Options: the separators of the CSV files, in the ini file

// The options dialog with the ini file and CSV format it keeps by reference.
struct TOptionsDialogWorld {
  // Ini is given the address of the member beside it, so the object has to stay where it was made;
  // a copy or move would leave Ini bound to the old one's file.
  explicit TOptionsDialogWorld(const fs::path& File) : IniFile(File.string()) {
    Ini.Bind(&IniFile);
  }
  TIniFile IniFile;
  TQorOptionsIni Ini;
  TCSVFormat Format;
};

// The world is a base and not a member because bases are built in the order listed, before any
// member. The form's constructor takes Ini by reference and a function that hands out Format, so
// both must exist first; they are also destroyed after the form that uses them.
class TOwnedOptionsForm : private TOptionsDialogWorld, public TOptionsForm {
 public:
  TOwnedOptionsForm(TEditorDocument& Document, const fs::path& File)
      : TOptionsDialogWorld(File),
        TOptionsForm(
            Document, [this] { return &Format; }, Ini, nullptr) {
    // Set and saved once the form is built but before OpenOptions shows it. The characters are the
    // ones the questions quote, and their codes, 59 and 44, are what the code fields' questions
    // quote.
    Ini.ListSeparator = ';';
    Ini.DecimalSeparator = ',';
    EXPECT_TRUE(Ini.Save());
  }

  // Looks in three places: the file read anew from disk, the options in memory and the CSV format
  // in use. OK may update any of them, and a refused separator must reach none. The sum begins
  // with a string, so the separators are appended as characters.
  std::string State() const {
    TIniFile file(IniFile.FileName());
    file.Load();
    return file.GetText() + "in memory: " + Ini.ListSeparator + Ini.DecimalSeparator +
           "\nformat: " + Format.GetFieldSeparator() + Format.GetDecimalSeparator() + "\n";
  }
};

// With Codes, both radio buttons are clicked once the dialog is up, which puts the code fields in
// place of the character fields. This is done before the first state is taken, so the switch
// itself does not count as a change.
std::unique_ptr<QDialog> OpenOptions(EditorEveryField& World, bool Codes) {
  auto dialog = std::make_unique<TOwnedOptionsForm>(World.Doc, World.Dir / "options.ini");
  dialog->show();
  if (Codes) {
    for (const char* radio : {"charCode", "dCharCode"})
      Child<QRadioButton>(*dialog, radio)->click();
  }
  return dialog;
}

std::map<std::string, TEditorFieldDialog> SeparatorFieldDialogs() {
  // The state lies in the derived class, so the table's entry casts back to it; a dialog of
  // another type would throw std::bad_cast instead of giving a wrong state. In the cases below, a
  // comma as list separator and a semicolon as decimal separator are refused because the other,
  // untouched field still holds that character. Code 43 lies within 1..255 but is refused for what
  // it stands for, a plus sign.
  auto options = [](EditorEveryField&, QDialog& Dialog) {
    return dynamic_cast<const TOwnedOptionsForm&>(Dialog).State();
  };
  // clang-format off
  return {
      {"Upward sub-type",
       {OpenUpwardSubType, "btnDone",
        [](EditorEveryField& World, QDialog&) { return World.ConfigurationState(); },
        {
            {"upward sub-type", "256",
             "Object: upward sub-type \"256\" is no whole number in 0..255; the object keeps 17"},
            {"upward sub-type", "x", "upward sub-type \"x\" is no whole number"},
        }}},
      {"Options, characters",
       {[](EditorEveryField& World) { return OpenOptions(World, false); }, "OK", options,
        {
            {"list separator", "\"",
             "Options: list separator \"\"\" cannot separate the columns of the CSV file; the "
             "settings file keeps ;"},
            {"list separator", ",", "list separator \",\" is the decimal separator too"},
            // The question shows the character typed.
            {"list separator", "'", "Options: list separator \"'\""},
            // A long text is shown by its start and its length: the question fits the screen.
            {"decimal separator",
             "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
             "Options: decimal separator "
             "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" (85 characters)"},
            {"decimal separator", "",
             "Options: decimal separator \"\" is empty; the settings file keeps ,"},
            {"decimal separator", ";", "decimal separator \";\" is the list separator too"},
        }}},
      {"Options, codes",
       {[](EditorEveryField& World) { return OpenOptions(World, true); }, "OK", options,
        {
            {"list separator code", "256",
             "Options: list separator code \"256\" is no whole number in 1..255; the settings "
             "file keeps 59"},
            {"decimal separator code", "43",
             "Options: decimal separator code \"43\" cannot be the decimal separator of the CSV "
             "file; the settings file keeps 44"},
        }}},
  };
  // clang-format on
}

// --- SSH settings

std::unique_ptr<QDialog> OpenSsh(EditorEveryField& World) {
  // The setup version of 4 is stored in the configuration, the user, host and password in the
  // process-wide connection. The dialog works on that connection directly, which is why the
  // fixture saves and restores it.
  TKXSetupData& config = World.NewConfiguration("KXP-C1-D", 1);
  config.GetGeneralConf().SetSetupVer(4);
  World.Settle();
  TSSHCom& ssh = TSSHCom::Instance();
  ssh.SetUser("dravik");
  ssh.SetHost("127.0.0.1");
  ssh.SetPassword("pw");
  auto dialog = std::make_unique<TSCPSettingsForm2>(ssh, nullptr);
  dialog->SetSetupData(&config);
  dialog->show();
  return dialog;
}

// --- KXD modem settings

std::unique_ptr<QDialog> OpenModemSettings(EditorEveryField& World) {
  // The second incoming number is left unset, so its question has no value to quote and says that
  // the configuration keeps no incoming number 2. The other fields with cases get a value, except
  // that only the first and third incoming numbers are given.
  TKXSetupData& config = World.NewConfiguration("KXD", 2);
  TModemSettingsData& modem = config.ModemSettings();
  modem.SetDCDTimeOut(30);
  modem.SetMaxConnDur(600);
  modem.SetDevId(4242);
  modem.SetMinCallLen(5);
  modem.SetNrToCall1("0123456789");
  modem.SetNrToCall2("+3725550002");
  modem.SetNrToCall3("112");
  modem.SetInNr1("5550001");
  modem.SetInNr3("5550003");
  modem.SetEnNrChk(true);
  World.Settle();
  auto dialog = std::make_unique<TFormModemSettings>(World.Doc, nullptr);
  dialog->show();
  return dialog;
}

// --- KXD analog groups and time settings: number boxes

std::unique_ptr<QDialog> OpenAnalogGroups(EditorEveryField& World) {
  // The three groups hold different values, so a question that quoted a neighbour's value would
  // not match: group 2 must name 20 and group 3 must name 30.
  TKXSetupData& config = World.NewConfiguration("KXD", 2);
  TGeneralConf& general = config.GetGeneralConf();
  general.AnalogGroup1 = 10;
  general.AnalogGroup2 = 20;
  general.AnalogGroup3 = 30;
  World.Settle();
  auto dialog = std::make_unique<TIntervalGroupsForm>(World.Doc, nullptr);
  dialog->show();
  return dialog;
}

std::unique_ptr<QDialog> OpenTimeSettings(EditorEveryField& World) {
  TKXSetupData& config = World.NewConfiguration("KXD", 2);
  config.GetGeneralConf().DevInitTimeout = 25;
  World.Settle();
  auto dialog = std::make_unique<TFormGeneralSettings>(World.Doc, nullptr);
  // This dialog is filled by an explicit call, unlike the others here. It must come after the
  // configuration is ready and before the state is taken, or OK would save fields that do not show
  // the 25 set above.
  dialog->FillFromGeneralSettings();
  dialog->show();
  return dialog;
}

// The password's question differs from the others: it repeats neither the typed nor the saved
// password, and Unsaid checks that the typed second line is absent. For the modem, 99999999999999
// has 14 digits and so is within 15, but the five before the last nine make 99999, which is over
// 9999; the saved 0123456789 leaves just a 0 there and fits.
std::map<std::string, TEditorFieldDialog> DeviceFieldDialogs() {
  auto configuration = [](EditorEveryField& World, QDialog&) { return World.ConfigurationState(); };
  // clang-format off
  return {
      {"SSH settings",
       {OpenSsh, "Button_OK", [](EditorEveryField& World, QDialog&) { return World.SshState(); },
        {
            {"user", "a;reboot",
             "SSH: user \"a;reboot\" is no user name (letters, digits, \"_\", \"-\" and \".\"); "
             "the connection keeps dravik"},
            {"user", "", "SSH: user \"\" is empty"},
            {"IP", "a;reboot",
             "SSH: IP \"a;reboot\" is no host name or IPv4 address (a user@ before it allowed); "
             "the connection keeps 127.0.0.1"},
            {"IP", "a;b@127.0.0.1", "SSH: IP \"a;b@127.0.0.1\" is no host name"},
            {"setup version", "70000",
             "SSH: setup version \"70000\" is no whole number in 3..65535; the connection keeps 4"},
            {"password", "first\nsecond",
             "SSH: password holds a line break, which the SSH tools cannot take (they read the "
             "password's first line); the connection keeps its password", "second"},
        }}},
      {"KXD modem settings",
       {OpenModemSettings, "ButtonOK", configuration,
        {
            {"connection connecting timeout", "",
             "Modem settings: connection connecting timeout \"\" is no whole number in 0..255; "
             "the configuration keeps 30", "Phone number"},
            {"maximum connection duration", "", "maximum connection duration \"\" is no whole "
                                                "number in 0..65535"},
            {"unique device ID", "", "unique device ID \"\" is no whole number in 0..65535"},
            {"minimum connection duration", "", "minimum connection duration \"\" is no whole "
                                                "number in 0..255"},
            {"number to call 1", "99999999999999",
             "Phone number(s) are erroneus: number to call 1 \"99999999999999\" does not fit the "
             "modem settings: at most 15 digits, and those before the last nine make at most "
             "9999; the configuration keeps 0123456789"},
            {"number to call 2", "+", "number to call 2 \"+\" is no phone number"},
            {"number to call 3", "1+2", "number to call 3 \"1+2\" is no phone number"},
            {"incoming number 1", "12+", "incoming number 1 \"12+\" is no phone number"},
            {"incoming number 2", "+", "incoming number 2 \"+\" is no phone number (digits, a "
                                       "leading + allowed); the configuration keeps no incoming "
                                       "number 2"},
            {"incoming number 3", "99999999999999", "incoming number 3 \"99999999999999\" does "
                                                    "not fit"},
        }}},
      {"KXD analog groups",
       {OpenAnalogGroups, "Button_OK", configuration,
        {
            {"group 2", "99999",
             "Analog groups: group 2 \"99999\" is no whole number in 0..32767; the "
             "configuration keeps 20"},
            {"group 3", "-5", "group 3 \"-5\" is no whole number in 0..32767; the configuration "
                              "keeps 30"},
            {"group 1", "1x", "group 1 \"1x\" is no whole number"},
        }}},
      {"KXD time settings",
       {OpenTimeSettings, "Button_OK", configuration,
        {
            {"device initialization", "40000",
             "Time settings: device initialization \"40000\" is no whole number in 0..32767; the "
             "configuration keeps 25"},
        }}},
      {"Order code",
       {[](EditorEveryField&) {
          // Needs nothing from the fixture: the code to edit is a member of the dialog, set before
          // it is shown.
          auto dialog = std::make_unique<TForm_Code>();
          dialog->ProductCode = "KXH-0112-L1XX-C0";
          dialog->show();
          return std::unique_ptr<QDialog>(std::move(dialog));
        },
        "Button_OK",
        [](EditorEveryField&, QDialog& Dialog) {
          // What OK saves here is the dialog's own member, not the configuration, so the state is
          // read from the dialog. It is hidden by then but still exists.
          return dynamic_cast<TForm_Code&>(Dialog).ProductCode;
        },
        {
            {"order code", "KXH-9999-Z999-C9;reboot",
             "Convert to: order code \"KXH-9999-Z999-C9;reboot\" is no order code; the "
             "configuration keeps KXH-0112-L1XX-C0"},
        }}},
  };
  // clang-format on
}

std::map<std::string, TEditorFieldDialog> EditorFieldDialogs() {
  std::map<std::string, TEditorFieldDialog> dialogs;
  // merge moves over the entries whose name is not there yet; one with a name already taken stays
  // behind in the temporary map and is lost with it. Each dialog's name must therefore be unique
  // across the parts, or its cases would silently not run.
  for (auto part : {IecFieldDialogs, PortFieldDialogs, IpFieldDialogs, LegacyIpFieldDialogs,
                    DeviceFieldDialogs, SeparatorFieldDialogs})
    dialogs.merge(part());
  return dialogs;
}

// OK with nothing typed asks nothing and saves everything as it was.
TEST_F(EditorEveryField, OkWithNothingTypedChangesNothing) {
  for (const auto& [name, d] : EditorFieldDialogs()) {
    SCOPED_TRACE(name);
    std::unique_ptr<QDialog> dialog = d.Open(*this);
    const std::string before = d.State(*this, *dialog);
    // The fixture lives for the whole test, so the record is emptied for each dialog; otherwise a
    // question from an earlier one would be counted here.
    Questions.Asked.clear();
    PressOk(*dialog, d.Ok);
    // A closed dialog means that OK was accepted. The object lives on until the end of this round,
    // so its state can still be read below.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Questions.Asked, std::vector<std::string>{});
    EXPECT_EQ(EditorStateChanges(before, d.State(*this, *dialog)), "");
  }
}

// Each field a user can type into takes a bad value: it is marked; OK names it and, answered No,
// keeps the dialog open with what was typed; answered Yes, it saves the rest and the field keeps
// its saved value, so nothing changes.
TEST_F(EditorEveryField, EveryFieldTypedBadKeepsItsSavedValue) {
  for (const auto& [name, d] : EditorFieldDialogs()) {
    SCOPED_TRACE(name);
    {
      // Every field of the dialog has a case or a reason.
      std::unique_ptr<QDialog> dialog = d.Open(*this);
      // Asks the dialog for its fields rather than trusting the table, so a field added to a
      // dialog fails here until it gets a case or a reason. The opposite mistake, a case for a
      // field that is gone, fails below as no such field.
      std::set<std::string> missing;
      for (const auto& field : EditorTypedFields(*dialog)) {
        const std::string& key = field.first;
        const bool cased = std::any_of(d.Cases.begin(), d.Cases.end(),
                                       [&](const TEditorFieldCase& c) { return c.Field == key; });
        if (!cased && d.Unreached.count(key) == 0) missing.insert(key);
      }
      EXPECT_TRUE(missing.empty()) << "fields without a case: " << testing::PrintToString(missing);
      dialog->close();
    }
    for (const TEditorFieldCase& c : d.Cases) {
      SCOPED_TRACE(c.Field + " \"" + c.Bad + "\"");
      // A new dialog for each case, with the saved values set again by Open, so cases do not build
      // on one another and may run in any order.
      std::unique_ptr<QDialog> dialog = d.Open(*this);
      const std::string before = d.State(*this, *dialog);
      QWidget* field = nullptr;
      // The fields are looked up anew because the widgets belong to this dialog; those seen in the
      // check above were destroyed with theirs.
      for (const auto& [key, widget] : EditorTypedFields(*dialog)) {
        if (key == c.Field) field = widget;
      }
      ASSERT_NE(field, nullptr) << "no such field";
      QLineEdit* line = TypedLine(field);
      ASSERT_NE(line, nullptr);
      // Pasted, it stays as given too.
      PasteOver(field, c.Bad);
      // Pasting and typing reach the field by different ways, so both are checked. Neither may
      // drop, cut or correct the text; a number box that limited 99999 to its maximum would fail
      // here.
      EXPECT_EQ(line->text().toStdString(), c.Bad) << "pasted";
      TypeOver(field, c.Bad);
      EXPECT_EQ(line->text().toStdString(), c.Bad);
      // The tag of -1 is the mark of a bad value. It is checked once the field has been left and
      // before OK, so the user sees the mark without pressing OK first.
      EXPECT_EQ(GetTag(field), -1);

      // Emptied here so that the two presses of OK below leave exactly two questions. The answer
      // is set before each press, as the question is answered while the click is still running.
      Questions.Asked.clear();
      Questions.Answer = mb::IDNO;
      PressOk(*dialog, d.Ok);
      EXPECT_TRUE(dialog->isVisible()) << "No closed the dialog";
      EXPECT_EQ(line->text().toStdString(), c.Bad);
      // The same dialog goes on after No, which shows that a refusal leaves it usable. Yes then
      // saves the other fields and closes it.
      Questions.Answer = mb::IDYES;
      PressOk(*dialog, d.Ok);
      EXPECT_FALSE(dialog->isVisible()) << "Yes left the dialog open";
      // One question for each press. ASSERT stops the test here if there are fewer, because both
      // entries are read by index below.
      ASSERT_EQ(Questions.Asked.size(), 2u);
      const std::string& question = Questions.Asked[0];
      EXPECT_NE(question.find(c.Named), std::string::npos) << question;
      if (c.Unsaid != nullptr) EXPECT_EQ(question.find(c.Unsaid), std::string::npos) << question;
      // After No nothing was typed, so the second press must ask exactly the same.
      EXPECT_EQ(Questions.Asked[1], question);
      // Just one field was touched and it keeps its saved value, so even the saving of the others
      // must leave the state equal to the one before.
      EXPECT_EQ(EditorStateChanges(before, d.State(*this, *dialog)), "");
    }
  }
}

// Every field a user types into, of every dialog above, takes a character the files' code page
// lacks: it is refused as a bad value is, the question names the character by its code point,
// and answered Yes the field keeps its saved value; a field that takes no such character at all
// (its own validator) is left as it was.
TEST_F(EditorEveryField, EveryFieldRefusesCharactersTheFilesCannotCarry) {
  // Omega takes two bytes in UTF-8, so the text is made with fromUtf8; fromLatin1, which the other
  // cases use, would turn it into two other characters. The plain x before it checks that the
  // question names the character at fault and not simply the first one.
  const QString omega = QString::fromUtf8("x\u03A9");
  for (const auto& [name, d] : EditorFieldDialogs()) {
    // Names are collected and not widgets, because the widgets die with this dialog and each field
    // below is tried in a new one. Fields listed in Unreached are left out here too.
    std::vector<std::string> keys;
    {
      std::unique_ptr<QDialog> dialog = d.Open(*this);
      for (const auto& field : EditorTypedFields(*dialog)) {
        if (d.Unreached.count(field.first) == 0) keys.push_back(field.first);
      }
      dialog->close();
    }
    for (const std::string& key : keys) {
      SCOPED_TRACE(name + ": " + key);
      std::unique_ptr<QDialog> dialog = d.Open(*this);
      const std::string before = d.State(*this, *dialog);
      QLineEdit* line = nullptr;
      for (const auto& [k, widget] : EditorTypedFields(*dialog)) {
        if (k == key) line = TypedLine(widget);
      }
      ASSERT_NE(line, nullptr);
      // The text goes in by insert, which still obeys the line's validator. The field is not left
      // by Tab before OK is clicked, so OK has to find the character without relying on the field
      // having been left.
      line->selectAll();
      line->del();
      line->insert(omega);
      // A validator that refused the character left some other text, so there is nothing bad for
      // OK to ask about and the field is passed over.
      if (line->text() != omega) continue;
      Questions.Asked.clear();
      Questions.Answer = mb::IDYES;
      PressOk(*dialog, d.Ok);
      EXPECT_FALSE(dialog->isVisible());
      // Exactly one question, though the text is often wrong for the field in another way too,
      // such as in a number field. The code point must appear in it, since the character itself
      // may be hard to recognise on the screen.
      ASSERT_EQ(Questions.Asked.size(), 1u);
      EXPECT_NE(Questions.Asked[0].find("cannot carry: U+03A9"), std::string::npos)
          << Questions.Asked[0];
      EXPECT_EQ(EditorStateChanges(before, d.State(*this, *dialog)), "");
    }
  }
}

}  // namespace
}  // namespace qor::test
