#pragma once

// What the CSV targets share: the input's first byte picks the product whose configuration reads
// the rest, so that one run reads the input once and the fuzzer still reaches every family.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/file_format.h"
#include "fuzz_check.h"
#include "model/device.h"
#include "model/setup_data.h"

namespace qor::fuzz {

// Old model names for each family (QJ filters and modem, KXH port groups, KXP I/O) and an order
// code, whose options change the product's limits and ports.
inline constexpr std::string_view kProducts[] = {"KXD", "KXF", "KXH", "QJN",
                                                 "QJW", "KXQ", "KXP", "KXH-1112-R211-C0"};
inline constexpr size_t kProductCount = sizeof(kProducts) / sizeof(kProducts[0]);

// The product of the first byte; Text keeps the rest.
inline std::string_view TakeProduct(std::string_view& Text) {
  if (Text.empty()) return kProducts[0];
  const auto pick = static_cast<unsigned char>(Text.front()) % kProductCount;
  Text.remove_prefix(1);
  return kProducts[pick];
}

// A read's messages: each of a known kind, an error with its text; Errors counts the errors.
inline void CountErrors(TFileFormat& Format, int& Errors) {
  Format.SetOnMessage(
      [&Errors](TFileFormat*, int code, const std::string& message, const std::string&, int&) {
        Check(code >= cFormatMsgError && code <= cFormatMsgReadStart);
        if (code == cFormatMsgError) {
          Check(!message.empty());
          ++Errors;
        }
      });
}

inline void MakeConfig(TKXSetupData& Config, std::string_view Product) {
  Config.GetProductSettings().SetProductCode(Product);
  Config.Clear();
}

// The limits a read promises whatever the file says.
inline void CheckLimits(const TKXSetupData& Config) {
  Check(Config.GetPrtCount() <= Config.GetPortLimit());
  Check(Config.GetDevCount() <= Config.GetDeviceLimit());
  Check(Config.GetFrmObjCount() <= Config.GetFormulaObjectLimit());
  Config.Devices().ForEach(
      [&](const Device* Dev) { Check(Dev->GetObjectCount() <= Config.GetObjectLimit()); });
}

}  // namespace qor::fuzz
