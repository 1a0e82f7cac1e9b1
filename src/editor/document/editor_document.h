#pragma once

// What the roads, grids, binders and dialogs may ask of the open document: the configuration and
// the one it replaced, its file, the refresh of grids and views, the message and question
// service and the log. The editor form implements it; tests give a stand-in.

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

class Device;
class TDataToGridCommonSettings;
class TKXSetupData;
class TLinuxDeviceInfo;
class TQorGrid;

class TEditorDocument {
 public:
  virtual ~TEditorDocument() = default;

  // ---- the configuration and its file
  virtual TKXSetupData* GetSetupData() const = 0;
  // The configuration before the last load or read; null when there was none.
  virtual TKXSetupData* GetPreviousSetupData() const = 0;
  virtual bool IsModified() const = 0;
  virtual const std::string& CurrentFileName() const = 0;
  virtual int CurrentFileKind() const = 0;
  // The file the configuration now belongs to (empty: none) and its kind.
  virtual void SetCurrentFile(const std::string& FileName, int Kind) = 0;
  // Set while the PLC editor or the formula tool runs: the grids take no edits.
  virtual bool IsExternalEditorLocked() const = 0;
  // An edit open in a grid or an I/O frame ends and is taken, before a command reads the
  // configuration.
  virtual void FinishGridEdits() = 0;
  // The device information of the SSH session; null while there is none.
  virtual const TLinuxDeviceInfo* GetDeviceInfo() const = 0;

  // ---- grids and views
  // Null refreshes every grid and the I/O frames.
  virtual void RefreshGrids(TQorGrid* Grid) = 0;
  virtual void UpdateProductViews() = 0;
  // The Linux settings tab shows the settings again after a change made elsewhere.
  virtual void RefreshLinuxView() = 0;
  // The settings every binder shares: clicked cell, address view, read-only state.
  virtual TDataToGridCommonSettings& GridSettings() const = 0;
  // The Objects page with the device's objects in view.
  virtual void ShowDeviceObjects(Device& Dev) = 0;

  // ---- messages, questions and the log
  virtual int MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags) = 0;
  virtual int AskYesNo(std::string_view Text, std::string_view Caption) = 0;
  virtual void Log(std::string_view Kind, std::string_view Text) = 0;
};

}  // namespace qor
