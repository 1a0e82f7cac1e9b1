#pragma once

// The runtime under the typed SCL classes (scl.h): node objects over the program's DOM, lists as
// live views over an element's children, the value conversions and the strict null switch.
//
// Objects. A TXMLNode wraps one node of a parsed document and shares the ownership of it, so
// that any object keeps its document alive. An element object builds the objects of its children
// once, when its child list is first needed, each of the class its tag is registered for in this
// element (a plain TXMLNode otherwise), and keeps them: the same child always gives the same
// object. Changes made through the objects keep those child lists in step with the tree;
// changing the tree through DOMNode() does not.
//
// Matching. A child element gets a registered class when its qualified or its local name equals
// the tag and it lies in the namespace of its parent (compared by URI), in any namespace when the
// parent has none.
//
// Absent values are made on reading: a missing attribute is added empty, a missing single child
// is appended as an empty element in the parent's namespace and with the parent's prefix, and a
// text content without children gets an empty text node. Nothing is cached but the child lists:
// every getter reads the tree and every setter writes it.
//
// Texts are the model's Windows-1252 (characters the code page lacks read as '?').
//
// Main thread only, or one thread per document; the strict null switch is process-wide.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/read_error.h"
#include "model/iec61850_model.h"
#include "xml/xml_dom.h"

namespace qor::scl {

// An error of the binding: the program's own texts, with the line of the element concerned (0 when
// not known). Parse errors name the file, line and column. It carries the readers' error shape: a
// value the binding cannot take unless said otherwise.
class ESCLError : public E61850Error, public TReadErrorCarrier {
 public:
  explicit ESCLError(const std::string& Message, int Line = 0,
                     TReadErrorKind Kind = TReadErrorKind::IllegalValue)
      : E61850Error(Message), TReadErrorCarrier({Kind, Line, 0, -1, Message}) {}
  explicit ESCLError(const TReadError& Error)
      : E61850Error(Error.Message), TReadErrorCarrier(Error) {}
  int Line() const { return ReadError().Line; }
};

// Whether an absent or empty Boolean or number fails to convert (on) or reads False / 0 (off).
// On at start.
bool NullStrictConvert();
void SetNullStrictConvert(bool Value);

// Switches strict null conversion off for its scope and restores what was there on every exit.
class TNullStrictConvertOff {
 public:
  TNullStrictConvertOff() : FSaved(NullStrictConvert()) { SetNullStrictConvert(false); }
  ~TNullStrictConvertOff() { SetNullStrictConvert(FSaved); }
  TNullStrictConvertOff(const TNullStrictConvertOff&) = delete;
  TNullStrictConvertOff& operator=(const TNullStrictConvertOff&) = delete;

 private:
  bool FSaved;
};

// The value conversions of the getters, exposed for their tests. Null stands for an absent or
// empty text.
bool VariantToBoolean(std::string_view Text, int Line = 0);
std::uint32_t VariantToUInt32(std::string_view Text, int Line = 0);
std::int32_t VariantToInt32(std::string_view Text, int Line = 0);

class TXMLNode;
class TXMLDocContext;

// The class a child element gets for a tag: made by Factory.
using TXMLNodeFactory = std::shared_ptr<TXMLNode> (*)(const std::shared_ptr<TXMLDocContext>&,
                                                      const TXmlNode&);
struct TXMLRegistration {
  std::string_view Tag;
  TXMLNodeFactory Factory;
};

template <class T>
std::shared_ptr<TXMLNode> MakeNode(const std::shared_ptr<TXMLDocContext>& Context,
                                   const TXmlNode& Node) {
  return std::make_shared<T>(Context, Node);
}

// The object as the class T ("as" an interface); "Interface not supported" when it is not one.
// The binding's classes declare their own specialisations (scl.h).
template <class T>
std::shared_ptr<T> NodeAs(const std::shared_ptr<TXMLNode>& Node);

[[noreturn]] void ThrowInterfaceNotSupported(const TXMLNode* Node);
[[noreturn]] void ThrowListIndex(int Index, int Line);

class TXMLNode : public std::enable_shared_from_this<TXMLNode> {
 public:
  TXMLNode(const std::shared_ptr<TXMLDocContext>& Context, const TXmlNode& Node);
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;
  virtual ~TXMLNode();

