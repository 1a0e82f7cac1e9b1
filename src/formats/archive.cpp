/*
 * Packs a folder into a tar.xz file and unpacks tar.xz and 7z archives, calling libarchive through
 * function pointers that Lib fills on first use. Packing sends a sorted file list through the tar
 * writer into TXzSink, which compresses into memory; the finished data goes to disk at the end.
 * For unpacking, TArchiveFile opens the archive and UnpackEntries writes the entries within the
 * caller's limits, a tar.xz being decoded by TXzSource on the way. Nothing may be called through
 * Lib before ArchiveLibMissing has returned empty. Folder names are joined to relative paths as
 * they are, so they have to end in a slash.
 */
#include "formats/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/file_io.h"
#include "foundation/shared_library.h"

namespace qor {

namespace fs = std::filesystem;

namespace {

// libarchive, and the ACL, crypto and compression libraries it brings, load when an archive is
// first packed or unpacked: a start of the program that never touches one does not pay for them.
#define QOR_ARCHIVE_FUNCTIONS(X)   \
  X(entry_clear)                   \
  X(entry_filetype)                \
  X(entry_free)                    \
  X(entry_hardlink)                \
  X(entry_new)                     \
  X(entry_pathname)                \
  X(entry_set_filetype)            \
  X(entry_set_gid)                 \
  X(entry_set_mtime)               \
  X(entry_set_pathname)            \
  X(entry_set_perm)                \
  X(entry_set_size)                \
  X(entry_set_uid)                 \
  X(entry_size)                    \
  X(entry_symlink)                 \
  X(error_string)                  \
  X(read_data)                     \
  X(read_free)                     \
  X(read_new)                      \
  X(read_next_header)              \
  X(read_open)                     \
  X(read_open_fd)                  \
  X(read_support_format_7zip)      \
  X(read_support_format_tar)       \
  X(set_error)                     \
  X(write_add_filter_none)         \
  X(write_close)                   \
  X(write_data)                    \
  X(write_free)                    \
  X(write_header)                  \
  X(write_new)                     \
  X(write_open2)                   \
  X(write_set_bytes_in_last_block) \
  X(write_set_format_pax_restricted)

struct TArchiveLib {
#define QOR_ARCHIVE_MEMBER(Name) decltype(&::archive_##Name) Name = nullptr;
  QOR_ARCHIVE_FUNCTIONS(QOR_ARCHIVE_MEMBER)
#undef QOR_ARCHIVE_MEMBER
  // Why the library is not there; empty when every function was found.
  std::string Missing;
};

// The static runs its loader once, even when several threads arrive together, and keeps the
// outcome: a library that was missing is not looked for again while the program runs. The pointers
// outlive the local loader object, so they hold as long as TSharedLibrary leaves the library
// mapped.
const TArchiveLib& Lib() {
  static const TArchiveLib lib = [] {
    TArchiveLib result;
    TSharedLibrary library(QOR_LIBARCHIVE_SONAME);
#define QOR_ARCHIVE_LOAD(Name) library.Resolve("archive_" #Name, result.Name);
    QOR_ARCHIVE_FUNCTIONS(QOR_ARCHIVE_LOAD)
#undef QOR_ARCHIVE_LOAD
    result.Missing = library.Error();
    return result;
  }();
  return lib;
}

// The message of an archive operation that cannot start: empty when libarchive is there.
std::string ArchiveLibMissing(std::string_view What) {
  const std::string& missing = Lib().Missing;
  return missing.empty() ? std::string() : fmt::format("{}: {}", What, missing);
}

struct TArchiveWriteDeleter {
  void operator()(archive* A) const { Lib().write_free(A); }
};
struct TArchiveReadDeleter {
  void operator()(archive* A) const { Lib().read_free(A); }
};
struct TEntryDeleter {
  void operator()(archive_entry* E) const { Lib().entry_free(E); }
};

// The tar bytes of an xz file, decoded with a bound on the decoder's memory, as libarchive
// reads them through its callback.
struct TXzSource {
  int Fd = -1;
  lzma_stream Stream = LZMA_STREAM_INIT;
  static constexpr size_t kBufferSize = 64 * 1024;
  // Not cleared first: every byte read is written before.
  std::unique_ptr<uint8_t[]> In = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
  std::unique_ptr<uint8_t[]> Out = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
  bool InputEnded = false;
  bool StreamEnded = false;
  lzma_ret Status = LZMA_OK;

