/*
 * A temporary folder becomes a small Linux device, and a real sshd serves it in a chroot on a
 * loopback port. TSshDevice builds the tree, redirects PUTTYDIR, HOME and PATH, and starts the
 * server inside a private mount namespace, so the host's tools can be lent read-only and the
 * host's own mounts stay as they are. TRoadListener turns a session's callbacks into lists that
 * tests can compare. TSshDeviceTest installs the main thread and a clock that tests can move, and
 * then creates the device and its settings; its TearDown undoes this in reverse.
 */
#include "ssh_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "comm/ssh_session.h"
#include "formats/file_format.h"
#include "settle.h"

// Child processes get this environment, so the variables changed with setenv reach plink and the
// other tools.
extern char** environ;

namespace qor::test {

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& Name, std::string_view Content, mode_t Mode = 0644) {
  // A link in the device tree points at the host's tools: replace it, never write through it.
  std::error_code ec;
  fs::remove(Name, ec);
  std::ofstream out(Name, std::ios::binary | std::ios::trunc);
  out.write(Content.data(), static_cast<std::streamsize>(Content.size()));
  // Closing flushes the buffer, so a write that fails only at that point is still seen by the
  // check below.
  out.close();
  if (!out || ::chmod(Name.c_str(), Mode) != 0) throw std::runtime_error("cannot write " + Name);
}

