/*
 * Tests the setup document that holds ports, devices with their data objects, formula objects,
 * general and product settings, and the save history. Most tests build a document for a product
 * code with MakeDoc, fill it through the Insert calls and check what the document derives from it:
 * templates, limits, running numbers, address look-ups, the GPS port and change notifications. The
 * product settings steer much of this, so the same steps give other results for another code. The
 * Silent variants fill the model without marking it as modified, which is why they serve as
 * set-up. Where hooks are registered outside the document, they must be in place before the
 * document needs them.
 */
#include "model/setup_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "iec61850_test_helpers.h"
#include "model/formula_object.h"
#include "model/save_history.h"
#include "model/special_ports.h"

#include "document_fixtures.h"
#include "scoped_registration.h"

namespace qor {
namespace {

using test::MakeDoc;

// A document for a product, with explicit 61850 list options (no user settings are read).
struct ProductCase {
  const char* code;
  // Type handed to MakeDoc; -1 leaves it to the product code. The last table row uses 9 because an
  // empty code by itself gives type 8.
  int forcedType;
  int type;
  int generation;
  // True if a default port is made from port template 5, which the test detects by a mark it sets
  // there.
  bool newerPortTemplate;
  // Port names for GPS codes 0 to 3; "-" stands for a code the product has no port for.
  const char* gpsNames[4];
};

const ProductCase kProducts[] = {
    {"KXD", -1, 0, 5, false, {"Optical", "3-RS232", "5-RS422", "-"}},
    {"KXF", -1, 1, 6, true, {"Optical", "3-RS232", "5-RS422", "-"}},
    {"KXH", -1, 2, 6, true, {"Optical", "-", "C4-RS485", "C1"}},
    {"QJN", -1, 3, 6, true, {"C1", "-", "-", "-"}},
    {"QJW", -1, 4, 6, false, {"Optical", "3-RS232", "5-RS422", "-"}},
    {"KXQ", -1, 5, 6, true, {"Optical", "-", "C4-RS485", "C1"}},
    {"KXS", -1, 6, 6, true, {"Optical", "-", "C4-RS485", "C1"}},
    {"KXJ-1", -1, 7, 6, true, {"Optical", "3-RS232", "5-RS422", "-"}},
    {"", -1, 8, 6, false, {"Optical", "3-RS232", "5-RS422", "-"}},
    {"", 9, 9, 6, false, {"Optical", "3-RS232", "5-RS422", "-"}},
};

// Runs the same checks on a fresh document for each product type from 0 to 9. The remote terminal
// devices exist from the start but are kept apart from the normal device list, which stays empty.
TEST(SetupData, EveryProductTypeStartsEmptyWithItsTemplatesAndRemoteTerminalObjects) {
  for (const ProductCase& c : kProducts) {
    SCOPED_TRACE(c.type);
    auto doc = MakeDoc(c.code, c.forcedType);
    EXPECT_EQ(doc->GetProductType(), c.type);
    EXPECT_EQ(doc->GetModelGeneration(), c.generation);
    EXPECT_EQ(doc->GetPrtCount(), 0);
    EXPECT_EQ(doc->GetDevCount(), 0);
    EXPECT_EQ(doc->GetFrmObjCount(), 0);
    ASSERT_EQ(doc->QJDevices().Count(), 5);
    int qjObjects = 0;
    doc->QJDevices().ForEach([&](Device* d) {
      qjObjects += d->GetObjectCount();
      EXPECT_EQ(d->PortIndex, 102);
    });
    // Four modules with 20 objects each and one base device with 11 make 91.
    EXPECT_EQ(qjObjects, 4 * 20 + 11);
    EXPECT_EQ(doc->QJObjects().Count(), 31);
    EXPECT_TRUE(doc->IsNew());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPortLimit(), 256);
    EXPECT_EQ(doc->GetObjectLimit(), 4096);
    EXPECT_EQ(doc->GetDeviceLimit(), 256);
    EXPECT_EQ(doc->GetFormulaObjectLimit(), 256);
    for (int code = 0; code < 4; ++code) EXPECT_EQ(doc->GetGPSPortName(code), c.gpsNames[code]);
    EXPECT_EQ(doc->GetGPSPortName(4), "");
    EXPECT_EQ(doc->GetGprsPort().GetOwnPort()->GetComment(), "GPRS modem");
    EXPECT_EQ(doc->GetGprsPort().GetOwnPort()->GetProtocol(), 17);
    EXPECT_EQ(doc->SaveHistory().Target, doc->GetProductSettings().GetProductCode());

    // A default port comes from port template 5 on the newer models: mark that template.
    Port marked;
    // The value 3 is the mark: a default port otherwise has 1 here, so a 3 in the inserted port
    // proves that it came from template 5.
    marked.IECObjectLength = 3;
    doc->SetPortTemplate(5, marked);
    // The null source asks for a default port and -1 for a place at the end; the last argument is
    // the number to insert.
    Port* p = doc->InsertPorts(nullptr, -1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->IECObjectLength, c.newerPortTemplate ? 3 : 1);
    EXPECT_EQ(p->GetComment(), "Port1");
  }
}

// Within a module the inputs sit at indexes 0 to 15 and the outputs at 16 to 19, and addresses
// restart at 1 for the outputs: index 15 has address 16, index 19 has address 4. Indexes past the
// last module, module object or base object give null, not a template.
TEST(SetupData, RemoteTerminalObjectsHaveTheirTypesAndAddresses) {
  auto doc = MakeDoc("QJN");
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(doc->GetQJModuleObject(m, 15)->GetType(), Objekt::kTypeDI);
    EXPECT_EQ(doc->GetQJModuleObject(m, 15)->GetObjAddrDown(), 16u);
    EXPECT_EQ(doc->GetQJModuleObject(m, 16)->GetType(), Objekt::kTypeDO);
    EXPECT_EQ(doc->GetQJModuleObject(m, 19)->GetObjAddrDown(), 4u);
  }
  EXPECT_EQ(doc->GetQJModuleObject(4, 0), nullptr);
  EXPECT_EQ(doc->GetQJModuleObject(0, 20), nullptr);
  struct Base {
    int type;
    uint32_t address;
  };
  // The QJN's device numbers its analog outputs from 1, as the KXD/QJ line's from 4.
  const Base base[11] = {{0, 1}, {0, 2}, {100, 1}, {1, 1},   {1, 2},  {1, 3},
                         {1, 4}, {1, 5}, {1, 6},   {101, 1}, {101, 2}};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(doc->GetQJBaseIoObject(i)->GetType(), base[i].type) << i;
    EXPECT_EQ(doc->GetQJBaseIoObject(i)->GetObjAddrDown(), base[i].address) << i;
  }
  EXPECT_EQ(doc->GetQJBaseIoObject(11), nullptr);
  // On-board I/O kind 2 numbers the list's objects by their place in it.
  EXPECT_EQ(doc->QJObjects().GetItem(30)->Index, 30);
  auto kxd = MakeDoc("KXD");
  // Here item 30 gets 10, that is 30 less the 20 objects of a module, where the QJN counts
  // straight through.
  EXPECT_EQ(kxd->QJObjects().GetItem(30)->Index, 10);
  EXPECT_EQ(kxd->GetQJBaseIoObject(9)->GetObjAddrDown(), 4u);
}

