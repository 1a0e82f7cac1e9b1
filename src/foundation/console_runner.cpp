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

std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return name;
}

// An owned file descriptor.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Moves a descriptor above the standard three, so that the child's dup2 onto 0, 1 and 2
// cannot overwrite it or leave it inheritable.
bool AboveStandard(TFd& fd) {
  if (fd.Get() > 2) return true;
  const int moved = ::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  fd = TFd(moved);
  return true;
}

bool SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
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

int Spawn(const std::string& program, const std::vector<std::string>& arguments, int input,
          int output, pid_t& pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int err = posix_spawn_file_actions_init(&actions)) return err;
  if (int err = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return err;
  }
  int err = posix_spawn_file_actions_adddup2(&actions, input, 0);
  if (!err) err = posix_spawn_file_actions_adddup2(&actions, output, 1);
  if (!err) err = posix_spawn_file_actions_adddup2(&actions, output, 2);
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
  if (!err) err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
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

char ToCp1252(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<char>(codePoint);
  }
  for (int i = 0; i < 32; ++i) {
    if (cCp1252High[i] == codePoint) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Length of the sequence a lead byte starts; 0 for a byte that starts none (continuation
// bytes, and the leads of overlong forms and of values above U+10FFFF).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may stand at position `index` (from 1) of a sequence begun by `lead`; the
// second byte also rules out overlong forms, surrogates and values above U+10FFFF.
bool ValidContinuation(unsigned char lead, std::size_t index, unsigned char byte) {
  if ((byte & 0xC0) != 0x80) return false;
  if (index != 1) return true;
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0;
    case 0xED:
      return byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90;
    case 0xF4:
      return byte <= 0x8F;
    default:
      return true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TThread::TThread(std::string className) : className_(std::move(className)) {
  GlobalThreadList().Add(this);
}

TThread::~TThread() {
  TerminateAndWait();
  GlobalThreadList().Remove(this);
}

void TThread::Start() {
  if (started_) throw std::logic_error("the thread has already been started");
  TMainThreadService* service = MainThread();
  if (!service) throw std::logic_error("a thread needs the main thread service");
  mainThread_ = service->Link();
  thread_ = std::thread([this] { Body(); });
  started_ = true;
}

void TThread::Body() {
  threadId_ = static_cast<int>(::gettid());
  try {
    Execute();
  } catch (const std::exception& e) {
    fatalError_ = fmt::format("{}: {}", TypeName(typeid(e)), e.what());
  } catch (...) {
    fatalError_ = "unknown exception";
  }
  {
    std::lock_guard lock(finishMutex_);
    finished_ = true;
  }
  finishCv_.notify_all();
  mainThread_->Wake();
}

void TThread::WaitFor() {
  if (!started_) return;
  if (threadId_ == static_cast<int>(::gettid())) {
    throw std::logic_error("a thread cannot wait for itself");
  }
  if (!finished_) {
    // The worker may be blocked handing something to the main thread: serve it meanwhile. Once
    // the service has ended, the worker's calls fail at once and need no serving.
    if (!mainThread_->IsMainThread() ||
        !mainThread_->PumpUntil([this] { return finished_.load(); }, -1)) {
      std::unique_lock lock(finishMutex_);
      finishCv_.wait(lock, [this] { return finished_.load(); });
    }
  }
  std::lock_guard lock(joinMutex_);
  if (thread_.joinable()) thread_.join();
}

void TThread::TerminateAndWait() {
  Terminate();
  WaitFor();
}

void TThreadList::Add(TThread* thread) {
  std::lock_guard lock(mutex_);
  threads_.push_back(thread);
}

void TThreadList::Remove(TThread* thread) {
  std::lock_guard lock(mutex_);
  threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
}

std::vector<TThreadInfo> TThreadList::Snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<TThreadInfo> result;
  result.reserve(threads_.size());
  for (const TThread* thread : threads_) {
    result.push_back({thread, thread->ClassName(), thread->ThreadId(), thread->Finished()});
  }
  return result;
}

std::size_t TThreadList::Count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

TThreadList& GlobalThreadList() {
  // Never destroyed: threads may still leave it while static objects are being torn down.
  static TThreadList* list = new TThreadList;
  return *list;
}

// ---------------------------------------------------------------------------------------------

std::string TUtf8ToAnsiConverter::Convert(std::string_view piece) {
  std::string data = std::move(carry_);
  carry_.clear();
  data.append(piece);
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
      carry_ = data.substr(i);
      break;
    } else {
      // Not UTF-8: the lead passes unchanged and the bytes after it are looked at afresh.
      out += data[i++];
    }
  }
  return out;
}

