/*
 * Writes the L2TP client connections and the server into the daemon's configuration, the secrets,
 * the dialer list and the ppp up and down scripts, and reads them back. Each connection and the
 * server fill a section from a template; the group joins the sections, and Parse cuts the file at
 * its bracketed headers again. Units, passwords, keys and routes live in other files, so Parse
 * reads those after the sections they belong to. FCopies holds the connections as last generated
 * and links a parsed section to its options file. A connection that fails IsWritable is kept out
 * of all these files alike.
 */
#include "linuxconf/l2tp_settings.h"

#include <array>
#include <span>

#include <fmt/format.h>

#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/script_text.h"
#include "linuxconf/setup_bridge.h"

namespace qor {

namespace {

constexpr const char* kIndent = "    ";

// Blanks collapsed and " = " made "=", so that the values read by name.
TLines NormalisedSection(const TLines& Lines) {
  // Works on a copy, so the section keeps its spacing. Blanks must be collapsed first: "lns   =
  // a" becomes "lns = a" and only then matches " = " to give "lns=a".
  TLines lines = Lines;
  CollapseBlanksInLines(lines);
  for (auto& line : lines) line = ReplaceAll(line, " = ", "=");
  return lines;
}

// Both scripts start with these lines, the interpreter line first. The generated conditions test
// $1 (interface) for clients and $5 (peer address) for server users.
const TLines kScriptHeader = {"#!/bin/sh",
                              "#    $1   Interface name                ppp0",
                              "#    $2   The tty                       ttyS1",
                              "#    $3   The link speed                38400",
                              "#    $4   Local IP number               12.34.56.78",
                              "#    $5   Peer  IP number               12.34.56.99",
                              "#    $6   Optional \"ipparam\" value      foo",
                              ""};

}  // namespace

// Applies to client passwords and server user secrets alike; both stand as a quoted word in
// chap-secrets.
bool IsSafeSecret(std::string_view Text) {
  return IsSafeShellQuoted(Text) && Text.find('\'') == std::string_view::npos;
}

// One bad network refuses the whole text, and through IsWritable the whole connection. Routes of
// server users are instead checked one at a time in GenerateScripts.
bool AreSafeNetworks(std::string_view Text) {
  for (const auto& network : SplitDelimited(Text, ',')) {
    if (!IsSafeIPv4WithPrefix(network)) return false;
  }
  return true;
}

// --- a client connection ----------------------------------------------------------------------

TLinuxConf_L2TP_LAC::TLinuxConf_L2TP_LAC(TKXSetupCData* Configuration) {
  SetConfiguration(Configuration);
  // The path is provisional: Generate puts the unit number in place of the X, and Parse takes the
  // path from the matching copy.
  FOptionsFile = AddFile("etc\\l2tp\\pppX_options", "PPPLACOPTIONS");
  FOptionsFile->ReloadTemplate();
}

// Not a full clone: it carries the options file, its path, the unit and the routes. Name,
// addresses, password and key keep their defaults, because Parse gets those from the generated
// files.
std::unique_ptr<TLinuxConf_L2TP_LAC> TLinuxConf_L2TP_LAC::CreateCopy(
    const TLinuxConf_L2TP_LAC& Source) {
  auto copy = std::make_unique<TLinuxConf_L2TP_LAC>(Source.GetConfiguration());
  copy->FOptionsFile->SetPath(Source.FOptionsFile->GetPath());
  copy->FOptionsFile->AssignLines(Source.FOptionsFile->Lines());
  copy->FUnit = Source.FUnit;
  copy->OptionsFilePath = Source.OptionsFilePath;
  copy->Routes = Source.Routes;
  return copy;
}

std::string TLinuxConf_L2TP_LAC::GetName() const {
  // Unit 3 without a name gives "lns3". ParseSection stores the name found in the header, and from
  // then on that name takes precedence over the unit.
  return FName.empty() ? fmt::format("lns{}", FUnit) : FName;
}

// The gate for everything generated from a connection: name and routes end up in shell lines, the
// password inside quotes. The key follows the address unquoted in the key file, so it may not
// contain a blank.
bool TLinuxConf_L2TP_LAC::IsWritable() const {
  return FUnit >= 0 && IsSafeServerName(LNSAddress) && IsSafeServerName(HostName) &&
         IsSafeServerName(GetName()) && IsSafeSecret(Password) && AreSafeNetworks(Routes) &&
         IsSafeLineValue(IPsecKey) && IPsecKey.find(' ') == std::string::npos;
}

// Does no checking itself; the caller must have asked IsWritable. The results stay in
// SectionLines, SecretsLine, DialerLine and the options file, where the group collects them.
void TLinuxConf_L2TP_LAC::Generate() {
  FOptionsFile->ReloadTemplate();
  FOptionsFile->SetPath(fmt::format("etc\\l2tp\\ppp{}_options", FUnit));
  LoadTemplate("XL2TPDLACCONF", SectionLines, kConfigurationProductType);
  if (SectionLines.empty()) SectionLines.emplace_back();
  SectionLines[0] = fmt::format("[lac {}]", GetName());
  SetValue(SectionLines, "lns", LNSAddress);
  SetValue(SectionLines, "hostname", HostName);
  // The daemon passes this name to pppd, which looks up the secret under it. It must therefore
  // equal the first word of SecretsLine, which is HostName too.
  SetValue(SectionLines, "name", HostName);
  // Must follow SetPath, or the path would lack the unit. This string is also the key under which
  // AddLAC files the copy and Parse finds it again.
  OptionsFilePath = FOptionsFile->GetDevicePath();
  SetValue(SectionLines, "pppoptfile", OptionsFilePath);
  // Gives for example: gw1 * "pw" 10.0.0.1. Parse relies on exactly four words and on the last one
  // being the server address.
  SecretsLine = fmt::format("{} * \"{}\" {}", HostName, Password, LNSAddress);
  const bool ipsec = FList != nullptr && FList->UseIPsec;
  DialerLine = ipsec ? fmt::format("ppp{} {} {}", FUnit, GetName(), LNSAddress)
                     : fmt::format("ppp{} {}", FUnit, GetName());
  TLines options = FOptionsFile->Lines();
  // The separator is a blank, not "=": pppd options are written "unit 2", and ParseUnit looks for
  // that form.
  SetValue(options, "unit", std::to_string(FUnit), ' ');
  FOptionsFile->AssignLines(options);
}

void TLinuxConf_L2TP_LAC::ParseSection() {
  if (SectionLines.empty()) return;
  const TLines lines = NormalisedSection(SectionLines);
  const std::string& first = lines[0];
  // Cuts the four characters "[lac" and the closing bracket: "[lac lns3]" has 10 characters, so 5
  // are taken from position 4, " lns3", and trimmed. A bare "[lac]" gives an empty name.
  FName = first.size() > 5 ? std::string(Trim(std::string_view(first).substr(4, first.size() - 5)))
                           : std::string();
  LNSAddress = GetValue(lines, "lns");
  HostName = GetValue(lines, "hostname");
  OptionsFilePath = GetValue(lines, "pppoptfile");
}

// The last unit line with digits wins; without one the unit stays as it was, for instance as taken
// from the copy.
void TLinuxConf_L2TP_LAC::ParseUnit() {
  for (const auto& line : FOptionsFile->Lines()) {
    const std::string_view trimmed = Trim(line);
    if (!StartsWith(trimmed, "unit ")) continue;
    const std::string digits = FilterChars(trimmed, "0123456789");
    // At most nine digits are read, so the number cannot overflow an int.
    if (!digits.empty()) FUnit = StrToIntDef(digits.substr(0, 9), FUnit);
  }
}

// --- the list of connections ------------------------------------------------------------------

TLinuxConf_L2TP_LAC* TLACLNSStringList::AddLAC(std::string_view Name,
                                               std::unique_ptr<TLinuxConf_L2TP_LAC> LAC) {
  LAC->SetList(this);
  // The name has to be made before LAC is moved from. It is a string of its own, so a later change
  // of OptionsFilePath does not change the key.
  std::string name(Name.empty() ? std::string_view(LAC->OptionsFilePath) : Name);
  FItems.emplace_back(std::move(name), std::move(LAC));
  // The pointer stays valid while the list grows, since the object is held by its own pointer;
  // clearing the list ends it.
  return FItems.back().second.get();
}

TLinuxConf_L2TP_LAC* TLACLNSStringList::GetLAC(int Index) const {
  return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)].second.get() : nullptr;
}