  // The platform node's own operations.
  const TXmlNode& DOMNode() const { return FNode; }
  TXmlNodeKind NodeType() const { return FNode.Kind(); }
  std::string NodeName() const { return FNode.Name(); }  // with its prefix
  std::string LocalName() const;
  std::string Prefix() const;
  std::string NamespaceURI() const { return FNode.NamespaceURI(); }
  int Line() const { return FNode.Line(); }
  bool HasChildNodes() const { return !FNode.Child(0).IsNull(); }
  // Every child node (elements, texts, comments, ...) as an object.
  int ChildNodeCount();
  std::shared_ptr<TXMLNode> ChildNode(int Index);
  // The first child element whose qualified or local name is Name; null when there is none.
  std::shared_ptr<TXMLNode> FindChildNode(std::string_view Name);
  // Attributes as they are: reading these adds nothing.
  bool HasAttribute(std::string_view Name) const { return FNode.HasAttribute(Name); }
  std::string Attribute(std::string_view Name) const { return FNode.Attribute(Name); }
  void SetAttribute(std::string_view Name, std::string_view Value);
  // The node's own text: an element's single text or CDATA child (an empty text node is added
  // to an element without children); "Element does not contain a single text node" otherwise.
  std::string Text();
  void SetText(std::string_view Value);

 protected:
  // The class registered for a child element's local name; the generated classes chain to their
  // base. Tags carry no prefix, so a qualified name equal to a tag is a local name equal to it.
  virtual const TXMLRegistration* Registration(std::string_view LocalName) const;

  // Accessors of the generated classes.
  std::string GetTextAttribute(std::string_view Name);
  void SetTextAttribute(std::string_view Name, std::string_view Value);
  bool GetBooleanAttribute(std::string_view Name);
  void SetBooleanAttribute(std::string_view Name, bool Value);
  std::uint32_t GetUInt32Attribute(std::string_view Name);
  void SetUInt32Attribute(std::string_view Name, std::uint32_t Value);
  std::int32_t GetInt32Attribute(std::string_view Name);
  void SetInt32Attribute(std::string_view Name, std::int32_t Value);
  // The first child element registered for Tag, appended when there is none.
  std::shared_ptr<TXMLNode> ChildElement(std::string_view Tag);
  // The owner's list object for a repeated child, made on first use and kept.
  template <class TList>
  std::shared_ptr<TList> ListObject(std::unique_ptr<TList>& Slot, std::string_view Tag) {
    if (!Slot) Slot = std::make_unique<TList>(*this, Tag);
    return std::shared_ptr<TList>(shared_from_this(), Slot.get());
  }

  // A list wraps its owner's element and works on the owner's child list.
  explicit TXMLNode(TXMLNode* Host);
  TXMLNode& Host() { return *FHost; }

 private:
  friend class TXMLNodeCollection;
  friend class TXMLDocument;

  struct TChild {
    TXmlNode Node;
    const TXMLRegistration* Registration;  // null for a plain node
    std::shared_ptr<TXMLNode> Object;      // made on first use
  };

  std::vector<TChild>& Children();
  // OwnURI as the tree holds it (UTF-8).
  const TXMLRegistration* MatchChild(const TXmlNode& Child, std::string_view OwnURI) const;
  std::shared_ptr<TXMLNode> ObjectAt(size_t Index);
  // A new element for Tag before the child at Position (appended when Position is the end).
  size_t NewChildElement(std::string_view Tag, size_t Position);
  void RemoveChildAt(size_t Index);
  void ChildrenChanged();

  std::shared_ptr<TXMLDocContext> FContext;
  TXmlNode FNode;
  TXMLNode* FHost;
  bool FChildrenBuilt = false;
  // Counts the changes of the child list, so that lists know when their items moved.
  std::uint64_t FChildrenVersion = 0;
  std::vector<TChild> FChildren;
};

// A collection class in its own right (its own element's children with the item tag), or a list
// (the owner's children with the item tag). Items are counted from 0 in document order.
class TXMLNodeCollection : public TXMLNode {
 public:
  // A collection in its own right.
  TXMLNodeCollection(const std::shared_ptr<TXMLDocContext>& Context, const TXmlNode& Node,
                     std::string_view ItemTag);
  // A list over Owner's children.
  TXMLNodeCollection(TXMLNode& Owner, std::string_view ItemTag);

  int Count();
  // The item's DOM node, without making its object.
  TXmlNode ItemNode(int Index);
  void Clear();
  void Delete(int Index);
  // The item's index before it went; -1 when it is no item of this list.
  int Remove(const std::shared_ptr<TXMLNode>& Item);

 protected:
  std::shared_ptr<TXMLNode> ItemAt(int Index);
  // A new item appended to the owner's children, or placed at Index among all its children.
  std::shared_ptr<TXMLNode> AddItem();
  std::shared_ptr<TXMLNode> InsertItem(int Index);

