#pragma once

// The SSH job framework: connection parameters, the command lines of PuTTY's plink, pscp and
// putty, console runs in thread slots whose output is read line by line on the main thread, and
// the four file-transfer primitives. The terminal program runs through TExternalApp.
//
// Everything here is used from the main thread only; runs report through the main-thread
// service (MainThread()), which must be set before a job runs anything.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comm/ssh_parsers.h"
#include "foundation/console_runner.h"
#include "foundation/external_app.h"
#include "foundation/main_thread.h"

namespace qor {

class TSettings;
class TMainLinuxComClass;
class TMainLinuxComFileRWClass;

// Step codes: the task kind of a run and the step of a road it reports.
inline constexpr int cStepUpload = 1;
inline constexpr int cStepMD5Upload = 2;
inline constexpr int cStepDownload = 3;
inline constexpr int cStepMD5Download = 4;
inline constexpr int cStepApply = 6;
inline constexpr int cStepCmd = 7;
inline constexpr int cStepRemProgress = 8;
inline constexpr int cStepQuery = 9;
inline constexpr int cStepKeepalive = 10;
inline constexpr int cStepDone = 11;
inline constexpr int cStepOpen = 12;
inline constexpr int cStepSave = 13;
inline constexpr int cStepAskApply = 14;
inline constexpr int cStepExtract = 15;
inline constexpr int cStepPrepare = 16;
inline constexpr int cStepDownloadHttp = 17;
inline constexpr int cStepFirmwareResults = 18;

// Step states.
inline constexpr int cStateWaiting = 1;
inline constexpr int cStateRunning = 2;
inline constexpr int cStateDone = 3;
inline constexpr int cStateFailed = 4;
inline constexpr int cStateSkipped = 5;
inline constexpr int cStateFinal = 6;

// Output kind of a job's own message (kinds 1 and 2 are the runner's).
inline constexpr int cSshOutputMessage = 0;

// "Now" of the SSH layer (time stamps, markers, the keep-alive's run length). The main-thread
// service has no clock to ask, so tests that move the service's clock set this one alike.
using TSshClockFn = std::function<std::chrono::system_clock::time_point()>;
// Null restores the system clock; returns the clock it replaces.
TSshClockFn SetSshClock(TSshClockFn Clock);
std::chrono::system_clock::time_point SshNow();

// A timer on the main-thread service; stopped when destroyed.
class TSshTimer {
 public:
  TSshTimer() = default;
  ~TSshTimer() { Stop(); }
  TSshTimer(const TSshTimer&) = delete;
  TSshTimer& operator=(const TSshTimer&) = delete;

  // Restarts the timer with the interval and the call.
  void Start(int IntervalMs, bool Repeating, std::function<void()> Call);
  void Stop();
  bool Active() const { return FId != 0; }
  int Interval() const { return FInterval; }

 private:
  TMainThreadService* FService = nullptr;
  // Tells whether FService still exists: a session kept until the program's exit outlives it.
  std::shared_ptr<TMainThreadLink> FLink;
  TMainThreadService::TTimerId FId = 0;
  int FInterval = 0;
  uint64_t FGeneration = 0;
};

// The connection parameters. The password never goes on a command line: the tools read it from
// a file private to the user, written when asked for and removed with the parameters.
class TPuttyParams {
 public:
  TPuttyParams() = default;
  ~TPuttyParams();
  TPuttyParams(const TPuttyParams&) = delete;
  TPuttyParams& operator=(const TPuttyParams&) = delete;

  std::string Host;
  std::string User;
  std::string Password;
  std::string Session;

  // The file holding the current password (written when the password changed); empty when it
  // cannot be written.
  std::string PasswordFile();

