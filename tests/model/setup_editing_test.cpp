/*
 * Checks how a TKXSetupData document is edited: ports, devices, objects and formula objects are
 * inserted, copied, deleted, marked and cleared, IEC 61850 models are merged in, and addresses,
 * flags and port lists are rewritten in bulk. Most tests share a fixture that owns one document
 * and hangs two handlers on it, one logging change events, the other logging the questions put
 * before a deletion and answering them from a flag. A test prepares the document, mostly through
 * silent calls, empties the logs, runs the operation and compares document, counters and logs.
 * Indices in calls and events start at 0, while port and device ranges written as text start at 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "model/formula_object.h"
#include "model/iec61850_model.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

#include "document_fixtures.h"

namespace qor {
namespace {

using test::MakeDoc;

// Holds either a change event or a question, so both logs compare with plain lists. Kind 7 is
// ports, 8 devices, 9 objects, 10 formula objects, and 0 the single event at the end of a bulk
// update. In a question b is the number of items about to go: {7, 1, 2} asks about two ports from
// index 1.
struct Call {
  int kind, a, b;
  bool operator==(const Call&) const = default;
};

// GoogleTest finds this overload by argument lookup and uses it to print readable triples when a
// comparison of logs fails.
void PrintTo(const Call& c, std::ostream* os) {
  *os << "{" << c.kind << ", " << c.a << ", " << c.b << "}";
}

// A document whose handlers record what they are told and asked.
class Editing : public ::testing::Test {
 protected:
  void SetUp() override { Use(MakeDoc("KXF")); }
  // Replaces the document and hooks the handlers to the new one. The logs and the answer are left
  // as they were, so a test that switches documents in a loop calls Forget and sets the answer
  // itself.
  void Use(std::unique_ptr<TKXSetupData> d) {
    doc = std::move(d);
    doc->SetOnChanged([this](int kind, int a, int b) { sent.push_back({kind, a, b}); });
    // The question is logged before it is answered, so a refused deletion leaves its trace in the
    // log too.
    doc->SetOnQueryChange([this](int kind, int a, int b, bool& allow) {
      asked.push_back({kind, a, b});
      allow = answer;
    });
  }
  // Called after the preparation, so that the logs hold only what the operation under test causes.
  void Forget() {
    sent.clear();
    asked.clear();
  }
  // Devices on a port of the given protocol, each with a status object and Objects more.
  Device* AddDevice(int protocol, int objects) {
    // Every call appends a port of its own, so in a document filled only by this helper device i
    // sits on port i. The returned device belongs to the document and is gone once the document
    // deletes it.
    Port* p = doc->InsertPortsSilent(nullptr, -1, 1);
    p->SetProtocol(static_cast<uint8_t>(protocol));
    Device* d = doc->InsertDevicesSilent(nullptr, false, -1, 1);
    // Set by hand because a default device picks its port by protocol, which need not be the one
    // just added.
    d->PortIndex = p->Index;
    // The status object is already there as object 0, so these take the indices from 1 up: a call
    // with 3 gives a device of four objects.
    if (objects > 0) doc->InsertObjectsSilent(d->Index, nullptr, -1, objects);
    return d;
  }

  std::unique_ptr<TKXSetupData> doc;
  std::vector<Call> sent;
  std::vector<Call> asked;
  bool answer = true;
};

// --- insertion --------------------------------------------------------------------------------

TEST_F(Editing, InsertingPortsStopsAtTheLimit) {
  doc->InsertPortsSilent(nullptr, -1, 254);
  EXPECT_TRUE(sent.empty());
  // Of the five ports asked for only two fit: 254 + 2 = 256. The call still succeeds, returns the
  // last port it could add and reports that port's index, 255.
  Port* last = doc->InsertPorts(nullptr, -1, 5);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(doc->GetPrtCount(), 256);
  EXPECT_EQ(last, doc->Ports().GetItem(255));
  EXPECT_EQ(last->GetComment(), "Port256");
  EXPECT_EQ(sent, (std::vector<Call>{{7, 255, -1}}));
  Forget();
  // With the list full an insertion gives null and sends no event, whether it makes default ports
  // or copies.
  EXPECT_EQ(doc->InsertPorts(nullptr, 0, 1), nullptr);
  EXPECT_EQ(doc->InsertPortCopies(0, 0, 1), nullptr);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Editing, InsertedPortsAreCopiesPlacedAndRenumbered) {
  doc->InsertPortsSilent(nullptr, -1, 3);
  Port* source = doc->Ports().GetItem(2);
  source->SetComment("Uplink");
  source->SetProtocol(0);
  source->BaudRate = 9;
  // Copies port 2 twice to position 1. The copies land at 1 and 2 and the source moves from 2 to
  // 4, so the result is the port now at 2, and every Index has to be rewritten to match its
  // position.
  Port* last = doc->InsertPortCopies(2, 1, 2);
  ASSERT_EQ(doc->GetPrtCount(), 5);
  EXPECT_EQ(last, doc->Ports().GetItem(2));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(doc->Ports().GetItem(i)->Index, i);
  EXPECT_EQ(doc->Ports().GetItem(1)->GetComment(), "Uplink");
  EXPECT_EQ(doc->Ports().GetItem(1)->BaudRate, 9);
  // The name is counted three times: the source and its two copies. Copies register their names
  // like any other port.
  EXPECT_EQ(doc->PortNames().Find("Uplink")->GetCount(), 3);
  // One event covers the whole insertion and carries the index of the last port inserted, not one
  // event for each port.
  EXPECT_EQ(sent, (std::vector<Call>{{7, 2, -1}}));
  // A source outside the list means a default port.
  EXPECT_EQ(doc->InsertPortCopies(9, -1, 1)->GetComment(), "Port6");
}

// Each case fills a document with `before` ports and inserts one default port at `at`, where -1
// appends. From a position that depends on the model the port gets mode 3 in place of its
// template's mode: 13 for KXF, 12 for KXH, 4 for QJN. It is the insert position that decides, not
// the number of ports: KXF with 13 ports gives mode 3 at 13 but mode 1 at 2.
TEST(EditingDefaults, DefaultPortsOfTheNewerModelsBecomeTcpIpLegacyFromTheirPosition) {
  struct Case {
    const char* code;
    int before;
    int at;
    int mode;
  };
  // Port template 5 carries mode 1 here, so the template's own mode is visible.
  const Case cases[] = {{"KXF", 13, 13, 3}, {"KXF", 13, 2, 1},  {"KXF", 12, 12, 1},
                        {"KXH", 12, 12, 3}, {"KXH", 11, 11, 1}, {"QJN", 4, 4, 3},
                        {"QJN", 3, 3, 1},   {"KXQ", 4, -1, 3},  {"KXJ-1", 4, 4, 3},
                        {"KXD", 20, 20, 2}, {"QJW", 20, 20, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " at " + std::to_string(c.at));
    auto doc = MakeDoc(c.code);
    Port modeOne;
    modeOne.SetCommunicationMode(1);
    doc->SetPortTemplate(5, modeOne);
    Port modeTwo;
    modeTwo.SetCommunicationMode(2);
    // Template 0 carries mode 2, so the KXD and QJW cases show that those models draw default
    // ports from template 0 and keep its mode even at position 20.
    doc->SetPortTemplate(0, modeTwo);
    doc->InsertPortsSilent(nullptr, -1, c.before);
    Port* p = doc->InsertPorts(nullptr, c.at, 1);
    // Appending to a list of `before` ports puts the new one at index `before`, so KXQ with 4
    // ports and -1 is tested at position 4.
    int position = c.at < 0 ? c.before : c.at;
    EXPECT_EQ(p->GetCommunicationMode(), c.mode);
    EXPECT_EQ(p->GetComment(), "Port" + std::to_string(position + 1));
    // The templates themselves are not changed.
    EXPECT_EQ(doc->GetPortTemplate(5)->GetCommunicationMode(), 1);
  }
}

TEST_F(Editing, DefaultDeviceTakesTheFirstMasterPortAStatusObjectAndItsPositionAsName) {
  doc->InsertPortsSilent(nullptr, -1, 4);
  // Protocols 0 and 2 on the first two ports must be passed over and 13 on port 2 chosen. Port 3
  // would qualify as well, as the fixture's masters on protocol 1 do, but it comes later.
  doc->Ports().GetItem(0)->SetProtocol(0);
  doc->Ports().GetItem(1)->SetProtocol(2);
  doc->Ports().GetItem(2)->SetProtocol(13);
  doc->Ports().GetItem(3)->SetProtocol(1);
  doc->InsertDevicesSilent(nullptr, false, -1, 2);
  Forget();
  Device* d = doc->InsertDevices(nullptr, true, 1, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Index, 1);
  EXPECT_EQ(d->PortIndex, 2);
  EXPECT_EQ(d->GetComment(), "Device2");
  EXPECT_TRUE(d->HasStatusObject());
  ASSERT_EQ(d->GetObjectCount(), 1);
  // The two earlier devices hold 65001 and 65002, so this one gets 65003 although it stands at
  // index 1. Status addresses follow the order of creation, not the position.
  EXPECT_EQ(d->GetStatusObject()->GetAddressUp(), 65003);
  EXPECT_EQ(d->GetOwner(), doc.get());
  // A device brings its status object with it, so a second event reports object 0 of device 1
  // after the event for the device itself.
  EXPECT_EQ(sent, (std::vector<Call>{{8, 1, -1}, {9, 1, 0}}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc->Devices().GetItem(i)->Index, i);
}

TEST_F(Editing, DeviceCopiesTakeTheObjectsOrAFreshStatusObject) {
  Device* source = AddDevice(1, 2);
  source->SetComment("Bay");
  source->GetObject(1)->SetComment("Breaker");
  // Cleared on the source to show that a copy made with its objects still ends up with a status
  // object of its own.
  source->SetHasStatusObject(false);
  Device* withObjects = doc->InsertDeviceCopies(0, true, -1, 1);
  EXPECT_EQ(withObjects->GetObjectCount(), 3);
  EXPECT_EQ(withObjects->GetObject(1)->GetComment(), "Breaker");
  EXPECT_EQ(withObjects->GetObject(2)->Index, 2);
  EXPECT_TRUE(withObjects->HasStatusObject());
  EXPECT_EQ(withObjects->GetComment(), "Bay");
  EXPECT_EQ(withObjects->PortIndex, source->PortIndex);
  // The copy's status object is its own: the source holds the address it copied.
  EXPECT_EQ(withObjects->GetObject(0)->GetAddressUp(), 65002);
  // Without the objects the copy keeps name and port but starts with only a fresh status object,
  // whose address is the next after 65001 and 65002.
  Device* plain = doc->InsertDeviceCopies(0, false, -1, 1);
  ASSERT_EQ(plain->GetObjectCount(), 1);
  EXPECT_EQ(plain->GetObject(0)->GetAddressUp(), 65003);
  EXPECT_EQ(doc->DeviceNames().Find("Bay")->GetCount(), 3);
  // A silent copy (a product change, a reader) keeps every address.
  EXPECT_EQ(doc->InsertDevicesSilent(source, true, -1, 1)->GetObject(0)->GetAddressUp(), 65001);
  // The device limit applies to copies too.
  doc->InsertDevicesSilent(nullptr, false, -1, 300);
  EXPECT_EQ(doc->GetDevCount(), 256);
}

TEST_F(Editing, StatusAddressesPassOverAddressesHeldAlready) {
  Device* first = AddDevice(1, 1);
  ASSERT_EQ(first->GetObject(0)->GetAddressUp(), 65001);
  // An ordinary object takes the value the next status object would get, so the following device
  // has to skip from 65001 to 65003.
  first->GetObject(1)->SetAddressUp(65002);
  EXPECT_EQ(doc->InsertDevices(nullptr, false, -1, 1)->GetObject(0)->GetAddressUp(), 65003);
  // A product change copies the devices and counts the status addresses from the start again.
  auto other = MakeDoc("KXH");
  // The copied devices hold 65001 and 65003 and an ordinary object holds 65002. The count in the
  // new document starts again at 65001, passes over all three and gives 65004.
  other->Assign(doc.get(), false);
  ASSERT_EQ(other->GetDevCount(), 2);
  EXPECT_EQ(other->InsertDevices(nullptr, false, -1, 1)->GetObject(0)->GetAddressUp(), 65004);
}

// Compares what a user adds with what a reader adds. User insertions and copies of a listening
// port move on to the next free TCP port, while silent insertions keep the number they are given
// even when it is already in use.
TEST(EditingDefaults, PortsTheUserAddsNeverListenWhereAnotherPortListens) {
  auto doc = MakeDoc("KXH");
  auto tcpPort = [](const Port* p) { return TcpIpConfGetPort(p->GetTcpIp()); };
  // Port template 5 as the defaults leave it: an IEC 104 slave on 0.0.0.0:2404.
  Port iec104;
  iec104.SetUpProtocolSubVersion(3);
  TPortTcpIpConf tcp{};
  TcpIpConfSetIP(tcp, "0.0.0.0");
  TcpIpConfSetPort(tcp, 2404);
  iec104.SetTcpIp(tcp);
  doc->SetPortTemplate(5, iec104);
  // Twelve serial ports and one on TCP/IP, as a reader inserts them: it sets what it reads.
  doc->InsertPortsSilent(nullptr, -1, 13);
  Port* modbus = doc->GetPrt(0);
  // Port 0 becomes a master on TCP port 502. Its copy may repeat that number, since a number to
  // connect to can be shared where a number to listen on cannot.
  modbus->SetProtocol(prModbusDown);
  modbus->SetCommunicationMode(4);
  TcpIpConfSetPort(tcp, 502);
  modbus->SetTcpIp(tcp);

  doc->InsertPorts(nullptr, -1, 2);
  doc->InsertPortCopies(12, -1, 1);
  // A master connects out: its copies keep the server's TCP port.
  doc->InsertPortCopies(0, -1, 1);
  doc->InsertPortsSilent(doc->GetPrt(12), -1, 1);
  ASSERT_EQ(doc->GetPrtCount(), 18);
  std::vector<uint16_t> tcpPorts;
  for (int i = 12; i < doc->GetPrtCount(); ++i) tcpPorts.push_back(tcpPort(doc->GetPrt(i)));
  // From port 12 on: the original 2404, two default ports on 2405 and 2406, a copy of port 12 on
  // 2407, the copied master on 502, and the silent copy, which repeats 2404.
  EXPECT_EQ(tcpPorts, (std::vector<uint16_t>{2404, 2405, 2406, 2407, 502, 2404}));
  // Only the TCP port of a copied listener changes. Its IP address is taken over as it is.
  EXPECT_EQ(TcpIpConfGetIP(doc->GetPrt(15)->GetTcpIp()), "0.0.0.0");
}

TEST_F(Editing, OnlySpaBusObjectsGetTheEventNumbersA) {
  // Device 0 runs protocol 11, the SPA-Bus case, and device 1 protocol 1 for contrast.
  AddDevice(11, 0);
  AddDevice(1, 0);
  Forget();
  const int32_t statusAddress = doc->GetObjectTemplate(0)->GetAddressUp();
  Objekt* spa = doc->InsertObjects(0, nullptr, -1, 2);
  Objekt* iec = doc->InsertObjects(1, nullptr, 1, 1);
  // 65 is the character code of 'A'. It is put into the new objects only, so the shared template
  // has to stay at 0, as checked below.
  EXPECT_EQ(spa->GetCritMinFsOnEvNrRaw(), 65);
  EXPECT_EQ(spa->GetCritMaxFsOffEvNrRaw(), 65);
  EXPECT_EQ(spa->GetAddressUp(), 0);
  EXPECT_EQ(iec->GetCritMinFsOnEvNrRaw(), 0);
  EXPECT_EQ(iec->GetCritMaxFsOffEvNrRaw(), 0);
  EXPECT_EQ(iec->GetAddressUp(), 0);
  // The default template lends its values to new objects and keeps its own.
  EXPECT_EQ(doc->GetObjectTemplate(0)->GetCritMinFsOnEvNrRaw(), 0);
  EXPECT_EQ(doc->GetObjectTemplate(0)->GetAddressUp(), statusAddress);
  // For object insertions the last number is one past the last new object. Device 0 gained objects
  // 1 and 2 and reports 3, device 1 gained object 1 and reports 2.
  EXPECT_EQ(sent, (std::vector<Call>{{9, 0, 3}, {9, 1, 2}}));
  // With a template its values stand, also on SPA-Bus.
  Objekt* copy = doc->InsertObjectCopies(0, 1, 1, 0, 1);
  EXPECT_EQ(copy->GetCritMinFsOnEvNrRaw(), 0);
  EXPECT_EQ(copy, doc->GetObj(0, 0));
}

TEST_F(Editing, ObjectInsertionNeedsADevice) {
  // Null is the answer in all three refused cases: no device at all, a device index out of range,
  // and a count of 0. None of them sends an event.
  EXPECT_EQ(doc->InsertObjects(0, nullptr, -1, 1), nullptr);
  AddDevice(1, 0);
  Forget();
  EXPECT_EQ(doc->InsertObjects(3, nullptr, -1, 1), nullptr);
  EXPECT_EQ(doc->InsertObjects(0, nullptr, -1, 0), nullptr);
  EXPECT_TRUE(sent.empty());
  // The device template must not pick up the objects that found no device.
  EXPECT_EQ(doc->GetDeviceTemplate(1)->GetObjectCount(), 0);
}

TEST_F(Editing, ObjectCopiesTakeTheNextFreeUpwardAddresses) {
  Device* first = AddDevice(1, 3);
  Device* second = AddDevice(1, 1);
  first->GetObject(1)->SetAddressUp(1001);
  first->GetObject(2)->SetAddressUp(1003);
  first->GetObject(3)->SetAddressUp(0);
  second->GetObject(1)->SetAddressUp(1005);
  auto addresses = [](const Device& Dev) {
    std::vector<int32_t> result;
    for (int i = 0; i < Dev.GetObjectCount(); ++i) {
      result.push_back(Dev.GetObject(i)->GetAddressUp());
    }
    return result;
  };
  const int32_t status = first->GetObject(0)->GetAddressUp();
  // Held addresses are passed over, in this device and in others; several copies at once
  // count on.
  doc->InsertObjectCopies(0, 0, 1, 2, 1);
  // Three more copies of the same object find 1002 and 1003 held, take 1004, skip 1005, which the
  // second device holds, and then take 1006 and 1007. The counter spans the whole document, so
  // addresses are unique across devices.
  doc->InsertObjectCopies(0, 0, 1, 3, 3);
  EXPECT_EQ(addresses(*first),
            (std::vector<int32_t>{status, 1001, 1002, 1004, 1006, 1007, 1003, 0}));
  // Not sent upward stays so; a reader's copy keeps what it copies.
  doc->InsertObjectCopies(1, 0, 7, -1, 2);
  doc->InsertObjectsSilent(1, first->GetObject(1), -1, 1);
  EXPECT_EQ(addresses(*second),
            (std::vector<int32_t>{second->GetObject(0)->GetAddressUp(), 1005, 0, 0, 1001}));
}

TEST_F(Editing, FormulaObjectsHaveNoLimitInTheModel) {
  // 300 is more than the 256 at which ports and devices stop, and all of them are inserted. The
  // event carries the last index and no device, since formula objects all belong to the one
  // formula device.
  ObjektFrm* last = doc->InsertFormulaObjects(nullptr, -1, 300);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(doc->GetFrmObjCount(), 300);
  EXPECT_EQ(last->Index, 299);
  EXPECT_EQ(last->GetDevice(), &doc->FormulaDevice());
  EXPECT_EQ(sent, (std::vector<Call>{{10, 299, -1}}));
  doc->GetFormulaObject(0)->SetFormula("@5");
  ObjektFrm* copy = doc->InsertFormulaObjectCopies(0, 0, 1);
  EXPECT_EQ(copy->GetFormula(), "@5");
  EXPECT_EQ(copy->Index, 0);
}

// --- deletion ---------------------------------------------------------------------------------

struct DeleteCase {
  const char* name;
  std::function<int(TKXSetupData&)> Delete;
  std::function<int(TKXSetupData&)> Count;
  int countBefore;
  Call ask;
  std::vector<Call> changed;
  int deleted;
};

// The cases fit the document that the test below builds: 5 ports, 3 devices, a status object and 3
// more in device 1, and 3 formula objects. Changing those numbers there means changing the
// expected indices here.
std::vector<DeleteCase> DeleteCases() {
  auto ports = [](TKXSetupData& d) { return d.GetPrtCount(); };
  auto devices = [](TKXSetupData& d) { return d.GetDevCount(); };
  auto objects = [](TKXSetupData& d) { return d.GetDev(1)->GetObjectCount(); };
  auto formulas = [](TKXSetupData& d) { return d.GetFrmObjCount(); };
  return {
      {"ports",
       [](TKXSetupData& d) { return d.DeletePorts(1, 2); },
       ports,
       5,
       {7, 1, 2},
       {{7, 1, -1}},
       2},
      {"ports past the end",
       [](TKXSetupData& d) { return d.DeletePorts(99, 5); },
       ports,
       5,
       {7, 4, 1},
       {{7, 4, -1}},
       1},
      {"devices",
       [](TKXSetupData& d) { return d.DeleteDevices(-1, 9); },
       devices,
       3,
       {8, 2, 1},
       {{8, 2, -1}, {9, 1, -1}},
       1},
      {"all devices",
       [](TKXSetupData& d) { return d.DeleteDevices(0, 9); },
       devices,
       3,
       {8, 0, 3},
       {{8, 0, -1}, {9, 1, -1}},
       3},
      {"objects keep the status object",
       [](TKXSetupData& d) { return d.DeleteObjects(1, 0, 2); },
       objects,
       4,
       {9, 1, 2},
       {{9, 1, 1}},
       2},
      {"formula objects",
       [](TKXSetupData& d) { return d.DeleteFormulaObjects(-1, 1); },
       formulas,
       3,
       {10, 2, 1},
       {{10, 2, -1}},
       1},
  };
}

// Runs every case on a fresh document in three ways. Allowed deletes, notifies and marks the
// document modified. Refused leaves everything as it was. Suppressed deletes without question,
// event or modified flag.
TEST_F(Editing, DeletionsAskFirstAndAreRefusedOrSuppressed) {
  enum Mode { Allowed, Refused, Suppressed };
  for (const DeleteCase& c : DeleteCases()) {
    for (Mode mode : {Allowed, Refused, Suppressed}) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      Use(MakeDoc("KXF"));
      doc->InsertPortsSilent(nullptr, -1, 5);
      doc->InsertDevicesSilent(nullptr, false, -1, 3);
      doc->InsertObjectsSilent(1, nullptr, -1, 3);
      doc->InsertFormulaObjectsSilent(nullptr, -1, 3);
      Forget();
      ASSERT_EQ(c.Count(*doc), c.countBefore);
      // The answer is also false for the suppressed runs. That they delete all the same proves the
      // question is not even put.
      answer = mode == Allowed;
      if (mode == Suppressed) doc->SuppressNotifications();
      int deleted = c.Delete(*doc);
      if (mode == Refused) {
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(c.Count(*doc), c.countBefore);
        EXPECT_EQ(asked, std::vector<Call>{c.ask});
        EXPECT_TRUE(sent.empty());
        // The silent insertions of the preparation do not set the modified flag either, or this
        // check would fail.
        EXPECT_FALSE(doc->IsModified());
        continue;
      }
      EXPECT_EQ(deleted, c.deleted);
      EXPECT_EQ(c.Count(*doc), c.countBefore - c.deleted);
      if (mode == Allowed) {
        EXPECT_EQ(asked, std::vector<Call>{c.ask});
        EXPECT_EQ(sent, c.changed);
        EXPECT_TRUE(doc->IsModified());
      } else {
        EXPECT_TRUE(asked.empty());
        EXPECT_TRUE(sent.empty());
        EXPECT_FALSE(doc->IsModified());
      }
      // The suppression holds for one operation only.
      EXPECT_FALSE(doc->InternalChange());
      EXPECT_FALSE(doc->Suppressed());
    }
  }
}

// Covers an empty list, a device with only its status object, a device that does not exist and a
// count of 0. Each returns 0 before any question is put, so a user is not asked to confirm a
// deletion of nothing.
TEST_F(Editing, NothingToDeleteAsksNothing) {
  EXPECT_EQ(doc->DeletePorts(0, 1), 0);
  AddDevice(1, 0);
  Forget();
  EXPECT_EQ(doc->DeleteObjects(0, 0, 5), 0);  // only the status object
  EXPECT_EQ(doc->DeleteObjects(7, 0, 5), 0);
  EXPECT_EQ(doc->DeletePorts(0, 0), 0);
  EXPECT_EQ(doc->DeleteFormulaObjects(0, 1), 0);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(doc->GetDev(0)->GetObjectCount(), 1);
}

TEST_F(Editing, DuringABulkUpdateDeletionsAreNotPutToTheQueryHandler) {
  doc->InsertPortsSilent(nullptr, -1, 3);
  // The refusal would stop the deletion if it were consulted. Between BeginUpdate and EndUpdate it
  // is not, and the port event is replaced by one event of kind 0 at the end.
  answer = false;
  doc->BeginUpdate();
  EXPECT_EQ(doc->DeletePorts(0, 2), 2);
  doc->EndUpdate();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(sent, (std::vector<Call>{{0, 0, -1}}));
}

TEST_F(Editing, AHandlerThatRaisesDoesNotStopTheOperation) {
  doc->SetOnChanged([](int, int, int) { throw std::runtime_error("grid gone"); });
  // A query handler that throws gives no answer, and the deletion goes ahead: of the two ports
  // inserted one is left. The exception does not reach the caller.
  doc->SetOnQueryChange([](int, int, int, bool&) { throw std::runtime_error("dialog gone"); });
  EXPECT_NE(doc->InsertPorts(nullptr, -1, 2), nullptr);
  EXPECT_EQ(doc->DeletePorts(0, 1), 1);
  EXPECT_EQ(doc->GetPrtCount(), 1);
}

// Names and addresses are counted for finding duplicates, so every way of removing an item has to
// take it out of the counters. An entry left behind would make a later item with the same name or
// address look like a duplicate.
TEST_F(Editing, DeletedItemsReleaseTheirNamesAndAddresses) {
  Device* d = AddDevice(1, 2);
  d->SetComment("Feeder");
  doc->Ports().GetItem(0)->SetComment("Main");
  d->GetObject(1)->SetAddressUp(500);
  d->GetObject(2)->SetAddressUp(501);
  // Formula objects register in the same address counter as device objects, which is why 502 is
  // looked up along with 500 and 501.
  Objekt* frm = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  frm->SetAddressUp(502);

  EXPECT_EQ(doc->DeleteDevices(0, 1), 1);
  EXPECT_EQ(doc->DeletePorts(0, 1), 1);
  EXPECT_EQ(doc->DeleteFormulaObjects(0, 1), 1);
  EXPECT_EQ(doc->DeviceNames().Find("Feeder"), nullptr);
  EXPECT_EQ(doc->PortNames().Find("Main"), nullptr);
  for (int32_t address : {500, 501, 502}) {
    EXPECT_EQ(doc->AddressCounter().Find(address), nullptr) << address;
  }

  // New items with the same names and addresses are no duplicates.
  Device* again = AddDevice(1, 1);
  again->SetComment("Feeder");
  doc->Ports().GetItem(0)->SetComment("Main");
  again->GetObject(1)->SetAddressUp(500);
  EXPECT_EQ(again->GetNameEntry()->GetCount(), 1);
  EXPECT_EQ(doc->Ports().GetItem(0)->GetNameEntry()->GetCount(), 1);
  EXPECT_FALSE(again->GetObject(1)->HasDuplicateAddressUp());

  // The same for objects dropped by a predicate and by clearing.
  doc->DeleteObjectsWhere([](const Objekt& o) { return o.GetAddressUp() == 500; });
  EXPECT_EQ(doc->AddressCounter().Find(500), nullptr);
  // Gives the status object a known address, so that the check after clearing covers status
  // objects as well.
  again->GetObject(0)->SetAddressUp(600);
  doc->ClearDevices();
  EXPECT_EQ(doc->AddressCounter().Find(600), nullptr);
  EXPECT_EQ(doc->DeviceNames().Find("Feeder"), nullptr);
  doc->ClearPorts();
  EXPECT_EQ(doc->PortNames().Find("Main"), nullptr);
}

TEST_F(Editing, DeleteObjectsWhereAsksOnceWithTheNumberAcceptedAndSparesStatusObjects) {
  Device* a = AddDevice(1, 3);
  Device* b = AddDevice(1, 2);
  a->GetObject(1)->SetAddressUp(200);
  a->GetObject(3)->SetAddressUp(201);
  b->GetObject(2)->SetAddressUp(202);
  Forget();
  int offered = 0;
  auto high = [&](const Objekt& o) {
    ++offered;
    return o.GetAddressUp() >= 200;  // status objects (65001...) would qualify
  };
  answer = false;
  EXPECT_EQ(doc->DeleteObjectsWhere(high), 0);
  // The question comes once for the whole document: -1 stands in place of a device and 3 is the
  // total found in both devices.
  EXPECT_EQ(asked, (std::vector<Call>{{9, -1, 3}}));
  // Each of the 3 + 2 ordinary objects is shown to the predicate once, even though the deletion is
  // then refused. Status objects are not shown to it at all.
  EXPECT_EQ(offered, 5);
  answer = true;
  Forget();
  EXPECT_EQ(doc->DeleteObjectsWhere(high), 3);
  EXPECT_EQ(sent, (std::vector<Call>{{9, 0, 0}}));
  // Device a keeps its status object and the former object 2, which moves up to index 1. Device b
  // keeps its status object and object 1.
  EXPECT_EQ(a->GetObjectCount(), 2);
  EXPECT_EQ(a->GetObject(1)->Index, 1);
  EXPECT_EQ(b->GetObjectCount(), 2);
  Forget();
  EXPECT_EQ(doc->DeleteObjectsWhere(high), 0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Editing, DeleteDeviceObjectsWhereUsesKindTenForFormulas) {
  AddDevice(1, 0);
  Device* d = AddDevice(1, 3);
  doc->InsertFormulaObjectsSilent(nullptr, -1, 3);
  doc->GetFrmObj(1)->SetAddressUp(9);
  d->GetObject(2)->SetAddressUp(9);
  Forget();
  auto nine = [](const Objekt& o) { return o.GetAddressUp() == 9; };
  EXPECT_EQ(doc->DeleteDeviceObjectsWhere(*d, nine), 1);
  EXPECT_EQ(doc->DeleteDeviceObjectsWhere(doc->FormulaDevice(), nine), 1);
  // Objects of a device are asked about under kind 9 with the device index, formula objects under
  // kind 10 with 0. The last number is the count in both.
  EXPECT_EQ(asked, (std::vector<Call>{{9, 1, 1}, {10, 0, 1}}));
  EXPECT_EQ(sent, (std::vector<Call>{{9, 1, 0}, {10, 0, -1}}));
  EXPECT_EQ(doc->GetFrmObjCount(), 2);
  EXPECT_EQ(doc->GetFrmObj(1)->Index, 1);
}

TEST_F(Editing, DeleteMarkedObjectsDeletesWithoutAskingAndNotifiesOnce) {
  Device* a = AddDevice(1, 3);
  Device* b = AddDevice(1, 3);
  AddDevice(1, 1);
  a->GetObject(0)->SetChangeMark(3);  // a status object stays
  a->GetObject(1)->SetChangeMark(3);
  a->GetObject(3)->SetChangeMark(3);
  b->GetObject(2)->SetChangeMark(3);
  b->GetObject(3)->SetChangeMark(2);
  Forget();
  answer = false;
  // Objects 1 and 3 of a and object 2 of b go, although the answer is set to refuse. Setting the
  // mark beforehand counts as the consent, as when a user confirms the result of a merge.
  EXPECT_EQ(doc->DeleteMarkedObjects(3), 3);
  EXPECT_TRUE(asked.empty());
  // The one event names device 1, the last that lost objects, though device 0 lost some as well. A
  // receiver cannot tell from it which devices were touched.
  EXPECT_EQ(sent, (std::vector<Call>{{9, 1, 2}}));
  EXPECT_EQ(a->GetObjectCount(), 2);
  EXPECT_EQ(a->GetObject(1)->GetChangeMark(), 0);
  // Object 3 of b has mark 2, so it stays and moves up to index 2. Only the exact mark is matched.
  EXPECT_EQ(b->GetObjectCount(), 3);
  EXPECT_EQ(b->GetObject(2)->GetChangeMark(), 2);
  EXPECT_TRUE(doc->IsModified());
  Forget();
  EXPECT_EQ(doc->DeleteMarkedObjects(3), 0);
  EXPECT_TRUE(sent.empty());
}

// The address counter: each value with its count and the comments of its holders, and the
// count of values held more than once.
auto SetupCounters(TKXSetupData& Doc) {
  std::vector<std::tuple<int32_t, int32_t, std::vector<std::string>>> entries;
  const TCountClass& counter = Doc.AddressCounter();
  for (int i = 0; i < counter.GetEntryCount(); ++i) {
    const TIntPair* p = counter.GetEntry(i);
    std::vector<std::string> comments;
    for (const void* h : p->GetHolders()) {
      comments.push_back(Objekt::FromCounterHolder(h)->GetComment());
    }
    // The order in which holders stand in an entry depends on the order of removal and is no part
    // of the result, so it is evened out here.
    std::sort(comments.begin(), comments.end());
    entries.emplace_back(p->GetValue(), p->GetCount(), comments);
  }
  return std::make_pair(entries, counter.GetMultiCount());
}

// What DeleteMarkedObjects(3) is compared with: each marked object deleted on its own, from the
// end of each device. The number deleted.
int DeleteMarkedOneByOne(TKXSetupData& Doc) {
  int deleted = 0;
  for (int d = 0; d < Doc.GetDevCount(); ++d) {
    Device* dev = Doc.GetDev(d);
    // Running from the end keeps the indices still to be visited valid after each deletion, and
    // stopping at 1 spares the status object. This goes straight to the object list, so no
    // question or event is involved.
    for (int i = dev->GetObjectCount() - 1; i >= 1; --i) {
      if (dev->GetObject(i)->GetChangeMark() != 3) continue;
      dev->Objects().Delete(i);
      ++deleted;
    }
  }
  return deleted;
}

// Many objects deleted at once leave the address counter together; it ends as deleting them one
// by one ends: shared addresses that stay shared, become single or go, and objects at 0.
TEST_F(Editing, DeletingManyMarkedObjectsLeavesTheAddressCounterAsOneByOne) {
  auto fill = [](Device& D) {
    for (int i = 1; i < D.GetObjectCount(); ++i) {
      Objekt* o = D.GetObject(i);
      // Spreads 300 objects over 32 shared addresses, with every fifth at 0. Object 41 gets 1001
      // like object 1, object 45 gets 0.
      o->SetAddressUp(i % 5 == 0 ? 0 : 1000 + i % 40);
      o->SetComment("o" + std::to_string(i));
      if (i % 3 == 0 || i > 250) o->SetChangeMark(3);
    }
  };
  // The counter's state and the survivors' marks.
  auto state = [](TKXSetupData& Doc) {
    std::vector<bool> duplicates;
    // The counter alone would not show a survivor whose own duplicate flag is out of date, so the
    // flags are compared too.
    Doc.GetDev(0)->Objects().ForEach(
        [&](Objekt* o) { duplicates.push_back(o->HasDuplicateAddressUp()); });
    return std::make_pair(SetupCounters(Doc), duplicates);
  };
  fill(*AddDevice(1, 300));
  // The move leaves the fixture without a document, so Use has to follow before the next
  // AddDevice. The moved document keeps its handlers and goes on writing into the same logs.
  std::unique_ptr<TKXSetupData> atOnce = std::move(doc);
  Use(MakeDoc("KXF"));
  fill(*AddDevice(1, 300));
  // 83 multiples of 3 up to 250 and the 50 objects from 251 to 300 make 133.
  EXPECT_EQ(DeleteMarkedOneByOne(*doc), 133);
  EXPECT_EQ(atOnce->DeleteMarkedObjects(3), 133);
  EXPECT_EQ(state(*atOnce), state(*doc));
}

// The same for every spread of addresses, in two devices of one counter: addresses held once
// close together or across the whole range of values, beside shared ones and objects at 0.
TEST_F(Editing, DeletingManyObjectsLeavesTheAddressCounterAsOneByOneForAnySpread) {
  struct Case {
    const char* Name;
    std::function<int32_t(int)> Address;
  };
  const Case cases[] = {
      {"held once, close together", [](int i) { return 1000 + i; }},
      {"held once, across the range",
       [](int i) { return static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u); }},
      {"mixed", [](int i) { return i % 6 == 0 ? 0 : (i % 4 == 0 ? 77 : i * 100003); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto fill = [&] {
      for (int d = 0; d < 2; ++d) {
        Device* dev = AddDevice(1, 200);
        for (int i = 1; i < dev->GetObjectCount(); ++i) {
          Objekt* o = dev->GetObject(i);
          // The offset of 1000 keeps the devices apart: indices 1 to 200 in the first and 1001 to
          // 1200 in the second. The addresses meant to be held once are therefore held once in the
          // whole document.
          o->SetAddressUp(c.Address(i + 1000 * d));
          o->SetComment(std::to_string(d) + "." + std::to_string(i));
          // Marks the even objects of device 0, the odd ones of device 1 and everything after 150,
          // which is 75 + 50 in each device. Up to 150 deleted and surviving objects alternate,
          // and the tail goes as one block.
          if (i % 2 == d || i > 150) o->SetChangeMark(3);
        }
      }
    };
    Use(MakeDoc("KXF"));
    fill();
    std::unique_ptr<TKXSetupData> atOnce = std::move(doc);
    Use(MakeDoc("KXF"));
    fill();
    const int oneByOne = DeleteMarkedOneByOne(*doc);
    EXPECT_EQ(atOnce->DeleteMarkedObjects(3), oneByOne);
    EXPECT_EQ(SetupCounters(*atOnce), SetupCounters(*doc));
  }
}

// A borrowed object among many deleted at once outlives the deletion out of its counter, as
// the owned ones are freed: the counter ends as deleting one by one leaves it, and the borrowed
// object's later moves do not touch it. A borrowed object may stand in the list twice, at 0
// (whose holders are only counted) or at a shared address.
TEST_F(Editing, ABorrowedObjectDeletedWithManyOthersLeavesItsCounterForGood) {
  for (int32_t address : {0, 1001}) {
    for (int entries : {1, 2}) {
      SCOPED_TRACE(std::to_string(address) + " x" + std::to_string(entries));
      // The test owns these objects and the devices only list them. They stand before atOnce in
      // the same scope, so they are destroyed after that document.
      std::vector<std::unique_ptr<Objekt>> lent;
      auto fill = [&](Device& D) {
        for (int i = 1; i < D.GetObjectCount(); ++i) {
          Objekt* o = D.GetObject(i);
          // 1001 is held by objects 1, 61, 121 and 181, none of them marked. A borrowed object at
          // 1001 therefore leaves an entry that has to live on with four holders.
          o->SetAddressUp(i % 3 == 0 ? 0 : 1000 + i % 60);
          o->SetComment("o" + std::to_string(i));
          if (i % 2 == 0) o->SetChangeMark(3);
        }
        lent.push_back(Objekt::Create(nullptr, true));
        // With two entries the same object is met twice during one deletion, yet it may leave the
        // counter only once.
        for (int e = 0; e < entries; ++e) D.Objects().AddBorrowed(lent.back().get());
        lent.back()->SetAddressUp(address);
        lent.back()->SetComment("lent");
        lent.back()->SetChangeMark(3);
      };
      Use(MakeDoc("KXF"));
      fill(*AddDevice(1, 200));
      std::unique_ptr<TKXSetupData> atOnce = std::move(doc);
      Use(MakeDoc("KXF"));
      fill(*AddDevice(1, 200));
      const int oneByOne = DeleteMarkedOneByOne(*doc);
      EXPECT_EQ(atOnce->DeleteMarkedObjects(3), oneByOne);
      EXPECT_EQ(SetupCounters(*atOnce), SetupCounters(*doc));
      for (auto& o : lent) {
        // Leaving the counter sets the address back to 0 and cuts the link to the counter. A link
        // that remained would reach into a document that no longer lists the object.
        EXPECT_EQ(o->GetAddressUp(), 0);
        EXPECT_EQ(o->GetAddrUpHolder().GetCounter(), nullptr);
        EXPECT_FALSE(o->GetAddrUpHolder().IsLeavingTogether());
      }
      // The first borrowed object was in the document deleted at once, the last in the one deleted
      // one by one. 1002 belonged only to objects 2, 62, 122 and 182, which were all marked, so a
      // borrowed object still tied to its counter would bring that entry back.
      lent.front()->SetAddressUp(1002);
      lent.back()->SetAddressUp(1002);
      EXPECT_EQ(SetupCounters(*atOnce), SetupCounters(*doc));
    }
  }
}

TEST_F(Editing, ClearingNotifiesAndZeroesTheFormulaCounter) {
  doc->InsertPortsSilent(nullptr, -1, 2);
  doc->InsertDevicesSilent(nullptr, false, -1, 2);
  doc->InsertFormulaObjectsSilent(nullptr, -1, 2);
  doc->GetGeneralConf().ImageHeaderExtraWords[TGeneralConf::kFormulaCounterWord] = 17;
  doc->ClearPorts();
  doc->ClearDevices();
  doc->ClearFormulaObjects();
  // Each clearing reports the last index its list had, 1 of two items. Clearing the devices adds
  // an object event, as deleting them does.
  EXPECT_EQ(sent, (std::vector<Call>{{7, 1, -1}, {8, 1, -1}, {9, 1, -1}, {10, 1, -1}}));
  EXPECT_EQ(doc->GetGeneralConf().ImageHeaderExtraWords[TGeneralConf::kFormulaCounterWord], 0);
  EXPECT_EQ(doc->GetPrtCount() + doc->GetDevCount() + doc->GetFrmObjCount(), 0);
  Forget();
  doc->InsertDevicesSilent(nullptr, false, -1, 1);
  doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  // The list versions empty the same lists without any event, unlike ClearDevices and
  // ClearFormulaObjects above.
  doc->ClearDeviceList();
  doc->ClearFormulaObjectList();
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(doc->GetDevCount() + doc->GetFrmObjCount(), 0);
}

// --- marks and groups -------------------------------------------------------------------------

TEST_F(Editing, MarksSkipStatusObjectsAndFlagTheDevice) {
  Device* a = AddDevice(1, 2);
  Device* b = AddDevice(1, 1);
  a->GetObject(2)->SetAddressUp(5);
  int marked = doc->MarkObjects(7, [](const Objekt& o) { return o.GetAddressUp() != 5; });
  // The status objects satisfy the predicate too but are neither marked nor counted, so only
  // object 1 of each device is left.
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(a->GetObject(0)->GetChangeMark(), 0);
  EXPECT_EQ(a->GetObject(1)->GetChangeMark(), 7);
  EXPECT_EQ(a->GetObject(2)->GetChangeMark(), 0);
  EXPECT_EQ(b->GetObject(1)->GetChangeMark(), 7);
  EXPECT_EQ(a->PendingChanges, 1);
  Device* c = AddDevice(1, 1);
  EXPECT_EQ(doc->MarkDeviceObjects(4, *c, [](const Objekt&) { return false; }), 0);
  // A device is flagged only when at least one of its objects was marked. A predicate that matches
  // nothing leaves the flag at 0.
  EXPECT_EQ(c->PendingChanges, 0);
}

TEST_F(Editing, LinkPortGroupsRecomputesAllThreeLinks) {
  doc->InsertPortsSilent(nullptr, -1, 6);
  // A link from an earlier run that no group backs any more. It has to return to -1, so the links
  // cannot simply be added to what is there.
  doc->Ports().GetItem(5)->MirroringLink = 3;  // stale
  doc->Ports().GetItem(2)->SetProtocol(18);
  TGeneralConf& conf = doc->GetGeneralConf();
  // Each text line is one group of port numbers counted from 1. Port 9 does not exist among the
  // six and the empty line forms no group, so neither has an effect.
  conf.SetPortMirroringText("2,4\r\n9\r\n\r\n");
  conf.SetDirectTranslationText("5..6");
  conf.SetTransparentText("1,3,5\r\n2,4");
  doc->LinkPortGroups();
  std::vector<int> mirroring, translation, transparent;
  doc->Ports().ForEach([&](Port* p) {
    mirroring.push_back(p->MirroringLink);
    translation.push_back(p->TranslationLink);
    transparent.push_back(p->TransparentLink);
  });
  // Ports 2 and 4 are indices 1 and 3, and both link to 1, the lowest index of their group. In the
  // same way 5..6 gives 4 for both.
  EXPECT_EQ(mirroring, (std::vector<int>{-1, 1, -1, 1, -1, -1}));
  EXPECT_EQ(translation, (std::vector<int>{-1, -1, -1, -1, 4, 4}));
  // A transparent group links to its port with protocol 18, not to its first one: indices 0, 2 and
  // 4 all point to 2. The group 2,4 has no such port and stays unlinked.
  EXPECT_EQ(transparent, (std::vector<int>{2, -1, 2, -1, 2, -1}));
}

// --- IEC 61850 --------------------------------------------------------------------------------

// One IED whose data set holds B (a DI) and C (an AI) and, under another letter case, c again.
std::unique_ptr<T61850Data> MakeModel() {
  auto d = std::make_unique<T61850Data>();
  d->FileName = "/scl/Bay.icd";
  d->MD5 = "00112233445566778899AABBCCDDEEFF";
  TIEDItem* ied = d->IEDs.Add(std::make_unique<TIEDItem>());
  ied->Name = "BAY1";
  ied->IP = "10.0.0.7";
  auto ds = std::make_unique<TDatasetItem>();
  ds->IED = ied;
  ds->Name = "DS1";
  ds->Reference = "BAY1LD0/LLN0$DS1";
  TDatasetItem* set = ied->Datasets.Add(std::move(ds));
  auto add = [&](uint8_t kind, const char* ref, const char* desc, uint32_t ioa) {
    auto o = std::make_unique<T61850Obj>();
    o->Kind = kind;
    o->Ref = ref;
    o->Desc = desc;
    o->IOA = ioa;
    o->SubTypeUp = 1;
    o->SubTypeDown = 2;
    o->IED = ied;
    o->Dataset = set;
    set->Objects.Add(std::move(o));
  };
  add(k61850KindDI, "B", "Breaker", 11);
  add(k61850KindAI, "C", "Current", 12);
  add(k61850KindAI, "c", "Current again", 13);
  TIEDItem* empty = d->IEDs.Add(std::make_unique<TIEDItem>());
  empty->Name = "EMPTY";
  // Called once the last item is in place, so that the index covers both IEDs.
  d->BuildIndex();
  return d;
}

TEST_F(Editing, MergingAModelMarksMissingKeptAndNewObjects) {
  T61850Data* model = doc->Get61850List()->Add(MakeModel());
  TIEDItem* ied = model->FindIED("BAY1");
  Device* d = AddDevice(13, 2);
  d->GetObject(1)->Set61850Ref("A");
  d->GetObject(2)->Set61850Ref("B");
  d->GetObject(2)->SetComment("Kept comment");
  d->GetObject(0)->SetChangeMark(9);
  // The merge finds its model and IED through this filter. Without it the update returns false, as
  // the unlinked device at the end shows.
  d->Get61850Filter().SetSource(model, ied);

  ASSERT_TRUE(doc->UpdateDeviceFrom61850Model(*d, false));
  // Status object, A, B and C: the missing A stays until the user confirms, and the model's c is
  // not added because it equals C when case is ignored.
  ASSERT_EQ(d->GetObjectCount(), 4);
  EXPECT_EQ(d->GetObject(0)->GetChangeMark(), 9);
  // The marks tell the outcome for each object: 3 is missing in the model, 2 is present in both, 1
  // is new. The status object takes no part and keeps its 9.
  EXPECT_EQ(d->GetObject(1)->GetChangeMark(), 3);
  Objekt* b = d->GetObject(2);
  EXPECT_EQ(b->GetChangeMark(), 2);
  // The model calls B "Breaker", but a comment already in the document wins over the one from the
  // model.
  EXPECT_EQ(b->GetComment(), "Kept comment");
  EXPECT_EQ(b->GetType(), Objekt::kTypeDI);
  Objekt* c = d->GetObject(3);
  EXPECT_EQ(c->Get61850Ref(), "C");
  EXPECT_EQ(c->GetChangeMark(), 1);
  EXPECT_EQ(c->GetAddressUp(), 12);
  EXPECT_EQ(c->GetType(), Objekt::kTypeAI);
  EXPECT_EQ(c->GetSubType(), 1);
  EXPECT_EQ(c->GetSubTypeDown(), 2);
  EXPECT_EQ(c->GetComment(), "Current");
  // The new analogue object is kept out of both logs from the start. B was there before and keeps
  // its own log settings.
  EXPECT_EQ(c->GetNoMainLog(), 1);
  EXPECT_EQ(c->GetNoCsvLog(), 1);
  EXPECT_EQ(b->GetNoMainLog(), 0);
  EXPECT_EQ(d->PendingChanges, 1);

  // The user confirms: the missing ones go.
  EXPECT_EQ(doc->DeleteMarkedObjects(3), 1);
  EXPECT_EQ(d->GetObject(1), b);

  Device* unlinked = AddDevice(13, 1);
  EXPECT_FALSE(doc->UpdateDeviceFrom61850Model(*unlinked, false));
}

TEST_F(Editing, ImportingAModelAddsAPortAndADevicePerIedWithObjects) {
  T61850Data* model = doc->Get61850List()->Add(MakeModel());
  doc->InsertPortsSilent(nullptr, -1, 1)->SetProtocol(1);
  doc->AddDevicesFrom61850Model(*model);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(doc->GetPrtCount(), 2);
  ASSERT_EQ(doc->GetDevCount(), 1);  // the IED without objects gives nothing
  Port* p = doc->Ports().GetItem(1);
  EXPECT_EQ(p->GetProtocol(), 13);
  EXPECT_EQ(p->GetComment(), "BAY1");
  EXPECT_EQ(p->GetCommunicationMode(), 3);
  EXPECT_EQ(TcpIpConfGetIP(p->GetTcpIp()), "10.0.0.7");
  EXPECT_EQ(TcpIpConfGetPort(p->GetTcpIp()), 7001);
  Device* d = doc->GetDev(0);
  EXPECT_EQ(d->GetComment(), "BAY1");
  EXPECT_EQ(d->GetStatusObject()->GetComment(), "BAY1");
  // The existing port 0 is left alone and the device goes on the port made for its IED.
  EXPECT_EQ(d->PortIndex, 1);
  EXPECT_EQ(d->Filter().IEDName, "BAY1");
  EXPECT_EQ(d->Filter().FileName, "/scl/Bay.icd");
  ASSERT_EQ(d->GetObjectCount(), 3);
  EXPECT_EQ(d->GetObject(1)->GetChangeMark(), 1);
  EXPECT_TRUE(sent.empty());  // the import runs silently

  // Importing again finds the device and merges into it.
  TFastStringList<TIEDItem*> ieds;
  ieds.AddObject("BAY1", model->FindIED("BAY1"));
  doc->AddDevicesFromIEDs(ieds);
  EXPECT_EQ(doc->GetPrtCount(), 2);
  EXPECT_EQ(doc->GetDevCount(), 1);
  // Mark 2 instead of 1: the second import recognises the objects as present in both, and no
  // second port or device is made.
  EXPECT_EQ(d->GetObject(1)->GetChangeMark(), 2);
}

// What a merge takes must read back whole: at the object limit the new objects stay out, and an
// IED that finds no room for its port or device gets neither; both are told.
TEST_F(Editing, ImportingAModelStopsAtTheLimitsAndTellsWhatItLeftOut) {
  T61850Data* model = doc->Get61850List()->Add(MakeModel());
  // Room for BAY1's device with its status object and one of its two objects.
  Device* full = AddDevice(1, 0);
  // Leaves room for exactly two objects. The imported device needs one for its status object, B
  // takes the other and C is left out, which is the 1 reported below.
  doc->InsertObjectsSilent(full->Index, nullptr, -1,
                           doc->GetObjectLimit() - doc->GetTotalObjectCount() - 2);
  T61850MergeLeftOut leftOut;
  doc->AddDevicesFrom61850Model(*model, &leftOut);
  EXPECT_EQ(doc->GetDevCount(), 2);
  EXPECT_EQ(doc->GetTotalObjectCount(), doc->GetObjectLimit());
  EXPECT_EQ(leftOut.Objects, 1);
  // An IED whose device was created is not listed here, even if some of its objects found no room.
  EXPECT_TRUE(leftOut.IEDs.empty());

  // Frees the two objects again, so that in the second import only the lack of a port stands in
  // the way.
  doc->DeleteDevices(1, 1);
  doc->InsertPortsSilent(nullptr, -1, doc->GetPortLimit() - doc->GetPrtCount());
  const int ports = doc->GetPrtCount();
  T61850MergeLeftOut noRoom;
  doc->AddDevicesFrom61850Model(*model, &noRoom);
  EXPECT_EQ(noRoom.IEDs, std::vector<std::string>{"BAY1"});
  EXPECT_EQ(doc->GetPrtCount(), ports);
  EXPECT_EQ(doc->GetDevCount(), 1);
}

TEST_F(Editing, ComparingReferences) {
  Device* d = AddDevice(13, 5);
  // The first text goes to the status object. Empty and blank references are skipped and A, a and
  // A count as one, which leaves A and B and so a count of 2.
  const char* refs[] = {"", "A", "a", " ", "B", "A"};
  for (int i = 0; i < 6; ++i) d->GetObject(i)->Set61850Ref(refs[i]);
  TFastStringList<> list;
  list.Add("C");
  list.Add("A");
  int count = -1, missingInDevice = -1, missingInList = -1;
  doc->CompareDeviceReferences(*d, list, count, missingInDevice, missingInList);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(missingInList, 1);    // B
  EXPECT_EQ(missingInDevice, 1);  // C
  // The comparison needs a sorted list and throws on any other. The count is reset before that
  // check, so a caller that catches the exception finds 0 and not the 2 of the run before.
  TFastStringList<> unsorted(false);
  unsorted.Add("A");
  EXPECT_THROW(doc->CompareDeviceReferences(*d, unsorted, count, missingInDevice, missingInList),
               EAssertionFailed);
  EXPECT_EQ(count, 0);
}

// --- rewrites ---------------------------------------------------------------------------------

TEST_F(Editing, ReferenceAddressesAreSharedByEqualReferences) {
  struct Case {
    int protocol;
    bool status;
    std::vector<std::string> refs;
    std::vector<uint32_t> addresses;
  };
  const Case cases[] = {
      {13, false, {"X", "Y", "X"}, {1, 2, 1}},
      {13, true, {"", "X", "Y", "X", "x", ""}, {1, 2, 3, 2, 5, 6}},
      {9, false, {"X", "X"}, {1, 1}},
      {1, false, {"X", "X"}, {77, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    Use(MakeDoc("KXF"));
    // AddDevice already gives a status object as object 0, so one less is asked for to match the
    // number of references.
    Device* d = AddDevice(c.protocol, static_cast<int>(c.refs.size()) - 1);
    d->SetHasStatusObject(c.status);
    for (size_t i = 0; i < c.refs.size(); ++i) {
      d->GetObject(static_cast<int>(i))->Set61850Ref(c.refs[i]);
      d->GetObject(static_cast<int>(i))->SetObjAddrDown(77);
    }
    doc->AssignReferenceAddresses();
    std::vector<uint32_t> got;
    d->Objects().ForEach([&](Objekt* o) { got.push_back(o->GetObjAddrDown()); });
    EXPECT_EQ(got, c.addresses);
  }
}

TEST_F(Editing, LogFlagsAreUpgradedForFilesBeforeBuild2023) {
  struct Case {
    uint8_t flag;
    const char* version;  // none: no history
    bool upgraded;
  };
  // The last number of the version decides: 2023 is new enough, 2022 is not. A missing history or
  // a version that cannot be read counts as old. Flag 0 rules the upgrade out whatever the
  // version.
  const Case cases[] = {{1, "1.5.0.2038", false}, {1, "1.5.0.2023", false},
                        {1, "1.5.0.2022", true},  {1, nullptr, true},
                        {1, "1.5.beta", true},    {0, "1.5.0.2022", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "no history");
    Use(MakeDoc("KXF"));
    Device* d = AddDevice(1, 3);
    d->GetObject(1)->SetType(Objekt::kTypeAI);
    d->GetObject(2)->SetType(Objekt::kTypeCN);
    if (c.version != nullptr) {
      auto entry = std::make_unique<TFileSaveHistoryDataElem>();
      entry->Time = "2024-01-01T00:00:00";
      entry->ProgramVersion = c.version;
      doc->SaveHistory().AddEntry(std::move(entry));
    }
    doc->LogFlagUpgrade = c.flag;
    doc->UpgradeLogFlags();
    for (int i = 0; i < 4; ++i) {
      // Only the AI and CN objects change. The status object at 0 and object 3, left at its
      // default type, keep their log flags in every case.
      bool expected = c.upgraded && (i == 1 || i == 2);
      EXPECT_EQ(d->GetObject(i)->GetNoCsvLog(), expected ? 1 : 0) << i;
      EXPECT_EQ(d->GetObject(i)->GetNoMainLog(), expected ? 1 : 0) << i;
    }
  }
}

// Reads object 1 of each device as a sample, so every device needs at least one object besides its
// status object.
std::vector<std::string> ForbiddenTexts(TKXSetupData& doc) {
  std::vector<std::string> texts;
  doc.Devices().ForEach(
      [&](Device* d) { texts.push_back(d->GetObject(1)->ForbPorts().GetRangeText()); });
  return texts;
}

TEST_F(Editing, ForbiddenPortsInBulkFollowTheDeviceRange) {
  for (int i = 0; i < 3; ++i) AddDevice(1, 1);
  // The first text lists ports and the second devices, both counted from 1. Devices 4 and 5 do not
  // exist and are ignored, so only the second and third are changed.
  doc->AddForbiddenPortsToDevices("1..3", "2..5");
  EXPECT_EQ(ForbiddenTexts(*doc), (std::vector<std::string>{"", "1..3", "1..3"}));
  // The status object is included, unlike in deletions and marks.
  EXPECT_EQ(doc->GetDev(1)->GetObject(0)->ForbPorts().Contains(2), true);
  doc->RemoveForbiddenPortsFromDevices("2", "3");
  EXPECT_EQ(ForbiddenTexts(*doc), (std::vector<std::string>{"", "1..3", "1,3"}));
  // Setting replaces the list where adding extends it: the third device goes from 1,3 to 7 alone.
  doc->SetForbiddenPortsOfDevices("7", "1,3");
  EXPECT_EQ(ForbiddenTexts(*doc), (std::vector<std::string>{"7", "1..3", "7"}));
  // Only as many numbers of the range as there are devices are looked at.
  doc->SetForbiddenPortsOfDevices("9", "3,10000,20000");
  EXPECT_EQ(ForbiddenTexts(*doc), (std::vector<std::string>{"7", "1..3", "9"}));
}

// Besides device and formula objects, the ports reach the objects built into the product, and
// which of those are reached depends on the model. KXD covers both QJ sets, QJN only set 0, KXQ
// the I/O module and KXF none of them.
TEST(EditingDefaults, ForbiddenPortsForAllReachTheOnBoardObjectsOfTheProduct) {
  struct Case {
    const char* code;
    bool qjDevices;
    bool qjList;
    bool ioModule;
  };
  for (const Case& c : {Case{"KXD", true, true, false}, Case{"QJN", false, true, false},
                        Case{"KXQ", false, false, true}, Case{"KXF", false, false, false}}) {
    SCOPED_TRACE(c.code);
    auto doc = MakeDoc(c.code);
    doc->InsertDevicesSilent(nullptr, false, -1, 1);
    doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
    doc->AddForbiddenPortsToAll("4");
    EXPECT_TRUE(doc->GetObj(0, 0)->ForbPorts().Contains(4));
    EXPECT_TRUE(doc->GetFrmObj(0)->ForbPorts().Contains(4));
    EXPECT_EQ(doc->GetQJModuleObject(1, 0)->ForbPorts().Contains(4), c.qjDevices);
    EXPECT_EQ(doc->GetQJModuleObject(0, 0)->ForbPorts().Contains(4), c.qjList);
    EXPECT_EQ(doc->GetIoModule().GetDI(0)->ForbPorts().Contains(4), c.ioModule);
  }
}

}  // namespace
}  // namespace qor
