/*
 * Runs configurations through the XML reader and checks what arrives in the model. Some tests go
 * through the back end, which loads a text and reads it into an existing document; others parse a
 * fragment and hand its element straight to TDravikXMLReader. The reader gathers values first and
 * Apply writes them, so a bad value can stop the work before the model changes. ReadConfiguration
 * fills ports, devices and objects that the document already has, matched by id, which is why the
 * tests build these first; ImportDocument appends new ones.
 */
#include "formats/xml_reader.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "formats/csv_format.h"
#include "formats/xml_backend.h"
#include "foundation/constants.h"
#include "foundation/product_conf.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/save_history.h"
#include "test_clock.h"
#include "xml/libxml_dom.h"
#include "xml_rich_configuration.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::MakeDoc;
using test::RichConfiguration;
using test::TSetting;
using test::XmlOnlySettings;

// The document text of Config as the device image and the snapshot carry it.
std::string WriteXml(TKXSetupData& Config, bool Indented = false) {
  TDravikXMLConf_DXML backend(LibXmlDom());
  backend.SetSetupData(&Config);
  backend.SetOrigin({"2.7.0.113", "anna", "ws-7"});
  // Origin and clock are fixed before BuildDocument, so the header does not depend on the machine
  // or the moment of the test run.
  backend.SetNowSource([] { return test::LocalTimeOf(2026, 12, 14, 9, 5, 1); });
  backend.BuildDocument();
  std::string text;
  if (Indented) {
    backend.GetXMLText(text);
  } else {
    backend.GetUTF8Text(text);
  }
  return text;
}

// Reads Text into Config through the back end; Product receives the header's product code.
void ReadXml(TKXSetupData& Config, std::string_view Text, std::string* Product = nullptr) {
  TDravikXMLConf_DXML backend(LibXmlDom());
  backend.SetSetupData(&Config);
  // An EReadError from reading goes on to the caller, and Product is then left as it was, since it
  // is set last.
  backend.LoadFromText(Text);
  backend.ReadConfiguration();
  if (Product != nullptr) *Product = backend.GetFileProductSettings().GetProductCode();
}

// A document whose gateway element holds Body.
std::string Document(std::string_view Body) {
  return fmt::format("<Setup device=\"Gateway\"><Device id=\"Gateway\">{}</Device></Setup>", Body);
}

// An element parsed from Text, with its document.
struct TParsed {
  // The struct owns the document, so the tests keep it in a local variable for as long as they use
  // the element. Element() takes the first child of the document node, so Text has to begin with
  // the element itself.
  explicit TParsed(std::string_view Text) : Doc(LibXmlDom().ParseText(Text)) {}
  TXmlNode Element() const { return Doc->DocumentNode().Child(0); }
  std::unique_ptr<TXmlDocument> Doc;
};

// ---------------------------------------------------------------------------------------------
// Finding the elements of ports and devices

