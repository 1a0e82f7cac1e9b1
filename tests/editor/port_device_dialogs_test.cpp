#include "editor/dialogs/port_device_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/ip_settings_dialog.h"
#include "editor/dialogs/protocol_subversion_dialog.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/typed_spin_box.h"
#include "foundation/constants.h"
#include "foundation/product_conf.h"
#include "foundation/tcpip_conf.h"
#include "frames_access.h"
#include "grid_rows_fixture.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/web_server_sets.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "stand_in_document.h"
#include "test_access.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

class PortDeviceDialogs : public ::testing::Test {
 protected:
  void Product(const char* Code) { Config().GetProductSettings().SetProductCode(Code); }
  TKXSetupData& Config() { return *Document.Setup; }
  // Leaves exactly one port, at index 0, and no devices. References from an earlier call must not
  // be used afterwards, because the old ports are cleared.
  Port& OnePort(int Protocol) {
    Config().ClearDevices();
    Config().ClearPorts();
    Config().InsertPortsSilent(nullptr, -1, 1);
    Port& prt = *Config().GetPrt(0);
    prt.SetProtocol(static_cast<uint8_t>(Protocol));
    // Clearing the flag last means a later IsModified check is not answered by this setup work.
    Config().ClearModified();
    return prt;
  }
  // Builds on OnePort, so the device gets a fresh port of the same protocol, and linking it by
  // PortIndex 0 points it at that port. A dialog must be given the new device through SetDevice
  // after each call, since the previous device has been cleared.
  Device& OneDevice(int Protocol) {
    OnePort(Protocol);
    Config().InsertDevicesSilent(nullptr, false, -1, 1);
    Device& dev = *Config().GetDev(0);
    dev.PortIndex = 0;
    return dev;
  }

  // Declaration order matters here: Dialogs is built from Document and QuestionsGuard from the
  // address of Questions. Members are destroyed in reverse, so the registration ends before the
  // recorder goes, and the dialogs go before the document.
  TStandInDocument Document;
  TPortDeviceDialogs Dialogs{Document, nullptr};
  TRecordedQuestions Questions;
  TScopedRegistration<TUiServices*> QuestionsGuard{SetUiServices, &Questions};
};

// ---- protocol sub-version