TLinuxConf_L2TP_LAC* TLACLNSStringList::FindByName(std::string_view Name) const {
  for (const auto& [name, lac] : FItems) {
    if (SameText(name, Name)) return lac.get();
  }
  return nullptr;
}

TLinuxConf_L2TP_LAC* TLACLNSStringList::FindByUnit(int Unit) const {
  for (const auto& item : FItems) {
    if (item.second->GetUnit() == Unit) return item.second.get();
  }
  return nullptr;
}

// The last match wins, unlike the two searches above, which stop at the first. The address must
// match exactly, including case.
TLinuxConf_L2TP_LAC* TLACLNSStringList::FindByLNS(std::string_view Address) const {
  TLinuxConf_L2TP_LAC* found = nullptr;
  for (const auto& item : FItems) {
    if (item.second->LNSAddress == Address) found = item.second.get();
  }
  return found;
}

// --- the server -------------------------------------------------------------------------------

void TLinuxConf_L2TP_LNS_User::ParseSecretsLine(std::string_view Line) {
  *this = TLinuxConf_L2TP_LNS_User();
  TLines words;
  SplitQuotedWords(Line, words);
  if (words.size() != 4) return;
  UserName = words[0];
  Secret = StripQuotes(words[2]);
  Address = words[3];
}

