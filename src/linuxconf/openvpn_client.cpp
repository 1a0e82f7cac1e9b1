#include "linuxconf/openvpn_client.h"

#include <fmt/format.h>

#include "foundation/text_utils.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/script_text.h"

namespace qor {

namespace {

constexpr char kBlank = ' ';

// The option Word standing alone: "remote-cert-tls server" is no remote line.
bool IsOption(std::string_view Line, std::string_view Word) {
  return Line.substr(0, Word.size()) == Word &&
         (Line.size() == Word.size() || Line[Word.size()] == kBlank);
}

// The digits of the text as a number; Default when there are none (or too many).
int DigitsOf(std::string_view Text, int Default) {
  return StrToIntDef(FilterChars(Text, "0123456789"), Default);
}

TLines WordsOf(std::string_view Text) {
  return SplitDelimited(CollapseBlanks(Text), kBlank);
}

// Host and optional port.
bool IsSafeRemoteValue(std::string_view Value) {
  const TLines words = WordsOf(Value);
  if (!IsSafeLineValue(Value) || words.empty() || words.size() > 2) return false;
  if (!TLinuxConf_VPN::CheckServer(words[0]).empty()) return false;
  return words.size() == 1 || IsSafePortNumber(words[1]);
}

// Local and remote tunnel address.
bool IsSafeIfconfigValue(std::string_view Value) {
  const TLines words = WordsOf(Value);
  return IsSafeLineValue(Value) && words.size() == 2 &&
         TLinuxConf_VPN::CheckTunnelAddress(words[0]).empty() &&
         TLinuxConf_VPN::CheckTunnelAddress(words[1]).empty();
}

int IndexOfVpnLine(const TLines& Lines, std::string_view Text) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (Trim(Lines[i]) == Text) return static_cast<int>(i);
  }
  return -1;
}

// "Name Value" in the option's line; an empty value removes it. A value that fails its check
// is left out with one comment line in the option's place, which a later valid value takes.
void WriteOption(TLines& Lines, std::string_view Name, std::string_view Value, bool Ok) {
  const std::string comment = LeftOutLine(Name);
  const int commentAt = IndexOfVpnLine(Lines, comment);
  if (Value.empty()) {
    SetValue(Lines, Name, {}, kBlank);
    return;
  }
  const int at = IndexOfName(Lines, Name, kBlank);
  if (!Ok) {
    if (at >= 0) {
      Lines[static_cast<size_t>(at)] = comment;
      // A comment left by an earlier value is one too many now.
      if (commentAt >= 0) Lines.erase(Lines.begin() + commentAt);
    } else if (commentAt < 0) {
      Lines.push_back(comment);
    }
    return;
  }
  if (at < 0 && commentAt >= 0) {
    Lines[static_cast<size_t>(commentAt)] = std::string(Name) + kBlank + std::string(Value);
    return;
  }
  SetValue(Lines, Name, Value, kBlank);
  if (commentAt >= 0) Lines.erase(Lines.begin() + commentAt);
}

// A flag switched off becomes "#name"; switched on, "#name" becomes the flag again, or the
// flag is appended.
void SetFlagOption(TLines& Lines, std::string_view Name, bool On) {
  if (!On) {
    for (auto& line : Lines) {
      if (Trim(line) == Name) line = "#" + std::string(Name);
    }
    return;
  }
  if (IndexOfVpnLine(Lines, Name) >= 0) return;
  const int commented = IndexOfVpnLine(Lines, "#" + std::string(Name));
  if (commented >= 0) {
    Lines[static_cast<size_t>(commented)] = std::string(Name);
  } else {
    Lines.emplace_back(Name);
  }
}

// A positive number, else no line.
void WriteCount(TLines& Lines, std::string_view Name, int Value) {
  SetValue(Lines, Name, Value >= 1 ? std::to_string(Value) : std::string(), kBlank);
}

// A timer that 0 switches off. It keeps its line: without one the parser would read the
// template's value, and the next generation would switch the timer on again.
void WriteTimer(TLines& Lines, std::string_view Name, int Value) {
  SetValue(Lines, Name, std::to_string(Value >= 1 ? Value : 0), kBlank);
}

