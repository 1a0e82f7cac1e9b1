// The "ip address add" lines of a device's network scripts give the address of every interface
// (by its label, else its device) that the default-route choice looks networks up in. Scripts
// come from device snapshots and hand edits: any text is read, every interface it names has one
// entry holding the address of its last line, and a look-up answers an index of the list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text_utils.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/name_values.h"
#include "linuxconf/script_text.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The entries the lines should give, in the order their names first appear; letter case does not
// tell names apart. False when a name holds "=", which no name=value list can hold as a name.
bool Expected(const qor::TLines& Lines, qor::TLines& Map) {
  qor::TLines pairs;
  for (const auto& line : Lines) {
    qor::ParseIpCommand(line, pairs);
    if (pairs.empty() || pairs.front() != "address=add") continue;
    std::string key = qor::GetValue(pairs, "label");
    if (key.empty()) key = qor::GetValue(pairs, "dev");
    const std::string local = qor::GetValue(pairs, "local");
    if (key.empty() || local.empty()) continue;
    if (key.find('=') != std::string::npos) return false;
    bool found = false;
    for (auto& entry : Map) {
      if (qor::SameText(qor::NameOfLine(entry), key)) {
        entry = key + "=" + local;
        found = true;
      }
    }
    if (!found) Map.push_back(key + "=" + local);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qor::TLines lines = qor::SplitLines(text);
  qor::TLines map = {"stale=1.2.3.4/8"};
  qor::TLinuxConf::ParseAddressLines(lines, map);

  qor::TLines expected;
  if (Expected(lines, expected)) Check(map == expected);

  for (const auto& entry : map) {
    std::string_view value = qor::ValueOfLine(entry);
    const int index = qor::TLinuxConf::FindNetworkIndex(value.substr(0, value.find('/')), map);
    Check(index >= -1 && index < static_cast<int>(map.size()));
  }
  return 0;
}
