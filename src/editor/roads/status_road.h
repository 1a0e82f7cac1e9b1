#pragma once

// The editor's status and refresh: the log and its error blink in the status bar, the caption,
// the formula statistics, the progress panel, the refill of the grids, the message boxes and the
// answers to the configuration's events.

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QWidget;

namespace qor {

class Device;
class TCustStatsBar;
class TDataToGridFormulas;
class TDataToGridObjects;
class TEditorDocument;
struct TEditorView;
class TFrame_ProgressInfo;
class TLinuxConfFrame;
class TLinuxDeviceInfo;
class TProductConfSettings;
class TProgressUpdater;
class TQorGrid;
class TToolsRoad;

// What the status road asks of the editor around it: the views it refills besides the grids, the
// binders of the objects and formula grids (null once they are gone) and the SSH session's host
// and progress frame. The roads behind them call the status road, so it sees them only through
// this; the form offers it, tests give a stand-in.
class TStatusRoadHost {
 public:
  // The file road's views of the configuration (the XML generation item, the QJ choices).
  virtual void SyncViewsFromConfiguration() = 0;
  // Objects shown in groups under their devices.
  virtual bool GroupObjects() const = 0;
  virtual TDataToGridObjects* ObjectsBinder() const = 0;
  virtual TDataToGridFormulas* FormulasBinder() const = 0;
  // The status pages show the configuration and the serial transfer again.
  virtual void ShowStatusFrames() = 0;
  // The on-board I/O frame of the product shows the configuration.
  virtual void LoadIOFrames() = 0;
  // The host of the SSH session, named in the caption of SSH devices.
  virtual std::string SshHost() const = 0;
  // The SSH road's progress frame; null until it is made.
  virtual TFrame_ProgressInfo* ProgressFrame() const = 0;

 protected:
  ~TStatusRoadHost() = default;
};

class TStatusRoad : public QObject {
 public:
  // The road shows its state in View's window, status bar, panels and pages.
  TStatusRoad(TEditorDocument& Document, TProductConfSettings& Product,
              TProgressUpdater& ProgressUpdater, TEditorView& View, TStatusRoadHost& Host);

  void Log(std::string_view Kind, std::string_view Text);
  // Empties the message panels and stops an error's blinking.
  void ClearMessage();
  QString StatusPanelText(int Panel) const;
  // The message panel's text, also while an error blinks it away.
  QString StatusMessage() const;
  void errorBlinkTimerTimer();
  void errorTimerTimer();
  // The status bar shows every message again.
  void ShowMessages() { FMessagesShown = true; }
  void UpdateCaption(const std::string& FileName = {});
  void UpdateStatusBar();
  void UpdateFormulaStatistics();
  void OnProgress(float Position);
  // The progress panel is 1 pixel high while hidden; shown, the splitter keeps it at most this.
  static constexpr int cInfoPanelMaxHeight = 200;
  void ShowProgressPanel();
  void HideProgressPanel();
  void SetProgressStep(const std::string& Name, int State, const std::string& Text);
  // Grid null refreshes every grid and the I/O frames.
  void RefreshGrids(TQorGrid* Grid = nullptr);
  void RefreshLinuxView();
  void ShowDeviceObjects(Device& Dev);
  void SetGridsEnabled(bool Enabled);
  int MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags);
  int AskYesNo(std::string_view Text, std::string_view Caption);
  void ResetGridViews();
  void ConfigurationChanged(int Kind, int Index);
  bool ConfirmDeletion(int Kind, int Count, int First);
  void SetupVersionChanged();
  // The application title; Qt's applicationDisplayName is left alone.
  const QString& ApplicationTitle() const { return FApplicationTitle; }
  void SetApplicationTitle(const QString& Title) { FApplicationTitle = Title; }
  // From here on the web interface button follows the formula statistics; a road made alone
  // (a test's) has no tools road to follow.
  void ConnectTools(TToolsRoad& Tools) { FTools = &Tools; }
  // Moved device columns leave the objects grid's order stale until it is filled again.
  bool DeviceColumnsMoved() const { return FDeviceColumnsMoved; }
  void MarkDeviceColumnsMoved() { FDeviceColumnsMoved = true; }

  QTimer errorBlinkTimer;
  QTimer errorTimer;

 private:
  void FillPortGrid();
  void FillDeviceGrid();
  void FillObjectGrid();
  void FillFormulaGrid();

  TEditorDocument& FDocument;
  TProductConfSettings& FProductSettings;
  TProgressUpdater& FProgress;
  TEditorView& FView;
  TStatusRoadHost& FHost;
  TToolsRoad* FTools = nullptr;
  bool FProgressShown = false;
  bool FMessagesShown = false;
  bool FDeviceColumnsMoved = false;
  std::string FLastError;
  QString FApplicationTitle;
  std::chrono::steady_clock::time_point FLastProgressPaint{};
};

}  // namespace qor
