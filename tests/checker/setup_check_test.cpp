#include "checker/setup_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "model/formula_object.h"
#include "model/iec61850_test_helpers.h"
#include "model/setup_data.h"

namespace qor {
namespace {

using TMessages = std::vector<std::string>;

// Far above every default, so that no port warns unless a case wants it to.
constexpr uint16_t kQuietTimeout = 20000;

// A cleared configuration without GPS. Its network has what the network parser would read from
// a device's files: eth0's address, a host and a domain name, and no WAN.
std::unique_ptr<TKXSetupData> MakeConfig(std::string_view code) {
  auto config = std::make_unique<TKXSetupData>();
  config->Get61850List()->SetCacheFolder("");
  config->GetProductSettings().SetProductCode(code);
  config->Clear();
  config->SetGPS(false, 0);
  TLinuxConf_Network1& network = GetLinuxConf(*config)->Network();
  network.Ethernet.GetItem(0)->SetAddress("192.168.0.111/24");
  network.RebuildAddressMaps();
  network.HostName = "rtu-1";
  network.Domain = "lan";
  network.ClearWANInterfaces();
  return config;
}

TLinuxConf_Network1& Network(TKXSetupData& config) {
  return GetLinuxConf(config)->Network();
}

// A serial port; object addresses of 3 bytes, so that no object is too wide for it.
Port* AddPort(TKXSetupData& config, int protocol, int subVersion = 0) {
  Port* prt = config.InsertPortsSilent(nullptr, -1, 1);
  prt->SetProtocol(static_cast<uint8_t>(protocol));
  prt->SetUpProtocolSubVersion(static_cast<uint16_t>(subVersion));
  prt->SetCommunicationMode(0);
  prt->IECObjectLength = 3;
  prt->QueryTimeout = kQuietTimeout;
  return prt;
}

Port* AddTcpPort(TKXSetupData& config, int protocol, uint8_t mode, const char* address,
                 uint16_t tcpPort, const char* interfaceName = "eth0") {
  Port* prt = AddPort(config, protocol);
  prt->SetCommunicationMode(mode);
  TPortTcpIpConf tcp{};
  TcpIpConfSetIP(tcp, address);
  TcpIpConfSetPort(tcp, tcpPort);
  prt->SetTcpIp(tcp);
  prt->InterfaceName = interfaceName;
  return prt;
}

// A device in use with its status object and `objects` more.
Device* AddDevice(TKXSetupData& config, int portIndex, int objects = 0) {
  Device* dev = config.InsertDevicesSilent(nullptr, false, -1, 1);
  dev->PortIndex = portIndex;
  dev->SetInUse(true);
  if (objects > 0) config.InsertObjectsSilent(dev->Index, nullptr, -1, objects);
  return dev;
}

// An IEC 60870 master device of the variant (0 101UB, 1 101B, 2 103, 3 104).
Device* AddIecDevice(TKXSetupData& config, int portIndex, int variant, int objects = 0) {
  Device* dev = AddDevice(config, portIndex, objects);
  dev->SubVersion.SetIecVariant(variant);
  return dev;
}

ObjektFrm* AddFormula(TKXSetupData& config, std::string_view text) {
  ObjektFrm* formula = config.InsertFormulaObjectsSilent(nullptr, -1, 1);
  formula->SetFormula(text);
  return formula;
}

bool HasError(const TMessages& messages) {
  return std::any_of(messages.begin(), messages.end(),
                     [](const std::string& line) { return line.starts_with("ERROR: "); });
}

struct Case {
  const char* Name;
  const char* Product;
  std::function<void(TKXSetupData&)> Build;
  TMessages Expected;
};

// One small configuration per group of rules, with every line the check writes for it, in
// order: a line too many is a fault as much as one missing.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto config = MakeConfig(c.Product);
    c.Build(*config);
    TMessages messages;
    const bool passed = CheckConfiguration(*config, messages);
    EXPECT_EQ(messages, c.Expected);
    EXPECT_EQ(passed, !HasError(c.Expected));
  }
}

