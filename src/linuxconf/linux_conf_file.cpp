/*
 * Fills device text files from templates or host folders, holds them as lines for the settings
 * groups to change, and writes them back to the host. A template is looked up by device family,
 * then under "KXP", and the file's placeholders are replaced in the result. Lists hold plain
 * pointers to files owned elsewhere, so a dying file takes itself out of its list, and a dying
 * list clears the back pointer of files that still name it. A group owns both its files and its
 * list and frees the files first. The template provider is one process-wide setting without a
 * lock.
 */
#include "linuxconf/linux_conf_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/read_error.h"
#include "foundation/resources.h"
#include "foundation/text_utils.h"
#include "linuxconf/script_text.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// The static lives inside the function so that it is built on first use, whatever order the
// program's other statics are initialized in.
TTemplateProvider& Provider() {
  static TTemplateProvider provider;
  return provider;
}

void LoadTemplateLines(std::string_view Name, std::string_view Type, TLines& Lines) {
  if (Name.empty()) return;
  if (const TTemplateProvider& provider = Provider()) {
    // An installed provider answers alone: a name it refuses gives no lines and does not fall
    // through to the compiled-in resource. Clearing drops anything it filled in before refusing.
    if (!provider(Name, Type, Lines)) Lines.clear();
    return;
  }
  LoadResourceLines(Name, Type, Lines);
}

// Knows "/" only, which suits paths from HostPathBelow. Both "b.txt" and "/b.txt" give an empty
// folder, and SaveToFile then creates none.
std::string FolderOf(const std::string& Name) {
  size_t slash = Name.rfind('/');
  return slash == std::string::npos ? std::string() : Name.substr(0, slash);
}

}  // namespace

TTemplateProvider SetTemplateProvider(TTemplateProvider NewProvider) {
  return std::exchange(Provider(), std::move(NewProvider));
}

std::string_view TemplateTypeOf(int ProductType) {
  switch (ProductType) {
    case 1:
      return "KXF";
    case 2:
    case 7:
      return "KXH";
    case 3:
    case 4:
      return "QJN";
    default:
      return "KXP";
  }
}

std::string HostPathBelow(const std::string& Folder, std::string_view DevicePath) {
  std::string path = Folder;
  for (char c : DevicePath) path += c == '\\' ? '/' : c;
  return path;
}

// ---------------------------------------------------------------------------------------------

std::string_view TLinuxConfGeneral::TypeFor(int ProductType) const {
  // Without a configuration the type stays 8, which TemplateTypeOf maps to "KXP".
  if (ProductType == kConfigurationProductType && FConfiguration != nullptr) {
    ProductType = FConfiguration->GetProductType();
  }
  return TemplateTypeOf(ProductType);
}

void TLinuxConfGeneral::LoadTemplate(std::string_view Name, TLines& Lines, int ProductType) const {
  Lines.clear();
  try {
    LoadTemplateLines(Name, TypeFor(ProductType), Lines);
    // An empty family template counts as a missing one, so it too is replaced by the "KXP" text.
    if (Lines.empty()) LoadTemplateLines(Name, "KXP", Lines);
  } catch (...) {
    // A load that threw may have left some lines; callers get the same empty list as for a
    // template that does not exist.
    Lines.clear();
  }
}

void TLinuxConfGeneral::GetTemplateText(std::string_view Name, int ProductType,
                                        std::string& Text) const {
  TLines lines;
  LoadTemplate(Name, lines, ProductType);
  Text = TextOfLines(lines);
}

TLinuxConfFile* TLinuxConfGeneral::ResetFile(TLinuxConfFile* File) const {
  File->ReloadTemplate();
  return File;
}

// ---------------------------------------------------------------------------------------------

TLinuxConfFile::TLinuxConfFile(std::string_view Path, std::string_view TemplateName)
    : FPath(Path), FTemplateName(TemplateName) {}

TLinuxConfFile::~TLinuxConfFile() {
  // Leaving the list comes before the handler, so a handler that walks the list no longer meets
  // this file. The handler's exceptions are swallowed because one escaping a destructor ends the
  // program.
  if (FFileList != nullptr) FFileList->Remove(this);
  if (FOnDestroy) {
    try {
      FOnDestroy(this);
    } catch (...) {
    }
  }
}

std::string TLinuxConfFile::GetText() const {
  return TextOfLines(FLines);
}

void TLinuxConfFile::SetText(std::string_view Text) {
  FLines = SplitLines(Text);
  FModified = true;
}

void TLinuxConfFile::AssignLines(const TLines& Lines) {
  if (&Lines != &FLines) FLines = Lines;
  FModified = true;
}

