#pragma once

// Values as the user interface shows them: byte sizes, object addresses, times of day, colours.

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// Mode 0: base 1024 ("1.5 KiB"), Mode 1: base 1000 ("1.5 kB"); "." as decimal point.
std::string FormatByteSize(int Mode, int64_t Count);
// Times as day fractions (days since 1899-12-30): true when the hours of the day differ.
bool HoursDiffer(double Time1, double Time2);

// Format 1: low bytes in decimal joined by "-", Format 2: the same in two-digit hex; Bytes 1..3,
// any other count 4. Any other Format: the value in decimal.
std::string AddressToText(int32_t Value, int Format, int Bytes);
int32_t TextToAddress(std::string_view Text, int Format);

// Colours as 0x00BBGGRR; per channel Color2 + (Color1 - Color2) * Weight / 256, rounded down.
// System colours must be resolved to RGB by the user interface first.
uint32_t BlendColor(uint32_t Color1, uint32_t Color2, int Weight);

}  // namespace qor
