#include "editor/form/editor_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "comm/iec_com.h"
#include "comm/ssh_jobs.h"
#include "comm/ssh_session.h"
#include "comm/update_check.h"
#include "comm/url_check.h"
#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/dialogs/developer_window.h"
#include "editor/dialogs/device_template_maker.h"
#include "editor/dialogs/firmware_update_dialog.h"
#include "editor/dialogs/internal_page.h"
#include "editor/dialogs/load_error.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/qj_frame.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/dialogs/status_bar.h"
#include "editor/dialogs/status_frames.h"
#include "editor/dialogs/subtype_dialogs.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_helpers.h"
#include "editor/grids/grid_rows.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/editing_popups.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/launcher_iec_link.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/automatic_run.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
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
#include "linuxconf/setup_bridge.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

namespace {

TMainform_kxd* gEditor = nullptr;

QString Q(std::string_view Text) {
  return AnsiToQString(Text);
}

const TQor_CLIparams* CommandLine() {
  return AppSettings().CLIparams.get();
}

// The KXP I/O frame in its page's scroll box, made when first needed (the I/O of a KXP product is
// loaded): only those products show its page. Until then Frame is null.
TFrame_KXPio* KXPFrame(TFrame_KXPio*& Frame, QWidget& Page, TDataToGridCommonSettings& Settings) {
  if (Frame != nullptr) return Frame;
  auto* scroll = Page.findChild<QScrollArea*>(QStringLiteral("ScrollBox_KXPIO"));
  Frame = new TFrame_KXPio(scroll);
  scroll->setWidget(Frame);
  // A scroll area already on screen shows a widget set later only when told.
  Frame->show();
  Frame->SetCommonSettings(&Settings);
  return Frame;
}

// The configuration's state when a cell edit began.
struct TUnmodifiedMark {
  const TKXSetupData* Data = nullptr;
  bool Unmodified = false;
  bool New = false;
};

}  // namespace

class TMainform_kxd::TRunHost final : public TAutomaticRunHost {
 public:
  explicit TRunHost(TMainform_kxd& Form) : F(Form) {}
  void StartSshRead() override { F.FSshRoad->EtherReadButtonClick(); }
  void StartSshWrite() override { F.FSshRoad->EtherWriteButtonClick(); }
  std::string CheckText() override { return F.FCheckRoad->CheckText(); }
  bool WriteFileAs(const std::string& FileName, int& Kind) override {
    return F.FFileRoad->WriteFileAs(FileName, Kind);
  }
  void TakeFile(const std::string& FileName, int Kind) override {
    F.SetCurrentFile(FileName, Kind);
    F.FStatusRoad->UpdateCaption(FileName);
  }
  void CloseEditor() override { F.CloseEditor(); }

 private:
  TMainform_kxd& F;
};

class TMainform_kxd::TStatusHost final : public TStatusRoadHost {
 public:
  explicit TStatusHost(TMainform_kxd& Form) : F(Form) {}
  void SyncViewsFromConfiguration() override { F.FFileRoad->SyncViewsFromConfiguration(); }
  bool GroupObjects() const override { return F.FProductViews->GroupObjects(); }
  TDataToGridObjects* ObjectsBinder() const override { return F.FObjectsBinder.get(); }
  TDataToGridFormulas* FormulasBinder() const override { return F.FFormulasBinder.get(); }
  void ShowStatusFrames() override { F.ShowStatusFrames(); }
  void LoadIOFrames() override { F.LoadIOFrames(); }
  std::string SshHost() const override {
    return F.FSshRoad ? F.FSshRoad->SshHost() : std::string();
  }
  TFrame_ProgressInfo* ProgressFrame() const override {
    return F.FSshRoad ? F.FSshRoad->Frame_ProgressInfo1 : nullptr;
  }

 private:
  TMainform_kxd& F;
};

class TMainform_kxd::TFileHost final : public TFileRoadHost {
 public:
  explicit TFileHost(TMainform_kxd& Form) : F(Form) {}
  void LoadDefaults() override { F.LoadDefaults(); }
  void UpdateCaption(const std::string& FileName) override {
    F.FStatusRoad->UpdateCaption(FileName);
  }
  void LoadQJChoices() override { F.FEditingRoad->LoadQJChoices(); }
  void StoreQJChoices() override { F.FEditingRoad->StoreQJChoices(); }
  TExternalPLCEditor2* PlcBridge() override { return F.FPlcRoad->Bridge(); }
  void ClearStatusMessage() override { F.FStatusRoad->ClearMessage(); }

 private:
  TMainform_kxd& F;
};

// ---------------------------------------------------------------------------------------------
// Accessors

TMainform_kxd* Mainform_kxdInstance() {
  if (gEditor == nullptr) gEditor = new TMainform_kxd();
  return gEditor;
}

TMainform_kxd* GetMainform_kxd() {
  return Mainform_kxdInstance();
}

bool Mainform_kxdExists() {
  return gEditor != nullptr;
}

void DestroyMainform_kxd() {
  delete gEditor;
  gEditor = nullptr;
}

TKXSetupData* GetCurrentSetupData() {
  return GetMainform_kxd()->GetSetupData();
}

TLinuxConfFrame* GetLinuxConfFrame() {
  return GetMainform_kxd()->GetLinuxConfFrame();
}

// ---------------------------------------------------------------------------------------------
// What the device roads ask of the other roads and of the form

class TMainform_kxd::TRoadHost final : public TSerialTransferHost, public TSshTransferHost {
 public:
  explicit TRoadHost(TMainform_kxd& Form) : FForm(Form) {}

  int AskSaveBeforeRead() override { return FForm.FFileRoad->AskSaveBeforeRead(); }
  void SetGridsEnabled(bool Enabled) override { FForm.FStatusRoad->SetGridsEnabled(Enabled); }
  void UpdateFormulaStatistics() override { FForm.FStatusRoad->UpdateFormulaStatistics(); }
  void ImageLoaded() override {
    FForm.SetCurrentFile(std::string(), 0);
    FForm.FFileRoad->ConfigurationReplaced();
    FForm.FStatusRoad->UpdateCaption();
    FForm.FStatusRoad->RefreshGrids();
  }
  std::string ApplicationTitle() const override {
    return QStringToAnsi(FForm.FStatusRoad->ApplicationTitle());
  }
  std::string IecStateText() const override {
    const TLauncherIecLink& link = LauncherIecLink();
    return link.StateText ? link.StateText() : std::string();
  }
  void RestartIecLink() override {
    if (const auto restart = LauncherIecLink().Restart) restart();
  }
  TFrame_Status* SshStatusFrame(bool Make) override { return FForm.SshStatusFrame(Make); }

