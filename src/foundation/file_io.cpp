/*
 * Reads whole regular files under a size limit and saves files so that a failed save leaves the
 * old contents where it can. A read opens and checks the file once, then fills a growing buffer,
 * either a string or raw bytes, through one shared loop. A save goes through TAtomicFileWriter:
 * the constructor picks the target and the way to write, Write adds data in order, and Commit
 * makes it take effect. Normally that means a temporary file renamed over the target; a file with
 * several hard links is rewritten in place instead. Without a successful Commit the destructor
 * removes the temporary file.
 */
#include "foundation/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "foundation/record_pool.h"

namespace qor {

namespace {

// Below this a file takes too few pages for huge pages to matter.
constexpr size_t kHugePageWorth = size_t{4} << 20;

// Closes the descriptor when the scope ends.
class TFileFd {
 public:
  explicit TFileFd(int Fd) : FFd(Fd) {}
  ~TFileFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileFd(const TFileFd&) = delete;
  TFileFd& operator=(const TFileFd&) = delete;
  int Get() const { return FFd; }
  // Closes now and tells whether the close succeeded (a delayed write error shows here).
  int Release() {
    // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and
    // leaves it open.
    int fd = FFd;
    FFd = -1;
    return fd;
  }
  bool Close() {
    // The member is cleared before the close, so the destructor cannot close the same number again
    // after another thread has been given it. Holding no descriptor counts as success.
    int fd = FFd;
    FFd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int FFd;
};

// "a/b" gives "a", "/b" gives "/", and a bare name gives ".", so the result can be opened or
// joined with "/" and a name.
std::string FolderOf(const std::string& FileName) {
  size_t slash = FileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : FileName.substr(0, slash);
}

// The umask as the kernel reports it; setting it to read it would race with other threads.
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      unsigned value = 022;
      if (std::sscanf(line.c_str() + 6, "%o", &value) == 1) return static_cast<mode_t>(value);
    }
  }
  return 022;
}

