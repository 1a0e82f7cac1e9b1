// Reads arbitrary bytes as the file the external formula editor hands back, and checks the
// editor's round trip: what was read, written for the editor and read back, writes the same
// file again; only the formula objects are taken. The first byte picks the product
// (csv_fuzz_support.h).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "core/core_init.h"
#include "csv_fuzz_support.h"
#include "formats/csv_format.h"
#include "foundation/text_utils.h"
#include "model/setup_data.h"

namespace {

using qor::fuzz::Check;

qor::TCSVFormat::TLines WriteForEditor(qor::TCSVFormat& Format) {
  qor::TCSVFormat::TLines lines;
  Check(Format.WriteForFormulaTool(lines));
  return lines;
}

}  // namespace

// The core starts once, before the first input, as in the program.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TKXSetupData config;
  qor::fuzz::MakeConfig(config, qor::fuzz::TakeProduct(text));
  qor::TCSVFormat format;
  format.SetSetupData(&config);
  format.SetNowSource([] { return std::tm{}; });
  format.SetProgramVersionText("1.0.0.0");
  int errors = 0;
  qor::fuzz::CountErrors(format, errors);

  qor::TCSVFormat::TLines lines = qor::SplitLines(text);
  const int portsBefore = config.GetPrtCount();
  const int devicesBefore = config.GetDevCount();
  if (!format.ReadFormulasFromLines(lines)) Check(errors > 0);
  qor::fuzz::CheckLimits(config);
  // Only the formula objects are taken from the editor's file.
  Check(config.GetPrtCount() == portsBefore && config.GetDevCount() == devicesBefore);

  // The first trip may add the history entry of the header (a read into a configuration
  // without history does); from then on the editor's file is a fixed point.
  qor::TCSVFormat::TLines lines2 = WriteForEditor(format);
  Check(format.ReadFormulasFromLines(lines2));
  const qor::TCSVFormat::TLines once = WriteForEditor(format);
  qor::TCSVFormat::TLines again = once;
  Check(format.ReadFormulasFromLines(again));
  Check(WriteForEditor(format) == once);
  return 0;
}
