#pragma once

// Console programs run as child processes on worker threads, and the registry of the program's
// own threads. A run hands its output, start, end and exit code to the main thread through
// TMainThreadService::Send, so the main thread must keep pumping while a run is under way.

#include <sys/types.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/main_thread.h"
#include "foundation/task_events.h"

namespace qor {

// Base of every thread of the program: a std::thread entered into GlobalThreadList from
// construction to destruction. Created suspended; Start runs Execute on the new thread.
class TThread {
 public:
  // InstanceSize: the size of the derived class, for the developers; 0 the base's.
  explicit TThread(std::string ThreadClassName, std::size_t InstanceSize = 0);
  // Derived classes whose Execute uses their own members must call TerminateAndWait in their
  // destructor: by the time this one runs, those members are gone.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  bool Started() const { return FStarted; }
  // Execute has returned.
  bool Finished() const { return FFinished; }
  // Waits for Execute to return; on the main thread it keeps serving the main-thread service
  // captured at Start meanwhile, while that lives.
  // Returns at once for a thread that was never started.
  void WaitFor();
  // The kernel's id of the running thread (gettid), 0 before it runs.
  int ThreadId() const { return FThreadId; }
  const std::string& ClassName() const { return FClassName; }
  std::size_t InstanceSize() const { return FInstanceSize; }
  // The message of an exception that escaped Execute; empty when none. Read after WaitFor.
  const std::string& FatalError() const { return FFatalError; }

 protected:
  virtual void Execute() = 0;
  void TerminateAndWait();
  // The link to the service captured at Start: the service may end before the thread does.
  TMainThreadLink& MainThreadLink() const { return *FMainThread; }

 private:
  void Body();

  const std::string FClassName;
  const std::size_t FInstanceSize;
  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<int> FThreadId{0};
  std::shared_ptr<TMainThreadLink> FMainThread;
  std::string FFatalError;
  std::mutex FFinishMutex;
  std::condition_variable FFinishCv;
  std::mutex FJoinMutex;
};

struct TThreadInfo {
  const TThread* Thread;  // only for identity: it may be gone once the snapshot is taken
  std::string ClassName;
  int ThreadId;
  bool Finished;
};

class TThreadList {
 public:
  void Add(TThread* Thread);
  void Remove(TThread* Thread);
  // The live threads, read under the lock.
  std::vector<TThreadInfo> Snapshot() const;
  // Visits each live thread with the list locked: a thread cannot leave meanwhile. Visit must
  // not start or end threads.
  void ForEachLocked(const std::function<void(const TThread&)>& Visit) const;
  std::size_t Count() const;

 private:
  mutable std::mutex FMutex;
  std::vector<TThread*> FThreads;
};

TThreadList& GlobalThreadList();

// Turns a child's UTF-8 output into Windows-1252, piece by piece. A sequence cut at the end of
// a piece is held back for the next one; characters Windows-1252 lacks become "?"; bytes that
// are not valid UTF-8 pass unchanged (a child writing Windows-1252 already stays readable).
class TUtf8ToAnsiConverter {
 public:
  std::string Convert(std::string_view Piece);
  // The held-back bytes, unchanged, emptying the carry (the output ended inside a sequence).
  std::string Flush();
  std::size_t Pending() const { return FCarry.size(); }

 private:
  std::string FCarry;
};

// The command line as shown to the user: the program and its arguments separated by blanks,
// an argument that is empty or holds a blank, a tab or a double quote in double quotes with
// inner double quotes escaped by a backslash; the argument after "-pw" (a password) is shown
// as "********". For display only: runs never re-parse it.
std::string JoinCommandLine(const std::string& Program, const std::vector<std::string>& Arguments);

// Runs one console program (a path and an argument vector, no shell) with standard input and
// output on pipes, standard error merged into the output, in a session and process group of its
// own; what is left of the group when the child ends is ended with it.
// Output kinds: cDosOutputCommandLine once, then cDosOutputText for the status lines
// "Thread N start", "Thread N terminated", "Thread N exception: (class) message",
// "Thread N end" (each ending in CR LF; N is the worker's kernel thread id) and every piece of
// output (at most cOutputBufferSize bytes). OnDone follows with the exit code: the child's own,
// 128 + the signal for a child ended by a signal it was not sent by us, -1 for a stopped run.
// A program that cannot be started produces no callbacks; its exit code reads -1. A run whose
// main-thread service ends is stopped, as nothing of it could be reported any more.
// Its callbacks must not wait for it or destroy it, as its worker waits for them; Kill,
// SendInput and CloseInput are fine there. Through TDosThreadCont they may also stop or
// replace it.
class TDosThread : public TThread {
 public:
  static constexpr int cStillActive = 259;
  static constexpr std::size_t cOutputBufferSize = 2400;
  // How long output is still read after the child's end.
  static constexpr int cDrainLimitMs = 2000;

  TDosThread();
  // Stops the child and waits for the body (serving the main thread meanwhile).
  ~TDosThread() override;

  // Setters take effect only before Start.
  void SetCommandLine(std::string Program, std::vector<std::string> Arguments);
  void SetOnOutput(TDosOutputEvent Handler) { FOnOutput = std::move(Handler); }
  void SetOnDone(TDosDoneEvent Handler) { FOnDone = std::move(Handler); }
  void SetTaskKind(int TaskKind) { FTaskKind = TaskKind; }
  // Kept for callers; a child on Linux has no window of its own.
  void SetShowWindow(int ShowMode) { FShowWindow = ShowMode; }
  void SetThreadNumber(int Number) { FThreadNumber = Number; }
  void SetContainer(void* Container) { FContainer = Container; }
  // Waited out in 100 ms steps before the start; Terminate or Kill cut it short.
  void SetStartDelay(int Milliseconds) { FStartDelay = Milliseconds; }