void TLinuxConfFile::ChangeFileName(std::string_view Name) {
  size_t slash = FPath.rfind('\\');
  // The backslash is kept with the folder: "etc\ntp.conf" and "hosts" give "etc\hosts". A path
  // without a backslash is replaced whole.
  FPath =
      (slash == std::string::npos ? std::string() : FPath.substr(0, slash + 1)) + std::string(Name);
}

std::string TLinuxConfFile::GetFileName() const {
  size_t slash = FPath.rfind('\\');
  return slash == std::string::npos ? FPath : FPath.substr(slash + 1);
}

std::string TLinuxConfFile::GetDevicePath() const {
  return HostPathBelow("/", FPath);
}

void TLinuxConfFile::SetPlaceholder(std::string_view Name, std::string_view Value) {
  for (auto& entry : FPlaceholders) {
    if (entry.first == Name) {
      entry.second = Value;
      return;
    }
  }
  FPlaceholders.emplace_back(Name, Value);
}

void TLinuxConfFile::ApplyPlaceholders() {
  // Names are handled in the order they were first set, so a later one also replaces text that an
  // earlier value brought in.
  for (const auto& [name, value] : FPlaceholders) {
    // An empty name would be found in every line.
    if (name.empty()) continue;
    for (auto& line : FLines) {
      if (line.find(name) != std::string::npos) line = ReplaceAll(line, name, value);
    }
  }
}

void TLinuxConfFile::SetLineBreak(int Kind, bool Apply) {
  if (Apply && (Kind == kLineBreakLF || Kind == kLineBreakCRLF)) FLineBreak = Kind;
}

bool TLinuxConfFile::IsLineBreak(int Kind) const {
  return Kind == FLineBreak;
}

bool TLinuxConfFile::LoadFromFile(const std::string& LocalName) {
  // Cleared before the read, so a file that is missing also leaves no old lines behind. The
  // modified flag is left as it was.
  FLines.clear();
  TFileReadResult file = ReadRegularFile(LocalName, FMaxFileSize);
  // These two outcomes return false so that LoadFromDirectory can try the next path; other
  // failures throw and end its search.
  if (file.Status == TFileReadResult::frMissing || file.Status == TFileReadResult::frNotRegular) {
    return false;
  }
  if (!file.Ok()) throw EReadError(ReadErrorOf(file));
  const std::string& text = file.Text;
  const auto tooManyLines = [&] {
    FLines.clear();
    return EReadError(TReadErrorKind::TooLarge,
                      fmt::format("The file \"{}\" has more than {} lines, the most it may have",
                                  LocalName, FMaxLines));
  };
  if (FLineBreak == kLineBreakLF) {
    // Split at LF alone; a CR anywhere in a line is dropped.
    size_t start = 0;
    // "a\r\n\r\nb" gives "a", "" and "b". A final LF adds no empty line, and a last line without
    // LF sets start past the end, which stops the loop.
    while (start < text.size()) {
      // Tested before the line is added, so a text of exactly FMaxLines lines is accepted.
      if (FLines.size() == FMaxLines) throw tooManyLines();
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      FLines.push_back(std::move(line));
      start = end + 1;
    }
  } else {
    std::vector<std::string_view> lines;
    if (!SplitLineViews(text, FMaxLines, lines)) throw tooManyLines();
    // The views point into file.Text, so the lines are copied while the read result still exists.
    FLines.assign(lines.begin(), lines.end());
  }
  return true;
}

bool TLinuxConfFile::LoadFromDirectory(const std::string& Folder) {
  // The file's own path wins over the alternates, which are tried in the order they were added.
  // When none exists, the lines end up empty.
  if (LoadFromFile(HostPathBelow(Folder, FPath))) return true;
  for (const auto& alternate : FAlternatePaths) {
    if (LoadFromFile(HostPathBelow(Folder, alternate))) return true;
  }
  return false;
}

bool TLinuxConfFile::SaveToFile(const std::string& LocalName) const {
  // Returning here leaves an existing host file of that name untouched, neither emptied nor
  // deleted.
  if (FLines.empty()) return false;
  std::string folder = FolderOf(LocalName);
  if (!folder.empty() && !ForceFolder(folder)) {
    throw EWriteError("Cannot create folder " + folder + ": " + std::strerror(errno));
  }
  const char* lineBreak = FLineBreak == kLineBreakCRLF ? "\r\n" : "\n";
  std::string why;
  if (!WriteFileAtomically(LocalName, TextOfLines(FLines, lineBreak), true, &why)) {
    throw EWriteError(why);
  }
  return true;
}

bool TLinuxConfFile::SaveToDirectory(const std::string& Folder) const {
  return SaveToFile(HostPathBelow(Folder, FPath));
}

