#pragma once

// The Qt forms of the core's services: the main thread over the Qt event loop, and message boxes,
// colours and text conversion. Model strings are Windows-1252 bytes; they become QString here and
// nowhere else.

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/helpers/dialog_placement.h"
#include "editor/helpers/keyboard_rules.h"
#include "foundation/main_thread.h"
#include "foundation/ui_services.h"

class QAction;

namespace qor {

QString AnsiToQString(std::string_view Text);
// Characters that Windows-1252 lacks become "?".
std::string QStringToAnsi(const QString& Text);
// The characters of Text that Windows-1252 lacks, each once, in their order: the files keep
// texts in that code page, so a typed text that holds one is refused, never stored as "?".
QString CharactersWithoutCodePage(const QString& Text);
inline constexpr std::string_view cCodePageRefusedFmt =
    "holds characters the files cannot carry: {}";
// Why Text cannot be taken, naming those characters by their code points ("U+03A9"); empty
// when it can.
std::string CodePageRefusal(const QString& Text);
// The characters of Text that Windows-1252 lacks, each once, as "U+041F, U+0440"; after Most of
// them ", ..." when there are more. Empty when QStringToAnsi keeps Text whole.
std::string CharactersAnsiLacks(const QString& Text, std::size_t Most = 8);
// A reader's reason as a box can show it: its first line, at most 160 characters, a character
// for every byte.
std::string DisplayableReason(std::string_view Reason);
// An action of the editor's window, named for the form and the tests that find it, with Hint (if
// any) as its tool tip and status tip.
QAction* MakeNamedAction(QObject* Parent, const char* Name, const QString& Text,
                         const QString& Hint = {});
// What an export tells once its file is written: what it wrote ("Point list") and the file.
inline constexpr std::string_view cFileWrittenFmt = "{} written:\r\n{}";
inline constexpr std::string_view cFileWrittenCaption = "Export";
// A colour as 0x00BBGGRR, or a system colour (high byte set) taken from the application's palette.
QColor ColorToQColor(uint32_t Color);

// Calls and timers of the core run from the Qt loop: the headless pumped service holds the
// queue and the timers, and tells this object when either changes; the queue is then drained by a
// queued call to this object, and one QTimer is armed for the earliest timer. PumpUntil serves
// this queue and these timers only and dispatches no Qt event, so no input, widget timer or
// command runs inside a wait of the core. Create it on the thread that runs the Qt loop, after
// the application object.
class TQtMainThread : public QObject, public TMainThreadService {
 public:
  TQtMainThread();
  // Senders still waiting are released with an error; clears MainThread() if it is this.
  ~TQtMainThread() override;
  TQtMainThread(const TQtMainThread&) = delete;
  TQtMainThread& operator=(const TQtMainThread&) = delete;

  void Post(std::function<void()> Call) override { FCore.Post(std::move(Call)); }
  void Send(std::function<void()> Call) override { FCore.Send(std::move(Call)); }
  TTimerId StartTimer(int IntervalMs, bool Repeating, std::function<void()> Call) override {
    return FCore.StartTimer(IntervalMs, Repeating, std::move(Call));
  }
  void StopTimer(TTimerId Id) override { FCore.StopTimer(Id); }
  bool IsMainThread() const override { return FCore.IsMainThread(); }
  bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) override;
  void Wake() override { FCore.Wake(); }

  // What the Qt loop runs: the calls queued so far, then the due timers. Public for tests, which
  // call it instead of waiting for the loop.
  std::size_t ProcessPending();

 private:
  class TRearm;
  void ScheduleDrain();
  void Drain();
  void ArmTimer();  // main thread only

  TPumpedMainThread FCore;
  QTimer FTimer;
  std::atomic<bool> FDrainScheduled{false};
};

// Message boxes are QMessageBox (CR LF is one line break); system colours come from the palette.
class TQtUiServices : public TUiServices {
 public:
  int ShowMessageBox(void* Owner, std::string_view Text, std::string_view Caption,
                     uint32_t Flags) override;
  uint32_t ResolveColor(uint32_t Color) override;
};

// Installs both services, the placement of dialogs and the keys every window keeps, for the
// lifetime of the object, and takes them out again after.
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
  TDialogPlacement FDialogPlacement;
  TKeyboardRules FKeyboardRules;
};

}  // namespace qor
