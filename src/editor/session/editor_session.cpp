#include "editor/session/editor_session.h"

#include <QAction>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "comm/iec_com.h"
#include "comm/ssh_jobs.h"
#include "comm/ssh_session.h"
#include "comm/update_check.h"
#include "comm/url_check.h"
#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/dialogs/device_template_maker.h"
#include "editor/dialogs/firmware_update_dialog.h"
#include "editor/dialogs/internal_page.h"
#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/ip_settings_dialog.h"
#include "editor/dialogs/modem_port_dialogs.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/protocol_subversion_dialog.h"
#include "editor/dialogs/qj_frame.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/dialogs/status_bar.h"
#include "editor/dialogs/status_frames.h"
#include "editor/dialogs/subtype_dialogs.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_rows.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/launcher_iec_link.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/automatic_run.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
#include "editor/roads/grid_refresher.h"
#include "editor/roads/plc_road.h"
#include "editor/roads/product_view.h"
#include "editor/roads/serial_road.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "editor/roads/tools_road.h"
#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/file_format.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "formats/xml_hints.h"
#include "foundation/device_info.h"
#include "foundation/folders.h"
#include "foundation/product_conf.h"
#include "foundation/progress.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

namespace {

const TQor_CLIparams* SessionCommandLine() {
  return AppSettings().CLIparams.get();
}

// The configuration's state when a cell edit began.
struct TUnmodifiedMark {
  const TKXSetupData* Data = nullptr;
  bool Unmodified = false;
  bool New = false;
};

// The grids' dialog cells open the session's own dialogs.
class TSessionGridDialogs final : public TGridDialogEntries, public TSessionDialogs {
 public:
  TSessionGridDialogs(TObjectSubTypeDialogs& SubTypes, TPortGroupDialogs& PortGroups,
                      TPortDeviceDialogs& PortDevices, TSettingsDialogs& Settings)
      : FSubTypes(SubTypes),
        FPortGroups(PortGroups),
        FPortDevices(PortDevices),
        FSettings(Settings) {}
  bool EditSubTypeUp(Objekt& Object) override { return FSubTypes.EditObjectSubTypeUp(Object); }
  bool EditSubTypeDown(Objekt& Object, TKXSetupData& Config) override {
    return FSubTypes.EditObjectSubTypeDown(Object, Config);
  }
  bool EditForbiddenPorts(TIntegerRangeForbiddenPorts& Ports, int Generation) override {
    return FPortGroups.EditForbiddenPortsOf(Ports, Generation);
  }
  TprotSubVer* ProtSubVer() override { return FPortDevices.GetProtSubVer(); }
  TForm_IPSettings3* IPSettings3() override { return FPortDevices.GetForm_IPSettings3(); }
  TTcpIpForm2* TcpIpForm2() override { return FPortDevices.GetTcpIpForm2(); }
  TChatFileForm* ChatFile() override { return FSettings.GetChatFileForm(); }
  TForm_SMS* SMS() override { return FSettings.GetForm_SMS(); }

 private:
  TObjectSubTypeDialogs& FSubTypes;
  TPortGroupDialogs& FPortGroups;
  TPortDeviceDialogs& FPortDevices;
  TSettingsDialogs& FSettings;
};

}  // namespace

struct TEditorSession::TParts {
  TProgressUpdater Progress;
  TFileFormatEvents FormatEvents;
  TExceptionHandler PreviousExceptionHandler;
  std::unique_ptr<TSessionGridDialogs> GridDialogs;
};

// ---------------------------------------------------------------------------------------------
// Making and ending