// The line without the first "Word "; a line that is the word alone has no value.
std::string WithoutPrefix(const std::string& Line, std::string_view Word) {
  if (Line == Word) return {};
  const std::string prefix = std::string(Word) + kBlank;
  size_t at = Line.find(prefix);
  if (at == std::string::npos) return Line;
  std::string value = Line;
  value.erase(at, prefix.size());
  return value;
}

}  // namespace

std::string TLinuxConf_VPN::CheckServer(std::string_view Host) {
  if (IsSafeServerName(Host) || IsSafeIPv4(Host)) return {};
  return "The server must be a name of letters, digits, \".\", \"-\" and \"_\" (at most 253) or "
         "an IPv4 address.";
}

std::string TLinuxConf_VPN::CheckTunnelAddress(std::string_view Address) {
  return IsSafeIPv4(Address) ? std::string() : "The tunnel address must be an IPv4 address.";
}

std::string TLinuxConf_VPN_Data::GetRemoteValue() const {
  return WithoutPrefix(RemoteLine, "remote");
}

std::string TLinuxConf_VPN_Data::GetIfconfigValue() const {
  return WithoutPrefix(IfconfigLine, "ifconfig");
}

// ---------------------------------------------------------------------------------------------

TLinuxConf_VPN::TLinuxConf_VPN(int TunnelNumber, TKXSetupCData* Configuration) {
  SetConfiguration(Configuration);
  FKeyFile = AddFile("etc\\openvpn\\tun0\\client.key", "");
  FCertificateFile = AddFile("etc\\openvpn\\tun0\\client.crt", "");
  FCAFile = AddFile("etc\\openvpn\\tun0\\ca.crt", "");
  FClientFile = AddFile("etc\\openvpn\\client0.conf", "VPNCLIENTCONF");
  FTLSAuthFile = AddFile("etc\\openvpn\\tun0\\t.key", "");
  for (TLinuxConfFile* file : {FKeyFile, FCertificateFile, FCAFile, FTLSAuthFile}) {
    file->SetMode(TLinuxConfFile::kModeDefault);
  }
  FClientFile->SetMode(TLinuxConfFile::kModeAutomatic);
  Reset(TunnelNumber);
  Parse();
}

void TLinuxConf_VPN::SetTunnelNumber(int TunnelNumber) {
  if (TunnelNumber < 0 || TunnelNumber > kMaxTunnelNumber) return;
  FTunnelNumber = TunnelNumber;
  const std::string folder = fmt::format("etc\\openvpn\\tun{}\\", TunnelNumber);
  FClientFile->SetPath(fmt::format("etc\\openvpn\\client{}.conf", TunnelNumber));
  FCAFile->SetPath(folder + "ca.crt");
  FCertificateFile->SetPath(folder + "client.crt");
  FKeyFile->SetPath(folder + "client.key");
  FTLSAuthFile->SetPath(folder + "t.key");
}

void TLinuxConf_VPN::ReplaceTunnelName(int TunnelNumber) {
  if (TunnelNumber == 0) return;
  const std::string name = "tun" + std::to_string(TunnelNumber);
  for (auto& line : FClientFile->Lines()) {
    if (line.find("tun0") != std::string::npos) line = ReplaceAll(line, "tun0", name);
  }
}

void TLinuxConf_VPN::Reset(int TunnelNumber) {
  SetTunnelNumber(TunnelNumber);
  FClientFile->ReloadTemplate();
  // The number in force: one outside the range must not name files it does not own.
  ReplaceTunnelName(FTunnelNumber);
  for (TLinuxConfFile* file : {FCAFile, FCertificateFile, FKeyFile, FTLSAuthFile}) {
    file->ReloadTemplate();
  }
}

bool TLinuxConf_VPN::HasAllFiles() const {
  for (const TLinuxConfFile* file : {FClientFile, FCAFile, FCertificateFile, FKeyFile}) {
    if (file->Lines().empty()) return false;
  }
  return true;
}

void TLinuxConf_VPN::TakeAddresses() {
  const TLines remote = WordsOf(FData.GetRemoteValue());
  if (!remote.empty()) FServerHost = remote[0];
  if (remote.size() > 1) FServerPort = remote[1];
  const TLines ifconfig = WordsOf(FData.GetIfconfigValue());
  if (!ifconfig.empty()) FLocalAddress = ifconfig[0];
  if (ifconfig.size() > 1) FRemoteAddress = ifconfig[1];
}

