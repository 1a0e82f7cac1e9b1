// Order codes arrive from the command line, files and the launcher's text field.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/product_conf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TProductConfSettings settings;
  settings.SetProductCode(text);
  if (settings.ProductType > 8) __builtin_trap();
  if (settings.GPSChoiceCount != __builtin_popcount(settings.GPSChoices)) __builtin_trap();
  for (int g = 0; g <= 20; ++g) settings.IsSupported(g);
  std::string normalized;
  if (qor::NormalizeProductCode(text, normalized)) {
    // A normal form is a fixed point.
    std::string again;
    if (!qor::NormalizeProductCode(normalized, again) || again != normalized) __builtin_trap();
  }
  return 0;
}
