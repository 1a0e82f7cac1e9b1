// Reads arbitrary bytes as a CSV configuration file, as a file read, an import and the on-board
// I/O lines of a device image, and checks what the reader promises: the limits hold, the header
// decides the answer, every problem is a message rather than a crash, and lines split as if
// their apostrophes had been taken out first. The first byte picks the product
// (csv_fuzz_support.h).

#include <cstddef>
#include <cstdint>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qor::fuzz::Check;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TKXSetupData config;
  // The full read clears the configuration for its product first.
  config.GetProductSettings().SetProductCode(qor::fuzz::TakeProduct(text));
  qor::TCSVFormat format;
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

  // A phone number the modem settings cannot hold is the model's error and ends the read, as
  // the model's errors do; the rest of the file is still tried as an import.
  qor::TCSVFormat::TLines lines = qor::SplitLines(text);
  try {
    const bool read = format.ReadFromLines(lines);
    // A refused header is always told; no question handler means the newer version is read.
    if (!read) Check(errors > 0);
  } catch (const qor::EPhoneNumberError&) {
  }
  qor::fuzz::CheckLimits(config);

  lines = qor::SplitLines(text);
  try {
    format.ImportFromLines(lines);
  } catch (const qor::EPhoneNumberError&) {
  }
  qor::fuzz::CheckLimits(config);

  lines = qor::SplitLines(text);
  format.ReadKXPIOFromLines(lines, ',');

  // The reader splits each line as if its apostrophes had been taken out first.
  std::vector<std::string_view> views;
  std::string unquoted;
  for (const std::string& line : lines) {
    std::string plain;
    for (char c : line) {
      if (c != '\'') plain += c;
    }
    qor::CSVSplitCellViewsSkipping(line, ',', '\'', views, unquoted);
    Check(std::vector<std::string>(views.begin(), views.end()) == qor::CSVSplitCells(plain, ','));
  }
  return 0;
}
