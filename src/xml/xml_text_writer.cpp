/*
 * Writes XML markup by appending to the caller's string as a tree is walked, keeping only a depth
 * and an inline marker and no stack of open names. The caller therefore passes the name again at
 * the end tag and pairs its start and end calls itself. Each node's output is framed by BeginLine
 * and EndLine, which write nothing unless line mode is on. Escaping goes through one table built
 * at compile time.
 */
#include "xml/xml_text_writer.h"

#include <array>
#include <cstdint>

#include "foundation/quit_signals.h"

namespace qor {

namespace {

// Bytes written as a reference: in text & < > and CR (a parser would turn a bare CR into LF)
// and the control characters other than TAB and LF; in attribute values also " and TAB and
// LF, which attribute-value normalisation would turn into blanks.
constexpr uint8_t kEscapeInText = 1;
constexpr uint8_t kEscapeInAttribute = 2;

// Indexed by the unsigned byte. Bytes from 0x80 up stay 0, so UTF-8 sequences pass unchanged.
constexpr std::array<uint8_t, 256> MakeEscapeTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) {
    table[static_cast<size_t>(c)] = kEscapeInAttribute;
    if (c != '\t' && c != '\n') table[static_cast<size_t>(c)] |= kEscapeInText;
  }
  for (char c : {'&', '<', '>'}) {
    table[static_cast<unsigned char>(c)] = kEscapeInText | kEscapeInAttribute;
  }
  table[static_cast<unsigned char>('"')] = kEscapeInAttribute;
  return table;
}

constexpr std::array<uint8_t, 256> kEscape = MakeEscapeTable();

// Copies each run of unmarked bytes in one append, then writes one reference: "a<b" takes two
// rounds.
void AppendEscaped(std::string& Out, std::string_view Text, uint8_t Context) {
  size_t i = 0;
  while (i < Text.size()) {
    size_t run = i;
    while (run < Text.size() && (kEscape[static_cast<unsigned char>(Text[run])] & Context) == 0) {
      ++run;
    }
    Out.append(Text.data() + i, run - i);
    if (run == Text.size()) break;
    const char c = Text[run];
    switch (c) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      default: {
        // Only control characters get here, so the code is at most 31 and two digits suffice: CR
        // gives 13, TAB just 9.
        const auto code = static_cast<unsigned>(static_cast<unsigned char>(c));
        Out += "&#";
        if (code >= 10) Out += static_cast<char>('0' + code / 10);
        Out += static_cast<char>('0' + code % 10);
        Out += ';';
      }
    }
    i = run + 1;
  }
}

}  // namespace

void TXmlTextWriter::BeginLine() {
  if (LineMode()) FOut.append(static_cast<size_t>(FDepth) * 2, ' ');
}

void TXmlTextWriter::EndLine() {
  if (LineMode()) FOut += "\r\n";
}

void TXmlTextWriter::StartElement(std::string_view Name) {
  // The text of a large document takes long: a quit request ends it here.
  ThrowIfQuitRequested();
  BeginLine();
  FOut += '<';
  FOut += Name;
}

void TXmlTextWriter::Attribute(std::string_view Name, std::string_view Value) {
  StartAttribute(Name);
  AttributeText(Value);
  EndAttribute();
}

void TXmlTextWriter::StartAttribute(std::string_view Name) {
  FOut += ' ';
  FOut += Name;
  FOut += "=\"";
}

void TXmlTextWriter::AttributeText(std::string_view Text) {
  AppendEscaped(FOut, Text, kEscapeInAttribute);
}

// The ampersand is appended directly, since AttributeText would escape it.
void TXmlTextWriter::AttributeEntityReference(std::string_view Name) {
  FOut += '&';
  FOut += Name;
  FOut += ';';
}

// The depth stays as it is: only EndStartTag raises it.
void TXmlTextWriter::EndEmptyElement() {
  FOut += "/>";
  EndLine();
}

void TXmlTextWriter::EndStartTag(bool InlineContent) {
  FOut += '>';
  ++FDepth;
  // Inside inline contents this returns early, so nested elements leave the outermost one's marker
  // alone.
  if (!LineMode()) return;
  if (InlineContent) {
    // Taken after the increment, so it is at least 1 and never clashes with 0 for none.
    FInlineFrom = FDepth;
  } else {
    FOut += "\r\n";
  }
}

void TXmlTextWriter::EndElement(std::string_view Name) {
  // Compared before the decrement, to match the depth EndStartTag stored.
  const bool endsInline = FInlineFrom == FDepth;
  --FDepth;
  // Cleared before EndLine, so that the line break follows this end tag.
  if (endsInline) FInlineFrom = 0;
  if (!endsInline) BeginLine();
  FOut += "</";
  FOut += Name;
  FOut += '>';
  EndLine();
}

void TXmlTextWriter::Text(std::string_view Text) {
  BeginLine();
  AppendEscaped(FOut, Text, kEscapeInText);
  EndLine();
}

void TXmlTextWriter::CData(std::string_view Text) {
  BeginLine();
  FOut += "<![CDATA[";
  // "]]>" would end the section: it ends after "]]" and a second one starts with ">".
  for (size_t end = Text.find("]]>"); end != std::string_view::npos; end = Text.find("]]>")) {
    // For "a]]>b" the first section holds "a]]" and the second ">b".
    FOut.append(Text.data(), end + 2);
    FOut += "]]><![CDATA[";
    Text.remove_prefix(end + 2);
  }
  FOut += Text;
  FOut += "]]>";
  EndLine();
}

void TXmlTextWriter::EntityReference(std::string_view Name) {
  BeginLine();
  FOut += '&';
  FOut += Name;
  FOut += ';';
  EndLine();
}

void TXmlTextWriter::Comment(std::string_view Text) {
  BeginLine();
  FOut += "<!--";
  FOut += Text;
  FOut += "-->";
  EndLine();
}

void TXmlTextWriter::ProcessingInstruction(std::string_view Target, std::string_view Data) {
  BeginLine();
  FOut += "<?";
  FOut += Target;
  if (!Data.empty()) {
    FOut += ' ';
    FOut += Data;
  }
  FOut += "?>";
  EndLine();
}

void TXmlTextWriter::Markup(std::string_view Text) {
  BeginLine();
  FOut += Text;
  EndLine();
}

}  // namespace qor
