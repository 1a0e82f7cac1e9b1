#pragma once

// Which product the editor serves and what the window shows for it: the pages, the tool buttons
// of the device links, the convert menus.

#include <array>
#include <functional>
#include <string>

class QAction;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace qor {

class TLinuxDeviceInfo;
class TProductConfSettings;

class TProductViews {
 public:
  // The form's controls the views show, hide and label.
  struct TControls {
    QTabWidget* Pages = nullptr;
    QWidget* PortPage = nullptr;
    QWidget* DevicePage = nullptr;
    QWidget* ObjectPage = nullptr;
    QWidget* FormulaPage = nullptr;
    QWidget* QJIOPage = nullptr;
    QWidget* KXPIOPage = nullptr;
    QWidget* LinuxPage = nullptr;
    QWidget* StatusPage = nullptr;
    QWidget* StatusInfoPage = nullptr;
    QSplitter* SplitterInfo = nullptr;
    QToolBar* MainBar = nullptr;
    // The tool bar's separators, 1..6 used.
    std::array<QAction*, 7> Separators{};
    QAction* COMSettings = nullptr;
    QAction* COMStatus = nullptr;
    QAction* COMRead = nullptr;
    QAction* COMWrite = nullptr;
    QAction* COMReset = nullptr;
    QAction* ExportCSV = nullptr;
    QAction* ImportCSV = nullptr;
    QAction* SSHSettings = nullptr;
    QAction* SSHStatus = nullptr;
    QAction* SSHRead = nullptr;
    QAction* SSHWrite = nullptr;
    QAction* SSHCancel = nullptr;
    QAction* SSHUpdate = nullptr;
    QAction* SCD = nullptr;
    QAction* PLC = nullptr;
    QToolButton* CodeMenu = nullptr;
    QToolButton* DeviceCodeMenu = nullptr;
    QAction* ConvertToCode = nullptr;
  };
  // What the views ask of the other roads.
  struct TRoads {
    std::function<void()> FinishGridEdits;
    // A new configuration for the product just chosen.
    std::function<void()> NewConfiguration;
    std::function<bool()> IsDeveloperMode;
    std::function<bool()> HasPLCBridge;
    // The device information of the SSH session; null while there is none.
    std::function<const TLinuxDeviceInfo*()> DeviceInfo;
    std::function<void()> UpdateCaption;
    std::function<void()> UpdateStatusBar;
    std::function<void()> HideProgressPanel;
    // The status bar shows every message again.
    std::function<void()> ShowMessages;
    std::function<void()> UpdateFileDialogFilters;
    std::function<void()> ShowMoveButtonsForPage;
  };

  TProductViews(TProductConfSettings& Product, TControls Controls, TRoads Roads);

  void SelectProduct(const std::string& Code, bool Full);
  void ProductChanged(TProductConfSettings& Settings);
  void ApplyProductState();
  void UpdateProductViews();
  void UpdateConvertMenus();
  // Objects shown in groups under their devices: off by the command line or for product type 6.
  bool GroupObjects() const { return FGroupObjects; }

 private:
  TProductConfSettings& FProductSettings;
  TControls FControls;
  TRoads FRoads;
  bool FGroupObjects = true;
};

}  // namespace qor
