#include "formats/xml_writer.h"

#include <gtest/gtest.h>

#include "../model/document_fixtures.h"
#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "model/general_settings.h"
#include "model/save_history.h"
#include "test_clock.h"
#include "xml_test_helpers.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::At;
using test::ElementNames;
using test::Elements;
using test::MakeDoc;
using test::TXmlWriterFixture;

using Names = std::vector<std::string>;

TEST(XmlWriterFrame, HeaderTakesOneClockReadingAndTheHistory) {
  auto doc = MakeDoc("KXF");
  TXmlWriterFixture fx(*doc);
  const std::tm now = test::LocalTimeOf(2026, 12, 14, 23, 59, 59);
  fx.Writer.WriteHeader({"2.7.0.113", "anna", "ws-7"}, now);
  TXmlNode header = At(fx.Gateway, "Qor");
  EXPECT_EQ(ElementNames(header),
            (Names{"Version", "SetupDevice", "Date", "Time", "UserName", "ComputerNetName"}));
  EXPECT_EQ(At(header, "Version").Text(), "2.7.0.113");
  EXPECT_EQ(At(header, "SetupDevice").Text(), "KXF");
  EXPECT_EQ(At(header, "Date").Text(), "14.12.2026");
  EXPECT_EQ(At(header, "Time").Text(), "23:59:59");
  EXPECT_EQ(At(header, "UserName").Text(), "anna");
  EXPECT_EQ(At(header, "ComputerNetName").Text(), "ws-7");

  auto entry = std::make_unique<TFileSaveHistoryDataElem>();
  entry->Target = "device";
  entry->FileKind = "xml";
  entry->Medium = "SSH";
  entry->ProgramVersion = "2.7";
  entry->Firmware = "fw1";
  entry->OrderCode = "KXF";
  entry->Time = "2026-12-01T10:11:12";
  entry->UserName = "anna";
  entry->ComputerName = "ws-7";
  doc->SaveHistory().AddEntry(std::move(entry));
  TXmlWriterFixture again(*doc);
  again.Writer.WriteHeader({}, now);
  TXmlNode save = At(again.Gateway, "Qor/History/Save");
  ASSERT_FALSE(save.IsNull());
  EXPECT_EQ(save.XmlText(),
            "<Save id=\"0\" dt=\"2026-12-01T10:11:12\" for=\"device\" in=\"xml\" med=\"SSH\" "
            "qor=\"2.7\" fw=\"fw1\" code=\"KXF\" user=\"anna\" pcName=\"ws-7\"/>");
}

TEST(XmlWriterChannels, MirroredPortsShareOneChannel) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Line 1.a");
  AddPort(*doc, prIec60870Down, "Line 2");
  AddDevice(*doc, 0, "A");
  AddDevice(*doc, 1, "B");
  doc->GetGeneralConf().PortMirroringGroups().SetText("1..2");
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();
  std::vector<TXmlNode> channels = Elements(fx.Gateway, "Channel");
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].Attribute("id"), "chan_0");
  EXPECT_EQ(channels[0].Attribute("comment"), "Line 1.a");
  EXPECT_EQ(channels[0].Attribute("logger"), "Line_1_a");
  std::vector<TXmlNode> ports = Elements(channels[0], "Port");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(At(ports[0], "Name").Text(), "1");
  EXPECT_EQ(At(ports[1], "Name").Text(), "2");
  std::vector<TXmlNode> devices = Elements(channels[0], "Device");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].Attribute("id"), "dev_0_0");
  EXPECT_EQ(devices[1].Attribute("id"), "dev_1_1");
  // Serial defaults: baud code 6 is 9600.
  EXPECT_EQ(ports[0].Attribute("class"), "SerialPort");
  EXPECT_EQ(ElementNames(ports[0]),
            (Names{"Name", "BaudRate", "DataBits", "StopBits", "Parity", "FlowControl", "Echo"}));
  EXPECT_EQ(At(ports[0], "BaudRate").Text(), "9600");
  EXPECT_EQ(At(ports[0], "Parity").Text(), "none");
  EXPECT_EQ(At(ports[0], "Echo").Attribute("suppress"), "false");
}

