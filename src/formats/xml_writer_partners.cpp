/*
 * Each writer here turns one port or device into XML nodes: a "Protocol" element with an id,
 * settings chosen by protocol and sub version, links to other protocols, then the data objects.
 * The helpers in the unnamed namespace write the parts that master and slave sides share, and all
 * read the configuration without keeping state of their own. Links between elements are plain text
 * ids built from a port index and a number, so an id and the references to it must keep the same
 * format. The master and slave writers fill a node handed to them, while the two module writers
 * append their own "Device" node.
 */
#include "formats/xml_writer.h"

// The XML document's protocol partners: the "Device" elements of the configuration's devices,
// of the slave-side ports and of the built-in I/O modules, with their protocol settings.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "formats/xml_parser.h"
#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// A code without an entry gives an empty name.
template <size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& Names, int64_t Code) {
  // With a table of 5 names, codes 0 to 4 are looked up, while -1 and 5 give an empty view. The
  // result points into the table's text and owns nothing.
  return Code >= 0 && static_cast<uint64_t>(Code) < N ? Names[static_cast<size_t>(Code)]
                                                      : std::string_view();
}

// Serves both for an element's own id and for references to it, for example prot_2_0 for port
// index 2 and number 0. The port index counts from 0.
std::string ProtocolId(int64_t PortIndex, int64_t Number) {
  return fmt::format("prot_{}_{}", PortIndex, Number);
}

// Callers fill this by position in braces, and all six fields have the same type, so swapping two
// fields or two values still compiles but writes wrong addresses.
struct TAddressBlock {
  int64_t LinkAddress;
  int64_t LinkAddressLength;
  int64_t AsduAddress;
  int64_t AsduAddressLength;
  int64_t ObjectAddressLength;
  int64_t CauseOfTransmissionLength;
};

// Writes "Address" as a parent of six elements. The Modbus branches write an element of the same
// name that holds just one value.
void AddAddressBlock(TXmlNode Parent, const TAddressBlock& Block) {
  TXmlNode address = Parent.AppendChild("Address");
  TDravikXMLWriter::AddElement(address, "LinkAddress", Block.LinkAddress);
  TDravikXMLWriter::AddElement(address, "LinkAddressLength", Block.LinkAddressLength);
  TDravikXMLWriter::AddElement(address, "AsduAddress", Block.AsduAddress);
  TDravikXMLWriter::AddElement(address, "AsduAddressLength", Block.AsduAddressLength);
  TDravikXMLWriter::AddElement(address, "ObjectAddressLength", Block.ObjectAddressLength);
  TDravikXMLWriter::AddElement(address, "CauseOfTransmissionLength",
                               Block.CauseOfTransmissionLength);
}

// "CommunicationDelay" and "PollingTimeout" of a port.
void AddPortTiming(TXmlNode Parent, const Port& Prt) {
  TDravikXMLWriter::WriteUnitValue(Parent, "CommunicationDelay", Prt.PollingAnsweringDelay,
                                   "millisecond");
  TDravikXMLWriter::WriteUnitValue(Parent, "PollingTimeout", Prt.QueryTimeout, "millisecond");
}

// The count is a bare number. The time is labelled in seconds, unlike the milliseconds of
// AddPortTiming, and neither is converted on the way.
void AddPortTimeoutRemoval(TXmlNode Parent, const Port& Prt) {
  TDravikXMLWriter::AddElement(Parent, "TimeoutRemoveCount", Prt.FailedQueryCountfordisablingcontr);
  TDravikXMLWriter::WriteUnitValue(Parent, "TimeoutRemoveTime", Prt.QueryIntervalforRetryBalmode,
                                   "second");
}

// The other port number of the direct-translation pair that holds PortNumber (from 1).
std::optional<int32_t> TranslationPartner(const TGeneralConf& General, int32_t PortNumber) {
  const TIntegerRangeList& pairs = General.DirectTranslationPairs();
  for (int i = 0; i < pairs.Count(); ++i) {
    const TIntegerRange* range = pairs.GetRange(i);
    // Only a range of exactly two numbers is a pair; single ports and longer ranges are passed
    // over. The first matching pair wins, so for the pair 3 and 4, port 3 gives 4 and port 4 gives
    // 3.
    if (range == nullptr || range->GetCount() != 2 || !range->Contains(PortNumber)) continue;
    const int32_t first = range->GetValue(0);
    return first == PortNumber ? range->GetValue(1) : first;
  }
  return std::nullopt;
}