  ~TXzSource() { lzma_end(&Stream); }

  // The read callback for libarchive: it returns the number of bytes in Buffer, 0 at the end and
  // -1 on failure. The bytes are valid until the next call, which writes over Out.
  static la_ssize_t Read(archive* A, void* Data, const void** Buffer) {
    auto& s = *static_cast<TXzSource*>(Data);
    *Buffer = s.Out.get();
    if (s.StreamEnded) return 0;
    s.Stream.next_out = s.Out.get();
    s.Stream.avail_out = kBufferSize;
    // Returning 0 would mean the end, so the loop goes on until at least one byte has come out.
    // Input that is not used up stays in Stream and is decoded in the next call.
    while (s.Stream.avail_out == kBufferSize) {
      if (s.Stream.avail_in == 0 && !s.InputEnded) {
        ssize_t n = read(s.Fd, s.In.get(), kBufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          Lib().set_error(A, errno, "the archive cannot be read");
          return -1;
        }
        // After the last input the decoder is called with LZMA_FINISH. If the stream is cut short
        // it can make no more progress, liblzma then answers with LZMA_BUF_ERROR, and the loop
        // ends in the failure below.
        s.InputEnded = n == 0;
        s.Stream.next_in = s.In.get();
        s.Stream.avail_in = static_cast<size_t>(n);
      }
      const lzma_ret status = lzma_code(&s.Stream, s.InputEnded ? LZMA_FINISH : LZMA_RUN);
      if (status == LZMA_STREAM_END) {
        s.StreamEnded = true;
        break;
      }
      if (status != LZMA_OK) {
        s.Status = status;
        Lib().set_error(A, EINVAL, "%s",
                        status == LZMA_MEMLIMIT_ERROR
                            ? "it needs more memory to unpack than allowed"
                        : status == LZMA_FORMAT_ERROR ? "it is not compressed with xz"
                                                      : "its xz data is damaged or cut short");
        return -1;
      }
    }
    return static_cast<la_ssize_t>(kBufferSize - s.Stream.avail_out);
  }
};

// A file of the pack folder is never larger than a configuration and its companions.
constexpr uint64_t kMaxPackedFileSize = uint64_t{1} << 30;

// The tar's bytes as libarchive writes them, compressed as they come by liblzma's multi-threaded
// encoder: xz preset 6 cut into blocks that the processors pack side by side, so that packing
// takes a fraction of one thread's time; any xz decoder reads the stream.
class TXzSink {
 public:
  TXzSink() = default;
  // FFilters points into this object's FOptions, and FStream owns the encoder that the destructor
  // ends, so a copy would share both.
  TXzSink(const TXzSink&) = delete;
  TXzSink& operator=(const TXzSink&) = delete;
  ~TXzSink() { lzma_end(&FStream); }

