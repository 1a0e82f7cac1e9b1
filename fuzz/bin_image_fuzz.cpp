// Reads arbitrary bytes as a BIN device image and checks what the reader promises: nothing is
// trusted, a refused image leaves the configuration as it was, and every problem is a report
// rather than a crash. The input is read twice, as it is and with its check word made right, so
// that the fuzzer reaches past the check word; what was read is written again, and the image
// written must read back. The first byte picks the product (csv_fuzz_support.h), the rest are
// the image's little-endian words.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/core_init.h"
#include "csv_fuzz_support.h"
#include "formats/bin_format.h"
#include "formats/bin_image.h"
#include "model/device.h"
#include "model/setup_data.h"

namespace {

using qor::fuzz::Check;

struct TFingerprint {
  int Ports = 0;
  int Devices = 0;
  int Formulas = 0;
  int Objects = 0;
  uint16_t SetupVer = 0;
  uint16_t Firmware = 0;
  std::string Ip;

  static TFingerprint Of(qor::TKXSetupData& Config) {
    TFingerprint f;
    f.Ports = Config.GetPrtCount();
    f.Devices = Config.GetDevCount();
    f.Formulas = Config.GetFrmObjCount();
    Config.Devices().ForEach([&f](qor::Device* d) { f.Objects += d->GetObjectCount(); });
    f.SetupVer = Config.GetGeneralConf().GetSetupVer();
    f.Firmware = Config.GetGeneralConf().GetFirmwareVersion();
    f.Ip = Config.GetGeneralConf().IpAddress;
    return f;
  }
  bool operator==(const TFingerprint&) const = default;
};

void Bind(qor::TBINFormat& Format, qor::TKXSetupData& Config) {
  Format.SetSetupData(&Config);
  Format.SetOnError(
      [](qor::TBINFormat*, const std::string& Message, int&, const std::string& Caption) {
        Check(!Message.empty() && !Caption.empty());
      });
}

// An emptied configuration of the product: a new one costs far more than a read. Slot 1 takes
// what was written back.
qor::TKXSetupData& Config(std::string_view Product, int Slot) {
  static std::map<std::pair<std::string_view, int>, std::unique_ptr<qor::TKXSetupData>> configs;
  std::unique_ptr<qor::TKXSetupData>& config = configs[{Product, Slot}];
  if (!config) {
    config = std::make_unique<qor::TKXSetupData>();
    config->GetProductSettings().SetProductCode(Product);
  }
  config->Clear();
  return *config;
}

// Reads Words into an empty configuration of the product; a refused image changes nothing.
void ReadOnce(std::string_view Product, const qor::TBINFormat::TWords& Words) {
  qor::TKXSetupData& config = Config(Product, 0);
  qor::TBINFormat format;
  Bind(format, config);
  const TFingerprint before = TFingerprint::Of(config);
  if (!format.ReadImage(Words.data(), Words.size())) {
    Check(TFingerprint::Of(config) == before);
    return;
  }
  qor::fuzz::CheckLimits(config);

  // What was read can be written, and what is written reads back.
  qor::TBINFormat::TWords again;
  if (!format.WriteImage(again, true, 4)) return;
  Check(again.size() > qor::cBINHeaderWords);
  Check(again.back() == qor::TBINFormat::GetCheckWord(again.data(), again.size()));
  qor::TKXSetupData& copy = Config(Product, 1);
  qor::TBINFormat reader;
  Bind(reader, copy);
  Check(reader.ReadImage(again.data(), again.size()));
  Check(copy.GetPrtCount() == config.GetPrtCount());
  Check(copy.GetDevCount() == config.GetDevCount());
  Check(copy.GetFrmObjCount() == config.GetFrmObjCount());
}

}  // namespace

// The core starts once, before the first input, as in the program.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view product = qor::fuzz::TakeProduct(bytes);
  qor::TBINFormat::TWords words = qor::BINFileBytesToWords(bytes);

  ReadOnce(product, words);
  if (words.empty()) return 0;
  words.back() = qor::TBINFormat::GetCheckWord(words.data(), words.size());
  ReadOnce(product, words);

  qor::TKXSetupData& config = Config(product, 0);
  qor::TBINFormat format;
  Bind(format, config);
  const TFingerprint before = TFingerprint::Of(config);
  format.ReadImageInfo(words.data(), words.size());
  // The header goes to the general settings; the lists stay as they were.
  const TFingerprint after = TFingerprint::Of(config);
  Check(after.Ports == before.Ports && after.Devices == before.Devices &&
        after.Objects == before.Objects && after.Formulas == before.Formulas);
  return 0;
}
