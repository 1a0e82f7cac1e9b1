#pragma once

// Which product the editor serves and what the window shows for it: the pages, the tool buttons
// of the device links, the convert menus.

#include <QObject>

#include <memory>
#include <string>

#include "editor/roads/editor_roads.h"

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace qor {

class TEditorDocument;
struct TEditorView;
class TForm_Code;
class TKXSetupData;
class TProductConfSettings;

class TProductViews final : public TDeviceProductFollower {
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
  // view the pages, bars and menus; the roads the buttons the views show or hide, the caption,
  // status bar and progress panel, the move buttons, the QJ I/O frame and the new
  // configuration. Makes the code corner's widgets.
  TProductViews(TEditorDocument& Document, TProductConfSettings& Product,
                TEditorSessionServices& Session, TStatusRoad& Status, TGridRefresher& Grids,
                TPlcRoad& Plc, TEditingRoad& Editing, TToolsRoad& Tools, TFileRoad& File,
                TSerialRoad& Serial, TSshRoad& Ssh, TEditorView& View);
  const TActions& Actions() const { return FActions; }

  void SelectProduct(const std::string& Code, bool Full);
  void ProductChanged(TProductConfSettings& Settings);
  void ApplyProductState();
  void UpdateProductViews();
  void UpdateConvertMenus() override;
  // Converts the open configuration to the product of Code.
  void ChangeProduct(const std::string& Code);
  // Selects the device's product before a read when it is known and another than the editor's.
  void SwitchToDeviceProduct(const std::string& Code) override;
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
  TEditorView& FView;
  TEditorSessionServices& FSession;
  TStatusRoad& FStatus;
  TGridRefresher& FGrids;
  TPlcRoad& FPlc;
  TEditingRoad& FEditing;
  TToolsRoad& FTools;
  TFileRoad& FFile;
  TSerialRoad& FSerial;
  TSshRoad& FSsh;
  TActions FActions;
  bool FGroupObjects = true;
  TForm_Code* FFormCode = nullptr;
  std::string FCtrlLetters;
  // Gone with the views, before the window it watches.
  std::unique_ptr<QObject> FKeyWatch;
};

}  // namespace qor
