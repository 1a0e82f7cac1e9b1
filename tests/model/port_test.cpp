/*
 * Checks how ports behave alone and inside a configuration, using an in-memory owner in place of
 * the real one. A port with an owner registers its name in the owner's counted list, passes
 * time-tag kinds on to devices and may read the modem chat text or interface address from the
 * owner; without one it falls back on its own fields. The tests therefore change a port and then
 * look at both the port and the owner's public data. Ports give up their names when destroyed, so
 * an owner has to be declared before the ports that use it.
 */
#include "model/port.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/product_conf.h"
#include "model/containers.h"
#include "model/setup_owner.h"

namespace qor {
namespace {

// Stands in for the configuration document: a port list, devices reduced to their port index
// and the time-tag kinds of their objects, and the Linux settings the ports read.
class TestOwner : public TKXSetupOwner {
 public:
  struct FakeDevice {
    int PortIndex;
    std::vector<int> ObjectKinds;
  };

  TCountClass& AddressCounter() override { return counter; }
  // Follows the product type, so a test that changes ProductType changes the generation too: 0
  // gives 5, while 5 or 8 gives 6.
  int GetModelGeneration() const override { return product.ProductType == 0 ? 5 : 6; }
  const TProductConfSettings& ProductSettings() const override { return product; }
  TUniqueStringList& PortNames() override { return portNames; }
  TUniqueStringList& DeviceNames() override { return deviceNames; }
  // Index 102 is answered before the range check because the virtual port is not an element of
  // ports. Other indexes outside the list, negative ones included, give null.
  Port* GetPrt(int index) override {
    if (index == 102) return &virtualPort;
    return index >= 0 && index < static_cast<int>(ports.size())
               ? ports[static_cast<size_t>(index)].get()
               : nullptr;
  }
  // Compares addresses, not names or the Index field, so a port that was never added here, the
  // virtual one included, gives -1.
  int IndexOfPort(const Port* port) const override {
    for (size_t i = 0; i < ports.size(); ++i) {
      if (ports[i].get() == port) return static_cast<int>(i);
    }
    return -1;
  }
  bool IsVirtualPort(const Port* port) const override { return port == &virtualPort; }
  int GetDeviceCount() const override { return static_cast<int>(devices.size()); }
  Device* GetDev(int) override { return nullptr; }
  // Overwrites every object kind of each device whose PortIndex matches. An index no device uses,
  // such as -1 for an unlisted port, changes nothing in these tests.
  void SetTimeTagKindOfPortDevices(int portIndex, int kind) override {
    for (auto& device : devices) {
      if (device.PortIndex != portIndex) continue;
      for (int& objectKind : device.ObjectKinds) objectKind = kind;
    }
  }
  T61850DataList* Get61850List() override { return nullptr; }
  std::string GetLinuxChatFileText() override { return linuxChatFile; }
  void SetLinuxChatFileText(std::string_view text) override { linuxChatFile = text; }
  // An unknown interface and a known one with no address both come back as an empty string, so the
  // caller cannot tell them apart.
  std::string GetInterfaceIP(std::string_view interfaceName) override {
    auto it = interfaceIPs.find(std::string(interfaceName));
    return it == interfaceIPs.end() ? std::string() : it->second;
  }

  // The owner is set before the name, so the name is counted in portNames straight away. The
  // returned pointer survives later additions because the vector holds unique_ptrs, but it dangles
  // once the port is removed from the list. Index is left untouched here.
  Port* AddPort(std::string_view name) {
    ports.push_back(std::make_unique<Port>());
    ports.back()->SetOwner(this);
    ports.back()->SetComment(name);
    return ports.back().get();
  }
  // An absent name counts as 0, which lets tests check for a released name without handling a null
  // entry.
  int NameCount(std::string_view name) const {
    const TUniqueString* entry = portNames.Find(name);
    return entry == nullptr ? 0 : entry->GetCount();
  }

