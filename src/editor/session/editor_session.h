#pragma once

// One open document in the editor window: the configuration being edited and the one it
// replaced, the loader/saver of files, the product settings, the grid binders, the dialogs that
// fill the grids' entries, the frames the pages show it in and the roads. The window lays out the
// view and places the roads' actions; everything the roads and dialogs ask of the document is
// answered here. Each road is made after the roads it calls and is given them.

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editor/document/editor_document.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/external_editor_lock.h"

class QAction;

namespace qor {

class TAsyncUrlCheck;
class TConfLoaderSaver;
class TDataToGridCommonSettings;
class TForm_TemplateMaker;
class TGridRefresher;
class TFrame_KXPio;
class TGridRules;
class TInternalPage;
class TKXUpdateChecker;
class TLinuxConfFrame;
class TObjectSubTypeDialogs;
class TPortDeviceDialogs;
class TPortGroupDialogs;
class TSettingsDialogs;
struct TEditorView;

class TEditorSession : public QObject,
                       public TEditorDocument,
                       public TEditorSessionServices,
                       public TEditorNews {
 public:
  // View is the window's layout, filled before; Debug the window's developer-window action,
  // shown in developer mode.
  TEditorSession(TEditorView& View, QAction& Debug);
  // Ends as its members are listed (PlanTheEnd).
  ~TEditorSession() override;

  // ---- the document
  void SetConfiguration(std::unique_ptr<TKXSetupData> Data);
  TKXSetupData* GetSetupData() const override { return FSetupData.get(); }
  TKXSetupData* GetPreviousSetupData() const override { return FPreviousSetupData.get(); }
  bool IsModified() const override;
  const std::string& CurrentFileName() const override { return FFileName; }
  int CurrentFileKind() const override { return FFileKind; }
  void SetCurrentFile(const std::string& FileName, int Kind) override;
  bool IsExternalEditorLocked() const override;
  void FinishGridEdits() override;
  const TLinuxDeviceInfo* GetDeviceInfo() const override { return FDeviceInfo; }
  void RefreshGrids(TQorGrid* Grid = nullptr) override;
  void UpdateProductViews() override;
  void RefreshLinuxView() override;
  TDataToGridCommonSettings& GridSettings() const override { return *FGridSettings; }
  void ShowDeviceObjects(Device& Dev) override;
  int MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags) override;
  int AskYesNo(std::string_view Text, std::string_view Caption) override;
  void Log(std::string_view Kind, std::string_view Text) override;
  TConfLoaderSaver& GetLoaderSaver() { return *FLoaderSaver; }
  TProductConfSettings& GetProductSettings() { return *FProductSettings; }
  // The Linux tab's frame, made when first asked for or when its page first shows.
  TLinuxConfFrame* GetLinuxConfFrame();

  // ---- what the roads ask of the session
  TProductConfSettings& ProductSettings() override { return *FProductSettings; }
  void LoadDefaults() override;
  void AttachNewConfiguration() override;
  void FreePreviousConfiguration() override;
  void ResetGridViews() override;
  void SetDeviceInfo(const TLinuxDeviceInfo* Info) override { FDeviceInfo = Info; }
  TDataToGridObjects* ObjectsBinder() const override { return FObjectsBinder.get(); }
  TDataToGridFormulas* FormulasBinder() const override { return FFormulasBinder.get(); }
  TGridRules* GridRules() override { return FGridRules.get(); }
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
  void CreateDeviceTemplate(Device& Dev) override;
  void CreatePortTemplate(Port& Prt) override;
  void StartUpdateCheck(const TLinuxDeviceInfo& Info) override;
  void ClearUpdateLists() override;
  const TKXUpdateCategoryList* UpdateOffers() const override;

  // ---- the news of the roads
  void FormulaStatisticsUpdated() override;

  // ---- the window's steps
  // The first show and every show after a close: the product, the pages, the state.
  void Shown();
  // The window closed: transfers, the PLC editor and external programs end.
  void Closed();
  // The window's current page changed.
  void PageChanged(int Index);

  // ---- the roads
  TFileRoad& FileRoad() { return *FFileRoad; }
  TStatusRoad& StatusRoad() { return *FStatusRoad; }
  TCheckRoad& CheckRoad() { return *FCheckRoad; }
  TEditingRoad& EditingRoad() { return *FEditingRoad; }
  TPlcRoad& PlcRoad() { return *FPlcRoad; }
  TToolsRoad& ToolsRoad() { return *FToolsRoad; }
  TSerialRoad& SerialRoad() { return *FSerialRoad; }
  TSshRoad& SshRoad() { return *FSshRoad; }
  TProductViews& ProductViews() { return *FProductViews; }
  TAutomaticRunRoad& AutomaticRun() { return *FAutomaticRun; }
  TGridRefresher& GridRefresher() { return *FGridRefresher; }
  TExternalEditorLock& ExternalEditorLock() { return FExternalEditorLock; }