void TLinuxConfFile::ReloadTemplate(std::string_view Name) {
  // A Name given here serves this load only; FTemplateName is unchanged, so the next plain reload
  // returns to the file's own template.
  LoadTemplate(Name.empty() ? std::string_view(FTemplateName) : Name, FLines,
               kConfigurationProductType);
  ApplyPlaceholders();
  FModified = true;
}

// ---------------------------------------------------------------------------------------------

TLinuxConfFileList::~TLinuxConfFileList() {
  for (TLinuxConfFile* file : FItems) {
    // RemoveEntry changes only the mirror's items, not the file's holder, and FItems stays
    // unchanged while it is walked.
    if (FMirror != nullptr) FMirror->RemoveEntry(file);
    // A file appended to another list since then names that one as its holder and must keep it.
    if (file->GetFileList() == this) file->SetOwnerList(nullptr);
  }
}

// The caller must keep the returned pointer: destroying the file also takes it out of this list.
std::unique_ptr<TLinuxConfFile> TLinuxConfFileList::Add(std::string_view Path,
                                                        std::string_view TemplateName,
                                                        TKXSetupCData* Configuration) {
  auto file = std::make_unique<TLinuxConfFile>(Path, TemplateName);
  file->SetConfiguration(Configuration);
  Append(file.get());
  return file;
}

void TLinuxConfFileList::Append(TLinuxConfFile* File) {
  AppendEntry(File);
  File->SetOwnerList(this);
}

void TLinuxConfFileList::Remove(TLinuxConfFile* File) {
  RemoveEntry(File);
  if (File->GetFileList() == this) File->SetOwnerList(nullptr);
}

void TLinuxConfFileList::AppendEntry(TLinuxConfFile* File) {
  FItems.push_back(File);
  // The mirror gets the entry without becoming the holder, so the file's destructor still goes to
  // this list, which passes the removal on.
  if (FMirror != nullptr) FMirror->AppendEntry(File);
}

void TLinuxConfFileList::RemoveEntry(TLinuxConfFile* File) {
  auto it = std::find(FItems.begin(), FItems.end(), File);
  // A file not held here stops before the mirror, which may have the same file from elsewhere.
  if (it == FItems.end()) return;
  FItems.erase(it);
  if (FMirror != nullptr) FMirror->RemoveEntry(File);
}

TLinuxConfFile* TLinuxConfFileList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(Index)];
}

int TLinuxConfFileList::IndexOf(const TLinuxConfFile* File) const {
  auto it = std::find(FItems.begin(), FItems.end(), File);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TLinuxConfFileList::ReloadAll() {
  // A copy: a reload never changes the list, but the list must not be walked while it might.
  std::vector<TLinuxConfFile*> files = FItems;
  for (TLinuxConfFile* file : files) file->ReloadTemplate();
}

// ---------------------------------------------------------------------------------------------

TLinuxConfGeneralMain::TLinuxConfGeneralMain() : FOwnList(std::make_unique<TLinuxConfFileList>()) {
  FFileList = FOwnList.get();
}

TLinuxConfGeneralMain::~TLinuxConfGeneralMain() {
  // Each file's destructor calls into the list that holds it, so the files have to go while
  // FOwnList still exists.
  ClearObjectList(FOwnedFiles);
  FOwnList.reset();
  FFileList = nullptr;
}

TLinuxConfFile* TLinuxConfGeneralMain::AddFile(std::string_view Path,
                                               std::string_view TemplateName) {
  auto file = std::make_unique<TLinuxConfFile>(Path, TemplateName);
  file->SetConfiguration(FConfiguration);
  // The list gets the plain pointer and FOwnedFiles the ownership. The file itself does not move
  // when that vector grows, so the returned pointer stays good until FreeFile or the group's end.
  FOwnList->Append(file.get());
  FOwnedFiles.push_back(std::move(file));
  return FOwnedFiles.back().get();
}

void TLinuxConfGeneralMain::FreeFile(TLinuxConfFile* File) {
  auto it = std::find_if(FOwnedFiles.begin(), FOwnedFiles.end(),
                         [File](const auto& owned) { return owned.get() == File; });
  if (it == FOwnedFiles.end()) return;
  // Out of the list before it goes, so its destroy handler finds the group whole.
  std::unique_ptr<TLinuxConfFile> file = std::move(*it);
  FOwnedFiles.erase(it);
}

void TLinuxConfGeneralMain::SetConfiguration(TKXSetupCData* Configuration) {
  FConfiguration = Configuration;
  // Lines already loaded stay as they are; a different device family shows only at the next
  // ReloadTemplate.
  for (TLinuxConfFile* file : FOwnList->Items()) file->SetConfiguration(Configuration);
}

}  // namespace qor
