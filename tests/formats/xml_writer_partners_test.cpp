/*
 * Checks the XML written for the partners of a document: devices behind a master port, the slave
 * side of a port and the devices built into a module. Each test builds a document with MakeDoc,
 * sets fields on its ports and devices, wraps it in a fixture holding a writer and a Gateway
 * element, and reads the written tree back by path. Some tests call a single writer method on a
 * chosen element, others run WriteBody and look the result up under its channel. Child names are
 * compared as ordered lists, so a change in element order fails a test just as a missing element
 * does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "formats/xml_writer.h"
#include "foundation/constants.h"
#include "model/general_settings.h"
#include "model/special_ports.h"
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

// The "Device" element of Dev, written into a channel of its own.
TXmlNode WriteMaster(TXmlWriterFixture& Fx, Device& Dev, int Number = 0) {
  // A new channel is appended to the same Gateway on every call, so a test can change a device,
  // write it again and look at the returned element without meeting the earlier output.
  TXmlNode device = Fx.Gateway.AppendChild("Channel").AppendChild("Device");
  Fx.Writer.WriteMasterDevice(device, Dev, Number);
  return device;
}

// Writes the same device twice through one fixture, first with the options on and then with them
// off, so that both outcomes of the optional and true/false elements are covered.
TEST(XmlWriterPartners, Iec104MasterDevice) {
  auto doc = MakeDoc("KXF");
  Port* line = AddPort(*doc, prIec60870Down, "Line");
  line->PollingAnsweringDelay = 40;
  line->QueryTimeout = 1500;
  line->FailedQueryCountfordisablingcontr = 3;
  line->QueryIntervalforRetryBalmode = 25;
  // This field is no plain flag: 1 is written as "true" and 2, further down, as "false".
  line->ReplaceEventhrs = 1;
  // The spare device takes index 0 of the device list and moves the tested one to index 1. Without
  // it the device index would equal the port index, and the check of the status reference could
  // not tell them apart.
  AddDevice(*doc, 0, "Spare");
  Device* dev = AddDevice(*doc, 0, "Feeder 1.2");
  dev->SubVersion.SetIecVariant(3);
  dev->SetLinkaddr(5);
  dev->Linkaddrlen = 1;
  dev->SetASDUaddr(7);
  dev->ASDUaddrlen = 2;
  dev->Objectaddrlen = 3;
  dev->SetInUse(true);
  // The sense is inverted in the output: 0 gives "true" for the forwarding element and 1 gives
  // "false".
  dev->ForwardGI = 0;
  TXmlWriterFixture fx(*doc);
  // The 4 becomes the last part of both ids, after the port index 0. It is independent of the
  // device's place in the list, which is 1.
  TXmlNode device = WriteMaster(fx, *dev, 4);

  EXPECT_EQ(device.Attribute("id"), "dev_0_4");
  // Space and dot become underscores in the logger name, while the protocol's comment keeps the
  // name as it was entered.
  EXPECT_EQ(device.Attribute("logger"), "Feeder_1_2");
  TXmlNode protocol = At(device, "Protocol");
  EXPECT_EQ(protocol.Attribute("id"), "prot_0_4");
  EXPECT_EQ(protocol.Attribute("comment"), "Feeder 1.2");
  EXPECT_EQ(ElementNames(protocol),
            (Names{"GeneralInterrogationForwarding", "Address", "CommunicationDelay",
                   "PollingTimeout", "TimeSync", "TimeoutRemoveCount", "TimeoutRemoveTime",
                   "ReplaceTime", "Type", "Status"}));
  EXPECT_EQ(At(protocol, "GeneralInterrogationForwarding").Text(), "true");

  TXmlNode address = At(protocol, "Address");
  EXPECT_EQ(ElementNames(address),
            (Names{"LinkAddress", "LinkAddressLength", "AsduAddress", "AsduAddressLength",
                   "ObjectAddressLength", "CauseOfTransmissionLength"}));
  Names texts;
  // The values follow the order of the names checked above: link address 5 with length 1, ASDU
  // address 7 with length 2, object address length 3, then the cause of transmission.
  for (TXmlNode child : Elements(address)) texts.push_back(child.Text());
  // IEC 104 always has a cause of transmission of one byte.
  EXPECT_EQ(texts, (Names{"5", "1", "7", "2", "3", "1"}));

  EXPECT_EQ(At(protocol, "CommunicationDelay").Text(), "40");
  EXPECT_EQ(At(protocol, "CommunicationDelay").Attribute("unit"), "millisecond");
  EXPECT_EQ(At(protocol, "PollingTimeout").Text(), "1500");
  EXPECT_EQ(At(protocol, "PollingTimeout").Attribute("unit"), "millisecond");
  EXPECT_EQ(At(protocol, "TimeoutRemoveCount").Text(), "3");
  EXPECT_EQ(At(protocol, "TimeoutRemoveTime").Text(), "25");
  EXPECT_EQ(At(protocol, "TimeoutRemoveTime").Attribute("unit"), "second");
  EXPECT_EQ(At(protocol, "ReplaceTime").Text(), "true");
  TXmlNode type = At(protocol, "Type");
  EXPECT_EQ(type.Attribute("SubVersion"), "3");
  EXPECT_EQ(type.Attribute("isMaster"), "true");
  EXPECT_EQ(type.Text(), "IEC104");
  // The status input is object 0 of the device, by its index in the device list.
  EXPECT_EQ(At(protocol, "Status").Attribute("ref"), "DI_1_0");

  // The fixture is kept although the device and port change, because the writer is expected to
  // read their values at the time of the call and not when the fixture is built.
  dev->SetInUse(false);
  dev->ForwardGI = 1;
  line->ReplaceEventhrs = 2;
  TXmlNode unused = At(WriteMaster(fx, *dev), "Protocol");
  // At yields a null node for a path that does not exist, so absence can be tested without a
  // crash. A device that is not in use has no status element.
  EXPECT_TRUE(At(unused, "Status").IsNull());
  EXPECT_EQ(At(unused, "GeneralInterrogationForwarding").Text(), "false");
  EXPECT_EQ(At(unused, "ReplaceTime").Text(), "false");
}

// Runs one table row per protocol, each with its own document of one port and one device, and
// compares the child elements and the "Type" element with the row.
TEST(XmlWriterPartners, OtherMasterProtocols) {
  // clang-format off
  struct Case {
    const char* name;
    int protocol;
    // Runs before the device is written and sets what the row depends on; an empty body leaves the
    // defaults of port and device in place.
    std::function<void(Port&, Device&)> setup;
    Names children;
    const char* typeText;
    const char* subVersion;  // nullptr: no attribute
    const char* subType;
  };
  // For Modbus, transport 2 gives the sub type TCP and 1 gives RTU, while an untouched device gets
  // no attribute at all. The Sorvo flags 0x14 come out in decimal, 16 + 4 = 20. The modem row
  // expects "Type" twice.
  const Case cases[] = {
      {"Modbus TCP", prModbusDown, [](Port&, Device& d) { d.SubVersion.Transport = 2; },
       {"GeneralInterrogationForwarding", "Address", "TimeSync", "Type"}, "ModBus", nullptr, "TCP"},
      {"Modbus RTU", prModbusDown, [](Port&, Device& d) { d.SubVersion.Transport = 1; },
       {"GeneralInterrogationForwarding", "Address", "TimeSync", "Type"}, "ModBus", nullptr, "RTU"},
      {"Modbus AUTO", prModbusDown, [](Port&, Device&) {},
       {"GeneralInterrogationForwarding", "Address", "TimeSync", "Type"}, "ModBus", nullptr, nullptr},
      {"Sorvo", prSorvoDown, [](Port&, Device& d) { d.SetProtocolSubVersionFlags(0x14); },
       {"GeneralInterrogationForwarding", "Address", "TimeSync", "CommunicationDelay",
        "PollingTimeout", "Type"}, "Sorvo v", "20", nullptr},
      {"EN 62056-21", prEn62056Down, [](Port&, Device&) {},
       {"GeneralInterrogationForwarding", "Address", "MCC", "Type"}, "EN 62056-21:2003 v",
       nullptr, nullptr},
      {"ICMP", prIcmp, [](Port&, Device&) {},
       {"GeneralInterrogationForwarding", "PollingTimeout", "TimeoutRemoveCount",
        "TimeoutRemoveTime", "Watchdog", "Type"}, "ICMP", nullptr, nullptr},
      {"event generator", prEventGenerator, [](Port&, Device&) {},
       {"GeneralInterrogationForwarding", "CommunicationDelay", "Type"}, "EventGenerator",
       nullptr, nullptr},
      {"61850", prIec61850Down, [](Port&, Device&) {},
       {"GeneralInterrogationForwarding", "Type"}, "61850 v", nullptr, nullptr},
      {"GPRS modem", prGprsModem, [](Port&, Device&) {},
       {"GeneralInterrogationForwarding", "Type", "Type"}, "GPRS Modem", nullptr, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeDoc("KXF");
    Port* prt = AddPort(*doc, c.protocol, "Line");
    Device* dev = AddDevice(*doc, 0, "Partner");
    c.setup(*prt, *dev);
    TXmlWriterFixture fx(*doc);
    TXmlNode protocol = At(WriteMaster(fx, *dev), "Protocol");
    EXPECT_EQ(ElementNames(protocol), c.children);
    // For the modem, which has two elements of this name, the path gives the first. The second has
    // no isMaster attribute and is checked in the next test.
    TXmlNode type = At(protocol, "Type");
    EXPECT_EQ(type.Text(), c.typeText);
    EXPECT_EQ(type.Attribute("isMaster"), "true");
    // A missing attribute reads as an empty string, so comparing the value alone could not tell a
    // missing attribute from an empty one. Presence is therefore checked separately.
    EXPECT_EQ(type.HasAttribute("SubVersion"), c.subVersion != nullptr);
    EXPECT_EQ(type.Attribute("SubVersion"), c.subVersion != nullptr ? c.subVersion : "");
    EXPECT_EQ(type.HasAttribute("subType"), c.subType != nullptr);
    EXPECT_EQ(type.Attribute("subType"), c.subType != nullptr ? c.subType : "");
  }
}

// Puts three ports of different protocols into one document and ties a device to each by port
// index, then checks the values whose mere presence the table test above covers.
TEST(XmlWriterPartners, MasterValuesOfTheOtherProtocols) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prEn62056Down, "Meter");
  Port* ping = AddPort(*doc, prIcmp, "Ping");
  ping->QueryTimeout = 700;
  ping->FailedQueryCountfordisablingcontr = 4;
  ping->QueryIntervalforRetryBalmode = 9;
  ping->ReplaceEventhrs = 1;
  AddPort(*doc, prGprsModem, "Modem");
  Device* counter = AddDevice(*doc, 0, "Counter");
  // Leading zeros and a letter would not survive a conversion to a number, so these two texts show
  // which form reaches the XML.
  counter->SetLinkaddrText("0042");
  counter->SetASDUaddrText("X7");
  Device* host = AddDevice(*doc, 1, "Host");
  Device* gprs = AddDevice(*doc, 2, "GPRS");
  TXmlWriterFixture fx(*doc);

  TXmlNode meterProtocol = At(WriteMaster(fx, *counter), "Protocol");
  // The texts as entered, not the numbers read from them.
  EXPECT_EQ(At(meterProtocol, "Address").Text(), "0042");
  EXPECT_EQ(At(meterProtocol, "MCC").Text(), "X7");

  TXmlNode pingProtocol = At(WriteMaster(fx, *host), "Protocol");
  EXPECT_EQ(At(pingProtocol, "PollingTimeout").Text(), "700");
  EXPECT_EQ(At(pingProtocol, "TimeoutRemoveCount").Text(), "4");
  EXPECT_EQ(At(pingProtocol, "TimeoutRemoveTime").Text(), "9");
  EXPECT_EQ(At(pingProtocol, "Watchdog").Text(), "true");
  // The field that feeds "ReplaceTime" for IEC 104 feeds "Watchdog" for ICMP, with the same
  // coding: 1 is true and 2 is false.
  ping->ReplaceEventhrs = 2;
  EXPECT_EQ(At(WriteMaster(fx, *host), "Protocol/Watchdog").Text(), "false");

  TXmlNode gprsProtocol = At(WriteMaster(fx, *gprs), "Protocol");
  // The index in the path counts from zero, so [1] is the second "Type" element.
  TXmlNode second = At(gprsProtocol, "Type[1]");
  EXPECT_EQ(second.Text(), "GPRS Modem");
  EXPECT_FALSE(second.HasAttribute("isMaster"));
}

// Tries the four combinations of periodic synchronisation and forwarding on one device. The
// "TimeSync" element is written in all of them; with both functions off it is disabled and has no
// children.
TEST(XmlWriterPartners, TimeSync) {
  // clang-format off
  struct Case { bool periodic; bool forwarding; const char* enabled; Names children; };
  // Either function alone is enough to enable the element and to bring "Correction", while
  // "Interval" depends on the periodic part and "Forwarding" on the other.
  const Case cases[] = {
      {true,  true,  "true",  {"Interval", "Correction", "Forwarding"}},
      {true,  false, "true",  {"Interval", "Correction"}},
      {false, true,  "true",  {"Correction", "Forwarding"}},
      {false, false, "false", {}},
  };
  // clang-format on
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prModbusDown, "Line");
  Device* dev = AddDevice(*doc, 0, "Partner");
  dev->SetTimeSyncInterval(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.periodic << c.forwarding);
    // The getters tell whether a function is off.
    dev->SetMinuteTimeSync(!c.periodic);
    // Passing true turns forwarding off, hence the negation of the table value.
    dev->SetTimeSyncForward(!c.forwarding);
    // A new fixture per row gives a new Gateway. With a shared one, the path lookup could find the
    // "TimeSync" element of an earlier row.
    TXmlWriterFixture fx(*doc);
    fx.Writer.WriteTimeSync(*dev, fx.Gateway);
    TXmlNode timeSync = At(fx.Gateway, "TimeSync");
    EXPECT_EQ(timeSync.Attribute("isEnabled"), c.enabled);
    EXPECT_EQ(ElementNames(timeSync), c.children);
    EXPECT_EQ(At(timeSync, "Interval").Text(), c.periodic ? "00:00:30.000" : "");
    EXPECT_EQ(At(timeSync, "Forwarding").Text(), c.forwarding ? "true" : "");
    // Guarded because "Correction" is missing when both functions are off, and its attributes
    // would then read as empty.
    if (c.periodic || c.forwarding) {
      TXmlNode absolute = At(timeSync, "Correction/Absolute");
      EXPECT_EQ(absolute.Text(), "0");
      EXPECT_EQ(absolute.Attribute("isEnabled"), "true");
      EXPECT_EQ(absolute.Attribute("unit"), "millisecond");
      EXPECT_EQ(ElementNames(At(timeSync, "Correction")), (Names{"Absolute", "ConnectionSpeed"}));
      EXPECT_EQ(At(timeSync, "Correction/ConnectionSpeed").Attribute("isEnabled"), "true");
    }
  }
  // The last row left periodic synchronisation off, so it has to be turned on again or no
  // "Interval" would be written.
  dev->SetMinuteTimeSync(false);
  // 10861 seconds are 3 hours, 1 minute and 1 second. The value carries into all three fields of
  // the time text.
  dev->SetTimeSyncInterval(3 * 3600 + 61);
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteTimeSync(*dev, fx.Gateway);
  EXPECT_EQ(At(fx.Gateway, "TimeSync/Interval").Text(), "03:01:01.000");
}

// Gives a 61850 device two report controls, one filled in and one left almost at its defaults, and
// expects one "ReportControl" element for each in the order they were added.
TEST(XmlWriterPartners, ReportControls) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec61850Down, "Station bus");
  Device* ied = AddDevice(*doc, 0, "IED");
  T61850RCItem* first = ied->ReportControls().AddItem();
  first->RptID = "IED1LD0/LLN0.RP.urcb01";
  first->datSetPath = "IED1LD0/LLN0.ds1";
  first->DataChange = 1;
  first->QualityChange = 0;
  first->DataUpdate = 0;
  first->GI = 1;
  first->IntegrityPeriod = 5000;
  // Nothing but the id is set here, so the integrity period of 60000 expected below is the default
  // of a new item.
  ied->ReportControls().AddItem()->RptID = "second";
  // This switch belongs to the whole list but shows up as an attribute of the first control alone.
  ied->ReportControls().CreateFirstDataset = 1;
  TXmlWriterFixture fx(*doc);
  TXmlNode protocol = At(WriteMaster(fx, *ied), "Protocol");
  std::vector<TXmlNode> controls = Elements(protocol, "ReportControl");
  // An ASSERT, since the lines below index the vector and would read past its end if a control
  // were missing.
  ASSERT_EQ(controls.size(), 2u);
  // Comparing the whole element as text also fixes the order of the attributes and the coding of
  // the flags, where 1 is "true" and 0 is "false".
  EXPECT_EQ(controls[0].XmlText(),
            "<ReportControl path=\"IED1LD0/LLN0.RP.urcb01\" datSetPath=\"IED1LD0/LLN0.ds1\" "
            "dataChange=\"true\" qualityChange=\"false\" dataUpdate=\"false\" "
            "generalInterrogation=\"true\" integrityPeriod=\"5000\" createDataSet=\"true\"/>");
  EXPECT_EQ(controls[1].Attribute("path"), "second");
  EXPECT_EQ(controls[1].Attribute("integrityPeriod"), "60000");
  EXPECT_FALSE(controls[1].HasAttribute("createDataSet"));
}

// Covers two separate mechanisms: port pairs given as text in the general settings, written as
// "Translation", and the ASDU transfer of a device, written as "Translate" on the master and
// "LinkTranslation" on the slave.
TEST(XmlWriterPartners, TranslationsBetweenPorts) {
  auto doc = MakeDoc("KXF");
  for (int i = 0; i < 6; ++i) AddPort(*doc, prIec60870Down, "Port " + std::to_string(i + 1));
  // The sixth port, index 5, becomes the upward one, so that the transfers below have a slave side
  // to point to.
  doc->Ports().GetItem(5)->SetProtocol(prIec60870Up);
  Device* onTwo = AddDevice(*doc, 1, "On two");
  Device* onFive = AddDevice(*doc, 4, "On five");
  Device* onOne = AddDevice(*doc, 0, "On one");
  Device* onThree = AddDevice(*doc, 2, "On three");
  // Port numbers in this text count from one: "2,5" joins the ports with index 1 and 4. The second
  // line names ports 1, 3 and 4.
  doc->GetGeneralConf().DirectTranslationPairs().SetText("2,5\r\n1,3-4\r\n");
  // Unlike the pair text, this is a port index counted from zero: 5 is the sixth port and gives
  // the target "prot_5_0".
  onThree->ASDUtransfer = 5;
  onThree->SetInUse(true);
  onOne->ASDUtransfer = 5;
  onOne->SetInUse(true);
  // Not in use: no source of a link translation.
  onTwo->ASDUtransfer = 5;
  TXmlWriterFixture fx(*doc);

  // A pair works both ways, so each of its two devices names the other one as target.
  EXPECT_EQ(At(WriteMaster(fx, *onTwo), "Protocol/Translation").Attribute("target"), "prot_4_0");
  EXPECT_EQ(At(WriteMaster(fx, *onFive), "Protocol/Translation").Attribute("target"), "prot_1_0");
  TXmlNode one = At(WriteMaster(fx, *onOne), "Protocol");
  // A range of three ports is no pair.
  EXPECT_TRUE(At(one, "Translation").IsNull());
  EXPECT_EQ(At(one, "Translate").Attribute("target"), "prot_5_0");
  EXPECT_TRUE(At(WriteMaster(fx, *onFive), "Protocol/Translate").IsNull());

  TXmlNode slave = fx.Gateway.AppendChild("Device");
  // Looked at from the target port, the links are gathered from the devices that transfer to index
  // 5 and are in use. That gives ports 0 and 2; the device on port 1 has the same target but is
  // left out.
  fx.Writer.WriteSlaveDevice(slave, *doc->Ports().GetItem(5), 0, 5);
  TXmlNode links = At(slave, "Protocol/LinkTranslation");
  Names sources;
  for (TXmlNode p : Elements(links, "p")) sources.push_back(p.Attribute("v"));
  EXPECT_EQ(sources, (Names{"prot_0_0", "prot_2_0"}));
}

// Writes the whole body and finds each slave-side device under its channel. No devices are added
// to the document, so the "Device" elements here come from the ports themselves, numbered 0 to 3
// in the order they are added.
TEST(XmlWriterPartners, SlaveSideDevicesThroughTheChannels) {
  auto doc = MakeDoc("KXF");
  Port* iec = AddPort(*doc, prIec60870Up, "Control centre");
  iec->SetUpProtocolSubVersion(3);
  iec->PortLinkAddress = 3;
  iec->IECPortASDUAddress = 12;
  iec->LengthOfASDUAddress = 2;
  iec->IECObjectLength = 3;
  iec->PollingAnsweringDelay = 10;
  iec->QueryTimeout = 900;
  iec->SetAllowTimeSync(1);
  Port* sms = AddPort(*doc, prSms, "SMS");
  sms->SmsData.PhoneNumber = "+49 170 1234567";
  sms->SmsData.MaxSMSCount = 12;
  sms->SmsData.AllowReboot = 1;
  Port* modbus = AddPort(*doc, prModbusUp, "Modbus slave");
  modbus->PortLinkAddress = 17;
  AddPort(*doc, prIec60870UpSetup, "Setup access");
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();

  TXmlNode device = At(fx.Gateway, "Channel[@id=chan_0]/Device");
  EXPECT_EQ(device.Attribute("id"), "dev_0_0");
  EXPECT_FALSE(device.HasAttribute("logger"));
  TXmlNode protocol = At(device, "Protocol");
  EXPECT_EQ(protocol.Attribute("id"), "prot_0_0");
  EXPECT_FALSE(protocol.HasAttribute("comment"));
  // Compared with the list for an IEC 104 master, forwarding of the general interrogation and the
  // status input are missing.
  EXPECT_EQ(ElementNames(protocol),
            (Names{"Address", "CommunicationDelay", "PollingTimeout", "TimeSync",
                   "TimeoutRemoveCount", "TimeoutRemoveTime", "ReplaceTime", "Type"}));
  Names texts;
  for (TXmlNode child : Elements(At(protocol, "Address"))) texts.push_back(child.Text());
  // The order is the same as on the master side. Link address 3, ASDU address 12 and the lengths 2
  // and 3 come from the port; the link address length of 1 is not set in this test.
  EXPECT_EQ(texts, (Names{"3", "1", "12", "2", "3", "1"}));
  EXPECT_EQ(At(protocol, "PollingTimeout").Text(), "900");
  EXPECT_EQ(At(protocol, "TimeSync").Attribute("isEnabled"), "true");
  // On the slave side the element carries just its isEnabled attribute, with no interval or
  // correction below it.
  EXPECT_EQ(ElementNames(At(protocol, "TimeSync")), Names{});
  TXmlNode type = At(protocol, "Type");
  EXPECT_EQ(type.Text(), "IEC104");
  EXPECT_EQ(type.Attribute("isMaster"), "false");
  EXPECT_FALSE(type.HasAttribute("SubVersion"));

  // An SMS port has no "Port" element, but its channel and slave-side device.
  TXmlNode smsChannel = At(fx.Gateway, "Channel[@id=chan_1]");
  EXPECT_TRUE(At(smsChannel, "Port").IsNull());
  TXmlNode smsProtocol = At(smsChannel, "Device[@id=dev_1_0]/Protocol");
  // "Type" comes first for SMS, whereas the other slave protocols in this file end their common
  // part with it.
  EXPECT_EQ(ElementNames(smsProtocol),
            (Names{"Type", "Address", "SmsPerDay", "AllowReboot", "AllowCommands"}));
  EXPECT_EQ(At(smsProtocol, "Type").Text(), "SMS");
  EXPECT_EQ(At(smsProtocol, "Type").Attribute("isMaster"), "false");
  EXPECT_EQ(At(smsProtocol, "Address").Text(), "+49 170 1234567");
  EXPECT_EQ(At(smsProtocol, "SmsPerDay").Text(), "12");
  EXPECT_EQ(At(smsProtocol, "AllowReboot").Text(), "true");
  // This permission was not set above, so the default of the port is written.
  EXPECT_EQ(At(smsProtocol, "AllowCommands").Text(), "false");

  TXmlNode modbusProtocol = At(fx.Gateway, "Channel[@id=chan_2]/Device/Protocol");
  EXPECT_EQ(At(modbusProtocol, "Address").Text(), "17");
  // For Modbus the address is plain text inside the element, not a group of child elements as for
  // IEC 104.
  EXPECT_EQ(ElementNames(At(modbusProtocol, "Address")), Names{});
  EXPECT_EQ(At(modbusProtocol, "Type").Text(), "ModBus");

  EXPECT_EQ(At(fx.Gateway, "Channel[@id=chan_3]/Device/Protocol/Type").Text(), "IEC^ setup");
}

// Passes a port that does not belong to the document and expects constants in place of its own
// settings, with the same set of elements as for a listed port.
TEST(XmlWriterPartners, PortOutsideTheListGetsFixedValues) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Line");
  // An in-use device without an ASDU-transfer target names no port.
  AddDevice(*doc, 0, "Partner")->SetInUse(true);
  Port outside;
  outside.SetProtocol(prIec60870Up);
  // The document has one port, at index 0, so index 1 lies just behind the end of its list.
  outside.Index = 1;
  TXmlWriterFixture fx(*doc);
  TXmlNode device = fx.Gateway.AppendChild("Device");
  // The device number comes before the port index in the call but after it in the id: 2 and 1 give
  // "dev_1_2".
  fx.Writer.WriteSlaveDevice(device, outside, 2, 1);
  EXPECT_EQ(device.Attribute("id"), "dev_1_2");
  TXmlNode protocol = At(device, "Protocol");
  EXPECT_EQ(ElementNames(protocol),
            (Names{"Address", "CommunicationDelay", "PollingTimeout", "TimeSync",
                   "TimeoutRemoveCount", "TimeoutRemoveTime", "ReplaceTime", "Type"}));
  Names texts;
  for (TXmlNode child : Elements(At(protocol, "Address"))) texts.push_back(child.Text());
  EXPECT_EQ(texts, (Names{"1", "1", "1", "2", "2", "1"}));
  EXPECT_EQ(At(protocol, "CommunicationDelay").Text(), "0");
  EXPECT_EQ(At(protocol, "PollingTimeout").Text(), "500");
  EXPECT_EQ(At(protocol, "TimeSync").Attribute("isEnabled"), "false");
  EXPECT_EQ(At(protocol, "TimeoutRemoveCount").Text(), "5");
  EXPECT_EQ(At(protocol, "TimeoutRemoveTime").Text(), "20");
  EXPECT_EQ(At(protocol, "TimeoutRemoveTime").Attribute("unit"), "second");
  EXPECT_EQ(At(protocol, "ReplaceTime").Text(), "false");
  TXmlNode type = At(protocol, "Type");
  EXPECT_EQ(type.Attribute("SubVersion"), "0");
  EXPECT_EQ(type.Attribute("isMaster"), "false");
  // The type text stays empty although a protocol was set on the port, so the protocol is not
  // taken from a port outside the list either.
  EXPECT_EQ(type.Text(), "");
}

// Checks which web server elements depend on which settings. The list of expected names is put
// together per row, so the conditions below mirror those the writer has to follow.
TEST(XmlWriterPartners, WebServerSettings) {
  // clang-format off
  struct Case {
    const char* name; const char* user; const char* password; int ssl; int genKey;
    int webSocket; bool credentials; const char* sslText; const char* genKeyText;
  };
  // User and password are written only as a pair. The key generation flag counts only with SSL on:
  // the first row sets it without SSL and expects "false". The password of the last row contains <
  // and &, characters that XML text would otherwise have to escape.
  const Case cases[] = {
      {"user without password", "admin", "",    0, 1, 0,    false, "false", "false"},
      {"password without user", "",      "pw",  1, 0, 90,   false, "true",  "false"},
      {"both",                  "admin", "s3<r&t", 1, 1, 8080, true,  "true",  "true"},
  };
  // clang-format on
  const Names permissions = {"ForbidOutputs", "CustomContent", "EnableLogging", "EnableSyslog",
                             "EnableEvents",  "EnableGenInfo", "EnableConfig"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeDoc("KXF");
    Port* web = AddPort(*doc, prWebServer, "Web");
    web->WebUser = c.user;
    web->WebPassword = c.password;
    web->EnableSSL = static_cast<uint8_t>(c.ssl);
    web->GenKeyAndCert = static_cast<uint8_t>(c.genKey);
    web->WebSocketPort = static_cast<uint16_t>(c.webSocket);
    web->CustomContent = 1;
    web->EnableSyslog = 0;
    TXmlWriterFixture fx(*doc);
    fx.Writer.WriteBody();
    TXmlNode protocol = At(fx.Gateway, "Channel[@id=chan_0]/Device/Protocol");
    // These eight names match the slave side of IEC 104. The seven permissions, the optional
    // credentials, "EnableSSL" and the optional WebSocket parameter follow in this order.
    Names expected = {"Address",
                      "CommunicationDelay",
                      "PollingTimeout",
                      "TimeSync",
                      "TimeoutRemoveCount",
                      "TimeoutRemoveTime",
                      "ReplaceTime",
                      "Type"};
    expected.insert(expected.end(), permissions.begin(), permissions.end());
    if (c.credentials) expected.insert(expected.end(), {"User", "Password"});
    expected.push_back("EnableSSL");
    // Port 0 means that no parameter is written at all, not one with the value 0.
    if (c.webSocket != 0) expected.push_back("p");
    EXPECT_EQ(ElementNames(protocol), expected);
    EXPECT_EQ(At(protocol, "Type").Text(), "WebServer");
    // Not set in this test, so this checks the default, while the next two lines check values set
    // above.
    EXPECT_EQ(At(protocol, "ForbidOutputs").Text(), "true");
    EXPECT_EQ(At(protocol, "CustomContent").Text(), "true");
    EXPECT_EQ(At(protocol, "EnableSyslog").Text(), "false");
    EXPECT_EQ(At(protocol, "EnableSSL").Text(), c.sslText);
    EXPECT_EQ(At(protocol, "EnableSSL").Attribute("GenKeyAndCert"), c.genKeyText);
    if (c.credentials) {
      // Each a single CDATA section holding the text as it is.
      for (const char* name : {"User", "Password"}) {
        TXmlNode element = At(protocol, name);
        // Stops the test before the first child is read if the element is empty or split into
        // several parts.
        ASSERT_EQ(element.ChildCount(), 1);
        EXPECT_EQ(element.Child(0).Kind(), TXmlNodeKind::xnCData);
      }
      EXPECT_EQ(At(protocol, "User").Text(), c.user);
      EXPECT_EQ(At(protocol, "Password").Text(), c.password);
    }
    if (c.webSocket != 0) {
      EXPECT_EQ(At(protocol, "p").Attribute("n"), "WebSocketPort");
      EXPECT_EQ(At(protocol, "p").Attribute("v"), std::to_string(c.webSocket));
    }
  }
}

// This model brings a port of its own for the I/O module. Its channel must mark the protocol with
// the "ioboard" parameter, and the ordinary line must not have it.
TEST(XmlWriterPartners, IoModuleDeviceOnItsSpecialPort) {
  auto doc = MakeDoc("KXP-C1-E");
  AddPort(*doc, prIec60870Down, "Line");
  AddDevice(*doc, 0, "Partner");
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();
  const Port* ioPort = doc->GetIoModule().GetCurrentPort();
  // The port is dereferenced below, so a null pointer has to end the test here. The next check
  // makes sure that the port is in the document's list.
  ASSERT_NE(ioPort, nullptr);
  ASSERT_GE(doc->IndexOfPort(ioPort), 0);
  // The channel id is built from the port's own index, so the test does not depend on where the
  // module's port is placed.
  TXmlNode channel = At(fx.Gateway, "Channel[@id=chan_" + std::to_string(ioPort->Index) + "]");
  TXmlNode ioboard = At(channel, "Device/Protocol/p");
  EXPECT_EQ(ioboard.Attribute("n"), "ioboard");
  EXPECT_EQ(ioboard.Attribute("v"), "true");
  EXPECT_TRUE(At(fx.Gateway, "Channel[@id=chan_0]/Device/Protocol/p").IsNull());
}

// Writes the built-in devices of two models directly into the Gateway. Their ids and names are
// fixed by the writer and do not come from a device added by the test.
TEST(XmlWriterPartners, ModuleDevices) {
  auto doc = MakeDoc("KXQ");
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteKXPIODevice(fx.Gateway);
  TXmlNode device = At(fx.Gateway, "Device");
  EXPECT_EQ(device.Attribute("id"), "dev_KXPIO");
  EXPECT_EQ(device.Attribute("logger"), "KXPIO");
  TXmlNode protocol = At(device, "Protocol");
  EXPECT_EQ(protocol.Attribute("id"), "prot_KXPIO");
  EXPECT_EQ(protocol.Attribute("comment"), "KXPIO");
  // No status element appears yet; it follows once an object has an upward address.
  EXPECT_EQ(ElementNames(protocol), Names{"Type"});
  EXPECT_EQ(At(protocol, "Type").Text(), "FTDIBitBang");
  EXPECT_EQ(At(protocol, "Type").Attribute("isMaster"), "true");

  // An I/O object with an upward address brings the module's status input.
  Device* module = doc->GetIoModule().GetCurrentDevice();
  ASSERT_NE(module, nullptr);
  // Object 1 is used next, so at least two objects are needed.
  ASSERT_GT(module->GetObjectCount(), 1);
  module->GetObject(1)->SetAddressUp(300);
  // A second fixture keeps the new output apart from the device written before, which the path
  // "Device" would otherwise find first.
  TXmlWriterFixture withStatus(*doc);
  withStatus.Writer.WriteKXPIODevice(withStatus.Gateway);
  EXPECT_EQ(At(withStatus.Gateway, "Device/Protocol/Status").Attribute("ref"), "DI_KXPIO");

  auto qjn = MakeDoc("KXF", 3);
  TXmlWriterFixture dsp(*qjn);
  dsp.Writer.WriteQJNModuleDevice(dsp.Gateway);
  TXmlNode qjnDevice = At(dsp.Gateway, "Device");
  // 65534 stands where the ids of ordinary devices have their port index, followed by device
  // number 0.
  EXPECT_EQ(qjnDevice.Attribute("id"), "dev_65534_0");
  EXPECT_EQ(qjnDevice.Attribute("logger"), "DSP");
  TXmlNode qjnProtocol = At(qjnDevice, "Protocol");
  EXPECT_EQ(qjnProtocol.Attribute("id"), "prot_65534_0");
  EXPECT_EQ(qjnProtocol.Attribute("comment"), "DSP");
  EXPECT_EQ(ElementNames(qjnProtocol), (Names{"Type", "Address", "Status"}));
  EXPECT_EQ(At(qjnProtocol, "Type").XmlText(),
            "<Type SubVersion=\"0\" isMaster=\"true\">KxModule</Type>");
  EXPECT_EQ(At(qjnProtocol, "Address").Text(), "1");
  EXPECT_EQ(At(qjnProtocol, "Status").Attribute("ref"), "DI_QJN");
}

}  // namespace
}  // namespace qor