// clang-format off
TEST(SetupCheckTest, CleanConfigurationsPass) {
  RunCases({
    {"empty, without Linux", "KXF", [](TKXSetupData&) {}, {}},
    {"empty remote terminal with its I/O objects", "QJN", [](TKXSetupData&) {}, {}},
    {"empty, with Linux", "KXP-C1-D", [](TKXSetupData&) {}, {}},
    {"a gateway of usual ports, devices and a formula", "KXH", [](TKXSetupData& config) {
       AddTcpPort(config, prIec60870Up, 3, "192.168.0.111", 2404)->SetUpProtocolSubVersion(3);
       AddPort(config, prIec60870Down);
       AddPort(config, prModbusDown);
       Device* dev = AddIecDevice(config, 1, 0, 2);
       dev->GetObject(1)->SetAddressUp(1);
       dev->GetObject(2)->SetAddressUp(2);
       AddDevice(config, 2, 1)->GetObject(1)->SetAddressUp(3);
       AddFormula(config, "@1 + @3");
     }, {}},
  });
}

TEST(SetupCheckTest, LinuxSettings) {
  RunCases({
    {"interfaces of TCP/IP ports and the WAN list", "KXH", [](TKXSetupData& config) {
       AddTcpPort(config, prIec60870Up, 3, "10.0.0.1", 2404, "eth9");
       // Letter case does not count.
       AddTcpPort(config, prIec60870Up, 5, "10.0.0.1", 2405, "ETH0");
       // No network, no interface, or no listening protocol: not looked at.
       AddPort(config, prIec60870Up)->InterfaceName = "eth9";
       AddTcpPort(config, prIec60870Up, 4, "10.0.0.1", 2406, "");
       AddTcpPort(config, prNone, 3, "10.0.0.1", 2407, "eth9");
       Network(config).AddWANInterface("wan7");
       Network(config).AddWANInterface("-");
       // Not checked while the firewall script is not generated.
       Network(config).ManagementInterfaces = {"eth0", "eth5"};
     }, {
       "ERROR: Invalid network interface \"eth9\" in port 1",
       "ERROR: Invalid wan interface \"wan7\"",
     }},
    {"the modem as WAN on the KXP line, also while it is not in use", "KXP-C1-D",
     [](TKXSetupData& config) { Network(config).AddWANInterface("ppp0"); }, {}},
    {"the modem as WAN elsewhere", "KXH",
     [](TKXSetupData& config) { Network(config).AddWANInterface("ppp0"); }, {
       "ERROR: Invalid wan interface \"ppp0\"",
     }},
    {"SSH management interfaces of a generated firewall script", "KXH", [](TKXSetupData& config) {
       GetLinuxConf(config)->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
       Network(config).ManagementInterfaces = {"eth0", "eth5", "any"};
     }, {
       "ERROR: Invalid ssh management interface \"eth5\"",
     }},
    {"host and domain name", "KXH", [](TKXSetupData& config) {
       Network(config).HostName = "Rtu1";
       Network(config).Domain = "";
     }, {
       "ERROR: bad or invalid hostname \"Rtu1\", allowed characters are a...z 0...9 -(hyphen) "
       "(read RFC 952, 1178)",
       "ERROR: bad or invalid domain name \"\", allowed characters are a...z 0...9 -(hyphen) "
       "(read RFC 952, 1178)",
     }},
    {"names and interfaces of a product without Linux", "KXF", [](TKXSetupData& config) {
       Network(config).HostName = "Rtu1";
       AddTcpPort(config, prIec60870Up, 3, "10.0.0.1", 2404, "eth9");
     }, {}},
    {"serial PPP interfaces, on every product", "KXF", [](TKXSetupData& config) {
       AddPort(config, prNone);
       AddPort(config, prIec60870Up);
       AddPort(config, prNone);
       for (int portNumber : {1, 2, 3, 0}) {
         Network(config).AddSerialInterface()->PortNumber = portNumber;
       }
     }, {
       "ERROR: Serial PPP: interface serial1 uses port 2 that is set to IEC 60870 ^, but it "
       "should be NONE",
       "ERROR: Serial PPP: interface serial2 uses port 3, but allowed is 1,2,6..13",
       "ERROR: Serial PPP: interface serial3 uses port 0, but allowed is 1,2,6..13",
     }},
  });
}

