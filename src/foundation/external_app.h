#pragma once

// The runner of the external programs the user works in while the program waits: the SSH
// terminal, the formula tool and the PLC editor. It starts a child, neither waits for it nor
// reads its output, and notices its end by a poll of the main-thread service (MainThread()),
// which must be set before a run starts.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/main_thread.h"

namespace qor {

class TExternalApp {
 public:
  static constexpr int cPollMs = 1000;

  // CreateDefault: nothing to run until Execute names it.
  TExternalApp() = default;
  TExternalApp(std::string ProgramPath, std::vector<std::string> ProgramArguments, int Mode);
  // Stops the poll; a child that still runs is left running and reports nothing.
  virtual ~TExternalApp();
  TExternalApp(const TExternalApp&) = delete;
  TExternalApp& operator=(const TExternalApp&) = delete;

  // What Start runs: a program path and its arguments, never a shell's command line. The show
  // mode has no meaning here and is only kept.
  std::string Program;
  std::vector<std::string> Arguments;
  int ShowMode = 0;

  // Called on the main thread once per run, when the poll finds the child ended (or never
  // started); the handler may free the runner.
  std::function<void(TExternalApp* Sender)> OnExit;
  void SetOnExit(std::function<void(TExternalApp*)> Handler) { OnExit = std::move(Handler); }

  // Starts the program in a process group of its own, stdin on /dev/null, and (also when the
  // start failed) the poll. 0 when the child was made, -1 when not (StartError says why).
  int Execute(const std::string& ProgramPath, const std::vector<std::string>& ProgramArguments,
              int Mode);
  int Start() { return Execute(Program, Arguments, ShowMode); }
  // Whether the last child has not ended; a child found ended is reaped.
  bool IsRunning();
  // Asks the child's process group to end (SIGTERM); the next tick reports the end. Always 0.
  int KillProcess();
  // Ends the child's process group at once (SIGKILL) and reaps the child: the SSH terminal must
  // not outlive its session.
  virtual void Terminate();

  // Why the last start failed ("No such file or directory"); empty after a start that worked.
  const std::string& StartError() const { return FStartError; }
  pid_t ProcessId() const { return FPid; }
  bool TimerEnabled() const { return FTimerId != 0; }

 protected:
  // Called before OnExit at the end of every run.
  virtual void ProcessEnded() {}

 private:
  void StartTimer();
  void StopTimer();
  void PollTimer();

  pid_t FPid = 0;  // the child not yet reaped; 0 when none
  std::string FStartError;
  TMainThreadService* FService = nullptr;
  // Tells whether FService still exists when the runner outlives it.
  std::shared_ptr<TMainThreadLink> FLink;
  TMainThreadService::TTimerId FTimerId = 0;
  // A tick of a timer already stopped (queued before the stop) is ignored.
  std::uint64_t FTimerGeneration = 0;
};

}  // namespace qor
