#pragma once

// What the roads of one editor session ask of the session itself, and what they tell those
// above them. A road is made with the roads and interfaces it calls; the calls run one way.

#include <string>

namespace qor {

class Device;
class Port;
class TAutomaticRunRoad;
class TCheckRoad;
class TDataToGridFormulas;
class TDataToGridObjects;
class TEditingRoad;
class TFileRoad;
class TFrame_Status;
class TGridRefresher;
class TGridRules;
class TKXSetupData;
class TKXUpdateCategoryList;
class TLinuxDeviceInfo;
class TPlcRoad;
class TProductConfSettings;
class TProductViews;
class TSerialRoad;
class TSshRoad;
class TStatusRoad;
class TToolsRoad;

// What the session answers itself: the document's own steps, the window's developer mode and
// close, and the frames, pages, windows and update check the session keeps.
class TEditorSessionServices {
 public:
  // ---- the document
  virtual TProductConfSettings& ProductSettings() = 0;
  // The configuration of a new file: the defaults, the PLC project's and the Linux settings'.
  virtual void LoadDefaults() = 0;
  // A new, empty configuration becomes the current one; the current one stays as the previous.
  virtual void AttachNewConfiguration() = 0;
  virtual void FreePreviousConfiguration() = 0;
  // The grids and I/O frames let go of the configuration that is about to go.
  virtual void ResetGridViews() = 0;
  // The device information of the SSH session (not owned; null: none).
  virtual void SetDeviceInfo(const TLinuxDeviceInfo* Info) = 0;
  virtual TDataToGridObjects* ObjectsBinder() const = 0;
  virtual TDataToGridFormulas* FormulasBinder() const = 0;
  // The rules the port and device grids are bound to; null: grids without rules.
  virtual TGridRules* GridRules() = 0;

  // ---- the window
  // Hides the editor without asking.
  virtual void CloseEditor() = 0;
  virtual bool IsDeveloperMode() const = 0;
  virtual void EnableDeveloperMode() = 0;

  // ---- frames, pages and windows the session keeps
  // The on-board I/O frame of the product shows the configuration.
  virtual void LoadIOFrames() = 0;
  virtual void LoadKXPFrame(TKXSetupData& Config) = 0;
  // The status pages show the configuration and the serial transfer again.
  virtual void ShowStatusFrames() = 0;
  // The status frame of SSH devices: made by the call when Make, otherwise null until made.
  virtual TFrame_Status* SshStatusFrame(bool Make) = 0;
  // The status frame given the device information (when its page shows).
  virtual void StatusFrameDeviceInfo(const TLinuxDeviceInfo* Info) = 0;
  // The Linux settings tab, when made: its file tree built again; its open edit handed to the
  // configuration.
  virtual void BuildLinuxFileTree() = 0;
  virtual void FlushLinuxEditor() = 0;
  // The Internal page brought up to date.
  virtual void UpdateInternalPage() = 0;
  virtual void ShowTemplateMaker() = 0;
  // The template maker shown with the device or port of a grid's popup chosen.
  virtual void CreateDeviceTemplate(Device& Dev) = 0;
  virtual void CreatePortTemplate(Port& Prt) = 0;

  // ---- the update check for the connected device
  virtual void StartUpdateCheck(const TLinuxDeviceInfo& Info) = 0;
  virtual void ClearUpdateLists() = 0;
  // Null while there is no checker.
  virtual const TKXUpdateCategoryList* UpdateOffers() const = 0;

 protected:
  ~TEditorSessionServices() = default;
};

// News that flows up from the roads below to the session, which passes it on.
class TEditorNews {
 public:
  // The status bar shows the formula statistics again: the status frames and the web interface
  // button follow.
  virtual void FormulaStatisticsUpdated() = 0;

 protected:
  ~TEditorNews() = default;
};

// What a read from an SSH device tells the automatic run above it, and asks of it.
class TSshReadFollower {
 public:
  virtual void AutomaticRunStep(int Code, int State, const std::string& Text) = 0;
  virtual void AutomaticRunOpened(bool Ok) = 0;
  virtual bool IsAutomaticRun() const = 0;
  virtual bool SaveAutomaticRead() = 0;
  virtual void EndAutomaticRead() = 0;

 protected:
  ~TSshReadFollower() = default;
};

// What the SSH road tells the product views above it: the connected device's product.
class TDeviceProductFollower {
 public:
  // The converter menus follow the connected device.
  virtual void UpdateConvertMenus() = 0;
  // The editor switches to the product of the configuration read from the device.
  virtual void SwitchToDeviceProduct(const std::string& Code) = 0;

 protected:
  ~TDeviceProductFollower() = default;
};

}  // namespace qor
