#include "editor/widgets/port_device_dialogs.h"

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
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/helpers/interposers.h"
#include "editor/widgets/dialog_entries.h"
#include "editor/widgets/ip_dialogs.h"
#include "editor/widgets/ip_settings_dialog.h"
#include "editor/widgets/protocol_subversion_dialog.h"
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
#include "stand_in_document.h"
#include "test_access.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

class PortDeviceDialogs : public ::testing::Test {
 protected:
  void SetUp() override { Dialogs.RegisterEntries(); }
  void Product(const char* Code) { Config().GetProductSettings().SetProductCode(Code); }
  TKXSetupData& Config() { return *Document.Setup; }
  Port& OnePort(int Protocol) {
    Config().ClearDevices();
    Config().ClearPorts();
    Config().InsertPortsSilent(nullptr, -1, 1);
    Port& prt = *Config().GetPrt(0);
    prt.SetProtocol(static_cast<uint8_t>(Protocol));
    Config().ClearModified();
    return prt;
  }
  Device& OneDevice(int Protocol) {
    OnePort(Protocol);
    Config().InsertDevicesSilent(nullptr, false, -1, 1);
    Device& dev = *Config().GetDev(0);
    dev.PortIndex = 0;
    return dev;
  }

  TStandInDocument Document;
  TPortDeviceDialogs Dialogs{Document, nullptr};
};

// ---- protocol sub-version

TEST_F(PortDeviceDialogs, SubVersionShowsTheBoxOfTheProtocolAndStoresItsChoice) {
  TprotSubVerForm& form = *Dialogs.GetProtSubVer();
  EXPECT_EQ(GetProtSubVer(), &form);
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
    Device& dev = OneDevice(c.Protocol);
    dev.SubVersion.Flags = c.Flags;
    dev.SubVersion.Transport = c.Transport;
    form.SetDevice(&dev);
    form.show();
    EXPECT_EQ(TProtocolSubversionTestAccess::GroupBoxIec(form)->isVisibleTo(&form),
              c.Protocol == prIec60870Down);
    EXPECT_EQ(TProtocolSubversionTestAccess::GroupBoxModbus(form)->isVisibleTo(&form),
              c.Protocol == prModbusDown);
    EXPECT_EQ(TProtocolSubversionTestAccess::GroupBoxSorvo(form)->isVisibleTo(&form),
              c.Protocol == prSorvoDown);
    if (c.Checked != nullptr) {
      EXPECT_TRUE(c.Checked->isChecked()) << c.Protocol;
    }
    form.hide();
  }

  // Modbus: each known code selects its radio; Sepam is never visible yet selected and kept.
  Device& dev = OneDevice(prModbusDown);
  form.SetDevice(&dev);
  for (int code : {8, 9, 10, 12}) {
    dev.SubVersion.SetModbusVariant(code);
    dev.SubVersion.Transport = 2;
    form.show();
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
  ASSERT_EQ(dev.SubVersion.GetModbusVariant(), 99);
  form.show();
  EXPECT_TRUE(TProtocolSubversionTestAccess::ModbusRadios(form)[12 - 7]->isChecked());
  TProtocolSubversionTestAccess::ButtonModbusOK(form)->click();
  EXPECT_EQ(dev.SubVersion.GetModbusVariant(), 12);

  // The maker's protocol: variant and both options.
  Device& sorvo = OneDevice(prSorvoDown);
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
  QTimer::singleShot(0, [&form] {
    TProtocolSubversionTestAccess::RadioIec101B(form)->setChecked(true);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
  });
  EXPECT_FALSE(ExecDeviceDialog(GetProtSubVer(), dev));
  EXPECT_EQ(dev.SubVersion.Flags, flags);
}

// ---- live checks of the older dialogs

TEST(IpDialogChecks, PortsAreClampedMasksShownAndAddressesChecked) {
  QLineEdit port;
  WirePortEdit(&port);
  struct PortCase {
    const char* Typed;
    const char* Shown;
  };
  for (const PortCase& c : {PortCase{"300", "300"}, PortCase{"99999", "65534"}, PortCase{"0", "1"},
                            PortCase{"x", "1"}, PortCase{"-5", "1"}}) {
    port.setText(QString::fromLatin1(c.Typed));
    EXPECT_EQ(port.text().toStdString(), c.Shown) << c.Typed;
  }

  QLineEdit mask;
  QSpinBox upDown;
  upDown.setRange(0, 32);
  QLabel label;
  WireMaskEdit(&mask, &upDown, &label);
  struct MaskCase {
    const char* Typed;
    int Bits;
    const char* Label;
  };
  for (const MaskCase& c : {MaskCase{"33", 24, "255.255.255.0"}, MaskCase{"0", 0, "0.0.0.0"},
                            MaskCase{"32", 32, "255.255.255.255"}, MaskCase{"x", 0, "0.0.0.0"},
                            MaskCase{"20", 20, "255.255.240.0"}}) {
    mask.setText(QString::fromLatin1(c.Typed));
    EXPECT_EQ(upDown.value(), c.Bits) << c.Typed;
    EXPECT_EQ(label.text().toStdString(), c.Label) << c.Typed;
  }

  QLineEdit address;
  WireAddressEdit(&address);
  address.setText(QStringLiteral("10.1"));
  EXPECT_EQ(address.palette().color(QPalette::Base), QColor(255, 110, 74));
  address.setText(QStringLiteral(" 10.0.0. 1"));
  EXPECT_EQ(GetTag(&address), 1);
  EXPECT_EQ(NormalizeAddress(QStringLiteral(" 10.0.0. 1")).toStdString(), "10.0.0.1");
  EXPECT_TRUE(IsValidAddressText(QStringLiteral("192.168.0.1")));
  EXPECT_FALSE(IsValidAddressText(QStringLiteral("255.255.255.255")));
  EXPECT_FALSE(IsValidAddressText(QStringLiteral("1.2.3.x")));
}

