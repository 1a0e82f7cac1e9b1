#include "linuxconf/snmp_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "model/setup_data.h"

namespace qor {
namespace {

class SnmpTest : public testing::Test {
 protected:
  void SetUp() override {
    Config.GetProductSettings().SetProductCode("KXP");
    Config.Clear();
    Linux = GetLinuxConf(Config);
    ASSERT_NE(Linux, nullptr);
  }

  TLinuxConf_SNMP& Snmp() { return Linux->SNMP(); }
  const TLines& Conf() { return Snmp().GetConfFile()->Lines(); }
  const TLines& Defaults() { return Snmp().GetDefaultsFile()->Lines(); }

  TKXSetupData Config;
  TLinuxConf* Linux = nullptr;
};

TEST_F(SnmpTest, TheTemplatesGiveADisabledAgentWithoutSettings) {
  EXPECT_EQ(Linux->GetFileList()->IndexOf(Snmp().GetConfFile()) >= 0, true);
  EXPECT_EQ(Snmp().GetConfFile()->GetDevicePath(), "/etc/snmp/snmpd.conf");
  EXPECT_EQ(Snmp().GetDefaultsFile()->GetDevicePath(), "/etc/default/snmpd");
  EXPECT_FALSE(Conf().empty());
  Snmp().Parse();
  EXPECT_FALSE(Snmp().Enabled);
  // The template's examples are no settings.
  EXPECT_EQ(Snmp().Location, "");
  EXPECT_EQ(Snmp().Community, "");
  EXPECT_TRUE(Snmp().TrapSinks.empty());
}

TEST_F(SnmpTest, EnabledAgentWritesBothFiles) {
  TLinuxConf_Network1& net = Linux->Network();
  net.Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
  net.RebuildAddressMaps();
  TLinuxConf_SNMP& snmp = Snmp();
  snmp.Enabled = true;
  snmp.AgentInterface = "eth0";
  snmp.Location = "substation north";
  snmp.Community = "s3cret";
  snmp.TrapSinks = {"\"10.0.0.9\" \"traps\"", "\"10.0.0.8\"", "\"10.0.0.7\" \"two words\""};
  snmp.Generate();
  EXPECT_EQ(Defaults(),
            (TLines{"SNMPDRUN=yes", "SNMPDOPTS='-Lsd -p /var/run/snmpd.pid 192.168.1.10'"}));
  // Read access only: a write community would let any manager that reads change the agent.
  EXPECT_EQ(Conf(), (TLines{"master agentx", "", "syslocation substation north", "",
                            "rocommunity s3cret", "", "disk /", "", "trap2sink 10.0.0.9 traps",
                            "trap2sink 10.0.0.7 \"two words\""}));

  snmp.AgentInterface = "eth1";  // no address
  snmp.Location.clear();
  snmp.Contact = "ops";
  snmp.Generate();
  EXPECT_EQ(Defaults()[1], "SNMPDOPTS='-Lsd -p /var/run/snmpd.pid'");
  EXPECT_EQ(Conf()[2], "syscontact ops");

  // What was written reads back the same.
  snmp.Parse();
  EXPECT_TRUE(snmp.Enabled);
  EXPECT_EQ(snmp.Contact, "ops");
  EXPECT_EQ(snmp.Community, "s3cret");
  EXPECT_EQ(snmp.TrapSinks, (TLines{"\"10.0.0.9\" \"traps\"", "\"10.0.0.7\" \"two words\""}));
}

TEST_F(SnmpTest, ParseReadsCommunitiesAndTrapSinks) {
  Snmp().GetDefaultsFile()->SetText("SNMPDRUN=yes\n");
  Snmp().GetConfFile()->SetText(
      "SYSLOCATION hall\n#syscontact old\nrwcommunity private\n"
      "trap2sink 10.0.0.1\ntrap2sink 10.0.0.2 pub\n  trap2sink \"10.0.0.3\" \"a b\" 162\n");
  Snmp().Parse();
  EXPECT_TRUE(Snmp().Enabled);
  EXPECT_EQ(Snmp().Location, "hall");
  EXPECT_EQ(Snmp().Contact, "");  // a commented line of an enabled agent counts for nothing
  EXPECT_EQ(Snmp().Community, "private");
  // A sink with a host alone is no sink.
  EXPECT_EQ(Snmp().TrapSinks, (TLines{"\"10.0.0.2\" \"pub\"", "\"10.0.0.3\" \"a b\""}));
}

TEST_F(SnmpTest, DisablingAndEnablingAgainLosesNothing) {
  TLinuxConf_SNMP& snmp = Snmp();
  snmp.Enabled = true;
  snmp.Location = "hall 2";
  snmp.Contact = "ops@example.net";
  snmp.Community = "s3cret";
  snmp.TrapSinks = {"\"10.0.0.9\" \"traps\""};
  snmp.Generate();
  const TLines enabledConf = Conf();

  snmp.Enabled = false;
  snmp.Generate();
  EXPECT_EQ(Defaults(), (TLines{"#SNMPDRUN=yes", "#SNMPDOPTS='-Lsd -p /var/run/snmpd.pid'"}));
  for (const auto& line : Conf()) EXPECT_TRUE(line.empty() || line[0] == '#') << line;

  TLinuxConf_SNMP& parsed = Snmp();
  parsed.Location.clear();
  parsed.Contact.clear();
  parsed.Community.clear();
  parsed.TrapSinks.clear();
  parsed.Parse();
  EXPECT_FALSE(parsed.Enabled);
  EXPECT_EQ(parsed.Location, "hall 2");
  EXPECT_EQ(parsed.Contact, "ops@example.net");
  EXPECT_EQ(parsed.Community, "s3cret");
  EXPECT_EQ(parsed.TrapSinks, TLines{"\"10.0.0.9\" \"traps\""});
  // A disabled generation again changes nothing more.
  const TLines disabledConf = Conf();
  parsed.Generate();
  EXPECT_EQ(Conf(), disabledConf);

  parsed.Enabled = true;
  parsed.Generate();
  EXPECT_EQ(Conf(), enabledConf);
}

TEST_F(SnmpTest, ValuesThatCouldAddDirectivesAreLeftOut) {
  TLinuxConf_Network1& net = Linux->Network();
  net.Ethernet.GetItem(0)->Address = "10.0.0.1 -c /tmp/x";
  net.Ethernet.GetItem(0)->PrefixLength = 24;
  net.RebuildAddressMaps();
  TLinuxConf_SNMP& snmp = Snmp();
  snmp.Enabled = true;
  snmp.AgentInterface = "eth0";
  snmp.Location = "hall\nextend sh /bin/sh";
  snmp.Community = "c\rrwcommunity x";
  snmp.TrapSinks = {"\"10.0.0.9\" \"a\nb\""};
  snmp.Generate();
  // An address that is none is not even in the address maps: the agent gets no address.
  EXPECT_EQ(Defaults(), (TLines{"SNMPDRUN=yes", "SNMPDOPTS='-Lsd -p /var/run/snmpd.pid'"}));
  EXPECT_EQ(Conf(), (TLines{"master agentx", "", "# syslocation left out: invalid value", "",
                            "# rocommunity left out: invalid value", "", "disk /", "",
                            "# trap2sink left out: invalid value"}));
}

TEST_F(SnmpTest, CommunitiesAreQuotedAsTheAgentReadsThemOrLeftOut) {
  TLinuxConf_SNMP& snmp = Snmp();
  snmp.Enabled = true;
  // clang-format off
  struct Case { std::string Community; std::string RoLine; std::string SinkLine; };
  const Case cases[] = {
      {"plain",    "rocommunity plain",     "trap2sink 10.0.0.9 plain"},
      {"two words", "rocommunity \"two words\"", "trap2sink 10.0.0.9 \"two words\""},
      {"a\"b",     "# rocommunity left out: invalid value", "# trap2sink left out: invalid value"},
      {"a\\b",    "# rocommunity left out: invalid value", "# trap2sink left out: invalid value"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Community);
    snmp.Community = c.Community;
    snmp.TrapSinks = {TrapSinkLine("10.0.0.9", c.Community)};
    snmp.Generate();
    EXPECT_NE(std::find(Conf().begin(), Conf().end(), c.RoLine), Conf().end());
    if (!c.SinkLine.empty()) {
      EXPECT_NE(std::find(Conf().begin(), Conf().end(), c.SinkLine), Conf().end());
    }
    if (c.RoLine[0] == '#') {
      for (const std::string& line : Conf()) EXPECT_EQ(line.find(c.Community), std::string::npos);
    }
    snmp.Parse();
    if (c.RoLine[0] != '#') EXPECT_EQ(snmp.Community, c.Community);
  }
}

TEST_F(SnmpTest, TrapSinkLinesHoldAnyHostAndCommunity) {
  // clang-format off
  struct Case { std::string Host; std::string Community; std::string Line; };
  const Case cases[] = {
      {"10.0.0.9", "traps",     "\"10.0.0.9\" \"traps\""},
      {"10.0.0.9", "two words", "\"10.0.0.9\" \"two words\""},
      {"10.0.0.9", "a\"b",      "\"10.0.0.9\" \"a\\\"b\""},
      {"10.0.0.9", "a\\b",      "\"10.0.0.9\" \"a\\\\b\""},
      {"",         "",          "\"\" \"\""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(TrapSinkLine(c.Host, c.Community), c.Line);
    std::string host = "x";
    std::string community = "x";
    ASSERT_TRUE(SplitTrapSinkLine(c.Line, host, community));
    EXPECT_EQ(host, c.Host);
    EXPECT_EQ(community, c.Community);
  }
  std::string host;
  std::string community;
  EXPECT_TRUE(SplitTrapSinkLine("192.168.1.50 trapcom", host, community));
  EXPECT_EQ(community, "trapcom");
  EXPECT_FALSE(SplitTrapSinkLine("\"10.0.0.8\"", host, community));
  EXPECT_FALSE(SplitTrapSinkLine("\"10.0.0.8\" \"a\" 162", host, community));
}

// What the generator could not write in its own form (a quote inside a word) is read as the agent
// reads it and, unchanged, written back in the words it was read in; changed, it is left out.
TEST_F(SnmpTest, ACommunityOrSinkReadWithAQuoteIsWrittenBackAsRead) {
  TLinuxConf_SNMP& snmp = Snmp();
  snmp.GetDefaultsFile()->SetText("SNMPDRUN=yes\n");
  snmp.GetConfFile()->SetText(
      "rocommunity pub\"lic default\n"
      "trap2sink 10.0.0.1 tr\"ap 162\n"
      "trap2sink \"10.0.0.2\" 'single quoted'\n"
      "trap2sink 10.0.0.3 \"a \\\"b\\\" c\"\n");
  snmp.Parse();
  EXPECT_EQ(snmp.Community, "pub\"lic");
  EXPECT_EQ(snmp.TrapSinks,
            (TLines{TrapSinkLine("10.0.0.1", "tr\"ap"), TrapSinkLine("10.0.0.2", "single quoted"),
                    TrapSinkLine("10.0.0.3", "a \"b\" c")}));
  snmp.Generate();
  EXPECT_EQ(Conf(), (TLines{"master agentx", "", "rocommunity pub\"lic", "", "disk /", "",
                            "trap2sink 10.0.0.1 tr\"ap", "trap2sink 10.0.0.2 \"single quoted\"",
                            "trap2sink 10.0.0.3 \"a \\\"b\\\" c\""}));
  // Read again, the same.
  snmp.Parse();
  snmp.Generate();
  EXPECT_EQ(Conf()[2], "rocommunity pub\"lic");
  EXPECT_EQ(Conf()[6], "trap2sink 10.0.0.1 tr\"ap");

  snmp.Community = "pub\"lic2";
  snmp.TrapSinks = {TrapSinkLine("10.0.0.1", "tr\"ap2")};
  snmp.Generate();
  EXPECT_EQ(Conf()[2], "# rocommunity left out: invalid value");
  EXPECT_EQ(Conf().back(), "# trap2sink left out: invalid value");
}

TEST_F(SnmpTest, ADisabledAgentKeepsItsInterfaceAndManagersThroughARead) {
  TLinuxConf_SNMP& snmp = Snmp();
  snmp.Enabled = false;
  snmp.AgentInterface = "eth1";
  snmp.SetManagerNetblocks("10.0.0.0/8,192.168.5.7");
  Linux->GenerateAll();
  snmp.Clear();
  Linux->ParseAll();
  EXPECT_FALSE(snmp.Enabled);
  EXPECT_EQ(snmp.AgentInterface, "eth1");
  EXPECT_EQ(snmp.GetManagerNetblocks(), "10.0.0.0/8,192.168.5.7");
  // Nothing of it opens the firewall while the agent is off.
  EXPECT_EQ(Linux->GetFirewallScript()->GetText().find("--dport 161"), std::string::npos);
}

}  // namespace
}  // namespace qor
