/*
 * Goes through a configuration rule by rule and lists what is wrong as lines starting with "ERROR:
 * " or "WARNING: ". Check keeps the configuration, the message list and the limits in fields,
 * resets the counters, collects the slave ports and then runs the rules in a fixed order. The
 * rules share FContinue: ReportError clears it at the error limit, and the loops test it to stop
 * early. Warnings have a limit of their own and never stop a run. The result is true only when no
 * error was counted.
 */
#include "checker/setup_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string_view>

#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/setup_bridge.h"
#include "model/formula_object.h"
#include "model/iec61850_model.h"
#include "model/setup_data.h"
#include "model/special_ports.h"
#include "xml/xml_check.h"

namespace qor {

namespace {

// CheckNetworkInterfaces lets this name pass as a WAN interface even when the configuration does
// not list it, but not as the interface of a port or for SSH management.
constexpr std::string_view kModemInterface = "ppp0";

constexpr std::string_view kNameRules =
    "allowed characters are a...z 0...9 -(hyphen) (read RFC 952, 1178)";

// A code outside the table gives an empty name instead of a read past its end: with four names, 0
// to 3 are found, while -1 and 4 give "". The view points into the table, so the table must
// outlive it.
template <size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& Names, int64_t Code) {
  return Code >= 0 && static_cast<uint64_t>(Code) < N ? Names[static_cast<size_t>(Code)]
                                                      : std::string_view();
}

// A port with an unknown protocol code still gets its message, only with empty brackets: "Port 3
// () ...".
std::string_view ProtocolName(int Protocol) {
  return NameOf(ProtocolNames, Protocol);
}

// The protocols whose ports take no field device: upward, server and device-less ones.
bool IsDevicelessProtocol(int Protocol) {
  // A protocol that is not listed here counts as one that takes devices, so a new device-less
  // protocol has to be added or CheckDevices will let devices use it.
  switch (Protocol) {
    case prIec60870Up:
    case prModbusUp:
    case prEn62056Up:
    case prWebServer:
    case prTransparent:
    case prIec60870UpSetup:
    case prNone:
    case prSms:
    case prTerminal:
      return true;
    default:
      return false;
  }
}

// The counter's pair of an address held at least once; none for an address it cannot hold.
const TIntPair* FindHeld(const TCountClass& Counter, int64_t Address) {
  // Tested before the cast below, which would otherwise wrap: 4294967306 is 2^32 + 10 and would be
  // looked up as address 10, finding an unrelated object.
  if (Address < std::numeric_limits<int32_t>::min() ||
      Address > std::numeric_limits<int32_t>::max()) {
    return nullptr;
  }
  const TIntPair* pair = Counter.Find(static_cast<int32_t>(Address));
  // A pair without holders counts as not found. Callers rely on it: after a non-null answer they
  // read the first holder without asking whether there is one.
  return pair != nullptr && pair->GetHolders().Count() > 0 ? pair : nullptr;
}

// Reads holder 0 unchecked, so the pair must come from FindHeld. The answer speaks for the address
// only once the caller has ruled out a second holder.
const Objekt* OnlyHolder(const TIntPair& Pair) {
  return Objekt::FromCounterHolder(Pair.GetHolders().Get(0));
}

}  // namespace

// =============================================================================================
// Run and reports

bool TKXSetupCheck::Check(TKXSetupData& SetupData, std::vector<std::string>& Messages,
                          int32_t MaxErrors) {
  // Only pointers are kept, so the configuration and the message list must live for the whole run.
  // Messages are appended; what the list already holds stays.
  FSetupData = &SetupData;
  FMessages = &Messages;
  FMaxErrors = MaxErrors;
  // Twice the error limit, worked out in 64 bits: 100 gives 200, while 2000000000 would give
  // 4000000000 and is cut to 2147483647. A negative limit gives 0, and then no warning is listed.
  FMaxWarnings = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{MaxErrors} * 2, 0, std::numeric_limits<int32_t>::max()));
  // Needs FSetupData, set above, because it also collects the slave ports from it.
  Reset();

  const bool isLinux = SetupData.GetProductSettings().IsLinux;
  TLinuxConf* linuxConf = GetLinuxConf(SetupData);
  if (isLinux && linuxConf != nullptr) {
    CheckNetworkInterfaces(*linuxConf);
    CheckHostAndDomainName(*linuxConf);
  }
  // Unlike the two rules above and the logging rule at the end, this one asks only for Linux
  // settings, not for a Linux product.
  if (linuxConf != nullptr) CheckSerialInterfaces(*linuxConf);
  // Goes before CheckPortGroups, whose rules read the link fields of the ports to find a port that
  // is in groups of two kinds.
  SetupData.LinkPortGroups();
  CheckPortGroups();
  CheckListeningAddresses();
  CheckPortLinkAddresses();
  CheckProtocolSupport();
  CheckPortWarnings();
  CheckRepeatedUpAddresses();
  CheckDevices();
  CheckAsduTransfer();
  CheckDownAddresses();
  Check61850References();
  CheckAddressUpWidths();
  CheckFormulas();
  // CheckLoggingConfiguration has no loop that tests FContinue, so the limit is tested here.
  if (isLinux && linuxConf != nullptr && FContinue) CheckLoggingConfiguration(*linuxConf);
  // Rules are skipped only at the error limit, so a run cut short has errors and fails.
  return FErrorCount == 0;
}

