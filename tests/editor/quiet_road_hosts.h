#pragma once

// What the editing and SSH roads ask of the editor around them, for tests that make these roads
// only because a road under test calls them: nothing is shown, asked or started.

#include <string>

#include "editor/roads/editing_road.h"
#include "editor/roads/ssh_road.h"
#include "foundation/product_conf.h"
#include "foundation/ui_services.h"

namespace qor::test {

struct TQuietEditingHost final : TEditingHost {
  explicit TQuietEditingHost(TProductConfSettings& Settings) : Product(Settings) {}
  const TLinuxDeviceInfo* DeviceInfo() const override { return nullptr; }
  bool DeviceColumnsMoved() const override { return false; }
  void MarkDeviceColumnsMoved() override {}
  TProductConfSettings& ProductSettings() override { return Product; }
  void UpdateInternalPage() override {}
  void StatusFrameDeviceInfo(const TLinuxDeviceInfo*) override {}
  void SetReplaceActionsEnabled(bool) override {}
  TProductConfSettings& Product;
};

}  // namespace qor::test
