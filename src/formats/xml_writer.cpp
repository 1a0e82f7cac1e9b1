/*
 * Builds the content of the gateway element from the configuration. WriteBody picks one of three
 * bodies by product type, and all three run WriteGeneralBody first; the KXP and QJN bodies then
 * append a channel of their own. GroupChannels sorts ports and devices into FChannelPorts and
 * FChannelDevices, and these tables drive WriteChannels and the virtual port's devices. While the
 * ports are written, GetInterfaceAlias collects extra network addresses in FInterfaceAliases and
 * in the Interfaces element. WriteInterfaces therefore has to run after the channels, when it
 * moves that element to the end and completes it.
 */
#include "formats/xml_writer.h"

// The XML document's frame, its header and body order, the elements every part uses, and the
// channels with their ports and the gateway's network interfaces.

#include <fmt/format.h>

#include "formats/xml_parser.h"
#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "foundation/product_conf.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/time_zone.h"
#include "linuxconf/setup_bridge.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// Parameter groups of the product table the writer asks for.
constexpr int kGroupEth0Interfaces = 7;
// Decides in WritePort whether a port's Interface element carries the port's own interface name or
// eth0 with an alias.
constexpr int kGroupPortInterfaces = 9;

std::string Logger(std::string_view Name) {
  return TDravikXMLParser::BlanksAndDotsToUnderscores(Name);
}

}  // namespace

TDravikXMLWriter::TDravikXMLWriter(TKXSetupData& Config, TXmlNode Gateway)
    : FConfig(Config), FGateway(Gateway) {}

// ---------------------------------------------------------------------------------------------
// Elements

TXmlNode TDravikXMLWriter::AddElement(TXmlNode Parent, std::string_view Name,
                                      std::string_view Text) {
  // The element is made even for an empty text, as for an unknown baud rate. It is returned so
  // that callers can add attributes to it.
  TXmlNode element = Parent.AppendChild(Name);
  element.SetText(Text);
  return element;
}

TXmlNode TDravikXMLWriter::AddElement(TXmlNode Parent, std::string_view Name, int64_t Number) {
  // The format_int temporary lives until the end of the full expression, so the view is valid
  // throughout the call. Kept in a variable of its own, the view would dangle.
  return AddElement(Parent, Name, std::string_view(fmt::format_int(Number).c_str()));
}

void TDravikXMLWriter::WriteUnitValue(TXmlNode Parent, std::string_view Name, int64_t Number,
                                      std::string_view Unit) {
  AddElement(Parent, Name, Number).SetAttribute("unit", Unit);
}

void TDravikXMLWriter::WriteParameter(TXmlNode Parent, std::string_view Name,
                                      std::string_view Value) {
  TXmlNode p = Parent.AppendChild("p");
  p.SetAttribute("n", Name);
  p.SetAttribute("v", Value);
}

void TDravikXMLWriter::AddBoolElement(TXmlNode Parent, std::string_view Name, bool Flag) {
  AddElement(Parent, Name, BoolText(Flag));
}

// A false flag writes nothing at all, so absence stands for false; AddBoolElement writes both
// values.
void TDravikXMLWriter::AddFlagElement(TXmlNode Parent, std::string_view Name, bool Flag) {
  if (Flag) AddElement(Parent, Name, "true");
}

// Chain is moved on to the new filter, so the next call nests its filter inside this one: three
// calls give three levels, not three siblings. A caller that needs the outer element afterwards
// must keep its own copy of the node.
TXmlNode TDravikXMLWriter::AddFilter(TXmlNode& Chain, std::string_view Class) {
  TXmlNode filter = Chain.AppendChild("Filter");
  filter.SetAttribute("class", Class);
  // A pending id goes to the first filter made after it was set and is then used up, so the
  // filters nested below it do not repeat it.
  if (!FPendingFilterId.empty()) {
    filter.SetAttribute("id", FPendingFilterId);
    FPendingFilterId.clear();
  }
  Chain = filter;
  return filter;
}

// ---------------------------------------------------------------------------------------------
// Frame

