/*
 * Puts the program's XML document interface over pugixml, which by itself accepts much that XML
 * forbids. A parse brings the text to UTF-8, checks its characters, walks its markup, lets pugixml
 * build the tree from a copy of the text, and last settles that tree; a problem ends it with an
 * exception that carries line, column and offset. The order counts: the markup walk relies on
 * valid characters and also picks pugixml's whitespace option, and the settling needs a complete
 * tree. Nodes travel through the interface as untyped pointers to pugixml's own structures. Nodes
 * taken out of a tree move under a holder element of the same document, so that handles to them
 * outlast the removal.
 */
#include "xml/pugi_dom.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "foundation/record_pool.h"
#include "xml/text_encoding.h"
#include "xml/xml_bounds.h"
#include "xml/xml_text_writer.h"

namespace qor {

namespace {

// As deep as libxml2 lets a document nest (its limit of 256 counts from 0); the walks over a
// tree recurse.
constexpr int kMaxDepth = 257;

// Error numbers of the checks done here, apart from pugixml's own statuses.
enum TPugiCheck {
  pcEncoding = 1001,
  pcCharacter,
  pcReference,
  pcEntity,
  pcContent,
  pcDeclaration,
  pcDocumentType,
  pcAttributeValue,
  pcCommentHyphens,
  pcDepth,
  pcNamespace,
  pcDuplicateAttribute,
  pcTooLarge,
};

// Offset counts bytes in the UTF-8 text as it is parsed, so after a byte-order mark is dropped or
// an encoding converted. The checks return this type, and the markup scan also throws it
// internally to leave nested calls at once.
struct TParseProblem {
  size_t Offset = 0;
  int Code = 0;
  std::string Reason;
};

// The const_cast is needed because pugixml's handles hold plain pointers; the const methods of the
// document must therefore keep to reading calls themselves. A null pointer gives an empty handle,
// whose type is node_null and whose navigation yields empty handles again.
pugi::xml_node AsPugiNode(const void* Node) {
  return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(Node)));
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// An empty text counts as blank too, since all_of holds for an empty range.
bool IsBlankPcdata(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(), IsBlank);
}

bool IsXmlChar(char32_t C) {
  return C == 0x9 || C == 0xA || C == 0xD || (C >= 0x20 && C <= 0xD7FF) ||
         (C >= 0xE000 && C <= 0xFFFD) || (C >= 0x10000 && C <= 0x10FFFF);
}

// Expects a code point up to 0x10FFFF and does not check it. Each continuation byte carries six
// bits: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// The offset of the first byte that is no valid UTF-8 or no character XML allows. LineBreaks
// counts the line feeds before it.
std::optional<TParseProblem> CheckCharacters(std::string_view Text, size_t& LineBreaks) {
  const auto* s = reinterpret_cast<const unsigned char*>(Text.data());
  const size_t n = Text.size();
  size_t i = 0;
  // Multiplying a byte by this constant repeats it in all eight bytes of a word. Subtracting 0x20
  // from each then sets the high bit of a byte below 0x20. The borrow may mark the byte above it
  // as well, which merely sends the word to the bytewise path below. Tabs and line breaks take
  // that path too, which is how the line feeds get counted.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  while (i < n) {
    // Eight printable ASCII bytes at a time: no high bit, and no byte below 0x20.
    std::uint64_t word = 0;
    // memcpy reads the word without asking for alignment; near the end, where fewer than eight
    // bytes remain, the word stays 0 and the second size test keeps it from counting as a match.
    if (i + 8 <= n) std::memcpy(&word, s + i, 8);
    if (i + 8 <= n && ((word | ((word - 0x20 * kOnes) & ~word)) & 0x80 * kOnes) == 0) {
      i += 8;
      continue;
    }
    const unsigned char b = s[i];
    if (b >= 0x20 && b < 0x80) {
      ++i;
      continue;
    }
    if (b < 0x80) {
      if (b == '\t' || b == '\n' || b == '\r') {
        if (b == '\n') ++LineBreaks;
        ++i;
        continue;
      }
      return TParseProblem{i, pcCharacter,
                           fmt::format("Char 0x{:X} out of allowed range", static_cast<int>(b))};
    }
    // The lead byte gives the length. 0x80 to 0xBF are continuation bytes and 0xC0 and 0xC1 could
    // start only over-long forms, so they get length 0, which is invalid.
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    char32_t c = length == 4 ? b & 0x07 : length == 3 ? b & 0x0F : b & 0x1F;
    // Lead bytes above 0xF4 would lie beyond 0x10FFFF. The length test comes before the loop so
    // that a sequence cut off at the end is not read past the text.
    bool valid = length != 0 && b <= 0xF4 && i + length <= n;
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (s[i + k] & 0xC0) == 0x80;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    // Over-long forms, surrogates and code points beyond Unicode.
    if (valid) {
      // For example E0 80 AF decodes to 0x2F, which a single byte must spell, and ED A0 80 decodes
      // to the surrogate 0xD800; both are refused.
      valid = !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
              !(c >= 0xD800 && c <= 0xDFFF);
    }
    if (!valid) {
      return TParseProblem{i, pcEncoding, "Input is not proper UTF-8"};
    }
    // Of the values that decode properly, just 0xFFFE and 0xFFFF fail here; the control characters
    // were handled above as single bytes.
    if (!IsXmlChar(c)) {
      return TParseProblem{
          i, pcCharacter,
          fmt::format("Char 0x{:X} out of allowed range", static_cast<std::uint32_t>(c))};
    }
    i += length;
  }
  return std::nullopt;
}

// What pugixml leaves unchecked, found by walking the markup of a text whose characters are
// valid. The walk trusts pugixml with the structure: where the text is malformed in a way
// pugixml reports, it stops without a finding.
class TMarkupScan {
 public:
  explicit TMarkupScan(std::string_view Text) : FText(Text) {}

  // FComplete keeps its false when Scan throws or gives up, and BlanksBesideOtherNodes then
  // answers with the cautious true. The same holds when Run is not called at all because the
  // characters were bad.
  std::optional<TParseProblem> Run() {
    try {
      FComplete = Scan();
    } catch (const TParseProblem& problem) {
      return problem;
    }
    return std::nullopt;
  }

  // Blank texts can only stand beside other nodes than elements where a comment, processing
  // instruction or CDATA section lies inside an element; known only from a walk that reached
  // the end.
  bool BlanksBesideOtherNodes() const { return !FComplete || FMarkupInContent; }