// The error that reaches the limit is still listed: with a limit of 3, the third one clears
// FContinue. Nothing is refused after that, so a rule that reports several errors between two
// tests of FContinue can pass the limit by a few.
void TKXSetupCheck::ReportError(const std::string& Message) {
  ++FErrorCount;
  if (FMessages != nullptr) FMessages->push_back("ERROR: " + Message);
  FContinue = FErrorCount < FMaxErrors;
}

// Neither FErrorCount nor FContinue changes here, so a configuration with nothing but warnings
// passes the check.
void TKXSetupCheck::ReportWarning(const std::string& Message) {
  // Many warnings must not hide the errors of the rules after them: past the limit they are
  // only no longer listed.
  if (FWarningCount >= FMaxWarnings) return;
  ++FWarningCount;
  if (FMessages != nullptr) FMessages->push_back("WARNING: " + Message);
}

void TKXSetupCheck::Reset() {
  FErrorCount = 0;
  FWarningCount = 0;
  // True whatever the limit is, so even with a limit of 0 the rules run until the first error and
  // list it.
  FContinue = true;
  FSlavePorts.clear();
  if (FSetupData == nullptr) return;
  TKXPortList& ports = FSetupData->Ports();
  for (int i = 0; i < ports.Count(); ++i) {
    Port* prt = ports.GetItem(i);
    const int protocol = prt->GetProtocol();
    // These are the ports CheckAddressUpWidth measures upward addresses against. The index is
    // stored beside the port, counted from 0, because the object is asked by index whether a port
    // is forbidden.
    if ((protocol == prIec60870Up || protocol == prModbusUp) && !FSetupData->IsGPSPort(prt)) {
      FSlavePorts.push_back({prt, i});
    }
  }
}

// The largest address that fits the given number of bytes. Callers use it as a bit mask and also
// print it as the limit, so it has to stay of the form 2^n - 1. Every length other than 1 and 2,
// also 0 or 4, gets the three-byte value.
int32_t TKXSetupCheck::GetAddressMask(int Length) {
  switch (Length) {
    case 1:
      return 255;
    case 2:
      return 65535;
    default:
      return 16777215;
  }
}

std::string TKXSetupCheck::GetPortsText(const TIntegerRange& Range) {
  return (Range.GetCount() <= 1 ? "port " : "ports ") + Range.GetRangeText();
}

// Callers compare the size of the result with the count of the range to notice ports that do not
// exist: for a range of four ports of which two exist, 2 is less than 4.
std::vector<Port*> TKXSetupCheck::ExistingPorts(const TIntegerRange& Range) const {
  std::vector<Port*> ports;
  FSetupData->GetPortsOfRange(Range, ports);
  return ports;
}

// Indexes count from 0, but the port, device and object numbers in messages count from 1. Mixing
// the two would send the user to the neighbouring port.
int TKXSetupCheck::PortNumber(const Port* Prt) const {
  return FSetupData->IndexOfPort(Prt) + 1;
}

// =============================================================================================
// Linux settings

void TKXSetupCheck::CheckNetworkInterfaces(TLinuxConf& Linux) {
  TLines names;
  GetInterfaceNames(*FSetupData, names);
  auto known = [&names](std::string_view name) { return IndexOfText(names, name) >= 0; };

  TKXPortList& ports = FSetupData->Ports();
  for (int i = 0; i < ports.Count() && FContinue; ++i) {
    Port* prt = ports.GetItem(i);
    const int protocol = prt->GetProtocol();
    // These ports need no known interface: GPS ports, ports without TCP/IP, ports set to none, SMS
    // or terminal, and those whose interface name is empty. What is left names an interface the
    // configuration does not have.
    if (FSetupData->IsGPSPort(prt) || protocol == prNone || protocol == prSms ||
        protocol == prTerminal || !IsTcpIpCommMode(prt->GetCommunicationMode()) ||
        prt->InterfaceName.empty() || known(prt->InterfaceName)) {
      continue;
    }
    ReportError(
        fmt::format("Invalid network interface \"{}\" in port {}", prt->InterfaceName, i + 1));
  }

  // The modem of the KXP line is its WAN out of the box, also while the modem is not in use.
  const bool modem = FSetupData->GetProductSettings().IsSupported(20);
  TLinuxConf_Network1& network = Linux.Network();
  for (const std::string& wan : network.WANInterfaces()) {
    if (!FContinue) break;
    // A single hyphen is accepted as an entry too and is not looked up.
    if (wan == "-" || known(wan) || (modem && SameText(wan, kModemInterface))) continue;
    ReportError(fmt::format("Invalid wan interface \"{}\"", wan));
  }

  // Only a generated firewall script opens SSH on these interfaces.
  const TLinuxConfFile* firewall = Linux.GetFirewallScript();
  // This return skips only the management interfaces because they come last. A rule added below it
  // would silently depend on the firewall script as well.
  if (firewall == nullptr || firewall->GetMode() != TLinuxConfFile::kModeAutomatic) return;
  for (const std::string& name : network.ManagementInterfaces) {
    if (!FContinue) break;
    if (!known(name)) ReportError(fmt::format("Invalid ssh management interface \"{}\"", name));
  }
}

