#pragma once

// The on-board I/O frames of the editor: the QJ frame of the "QJ IO" page (main module, its
// buttons, two expansion modules and the base I/O) and the KXP frame of the "KXP IO" page.
// Each grid has its own table binder and tells it its table through the grid's Tag.

#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

class QGroupBox;
class QRadioButton;
class QScrollArea;
class QTabWidget;

namespace qor {

class TDataToGridCommonSettings;
class TDataToGridKXPIO;
class TDataToGridQJObjects;
class TKXSetupData;
class TQorGrid;

// The grids of an on-board I/O frame and their binders: binder i fills grid i, whose Tag i picks
// its table.
template <class TBinder, size_t N>
class TOnBoardGrids {
 public:
  void Bind(const std::array<TQorGrid*, N>& Grids);
  // A change of an upward address in Lead's table repaints Member's too.
  void JoinGroup(int Lead, int Member);
  // Each grid from its binder; Enter after an edit goes down the column.
  void Fill(TKXSetupData& Config);
  void ClearRowObjects();
  void UnhookGridEvents();
  void FinishEditing();
  void SetCommonSettings(TDataToGridCommonSettings* Settings);
  TBinder* Binder(int Index) const { return FBinders.at(static_cast<size_t>(Index)).get(); }
  TQorGrid* Grid(int Index) const { return FGrids.at(static_cast<size_t>(Index)); }
  const std::array<TQorGrid*, N>& Grids() const { return FGrids; }

 private:
  std::array<TQorGrid*, N> FGrids{};
  std::array<std::unique_ptr<TBinder>, N> FBinders;
};

class TFrame_QJio : public QWidget {
 public:
  explicit TFrame_QJio(QWidget* Parent = nullptr);
  ~TFrame_QJio() override;

  static constexpr int kBinderCount = 9;

  // Panel k is the pair k and k + 4: first the four first choices, then their alternatives.
  static constexpr int kPanelRadioCount = 8;
  const std::array<QRadioButton*, kPanelRadioCount>& PanelRadioButtons() const {
    return FPanelRadioButtons;
  }
  // The pages of the main module's buttons and of the expansion modules, which belong to the QJ
  // line's own I/O: shown for it, hidden for the others.
  void ShowLinePages(bool Line);
  // The module-3 inputs are offered exactly while "Input" is checked.
  void MMBAcknowledgeClick();

  void Fill(TKXSetupData& Config);
  void ClearRowObjects() { FGrids.ClearRowObjects(); }
  void UnhookGridEvents() { FGrids.UnhookGridEvents(); }
  TDataToGridQJObjects* GetBinding(int Index) const { return FGrids.Binder(Index); }
  // Pending editor text is stored before the editor saves or writes.
  void FinishEditing() { FGrids.FinishEditing(); }
  void SetCommonSettings(TDataToGridCommonSettings* Settings) {
    FGrids.SetCommonSettings(Settings);
  }
  // The grid of binder Index (its Tag).
  TQorGrid* GridOf(int Index) const { return FGrids.Grid(Index); }

  // A click on a LED-panel radio, and on "Acknowledge" or "Input" (after the frame's own step).
  std::function<void()> OnPanelRadioClick;
  std::function<void()> OnAcknowledgeClick;

 private:
  friend struct TQJFrameTestAccess;
  QTabWidget* PageControlQJIO = nullptr;
  QRadioButton* RadioButtonDIIndicator1 = nullptr;
  QRadioButton* RadioButtonDIIndicator2 = nullptr;
  QRadioButton* RadioButtonDIIndicator3 = nullptr;
  QRadioButton* MMBAcknowledge = nullptr;
  QRadioButton* RadioButtonAnnounciator1 = nullptr;
  QRadioButton* RadioButtonAnnounciator2 = nullptr;
  QRadioButton* RadioButtonAnnounciator3 = nullptr;
  QRadioButton* MMBInput = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  TQorGrid* AdvStringGridMMX1 = nullptr;
  TQorGrid* AdvStringGridMMX2 = nullptr;
  TQorGrid* AdvStringGridMMY1 = nullptr;
  TQorGrid* AdvStringGridMMY2 = nullptr;
  TQorGrid* AdvStringGrid1 = nullptr;
  TQorGrid* AdvStringGridMMX1B = nullptr;
  TQorGrid* AdvStringGridEM1X1 = nullptr;
  TQorGrid* AdvStringGridEM1X2 = nullptr;
  TQorGrid* AdvStringGridEM2X1 = nullptr;
  TQorGrid* AdvStringGridEM2X2 = nullptr;

  std::array<QRadioButton*, kPanelRadioCount> FPanelRadioButtons{};
  TOnBoardGrids<TDataToGridQJObjects, kBinderCount> FGrids;
};

class TFrame_KXPio : public QWidget {
 public:
  explicit TFrame_KXPio(QWidget* Parent = nullptr);
  ~TFrame_KXPio() override;

  static constexpr int kBinderCount = 3;

  // The three tables; the "DO" and "XX" boxes show only when their table has objects.
  void Fill(TKXSetupData& Config);
  void ClearRowObjects() { FGrids.ClearRowObjects(); }
  void UnhookGridEvents() { FGrids.UnhookGridEvents(); }
  TDataToGridKXPIO* GetBinding(int Index) const { return FGrids.Binder(Index); }
  void FinishEditing() { FGrids.FinishEditing(); }
  void SetCommonSettings(TDataToGridCommonSettings* Settings) {
    FGrids.SetCommonSettings(Settings);
  }
  TQorGrid* GridOf(int Index) const { return FGrids.Grid(Index); }
  // Off while the frame fills, so that it fits itself to its boxes once at the end.
  bool IsAutoSize() const { return FAutoSize; }

 private:
  friend struct TQJFrameTestAccess;
  QGroupBox* GroupBox_KXPIO_DI = nullptr;
  QGroupBox* GroupBox_KXPIO_DO = nullptr;
  QGroupBox* GroupBox_KXPIO_XX = nullptr;
  TQorGrid* AdvStringGrid_KXPIO_DI = nullptr;
  TQorGrid* AdvStringGrid_KXPIO_DO = nullptr;
  TQorGrid* AdvStringGrid_KXPIO_XX = nullptr;

  void SetAutoSize(bool On);

  std::array<QGroupBox*, kBinderCount> FBoxes{};
  TOnBoardGrids<TDataToGridKXPIO, kBinderCount> FGrids;
  bool FAutoSize = true;
};

}  // namespace qor
