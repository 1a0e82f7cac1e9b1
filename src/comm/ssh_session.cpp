/*
 * Keeps a plink run going that echoes a marker, and tells from its output whether the device
 * answers. Restart starts a run, ThreadLine turns its lines into the events OnAlive, OnHostKey and
 * OnFatalError, and ThreadDone sees to the next run until Stop. TSSHCom maps those events to its
 * State, guards them with a watchdog and, at the first sign of life under a new marker, starts the
 * query. The query runs one shell script and collects the lines between two frame words.
 */
#include "comm/ssh_session.h"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "foundation/digest.h"
#include "foundation/host_key_questions.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

bool ContainsText(std::string_view Text, std::string_view Part) {
  // An empty Part matches nothing; otherwise an unset Marker would turn any line into a sign of
  // life.
  return !Part.empty() && LowerCase(Text).find(LowerCase(Part)) != std::string::npos;
}

// The whole milliseconds of a date-time (days since 1899-12-30) of that moment.
int64_t DateTimeMilliseconds(std::chrono::system_clock::time_point Time) {
  constexpr int64_t cUnixEpochDays = 25569;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Time.time_since_epoch()).count();
  return ms + cUnixEpochDays * 86400000;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TXDevKeepalive::TXDevKeepalive(TSettings* Settings) : TMainLinuxComClass(Settings) {
  AddSlot(FSlots[0]);
  AddSlot(FSlots[1]);
}

TXDevKeepalive::~TXDevKeepalive() {
  AbandonRuns();
}

void TXDevKeepalive::Restart() {
  // Running is 0 while the old run is given up, so a ThreadDone that comes meanwhile starts no
  // further run.
  Running = 0;
  StartTime = SshNow();
  // The start time makes the marker differ from run to run; TSSHCom starts its query by that
  // difference.
  Marker = "Test" + StrMD5(std::to_string(DateTimeMilliseconds(StartTime)));
  // The loop ends at the first echo the closed session refuses; "while :" would go on for ever
  // on the device, one loop more for every session.
  const TSshCommand command = PlinkCommand("while echo " + Marker + "; do sleep 53; done;");
  // The previous run is not waited for: it is only told to end, and freed when its slot is used
  // again two restarts later.
  if (FSlots[FSlotIndex].Holds()) FSlots[FSlotIndex].Abandon();
  FSlotIndex = 1 - FSlotIndex;
  FRetryTimer.Stop();
  TSshRunHandlers handlers;
  handlers.Line = [this](const TSshRunPtr& run, const TSshLine& line) { ThreadLine(run, line); };
  handlers.Done = [this](const TSshRunPtr& run, TDosThread* thread, const std::string& text,
                         int code) { ThreadDone(run, thread, text, code); };
  Running = 1;
  RunToolDelayed(FSlots[FSlotIndex], command, cStartDelayMs, cStepKeepalive, std::move(handlers));
}

void TXDevKeepalive::RunRefused(int /*Step*/, const std::string& Why) {
  Log(Why);
  if (OnFatalError) OnFatalError(nullptr, Why, this, cSshOutputMessage);
}

