#pragma once

// The SSH object with its jobs and roads, and the process-wide session: a plink run that echoes
// a marker while monitoring is on, a watchdog on its answers, the host-key questions it holds
// for the user, and the device query run once per keep-alive run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/ssh_conf.h"
#include "comm/ssh_firmware.h"
#include "comm/ssh_jobs.h"
#include "foundation/device_info.h"

namespace qor {

class TXDevKeepalive : public TMainLinuxComClass {
 public:
  explicit TXDevKeepalive(TSettings* Settings = nullptr);
  ~TXDevKeepalive() override;

  static constexpr int cStartDelayMs = 200;
  static constexpr int cRetryMs = 11000;
  static constexpr int cShortRunSeconds = 10;
  static constexpr int cHoldPollMs = 1000;

  void Start() { Restart(); }
  void Restart();
  void Stop();
  // Types the answer and CR into the current run.
  void SendAnswer(const std::string& Text);

  uint8_t Running = 0;
  std::string Marker;
  std::chrono::system_clock::time_point LastAlive{};
  std::chrono::system_clock::time_point StartTime{};  // the epoch while stopped
  int AliveThread = 0;
  std::string AnswerText;
  // Set by a user interface while it asks the question: the answer waits.
  uint8_t Hold = 0;
  // 0 no question, 1 a key not yet cached, 2 a changed key.
  uint8_t PromptKind = 0;
  std::string Fingerprint;
  // The device refused the password, or plink asked for one: no run gets further until the
  // password is mended. Cleared when the device answers.
  uint8_t LoginRefused = 0;

  TSshOutputEvent OnAlive;
  TSshOutputEvent OnHostKey;
  TSshOutputEvent OnFatalError;

  // While nobody watches: what keeps the device from answering, as told; empty once it answers.
  const std::string& UnattendedReason() const { return FUnattendedReason; }
  // "user@host port N" once plink has said which port it connects to, else "user@host": the
  // port comes from PuTTY's session, not from the program.
  std::string Endpoint() const;
  bool RetryPending() const { return FRetryTimer.Active(); }
  bool AnswerPending() const { return FAnswerTimer.Active(); }
  TDosThread* CurrentThread() const { return FSlots[FSlotIndex].Thread(); }

 protected:
  void RunRefused(int Step, const std::string& Why) override;

 private:
  void ThreadLine(const TSshRunPtr& Run, const TSshLine& Line);
  void ThreadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text, int ExitCode);
  void Alive(TDosThread* Thread, const std::string& Text);
  void PromptStoreKey() { Prompt(1); }
  void PromptUpdateKey() { Prompt(2); }
  void Prompt(uint8_t Kind);
  void AnswerTimerTick();
  void RetryTimerTick();
  void TypeAnswer(const std::string& Text);
  // While nobody watches: what stops the connection (Reason, then Tail), told once until the
  // device answers.
  void TellUnattended(std::string_view Caption, const std::string& Reason,
                      std::string_view Tail = {});

  TSshSlot FSlots[2];
  std::string FPort;  // as plink last said it connects
  std::string FToldUnattended;
  std::string FUnattendedReason;
  int FSlotIndex = 0;
  TSshTimer FRetryTimer;
  TSshTimer FAnswerTimer;
};

class TXDevQuery : public TMainLinuxComClass {
 public:
  explicit TXDevQuery(TSettings* Settings = nullptr);
  ~TXDevQuery() override;

  void Run();
  void Stop();
  // The result list holds a value for "QueryDone".
  bool IsDone() const;
  // Why the query is not done, for a reader who sees only that line.
  std::string WhyNotDone() const;
  const std::vector<std::string>& GetResults() const { return FResults; }
  const std::vector<std::string>& GetRawLines() const { return FRaw; }
  std::string BuildScript() const;
  void AddText(const std::string& Text);
  void AddLine(const std::string& Line);

