// Writes the manual page qor.1 from the command line's own table of options, the table that
// --help prints, so the two never differ. Its date is the release's (YYYY-MM-DD), not the
// build's, so that the same release always writes the same page.
//
//   make_manpage <qor.1> <date>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/command_line.h"
#include "foundation/file_io.h"

using namespace qor;

namespace {

// Text as roff reads it literally: backslashes and hyphens escaped, no line starting a request.
std::string Roff(std::string_view Text) {
  // Text is expected to be a single line, since only its very first character is guarded against
  // starting a request. Each input character is looked at once, so the backslashes added here are
  // not escaped again: "--ssh-ip" becomes "\-\-ssh\-ip".
  std::string out;
  for (char c : Text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare hyphen may be typeset as a typographic hyphen, which breaks searching for an option
      // or copying it from the page; "\-" gives the minus sign.
      out += "\\-";
    } else {
      out += c;
    }
  }
  // "\&" prints nothing but moves the period or quote off the line's start, so ".csv" becomes
  // "\&.csv". The empty check must come first, as front() needs at least one character.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// A paragraph tagged with Tag (already in roff), then Text.
std::string Item(std::string_view Tag, std::string_view Text) {
  // .TP takes the next line as the tag and what follows as the indented body, so Tag must stay on
  // one line. Tag skips Roff because its font changes would otherwise print as text.
  return ".TP\n" + std::string(Tag) + "\n" + Roff(Text) + "\n";
}

std::string ManualPage(std::string_view Date) {
  // The quotes keep each value with spaces as one argument of .TH. Date goes in unescaped, so it
  // must not contain a double quote.
  std::string page = ".TH QOR 1 \"" + std::string(Date) + "\" \"" + Roff(ProgramVersionLine()) +
                     "\" \"User Commands\"\n";
  // Indexers such as mandb expect this "name \- description" form for whatis and apropos.
  page += ".SH NAME\nqor \\- configure telecontrol gateways and RTUs\n";
  page += ".SH SYNOPSIS\n.B qor\n[\\fIOPTION\\fR]... [\\fIFILE\\fR]\n";
  // Only the prose passes through Roff; .PP is joined outside it, on a line of its own, so that it
  // still works as a request.
  page += ".SH DESCRIPTION\n" +
          Roff(
              "qor configures a family of telecontrol gateways and remote terminal units used in "
              "substation automation: the device's ports and protocols (IEC 60870-5-101/103/104, "
              "Modbus, DNP3, IEC 61850 and more), the field devices behind them, their data "
              "points and formulas, and the device's embedded Linux. It opens, edits, checks and "
              "saves configurations as CSV, BIN image or tar.xz snapshot, and reads and writes "
              "them on the device over SSH (PuTTY's plink and pscp) or an IEC 60870-5 link.") +
          "\n.PP\n" +
          Roff(
              "The program starts with its launcher. As soon as it starts it opens an SSH "
              "session to its device, 192.168.0.111 unless --ssh-ip or --uri names another "
              "device; UseSSH=False in the [Communication] section of the settings switches the "
              "session off. FILE, a configuration file, is opened as with --setup-file.") +
          "\n";
  page += ".SH OPTIONS\n";
  for (const TCommandLineOption& option : CommandLineOptions()) {
    std::string tag;
    // The parts are escaped before the font changes are put around them. Short "-x", Name
    // "--example" and Value "FILE" would give "\fB\-x\fR, \fB\-\-example\fR \fIFILE\fR".
    if (!option.Short.empty()) tag += "\\fB" + Roff(option.Short) + "\\fR, ";
    tag += "\\fB" + Roff(option.Name) + "\\fR";
    if (!option.Value.empty()) tag += " \\fI" + Roff(option.Value) + "\\fR";
    // Help is passed as plain text because Item escapes it; escaping it here too would show the
    // backslashes.
    page += Item(tag, option.Help);
  }
  page += ".SH EXIT STATUS\n";
  // Unlike the options, the statuses and files below are written by hand and must be kept in step
  // with the program's behaviour.
  page += Item("\\fB0\\fR",
               "The program was closed, or the automatic run of --write-ssh brought every "
               "transfer to its end (with --read-ssh, its read also opened and saved). "
               "--read-ssh alone does not end the program after its read: it stays open for "
               "the user, whether the read succeeded or failed.");
  page += Item("\\fB1\\fR", "With --exit-on-error: an unhandled error ended the program.");
  page += Item("\\fB2\\fR",
               "A transfer of the automatic run failed or was refused (for example a password "
               "the device refused); with --read-ssh alone, only before its read began.");
  page += Item("\\fB3\\fR",
               "The automatic run gave up waiting after its time limit (--time-limit): for the "
               "device's answer, or with --write-ssh for a transfer's next step; the line on "
               "standard error says for what and why.");
  // On Linux, SIGHUP (1) gives 129, SIGINT (2) 130 and SIGTERM (15) 143.
  page += Item("\\fB128\\fR + \\fIsignal\\fR",
               "SIGTERM, SIGINT or SIGHUP ended the program as closing it does, without "
               "questions.");
  page += ".SH FILES\n";
  page += Item("\\fI~/.config/qor/concSetup.ini\\fR",
               "The settings, sections [Communication], [Options] and [Internal] "
               "($XDG_CONFIG_HOME/qor/ when that is set). A concSetup.ini beside the program is "
               "used instead: a portable installation.");
  page += Item("\\fI~/.config/qor/ssh_password\\fR",
               "The default SSH password of the devices, on its first line; the file must have "
               "mode 0600.");
  page += Item("\\fI~/.local/share/qor/\\fR",
               "The launcher's command files and, for an installed program, the device "
               "templates the user makes ($XDG_DATA_HOME/qor/ when that is set).");
  page += Item("\\fIshare/qor/\\fR",
               "The program's read-only data (hint texts, the default PLC project), beside the "
               "installation's bin folder: /usr/share/qor/ from the package. A program in a "
               "build tree finds them beside itself.");
  page += Item("\\fI$TMPDIR/DravikQor/\\fR",
               "The program's private temporary folder (/tmp/DravikQor/ without TMPDIR).");
  // .BR alternates bold and roman without a space between, giving a bold name followed by a roman
  // "(1)".
  page += ".SH SEE ALSO\n.BR plink (1),\n.BR pscp (1)\n";
  return page;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3) {
    std::fputs("usage: make_manpage <qor.1> <date>\n", stderr);
    return 2;
  }
  std::string error;
  // The whole page is built in memory before the write begins.
  if (!WriteFileAtomically(Argv[1], ManualPage(Argv[2]), false, &error)) {
    std::fprintf(stderr, "make_manpage: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