void TXDevKeepalive::ThreadLine(const TSshRunPtr& Run, const TSshLine& Line) {
  if (Line.Kind == TSshLineKind::Fingerprint) {
    Fingerprint = Line.Text;
    return;
  }
  const std::string& text = Line.Text;
  TDosThread* thread = Run->Thread;
  // plink -v: "Connecting to 127.0.0.1 port 22".
  if (StartsWith(text, "Connecting to ")) {
    if (const std::size_t port = text.rfind(" port "); port != std::string::npos) {
      FPort = std::string(Trim(std::string_view(text).substr(port + 6)));
    }
  }
  const bool loginPrompt =
      Line.Kind == TSshLineKind::PasswordPrompt || Line.Kind == TSshLineKind::LoginPrompt;
  // Set before the chain below, so the "FATAL ERROR:" branch knows of the refused password and
  // does not report it as a missing connection.
  if (loginPrompt || ClassifyToolLine(text).Kind == TSshToolLineKind::WrongPassword) {
    LoginRefused = 1;
  }
  // The order matters: with -v plink prints the command it sends, which holds the marker too, so
  // "echo " with the marker is tested before the marker alone. Otherwise the sent command would
  // count as the device's answer.
  if (ContainsText(text, "Opened channel for session") ||
      ContainsText(text, "Opened main channel")) {
    Alive(thread, text);
  } else if (ContainsText(text, "echo " + Marker)) {
    // the command line itself
  } else if (ContainsText(text, Marker)) {
    Alive(thread, text);
  } else if (ContainsText(text, "WARNING - POTENTIAL SECURITY BREACH!")) {
    PromptUpdateKey();
    if (OnHostKey) OnHostKey(thread, text, this, cDosOutputText);
  } else if (ContainsText(text, "Store key in cache?")) {
    PromptStoreKey();
    if (OnHostKey) OnHostKey(thread, text, this, cDosOutputText);
  } else if (ContainsText(text, "FATAL ERROR:") ||
             ContainsText(text, "Unable to open connection")) {
    // An unknown host name ends plink with its own line, not with "FATAL ERROR:". A refused
    // password ends an unattended run, which says so itself.
    if (!LoginRefused) {
      // "fatal error:" is 12 long: "FATAL ERROR: Network error: refused" leaves "Network error:
      // refused". A line without it is given whole.
      const std::size_t fatal = LowerCase(text).find("fatal error:");
      const std::string cause(Trim(fatal == std::string::npos ? text : text.substr(fatal + 12)));
      TellUnattended("SSH connection", "No connection to " + Endpoint() + " (" + cause + ")",
                     "; waiting until the device answers");
    }
    if (OnFatalError) OnFatalError(thread, text, this, cDosOutputText);
  } else if (loginPrompt) {
    // Nothing is typed: no password that would do is known.
    if (OnFatalError) OnFatalError(thread, text, this, cDosOutputText);
  }
  if ((Line.Kind == TSshLineKind::StoreKeyPrompt || Line.Kind == TSshLineKind::UpdateKeyPrompt) &&
      IsUnattended()) {
    // Nobody may trust a key for the user: declined now, not after the answer's time.
    const int kind = Line.Kind == TSshLineKind::StoreKeyPrompt ? cHostKeyNew : cHostKeyChanged;
    TellUnattended("SSH host key", UnattendedHostKeyText(kind, Fingerprint, GetUserAtHost()));
    // An empty answer types a bare CR, which cancels the connection. It also stops the answer
    // timer that Prompt started.
    SendAnswer({});
  }
}

std::string TXDevKeepalive::Endpoint() const {
  return FPort.empty() ? GetUserAtHost() : GetUserAtHost() + " port " + FPort;
}

void TXDevKeepalive::TellUnattended(std::string_view Caption, const std::string& Reason,
                                    std::string_view Tail) {
  const std::string text = Reason + std::string(Tail);
  // Retries against an absent device bring the same text again, and only a changed text is told.
  // Alive clears it, so the same trouble after an answer is told anew.
  if (!IsUnattended() || text == FToldUnattended) return;
  FToldUnattended = text;
  FUnattendedReason = Reason;
  ReportUnattended(Caption, text);
  Log(std::string(Caption) + ": " + text);
}

void TXDevKeepalive::Alive(TDosThread* Thread, const std::string& Text) {
  LoginRefused = 0;
  FToldUnattended.clear();
  FUnattendedReason.clear();
  LastAlive = SshNow();
  AliveThread = Thread ? Thread->GetThreadNumber() : 0;
  if (OnAlive) OnAlive(Thread, Text, this, cDosOutputText);
}

void TXDevKeepalive::Prompt(uint8_t Kind) {
  AnswerText.clear();
  PromptKind = Kind;
  // Cleared before OnHostKey is called, so a listener that sets Hold there keeps it.
  Hold = 0;
  FAnswerTimer.Start(cHostKeyAnswerMs, false, [this] { AnswerTimerTick(); });
}

