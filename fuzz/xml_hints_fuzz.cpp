// The hint file lies beside the program where anyone may replace it: reading it must never crash
// or hang, a refused text must say why, and every question must have an answer ("No info" at
// worst), also through "sameAs" chains that loop.
//
// Input: the whole input is the hint file's text. The paths asked are those of the elements of the
// tree (as far as a budget goes), the values of their "sameAs" attributes and a few fixed ones.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/xml_hints.h"
#include "xml/pugi_dom.h"
#include "xml/xml_dom.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void Ask(const qor::TXMLHints& Hints, const std::string& Path) {
  Check(!Hints.GetHint(Path).empty());
}

void WalkPaths(const qor::TXMLHints& Hints, qor::TXmlNode Node, const std::string& Path,
               int& Budget) {
  for (qor::TXmlNode child = Node.FirstChild(); child && --Budget >= 0;
       child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    const std::string path = Path.empty() ? child.Name() : Path + "/" + child.Name();
    Ask(Hints, path);
    Ask(Hints, child.Attribute("sameAs"));
    WalkPaths(Hints, child, path, Budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<qor::TXMLHints> hints = qor::TXMLHints::FromText(text);
  for (const char* path : {"", "/", "//", "a", "a/b", "a//b/", "kx_ofComment"}) Ask(*hints, path);
  std::unique_ptr<qor::TXmlDocument> document;
  try {
    document = qor::PugiXmlDom().ParseText(text, "hint text");
  } catch (const qor::EXmlError&) {
    Check(!hints->Problem().empty());
    return 0;
  }
  int budget = 2000;
  for (qor::TXmlNode top = document->DocumentNode().FirstChild(); top; top = top.NextSibling()) {
    if (top.IsElement()) WalkPaths(*hints, top, "", budget);
  }
  return 0;
}