 private:
  // Throws rather than returns, so that Reference and Content can end the walk from within the
  // loops of their callers; Run turns it back into a result.
  [[noreturn]] void Fail(size_t Offset, int Code, std::string Reason) const {
    throw TParseProblem{Offset, Code, std::move(Reason)};
  }
  bool At(size_t P, std::string_view What) const { return FText.substr(P, What.size()) == What; }
  size_t Find(std::string_view What, size_t From) const { return FText.find(What, From); }

  // False when the walk stopped before the end.
  bool Scan() {
    // At depth 0, outside the root element, blanks and markup may stand but no text and no
    // reference. Within an element the loop runs to the next byte that can matter: markup, a
    // reference, or a bracket that may begin the forbidden "]]>".
    const size_t n = FText.size();
    size_t p = 0;
    while (p < n) {
      const char c = FText[p];
      if (c == '<') {
        if (!Markup(p)) return false;
      } else if (c == '&') {
        // Content does not return, so a reference outside the root element is reported as
        // misplaced content, whatever it names.
        if (FDepth == 0) Content(p);
        p = Reference(p);
      } else if (FDepth == 0) {
        if (!IsBlank(c)) Content(p);
        ++p;
      } else {
        // A byte loop: texts are short, and std::string_view::find_first_of looks up each byte
        // in the set with a call of its own.
        while (p < n && FText[p] != '<' && FText[p] != '&' && FText[p] != ']') ++p;
        if (p < n && FText[p] == ']') {
          if (At(p, "]]>")) Fail(p, pcContent, "Sequence ']]>' not allowed in content");
          ++p;
        }
      }
    }
    return true;
  }

  // The same stray text has two messages: before the root element it stands where a start tag was
  // due, after it the document had already ended.
  [[noreturn]] void Content(size_t P) const {
    if (FRootSeen) Fail(P, pcContent, "Extra content at the end of the document");
    Fail(P, pcContent, "Start tag expected, '<' not found");
  }

  // Steps over the markup at P; false when the walk cannot go on.
  bool Markup(size_t& P) {
    // Most markup is a start tag: on to it without comparing the other openings.
    const char second = P + 1 < FText.size() ? FText[P + 1] : '\0';
    if (second != '!' && second != '?' && second != '/') return StartTag(P);
    if (At(P, "<!--")) {
      if (FDepth > 0) FMarkupInContent = true;
      const size_t end = Find("-->", P + 4);
      if (end == std::string_view::npos) return false;
      // The search for "--" starts where the search for "-->" did, so it finds the closing hyphens
      // at the latest. An earlier hit is an error, and that includes a comment ending in "--->",
      // where the pair starts one byte before the closing mark.
      const size_t hyphens = Find("--", P + 4);
      if (hyphens < end) Fail(hyphens, pcCommentHyphens, "Double hyphen within comment");
      P = end + 3;
      return true;
    }
    if (At(P, "<![CDATA[")) {
      // A CDATA section is character data, so outside the root element it is refused like text,
      // although comments and processing instructions may stand there.
      if (FDepth == 0) Content(P);
      FMarkupInContent = true;
      const size_t end = Find("]]>", P + 9);
      if (end == std::string_view::npos) return false;
      P = end + 3;
      return true;
    }
    if (At(P, "<!DOCTYPE")) {
      if (FRootSeen || FDocumentType) Fail(P, pcDocumentType, "DOCTYPE improperly placed");
      FDocumentType = true;
      return DocumentType(P);
    }
    if (At(P, "<!")) return false;
    if (At(P, "<?")) {
      if (FDepth > 0) FMarkupInContent = true;
      const size_t end = Find("?>", P + 2);
      if (end == std::string_view::npos) return false;
      const std::string_view target = FText.substr(P + 2, 3);
      // Setting bit 0x20 folds the letters to lower case, so "XML" in any case is caught. The
      // character after it must end the name: "<?xml-stylesheet" is an ordinary processing
      // instruction and passes.
      const bool reserved = target.size() == 3 && (target[0] | 0x20) == 'x' &&
                            (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l' &&
                            (P + 5 >= FText.size() || IsBlank(FText[P + 5]) || At(P + 5, "?>"));
      if (reserved && P != 0) {
        Fail(P, pcDeclaration, "XML declaration allowed only at the start of the document");
      }
      P = end + 2;
      return true;
    }
    if (At(P, "</")) {
      const size_t end = FText.find('>', P);
      // An end tag with nothing open, or one without its '>', is left for pugixml to report.
      // Whether the name matches the start tag is not looked at here either.
      if (end == std::string_view::npos || FDepth == 0) return false;
      --FDepth;
      P = end + 1;
      return true;
    }
    return StartTag(P);
  }

  // Walks the tag attribute by attribute and moves P only when the tag is complete. A malformed
  // tag gives false without a finding, because pugixml reports it; a '<' in a value, a bad
  // reference and too great a depth are findings of its own.
  bool StartTag(size_t& P) {
    if (FDepth == 0 && FRootSeen) Content(P);
    FRootSeen = true;
    const size_t n = FText.size();
    size_t p = P + 1;
    while (p < n && !IsBlank(FText[p]) && FText[p] != '/' && FText[p] != '>') ++p;
    for (;;) {
      while (p < n && IsBlank(FText[p])) ++p;
      if (p >= n) return false;
      if (FText[p] == '>') {
        // Counts open elements: 257 may be open at once and the next start tag fails. An element
        // closed by "/>" does not come through here, so one that lies too deep is caught by the
        // walk in SettleTree. The message names 256, since that limit counts from 0.
        if (++FDepth > kMaxDepth) {
          Fail(P, pcDepth, fmt::format("Excessive depth in document: {}", kMaxDepth - 1));
        }
        P = p + 1;
        return true;
      }
      if (At(p, "/>")) {
        P = p + 2;
        return true;
      }
      while (p < n && !IsBlank(FText[p]) && FText[p] != '=' && FText[p] != '>') ++p;
      while (p < n && IsBlank(FText[p])) ++p;
      if (p >= n || FText[p] != '=') return false;
      ++p;
      while (p < n && IsBlank(FText[p])) ++p;
      if (p >= n || (FText[p] != '"' && FText[p] != '\'')) return false;
      const size_t end = FText.find(FText[p], p + 1);
      if (end == std::string_view::npos) return false;
      for (size_t v = p + 1; v < end;) {
        if (FText[v] == '<') {
          Fail(v, pcAttributeValue, "Unescaped '<' not allowed in attributes values");
        }
        // Reference either returns the offset after the semicolon or throws, so the loop moves
        // forward with each step.
        v = FText[v] == '&' ? Reference(v) : v + 1;
      }
      p = end + 1;
    }
  }

  // Over the internal subset too, with its quoted texts and comments.
  bool DocumentType(size_t& P) {
    const size_t n = FText.size();
    int brackets = 0;
    // A '>' ends the declaration only outside brackets, so the ones that close declarations in the
    // internal subset are passed over. Quoted texts and comments are skipped whole, since they may
    // hold brackets or '>' themselves.
    for (size_t p = P + 9; p < n; ++p) {
      const char c = FText[p];
      if (c == '"' || c == '\'') {
        p = FText.find(c, p + 1);
        if (p == std::string_view::npos) return false;
      } else if (At(p, "<!--")) {
        p = Find("-->", p + 4);
        if (p == std::string_view::npos) return false;
        // Leaves p on the '>' of the comment's end; the loop's own increment then steps past it.
        p += 2;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        P = p + 1;
        return true;
      }
    }
    return false;
  }

  // A character reference to a character XML allows, or one of the five predefined entities;
  // the offset after it.
  size_t Reference(size_t P) const {
    const size_t n = FText.size();
    size_t p = P + 1;
    if (p < n && FText[p] == '#') {
      ++p;
      const bool hex = p < n && FText[p] == 'x';
      if (hex) ++p;
      char32_t value = 0;
      const size_t digits = p;
      for (; p < n; ++p) {
        const char c = FText[p];
        int digit = -1;
        if (c >= '0' && c <= '9') {
          digit = c - '0';
        } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
          digit = (c | 0x20) - 'a' + 10;
        }
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        // Holding the value at 0x110000 keeps a long row of digits from wrapping round to an
        // allowed character. The next digit makes it larger again and it is put back, so it ends
        // outside the range and fails below. In the normal case "&#x41;" gives 4 * 16 + 1 = 65.
        if (value > 0x10FFFF) value = 0x110000;
      }
      // Covers a reference without digits, one with a foreign character among them, and one that
      // the text's end cuts off.
      if (p == digits || p >= n || FText[p] != ';') {
        Fail(P, pcReference, "Invalid character reference");
      }
      if (!IsXmlChar(value)) {
        Fail(P, pcReference,
             fmt::format("xmlParseCharRef: invalid xmlChar value {}",
                         static_cast<std::uint32_t>(value)));
      }
      return p + 1;
    }
    // The name must run straight to a semicolon. Stopping at blanks, quotes, '<' and '&' too makes
    // a bare ampersand, as in "a & b; c", an error at the ampersand rather than a name that
    // reaches to a later semicolon.
    const size_t end = FText.find_first_of(";<&\"' \t\r\n", p);
    if (end == std::string_view::npos || FText[end] != ';' || end == p) {
      Fail(P, pcReference, "xmlParseEntityRef: no name");
    }
    const std::string_view name = FText.substr(p, end - p);
    if (name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot") {
      // With a document type the entity may well be declared there, but this DOM expands no
      // declared entities, so the message says that instead of calling it undefined.
      Fail(P, pcEntity,
           FDocumentType ? fmt::format("Entity '{}' is not expanded", name)
                         : fmt::format("Entity '{}' not defined", name));
    }
    return end + 1;
  }

