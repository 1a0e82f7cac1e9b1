// The SSH object: its jobs, its plain device commands, the output parser of the roads and the
// configuration roads.

#include <fmt/format.h>

#include <utility>

#include "comm/ssh_session.h"
#include "foundation/display_values.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/host_key_questions.h"
#include "foundation/settings.h"

namespace qor {

// The six jobs are built first, and each then gets the address of this object's one Params(), so
// that object must stay in place as long as the jobs do. The job events are not wired here: a
// derived class calls RouteJobEvents once it wants them.
TPuttySSHCom::TPuttySSHCom(TSettings* Settings)
    : TMainLinuxComFileRWClass(Settings),
      FLogs(std::make_unique<TKXPLogs>(GetSettings())),
      FArchive(std::make_unique<TKXPLinuxConf>(GetSettings())),
      FBinary(std::make_unique<TXDevBinConf>(GetSettings())),
      FFirmware(std::make_unique<TXDevUpgrade>(GetSettings())),
      FKeepalive(std::make_unique<TXDevKeepalive>(GetSettings())),
      FQuery(std::make_unique<TXDevQuery>(GetSettings())) {
  for (TMainLinuxComClass* job : std::initializer_list<TMainLinuxComClass*>{
           FLogs.get(), FArchive.get(), FBinary.get(), FFirmware.get(), FKeepalive.get(),
           FQuery.get()}) {
    job->SetParams(&Params());
  }
  SetSession({});
  LoadConnectionParams();
  FRunner = std::make_unique<TExternalApp>();
  // OpenTerminal and ChangePassword both run in this slot.
  AddSlot(FTerminal);
}

// The order matters: the job callbacks hold a plain pointer to this object, so its own runs and
// those of all six jobs are abandoned before any member goes. The program started by StartPutty is
// ended last.
TPuttySSHCom::~TPuttySSHCom() {
  // Nothing a run still delivers may reach a job that is already gone.
  AbandonRuns();
  for (TMainLinuxComClass* job : std::initializer_list<TMainLinuxComClass*>{
           FLogs.get(), FArchive.get(), FBinary.get(), FFirmware.get(), FKeepalive.get(),
           FQuery.get()}) {
    job->AbandonRuns();
  }
  // The terminal belongs to the session: it ends with it.
  FRunner->Terminate();
  FRunner.reset();
}

// The four jobs that move files. Keepalive and query are left out, so their runs are neither
// routed into the step reports nor found by JobOf.
std::vector<TMainLinuxComFileRWClass*> TPuttySSHCom::TransferJobs() const {
  return {FArchive.get(), FBinary.get(), FLogs.get(), FFirmware.get()};
}

// Without settings or command line parameters the connection stays as it was.
void TPuttySSHCom::LoadConnectionParams() {
  if (!GetSettings() || !GetSettings()->CLIparams) return;
  const TQor_CLIparams& cli = *GetSettings()->CLIparams;
  SetPassword(cli.ssh_pw);
  SetUser(cli.ssh_user);
  SetHost(cli.ssh_ip);
}

// The lambdas call virtual methods, so the events of a job land in the overrides of the derived
// class. Each callback keeps a bare pointer to this object, which is why the destructor abandons
// the jobs' runs.
void TPuttySSHCom::RouteJobEvents() {
  for (TMainLinuxComFileRWClass* job : TransferJobs()) {
    job->OnOutput = [this](TDosThread* thread, const std::string& text, TMainLinuxComClass*,
                           int kind) { DoThreadOutput(thread, text, kind); };
    job->OnRunDone = [this](const TSshRunPtr& run, TDosThread* thread, const std::string& text,
                            int code) { DoThreadDone(run, thread, text, code); };
    job->OnLine = [this](const TSshRunPtr& run, const TSshLine& line) { DoThreadLine(run, line); };
    job->OnRefused = [this](TMainLinuxComClass*, int step, const std::string& why) {
      JobRefused(step, why);
    };
  }
  FFirmware->OnJobStep = [this](int step, int state, const std::string& text) {
    JobStep(step, state, text);
  };
}

void TPuttySSHCom::JobStep(int /*Step*/, int /*State*/, const std::string& /*Text*/) {}

void TPuttySSHCom::JobRefused(int /*Step*/, const std::string& Why) {
  Log(Why);
}

// Drops the outside listeners and also OnRunDone, which RouteJobEvents had set. From then on a
// finished job run no longer reaches DoThreadDone and starts no follow-up step until the routing
// is made again.
void TPuttySSHCom::DetachEvents() {
  OnOutput = nullptr;
  OnDone = nullptr;
  for (TMainLinuxComClass* job : std::initializer_list<TMainLinuxComClass*>{
           FLogs.get(), FArchive.get(), FBinary.get(), FFirmware.get(), FKeepalive.get(),
           FQuery.get()}) {
    job->OnOutput = nullptr;
    job->OnDone = nullptr;
    job->OnRunDone = nullptr;
  }
  FFirmware->OnUpgradeStart = nullptr;
  FKeepalive->OnAlive = nullptr;
  FKeepalive->OnHostKey = nullptr;
}

void TPuttySSHCom::StopTransferJobs() {
  FLogs->Stop();
  FArchive->StopThreads();
  FBinary->StopThreads();
  FFirmware->Stop();
}

// Stops the file transfers and this object's own threads; keepalive and query go on, unlike in
// StopAll.
void TPuttySSHCom::CancelTransfers() {
  StopTransferJobs();
  StopThreads();
}

void TPuttySSHCom::StopAll() {
  StopTransferJobs();
  FKeepalive->Stop();
  FQuery->Stop();
}

// For use after the connection data changed. The query's info is emptied by loading no lines, and
// its listener is called with a null thread, no text and code 0, so it has to accept a null
// thread. Stopping before starting makes the keepalive begin anew.
void TPuttySSHCom::ResetConnection() {
  FQuery->SetConnectionText(GetUserAtHost());
  FQuery->Info().LoadFromLines({});
  if (FQuery->OnResult) FQuery->OnResult(nullptr, {}, 0);
  FKeepalive->Stop();
  FKeepalive->Start();
}

std::string TPuttySSHCom::SendReboot() {
  return RunTool(VerifySlot(),
                 DeviceCommand(fmt::format("touch {}/var/local/sorvo/reboot", GetRootPath())),
                 cStepCmd);
}

// Kind 2 sets the flag file reset_2 and 3 sets clear_setup; any other value, 0 included, falls
// back to reset_1. The device gets nothing but the touched file.
std::string TPuttySSHCom::SendReset(int Kind) {
  const char* flag = Kind == 2 ? "reset_2" : Kind == 3 ? "clear_setup" : "reset_1";
  return RunTool(VerifySlot(),
                 DeviceCommand(fmt::format("touch {}/var/local/sorvo/{}", GetRootPath(), flag)),
                 cStepCmd);
}

// The remote shell is told to end with status 77, which differs from the 0 of a plain success. A
// listener must therefore not take a nonzero code here for a failed connection.
std::string TPuttySSHCom::TestConnection() {
  return RunTool(VerifySlot(), PlainCommand("exit 77"), cStepCmd);
}

// Errors are gathered in cmd.Error instead of returning early, and RunTool gets the command
// together with that text. The handlers do nothing, so the terminal's output, lines and end
// trigger no step reports or host key questions here.
std::string TPuttySSHCom::OpenTerminal() {
  TSshCommand cmd;
  cmd.Program = GetSettings() ? GetSettings()->PuttyPath : std::string();
  cmd.Error = CheckConnection();
  if (cmd.Error.empty() && cmd.Program.empty()) cmd.Error = "putty was not found";
  // PasswordOption may write an error only while there is none yet; with the null pointer the
  // first cause found stays the one reported.
  cmd.Arguments = PasswordOption(cmd.Error.empty() ? &cmd.Error : nullptr);
  cmd.Arguments.push_back(GetUserAtHost());
  TSshRunHandlers none;
  none.Output = [](const TSshRunPtr&, TDosThread*, const std::string&, int) {};
  none.Line = [](const TSshRunPtr&, const TSshLine&) {};
  none.Done = [](const TSshRunPtr&, TDosThread*, const std::string&, int) {};
  return RunTool(FTerminal, cmd, 0, std::move(none), 1);
}

// Works like OpenTerminal, but PuTTY runs a command on the device instead of opening a login
// shell. The user types the passwords in that terminal, so none passes through this method.
std::string TPuttySSHCom::ChangePassword() {
  TSshCommand cmd;
  cmd.Program = GetSettings() ? GetSettings()->PuttyPath : std::string();
  cmd.Error = CheckConnection();
  if (cmd.Error.empty() && cmd.Program.empty()) cmd.Error = "putty was not found";
  cmd.Arguments = PasswordOption(cmd.Error.empty() ? &cmd.Error : nullptr);
  // The remote command comes from a file of ours: no shell on this side builds it.
  const std::string folder = GetAppTempFolder();
  const std::string script = folder + "passwd-command";
  // The file is written only while no error is set. An empty folder counts as a failure, since the
  // bare name would otherwise land in the current directory.
  if (cmd.Error.empty() &&
      (folder.empty() || !WriteFileAtomically(script, std::string(cPasswdCommand) + "\n", true))) {
    cmd.Error = "The command file for the terminal could not be written";
  }
  // PuTTY reads the remote command from the file after -m, so the script path must follow it
  // directly. -t forces a pseudo-terminal, which an interactive command needs and which a remote
  // command does not get by default.
  for (std::string item : {std::string("-t"), std::string("-m"), script, GetUserAtHost()}) {
    cmd.Arguments.push_back(std::move(item));
  }
  TSshRunHandlers none;
  none.Output = [](const TSshRunPtr&, TDosThread*, const std::string&, int) {};
  none.Line = [](const TSshRunPtr&, const TSshLine&) {};
  none.Done = [](const TSshRunPtr&, TDosThread*, const std::string&, int) {};
  return RunTool(FTerminal, cmd, 0, std::move(none), 1);
}

// Opens PuTTY without arguments, apart from the session's slots. While that window is open another
// call does nothing.
void TPuttySSHCom::StartPutty() {
  if (FRunner->IsRunning()) return;
  const std::string program = GetSettings() ? GetSettings()->PuttyPath : std::string();
  FRunner->Execute(program, {}, 1);
}

// ---------------------------------------------------------------------------------------------

TPuttySSHComX::TPuttySSHComX(TSettings* Settings) : TPuttySSHCom(Settings) {
  // The defaults are the tar.xz road and a question before a written configuration is applied.
  TarXzMode = 1;
  AutoApply = 0;
  RouteJobEvents();
  FFirmware->OnHttpProgress = [this](TKXDownloader& sender) { HttpProgress(sender); };
}

void TPuttySSHComX::JobStep(int Step, int State, const std::string& Text) {
  ReportStep(Step, State, Text);
}

// A download error fails the step and ends the report. Otherwise the text has the form "done of
// total", with "?" as the total when WorkCountMax is negative.
void TPuttySSHComX::HttpProgress(TKXDownloader& Sender) {
  const TKXDownloadUrlThreadState& state = Sender.State();
  if (!state.ErrorMessage.empty()) {
    ReportStep(cStepDownloadHttp, cStateFailed, ShortDownloadError(state.ErrorMessage));
    return;
  }
  // A server that announced no size leaves the total open.
  const std::string total =
      state.WorkCountMax < 0 ? std::string("?") : FormatByteSize(0, state.WorkCountMax);
  ReportStep(cStepDownloadHttp, cStateRunning,
             fmt::format("{} of {}", FormatByteSize(0, state.WorkCount), total));
}

void TPuttySSHComX::GetLogs() {
  // The road runs whatever the listener answers.
  BeforeTransfer(5);
  Log("log read");
  FLogs->GetLogs();
}

TPuttySSHComX::~TPuttySSHComX() {
  FReloadTimer.Stop();
}

// The timer is stopped first, or a reload waiting in it would start a new read after the cancel.
void TPuttySSHComX::CancelTransfers() {
  FReloadTimer.Stop();
  Log("CancelRW");
  TPuttySSHCom::CancelTransfers();
}

// The step is remembered even without a listener, because ReportCurrentStep later attaches prompts
// and tool failures to it.
void TPuttySSHComX::ReportStep(int Step, int State, const std::string& Text) {
  FCurrentStep = Step;
  if (OnStep) OnStep(this, Step, Text, State);
}

void TPuttySSHComX::ReportCurrentStep(int State, const std::string& Text) {
  ReportStep(FCurrentStep, State, Text);
}

// With no listener the answer is yes. Only the write roads heed a no; reads and the log road go on
// regardless. The kinds are 1 bin read, 2 bin write, 3 tar.xz read, 4 tar.xz write and 5 logs.
bool TPuttySSHComX::BeforeTransfer(int Kind) {
  bool goOn = true;
  if (OnBeforeTransfer) OnBeforeTransfer(this, Kind, goOn);
  return goOn;
}

bool TPuttySSHComX::OpenLocalFile(const std::string& FileName, bool& Reload) {
  bool ok = false;
  if (OnOpenFile) OnOpenFile(this, FileName, Reload, ok);
  return ok;
}

// With AutoApply set nobody is asked and the answer is yes. Without it the answer starts as no, so
// a missing listener ends in "Cancel" and the uploaded file is not activated. On yes the apply
// step is already reported as running, and the caller must then call ActivateOnDevice.
bool TPuttySSHComX::AskApply(TMainLinuxComFileRWClass* Job) {
  bool apply = AutoApply != 0;
  ReportStep(cStepAskApply, cStateRunning);
  if (!AutoApply && OnAskApply) OnAskApply(Job, apply);
  ReportStep(cStepAskApply, cStateDone);
  if (apply) {
    ReportStep(cStepAskApply, cStateDone, "Continue");
    ReportStep(cStepApply, cStateRunning);
    return true;
  }
  ReportStep(cStepAskApply, cStateFailed, "Cancel");
  return false;
}

void TPuttySSHComX::DoThreadOutput(TDosThread* Thread, const std::string& Text, int Kind) {
  if (OnOutput) OnOutput(Thread, NormalizeOutput(Text, Kind), this, Kind);
}

// Null for an empty run and for runs that belong to no transfer job, such as SendReboot's. Such
// runs get no step reports by owner.
TMainLinuxComFileRWClass* TPuttySSHComX::JobOf(const TSshRunPtr& Run) const {
  if (!Run) return nullptr;
  for (TMainLinuxComFileRWClass* job : TransferJobs()) {
    if (Run->Owner == job) return job;
  }
  return nullptr;
}

// A fingerprint line is only stored, for the key prompt that comes after it. Prompts are handled
// before the owner is looked up, so a plain device command can raise the host key question too.
void TPuttySSHComX::DoThreadLine(const TSshRunPtr& Run, const TSshLine& Line) {
  if (Line.Kind == TSshLineKind::Fingerprint) {
    Fingerprint = Line.Text;
    return;
  }
  if (ParsePromptLine(Run, Line)) return;
  TMainLinuxComFileRWClass* job = JobOf(Run);
  if (!job) return;
  // This also makes the run's step the current one, so a failure text in the same line is reported
  // against it.
  if (job == FFirmware.get()) ReportStep(Run->Step, cStateRunning);
  ParseToolLine(Run->Step, Line);
}

bool TPuttySSHComX::ParsePromptLine(const TSshRunPtr& Run, const TSshLine& Line) {
  switch (Line.Kind) {
    case TSshLineKind::StoreKeyPrompt:
      if (Run->Thread) AskHostKey(Run, cHostKeyNew);
      return true;
    case TSshLineKind::UpdateKeyPrompt:
      if (Run->Thread) AskHostKey(Run, cHostKeyChanged);
      return true;
    case TSshLineKind::PasswordPrompt:
      ReportCurrentStep(cStateFailed, "Wrong password or username?");
      return true;
    case TSshLineKind::LoginPrompt:
      ReportCurrentStep(cStateFailed, "Wrong username?");
      return true;
    default:
      return false;
  }
}

void TPuttySSHComX::AskHostKey(const TSshRunPtr& Run, int Kind) {
  // The run or this object may be gone when the answer comes.
  const std::weak_ptr<TSshRun> weak = Run;
  // The qualifier is needed: this method hides the free function of the same name. The carriage
  // return stands for the Enter key that ends the answer at the prompt.
  qor::AskHostKey(
      Kind, Fingerprint,
      [weak](const std::string& answer) {
        if (const TSshRunPtr run = weak.lock()) run->Type(answer + "\r");
      },
      GetUserAtHost());
}

// Turns one classified tool line into step reports. It starts no further step; that waits for the
// exit code in DoThreadDone, which reads the MD5OK set here.
void TPuttySSHComX::ParseToolLine(int Step, const TSshLine& Line) {
  if (Line.Kind != TSshLineKind::Line) return;
  using K = TSshToolLineKind;
  const TSshToolLine tool = ClassifyToolLine(Line.Text);
  const bool md5Step = Step == cStepMD5Upload || Step == cStepMD5Download;
  // The result goes to all three jobs, not just the one that is running. DoThreadDone looks at it
  // only when an md5 step ends.
  auto setMD5 = [this](uint8_t value) {
    FArchive->MD5OK = value;
    FBinary->MD5OK = value;
    FLogs->MD5OK = value;
  };
  // The ranges compare step numbers, so they depend on the order of the cStep constants; a step
  // inserted between them changes which steps report the connection.
  auto connecting = [Step] {
    return (Step >= cStepUpload && Step <= cStepMD5Download) ||
           (Step >= cStepApply && Step <= cStepRemProgress) || Step == cStepPrepare;
  };
  switch (tool.Kind) {
    case K::Md5Ok:
      setMD5(1);
      if (md5Step) ReportStep(Step, cStateRunning, "md5sum ok");
      break;
    case K::Md5Error:
      setMD5(0);
      if (md5Step) ReportStep(Step, cStateFailed, "md5sum error");
      break;
    // A device without md5sum counts as a match, or the transfer could not go on there.
    case K::Md5NA:
      setMD5(1);
      if (md5Step) ReportStep(Step, cStateRunning, "md5sum not available");
      break;
    case K::Connecting:
      if (connecting()) ReportStep(Step, cStateRunning, "Connecting..");
      break;
    case K::Connected:
      if (connecting()) ReportStep(Step, cStateRunning, "Connected");
      break;
    case K::TransferEnded:
      if (Step == cStepUpload || Step == cStepDownload) ReportStep(Step, cStateRunning, "Done");
      break;
    case K::Closed:
      // A closed connection does not yet prove that applying worked, so the step stays running
      // until the exit code arrives.
      if (Step == cStepApply) {
        ReportStep(cStepApply, cStateRunning);
      } else if (connecting()) {
        ReportStep(Step, cStateDone);
      }
      break;
    case K::Packed:
      if (Step == cStepRemProgress) {
        ReportStep(cStepRemProgress, cStateRunning, fmt::format("Packed {}K", tool.Text));
      }
      break;
    case K::Failed:
      ReportCurrentStep(cStateFailed, tool.Text);
      break;
    case K::WrongPassword:
      ReportCurrentStep(cStateFailed, "Wrong password or username?");
      break;
    case K::Progress:
      ReportStep(Step, cStateRunning, tool.Text);
      break;
    case K::Aborted:
    case K::None:
      break;
  }
}

// Carries the roads forward: a run's exit code decides whether the next step starts. With Verify
// on, an archive upload ending with 0 is only marked done; the md5 run then ends with 0, and if
// MD5OK is 1 the user is asked and the job activated. A mismatch stops there, as the "md5sum
// error" line has already failed the step.
void TPuttySSHComX::DoThreadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                                 int ExitCode) {
  if (OnDone) OnDone(Thread, Text, ExitCode);
  const int number = Run ? Run->Number : Thread ? Thread->GetThreadNumber() : 0;
  if (ExitCode != 0) {
    Log(fmt::format("Thread {} exitcode = {} ", number, ExitCode));
  } else {
    Log("OK");
  }
  TMainLinuxComFileRWClass* job = JobOf(Run);
  if (!job) return;
  const int step = Run->Step;
  // Code -1 is taken as a canceled run and must be tested before the general failure.
  if (ExitCode == -1) {
    ReportStep(step, cStateFailed, "Canceled");
    return;
  }
  if (ExitCode != 0) {
    // The "#" keeps a more telling text the step already failed with.
    ReportStep(step, cStateFailed, "#" + (Run->Cause.empty() ? "Error: check log" : Run->Cause));
    return;
  }
  const bool confJob = job == FArchive.get() || job == FBinary.get();
  // Archive and binary files are opened at once and finish the road; logs only move on to the save
  // step.
  auto downloaded = [&] {
    if (confJob) {
      if (OpenDownloaded(job)) ReportStep(cStepDone, cStateFinal);
    } else if (job == FLogs.get()) {
      ReportStep(cStepSave, cStateRunning);
    }
  };
  switch (step) {
    case cStepUpload:
      ReportStep(cStepUpload, cStateDone);
      // Firmware is applied straight after its upload whatever Verify says; the other jobs do so
      // only without verification.
      if ((job == FFirmware.get() || !job->Verify) && AskApply(job)) job->ActivateOnDevice();
      break;
    case cStepMD5Upload:
      if (job->MD5OK && AskApply(job)) job->ActivateOnDevice();
      break;
    case cStepDownload:
      ReportStep(cStepDownload, cStateDone);
      if (!job->Verify) downloaded();
      break;
    case cStepMD5Download:
      if (job->MD5OK) downloaded();
      break;
    case cStepApply:
      ReportStep(cStepDone, cStateFinal);
      break;
    case cStepRemProgress:
    case cStepExtract:
      ReportStep(step, cStateDone);
      break;
    default:
      break;
  }
}

