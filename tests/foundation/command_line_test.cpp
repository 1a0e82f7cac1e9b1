#include "foundation/command_line.h"
#include "foundation/text_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace qor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultPw = "Fact0ry7";

struct Fields {
  std::string ssh_pw = kDefaultPw;
  std::string ssh_user = "dravik";
  std::string ssh_ip = "192.168.0.111";
  std::string setup_form;
  std::string setup_file;
  std::string setup_filew;
  std::string root_path;
  std::string time_limit;
  bool read_ssh = false;
  bool write_ssh = false;
  bool exit_on_error = false;
  std::string log_file = "qor.log";
  bool dev = false;
  TXMLParserType xml = xml_msdom;
  bool unlimited = false;
  bool no_groups = false;
  bool regenerateAll = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> unknown_options;
  bool operator==(const Fields&) const = default;
};

void PrintTo(const Fields& f, std::ostream* os) {
  *os << "pw=" << f.ssh_pw << " user=" << f.ssh_user << " ip=" << f.ssh_ip
      << " form=" << f.setup_form << " file=" << f.setup_file << " filew=" << f.setup_filew
      << " root=" << f.root_path << " limit=" << f.time_limit << " read=" << f.read_ssh
      << " write=" << f.write_ssh << " exit=" << f.exit_on_error << " log=" << f.log_file
      << " dev=" << f.dev << " xml=" << int(f.xml) << " unlimited=" << f.unlimited
      << " no_groups=" << f.no_groups << " regen=" << f.regenerateAll << " help=" << f.help
      << " version=" << f.version << " unknown=" << Join(f.unknown_options, " ");
}

Fields FieldsOf(const TQor_CLIparams& p) {
  // clang-format off
  return {p.ssh_pw,     p.ssh_user,      p.ssh_ip,    p.setup_form, p.setup_file,
          p.setup_filew, p.root_path,   p.time_limit, p.read_ssh,  p.write_ssh,
          p.exit_on_error, p.log_file,  p.dev,       p.xml,        p.unlimited,
          p.no_groups,   p.regenerateAll, p.help,    p.version,    p.unknown_options};
  // clang-format on
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qor_cl_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    FFileA = (FDir / "a.csv").string();
    FFileB = (FDir / "b.csv").string();
    std::ofstream(FFileA) << "x";
    std::ofstream(FFileB) << "x";
  }
  void TearDown() override { fs::remove_all(FDir); }

  fs::path FDir;
  std::string FFileA;
  std::string FFileB;
};