// A type outside 0 to 9 falls back to type 0 together with its generation 5, so code that indexes
// by product type stays within the known types.
TEST(SetupData, ProductTypeAboveNineReadsAsZero) {
  auto doc = MakeDoc("KXF");
  doc->GetProductSettings().ProductType = 12;
  EXPECT_EQ(doc->GetProductType(), 0);
  EXPECT_EQ(doc->GetModelGeneration(), 5);
}

// The document uses the caller's settings object itself, as the address comparison shows, and
// makes no copy. The caller keeps ownership, so it must detach the object with null before that
// goes away; here shared is destroyed before doc.
TEST(SetupData, SharedProductSettingsAreUsedAndNoneRestoresTheOwnOnes) {
  auto doc = MakeDoc("KXF");
  TProductConfSettings shared;
  shared.SetProductCode("KXH");
  doc->SetProductSettings(&shared);
  EXPECT_EQ(doc->GetProductType(), 2);
  EXPECT_EQ(&doc->ProductSettings(), &shared);
  doc->SetProductSettings(nullptr);
  EXPECT_EQ(doc->GetProductType(), 1);
}

TEST(SetupData, OutOfRangeAccessGivesTheTemplates) {
  auto doc = MakeDoc("KXF");
  doc->InsertPortsSilent(nullptr, -1, 3);
  doc->InsertDevicesSilent(nullptr, false, -1, 1);
  EXPECT_EQ(doc->GetPrt(102), doc->GetVirtualPort());
  EXPECT_TRUE(doc->GetPrt(102)->IsVirtual());
  EXPECT_EQ(doc->GetPrt(2), doc->Ports().GetItem(2));
  for (int index : {3, 5, -1, 101, 103}) EXPECT_EQ(doc->GetPrt(index), doc->GetPortTemplate(6));
  EXPECT_EQ(doc->GetDev(1), doc->GetDeviceTemplate(1));
  EXPECT_EQ(doc->GetDev(-1), doc->GetDeviceTemplate(1));
  EXPECT_EQ(doc->GetObj(0, 0), doc->Devices().GetItem(0)->GetObject(0));
  // A new device already holds its status object at index 0, so index 1 is the first one missing.
  EXPECT_EQ(doc->GetObj(0, 1), doc->GetObjectTemplate(3));
  EXPECT_EQ(doc->GetObj(7, 0), doc->GetObjectTemplate(3));
  EXPECT_EQ(doc->GetFrmObj(0), doc->GetObjectTemplate(3));
  EXPECT_EQ(doc->GetFormulaObject(0), nullptr);
  EXPECT_EQ(doc->GetPortTemplate(7), nullptr);
  EXPECT_EQ(doc->GetDeviceTemplate(2), nullptr);
  EXPECT_EQ(doc->GetObjectTemplate(4), nullptr);
  // A device on a port beyond the list sees the out-of-range template.
  doc->Devices().GetItem(0)->PortIndex = 9;
  EXPECT_EQ(doc->Devices().GetItem(0)->GetPort(), doc->GetPortTemplate(6));
}

// Without limits the ceilings rise to 16777216, which is 2 to the power of 24. Once the limit of
// 256 is back, the 300 ports already exceed it and a further insertion fails with null.
TEST(SetupData, LimitsAreLiftedAndRestored) {
  auto doc = MakeDoc("KXF");
  doc->SetLimits(false);
  EXPECT_FALSE(doc->IsLimited());
  EXPECT_EQ(doc->GetPortLimit(), 16777216);
  EXPECT_EQ(doc->GetObjectLimit(), 16777216);
  EXPECT_EQ(doc->GetDeviceLimit(), 16777216);
  EXPECT_EQ(doc->GetFormulaObjectLimit(), 16777216);
  EXPECT_NE(doc->InsertPortsSilent(nullptr, -1, 300), nullptr);
  EXPECT_EQ(doc->GetPrtCount(), 300);
  doc->SetLimits(true);
  EXPECT_EQ(doc->GetPortLimit(), 256);
  EXPECT_EQ(doc->InsertPortsSilent(nullptr, -1, 1), nullptr);
}

