// Zone rules and item texts come from configuration files, device images and dialogs: reading
// them must never crash, a valid rule must survive being rebuilt from its parts, and the list's
// local zone must always be one of its entries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/time_zone.h"

namespace {

bool SameParts(const qor::TPosixTimezoneString& a, const qor::TPosixTimezoneString& b) {
  return a.GetStdName() == b.GetStdName() && a.GetStdOffset() == b.GetStdOffset() &&
         a.GetDstName() == b.GetDstName() && a.GetDstOffset() == b.GetDstOffset() &&
         a.GetDstStartDate() == b.GetDstStartDate() && a.GetDstStartTime() == b.GetDstStartTime() &&
         a.GetDstEndDate() == b.GetDstEndDate() && a.GetDstEndTime() == b.GetDstEndTime();
}

void CheckLocalZone(const qor::TTimeZoneList& list) {
  const qor::TPosixTimezoneString* local = list.GetLocalZone();
  if (local == nullptr) return;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetZone(i) == local) {
      if (list.GetLocalItem() != list.GetZoneItem(i)) __builtin_trap();
      return;
    }
  }
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // First line: a rule; the rest: a description.
  size_t nl = input.find('\n');
  std::string_view rule = input.substr(0, nl);
  std::string_view description = nl == std::string_view::npos ? "" : input.substr(nl + 1);

  qor::TPosixTimezoneString zone;
  zone.SetRule(rule);
  zone.GetDeviceRule();
  if (qor::TPosixTimezoneString::IsValidRule(rule)) {
    qor::TPosixTimezoneString rebuilt = zone;
    rebuilt.SetStdName(rebuilt.GetStdName());
    if (!qor::TPosixTimezoneString::IsValidRule(rebuilt.GetRule())) __builtin_trap();
    qor::TPosixTimezoneString reread;
    reread.SetRule(rebuilt.GetRule());
    if (!SameParts(reread, zone) || reread.GetDeviceRule() != zone.GetDeviceRule()) {
      __builtin_trap();
    }
    if (zone.GetDeviceRule().find_first_of("#\r\n") != std::string::npos) __builtin_trap();

    // The stored item text gives back description and rule when the description holds none of
    // the characters the stored form uses ("#", line breaks, ",," before its end).
    size_t last = description.find_last_not_of(',');
    std::string_view inner =
        last == std::string_view::npos ? std::string_view() : description.substr(0, last + 1);
    if (description.find_first_of("#\r\n") == std::string_view::npos &&
        inner.find(",,") == std::string_view::npos) {
      zone.SetDescription(description);
      qor::TPosixTimezoneString back;
      if (!back.SetItemText('#', zone.GetItemText('#'))) __builtin_trap();
      if (back.GetDescription() != zone.GetDescription() || back.GetRule() != zone.GetRule()) {
        __builtin_trap();
      }
    }
  }

  zone.SetItemText('#', input);
  zone.SetLines(input);
  zone.SetDstOffset(description);
  zone.SetStdOffset(rule);
  zone.GetDeviceRule();

  qor::TTimeZoneList list;
  list.LoadItem(input);
  CheckLocalZone(list);
  list.SetLocalItem(input);
  CheckLocalZone(list);
  list.AddItem(input);
  list.UpdateZone(rule, zone);
  CheckLocalZone(list);
  list.SetLocalRule(description);
  list.ResolveRule(rule);
  list.FindRule(description);
  list.Delete(list.IndexOfZone("localtime"));
  CheckLocalZone(list);
  list.SetLocalItem(input);
  CheckLocalZone(list);
  return 0;
}
