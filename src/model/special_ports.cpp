/*
 * Builds port and device pairs from the configuration's templates and lends them to its port and
 * device lists. The own port and device live as long as the object that holds them, while the
 * current ones are either those or user items adopted from the lists. AssignDevice and
 * SetCurrentPort make user items current, and AssignDevice also copies their objects onto the own
 * ones; Remove, Forget and CopyFromTemplates lead back. The I/O module lays out its objects by
 * position, so its getters, copying and adoption rest on the counts that Build sets.
 */
#include "model/special_ports.h"

#include <algorithm>
#include <vector>

#include "foundation/constants.h"
#include "model/base_types.h"
#include "model/setup_data.h"

namespace qor {

// =============================================================================================
// TSpecialPort

TSpecialPort::TSpecialPort(TKXSetupBaseData& Config)
    : FConfig(Config),
      FOwnPort(std::make_unique<SpecialPrt>()),
      FOwnDevice(std::make_unique<SpecialDev>()) {
  // A plain starting state; the constructors of the derived classes replace it with port template
  // 4 through Reset or Build.
  CopyFromTemplates(0, 0);
}

TSpecialPort::~TSpecialPort() = default;

void TSpecialPort::CopyFromTemplates(int PortTemplate, int DeviceTemplate) {
  // In place: the own port and device may stand in the lists while a file is written.
  FOwnPort->ResetDefaults();
  // A template that does not exist leaves the defaults set just before. The owner is set after the
  // copy, so it is this configuration whatever the template carried.
  if (const Port* t = FConfig.GetPortTemplate(PortTemplate)) FOwnPort->Assign(*t);
  FOwnPort->SetOwner(&FConfig);
  FOwnDevice->ResetDefaults();
  if (const Device* t = FConfig.GetDeviceTemplate(DeviceTemplate)) FOwnDevice->Assign(*t);
  FOwnDevice->SetOwner(&FConfig);
  FPort = FOwnPort.get();
  FDevice = FOwnDevice.get();
}

bool TSpecialPort::Add() {
  TKXPortList& ports = FConfig.Ports();
  TKXDeviceList& devices = FConfig.Devices();
  // Both indexes are kept so that a failed device insertion can put them back.
  const int portIndex = FOwnPort->Index;
  const int32_t devicePortIndex = FOwnDevice->PortIndex;
  const bool portAdded = ports.IndexOf(FOwnPort.get()) < 0;
  if (portAdded) {
    ports.AddBorrowed(FOwnPort.get());
    ports.Renumber();
  }
  // Refreshed even when the port was already listed, since its position may have changed since the
  // last call.
  FOwnDevice->PortIndex = ports.IndexOf(FOwnPort.get());
  if (devices.IndexOf(FOwnDevice.get()) >= 0) return portAdded;
  try {
    devices.AddBorrowed(FOwnDevice.get());
  } catch (...) {
    // Both enter or neither does.
    FOwnDevice->PortIndex = devicePortIndex;
    // A port that stood in the list before this call stays there; only one added above is taken
    // out again.
    if (portAdded) {
      ports.Extract(FOwnPort.get());
      FOwnPort->Index = portIndex;
    }
    throw;
  }
  devices.Renumber();
  return true;
}

SpecialPrt* TSpecialPort::Remove() {
  // Outside the lists the own device sits on the virtual port, the same state Reset and Build
  // leave it in.
  FOwnDevice->PortIndex = kVirtualPortIndex;
  TKXDeviceList& devices = FConfig.Devices();
  TKXPortList& ports = FConfig.Ports();

  // An adopted item belonged to its list and comes out of it for this object to free; the own
  // ones were borrowed and come out empty.
  std::unique_ptr<Device> extractedDevice;
  if (devices.IndexOf(FDevice) >= 0) {
    // Held until the end of the method, because FDevice still points to it and its Index is
    // written below.
    extractedDevice = devices.Extract(FDevice);
    devices.Renumber();
  }
  FDevice->Index = 0;

  std::unique_ptr<Port> extractedPort;
  // Read before the extraction, which loses the position that the shift of the device indexes
  // needs.
  int portPosition = ports.IndexOf(FPort);
  if (portPosition >= 0) {
    extractedPort = ports.Extract(FPort);
    ports.Renumber();
    // The ports behind the removed one moved down by one: their devices follow them.
    auto follow = [portPosition](int32_t& index) {
      // With the port at position 2 removed, index 5 becomes 4 and 1 stays. The virtual port's
      // index is a fixed marker, not a position, so it must not shift.
      if (index > portPosition && index != kVirtualPortIndex) --index;
    };
    devices.ForEach([&](Device* dev) {
      follow(dev->PortIndex);
      follow(dev->ASDUtransfer);
    });
  }
  FPort->Index = 0;

  // The current pointers are turned to the own items before the adopted ones are freed, so they
  // never point to a destroyed object.
  FDevice = FOwnDevice.get();
  extractedDevice.reset();
  FPort = FOwnPort.get();
  extractedPort.reset();
  return FOwnPort.get();
}

void TSpecialPort::AssignDevice(Device* Dev) {
  if (Dev == nullptr || Dev == FOwnDevice.get()) return;
  FDevice = Dev;
  std::vector<Objekt*> ownDI;
  std::vector<Objekt*> ownDO;
  int count = FOwnDevice->GetObjectCount();
  int i = 0;
  // DI targets are the unbroken run of DIs at the front; the second loop goes on from there and
  // picks up DOs wherever they stand.
  for (; i < count && FOwnDevice->GetObject(i)->GetType() == Objekt::kTypeDI; ++i) {
    ownDI.push_back(FOwnDevice->GetObject(i));
  }
  for (; i < count; ++i) {
    if (FOwnDevice->GetObject(i)->GetType() == Objekt::kTypeDO) {
      ownDO.push_back(FOwnDevice->GetObject(i));
    }
  }
  size_t di = 0;
  size_t dout = 0;
  // Type and order decide the pairing, not addresses. With two own DIs and one own DO, a source of
  // DO, DI, DI, DI fills all three and its last DI is dropped; own objects without a partner keep
  // their values.
  for (int k = 0; k < Dev->GetObjectCount(); ++k) {
    const Objekt& source = *Dev->GetObject(k);
    if (source.GetType() == Objekt::kTypeDI && di < ownDI.size()) {
      ownDI[di++]->CopyObj(source);
    } else if (source.GetType() == Objekt::kTypeDO && dout < ownDO.size()) {
      ownDO[dout++]->CopyObj(source);
    }
  }
}

// Passing the own port does not switch back to it. The pointer is not owned, so Forget has to be
// called when the port leaves the lists.
void TSpecialPort::SetCurrentPort(Port* Prt) {
  if (Prt != nullptr && Prt != FOwnPort.get()) FPort = Prt;
}

void TSpecialPort::Forget(const TBaseType* Item) {
  if (Item == nullptr) return;
  if (Item == FDevice) FDevice = FOwnDevice.get();
  if (Item == FPort) FPort = FOwnPort.get();
}

// =============================================================================================
// TKXPGPRSData

TKXPGPRSData::TKXPGPRSData(TKXSetupBaseData& Config) : TSpecialPort(Config) {
  FKind = kKindGprs;
  Reset();
}

void TKXPGPRSData::Reset() {
  CopyFromTemplates(4, 0);
  FOwnPort->SetProtocol(prGprsModem);
  FOwnPort->SetCommunicationMode(kCommModeNoControl);
  FOwnPort->SetComment("GPRS modem");
  // Removes whatever objects the template brought, so that the status object becomes object 0,
  // where GetStatusObject looks for it.
  FOwnDevice->Objects().Clear();
  FOwnDevice->PortIndex = kVirtualPortIndex;
  FOwnDevice->SetComment("GPRS modem");
  Objekt* status = FOwnDevice->InsertObjects(FConfig.GetObjectTemplate(0), -1, 1);
  status->SetComment("GPRS modem status");
  status->SetAddressUp(0);
}

Objekt* TKXPGPRSData::GetStatusObject() const {
  return FOwnDevice->GetObjectCount() > 0 ? FOwnDevice->GetObject(0) : nullptr;
}

// =============================================================================================
// TKXPioData

TKXPioData::TKXPioData(TKXSetupBaseData& Config) : TSpecialPort(Config) {
  FKind = kKindIoModule;
  Build(nullptr);
}

void TKXPioData::Build(TKXObjektList* List) {
  CopyFromTemplates(4, 0);
  Port& prt = *FOwnPort;
  prt.SetProtocol(prIec60870Down);
  prt.BaudRate = 10;
  prt.Parity = 0;
  prt.StopBit = 0;
  prt.DataBits = 0;
  prt.SetCommunicationMode(kCommModeNoControl);
  prt.QueryTimeout = 500;
  prt.FailedQueryCountfordisablingcontr = 5;
  prt.QueryIntervalforRetryBalmode = 20;
  prt.SetComment("KXPIO");

  Device& dev = *FOwnDevice;
  dev.SetLinkaddr(77);
  dev.SetASDUaddr(77);
  dev.ASDUaddrlen = 2;
  dev.Objectaddrlen = 2;
  dev.SetCauseOfTransmissionLength(1);
  dev.SetProtocolSubVersionFlags(0);
  dev.SetComment("KXPIO");
  dev.PortIndex = kVirtualPortIndex;
  dev.MinuteTimeSyncOff = 1;
  dev.SetTimeSyncInterval(30);
  dev.SetHasStatusObject(true);

  // Objects handed out by the getters before this point no longer belong to the device.
  dev.Objects().Clear();
  Objekt* status = dev.InsertQJObjects(FConfig.GetObjectTemplate(0), -1, 1);
  status->SetComment("KXPIO status");
  status->SetAddressUp(0);

  FIoKind = FConfig.GetProductSettings().IoKind;
  switch (FIoKind) {
    case kIoKindKXP2B:
      FDICount = 8;
      FDOCount = 0;
      FAICount = 1;
      break;
    case kIoKindKXP2E:
      FDICount = 16;
      FDOCount = 6;
      FAICount = 0;
      break;
    default:
      FDICount = 8;
      FDOCount = 3;
      FAICount = 0;
      break;
  }
  if (!IsKXP2IoKind(FIoKind)) dev.SetHasStatusObject(false);
  // Position 0 is the status object and the DIs start at 1. KXP2E with 16 DIs and 6 DOs has its
  // DOs at 17 to 22; KXP2B with 8 DIs and no DO has its AI at 9.
  FDOStart = FDICount + 1;
  FAIStart = FDICount + FDOCount + 1;

  dev.InsertQJObjects(nullptr, -1, FDICount + FDOCount + FAICount);
  // Runs from 0 through FDICount, so the status object also becomes a DI, with address 0, and each
  // DI's address equals its position.
  for (int i = 0; i <= FDICount; ++i) {
    Objekt* di = dev.GetObject(i);
    di->SetType(Objekt::kTypeDI);
    di->SetObjAddrDown(i);
  }
  for (int d = 0; d < FDOCount; ++d) {
    Objekt* dout = GetDO(d);
    dout->SetType(Objekt::kTypeDO);
    dout->SetSubTypeDown(1);
    dout->SetObjAddrDown(DOAddress(d));
  }
  if (FIoKind == kIoKindKXP2B) GetAI(0)->SetType(Objekt::kTypeAI);

  if (List != nullptr) {
    List->Clear();
    // The list only borrows the objects. For KXP2E it gets 8 of the 16 DIs and 3 of the 6 DOs.
    for (int i = 0; i < std::min(FDICount, 8); ++i) List->AddBorrowed(GetDI(i));
    for (int d = 0; d < std::min(FDOCount, 3); ++d) List->AddBorrowed(GetDO(d));
  }
}

uint32_t TKXPioData::DOAddress(int Number) const {
  // KXPIO numbers its DOs 11, 13, 15; the other kinds count up from 101.
  return FIoKind == kIoKindKXPIO ? static_cast<uint32_t>(2 * Number + 11)
                                 : static_cast<uint32_t>(Number + 101);
}

Objekt* TKXPioData::ObjectAt(int Position) const {
  if (Position < 0 || Position >= FOwnDevice->GetObjectCount()) return nullptr;
  return FOwnDevice->GetObject(Position);
}

Objekt* TKXPioData::GetDI(int Index) const {
  // Skips the status object at position 0.
  return Index >= 0 && Index < FDICount ? ObjectAt(Index + 1) : nullptr;
}

Objekt* TKXPioData::GetDO(int Index) const {
  return Index >= 0 && Index < FDOCount ? ObjectAt(FDOStart + Index) : nullptr;
}

Objekt* TKXPioData::GetAI(int Index) const {
  return Index >= 0 && Index < FAICount ? ObjectAt(FAIStart + Index) : nullptr;
}

Objekt* TKXPioData::GetStatusObject() const {
  return ObjectAt(0);
}

void TKXPioData::SetDIFrom(int Index, const Objekt& Source) {
  if (Objekt* di = GetDI(Index)) di->CopyObj(Source);
}

void TKXPioData::SetDOFrom(int Index, const Objekt& Source) {
  if (Objekt* dout = GetDO(Index)) dout->CopyObj(Source);
}

void TKXPioData::AssignDevice(Device* Dev) {
  if (Dev == nullptr || Dev == FOwnDevice.get()) return;
  FDevice = Dev;
  Objekt* status = GetStatusObject();
  if (status != nullptr && Dev->GetObjectCount() > 0) status->CopyObj(*Dev->GetObject(0));
  int ai = 0;
  // Object 0 has already gone to the status object. Here DI address 3 goes to index 2 and DO
  // address 102 to index 1; if two sources share an address, the later one wins. Once the AIs are
  // used up, whatever matches no DI or DO is dropped.
  for (int i = 1; i < Dev->GetObjectCount(); ++i) {
    const Objekt& source = *Dev->GetObject(i);
    int64_t address = source.GetObjAddrDown();
    if (source.GetType() == Objekt::kTypeDI && address >= 1 && address <= FDICount) {
      SetDIFrom(static_cast<int>(address - 1), source);
    } else if (source.GetType() == Objekt::kTypeDO && address >= 101 && address <= 100 + FDOCount) {
      SetDOFrom(static_cast<int>(address - 101), source);
    } else if (ai < FAICount) {
      GetAI(ai++)->CopyObj(source);
    }
  }
  // Restores the fixed types and addresses of the DIs and DOs, whatever the copies brought along.
  FixObjectKinds();
}

void TKXPioData::FixObjectKinds() {
  for (int i = 0; i < FDICount; ++i) {
    if (Objekt* di = GetDI(i)) {
      di->SetType(Objekt::kTypeDI);
      di->SetObjAddrDown(i + 1);
    }
  }
  for (int d = 0; d < FDOCount; ++d) {
    if (Objekt* dout = GetDO(d)) {
      dout->SetType(Objekt::kTypeDO);
      dout->SetObjAddrDown(DOAddress(d));
    }
  }
}

void TKXPioData::Assign(const TKXPioData& Other) {
  if (&Other == this) return;
  Objekt* status = GetStatusObject();
  const Objekt* otherStatus = Other.GetStatusObject();
  if (status != nullptr && otherStatus != nullptr) status->CopyObj(*otherStatus);
  // The smaller count bounds each loop, so no getter returns none here. From a KXP2E to a KXP2B
  // module 8 DIs are copied but no DO or AI; this module keeps its own kind and layout.
  for (int i = 0; i < std::min(FDICount, Other.FDICount); ++i) SetDIFrom(i, *Other.GetDI(i));
  for (int d = 0; d < std::min(FDOCount, Other.FDOCount); ++d) SetDOFrom(d, *Other.GetDO(d));
  for (int a = 0; a < std::min(FAICount, Other.FAICount); ++a) GetAI(a)->CopyObj(*Other.GetAI(a));
}

}  // namespace qor
