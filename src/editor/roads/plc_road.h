#pragma once

// The PLC road: the PLC button, the bridge to the external PLC editor it starts, and the import
// of the editor's diagrams as formulas when the editor ends (plc_road.cpp).

#include <QObject>

#include <memory>
#include <string>

class QAction;

namespace qor {

class TEditingRoad;
class TEditorDocument;
struct TEditorView;
class TExternalApp;
class TExternalEditorLock;
class TExternalPLCEditor2;

class TPlcRoad : public QObject {
 public:
  // The road's action, made with it and hidden; the form places it, the product views show it
  // where there is a bridge.
  struct TActions {
    QAction* PLC = nullptr;
  };

  // Lock is set while the PLC editor runs; Editing adds the imported formulas.
  TPlcRoad(TEditorDocument& Document, TExternalEditorLock& Lock, TEditingRoad& Editing,
           TEditorView& View);
  ~TPlcRoad() override;
  const TActions& Actions() const { return FActions; }

  // Makes the bridge from the resources in ProgramFolder; none where they are missing. The form
  // makes it once the first configuration is in place.
  void CreateBridge(const std::string& ProgramFolder);
  // A running PLC editor ends and the bridge goes (the window closes).
  void EndBridge();
  // Null while there is no bridge.
  TExternalPLCEditor2* Bridge() const { return FBridge.get(); }
  bool HasBridge() const { return FBridge != nullptr; }
  // The default project becomes the active one (the defaults are loaded).
  void ResetToDefaultProject();

  // The PLC button, and the end of the PLC editor's run.
  void ToolButtonPLCClick();
  void PLCEditorExited(TExternalApp* Sender);
  // A project the bridge refused: the user is told, and the next run starts on the last good one.
  void PLCProjectRefused(const std::string& Reason);

 private:
  TEditorDocument& FDocument;
  TExternalEditorLock& FLock;
  TEditingRoad& FEditing;
  TEditorView& FView;
  TActions FActions;
  std::unique_ptr<TExternalPLCEditor2> FBridge;
  // Set from a start of the PLC editor that worked until its end is handled.
  bool FEditorRunning = false;
  bool FProjectRefused = false;
};

}  // namespace qor