  // Size: about how many bytes will come, which sets the blocks and threads.
  bool Start(uint64_t Size) {
    // Every processor gets a block; a block is at least 1 MiB, where xz's ratio holds, and at
    // most 4 MiB, so that a large archive keeps several threads within the memory bound.
    constexpr uint64_t kMinBlock = uint64_t{1} << 20;
    constexpr uint64_t kMaxBlock = uint64_t{4} << 20;
    constexpr uint64_t kMemoryBound = uint64_t{256} << 20;
    const uint32_t cpus = std::max<uint32_t>(1, lzma_cputhreads());
    // With 4 processors, 10 MiB gives blocks of 2.5 MiB and up to four threads, 100 KiB is raised
    // to one block of 1 MiB, and 100 MiB is cut into blocks of 4 MiB. lzma_cputhreads returns 0
    // where it cannot tell, which counts as one processor.
    const uint64_t block = std::clamp<uint64_t>((Size + cpus - 1) / cpus, kMinBlock, kMaxBlock);
    // lzma_lzma_preset returns true on failure. Preset 6 asks for a dictionary of 8 MiB, and since
    // a block has at most 4 MiB, the block size is what the encoder gets below.
    if (lzma_lzma_preset(&FOptions, 6)) return false;
    // A dictionary beyond the block holds nothing: each block starts afresh.
    FOptions.dict_size = static_cast<uint32_t>(std::min<uint64_t>(FOptions.dict_size, block));
    FFilters[0] = {LZMA_FILTER_LZMA2, &FOptions};
    FFilters[1] = {LZMA_VLI_UNKNOWN, nullptr};
    lzma_mt mt{};
    mt.block_size = block;
    mt.filters = FFilters;
    mt.check = LZMA_CHECK_CRC64;
    // Rounded up to the number of blocks, so that no thread is left without one, and at least 1
    // when Size is 0. The loop below takes threads away until the estimate fits the memory bound;
    // one thread is kept even when it does not fit.
    mt.threads = static_cast<uint32_t>(std::clamp<uint64_t>((Size + block - 1) / block, 1, cpus));
    while (mt.threads > 1 && lzma_stream_encoder_mt_memusage(&mt) > kMemoryBound) --mt.threads;
    return lzma_stream_encoder_mt(&FStream, &mt) == LZMA_OK;
  }

  bool Write(const void* Data, size_t Length) {
    FStream.next_in = static_cast<const uint8_t*>(Data);
    FStream.avail_in = Length;
    while (FStream.avail_in > 0) {
      if (Code(LZMA_RUN) != LZMA_OK) return false;
    }
    return true;
  }

  // The packed stream, complete; false when the encoder failed.
  bool Finish(std::string& Packed) {
    // LZMA_FINISH is repeated until the encoder reports the end, because one call may fill the
    // output space before everything is out. FOut is moved away afterwards, so a sink serves for
    // one stream.
    lzma_ret status = LZMA_OK;
    while (status == LZMA_OK) status = Code(LZMA_FINISH);
    if (status != LZMA_STREAM_END) return false;
    FOut.resize(FUsed);
    Packed = std::move(FOut);
    return true;
  }

  static la_ssize_t Append(archive* /*A*/, void* Sink, const void* Buffer, size_t Length) {
    return static_cast<TXzSink*>(Sink)->Write(Buffer, Length) ? static_cast<la_ssize_t>(Length)
                                                              : -1;
  }

 private:
  // Every call gets at least 1 MiB of output space: with 1.5 MiB used of 2 MiB, FOut grows to 2.5
  // MiB. Growing can move the string's memory, so next_out is computed anew from FUsed and not
  // carried over between calls.
  lzma_ret Code(lzma_action Action) {
    if (FOut.size() - FUsed < kOutStep) FOut.resize(FUsed + kOutStep);
    FStream.next_out = reinterpret_cast<uint8_t*>(FOut.data()) + FUsed;
    FStream.avail_out = FOut.size() - FUsed;
    const lzma_ret status = lzma_code(&FStream, Action);
    FUsed = FOut.size() - FStream.avail_out;
    return status;
  }