// Each new device gives its status object the next address from a counter in the document. Clear
// leaves that counter alone, so the third device gets 65003, while AdoptLoadedDefaults sets it
// back and the next two get 65001 and 65002 again.
TEST(SetupData, StatusObjectsCountUpFrom65001AndRestartAfterLoadedDefaults) {
  auto doc = MakeDoc("KXF");
  Device* a = doc->InsertDevices(nullptr, false, -1, 1);
  Device* b = doc->InsertDevices(nullptr, false, -1, 1);
  EXPECT_EQ(a->GetStatusObject()->GetAddressUp(), 65001);
  EXPECT_EQ(b->GetStatusObject()->GetAddressUp(), 65002);

  doc->Clear();  // the counter runs on
  EXPECT_EQ(doc->InsertDevices(nullptr, false, -1, 1)->GetStatusObject()->GetAddressUp(), 65003);

  doc->AdoptLoadedDefaults();
  EXPECT_EQ(doc->GetDevCount(), 0);
  EXPECT_EQ(doc->GetObjectTemplate(0)->GetAddressUp(), 0);
  a = doc->InsertDevices(nullptr, false, -1, 1);
  b = doc->InsertDevices(nullptr, false, -1, 1);
  EXPECT_EQ(a->GetStatusObject()->GetAddressUp(), 65001);
  EXPECT_EQ(b->GetStatusObject()->GetAddressUp(), 65002);
  // The template keeps the last address; new plain objects start without one.
  EXPECT_EQ(doc->InsertObjects(0, nullptr, -1, 1)->GetAddressUp(), 0);
}

// AdoptLoadedDefaults treats the loaded content as a pattern: the first port, device, status
// object and formula object become the templates for later insertions. The devices are then
// removed, the port stays, and the document counts as new.
TEST(SetupData, AdoptLoadedDefaultsTurnsTheFirstItemsIntoTemplates) {
  auto doc = MakeDoc("KXF");
  Port* p = doc->InsertPortsSilent(nullptr, -1, 1);
  p->SetComment("Line A");
  p->SetCommunicationMode(1);
  Device* d = doc->InsertDevicesSilent(nullptr, false, -1, 1);
  d->SetComment("Default device");
  d->GetObject(0)->SetComment("Status");
  ObjektFrm* f = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  f->SetFormula("@1+1");
  f->SetLEDno(4);

  doc->AdoptLoadedDefaults();
  EXPECT_TRUE(doc->IsNew());
  EXPECT_EQ(doc->GetDevCount(), 0);
  EXPECT_EQ(doc->GetPrtCount(), 1);
  EXPECT_EQ(doc->GetDeviceTemplate(0)->GetComment(), "Default device");
  EXPECT_EQ(doc->GetObjectTemplate(0)->GetComment(), "Status");
  // Object template 1 is the one for formula objects, so it must keep that derived type and belong
  // to the formula device rather than to a normal one.
  auto* frmTemplate = dynamic_cast<ObjektFrm*>(doc->GetObjectTemplate(1));
  ASSERT_NE(frmTemplate, nullptr);
  EXPECT_EQ(frmTemplate->GetLEDno(), 4);
  EXPECT_EQ(frmTemplate->GetDevice(), &doc->FormulaDevice());

  // What a port template should look like after adoption. All take comment and mode from the
  // loaded port except where a template has values of its own, as number 2 does with mode 5 and
  // TCP port 80.
  struct Expected {
    int index;
    int protocol;
    int mode;
    uint16_t tcpPort;
    const char* iface;
  };
  for (const Expected& e : {Expected{0, 0, 1, 0, "eth0"}, Expected{1, 13, 1, 0, "eth0"},
                            Expected{2, 14, 5, 80, "eth0"}, Expected{3, 3, 1, 502, "eth0"},
                            Expected{4, 0, 1, 2404, "eth0"}, Expected{5, 0, 1, 2404, "eth0"}}) {
    SCOPED_TRACE(e.index);
    const Port& t = *doc->GetPortTemplate(e.index);
    EXPECT_EQ(t.GetComment(), "Line A");
    EXPECT_EQ(t.GetProtocol(), e.protocol);
    EXPECT_EQ(t.GetCommunicationMode(), e.mode);
    EXPECT_EQ(TcpIpConfGetPort(t.GetTcpIp()), e.tcpPort);
    EXPECT_EQ(t.InterfaceName, e.iface);
    // A template without a TCP port has no address settings to compare, so the 24-bit mask is
    // checked just for the others.
    if (e.tcpPort != 0) {
      EXPECT_EQ(TcpIpConfGetMaskBits(t.GetTcpIp()), 24);
    }
  }
  // Templates 4 and 5 share protocol, mode and TCP port; the object length and the protocol
  // subversion tell them apart, and this is the template that newer products use for default
  // ports.
  EXPECT_EQ(doc->GetPortTemplate(5)->IECObjectLength, 3);
  EXPECT_EQ(doc->GetPortTemplate(5)->GetUpProtocolSubVersion(), 3);
  EXPECT_EQ(doc->GetPortTemplate(4)->IECObjectLength, 1);

  // The templates carry the names without counting them: the real port is no duplicate.
  EXPECT_EQ(doc->PortNames().Find("Line A")->GetCount(), 1);
  EXPECT_EQ(doc->DeviceNames().Find("Default device"), nullptr);
}

