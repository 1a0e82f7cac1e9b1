#include "linuxconf/setup_bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/tcpip_conf.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"

namespace qor {
namespace {

class SetupBridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    Config.GetProductSettings().SetProductCode("KXH");
    Config.Clear();
    Linux = GetLinuxConf(Config);
    ASSERT_NE(Linux, nullptr);
  }

  Port* AddPort(uint8_t Protocol, uint8_t Mode, const char* Ip, int TcpPort,
                const char* Interface = "eth0", const char* Local = "0.0.0.0", int Mask = 24) {
    Port* port = Config.InsertPortsSilent(nullptr, -1, 1);
    port->SetProtocol(Protocol);
    port->SetCommunicationMode(Mode);
    TPortTcpIpConf tcp{};
    TcpIpConfSetIP(tcp, Ip);
    TcpIpConfSetGateway(tcp, Local);
    TcpIpConfSetMaskBits(tcp, static_cast<uint8_t>(Mask));
    TcpIpConfSetPort(tcp, static_cast<uint16_t>(TcpPort));
    port->SetTcpIp(tcp);
    port->InterfaceName = Interface;
    return port;
  }

  TLinuxConf_Network_ethX& Eth0() { return *Linux->Network().Ethernet.GetItem(0); }

  TKXSetupData Config;
  TLinuxConf* Linux = nullptr;
};

TEST_F(SetupBridgeTest, RaisingTheSetupVersionMovesAddressesIntoTheLinuxSettings) {
  TGeneralConf& gen = Config.GetGeneralConf();
  gen.StoreSetupVer(3);
  gen.IpAddress = "192.168.0.111";
  gen.NetMaskBitCount = 24;
  gen.SetGatewayAddress("192.168.0.1");
  Port* first = AddPort(0, 3, "10.0.0.9", 2404, "eth0", "10.0.0.5", 8);
  Port* second = AddPort(0, 3, "10.0.0.9", 2405, "eth1", "192.168.0.111", 24);
  Port* unset = AddPort(0, 3, "10.0.0.9", 2406, "eth1", "0.0.0.0", 24);
  gen.SetSetupVer(4);

  EXPECT_EQ(gen.GetSetupVer(), 4);
  EXPECT_EQ(Eth0().GetAddressText(), "192.168.0.111/24");
  EXPECT_EQ(Linux->Network().DefaultGateway, "192.168.0.1");
  EXPECT_EQ(first->InterfaceName, "eth0:1");
  EXPECT_EQ(second->InterfaceName, "eth0");
  // 0.0.0.0 is no address of a port: it gets no alias and keeps its interface.
  EXPECT_EQ(unset->InterfaceName, "eth1");
  ASSERT_EQ(Eth0().AdditionalAddresses().Count(), 1);
  EXPECT_EQ(Eth0().AdditionalAddresses().GetItem(0)->GetId(), 1);
  EXPECT_EQ(Eth0().AdditionalAddresses().GetItem(0)->GetAddressText(), "10.0.0.5/8");
  EXPECT_EQ(Linux->GetInterfaceAddress("eth0:1"), "10.0.0.5/8");
  EXPECT_TRUE(Config.GetProductSettings().IsLinux);
}

TEST_F(SetupBridgeTest, RaisingTheSetupVersionRaisesNothingOverAnUnreadableNatEntry) {
  TGeneralConf& gen = Config.GetGeneralConf();
  gen.StoreSetupVer(3);
  gen.IpAddress = "192.168.0.111";
  gen.NetMaskBitCount = 24;
  Linux->Network().NAT11 = {"10.20.5.0/2ewall.NAT=10.99.5.0/24"};
  EXPECT_NO_THROW(gen.SetSetupVer(4));
  EXPECT_EQ(gen.GetSetupVer(), 4);
}