TEST_F(PortDeviceDialogs, SubVersionShowsTheBoxOfTheProtocolAndStoresItsChoice) {
  // One form serves the whole test, so radios keep their state from one part to the next. The
  // unknown-code step further down relies on that.
  TprotSubVerForm& form = *Dialogs.GetProtSubVer();
  struct Case {
    int Protocol;
    uint16_t Flags;
    uint8_t Transport;
    QRadioButton* Checked;
    int Stored;  // the variant read back after OK
  };
  // clang-format off
  const Case cases[] = {
      {prIec60870Down, 1, 0, TProtocolSubversionTestAccess::RadioIec101B(form), 1},
      {prIec60870Down, 3 | 0x80, 0, TProtocolSubversionTestAccess::RadioIec104(form), 3},
      {prModbusDown, 0, 0, nullptr, 7},
      {prSorvoDown, 0, 0, nullptr, 13},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new device per row keeps the flags of one protocol from leaking into the next. In the
    // second row 3 | 0x80 is 0x83, which must still select the IEC 104 radio although the extra
    // bit is set.
    Device& dev = OneDevice(c.Protocol);
    dev.SubVersion.Flags = c.Flags;
    dev.SubVersion.Transport = c.Transport;
    form.SetDevice(&dev);
    form.show();
    // isVisibleTo asks whether the box would show inside the form, leaving aside whether the form
    // itself is on screen. With one protocol matching per row, exactly one of the three boxes is
    // expected.
    EXPECT_EQ(TProtocolSubversionTestAccess::GroupBoxIec(form)->isVisibleTo(&form),
              c.Protocol == prIec60870Down);
    EXPECT_EQ(TProtocolSubversionTestAccess::GroupBoxModbus(form)->isVisibleTo(&form),
              c.Protocol == prModbusDown);
    EXPECT_EQ(TProtocolSubversionTestAccess::GroupBoxSorvo(form)->isVisibleTo(&form),
              c.Protocol == prSorvoDown);
    // Rows with a null Checked test only which box appears; their radios are covered separately
    // below.
    if (c.Checked != nullptr) {
      EXPECT_TRUE(c.Checked->isChecked()) << c.Protocol;
    }
    // Calling show on a visible widget does nothing in Qt, so the form has to be hidden for the
    // next row to be loaded by a real show.
    form.hide();
  }

  // Modbus: each known code selects its radio; Sepam is never visible yet selected and kept.
  Device& dev = OneDevice(prModbusDown);
  form.SetDevice(&dev);
  // The form keeps the same device while its fields change, so these passes also prove that the
  // values are read again at each show. OK closes the form, which makes the next show take effect.
  for (int code : {8, 9, 10, 12}) {
    dev.SubVersion.SetModbusVariant(code);
    dev.SubVersion.Transport = 2;
    form.show();
    // The radios are indexed from variant 7, so code 8 is radio 1 and code 12 is radio 5. Code 9
    // lands on radio 2, the one that must stay invisible even while it is checked.
    EXPECT_TRUE(TProtocolSubversionTestAccess::ModbusRadios(form)[code - 7]->isChecked()) << code;
    EXPECT_FALSE(TProtocolSubversionTestAccess::ModbusRadios(form)[2]->isVisible());
    EXPECT_EQ(TProtocolSubversionTestAccess::SubtypeItems(form)->checkedId(), 2);
    TProtocolSubversionTestAccess::ButtonModbusOK(form)->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(dev.SubVersion.GetModbusVariant(), code);
    EXPECT_EQ(dev.SubVersion.Transport, 2);
  }
  // An unknown code leaves the radios as last shown, and OK stores that choice.
  dev.SubVersion.Flags = 0x1F;
  // Confirms the precondition: flags of 0x1F read back as 99, a variant for which the form has no
  // radio. The last loop pass used 12, so radio 5 is still checked and OK turns 99 into 12.
  ASSERT_EQ(dev.SubVersion.GetModbusVariant(), 99);
  form.show();
  EXPECT_TRUE(TProtocolSubversionTestAccess::ModbusRadios(form)[12 - 7]->isChecked());
  TProtocolSubversionTestAccess::ButtonModbusOK(form)->click();
  EXPECT_EQ(dev.SubVersion.GetModbusVariant(), 12);

  // The maker's protocol: variant and both options.
  Device& sorvo = OneDevice(prSorvoDown);
  // These radios are indexed from variant 13: 15 is radio 2, and choosing radio 0 below must store
  // 13. The EM option is set here and not touched in the form, so it must survive OK alongside the
  // newly ticked TS option.
  sorvo.SubVersion.SetSorvoVariant(15);
  sorvo.SubVersion.SetSorvoEMOption(true);
  form.SetDevice(&sorvo);
  form.show();
  EXPECT_TRUE(TProtocolSubversionTestAccess::SorvoRadios(form)[2]->isChecked());
  EXPECT_FALSE(TProtocolSubversionTestAccess::CheckSorvoTS(form)->isChecked());
  EXPECT_TRUE(TProtocolSubversionTestAccess::CheckSorvoEM(form)->isChecked());
  TProtocolSubversionTestAccess::SorvoRadios(form)[0]->setChecked(true);
  TProtocolSubversionTestAccess::CheckSorvoTS(form)->setChecked(true);
  TProtocolSubversionTestAccess::ButtonSorvoOK(form)->click();
  EXPECT_EQ(sorvo.SubVersion.GetSorvoVariant(), 13);
  EXPECT_TRUE(sorvo.SubVersion.GetSorvoTSOption());
  EXPECT_TRUE(sorvo.SubVersion.GetSorvoEMOption());
}