  void SwitchToDeviceProduct(const std::string& Code) override {
    FForm.FProductViews->SwitchToDeviceProduct(Code);
  }
  void FlushLinuxEditor() override { FForm.FlushLinuxEditor(); }
  void ShowProgressPanel() override { FForm.FStatusRoad->ShowProgressPanel(); }
  void HideProgressPanel() override { FForm.FStatusRoad->HideProgressPanel(); }
  void SetProgressStep(const std::string& Name, int State, const std::string& Text) override {
    FForm.FStatusRoad->SetProgressStep(Name, State, Text);
  }
  void SetDeviceInfo(const TLinuxDeviceInfo* Info) override { FForm.FDeviceInfo = Info; }
  void UpdateStatusBar() override { FForm.FStatusRoad->UpdateStatusBar(); }
  void UpdateCaption() override { FForm.FStatusRoad->UpdateCaption(); }
  void UpdateConvertMenus() override { FForm.FProductViews->UpdateConvertMenus(); }
  void SetLoadingFile(const std::string& FileName) override {
    FForm.FFileRoad->SetLoadingFileName(FileName);
  }
  void ReportLoadError(const std::string& Text) override {
    int answer = 0;
    FForm.FFileRoad->HandleFormatMessage(nullptr, cFormatMsgError, Text, {}, answer);
  }
  void ConfigurationReplaced() override { FForm.FFileRoad->ConfigurationReplaced(); }
  void AutomaticRunStep(int Code, int State, const std::string& Text) override {
    FForm.FAutomaticRun->AutomaticRunStep(Code, State, Text);
  }
  void AutomaticRunOpened(bool Ok) override { FForm.FAutomaticRun->AutomaticRunOpened(Ok); }
  bool IsAutomaticRun() const override { return FForm.FAutomaticRun->IsAutomaticRun(); }
  void SaveAutomaticRead() override { FForm.FAutomaticRun->SaveAutomaticRead(); }
  void EndAutomaticRead() override { FForm.FAutomaticRun->EndAutomaticRead(); }
  void ShowSshSettings(TKXSetupData* Data) override {
    TSCPSettingsForm2* form = GetSCPSettingsForm2(&FForm);
    form->SetSetupData(Data);
    form->show();
    form->raise();
    form->activateWindow();
  }
  void ShowFirmwareUpdate(TSSHCom& Ssh) override {
    TSSHUpdateForm* form = GetSSHUpdateForm(&FForm);
    form->SetSsh(&Ssh);
    form->show();
    form->raise();
    form->activateWindow();
  }
  void StatusFrameDeviceInfo(const TLinuxDeviceInfo* Info) override {
    FForm.StatusFrameDeviceInfo(Info);
  }
  void StartUpdateCheck(const TLinuxDeviceInfo& Info) override { FForm.StartUpdateCheck(Info); }
  void ClearUpdateLists() override { FForm.ClearUpdateLists(); }
  const TKXUpdateCategoryList* UpdateOffers() const override { return FForm.UpdateOffers(); }
  void UpdateInternalPage() override { FForm.UpdateInternalPage(); }

 private:
  TMainform_kxd& FForm;
};

// ---------------------------------------------------------------------------------------------
// Creation

// ---------------------------------------------------------------------------------------------
// The form's own parts, and what it answers from its roads and its view

struct TMainform_kxd::TParts {
  TEditorView View;
  TProgressUpdater Progress;
  TFileFormatEvents FormatEvents;
  TExceptionHandler PreviousExceptionHandler;
};

bool TMainform_kxd::IsExternalEditorLocked() const {
  return FEditingRoad != nullptr && FEditingRoad->IsExternalEditorLocked();
}

void TMainform_kxd::Log(std::string_view Kind, std::string_view Text) {
  FStatusRoad->Log(Kind, Text);
}

void TMainform_kxd::RefreshGrids(TQorGrid* Grid) {
  FStatusRoad->RefreshGrids(Grid);
}

void TMainform_kxd::RefreshLinuxView() {
  FStatusRoad->RefreshLinuxView();
}

void TMainform_kxd::ShowDeviceObjects(Device& Dev) {
  FStatusRoad->ShowDeviceObjects(Dev);
}

int TMainform_kxd::MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags) {
  return FStatusRoad->MessageBox(Text, Caption, Flags);
}

int TMainform_kxd::AskYesNo(std::string_view Text, std::string_view Caption) {
  return FStatusRoad->AskYesNo(Text, Caption);
}

void TMainform_kxd::UpdateProductViews() {
  FProductViews->UpdateProductViews();
}

TQorGrid* TMainform_kxd::PortGrid() const {
  return FView.portConf;
}

TQorGrid* TMainform_kxd::DeviceGrid() const {
  return FView.deviceConf;
}

TQorGrid* TMainform_kxd::ObjectGrid() const {
  return FView.objectConf;
}

TQorGrid* TMainform_kxd::FormulaGrid() const {
  return FView.formulaConf;
}

QTabWidget* TMainform_kxd::Pages() const {
  return FView.confPages;
}

TMainform_kxd::TMainform_kxd(QWidget* Parent)
    : QMainWindow(Parent), FParts(std::make_unique<TParts>()), FView(FParts->View) {
  setObjectName(QStringLiteral("Mainform_kxd"));
  setWindowTitle(QStringLiteral("KXD/QJ Setup"));
  resize(1000, 700);
  BuildActions();
  BuildBars();
  BuildPages();
  BuildBottom();
  FormCreate();
  PlaceActions();
}