  static constexpr size_t kOutStep = size_t{1} << 20;
  lzma_stream FStream = LZMA_STREAM_INIT;
  lzma_options_lzma FOptions{};
  lzma_filter FFilters[2]{};
  std::string FOut;
  size_t FUsed = 0;
};

// A member's mode on the device: the scripts it runs are executable; a file that holds a key, a
// password or a PIN is readable by root alone (and some daemons refuse a key file others read).
int MemberMode(std::string_view Relative) {
  static constexpr std::string_view kScripts[] = {"etc/racoon/ipsec-ip-up",
                                                  "etc/racoon/ipsec-ip-down", "etc/ppp/l2tp-ip-up",
                                                  "etc/ppp/l2tp-ip-down"};
  static constexpr std::string_view kSecrets[] = {"etc/racoon/psk.txt",
                                                  "etc/ppp/chap-secrets",
                                                  "etc/ppp/pap-secrets",
                                                  "etc/ppp/chap-secrets-cdma",
                                                  "etc/l2tp/l2tp-secrets",
                                                  "etc/comtrade_id",
                                                  "etc/ppp/peers/sim1_chat",
                                                  "etc/ppp/peers/sim2_chat",
                                                  "etc/ppp/peers/modem_chat",
                                                  "etc/ppp/peers/VMX53/sim1_chat",
                                                  "etc/ppp/peers/VMX53/sim2_chat",
                                                  "etc/ppp/peers/sim1.conf",
                                                  "etc/ppp/peers/sim2.conf"};
  auto among = [Relative](const auto& List) {
    return std::find(std::begin(List), std::end(List), Relative) != std::end(List);
  };
  // The order of the tests decides: a path under etc/init.d/ gets 0755 whatever its file name. The
  // lists match the whole relative path, written without a leading slash.
  if (Relative.starts_with("etc/init.d/") || among(kScripts)) return 0755;
  const std::string_view name = Relative.substr(Relative.rfind('/') + 1);
  const bool vpnKey =
      Relative.starts_with("etc/openvpn/") && (name == "client.key" || name == "t.key");
  if (among(kSecrets) || vpnKey || name == "web_server_key.pem" ||
      Relative.starts_with("etc/ssl/private/"))
    return 0600;
  return 0644;
}

std::string ArchiveError(archive* A, std::string_view What) {
  const char* text = Lib().error_string(A);
  return fmt::format("{}: {}", What, text != nullptr ? text : "unknown error");
}

// The entry's path with "./" prefixes removed; empty when it is absolute or climbs out.
std::string SafeRelativePath(std::string_view Path) {
  // Splits at the slashes and drops empty and "." parts: "./etc//ppp/./peers/" becomes
  // "etc/ppp/peers". A ".." is refused wherever it stands, so "a/../b" gives an empty result
  // although it stays inside. "." comes out empty as well, which UnpackEntries tells apart by the
  // name.
  if (Path.empty() || Path.front() == '/') return {};
  std::string result;
  size_t start = 0;
  while (start <= Path.size()) {
    size_t end = Path.find('/', start);
    if (end == std::string_view::npos) end = Path.size();
    std::string_view part = Path.substr(start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") {
      if (!result.empty()) result += '/';
      result += part;
    }
    start = end + 1;
  }
  return result;
}

// The folders of an unpack made so far: the last one made, whose parents were all checked, so
// that the entries of one folder do not check its whole path again each.
struct TMadeFolders {
  std::string Last;
  uint64_t Count = 0;  // folders that did not exist before