TEST_F(PortDeviceDialogs, SubVersionIec103SetsTheObjectAddressLengthAndEscapeChangesNothing) {
  TprotSubVerForm& form = *Dialogs.GetProtSubVer();
  Device& dev = OneDevice(prIec60870Down);
  // Starts at a length other than the expected 2, so the check after OK shows that choosing IEC
  // 103 changed it.
  dev.Objectaddrlen = 3;
  form.SetDevice(&dev);
  form.show();
  TProtocolSubversionTestAccess::RadioIec103(form)->setChecked(true);
  TProtocolSubversionTestAccess::CheckCI(form)->setChecked(true);
  TProtocolSubversionTestAccess::ButtonIecOK(form)->click();
  EXPECT_EQ(dev.SubVersion.GetIecVariant(), 2);
  EXPECT_TRUE(dev.SubVersion.GetIecCIOption());
  EXPECT_EQ(dev.Objectaddrlen, 2);

  const uint16_t flags = dev.SubVersion.Flags;
  // The timer has to be queued before the dialog is run, because ExecDeviceDialog returns only
  // once the dialog has ended. The callback then runs inside the dialog's event loop, first making
  // a change so that Escape has something to discard.
  QTimer::singleShot(0, [&form] {
    TProtocolSubversionTestAccess::RadioIec101B(form)->setChecked(true);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
  });
  // A false result alone would not prove much; the flags are compared as well, since the radio was
  // switched to another variant before Escape.
  EXPECT_FALSE(ExecDeviceDialog(Dialogs.GetProtSubVer(), dev));
  EXPECT_EQ(dev.SubVersion.Flags, flags);
}

// ---- live checks of the older dialogs

TEST(IpDialogChecks, TheMaskFollowsTheBitCountAndAddressesAreChecked) {
  QLineEdit mask;
  TTypedSpinBox upDown;
  // The range is set before wiring and is what makes 33 and -1 invalid counts in the table below.
  upDown.setRange(0, 32);
  QLabel label;
  WireMaskEdit(&mask, &upDown, &label);
  struct MaskCase {
    const char* Typed;
    int Bits;
    const char* Label;
  };
  // A text that is no count of 0..32 stays as typed; the up-down keeps the last count.
  for (const MaskCase& c :
       {MaskCase{"20", 20, "255.255.240.0"}, MaskCase{"33", 20, ""}, MaskCase{"0", 0, "0.0.0.0"},
        MaskCase{"x", 0, ""}, MaskCase{"32", 32, "255.255.255.255"}, MaskCase{"-1", 32, ""}}) {
    // The rows depend on their order, because a refused text must leave the count of the row
    // before: 33 still shows 20, x shows 0 and -1 shows 32. For 20 bits the third octet has its
    // top four bits set, 128 + 64 + 32 + 16 = 240, giving 255.255.240.0.
    mask.setText(QString::fromLatin1(c.Typed));
    EXPECT_EQ(mask.text().toStdString(), c.Typed);
    EXPECT_EQ(upDown.value(), c.Bits) << c.Typed;
    EXPECT_EQ(label.text().toStdString(), c.Label) << c.Typed;
  }
  // Now the other direction: a change of the up-down must reach both the text field and the label.
  upDown.setValue(24);
  EXPECT_EQ(mask.text().toStdString(), "24");
  EXPECT_EQ(label.text().toStdString(), "255.255.255.0");
  // A count typed into the up-down's own text is the count field's, as typed.
  upDown.Edit()->setText(QStringLiteral("99"));
  // The text and the number part ways here: 99 is shown as typed and empties the label, while the
  // value stays at the 24 set above.
  EXPECT_EQ(mask.text().toStdString(), "99");
  EXPECT_EQ(upDown.value(), 24);
  EXPECT_EQ(label.text().toStdString(), "");

  struct AddressCase {
    const char* Text;
    const char* Why;
  };
  for (const AddressCase& c :
       {AddressCase{" 10.0.0. 1", ""}, AddressCase{"0.0.0.0", ""},
        AddressCase{"10.1", "is no IPv4 address"}, AddressCase{"1.2.3.x", "is no IPv4 address"},
        AddressCase{"010.0.0.1", "is no IPv4 address"}, AddressCase{"", "is no IPv4 address"},
        AddressCase{"1.2.3.4;reboot", "is no IPv4 address"},
        AddressCase{"255.255.255.255", "is the broadcast address"}}) {
    EXPECT_EQ(WhyNoDottedAddress(c.Text), c.Why) << '"' << c.Text << '"';
  }
  // Blanks are dropped rather than refused, which is why the same text passed the check above.
  EXPECT_EQ(NormalizeAddress(QStringLiteral(" 10.0.0. 1")).toStdString(), "10.0.0.1");
  EXPECT_TRUE(IsValidAddressText(QStringLiteral("192.168.0.1")));
  EXPECT_FALSE(IsValidAddressText(QStringLiteral("255.255.255.255")));
  EXPECT_FALSE(IsValidAddressText(QStringLiteral("1.2.3.x")));
}