TEditorSession::TEditorSession(TEditorView& View, QAction& Debug)
    : FView(View), FDebug(Debug), FParts(std::make_unique<TParts>()) {
  FProductSettings = std::make_unique<TProductConfSettings>();
  FLoaderSaver = std::make_unique<TConfLoaderSaver>();
  // The binders share one set of settings: clicked cell, address view, read-only state.
  FGridSettings = std::make_unique<TDataToGridCommonSettings>();
  FObjectsBinder = TDataToGridMain::Create<TDataToGridObjects>(FView.objectConf);
  FFormulasBinder = TDataToGridMain::Create<TDataToGridFormulas>(FView.formulaConf);
  FObjectsBinder->SetSharedSettings(FGridSettings.get());
  FFormulasBinder->SetSharedSettings(FGridSettings.get());
  FGridRules = std::make_unique<TGridRules>(*this);
  MakeDialogs();
  MakeRoads();
  ConnectRoads();

  FProductSettings->OnChange = [this](TProductConfSettings& Settings) {
    FProductViews->ProductChanged(Settings);
  };
  WireFormats();
  FGridRules->SetObjectBinders(FObjectsBinder.get(), FFormulasBinder.get());
  RegisterDialogEntries();
  FEditingRoad->BuildEditingControls(*FObjectsBinder, *FFormulasBinder);
  FParts->Progress.OnProgress = [this](TProgressUpdater*, float Position) {
    FStatusRoad->OnProgress(Position);
  };
  MakeUpdateCheck();
  // Every SSH tool run lands in the settings dialog's log.
  ListenToSshSession(FView.Window);
  // The hint file is read when the first hint is asked for, not at the editor's start; one that
  // cannot be taken costs the balloons their texts.
  FGridSettings->Hints = [this, file = AppSettings().ResourceFolder + kHintFileName,
                          hints = std::shared_ptr<TXMLHints>()](const std::string& Path) mutable {
    if (!hints) {
      hints = std::make_shared<TXMLHints>(file);
      if (!hints->Problem().empty()) Log("Error", "Hint texts not loaded: " + hints->Problem());
    }
    return hints->GetHint(Path);
  };
  HookGridEdits();
  connect(FView.Button_check, &QPushButton::clicked, this,
          [this] { FCheckRoad->Button_checkClick(); });
  connect(FView.confPages, &QTabWidget::currentChanged, this,
          [this](int Index) { PageChanged(Index); });
  FFileRoad->AutoSaveTimer().Stop();
  const int autoSave = AppSettings().Options.AutoSaveInterval;
  if (autoSave > 0) FFileRoad->AutoSaveTimer().Start(std::chrono::minutes(autoSave), true);
  if (!AppSettings().TempFolder.empty()) ForceFolder(AppSettings().TempFolder);
  if (!AppSettings().BackupFolder.empty()) ForceFolder(AppSettings().BackupFolder);

  SetConfiguration(std::make_unique<TKXSetupData>());
  FParts->PreviousExceptionHandler = RegisterExceptionHandler(
      [this](std::string_view Message) { HandleEditorException(Message); });
  FPlcRoad->CreateBridge(AppSettings().ResourceFolder);
  // The product's defaults are read by the first show's New, for the product chosen by then;
  // until then the configuration is an empty one.
  FSetupData->ClearModified();
  // From here on the web interface button follows the configuration's web server ports (the
  // port grid's cells reach it through their entry).
  connect(FGridRules.get(), &TGridRules::WebServerPortsChanged, this,
          [this] { FToolsRoad->UpdateWwwButton(); });
  // Not beside the start: on one core the unpacking would delay the window.
  ExtractTemplatesAfterFirstPaint(*FView.Window);
  FFileRoad->Actions().DisableXmlGeneration->setChecked(
      FSetupData->GetGeneralConf().DisableKxXmlGeneration == 1);
  PlanTheEnd();
}

TEditorSession::~TEditorSession() = default;