TEST(XmlWriterChannels, NoneAndTransparentGroups) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prNone, "Unused");
  AddDevice(*doc, 0, "Orphan");
  AddPort(*doc, prIec60870Down, "Other");
  AddPort(*doc, prTransparent, "Transp");
  AddPort(*doc, prIec60870Down, "Member");
  doc->GetGeneralConf().TransparentGroups().SetText("3..4");
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();
  std::vector<TXmlNode> channels = Elements(fx.Gateway, "Channel");
  Names ids;
  for (TXmlNode c : channels) ids.push_back(c.Attribute("id"));
  EXPECT_EQ(ids, (Names{"chan_1", "chan_2", "chan_3"}));

  TXmlNode transparent = At(fx.Gateway, "Channel[@id=chan_2]");
  EXPECT_EQ(At(transparent, "p").Attribute("n"), "type");
  EXPECT_EQ(At(transparent, "p").Attribute("v"), "Transparent");
  std::vector<TXmlNode> ports = Elements(transparent, "Port");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(At(ports[0], "Name").Text(), "3");
  EXPECT_EQ(ports[1].Attribute("class"), "VirtualPort");
  EXPECT_EQ(ElementNames(ports[1]), Names{"Ref"});
  EXPECT_EQ(At(ports[1], "Ref").Text(), "4");

  TXmlNode own = At(fx.Gateway, "Channel[@id=chan_3]/Port");
  ASSERT_FALSE(own.IsNull());
  EXPECT_EQ(ElementNames(own).front(), "p");
  EXPECT_EQ(At(own, "p").Attribute("v"), "Virtual");
  EXPECT_EQ(At(own, "Name").Text(), "4");
}

TEST(XmlWriterChannels, TransparentBuffersAreCrossedBetweenPortsOfOneAddress) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prTransparent, "T1")->PortLinkAddress = 7;
  AddPort(*doc, prTransparent, "T2")->PortLinkAddress = 7;
  AddPort(*doc, prTransparent, "T3")->PortLinkAddress = 9;
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();
  std::vector<TXmlNode> ports = Elements(At(fx.Gateway, "Channel[@id=chan_0]"), "Port");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(At(ports[0], "Buffer[0]").Attribute("id"), "portBufferIn7");
  EXPECT_EQ(At(ports[0], "Buffer[1]").Attribute("id"), "portBufferOut7");
  EXPECT_EQ(At(ports[0], "IoBuffer").Attribute("in"), "portBufferIn7");
  EXPECT_EQ(At(ports[0], "IoBuffer").Attribute("out"), "portBufferOut7");
  EXPECT_TRUE(At(ports[1], "Buffer").IsNull());
  EXPECT_EQ(At(ports[1], "IoBuffer").Attribute("in"), "portBufferOut7");
  EXPECT_EQ(At(ports[1], "IoBuffer").Attribute("out"), "portBufferIn7");

  TXmlNode single = At(fx.Gateway, "Channel[@id=chan_2]/Port");
  EXPECT_EQ(At(single, "Buffer").Attribute("id"), "portBuffer9");
  EXPECT_EQ(At(single, "IoBuffer").Attribute("in"), "portBuffer9");
  EXPECT_EQ(At(single, "IoBuffer").Attribute("out"), "portBuffer9");
}