  // After "etc/ppp/peers" this is true for "etc/ppp" and for the path itself. "etc/pp" begins the
  // same way, but the character after it is a 'p' and not a slash, so it does not count.
  bool Holds(std::string_view Relative) const {
    return Last.starts_with(Relative) &&
           (Last.size() == Relative.size() || Last[Relative.size()] == '/');
  }
};

// Makes the missing folders from the top down and checks each level that Made does not hold with
// lstat, which does not follow a link. A link in place of a folder therefore ends the unpack.
// Count grows by new folders alone, and Last changes only after the whole path has passed.
bool MakeFolders(const std::string& Folder, std::string_view Relative, TMadeFolders& Made) {
  if (Made.Holds(Relative)) return true;
  std::string path = Folder;
  size_t start = 0;
  while (start < Relative.size()) {
    size_t end = Relative.find('/', start);
    if (end == std::string_view::npos) end = Relative.size();
    path += Relative.substr(start, end - start);
    if (!Made.Holds(Relative.substr(0, end))) {
      if (mkdir(path.c_str(), 0700) == 0) {
        ++Made.Count;
      } else if (errno != EEXIST) {
        return false;
      }
      struct stat st {};
      // Nothing but a real folder is entered.
      if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    path += '/';
    start = end + 1;
  }
  Made.Last = std::string(Relative);
  return true;
}

// An entry's name as a message shows it: a hostile one can be thousands of characters long.
std::string ShownName(std::string_view Name) {
  constexpr size_t kShown = 100;
  if (Name.size() <= kShown) return std::string(Name);
  return fmt::format("{}... ({} characters)", Name.substr(0, kShown), Name.size());
}

// Writes the entries of an opened archive below Folder, under the rules of UnpackTarXz.
// HeaderError says why a header cannot be read.
bool UnpackEntries(archive* A, const std::string& ArchiveName, const std::string& Folder,
                   const TArchiveLimits& Limits, TReadError& Error, const TUnpackWatch& Watch,
                   const std::function<std::string()>& HeaderError) {
  const auto fail = [&Error](TReadErrorKind kind, std::string text) {
    Error = {kind, 0, 0, -1, std::move(text)};
  };
  uint64_t entries = 0;
  // Bytes unpacked so far over all entries. Going past MaxTotalSize ends the function, so at the
  // next entry total is within the limit and the subtraction from it cannot wrap.
  uint64_t total = 0;
  // What the unpack makes on disk: the folders that paths imply count as well as the entries.
  uint64_t files = 0;
  TMadeFolders made;
  const auto tooMany = [&] {
    fail(TReadErrorKind::TooLarge,
         fmt::format("\"{}\" holds more than {} entries", ArchiveName, Limits.MaxEntries));
  };
  constexpr size_t kBufferSize = 64 * 1024;
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  const auto stopped = [&] {
    if (Watch.Stop == nullptr || !Watch.Stop->load()) return false;
    fail(TReadErrorKind::Cancelled, "stopped");
    return true;
  };
  archive_entry* entry = nullptr;
  for (;;) {
    // Anything but ARCHIVE_OK or the end stops the unpack, so a header that libarchive reads with
    // a mere warning is refused too.
    int status = Lib().read_next_header(A, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      fail(TReadErrorKind::Malformed, HeaderError());
      return false;
    }
    if (stopped()) return false;
    const char* rawName = Lib().entry_pathname(entry);
    std::string name = rawName != nullptr ? rawName : "";
    if (++entries > Limits.MaxEntries) {
      tooMany();
      return false;
    }
    std::string relative = SafeRelativePath(name);
    if (relative.empty() && !(name == "." || name == "./")) {
      fail(TReadErrorKind::Malformed,
           fmt::format("\"{}\": the entry \"{}\" lies outside the folder", ArchiveName,
                       ShownName(name)));
      return false;
    }
    if (relative.size() > Limits.MaxPathLength) {
      fail(TReadErrorKind::TooLarge,
           fmt::format("\"{}\": the entry \"{}\" has a path longer than {} characters", ArchiveName,
                       ShownName(name), Limits.MaxPathLength));
      return false;
    }
    // The slashes are counted, so the last part is a level of its own: with a MaxDepth of 3,
    // "a/b/c" has two and passes, while "a/b/c/d" has three and is refused.
    if (!relative.empty() && static_cast<uint64_t>(std::count(relative.begin(), relative.end(),
                                                              '/')) >= Limits.MaxDepth) {
      fail(TReadErrorKind::TooLarge,
           fmt::format("\"{}\": the entry \"{}\" lies more than {} levels deep", ArchiveName,
                       ShownName(name), Limits.MaxDepth));
      return false;
    }
    mode_t type = Lib().entry_filetype(entry);
    // A link could make a later entry land outside Folder, so hard and symbolic links are both
    // refused, as are devices, pipes and other types.
    if (Lib().entry_hardlink(entry) != nullptr || Lib().entry_symlink(entry) != nullptr ||
        (type != AE_IFREG && type != AE_IFDIR)) {
      fail(TReadErrorKind::Malformed,
           fmt::format("\"{}\": the entry \"{}\" is no plain file or folder", ArchiveName,
                       ShownName(name)));
      return false;
    }
    if (Watch.OnEntry && !relative.empty()) Watch.OnEntry(relative);
    if (type == AE_IFDIR) {
      if (!relative.empty() && !MakeFolders(Folder, relative, made)) {
        fail(TReadErrorKind::Unreadable,
             fmt::format("The folder \"{}\" cannot be made", Folder + relative));
        return false;
      }
      if (files + made.Count > Limits.MaxEntries) {
        tooMany();
        return false;
      }
      continue;
    }
    // The declared size stops a too large entry before any of it is written: with a limit of 100
    // and 70 used, 40 is more than the 30 left. It is only a claim, so the loop below counts the
    // bytes that really come.
    la_int64_t declared = Lib().entry_size(entry);
    if (declared < 0 || static_cast<uint64_t>(declared) > Limits.MaxTotalSize - total) {
      fail(TReadErrorKind::TooLarge,
           fmt::format("\"{}\" unpacks to more than {} bytes", ArchiveName, Limits.MaxTotalSize));
      return false;
    }
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos && !MakeFolders(Folder, relative.substr(0, slash), made)) {
      fail(TReadErrorKind::Unreadable,
           fmt::format("The folder for \"{}\" cannot be made", Folder + relative));
      return false;
    }
    if (++files + made.Count > Limits.MaxEntries) {
      tooMany();
      return false;
    }
    std::string target = Folder + relative;
    // O_NOFOLLOW refuses a link at the last part of the path; the folders above it are the work of
    // MakeFolders. A second entry of the same name empties the file and writes it anew.
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      fail(TReadErrorKind::Unreadable,
           fmt::format("\"{}\" cannot be written: {}", target, std::strerror(errno)));
      return false;
    }
    // From here on a failure clears this flag and breaks, so that out is closed on each path. A
    // failed unpack leaves on disk what it has made so far, this file included.
    bool written = true;
    for (;;) {
      la_ssize_t got = Lib().read_data(A, buffer.get(), kBufferSize);
      if (got == 0) break;
      if (stopped()) {
        written = false;
        break;
      }
      if (got < 0) {
        fail(TReadErrorKind::Malformed,
             ArchiveError(A, fmt::format("\"{}\" cannot be unpacked", ShownName(name))));
        written = false;
        break;
      }
      total += static_cast<uint64_t>(got);
      if (total > Limits.MaxTotalSize) {
        fail(TReadErrorKind::TooLarge,
             fmt::format("\"{}\" unpacks to more than {} bytes", ArchiveName, Limits.MaxTotalSize));
        written = false;
        break;
      }
      const char* p = buffer.get();
      size_t left = static_cast<size_t>(got);
      // write may take fewer bytes than asked, so the rest is offered again. A result of 0 counts
      // as a failure, or the loop could run forever.
      while (left > 0) {
        ssize_t n = write(out, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          fail(TReadErrorKind::Unreadable,
               fmt::format("\"{}\" cannot be written: {}", target, std::strerror(errno)));
          written = false;
          break;
        }
        p += n;
        left -= static_cast<size_t>(n);
      }
      if (!written) break;
    }
    // close can report a write error that the system had held back. It stands first in the
    // condition, so it runs in any case, and the second test keeps it from replacing an earlier
    // message.
    if (close(out) != 0 && written) {
      fail(TReadErrorKind::Unreadable,
           fmt::format("\"{}\" cannot be written: {}", target, std::strerror(errno)));
      written = false;
    }
    if (!written) return false;
  }
  return true;
}

// The archive opened for reading as a regular file, with libarchive there to read it; closed
// when it goes. Fd is -1 with Error set when either is missing.
struct TArchiveFile {
  int Fd;
  TArchiveFile(const std::string& ArchiveName, TReadError& Error) {
    Error = {};
    TFileReadResult probe;
    Fd = OpenRegularFile(ArchiveName, probe, true);
    if (Fd < 0) {
      Error = ReadErrorOf(probe);
      return;
    }
    std::string missing = ArchiveLibMissing(fmt::format("\"{}\" cannot be unpacked", ArchiveName));
    if (missing.empty()) return;
    Error = {TReadErrorKind::Unreadable, 0, 0, -1, std::move(missing)};
    close(Fd);
    Fd = -1;
  }
  TArchiveFile(const TArchiveFile&) = delete;
  TArchiveFile& operator=(const TArchiveFile&) = delete;
  ~TArchiveFile() {
    if (Fd >= 0) close(Fd);
  }
};

}  // namespace

