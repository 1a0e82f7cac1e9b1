/*
 * Checks a Windows-1252 text by converting it to UTF-8, parsing that and dropping the tree, and
 * turns a parse error into a message whose position refers to the original bytes.
 */
#include "xml/xml_check.h"

#include <fmt/format.h>

#include "xml/libxml_dom.h"
#include "xml/text_encoding.h"

namespace qor {

namespace {

// The byte of the Windows-1252 text at which the UTF-8 byte Utf8Offset of its conversion lies.
size_t SourceOffset(std::string_view Text, size_t Utf8Offset) {
  size_t utf8 = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    char32_t cp = Cp1252CodePoint(static_cast<unsigned char>(Text[i]));
    utf8 += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    // For the bytes E9 61, UTF-8 offsets 0 and 1 both lie in the first character and give 0;
    // offset 2 gives 1.
    if (utf8 > Utf8Offset) return i;
  }
  return Text.size();
}

}  // namespace

bool IsWellFormedXml(std::string_view Text, std::string& Message) {
  Message.clear();
  try {
    LibXmlDom().ParseText(Cp1252ToUtf8(Text));
    return true;
  } catch (const EXmlParseError& error) {
    // A negative offset is reported as position 0.
    size_t pos = error.Offset() < 0 ? 0 : SourceOffset(Text, static_cast<size_t>(error.Offset()));
    Message = fmt::format(
        "Error Code : {}; Msg : {} (line : {}; Character Position : {}; Pos in file : {})",
        error.Code(), error.Reason(), error.Line(), error.Column(), pos);
    return false;
  }
}

}  // namespace qor