  // The name lists come first so that they outlive the ports registered in them.
  TCountClass counter;
  TUniqueStringList portNames;
  TUniqueStringList deviceNames;
  TProductConfSettings product;
  std::string linuxChatFile;
  std::map<std::string, std::string> interfaceIPs;
  std::vector<FakeDevice> devices;
  // Held apart from ports and created without an owner; a test that needs one calls SetOwner
  // itself.
  VirtualPrt virtualPort;
  std::vector<std::unique_ptr<Port>> ports;
};

TEST(PortTest, NewPortHasTheDefaults) {
  Port port;
  EXPECT_EQ(port.GetOwner(), nullptr);
  EXPECT_EQ(port.GetNameEntry(), nullptr);
  EXPECT_EQ(port.GetComment(), "");
  EXPECT_EQ(port.GetProtocol(), 0);
  EXPECT_EQ(port.GetCommunicationMode(), 0);
  EXPECT_EQ(port.GetRole(), 0);
  EXPECT_EQ(port.BaudRate, 6);
  EXPECT_EQ(port.GetTimeSettings(), 4);
  EXPECT_EQ(port.InterfaceName, "eth0");
  EXPECT_EQ(port.Timezone, "localtime");
  EXPECT_EQ(port.TimezoneValid, 1);
  EXPECT_EQ(port.WebSocketPort, 90);
  EXPECT_EQ(port.SmsData.MaxSMSCount, 50);
  EXPECT_EQ(port.SmsData.PhoneNumber, "");
  EXPECT_EQ(port.ConnectionCheckPeriod, 20);
  EXPECT_EQ(port.GetStoredCauseOfTransmissionLength(), 1);
  EXPECT_EQ(port.TransparentLink, -1);
  EXPECT_EQ(port.TranslationLink, -1);
  EXPECT_EQ(port.MirroringLink, -1);
  EXPECT_EQ(port.IECObjectLength, 1);
  EXPECT_EQ(port.LengthOfASDUAddress, 1);
  EXPECT_EQ(port.PortLinkAddressLength, 1);
  EXPECT_EQ(port.LegacyValue, 80);
  EXPECT_EQ(port.ForbidOutputs, 1);
  EXPECT_EQ(port.CustomContent, 0);
  // One check for five switches: the sum is 5 when each is 1, and a single switch starting at 0
  // would make it 4.
  EXPECT_EQ(port.EnableLogging + port.EnableSyslog + port.EnableEvents + port.EnableGenInfo +
                port.EnableConfig,
            5);
  EXPECT_EQ(port.GetTcpIp().Bytes, TPortTcpIpConf{}.Bytes);
}

// Each field is first moved away from its default, so a reset that skips one shows up. Index is
// the exception: it must still be 7 afterwards, since it tells where the port stands and is not a
// setting.
TEST(PortTest, ResetDefaultsUndoesEveryChangeButTheListPosition) {
  Port port;
  port.Index = 7;
  port.SetProtocol(13);
  port.SetRequiredPort(true);
  port.TranslationLink = 3;
  port.BaudRate = 2;
  port.Timezone = "CET";
  port.SmsData.MaxSMSCount = 3;
  port.SetModemChatFile("ATZ");
  TPortTcpIpConf record;
  TcpIpConfSetIP(record, "10.0.0.1");
  port.SetTcpIp(record);
  port.SetComment("Line");
  port.ResetDefaults();
  EXPECT_EQ(port.Index, 7);
  EXPECT_EQ(port.GetProtocol(), 0);
  EXPECT_EQ(port.GetRole(), 0);
  EXPECT_EQ(port.TranslationLink, -1);
  EXPECT_EQ(port.BaudRate, 6);
  EXPECT_EQ(port.Timezone, "localtime");
  EXPECT_EQ(port.SmsData.MaxSMSCount, 50);
  EXPECT_EQ(port.GetModemChatFile(), "");
  EXPECT_EQ(port.GetTcpIp().Bytes, TPortTcpIpConf{}.Bytes);
  EXPECT_EQ(port.GetComment(), "");
}

TEST(PortTest, UpSubVersion103And104ForceLinkAddressLength1) {
  struct Case {
    uint16_t subVersion;
    uint8_t expectedLength;
  };
  // The length starts at 2, so the result shows whether the setter touched it: sub-versions 0 and
  // 1 leave 2, while 2 and 3 force 1.
  for (Case c : {Case{0, 2}, Case{1, 2}, Case{2, 1}, Case{3, 1}}) {
    Port port;
    port.PortLinkAddressLength = 2;
    port.SetUpProtocolSubVersion(c.subVersion);
    EXPECT_EQ(port.GetUpProtocolSubVersion(), c.subVersion);
    EXPECT_EQ(port.PortLinkAddressLength, c.expectedLength) << "sub-version " << c.subVersion;
  }
  // The forcing is one-way. Going from sub-version 3 back to 0 leaves the length at 1; the earlier
  // 2 is not remembered.
  Port port;
  port.PortLinkAddressLength = 2;
  port.SetUpProtocolSubVersion(3);
  port.SetUpProtocolSubVersion(0);
  EXPECT_EQ(port.PortLinkAddressLength, 1);
}

// The setter keeps the raw value, and the getter decides on each call whether it applies. With 2
// stored, protocols 0 and 1 report 2 under sub-versions 0 and 1, but protocol 1 with sub-version
// 3, or protocol 3 with any shown setting, reports 1.
TEST(PortTest, CauseOfTransmissionLengthOnlyFor101) {
  struct Case {
    uint8_t protocol;
    uint16_t subVersion;
    uint8_t expected;
  };
  for (Case c : {Case{0, 0, 2}, Case{0, 1, 2}, Case{1, 0, 2}, Case{1, 1, 2}, Case{0, 2, 1},
                 Case{0, 3, 1}, Case{1, 3, 1}, Case{3, 0, 1}, Case{13, 0, 1}}) {
    Port port;
    port.SetProtocol(c.protocol);
    port.SetUpProtocolSubVersion(c.subVersion);
    port.SetCauseOfTransmissionLength(2);
    EXPECT_EQ(port.GetStoredCauseOfTransmissionLength(), 2);
    EXPECT_EQ(port.GetCauseOfTransmissionLength(), c.expected)
        << "protocol " << int(c.protocol) << " sub-version " << c.subVersion;
  }
}

TEST(PortTest, AssignStoresTheDerivedCauseOfTransmissionLength) {
  Port source;
  source.SetProtocol(1);
  source.SetCauseOfTransmissionLength(2);
  Port master(&source);
  EXPECT_EQ(master.GetStoredCauseOfTransmissionLength(), 2);

  // The source still stores 2, but under protocol 3 its getter reports 1, and that reported value
  // is what Assign stores. Switching the copy back to protocol 1 therefore yields 1, not the
  // source's 2.
  source.SetProtocol(3);
  Port modbus;
  modbus.Assign(source);
  EXPECT_EQ(modbus.GetStoredCauseOfTransmissionLength(), 1);
  modbus.SetProtocol(1);
  EXPECT_EQ(modbus.GetCauseOfTransmissionLength(), 1);
}

TEST(PortTest, AssignCopiesSettingsButNotPositionRoleLinksOrOwner) {
  TestOwner owner;
  TestOwner other;
  Port source;
  source.SetOwner(&owner);
  source.Index = 4;
  source.SetTemporaryPort(true);
  source.TransparentLink = 1;
  source.TranslationLink = 2;
  source.MirroringLink = 3;
  source.SetProtocol(14);
  source.SetCommunicationMode(5);
  source.SetTimeSettings(2);
  source.PortLinkAddressLength = 2;
  // Sub-version 1 is used because 2 or 3 would force the link address length set just above back
  // to 1.
  source.SetUpProtocolSubVersion(1);
  source.SetAllowTimeSync(1);
  source.BaudRate = 9;
  source.Spare = 0x5A;
  source.ControlTakeOverDIobjAddr = -5;
  source.ChatFileName = "modem.chat";
  source.SetModemChatFile("ATZ");
  source.DeviceId = 4711;
  source.UseDeviceId = 1;
  source.Timezone = "Zone A";
  source.TimezoneValid = 0;
  source.InterfaceName = "any";
  source.WebUser = "admin";
  source.WebPassword = "pw";
  source.ForbidOutputs = 0;
  source.EnableSSL = 1;
  source.WebSocketPort = 0;
  source.SmsData = {"+4912345", 7, 1, 1};
  source.DuplicateName = 1;
  source.ComtradeCollect = 1;
  source.ComtradeFolder = "/data/comtrade";
  TPortTcpIpConf record;
  TcpIpConfSetIP(record, "192.168.1.5");
  TcpIpConfSetPort(record, 80);
  source.SetTcpIp(record);
  source.SetComment("Web");

  // Copy construction takes over the source's owner, so the copied name is registered there as
  // well and "Web" counts 2. Index, role and the three links start from their defaults instead.
  Port copy(&source);
  EXPECT_EQ(copy.GetOwner(), &owner);
  EXPECT_EQ(copy.Index, 0);
  EXPECT_EQ(copy.GetRole(), 0);
  EXPECT_EQ(copy.TransparentLink, -1);
  EXPECT_EQ(copy.TranslationLink, -1);
  EXPECT_EQ(copy.MirroringLink, -1);
  EXPECT_EQ(copy.GetProtocol(), 14);
  EXPECT_EQ(copy.GetCommunicationMode(), 5);
  EXPECT_EQ(copy.GetTimeSettings(), 2);
  EXPECT_EQ(copy.PortLinkAddressLength, 2);
  EXPECT_EQ(copy.GetUpProtocolSubVersion(), 1);
  EXPECT_EQ(copy.GetAllowTimeSync(), 1);
  EXPECT_EQ(copy.BaudRate, 9);
  EXPECT_EQ(copy.Spare, 0x5A);
  EXPECT_EQ(copy.ControlTakeOverDIobjAddr, -5);
  EXPECT_EQ(copy.ChatFileName, "modem.chat");
  // Reads the stored text because GetModemChatFile may answer from the owner's Linux settings,
  // depending on the product type.
  EXPECT_EQ(copy.GetStoredModemChatFile(), "ATZ");
  EXPECT_EQ(copy.DeviceId, 4711);
  EXPECT_EQ(copy.UseDeviceId, 1);
  EXPECT_EQ(copy.Timezone, "Zone A");
  EXPECT_EQ(copy.TimezoneValid, 0);
  EXPECT_EQ(copy.InterfaceName, "any");
  EXPECT_EQ(copy.WebUser, "admin");
  EXPECT_EQ(copy.WebPassword, "pw");
  EXPECT_EQ(copy.ForbidOutputs, 0);
  EXPECT_EQ(copy.EnableSSL, 1);
  EXPECT_EQ(copy.WebSocketPort, 0);
  EXPECT_EQ(copy.SmsData.PhoneNumber, "+4912345");
  EXPECT_EQ(copy.SmsData.MaxSMSCount, 7);
  EXPECT_EQ(copy.SmsData.AllowReboot, 1);
  EXPECT_EQ(copy.SmsData.AllowCommands, 1);
  EXPECT_EQ(copy.DuplicateName, 1);
  EXPECT_EQ(copy.ComtradeCollect, 1);
  EXPECT_EQ(copy.ComtradeFolder, "/data/comtrade");
  EXPECT_EQ(copy.GetTcpIp().Bytes, record.Bytes);
  EXPECT_EQ(copy.GetComment(), "Web");
  EXPECT_EQ(owner.NameCount("Web"), 2);

  // Assign, unlike the copying constructor, keeps the owner the target already has. The name is
  // counted in that owner's list, and the source's owner stays at 2.
  Port elsewhere;
  elsewhere.SetOwner(&other);
  elsewhere.Assign(source);
  EXPECT_EQ(elsewhere.GetOwner(), &other);
  EXPECT_EQ(other.NameCount("Web"), 1);
  EXPECT_EQ(owner.NameCount("Web"), 2);
}

// Assign copies the time setting without the pass over the devices that SetTimeSettings makes, so
// device 0 keeps its kinds of 4 although its port now holds 1.
TEST(PortTest, AssignOfAPortOnTheListDoesNotRewriteItsDevices) {
  TestOwner owner;
  Port* port = owner.AddPort("A");
  owner.devices.push_back({0, {4, 4}});
  Port source;
  source.SetTimeSettings(1);
  port->Assign(source);
  EXPECT_EQ(port->GetTimeSettings(), 1);
  EXPECT_EQ(owner.devices[0].ObjectKinds, (std::vector<int>{4, 4}));
}

TEST(PortTest, DeviceIdText) {
  struct Case {
    int32_t id;
    const char* text;
  };
  // The text is padded to six digits, and a number that does not fit, 1000000 or -1 for instance,
  // is shown as all zeros rather than cut: 4096000 does not become "409600".
  for (Case c : {Case{4096, "004096"}, Case{4096000, "000000"}, Case{0, "000000"},
                 Case{999999, "999999"}, Case{1000000, "000000"}, Case{-1, "000000"}}) {
    Port port;
    port.DeviceId = c.id;
    EXPECT_EQ(port.GetDeviceIdText(), c.text) << c.id;
  }
  // A text that is no number keeps the number held, for the caller to name.
  struct Read {
    const char* text;
    int32_t id;
    bool taken;
  };
  // The whole text has to be a decimal number; blanks around it and a minus sign are accepted.
  // Trailing letters, hexadecimal prefixes, an empty text and values beyond 32 bits are refused,
  // and the 5 set beforehand stays.
  for (Read r : {Read{"004711", 4711, true}, Read{" 12 ", 12, true}, Read{"-3", -3, true},
                 Read{"", 5, false}, Read{"abc", 5, false}, Read{"12a", 5, false},
                 Read{"0x10", 5, false}, Read{"$10", 5, false}, Read{"99999999999", 5, false}}) {
    Port port;
    port.DeviceId = 5;
    EXPECT_EQ(port.SetDeviceIdText(r.text), r.taken) << '"' << r.text << '"';
    EXPECT_EQ(port.DeviceId, r.id) << '"' << r.text << '"';
  }
}

class PortTimeSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.AddPort("A");
    owner.AddPort("B");
    // Devices 0 and 2 belong to port 1, device 1 to port 0. Device 2 starts with mixed kinds, so a
    // change that reaches only some of its objects is visible.
    owner.devices = {{1, {4, 4, 4}}, {0, {4, 4, 4}}, {1, {3, 0, 1}}};
  }
  TestOwner owner;
};