  TLinuxDeviceInfo& Info() { return FInfo; }
  // "user@host" of the identification (the status frame shows it).
  const std::string& ConnectionText() const { return FConnectionText; }
  void SetConnectionText(std::string Text) { FConnectionText = std::move(Text); }

  std::function<void(TDosThread* Thread, const std::string& Text, int ExitCode)> OnResult;
  void SetOnResult(std::function<void(TDosThread*, const std::string&, int)> Handler) {
    OnResult = std::move(Handler);
  }
  std::function<void(TXDevQuery* Sender)> OnQueryStart;
  std::string Marker;

 private:
  void ThreadLine(const TSshRunPtr& Run, const TSshLine& Line);
  void ThreadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text, int ExitCode);

  TSshSlot FSlot;
  bool FStarted = false;
  int FExitCode = 0;  // of the last run that ended
  bool FEnded = false;
  std::vector<std::string> FRaw;
  std::vector<std::string> FResults;
  int FDepth = 0;
  TLinuxDeviceInfo FInfo;
  std::string FConnectionText;
};

// The SSH object: owns every job and gives them one set of connection parameters.
class TPuttySSHCom : public TMainLinuxComFileRWClass {
 public:
  explicit TPuttySSHCom(TSettings* Settings = nullptr);
  ~TPuttySSHCom() override;

  virtual void CancelTransfers();
  virtual void StopAll();
  virtual void ResetConnection();

  void LoadConnectionParams();
  void RouteJobEvents();
  // Before the listeners go away: no event of the object or its jobs reaches them any more.
  void DetachEvents();

  std::string SendReboot();
  std::string SendReset(int Kind);
  std::string TestConnection();
  std::string OpenTerminal();
  // The terminal program on the device's "passwd", which asks the user for the new password.
  std::string ChangePassword();
  static constexpr const char* cPasswdCommand = "passwd || echo Press any key to exit && read";
  void StartPutty();

  TKXPLogs& Logs() { return *FLogs; }
  TKXPLinuxConf& Archive() { return *FArchive; }
  TXDevBinConf& Binary() { return *FBinary; }
  TXDevUpgrade& Firmware() { return *FFirmware; }
  TXDevKeepalive& Keepalive() { return *FKeepalive; }
  TXDevQuery& Query() { return *FQuery; }
  TExternalApp& Runner() { return *FRunner; }
  TSshSlot& TerminalSlot() { return FTerminal; }

 protected:
  // The four jobs whose runs are roads the user watches.
  std::vector<TMainLinuxComFileRWClass*> TransferJobs() const;
  // A run of a transfer job was refused before it started.
  virtual void JobRefused(int Step, const std::string& Why);
  // A step a job reports without a console run (the firmware's download and unpack).
  virtual void JobStep(int Step, int State, const std::string& Text);
  void StopTransferJobs();

  std::unique_ptr<TKXPLogs> FLogs;
  std::unique_ptr<TKXPLinuxConf> FArchive;
  std::unique_ptr<TXDevBinConf> FBinary;
  std::unique_ptr<TXDevUpgrade> FFirmware;
  std::unique_ptr<TXDevKeepalive> FKeepalive;
  std::unique_ptr<TXDevQuery> FQuery;
  std::unique_ptr<TExternalApp> FRunner;
  TSshSlot FTerminal;
};

class TPuttySSHComX : public TPuttySSHCom {
 public:
  explicit TPuttySSHComX(TSettings* Settings = nullptr);
  ~TPuttySSHComX() override;

  static constexpr int cReloadMs = 1000;

  std::function<void(TPuttySSHComX* Sender, int Step, const std::string& Text, int State)> OnStep;
  std::function<void(TPuttySSHComX* Sender, const std::string& FileName, bool& Reload, bool& Ok)>
      OnOpenFile;
  std::function<void(TMainLinuxComFileRWClass* Job, bool& Apply)> OnAskApply;
  std::function<void(TPuttySSHComX* Sender, int Kind, bool& GoOn)> OnBeforeTransfer;