TEST(SetupCheckTest, PortGroups) {
  RunCases({
    {"a mirroring group of one existing port", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Up, 3);
       config.GetGeneralConf().SetPortMirroringText("1");
     }, {
       "ERROR: Port 1 (IEC 60870 ^) is alone in redundant port",
     }},
    {"mirroring and transparent groups that share a port", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Up, 0);
       AddPort(config, prModbusUp);
       AddPort(config, prTransparent);
       config.GetGeneralConf().SetPortMirroringText("1..3,9");
       config.GetGeneralConf().SetTransparentText("3,4");
     }, {
       "ERROR: Port 2 (IEC101UB) can not be redundant port",
       "ERROR: Port 3 (ModBus ^) is in redundant port and in transparent port",
       "ERROR: Port 3 (ModBus ^) can not be redundant port",
       "ERROR: Nonexistent ports are used in redundant configuration",
       "ERROR: Port 3 (ModBus ^) is in transparent and in redundant port",
       "ERROR: Port 3 (ModBus ^) can not be transparent port",
     }},
    {"a transparent group of one existing port", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prTransparent);
       config.GetGeneralConf().SetTransparentText("2,20");
     }, {
       "ERROR: Port 2 (Transp.con.) is alone in transparent port",
       "ERROR: Nonexistent ports are used in transparent configuration",
     }},
    {"a transparent port in a translation pair", "KXF", [](TKXSetupData& config) {
       AddPort(config, prTransparent);
       AddPort(config, prTransparent);
       AddPort(config, prIec60870Down);
       config.GetGeneralConf().SetTransparentText("1,2");
       config.GetGeneralConf().SetDirectTranslationText("2,3");
     }, {
       "ERROR: Port 2 (Transp.con.) is in transparent and in translation",
       "ERROR: Port 2 (Transp.con.) is in translation and in transparent",
       "ERROR: Port 2 (Transp.con.) can not be translation port",
     }},
    {"a translation pair of two IEC 104 slaves", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Down);
       AddIecDevice(config, 2, 3, 2);
       config.GetGeneralConf().SetDirectTranslationText("1,2");
     }, {
       "ERROR: Ports 1 and 2 are not valid translation port pair: one must be IEC101v and other "
       "IEC104^",
     }},
    {"a translation master without device", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Down);
       config.GetGeneralConf().SetDirectTranslationText("1,2");
     }, {
       "ERROR: Port 2 is in translation and no device is configured",
     }},
    {"a translation master without device in use", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Down);
       AddIecDevice(config, 1, 0)->SetInUse(false);
       config.GetGeneralConf().SetDirectTranslationText("1,2");
     }, {
       "ERROR: Port 2 is in translation and no device is in use",
     }},
    {"a translation master first, its device of IEC 104 with objects", "KXF",
     [](TKXSetupData& config) {
       AddPort(config, prIec60870Down);
       AddPort(config, prIec60870Up, 3);
       AddIecDevice(config, 0, 3, 1);
       config.GetGeneralConf().SetDirectTranslationText("1,2");
     }, {
       "ERROR: Device 1 (IEC104) is in translation and must be IEC101",
       "ERROR: Device 1 is in translation and should not have any objects",
     }},
    {"a translation master with one of two devices in use", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Down);
       AddIecDevice(config, 1, 3, 2)->SetInUse(false);
       AddIecDevice(config, 1, 1);
       config.GetGeneralConf().SetDirectTranslationText("1,2");
     }, {}},
    {"a translation master with two devices in use", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Down);
       AddIecDevice(config, 1, 0);
       AddIecDevice(config, 1, 0);
       config.GetGeneralConf().SetDirectTranslationText("1,2");
     }, {
       "ERROR: Port 2 is in translation and more than one device is configured",
     }},
    {"translation groups of three ports and of none", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Up, 3);
       AddPort(config, prIec60870Down);
       config.GetGeneralConf().SetDirectTranslationText("1..3\r\n7\r\n");
     }, {
       "ERROR: port translation error",
       "ERROR: port translation error",
       "ERROR: Nonexistent ports are used in port translation configuration",
     }},
  });
}

