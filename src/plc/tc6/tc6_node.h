#pragma once

// The runtime under the typed PLCopen TC6 classes (tc6.h): handles over the program's DOM, lists
// as live views over an element's children with one tag, and the value conversions.
//
// Handles. A TXMLNode is a small value: the shared document and one of its nodes. Copies share
// the node; nothing is cached, so every getter reads the tree and every setter writes it at the
// time of the call, and any handle keeps its document alive. Classes type nodes statically: an
// accessor returns the class of its child, and a node from the plain child list may be wrapped
// in its class (TXMLBlock(node)).
//
// Matching. A child "E" of an element is a child element whose local name is "E" in the TC6
// namespace.
//
// Absent parts are made on reading: a missing attribute is added empty; a missing child element
// or text child is appended empty at the end of its parent, in the TC6 namespace with the
// parent's prefix. An empty or unreadable Boolean or integer raises ETC6ConvertError.
//
// Texts are the model's Windows-1252 (the DOM converts at its boundary; characters the code page
// lacks read as '?'); XML texts of whole nodes and documents are UTF-8.
//
// Main thread only, or one thread per document.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/read_error.h"
#include "xml/xml_dom.h"

namespace qor::tc6 {

// The namespace of the published PLCopen TC6 XML schema, version 2.01.
inline constexpr std::string_view kTC6Namespace = "http://www.plcopen.org/xml/tc6_0201";

// An error of the binding; parse errors stay EXmlParseError. Line is the element's line in the
// parsed text, 0 when not known. It carries the readers' error shape: a value the binding cannot
// take unless said otherwise.
class ETC6Error : public EXmlError, public TReadErrorCarrier {
 public:
  explicit ETC6Error(const std::string& Message, int Line = 0,
                     TReadErrorKind Kind = TReadErrorKind::IllegalValue)
      : EXmlError(Message), TReadErrorCarrier({Kind, Line, 0, -1, Message}) {}
  int Line() const { return ReadError().Line; }
};

// An item index outside a list, a collection or a child list: "List index out of bounds (%d)".
class ETC6IndexError : public ETC6Error {
 public:
  using ETC6Error::ETC6Error;
};

// A Boolean or integer attribute whose text does not convert; the message names the attribute.
class ETC6ConvertError : public ETC6Error {
 public:
  using ETC6Error::ETC6Error;
};

// The value conversions of the getters, exposed for their tests. Booleans read "true" and
// "false" in any letter case and "1" and "0"; integers are whole decimal numbers in range;
// blanks around either are ignored, as the schema's types allow.
bool TextToBoolean(std::string_view Text, std::string_view Attribute, int Line = 0);
std::int64_t TextToInt64(std::string_view Text, std::string_view Attribute, int Line = 0);
std::int32_t TextToInt32(std::string_view Text, std::string_view Attribute, int Line = 0);

class TXMLNode {
 public:
  TXMLNode() = default;
  TXMLNode(std::shared_ptr<TXmlDocument> Document, const TXmlNode& Node)
      : FDocument(std::move(Document)), FNode(Node) {}

  bool IsNull() const { return FNode.IsNull(); }
  explicit operator bool() const { return !FNode.IsNull(); }
  // The same node of the same document.
  bool SameNode(const TXMLNode& Other) const { return FNode == Other.FNode; }

  const TXmlNode& DOMNode() const { return FNode; }
  const std::shared_ptr<TXmlDocument>& OwnerDocument() const { return FDocument; }

