#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "model/general_settings.h"

namespace qor {
namespace {

class NtpModemFilesTest : public testing::Test {
 protected:
  TLinuxConf& Make(const std::string& Product) {
    Config.GetProductSettings().SetProductCode(Product);
    Config.Clear();
    Linux = GetLinuxConf(Config);
    EXPECT_NE(Linux, nullptr);
    return *Linux;
  }
  const TLines& Lines(TLinuxConf::TRootFile File) const {
    return Linux->GetRootFile(File)->Lines();
  }

  TKXSetupData Config;
  TLinuxConf* Linux = nullptr;
};

const TLines kNtpHead = {"# /etc/ntp.conf, configuration for ntpd",
                         "",
                         "# Basic config from https://www.team-cymru.com/secure-ntp-template",
                         "# by default act only as a basic NTP client",
                         "restrict -4 default nomodify nopeer noquery notrap",
                         "restrict -6 default nomodify nopeer noquery notrap",
                         "# allow NTP messages from the loopback address, useful for debugging",
                         "restrict 127.0.0.1",
                         "restrict ::1",
                         ""};

TEST_F(NtpModemFilesTest, NtpFilesWithoutAndWithServers) {
  TLinuxConf& linux = Make("KXP");
  TLinuxConf_NTP& ntp = linux.NTP();
  // The template serves the local clock.
  EXPECT_TRUE(ntp.LocalClockOn);
  EXPECT_EQ(ntp.LocalClockLines, (TLines{"server 127.127.1.0", "fudge 127.127.1.0 stratum 10"}));
  EXPECT_FALSE(ntp.ServersOn);

  ntp = TLinuxConf_NTP();
  linux.GenerateNTPFiles();
  TLines expected = kNtpHead;
  expected.push_back("driftfile /etc/ntp.drift");
  EXPECT_EQ(Lines(TLinuxConf::rfNTPConf), expected);
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPD"), "no");
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPDATE"), "no");
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPSERVERS"), "\"\"");
  EXPECT_EQ(IndexOfText(linux.Network().Hosts()->Lines(), "127.127.1.0 ntp_local_server"), -1);

  ntp.ServerLines = {"server 1.2.3.4 burst iburst", "server"};
  linux.GenerateNTPFiles();
  // A line without a host names no server.
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPSERVERS"), "\"\"");
  ntp.ServerLines = {"server 1.2.3.4 burst iburst", "server a;b"};
  ntp.ServersOn = true;
  ntp.StartupTimeout = 3;
  ntp.StartupOptions = " -q";
  linux.GenerateNTPFiles();
  expected = kNtpHead;
  for (const char* line : {"# Sync with server", "server 1.2.3.4 burst iburst",
                           "# NTP line left out: invalid value", "", "driftfile /etc/ntp.drift"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(TLinuxConf::rfNTPConf), expected);
  const TLines& defaults = Lines(TLinuxConf::rfNTPD);
  EXPECT_EQ(GetValue(defaults, "NTPSERVERS"), "\"1.2.3.4\"");
  EXPECT_EQ(GetValue(defaults, "NTPDATE"), "yes");
  EXPECT_EQ(GetValue(defaults, "NTPDATE_OPTS"), "\"-t 3 -q\"");
  EXPECT_EQ(GetValue(defaults, "NTPD"), "yes");

  ntp = TLinuxConf_NTP();
  linux.ParseNTPFiles();
  EXPECT_EQ(ntp.ServerLines, TLines{"server 1.2.3.4 burst iburst"});
  EXPECT_TRUE(ntp.ServersOn);
  EXPECT_FALSE(ntp.LocalClockOn);
  EXPECT_EQ(ntp.StartupTimeout, 3);
  EXPECT_EQ(ntp.StartupOptions, " -q");
  linux.GenerateNTPFiles();
  const TLines conf = Lines(TLinuxConf::rfNTPConf);
  const TLines ntpd = Lines(TLinuxConf::rfNTPD);
  linux.ParseNTPFiles();
  linux.GenerateNTPFiles();
  EXPECT_EQ(Lines(TLinuxConf::rfNTPConf), conf);
  EXPECT_EQ(Lines(TLinuxConf::rfNTPD), ntpd);
}

TEST_F(NtpModemFilesTest, NtpServerLineWithoutHostIsWrittenButNamesNoServer) {
  TLinuxConf& linux = Make("KXP");
  TLinuxConf_NTP& ntp = linux.NTP();
  ntp = TLinuxConf_NTP();
  ntp.ServerLines = {"server 1.2.3.4 burst iburst", "server"};
  ntp.ServersOn = true;
  linux.GenerateNTPFiles();
  TLines expected = kNtpHead;
  for (const char* line : {"# Sync with server", "server 1.2.3.4 burst iburst", "server", "",
                           "driftfile /etc/ntp.drift"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(TLinuxConf::rfNTPConf), expected);
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPSERVERS"), "\"1.2.3.4\"");

  // Alone it gives the daemon nothing to synchronise with.
  ntp.ServerLines = {"server"};
  linux.GenerateNTPFiles();
  EXPECT_NE(IndexOfText(Lines(TLinuxConf::rfNTPConf), "server"), -1);
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPSERVERS"), "\"\"");
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPDATE"), "no");
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPD"), "no");
}

