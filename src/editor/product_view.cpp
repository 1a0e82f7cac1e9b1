// Which product the editor serves and what the window shows for it.

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <fmt/format.h>

#include "editor/editor_form.h"
#include "editor/grid.h"
#include "editor/interposers.h"
#include "editor/qt_services.h"
#include "foundation/settings.h"

namespace qor {

namespace {

// Device information key of the CPU board.
constexpr int kInfoCpuBoard = 6;

}  // namespace

void TMainform_kxd::SelectProduct(const std::string& Code, bool) {
  const uint8_t type = GetProductType(Code);
  if (type != 8 && type != 9) FProductSettings->SetProductCode(Code);
  FinishGridEdits();
  UpdateProductViews();
  New1Click();
  ApplyProductState();
}

void TMainform_kxd::ProductChanged(TProductConfSettings& Settings) {
  if (IsDeveloperMode()) Settings.AddFeatures((1u << 7) | (1u << 27));
  ApplyProductState();
  UpdateConvertMenus();
}

void TMainform_kxd::ApplyProductState() {
  FinishGridEdits();
  UpdateProductViews();
  FMessagesShown = true;
  UpdateFileDialogFilters();
  HideProgressPanel();
  Splitter_Info->handle(1)->setEnabled(Splitter_Info->handle(1)->isEnabled() &&
                                       FProductSettings->IsSupported(0));
  UpdateStatusBar();
  const bool queryDone = FDeviceInfo != nullptr && FDeviceInfo->IsQueryDone();
  ToolButton_SSHRead->setEnabled(queryDone);
  ToolButton_SSHWrite->setEnabled(queryDone);
  ToolButton_SSHUpdate->setEnabled(queryDone);
  const bool p701 = FDeviceInfo != nullptr && FDeviceInfo->GetValue(kInfoCpuBoard) == "P701";
  if (QWidget* update = ToolBar_Main->widgetForAction(ToolButton_SSHUpdate)) {
    TForm::SetControlValid(update, !p701);
  }
}

void TMainform_kxd::UpdateProductViews() {
  TProductConfSettings& product = *FProductSettings;
  const TQor_CLIparams* cli = AppSettings().CLIparams.get();
  FGroupObjects = cli == nullptr || !cli->no_groups;
  auto showPage = [this](QWidget* Page, bool Visible) {
    confPages->setTabVisible(confPages->indexOf(Page), Visible);
  };
  showPage(deviceConfPage, true);
  showPage(objectConfPage, true);
  showPage(formulaConfPage, true);
  UpdateCaption();

  const bool iec = product.IsSupported(18);
  for (QAction* a : {ToolButton_sep[3], ToolButton_COMSettings, ToolButton_COMStatus,
                     ToolButton_COMRead, ToolButton_COMWrite, ToolButton_COMReset}) {
    a->setVisible(iec);
  }
  const bool csv = product.IsSupportedInAnyVersion(9);
  ToolButton_ExportCSV->setVisible(csv);
  ToolButton_ImportCSV->setVisible(csv);
  const bool ssh = product.IsSupported(19);
  for (QAction* a : {ToolButton_sep[4], ToolButton_SSHSettings, ToolButton_SSHStatus,
                     ToolButton_SSHRead, ToolButton_SSHWrite, ToolButton_SSHCancel,
                     ToolButton_SSHUpdate}) {
    a->setVisible(ssh);
  }
  ShowMoveButtonsForPage();
  ToolButton_SCD->setVisible(product.IsSupported(10));
  ToolButton_PLC->setVisible(FPLCBridge != nullptr);
  ToolButton_sep[2]->setVisible(ToolButton_SCD->isVisible() || ToolButton_PLC->isVisible());

  showPage(TabSheet_Status, ssh);
  showPage(statusInfoPage, !ssh);
  showPage(QJIOPage, product.IoKind == 1 || product.IoKind == 2);
  showPage(TabSheet_LinuxConf, product.IsSupported(9));
  showPage(TabSheet_KXPIO_N, product.HasKXP2IO() || product.IoKind == 4);

  if (product.ProductType == 6) {
    FGroupObjects = false;
    showPage(formulaConfPage, false);
  }
  if (confPages->currentIndex() < 0 || !confPages->isTabVisible(confPages->currentIndex())) {
    confPages->setCurrentWidget(portConfPage);
  }
}

void TMainform_kxd::UpdateConvertMenus() {
  const std::string code = FProductSettings->GetProductCode();
  menuCode->setText(AnsiToQString(code));
  const bool queryDone = FDeviceInfo != nullptr && FDeviceInfo->IsQueryDone();
  const std::string deviceCode = queryDone ? FDeviceInfo->GetProductCode() : std::string();
  const bool offer = queryDone && deviceCode != code;
  menuDevCode->setText(AnsiToQString(fmt::format(" Convert to {}", deviceCode)));
  menuConvertToCode->setText(AnsiToQString(fmt::format("Convert to {}", deviceCode)));
  menuDevCode->setVisible(offer);
  menuConvertToCode->setVisible(offer);
}

}  // namespace qor