void TLinuxConf_VPN::Generate() {
  TLines& lines = FClientFile->Lines();
  // Words parted by one blank, as the parser reads them back.
  const std::string remote = Join(WordsOf(FData.GetRemoteValue()), " ");
  const std::string ifconfig = Join(WordsOf(FData.GetIfconfigValue()), " ");
  WriteOption(lines, "remote", remote, IsSafeRemoteValue(remote));
  WriteOption(lines, "ifconfig", ifconfig, IsSafeIfconfigValue(ifconfig));
  SetFlagOption(lines, "pull", FData.Pull);
  if (FData.Pull) SetValue(lines, "ifconfig", {}, kBlank);
  SetFlagOption(lines, "comp-lzo", FData.Compression);
  TakeAddresses();
  if (FData.TLSAuthKey.empty()) SetValue(lines, "tls-auth", {}, kBlank);
  SetFlagOption(lines, "mssfix", FData.Fragment > 0);
  WriteCount(lines, "fragment", FData.Fragment);
  const bool defaultWindow = FData.ReplayWindowSize == 64 && FData.ReplayWindowTime == 15;
  SetValue(lines, "replay-window",
           defaultWindow ? std::string()
                         : fmt::format("{} {}", FData.ReplayWindowSize, FData.ReplayWindowTime),
           kBlank);
  WriteTimer(lines, "ping", FData.Ping);
  WriteTimer(lines, "ping-exit", FData.PingExit);
  WriteTimer(lines, "inactive", FData.Inactive);
  WriteCount(lines, "tls-timeout", FData.TLSTimeout);
  ReplaceTunnelName(FTunnelNumber);
  FClientFile->SetModified(true);
  FCAFile->SetText(FData.CACertificate);
  FCertificateFile->SetText(FData.ClientCertificate);
  FKeyFile->SetText(FData.ClientKey);
  FTLSAuthFile->SetText(FData.TLSAuthKey);
  FPull = FData.Pull;
}

void TLinuxConf_VPN::Parse() {
  TLinuxConf_VPN_Data& data = FData;
  data.RemoteLine.clear();
  data.IfconfigLine.clear();
  data.TunnelNumber = -1;
  data.FInUse = false;
  data.Pull = false;
  data.Compression = false;
  data.Fragment = 0;
  data.ReplayWindowSize = 64;
  data.ReplayWindowTime = 15;
  data.TLSTimeout = 2;
  data.Inactive = 3600;
  data.Ping = 10;
  data.PingExit = 60;
  // A copy: SetTunnelNumber renames the files, never their lines, but stay independent of it.
  const TLines lines = FClientFile->Lines();
  for (const auto& raw : lines) {
    const std::string_view line = Trim(raw);
    if (IsOption(line, "remote")) {
      data.RemoteLine = line;
    } else if (IsOption(line, "ifconfig")) {
      data.IfconfigLine = line;
    } else if (StartsWith(line, "dev tun")) {
      data.TunnelNumber = DigitsOf(line, -1);
      SetTunnelNumber(data.TunnelNumber);
      if (data.TunnelNumber >= 0) data.FInUse = true;
    } else if (line == "pull") {
      data.Pull = true;
    } else if (line == "comp-lzo") {
      data.Compression = true;
    } else if (StartsWith(line, "fragment ")) {
      data.Fragment = DigitsOf(line, 0);
    } else if (StartsWith(line, "replay-window ")) {
      const TLines words = SplitDelimited(line, kBlank);
      data.ReplayWindowSize = words.size() > 1 ? DigitsOf(words[1], 64) : 64;
      data.ReplayWindowTime = words.size() > 2 ? DigitsOf(words[2], 15) : 15;
    } else if (StartsWith(line, "ping ")) {
      data.Ping = DigitsOf(line, 10);
    } else if (StartsWith(line, "ping-exit ")) {
      data.PingExit = DigitsOf(line, 60);
    } else if (StartsWith(line, "inactive ")) {
      data.Inactive = DigitsOf(line, 3600);
    } else if (StartsWith(line, "tls-timeout ")) {
      data.TLSTimeout = DigitsOf(line, 2);
    }
  }
  TakeAddresses();
  FPull = data.Pull;
  data.CACertificate = FCAFile->GetText();
  data.ClientCertificate = FCertificateFile->GetText();
  data.ClientKey = FKeyFile->GetText();
  data.TLSAuthKey = FTLSAuthFile->GetText();
}

}  // namespace qor