// ---- the legacy port dialog

TEST_F(PortDeviceDialogs, LegacyPortDialogStoresTheRecordAndKeepsRefusedFields) {
  Product("KXF");
  Port& prt = OnePort(prIec61850Down);
  TPortTcpIpConf conf{};
  TcpIpConfSetIP(conf, "10.0.0.5");
  TcpIpConfSetPort(conf, 2404);
  TcpIpConfSetMaskBits(conf, 16);
  prt.SetTcpIp(conf);
  TTcpIpForm2Form& form = *Dialogs.GetTcpIpForm2();
  form.SetPort(&prt);
  form.show();
  // Titles and messages count ports from 1, so the port at index 0 is Port 1.
  EXPECT_EQ(TIpDialogsTestAccess::GroupBox(form)->title().toStdString(), "Port 1");
  EXPECT_EQ(TIpDialogsTestAccess::LabelAddress(form)->text().toStdString(), "IED IP Address: ");
  EXPECT_EQ(TIpDialogsTestAccess::LabelPort(form)->text().toStdString(), "Provider Port: ");
  EXPECT_TRUE(TIpDialogsTestAccess::EditRfc1006(form)->isVisible());
  EXPECT_FALSE(TIpDialogsTestAccess::GroupBoxGPRS(form)->isVisible());
  EXPECT_FALSE(TIpDialogsTestAccess::HttpOptions(form)->isVisible());
  EXPECT_EQ(TIpDialogsTestAccess::EditNetMask(form)->text().toStdString(), "16");
  EXPECT_EQ(TIpDialogsTestAccess::UpDownNetMask(form)->value(), 16);
  EXPECT_EQ(TIpDialogsTestAccess::LabelMaskText(form)->text().toStdString(), "255.255.0.0");
  EXPECT_EQ(TIpDialogsTestAccess::EditPort(form)->text().toStdString(), "2404");

  // A refused address is named; No stores nothing and keeps the dialog open.
  TIpDialogsTestAccess::MaskEditIPAddress2(form)->setText(QStringLiteral("255.255.255.255"));
  // The tag turns to -1 as soon as the text is set, before OK is pressed.
  EXPECT_EQ(GetTag(TIpDialogsTestAccess::MaskEditIPAddress2(form)), -1);
  // A valid change is made next to the refused one, so that answering No can be seen to hold back
  // the good value as well.
  TIpDialogsTestAccess::EditPort(form)->setText(QStringLiteral("300"));
  form.ButtonOKClick();
  ASSERT_EQ(Questions.Asked.size(), 1U);
  EXPECT_NE(Questions.Asked[0].find("Port 1: additional IP address \"255.255.255.255\" is the "
                                    "broadcast address; the port keeps 0.0.0.0"),
            std::string::npos)
      << Questions.Asked[0];
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 2404);
  // OnePort cleared the flag, so neither filling the record through SetTcpIp nor the OK answered
  // with No may have set it.
  EXPECT_FALSE(Config().IsModified());
  // Yes stores the rest.
  Questions.Answer = mb::IDYES;
  // The form is still open with both edits in place, so the second OK meets the same refusal but
  // now stores port 300. The additional address lives in the record's gateway field, which
  // therefore stays 0.0.0.0.
  form.ButtonOKClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 300);
  EXPECT_EQ(TcpIpConfGetGateway(prt.GetTcpIp()), "0.0.0.0");
  EXPECT_TRUE(Config().IsModified());

  // Numbers out of range stay as typed and keep what the record holds.
  form.show();
  TIpDialogsTestAccess::EditPort(form)->setText(QStringLiteral("99999"));
  TIpDialogsTestAccess::EditNetMask(form)->setText(QStringLiteral("33"));
  TIpDialogsTestAccess::MaskEditIPAddress(form)->setText(QStringLiteral("10.0.0.9"));
  TIpDialogsTestAccess::MaskEditIPAddress2(form)->setText(QStringLiteral("10.0.0.1"));
  EXPECT_EQ(TIpDialogsTestAccess::EditPort(form)->text().toStdString(), "99999");
  EXPECT_EQ(TIpDialogsTestAccess::EditNetMask(form)->text().toStdString(), "33");
  // The earlier questions are dropped so that the count below covers this OK alone. The answer
  // remains Yes from the step before.
  Questions.Asked.clear();
  form.ButtonOKClick();
  ASSERT_EQ(Questions.Asked.size(), 1U);
  // Both refusals must arrive in a single question, joined by a line break. The port keeps 300,
  // the value saved a moment ago, not the 2404 the test began with.
  EXPECT_NE(Questions.Asked[0].find("mask bit count \"33\" is no whole number in 0..32; the port "
                                    "keeps 16\nPort 1: port \"99999\" is no whole number in "
                                    "1..65534; the port keeps 300"),
            std::string::npos)
      << Questions.Asked[0];
  EXPECT_EQ(TcpIpConfGetIP(prt.GetTcpIp()), "10.0.0.9");
  EXPECT_EQ(TcpIpConfGetGateway(prt.GetTcpIp()), "10.0.0.1");
  EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 300);
  EXPECT_EQ(TcpIpConfGetMaskBits(prt.GetTcpIp()), 16);
}

