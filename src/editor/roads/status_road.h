#pragma once

// The editor's status: the log and its error blink in the status bar, the caption, the formula
// statistics, the progress panel, the message boxes and the questions of the configuration's
// events.

#include <QObject>
#include <QPointer>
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

class TCustStatsBar;
class TEditorDocument;
class TEditorNews;
class TFrame_ProgressInfo;
struct TEditorView;
class TLinuxDeviceInfo;
class TProductConfSettings;

class TStatusRoad : public QObject {
 public:
  // The road shows its state in View's window, status bar, panels and pages; it calls no road:
  // what it tells goes to News.
  TStatusRoad(TEditorDocument& Document, TProductConfSettings& Product, TEditorView& View,
              TEditorNews& News);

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
  // The SSH host the caption and the web interface name; empty while SSH is not in use.
  const std::string& SshHost() const { return FSshHost; }
  void SetSshHost(const std::string& Host) { FSshHost = Host; }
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
  // The SSH road's progress frame, once made: the panel shows it.
  void SetProgressFrame(TFrame_ProgressInfo* Frame);
  void SetProgressStep(const std::string& Name, int State, const std::string& Text);
  int MessageBox(std::string_view Text, std::string_view Caption, uint32_t Flags);
  int AskYesNo(std::string_view Text, std::string_view Caption);
  bool ConfirmDeletion(int Kind, int Count, int First);
  void SetupVersionChanged();
  // The application title; Qt's applicationDisplayName is left alone.
  const QString& ApplicationTitle() const { return FApplicationTitle; }
  void SetApplicationTitle(const QString& Title) { FApplicationTitle = Title; }

  QTimer errorBlinkTimer;
  QTimer errorTimer;

 private:
  TEditorDocument& FDocument;
  TProductConfSettings& FProductSettings;
  TEditorView& FView;
  TEditorNews& FNews;
  // The frame goes with its panel.
  QPointer<TFrame_ProgressInfo> FProgressFrame;
  std::string FSshHost;
  bool FProgressShown = false;
  bool FMessagesShown = false;
  uint16_t FLinkSoftwareVersion = 0;
  std::string FLastError;
  QString FApplicationTitle;
  std::chrono::steady_clock::time_point FLastProgressPaint{};
};

}  // namespace qor
