/*
 * Holds two per-port file sets of a web server: the key with its certificate, and the pages it
 * serves. Both pass through an FData record: FillData copies the current state into it, and
 * ApplyData takes the record back and renames or moves the files to match its port. Pages come
 * from a local folder, sit in the set's file list under a device path containing the port, and are
 * written out again with a map from device path to local file.
 */
#include "linuxconf/web_server_sets.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "linuxconf/safe_values.h"

namespace qor {

namespace {

// Pictures and scripts included; a page set is no place for larger files.
constexpr std::uint64_t kMaxPageSize = 64u << 20;

// An empty folder stays empty, since a lone "/" would turn it into the file system's root.
std::string WithSlash(std::string_view Folder) {
  std::string folder(Folder);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The name becomes part of a device path (backslashes part it) and of a "device=local" line.
bool IsFitPageName(std::string_view Name) {
  // "." and ".." name folders, and an empty name is what FileNameOf gives for a path ending in a
  // slash.
  return !Name.empty() && Name != "." && Name != ".." && IsSafeLineValue(Name) &&
         Name.find_first_of("\\/=") == std::string_view::npos;
}

std::string FileNameOf(std::string_view LocalName) {
  size_t slash = LocalName.rfind('/');
  return std::string(slash == std::string_view::npos ? LocalName : LocalName.substr(slash + 1));
}

}  // namespace

// --- certificate set ------------------------------------------------------------------------

TLinuxConf_WebServerSSL::TLinuxConf_WebServerSSL(TKXSetupCData* Configuration) {
  SetConfiguration(Configuration);
  FKeyFile = AddFile("etc\\ssl\\private\\web_server_key.pem", "");
  FCertificateFile = AddFile("etc\\ssl\\certs\\web_server_cert.pem", "");
  // Reset and FillData use both file objects, so they run only after both AddFile calls.
  Reset();
  FillData();
}

// Port 8443 gives "8443_web_server_cert.pem" and "8443_web_server_key.pem". Until the first call
// the files carry the plain names from the constructor.
void TLinuxConf_WebServerSSL::SetPort(int Port) {
  FPort = Port;
  FCertificateFile->ChangeFileName(fmt::format("{}_web_server_cert.pem", Port));
  FKeyFile->ChangeFileName(fmt::format("{}_web_server_key.pem", Port));
}

void TLinuxConf_WebServerSSL::Reset() {
  FKeyFile->ReloadTemplate();
  FCertificateFile->ReloadTemplate();
}

// FData is a copy: later changes to the files show in it only after another call.
void TLinuxConf_WebServerSSL::FillData() {
  FData.Port = FPort;
  FData.Certificate = FCertificateFile->GetText();
  FData.Key = FKeyFile->GetText();
}

void TLinuxConf_WebServerSSL::ApplyData() {
  SetPort(FData.Port);
  FCertificateFile->SetText(FData.Certificate);
  FKeyFile->SetText(FData.Key);
}

// Tests only that both files hold lines, not that they parse or belong together.
bool TLinuxConf_WebServerSSL::HasKeyAndCertificate() const {
  return !FKeyFile->Lines().empty() && !FCertificateFile->Lines().empty();
}

// --- page set -------------------------------------------------------------------------------

TLinuxConf_WebServerFiles::TLinuxConf_WebServerFiles(TKXSetupCData* Configuration) {
  SetConfiguration(Configuration);
}

void TLinuxConf_WebServerFiles::SetBaseFolder(std::string_view Folder) {
  FBaseFolder = WithSlash(Folder);
  FBaseFolderSet = true;
}

// Settled on first use unless SetBaseFolder came earlier. Without a temp folder the base stays
// empty and is not looked up again.
const std::string& TLinuxConf_WebServerFiles::GetBaseFolder() {
  if (!FBaseFolderSet) {
    const std::string temp = GetAppTempFolder();
    SetBaseFolder(temp.empty() ? std::string() : temp + "Open/");
  }
  return FBaseFolder;
}

std::string TLinuxConf_WebServerFiles::GetDefaultFolder() {
  const std::string& base = GetBaseFolder();
  // Never a folder relative to wherever the program runs.
  if (base.empty()) return {};
  return HostPathBelow(base, fmt::format("var\\www-{}", FPort));
}

// The default is stored once a port is known, so a later change of base folder does not move it.
const std::string& TLinuxConf_WebServerFiles::GetSourceFolder() {
  if (FSourceFolder.empty() && FPort > 0) FSourceFolder = GetDefaultFolder();
  return FSourceFolder;
}

void TLinuxConf_WebServerFiles::FillData() {
  FData.Port = FPort;
  FData.SourceFolder = GetSourceFolder();
}

// An empty source folder gives up the port and drops the pages. Otherwise the pages keep their
// content and only their paths follow the port: from 80 to 8080, "var\www-80\index.html" becomes
// "var\www-8080\index.html".
void TLinuxConf_WebServerFiles::ApplyData() {
  FPort = FData.Port;
  FSourceFolder = FData.SourceFolder;
  if (FSourceFolder.empty()) {
    FPort = 0;
    ClearPageFiles();
    return;
  }
  for (TLinuxConfFile* page : GetFileList()->Items()) page->SetPath(PagePath(page->GetFileName()));
}

std::string TLinuxConf_WebServerFiles::PagePath(std::string_view FileName) const {
  return fmt::format("var\\www-{}\\{}", FPort, FileName);
}

void TLinuxConf_WebServerFiles::ReloadFiles() {
  LoadFolder(GetSourceFolder());
}

// Adds to the pages already held: a name present in the set is skipped and keeps its content.
void TLinuxConf_WebServerFiles::LoadFolder(std::string_view Folder) {
  // An empty name would list the folder the program runs in.
  if (Folder.empty()) return;
  TLines names;
  ListFiles(Folder, false, names);
  for (const auto& name : names) AddPageFile(name);
}

TLinuxConfFile* TLinuxConf_WebServerFiles::AddPageFile(const std::string& LocalName) {
  const std::string name = FileNameOf(LocalName);
  if (!IsFitPageName(name) || FindPageFile(name) != nullptr) return nullptr;
  // Read before AddFile, so a failed read leaves no empty page in the set. A file that vanished
  // since the folder was listed is skipped; other failures throw.
  TFileReadResult file = ReadRegularFile(LocalName, kMaxPageSize);
  if (file.Status == TFileReadResult::frMissing || file.Status == TFileReadResult::frNotRegular) {
    return nullptr;
  }
  if (!file.Ok()) throw EReadError(ReadErrorOf(file));
  TLinuxConfFile* page = AddFile(PagePath(name), "");
  SetPageData(*page, file.Text);
  return page;
}

TLinuxConfFile* TLinuxConf_WebServerFiles::FindPageFile(std::string_view FileName) const {
  for (TLinuxConfFile* page : GetFileList()->Items()) {
    if (page->GetFileName() == FileName) return page;
  }
  return nullptr;
}

int TLinuxConf_WebServerFiles::GetPageFileCount() const {
  return GetFileList()->Count();
}

TLinuxConfFile* TLinuxConf_WebServerFiles::GetPageFile(int Index) const {
  return GetFileList()->GetItem(Index);
}

void TLinuxConf_WebServerFiles::ClearPageFiles() {
  // Looping over a copy keeps the iteration valid while FreeFile releases the pages.
  const std::vector<TLinuxConfFile*> pages = GetFileList()->Items();
  for (TLinuxConfFile* page : pages) FreeFile(page);
}

std::string TLinuxConf_WebServerFiles::GetPageData(const TLinuxConfFile& Page) {
  return Join(Page.Lines(), "\n");
}

// Splits so that GetPageData's join restores the text: "a\nb\n" becomes "a", "b" and "", the last
// keeping the final line break. Empty data gives no lines.
void TLinuxConf_WebServerFiles::SetPageData(TLinuxConfFile& Page, std::string_view Data) {
  TLines lines;
  if (!Data.empty()) {
    size_t start = 0;
    while (true) {
      size_t end = Data.find('\n', start);
      if (end == std::string_view::npos) {
        lines.emplace_back(Data.substr(start));
        break;
      }
      lines.emplace_back(Data.substr(start, end - start));
      start = end + 1;
    }
  }
  Page.AssignLines(lines);
}

// For port 8080 and folder "/tmp/x" a map line reads "/var/www-8080/a.html=/tmp/x/a.html". A
// failed write throws, leaving the pages written before it in the folder.
std::string TLinuxConf_WebServerFiles::SaveFilesToFolder(const std::string& Folder) {
  if (!ForceFolder(Folder)) {
    throw EWriteError("Cannot create folder " + Folder + ": " + std::strerror(errno));
  }
  const std::string folder = WithSlash(Folder);
  std::string map;
  for (TLinuxConfFile* page : GetFileList()->Items()) {
    const std::string name = page->GetFileName();
    std::string why;
    if (!WriteFileAtomically(folder + name, GetPageData(*page), true, &why)) {
      throw EWriteError(why);
    }
    map += fmt::format("/var/www-{}/{}={}{}\n", FPort, name, folder, name);
  }
  return map;
}

std::string TLinuxConf_WebServerFiles::SaveToDirectory(const std::string& Directory) {
  return SaveFilesToFolder(HostPathBelow(Directory, fmt::format("var\\www-{}", FPort)));
}

}  // namespace qor
