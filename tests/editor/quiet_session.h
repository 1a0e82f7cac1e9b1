#pragma once

// What a road asks of the session, for tests that run roads alone: no frames, no windows, no
// update check; the document's steps do nothing but what a test sets.

#include <functional>
#include <string>
#include <vector>

#include "editor/roads/editor_roads.h"
#include "foundation/product_conf.h"

namespace qor::test {

struct TQuietSession final : TEditorSessionServices, TEditorNews {
  TProductConfSettings Product;
  const TLinuxDeviceInfo* DeviceInfo = nullptr;
  bool DeveloperMode = false;
  // Set by a test that follows these steps.
  std::function<void()> OnLoadDefaults;
  std::function<void()> OnAttachNewConfiguration;
  std::function<void()> OnCloseEditor;
  // The frames, pages and update check asked for, in order: "status frame", "internal page",
  // "update check", "clear offers".
  std::vector<std::string> Shown;
  // The configurations the KXP I/O frame was given.
  std::vector<TKXSetupData*> KXPFrameLoads;
  // The update check's offers; null: no checker.
  const TKXUpdateCategoryList* Offers = nullptr;

  TProductConfSettings& ProductSettings() override { return Product; }
  void LoadDefaults() override {
    if (OnLoadDefaults) OnLoadDefaults();
  }
  void AttachNewConfiguration() override {
    if (OnAttachNewConfiguration) OnAttachNewConfiguration();
  }
  void FreePreviousConfiguration() override {}
  void ResetGridViews() override {}
  void SetDeviceInfo(const TLinuxDeviceInfo* Info) override { DeviceInfo = Info; }
  TDataToGridObjects* ObjectsBinder() const override { return nullptr; }
  TDataToGridFormulas* FormulasBinder() const override { return nullptr; }
  TGridRules* GridRules() override { return nullptr; }
  void CloseEditor() override {
    if (OnCloseEditor) OnCloseEditor();
  }
  bool IsDeveloperMode() const override { return DeveloperMode; }
  void EnableDeveloperMode() override { DeveloperMode = true; }
  void LoadIOFrames() override {}
  void LoadKXPFrame(TKXSetupData& Config) override { KXPFrameLoads.push_back(&Config); }
  void ShowStatusFrames() override {}
  void FormulaStatisticsUpdated() override {}
  TFrame_Status* SshStatusFrame(bool) override { return nullptr; }
  void StatusFrameDeviceInfo(const TLinuxDeviceInfo*) override {
    Shown.emplace_back("status frame");
  }
  void BuildLinuxFileTree() override {}
  void FlushLinuxEditor() override {}
  void UpdateInternalPage() override { Shown.emplace_back("internal page"); }
  void ShowTemplateMaker() override {}
  void CreateDeviceTemplate(Device&) override {}
  void CreatePortTemplate(Port&) override {}
  void StartUpdateCheck(const TLinuxDeviceInfo&) override { Shown.emplace_back("update check"); }
  void ClearUpdateLists() override { Shown.emplace_back("clear offers"); }
  const TKXUpdateCategoryList* UpdateOffers() const override { return Offers; }
};

}  // namespace qor::test
