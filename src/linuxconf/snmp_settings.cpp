#include "linuxconf/snmp_settings.h"

#include <fmt/format.h>

#include "foundation/text_utils.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/safe_values.h"

namespace qor {

namespace {

constexpr char kSnmpBlank = ' ';
constexpr std::string_view kTrapSink = "trap2sink";

// One word as the agent reads it, and the text it was read from.
struct TAgentWord {
  std::string Value;
  std::string Text;
};

bool IsAgentBlank(char C) {
  return C == kSnmpBlank || C == '\t';
}

// The agent's words: one that starts with a double or single quote runs to the matching quote,
// any other to the next blank; a backslash takes the next character as it is.
std::vector<TAgentWord> AgentWords(std::string_view Text) {
  std::vector<TAgentWord> words;
  size_t at = 0;
  while (true) {
    while (at < Text.size() && IsAgentBlank(Text[at])) ++at;
    if (at >= Text.size()) break;
    const size_t start = at;
    TAgentWord word;
    const char quote = Text[at] == '"' || Text[at] == '\'' ? Text[at] : '\0';
    if (quote != '\0') ++at;
    while (at < Text.size() && (quote != '\0' ? Text[at] != quote : !IsAgentBlank(Text[at]))) {
      if (Text[at] == '\\' && at + 1 < Text.size()) ++at;
      word.Value += Text[at++];
    }
    if (quote != '\0' && at < Text.size()) ++at;
    word.Text = std::string(Text.substr(start, at - start));
    words.push_back(std::move(word));
  }
  return words;
}

// A word in double quotes that the agent and SplitTrapSinkLine read back as Value.
std::string EscapedAgentWord(std::string_view Value) {
  std::string word = "\"";
  for (char c : Value) {
    if (c == '"' || c == '\\') word += '\\';
    word += c;
  }
  return word + "\"";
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
TAgentWord CommunityOf(const TLines& Lines) {
  std::string community = GetValue(Lines, "rocommunity", kSnmpBlank);
  if (community.empty()) community = GetValue(Lines, "rwcommunity", kSnmpBlank);
  std::vector<TAgentWord> words = AgentWords(community);
  return words.empty() ? TAgentWord() : std::move(words.front());
}

// Value: each sink's TrapSinkLine; Text: its host and community words as the line holds them.
std::vector<TAgentWord> TrapSinksOf(const TLines& Lines) {
  std::vector<TAgentWord> sinks;
  for (const auto& line : Lines) {
    std::string_view text = Trim(line);
    if (text.substr(0, kTrapSink.size()) != kTrapSink) continue;
    const std::vector<TAgentWord> words = AgentWords(text);
    if (words.size() > 2 && !words[1].Value.empty()) {
      sinks.push_back({TrapSinkLine(words[1].Value, words[2].Value),
                       words[1].Text + kSnmpBlank + words[2].Text});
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

std::string TrapSinkLine(std::string_view Host, std::string_view Community) {
  return EscapedAgentWord(Host) + kSnmpBlank + EscapedAgentWord(Community);
}

bool SplitTrapSinkLine(std::string_view Line, std::string& Host, std::string& Community) {
  std::vector<TAgentWord> words = AgentWords(Line);
  if (words.size() != 2) return false;
  Host = std::move(words[0].Value);
  Community = std::move(words[1].Value);
  return true;
}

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
  TAgentWord community = CommunityOf(lines);
  std::vector<TAgentWord> sinks = TrapSinksOf(lines);
  if (!Enabled) {
    // A disabled agent keeps its settings in commented lines.
    const TLines commented = CommentedSettings(lines);
    if (Location.empty()) Location = GetValue(commented, "syslocation", kSnmpBlank);
    if (Contact.empty()) Contact = GetValue(commented, "syscontact", kSnmpBlank);
    if (community.Value.empty()) community = CommunityOf(commented);
    if (sinks.empty()) sinks = TrapSinksOf(commented);
  }
  Community = community.Value;
  FReadCommunities = {{community.Value, community.Text}};
  TrapSinks.clear();
  FReadTrapSinks.clear();
  for (TAgentWord& sink : sinks) {
    TrapSinks.push_back(sink.Value);
    FReadTrapSinks.push_back({std::move(sink.Value), std::move(sink.Text)});
  }
}

std::string TLinuxConf_SNMP::ReadWords(const std::vector<TReadValue>& Read,
                                       const std::string& Value) const {
  for (const TReadValue& read : Read) {
    if (read.Value == Value && IsSafeLineValue(read.Words)) return read.Words;
  }
  return {};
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
    // agent, its extension commands (run as root) included. One the generator's own form cannot
    // hold goes in the words the file held: the agent reads them as it did before.
    const std::string read = ReadWords(FReadCommunities, Community);
    conf.push_back(IsSafeAgentWord(Community) ? "rocommunity " + AgentWord(Community)
                   : !read.empty()            ? "rocommunity " + read
                                              : LeftOutLine("rocommunity"));
  }
  conf.emplace_back();
  conf.emplace_back("disk /");
  conf.emplace_back();
  for (const auto& sink : TrapSinks) {
    std::string host;
    std::string community;
    if (!SplitTrapSinkLine(sink, host, community)) continue;
    const std::string read = ReadWords(FReadTrapSinks, TrapSinkLine(host, community));
    if (IsSafeAgentWord(host) && IsSafeAgentWord(community)) {
      conf.push_back(fmt::format("{} {} {}", kTrapSink, AgentWord(host), AgentWord(community)));
    } else if (!read.empty()) {
      conf.push_back(fmt::format("{} {}", kTrapSink, read));
    } else {
      conf.push_back(LeftOutLine(kTrapSink));
    }
  }
  FConfFile->AssignLines(conf);
}

}  // namespace qor
