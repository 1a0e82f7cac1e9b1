#include "editor/form/editor_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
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

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "comm/iec_com.h"
#include "comm/ssh_jobs.h"
#include "comm/ssh_session.h"
#include "comm/update_check.h"
#include "comm/url_check.h"
#include "editor/helpers/editing_popups.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/qt_services.h"
#include "editor/widgets/add_remove_dialogs.h"
#include "editor/widgets/developer_window.h"
#include "editor/widgets/device_template_maker.h"
#include "editor/widgets/dialog_entries.h"
#include "editor/widgets/firmware_update_dialog.h"
#include "editor/widgets/grid.h"
#include "editor/widgets/grid_helpers.h"
#include "editor/widgets/grid_rows.h"
#include "editor/widgets/internal_page.h"
#include "editor/widgets/load_error.h"
#include "editor/widgets/port_device_dialogs.h"
#include "editor/widgets/port_group_dialogs.h"
#include "editor/widgets/qj_frame.h"
#include "editor/widgets/settings_dialogs.h"
#include "editor/widgets/ssh_settings_dialog.h"
#include "editor/widgets/status_bar.h"
#include "editor/widgets/status_frames.h"
#include "editor/widgets/subtype_dialogs.h"
#include "editor/widgets/table_binders.h"
#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/tarxz_format.h"
#include "formats/xml_hints.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "linuxconf/setup_bridge.h"
#include "model/save_history.h"
#include "plc/bridge/plc_editor_bridge.h"

