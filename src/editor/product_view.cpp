// Which product the editor serves and what the window shows for it.

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <fmt/format.h>

#include "editor/interposers.h"
#include "editor/product_view.h"
#include "editor/qt_services.h"
#include "foundation/constants.h"
#include "foundation/device_info.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"

namespace qor {

namespace {

// Device information key of the CPU board.
constexpr int kInfoCpuBoard = 6;

}  // namespace

// Product is held by reference, so it must outlive the views. The control pointers and road
// functions are used without a null test, so they must be set before a view method runs.
TProductViews::TProductViews(TProductConfSettings& Product, TControls Controls, TRoads Roads)
    : FProductSettings(Product), FControls(Controls), FRoads(std::move(Roads)) {
  const TQor_CLIparams* cli = AppSettings().CLIparams.get();
  // With no command line parameters at all, grouping stays on.
  FGroupObjects = cli == nullptr || !cli->no_groups;
}

// Types 8 and 9 leave the stored product code as it was, yet the rest of the sequence still runs.
// The views are updated before NewConfiguration and again by ApplyProductState after it.
void TProductViews::SelectProduct(const std::string& Code, bool) {
  const uint8_t type = GetProductType(Code);
  if (type != 8 && type != 9) FProductSettings.SetProductCode(Code);
  FRoads.FinishGridEdits();
  UpdateProductViews();
  FRoads.NewConfiguration();
  ApplyProductState();
}

void TProductViews::ProductChanged(TProductConfSettings& Settings) {
  // The bits are added before the views are computed, so that the support queries can already see
  // them when Settings is the object the views hold.
  if (FRoads.IsDeveloperMode()) Settings.AddFeatures((1u << 7) | (1u << 27));
  ApplyProductState();
  UpdateConvertMenus();
}

void TProductViews::ApplyProductState() {
  FRoads.FinishGridEdits();
  UpdateProductViews();
  FRoads.ShowMessages();
  FRoads.UpdateFileDialogFilters();
  FRoads.HideProgressPanel();
  // Handle 1 lies between the first two widgets; QSplitter keeps handle 0 hidden. The old state is
  // part of the condition, so this step can disable the handle but not enable it again.
  FControls.SplitterInfo->handle(1)->setEnabled(FControls.SplitterInfo->handle(1)->isEnabled() &&
                                                FProductSettings.IsSupported(0));
  FRoads.UpdateStatusBar();
  const TLinuxDeviceInfo* info = FRoads.DeviceInfo();
  const bool queryDone = info != nullptr && info->IsQueryDone();
  FControls.SSHRead->setEnabled(queryDone);
  FControls.SSHWrite->setEnabled(queryDone);
  FControls.SSHUpdate->setEnabled(queryDone);
  // The board test does not wait for the query to be done. It marks the update button through
  // SetControlValid, apart from the enabled state set above.
  const bool p701 = info != nullptr && info->GetValue(kInfoCpuBoard) == "P701";
  if (QWidget* update = FControls.MainBar->widgetForAction(FControls.SSHUpdate)) {
    TForm::SetControlValid(update, !p701);
  }
}

// The order matters: pages are first shown or hidden by feature, then product type 6 overrides
// that, and the current page is checked last. Grouping is worked out afresh from the command line
// because an earlier product of type 6 may have cleared it.
void TProductViews::UpdateProductViews() {
  TProductConfSettings& product = FProductSettings;
  const TQor_CLIparams* cli = AppSettings().CLIparams.get();
  FGroupObjects = cli == nullptr || !cli->no_groups;
  auto showPage = [this](QWidget* Page, bool Visible) {
    FControls.Pages->setTabVisible(FControls.Pages->indexOf(Page), Visible);
  };
  showPage(FControls.DevicePage, true);
  showPage(FControls.ObjectPage, true);
  showPage(FControls.FormulaPage, true);
  FRoads.UpdateCaption();

  const bool iec = product.IsSupported(18);
  for (QAction* a : {FControls.Separators[3], FControls.COMSettings, FControls.COMStatus,
                     FControls.COMRead, FControls.COMWrite, FControls.COMReset}) {
    a->setVisible(iec);
  }
  // Feature 9 is asked for in any version here, while the Linux page below uses the plain
  // IsSupported test, so the two can differ.
  const bool csv = product.IsSupportedInAnyVersion(9);
  FControls.ExportCSV->setVisible(csv);
  FControls.ImportCSV->setVisible(csv);
  const bool ssh = product.IsSupported(19);
  for (QAction* a :
       {FControls.Separators[4], FControls.SSHSettings, FControls.SSHStatus, FControls.SSHRead,
        FControls.SSHWrite, FControls.SSHCancel, FControls.SSHUpdate}) {
    a->setVisible(ssh);
  }
  FRoads.ShowMoveButtonsForPage();
  FControls.SCD->setVisible(product.IsSupported(10));
  FControls.PLC->setVisible(FRoads.HasPLCBridge());
  // This reads back the visibility just set, so it must follow both actions.
  FControls.Separators[2]->setVisible(FControls.SCD->isVisible() || FControls.PLC->isVisible());

  showPage(FControls.StatusPage, ssh);
  showPage(FControls.StatusInfoPage, !ssh);
  showPage(FControls.QJIOPage, product.IoKind == kIoKindQJLine || product.IoKind == kIoKindQJN);
  showPage(FControls.LinuxPage, product.IsSupported(9));
  showPage(FControls.KXPIOPage, product.HasKXP2IO() || product.IoKind == kIoKindKXPIO);

  if (product.ProductType == 6) {
    FGroupObjects = false;
    showPage(FControls.FormulaPage, false);
  }
  // Hiding tabs can leave no current page or a hidden one. PortPage is the fallback because this
  // method does not hide it.
  if (FControls.Pages->currentIndex() < 0 ||
      !FControls.Pages->isTabVisible(FControls.Pages->currentIndex())) {
    FControls.Pages->setCurrentWidget(FControls.PortPage);
  }
}

// Converting is offered only when the device query is done and its code differs from the
// product's. Until then deviceCode is empty and both convert controls stay hidden, so their
// unfinished label is not seen.
void TProductViews::UpdateConvertMenus() {
  const std::string code = FProductSettings.GetProductCode();
  FControls.CodeMenu->setText(AnsiToQString(code));
  const TLinuxDeviceInfo* info = FRoads.DeviceInfo();
  const bool queryDone = info != nullptr && info->IsQueryDone();
  const std::string deviceCode = queryDone ? info->GetProductCode() : std::string();
  const bool offer = queryDone && deviceCode != code;
  FControls.DeviceCodeMenu->setText(AnsiToQString(fmt::format(" Convert to {}", deviceCode)));
  FControls.ConvertToCode->setText(AnsiToQString(fmt::format("Convert to {}", deviceCode)));
  FControls.DeviceCodeMenu->setVisible(offer);
  FControls.ConvertToCode->setVisible(offer);
}

}  // namespace qor