  std::string_view FText;
  int FDepth = 0;
  bool FRootSeen = false;
  bool FDocumentType = false;
  bool FComplete = false;
  bool FMarkupInContent = false;
};

// Gives the wording for the statuses named here; an empty view means that the caller should take
// pugixml's own description.
std::string_view PugiReason(pugi::xml_parse_status Status) {
  switch (Status) {
    case pugi::status_end_element_mismatch:
      return "Opening and ending tag mismatch";
    case pugi::status_no_document_element:
      return "Start tag expected, '<' not found";
    case pugi::status_out_of_memory:
      return "Out of memory";
    default:
      return {};
  }
}

// The text of a file as UTF-8, by its byte-order mark or declaration: Text itself where it needs
// no conversion, so that a large file is not copied once more for nothing; else Converted.
std::string_view FileTextAsUtf8(std::string_view Text, std::string_view SourceName,
                                std::string& Converted) {
  // Declared to return a view, though it only throws, so that the branches below can end with
  // "return fail(...)".
  auto fail = [&](std::string Reason) -> std::string_view {
    throw EXmlParseError(SourceName, 1, 1, 0, pcEncoding, std::move(Reason));
  };
  // A byte-order mark decides before any declaration is looked at. The result may point into
  // Converted, so the caller's string must live as long as the view is used.
  if (Text.starts_with("\xEF\xBB\xBF")) return Text.substr(3);
  const bool littleEndian = Text.starts_with("\xFF\xFE");
  if (littleEndian || Text.starts_with("\xFE\xFF")) {
    std::string& out = Converted;
    out.reserve(Text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(Text.data());
    auto unit = [&](size_t i) -> char32_t {
      const char32_t first = s[i];
      const char32_t second = s[i + 1];
      return littleEndian ? first | (second << 8) : (first << 8) | second;
    };
    for (size_t i = 2; i < Text.size(); i += 2) {
      if (i + 1 >= Text.size()) return fail("Input is not proper UTF-16");
      char32_t c = unit(i);
      // A high surrogate and the low one after it make one character: D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600. The size test makes sure that the second unit is complete
      // before it is read.
      if (c >= 0xD800 && c <= 0xDBFF && i + 3 < Text.size()) {
        const char32_t low = unit(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      // A surrogate still here had no partner: a low one on its own, or a high one followed by
      // something else or by the end.
      if (c >= 0xD800 && c <= 0xDFFF) return fail("Input is not proper UTF-16");
      AppendUtf8(out, c);
    }
    return out;
  }
  // The encoding of the declaration, when the text starts with one.
  std::string encoding;
  // The blank after "<?xml" tells a declaration from a processing instruction whose target merely
  // starts that way.
  if (Text.starts_with("<?xml") && Text.size() > 5 && IsBlank(Text[5])) {
    const std::string_view declaration = Text.substr(0, Text.find("?>"));
    const size_t key = declaration.find("encoding");
    if (key != std::string_view::npos) {
      size_t p = declaration.find_first_of("\"'", key);
      if (p != std::string_view::npos) {
        const size_t end = declaration.find(declaration[p], p + 1);
        if (end != std::string_view::npos) {
          for (char c : declaration.substr(p + 1, end - p - 1)) {
            // Encoding names compare without regard to case, so they are brought to capitals by
            // ASCII arithmetic, which does not depend on the locale.
            encoding += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
          }
        }
      }
    }
  }
  if (encoding.empty() || encoding == "UTF-8" || encoding == "US-ASCII" || encoding == "ASCII") {
    return Text;
  }
  if (encoding == "ISO-8859-1" || encoding == "LATIN1" || encoding == "ISO_8859-1") {
    Converted.reserve(Text.size());
    // In Latin-1 each byte is its own code point. The cast to unsigned char matters: with a signed
    // char, 0xE9 would widen to a huge value instead of 0xE9. The declaration in the converted
    // text still names the old encoding, which does no harm because Load tells pugixml outright
    // that it gets UTF-8.
    for (char c : Text) AppendUtf8(Converted, static_cast<unsigned char>(c));
    return Converted;
  }
  if (encoding == "WINDOWS-1252" || encoding == "CP1252") return Converted = Cp1252ToUtf8(Text);
  return fail(fmt::format("Unsupported encoding {}", encoding));
}

// Owns one pugixml tree and what hangs on it: the buffer its names and values point into, the
// holder for removed nodes and the line table. Node pointers from one document mean nothing to
// another.
class TPugiXmlDocument final : public TXmlDocument {
 public:
  TPugiXmlDocument() = default;

  pugi::xml_document& Doc() { return FDoc; }
  // Parses a copy of Text that the document owns. The copy is made here rather than by
  // pugixml, so that a large one gets huge pages: the text is copied afresh for every parse,
  // and faulting it in 4 KiB pages took longer than parsing it.
  pugi::xml_parse_result Load(std::string_view Text, unsigned Options) {
    if (Text.empty()) return FDoc.load_buffer("", 0, Options, pugi::encoding_utf8);
    // In place, pugixml takes the buffer's last character for its end mark: a closing NUL keeps
    // the text's own last character, so that a text cut off in its markup is reported as such.
    const size_t size = Text.size() + 1;
    // The buffer must come from pugixml's allocation function, because the document takes it over
    // and frees it with the matching deallocation function.
    auto* copy = static_cast<char*>(pugi::get_memory_allocation_function()(size));
    if (copy == nullptr) throw std::bad_alloc();
    AdviseHugePages(copy, size);
    std::memcpy(copy, Text.data(), Text.size());
    copy[Text.size()] = '\0';
    return FDoc.load_buffer_inplace_own(copy, size, Options, pugi::encoding_utf8);
  }
  void TakeVersion(std::string_view Version) { SetParsedVersion(Version); }
  // The offsets at which the lines of the parsed text start, for LineOf.
  // LineBreaks (the text's line feeds) lets the table be allocated once, with huge pages when
  // large.
  void TakeLineStarts(std::string_view Text, size_t LineBreaks) {
    // Example: for "a\nb\n" the starts are 0, 2 and 4, with two line feeds and so three entries.
    // The huge page advice needs the reserved memory to exist but not yet be written, so it stands
    // between reserve and the first push_back.
    FLineStarts.clear();
    const size_t lines = 1 + LineBreaks;
    FLineStarts.reserve(lines);
    AdviseHugePages(FLineStarts.data(), lines * sizeof(size_t));
    FLineStarts.push_back(0);
    if (Text.empty()) return;
    for (const char *p = Text.data(), *end = p + Text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));) {
      ++p;
      FLineStarts.push_back(static_cast<size_t>(p - Text.data()));
    }
  }

 protected:
  void* RootNode() const override { return FDoc.internal_object(); }

  TXmlNodeKind KindOf(const void* Node) const override {
    switch (AsPugiNode(Node).type()) {
      case pugi::node_document:
        return TXmlNodeKind::xnDocument;
      case pugi::node_element:
        return TXmlNodeKind::xnElement;
      case pugi::node_pcdata:
        return TXmlNodeKind::xnText;
      case pugi::node_cdata:
        return TXmlNodeKind::xnCData;
      case pugi::node_comment:
        return TXmlNodeKind::xnComment;
      case pugi::node_pi:
        return TXmlNodeKind::xnProcessingInstruction;
      case pugi::node_doctype:
        return TXmlNodeKind::xnDocumentType;
      default:
        return TXmlNodeKind::xnOther;
    }
  }

  void AppendNameOf(const void* Node, std::string& Out) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() == pugi::node_element || node.type() == pugi::node_pi) Out += node.name();
  }

  // A node under the holder answers that it has no parent, as a removed node should.
  void* ParentOf(const void* Node) const override {
    pugi::xml_node parent = AsPugiNode(Node).parent();
    return parent == FHolder ? nullptr : parent.internal_object();
  }

  void* FirstChildOf(const void* Node) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() != pugi::node_element && node.type() != pugi::node_document) return nullptr;
    pugi::xml_node child = node.first_child();
    // There is one holder at most, so a single step past it is enough; the same goes for
    // NextSiblingOf.
    if (child == FHolder) child = child.next_sibling();
    return child.internal_object();
  }

  void* NextSiblingOf(const void* Node) const override {
    pugi::xml_node next = AsPugiNode(Node).next_sibling();
    if (next == FHolder) next = next.next_sibling();
    return next.internal_object();
  }

  void* FindChildOf(const void* Node, std::string_view Name) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() != pugi::node_element && node.type() != pugi::node_document) return nullptr;
    // Compares the whole name with its prefix and takes the first match in document order, or
    // null.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element && child != FHolder && Name == child.name()) {
        return child.internal_object();
      }
    }
    return nullptr;
  }

  void* NewChild(void* Parent, std::string_view Name, bool First) override {
    pugi::xml_node parent = AsPugiNode(Parent);
    // The root check and the check of the name come before the node is made, so a refusal leaves
    // the tree as it was.
    if (parent.type() == pugi::node_document) CheckNoRoot(parent, Name);
    const char* name = Terminated(Name);
    pugi::xml_node node =
        First ? parent.prepend_child(pugi::node_element) : parent.append_child(pugi::node_element);
    if (!node) throw std::bad_alloc();
    if (!node.set_name(name)) {
      // No handle to the new node has been given out yet, so it can be freed outright instead of
      // going under the holder.
      parent.remove_child(node);
      throw std::bad_alloc();
    }
    return node.internal_object();
  }

  void MoveToEndOf(void* Node) override {
    pugi::xml_node node = AsPugiNode(Node);
    pugi::xml_node parent = node.parent();
    // Moving the last child would change nothing, so that case returns before pugixml is asked.
    if (parent.last_child() == node) return;
    if (!parent.append_move(node)) throw EXmlError("The node cannot be moved");
  }

  void AppendCDataTo(void* Element, std::string_view Text) override {
    pugi::xml_node element = AsPugiNode(Element);
    pugi::xml_node node = element.append_child(pugi::node_cdata);
    if (!node) throw std::bad_alloc();
    if (!node.set_value(Text.data(), Text.size())) {
      element.remove_child(node);
      throw std::bad_alloc();
    }
  }

  // An existing attribute keeps its place among the others and just gets the new value. Name is
  // matched as written, prefix included.
  void SetAttributeOf(void* Element, std::string_view Name, std::string_view Value) override {
    pugi::xml_node element = AsPugiNode(Element);
    pugi::xml_attribute attribute = FindAttribute(element, Name);
    if (!attribute) {
      // The value first, into a new attribute that goes only when it holds it.
      attribute = element.append_attribute(Terminated(Name));
      if (!attribute) throw std::bad_alloc();
      if (!attribute.set_value(Value.data(), Value.size())) {
        element.remove_attribute(attribute);
        throw std::bad_alloc();
      }
      return;
    }
    if (!attribute.set_value(Value.data(), Value.size())) throw std::bad_alloc();
  }

  bool GetAttributeOf(const void* Node, std::string_view Name, std::string* Value) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() != pugi::node_element) return false;
    pugi::xml_attribute attribute = FindAttribute(node, Name);
    if (!attribute) return false;
    // Appends to what Value already holds. A null Value makes the call a plain test for the
    // attribute, which also tells an empty one from a missing one.
    if (Value != nullptr) *Value += attribute.value();
    return true;
  }

  // A comment or processing instruction gives its text when asked directly, but adds nothing to
  // the text of an element around it: the text of an element holding "x", a comment and "y" is
  // "xy".
  void AppendTextOf(const void* Node, std::string& Out) const override {
    pugi::xml_node node = AsPugiNode(Node);
    switch (node.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
      case pugi::node_comment:
      case pugi::node_pi:
        Out += node.value();
        break;
      case pugi::node_element:
      case pugi::node_document:
        AppendDescendantText(node, Out);
        break;
      default:
        break;
    }
  }

  void SetTextOf(void* Element, std::string_view Text) override {
    pugi::xml_node element = AsPugiNode(Element);
    pugi::xml_node only = element.first_child();
    // The common case of one text node is rewritten in place, so a handle to that node stays part
    // of the tree. An empty Text does not come this way: it leaves the element without children.
    if (!Text.empty() && only && only == element.last_child() && only.type() == pugi::node_pcdata) {
      if (!only.set_value(Text.data(), Text.size())) throw std::bad_alloc();
      return;
    }
    // The new text first, so that running out of memory leaves the children.
    pugi::xml_node text;
    if (!Text.empty()) {
      text = element.append_child(pugi::node_pcdata);
      if (!text) throw std::bad_alloc();
      if (!text.set_value(Text.data(), Text.size())) {
        element.remove_child(text);
        throw std::bad_alloc();
      }
    }
    // pugixml frees what it removes: the children move under a holder instead, so that handles
    // to them stay valid while the document lives.
    for (pugi::xml_node child = element.first_child(); child && child != text;) {
      // Taken before the move, since afterwards the child's next sibling would be one under the
      // holder.
      pugi::xml_node next = child.next_sibling();
      if (!Holder().append_move(child)) throw EXmlError("The node cannot be moved");
      child = next;
    }
  }

  void WriteNode(const void* Node, TXmlTextWriter& Writer) const override {
    Write(AsPugiNode(Node), Writer);
  }

  void AppendNamespaceOf(const void* Node, std::string& Out) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() != pugi::node_element) return;
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    if (const char* uri = NamespaceInScope(node, prefix)) Out += uri;
  }

  // offset_debug is negative for a node whose name or value does not lie in the parsed buffer,
  // such as one added later; such nodes, the document node and a document that was not parsed give
  // 0, meaning no line.
  int LineOf(const void* Node) const override {
    const ptrdiff_t offset = AsPugiNode(Node).offset_debug();
    if (offset < 0 || AsPugiNode(Node).type() == pugi::node_document || FLineStarts.empty())
      return 0;
    const auto after =
        std::upper_bound(FLineStarts.begin(), FLineStarts.end(), static_cast<size_t>(offset));
    const ptrdiff_t line = after - FLineStarts.begin();
    return line <= INT_MAX ? static_cast<int>(line) : 0;
  }

  // A null Before appends the element; any other must be a child of Parent. For the name "p:item"
  // and the URI "urn:a", the new element gets its own xmlns:p attribute unless p already stands
  // for "urn:a" at the parent.
  void* NewElementBefore(void* Parent, std::string_view Name, std::string_view NamespaceURI,
                         void* Before) override {
    pugi::xml_node parent = AsPugiNode(Parent);
    if (parent.type() == pugi::node_document) CheckNoRoot(parent, Name);
    const size_t colon = Name.find(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : Name.substr(0, colon);
    // Without a URI there is nothing to declare the prefix with, and an undeclared prefix would
    // make the written document unparsable here.
    if (NamespaceURI.empty() && !prefix.empty()) {
      throw EXmlError(fmt::format("The prefix of \"{}\" needs a namespace", Name));
    }
    // As libxml2 does: the prefix is declared unless the parent's scope binds it to the URI.
    bool declare = false;
    if (!NamespaceURI.empty()) {
      // The scope is looked up from the parent, before the new element exists. A document node
      // declares nothing, so a root element with a URI brings its own declaration.
      const char* bound =
          parent.type() == pugi::node_element ? NamespaceInScope(parent, prefix) : nullptr;
      declare = bound == nullptr || NamespaceURI != bound;
    }
    std::string declaration;
    // Kept in a string of its own, because Terminated has one buffer per document and the
    // element's name needs it at the same time.
    if (declare) declaration = prefix.empty() ? "xmlns" : fmt::format("xmlns:{}", prefix);
    const char* name = Terminated(Name);
    pugi::xml_node node = Before != nullptr
                              ? parent.insert_child_before(pugi::node_element, AsPugiNode(Before))
                              : parent.append_child(pugi::node_element);
    if (!node) throw std::bad_alloc();
    bool complete = node.set_name(name);
    if (complete && declare) {
      pugi::xml_attribute attribute = node.append_attribute(declaration.c_str());
      complete = attribute && attribute.set_value(NamespaceURI.data(), NamespaceURI.size());
    }
    // Takes the element out again when the name, the attribute or its value could not be stored,
    // so no half-made element stays in the tree.
    if (!complete) {
      parent.remove_child(node);
      throw std::bad_alloc();
    }
    return node.internal_object();
  }

  void AppendTextTo(void* Element, std::string_view Text) override {
    pugi::xml_node element = AsPugiNode(Element);
    pugi::xml_node node = element.append_child(pugi::node_pcdata);
    if (!node) throw std::bad_alloc();
    if (!node.set_value(Text.data(), Text.size())) {
      element.remove_child(node);
      throw std::bad_alloc();
    }
  }

  void RemoveNode(void* Node) override {
    pugi::xml_node node = AsPugiNode(Node);
    // Under the holder, as SetText does; pugixml would free it.
    if (!Holder().append_move(node)) {
      throw EXmlError(fmt::format("A {} cannot be removed from this DOM",
                                  node.type() == pugi::node_doctype ? "document type" : "node"));
    }
  }

  void DropBlankTextsBelow(void* Node) override { DropBlankTextNodes(AsPugiNode(Node)); }

  // Unlike RemoveNode this frees the node and all below it at once, so no handle to any of them
  // may be used afterwards.
  void DiscardNode(void* Node) override {
    pugi::xml_node node = AsPugiNode(Node);
    if (!node.parent().remove_child(node)) throw EXmlError("The node cannot be discarded");
  }

  // The view points at the name pugixml stores, without a copy: "p:item" gives "item", and a name
  // without a colon is returned whole. PrefixOf gives the other part.
  std::string_view LocalNameOf(const void* Node) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() != pugi::node_element) return {};
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }

  std::string_view PrefixOf(const void* Node) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() != pugi::node_element) return {};
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  }

  // The view points into the value of the declaring attribute, which may belong to an ancestor, so
  // it holds only as long as that attribute is unchanged and not freed.
  std::string_view NamespaceViewOf(const void* Node) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() != pugi::node_element) return {};
    const char* uri = NamespaceInScope(node, PrefixOf(Node));
    return uri == nullptr ? std::string_view() : std::string_view(uri);
  }

  // The value lies in one piece in pugixml's memory, so the caller's buffer stays unused. A
  // missing attribute and an empty one both read as empty; GetAttributeOf tells them apart.
  std::string_view AttributeViewOf(const void* Node, std::string_view Name,
                                   std::string&) const override {
    pugi::xml_node node = AsPugiNode(Node);
    if (node.type() != pugi::node_element) return {};
    pugi::xml_attribute attribute = FindAttribute(node, Name);
    return attribute ? std::string_view(attribute.value()) : std::string_view();
  }

 private:
  void CheckNoRoot(pugi::xml_node Document, std::string_view Name) const {
    for (pugi::xml_node child = Document.first_child(); child; child = child.next_sibling()) {
      // The holder is an element under the document as well and must not count, or a document
      // whose root was removed could not get a new one.
      if (child.type() == pugi::node_element && child != FHolder) {
        throw EXmlError(
            fmt::format("A document has one root element: \"{}\" cannot stand beside \"{}\"", Name,
                        child.name()));
      }
    }
  }

  // The URI the prefix (empty: the default namespace) stands for at Element; null when none.
  static const char* NamespaceInScope(pugi::xml_node Element, std::string_view Prefix) {
    // XML binds this prefix by itself, so it needs no declaration in the document.
    if (Prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    // Climbs from the element outwards, so the nearest declaration wins. The climb ends at the
    // document node or at the empty parent of a detached handle, neither of which is an element.
    for (; Element.type() == pugi::node_element; Element = Element.parent()) {
      for (pugi::xml_attribute a = Element.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (!name.starts_with("xmlns")) continue;
        // The empty prefix matches plain "xmlns", of 5 characters. A prefix adds the colon and its
        // own length: for "ab" the name must be "xmlns:ab", of 2 + 6 = 8.
        if (Prefix.empty()
                ? name.size() == 5
                : name.size() == Prefix.size() + 6 && name[5] == ':' && name.substr(6) == Prefix) {
          // xmlns="" takes the default namespace away.
          return *a.value() == '\0' ? nullptr : a.value();
        }
      }
    }
    return nullptr;
  }

  // Every blank text below, also an element's only child; moved under the holder, so that
  // handles to them stay valid.
  void DropBlankTextNodes(pugi::xml_node Node) {
    for (pugi::xml_node child = Node.first_child(); child;) {
      pugi::xml_node next = child.next_sibling();
      if (child.type() == pugi::node_element) {
        // Entering the holder would move its blank texts to its own end, so with two or more of
        // them the walk would meet them again and again without end.
        if (child != FHolder) DropBlankTextNodes(child);
      } else if (child.type() == pugi::node_pcdata && IsBlankPcdata(child.value())) {
        if (!Holder().append_move(child)) throw EXmlError("The node cannot be moved");
      }
      child = next;
    }
  }

  static pugi::xml_attribute FindAttribute(pugi::xml_node Element, std::string_view Name) {
    for (pugi::xml_attribute a = Element.first_attribute(); a; a = a.next_attribute()) {
      if (Name == a.name()) return a;
    }
    return {};
  }

  static void AppendDescendantText(pugi::xml_node Node, std::string& Out) {
    for (pugi::xml_node child = Node.first_child(); child; child = child.next_sibling()) {
      switch (child.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
          Out += child.value();
          break;
        case pugi::node_element:
          AppendDescendantText(child, Out);
          break;
        default:
          break;
      }
    }
  }

  // pugixml takes names as C strings.
  const char* Terminated(std::string_view Name) {
    if (Name.find('\0') != std::string_view::npos) {
      throw EXmlError("An XML name cannot hold a NUL character");
    }
    FName.assign(Name);
    return FName.c_str();
  }

  // An element the walks skip, under the document node.
  pugi::xml_node Holder() {
    if (!FHolder) {
      FHolder = FDoc.append_child(pugi::node_element);
      if (!FHolder) throw std::bad_alloc();
    }
    return FHolder;
  }

  void Write(pugi::xml_node Node, TXmlTextWriter& Writer) const {
    switch (Node.type()) {
      case pugi::node_document:
        for (pugi::xml_node child = Node.first_child(); child; child = child.next_sibling()) {
          // Leaves the removed nodes out of the written document.
          if (child != FHolder) Write(child, Writer);
        }
        break;
      case pugi::node_element:
        WriteElement(Node, Writer);
        break;
      case pugi::node_pcdata:
        Writer.Text(Node.value());
        break;
      case pugi::node_cdata:
        Writer.CData(Node.value());
        break;
      case pugi::node_comment:
        Writer.Comment(Node.value());
        break;
      case pugi::node_pi:
        Writer.ProcessingInstruction(Node.name(), Node.value());
        break;
      case pugi::node_doctype:
        Writer.Markup(fmt::format("<!DOCTYPE {}>", Node.value()));
        break;
      default:
        break;
    }
  }

  void WriteAttributesOf(const void* Node, TXmlTextWriter& Writer) const override {
    for (pugi::xml_attribute a = AsPugiNode(Node).first_attribute(); a; a = a.next_attribute()) {
      Writer.Attribute(a.name(), a.value());
    }
  }

  void WriteElement(pugi::xml_node Element, TXmlTextWriter& Writer) const {
    const std::string_view name = Element.name();
    Writer.StartElement(name);
    WriteAttributesOf(Element.internal_object(), Writer);
    pugi::xml_node first = Element.first_child();
    if (!first) {
      Writer.EndEmptyElement();
      return;
    }
    // One text or CDATA section directly in the element is enough, wherever it stands among the
    // children, so they are searched before the start tag is closed: the writer is told before it
    // gets the first child.
    bool inlineContent = false;
    for (pugi::xml_node child = first; child && !inlineContent; child = child.next_sibling()) {
      inlineContent = child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata;
    }
    Writer.EndStartTag(inlineContent);
    for (pugi::xml_node child = first; child; child = child.next_sibling()) Write(child, Writer);
    Writer.EndElement(name);
  }

  pugi::xml_document FDoc;
  // Empty until the first node is removed; comparing a real node with the empty handle is false,
  // so the skips above need no extra test.
  pugi::xml_node FHolder;
  std::string FName;
  // Ascending, as LineOf's binary search needs; empty in a document that was not parsed.
  std::vector<size_t> FLineStarts;
};