void TDravikXMLWriter::WriteHeader(const TSaveOrigin& Origin, const std::tm& Now) {
  TXmlNode header = FGateway.AppendChild("Qor");
  AddElement(header, "Version", Origin.ProgramVersion);
  // This is the code that ReadProduct takes from the header to find the product again.
  AddElement(header, "SetupDevice", FConfig.GetProductSettings().GetProductCode());
  // tm_mon counts from 0 and tm_year from 1900, so the values 11 and 100 are written as 12 and
  // 2000.
  AddElement(header, "Date",
             fmt::format("{:02}.{:02}.{:04}", Now.tm_mday, Now.tm_mon + 1, Now.tm_year + 1900));
  // tm_sec may be 60 in a leap second; it is capped so that the seconds stay within 00 to 59.
  AddElement(header, "Time",
             fmt::format("{:02}:{:02}:{:02}", Now.tm_hour, Now.tm_min, std::min(Now.tm_sec, 59)));
  AddElement(header, "UserName", Origin.UserName);
  AddElement(header, "ComputerNetName", Origin.ComputerName);
  WriteHistory(header);
}

void TDravikXMLWriter::WriteHistory(TXmlNode Header) {
  const TFileSaveHistoryData& history = FConfig.SaveHistory();
  // Without saves there is no History element, rather than an empty one.
  if (history.Count() == 0) return;
  TXmlNode list = Header.AppendChild("History");
  for (int i = 0; i < history.Count(); ++i) {
    const TFileSaveHistoryDataElem& entry = *history.GetEntry(i);
    TXmlNode save = list.AppendChild("Save");
    save.SetAttribute("id", fmt::format_int(entry.Id).c_str());
    save.SetAttribute("dt", entry.Time);
    save.SetAttribute("for", entry.Target);
    save.SetAttribute("in", entry.FileKind);
    save.SetAttribute("med", entry.Medium);
    save.SetAttribute("qor", entry.ProgramVersion);
    save.SetAttribute("fw", entry.Firmware);
    save.SetAttribute("code", entry.OrderCode);
    save.SetAttribute("user", entry.UserName);
    save.SetAttribute("pcName", entry.ComputerName);
  }
}

void TDravikXMLWriter::WriteBody() {
  // The groups are linked before any body runs, because the bodies sort ports and devices by
  // channel.
  FConfig.LinkPortGroups();
  switch (FConfig.GetProductSettings().ProductType) {
    case 3:
      WriteQJNBody();
      break;
    case 5:
    case 6:
      WriteKXPBody();
      break;
    default:
      WriteGeneralBody();
      break;
  }
}

void TDravikXMLWriter::WriteGeneralBody() {
  const uint8_t type = FConfig.GetProductSettings().ProductType;
  // Done ahead of GroupChannels, which sizes its tables by the port count it finds, and of
  // WritePort, which compares each port with the current GPRS and IO module ports.
  if (type == 5 || type == 6) {
    FConfig.AddGprsSpecialPort();
    FConfig.AddIoModuleSpecialPort();
  }
  TDravikXMLParser::NumberObjects(FConfig);
  // Alias numbers are positions in this list and must start afresh for each document. A leftover
  // address would be answered with its old alias, and no Interface element for it would be
  // written.
  FInterfaceAliases.clear();
  // Made now rather than at the first alias: it goes to the end of the gateway once every
  // channel is written, so that its place until then does not count and a stream passes over it.
  TXmlNode interfaces;
  if (FStreamer != nullptr) {
    interfaces = FGateway.GetChild("Interfaces");
    FStreamer->Defer(interfaces);
  }
  GroupChannels();
  AddElement(FGateway, "Timezone", FConfig.GetTimeZones().GetLocalRule());
  WriteChannels();
  if (FConfig.GetFrmObjCount() > 0) WriteFormulas(FGateway);
  // The last slot holds the devices of the virtual port. They have no channel, so their objects go
  // directly under the gateway. The slot exists even without ports, which keeps back() valid.
  for (Device* dev : FChannelDevices.back()) WriteDeviceObjects(FGateway, *dev);
  WriteInterfaces(FGateway);
  // Settled only here, since WriteInterfaces still moves the element and inserts children at its
  // front.
  if (FStreamer != nullptr) FStreamer->Settle(interfaces);
  WriteStatusObjects(FGateway);
  // The tables hold plain pointers into the configuration, which are good only while its port and
  // device lists stay as they are.
  FChannelPorts.clear();
  FChannelDevices.clear();
}

