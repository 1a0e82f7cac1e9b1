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

struct TQuietSshHost final : TSshTransferHost {
  int AskSaveBeforeRead() override { return mb::IDNO; }
  void SwitchToDeviceProduct(const std::string&) override {}
  void FlushLinuxEditor() override {}
  void ShowProgressPanel() override {}
  void HideProgressPanel() override {}
  void SetProgressStep(const std::string&, int, const std::string&) override {}
  void SetDeviceInfo(const TLinuxDeviceInfo*) override {}
  void UpdateStatusBar() override {}
  void UpdateCaption() override {}
  void UpdateConvertMenus() override {}
  void SetLoadingFile(const std::string&) override {}
  void ReportLoadError(const std::string&) override {}
  void ConfigurationReplaced() override {}
  void AutomaticRunStep(int, int, const std::string&) override {}
  void AutomaticRunOpened(bool) override {}
  bool IsAutomaticRun() const override { return false; }
  void SaveAutomaticRead() override {}
  void EndAutomaticRead() override {}
  void ShowSshSettings(TKXSetupData*) override {}
  void ShowFirmwareUpdate(TSSHCom&) override {}
  void StatusFrameDeviceInfo(const TLinuxDeviceInfo*) override {}
  void StartUpdateCheck(const TLinuxDeviceInfo&) override {}
  void ClearUpdateLists() override {}
  const TKXUpdateCategoryList* UpdateOffers() const override { return nullptr; }
  void UpdateInternalPage() override {}
};

}  // namespace qor::test
