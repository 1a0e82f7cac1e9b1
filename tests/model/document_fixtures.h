#pragma once

// Small documents for tests: a configuration of one product with a few named ports and devices,
// never touching the user's settings.

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/device.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor::test {

// A cleared document of the product; forcedType overrides the product type when not negative.
inline std::unique_ptr<TKXSetupData> MakeDoc(std::string_view code, int forcedType = -1) {
  auto doc = std::make_unique<TKXSetupData>();
  doc->Get61850List()->SetCacheFolder("");
  doc->Get61850List()->SetXmlBackend(0);
  doc->GetProductSettings().SetProductCode(code);
  if (forcedType >= 0) doc->GetProductSettings().ProductType = static_cast<uint8_t>(forcedType);
  doc->Clear();
  return doc;
}

inline Port* AddPort(TKXSetupData& doc, int protocol, std::string_view name) {
  Port* p = doc.InsertPortsSilent(nullptr, -1, 1);
  p->SetProtocol(static_cast<uint8_t>(protocol));
  p->SetComment(name);
  return p;
}

inline Device* AddDevice(TKXSetupData& doc, int portIndex, std::string_view name) {
  Device* d = doc.InsertDevicesSilent(nullptr, false, -1, 1);
  d->PortIndex = portIndex;
  d->SetComment(name);
  return d;
}

}  // namespace qor::test