void TEditorSession::PlanTheEnd() {
  FLetGoOfTheWindow.Step = [this] {
    // The dialogs end first.
    FGridSettings->Dialogs = nullptr;
    FGridRules->SetSessionDialogs(nullptr);
    // Pages leaving the tab widget must not run the page change on a half-ended session.
    disconnect(FView.confPages, nullptr, this, nullptr);
    for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf}) {
      grid->SetCellTextProvider(nullptr);
      grid->OnEditStart = nullptr;
      grid->OnEditEnd = nullptr;
    }
    FEditingRoad->ReleaseAddRemoveDialogs();
  };
  FUnregisterBinders.Step = [this] { FGridRules->SetObjectBinders(nullptr, nullptr); };
  FEmptyObjectGrids.Step = [this] {
    for (TQorGrid* grid : {FView.objectConf, FView.formulaConf}) grid->ClearObjects();
    ResetIOFrames();
  };
  FEndDeviceLinks.Step = [this] {
    FPlcRoad->EndBridge();
    for (TQorGrid* grid : {FView.portConf, FView.deviceConf}) {
      grid->ClearEvents();
      grid->ClearObjects();
      grid->SetColCount(2);
    }
    FSshRoad->DetachSshSession();
    // The dialog may outlive this window; the configuration goes with it.
    if (SCPSettingsForm2Exists()) GetSCPSettingsForm2()->SetSetupData(nullptr);
  };
  FQuietChecks.Step = [this] { FInternalCheck->SetOnDone(nullptr); };
  FDetachDocument.Step = [this] {
    // The frame outlives the configuration and the serial link.
    if (Frame_Status1 != nullptr) {
      Frame_Status1->SetSetupData(nullptr);
      Frame_Status1->SetIecCom(nullptr);
      Frame_Status1->SetConfLoaderSaver(nullptr);
    }
    DetachConfiguration(*FSetupData);
    if (FPreviousSetupData) DetachConfiguration(*FPreviousSetupData);
    FLoaderSaver->SetData(nullptr);
  };
  FRestoreExceptionHandler.Step = [this] {
    RegisterExceptionHandler(std::move(FParts->PreviousExceptionHandler));
  };
}

void TEditorSession::MakeRoads() {
  // Each road is given the roads it calls, so a road comes after those; the order here is also
  // the order their buttons and menu items are made in.
  FStatusRoad = std::make_unique<TStatusRoad>(*this, *FProductSettings, FView, *this);
  FGridRefresher =
      std::make_unique<TGridRefresher>(*this, *this, *FStatusRoad, FParts->Progress, FView);
  FCheckRoad = std::make_unique<TCheckRoad>(*this, *FView.Memo_errors, [this] {
    FView.confPages->setCurrentWidget(FView.TabSheet_Errors);
  });
  FToolsRoad = std::make_unique<TToolsRoad>(*this, *this, *FStatusRoad, FExternalEditorLock,
                                            *FPortGroupDialogs, *FSettingsDialogs,
                                            *FPortDeviceDialogs, FView);
  FEditingRoad = std::make_unique<TEditingRoad>(*this, *this, *FGridRefresher, *FCheckRoad,
                                                *FToolsRoad, FExternalEditorLock, FView);
  FPlcRoad = std::make_unique<TPlcRoad>(*this, FExternalEditorLock, *FEditingRoad, FView);
  FFileRoad = std::make_unique<TFileRoad>(*this, *FLoaderSaver, *FProductSettings, *this,
                                          *FStatusRoad, *FPlcRoad, *FEditingRoad, FView);
  FSerialRoad =
      std::make_unique<TSerialRoad>(*this, *FLoaderSaver, *FProductSettings, *this, *FStatusRoad,
                                    *FGridRefresher, *FCheckRoad, *FFileRoad, FView);
  FSshRoad = std::make_unique<TSshRoad>(*this, *FLoaderSaver, *FProductSettings, *this,
                                        *FStatusRoad, *FCheckRoad, *FFileRoad, FView);
  FAutomaticRun = std::make_unique<TAutomaticRunRoad>(*this, *this, *FStatusRoad, *FCheckRoad,
                                                      *FFileRoad, *FSshRoad);
  FProductViews = std::make_unique<TProductViews>(
      *this, *FProductSettings, *this, *FStatusRoad, *FGridRefresher, *FPlcRoad, *FEditingRoad,
      *FToolsRoad, *FFileRoad, *FSerialRoad, *FSshRoad, FView);
}

void TEditorSession::ConnectRoads() {
  FGridRefresher->SetGroupObjects(FProductViews->GroupObjects());
  FSshRoad->SetFollowers(*FAutomaticRun, *FProductViews);
  FSshRoad->RoadsConnected();
  FToolsRoad->SetDeviceTemplatesMenu(*FEditingRoad->PopupMenu_DeviceTemplates);
  // New, Open and the serial Read would replace the configuration the external editor works on.
  const TFileRoad::TActions& file = FFileRoad->Actions();
  const TSerialRoad::TActions& serial = FSerialRoad->Actions();
  FExternalEditorLock.AddFollower(
      [items = std::array{file.New, file.NewMenu, file.Open, file.OpenMenu, serial.Read,
                          serial.ReadMenu}](bool Locked) {
        for (QAction* item : items) item->setEnabled(!Locked);
      });
}

