#pragma once

// The large configuration the format benchmarks read and write.

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/constants.h"
#include "model/device.h"
#include "model/port.h"
#include "model/objekt.h"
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
    cfg->Ports().GetItem(i)->SetProtocol(i == 1 || i == 2 ? prIec60870Up
                                                          : prIec60870Down);
  }
  // Objects of devices out of use are not written.
  for (int d = 0; d < cfg->GetDevCount(); ++d) cfg->GetDev(d)->SetInUse(true);
  return cfg;
}

}  // namespace qor::bench
