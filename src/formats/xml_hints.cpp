#include "formats/xml_hints.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "xml/libxml_dom.h"
#include "xml/xml_dom.h"

namespace qor {

namespace {

TXmlNode RootElement(TXmlDocument& Document) {
  for (TXmlNode n = Document.DocumentNode().FirstChild(); n; n = n.NextSibling()) {
    if (n.IsElement()) return n;
  }
  return {};
}

bool HasDocumentType(TXmlDocument& Document) {
  for (TXmlNode n = Document.DocumentNode().FirstChild(); n; n = n.NextSibling()) {
    if (n.Kind() == TXmlNodeKind::xnDocumentType) return true;
  }
  return false;
}

}  // namespace

TXMLHints::TXMLHints(const std::string& FileName) {
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec)) return;
  try {
    Take(LibXmlDom().ParseFile(FileName, kHintFileMaxSize), FileName);
  } catch (const EXmlError& e) {
    FProblem = e.what();
  }
}

std::unique_ptr<TXMLHints> TXMLHints::FromText(std::string_view Text) {
  std::unique_ptr<TXMLHints> hints(new TXMLHints());
  try {
    if (Text.size() > kHintFileMaxSize) throw EXmlError("hint text: larger than allowed");
    hints->Take(LibXmlDom().ParseText(Text, "hint text"), "hint text");
  } catch (const EXmlError& e) {
    hints->FProblem = e.what();
  }
  return hints;
}

TXMLHints::~TXMLHints() = default;

void TXMLHints::Take(std::unique_ptr<TXmlDocument> Document, std::string_view Source) {
  // Texts shown to the user come from here: a document type could hide entities and is refused.
  if (HasDocumentType(*Document)) {
    throw EXmlError(std::string(Source) + ": a document type declaration is not allowed");
  }
  if (ParsedElementDepth(*Document) > kHintMaxDepth) {
    throw EXmlError(std::string(Source) + ": elements nest deeper than " +
                    std::to_string(kHintMaxDepth));
  }
  FDocument = std::move(Document);
}

void TXMLHints::SplitPath(char Delimiter, std::string_view Text, std::vector<std::string>& Parts) {
  Parts.clear();
  size_t start = 0;
  for (;;) {
    const size_t end = Text.find(Delimiter, start);
    Parts.emplace_back(Text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

TXmlNode TXMLHints::FindNode(TXmlNode Start, std::string_view Path) {
  std::vector<std::string> parts;
  SplitPath('/', Path, parts);
  TXmlNode node = Start;
  for (const std::string& part : parts) {
    if (!node) break;
    if (part.empty()) continue;
    node = node.FindChild(part);
  }
  return node;
}

std::string TXMLHints::GetHint(const std::string& Path) const {
  std::string result;
  if (FDocument && !Path.empty()) {
    const TXmlNode root = RootElement(*FDocument);
    // A "sameAs" chain that comes back to a path it took, or runs on too long, is a miss.
    std::vector<std::string> visited;
    std::string path = Path;
    while (root && !path.empty()) {
      const TXmlNode node = FindNode(root, path);
      if (!node) break;
      std::string sameAs = node.Attribute("sameAs");
      if (sameAs.empty()) {
        result = node.Text();
        break;
      }
      visited.push_back(std::move(path));
      if (static_cast<int>(visited.size()) > kHintMaxRedirects ||
          std::find(visited.begin(), visited.end(), sameAs) != visited.end()) {
        break;
      }
      path = std::move(sameAs);
    }
  }
  return result.empty() ? std::string(kNoHint) : result;
}

}  // namespace qor