  // The platform node's own operations; none of them makes anything absent.
  TXmlNodeKind NodeType() const { return FNode.Kind(); }
  bool IsElement() const { return FNode.IsElement(); }
  std::string NodeName() const { return FNode.Name(); }  // with its prefix
  std::string LocalName() const;
  std::string NamespaceURI() const { return FNode.NamespaceURI(); }
  int Line() const { return FNode.Line(); }
  TXMLNode ParentNode() const { return Wrap(FNode.Parent()); }
  bool HasChildNodes() const { return !FNode.FirstChild().IsNull(); }
  // Every child node (elements, texts, comments, ...) in document order; ETC6IndexError outside
  // 0 .. ChildNodeCount() - 1.
  int ChildNodeCount() const { return FNode.ChildCount(); }
  TXMLNode ChildNode(int Index) const;
  // The first child element whose qualified or local name is Name; null when there is none.
  TXMLNode FindChildNode(std::string_view Name) const;
  // A new child element Tag in the TC6 namespace with this element's prefix: appended, or placed
  // at Index among all child nodes (Index == ChildNodeCount() appends).
  TXMLNode AddChild(std::string_view Tag);
  TXMLNode AddChild(std::string_view Tag, int Index);
  // Takes child nodes out of the tree.
  void DeleteChildNode(int Index);
  void RemoveChildNode(const TXMLNode& Child);  // ETC6Error when it is no child of this node
  void ClearChildNodes();
  // Attributes as they are: reading these adds nothing.
  bool HasAttribute(std::string_view Name) const { return FNode.HasAttribute(Name); }
  std::string GetAttribute(std::string_view Name) const { return FNode.Attribute(Name); }
  void SetAttribute(std::string_view Name, std::string_view Value);
  // The texts and CDATA below the node, joined; setting replaces an element's children by the
  // one text.
  std::string NodeValue() const { return FNode.Text(); }
  void SetNodeValue(std::string_view Value);
  // The node and everything below as compact UTF-8 XML text, no declaration.
  std::string XmlText() const { return FNode.XmlText(false); }

 protected:
  TXMLNode Wrap(const TXmlNode& Node) const { return TXMLNode(FDocument, Node); }

  // Accessors of the generated classes.
  std::string GetTextAttribute(std::string_view Name);
  void SetTextAttribute(std::string_view Name, std::string_view Value);
  bool GetBooleanAttribute(std::string_view Name);
  void SetBooleanAttribute(std::string_view Name, bool Value);
  std::int64_t GetInt64Attribute(std::string_view Name);
  void SetInt64Attribute(std::string_view Name, std::int64_t Value);
  std::int32_t GetInt32Attribute(std::string_view Name);
  void SetInt32Attribute(std::string_view Name, std::int32_t Value);
  // The first child element Tag, appended when there is none.
  TXMLNode ChildElement(std::string_view Tag);
  std::string GetTextChild(std::string_view Tag);
  void SetTextChild(std::string_view Tag, std::string_view Value);

 private:
  friend class TXMLNodeCollection;
  TXmlNode NewElement(std::string_view Tag, const TXmlNode& Before);
  TXmlDocument& Changeable() const;

  std::shared_ptr<TXmlDocument> FDocument;
  TXmlNode FNode;
};

// Whether the node is an element Tag of the TC6 namespace.
bool IsTC6Element(const TXmlNode& Node, std::string_view Tag);

// The children with one tag of an element, counted from 0 in document order: a list (over its
// owner's element) or a collection class in its own right (over its own element). Other
// children, texts and comments are skipped.
class TXMLNodeCollection : public TXMLNode {
 public:
  TXMLNodeCollection() = default;
  TXMLNodeCollection(const TXMLNode& Element, std::string_view ItemTag)
      : TXMLNode(Element), FItemTag(ItemTag) {}

  std::string_view ItemTag() const { return FItemTag; }
  int Count() const;
  // The item's DOM node; ETC6IndexError outside 0 .. Count() - 1.
  TXmlNode ItemNode(int Index) const;
  // Removes every item, the item at Index, or the given item (its index before it went; -1
  // when it is no item here).
  void Clear();
  void Delete(int Index);
  int Remove(const TXMLNode& Item);

 protected:
  TXMLNode ItemAt(int Index) const { return Wrap(ItemNode(Index)); }
  // A new item appended to the element's children, or placed at Index among all its child
  // nodes (not among the items).
  TXMLNode AddItem();
  TXMLNode InsertItem(int Index);

 private:
  std::string_view FItemTag;
};

// The one template of every list and collection: items of class T.
template <class T>
class TXMLNodeList : public TXMLNodeCollection {
 public:
  using TXMLNodeCollection::TXMLNodeCollection;
  T Add() { return T(AddItem()); }
  T Insert(int Index) { return T(InsertItem(Index)); }
  T Get_Item(int Index) const { return T(ItemAt(Index)); }
};

using IXMLNode = TXMLNode;
using IXMLNodeCollection = TXMLNodeCollection;

// The largest project file LoadProject reads.
inline constexpr std::uint64_t kTC6MaxFileSize = std::uint64_t{64} << 20;

}  // namespace qor::tc6