void AddTranslation(TXmlNode Protocol, const TGeneralConf& General, int32_t PortIndex) {
  // Pairs count ports from 1 but ids count them from 0, hence the +1 here and the -1 below. Port
  // index 2 is looked up as port 3; if its partner is 4, the target becomes prot_3_0. A port in no
  // pair gets no element.
  if (const std::optional<int32_t> other = TranslationPartner(General, PortIndex + 1)) {
    Protocol.AppendChild("Translation")
        .SetAttribute("target", ProtocolId(static_cast<int64_t>(*other) - 1, 0));
  }
}

void AddReportControls(TXmlNode Protocol, const T61850RCList& List) {
  for (int i = 0; i < List.Count(); ++i) {
    const T61850RCItem& item = *List.GetItem(i);
    TXmlNode control = Protocol.AppendChild("ReportControl");
    control.SetAttribute("path", item.RptID);
    control.SetAttribute("datSetPath", item.datSetPath);
    control.SetAttribute("dataChange", TDravikXMLWriter::BoolText(item.DataChange != 0));
    control.SetAttribute("qualityChange", TDravikXMLWriter::BoolText(item.QualityChange != 0));
    control.SetAttribute("dataUpdate", TDravikXMLWriter::BoolText(item.DataUpdate != 0));
    control.SetAttribute("generalInterrogation", TDravikXMLWriter::BoolText(item.GI != 0));
    // The formatted text lives in a temporary that ends with this statement, so don't keep the
    // pointer for later use.
    control.SetAttribute("integrityPeriod", fmt::format_int(item.IntegrityPeriod).c_str());
    // The data set switch belongs to the whole list, so it is written once, on the first control.
    // An empty list writes nothing at all.
    if (i == 0) {
      control.SetAttribute("createDataSet",
                           TDravikXMLWriter::BoolText(List.CreateFirstDataset != 0));
    }
  }
}

// The web server's service settings. User and password go to the device as they are; neither
// may reach a message.
void AddWebServerSettings(TXmlNode Protocol, const Port& Prt) {
  TDravikXMLWriter::AddBoolElement(Protocol, "ForbidOutputs", Prt.ForbidOutputs != 0);
  TDravikXMLWriter::AddBoolElement(Protocol, "CustomContent", Prt.CustomContent != 0);
  TDravikXMLWriter::AddBoolElement(Protocol, "EnableLogging", Prt.EnableLogging != 0);
  TDravikXMLWriter::AddBoolElement(Protocol, "EnableSyslog", Prt.EnableSyslog != 0);
  TDravikXMLWriter::AddBoolElement(Protocol, "EnableEvents", Prt.EnableEvents != 0);
  TDravikXMLWriter::AddBoolElement(Protocol, "EnableGenInfo", Prt.EnableGenInfo != 0);
  TDravikXMLWriter::AddBoolElement(Protocol, "EnableConfig", Prt.EnableConfig != 0);
  // The two are written only as a pair: if either is empty, both elements are left out. CDATA lets
  // characters such as & and < stand unescaped.
  if (!Prt.WebUser.empty() && !Prt.WebPassword.empty()) {
    Protocol.AppendChild("User").AppendCData(Prt.WebUser);
    Protocol.AppendChild("Password").AppendCData(Prt.WebPassword);
  }
  TXmlNode ssl = TDravikXMLWriter::AddElement(Protocol, "EnableSSL",
                                              TDravikXMLWriter::BoolText(Prt.EnableSSL != 0));
  // The stored key option counts only while SSL is on: with EnableSSL 0 and GenKeyAndCert 1 the
  // attribute is still false.
  ssl.SetAttribute("GenKeyAndCert",
                   TDravikXMLWriter::BoolText(Prt.EnableSSL != 0 && Prt.GenKeyAndCert != 0));
  // Port 0 means not set, and the parameter is then absent rather than written as 0.
  if (Prt.WebSocketPort != 0) {
    TDravikXMLWriter::WriteParameter(Protocol, "WebSocketPort",
                                     fmt::format_int(Prt.WebSocketPort).c_str());
  }
}

}  // namespace