void TPuttySSHComX::JobRefused(int Step, const std::string& Why) {
  Log(Why);
  ReportStep(Step, cStateFailed, Why);
}

// True only when the road is finished. Without a listener the open fails. When the listener asks
// for a reload after a binary read, the result is false, so the caller does not report the final
// state.
bool TPuttySSHComX::OpenDownloaded(TMainLinuxComFileRWClass* Job) {
  ReportStep(cStepOpen, cStateRunning, "Opening..");
  bool reload = false;
  const bool ok = OpenLocalFile(ConfLocalFile, reload);
  if (!ok) {
    ReportStep(cStepOpen, cStateFailed, "FAILED");
    return false;
  }
  ReportStep(cStepOpen, cStateDone, "ok");
  if (Job == FBinary.get() && reload) {
    ReportStep(cStepOpen, cStateFailed, "RELOAD TAR.XZ");
    // The new read is left to the timer because this still runs inside DoThreadDone of the old
    // one, and ReadConfiguration begins by stopping the jobs. TarXzMode is looked at when the
    // timer fires, not now.
    FReloadTimer.Start(cReloadMs, false, [this] { ReadConfiguration(); });
    return false;
  }
  return true;
}

// Canceling first ends a running transfer and a waiting reload, so two roads never work on
// ConfLocalFile through these calls.
void TPuttySSHComX::ReadConfiguration() {
  CancelTransfers();
  if (TarXzMode) {
    ReadTarXz();
  } else {
    ReadBin();
  }
}

