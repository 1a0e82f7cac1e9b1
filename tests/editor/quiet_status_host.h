#pragma once

// What the status road asks of the form, for tests that run the road alone: views that show
// nothing, no binders, no SSH session.

#include <string>

#include "editor/roads/status_road.h"

namespace qor::test {

struct TQuietStatusHost final : TStatusRoadHost {
  void SyncViewsFromConfiguration() override {}
  bool GroupObjects() const override { return true; }
  TDataToGridObjects* ObjectsBinder() const override { return nullptr; }
  TDataToGridFormulas* FormulasBinder() const override { return nullptr; }
  void ShowStatusFrames() override {}
  void LoadIOFrames() override {}
  std::string SshHost() const override { return "127.0.0.1"; }
  TFrame_ProgressInfo* ProgressFrame() const override { return nullptr; }
};

}  // namespace qor::test
