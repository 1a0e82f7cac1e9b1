// Nobody watches the automatic run, so no box waits for an answer (unattended mode of the UI
// services), and after a failure nothing more is sent.

#include "editor/roads/automatic_run.h"

#include <QCoreApplication>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "comm/ssh_session.h"
#include "editor/document/editor_document.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/file_road.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "foundation/command_line.h"
#include "foundation/folders.h"
#include "foundation/quit_signals.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

constexpr int kFirstTickMs = 1000;
constexpr int kTickMs = 5000;
constexpr int kRoadRead = 1;
constexpr int kRoadWrite = 2;
// Between a tool's end and its done handler nothing is busy, yet the road goes on.
constexpr int kIdleTicksAllowed = 2;
constexpr int kExitGaveUp = 3;

TQor_CLIparams* Cli() {
  return AppSettings().CLIparams.get();
}

// What a road's step does, for the line that says where a run stalled.
std::string_view StepWork(int Step) {
  switch (Step) {
    case cStepPrepare:
      return "packing the configuration";
    case cStepUpload:
      return "the copy to the device";
    case cStepMD5Upload:
      return "the MD5 check of the copy on the device";
    case cStepAskApply:
    case cStepApply:
      return "the device applying the configuration";
    case cStepDownload:
      return "the copy from the device";
    case cStepMD5Download:
      return "the MD5 check of the copy from the device";
    case cStepExtract:
    case cStepOpen:
      return "opening what was read";
    case cStepCmd:
    case cStepRemProgress:
      return "a command on the device";
    default:
      return {};
  }
}

}  // namespace

TAutomaticRunRoad::TAutomaticRunRoad(TEditorDocument& Document, TEditorSessionServices& Session,
                                     TStatusRoad& Status, TCheckRoad& Check, TFileRoad& File,
                                     TSshRoad& Ssh)
    : FDocument(Document),
      FSession(Session),
      FStatus(Status),
      FCheck(Check),
      FFile(File),
      FSsh(Ssh) {}

void TAutomaticRunRoad::StartAutomaticRun(bool SetupLoaded) {
  if (!FTimerConnected) {
    QObject::connect(&SSHTestRWTimer, &QTimer::timeout, &SSHTestRWTimer,
                     [this] { SSHTestRWTimerTimer(); });
    TimeLimitTimer.SetCall([this] { TimeLimitReached(); });
    FTimerConnected = true;
  }
  FRun = {};
  FRun.Active = true;
  SetUnattended(true);
  const TQor_CLIparams* cli = Cli();
  std::string limitError;
  FTimeLimit = std::max(AppSettings().UnattendedTimeLimit(&limitError), 0);
  if (!limitError.empty()) {
    // Waiting without the limit asked for could wait for ever.
    FailAutomaticRun(limitError);
  } else if (!SetupLoaded && cli != nullptr && cli->write_ssh) {
    // Else the product defaults would be written and applied.
    FailAutomaticRun("The configuration to write was not loaded: " + cli->setup_file);
  }
  SSHTestRWTimer.setInterval(kFirstTickMs);
  SSHTestRWTimer.start();
  RestartTimeLimit();
}

void TAutomaticRunRoad::RestartTimeLimit() {
  if (FTimeLimit > 0 && FRun.Active && !FRun.Failed) {
    TimeLimitTimer.Start(std::chrono::seconds(FTimeLimit));
  } else {
    TimeLimitTimer.Stop();
  }
}

void TAutomaticRunRoad::TimeLimitReached() {
  if (!FRun.Active || FRun.Failed) return;
  TSSHCom& ssh = TSSHCom::Instance();
  std::string cause;
  if (!ssh.Query().IsDone()) {
    cause = fmt::format("No answer from {} within the time limit of {} s: {}", ssh.GetUserAtHost(),
                        FTimeLimit, ssh.WhyNoAnswer());
  } else {
    // The step named as the progress panel shows it.
    std::string where = "before its first step";
    if (const std::string_view name = SshStepName(FRun.LastStep); !name.empty()) {
      const std::string_view work = StepWork(FRun.LastStep);
      where = fmt::format("{} step {}{}", FRun.LastState == cStateDone ? "after its" : "in its",
                          name, work.empty() ? std::string() : " (" + std::string(work) + ")");
    }
    cause = fmt::format("The SSH {} made no progress within the time limit of {} s, {}",
                        FRun.Road == kRoadRead ? "read" : "write", FTimeLimit, where);
  }
  const bool ends = SSHTestRWTimer.isActive();
  FailAutomaticRun(cause);
  // With --read-ssh alone the program stays open after its read, as after any failure.
  if (ends) EndAutomaticRun(kExitGaveUp);
}

