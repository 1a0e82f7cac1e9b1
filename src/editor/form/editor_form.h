#pragma once

// The configuration editor window: one window for every product model, created once by its
// getter and kept until the program ends. It owns the configuration being edited, the
// loader/saver of files and the editor's product settings; other windows reach the open
// configuration only through the accessors below. Its file road is TFileRoad (file_road.h); its
// status, grid refresh and document events are TStatusRoad, the product views TProductViews.

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>

#include "editor/document/editor_document.h"
#include "editor/roads/editor_roads.h"

class QAction;
class QMenu;
class QTabWidget;

namespace qor {

class TAutomaticRunRoad;
class TCheckRoad;
class TConfLoaderSaver;
class TEditingRoad;
class TFileRoad;
class TPlcRoad;
class TProductConfSettings;
class TProductViews;
class TSerialRoad;
class TSshRoad;
class TStatusRoad;
class TToolsRoad;
class TAsyncUrlCheck;
class TInternalPage;
class TKXUpdateChecker;
class TObjectSubTypeDialogs;
class TSettingsDialogs;
class TPortDeviceDialogs;
class TPortGroupDialogs;
class TDataToGridCommonSettings;
class TDataToGridFormulas;
class TDataToGridObjects;
struct TEditorView;
class TForm_DebugTest;
class TForm_TemplateMaker;
class TFrame_KXPio;
class TFrame_Status;
class TLinuxConfFrame;
class TMainform_kxd;
class TQorGrid;

class TMainform_kxd : public QMainWindow, public TEditorDocument, public TEditorSessionServices {
 public:
  explicit TMainform_kxd(QWidget* Parent = nullptr);
  ~TMainform_kxd() override;

  // ---- what the launcher calls
  // Offers to save a modified configuration; false refuses the close.
  bool CloseQuery();
  // Shows and raises the window; showing runs the show sequence.
  void ShowEditor();
  TProductConfSettings& GetProductSettings() { return *FProductSettings; }

  // ---- what the roads ask of the session
  TProductConfSettings& ProductSettings() override { return *FProductSettings; }
  void LoadDefaults() override;
  void AttachNewConfiguration() override;
  void FreePreviousConfiguration() override;
  void ResetGridViews() override;
  void SetDeviceInfo(const TLinuxDeviceInfo* Info) override { FDeviceInfo = Info; }
  TDataToGridObjects* ObjectsBinder() const override { return FObjectsBinder.get(); }
  TDataToGridFormulas* FormulasBinder() const override { return FFormulasBinder.get(); }
  void CloseEditor() override;
  bool IsDeveloperMode() const override;
  void EnableDeveloperMode() override;
  void LoadIOFrames() override;
  void LoadKXPFrame(TKXSetupData& Config) override;
  void ShowStatusFrames() override;
  TFrame_Status* SshStatusFrame(bool Make) override;
  void StatusFrameDeviceInfo(const TLinuxDeviceInfo* Info) override;
  void BuildLinuxFileTree() override;
  void FlushLinuxEditor() override;
  void UpdateInternalPage() override;
  void ShowTemplateMaker() override;
  void StartUpdateCheck(const TLinuxDeviceInfo& Info) override;
  void ClearUpdateLists() override;
  const TKXUpdateCategoryList* UpdateOffers() const override;
  // The roads, each set once made.
  const TEditorRoads& Roads() const { return FRoads; }

  // ---- the document
  void SetConfiguration(std::unique_ptr<TKXSetupData> Data);
  TKXSetupData* GetSetupData() const override { return FSetupData.get(); }
  TKXSetupData* GetPreviousSetupData() const override { return FPreviousSetupData.get(); }
  bool IsModified() const override;
  TConfLoaderSaver& GetLoaderSaver() { return *FLoaderSaver; }
  // The Linux tab's frame, made when first asked for or when its page first shows.
  TLinuxConfFrame* GetLinuxConfFrame();
  // Set while the PLC editor or the formula tool runs: the grids take no edits.
  bool IsExternalEditorLocked() const override;
  void FinishGridEdits() override;