void TEditorSession::WireFormats() {
  FParts->FormatEvents.SetOnBeforeLoad(
      [this](TFileFormatEventsI* Sender) { FFileRoad->BeforeLoad(Sender); });
  FParts->FormatEvents.SetOnBeforeSave(
      [this](TFileFormatEventsI* Sender) { FFileRoad->BeforeSave(Sender); });
  FParts->FormatEvents.SetOnAfterLoad(
      [this](TFileFormatEventsI* Sender) { FFileRoad->AfterLoad(Sender); });
  FParts->FormatEvents.SetOnAfterSave([this](TFileFormatEventsI* Sender) {
    FFileRoad->AfterSave(Sender);
    if (FView.confPages->currentWidget() == FView.TabSheet_Status) {
      StatusFrame()->SetSetupData(FSetupData.get());
    }
  });
  FLoaderSaver->SetOnMessage(
      [this](TFileFormat* Sender, int Code, const std::string& Text, const std::string& Caption,
             int& Answer) { FFileRoad->HandleFormatMessage(Sender, Code, Text, Caption, Answer); });
  FLoaderSaver->CsvFormat().SetEvents(&FParts->FormatEvents);
  FLoaderSaver->BinFormat().SetEvents(&FParts->FormatEvents);
  FLoaderSaver->TarXzFormat().SetEvents(&FParts->FormatEvents);
  FLoaderSaver->BinFormat().SetOnError(
      [this](TBINFormat*, const std::string& Message, int& Result, const std::string& Caption) {
        if (!FFileRoad->LoadingFileName().empty()) {
          // A file being read: listed with the other readers' problems, which the failed
          // read's own message then names.
          FFileRoad->HandleFormatMessage(nullptr, cFormatMsgError, Message, Caption, Result);
          return;
        }
        Log("Error", Message);
        Result = MessageBox(Message, Caption, mb::MB_ICONERROR);
      });
  if (const TQor_CLIparams* cli = SessionCommandLine()) FLoaderSaver->SetXMLParser(cli->xml);
}

void TEditorSession::MakeDialogs() {
  QWidget* window = FView.Window;
  FPortGroupDialogs = std::make_unique<TPortGroupDialogs>(*this, window);
  FObjectSubTypeDialogs = std::make_unique<TObjectSubTypeDialogs>(window);
  // The options reach the loader/saver's CSV format when first shown.
  FSettingsDialogs = std::make_unique<TSettingsDialogs>(
      *this, window, [this]() -> TCSVFormat* { return &FLoaderSaver->CsvFormat(); },
      AppSettings().Options);
  FPortDeviceDialogs = std::make_unique<TPortDeviceDialogs>(*this, window);
}

void TEditorSession::RegisterDialogEntries() {
  FParts->GridDialogs = std::make_unique<TSessionGridDialogs>(
      *FObjectSubTypeDialogs, *FPortGroupDialogs, *FPortDeviceDialogs, *FSettingsDialogs);
  FGridSettings->Dialogs = FParts->GridDialogs.get();
  FGridRules->SetSessionDialogs(FParts->GridDialogs.get());
  FSettingsDialogs->RegisterEntries(&RegisterResetAfterSerialWrite);
}

void TEditorSession::MakeUpdateCheck() {
  FInternalCheck = std::make_unique<TAsyncUrlCheck>();
  FInternalPage = std::make_unique<TInternalPage>(*FView.confPages, *FView.TabSheet_Internal,
                                                  [this] { return FDeviceInfo; });
  // The internal server answers only inside: its users see the Internal page and developer mode.
  FInternalCheck->SetOnDone([this](TAsyncUrlCheck& Check) {
    if (!Check.Reachable()) return;
    FView.confPages->setTabVisible(FView.confPages->indexOf(FView.TabSheet_Internal), true);
    EnableDeveloperMode();
    FInternalPage->UpdateInternalPage(true);
  });
  FUpdateChecker =
      std::make_unique<TKXUpdateChecker>(DownloadOptionsFromSettings(AppSettings().Options));
  FUpdateChecker->SetOnDone([this](TKXUpdateChecker& Checker) {
    if (Checker.GetDownloadState() == nullptr) FProductViews->UpdateButtonTints();
  });
}

