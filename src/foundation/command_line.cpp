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

bool IsRegularFile(const std::string& Name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(Name, ec);
}

// The options that take no value.
struct TFlag {
  std::string_view Name;
  void (*Set)(TQor_CLIparams& Params);
};
const TFlag cFlags[] = {
    {"--read-ssh", [](TQor_CLIparams& p) { p.read_ssh = true; }},
    {"--write-ssh", [](TQor_CLIparams& p) { p.write_ssh = true; }},
    {"--exit-on-error", [](TQor_CLIparams& p) { p.exit_on_error = true; }},
    {"--dxml", [](TQor_CLIparams& p) { p.xml = xml_msdom; }},
    {"--oxml", [](TQor_CLIparams& p) { p.xml = xml_oxml; }},
    {"--unlimited", [](TQor_CLIparams& p) { p.unlimited = true; }},
    {"--no-groups", [](TQor_CLIparams& p) { p.no_groups = true; }},
    {"--regenerate", [](TQor_CLIparams& p) { p.regenerateAll = true; }},
    {"--dev", [](TQor_CLIparams& p) { p.dev = true; }},
};

// A password may start with "--" as well as anything else; were it read as an option, it would
// be neither taken nor masked.
constexpr std::string_view cPasswordOption = "--ssh-pw";

// Reads the arguments as the program takes them: an argument starting with "--" is an option,
// and an option that is no flag takes the next argument as its value unless that is an option
// too; the password option takes the next argument whatever it is. OnFlag gets each flag;
// OnValue each other argument's index with the option it belongs to, empty for a bare name (a
// value of an unknown option belongs to that option).
template <typename TArgument, typename TOnFlag, typename TOnValue>
void ReadArguments(const std::vector<TArgument>& Args, TOnFlag OnFlag, TOnValue OnValue) {
  std::string_view pending;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string_view arg = Args[i];
    if (pending != cPasswordOption && arg.starts_with("--")) {
      pending = arg;
      const auto flag = std::find_if(std::begin(cFlags), std::end(cFlags),
                                     [&](const TFlag& f) { return f.Name == arg; });
      if (flag != std::end(cFlags)) {
        OnFlag(*flag);
        pending = {};
      }
      continue;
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
  URI.Clear();

  const auto onFlag = [this](const TFlag& flag) { flag.Set(*this); };
  const auto onValue = [this](std::string_view pending, std::size_t index) {
    const std::string& arg = FArgs[index];
    if (pending == "--ssh-user") {
      ssh_user = arg;
    } else if (pending == cPasswordOption) {
      ssh_pw = arg;
    } else if (pending == "--ssh-ip") {
      ssh_ip = arg;
    } else if (pending == "--setup-form") {
      setup_form = arg;
    } else if (pending == "--setup-file" || pending == "--setup-filer") {
      setup_file = arg;
    } else if (pending == "--setup-filew") {
      setup_filew = arg;
    } else if (pending == "--setup-filerw") {
      setup_file = arg;
      setup_filew = arg;
    } else if (pending == "--root-path") {
      root_path = arg;
    } else if (pending == "--time-limit") {
      time_limit = arg;
    } else if (pending == "--log-file") {
      log_file = arg;
    } else if (pending == "--uri") {
      URI.Parse(arg);
    } else if (pending.empty()) {
      // A file dropped on the program icon arrives as a bare name.
      if (setup_file.empty() && IsRegularFile(arg)) setup_file = arg;
    }
    // A value of an unknown option is swallowed.
  };
  ReadArguments(FArgs, onFlag, onValue);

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

void HideCommandLinePasswords(int Argc, char* Argv[]) {
  if (Argc < 2 || !Argv) return;
  const std::vector<std::string_view> args(Argv + 1, Argv + Argc);
  const auto hide = [](char* from, std::size_t count) { std::fill_n(from, count, '*'); };
  ReadArguments(
      args, [](const TFlag&) {},
      [&](std::string_view option, std::size_t index) {
        char* arg = Argv[index + 1];
        if (option == cPasswordOption) {
          hide(arg, args[index].size());
        } else if (option == "--uri") {
          const auto [offset, count] = PasswordSpan(args[index]);
          hide(arg + offset, count);
        }
      });
}

}  // namespace qor
