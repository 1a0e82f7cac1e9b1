#pragma once

// The editor's roads without the editor form: made on a stand-in document, a quiet session and a
// view the test lays out (its window, the main tool bar with separators 2 and 6, the pages, the
// four grids, the status bar and the info panel), each given the roads it calls as the editor
// gives them.
// For tests that run a road through the roads it calls.

#include <QPlainTextEdit>

#include <memory>

#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/external_editor_lock.h"
#include "editor/roads/file_road.h"
#include "editor/roads/grid_refresher.h"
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
#include "stand_in_document.h"

namespace qor::test {

struct TRoadsAlone {
  TRoadsAlone(TStandInDocument& Document, TQuietSession& Session, TEditorView& View)
      : Session(Session),
        Check(Document, Memo, [] {}),
        PortGroups(Document, View.Window),
        Settings(Document, View.Window, nullptr, AppSettings().Options),
        PortDevices(Document, View.Window) {
    TProductConfSettings& product = Session.ProductSettings();
    LoaderSaver.SetData(Document.GetSetupData());
    Status = std::make_unique<TStatusRoad>(Document, product, View, Session);
    Grids = std::make_unique<TGridRefresher>(Document, Session, *Status, Progress, View);
    Tools = std::make_unique<TToolsRoad>(Document, Session, *Status, Lock, PortGroups, Settings,
                                         PortDevices, View);
    Editing = std::make_unique<TEditingRoad>(Document, Session, *Grids, Check, *Tools, Lock, View);
    Plc = std::make_unique<TPlcRoad>(Document, Lock, *Editing, View);
    File = std::make_unique<TFileRoad>(Document, LoaderSaver, product, Session, *Status, *Plc,
                                       *Editing, View);
    Serial = std::make_unique<TSerialRoad>(Document, LoaderSaver, product, Session, *Status, *Grids,
                                           Check, *File, View);
    Ssh = std::make_unique<TSshRoad>(Document, LoaderSaver, product, Session, *Status, Check, *File,
                                     View);
    Product = std::make_unique<TProductViews>(Document, product, Session, *Status, *Grids, *Plc,
                                              *Editing, *Tools, *File, *Serial, *Ssh, View);
    Ssh->SetFollowers(Run, *Product);
    Ssh->RoadsConnected();
    Tools->SetDeviceTemplatesMenu(*Editing->PopupMenu_DeviceTemplates);
  }

  // No automatic run follows the reads.
  struct TNoRun final : TSshReadFollower {
    void AutomaticRunStep(int, int, const std::string&) override {}
    void AutomaticRunOpened(bool) override {}
    bool IsAutomaticRun() const override { return false; }
    bool SaveAutomaticRead() override { return true; }
    void EndAutomaticRead() override {}
  };

  TQuietSession& Session;
  TNoRun Run;
  TExternalEditorLock Lock;
  TConfLoaderSaver LoaderSaver;
  TProgressUpdater Progress;
  QPlainTextEdit Memo;
  TCheckRoad Check;
  TPortGroupDialogs PortGroups;
  TSettingsDialogs Settings;
  TPortDeviceDialogs PortDevices;
  std::unique_ptr<TStatusRoad> Status;
  std::unique_ptr<TGridRefresher> Grids;
  std::unique_ptr<TFileRoad> File;
  std::unique_ptr<TEditingRoad> Editing;
  std::unique_ptr<TPlcRoad> Plc;
  std::unique_ptr<TToolsRoad> Tools;
  std::unique_ptr<TSerialRoad> Serial;
  std::unique_ptr<TSshRoad> Ssh;
  std::unique_ptr<TProductViews> Product;
};

}  // namespace qor::test
