/*
 * Records each save of a configuration as an entry in a short list kept in id order.
 * AddCurrentSave passes the history's own fields to AddSave, which turns program settings into a
 * TSaveOrigin; AddSaveWithOrigin then stamps the time, fills the entry and hands it to AddEntry.
 * AddEntry holds the list's rules: it limits the length, drops entries without a time and gives
 * out ids. Assign adds its copies through it as well, so a change to those rules reaches copied
 * histories too.
 */
#include "model/save_history.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "foundation/constants.h"
#include "foundation/device_info.h"
#include "foundation/settings.h"

namespace qor {

namespace {

// The device information value of the firmware version ("version").
constexpr int kDeviceInfoVersion = 3;

std::tm SystemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFileSaveHistoryDataElem

std::string TFileSaveHistoryDataElem::GetProgramBuild() const {
  size_t dot = ProgramVersion.rfind('.');
  // "1.2.345" gives "345", a version without a dot comes back whole, and one that ends in a dot
  // gives an empty text.
  return dot == std::string::npos ? ProgramVersion : ProgramVersion.substr(dot + 1);
}

bool TFileSaveHistoryDataElem::IsDeviceTransfer() const {
  return Medium == "COM" || Medium == "SSH";
}

// ---------------------------------------------------------------------------------------------
// TSaveOrigin

TSaveOrigin TSaveOrigin::FromSettings(const TSettings& Settings) {
  // Aggregate initialisation goes by position, so the order here must match the members of
  // TSaveOrigin.
  return {Settings.ProgramVersion, Settings.UserName, Settings.ComputerName};
}

TSaveOrigin TSaveOrigin::FromSystem() {
  TSaveOrigin origin;
  // getpwuid_r: the history must not disturb a caller's getpwuid result.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; 16384 bytes serve as the buffer then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A result of 0 with found still null means that the user id has no entry, so both are tested.
  // The name lies in buffer and is copied while that lives.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name) {
    origin.UserName = found->pw_name;
  }
  // One byte less than the array is offered, so the last zero remains as terminator even when the
  // host name is cut.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) origin.ComputerName = host;
  return origin;
}

// ---------------------------------------------------------------------------------------------
// TFileSaveHistoryData

TFileSaveHistoryData::TFileSaveHistoryData() : LocalTime(SystemLocalTime) {
  FEntries.reserve(kCapacity);
}

std::string TFileSaveHistoryData::FileKindText(int FileKind) {
  if (FileKind < 0 || FileKind >= static_cast<int>(FileKindSuffixes.size())) return {};
  return std::string(FileKindSuffixes[static_cast<size_t>(FileKind)]);
}

std::string TFileSaveHistoryData::FormatTime(const std::tm& Time) {
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 gives "2024-01".
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", Time.tm_year + 1900, Time.tm_mon + 1,
                     Time.tm_mday, Time.tm_hour, Time.tm_min, Time.tm_sec);
}

void TFileSaveHistoryData::ClearEntries() {
  FEntries.clear();
  FLastId = -1;
}

TFileSaveHistoryDataElem* TFileSaveHistoryData::GetEntry(int Index) const {
  return Index >= 0 && Index < Count() ? FEntries[static_cast<size_t>(Index)].get() : nullptr;
}

TFileSaveHistoryDataElem* TFileSaveHistoryData::GetLastEntry() const {
  return FEntries.empty() ? nullptr : FEntries.back().get();
}

void TFileSaveHistoryData::Assign(const TFileSaveHistoryData& Other) {
  if (&Other == this) return;
  ClearEntries();
  for (const auto& entry : Other.FEntries) {
    AddEntry(std::make_unique<TFileSaveHistoryDataElem>(*entry));
  }
}

// With MaxEntries at 20, a list of 21 shrinks to 20 before a new entry makes it 21 again. A
// negative id asks for the next free one; an id already set, as in Assign, is placed by binary
// search.
int TFileSaveHistoryData::AddEntry(std::unique_ptr<TFileSaveHistoryDataElem> Entry) {
  if (!Entry) return -1;
  // The oldest save stays: the one after it makes room.
  if (Count() > MaxEntries && Count() > 1) FEntries.erase(FEntries.begin() + 1);
  std::erase_if(FEntries, [](const auto& entry) { return entry->Time.empty(); });
  // A save whose kind has no text falls back to the history's own FileKind.
  if (Entry->FileKind.empty()) Entry->FileKind = FileKindText(FileKind);

  // FLastId is at least as high as each id held, so appending keeps the id order that lower_bound
  // below relies on.
  if (Entry->Id < 0) {
    Entry->Id = ++FLastId;
    FEntries.push_back(std::move(Entry));
    return Count() - 1;
  }
  auto at = std::lower_bound(FEntries.begin(), FEntries.end(), Entry->Id,
                             [](const auto& entry, int32_t id) { return entry->Id < id; });
  const int position = static_cast<int>(at - FEntries.begin());
  if (at != FEntries.end() && (*at)->Id == Entry->Id) {
    (*at)->Assign(*Entry);
  } else {
    FLastId = std::max(FLastId, Entry->Id);
    FEntries.insert(at, std::move(Entry));
  }
  return position;
}

int TFileSaveHistoryData::AddSave(std::string_view SaveTarget, int SaveFileKind,
                                  std::string_view SaveMedium, const TLinuxDeviceInfo* Device,
                                  const TSettings* ProgramSettings) {
  if (ProgramSettings == nullptr) {
    return AddSaveWithOrigin(SaveTarget, SaveFileKind, SaveMedium, Device, nullptr);
  }
  const TSaveOrigin origin = TSaveOrigin::FromSettings(*ProgramSettings);
  return AddSaveWithOrigin(SaveTarget, SaveFileKind, SaveMedium, Device, &origin);
}

int TFileSaveHistoryData::AddSaveWithOrigin(std::string_view SaveTarget, int SaveFileKind,
                                            std::string_view SaveMedium,
                                            const TLinuxDeviceInfo* Device,
                                            const TSaveOrigin* Origin) {
  auto entry = std::make_unique<TFileSaveHistoryDataElem>();
  // An emptied LocalTime falls back to the system clock, because calling an empty std::function
  // throws.
  entry->Time = FormatTime(LocalTime ? LocalTime() : SystemLocalTime());
  entry->Target = SaveTarget;
  entry->FileKind = FileKindText(SaveFileKind);
  entry->Medium = SaveMedium;
  if (Device != nullptr && Device->IsQueryDone()) {
    entry->Firmware = Device->GetValue(kDeviceInfoVersion);
    entry->OrderCode = Device->GetProductCode();
  }
  if (Origin != nullptr) {
    entry->ProgramVersion = Origin->ProgramVersion;
    entry->UserName = Origin->UserName;
    entry->ComputerName = Origin->ComputerName;
  }
  return AddEntry(std::move(entry));
}

int TFileSaveHistoryData::AddCurrentSave() {
  return AddSave(Target, FileKind, Medium, DeviceInfo, Settings);
}

}  // namespace qor
