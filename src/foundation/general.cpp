/*
 * Gathers helpers used across the program: file kinds and private folders, embedded resources, MD5
 * digests, an XML check, text and number conversions, address validators, a byte record of a
 * port's TCP/IP settings, and progress reporting. The folder functions share the mutex-guarded
 * globals at the top, and a deletion has to pass the test against the registered roots before
 * anything is removed. The validators build on one another, from a single IPv4 text up to lists.
 * The record accessors all work on fixed offsets of one byte array, and the progress methods all
 * report through SetPosition.
 */
#include "foundation/general.h"

#include <cstdio>

#include <fstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "foundation/constants.h"
#include "foundation/ipv4_network.h"
#include "foundation/resources.h"
#include "foundation/text_utils.h"

namespace qor {

namespace fs = std::filesystem;

namespace {

// Protects the root list, the resolver and the fallback name. Being non-recursive, it must be free
// whenever ResolvedAppTempPath, RegisterDeletableRoot or another locking function is called.
std::mutex gFolderMutex;
std::vector<std::string> gDeletableRoots;
std::function<std::string()> gTempFolderResolver;
std::string gPrivateTempFallback;

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Stops at one character, so "/" stays "/" while "/a//" becomes "/a".
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// Gives an empty string when any part of the path does not exist or cannot be resolved, which
// callers treat as a refusal.
std::string CanonicalPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  free(real);
  return result;
}

// ---- file kinds ----

std::string_view ExtractFileExt(std::string_view name) {
  // The last "." or "/" decides: "x.d/readme" ends its search at the slash and has no extension,
  // while "x.d/a.csv" has ".csv".
  size_t pos = name.find_last_of("./");
  if (pos == std::string_view::npos || name[pos] != '.') return {};
  return name.substr(pos);
}

std::string ExtWithTarXz(std::string_view name) {
  std::string_view ext = ExtractFileExt(name);
  if (ext == ".xz" && EndsWith(name, ".tar.xz")) return ".tar.xz";
  return std::string(ext);
}

// ---- private folders ----

// An existing folder is acceptable when it (and a link naming it) belongs to this user; it is
// then made private. A missing one is created private when Create is set.
bool PreparePrivateFolder(const std::string& folder, bool create) {
  // lstat on a name with a trailing slash reports what a link points to, so the slashes go first
  // to let the link's own owner be checked.
  std::string path = StripTrailingSlashes(folder);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    // Creation is tried for a missing name alone; another lstat error, such as a denied parent, is
    // a refusal.
    if (!create || errno != ENOENT || !ForceFolder(path)) return false;
    if (lstat(path.c_str(), &st) != 0) return false;
  }
  if (st.st_uid != geteuid()) return false;
  // For a link, st is overwritten with the target's data, so the next two tests judge the folder
  // that will really be used.
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string ResolvedAppTempPath() {
  std::function<std::string()> resolver;
  {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    // Copying lets the resolver run without the lock held, so it may call back into functions that
    // take it.
    resolver = gTempFolderResolver;
  }
  std::string folder = resolver ? resolver() : std::string();
  if (folder.empty()) folder = GetTempDir() + "DravikQor/";
  return WithTrailingSlash(folder);
}

// A root counts only while it is a real folder of this user: a link or a stranger's folder
// (say one planted in a shared /tmp) would let deletion reach where it chooses.
bool IsOwnRealFolder(const std::string& folder) {
  struct stat st {};
  return lstat(StripTrailingSlashes(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid();
}

bool IsBelowDeletableRoot(const std::string& target) {
  std::vector<std::string> roots;
  {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    roots = gDeletableRoots;
    if (!gPrivateTempFallback.empty()) roots.push_back(gPrivateTempFallback);
  }
  // The temporary folder counts only while it is this user's own: never a stranger's link.
  std::string appTemp = ResolvedAppTempPath();
  // The folder is examined but not created here. Its mode can still change, because an existing
  // folder open to group or others is set to 0700.
  if (PreparePrivateFolder(appTemp, false)) roots.push_back(appTemp);
  for (const auto& root : roots) {
    if (!IsOwnRealFolder(root)) continue;
    std::string canonical = CanonicalPath(root);
    if (canonical.empty() || canonical == "/") continue;
    // With the slash, root "/tmp/q" matches "/tmp/q/x" and not "/tmp/qx"; the size comparison
    // rules out the root folder itself.
    canonical += '/';
    if (target.size() > canonical.size() && target.compare(0, canonical.size(), canonical) == 0) {
      return true;
    }
  }
  return false;
}

// Deletes everything inside the open folder without following any link; takes over dirFd.
bool DeleteFolderContents(int dirFd) {
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    // fdopendir took nothing over when it failed, so the descriptor is closed by hand; otherwise
    // closedir does it.
    close(dirFd);
    return false;
  }
  // The names are collected in full first, since removing entries while readdir is still walking
  // the folder gives unspecified results.
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int fd = dirfd(dir);
  bool ok = true;
  for (const auto& name : names) {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      // Opening relative to fd with O_NOFOLLOW keeps the descent inside this folder even if the
      // entry becomes a link after it was examined.
      int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ok = sub >= 0 && DeleteFolderContents(sub) && unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0;
    } else {
      ok = unlinkat(fd, name.c_str(), 0) == 0;
    }
    // The first failure ends the loop, so what was removed before it stays removed.
    if (!ok) break;
  }
  closedir(dir);
  return ok;
}

// Both types are kept because they answer different questions: targetType says how an entry is
// listed, linkType whether recursion may enter it.
struct DirEntry {
  std::string name;
  fs::file_type linkType;    // of the entry itself
  fs::file_type targetType;  // of what it names, links followed
  uintmax_t size;
};

// Errors do not reach the caller: a folder that cannot be opened gives no entries, and a failure
// on the way ends the list early. Sorting makes the result independent of the order in the file
// system.
std::vector<DirEntry> ReadFolder(std::string_view folder) {
  std::vector<DirEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(fs::path(std::string(folder)), ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code ec2;
    DirEntry e;
    e.name = it->path().filename().string();
    e.linkType = it->symlink_status(ec2).type();
    e.targetType = it->status(ec2).type();
    e.size = e.linkType == fs::file_type::regular ? it->file_size(ec2) : 0;
    // On an error file_size returns the largest uintmax_t; 0 keeps GetFolderSize's sum usable.
    if (ec2) e.size = 0;
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

// ---- XML ----

// Windows-1252 bytes 0x80..0x9F as Unicode; undefined bytes keep their own code.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-8 form of the text, with the source offset of every output byte (plus one past the end).
std::string Cp1252ToUtf8(std::string_view text, std::vector<size_t>& sourceOffset) {
  std::string out;
  out.reserve(text.size());
  sourceOffset.clear();
  sourceOffset.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned c = static_cast<unsigned char>(text[i]);
    // The table covers 0x80..0x9F alone; any other byte value equals its Unicode code point. 0xE9
    // becomes C3 A9, and 0x80 maps to 0x20AC and becomes E2 82 AC.
    unsigned cp = (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c;
    size_t before = out.size();
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // Each output byte of this character gets the same source index. For the bytes 41 80 the
    // offsets are 0, 1, 1, 1 and then 2 for the end.
    sourceOffset.insert(sourceOffset.end(), out.size() - before, i);
  }
  sourceOffset.push_back(text.size());
  return out;
}

// The first error of a parse, filled by XmlErrorSink through the parser context. consumed is a
// byte offset in the UTF-8 text, and -1 means the position is unknown.
struct XmlFirstError {
  bool set = false;
  int code = 0;
  std::string message;
  int line = 0;
  int column = 0;
  long consumed = -1;
};

void RecordXmlError(XmlFirstError& first, const xmlError* error, long consumed) {
  first.set = true;
  first.code = error->code;
  first.message = error->message != nullptr ? error->message : "";
  // libxml2 ends its messages with a newline, which would break the one-line text built by
  // XmlErrorText.
  while (!first.message.empty() && (first.message.back() == '\n' || first.message.back() == '\r')) {
    first.message.pop_back();
  }
  first.line = error->line;
  // For parser errors libxml2 puts the column into int2.
  first.column = error->int2;
  first.consumed = consumed;
}

// Called by libxml2 during the parse. The user data is the parser context itself, whose _private
// field leads to the record. Warnings are passed over, and after the first error the record is
// left alone, since later ones are often just consequences.
void XmlErrorSink(void* userData, xmlErrorPtr error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  if (ctxt == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
  auto* first = static_cast<XmlFirstError*>(ctxt->_private);
  if (first == nullptr || first->set) return;
  // The offset has to be taken now, because the parser's input position may move on after this
  // error.
  RecordXmlError(*first, error, xmlByteConsumed(ctxt));
}

std::string XmlErrorText(int code, std::string_view message, int line, int column, size_t pos) {
  return fmt::format(
      "Error Code : {}; Msg : {} (line : {}; Character Position : {}; Pos in file : {})", code,
      message, line, column, pos);
}

// Splits a line at blanks; a quoted part stays inside its word, quotes included.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  for (char c : line) {
    // Inside quotes a blank is ordinary text until the same quote character returns; an unclosed
    // quote runs to the end of the line.
    if (quote != 0) {
      word += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // built.
      word.clear();
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    word += c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

void StoreInAddr(TPortTcpIpConf& conf, size_t offset, std::string_view text) {
  std::string_view trimmed = Trim(text);
  uint32_t addr = 0;
  if (!trimmed.empty()) addr = StrToInAddr(ReplaceAll(text, " ", ""));
  std::memcpy(conf.Bytes.data() + offset, &addr, 4);
}

std::string DottedBytes(const TPortTcpIpConf& conf, size_t offset) {
  return fmt::format("{}.{}.{}.{}", conf.Bytes[offset], conf.Bytes[offset + 1],
                     conf.Bytes[offset + 2], conf.Bytes[offset + 3]);
}

}  // namespace

// ---- Files, kinds and folders ----

std::string GetConfFileExt(std::string_view FileName) {
  // The ".tmp" is set aside so that "a.tar.xz.tmp" gives ".tar.xz.tmp" and not just ".tmp".
  if (ExtractFileExt(FileName) == ".tmp") {
    return ExtWithTarXz(FileName.substr(0, FileName.size() - 4)) + ".tmp";
  }
  return ExtWithTarXz(FileName);
}

// A temporary name has the kind of its final one: "x.tar.xz.tmp" and "x.tar.xz" both give 3. The
// comparison is case-sensitive, so "x.CSV" gives 0.
int GetConfFileKind(std::string_view FileName) {
  std::string ext = GetConfFileExt(FileName);
  if (EndsWith(ext, ".tmp")) ext.resize(ext.size() - 4);
  if (ext == ".csv") return 1;
  if (ext == ".bin") return 2;
  if (ext == ".tar.xz") return 3;
  if (ext == ".xml") return 6;
  return 0;
}

std::string BuildFileFilter(uint8_t Kinds) {
  std::vector<std::string> filters;
  for (size_t kind = 0; kind < FileKindFilters.size(); ++kind) {
    // Kinds 6, binary 110, takes entries 1 and 2.
    if ((Kinds >> kind) & 1) filters.emplace_back(FileKindFilters[kind]);
  }
  return Join(filters, "|");
}

bool ForceFolder(std::string_view Folder) {
  // A NUL inside the name would cut it short at c_str, and a different folder would be created.
  if (Folder.empty() || Folder.find('\0') != std::string_view::npos) return false;
  std::string path = StripTrailingSlashes(std::string(Folder));
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    mkdir(path.substr(0, pos).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
  struct stat st {};
  // The outcome is judged here and not by mkdir, which also fails for folders that already exist.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RegisterDeletableRoot(std::string_view Folder) {
  if (Trim(Folder).empty()) return;
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gDeletableRoots.emplace_back(Folder);
}

void ClearDeletableRoots() {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gDeletableRoots.clear();
}

// Resolves the parent, tests the full name against the roots, then removes by descriptor. A link
// is unlinked itself, a folder is removed, and any other node is left with false as the result.
bool DeleteFolder(std::string_view Folder, bool Recursive) {
  if (Trim(Folder).size() < 5 || Folder.find('\0') != std::string_view::npos) return false;
  std::string path = StripTrailingSlashes(std::string(Folder));
  size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  std::string canonicalParent = CanonicalPath(parent);
  if (canonicalParent.empty()) return false;
  // The name is joined unresolved to the resolved parent, so a link is tested at the place where
  // it lies and not where it points.
  if (!IsBelowDeletableRoot(JoinPath(canonicalParent, name))) return false;

  // From here on, names are looked up relative to this descriptor, so renaming a parent folder in
  // the meantime cannot redirect the deletion.
  int parentFd = open(canonicalParent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (parentFd < 0) return false;
  bool ok = false;
  struct stat st {};
  if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      ok = unlinkat(parentFd, name.c_str(), 0) == 0;
    } else if (S_ISDIR(st.st_mode)) {
      ok = true;
      if (Recursive) {
        int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // DeleteFolderContents closes fd whether it succeeds or not.
        ok = fd >= 0 && DeleteFolderContents(fd);
      }
      ok = ok && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
    }
  }
  close(parentFd);
  return ok;
}

void ListFiles(std::string_view Folder, bool Recursive, std::vector<std::string>& List) {
  for (const auto& e : ReadFolder(Folder)) {
    if (e.targetType == fs::file_type::regular) {
      List.push_back(JoinPath(Folder, e.name));
    } else if (Recursive && e.linkType == fs::file_type::directory) {
      // Subfolders are entered by their own type, so a link to a folder is neither listed nor
      // followed, and loops cannot arise.
      ListFiles(JoinPath(Folder, e.name), true, List);
    }
  }
}

void ListFolders(std::string_view Folder, std::vector<std::string>& List, bool NamesOnly) {
  for (const auto& e : ReadFolder(Folder)) {
    // Here the target's type counts, so a link to a folder is listed like a folder.
    if (e.targetType == fs::file_type::directory) {
      List.push_back(NamesOnly ? e.name : JoinPath(Folder, e.name));
    }
  }
}

int64_t GetFolderSize(std::string_view Folder, bool Recursive) {
  int64_t total = 0;
  for (const auto& e : ReadFolder(Folder)) {
    total += static_cast<int64_t>(e.size);
    if (Recursive && e.linkType == fs::file_type::directory && e.name[0] != '.') {
      total += GetFolderSize(JoinPath(Folder, e.name), true);
    }
  }
  return total;
}

std::string GetTempDir() {
  const char* env = std::getenv("TMPDIR");
  // A relative TMPDIR would change meaning with the working directory, so it is ignored.
  std::string dir = (env != nullptr && env[0] == '/') ? env : "/tmp";
  return WithTrailingSlash(dir);
}

void SetAppTempFolderResolver(std::function<std::string()> Resolver) {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gTempFolderResolver = std::move(Resolver);
}

std::string GetAppTempFolder() {
  std::string folder = ResolvedAppTempPath();
  // The lock is not held yet: ResolvedAppTempPath took and released it, and the fallback below
  // needs it for gPrivateTempFallback.
  if (PreparePrivateFolder(folder, true)) return folder;
  std::lock_guard<std::mutex> lock(gFolderMutex);
  // A vanished fallback is not made again under its old, once-published name.
  if (gPrivateTempFallback.empty() || !PreparePrivateFolder(gPrivateTempFallback, false)) {
    std::string pattern = GetTempDir() + "DravikQor-XXXXXX";
    // Never the refused folder: callers take an empty path as failure.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    gPrivateTempFallback = pattern + "/";
  }
  return gPrivateTempFallback;
}

std::string CollapseBackslashes(std::string_view Text) {
  return ReplaceAll(Text, "\\\\", "\\");
}

// ---- Program resources ----

void ExtractExeResource(std::string_view /*Name*/) {}

// The text goes through a list of lines, so its line ends are those TextOfLines writes, not
// necessarily the stored ones. A missing resource gives an empty text.
std::string LoadResourceText(std::string_view Name, std::string_view Type) {
  auto data = FindResource(Type, Name);
  if (!data) return {};
  return TextOfLines(SplitLines(*data));
}

void LoadResourceLines(std::string_view Name, std::string_view Type,
                       std::vector<std::string>& List) {
  auto data = FindResource(Type, Name);
  // A missing resource leaves List as it was, while a found one replaces its contents.
  if (data) List = SplitLines(*data);
}

bool SaveResourceToFile(std::string_view Name, std::string_view Type, const std::string& FileName) {
  auto data = FindResource(Type, Name);
  // The bytes are written as stored, without conversion of line ends. False covers both a missing
  // resource and a failed write; a newly created file is readable by the user alone.
  return data && WriteFileAtomically(FileName, *data);
}

// ---- Digests and texts ----

namespace {

// Computes one MD5: Update as often as needed, then HexDigest once, because it finalizes the
// context. A failure in any step stays in ok_, turns later updates into no-ops and makes the
// digest empty, so callers need to check just the result.
class Md5 {
 public:
  Md5() : ctx_(EVP_MD_CTX_new()) {
    ok_ = ctx_ != nullptr && EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) == 1;
  }
  void Update(const void* data, size_t size) {
    ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1;
  }
  std::string HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) return {};
    std::string hex;
    // Two upper-case digits per byte, 32 for the 16 bytes of an MD5; a byte 10 gives "0A".
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02X}", digest[i]);
    return hex;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
  bool ok_ = false;
};

}  // namespace

// Hashes the file in 64 KiB pieces, so its size does not matter for memory. An empty result means
// that opening, reading or hashing failed; an empty file still gives a full digest.
std::string FileMD5(const std::string& FileName) {
  TFileReadResult opened;
  int fd = OpenRegularFile(FileName, opened);
  if (fd < 0) return {};
  Md5 md5;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // 0 is the end of the file and a negative value an error. After an error the digest would
      // cover just a part, so it is discarded.
      ok = n == 0;
      break;
    }
    md5.Update(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok ? md5.HexDigest() : std::string();
}

std::string StrMD5(std::string_view Text) {
  Md5 md5;
  md5.Update(Text.data(), Text.size());
  return md5.HexDigest();
}

// Parses Text, taken as Windows-1252, after converting it to UTF-8, and on failure builds Message
// from the first error. The document tree serves the check alone and is freed again.
bool IsWellFormedXml(std::string_view Text, std::string& Message) {
  static std::once_flag initOnce;
  // The global set-up of libxml2 is done once, even when several threads make the first call
  // together.
  std::call_once(initOnce, [] { xmlInitParser(); });
  Message.clear();
  std::vector<size_t> sourceOffset;
  std::string utf8 = Cp1252ToUtf8(Text, sourceOffset);
  // xmlCtxtReadMemory takes the size as an int, so a larger text would be passed with a wrong
  // length.
  if (utf8.size() > static_cast<size_t>(INT_MAX)) {
    Message = XmlErrorText(0, "Document too large", 0, 0, 0);
    return false;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    Message = XmlErrorText(XML_ERR_NO_MEMORY, "Out of memory", 0, 0, 0);
    return false;
  }
  XmlFirstError first;
  // The sink finds its record through _private, so this and the handler must be in place before
  // the read; first stays alive until the context is freed.
  ctxt->_private = &first;
  ctxt->sax->serror = XmlErrorSink;
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDVALID: nothing external is read.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
  // The text is UTF-8 by now, whatever its XML declaration names. XML_PARSE_IGNORE_ENC keeps a
  // declared "windows-1252" from decoding it a second time.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                    "UTF-8", options);
  // Namespace errors have a flag of their own: an undeclared prefix as in "<a:b/>" still yields a
  // document but clears nsWellFormed.
  bool wellFormed = doc != nullptr && ctxt->wellFormed != 0 && ctxt->nsWellFormed != 0;
  if (!wellFormed) {
    // The parse can fail without the sink having recorded anything; then the context's last error
    // is used, or a general sentence. Neither has a byte offset, so the position is reported as 0.
    if (!first.set) {
      const xmlError* last = xmlCtxtGetLastError(ctxt);
      if (last != nullptr && last->code != XML_ERR_OK) {
        RecordXmlError(first, last, -1);
      } else {
        first.message = "Document is not well-formed";
      }
    }
    size_t pos = 0;
    if (first.consumed >= 0) {
      size_t consumed = static_cast<size_t>(first.consumed);
      // Translates the UTF-8 offset back to the caller's text. For the bytes 41 80, offset 4
      // becomes 2. An offset beyond the table counts as the end of the text.
      pos = consumed < sourceOffset.size() ? sourceOffset[consumed] : Text.size();
    }
    Message = XmlErrorText(first.code, first.message, first.line, first.column, pos);
  }
  // Freeing the context does not free the document. Both come after Message is built, because the
  // last error belongs to the context.
  if (doc != nullptr) xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return wellFormed;
}

// Runs of blanks between words shrink to one and those at the ends vanish, while blanks within
// quotes stay: a   "b  c" becomes a "b  c".
void NormalizeLineBlanks(std::vector<std::string>& List) {
  for (auto& line : List) {
    std::vector<std::string> words;
    for (const auto& word : SplitWords(line)) {
      std::string_view trimmed = Trim(word);
      if (!trimmed.empty()) words.emplace_back(trimmed);
    }
    line = Join(words, " ");
  }
}

// N counts from 0: item 1 of "a,b,c" is "b". An index out of range gives an empty string, which
// looks the same as an empty item.
std::string GetDelimitedItem(std::string_view Text, int N, char Delimiter) {
  auto pieces = SplitDelimited(Text, Delimiter);
  if (N < 0 || static_cast<size_t>(N) >= pieces.size()) return {};
  return pieces[static_cast<size_t>(N)];
}

// Mode 0 counts in 1024 with prefixes such as "Ki", any other mode in 1000. 1536 gives "1.5 KiB"
// or "1.5 kB". Counts below the base, negative ones included, are printed as plain bytes.
std::string FormatByteSize(int Mode, int64_t Count) {
  const int64_t base = Mode == 0 ? 1024 : 1000;
  if (Count < base) return fmt::format("{} B", Count);
  // The exponent by integer steps: a logarithm quotient can fall just short at exact powers.
  int exponent = 0;
  int64_t divisor = 1;
  // Count is at least base here, so the loop runs once or more and exponent - 1 is a valid index.
  // Six is the number of prefixes, and the divisor, at most 2^60 or 10^18, fits an int64_t.
  while (exponent < 6 && Count / divisor >= base) {
    divisor *= base;
    ++exponent;
  }
  std::string_view prefixes = Mode == 0 ? "KMGTPE" : "kMGTPE";
  return fmt::format("{:.1f} {}{}B", static_cast<double>(Count) / static_cast<double>(divisor),
                     prefixes[static_cast<size_t>(exponent - 1)], Mode == 0 ? "i" : "");
}

// Compares just the hour of the day of two times counted in days: 1.5 and 2.5 are both at hour 12
// and do not differ.
bool HoursDiffer(double Time1, double Time2) {
  auto hour = [](double t) -> int64_t {
    constexpr int64_t msPerDay = 86400000;
    // Infinite, NaN or huge values count as hour 0. The limit keeps the product at 8.64e16 or
    // less, well inside the range of llround.
    if (!std::isfinite(t) || std::fabs(t) > 1e9) return 0;
    // Rounding to whole milliseconds first keeps a time such as 1/24 from falling into the hour
    // before through a binary fraction.
    int64_t ms = std::llround(t * static_cast<double>(msPerDay));
    return (ms < 0 ? -ms : ms) % msPerDay / 3600000;
  };
  return hour(Time1) != hour(Time2);
}

// Writes the low bytes, highest first, joined with "-": 258 with 2 bytes is "1-2" in format 1 and
// "01-02" in format 2. A byte count outside 1 to 3 means 4, and any other format prints the signed
// number.
std::string AddressToText(int32_t Value, int Format, int Bytes) {
  if (Format != 1 && Format != 2) return fmt::format("{}", Value);
  // Unsigned, so shifting a negative value works on its bit pattern: -1 gives "255-255-255-255" in
  // format 1 with 4 bytes.
  uint32_t value = static_cast<uint32_t>(Value);
  int count = (Bytes >= 1 && Bytes <= 3) ? Bytes : 4;
  std::vector<std::string> parts;
  for (int i = count - 1; i >= 0; --i) {
    uint32_t byte = (value >> (8 * i)) & 0xFF;
    parts.push_back(Format == 1 ? fmt::format("{}", byte) : fmt::format("{:02x}", byte));
  }
  return Join(parts, "-");
}

// The reverse of AddressToText, read from the last piece upwards: "1-2" is 2 + (1 << 8) = 258.
// Pieces before the last four are ignored, which also keeps the shift below 32.
int32_t TextToAddress(std::string_view Text, int Format) {
  if (Format != 1 && Format != 2) return StrToIntDef(Text, 0);
  auto pieces = SplitDelimited(Text, '-');
  uint32_t value = 0;
  int shift = 0;
  for (size_t i = pieces.size(); i > 0 && shift < 32; --i, shift += 8) {
    const std::string& piece = pieces[i - 1];
    int32_t byte = Format == 1 ? StrToIntDef(piece, 0) : StrToIntDef("$" + piece, 0);
    // A piece that is not a number counts as 0, and one too large keeps its low eight bits, so 300
    // becomes 44.
    value |= (static_cast<uint32_t>(byte) & 0xFF) << shift;
  }
  return static_cast<int32_t>(value);
}

// Mixes the three low bytes separately. Weight 256 gives Color1, 0 gives Color2, and weights
// outside that range are clamped. The top byte of the result is 0.
uint32_t BlendColor(uint32_t Color1, uint32_t Color2, int Weight) {
  int weight = std::clamp(Weight, 0, 256);
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int c1 = static_cast<int>((Color1 >> shift) & 0xFF);
    int c2 = static_cast<int>((Color2 >> shift) & 0xFF);
    int product = (c1 - c2) * weight;
    // Rounds down for negative products too, where plain division would round towards zero. From
    // 255 to 0 at weight 128 the product is -32640, delta is -128 and the result 127, the same as
    // from 0 to 255.
    int delta = product >= 0 ? product / 256 : -((-product + 255) / 256);
    result |= static_cast<uint32_t>(std::clamp(c2 + delta, 0, 255)) << shift;
  }
  return result;
}