void TXDevKeepalive::AnswerTimerTick() {
  // While Hold is set the answer is put off one second at a time. Then AnswerText goes out, or a
  // bare CR if nobody filled it in.
  if (Hold) {
    FAnswerTimer.Start(cHoldPollMs, false, [this] { AnswerTimerTick(); });
    return;
  }
  FAnswerTimer.Stop();
  TypeAnswer(AnswerText + "\r");
  PromptKind = 0;
  AnswerText.clear();
}

void TXDevKeepalive::SendAnswer(const std::string& Text) {
  // Stopped first, or the timer would type a second answer later.
  FAnswerTimer.Stop();
  PromptKind = 0;
  TypeAnswer(Text + "\r");
}

void TXDevKeepalive::TypeAnswer(const std::string& Text) {
  if (const TSshRunPtr& run = FSlots[FSlotIndex].Run()) run->Type(Text);
}

void TXDevKeepalive::ThreadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                                int ExitCode) {
  FAnswerTimer.Stop();
  if (Running) {
    // Timed from the tool's own start: while the main thread is busy, the start delay can take
    // longer than a short run, and a failed try would be repeated at once.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(SshNow() - Run->Started).count();
    // Whole seconds: a run of 9.9 s counts as 9 and the next one waits 11 s, while a run of 10 s
    // or more is followed without that wait.
    if (seconds < cShortRunSeconds) {
      FRetryTimer.Start(cRetryMs, false, [this] { RetryTimerTick(); });
    } else {
      Restart();
    }
  }
  DoThreadDone(Run, Thread, Text, ExitCode);
}

void TXDevKeepalive::RetryTimerTick() {
  FRetryTimer.Stop();
  // Stop leaves this timer alone, so a tick after it must find Running at 0 and start nothing.
  if (Running) Restart();
}

void TXDevKeepalive::Stop() {
  // Cleared before the slots are stopped, so the end of a run is not answered with a restart.
  Running = 0;
  StartTime = {};
  StopThread(FSlots[0]);
  StopThread(FSlots[1]);
}

// ---------------------------------------------------------------------------------------------

TXDevQuery::TXDevQuery(TSettings* Settings) : TMainLinuxComClass(Settings) {
  AddSlot(FSlot);
  // No keep-alive marker ("Test" and upper-case digits) can equal it.
  Marker = "TEST5f3a0c9e1b7d4286a9e0f1c2d3b4a596";
}

TXDevQuery::~TXDevQuery() {
  AbandonRuns();
}

// The frame words let AddLine tell the answers from other output. "QueryDone=" is the last answer
// inside the frame, so its presence shows that the script got through the ones before it.
std::string TXDevQuery::BuildScript() const {
  std::string script = "echo " + Marker;
  script += fmt::format(";echo \"{}\"", "DEVICEDATABEGIN");
  script += ";if [ -f /usr/local/bin/sorvo/dynmotd_qor >/dev/null 2>&1 ];";
  script += " then echo \"dynmotd_qor=1\";/usr/local/bin/sorvo/dynmotd_qor; ";
  script += " else echo \"dynmotd_qor=0\";echo \"version=$(cat /usr/local/etc/sorvo/version)\"; fi";
  script += ";type md5sum >/dev/null 2>&1 && echo \"md5sum=1\" || echo \"md5sum=0\"";
  script += ";echo \"MAC=$(cat /sys/class/net/eth0/address)\"";
  script += ";cpu_hw=$(grep \"Hardware\" /proc/cpuinfo)";
  script += ";echo \"cpu_hardware=${cpu_hw#*:}\"";
  script +=
      ";[ -f /tmp/sorvo/board/rev ] && echo \"board_rev=$(cat /tmp/sorvo/board/rev)\" || echo "
      "\"board_rev=\"";
  script += fmt::format(";echo \"QueryDone={}\"", Marker);
  script += fmt::format(";echo \"{}\"", "DEVICEDATAEND");
  script += ";sleep 2";
  return script;
}