std::string TUtf8ToAnsiConverter::Flush() {
  return std::exchange(carry_, std::string());
}

std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  auto quote = [](const std::string& item) {
    if (!item.empty() && item.find_first_of(" \t\"") == std::string::npos) return item;
    std::string quoted = "\"";
    for (char c : item) {
      if (c == '"') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  };
  std::string line = quote(program);
  bool password = false;
  for (const auto& argument : arguments) {
    line += " " + (password ? std::string("********") : quote(argument));
    password = !password && argument == "-pw";
  }
  return line;
}

// ---------------------------------------------------------------------------------------------

struct TDosThread::TPipes {
  TFd childInput;   // the child's standard input
  TFd input;        // our end of it (non-blocking)
  TFd output;       // our end of the child's standard output and error (non-blocking)
  TFd childOutput;  // the child's standard output and error
  TFd process;      // pidfd: readable once the child has ended; invalid where unsupported
};

TDosThread::TDosThread() : TThread("TDosThread") {}

TDosThread::~TDosThread() {
  Kill();
  TerminateAndWait();
}

void TDosThread::SetCommandLine(std::string program, std::vector<std::string> arguments) {
  program_ = std::move(program);
  arguments_ = std::move(arguments);
  commandLine_ = JoinCommandLine(program_, arguments_);
}

void TDosThread::SendInput(std::string_view text) {
  std::lock_guard lock(inputMutex_);
  input_.append(text);
}

void TDosThread::CloseInput() {
  std::lock_guard lock(inputMutex_);
  closeInput_ = true;
}

int TDosThread::GetExitCode() const {
  std::lock_guard lock(childMutex_);
  if (reaped_) return exitCode_;
  if (Terminated()) return -1;
  return pid_ != 0 ? cStillActive : -1;
}

bool TDosThread::IsRunning() const {
  std::lock_guard lock(childMutex_);
  return pid_ != 0 && !reaped_;
}

int TDosThread::GetProcessThreadId() const {
  std::lock_guard lock(childMutex_);
  return pid_ != 0 && !reaped_ ? pid_ : 0;
}

void TDosThread::Kill() {
  std::lock_guard lock(childMutex_);
  Terminate();
  if (pid_ != 0 && !reaped_) {
    killed_ = true;
    // A session leader cannot leave its group, so the group reaches the child too.
    ::kill(-pid_, SIGKILL);
  }
}

bool TDosThread::TryReap() {
  std::lock_guard lock(childMutex_);
  if (pid_ == 0 || reaped_) return reaped_;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
    if (info.si_pid == 0) return false;
    // The child is a zombie not yet reaped, so its id, which is also its group's, cannot have
    // been given to another process: what is left in the group is the run's own and ends
    // with it.
    ::kill(-pid_, SIGKILL);
  } else if (errno == EINTR) {
    return false;
  }
  int status = 0;
  const pid_t result = ::waitpid(pid_, &status, WNOHANG);
  if (result == 0 || (result < 0 && errno == EINTR)) return false;
  int code = -1;  // also when someone else reaped it
  if (result == pid_) {
    if (WIFEXITED(status)) {
      code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      code = 128 + WTERMSIG(status);
    }
  }
  reaped_ = true;
  exitCode_ = killed_ || Terminated() ? -1 : code;
  return true;
}

void TDosThread::EndChild() {
  pid_t pid;
  {
    std::lock_guard lock(childMutex_);
    if (pid_ == 0 || reaped_) return;
    pid = pid_;
    killed_ = true;
    ::kill(-pid_, SIGKILL);
  }
  // Wait without reaping, so Kill never signals a process id that is free again.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  TryReap();
}

void TDosThread::Deliver(const std::function<void()>& callback) {
  MainThreadLink().Send([&] {
    if (callbacksDropped_) return;
    inCallback_ = true;
    std::exception_ptr error;
    try {
      callback();
    } catch (...) {
      error = std::current_exception();
    }
    inCallback_ = false;
    if (afterCallback_) afterCallback_();
    if (error) std::rethrow_exception(error);
  });
}