TEST_F(CommandLine, ArgumentsSetTheirFields) {
  const std::string missing = (FDir / "missing.csv").string();
  const std::string folder = FDir.string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(Fields&)> expect;
  };
  const Case cases[] = {
      {"no arguments", {}, [](Fields&) {}},
      {"filerw sets both files",
       {"--setup-filerw", "x.csv"},
       [](Fields& f) { f.setup_file = f.setup_filew = "x.csv"; }},
      {"every value option",
       {"--ssh-user", "u", "--ssh-pw", "p", "--ssh-ip", "10.1.1.1", "--setup-form", "KXF",
        "--setup-filer", "r.csv", "--setup-filew", "w.csv", "--root-path", "/tmp/r", "--log-file",
        "l.log", "--time-limit", "30"},
       [](Fields& f) {
         f.ssh_user = "u";
         f.ssh_pw = "p";
         f.ssh_ip = "10.1.1.1";
         f.setup_form = "KXF";
         f.setup_file = "r.csv";
         f.setup_filew = "w.csv";
         f.root_path = "/tmp/r";
         f.log_file = "l.log";
         f.time_limit = "30";
       }},
      {"every flag",
       {"--read-ssh", "--write-ssh", "--exit-on-error", "--oxml", "--unlimited", "--no-groups",
        "--regenerate", "--dev"},
       [](Fields& f) {
         f.read_ssh = f.write_ssh = f.exit_on_error = f.unlimited = f.no_groups = true;
         f.regenerateAll = f.dev = true;
         f.xml = xml_oxml;
       }},
      {"last xml flag wins", {"--oxml", "--dxml"}, [](Fields&) {}},
      {"help and version", {"--version", "--help"}, [](Fields& f) { f.help = f.version = true; }},
      {"short help where a bare name would be", {"-h"}, [](Fields& f) { f.help = true; }},
      {"short help as an option's value is the value",
       {"--setup-file", "-h"},
       [](Fields& f) { f.setup_file = "-h"; }},
      {"a password that reads --help is a password",
       {"--ssh-pw", "--help"},
       [](Fields& f) { f.ssh_pw = "--help"; }},
      {"later value replaces earlier",
       {"--setup-file", "a", "--setup-filer", "b"},
       [](Fields& f) { f.setup_file = "b"; }},
      {"bare existing file is opened", {FFileA}, [&](Fields& f) { f.setup_file = FFileA; }},
      {"bare file does not replace setup-file",
       {"--setup-file", "y.csv", FFileA},
       [](Fields& f) { f.setup_file = "y.csv"; }},
      {"first bare existing file wins",
       {FFileA, FFileB},
       [&](Fields& f) { f.setup_file = FFileA; }},
      {"bare missing name is ignored",
       {missing, FFileB},
       [&](Fields& f) { f.setup_file = FFileB; }},
      {"bare folder is no file", {folder}, [](Fields&) {}},
      {"value option followed by flag has no effect",
       {"--ssh-user", "--dev"},
       [](Fields& f) { f.dev = true; }},
      {"value option as last argument has no effect", {"--ssh-pw"}, [](Fields&) {}},
      {"unknown option swallows its value and is named",
       {"--colour", FFileA},
       [](Fields& f) { f.unknown_options = {"--colour"}; }},
      {"option names are case-sensitive",
       {"--DEV", FFileA},
       [](Fields& f) { f.unknown_options = {"--DEV"}; }},
      {"an unknown option before a flag leaves the flag",
       {"--bogus-option", "--read-ssh", "--time-limt", "5"},
       [](Fields& f) {
         f.read_ssh = true;
         f.unknown_options = {"--bogus-option", "--time-limt"};
       }},
      {"single dash is a bare name", {"-dev"}, [](Fields&) {}},
      {"value of another option starting with double dash is an option",
       {"--ssh-user", "--secret", "x"},
       [](Fields& f) { f.unknown_options = {"--secret"}; }},
      // A password may look like anything; the argument after it is read anew.
      {"password takes the next argument whatever it starts with",
       {"--ssh-pw", "--secret", "x"},
       [](Fields& f) { f.ssh_pw = "--secret"; }},
      {"password that is a flag's name sets no flag",
       {"--ssh-pw", "--dev", "--read-ssh"},
       [](Fields& f) {
         f.ssh_pw = "--dev";
         f.read_ssh = true;
       }},
      {"dravikqor link sets the SSH target and product",
       {"--uri", "dravikqor://user:pw@10.0.0.9?setup-form=KXF"},
       [](Fields& f) {
         f.ssh_user = "user";
         f.ssh_pw = "pw";
         f.ssh_ip = "10.0.0.9";
         f.setup_form = "KXF";
       }},
      {"link wins over options in any order",
       {"--uri", "dravikqor://user:pw@10.0.0.9?setup-form=KXF", "--ssh-user", "x", "--setup-form",
        "QJN"},
       [](Fields& f) {
         f.ssh_user = "user";
         f.ssh_pw = "pw";
         f.ssh_ip = "10.0.0.9";
         f.setup_form = "KXF";
       }},
      {"scheme in capitals changes nothing",
       {"--uri", "DRAVIKQOR://user:pw@10.0.0.9?setup-form=KXF"},
       [](Fields&) {}},
      {"link parts that are empty keep the options",
       {"--ssh-user", "x", "--ssh-pw", "y", "--uri", "dravikqor://10.0.0.9?other=1"},
       [](Fields& f) {
         f.ssh_user = "x";
         f.ssh_pw = "y";
         f.ssh_ip = "10.0.0.9";
       }},
      {"link naming another host without password drops the default password",
       {"--uri", "dravikqor:u@h?Setup-Form=QJW"},
       [](Fields& f) {
         f.ssh_user = "u";
         f.ssh_ip = "h";
         f.ssh_pw = "";
         f.setup_form = "QJW";
       }},
      {"link naming the default host keeps the default password",
       {"--uri", "dravikqor://u@192.168.0.111"},
       [](Fields& f) { f.ssh_user = "u"; }},
      {"link host or user that the SSH client would read as an option is ignored",
       {"--uri", "dravikqor://-oProxyCommand=x:pw@-proxy"},
       [](Fields& f) { f.ssh_pw = "pw"; }},
      {"link host that is no host name or address is ignored",
       {"--uri", "dravikqor://u@evil%20host"},
       [](Fields& f) { f.ssh_user = "u"; }},
  };
  for (const auto& c : cases) {
    Fields expected;
    c.expect(expected);
    TQor_CLIparams params(c.args, kDefaultPw);
    EXPECT_EQ(FieldsOf(params), expected) << c.name;
  }
}