TEST_F(PortTimeSettingsTest, ReachesEveryObjectOfThePortsDevices) {
  // AddPort never sets Index, so the devices are found through the port's place in the owner's
  // list.
  owner.ports[1]->SetTimeSettings(2);
  EXPECT_EQ(owner.ports[1]->GetTimeSettings(), 2);
  EXPECT_EQ(owner.devices[0].ObjectKinds, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(owner.devices[1].ObjectKinds, (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(owner.devices[2].ObjectKinds, (std::vector<int>{2, 2, 2}));
}

TEST_F(PortTimeSettingsTest, APortOutsideTheListChangesNoObject) {
  Port outside;
  outside.SetOwner(&owner);
  // Index 1 would match devices 0 and 2 if the field were used to find them. Their kinds stay as
  // they were because this port is not in the owner's list. The virtual port is not in it either,
  // and the detached port has no owner to ask.
  outside.Index = 1;
  outside.SetTimeSettings(2);
  owner.virtualPort.SetOwner(&owner);
  owner.virtualPort.SetTimeSettings(0);
  Port detached;
  detached.SetTimeSettings(2);
  EXPECT_EQ(outside.GetTimeSettings(), 2);
  EXPECT_EQ(detached.GetTimeSettings(), 2);
  EXPECT_EQ(owner.devices[0].ObjectKinds, (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(owner.devices[2].ObjectKinds, (std::vector<int>{3, 0, 1}));
}

// Only the lowest bit is kept: 3 is binary 11 and gives 1, 2 is binary 10 and gives 0.
TEST(PortTest, AllowTimeSyncKeepsBit0) {
  Port port;
  port.SetAllowTimeSync(3);
  EXPECT_EQ(port.GetAllowTimeSync(), 1);
  port.SetAllowTimeSync(2);
  EXPECT_EQ(port.GetAllowTimeSync(), 0);
}

// The role is a single number, 0 for none, 1 for required and 2 for temporary, so setting one role
// replaces the other. Clearing a role takes effect only while that role is held; otherwise
// clearing "required" here would wipe the temporary role.
TEST(PortTest, ClearingOneRoleLeavesTheOtherAlone) {
  Port port;
  port.SetTemporaryPort(true);
  port.SetRequiredPort(false);
  EXPECT_TRUE(port.IsTemporaryPort());
  EXPECT_EQ(port.GetRole(), 2);
  port.SetRequiredPort(true);
  EXPECT_TRUE(port.IsRequiredPort());
  EXPECT_FALSE(port.IsTemporaryPort());
  port.SetTemporaryPort(false);
  EXPECT_EQ(port.GetRole(), 1);
  port.SetRequiredPort(false);
  EXPECT_EQ(port.GetRole(), 0);
}

TEST(PortTest, TranslationRolesAndPairs) {
  struct Case {
    uint8_t protocol;
    uint16_t subVersion;
    int role;
    bool slave101or104;
  };
  // Protocol 1 has role 1 under either sub-version shown, and protocol 0 gets role 2 only with
  // sub-version 3. Sub-version 3 means nothing for protocols 2 and 20, which stay at role 0.
  const Case cases[] = {{0, 0, 0, true},  {0, 1, 0, true},  {0, 2, 0, false}, {0, 3, 2, true},
                        {1, 0, 1, false}, {1, 3, 1, false}, {2, 3, 0, false}, {20, 3, 0, false}};
  for (const Case& c : cases) {
    Port port;
    port.SetProtocol(c.protocol);
    port.SetUpProtocolSubVersion(c.subVersion);
    EXPECT_EQ(port.GetTranslationRole(), c.role)
        << "protocol " << int(c.protocol) << " sub-version " << c.subVersion;
    EXPECT_EQ(port.IsIEC101or104Slave(), c.slave101or104)
        << "protocol " << int(c.protocol) << " sub-version " << c.subVersion;
  }
  Port master;
  master.SetProtocol(1);
  Port slave104;
  slave104.SetUpProtocolSubVersion(3);
  Port slave101;
  // A pair needs one port of role 1 and one of role 2, in either order. Two equal roles fail, and
  // so does slave101, whose sub-version 0 gives it role 0.
  EXPECT_TRUE(IsIECTranslationPair(master, slave104));
  EXPECT_TRUE(IsIECTranslationPair(slave104, master));
  EXPECT_FALSE(IsIECTranslationPair(master, master));
  EXPECT_FALSE(IsIECTranslationPair(slave104, slave104));
  EXPECT_FALSE(IsIECTranslationPair(master, slave101));
}

// Names are matched without regard to case or blanks, so "Port 1" and "port1" share one entry with
// a count of 2.
TEST(PortNameTest, DuplicatesAreCountedAndRenamesMoveTheCount) {
  TestOwner owner;
  Port* a = owner.AddPort("Port 1");
  Port* b = owner.AddPort("port1");
  EXPECT_EQ(owner.NameCount("Port1"), 2);
  EXPECT_EQ(a->GetNameEntry(), b->GetNameEntry());
  b->SetComment("Port 2");
  EXPECT_EQ(owner.NameCount("Port1"), 1);
  EXPECT_EQ(owner.NameCount("Port2"), 1);
  // The new spelling falls on the entry already held, so the count has to end at 1, neither
  // doubled nor dropped.
  b->SetComment("Port2");
  EXPECT_EQ(owner.NameCount("Port2"), 1);
}

TEST(PortNameTest, DestroyedPortReleasesItsName) {
  TestOwner owner;
  owner.AddPort("Line");
  owner.AddPort("Line");
  EXPECT_EQ(owner.NameCount("Line"), 2);
  owner.ports.pop_back();
  EXPECT_EQ(owner.NameCount("Line"), 1);
  owner.ports.clear();
  // The entry itself disappears with its last user; it does not stay behind with a count of 0.
  EXPECT_EQ(owner.portNames.Count(), 0);
}

TEST(PortNameTest, ClearedOwnerReleasesTheName) {
  TestOwner owner;
  Port* kept = owner.AddPort("Line");
  Port* reset = owner.AddPort("Line");
  Port* detached = owner.AddPort("Line");
  EXPECT_EQ(owner.NameCount("Line"), 3);
  // Resetting and detaching each release exactly one use, taking the count from 3 to 2 to 1. Only
  // the reset port loses its text; the detached one keeps "Line" without being counted.
  reset->ResetDefaults();
  EXPECT_EQ(owner.NameCount("Line"), 2);
  detached->SetOwner(nullptr);
  EXPECT_EQ(owner.NameCount("Line"), 1);
  EXPECT_EQ(detached->GetComment(), "Line");
  // A port without owner no longer touches the list it left.
  detached->SetComment("Other");
  // A second release here would take away the use that belongs to the port still on the list.
  detached->ResetDefaults();
  EXPECT_EQ(owner.NameCount("Line"), 1);
  EXPECT_EQ(kept->GetNameEntry()->GetCount(), 1);
}

TEST(PortNameTest, OwnerChangeMovesTheRegistration) {
  TestOwner first;
  TestOwner second;
  Port port;
  // Without an owner the name is only text. SetOwner registers it later, and moving to another
  // owner releases it from the first list before the counts are compared.
  port.SetComment("Line");
  EXPECT_EQ(first.NameCount("Line"), 0);
  port.SetOwner(&first);
  EXPECT_EQ(first.NameCount("Line"), 1);
  port.SetOwner(&second);
  EXPECT_EQ(first.NameCount("Line"), 0);
  EXPECT_EQ(second.NameCount("Line"), 1);
  port.SetOwner(nullptr);
  EXPECT_EQ(second.NameCount("Line"), 0);
  EXPECT_EQ(port.GetNameEntry(), nullptr);
}

// The port keeps its own copy of the text for every product type. For types 5 and 6 the setter
// also writes the owner's Linux text, and the getter reads from there.
TEST(PortTest, ChatFileLivesInTheLinuxSettingsOfProductTypes5And6) {
  struct Case {
    uint8_t productType;
    bool inLinuxConf;
  };
  for (Case c : {Case{5, true}, Case{6, true}, Case{0, false}, Case{2, false}, Case{8, false},
                 Case{15, false}}) {
    TestOwner owner;
    owner.product.ProductType = c.productType;
    owner.linuxChatFile = "old";
    Port port;
    port.SetOwner(&owner);
    port.SetModemChatFile("ATDT*99#");
    EXPECT_EQ(port.GetStoredModemChatFile(), "ATDT*99#");
    EXPECT_EQ(owner.linuxChatFile, c.inLinuxConf ? "ATDT*99#" : "old") << int(c.productType);
    // Changing the owner's text behind the port's back shows which of the two copies the getter
    // uses.
    owner.linuxChatFile = "edited";
    EXPECT_EQ(port.GetModemChatFile(), c.inLinuxConf ? "edited" : "ATDT*99#") << int(c.productType);
  }
  Port detached;
  detached.SetModemChatFile("ATZ");
  EXPECT_EQ(detached.GetModemChatFile(), "ATZ");
}

// The default is returned without an owner, for an empty or blank interface name, for an unknown
// interface such as wlan0, and for eth1, which is known but has no address.
TEST(PortTest, InterfaceAddressFallsBackToTheDefault) {
  TestOwner owner;
  owner.interfaceIPs = {{"eth0", "192.168.0.10"}, {"eth1", ""}};
  struct Case {
    const char* interfaceName;
    bool withOwner;
    const char* expected;
  };
  for (Case c : {Case{"eth0", true, "192.168.0.10"}, Case{"eth0", false, "127.0.0.1"},
                 Case{"", true, "127.0.0.1"}, Case{"  ", true, "127.0.0.1"},
                 Case{"eth1", true, "127.0.0.1"}, Case{"wlan0", true, "127.0.0.1"}}) {
    Port port;
    if (c.withOwner) port.SetOwner(&owner);
    port.InterfaceName = c.interfaceName;
    EXPECT_EQ(port.GetInterfaceAddress("127.0.0.1"), c.expected) << '"' << c.interfaceName << '"';
  }
}

TEST(PortTest, VirtualAndSpecialPorts) {
  TestOwner owner;
  owner.virtualPort.SetOwner(&owner);
  Port* plain = owner.AddPort("A");
  QJioPrt io;
  // Never given an owner, yet it must report itself as special, so that answer cannot depend on
  // one.
  FormulaPrt formula;
  io.SetOwner(&owner);
  EXPECT_TRUE(owner.virtualPort.IsVirtual());
  EXPECT_TRUE(owner.virtualPort.IsSpecial());
  EXPECT_FALSE(plain->IsVirtual());
  EXPECT_FALSE(plain->IsSpecial());
  EXPECT_FALSE(io.IsVirtual());
  EXPECT_TRUE(io.IsSpecial());
  EXPECT_TRUE(formula.IsSpecial());

  // A special port can be built from a plain one and takes over its name and owner, as a copied
  // plain port does.
  SpecialPrt copy(plain);
  EXPECT_EQ(copy.GetComment(), "A");
  EXPECT_EQ(copy.GetOwner(), &owner);
}

}  // namespace
}  // namespace qor