void TDosThread::DoOutput(const std::string& text, int kind) {
  if (!onOutput_) return;
  Deliver([&] { onOutput_(this, text, container_, kind); });
}

void TDosThread::DoDone() {
  if (!onDone_) return;
  Deliver([&] { onDone_(this, std::string(), GetExitCode()); });
}

bool TDosThread::ReadPiece(int fd, TUtf8ToAnsiConverter& converter, bool& endOfFile) {
  char buffer[cOutputBufferSize];
  // With the held-back bytes no piece grows beyond the buffer size.
  const ssize_t count = ::read(fd, buffer, cOutputBufferSize - converter.Pending());
  if (count == 0) endOfFile = true;
  if (count < 0) {
    if (errno == EAGAIN || errno == EINTR) return false;
    throw std::system_error(errno, std::generic_category(), "reading the program's output");
  }
  if (count <= 0) return false;
  const std::string text =
      converter.Convert(std::string_view(buffer, static_cast<std::size_t>(count)));
  if (!text.empty()) DoOutput(text, cDosOutputText);
  return true;
}

void TDosThread::WriteInput(TPipes& pipes, std::string& pending) {
  const ssize_t count = ::write(pipes.input.Get(), pending.data(), pending.size());
  if (count > 0) {
    pending.erase(0, static_cast<std::size_t>(count));
  } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
    // The child no longer reads its input: what is left cannot be delivered.
    ConsumeSigpipe();
    pending.clear();
    pipes.input.Reset();
  }
}

void TDosThread::RunLoop(TPipes& pipes, TUtf8ToAnsiConverter& converter) {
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
      std::lock_guard lock(inputMutex_);
      pending += input_;
      input_.clear();
      closeInput = closeInput_;
    }
    if (!pipes.input.Valid()) pending.clear();
    if (closeInput && pending.empty()) pipes.input.Reset();

    pollfd fds[3];
    nfds_t count = 0;
    int outputIndex = -1;
    int inputIndex = -1;
    if (!endOfFile) {
      outputIndex = static_cast<int>(count);
      fds[count++] = {pipes.output.Get(), POLLIN, 0};
    }
    if (pipes.input.Valid() && !pending.empty()) {
      inputIndex = static_cast<int>(count);
      fds[count++] = {pipes.input.Get(), POLLOUT, 0};
    }
    if (pipes.process.Valid()) fds[count++] = {pipes.process.Get(), POLLIN, 0};
    if (::poll(fds, count, 100) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "waiting for the program");
    }
    if (outputIndex >= 0 && fds[outputIndex].revents != 0) {
      ReadPiece(pipes.output.Get(), converter, endOfFile);
    }
    if (inputIndex >= 0 && fds[inputIndex].revents != 0) WriteInput(pipes, pending);
  }

  // Whatever the child wrote before it ended: read to the end of the stream, but stop when a
  // descendant that left the group keeps the pipe open and stays quiet, or keeps writing past
  // the limit. A stopped run reads once more only.
  const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(cDrainLimitMs);
  for (bool first = true; !endOfFile; first = false) {
    if (!first && (Terminated() || std::chrono::steady_clock::now() >= drainEnd)) break;
    pollfd fd{pipes.output.Get(), POLLIN, 0};
    const int ready = ::poll(&fd, 1, Terminated() ? 0 : 100);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "waiting for the program");
    }
    if (ready == 0) break;
    ReadPiece(pipes.output.Get(), converter, endOfFile);
  }
  const std::string rest = converter.Flush();
  if (!rest.empty()) DoOutput(rest, cDosOutputText);
}