// ---- the legacy port dialog

TEST_F(PortDeviceDialogs, LegacyPortDialogStoresTheRecordAndRefusesBadAddresses) {
  Product("KXF");
  Port& prt = OnePort(prIec61850Down);
  TPortTcpIpConf conf{};
  TcpIpConfSetIP(conf, "10.0.0.5");
  TcpIpConfSetPort(conf, 2404);
  TcpIpConfSetMaskBits(conf, 16);
  prt.SetTcpIp(conf);
  TTcpIpForm2Form& form = *Dialogs.GetTcpIpForm2();
  EXPECT_EQ(GetTcpIpForm2(), &form);
  form.SetPort(&prt);
  form.show();
  EXPECT_EQ(TIpDialogsTestAccess::GroupBox(form)->title().toStdString(), "Port 1");
  EXPECT_EQ(TIpDialogsTestAccess::LabelAddress(form)->text().toStdString(), "IED IP Address: ");
  EXPECT_EQ(TIpDialogsTestAccess::LabelPort(form)->text().toStdString(), "Provider Port: ");
  EXPECT_TRUE(TIpDialogsTestAccess::EditRfc1006(form)->isVisible());
  EXPECT_FALSE(TIpDialogsTestAccess::GroupBoxGPRS(form)->isVisible());
  EXPECT_FALSE(TIpDialogsTestAccess::HttpOptions(form)->isVisible());
  EXPECT_EQ(TIpDialogsTestAccess::EditNetMask(form)->text().toStdString(), "16");
  EXPECT_EQ(TIpDialogsTestAccess::EditPort(form)->text().toStdString(), "2404");

  // A refused address stores nothing and keeps the dialog open.
  TIpDialogsTestAccess::MaskEditIPAddress2(form)->setText(QStringLiteral("255.255.255.255"));
  TIpDialogsTestAccess::EditPort(form)->setText(QStringLiteral("300"));
  form.ButtonOKClick();
  EXPECT_EQ(Document.Messages, std::vector<std::string>{"Illegal IP Address!"});
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 2404);
  EXPECT_FALSE(Config().IsModified());

  // A number the record cannot hold stores nothing either.
  TIpDialogsTestAccess::MaskEditIPAddress2(form)->setText(QStringLiteral("10.0.0.1"));
  {
    const QSignalBlocker blocker(TIpDialogsTestAccess::EditPort(form));
    TIpDialogsTestAccess::EditPort(form)->setText(QStringLiteral("x"));
  }
  form.ButtonOKClick();
  EXPECT_EQ(Document.Messages.back(), "'x' is not a valid integer value");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(TcpIpConfGetIP(prt.GetTcpIp()), "10.0.0.5");
  EXPECT_FALSE(Config().IsModified());

  TIpDialogsTestAccess::EditPort(form)->setText(QStringLiteral("300"));
  TIpDialogsTestAccess::EditNetMask(form)->setText(QStringLiteral("33"));
  TIpDialogsTestAccess::MaskEditIPAddress(form)->setText(QStringLiteral("10.0.0.9"));
  form.ButtonOKClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(TcpIpConfGetIP(prt.GetTcpIp()), "10.0.0.9");
  EXPECT_EQ(TcpIpConfGetGateway(prt.GetTcpIp()), "10.0.0.1");
  EXPECT_EQ(TcpIpConfGetPort(prt.GetTcpIp()), 300);
  EXPECT_EQ(TcpIpConfGetMaskBits(prt.GetTcpIp()), 24);
  EXPECT_TRUE(Config().IsModified());
}

