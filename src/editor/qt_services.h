#pragma once

// The Qt forms of the core's services: the main thread over the Qt event loop, and message boxes,
// colours and text conversion. Model strings are Windows-1252 bytes; they become QString here and
// nowhere else.

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/main_thread.h"
#include "foundation/ui_services.h"

namespace qor {

QString AnsiToQString(std::string_view Text);
// Characters that Windows-1252 lacks become "?".
std::string QStringToAnsi(const QString& Text);
// A colour as 0x00BBGGRR, or a system colour (high byte set) taken from the application's palette.
QColor ColorToQColor(uint32_t Color);

// Calls and timers of the core run from the Qt loop: the queue is drained by a queued call to
// this object, the timers share one QTimer armed for the earliest. PumpUntil serves this queue
// and these timers only and dispatches no Qt event, so no input, widget timer or command runs
// inside a wait of the core. Create it on the thread that runs the Qt loop, after the
// application object.
class TQtMainThread : public QObject, public TMainThreadService {
 public:
  TQtMainThread();
  // Senders still waiting are released with an error; clears MainThread() if it is this.
  ~TQtMainThread() override;
  TQtMainThread(const TQtMainThread&) = delete;
  TQtMainThread& operator=(const TQtMainThread&) = delete;

  void Post(std::function<void()> Call) override;
  void Send(std::function<void()> Call) override;
  TTimerId StartTimer(int IntervalMs, bool Repeating, std::function<void()> Call) override;
  void StopTimer(TTimerId Id) override;
  bool IsMainThread() const override;
  bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) override;
  void Wake() override;

  // What the Qt loop runs: the calls queued so far, then the due timers. Public for tests, which
  // call it instead of waiting for the loop.
  std::size_t ProcessPending();

 private:
  using TClock = std::chrono::steady_clock;
  struct TSendState;
  struct TCall {
    std::function<void()> Fn;
    std::shared_ptr<TSendState> SendState;
  };
  struct TTimer {
    TClock::time_point Due;
    TClock::duration Interval;
    bool Repeating;
    std::shared_ptr<std::function<void()>> Fn;
  };

  void ScheduleDrainLocked();  // FMutex held
  void Drain();
  std::size_t RunCalls();
  std::size_t RunDueTimers();
  void RunCall(TCall& Call);
  void ArmTimer();  // main thread only
  void RequestArm();

  const std::thread::id FMainId;
  QTimer FTimer;
  mutable std::mutex FMutex;
  std::condition_variable FWakeCv;
  std::condition_variable FSendCv;
  std::deque<TCall> FQueue;
  std::map<TTimerId, TTimer> FTimers;
  TTimerId FNextTimerId = 1;
  bool FDrainScheduled = false;
  bool FWoken = false;
  bool FEnded = false;
  std::size_t FSenders = 0;
};

// Message boxes are QMessageBox (CR LF is one line break); system colours come from the palette.
class TQtUiServices : public TUiServices {
 public:
  int ShowMessageBox(void* Owner, std::string_view Text, std::string_view Caption,
                     uint32_t Flags) override;
  uint32_t ResolveColor(uint32_t Color) override;
};

// Installs both services for the lifetime of the object and takes them out again after.
class TQtServicesInstaller {
 public:
  TQtServicesInstaller();
  ~TQtServicesInstaller();
  TQtServicesInstaller(const TQtServicesInstaller&) = delete;
  TQtServicesInstaller& operator=(const TQtServicesInstaller&) = delete;

  TQtMainThread& MainThreadService() { return FMainThread; }

 private:
  TQtMainThread FMainThread;
  TQtUiServices FUiServices;
  TUiServices* FPreviousUi;
};

}  // namespace qor
