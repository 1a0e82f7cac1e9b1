/*
 * Starts the external PLC editor from a tool button and turns what it leaves behind into formulas.
 * A click syncs the active project, starts the bridge and sets the lock; the exit callback syncs
 * again, imports if the project was changed, and releases the lock. FEditorRunning joins the two
 * halves, so an end that follows no successful start does nothing. FProjectRefused carries a
 * refusal from either half to the next click, which restores the active project before it syncs.
 * Without a bridge the button only finishes the pending grid edits.
 */
#include "editor/roads/plc_road.h"

#include <QAction>
#include <QMainWindow>

#include <exception>

#include <fmt/format.h>

#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/external_editor_lock.h"
#include "foundation/ui_services.h"
#include "plc/bridge/plc_editor_bridge.h"

namespace qor {

TPlcRoad::TPlcRoad(TEditorDocument& Document, TExternalEditorLock& Lock, TEditingRoad& Editing,
                   TEditorView& View)
    : FDocument(Document), FLock(Lock), FEditing(Editing), FView(View) {
  FActions.PLC = MakeNamedAction(FView.Window, "ToolButton_PLC", QStringLiteral("&PLC"));
  // Shown by product where there is a bridge.
  FActions.PLC->setVisible(false);
  connect(FActions.PLC, &QAction::triggered, this, [this] { ToolButtonPLCClick(); });
}

TPlcRoad::~TPlcRoad() {
  EndBridge();
}

void TPlcRoad::CreateBridge(const std::string& ProgramFolder) {
  FBridge = CreatePLCBridge(ProgramFolder);
  if (FBridge) {
    FBridge->SetupData = [this] { return FDocument.GetSetupData(); };
    // The callback captures this road, so the bridge must not outlive it; the destructor drops it
    // through EndBridge.
    FBridge->SetOnExit([this](TExternalApp* Sender) { PLCEditorExited(Sender); });
  }
}

void TPlcRoad::EndBridge() {
  if (FBridge && FBridge->IsRunning()) FBridge->KillProcess();
  FBridge.reset();
}

void TPlcRoad::ResetToDefaultProject() {
  if (FBridge) FBridge->ResetToDefaultProject();
}

void TPlcRoad::ToolButtonPLCClick() {
  FDocument.FinishGridEdits();
  if (!FBridge) return;
  if (FBridge->IsRunning()) {
    FDocument.MessageBox("PLCOpen editor is already open.", "Information",
                         mb::MB_OK | mb::MB_ICONINFORMATION);
    return;
  }
  if (!FBridge->IsPythonPresent()) {
    FDocument.MessageBox("Python not found! " + FBridge->EditorProgram(), "Information",
                         mb::MB_OK | mb::MB_ICONINFORMATION);
    return;
  }
  try {
    // A project that cannot be read or saved stops here: no run, no lock.
    if (FProjectRefused) FBridge->RestoreActiveProject();
    // Cleared only once the restore has returned: if that throws, the flag stays set and the next
    // click tries the restore again.
    FProjectRefused = false;
    FBridge->SyncActiveProject();
  } catch (const EPLCBridgeError& Error) {
    // A bridge error is only reported and leaves FProjectRefused alone, while the general handler
    // below marks the project as refused.
    HandleException(Error.what());
    return;
  } catch (const std::exception& Error) {
    PLCProjectRefused(Error.what());
    return;
  }
  // A failed start still reports its end; that run's end imports nothing.
  FEditorRunning = FBridge->Start() == 0;
  if (!FEditorRunning) {
    FDocument.MessageBox(fmt::format("The PLC editor \"{}\" could not be started: {}",
                                     FBridge->EditorProgram(), FBridge->StartError()),
                         "Error", mb::MB_OK | mb::MB_ICONERROR);
    return;
  }
  FLock.SetLocked(true);
}

void TPlcRoad::PLCEditorExited(TExternalApp* Sender) {
  if (!FEditorRunning) return;
  FEditorRunning = false;
  TPLCImportHost host;
  host.SetupData = [this] { return FDocument.GetSetupData(); };
  host.AddFormula = [this] { return FEditing.AddFormula(); };
  host.BeginFormulaUpdate = [this] { FView.formulaConf->BeginUpdate(); };
  host.EndFormulaUpdate = [this] { FView.formulaConf->EndUpdate(); };
  host.RefreshGrids = [this] { FDocument.RefreshGrids(nullptr); };
  host.ShowMessage = [this](const std::string& Text) {
    FDocument.MessageBox(Text, "PLC import", mb::MB_OK | mb::MB_ICONWARNING);
  };
  // A run that saved nothing leaves the formulas, and the configuration unmodified.
  const bool untouched = FBridge->ActiveProjectIsAsWritten();
  // The lock goes also when the import fails.
  try {
    // The comparison above comes before this sync, so it judges the project as the editor left it.
    FBridge->SyncActiveProject();
  } catch (const EPLCBridgeError& Error) {
    // From here on each way out releases the lock itself, and does so before any message is shown.
    // A new return needs the same line, or the lock stays set with no editor running.
    FLock.SetLocked(false);
    HandleException(Error.what());
    return;
  } catch (const std::exception& Error) {
    // What the editor left is no project: the formulas stay as they were.
    FLock.SetLocked(false);
    PLCProjectRefused(Error.what());
    return;
  }
  // Tested only after the sync, so a project that cannot be read is reported even when it would
  // not have been imported.
  if (untouched) {
    FLock.SetLocked(false);
    return;
  }
  try {
    ImportPLCFormulas(Sender, host);
  } catch (const std::exception& Error) {
    FLock.SetLocked(false);
    HandleException(Error.what());
    return;
  }
  FLock.SetLocked(false);
}

void TPlcRoad::PLCProjectRefused(const std::string& Reason) {
  // Makes the next click call RestoreActiveProject before it syncs.
  FProjectRefused = true;
  const std::string text = fmt::format(
      "The PLC project \"{}\" cannot be read:\r\n{}\r\n\r\nThe formulas stay as they were. The "
      "next PLC run starts on the last project that could be read.",
      FBridge->ActiveProjectFile, Reason);
  FDocument.Log("ERROR", text);
  FDocument.MessageBox(text, "PLC project refused", mb::MB_OK | mb::MB_ICONERROR);
}

}  // namespace qor
