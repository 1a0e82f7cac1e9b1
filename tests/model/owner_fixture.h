#pragma once

// A configuration reduced to an address counter, the two name lists, product settings and a
// model generation; everything else answers "none". Tests derive from it to add what they need.

#include <string>
#include <string_view>

#include "foundation/product_conf.h"
#include "model/containers.h"
#include "model/setup_owner.h"

namespace qor::test {

class DetachedOwner : public TKXSetupOwner {
 public:
  explicit DetachedOwner(int modelGeneration = 5) : generation(modelGeneration) {}

  TCountClass& AddressCounter() override { return counter; }
  int GetModelGeneration() const override { return generation; }
  const TProductConfSettings& ProductSettings() const override { return product; }
  TUniqueStringList& PortNames() override { return portNames; }
  TUniqueStringList& DeviceNames() override { return deviceNames; }
  Port* GetPrt(int) override { return nullptr; }
  int IndexOfPort(const Port*) const override { return -1; }
  bool IsVirtualPort(const Port*) const override { return false; }
  int GetDeviceCount() const override { return 0; }
  Device* GetDev(int) override { return nullptr; }
  void SetTimeTagKindOfPortDevices(int, int) override {}
  T61850DataList* Get61850List() override { return nullptr; }
  std::string GetLinuxChatFileText() override { return {}; }
  void SetLinuxChatFileText(std::string_view) override {}
  std::string GetInterfaceIP(std::string_view) override { return {}; }

  TCountClass counter;
  int generation;
  TProductConfSettings product;
  TUniqueStringList portNames;
  TUniqueStringList deviceNames;
};

}  // namespace qor::test