TLinuxConf_L2TP_LNS::TLinuxConf_L2TP_LNS(TKXSetupCData* Configuration) {
  SetConfiguration(Configuration);
  FOptionsFile = AddFile("etc\\l2tp\\pppx_options", "PPPLNSOPTIONS");
  Reset();
}

// Addresses, users, routes and key stay in memory, but generation passes over them while Enabled
// is false.
void TLinuxConf_L2TP_LNS::Reset() {
  FOptionsFile->ReloadTemplate();
  Enabled = false;
}

// The caller checks LocalIP and IPRange beforehand. There is one server and hence one options
// file, so no unit is written.
void TLinuxConf_L2TP_LNS::Generate() {
  FOptionsFile->ReloadTemplate();
  LoadTemplate("XL2TPDLNSCONF", SectionLines, kConfigurationProductType);
  SetValue(SectionLines, "local ip", LocalIP);
  SetValue(SectionLines, "ip range", IPRange);
  OptionsFilePath = FOptionsFile->GetDevicePath();
  SetValue(SectionLines, "pppoptfile", OptionsFilePath);
}

void TLinuxConf_L2TP_LNS::Parse() {
  if (SectionLines.empty()) return;
  // The presence of a section is what marks the server as on; the file has no separate switch.
  Enabled = true;
  const TLines lines = NormalisedSection(SectionLines);
  LocalIP = GetValue(lines, "local ip");
  IPRange = GetValue(lines, "ip range");
  OptionsFilePath = GetValue(lines, "pppoptfile");
}

// --- the group --------------------------------------------------------------------------------

TLinuxConf_L2TP::TLinuxConf_L2TP(TKXSetupCData* Configuration, TLinuxConf* Owner,
                                 TLinuxConf_IPsec* IPsec)
    : FLNS(Configuration), FOwner(Owner), FIPsec(IPsec) {
  SetConfiguration(Configuration);
  FL2TPSecrets = AddFile("etc\\l2tp\\l2tp-secrets", "");
  FChapSecrets = AddFile("etc\\ppp\\chap-secrets", "");
  FPapSecrets = AddFile("etc\\ppp\\pap-secrets", "");
  FXl2tpdConf = AddFile("etc\\l2tp\\xl2tpd.conf", "");
  FDialerConf = AddFile("etc\\l2tp\\dialer.conf", "");
  FUpScript = AddFile("etc\\ppp\\l2tp-ip-up", "");
  FDownScript = AddFile("etc\\ppp\\l2tp-ip-down", "");
  Reset();
}