TEST_F(NtpModemFilesTest, ALocalClockLeftOutServesNoTime) {
  // Every local clock line is left out, so the next read finds no local clock: neither the
  // hosts entry nor the LAN's NTP rule may claim one.
  TLinuxConf& linux = Make("KXP");
  TLinuxConf_NTP& ntp = linux.NTP();
  ntp = TLinuxConf_NTP();
  ntp.LocalClockLines = {"server 127.127.1.0 $(reboot)"};
  ntp.LocalClockOn = true;
  linux.Network().Ethernet.GetItem(0)->SetAddress("192.168.1.10/24");
  linux.GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
  linux.GenerateAll();
  EXPECT_EQ(IndexOfText(linux.Network().Hosts()->Lines(), "127.127.1.0 ntp_local_server"), -1);
  auto ntpRule = [&linux] {
    const TLines& lines = linux.GetFirewallScript()->Lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& Line) {
      return Line.find("--dport 123") != std::string::npos;
    });
  };
  EXPECT_FALSE(ntpRule());
  ntp.LocalClockLines = {"server 127.127.1.0"};
  linux.GenerateAll();
  EXPECT_NE(IndexOfText(linux.Network().Hosts()->Lines(), "127.127.1.0 ntp_local_server"), -1);
  EXPECT_TRUE(ntpRule());
}

TEST_F(NtpModemFilesTest, NtpValuesThatWouldReachAShellAreLeftOut) {
  TLinuxConf& linux = Make("KXP");
  TLinuxConf_NTP& ntp = linux.NTP();
  ntp.ServerLines = {"server $(reboot) iburst", "server a\"b"};
  ntp.ServersOn = true;
  ntp.StartupOptions = " -q \"`reboot`\" -u";
  linux.GenerateNTPFiles();
  std::string all;
  for (auto file : {TLinuxConf::rfNTPConf, TLinuxConf::rfNTPD}) {
    for (const auto& line : Lines(file)) all += line + "\n";
  }
  EXPECT_EQ(all.find("reboot"), std::string::npos);
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPSERVERS"), "\"\"");
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPDATE_OPTS"), "\"-t 5 -q -u\"");
  // With every server left out there is nothing to synchronise with.
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPDATE"), "no");
  ntp.LocalClockLines.clear();
  ntp.LocalClockOn = false;
  linux.GenerateNTPFiles();
  EXPECT_EQ(GetValue(Lines(TLinuxConf::rfNTPD), "NTPD"), "no");
}

TEST_F(NtpModemFilesTest, GpsFileNamesThePortOfTheProduct) {
  struct Case {
    const char* Product;
    uint8_t Enable;
    TLines Expected;
  };
  for (const Case& c :
       {Case{"KXF", 0, {"GPSENABLED=no"}}, Case{"KXF", 1, {"GPSENABLED=yes", "PORT=5-RS422"}},
        Case{"KXP", 1, {"GPSENABLED=yes", "PORT=C4-RS485"}}}) {
    SCOPED_TRACE(c.Product);
    TLinuxConf& linux = Make(c.Product);
    Config.SetGPS(c.Enable == 1, 2);
    linux.GenerateGPSConf();
    EXPECT_EQ(Lines(TLinuxConf::rfGPSConf), c.Expected);
  }
}

