/*
 * Runs the steps around each load and save of a configuration file and owns the private folder the
 * formats work in. A format calls a Do pair around its read or write; each step runs the virtual
 * hook first and then the event of the current set. The Before hooks record in two flags which
 * special ports sit among the ordinary ones, and the After hooks act on those flags, so a pair
 * must not be split. The work folder is shared by the whole process, guarded by a mutex and tied
 * to the process id that made it.
 */
#include "formats/file_format.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/folders.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// TFileFormatEventsI

void TFileFormatEventsI::SetEvents(TFileFormatEvents* Events) {
  // FFileEvents is never null after this, which is why the Do methods use it unchecked.
  FFileEvents = Events != nullptr ? Events : &FOwnFileEvents;
}

void TFileFormatEventsI::DoBeforeLoad() {
  BeforeLoad();
  if (FFileEvents->OnBeforeLoad) FFileEvents->OnBeforeLoad(this);
}

void TFileFormatEventsI::DoBeforeSave() {
  BeforeSave();
  if (FFileEvents->OnBeforeSave) FFileEvents->OnBeforeSave(this);
}

void TFileFormatEventsI::DoAfterLoad() {
  AfterLoad();
  if (FFileEvents->OnAfterLoad) FFileEvents->OnAfterLoad(this);
}

// The handler runs after the hook, so it sees the configuration with the temporary special ports
// already taken out.
void TFileFormatEventsI::DoAfterSave() {
  AfterSave();
  if (FFileEvents->OnAfterSave) FFileEvents->OnAfterSave(this);
}

// ---------------------------------------------------------------------------------------------
// TProcessWorkFolder