  uint8_t AutoApply = 0;
  // The host-key fingerprint last seen in a tool's output.
  std::string Fingerprint;
  // 1: the archive job carries the configuration, 0: the binary job.
  uint8_t TarXzMode = 1;
  // The local file of a configuration transfer, set by the before-transfer listener.
  std::string ConfLocalFile;

  void CancelTransfers() override;
  void ReportStep(int Step, int State, const std::string& Text = {});
  void ReportCurrentStep(int State, const std::string& Text = {});
  int CurrentStep() const { return FCurrentStep; }
  bool BeforeTransfer(int Kind);
  bool OpenLocalFile(const std::string& FileName, bool& Reload);
  bool AskApply(TMainLinuxComFileRWClass* Job);
  bool ReloadPending() const { return FReloadTimer.Active(); }
  // A configuration transfer is on its way: the archive or the binary job runs, or a read
  // waits for its reload, which starts nothing for a second.
  bool ConfigurationBusy() const {
    return FArchive->IsBusy() || FBinary->IsBusy() || ReloadPending();
  }

  void ReadConfiguration();
  void WriteConfiguration();
  // The log road: the before-transfer event (kind 5), then the log job's request.
  void GetLogs();
  // The firmware job's HTTP download as step 17.
  void HttpProgress(TKXDownloader& Sender);
  void ReadTarXz();
  void ReadBin();
  void WriteTarXz();
  void WriteBin();

 protected:
  void DoThreadOutput(TDosThread* Thread, const std::string& Text, int Kind) override;
  void DoThreadLine(const TSshRunPtr& Run, const TSshLine& Line) override;
  void DoThreadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                    int ExitCode) override;
  void JobRefused(int Step, const std::string& Why) override;
  void JobStep(int Step, int State, const std::string& Text) override;

 private:
  bool ParsePromptLine(const TSshRunPtr& Run, const TSshLine& Line);
  void ParseToolLine(int Step, const TSshLine& Line);
  bool OpenDownloaded(TMainLinuxComFileRWClass* Job);
  void AskHostKey(const TSshRunPtr& Run, int Kind);
  TMainLinuxComFileRWClass* JobOf(const TSshRunPtr& Run) const;
  void Read(TSSHLinuxConfRWClass& Job, int Kind, const char* Message);
  void Write(TSSHLinuxConfRWClass& Job, int Kind, const char* Message);

  TSshTimer FReloadTimer;
  int FCurrentStep = 0;
};

// The process-wide session.
class TSSHCom : public TPuttySSHComX {
 public:
  explicit TSSHCom(TSettings* Settings = nullptr);
  ~TSSHCom() override;

  static TSSHCom& Instance();
  // The process-wide object when it was made, else null: made early it would miss the settings.
  static TSSHCom* Existing();
  // The device takes a setup above version 3 as the tar.xz snapshot, an older one as the BIN
  // image.
  static uint8_t TarXzModeFor(int SetupVersion) { return SetupVersion > 3 ? 1 : 0; }
  // Frees the process-wide object (the program does so while its main loop still runs).
  static void FreeInstance();

  static constexpr int cWatchdogMs = 160000;

  // 0 disabled, 1 connected, 2 error, 3 host key, 4 time-out, 5 disconnected.
  int State = 0;
  uint8_t Enabled = 0;
  std::function<void(TSSHCom* Sender)> OnStateChange;

  void SetEnabled(bool On);
  // Why the device query has not completed: what the connection or the query last showed.
  std::string WhyNoAnswer() const;
  void StopAll() override;
  void ResetConnection() override;
  void SetState(int NewState);
  bool WatchdogActive() const { return FWatchdog.Active(); }

 private:
  void NotifyStateChange();
  void WatchdogTimer();
  void KeepaliveAlive();
  void KeepaliveHostKey();
  void KeepaliveFatal();

  TSshTimer FWatchdog;
};

}  // namespace qor
