#pragma once

// The device's Linux settings are a set of text files. A TLinuxConfFile is one of them: its
// device-relative path (backslashes, no leading separator), the template it starts from, its
// lines and how it is read and written on this computer. The template bases choose the
// template text of the configuration's device family.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linuxconf/name_values.h"

namespace qor {

class TKXSetupCData;
class TLinuxConfFile;
class TLinuxConfFileList;

// ---------------------------------------------------------------------------------------------
// Templates

// Fills Lines with the template Name of the resource type (device family) Type; false when
// there is none. Tests replace it; an empty provider restores the compiled-in templates.
// Returns the provider it replaces.
using TTemplateProvider =
    std::function<bool(std::string_view Name, std::string_view Type, TLines& Lines)>;
TTemplateProvider SetTemplateProvider(TTemplateProvider Provider);

// The template resource type of a product type: "KXF" (1), "KXH" (2, 7), "QJN" (3, 4), else
// "KXP", the complete set.
std::string_view TemplateTypeOf(int ProductType);

// Product type 8 stands for the configuration's own product type.
constexpr int kConfigurationProductType = 8;

class TLinuxConfGeneral {
 public:
  TLinuxConfGeneral() = default;
  TLinuxConfGeneral(const TLinuxConfGeneral&) = delete;
  TLinuxConfGeneral& operator=(const TLinuxConfGeneral&) = delete;
  virtual ~TLinuxConfGeneral() = default;

  TKXSetupCData* GetConfiguration() const { return FConfiguration; }
  TLinuxConfFileList* GetFileList() const { return FFileList; }

  // The template of the family, else of "KXP"; empty when neither has it. Never raises. The
  // text's lines each end in CR LF.
  void GetTemplateText(std::string_view Name, int ProductType, std::string& Text) const;
  // The same into a line list, which is cleared first.
  void LoadTemplate(std::string_view Name, TLines& Lines, int ProductType) const;
  // Gives the file its own template text; returns it.
  TLinuxConfFile* ResetFile(TLinuxConfFile* File) const;

 protected:
  TKXSetupCData* FConfiguration = nullptr;
  TLinuxConfFileList* FFileList = nullptr;

 private:
  std::string_view TypeFor(int ProductType) const;
};

// Base of the file itself: its file list is the list that holds it.
class TLinuxConfGeneralFile : public TLinuxConfGeneral {
 public:
  void SetOwnerList(TLinuxConfFileList* List) { FFileList = List; }
  void SetConfiguration(TKXSetupCData* Configuration) { FConfiguration = Configuration; }
};

// ---------------------------------------------------------------------------------------------
// One device file

class TLinuxConfFile : public TLinuxConfGeneralFile {
 public:
  // Generation modes.
  static constexpr uint8_t kModeManual = 0;
  static constexpr uint8_t kModeDefault = 1;
  static constexpr uint8_t kModeAutomatic = 2;
  static constexpr uint8_t kModeOff = 3;
  // Line breaks of files on this computer.
  static constexpr int kLineBreakLF = 0;
  static constexpr int kLineBreakCRLF = 1;

  using TDestroyHandler = std::function<void(TLinuxConfFile*)>;

  TLinuxConfFile(std::string_view Path, std::string_view TemplateName);
  // Leaves its holding list (and that list's mirror), then tells the destroy handler.
  ~TLinuxConfFile() override;

  const std::string& GetPath() const { return FPath; }
  void SetPath(std::string_view Path) { FPath = Path; }
  const std::string& GetTemplateName() const { return FTemplateName; }
  void SetTemplateName(std::string_view Name) { FTemplateName = Name; }

  // The lines; code that changes them through this reference sets the flag itself when it
  // matters.
  TLines& Lines() { return FLines; }
  const TLines& Lines() const { return FLines; }
  // Each line followed by CR LF.
  std::string GetText() const;
  void SetText(std::string_view Text);
  void AssignLines(const TLines& Lines);

  bool IsModified() const { return FModified; }
  void SetModified(bool Modified) { FModified = Modified; }
  uint8_t GetMode() const { return FMode; }
  void SetMode(uint8_t Mode) { FMode = Mode; }
  void SetOnDestroy(TDestroyHandler Handler) { FOnDestroy = std::move(Handler); }

  // The path's folder part (up to its last backslash) followed by Name.
  void ChangeFileName(std::string_view Name);
  std::string GetFileName() const;
  // "/" and the path with slashes: etc\ntp.conf is /etc/ntp.conf.
  std::string GetDevicePath() const;

  void AddAlternatePath(std::string_view Path) { FAlternatePaths.emplace_back(Path); }
  const TLines& GetAlternatePaths() const { return FAlternatePaths; }