// Each name is judged by itself, so one run can report both. An empty name is an error too, as
// IsValidHostName accepts no empty text. Without a loop here, the limit is tested before each
// name.
void TKXSetupCheck::CheckHostAndDomainName(TLinuxConf& Linux) {
  const TLinuxConf_Network1& network = Linux.Network();
  if (FContinue && !IsValidHostName(network.HostName)) {
    ReportError(fmt::format("bad or invalid hostname \"{}\", {}", network.HostName, kNameRules));
  }
  if (FContinue && !IsValidHostName(network.Domain)) {
    ReportError(fmt::format("bad or invalid domain name \"{}\", {}", network.Domain, kNameRules));
  }
}

void TKXSetupCheck::CheckSerialInterfaces(TLinuxConf& Linux) {
  const TProductConfSettings& product = FSetupData->GetProductSettings();
  TLinuxConf_serialXList& serial = Linux.Network().Serial;
  for (int i = 0; i < serial.Count() && FContinue; ++i) {
    const TLinuxConf_SerialIF_data& data = *serial.GetItem(i);
    // Port numbers count from 1. The subtraction is done in 64 bits so that the smallest possible
    // number cannot overflow; port 0 becomes -1 and ends in the "allowed is" message.
    const int64_t index = int64_t{data.PortNumber} - 1;
    // The bounds come first, so the port set is asked only about indexes 0 to 255.
    if (index >= 0 && index <= 255 && product.PortSet.test(static_cast<size_t>(index))) {
      const int protocol = FSetupData->GetPrt(static_cast<int>(index))->GetProtocol();
      // PPP takes the serial port for itself, so the port may not run a protocol of its own at the
      // same time.
      if (protocol != prNone) {
        ReportError(
            fmt::format("Serial PPP: interface {} uses port {} that is set to {}, but it "
                        "should be NONE",
                        data.GetInterfaceName(), data.PortNumber, ProtocolName(protocol)));
      }
    } else {
      ReportError(fmt::format("Serial PPP: interface {} uses port {}, but allowed is {}",
                              data.GetInterfaceName(), data.PortNumber, product.PortRangeText));
    }
  }
}

void TKXSetupCheck::CheckLoggingConfiguration(TLinuxConf& Linux) {
  const TLinuxConfFile* file = Linux.GetRootFile(TLinuxConf::rfLogConfXml);
  // A missing or empty file is no error; only a file that has lines must be well-formed.
  if (file == nullptr || file->Lines().empty()) return;
  std::string message;
  if (!IsWellFormedXml(file->GetText(), message)) {
    ReportError(fmt::format("Invalid XML: {}: {}", file->GetDevicePath(), message));
  }
}

// =============================================================================================
// Port groups

void TKXSetupCheck::CheckPortGroups() {
  const TGeneralConf& conf = FSetupData->GetGeneralConf();
  // Takes the rule as a member pointer, so the three kinds of group share one loop with its limit
  // test and its skipping of empty groups.
  auto each = [this](const TIntegerRangeList& groups,
                     void (TKXSetupCheck::*checkGroup)(const TIntegerRange&)) {
    for (int g = 0; g < groups.Count() && FContinue; ++g) {
      const TIntegerRange* group = groups.GetRange(g);
      if (group != nullptr && !group->IsEmpty()) (this->*checkGroup)(*group);
    }
  };
  each(conf.PortMirroringGroups(), &TKXSetupCheck::CheckRedundantGroup);
  each(conf.TransparentGroups(), &TKXSetupCheck::CheckTransparentGroup);
  each(conf.DirectTranslationPairs(), &TKXSetupCheck::CheckTranslationGroup);
}

// A port in a group of another kind: the link field and the words of the message.
struct TOtherGroup {
  // Tells CheckPortGroup which field of the port to read. A value of 0 or more there means that
  // the port is in such a group.
  int32_t Port::*Link;
  std::string_view Words;
};

// The rules of a redundant or transparent port group.
struct TPortGroupRule {
  std::string_view Kind;  // "redundant", "transparent"
  // Each port of the group must have exactly this protocol.
  int Protocol;
  std::vector<TOtherGroup> Others;
  // An IEC 60870 slave of a group must speak IEC 104.
  bool Iec104Only;
};

namespace {

// The words complete the sentence "Port 2 (...) is in ..." in CheckPortGroup. A port that is both
// redundant and transparent can be reported twice, once by each rule, with words that fit the
// group being checked.
const TPortGroupRule kRedundantRule = {
    "redundant",
    prIec60870Up,
    {{&Port::TransparentLink, "redundant port and in transparent port"}},
    true};
const TPortGroupRule kTransparentRule = {
    "transparent",
    prTransparent,
    {{&Port::MirroringLink, "transparent and in redundant port"},
     {&Port::TranslationLink, "transparent and in translation"}},
    false};

}  // namespace

// This method and the next only tie a rule to the signature that CheckPortGroups needs for its
// member pointer.
void TKXSetupCheck::CheckRedundantGroup(const TIntegerRange& Range) {
  CheckPortGroup(Range, kRedundantRule);
}

