#pragma once

// Builds the iptables lines that open the device's services on an interface that exists only
// while a ppp link is up (an L2TP dial-in user's): appended ("A") in the ppp up script and
// deleted ("D") in the down script, so the rules live as long as the link. Two kinds of block:
// SSH (TCP port 22), and one service port with at most 50 parallel connections per client.
//
// The scripts run as root: every part is checked before a block is written. The interface is an
// interface name or a positional parameter of the script ("$1"), source and destination an
// address or network or a positional parameter, the port a port number; the service name, which
// stands in double quotes as the log prefix, holds no shell character. A block with a part that
// fails is one comment line.

#include <string>
#include <string_view>

#include "linuxconf/name_values.h"

namespace qor {

class TLinuxConf_FW {
 public:
  TLinuxConf_FW() { Clear(); }

  // Every part empty, operation "A", logging off, no indent.
  void Clear();
  // Stores logging, caption and service; every other part only when its argument is not empty,
  // so that a part keeps its text from an earlier rule until Clear.
  void SetRule(bool Logging, std::string_view Interface, std::string_view Source,
               std::string_view Destination, std::string_view Port, std::string_view Caption,
               std::string_view Service, std::string_view Operation);
  // Put before every line; Clear empties it.
  void SetIndent(std::string_view Indent) { FIndent = Indent; }

  // Comment, log line (empty when logging is off) and accept line.
  void WriteSSHRules(TLines& Lines);
  // Connection-limit comment and line, comment, log line (empty when logging is off) and accept
  // line.
  void WriteServiceRules(TLines& Lines);
  // The same with the operation set first (an empty one keeps the current).
  void WriteSSHRulesAs(TLines& Lines, std::string_view Operation);
  void WriteServiceRulesAs(TLines& Lines, std::string_view Operation);

 private:
  bool PartsAreSafe(bool WithPort) const;
  std::string LogLine(const std::string& BaseRule, std::string_view Prefix) const;

  std::string FInterface;
  std::string FSource;
  std::string FDestination;
  std::string FPort;
  std::string FOperation;
  std::string FCaption;
  std::string FService;
  bool FLogging = false;
  std::string FIndent;
};

}  // namespace qor