void TXDevQuery::Run() {
  Stop();
  FStarted = true;
  FEnded = false;
  const TSshCommand command = PlinkCommand(BuildScript());
  if (OnQueryStart) {
    try {
      OnQueryStart(this);
    } catch (...) {
      // a listener's failure does not stop the query
    }
  }
  TSshRunHandlers handlers;
  handlers.Line = [this](const TSshRunPtr& run, const TSshLine& line) { ThreadLine(run, line); };
  handlers.Done = [this](const TSshRunPtr& run, TDosThread* thread, const std::string& text,
                         int code) { ThreadDone(run, thread, text, code); };
  RunTool(FSlot, command, cStepQuery, std::move(handlers));
}

void TXDevQuery::Stop() {
  // A run cut off inside the frame would leave the depth at 1, and the next run's lines would be
  // collected from the start.
  FDepth = 0;
  FRaw.clear();
  FResults.clear();
  FInfo.LoadFromLines({});
  StopThread(FSlot);
}

bool TXDevQuery::IsDone() const {
  for (const std::string& line : FResults) {
    // "QueryDone=" is 10 long; a value of blanks does not count.
    if (line.rfind("QueryDone=", 0) == 0 && !Trim(std::string_view(line).substr(10)).empty()) {
      return true;
    }
  }
  return false;
}

std::string TXDevQuery::WhyNotDone() const {
  if (!FStarted) return "the device's identification query was not started";
  if (!FEnded) {
    return FRaw.empty() ? "the device's identification query has given no answer yet"
                        : "the device's identification query has not finished";
  }
  return fmt::format("the device's identification query ended (exit code {}) without its result",
                     FExitCode);
}

void TXDevQuery::AddText(const std::string& Text) {
  for (const std::string& line : SplitLines(Text)) AddLine(line);
}

void TXDevQuery::AddLine(const std::string& Line) {
  FRaw.push_back(Line);
  // The end word is tested before the line is stored and the begin word after, so neither frame
  // line lands in FResults. A line with both, like the printed script, takes the depth from 0 to
  // -1 and back, and is not stored.
  if (Line.find("DEVICEDATAEND") != std::string::npos) --FDepth;
  if (FDepth > 0) {
    if (FResults.empty()) FResults.push_back("QueryStart=" + Marker);
    FResults.push_back(Line);
  }
  if (Line.find("DEVICEDATABEGIN") != std::string::npos) ++FDepth;
}

void TXDevQuery::ThreadLine(const TSshRunPtr& Run, const TSshLine& Line) {
  if (Run->Step != cStepQuery || Line.Kind != TSshLineKind::Line) return;
  AddLine(Line.Text);
  FConnectionText = GetUserAtHost();
  // Reports as soon as the "QueryDone=" line is in, without waiting for the tool to end. Once
  // FInfo is loaded, later lines of the run do not report again.
  if (IsDone() && !FInfo.IsQueryDone()) {
    FInfo.LoadFromLines(FResults);
    if (OnResult) OnResult(Run->Thread, Line.Text, 0);
  }
}

void TXDevQuery::ThreadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                            int ExitCode) {
  FEnded = true;
  FExitCode = ExitCode;
  AddText(Text);
  FInfo.LoadFromLines(FResults);
  FConnectionText = GetUserAtHost();
  // For a completed query this is a second call, now with the real exit code; a run without its
  // result is reported only here.
  if (OnResult) OnResult(Thread, Text, ExitCode);
  DoThreadDone(Run, Thread, Text, ExitCode);
}

// ---------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TSSHCom>& InstanceSlot() {
  static std::unique_ptr<TSSHCom> instance;
  return instance;
}

}  // namespace