void TLinuxConf_L2TP::Reset() {
  Port = 1701;
  SetUseIPsec(false);
  for (TLinuxConfFile* file : {FL2TPSecrets, FChapSecrets, FPapSecrets, FXl2tpdConf, FDialerConf,
                               FUpScript, FDownScript}) {
    file->ReloadTemplate();
  }
  // The copies must go too, or the next Parse could attach options and units from before the
  // reset.
  FCopies.ClearLACs();
  FLACs.ClearLACs();
  FLNS.Reset();
}

// Both lists carry the switch because a connection sees it only through its list, when it builds
// its dialer line. Set it here, so that the three stay equal.
void TLinuxConf_L2TP::SetUseIPsec(bool On) {
  FUseIPsec = On;
  FCopies.UseIPsec = On;
  FLACs.UseIPsec = On;
}

// Narrower than the switch: with the switch on, but no server and no writable connection, the
// answer is still false.
bool TLinuxConf_L2TP::UsesIPsec() const {
  if (!FUseIPsec) return false;
  if (FLNS.Enabled) return true;
  // A connection that generation leaves out is not read back either: counted here, it would
  // put IPsec into the start scripts and racoon.conf for one round only.
  for (int i = 0; i < FLACs.Count(); ++i) {
    if (FLACs.GetLAC(i)->IsWritable()) return true;
  }
  return false;
}

TLinuxConf_L2TP_LAC* TLinuxConf_L2TP::AddLAC() {
  return FLACs.AddLAC("", std::make_unique<TLinuxConf_L2TP_LAC>(FConfiguration));
}

// The address "*" stands for any peer. Such a user gets a secret but no branch in the scripts,
// which need a fixed address.
bool TLinuxConf_L2TP::IsWritableUser(const TLinuxConf_L2TP_LNS_User& User) const {
  return IsSafeServerName(User.UserName) && IsSafeSecret(User.Secret) &&
         (User.Address == "*" || IsSafeIPv4(User.Address));
}

void TLinuxConf_L2TP::Generate() {
  TLines conf = {"[global]", fmt::format("port = {}", Port), "auth file = /etc/l2tp/l2tp-secrets"};
  if (FLNS.Enabled) conf.emplace_back("access control = no");
  if (UsesIPsec()) conf.emplace_back("ipsec saref = yes");
  conf.emplace_back();
  TLines secrets;
  TLines dialer;
  // Rebuilt in each run, so Parse cannot match a connection that is no longer written.
  FCopies.ClearLACs();
  if (FLNS.Enabled) {
    const bool safe = IsSafeIPv4(FLNS.LocalIP) && IsSafeLineValue(FLNS.IPRange) &&
                      FLNS.IPRange.find_first_not_of("0123456789.-") == std::string::npos;
    if (safe) {
      FLNS.Generate();
      conf.insert(conf.end(), FLNS.SectionLines.begin(), FLNS.SectionLines.end());
    } else {
      conf.push_back(LeftOutLine("L2TP server"));
    }
    for (const auto& line : FLNS.UserLines) {
      TLinuxConf_L2TP_LNS_User user;
      user.ParseSecretsLine(line);
      // An accepted line goes out exactly as stored, with its own quoting and spacing.
      secrets.push_back(IsWritableUser(user) ? line : LeftOutLine("L2TP user"));
    }
  }
  for (int i = 0; i < FLACs.Count(); ++i) {
    TLinuxConf_L2TP_LAC& lac = *FLACs.GetLAC(i);
    if (!lac.IsWritable()) {
      // Named by position, counted from 1, because the name itself may be what failed the check.
      conf.push_back(LeftOutLine(fmt::format("L2TP connection {}", i + 1)));
      continue;
    }
    lac.Generate();
    // Must come after Generate, which sets the options path that AddLAC uses as the key.
    FCopies.AddLAC("", TLinuxConf_L2TP_LAC::CreateCopy(lac));
    conf.insert(conf.end(), lac.SectionLines.begin(), lac.SectionLines.end());
    secrets.push_back(lac.SecretsLine);
    dialer.push_back(lac.DialerLine);
  }
  FXl2tpdConf->AssignLines(conf);
  FChapSecrets->AssignLines(secrets);
  FDialerConf->AssignLines(dialer);
  GenerateScripts();
  if (FIPsec != nullptr) FIPsec->Generate();
}