void TEditorSession::HookGridEdits() {
  // A cell edit that ends on the text it began with changes nothing, whatever values typing
  // passed through: the configuration stays as unmodified as it was.
  auto before = std::make_shared<TUnmodifiedMark>();
  for (TQorGrid* g : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf}) {
    g->OnEditStart = [this, before] {
      const TKXSetupData* config = FSetupData.get();
      *before = {config, config != nullptr && !config->IsModified(),
                 config != nullptr && config->IsNew()};
    };
    g->OnEditEnd = [this, before](bool Unchanged) {
      TKXSetupData* config = FSetupData.get();
      if (Unchanged && config != nullptr && config == before->Data && before->Unmodified &&
          config->IsModified()) {
        config->ClearModified();
        config->SetNew(before->New);
      }
      *before = {};
    };
  }
}

void TEditorSession::HandleEditorException(std::string_view Message) {
  Log("ERROR", Message);
  // Whatever the exception broke, the automatic run must not report success.
  if (FAutomaticRun->AutomaticRunActive()) FAutomaticRun->FailAutomaticRun(std::string(Message));
  const TQor_CLIparams* cli = SessionCommandLine();
  if (cli != nullptr && cli->exit_on_error) CloseEditor();
}

// ---------------------------------------------------------------------------------------------
// The window's steps

void TEditorSession::Shown() {
  // The internal server is asked for its test page; without one set nothing is asked.
  std::string testServer = AppSettings().Internal.InternalTestUrl;
  while (!testServer.empty() && testServer.back() == '/') testServer.pop_back();
  FInternalCheck->Check(testServer.empty() ? std::string() : testServer + "/w/test.txt");
  if (IsDeveloperMode()) EnableDeveloperMode();
  FProductViews->SelectProduct(std::string(), false);
}

void TEditorSession::Closed() {
  // A transfer must not go on to open or apply a configuration for a closed window.
  TSSHCom::Instance().CancelTransfers();
  FPlcRoad->EndBridge();
  FToolsRoad->EndExternalPrograms();
  FStatusRoad->SetApplicationTitle(QStringLiteral("qor"));
}

void TEditorSession::PageChanged(int Index) {
  if (FView.confPages->widget(Index) == FView.TabSheet_LinuxConf)
    GetLinuxConfFrame()->BuildFileTree();
  if (FView.confPages->widget(Index) == FView.TabSheet_Status) StatusFrame();
  if (FView.confPages->widget(Index) == FView.statusInfoPage) ShowStatusFrames();
  FEditingRoad->confPagesChange();
}

void TEditorSession::CloseEditor() {
  if (FView.Window->isVisible()) {
    FView.Window->hide();
    Closed();
  }
}

bool TEditorSession::IsDeveloperMode() const {
  const TQor_CLIparams* cli = SessionCommandLine();
  return (cli != nullptr && cli->dev) || FDebug.isVisible();
}

void TEditorSession::EnableDeveloperMode() {
  FDebug.setVisible(true);
  FProductSettings->AddFeatures((1u << 7) | (1u << 27));
  FToolsRoad->Actions().VX->setVisible(true);
}

// ---------------------------------------------------------------------------------------------
// The document

bool TEditorSession::IsModified() const {
  return FSetupData && FSetupData->IsModified();
}

void TEditorSession::SetCurrentFile(const std::string& FileName, int Kind) {
  FFileName = FileName;
  FFileKind = Kind;
}

bool TEditorSession::IsExternalEditorLocked() const {
  return FExternalEditorLock.IsLocked();
}

void TEditorSession::Log(std::string_view Kind, std::string_view Text) {
  FStatusRoad->Log(Kind, Text);
}

void TEditorSession::RefreshGrids(TQorGrid* Grid) {
  // Everything filled again: the views that are not grids follow the configuration first.
  if (Grid == nullptr && FSetupData) FFileRoad->SyncViewsFromConfiguration();
  FGridRefresher->Fill(Grid);
}