// ---------------------------------------------------------------------------------------------
// The parse

// Over the parsed tree: the declaration's version, namespace prefixes, repeated attributes and
// the depth, and the layout text dropped, as the libxml2 form does.
std::optional<TParseProblem> SettleTree(TPugiXmlDocument& Document) {
  pugi::xml_document& doc = Document.Doc();
  for (pugi::xml_node node = doc.first_child(); node;) {
    // Fetched first, because remove_child frees the node.
    pugi::xml_node next = node.next_sibling();
    if (node.type() == pugi::node_declaration) {
      pugi::xml_attribute version = node.attribute("version");
      if (!version) {
        return TParseProblem{static_cast<size_t>(std::max<ptrdiff_t>(node.offset_debug(), 0)),
                             pcDeclaration, "Malformed declaration expecting version"};
      }
      Document.TakeVersion(version.value());
      // The version is kept by the document itself, so the declaration need not stay as a node,
      // and the later walks do not meet it.
      doc.remove_child(node);
    }
    node = next;
  }
  // For an element pugixml gives the offset of its name, one byte after the '<'. The clamp turns a
  // missing offset, which is negative, into the start of the text.
  auto at = [](pugi::xml_node Node) {
    return static_cast<size_t>(std::max<ptrdiff_t>(Node.offset_debug(), 0));
  };
  // The namespace declarations of the elements the walk is in: each prefix with how often it is
  // declared, so that a prefixed name is checked at once however deep it lies, and per element
  // the declarations it added.
  std::unordered_map<std::string_view, int> prefixes;
  std::vector<std::string_view> declaredPrefixes;
  struct TScope {
    size_t Prefixes;   // declaredPrefixes' size before the element
    int Declarations;  // its own, the default namespace's included
  };
  std::vector<TScope> scopes;
  int inScope = 0;
  // A prefix declared again further in is counted twice: with p on an element and on its child,
  // the count is 2 inside the child and back to 1 after it, so p is still known to the outer
  // element. inScope counts both declarations as well.
  auto enter = [&](pugi::xml_node Node) {
    TScope scope{declaredPrefixes.size(), 0};
    for (pugi::xml_attribute a = Node.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view name = a.name();
      if (name == "xmlns") {
        ++scope.Declarations;
      } else if (name.starts_with("xmlns:")) {
        ++scope.Declarations;
        declaredPrefixes.push_back(name.substr(6));
        ++prefixes[name.substr(6)];
      }
    }
    inScope += scope.Declarations;
    scopes.push_back(scope);
  };
  // Undoes exactly what enter did for the innermost element, so each enter needs one leave, in
  // reverse order: at once for an element without children, otherwise when the walk climbs back
  // out of it.
  auto leave = [&] {
    const TScope scope = scopes.back();
    scopes.pop_back();
    inScope -= scope.Declarations;
    while (declaredPrefixes.size() > scope.Prefixes) {
      const auto entry = prefixes.find(declaredPrefixes.back());
      if (--entry->second == 0) prefixes.erase(entry);
      declaredPrefixes.pop_back();
    }
  };
  auto declared = [&](std::string_view Prefix) {
    return Prefix == "xml" || prefixes.find(Prefix) != prefixes.end();
  };
  std::vector<std::string_view> names;
  int depth = 1;
  // Goes down and up through the nodes in a loop, without recursion, so the depth of the text
  // cannot exhaust the stack before it is checked. Depth is 1 for nodes directly under the
  // document.
  for (pugi::xml_node node = doc.first_child(); node;) {
    if (node.type() == pugi::node_element) {
      if (depth > kMaxDepth) {
        return TParseProblem{at(node), pcDepth,
                             fmt::format("Excessive depth in document: {}", kMaxDepth - 1)};
      }
      const std::string_view name = node.name();
      // Before the prefix checks, since an element's own declarations already apply to its own
      // name and attributes, in whatever order they stand.
      enter(node);
      if (inScope > kXmlMaxNamespacesInScope) {
        return TParseProblem{at(node), kXmlBoundExceeded, NamespaceScopeReason(name)};
      }
      if (const size_t colon = name.find(':'); colon != std::string_view::npos) {
        const std::string_view prefix = name.substr(0, colon);
        // Refuses "p:", ":a", "a:b:c" and an element under the reserved prefix xmlns.
        if (prefix.empty() || colon + 1 == name.size() ||
            name.find(':', colon + 1) != std::string_view::npos || prefix == "xmlns") {
          return TParseProblem{at(node), pcNamespace,
                               fmt::format("Failed to parse QName '{}'", name)};
        }
        if (!declared(prefix)) {
          return TParseProblem{at(node), pcNamespace,
                               fmt::format("Namespace prefix {} on {} is not defined", prefix,
                                           name.substr(colon + 1))};
        }
      }
      names.clear();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view attribute = a.name();
        names.push_back(attribute);
        const size_t colon = attribute.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view prefix = attribute.substr(0, colon);
        if (prefix == "xmlns") {
          // Only a prefix may not be bound to nothing; a plain xmlns="" has no colon, was passed
          // over above, and takes the default namespace away.
          if (*a.value() == '\0') {
            return TParseProblem{at(node), pcNamespace,
                                 fmt::format("{}: Empty XML namespace is not allowed", attribute)};
          }
        } else if (!declared(prefix)) {
          return TParseProblem{at(node), pcNamespace,
                               fmt::format("Namespace prefix {} for {} on {} is not defined",
                                           prefix, attribute.substr(colon + 1), name)};
        }
      }
      // Sorting brings equal names together, so one pass finds a repeat without comparing each
      // pair, which would be slow on an element with very many attributes. The message therefore
      // names the first repeat in sorted order.
      std::sort(names.begin(), names.end());
      if (auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end()) {
        return TParseProblem{at(node), pcDuplicateAttribute,
                             fmt::format("Attribute {} redefined", *twice)};
      }
      bool hasElement = false;
      for (pugi::xml_node child = node.first_child(); child && !hasElement;
           child = child.next_sibling()) {
        hasElement = child.type() == pugi::node_element;
      }
      // Blank text goes only where an element stands beside it: the blanks in "<a> <b/> </a>" are
      // dropped, while "<a> </a>" keeps its one. They can be freed outright because no caller has
      // a handle yet.
      if (hasElement) {
        for (pugi::xml_node child = node.first_child(); child;) {
          pugi::xml_node next = child.next_sibling();
          if (child.type() == pugi::node_pcdata && IsBlankPcdata(child.value())) {
            node.remove_child(child);
          }
          child = next;
        }
      }
      // Asked for after the blanks are gone, so the walk does not step onto a freed node.
      if (pugi::xml_node child = node.first_child()) {
        node = child;
        ++depth;
        continue;
      }
      leave();
    }
    // Climbs until there is a next sibling. For "<a><b/></a>" it goes from b to a, leaves a's
    // scope, then reaches the document and ends; the document was never entered, so it returns
    // before the leave.
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (node == doc) return std::nullopt;
      // Every child of that element has been walked.
      leave();
    }
    node = node.next_sibling();
  }
  return std::nullopt;
}