void TKXSetupCheck::CheckTransparentGroup(const TIntegerRange& Range) {
  CheckPortGroup(Range, kTransparentRule);
}

void TKXSetupCheck::CheckPortGroup(const TIntegerRange& Range, const TPortGroupRule& Rule) {
  const std::vector<Port*> ports = ExistingPorts(Range);
  // A lone port gets just this message and its protocol is not looked at. With no existing port at
  // all, the loop below does nothing and only the message about nonexistent ports remains.
  if (ports.size() == 1) {
    ReportError(fmt::format("Port {} ({}) is alone in {} port", PortNumber(ports[0]),
                            ProtocolName(ports[0]->GetProtocol()), Rule.Kind));
  } else {
    for (Port* prt : ports) {
      if (!FContinue) break;
      const int number = PortNumber(prt);
      const std::string_view protocol = ProtocolName(prt->GetProtocol());
      for (const TOtherGroup& other : Rule.Others) {
        // Links count from 0, so 0 is a group like any other and only a negative value means none.
        if (prt->*other.Link >= 0) {
          ReportError(fmt::format("Port {} ({}) is in {}", number, protocol, other.Words));
        }
      }
      if (prt->GetProtocol() != Rule.Protocol) {
        // The sub-version is looked at only when the protocol is right, so a port gets one of
        // these two messages, not both.
        ReportError(fmt::format("Port {} ({}) can not be {} port", number, protocol, Rule.Kind));
      } else if (Rule.Iec104Only && prt->GetUpProtocolSubVersion() != 3) {
        ReportError(fmt::format("Port {} ({}) can not be {} port", number,
                                NameOf(SubVersionNames, prt->GetUpProtocolSubVersion()),
                                Rule.Kind));
      }
    }
  }
  // Comes in addition to the messages above: a group of two ports of which one exists is reported
  // as alone and as using nonexistent ports.
  if (FContinue && static_cast<int64_t>(ports.size()) < Range.GetCount()) {
    ReportError(fmt::format("Nonexistent ports are used in {} configuration", Rule.Kind));
  }
}

void TKXSetupCheck::CheckTranslationGroup(const TIntegerRange& Range) {
  const std::vector<Port*> ports = ExistingPorts(Range);
  if (ports.size() == 1) {
    ReportError(fmt::format("Port {} ({}) is alone in port translation", PortNumber(ports[0]),
                            ProtocolName(ports[0]->GetProtocol())));
  } else if (ports.size() == 2) {
    // Starts as zeros, so when the limit stops the loop before the second port, its role stays 0
    // and the pair is not judged on half the data.
    std::array<int, 2> roles{};
    for (size_t k = 0; k < 2 && FContinue; ++k) {
      const Port& prt = *ports[k];
      const int number = PortNumber(&prt);
      const std::string_view protocol = ProtocolName(prt.GetProtocol());
      if (prt.TransparentLink >= 0) {
        ReportError(
            fmt::format("Port {} ({}) is in translation and in transparent", number, protocol));
      }
      roles[k] = prt.GetTranslationRole();
      if (roles[k] == 0) {
        ReportError(fmt::format("Port {} ({}) can not be translation port", number, protocol));
      }
    }
    if (roles[0] != 0 && roles[1] != 0 && FContinue) {
      // The two ports must play different roles: 1 and 2 make 3, while two equal roles make 2 or 4
      // and are refused.
      if (roles[0] + roles[1] != 3) {
        ReportError(
            fmt::format("Ports {} and {} are not valid translation port pair: one must "
                        "be IEC101v and other IEC104^",
                        PortNumber(ports[0]), PortNumber(ports[1])));
      } else {
        // The master is the port that polls the devices. If it is not the second port it must be
        // the first, since the roles have just been found to differ.
        Port& master = ports[1]->GetProtocol() == prIec60870Down ? *ports[1] : *ports[0];
        CheckTranslationDevices(master, PortNumber(&master));
      }
    }
  } else if (FContinue) {
    ReportError("port translation error");
  }
  if (FContinue && static_cast<int64_t>(ports.size()) < Range.GetCount()) {
    ReportError("Nonexistent ports are used in port translation configuration");
  }
}

// The port must have exactly one device in use, of an IEC101 variant and with at most one object.
// Devices not in use do not count: three devices of which one is in use are fine, two in use are
// an error.
void TKXSetupCheck::CheckTranslationDevices(Port& Master, int MasterNumber) {
  TKXSetupBaseData::TDeviceRefs devices;
  FSetupData->GetDevicesOnPort(&Master, devices);
  if (devices.empty()) {
    ReportError(fmt::format("Port {} is in translation and no device is configured", MasterNumber));
    return;
  }
  const auto inUse = std::count_if(devices.begin(), devices.end(),
                                   [](const Device* dev) { return dev->GetInUse(); });
  if (inUse == 0) {
    ReportError(fmt::format("Port {} is in translation and no device is in use", MasterNumber));
  } else if (devices.size() == 1 || inUse == 1) {
    // At least one device is in use here, so find_if always finds one and its result can be
    // dereferenced.
    const Device& dev = **std::find_if(devices.begin(), devices.end(),
                                       [](const Device* d) { return d->GetInUse(); });
    const int variant = dev.SubVersion.GetIecVariant();
    // Variants 0 and 1 pass as IEC101; a higher one is named in the message.
    if (variant > 1) {
      ReportError(fmt::format("Device {} ({}) is in translation and must be IEC101", dev.Index + 1,
                              NameOf(SubVersionNames, variant)));
    }
    // The status object alone is allowed.
    if (dev.GetObjectCount() > 1) {
      ReportError(fmt::format("Device {} is in translation and should not have any objects",
                              dev.Index + 1));
    }
  } else {
    ReportError(fmt::format("Port {} is in translation and more than one device is configured",
                            MasterNumber));
  }
}