void TEditorSession::RefreshLinuxView() {
  FGridRefresher->RefreshLinuxView();
}

void TEditorSession::ShowDeviceObjects(Device& Dev) {
  FGridRefresher->ShowDeviceObjects(Dev);
}

void TEditorSession::FormulaStatisticsUpdated() {
  ShowStatusFrames();
  FToolsRoad->UpdateWwwButton();
}

int TEditorSession::MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags) {
  return FStatusRoad->MessageBox(Text, Caption, Flags);
}

int TEditorSession::AskYesNo(std::string_view Text, std::string_view Caption) {
  return FStatusRoad->AskYesNo(Text, Caption);
}

void TEditorSession::UpdateProductViews() {
  FProductViews->UpdateProductViews();
}

void TEditorSession::DetachConfiguration(TKXSetupData& Data) {
  Data.SetOnClear(nullptr);
  Data.SetOnChanged(nullptr);
  Data.SetOnQueryChange(nullptr);
  Data.SetOnModifiedChange(nullptr);
  Data.SetOnSetupVersionChanged(nullptr);
  Data.SetProductSettings(nullptr);
  Data.GetProductSettings().SetProductCode(FProductSettings->GetProductCode());
}

void TEditorSession::WireConfiguration(TKXSetupData& Data) {
  Data.SetOnClear([this] { ResetGridViews(); });
  Data.SetOnChanged([this](int Kind, int A, int) {
    // A read replaces the configuration and its road refreshes the grids once at its end.
    if (FFileRoad->Reading()) return;
    FSetupData->SetModified(true);
    if (!FGridRefresher->ConfigurationChanged(Kind, A)) RefreshGrids(nullptr);
    FStatusRoad->UpdateFormulaStatistics();
  });
  Data.SetOnQueryChange([this](int Kind, int First, int Count, bool& Allow) {
    Allow = FStatusRoad->ConfirmDeletion(Kind, Count, First);
  });
  Data.SetOnModifiedChange([this] { FStatusRoad->UpdateCaption(); });
  Data.SetOnSetupVersionChanged([this](int, int New) {
    FStatusRoad->SetupVersionChanged();
    BindSshSettings(New);
    // Not made here: the session is made once the settings are read; a transfer sets the mode
    // again as it starts.
    if (TSSHCom* ssh = TSSHCom::Existing()) ssh->TarXzMode = TSSHCom::TarXzModeFor(New);
  });
}

void TEditorSession::SetConfiguration(std::unique_ptr<TKXSetupData> Data) {
  if (!Data) return;
  // The grids let go of the records before the configuration they belong to may go.
  TDataToGridMainObj* binders[] = {FObjectsBinder.get(), FFormulasBinder.get()};
  for (TDataToGridMainObj* binder : binders) {
    binder->UnhookGridEvents();
    binder->ClearRowObjects();
  }
  ResetIOFrames();
  FGridSettings->ClickedCell.Clear();
  FPreviousSetupData.reset();
  if (FSetupData) {
    DetachConfiguration(*FSetupData);
    FPreviousSetupData = std::move(FSetupData);
  }
  FSetupData = std::move(Data);
  FLoaderSaver->SetData(FSetupData.get());
  FSetupData->SetProductSettings(FProductSettings.get());
  WireConfiguration(*FSetupData);
  FGridSettings->Configuration = FSetupData.get();
  const TQor_CLIparams* cli = SessionCommandLine();
  if (T61850DataList* list = FSetupData->Get61850List()) {
    list->SetCacheFolder(AppSettings().CacheFolder);
    list->SetXmlBackend(cli != nullptr ? static_cast<uint8_t>(cli->xml) : 0);
  }
  FSetupData->SetLimits(cli == nullptr || !cli->unlimited);
  FSetupData->SaveHistory().Settings = &AppSettings();
  FSetupData->SaveHistory().DeviceInfo = FDeviceInfo;
  FSetupData->GetGeneralConf().DisableKxXmlGeneration = 1;
  FSetupData->LogFlagUpgrade = 1;
  if (Frame_Status1 != nullptr) Frame_Status1->SetSetupData(FSetupData.get());
  // The dialog never keeps a configuration that is gone.
  BindSshSettings(FSetupData->GetGeneralConf().GetSetupVer());
}

