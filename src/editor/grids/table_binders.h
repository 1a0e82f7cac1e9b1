#pragma once

// The concrete object tables: the objects of all devices (optionally a tree of device nodes),
// the formula objects, one I/O table of the QJ frame and one of the KXP on-board I/O module.
// Each chooses its columns, fills its rows from the configuration and changes a few captions,
// field sets and editors of the object binder.

#include <QColor>

#include <string>
#include <unordered_map>

#include "editor/grids/grid_binder.h"

namespace qor {

class TProgressUpdater;

class TDataToGridObjects : public TDataToGridMainObj {
 public:
  // Device rows grouped as collapsible nodes.
  bool TreeMode = true;

  void SetupGrid() override;
  void Fill(TKXSetupData& Config, TProgressUpdater* Progress = nullptr);
  void HookGridEvents() override;
  void GridContractNode(int Row, int RowReal);
  void GridExpandNode(int Row, int RowReal);
  // Every device's node expanded or collapsed as the device last had it.
  void RestoreNodes();
  void RefreshRowObjects();
  void GridGetCellBorder(int Row, int Col, int& Width, QColor& Color);
  void UpdateColumnSize(int Col, int& Width) override;

  // The grid row of a device's node (-1 without one) and whether it is expanded.
  int GetNodeRow(const Device& Dev) const;
  bool IsNodeExpanded(const Device& Dev) const;
  void SetNodeExpanded(const Device& Dev, bool Expanded);

 protected:
  friend class TDataToGridMain;
  TDataToGridObjects() = default;

 private:
  // A device seen for the first time shows its objects.
  struct TNodeState {
    int Row = -1;
    bool Expanded = true;
  };
  void NodeToggled(int RowReal, bool Expanded);
  // Kept per device of the configuration shown; a fill forgets the devices that have gone.
  std::unordered_map<const Device*, TNodeState> FNodes;
};

class TDataToGridFormulas : public TDataToGridMainObj {
 public:
  void SetupGrid() override;
  void Fill(TKXSetupData& Config, TProgressUpdater* Progress = nullptr);
  void RefreshRowObjects();
  void HookGridEvents() override;
  void SetEditorProps(Objekt& Object, TKXObjectFields Field) override;
  void GridGetFloatFormat(int Col, int Row, bool& IsFloat, std::string& Format);
  void GridKeyPress(QChar Key);
  void GridAutoAdvance(int OldRow, int OldCol, int& NewRow, int& NewCol, bool& Allow);

 protected:
  friend class TDataToGridMain;
  TDataToGridFormulas();
};

// The grid's Tag picks the table: 0-2 and 8 a module's DIs, 3-5 a module's DOs, 6 the base
// DI/DO, 7 the base AI/AO.
class TDataToGridQJObjects : public TDataToGridMainObj {
 public:
  enum TTableKind { tkModuleDI, tkModuleDO, tkBaseDIDO, tkBaseAIAO };
  static TTableKind TableKindOfTag(int Tag);
  static int ModuleOfTag(int Tag);

  void SetupGrid() override;
  void Fill(TKXSetupData& Config);
  void HookGridEvents() override;
  TEditorType GetEditorType(Objekt& Object, TKXObjectFields Field) override;
  void SetEditorProps(Objekt& Object, TKXObjectFields Field) override;

 protected:
  friend class TDataToGridMain;
  TDataToGridQJObjects();
};

// The grid's Tag picks the table: 0 DI, 1 DO, any other the analog inputs.
class TDataToGridKXPIO : public TDataToGridMainObj {
 public:
  void SetupGrid() override;
  void Fill(TKXSetupData& Config);
  void HookGridEvents() override;
  TEditorType GetEditorType(Objekt& Object, TKXObjectFields Field) override;
  void SetEditorProps(Objekt& Object, TKXObjectFields Field) override;
  void ApplyComboChange(Objekt& Object, TKXObjectFields Field, int ItemIndex,
                        const std::string& Selection) override;

 protected:
  friend class TDataToGridMain;
  TDataToGridKXPIO();
};

}  // namespace qor