void TDosThread::Execute() {
  for (int waited = 0; waited < startDelay_ && !Terminated(); waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  BlockSigpipe();

  TPipes pipes;
  int inputPipe[2];
  int outputPipe[2];
  if (::pipe2(inputPipe, O_CLOEXEC) != 0) return;
  pipes.childInput = TFd(inputPipe[0]);
  pipes.input = TFd(inputPipe[1]);
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) return;
  pipes.output = TFd(outputPipe[0]);
  pipes.childOutput = TFd(outputPipe[1]);
  if (!AboveStandard(pipes.childInput) || !AboveStandard(pipes.childOutput) ||
      !SetNonBlocking(pipes.input.Get()) || !SetNonBlocking(pipes.output.Get())) {
    return;
  }

  {
    std::lock_guard lock(childMutex_);
    // A run stopped before its start does not start the program at all.
    if (Terminated()) return;
    pid_t pid = 0;
    const int err =
        Spawn(program_, arguments_, pipes.childInput.Get(), pipes.childOutput.Get(), pid);
    if (err != 0) {
      startError_ = err;
      return;
    }
    pid_ = pid;
    pipes.process = TFd(OpenPidFd(pid));
  }
  pipes.childInput.Reset();
  pipes.childOutput.Reset();

  threadNumber_ = ThreadId();
  const int number = threadNumber_;
  std::exception_ptr escaped;
  try {
    try {
      DoOutput(commandLine_ + "\r\n", cDosOutputCommandLine);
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
  programEnded_ = true;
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
  alive_.reset();
  next_.reset();
  if (!InCallback()) {
    Release();
    return;
  }
  // Its worker waits for the callback in progress: the run is freed from a call posted once
  // that has returned, and tells nobody about its end, as whoever listened is going away.
  std::shared_ptr<TDosThread> thread = std::move(thread_);
  thread->Kill();
  thread->callbacksDropped_ = true;
  auto parked = std::make_shared<std::shared_ptr<TDosThread>>(thread);
  thread->afterCallback_ = [parked] {
    TMainThreadLink& link = (*parked)->MainThreadLink();
    link.Post([run = std::move(*parked)]() mutable { run.reset(); });
  };
}

std::string TDosThreadCont::Run(const std::string& program,
                                const std::vector<std::string>& arguments, int taskKind,
                                int showMode) {
  auto thread = std::make_shared<TDosThread>();
  thread->SetContainer(this);
  thread->SetOnDone(GetEvents()->OnDone);
  thread->SetOnOutput(GetEvents()->OnOutput);
  thread->SetCommandLine(program, arguments);
  thread->SetTaskKind(taskKind);
  thread->SetShowWindow(showMode);
  thread->afterCallback_ = [self = std::weak_ptr<TDosThreadCont>(alive_)] {
    if (const auto cont = self.lock()) cont->AfterCallback();
  };
  std::string copy = thread->GetCommandLine();
  if (InCallback()) {
    if (!thread_->ProgramEnded()) thread_->Kill();
    next_ = std::move(thread);
    deferred_ = true;
    return copy;
  }
  // A Run served while the old run ends is overtaken by this one.
  do {
    Stop();
  } while (thread_);
  thread_ = std::move(thread);
  thread_->Start();
  return copy;
}

int TDosThreadCont::Stop() {
  if (InCallback()) {
    thread_->Kill();
    next_.reset();
    deferred_ = true;
    return 0;
  }
  // Written only when set: the hooks read it on the main thread while a caller on another
  // thread that never defers uses the container.
  if (deferred_) {
    next_.reset();
    deferred_ = false;
  }
  return Release();
}

int TDosThreadCont::Release() {
  if (!thread_) return 0;
  // Taken out before the wait: a Run served meanwhile starts its own run, and a WaitFor in
  // progress keeps this one alive through its own reference.
  const std::shared_ptr<TDosThread> thread = std::move(thread_);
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
  if (!deferred_ || settlePosted_ || !thread_) return;
  settlePosted_ = true;
  thread_->MainThreadLink().Post([self = std::weak_ptr<TDosThreadCont>(alive_)] {
    if (const auto cont = self.lock()) cont->Settle();
  });
}

void TDosThreadCont::Settle() {
  settlePosted_ = false;
  // Inside a callback again (a nested loop): that callback's end posts the next attempt.
  if (!deferred_ || InCallback()) return;
  deferred_ = false;
  // next_ stays a member meanwhile, so that a Stop or Run served during the wait replaces it.
  Release();
  if (thread_ || !next_) return;
  thread_ = std::move(next_);
  thread_->Start();
}

int TDosThreadCont::WaitFor() {
  if (InCallback()) throw std::logic_error("a run cannot be waited for from its own callback");
  if (deferred_) Settle();
  // A Stop or Run served during the wait drops the member's reference.
  const std::shared_ptr<TDosThread> thread = thread_;
  if (!thread) return -1;
  thread->WaitFor();
  // What a callback of the run decided is settled before its exit code is reported.
  if (deferred_) Settle();
  // Stopped meanwhile: there is no run left to report on.
  if (!thread_) return -1;
  return thread->GetExitCode();
}

}  // namespace qor
