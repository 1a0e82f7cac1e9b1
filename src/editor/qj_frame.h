#pragma once

// The on-board I/O frames of the editor: the QJ frame of the "QJ IO" page (main module, its
// buttons, two expansion modules and the base I/O) and the KXP frame of the "KXP IO" page.
// Each grid has its own table binder and tells it its table through the grid's Tag.

#include <QWidget>

#include <array>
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
  // The module-3 inputs are offered exactly while "Input" is checked.
  void MMBAcknowledgeClick();

  void Fill(TKXSetupData& Config);
  void ClearRowObjects();
  void UnhookGridEvents();
  TDataToGridQJObjects* GetBinding(int Index) const;
  // Pending editor text is stored before the editor saves or writes.
  void FinishEditing();
  void SetCommonSettings(TDataToGridCommonSettings* Settings);
  // The grid of binder Index (its Tag).
  TQorGrid* GridOf(int Index) const { return FGrids.at(static_cast<size_t>(Index)); }

  // A click on a LED-panel radio, and on "Acknowledge" or "Input" (after the frame's own step).
  std::function<void()> OnPanelRadioClick;
  std::function<void()> OnAcknowledgeClick;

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

 private:
  std::array<QRadioButton*, kPanelRadioCount> FPanelRadioButtons{};
  std::array<TQorGrid*, kBinderCount> FGrids{};
  std::array<std::unique_ptr<TDataToGridQJObjects>, kBinderCount> FBinders;
  TDataToGridCommonSettings* FCommonSettings = nullptr;
};

class TFrame_KXPio : public QWidget {
 public:
  explicit TFrame_KXPio(QWidget* Parent = nullptr);
  ~TFrame_KXPio() override;

  static constexpr int kBinderCount = 3;

  // The three tables; the "DO" and "XX" boxes show only when their table has objects.
  void Fill(TKXSetupData& Config);
  void ClearRowObjects();
  void UnhookGridEvents();
  TDataToGridKXPIO* GetBinding(int Index) const;
  void FinishEditing();
  void SetCommonSettings(TDataToGridCommonSettings* Settings);
  TQorGrid* GridOf(int Index) const { return FGrids.at(static_cast<size_t>(Index)); }
  // Off while the frame fills, so that it fits itself to its boxes once at the end.
  bool IsAutoSize() const { return FAutoSize; }

  QGroupBox* GroupBox_KXPIO_DI = nullptr;
  QGroupBox* GroupBox_KXPIO_DO = nullptr;
  QGroupBox* GroupBox_KXPIO_XX = nullptr;
  TQorGrid* AdvStringGrid_KXPIO_DI = nullptr;
  TQorGrid* AdvStringGrid_KXPIO_DO = nullptr;
  TQorGrid* AdvStringGrid_KXPIO_XX = nullptr;

 private:
  void SetAutoSize(bool On);

  std::array<QGroupBox*, kBinderCount> FBoxes{};
  std::array<TQorGrid*, kBinderCount> FGrids{};
  std::array<std::unique_ptr<TDataToGridKXPIO>, kBinderCount> FBinders;
  TDataToGridCommonSettings* FCommonSettings = nullptr;
  bool FAutoSize = true;
};

}  // namespace qor
