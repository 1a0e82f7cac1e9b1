/*
 * Models the Linux configuration of a device as text files plus the objects that read and write
 * them. Parsing turns file text into fields and generation turns fields back into text; Reset and
 * Assign put text in place first and parse it afterwards. Tunnels and web server sets are owned
 * here in vectors, while network, L2TP, IPsec and the other parts sit in objects of their own. The
 * interface queries merge those parts into one view, mostly over "name=value" lines. Registration
 * installs a factory that hands the model out through its TLinuxConfAccess interface.
 */
#include "linuxconf/linux_conf.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "foundation/integer_range.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/script_text.h"
#include "linuxconf/setup_bridge.h"
#include "linuxconf/snmp_settings.h"
#include "linuxconf/web_server_sets.h"

namespace qor {

namespace {

// The position in the table is the index into FRootFiles, and code reaches files by enumerators
// such as rfFirewall and rfModemChat. A new entry therefore needs its enumerator at the same
// position, or those names point at the wrong file.
struct TRootFileEntry {
  const char* Path;
  const char* Template;
  uint8_t Mode;
};

// In registration order; the templates "TZ", "LOGCONFXML" and "SYSLOGD" exist nowhere, so those
// files stay empty until a device snapshot supplies them.
constexpr TRootFileEntry kRootFiles[TLinuxConf::rfCount] = {
    {"etc\\ntp.conf", "NTPCONF", 1},
    {"etc\\default\\ntpd", "NTPD", 1},
    {"etc\\sshd_config", "SSHDCONFIG", 1},
    {"etc\\ssh_config", "SSHCONFIG", 1},
    {"etc\\TZ", "TZ", 1},
    {"etc\\init.d\\S39iptables", "S39IPTABLES", 1},
    {"etc\\ppp\\peers\\modem_chat", "MODEMCHAT", 1},
    {"Qor\\qor.info.txt", "", 1},
    {"Qor\\qor.conf.txt", "QORCONF", 1},
    {"usr\\local\\etc\\sorvo\\log-conf.xml", "LOGCONFXML", 0},
    {"etc\\default\\syslogd", "SYSLOGD", 0},
    {"etc\\sorvo-gps.conf", "", 0},
    {"etc\\kxpinger.conf", "", 0},
    {"etc\\crontab", "", 0},
    {"etc\\update.conf", "", 0},
    {"etc\\ppp\\peers\\sim1_chat", "SIM1CHAT", 1},
    {"etc\\ppp\\peers\\sim2_chat", "SIM1CHAT", 1},
    {"etc\\ppp\\peers\\VMX53\\sim1_chat", "VMX53SIM1CHAT", 1},
    {"etc\\ppp\\peers\\VMX53\\sim2_chat", "VMX53SIM1CHAT", 1},
    {"etc\\ppp\\peers\\sim1.conf", "", 0},
    {"etc\\ppp\\peers\\sim2.conf", "", 0},
    {"etc\\ppp\\peers\\cdma_chat", "", 0},
    {"etc\\ppp\\options", "", 0},
    {"etc\\ppp\\chap-secrets-cdma", "", 0},
};

constexpr int kMaxTunnelNumber = TLinuxConf_VPN::kMaxTunnelNumber;

// Uses the reentrant call, which fills the caller's structure, so no static buffer is shared
// between threads. The zeroed structure is what comes back if the conversion fails.
std::tm SystemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// Configuration is kept as a plain pointer and handed on to the parts, so it has to outlive this
// object. A new model starts with tunnel 0 and web server sets for port 80, whereas Reset leaves
// none of these.
TLinuxConf::TLinuxConf(TKXSetupData* Configuration)
    : LocalTime(SystemLocalTime), FSetupData(Configuration) {
  // Has to be set before the Add calls below, because they pass FConfiguration to the objects they
  // create.
  FConfiguration = Configuration;
  for (size_t i = 0; i < FRootFiles.size(); ++i) {
    FRootFiles[i] = AddFile(kRootFiles[i].Path, kRootFiles[i].Template);
    FRootFiles[i]->SetMode(kRootFiles[i].Mode);
  }
  // Lets the firewall script be known under a second path as well, besides the S39iptables path of
  // the table.
  FRootFiles[rfFirewall]->AddAlternatePath("etc\\init.d\\S82iptables");
  AddWebServerSSL(80);
  AddWebServerFiles(80);
  AddVPN(0);
  FComtrade = std::make_unique<TLinuxConf_Comtrade>(Configuration);
  FTerminals = std::make_unique<TlinuxConf_TerminalList>(Configuration);
  FNetwork = std::make_unique<TLinuxConf_Network1>(*this);
  FSNMP = std::make_unique<TLinuxConf_SNMP>(*this);
  FNTP = std::make_unique<TLinuxConf_NTP>();
  // Created before the L2TP part, which receives the raw pointer and writes its own sections into
  // the IPsec files.
  FIPsec = std::make_unique<TLinuxConf_IPsec>(Configuration, this);
  FL2TP = std::make_unique<TLinuxConf_L2TP>(Configuration, this, FIPsec.get());
}

// Defaulted here, where the headers included above complete the part types; deleting through
// unique_ptr needs complete types.
TLinuxConf::~TLinuxConf() = default;

// --- whole model ------------------------------------------------------------------------------

void TLinuxConf::RemoveFirstGenerationMarker() {
  // Only the first occurrence in the script goes, and only the marker text itself: "a # GENERATION
  // b" keeps "a" and "b" with both spaces. The line stays, so line positions do not shift, and
  // later markers are left alone.
  static constexpr std::string_view kMarker = "# GENERATION";
  for (auto& line : GetFirewallScript()->Lines()) {
    size_t at = line.find(kMarker);
    if (at != std::string::npos) {
      line.erase(at, kMarker.size());
      return;
    }
  }
}

// Takes the model back to its templates. The order matters: texts are reloaded, then parsed into
// fields, and only then are the objects that served the parse dropped. It ends without tunnels or
// web server sets, which Assign relies on when it adds its own.
void TLinuxConf::Reset() {
  FNetwork->Reset();
  GetFileList()->ReloadAll();
  RemoveFirstGenerationMarker();
  // Comes after the reload because no template supplies this file, so the default rule has to be
  // put in by hand.
  GetTZFile()->SetText(kDefaultTimeZoneRule);
  // The template's program conf values (the firewall mode among them) are taken over.
  ParseProgramConf();
  GenerateQorConfFiles();
  ClearVPNs();
  // Gives the parse below a single tunnel with a known number; it is removed again once ParseAll
  // is done.
  AddVPN(0);
  FComtrade->Reset();
  FTerminals->Clear();
  ParseAll();
  // Drops whatever the parse left in the SIM settings; generating the modem files right after
  // brings their text in line with the defaults.
  for (auto& sim : SIMSettings) sim = TLinuxConf_ChatFile{};
  GenerateModemFiles();
  ClearVPNs();
  ClearWebServerSSL();
  ClearWebServerFiles();
  // The mode is known only after the program conf has been parsed, so the choice of script cannot
  // be made at the first reload. Any mode but automatic swaps the normal script for the "off"
  // template.
  if (GetFirewallScript()->GetMode() != TLinuxConfFile::kModeAutomatic) {
    GetFirewallScript()->ReloadTemplate("S39IPTABLES_OFF");
  }
  FIPsec->Reset();
  FL2TP->Reset();
}

// Reads file text into fields. The tunnels must already be in FVPNs, since ParseVPNFiles walks
// that list and adds none.
void TLinuxConf::ParseAll() {
  ParseNetworkFiles();
  ParseModemFiles();
  ParseNTPFiles();
  ParseVPNFiles();
  FL2TP->Parse();
  FIPsec->Parse();
  FSNMP->Parse();
  FComtrade->Parse();
  FTerminals->ParseAll();
  ParseProgramConf();
}

// The tunnels go first because that step also deletes the inactive ones, so the steps after it see
// only active tunnels.
void TLinuxConf::GenerateAll() {
  GenerateVPNFiles();
  GenerateNTPFiles();
  GenerateNetworkFiles();
  GenerateModemFiles();
  GenerateFirewallScript();
  GenerateGPSConf();
  // The L2TP generation writes the IPsec files too, with its own sections in them.
  FL2TP->Generate();
  FSNMP->Generate();
  FComtrade->Generate();
  FTerminals->GenerateAll();
  GenerateQorConfFiles();
}

void TLinuxConf::GenerateNetworkFiles() {
  FNetwork->Generate();
}

void TLinuxConf::ParseNetworkFiles() {
  FNetwork->Parse();
}

void TLinuxConf::GenerateVPNFiles() {
  // Inactive tunnels are destroyed here, not just skipped: pointers to them become invalid and the
  // indexes of later tunnels move down. With tunnels A, B, C and B inactive, C moves from index 2
  // to 1.
  std::erase_if(FVPNs, [](const auto& vpn) { return !vpn->Data().IsActive(); });
  for (const auto& vpn : FVPNs) vpn->Generate();
}

void TLinuxConf::ParseVPNFiles() {
  for (const auto& vpn : FVPNs) {
    if (vpn->Data().IsActive()) vpn->Parse();
  }
}

void TLinuxConf::Assign(TLinuxConfAccess& Source) {
  // A source of another implementation fails the cast and leaves this model unchanged. The cast
  // also selects the overload for const TLinuxConf&, an exact match, so the call does not come
  // back here.
  if (auto* source = dynamic_cast<TLinuxConf*>(&Source)) Assign(*source);
}

// Copies file texts rather than fields, and lets parsing rebuild the fields from them. A file
// added to the model needs its own copy step here, or the target keeps the text that Reset gave
// it.
void TLinuxConf::Assign(const TLinuxConf& Source) {
  // Without this check, assigning a model to itself would run Reset and wipe the source before
  // anything is copied.
  if (&Source == this) return;
  Reset();
  for (size_t i = 0; i < FRootFiles.size(); ++i) {
    FRootFiles[i]->AssignLines(Source.FRootFiles[i]->Lines());
  }
  TLinuxConf_Network1& net = *FNetwork;
  const TLinuxConf_Network1& srcNet = *Source.FNetwork;
  net.DnsConf()->AssignLines(srcNet.DnsConf()->Lines());
  net.HostNameFile()->AssignLines(srcNet.HostNameFile()->Lines());
  net.ResolvConf()->AssignLines(srcNet.ResolvConf()->Lines());
  net.Hosts()->AssignLines(srcNet.Hosts()->Lines());
  // The two models may hold different numbers of scripts; the smaller count keeps both indexes
  // valid, and surplus scripts here keep their state from Reset.
  int scripts = std::min(net.Scripts().Count(), srcNet.Scripts().Count());
  for (int i = 0; i < scripts; ++i) {
    net.Scripts().GetItem(i)->AssignLines(srcNet.Scripts().GetItem(i)->Lines());
  }
  TLinuxConf_Comtrade& comtrade = *FComtrade;
  const TLinuxConf_Comtrade& srcComtrade = *Source.FComtrade;
  comtrade.GetSettings().GetFile()->AssignLines(srcComtrade.GetSettings().GetFile()->Lines());
  comtrade.GetSSHListFile().GetFile()->AssignLines(srcComtrade.GetSSHListFile().GetFile()->Lines());
  comtrade.GetListFile().GetFile()->AssignLines(srcComtrade.GetListFile().GetFile()->Lines());
  comtrade.GetIdFile()->AssignLines(srcComtrade.GetIdFile()->Lines());
  FSNMP->GetConfFile()->AssignLines(Source.FSNMP->GetConfFile()->Lines());
  FSNMP->GetDefaultsFile()->AssignLines(Source.FSNMP->GetDefaultsFile()->Lines());

  TLinuxConf_L2TP& l2tp = *FL2TP;
  const TLinuxConf_L2TP& srcL2TP = *Source.FL2TP;
  l2tp.Reset();
  l2tp.LNS().Enabled = srcL2TP.LNS().Enabled;
  // Each pair names the same getter on both sides, own file first; swapping a pair would try to
  // write into the source.
  for (auto [own, source] :
       {std::pair{l2tp.GetL2TPSecrets(), srcL2TP.GetL2TPSecrets()},
        std::pair{l2tp.GetChapSecrets(), srcL2TP.GetChapSecrets()},
        std::pair{l2tp.GetPapSecrets(), srcL2TP.GetPapSecrets()},
        std::pair{l2tp.GetXl2tpdConf(), srcL2TP.GetXl2tpdConf()},
        std::pair{l2tp.GetDialerConf(), srcL2TP.GetDialerConf()},
        std::pair{l2tp.GetUpScript(), srcL2TP.GetUpScript()},
        std::pair{l2tp.GetDownScript(), srcL2TP.GetDownScript()},
        std::pair{l2tp.LNS().GetOptionsFile(), srcL2TP.LNS().GetOptionsFile()}}) {
    own->AssignLines(source->Lines());
  }
  for (int j = 0; j < srcL2TP.LACs().Count(); ++j) {
    const TLinuxConf_L2TP_LAC& source = *srcL2TP.LACs().GetLAC(j);
    auto lac = std::make_unique<TLinuxConf_L2TP_LAC>(FConfiguration);
    // The path is rebuilt from the unit, so unit 3 gives etc\l2tp\ppp3_options. Path and lines
    // must be in place before Parse, which reads the unit back from the options file.
    lac->GetOptionsFile()->SetPath(fmt::format("etc\\l2tp\\ppp{}_options", source.GetUnit()));
    lac->GetOptionsFile()->AssignLines(source.GetOptionsFile()->Lines());
    // Needed before AddLAC below: with an empty name, the connection is listed under this path.
    lac->OptionsFilePath = lac->GetOptionsFile()->GetDevicePath();
    lac->SectionLines = source.SectionLines;
    lac->Parse();
    l2tp.LACs().AddLAC("", std::move(lac));
  }
  // Takes over the effective state, not the bare switch: a source that is switched on but has
  // neither a server nor a connection to write is copied as off.
  l2tp.SetUseIPsec(srcL2TP.UsesIPsec());
  const TLinuxConf_IPsec& srcIPsec = *Source.FIPsec;
  FIPsec->GetRacoonConf()->AssignLines(srcIPsec.GetRacoonConf()->Lines());
  FIPsec->GetPskFile()->AssignLines(srcIPsec.GetPskFile()->Lines());
  FIPsec->GetUpScript()->AssignLines(srcIPsec.GetUpScript()->Lines());
  FIPsec->GetDownScript()->AssignLines(srcIPsec.GetDownScript()->Lines());
  FIPsec->GetToolsConf()->AssignLines(srcIPsec.GetToolsConf()->Lines());

  ClearWebServerSSL();
  for (const auto& set : Source.FWebServerSSL) {
    TLinuxConf_WebServerSSL* own = AddWebServerSSL(set->GetPort());
    own->GetCertificateFile()->AssignLines(set->GetCertificateFile()->Lines());
    own->GetKeyFile()->AssignLines(set->GetKeyFile()->Lines());
  }
  ClearWebServerFiles();
  for (const auto& set : Source.FWebServerFiles) AddWebServerFiles(set->GetPort());

  // Without setup data the type is 0, which is not among the types listed below, so the serial
  // interfaces are then not copied.
  const uint8_t type = GetSetupData() ? GetSetupData()->GetProductType() : 0;
  if (type == 1 || type == 2 || type == 5 || type == 6 || type == 7) {
    net.Serial.Clear();
    for (int j = 0; j < srcNet.Serial.Count(); ++j) {
      TLinuxConf_SerialIF_data* serial = net.AddSerialInterface();
      // Numbered by position in the source's list, not by the number the source item carries.
      serial->InterfaceNumber = j;
      serial->GetFile()->AssignLines(srcNet.Serial.GetItem(j)->GetFile()->Lines());
      serial->Parse();
    }
  }
  for (int j = 0; j < Source.FTerminals->Count(); ++j) {
    TLinuxConf_Terminal* source = Source.FTerminals->GetItem(j);
    // Terminals are matched by port number, so one that already exists here for the port is reused
    // instead of doubled.
    TLinuxConf_Terminal* own = FTerminals->GetOrAdd(source->PortNumber);
    own->GetFile()->AssignLines(source->GetFile()->Lines());
    own->Parse();
  }
  // The tunnel numbers come back from the client files with the parse.
  for (int j = 0; j < Source.GetVPNCount(); ++j) {
    TLinuxConf_VPN* own = AddVPN(j);
    const TLinuxConf_VPN* source = Source.GetVPN(j);
    if (own == nullptr) continue;
    own->GetClientFile()->AssignLines(source->GetClientFile()->Lines());
    own->GetCAFile()->AssignLines(source->GetCAFile()->Lines());
    own->GetCertificateFile()->AssignLines(source->GetCertificateFile()->Lines());
    own->GetKeyFile()->AssignLines(source->GetKeyFile()->Lines());
    own->GetTLSAuthFile()->AssignLines(source->GetTLSAuthFile()->Lines());
  }
  // Has to stay last: until it runs, most copied files are only text and the fields still hold
  // values from before.
  ParseAll();
}

// --- OpenVPN clients --------------------------------------------------------------------------

int TLinuxConf::FreeVPNNumber(int Default) const {
  // One flag for each number from 0 to kMaxTunnelNumber inclusive, hence the extra element.
  // Numbers outside that range are ignored. With 0, 1 and 3 in use the result is 2; with all taken
  // it is Default.
  std::vector<bool> used(kMaxTunnelNumber + 1, false);
  for (const auto& vpn : FVPNs) {
    int n = vpn->GetTunnelNumber();
    if (n >= 0 && n <= kMaxTunnelNumber) used[static_cast<size_t>(n)] = true;
  }
  for (int n = 0; n <= kMaxTunnelNumber; ++n) {
    if (!used[static_cast<size_t>(n)]) return n;
  }
  return Default;
}

// A negative Number asks for the lowest free one, and null comes back when none is left. A number
// given explicitly is used as it stands, so the caller has to keep it unique. The list owns the
// tunnel; the pointer survives later additions, because only the unique_ptr moves when the vector
// grows.
TLinuxConf_VPN* TLinuxConf::AddVPN(int Number) {
  if (Number < 0) {
    Number = FreeVPNNumber(-1);
    // Two clients with one number would write the same files.
    if (Number < 0) return nullptr;
  }
  auto vpn = std::make_unique<TLinuxConf_VPN>(Number, FConfiguration);
  FVPNs.push_back(std::move(vpn));
  return FVPNs.back().get();
}

TLinuxConf_VPN* TLinuxConf::GetVPN(int Index) const {
  if (Index < 0 || Index >= GetVPNCount()) return nullptr;
  return FVPNs[static_cast<size_t>(Index)].get();
}

// Looks through inactive tunnels too, unlike the name and address lists further down, which leave
// them out.
TLinuxConf_VPN* TLinuxConf::FindVPNByInterface(std::string_view Name) const {
  for (const auto& vpn : FVPNs) {
    if (vpn->GetInterfaceName() == Name) return vpn.get();
  }
  return nullptr;
}

void TLinuxConf::ClearVPNs() {
  ClearObjectList(FVPNs);
}

// --- web server sets --------------------------------------------------------------------------

TLinuxConf_WebServerSSL* TLinuxConf::AddWebServerSSL(int Port) {
  auto set = std::make_unique<TLinuxConf_WebServerSSL>(FConfiguration);
  set->SetPort(Port);
  FWebServerSSL.push_back(std::move(set));
  return FWebServerSSL.back().get();
}

TLinuxConf_WebServerFiles* TLinuxConf::AddWebServerFiles(int Port) {
  auto set = std::make_unique<TLinuxConf_WebServerFiles>(FConfiguration);
  set->SetPort(Port);
  FWebServerFiles.push_back(std::move(set));
  return FWebServerFiles.back().get();
}

TLinuxConf_WebServerSSL* TLinuxConf::GetWebServerSSL(int Index) const {
  if (Index < 0 || Index >= GetWebServerSSLCount()) return nullptr;
  return FWebServerSSL[static_cast<size_t>(Index)].get();
}

TLinuxConf_WebServerFiles* TLinuxConf::GetWebServerFiles(int Index) const {
  if (Index < 0 || Index >= GetWebServerFilesCount()) return nullptr;
  return FWebServerFiles[static_cast<size_t>(Index)].get();
}

// The way to get a set without doubling a port, since AddWebServerSSL appends without looking for
// an existing one.
TLinuxConf_WebServerSSL* TLinuxConf::FindOrAddWebServerSSL(int Port) {
  for (const auto& set : FWebServerSSL) {
    if (set->GetPort() == Port) return set.get();
  }
  return AddWebServerSSL(Port);
}

TLinuxConf_WebServerFiles* TLinuxConf::FindOrAddWebServerFiles(int Port) {
  for (const auto& set : FWebServerFiles) {
    if (set->GetPort() == Port) return set.get();
  }
  return AddWebServerFiles(Port);
}

void TLinuxConf::ClearWebServerSSL() {
  ClearObjectList(FWebServerSSL);
}

void TLinuxConf::ClearWebServerFiles() {
  ClearObjectList(FWebServerFiles);
}

// Compares by address, not by port, so a pointer that is not in the list removes nothing. A match
// destroys the set, and the caller's pointer must not be used afterwards.
void TLinuxConf::RemoveWebServerSSL(const TLinuxConf_WebServerSSL* Set) {
  std::erase_if(FWebServerSSL, [Set](const auto& Held) { return Held.get() == Set; });
}

void TLinuxConf::RemoveWebServerFiles(const TLinuxConf_WebServerFiles* Set) {
  std::erase_if(FWebServerFiles, [Set](const auto& Held) { return Held.get() == Set; });
}

// --- interfaces and addresses -----------------------------------------------------------------

std::string TLinuxConf::GetInterfaceAddress(std::string_view Name) const {
  return GetValue(FNetwork->PrefixedAddressMap(), Name);
}

std::string TLinuxConf::GetInterfaceHostAddress(std::string_view Name) const {
  std::string text = GetInterfaceAddress(Name);
  size_t slash = text.find('/');
  return slash == std::string::npos ? text : text.substr(0, slash);
}

namespace {

// The network of an address/prefix text; false when the text is none.
bool NetworkOf(std::string_view AddressText, TIPv4_Network& Network) {
  // Turns the parser's exception into a plain result, so one unreadable address does not end a
  // walk over a list. After false, the content of Network is not to be relied on.
  if (AddressText.empty()) return false;
  try {
    Network.SetText(AddressText);
    return true;
  } catch (const EIPv4Error&) {
    return false;
  }
}

// "network/prefix"; empty when the text is none.
std::string NetworkTextOf(std::string_view AddressText) {
  TIPv4_Network network;
  return NetworkOf(AddressText, network) ? network.NetworkPrefixText : std::string();
}

// Network and broadcast address excluded.
bool HoldsHost(const TIPv4_Network& Network, std::string_view Address) {
  return Network.ContainsText(Address, false);
}

}  // namespace

std::string TLinuxConf::GetNetworkText(std::string_view Name) const {
  std::string address = GetInterfaceAddress(Name);
  if (!address.empty()) return NetworkTextOf(address);
  if (IsValidAddress(Name, 2 | 4)) return NetworkTextOf(Name);
  return {};
}

void TLinuxConf::GetInterfaceNetwork(std::string_view Name, TIPv4_Network& Network) const {
  // The fallback also overwrites whatever a failed parse left behind, so the caller gets a defined
  // network in either case.
  if (!NetworkOf(GetInterfaceAddress(Name), Network)) Network.SetText("0.0.0.0/24");
}

std::string TLinuxConf::FindInterfaceForAddress(std::string_view Address) const {
  const TLines& map = FNetwork->PrefixedAddressMap();
  int index = FindNetworkIndex(Address, map);
  return index < 0 ? std::string() : std::string(NameOfLine(map[static_cast<size_t>(index)]));
}

std::string TLinuxConf::InterfaceForNetwork(std::string_view Text) const {
  for (const auto& entry : FNetwork->PrefixedAddressMap()) {
    if (NetworkTextOf(ValueOfLine(entry)) == Text) return std::string(NameOfLine(entry));
  }
  return std::string(Text);
}

// Strips a VLAN or alias suffix from Ethernet names: "eth0.100" and "eth0:1" both give "eth0".
// Other names, such as "ppp0", come back unchanged.
std::string TLinuxConf::BaseInterfaceName(std::string_view Name) {
  if (Name.substr(0, 3) != "eth") return std::string(Name);
  // The dot is tried first, so "eth1.5:2" is cut at the dot and gives "eth1".
  size_t at = Name.find('.');
  if (at == std::string_view::npos) at = Name.find(':');
  if (at == std::string_view::npos) return std::string(Name);
  // The name starts with "eth", so the separator is at position 3 or later and the length cannot
  // go below zero. If no number stands between, as in "ethX.5", the name is kept whole.
  auto number = TryStrToInt(Name.substr(3, at - 3));
  if (!number) return std::string(Name);
  return "eth" + std::to_string(*number);
}

void TLinuxConf::GetInterfaceNames(TLines& List) const {
  List.clear();
  AddInterfaceNames(List);
}

void TLinuxConf::AddInterfaceNames(TLines& List) const {
  for (const auto& entry : FNetwork->AddressMap()) List.emplace_back(NameOfLine(entry));
}

// Appends without clearing, unlike GetInterfaceNames, so a caller that wants only these names
// passes an empty list.
void TLinuxConf::GetAllInterfaceNames(TLines& List) const {
  AddInterfaceNames(List);
  for (const auto& vpn : FVPNs) {
    if (vpn->Data().IsActive()) List.push_back(vpn->GetInterfaceName());
  }
  const TLACLNSStringList& lacs = FL2TP->LACs();
  for (int i = 0; i < lacs.Count(); ++i) {
    List.push_back(fmt::format("ppp{}", lacs.GetLAC(i)->GetUnit()));
  }
  if (FL2TP->LNS().Enabled) {
    for (const auto& line : FL2TP->LNS().UserLines) {
      TLinuxConf_L2TP_LNS_User user;
      user.ParseSecretsLine(line);
      // A line that does not parse leaves the fields empty and is skipped here. Users with "*"
      // have no fixed address and so get no interface entry.
      if (!user.UserName.empty() && !user.Address.empty() && user.Address != "*") {
        List.push_back(user.GetInterfaceName());
      }
    }
  }
  for (int i = 0; i < FNetwork->Serial.Count(); ++i) {
    List.push_back(FNetwork->Serial.GetItem(i)->GetInterfaceName());
  }
}

// Searches the sources in turn and returns the first hit. Empty means either an unknown name or an
// interface whose address is not fixed in the configuration, so it does not prove that the
// interface is missing.
std::string TLinuxConf::GetInterfaceIP(std::string_view Name) {
  std::string address = GetValue(FNetwork->AddressMap(), Name);
  if (!address.empty()) return address;
  for (const auto& vpn : FVPNs) {
    // A pulling tunnel learns its addresses from the server.
    if (vpn->Data().IsActive() && vpn->GetInterfaceName() == Name && !vpn->GetPull()) {
      return vpn->GetLocalAddress();
    }
  }
  const TLACLNSStringList& lacs = FL2TP->LACs();
  // The name is built just as in GetAllInterfaceNames; both formats must stay the same for listed
  // names to be found. Returning here ends the search instead of trying the users and serial
  // ports.
  for (int i = 0; i < lacs.Count(); ++i) {
    // A client connection learns its address from the server.
    if (fmt::format("ppp{}", lacs.GetLAC(i)->GetUnit()) == Name) return {};
  }
  for (const auto& line : FL2TP->LNS().UserLines) {
    TLinuxConf_L2TP_LNS_User user;
    user.ParseSecretsLine(line);
    if (user.Address != "*" && user.GetInterfaceName() == Name) return user.Address;
  }
  for (int i = 0; i < FNetwork->Serial.Count(); ++i) {
    TLinuxConf_SerialIF_data* serial = FNetwork->Serial.GetItem(i);
    if (serial->GetInterfaceName() == Name) return serial->LocalIP;
  }
  return {};
}

void TLinuxConf::GetInterfaceIPList(TLines& List) const {
  List.clear();
  AddInterfaceIPs(List);
}

void TLinuxConf::AddInterfaceIPs(TLines& List) const {
  // Whole "name=address" entries are copied, and the tunnel lines below are built in the same
  // form, so the list can be read with the name and value helpers.
  for (const auto& entry : FNetwork->AddressMap()) List.push_back(entry);
  for (const auto& vpn : FVPNs) {
    if (vpn->Data().IsActive() && !vpn->GetPull()) {
      List.push_back(vpn->GetInterfaceName() + "=" + vpn->GetLocalAddress());
    }
  }
}

int TLinuxConf::FindNetworkIndex(std::string_view Address, const TLines& List) {
  for (size_t i = 0; i < List.size(); ++i) {
    TIPv4_Network network;
    if (NetworkOf(ValueOfLine(List[i]), network) && HoldsHost(network, Address)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Collects addresses from script lines and ignores commands other than adding an address. Map is
// rebuilt from scratch.
void TLinuxConf::ParseAddressLines(const TLines& Lines, TLines& Map) {
  Map.clear();
  TLines pairs;
  for (const auto& line : Lines) {
    ParseIpCommand(line, pairs);
    if (pairs.empty() || pairs.front() != "address=add") continue;
    std::string key = GetValue(pairs, "label");
    if (key.empty()) key = GetValue(pairs, "dev");
    std::string local = GetValue(pairs, "local");
    if (!key.empty() && !local.empty()) SetValue(Map, key, local);
  }
}

TLinuxConfFile* TLinuxConf::GetNetworkScript(int Index) const {
  return FNetwork->Scripts().GetItem(Index);
}

void TLinuxConf::GetVLANNames(TLines& List) const {
  List.clear();
  AddVLANNames(List);
}

void TLinuxConf::AddVLANNames(TLines& List) const {
  for (const auto& entry : FNetwork->VLANAddressMap()) List.emplace_back(NameOfLine(entry));
}

void TLinuxConf::GetVLANAddresses(TLines& List) const {
  // Appends to List without clearing it, whereas GetVLANNames starts from an empty list.
  for (const auto& entry : FNetwork->VLANAddressMap()) List.emplace_back(ValueOfLine(entry));
}

// --- chat script ------------------------------------------------------------------------------

std::string TLinuxConf::GetChatFileText() {
  return FRootFiles[rfModemChat]->GetText();
}

void TLinuxConf::SetChatFileText(std::string_view Text) {
  // Changes only the file text; no parse follows here, so fields read from this file are not
  // updated by the call.
  FRootFiles[rfModemChat]->SetText(Text);
}

// --- registration -----------------------------------------------------------------------------

TLinuxConf* GetLinuxConf(TKXSetupData& Config) {
  // Null when the setup data holds no model or one of another type, so callers have to check the
  // result.
  return dynamic_cast<TLinuxConf*>(Config.GetLinuxConf());
}

// Has to run before setup data asks the factory for its model. Each model keeps the address of the
// Config it was created for.
void RegisterLinuxConf() {
  RegisterLinuxConfFactory([](TKXSetupData& Config) -> std::unique_ptr<TLinuxConfAccess> {
    return std::make_unique<TLinuxConf>(&Config);
  });
  RegisterSetupVersionBridge(SetupVersionChanged);
}

}  // namespace qor
