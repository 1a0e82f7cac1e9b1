#include "foundation/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "foundation/text_utils.h"
#include "foundation/validators.h"

namespace qor {

namespace {

// Substring by a 1-based index; a count below 1 or an index past the end gives "".
std::string Copy(const std::string& S, std::ptrdiff_t Index, std::ptrdiff_t Count) {
  const auto len = static_cast<std::ptrdiff_t>(S.size());
  if (Index < 1) Index = 1;
  if (Count < 1 || Index > len) return {};
  return S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

// 1-based position of the first C; 0 when absent.
std::ptrdiff_t Pos(const std::string& S, char C) {
  const auto i = S.find(C);
  return i == std::string::npos ? 0 : static_cast<std::ptrdiff_t>(i) + 1;
}

// Splits at the first C: the part before it, and the part after it (empty without C).
std::pair<std::string, std::string> SplitAtFirst(const std::string& S, char C) {
  const auto i = S.find(C);
  if (i == std::string::npos) return {S, {}};
  return {S.substr(0, i), S.substr(i + 1)};
}

bool IsRegularFileArg(const std::string& Name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(Name, ec);
}

#ifndef QOR_RELEASE_TEXT
#define QOR_RELEASE_TEXT "0.1"
#endif

using P = TQor_CLIparams;
using V = const std::string&;

// clang-format off
const TCommandLineOption cOptions[] = {
    {"--setup-form", "", "PRODUCT",
     "Opens the editor for a product: an order code (KXH-1112-R211-C0) or a model name "
     "(KXP-C1-D, KXF).",
     [](P& p, V v) { p.setup_form = v; }},
    {"--setup-file", "", "FILE",
     "Opens a configuration file at start: CSV, BIN image or tar.xz snapshot. A FILE named "
     "without an option is opened the same way when it exists.",
     [](P& p, V v) { p.setup_file = v; }},
    {"--setup-filer", "", "FILE", "The same as --setup-file.",
     [](P& p, V v) { p.setup_file = v; }},
    {"--setup-filew", "", "FILE",
     "With --read-ssh: the configuration read from the device is saved into FILE, which "
     "becomes the editor's file. The save does not end the program: see --read-ssh.",
     [](P& p, V v) { p.setup_filew = v; }},
    {"--setup-filerw", "", "FILE", "Both --setup-file and --setup-filew.",
     [](P& p, V v) { p.setup_file = p.setup_filew = v; }},
    {"--ssh-ip", "", "ADDRESS",
     "The device to reach over SSH (default 192.168.0.111). The program connects to it as soon "
     "as it starts.",
     [](P& p, V v) { p.ssh_ip = v; }},
    {"--ssh-user", "", "USER", "The account on the device (default dravik).",
     [](P& p, V v) { p.ssh_user = v; }},
    {"--ssh-pw", "", "PASSWORD",
     "The SSH password for this run. Without it the first line of ~/.config/qor/ssh_password "
     "(mode 0600) is used. Other local users can read a password given here until the program "
     "has started: prefer the file.",
     [](P& p, V v) { p.ssh_pw = v; }},
    {"--uri", "", "LINK",
     "A start link dravikqor://USER[:PASSWORD]@HOST[?setup-form=PRODUCT]: its user, password, "
     "host and product replace those of --ssh-user, --ssh-pw, --ssh-ip and --setup-form.",
     [](P& p, V v) { p.URI.Parse(v); }},
    {"--root-path", "", "PATH",
     "A folder put before the device's absolute paths in the SSH commands (default: the "
     "device's own root).",
     [](P& p, V v) { p.root_path = v; }},
    {"--time-limit", "", "SECONDS",
     "How long an unattended run (--read-ssh, --write-ssh) waits, for the device's answer and "
     "for each next step of a transfer, before it gives up and says why on standard error. The "
     "program then ends with exit code 3, except after the read of --read-ssh alone, when it "
     "stays open. Default: the setting UnattendedTimeLimit of [Options], 300; 0 waits as long "
     "as it takes.",
     [](P& p, V v) { p.time_limit = v; }},
    {"--read-ssh", "", "",
     "Needs --setup-form or --setup-file, which name the product. Once the device has "
     "answered, reads its configuration over SSH into the editor (and "
     "into the file of --setup-filew). Without --write-ssh the program then stays open for the "
     "user, whether the read succeeded or failed (a failure is written to standard error); it "
     "ends by itself only while it waits for the device (see --time-limit). With --write-ssh "
     "the write follows, and then the program ends.",
     [](P& p, V) { p.read_ssh = true; }},
    {"--write-ssh", "", "",
     "Once the device has answered, writes the configuration of --setup-file (or the one "
     "--read-ssh read) to it over SSH and applies it without asking, then ends. A configuration "
     "with check errors is not written. Questions are declined and written to standard error.",
     [](P& p, V) { p.write_ssh = true; }},
    {"--exit-on-error", "", "", "An unhandled error ends the program with exit code 1.",
     [](P& p, V) { p.exit_on_error = true; }},
    {"--unlimited", "", "",
     "Lifts the limits on ports, devices, objects and formulas: a configuration beyond them is "
     "loaded whole instead of cut.",
     [](P& p, V) { p.unlimited = true; }},
    {"--no-groups", "", "", "The objects grid does not group the objects.",
     [](P& p, V) { p.no_groups = true; }},
    {"--regenerate", "", "",
     "A tar.xz save generates every Linux settings file of the device anew.",
     [](P& p, V) { p.regenerateAll = true; }},
    {"--dxml", "", "", "Reads XML with the default back end, over libxml2.",
     [](P& p, V) { p.xml = xml_msdom; }},
    {"--oxml", "", "",
     "Reads configuration XML and IEC 61850 descriptions with the second back end, over "
     "pugixml.",
     [](P& p, V) { p.xml = xml_oxml; }},
    {"--dev", "", "",
     "Developer mode: the debug tools, and the developers' protocols among those a product "
     "permits.",
     [](P& p, V) { p.dev = true; }},
    {"--log-file", "", "FILE", "Accepted and not used: the program writes no log file.",
     [](P& p, V v) { p.log_file = v; }},
    {"--help", "-h", "", "Prints this help and ends.",
     [](P& p, V) { p.help = true; }},
    {"--version", "", "", "Prints the version and the program's data folder, and ends.",
     [](P& p, V) { p.version = true; }},
};
// clang-format on

const TCommandLineOption* FindOption(std::string_view Name) {
  const auto found = std::find_if(std::begin(cOptions), std::end(cOptions),
                                  [&](const TCommandLineOption& o) { return o.Name == Name; });
  return found == std::end(cOptions) ? nullptr : &*found;
}

// The option an argument names as a flag, with its short spelling; nullptr for anything else.
const TCommandLineOption* FindFlag(std::string_view Arg) {
  const auto found =
      std::find_if(std::begin(cOptions), std::end(cOptions), [&](const TCommandLineOption& o) {
        return o.Value.empty() && (o.Name == Arg || (!o.Short.empty() && o.Short == Arg));
      });
  return found == std::end(cOptions) ? nullptr : &*found;
}

// Words of Text joined into lines of at most Width characters after Indent blanks.
std::string Wrap(std::string_view Text, std::size_t Indent, std::size_t Width) {
  std::string out;
  std::string line;
  const auto flush = [&] {
    if (line.empty()) return;
    out.append(Indent, ' ');
    out += line;
    out += '\n';
    line.clear();
  };
  for (const std::string& word : SplitDelimited(Text, ' ')) {
    if (word.empty()) continue;
    if (!line.empty() && Indent + line.size() + 1 + word.size() > Width) flush();
    if (!line.empty()) line += ' ';
    line += word;
  }
  flush();
  return out;
}

// A password may start with "--" as well as anything else; were it read as an option, it would
// be neither taken nor masked.
constexpr std::string_view cPasswordOption = "--ssh-pw";

// Reads the arguments as the program takes them: an argument starting with "--" is an option,
// and an option that is no flag takes the next argument as its value unless that is an option
// too; the password option takes the next argument whatever it is. A flag's short spelling
// counts where a bare name would. OnFlag gets each flag; OnValue each other argument's index
// with the option it belongs to, empty for a bare name (a value of an unknown option belongs to
// that option); OnUnknown each option no row of the table names.
template <typename TArgument, typename TOnFlag, typename TOnValue, typename TOnUnknown>
void ReadArguments(const std::vector<TArgument>& Args, TOnFlag OnFlag, TOnValue OnValue,
                   TOnUnknown OnUnknown) {
  std::string_view pending;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string_view arg = Args[i];
    if (pending != cPasswordOption && arg.starts_with("--")) {
      pending = arg;
      if (const TCommandLineOption* flag = FindFlag(arg)) {
        OnFlag(*flag);
        pending = {};
      } else if (FindOption(arg) == nullptr) {
        OnUnknown(arg);
      }
      continue;
    }
    if (pending.empty() && arg.starts_with("-")) {
      if (const TCommandLineOption* flag = FindFlag(arg)) {
        OnFlag(*flag);
        continue;
      }
    }
    OnValue(pending, i);
    pending = {};
  }
}

// Where the password of a URI lies in its text, as Parse splits it: offset and length.
std::pair<std::size_t, std::size_t> PasswordSpan(std::string_view Text) {
  TQor_URIScheme uri;
  uri.Parse(Text);
  if (uri.Password.empty()) return {0, 0};
  // Parse reads the first "://" as ":" and the part after the first ":" as HierPart, which
  // starts with the user, a ":" and the password.
  std::string s(Text);
  const auto separator = s.find("://");
  if (separator != std::string::npos) s.replace(separator, 3, ":");
  const auto colon = s.find(':');
  const std::size_t start = (colon == std::string::npos ? 0 : colon + 1) + uri.User.size() + 1;
  const std::size_t end = start + uri.Password.size();
  // Never met; should the split ever differ, the whole link goes.
  if (end > s.size() || s.compare(start, uri.Password.size(), uri.Password) != 0) {
    return {0, Text.size()};
  }
  const auto inText = [&](std::size_t at) {
    return separator == std::string::npos || at <= separator ? at : at + 2;
  };
  return {inText(start), inText(end) - inText(start)};
}

}  // namespace

void TQor_URIScheme::Clear() {
  *this = TQor_URIScheme();
}

void TQor_URIScheme::Parse(std::string_view UriText) {
  Clear();
  Text = std::string(UriText);
  std::string s = Text;
  // "scheme://x" and "scheme:x" parse alike.
  if (const auto i = s.find("://"); i != std::string::npos) s.replace(i, 3, ":");

  const auto len = static_cast<std::ptrdiff_t>(s.size());
  const std::ptrdiff_t a = Pos(s, ':');
  std::ptrdiff_t q = Pos(s, '?');
  std::ptrdiff_t h = Pos(s, '#');
  if (h != 0 && q > h) q = 0;  // a "?" inside the fragment starts no query
  Scheme = Copy(s, 1, a - 1);
  if (q == 0) q = h;
  if (h == 0) {
    if (q == 0) q = len + 1;
    h = len + 1;
  }
  Query = Copy(s, q + 1, h - q - 1);
  QueryItems = SplitDelimited(Query, '&');
  Fragment = Copy(s, h + 1, len);

  HierPart = Copy(s, a + 1, q - a - 1);
  if (const auto slash = HierPart.find('/'); slash == std::string::npos) {
    Authority = HierPart;
  } else {
    Authority = HierPart.substr(0, slash);
    Path = HierPart.substr(slash);
  }

  std::string hostPart = Authority;
  if (const auto at = Authority.find('@'); at != std::string::npos) {
    UserInfo = Authority.substr(0, at);
    hostPart = Authority.substr(at + 1);
    std::tie(User, Password) = SplitAtFirst(UserInfo, ':');
  }
  std::tie(Host, Port) = SplitAtFirst(hostPart, ':');
}

std::string TQor_URIScheme::QueryValue(std::string_view Name) const {
  for (const auto& item : QueryItems) {
    const auto eq = item.find('=');
    if (eq != std::string::npos && SameText(std::string_view(item).substr(0, eq), Name)) {
      return item.substr(eq + 1);
    }
  }
  return {};
}

TQor_CLIparams::TQor_CLIparams(std::vector<std::string> Args, std::string DefaultSshPw)
    : FArgs(std::move(Args)), FDefaultSshPw(std::move(DefaultSshPw)) {
  ParseCommandLine();
}

void TQor_CLIparams::ParseCommandLine() {
  ssh_pw = FDefaultSshPw;
  ssh_user = "dravik";
  ssh_ip = "192.168.0.111";
  setup_form.clear();
  setup_file.clear();
  setup_filew.clear();
  root_path.clear();
  time_limit.clear();
  read_ssh = false;
  write_ssh = false;
  exit_on_error = false;
  log_file = "qor.log";
  dev = false;
  xml = xml_msdom;
  unlimited = false;
  no_groups = false;
  regenerateAll = false;
  help = false;
  version = false;
  unknown_options.clear();
  URI.Clear();

  const auto onFlag = [this](const TCommandLineOption& flag) { flag.Set(*this, {}); };
  const auto onValue = [this](std::string_view pending, std::size_t index) {
    const std::string& arg = FArgs[index];
    if (pending.empty()) {
      // A file dropped on the program icon arrives as a bare name.
      if (setup_file.empty() && IsRegularFileArg(arg)) setup_file = arg;
    } else if (const TCommandLineOption* option = FindOption(pending);
               option && !option->Value.empty()) {
      option->Set(*this, arg);
    }
    // A value of an unknown option is swallowed.
  };
  ReadArguments(FArgs, onFlag, onValue,
                [this](std::string_view Option) { unknown_options.emplace_back(Option); });

  if (!URI.Text.empty() && URI.Scheme == "dravikqor") {
    // A start link comes from outside (a web page, a mail): it may name only a real host and
    // user, never something the SSH client would read as an option, and the installation's
    // default password is not offered to a host that the link chose.
    bool hostOk = IsValidHostName(URI.Host) || IsValidIPv4(URI.Host);
    bool userOk = !URI.User.empty() && URI.User.front() != '-' &&
                  URI.User.find_first_of(" \t\r\n") == std::string::npos;
    if (userOk) ssh_user = URI.User;
    if (hostOk && URI.Host != ssh_ip) {
      ssh_ip = URI.Host;
      if (URI.Password.empty() && ssh_pw == FDefaultSshPw) ssh_pw.clear();
    }
    if (!URI.Password.empty()) ssh_pw = URI.Password;
    if (auto form = URI.QueryValue("setup-form"); !form.empty()) setup_form = std::move(form);
  }
}

std::string TQor_CLIparams::DescribeForLog() const {
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  return fmt::format(
      "ssh_pw=******** ssh_user={} ssh_ip={} setup_form={} setup_file={} setup_filew={} "
      "root_path={} time_limit={} read_ssh={} write_ssh={} exit_on_error={} log_file={} dev={} "
      "xml={} unlimited={} no_groups={} regenerateAll={}",
      ssh_user, ssh_ip, setup_form, setup_file, setup_filew, root_path, time_limit, flag(read_ssh),
      flag(write_ssh), flag(exit_on_error), log_file, flag(dev),
      xml == xml_oxml ? "xml_oxml" : "xml_msdom", flag(unlimited), flag(no_groups),
      flag(regenerateAll));
}

std::span<const TCommandLineOption> CommandLineOptions() {
  return cOptions;
}

std::string CommandLineHelp() {
  constexpr std::size_t kWidth = 79;
  std::string text = "Usage: qor [OPTION]... [FILE]\n";
  text += Wrap(
      "Configures telecontrol gateways and RTUs: opens, edits and checks their configurations, "
      "saves them as CSV, BIN image or tar.xz snapshot, and reads and writes them on the device "
      "over SSH or an IEC 60870-5 link.",
      0, kWidth);
  text += "\nOptions:\n";
  for (const TCommandLineOption& option : cOptions) {
    text += "  ";
    if (!option.Short.empty()) text += fmt::format("{}, ", option.Short);
    text += option.Name;
    if (!option.Value.empty()) text += fmt::format(" {}", option.Value);
    text += '\n' + Wrap(option.Help, 8, kWidth);
  }
  text += '\n' + Wrap(
                     "The settings are kept in ~/.config/qor/concSetup.ini. The manual page "
                     "qor(1) tells more.",
                     0, kWidth);
  return text;
}

std::string ProgramVersionLine() {
  return "qor " QOR_RELEASE_TEXT;
}

std::string UnknownOptionLine(std::string_view Option) {
  return fmt::format("qor: unknown option {} (qor --help lists the options)", Option);
}

void HideCommandLinePasswords(int Argc, char* Argv[]) {
  if (Argc < 2 || !Argv) return;
  const std::vector<std::string_view> args(Argv + 1, Argv + Argc);
  const auto hide = [](char* from, std::size_t count) { std::fill_n(from, count, '*'); };
  ReadArguments(
      args, [](const TCommandLineOption&) {},
      [&](std::string_view option, std::size_t index) {
        char* arg = Argv[index + 1];
        if (option == cPasswordOption) {
          hide(arg, args[index].size());
        } else if (option == "--uri") {
          const auto [offset, count] = PasswordSpan(args[index]);
          hide(arg + offset, count);
        }
      },
      [](std::string_view) {});
}

}  // namespace qor