// The handler reports a change of state, not each call: two SetModified(true) calls give one
// report but raise the change count to 2. ClearEditChanged resets the edited mark alone, so
// ClearModified still finds a modified document and reports once more.
TEST(SetupData, ModifiedStateCallsItsHandlerOnlyOnChange) {
  auto doc = MakeDoc("KXF");
  int calls = 0;
  doc->SetOnModifiedChange([&] { ++calls; });
  doc->SetModified(false);
  EXPECT_TRUE(doc->IsNew());
  EXPECT_EQ(calls, 0);
  doc->SetModified(true);
  doc->SetModified(true);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(doc->GetChangeCount(), 2);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->IsEdited());
  EXPECT_FALSE(doc->IsNew());
  doc->ClearEditChanged();
  EXPECT_FALSE(doc->IsEdited());
  doc->ClearModified();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(doc->GetChangeCount(), 0);
  EXPECT_FALSE(doc->IsModified());
}

// Silent insertions change neither the document's state nor the device's ObjectsEdited counter. A
// plain call adds one to the change count, and a deletion counts as well.
TEST(SetupData, PlainEditsMarkTheDocumentAndSilentOnesDoNot) {
  auto doc = MakeDoc("KXF");
  doc->InsertPortsSilent(nullptr, -1, 2);
  doc->InsertDevicesSilent(nullptr, false, -1, 1);
  doc->InsertObjectsSilent(0, nullptr, -1, 2);
  doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(doc->IsNew());
  EXPECT_EQ(doc->Devices().GetItem(0)->ObjectsEdited, 0);
  doc->InsertObjects(0, nullptr, -1, 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->Devices().GetItem(0)->ObjectsEdited, 1);
  EXPECT_EQ(doc->GetChangeCount(), 1);
  doc->DeletePorts(0, 1);
  EXPECT_EQ(doc->GetChangeCount(), 2);
}

// Updates nest. The first EndUpdate leaves the outer level open, so the device insertion after it
// is still held back, and messages come only once the outer level ends.
TEST(SetupData, BulkUpdateHoldsNotificationsBackUntilItsEnd) {
  auto doc = MakeDoc("KXF");
  std::vector<std::vector<int>> sent;
  doc->SetOnChanged([&](int kind, int a, int b) { sent.push_back({kind, a, b}); });
  doc->BeginUpdate();
  doc->BeginUpdate();
  doc->InsertPorts(nullptr, -1, 1);
  doc->EndUpdate();
  doc->InsertDevices(nullptr, false, -1, 1);
  EXPECT_TRUE(sent.empty());
  doc->EndUpdate();
  // One EndUpdate more than there were begins; the level has to stay at 0, because at -1 the next
  // BeginUpdate would not hold anything back.
  doc->EndUpdate();
  EXPECT_EQ(sent, (std::vector<std::vector<int>>{{0, 0, -1}, {0, 0, -1}}));
  EXPECT_EQ(doc->UpdateCount(), 0);
}

// Clear resets the content in place. The general settings keep their address, so a reference taken
// earlier stays valid and shows the default values afterwards, and handlers set on the document
// stay connected.
TEST(SetupData, ClearEmptiesTheModelAndKeepsHandlersAndReferences) {
  auto doc = MakeDoc("KXF");
  TGeneralConf& conf = doc->GetGeneralConf();
  int versionCalls = 0;
  doc->SetOnSetupVersionChanged([&](int, int) { ++versionCalls; });
  int clears = 0;
  doc->SetOnClear([&] { ++clears; });
  doc->InsertPortsSilent(nullptr, -1, 2);
  Device* d = doc->InsertDevicesSilent(nullptr, false, -1, 1);
  doc->InsertObjectsSilent(0, nullptr, -1, 1)->SetAddressUp(100);
  d->SetComment("Feeder");
  doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  doc->Get61850List()->Add(test61850::MakeSample());
  conf.IpAddress = "10.1.1.1";
  doc->ModemSettings().SetDevId(7);
  doc->ModemReservedBytes[3] = 9;
  doc->PlcProject().push_back("<plc/>");
  auto entry = std::make_unique<TFileSaveHistoryDataElem>();
  entry->Time = "2024-01-01T00:00:00";
  doc->SaveHistory().AddEntry(std::move(entry));

  doc->Clear();
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(doc->GetPrtCount(), 0);
  EXPECT_EQ(doc->GetDevCount(), 0);
  EXPECT_EQ(doc->GetFrmObjCount(), 0);
  EXPECT_EQ(doc->Get61850List()->Count(), 0);
  EXPECT_EQ(&doc->GetGeneralConf(), &conf);
  EXPECT_EQ(conf.IpAddress, "192.168.0.111");
  EXPECT_EQ(doc->ModemSettings().GetDevId(), 0);
  EXPECT_EQ(doc->ModemReservedBytes[3], 0);
  EXPECT_TRUE(doc->PlcProject().empty());
  EXPECT_EQ(doc->SaveHistory().Count(), 0);
  // The name and address registers must be emptied along with the devices, or later duplicate
  // checks and look-ups would meet items that no longer exist.
  EXPECT_EQ(doc->DeviceNames().Find("Feeder"), nullptr);
  Objekt* found = nullptr;
  EXPECT_FALSE(doc->FindObjectByAddressUp(100, found));
  conf.SetSetupVer(4);  // the handler moved over to the fresh settings
  EXPECT_EQ(versionCalls, 1);
}

