// The root's own device files: the NTP daemon's configuration and defaults, the GPS file and the
// modem files of the two SIM cards.

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "foundation/text_utils.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/script_text.h"
#include "model/general_settings.h"

namespace qor {

namespace {

// Goes out only behind "#PIN=", when a SIM has no PIN, so the value is never in force.
constexpr std::string_view kPlaceholderPIN = "7319";

// An ntp.conf line of plain words ("server host burst iburst", "fudge 127.127.1.0 stratum 10"):
// the daemon runs as root, so nothing but names, numbers and options gets through.
bool IsSafeNTPLine(std::string_view Line) {
  TLines words;
  for (auto& word : SplitDelimited(Line, ' ')) {
    // Runs of blanks give empty words; dropping them keeps "server  host" as good as "server
    // host".
    if (!word.empty()) words.push_back(std::move(word));
  }
  for (const auto& word : words) {
    // Option words such as "-4" are judged by what follows the dash. Any other character outside a
    // name, a quote or semicolon for instance, condemns the whole line.
    if (!IsSafeServerName(word) && !(word.size() > 1 && word[0] == '-' &&
                                     IsSafeServerName(std::string_view(word).substr(1)))) {
      return false;
    }
  }
  return true;
}

// A server line without its host: ntpd reports a syntax error for it and reads on, so it goes
// out as it stands, though it names no server and does not read back.
bool IsBareServerLine(std::string_view Line) {
  return Line == "server";
}

bool AnyWritten(const TLines& Lines, bool LocalClock) {
  return std::any_of(Lines.begin(), Lines.end(), [LocalClock](const std::string& line) {
    return IsWrittenNTPLine(line, LocalClock);
  });
}

// Second word of a line split at blanks; empty when it has none.
std::string SecondWord(std::string_view Line) {
  // Blank runs count as one separator, so "server  ntp.example iburst" still gives "ntp.example".
  TLines words;
  for (auto& word : SplitDelimited(Line, ' ')) {
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words.size() > 1 ? words[1] : std::string();
}

// The first line holding Key (compared as lower case), from the key on, quotes removed; nullopt
// when there is none.
std::optional<std::string> ChatTail(const TLines& Lines, std::string_view Key) {
  for (const auto& line : Lines) {
    std::string lower = LowerCase(line);
    // Key must be lower case, because it is searched in the lowered copy. The position found there
    // is then used on the original line, so the value keeps its own case.
    size_t at = lower.find(Key);
    if (at != std::string::npos) return StripQuotes(std::string_view(line).substr(at));
  }
  return std::nullopt;
}

void ReplaceEvery(TLines& Lines, std::string_view From, std::string_view To) {
  // A template without an APN yields an empty From; there is nothing to look for then, and the
  // lines stay as they are.
  if (From.empty()) return;
  for (auto& line : Lines) line = ReplaceAll(line, From, To);
}

// Index of the first line holding Part ignoring case; -1 when none.
int FindLineNoCase(const TLines& Lines, std::string_view Part) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (ContainsNoCase(Lines[i], Part)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool IsWrittenNTPLine(const std::string& Line, bool LocalClock) {
  if (!IsSafeNTPLine(Line)) return false;
  const bool local = StartsWith(Line, "server 127.") || StartsWith(Line, "fudge ");
  return LocalClock ? local : StartsWith(Line, "server ") && !local;
}

// --- NTP --------------------------------------------------------------------------------------

bool WritesNTPLocalClock(const TLinuxConf_NTP& NTP) {
  return NTP.LocalClockOn && AnyWritten(NTP.LocalClockLines, true);
}

bool WritesNTPServers(const TLinuxConf_NTP& NTP) {
  return NTP.ServersOn && AnyWritten(NTP.ServerLines, false);
}

// ntp.conf is built from nothing on each run, so lines added to it by other means are lost,
// whereas the defaults file is edited key by key and keeps its other lines.
void TLinuxConf::GenerateNTPFiles() {
  TLinuxConf_NTP& ntp = *FNTP;
  TLines conf = {"# /etc/ntp.conf, configuration for ntpd",
                 "",
                 "# Basic config from https://www.team-cymru.com/secure-ntp-template",
                 "# by default act only as a basic NTP client",
                 "restrict -4 default nomodify nopeer noquery notrap",
                 "restrict -6 default nomodify nopeer noquery notrap",
                 "# allow NTP messages from the loopback address, useful for debugging",
                 "restrict 127.0.0.1",
                 "restrict ::1",
                 ""};
  // An empty list writes neither heading nor blank line. A refused line leaves a comment in its
  // place, which starts with neither "server " nor "fudge " and so is not read back.
  auto addLines = [&conf](std::string_view Comment, const TLines& Lines, bool LocalClock) {
    if (Lines.empty()) return;
    conf.emplace_back(Comment);
    for (const auto& line : Lines) {
      const bool written = IsWrittenNTPLine(line, LocalClock) || IsBareServerLine(line);
      conf.push_back(written ? line : LeftOutLine("NTP line"));
    }
    conf.emplace_back();
  };
  // The lists alone decide what ntp.conf holds; the two switches count only for the defaults file
  // below.
  addLines("# Provide services from local clock to LAN", ntp.LocalClockLines, true);
  addLines("# Sync with server", ntp.ServerLines, false);
  // What the daemon is told to do follows the lines it gets that read back: none left out, and
  // no line without a host, counts.
  const bool servers = WritesNTPServers(ntp);
  const bool localClock = WritesNTPLocalClock(ntp);
  conf.emplace_back("driftfile /etc/ntp.drift");
  GetRootFile(rfNTPConf)->AssignLines(conf);

  // The defaults file is read by a shell: only safe host names and options go into its quotes.
  TLines defaults = GetRootFile(rfNTPD)->Lines();
  // Two quote characters and not an empty text: SetValue drops the line of an empty value, and the
  // key should stay, cleared of earlier hosts, when no server is written.
  SetValue(defaults, "NTPSERVERS", "\"\"");
  if (servers) {
    TLines hosts;
    for (const auto& line : ntp.ServerLines) {
      std::string host = SecondWord(line);
      // The line check also lets words with a leading dash through, so the second word has to pass
      // as a host name by itself before it enters the shell value.
      if (IsSafeServerName(host) && IsWrittenNTPLine(line, false)) hosts.push_back(host);
    }
    SetValue(defaults, "NTPSERVERS", "\"" + Join(hosts, " ") + "\"");
    SetValue(defaults, "NTPDATE", "yes");
  } else {
    SetValue(defaults, "NTPDATE", "no");
  }
  TLines options;
  SplitQuotedWords(ntp.StartupOptions, options);
  std::string further;
  for (const auto& option : options) {
    // Options that fail are dropped without a trace in the file. A single quote is refused as
    // well, although the value stands in double quotes.
    if (IsSafeShellQuoted(option) && option.find('\'') == std::string::npos)
      further += " " + option;
  }
  // A timeout of 5 with the options " -b -s" gives "-t 5 -b -s", which ParseNTPFiles splits into
  // the same timeout and options again.
  SetValue(defaults, "NTPDATE_OPTS", fmt::format("\"-t {}{}\"", ntp.StartupTimeout, further));
  // A local clock alone is enough to run the daemon, while NTPDATE above stays "no" because there
  // is no server to ask at start-up.
  SetValue(defaults, "NTPD", localClock || servers ? "yes" : "no");
  GetRootFile(rfNTPD)->AssignLines(defaults);
  FNetwork->GenerateHosts();
}

void TLinuxConf::ParseNTPFiles() {
  TLinuxConf_NTP& ntp = *FNTP;
  const TLines& conf = GetRootFile(rfNTPConf)->Lines();
  // An empty file says nothing about the settings, so the present ones stay; otherwise both lists
  // are replaced and the switches follow from them.
  if (!conf.empty()) {
    ntp.LocalClockLines.clear();
    ntp.ServerLines.clear();
    for (const auto& line : conf) {
      if (StartsWith(line, "server ")) {
        (StartsWith(line, "server 127.") ? ntp.LocalClockLines : ntp.ServerLines).push_back(line);
      } else if (StartsWith(line, "fudge ")) {
        ntp.LocalClockLines.push_back(line);
      }
    }
    ntp.LocalClockOn = !ntp.LocalClockLines.empty();
    ntp.ServersOn = !ntp.ServerLines.empty();
  }
  const TLines& defaults = GetRootFile(rfNTPD)->Lines();
  std::string options = GetValue(defaults, "NTPDATE_OPTS");
  // Leaves before anything is cleared: without NTPDATE_OPTS the present timeout and options
  // remain.
  if (defaults.empty() || options.empty()) return;
  // The enclosing quotes go first, so that the words between them are split one by one.
  if (options.front() == '"') {
    options.erase(0, 1);
    if (!options.empty() && options.back() == '"') options.pop_back();
  }
  TLines words;
  SplitQuotedWords(options, words);
  ntp.StartupOptions.clear();
  ntp.StartupTimeout = 5;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-t") {
      // A "-t" at the end or with a value that is no number falls back to 5. The extra step skips
      // the value, which would otherwise land among the options.
      ntp.StartupTimeout = i + 1 < words.size() ? StrToIntDef(words[i + 1], 5) : 5;
      ++i;
    } else {
      ntp.StartupOptions += " " + words[i];
    }
  }
}

// --- GPS --------------------------------------------------------------------------------------

void TLinuxConf::GenerateGPSConf() {
  TLinuxConfFile* file = GetRootFile(rfGPSConf);
  TKXSetupData* config = GetSetupData();
  // Without setup data GPS counts as switched off, and the file then has no PORT line.
  if (config == nullptr || config->GetGeneralConf().EnableGPS != 1) {
    file->AssignLines({"GPSENABLED=no"});
    return;
  }
  static constexpr const char* kModemGateway[4] = {"Optical", "-", "C4-RS485", "C1"};
  static constexpr const char* kOther[4] = {"Optical", "3-RS232", "5-RS422", "-"};
  const uint8_t type = config->GetProductType();
  const bool modemGateway = type == 2 || type == 5 || type == 6;
  const uint8_t code = config->GetGeneralConf().GetGPSPort();
  // The same code names different ports by product: code 2 is "C4-RS485" for type 5 but "5-RS422"
  // for type 1. Codes from 4 up lie outside the tables and give "-", as do the gaps within them.
  const char* port = code < 4 ? (modemGateway ? kModemGateway : kOther)[code] : "-";
  file->AssignLines({"GPSENABLED=yes", fmt::format("PORT={}", port)});
}

// --- modem files ------------------------------------------------------------------------------

std::string TLinuxConf::GetChatAPN(const TLines& Lines) {
  // From cgdcont=1,IP,my.apn the item at index 2, counted from 0, is "my.apn". Without such a line
  // the APN is empty, which the generators take as a SIM not set up.
  auto tail = ChatTail(Lines, "cgdcont");
  return tail ? GetDelimitedItem(*tail, 2, ',') : std::string();
}

std::string TLinuxConf::GetChatPIN(const TLines& Lines) {
  auto tail = ChatTail(Lines, "at+cpin");
  return tail ? std::string(Trim(GetDelimitedItem(*tail, 1, '='))) : std::string();
}

uint8_t TLinuxConf::GetChatNetworkMode(const TLines& Lines) {
  auto tail = ChatTail(Lines, "at+ws46=");
  if (!tail) return 25;
  const int32_t mode = StrToIntDef(Trim(GetDelimitedItem(*tail, 1, '=')), 25);
  // Only 12, 22 and 25 ever come out; a missing line, a text that is no number or any other mode
  // becomes 25.
  return mode == 12 || mode == 22 ? static_cast<uint8_t>(mode) : 25;
}

std::string TLinuxConf::GetChatOperator(const TLines& Lines) {
  auto tail = ChatTail(Lines, "at+cops=");
  // at+cops=1,2,12345 gives "12345"; the automatic form at+cops=0 has no item at that place.
  return tail ? std::string(Trim(GetDelimitedItem(*tail, 2, ','))) : std::string();
}

bool TLinuxConf::HasChatQoS(const TLines& Lines) {
  return FindLineNoCase(Lines, "at+cgq") >= 0 || FindLineNoCase(Lines, "at+cgeq") >= 0;
}

// Like the two checks below, returns an empty text for an accepted value and the message
// otherwise; IsSafeSIM relies on that.
std::string TLinuxConf::CheckSIMAPN(std::string_view APN) {
  return IsSafeServerName(APN) ? std::string()
                               : "The APN may hold only letters, digits, \".\", \"-\" and \"_\".";
}

std::string TLinuxConf::CheckSIMPIN(std::string_view PIN) {
  return PIN.empty() || IsDigits(PIN) ? std::string() : "The PIN may hold only digits.";
}

std::string TLinuxConf::CheckSIMOperator(std::string_view Operator) {
  return Operator.empty() || IsDigits(Operator) ? std::string()
                                                : "The operator code may hold only digits.";
}

bool TLinuxConf::IsSafeSIM(const TLinuxConf_ChatFile& SIM) {
  return CheckSIMAPN(SIM.APN).empty() && CheckSIMPIN(SIM.PIN).empty() &&
         CheckSIMOperator(SIM.Operator).empty();
}

// Starts from the template, reads its sample values with the getters that also serve parsing, and
// swaps them for those of the SIM. A changed template must therefore stay readable by these
// getters.
void TLinuxConf::GenerateChatFile(TLinuxConfFile& File, const TLinuxConf_ChatFile& SIM) {
  // A SIM whose values could break out of the script's quotes is left out like one without APN.
  if (SIM.APN.empty() || !IsSafeSIM(SIM)) {
    // An emptied file reads back as a SIM without APN, PIN or operator.
    File.SetText("");
    return;
  }
  // Begins afresh each time, since blocks cut out for an earlier PIN or QoS choice could not be
  // restored from the edited lines.
  ResetFile(&File);
  TLines lines = File.Lines();
  const std::string oldAPN = GetChatAPN(lines);
  const std::string oldPIN = GetChatPIN(lines);
  const uint8_t oldMode = GetChatNetworkMode(lines);
  // Replaces the sample APN wherever it occurs, not only in the cgdcont line, so it must be a text
  // that appears nowhere else in the template.
  ReplaceEvery(lines, oldAPN, SIM.APN);
  ReplaceEvery(lines, fmt::format("at+ws46={}", oldMode),
               fmt::format("at+ws46={}", SIM.NetworkMode));
  if (SIM.PIN.empty()) {
    const int at = FindLineNoCase(lines, "cpin=" + oldPIN);
    if (at > 0 && at + 1 < static_cast<int>(lines.size())) {
      lines.erase(lines.begin() + at - 1, lines.begin() + at + 2);
    }
  } else if (!oldPIN.empty()) {
    // Searching with "cpin=" in front spares the same digits elsewhere in the script.
    ReplaceEvery(lines, "cpin=" + oldPIN, "cpin=" + SIM.PIN);
  }
  if (!SIM.QoS) {
    const int at = FindLineNoCase(lines, "at+cgqmin=");
    if (at > 0 && at + 1 < static_cast<int>(lines.size())) {
      // The block runs from one line before the match to four after it, cut at the end of the
      // file: a match at 10 removes 9 to 14, or 9 to 12 when there are 13 lines.
      const auto last = std::min(lines.size(), static_cast<size_t>(at) + 5);
      lines.erase(lines.begin() + at - 1, lines.begin() + static_cast<std::ptrdiff_t>(last));
    }
  }
  for (auto& line : lines) {
    if (!ContainsNoCase(line, "at+cops=")) continue;
    // The whole line is rewritten, so nothing of the template's operator survives. A template
    // without an at+cops line gets none, and the operator is then not written.
    line = SIM.Operator.empty() ? "\"\" at+cops=0"
                                : fmt::format("\"\" at+cops=1,2,\"{}\"", SIM.Operator);
  }
  File.AssignLines(lines);
  File.SetModified(true);
}

void TLinuxConf::GenerateSIMConf(TLinuxConfFile& File, const TLinuxConf_ChatFile& SIM) {
  TLines lines;
  if (!SIM.APN.empty() && IsSafeSIM(SIM)) {
    lines.push_back("APN=" + SIM.APN);
    lines.push_back(SIM.PIN.empty() ? "#PIN=" + std::string(kPlaceholderPIN) : "PIN=" + SIM.PIN);
    lines.push_back(fmt::format("NETWORK={}", SIM.NetworkMode));
    // An empty operator leaves no OPERATOR line, as SetValue writes none for an empty value.
    SetValue(lines, "OPERATOR", SIM.Operator);
  }
  File.AssignLines(lines);
}

void TLinuxConf::GenerateModemFiles() {
  GenerateChatFile(*GetRootFile(rfSim1Chat), SIMSettings[0]);
  GenerateChatFile(*GetRootFile(rfSim2Chat), SIMSettings[1]);
  GenerateChatFile(*GetRootFile(rfVMX53Sim1Chat), SIMSettings[0]);
  GenerateChatFile(*GetRootFile(rfVMX53Sim2Chat), SIMSettings[1]);
  GenerateSIMConf(*GetRootFile(rfSim1Conf), SIMSettings[0]);
  GenerateSIMConf(*GetRootFile(rfSim2Conf), SIMSettings[1]);
}

// Reads only the first pair of chat files, as GenerateModemFiles gives the second pair the same
// settings. Unlike the NTP parsing, an empty file resets its SIM: texts empty, mode 25, no QoS.
void TLinuxConf::ParseModemFiles() {
  const TRootFile files[2] = {rfSim1Chat, rfSim2Chat};
  for (size_t i = 0; i < 2; ++i) {
    const TLines& lines = GetRootFile(files[i])->Lines();
    TLinuxConf_ChatFile& sim = SIMSettings[i];
    sim.APN = GetChatAPN(lines);
    sim.PIN = GetChatPIN(lines);
    sim.NetworkMode = GetChatNetworkMode(lines);
    sim.Operator = GetChatOperator(lines);
    sim.QoS = HasChatQoS(lines);
  }
}

}  // namespace qor
