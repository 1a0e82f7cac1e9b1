#pragma once

// The large configuration the format benchmarks read and write.

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/constants.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor::bench {

// At 100,000 objects: 256 ports, 4096 devices and 4096 formulas, with every limit lifted. Devices
// and formulas grow with the objects (about 24 objects a device); the ports stay.
inline std::unique_ptr<TKXSetupData> BigConfiguration(int Objects) {
  const int devices = std::max(1, static_cast<int>(4096LL * Objects / 100000));
  const int formulas = std::max(1, static_cast<int>(4096LL * Objects / 100000));
  auto cfg = std::make_unique<TKXSetupData>();
  cfg->GetProductSettings().SetProductCode("KXH");
  cfg->SetLimits(false);
  cfg->Clear();
  cfg->InsertPortsSilent(nullptr, -1, 256);
  cfg->InsertDevicesSilent(nullptr, false, -1, devices);
  int perDevice = Objects / devices;
  int extra = Objects - perDevice * devices;
  int address = 1;
  for (int d = 0; d < devices; ++d) {
    int count = perDevice + (d < extra ? 1 : 0) - 1;  // the status object is one of them
    if (count > 0) cfg->InsertObjectsSilent(d, nullptr, -1, count);
    Device* dev = cfg->GetDev(d);
    for (int i = 1; i < dev->GetObjectCount(); ++i) {
      Objekt* o = dev->GetObject(i);
      o->SetAddressUp(address++);
      o->SetObjAddrDown(i);
      o->SetComment("Object " + std::to_string(i));
    }
  }
  cfg->InsertFormulaObjectsSilent(nullptr, -1, formulas);
  return cfg;
}

// The same with its ports made what a gateway has: the devices' port polls them (IEC 60870-5
// master), two ports serve upper-level stations (IEC 60870-5 slave) and the rest are masters
// without devices; every device is in use. Every slave port receives every object, so with 256
// slave ports an XML document would hold 256 copies of each object.
inline std::unique_ptr<TKXSetupData> GatewayConfiguration(int Objects) {
  auto cfg = BigConfiguration(Objects);
  for (int i = 0; i < cfg->GetPrtCount(); ++i) {
    cfg->Ports().GetItem(i)->SetProtocol(i == 1 || i == 2 ? prIec60870Up : prIec60870Down);
  }
  // Objects of devices out of use are not written.
  for (int d = 0; d < cfg->GetDevCount(); ++d) cfg->GetDev(d)->SetInUse(true);
  return cfg;
}

// As many ports and devices as a BIN image's header can count (255 ports, 254 devices; the normal
// limits of 256 do not fit its byte counts), 4096 objects and 256 formulas, at setup version 4.
inline constexpr int kImagePorts = 255;
inline constexpr int kImageDevices = 254;

inline std::unique_ptr<TKXSetupData> NormalLimitConfiguration() {
  constexpr int kObjects = 4096;
  constexpr int kFormulas = 256;
  auto cfg = std::make_unique<TKXSetupData>();
  cfg->GetProductSettings().SetProductCode("KXH");
  cfg->Clear();
  cfg->GetGeneralConf().SetSetupVer(4);
  // As a file save sets it for this product.
  cfg->GetGeneralConf().SetFirmwareVersion(1171);
  cfg->InsertPortsSilent(nullptr, -1, kImagePorts);
  for (int i = 0; i < kImagePorts; ++i) {
    cfg->Ports().GetItem(i)->SetProtocol(i == 1 || i == 2 ? prIec60870Up : prIec60870Down);
  }
  cfg->InsertDevicesSilent(nullptr, false, -1, kImageDevices);
  int address = 1;
  for (int d = 0; d < kImageDevices; ++d) {
    // The status object is one of them.
    const int count = kObjects / kImageDevices + (d < kObjects % kImageDevices ? 1 : 0) - 1;
    if (count > 0) cfg->InsertObjectsSilent(d, nullptr, -1, count);
    Device* dev = cfg->GetDev(d);
    dev->SetInUse(true);
    dev->PortIndex = 0;
    for (int i = 1; i < dev->GetObjectCount(); ++i) {
      Objekt* o = dev->GetObject(i);
      o->SetAddressUp(address++);
      o->SetObjAddrDown(i);
      o->SetComment("Object " + std::to_string(i));
    }
  }
  cfg->InsertFormulaObjectsSilent(nullptr, -1, kFormulas);
  for (int i = 0; i < kFormulas; ++i) {
    ObjektFrm* f = cfg->GetFormulaObject(i);
    f->SetAddressUp(100000 + i);
    f->SetFormula("@" + std::to_string(i + 1) + "*2+@" + std::to_string(i + 2));
  }
  return cfg;
}

// The gateway configuration cut to what a snapshot's BIN image can count, every formula with a
// text (the image holds them compiled).
inline std::unique_ptr<TKXSetupData> SnapshotConfiguration(int Objects) {
  auto cfg = GatewayConfiguration(Objects);
  cfg->GetGeneralConf().SetSetupVer(4);
  if (cfg->GetPrtCount() > kImagePorts) {
    cfg->DeletePorts(kImagePorts, cfg->GetPrtCount() - kImagePorts);
  }
  if (cfg->GetDevCount() > kImageDevices) {
    cfg->DeleteDevices(kImageDevices, cfg->GetDevCount() - kImageDevices);
  }
  for (int i = 0; i < cfg->GetFrmObjCount(); ++i) {
    ObjektFrm* f = cfg->GetFormulaObject(i);
    f->SetAddressUp(1000000 + i);
    f->SetFormula("@" + std::to_string(i % 1000 + 1) + "*2+@" + std::to_string(i % 1000 + 2));
  }
  return cfg;
}

// Objects spread over 250 devices (a device image counts 254, a product's special ports may add
// one), polled through one port (IEC 60870-5 master) and served upward through another (IEC
// 60870-5 slave), so that the XML document holds every object with its copy for that port;
// every limit lifted. The product's own ports and devices stay, its devices among the 250.
inline std::unique_ptr<TKXSetupData> WideSnapshotConfiguration(int Objects,
                                                               const std::string& Product = "KXH") {
  auto cfg = std::make_unique<TKXSetupData>();
  cfg->GetProductSettings().SetProductCode(Product);
  cfg->SetLimits(false);
  cfg->Clear();
  cfg->GetGeneralConf().SetSetupVer(4);
  const int down = cfg->GetPrtCount();
  cfg->InsertPortsSilent(nullptr, -1, 2);
  cfg->Ports().GetItem(down)->SetProtocol(prIec60870Down);
  cfg->Ports().GetItem(down + 1)->SetProtocol(prIec60870Up);
  cfg->InsertDevicesSilent(nullptr, false, -1, 250 - cfg->GetDevCount());
  const int devices = cfg->GetDevCount();
  const int own = cfg->GetTotalObjectCount();
  int address = 1;
  for (int d = 0; d < devices; ++d) {
    Device* dev = cfg->GetDev(d);
    // The status object is one of them.
    const int wanted = (Objects - own) / devices + (d < (Objects - own) % devices ? 1 : 0);
    if (wanted > 0) cfg->InsertObjectsSilent(d, nullptr, -1, wanted);
    dev->SetInUse(true);
    dev->PortIndex = down;
    for (int i = 1; i < dev->GetObjectCount(); ++i) {
      Objekt* o = dev->GetObject(i);
      o->SetAddressUp(address++);
      o->SetObjAddrDown(i);
      o->SetComment("Object " + std::to_string(i));
    }
  }
  return cfg;
}

}  // namespace qor::bench