TEST_F(PortDeviceDialogs, LegacyPortDialogCarriesTheWebServerOptions) {
  Product("KXF");
  Port& prt = OnePort(prWebServer);
  prt.WebSocketPort = 91;
  prt.EnableSyslog = 0;
  TTcpIpForm2Form& form = *Dialogs.GetTcpIpForm2();
  form.SetPort(&prt);
  form.show();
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
  // A WebSocket port that is no number keeps the stored one.
  TIpDialogsTestAccess::EditWebSocketPort(*TIpDialogsTestAccess::HttpOptions(form))
      ->setText(QStringLiteral("ws"));
  form.ButtonOKClick();
  EXPECT_EQ(prt.WebUser, "web");
  EXPECT_EQ(prt.EnableSyslog, 1);
  EXPECT_EQ(prt.WebSocketPort, 91);
}

// ---- the Ethernet address dialog

TEST_F(PortDeviceDialogs, EthernetDialogFollowsTheGenerationAndStoresOnlyValidAddresses) {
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

  Product("KXD");
  Config().ClearModified();
  form.show();
  EXPECT_EQ(TIpDialogsTestAccess::GroupBox(form)->title().toStdString(),
            "IEC 104 Ethernet IP Address Configuration");
  EXPECT_TRUE(TIpDialogsTestAccess::RadioButtonNotConfigured(form)->isVisible());
  EXPECT_TRUE(TIpDialogsTestAccess::EditPort(form)->isVisible());
  EXPECT_FALSE(TIpDialogsTestAccess::MaskEditGateway(form)->isVisible());

  TIpDialogsTestAccess::MaskEditIPAddress(form)->setText(QStringLiteral("255.255.255.255"));
  form.ButtonOKClick();
  EXPECT_EQ(Document.Messages, std::vector<std::string>{"Illegal IP Address!"});
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(general.IpAddress, "192.168.1.10");

  // A number the settings cannot hold stores nothing and keeps the dialog open.
  TIpDialogsTestAccess::MaskEditIPAddress(form)->setText(QStringLiteral("10.1.1.1"));
  {
    const QSignalBlocker blocker(TIpDialogsTestAccess::EditNetMask(form));
    TIpDialogsTestAccess::EditNetMask(form)->setText(QStringLiteral("300"));
  }
  form.ButtonOKClick();
  EXPECT_EQ(Document.Messages.back(), "'300' is not a valid integer value");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(general.IpAddress, "192.168.1.10");
  EXPECT_EQ(general.NetMaskBitCount, 24);
  EXPECT_FALSE(Config().IsModified());

  TIpDialogsTestAccess::EditNetMask(form)->setText(QStringLiteral("16"));
  TIpDialogsTestAccess::EditPort(form)->setText(QStringLiteral("99999"));
  form.ButtonOKClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(general.IpAddress, "10.1.1.1");
  EXPECT_EQ(general.EthernetPort, 65534);
  EXPECT_EQ(general.NetMaskBitCount, 16);
  EXPECT_TRUE(general.IsIpConfigured());
  EXPECT_TRUE(Config().IsModified());

  // Not used: the address goes, and the flag that the device image carries it; Cancel brings
  // the stored fields back.
  form.show();
  TIpDialogsTestAccess::RadioButtonNotConfigured(form)->setChecked(true);
  EXPECT_FALSE(TIpDialogsTestAccess::MaskEditIPAddress(form)->isEnabled());
  EXPECT_TRUE(TIpDialogsTestAccess::MaskEditGateway(form)->isEnabled());
  form.ButtonOKClick();
  EXPECT_EQ(general.IpAddress, "0.0.0.0");
  EXPECT_FALSE(general.IsIpConfigured());
  form.show();
  EXPECT_TRUE(TIpDialogsTestAccess::RadioButtonNotConfigured(form)->isChecked());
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
  TIpDialogsTestAccess::RadioButtonConfiguredAs(form)->setChecked(true);
  form.ButtonOKClick();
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
    Editor->RefreshGrids();
    std::string shown;
    QTimer::singleShot(0, [&shown] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        shown = dialog->objectName().toStdString();
        dialog->reject();
      }
    });
    TQorGrid* grid = Editor->PortGrid();
    grid->OnClickCell(RowOf(grid, kx_pfTcpIP), 1);
    return shown;
  }
};

TEST_F(EditorDialogs, TheGridsOpenTheEditorsOwnDialogs) {
  Open("KXH");
  ASSERT_TRUE(Setup->GetProductSettings().IsSupported(7));
  EXPECT_EQ(ClickIpCell(prIec60870Up), "Form_IPSettings3");
  EXPECT_EQ(GetForm_IPSettings3(), GetForm_IPSettings3());
  Open("QJW");
  ASSERT_FALSE(Setup->GetProductSettings().IsSupported(7));
  EXPECT_EQ(ClickIpCell(prIec60870Up), "TcpIpForm2");
  EXPECT_NE(dynamic_cast<TprotSubVerForm*>(GetProtSubVer()), nullptr);
  // Gone with the editor.
  DestroyMainform_kxd();
  EXPECT_EQ(GetProtSubVer(), nullptr);
  EXPECT_EQ(GetTcpIpForm2(), nullptr);
}

}  // namespace
}  // namespace qor::test
