// Reads arbitrary bytes as a BIN device image and checks what the reader promises: nothing is
// trusted, a refused image leaves the configuration as it was, and every problem is a report
// rather than a crash. An image whose check word is wrong is read once as it is and once with
// the check word made right, so that the fuzzer reaches past the check word; what was read is
// written again, and the image written must read back. The first byte picks the product
// (csv_fuzz_support.h) and, by its bit 3, the XML back end that reads the image's XML part; the
// rest are the image's little-endian words.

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
#include "formats/xml_format.h"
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

// A configuration of the product made once, since a new one costs far more than a read, and
// handed out empty. A run that changed it empties it again before it ends: its allocations and
// frees then come out even, and libFuzzer does not run it once more to look for a leak.
class TSlot {
 public:
  qor::TKXSetupData& Take(std::string_view Product) {
    if (!FConfig) {
      FConfig = std::make_unique<qor::TKXSetupData>();
      FConfig->GetProductSettings().SetProductCode(Product);
      FConfig->Clear();
    }
    return *FConfig;
  }
  void Changed() { FChanged = true; }
  void Release() {
    if (FChanged) FConfig->Clear();
    FChanged = false;
  }

 private:
  std::unique_ptr<qor::TKXSetupData> FConfig;
  bool FChanged = false;
};

// Slot 0 reads the input, slot 1 what was written back, slot 2 the header alone.
TSlot& SlotOf(std::string_view Product, int Slot) {
  static std::map<std::pair<std::string_view, int>, TSlot> slots;
  return slots[{Product, Slot}];
}

// Empties the slot when the scope ends.
class TReleased {
 public:
  explicit TReleased(TSlot& Slot) : FSlot(Slot) {}
  ~TReleased() { FSlot.Release(); }
  TReleased(const TReleased&) = delete;
  TReleased& operator=(const TReleased&) = delete;

 private:
  TSlot& FSlot;
};

void Bind(qor::TBINFormat& Format, qor::TKXSetupData& Config, qor::TXMLParserType Backend) {
  Format.SetSetupData(&Config);
  Format.XmlFormat().SetBackend(Backend);
  Format.SetOnError(
      [](qor::TBINFormat*, const std::string& Message, int&, const std::string& Caption) {
        Check(!Message.empty() && !Caption.empty());
      });
}

// Reads Words into an empty configuration of the product; a refused image changes nothing.
void ReadOnce(std::string_view Product, qor::TXMLParserType Backend,
              const qor::TBINFormat::TWords& Words) {
  TSlot& slot = SlotOf(Product, 0);
  const TReleased released(slot);
  qor::TKXSetupData& config = slot.Take(Product);
  qor::TBINFormat format;
  Bind(format, config, Backend);
  const TFingerprint before = TFingerprint::Of(config);
  if (!format.ReadImage(Words.data(), Words.size())) {
    Check(TFingerprint::Of(config) == before);
    return;
  }
  slot.Changed();
  qor::fuzz::CheckLimits(config);

  // What was read can be written, and what is written reads back.
  qor::TBINFormat::TWords again;
  if (!format.WriteImage(again, true, 4)) return;
  Check(again.size() > qor::cBINHeaderWords);
  Check(again.back() == qor::TBINFormat::GetCheckWord(again.data(), again.size()));
  TSlot& copySlot = SlotOf(Product, 1);
  const TReleased copyReleased(copySlot);
  qor::TKXSetupData& copy = copySlot.Take(Product);
  qor::TBINFormat reader;
  Bind(reader, copy, Backend);
  copySlot.Changed();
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
  const qor::TXMLParserType backend =
      !bytes.empty() && (bytes.front() & 8) != 0 ? qor::xml_oxml : qor::xml_msdom;
  const std::string_view product = qor::fuzz::TakeProduct(bytes);
  qor::TBINFormat::TWords words = qor::BINFileBytesToWords(bytes);

  ReadOnce(product, backend, words);
  if (words.empty()) return 0;
  const uint16_t checkWord = qor::TBINFormat::GetCheckWord(words.data(), words.size());
  if (words.back() != checkWord) {
    words.back() = checkWord;
    ReadOnce(product, backend, words);
  }

  // The header goes to the general settings, on which nothing of that read depends: the slot
  // is not emptied after it.
  qor::TKXSetupData& config = SlotOf(product, 2).Take(product);
  qor::TBINFormat format;
  Bind(format, config, backend);
  const TFingerprint before = TFingerprint::Of(config);
  format.ReadImageInfo(words.data(), words.size());
  // The lists stay as they were.
  const TFingerprint after = TFingerprint::Of(config);
  Check(after.Ports == before.Ports && after.Devices == before.Devices &&
        after.Objects == before.Objects && after.Formulas == before.Formulas);
  return 0;
}
