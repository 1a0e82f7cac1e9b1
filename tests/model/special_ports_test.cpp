/*
 * Checks the GPRS modem and the I/O module, two special port and device pairs that a document
 * keeps outside its ordinary port and device lists. Each pair has its own port and device, plus a
 * current port and device that can point at list items adopted from the document. The tests follow
 * both directions: the own pair is added to the lists and removed again, or a matching pair in the
 * lists is adopted, its values are copied to the own objects and the list items are taken out.
 * They also cover the object layout for different product codes, double inputs, deletion through
 * the lists and assignment between documents.
 */
#include "model/special_ports.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/setup_data.h"

#include "document_fixtures.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::MakeDoc;

// Adds one object to a device and sets its type, down address and comment. The up address is not
// set here, so a test that needs one has to set it itself.
Objekt* AddObjectTo(TKXSetupData& doc, Device& dev, int type, uint32_t down,
                    std::string_view text) {
  Objekt* o = doc.InsertDeviceObjectsSilent(dev, nullptr, -1, 1);
  o->SetType(type);
  o->SetObjAddrDown(down);
  o->SetComment(text);
  return o;
}

TEST(SpecialPorts, IoModuleLayoutFollowsTheOnBoardIoKind) {
  struct Case {
    const char* code;
    int kind;
    int di, dout, ai;
    bool status;
    // Expected down addresses of the DOs in list order. They depend on the I/O kind: kind 4 counts
    // 11, 13, 15, while the other kinds with DOs run upwards from 101.
    std::vector<uint32_t> doAddresses;
  };
  const Case cases[] = {
      {"KXQ", 4, 8, 3, 0, false, {11, 13, 15}},
      {"KXP-C1-B", 5, 8, 0, 1, true, {}},
      {"KXP-C1-D", 6, 8, 3, 0, true, {101, 102, 103}},
      {"KXP-C1-E", 7, 16, 6, 0, true, {101, 102, 103, 104, 105, 106}},
      {"KXF", 0, 8, 3, 0, false, {101, 102, 103}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto doc = MakeDoc(c.code);
    TKXPioData& io = doc->GetIoModule();
    // GetKind tells the I/O module from the GPRS port, which reports 5, and is the same for all
    // these products; GetIoKind is the value that varies with the product.
    EXPECT_EQ(io.GetKind(), 6);
    EXPECT_EQ(io.GetIoKind(), c.kind);
    EXPECT_EQ(io.GetDICount(), c.di);
    EXPECT_EQ(io.GetDOCount(), c.dout);
    EXPECT_EQ(io.GetAICount(), c.ai);
    // Object 0 is the status object, then come the DIs, the DOs and the AIs. For kind 7 the DIs
    // fill 1 to 16 and the DOs 17 to 22, so the AI start is 23, equal to the object count because
    // there are no AIs.
    EXPECT_EQ(io.GetDOStart(), c.di + 1);
    EXPECT_EQ(io.GetAIStart(), c.di + c.dout + 1);
    Device& dev = *io.GetOwnDevice();
    ASSERT_EQ(dev.GetObjectCount(), 1 + c.di + c.dout + c.ai);
    // The flag is independent of the list: object 0 exists even where HasStatusObject is false,
    // which is why the count above always includes it.
    EXPECT_EQ(dev.HasStatusObject(), c.status);
    EXPECT_EQ(dev.GetObject(0)->GetComment(), "KXPIO status");
    EXPECT_EQ(dev.GetObject(0)->GetType(), Objekt::kTypeDI);
    EXPECT_EQ(dev.GetObject(0)->GetObjAddrDown(), 0u);
    EXPECT_NE(dynamic_cast<ObjektQJ*>(dev.GetObject(0)), nullptr);
    for (int i = 0; i < c.di; ++i) {
      EXPECT_EQ(io.GetDI(i)->GetType(), Objekt::kTypeDI);
      EXPECT_EQ(io.GetDI(i)->GetObjAddrDown(), static_cast<uint32_t>(i + 1));
    }
    std::vector<uint32_t> addresses;
    for (int d = 0; d < c.dout; ++d) {
      EXPECT_EQ(io.GetDO(d)->GetType(), Objekt::kTypeDO);
      EXPECT_EQ(io.GetDO(d)->GetSubTypeDown(), 1);
      addresses.push_back(io.GetDO(d)->GetObjAddrDown());
    }
    EXPECT_EQ(addresses, c.doAddresses);
    if (c.ai > 0) {
      EXPECT_EQ(io.GetAI(0)->GetType(), Objekt::kTypeAI);
    }
    // An index outside its own group must give null and not run on into the next group; with 8
    // DIs, list position 9 already belongs to a DO or an AI.
    EXPECT_EQ(io.GetDI(c.di), nullptr);
    EXPECT_EQ(io.GetDO(c.dout), nullptr);
    EXPECT_EQ(io.GetAI(c.ai), nullptr);
    EXPECT_EQ(io.GetDI(-1), nullptr);
    // The table the file formats store: the first DIs and DOs.
    ASSERT_EQ(doc->IoModuleObjects().Count(), std::min(c.di, 8) + std::min(c.dout, 3));
    EXPECT_EQ(doc->IoModuleObjects().GetItem(0), io.GetDI(0));

    const Port& port = *io.GetOwnPort();
    EXPECT_EQ(port.GetComment(), "KXPIO");
    EXPECT_EQ(port.GetProtocol(), 1);
    EXPECT_EQ(port.BaudRate, 10);
    EXPECT_EQ(port.QueryTimeout, 500);
    EXPECT_EQ(dev.GetComment(), "KXPIO");
    EXPECT_EQ(dev.GetLinkaddr(), 77);
    EXPECT_EQ(dev.GetASDUaddr(), 77);
    EXPECT_EQ(dev.ASDUaddrlen, 2);
    EXPECT_EQ(dev.Objectaddrlen, 2);
    // The port index 102 stands while the own port is not in the document's port list; adding the
    // pair replaces it with the real position, and removal brings 102 back.
    EXPECT_EQ(dev.PortIndex, 102);
  }
}

TEST(SpecialPorts, GprsPortIsAModemWithOneStatusObject) {
  auto doc = MakeDoc("KXQ");
  TKXPGPRSData& gprs = doc->GetGprsPort();
  EXPECT_EQ(gprs.GetKind(), 5);
  EXPECT_EQ(gprs.GetOwnPort()->GetProtocol(), 17);
  EXPECT_EQ(gprs.GetOwnPort()->GetCommunicationMode(), 0);
  EXPECT_EQ(gprs.GetOwnDevice()->GetComment(), "GPRS modem");
  EXPECT_EQ(gprs.GetOwnDevice()->PortIndex, 102);
  ASSERT_EQ(gprs.GetObjects().Count(), 1);
  EXPECT_EQ(gprs.GetStatusObject()->GetComment(), "GPRS modem status");
  EXPECT_EQ(gprs.GetStatusObject()->GetAddressUp(), 0);
  // Until something is adopted, current and own are the same objects.
  EXPECT_EQ(gprs.GetCurrentPort(), gprs.GetOwnPort());
  EXPECT_EQ(gprs.GetCurrentDevice(), gprs.GetOwnDevice());
  // The plain adoption copies DIs in order onto the own DIs; surplus objects are ignored.
  Port* p = AddPort(*doc, 17, "Modem");
  Device* d = AddDevice(*doc, p->Index, "Modem device");
  AddObjectTo(*doc, *d, Objekt::kTypeDO, 5, "relay");
  AddObjectTo(*doc, *d, Objekt::kTypeDI, 6, "second");
  // Object 0 of the new device serves as the first DI. The relay is passed over as a DO, and
  // "second" finds no place because the modem has a single own object.
  d->GetObject(0)->SetComment("first");
  gprs.AssignDevice(d);
  EXPECT_EQ(gprs.GetCurrentDevice(), d);
  // The adopted device becomes current, but the text is read from the own status object, so the
  // values have been copied across.
  EXPECT_EQ(gprs.GetStatusObject()->GetComment(), "first");
  EXPECT_EQ(gprs.GetObjects().Count(), 1);
  // Null is accepted as the current port, and naming the own port afterwards makes it current
  // again.
  gprs.SetCurrentPort(nullptr);
  gprs.SetCurrentPort(gprs.GetOwnPort());
  EXPECT_EQ(gprs.GetCurrentPort(), gprs.GetOwnPort());
}

TEST(SpecialPorts, AddedBeforeWritingAndRemovedAfterwards) {
  auto doc = MakeDoc("KXP-C1-E");
  AddPort(*doc, 0, "Uplink");
  AddPort(*doc, 1, "Field");
  AddDevice(*doc, 1, "Meter");
  EXPECT_FALSE(doc->AddGprsSpecialPort());  // GPRS not in use
  doc->GetGeneralConf().GPRSInUse = 1;
  // Adding the pair copies this setting to the up address of the modem's status object, as checked
  // further down.
  doc->GetGeneralConf().GPRSStatusAddress = 4711;

  EXPECT_TRUE(doc->AddGprsSpecialPort());
  // A second call reports false and adds nothing, so the counts below are 2 + 2 ports and 1 + 2
  // devices.
  EXPECT_FALSE(doc->AddGprsSpecialPort());
  EXPECT_TRUE(doc->AddIoModuleSpecialPort());
  EXPECT_FALSE(doc->AddIoModuleSpecialPort());
  TKXPGPRSData& gprs = doc->GetGprsPort();
  TKXPioData& io = doc->GetIoModule();
  ASSERT_EQ(doc->GetPrtCount(), 4);
  ASSERT_EQ(doc->GetDevCount(), 3);
  EXPECT_EQ(doc->Ports().GetItem(2), gprs.GetOwnPort());
  EXPECT_EQ(doc->Ports().GetItem(3), io.GetOwnPort());
  // Special ports go behind the existing ones in the order of the calls, GPRS at 2 and the I/O
  // module at 3, and their devices must follow with the same port index.
  EXPECT_EQ(gprs.GetOwnDevice()->PortIndex, 2);
  EXPECT_EQ(io.GetOwnDevice()->PortIndex, 3);
  EXPECT_EQ(gprs.GetOwnDevice()->Index, 1);
  EXPECT_EQ(gprs.GetStatusObject()->GetAddressUp(), 4711);
  EXPECT_EQ(gprs.GetOwnDevice()->GetPort(), gprs.GetOwnPort());

  doc->RemoveSpecialPorts();
  EXPECT_EQ(doc->GetPrtCount(), 2);
  EXPECT_EQ(doc->GetDevCount(), 1);
  // The own items outlive their removal from the lists and return to their detached state, while
  // the ordinary device keeps its port index.
  EXPECT_EQ(gprs.GetOwnDevice()->PortIndex, 102);
  EXPECT_EQ(io.GetOwnDevice()->PortIndex, 102);
  EXPECT_EQ(gprs.GetOwnPort()->Index, 0);
  EXPECT_EQ(doc->GetDev(0)->PortIndex, 1);

  // Products outside the KXP line have neither.
  auto kxf = MakeDoc("KXF");
  kxf->GetGeneralConf().GPRSInUse = 1;
  EXPECT_FALSE(kxf->AddGprsSpecialPort());
  EXPECT_FALSE(kxf->AddIoModuleSpecialPort());
  auto kxq = MakeDoc("KXQ");  // on-board I/O kind 4: no I/O-module port
  EXPECT_FALSE(kxq->AddIoModuleSpecialPort());
}

TEST(SpecialPorts, ExtractingFromTheMiddleRenumbersAndKeepsDevicesOnTheirPorts) {
  auto doc = MakeDoc("KXP-C1-E");
  AddPort(*doc, 0, "Uplink");         // 0
  AddPort(*doc, 17, "Modem");         // 1: the GPRS port
  AddPort(*doc, 1, "Field");          // 2
  AddPort(*doc, 0, "Second uplink");  // 3
  AddPort(*doc, 1, "KXPIO");          // 4: the I/O module
  AddPort(*doc, 3, "Modbus");         // 5
  Device* field = AddDevice(*doc, 2, "Meter");
  Device* modem = AddDevice(*doc, 1, "Modem device");
  modem->GetObject(0)->SetAddressUp(4711);
  Device* modbus = AddDevice(*doc, 5, "Pump");
  Device* module = AddDevice(*doc, 4, "KXPIO");
  AddObjectTo(*doc, *module, Objekt::kTypeDI, 3, "door");
  AddObjectTo(*doc, *module, Objekt::kTypeDO, 102, "relay");
  AddObjectTo(*doc, *module, Objekt::kTypeAI, 1, "ignored");
  Device* forwarding = AddDevice(*doc, 3, "Forwarder");
  // ASDUtransfer holds a port index too, here that of "Modbus", so it has to be shifted together
  // with the PortIndex of the devices.
  forwarding->ASDUtransfer = 5;

  // The first flag extracts the GPRS pair, the second the I/O module. Ports 1 and 4 go, so "Field"
  // moves from 2 to 1, "Second uplink" from 3 to 2 and "Modbus" from 5 to 3.
  doc->ExtractSpecialPorts(true, true);

  ASSERT_EQ(doc->GetPrtCount(), 4);
  ASSERT_EQ(doc->GetDevCount(), 3);
  for (int i = 0; i < doc->GetPrtCount(); ++i) EXPECT_EQ(doc->Ports().GetItem(i)->Index, i);
  for (int i = 0; i < doc->GetDevCount(); ++i) EXPECT_EQ(doc->Devices().GetItem(i)->Index, i);
  EXPECT_EQ(field->GetPort()->GetComment(), "Field");
  EXPECT_EQ(modbus->GetPort()->GetComment(), "Modbus");
  EXPECT_EQ(forwarding->GetPort()->GetComment(), "Second uplink");
  EXPECT_EQ(doc->Ports().GetItem(forwarding->ASDUtransfer)->GetComment(), "Modbus");

  // The adopted pair is gone with its registrations; its values live on in the own ones.
  EXPECT_EQ(doc->DeviceNames().Find("Modem device"), nullptr);
  EXPECT_EQ(doc->PortNames().Find("Modem"), nullptr);
  EXPECT_EQ(doc->PortNames().Find("KXPIO")->GetCount(), 1);  // the own port only
  TKXPGPRSData& gprs = doc->GetGprsPort();
  EXPECT_EQ(gprs.GetCurrentDevice(), gprs.GetOwnDevice());
  EXPECT_EQ(gprs.GetCurrentPort(), gprs.GetOwnPort());
  // Extraction also works back into the general settings: finding a modem port turns GPRS on, and
  // the status address is taken from the adopted object.
  EXPECT_EQ(doc->GetGeneralConf().GPRSInUse, 1);
  EXPECT_EQ(doc->GetGeneralConf().GPRSStatusAddress, 4711);
  Objekt* holder = nullptr;
  ASSERT_TRUE(doc->FindObjectByAddressUp(4711, holder));
  EXPECT_EQ(holder, gprs.GetStatusObject());
  // A count of 2 would mean that the deleted device's object was still registered beside the own
  // status object that took over its address.
  EXPECT_EQ(doc->AddressCounter().Find(4711)->GetCount(), 1);

  // Kind 7: DI address 3 goes to DI 2, DO address 102 to DO 1, the AI has no place.
  TKXPioData& io = doc->GetIoModule();
  // Objects are placed by down address and not by list order: "door" is the first object after the
  // status object, yet lands on the third DI.
  EXPECT_EQ(io.GetDI(2)->GetComment(), "door");
  EXPECT_EQ(io.GetDI(2)->GetObjAddrDown(), 3u);
  EXPECT_EQ(io.GetDO(1)->GetComment(), "relay");
  EXPECT_EQ(io.GetDO(1)->GetType(), Objekt::kTypeDO);
  EXPECT_EQ(io.GetDO(1)->GetObjAddrDown(), 102u);
  for (int i = 0; i < io.GetOwnDevice()->GetObjectCount(); ++i) {
    EXPECT_NE(io.GetOwnDevice()->GetObject(i)->GetComment(), "ignored");
  }
  EXPECT_EQ(io.GetCurrentDevice(), io.GetOwnDevice());
}

TEST(SpecialPorts, IoModuleAdoptionFillsAisInOrderAndRestoresKinds) {
  auto doc = MakeDoc("KXP-C1-B");  // kind 5: 8 DI, 1 AI
  AddPort(*doc, 0, "A");
  AddPort(*doc, 0, "B");
  AddPort(*doc, 0, "C");
  AddPort(*doc, 0, "D");
  AddPort(*doc, 1, "KXPIO");
  Device* onLowPort = AddDevice(*doc, 3, "low");  // port index not above 3: not taken
  (void)onLowPort;
  // Port 3 now shares the protocol and the start of the name with port 4, so the test shows that
  // the module is still taken from port 4.
  doc->Ports().GetItem(3)->SetProtocol(1);
  doc->Ports().GetItem(3)->SetComment("KXPIO2");
  Device* module = AddDevice(*doc, 4, "module");
  module->GetObject(0)->SetComment("module status");
  AddObjectTo(*doc, *module, Objekt::kTypeDI, 9, "beyond the DIs");
  AddObjectTo(*doc, *module, Objekt::kTypeDI, 8, "last DI");
  AddObjectTo(*doc, *module, Objekt::kTypeAI, 1, "too many");
  doc->BindIoModuleDevice();
  TKXPioData& io = doc->GetIoModule();
  EXPECT_EQ(io.GetCurrentDevice(), module);
  EXPECT_EQ(io.GetCurrentPort(), doc->Ports().GetItem(4));
  EXPECT_EQ(io.GetStatusObject()->GetComment(), "module status");
  EXPECT_EQ(io.GetDI(7)->GetComment(), "last DI");
  // Address 9 lies past the 8 DIs, so this object moves on to the AIs and takes the single one.
  // The real AI that follows then finds no place left.
  EXPECT_EQ(io.GetAI(0)->GetComment(), "beyond the DIs");
  // DIs and DOs get their kinds back; the AI keeps what was copied.
  EXPECT_EQ(io.GetDI(7)->GetObjAddrDown(), 8u);
  // Remove takes the adopted port and device out of the document; the device on port 3 stays.
  io.Remove();
  EXPECT_EQ(doc->GetPrtCount(), 4);
  EXPECT_EQ(doc->GetDevCount(), 1);
}

TEST(SpecialPorts, AdoptingGprsWithoutAModemPortLeavesTheSettings) {
  // Both starting values are tried because without a modem port the setting must be left as it is,
  // neither switched on nor cleared.
  for (uint8_t inUse : {uint8_t{0}, uint8_t{1}}) {
    auto doc = MakeDoc("KXQ");
    AddPort(*doc, 0, "Uplink");
    doc->GetGeneralConf().GPRSInUse = inUse;
    doc->AdoptGprsDevice();
    EXPECT_EQ(doc->GetGeneralConf().GPRSInUse, inUse);
    EXPECT_EQ(doc->GetGprsPort().GetCurrentPort(), doc->GetGprsPort().GetOwnPort());
  }
  // A modem port without device is taken alone.
  auto doc = MakeDoc("KXQ");
  Port* modem = AddPort(*doc, 17, "Modem");
  doc->AdoptGprsDevice();
  // Protocol 17 is enough for adoption even without a device, and it switches GPRS on. The
  // extraction that follows then removes the port along with its name entry.
  EXPECT_EQ(doc->GetGprsPort().GetCurrentPort(), modem);
  EXPECT_EQ(doc->GetGeneralConf().GPRSInUse, 1);
  doc->ExtractSpecialPorts(true, false);
  EXPECT_EQ(doc->GetPrtCount(), 0);
  EXPECT_EQ(doc->PortNames().Find("Modem"), nullptr);
}

TEST(SpecialPorts, DoubleInputsDisableTheirSecondInput) {
  auto doc = MakeDoc("KXP-C1-D");
  TKXPioData& io = doc->GetIoModule();
  auto di = [&](int i) { return dynamic_cast<ObjektFilters*>(io.GetDI(i)); };
  // All inputs start disabled, so a true in the result proves that the update enables inputs as
  // well as disabling them.
  for (int i = 0; i < 8; ++i) di(i)->SetEnabled(false);
  // Sub-type 1 makes an input the first of a double input: DI 0 claims DI 1 and DI 2 claims DI 3,
  // which gives the false entries at 1 and 3.
  di(0)->SetSubType(1);
  di(2)->SetSubType(1);
  ASSERT_TRUE(doc->UpdateKXPDoubleInputs());
  std::vector<bool> enabled;
  for (int i = 0; i < 8; ++i) enabled.push_back(di(i)->GetEnabled());
  EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, false, true, true, true, true}));
  di(1)->SetAddressUp(5);
  EXPECT_EQ(di(1)->GetAddressUp(), 0);  // a disabled input reports no address
  // The result tells whether the product has such inputs at all, not whether something was
  // changed.
  EXPECT_FALSE(MakeDoc("KXF")->UpdateKXPDoubleInputs());
  EXPECT_TRUE(MakeDoc("KXQ")->UpdateKXPDoubleInputs());
}