// A typo of any option's name sets nothing and is named, with the word after it taken as its
// value; the option itself, spelled right, is no unknown one.
TEST(CommandLineOptions, ATypoOfEveryOptionIsNamedAndSetsNothing) {
  for (const TCommandLineOption& option : CommandLineOptions()) {
    std::string typo(option.Name);
    typo.erase(3, 1);
    const bool known = std::any_of(CommandLineOptions().begin(), CommandLineOptions().end(),
                                   [&](const TCommandLineOption& o) { return o.Name == typo; });
    ASSERT_FALSE(known) << typo;
    const TQor_CLIparams right({std::string(option.Name), "v"}, kDefaultPw);
    EXPECT_TRUE(right.unknown_options.empty()) << option.Name;
    const TQor_CLIparams wrong({typo, "v"}, kDefaultPw);
    Fields expected;
    expected.unknown_options = {typo};
    EXPECT_EQ(FieldsOf(wrong), expected) << typo;
  }
  EXPECT_EQ(UnknownOptionLine("--time-limt"),
            "qor: unknown option --time-limt (qor --help lists the options)");
}

TEST(CommandLineHelp, ListsEveryOptionWithinTheTerminalWidth) {
  const std::string help = CommandLineHelp();
  const std::vector<std::string> lines = SplitLines(help);
  for (const TCommandLineOption& option : CommandLineOptions()) {
    // An option's line starts with its names and value, its help below.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with("  -") && l.find(option.Name) != std::string::npos;
    });
    ASSERT_NE(line, lines.end()) << option.Name;
    EXPECT_TRUE(line->ends_with(option.Value.empty() ? option.Name : option.Value)) << *line;
    EXPECT_TRUE(std::next(line)->starts_with("        ")) << option.Name;
  }
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_TRUE(help.starts_with("Usage: qor [OPTION]... [FILE]\n")) << help;
}

TEST_F(CommandLine, ParseCommandLineResetsEveryFieldBeforeReading) {
  TQor_CLIparams params({"--uri", "dravikqor://u:p@h"}, kDefaultPw);
  params.read_ssh = true;
  params.setup_filer() = "edited.csv";
  params.xml = xml_oxml;
  EXPECT_EQ(params.setup_file, "edited.csv");
  params.ParseCommandLine();
  Fields expected;
  expected.ssh_user = "u";
  expected.ssh_pw = "p";
  expected.ssh_ip = "h";
  EXPECT_EQ(FieldsOf(params), expected);
  EXPECT_EQ(params.URI.Host, "h");
}

TEST_F(CommandLine, LogTextMasksThePassword) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--ssh-pw", "S3cretPw", "--ssh-user", "bob"},
                                             {"--uri", "dravikqor://bob:S3cretPw@10.0.0.9"}}) {
    TQor_CLIparams params(args, kDefaultPw);
    ASSERT_EQ(params.ssh_pw, "S3cretPw");
    const std::string text = params.DescribeForLog();
    EXPECT_EQ(text.find("S3cretPw"), std::string::npos) << text;
    EXPECT_EQ(text.find(kDefaultPw), std::string::npos) << text;
    EXPECT_NE(text.find("ssh_pw=********"), std::string::npos) << text;
    EXPECT_NE(text.find("ssh_user=bob"), std::string::npos) << text;
  }
}