// Lists the folder, feeds the list entry by entry to the tar writer and keeps the packed result in
// memory. ArchiveName is written only by the last statement, so a failure or a stop before that
// leaves an existing archive as it was. Stop may be null.
bool PackFolderToTarXz(const std::string& Folder, const std::string& ArchiveName,
                       std::string& Error, const std::atomic<bool>* Stop) {
  const auto stopped = [&] {
    if (Stop == nullptr || !Stop->load()) return false;
    Error = "stopped";
    return true;
  };
  std::vector<std::pair<std::string, bool>> entries;  // relative path, is folder
  std::error_code ec;
  fs::recursive_directory_iterator it(Folder, ec), end;
  if (ec) {
    Error = fmt::format("The folder \"{}\" cannot be read: {}", Folder, ec.message());
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    // is_directory follows links, so a link to a folder is sorted out here and then fails the test
    // for a regular file: it is skipped.
    bool isFolder = entry.is_directory(ec) && !entry.is_symlink(ec);
    if (!isFolder && !entry.is_regular_file(ec)) continue;
    entries.emplace_back(fs::relative(entry.path(), Folder, ec).generic_string(), isFolder);
  }
  // A failed increment turns the iterator into the end, so the loop stops as if it were done and
  // only ec tells the difference.
  if (ec) {
    Error = fmt::format("The folder \"{}\" cannot be read: {}", Folder, ec.message());
    return false;
  }
  // Sorting puts a folder before what it holds, as "etc" sorts before "etc/ppp", and makes the
  // order independent of how the file system lists its entries.
  std::sort(entries.begin(), entries.end());
  // What the tar will hold, about: it sets the encoder's blocks and threads.
  uint64_t size = 0;
  for (const auto& [relative, isFolder] : entries) {
    std::error_code unknown;
    const uintmax_t bytes = isFolder ? 0 : fs::file_size(Folder + relative, unknown);
    if (!unknown) size += bytes;
  }

  // Declared before the writer, so it is destroyed after it: freeing a writer that is still open
  // closes it, which can call Append on this sink once more.
  TXzSink sink;
  if (!sink.Start(size)) {
    Error = "The archive cannot be made: the xz encoder cannot start";
    return false;
  }
  // Has to come before the first call through Lib, whose pointers may be null when the library is
  // missing. The assignment also clears an old message.
  Error = ArchiveLibMissing("The archive cannot be made");
  if (!Error.empty()) return false;
  std::unique_ptr<archive, TArchiveWriteDeleter> a(Lib().write_new());
  if (!a || Lib().write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
      Lib().write_add_filter_none(a.get()) != ARCHIVE_OK ||
      // Blocks go straight to the encoder; no padding beyond what tar needs.
      Lib().write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
      Lib().write_open2(a.get(), &sink, nullptr, TXzSink::Append, nullptr, nullptr) != ARCHIVE_OK) {
    Error = ArchiveError(a.get(), "The archive cannot be made");
    return false;
  }
  std::unique_ptr<archive_entry, TEntryDeleter> e(Lib().entry_new());
  for (const auto& [relative, isFolder] : entries) {
    if (stopped()) return false;
    Lib().entry_clear(e.get());
    Lib().entry_set_pathname(e.get(), relative.c_str());
    Lib().entry_set_uid(e.get(), 0);
    Lib().entry_set_gid(e.get(), 0);
    std::string content;
    if (isFolder) {
      Lib().entry_set_filetype(e.get(), AE_IFDIR);
      Lib().entry_set_perm(e.get(), 0755);
    } else {
      TFileReadResult file = ReadRegularFile(Folder + relative, kMaxPackedFileSize, false);
      if (!file.Ok()) {
        Error = file.Message;
        return false;
      }
      content = std::move(file.Text);
      Lib().entry_set_filetype(e.get(), AE_IFREG);
      Lib().entry_set_perm(e.get(), static_cast<mode_t>(MemberMode(relative)));
      // Taken from the bytes read, not from the size on disk, so header and data agree even if the
      // file has changed since the folder was listed.
      Lib().entry_set_size(e.get(), static_cast<la_int64_t>(content.size()));
    }
    struct stat st {};
    if (lstat((Folder + relative).c_str(), &st) == 0)
      Lib().entry_set_mtime(e.get(), st.st_mtime, 0);
    bool written = Lib().write_header(a.get(), e.get()) == ARCHIVE_OK;
    // In pieces: compressing a large file takes a while, and a stop must not wait for its end.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t at = 0; written && at < content.size(); at += kPiece) {
      if (stopped()) return false;
      const std::size_t piece = std::min(kPiece, content.size() - at);
      written =
          Lib().write_data(a.get(), content.data() + at, piece) == static_cast<la_ssize_t>(piece);
    }
    if (!written) {
      Error = ArchiveError(a.get(), fmt::format("\"{}\" cannot be packed", relative));
      return false;
    }
  }
  if (stopped()) return false;
  std::string data;
  // The order matters: write_close sends the end of the tar through Append, and only after that
  // may Finish end the xz stream.
  if (Lib().write_close(a.get()) != ARCHIVE_OK || !sink.Finish(data)) {
    Error = ArchiveError(a.get(), "The archive cannot be completed");
    return false;
  }
  return WriteFileAtomically(ArchiveName, data, false, &Error);
}