// A missing file reads as empty. Error messages and the keep-alive counters rely on this not
// throwing.
std::string ReadFile(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts a program in a session of its own with Input on its standard input and its output in
// OutputFile; the process id.
pid_t Spawn(const std::vector<std::string>& Arguments, std::string_view Input,
            const std::string& OutputFile) {
  int input[2];
  // O_CLOEXEC keeps the child from inheriting the pipe's own ends. With a copy of the write end it
  // would never see the end of its input; the dup2 copy on descriptor 0 stays open.
  if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The actions run in the order they were added: descriptor 1 is opened first, so 2 becomes a
  // copy of it and errors land in the same file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own has no controlling terminal, so the program can neither ask there nor
  // receive its Ctrl-C.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> argv;
  // The pointers refer to the strings in Arguments, which outlive the call. The cast is needed
  // only for the C signature.
  for (const auto& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error instead of setting errno. It does not search PATH, so the first
  // argument has to be a full path.
  const int err = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  // The input is written in one go, which suits the few bytes used here. Closing the write end
  // afterwards gives the child its end of file.
  if (err == 0 && !Input.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(input[1], Input.data(), Input.size());
  }
  ::close(input[1]);
  // Thrown only now, when both pipe ends and the spawn objects have been released.
  if (err != 0) throw std::runtime_error("cannot start " + Arguments[0]);
  return pid;
}

// Waits for the process; its exit code, or -1 after TimeoutMs (then it is killed).
int WaitProcess(pid_t Pid, int TimeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    int status = 0;
    const pid_t result = ::waitpid(Pid, &status, WNOHANG);
    // A process ended by a signal also gives -1, so callers cannot tell that from a timeout.
    if (result == Pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (result < 0 && errno != EINTR) return -1;
    // SIGKILL cannot be caught, so the blocking waitpid that follows returns soon and leaves no
    // zombie.
    if (std::chrono::steady_clock::now() > end) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The address keeps port 0, which makes the kernel choose a free port at bind; getsockname then
// tells which. The socket is closed so that sshd can take the port.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  if (port == 0) throw std::runtime_error("no free port");
  return port;
}

// Only a completed connection shows that sshd is ready: its process exists well before it listens.
bool Listening(int Port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(Port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Had tells a variable that was unset from one that was empty, so that RestoreEnv removes the
// first and sets the second again. The old value is copied before setenv can invalidate the
// pointer.
void SetEnv(const char* Name, const std::string& Value, std::string& Old, bool& Had) {
  const char* old = std::getenv(Name);
  Had = old != nullptr;
  if (old) Old = old;
  ::setenv(Name, Value.c_str(), 1);
}

void RestoreEnv(const char* Name, const std::string& Old, bool Had) {
  if (Had) {
    ::setenv(Name, Old.c_str(), 1);
  } else {
    ::unsetenv(Name);
  }
}

// The tools the device's commands use, taken from the host.
constexpr const char* cTools[] = {"bash", "sh",    "scp", "md5sum", "cat", "grep",
                                  "mv",   "touch", "rm",  "mkdir",  "du"};

}  // namespace

TSshDevice::TSshDevice() {
  std::string pattern = (fs::temp_directory_path() / "qor-sshd-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  FFolder = pattern;
  // sshd wants every folder up to its chroot owned by root and closed to others.
  ::chmod(FFolder.c_str(), 0755);
  // The port is chosen before the tree is built, because PuTTY's default session and sshd's
  // configuration both name it.
  FPort = FreePort();
  SetEnv("PUTTYDIR", FFolder + "/putty", FOldPuttyDir, FHadPuttyDir);
  SetEnv("HOME", FFolder, FOldHome, FHadHome);
  const char* path = std::getenv("PATH");
  // The quick folder comes first so that its ps and ls are found before the real ones:
  // "/usr/bin:/bin" becomes "<folder>/quick:/usr/bin:/bin". Without an old PATH no colon is added,
  // since an empty entry would mean the current folder.
  SetEnv("PATH", FFolder + "/quick" + (path ? ":" + std::string(path) : std::string()), FOldPath,
         FHadPath);
  try {
    BuildTree();
    StartServer(true);
  } catch (...) {
    // A constructor that throws gets no destructor call, so everything done so far is undone here.
    // StopServer does nothing when no server was started.
    StopServer();
    RestoreEnv("PUTTYDIR", FOldPuttyDir, FHadPuttyDir);
    RestoreEnv("HOME", FOldHome, FHadHome);
    RestoreEnv("PATH", FOldPath, FHadPath);
    std::error_code ec;
    fs::remove_all(FFolder, ec);
    throw;
  }
}

TSshDevice::~TSshDevice() {
  StopServer();
  RestoreEnv("PUTTYDIR", FOldPuttyDir, FHadPuttyDir);
  RestoreEnv("HOME", FOldHome, FHadHome);
  RestoreEnv("PATH", FOldPath, FHadPath);
  std::error_code ec;
  // The host's tools are mounted only in the server's namespace. Seen from here their mount points
  // are empty folders, so this deletes nothing of the host's.
  fs::remove_all(FFolder, ec);
}

// The device path must start with a slash: "/root/x" becomes "<folder>/dev/root/x".
std::string TSshDevice::File(std::string_view DevicePath) const {
  return FFolder + "/dev" + std::string(DevicePath);
}

void TSshDevice::BuildTree() {
  const std::string dev = FFolder + "/dev";
  // hostbin, usr/lib and usr/lib64 stay empty here. They are the mount points that the server's
  // script covers with the host's folders.
  for (const char* folder : {"usr/local/etc/sorvo", "usr/local/bin/sorvo", "var/local/sorvo",
                             "var/log", "tmp/sorvo/board", "proc", "sys/class/net/eth0", "etc",
                             "root", "usr/bin", "usr/lib", "usr/lib64", "hostbin", "dev"}) {
    fs::create_directories(dev + "/" + folder);
  }
  WriteDeviceFile("/usr/local/etc/sorvo/version", "4.2.1\n");
  std::string archive(100000, '\0');
  std::string image(5000, '\0');
  // A computed pattern instead of zeros makes a truncated or shifted transfer show in a
  // comparison: index 2 gives 15838 >> 3 = 1979, stored as 187.
  for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>((i * 7919) >> 3);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31);
  WriteDeviceFile("/usr/local/etc/sorvo/setup.tar.xz", archive);
  WriteDeviceFile("/usr/local/etc/sorvo/kxSetup.bin", image);
  WriteDeviceFile("/tmp/sorvo/board/rev", "B2\n");
  WriteDeviceFile("/proc/cpuinfo", "processor\t: 0\nHardware\t: Dravik KX board\n");
  WriteDeviceFile("/sys/class/net/eth0/address", "00:11:22:33:44:55\n");
  WriteDeviceFile("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\n");
  // A bind mount needs an existing target, so an empty file holds the place of the real /dev/null.
  WriteDeviceFile("/dev/null", "");
  for (const char* tool : cTools) {
    // The links name /hostbin from the root, so they lead to the tools only inside the chroot.
    // Removing or replacing one changes the device and not the host.
    fs::create_symlink(std::string("/hostbin/") + tool, dev + "/usr/bin/" + tool);
  }
  // The device's loops sleep for a minute; here they go round at once. The keep-alive's loop
  // (53 s) notes each round, and while the test holds it, waits in it.
  WriteDeviceFile("/usr/bin/sleep",
                  fmt::format("#!/bin/sh\n"
                              "if [ \"$1\" = 53 ]; then\n"
                              "  echo >> {0}\n"
                              "  [ -e {1} ] && echo >> {1}\n"
                              "  while [ -e {1} ]; do /hostbin/sleep 0.05; done\n"
                              "fi\n"
                              "exec /hostbin/sleep 0.2\n",
                              cKeepaliveRounds, cKeepaliveHold),
                  true);
  // Relative targets lead to the same folders from the host's side and from inside the chroot.
  fs::create_symlink("usr/bin", dev + "/bin");
  fs::create_symlink("usr/lib", dev + "/lib");
  fs::create_symlink("usr/lib64", dev + "/lib64");

  // plink and pscp run "ps -axu" and "ls -al /tmp" at every start for noise on top of
  // /dev/urandom: about 60 ms a call, for output no test reads.
  fs::create_directories(FFolder + "/quick");
  // Only the exact argument list is cut short: "ps -axu" exits at once with no output, while any
  // other call goes on to the real tool with its arguments unchanged.
  for (const auto& [tool, noise] : {std::pair{"ps", "-axu"}, std::pair{"ls", "-al /tmp"}}) {
    WriteFile(FFolder + "/quick/" + tool,
              fmt::format("#!/bin/sh\n[ \"$*\" = '{0}' ] && exit 0\nexec /usr/bin/{1} \"$@\"\n",
                          noise, tool),
              0755);
  }

  fs::create_directories(FFolder + "/putty/sessions");
  fs::create_directories(FFolder + "/config");
  // The command lines name no port: the default session carries it.
  WriteFile(FFolder + "/putty/sessions/Default%20Settings",
            fmt::format("Protocol=ssh\nPortNumber={}\n", FPort));
  // Written whole under another name and renamed: a reader that sees the file sees all of it.
  WriteFile(FFolder + "/putty-standin",
            fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > '{0}.tmp'\n/bin/mv '{0}.tmp' '{0}'\n"
                        "exec /usr/bin/sleep 30\n",
                        PuttyArgumentsFile()),
            0755);

  // The -6 option makes a SHA-512 crypt hash, the form a shadow file takes. The program has to
  // finish before its output file is read.
  const pid_t hash =
      Spawn({"/usr/bin/openssl", "passwd", "-6", std::string(cPassword)}, {}, FFolder + "/hash");
  if (WaitProcess(hash, 30000) != 0) throw std::runtime_error("openssl passwd failed");
  std::string line = ReadFile(FFolder + "/hash");
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // The hash must have lost its newline by now, or the entry would be split over two lines.
  WriteFile(FFolder + "/shadow", "root:" + line + ":19000:0:99999:7:::\n", 0600);
}

void TSshDevice::WriteServerFiles(bool NewHostKey) {
  const std::string key = FFolder + "/hostkey";
  // Keeping the key across a restart keeps the trust that clients have already stored; a new one
  // makes the device look like a stranger again.
  if (NewHostKey) {
    std::error_code ec;
    // ssh-keygen asks before it overwrites a key, and here nobody would answer.
    fs::remove(key, ec);
    fs::remove(key + ".pub", ec);
    const pid_t keygen = Spawn({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key},
                               {}, FFolder + "/keygen.log");
    if (WaitProcess(keygen, 30000) != 0) throw std::runtime_error("ssh-keygen failed");
  }
  // The plain Curve25519 exchange: the post-quantum hybrid both sides would agree on costs each
  // connection a key generation in PuTTY's unaccelerated code, and no test looks at the exchange.
  WriteFile(FFolder + "/sshd_config",
            fmt::format("ListenAddress 127.0.0.1\nPort {}\nHostKey {}\nUsePAM no\n"
                        "PermitRootLogin yes\nPasswordAuthentication yes\n"
                        "ChrootDirectory /srv\nStrictModes no\nPidFile none\nUseDNS no\n"
                        "KexAlgorithms curve25519-sha256,curve25519-sha256@libssh.org\n",
                        FPort, key));
  const std::string dev = FFolder + "/dev";
  // sshd refuses a chroot below /tmp (a folder others may write): the tree is bound on /srv,
  // which exists as an empty root folder, in this namespace only.
  std::string script = "set -e\nmount -t tmpfs tmpfs /run\nmkdir -p /run/sshd\n";
  // With UsePAM off, sshd checks the password against /etc/shadow itself. The mount covers that
  // file for the server only, and the host's file stays untouched.
  script +=
      fmt::format("mount --bind '{0}/shadow' /etc/shadow\nmount --bind '{1}' /srv\n", FFolder, dev);
  for (const auto& [from, to] :
       {std::pair{"/usr/bin", "/srv/hostbin"}, std::pair{"/usr/lib", "/srv/usr/lib"},
        std::pair{"/usr/lib64", "/srv/usr/lib64"}}) {
    // The remount after the bind makes this mount read-only, so commands on the device can run the
    // host's tools but not change or delete them.
    script += fmt::format("mount --bind {0} {1}\nmount -o remount,bind,ro {1}\n", from, to);
  }
  script += "mount --bind /dev/null /srv/dev/null\n";
  for (const std::string& folder : FReadOnly) {
    // Binding a folder onto itself makes it a mount of its own, which can then be read-only while
    // the rest of the tree stays writable.
    script += fmt::format("mount --bind '/srv{0}' '/srv{0}'\nmount -o remount,bind,ro '/srv{0}'\n",
                          folder);
  }
  // exec keeps the process id through setpriv, unshare, the shell and sshd, so a signal to
  // FServerPid reaches sshd itself. -D keeps it in the foreground, and -e sends its messages into
  // sshd.log.
  script += fmt::format("exec /usr/sbin/sshd -D -e -f '{}/sshd_config'\n", FFolder);
  WriteFile(FFolder + "/sshd.sh", script, 0700);
}

void TSshDevice::StartServer(bool NewHostKey) {
  // A second start while the server runs changes nothing, so new server files take effect only
  // after StopServer.
  if (FServerPid != 0) return;
  if (!fs::is_directory("/srv")) throw std::runtime_error("/srv is missing");
  WriteServerFiles(NewHostKey);
  // A test process that dies takes its sshd with it.
  FServerPid = Spawn({"/usr/bin/setpriv", "--pdeathsig", "KILL", "/usr/bin/unshare", "-m",
                      "--propagation", "private", "/bin/sh", FFolder + "/sshd.sh"},
                     {}, FFolder + "/sshd.log");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (Listening(FPort)) return;
    int status = 0;
    // An early end, such as a failed mount, is reported at once with the log instead of after 30
    // seconds. The wait has reaped the process, so its id is cleared and never signalled again.
    if (::waitpid(FServerPid, &status, WNOHANG) == FServerPid) {
      FServerPid = 0;
      throw std::runtime_error("sshd ended: " + ReadFile(FFolder + "/sshd.log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  StopServer();
  throw std::runtime_error("sshd does not listen: " + ReadFile(FFolder + "/sshd.log"));
}

void TSshDevice::StopServer() {
  if (FServerPid == 0) return;
  ::kill(FServerPid, SIGTERM);
  if (WaitProcess(FServerPid, 5000) == -1) {
    // killed and reaped by the wait
  }
  // Zero means no server. It lets StartServer run again and makes a repeated StopServer do
  // nothing.
  FServerPid = 0;
}

// Spawn needs a full path, so PATH is searched here. Empty and relative entries are passed over
// because they depend on the current folder; if nothing is found, the /usr/bin path is returned
// unchecked.
std::string TSshDevice::ToolPath(std::string_view Name) {
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (dir.empty() || dir.front() != '/') continue;
      const std::string candidate = dir + "/" + std::string(Name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "/usr/bin/" + std::string(Name);
}

void TSshDevice::TrustHostKey() {
  const std::string password = FFolder + "/trust-password";
  WriteFile(password, std::string(cPassword) + "\n", 0600);
  // The "y" answers plink's question about the unknown host key, which is then stored below
  // PUTTYDIR. Exit code 0 from "true" also proves that the login works.
  const pid_t plink =
      Spawn({ToolPath("plink"), "-v", "-pwfile", password, "root@" + Host(), "true"}, "y\r",
            FFolder + "/trust.log");
  if (WaitProcess(plink, 30000) != 0) {
    throw std::runtime_error("plink could not trust the key: " + ReadFile(FFolder + "/trust.log"));
  }
}

// Afterwards the device's key is unknown again, so the next connection meets the host key
// question.
void TSshDevice::ForgetHostKeys() {
  std::error_code ec;
  fs::remove(FFolder + "/putty/sshhostkeys", ec);
}

void TSshDevice::MakeReadOnly(std::string_view DevicePath) {
  // The folders are mounted by the server's start script, so the server has to restart. The entry
  // stays in the list and holds for later starts too.
  FReadOnly.emplace_back(DevicePath);
  StopServer();
  StartServer();
}

void TSshDevice::HoldKeepaliveLoop() {
  // An empty file is enough to hold the loop. The sleep script adds a line to it on arrival, and
  // that line is what KeepaliveLoopHeld looks for.
  WriteDeviceFile(cKeepaliveHold, "");
}

int TSshDevice::KeepaliveRounds() const {
  const std::string rounds = ReadDeviceFile(cKeepaliveRounds);
  // The sleep script writes one newline per round, so three rounds count as 3 and a file not yet
  // written as 0.
  return static_cast<int>(std::count(rounds.begin(), rounds.end(), '\n'));
}

bool TSshDevice::KeepaliveLoopHeld() const {
  return ReadDeviceFile(cKeepaliveHold).size() > 0;
}

void TSshDevice::RemoveTool(std::string_view Name) {
  std::error_code ec;
  fs::remove(File("/usr/bin/" + std::string(Name)), ec);
}

void TSshDevice::WriteDeviceFile(std::string_view DevicePath, std::string_view Content,
                                 bool Executable) {
  const std::string name = File(DevicePath);
  fs::create_directories(fs::path(name).parent_path());
  WriteFile(name, Content, Executable ? 0755 : 0644);
}

std::string TSshDevice::ReadDeviceFile(std::string_view DevicePath) const {
  return ReadFile(File(DevicePath));
}

bool TSshDevice::DeviceFileExists(std::string_view DevicePath) const {
  std::error_code ec;
  // With the error_code overload, a path that cannot be examined counts as missing instead of
  // throwing.
  return fs::exists(File(DevicePath), ec);
}

std::unique_ptr<TSettings> TSshDevice::MakeSettings(std::vector<std::string> Arguments) const {
  TSettings::Environment env;
  env.ExeName = FFolder + "/qor";
  env.Arguments = {"--ssh-user", "root", "--ssh-ip", Host(), "--ssh-pw", std::string(cPassword)};
  // The extra arguments follow the defaults, so a test adds to the login data and does not have to
  // repeat it.
  env.Arguments.insert(env.Arguments.end(), Arguments.begin(), Arguments.end());
  env.ConfigFolder = FFolder + "/config/";
  env.SystemTempFolder = "/tmp/";
  env.SearchPath = "/usr/bin:/bin";
  auto settings = std::make_unique<TSettings>(std::move(env));
  settings->PlinkPath = ToolPath("plink");
  settings->PscpPath = ToolPath("pscp");
  settings->PuttyPath = FFolder + "/putty-standin";
  return settings;
}

// ---------------------------------------------------------------------------------------------

TRoadListener::TRoadListener(TPuttySSHComX& Ssh) : FSsh(Ssh) {
  Ssh.OnStep = [this](TPuttySSHComX*, int step, const std::string& text, int state) {
    // Code, state and text become one line: step 16 in state 2 with "Connecting.." is kept as "16
    // 2 Connecting..".
    Steps.push_back(fmt::format("{} {} {}", step, state, text));
  };
  Ssh.OnOutput = [this](TDosThread*, const std::string& text, TMainLinuxComClass*, int) {
    Output.push_back(text);
  };
  Ssh.OnBeforeTransfer = [this](TPuttySSHComX* ssh, int kind, bool& goOn) {
    const std::string work = TProcessWorkFolder::Instance().Path();
    // Kinds 3 and 4 use the archive's name, the others the image's. For 2 and 4 the local file is
    // created here and the transfer approved; for the rest goOn keeps the value it came with.
    ssh->ConfLocalFile = work + (kind == 3 || kind == 4 ? "setup.tar.xz" : "kxSetup.bin");
    if (kind == 2 || kind == 4) {
      WriteFile(ssh->ConfLocalFile, UploadContent, 0600);
      goOn = true;
    }
  };
  Ssh.OnOpenFile = [this](TPuttySSHComX*, const std::string& file, bool& reload, bool& ok) {
    ++Opened;
    OpenedFile = file;
    OpenedContent = ReadFile(file);
    reload = ReloadOnce;
    // The request to reload is used up by the first call, so a test sees one reload and not an
    // endless round.
    ReloadOnce = false;
    ok = OpenOk;
  };
  Ssh.OnAskApply = [this](TMainLinuxComFileRWClass*, bool& apply) {
    ++Asked;
    apply = Apply;
  };
}

TRoadListener::~TRoadListener() {
  // The handlers hold this listener's address. Clearing them lets the session live on, but the
  // session must still exist here, so a listener is declared after it.
  FSsh.OnStep = nullptr;
  FSsh.OnOutput = nullptr;
  FSsh.OnBeforeTransfer = nullptr;
  FSsh.OnOpenFile = nullptr;
  FSsh.OnAskApply = nullptr;
}

std::vector<std::string> TRoadListener::StepsWithoutProgress() const {
  std::vector<std::string> steps;
  for (const std::string& step : Steps) {
    // Progress lines depend on timing, so they are recognised by "| ETA:" and left out of exact
    // comparisons.
    if (step.find("| ETA:") == std::string::npos) steps.push_back(step);
  }
  return steps;
}

bool TRoadListener::SawProgress() const {
  return Steps.size() != StepsWithoutProgress().size();
}

bool TRoadListener::Ended() const {
  for (const std::string& step : Steps) {
    // State 4 is recognised when the first " 4 " begins at the first space: "14 4 Cancel" has both
    // at position 2. In "13 2 a 4 b" they are at 6 and 2, so a 4 inside the text does not count.
    if (step.rfind("11 6", 0) == 0 || step.find(" 4 ") == step.find(' ')) return true;
  }
  return false;
}

bool TRoadListener::Has(std::string_view Step) const {
  for (const std::string& step : Steps) {
    if (step == Step) return true;
  }
  return false;
}

void StartDeviceAsRoot(std::unique_ptr<TSshDevice>& Device, bool TrustHostKey) {
  if (::geteuid() != 0) {
    // On a CI machine a skip would hide that the tests never ran, so missing root rights are a
    // failure there.
    if (std::getenv("CI")) FAIL() << "the SSH device tests need root (mount namespace, chroot)";
    GTEST_SKIP() << "the SSH device tests need root (mount namespace, chroot); skipped";
  }
  try {
    Device = std::make_unique<TSshDevice>();
    if (TrustHostKey) Device->TrustHostKey();
  } catch (const std::exception& e) {
    Device.reset();
    // FAIL and GTEST_SKIP return only from this function, so the caller has to check for them
    // before it uses Device, which is null in both cases.
    FAIL() << "the test device did not start: " << e.what();
  }
}

// ---------------------------------------------------------------------------------------------

TSshDeviceTest::TSshDeviceTest() : Main([this] { return Clock.Steady(); }) {}

TSshDeviceTest::~TSshDeviceTest() = default;

void TSshDeviceTest::SetUp() {
  if (::geteuid() != 0) {
    if (std::getenv("CI")) FAIL() << "the SSH device tests need root (mount namespace, chroot)";
    GTEST_SKIP() << "the SSH device tests need root (mount namespace, chroot); skipped";
  }
  SetMainThread(&Main);
  // The main thread's steady time and the session's system time both come from Clock, so one
  // Advance moves them together.
  SetSshClock([this] { return Clock.System(); });
  try {
    FDevice = std::make_unique<TSshDevice>();
  } catch (const std::exception& e) {
    FAIL() << "the test device did not start: " << e.what();
  }
  FSettings = FDevice->MakeSettings();
}

void TSshDeviceTest::TearDown() {
  // googletest also calls TearDown after a skipped or failed SetUp. The pointers may then be null,
  // and reset accepts that.
  FSettings.reset();
  FDevice.reset();
  SetSshClock(nullptr);
  SetMainThread(nullptr);
}

bool TSshDeviceTest::Pump(const std::function<bool()>& Done, int TimeoutMs) {
  // Short rounds: a condition outside the main thread (a file, a process) wakes no pump.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Main.PumpUntil(Done, 50)) {
    // The deadline counts real time, so Advance neither shortens nor extends it.
    if (std::chrono::steady_clock::now() >= end) return false;
  }
  return true;
}

// Keep names the threads that are allowed to go on running, such as a server the test still needs.
bool TSshDeviceTest::Settle(const std::vector<const TThread*>& Keep) {
  return SettleThreads(Main, Keep);
}

void TSshDeviceTest::Advance(int Milliseconds) {
  Clock.Advance(std::chrono::milliseconds(Milliseconds));
  // Moving the clock alone runs nothing. Waking the main thread and processing what is pending
  // lets the caller see the effect as soon as Advance returns.
  Main.Wake();
  Main.ProcessPending();
}

void TSshDeviceTest::UseArguments(std::vector<std::string> Arguments) {
  // The old settings object is destroyed here, so this has to come before a session is created
  // with a pointer to Settings().
  FSettings = FDevice->MakeSettings(std::move(Arguments));
}

}  // namespace qor::test
