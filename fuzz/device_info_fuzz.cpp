// The identification listing is printed by the device: any text must load without a crash, and
// the derived values must be stable and consistent with the look-ups.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/device_info.h"
#include "foundation/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TLinuxDeviceInfo info;
  info.LoadFromLines(qor::SplitLines(text));
  for (int n = -1; n <= qor::TLinuxDeviceInfo::KeyCount; ++n) {
    const std::string value = info.GetValue(n);
    if (qor::Trim(value) != value) __builtin_trap();
    if (info.GetFlag(n) != (value == "1")) __builtin_trap();
    if (value.empty() && info.GetInt(n) != -1) __builtin_trap();
  }
  if (info.GetValue(6) != info.GetValue(9)) __builtin_trap();
  const std::string code = info.GetProductCode();
  if (!info.GetValue(5).empty() && code != info.GetValue(5)) __builtin_trap();
  if (code.empty() && info.IsQueryDone()) __builtin_trap();
  if (info.GetRamText().empty() != info.GetValue(11).empty()) __builtin_trap();
  info.GetFlashText();

  // Deriving again changes nothing.
  qor::TLinuxDeviceInfo again;
  again.LoadFromLines(info.Lines());
  if (again.Lines() != info.Lines()) __builtin_trap();
  return 0;
}
