#pragma once

// The built-in channels of the KXP line: the GPRS modem and the on-board I/O module. Each is a
// port and device pair that lives outside the configuration's lists; before a file is written it
// is entered into them, and after a file is read a matching user port and device are adopted.

#include <cstdint>
#include <memory>

#include "foundation/constants.h"
#include "model/device.h"
#include "model/port.h"

namespace qor {

class TKXSetupBaseData;
class TKXObjektList;

class TSpecialPort {
 public:
  static constexpr int32_t kKindPlain = 255;
  static constexpr int32_t kKindGprs = 5;
  static constexpr int32_t kKindIoModule = 6;

  // Own port and device copied from port template 0 and device template 0 of Config.
  explicit TSpecialPort(TKXSetupBaseData& Config);
  TSpecialPort(const TSpecialPort&) = delete;
  TSpecialPort& operator=(const TSpecialPort&) = delete;
  virtual ~TSpecialPort();

  TKXObjektList& GetObjects() { return FOwnDevice->Objects(); }

  // Appends the own port and device to the configuration's lists where they are missing; the
  // own device takes the port's position. True when anything was added.
  bool Add();
  // Takes the current port and device out of the lists (the lists are renumbered and the
  // devices behind a removed port keep pointing to the same ports); adopted ones are freed and
  // the own ones become current again. Returns the own port.
  SpecialPrt* Remove();
  // Adopts a user device: it becomes current and its DI and DO objects are copied in order onto
  // the own DI and DO objects.
  virtual void AssignDevice(Device* Dev);
  // A port other than none and the own port becomes current.
  void SetCurrentPort(Port* Prt);
  // An adopted port or device that leaves the lists is no longer current.
  void Forget(const TBaseType* Item);

  SpecialPrt* GetOwnPort() const { return FOwnPort.get(); }
  SpecialDev* GetOwnDevice() const { return FOwnDevice.get(); }
  Port* GetCurrentPort() const { return FPort; }
  Device* GetCurrentDevice() const { return FDevice; }
  int32_t GetKind() const { return FKind; }

 protected:
  // The own port and device become copies of the templates, owned by the configuration; the
  // own ones become current again (an adopted pair belongs to the lists until Remove).
  void CopyFromTemplates(int PortTemplate, int DeviceTemplate);

  TKXSetupBaseData& FConfig;
  std::unique_ptr<SpecialPrt> FOwnPort;
  Port* FPort = nullptr;
  std::unique_ptr<SpecialDev> FOwnDevice;
  Device* FDevice = nullptr;
  int32_t FKind = kKindPlain;
};

// The GPRS modem of product types 5 and 6.
class TKXPGPRSData : public TSpecialPort {
 public:
  explicit TKXPGPRSData(TKXSetupBaseData& Config);

  // Port "GPRS modem" (protocol 17) from port template 4, device "GPRS modem" on port 102 with
  // one status object "GPRS modem status".
  void Reset();
  // The own device's object 0.
  Objekt* GetStatusObject() const;
};

// The on-board I/O module of the KXP line: a status object, then the DIs, DOs and AIs whose
// numbers depend on the product's on-board I/O kind.
class TKXPioData : public TSpecialPort {
 public:
  explicit TKXPioData(TKXSetupBaseData& Config);

  // Rebuilds port "KXPIO", device "KXPIO" and the objects for the product's on-board I/O kind.
  // With List, it receives the first (at most) 8 DIs and 3 DOs.
  void Build(TKXObjektList* List);

  // None for an index outside 0..count - 1.
  Objekt* GetDI(int Index) const;
  Objekt* GetDO(int Index) const;
  Objekt* GetAI(int Index) const;
  Objekt* GetStatusObject() const;
  void SetDIFrom(int Index, const Objekt& Source);
  void SetDOFrom(int Index, const Objekt& Source);

  // Adopts a user device that describes the module: its objects go to the DI, DO or AI with the
  // matching address (DI 1..count, DO 101..100 + count, the rest onto the AIs in order).
  void AssignDevice(Device* Dev) override;
  // The own DIs and DOs get back their types and addresses.
  void FixObjectKinds();
  // The status object, then as many DIs, DOs and AIs as both modules have.
  void Assign(const TKXPioData& Other);

  int32_t GetDOStart() const { return FDOStart; }
  int32_t GetAIStart() const { return FAIStart; }
  int32_t GetDICount() const { return FDICount; }
  int32_t GetDOCount() const { return FDOCount; }
  int32_t GetAICount() const { return FAICount; }
  uint8_t GetIoKind() const { return FIoKind; }

 private:
  Objekt* ObjectAt(int Position) const;
  uint32_t DOAddress(int Number) const;

  int32_t FDOStart = 9;
  int32_t FAIStart = 9;
  int32_t FDICount = 8;
  int32_t FDOCount = 0;
  int32_t FAICount = 0;
  uint8_t FIoKind = kIoKindNone;
};

}  // namespace qor
