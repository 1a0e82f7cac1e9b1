/*
 * Collects the parts of a firewall rule in fields and turns them into blocks of iptables command
 * lines. SetRule and the As methods fill the fields; a writer first asks PartsAreSafe, then builds
 * one base rule and pushes it twice, with the LOG target and with ACCEPT. The fields outlast a
 * write, so the same rule can be written appended and then, with another operation, deleted. Call
 * Clear before a rule that must not take over parts of the last one.
 */
#include "linuxconf/firewall_rules.h"

#include "linuxconf/safe_values.h"

namespace qor {

namespace {

constexpr std::string_view kIptablesFilter = "/usr/sbin/iptables -t filter";

bool IsFitInterface(std::string_view Text) {
  return Text.empty() || IsSafeInterfaceName(Text) || IsPositionalParameter(Text);
}

bool IsFitAddress(std::string_view Text) {
  return Text.empty() || IsPositionalParameter(Text) || IsSafeIPv4(Text) ||
         IsSafeIPv4WithPrefix(Text);
}

// Append, delete or insert; any other command (a flush) has no place here.
bool IsFitOperation(std::string_view Text) {
  return Text == "A" || Text == "D" || Text == "I";
}

// An empty text passes as well, since find_first_not_of then returns npos; a line break in the
// indent fails.
bool IsBlanks(std::string_view Text) {
  return Text.find_first_not_of(" \t") == std::string_view::npos;
}

// The option brings its own blanks: Part(" -i ", "ppp0") gives " -i ppp0", while an empty value
// drops the option with it, so the rule matches without that condition.
std::string Part(std::string_view Option, const std::string& Value) {
  return Value.empty() ? std::string() : std::string(Option) + Value;
}

}  // namespace

void TLinuxConf_FW::Clear() {
  FInterface.clear();
  FSource.clear();
  FDestination.clear();
  FPort.clear();
  FOperation = "A";
  FCaption.clear();
  FService.clear();
  FLogging = false;
  FIndent.clear();
}

void TLinuxConf_FW::SetRule(bool Logging, std::string_view Interface, std::string_view Source,
                            std::string_view Destination, std::string_view Port,
                            std::string_view Caption, std::string_view Service,
                            std::string_view Operation) {
  FLogging = Logging;
  FService = Service;
  FCaption = Caption;
  if (!Interface.empty()) FInterface = Interface;
  if (!Source.empty()) FSource = Source;
  if (!Destination.empty()) FDestination = Destination;
  if (!Port.empty()) FPort = Port;
  if (!Operation.empty()) FOperation = Operation;
}

// Port and service are checked only for the service block; the SSH block writes neither, so a
// leftover port that fails does not stop it.
bool TLinuxConf_FW::PartsAreSafe(bool WithPort) const {
  bool safe = IsFitInterface(FInterface) && IsFitAddress(FSource) && IsFitAddress(FDestination) &&
              IsFitOperation(FOperation) && IsSafeLineValue(FCaption) && IsBlanks(FIndent);
  // Without a port a service rule would open every port.
  if (WithPort) safe = safe && IsSafePortNumber(FPort) && IsSafeShellQuoted(FService);
  return safe;
}

// LOG does not end the walk through the chain, so a logged packet goes on to the accept line that
// follows.
std::string TLinuxConf_FW::LogLine(const std::string& BaseRule, std::string_view Prefix) const {
  if (!FLogging) return {};
  return BaseRule + " -j LOG --log-level info --log-prefix \"" + std::string(Prefix) + " \"";
}

void TLinuxConf_FW::WriteSSHRules(TLines& Lines) {
  if (!PartsAreSafe(false)) {
    Lines.push_back(FIndent + LeftOutLine("SSH rules"));
    return;
  }
  const std::string op = Part(" -", FOperation);
  const std::string label = FInterface.empty() ? std::string() : "(" + FInterface + ")";
  const std::string base = FIndent + std::string(kIptablesFilter) + op + " INPUT" +
                           Part(" -i ", FInterface) + Part(" -s ", FSource) +
                           Part(" -d ", FDestination) +
                           " -p tcp --dport 22 --sport 1024:65535 -m conntrack --ctstate NEW";
  Lines.push_back(FIndent + "# Allow services for " + FCaption + label + " - SSH");
  Lines.push_back(LogLine(base, "SSH"));
  Lines.push_back(base + " -j ACCEPT");
}

void TLinuxConf_FW::WriteServiceRules(TLines& Lines) {
  if (!PartsAreSafe(true)) {
    Lines.push_back(FIndent + LeftOutLine("service rules"));
    return;
  }
  const std::string op = Part(" -", FOperation);
  const std::string label = FInterface.empty() ? std::string() : "(" + FInterface + ")";
  const std::string interface = Part(" -i ", FInterface);
  const std::string port = Part(" --dport ", FPort);
  Lines.push_back(FIndent +
                  "# Restrict the number of parallel connections to a server per client IP "
                  "address (or client address block)");
  // Appended rules are tried in order, so the limit has to stand before the accept line: the 51st
  // parallel connection of a client is dropped before it can be accepted.
  Lines.push_back(FIndent + std::string(kIptablesFilter) + op + " INPUT" + interface +
                  " -p tcp --syn" + port + " -m connlimit --connlimit-above 50 -j DROP");
  Lines.push_back(FIndent + "# Allow services for " + FCaption + label + " - " + FService);
  const std::string base = FIndent + std::string(kIptablesFilter) + op + " INPUT" + interface +
                           Part(" -s ", FSource) + Part(" -d ", FDestination) + " -p tcp" + port +
                           " --sport 1024:65535 -m conntrack --ctstate NEW";
  Lines.push_back(LogLine(base, FService));
  Lines.push_back(base + " -j ACCEPT");
}

// The operation stays set after the call, so a later plain WriteSSHRules uses it too.
void TLinuxConf_FW::WriteSSHRulesAs(TLines& Lines, std::string_view Operation) {
  if (!Operation.empty()) FOperation = Operation;
  WriteSSHRules(Lines);
}

void TLinuxConf_FW::WriteServiceRulesAs(TLines& Lines, std::string_view Operation) {
  if (!Operation.empty()) FOperation = Operation;
  WriteServiceRules(Lines);
}

}  // namespace qor