TMainform_kxd::~TMainform_kxd() {
  // Pages leaving the tab widget must not run the page change on a half-destroyed window.
  disconnect(FView.confPages, nullptr, this, nullptr);
  // The grids outlive this object's own part: they must ask it for nothing more.
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf}) {
    grid->SetCellTextProvider(nullptr);
  }
  // The binders go before the records their grids point into.
  FEditingRoad->ReleaseAddRemoveDialogs();
  // The developer window opens the port group dialogs.
  EditingPopupEntries().CreateDeviceTemplate = nullptr;
  EditingPopupEntries().CreatePortTemplate = nullptr;
  FDebugWindow.reset();
  FTemplateMaker.reset();
  FPortGroupDialogs.reset();
  FObjectSubTypeDialogs.reset();
  FSettingsDialogs.reset();
  FPortDeviceDialogs.reset();
  SetEditorObjectBinders(nullptr, nullptr);
  SetEditorRowGrids(nullptr, nullptr);
  if (GridRulesEnvironment().Document == this) GridRulesEnvironment().Document = nullptr;
  FObjectsBinder.reset();
  FFormulasBinder.reset();
  for (TQorGrid* grid : {FView.objectConf, FView.formulaConf}) grid->ClearObjects();
  ResetIOFrames();
  setAcceptDrops(false);
  EditorDialogGetters().UpdateWwwButton = nullptr;
  FToolsRoad.reset();
  FPlcRoad->EndBridge();
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf}) {
    grid->ClearEvents();
    grid->ClearObjects();
    grid->SetColCount(2);
  }
  FSshRoad->DetachSshSession();
  // The dialog may outlive this window; the configuration goes with it.
  if (SCPSettingsForm2Exists()) GetSCPSettingsForm2()->SetSetupData(nullptr);
  FUpdateChecker.reset();
  if (FInternalCheck) FInternalCheck->SetOnDone(nullptr);
  FInternalCheck.reset();
  FInternalPage.reset();
  // The frame outlives the configuration and the serial link.
  if (Frame_Status1 != nullptr) {
    Frame_Status1->SetSetupData(nullptr);
    Frame_Status1->SetIecCom(nullptr);
    Frame_Status1->SetConfLoaderSaver(nullptr);
  }
  if (FSetupData) DetachConfiguration(*FSetupData);
  if (FPreviousSetupData) DetachConfiguration(*FPreviousSetupData);
  FLoaderSaver->SetData(nullptr);
  FSetupData.reset();
  FPreviousSetupData.reset();
  FLoaderSaver.reset();
  RegisterExceptionHandler(std::move(FParts->PreviousExceptionHandler));
  if (gEditor == this) gEditor = nullptr;
}

void TMainform_kxd::BuildActions() {
  auto action = [this](QAction*& Target, const char* Name, const QString& Text,
                       const QString& Hint = {}) {
    Target = MakeNamedAction(this, Name, Text, Hint);
  };
  action(ToolButton_Debug, "ToolButton_Debug", "Debug");

  action(Exit1, "Exit1", "E&xit");

  action(Help2, "Help2", "Help");
  Help2->setShortcut(QKeySequence(Qt::Key_F1));

  connect(ToolButton_Debug, &QAction::triggered, this, [this] {
    FinishGridEdits();
    GetForm_DebugTest()->show();
  });
  connect(Exit1, &QAction::triggered, this, [this] { close(); });
  // Shown by product, by state or in developer mode only.
  ToolButton_Debug->setVisible(false);
}