  // Name is replaced by Value in every line after each template load; a known name takes the
  // new value in its place.
  void SetPlaceholder(std::string_view Name, std::string_view Value);
  const std::vector<std::pair<std::string, std::string>>& GetPlaceholders() const {
    return FPlaceholders;
  }
  void ApplyPlaceholders();

  // Kind 0 LF, 1 CR LF; other kinds, or Apply false, change nothing.
  void SetLineBreak(int Kind, bool Apply);
  bool IsLineBreak(int Kind) const;

  // A device file is a small text file; a host file larger than this is refused.
  static constexpr std::uint64_t kMaxDeviceFileSize = 16u << 20;
  // The bounds of LoadFromFile: a configuration text carried among the device files takes the
  // bounds of its own format.
  void SetReadLimits(std::uint64_t MaxBytes, size_t MaxLines) {
    FMaxFileSize = MaxBytes;
    FMaxLines = MaxLines;
  }

  // Host files. The folder is prefixed unchanged: pass it with a trailing "/". The device path
  // becomes a host path below it with "/" as separator. A file beyond the read bounds raises
  // EReadError, as one that cannot be read; a file that cannot be written EWriteError.
  bool LoadFromFile(const std::string& LocalName);
  bool LoadFromDirectory(const std::string& Folder);
  // An empty file is never written (false). The folder is created with its parents.
  bool SaveToFile(const std::string& LocalName) const;
  bool SaveToDirectory(const std::string& Folder) const;

  // The template Name (the file's own when empty) of the configuration's family; sets the flag.
  void ReloadTemplate(std::string_view Name = {});

 private:
  std::string FPath;
  std::string FTemplateName;
  TLines FLines;
  bool FModified = false;
  uint8_t FMode = kModeManual;
  TLines FAlternatePaths;
  std::vector<std::pair<std::string, std::string>> FPlaceholders;
  int FLineBreak = kLineBreakLF;
  std::uint64_t FMaxFileSize = kMaxDeviceFileSize;
  size_t FMaxLines = SIZE_MAX;
  TDestroyHandler FOnDestroy;
};

// Host path of a device-relative path below Folder: backslashes become "/".
std::string HostPathBelow(const std::string& Folder, std::string_view DevicePath);

// ---------------------------------------------------------------------------------------------
// Lists of files

// Holds files it does not own. With a mirror, every file added is appended to the mirror too,
// and every file removed is removed from it.
class TLinuxConfFileList {
 public:
  explicit TLinuxConfFileList(TLinuxConfFileList* Mirror = nullptr) : FMirror(Mirror) {}
  TLinuxConfFileList(const TLinuxConfFileList&) = delete;
  TLinuxConfFileList& operator=(const TLinuxConfFileList&) = delete;
  // Files still held forget the list; a mirror loses them.
  ~TLinuxConfFileList();

  // Given at construction only: files already added must be in the mirror too.
  TLinuxConfFileList* GetMirrorList() const { return FMirror; }

  // Creates a file held by this list, with the configuration; the caller owns it.
  std::unique_ptr<TLinuxConfFile> Add(std::string_view Path, std::string_view TemplateName,
                                      TKXSetupCData* Configuration);
  // Appends a file and makes this list its holder.
  void Append(TLinuxConfFile* File);
  // Takes the file out of this list and the mirror; the file forgets a list that held it.
  void Remove(TLinuxConfFile* File);

  int Count() const { return static_cast<int>(FItems.size()); }
  // Nothing outside the list.
  TLinuxConfFile* GetItem(int Index) const;
  int IndexOf(const TLinuxConfFile* File) const;
  const std::vector<TLinuxConfFile*>& Items() const { return FItems; }

  // Every file reloads its own template, in list order.
  void ReloadAll();

 private:
  void AppendEntry(TLinuxConfFile* File);
  void RemoveEntry(TLinuxConfFile* File);

  std::vector<TLinuxConfFile*> FItems;
  TLinuxConfFileList* FMirror = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Base of every settings group that owns device files

class TLinuxConfGeneralMain : public TLinuxConfGeneral {
 public:
  TLinuxConfGeneralMain();
  // The group's files go first (they leave the list and its mirror), then the list.
  ~TLinuxConfGeneralMain() override;

  // A new file of the group, held by its list, with the group's configuration.
  TLinuxConfFile* AddFile(std::string_view Path, std::string_view TemplateName);
  // Frees a file that AddFile made.
  void FreeFile(TLinuxConfFile* File);
  // Stores the configuration and hands it to every file in the group's list.
  void SetConfiguration(TKXSetupCData* Configuration);

 private:
  std::vector<std::unique_ptr<TLinuxConfFile>> FOwnedFiles;
  std::unique_ptr<TLinuxConfFileList> FOwnList;
};

}  // namespace qor
