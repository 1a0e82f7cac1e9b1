// Reads arbitrary bytes as the header of a CSV configuration, as the file dialogs do to show
// which product a file is for: from lines in memory and through a file, which must agree, and a
// refused header is always told.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/core_init.h"
#include "csv_fuzz_support.h"
#include "formats/csv_format.h"
#include "foundation/text_utils.h"
#include "fuzz_folder.h"
#include "model/setup_data.h"

namespace {

using qor::fuzz::Check;

const std::string& Folder() {
  return qor::fuzz::TempFolder("qorcsvinfofuzz");
}

struct TInfo {
  bool Read = false;
  int Version = 0;
  std::string Product;
  std::string Date;
  std::string ProgramVersion;
  bool operator==(const TInfo&) const = default;
};

TInfo InfoOf(qor::TCSVFormat& Format, bool Read) {
  return {Read, Format.GetFileVersion(), Format.GetFileProductSettings().GetProductCode(),
          Format.GetHeaderDate(), Format.GetHeaderProgramVersion()};
}

}  // namespace

// The core starts once, before the first input, as in the program.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Never changed by the header read (checked below), so one serves every input.
  static qor::TKXSetupData& config = []() -> qor::TKXSetupData& {
    static qor::TKXSetupData made;
    qor::fuzz::MakeConfig(made, "KXF");
    return made;
  }();
  qor::TCSVFileFormat format;
  format.SetSetupData(&config);
  int errors = 0;
  qor::fuzz::CountErrors(format, errors);

  const int ports = config.GetPrtCount();
  const int devices = config.GetDevCount();
  qor::TCSVFormat::TLines lines = qor::SplitLines(text);
  const bool read = format.ReadInfoFromLines(lines);
  if (!read) Check(errors > 0);
  const TInfo fromLines = InfoOf(format, read);
  // Only the header is looked at: the configuration stays as it was.
  Check(config.GetPrtCount() == ports && config.GetDevCount() == devices);

  const std::string file = Folder() + "input.csv";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  errors = 0;
  const bool fileRead = format.ReadFileInfo(file);
  if (!fileRead) Check(errors > 0);
  Check(InfoOf(format, fileRead) == fromLines);
  return 0;
}