// A change of the setup version reaches three places: the Linux flag of the product settings, the
// globally registered bridge and the document's own handler. Both callbacks get the old and the
// new value, so going from 0 to 4 and on to 3 gives the pairs (0, 4) and (4, 3), and the flag is
// set for 4 and cleared for 3.
TEST(SetupData, SetupVersionChangeSetsTheLinuxFlagAndRunsBridgeAndHandler) {
  auto doc = MakeDoc("KXF");
  std::vector<std::pair<int, int>> bridged;
  std::vector<std::pair<int, int>> handled;
  test::TScopedRegistration bridge(RegisterSetupVersionBridge,
                                   [&](TKXSetupData& config, int old, int now) {
                                     // The bridge is not tied to one document, so it is told which
                                     // one changed.
                                     EXPECT_EQ(&config, doc.get());
                                     bridged.emplace_back(old, now);
                                   });
  doc->SetOnSetupVersionChanged([&](int old, int now) { handled.emplace_back(old, now); });
  doc->GetGeneralConf().SetSetupVer(4);
  EXPECT_TRUE(doc->GetProductSettings().IsLinux);
  doc->GetGeneralConf().SetSetupVer(3);
  EXPECT_FALSE(doc->GetProductSettings().IsLinux);
  std::vector<std::pair<int, int>> expected{{0, 4}, {4, 3}};
  EXPECT_EQ(bridged, expected);
  EXPECT_EQ(handled, expected);
}

// Linux settings that remember what the document asked of them.
class FakeLinuxConf : public TLinuxConfAccess {
 public:
  // Counts constructions in the test's variable, which must outlive the factory that hands out its
  // address.
  explicit FakeLinuxConf(int* created) { ++*created; }
  // Leaves a recognisable text, so a chat script that was set before a reset cannot be mistaken
  // for a fresh one.
  void Reset() override {
    ++Resets;
    ChatFile = "template chat";
  }
  // The cast holds as long as both documents got their settings from the same factory, as they do
  // in the test below.
  void Assign(TLinuxConfAccess& Source) override {
    ChatFile = static_cast<FakeLinuxConf&>(Source).ChatFile;
  }
  std::string GetChatFileText() override { return ChatFile; }
  void SetChatFileText(std::string_view Text) override { ChatFile = Text; }
  // Knows an address for eth0 alone; any other name gives an empty text.
  std::string GetInterfaceIP(std::string_view Name) override {
    return Name == "eth0" ? "10.0.0.9" : "";
  }
  int Resets = 0;
  std::string ChatFile;
};

// Without a factory the document has no Linux settings: reading gives an empty text and writing is
// ignored. With one, each document creates its own settings once and reuses them, so Clear resets
// the existing object and the count stays at 2 for two documents.
TEST(SetupData, LinuxSettingsAreCreatedOnceThroughTheRegisteredFactory) {
  {
    auto plain = MakeDoc("KXQ");
    EXPECT_EQ(plain->GetLinuxConf(), nullptr);
    EXPECT_EQ(plain->GetLinuxChatFileText(), "");
    plain->SetLinuxChatFileText("ignored");
  }
  int created = 0;
  test::TScopedRegistration factory(RegisterLinuxConfFactory, [&](TKXSetupData&) {
    return std::make_unique<FakeLinuxConf>(&created);
  });
  auto doc = MakeDoc("KXQ");
  auto other = MakeDoc("KXQ");
  auto* conf = static_cast<FakeLinuxConf*>(doc->GetLinuxConf());
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(doc->GetLinuxConf(), conf);
  // Creation may already have caused resets, so the test compares against the count at this point.
  int resets = conf->Resets;
  doc->Clear();
  EXPECT_EQ(conf->Resets, resets + 1);
  EXPECT_EQ(created, 2);

  // Product types 5 and 6 keep the chat script in the Linux settings.
  Port* p = doc->InsertPortsSilent(nullptr, -1, 1);
  p->SetModemChatFile("ATZ");
  EXPECT_EQ(conf->ChatFile, "ATZ");
  // The port finds its interface's address through the Linux settings; the argument is the
  // fallback and must not be returned here.
  EXPECT_EQ(p->GetInterfaceAddress("127.0.0.1"), "10.0.0.9");

  other->Assign(doc.get(), true);
  EXPECT_EQ(other->GetLinuxChatFileText(), "ATZ");
}