// Builds one if/elif chain for both scripts, clients first, then server users. The counter k holds
// the finished branches and must be raised at the end of each: it decides between "if" and "elif",
// and whether "else" and "fi" are needed at all.
void TLinuxConf_L2TP::GenerateScripts() {
  TLines up = kScriptHeader;
  TLines down = kScriptHeader;
  int k = 0;
  auto condition = [&](const std::string& Test) {
    const std::string line = fmt::format("{} {}; then", k == 0 ? "if" : "elif", Test);
    up.push_back(line);
    down.push_back(line);
  };
  for (int i = 0; i < FLACs.Count(); ++i) {
    const TLinuxConf_L2TP_LAC& lac = *FLACs.GetLAC(i);
    if (!lac.IsWritable()) continue;
    // A client is known by its fixed interface, unit 2 giving "ppp2"; a server user is known by
    // the peer address instead.
    condition(fmt::format("[ \"$1\" = \"ppp{}\" ]", lac.GetUnit()));
    up.push_back(
        fmt::format("{}logger \"L2TP LAC up: if = $1,Local IP = $4,Peer IP = $5\"", kIndent));
    down.push_back(
        fmt::format("{}logger \"L2TP LAC down: if = $1,Local IP = $4,Peer IP = $5\"", kIndent));
    for (const auto& network : SplitDelimited(lac.Routes, ',')) {
      // ParseUpScript reads the routes back from lines starting with "/sbin/ip", so a change of
      // this form has to be made there as well.
      up.push_back(fmt::format("{}/sbin/ip route add {} via $5", kIndent, network));
      down.push_back(
          fmt::format("{}/bin/echo \"d {}\" > /etc/l2tp/l2tp-control", kIndent, lac.GetName()));
    }
    ++k;
  }
  if (FLNS.Enabled) {
    const bool firewall = FOwner != nullptr &&
                          FOwner->GetFirewallScript()->GetMode() == TLinuxConfFile::kModeAutomatic;
    TLines services;
    // Fetched once for all users, and only when the firewall script is in automatic mode.
    if (firewall && FOwner->GetSetupData() != nullptr) {
      std::string text;
      GetWanServices(*FOwner->GetSetupData(), text);
      services = SplitLines(text);
    }
    for (const auto& line : FLNS.UserLines) {
      TLinuxConf_L2TP_LNS_User user;
      user.ParseSecretsLine(line);
      if (user.Address.empty() || user.Address == "*" || !IsWritableUser(user)) continue;
      condition(fmt::format("[ \"$5\" = \"{}\" ]", user.Address));
      up.push_back(
          fmt::format("{}logger \"L2TP LNS up: if = $1,Local IP = $4,Peer IP = $5\"", kIndent));
      for (const auto& network : SplitDelimited(FLNS.GetUserRoutes(user.Address), ',')) {
        up.push_back(IsSafeIPv4WithPrefix(network)
                         ? fmt::format("{}/sbin/ip route add {} via $5", kIndent, network)
                         : kIndent + LeftOutLine("L2TP user route"));
      }
      // Besides logging, this gives the branch a command; the shell rejects a branch that holds
      // none, and without firewall rules nothing else follows here.
      down.push_back(
          fmt::format("{}logger \"L2TP LNS down: if = $1,Local IP = $4,Peer IP = $5\"", kIndent));
      if (firewall) {
        const std::string name = user.GetInterfaceName();
        const TLinuxConf_Network1& net = FOwner->Network();
        const bool logging = net.FirewallLogging;
        FRules.Clear();
        FRules.SetIndent(kIndent);
        if (IndexOfText(net.ManagementInterfaces, name) >= 0) {
          // The rule is set once and written twice, with "A" into the up script and "D" into the
          // down script, so what a link adds on start is taken out again at its end.
          FRules.SetRule(logging, "$1", "$5", "", "", "L2TP LNS", "", "A");
          FRules.WriteSSHRules(up);
          FRules.WriteSSHRulesAs(down, "D");
        }
        for (const auto& service : services) {
          const TLines fields = SplitDelimited(service, ';');
          // Fields 3 and 4 are read below, hence at least five are needed; field 0 selects the
          // services of this user's interface.
          if (fields.size() < 5 || fields[0] != name) continue;
          FRules.SetRule(logging, "$1", "$5", "", fields[3], "L2TP LNS", fields[4], "A");
          FRules.WriteServiceRules(up);
          FRules.WriteServiceRulesAs(down, "D");
        }
      }
      ++k;
    }
  }
  if (k > 0) {
    up.emplace_back("else");
    down.emplace_back("else");
  }
  // With no branch written this line stands alone and runs for every link; otherwise it is the
  // "else" part.
  up.push_back(fmt::format("{}logger \"L2TP LAC | LNS up:$1,$2,$3,$4,$5,$6\"", kIndent));
  down.push_back(fmt::format("{}logger \"L2TP LAC | LNS down:$1,$2,$3,$4,$5,$6\"", kIndent));
  if (k > 0) {
    up.emplace_back("fi");
    down.emplace_back("fi");
  }
  FUpScript->AssignLines(up);
  FDownScript->AssignLines(down);
}