// =============================================================================================
// Ports

void TKXSetupCheck::CheckListeningAddresses() {
  std::map<std::string, int> firstPortOfKey;
  TKXPortList& ports = FSetupData->Ports();
  for (int i = 0; i < ports.Count() && FContinue; ++i) {
    Port* prt = ports.GetItem(i);
    if (!FSetupData->IsListeningPort(prt)) continue;
    std::string key =
        fmt::format("{}:{}", TcpIpConfGetIP(prt->GetTcpIp()), TcpIpConfGetPort(prt->GetTcpIp()));
    // The first port keeps the key, so every later one is reported against it.
    auto [entry, added] = firstPortOfKey.emplace(std::move(key), i);
    // The message takes the address from the map, because the local key may have been moved from
    // by then.
    if (!added) {
      ReportError(fmt::format("Port {} and {}: repeating address {}", entry->second + 1, i + 1,
                              entry->first));
    }
  }
}

void TKXSetupCheck::CheckPortLinkAddresses() {
  TKXPortList& ports = FSetupData->Ports();
  for (int i = 0; i < ports.Count() && FContinue; ++i) {
    Port* prt = ports.GetItem(i);
    // Sub-versions from 3 up are passed over: IEC 104 has no link address whose width could be
    // exceeded.
    if (FSetupData->IsGPSPort(prt) || prt->GetProtocol() != prIec60870Up ||
        prt->GetUpProtocolSubVersion() >= 3) {
      continue;
    }
    const int32_t mask = GetAddressMask(prt->PortLinkAddressLength);
    // Any bit outside the mask means the address does not fit: with one byte, 256 & ~255 leaves
    // 256, while 255 leaves 0. A negative address has its high bits set and is refused too.
    if ((prt->PortLinkAddress & ~mask) != 0) {
      ReportError(fmt::format("Port {}: link address {} is larger than {} ({} bytes)", i + 1,
                              prt->PortLinkAddress, mask, prt->PortLinkAddressLength));
    }
  }
}

void TKXSetupCheck::CheckProtocolSupport() {
  const TProductConfSettings& product = FSetupData->GetProductSettings();
  TKXPortList& ports = FSetupData->Ports();
  for (int i = 0; i < ports.Count() && FContinue; ++i) {
    const int protocol = ports.GetItem(i)->GetProtocol();
    // The protocol code itself serves as the feature number. Each port is asked about, also GPS
    // ports and those set to none.
    if (!product.HasFeature(protocol)) {
      ReportError(fmt::format("Port {}: protocol [{}] is not supported by {}", i + 1,
                              ProtocolName(protocol), product.GetProductCode()));
    }
  }
}

void TKXSetupCheck::CheckPortWarnings() {
  TKXPortList& ports = FSetupData->Ports();
  const Port* iec104Template = FSetupData->GetPortTemplate(5);
  for (int i = 0; i < ports.Count() && FContinue; ++i) {
    const Port& prt = *ports.GetItem(i);
    if (prt.IsIEC104Slave()) {
      const uint16_t timeout = iec104Template->QueryTimeout;
      // Warns only when the default itself is short and the port still has it: with a default of
      // 300, a port with 300 is named and one with 400 is not. With a default of 1000 nobody is
      // warned.
      if (timeout <= 500 && timeout == prt.QueryTimeout) {
        ReportWarning(
            fmt::format("Port {} is using default query timeout {}, make sure this is correct",
                        i + 1, prt.QueryTimeout));
      }
    } else if (prt.GetProtocol() == prIcmp && prt.QueryTimeout <= 10000) {
      ReportWarning(fmt::format(
          "Port {} query timeout is smaller than 10 seconds, make sure this is correct", i + 1));
    }
  }
  const bool icmpSupported = FSetupData->GetProductSettings().HasFeature(prIcmp);
  TKXSetupBaseData::TDeviceRefs devices;
  for (int i = 0; i < ports.Count() && FContinue; ++i) {
    Port* prt = ports.GetItem(i);
    // Where the product does not support ICMP, CheckProtocolSupport has already reported the port
    // as an error, so a missing device is not worth a warning.
    if (prt->GetProtocol() != prIcmp || !icmpSupported) continue;
    FSetupData->GetDevicesOnPort(prt, devices);
    if (devices.empty()) {
      ReportWarning(
          fmt::format("Port {} [{}] is missing device", i + 1, ProtocolName(prt->GetProtocol())));
    }
  }
}

// =============================================================================================
// Devices and objects

