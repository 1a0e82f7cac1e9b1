/*
 * Builds command lines for plink and pscp, runs them in slots and turns their output into log
 * text, lines and one final result for the job's callbacks. A command carries its own Error,
 * filled in while it is built, and RunTool refuses such a command before it stops or starts
 * anything. Otherwise StartRun ties a TSshRun to the slot, and DeliverDone ends that run once,
 * whether the tool finished or StopThread ended it. Abandoning a slot clears the run's Attached
 * flag, after which its handlers are no longer called. The file class adds four slots and, if
 * Verify is set, follows a successful download with a checksum check.
 */
#include "comm/ssh_jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "formats/file_format.h"
#include "foundation/digest.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/quit_signals.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"

namespace qor {

namespace {

// An empty function means the system clock. SetSshClock returns the one it replaced, so a caller
// can put it back.
TSshClockFn& ClockSlot() {
  static TSshClockFn clock;
  return clock;
}

// Keeps the password files of several TPuttyParams in one process apart.
std::atomic<unsigned> gPasswordFileCounter{0};

std::string RootPathRefusal(std::string_view RootPath) {
  return fmt::format(
      "Refused --root-path \"{}\": it must be empty or an absolute path of letters, digits and "
      "\"._/-\" without \"..\"",
      RootPath);
}

}  // namespace

TSshClockFn SetSshClock(TSshClockFn Clock) {
  return std::exchange(ClockSlot(), std::move(Clock));
}

std::chrono::system_clock::time_point SshNow() {
  const TSshClockFn& clock = ClockSlot();
  return clock ? clock() : std::chrono::system_clock::now();
}

// ---------------------------------------------------------------------------------------------

void TSshTimer::Start(int IntervalMs, bool Repeating, std::function<void()> Call) {
  // Starting again replaces the pending call, so a timer has at most one. Without a main thread
  // service nothing is scheduled and the call is never made.
  Stop();
  FInterval = IntervalMs;
  FService = MainThread();
  if (!FService) return;
  FLink = FService->Link();
  // Each start and stop raises the generation. A call that was already on its way when the timer
  // was stopped carries the old number and does nothing.
  const uint64_t generation = ++FGeneration;
  FId = FService->StartTimer(IntervalMs, Repeating,
                             [this, generation, Repeating, call = std::move(Call)] {
                               if (generation != FGeneration) return;
                               // The id is cleared before the call, because the call may start
                               // this timer again and the new id must then stay.
                               if (!Repeating) FId = 0;
                               call();
                             });
}

void TSshTimer::Stop() {
  ++FGeneration;
  // The link tells whether the service has ended; FService must not be used after that.
  if (FId != 0 && FService && !FLink->Ended()) FService->StopTimer(FId);
  FId = 0;
}

// ---------------------------------------------------------------------------------------------

TPuttyParams::~TPuttyParams() {
  RemovePasswordFile();
}

std::string TPuttyParams::PasswordFile() {
  // The file is written again only when the password changed or the file is no longer a regular
  // one; lstat makes a link in its place count as changed. In process 4321 the first name ends in
  // "sshpw-g4321-0". An empty result means that no file could be written.
  struct stat info {};
  if (!FPasswordFile.empty() && Password == FWrittenPassword &&
      ::lstat(FPasswordFile.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    return FPasswordFile;
  }
  if (FPasswordFile.empty()) {
    const std::string folder = GetAppTempFolder();
    if (folder.empty()) return {};
    FPasswordFile = fmt::format("{}sshpw-g{}-{}", folder, ::getpid(), gPasswordFileCounter++);
  }
  // PuTTY reads the first line of the file.
  if (!WriteFileAtomically(FPasswordFile, Password + "\n", true)) {
    // Forgotten so that the next call writes again instead of handing out a file whose content is
    // not known.
    FWrittenPassword.clear();
    return {};
  }
  FWrittenPassword = Password;
  return FPasswordFile;
}

void TPuttyParams::RemovePasswordFile() {
  // Clearing the name as well makes the next PasswordFile choose a new one.
  if (!FPasswordFile.empty()) std::remove(FPasswordFile.c_str());
  FPasswordFile.clear();
}

bool IsValidSshHost(std::string_view Host) {
  return IsValidHostName(Host) || IsValidIPv4(Host);
}

bool IsValidSshUser(std::string_view User) {
  // The name starts the argument "user@host", where a leading "-" would be read as an option of
  // the tool.
  return !User.empty() && User.front() != '-' && User.find_first_of(" \t\r\n") == std::string::npos;
}

bool IsValidRootPath(std::string_view RootPath) {
  // The path is put unquoted into shell commands for the device, so only characters that the shell
  // leaves alone may pass. "/mnt/root-1" is accepted; "mnt", "/mnt/a b" and "/mnt/a..b" are
  // refused, the last because ".." is looked for anywhere.
  if (RootPath.empty()) return true;
  if (RootPath.front() != '/' || RootPath.find("..") != std::string_view::npos) return false;
  for (char c : RootPath) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '/' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

void TSshRun::Type(std::string_view Text) const {
  // Thread is set with the first output or the end of the run and cleared after the end, so text
  // typed before or after that is dropped.
  if (Attached && !Ended && Thread) Thread->SendInput(Text);
}

TSshSlot::~TSshSlot() {
  if (FRun) FRun->Attached = false;
  FDelay.Stop();
}

bool TSshSlot::IsRunning() const {
  // A delayed start counts as running even though there is no thread yet.
  const TDosThread* thread = Thread();
  return FDelay.Active() || (thread && !thread->Finished() && !thread->ProgramEnded());
}

void TSshSlot::Abandon() {
  // The order matters: no delayed start may follow, and the run is detached before its thread is
  // killed, so that an end caused by the kill reaches no handler.
  FDelay.Stop();
  if (FRun) FRun->Attached = false;
  if (TDosThread* thread = Thread()) thread->Kill();
}

// ---------------------------------------------------------------------------------------------

TMainLinuxComClass::TMainLinuxComClass(TSettings* Settings)
    : FSettings(Settings ? Settings : &AppSettings()), FProcessTag(fmt::format("g{}", ::getpid())) {
  // Below the process's private work folder, never rebuilt from the tag: another user could
  // have made that name first.
  const std::string work = TProcessWorkFolder::Instance().Path();
  // Without a work folder the three names stay empty, and the code that uses them has to expect
  // that. Only the RW folder is emptied and made here; the other two are just named.
  if (!work.empty()) {
    FFolderRW = work + "RW/";
    FFolderSave = work + "Save/";
    FFolderOpen = work + "Open/";
    DeleteFolder(FFolderRW, true);
    ForceFolder(FFolderRW);
  }
}

TMainLinuxComClass::~TMainLinuxComClass() {
  for (const std::string* folder : {&FFolderRW, &FFolderSave, &FFolderOpen}) {
    if (!folder->empty()) DeleteFolder(*folder, true);
  }
}

std::string TMainLinuxComClass::GetUserAtHost() const {
  return fmt::format("{}@{}", GetUser(), GetHost());
}

void TMainLinuxComClass::SetHost(std::string_view Text) {
  // "admin@kx1" sets both user and host, "kx1" sets the host and keeps the user, and a text with
  // two "@" changes nothing.
  const auto parts = SplitDelimited(Text, '@');
  if (parts.size() == 1) {
    FParams->Host = parts[0];
  } else if (parts.size() == 2) {
    FParams->User = parts[0];
    FParams->Host = parts[1];
  }
}

void TMainLinuxComClass::SetParams(TPuttyParams* Params) {
  // Only the pointer is kept, so the given object must outlive its use here; null goes back to the
  // job's own parameters.
  FParams = Params ? Params : &FOwnParams;
}

void TMainLinuxComClass::SetSettings(TSettings* Settings) {
  FSettings = Settings;
}

std::string TMainLinuxComClass::GetRootPath() const {
  // Without settings or command line parameters there is no prefix, and DevicePath returns its
  // argument unchanged.
  if (!FSettings || !FSettings->CLIparams) return {};
  return FSettings->CLIparams->root_path;
}

std::string TMainLinuxComClass::DevicePath(std::string_view Path) const {
  return GetRootPath() + std::string(Path);
}

std::vector<std::string> TMainLinuxComClass::PasswordOption(std::string* Error) const {
  // A blank password gives no option at all. Otherwise the command line holds only the name of a
  // file with the password, and Error is set if that file could not be written.
  if (Trim(GetPassword()).empty()) return {};
  std::string file = FParams->PasswordFile();
  if (file.empty()) {
    if (Error) *Error = "The password file for the SSH tools could not be written";
    return {};
  }
  return {"-pwfile", std::move(file)};
}

std::vector<std::string> TMainLinuxComClass::SessionOption() const {
  if (Trim(GetSession()).empty()) return {};
  return {"-load", GetSession()};
}

std::string WhyNoSshPassword(std::string_view Password) {
  // An empty result means the password can be used. The reason has no subject, so that the caller
  // can put its own in front, as CheckConnection does.
  if (Password.find_first_of("\r\n") == std::string_view::npos) return {};
  return "holds a line break, which the SSH tools cannot take (they read the password's first "
         "line)";
}

std::string TMainLinuxComClass::CheckConnection() const {
  if (!IsValidSshHost(GetHost())) return fmt::format("Invalid SSH host \"{}\"", GetHost());
  if (!IsValidSshUser(GetUser())) return fmt::format("Invalid SSH user \"{}\"", GetUser());
  // Given on the command line or in a start link as well as typed.
  if (const std::string why = WhyNoSshPassword(GetPassword()); !why.empty())
    return "The SSH password " + why;
  return {};
}

TSshCommand TMainLinuxComClass::PlinkCommand(const std::string& Command) const {
  TSshCommand cmd;
  cmd.Program = FSettings ? FSettings->PlinkPath : std::string();
  cmd.Error = CheckConnection();
  if (cmd.Program.empty() && cmd.Error.empty()) cmd.Error = "plink was not found";
  // The arguments are completed even when Error is set; RunTool is what refuses the command.
  // PasswordOption gets the Error field only while it is empty, so the first reason found is the
  // one reported.
  cmd.Arguments = {"-v", "-t"};
  for (auto& item : PasswordOption(cmd.Error.empty() ? &cmd.Error : nullptr)) {
    cmd.Arguments.push_back(std::move(item));
  }
  cmd.Arguments.push_back(GetUserAtHost());
  cmd.Arguments.push_back(Command);
  return cmd;
}

TSshCommand TMainLinuxComClass::PlainCommand(const std::string& Command) const {
  TSshCommand cmd = PlinkCommand(Command);
  // Leaves out the terminal that "-t" asks for.
  std::erase(cmd.Arguments, std::string("-t"));
  return cmd;
}

namespace {

// Once the program was asked to end, no tool starts: a transfer begun now would be cut off
// half-way.
std::string RefusalOf(const TSshCommand& Command) {
  if (QuitRequested()) return "Not started: the program is ending";
  return Command.Error;
}

}  // namespace

std::string TMainLinuxComClass::RunTool(TSshSlot& Slot, const TSshCommand& Command, int Step,
                                        TSshRunHandlers Handlers, int ShowMode) {
  // A refusal leaves a tool already running in the slot alone. It is told through RunRefused and
  // by the empty return value, and the Done handler is not called.
  if (const std::string refusal = RefusalOf(Command); !refusal.empty()) {
    RunRefused(Step, refusal);
    return {};
  }
  // From the slot's own callback the container replaces the run once the callback returned.
  if (!(Slot.Thread() && Slot.Thread()->InCallback())) StopThread(Slot);
  // Needed for the case in which StopThread was skipped: a delayed start must not replace the run
  // begun here.
  Slot.FDelay.Stop();
  StartRun(Slot, Command, Step, std::move(Handlers), ShowMode);
  return JoinCommandLine(Command.Program, Command.Arguments);
}

std::string TMainLinuxComClass::RunToolDelayed(TSshSlot& Slot, const TSshCommand& Command,
                                               int DelayMs, int Step, TSshRunHandlers Handlers) {
  if (const std::string refusal = RefusalOf(Command); !refusal.empty()) {
    RunRefused(Step, refusal);
    return {};
  }
  StopThread(Slot);
  // The command and handlers are copied because the caller's are gone when the timer fires. The
  // slot is held by reference, which works because its destructor stops the timer.
  Slot.FDelay.Start(DelayMs, false, [this, &Slot, Command, Step, handlers = std::move(Handlers)] {
    // Asked again since the program may have been told to end during the delay.
    if (QuitRequested()) return;
    StartRun(Slot, Command, Step, handlers, 0);
  });
  return JoinCommandLine(Command.Program, Command.Arguments);
}

void TMainLinuxComClass::StartRun(TSshSlot& Slot, const TSshCommand& Command, int Step,
                                  TSshRunHandlers Handlers, int ShowMode) {
  auto run = std::make_shared<TSshRun>(Step, GetUserAtHost(), this);
  // Handlers the caller left out go to the job's general methods, so a caller gives only those it
  // needs.
  if (!Handlers.Output) {
    Handlers.Output = [this](const TSshRunPtr&, TDosThread* thread, const std::string& text,
                             int kind) { DoThreadOutput(thread, text, kind); };
  }
  if (!Handlers.Line) {
    Handlers.Line = [this](const TSshRunPtr& r, const TSshLine& line) { DoThreadLine(r, line); };
  }
  if (!Handlers.Done) {
    Handlers.Done = [this](const TSshRunPtr& r, TDosThread* thread, const std::string& text,
                           int code) { DoThreadDone(r, thread, text, code); };
  }
  auto lines = [h = Handlers](const TSshRunPtr& r, const std::vector<TSshLine>& found) {
    for (const TSshLine& line : found) {
      // Asked for every line, because the handler of the previous one may have abandoned the slot.
      if (!r->Attached) return;
      if (line.Kind == TSshLineKind::Line) {
        // Only complete lines are searched for an abort or a cause, not prompts. With several
        // causes in the output the last one is kept.
        if (ClassifyToolLine(line.Text).Kind == TSshToolLineKind::Aborted) r->Aborted = true;
        if (std::string cause = ToolCause(line.Text); !cause.empty()) r->Cause = std::move(cause);
      }
      h.Line(r, line);
    }
  };
  // The run is held weakly here: DeliverDone is a member of the run, and a strong pointer in it
  // would keep the run alive for good.
  run->DeliverDone = [weak = std::weak_ptr<TSshRun>(run), h = Handlers, lines](
                         TDosThread* thread, const std::string& text, int code) {
    const TSshRunPtr r = weak.lock();
    // StopThread and the container may both deliver an end; the first sets Ended and the second is
    // dropped here.
    if (!r || !r->Attached || r->Ended) return;
    r->Thread = thread;
    if (thread) r->Number = thread->GetThreadNumber();
    // Text without a line end may still be held back; it is handed out before Done, so that the
    // log and the line handler have seen the whole output by then.
    if (const std::string rest = r->LogText.Finish(); !rest.empty()) {
      h.Output(r, thread, rest, cDosOutputText);
    }
    if (!r->Attached) return;
    lines(r, r->Lines.Finish());
    if (!r->Attached) return;
    r->Ended = true;
    // plink ends with 0 after the user refused a host key or a prompt found no input.
    if (r->Aborted && code == 0) code = 1;
    h.Done(r, thread, text, code);
    // The thread is freed after this: its address may come back for another run.
    r->Thread = nullptr;
  };
  TTaskEvents& events = Slot.FCont.OwnEvents();
  events.SetOnOutput(
      [run, h = Handlers, lines](TDosThread* thread, const std::string& text, void*, int kind) {
        if (!run->Attached) return;
        run->Thread = thread;
        run->Number = thread->GetThreadNumber();
        // Other kinds, such as the command line, are not output of the tool; they go to the log
        // without being searched for lines or prompts.
        if (kind != cDosOutputText) {
          h.Output(run, thread, text, kind);
          return;
        }
        // The lines are found first, as a prompt among them decides what the log shows, but their
        // handlers run only after the log text was passed on.
        const std::vector<TSshLine> found = run->Lines.Feed(text);
        std::string shown = run->LogText.Feed(text);
        // A prompt ends no line: the log shows it while the tool waits there.
        const bool prompt = std::any_of(found.begin(), found.end(), [](const TSshLine& line) {
          return line.Kind != TSshLineKind::Line && line.Kind != TSshLineKind::Fingerprint;
        });
        if (prompt) shown += run->LogText.Flush();
        if (!shown.empty()) h.Output(run, thread, shown, kind);
        if (run->Attached) lines(run, found);
      });
  events.SetOnDone([run](TDosThread* thread, const std::string& text, int code) {
    run->DeliverDone(thread, text, code);
  });
  // Set before the container starts the tool, so that a callback which comes early already finds
  // this run in the slot.
  Slot.FRun = run;
  Slot.FCont.Run(Command.Program, Command.Arguments, Step, ShowMode);
}

int TMainLinuxComClass::StopThread(TSshSlot& Slot) {
  Slot.FDelay.Stop();
  TDosThread* thread = Slot.Thread();
  if (!thread) return 0;
  if (!thread->Finished()) EmitOutput(fmt::format("Stop thread {}", thread->GetThreadNumber()));
  // Inside the thread's own callback the stop is only passed to the container, and no end is
  // delivered from here.
  if (thread->InCallback()) return Slot.FCont.Stop();
  // A copy, since a handler called during the stop may put a new run into the slot. The end below
  // must go to the stopped run, where it is dropped if that one has ended already.
  const TSshRunPtr run = Slot.FRun;
  const int result = Slot.FCont.Stop();
  // A run stopped before its program started reports nothing itself; its road still ends.
  if (run && run->DeliverDone) run->DeliverDone(nullptr, {}, -1);
  return result;
}

bool TMainLinuxComClass::OwnsThread(const TDosThread* Thread) const {
  if (!Thread) return false;
  for (const TSshSlot* slot : FSlots) {
    // While a stop waits for its run, the container no longer names the thread.
    if (slot->Thread() == Thread || (slot->Run() && slot->Run()->Thread == Thread)) return true;
  }
  return false;
}

void TMainLinuxComClass::AbandonRuns() {
  for (TSshSlot* slot : FSlots) slot->Abandon();
}

void TMainLinuxComClass::Log(const std::string& Text) {
  // Unlike EmitOutput, this passes through DoThreadOutput, which brings the line ends into one
  // form. The null thread marks a message of the job itself.
  if (OnOutput) DoThreadOutput(nullptr, Text, cSshOutputMessage);
}

void TMainLinuxComClass::EmitOutput(const std::string& Text) {
  if (OnOutput) OnOutput(nullptr, Text, this, cSshOutputMessage);
}

std::string TMainLinuxComClass::NormalizeOutput(const std::string& Text, int Kind) const {
  // Going to LF first keeps an existing CR from being doubled: "a\r\nb\nc" becomes "a\r\nb\r\nc".
  std::string text = ReplaceAll(ReplaceAll(Text, "\r\n", "\n"), "\n", "\r\n");
  // In a command line each occurrence of the password is replaced by as many stars as it has
  // characters. Output of the tool is not changed this way.
  if (Kind == cDosOutputCommandLine && !GetPassword().empty()) {
    text = ReplaceAll(text, GetPassword(), std::string(GetPassword().size(), '*'));
  }
  return text;
}

void TMainLinuxComClass::DoThreadOutput(TDosThread* Thread, const std::string& Text, int Kind) {
  if (OnOutput) OnOutput(Thread, NormalizeOutput(Text, Kind), this, Kind);
}

void TMainLinuxComClass::DoThreadLine(const TSshRunPtr& /*Run*/, const TSshLine& /*Line*/) {}

void TMainLinuxComClass::DoThreadDone(const TSshRunPtr& Run, TDosThread* Thread,
                                      const std::string& Text, int ExitCode) {
  // One listener hears of the end, not both: OnDone is called only while OnRunDone is not set.
  if (OnRunDone) {
    OnRunDone(Run, Thread, Text, ExitCode);
  } else if (OnDone) {
    OnDone(Thread, Text, ExitCode);
  }
}

void TMainLinuxComClass::RunRefused(int Step, const std::string& Why) {
  // No Done follows a refusal, so a caller that waits for one has to report the end itself, as
  // GetResult does.
  if (OnRefused) {
    OnRefused(this, Step, Why);
  } else {
    Log(Why);
  }
}

// ---------------------------------------------------------------------------------------------

TMainLinuxComFileRWClass::TMainLinuxComFileRWClass(TSettings* Settings)
    : TMainLinuxComClass(Settings) {
  AddSlot(FActivate);
  AddSlot(FVerify);
  AddSlot(FUpload);
  AddSlot(FDownload);
}

TMainLinuxComFileRWClass::~TMainLinuxComFileRWClass() {
  // Only its own slots: those of a derived job are gone already.
  for (TSshSlot* slot : {&FActivate, &FVerify, &FUpload, &FDownload}) slot->Abandon();
}

TSshCommand TMainLinuxComFileRWClass::PscpCommand(const std::string& From,
                                                  const std::string& To) const {
  TSshCommand cmd;
  cmd.Program = GetSettings() ? GetSettings()->PscpPath : std::string();
  // The device's file names begin with the root path, so that is checked here along with host,
  // user and password.
  cmd.Error = DeviceCommandError();
  if (cmd.Error.empty() && cmd.Program.empty()) cmd.Error = "pscp was not found";
  cmd.Arguments = {"-scp", "-v"};
  for (auto& item : SessionOption()) cmd.Arguments.push_back(std::move(item));
  for (auto& item : PasswordOption(cmd.Error.empty() ? &cmd.Error : nullptr)) {
    cmd.Arguments.push_back(std::move(item));
  }
  cmd.Arguments.push_back(From);
  cmd.Arguments.push_back(To);
  return cmd;
}

TSshCommand TMainLinuxComFileRWClass::DeviceCommand(const std::string& Command) const {
  TSshCommand cmd = PlainCommand(Command);
  // An error found while the command was built is kept, and the root path is checked only after
  // it.
  if (cmd.Error.empty()) cmd.Error = DeviceCommandError();
  return cmd;
}

std::string TMainLinuxComFileRWClass::DeviceCommandError() const {
  std::string error = CheckConnection();
  if (error.empty() && !IsValidRootPath(GetRootPath())) error = RootPathRefusal(GetRootPath());
  return error;
}

std::string TMainLinuxComFileRWClass::Download(const std::string& Local,
                                               const std::string& Remote) {
  // A failed copy must not leave an older file that looks fetched.
  std::remove(Local.c_str());
  TSshRunHandlers handlers;
  handlers.Done = [this, Local, Remote](const TSshRunPtr& run, TDosThread* thread,
                                        const std::string& text, int code) {
    // Set at the end of the run from its own copies, because DownloadDone takes the names from
    // these fields to check or delete the file.
    LocalFile = Local;
    RemoteFile = Remote;
    DownloadDone(run, thread, text, code);
  };
  return RunTool(FDownload, PscpCommand(GetUserAtHost() + ":" + Remote, Local), cStepDownload,
                 std::move(handlers));
}

std::string TMainLinuxComFileRWClass::Upload(const std::string& Local, const std::string& Remote) {
  TSshRunHandlers handlers;
  handlers.Done = [this](const TSshRunPtr& run, TDosThread* thread, const std::string& text,
                         int code) { UploadDone(run, thread, text, code); };
  return RunTool(FUpload, PscpCommand(Local, GetUserAtHost() + ":" + Remote), cStepUpload,
                 std::move(handlers));
}

std::string TMainLinuxComFileRWClass::CheckRemoteMD5(const std::string& Local,
                                                     const std::string& Remote, int Step) {
  // The result of an earlier check must not stand for the new file. A device without md5sum prints
  // "md5sum NA" and the script still ends with 0, so exit code 0 alone does not prove a match. The
  // "*" before the name is md5sum's mark for binary mode.
  MD5OK = 0;
  // A mismatch must end the run with an error, so that nothing goes on to apply the file.
  std::string script = fmt::format(
      "if type md5sum >/dev/null 2>&1; then if echo '{} *{}' | md5sum -c; then echo md5sum ok; "
      "else echo md5sum error; exit 1; fi; else echo \"md5sum NA\"; fi",
      LocalMD5(Local), Remote);
  return RunTool(FVerify, DeviceCommand(script), Step);
}

std::string TMainLinuxComFileRWClass::MoveAndFlag(const std::string& Path,
                                                  const std::string& Flag) {
  // The "&&" sets the flag only after the move worked. For the path "/cfg/a", the flag "reset_1"
  // and no root path the device runs "mv /cfg/a.tmp /cfg/a && touch /var/local/sorvo/reset_1;".
  return RunTool(FActivate,
                 DeviceCommand(fmt::format("mv {0}.tmp {0} && touch {1}/var/local/sorvo/{2};", Path,
                                           GetRootPath(), Flag)),
                 cStepApply);
}

std::string TMainLinuxComFileRWClass::LocalMD5(const std::string& FileName) {
  return LowerCase(FileMD5(FileName));
}

void TMainLinuxComFileRWClass::StopThreads() {
  // Slots added by a derived class are not included; that class stops them itself, as
  // TKXPLogs::Stop does.
  for (TSshSlot* slot : {&FActivate, &FVerify, &FUpload, &FDownload}) StopThread(*slot);
}

int TMainLinuxComFileRWClass::RunningCount() const {
  int count = 0;
  for (const TSshSlot* slot : {&FActivate, &FVerify, &FUpload, &FDownload}) {
    if (slot->IsRunning()) ++count;
  }
  return count;
}

void TMainLinuxComFileRWClass::DoThreadLine(const TSshRunPtr& Run, const TSshLine& Line) {
  if (OnLine) OnLine(Run, Line);
}

void TMainLinuxComFileRWClass::DownloadDone(const TSshRunPtr& Run, TDosThread* Thread,
                                            const std::string& Text, int ExitCode) {
  // The check is started before the end of the download is reported. With Verify off the file is
  // kept unchecked.
  if (ExitCode == 0 && Verify) {
    CheckRemoteMD5(LocalFile, RemoteFile, cStepMD5Download);
  } else if (ExitCode != 0) {
    // pscp leaves what it had copied when it fails or is stopped.
    std::remove(LocalFile.c_str());
  }
  DoThreadDone(Run, Thread, Text, ExitCode);
}

// Empty here, so a class that calls Upload has to override this to pass the end on to its
// listeners.
void TMainLinuxComFileRWClass::UploadDone(const TSshRunPtr& /*Run*/, TDosThread* /*Thread*/,
                                          const std::string& /*Text*/, int /*ExitCode*/) {}

}  // namespace qor
