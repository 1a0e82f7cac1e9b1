#pragma once

// Which product the editor serves and what the window shows for it: the pages, the tool buttons
// of the device links, the convert menus.

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace qor {

class TForm_Code;
class TFrame_QJio;
class TKXSetupData;
class TLinuxDeviceInfo;
class TProductConfSettings;

// What the views ask of frames and windows that come with other parts; unset, nothing happens.
struct TProductViewEntries {
  // The device status frame shows its error information (every product type but 0).
  std::function<void(bool Visible)> SetStatusErrorInfoVisible;
  // The KXP I/O frame shows the configuration's I/O module.
  std::function<void(TKXSetupData& Config)> LoadKXPFrame;
  // The update checker holds updates offered for the device.
  std::function<bool()> HasUpdateOffers;
};

// The registrations in force; a part sets its own member at start-up.
TProductViewEntries& ProductViewEntries();

// The items of the "Common" menu the product shows or hides.
struct TCommonMenuItems {
  QMenu* Menu = nullptr;
  QAction* DirectProtocolTranslation = nullptr;
  QAction* IntervalGroups = nullptr;
  QAction* ModemSettings = nullptr;
  QAction* OpenVPN = nullptr;
  QAction* Comtrade = nullptr;
  QAction* IPsec = nullptr;
  QAction* TimezoneCustomization = nullptr;
  QAction* L2TP = nullptr;
  QAction* StaticRouting = nullptr;
  QAction* SNMP = nullptr;
  QAction* TransparentConnections = nullptr;
  QAction* ReadConfiguration = nullptr;
  QAction* WriteConfiguration = nullptr;
  QAction* CancelActiveTransfer = nullptr;
  QAction* SendReset = nullptr;
  QMenu* SSH = nullptr;
};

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
    QAction* ConvertTo = nullptr;
    QPushButton* ConvertButton = nullptr;
    // The QJ I/O frame: made when Make asks for it, else null until made.
    std::function<TFrame_QJio*(bool Make)> QJFrame;
    TCommonMenuItems Common;
  };
  // What the views ask of the other roads.
  struct TRoads {
    std::function<void()> FinishGridEdits;
    // A new configuration for the product just chosen.
    std::function<void()> NewConfiguration;
    std::function<bool()> IsDeveloperMode;
    std::function<void()> EnableDeveloperMode;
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
    // ---- what a conversion asks
    std::function<TKXSetupData*()> Configuration;
    // The save question; its answer.
    std::function<int()> AskSaveChanges;
    // A new document becomes the configuration; the old one stays as the previous one.
    std::function<void()> AttachNewConfiguration;
    std::function<TKXSetupData*()> PreviousConfiguration;
    std::function<void()> FreePreviousConfiguration;
    std::function<void()> ResetGridViews;
    std::function<void()> BuildLinuxFileTree;
  };

  TProductViews(TProductConfSettings& Product, TControls Controls, TRoads Roads);

  void SelectProduct(const std::string& Code, bool Full);
  void ProductChanged(TProductConfSettings& Settings);
  void ApplyProductState();
  void UpdateProductViews();
  void UpdateConvertMenus();
  // Converts the open configuration to the product of Code.
  void ChangeProduct(const std::string& Code);
  // Selects the device's product before a read when it is known and another than the editor's.
  void SwitchToDeviceProduct(const std::string& Code);
  // After a conversion: the ports whose protocol the product lacks, by number and protocol.
  void TellUnsupportedPorts(TKXSetupData& Config);
  void menuConvertToClick();
  void menuDevCodeClick();
  // The "Common" menu's items for the product, as it opens.
  void KXD1Click();
  // Shows the "Common" menu's items the product has, hides the others.
  void UpdateCommonMenu();
  // SSH Write and FW Update filled when the device is of another product, FW Update also when
  // marked invalid or while updates are offered.
  void UpdateButtonTints();
  // The order-code dialog, made on first use.
  TForm_Code& GetForm_Code();
  // The keys of the editor's window, whichever of its widgets has the focus: letters released
  // with Ctrl held gather, "QUP" switches developer mode on, a key pressed without Ctrl clears.
  void KeyPressed(bool Ctrl);
  void KeyReleased(int Key, bool Ctrl);
  // Objects shown in groups under their devices: off by the command line or for product type 6.
  bool GroupObjects() const { return FGroupObjects; }

 private:
  TProductConfSettings& FProductSettings;
  TControls FControls;
  TRoads FRoads;
  bool FGroupObjects = true;
  TForm_Code* FFormCode = nullptr;
  std::string FCtrlLetters;
  // Gone with the views, before the window it watches.
  std::unique_ptr<QObject> FKeyWatch;
};

}  // namespace qor
