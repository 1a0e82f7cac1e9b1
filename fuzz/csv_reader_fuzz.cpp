// Reads arbitrary bytes as a CSV configuration file, as a file read, an import and the on-board
// I/O lines of a device image, and checks what the reader promises: the limits hold, the header
// decides the answer, and every problem is a message rather than a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/csv_format.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/setup_data.h"

namespace {

using qor::TCSVFormat;
using qor::TKXSetupData;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckLimits(const TKXSetupData& config) {
  Check(config.GetPrtCount() <= config.GetPortLimit());
  Check(config.GetDevCount() <= config.GetDeviceLimit());
  Check(config.GetFrmObjCount() <= config.GetFormulaObjectLimit());
  config.Devices().ForEach(
      [&](const qor::Device* dev) { Check(dev->GetObjectCount() <= config.GetObjectLimit()); });
}

void ReadAs(const char* product, std::string_view text) {
  TKXSetupData config;
  config.GetProductSettings().SetProductCode(product);
  config.Clear();
  TCSVFormat format;
  format.SetSetupData(&config);
  int errors = 0;
  format.SetOnMessage(
      [&errors](qor::TFileFormat*, int code, const std::string& message, const std::string&, int&) {
        Check(code >= qor::cFormatMsgError && code <= qor::cFormatMsgReadStart);
        if (code == qor::cFormatMsgError) {
          Check(!message.empty());
          ++errors;
        }
      });

  TCSVFormat::TLines lines = qor::SplitLines(text);
  const bool read = format.ReadFromLines(lines);
  // A refused header is always told; no question handler means the newer version is read.
  if (!read) Check(errors > 0);
  CheckLimits(config);

  lines = qor::SplitLines(text);
  format.ImportFromLines(lines);
  CheckLimits(config);

  lines = qor::SplitLines(text);
  format.ReadKXPIOFromLines(lines, ',');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A product of each family: QJ filters and modem, time zones and port groups, KXP I/O.
  ReadAs("KXD", text);
  ReadAs("KXF", text);
  ReadAs("KXQ", text);
  return 0;
}