 private:
  const std::vector<size_t>& Items();

  std::string_view FItemTag;
  std::uint64_t FItemsVersion = ~std::uint64_t{0};
  std::vector<size_t> FItems;  // positions in the owner's child list
};

// A list class: items of class T under one tag.
template <class T>
class TXMLNodeList : public TXMLNodeCollection {
 public:
  TXMLNodeList(TXMLNode& Owner, std::string_view ItemTag) : TXMLNodeCollection(Owner, ItemTag) {}
  std::shared_ptr<T> Add() { return NodeAs<T>(AddItem()); }
  std::shared_ptr<T> Insert(int Index) { return NodeAs<T>(InsertItem(Index)); }
  std::shared_ptr<T> Get_Item(int Index) { return NodeAs<T>(ItemAt(Index)); }
};

// A collection class in its own right whose items are of class T.
template <class T>
class TXMLNodeCollectionOf : public TXMLNodeCollection {
 public:
  using TXMLNodeCollection::TXMLNodeCollection;
  std::shared_ptr<T> Add() { return NodeAs<T>(AddItem()); }
  std::shared_ptr<T> Insert(int Index) { return NodeAs<T>(InsertItem(Index)); }

 protected:
  std::shared_ptr<T> Item(int Index) { return NodeAs<T>(ItemAt(Index)); }
};

// A list of plain elements that hold a text each.
class TXMLTextItemList : public TXMLNodeCollection {
 public:
  using TXMLNodeCollection::TXMLNodeCollection;
  std::shared_ptr<TXMLNode> Add(std::string_view Value);
  std::shared_ptr<TXMLNode> Insert(int Index, std::string_view Value);
  std::string Get_Item(int Index);
};

template <>
std::shared_ptr<TXMLNode> NodeAs<TXMLNode>(const std::shared_ptr<TXMLNode>& Node);

// The options a document works with, the same for every document: absent attributes and
// children are made on reading, an empty value reads as null, made children take their owner's
// prefix, and a namespace is declared where a made element needs it.
enum TXMLDocOption { doNodeAutoCreate, doAttrNull, doAutoPrefix, doNamespaceDecl };

// A parsed document: the DOM document and the object of its document element.
class TXMLDocument {
 public:
  static bool HasOption(TXMLDocOption) { return true; }

  explicit TXMLDocument(std::unique_ptr<TXmlDocument> Document);
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  TXmlDocument& DOMDocument();
  // The document element's object, of the class bound by GetDocBinding (a plain node before).
  std::shared_ptr<TXMLNode> DocumentElement();

 private:
  friend std::shared_ptr<TXMLNode> GetDocBinding(TXMLDocument&, std::string_view, TXMLNodeFactory,
                                                 std::string_view);
  std::shared_ptr<TXMLDocContext> FContext;
  std::shared_ptr<TXMLNode> FDocumentElement;
  TXMLNodeFactory FFactory = nullptr;
};
using IXMLDocument = TXMLDocument;
using IXMLNode = TXMLNode;
using IXMLNodeCollection = TXMLNodeCollection;

// The largest file LoadXMLDocument reads.
inline constexpr std::uint64_t kSCLMaxFileSize = std::uint64_t{1} << 30;

// A document parsed from a file by the program's safe parse (its declared encoding honoured),
// texts of nothing but whitespace dropped. ESCLError when the file cannot be read or parsed, or
// refers to an entity its document type declares, which nothing expands.
std::shared_ptr<TXMLDocument> LoadXMLDocument(const std::string& FileName);
// The same from a file's bytes read by the caller.
std::shared_ptr<TXMLDocument> LoadXMLFileText(std::string_view Text, std::string_view FileName);
// The same from UTF-8 text in memory.
std::shared_ptr<TXMLDocument> LoadXMLData(std::string_view Text,
                                          std::string_view SourceName = "XML text");

// Binds the class made by Factory to a document element named Tag (qualified or local), in
// Namespace or, when it is empty, in any; returns the document element's object.
std::shared_ptr<TXMLNode> GetDocBinding(TXMLDocument& Document, std::string_view Tag,
                                        TXMLNodeFactory Factory, std::string_view Namespace);
template <class T>
std::shared_ptr<TXMLNode> GetDocBinding(TXMLDocument& Document, std::string_view Tag,
                                        std::string_view Namespace = {}) {
  return GetDocBinding(Document, Tag, &MakeNode<T>, Namespace);
}

}  // namespace qor::scl