void TKXSetupCheck::CheckRepeatedUpAddresses() {
  const TCountClass& counter = FSetupData->AddressCounter();
  // One message is written for each address, not for each object that uses it, so three objects on
  // address 10 give a single line with the count 3.
  for (int i = 0; i < counter.GetMultiCount() && FContinue; ++i) {
    const TIntPair* pair = counter.GetMultiEntry(i);
    // 0 is no address: every object without one shares it.
    if (pair != nullptr && pair->GetValue() > 0) {
      ReportError(fmt::format("Repeating up address {}: used by {} objects", pair->GetValue(),
                              pair->GetCount()));
    }
  }
}

void TKXSetupCheck::CheckDevices() {
  const TCountClass& counter = FSetupData->AddressCounter();
  // This template stands for a port that does not exist. It is recognised by its pointer, so it
  // must be compared before anything is read from a device's port.
  const Port* missing = FSetupData->GetPortTemplate(6);
  TKXDeviceList& devices = FSetupData->Devices();
  for (int i = 0; i < devices.Count() && FContinue; ++i) {
    Device& dev = *devices.GetItem(i);
    if (!dev.GetInUse()) continue;
    const int number = i + 1;
    // Widened before adding 1, so that the largest index cannot overflow in the message.
    const int64_t portNumber = int64_t{dev.PortIndex} + 1;
    if (FContinue && dev.HasStatusObject() && dev.GetStatusObject() == nullptr) {
      ReportError(fmt::format("Device {} can not be without status object", number));
    }
    Port* prt = dev.GetPort();
    // The order matters: a null port must be caught before the later tests use it, and the virtual
    // port is let through before its protocol is looked at.
    if (prt == nullptr || prt == missing) {
      ReportError(fmt::format("Device {} uses nonexistent port {}", number, portNumber));
    } else if (FSetupData->IsGPSPort(prt)) {
      ReportError(fmt::format("Device {} can not have GPS port {}", number, portNumber));
    } else if (!FSetupData->IsVirtualPort(prt) && IsDevicelessProtocol(prt->GetProtocol())) {
      ReportError(fmt::format("Device {} can not have port {} with protocol {}", number, portNumber,
                              ProtocolName(prt->GetProtocol())));
    }
    // A value of 0 or below means no blocking address. Otherwise the address must belong to
    // exactly one object, and that object must sit on a device of the virtual port.
    if (dev.SignalBlocking > 0) {
      const TIntPair* pair = FindHeld(counter, dev.SignalBlocking);
      if (pair == nullptr) {
        ReportError(fmt::format("Device {} signal blocking address {} does not exist", number,
                                dev.SignalBlocking));
      } else if (pair->GetHolders().Count() > 1) {
        ReportError(fmt::format("Device {} signal blocking address {} references multiple objects",
                                number, dev.SignalBlocking));
      } else {
        TObjektDevice* holderDevice = OnlyHolder(*pair)->GetDevice();
        // An object without a device fails here as well, and the null test has to come first.
        if (holderDevice == nullptr || !holderDevice->IsOnVirtualPort()) {
          ReportError(fmt::format("Device {} signal blocking address {} is not virtual object",
                                  number, dev.SignalBlocking));
        }
      }
    }
  }
}

void TKXSetupCheck::CheckAsduTransfer() {
  const Port* missing = FSetupData->GetPortTemplate(6);
  TKXDeviceList& devices = FSetupData->Devices();
  for (int i = 0; i < devices.Count() && FContinue; ++i) {
    Device& dev = *devices.GetItem(i);
    // Only IEC 60870-5-101 (both modes) and -104 masters forward whole ASDUs.
    if (!dev.GetInUse() || dev.ASDUtransfer < 0 || !dev.IsIEC101or104()) continue;
    const int number = i + 1;
    const Port* target = FSetupData->GetPrt(dev.ASDUtransfer);
    if (FSetupData->IsGPSPort(target)) {
      ReportError(fmt::format("GPS Port {} cant be in Device {} ASDU transfer",
                              int64_t{dev.ASDUtransfer} + 1, number));
    } else if (target == missing) {
      // GetPrt answers an index without a port with the template of the missing port, so the
      // pointers are compared before the protocol is asked for.
      ReportError(fmt::format("Nonexistent port cant be in Device {} ASDU transfer", number));
    } else if (!target->IsIEC101or104Slave()) {
      ReportError(fmt::format("Port {} cant be in Device {} ASDU transfer",
                              int64_t{dev.ASDUtransfer} + 1, number));
    }
    // One object is still allowed, as in CheckTranslationDevices, where it is the status object.
    if (dev.GetObjectCount() > 1) {
      ReportError(fmt::format(
          "Device {} should not have any objects in ASDU transfer configuration", number));
    }
  }
}

// Null means that the device does not concern the calling rule: it is not in use, its port is
// missing or a GPS port, or it runs another protocol. Callers skip it without a message, because
// CheckDevices has already reported the bad ports.
Port* TKXSetupCheck::InUseDevicePort(Device& Dev, int Protocol) const {
  if (!Dev.GetInUse()) return nullptr;
  Port* prt = Dev.GetPort();
  if (prt == nullptr || prt == FSetupData->GetPortTemplate(6) || FSetupData->IsGPSPort(prt) ||
      prt->GetProtocol() != Protocol) {
    return nullptr;
  }
  return prt;
}