void TMainform_kxd::BuildBars() {
  FView.Window = this;
  FView.File1 = menuBar()->addMenu(QStringLiteral("&File"));
  FView.File1->setObjectName(QStringLiteral("File1"));

  FView.Edit1 = menuBar()->addMenu(QStringLiteral("&Edit"));
  FView.Edit1->setObjectName(QStringLiteral("Edit1"));
  QAction* undo = FView.Edit1->addAction(QStringLiteral("Undo"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  undo->setEnabled(false);
  QAction* redo = FView.Edit1->addAction(QStringLiteral("Redo"));
  redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
  redo->setEnabled(false);
  FView.Edit1->addAction(QStringLiteral("Copy"));
  FView.Edit1->addAction(QStringLiteral("Paste"));

  FView.KXD1 = menuBar()->addMenu(QStringLiteral("&Common"));
  FView.KXD1->setObjectName(QStringLiteral("KXD1"));
  FView.SSH1 = FView.KXD1->addMenu(QStringLiteral("SSH"));
  FView.SSH1->setObjectName(QStringLiteral("SSH1"));

  FView.Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
  FView.Help1->setObjectName(QStringLiteral("Help1"));

  // The bars hold only their separators until the roads' actions are placed between them.
  auto toolBar = [this](const char* Name, const QString& Title) {
    QToolBar* bar = addToolBar(Title);
    bar->setObjectName(QString::fromLatin1(Name));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
  };
  auto separator = [this](QToolBar* Bar, int N) {
    FView.ToolButton_sep[static_cast<size_t>(N)] = Bar->addSeparator();
    FView.ToolButton_sep[static_cast<size_t>(N)]->setObjectName(
        QStringLiteral("ToolButton_sep%1").arg(N));
  };
  FView.ToolBar_Main = toolBar("ToolBar_Main", QStringLiteral("Main"));
  for (int n = 1; n <= 4; ++n) separator(FView.ToolBar_Main, n);
  // One row of 1000 pixels, the window's default width, cannot hold every button of a product
  // with both device links: the tools, move and sort buttons take a second row. Its separator
  // would only begin the row.
  addToolBarBreak();
  FView.ToolBar_Tools = toolBar("ToolBar_Tools", QStringLiteral("Tools"));
  separator(FView.ToolBar_Tools, 5);
  FView.ToolButton_sep[5]->setVisible(false);
  separator(FView.ToolBar_Tools, 6);
}

void TMainform_kxd::PlaceActions() {
  // The product code stands at the right end of the menu bar, with a spacer after it.
  auto* corner = new QWidget(this);
  auto* cornerLayout = new QHBoxLayout(corner);
  cornerLayout->setContentsMargins(0, 0, 0, 0);
  cornerLayout->addWidget(FProductViews->Actions().DeviceCodeMenu);
  cornerLayout->addWidget(FProductViews->Actions().CodeMenu);
  auto* spacer = new QWidget(corner);
  spacer->setObjectName(QStringLiteral("menuRightSpacer"));
  spacer->setFixedWidth(50);
  cornerLayout->addWidget(spacer);
  menuBar()->setCornerWidget(corner, Qt::TopRightCorner);

  const TFileRoad::TActions& fileActions = FFileRoad->Actions();
  QMenu* file = FView.File1;
  for (QAction* a : {fileActions.NewMenu, fileActions.OpenMenu, fileActions.SaveMenu,
                     fileActions.SaveAs, fileActions.Export, fileActions.Import}) {
    file->addAction(a);
  }
  ImportExportSeparator = file->addSeparator();
  Import1 = file->addMenu(QStringLiteral("Import"));
  Import1->setObjectName(QStringLiteral("Import1"));
  Import1->addAction(QStringLiteral("-"))->setEnabled(false);
  Export1 = file->addMenu(QStringLiteral("Export"));
  Export1->setObjectName(QStringLiteral("Export1"));
  Export1->addAction(QStringLiteral("-"))->setEnabled(false);
  file->addSeparator();
  file->addAction(Exit1);
  file->addAction(fileActions.DisableXmlGeneration);

  const TSshRoad::TActions& ssh = FSshRoad->Actions();
  FView.SSH1->addActions(
      {ssh.ReadMenu, ssh.WriteMenu, ssh.CancelMenu, ssh.SetupMenu, ssh.UpdaterMenu});
  const TSerialRoad::TActions& serial = FSerialRoad->Actions();
  const TToolsRoad::TActions& toolActions = FToolsRoad->Actions();
  for (QAction* item :
       {serial.ReadMenu, serial.WriteMenu, serial.Cancel, serial.ResetMenu,
        toolActions.IntervalGroups, toolActions.TcpIpSettings, toolActions.TimeSettings,
        toolActions.Timezones, toolActions.ModemSettings, toolActions.PortMirroring,
        toolActions.DirectTranslation, toolActions.TransparentConnections, toolActions.VPN,
        toolActions.IPsec, toolActions.L2TP, toolActions.StaticRouting, toolActions.SNMP,
        toolActions.Comtrade, toolActions.Options}) {
    FView.KXD1->addAction(item);
  }

  FView.Help1->addAction(Help2);
  const TEditingRoad::TActions& editing = FEditingRoad->Actions();
  FView.Help1->addAction(editing.Tips);
  FView.Help1->addAction(editing.About);
  Help2->setVisible(false);

  // Each group goes before the separator that ends it; the editing road's own buttons already
  // stand between separators 1 and 2.
  const std::array<QAction*, 7>& sep = FView.ToolButton_sep;
  QToolBar* main = FView.ToolBar_Main;
  main->insertActions(sep[1], {fileActions.New, fileActions.Open, fileActions.Save});
  main->insertActions(sep[3], {FPlcRoad->Actions().PLC, editing.SCD});
  main->insertActions(sep[4],
                      {serial.Settings, serial.Status, serial.Read, serial.Write, serial.Reset});
  main->addActions({ssh.Settings, ssh.Status, ssh.Read, ssh.Write, ssh.Cancel, ssh.Update});
  QToolBar* tools = FView.ToolBar_Tools;
  tools->insertActions(sep[6], {ToolButton_Debug, fileActions.ExportCsv, fileActions.ImportCsv,
                                editing.Confirm, toolActions.WWW});
  tools->addActions({editing.First, editing.Left, editing.Right, editing.Last, editing.SortA,
                     editing.SortD, toolActions.VX});
  // Commands that have no menu item take a key: tool buttons take no keyboard focus.
  // clang-format off
  const std::pair<QAction*, QKeySequence> keys[] = {
      {FPlcRoad->Actions().PLC, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
      {editing.SCD,             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
      {serial.Settings,         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
      {ssh.Status,              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
      {ToolButton_Debug,        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
      {editing.Confirm,         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
      {toolActions.WWW,         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
      {editing.First,           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Home)},
      {editing.Left,            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp)},
      {editing.Right,           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown)},
      {editing.Last,            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_End)},
      {editing.SortA,           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
      {editing.SortD,           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {toolActions.VX,          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)}};
  // clang-format on
  for (const auto& [command, key] : keys) command->setShortcut(key);
  // The second row is there from the start, as high as the first, whichever of its buttons show:
  // a row appearing with a button would move the pages under the mouse.
  tools->setMinimumHeight(main->sizeHint().height());
  if (auto* open = qobject_cast<QToolButton*>(main->widgetForAction(fileActions.Open))) {
    open->setPopupMode(QToolButton::MenuButtonPopup);
  }
  FSshRoad->ActionsPlaced();
}

void TMainform_kxd::BuildPages() {
  FView.confPages = new QTabWidget(this);
  FView.confPages->setObjectName(QStringLiteral("confPages"));
  FView.confPages->setDocumentMode(true);
  auto page = [this](QWidget*& Target, const char* Name, const char* Caption) {
    Target = new QWidget(FView.confPages);
    Target->setObjectName(QString::fromLatin1(Name));
    auto* layout = new QVBoxLayout(Target);
    layout->setContentsMargins(0, 0, 0, 0);
    FView.confPages->addTab(Target, QString::fromLatin1(Caption));
    return layout;
  };
  // A grid's view is made when its page first shows: most pages of a start never do.
  auto grid = [](TQorGrid*& Target, const char* Name, QWidget* Parent, QVBoxLayout* Layout) {
    Target = new TQorGrid(Parent, TQorGrid::kViewWhenShown);
    Target->setObjectName(QString::fromLatin1(Name));
    Layout->addWidget(Target);
  };
  grid(FView.portConf, "portConf", nullptr, page(FView.portConfPage, "portConfPage", "Ports"));
  FView.portConf->SetDefaultColWidth(200);
  FView.portConf->SetDefaultRowHeight(21);
  grid(FView.deviceConf, "deviceConf", nullptr,
       page(FView.deviceConfPage, "deviceConfPage", "Devices"));
  FView.deviceConf->setToolTip(QStringLiteral("Right click to access extended controls"));
  FView.deviceConf->SetDefaultColWidth(200);
  FView.deviceConf->SetDefaultRowHeight(21);
  grid(FView.objectConf, "objectConf", nullptr,
       page(FView.objectConfPage, "objectConfPage", "Objects"));
  grid(FView.formulaConf, "formulaConf", nullptr,
       page(FView.formulaConfPage, "formulaConfPage", "Formulas"));
  for (TQorGrid* g : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf}) {
    g->SetFixedCols(1);
    g->SetFixedRows(1);
    g->SetColCount(2);
    g->SetRowCount(2);
    // A cell paused on shows its field's hint, as Help > Tips tells the user.
    g->SetBalloonsEnabled(true);
  }
  FView.portConf->SetColWidth(0, 225);
  FView.deviceConf->SetColWidth(0, 225);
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
  page(FView.QJIOPage, "QJIOPage", "QJ IO");
  QVBoxLayout* kxpIO = page(FView.TabSheet_KXPIO_N, "TabSheet_KXPIO_N", "KXP IO");
  // Its frame is made when first needed (KXPFrame).
  auto* kxpScroll = new QScrollArea(FView.TabSheet_KXPIO_N);
  kxpScroll->setObjectName(QStringLiteral("ScrollBox_KXPIO"));
  kxpScroll->setWidgetResizable(true);
  kxpIO->addWidget(kxpScroll);
  // Its frame is made when first needed (GetLinuxConfFrame).
  page(FView.TabSheet_LinuxConf, "TabSheet_LinuxConf", "Conf");
  page(FView.TabSheet_Log, "TabSheet_Log", "Log");
  QVBoxLayout* errors = page(FView.TabSheet_Errors, "TabSheet_Errors", "Errors");
  FView.Memo_errors = new QPlainTextEdit(FView.TabSheet_Errors);
  FView.Memo_errors->setObjectName(QStringLiteral("Memo_errors"));
  FView.Memo_errors->setReadOnly(true);
  errors->addWidget(FView.Memo_errors);
  FView.Button_check = new QPushButton(QStringLiteral("Recheck"), FView.TabSheet_Errors);
  FView.Button_check->setObjectName(QStringLiteral("Button_check"));
  connect(FView.Button_check, &QPushButton::clicked, this,
          [this] { FCheckRoad->Button_checkClick(); });
  errors->addWidget(FView.Button_check);
  page(FView.TabSheet_Internal, "TabSheet_Internal", "Internal");
  // The serial road makes its frame when the page first shows (TSerialRoad::StatusFrame).
  page(FView.statusInfoPage, "statusInfoPage", "Status");
  // Its frame is made when the page first shows (StatusFrame).
  page(FView.TabSheet_Status, "TabSheet_Status", "Status");
  // Log never shows and Internal waits for developer mode; the product decides the I/O, Conf
  // and Status pages. Errors shows from the start: its check needs no write.
  for (QWidget* hidden :
       {FView.TabSheet_Log, FView.TabSheet_Internal, FView.QJIOPage, FView.TabSheet_KXPIO_N,
        FView.TabSheet_LinuxConf, FView.TabSheet_Status}) {
    FView.confPages->setTabVisible(FView.confPages->indexOf(hidden), false);
  }
  connect(FView.confPages, &QTabWidget::currentChanged, this, [this](int Index) {
    if (FView.confPages->widget(Index) == FView.TabSheet_LinuxConf)
      GetLinuxConfFrame()->BuildFileTree();
    if (FView.confPages->widget(Index) == FView.TabSheet_Status) StatusFrame();
    if (FView.confPages->widget(Index) == FView.statusInfoPage) ShowStatusFrames();
    if (FEditingRoad) FEditingRoad->confPagesChange();
  });

  FView.Panel_Info = new QWidget(this);
  FView.Panel_Info->setObjectName(QStringLiteral("Panel_Info"));
  FView.Splitter_Info = new QSplitter(Qt::Vertical, this);
  FView.Splitter_Info->setObjectName(QStringLiteral("Splitter_Info"));
  FView.Splitter_Info->addWidget(FView.confPages);
  FView.Splitter_Info->addWidget(FView.Panel_Info);
  FView.Splitter_Info->setCollapsible(0, false);
  // One pixel until a road shows its progress (HideProgressPanel, ShowProgressPanel).
  FView.Panel_Info->setMaximumHeight(1);
  FView.Splitter_Info->setSizes({10000, 1});
}

void TMainform_kxd::BuildBottom() {
  FView.Panel_bottom = new QWidget(this);
  FView.Panel_bottom->setObjectName(QStringLiteral("Panel_bottom"));
  auto* bottom = new QVBoxLayout(FView.Panel_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  FView.Panel_Info2 = new QWidget(FView.Panel_bottom);
  FView.Panel_Info2->setObjectName(QStringLiteral("Panel_Info2"));
  FView.Panel_Info2->setAutoFillBackground(true);
  QPalette red = FView.Panel_Info2->palette();
  red.setColor(QPalette::Window, Qt::red);
  FView.Panel_Info2->setPalette(red);
  auto* bar = new QHBoxLayout(FView.Panel_Info2);
  FView.LabelWarning = new QLabel(FView.Panel_Info2);
  FView.LabelWarning->setObjectName(QStringLiteral("LabelWarning"));
  FView.BitBtn_convert = new QPushButton(QStringLiteral("convert to"), FView.Panel_Info2);
  FView.BitBtn_convert->setObjectName(QStringLiteral("BitBtn_convert"));
  bar->addWidget(FView.LabelWarning, 1);
  bar->addWidget(FView.BitBtn_convert);
  FView.Panel_Info2->hide();
  bottom->addWidget(FView.Panel_Info2);
  FView.StatusBar1 = new TCustStatsBar(FView.Panel_bottom);
  FView.StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  FView.StatusBar1->setSizeGripEnabled(false);
  // The panels follow the window's width, never the other way round.
  FView.StatusBar1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FView.StatusBar1->AddPanel(QStringLiteral("Status"), 50);
  FView.StatusBar1->AddPanel(QStringLiteral("Error Messages"), 400);
  FView.StatusBar1->AddPanel(QStringLiteral("Progress Bar"), 150);
  FView.StatusBar1->AddPanel(QStringLiteral("SW: Ver"), 80);
  FView.StatusBar1->AddPanel(QStringLiteral("Controller:"), 50);
  FView.StatusBar1->AutoHintPanelNr = 1;
  bottom->addWidget(FView.StatusBar1);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FView.Splitter_Info, 1);
  layout->addWidget(FView.Panel_bottom);
  setCentralWidget(central);

  FView.ProgressBar1 = new QProgressBar(this);
  FView.ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  FView.ProgressBar1->setTextVisible(false);
  FView.ProgressBar1->setRange(0, 100);
}

void TMainform_kxd::FormCreate() {
  FRoadHost = std::make_unique<TRoadHost>(*this);
  FRoads.Session = this;
  // The file road comes first: other roads show or lock its actions.
  const TQor_CLIparams* cli = CommandLine();
  FProductSettings = std::make_unique<TProductConfSettings>();
  FProductSettings->OnChange = [this](TProductConfSettings& Settings) {
    FProductViews->ProductChanged(Settings);
  };
  FParts->FormatEvents.SetOnBeforeLoad(nullptr);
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

  FLoaderSaver = std::make_unique<TConfLoaderSaver>();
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
  if (cli != nullptr) FLoaderSaver->SetXMLParser(cli->xml);
  CreateFileRoad();
  FRoads.File = FFileRoad.get();
  FCheckRoad = std::make_unique<TCheckRoad>(*this, *FView.Memo_errors, [this] {
    FView.confPages->setCurrentWidget(FView.TabSheet_Errors);
  });
  FRoads.Check = FCheckRoad.get();
  FEditingRoad = std::make_unique<TEditingRoad>(*this, *FCheckRoad, FRoads, FView);
  FRoads.Editing = FEditingRoad.get();
  FPlcRoad = std::make_unique<TPlcRoad>(*this, *FEditingRoad, FView);
  FRoads.Plc = FPlcRoad.get();
  FAutomaticRunHost = std::make_unique<TRunHost>(*this);
  FAutomaticRun = std::make_unique<TAutomaticRunRoad>(*this, *FAutomaticRunHost);
  FRoads.Run = FAutomaticRun.get();

  // The binders share one set of settings: clicked cell, address view, read-only state.
  FGridSettings = std::make_unique<TDataToGridCommonSettings>();
  FObjectsBinder = TDataToGridMain::Create<TDataToGridObjects>(FView.objectConf);
  FFormulasBinder = TDataToGridMain::Create<TDataToGridFormulas>(FView.formulaConf);
  FObjectsBinder->SetSharedSettings(FGridSettings.get());
  FFormulasBinder->SetSharedSettings(FGridSettings.get());
  SetEditorObjectBinders(FObjectsBinder.get(), FFormulasBinder.get());
  SetEditorRowGrids(FView.portConf, FView.deviceConf);
  GridRulesEnvironment().Document = this;
  FPortGroupDialogs = std::make_unique<TPortGroupDialogs>(*this, this);
  FPortGroupDialogs->RegisterEntries();
  FObjectSubTypeDialogs = std::make_unique<TObjectSubTypeDialogs>(this);
  FObjectSubTypeDialogs->RegisterEntries();
  // The options reach the loader/saver's CSV format when first shown.
  FSettingsDialogs = std::make_unique<TSettingsDialogs>(
      *this, this, [this]() -> TCSVFormat* { return &FLoaderSaver->CsvFormat(); },
      AppSettings().Options);
  FSettingsDialogs->RegisterEntries(&RegisterResetAfterSerialWrite);
  FPortDeviceDialogs = std::make_unique<TPortDeviceDialogs>(*this, this);
  FPortDeviceDialogs->RegisterEntries();
  EditingPopupEntries().CreateDeviceTemplate = [this](Device& Dev) {
    GetForm_TemplateMaker()->SetDevice(&Dev);
    GetForm_TemplateMaker()->show();
  };
  EditingPopupEntries().CreatePortTemplate = [this](Port& Prt) {
    GetForm_TemplateMaker()->SetPort(&Prt);
    GetForm_TemplateMaker()->show();
  };
  FEditingRoad->BuildEditingControls(*FObjectsBinder, *FFormulasBinder);
  // Made before the product views, which show or hide its entries of the Common menu.
  FToolsRoad = std::make_unique<TToolsRoad>(*this, *FEditingRoad, *FPortGroupDialogs,
                                            *FSettingsDialogs, *FPortDeviceDialogs, FRoads, FView);
  FRoads.Tools = FToolsRoad.get();

  FParts->Progress.OnProgress = [this](TProgressUpdater*, float Position) {
    FStatusRoad->OnProgress(Position);
  };
  CreateStatusRoad();
  FRoads.Status = FStatusRoad.get();
  CreateSerialRoads();
  FRoads.Serial = FSerialRoad.get();
  CreateProductViews();
  FRoads.Product = FProductViews.get();
  CreateUpdateCheck();
  CreateSshDialogs();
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

  FSshRoad = std::make_unique<TSshRoad>(*this, *FLoaderSaver, *FProductSettings, *FCheckRoad,
                                        *FRoadHost, FView);
  FRoads.Ssh = FSshRoad.get();

  FView.formulaConf->SetMaxFittedColWidth(350);
  FFileRoad->AutoSaveTimer().Stop();
  const int autoSave = AppSettings().Options.AutoSaveInterval;
  if (autoSave > 0) FFileRoad->AutoSaveTimer().Start(std::chrono::minutes(autoSave), true);

  if (!AppSettings().TempFolder.empty()) ForceFolder(AppSettings().TempFolder);
  if (!AppSettings().BackupFolder.empty()) ForceFolder(AppSettings().BackupFolder);

  SetConfiguration(std::make_unique<TKXSetupData>());
  FParts->PreviousExceptionHandler = RegisterExceptionHandler(
      [this](std::string_view Message) { HandleEditorException(Message); });

  // Inside its panel the bar follows the panel's place, also before the bar's first layout.
  auto* progressPanel = new QHBoxLayout(FView.StatusBar1->Panel(2));
  progressPanel->setContentsMargins(0, 0, 0, 0);
  progressPanel->addWidget(FView.ProgressBar1);
  FView.StatusBar1->SetPanelWidth(1, std::max(width() - 250, 50));
  FView.ProgressBar1->setValue(0);
  FView.ProgressBar1->show();

  FPlcRoad->CreateBridge(AppSettings().ResourceFolder);
  // The product's defaults are read by the first show's New, for the product chosen by then;
  // until then the configuration is an empty one.
  FSetupData->ClearModified();

  // Help is offered only when the help file is there.
  const std::string helpFile = AppSettings().ResourceFolder + "qorHelp.chm";
  const bool hasHelp = !AppSettings().ResourceFolder.empty() && std::filesystem::exists(helpFile);
  Help2->setEnabled(hasHelp);
  connect(Help2, &QAction::triggered, this,
          [helpFile] { QDesktopServices::openUrl(QUrl::fromLocalFile(Q(helpFile))); });

  // From here on the web interface button follows the configuration's web server ports (the
  // port grid's cells reach it through their entry) and the formula statistics.
  EditorDialogGetters().UpdateWwwButton = [this] { FToolsRoad->UpdateWwwButton(); };
  FStatusRoad->ConnectTools(*FToolsRoad);
  // Not beside the start: on one core the unpacking would delay the window.
  ExtractTemplatesAfterFirstPaint(*this);

  FFileRoad->Actions().DisableXmlGeneration->setChecked(
      FSetupData->GetGeneralConf().DisableKxXmlGeneration == 1);
  FView.Splitter_Info->handle(1)->setEnabled(false);
  setAcceptDrops(true);

  if (FView.StatusBar1->PanelCount() > 4) FView.StatusBar1->DeletePanel(4);
  ShowStatusFrames();
}

TLinuxConfFrame* TMainform_kxd::GetLinuxConfFrame() {
  if (FView.LinuxConfFrame1 != nullptr || FView.TabSheet_LinuxConf == nullptr)
    return FView.LinuxConfFrame1;
  FView.LinuxConfFrame1 = CreateLinuxConfFrame(FView.TabSheet_LinuxConf);
  FView.LinuxConfFrame1->setObjectName(QStringLiteral("LinuxConfFrame1"));
  FView.TabSheet_LinuxConf->layout()->addWidget(FView.LinuxConfFrame1);
  // Shown with its page as a frame made with the page would be.
  FView.LinuxConfFrame1->show();
  return FView.LinuxConfFrame1;
}

TFrame_Status* TMainform_kxd::StatusFrame() {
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
  if (FSerialRoad) FSerialRoad->AttachSshStatusFrame(*Frame_Status1);
  return Frame_Status1;
}

void TMainform_kxd::BindStatusFrame(const TLinuxDeviceInfo* Info) {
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

void TMainform_kxd::ShowStatusFrames() {
  if (!FSerialRoad) return;
  // The serial road's frame is made when its page first shows.
  if (FView.confPages->isTabVisible(FView.confPages->indexOf(FView.statusInfoPage)) &&
      (FView.confPages->currentWidget() == FView.statusInfoPage ||
       FSerialRoad->Frame_KXDStatus1 != nullptr)) {
    FSerialRoad->StatusFrame()->ShowStatus(&FSerialRoad->IecCom().Com(), FSetupData.get());
  }
  if (FView.confPages->currentWidget() == FView.TabSheet_Status) StatusFrame()->RefreshAll();
}

void TMainform_kxd::CreateFileRoad() {
  FFileHost = std::make_unique<TFileHost>(*this);
  FFileRoad =
      std::make_unique<TFileRoad>(*this, *FLoaderSaver, *FProductSettings, *FFileHost, FView);
}

void TMainform_kxd::CreateStatusRoad() {
  FStatusHost = std::make_unique<TStatusHost>(*this);
  FStatusRoad = std::make_unique<TStatusRoad>(*this, *FProductSettings, FParts->Progress, FView,
                                              *FStatusHost);
}

void TMainform_kxd::CreateProductViews() {
  FProductViews = std::make_unique<TProductViews>(*this, *FProductSettings, FView, FRoads);
}

void TMainform_kxd::CreateSerialRoads() {
  FSerialRoad = std::make_unique<TSerialRoad>(*this, *FLoaderSaver, *FProductSettings, *FCheckRoad,
                                              *FRoadHost, FView);
}

void TMainform_kxd::HandleEditorException(std::string_view Message) {
  Log("ERROR", Message);
  // Whatever the exception broke, the automatic run must not report success.
  if (FAutomaticRun->AutomaticRunActive()) FAutomaticRun->FailAutomaticRun(std::string(Message));
  const TQor_CLIparams* cli = CommandLine();
  if (cli != nullptr && cli->exit_on_error) CloseEditor();
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TMainform_kxd::ShowEditor() {
  show();
  raise();
  activateWindow();
}

void TMainform_kxd::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (!Event->spontaneous()) FormShow();
}

void TMainform_kxd::CreateUpdateCheck() {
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

void TMainform_kxd::CreateSshDialogs() {
  // Every SSH tool run lands in the settings dialog's log.
  ListenToSshSession(this);
}

void TMainform_kxd::BindSshSettings(int SetupVersion) {
  if (!SCPSettingsForm2Exists()) return;
  TSCPSettingsForm2* form = GetSCPSettingsForm2();
  form->SetSetupData(FSetupData.get());
  // The configuration's handler runs before it stores the new version.
  form->SetSetupVersion(SetupVersion);
}

bool TMainform_kxd::InternalReachable() const {
  return FInternalCheck && FInternalCheck->Reachable();
}

void TMainform_kxd::FormShow() {
  // The internal server is asked for its test page; without one set nothing is asked.
  std::string testServer = AppSettings().Internal.InternalTestUrl;
  while (!testServer.empty() && testServer.back() == '/') testServer.pop_back();
  FInternalCheck->Check(testServer.empty() ? std::string() : testServer + "/w/test.txt");
  if (IsDeveloperMode()) EnableDeveloperMode();
  FProductViews->SelectProduct(std::string(), false);
  Import1->menuAction()->setVisible(false);
  Export1->menuAction()->setVisible(false);
  ImportExportSeparator->setVisible(false);
  FView.Edit1->menuAction()->setVisible(false);
  FView.confPages->setCurrentWidget(FView.portConfPage);
  FEditingRoad->confPagesChange();
  Log("OK", "Systems Started Successfully");

  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    if (height() * 1.05 > available.height()) {
      resize(width(), static_cast<int>(std::floor(available.height() * 0.9)));
    }
    if (available.width() < width()) resize(available.width(), height());
  }
  FSshRoad->ShowSshState();
  FStatusRoad->UpdateStatusBar();
}

bool TMainform_kxd::CloseQuery() {
  FinishGridEdits();
  return FFileRoad->CanDiscardChanges();
}

void TMainform_kxd::CloseEditor() {
  if (isVisible()) {
    hide();
    FormClose();
  }
}

void TMainform_kxd::closeEvent(QCloseEvent* Event) {
  if (!CloseQuery()) {
    Event->ignore();
    return;
  }
  Event->accept();
  FormClose();
}

void TMainform_kxd::FormClose() {
  // A transfer must not go on to open or apply a configuration for a closed window.
  TSSHCom::Instance().CancelTransfers();
  FPlcRoad->EndBridge();
  FToolsRoad->EndExternalPrograms();
  FStatusRoad->SetApplicationTitle(QStringLiteral("qor"));
}

void TMainform_kxd::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  FStatusRoad->UpdateStatusBar();
}

void TMainform_kxd::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (Event->key() == Qt::Key_F && (Event->modifiers() & Qt::ControlModifier) != 0) {
    FView.objectConf->ShowSearchFooter();
    FView.formulaConf->ShowSearchFooter();
    return;
  }
  QMainWindow::keyPressEvent(Event);
}

void TMainform_kxd::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TMainform_kxd::dropEvent(QDropEvent* Event) {
  QStringList files;
  for (const QUrl& url : Event->mimeData()->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  FFileRoad->DropFiles(files);
  Event->acceptProposedAction();
}

bool TMainform_kxd::IsModified() const {
  return FSetupData && FSetupData->IsModified();
}

bool TMainform_kxd::IsDeveloperMode() const {
  const TQor_CLIparams* cli = CommandLine();
  return (cli != nullptr && cli->dev) || ToolButton_Debug->isVisible();
}

void TMainform_kxd::EnableDeveloperMode() {
  ToolButton_Debug->setVisible(true);
  FProductSettings->AddFeatures((1u << 7) | (1u << 27));
  FToolsRoad->Actions().VX->setVisible(true);
}

// ---------------------------------------------------------------------------------------------
// The document

void TMainform_kxd::DetachConfiguration(TKXSetupData& Data) {
  Data.SetOnClear(nullptr);
  Data.SetOnChanged(nullptr);
  Data.SetOnQueryChange(nullptr);
  Data.SetOnModifiedChange(nullptr);
  Data.SetOnSetupVersionChanged(nullptr);
  Data.SetProductSettings(nullptr);
  Data.GetProductSettings().SetProductCode(FProductSettings->GetProductCode());
}

void TMainform_kxd::WireConfiguration(TKXSetupData& Data) {
  Data.SetOnClear([this] { ResetGridViews(); });
  Data.SetOnChanged([this](int Kind, int A, int) { FStatusRoad->ConfigurationChanged(Kind, A); });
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

void TMainform_kxd::SetConfiguration(std::unique_ptr<TKXSetupData> Data) {
  if (!Data) return;
  // The grids let go of the records before the configuration they belong to may go.
  TDataToGridMainObj* binders[] = {FObjectsBinder.get(), FFormulasBinder.get()};
  for (TDataToGridMainObj* binder : binders) {
    if (binder == nullptr) continue;
    binder->UnhookGridEvents();
    binder->ClearRowObjects();
  }
  ResetIOFrames();
  if (FGridSettings) FGridSettings->ClickedCell.Clear();
  FPreviousSetupData.reset();
  if (FSetupData) {
    DetachConfiguration(*FSetupData);
    FPreviousSetupData = std::move(FSetupData);
  }
  FSetupData = std::move(Data);
  FLoaderSaver->SetData(FSetupData.get());
  FSetupData->SetProductSettings(FProductSettings.get());
  WireConfiguration(*FSetupData);
  if (FGridSettings) FGridSettings->Configuration = FSetupData.get();
  const TQor_CLIparams* cli = CommandLine();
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

void TMainform_kxd::LoadDefaults() {
  int kind = cFileKindCSV;
  FLoaderSaver->LoadFromFileAs("defaults.csv", kind);
  FFileRoad->OfferSeparatorConversion(false);
  FPlcRoad->ResetToDefaultProject();
  if (FProductSettings->IsSupportedInAnyVersion(9)) {
    if (FSetupData->GetLinuxConf() != nullptr) {
      ResetLinuxSettingsToDefaults(*FSetupData);
      // A frame not yet made reads the files when its page first shows.
      if (FView.LinuxConfFrame1 != nullptr) FView.LinuxConfFrame1->RefreshView();
    }
  }
  FSetupData->ClearModified();
}

TForm_TemplateMaker* TMainform_kxd::GetForm_TemplateMaker() {
  if (!FTemplateMaker) FTemplateMaker = std::make_unique<TForm_TemplateMaker>(*this, this);
  return FTemplateMaker.get();
}

TForm_DebugTest* TMainform_kxd::GetForm_DebugTest() {
  if (!FDebugWindow) {
    TForm_DebugTest::TServices services;
    services.LoaderSaver = [this] { return FLoaderSaver.get(); };
    services.DeviceInfo = [this] { return FDeviceInfo; };
    services.ObjectGrid = FView.objectConf;
    services.PortGroupDialogs = FPortGroupDialogs.get();
    services.ShowTemplateMaker = [this] { GetForm_TemplateMaker()->show(); };
    services.Editor = this;
    services.EditorSize = sizeof(TMainform_kxd);
    FDebugWindow = std::make_unique<TForm_DebugTest>(*this, std::move(services), this);
  }
  return FDebugWindow.get();
}

void TMainform_kxd::FinishGridEdits() {
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf})
    grid->FinishEditing();
  if (Frame_KXPio1 != nullptr) Frame_KXPio1->FinishEditing();
  if (FEditingRoad && FEditingRoad->Frame_QJio1 != nullptr)
    FEditingRoad->Frame_QJio1->FinishEditing();
}

void TMainform_kxd::ResetGridViews() {
  ResetIOFrames();
  FStatusRoad->ResetGridViews();
}

void TMainform_kxd::ResetIOFrames() {
  // Their rows point into the configuration that is about to go.
  if (Frame_KXPio1 != nullptr) {
    Frame_KXPio1->UnhookGridEvents();
    Frame_KXPio1->ClearRowObjects();
  }
  if (FEditingRoad && FEditingRoad->Frame_QJio1 != nullptr) {
    FEditingRoad->Frame_QJio1->UnhookGridEvents();
    FEditingRoad->Frame_QJio1->ClearRowObjects();
  }
}

void TMainform_kxd::LoadIOFrames() {
  if (!FSetupData) return;
  const uint8_t kind = FProductSettings->IoKind;
  if (IsKXPIoKind(kind)) {
    KXPFrame(Frame_KXPio1, *FView.TabSheet_KXPIO_N, *FGridSettings)->Fill(*FSetupData);
  } else if (kind == kIoKindQJLine || kind == kIoKindQJN) {
    FEditingRoad->QJFrame()->Fill(*FSetupData);
  }
}

// ---------------------------------------------------------------------------------------------
// What the roads ask of the session

void TMainform_kxd::AttachNewConfiguration() {
  SetConfiguration(std::make_unique<TKXSetupData>());
}

void TMainform_kxd::FreePreviousConfiguration() {
  FPreviousSetupData.reset();
}

void TMainform_kxd::LoadKXPFrame(TKXSetupData& Config) {
  KXPFrame(Frame_KXPio1, *FView.TabSheet_KXPIO_N, *FGridSettings)->Fill(Config);
}

TFrame_Status* TMainform_kxd::SshStatusFrame(bool Make) {
  return Make ? StatusFrame() : Frame_Status1;
}

void TMainform_kxd::StatusFrameDeviceInfo(const TLinuxDeviceInfo* Info) {
  // Until the serial road is made the status frame has nothing to show with the information.
  if (FSerialRoad) BindStatusFrame(Info);
}

void TMainform_kxd::BuildLinuxFileTree() {
  if (FView.LinuxConfFrame1 != nullptr) FView.LinuxConfFrame1->BuildFileTree();
}

void TMainform_kxd::FlushLinuxEditor() {
  if (FView.LinuxConfFrame1 != nullptr) FView.LinuxConfFrame1->FlushEditor();
}

void TMainform_kxd::UpdateInternalPage() {
  if (FInternalPage) FInternalPage->UpdateInternalPage(InternalReachable());
}

void TMainform_kxd::ShowTemplateMaker() {
  GetForm_TemplateMaker()->show();
}

void TMainform_kxd::StartUpdateCheck(const TLinuxDeviceInfo& Info) {
  if (!FUpdateChecker) return;
  FUpdateChecker->SetDeviceQuery(Info, 0);
  FUpdateChecker->StartQuery(InternalReachable());
}

void TMainform_kxd::ClearUpdateLists() {
  if (!FUpdateChecker) return;
  FUpdateChecker->ClearOffers();
  FProductViews->UpdateButtonTints();
}

const TKXUpdateCategoryList* TMainform_kxd::UpdateOffers() const {
  return FUpdateChecker ? &FUpdateChecker->Offers() : nullptr;
}

}  // namespace qor
