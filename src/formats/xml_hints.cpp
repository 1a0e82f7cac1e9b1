#include "formats/xml_hints.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "xml/pugi_dom.h"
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

// How deep the elements nest (1 for the root alone), walked without recursion.
int ElementDepth(TXmlDocument& Document) {
  int deepest = 0;
  int depth = 0;
  TXmlNode node = Document.DocumentNode().FirstChild();
  while (node) {
    if (node.IsElement()) {
      deepest = std::max(deepest, ++depth);
      if (TXmlNode child = node.FirstChild()) {
        node = child;
        continue;
      }
      --depth;
    }
    // Up to the next sibling of this node or of an element above it.
    while (node && !node.NextSibling()) {
      node = node.Parent();
      if (node && node.IsElement()) --depth;
    }
    if (node) node = node.NextSibling();
  }
  return deepest;
}

// pugixml, not libxml2: libxml2's name dictionary stops growing at about 16,000 buckets, so a
// hint file keyed by tens of thousands of element names made each name's lookup walk a chain.
const TXmlDom& HintDom() {
  return PugiXmlDom();
}

}  // namespace

TXMLHints::TXMLHints(const std::string& FileName) {
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec)) return;
  try {
    Take(HintDom().ParseFile(FileName, kHintFileMaxSize), FileName);
  } catch (const EXmlError& e) {
    FProblem = e.what();
  }
}

std::unique_ptr<TXMLHints> TXMLHints::FromText(std::string_view Text) {
  std::unique_ptr<TXMLHints> hints(new TXMLHints());
  try {
    if (Text.size() > kHintFileMaxSize) throw EXmlError("hint text: larger than allowed");
    hints->Take(HintDom().ParseText(Text, "hint text"), "hint text");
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
  if (ElementDepth(*Document) > kHintMaxDepth) {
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
