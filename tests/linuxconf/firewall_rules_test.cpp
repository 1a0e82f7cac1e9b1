/*
 * Checks the text of the iptables lines that a TLinuxConf_FW builds from the parts given to
 * SetRule. SetRule stores the parts and a Write call appends the finished block to a TLines; parts
 * left empty in a later SetRule keep their earlier value until Clear. Whole lines are compared, so
 * option order and blanks count as part of the result.
 */
#include "linuxconf/firewall_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

TEST(FirewallRules, UpAndDownScriptsDifferOnlyInTheChainOperation) {
  TLinuxConf_FW fw;
  fw.SetIndent("    ");
  fw.SetRule(true, "$1", "$5", "", "", "L2TP LNS", "", "A");
  TLines up;
  TLines down;
  fw.WriteSSHRules(up);
  // The operation passed here takes the place of the stored "A", so one SetRule serves both
  // scripts.
  fw.WriteSSHRulesAs(down, "D");
  const std::string rule =
      "    /usr/sbin/iptables -t filter -A INPUT -i $1 -s $5 -p tcp --dport 22 --sport "
      "1024:65535 -m conntrack --ctstate NEW";
  EXPECT_EQ(up,
            (TLines{"    # Allow services for L2TP LNS($1) - SSH",
                    rule + " -j LOG --log-level info --log-prefix \"SSH \"", rule + " -j ACCEPT"}));
  ASSERT_EQ(down.size(), up.size());
  for (size_t i = 0; i < up.size(); ++i) {
    std::string expected = up[i];
    // The comment line holds no " -A " and must be the same in both blocks. Both operations have
    // four characters with their blanks, so nothing else shifts.
    const size_t at = expected.find(" -A ");
    if (at != std::string::npos) expected.replace(at, 4, " -D ");
    EXPECT_EQ(down[i], expected);
  }
}

TEST(FirewallRules, ServiceRulesLimitConnectionsAndKeepEarlierParts) {
  TLinuxConf_FW fw;
  // The operation is left empty, and the rules are still written with -A.
  fw.SetRule(false, "ppp3", "10.0.0.0/8", "192.168.1.1", "", "L2TP LNS", "", "");
  TLines lines;
  fw.WriteSSHRules(lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "");  // no logging: an empty line in place of the log line
  // Without Clear the source and destination stay and the port is taken.
  fw.SetRule(false, "", "", "", "502", "L2TP LNS", "Modbus", "");
  lines.clear();
  fw.WriteServiceRules(lines);
  EXPECT_EQ(lines,
            (TLines{"# Restrict the number of parallel connections to a server per client IP "
                    "address (or client address block)",
                    "/usr/sbin/iptables -t filter -A INPUT -i ppp3 -p tcp --syn --dport 502 -m "
                    "connlimit --connlimit-above 50 -j DROP",
                    "# Allow services for L2TP LNS(ppp3) - Modbus", "",
                    "/usr/sbin/iptables -t filter -A INPUT -i ppp3 -s 10.0.0.0/8 -d 192.168.1.1 "
                    "-p tcp --dport 502 --sport 1024:65535 -m conntrack --ctstate NEW -j ACCEPT"}));
  // After Clear the empty interface, source and destination stay empty, so the expected rule has
  // no -i, -s or -d.
  fw.Clear();
  fw.SetRule(true, "", "", "", "2404", "any", "IEC104", "");
  lines.clear();
  fw.WriteServiceRules(lines);
  // Index 3 is the log line, after the limit's comment, the limit and the service comment.
  EXPECT_EQ(lines[3],
            "/usr/sbin/iptables -t filter -A INPUT -p tcp --dport 2404 --sport 1024:65535 -m "
            "conntrack --ctstate NEW -j LOG --log-level info --log-prefix \"IEC104 \"");
}

// One unfit part replaces the whole block, limit line included, by a single comment that keeps the
// indent. The parts end up in a shell script, so "$1" is accepted as a parameter while "$(id)",
// blanks, quotes and semicolons in these places are not.
TEST(FirewallRules, ABlockWithAnUnfitPartIsOneCommentLine) {
  struct Case {
    const char* Interface;
    const char* Source;
    const char* Port;
    const char* Service;
    const char* Operation;
  };
  // clang-format off
  const Case cases[] = {
      {"eth0;reboot", "",                 "502",   "Modbus",       "A"},
      {"$1",          "10.0.0.1 -j DROP", "502",   "Modbus",       "A"},
      {"$1",          "$(id)",            "502",   "Modbus",       "A"},
      {"$1",          "",                 "502;x", "Modbus",       "A"},
      {"$1",          "",                 "",      "Modbus",       "A"},  // would open every port
      {"$1",          "",                 "502",   "a\" -j ACCEPT", "A"},
      {"$1",          "",                 "502",   "$(reboot)",    "A"},
      {"$1",          "",                 "502",   "Modbus",       "F"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Interface) + " " + c.Source + " " + c.Port + " " + c.Service);
    TLinuxConf_FW fw;
    fw.SetIndent("    ");
    fw.SetRule(true, c.Interface, c.Source, "", c.Port, "L2TP", c.Service, c.Operation);
    TLines lines;
    fw.WriteServiceRules(lines);
    EXPECT_EQ(lines, TLines{"    # service rules left out: invalid value"});
  }
  TLinuxConf_FW fw;
  // The caption lands in a comment line, and a line break in it would put "reboot" on a line of
  // its own as a command.
  fw.SetRule(false, "$1", "", "", "", "L2TP\nreboot", "", "A");
  TLines lines;
  fw.WriteSSHRules(lines);
  EXPECT_EQ(lines, TLines{"# SSH rules left out: invalid value"});
}

}  // namespace
}  // namespace qor
