#pragma once

// Which product the editor serves and what the window shows for it: the pages, the tool buttons
// of the device links, the convert menus.

#include <QObject>

#include <array>
#include <memory>
#include <string>

#include "editor/roads/device_roads_ssh.h"

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace qor {

class TEditingRoad;
class TEditorDocument;
class TForm_Code;
class TKXSetupData;
class TProductConfSettings;
class TStatusRoad;

// What the views ask of the form and of the parts made after them; the form implements it, a
// test's stand-in too.
class TProductViewsHost {
 public:
  // ---- the file road, made after the views with the loader/saver
  // A new configuration for the product just chosen.
  virtual void NewConfiguration() = 0;
  // The save question; its answer.
  virtual int AskSaveChanges() = 0;
  virtual void UpdateFileDialogFilters() = 0;
  // ---- the form
  virtual bool IsDeveloperMode() const = 0;
  virtual void EnableDeveloperMode() = 0;
  virtual bool HasPLCBridge() const = 0;
  // A new document becomes the configuration; the old one stays as the previous one.
  virtual void AttachNewConfiguration() = 0;
  virtual void FreePreviousConfiguration() = 0;
  // The grids and I/O frames let go of the configuration that is about to go.
  virtual void ResetGridViews() = 0;
  virtual void BuildLinuxFileTree() = 0;
  // ---- frames and windows of other parts; before they are there, nothing happens
  // The device status frame shows its error information (every product type but 0).
  virtual void SetStatusErrorInfoVisible(bool Visible) = 0;
  // The KXP I/O frame shows the configuration's I/O module.
  virtual void LoadKXPFrame(TKXSetupData& Config) = 0;
  // The update checker holds updates offered for the device.
  virtual bool HasUpdateOffers() const = 0;
  // ---- the SSH road, made after the views: its buttons, which the views show, enable and tint
  virtual const TSshRoad::TActions& SshActions() const = 0;

 protected:
  ~TProductViewsHost() = default;
};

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
    QAction* SCD = nullptr;
    QAction* PLC = nullptr;
    QToolButton* CodeMenu = nullptr;
    QToolButton* DeviceCodeMenu = nullptr;
    QAction* ConvertToCode = nullptr;
    QAction* ConvertTo = nullptr;
    QPushButton* ConvertButton = nullptr;
    TCommonMenuItems Common;
  };
  // The document gives the configuration, the device information and the end of grid edits; the
  // status road the caption, status bar, messages and progress panel; the editing road the move
  // buttons and the QJ I/O frame; the host the rest.
  TProductViews(TEditorDocument& Document, TProductConfSettings& Product, TStatusRoad& Status,
                TEditingRoad& Editing, TControls Controls, TProductViewsHost& Host);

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
  TEditorDocument& FDocument;
  TProductConfSettings& FProductSettings;
  TStatusRoad& FStatus;
  TEditingRoad& FEditing;
  TControls FControls;
  TProductViewsHost& FHost;
  bool FGroupObjects = true;
  TForm_Code* FFormCode = nullptr;
  std::string FCtrlLetters;
  // Gone with the views, before the window it watches.
  std::unique_ptr<QObject> FKeyWatch;
};

}  // namespace qor
