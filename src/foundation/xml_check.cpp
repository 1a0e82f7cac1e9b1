/*
 * Parses a Windows-1252 text with libxml2 and describes its first error in terms of the caller's
 * own bytes. The text is first converted to UTF-8 together with a map from output bytes to source
 * offsets. While parsing, the error callback stores the first error in an XmlFirstError on the
 * caller's stack, reached through the parser context's _private field. The stored byte position
 * then goes back through the map into the message.
 */
#include "foundation/xml_check.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <array>
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include <fmt/format.h>

namespace qor {

namespace {

// Windows-1252 bytes 0x80..0x9F as Unicode; undefined bytes keep their own code.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-8 form of the text, with the source offset of every output byte (plus one past the end).
std::string Cp1252ToUtf8(std::string_view Text, std::vector<size_t>& SourceOffset) {
  std::string out;
  out.reserve(Text.size());
  SourceOffset.clear();
  SourceOffset.reserve(Text.size() + 1);
  for (size_t i = 0; i < Text.size(); ++i) {
    unsigned c = static_cast<unsigned char>(Text[i]);
    // Byte 0x80 becomes U+20AC and leaves as the three bytes E2 82 AC.
    unsigned cp = (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c;
    size_t before = out.size();
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // One entry for each byte written: "A" followed by byte 0x80 gives 0, 1, 1, 1, and the closing
    // entry adds 2.
    SourceOffset.insert(SourceOffset.end(), out.size() - before, i);
  }
  SourceOffset.push_back(Text.size());
  return out;
}

// Set closes the record after the first error; Consumed stays -1 when no byte position is known.
struct XmlFirstError {
  bool Set = false;
  int Code = 0;
  std::string Message;
  int Line = 0;
  int Column = 0;
  long Consumed = -1;
};

// Copies the message, because the error structure belongs to libxml2, and drops the line end its
// messages carry.
void RecordXmlError(XmlFirstError& First, const xmlError* Error, long Consumed) {
  First.Set = true;
  First.Code = Error->code;
  First.Message = Error->message != nullptr ? Error->message : "";
  while (!First.Message.empty() && (First.Message.back() == '\n' || First.Message.back() == '\r')) {
    First.Message.pop_back();
  }
  First.Line = Error->line;
  First.Column = Error->int2;
  First.Consumed = Consumed;
}

// UserData is the parser context, libxml2's default. Warnings are passed over, and later errors
// are often mere consequences of the first.
void XmlErrorSink(void* UserData, xmlErrorPtr Error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(UserData);
  if (ctxt == nullptr || Error == nullptr || Error->level < XML_ERR_ERROR) return;
  auto* first = static_cast<XmlFirstError*>(ctxt->_private);
  if (first == nullptr || first->Set) return;
  RecordXmlError(*first, Error, xmlByteConsumed(ctxt));
}

std::string XmlErrorText(int Code, std::string_view Message, int Line, int Column, size_t Pos) {
  return fmt::format(
      "Error Code : {}; Msg : {} (line : {}; Character Position : {}; Pos in file : {})", Code,
      Message, Line, Column, Pos);
}

}  // namespace

bool IsWellFormedXml(std::string_view Text, std::string& Message) {
  static std::once_flag initOnce;
  std::call_once(initOnce, [] { xmlInitParser(); });
  Message.clear();
  std::vector<size_t> sourceOffset;
  std::string utf8 = Cp1252ToUtf8(Text, sourceOffset);
  // Checked after the conversion, which can triple the size; the parser takes the length as an
  // int.
  if (utf8.size() > static_cast<size_t>(INT_MAX)) {
    Message = XmlErrorText(0, "Document too large", 0, 0, 0);
    return false;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    Message = XmlErrorText(XML_ERR_NO_MEMORY, "Out of memory", 0, 0, 0);
    return false;
  }
  XmlFirstError first;
  // Must be set before parsing starts, or the sink finds no record and drops the errors.
  ctxt->_private = &first;
  ctxt->sax->serror = XmlErrorSink;
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDVALID: nothing external is read.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
  // The bytes are UTF-8 by now, so an encoding named in the XML declaration must not be applied
  // again.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                    "UTF-8", options);
  // A namespace error, such as an undeclared prefix, can still yield a document, hence the
  // separate flag.
  bool wellFormed = doc != nullptr && ctxt->wellFormed != 0 && ctxt->nsWellFormed != 0;
  if (!wellFormed) {
    // For a failure that did not reach the sink; without a byte position the message gives 0.
    if (!first.Set) {
      const xmlError* last = xmlCtxtGetLastError(ctxt);
      if (last != nullptr && last->code != XML_ERR_OK) {
        RecordXmlError(first, last, -1);
      } else {
        first.Message = "Document is not well-formed";
      }
    }
    size_t pos = 0;
    if (first.Consumed >= 0) {
      size_t consumed = static_cast<size_t>(first.Consumed);
      pos = consumed < sourceOffset.size() ? sourceOffset[consumed] : Text.size();
    }
    Message = XmlErrorText(first.Code, first.Message, first.Line, first.Column, pos);
  }
  if (doc != nullptr) xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return wellFormed;
}

}  // namespace qor
