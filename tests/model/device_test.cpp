/*
 * Exercises Device against a small in-memory owner that supplies ports, product settings and the
 * name and address registries. A device finds its protocol through its port index and the owner,
 * so a test can move one device between protocols by changing PortIndex. Device names and the
 * objects' upward addresses are counted in the owner's registries, and several tests read those
 * counts to see that copying, deleting, resetting and destruction register and release as they
 * must. Object searches use sorted views, which the tests rebuild after changing a key.
 */
#include "model/device.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/product_conf.h"
#include "model/containers.h"
#include "model/port.h"
#include "model/setup_owner.h"

namespace qor {
namespace {

// A configuration reduced to what devices ask of it.
class Owner : public TKXSetupOwner {
 public:
  Owner() {
    product.SetProductCode("KXF");
    virtualPort.SetProtocol(22);
  }
  // Devices go first, while the ports and the registries they release their names and addresses in
  // still exist.
  ~Owner() override {
    devices.clear();
    ports.clear();
  }

  // Ports are numbered from 0 in the order they are added, which is the number a test passes as
  // portIndex. The returned pointer stays valid when the vector grows, since the port lives on the
  // heap.
  Port* AddPort(uint8_t Protocol) {
    ports.push_back(std::make_unique<Port>());
    ports.back()->SetProtocol(Protocol);
    return ports.back().get();
  }
  Device* AddDevice(int portIndex) {
    devices.push_back(std::make_unique<Device>());
    Device* d = devices.back().get();
    // Without the owner the device could reach neither its port nor the registries.
    d->SetOwner(this);
    d->PortIndex = portIndex;
    return d;
  }

  TCountClass& AddressCounter() override { return counter; }
  int GetModelGeneration() const override { return 5; }
  const TProductConfSettings& ProductSettings() const override { return product; }
  TUniqueStringList& PortNames() override { return portNames; }
  TUniqueStringList& DeviceNames() override { return deviceNames; }
  Port* GetPrt(int index) override {
    // Index 102 selects the virtual port. Any other index without a port yields one shared,
    // unconfigured port, so callers get a usable pointer in every case.
    if (index == 102) return &virtualPort;
    if (index >= 0 && index < static_cast<int>(ports.size())) {
      return ports[static_cast<size_t>(index)].get();
    }
    return &outOfRange;
  }
  int IndexOfPort(const Port* port) const override {
    for (size_t i = 0; i < ports.size(); ++i) {
      // Ports are compared by identity, so the virtual port and the out-of-range port both give
      // -1.
      if (ports[i].get() == port) return static_cast<int>(i);
    }
    return -1;
  }
  bool IsVirtualPort(const Port* port) const override { return port == &virtualPort; }
  int GetDeviceCount() const override { return static_cast<int>(devices.size()); }
  Device* GetDev(int index) override { return devices.at(static_cast<size_t>(index)).get(); }
  void SetTimeTagKindOfPortDevices(int, int) override {}
  T61850DataList* Get61850List() override { return descriptions; }
  std::string GetLinuxChatFileText() override { return {}; }
  void SetLinuxChatFileText(std::string_view) override {}
  std::string GetInterfaceIP(std::string_view) override { return {}; }

