#pragma once

// The steps of a device road (read, write, logs, firmware) as a numbered list with state, time
// and note, and the frame around it with its title, Cancel/Close and the save buttons.

#include <QElapsedTimer>
#include <QFileDialog>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

namespace qor {

// A stopwatch of milliseconds.
class DTimer {
 public:
  DTimer() { FTimer.start(); }
  void Restart() { FTimer.restart(); }
  int64_t Elapsed() const { return FTimer.elapsed(); }

 private:
  QElapsedTimer FTimer;
};

// One step: 1 waiting, 2 running, 3 done, 4 failed, 5 skipped, 6 final.
class TProgressLine {
 public:
  int64_t Elapsed = 0;  // milliseconds
  uint8_t State = 1;
  QString Text;
  QString Caption = "x";
  int Index = 0;
  QString Key = "x";
  bool Changed = false;

  void SetText(const QString& Value);
  void SetState(uint8_t Value);
  void SetElapsed(int64_t Value);
  QString GetDisplayText() const;
};

// The steps in display order, each item "key=caption"; a line is made on first use.
class TProgressLineList {
 public:
  void Clear() { FItems.clear(); }
  void Add(const QString& Item);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Null outside the list.
  TProgressLine* GetLine(int Index);
  int IndexOfName(const QString& Key) const;

 private:
  struct TItem {
    QString Text;
    std::unique_ptr<TProgressLine> Line;
  };
  std::vector<TItem> FItems;
};

class TFrame_ProgressSteps : public QWidget {
  Q_OBJECT

 public:
  static constexpr int cUpdateMs = 100;

  explicit TFrame_ProgressSteps(QWidget* Parent = nullptr);

  void Reset();
  TProgressLine* FindLine(const QString& Key);
  void SetStep(const QString& Key, int State, const QString& Text);
  // Null: the current line.
  void DrawLine(TProgressLine* Line);
  void DrawAll();
  void DrawChanged();
  void Refresh(TProgressLine* Line) { DrawLine(Line); }
  void Timer_ProgressUpdateTimer();

  TProgressLineList& Lines() { return FLines; }
  TProgressLine* CurrentLine() const { return FCurrent; }
  DTimer& Stopwatch() { return FStopwatch; }

  QTimer* Timer_ProgressUpdate;

 private:
  friend struct TProgressFramesTestAccess;

  QTextEdit* RichEdit1;
  void SetFormat(int Start, int Length, const QColor& Color, bool Bold, bool StrikeOut);

  TProgressLineList FLines;
  DTimer FStopwatch;
  TProgressLine* FCurrent = nullptr;
};

class TFrame_ProgressInfo : public QWidget {
  Q_OBJECT

 public:
  explicit TFrame_ProgressInfo(QWidget* Parent = nullptr);

  void BeginReadBin();
  void BeginReadTarXz();
  void BeginWriteBin();
  void BeginWriteTarXz();
  void BeginGetLogs();
  void BeginFirmwareUpdate(const QString& Caption);

  void SetStepState(const QString& Key, int State, const QString& Text);
  void StopProgressTimer();
  void Button_CancelClick();
  // False when the chosen file could not be written: the SAVE step then shows why.
  bool Button_SaveClick();
  void Button_SaveOrigClick();

  // The save dialogs of the logs and of the configuration, each made on its first use.
  QFileDialog& SaveDialog1();
  QFileDialog& SaveDialog2();

  uint8_t FileKind = 0;
  uint8_t IsRead = 0;
  int PanelHeight = 1;
  // 0: the button cancels the road; 1: it only closes.
  int CancelTag = 0;

  // What the editor connects: the SSH object's cancel, the device's host, the log job's copy of
  // its archive, the downloaded configuration file of a kind (2 bin, 3 tar.xz).
  std::function<void()> OnCancelTransfers;
  std::function<QString()> DeviceHost;
  // False, with Error set, when nothing was saved.
  std::function<bool(const QString& FileName, QString& Error)> SaveLogsTo;
  std::function<QString(int Kind)> DownloadedFile;
  // Shows a save dialog modally; true when the user chose a file.
  std::function<bool(QFileDialog& Dialog)> ExecDialog = [](QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
  };

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 signals:
  // The user pressed Cancel (or Close), after the frame's own handling of it.
  void CancelClicked();

 private:
  friend struct TProgressFramesTestAccess;

  QLabel* Label_Info;
  QPushButton* Button_Cancel;
  QPushButton* Button_Save;
  QPushButton* Button_SaveOrig;
  TFrame_ProgressSteps* Frame_ProgressSteps1;
  QFileDialog* FSaveDialog1 = nullptr;
  QFileDialog* FSaveDialog2 = nullptr;

  void Begin(const std::vector<QString>& Items, uint8_t Kind, uint8_t Read, int Height,
             const QString& Title);
  // Asks for the file and writes the logs; EndsRoad: the SAVE step of the road, which ends it.
  bool SaveLogs(bool EndsRoad);
};

}  // namespace qor