TEST(XmlReaderIds, MirroredPortsNumberTheirDevicesAcrossTheGroup) {
  // The last number of a device id counts through the whole channel, not through one port. The
  // first two ports form one channel, A and B take positions 0 and 1, so C on the second port is
  // dev_1_2. The entry dev_1_0, which would be C's place within its own port, must be passed over.
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Line 1");
  AddPort(*doc, prIec60870Down, "Line 2");
  AddPort(*doc, prWebServer, "Web");
  AddDevice(*doc, 0, "A");
  AddDevice(*doc, 0, "B");
  AddDevice(*doc, 1, "C");
  // The text counts ports from 1, so "1..2" joins the ports with index 0 and 1, and both look into
  // chan_0.
  doc->GetGeneralConf().PortMirroringGroups().SetText("1..2");
  // The reader looks for the ids the writer gives: position within the channel.
  ReadXml(*doc, Document(R"(
      <Channel id="chan_0">
        <Device id="dev_0_0"><Protocol comment="first of port 1"/></Device>
        <Device id="dev_0_1"><Protocol comment="second of port 1"/></Device>
        <Device id="dev_1_2"><Protocol comment="only of port 2"/></Device>
        <Device id="dev_1_0"><Protocol comment="wrong"/></Device>
      </Channel>
      <Channel id="chan_2">
        <Device id="dev_2_0"><Protocol><User><![CDATA[admin]]></User></Protocol></Device>
      </Channel>)"));
  EXPECT_EQ(doc->Devices().GetItem(0)->GetComment(), "first of port 1");
  EXPECT_EQ(doc->Devices().GetItem(1)->GetComment(), "second of port 1");
  EXPECT_EQ(doc->Devices().GetItem(2)->GetComment(), "only of port 2");
  // A slave-side port without devices reads the element of its channel.
  EXPECT_EQ(doc->Ports().GetItem(2)->WebUser, "admin");

  // The writer's document puts every name back where it came from.
  const std::string written = WriteXml(*doc);
  // The values are spoiled first, otherwise the checks below would pass without the second read
  // doing anything.
  for (int d = 0; d < doc->GetDevCount(); ++d) doc->Devices().GetItem(d)->SetComment("x");
  doc->Ports().GetItem(2)->WebUser.clear();
  ReadXml(*doc, written);
  EXPECT_EQ(doc->Devices().GetItem(0)->GetComment(), "first of port 1");
  EXPECT_EQ(doc->Devices().GetItem(1)->GetComment(), "second of port 1");
  EXPECT_EQ(doc->Devices().GetItem(2)->GetComment(), "only of port 2");
}

TEST(XmlReaderIds, NothingToFindChangesNothing) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Line");
  AddDevice(*doc, 0, "A");
  // The last text nests its elements correctly but carries no ids, so nothing in it matches the
  // device.
  for (const char* text : {"<Setup/>", "<Setup><Other/></Setup>",
                           "<Setup><Device><Channel><Device><Protocol/></Device></Channel>"
                           "<Channel><Port/></Channel></Device></Setup>"}) {
    SCOPED_TRACE(text);
    ReadXml(*doc, text);
    EXPECT_EQ(doc->Devices().GetItem(0)->GetComment(), "A");
    EXPECT_EQ(doc->SaveHistory().Count(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Protocol settings

TEST(XmlReaderProtocol, SettingsGoToThePortAndTheDevice) {
  struct Case {
    const char* Name;
    int Protocol;
    const char* Children;
    std::function<void(const Port&, const Device&)> Check;
  };
  // Several outcomes are told apart by the starting values set in the loop below. With MaxSMSCount
  // starting at 7, "many" gives the default 50 and not the old 7; WebSocketPort starts at 443 and
  // falls back to 90. ForwardGI is inverted against its element: 0 means forwarding, and when the
  // element is repeated, a later false wins over an earlier true and gives 1.
  const std::vector<Case> cases = {
      {"GI forwarding anything but false forwards", prIec60870Down,
       "<GeneralInterrogationForwarding>yes</GeneralInterrogationForwarding>",
       [](const Port&, const Device& D) { EXPECT_EQ(D.ForwardGI, 0); }},
      {"GI forwarding false", prIec60870Down,
       "<GeneralInterrogationForwarding>true</GeneralInterrogationForwarding>"
       "<GeneralInterrogationForwarding>false</GeneralInterrogationForwarding>",
       [](const Port&, const Device& D) { EXPECT_EQ(D.ForwardGI, 1); }},
      {"SMS per day no number", prSms, "<SmsPerDay>many</SmsPerDay>",
       [](const Port& P, const Device&) { EXPECT_EQ(P.SmsData.MaxSMSCount, 50); }},
      {"SMS settings", prSms,
       "<Address>+49 170 1234</Address><SmsPerDay>12</SmsPerDay><AllowReboot>true</AllowReboot>"
       "<AllowCommands>True</AllowCommands>",
       [](const Port& P, const Device&) {
         EXPECT_EQ(P.SmsData.PhoneNumber, "+49 170 1234");
         EXPECT_EQ(P.SmsData.MaxSMSCount, 12);
         EXPECT_EQ(P.SmsData.AllowReboot, 1);
         EXPECT_EQ(P.SmsData.AllowCommands, 0);  // only "true" is true
       }},
      {"interval as clock text", prIec60870Down,
       "<TimeSync isEnabled=\"true\"><Interval>00:00:30.000</Interval></TimeSync>",
       [](const Port& P, const Device& D) {
         EXPECT_EQ(P.GetAllowTimeSync(), 1);
         // Clock text is turned into whole seconds: 00:00:30.000 gives 30, and in the next case
         // 00:01:02.600 is 62.6 seconds and rounds to 63.
         EXPECT_EQ(D.GetTimeSyncInterval(), 30);
       }},
      {"interval rounds to whole seconds", prIec60870Down,
       "<TimeSync isEnabled=\"true\"><Interval>00:01:02.600</Interval></TimeSync>",
       [](const Port&, const Device& D) { EXPECT_EQ(D.GetTimeSyncInterval(), 63); }},
      {"interval in seconds", prModbusDown,
       "<TimeSync isEnabled=\"true\"><Interval unit=\"second\">45</Interval>"
       "<Forwarding>true</Forwarding></TimeSync>",
       [](const Port&, const Device& D) {
         EXPECT_EQ(D.GetTimeSyncInterval(), 45);
         EXPECT_FALSE(D.GetTimeSyncForward());  // the getter answers "off"
       }},
      // The device's time sync and address are its own: the port's stay as its record has them.
      {"a device's time sync leaves the port's flag", prIec60870Down,
       "<TimeSync isEnabled=\"false\"><Interval>00:00:30.000</Interval></TimeSync>",
       [](const Port& P, const Device& D) {
         EXPECT_EQ(P.GetAllowTimeSync(), 1);
         // A switched-off time sync leaves the interval alone as well: the 30 seconds in the
         // element are not taken and the starting 77 stays.
         EXPECT_EQ(D.GetTimeSyncInterval(), 77);
       }},
      {"a device's address leaves the port's", prIec60870Down,
       "<Address><LinkAddress>17</LinkAddress><LinkAddressLength>2</LinkAddressLength>"
       "<AsduAddress>9</AsduAddress><CauseOfTransmissionLength>x</CauseOfTransmissionLength>"
       "</Address>",
       [](const Port& P, const Device& D) {
         EXPECT_EQ(P.PortLinkAddress, 5);
         // The device keeps its link and ASDU addresses 3 and 4, although the element says 17 and
         // 9; the lengths are what it takes from here. The cause length "x" is no number, so the
         // device gets the default 1, while the port keeps its 2.
         EXPECT_EQ(D.GetLinkaddr(), 3);
         EXPECT_EQ(P.PortLinkAddressLength, 1);
         EXPECT_EQ(D.Linkaddrlen, 2);
         EXPECT_EQ(P.GetStoredCauseOfTransmissionLength(), 2);
         EXPECT_EQ(D.GetStoredCauseOfTransmissionLength(), 1);
         EXPECT_EQ(D.GetASDUaddr(), 4);
       }},
      {"numbers that do not fit take the default", prIec60870Down,
       "<Address><LinkAddress>70000</LinkAddress><LinkAddressLength>300</LinkAddressLength>"
       "</Address><p n=\"WebSocketPort\" v=\"65536\"/>",
       [](const Port& P, const Device& D) {
         // 300 is too large for the length, and 65536 is one more than 16 bits can hold. They give
         // the defaults 1 and 90 and are not cut down to their low bits, which would leave 44 and
         // 0.
         EXPECT_EQ(D.Linkaddrlen, 1);
         EXPECT_EQ(P.WebSocketPort, 90);
       }},
      {"Modbus transport", prModbusDown, "<Type subType=\"TCP\" isMaster=\"true\">ModBus</Type>",
       [](const Port&, const Device& D) { EXPECT_EQ(D.SubVersion.Transport, 2); }},
      {"Modbus transport of another protocol", prIec60870Down, "<Type subType=\"RTU\"/>",
       [](const Port&, const Device& D) { EXPECT_EQ(D.SubVersion.Transport, 2); }},
      {"meter addresses", prEn62056Down, "<Address>A12</Address><MCC>0815</MCC>",
       [](const Port& P, const Device& D) {
         EXPECT_EQ(D.GetLinkaddrText(), "A12");
         EXPECT_EQ(D.GetASDUaddrText(), "0815");
         // The text keeps its leading zero, the number read from it does not: "0815" gives 815.
         EXPECT_EQ(D.GetASDUaddr(), 815);
         EXPECT_EQ(P.PortLinkAddress, 5);
       }},
      {"web server", prWebServer,
       "<ForbidOutputs>false</ForbidOutputs><CustomContent>true</CustomContent>"
       "<EnableLogging>false</EnableLogging><EnableConfig>false</EnableConfig>"
       "<User><![CDATA[ad min]]></User><Password><![CDATA[pw]]></Password>"
       "<EnableSSL GenKeyAndCert=\"true\">true</EnableSSL><p n=\"WebSocketPort\" v=\"8080\"/>"
       "<p n=\"other\" v=\"1\"/>",
       [](const Port& P, const Device&) {
         EXPECT_EQ(P.ForbidOutputs, 0);
         EXPECT_EQ(P.CustomContent, 1);
         EXPECT_EQ(P.EnableLogging, 0);
         EXPECT_EQ(P.EnableSyslog, 1);
         EXPECT_EQ(P.EnableConfig, 0);
         EXPECT_EQ(P.WebUser, "ad min");
         EXPECT_EQ(P.WebPassword, "pw");
         EXPECT_EQ(P.EnableSSL, 1);
         EXPECT_EQ(P.GenKeyAndCert, 1);
         EXPECT_EQ(P.WebSocketPort, 8080);
       }},
      {"web socket port that is no number", prWebServer, "<p n=\"WebSocketPort\" v=\"web\"/>",
       [](const Port& P, const Device&) { EXPECT_EQ(P.WebSocketPort, 90); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = MakeDoc("KXF");
    Port* prt = AddPort(*doc, c.Protocol, "P");
    prt->PortLinkAddress = 5;
    prt->SetAllowTimeSync(1);
    prt->SmsData.MaxSMSCount = 7;
    prt->WebSocketPort = 443;
    Device* dev = AddDevice(*doc, 0, "D");
    dev->ForwardGI = 1;
    dev->SetTimeSyncInterval(77);
    dev->SetLinkaddr(3);
    dev->SetASDUaddr(4);
    dev->SubVersion.Transport = 2;
    dev->SetCauseOfTransmissionLength(2);
    prt->SetCauseOfTransmissionLength(2);
    TParsed protocol(fmt::format("<Protocol comment=\"D\">{}</Protocol>", c.Children));
    TProductConfSettings product;
    TDravikXMLReader reader(*doc, product);
    // The two calls share one reader and collect their values; Apply then writes both. The comment
    // "D" in the element equals the device's name, so the head changes nothing here.
    reader.ReadProtocolHead(dev, protocol.Element());
    reader.ReadProtocol(prt, dev, protocol.Element());
    reader.Apply();
    c.Check(*prt, *dev);

    // A missing port drops what would go to it.
    reader.ReadProtocol(nullptr, dev, protocol.Element());
    // With neither port nor device there is nowhere to put a value, and the call must still
    // return. Running Check again shows that a second Apply leaves the earlier results in place.
    reader.ReadProtocol(nullptr, nullptr, protocol.Element());
    reader.Apply();
    c.Check(*prt, *dev);
  }
}

// With nullptr for the device, the address and time sync go to the port, unlike the cases above
// where the port's own values stayed. In the second case 70000 does not fit 16 bits and gives 0,
// neither the old 5 nor the wrapped 4464, and the length 300 gives 1. Its missing cause element
// leaves the 2 set before, while the "x" in the first case is replaced by 1.
TEST(XmlReaderProtocol, APortWithoutDevicesTakesAddressAndTimeSyncFromItsElement) {
  struct Case {
    const char* Children;
    uint16_t Address;
    uint8_t Length;
    uint8_t Cause;
    uint8_t TimeSync;
  };
  // clang-format off
  const Case cases[] = {
      {"<Address><LinkAddress>17</LinkAddress><LinkAddressLength>2</LinkAddressLength>"
       "<CauseOfTransmissionLength>x</CauseOfTransmissionLength></Address>"
       "<TimeSync isEnabled=\"false\"/>",                                       17, 2, 1, 0},
      {"<Address><LinkAddress>70000</LinkAddress><LinkAddressLength>300</LinkAddressLength>"
       "</Address><TimeSync isEnabled=\"true\"/>",                               0, 1, 2, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Children);
    auto doc = MakeDoc("KXF");
    Port* prt = AddPort(*doc, prIec60870Up, "P");
    prt->PortLinkAddress = 5;
    prt->SetCauseOfTransmissionLength(2);
    TParsed protocol(fmt::format("<Protocol>{}</Protocol>", c.Children));
    TProductConfSettings product;
    TDravikXMLReader reader(*doc, product);
    reader.ReadProtocol(prt, nullptr, protocol.Element());
    reader.Apply();
    EXPECT_EQ(prt->PortLinkAddress, c.Address);
    EXPECT_EQ(prt->PortLinkAddressLength, c.Length);
    EXPECT_EQ(prt->GetStoredCauseOfTransmissionLength(), c.Cause);
    EXPECT_EQ(prt->GetAllowTimeSync(), c.TimeSync);
  }
}

TEST(XmlReaderProtocol, ReportControlsReplaceTheList) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec61850Down, "IED");
  Device* dev = AddDevice(*doc, 0, "Old name");
  // An entry that the protocol element does not name. Two entries are expected later, so reading
  // has to replace the list and not add to it.
  dev->ReportControls().AddItem()->RptID = "old";
  TParsed protocol(R"(<Protocol comment="Bay 1">
      <ReportControl path="LD0/LLN0.rpt1" datSetPath="LD0/LLN0.ds1" dataChange="FALSE"
                     qualityChange="0" dataUpdate="2" generalInterrogation="true"
                     integrityPeriod="1000" createDataSet="true"/>
      <ReportControl path="LD0/LLN0.rpt2" createDataSet="false"/>
    </Protocol>)");
  TProductConfSettings product;
  TDravikXMLReader reader(*doc, product);
  reader.ReadProtocolHead(dev, protocol.Element());
  EXPECT_EQ(dev->GetComment(), "Old name");  // nothing before Apply
  reader.Apply();
  EXPECT_EQ(dev->GetComment(), "Bay 1");
  const T61850RCList& list = dev->ReportControls();
  ASSERT_EQ(list.Count(), 2);
  const T61850RCItem& first = *list.GetItem(0);
  EXPECT_EQ(first.RptID, "LD0/LLN0.rpt1");
  EXPECT_EQ(first.datSetPath, "LD0/LLN0.ds1");
  // The flags take words in capitals and also numbers: "FALSE" and "0" give 0, and "2" is stored
  // as 1.
  EXPECT_EQ(first.DataChange, 0);
  EXPECT_EQ(first.QualityChange, 0);
  EXPECT_EQ(first.DataUpdate, 1);
  EXPECT_EQ(first.GI, 1);
  EXPECT_EQ(first.IntegrityPeriod, 1000);
  // Attributes that are missing keep the defaults; only the first entry sets the flag.
  const T61850RCItem& second = *list.GetItem(1);
  EXPECT_EQ(second.datSetPath, "");
  EXPECT_EQ(second.DataChange, 1);
  EXPECT_EQ(second.IntegrityPeriod, 60000);
  EXPECT_EQ(list.CreateFirstDataset, 1);
}

// The line break at the start of the text makes line one empty, CONNECT is line two and the number
// line three. "004711" gives 4711 without its zeros; a missing third line or "abc" gives 0, not
// the old 99. Bare LF breaks work as well as CR LF. The inUse attribute accepts "TRUE", and
// without the attribute the flag goes from 1 to 0.
TEST(XmlReaderPort, GprsDeviceIdentificationIsTheThirdLine) {
  struct Case {
    const char* Element;
    int32_t Id;
    uint8_t InUse;
  };
  const std::vector<Case> cases = {
      {"<GprsDeviceIdentification inUse=\"true\"><![CDATA[\r\nCONNECT\r\n004711\r\n]]>"
       "</GprsDeviceIdentification>",
       4711, 1},
      {"<GprsDeviceIdentification inUse=\"TRUE\"><![CDATA[\r\nCONNECT]]>"
       "</GprsDeviceIdentification>",
       0, 1},
      {"<GprsDeviceIdentification><![CDATA[\nCONNECT\n12\n]]></GprsDeviceIdentification>", 12, 0},
      {"<GprsDeviceIdentification inUse=\"false\"><![CDATA[\r\nCONNECT\r\nabc\r\n]]>"
       "</GprsDeviceIdentification>",
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Element);
    auto doc = MakeDoc("KXF");
    Port* prt = AddPort(*doc, prGprsModem, "Modem");
    prt->DeviceId = 99;
    prt->UseDeviceId = 1;
    TParsed port(fmt::format("<Port name=\"1\">{}</Port>", c.Element));
    TProductConfSettings product;
    TDravikXMLReader reader(*doc, product);
    reader.ReadPort(prt, port.Element());
    reader.Apply();
    EXPECT_EQ(prt->DeviceId, c.Id);
    EXPECT_EQ(prt->UseDeviceId, c.InUse);
  }
}

TEST(XmlReaderPort, ModemSettingsAndTextsWithMarkupReadBackAsWritten) {
  // A value may hold what looks like CDATA markers and line breaks: it comes back unchanged.
  const std::string user = "ad]]>min<![CDATA[";
  // The marker ]]> ends a CDATA section in XML, so a value that contains it cannot stand unchanged
  // in one section. The password holds a complete section and then a run of brackets, where a
  // split at the wrong place would lose or add characters.
  const std::string password = "<![CDATA[pw]]>\r\n]]]]>x";
  const std::string chat = "ABORT BUSY\r\n'' AT]]>\r\nOK ATD*99#\r\n";
  auto source = MakeDoc("KXF");
  AddPort(*source, prIec60870Down, "Line");
  Port* modem = AddPort(*source, prGprsModem, "Modem");
  modem->SetModemChatFile(chat);
  modem->UseDtrAsPower = 1;
  modem->ConnectionCheckPeriod = 45;
  Port* web = AddPort(*source, prWebServer, "Web");
  web->WebUser = user;
  web->WebPassword = password;
  // Indenting must not add white space to the values, so both forms of the text have to give the
  // same result.
  for (const bool indented : {false, true}) {
    SCOPED_TRACE(indented ? "indented" : "compact");
    const std::string text = WriteXml(*source, indented);
    auto target = MakeDoc("KXF");
    AddPort(*target, prIec60870Down, "Line");
    AddPort(*target, prGprsModem, "Modem");
    AddPort(*target, prWebServer, "Web");
    ReadXml(*target, text);
    EXPECT_EQ(target->Ports().GetItem(2)->WebUser, user);
    EXPECT_EQ(target->Ports().GetItem(2)->WebPassword, password);
    const Port& readModem = *target->Ports().GetItem(1);
    EXPECT_EQ(readModem.GetModemChatFile(), chat);
    EXPECT_EQ(readModem.UseDtrAsPower, 1);
    EXPECT_EQ(readModem.ConnectionCheckPeriod, 45);
  }
}

TEST(XmlReaderValues, NodeTextLineBreaksBecomeCrLf) {
  struct Case {
    const char* Xml;
    const char* Text;
  };
  // The breaks are written as character references because an XML parser turns literal CR LF pairs
  // and lone CRs into LF before the reader sees them. A lone LF gains a CR, an existing pair is
  // not doubled, and a lone CR stays as it is. A CDATA section and the text after it come back as
  // one string.
  const std::vector<Case> cases = {
      {"<a>x&#13;&#10;y&#10;z&#13;w</a>", "x\r\ny\r\nz\rw"},
      {"<a><![CDATA[one\ntwo]]>&#10;three</a>", "one\r\ntwo\r\nthree"},
      {"<a/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Xml);
    TParsed a(c.Xml);
    EXPECT_EQ(TDravikXMLReader::ReadNodeText(a.Element(), "default"), c.Text);
  }
  // Neither a missing node here nor the empty element above gives the second argument; both give
  // empty text.
  EXPECT_EQ(TDravikXMLReader::ReadNodeText(TXmlNode(), "default"), "");
  TParsed flags("<f><a>true</a><b>True</b><c> true</c></f>");
  EXPECT_TRUE(TDravikXMLReader::IsTrueNode(flags.Element().FindChild("a")));
  EXPECT_FALSE(TDravikXMLReader::IsTrueNode(flags.Element().FindChild("b")));
  // The comparison is exact, so a leading blank makes the element false, as the capital letter
  // does above.
  EXPECT_FALSE(TDravikXMLReader::IsTrueNode(flags.Element().FindChild("c")));
  EXPECT_FALSE(TDravikXMLReader::IsTrueNode(TXmlNode()));
}

// ---------------------------------------------------------------------------------------------
// Objects

TEST(XmlReaderObjects, FilterChainSetsScalingAndDeadbands) {
  struct Case {
    const char* Chain;
    std::function<void(const Objekt&)> Check;
  };
  const std::vector<Case> cases = {
      {R"(<Filter class="Normalization"><To>-1...1</To><Max>32767</Max><Min>-1,5</Min>
            <Filter class="Scale"><Max>100.25</Max>
              <Filter class="UpdateValue"><Filter class="Deadband"><Type>Legacy</Type>
                <Scale min="-10" max="90"/><Threshold db1="2.25" db2="1.5"/>
                <Critical min="4" max="6.5"/></Filter></Filter></Filter></Filter>)",
       [](const Objekt& O) {
         EXPECT_EQ(O.GetRawMax(), 32767.0f);
         EXPECT_EQ(O.GetRawMin(), -1.5f);
         // The deadband's scale comes later in the chain and wins.
         EXPECT_EQ(O.GetScaleMax(), 90.0f);
         EXPECT_EQ(O.GetScaleMin(), -10.0f);
         // The raw fields hold scaled whole numbers. The first threshold is in hundredths, so 2.25
         // gives 225; the second threshold and the critical limits are in halves, so 1.5 gives 3,
         // 4 gives 8 and 6.5 gives 13.
         EXPECT_EQ(O.GetDB1FsRaw(), 225);
         EXPECT_EQ(O.GetDB2FsRaw(), 3);
         EXPECT_EQ(O.GetCritMinFsOnEvNrRaw(), 8);
         EXPECT_EQ(O.GetCritMaxFsOffEvNrRaw(), 13);
       }},
      {R"(<Filter class="Change"><Filter class="Deadband"><Type>Absolute</Type>
            <Threshold>5</Threshold><Scale min="x" max="y"/></Filter></Filter>)",
       [](const Objekt& O) {
         // The type Absolute takes its threshold from the element's text, 5 * 100 = 500, and not
         // from a db1 attribute. The Scale limits "x" and "y" raise no error and leave the maximum
         // at the starting 3.
         EXPECT_EQ(O.GetDB1FsRaw(), 500);
         EXPECT_EQ(O.GetScaleMax(), 3.0f);
       }},
      // The walk follows "Filter" children only.
      {R"(<Filter class="UpdateValue"><Other><Filter class="Scale"><Max>9</Max></Filter></Other>
          </Filter>)",
       [](const Objekt& O) { EXPECT_EQ(O.GetScaleMax(), 3.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Chain);
    auto object = Objekt::Create();
    object->SetScaleMax(3);
    TParsed chain(c.Chain);
    TProductConfSettings product;
    auto doc = MakeDoc("KXF");
    TDravikXMLReader reader(*doc, product);
    // The outermost filter is passed in and the walk goes down from it through the nested ones;
    // the values reach the object with Apply.
    reader.ReadFilterChain(object.get(), chain.Element());
    reader.Apply();
    c.Check(*object);
  }
}

// ---------------------------------------------------------------------------------------------
// History

TEST(XmlReaderHistory, HeaderStandsForTheSaveOnlyWithoutHistory) {
  // A template with two gaps, one for the Time element and one for the history. The blanks around
  // the date must not reach the entry, which is expected as 2026-12-14.
  const std::string header =
      "<Qor><Version>2.7.0.113</Version><SetupDevice>KXQ</SetupDevice><Date> 14.12.2026 </Date>"
      "{}<UserName>anna</UserName><ComputerNetName>ws-7</ComputerNetName>{}</Qor>";
  struct Case {
    const char* Name;
    std::string Body;
    bool HadEntry;
    std::vector<std::string> Expected;  // id, dt, for, user of each entry
  };
  // With no history in either place the header becomes an entry with id 0: date and time are
  // joined by T, or the date stands alone without a Time element, and SetupDevice gives the
  // target. Where the text or the configuration has a history, the header adds nothing. The
  // entries of the text are expected with id 1 before id 3, though it names 3 first. A missing
  // user leaves a blank at the end of the expected string.
  const std::vector<Case> cases = {
      {"header only",
       fmt::format(fmt::runtime(header), "<Time>09:05:01</Time>", ""),
       false,
       {"0 2026-12-14T09:05:01 KXQ anna"}},
      {"header without time",
       fmt::format(fmt::runtime(header), "", ""),
       false,
       {"0 2026-12-14 KXQ anna"}},
      {"history",
       fmt::format(fmt::runtime(header), "<Time>09:05:01</Time>",
                   "<History><Save id=\"3\" dt=\"2026-01-02T03:04:05\" for=\"device\" "
                   "in=\"bin\" qor=\"2.6\" user=\"ben\"/><Save id=\"1\" "
                   "dt=\"2025-01-02T03:04:05\" for=\"file\"/></History>"),
       false,
       {"1 2025-01-02T03:04:05 file ", "3 2026-01-02T03:04:05 device ben"}},
      {"configuration with history",
       fmt::format(fmt::runtime(header), "<Time>09:05:01</Time>", ""),
       true,
       {"5 2020-01-01T00:00:00 csv "}},
      {"no header", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = MakeDoc("KXF");
    if (c.HadEntry) {
      auto entry = std::make_unique<TFileSaveHistoryDataElem>();
      entry->Id = 5;
      entry->Time = "2020-01-01T00:00:00";
      entry->Target = "csv";
      doc->SaveHistory().AddEntry(std::move(entry));
    }
    std::string product;
    ReadXml(*doc, Document(c.Body), &product);
    std::vector<std::string> entries;
    for (int i = 0; i < doc->SaveHistory().Count(); ++i) {
      const TFileSaveHistoryDataElem& e = *doc->SaveHistory().GetEntry(i);
      entries.push_back(fmt::format("{} {} {} {}", e.Id, e.Time, e.Target, e.UserName));
    }
    EXPECT_EQ(entries, c.Expected);
    // The product code is taken from SetupDevice even in the cases where the header adds no
    // history entry.
    EXPECT_EQ(product, c.Body.empty() ? "" : "KXQ");
  }
}

// ---------------------------------------------------------------------------------------------
// Documents that cannot be read

TEST(XmlReaderErrors, UnreadableValueNamesItsElementAndChangesNothing) {
  // Every part of the good document changes something; each case breaks one part.
  const std::string channel0 =
      R"(<Channel id="chan_0"><Device id="dev_0_0"><Protocol id="prot_0_0" comment="Renamed">
           <GeneralInterrogationForwarding>false</GeneralInterrogationForwarding>{}
         </Protocol><Objects><Object id="AI_0_1"><NoCsvLog>true</NoCsvLog></Object></Objects>
         </Device></Channel>)";
  // The empty braces take the fragment of the case. The channel and history templates also carry
  // good values next to the gap, such as the user admin, so that a partly applied document would
  // show.
  const std::string channel1 =
      R"(<Channel id="chan_1"><Port name="2">{}</Port><Device id="dev_1_0"><Protocol>
           <User><![CDATA[admin]]></User></Protocol></Device></Channel>)";
  const std::string history =
      R"(<Qor><SetupDevice>KXQ</SetupDevice><History><Save id="1" dt="2026-01-01T00:00:00"/>{}
         </History></Qor>)";
  const std::string objects = R"(<Objects><Formula id="AI_f0">{}</Formula></Objects>)";
  struct Case {
    std::string Channel0, Channel1, History, Objects;
    std::string Message;
  };
  const std::string root = "Setup/Device[@id=Gateway]/";
  // A message gives the path of elements, with the id, name or class in brackets where the element
  // has one, then @ and the name for a bad attribute, then the reason. A missing "max" is reported
  // as empty text, and the value of 51 characters is shown by its first 40 and three dots.
  const std::vector<Case> cases = {
      {"", "", "", R"(<Filter class="Normalization"><Max>1,2x</Max></Filter>)",
       root +
           "Objects/Formula[@id=AI_f0]/Filter[@class=Normalization]/Max: '1,2x' is not a number"},
      {"", "", "",
       R"(<Filter class="Change"><Filter class="Deadband"><Type>Legacy</Type><Critical min="1"/>
          </Filter></Filter>)",
       root + "Objects/Formula[@id=AI_f0]/Filter[@class=Change]/Filter[@class=Deadband]/Critical/"
              "@max: '' is not a number"},
      {"", "<ConnectionCheckPeriod unit=\"second\">20s</ConnectionCheckPeriod>", "", "",
       root + "Channel[@id=chan_1]/Port[@name=2]/ConnectionCheckPeriod: '20s' is not a whole "
              "number"},
      {R"(<ReportControl path="r" integrityPeriod="soon"/>)", "", "", "",
       root + "Channel[@id=chan_0]/Device[@id=dev_0_0]/Protocol[@id=prot_0_0]/ReportControl/"
              "@integrityPeriod: 'soon' is not a whole number"},
      {R"(<ReportControl path="r" dataChange="maybe"/>)", "", "", "",
       root + "Channel[@id=chan_0]/Device[@id=dev_0_0]/Protocol[@id=prot_0_0]/ReportControl/"
              "@dataChange: 'maybe' is neither true nor false nor a number"},
      {"", "", R"(<Save dt="2026-01-02T00:00:00"/>)", "",
       root + "Qor/History/Save/@id: the save has no id"},
      {"", "", R"(<Save id="two"/>)", "",
       root + "Qor/History/Save[@id=two]/@id: 'two' is not a whole number"},
      {"", "", "", R"(<Filter class="Scale"><Max>)" + std::string(50, '9') + "x</Max></Filter>",
       root + "Objects/Formula[@id=AI_f0]/Filter[@class=Scale]/Max: '" + std::string(40, '9') +
           "...' is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    auto doc = MakeDoc("KXF");
    AddPort(*doc, prIec60870Down, "Line");
    AddPort(*doc, prWebServer, "Web");
    Device* dev = AddDevice(*doc, 0, "Feeder");
    // The good parts of the text would turn this into 1, rename the device to Renamed and set the
    // object's NoCsvLog, so the checks after the failed read have something to catch.
    dev->ForwardGI = 0;
    Objekt* ai = doc->InsertDeviceObjectsSilent(*dev, nullptr, -1, 1);
    ai->SetType(Objekt::kTypeAI);
    ObjektFrm* formula = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
    // Index 0 and type AI give the formula object the id AI_f0 that the text uses; the device's
    // object becomes AI_0_1 in the same way.
    formula->SetType(Objekt::kTypeAI);
    formula->SetRawMax(10);

    TDravikXMLConf_DXML backend(LibXmlDom());
    backend.SetSetupData(doc.get());
    backend.GetFileProductSettings().SetProductCode("KXF");
    backend.LoadFromText(Document(fmt::format(fmt::runtime(channel0), c.Channel0) +
                                  fmt::format(fmt::runtime(channel1), c.Channel1) +
                                  fmt::format(fmt::runtime(history), c.History) +
                                  fmt::format(fmt::runtime(objects), c.Objects)));
    try {
      // The bad value may stand behind good ones, as with the formula filters that follow both
      // channels. The good values must therefore wait until the whole text has been read.
      backend.ReadConfiguration();
      ADD_FAILURE() << "read without error";
    } catch (const EReadError& error) {
      EXPECT_EQ(std::string(error.what()), c.Message);
      // The element's line in the document's text, besides its path.
      EXPECT_EQ(error.ReadError().Kind, TReadErrorKind::IllegalValue);
      EXPECT_GT(error.ReadError().Line, 0);
    }
    EXPECT_EQ(dev->GetComment(), "Feeder");
    EXPECT_EQ(dev->ForwardGI, 0);
    EXPECT_EQ(ai->GetNoCsvLog(), 0);
    EXPECT_EQ(doc->Ports().GetItem(1)->WebUser, "");
    EXPECT_EQ(doc->SaveHistory().Count(), 0);
    EXPECT_EQ(formula->GetRawMax(), 10.0f);
    EXPECT_EQ(backend.GetFileProductSettings().GetProductCode(), "KXF");
  }
}

// ---------------------------------------------------------------------------------------------
// Importing

TEST(XmlReaderImport, PortsAndMasterDevicesWithTheirObjectsAreAppended) {
  auto source = MakeDoc("KXF");
  AddPort(*source, prIec60870Down, "Line");
  AddPort(*source, prWebServer, "Web");
  Device* dev = AddDevice(*source, 0, "Feeder 1");
  dev->SetInUse(true);
  dev->ReportControls().AddItem()->RptID = "rpt";
  source->InsertDeviceObjectsSilent(*dev, nullptr, -1, 2);
  // Object 0 is there from the start, so the two inserted objects are 1 and 2, and the count after
  // the import is 3.
  Objekt& ai = *dev->GetObject(1);
  ai.SetType(Objekt::kTypeAI);
  ai.SetAddressUp(10);
  ai.SetComment("Voltage");
  ai.SetRawMin(0);
  ai.SetRawMax(32767);
  ai.SetScaleMax(400);
  Objekt& out = *dev->GetObject(2);
  out.SetType(Objekt::kTypeDO);
  out.SetAddressUp(11);
  out.SetComment("Breaker");
  const std::string text = WriteXml(*source);

  auto target = MakeDoc("KXF");
  // A port that is there already moves the imported ones on by one: the first port of the text
  // gets index 1 here, so the import cannot go by the index in the ids.
  AddPort(*target, prModbusDown, "Existing");
  TDravikXMLConf_DXML backend(LibXmlDom());
  backend.SetSetupData(target.get());

  // A document that cannot be read appends nothing.
  backend.LoadFromText(Document(
      R"(<Channel><Port name="1"/><Device><Protocol><Type isMaster="true"/></Protocol><Objects>
         <Object type="AI"><Filter class="Scale"><Max>-</Max></Filter></Object></Objects>
         </Device></Channel>)"));
  // The port in this text is readable, and the error sits in the deepest element, the "-" in the
  // object's filter. The counts of 1 and 0 show that the port and device around it were not added
  // either.
  EXPECT_THROW(backend.ImportDocument(), EReadError);
  EXPECT_EQ(target->GetPrtCount(), 1);
  EXPECT_EQ(target->GetDevCount(), 0);

  // The same back end is used again after the failure: the new text takes the place of the old
  // one, and nothing of the failed import turns up in the counts.
  backend.LoadFromText(text);
  backend.ImportDocument();
  EXPECT_EQ(backend.GetFileProductSettings().GetProductCode(), "KXF");
  ASSERT_EQ(target->GetPrtCount(), 3);
  EXPECT_EQ(target->Ports().GetItem(0)->GetComment(), "Existing");
  ASSERT_EQ(target->GetDevCount(), 1);  // the web server's slave side is no master device
  Device& imported = *target->Devices().GetItem(0);
  EXPECT_EQ(imported.GetComment(), "Feeder 1");
  ASSERT_EQ(imported.ReportControls().Count(), 1);
  EXPECT_EQ(imported.ReportControls().GetItem(0)->RptID, "rpt");
  ASSERT_EQ(imported.GetObjectCount(), 3);
  const Objekt& readAi = *imported.GetObject(1);
  EXPECT_EQ(readAi.GetType(), Objekt::kTypeAI);
  EXPECT_EQ(readAi.GetComment(), "Voltage");
  EXPECT_EQ(readAi.GetRunningNumber(), ai.GetRunningNumber());
  EXPECT_EQ(readAi.GetRawMax(), 32767.0f);
  EXPECT_EQ(readAi.GetScaleMax(), 400.0f);
  const Objekt& readOut = *imported.GetObject(2);
  EXPECT_EQ(readOut.GetType(), Objekt::kTypeDO);
  EXPECT_EQ(readOut.GetComment(), "Breaker");
}

// ---------------------------------------------------------------------------------------------
// CSV and XML together

TEST(XmlReaderRoundTrip, CsvAndXmlTogetherRestoreEverySetting) {
  auto original = RichConfiguration();
  TCSVFormat writer;
  writer.SetProgramVersionText("2.7.0.113");
  writer.SetSetupData(original.get());
  TCSVFormat::TLines lines;
  ASSERT_TRUE(writer.WriteToLines(lines, false, 0));
  const std::string xml = WriteXml(*original);

  auto copy = MakeDoc("KXF");
  TCSVFormat reader;
  reader.SetSetupData(copy.get());
  // The CSV text goes first because it creates the ports, devices and formula objects in the empty
  // copy; the XML text then finds them by their ids and fills in the rest.
  ASSERT_TRUE(reader.ReadFromLines(lines));
  // A difference stops the test at once, since the settings below are compared one by one and need
  // the same ports and devices in both documents.
  ASSERT_EQ(copy->GetPrtCount(), original->GetPrtCount());
  ASSERT_EQ(copy->GetDevCount(), original->GetDevCount());
  ASSERT_EQ(copy->GetFrmObjCount(), 2);
  // The CSV text of this version carries some of these too: each is set apart here, so that
  // only the XML document can bring it back.
  const std::vector<TSetting> settings = XmlOnlySettings();
  // This has to come between the two reads: done before the CSV read, the CSV text could put some
  // of the values back itself.
  for (const TSetting& s : settings) s.Spoil(*copy);
  std::string product;
  ReadXml(*copy, xml, &product);
  EXPECT_EQ(product, "KXF");
  for (const TSetting& s : settings) {
    EXPECT_EQ(s.Get(*copy), s.Get(*original)) << s.Name;
  }
}

}  // namespace
}  // namespace qor
