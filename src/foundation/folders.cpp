/*
 * Classifies files by extension, prepares the private temporary folder, and lists, measures and
 * deletes folders. A deletion must first pass a path test against the roots (the registered ones,
 * the temporary folder and its mkdtemp fallback) and then runs on open descriptors instead of path
 * text. Roots, resolver and fallback are globals under one mutex, so a root has to be registered,
 * or the resolver set, before DeleteFolder can work below it. Listing, measuring and leftover
 * removal share ReadFolder, which reports both an entry's own type and its target's. Leftover
 * removal takes a process id from each name and deletes what an ended process left.
 */
#include "foundation/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "foundation/constants.h"
#include "foundation/text_utils.h"

namespace qor {

namespace {

namespace fs = std::filesystem;

// Guards the three variables below. It is not recursive, so code holding it must not call
// ResolvedAppTempPath or another function here that locks it.
std::mutex gFolderMutex;
std::vector<std::string> gDeletableRoots;
std::function<std::string()> gTempFolderResolver;
std::string gPrivateTempFallback;

std::string WithTrailingSlash(std::string Path) {
  if (Path.empty() || Path.back() != '/') Path += '/';
  return Path;
}

// A lone "/" is kept, so the root folder does not turn into an empty path.
std::string StripTrailingSlashes(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

std::string JoinPath(std::string_view Folder, std::string_view Name) {
  std::string path(Folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += Name;
  return path;
}

// Resolves links, "." and ".."; the path must exist, otherwise the result is empty. realpath
// allocates the buffer, which is freed here after the copy.
std::string CanonicalPath(const std::string& Path) {
  char* real = realpath(Path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  free(real);
  return result;
}

// ---- file kinds ----

std::string_view ExtractFileExt(std::string_view Name) {
  // Searching for "." and "/" together keeps a dot in a folder name from counting: in "a.b/c" the
  // last hit is the slash, so there is no extension.
  size_t pos = Name.find_last_of("./");
  if (pos == std::string_view::npos || Name[pos] != '.') return {};
  return Name.substr(pos);
}

std::string ExtWithTarXz(std::string_view Name) {
  std::string_view ext = ExtractFileExt(Name);
  if (ext == ".xz" && EndsWith(Name, ".tar.xz")) return ".tar.xz";
  return std::string(ext);
}

// ---- private folders ----

// An existing folder is acceptable when it (and a link naming it) belongs to this user; it is
// then made private. A missing one is created private when Create is set.
bool PreparePrivateFolder(const std::string& Folder, bool Create) {
  // With a trailing slash lstat would follow a link and report its target, and the owner check on
  // the link itself would be lost.
  std::string path = StripTrailingSlashes(Folder);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (!Create || errno != ENOENT || !ForceFolder(path)) return false;
    if (lstat(path.c_str(), &st) != 0) return false;
  }
  // This checks the owner of the entry itself, link or folder; after the stat below, the owner of
  // the link's target is checked too.
  if (st.st_uid != geteuid()) return false;
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // Any right for group or others triggers the change: 0755 & 077 is 055, so the mode becomes
  // 0700. A folder that already shuts them out keeps its mode.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string ResolvedAppTempPath() {
  std::function<std::string()> resolver;
  {
    // The resolver is copied under the lock and called after its release, so a resolver that
    // itself uses a locking function here cannot deadlock.
    std::lock_guard<std::mutex> lock(gFolderMutex);
    resolver = gTempFolderResolver;
  }
  std::string folder = resolver ? resolver() : std::string();
  if (folder.empty()) folder = GetTempDir() + "DravikQor/";
  return WithTrailingSlash(folder);
}

// A root counts only while it is a real folder of this user: a link or a stranger's folder
// (say one planted in a shared /tmp) would let deletion reach where it chooses.
bool IsOwnRealFolder(const std::string& Folder) {
  struct stat st {};
  return lstat(StripTrailingSlashes(Folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid();
}

bool IsBelowDeletableRoot(const std::string& Target) {
  std::vector<std::string> roots;
  {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    roots = gDeletableRoots;
    if (!gPrivateTempFallback.empty()) roots.push_back(gPrivateTempFallback);
  }
  // The temporary folder counts only while it is this user's own: never a stranger's link.
  std::string appTemp = ResolvedAppTempPath();
  // Create is false, so testing a deletion never makes the folder; an existing one may still have
  // its mode tightened.
  if (PreparePrivateFolder(appTemp, false)) roots.push_back(appTemp);
  for (const auto& root : roots) {
    if (!IsOwnRealFolder(root)) continue;
    std::string canonical = CanonicalPath(root);
    // A root that resolves to "/" would make every path deletable, so it is skipped.
    if (canonical.empty() || canonical == "/") continue;
    // The added slash makes the comparison end at a name boundary: root "/tmp/a" covers "/tmp/a/x"
    // but not "/tmp/ab". The size test below also keeps the root itself from matching.
    canonical += '/';
    if (Target.size() > canonical.size() && Target.compare(0, canonical.size(), canonical) == 0) {
      return true;
    }
  }
  return false;
}

// Deletes everything inside the open folder without following any link; takes over DirFd.
bool DeleteFolderContents(int DirFd) {
  DIR* dir = fdopendir(DirFd);
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close.
  if (dir == nullptr) {
    close(DirFd);
    return false;
  }
  // All names are gathered before anything is removed, so the deletions cannot disturb the running
  // readdir.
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
      // O_NOFOLLOW makes the open fail if the entry was swapped for a link after the fstatat
      // above. The recursive call closes sub.
      int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ok = sub >= 0 && DeleteFolderContents(sub) && unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0;
    } else {
      ok = unlinkat(fd, name.c_str(), 0) == 0;
    }
    if (!ok) break;
  }
  closedir(dir);
  return ok;
}

// One folder entry with both views of its type: TargetType decides what is listed as a file or
// folder, LinkType decides whether recursion may enter it.
struct DirEntry {
  std::string Name;
  fs::file_type LinkType;    // of the entry itself
  fs::file_type TargetType;  // of what it names, links followed
  uintmax_t Size;
};

// Reads one level, sorted by byte order of the names. A folder that cannot be opened gives an
// empty list, the same as an empty one.
std::vector<DirEntry> ReadFolder(std::string_view Folder) {
  std::vector<DirEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(fs::path(std::string(Folder)), ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code ec2;
    DirEntry e;
    e.Name = it->path().filename().string();
    e.LinkType = it->symlink_status(ec2).type();
    e.TargetType = it->status(ec2).type();
    // Links count as 0 bytes. A failed file_size returns the largest uintmax_t, which would spoil
    // a sum, so the next line sets 0 on an error.
    e.Size = e.LinkType == fs::file_type::regular ? it->file_size(ec2) : 0;
    if (ec2) e.Size = 0;
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
  return entries;
}

}  // namespace

// For "a.csv.tmp" the last four characters are cut, ".csv" is found in the rest, and ".tmp" is put
// back.
std::string GetConfFileExt(std::string_view FileName) {
  if (ExtractFileExt(FileName) == ".tmp") {
    return ExtWithTarXz(FileName.substr(0, FileName.size() - 4)) + ".tmp";
  }
  return ExtWithTarXz(FileName);
}

int GetConfFileKind(std::string_view FileName) {
  std::string ext = GetConfFileExt(FileName);
  if (EndsWith(ext, ".tmp")) ext.resize(ext.size() - 4);
  if (ext == ".csv") return cFileKindCSV;
  if (ext == ".bin") return cFileKindBIN;
  if (ext == ".tar.xz") return cFileKindTarXz;
  if (ext == ".xml") return cFileKindXML;
  return cFileKindNone;
}

// Bit n selects entry n: Kinds 5, binary 101, joins entries 0 and 2.
std::string BuildFileFilter(uint8_t Kinds) {
  std::vector<std::string> filters;
  for (size_t kind = 0; kind < FileKindFilters.size(); ++kind) {
    if ((Kinds >> kind) & 1) filters.emplace_back(FileKindFilters[kind]);
  }
  return Join(filters, "|");
}

// For "/a/b/c" it tries "/a", "/a/b" and then the whole path. The mkdir results are ignored
// because existing parents fail too; the final stat decides, and it accepts a link to a folder.
bool ForceFolder(std::string_view Folder) {
  if (Folder.empty() || Folder.find('\0') != std::string_view::npos) return false;
  std::string path = StripTrailingSlashes(std::string(Folder));
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    mkdir(path.substr(0, pos).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name is stored without checking it; whether it is a real folder of this user is tested at
// each deletion, so it may be registered before it exists.
void RegisterDeletableRoot(std::string_view Folder) {
  if (Trim(Folder).empty()) return;
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gDeletableRoots.emplace_back(Folder);
}

void ClearDeletableRoots() {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gDeletableRoots.clear();
}

bool DeleteFolder(std::string_view Folder, bool Recursive) {
  if (Trim(Folder).size() < 5 || Folder.find('\0') != std::string_view::npos) return false;
  std::string path = StripTrailingSlashes(std::string(Folder));
  size_t slash = path.rfind('/');
  // "/abcd" has the parent "/", "abc/def" has "abc", and a name without a slash has ".".
  std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  // Just the parent is resolved. Resolving the last name as well would turn a link into its
  // target, and the target would be deleted instead of the link.
  std::string canonicalParent = CanonicalPath(parent);
  if (canonicalParent.empty()) return false;
  if (!IsBelowDeletableRoot(JoinPath(canonicalParent, name))) return false;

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
        ok = fd >= 0 && DeleteFolderContents(fd);
      }
      // AT_REMOVEDIR fails on a folder with contents, so without Recursive an empty folder is the
      // one kind that goes.
      ok = ok && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
    }
  }
  close(parentFd);
  return ok;
}

// List is appended to, not cleared. Recursion goes by LinkType, so a link back to a parent folder
// cannot cause an endless descent.
void ListFiles(std::string_view Folder, bool Recursive, std::vector<std::string>& List) {
  for (const auto& e : ReadFolder(Folder)) {
    if (e.TargetType == fs::file_type::regular) {
      List.push_back(JoinPath(Folder, e.Name));
    } else if (Recursive && e.LinkType == fs::file_type::directory) {
      ListFiles(JoinPath(Folder, e.Name), true, List);
    }
  }
}

void ListFolders(std::string_view Folder, std::vector<std::string>& List, bool NamesOnly) {
  for (const auto& e : ReadFolder(Folder)) {
    if (e.TargetType == fs::file_type::directory) {
      List.push_back(NamesOnly ? e.Name : JoinPath(Folder, e.Name));
    }
  }
}

// Names beginning with "." are skipped as subfolders, but such files still add their size.
int64_t GetFolderSize(std::string_view Folder, bool Recursive) {
  int64_t total = 0;
  for (const auto& e : ReadFolder(Folder)) {
    total += static_cast<int64_t>(e.Size);
    if (Recursive && e.LinkType == fs::file_type::directory && e.Name[0] != '.') {
      total += GetFolderSize(JoinPath(Folder, e.Name), true);
    }
  }
  return total;
}

std::string GetTempDir() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = (env != nullptr && env[0] == '/') ? env : "/tmp";
  return WithTrailingSlash(dir);
}

void SetAppTempFolderResolver(std::function<std::string()> Resolver) {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gTempFolderResolver = std::move(Resolver);
}

std::string GetAppTempFolder() {
  std::string folder = ResolvedAppTempPath();
  if (PreparePrivateFolder(folder, true)) return folder;
  // Locked after ResolvedAppTempPath, which takes the same mutex itself.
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

namespace {

// The process id in Name = Prefix + "g" + pid + "-" + more; 0 when the name is none of those.
pid_t LeftoverOwner(std::string_view Name, std::string_view Prefix) {
  // "sshpw-g123-4" with prefix "sshpw-" leaves "123-4" and gives 123. The part before the dash and
  // the part after it must both be non-empty.
  if (!StartsWith(Name, Prefix) || Name.substr(Prefix.size(), 1) != "g") return 0;
  const std::string_view rest = Name.substr(Prefix.size() + 1);
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    // The limit is tested before each multiplication: from 100000000 the next value is at most
    // 1000000009, which fits a 32-bit pid_t.
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Signal 0 sends nothing and just probes. A failure other than ESRCH, such as EPERM for another
// user's process, counts as still running.
bool ProcessEnded(pid_t Pid) {
  return Pid != getpid() && ::kill(Pid, 0) != 0 && errno == ESRCH;
}

int RemoveLeftovers(const std::string& Folder, std::string_view Prefix, bool Folders) {
  int removed = 0;
  for (const auto& entry : ReadFolder(Folder)) {
    const pid_t owner = LeftoverOwner(entry.Name, Prefix);
    // An id of 0 must not reach kill, where it stands for the caller's process group.
    if (owner <= 0 || !ProcessEnded(owner)) continue;
    const std::string path = JoinPath(Folder, entry.Name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
    if (Folders && S_ISDIR(st.st_mode)) {
      if (DeleteFolder(path, true)) ++removed;
    } else if (!Folders && S_ISREG(st.st_mode)) {
      if (unlink(path.c_str()) == 0) ++removed;
    }
  }
  return removed;
}

}  // namespace

int RemoveLeftoversOfEndedProcesses() {
  const std::string temp = GetAppTempFolder();
  if (temp.empty()) return 0;
  // The empty prefix makes work folder names start directly with "g". These folders pass
  // DeleteFolder's root test because they lie below the temporary folder.
  return RemoveLeftovers(temp, "sshpw-", false) + RemoveLeftovers(temp + "RW", "", true);
}

std::string CollapseBackslashes(std::string_view Text) {
  return ReplaceAll(Text, "\\\\", "\\");
}

}  // namespace qor