// Fills Node for a device that is polled through its port. The sub version picks the form: above
// 3, each protocol adds just the elements it needs; up to 3, the full address block, timing and
// time synchronisation are written. Links and data objects follow in both cases.
void TDravikXMLWriter::WriteMasterDevice(TXmlNode Node, Device& Dev, int Number) {
  // GetPrt never gives none: an index outside the list reads a template.
  const Port& prt = *FConfig.GetPrt(Dev.PortIndex);
  const int protocol = prt.GetProtocol();
  Node.SetAttribute("id", fmt::format("dev_{}_{}", Dev.PortIndex, Number));
  // The logger name has blanks and dots replaced, while the comment attribute below keeps the text
  // unchanged.
  Node.SetAttribute("logger", TDravikXMLParser::BlanksAndDotsToUnderscores(Dev.GetComment()));
  TXmlNode protocolNode = Node.AppendChild("Protocol");
  protocolNode.SetAttribute("id", ProtocolId(Dev.PortIndex, Number));
  protocolNode.SetAttribute("comment", Dev.GetComment());
  // The stored value 0 forwards general interrogations.
  AddBoolElement(protocolNode, "GeneralInterrogationForwarding", Dev.ForwardGI == 0);

  const int subVersion = Dev.GetProtocolSubVersion();
  if (subVersion > 3) {
    if (protocol == prEventGenerator) {
      WriteUnitValue(protocolNode, "CommunicationDelay", prt.PollingAnsweringDelay, "millisecond");
    }
    // These tests are separate, not a chain, so one protocol can pass several. prSorvoDown gets
    // "Address" and "TimeSync" here, then "CommunicationDelay" and "PollingTimeout" further down,
    // and a flags attribute on "Type".
    if (protocol == prModbusDown || protocol == prSorvoDown) {
      AddElement(protocolNode, "Address", Dev.GetLinkaddr());
      WriteTimeSync(Dev, protocolNode);
    }
    // This protocol takes the text forms of both addresses, and the ASDU address field supplies
    // the "MCC" value.
    if (protocol == prEn62056Down) {
      AddElement(protocolNode, "Address", Dev.GetLinkaddrText());
      AddElement(protocolNode, "MCC", Dev.GetASDUaddrText());
    }
    if (protocol == prIcmp) {
      WriteUnitValue(protocolNode, "PollingTimeout", prt.QueryTimeout, "millisecond");
      AddPortTimeoutRemoval(protocolNode, prt);
      // On ICMP ports the replace-event-hours byte is the watchdog switch.
      AddBoolElement(protocolNode, "Watchdog", prt.ReplaceEventhrs == 1);
    }
    if (protocol == prSorvoDown) AddPortTiming(protocolNode, prt);
    TXmlNode type = protocolNode.AppendChild("Type");
    if (protocol == prSorvoDown) {
      type.SetAttribute("SubVersion", fmt::format_int(Dev.GetProtocolSubVersionFlags()).c_str());
    }
    type.SetAttribute("isMaster", "true");
    const uint8_t transport = Dev.SubVersion.Transport;
    // Only transports 1 and 2 get a subType. The test also limits the index used on the name
    // table, so widen it only together with that table.
    if (protocol == prModbusDown && (transport == 1 || transport == 2)) {
      type.SetAttribute("subType", ModbusTransportNames[transport]);
    }
    type.SetText(NameOf(ProtocolShortNames, protocol));
  } else {
    AddAddressBlock(protocolNode,
                    {Dev.GetLinkaddr(), Dev.Linkaddrlen, Dev.GetASDUaddr(), Dev.ASDUaddrlen,
                     Dev.Objectaddrlen, Dev.GetCauseOfTransmissionLength()});
    AddPortTiming(protocolNode, prt);
    WriteTimeSync(Dev, protocolNode);
    AddPortTimeoutRemoval(protocolNode, prt);
    // Only the stored value 1 gives true; any other value of the byte gives false.
    AddBoolElement(protocolNode, "ReplaceTime", prt.ReplaceEventhrs == 1);
    TXmlNode type = AddElement(protocolNode, "Type", NameOf(SubVersionNames, subVersion));
    type.SetAttribute("SubVersion", fmt::format_int(subVersion).c_str());
    type.SetAttribute("isMaster", "true");
  }

  if (Dev.GetInUse()) {
    // This reference uses the device's own index, not its port index or Number: device index 7
    // gives DI_7_0.
    protocolNode.AppendChild("Status").SetAttribute("ref", fmt::format("DI_{}_0", Dev.Index));
  }
  AddTranslation(protocolNode, FConfig.GetGeneralConf(), Dev.PortIndex);
  // A negative value means no target. Zero is a real port index and gives prot_0_0.
  if (Dev.ASDUtransfer >= 0) {
    protocolNode.AppendChild("Translate").SetAttribute("target", ProtocolId(Dev.ASDUtransfer, 0));
  }
  AddReportControls(protocolNode, Dev.ReportControls());
  if (protocol == prGprsModem) AddElement(protocolNode, "Type", "GPRS Modem");
  const Port* ioModulePort = FConfig.GetIoModule().GetCurrentPort();
  // This compares addresses, not contents, so prt has to stay a reference to the configuration's
  // port; a copy would never match.
  if (ioModulePort != nullptr && &prt == ioModulePort) {
    WriteParameter(protocolNode, "ioboard", "true");
  }
  // The objects go under the device node, beside "Protocol" and not inside it.
  WriteDeviceObjects(Node, Dev);
}

