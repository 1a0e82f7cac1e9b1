#include "foundation/external_app.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace qor {

TExternalApp::TExternalApp(std::string ProgramPath, std::vector<std::string> ProgramArguments,
                           int Mode)
    : Program(std::move(ProgramPath)), Arguments(std::move(ProgramArguments)), ShowMode(Mode) {}

TExternalApp::~TExternalApp() {
  StopTimer();
}

int TExternalApp::Execute(const std::string& ProgramPath,
                          const std::vector<std::string>& ProgramArguments, int /*Mode*/) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ProgramPath.c_str()));
  for (const auto& argument : ProgramArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int error = EINVAL;
  if (!ProgramPath.empty()) {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    error = posix_spawnattr_init(&attributes);
    if (error == 0) {
      error = posix_spawn_file_actions_init(&actions);
      if (error == 0) {
        // A session of its own, and so a process group: a signal meant for our terminal does not
        // reach it, and KillProcess reaches what it starts.
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        if (error == 0) {
          error =
              posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        pid_t pid = 0;
        if (error == 0) {
          error =
              posix_spawn(&pid, ProgramPath.c_str(), &actions, &attributes, argv.data(), environ);
        }
        if (error == 0) FPid = pid;
        posix_spawn_file_actions_destroy(&actions);
      }
      posix_spawnattr_destroy(&attributes);
    }
  }
  FStartError = error == 0 ? std::string() : std::string(std::strerror(error));
  // Also after a failed start: the first tick reports the end, so callers that undo their
  // state only in the exit handler still do.
  StartTimer();
  return error == 0 ? 0 : -1;
}

bool TExternalApp::IsRunning() {
  if (FPid == 0) return false;
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(FPid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return true;
  FPid = 0;
  return false;
}

int TExternalApp::KillProcess() {
  // Only a child not yet reaped: its id cannot have been given to another process.
  if (IsRunning()) ::kill(-FPid, SIGTERM);
  return 0;
}

void TExternalApp::Terminate() {
  if (!IsRunning()) return;
  ::kill(-FPid, SIGKILL);
  int status = 0;
  while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
  }
  FPid = 0;
}

void TExternalApp::StartTimer() {
  StopTimer();
  FService = MainThread();
  if (FService == nullptr) return;
  FLink = FService->Link();
  const std::uint64_t generation = ++FTimerGeneration;
  FTimerId = FService->StartRepeating(cPollMs, [this, generation] {
    if (generation == FTimerGeneration) PollTimer();
  });
}

void TExternalApp::StopTimer() {
  ++FTimerGeneration;
  if (FTimerId != 0 && FService != nullptr && !FLink->Ended()) FService->StopTimer(FTimerId);
  FTimerId = 0;
}

void TExternalApp::PollTimer() {
  if (FTimerId == 0 || IsRunning()) return;
  StopTimer();
  ProcessEnded();
  // Last: the handler may free the runner.
  if (OnExit) OnExit(this);
}

}  // namespace qor