void TPuttySSHComX::WriteConfiguration() {
  CancelTransfers();
  if (TarXzMode) {
    WriteTarXz();
  } else {
    WriteBin();
  }
}

// The listener is told, but its answer is ignored. The download goes to ConfLocalFile, and
// OpenDownloaded later opens whatever that name is then, so it must not change in between.
void TPuttySSHComX::Read(TSSHLinuxConfRWClass& Job, int Kind, const char* Message) {
  BeforeTransfer(Kind);
  Log(Message);
  Job.LocalFile = ConfLocalFile;
  Job.Read();
}

// A no from the listener ends the write before anything is logged or sent. By then
// WriteConfiguration has already canceled the earlier transfers.
void TPuttySSHComX::Write(TSSHLinuxConfRWClass& Job, int Kind, const char* Message) {
  if (!BeforeTransfer(Kind)) return;
  Log(Message);
  Job.LocalFile = ConfLocalFile;
  Job.Write();
}

void TPuttySSHComX::ReadTarXz() {
  Read(*FArchive, 3, "tar.xz read");
}

void TPuttySSHComX::ReadBin() {
  Read(*FBinary, 1, "bin read");
}

void TPuttySSHComX::WriteTarXz() {
  Write(*FArchive, 4, "tar.xz write");
}

void TPuttySSHComX::WriteBin() {
  Write(*FBinary, 2, "bin write");
}

}  // namespace qor