void TDravikXMLWriter::WriteKXPBody() {
  WriteGeneralBody();
  // Other IO kinds of these product types get the general body alone.
  if (FConfig.GetProductSettings().IoKind != kIoKindKXPIO) return;
  TXmlNode channel = FGateway.AppendChild("Channel");
  channel.SetAttribute("id", "chan_KXP");
  channel.SetAttribute("comment", "KXP");
  channel.SetAttribute("logger", "KXP");
  WriteKXPIODevice(channel);
}

void TDravikXMLWriter::WriteQJNBody() {
  WriteGeneralBody();
  // Appended after the general body, so this channel comes behind the Interfaces element and not
  // next to the channels of the configured ports. Its port settings are fixed and do not come from
  // the configuration.
  TXmlNode channel = FGateway.AppendChild("Channel");
  channel.SetAttribute("id", "chan_65534");
  channel.SetAttribute("comment", "KxModule");
  channel.SetAttribute("logger", "KxModule");
  TXmlNode port = channel.AppendChild("Port");
  port.SetAttribute("class", "SerialPort");
  AddElement(port, "BaudRate", "230400");
  AddElement(port, "DataBits", "8");
  AddElement(port, "StopBits", "1");
  AddElement(port, "Name", "5");
  AddElement(port, "Parity", "none");
  AddElement(port, "FlowControl", "none");
  WriteQJNModuleDevice(channel);
}

// ---------------------------------------------------------------------------------------------
// Channels

void TDravikXMLWriter::GroupChannels() {
  // Slot i belongs to the channel carried by port i, and one more slot at the end takes the
  // virtual port's devices. That extra slot stays empty in FChannelPorts.
  const int count = FConfig.GetPrtCount();
  FChannelPorts.assign(static_cast<size_t>(count) + 1, {});
  FChannelDevices.assign(static_cast<size_t>(count) + 1, {});
  for (int i = 0; i < count; ++i) {
    const Port& prt = *FConfig.Ports().GetItem(i);
    // The ports of a group gather in the slot of the port that carries their channel. A port whose
    // channel lies outside the list is left out here.
    const int channel = TDravikXMLParser::ChannelPortIndex(FConfig, prt);
    if (channel >= 0 && channel < count)
      FChannelPorts[static_cast<size_t>(channel)].push_back(&prt);
  }
  // A grouped port that was filed under another carrier also gets a channel of its own if its slot
  // is still empty. For example, port 3 on channel 1 stands in slot 1 after the first loop and in
  // slot 3 as well after this one. The first loop must be complete before this, or a slot that a
  // later port fills would still look empty.
  for (int i = 0; i < count; ++i) {
    const Port& prt = *FConfig.Ports().GetItem(i);
    std::vector<const Port*>& own = FChannelPorts[static_cast<size_t>(i)];
    if (TDravikXMLParser::IsGroupedPort(prt) && own.empty()) own.push_back(&prt);
  }
  for (int d = 0; d < FConfig.GetDevCount(); ++d) {
    Device* dev = FConfig.Devices().GetItem(d);
    // Devices follow the channel of their port, not the port itself: with port 3 on channel 1, its
    // devices land in slot 1. A port index that is neither the virtual port nor in the list drops
    // the device.
    if (dev->PortIndex == kVirtualPortIndex) {
      FChannelDevices.back().push_back(dev);
    } else if (dev->PortIndex >= 0 && dev->PortIndex < count) {
      const int channel =
          TDravikXMLParser::ChannelPortIndex(FConfig, *FConfig.Ports().GetItem(dev->PortIndex));
      if (channel >= 0 && channel < count)
        FChannelDevices[static_cast<size_t>(channel)].push_back(dev);
    }
  }
}

