/*
 * Reads and changes the DOM tree directly on behalf of the typed classes, keeping no copy of
 * names, values or counts. The typed getters go through GetTextAttribute or ChildElement, which
 * add what is missing, so reading can change the document. Changes pass Changeable first, which
 * refuses a handle without a document or node. Collections walk their element's children anew at
 * each call and number only the elements that carry their tag.
 */
#include "plc/tc6/tc6_node.h"

#include <limits>

#include <fmt/format.h>

#include "foundation/text_utils.h"

namespace qor::tc6 {

namespace {

[[noreturn]] void ThrowIndex(int Index, int Line) {
  throw ETC6IndexError(fmt::format("List index out of bounds ({})", Index), Line);
}

[[noreturn]] void ThrowConversion(std::string_view Text, std::string_view Attribute,
                                  std::string_view Type, int Line) {
  throw ETC6ConvertError(fmt::format("Could not convert attribute \"{}\" (\"{}\") into type ({})",
                                     Attribute, Text, Type),
                         Line);
}

bool IsXmlBlank(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// The result is a view into Text, empty when Text holds only blanks.
std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && IsXmlBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsXmlBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

}  // namespace

// " TRUE " gives true, while an empty text or "yes" throws. The message quotes the text untrimmed,
// as it stands in the document.
bool TextToBoolean(std::string_view Text, std::string_view Attribute, int Line) {
  std::string_view value = Trimmed(Text);
  if (SameText(value, "true") || value == "1") return true;
  if (SameText(value, "false") || value == "0") return false;
  ThrowConversion(Text, Attribute, "Boolean", Line);
}

std::int64_t TextToInt64(std::string_view Text, std::string_view Attribute, int Line) {
  std::int64_t value = 0;
  if (!ReadWholeInt64(Trimmed(Text), value)) ThrowConversion(Text, Attribute, "Int64", Line);
  return value;
}

std::int32_t TextToInt32(std::string_view Text, std::string_view Attribute, int Line) {
  std::int64_t value = 0;
  // Reading 64 bits first lets the range check see the real number: 2147483648 is refused here
  // instead of wrapping to a negative value in the cast.
  if (!ReadWholeInt64(Trimmed(Text), value) || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    ThrowConversion(Text, Attribute, "Integer", Line);
  }
  return static_cast<std::int32_t>(value);
}

// Compares the namespace and not the prefix, so "p:pou" and "pou" both match Tag "pou" when each
// is bound to the TC6 namespace.
bool IsTC6Element(const TXmlNode& Node, std::string_view Tag) {
  return Node.IsElement() && Node.LocalNameUtf8() == Tag &&
         Node.NamespaceURIUtf8() == kTC6Namespace;
}

// ---------------------------------------------------------------------------------------------
// TXMLNode

std::string TXMLNode::LocalName() const {
  std::string name = NodeName();
  size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

TXMLNode TXMLNode::ChildNode(int Index) const {
  TXmlNode child = Index >= 0 ? FNode.Child(Index) : TXmlNode();
  if (child.IsNull()) ThrowIndex(Index, Line());
  return Wrap(child);
}

// Unlike ChildElement, this goes by name alone, whatever the namespace, and adds nothing when it
// finds no match.
TXMLNode TXMLNode::FindChildNode(std::string_view Name) const {
  for (TXmlNode child = FNode.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.NameIs(Name)) return Wrap(child);
    // Without a prefix the local name is the whole name, which was compared just above.
    if (child.PrefixUtf8().empty()) continue;
    std::string name = child.Name();
    if (std::string_view(name).substr(name.find(':') + 1) == Name) return Wrap(child);
  }
  return TXMLNode();
}

TXmlDocument& TXMLNode::Changeable() const {
  if (!FDocument || FNode.IsNull()) throw ETC6Error("The node is not part of a document");
  return *FDocument;
}

TXmlNode TXMLNode::NewElement(std::string_view Tag, const TXmlNode& Before) {
  Changeable();
  std::string_view prefix = FNode.PrefixUtf8();
  std::string name;
  // A parent "p:types" gives "p:", so Tag "pou" becomes "p:pou". Under a parent of another
  // namespace its prefix would be wrong for the new element, so the name stays bare.
  if (!prefix.empty() && FNode.NamespaceURIUtf8() == kTC6Namespace) {
    name = FNode.Name();
    name.resize(name.find(':') + 1);
  }
  name += Tag;
  return FNode.InsertElement(name, kTC6Namespace, Before);
}

TXMLNode TXMLNode::AddChild(std::string_view Tag) {
  return Wrap(NewElement(Tag, TXmlNode()));
}

TXMLNode TXMLNode::AddChild(std::string_view Tag, int Index) {
  if (Index < 0) ThrowIndex(Index, Line());
  TXmlNode before = FNode.Child(Index);
  // A null node means either just past the last child or further out. With three children, Index 3
  // appends and 4 throws.
  if (before.IsNull() && Index != ChildNodeCount()) ThrowIndex(Index, Line());
  return Wrap(NewElement(Tag, before));
}

void TXMLNode::DeleteChildNode(int Index) {
  Changeable();
  ChildNode(Index).FNode.Remove();
}

void TXMLNode::RemoveChildNode(const TXMLNode& Child) {
  Changeable();
  // The parent is compared so that a node from elsewhere in the tree, or one already taken out, is
  // refused.
  if (Child.IsNull() || !(Child.FNode.Parent() == FNode)) {
    throw ETC6Error("The node is not a child of \"" + NodeName() + "\"", Line());
  }
  TXmlNode node = Child.FNode;
  node.Remove();
}

void TXMLNode::ClearChildNodes() {
  Changeable();
  while (TXmlNode child = FNode.FirstChild()) child.Remove();
}

void TXMLNode::SetAttribute(std::string_view Name, std::string_view Value) {
  Changeable();
  FNode.SetAttribute(Name, Value);
}

void TXMLNode::SetNodeValue(std::string_view Value) {
  Changeable();
  FNode.SetText(Value);
}

std::string TXMLNode::GetTextAttribute(std::string_view Name) {
  bool present = false;
  std::string value = FNode.Attribute(Name, &present);
  // The attribute is added for a missing one only; one that is present but empty is left as it is.
  if (!present) SetAttribute(Name, "");
  return value;
}

void TXMLNode::SetTextAttribute(std::string_view Name, std::string_view Value) {
  SetAttribute(Name, Value);
}

bool TXMLNode::GetBooleanAttribute(std::string_view Name) {
  // A missing attribute is added empty and then fails to convert, so the empty attribute remains
  // after the throw. HasAttribute tells beforehand without adding anything.
  return TextToBoolean(GetTextAttribute(Name), Name, Line());
}

void TXMLNode::SetBooleanAttribute(std::string_view Name, bool Value) {
  // The capitalised spelling reads back because TextToBoolean ignores letter case.
  SetAttribute(Name, Value ? "True" : "False");
}

std::int64_t TXMLNode::GetInt64Attribute(std::string_view Name) {
  return TextToInt64(GetTextAttribute(Name), Name, Line());
}

void TXMLNode::SetInt64Attribute(std::string_view Name, std::int64_t Value) {
  SetAttribute(Name, std::to_string(Value));
}

std::int32_t TXMLNode::GetInt32Attribute(std::string_view Name) {
  return TextToInt32(GetTextAttribute(Name), Name, Line());
}

void TXMLNode::SetInt32Attribute(std::string_view Name, std::int32_t Value) {
  SetAttribute(Name, std::to_string(Value));
}

// When the tag occurs more than once the first element wins. After an append, the next call finds
// that same element instead of adding another.
TXMLNode TXMLNode::ChildElement(std::string_view Tag) {
  for (TXmlNode child = FNode.FirstChild(); child; child = child.NextSibling()) {
    if (IsTC6Element(child, Tag)) return Wrap(child);
  }
  return AddChild(Tag);
}

std::string TXMLNode::GetTextChild(std::string_view Tag) {
  return ChildElement(Tag).NodeValue();
}

void TXMLNode::SetTextChild(std::string_view Tag, std::string_view Value) {
  ChildElement(Tag).SetNodeValue(Value);
}

// ---------------------------------------------------------------------------------------------
// TXMLNodeCollection

int TXMLNodeCollection::Count() const {
  // Counting walks all children, so a loop that calls this on every turn costs a full walk each
  // time.
  int count = 0;
  for (TXmlNode child = DOMNode().FirstChild(); child; child = child.NextSibling()) {
    if (IsTC6Element(child, FItemTag)) ++count;
  }
  return count;
}

TXmlNode TXMLNodeCollection::ItemNode(int Index) const {
  if (Index >= 0) {
    int at = 0;
    for (TXmlNode child = DOMNode().FirstChild(); child; child = child.NextSibling()) {
      // The && keeps at from advancing on other nodes. For the children text, pou, comment, pou
      // and Index 1, the first pou compares 0 and the second 1, which is returned.
      if (IsTC6Element(child, FItemTag) && at++ == Index) return child;
    }
  }
  ThrowIndex(Index, Line());
}

void TXMLNodeCollection::Clear() {
  Changeable();
  TXmlNode child = DOMNode().FirstChild();
  while (child) {
    // Taken before the removal, which cuts the node's link to its next sibling.
    TXmlNode next = child.NextSibling();
    if (IsTC6Element(child, FItemTag)) child.Remove();
    child = next;
  }
}

void TXMLNodeCollection::Delete(int Index) {
  Changeable();
  ItemNode(Index).Remove();
}

int TXMLNodeCollection::Remove(const TXMLNode& Item) {
  Changeable();
  int at = 0;
  for (TXmlNode child = DOMNode().FirstChild(); child; child = child.NextSibling()) {
    if (!IsTC6Element(child, FItemTag)) continue;
    // Identity decides, not content: an equal-looking item elsewhere gives -1 and nothing is
    // removed.
    if (child == Item.DOMNode()) {
      child.Remove();
      return at;
    }
    ++at;
  }
  return -1;
}

TXMLNode TXMLNodeCollection::AddItem() {
  return AddChild(FItemTag);
}

TXMLNode TXMLNodeCollection::InsertItem(int Index) {
  // Index counts texts, comments and other elements too. With a comment followed by one item, 1
  // places the new item before the existing one and 2 after it.
  return AddChild(FItemTag, Index);
}

}  // namespace qor::tc6