// Copies a filled KXF document into documents of other products that keep their own product
// settings. Ports, devices, formulas, settings and history arrive whatever the target is, while
// the 61850 descriptions are copied just where the target supports them too: QJN gets one, KXD
// none.
TEST(SetupData, AssignKeepsContentAcrossProductsAndCopiesDescriptionsOnlyWhereBothHaveThem) {
  auto kxf = MakeDoc("KXF");
  // An insertion of several items returns the last one, so the protocol goes to the port at index
  // 1, the one the device is then placed on.
  Port* p = kxf->InsertPortsSilent(nullptr, -1, 2);
  p->SetProtocol(13);
  Device* d = kxf->InsertDevicesSilent(nullptr, false, -1, 1);
  d->SetComment("IED device");
  d->PortIndex = 1;
  // With the status object the device now has three objects, and the returned one, with address
  // 300, is at index 2.
  kxf->InsertObjectsSilent(0, nullptr, -1, 2)->SetAddressUp(300);
  kxf->InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("@300");
  kxf->Get61850List()->Add(test61850::MakeSample());
  kxf->GetGeneralConf().IpAddress = "10.0.0.1";
  kxf->GetGeneralConf().SetPortMirroringText("2,5");
  auto entry = std::make_unique<TFileSaveHistoryDataElem>();
  entry->Time = "2024-01-01T00:00:00";
  kxf->SaveHistory().AddEntry(std::move(entry));

  struct Case {
    const char* target;
    int descriptions;  // the target's own support of parameter group 10 decides
  };
  for (const Case& c : {Case{"QJN", 1}, Case{"KXD", 0}}) {
    SCOPED_TRACE(c.target);
    auto doc = MakeDoc(c.target);
    std::vector<int> kinds;
    doc->SetOnChanged([&](int kind, int, int) { kinds.push_back(kind); });
    doc->Assign(kxf.get(), true);
    EXPECT_EQ(doc->GetProductSettings().GetProductCode(), c.target);
    EXPECT_EQ(doc->GetPrtCount(), 2);
    EXPECT_EQ(doc->Ports().GetItem(1)->GetProtocol(), 13);
    ASSERT_EQ(doc->GetDevCount(), 1);
    EXPECT_EQ(doc->GetDev(0)->GetComment(), "IED device");
    EXPECT_EQ(doc->GetDev(0)->GetObjectCount(), 3);
    // The copied device must find the target's port through its index; a pointer still leading to
    // the source would dangle once that document is gone.
    EXPECT_EQ(doc->GetDev(0)->GetPort(), doc->Ports().GetItem(1));
    ASSERT_EQ(doc->GetFrmObjCount(), 1);
    EXPECT_EQ(doc->GetFormulaObject(0)->GetFormula(), "@300");
    EXPECT_EQ(doc->Get61850List()->Count(), c.descriptions);
    EXPECT_EQ(doc->GetGeneralConf().IpAddress, "10.0.0.1");
    // The mirroring text is read into groups and written back with a line end after each, so "2,5"
    // returns as "2,5\r\n".
    EXPECT_EQ(doc->GetGeneralConf().GetPortMirroringText(), "2,5\r\n");
    EXPECT_EQ(doc->SaveHistory().Count(), 1);
    // The whole copy runs inside one bulk update, so a view is refreshed once instead of for each
    // copied item.
    EXPECT_EQ(kinds, std::vector<int>{0});  // one end of the bulk update
    EXPECT_FALSE(doc->IsModified());
    // Registrations belong to the target alone.
    Objekt* found = nullptr;
    ASSERT_TRUE(doc->FindObjectByAddressUp(300, found));
    EXPECT_EQ(found, doc->GetDev(0)->GetObject(2));
    EXPECT_EQ(doc->DeviceNames().Find("IED device")->GetCount(), 1);
  }
  // The source's registers are checked too: its own device and address must still be counted once,
  // neither raised nor lowered by the two copies.
  EXPECT_EQ(kxf->DeviceNames().Find("IED device")->GetCount(), 1);
  Objekt* found = nullptr;
  ASSERT_TRUE(kxf->FindObjectByAddressUp(300, found));
  EXPECT_EQ(kxf->AddressCounter().Find(300)->GetCount(), 1);
}

// With false the target takes over the product of the source, type 2 for KXH. Assigning the
// document to itself or passing null must leave it as it is; a copy that cleared its target first
// would lose everything on self-assignment.
TEST(SetupData, AssignWithoutKeepProductTakesTheSourceProduct) {
  auto source = MakeDoc("KXH");
  auto doc = MakeDoc("KXF");
  doc->Assign(source.get(), false);
  EXPECT_EQ(doc->GetProductType(), 2);
  doc->Assign(doc.get(), false);  // itself: nothing happens
  doc->Assign(nullptr, false);
  EXPECT_EQ(doc->GetProductType(), 2);
}

TEST(SetupData, GpsPortFollowsTheProductAndTheGeneralSettings) {
  struct Case {
    const char* code;
    uint8_t gpsCode;
    int portIndex;  // -1 none
  };
  // Where a port results, its index is one less than the number in the GPS port name: "5-RS422"
  // gives index 4, "C4-RS485" 3 and "C1" 0. A name does not guarantee a port, though: KXF with
  // "Optical", QJN with "C1" and KXQ with "C1" have none.
  const Case cases[] = {{"KXF", 2, 4}, {"KXF", 1, 2},  {"KXF", 0, -1},     {"KXH", 2, 3},
                        {"KXH", 3, 0}, {"QJN", 0, -1}, {"KXP-C1-E", 3, 0}, {"KXQ", 3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.gpsCode));
    auto doc = MakeDoc(c.code);
    // Six ports are enough for the highest index expected, 4, so a null result comes from the
    // product rule and not from a short list.
    doc->InsertPortsSilent(nullptr, -1, 6);
    doc->SetGPS(true, c.gpsCode);
    Port* expected = c.portIndex >= 0 ? doc->Ports().GetItem(c.portIndex) : nullptr;
    EXPECT_EQ(doc->GetGPSPort(), expected);
    if (expected != nullptr) {
      EXPECT_TRUE(doc->IsGPSPort(expected));
      // Marking sets the protocol of the port to 31. Switching GPS off afterwards must be enough
      // to end its role, whatever protocol it still has.
      doc->MarkGPSPort();
      EXPECT_EQ(expected->GetProtocol(), 31);
      doc->SetGPS(false, c.gpsCode);
      EXPECT_EQ(doc->GetGPSPort(), nullptr);
      EXPECT_FALSE(doc->IsGPSPort(expected));
    }
    EXPECT_FALSE(doc->IsGPSPort(doc->GetVirtualPort()));
  }
  // A GPS port beyond the port list is none.
  auto doc = MakeDoc("KXF");
  doc->InsertPortsSilent(nullptr, -1, 2);
  // Code 2 on a KXF means index 4, but just indexes 0 and 1 exist.
  doc->SetGPS(true, 2);
  EXPECT_EQ(doc->GetGPSPort(), nullptr);
}

