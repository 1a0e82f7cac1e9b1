#pragma once

// The editor's roads without the editor form: made on a stand-in document, a quiet session and a
// view the test lays out (its window, the main tool bar with separators 2 and 6, the pages, the
// four grids, the status bar and the info panel), then connected as the editor connects them.
// For tests that run a road through the roads it calls. The file, serial and SSH roads ask their
// own hosts; those pass on what the session answers and keep quiet about the rest.

#include <QPlainTextEdit>

#include <memory>
#include <string>

#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
#include "editor/roads/plc_road.h"
#include "editor/roads/product_view.h"
#include "editor/roads/serial_road.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "editor/roads/tools_road.h"
#include "formats/loader_saver.h"
#include "foundation/progress.h"
#include "foundation/settings.h"
#include "quiet_session.h"
#include "quiet_status_host.h"
#include "stand_in_document.h"

namespace qor::test {

struct TRoadsAlone {
  TRoadsAlone(TStandInDocument& Document, TQuietSession& Session, TEditorView& View)
      : Session(Session),
        Check(Document, Memo, [] {}),
        PortGroups(Document, View.Window),
        Settings(Document, View.Window, nullptr, AppSettings().Options),
        PortDevices(Document, View.Window),
        FileHost(*this),
        DeviceHost(*this) {
    TProductConfSettings& product = Session.ProductSettings();
    LoaderSaver.SetData(Document.GetSetupData());
    Status = std::make_unique<TStatusRoad>(Document, product, Progress, View, StatusHost);
    File = std::make_unique<TFileRoad>(Document, LoaderSaver, product, FileHost, View);
    Editing = std::make_unique<TEditingRoad>(Document, Check, Roads, View);
    Plc = std::make_unique<TPlcRoad>(Document, *Editing, View);
    Tools = std::make_unique<TToolsRoad>(Document, *Editing, PortGroups, Settings, PortDevices,
                                         Roads, View);
    Serial = std::make_unique<TSerialRoad>(Document, LoaderSaver, product, Check, DeviceHost, View);
    Ssh = std::make_unique<TSshRoad>(Document, LoaderSaver, product, Check, DeviceHost, View);
    Product = std::make_unique<TProductViews>(Document, product, View, Roads);
    Roads.Session = &Session;
    Roads.File = File.get();
    Roads.Status = Status.get();
    Roads.Check = &Check;
    Roads.Editing = Editing.get();
    Roads.Plc = Plc.get();
    Roads.Tools = Tools.get();
    Roads.Serial = Serial.get();
    Roads.Ssh = Ssh.get();
    Roads.Product = Product.get();
  }

  struct TFileHost final : TFileRoadHost {
    explicit TFileHost(TRoadsAlone& Owner) : R(Owner) {}
    void LoadDefaults() override { R.Session.LoadDefaults(); }
    void UpdateCaption(const std::string& FileName) override {
      R.Roads.Status->UpdateCaption(FileName);
    }
    void LoadQJChoices() override {}
    void StoreQJChoices() override {}
    TExternalPLCEditor2* PlcBridge() override { return nullptr; }
    void ClearStatusMessage() override { R.Roads.Status->ClearMessage(); }
    TRoadsAlone& R;
  };

  struct TDeviceHost final : TSerialTransferHost, TSshTransferHost {
    explicit TDeviceHost(TRoadsAlone& Owner) : R(Owner) {}
    int AskSaveBeforeRead() override { return R.Roads.File->AskSaveBeforeRead(); }
    void SetGridsEnabled(bool) override {}
    void UpdateFormulaStatistics() override {}
    void ImageLoaded() override {}
    std::string ApplicationTitle() const override { return "qor"; }
    std::string IecStateText() const override { return {}; }
    void RestartIecLink() override {}
    TFrame_Status* SshStatusFrame(bool Make) override { return R.Session.SshStatusFrame(Make); }
    void SwitchToDeviceProduct(const std::string&) override {}
    void FlushLinuxEditor() override {}
    void ShowProgressPanel() override {}
    void HideProgressPanel() override {}
    void SetProgressStep(const std::string&, int, const std::string&) override {}
    void SetDeviceInfo(const TLinuxDeviceInfo* Info) override { R.Session.SetDeviceInfo(Info); }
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
    void StatusFrameDeviceInfo(const TLinuxDeviceInfo* Info) override {
      R.Session.StatusFrameDeviceInfo(Info);
    }
    void StartUpdateCheck(const TLinuxDeviceInfo& Info) override {
      R.Session.StartUpdateCheck(Info);
    }
    void ClearUpdateLists() override { R.Session.ClearUpdateLists(); }
    const TKXUpdateCategoryList* UpdateOffers() const override { return R.Session.UpdateOffers(); }
    void UpdateInternalPage() override { R.Session.UpdateInternalPage(); }
    TRoadsAlone& R;
  };

  TQuietSession& Session;
  TEditorRoads Roads;
  TConfLoaderSaver LoaderSaver;
  TProgressUpdater Progress;
  QPlainTextEdit Memo;
  TCheckRoad Check;
  TPortGroupDialogs PortGroups;
  TSettingsDialogs Settings;
  TPortDeviceDialogs PortDevices;
  TQuietStatusHost StatusHost;
  TFileHost FileHost;
  TDeviceHost DeviceHost;
  std::unique_ptr<TStatusRoad> Status;
  std::unique_ptr<TFileRoad> File;
  std::unique_ptr<TEditingRoad> Editing;
  std::unique_ptr<TPlcRoad> Plc;
  std::unique_ptr<TToolsRoad> Tools;
  std::unique_ptr<TSerialRoad> Serial;
  std::unique_ptr<TSshRoad> Ssh;
  std::unique_ptr<TProductViews> Product;
};

}  // namespace qor::test
