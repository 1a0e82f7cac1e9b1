#pragma once

// The automatic SSH run that --read-ssh and --write-ssh start: read, save, write, then end.
// Its exit code is a script's only signal: 0 only when every road it started reached its final
// step (a read also opened and saved), 3 when it gave up waiting for the device or for a
// transfer's next step (the time limit), else 2.

#include <QTimer>

#include <string>

#include "editor/helpers/deadline_timer.h"
#include "editor/roads/editor_roads.h"

namespace qor {

class TEditorDocument;

class TAutomaticRunRoad final : public TSshReadFollower {
 public:
  // The run starts the SSH road's read and write as their buttons do; the SSH road reports each
  // step back (AutomaticRunStep). A read is saved through the file road, and the session closes
  // the editor at the end.
  TAutomaticRunRoad(TEditorDocument& Document, TEditorSessionServices& Session, TStatusRoad& Status,
                    TCheckRoad& Check, TFileRoad& File, TSshRoad& Ssh);
  TAutomaticRunRoad(const TAutomaticRunRoad&) = delete;
  TAutomaticRunRoad& operator=(const TAutomaticRunRoad&) = delete;

  // Starts the run's timer once the command line was applied; SetupLoaded is false when a
  // --setup-file was given and did not load. Nobody is asked anything until the run ends.
  void StartAutomaticRun(bool SetupLoaded);
  void SSHTestRWTimerTimer();
  // Set while a read started by the automatic run is on its way.
  bool IsAutomaticRun() const override { return FAutoRun; }
  // The read started by the run was opened, or failed: later reads are the user's.
  void EndAutomaticRead() override { FAutoRun = false; }
  // The SSH roads report each step and each opened read here, so the run knows its outcome.
  void AutomaticRunStep(int Code, int State, const std::string& Text) override;
  void AutomaticRunOpened(bool Ok) override;
  // After a read opened by the automatic run: saves it to --setup-filew when given (true when
  // nothing was asked or the file was written; the file becomes the current file).
  bool SaveAutomaticRead() override;
  // The run goes on: it has not ended, failed or (with --read-ssh alone) given the program to
  // the user.
  bool AutomaticRunActive() const { return FRun.Active; }
  // Nothing more is sent; the run ends with exit code 2 (with --read-ssh alone the program
  // stays open). The cause goes to standard error.
  void FailAutomaticRun(const std::string& Cause);

  QTimer SSHTestRWTimer;
  // Runs out when the run has waited the time limit for the device or for a road's next step;
  // never sooner, as a script may rely on it.
  TDeadlineTimer TimeLimitTimer;

 private:
  // What the automatic run has seen of the road it started last.
  struct TAutomaticRun {
    bool Active = false;
    int Road = 0;          // 0 none yet, 1 the read, 2 the write
    bool Started = false;  // a step of the road came
    bool Final = false;    // its "DONE" came with the final state
    bool Opened = false;   // the read was opened ("OPEN" "ok")
    bool Saved = false;    // the read was written to --setup-filew
    bool Failed = false;
    int IdleTicks = 0;  // ticks with nothing busy and the road not over
    int LastStep = 0;   // the step the road last reported, and its state
    int LastState = 0;
  };
  void StartAutomaticRoad(int Road);
  // Something happened: the wait for the next thing starts anew.
  void RestartTimeLimit();
  void TimeLimitReached();
  bool AutomaticRoadOk() const;
  void EndAutomaticRun(int ExitCode);

  TEditorDocument& FDocument;
  TEditorSessionServices& FSession;
  TStatusRoad& FStatus;
  TCheckRoad& FCheck;
  TFileRoad& FFile;
  TSshRoad& FSsh;
  TAutomaticRun FRun;
  bool FAutoRun = false;
  bool FTimerConnected = false;
  int FTimeLimit = 0;  // seconds, 0: none
};

}  // namespace qor
