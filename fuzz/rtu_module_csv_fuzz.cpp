// Reads arbitrary bytes as an RTU module editor file into the data of a module kind that the
// first byte picks: a refused file leaves the data as it was, a read one keeps every table's
// shape, and what is written of it is always the whole file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_init.h"
#include "formats/rtu_module_csv.h"
#include "foundation/read_error.h"
#include "foundation/text_utils.h"
#include "fuzz_check.h"

namespace {

using qor::fuzz::Check;

constexpr qor::TRTUModuleKind kKinds[] = {qor::rmkDI, qor::rmkAI, qor::rmkDO, qor::rmkCombi};

std::vector<std::string> Lines(const qor::TRTUModuleData& Data) {
  return qor::BuildRTUModuleLines(Data);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TRTUModuleData module;
  if (!text.empty()) {
    module.Selected = kKinds[static_cast<unsigned char>(text.front()) % 4];
    text.remove_prefix(1);
  }
  module.Configure();
  const std::vector<std::string> before = Lines(module);
  const char decimal = size % 2 == 0 ? '.' : ',';
  bool read = false;
  try {
    read = qor::ReadRTUModuleLines(qor::SplitLines(text), module, decimal);
  } catch (const qor::EReadError& e) {
    Check(*e.what() != 0);
  }
  if (!read) Check(Lines(module) == before);
  for (int t = 0; t < qor::cRTUTableCount; ++t) {
    const auto& info = qor::RTUTableInfo(static_cast<qor::TRTUTable>(t));
    for (const auto& row : module.Rows[static_cast<size_t>(t)]) {
      Check(row.size() == info.Columns.size());
    }
  }
  Check(module.DIMarks.size() == module.Rows[qor::rtDigitalInputs].size());
  Check(Lines(module).size() == 83);
  return 0;
}