TEST(SpecialPorts, SpecialItemsSurviveDeletionFromTheListsAndClearing) {
  auto doc = MakeDoc("KXQ");
  doc->GetGeneralConf().GPRSInUse = 1;
  ASSERT_TRUE(doc->AddGprsSpecialPort());
  // Deleting through the lists detaches the own port but must not destroy it, since the special
  // port still holds it. The device has to be deleted separately, as the next call finds it still
  // there.
  EXPECT_EQ(doc->DeletePorts(0, 1), 1);
  EXPECT_EQ(doc->DeleteDevices(0, 1), 1);
  EXPECT_EQ(doc->GetGprsPort().GetOwnPort()->GetComment(), "GPRS modem");
  EXPECT_EQ(doc->GetGprsPort().GetOwnDevice()->GetComment(), "GPRS modem");
  // Adding succeeds again because the deletions left the pair out of the lists. Clear is then run
  // with the own items listed, and they have to survive that as well.
  ASSERT_TRUE(doc->AddGprsSpecialPort());
  doc->Clear();
  EXPECT_EQ(doc->GetPrtCount(), 0);
  EXPECT_EQ(doc->GetGprsPort().GetOwnPort()->GetProtocol(), 17);

  // An adopted device that the lists free is no longer current.
  Port* p = AddPort(*doc, 17, "Modem");
  AddDevice(*doc, p->Index, "Modem device");
  doc->AdoptGprsDevice();
  EXPECT_NE(doc->GetGprsPort().GetCurrentDevice(), doc->GetGprsPort().GetOwnDevice());
  doc->DeleteDevices(0, 1);
  doc->DeletePorts(0, 1);
  // Current has to fall back to the own items here, otherwise it would point at objects the lists
  // have already freed.
  EXPECT_EQ(doc->GetGprsPort().GetCurrentDevice(), doc->GetGprsPort().GetOwnDevice());
  EXPECT_EQ(doc->GetGprsPort().GetCurrentPort(), doc->GetGprsPort().GetOwnPort());
  doc->RemoveSpecialPorts();
}