void TDravikXMLWriter::WriteChannels() {
  const Port* gps = FConfig.GetGPSPort();
  const uint16_t initTimeout = FConfig.GetGeneralConf().DevInitTimeout;
  for (int i = 0; i < FConfig.GetPrtCount(); ++i) {
    const std::vector<const Port*>& ports = FChannelPorts[static_cast<size_t>(i)];
    const Port& carrier = *FConfig.Ports().GetItem(i);
    // An empty slot means that port i carries no channel. The GPS port and ports without a
    // protocol get none either.
    if (ports.empty() || carrier.GetProtocol() == prNone || &carrier == gps) continue;
    TXmlNode channel = FGateway.AppendChild("Channel");
    channel.SetAttribute("id", fmt::format("chan_{}", i));
    channel.SetAttribute("comment", carrier.GetComment());
    channel.SetAttribute("logger", Logger(carrier.GetComment()));
    // The element is written only for a zone that differs from local time; the gateway's own
    // Timezone element gives the local rule.
    if (LowerCase(carrier.Timezone) != "localtime") {
      AddElement(channel, "Timezone", FConfig.GetTimeZones().ResolveRule(carrier.Timezone));
    }
    WriteUnitValue(channel, "InitializationTimeout", initTimeout, "second");
    AddElement(channel, "PriorityChannel", "false");
    // A transparent carrier with a link marks its channel by a parameter and, further down, gets
    // no slave devices.
    const bool transparentCarrier =
        carrier.TransparentLink >= 0 && carrier.GetProtocol() == prTransparent;
    if (transparentCarrier) WriteParameter(channel, "type", "Transparent");
    for (const Port* q : ports) {
      // In a channel of several ports, a linked port that is not transparent appears only as a
      // reference. In the channel of its own that GroupChannels gave it, it is the single port and
      // is written in full. A port with the SMS protocol that comes this way gets no Port element.
      if (q->TransparentLink < 0 || q->GetProtocol() == prTransparent || ports.size() < 2) {
        if (q->GetProtocol() != prSms) WritePort(channel.AppendChild("Port"), *q);
      } else {
        TXmlNode port = channel.AppendChild("Port");
        port.SetAttribute("class", "VirtualPort");
        // The same one-based number that WritePort puts into the name attribute: index 3 gives 4
        // in both places.
        AddElement(port, "Ref", q->Index + 1);
      }
    }
    const std::vector<Device*>& devices = FChannelDevices[static_cast<size_t>(i)];
    if (devices.empty()) {
      if (transparentCarrier) continue;
      // Without devices, each port that speaks an upward protocol is itself written as a slave
      // device. The number n is the position among the channel's ports, so skipped ports leave
      // gaps: if only the second port qualifies, it gets 1.
      for (size_t n = 0; n < ports.size(); ++n) {
        const Port& q = *ports[n];
        if (!IsDownwardProtocol(q.GetProtocol()) && q.GetProtocol() != prNone) {
          WriteSlaveDevice(channel.AppendChild("Device"), q, static_cast<int>(n), i);
        }
      }
    } else {
      for (size_t n = 0; n < devices.size(); ++n) {
        WriteMasterDevice(channel.AppendChild("Device"), *devices[n], static_cast<int>(n));
      }
    }
  }
}

