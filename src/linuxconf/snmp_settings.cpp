#include "linuxconf/snmp_settings.h"

#include <fmt/format.h>

#include "foundation/text_utils.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/script_text.h"

namespace qor {

namespace {

constexpr char kSnmpBlank = ' ';
constexpr std::string_view kTrapSink = "trap2sink";

// Words split at blanks, double quotes grouping and removed.
TLines PlainWords(std::string_view Text) {
  TLines words;
  SplitQuotedWords(Text, words);
  for (auto& word : words) word = StripQuotes(word);
  return words;
}

// A word the agent must read as one: quoted when it is empty or holds a blank.
std::string AgentWord(const std::string& Word) {
  if (!Word.empty() && Word.find(kSnmpBlank) == std::string::npos) return Word;
  return "\"" + Word + "\"";
}

// A word whose quoting the agent's reader cannot get wrong.
bool IsSafeAgentWord(const std::string& Word) {
  return IsSafeLineValue(Word) && Word.find_first_of("\"\\\t") == std::string::npos;
}

// The setting lines that disabling commented out: "#" directly followed by the setting.
TLines CommentedSettings(const TLines& Lines) {
  TLines settings;
  for (const auto& line : Lines) {
    std::string_view text = Trim(line);
    if (text.size() > 1 && text[0] == '#' && text[1] != '#' && text[1] != kSnmpBlank) {
      settings.emplace_back(text.substr(1));
    }
  }
  return settings;
}

// The community word of the first read-only (else read-write) line.
std::string CommunityOf(const TLines& Lines) {
  std::string community = GetValue(Lines, "rocommunity", kSnmpBlank);
  if (community.empty()) community = GetValue(Lines, "rwcommunity", kSnmpBlank);
  const TLines words = PlainWords(community);
  return words.empty() ? std::string() : words.front();
}

TLines TrapSinksOf(const TLines& Lines) {
  TLines sinks;
  for (const auto& line : Lines) {
    std::string_view text = Trim(line);
    if (text.substr(0, kTrapSink.size()) != kTrapSink) continue;
    const TLines words = PlainWords(text);
    if (words.size() > 2 && !words[1].empty()) {
      sinks.push_back(fmt::format("\"{}\" \"{}\"", words[1], words[2]));
    }
  }
  return sinks;
}

// "Name Value" when the value stays on its line, else the comment that stands for it.
std::string SettingLine(std::string_view Name, const std::string& Value) {
  return IsSafeLineValue(Value) ? std::string(Name) + kSnmpBlank + Value : LeftOutLine(Name);
}

void CommentOutSettings(TLinuxConfFile& File) {
  for (auto& line : File.Lines()) {
    std::string_view text = Trim(line);
    if (!text.empty() && text[0] != '#') line = "#" + std::string(text);
  }
  File.SetModified(true);
}

}  // namespace

TLinuxConf_SNMP::TLinuxConf_SNMP(TLinuxConf& Owner) : FOwner(Owner) {
  TLinuxConfFileList& files = *Owner.GetFileList();
  FConfFile = files.Add("etc\\snmp\\snmpd.conf", "SNMPDCONF", Owner.GetConfiguration());
  FDefaultsFile = files.Add("etc\\default\\snmpd", "SNMPD", Owner.GetConfiguration());
}

TLinuxConf_SNMP::~TLinuxConf_SNMP() = default;

void TLinuxConf_SNMP::Clear() {
  ManagerNetblocks.clear();
  AgentInterface.clear();
  Enabled = false;
}

std::string TLinuxConf_SNMP::GetManagerNetblocks() const {
  return Join(ManagerNetblocks, ",");
}

void TLinuxConf_SNMP::SetManagerNetblocks(std::string_view Text) {
  ManagerNetblocks = SplitDelimited(Text, ',');
}

void TLinuxConf_SNMP::Parse() {
  Enabled = !Trim(GetValue(FDefaultsFile->Lines(), "SNMPDRUN")).empty();
  const TLines& lines = FConfFile->Lines();
  Location = GetValue(lines, "syslocation", kSnmpBlank);
  Contact = GetValue(lines, "syscontact", kSnmpBlank);
  Community = CommunityOf(lines);
  TrapSinks = TrapSinksOf(lines);
  if (Enabled) return;
  // A disabled agent keeps its settings in commented lines.
  const TLines commented = CommentedSettings(lines);
  if (Location.empty()) Location = GetValue(commented, "syslocation", kSnmpBlank);
  if (Contact.empty()) Contact = GetValue(commented, "syscontact", kSnmpBlank);
  if (Community.empty()) Community = CommunityOf(commented);
  if (TrapSinks.empty()) TrapSinks = TrapSinksOf(commented);
}

void TLinuxConf_SNMP::Generate() {
  if (!Enabled) {
    CommentOutSettings(*FDefaultsFile);
    CommentOutSettings(*FConfFile);
    return;
  }
  TLines defaults = {"SNMPDRUN=yes"};
  std::string address = std::string(Trim(FOwner.GetInterfaceHostAddress(AgentInterface)));
  if (!address.empty() && !IsSafeIPv4(address)) {
    defaults.push_back(LeftOutLine("SNMP agent address"));
    address.clear();
  }
  defaults.push_back(fmt::format("SNMPDOPTS='-Lsd -p /var/run/snmpd.pid{}'",
                                 address.empty() ? std::string() : " " + address));
  FDefaultsFile->AssignLines(defaults);

  TLines conf = {"master agentx"};
  if (!Location.empty() || !Contact.empty()) {
    conf.emplace_back();
    if (!Location.empty()) conf.push_back(SettingLine("syslocation", Location));
    if (!Contact.empty()) conf.push_back(SettingLine("syscontact", Contact));
  }
  if (!Community.empty()) {
    conf.emplace_back();
    // Read access only: a write community would let every manager that reads change the
    // agent, its extension commands (run as root) included.
    conf.push_back(IsSafeAgentWord(Community) ? "rocommunity " + AgentWord(Community)
                                              : LeftOutLine("rocommunity"));
  }
  conf.emplace_back();
  conf.emplace_back("disk /");
  conf.emplace_back();
  for (const auto& sink : TrapSinks) {
    const TLines words = PlainWords(sink);
    if (words.size() < 2) continue;
    if (IsSafeAgentWord(words[0]) && IsSafeAgentWord(words[1])) {
      conf.push_back(fmt::format("{} {} {}", kTrapSink, AgentWord(words[0]), AgentWord(words[1])));
    } else {
      conf.push_back(LeftOutLine(kTrapSink));
    }
  }
  FConfFile->AssignLines(conf);
}

}  // namespace qor