  // ---- the dialogs and windows the session keeps
  TPortGroupDialogs& PortGroupDialogs() { return *FPortGroupDialogs; }
  TObjectSubTypeDialogs& ObjectSubTypeDialogs() { return *FObjectSubTypeDialogs; }
  TSettingsDialogs& SettingsDialogs() { return *FSettingsDialogs; }
  TPortDeviceDialogs& PortDeviceDialogs() { return *FPortDeviceDialogs; }
  // Made on first request and kept.
  TForm_TemplateMaker* GetForm_TemplateMaker();
  // The update check for the connected device, and whether the internal test page answered at
  // the last show.
  TKXUpdateChecker& UpdateChecker() { return *FUpdateChecker; }
  bool InternalReachable() const;
  TInternalPage& InternalPage() { return *FInternalPage; }
  const TAsyncUrlCheck& InternalCheck() const { return *FInternalCheck; }

 private:
  struct TParts;
  void MakeDialogs();
  void RegisterDialogEntries();
  // Each road is made with the roads it calls; then the followers are set.
  void MakeRoads();
  void ConnectRoads();
  void MakeUpdateCheck();
  void WireFormats();
  // A cell edit that ends on its starting text leaves an unmodified configuration unmodified.
  void HookGridEdits();
  void WireConfiguration(TKXSetupData& Data);
  void DetachConfiguration(TKXSetupData& Data);
  // The SSH settings dialog, when made, follows the configuration and its setup version.
  void BindSshSettings(int SetupVersion);
  // The editor's answer to an exception that reached the application.
  void HandleEditorException(std::string_view Message);
  void ResetIOFrames();
  // The status frame of SSH devices, made when first needed.
  TFrame_Status* StatusFrame();
  // Everything the SSH status frame shows, the device information Info among it.
  void BindStatusFrame(const TLinuxDeviceInfo* Info);

  // A step run when the session ends, at its place among the members: the members end from the
  // last to the first, so the list below is the order of ending, read upwards.
  struct TAtEnd {
    std::function<void()> Step;
    TAtEnd() = default;
    TAtEnd(const TAtEnd&) = delete;
    TAtEnd& operator=(const TAtEnd&) = delete;
    ~TAtEnd() {
      if (Step) Step();
    }
  };
  // The steps are set once every member is made.
  void PlanTheEnd();

  TEditorView& FView;
  QAction& FDebug;
  // The progress, the formats' events and the exception handler this one replaced.
  std::unique_ptr<TParts> FParts;
  std::unique_ptr<TProductConfSettings> FProductSettings;
  std::unique_ptr<TDataToGridCommonSettings> FGridSettings;
  std::string FFileName;
  int FFileKind = 0;
  const TLinuxDeviceInfo* FDeviceInfo = nullptr;
  // Made when first needed on their pages; the window owns them. Null until then.
  TFrame_KXPio* Frame_KXPio1 = nullptr;
  TFrame_Status* Frame_Status1 = nullptr;

  // The roads end last, after everything they could be asked about; the lock they set and
  // follow ends after them.
  TExternalEditorLock FExternalEditorLock;
  std::unique_ptr<TFileRoad> FFileRoad;
  std::unique_ptr<TStatusRoad> FStatusRoad;
  std::unique_ptr<TGridRefresher> FGridRefresher;
  std::unique_ptr<TCheckRoad> FCheckRoad;
  std::unique_ptr<TEditingRoad> FEditingRoad;
  std::unique_ptr<TPlcRoad> FPlcRoad;
  std::unique_ptr<TAutomaticRunRoad> FAutomaticRun;
  std::unique_ptr<TSerialRoad> FSerialRoad;
  std::unique_ptr<TProductViews> FProductViews;
  std::unique_ptr<TSshRoad> FSshRoad;
  TAtEnd FRestoreExceptionHandler;

  // The document: before it goes, what outlives it lets go of it.
  std::unique_ptr<TConfLoaderSaver> FLoaderSaver;
  std::unique_ptr<TKXSetupData> FPreviousSetupData;
  std::unique_ptr<TKXSetupData> FSetupData;
  TAtEnd FDetachDocument;

  std::unique_ptr<TInternalPage> FInternalPage;
  std::unique_ptr<TAsyncUrlCheck> FInternalCheck;
  std::unique_ptr<TKXUpdateChecker> FUpdateChecker;
  TAtEnd FQuietChecks;

  // The device links end, then the tools road, which the web interface button's entry calls.
  TAtEnd FEndDeviceLinks;
  std::unique_ptr<TToolsRoad> FToolsRoad;

  // The binders go before the records their grids point into.
  TAtEnd FEmptyObjectGrids;
  std::unique_ptr<TDataToGridFormulas> FFormulasBinder;
  std::unique_ptr<TDataToGridObjects> FObjectsBinder;
  std::unique_ptr<TGridRules> FGridRules;
  TAtEnd FUnregisterBinders;

  // They fill the grids' dialog entries while they live; the template maker goes first.
  std::unique_ptr<TPortDeviceDialogs> FPortDeviceDialogs;
  std::unique_ptr<TSettingsDialogs> FSettingsDialogs;
  std::unique_ptr<TObjectSubTypeDialogs> FObjectSubTypeDialogs;
  std::unique_ptr<TPortGroupDialogs> FPortGroupDialogs;
  std::unique_ptr<TForm_TemplateMaker> FTemplateMaker;

  // The first to end: the window's pages and grids, which outlive the session, ask it nothing
  // more.
  TAtEnd FLetGoOfTheWindow;
};

}  // namespace qor