// One "address key" line per connection, and "*" as the address for the server, whose peers are
// not known beforehand. Parse takes the lines apart in the same form.
void TLinuxConf_L2TP::WritePreSharedKeys(TLines& Lines) const {
  if (!UsesIPsec()) return;
  for (int i = 0; i < FLACs.Count(); ++i) {
    const TLinuxConf_L2TP_LAC& lac = *FLACs.GetLAC(i);
    if (lac.IsWritable()) Lines.push_back(fmt::format("{} {}", lac.LNSAddress, lac.IPsecKey));
  }
  if (FLNS.Enabled && IsSafeLineValue(FLNS.IPsecKey)) {
    Lines.push_back(fmt::format("* {}", FLNS.IPsecKey));
  }
}

void TLinuxConf_L2TP::WriteRacoonSections(TLines& Lines) const {
  if (!UsesIPsec()) return;
  TLines section;
  for (int i = 0; i < FLACs.Count(); ++i) {
    const TLinuxConf_L2TP_LAC& lac = *FLACs.GetLAC(i);
    if (!lac.IsWritable()) continue;
    LoadTemplate("RACOONCONF_LAC", section, kConfigurationProductType);
    Lines.emplace_back();
    // The placeholder must be spelled exactly as in the template, or the address is not filled in.
    for (const auto& line : section)
      Lines.push_back(ReplaceAll(line, "LNS-AADRESS", lac.LNSAddress));
  }
  if (FLNS.Enabled) {
    LoadTemplate("RACOONCONF_LNS", section, kConfigurationProductType);
    Lines.emplace_back();
    Lines.insert(Lines.end(), section.begin(), section.end());
  }
  // Added once, after all peers. Parse takes the text "sainfo anonymous" in racoon.conf as the
  // sign that IPsec is on.
  LoadTemplate("RACOONCONF_SAINFO", section, kConfigurationProductType);
  Lines.emplace_back();
  Lines.insert(Lines.end(), section.begin(), section.end());
}