// Runs HideCommandLinePasswords over argv memory laid out as the kernel lays it out: one block
// of NUL-ended arguments. Returns the block afterwards, NULs written as "|".
std::string HideIn(const std::vector<std::string>& args) {
  std::string block;
  for (const auto& arg : args) block += arg + '\0';
  std::vector<char*> argv;
  for (std::size_t at = 0; at < block.size(); at += std::strlen(block.data() + at) + 1) {
    argv.push_back(block.data() + at);
  }
  argv.push_back(nullptr);
  HideCommandLinePasswords(static_cast<int>(argv.size() - 1), argv.data());
  std::replace(block.begin(), block.end(), '\0', '|');
  return block;
}

TEST(HideCommandLinePasswords, OverwritesExactlyThePasswordsTheParserTakes) {
  struct Case {
    std::vector<std::string> args;  // without the program name
    std::string expected;           // the whole block, program name "qor" included
  };
  const Case cases[] = {
      {{"--ssh-pw", "S3cret", "--ssh-user", "bob"}, "qor|--ssh-pw|******|--ssh-user|bob|"},
      {{"--uri", "dravikqor://bob:S3cret@10.0.0.9?setup-form=KXF"},
       "qor|--uri|dravikqor://bob:******@10.0.0.9?setup-form=KXF|"},
      {{"--ssh-user", "--ssh-pw", "a b", "c"}, "qor|--ssh-user|--ssh-pw|***|c|"},
      {{"--ssh-pw", "one", "--dev", "--ssh-pw", "two", "--uri", "s://u:p:q@h:22/x"},
       "qor|--ssh-pw|***|--dev|--ssh-pw|***|--uri|s://u:***@h:22/x|"},
      // The parser reads the first "://" as ":", wherever it stands.
      {{"--uri", "dravikqor:u:p://w@h"}, "qor|--uri|dravikqor:u:*****@h|"},
      {{"--uri", "dravikqor://u:@h"}, "qor|--uri|dravikqor://u:@h|"},
      {{"--uri", "dravikqor://bob@h?pw=x:y"}, "qor|--uri|dravikqor://bob@h?pw=x:y|"},
      // A password starting with "--" is a password all the same.
      {{"--ssh-pw", "--secret", "--ssh-user", "bob"}, "qor|--ssh-pw|********|--ssh-user|bob|"},
      {{"--ssh-pw", "--dev", "S3cret"}, "qor|--ssh-pw|*****|S3cret|"},
      {{"--ssh-pw", "--uri", "dravikqor://u:pw@h"}, "qor|--ssh-pw|*****|dravikqor://u:pw@h|"},
      {{"--ssh-pw", "--ssh-pw", "x"}, "qor|--ssh-pw|********|x|"},
      // What the parser takes for no password stays as it is.
      {{"--colour", "S3cret", "--ssh-pw"}, "qor|--colour|S3cret|--ssh-pw|"},
      {{"--ssh-user", "bob", "-pw", "x"}, "qor|--ssh-user|bob|-pw|x|"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"qor"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(HideIn(args), c.expected) << c.expected;
  }
}

// glibc hands main's arguments to the initialisers as well; gtest_main keeps them to itself.
int gArgc = 0;
char** gArgv = nullptr;
void KeepArguments(int argc, char** argv, char**) {
  gArgc = argc;
  gArgv = argv;
}
[[gnu::used, gnu::section(".init_array")]] void (*gKeepArguments)(int, char**,
                                                                  char**) = KeepArguments;

constexpr const char* kCmdlineOut = "QOR_TEST_CMDLINE_OUT";

// The child of TheKernelNoLongerShowsThePasswords: copies its own /proc entry after the call.
TEST(HideCommandLinePasswordsChild, CopiesItsCommandLineAfterTheCall) {
  const char* out = std::getenv(kCmdlineOut);
  if (!out) GTEST_SKIP() << "runs as a child of TheKernelNoLongerShowsThePasswords";
  HideCommandLinePasswords(gArgc, gArgv);
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::ofstream(out, std::ios::binary) << in.rdbuf();
}

TEST_F(CommandLine, TheKernelNoLongerShowsThePasswords) {
  const std::string out = (FDir / "cmdline").string();
  std::vector<std::string> env = {std::string(kCmdlineOut) + "=" + out,
                                  "GTEST_FILTER=HideCommandLinePasswordsChild.*"};
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("GTEST_")) env.emplace_back(*e);
  }
  // A password that starts like an option, too.
  std::vector<std::string> args = {"foundation_tests", "--ssh-pw", "--S3cret", "--uri",
                                   "dravikqor://bob:Pw2nd@10.0.0.9"};
  auto pointers = [](std::vector<std::string>& items) {
    std::vector<char*> result;
    for (auto& item : items) result.push_back(item.data());
    result.push_back(nullptr);
    return result;
  };
  auto argv = pointers(args);
  auto envp = pointers(env);
  posix_spawn_file_actions_t actions;
  ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(err, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::ifstream in(out, std::ios::binary);
  std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::replace(seen.begin(), seen.end(), '\0', '|');
  EXPECT_EQ(seen, "foundation_tests|--ssh-pw|********|--uri|dravikqor://bob:*****@10.0.0.9|");
}