void TEditorSession::BindSshSettings(int SetupVersion) {
  if (!SCPSettingsForm2Exists()) return;
  TSCPSettingsForm2* form = GetSCPSettingsForm2();
  form->SetSetupData(FSetupData.get());
  // The configuration's handler runs before it stores the new version.
  form->SetSetupVersion(SetupVersion);
}

void TEditorSession::LoadDefaults() {
  int kind = cFileKindCSV;
  FLoaderSaver->LoadFromFileAs("defaults.csv", kind);
  FFileRoad->OfferSeparatorConversion(false);
  FPlcRoad->ResetToDefaultProject();
  // The read gave the Linux settings their defaults; a frame not yet made reads the files when
  // its page first shows.
  if (FView.LinuxConfFrame1 != nullptr) FView.LinuxConfFrame1->RefreshView();
  FSetupData->ClearModified();
}

void TEditorSession::AttachNewConfiguration() {
  SetConfiguration(std::make_unique<TKXSetupData>());
}

void TEditorSession::FreePreviousConfiguration() {
  FPreviousSetupData.reset();
}

void TEditorSession::FinishGridEdits() {
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf})
    grid->FinishEditing();
  if (Frame_KXPio1 != nullptr) Frame_KXPio1->FinishEditing();
  if (FEditingRoad->Frame_QJio1 != nullptr) FEditingRoad->Frame_QJio1->FinishEditing();
}

// ---------------------------------------------------------------------------------------------
// Frames, pages and windows

TLinuxConfFrame* TEditorSession::GetLinuxConfFrame() {
  if (FView.LinuxConfFrame1 != nullptr || FView.TabSheet_LinuxConf == nullptr)
    return FView.LinuxConfFrame1;
  FView.LinuxConfFrame1 = CreateLinuxConfFrame(FView.TabSheet_LinuxConf);
  FView.LinuxConfFrame1->setObjectName(QStringLiteral("LinuxConfFrame1"));
  FView.TabSheet_LinuxConf->layout()->addWidget(FView.LinuxConfFrame1);
  // Shown with its page as a frame made with the page would be.
  FView.LinuxConfFrame1->show();
  return FView.LinuxConfFrame1;
}

void TEditorSession::BuildLinuxFileTree() {
  if (FView.LinuxConfFrame1 != nullptr) FView.LinuxConfFrame1->BuildFileTree();
}

void TEditorSession::FlushLinuxEditor() {
  if (FView.LinuxConfFrame1 != nullptr) FView.LinuxConfFrame1->FlushEditor();
}

void TEditorSession::ResetGridViews() {
  ResetIOFrames();
  FGridRefresher->ResetGridViews();
}

void TEditorSession::ResetIOFrames() {
  // Their rows point into the configuration that is about to go.
  if (Frame_KXPio1 != nullptr) {
    Frame_KXPio1->UnhookGridEvents();
    Frame_KXPio1->ClearRowObjects();
  }
  if (FEditingRoad->Frame_QJio1 != nullptr) {
    FEditingRoad->Frame_QJio1->UnhookGridEvents();
    FEditingRoad->Frame_QJio1->ClearRowObjects();
  }
}

void TEditorSession::LoadKXPFrame(TKXSetupData& Config) {
  // Made when first needed: only KXP products show its page.
  if (Frame_KXPio1 == nullptr) {
    auto* scroll =
        FView.TabSheet_KXPIO_N->findChild<QScrollArea*>(QStringLiteral("ScrollBox_KXPIO"));
    Frame_KXPio1 = new TFrame_KXPio(scroll);
    scroll->setWidget(Frame_KXPio1);
    // A scroll area already on screen shows a widget set later only when told.
    Frame_KXPio1->show();
    Frame_KXPio1->SetCommonSettings(FGridSettings.get());
  }
  Frame_KXPio1->Fill(Config);
}

void TEditorSession::LoadIOFrames() {
  if (!FSetupData) return;
  const uint8_t kind = FProductSettings->IoKind;
  if (IsKXPIoKind(kind)) {
    LoadKXPFrame(*FSetupData);
  } else if (kind == kIoKindQJLine || kind == kIoKindQJN) {
    FEditingRoad->QJFrame()->Fill(*FSetupData);
  }
}

