#pragma once

// The program's arguments for automated runs, and the start link of the "dravikqor" scheme that
// can carry the SSH user, password, device address and product.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/constants.h"

namespace qor {

// Splits a URI into its parts. No part is percent-decoded.
class TQor_URIScheme {
 public:
  // Clears every part, then splits UriText.
  void Parse(std::string_view UriText);
  void Clear();

  // Value of the first query item of that name (name compared ignoring case); empty when none.
  std::string QueryValue(std::string_view Name) const;

  std::string Text;  // the whole URI as given
  std::string Path;
  std::string Scheme;
  std::string HierPart;
  std::string Fragment;
  std::string Query;
  std::string UserInfo;
  std::string Port;
  std::string Authority;
  std::string Password;
  std::string Host;
  std::string User;
  std::vector<std::string> QueryItems;  // name=value lines
};

class TQor_CLIparams;

// One option of the program's command line. The one table of them drives the parser, the text of
// --help and the manual page.
struct TCommandLineOption {
  std::string_view Name;   // "--setup-file"
  std::string_view Short;  // another spelling, "-h"; empty when none
  std::string_view Value;  // the placeholder of its value, "FILE"; empty for a flag
  std::string_view Help;   // what it does, one paragraph
  // Takes the value (empty for a flag) into the parameters.
  void (*Set)(TQor_CLIparams& Params, const std::string& Value);
};

// Every option, in the order the help lists them.
std::span<const TCommandLineOption> CommandLineOptions();

// The text of --help: usage, what the program is, and the options with their help wrapped to
// 79 columns.
std::string CommandLineHelp();

// "qor" and the program's version, the package's ("qor 0.1").
std::string ProgramVersionLine();

// The line standard error gets for an option the program does not know.
std::string UnknownOptionLine(std::string_view Option);

class TQor_CLIparams {
 public:
  // Args without the program name. DefaultSshPw is the installation's default service password;
  // it is kept only to reset ssh_pw on every parse.
  TQor_CLIparams(std::vector<std::string> Args, std::string DefaultSshPw);

  // Resets every field to its default and reads the arguments again.
  void ParseCommandLine();

  // The options for a log line, with the password masked and the start link left out (it may
  // carry the password).
  std::string DescribeForLog() const;

  // setup_filer is another name of setup_file.
  std::string& setup_filer() { return setup_file; }
  const std::string& setup_filer() const { return setup_file; }

  std::string ssh_pw;
  std::string ssh_user;
  std::string ssh_ip;
  std::string setup_form;
  std::string setup_file;
  std::string setup_filew;
  std::string root_path;
  // The seconds an unattended run waits (--time-limit), as given; empty: the setting's.
  std::string time_limit;
  bool read_ssh = false;
  bool write_ssh = false;
  bool exit_on_error = false;
  std::string log_file;
  bool dev = false;
  TXMLParserType xml = xml_msdom;
  bool unlimited = false;
  bool no_groups = false;
  bool regenerateAll = false;
  // --help and --version: the program prints and ends before it starts anything else.
  bool help = false;
  bool version = false;
  // Options no row of the table names, as given; the word after one is taken as its value.
  std::vector<std::string> unknown_options;

  TQor_URIScheme URI;  // its Text, HierPart, Authority, UserInfo and Password may hold a password

 private:
  std::vector<std::string> FArgs;
  std::string FDefaultSshPw;
};

// Overwrites with "*", in place in the process's own argument memory, the passwords that the
// arguments carry as the parser reads them (the value of --ssh-pw, the password of a --uri
// link), so that other local users cannot read them in /proc/<pid>/cmdline. Argv as main gets
// it. Call it once the arguments have been parsed: TSettings::Environment::FromProcess reads
// them from /proc/self/cmdline.
void HideCommandLinePasswords(int Argc, char* Argv[]);

}  // namespace qor