// Either function alone enables the element. With both off it holds nothing but isEnabled="false";
// with forwarding alone it has "Correction" and "Forwarding" but no "Interval".
void TDravikXMLWriter::WriteTimeSync(const Device& Dev, TXmlNode Node) {
  TXmlNode timeSync = Node.AppendChild("TimeSync");
  // The getters answer whether the function is off.
  const bool periodic = !Dev.GetMinuteTimeSync();
  const bool forwarding = !Dev.GetTimeSyncForward();
  if (!periodic && !forwarding) {
    timeSync.SetAttribute("isEnabled", "false");
    return;
  }
  timeSync.SetAttribute("isEnabled", "true");
  // The interval is widened before it is multiplied by 1000: 3,000,000 would become 3,000,000,000,
  // which doesn't fit a signed 32-bit integer.
  if (periodic) {
    AddElement(timeSync, "Interval",
               TDravikXMLParser::ClockText(int64_t{Dev.GetTimeSyncInterval()} * 1000));
  }
  TXmlNode correction = timeSync.AppendChild("Correction");
  TXmlNode absolute = AddElement(correction, "Absolute", "0");
  absolute.SetAttribute("isEnabled", "true");
  absolute.SetAttribute("unit", "millisecond");
  correction.AppendChild("ConnectionSpeed").SetAttribute("isEnabled", "true");
  if (forwarding) AddElement(timeSync, "Forwarding", "true");
}

// Fills Node for a port that answers as a slave. Ids are built from Channel, while the list check
// and the translation look-up use the port's own Index, so the two must not be mixed up.
void TDravikXMLWriter::WriteSlaveDevice(TXmlNode Node, const Port& Prt, int Number, int Channel) {
  const int protocol = Prt.GetProtocol();
  Node.SetAttribute("id", fmt::format("dev_{}_{}", Channel, Number));
  TXmlNode protocolNode = Node.AppendChild("Protocol");
  protocolNode.SetAttribute("id", ProtocolId(Channel, Number));
  // Here a nonzero value means on, the opposite of the device getters read in WriteTimeSync.
  const bool allowTimeSync = Prt.GetAllowTimeSync() != 0;

  // A port beyond the configured list gets fixed values instead of its own, apart from the time
  // synchronisation switch. The block stands for link address 1 of length 1, ASDU address 1 of
  // length 2, object address length 2 and cause length 1.
  if (Prt.Index >= FConfig.GetPrtCount()) {
    AddAddressBlock(protocolNode, {1, 1, 1, 2, 2, 1});
    WriteUnitValue(protocolNode, "CommunicationDelay", 0, "millisecond");
    WriteUnitValue(protocolNode, "PollingTimeout", 500, "millisecond");
    protocolNode.AppendChild("TimeSync").SetAttribute("isEnabled", BoolText(allowTimeSync));
    AddElement(protocolNode, "TimeoutRemoveCount", "5");
    WriteUnitValue(protocolNode, "TimeoutRemoveTime", 20, "second");
    AddElement(protocolNode, "ReplaceTime", "false");
    TXmlNode type = protocolNode.AppendChild("Type");
    type.SetAttribute("SubVersion", "0");
    type.SetAttribute("isMaster", "false");
  } else if (protocol == prSms) {
    AddElement(protocolNode, "Type", "SMS").SetAttribute("isMaster", "false");
    AddElement(protocolNode, "Address", Prt.SmsData.PhoneNumber);
    AddElement(protocolNode, "SmsPerDay", Prt.SmsData.MaxSMSCount);
    AddBoolElement(protocolNode, "AllowReboot", Prt.SmsData.AllowReboot != 0);
    AddBoolElement(protocolNode, "AllowCommands", Prt.SmsData.AllowCommands != 0);
  } else {
    if (protocol == prModbusUp) {
      AddElement(protocolNode, "Address", Prt.PortLinkAddress);
    } else {
      AddAddressBlock(protocolNode, {Prt.PortLinkAddress, Prt.PortLinkAddressLength,
                                     Prt.IECPortASDUAddress, Prt.LengthOfASDUAddress,
                                     Prt.IECObjectLength, Prt.GetCauseOfTransmissionLength()});
    }
    AddPortTiming(protocolNode, Prt);
    protocolNode.AppendChild("TimeSync").SetAttribute("isEnabled", BoolText(allowTimeSync));
    AddPortTimeoutRemoval(protocolNode, Prt);
    AddBoolElement(protocolNode, "ReplaceTime", Prt.ReplaceEventhrs == 1);
    std::string_view name;
    // "ModBus" is fixed, prIec60870Up is named by its sub version, and other protocols by the
    // short name table, where a code without an entry leaves the text empty.
    if (protocol == prModbusUp) {
      name = "ModBus";
    } else if (protocol == prIec60870Up) {
      name = NameOf(SubVersionNames, Prt.GetUpProtocolSubVersion());
    } else {
      name = NameOf(ProtocolShortNames, protocol);
    }
    AddElement(protocolNode, "Type", name).SetAttribute("isMaster", "false");
  }

  if (protocol == prWebServer) AddWebServerSettings(protocolNode, Prt);
  AddTranslation(protocolNode, FConfig.GetGeneralConf(), Prt.Index);
  // A port outside the list is no device's target (the look-up would take "none" for it).
  std::vector<std::string> sources;
  if (FConfig.IndexOfPort(&Prt) >= 0 && FConfig.GetAsduTransferSourcePorts(&Prt, sources)) {
    TXmlNode links = protocolNode.AppendChild("LinkTranslation");
    for (const std::string& index : sources) {
      // The look-up returns the indexes as text, so the id is put together here by hand. Its form
      // must stay equal to that of ProtocolId with number 0.
      links.AppendChild("p").SetAttribute("v", fmt::format("prot_{}_0", index));
    }
  }
  // A port with the setup protocol keeps its settings but lists no data objects.
  if (protocol != prIec60870UpSetup) WritePortObjects(Node, Prt);
}

