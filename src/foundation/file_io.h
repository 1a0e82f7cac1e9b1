#pragma once

// Reading and writing whole files. Every reader opens its file without blocking and reads
// regular files only, up to a size it states, so a FIFO, a device or a folder under a known name
// gives a message instead of a hang, an endless read or a crash. Every writer replaces the file
// in one step, so a failed save never leaves a half-written file in place of a good one.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/read_error.h"

namespace qor {

struct TFileReadResult {
  enum TStatus {
    frOk,
    frMissing,     // no such file (ENOENT)
    frFailed,      // cannot be opened or read
    frNotRegular,  // a folder, FIFO, device or socket
    frTooLarge,
  };
  TStatus Status = frFailed;
  std::string Text;     // the contents, when Status is frOk
  std::string Message;  // a sentence naming the file and the reason, when it is not
  int Error = 0;        // the errno behind frMissing and frFailed
  mode_t Mode = 0;      // the file's mode and owner, once it was opened
  uid_t Owner = 0;
  std::uint64_t Size = 0;  // as the file system reports it

  bool Ok() const { return Status == frOk; }
};

// The refusal of a read that did not get the file, in the readers' shape: too large, else
// unreadable, with the result's message.
TReadError ReadErrorOf(const TFileReadResult& Result);

// A file that cannot be written; the message names it and says why.
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens a regular file for reading without blocking: the descriptor, which the caller closes, or
// -1 with Result telling why. Result's Status is frOk on success.
int OpenRegularFile(const std::string& FileName, TFileReadResult& Result, bool FollowLinks = true);

// The whole file, when it is a regular file of at most MaxSize bytes. With FollowLinks false a
// symbolic link is refused (frFailed, ELOOP).
TFileReadResult ReadRegularFile(const std::string& FileName, std::uint64_t MaxSize,
                                bool FollowLinks = true);

// A file's bytes, in storage that nothing filled before the read wrote it.
struct TFileBytes {
  std::unique_ptr<char[]> Data;
  size_t Size = 0;

  std::string_view View() const { return {Data.get(), Size}; }
};

// The same into Bytes, for a large file that is read once: its pages are written by the read
// alone. Result's Text stays empty.
TFileReadResult ReadRegularFileBytes(const std::string& FileName, std::uint64_t MaxSize,
                                     TFileBytes& Bytes, bool FollowLinks = true);

// Writes the whole file under a temporary name in its folder and renames it into place; the file
// and then the folder are synced. A symbolic link is written through: its final target is
// replaced, the link stays. A file with several hard links is rewritten in place, so every name
// keeps seeing it; its old contents are put back when that write fails. A replaced file keeps its
// mode; a new one is readable by the user alone, or, for a user's document that is not private,
// gets the usual mode under the process's umask. A name that is, or leads to, anything but a
// regular file (a folder, FIFO, device or socket) is refused and the node stays. On failure
// errno tells why and Error, when given, gets a sentence for the user.
bool WriteFileAtomically(const std::string& FileName, std::string_view Data,
                         bool PrivateFile = true, std::string* Error = nullptr);

// The same written in pieces: the file under its temporary name grows with each Write, and Commit
// syncs it and puts it in place. A writer that ends without a Commit, or whose write failed,
// removes its temporary file and leaves the old file as it was. A file with several hard links
// is gathered in memory and rewritten in place at Commit. Once a step failed, Error says why (a
// name refused at the start fails the first Write).
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(const std::string& FileName, bool PrivateFile = true);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  bool Write(std::string_view Data);
  bool Commit();
  bool Failed() const { return FFailed; }
  const std::string& Error() const { return FError; }
  int Errno() const { return FErrno; }

 private:
  void Fail(int Errno, std::string Message);
  void FailWriting(int Errno);
  void Abandon();

  std::string FFileName;
  std::string FTarget;
  std::string FTemp;
  int FFd = -1;
  off_t FOffset = 0;
  bool FInPlace = false;
  std::string FInPlaceData;
  bool FFailed = false;
  bool FDone = false;
  int FErrno = 0;
  std::string FError;
};

// The file a name stands for after following symbolic links (at most 40); the name itself when
// it is no link. The target need not exist.
std::string ResolveSymlinks(const std::string& FileName);

}  // namespace qor