// Web server fields sit on the port itself rather than in its TCP/IP record. They are filled
// before SetPort and show, so the form has stored values to load and, for the WebSocket port, one
// to fall back on.
TEST_F(PortDeviceDialogs, LegacyPortDialogCarriesTheWebServerOptions) {
  Product("KXF");
  Port& prt = OnePort(prWebServer);
  prt.WebSocketPort = 91;
  prt.EnableSyslog = 0;
  TTcpIpForm2Form& form = *Dialogs.GetTcpIpForm2();
  form.SetPort(&prt);
  form.show();
  // Asserted rather than expected, because the rest of the test works on the fields inside these
  // options.
  ASSERT_TRUE(TIpDialogsTestAccess::HttpOptions(form)->isVisible());
  EXPECT_EQ(TIpDialogsTestAccess::LabelAddress(form)->text().toStdString(),
            "Other's side IP Address: ");
  EXPECT_FALSE(TIpDialogsTestAccess::EditRfc1006(form)->isVisible());
  EXPECT_FALSE(
      TIpDialogsTestAccess::CheckSyslog(*TIpDialogsTestAccess::HttpOptions(form))->isChecked());
  EXPECT_EQ(
      TIpDialogsTestAccess::EditPassword(*TIpDialogsTestAccess::HttpOptions(form))->echoMode(),
      QLineEdit::Password);
  TIpDialogsTestAccess::EditUser(*TIpDialogsTestAccess::HttpOptions(form))
      ->setText(QStringLiteral("web"));
  TIpDialogsTestAccess::CheckSyslog(*TIpDialogsTestAccess::HttpOptions(form))->setChecked(true);
  // A WebSocket port that is no number is named and keeps the stored one.
  TIpDialogsTestAccess::EditWebSocketPort(*TIpDialogsTestAccess::HttpOptions(form))
      ->setText(QStringLiteral("ws"));
  Questions.Answer = mb::IDYES;
  form.ButtonOKClick();
  ASSERT_EQ(Questions.Asked.size(), 1U);
  EXPECT_NE(Questions.Asked[0].find("Port 1: WebSocket port \"ws\" is no whole number in "
                                    "1..65534; the port keeps 91"),
            std::string::npos)
      << Questions.Asked[0];
  // One refused field must not block its neighbours: the user name and the syslog switch are
  // stored while the WebSocket port stays at 91.
  EXPECT_EQ(prt.WebUser, "web");
  EXPECT_EQ(prt.EnableSyslog, 1);
  EXPECT_EQ(prt.WebSocketPort, 91);
}

// ---- the Ethernet address dialog