void TDravikXMLWriter::WritePort(TXmlNode Node, const Port& Prt) {
  int channel = TDravikXMLParser::ChannelPortIndex(FConfig, Prt);
  const int protocol = Prt.GetProtocol();
  // A linked port that is not transparent counts as its own channel from here on, which matters
  // for the channel test at the modem settings below.
  if (Prt.TransparentLink >= 0 && protocol != prTransparent) {
    channel = Prt.Index;
    WriteParameter(Node, "hw-type", "Virtual");
  }
  Node.SetAttribute("name", fmt::format_int(Prt.Index + 1).c_str());
  const TSpecialPort* special = nullptr;
  if (&Prt == FConfig.GetGprsPort().GetCurrentPort()) {
    special = &FConfig.GetGprsPort();
  } else if (&Prt == FConfig.GetIoModule().GetCurrentPort()) {
    special = &FConfig.GetIoModule();
  }
  // A special port shows its kind here, other ports their one-based number. The name attribute
  // above is the number in either case, so references by number still find a special port.
  AddElement(Node, "Name", special != nullptr ? special->GetKind() : Prt.Index + 1);
  Node.SetAttribute("logger", Logger(Prt.GetComment()));

  const TPortTcpIpConf& tcp = Prt.GetTcpIp();
  // Asking for the alias may add an Interface element to the gateway, so writing a port can change
  // more than its own node.
  auto addInterface = [&] {
    if (FConfig.GetProductSettings().IsSupported(kGroupPortInterfaces)) {
      AddElement(Node, "Interface", Prt.InterfaceName);
    } else {
      AddElement(Node, "Interface", "eth0" + GetInterfaceAlias(Prt));
    }
  };
  const int mode = Prt.GetCommunicationMode();
  // The legacy mode does not say which side connects; the protocol decides. Downward protocols
  // make the port a client, the others a server.
  const bool legacy = mode == kCommModeTcpIpLegacy;
  if (legacy || mode == kCommModeTcpIpClient) {
    Node.SetAttribute("class",
                      legacy && !IsDownwardProtocol(protocol) ? "TcpIpServer" : "TcpIpClient");
  } else if (mode == kCommModeTcpIpServer) {
    Node.SetAttribute("class", "TcpIpServer");
  } else {
    Node.SetAttribute("class", "SerialPort");
  }
  // The same stored address is the peer's address for a client and the mask of admitted clients
  // for a server. The legacy client writes the address before the port number, the newer client
  // mode the other way round.
  if (legacy && IsDownwardProtocol(protocol)) {
    AddElement(Node, "IpAddress", TcpIpConfGetIP(tcp));
    AddElement(Node, "PortNumber", TcpIpConfGetPort(tcp));
    addInterface();
  } else if (legacy) {
    AddElement(Node, "ClientIpMask", TcpIpConfGetIP(tcp));
    AddElement(Node, "PortNumber", TcpIpConfGetPort(tcp));
    addInterface();
  } else if (mode == kCommModeTcpIpClient) {
    AddElement(Node, "PortNumber", TcpIpConfGetPort(tcp));
    AddElement(Node, "IpAddress", TcpIpConfGetIP(tcp));
    addInterface();
  } else if (mode == kCommModeTcpIpServer) {
    AddElement(Node, "PortNumber", TcpIpConfGetPort(tcp));
    AddElement(Node, "ClientIpMask", TcpIpConfGetIP(tcp));
    addInterface();
  } else {
    // A code outside the list has no rate: the element stays empty.
    const bool known = Prt.BaudRate >= 1 && Prt.BaudRate <= BaudRateNames.size();
    // Baud rate codes start at 1, so code 1 takes the first name and code 0 counts as unknown.
    AddElement(Node, "BaudRate", known ? BaudRateNames[Prt.BaudRate - 1u] : std::string_view());
    // Data and stop bits are stored as codes, not as counts: 0 means 8 data bits or 1 stop bit,
    // and any other value means 7 or 2.
    AddElement(Node, "DataBits", Prt.DataBits == 0 ? "8" : "7");
    AddElement(Node, "StopBits", Prt.StopBit == 0 ? "1" : "2");
    AddElement(Node, "Parity",
               Prt.Parity < ParityNames.size() ? LowerCase(ParityNames[Prt.Parity]) : "");
    AddElement(Node, "FlowControl", "none");
    Node.AppendChild("Echo").SetAttribute("suppress", BoolText(Prt.SupressEcho == 1));
  }

  if (protocol == prTransparent && Prt.TransparentLink < 0) {
    const std::string a = fmt::format_int(Prt.PortLinkAddress).str();
    // The port counts itself, so 1 means that no other transparent port uses this link address.
    int sharing = 0;
    for (int i = 0; i < FConfig.GetPrtCount(); ++i) {
      const Port* other = FConfig.Ports().GetItem(i);
      if (other->GetProtocol() == prTransparent && other->PortLinkAddress == Prt.PortLinkAddress)
        ++sharing;
    }
    auto ioBuffer = [&](std::string_view In, std::string_view Out) {
      TXmlNode io = Node.AppendChild("IoBuffer");
      io.SetAttribute("in", std::string(In) + a);
      io.SetAttribute("out", std::string(Out) + a);
    };
    // With link address 5, a lone port reads and writes the single buffer portBuffer5. If the
    // address is shared, the carrier declares portBufferIn5 and portBufferOut5, reading the first
    // and writing the second. A port on another carrier's channel declares nothing and uses the
    // two crossed, so each side reads what the other writes.
    if (channel == Prt.Index && sharing == 1) {
      Node.AppendChild("Buffer").SetAttribute("id", "portBuffer" + a);
      ioBuffer("portBuffer", "portBuffer");
    } else if (channel == Prt.Index) {
      Node.AppendChild("Buffer").SetAttribute("id", "portBufferIn" + a);
      Node.AppendChild("Buffer").SetAttribute("id", "portBufferOut" + a);
      ioBuffer("portBufferIn", "portBufferOut");
    } else {
      ioBuffer("portBufferOut", "portBufferIn");
    }
  }
  if (protocol == prGprsModem) {
    // Written only when the channel index is 1, that is for the second port of the list.
    if (channel == 1) AddBoolElement(Node, "UseDtrAsPower", Prt.UseDtrAsPower != 0);
    WriteUnitValue(Node, "ConnectionCheckPeriod", Prt.ConnectionCheckPeriod, "second");
    const uint8_t type = FConfig.GetProductSettings().ProductType;
    if (type != 5 && type != 6) {
      TXmlNode chat = Node.AppendChild("ChatFile");
      // The ChatFile element is there even when the modem has no chat text; it then stays empty.
      const std::string text = Prt.GetModemChatFile();
      if (!text.empty()) chat.AppendCData(text);
    }
  }
  // 127 has the low seven bits set, so the mask drops the eighth bit of a byte.
  if (protocol == prEn62056Up || protocol == prEn62056Down) AddElement(Node, "DataMask", "127");
  // Written for any protocol as soon as an id is stored or its use is switched on. An id that is
  // stored but not used is kept, with inUse false.
  if (Prt.DeviceId != 0 || Prt.UseDeviceId != 0) {
    TXmlNode id = Node.AppendChild("GprsDeviceIdentification");
    id.SetAttribute("inUse", BoolText(Prt.UseDeviceId != 0));
    id.AppendCData("\r\nCONNECT\r\n" + Prt.GetDeviceIdText() + "\r\n");
  }
}