void TLinuxConf_L2TP::WriteIPsecPolicies(TLines& Lines, bool Up) const {
  if (!UsesIPsec()) return;
  for (int i = 0; i < FLACs.Count(); ++i) {
    const TLinuxConf_L2TP_LAC& lac = *FLACs.GetLAC(i);
    // A host name would not do here: setkey takes addresses.
    if (!lac.IsWritable() || !IsSafeIPv4(lac.LNSAddress)) continue;
    const std::string& a = lac.LNSAddress;
    Lines.push_back(fmt::format("{}# LAC {}", kIndent, lac.GetUnit()));
    // Removes the existing ESP associations with this server in both directions before the
    // policies are changed.
    Lines.push_back(
        fmt::format("{}/bin/echo \"deleteall $2 {} esp\" | /usr/sbin/setkey -c", kIndent, a));
    Lines.push_back(
        fmt::format("{}/bin/echo \"deleteall {} $2 esp\" | /usr/sbin/setkey -c", kIndent, a));
    // A list chosen by a condition must outlive the loop: an initializer list made inside the
    // condition would not.
    static constexpr std::array<const char*, 2> kCommands = {"spddelete", "spdadd"};
    // Up runs both commands, so an old policy is deleted before the same one is added; down takes
    // only the first, "spddelete". Each command is written for both directions, with the addresses
    // swapped.
    for (const char* command : std::span(kCommands.data(), Up ? 2 : 1)) {
      Lines.push_back(
          fmt::format("{}/bin/echo \"{} $2/32 {}/32 udp -P out ipsec esp/transport//require;\" | "
                      "/usr/sbin/setkey -c",
                      kIndent, command, a));
      Lines.push_back(
          fmt::format("{}/bin/echo \"{} {}/32 $2/32 udp -P in ipsec esp/transport//require;\" | "
                      "/usr/sbin/setkey -c",
                      kIndent, command, a));
    }
    Lines.emplace_back();
  }
}

// The order matters: secrets and keys are assigned by server address, so the sections come first;
// UsesIPsec needs the finished connections; the up script finds connections by unit and comes
// last.
void TLinuxConf_L2TP::Parse() {
  const TLines& lines = FXl2tpdConf->Lines();
  std::vector<size_t> starts;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = Trim(lines[i]);
    if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') starts.push_back(i);
  }
  // The end of the file closes the last section. Headers at 0, 4 and 10 in 15 lines give 0, 4, 10,
  // 15 and so three sections; with no header the loop below does not run. Lines before the first
  // header are ignored.
  starts.push_back(lines.size());
  FLACs.ClearLACs();
  for (size_t s = 0; s + 1 < starts.size(); ++s) {
    const TLines section(lines.begin() + static_cast<std::ptrdiff_t>(starts[s]),
                         lines.begin() + static_cast<std::ptrdiff_t>(starts[s + 1]));
    const std::string_view head = Trim(section[0]);
    if (head == "[global]") {
      TLines global = section;
      for (auto& line : global) line = ReplaceAll(line, " = ", "=");
      Port = StrToIntDef(GetValue(global, "port"), 1701);
    } else if (StartsWith(head, "[lns ")) {
      FLNS.SectionLines = section;
      FLNS.Parse();
    } else if (StartsWith(head, "[lac ")) {
      auto lac = std::make_unique<TLinuxConf_L2TP_LAC>(FConfiguration);
      lac->Port = Port;
      lac->SectionLines = section;
      lac->ParseSection();
      // The options path in the section leads to the copy, which supplies options and unit.
      // Without a match the connection keeps the template options from its constructor.
      if (const TLinuxConf_L2TP_LAC* copy = FCopies.FindByName(lac->OptionsFilePath)) {
        lac->GetOptionsFile()->SetPath(copy->GetOptionsFile()->GetPath());
        lac->GetOptionsFile()->AssignLines(copy->GetOptionsFile()->Lines());
        lac->OptionsFilePath = copy->OptionsFilePath;
        lac->SetUnit(copy->GetUnit());
        lac->Routes = copy->Routes;
      }
      // Only now, since it reads the options lines that the copy may just have replaced.
      lac->ParseUnit();
      FLACs.AddLAC("", std::move(lac));
    }
  }

  FLNS.UserLines.clear();
  for (const auto& line : FChapSecrets->Lines()) {
    TLines words;
    SplitQuotedWords(line, words);
    if (words.size() != 4) continue;
    // A fourth word equal to a connection's server address makes the line that connection's
    // password; any other four-word line belongs to a server user.
    if (TLinuxConf_L2TP_LAC* lac = FLACs.FindByLNS(words[3])) {
      lac->Password = StripQuotes(words[2]);
    } else {
      FLNS.UserLines.push_back(line);
    }
  }

  const std::string racoon =
      FIPsec != nullptr ? LowerCase(FIPsec->GetRacoonConf()->GetText()) : std::string();
  // The switch is derived from racoon.conf, compared in lower case. Without an IPsec object the
  // text is empty and the switch goes off.
  SetUseIPsec(racoon.find("sainfo anonymous") != std::string::npos);

  if (UsesIPsec() && FIPsec != nullptr) {
    FLNS.IPsecKey.clear();
    for (const auto& line : FIPsec->GetPskFile()->Lines()) {
      std::string_view text = line;
      // On an empty or blank line the search finds nothing, and the minimum limits the cut to the
      // whole text; the line is then skipped for lack of a blank.
      text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
      const size_t blank = text.find(' ');
      if (blank == std::string_view::npos) continue;
      const std::string_view first = text.substr(0, blank);
      const std::string rest(text.substr(blank + 1));
      if (first == "*") {
        FLNS.IPsecKey = rest;
        continue;
      }
      // Every connection to this address gets the key, not just the first.
      for (int i = 0; i < FLACs.Count(); ++i) {
        if (FLACs.GetLAC(i)->LNSAddress == first) FLACs.GetLAC(i)->IPsecKey = rest;
      }
    }
  }
  ParseUpScript();
}