void TKXSetupCheck::CheckDownAddresses() {
  TKXDeviceList& devices = FSetupData->Devices();
  for (int i = 0; i < devices.Count() && FContinue; ++i) {
    Device& dev = *devices.GetItem(i);
    // The configured address length is applied only to variants 0 and 1, the ones treated as
    // IEC101 in the translation rule.
    if (InUseDevicePort(dev, prIec60870Down) == nullptr || dev.SubVersion.GetIecVariant() > 1) {
      continue;
    }
    const uint32_t mask = static_cast<uint32_t>(GetAddressMask(dev.Objectaddrlen));
    for (int j = 0; j < dev.GetObjectCount() && FContinue; ++j) {
      const uint32_t address = dev.GetObject(j)->GetObjAddrDown();
      // Down addresses are unsigned, hence the unsigned mask. With two bytes, 65535 passes and
      // 65536 is reported.
      if ((address & ~mask) != 0) {
        ReportError(fmt::format("Device {} object {}: down address {} is larger than {} ({} bytes)",
                                i + 1, j + 1, address, mask, dev.Objectaddrlen));
      }
    }
  }
}

void TKXSetupCheck::Check61850References() {
  TKXDeviceList& devices = FSetupData->Devices();
  for (int i = 0; i < devices.Count() && FContinue; ++i) {
    Device& dev = *devices.GetItem(i);
    if (InUseDevicePort(dev, prIec61850Down) == nullptr) continue;
    const T61850Filter& filter = dev.Get61850Filter();
    // Without a resolved IED there is nothing to compare the references with, and every object
    // would be reported as missing.
    if (!filter.IsResolved()) continue;
    const std::string suffix =
        filter.FileName.empty()
            ? std::string()
            : fmt::format(" (from \"{}\")", Extract61850FileName(filter.FileName));
    for (int j = 0; j < dev.GetObjectCount() && FContinue; ++j) {
      const std::string& reference = dev.GetObject(j)->Get61850Ref();
      // An object without a reference is left alone; only a reference that leads nowhere, or into
      // another IED, is an error.
      if (Trim(reference).empty()) continue;
      T61850Obj* found = nullptr;
      if (!filter.FindObject(reference, found)) {
        ReportError(fmt::format(
            "Device {} object {}: 61850 object configured with address <{}> is missing from "
            "IED <{}>{}",
            i + 1, j + 1, reference, filter.IEDName, suffix));
      } else if (found->IED != filter.IED) {
        ReportError(fmt::format(
            "Device {} object {}: 61850 object configured with address <{}> is missing from "
            "IED <{}>, but is in IED <{}>{}",
            i + 1, j + 1, reference, filter.IEDName,
            found->IED != nullptr ? found->IED->Name : std::string(), suffix));
      }
    }
  }
}

void TKXSetupCheck::CheckAddressUpWidths() {
  // The object lists of field devices, formulas, the device's own inputs and outputs and the QJ
  // devices all go through this one loop. Only field devices are first asked whether they are in
  // use.
  auto eachObject = [this](const Device& dev) {
    for (int j = 0; j < dev.GetObjectCount() && FContinue; ++j) {
      CheckAddressUpWidth(*dev.GetObject(j), dev.Index + 1);
    }
  };
  TKXDeviceList& devices = FSetupData->Devices();
  for (int i = 0; i < devices.Count() && FContinue; ++i) {
    if (devices.GetItem(i)->GetInUse()) eachObject(*devices.GetItem(i));
  }
  eachObject(FSetupData->FormulaDevice());
  eachObject(*FSetupData->GetIoModule().GetOwnDevice());
  TKXDeviceList& qjDevices = FSetupData->QJDevices();
  for (int i = 0; i < qjDevices.Count() && FContinue; ++i) eachObject(*qjDevices.GetItem(i));
}

// Collects the ports by address width first, so an object gets at most three messages instead of
// one for each port. Address 70000 with ports 1 and 2 at two bytes and port 3 at one byte gives
// two: larger than 255 in port 3, and larger than 65535 in ports 1 and 2.
void TKXSetupCheck::CheckAddressUpWidth(const Objekt& Object, int DeviceNumber) {
  static constexpr std::array<uint32_t, 3> kLargest = {255, 65535, 16777215};
  std::array<TIntegerRange, 3> tooLarge;
  const int32_t address = Object.GetAddressUp();
  bool any = false;
  for (const TSlavePort& slave : FSlavePorts) {
    if (!FContinue) break;
    const int length = slave.Prt->IECObjectLength;
    // Lengths outside 1 to 3 would index past the arrays, and a port that is forbidden for the
    // object does not have to carry its address.
    if (length < 1 || length > 3 || Object.IsPortForbidden(slave.Index)) continue;
    // The cast turns a negative address into a very large one, so it is too large for every width:
    // -1 still has its top byte set after the three-byte mask.
    if ((static_cast<uint32_t>(address) & ~kLargest[static_cast<size_t>(length - 1)]) != 0) {
      tooLarge[static_cast<size_t>(length - 1)].AddValue(slave.Index + 1);
      any = true;
    }
  }
  if (!any) return;
  std::string kind;
  // Formulas and io objects are recognised by their class and named without a device, so
  // DeviceNumber is used only for the objects of other devices.
  if (dynamic_cast<const ObjektFrm*>(&Object) != nullptr) {
    kind = "formula";
  } else if (dynamic_cast<const ObjektQJ*>(&Object) != nullptr) {
    kind = "io object";
  } else {
    kind = fmt::format("device {} object", DeviceNumber);
  }
  // The limit is not tested between these messages, so an object's widths are reported together
  // even when the first one reaches it.
  for (size_t k = 0; k < tooLarge.size(); ++k) {
    if (tooLarge[k].IsEmpty()) continue;
    ReportError(fmt::format("{} {} up.addr {} is larger than {} ({} bytes) in {} ", kind,
                            Object.Index + 1, address, kLargest[k], k + 1,
                            GetPortsText(tooLarge[k])));
  }
}