TEST_F(PortDeviceDialogs, EthernetDialogFollowsTheGenerationAndKeepsRefusedFields) {
  // This is a reference into the setup data, so the checks after each OK or Cancel see what the
  // dialog really stored.
  TGeneralConf& general = Config().GetGeneralConf();
  general.IpAddress = "192.168.1.10";
  general.NetMaskBitCount = 24;
  general.EthernetPort = 2404;
  general.SetIpConfigured(true);
  Product("KXF");
  TtcpIpForm& form = *Dialogs.GetTcpIpForm();
  form.show();
  EXPECT_EQ(TIpDialogsTestAccess::GroupBox(form)->title().toStdString(),
            "Ethernet IP Address Configuration");
  EXPECT_FALSE(TIpDialogsTestAccess::RadioButtonNotConfigured(form)->isVisible());
  EXPECT_FALSE(TIpDialogsTestAccess::EditPort(form)->isVisible());
  EXPECT_TRUE(TIpDialogsTestAccess::MaskEditGateway(form)->isVisible());
  EXPECT_TRUE(TIpDialogsTestAccess::RadioButtonConfiguredAs(form)->isChecked());
  form.hide();

  // The product code is changed while the form is hidden, so the same form must pick its title and
  // fields anew at the next show.
  Product("KXD");
  // Without this, the check that a refused OK leaves the setup unmodified could be upset by the
  // direct changes made above.
  Config().ClearModified();
  form.show();
  EXPECT_EQ(TIpDialogsTestAccess::GroupBox(form)->title().toStdString(),
            "IEC 104 Ethernet IP Address Configuration");
  EXPECT_TRUE(TIpDialogsTestAccess::RadioButtonNotConfigured(form)->isVisible());
  EXPECT_TRUE(TIpDialogsTestAccess::EditPort(form)->isVisible());
  EXPECT_FALSE(TIpDialogsTestAccess::MaskEditGateway(form)->isVisible());

  // A refused address is named; No stores nothing and keeps the dialog open.
  TIpDialogsTestAccess::MaskEditIPAddress(form)->setText(QStringLiteral("255.255.255.255"));
  form.ButtonOKClick();
  ASSERT_EQ(Questions.Asked.size(), 1U);
  EXPECT_NE(Questions.Asked[0].find("Ethernet: IP address \"255.255.255.255\" is the broadcast "
                                    "address; the configuration keeps 192.168.1.10"),
            std::string::npos)
      << Questions.Asked[0];
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(general.IpAddress, "192.168.1.10");
  EXPECT_FALSE(Config().IsModified());

  // Numbers out of range stay as typed, are named, and keep what the settings hold; Yes stores
  // the rest.
  TIpDialogsTestAccess::MaskEditIPAddress(form)->setText(QStringLiteral("10.1.1.1"));
  TIpDialogsTestAccess::EditNetMask(form)->setText(QStringLiteral("300"));
  TIpDialogsTestAccess::EditPort(form)->setText(QStringLiteral("99999"));
  EXPECT_EQ(TIpDialogsTestAccess::EditPort(form)->text().toStdString(), "99999");
  Questions.Asked.clear();
  Questions.Answer = mb::IDYES;
  form.ButtonOKClick();
  ASSERT_EQ(Questions.Asked.size(), 1U);
  // The whole text is compared here, so the opening line, the order of the refusals and the
  // closing question are all fixed by this test.
  EXPECT_EQ(Questions.Asked[0],
            "These values are invalid and are not saved:\n"
            "Ethernet: mask bit count \"300\" is no whole number in 0..32; the configuration "
            "keeps 24\n"
            "Ethernet: port \"99999\" is no whole number in 1..65534; the configuration keeps "
            "2404\n"
            "Save the other changes?");
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(general.IpAddress, "10.1.1.1");
  EXPECT_EQ(general.EthernetPort, 2404);
  EXPECT_EQ(general.NetMaskBitCount, 24);
  EXPECT_TRUE(general.IsIpConfigured());
  EXPECT_TRUE(Config().IsModified());

  // Not used: the address goes, and the flag that the device image carries it; what the
  // address field holds then is not asked about. Cancel brings the stored fields back.
  Questions.Asked.clear();
  form.show();
  TIpDialogsTestAccess::MaskEditIPAddress(form)->setText(QStringLiteral("x"));
  TIpDialogsTestAccess::RadioButtonNotConfigured(form)->setChecked(true);
  EXPECT_FALSE(TIpDialogsTestAccess::MaskEditIPAddress(form)->isEnabled());
  // The address field holds x, yet its tag is 1 and not the -1 of a refused field, in line with OK
  // asking nothing about it.
  EXPECT_EQ(GetTag(TIpDialogsTestAccess::MaskEditIPAddress(form)), 1);
  EXPECT_TRUE(TIpDialogsTestAccess::MaskEditGateway(form)->isEnabled());
  form.ButtonOKClick();
  EXPECT_TRUE(Questions.Asked.empty());
  EXPECT_EQ(general.IpAddress, "0.0.0.0");
  EXPECT_FALSE(general.IsIpConfigured());
  form.show();
  EXPECT_TRUE(TIpDialogsTestAccess::RadioButtonNotConfigured(form)->isChecked());
  // The address and the radio are both changed so that Cancel has two things to undo. The checks
  // follow without another show, so Cancel itself must have reloaded the fields.
  TIpDialogsTestAccess::MaskEditIPAddress(form)->setText(QStringLiteral("10.9.9.9"));
  TIpDialogsTestAccess::RadioButtonConfiguredAs(form)->setChecked(true);
  form.ButtonCancelClick();
  EXPECT_TRUE(TIpDialogsTestAccess::RadioButtonNotConfigured(form)->isChecked());
  EXPECT_EQ(TIpDialogsTestAccess::MaskEditIPAddress(form)->text().toStdString(), "0.0.0.0");
  EXPECT_FALSE(general.IsIpConfigured());

  // The flag decides, not the address: an address the device image does not carry shows as
  // not used, and choosing it stores the flag.
  general.IpAddress = "10.2.2.2";
  form.show();
  EXPECT_TRUE(TIpDialogsTestAccess::RadioButtonNotConfigured(form)->isChecked());
  EXPECT_EQ(TIpDialogsTestAccess::MaskEditIPAddress(form)->text().toStdString(), "10.2.2.2");
  // Only the radio changes, so OK has to keep the address as it is and set the flag.
  TIpDialogsTestAccess::RadioButtonConfiguredAs(form)->setChecked(true);
  form.ButtonOKClick();
  EXPECT_TRUE(Questions.Asked.empty());
  EXPECT_EQ(general.IpAddress, "10.2.2.2");
  EXPECT_TRUE(general.IsIpConfigured());
}