// Walks the script with one current target, a connection or a user address, which each condition
// line sets anew and the route lines below it fill.
void TLinuxConf_L2TP::ParseUpScript() {
  // Routes are appended further down, so old ones must go first or they would appear twice.
  for (int i = 0; i < FLACs.Count(); ++i) FLACs.GetLAC(i)->Routes.clear();
  FLNS.UserRoutes.clear();
  TLinuxConf_L2TP_LAC* lac = nullptr;
  std::string user;
  for (const auto& raw : FUpScript->Lines()) {
    const std::string line = LowerCase(Trim(raw));
    if (StartsWith(line, "if") || StartsWith(line, "elif")) {
      lac = nullptr;
      user.clear();
      const size_t ppp = line.find("\"ppp");
      if (ppp != std::string::npos) {
        // Skips the quote and "ppp", four characters: "ppp12" in quotes yields 12. A missing or
        // unreadable number becomes 0, which selects no connection.
        const size_t from = ppp + 4;
        const size_t to = line.find('"', from);
        const int unit =
            StrToIntDef(line.substr(from, to == std::string::npos ? to : to - from), 0);
        if (unit > 0) lac = FLACs.FindByUnit(unit);
      }
      if (lac == nullptr) {
        const size_t eq = line.find('=');
        const size_t open = eq == std::string::npos ? eq : line.find('"', eq);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) user = line.substr(open + 1, close - open - 1);
      }
      continue;
    }
    if (!StartsWith(line, "/sbin/ip")) continue;
    const std::string network = FirstValidAddress(line, ' ', 4);
    if (network.empty()) continue;
    if (lac != nullptr) {
      lac->Routes = lac->Routes.empty() ? network : lac->Routes + "," + network;
    } else if (!user.empty()) {
      const std::string old = GetValue(FLNS.UserRoutes, user);
      SetValue(FLNS.UserRoutes, user, old.empty() ? network : old + "," + network);
    }
  }
}

}  // namespace qor