// Writes at explicit offsets and never uses the descriptor's own position, so a caller can start
// again at 0 after a partial write. A short write continues with the rest; a write of 0 bytes is
// turned into EIO so that the caller finds a reason in errno.
bool WriteAll(int Fd, std::string_view Data, off_t Offset) {
  for (size_t done = 0; done < Data.size();) {
    ssize_t n =
        ::pwrite(Fd, Data.data() + done, Data.size() - done, Offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A file that another name shares is rewritten where it is; replacing it would leave the other
// names with the old contents.
bool RewriteInPlace(const std::string& Target, std::string_view Data, std::string* Error) {
  auto fail = [&](const std::string& what) {
    // Formatting the message may change errno, which callers read after the failure.
    int saved = errno;
    if (Error) *Error = fmt::format("Cannot write \"{}\": {}", Target, what);
    errno = saved;
    return false;
  };
  // The old contents are read in full before anything is written: they are the only copy to
  // restore from.
  TFileReadResult old = ReadRegularFile(Target, UINT64_MAX);
  if (!old.Ok()) return fail(old.Message);
  // Opened without O_TRUNC, so the old contents stay until they are overwritten. O_NOFOLLOW
  // refuses a link that has taken the target's place since it was resolved, and O_NONBLOCK keeps a
  // FIFO there from blocking the open.
  TFileFd fd(::open(Target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  if (fd.Get() < 0) return fail(std::strerror(errno));
  // The cut comes after the writing and matters when the new data is shorter: 60 bytes over 100
  // would otherwise keep the last 40 old ones.
  if (WriteAll(fd.Get(), Data, 0) && ::ftruncate(fd.Get(), static_cast<off_t>(Data.size())) == 0 &&
      ::fsync(fd.Get()) == 0) {
    return fd.Close() ? true : fail(std::strerror(errno));
  }
  // Taken before the restore, whose own calls may overwrite errno.
  int saved = errno;
  // Put the old contents back, so that a full disk does not cost the user the file.
  bool restored = WriteAll(fd.Get(), old.Text, 0) &&
                  ::ftruncate(fd.Get(), static_cast<off_t>(old.Text.size())) == 0 &&
                  ::fsync(fd.Get()) == 0;
  errno = saved;
  return fail(fmt::format(
      "{}{}", std::strerror(saved),
      restored ? "; the file was left as it was" : "; the old contents could not be put back"));
}

// What a node that is no regular file is, for a message.
const char* NodeKind(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a folder";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "no regular file";
}

// Best effort: by now the file is already renamed, so a failure here is not reported.
void SyncFolder(const std::string& Folder) {
  TFileFd fd(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) ::fsync(fd.Get());
}

}  // namespace

// Returns a descriptor that the caller must close, or -1 with the reason in Result. The type is
// checked on the open descriptor, not on the path, so the file checked is the file later read.
// O_NONBLOCK matters before that check: opening a FIFO that has no writer would otherwise wait.
int OpenRegularFile(const std::string& FileName, TFileReadResult& Result, bool FollowLinks) {
  Result = TFileReadResult();
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (FollowLinks ? 0 : O_NOFOLLOW);
  TFileFd fd(::open(FileName.c_str(), flags));
  if (fd.Get() < 0) {
    Result.Error = errno;
    Result.Status = errno == ENOENT ? TFileReadResult::frMissing : TFileReadResult::frFailed;
    Result.Message =
        fmt::format("Cannot open file \"{}\": {}", FileName, std::strerror(Result.Error));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    Result.Error = errno;
    Result.Message =
        fmt::format("Cannot read file \"{}\": {}", FileName, std::strerror(Result.Error));
    return -1;
  }
  // Filled in before the type check, so a caller also gets them for a node that is refused.
  Result.Mode = st.st_mode;
  Result.Owner = st.st_uid;
  Result.Size = static_cast<std::uint64_t>(st.st_size);
  if (!S_ISREG(st.st_mode)) {
    Result.Status = TFileReadResult::frNotRegular;
    Result.Message = fmt::format("\"{}\" is not a regular file", FileName);
    return -1;
  }
  Result.Status = TFileReadResult::frOk;
  return fd.Release();
}

namespace {

// Room for a whole file: a string (filled with zeros as it grows), or bytes that are not.
class TStringRoom {
 public:
  explicit TStringRoom(std::string& Text) : FText(Text) {}
  char* Data() { return FText.data(); }
  size_t Size() const { return FText.size(); }
  void Grow(size_t Size, size_t /*Used*/) {
    // A large file fills huge pages: a few faults instead of one every 4 KiB.
    if (FText.empty()) {
      // Reserving first gives the memory its address while its pages are still untouched; the
      // resize below writes zeros into them, and the advice must come before that.
      FText.reserve(Size);
      if (Size >= kHugePageWorth) AdviseHugePages(FText.data(), FText.capacity());
    }
    FText.resize(Size);
  }
  void Finish(size_t Used) { FText.resize(Used); }

 private:
  std::string& FText;
};

// FSize is the room allocated, while FBytes.Size is set only by Finish to the bytes really read.
// Growing allocates a new block and copies just the used part.
class TBytesRoom {
 public:
  explicit TBytesRoom(TFileBytes& Bytes) : FBytes(Bytes) {}
  char* Data() { return FBytes.Data.get(); }
  size_t Size() const { return FSize; }
  void Grow(size_t Size, size_t Used) {
    std::unique_ptr<char[]> data(new char[Size]);
    if (Size >= kHugePageWorth) AdviseHugePages(data.get(), Size);
    if (Used > 0) std::memcpy(data.get(), FBytes.Data.get(), Used);
    FBytes.Data = std::move(data);
    FSize = Size;
  }
  void Finish(size_t Used) { FBytes.Size = Used; }

 private:
  TFileBytes& FBytes;
  size_t FSize = 0;
};

// Room supplies Data, Size, Grow and Finish. The size from fstat is only a first estimate: the
// loop reads until the end of the file and checks the limit against the bytes that arrived.
template <class Room>
TFileReadResult ReadWholeFile(const std::string& FileName, std::uint64_t MaxSize, bool FollowLinks,
                              Room& Buffer) {
  TFileReadResult result;
  TFileFd fd(OpenRegularFile(FileName, result, FollowLinks));
  if (fd.Get() < 0) return result;
  // The open left the status at frOk; from here each early return must report a failure unless it
  // sets another status.
  result.Status = TFileReadResult::frFailed;
  auto tooLarge = [&] {
    result.Status = TFileReadResult::frTooLarge;
    result.Message = fmt::format("The file \"{}\" is larger than {} bytes, the most it may hold",
                                 FileName, MaxSize);
    return result;
  };
  const std::uint64_t size = result.Size;
  if (size > MaxSize) return tooLarge();
  // One byte beyond the limit tells a file that grew past it.
  const std::uint64_t bufferLimit = MaxSize == UINT64_MAX ? MaxSize : MaxSize + 1;
  // Files under /proc report no size; others grow while being read.
  Buffer.Grow(size > 0 ? size + 1 : 4096, 0);
  size_t used = 0;
  for (;;) {
    // The spare byte lets a file of known size reach its end without growing: 10 bytes get room
    // for 11, and the second read returns 0. With a limit of 5000 and no known size, the room goes
    // from 4096 to 5001, and filling it proves the file too large.
    if (used == Buffer.Size()) {
      if (used > MaxSize) return tooLarge();
      Buffer.Grow(std::min<std::uint64_t>(used * 2, bufferLimit), used);
    }
    ssize_t n = ::read(fd.Get(), Buffer.Data() + used, Buffer.Size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.Error = errno;
      result.Message =
          fmt::format("Cannot read file \"{}\": {}", FileName, std::strerror(result.Error));
      return result;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  // Needed as well as the check in the loop: the first room of 4096 bytes can exceed a small
  // limit, so a file may end there without filling it.
  if (used > MaxSize) return tooLarge();
  Buffer.Finish(used);
  result.Status = TFileReadResult::frOk;
  return result;
}

}  // namespace

// A missing file, a node of another type and a failed read all become Unreadable; only the message
// still tells them apart.
TReadError ReadErrorOf(const TFileReadResult& Result) {
  const TReadErrorKind kind = Result.Status == TFileReadResult::frTooLarge
                                  ? TReadErrorKind::TooLarge
                                  : TReadErrorKind::Unreadable;
  return {kind, 0, 0, -1, Result.Message};
}

TFileReadResult ReadRegularFile(const std::string& FileName, std::uint64_t MaxSize,
                                bool FollowLinks) {
  std::string text;
  TStringRoom room(text);
  TFileReadResult result = ReadWholeFile(FileName, MaxSize, FollowLinks, room);
  if (result.Ok()) result.Text = std::move(text);
  return result;
}

TFileReadResult ReadRegularFileBytes(const std::string& FileName, std::uint64_t MaxSize,
                                     TFileBytes& Bytes, bool FollowLinks) {
  // Read into a local first, so the caller's Bytes keep their former contents when the read fails.
  TFileBytes bytes;
  TBytesRoom room(bytes);
  TFileReadResult result = ReadWholeFile(FileName, MaxSize, FollowLinks, room);
  if (result.Ok()) Bytes = std::move(bytes);
  return result;
}

// Follows links in the last part of the path only. A link to a missing file gives that file's
// path, so a save can create it. The hop limit ends a circle of links.
std::string ResolveSymlinks(const std::string& FileName) {
  std::string path = FileName;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // readlink cuts a long target without an error, so one byte more than the reported size is
    // offered; a buffer filled to the end means the target may be cut, and the link itself is
    // returned.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    // A relative target counts from the link's folder: "/a/link" holding "b/c" gives "/a/b/c".
    path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& FileName, bool PrivateFile)
    : FFileName(FileName) {
  if (FileName.empty()) {
    Fail(EINVAL, "Cannot write a file without a name");
    return;
  }
  // Saving through a link replaces what it points to and keeps the link.
  FTarget = ResolveSymlinks(FileName);
  const std::string folder = FolderOf(FTarget);
  struct stat old {};
  const bool exists = ::stat(FTarget.c_str(), &old) == 0;
  // A save replaces files only: renaming over a FIFO, a device or a socket would take that
  // node away from whatever uses it.
  if (exists && !S_ISREG(old.st_mode)) {
    const int error = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    if (FTarget == FileName) {
      Fail(error, fmt::format("Cannot save \"{}\": it is {}, not a regular file", FileName,
                              NodeKind(old.st_mode)));
    } else {
      Fail(error,
           fmt::format("Cannot save \"{}\": it leads to \"{}\", which is {}, not a regular file",
                       FileName, FTarget, NodeKind(old.st_mode)));
    }
    return;
  }
  if (exists && old.st_nlink > 1) {
    // No temporary file is made here; Write gathers the data in memory until Commit rewrites the
    // target.
    FInPlace = true;
    return;
  }
  // Beside the target, because a rename cannot cross file systems. mkostemp replaces the X
  // characters in FTemp with the name it made.
  FTemp = FTarget + ".XXXXXX";
  FFd = ::mkostemp(FTemp.data(), O_CLOEXEC);
  if (FFd < 0) {
    const int saved = errno;
    // No file was made, so Abandon must not find a name to unlink.
    FTemp.clear();
    if ((saved == EACCES || saved == EROFS || saved == EPERM) && exists &&
        ::access(FTarget.c_str(), W_OK) == 0) {
      Fail(saved, fmt::format(
                      "Cannot save \"{}\": the file may be written, but its folder \"{}\" does not "
                      "allow new files ({}), and saving writes a new file beside it first",
                      FileName, folder, std::strerror(saved)));
      return;
    }
    Fail(saved, fmt::format("Cannot write \"{}\": {}", FileName, std::strerror(saved)));
    return;
  }
  // mkostemp creates the file for its owner alone. A replaced file passes on its permission bits,
  // a new ordinary one gets the usual ones (umask 022 gives 0644), and a new private one stays as
  // created.
  if (exists && S_ISREG(old.st_mode)) {
    ::fchmod(FFd, old.st_mode & 07777);
  } else if (!PrivateFile) {
    ::fchmod(FFd, 0666 & ~ProcessUmask());
  }
}

TAtomicFileWriter::~TAtomicFileWriter() {
  Abandon();
}

void TAtomicFileWriter::Fail(int Errno, std::string Message) {
  FFailed = true;
  FErrno = Errno;
  FError = std::move(Message);
  Abandon();
  // Set last, because closing and unlinking in Abandon may change errno.
  errno = Errno;
}

void TAtomicFileWriter::FailWriting(int Errno) {
  Fail(Errno, fmt::format("Cannot write \"{}\": {}", FFileName, std::strerror(Errno)));
}

// May be called repeatedly: it clears what it has released, and after a successful Commit it finds
// nothing to do.
void TAtomicFileWriter::Abandon() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FTemp.empty()) ::unlink(FTemp.c_str());
  FTemp.clear();
}

bool TAtomicFileWriter::Write(std::string_view Data) {
  if (FFailed || FDone) return false;
  if (FInPlace) {
    FInPlaceData.append(Data);
    return true;
  }
  if (!WriteAll(FFd, Data, FOffset)) {
    FailWriting(errno);
    return false;
  }
  FOffset += static_cast<off_t>(Data.size());
  return true;
}

// Works once; a later call returns false, as does a call after a failure. The data is synced
// before the rename, so that after a crash the target's name does not lead to a file whose
// contents never reached the disk.
bool TAtomicFileWriter::Commit() {
  if (FFailed || FDone) {
    errno = FErrno;
    return false;
  }
  FDone = true;
  if (FInPlace) {
    std::string error;
    if (RewriteInPlace(FTarget, FInPlaceData, &error)) return true;
    const int saved = errno;
    Fail(saved, error);
    return false;
  }
  bool ok = ::fsync(FFd) == 0;
  const int fd = FFd;
  // Cleared before the close, so that Abandon does not close it a second time on failure.
  FFd = -1;
  ok = ::close(fd) == 0 && ok;
  // The rename swaps the file in one step: whoever opens the name gets the old contents or the
  // new, never a mixture.
  ok = ok && ::rename(FTemp.c_str(), FTarget.c_str()) == 0;
  if (!ok) {
    FailWriting(errno);
    return false;
  }
  // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
  // whatever may carry that name later.
  FTemp.clear();
  // The rename is durable only once the folder's entry is on disk.
  SyncFolder(FolderOf(FTarget));
  return true;
}

bool WriteFileAtomically(const std::string& FileName, std::string_view Data, bool PrivateFile,
                         std::string* Error) {
  TAtomicFileWriter writer(FileName, PrivateFile);
  // A writer that failed in its constructor refuses Write, so this one test covers failures of
  // opening, writing and committing.
  if (writer.Write(Data) && writer.Commit()) return true;
  if (Error) *Error = writer.Error();
  errno = writer.Errno();
  return false;
}

}  // namespace qor