TEST(XmlWriterChannels, TcpPortsShareAliasInterfaces) {
  auto doc = MakeDoc("KXF");
  doc->GetGeneralConf().IpAddress = "192.168.0.111";
  auto tcpPort = [&](int Mode, int Protocol, std::string_view Local) {
    Port* p = AddPort(*doc, Protocol, "Tcp");
    p->SetCommunicationMode(static_cast<uint8_t>(Mode));
    TPortTcpIpConf conf = p->GetTcpIp();
    TcpIpConfSetIP(conf, "10.0.0.9");
    TcpIpConfSetGateway(conf, Local);
    TcpIpConfSetPort(conf, 2404);
    p->SetTcpIp(conf);
    return p;
  };
  tcpPort(5, prIec60870Up, "192.168.0.111");
  tcpPort(4, prIec60870Down, "10.0.0.5");
  tcpPort(3, prIec60870Up, "10.0.0.5");
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();

  TXmlNode server = At(fx.Gateway, "Channel[@id=chan_0]/Port");
  EXPECT_EQ(server.Attribute("class"), "TcpIpServer");
  EXPECT_EQ(ElementNames(server), (Names{"Name", "PortNumber", "ClientIpMask", "Interface"}));
  EXPECT_EQ(At(server, "Interface").Text(), "eth0");
  TXmlNode client = At(fx.Gateway, "Channel[@id=chan_1]/Port");
  EXPECT_EQ(client.Attribute("class"), "TcpIpClient");
  EXPECT_EQ(ElementNames(client), (Names{"Name", "PortNumber", "IpAddress", "Interface"}));
  EXPECT_EQ(At(client, "IpAddress").Text(), "10.0.0.9");
  EXPECT_EQ(At(client, "PortNumber").Text(), "2404");
  EXPECT_EQ(At(client, "Interface").Text(), "eth0:1");
  TXmlNode legacy = At(fx.Gateway, "Channel[@id=chan_2]/Port");
  EXPECT_EQ(legacy.Attribute("class"), "TcpIpServer");
  EXPECT_EQ(ElementNames(legacy), (Names{"Name", "ClientIpMask", "PortNumber", "Interface"}));
  EXPECT_EQ(At(legacy, "Interface").Text(), "eth0:1");

  // Interfaces comes last but for the status objects, with eth0 first and the one alias.
  std::vector<TXmlNode> interfaces = Elements(At(fx.Gateway, "Interfaces"), "Interface");
  Names names;
  for (TXmlNode i : interfaces) names.push_back(i.Attribute("name"));
  EXPECT_EQ(names, (Names{"eth0", "eth0:1"}));
  EXPECT_EQ(At(fx.Gateway, "Interfaces/Interface[1]/IpAddress").Text(), "10.0.0.5");
}

TEST(XmlWriterChannels, GprsSmsAndMeterPorts) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "A");
  AddPort(*doc, prIec60870Down, "B");
  Port* gprs = AddPort(*doc, prGprsModem, "Modem");
  gprs->UseDeviceId = 1;
  gprs->DeviceId = 42;
  AddPort(*doc, prSms, "Sms");
  AddPort(*doc, prEn62056Down, "Meter");
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();

  TXmlNode modem = At(fx.Gateway, "Channel[@id=chan_2]/Port");
  // Only the port carrying channel 1 says how the modem is powered.
  EXPECT_TRUE(At(modem, "UseDtrAsPower").IsNull());
  EXPECT_EQ(At(modem, "ConnectionCheckPeriod").Attribute("unit"), "second");
  EXPECT_FALSE(At(modem, "ChatFile").IsNull());
  TXmlNode id = At(modem, "GprsDeviceIdentification");
  EXPECT_EQ(id.Attribute("inUse"), "true");
  EXPECT_EQ(id.Text(), "\r\nCONNECT\r\n000042\r\n");

  TXmlNode sms = At(fx.Gateway, "Channel[@id=chan_3]");
  ASSERT_FALSE(sms.IsNull());
  EXPECT_TRUE(At(sms, "Port").IsNull());
  EXPECT_FALSE(At(sms, "Device").IsNull());

  EXPECT_EQ(At(fx.Gateway, "Channel[@id=chan_4]/Port/DataMask").Text(), "127");
}

TEST(XmlWriterChannels, EmptyConfigurationGivesTheBareBody) {
  auto doc = MakeDoc("KXF");
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();
  Names names = ElementNames(fx.Gateway);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "Timezone");
  EXPECT_EQ(names[1], "Interfaces");
  EXPECT_EQ(At(fx.Gateway, "Interfaces/Interface").Attribute("name"), "eth0");
  EXPECT_EQ(ElementNames(At(fx.Gateway, "Interfaces/Interface")),
            (Names{"IpAddress", "Netmask", "Gateway"}));
}

}  // namespace
}  // namespace qor