namespace {

std::string WithSlash(std::string Path) {
  if (!Path.empty() && Path.back() != '/') Path += '/';
  return Path;
}

// A folder of this user, no symbolic link.
bool IsOwnPlainFolder(std::string Path) {
  // A trailing "/" would make lstat follow a link.
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  struct stat st {};
  // lstat describes a link itself, so a link to a folder is no S_ISDIR; a missing path fails the
  // call and also gives false.
  return lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

TProcessWorkFolder::TProcessWorkFolder(std::string Root) : FRoot(std::move(Root)) {}

TProcessWorkFolder::~TProcessWorkFolder() {
  std::lock_guard<std::mutex> lock(FMutex);
  RemoveLocked();
}

TProcessWorkFolder& TProcessWorkFolder::Instance() {
  // Destroyed at normal program end, which removes the folder.
  static TProcessWorkFolder instance;
  return instance;
}

void TProcessWorkFolder::SetRoot(std::string Root) {
  std::lock_guard<std::mutex> lock(FMutex);
  // The old folder goes at once, so paths handed out earlier end here.
  RemoveLocked();
  FRoot = std::move(Root);
}

std::string TProcessWorkFolder::Path() {
  std::lock_guard<std::mutex> lock(FMutex);
  // A forked child must not use or later delete its parent's folder.
  if (!FPath.empty() && FOwnerPid == getpid() && IsOwnPlainFolder(FPath)) return FPath;
  // Reached in the making process when its folder is gone or replaced. A forked child skips this,
  // only forgets the path and gets its own folder below.
  if (FOwnerPid == getpid()) RemoveLocked();
  FPath.clear();
  std::string root = FRoot.empty() ? GetAppTempFolder() : WithSlash(FRoot);
  if (root.empty()) return {};
  std::string parent = root + "RW/";
  if (!ForceFolder(parent) || !IsOwnPlainFolder(parent)) return {};
  std::string pattern = fmt::format("{}g{}-XXXXXX", parent, getpid());
  // mkdtemp writes the random part over the six X in place, so it needs the string's own buffer:
  // process 1234 gets "g1234-" and six characters.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  FPath = pattern + "/";
  FOwnerPid = getpid();
  return FPath;
}

std::string TProcessWorkFolder::Current() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPath;
}

void TProcessWorkFolder::Remove() {
  std::lock_guard<std::mutex> lock(FMutex);
  RemoveLocked();
}

void TProcessWorkFolder::RemoveLocked() {
  if (FPath.empty()) return;
  std::string path = FPath;
  // Forgotten before the checks, so whatever they decide, the next Path makes a new folder.
  FPath.clear();
  if (FOwnerPid != getpid()) return;
  // Only the folder made here: a link or a foreign folder put in its place stays.
  if (!IsOwnPlainFolder(path)) return;
  path.pop_back();
  std::error_code ec;
  // The error code form reports a failed deletion without throwing, which matters because the
  // destructor comes through here.
  fs::remove_all(path, ec);
}

// ---------------------------------------------------------------------------------------------
// TFileFormat

TFileFormat::TFileFormat() : FWorkFolderName(fmt::format("g{}", getpid())) {
  TFileFormat::SetSetupData(nullptr);
}

TFileFormat::~TFileFormat() = default;

void TFileFormat::SetSetupData(TKXSetupData* Setup) {
  FSetupData = Setup;
}

bool TFileFormat::ReadFileInfo(const std::string& /*FileName*/) {
  return false;
}

bool TFileFormat::SaveToFile(const std::string& /*FileName*/) {
  return false;
}

bool TFileFormat::LoadFromFile(const std::string& /*FileName*/) {
  FFileProductSettings.SetProductCode("");
  return false;
}

std::string TFileFormat::GetWorkFolder() const {
  return TProcessWorkFolder::Instance().Path();
}

int TFileFormat::DoMessage(int Code, const std::string& Text, const std::string& Caption) {
  int answer = 0;
  if (FOnMessage) FOnMessage(this, Code, Text, Caption, answer);
  return answer;
}

void TFileFormat::ReportReadError(TReadError Error, bool Ends, const std::string& Caption) {
  // Copied first, because Error is moved away before the message is sent.
  const std::string text = Error.Message;
  const bool told = static_cast<bool>(FOnMessage);
  if (Ends) {
    FailWith(std::move(Error), told);
  } else {
    NoteError(std::move(Error), told);
  }
  // Sent after the error is kept, so a handler can already ask for it.
  DoMessage(cFormatMsgError, text, Caption);
}

void TFileFormat::ReportMissingPart(const std::string& Text, const std::string& Caption) {
  NoteMissingPart(Text);
  DoMessage(cFormatMsgWarning, Text, Caption);
}

bool TFileFormat::HasSpecialPorts() const {
  if (FSetupData == nullptr) return false;
  uint8_t type = FSetupData->GetProductType();
  return type == 5 || type == 6;
}

void TFileFormat::BeforeLoad() {
  FLeftOut = {};
  FMissingParts.clear();
  // A file of these models holds both special devices as ordinary ones, adopted after the read.
  FGprsPortAdded = HasSpecialPorts();
  FIoModulePortAdded = FGprsPortAdded;
}

void TFileFormat::BeforeSave() {
  FGprsPortAdded = false;
  FIoModulePortAdded = false;
  if (!HasSpecialPorts()) return;
  // Each flag takes the result of its call, and AfterSave removes just the ports whose flag is
  // true.
  FGprsPortAdded = FSetupData->AddGprsSpecialPort();
  FIoModulePortAdded = FSetupData->AddIoModuleSpecialPort();
}

void TFileFormat::AfterLoad() {
  if (FSetupData == nullptr) return;
  // The product type is asked again after the read, while the flags still tell what it was before.
  if (HasSpecialPorts()) FSetupData->ExtractSpecialPorts(FGprsPortAdded, FIoModulePortAdded);
  FSetupData->MarkGPSPort();
  FSetupData->UpgradeLogFlags();
  FSetupData->LoadUsed61850Models();
  FSetupData->SetNew(false);
}

void TFileFormat::AfterSave() {
  if (!HasSpecialPorts()) return;
  if (FGprsPortAdded) FSetupData->GetGprsPort().Remove();
  if (FIoModulePortAdded) FSetupData->GetIoModule().Remove();
}

}  // namespace qor