TFrame_Status* TEditorSession::StatusFrame() {
  if (Frame_Status1 != nullptr) return Frame_Status1;
  Frame_Status1 = new TFrame_Status(FView.TabSheet_Status);
  Frame_Status1->setObjectName(QStringLiteral("Frame_Status1"));
  FView.TabSheet_Status->layout()->addWidget(Frame_Status1);
  // Shown with its page as a frame made with the page would be, not one event later.
  Frame_Status1->show();
  Frame_Status1->SetSettings(&AppSettings());
  Frame_Status1->SetConfLoaderSaver(FLoaderSaver.get());
  Frame_Status1->SetSetupData(FSetupData.get());
  connect(Frame_Status1->UpdateSshButton(), &QPushButton::clicked, this,
          [this] { FSshRoad->Frame_Status1Button_UpdateSSHClick(); });
  FSerialRoad->AttachSshStatusFrame(*Frame_Status1);
  return Frame_Status1;
}

TFrame_Status* TEditorSession::SshStatusFrame(bool Make) {
  return Make ? StatusFrame() : Frame_Status1;
}

void TEditorSession::StatusFrameDeviceInfo(const TLinuxDeviceInfo* Info) {
  BindStatusFrame(Info);
}

void TEditorSession::BindStatusFrame(const TLinuxDeviceInfo* Info) {
  // A frame not yet made takes the device information when its page first shows.
  if (Frame_Status1 == nullptr && FView.confPages->currentWidget() != FView.TabSheet_Status) return;
  TFrame_Status* frame = StatusFrame();
  frame->SetConfLoaderSaver(FLoaderSaver.get());
  frame->SetSettings(&AppSettings());
  frame->SetIecCom(&FSerialRoad->IecCom().Com());
  frame->SetSetupData(FSetupData.get());
  frame->SetDeviceInfo(
      Info, Info != nullptr ? TSSHCom::Instance().Query().ConnectionText() : std::string());
}

void TEditorSession::ShowStatusFrames() {
  // The serial road's frame is made when its page first shows.
  if (FView.confPages->isTabVisible(FView.confPages->indexOf(FView.statusInfoPage)) &&
      (FView.confPages->currentWidget() == FView.statusInfoPage ||
       FSerialRoad->Frame_KXDStatus1 != nullptr)) {
    FSerialRoad->StatusFrame()->ShowStatus(&FSerialRoad->IecCom().Com(), FSetupData.get());
  }
  if (FView.confPages->currentWidget() == FView.TabSheet_Status) StatusFrame()->RefreshAll();
}

void TEditorSession::UpdateInternalPage() {
  FInternalPage->UpdateInternalPage(InternalReachable());
}

bool TEditorSession::InternalReachable() const {
  return FInternalCheck->Reachable();
}

void TEditorSession::ShowTemplateMaker() {
  GetForm_TemplateMaker()->show();
}

void TEditorSession::CreateDeviceTemplate(Device& Dev) {
  GetForm_TemplateMaker()->SetDevice(&Dev);
  GetForm_TemplateMaker()->show();
}

void TEditorSession::CreatePortTemplate(Port& Prt) {
  GetForm_TemplateMaker()->SetPort(&Prt);
  GetForm_TemplateMaker()->show();
}

TForm_TemplateMaker* TEditorSession::GetForm_TemplateMaker() {
  if (!FTemplateMaker) FTemplateMaker = std::make_unique<TForm_TemplateMaker>(*this, FView.Window);
  return FTemplateMaker.get();
}

void TEditorSession::StartUpdateCheck(const TLinuxDeviceInfo& Info) {
  FUpdateChecker->SetDeviceQuery(Info, 0);
  FUpdateChecker->StartQuery(InternalReachable());
}

void TEditorSession::ClearUpdateLists() {
  FUpdateChecker->ClearOffers();
  FProductViews->UpdateButtonTints();
}

const TKXUpdateCategoryList* TEditorSession::UpdateOffers() const {
  return &FUpdateChecker->Offers();
}

}  // namespace qor