 private:
  void RemovePasswordFile();
  std::string FPasswordFile;
  std::string FWrittenPassword;
};

// The checks a start link applies, for user and host from any source.
bool IsValidSshHost(std::string_view Host);
bool IsValidSshUser(std::string_view User);
// Why the SSH tools cannot take a password; empty when they can.
std::string WhyNoSshPassword(std::string_view Password);
// Empty, or absolute from letters, digits and "._/-" without "..": it enters remote shell
// commands.
bool IsValidRootPath(std::string_view RootPath);

// A program and its arguments; Error says why the run is refused instead.
struct TSshCommand {
  std::string Program;
  std::vector<std::string> Arguments;
  std::string Error;
};

// One run of a job: its output read line by line. Shared by the run's callbacks, so that
// whatever a callback starts still finds it.
struct TSshRun {
  TSshRun(int StepCode, std::string UserAtHost, TMainLinuxComClass* RunOwner)
      : Lines(0, std::move(UserAtHost)), Step(StepCode), Owner(RunOwner) {}
  TSshOutputLines Lines;
  // What the logs are given: whole lines.
  TSshLogText LogText;
  int Step;
  TMainLinuxComClass* Owner;
  TDosThread* Thread = nullptr;  // set from the run's first callback on
  int Number = 0;                // the runner's thread number
  bool Attached = true;          // cleared: whatever the run still delivers is dropped
  bool Ended = false;            // its done handler has run; the thread may be gone
  bool Aborted = false;          // the tool gave up at a prompt (it may still exit with 0)
  std::string Cause;             // the tool's last line that says why it failed (ToolCause)
  // When the tool was started: a delayed start may come long after it was asked for.
  std::chrono::system_clock::time_point Started = SshNow();
  // Types a text into the run's standard input while it runs.
  void Type(std::string_view Text) const;
  // The end of the run, once: the rest of its output, then its done handler.
  std::function<void(TDosThread* Thread, const std::string& Text, int ExitCode)> DeliverDone;
};
using TSshRunPtr = std::shared_ptr<TSshRun>;

struct TSshRunHandlers {
  // A piece of output as the runner delivered it (also the command line, kind 2).
  std::function<void(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text, int Kind)>
      Output;
  std::function<void(const TSshRunPtr& Run, const TSshLine& Line)> Line;
  std::function<void(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                     int ExitCode)>
      Done;
};

// A console-thread slot: at most one run, which a new run in the slot stops first.
class TSshSlot {
 public:
  TSshSlot() = default;
  // What the run still delivers while it is stopped is dropped: its owner is going away.
  ~TSshSlot();
  TSshSlot(const TSshSlot&) = delete;
  TSshSlot& operator=(const TSshSlot&) = delete;

  TDosThread* Thread() const { return FCont.GetThread(); }
  const TSshRunPtr& Run() const { return FRun; }
  // The slot holds a run (or one waiting for its start delay).
  bool Holds() const { return Thread() != nullptr || FDelay.Active(); }
  bool IsRunning() const;
  // Detaches the run's handlers and ends its program without waiting.
  void Abandon();

 private:
  friend class TMainLinuxComClass;
  TDosThreadCont FCont;
  TSshRunPtr FRun;
  TSshTimer FDelay;
};

using TSshOutputEvent = std::function<void(TDosThread* Thread, const std::string& Text,
                                           TMainLinuxComClass* Owner, int Kind)>;

// The base of every job.
class TMainLinuxComClass {
 public:
  // Null settings: AppSettings().
  explicit TMainLinuxComClass(TSettings* Settings = nullptr);
  virtual ~TMainLinuxComClass();
  TMainLinuxComClass(const TMainLinuxComClass&) = delete;
  TMainLinuxComClass& operator=(const TMainLinuxComClass&) = delete;

  TDosDoneEvent OnDone;
  TSshOutputEvent OnOutput;
  // Takes the place of OnDone where a listener needs the run (the SSH object over its jobs).
  std::function<void(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                     int ExitCode)>
      OnRunDone;
  // A run that was refused before it started (bad user, host, root path or password file).
  std::function<void(TMainLinuxComClass* Job, int Step, const std::string& Why)> OnRefused;

  const std::string& GetHost() const { return FParams->Host; }
  const std::string& GetUser() const { return FParams->User; }
  const std::string& GetPassword() const { return FParams->Password; }
  const std::string& GetSession() const { return FParams->Session; }
  std::string GetUserAtHost() const;
  void SetUser(std::string User) { FParams->User = std::move(User); }
  void SetPassword(std::string Password) { FParams->Password = std::move(Password); }
  void SetSession(std::string Session) { FParams->Session = std::move(Session); }
  // "host" sets the host; "user@host" sets both; more "@" change nothing.
  void SetHost(std::string_view Text);
  // Another parameters object (not owned); null returns to the job's own.
  void SetParams(TPuttyParams* Params);
  TPuttyParams& Params() const { return *FParams; }
  void SetSettings(TSettings* Settings);
  TSettings* GetSettings() const { return FSettings; }
  // --root-path of the command line; empty without settings.
  std::string GetRootPath() const;
  std::string DevicePath(std::string_view Path) const;

  // "-pwfile <file>" for a password that is not blank, else nothing; Error set when the file
  // cannot be written.
  std::vector<std::string> PasswordOption(std::string* Error = nullptr) const;
  // "-load <session>" for a session name that is not blank, else nothing.
  std::vector<std::string> SessionOption() const;

  const std::string& ProcessTag() const { return FProcessTag; }
  const std::string& FolderRW() const { return FFolderRW; }
  const std::string& FolderSave() const { return FFolderSave; }
  const std::string& FolderOpen() const { return FFolderOpen; }

