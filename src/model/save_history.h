#pragma once

// The short history of the saves made of a configuration: when, to what target, in which file
// kind, over which medium, by which program, user and computer, for which device.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/constants.h"

namespace qor {

class TLinuxDeviceInfo;
class TSettings;

class TFileSaveHistoryDataElem {
 public:
  // Id -1: not yet added.
  TFileSaveHistoryDataElem() = default;
  TFileSaveHistoryDataElem(const TFileSaveHistoryDataElem&) = default;
  TFileSaveHistoryDataElem& operator=(const TFileSaveHistoryDataElem&) = default;

  void Assign(const TFileSaveHistoryDataElem& Source) { *this = Source; }
  // The last dot-separated part of the program version; empty when the version is empty.
  std::string GetProgramBuild() const;
  // Saved to a device: the medium is "COM" or "SSH".
  bool IsDeviceTransfer() const;

  int32_t Id = -1;
  std::string Target;
  // "csv", "bin", "tar.xz", "xml" or empty.
  std::string FileKind;
  std::string Medium;
  // Dot-separated, the last part being the build number.
  std::string ProgramVersion;
  std::string Firmware;
  std::string OrderCode;
  // Local time of the save, "yyyy-mm-ddThh:nn:ss".
  std::string Time;
  std::string UserName;
  std::string ComputerName;
};

// What a save records about the program and the machine it ran on.
struct TSaveOrigin {
  std::string ProgramVersion;
  std::string UserName;
  std::string ComputerName;

  static TSaveOrigin FromSettings(const TSettings& Settings);
  // The login name and host name of this process; the version is left empty.
  static TSaveOrigin FromSystem();
};

class TFileSaveHistoryData {
 public:
  static constexpr int kCapacity = 21;

  // Local time now, as localtime_r gives it.
  using TLocalTimeSource = std::function<std::tm()>;

  TFileSaveHistoryData();
  TFileSaveHistoryData(const TFileSaveHistoryData&) = delete;
  TFileSaveHistoryData& operator=(const TFileSaveHistoryData&) = delete;

  // The text of a file kind: 1, 5 and 7 "csv", 2 "bin", 3 "tar.xz", 6 "xml", any other empty.
  static std::string FileKindText(int FileKind);
  // "yyyy-mm-ddThh:nn:ss", whatever the process locale.
  static std::string FormatTime(const std::tm& Time);

  // Frees all entries; the last id becomes -1.
  void ClearEntries();
  int Count() const { return static_cast<int>(FEntries.size()); }
  // None for an index outside the history.
  TFileSaveHistoryDataElem* GetEntry(int Index) const;
  TFileSaveHistoryDataElem* GetLastEntry() const;
  // Clears, then adds a copy of each of Other's entries.
  void Assign(const TFileSaveHistoryData& Other);

  // Adds an entry and returns its position (-1 for none). An entry whose id is already held updates
  // that entry and is then freed; any other is kept (in id order).
  int AddEntry(std::unique_ptr<TFileSaveHistoryDataElem> Entry);
  // An entry for a save made now. The device's firmware and order code are taken when its query
  // is done; the program version, user and computer names when ProgramSettings is given.
  int AddSave(std::string_view SaveTarget, int SaveFileKind, std::string_view SaveMedium,
              const TLinuxDeviceInfo* Device, const TSettings* ProgramSettings);
  // The same with the program version and names given directly (none: left empty).
  int AddSaveWithOrigin(std::string_view SaveTarget, int SaveFileKind, std::string_view SaveMedium,
                        const TLinuxDeviceInfo* Device, const TSaveOrigin* Origin);
  // AddSave with the history's own target, file kind, medium, device information and settings.
  int AddCurrentSave();

  int32_t GetLastId() const { return FLastId; }

  // Entries kept before a new one is added; the first entry always stays.
  int32_t MaxEntries = 20;
  // Of the save being made: "COM", "SSH", or empty for a file.
  std::string Medium;
  std::string Target;
  // The program settings and the device information; not owned.
  const TSettings* Settings = nullptr;
  // Of the save being made, numbered as the file formats number them.
  uint8_t FileKind = cFileKindNone;
  const TLinuxDeviceInfo* DeviceInfo = nullptr;
  // Where AddSave takes the time from; the system clock unless a test sets another.
  TLocalTimeSource LocalTime;

 private:
  int32_t FLastId = -1;
  std::vector<std::unique_ptr<TFileSaveHistoryDataElem>> FEntries;
};

}  // namespace qor