TEST_F(NtpModemFilesTest, SimFilesFollowTheSettings) {
  TLinuxConf& linux = Make("KXP");
  // After a reset neither SIM has an APN: every modem file is empty.
  for (auto file : {TLinuxConf::rfSim1Chat, TLinuxConf::rfSim2Chat, TLinuxConf::rfVMX53Sim1Chat,
                    TLinuxConf::rfVMX53Sim2Chat, TLinuxConf::rfSim1Conf, TLinuxConf::rfSim2Conf}) {
    EXPECT_TRUE(Lines(file).empty()) << file;
  }

  linux.SIMSettings[0] = {"web.provider", "", 12, "", false};
  linux.SIMSettings[1] = {"m2m.example", "4711", 25, "26201", true};
  linux.GenerateModemFiles();
  const TLines& sim1 = Lines(TLinuxConf::rfSim1Chat);
  const TLines& sim2 = Lines(TLinuxConf::rfSim2Chat);
  EXPECT_EQ(IndexOfText(sim1, "# SIM card PIN"), -1);
  EXPECT_EQ(IndexOfText(sim1, "\"\" at+cpin=7319"), -1);
  EXPECT_EQ(IndexOfText(sim1, "# Quality of service of packet data context 1"), -1);
  EXPECT_NE(IndexOfText(sim1, "\"\" at+cgdcont=1,\"IP\",\"web.provider\""), -1);
  EXPECT_NE(IndexOfText(sim1, "\"\" at+ws46=12"), -1);
  EXPECT_NE(IndexOfText(sim1, "\"\" at+cops=0"), -1);
  EXPECT_NE(IndexOfText(sim2, "\"\" at+cpin=4711"), -1);
  EXPECT_NE(IndexOfText(sim2, "\"\" at+cops=1,2,\"26201\""), -1);
  EXPECT_NE(IndexOfText(sim2, "OK at+cgqreq=1,0,0,0,0,0"), -1);
  EXPECT_NE(IndexOfText(Lines(TLinuxConf::rfVMX53Sim2Chat), "\"\" at+cpin=4711"), -1);
  EXPECT_EQ(Lines(TLinuxConf::rfSim1Conf), (TLines{"APN=web.provider", "#PIN=7319", "NETWORK=12"}));
  EXPECT_EQ(Lines(TLinuxConf::rfSim2Conf),
            (TLines{"APN=m2m.example", "PIN=4711", "NETWORK=25", "OPERATOR=26201"}));

  const std::vector<TLines> files = {sim1, sim2};
  const auto settings = linux.SIMSettings;
  linux.SIMSettings = {};
  linux.ParseModemFiles();
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(linux.SIMSettings[i].APN, settings[i].APN);
    EXPECT_EQ(linux.SIMSettings[i].PIN, settings[i].PIN);
    EXPECT_EQ(linux.SIMSettings[i].NetworkMode, settings[i].NetworkMode);
    EXPECT_EQ(linux.SIMSettings[i].Operator, settings[i].Operator);
    EXPECT_EQ(linux.SIMSettings[i].QoS, settings[i].QoS);
  }
  linux.GenerateModemFiles();
  EXPECT_EQ((std::vector<TLines>{sim1, sim2}), files);

  // A value that could leave the script's quotes leaves the SIM out.
  linux.SIMSettings[0].APN = "x\",\"y";
  linux.SIMSettings[1].PIN = "1\n2";
  linux.GenerateModemFiles();
  EXPECT_TRUE(Lines(TLinuxConf::rfSim1Chat).empty());
  EXPECT_TRUE(Lines(TLinuxConf::rfSim2Conf).empty());
}

TEST_F(NtpModemFilesTest, ChatReaders) {
  const TLines chat = {"\"\" AT+CPIN=\"1234\"", "\"\" at+cgdcont=1,\"IP\",\"apn.one\",,0,0",
                       "\"\" at+cops=1,2,\"23415\"", "OK AT+CGEQMIN=1,3"};
  EXPECT_EQ(TLinuxConf::GetChatAPN(chat), "apn.one");
  EXPECT_EQ(TLinuxConf::GetChatPIN(chat), "1234");
  EXPECT_EQ(TLinuxConf::GetChatOperator(chat), "23415");
  EXPECT_TRUE(TLinuxConf::HasChatQoS(chat));
  // Without a mode line, and with a mode that is none of the three.
  EXPECT_EQ(TLinuxConf::GetChatNetworkMode(chat), 25);
  EXPECT_EQ(TLinuxConf::GetChatNetworkMode({"\"\" at+ws46=22"}), 22);
  EXPECT_EQ(TLinuxConf::GetChatNetworkMode({"\"\" at+ws46=30"}), 25);
  EXPECT_EQ(TLinuxConf::GetChatAPN({"nothing"}), "");
  EXPECT_FALSE(TLinuxConf::HasChatQoS({"at+cgdcont=1"}));
}

}  // namespace
}  // namespace qor
