#pragma once

// Grid binders: an object that answers one grid's events from the configuration and writes
// every edit straight into the configuration's records. The grid keeps no copy of the data; its
// cells hold references to devices and objects, and every text is produced on demand.

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <Qt>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/grids/grid.h"
#include "foundation/constants.h"
#include "model/general_settings.h"

namespace qor {

class Device;
class Objekt;
class Port;
class TIntegerRangeForbiddenPorts;
class TKXSetupData;
struct TObjectField;
enum class TObjectGrid : uint8_t;

using TKXObjectFieldSet = std::bitset<KXObjectFieldCount>;

// The keyboard state as the fill-down reads it; tests replace the reader.
using TModifiersReader = std::function<Qt::KeyboardModifiers()>;
void SetKeyboardModifiersReader(TModifiersReader Reader);
Qt::KeyboardModifiers ReadKeyboardModifiers();

// The dialogs a click in the objects grid opens (sub-type dialogs, forbidden ports), given by
// the binders' owner. Each answers whether it changed something.
class TGridDialogEntries {
 public:
  virtual bool EditSubTypeUp(Objekt& Object) = 0;
  virtual bool EditSubTypeDown(Objekt& Object, TKXSetupData& Config) = 0;
  // The dialog for the object's model generation.
  virtual bool EditForbiddenPorts(TIntegerRangeForbiddenPorts& Ports, int Generation) = 0;

 protected:
  ~TGridDialogEntries() = default;
};

class TDataToGridCommonSettings {
 public:
  TDataToGridCommonSettings() = default;
  TDataToGridCommonSettings(const TDataToGridCommonSettings&) = delete;
  TDataToGridCommonSettings& operator=(const TDataToGridCommonSettings&) = delete;

  static bool IsCtrlOnly();
  static bool IsShiftOnly();

  bool ReadOnly = false;
  TKXSetupData* Configuration = nullptr;  // not owned
  TClickedCell ClickedCell;
  // The field of the clicked cell's column (kept here: the model's clicked cell has no field).
  TKXObjectFields ClickedField = kx_ofEmpty;
  uint8_t AddressView = 0;  // 0 value, 1 byte groups, 2 hex groups
  // Not owned; null: the cells that open a dialog open nothing.
  TGridDialogEntries* Dialogs = nullptr;
  // The editor's hint texts by path; none until the hints are loaded.
  std::function<std::string(const std::string& Path)> Hints;
};

class TDataToGridMain {
 public:
  TDataToGridMain(const TDataToGridMain&) = delete;
  TDataToGridMain& operator=(const TDataToGridMain&) = delete;
  virtual ~TDataToGridMain();

  // Construct, then initialise: the subclass's SetupGrid runs.
  template <class T>
  static std::unique_ptr<T> Create(TQorGrid* Grid) {
    std::unique_ptr<T> binder(new T());
    binder->Init(Grid);
    return binder;
  }

  std::function<void(TDataToGridMain& Binder)> OnBuildPopup;

  void SetGrid(TQorGrid* Grid);
  TQorGrid* GetGrid() const { return FGrid.data(); }
  QMenu* GetPopupMenu() const { return FPopupMenu.data(); }
  // A change of configuration forgets what pointed into the old one.
  virtual void SetConfiguration(TKXSetupData* Config);
  TKXSetupData* GetConfiguration() const;
  TDataToGridCommonSettings& GetCommonSettings() const;
  void SetSharedSettings(TDataToGridCommonSettings* Settings) { FSharedSettings = Settings; }
  TClickedCell& GetClickedCell() const { return GetCommonSettings().ClickedCell; }
  Device* GetDevice(int Index) const;
  std::string GetHint(const std::string& Path) const;
  // "0.######" with the user's decimal character.
  static std::string FormatNumber(double Value);
  static char DecimalSeparator();

  void UnhookGridEvents();
  virtual void HookGridEvents() {}
  void SetGridEventsActive(bool Active);
  virtual void BuildPopupMenu() {}
  virtual std::string GetColumnFieldName(int Col) const;
  virtual void ClickCell(int Row, int Col);
  void GridCellBalloon(int Col, int Row, std::string& Title, std::string& Text, int& Icon);
  void GridGetAlignment(int Row, int Col, Qt::Alignment& Align);

 protected:
  TDataToGridMain() = default;
  virtual void Init(TQorGrid* Grid);
  void PopupMenuPopup();

  // The grid and its menu may go before the binder.
  QPointer<QMenu> FPopupMenu;
  QPointer<TQorGrid> FGrid;
  TKXSetupData* FConfiguration = nullptr;
  TDataToGridCommonSettings FOwnSettings;
  TDataToGridCommonSettings* FSharedSettings = nullptr;
};

class TDataToGridMainObj : public TDataToGridMain {
 public:
  ~TDataToGridMainObj() override;

  // Type sets, in the order SetupGrid builds them.
  enum TTypeSet { tsDI, tsAI, tsDO, tsAO, tsCN, tsStatus, kTypeSetCount };

  void SetConfiguration(TKXSetupData* Config) override;