TEST(SpecialPorts, AssignCopiesTheSpecialPortsBetweenKxpDocuments) {
  auto source = MakeDoc("KXP-C1-E");
  // Indexes 15 and 5 are the last of the 16 DIs and 6 DOs, so a copy that stopped at the stored
  // table of 8 and 3 would miss both.
  source->GetIoModule().GetDI(15)->SetComment("last input");
  source->GetIoModule().GetDO(5)->SetComment("last output");
  source->GetIoModule().GetStatusObject()->SetComment("module");
  source->GetGprsPort().GetOwnPort()->ConnectionCheckPeriod = 99;
  source->GetGprsPort().GetStatusObject()->SetAddressUp(321);

  auto same = MakeDoc("KXP-C1-E");
  same->Assign(source.get(), true);
  EXPECT_EQ(same->GetIoModule().GetDI(15)->GetComment(), "last input");
  EXPECT_EQ(same->GetIoModule().GetDO(5)->GetComment(), "last output");
  EXPECT_EQ(same->GetGprsPort().GetOwnPort()->ConnectionCheckPeriod, 99);
  EXPECT_EQ(same->GetGprsPort().GetStatusObject()->GetAddressUp(), 321);
  Objekt* holder = nullptr;
  // The copied address must also be registered in the target document, or the lookup by address
  // would not find the status object.
  ASSERT_TRUE(same->FindObjectByAddressUp(321, holder));
  EXPECT_EQ(holder, same->GetGprsPort().GetStatusObject());

  auto smaller = MakeDoc("KXP-C1-D");  // 8 DI, 3 DO: as many as both have
  smaller->GetIoModule().Assign(source->GetIoModule());
  EXPECT_EQ(smaller->GetIoModule().GetStatusObject()->GetComment(), "module");
  // Surplus inputs of the larger module are dropped, and the last shared DI has its down address
  // 8.
  EXPECT_EQ(smaller->GetIoModule().GetDI(7)->GetObjAddrDown(), 8u);

  auto kxf = MakeDoc("KXF");
  kxf->Assign(source.get(), true);
  // A document outside the KXP line keeps its own value of 20 and does not take over the 99 from
  // the source.
  EXPECT_EQ(kxf->GetGprsPort().GetOwnPort()->ConnectionCheckPeriod, 20);
  EXPECT_EQ(kxf->GetIoModule().GetDI(7)->GetComment(), "");
}

}  // namespace
}  // namespace qor
