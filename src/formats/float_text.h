#pragma once

// Decimal numbers as the configuration files write and read them, never in the process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// "0.######": at least one integer digit, at most six decimals, no trailing zeros, no thousands
// separator.
std::string CSVFloatText(double Value, char DecimalSeparator);
// The whole number CSVFloatText writes for Value, when it writes one (most cells of a file).
// Inline: the writer asks it for every number cell.
inline std::optional<int64_t> CSVWholeFloat(double Value) {
  // Whole numbers have no decimals to round or trim; -0 loses its sign. The cast truncates like
  // std::trunc, without a library call.
  if (!(Value > -1e15 && Value < 1e15)) return std::nullopt;
  const auto whole = static_cast<int64_t>(Value);
  if (static_cast<double>(whole) == Value) return whole;
  return std::nullopt;
}
// Blanks around it, an optional sign, digits with at most one decimal separator, an optional
// exponent. Nothing for anything else, for a "." when the decimal separator is another
// character, and beyond the double range.
std::optional<double> CSVParseFloat(std::string_view Text, char DecimalSeparator);

}  // namespace qor