namespace qor {

namespace {

TMainform_kxd* gEditor = nullptr;

QString Q(std::string_view Text) {
  return AnsiToQString(Text);
}

const TQor_CLIparams* CommandLine() {
  return AppSettings().CLIparams.get();
}

TLauncherIecLink& LauncherIecLink() {
  static TLauncherIecLink link;
  return link;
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
  void ObjectGridFilled() override { F.FDeviceColumnsMoved = false; }
  void ShowStatusFrames() override { F.ShowStatusFrames(); }
  void LoadIOFrames() override { F.LoadIOFrames(); }
  std::string SshHost() const override { return F.FSshHost; }
  TFrame_ProgressInfo* ProgressFrame() const override { return F.ProgressFrame(); }

 private:
  TMainform_kxd& F;
};

TLauncherIecLink RegisterLauncherIecLink(TLauncherIecLink Link) {
  return std::exchange(LauncherIecLink(), std::move(Link));
}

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

TConfLoaderSaver* GetCurrentConfLoaderSaver() {
  return &GetMainform_kxd()->GetLoaderSaver();
}

TLinuxConfAccess* GetCurrentLinuxConf() {
  TKXSetupData* data = GetCurrentSetupData();
  return data != nullptr ? data->GetLinuxConf() : nullptr;
}

TLinuxConfFrame* GetLinuxConfFrame() {
  return GetMainform_kxd()->GetLinuxConfFrame();
}

// ---------------------------------------------------------------------------------------------
// What the device, editing and tools roads ask of the other roads and of the form

class TMainform_kxd::TRoadHost final : public TSerialTransferHost,
                                       public TSshTransferHost,
                                       public TEditingHost,
                                       public TToolsHost {
 public:
  explicit TRoadHost(TMainform_kxd& Form) : FForm(Form) {}

  int AskSaveBeforeRead() override { return FForm.FFileRoad->AskSaveBeforeRead(); }
  void SetGridsEnabled(bool Enabled) override { FForm.FStatusRoad->SetGridsEnabled(Enabled); }
  void UpdateFormulaStatistics() override { FForm.FStatusRoad->UpdateFormulaStatistics(); }
  void ImageLoaded() override {
    FForm.SetCurrentFile(std::string(), 0);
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

  void SwitchToDeviceProduct(const std::string& Code) override {
    FForm.FProductViews->SwitchToDeviceProduct(Code);
  }
  void FlushLinuxEditor() override {
    if (FForm.LinuxConfFrame1 != nullptr) FForm.LinuxConfFrame1->FlushEditor();
  }
  void ShowProgressPanel() override { FForm.FStatusRoad->ShowProgressPanel(); }
  void HideProgressPanel() override { FForm.FStatusRoad->HideProgressPanel(); }
  void SetProgressStep(const std::string& Name, int State, const std::string& Text) override {
    FForm.FStatusRoad->SetProgressStep(Name, State, Text);
  }
  void SetDeviceInfo(const TLinuxDeviceInfo* Info) override { FForm.FDeviceInfo = Info; }
  void SetSshHost(std::string Host) override { FForm.FSshHost = std::move(Host); }
  void UpdateStatusBar() override { FForm.FStatusRoad->UpdateStatusBar(); }
  void UpdateCaption() override { FForm.FStatusRoad->UpdateCaption(); }
  void UpdateConvertMenus() override { FForm.FProductViews->UpdateConvertMenus(); }
  void SetLoadingFile(const std::string& FileName) override { FForm.FLoadingFileName = FileName; }
  void ReportLoadError(const std::string& Text) override {
    int answer = 0;
    FForm.FFileRoad->HandleFormatMessage(nullptr, cFormatMsgError, Text, {}, answer);
  }
  void AutomaticRunStep(int Code, int State, const std::string& Text) override {
    FForm.FAutomaticRun->AutomaticRunStep(Code, State, Text);
  }
  void AutomaticRunOpened(bool Ok) override { FForm.FAutomaticRun->AutomaticRunOpened(Ok); }
  bool IsAutomaticRun() const override { return FForm.FAutomaticRun->IsAutomaticRun(); }
  void SaveAutomaticRead() override { FForm.FAutomaticRun->SaveAutomaticRead(); }
  void EndAutomaticRead() override { FForm.FAutomaticRun->EndAutomaticRead(); }

  const TLinuxDeviceInfo* DeviceInfo() const override { return FForm.FDeviceInfo; }
  bool DeviceColumnsMoved() const override { return FForm.FDeviceColumnsMoved; }
  void MarkDeviceColumnsMoved() override { FForm.FDeviceColumnsMoved = true; }
  TProductConfSettings& ProductSettings() override { return *FForm.FProductSettings; }

  std::string SshHost() const override { return FForm.FSshHost; }
  void ShowTemplateMaker() override { FForm.GetForm_TemplateMaker()->show(); }

 private:
  TMainform_kxd& FForm;
};

// ---------------------------------------------------------------------------------------------
// Creation

TMainform_kxd::TMainform_kxd(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(QStringLiteral("Mainform_kxd"));
  setWindowTitle(QStringLiteral("KXD/QJ Setup"));
  resize(1000, 700);
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildPages();
  BuildBottom();
  FormCreate();
}

TMainform_kxd::~TMainform_kxd() {
  // Pages leaving the tab widget must not run the page change on a half-destroyed window.
  disconnect(confPages, nullptr, this, nullptr);
  // The grids outlive this object's own part: they must ask it for nothing more.
  for (TQorGrid* grid : {portConf, deviceConf, objectConf, formulaConf}) {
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
  for (TQorGrid* grid : {objectConf, formulaConf}) grid->ClearObjects();
  ResetIOFrames();
  setAcceptDrops(false);
  EditorDialogGetters().UpdateWwwButton = nullptr;
  FToolsRoad.reset();
  if (FPLCBridge && FPLCBridge->IsRunning()) FPLCBridge->KillProcess();
  FPLCBridge.reset();
  for (TQorGrid* grid : {portConf, deviceConf}) {
    grid->ClearEvents();
    grid->ClearObjects();
    grid->SetColCount(2);
  }
  FSshRoad->DetachSshSession();
  SshRoadEntries().StatusFrameDeviceInfo = nullptr;
  SshRoadEntries().StartUpdateCheck = nullptr;
  SshRoadEntries().ClearUpdateLists = nullptr;
  SshRoadEntries().UpdateOffers = nullptr;
  SshRoadEntries().UpdateInternalPage = nullptr;
  SshRoadEntries().ShowSshSettings = nullptr;
  SshRoadEntries().ShowFirmwareUpdate = nullptr;
  // The dialog may outlive this window; the configuration goes with it.
  if (SCPSettingsForm2Exists()) GetSCPSettingsForm2()->SetSetupData(nullptr);
  ProductViewEntries().HasUpdateOffers = nullptr;
  FUpdateChecker.reset();
  if (FInternalCheck) FInternalCheck->SetOnDone(nullptr);
  FInternalCheck.reset();
  FInternalPage.reset();
  ProductViewEntries().SetStatusErrorInfoVisible = nullptr;
  ProductViewEntries().LoadKXPFrame = nullptr;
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
  RegisterExceptionHandler(std::move(FPreviousExceptionHandler));
  if (gEditor == this) gEditor = nullptr;
}

void TMainform_kxd::BuildActions() {
  auto action = [this](QAction*& Target, const char* Name, const QString& Text,
                       const QString& Hint = {}) {
    Target = new QAction(Text, this);
    Target->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty()) {
      Target->setToolTip(Hint);
      Target->setStatusTip(Hint);
    }
  };
  action(ToolButton_New, "ToolButton_New", "New", "Opens New Empty Configuration File");
  action(ToolButton_Open, "ToolButton_Open", "Open", "Open saved conf file");
  action(ToolButton_Save, "ToolButton_Save", "Save As...", "Save current conf to file");
  action(ToolButton_PLC, "ToolButton_PLC", "PLC");
  action(ToolButton_SCD, "ToolButton_SCD", "SCD", "Load ICD/SCD");
  action(ToolButton_COMSettings, "ToolButton_COMSettings", "Com.", "Connection settings");
  action(ToolButton_COMStatus, "ToolButton_COMStatus", "Status", "Status");
  action(ToolButton_COMRead, "ToolButton_COMRead", "Read", "Read configuration from device");
  action(ToolButton_COMWrite, "ToolButton_COMWrite", "Write",
         "Write current configuration to device");
  action(ToolButton_COMReset, "ToolButton_COMReset", "Reset", "Send reset to device");
  action(ToolButton_SSHSettings, "ToolButton_SSHSettings", "SSH", "SSH connection settings");
  action(ToolButton_SSHStatus, "ToolButton_SSHStatus", "Status", "Initial");
  action(ToolButton_SSHRead, "ToolButton_SSHRead", "Read", "Read configuration over SSH");
  action(ToolButton_SSHWrite, "ToolButton_SSHWrite", "Write", "Write configuration over SSH");
  action(ToolButton_SSHCancel, "ToolButton_SSHCancel", "Cancel", "Cancel SSH Read/Write");
  action(ToolButton_SSHUpdate, "ToolButton_SSHUpdate", "FW Update", "Firmware Update over SSH");
  action(ToolButton_Debug, "ToolButton_Debug", "Debug");
  action(ToolButton_ExportCSV, "ToolButton_ExportCSV", "Export CSV",
         "Export to csv. Not for saving configuration!");
  action(ToolButton_ImportCSV, "ToolButton_ImportCSV", "Import CSV",
         "Import Ports, Devices, Objects, Formulas from csv. Not for loading configuration!");
  action(ToolButton_Confirm, "ToolButton_Confirm", "Confirm", "Red colored rows will be deleted");
  action(ToolButton_WWW, "ToolButton_WWW", "WWW", "Open device web interface");
  action(ToolButton_first, "ToolButton_first", "|<");
  action(ToolButton_left, "ToolButton_left", "<");
  action(ToolButton_right, "ToolButton_right", ">");
  action(ToolButton_last, "ToolButton_last", ">|");
  action(ToolButton_sortA, "ToolButton_sortA", "A-Z");
  action(ToolButton_sortD, "ToolButton_sortD", "Z-A");
  action(ToolButton_VX, "ToolButton_VX", "Vexcal", "Edit formulas with Vexcal");

  action(New1, "New1", "&New");
  New1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  action(Open1, "Open1", "&Open");
  Open1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  action(Save1, "Save1", "&Save");
  Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  action(SaveAs1, "SaveAs1", "Save &As...");
  action(Export2, "Export2", "Export");
  action(Import2, "Import2", "Import");
  action(Exit1, "Exit1", "E&xit");
  action(disableXMLGeneration1, "disableXMLGeneration1", "disable_InKX_XMLGeneration");
  disableXMLGeneration1->setCheckable(true);

  action(ReadConfiguration1, "ReadConfiguration1", "Read Configuration");
  ReadConfiguration1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  action(WriteConfiguration1, "WriteConfiguration1", "Write Configuration");
  WriteConfiguration1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  action(CancelActiveTransfer1, "CancelActiveTransfer1", "Cancel Active Transfer");
  action(SendReset1, "SendReset1", "Send Reset");
  action(IntervalGroups1, "IntervalGroups1", "Analog Groups");
  action(cpIpSettings1, "cpIpSettings1", "Tcp/Ip Settings");
  action(GeneralSettings1, "GeneralSettings1", "Time Settings");
  action(Timezonecustomization1, "Timezonecustomization1", "Timezone customization");
  action(ModemSettings1, "ModemSettings1", "Modem Settings");
  action(PortMirroring1, "PortMirroring1", "Redundant Connections");
  action(DirectProtocolTranslation1, "DirectProtocolTranslation1",
         "Direct IEC-101 to IEC-104 Translation");
  action(menuTransparentConnections1, "menuTransparentConnections1", "Transparent Connections");
  action(menuVPN1, "menuVPN1", "OpenVPN");
  action(menuIPsec, "menuIPsec", "IPsec");
  action(menuL2TP1, "menuL2TP1", "L2TP");
  action(menuStaticRouting1, "menuStaticRouting1", "Static Routing");
  action(menuSNMP1, "menuSNMP1", "SNMP");
  action(menuComtrade1, "menuComtrade1", "COMTRADE");
  action(Options2, "Options2", "Options");
  action(Help2, "Help2", "Help");
  Help2->setShortcut(QKeySequence(Qt::Key_F1));
  action(menuTips, "menuTips", "Tips");
  action(About1, "About1", "About");
  action(menuConvertToCode, "menuConvertToCode", "Convert to");
  action(menuConvertTo, "menuConvertTo", "Convert to ..");

  // The dialogs of these come with later parts of the program; until then they are disabled.
  for (QAction* later : {ToolButton_SCD,
                         ToolButton_COMSettings,
                         ToolButton_COMStatus,
                         ToolButton_COMRead,
                         ToolButton_COMWrite,
                         ToolButton_COMReset,
                         ToolButton_SSHSettings,
                         ToolButton_SSHRead,
                         ToolButton_SSHWrite,
                         ToolButton_SSHCancel,
                         ToolButton_SSHUpdate,
                         ToolButton_Confirm,
                         ToolButton_WWW,
                         ToolButton_first,
                         ToolButton_left,
                         ToolButton_right,
                         ToolButton_last,
                         ToolButton_sortA,
                         ToolButton_sortD,
                         ToolButton_VX,
                         ReadConfiguration1,
                         WriteConfiguration1,
                         CancelActiveTransfer1,
                         SendReset1,
                         IntervalGroups1,
                         cpIpSettings1,
                         GeneralSettings1,
                         Timezonecustomization1,
                         ModemSettings1,
                         PortMirroring1,
                         DirectProtocolTranslation1,
                         menuTransparentConnections1,
                         menuVPN1,
                         menuIPsec,
                         menuL2TP1,
                         menuStaticRouting1,
                         menuSNMP1,
                         menuComtrade1,
                         Options2,
                         menuTips,
                         About1}) {
    later->setEnabled(false);
  }
  connect(ToolButton_Debug, &QAction::triggered, this, [this] {
    FinishGridEdits();
    GetForm_DebugTest()->show();
  });
  connect(ToolButton_ExportCSV, &QAction::triggered, Export2, &QAction::trigger);
  connect(ToolButton_ImportCSV, &QAction::triggered, Import2, &QAction::trigger);
  connect(Exit1, &QAction::triggered, this, [this] { close(); });
  connect(ToolButton_PLC, &QAction::triggered, this, [this] { ToolButtonPLCClick(); });
}

void TMainform_kxd::BuildMenus() {
  File1 = menuBar()->addMenu(QStringLiteral("&File"));
  File1->setObjectName(QStringLiteral("File1"));
  File1->addAction(New1);
  File1->addAction(Open1);
  File1->addAction(Save1);
  File1->addAction(SaveAs1);
  File1->addAction(Export2);
  File1->addAction(Import2);
  ImportExportSeparator = File1->addSeparator();
  Import1 = File1->addMenu(QStringLiteral("Import"));
  Import1->setObjectName(QStringLiteral("Import1"));
  Import1->addAction(QStringLiteral("-"))->setEnabled(false);
  Export1 = File1->addMenu(QStringLiteral("Export"));
  Export1->setObjectName(QStringLiteral("Export1"));
  Export1->addAction(QStringLiteral("-"))->setEnabled(false);
  File1->addSeparator();
  File1->addAction(Exit1);
  File1->addAction(disableXMLGeneration1);

  Edit1 = menuBar()->addMenu(QStringLiteral("&Edit"));
  Edit1->setObjectName(QStringLiteral("Edit1"));
  QAction* undo = Edit1->addAction(QStringLiteral("Undo"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  undo->setEnabled(false);
  QAction* redo = Edit1->addAction(QStringLiteral("Redo"));
  redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
  redo->setEnabled(false);
  Edit1->addAction(QStringLiteral("Copy"));
  Edit1->addAction(QStringLiteral("Paste"));

  KXD1 = menuBar()->addMenu(QStringLiteral("&Common"));
  KXD1->setObjectName(QStringLiteral("KXD1"));
  SSH1 = KXD1->addMenu(QStringLiteral("SSH"));
  SSH1->setObjectName(QStringLiteral("SSH1"));
  for (const char* item : {"Read", "Write", "Cancel", "Setup", "Updater"}) {
    SSH1->addAction(QString::fromLatin1(item))->setEnabled(false);
  }
  for (QAction* item :
       {ReadConfiguration1, WriteConfiguration1, CancelActiveTransfer1, SendReset1, IntervalGroups1,
        cpIpSettings1, GeneralSettings1, Timezonecustomization1, ModemSettings1, PortMirroring1,
        DirectProtocolTranslation1, menuTransparentConnections1, menuVPN1, menuIPsec, menuL2TP1,
        menuStaticRouting1, menuSNMP1, menuComtrade1, Options2}) {
    KXD1->addAction(item);
  }

  Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
  Help1->setObjectName(QStringLiteral("Help1"));
  Help1->addAction(Help2);
  Help1->addAction(menuTips);
  Help1->addAction(About1);
  Help2->setVisible(false);

  // The product code stands at the right end of the menu bar, with a spacer after it.
  auto* corner = new QWidget(this);
  auto* cornerLayout = new QHBoxLayout(corner);
  cornerLayout->setContentsMargins(0, 0, 0, 0);
  menuDevCode = new QToolButton(corner);
  menuDevCode->setObjectName(QStringLiteral("menuDevCode"));
  menuDevCode->setAutoRaise(true);
  menuDevCode->hide();
  menuCode = new QToolButton(corner);
  menuCode->setObjectName(QStringLiteral("menuCode"));
  menuCode->setAutoRaise(true);
  menuCode->setPopupMode(QToolButton::InstantPopup);
  menuCodeMenu = new QMenu(menuCode);
  menuCodeMenu->addAction(menuConvertToCode);
  menuCodeMenu->addAction(menuConvertTo);
  menuConvertToCode->setVisible(false);
  menuCode->setMenu(menuCodeMenu);
  connect(menuCodeMenu, &QMenu::aboutToShow, this, [this] { FinishGridEdits(); });
  auto* spacer = new QWidget(corner);
  spacer->setObjectName(QStringLiteral("menuRightSpacer"));
  spacer->setFixedWidth(50);
  cornerLayout->addWidget(menuDevCode);
  cornerLayout->addWidget(menuCode);
  cornerLayout->addWidget(spacer);
  menuBar()->setCornerWidget(corner, Qt::TopRightCorner);

  PopupMenu_RecentFiles = new QMenu(this);
  PopupMenu_RecentFiles->setObjectName(QStringLiteral("PopupMenu_RecentFiles"));
  for (int i = 0; i < 10; ++i) {
    QAction* item = PopupMenu_RecentFiles->addAction(QString());
    item->setData(i);
    item->setVisible(false);
  }
  ToolButton_Open->setMenu(PopupMenu_RecentFiles);
}

void TMainform_kxd::BuildToolBar() {
  auto toolBar = [this](const char* Name, const QString& Title) {
    QToolBar* bar = addToolBar(Title);
    bar->setObjectName(QString::fromLatin1(Name));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
  };
  auto separator = [this](QToolBar* Bar, int N) {
    ToolButton_sep[static_cast<size_t>(N)] = Bar->addSeparator();
    ToolButton_sep[static_cast<size_t>(N)]->setObjectName(
        QStringLiteral("ToolButton_sep%1").arg(N));
  };
  ToolBar_Main = toolBar("ToolBar_Main", QStringLiteral("Main"));
  ToolBar_Main->addAction(ToolButton_New);
  ToolBar_Main->addAction(ToolButton_Open);
  ToolBar_Main->addAction(ToolButton_Save);
  separator(ToolBar_Main, 1);
  separator(ToolBar_Main, 2);
  ToolBar_Main->addAction(ToolButton_PLC);
  ToolBar_Main->addAction(ToolButton_SCD);
  separator(ToolBar_Main, 3);
  for (QAction* a : {ToolButton_COMSettings, ToolButton_COMStatus, ToolButton_COMRead,
                     ToolButton_COMWrite, ToolButton_COMReset}) {
    ToolBar_Main->addAction(a);
  }
  separator(ToolBar_Main, 4);
  for (QAction* a : {ToolButton_SSHSettings, ToolButton_SSHStatus, ToolButton_SSHRead,
                     ToolButton_SSHWrite, ToolButton_SSHCancel, ToolButton_SSHUpdate}) {
    ToolBar_Main->addAction(a);
  }
  // One row of 1000 pixels, the window's default width, cannot hold every button of a product
  // with both device links: the tools, move and sort buttons take a second row, which shows
  // while one of its buttons does. Its separator would only begin the row.
  addToolBarBreak();
  ToolBar_Tools = toolBar("ToolBar_Tools", QStringLiteral("Tools"));
  separator(ToolBar_Tools, 5);
  ToolButton_sep[5]->setVisible(false);
  for (QAction* a : {ToolButton_Debug, ToolButton_ExportCSV, ToolButton_ImportCSV,
                     ToolButton_Confirm, ToolButton_WWW}) {
    ToolBar_Tools->addAction(a);
  }
  separator(ToolBar_Tools, 6);
  for (QAction* a : {ToolButton_first, ToolButton_left, ToolButton_right, ToolButton_last,
                     ToolButton_sortA, ToolButton_sortD, ToolButton_VX}) {
    ToolBar_Tools->addAction(a);
  }
  for (QAction* a : ToolBar_Tools->actions()) {
    if (!a->isSeparator()) connect(a, &QAction::visibleChanged, this, [this] { UpdateToolsRow(); });
  }
  if (auto* open = qobject_cast<QToolButton*>(ToolBar_Main->widgetForAction(ToolButton_Open))) {
    open->setPopupMode(QToolButton::MenuButtonPopup);
  }
  // Shown by product, by state or in developer mode only.
  for (QAction* a : {ToolButton_PLC, ToolButton_SCD, ToolButton_Debug, ToolButton_Confirm,
                     ToolButton_WWW, ToolButton_VX, ToolButton_ExportCSV, ToolButton_ImportCSV}) {
    a->setVisible(false);
  }
}

void TMainform_kxd::UpdateToolsRow() {
  bool any = false;
  for (QAction* a : ToolBar_Tools->actions()) any = any || (!a->isSeparator() && a->isVisible());
  ToolBar_Tools->setVisible(any);
}

void TMainform_kxd::BuildPages() {
  confPages = new QTabWidget(this);
  confPages->setObjectName(QStringLiteral("confPages"));
  confPages->setDocumentMode(true);
  auto page = [this](QWidget*& Target, const char* Name, const char* Caption) {
    Target = new QWidget(confPages);
    Target->setObjectName(QString::fromLatin1(Name));
    auto* layout = new QVBoxLayout(Target);
    layout->setContentsMargins(0, 0, 0, 0);
    confPages->addTab(Target, QString::fromLatin1(Caption));
    return layout;
  };
  auto grid = [](TQorGrid*& Target, const char* Name, QWidget* Parent, QVBoxLayout* Layout) {
    Target = new TQorGrid(Parent);
    Target->setObjectName(QString::fromLatin1(Name));
    Layout->addWidget(Target);
  };
  grid(portConf, "portConf", nullptr, page(portConfPage, "portConfPage", "Ports"));
  portConf->SetDefaultColWidth(200);
  portConf->SetDefaultRowHeight(21);
  grid(deviceConf, "deviceConf", nullptr, page(deviceConfPage, "deviceConfPage", "Devices"));
  deviceConf->setToolTip(QStringLiteral("Right click to access extended controls"));
  deviceConf->SetDefaultColWidth(200);
  deviceConf->SetDefaultRowHeight(21);
  grid(objectConf, "objectConf", nullptr, page(objectConfPage, "objectConfPage", "Objects"));
  grid(formulaConf, "formulaConf", nullptr, page(formulaConfPage, "formulaConfPage", "Formulas"));
  for (TQorGrid* g : {portConf, deviceConf, objectConf, formulaConf}) {
    g->SetFixedCols(1);
    g->SetFixedRows(1);
    g->SetColCount(2);
    g->SetRowCount(2);
    // A cell paused on shows its field's hint, as Help > Tips tells the user.
    g->SetBalloonsEnabled(true);
  }
  portConf->SetColWidth(0, 225);
  deviceConf->SetColWidth(0, 225);
  // A cell edit that ends on the text it began with changes nothing, whatever values typing
  // passed through: the configuration stays as unmodified as it was.
  auto before = std::make_shared<TUnmodifiedMark>();
  for (TQorGrid* g : {portConf, deviceConf, objectConf, formulaConf}) {
    g->OnEditStart = [this, before] {
      const TKXSetupData* data = FSetupData.get();
      *before = {data, data != nullptr && !data->IsModified(), data != nullptr && data->IsNew()};
    };
    g->OnEditEnd = [this, before](bool Unchanged) {
      TKXSetupData* data = FSetupData.get();
      if (Unchanged && data != nullptr && data == before->Data && before->Unmodified &&
          data->IsModified()) {
        data->ClearModified();
        data->SetNew(before->New);
      }
      *before = {};
    };
  }
  page(QJIOPage, "QJIOPage", "QJ IO");
  QVBoxLayout* kxpIO = page(TabSheet_KXPIO_N, "TabSheet_KXPIO_N", "KXP IO");
  auto* kxpScroll = new QScrollArea(TabSheet_KXPIO_N);
  kxpScroll->setObjectName(QStringLiteral("ScrollBox_KXPIO"));
  kxpScroll->setWidgetResizable(true);
  Frame_KXPio1 = new TFrame_KXPio(kxpScroll);
  kxpScroll->setWidget(Frame_KXPio1);
  kxpIO->addWidget(kxpScroll);
  QVBoxLayout* linux = page(TabSheet_LinuxConf, "TabSheet_LinuxConf", "Conf");
  LinuxConfFrame1 = CreateLinuxConfFrame(TabSheet_LinuxConf);
  LinuxConfFrame1->setObjectName(QStringLiteral("LinuxConfFrame1"));
  linux->addWidget(LinuxConfFrame1);
  page(TabSheet_Log, "TabSheet_Log", "Log");
  QVBoxLayout* errors = page(TabSheet_Errors, "TabSheet_Errors", "Errors");
  Memo_errors = new QPlainTextEdit(TabSheet_Errors);
  Memo_errors->setObjectName(QStringLiteral("Memo_errors"));
  Memo_errors->setReadOnly(true);
  errors->addWidget(Memo_errors);
  Button_check = new QPushButton(QStringLiteral("Recheck"), TabSheet_Errors);
  Button_check->setObjectName(QStringLiteral("Button_check"));
  connect(Button_check, &QPushButton::clicked, this, [this] { FCheckRoad->Button_checkClick(); });
  errors->addWidget(Button_check);
  page(TabSheet_Internal, "TabSheet_Internal", "Internal");
  page(statusInfoPage, "statusInfoPage", "Status");
  // Its frame is made when the page first shows (StatusFrame).
  page(TabSheet_Status, "TabSheet_Status", "Status");
  // Log never shows and Internal waits for developer mode; the product decides the I/O, Conf
  // and Status pages. Errors shows from the start: its check needs no write.
  for (QWidget* hidden : {TabSheet_Log, TabSheet_Internal, QJIOPage, TabSheet_KXPIO_N,
                          TabSheet_LinuxConf, TabSheet_Status}) {
    confPages->setTabVisible(confPages->indexOf(hidden), false);
  }
  connect(confPages, &QTabWidget::currentChanged, this, [this](int Index) {
    if (confPages->widget(Index) == TabSheet_LinuxConf) LinuxConfFrame1->BuildFileTree();
    if (confPages->widget(Index) == TabSheet_Status) StatusFrame();
    confPagesChange();
  });

  Panel_Info = new QWidget(this);
  Panel_Info->setObjectName(QStringLiteral("Panel_Info"));
  Splitter_Info = new QSplitter(Qt::Vertical, this);
  Splitter_Info->setObjectName(QStringLiteral("Splitter_Info"));
  Splitter_Info->addWidget(confPages);
  Splitter_Info->addWidget(Panel_Info);
  Splitter_Info->setCollapsible(0, false);
  // One pixel until a road shows its progress (HideProgressPanel, ShowProgressPanel).
  Panel_Info->setMaximumHeight(1);
  Splitter_Info->setSizes({10000, 1});
}

void TMainform_kxd::BuildBottom() {
  Panel_bottom = new QWidget(this);
  Panel_bottom->setObjectName(QStringLiteral("Panel_bottom"));
  auto* bottom = new QVBoxLayout(Panel_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  Panel_Info2 = new QWidget(Panel_bottom);
  Panel_Info2->setObjectName(QStringLiteral("Panel_Info2"));
  Panel_Info2->setAutoFillBackground(true);
  QPalette red = Panel_Info2->palette();
  red.setColor(QPalette::Window, Qt::red);
  Panel_Info2->setPalette(red);
  auto* bar = new QHBoxLayout(Panel_Info2);
  LabelWarning = new QLabel(Panel_Info2);
  LabelWarning->setObjectName(QStringLiteral("LabelWarning"));
  BitBtn_convert = new QPushButton(QStringLiteral("convert to"), Panel_Info2);
  BitBtn_convert->setObjectName(QStringLiteral("BitBtn_convert"));
  bar->addWidget(LabelWarning, 1);
  bar->addWidget(BitBtn_convert);
  Panel_Info2->hide();
  bottom->addWidget(Panel_Info2);
  StatusBar1 = new TCustStatsBar(Panel_bottom);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // The panels follow the window's width, never the other way round.
  StatusBar1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusBar1->AddPanel(QStringLiteral("Status"), 50);
  StatusBar1->AddPanel(QStringLiteral("Error Messages"), 400);
  StatusBar1->AddPanel(QStringLiteral("Progress Bar"), 150);
  StatusBar1->AddPanel(QStringLiteral("SW: Ver"), 80);
  StatusBar1->AddPanel(QStringLiteral("Controller:"), 50);
  StatusBar1->AutoHintPanelNr = 1;
  bottom->addWidget(StatusBar1);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Splitter_Info, 1);
  layout->addWidget(Panel_bottom);
  setCentralWidget(central);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, 100);
}

void TMainform_kxd::FormCreate() {
  FRoadHost = std::make_unique<TRoadHost>(*this);
  FCheckRoad = std::make_unique<TCheckRoad>(
      *this, *Memo_errors, [this] { confPages->setCurrentWidget(TabSheet_Errors); });
  CreateEditingRoad();
  FAutomaticRunHost = std::make_unique<TRunHost>(*this);
  FAutomaticRun = std::make_unique<TAutomaticRunRoad>(*this, *FAutomaticRunHost);
  FDeviceColumnsMoved = false;
  const TQor_CLIparams* cli = CommandLine();

  // The binders share one set of settings: clicked cell, address view, read-only state.
  FGridSettings = std::make_unique<TDataToGridCommonSettings>();
  FObjectsBinder = TDataToGridMain::Create<TDataToGridObjects>(objectConf);
  FFormulasBinder = TDataToGridMain::Create<TDataToGridFormulas>(formulaConf);
  FObjectsBinder->SetSharedSettings(FGridSettings.get());
  FFormulasBinder->SetSharedSettings(FGridSettings.get());
  SetEditorObjectBinders(FObjectsBinder.get(), FFormulasBinder.get());
  SetEditorRowGrids(portConf, deviceConf);
  GridRulesEnvironment().Document = this;
  FPortGroupDialogs = std::make_unique<TPortGroupDialogs>(*this, this);
  FPortGroupDialogs->RegisterEntries();
  FObjectSubTypeDialogs = std::make_unique<TObjectSubTypeDialogs>(this);
  FObjectSubTypeDialogs->RegisterEntries();
  // The loader/saver is made below; the options reach its CSV format when first shown.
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
  Frame_KXPio1->SetCommonSettings(FGridSettings.get());
  ProductViewEntries().LoadKXPFrame = [this](TKXSetupData& Config) { Frame_KXPio1->Fill(Config); };

  FProductSettings = std::make_unique<TProductConfSettings>();
  FProductSettings->OnChange = [this](TProductConfSettings& Settings) { ProductChanged(Settings); };
  FProgress.OnProgress = [this](TProgressUpdater*, float Position) {
    FStatusRoad->OnProgress(Position);
  };
  CreateStatusRoad();
  CreateProductViews();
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

  FFormatEvents.SetOnBeforeLoad(nullptr);
  FFormatEvents.SetOnBeforeSave(
      [this](TFileFormatEventsI* Sender) { FFileRoad->BeforeSave(Sender); });
  FFormatEvents.SetOnAfterLoad(
      [this](TFileFormatEventsI* Sender) { FFileRoad->AfterLoad(Sender); });
  FFormatEvents.SetOnAfterSave([this](TFileFormatEventsI* Sender) {
    FFileRoad->AfterSave(Sender);
    if (confPages->currentWidget() == TabSheet_Status) {
      StatusFrame()->SetSetupData(FSetupData.get());
    }
  });

  FLoaderSaver = std::make_unique<TConfLoaderSaver>();
  FLoaderSaver->SetOnMessage(
      [this](TFileFormat* Sender, int Code, const std::string& Text, const std::string& Caption,
             int& Answer) { HandleFormatMessage(Sender, Code, Text, Caption, Answer); });
  FLoaderSaver->CsvFormat().SetEvents(&FFormatEvents);
  FLoaderSaver->BinFormat().SetEvents(&FFormatEvents);
  FLoaderSaver->TarXzFormat().SetEvents(&FFormatEvents);
  FLoaderSaver->BinFormat().SetOnError(
      [this](TBINFormat*, const std::string& Message, int& Result, const std::string& Caption) {
        if (!FLoadingFileName.empty()) {
          // A file being read: listed with the other readers' problems, which the failed
          // read's own message then names.
          HandleFormatMessage(nullptr, cFormatMsgError, Message, Caption, Result);
          return;
        }
        Log("Error", Message);
        Result = MessageBox(Message, Caption, mb::MB_ICONERROR);
      });
  if (cli != nullptr) FLoaderSaver->SetXMLParser(cli->xml);
  CreateFileRoad();

  ToolButton_COMStatus->setVisible(true);
  ToolButton_SSHStatus->setVisible(true);
  BuildSshRoads();

  formulaConf->SetMaxFittedColWidth(350);
  AutoSaveTimer.stop();
  const int autoSave = AppSettings().Options.AutoSaveInterval;
  if (autoSave > 0) AutoSaveTimer.start(autoSave * 60000);

  if (!AppSettings().TempFolder.empty()) ForceFolder(AppSettings().TempFolder);
  if (!AppSettings().BackupFolder.empty()) ForceFolder(AppSettings().BackupFolder);

  SetConfiguration(std::make_unique<TKXSetupData>());
  FPreviousExceptionHandler = RegisterExceptionHandler(
      [this](std::string_view Message) { HandleEditorException(Message); });

  // Inside its panel the bar follows the panel's place, also before the bar's first layout.
  auto* progressPanel = new QHBoxLayout(StatusBar1->Panel(2));
  progressPanel->setContentsMargins(0, 0, 0, 0);
  progressPanel->addWidget(ProgressBar1);
  StatusBar1->SetPanelWidth(1, std::max(width() - 250, 50));
  ProgressBar1->setValue(0);
  ProgressBar1->show();

  FPLCBridge = CreatePLCBridge(AppSettings().ResourceFolder);
  if (FPLCBridge) {
    FPLCBridge->SetupData = [this] { return FSetupData.get(); };
    FPLCBridge->SetOnExit([this](TExternalApp* Sender) { PLCEditorExited(Sender); });
  }
  LoadDefaults();

  // Help is offered only when the help file is there.
  const std::string helpFile = AppSettings().ResourceFolder + "qorHelp.chm";
  const bool hasHelp = !AppSettings().ResourceFolder.empty() && std::filesystem::exists(helpFile);
  Help2->setEnabled(hasHelp);
  connect(Help2, &QAction::triggered, this,
          [helpFile] { QDesktopServices::openUrl(QUrl::fromLocalFile(Q(helpFile))); });

  CreateToolsRoad();
  ExtractTemplates();

  disableXMLGeneration1->setChecked(FSetupData->GetGeneralConf().DisableKxXmlGeneration == 1);
  Splitter_Info->handle(1)->setEnabled(false);
  setAcceptDrops(true);

  if (StatusBar1->PanelCount() > 4) StatusBar1->DeletePanel(4);
  CreateSerialRoads();
  SshRoadEntries().StatusFrameDeviceInfo = [this](const TLinuxDeviceInfo* Info) {
    BindStatusFrame(Info);
  };
  ProductViewEntries().SetStatusErrorInfoVisible = [this](bool Visible) {
    FSerialRoad->Frame_KXDStatus1->SetErrorInfoVisible(Visible);
  };
  ShowStatusFrames();
}

TFrame_Status* TMainform_kxd::StatusFrame() {
  if (Frame_Status1 != nullptr) return Frame_Status1;
  Frame_Status1 = new TFrame_Status(TabSheet_Status);
  Frame_Status1->setObjectName(QStringLiteral("Frame_Status1"));
  TabSheet_Status->layout()->addWidget(Frame_Status1);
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
  if (Frame_Status1 == nullptr && confPages->currentWidget() != TabSheet_Status) return;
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
  if (confPages->isTabVisible(confPages->indexOf(statusInfoPage))) {
    FSerialRoad->Frame_KXDStatus1->ShowStatus(&FSerialRoad->IecCom().Com(), FSetupData.get());
  }
  if (confPages->currentWidget() == TabSheet_Status) StatusFrame()->RefreshAll();
}

void TMainform_kxd::CreateFileRoad() {
  TFileRoad::TControls controls;
  controls.Owner = this;
  controls.New = ToolButton_New;
  controls.NewMenu = New1;
  controls.Open = ToolButton_Open;
  controls.OpenMenu = Open1;
  controls.Save = ToolButton_Save;
  controls.SaveMenu = Save1;
  controls.SaveAs = SaveAs1;
  controls.Export = Export2;
  controls.Import = Import2;
  controls.DisableXmlGeneration = disableXMLGeneration1;
  controls.FileMenu = File1;
  controls.RecentFiles = PopupMenu_RecentFiles;
  controls.AutoSave = &AutoSaveTimer;
  controls.LinuxConf = LinuxConfFrame1;
  TFileRoad::TRoads roads;
  roads.FinishGridEdits = [this] { FinishGridEdits(); };
  roads.LoadDefaults = [this] { LoadDefaults(); };
  roads.UpdateCaption = [this](const std::string& FileName) { UpdateCaption(FileName); };
  roads.SetCurrentFile = [this](const std::string& FileName, int Kind) {
    SetCurrentFile(FileName, Kind);
  };
  roads.LoadingFileName = [this] { return FLoadingFileName; };
  roads.SetLoadingFileName = [this](const std::string& FileName) { FLoadingFileName = FileName; };
  roads.LoadQJChoices = [this] { LoadQJChoices(); };
  roads.StoreQJChoices = [this] { StoreQJChoices(); };
  roads.PlcBridge = [this] { return FPLCBridge.get(); };
  FFileRoad = std::make_unique<TFileRoad>(*this, *FLoaderSaver, *FProductSettings, controls,
                                          std::move(roads));
}

void TMainform_kxd::CreateStatusRoad() {
  TStatusRoad::TControls controls;
  controls.Window = this;
  controls.StatusBar = StatusBar1;
  controls.Progress = ProgressBar1;
  controls.PanelInfo = Panel_Info;
  controls.PanelInfo2 = Panel_Info2;
  controls.LabelWarning = LabelWarning;
  controls.ConvertButton = BitBtn_convert;
  controls.SplitterInfo = Splitter_Info;
  controls.Pages = confPages;
  controls.ObjectPage = objectConfPage;
  controls.LinuxPage = TabSheet_LinuxConf;
  controls.PortGrid = portConf;
  controls.DeviceGrid = deviceConf;
  controls.ObjectGrid = objectConf;
  controls.FormulaGrid = formulaConf;
  controls.LinuxFrame = LinuxConfFrame1;
  FStatusHost = std::make_unique<TStatusHost>(*this);
  FStatusRoad =
      std::make_unique<TStatusRoad>(*this, *FProductSettings, FProgress, controls, *FStatusHost);
}

void TMainform_kxd::CreateProductViews() {
  TProductViews::TControls controls;
  controls.Pages = confPages;
  controls.PortPage = portConfPage;
  controls.DevicePage = deviceConfPage;
  controls.ObjectPage = objectConfPage;
  controls.FormulaPage = formulaConfPage;
  controls.QJIOPage = QJIOPage;
  controls.KXPIOPage = TabSheet_KXPIO_N;
  controls.LinuxPage = TabSheet_LinuxConf;
  controls.StatusPage = TabSheet_Status;
  controls.StatusInfoPage = statusInfoPage;
  controls.SplitterInfo = Splitter_Info;
  controls.MainBar = ToolBar_Main;
  controls.Separators = ToolButton_sep;
  controls.COMSettings = ToolButton_COMSettings;
  controls.COMStatus = ToolButton_COMStatus;
  controls.COMRead = ToolButton_COMRead;
  controls.COMWrite = ToolButton_COMWrite;
  controls.COMReset = ToolButton_COMReset;
  controls.ExportCSV = ToolButton_ExportCSV;
  controls.ImportCSV = ToolButton_ImportCSV;
  controls.SSHSettings = ToolButton_SSHSettings;
  controls.SSHStatus = ToolButton_SSHStatus;
  controls.SSHRead = ToolButton_SSHRead;
  controls.SSHWrite = ToolButton_SSHWrite;
  controls.SSHCancel = ToolButton_SSHCancel;
  controls.SSHUpdate = ToolButton_SSHUpdate;
  controls.SCD = ToolButton_SCD;
  controls.PLC = ToolButton_PLC;
  controls.CodeMenu = menuCode;
  controls.DeviceCodeMenu = menuDevCode;
  controls.ConvertToCode = menuConvertToCode;
  controls.ConvertTo = menuConvertTo;
  controls.ConvertButton = BitBtn_convert;
  controls.QJFrame = [this](bool Make) {
    return Make ? FEditingRoad->QJFrame() : FEditingRoad->Frame_QJio1;
  };
  controls.Common = {KXD1,
                     DirectProtocolTranslation1,
                     IntervalGroups1,
                     ModemSettings1,
                     menuVPN1,
                     menuComtrade1,
                     menuIPsec,
                     Timezonecustomization1,
                     menuL2TP1,
                     menuStaticRouting1,
                     menuSNMP1,
                     menuTransparentConnections1,
                     ReadConfiguration1,
                     WriteConfiguration1,
                     CancelActiveTransfer1,
                     SendReset1,
                     SSH1};
  TProductViews::TRoads roads;
  roads.FinishGridEdits = [this] { FinishGridEdits(); };
  roads.NewConfiguration = [this] { New1Click(); };
  roads.IsDeveloperMode = [this] { return IsDeveloperMode(); };
  roads.EnableDeveloperMode = [this] { EnableDeveloperMode(); };
  roads.HasPLCBridge = [this] { return FPLCBridge != nullptr; };
  roads.DeviceInfo = [this] { return FDeviceInfo; };
  roads.UpdateCaption = [this] { UpdateCaption(); };
  roads.UpdateStatusBar = [this] { UpdateStatusBar(); };
  roads.HideProgressPanel = [this] { HideProgressPanel(); };
  roads.ShowMessages = [this] { FStatusRoad->ShowMessages(); };
  roads.UpdateFileDialogFilters = [this] { UpdateFileDialogFilters(); };
  roads.ShowMoveButtonsForPage = [this] { ShowMoveButtonsForPage(); };
  roads.Configuration = [this] { return FSetupData.get(); };
  roads.AskSaveChanges = [this] { return FFileRoad->AskSaveChanges(); };
  roads.AttachNewConfiguration = [this] { SetConfiguration(std::make_unique<TKXSetupData>()); };
  roads.PreviousConfiguration = [this] { return FPreviousSetupData.get(); };
  roads.FreePreviousConfiguration = [this] { FPreviousSetupData.reset(); };
  roads.ResetGridViews = [this] { ResetGridViews(); };
  roads.BuildLinuxFileTree = [this] { LinuxConfFrame1->BuildFileTree(); };
  FProductViews = std::make_unique<TProductViews>(*FProductSettings, controls, std::move(roads));
}

void TMainform_kxd::CreateEditingRoad() {
  TEditingRoad::TControls controls;
  controls.Owner = this;
  controls.ToolBar_Main = ToolBar_Main;
  controls.ToolButton_sep = ToolButton_sep;
  controls.ToolButton_first = ToolButton_first;
  controls.ToolButton_left = ToolButton_left;
  controls.ToolButton_right = ToolButton_right;
  controls.ToolButton_last = ToolButton_last;
  controls.ToolButton_sortA = ToolButton_sortA;
  controls.ToolButton_sortD = ToolButton_sortD;
  controls.ToolButton_Confirm = ToolButton_Confirm;
  controls.ToolButton_SCD = ToolButton_SCD;
  controls.ToolButton_New = ToolButton_New;
  controls.New1 = New1;
  controls.ToolButton_Open = ToolButton_Open;
  controls.Open1 = Open1;
  controls.ToolButton_COMRead = ToolButton_COMRead;
  controls.ReadConfiguration1 = ReadConfiguration1;
  controls.menuTips = menuTips;
  controls.About1 = About1;
  controls.StatusBar1 = StatusBar1;
  controls.confPages = confPages;
  controls.portConfPage = portConfPage;
  controls.deviceConfPage = deviceConfPage;
  controls.objectConfPage = objectConfPage;
  controls.formulaConfPage = formulaConfPage;
  controls.QJIOPage = QJIOPage;
  controls.TabSheet_Internal = TabSheet_Internal;
  controls.TabSheet_Errors = TabSheet_Errors;
  controls.TabSheet_Status = TabSheet_Status;
  controls.portConf = portConf;
  controls.deviceConf = deviceConf;
  controls.objectConf = objectConf;
  controls.formulaConf = formulaConf;
  FEditingRoad = std::make_unique<TEditingRoad>(*this, *FCheckRoad, *FRoadHost, controls);
}

void TMainform_kxd::CreateToolsRoad() {
  TToolsRoad::TControls controls;
  controls.Owner = this;
  controls.ToolButton_VX = ToolButton_VX;
  controls.ToolButton_WWW = ToolButton_WWW;
  controls.IntervalGroups1 = IntervalGroups1;
  controls.cpIpSettings1 = cpIpSettings1;
  controls.GeneralSettings1 = GeneralSettings1;
  controls.Timezonecustomization1 = Timezonecustomization1;
  controls.ModemSettings1 = ModemSettings1;
  controls.PortMirroring1 = PortMirroring1;
  controls.DirectProtocolTranslation1 = DirectProtocolTranslation1;
  controls.menuTransparentConnections1 = menuTransparentConnections1;
  controls.menuVPN1 = menuVPN1;
  controls.menuIPsec = menuIPsec;
  controls.menuL2TP1 = menuL2TP1;
  controls.menuStaticRouting1 = menuStaticRouting1;
  controls.menuSNMP1 = menuSNMP1;
  controls.menuComtrade1 = menuComtrade1;
  controls.Options2 = Options2;
  controls.PopupMenu_DeviceTemplates = FEditingRoad->PopupMenu_DeviceTemplates;
  controls.portConf = portConf;
  controls.formulaConf = formulaConf;
  FToolsRoad =
      std::make_unique<TToolsRoad>(*this, *FEditingRoad, *FPortGroupDialogs, *FSettingsDialogs,
                                   *FPortDeviceDialogs, *FRoadHost, controls);
  EditorDialogGetters().UpdateWwwButton = [this] { FToolsRoad->UpdateWwwButton(); };
}

void TMainform_kxd::CreateSerialRoads() {
  TSerialRoad::TControls controls;
  controls.Owner = this;
  controls.Read = ToolButton_COMRead;
  controls.ReadMenu = ReadConfiguration1;
  controls.Write = ToolButton_COMWrite;
  controls.WriteMenu = WriteConfiguration1;
  controls.Reset = ToolButton_COMReset;
  controls.ResetMenu = SendReset1;
  controls.Cancel = CancelActiveTransfer1;
  controls.Settings = ToolButton_COMSettings;
  controls.Status = ToolButton_COMStatus;
  controls.Progress = ProgressBar1;
  controls.StatusPage = statusInfoPage;
  controls.SshStatusFrame = [this](bool Make) { return Make ? StatusFrame() : Frame_Status1; };
  FSerialRoad = std::make_unique<TSerialRoad>(*this, *FLoaderSaver, *FProductSettings, *FCheckRoad,
                                              *FRoadHost, controls);
}

void TMainform_kxd::BuildSshRoads() {
  TSshRoad::TControls controls;
  controls.Read = ToolButton_SSHRead;
  controls.Write = ToolButton_SSHWrite;
  controls.Cancel = ToolButton_SSHCancel;
  controls.Settings = ToolButton_SSHSettings;
  controls.Status = ToolButton_SSHStatus;
  controls.Update = ToolButton_SSHUpdate;
  controls.Menu = SSH1;
  controls.ToolBar = ToolBar_Main;
  controls.InfoPanel = Panel_Info;
  FSshRoad = std::make_unique<TSshRoad>(*this, *FLoaderSaver, *FProductSettings, *FCheckRoad,
                                        *FRoadHost, controls);
}

TFrame_ProgressInfo* TMainform_kxd::ProgressFrame() const {
  return FSshRoad ? FSshRoad->Frame_ProgressInfo1 : nullptr;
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
  FInternalPage = std::make_unique<TInternalPage>(*confPages, *TabSheet_Internal,
                                                  [this] { return FDeviceInfo; });
  // The internal server answers only inside: its users see the Internal page and developer mode.
  FInternalCheck->SetOnDone([this](TAsyncUrlCheck& Check) {
    if (!Check.Reachable()) return;
    confPages->setTabVisible(confPages->indexOf(TabSheet_Internal), true);
    EnableDeveloperMode();
    FInternalPage->UpdateInternalPage(true);
  });
  SshRoadEntries().UpdateInternalPage = [this] {
    FInternalPage->UpdateInternalPage(InternalReachable());
  };
  FUpdateChecker =
      std::make_unique<TKXUpdateChecker>(DownloadOptionsFromSettings(AppSettings().Options));
  FUpdateChecker->SetOnDone([this](TKXUpdateChecker& Checker) {
    if (Checker.GetDownloadState() == nullptr) FProductViews->UpdateButtonTints();
  });
  SshRoadEntries().StartUpdateCheck = [this](const TLinuxDeviceInfo& Info) {
    FUpdateChecker->SetDeviceQuery(Info, 0);
    FUpdateChecker->StartQuery(InternalReachable());
  };
  SshRoadEntries().ClearUpdateLists = [this] {
    FUpdateChecker->ClearOffers();
    FProductViews->UpdateButtonTints();
  };
  ProductViewEntries().HasUpdateOffers = [this] { return FUpdateChecker->Offers().Count() > 0; };
  SshRoadEntries().UpdateOffers = [this]() -> const TKXUpdateCategoryList* {
    return FUpdateChecker ? &FUpdateChecker->Offers() : nullptr;
  };
}

void TMainform_kxd::CreateSshDialogs() {
  SshRoadEntries().ShowSshSettings = [this](TKXSetupData* Data) {
    TSCPSettingsForm2* form = GetSCPSettingsForm2(this);
    form->SetSetupData(Data);
    form->show();
    form->raise();
    form->activateWindow();
  };
  SshRoadEntries().ShowFirmwareUpdate = [this](TSSHCom& Ssh) {
    TSSHUpdateForm* form = GetSSHUpdateForm(this);
    form->SetSsh(&Ssh);
    form->show();
    form->raise();
    form->activateWindow();
  };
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
  SelectProduct(std::string(), false);
  Import1->menuAction()->setVisible(false);
  Export1->menuAction()->setVisible(false);
  ImportExportSeparator->setVisible(false);
  Edit1->menuAction()->setVisible(false);
  confPages->setCurrentWidget(portConfPage);
  confPagesChange();
  Log("OK", "Systems Started Successfully");

  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    if (height() * 1.05 > available.height()) {
      resize(width(), static_cast<int>(std::floor(available.height() * 0.9)));
    }
    if (available.width() < width()) resize(available.width(), height());
  }
  FSshRoad->ShowSshState();
  UpdateStatusBar();
}

bool TMainform_kxd::CloseQuery() {
  FinishGridEdits();
  return CanDiscardChanges();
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
  if (FPLCBridge) {
    if (FPLCBridge->IsRunning()) FPLCBridge->KillProcess();
    FPLCBridge.reset();
  }
  FToolsRoad->EndExternalPrograms();
  FStatusRoad->SetApplicationTitle(QStringLiteral("qor"));
}

// ---------------------------------------------------------------------------------------------
// PLC editor

void TMainform_kxd::ToolButtonPLCClick() {
  FinishGridEdits();
  if (!FPLCBridge) return;
  if (FPLCBridge->IsRunning()) {
    MessageBox("PLCOpen editor is already open.", "Information",
               mb::MB_OK | mb::MB_ICONINFORMATION);
    return;
  }
  if (!FPLCBridge->IsPythonPresent()) {
    MessageBox("Python not found! " + FPLCBridge->EditorProgram(), "Information",
               mb::MB_OK | mb::MB_ICONINFORMATION);
    return;
  }
  try {
    // A project that cannot be read or saved stops here: no run, no lock.
    if (FPLCProjectRefused) FPLCBridge->RestoreActiveProject();
    FPLCProjectRefused = false;
    FPLCBridge->SyncActiveProject();
  } catch (const EPLCBridgeError& Error) {
    HandleException(Error.what());
    return;
  } catch (const std::exception& Error) {
    PLCProjectRefused(Error.what());
    return;
  }
  // A failed start still reports its end; that run's end imports nothing.
  FPLCEditorRunning = FPLCBridge->Start() == 0;
  if (!FPLCEditorRunning) {
    MessageBox(fmt::format("The PLC editor \"{}\" could not be started: {}",
                           FPLCBridge->EditorProgram(), FPLCBridge->StartError()),
               "Error", mb::MB_OK | mb::MB_ICONERROR);
    return;
  }
  SetExternalEditorLock(true);
}

void TMainform_kxd::PLCEditorExited(TExternalApp* Sender) {
  if (!FPLCEditorRunning) return;
  FPLCEditorRunning = false;
  TPLCImportHost host;
  host.SetupData = [this] { return FSetupData.get(); };
  host.AddFormula = [this] { return FEditingRoad->AddFormula(); };
  host.BeginFormulaUpdate = [this] { formulaConf->BeginUpdate(); };
  host.EndFormulaUpdate = [this] { formulaConf->EndUpdate(); };
  host.RefreshGrids = [this] { RefreshGrids(nullptr); };
  host.ShowMessage = [this](const std::string& Text) {
    MessageBox(Text, "PLC import", mb::MB_OK | mb::MB_ICONWARNING);
  };
  // The lock goes also when the import fails.
  try {
    FPLCBridge->SyncActiveProject();
  } catch (const EPLCBridgeError& Error) {
    SetExternalEditorLock(false);
    HandleException(Error.what());
    return;
  } catch (const std::exception& Error) {
    // What the editor left is no project: the formulas stay as they were.
    SetExternalEditorLock(false);
    PLCProjectRefused(Error.what());
    return;
  }
  try {
    ImportPLCFormulas(Sender, host);
  } catch (const std::exception& Error) {
    SetExternalEditorLock(false);
    HandleException(Error.what());
    return;
  }
  SetExternalEditorLock(false);
}

void TMainform_kxd::PLCProjectRefused(const std::string& Reason) {
  FPLCProjectRefused = true;
  const std::string text = fmt::format(
      "The PLC project \"{}\" cannot be read:\r\n{}\r\n\r\nThe formulas stay as they were. The "
      "next PLC run starts on the last project that could be read.",
      FPLCBridge->ActiveProjectFile, Reason);
  Log("ERROR", text);
  MessageBox(text, "PLC project refused", mb::MB_OK | mb::MB_ICONERROR);
}

void TMainform_kxd::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  UpdateStatusBar();
}

void TMainform_kxd::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (Event->key() == Qt::Key_F && (Event->modifiers() & Qt::ControlModifier) != 0) {
    objectConf->ShowSearchFooter();
    formulaConf->ShowSearchFooter();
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
  DropFiles(files);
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
  ToolButton_VX->setVisible(true);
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
  Data.SetOnModifiedChange([this] { UpdateCaption(); });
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
  OfferSeparatorConversion(false);
  if (FPLCBridge) FPLCBridge->ResetToDefaultProject();
  if (FProductSettings->IsSupportedInAnyVersion(9)) {
    if (FSetupData->GetLinuxConf() != nullptr) {
      ResetLinuxSettingsToDefaults(*FSetupData);
      LinuxConfFrame1->RefreshView();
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
    services.ObjectGrid = objectConf;
    services.PortGroupDialogs = FPortGroupDialogs.get();
    services.ShowTemplateMaker = [this] { GetForm_TemplateMaker()->show(); };
    services.Editor = this;
    services.EditorSize = sizeof(TMainform_kxd);
    FDebugWindow = std::make_unique<TForm_DebugTest>(*this, std::move(services), this);
  }
  return FDebugWindow.get();
}

void TMainform_kxd::FinishGridEdits() {
  for (TQorGrid* grid : {portConf, deviceConf, objectConf, formulaConf}) grid->FinishEditing();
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
    Frame_KXPio1->Fill(*FSetupData);
  } else if (kind == kIoKindQJLine || kind == kIoKindQJN) {
    FEditingRoad->QJFrame()->Fill(*FSetupData);
  }
}

}  // namespace qor