TEST_F(SetupBridgeTest, LoweringTheSetupVersionTakesEth0Back) {
  TGeneralConf& gen = Config.GetGeneralConf();
  gen.StoreSetupVer(4);
  Eth0().SetAddress("10.1.2.3/16");
  Linux->Network().DefaultGateway = "";
  Port* same = AddPort(0, 3, "10.0.0.9", 2404, "eth0", "10.1.2.3", 16);
  Port* other = AddPort(0, 3, "10.0.0.9", 2404, "eth0", "10.1.2.3", 24);
  gen.SetSetupVer(3);
  EXPECT_EQ(gen.IpAddress, "10.1.2.3");
  EXPECT_EQ(gen.NetMaskBitCount, 16);
  EXPECT_EQ(gen.GetGatewayAddress(), "0.0.0.0");
  EXPECT_EQ(TcpIpConfGetGateway(same->GetTcpIp()), "0.0.0.0");
  EXPECT_EQ(TcpIpConfGetGateway(other->GetTcpIp()), "10.1.2.3");
  EXPECT_FALSE(Config.GetProductSettings().IsLinux);
}

TEST_F(SetupBridgeTest, AnAddressFromAFileReachesNoCommandUnlessItIsOne) {
  TGeneralConf& gen = Config.GetGeneralConf();
  gen.StoreSetupVer(4);
  Eth0().SetAddress("192.168.1.1/24");
  for (const char* bad : {"10.0.0.1\nreboot", "10.0.0.1 ; reboot", "host.example"}) {
    gen.IpAddress = bad;
    UpgradeToLinuxSettings(Config);
    EXPECT_EQ(Eth0().GetAddressText(), "192.168.1.1/24") << bad;
  }
  gen.IpAddress = " 10.0.0.1 ";
  gen.NetMaskBitCount = 8;
  UpgradeToLinuxSettings(Config);
  EXPECT_EQ(Eth0().GetAddressText(), "10.0.0.1/8");
}

TEST_F(SetupBridgeTest, GpsTimeSwitchesNtpServersOffOnUpgrade) {
  // KXF takes its time from GPS; KXP keeps its servers.
  for (const char* product : {"KXF", "KXP"}) {
    SCOPED_TRACE(product);
    Config.GetProductSettings().SetProductCode(product);
    Config.Clear();
    Linux = GetLinuxConf(Config);
    const bool gpsTime = Config.GetProductSettings().IsInTypeMask(17);
    TLinuxConf_NTP& ntp = Linux->NTP();
    ntp.ServerLines = {"server 10.0.0.1 burst iburst"};
    ntp.ServersOn = true;
    Linux->GenerateNTPFiles();
    ntp = TLinuxConf_NTP();
    Config.GetGeneralConf().EnableGPS = 1;
    UpgradeToLinuxSettings(Config);
    // The settings come from the files, and the files follow the settings.
    EXPECT_EQ(ntp.ServersOn, !gpsTime);
    EXPECT_EQ(ntp.ServerLines.empty(), gpsTime);
    const TLines& conf = Linux->GetRootFile(TLinuxConf::rfNTPConf)->Lines();
    EXPECT_EQ(IndexOfText(conf, "server 10.0.0.1 burst iburst") >= 0, !gpsTime);
  }
}

TEST_F(SetupBridgeTest, WanServicesListEachServiceOncePerInterface) {
  Port* web = AddPort(14, 3, "0.0.0.0", 443, "eth0,eth1");
  web->EnableSSL = 1;
  web->WebSocketPort = 90;
  std::string text;
  GetWanServices(Config, text);
  EXPECT_EQ(text,
            "eth0;5;0.0.0.0;443;HTTPS;\r\neth0;5;0.0.0.0;90;WebSocket;\r\n"
            "eth1;5;0.0.0.0;443;HTTPS;\r\neth1;5;0.0.0.0;90;WebSocket;\r\n");

  Config.ClearPorts();
  AddPort(2, 5, "10.0.0.1", 502);   // Modbus upward in mode 5: no service name
  AddPort(2, 3, "10.0.0.1", 503);   // ... in mode 3: nothing
  AddPort(1, 3, "10.0.0.2", 2404);  // IEC master in mode 3: nothing
  AddPort(20, 3, "10.0.0.3", 2404, "WAN");
  AddPort(0, 3, "10.0.0.3", 2404, "WAN");  // the same line again
  Linux->Network().ClearWANInterfaces();
  Linux->Network().AddWANInterface("ppp0");
  GetWanServices(Config, text);
  EXPECT_EQ(text, "eth0;5;10.0.0.1;502;;\r\nppp0;5;10.0.0.3;2404;IEC104;\r\n");
}