// ---- Validators ----

bool IsValidHostName(std::string_view Text) {
  if (Text.empty() || Text.size() > 255) return false;
  auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (const auto& label : SplitDelimited(Text, '.')) {
    if (label.empty() || label.size() > 63) return false;
    if (!isLower(label.front())) return false;
    if (!isLower(label.back()) && !isDigit(label.back())) return false;
    for (char c : label) {
      if (!isLower(c) && !isDigit(c) && c != '-') return false;
    }
  }
  return true;
}

bool IsValidIPv4(std::string_view Text) {
  if (Text.empty()) return false;
  try {
    // The parsed address must print back as the same text, so other spellings of a valid address
    // are refused.
    return IPv4ToStr(StrToIPv4(Text)) == Text;
  } catch (const EIPv4Error&) {
    return false;
  }
}

bool IsValidIPv4WithPrefix(std::string_view Text, int Mode) {
  auto parts = SplitDelimited(Text, '/');
  if (parts.empty() || parts.size() > 2) return false;
  if (Mode == 0 && parts.size() != 1) return false;
  if (Mode == 1 && parts.size() != 2) return false;
  if (!IsValidIPv4(parts[0])) return false;
  return parts.size() == 1 || IsIntTextInRange(parts[1], 1, 31);
}

// Kinds is a set of bits, and one matching form is enough: 1 for a plain address, 2 for the
// network's address-with-prefix text, 4 for its network-with-prefix text. The last two must equal
// what TIPv4_Network writes, character for character.
bool IsValidAddress(std::string_view Text, int Kinds) {
  if (Text.empty()) return false;
  if ((Kinds & 1) && IsValidIPv4(Text)) return true;
  // Without bit 2 or 4 there is nothing left to match, so the parse is skipped.
  if ((Kinds & 6) == 0) return false;
  TIPv4_Network network;
  try {
    network.SetText(Text);
  } catch (const EIPv4Error&) {
    return false;
  }
  if ((Kinds & 2) && Text == network.AddressPrefixText) return true;
  if ((Kinds & 4) && Text == network.NetworkPrefixText) return true;
  return false;
}

