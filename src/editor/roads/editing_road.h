#pragma once

// The editor's editing road: the page change, Add and Remove by page with their limits, moving
// and sorting (editing_road_commands.cpp); the grid popups, the change marks with the Confirm
// button, the dialog commands, the lock while an external editor runs and the QJ radios
// (editing_road_popups.cpp). One class: the commands show the Confirm button and keep the lock, the
// popups take the commands' limits.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace qor {

class Device;
class Objekt;
class TAddRemoveDialogs;
class TCheckRoad;
class TDataToGridCommonSettings;
class TDataToGridFormulas;
class TDataToGridMain;
class TDataToGridObjects;
class TEditorDocument;
class TEditorSessionServices;
class TExternalEditorLock;
struct TEditorView;
class TFrame_QJio;
class TGridRefresher;
class TKXSetupData;
class TQorGrid;
class TToolsRoad;

class TEditingRoad : public QObject {
 public:
  // The road's actions, made with it; the form places them in its bars and menus.
  struct TActions {
    // Moving and sorting on the Devices, Objects and Formulas pages.
    QAction* First = nullptr;
    QAction* Left = nullptr;
    QAction* Right = nullptr;
    QAction* Last = nullptr;
    QAction* SortA = nullptr;
    QAction* SortD = nullptr;
    // Deletes the objects marked red.
    QAction* Confirm = nullptr;
    // Loads an ICD/SCD file.
    QAction* SCD = nullptr;
    // Edit > Add and Edit > Remove: the Add and Remove buttons' commands.
    QAction* AddItem = nullptr;
    QAction* RemoveItem = nullptr;
    // Help > Tips and Help > About.
    QAction* Tips = nullptr;
    QAction* About = nullptr;
  };

  // Makes the road's actions, puts Add and Remove in View's main tool bar and wires the
  // commands; runs once the tool bar and the pages exist. The Add and Remove buttons, their
  // drop-downs, the grid popups and the QJ radios are the road's too.
  // Check shows the check on the Errors page when that page is chosen; the editing controls
  // follow Lock.
  TEditingRoad(TEditorDocument& Document, TEditorSessionServices& Session, TGridRefresher& Grids,
               TCheckRoad& Check, TToolsRoad& Tools, TExternalEditorLock& Lock, TEditorView& View);
  const TActions& Actions() const { return FActions; }
  ~TEditingRoad() override;

  // ---- editing commands (editing_road_commands.cpp)
  // Runs on every page change and when the window is shown.
  void confPagesChange();
  // The move and sort buttons of the current page.
  void ShowMoveButtonsForPage();
  void ToolButtonAddClick();
  // One default formula at the end; at the limit the limit message and false.
  bool AddFormula();
  void ToolButton_RemoveClick();
  void UpdateRemoveButton();
  void UpdateMoveButtons();
  // Sender: the First, Left, Right or Last action.
  void ToolButton_firstClick(QAction* Sender);
  void ToolButton_firstMouseEnter(QAction* Sender);
  // Sender: the SortA or SortD action.
  void ToolButton_sortAClick(QAction* Sender);
  void ToolButton_sortAMouseEnter(QAction* Sender);
  void objectConfClick();
  // False after the limit message: Add on the Objects page and "Add Objects" share it.
  bool CanAddObject();
  // The objects grid's row of Object, looked for first at Likely; -1 when no row holds it.
  int RowOfObject(const Objekt* Object, int Likely) const;
  bool CanAddFormula();
  // False after "There are no objects to erase..." when only status objects exist.
  bool CanRemoveObject();
  QToolButton* ToolButton_Add = nullptr;
  QToolButton* ToolButton_Remove = nullptr;
  // The drop-downs of Add (Devices page) and Remove (Objects page); their items are built when
  // they open.
  QMenu* PopupMenu_DeviceTemplates = nullptr;
  QMenu* PopupMenu_delete = nullptr;

