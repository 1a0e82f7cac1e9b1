// Reads arbitrary bytes as a CSV configuration file, as a file read, an import and the on-board
// I/O lines of a device image, and checks what the reader promises: the limits hold, a refusal is
// told, every part a read finds missing is told, every problem is a message rather than a crash,
// and lines split as if their apostrophes had been taken out first. The first byte picks the
// product (csv_fuzz_support.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_init.h"
#include "csv_fuzz_support.h"
#include "formats/csv_format.h"
#include "foundation/text_utils.h"
#include "model/general_settings.h"
#include "model/setup_data.h"

// The core starts once, before the first input, as in the program.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

// The product's configuration, made once: a new one costs far more than a read, and the full
// read empties it first.
qor::TKXSetupData& ConfigOf(std::string_view Product) {
  static std::map<std::string_view, std::unique_ptr<qor::TKXSetupData>> configs;
  std::unique_ptr<qor::TKXSetupData>& config = configs[Product];
  if (!config) {
    config = std::make_unique<qor::TKXSetupData>();
    config->GetProductSettings().SetProductCode(Product);
  }
  return *config;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qor::fuzz::Check;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TKXSetupData& config = ConfigOf(qor::fuzz::TakeProduct(text));
  qor::TCSVFormat format;
  format.SetSetupData(&config);
  int errors = 0;
  std::vector<std::string> told;
  format.SetOnMessage([&errors, &told](qor::TFileFormat*, int code, const std::string& message,
                                       const std::string&, int&) {
    Check(code >= qor::cFormatMsgError && code <= qor::cFormatMsgReadStart);
    if (code == qor::cFormatMsgError) {
      Check(!message.empty());
      ++errors;
    }
    if (code == qor::cFormatMsgError || code == qor::cFormatMsgWarning) told.push_back(message);
  });
  // Each part a read finds missing is one of its messages.
  auto checkMissingTold = [&format, &told] {
    for (const std::string& part : format.GetMissingParts()) {
      Check(std::find(told.begin(), told.end(), part) != told.end());
    }
  };

  // A phone number the modem settings cannot hold is the model's error and ends the read, as
  // the model's errors do; the rest of the file is still tried as an import.
  const qor::TCSVFormat::TLineViews views = qor::SplitLineViews(text);
  try {
    const bool read = format.ReadFromLines(views);
    // A refusal is always told; no question handler means the newer version is read.
    if (!read) Check(errors > 0);
    checkMissingTold();
  } catch (const qor::EPhoneNumberError&) {
  }
  qor::fuzz::CheckLimits(config);

  // A refused import leaves the configuration as it was.
  const int ports = config.GetPrtCount();
  const int devices = config.GetDevCount();
  const int formulas = config.GetFrmObjCount();
  const int objects = config.GetTotalObjectCount();
  try {
    told.clear();
    if (!format.ImportFromLines(views)) {
      Check(config.GetPrtCount() == ports && config.GetDevCount() == devices &&
            config.GetFrmObjCount() == formulas && config.GetTotalObjectCount() == objects);
    }
    checkMissingTold();
  } catch (const qor::EPhoneNumberError&) {
  }
  qor::fuzz::CheckLimits(config);

  const qor::TCSVFormat::TLines lines = qor::SplitLines(text);
  format.ReadKXPIOFromLines(lines, ',');

  // The reader splits each line, then leaves out one apostrophe at the start of each cell.
  std::vector<std::string_view> cells;
  std::string unquoted;
  for (const std::string& line : lines) {
    std::vector<std::string> expected = qor::CSVSplitCells(line, ',');
    for (std::string& cell : expected) {
      if (!cell.empty() && cell.front() == '\'') cell.erase(0, 1);
    }
    qor::CSVSplitMarkedCellViews(line, ',', '\'', cells, unquoted);
    Check(std::vector<std::string>(cells.begin(), cells.end()) == expected);
  }
  return 0;
}
