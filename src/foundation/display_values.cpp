/*
 * Turns values into short display texts and back: byte counts with a unit, addresses split into
 * joined bytes, colours mixed per channel. The functions share no state and work in whole numbers
 * where rounding could mislead. TextToAddress reads what AddressToText writes in the same format.
 */
#include "foundation/display_values.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "foundation/text_utils.h"

namespace qor {

std::string FormatByteSize(int Mode, int64_t Count) {
  const int64_t base = Mode == 0 ? 1024 : 1000;
  if (Count < base) return fmt::format("{} B", Count);
  // The exponent by integer steps: a logarithm quotient can fall just short at exact powers.
  int exponent = 0;
  int64_t divisor = 1;
  // For 1536 in mode 0 one step gives divisor 1024 and exponent 1, so "1.5 KiB"; the limit of 6
  // keeps the prefix index inside its six letters.
  while (exponent < 6 && Count / divisor >= base) {
    divisor *= base;
    ++exponent;
  }
  std::string_view prefixes = Mode == 0 ? "KMGTPE" : "kMGTPE";
  return fmt::format("{:.1f} {}{}B", static_cast<double>(Count) / static_cast<double>(divisor),
                     prefixes[static_cast<size_t>(exponent - 1)], Mode == 0 ? "i" : "");
}

bool HoursDiffer(double Time1, double Time2) {
  auto hour = [](double t) -> int64_t {
    constexpr int64_t msPerDay = 86400000;
    if (!std::isfinite(t) || std::fabs(t) > 1e9) return 0;
    // Rounding to milliseconds first keeps a fraction just short of a full hour from falling into
    // the hour before; 0.25 gives 21600000 ms, hour 6.
    int64_t ms = std::llround(t * static_cast<double>(msPerDay));
    return (ms < 0 ? -ms : ms) % msPerDay / 3600000;
  };
  return hour(Time1) != hour(Time2);
}

std::string AddressToText(int32_t Value, int Format, int Bytes) {
  if (Format != 1 && Format != 2) return fmt::format("{}", Value);
  uint32_t value = static_cast<uint32_t>(Value);
  int count = (Bytes >= 1 && Bytes <= 3) ? Bytes : 4;
  std::vector<std::string> parts;
  for (int i = count - 1; i >= 0; --i) {
    uint32_t byte = (value >> (8 * i)) & 0xFF;
    parts.push_back(Format == 1 ? fmt::format("{}", byte) : fmt::format("{:02x}", byte));
  }
  return Join(parts, "-");
}

int32_t TextToAddress(std::string_view Text, int Format) {
  if (Format != 1 && Format != 2) return StrToIntDef(Text, 0);
  auto pieces = SplitDelimited(Text, '-');
  uint32_t value = 0;
  int shift = 0;
  // The last piece is the lowest byte, so "1-2" in decimal gives 258; pieces beyond the last four
  // are ignored.
  for (size_t i = pieces.size(); i > 0 && shift < 32; --i, shift += 8) {
    const std::string& piece = pieces[i - 1];
    int32_t byte = Format == 1 ? StrToIntDef(piece, 0) : StrToIntDef("$" + piece, 0);
    value |= (static_cast<uint32_t>(byte) & 0xFF) << shift;
  }
  return static_cast<int32_t>(value);
}

uint32_t BlendColor(uint32_t Color1, uint32_t Color2, int Weight) {
  int weight = std::clamp(Weight, 0, 256);
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int c1 = static_cast<int>((Color1 >> shift) & 0xFF);
    int c2 = static_cast<int>((Color2 >> shift) & 0xFF);
    int product = (c1 - c2) * weight;
    // Division truncates towards zero, so negative products are rounded away from it: channels 0
    // and 3 at weight 128 give -384, delta -2, result 1.
    int delta = product >= 0 ? product / 256 : -((-product + 255) / 256);
    result |= static_cast<uint32_t>(std::clamp(c2 + delta, 0, 255)) << shift;
  }
  return result;
}

}  // namespace qor