bool IsValidAddressList(std::string_view Text, int Kinds) {
  for (const auto& item : SplitDelimited(Text, ',')) {
    // An empty item fails as well, so a doubled comma makes the list invalid.
    if (!IsValidAddress(item, Kinds)) return false;
  }
  return true;
}

std::string FirstValidAddress(std::string_view Text, char Delimiter, int Kinds) {
  return FirstValidAddressInList(SplitDelimited(Text, Delimiter), Kinds);
}

// The order of the list decides; an empty result means that no item was valid.
std::string FirstValidAddressInList(const std::vector<std::string>& List, int Kinds) {
  for (const auto& item : List) {
    if (IsValidAddress(item, Kinds)) return item;
  }
  return {};
}

bool IsValidNetmask(std::string_view Text) {
  auto prefix = TryStrToInt(Text);
  // A plain number is taken as a prefix length if it prints back unchanged, so "024" is not read
  // as 24 and goes on to the dotted check.
  if (prefix && fmt::format("{}", *prefix) == Text) return *prefix >= 1 && *prefix <= 32;
  if (!IsValidIPv4(Text)) return false;
  uint32_t inverse = ~StrToIPv4(Text);
  return (inverse & (inverse + 1)) == 0;
}

// The size comparison refuses blanks at either end. Both 0 and 65535 lie outside the accepted
// range.
bool IsValidPort(std::string_view Text) {
  return Trim(Text).size() == Text.size() && IsIntTextInRange(Text, 1, 65534);
}

