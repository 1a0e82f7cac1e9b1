#pragma once

// A bridge of the network settings: switched on, its member interfaces and its spanning-tree
// settings; below it, while the bridge is on, the frame of the bridge's own interface. A refused
// member list or number keeps what the bridge held.

#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "linuxconf/network_interfaces.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace qor {

class TEditUpDown;
class TFrame_InterfaceConfig;

class TFrame_STP : public QGroupBox {
 public:
  explicit TFrame_STP(QWidget* Parent = nullptr);

  void Load(const TLinuxConf_STPSettings& Settings);
  void Show();
  void UpdateLayout();
  // What Save writes: a refused number gives the one loaded.
  TLinuxConf_STPSettings Settings() const;
  // The refused numbers, for the bridge named Bridge.
  void Report(const std::string& Bridge, std::vector<std::string>& Lines) const {
    FFields.Report(Bridge, "", Lines);
  }
  // The bridge's own reaction to the box, after the frame's.
  std::function<void()> OnSTPClick;

 private:
  TLinuxConf_STPSettings FSettings;
  bool FShowing = false;
  TFieldGuard FFields;

  friend struct TBridgeFramesTestAccess;

  QCheckBox* CheckBox_STP = nullptr;
  QWidget* Panel_Priority = nullptr;
  QComboBox* ComboBox_Priority = nullptr;
  QWidget* Panel_ForwardDelay = nullptr;
  TEditUpDown* Edit_ForwardDelay = nullptr;
  QWidget* Panel_HelloTime = nullptr;
  TEditUpDown* Edit_HelloTime = nullptr;
  QWidget* Panel_MaxMessageAge = nullptr;
  TEditUpDown* Edit_MaxMessageAge = nullptr;
};

class TFrame_Bridge : public QWidget {
 public:
  explicit TFrame_Bridge(QWidget* Parent = nullptr);

  void Load(TLinuxConf_Network_ethBrX* Bridge);
  void Save();
  void UpdateLayout();
  TLinuxConf_Network_ethBrX* GetBridgeWithMembers();
  bool IsInEffect();
  // The bridge is switched on in the frame.
  bool BridgeEnabled() const;
  // The refused member list and spanning-tree numbers.
  void GetRefusedFields(std::vector<std::string>& Names) const;
  // Called after the user switches the bridge on or off.
  std::function<void()> OnEnableBridgeClick;

 private:
  // The members Save writes.
  TLines SavedMembers() const;

  TLinuxConf_Network_ethBrX* FBridge = nullptr;
  TFieldGuard FFields;

  friend struct TBridgeFramesTestAccess;

  QGroupBox* GroupBox_Bridge = nullptr;
  QCheckBox* CheckBox_EnableBridge = nullptr;
  QWidget* Panel_Interfaces = nullptr;
  QLineEdit* Edit_BridgeInterfaces = nullptr;
  TFrame_STP* Frame_STP1 = nullptr;
};

// The members as typed, split at commas: blanks around a name are no part of it, and an empty
// item names nothing.
TLines SplitBridgeMembers(const std::string& Text);

// One bridge tab: the bridge frame at the top, the interface frame of the bridge below it,
// shown while the bridge is switched on.
class TBridgeTabControlItem {
 public:
  TBridgeTabControlItem(QWidget* Sheet, TLinuxConf_Network_ethBrX* Bridge, int Number);
  void EnableBridgeClick();
  // The interface frame first, then the bridge frame.
  void Save();
  TFrame_Bridge* BridgeFrame() const { return FBridgeFrame; }
  TFrame_InterfaceConfig* InterfaceFrame() const { return FInterfaceFrame; }

 private:
  TFrame_Bridge* FBridgeFrame = nullptr;
  TFrame_InterfaceConfig* FInterfaceFrame = nullptr;
};

}  // namespace qor