  // ---- status, grid refresh and document events (the road in status_road.h)
  TStatusRoad& StatusRoad() { return *FStatusRoad; }
  void Log(std::string_view Kind, std::string_view Text) override;
  void RefreshGrids(TQorGrid* Grid = nullptr) override;
  void RefreshLinuxView() override;
  void ShowDeviceObjects(Device& Dev) override;
  // The settings all binders share.
  TDataToGridCommonSettings& GridSettings() const override { return *FGridSettings; }
  int MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags) override;
  int AskYesNo(std::string_view Text, std::string_view Caption) override;

  // ---- file road (the road in file_road.h)
  TFileRoad& FileRoad() { return *FFileRoad; }
  const std::string& CurrentFileName() const override { return FFileName; }
  int CurrentFileKind() const override { return FFileKind; }
  void SetCurrentFile(const std::string& FileName, int Kind) override {
    FFileName = FileName;
    FFileKind = Kind;
  }

  // ---- product (the views in product_view.h)
  TProductViews& ProductViews() { return *FProductViews; }
  // The update check for the connected device, and whether the internal test page answered at
  // the last show.
  TKXUpdateChecker& UpdateChecker() { return *FUpdateChecker; }
  bool InternalReachable() const;
  TInternalPage& InternalPage() { return *FInternalPage; }
  const TAsyncUrlCheck& InternalCheck() const { return *FInternalCheck; }
  void UpdateProductViews() override;
  const TLinuxDeviceInfo* GetDeviceInfo() const override { return FDeviceInfo; }

  // ---- the check before a write and on the Errors page (the road in check_road.h)
  TCheckRoad& CheckRoad() { return *FCheckRoad; }

  // ---- automatic SSH run of --read-ssh / --write-ssh (the road in automatic_run.h)
  TAutomaticRunRoad& AutomaticRun() { return *FAutomaticRun; }

  // ---- SSH roads (the road in ssh_road.h)
  TSshRoad& SshRoad() { return *FSshRoad; }

  // ---- editing commands and popups (the road in editing_road.h)
  TEditingRoad& EditingRoad() { return *FEditingRoad; }
  // The port group and forbidden-ports dialogs, and the sub-type dialogs of the objects grid.
  TPortGroupDialogs& PortGroupDialogs() { return *FPortGroupDialogs; }
  TObjectSubTypeDialogs& ObjectSubTypeDialogs() { return *FObjectSubTypeDialogs; }
  TSettingsDialogs& SettingsDialogs() { return *FSettingsDialogs; }
  TPortDeviceDialogs& PortDeviceDialogs() { return *FPortDeviceDialogs; }
  // ---- the PLC button and the bridge to the PLC editor (the road in plc_road.h)
  TPlcRoad& PlcRoad() { return *FPlcRoad; }
  // ---- tools and settings menus (the road in tools_road.h)
  TToolsRoad& ToolsRoad() { return *FToolsRoad; }

  // The template maker, made on first request and kept.
  TForm_TemplateMaker* GetForm_TemplateMaker();
  // The developer window, made on first request and kept.
  TForm_DebugTest* GetForm_DebugTest();

  // ---- serial roads (the road in serial_road.h)
  TSerialRoad& SerialRoad() { return *FSerialRoad; }

  // ---- the grids and the pages
  TQorGrid* PortGrid() const;
  TQorGrid* DeviceGrid() const;
  TQorGrid* ObjectGrid() const;
  TQorGrid* FormulaGrid() const;
  QTabWidget* Pages() const;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  // What the form holds by value: the layout the roads show things in (tests find its widgets
  // by object name), the progress, the formats' events and the exception handler it replaced.
  struct TParts;
  std::unique_ptr<TParts> FParts;
  TEditorView& FView;
  // The KXP I/O frame, made when a KXP product's I/O is first loaded.
  TFrame_KXPio* Frame_KXPio1 = nullptr;
  void ResetIOFrames();
  // The window's own actions: the developer window, the File menu's Import and Export
  // placeholders, Exit and Help.
  QAction* ToolButton_Debug = nullptr;

  QMenu* Import1 = nullptr;
  QMenu* Export1 = nullptr;
  QAction* ImportExportSeparator = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Help2 = nullptr;

  // The window is built in this order: the form's actions, the empty bars and menus, the pages
  // and the bottom, the roads (which make their own actions), then every action is placed.
  void BuildActions();
  void BuildBars();
  void PlaceActions();
  void BuildPages();
  void BuildBottom();
  void FormCreate();
  // The editor's answer to an exception that reached the application.
  void HandleEditorException(std::string_view Message);
  void FormShow();
  void FormClose();
  void WireConfiguration(TKXSetupData& Data);
  void DetachConfiguration(TKXSetupData& Data);