std::pair<int, int> LineAndColumn(std::string_view Text, size_t Offset) {
  Offset = std::min(Offset, Text.size());
  const std::string_view before = Text.substr(0, Offset);
  const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  const size_t lineStart = before.rfind('\n');
  const size_t column = lineStart == std::string_view::npos ? Offset + 1 : Offset - lineStart;
  return {line, static_cast<int>(std::min<size_t>(column, INT_MAX))};
}

class TPugiXmlDom final : public TXmlDom {
 public:
  std::string_view Name() const override { return "pugixml"; }

  std::unique_ptr<TXmlDocument> NewDocument() const override {
    return std::make_unique<TPugiXmlDocument>();
  }

 protected:
  std::unique_ptr<TXmlDocument> Parse(std::string_view Text, std::string_view SourceName,
                                      bool EncodingFromText) const override {
    // Lines and columns are kept as int, so longer texts are refused before any work. There is no
    // place to name, hence the zeros and the offset of -1.
    if (Text.size() > static_cast<size_t>(INT_MAX)) {
      throw EXmlParseError(SourceName, 0, 0, -1, pcTooLarge, "Document too large");
    }
    // Text may point into this string from here on, so it has to live to the end of the parse; the
    // document itself works on its own copy.
    std::string converted;
    if (EncodingFromText) {
      // Only here does an encoding named in the text count. Otherwise Text is taken as UTF-8
      // already, whatever its declaration says, and just a byte-order mark is dropped.
      Text = FileTextAsUtf8(Text, SourceName, converted);
    } else if (Text.starts_with("\xEF\xBB\xBF")) {
      Text.remove_prefix(3);
    }
    // A caller that walked the text already hands over its count.
    if (!TXmlCountedText::Take(Text)) CheckXmlBounds(Text, SourceName);
    // Captures Text by reference and is made after the conversion, so that lines and columns are
    // counted in the same text as the offsets.
    auto fail = [&](const TParseProblem& Problem) {
      const auto [line, column] = LineAndColumn(Text, Problem.Offset);
      return EXmlParseError(SourceName, line, column, static_cast<std::int64_t>(Problem.Offset),
                            Problem.Code, Problem.Reason);
    };

    size_t lineBreaks = 0;
    std::optional<TParseProblem> problem = CheckCharacters(Text, lineBreaks);
    TMarkupScan scan(Text);
    // Skipped after a bad character, because the walk expects valid ones; pugixml still runs, as
    // it may find an error further ahead in the text.
    if (!problem) problem = scan.Run();

    auto document = std::make_unique<TPugiXmlDocument>();
    // Texts are decoded as XML says (references, line ends, blanks in attribute values); every
    // blank text is kept, the layout among elements goes afterwards. Where no blank text can
    // stand beside anything but elements, pugixml keeps only an element's only blank text and
    // so makes no nodes for the layout at all.
    constexpr unsigned kOptions =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
        pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;
    const unsigned options =
        kOptions |
        (scan.BlanksBesideOtherNodes() ? pugi::parse_ws_pcdata : pugi::parse_ws_pcdata_single);
    const pugi::xml_parse_result result = document->Load(Text, options);
    // Lack of memory says nothing about the text, so it does not become a parse error.
    if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
    if (!result) {
      const size_t offset = static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0));
      // The earlier of the two findings is the first error of the text.
      if (!problem || offset < problem->Offset) {
        std::string_view reason = PugiReason(result.status);
        // pugixml has one status for a wrong end tag and for elements still open when the text
        // runs out; an offset at or past the end means the latter.
        if (result.status == pugi::status_end_element_mismatch && offset >= Text.size()) {
          reason = "Premature end of data";
        }
        problem = TParseProblem{offset, static_cast<int>(result.status),
                                std::string(reason.empty() ? result.description() : reason)};
      }
    }
    // Runs only on a text without findings so far, since a tree cut off by an error would give
    // misleading ones.
    if (!problem) problem = SettleTree(*document);
    if (problem) throw fail(*problem);
    // At this point CheckCharacters has gone through the whole text, so lineBreaks is the full
    // count and the table is reserved at its exact size.
    document->TakeLineStarts(Text, lineBreaks);
    return document;
  }
};

}  // namespace

const TXmlDom& PugiXmlDom() {
  // One shared object serves all callers: it has no fields, and what a parse produces lives in the
  // document it returns. It is built on the first call, which C++ guards against several threads
  // at once.
  static const TPugiXmlDom dom;
  return dom;
}

}  // namespace qor
