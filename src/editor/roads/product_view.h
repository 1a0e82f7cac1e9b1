#pragma once

// Which product the editor serves and what the window shows for it: the pages, the tool buttons
// of the device links, the convert menus.

#include <QObject>

#include <memory>
#include <string>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace qor {

class TEditingRoad;
class TEditorDocument;
struct TEditorView;
class TForm_Code;
class TKXSetupData;
class TProductConfSettings;
class TStatusRoad;

// The buttons and menu items of the other roads and of the form that the views show, hide or
// enable by product; null where their owner has not made them (yet).
struct TProductShownActions {
  // The serial road's buttons and Common menu items.
  QAction* COMSettings = nullptr;
  QAction* COMStatus = nullptr;
  QAction* COMRead = nullptr;
  QAction* COMWrite = nullptr;
  QAction* COMReset = nullptr;
  QAction* ReadConfiguration = nullptr;
  QAction* WriteConfiguration = nullptr;
  QAction* CancelActiveTransfer = nullptr;
  QAction* SendReset = nullptr;
  // The SSH road's buttons.
  QAction* SSHSettings = nullptr;
  QAction* SSHStatus = nullptr;
  QAction* SSHRead = nullptr;
  QAction* SSHWrite = nullptr;
  QAction* SSHCancel = nullptr;
  QAction* SSHUpdate = nullptr;
  // The file road's CSV buttons, the editing road's SCD button and the PLC road's button.
  QAction* ExportCSV = nullptr;
  QAction* ImportCSV = nullptr;
  QAction* SCD = nullptr;
  QAction* PLC = nullptr;
  // The tools road's Common menu items.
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
};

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
  // ---- the other roads' and the form's actions, asked for each time the views show or hide them
  virtual TProductShownActions ShownActions() const = 0;

 protected:
  ~TProductViewsHost() = default;
};

class TProductViews {
 public:
  // The code corner of the menu bar, which the views make and the form places.
  struct TActions {
    // "menuCode": the product code; it opens CodeMenuMenu.
    QToolButton* CodeMenu = nullptr;
    QMenu* CodeMenuMenu = nullptr;
    // "menuConvertToCode": to the device's product, while it is another.
    QAction* ConvertToCode = nullptr;
    // "menuConvertTo": to the product the order-code dialog names.
    QAction* ConvertTo = nullptr;
    // "menuDevCode": the device's product, while it is another.
    QToolButton* DeviceCodeMenu = nullptr;
  };

  // The document gives the configuration, the device information and the end of grid edits; the
  // status road the caption, status bar, messages and progress panel; the editing road the move
  // buttons and the QJ I/O frame; the view the pages, bars and menus; the host the rest. Makes
  // the code corner's widgets.
  TProductViews(TEditorDocument& Document, TProductConfSettings& Product, TStatusRoad& Status,
                TEditingRoad& Editing, TEditorView& View, TProductViewsHost& Host);
  const TActions& Actions() const { return FActions; }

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
  // The main tool bar's button of Action; null while it has none.
  QWidget* ButtonOf(QAction* Action) const;

  TEditorDocument& FDocument;
  TProductConfSettings& FProductSettings;
  TStatusRoad& FStatus;
  TEditingRoad& FEditing;
  TEditorView& FView;
  TProductViewsHost& FHost;
  TActions FActions;
  bool FGroupObjects = true;
  TForm_Code* FFormCode = nullptr;
  std::string FCtrlLetters;
  // Gone with the views, before the window it watches.
  std::unique_ptr<QObject> FKeyWatch;
};

}  // namespace qor
