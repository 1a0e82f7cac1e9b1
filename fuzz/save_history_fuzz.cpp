// Adds entries with arbitrary ids, times and kinds to a save history, as the file readers and
// saves do, and checks what the history promises: ids strictly ascending, no more than 21
// entries, the last id at least every id held, and each returned position naming the entry.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "model/save_history.h"

namespace {

using qor::TFileSaveHistoryData;
using qor::TFileSaveHistoryDataElem;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckInvariants(const TFileSaveHistoryData& history) {
  Check(history.Count() <= TFileSaveHistoryData::kCapacity);
  for (int i = 0; i < history.Count(); ++i) {
    const TFileSaveHistoryDataElem* entry = history.GetEntry(i);
    Check(entry != nullptr && entry->Id >= 0 && entry->Id <= history.GetLastId());
    if (i > 0) Check(history.GetEntry(i - 1)->Id < entry->Id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFileSaveHistoryData history;
  history.LocalTime = [] { return std::tm{}; };
  // Three bytes an operation: kind and flags, then a 16-bit id.
  for (size_t i = 0; i + 3 <= size; i += 3) {
    const uint8_t op = data[i];
    const int32_t id = static_cast<int16_t>(data[i + 1] | data[i + 2] << 8);
    history.FileKind = op % 9;
    int position;
    int32_t expectedId;
    if ((op & 0xC0) == 0xC0) {
      const int32_t before = history.GetLastId();
      position = history.AddSaveWithOrigin("T", op & 7, "SSH", nullptr, nullptr);
      expectedId = before + 1;
    } else {
      auto entry = std::make_unique<TFileSaveHistoryDataElem>();
      entry->Id = id;
      if (op & 0x10) entry->Time = "2020-01-01T00:00:00";
      if (op & 0x20) entry->FileKind = "bin";
      const int32_t before = history.GetLastId();
      position = history.AddEntry(std::move(entry));
      expectedId = id < 0 ? before + 1 : id;
    }
    const TFileSaveHistoryDataElem* added = history.GetEntry(position);
    Check(added != nullptr && added->Id == expectedId);
    CheckInvariants(history);
  }
  TFileSaveHistoryData copy;
  copy.Assign(history);
  CheckInvariants(copy);
  Check(copy.GetLastId() <= history.GetLastId());
  return 0;
}
