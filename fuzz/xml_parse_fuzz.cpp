// XML texts from files, device images and snapshots go through the one safe parse, of each of the
// two DOMs. It must never crash or hang; what it accepts must be written back as text that parses
// to the same text; and any model text stored in a tree must read back the same after writing and
// parsing.
//
// Input: the whole input is parsed as a document; its first kValueBytes bytes, as Windows-1252
// model text, become an attribute value, a text and a CDATA section of a new tree (escaping is
// a matter of a few bytes at a time, and a long value only costs time).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "xml/libxml_dom.h"
#include "xml/pugi_dom.h"
#include "xml/xml_bounds.h"
#include "xml/xml_check.h"

namespace {

constexpr size_t kValueBytes = 4096;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every node reachable through the handles reads without harm.
void Walk(qor::TXmlNode Node, int& Budget) {
  if (--Budget < 0) return;
  Node.Name();
  Node.Text();
  Node.Attribute("a");
  Node.HasAttribute("xmlns");
  Check(Node.Line() >= 0);
  if (Node.IsElement()) Node.NamespaceURI();
  int count = Node.ChildCount();
  for (int i = 0; i < count; ++i) {
    qor::TXmlNode child = Node.Child(i);
    Check(!child.IsNull() && child.Parent() == Node);
    Walk(child, Budget);
  }
  Check(Node.Child(count).IsNull());
}

// What a parser makes of line breaks in a CDATA section.
std::string NormalisedLineBreaks(std::string_view Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '\r') {
      out += '\n';
      if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      out += Text[i];
    }
  }
  return out;
}

// The elements of the tree below Node by local name.
void TallyElements(qor::TXmlNode Node, std::map<std::string, std::uint64_t>& Counts, int& Budget) {
  for (qor::TXmlNode child = Node.FirstChild(); child && --Budget >= 0;
       child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    std::string name = child.Name();
    if (const size_t colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
    ++Counts[name];
    TallyElements(child, Counts, Budget);
  }
}

// The count on the markup, which refuses SCL files before their tree, never sees fewer elements
// of a name than the parse made.
void CheckMarkupCount(qor::TXmlDocument& Document, std::string_view Text) {
  std::map<std::string, std::uint64_t> counts;
  int budget = 10000;
  TallyElements(Document.DocumentNode(), counts, budget);
  for (const auto& [name, count] : counts) {
    Check(qor::CountXmlElements(Text, {{name, count - 1}}).has_value());
  }
}

void ParseAndWriteBack(const qor::TXmlDom& Dom, std::string_view Text) {
  std::unique_ptr<qor::TXmlDocument> document;
  try {
    document = Dom.ParseText(Text);
  } catch (const qor::EXmlParseError& error) {
    Check(error.Line() >= 0 && error.what()[0] != '\0');
    return;
  }
  int budget = 10000;
  Walk(document->DocumentNode(), budget);
  CheckMarkupCount(*document, Text);
  std::string compact = document->DocumentNode().XmlText();
  std::string indented = document->DocumentNode().XmlText(true);
  auto again = Dom.ParseText(compact);
  Check(again->DocumentNode().XmlText() == compact);
  Dom.ParseText(indented);
  Dom.ParseText(document->DocumentText());
  // The blank texts dropped, what is left is written and read alike.
  document->DropBlankTexts();
  compact = document->DocumentNode().XmlText();
  Check(Dom.ParseText(compact)->DocumentNode().XmlText() == compact);
}

void StoreAndReadBack(const qor::TXmlDom& Dom, std::string_view Value) {
  auto document = Dom.NewDocument();
  qor::TXmlNode root = document->DocumentNode().AppendChild("a");
  root.SetAttribute("v", Value);
  root.SetText(Value);
  root.AppendCData(Value);
  std::string text = root.XmlText();
  // XML cannot carry NUL or the other control characters below 0x20 but TAB, LF and CR.
  for (char c : Value) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return;
  }
  auto parsed = Dom.ParseText(text);
  qor::TXmlNode back = parsed->DocumentNode().FindChild("a");
  Check(back.Attribute("v") == Value);
  Check(back.Text() == std::string(Value) + NormalisedLineBreaks(Value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const qor::TXmlDom* dom : {&qor::LibXmlDom(), &qor::PugiXmlDom()}) {
    ParseAndWriteBack(*dom, text);
    StoreAndReadBack(*dom, text.substr(0, kValueBytes));
  }

  std::string message;
  bool wellFormed = qor::IsWellFormedXml(text, message);
  Check(wellFormed == message.empty());
  if (!wellFormed) Check(message.rfind("Error Code : ", 0) == 0);
  return 0;
}