bool UnpackTarXz(const std::string& ArchiveName, const std::string& Folder,
                 const TArchiveLimits& Limits, TReadError& Error) {
  TArchiveFile file(ArchiveName, Error);
  if (file.Fd < 0) return false;
  // The reader keeps a pointer to source, so source is declared before it and destroyed after it.
  TXzSource source;
  source.Fd = file.Fd;
  std::unique_ptr<archive, TArchiveReadDeleter> a(Lib().read_new());
  // MaxXzMemory bounds the decoder, which beyond it fails with LZMA_MEMLIMIT_ERROR in Read.
  // read_open already calls Read to look at the first bytes, so source.Status can show here that
  // the file is not xz.
  if (!a || lzma_stream_decoder(&source.Stream, Limits.MaxXzMemory, 0) != LZMA_OK ||
      Lib().read_support_format_tar(a.get()) != ARCHIVE_OK ||
      Lib().read_open(a.get(), &source, nullptr, &TXzSource::Read, nullptr) != ARCHIVE_OK) {
    Error = {
        TReadErrorKind::Malformed, 0, 0, -1,
        source.Status == LZMA_FORMAT_ERROR
            ? fmt::format("\"{}\" is not compressed with xz", ArchiveName)
            : ArchiveError(a.get(), fmt::format("\"{}\" cannot be opened as tar.xz", ArchiveName))};
    return false;
  }

  // The empty watch means no stop and no report of entries. The lambda runs only when a header
  // cannot be read, so it picks up the Status and the message of that moment.
  return UnpackEntries(a.get(), ArchiveName, Folder, Limits, Error, {}, [&] {
    return source.Status == LZMA_FORMAT_ERROR
               ? fmt::format("\"{}\" is not compressed with xz", ArchiveName)
               : ArchiveError(a.get(), fmt::format("\"{}\" is no readable tar.xz", ArchiveName));
  });
}