  // plink -v -t user@host Command: the command gets a terminal, so it ends with the session.
  TSshCommand PlinkCommand(const std::string& Command) const;
  // plink -v user@host Command, without a terminal: for a command that runs to its end, whose
  // own exit status is the run's. With a terminal sshd may report a command that ended as one
  // killed by a hang-up, and plink then fails although the command did its work.
  TSshCommand PlainCommand(const std::string& Command) const;

  // Stops the slot's run, then starts the command there; the command line as shown, empty when
  // the run was refused. Handlers left empty are the job's own virtuals.
  std::string RunTool(TSshSlot& Slot, const TSshCommand& Command, int Step,
                      TSshRunHandlers Handlers = {}, int ShowMode = 0);
  // The same, started after DelayMs (hidden).
  std::string RunToolDelayed(TSshSlot& Slot, const TSshCommand& Command, int DelayMs, int Step,
                             TSshRunHandlers Handlers = {});
  // Stops the slot's run; its last output and its done (-1) are delivered before this returns.
  int StopThread(TSshSlot& Slot);
  bool OwnsThread(const TDosThread* Thread) const;
  // Detaches every run of the job and ends its program, without waiting.
  void AbandonRuns();

  // A message of the job (kind 0) through DoThreadOutput, when someone listens.
  void Log(const std::string& Text);
  void EmitOutput(const std::string& Text);

 protected:
  // CR LF line ends, the password masked in the command line, then OnOutput.
  virtual void DoThreadOutput(TDosThread* Thread, const std::string& Text, int Kind);
  virtual void DoThreadLine(const TSshRunPtr& Run, const TSshLine& Line);
  virtual void DoThreadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                            int ExitCode);
  virtual void RunRefused(int Step, const std::string& Why);
  // Slots whose threads count as this job's.
  void AddSlot(TSshSlot& Slot) { FSlots.push_back(&Slot); }
  std::string NormalizeOutput(const std::string& Text, int Kind) const;
  // Why the connection parameters cannot be used on a command line; empty when they can.
  std::string CheckConnection() const;

 private:
  void StartRun(TSshSlot& Slot, const TSshCommand& Command, int Step, TSshRunHandlers Handlers,
                int ShowMode);

  TSettings* FSettings;
  TPuttyParams FOwnParams;
  TPuttyParams* FParams = &FOwnParams;
  std::string FProcessTag;
  std::string FFolderRW;
  std::string FFolderSave;
  std::string FFolderOpen;
  std::vector<TSshSlot*> FSlots;
};

// A job that moves one file.
class TMainLinuxComFileRWClass : public TMainLinuxComClass {
 public:
  explicit TMainLinuxComFileRWClass(TSettings* Settings = nullptr);
  ~TMainLinuxComFileRWClass() override;

  // Set by the output parser; 1 once the remote check passed.
  uint8_t MD5OK = 0;
  std::string LocalFile;
  std::string RemoteFile;
  // Every download and configuration upload is followed by a remote MD5 check.
  uint8_t Verify = 1;
  // Where lines of this job's runs go; the SSH object takes them over (RouteJobEvents).
  std::function<void(const TSshRunPtr& Run, const TSshLine& Line)> OnLine;

  std::string Download(const std::string& Local, const std::string& Remote);
  std::string Upload(const std::string& Local, const std::string& Remote);
  std::string CheckRemoteMD5(const std::string& Local, const std::string& Remote, int Step);
  std::string MoveAndFlag(const std::string& Path, const std::string& Flag);
  // Lower-case MD5 of the file; empty when it cannot be read.
  static std::string LocalMD5(const std::string& FileName);

  void StopThreads();
  int RunningCount() const;
  bool IsBusy() const { return RunningCount() > 0; }

  virtual void ActivateOnDevice() {}

  TSshSlot& ActivateSlot() { return FActivate; }
  TSshSlot& VerifySlot() { return FVerify; }
  TSshSlot& UploadSlot() { return FUpload; }
  TSshSlot& DownloadSlot() { return FDownload; }

  // PlainCommand for a command on device paths; refused for a bad --root-path.
  TSshCommand DeviceCommand(const std::string& Command) const;
  // Why a command on device paths cannot run; empty when it can.
  std::string DeviceCommandError() const;

 protected:
  void DoThreadLine(const TSshRunPtr& Run, const TSshLine& Line) override;
  virtual void DownloadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                            int ExitCode);
  virtual void UploadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                          int ExitCode);

 private:
  TSshCommand PscpCommand(const std::string& From, const std::string& To) const;

  TSshSlot FActivate;
  TSshSlot FVerify;
  TSshSlot FUpload;
  TSshSlot FDownload;
};

}  // namespace qor