TEST(SetupCheckTest, Ports) {
  RunCases({
    {"listening addresses used twice", "KXF", [](TKXSetupData& config) {
       AddTcpPort(config, prIec60870Up, 3, "10.0.0.1", 2404);
       AddTcpPort(config, prIec60870Up, 5, "10.0.0.1", 2404);
       AddTcpPort(config, prModbusUp, 4, "10.0.0.1", 2404);
       AddTcpPort(config, prIec60870Up, 3, "10.0.0.1", 2405);
       // A master and a serial port listen nowhere.
       AddTcpPort(config, prIec60870Down, 3, "10.0.0.1", 2404);
       AddTcpPort(config, prIec60870Up, 0, "10.0.0.1", 2404);
       // The password of a web server stays out of every line.
       AddTcpPort(config, prWebServer, 3, "10.0.0.2", 80)->WebPassword = "s3cret";
       AddTcpPort(config, prWebServer, 3, "10.0.0.2", 80)->WebPassword = "s3cret";
     }, {
       "ERROR: Port 1 and 2: repeating address 10.0.0.1:2404",
       "ERROR: Port 1 and 3: repeating address 10.0.0.1:2404",
       "ERROR: Port 7 and 8: repeating address 10.0.0.2:80",
     }},
    {"link addresses of IEC 101 slaves", "KXF", [](TKXSetupData& config) {
       struct Link { int SubVersion; uint8_t Length; uint16_t Address; };
       for (const Link& link : {Link{0, 1, 300}, Link{3, 1, 300}, Link{2, 2, 300},
                                Link{1, 2, 65535}, Link{1, 0, 65535}}) {
         Port* prt = AddPort(config, prIec60870Up, link.SubVersion);
         prt->PortLinkAddressLength = link.Length;
         prt->PortLinkAddress = link.Address;
       }
     }, {
       "ERROR: Port 1: link address 300 is larger than 255 (1 bytes)",
     }},
    {"protocols the product does not have", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIcmp);
       AddPort(config, 40);
       AddPort(config, prGps);
     }, {
       "ERROR: Port 1: protocol [ICMP] is not supported by KXF",
       "ERROR: Port 2: protocol [] is not supported by KXF",
     }},
    {"query timeouts and ICMP ports without device", "KXP-C1-D", [](TKXSetupData& config) {
       config.GetPortTemplate(5)->QueryTimeout = 300;
       AddPort(config, prIec60870Up, 3)->QueryTimeout = 300;
       AddPort(config, prIec60870Up, 3)->QueryTimeout = 301;
       AddPort(config, prIcmp)->QueryTimeout = 10000;
       AddPort(config, prIcmp)->QueryTimeout = 10001;
       AddDevice(config, 3);
     }, {
       "WARNING: Port 1 is using default query timeout 300, make sure this is correct",
       "WARNING: Port 3 query timeout is smaller than 10 seconds, make sure this is correct",
       "WARNING: Port 3 [ICMP] is missing device",
     }},
    {"a default query timeout above 500", "KXP-C1-D", [](TKXSetupData& config) {
       config.GetPortTemplate(5)->QueryTimeout = 600;
       AddPort(config, prIec60870Up, 3)->QueryTimeout = 600;
     }, {}},
  });
}