// Running numbers start at 0 and go through the groups without gaps. Device 0 takes 0 and 1,
// device 1 takes 2, the two modules in use take 3 to 42, the eleven base objects 43 to 53, and the
// formulas 54 and 55. Modules beyond QJModuleCount use up no numbers, so changing that count
// shifts everything after them.
TEST(SetupData, ObjectsAreNumberedDevicesModulesBaseThenFormulas) {
  auto doc = MakeDoc("QJN");
  doc->GetGeneralConf().QJModuleCount = 2;
  doc->InsertDevicesSilent(nullptr, false, -1, 2);
  doc->InsertObjectsSilent(0, nullptr, -1, 1);
  doc->InsertFormulaObjectsSilent(nullptr, -1, 2);
  doc->NumberObjects();
  EXPECT_EQ(doc->GetObj(0, 1)->GetRunningNumber(), 1);
  EXPECT_EQ(doc->GetObj(1, 0)->GetRunningNumber(), 2);
  EXPECT_EQ(doc->GetQJModuleObject(0, 0)->GetRunningNumber(), 3);
  EXPECT_EQ(doc->GetQJModuleObject(1, 19)->GetRunningNumber(), 42);
  EXPECT_EQ(doc->GetQJBaseIoObject(0)->GetRunningNumber(), 43);
  EXPECT_EQ(doc->GetFrmObj(1)->GetRunningNumber(), 55);

  // On-board I/O kind 4 spends eleven numbers on the I/O-module list.
  auto kxq = MakeDoc("KXQ");
  kxq->InsertDevicesSilent(nullptr, false, -1, 1);
  kxq->InsertFormulaObjectsSilent(nullptr, -1, 1);
  kxq->NumberObjects();
  EXPECT_EQ(kxq->IoModuleObjects().GetItem(0)->GetRunningNumber(), 1);
  EXPECT_EQ(kxq->IoModuleObjects().GetItem(10)->GetRunningNumber(), 11);
  EXPECT_EQ(kxq->GetFrmObj(0)->GetRunningNumber(), 12);
}

TEST(SetupData, LookUpsAndCounts) {
  auto doc = MakeDoc("KXF");
  doc->InsertPortsSilent(nullptr, -1, 4);
  doc->Ports().GetItem(0)->SetProtocol(26);
  doc->Ports().GetItem(1)->SetProtocol(26);
  doc->Ports().GetItem(1)->SmsData.PhoneNumber = "+49";
  doc->Ports().GetItem(2)->SetProtocol(14);
  doc->Ports().GetItem(3)->SetProtocol(13);
  doc->Ports().GetItem(3)->SetCommunicationMode(4);
  // Both ports have the SMS protocol, but the one without a phone number is left out of the count.
  EXPECT_EQ(doc->CountSmsPorts(), 1);
  EXPECT_EQ(doc->CountWebServerPorts(), 1);
  EXPECT_EQ(doc->FindPortByCommMode(4), doc->Ports().GetItem(3));
  EXPECT_EQ(doc->FindPortByCommMode(2), nullptr);
  EXPECT_EQ(doc->FindPortByProtocol(14), doc->Ports().GetItem(2));
  EXPECT_EQ(doc->GetFirstMasterPortIndex(), 3);

  Device* a = doc->InsertDevicesSilent(nullptr, false, -1, 1);
  Device* b = doc->InsertDevicesSilent(nullptr, false, -1, 1);
  // A new device is placed on the first master port, index 3 here, so the ports have to be set up
  // before the devices.
  EXPECT_EQ(a->PortIndex, 3);
  b->PortIndex = 102;
  b->SetInUse(true);
  b->ASDUtransfer = 2;
  a->SetInUse(true);
  a->ASDUtransfer = 2;
  a->Get61850Filter().FromText("/scl/b.icd->IED1");
  EXPECT_EQ(doc->CountDevicesOfProtocol(13), 1);
  TKXSetupBaseData::TDeviceRefs onPort;
  doc->GetDevicesOnPort(doc->GetVirtualPort(), onPort);
  EXPECT_EQ(onPort, TKXSetupBaseData::TDeviceRefs{b});
  std::vector<std::string> sources;
  EXPECT_TRUE(doc->GetAsduTransferSourcePorts(doc->Ports().GetItem(2), sources));
  // Both devices pass their data on to the port at index 2; the list names their source ports by
  // index, not by a number counted from 1.
  EXPECT_EQ(sources, (std::vector<std::string>{"3", "102"}));
  // A port outside the list is no device's target, not even of devices without one.
  b->ASDUtransfer = -1;
  sources.clear();
  EXPECT_FALSE(doc->GetAsduTransferSourcePorts(doc->GetVirtualPort(), sources));
  EXPECT_TRUE(sources.empty());
  std::vector<std::string> files;
  doc->Get61850ModelFiles(files);
  // The file is the part of the filter text before the arrow; the name after it stays out of the
  // list.
  EXPECT_EQ(files, std::vector<std::string>{"/scl/b.icd"});
  doc->LoadUsed61850Models();  // a missing file leaves the device unlinked
  EXPECT_FALSE(a->Filter().IsResolved());

  std::vector<Port*> ranged;
  doc->GetPortsOfRange(TIntegerRange("2,4..9"), ranged);
  // The range counts ports from 1: "2,4..9" means indexes 1 and 3 to 8, and of these only 1 and 3
  // exist among four ports.
  EXPECT_EQ(ranged, (std::vector<Port*>{doc->Ports().GetItem(1), doc->Ports().GetItem(3)}));

  doc->InsertObjectsSilent(0, nullptr, -1, 2);
  doc->InsertObjectsSilent(1, nullptr, -1, 1);
  a->GetObject(1)->SetAddressUp(7);
  a->GetObject(2)->SetAddressUp(7);
  b->GetObject(1)->SetAddressUp(7);
  b->GetObject(0)->SetAddressUp(7);  // a status object does not count
  // Two objects of device a and one of device b have address 7; b's status object has it as well
  // but is skipped. Restricting the search to b leaves one.
  EXPECT_EQ(doc->CountAddressUpUses(7), 3);
  TKXSetupBaseData::TDeviceRefs only{b};
  EXPECT_EQ(doc->CountAddressUpUses(7, &only), 1);
  EXPECT_EQ(doc->CountObjectsWhere(nullptr, [](const Objekt& o) { return o.GetAddressUp() == 7; }),
            3);
  Objekt* found = nullptr;
  EXPECT_TRUE(doc->FindObjectByAddressUp(7, found));
  EXPECT_EQ(found->GetAddressUp(), 7);
  // Address 0 means that an object has none, so it is not found although objects without an
  // address exist. A failed look-up sets the result to null, which keeps a caller from using the
  // earlier hit.
  EXPECT_FALSE(doc->FindObjectByAddressUp(0, found));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(doc->FindObjectByAddressUp(8, found));
}