void TAutomaticRunRoad::SSHTestRWTimerTimer() {
  TQor_CLIparams* cli = Cli();
  if (cli == nullptr) return;
  TSSHCom& ssh = TSSHCom::Instance();
  if (FRun.Failed) {
    if (!ssh.ConfigurationBusy()) EndAutomaticRun(2);
    return;
  }
  if (ssh.Keepalive().LoginRefused) {
    // Refused now, refused at every retry: the road failed, nothing to wait for.
    FailAutomaticRun("Wrong password or username?");
    return;
  }
  if (!ssh.Query().IsDone()) return;
  if (cli->read_ssh) {
    cli->read_ssh = false;
    if (!cli->write_ssh) SSHTestRWTimer.stop();
    SSHTestRWTimer.setInterval(kTickMs);
    FAutoRun = true;
    StartAutomaticRoad(kRoadRead);
    FSsh.EtherReadButtonClick();
    RestartTimeLimit();
    if (FRun.Active && !FRun.Started && !ssh.ConfigurationBusy()) {
      FailAutomaticRun("The SSH read was not started");
    }
    return;
  }
  if (ssh.ConfigurationBusy()) return;
  if (FRun.Road != 0 && !FRun.Final) {
    if (++FRun.IdleTicks < kIdleTicksAllowed) return;
    FailAutomaticRun(std::string("The SSH ") + (FRun.Road == kRoadRead ? "read" : "write") +
                     " ended without its final step");
    EndAutomaticRun(2);
    return;
  }
  if (FRun.Road != 0 && !AutomaticRoadOk()) {
    FailAutomaticRun("The configuration read was not saved to " + cli->setup_filew);
    EndAutomaticRun(2);
    return;
  }
  if (!cli->write_ssh) {
    EndAutomaticRun(0);
    return;
  }
  FAutoRun = false;
  cli->write_ssh = false;
  SSHTestRWTimer.setInterval(kTickMs);
  ssh.AutoApply = 1;
  StartAutomaticRoad(kRoadWrite);
  FSsh.EtherWriteButtonClick();
  // The configuration was packed meanwhile: the wait for the upload starts now.
  RestartTimeLimit();
  if (FRun.Active && !FRun.Started && !ssh.ConfigurationBusy()) {
    // A guard refused it; the check's errors say why.
    std::string cause = "The SSH write was not started";
    for (const std::string& line : SplitLines(FCheck.CheckText())) {
      if (StartsWith(line, "ERROR: ")) cause += "\n" + line;
    }
    FailAutomaticRun(cause);
  }
}

void TAutomaticRunRoad::StartAutomaticRoad(int Road) {
  FRun.Road = Road;
  FRun.Started = false;
  FRun.Final = false;
  FRun.Opened = false;
  FRun.Saved = false;
  FRun.IdleTicks = 0;
  FRun.LastStep = 0;
  FRun.LastState = 0;
}

bool TAutomaticRunRoad::AutomaticRoadOk() const {
  if (FRun.Failed || !FRun.Final) return false;
  if (FRun.Road != kRoadRead) return true;
  const TQor_CLIparams* cli = Cli();
  return FRun.Opened && (cli == nullptr || cli->setup_filew.empty() || FRun.Saved);
}

void TAutomaticRunRoad::AutomaticRunStep(int Code, int State, const std::string& Text) {
  if (!FRun.Active || FRun.Road == 0) return;
  FRun.Started = true;
  FRun.LastStep = Code;
  FRun.LastState = State;
  RestartTimeLimit();
  if (State == cStateFailed) {
    if (Code == cStepOpen && Text == "RELOAD TAR.XZ") {
      // The archive is read next; that read is the one to open and save.
      FRun.Opened = false;
      FRun.Saved = false;
      return;
    }
    const std::string_view name = SshStepName(Code);
    // "#" only orders the step's texts, and the run's reader has no SSH log to look in.
    std::string cause = StartsWith(Text, "#") ? Text.substr(1) : Text;
    if (cause == "Error: check log") cause = "the SSH tool ended with an error";
    FailAutomaticRun((name.empty() ? std::string("SSH") : std::string(name)) + " failed: " + cause);
    return;
  }
  if (Code == cStepOpen && State == cStateDone && Text == "ok") FRun.Opened = true;
  if (Code == cStepDone && State == cStateFinal) {
    FRun.Final = true;
    // With --read-ssh alone the program is the user's once the read is opened and saved.
    if (FRun.Road == kRoadRead && !SSHTestRWTimer.isActive()) {
      if (AutomaticRoadOk()) {
        FRun.Active = false;
        TimeLimitTimer.Stop();
        SetUnattended(false);
      } else {
        FailAutomaticRun("The configuration read was not saved to " + Cli()->setup_filew);
      }
    }
  }
}

void TAutomaticRunRoad::AutomaticRunOpened(bool Ok) {
  if (FRun.Active && FRun.Road == kRoadRead && Ok) FRun.Opened = true;
}

bool TAutomaticRunRoad::SaveAutomaticRead() {
  const TQor_CLIparams* cli = Cli();
  if (!FAutoRun || cli == nullptr || cli->setup_filew.empty()) return true;
  const std::string& target = cli->setup_filew;
  int kind = GetConfFileKind(target);
  bool written = false;
  try {
    // The formats replace the file in one step: a failed save leaves the old one.
    written = FFile.WriteFileAs(target, kind);
  } catch (const std::exception& error) {
    FDocument.Log("ERROR", error.what());
  }
  if (!written) {
    FailAutomaticRun("The configuration read was not saved to " + target);
    return false;
  }
  FDocument.SetCurrentFile(target, kind);
  FStatus.UpdateCaption(target);
  FRun.Saved = true;
  return true;
}

void TAutomaticRunRoad::FailAutomaticRun(const std::string& Cause) {
  // A quit signal ends the program with its own exit code: what it cut off is no failure to tell.
  if (!FRun.Active || FRun.Failed || QuitRequested()) return;
  FRun.Failed = true;
  TimeLimitTimer.Stop();
  FDocument.Log("ERROR", Cause);
  ReportUnattended("Automatic SSH run failed", Cause);
  // A tool waiting at a password prompt would wait for ever.
  TSSHCom::Instance().CancelTransfers();
  if (!SSHTestRWTimer.isActive()) {
    // --read-ssh alone: the program stays open, and now a user may answer.
    FRun.Active = false;
    SetUnattended(false);
  }
}

void TAutomaticRunRoad::EndAutomaticRun(int ExitCode) {
  FAutoRun = false;
  FRun.Active = false;
  SSHTestRWTimer.stop();
  TimeLimitTimer.Stop();
  FSession.CloseEditor();
  QCoreApplication::exit(ExitCode);
}

}  // namespace qor
