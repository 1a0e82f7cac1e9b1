#pragma once

// Runs a test's body where file permissions hold. Root passes every permission check, so a test
// of a read-only folder or an unreadable file proves nothing as root; and CI runs as root. There
// the body runs in a forked child that has dropped to nobody (uid and gid 65534, no other
// groups); its failures and its skip come back as the test's own.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "skip_unless_ci.h"

namespace qor::test {

inline constexpr uid_t kUnprivilegedId = 65534;

namespace unprivileged {

// The other threads of the process that are not asleep, as "name (state)": one that runs may
// hold a lock (the heap's) at the fork, which would then stay locked in the child. A thread
// that waits for work holds none, nor does one that has ended (a zombie).
inline std::string AwakeThreads() {
  std::string awake;
  std::error_code ignored;
  const std::string self = std::to_string(::gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    if (task.path().filename() == self) continue;
    std::ifstream statFile(task.path() / "stat");
    std::string stat;
    std::getline(statFile, stat);
    const std::size_t nameEnd = stat.rfind(')');
    const std::size_t nameStart = stat.find('(');
    if (nameEnd == std::string::npos || nameStart == std::string::npos ||
        nameEnd + 2 >= stat.size()) {
      continue;  // gone meanwhile
    }
    const char state = stat[nameEnd + 2];
    if (state == 'S' || state == 'Z' || state == 'X') continue;
    awake += (awake.empty() ? "" : ", ") + stat.substr(nameStart + 1, nameEnd - nameStart - 1) +
             " (" + state + ")";
  }
  return awake;
}

// Gives every folder of the tree back to its owner's hand, so that a non-root owner can remove
// what a test made read-only.
inline void RemoveTree(const std::filesystem::path& Root) {
  std::error_code ignored;
  std::filesystem::permissions(Root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (std::filesystem::recursive_directory_iterator it(Root, ignored), end; it != end;
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(Root, ignored);
}

// A new folder below the process's temporary folder, removed at the end of the scope.
class TFolder {
 public:
  TFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "unprivileged-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) FPath = pattern;
  }
  ~TFolder() {
    if (!FPath.empty()) RemoveTree(FPath);
  }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Lets others pass through the process's private temporary folder for the scope.
class TPassable {
 public:
  explicit TPassable(std::filesystem::path Folder) : FFolder(std::move(Folder)) {
    struct stat info {};
    if (::stat(FFolder.c_str(), &info) != 0) return;
    FOldMode = info.st_mode & 07777;
    FChanged = ::chmod(FFolder.c_str(), FOldMode | S_IXOTH) == 0;
  }
  ~TPassable() {
    if (FChanged) ::chmod(FFolder.c_str(), FOldMode);
  }
  TPassable(const TPassable&) = delete;
  TPassable& operator=(const TPassable&) = delete;

 private:
  std::filesystem::path FFolder;
  mode_t FOldMode = 0;
  bool FChanged = false;
};

// The first folder on the way to Path that others may not pass; empty when there is none.
inline std::string Closed(const std::filesystem::path& Path) {
  for (std::filesystem::path folder = Path.parent_path();; folder = folder.parent_path()) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
      return folder.string();
    }
    if (folder == folder.root_path()) return {};
  }
}

// What the child reports, one record a part: kind ('F' failure, 'S' skip, 'D' no drop), file,
// line, message, each ended by a NUL.
inline void Report(int Pipe, char Kind, const char* File, int Line, const std::string& Message) {
  std::string record(1, Kind);
  record += '\0';
  record += File != nullptr ? File : "";
  record += '\0';
  record += std::to_string(Line);
  record += '\0';
  record += Message;
  record += '\0';
  for (std::string_view rest = record; !rest.empty();) {
    const ssize_t written = ::write(Pipe, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] inline void RunChild(int Pipe, const std::string& Folder,
                                  const std::function<void(const std::string&)>& Body) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
      ::setuid(kUnprivilegedId) != 0) {
    Report(
        Pipe, 'D', nullptr, 0,
        "root cannot become uid " + std::to_string(kUnprivilegedId) + ": " + std::strerror(errno));
    std::_Exit(0);
  }
  // The parent reports what happens here; printed here too, it would show twice.
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  const testing::TestResult& result =
      *testing::UnitTest::GetInstance()->current_test_info()->result();
  const int before = result.total_part_count();
  try {
    Body(Folder);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "raised: " << error.what();
  } catch (...) {
    ADD_FAILURE() << "raised something other than an exception";
  }
  for (int i = before; i < result.total_part_count(); ++i) {
    const testing::TestPartResult& part = result.GetTestPartResult(i);
    if (part.failed() || part.skipped()) {
      Report(Pipe, part.failed() ? 'F' : 'S', part.file_name(), part.line_number(), part.message());
    }
  }
  std::fflush(nullptr);
  // No exit handlers: they belong to the parent (the leak check, the test main's clean-up).
  std::_Exit(0);
}

}  // namespace unprivileged

// Runs Body with Folder, a new empty folder of the user it runs as (removed afterwards). As
// root: in a forked child as uid and gid 65534 without other groups, while the parent waits;
// the process's other threads must be idle (waiting for work) or gone by then, and the body
// must not need them. As anyone else: here, as the caller, whose body keeps its own skip where
// its user still passes a permission check.
inline void RunUnprivileged(const std::function<void(const std::string& Folder)>& Body) {
  namespace detail = unprivileged;
  detail::TFolder folder;
  ASSERT_FALSE(folder.Path().empty()) << "no temporary folder: " << std::strerror(errno);
  if (::geteuid() != 0) {
    Body(folder.Path());
    return;
  }
  ASSERT_EQ(::chown(folder.Path().c_str(), kUnprivilegedId, kUnprivilegedId), 0)
      << folder.Path() << ": " << std::strerror(errno);
  const detail::TPassable passable(std::filesystem::temp_directory_path());
  if (const std::string closed = detail::Closed(folder.Path()); !closed.empty()) {
    SKIP_UNLESS_CI("uid " + std::to_string(kUnprivilegedId) + " cannot pass " + closed);
  }
  // A thread that was given work, or told to end (a pool's), may be busy for a moment.
  std::string awake = detail::AwakeThreads();
  for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
       !awake.empty() && std::chrono::steady_clock::now() < giveUp;
       awake = detail::AwakeThreads()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(awake, "") << "threads are at work: the fork would leave the child the locks they hold";

  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0) << std::strerror(errno);
  // What is buffered now would be written by both processes.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    detail::RunChild(pipe[1], folder.Path(), Body);
  }
  ::close(pipe[1]);
  if (child < 0) {
    const int error = errno;
    ::close(pipe[0]);
    FAIL() << "fork: " << std::strerror(error);
  }
  std::string reported;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reported.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child running as uid " << kUnprivilegedId << " ended with status " << status;

  std::vector<std::string> fields;
  for (std::size_t start = 0, end; (end = reported.find('\0', start)) != std::string::npos;
       start = end + 1) {
    fields.push_back(reported.substr(start, end - start));
  }
  std::string skip;
  for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
    const std::string& kind = fields[i];
    const std::string& message = fields[i + 3];
    if (kind == "D") {
      SKIP_UNLESS_CI(message);
    } else if (kind == "S") {
      skip = message;
    } else {
      const std::string& file = fields[i + 1];
      ADD_FAILURE_AT(file.empty() ? "unknown" : file.c_str(), std::atoi(fields[i + 2].c_str()))
          << "as uid " << kUnprivilegedId << ": " << message;
    }
  }
  // Dropped to nobody, a body has no reason to skip: under CI that fails too.
  if (!skip.empty() && !testing::Test::HasFailure()) SKIP_UNLESS_CI(skip);
}

}  // namespace qor::test