  std::unique_ptr<TProductConfSettings> FProductSettings;
  std::unique_ptr<TConfLoaderSaver> FLoaderSaver;
  std::unique_ptr<TKXSetupData> FSetupData;
  std::unique_ptr<TKXSetupData> FPreviousSetupData;
  std::unique_ptr<TDataToGridCommonSettings> FGridSettings;
  std::unique_ptr<TDataToGridObjects> FObjectsBinder;
  std::unique_ptr<TDataToGridFormulas> FFormulasBinder;
  TEditorRoads FRoads;
  // What the device roads ask of the other roads and of the form.
  class TRoadHost;
  std::unique_ptr<TRoadHost> FRoadHost;
  // Made first at creation, once the tool bar and the pages exist.
  std::unique_ptr<TEditingRoad> FEditingRoad;
  // Made after the editing road; the PLC bridge comes once the first configuration is in place.
  std::unique_ptr<TPlcRoad> FPlcRoad;
  // What the automatic run asks of the SSH road, the check, the file road and the window.
  class TRunHost;
  std::unique_ptr<TRunHost> FAutomaticRunHost;
  std::unique_ptr<TAutomaticRunRoad> FAutomaticRun;
  std::unique_ptr<TCheckRoad> FCheckRoad;
  // Made with the loader/saver, before the first configuration.
  void CreateFileRoad();
  // What the file road asks of the form, the status road and the editing road.
  class TFileHost;
  std::unique_ptr<TFileHost> FFileHost;
  std::unique_ptr<TFileRoad> FFileRoad;
  // The document's file; the file road sets it through SetCurrentFile.
  std::string FFileName;
  int FFileKind = 0;
  const TLinuxDeviceInfo* FDeviceInfo = nullptr;
  // Made once at creation; the progress frame and the host the caption names are the road's.
  std::unique_ptr<TSshRoad> FSshRoad;
  bool FFirstShow = true;

  // Made with the product settings.
  void CreateStatusRoad();
  // What the status road asks of the file road, the product views, the SSH road and the form.
  class TStatusHost;
  std::unique_ptr<TStatusHost> FStatusHost;
  std::unique_ptr<TStatusRoad> FStatusRoad;
  void CreateProductViews();
  std::unique_ptr<TProductViews> FProductViews;
  void CreateUpdateCheck();
  void CreateSshDialogs();
  // The SSH settings dialog, when made, follows the configuration and its setup version.
  void BindSshSettings(int SetupVersion);
  std::unique_ptr<TKXUpdateChecker> FUpdateChecker;
  std::unique_ptr<TAsyncUrlCheck> FInternalCheck;
  std::unique_ptr<TInternalPage> FInternalPage;
  // They fill the grids' dialog entries while they live.
  std::unique_ptr<TPortGroupDialogs> FPortGroupDialogs;
  std::unique_ptr<TObjectSubTypeDialogs> FObjectSubTypeDialogs;
  std::unique_ptr<TSettingsDialogs> FSettingsDialogs;
  std::unique_ptr<TPortDeviceDialogs> FPortDeviceDialogs;
  std::unique_ptr<TForm_TemplateMaker> FTemplateMaker;
  std::unique_ptr<TForm_DebugTest> FDebugWindow;

  std::unique_ptr<TToolsRoad> FToolsRoad;

  // Made before the product views, which show or hide its actions; the first to go.
  void CreateSerialRoads();
  std::unique_ptr<TSerialRoad> FSerialRoad;

  // The status frame of SSH devices on the status page, made when first needed (its page shows,
  // the serial road has information for it); the serial road makes the other one. Until then
  // Frame_Status1 is null.
  TFrame_Status* StatusFrame();
  TFrame_Status* Frame_Status1 = nullptr;
  // Everything the SSH status frame shows, the device information Info among it.
  void BindStatusFrame(const TLinuxDeviceInfo* Info);
};

// The editor, made on first call.
TMainform_kxd* Mainform_kxdInstance();
TMainform_kxd* GetMainform_kxd();
bool Mainform_kxdExists();
void DestroyMainform_kxd();
TKXSetupData* GetCurrentSetupData();
TLinuxConfFrame* GetLinuxConfFrame();

}  // namespace qor
