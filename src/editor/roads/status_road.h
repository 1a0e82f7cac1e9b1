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
class TEditorDocument;
struct TEditorRoads;
struct TEditorView;
class TLinuxConfFrame;
class TLinuxDeviceInfo;
class TProductConfSettings;
class TProgressUpdater;
class TQorGrid;

class TStatusRoad : public QObject {
 public:
  // The road shows its state in View's window, status bar, panels and pages; Roads: the roads
  // and the session it calls, filled in after every road is made.
  TStatusRoad(TEditorDocument& Document, TProductConfSettings& Product,
              TProgressUpdater& ProgressUpdater, TEditorView& View, const TEditorRoads& Roads);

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
  // "SW:" shows the device's software version: what the SSH device information says, else what
  // the device sent in the header read over the IEC link (0: none), else nothing.
  void UpdateStatusBar();
  void SetLinkSoftwareVersion(uint16_t Version) { FLinkSoftwareVersion = Version; }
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
  const TEditorRoads& FRoads;
  bool FProgressShown = false;
  bool FMessagesShown = false;
  bool FDeviceColumnsMoved = false;
  uint16_t FLinkSoftwareVersion = 0;
  std::string FLastError;
  QString FApplicationTitle;
  std::chrono::steady_clock::time_point FLastProgressPaint{};
};

}  // namespace qor
