#include "foundation/console_runner.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>

extern char** environ;

namespace qor {

namespace {

std::string TypeName(const std::type_info& Type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : Type.name();
  std::free(demangled);
  return name;
}

// An owned file descriptor.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd& operator=(TFd&& Other) noexcept {
    if (this != &Other) {
      Reset();
      FFd = std::exchange(Other.FFd, -1);
    }
    return *this;
  }
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  void Reset() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd = -1;
};

// Moves a descriptor above the standard three, so that the child's dup2 onto 0, 1 and 2
// cannot overwrite it or leave it inheritable.
bool AboveStandard(TFd& Fd) {
  if (Fd.Get() > 2) return true;
  const int moved = ::fcntl(Fd.Get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  Fd = TFd(moved);
  return true;
}

bool SetNonBlocking(int Fd) {
  const int flags = ::fcntl(Fd, F_GETFL);
  return flags >= 0 && ::fcntl(Fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int OpenPidFd(pid_t Pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// A write to a pipe whose reader is gone raises SIGPIPE in the writing thread; the worker
// blocks it and takes a pending one away after EPIPE.
void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void ConsumeSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  const timespec zero{0, 0};
  while (::sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
  }
}

int Spawn(const std::string& Program, const std::vector<std::string>& Arguments, int Input,
          int Output, pid_t& Pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const auto& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int err = posix_spawn_file_actions_init(&actions)) return err;
  if (int err = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return err;
  }
  int err = posix_spawn_file_actions_adddup2(&actions, Input, 0);
  if (!err) err = posix_spawn_file_actions_adddup2(&actions, Output, 1);
  if (!err) err = posix_spawn_file_actions_adddup2(&actions, Output, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors that other code opened without close-on-exec stay with us.
  if (!err) err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // A session of its own, and so a process group whose id is the child's: Kill and the end of
  // the run reach what the child starts. The worker's blocked and the program's ignored
  // signals are not handed down.
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  if (!err) err = posix_spawnattr_setsigmask(&attributes, &noSignals);
  if (!err) err = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (!err) {
    err = posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (!err) err = posix_spawn(&Pid, Program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

// Windows-1252 bytes 0x80 to 0x9F and the characters they stand for; 0 where the code page
// has none.
constexpr char32_t cCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToCp1252(char32_t CodePoint) {
  if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF)) {
    return static_cast<char>(CodePoint);
  }
  for (int i = 0; i < 32; ++i) {
    if (cCp1252High[i] == CodePoint) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Length of the sequence a lead byte starts; 0 for a byte that starts none (continuation
// bytes, and the leads of overlong forms and of values above U+10FFFF).
std::size_t SequenceLength(unsigned char Lead) {
  if (Lead >= 0xC2 && Lead <= 0xDF) return 2;
  if (Lead >= 0xE0 && Lead <= 0xEF) return 3;
  if (Lead >= 0xF0 && Lead <= 0xF4) return 4;
  return 0;
}

// Whether `Byte` may stand at position `Index` (from 1) of a sequence begun by `Lead`; the
// second byte also rules out overlong forms, surrogates and values above U+10FFFF.
bool ValidContinuation(unsigned char Lead, std::size_t Index, unsigned char Byte) {
  if ((Byte & 0xC0) != 0x80) return false;
  if (Index != 1) return true;
  switch (Lead) {
    case 0xE0:
      return Byte >= 0xA0;
    case 0xED:
      return Byte <= 0x9F;
    case 0xF0:
      return Byte >= 0x90;
    case 0xF4:
      return Byte <= 0x8F;
    default:
      return true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TThread::TThread(std::string ThreadClassName, std::size_t InstanceSize)
    : FClassName(std::move(ThreadClassName)),
      FInstanceSize(InstanceSize != 0 ? InstanceSize : sizeof(TThread)) {
  GlobalThreadList().Add(this);
}

TThread::~TThread() {
  TerminateAndWait();
  GlobalThreadList().Remove(this);
}

void TThread::Start() {
  if (FStarted) throw std::logic_error("the thread has already been started");
  TMainThreadService* service = MainThread();
  if (!service) throw std::logic_error("a thread needs the main thread service");
  FMainThread = service->Link();
  FThread = std::thread([this] { Body(); });
  FStarted = true;
}

void TThread::Body() {
  FThreadId = static_cast<int>(::gettid());
  try {
    Execute();
  } catch (const std::exception& e) {
    FFatalError = fmt::format("{}: {}", TypeName(typeid(e)), e.what());
  } catch (...) {
    FFatalError = "unknown exception";
  }
  {
    std::lock_guard lock(FFinishMutex);
    FFinished = true;
  }
  FFinishCv.notify_all();
  FMainThread->Wake();
}

void TThread::WaitFor() {
  if (!FStarted) return;
  if (FThreadId == static_cast<int>(::gettid())) {
    throw std::logic_error("a thread cannot wait for itself");
  }
  if (!FFinished) {
    // The worker may be blocked handing something to the main thread: serve it meanwhile. Once
    // the service has ended, the worker's calls fail at once and need no serving.
    if (!FMainThread->IsMainThread() ||
        !FMainThread->PumpUntil([this] { return FFinished.load(); }, -1)) {
      std::unique_lock lock(FFinishMutex);
      FFinishCv.wait(lock, [this] { return FFinished.load(); });
    }
  }
  std::lock_guard lock(FJoinMutex);
  if (FThread.joinable()) FThread.join();
}

void TThread::TerminateAndWait() {
  Terminate();
  WaitFor();
}

void TThreadList::Add(TThread* Thread) {
  std::lock_guard lock(FMutex);
  FThreads.push_back(Thread);
}

void TThreadList::Remove(TThread* Thread) {
  std::lock_guard lock(FMutex);
  FThreads.erase(std::remove(FThreads.begin(), FThreads.end(), Thread), FThreads.end());
}

std::vector<TThreadInfo> TThreadList::Snapshot() const {
  std::lock_guard lock(FMutex);
  std::vector<TThreadInfo> result;
  result.reserve(FThreads.size());
  for (const TThread* thread : FThreads) {
    result.push_back({thread, thread->ClassName(), thread->ThreadId(), thread->Finished()});
  }
  return result;
}

void TThreadList::ForEachLocked(const std::function<void(const TThread&)>& Visit) const {
  std::lock_guard lock(FMutex);
  for (const TThread* thread : FThreads) Visit(*thread);
}

std::size_t TThreadList::Count() const {
  std::lock_guard lock(FMutex);
  return FThreads.size();
}

TThreadList& GlobalThreadList() {
  // Never destroyed: threads may still leave it while static objects are being torn down.
  static TThreadList* list = new TThreadList;
  return *list;
}

// ---------------------------------------------------------------------------------------------

std::string TUtf8ToAnsiConverter::Convert(std::string_view Piece) {
  std::string data = std::move(FCarry);
  FCarry.clear();
  data.append(Piece);
  std::string out;
  out.reserve(data.size());
  std::size_t i = 0;
  while (i < data.size()) {
    const auto lead = static_cast<unsigned char>(data[i]);
    const std::size_t length = SequenceLength(lead);
    if (lead < 0x80 || length == 0) {
      out += data[i++];
      continue;
    }
    std::size_t k = 1;
    while (k < length && i + k < data.size() &&
           ValidContinuation(lead, k, static_cast<unsigned char>(data[i + k]))) {
      ++k;
    }
    if (k == length) {
      char32_t codePoint = lead & (0xFF >> (length + 1));
      for (std::size_t j = 1; j < length; ++j) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(data[i + j]) & 0x3F);
      }
      out += ToCp1252(codePoint);
      i += length;
    } else if (i + k == data.size()) {
      FCarry = data.substr(i);
      break;
    } else {
      // Not UTF-8: the lead passes unchanged and the bytes after it are looked at afresh.
      out += data[i++];
    }
  }
  return out;
}

std::string TUtf8ToAnsiConverter::Flush() {
  return std::exchange(FCarry, std::string());
}

std::string JoinCommandLine(const std::string& Program, const std::vector<std::string>& Arguments) {
  auto quote = [](const std::string& item) {
    if (!item.empty() && item.find_first_of(" \t\"") == std::string::npos) return item;
    std::string quoted = "\"";
    for (char c : item) {
      if (c == '"') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  };
  std::string line = quote(Program);
  bool password = false;
  for (const auto& argument : Arguments) {
    line += " " + (password ? std::string("********") : quote(argument));
    password = !password && argument == "-pw";
  }
  return line;
}

// ---------------------------------------------------------------------------------------------

struct TDosThread::TPipes {
  TFd ChildInput;   // the child's standard input
  TFd Input;        // our end of it (non-blocking)
  TFd Output;       // our end of the child's standard output and error (non-blocking)
  TFd ChildOutput;  // the child's standard output and error
  TFd Process;      // pidfd: readable once the child has ended; invalid where unsupported
};

TDosThread::TDosThread() : TThread("TDosThread", sizeof(TDosThread)) {}

TDosThread::~TDosThread() {
  // Out of the list before its members go: a visit reads them.
  GlobalThreadList().Remove(this);
  Kill();
  TerminateAndWait();
}

void TDosThread::SetCommandLine(std::string Program, std::vector<std::string> Arguments) {
  FProgram = std::move(Program);
  FArguments = std::move(Arguments);
  FCommandLine = JoinCommandLine(FProgram, FArguments);
}

void TDosThread::SendInput(std::string_view Text) {
  std::lock_guard lock(FInputMutex);
  FInput.append(Text);
}

void TDosThread::CloseInput() {
  std::lock_guard lock(FInputMutex);
  FCloseInput = true;
}

int TDosThread::GetExitCode() const {
  std::lock_guard lock(FChildMutex);
  if (FReaped) return FExitCode;
  if (Terminated()) return -1;
  return FPid != 0 ? cStillActive : -1;
}

bool TDosThread::IsRunning() const {
  std::lock_guard lock(FChildMutex);
  return FPid != 0 && !FReaped;
}

int TDosThread::GetProcessThreadId() const {
  std::lock_guard lock(FChildMutex);
  return FPid != 0 && !FReaped ? FPid : 0;
}

void TDosThread::Kill() {
  std::lock_guard lock(FChildMutex);
  Terminate();
  if (FPid != 0 && !FReaped) {
    FKilled = true;
    // A session leader cannot leave its group, so the group reaches the child too.
    ::kill(-FPid, SIGKILL);
  }
}

bool TDosThread::TryReap() {
  std::lock_guard lock(FChildMutex);
  if (FPid == 0 || FReaped) return FReaped;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
    if (info.si_pid == 0) return false;
    // The child is a zombie not yet reaped, so its id, which is also its group's, cannot have
    // been given to another process: what is left in the group is the run's own and ends
    // with it.
    ::kill(-FPid, SIGKILL);
  } else if (errno == EINTR) {
    return false;
  }
  int status = 0;
  const pid_t result = ::waitpid(FPid, &status, WNOHANG);
  if (result == 0 || (result < 0 && errno == EINTR)) return false;
  int code = -1;  // also when someone else reaped it
  if (result == FPid) {
    if (WIFEXITED(status)) {
      code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      code = 128 + WTERMSIG(status);
    }
  }
  FReaped = true;
  FExitCode = FKilled || Terminated() ? -1 : code;
  return true;
}

void TDosThread::EndChild() {
  pid_t pid;
  {
    std::lock_guard lock(FChildMutex);
    if (FPid == 0 || FReaped) return;
    pid = FPid;
    FKilled = true;
    ::kill(-FPid, SIGKILL);
  }
  // Wait without reaping, so Kill never signals a process id that is free again.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  TryReap();
}

void TDosThread::Deliver(const std::function<void()>& Callback) {
  MainThreadLink().Send([&] {
    if (FCallbacksDropped) return;
    FInCallback = true;
    std::exception_ptr error;
    try {
      Callback();
    } catch (...) {
      error = std::current_exception();
    }
    FInCallback = false;
    if (FAfterCallback) FAfterCallback();
    if (error) std::rethrow_exception(error);
  });
}

void TDosThread::DoOutput(const std::string& Text, int Kind) {
  if (!FOnOutput) return;
  Deliver([&] { FOnOutput(this, Text, FContainer, Kind); });
}

void TDosThread::DoDone() {
  if (!FOnDone) return;
  Deliver([&] { FOnDone(this, std::string(), GetExitCode()); });
}

bool TDosThread::ReadPiece(int Fd, TUtf8ToAnsiConverter& Converter, bool& EndOfFile) {
  char buffer[cOutputBufferSize];
  // With the held-back bytes no piece grows beyond the buffer size.
  const ssize_t count = ::read(Fd, buffer, cOutputBufferSize - Converter.Pending());
  if (count == 0) EndOfFile = true;
  if (count < 0) {
    if (errno == EAGAIN || errno == EINTR) return false;
    throw std::system_error(errno, std::generic_category(), "reading the program's output");
  }
  if (count <= 0) return false;
  const std::string text =
      Converter.Convert(std::string_view(buffer, static_cast<std::size_t>(count)));
  if (!text.empty()) DoOutput(text, cDosOutputText);
  return true;
}

void TDosThread::WriteInput(TPipes& Pipes, std::string& Pending) {
  const ssize_t count = ::write(Pipes.Input.Get(), Pending.data(), Pending.size());
  if (count > 0) {
    Pending.erase(0, static_cast<std::size_t>(count));
  } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
    // The child no longer reads its input: what is left cannot be delivered.
    ConsumeSigpipe();
    Pending.clear();
    Pipes.Input.Reset();
  }
}

void TDosThread::RunLoop(TPipes& Pipes, TUtf8ToAnsiConverter& Converter) {
  bool endOfFile = false;
  std::string pending;
  while (!Terminated() && !TryReap()) {
    // Nothing of the run could be reported any more.
    if (MainThreadLink().Ended()) {
      Terminate();
      break;
    }
    bool closeInput;
    {
      std::lock_guard lock(FInputMutex);
      pending += FInput;
      FInput.clear();
      closeInput = FCloseInput;
    }
    if (!Pipes.Input.Valid()) pending.clear();
    if (closeInput && pending.empty()) Pipes.Input.Reset();

    pollfd fds[3];
    nfds_t count = 0;
    int outputIndex = -1;
    int inputIndex = -1;
    if (!endOfFile) {
      outputIndex = static_cast<int>(count);
      fds[count++] = {Pipes.Output.Get(), POLLIN, 0};
    }
    if (Pipes.Input.Valid() && !pending.empty()) {
      inputIndex = static_cast<int>(count);
      fds[count++] = {Pipes.Input.Get(), POLLOUT, 0};
    }
    if (Pipes.Process.Valid()) fds[count++] = {Pipes.Process.Get(), POLLIN, 0};
    if (::poll(fds, count, 100) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "waiting for the program");
    }
    if (outputIndex >= 0 && fds[outputIndex].revents != 0) {
      ReadPiece(Pipes.Output.Get(), Converter, endOfFile);
    }
    if (inputIndex >= 0 && fds[inputIndex].revents != 0) WriteInput(Pipes, pending);
  }

  // Whatever the child wrote before it ended: read to the end of the stream, but stop when a
  // descendant that left the group keeps the pipe open and stays quiet, or keeps writing past
  // the limit. A stopped run reads once more only.
  const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(cDrainLimitMs);
  for (bool first = true; !endOfFile; first = false) {
    if (!first && (Terminated() || std::chrono::steady_clock::now() >= drainEnd)) break;
    pollfd fd{Pipes.Output.Get(), POLLIN, 0};
    const int ready = ::poll(&fd, 1, Terminated() ? 0 : 100);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "waiting for the program");
    }
    if (ready == 0) break;
    ReadPiece(Pipes.Output.Get(), Converter, endOfFile);
  }
  const std::string rest = Converter.Flush();
  if (!rest.empty()) DoOutput(rest, cDosOutputText);
}

void TDosThread::Execute() {
  for (int waited = 0; waited < FStartDelay && !Terminated(); waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  BlockSigpipe();

  TPipes pipes;
  int inputPipe[2];
  int outputPipe[2];
  if (::pipe2(inputPipe, O_CLOEXEC) != 0) return;
  pipes.ChildInput = TFd(inputPipe[0]);
  pipes.Input = TFd(inputPipe[1]);
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) return;
  pipes.Output = TFd(outputPipe[0]);
  pipes.ChildOutput = TFd(outputPipe[1]);
  if (!AboveStandard(pipes.ChildInput) || !AboveStandard(pipes.ChildOutput) ||
      !SetNonBlocking(pipes.Input.Get()) || !SetNonBlocking(pipes.Output.Get())) {
    return;
  }

  {
    std::lock_guard lock(FChildMutex);
    // A run stopped before its start does not start the program at all.
    if (Terminated()) return;
    pid_t pid = 0;
    const int err =
        Spawn(FProgram, FArguments, pipes.ChildInput.Get(), pipes.ChildOutput.Get(), pid);
    if (err != 0) {
      FStartError = err;
      return;
    }
    FPid = pid;
    pipes.Process = TFd(OpenPidFd(pid));
  }
  pipes.ChildInput.Reset();
  pipes.ChildOutput.Reset();

  FThreadNumber = ThreadId();
  const int number = FThreadNumber;
  std::exception_ptr escaped;
  try {
    try {
      DoOutput(FCommandLine + "\r\n", cDosOutputCommandLine);
      DoOutput(fmt::format("Thread {} start\r\n", number), cDosOutputText);
      TUtf8ToAnsiConverter converter;
      RunLoop(pipes, converter);
      if (Terminated()) DoOutput(fmt::format("Thread {} terminated\r\n", number), cDosOutputText);
    } catch (const std::exception& e) {
      EndChild();  // an error ends the run
      DoOutput(
          fmt::format("Thread {} exception: ({}) {}\r\n", number, TypeName(typeid(e)), e.what()),
          cDosOutputText);
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  EndChild();
  FProgramEnded = true;
  try {
    DoOutput(fmt::format("Thread {} end\r\n", number), cDosOutputText);
    DoDone();
  } catch (...) {
    if (!escaped) escaped = std::current_exception();
  }
  if (escaped) std::rethrow_exception(escaped);
}

// ---------------------------------------------------------------------------------------------

TDosThreadCont::~TDosThreadCont() {
  FAlive.reset();
  FNext.reset();
  if (!InCallback()) {
    Release();
    return;
  }
  // Its worker waits for the callback in progress: the run is freed from a call posted once
  // that has returned, and tells nobody about its end, as whoever listened is going away.
  std::shared_ptr<TDosThread> thread = std::move(FThread);
  thread->Kill();
  thread->FCallbacksDropped = true;
  auto parked = std::make_shared<std::shared_ptr<TDosThread>>(thread);
  thread->FAfterCallback = [parked] {
    TMainThreadLink& link = (*parked)->MainThreadLink();
    link.Post([run = std::move(*parked)]() mutable { run.reset(); });
  };
}

std::string TDosThreadCont::Run(const std::string& Program,
                                const std::vector<std::string>& Arguments, int TaskKind,
                                int ShowMode) {
  auto thread = std::make_shared<TDosThread>();
  thread->SetContainer(this);
  thread->SetOnDone(GetEvents()->OnDone);
  thread->SetOnOutput(GetEvents()->OnOutput);
  thread->SetCommandLine(Program, Arguments);
  thread->SetTaskKind(TaskKind);
  thread->SetShowWindow(ShowMode);
  thread->FAfterCallback = [self = std::weak_ptr<TDosThreadCont>(FAlive)] {
    if (const auto cont = self.lock()) cont->AfterCallback();
  };
  std::string copy = thread->GetCommandLine();
  if (InCallback()) {
    if (!FThread->ProgramEnded()) FThread->Kill();
    FNext = std::move(thread);
    FDeferred = true;
    return copy;
  }
  // A Run served while the old run ends is overtaken by this one.
  do {
    Stop();
  } while (FThread);
  FThread = std::move(thread);
  FThread->Start();
  return copy;
}

int TDosThreadCont::Stop() {
  if (InCallback()) {
    FThread->Kill();
    FNext.reset();
    FDeferred = true;
    return 0;
  }
  // Written only when set: the hooks read it on the main thread while a caller on another
  // thread that never defers uses the container.
  if (FDeferred) {
    FNext.reset();
    FDeferred = false;
  }
  return Release();
}

int TDosThreadCont::Release() {
  if (!FThread) return 0;
  // Taken out before the wait: a Run served meanwhile starts its own run, and a WaitFor in
  // progress keeps this one alive through its own reference.
  const std::shared_ptr<TDosThread> thread = std::move(FThread);
  int result = 0;
  try {
    if (!thread->Finished()) {
      thread->Kill();
      thread->WaitFor();
    }
  } catch (...) {
    result = -1;
  }
  return result;
}

void TDosThreadCont::AfterCallback() {
  if (!FDeferred || FSettlePosted || !FThread) return;
  FSettlePosted = true;
  FThread->MainThreadLink().Post([self = std::weak_ptr<TDosThreadCont>(FAlive)] {
    if (const auto cont = self.lock()) cont->Settle();
  });
}

void TDosThreadCont::Settle() {
  FSettlePosted = false;
  // Inside a callback again (a nested loop): that callback's end posts the next attempt.
  if (!FDeferred || InCallback()) return;
  FDeferred = false;
  // FNext stays a member meanwhile, so that a Stop or Run served during the wait replaces it.
  Release();
  if (FThread || !FNext) return;
  FThread = std::move(FNext);
  FThread->Start();
}

int TDosThreadCont::WaitFor() {
  if (InCallback()) throw std::logic_error("a run cannot be waited for from its own callback");
  if (FDeferred) Settle();
  // A Stop or Run served during the wait drops the member's reference.
  const std::shared_ptr<TDosThread> thread = FThread;
  if (!thread) return -1;
  thread->WaitFor();
  // What a callback of the run decided is settled before its exit code is reported.
  if (FDeferred) Settle();
  // Stopped meanwhile: there is no run left to report on.
  if (!FThread) return -1;
  return thread->GetExitCode();
}

}  // namespace qor