TEST(SetupCheckTest, DevicesAndObjects) {
  RunCases({
    {"upward addresses held twice", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Down);
       Device* dev = AddIecDevice(config, 0, 0, 6);
       int n = 1;
       for (int32_t address : {100, 200, 100, 200, 200}) dev->GetObject(n++)->SetAddressUp(address);
     }, {
       "ERROR: Repeating up address 100: used by 2 objects",
       "ERROR: Repeating up address 200: used by 3 objects",
     }},
    {"ports of devices", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Down);
       AddPort(config, prIec60870Up);
       AddPort(config, prIec60870Down);
       config.SetGPS(true, 1);  // port 3
       AddIecDevice(config, 0, 0)->DeleteObjectsAt(0, 1, 0);
       AddDevice(config, 50);
       AddDevice(config, 2);
       AddDevice(config, 1);
       AddDevice(config, kVirtualPortIndex);
       AddDevice(config, 50)->SetInUse(false);
     }, {
       "ERROR: Device 1 can not be without status object",
       "ERROR: Device 2 uses nonexistent port 51",
       "ERROR: Device 3 can not have GPS port 3",
       "ERROR: Device 4 can not have port 2 with protocol IEC 60870 ^",
     }},
    {"signal blocking addresses", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Down);
       Device* field = AddIecDevice(config, 0, 0, 3);
       field->GetObject(1)->SetAddressUp(500);
       field->GetObject(2)->SetAddressUp(600);
       field->GetObject(3)->SetAddressUp(600);
       AddDevice(config, kVirtualPortIndex, 1)->GetObject(1)->SetAddressUp(700);
       for (int32_t address : {999, 600, 500, 700}) {
         AddIecDevice(config, 0, 0)->SignalBlocking = address;
       }
     }, {
       "ERROR: Repeating up address 600: used by 2 objects",
       "ERROR: Device 3 signal blocking address 999 does not exist",
       "ERROR: Device 4 signal blocking address 600 references multiple objects",
       "ERROR: Device 5 signal blocking address 500 is not virtual object",
     }},
    {"ASDU transfer", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Down);
       AddPort(config, prIec60870Up, 2);
       AddPort(config, prIec60870Down);
       AddPort(config, prIec60870Up, 3);
       config.SetGPS(true, 1);  // port 3
       struct Transfer { int Variant; int32_t Port; int Objects; };
       for (const Transfer& t : {Transfer{0, 2, 0}, Transfer{1, 40, 0}, Transfer{3, 1, 0},
                                 Transfer{0, 3, 1}, Transfer{2, 40, 1}, Transfer{0, 3, 0}}) {
         AddIecDevice(config, 0, t.Variant, t.Objects)->ASDUtransfer = t.Port;
       }
     }, {
       "ERROR: GPS Port 3 cant be in Device 1 ASDU transfer",
       "ERROR: Nonexistent port cant be in Device 2 ASDU transfer",
       "ERROR: Port 2 cant be in Device 3 ASDU transfer",
       "ERROR: Device 4 should not have any objects in ASDU transfer configuration",
     }},
    {"down addresses of IEC 101 devices", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Down);
       struct Down { int Variant; uint8_t Length; int Object; uint32_t Address; };
       for (const Down& d : {Down{0, 1, 1, 255}, Down{0, 1, 1, 256}, Down{1, 2, 1, 70000},
                             Down{3, 1, 1, 70000}, Down{0, 3, 1, 16777216},
                             Down{0, 1, 0, 300}}) {
         Device* dev = AddIecDevice(config, 0, d.Variant, 1);
         dev->Objectaddrlen = d.Length;
         dev->GetObject(d.Object)->SetObjAddrDown(d.Address);
       }
     }, {
       "ERROR: Device 2 object 2: down address 256 is larger than 255 (1 bytes)",
       "ERROR: Device 3 object 2: down address 70000 is larger than 65535 (2 bytes)",
       "ERROR: Device 5 object 2: down address 16777216 is larger than 16777215 (3 bytes)",
       "ERROR: Device 6 object 1: down address 300 is larger than 255 (1 bytes)",
     }},
    {"IEC 61850 references", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec61850Down);
       T61850Data* data = config.Get61850List()->Add(test61850::MakeSample());
       Device* first = AddDevice(config, 0, 3);
       first->Get61850Filter().SetSource(data, data->IEDs.GetItem(0));
       first->GetObject(1)->Set61850Ref("IED1LD0/XCBR1$ST$Pos$stVal");
       first->GetObject(2)->Set61850Ref("IED1LD0/NONE$ST$x");
       first->GetObject(3)->Set61850Ref("  ");
       Device* second = AddDevice(config, 0, 1);
       second->Get61850Filter().SetSource(data, data->IEDs.GetItem(1));
       second->GetObject(1)->Set61850Ref("IED1LD0/XCBR1$ST$Pos$stVal");
       // Without a description to compare with, nothing is reported.
       AddDevice(config, 0, 1)->GetObject(1)->Set61850Ref("IED1LD0/NONE$ST$x");
     }, {
       "ERROR: Device 1 object 3: 61850 object configured with address <IED1LD0/NONE$ST$x> is "
       "missing from IED <IED1> (from \"Station.icd\")",
       "ERROR: Device 2 object 2: 61850 object configured with address "
       "<IED1LD0/XCBR1$ST$Pos$stVal> is missing from IED <IED2>, but is in IED <IED1> (from "
       "\"Station.icd\")",
     }},
    {"upward addresses wider than the slave ports take", "KXF", [](TKXSetupData& config) {
       AddPort(config, prIec60870Down);
       AddPort(config, prIec60870Up)->IECObjectLength = 2;
       AddPort(config, prIec60870Down);
       AddPort(config, prIec60870Up);
       AddPort(config, prModbusUp)->IECObjectLength = 2;
       AddPort(config, prIec60870Up)->IECObjectLength = 1;
       AddPort(config, prIec60870Up)->IECObjectLength = 4;  // not tested
       Device* dev = AddIecDevice(config, 0, 0, 2);
       dev->GetObject(0)->SetAddressUp(0);
       dev->GetObject(1)->SetAddressUp(70000);
       // Never sent to port 6.
       dev->GetObject(2)->SetAddressUp(300);
       dev->GetObject(2)->SetForbPortsText("6");
       AddIecDevice(config, 0, 0, 1)->SetInUse(false);
       config.GetDev(1)->GetObject(1)->SetAddressUp(70001);
       AddFormula(config, "1")->SetAddressUp(400);
       config.QJDevices().GetItem(0)->GetObject(0)->SetAddressUp(256);
     }, {
       "ERROR: device 1 object 2 up.addr 70000 is larger than 255 (1 bytes) in port 6 ",
       "ERROR: device 1 object 2 up.addr 70000 is larger than 65535 (2 bytes) in ports 2,5 ",
       "ERROR: formula 1 up.addr 400 is larger than 255 (1 bytes) in port 6 ",
       "ERROR: io object 1 up.addr 256 is larger than 255 (1 bytes) in port 6 ",
     }},
  });
}