  // ---- grid popups and editing marks (editing_road_popups.cpp)
  // Makes the grid popups, the QJ radios and wires the menu items; once, when the binders exist.
  void BuildEditingControls(TDataToGridObjects& Objects, TDataToGridFormulas& Formulas);
  // The popup builder both object-grid binders call before their own items.
  void BuildGridPopup(TDataToGridMain& Binder);
  // Opens the formula editor on the formula grid's clicked cell.
  void EditFormula();
  void LoadQJChoices();
  void StoreQJChoices();
  void RadioButtonDIIndicator1Click();
  void PopupMenu_deletePopup();
  void portPopupPopup();
  void devicePopupPopup();
  // A colour item of the object popup: 0 none, 3 delete, 4 to the PLC.
  void SetClickedObjectMark(uint8_t Mark);
  void Graydontmodify1Click();
  void Reddelete1Click();
  void BluetoPLC1Click();
  void Button_ConfirmClick();
  // Shows the Confirm button when any device has pending changes.
  void UpdateConfirmButton();
  // Marks (Ctrl) or deletes the objects whose upward address is 0; Dev null: every device.
  void UpAddrZeroClick(Device* Dev);
  void addPortsClick();
  void removePortsClick();
  void clearPortsClick();
  void AddDevices1Click();
  void RemoveDevices1Click();
  void Clear1Click();
  void AddObjects1Click();
  void RemoveObjects1Click();
  void AddFormula1Click();
  void RemoveFormulas1Click();
  void Clear2Click();
  void ExpandAll1Click();
  void CollapseAll1Click();
  void menuAddForbPorts1Click();
  void menuSetForbPorts1Click();
  void menuRemoveForbPorts1Click();
  // The forbidden-ports dialog in Mode for the clicked device; redraws the clicked column.
  void ForbiddenPortsClick(int Mode);
  void menuTipsClick();
  void About1Click();
  // Loads an ICD/SCD file through the SCL load dialog; a load refills every grid.
  void ToolButtonSCDClick();
  // The add and remove dialogs, made on first use.
  TAddRemoveDialogs& AddRemoveDialogs();
  // The add and remove dialogs go before the binders their grids use.
  void ReleaseAddRemoveDialogs();
  QMenu* portPopup = nullptr;
  QAction* addPorts = nullptr;
  QAction* removePorts = nullptr;
  QAction* clearPorts = nullptr;
  QAction* MenuItem_PortTemplateCreate = nullptr;
  QAction* menuOpenBrowser = nullptr;
  QMenu* devicePopup = nullptr;
  QAction* AddDevices1 = nullptr;
  QAction* RemoveDevices1 = nullptr;
  QAction* Clear1 = nullptr;
  QAction* ComparewithICDSCD1 = nullptr;
  QAction* CompareAlldeviceswithICDSCD1 = nullptr;
  QAction* menuCreateTemplateDev = nullptr;
  // The QJ line's I/O frame, made when first asked for: only the QJ products show it. Until then
  // Frame_QJio1 is null.
  TFrame_QJio* QJFrame();
  TFrame_QJio* Frame_QJio1 = nullptr;

 private:
  // The keyboard goes back to the shown page's grid, on a current cell, after an Add.
  void FocusPageGrid();
  TKXSetupData* Setup() const;
  TDataToGridCommonSettings& GridSettings() const;
  int MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags);
  // The editing controls and the grids' read-only state follow the external-editor lock.
  void FollowExternalEditorLock(bool Locked);

  TEditorDocument& FDocument;
  TEditorSessionServices& FSession;
  TGridRefresher& FGrids;
  TCheckRoad& FCheck;
  TToolsRoad& FTools;
  TExternalEditorLock& FLock;
  TEditorView& FView;
  TActions FActions;
  // Set by BuildEditingControls; the binders are the form's.
  TDataToGridObjects* FObjectsBinder = nullptr;
  TDataToGridFormulas* FFormulasBinder = nullptr;
  std::unique_ptr<TAddRemoveDialogs> FAddRemoveDialogs;
  bool FIORadioLoading = false;
};

}  // namespace qor