// ---- in the editor

class EditorDialogs : public GridRowsTest {
 protected:
  // One TCP port of Protocol; the IP cell of its column opens a dialog, which is reported.
  std::string ClickIpCell(int Protocol) {
    Setup->ClearPorts();
    Setup->InsertPorts(nullptr, -1, 1);
    Setup->GetPrt(0)->SetProtocol(static_cast<uint8_t>(Protocol));
    Setup->GetPrt(0)->SetCommunicationMode(kCommModeTcpIpServer);
    // The port was changed directly in the setup, so the grids are refreshed before the row is
    // looked up and clicked.
    Editor->Session().RefreshGrids();
    std::string shown;
    // Queued before the click, because a modal dialog would hold up OnClickCell until it is
    // closed. The callback runs in the dialog's event loop, notes its object name and rejects it
    // so that the click can return. The name stays empty unless a modal dialog was found, which
    // makes the caller's comparison fail.
    QTimer::singleShot(0, [&shown] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        shown = dialog->objectName().toStdString();
        dialog->reject();
      }
    });
    TQorGrid* grid = Editor->PortGrid();
    // Column 1 is the column of the only port.
    grid->OnClickCell(RowOf(grid, kx_pfTcpIP), 1);
    return shown;
  }
};

// The same cell and protocol must open different dialogs depending on whether the product supports
// 7. The assertions on IsSupported pin that condition first, so a changed product table fails
// there and not as a puzzling dialog name.
TEST_F(EditorDialogs, TheGridsOpenTheEditorsOwnDialogs) {
  Open("KXH");
  ASSERT_TRUE(Setup->GetProductSettings().IsSupported(7));
  EXPECT_EQ(ClickIpCell(prIec60870Up), "Form_IPSettings3");
  TPortDeviceDialogs& dialogs = Editor->Session().PortDeviceDialogs();
  // Two calls must return the same pointer: the dialog is kept and reused, not built anew for each
  // request.
  EXPECT_EQ(dialogs.GetForm_IPSettings3(), dialogs.GetForm_IPSettings3());
  Open("QJW");
  ASSERT_FALSE(Setup->GetProductSettings().IsSupported(7));
  EXPECT_EQ(ClickIpCell(prIec60870Up), "TcpIpForm2");
}

}  // namespace
}  // namespace qor::test