TEST(SetupCheckTest, Formulas) {
  RunCases({
    {"formula references, control addresses and compilation", "KXF",
     [](TKXSetupData& config) {
       AddPort(config, prIec60870Down);
       Device* dev = AddIecDevice(config, 0, 0, 5);
       dev->GetObject(1)->SetAddressUp(10);  // DI
       dev->GetObject(2)->SetType(Objekt::kTypeDO);
       dev->GetObject(2)->SetAddressUp(11);
       dev->GetObject(3)->SetType(Objekt::kTypeAI);
       dev->GetObject(3)->SetAddressUp(12);
       dev->GetObject(4)->SetAddressUp(13);
       dev->GetObject(5)->SetAddressUp(13);
       struct Formula { const char* Text; int Count; uint32_t DO; int32_t DenyDO; uint8_t Type; };
       for (const Formula& f : {Formula{"@10", 1, 0, 0, Objekt::kTypeDI},
                                Formula{"@10", 0, 11, 0, Objekt::kTypeDI},
                                Formula{"@7 + @13 + @10", 0, 0, 0, Objekt::kTypeDI},
                                Formula{"@10", 1, 10, 0, Objekt::kTypeDI},
                                Formula{"@10", 1, 99, 13, Objekt::kTypeDI},
                                Formula{"@10", 1, 13, 98, Objekt::kTypeDI},
                                Formula{"@10", 0, 0, 12, Objekt::kTypeDI},
                                Formula{"@10", 0, 0, 12, Objekt::kTypeAI},
                                Formula{"1 +", 0, 0, 0, Objekt::kTypeDI}}) {
         ObjektFrm* formula = AddFormula(config, f.Text);
         formula->SetExecutionCount(f.Count);
         formula->SetDOaddr(f.DO);
         formula->SetDenyDO(f.DenyDO);
         formula->SetType(f.Type);
       }
     }, {
       "ERROR: Repeating up address 13: used by 2 objects",
       "ERROR: Formula 1 DO/AO control address is not set",
       "ERROR: Formula 2 execution count is not set",
       "ERROR: Formula 3 address 7 does not exist",
       "ERROR: Formula 3 address 13 references multiple objects",
       "ERROR: Formula 3: Parse Error: No Such Object Address @7. Beginning at: 1",
       "ERROR: Formula 4 DO/AO address 10 should be referencing DO/AO object",
       "ERROR: Formula 5 DO address 99 does not exist",
       "ERROR: Formula 5 Forbid DO address 13 references multiple objects",
       "ERROR: Formula 6 DO address 13 references multiple objects",
       "ERROR: Formula 6 Forbid DO address 98 does not exist",
       "ERROR: Formula 7 Forbid DO address 12 should be referencing DO object",
       "ERROR: Formula 9: Convert Error: Formula is erroneous.",
     }},
  });
}
// clang-format on