// Both bounds are included; text that is not a number gives false.
bool IsIntTextInRange(std::string_view Text, int32_t Low, int32_t High) {
  auto value = TryStrToInt(Text);
  return value && *value >= Low && *value <= High;
}

uint32_t StrToInAddr(std::string_view Text) {
  constexpr uint32_t kNone = 0xFFFFFFFF;
  if (Text.find('\0') != std::string_view::npos) return kNone;
  std::string text(Text);
  in_addr addr{};
  if (inet_aton(text.c_str(), &addr) == 0) return kNone;
  return addr.s_addr;
}

// ---- TCP/IP record of a port ----

void TcpIpConfClear(TPortTcpIpConf& Conf) {
  Conf.Bytes.fill(0);
}

// Word N lies in bytes 2N and 2N + 1, low byte first. An index out of range reads as 0, and
// TcpIpConfSetWord ignores it.
uint16_t TcpIpConfGetWord(const TPortTcpIpConf& Conf, int N) {
  if (N < 0 || N >= TcpIpConfWordCount()) return 0;
  size_t i = static_cast<size_t>(N) * 2;
  return static_cast<uint16_t>(Conf.Bytes[i] | (Conf.Bytes[i + 1] << 8));
}

void TcpIpConfSetWord(TPortTcpIpConf& Conf, int N, uint16_t Value) {
  if (N < 0 || N >= TcpIpConfWordCount()) return;
  size_t i = static_cast<size_t>(N) * 2;
  Conf.Bytes[i] = static_cast<uint8_t>(Value & 0xFF);
  Conf.Bytes[i + 1] = static_cast<uint8_t>(Value >> 8);
}

