#pragma once

// Path queries on built XML trees, so that tests look at the elements a case is about instead
// of comparing whole files.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/xml_writer.h"
#include "model/setup_data.h"
#include "xml/libxml_dom.h"
#include "xml/xml_dom.h"

namespace qor::test {

// The child elements of Node, in order, whose name is Name (every element for an empty Name).
inline std::vector<TXmlNode> Elements(TXmlNode Node, std::string_view Name = {}) {
  std::vector<TXmlNode> out;
  for (int i = 0, n = Node.ChildCount(); i < n; ++i) {
    TXmlNode child = Node.Child(i);
    if (child.IsElement() && (Name.empty() || child.Name() == Name)) out.push_back(child);
  }
  return out;
}

// The names of the child elements, in order.
inline std::vector<std::string> ElementNames(TXmlNode Node) {
  std::vector<std::string> out;
  for (TXmlNode child : Elements(Node)) out.push_back(child.Name());
  return out;
}

// Follows a path of child element names separated by '/'; "Name[k]" is the k-th (from 0) child
// with that name, "Filter[@class=Change]" the first "Filter" child whose class is "Change".
// Null when a step finds nothing.
inline TXmlNode At(TXmlNode Node, std::string_view Path) {
  while (!Path.empty() && !Node.IsNull()) {
    const size_t slash = Path.find('/');
    std::string_view step = Path.substr(0, slash);
    Path = slash == std::string_view::npos ? std::string_view() : Path.substr(slash + 1);
    size_t index = 0;
    std::string_view attr;
    std::string_view value;
    if (const size_t open = step.find('['); open != std::string_view::npos) {
      std::string_view inside = step.substr(open + 1, step.size() - open - 2);
      step = step.substr(0, open);
      if (!inside.empty() && inside[0] == '@') {
        const size_t eq = inside.find('=');
        attr = inside.substr(1, eq - 1);
        value = inside.substr(eq + 1);
      } else {
        index = std::stoul(std::string(inside));
      }
    }
    TXmlNode found;
    for (TXmlNode child : Elements(Node, step)) {
      if (!attr.empty()) {
        if (child.Attribute(attr) == value) {
          found = child;
          break;
        }
      } else if (index-- == 0) {
        found = child;
        break;
      }
    }
    Node = found;
  }
  return Node;
}

// The classes of a filter chain from Start down: each "Filter" child of the one before.
inline std::vector<std::string> Chain(TXmlNode Start) {
  std::vector<std::string> out;
  for (TXmlNode f = At(Start, "Filter"); !f.IsNull(); f = At(f, "Filter")) {
    out.push_back(f.Attribute("class"));
  }
  return out;
}

// A document with the root "Setup" and the gateway element, and a writer on it.
struct TXmlWriterFixture {
  explicit TXmlWriterFixture(TKXSetupData& Config)
      : Doc(LibXmlDom().NewDocument()),
        Root(Doc->DocumentNode().AppendChild("Setup")),
        Gateway(Root.AppendChild("Device")),
        Writer(Config, Gateway) {
    Root.SetAttribute("device", "Gateway");
    Gateway.SetAttribute("id", "Gateway");
  }
  std::unique_ptr<TXmlDocument> Doc;
  TXmlNode Root;
  TXmlNode Gateway;
  TDravikXMLWriter Writer;
};

}  // namespace qor::test