  TCountClass counter;
  TUniqueStringList portNames;
  TUniqueStringList deviceNames;
  TProductConfSettings product;
  VirtualPrt virtualPort;
  Port outOfRange;
  std::vector<std::unique_ptr<Port>> ports;
  std::vector<std::unique_ptr<Device>> devices;
  T61850DataList* descriptions = nullptr;
};

TEST(Device, ProtocolComesFromThePortByIndex) {
  Owner owner;
  owner.AddPort(3);
  Device* onPort = owner.AddDevice(0);
  Device* onVirtual = owner.AddDevice(102);
  Device* beyond = owner.AddDevice(7);
  EXPECT_EQ(onPort->GetProtocol(), 3);
  EXPECT_EQ(onVirtual->GetProtocol(), 22);
  EXPECT_TRUE(onVirtual->IsOnVirtualPort());
  EXPECT_EQ(beyond->GetProtocol(), 0);  // the out-of-range template
  // With no owner there is no port to ask: the protocol reads as 22, the same as on the virtual
  // port, and the sub-version as 99 with no text.
  Device detached;
  EXPECT_EQ(detached.GetProtocol(), 22);
  EXPECT_EQ(detached.GetProtocolSubVersion(), 99);
  EXPECT_EQ(detached.GetProtocolSubVersionText(), "");
}

TEST(Device, SubVersionAndCauseOfTransmissionFollowThePort) {
  Owner owner;
  owner.AddPort(1);
  owner.AddPort(3);
  Device* iec = owner.AddDevice(0);
  iec->SetProtocolSubVersionFlags(0x0087);
  EXPECT_EQ(iec->GetProtocolSubVersionText(), "104 (CI)");
  EXPECT_EQ(iec->GetProtocolSubVersion(), 3);
  EXPECT_TRUE(iec->IsIEC101or104());
  iec->SetCauseOfTransmissionLength(2);
  EXPECT_EQ(iec->GetCauseOfTransmissionLength(), 1);  // 104: always 1
  // The length of 2 was stored although 104 reported 1, so it shows again once the variant is no
  // longer 104.
  iec->SetProtocolSubVersionFlags(0x0001);
  EXPECT_EQ(iec->GetCauseOfTransmissionLength(), 2);

  iec->PortIndex = 1;
  iec->SetProtocolSubVersionFlags(0x0087);
  // The same word is invalid on the protocol 3 port. The 99 has to be read before the text,
  // because GetProtocolSubVersionText clears the word to 0, which is a valid variant there.
  EXPECT_EQ(iec->GetProtocolSubVersion(), 99);
  EXPECT_EQ(iec->GetProtocolSubVersionText(), "STD");
  EXPECT_EQ(iec->GetProtocolSubVersionFlags(), 0);
  EXPECT_FALSE(iec->IsIEC101or104());
}

TEST(Device, DefaultsAddressesAndInvertedFlags) {
  Device d;
  EXPECT_EQ(d.GetLinkaddrText(), "0");
  EXPECT_EQ(d.TimeSyncInterval, 30);
  EXPECT_EQ(d.ASDUtransfer, -1);
  EXPECT_EQ(d.GetStoredCauseOfTransmissionLength(), 1);
  EXPECT_EQ(d.Linkaddrlen, 1);
  EXPECT_FALSE(d.GetMinuteTimeSync());
  EXPECT_FALSE(d.GetTimeSyncForward());
  d.SetMinuteTimeSync(true);
  // Setting the option to true stores 1 in this field, so read it through GetMinuteTimeSync rather
  // than by its name.
  EXPECT_EQ(d.MinuteTimeSyncOff, 1);

  d.SetLinkaddrText("meter-7");
  EXPECT_EQ(d.GetLinkaddrText(), "meter-7");
  // A link address that is not a number is kept as text and reads as 0 in numeric form.
  EXPECT_EQ(d.GetLinkaddr(), 0);
  d.SetLinkaddr(300);
  EXPECT_EQ(d.GetLinkaddrText(), "300");
  // The byte form keeps only the low eight bits: 300 becomes 44.
  EXPECT_EQ(d.GetLinkaddrByte(), 300 & 0xFF);
  d.SetASDUaddrText("12");
  EXPECT_EQ(d.GetASDUaddr(), 12);

  T61850RCItem* rc = d.ReportControls().AddItem();
  rc->RptID = "r";
  Device copy(&d);
  EXPECT_EQ(copy.GetLinkaddrText(), "300");
  EXPECT_EQ(copy.ReportControls().Count(), 1);
  EXPECT_EQ(copy.MinuteTimeSyncOff, 1);
  EXPECT_EQ(copy.GetObjectCount(), 0);
}

TEST(Device, ResetAndAssignTreatEverySettingButSpareIndexPortAndObjects) {
  Owner owner;
  owner.AddPort(1);
  owner.AddPort(1);
  Device* source = owner.AddDevice(1);
  source->Index = 3;
  source->SubVersion.SetIecVariant(1);
  source->SubVersion.Transport = 2;
  source->PendingChanges = 1;
  source->SetCauseOfTransmissionLength(2);
  source->SetMinuteTimeSync(true);
  source->SetTimeSyncForward(true);
  source->SetTimeSyncInterval(60);
  source->Linkaddrlen = 2;
  source->ASDUaddrlen = 2;
  source->Objectaddrlen = 3;
  source->ReplaceEventhrs = 1;
  source->ASDUtransfer = 4;
  source->Takeover = 1;
  source->SignalBlocking = 77;
  source->ForwardGI = 1;
  source->ObjectsEdited = 1;
  source->InUse = 1;
  source->Spare = 9;
  source->SetLinkaddrText("meter-7");
  source->SetASDUaddr(12);
  source->SetHasStatusObject(true);
  source->ReportControls().AddItem()->RptID = "r";
  source->SetComment("Feeder");
  // The source needs objects of its own, or the object count of 0 expected in the copy would prove
  // nothing.
  source->InsertObjects(nullptr, -1, 2);

  // One table serves both outcomes: the values set on the source when copied is true, the defaults
  // when it is false. A new setting needs a non-default value above and a line here, so that both
  // copying and resetting are covered.
  auto check = [](Device& d, bool copied) {
    EXPECT_EQ(d.SubVersion.GetIecVariant(), copied ? 1 : 0);
    EXPECT_EQ(d.SubVersion.Transport, copied ? 2 : 0);
    EXPECT_EQ(d.PendingChanges, copied ? 1 : 0);
    EXPECT_EQ(d.GetStoredCauseOfTransmissionLength(), copied ? 2 : 1);
    EXPECT_EQ(d.GetMinuteTimeSync(), copied);
    EXPECT_EQ(d.GetTimeSyncForward(), copied);
    EXPECT_EQ(d.GetTimeSyncInterval(), copied ? 60 : 30);
    EXPECT_EQ(d.Linkaddrlen, copied ? 2 : 1);
    EXPECT_EQ(d.ASDUaddrlen, copied ? 2 : 1);
    EXPECT_EQ(d.Objectaddrlen, copied ? 3 : 1);
    EXPECT_EQ(d.ReplaceEventhrs, copied ? 1 : 0);
    EXPECT_EQ(d.ASDUtransfer, copied ? 4 : -1);
    EXPECT_EQ(d.PortIndex, copied ? 1 : 0);
    EXPECT_EQ(d.Takeover, copied ? 1 : 0);
    EXPECT_EQ(d.SignalBlocking, copied ? 77 : 0);
    EXPECT_EQ(d.ForwardGI, copied ? 1 : 0);
    EXPECT_EQ(d.ObjectsEdited, copied ? 1 : 0);
    EXPECT_EQ(d.GetInUse(), copied);
    EXPECT_EQ(d.GetLinkaddrText(), copied ? "meter-7" : "0");
    EXPECT_EQ(d.GetASDUaddr(), copied ? 12 : 0);
    EXPECT_EQ(d.GetASDUaddrText(), copied ? "12" : "0");
    EXPECT_EQ(d.HasStatusObject(), copied);
    EXPECT_EQ(d.ReportControls().Count(), copied ? 1 : 0);
    EXPECT_EQ(d.GetComment(), copied ? "Feeder" : "");
    // Never copied: the spare byte, the position and the objects.
    EXPECT_EQ(d.Spare, 0);
    EXPECT_EQ(d.Index, 0);
    EXPECT_EQ(d.GetObjectCount(), 0);
  };
  Device copy(source);
  check(copy, true);
  EXPECT_EQ(copy.GetOwner(), &owner);
  // The copy takes over the owner and so registers the name a second time.
  EXPECT_EQ(owner.deviceNames.Find("Feeder")->GetCount(), 2);

  copy.ResetDefaults();
  check(copy, false);
  // Resetting detaches the device from its owner, but the name must be released first, so the
  // count falls back to 1.
  EXPECT_EQ(copy.GetOwner(), nullptr);
  EXPECT_EQ(owner.deviceNames.Find("Feeder")->GetCount(), 1);
  source->ResetDefaults();
  EXPECT_EQ(source->Spare, 0);
  // Unlike Spare, the position in the list survives a reset.
  EXPECT_EQ(source->Index, 3);
}

TEST(Device, ObjectsTakeOwnerAndDeviceAndLeaveNoRegistration) {
  Owner owner;
  owner.AddPort(1);
  Device* d = owner.AddDevice(0);
  auto tmpl = Objekt::Create(nullptr, false);
  tmpl->SetAddressUp(100);
  // The start of -5 is accepted on an empty device, and the result is the last of the new objects,
  // not the first.
  Objekt* last = d->InsertObjects(tmpl.get(), -5, 3);
  ASSERT_EQ(d->GetObjectCount(), 3);
  EXPECT_EQ(last, d->GetObject(2));
  EXPECT_EQ(last->Index, 2);
  EXPECT_EQ(last->GetOwner(), &owner);
  EXPECT_EQ(last->GetDevice(), d);
  ASSERT_NE(owner.counter.Find(100), nullptr);
  // Only the three inserted copies are counted; the template has no owner and adds nothing.
  EXPECT_EQ(owner.counter.Find(100)->GetCount(), 3);
  EXPECT_EQ(d->InsertObjects(nullptr, 0, 0), nullptr);

  // Object 0 becomes the status object, so two of the three uses of address 100 remain in the
  // device's own counts.
  d->SetHasStatusObject(true);
  EXPECT_EQ(d->CountAddressUpUses(100), 2);  // the status object is not counted
  EXPECT_EQ(d->CountObjectsWithAddressUp(), 2);
  EXPECT_EQ(d->GetStatusObject(), d->GetObject(0));

  // The lower limit of 1 moves the start from 0 to 1, and the count of 10 shrinks to the two
  // objects left from there.
  EXPECT_EQ(d->DeleteObjectsAt(0, 10, 1), 2);  // the status object stays
  EXPECT_EQ(d->GetObjectCount(), 1);
  EXPECT_EQ(d->DeleteObjectsAt(0, 1, 1), 0);
  // The registry still counts the status object, although CountAddressUpUses leaves it out.
  EXPECT_EQ(owner.counter.Find(100)->GetCount(), 1);
  owner.devices.clear();
  const TIntPair* pair = owner.counter.Find(100);
  // Both outcomes are accepted: the entry may be gone, or may remain with a count of 0.
  EXPECT_TRUE(pair == nullptr || pair->GetCount() == 0);
}

TEST(Device, DeleteObjectsClampsStartAndCount) {
  struct Case {
    int start, count, minIndex, deleted, left;
  };
  // Each case starts with five objects. Starts of -1 and 9 remove just one of the three asked for,
  // which fits a start at the last index, 4. With a limit of 2, start 0 moves to 2 and objects 2
  // to 4 go; a limit of 5 lies past the end, so nothing is deleted.
  const Case cases[] = {
      {2, 2, 0, 2, 3}, {-1, 3, 0, 1, 4}, {9, 3, 0, 1, 4}, {0, 9, 2, 3, 2}, {0, 1, 5, 0, 5},
  };
  for (const auto& c : cases) {
    Device d;
    d.InsertObjects(nullptr, 0, 5);
    EXPECT_EQ(d.DeleteObjectsAt(c.start, c.count, c.minIndex), c.deleted) << c.start;
    EXPECT_EQ(d.GetObjectCount(), c.left) << c.start;
  }
}

TEST(Device, NameRegistrationIsReleased) {
  Owner owner;
  Device* a = owner.AddDevice(0);
  Device* b = owner.AddDevice(0);
  a->SetComment("Feeder 1");
  b->SetComment("Feeder1");
  // The two spellings differ only by a space and share one registry entry.
  EXPECT_EQ(a->GetNameEntry()->GetCount(), 2);
  b->SetComment("Feeder 2");
  EXPECT_EQ(a->GetNameEntry()->GetCount(), 1);
  owner.devices.pop_back();  // destroying a device releases its name
  a->SetComment("Feeder 2");
  // A count of 1 shows that the destroyed device no longer holds this name.
  EXPECT_EQ(a->GetNameEntry()->GetCount(), 1);
  a->ResetDefaults();
  // Releasing the last use removes the entry itself, so the search finds nothing.
  EXPECT_EQ(owner.deviceNames.Find("Feeder 2"), nullptr);
}

TEST(Device, DuplicatesByDownwardAddressOrReference) {
  Owner owner;
  owner.AddPort(1);
  owner.AddPort(13);
  Device* d = owner.AddDevice(0);
  d->InsertObjects(nullptr, 0, 5);
  for (int i : {0, 1, 3}) d->GetObject(i)->SetObjAddrDown(7);
  d->GetObject(2)->SetObjAddrDown(8);
  d->MarkDuplicates();
  std::vector<int> marks;
  for (int i = 0; i < 5; ++i) marks.push_back(d->GetObject(i)->GetDuplicateMark());
  // Objects 0, 1 and 3 share address 7, yet object 0 stays unmarked while 1 and 3 are marked.
  // Object 2 has an address of its own.
  EXPECT_EQ(marks, (std::vector<int>{0, 1, 0, 1, 0}));

  d->PortIndex = 1;  // IEC 61850 client: the reference is the key
  d->GetObject(2)->Set61850Ref("LD0/GGIO1.Ind1");
  d->GetObject(4)->Set61850Ref("LD0/GGIO1.Ind1");
  d->GetObject(3)->Set61850Ref("ld0/GGIO1.Ind1");
  d->MarkDuplicates();
  marks.clear();
  for (int i = 0; i < 5; ++i) marks.push_back(d->GetObject(i)->GetDuplicateMark());
  // The new run also clears the earlier marks on objects 1 and 3. Objects 2 and 4 share a
  // reference and are both marked; the reference of object 3 differs only in case and does not
  // match.
  EXPECT_EQ(marks, (std::vector<int>{0, 0, 1, 0, 1}));
}

TEST(Device, SortedViewsFindMatchingObjects) {
  Owner owner;
  owner.AddPort(1);
  owner.AddPort(11);
  Device* d = owner.AddDevice(0);
  d->InsertObjects(nullptr, 0, 4);
  for (int i = 0; i < 4; ++i) {
    // Downward addresses alternate 10, 11, 10, 11, and object 3 gets upward address 0. Address 10
    // therefore finds two objects, but 11 finds only object 1.
    d->GetObject(i)->SetObjAddrDown(10 + i % 2);
    d->GetObject(i)->SetAddressUp(i == 3 ? 0 : 100 + i);
  }
  d->RebuildObjectIndex();
  auto probe = Objekt::Create(nullptr, false);
  probe->SetObjAddrDown(10);
  std::vector<Objekt*> found;
  EXPECT_TRUE(d->FindMatchingObjects(*probe, found));
  EXPECT_EQ(found.size(), 2u);
  probe->SetObjAddrDown(11);
  EXPECT_TRUE(d->FindMatchingObjects(*probe, found));
  EXPECT_EQ(found.size(), 1u);  // object 3 has no upward address

  d->PortIndex = 1;  // SPA-Bus: the category is part of the key
  d->GetObject(0)->SetSubTypeDown('I');
  d->GetObject(2)->SetSubTypeDown('O');
  // Port and categories changed, so the views must be sorted again before the next search. Both
  // candidates have address 10, and category O leaves only object 2.
  d->RebuildObjectIndex();
  probe->SetObjAddrDown(10);
  probe->SetSubTypeDown('O');
  EXPECT_TRUE(d->FindMatchingObjects(*probe, found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], d->GetObject(2));
}

TEST(Device, FilterThatCannotBeLoadedStaysUnlinked) {
  Owner owner;
  T61850DataList list;
  list.SetCacheFolder(::testing::TempDir());
  list.SetXmlBackend(xml_msdom);
  owner.descriptions = &list;
  Device* d = owner.AddDevice(0);
  d->Get61850Filter().FromText("/nonexistent/station.scd->IED1-><ALL>");
  // Reading the filter may try to load its file. A failure must leave it unresolved without
  // throwing, and the IED name parsed from the text must survive.
  T61850Filter* filter = nullptr;
  EXPECT_NO_THROW(filter = &d->Get61850Filter());
  EXPECT_FALSE(filter->IsResolved());
  EXPECT_EQ(filter->IEDName, "IED1");
}

TEST(Device, DeletedObjectsLeaveTheSortedViews) {
  Owner owner;
  owner.AddPort(1);
  Device* d = owner.AddDevice(0);
  d->InsertObjects(nullptr, 0, 4);
  for (int i = 0; i < 4; ++i) {
    d->GetObject(i)->SetObjAddrDown(10);
    d->GetObject(i)->SetAddressUp(100 + i);
  }
  d->RebuildObjectIndex();
  // This deletion happens after the views were built, and the search below runs before they are
  // rebuilt. Its result is not checked, only that the views hold no pointer to the freed object.
  d->DeleteObjectsAt(2, 1, 1);
  auto probe = Objekt::Create(nullptr, false);
  probe->SetObjAddrDown(10);
  std::vector<Objekt*> found;
  d->FindMatchingObjects(*probe, found);  // must not touch the deleted object
  d->RebuildObjectIndex();
  EXPECT_TRUE(d->FindMatchingObjects(*probe, found));
  EXPECT_EQ(found.size(), 3u);
}

TEST(DeviceList, InUseQueries) {
  TKXDeviceListC list;
  std::vector<std::unique_ptr<Device>> store;
  for (bool inUse : {false, true, true}) {
    store.push_back(std::make_unique<Device>());
    store.back()->SetInUse(inUse);
    // The list gets bare pointers, while the store keeps ownership of the devices.
    list.AddBorrowed(store.back().get());
  }
  EXPECT_EQ(list.CountInUse(), 2);
  EXPECT_EQ(list.GetFirstInUse(), store[1].get());
}

}  // namespace
}  // namespace qor