// The accessors fix the layout: byte 0 holds the mask bits, byte 1 the port number, bytes 2 to 5
// the IP address, 6 to 9 the gateway, and 10 to 11 the TCP/IP port. Changing one offset means
// changing its getter and setter together.
uint8_t TcpIpConfGetMaskBits(const TPortTcpIpConf& Conf) {
  return Conf.Bytes[0];
}

void TcpIpConfSetMaskBits(TPortTcpIpConf& Conf, uint8_t Bits) {
  Conf.Bytes[0] = Bits;
}

uint8_t TcpIpConfGetPortNr(const TPortTcpIpConf& Conf) {
  return Conf.Bytes[1];
}

void TcpIpConfSetPortNr(TPortTcpIpConf& Conf, uint8_t N) {
  Conf.Bytes[1] = N;
}

std::string TcpIpConfGetIP(const TPortTcpIpConf& Conf) {
  return DottedBytes(Conf, 2);
}

std::string TcpIpConfGetGateway(const TPortTcpIpConf& Conf) {
  return DottedBytes(Conf, 6);
}

void TcpIpConfSetIP(TPortTcpIpConf& Conf, std::string_view Text) {
  StoreInAddr(Conf, 2, Text);
}

void TcpIpConfSetGateway(TPortTcpIpConf& Conf, std::string_view Text) {
  StoreInAddr(Conf, 6, Text);
}