void TDravikXMLWriter::WriteKXPIODevice(TXmlNode Node) {
  TXmlNode device = Node.AppendChild("Device");
  device.SetAttribute("id", "dev_KXPIO");
  device.SetAttribute("logger", "KXPIO");
  TXmlNode protocolNode = device.AppendChild("Protocol");
  protocolNode.SetAttribute("id", "prot_KXPIO");
  protocolNode.SetAttribute("comment", "KXPIO");
  AddElement(protocolNode, "Type", "FTDIBitBang").SetAttribute("isMaster", "true");
  const TKXPioData& module = FConfig.GetIoModule();
  // The module's current device takes precedence and its own device is the fallback. The result is
  // used without a null test, so the own device has to exist whenever there is no current one.
  const Device* moduleDevice =
      module.GetCurrentDevice() != nullptr ? module.GetCurrentDevice() : module.GetOwnDevice();
  // The status reference appears only if at least one object has an upward address.
  if (moduleDevice->CountObjectsWithAddressUp() > 0) {
    protocolNode.AppendChild("Status").SetAttribute("ref", "DI_KXPIO");
  }
  TKXObjektQJList& objects = FConfig.IoModuleObjects();
  for (int i = 0; i < objects.Count(); ++i) WriteQJObject(device, *objects.GetItem(i), false);
}

// Ids, address and type are constants here, and the status reference is written even with no
// objects. An empty list therefore still gives a complete "Device" with its "Protocol".
void TDravikXMLWriter::WriteQJNModuleDevice(TXmlNode Node) {
  TXmlNode device = Node.AppendChild("Device");
  device.SetAttribute("id", "dev_65534_0");
  device.SetAttribute("logger", "DSP");
  TXmlNode protocolNode = device.AppendChild("Protocol");
  protocolNode.SetAttribute("id", "prot_65534_0");
  protocolNode.SetAttribute("comment", "DSP");
  TXmlNode type = AddElement(protocolNode, "Type", "KxModule");
  type.SetAttribute("SubVersion", "0");
  type.SetAttribute("isMaster", "true");
  AddElement(protocolNode, "Address", "1");
  protocolNode.AppendChild("Status").SetAttribute("ref", "DI_QJN");
  TKXObjektQJList& objects = FConfig.QJObjects();
  // The last argument is true here but false for the objects in WriteKXPIODevice, so the two loops
  // can't be merged without passing it along.
  for (int i = 0; i < objects.Count(); ++i) WriteQJObject(device, *objects.GetItem(i), true);
}

}  // namespace qor