TEST_F(SetupBridgeTest, InterfaceNamesAndPortsByInterface) {
  Linux->Network().Ethernet.GetItem(1)->SetAddress("10.0.1.1/24");
  Linux->Network().RebuildAddressMaps();
  Linux->Network().AddWANInterface("eth1");
  Config.GetGeneralConf().GPRSInUse = 1;
  TLines names;
  GetInterfaceNames(Config, names);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "any");
  EXPECT_EQ(names[1], "ppp0");
  EXPECT_EQ(names[2], "WAN");
  EXPECT_EQ(names.back(), "eth1");

  AddPort(0, 3, "0.0.0.0", 2404, "eth0");
  AddPort(0, 0, "0.0.0.0", 2404, "eth0");  // serial: not counted
  AddPort(0, 4, "0.0.0.0", 2404, "eth1");
  AddPort(0, 5, "0.0.0.0", 2404, "eth0");
  std::string text;
  GetPortsByInterface(Config, text);
  EXPECT_EQ(text, "eth0=1,4\r\neth1=3\r\n");
}

TEST_F(SetupBridgeTest, WebServerUrl) {
  std::string url;
  GetWebServerUrl(Config, nullptr, "", url);
  EXPECT_EQ(url, "http://192.168.0.111");

  Eth0().SetAddress("192.168.7.1/24");
  Linux->Network().Ethernet.GetItem(1)->SetAddress("10.0.1.1/24");
  Linux->Network().RebuildAddressMaps();
  Port* web = AddPort(14, 3, "0.0.0.0", 8080, "eth1");
  GetWebServerUrl(Config, nullptr, "", url);
  EXPECT_EQ(url, "http://10.0.1.1:8080");
  web->InterfaceName = "any";
  web->EnableSSL = 1;
  GetWebServerUrl(Config, web, "192.168.7.99", url);
  EXPECT_EQ(url, "https://192.168.7.1:8080");
  GetWebServerUrl(Config, web, "172.16.0.1", url);  // no network holds it: first candidate
  EXPECT_EQ(url, "https://192.168.7.1:8080");
  // On "WAN": the WAN interface whose network holds the address, else the first WAN one.
  web->InterfaceName = "WAN";
  Linux->Network().AddWANInterface("eth1");
  Linux->Network().AddWANInterface("eth0");
  GetWebServerUrl(Config, web, "10.0.1.77", url);
  EXPECT_EQ(url, "https://10.0.1.1:8080");
  Linux->Network().ClearWANInterfaces();
  Linux->Network().AddWANInterface("eth1");
  GetWebServerUrl(Config, web, "192.168.7.99", url);  // eth0 holds it but is no WAN
  EXPECT_EQ(url, "https://10.0.1.1:8080");
  web->InterfaceName = "ppp7";
  GetWebServerUrl(Config, web, "172.16.0.1", url);  // no address known: the given one
  EXPECT_EQ(url, "https://172.16.0.1:8080");
}

TEST_F(SetupBridgeTest, ComtradeListFollowsTheIec61850ClientPorts) {
  Port* first = AddPort(13, 3, "10.0.0.50", 102);
  Port* twin = AddPort(13, 3, "10.0.0.50", 102);
  Port* off = AddPort(13, 3, "10.0.0.51", 102);
  AddPort(0, 3, "10.0.0.52", 2404);
  first->ComtradeCollect = 1;
  first->ComtradeFolder = "/COMTRADE/feeder1";
  Eth0().SetAddress("10.0.0.1/24");
  Linux->Network().RebuildAddressMaps();
  WriteComtradeList(Config);
  TLinuxConf_ComtradeList& list = Linux->Comtrade().GetList();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->ProviderIP, "10.0.0.1");
  EXPECT_EQ(list.GetItem(0)->Port, 102);
  EXPECT_EQ(list.GetItem(0)->IEDIP, "10.0.0.50");
  EXPECT_EQ(list.GetItem(0)->LocalFolder, "/COMTRADE/feeder1");

  first->ComtradeCollect = 0;
  twin->ComtradeCollect = 1;
  off->ComtradeCollect = 1;
  ReadComtradeList(Config);
  // Two ports with one address: only the first takes the entry.
  EXPECT_EQ(first->ComtradeCollect, 1);
  EXPECT_EQ(first->ComtradeFolder, "/COMTRADE/feeder1");
  EXPECT_EQ(twin->ComtradeCollect, 0);
  EXPECT_EQ(off->ComtradeCollect, 0);
}

}  // namespace
}  // namespace qor