std::string TcpIpConfGetMaskText(const TPortTcpIpConf& Conf) {
  return PrefixToNetmask(Conf.Bytes[0]);
}

// Word 5 is bytes 10 and 11, low byte first, unlike the addresses with their first octet in front:
// port 502, 0x01F6, is stored as F6 01.
uint16_t TcpIpConfGetPort(const TPortTcpIpConf& Conf) {
  return TcpIpConfGetWord(Conf, 5);
}

void TcpIpConfSetPort(TPortTcpIpConf& Conf, uint16_t Port) {
  TcpIpConfSetWord(Conf, 5, Port);
}

std::string TcpIpConfGetEndpoint(const TPortTcpIpConf& Conf) {
  return fmt::format("{}:{}", TcpIpConfGetIP(Conf), TcpIpConfGetPort(Conf));
}

// ---- Progress of long operations ----

void TProgressUpdater::Start() {
  // The state is set before SetPosition, so a handler called from there already sees the running
  // state.
  FState = 1;
  SetPosition(0);
}

// Splits Span evenly: 10 steps over 0.5 advance 0.05 each. A count below 1 is treated as 1, which
// avoids a division by zero. The position does not change until Step is called.
void TProgressUpdater::SetStep(int Count, float Span) {
  FStep = Span / static_cast<float>(std::max(Count, 1));
}

void TProgressUpdater::Step() {
  FState = 1;
  SetPosition(FPosition + FStep);
}

void TProgressUpdater::SetPosition(float X) {
  // Adding many float steps can overshoot slightly, so the position is capped at 1. There is no
  // lower limit.
  FPosition = X > 1.0f ? 1.0f : X;
  // The handler runs synchronously inside each call, so a slow one slows down the operation
  // itself.
  if (OnProgress) OnProgress(this, FPosition);
}

void TProgressUpdater::Finish() {
  // Ends with state 0 and position 0, so the last report a handler gets is 0 and not 1.
  FState = 0;
  SetPosition(0);
}

// ---- Program log ----

void TDJvLogFile::Add(std::string_view /*Title*/, std::string_view /*Text*/, int /*Level*/) const {}

void TDJvLogFile::LogError(std::string_view Title, std::string_view Text) const {
  Add(Title, Text, LevelError);
}

void TDJvLogFile::LogInfo(std::string_view Title, std::string_view Text) const {
  Add(Title, Text, LevelInfo);
}

TDJvLogFile& AppLogFile() {
  // Created at the first call, which the language makes thread-safe; each caller gets the same
  // object.
  static TDJvLogFile log;
  return log;
}

}  // namespace qor