// =============================================================================================
// Formulas

void TKXSetupCheck::CheckFormulas() {
  const TCountClass& counter = FSetupData->AddressCounter();
  for (int i = 0; i < FSetupData->GetFrmObjCount() && FContinue; ++i) {
    ObjektFrm* formula = FSetupData->GetFormulaObject(i);
    if (formula == nullptr) continue;
    const int number = i + 1;
    formula->CacheReferencedObjects();
    const uint32_t doAddress = formula->GetDOaddr();
    // This test and the next go together: the control address and the execution count must both be
    // set or both be left at 0.
    if (FContinue && formula->GetExecutionCount() != 0 && doAddress == 0) {
      ReportError(fmt::format("Formula {} DO/AO control address is not set", number));
    }
    if (FContinue && doAddress != 0 && formula->GetExecutionCount() == 0) {
      ReportError(fmt::format("Formula {} execution count is not set", number));
    }

    // References are upward addresses; the list holds those above 0.
    TSortedIntegers references;
    formula->CollectReferenceNumbers(references);
    for (int k = 0; k < references.Count() && FContinue; ++k) {
      const int32_t reference = references.Integers(k);
      // A reference needs exactly one holder. With none there is no value to read, and with two it
      // would be unclear whose value is meant.
      const TIntPair* pair = FindHeld(counter, reference);
      if (reference < 1) {
        ReportError(fmt::format("Formula {} uses invalid address 0", number));
      } else if (pair == nullptr) {
        ReportError(fmt::format("Formula {} address {} does not exist", number, reference));
      } else if (pair->GetHolders().Count() > 1) {
        ReportError(
            fmt::format("Formula {} address {} references multiple objects", number, reference));
      }
    }

    if (doAddress > 0) {
      // The address is unsigned, and one above 2147483647, such as 3000000000, does not fit the
      // counter; FindHeld gives null and it is reported as not existing.
      const TIntPair* pair = FindHeld(counter, doAddress);
      if (pair == nullptr) {
        ReportError(fmt::format("Formula {} DO address {} does not exist", number, doAddress));
      } else if (pair->GetHolders().Count() > 1) {
        ReportError(
            fmt::format("Formula {} DO address {} references multiple objects", number, doAddress));
      } else if (const uint8_t type = OnlyHolder(*pair)->GetType();
                 type != Objekt::kTypeDO && type != Objekt::kTypeAO) {
        ReportError(fmt::format("Formula {} DO/AO address {} should be referencing DO/AO object",
                                number, doAddress));
      }
    }

    const int32_t denyDO = formula->GetDenyDO();
    if (denyDO > 0) {
      const TIntPair* pair = FindHeld(counter, denyDO);
      if (pair == nullptr) {
        ReportError(fmt::format("Formula {} Forbid DO address {} does not exist", number, denyDO));
      } else if (pair->GetHolders().Count() > 1) {
        ReportError(fmt::format("Formula {} Forbid DO address {} references multiple objects",
                                number, denyDO));
      } else if (formula->GetType() == Objekt::kTypeDI &&
                 OnlyHolder(*pair)->GetType() != Objekt::kTypeDO) {
        ReportError(fmt::format("Formula {} Forbid DO address {} should be referencing DO object",
                                number, denyDO));
      }
    }

    std::string message;
    // Compiled even when the addresses above were wrong, so what the compiler objects to is listed
    // in the same run.
    if (!FSetupData->CompileFormulaObject(*formula, message)) {
      ReportError(fmt::format("Formula {}: {}", number, message));
    }
  }
}

// =============================================================================================
// Entry routines

bool CheckConfiguration(TKXSetupData& SetupData, std::vector<std::string>& Messages,
                        int32_t MaxErrors) {
  // A new object for each call, so no count, limit or port pointer is carried over from an earlier
  // run.
  TKXSetupCheck check;
  return check.Check(SetupData, Messages, MaxErrors);
}

// Runs the same rules with the same meaning of the limit as CheckConfiguration, so a rule added to
// Check takes effect in both.
bool CheckConfigurationForDevice(TKXSetupData& SetupData, std::vector<std::string>& Messages,
                                 int32_t MaxErrors) {
  TKXSetupCheck check;
  return check.Check(SetupData, Messages, MaxErrors);
}

}  // namespace qor
