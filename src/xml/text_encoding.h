#pragma once

// Windows-1252 <-> UTF-8: the model holds Windows-1252 bytes, XML documents hold UTF-8. The one
// pair of converters for both directions at the XML boundary.

#include <string>
#include <string_view>

namespace qor {

// The character a Windows-1252 byte stands for. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same number, as Windows
// converts them, so that every byte survives a round trip.
char32_t Cp1252CodePoint(unsigned char Byte);

// Appends the UTF-8 form of Windows-1252 text; every byte converts.
void AppendCp1252AsUtf8(std::string& Out, std::string_view Text);
std::string Cp1252ToUtf8(std::string_view Text);

// Appends the Windows-1252 form of UTF-8 text. A character the code page lacks becomes one '?';
// a byte that is no part of a valid UTF-8 sequence is taken as Windows-1252 already and passes
// unchanged.
void AppendUtf8AsCp1252(std::string& Out, std::string_view Text);
std::string Utf8ToCp1252(std::string_view Text);

// True when every byte is below 0x80, so that the text reads the same in both encodings.
bool IsAsciiText(std::string_view Text);

}  // namespace qor