std::string TDravikXMLWriter::GetInterfaceAlias(const Port& Prt) {
  const std::string address = TcpIpConfGetGateway(Prt.GetTcpIp());
  if (address == FConfig.GetGeneralConf().IpAddress) return {};
  for (size_t k = 0; k < FInterfaceAliases.size(); ++k) {
    if (FInterfaceAliases[k] == address) return fmt::format(":{}", k + 1);
  }
  if (address == "0.0.0.0") return {};
  FInterfaceAliases.push_back(address);
  // The size after the insertion is the one-based position of the new address, the same number the
  // loop above gives when the address comes up again.
  const std::string alias = fmt::format(":{}", FInterfaceAliases.size());
  TXmlNode iface = FGateway.GetChild("Interfaces").AppendChild("Interface");
  iface.SetAttribute("name", "eth0" + alias);
  AddElement(iface, "IpAddress", address);
  AddElement(iface, "Netmask", TcpIpConfGetMaskText(Prt.GetTcpIp()));
  return alias;
}

void TDravikXMLWriter::WriteInterfaces(TXmlNode Gateway) {
  TXmlNode interfaces = Gateway.GetChild("Interfaces");
  interfaces.MoveToEnd();
  const TGeneralConf& general = FConfig.GetGeneralConf();
  auto addEth0 = [&] {
    // Inserted at the front, because the aliases collected while the channels were written are
    // already in the element.
    TXmlNode eth0 = interfaces.InsertFirstChild("Interface");
    eth0.SetAttribute("name", "eth0");
    AddElement(eth0, "IpAddress", general.IpAddress);
    AddElement(eth0, "Netmask", TDravikXMLParser::PrefixLengthToMask(general.NetMaskBitCount));
    AddElement(eth0, "Gateway", general.GetGatewayAddress());
  };
  addEth0();
  if (!FConfig.GetProductSettings().IsSupported(kGroupEth0Interfaces)) return;
  std::string text;
  GetPortsByInterface(FConfig, text);
  // Each line has the form name=ports, and the views point into text, which has to stay unchanged
  // during the loop. Lines without an equals sign or without port numbers are passed over, and
  // eth0 is already written.
  for (const std::string_view line : SplitLineViews(text)) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals);
    if (name == "eth0") continue;
    // The first port listed speaks for the whole interface; the settings of the others are not
    // looked at. Port numbers count from 1, so eth1=3 reads the port with index 2.
    TIntegerRange range(line.substr(equals + 1));
    if (range.GetCount() == 0) continue;
    // A number outside the port list raises the list's range error.
    const Port& prt = *FConfig.Ports().GetItem(range.GetValue(0) - 1);
    // Also inserted at the front, so these interfaces end up before eth0 and in reverse order of
    // the lines.
    TXmlNode iface = interfaces.InsertFirstChild("Interface");
    iface.SetAttribute("name", name);
    AddElement(iface, "IpAddress", TcpIpConfGetGateway(prt.GetTcpIp()));
    AddElement(iface, "Netmask", TcpIpConfGetMaskText(prt.GetTcpIp()));
    // The port's gateway field already serves as the interface's own address, so the Gateway
    // element stays empty.
    AddElement(iface, "Gateway", "");
  }
}

}  // namespace qor