// Each text line is one mirror group and names ports from 1, while the look-ups take indexes from
// 0. Index 3 is port 4 and falls in the first group, 3 to 5; index 8 is port 9 in the second. The
// master is the first port of a group, so index 4 leads to 2 and index 8 to 6. A port outside the
// groups is its own master.
TEST(SetupData, MirrorGroupsByPortIndex) {
  auto doc = MakeDoc("KXF");
  doc->GetGeneralConf().SetPortMirroringText("3..5\r\n7,9\r\n");
  EXPECT_EQ(doc->GetMirrorGroupIndex(3), 0);
  EXPECT_EQ(doc->GetMirrorGroupIndex(8), 1);
  EXPECT_EQ(doc->GetMirrorGroupIndex(0), -1);
  EXPECT_EQ(doc->GetMirrorGroup(0), nullptr);
  EXPECT_EQ(doc->GetMirrorMasterPort(4), 2);
  EXPECT_EQ(doc->GetMirrorMasterPort(8), 6);
  EXPECT_EQ(doc->GetMirrorMasterPort(1), 1);
}

// Collects what goes to the second port from all sources of the document: devices, formulas, the
// I/O module and the GPRS status object. Objects drop out if they have no address or if the port
// is on their forbidden list.
TEST(SetupData, ObjectsSentToAPortSkipForbiddenAndAddresslessObjects) {
  auto doc = MakeDoc("KXQ");
  doc->InsertPortsSilent(nullptr, -1, 2);
  Device* field = doc->InsertDevicesSilent(nullptr, false, -1, 1);
  Device* internal = doc->InsertDevicesSilent(nullptr, false, -1, 1);
  field->PortIndex = 0;
  internal->PortIndex = 102;
  field->SetInUse(true);
  internal->SetInUse(true);
  Objekt* sent = doc->InsertObjectsSilent(0, nullptr, -1, 1);
  sent->SetAddressUp(10);
  Objekt* forbidden = doc->InsertObjectsSilent(0, nullptr, -1, 1);
  forbidden->SetAddressUp(11);
  // Forbidden ports are numbered from 1, so 2 is the port at index 1 that the test collects for.
  forbidden->EditForbPorts().AddValue(2);
  doc->InsertObjectsSilent(0, nullptr, -1, 1);  // no address
  Objekt* onVirtual = doc->InsertObjectsSilent(1, nullptr, -1, 1);
  onVirtual->SetAddressUp(12);
  doc->InsertFormulaObjectsSilent(nullptr, -1, 1)->SetAddressUp(13);
  doc->GetIoModule().GetDI(0)->SetAddressUp(14);
  // The GPRS port's status object takes part only while GPRS is in use.
  doc->GetGeneralConf().GPRSInUse = 1;
  doc->GetGprsPort().GetStatusObject()->SetAddressUp(15);

  const Port& port2 = *doc->Ports().GetItem(1);
  std::vector<Objekt*> list;
  ASSERT_TRUE(doc->CollectObjectsForPort(port2, list, 0));
  std::vector<int32_t> addresses;
  for (Objekt* o : list) addresses.push_back(o->GetAddressUp());
  // The field device's status object goes; the virtual device's does not.
  EXPECT_EQ(addresses,
            (std::vector<int32_t>{field->GetObject(0)->GetAddressUp(), 10, 12, 13, 14, 15}));
  // Without Flag 0 the KXP module goes only for on-board I/O kind 4 (this product), GPRS not.
  doc->CollectObjectsForPort(port2, list, 1);
  EXPECT_EQ(list.size(), 5u);
}

// The destroy handler is called while the document is still whole, so it sees all three devices.
// What it throws must be caught inside the destructor, since an exception leaving a destructor
// normally ends the program.
TEST(SetupData, DestroyHandlerRunsFirstAndMayRaise) {
  int calls = 0;
  {
    auto doc = MakeDoc("KXF");
    doc->InsertDevicesSilent(nullptr, false, -1, 3);
    doc->SetOnDestroy([&](TKXSetupData& d) {
      ++calls;
      EXPECT_EQ(d.GetDevCount(), 3);
      throw std::runtime_error("view gone");
    });
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qor