  const std::string& GetCommandLine() const { return FCommandLine; }
  const std::string& GetProgram() const { return FProgram; }
  const std::vector<std::string>& GetArguments() const { return FArguments; }
  int GetTaskKind() const { return FTaskKind; }
  int GetShowWindow() const { return FShowWindow; }
  int GetThreadNumber() const { return FThreadNumber; }
  void* GetContainer() const { return FContainer; }

  // Queues text (no line end added) for the child's standard input; queued texts are written
  // in order and none is dropped while the child reads. Safe from any thread.
  void SendInput(std::string_view Text);
  // Closes the child's standard input once the queued input has been written.
  void CloseInput();

  // The exit code once known; cStillActive while the child runs; -1 before the start, for a
  // program that could not be started and for a stopped run.
  int GetExitCode() const;
  bool IsRunning() const;
  // The child's process id while it runs, else 0.
  int GetProcessThreadId() const;
  // Ends the child and everything in its process group and stops the run (exit code -1).
  void Kill();
  // Set once the program's run has ended, before the "end" line and OnDone.
  bool ProgramEnded() const { return FProgramEnded; }
  // The errno of a failed start, 0 otherwise.
  int StartError() const { return FStartError; }
  // True on the main thread while OnOutput or OnDone of this run is being called.
  bool InCallback() const { return FInCallback; }

 protected:
  void Execute() override;

 private:
  friend class TDosThreadCont;
  struct TPipes;
  void DoOutput(const std::string& Text, int Kind);
  void DoDone();
  void Deliver(const std::function<void()>& Callback);
  void RunLoop(TPipes& Pipes, TUtf8ToAnsiConverter& Converter);
  bool ReadPiece(int Fd, TUtf8ToAnsiConverter& Converter, bool& EndOfFile);
  void WriteInput(TPipes& Pipes, std::string& Pending);
  bool TryReap();
  void EndChild();

  std::string FProgram;
  std::vector<std::string> FArguments;
  std::string FCommandLine;
  TDosOutputEvent FOnOutput;
  TDosDoneEvent FOnDone;
  int FTaskKind = 0;
  int FShowWindow = 0;
  std::atomic<int> FThreadNumber{0};
  int FStartDelay = 0;
  void* FContainer = nullptr;
  std::atomic<bool> FProgramEnded{false};
  std::atomic<bool> FInCallback{false};
  std::atomic<int> FStartError{0};
  // Main thread only, also while the run is under way: called right after each callback has
  // returned (or raised), and whether the callbacks are no longer called at all.
  std::function<void()> FAfterCallback;
  bool FCallbacksDropped = false;

  // Guards the child's state against Kill from the main thread: a process group is signalled
  // only while its leader is not yet reaped, so the id cannot have been reused.
  mutable std::mutex FChildMutex;
  pid_t FPid = 0;
  bool FReaped = false;
  bool FKilled = false;
  int FExitCode = -1;

  std::mutex FInputMutex;
  std::string FInput;
  bool FCloseInput = false;
};

// Owns at most one run at a time and hands it the current task callbacks.
//
// Inside a callback of the current run (OnOutput or OnDone, or anything the main thread serves
// while one is being called) the run can be neither waited for nor freed, as its worker waits
// for the callback. There Run and Stop take effect once the callback has returned: the run is
// killed at once (its program, if still running), and once its last callback has been
// delivered it is freed and the new run, if any, started, from a call posted to the main thread
// or from the next WaitFor, whichever comes first. Until then GetThread() is the old run. This
// is how runs are chained from OnDone. Of several such calls in one callback the last decides;
// a Run or Stop made outside the callback before the new run has started replaces it. WaitFor
// raises std::logic_error there. Destroying the container there kills the run and drops its
// remaining callbacks.
class TDosThreadCont : public TTaskEventsI {
 public:
  TDosThreadCont() = default;
  ~TDosThreadCont() override;

  // Stops a run under way, then starts the program; returns the command line as shown.
  std::string Run(const std::string& Program, const std::vector<std::string>& Arguments,
                  int TaskKind, int ShowMode = 0);
  // Kills an unfinished run, waits for its end (serving the main thread) and frees it; a run
  // not yet started from a callback is dropped. 0, or -1 when that raised; 0 without a run.
  int Stop();
  // Waits for the current run's end, serving the main thread meanwhile; its exit code, or -1
  // without a run. A Stop served meanwhile makes it -1; a Run served meanwhile ends the awaited
  // run first, whose exit code is returned. A run asked for from a callback is started first and
  // is the one awaited.
  int WaitFor();
  TDosThread* GetThread() const { return FThread.get(); }

 private:
  bool InCallback() const { return FThread && FThread->InCallback(); }
  int Release();
  void AfterCallback();
  void Settle();

  // Shared so that a wait keeps its run alive while a Stop or Run served meanwhile drops it.
  std::shared_ptr<TDosThread> FThread;
  // A Run or Stop from inside a callback of FThread waits for the callback's end: FNext is the
  // run to start then, if any.
  bool FDeferred = false;
  std::shared_ptr<TDosThread> FNext;
  bool FSettlePosted = false;
  // Calls posted for later and the hooks of the runs reach the container only while it lives.
  std::shared_ptr<TDosThreadCont> FAlive{this, [](TDosThreadCont*) {}};
};

}  // namespace qor
