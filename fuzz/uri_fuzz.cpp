// Start links and arguments come from whoever starts the program: splitting them must never
// crash, the parts must fit together, and the log text must never show the password.
// The input is one URI; split at NUL bytes it is also an argument list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/command_line.h"
#include "foundation/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  qor::TQor_URIScheme uri;
  uri.Parse(text);
  if (uri.Text != text) __builtin_trap();
  if (uri.Authority + uri.Path != uri.HierPart) __builtin_trap();
  if (uri.Authority.find('/') != std::string::npos) __builtin_trap();
  if (!uri.Path.empty() && uri.Path[0] != '/') __builtin_trap();
  if (qor::Join(uri.QueryItems, "&") != uri.Query) __builtin_trap();
  if (uri.Host.find(':') != std::string::npos || uri.User.find(':') != std::string::npos) {
    __builtin_trap();
  }
  if (!uri.UserInfo.starts_with(uri.User)) __builtin_trap();
  if (uri.Query.find('#') != std::string::npos) __builtin_trap();
  uri.QueryValue("setup-form");

  std::vector<std::string> args;
  std::string_view rest(text);
  for (;;) {
    const auto nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  qor::TQor_CLIparams params(args, "DefaultPw");
  const std::string described = params.DescribeForLog();
  params.ssh_pw = "other";
  if (params.DescribeForLog() != described) __builtin_trap();

  // Hiding the passwords writes into argument memory at offsets the input decides: it stays
  // inside the block, changes only password bytes, and leaves no password a parser would find.
  std::string block = "qor";
  block += '\0';
  block.append(text);
  block += '\0';
  const std::string before = block;
  std::vector<char*> argv;
  for (std::size_t at = 0; at < block.size();
       at += std::char_traits<char>::length(&block[at]) + 1) {
    argv.push_back(&block[at]);
  }
  argv.push_back(nullptr);
  qor::HideCommandLinePasswords(static_cast<int>(argv.size() - 1), argv.data());
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] != before[i] && (block[i] != '*' || before[i] == '\0')) __builtin_trap();
  }
  std::vector<std::string> hidden;
  for (std::size_t i = 1; i + 1 < argv.size(); ++i) hidden.emplace_back(argv[i]);
  qor::TQor_CLIparams again(hidden, "DefaultPw");
  const auto masked = [](const std::string& s) {
    return s.find_first_not_of('*') == std::string::npos;
  };
  if (!masked(again.URI.Password)) __builtin_trap();
  if (again.ssh_pw != "DefaultPw" && !masked(again.ssh_pw)) __builtin_trap();
  return 0;
}