TSSHCom::TSSHCom(TSettings* Settings) : TPuttySSHComX(Settings) {
  FKeepalive->OnAlive = [this](TDosThread*, const std::string&, TMainLinuxComClass*, int) {
    KeepaliveAlive();
  };
  FKeepalive->OnHostKey = [this](TDosThread*, const std::string&, TMainLinuxComClass*, int) {
    KeepaliveHostKey();
  };
  FKeepalive->OnFatalError = [this](TDosThread*, const std::string&, TMainLinuxComClass*, int) {
    KeepaliveFatal();
  };
}

TSSHCom::~TSSHCom() {
  FWatchdog.Stop();
  // FKeepalive belongs to a base class and outlives this part of the object, so its events must
  // not call in here any more.
  FKeepalive->OnAlive = nullptr;
  FKeepalive->OnHostKey = nullptr;
  FKeepalive->OnFatalError = nullptr;
}

TSSHCom& TSSHCom::Instance() {
  auto& instance = InstanceSlot();
  if (!instance) instance = std::make_unique<TSSHCom>();
  return *instance;
}

TSSHCom* TSSHCom::Existing() {
  return InstanceSlot().get();
}

void TSSHCom::FreeInstance() {
  InstanceSlot().reset();
}

void TSSHCom::SetEnabled(bool On) {
  if (On == (Enabled != 0)) return;
  // Set first: while disabled, ResetConnection only sets state 0, and StopAll picks 5 or 0 by it.
  Enabled = On ? 1 : 0;
  if (On) {
    ResetConnection();
  } else {
    StopAll();
  }
}

std::string TSSHCom::WhyNoAnswer() const {
  if (!Enabled) return "the SSH connection is switched off (UseSSH in [Communication])";
  if (!FKeepalive->UnattendedReason().empty()) return FKeepalive->UnattendedReason();
  if (State != 1) return "no SSH session with " + FKeepalive->Endpoint() + " has opened yet";
  return "the device answers, but " + FQuery->WhyNotDone();
}

void TSSHCom::StopAll() {
  TPuttySSHComX::StopAll();
  SetState(Enabled ? 5 : 0);
}

void TSSHCom::ResetConnection() {
  if (!Enabled) {
    SetState(0);
    return;
  }
  TPuttySSHComX::ResetConnection();
  SetState(5);
}

void TSSHCom::SetState(int NewState) {
  if (NewState != State) {
    State = NewState;
    NotifyStateChange();
  } else if (NewState == 1) {
    // A further sign of life starts the time afresh without telling the listener. The loop echoes
    // every 53 s, so 160 s spans three echoes (159 s). Other repeated states leave the watchdog
    // running, so repeated errors do not put off its reset.
    FWatchdog.Start(cWatchdogMs, true, [this] { WatchdogTimer(); });
  }
}

void TSSHCom::NotifyStateChange() {
  FWatchdog.Stop();
  // Every change arms the watchdog, also when the listener raises.
  struct TArm {
    TSSHCom* Self;
    ~TArm() {
      Self->FWatchdog.Start(cWatchdogMs, true, [self = Self] { self->WatchdogTimer(); });
    }
  } arm{this};
  if (OnStateChange) OnStateChange(this);
}

void TSSHCom::WatchdogTimer() {
  FWatchdog.Stop();
  // Listeners hear of the time-out first; when enabled, the reset then takes the state on to 5.
  SetState(4);
  FKeepalive->Stop();
  ResetConnection();
}

void TSSHCom::KeepaliveAlive() {
  SetState(1);
  // Later echoes of the same run find the markers equal, so the query starts once per keep-alive
  // run. The marker is copied before Run, which writes it into the script.
  if (FQuery->Marker != FKeepalive->Marker) {
    FQuery->Marker = FKeepalive->Marker;
    FQuery->Run();
  }
}

void TSSHCom::KeepaliveHostKey() {
  SetState(3);
  // Drops what was read from the device; the next keep-alive run that gets an answer brings a new
  // marker and with it a new query.
  FQuery->Info().LoadFromLines({});
}

void TSSHCom::KeepaliveFatal() {
  SetState(2);
  FQuery->Info().LoadFromLines({});
}

}  // namespace qor
