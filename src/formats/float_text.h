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
std::optional<int64_t> CSVWholeFloat(double Value);
// Blanks around it, an optional sign, digits with at most one decimal separator, an optional
// exponent. Nothing for anything else, for a "." when the decimal separator is another
// character, and beyond the double range.
std::optional<double> CSVParseFloat(std::string_view Text, char DecimalSeparator);

}  // namespace qor