bool Unpack7z(const std::string& ArchiveName, const std::string& Folder,
              const TArchiveLimits& Limits, std::string& Error, const TUnpackWatch& Watch) {
  TReadError error;
  const bool ok = Unpack7z(ArchiveName, Folder, Limits, error, Watch);
  Error = error.Message;
  return ok;
}

bool Unpack7z(const std::string& ArchiveName, const std::string& Folder,
              const TArchiveLimits& Limits, TReadError& Error, const TUnpackWatch& Watch) {
  TArchiveFile file(ArchiveName, Error);
  if (file.Fd < 0) return false;
  std::unique_ptr<archive, TArchiveReadDeleter> a(Lib().read_new());
  // The reader seeks to the archive's header at its end: a plain file descriptor serves.
  if (!a || Lib().read_support_format_7zip(a.get()) != ARCHIVE_OK ||
      Lib().read_open_fd(a.get(), file.Fd, 64 * 1024) != ARCHIVE_OK) {
    Error = {TReadErrorKind::Malformed, 0, 0, -1,
             ArchiveError(a.get(), fmt::format("\"{}\" cannot be opened as 7z", ArchiveName))};
    return false;
  }
  return UnpackEntries(a.get(), ArchiveName, Folder, Limits, Error, Watch, [&] {
    return ArchiveError(a.get(), fmt::format("\"{}\" is no readable 7z archive", ArchiveName));
  });
}

}  // namespace qor
