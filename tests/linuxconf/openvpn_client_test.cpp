#include "linuxconf/openvpn_client.h"

#include <gtest/gtest.h>

#include <string>

#include "linuxconf/linux_conf.h"
#include "model/setup_data.h"

namespace qor {
namespace {

bool HasLine(const TLinuxConfFile* File, std::string_view Line) {
  for (const auto& line : File->Lines()) {
    if (line == Line) return true;
  }
  return false;
}

int CountLines(const TLinuxConfFile* File, std::string_view Line) {
  int n = 0;
  for (const auto& line : File->Lines()) n += line == Line ? 1 : 0;
  return n;
}

TEST(OpenVpnClient, NewTunnelNamesItsFilesAndInterfaceAfterItsNumber) {
  TLinuxConf_VPN vpn(3);
  EXPECT_EQ(vpn.GetClientFile()->GetPath(), "etc\\openvpn\\client3.conf");
  EXPECT_EQ(vpn.GetCAFile()->GetPath(), "etc\\openvpn\\tun3\\ca.crt");
  EXPECT_EQ(vpn.GetCertificateFile()->GetPath(), "etc\\openvpn\\tun3\\client.crt");
  EXPECT_EQ(vpn.GetKeyFile()->GetPath(), "etc\\openvpn\\tun3\\client.key");
  EXPECT_EQ(vpn.GetTLSAuthFile()->GetPath(), "etc\\openvpn\\tun3\\t.key");
  EXPECT_EQ(vpn.GetClientFile()->GetMode(), TLinuxConfFile::kModeAutomatic);
  EXPECT_EQ(vpn.GetKeyFile()->GetMode(), TLinuxConfFile::kModeDefault);
  EXPECT_EQ(vpn.GetInterfaceName(), "tun3");
  // Every "tun0" of the template names the tunnel's interface: device, key paths, logs.
  const std::string text = vpn.GetClientFile()->GetText();
  EXPECT_EQ(text.find("tun0"), std::string::npos);
  EXPECT_TRUE(HasLine(vpn.GetClientFile(), "dev tun3"));
  EXPECT_TRUE(HasLine(vpn.GetClientFile(), "ca /etc/openvpn/tun3/ca.crt"));
  EXPECT_NE(text.find("openvpn-tun3.log"), std::string::npos);
  // The template's device line puts the new tunnel in use; it stays active until the editor
  // says otherwise.
  EXPECT_EQ(vpn.Data().TunnelNumber, 3);
  EXPECT_TRUE(vpn.Data().IsActive());
  EXPECT_TRUE(vpn.Data().Pull);
  EXPECT_TRUE(vpn.GetPull());
  EXPECT_FALSE(vpn.HasAllFiles());  // no keys yet

  for (int number : {1001, -1}) {
    vpn.SetTunnelNumber(number);
    EXPECT_EQ(vpn.GetTunnelNumber(), 3);
    EXPECT_EQ(vpn.GetClientFile()->GetPath(), "etc\\openvpn\\client3.conf");
  }
}

TEST(OpenVpnClient, ParseReadsOptionsAndOnlyWholeRemoteAndIfconfigWords) {
  struct Case {
    const char* Name;
    TLines Lines;
    std::string Remote;
    std::string Ifconfig;
    int Tunnel;
    bool InUse;
    bool Pull;
  };
  // clang-format off
  const Case cases[] = {
      {"options that merely begin with the words",
       {"remote vpn.example.net 1194", "remote-cert-tls server", "remote-random",
        "ifconfig 10.8.0.2 10.8.0.1", "ifconfig-nowarn", "dev tun2", "pull"},
       "remote vpn.example.net 1194", "ifconfig 10.8.0.2 10.8.0.1", 2, true, true},
      {"a later remote line wins, blanks around lines do not count",
       {"  remote a.example 1 ", "remote b.example 2", "dev tun0", "#pull"},
       "remote b.example 2", "", 0, true, false},
      {"no device line: not in use",
       {"remote a.example 1", "pull"}, "remote a.example 1", "", -1, false, true},
      {"a device line without a number",
       {"dev tun"}, "", "", -1, false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLinuxConf_VPN vpn(0);
    vpn.GetClientFile()->AssignLines(c.Lines);
    vpn.Parse();
    EXPECT_EQ(vpn.Data().RemoteLine, c.Remote);
    EXPECT_EQ(vpn.Data().IfconfigLine, c.Ifconfig);
    EXPECT_EQ(vpn.Data().TunnelNumber, c.Tunnel);
    EXPECT_EQ(vpn.Data().IsInUse(), c.InUse);
    EXPECT_EQ(vpn.Data().Pull, c.Pull);
  }

  TLinuxConf_VPN vpn(0);
  vpn.GetClientFile()->AssignLines({"remote vpn.example.net 1194", "ifconfig 10.8.0.2 10.8.0.1",
                                    "dev tun7", "comp-lzo", "fragment 1300", "replay-window 128",
                                    "ping 5", "ping-exit x", "inactive 0", "tls-timeout 9"});
  vpn.GetCAFile()->SetText("CA\nLINES");
  vpn.Parse();
  const TLinuxConf_VPN_Data& data = vpn.Data();
  EXPECT_EQ(vpn.GetTunnelNumber(), 7);
  EXPECT_EQ(vpn.GetClientFile()->GetPath(), "etc\\openvpn\\client7.conf");
  EXPECT_TRUE(data.Compression);
  EXPECT_EQ(data.Fragment, 1300);
  EXPECT_EQ(data.ReplayWindowSize, 128);
  EXPECT_EQ(data.ReplayWindowTime, 15);
  EXPECT_EQ(data.Ping, 5);
  EXPECT_EQ(data.PingExit, 60);  // no digits: the default
  EXPECT_EQ(data.Inactive, 0);
  EXPECT_EQ(data.TLSTimeout, 9);
  EXPECT_EQ(vpn.GetServerHost(), "vpn.example.net");
  EXPECT_EQ(vpn.GetServerPort(), "1194");
  EXPECT_EQ(vpn.GetLocalAddress(), "10.8.0.2");
  EXPECT_EQ(vpn.GetRemoteAddress(), "10.8.0.1");
  EXPECT_EQ(data.GetRemoteValue(), "vpn.example.net 1194");
  EXPECT_EQ(data.CACertificate, "CA\r\nLINES\r\n");
}

TEST(OpenVpnClient, GenerateWritesTheOptionValues) {
  TLinuxConf_VPN vpn(0);
  TLinuxConfFile* file = vpn.GetClientFile();
  TLinuxConf_VPN_Data& data = vpn.Data();

  // A commented pull comes back instead of a second line; pull drops the ifconfig line.
  file->AssignLines(
      {"#pull", "ifconfig 10.8.0.2 10.8.0.1", "tls-auth /etc/openvpn/tun0/t.key 1", "mssfix"});
  vpn.Parse();
  data.Pull = true;
  vpn.Generate();
  EXPECT_EQ(CountLines(file, "pull"), 1);
  EXPECT_FALSE(HasLine(file, "#pull"));
  EXPECT_FALSE(HasLine(file, "ifconfig 10.8.0.2 10.8.0.1"));
  // No TLS-auth key: its line goes and a later key does not bring it back.
  EXPECT_EQ(IndexOfName(file->Lines(), "tls-auth", ' '), -1);
  data.TLSAuthKey = "KEY";
  vpn.Generate();
  EXPECT_EQ(IndexOfName(file->Lines(), "tls-auth", ' '), -1);
  EXPECT_EQ(vpn.GetTLSAuthFile()->Lines(), TLines{"KEY"});
  // Pull off again: the ifconfig line is appended only because it has a value.
  data.Pull = false;
  vpn.Generate();
  EXPECT_TRUE(HasLine(file, "#pull"));
  EXPECT_TRUE(HasLine(file, "ifconfig 10.8.0.2 10.8.0.1"));
  EXPECT_FALSE(vpn.GetPull());
  data.IfconfigLine.clear();
  vpn.Generate();
  EXPECT_EQ(IndexOfName(file->Lines(), "ifconfig", ' '), -1);

  // Fragment and mssfix go together; default values remove their lines.
  data.Fragment = 1300;
  data.ReplayWindowSize = 128;
  data.Ping = 0;
  vpn.Generate();
  EXPECT_TRUE(HasLine(file, "fragment 1300"));
  EXPECT_TRUE(HasLine(file, "mssfix"));
  EXPECT_TRUE(HasLine(file, "replay-window 128 15"));
  // A timer switched off stays off: without its line it would read back as the template's.
  EXPECT_TRUE(HasLine(file, "ping 0"));
  EXPECT_TRUE(HasLine(file, "ping-exit 60"));
  vpn.Parse();
  EXPECT_EQ(data.Ping, 0);
  data.Fragment = 0;
  data.ReplayWindowSize = 64;
  vpn.Generate();
  EXPECT_EQ(IndexOfName(file->Lines(), "fragment", ' '), -1);
  EXPECT_TRUE(HasLine(file, "#mssfix"));
  EXPECT_EQ(IndexOfName(file->Lines(), "replay-window", ' '), -1);
}

TEST(OpenVpnClient, GenerateThenParseGivesTheSameSettingsAndFiles) {
  TLinuxConf_VPN vpn(4);
  TLinuxConf_VPN_Data& data = vpn.Data();
  data.RemoteLine = "remote  vpn.example.net   1194";
  data.IfconfigLine = "ifconfig 10.9.0.2 10.9.0.1";
  data.Pull = false;
  data.Compression = false;
  data.CACertificate = "-----BEGIN CERTIFICATE-----\r\nCA\r\n-----END CERTIFICATE-----\r\n";
  data.ClientCertificate = "CERT\r\n";
  data.ClientKey = "-----BEGIN PRIVATE KEY-----\r\nKEY\r\n";
  data.TLSAuthKey = "TA\r\n";
  data.Ping = 15;
  vpn.Generate();
  EXPECT_TRUE(HasLine(vpn.GetClientFile(), "remote vpn.example.net 1194"));
  EXPECT_TRUE(HasLine(vpn.GetClientFile(), "#comp-lzo"));
  EXPECT_TRUE(HasLine(vpn.GetClientFile(), "tls-auth /etc/openvpn/tun4/t.key 1"));
  EXPECT_TRUE(vpn.HasAllFiles());
  const TLines first = vpn.GetClientFile()->Lines();

  vpn.Parse();
  EXPECT_EQ(data.RemoteLine, "remote vpn.example.net 1194");
  EXPECT_EQ(data.IfconfigLine, "ifconfig 10.9.0.2 10.9.0.1");
  EXPECT_EQ(data.ClientKey, "-----BEGIN PRIVATE KEY-----\r\nKEY\r\n");
  EXPECT_EQ(data.TLSAuthKey, "TA\r\n");
  EXPECT_EQ(data.Ping, 15);
  EXPECT_EQ(data.TunnelNumber, 4);
  vpn.Generate();
  EXPECT_EQ(vpn.GetClientFile()->Lines(), first);
}

TEST(OpenVpnClient, ValuesThatCouldAddOptionsAreLeftOut) {
  struct Case {
    std::string Remote;
    std::string Ifconfig;
    bool RemoteOk;
    bool IfconfigOk;
  };
  // clang-format off
  const Case cases[] = {
      {"remote vpn.example.net 1194",       "ifconfig 10.8.0.2 10.8.0.1",         true,  true},
      {"remote 192.0.2.7",                  "ifconfig 10.8.0.2 10.8.0.1",         true,  true},
      {"remote h 1194\nup /bin/sh",         "ifconfig 10.8.0.2 10.8.0.1\rdown x", false, false},
      {"remote -h 1194",                    "ifconfig 10.8.0.2",                  false, false},
      {"remote h 99999",                    "ifconfig 10.8.0.2 10.8.0.300",       false, false},
      {"remote h 1194 tcp --up x",          "ifconfig host peer",                 false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Remote);
    TLinuxConf_VPN vpn(0);
    vpn.Data().Pull = false;
    vpn.Data().RemoteLine = c.Remote;
    vpn.Data().IfconfigLine = c.Ifconfig;
    vpn.Generate();
    const TLines& lines = vpn.GetClientFile()->Lines();
    EXPECT_EQ(IndexOfName(lines, "remote", ' ') >= 0, c.RemoteOk);
    EXPECT_EQ(HasLine(vpn.GetClientFile(), "# remote left out: invalid value"), !c.RemoteOk);
    EXPECT_EQ(IndexOfName(lines, "ifconfig", ' ') >= 0, c.IfconfigOk);
    EXPECT_EQ(HasLine(vpn.GetClientFile(), "# ifconfig left out: invalid value"), !c.IfconfigOk);
    for (const auto& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // A valid value later takes the comment's place.
    vpn.Data().RemoteLine = "remote vpn.example.net 1194";
    vpn.Generate();
    EXPECT_EQ(CountLines(vpn.GetClientFile(), "remote vpn.example.net 1194"), 1);
    EXPECT_FALSE(HasLine(vpn.GetClientFile(), "# remote left out: invalid value"));
  }
}

TEST(OpenVpnClient, RootListsTheAddressOfATunnelThatDoesNotPull) {
  TKXSetupData config;
  config.GetProductSettings().SetProductCode("KXP");
  config.Clear();
  TLinuxConf& linux = *GetLinuxConf(config);
  TLinuxConf_VPN* own = linux.AddVPN(2);
  own->Data().Pull = false;
  own->Data().IfconfigLine = "ifconfig 10.8.0.6 10.8.0.5";
  TLinuxConf_VPN* pulling = linux.AddVPN(-1);
  EXPECT_EQ(pulling->GetTunnelNumber(), 0);
  linux.GenerateVPNFiles();
  EXPECT_EQ(linux.GetInterfaceIP("tun2"), "10.8.0.6");
  EXPECT_EQ(linux.GetInterfaceIP("tun0"), "");
  TLines list;
  linux.GetInterfaceIPList(list);
  EXPECT_EQ(list, (TLines{"eth0=192.168.1.1", "tun2=10.8.0.6"}));
  // An inactive client is not listed (and is dropped by the next generation).
  own->Data().SetValid(false);
  EXPECT_EQ(linux.GetInterfaceIP("tun2"), "");
  linux.GetInterfaceIPList(list);
  EXPECT_EQ(list, TLines{"eth0=192.168.1.1"});
  linux.ParseVPNFiles();
  linux.GenerateVPNFiles();
  EXPECT_EQ(linux.GetVPNCount(), 1);
  EXPECT_EQ(linux.FindVPNByInterface("tun0"), pulling);
}

}  // namespace
}  // namespace qor