TEST(SetupCheckTest, LoggingConfigurationMustBeWellFormedXml) {
  auto config = MakeConfig("KXP-C1-D");
  TLinuxConfFile& logConf = *GetLinuxConf(*config)->GetRootFile(TLinuxConf::rfLogConfXml);
  logConf.SetText("<log>\r\n<level>3</log>\r\n");
  TMessages messages;
  EXPECT_FALSE(CheckConfiguration(*config, messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with(
      "ERROR: Invalid XML: /usr/local/etc/sorvo/log-conf.xml: Error Code : "))
      << messages[0];
  EXPECT_NE(messages[0].find("line : 2"), std::string::npos) << messages[0];

  logConf.SetText("<log>\r\n<level>3</level>\r\n</log>\r\n");
  messages.clear();
  EXPECT_TRUE(CheckConfiguration(*config, messages));
  EXPECT_EQ(messages, TMessages{});
}

// Three lines for one object whose address is too wide for every length of slave port.
std::unique_ptr<TKXSetupData> MakeWideObjectConfig() {
  auto config = MakeConfig("KXF");
  for (uint8_t length : {uint8_t{1}, uint8_t{2}, uint8_t{3}})
    AddPort(*config, prIec60870Up)->IECObjectLength = length;
  AddPort(*config, prIec60870Down);
  Device* dev = AddIecDevice(*config, 3, 0, 1);
  dev->GetObject(0)->SetAddressUp(0);
  dev->GetObject(1)->SetAddressUp(16777216);
  AddFormula(*config, "1 +");
  return config;
}

TEST(SetupCheckTest, ErrorLimitStopsTheRulesAfterTheItemThatReachedIt) {
  auto config = MakeWideObjectConfig();
  TKXSetupCheck check;
  TMessages messages = {"a line of the caller"};
  EXPECT_FALSE(check.Check(*config, messages, 1));
  // The item that reached the limit writes all its lines; the formula rule after it never runs.
  EXPECT_EQ(messages, (TMessages{
                          "a line of the caller",
                          "ERROR: device 1 object 2 up.addr 16777216 is larger than 255 (1 bytes) "
                          "in port 1 ",
                          "ERROR: device 1 object 2 up.addr 16777216 is larger than 65535 (2 "
                          "bytes) in port 2 ",
                          "ERROR: device 1 object 2 up.addr 16777216 is larger than 16777215 (3 "
                          "bytes) in port 3 ",
                      }));
  EXPECT_EQ(check.GetErrorCount(), 3);
  EXPECT_EQ(check.GetMaxWarnings(), 2);
  EXPECT_FALSE(check.CanContinue());

  // The same checker runs again from nothing.
  messages.clear();
  EXPECT_FALSE(check.Check(*config, messages, 1000));
  EXPECT_EQ(check.GetErrorCount(), 4);
  EXPECT_EQ(messages.back(), "ERROR: Formula 1: Convert Error: Formula is erroneous.");
}

TEST(SetupCheckTest, TheDeviceCheckStopsAtOneHundredErrors) {
  auto config = MakeConfig("KXF");
  for (int i = 0; i < 150; ++i) AddDevice(*config, 50);
  TMessages messages;
  EXPECT_FALSE(CheckConfigurationForDevice(*config, messages));
  ASSERT_EQ(messages.size(), 100u);
  EXPECT_EQ(messages.back(), "ERROR: Device 100 uses nonexistent port 51");

  messages.clear();
  EXPECT_FALSE(CheckConfiguration(*config, messages));
  EXPECT_EQ(messages.size(), 150u);
}

// 202 warnings, then an error in a rule after the warnings.
std::unique_ptr<TKXSetupData> MakeManyWarningsConfig() {
  auto config = MakeConfig("KXP-C1-D");
  for (int i = 0; i < 101; ++i) AddPort(*config, prIcmp)->QueryTimeout = 5000;
  AddPort(*config, prIec60870Down);
  Device* dev = AddIecDevice(*config, 101, 0, 2);
  dev->GetObject(1)->SetAddressUp(100);
  dev->GetObject(2)->SetAddressUp(100);
  return config;
}

TEST(SetupCheckTest, WarningLimitStopsOnlyTheListingOfWarnings) {
  auto config = MakeManyWarningsConfig();
  TMessages messages;
  EXPECT_FALSE(CheckConfigurationForDevice(*config, messages));
  ASSERT_EQ(messages.size(), 201u);
  EXPECT_EQ(messages[0],
            "WARNING: Port 1 query timeout is smaller than 10 seconds, make sure this is correct");
  EXPECT_EQ(messages[199], "WARNING: Port 99 [ICMP] is missing device");
  EXPECT_EQ(messages[200], "ERROR: Repeating up address 100: used by 2 objects");

  messages.clear();
  EXPECT_FALSE(CheckConfiguration(*config, messages));
  EXPECT_EQ(messages.size(), 203u);
}

}  // namespace
}  // namespace qor