  // -- columns and rows
  virtual void SetupGrid();
  // Every field's caption in this binder's grid, for the configuration's product type.
  void InitColumnCaptions();
  void SetColumns(const std::vector<TKXObjectFields>& Fields);
  const std::vector<TKXObjectFields>& GetColumns() const { return FColumns; }
  int ColumnOfField(TKXObjectFields Field) const { return FColumnIndex[Field]; }
  TKXObjectFields FieldOfColumn(int Col) const;
  const std::string& GetCaption(TKXObjectFields Field) const { return FCaptions[Field]; }
  void SetCaption(TKXObjectFields Field, std::string Caption) {
    FCaptions[Field] = std::move(Caption);
  }
  void SetupColumns(int RowCount);
  void InsertColumn(TKXObjectFields Field, TKXObjectFields AfterField);
  void RemoveColumn(TKXObjectFields Field);
  void ClearRowObjects();
  // A row's objects, as the binders' fills store them.
  void SetRowObjects(int Row, Device* Dev, Objekt* Object);
  Objekt* GetRowObject(int Row) const;
  bool GetRowObjectPortDevice(int Row, Objekt*& Object, Device*& Dev, Port*& Prt) const;
  void JoinGroup(TDataToGridMainObj& Other);
  void RefreshFieldColumn(int Col);
  void GridRightClickCell(int Row, int Col);
  virtual void UpdateColumnSize(int Col, int& Width);
  void HookGridEvents() override;
  int DeviceColumn() const { return FDeviceCol; }
  int ObjectColumn() const { return FObjectCol; }
  TKXObjectFieldSet& TypeSet(TTypeSet Set) { return FTypeSets[Set]; }

  // -- fields, texts and colours
  std::string GetColumnFieldName(int Col) const override;
  TKXObjectFieldSet GetFieldSet(Objekt& Object, Port& Prt, Device& Dev) const;
  bool FieldApplies(TKXObjectFields Field, Objekt& Object, Port& Prt, Device& Dev) const;
  virtual bool IsCellReadOnly(int Col, int Row) const;
  std::string GetFieldText(Objekt& Object, Port& Prt, TKXObjectFields Field) const;
  void GridGetDisplText(int Col, int Row, std::string& Text);
  virtual void GetCellColors(int Row, int Col, QColor& Background, QColor& Text);
  void GridGetCellColor(int Row, int Col, QColor& Background, QColor& Text);
  void GridHint(int Row, int Col, std::string& Hint);
  void BuildPopupMenu() override;
  void AddressViewClick(int View);

  // -- editing
  static TKXObjectFields MapSubTypeField(TKXObjectFields Field, const Objekt& Object);
  void GridCanEditCell(int Row, int Col, bool& CanEdit);
  virtual TEditorType GetEditorType(Objekt& Object, TKXObjectFields Field);
  void GridGetEditorType(int Col, int Row, TEditorType& Type);
  virtual void SetEditorProps(Objekt& Object, TKXObjectFields Field);
  void GridGetEditorProp(int Col, int Row);
  // For custom edit links, which the object grids do not use.
  virtual void SetEditLinkProps(Objekt&, TKXObjectFields) {}
  virtual void ApplyComboChange(Objekt& Object, TKXObjectFields Field, int ItemIndex,
                                const std::string& Selection);
  void GridComboChange(int Col, int Row, int ItemIndex, const std::string& Selection);
  void GridEditChange(int Col, int Row, const std::string& Text);
  void GridPasteCell(int Col, int Row, const std::string& Text);
  void GridCellValidate(int Col, int Row, std::string& Text, bool& Valid);
  void GridSpinClick(int Col, int Row, int Value, bool Up);
  void GridFloatSpinClick(int Col, int Row, double Value, bool Up);
  void ClickCell(int Row, int Col) override;
  void GridDblClickCell(int Row, int Col);
  void GridCellChanging(int OldRow, int OldCol, int NewRow, int NewCol, bool& Allow);
  bool CopyField(Objekt& Source, Objekt& Target, TKXObjectFields Field);
  bool CopyFormulaField(Objekt& Source, Objekt& Target, TKXObjectFields Field);
  bool CopyQJFilterField(Objekt& Source, Objekt& Target, TKXObjectFields Field);
  static std::string IncrementTrailingNumber(const std::string& Text);
  void SetSpinEditor(int Digits, int Min, int Max);
  void SetTypeComboItems(const std::vector<int>& Types);

  // The fill anchor: forgotten whenever what it points into may go.
  Objekt* GetFillAnchor() const { return FFillObject; }
  void ForgetFillAnchor();

 protected:
  friend class TDataToGridMain;
  explicit TDataToGridMainObj(TObjectGrid CaptionGrid);
  TDataToGridMainObj();
  void Init(TQorGrid* Grid) override;
  void MarkModified();
  // False for the upward address outside the "value" view, where it is typed as text.
  bool ShowsAddressAsNumber(const TObjectField& Field) const;
  // How typed, pasted and left text is stored; false when the value is refused.
  enum TTextMode { tmTyping, tmLeaving, tmPaste };
  bool StoreText(Objekt& Object, Port& Prt, Device& Dev, TKXObjectFields Field, std::string& Text,
                 TTextMode Mode);

  TObjectGrid FCaptionGrid;
  std::vector<TDataToGridMainObj*> FOwnGroup;
  std::vector<TDataToGridMainObj*>* FGroup = &FOwnGroup;
  Objekt* FFillObject = nullptr;
  int FFillCol = -1;
  int FFillRow = -1;
  int FDeviceCol = 1;
  int FObjectCol = 2;
  int FHeaderRow = 0;
  std::vector<TKXObjectFields> FColumns;
  std::array<TKXObjectFieldSet, kTypeSetCount> FTypeSets;
  std::array<int, KXObjectFieldCount> FColumnIndex{};
  std::array<std::string, KXObjectFieldCount> FCaptions;
};

}  // namespace qor