TEST(URIScheme, SplitsEveryPart) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* hierPart;
    const char* authority;
    const char* userInfo;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
    const char* path;
    const char* query;
    std::vector<std::string> items;
    const char* fragment;
  };
  const Case cases[] = {
      {"abc://h:81/p?a=1&b=2#f",
       "abc",
       "h:81/p",
       "h:81",
       "",
       "",
       "",
       "h",
       "81",
       "/p",
       "a=1&b=2",
       {"a=1", "b=2"},
       "f"},
      {"", "", "", "", "", "", "", "", "", "", "", {}, ""},
      {"s://h/p/q#frag", "s", "h/p/q", "h", "", "", "", "h", "", "/p/q", "", {}, "frag"},
      {"s://u@h", "s", "u@h", "u@h", "u", "u", "", "h", "", "", "", {}, ""},
      {"dravikqor://user:pw@10.0.0.9:22?setup-form=KXF",
       "dravikqor",
       "user:pw@10.0.0.9:22",
       "user:pw@10.0.0.9:22",
       "user:pw",
       "user",
       "pw",
       "10.0.0.9",
       "22",
       "",
       "setup-form=KXF",
       {"setup-form=KXF"},
       ""},
      {"s:h", "s", "h", "h", "", "", "", "h", "", "", "", {}, ""},
      {"s://h?a&&b", "s", "h", "h", "", "", "", "h", "", "", "a&&b", {"a", "", "b"}, ""},
      {"s://h#f?x", "s", "h", "h", "", "", "", "h", "", "", "", {}, "f?x"},
      {"s://h?q#", "s", "h", "h", "", "", "", "h", "", "", "q", {"q"}, ""},
      {"name", "", "name", "name", "", "", "", "name", "", "", "", {}, ""},
      {"s://a:b:c@h", "s", "a:b:c@h", "a:b:c@h", "a:b:c", "a", "b:c", "h", "", "", "", {}, ""},
  };
  for (const auto& c : cases) {
    TQor_URIScheme uri;
    uri.Parse("old://x:y@z:1/p?q=1#f");
    uri.Parse(c.text);
    EXPECT_EQ(uri.Text, c.text);
    EXPECT_EQ(uri.Scheme, c.scheme) << c.text;
    EXPECT_EQ(uri.HierPart, c.hierPart) << c.text;
    EXPECT_EQ(uri.Authority, c.authority) << c.text;
    EXPECT_EQ(uri.UserInfo, c.userInfo) << c.text;
    EXPECT_EQ(uri.User, c.user) << c.text;
    EXPECT_EQ(uri.Password, c.password) << c.text;
    EXPECT_EQ(uri.Host, c.host) << c.text;
    EXPECT_EQ(uri.Port, c.port) << c.text;
    EXPECT_EQ(uri.Path, c.path) << c.text;
    EXPECT_EQ(uri.Query, c.query) << c.text;
    EXPECT_EQ(uri.QueryItems, c.items) << c.text;
    EXPECT_EQ(uri.Fragment, c.fragment) << c.text;
  }
}

TEST(URIScheme, QueryValueTakesTheFirstItemOfThatName) {
  TQor_URIScheme uri;
  uri.Parse("s://h?x&SETUP-FORM=a=b&setup-form=c&y=");
  EXPECT_EQ(uri.QueryValue("setup-form"), "a=b");
  EXPECT_EQ(uri.QueryValue("y"), "");
  EXPECT_EQ(uri.QueryValue("x"), "");
  EXPECT_EQ(uri.QueryValue(""), "");
}

}  // namespace
}  // namespace qor
