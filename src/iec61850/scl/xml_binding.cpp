/*
 * Puts typed node objects over a DOM tree, made only when asked for. A load function parses the
 * text and Bind prepares the tree; GetDocBinding then makes the root object. Each node builds a
 * table of its DOM children on first use, pairing each child with its registration and, later, its
 * object. Collections and lists hold positions in that table. Edits made through these classes
 * change tree and table together and raise a version number, which tells collections to look up
 * their positions again. Attribute texts are converted anew at each read.
 */
#include "iec61850/scl/xml_binding.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "foundation/text_utils.h"
#include "foundation/vector_room.h"
#include "xml/libxml_dom.h"
#include "xml/text_encoding.h"

namespace qor::scl {

// Owns the DOM document; every object of the document shares it.
class TXMLDocContext {
 public:
  explicit TXMLDocContext(std::unique_ptr<TXmlDocument> Document)
      : FDocument(std::move(Document)) {}
  TXmlDocument& Document() { return *FDocument; }

 private:
  std::unique_ptr<TXmlDocument> FDocument;
};

namespace {

// Decides whether an empty text raises an error or reads as 0 or false. It guards no other data,
// so relaxed access is enough.
std::atomic<bool> gNullStrictConvert{true};

[[noreturn]] void ThrowConversion(std::string_view From, std::string_view To, int Line) {
  throw ESCLError(fmt::format("Could not convert variant of type ({}) into type ({})", From, To),
                  Line);
}

// "true" / "false" in any letter case.
bool ReadBooleanWord(std::string_view Text, bool& Value) {
  if (SameText(Text, "true")) {
    Value = true;
    return true;
  }
  if (SameText(Text, "false")) {
    Value = false;
    return true;
  }
  return false;
}

// from_chars takes no leading plus, so "+5" is cut to "5". "+-5" is left whole, or it would pass
// as -5.
std::string_view WithoutPlus(std::string_view Text) {
  if (Text.size() > 1 && Text[0] == '+' && Text[1] != '-') Text.remove_prefix(1);
  return Text;
}

// A finite decimal number; "inf" and "nan" are no numbers here.
bool ReadReal(std::string_view Text, double& Value) {
  Text = WithoutPlus(Text);
  if (Text.empty()) return false;
  for (char c : Text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return false;
    }
  }
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The end test refuses leftovers: "1.5.2" stops after "1.5".
  return ec == std::errc() && end == Text.data() + Text.size() && std::isfinite(Value);
}

// A text as a 64-bit integer: a whole number, a real number rounded to the nearest (ties to
// even), or a Boolean word (1, 0).
std::int64_t VariantToInt64(std::string_view Text, std::string_view Target, int Line) {
  if (Text.empty()) {
    if (NullStrictConvert()) ThrowConversion("Null", Target, Line);
    return 0;
  }
  std::int64_t whole = 0;
  // Whole numbers are tried first because a double holds integers exactly only up to 2^53; larger
  // ones would lose digits.
  if (ReadWholeInt64(Text, whole)) return whole;
  double real = 0;
  if (ReadReal(Text, real)) {
    // In the default rounding mode "2.5" gives 2 and "3.5" gives 4.
    double rounded = std::nearbyint(real);
    // 2^63 is the first double above the range.
    if (rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0) {
      return static_cast<std::int64_t>(rounded);
    }
    ThrowConversion("Double", Target, Line);
  }
  bool word = false;
  if (ReadBooleanWord(Text, word)) return word ? 1 : 0;
  ThrowConversion("String", Target, Line);
}

// Whether two texts of the tree (UTF-8) read the same as model text, where every character the
// code page lacks reads as '?'.
bool ReadSame(std::string_view A, std::string_view B) {
  if (A == B) return true;
  // Conversion leaves ASCII as it is, so two different ASCII texts stay different. Only a mixed or
  // non-ASCII pair needs the costlier comparison.
  if (IsAsciiText(A) && IsAsciiText(B)) return false;
  return Utf8ToCp1252(A) == Utf8ToCp1252(B);
}

// Whether the element's qualified or local name reads as Name.
bool QualifiedOrLocalNameIs(const TXmlNode& Node, std::string_view Name) {
  if (Node.NameIs(Name)) return true;
  // An ASCII text without '?' equals no name that is not ASCII, in either encoding.
  if (!IsAsciiText(Name) || Name.find('?') != std::string_view::npos) {
    std::string name = Node.Name();
    size_t colon = name.find(':');
    return colon != std::string::npos && name.substr(colon + 1) == Name;
  }
  // Without a prefix the local name is the whole name, which NameIs has already refused.
  return !Node.PrefixUtf8().empty() && Node.LocalNameUtf8() == Name;
}

}  // namespace

bool NullStrictConvert() {
  return gNullStrictConvert.load(std::memory_order_relaxed);
}

void SetNullStrictConvert(bool Value) {
  gNullStrictConvert.store(Value, std::memory_order_relaxed);
}

bool VariantToBoolean(std::string_view Text, int Line) {
  if (Text.empty()) {
    if (NullStrictConvert()) ThrowConversion("Null", "Boolean", Line);
    return false;
  }
  bool value = false;
  if (ReadBooleanWord(Text, value)) return value;
  std::int64_t whole = 0;
  if (ReadWholeInt64(Text, whole)) return whole != 0;
  double real = 0;
  // Not rounded, unlike the integer conversions: "0.4" reads true here but 0 as a number.
  if (ReadReal(Text, real)) return real != 0;
  ThrowConversion("String", "Boolean", Line);
}

std::uint32_t VariantToUInt32(std::string_view Text, int Line) {
  // The low 32 bits of the 64-bit value: "-2" reads 4294967294.
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(VariantToInt64(Text, "Int64", Line)));
}

std::int32_t VariantToInt32(std::string_view Text, int Line) {
  std::int64_t value = VariantToInt64(Text, "Integer", Line);
  // Out of range is an error here, where VariantToUInt32 keeps the low 32 bits: "3000000000"
  // raises.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    ThrowConversion("String", "Integer", Line);
  }
  return static_cast<std::int32_t>(value);
}

void ThrowInterfaceNotSupported(const TXMLNode* Node) {
  throw ESCLError("Interface not supported", Node != nullptr ? Node->Line() : 0);
}

void ThrowListIndex(int Index, int Line) {
  throw ESCLError(fmt::format("List index out of bounds ({})", Index), Line);
}

// Any node is a TXMLNode already, so only null is refused.
template <>
std::shared_ptr<TXMLNode> NodeAs<TXMLNode>(const std::shared_ptr<TXMLNode>& Node) {
  if (!Node) ThrowInterfaceNotSupported(nullptr);
  return Node;
}

// ---------------------------------------------------------------------------------------------
// TXMLNode

TXMLNode::TXMLNode(const std::shared_ptr<TXMLDocContext>& Context, const TXmlNode& Node)
    : FContext(Context), FNode(Node), FHost(this) {}

// For list objects: the list shares its owner's context and DOM node and names the owner as host,
// so both work on one child table. The host must outlive the list's use of it.
TXMLNode::TXMLNode(TXMLNode* Host) : FContext(Host->FContext), FNode(Host->FNode), FHost(Host) {}

TXMLNode::~TXMLNode() = default;

std::string TXMLNode::LocalName() const {
  std::string name = NodeName();
  size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string TXMLNode::Prefix() const {
  std::string name = NodeName();
  size_t colon = name.find(':');
  return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

// Counts the host's children of every kind, texts and comments included. On a list this is
// therefore not the number of items; Count gives that.
int TXMLNode::ChildNodeCount() {
  return static_cast<int>(Host().Children().size());
}

std::shared_ptr<TXMLNode> TXMLNode::ChildNode(int Index) {
  TXMLNode& host = Host();
  if (Index < 0 || static_cast<size_t>(Index) >= host.Children().size()) {
    ThrowListIndex(Index, host.Line());
  }
  return host.ObjectAt(static_cast<size_t>(Index));
}

// Returns the first match in document order, by qualified or local name and without looking at the
// namespace. Unlike ChildElement it creates nothing and returns null when there is no match.
std::shared_ptr<TXMLNode> TXMLNode::FindChildNode(std::string_view Name) {
  TXMLNode& host = Host();
  std::vector<TChild>& children = host.Children();
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].Node.IsElement() && QualifiedOrLocalNameIs(children[i].Node, Name)) {
      return host.ObjectAt(i);
    }
  }
  return nullptr;
}

void TXMLNode::SetAttribute(std::string_view Name, std::string_view Value) {
  FNode.SetAttribute(Name, Value);
}

std::string TXMLNode::Text() {
  TXMLNode& host = Host();
  if (!host.FNode.IsElement()) return host.FNode.Text();
  std::vector<TChild>& children = host.Children();
  // Reading an empty element changes the tree: it gains an empty text node. The table gets the
  // matching entry at once, so the next read finds a single text and takes the normal way.
  if (children.empty()) {
    host.FNode.AppendText("");
    children.push_back({host.FNode.Child(0), nullptr, nullptr});
    host.ChildrenChanged();
    return {};
  }
  TXmlNodeKind kind = children.front().Node.Kind();
  // Child elements, comments or several text pieces have no single text to return, so they raise
  // an error instead of being joined.
  if (children.size() != 1 || (kind != TXmlNodeKind::xnText && kind != TXmlNodeKind::xnCData)) {
    throw ESCLError("Element does not contain a single text node", host.Line());
  }
  return children.front().Node.Text();
}

void TXMLNode::SetText(std::string_view Value) {
  TXMLNode& host = Host();
  host.FNode.SetText(Value);
  // The new content replaces the nodes the table points to, so the table is dropped and rebuilt at
  // the next use. The version must rise too, or collections would keep positions from the old
  // table.
  host.FChildren.clear();
  host.FChildrenBuilt = false;
  host.ChildrenChanged();
}

// The end of the chain of generated overrides. A plain node registers no tags, so its children
// become plain nodes as well.
const TXMLRegistration* TXMLNode::Registration(std::string_view) const {
  return nullptr;
}

// Reading an absent attribute writes it into the tree as empty. The typed getters come through
// here, so for them an absent attribute counts as an empty text: an error under strict conversion,
// else 0 or false.
std::string TXMLNode::GetTextAttribute(std::string_view Name) {
  bool present = false;
  std::string value = FNode.Attribute(Name, &present);
  if (!present) FNode.SetAttribute(Name, "");
  return value;
}

void TXMLNode::SetTextAttribute(std::string_view Name, std::string_view Value) {
  FNode.SetAttribute(Name, Value);
}

bool TXMLNode::GetBooleanAttribute(std::string_view Name) {
  return VariantToBoolean(GetTextAttribute(Name), Line());
}

void TXMLNode::SetBooleanAttribute(std::string_view Name, bool Value) {
  FNode.SetAttribute(Name, Value ? "True" : "False");
}

std::uint32_t TXMLNode::GetUInt32Attribute(std::string_view Name) {
  return VariantToUInt32(GetTextAttribute(Name), Line());
}

void TXMLNode::SetUInt32Attribute(std::string_view Name, std::uint32_t Value) {
  FNode.SetAttribute(Name, std::to_string(Value));
}

std::int32_t TXMLNode::GetInt32Attribute(std::string_view Name) {
  return VariantToInt32(GetTextAttribute(Name), Line());
}

void TXMLNode::SetInt32Attribute(std::string_view Name, std::int32_t Value) {
  FNode.SetAttribute(Name, std::to_string(Value));
}

// Finds the first child registered under Tag, so a same-named child that MatchChild turned down
// for its namespace does not count. When there is none, a new element is appended after all
// children, which means that a getter can change the document.
std::shared_ptr<TXMLNode> TXMLNode::ChildElement(std::string_view Tag) {
  TXMLNode& host = Host();
  std::vector<TChild>& children = host.Children();
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].Registration != nullptr && children[i].Registration->Tag == Tag) {
      return host.ObjectAt(i);
    }
  }
  return host.ObjectAt(host.NewChildElement(Tag, children.size()));
}

std::vector<TXMLNode::TChild>& TXMLNode::Children() {
  if (!FChildrenBuilt) {
    std::string_view ownURI = FNode.NamespaceURIUtf8();
    size_t count = 0;
    // Counting first lets the table reserve its room once.
    for (TXmlNode child = FNode.FirstChild(); child; child = child.NextSibling()) ++count;
    FChildren.reserve(count);
    for (TXmlNode child = FNode.FirstChild(); child; child = child.NextSibling()) {
      // Texts and comments get entries too, without a registration, so a table index is also the
      // position among the DOM children.
      FChildren.push_back(
          {child, child.IsElement() ? MatchChild(child, ownURI) : nullptr, nullptr});
    }
    FChildrenBuilt = true;
  }
  return FChildren;
}

const TXMLRegistration* TXMLNode::MatchChild(const TXmlNode& Child, std::string_view OwnURI) const {
  // Tags are ASCII without '?', so comparing the tree's UTF-8 with them is exact.
  const TXMLRegistration* registration = Registration(Child.LocalNameUtf8());
  if (registration == nullptr) return nullptr;
  // A parent with a namespace accepts only children of the same one; a parent without a namespace
  // accepts a registered name from any. A refused child still has its entry and becomes a plain
  // node.
  if (!OwnURI.empty() && !ReadSame(Child.NamespaceURIUtf8(), OwnURI)) return nullptr;
  return registration;
}

// The table must be built and Index valid, as neither is checked. The object is kept in the entry,
// so asking again gives the same one; Remove relies on this.
std::shared_ptr<TXMLNode> TXMLNode::ObjectAt(size_t Index) {
  TChild& child = FChildren[Index];
  if (!child.Object) {
    child.Object = child.Registration != nullptr ? child.Registration->Factory(FContext, child.Node)
                                                 : MakeNode<TXMLNode>(FContext, child.Node);
  }
  return child.Object;
}

size_t TXMLNode::NewChildElement(std::string_view Tag, size_t Position) {
  std::vector<TChild>& children = Children();
  std::string prefix = Prefix();
  // The new element takes its parent's prefix: under "s:SCL" the tag "Header" becomes "s:Header".
  std::string name = prefix.empty() ? std::string(Tag) : prefix + ":" + std::string(Tag);
  // An empty node stands for "no successor" when Position is the end of the table.
  TXmlNode before = Position < children.size() ? children[Position].Node : TXmlNode();
  // The entry first, so that running out of memory leaves the tree as it was.
  ReserveGrowing(children, children.size() + 1);
  TXmlNode created = FNode.InsertElement(name, FNode.NamespaceURI(), before);
  // The room was reserved above, so this insertion moves no storage and tree and table stay in
  // step. The tag comes from the binding and the namespace is the parent's, so MatchChild is not
  // needed.
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(Position),
                  TChild{created, Registration(Tag), nullptr});
  ChildrenChanged();
  return Position;
}

void TXMLNode::RemoveChildAt(size_t Index) {
  // The DOM node goes first, while the entry that refers to it still exists. Callers must have
  // built the table.
  FChildren[Index].Node.Remove();
  FChildren.erase(FChildren.begin() + static_cast<std::ptrdiff_t>(Index));
  ChildrenChanged();
}

void TXMLNode::ChildrenChanged() {
  ++FChildrenVersion;
}

// ---------------------------------------------------------------------------------------------
// Collections and lists

TXMLNodeCollection::TXMLNodeCollection(const std::shared_ptr<TXMLDocContext>& Context,
                                       const TXmlNode& Node, std::string_view ItemTag)
    : TXMLNode(Context, Node), FItemTag(ItemTag) {}

TXMLNodeCollection::TXMLNodeCollection(TXMLNode& Owner, std::string_view ItemTag)
    : TXMLNode(&Owner), FItemTag(ItemTag) {}

// Gives positions in the host's table: children A, B, A with item tag A give 0 and 2. Children()
// runs before the version test so that a dropped table is rebuilt first. The reference shows the
// state before an edit until Items() is called again.
const std::vector<size_t>& TXMLNodeCollection::Items() {
  TXMLNode& host = Host();
  std::vector<TChild>& children = host.Children();
  if (FItemsVersion != host.FChildrenVersion) {
    FItems.clear();
    for (size_t i = 0; i < children.size(); ++i) {
      if (children[i].Registration != nullptr && children[i].Registration->Tag == FItemTag) {
        FItems.push_back(i);
      }
    }
    FItemsVersion = host.FChildrenVersion;
  }
  return FItems;
}

int TXMLNodeCollection::Count() {
  return static_cast<int>(Items().size());
}

// Reads the DOM node without making an object for it.
TXmlNode TXMLNodeCollection::ItemNode(int Index) {
  const std::vector<size_t>& items = Items();
  if (Index < 0 || static_cast<size_t>(Index) >= items.size()) ThrowListIndex(Index, Line());
  return Host().FChildren[items[static_cast<size_t>(Index)]].Node;
}

std::shared_ptr<TXMLNode> TXMLNodeCollection::ItemAt(int Index) {
  const std::vector<size_t>& items = Items();
  if (Index < 0 || static_cast<size_t>(Index) >= items.size()) ThrowListIndex(Index, Line());
  return Host().ObjectAt(items[static_cast<size_t>(Index)]);
}

std::shared_ptr<TXMLNode> TXMLNodeCollection::AddItem() {
  TXMLNode& host = Host();
  // The new item goes after all children of the host, not right behind the last item.
  return host.ObjectAt(host.NewChildElement(FItemTag, host.Children().size()));
}

// Index counts all children of the host, not items, and may equal their number to append. With
// children P, A, A, index 1 puts the new element right after P, where it becomes item 0.
std::shared_ptr<TXMLNode> TXMLNodeCollection::InsertItem(int Index) {
  TXMLNode& host = Host();
  if (Index < 0 || static_cast<size_t>(Index) > host.Children().size()) {
    ThrowListIndex(Index, Line());
  }
  return host.ObjectAt(host.NewChildElement(FItemTag, static_cast<size_t>(Index)));
}

void TXMLNodeCollection::Clear() {
  // Works on a copy and from the back: each removal shifts the later positions. With items at 0
  // and 2, removing 0 first would leave the second item at 1.
  std::vector<size_t> items = Items();
  for (auto at = items.rbegin(); at != items.rend(); ++at) Host().RemoveChildAt(*at);
}

void TXMLNodeCollection::Delete(int Index) {
  const std::vector<size_t>& items = Items();
  if (Index < 0 || static_cast<size_t>(Index) >= items.size()) ThrowListIndex(Index, Line());
  Host().RemoveChildAt(items[static_cast<size_t>(Index)]);
}

int TXMLNodeCollection::Remove(const std::shared_ptr<TXMLNode>& Item) {
  const std::vector<size_t>& items = Items();
  TXMLNode& host = Host();
  for (size_t k = 0; k < items.size(); ++k) {
    // Only a child whose object has been made can match. The null test matters because entries
    // without an object hold null and would otherwise equal a null Item.
    if (Item != nullptr && host.FChildren[items[k]].Object == Item) {
      host.RemoveChildAt(items[k]);
      // The former item position, not the position among all children.
      return static_cast<int>(k);
    }
  }
  return -1;
}

std::shared_ptr<TXMLNode> TXMLTextItemList::Add(std::string_view Value) {
  std::shared_ptr<TXMLNode> item = AddItem();
  item->SetText(Value);
  return item;
}

std::shared_ptr<TXMLNode> TXMLTextItemList::Insert(int Index, std::string_view Value) {
  std::shared_ptr<TXMLNode> item = InsertItem(Index);
  item->SetText(Value);
  return item;
}

// Raises an error when the item holds anything but a single text, and gives an empty item a text
// node, as Text() does.
std::string TXMLTextItemList::Get_Item(int Index) {
  return ItemAt(Index)->Text();
}

// ---------------------------------------------------------------------------------------------
// Documents

TXMLDocument::TXMLDocument(std::unique_ptr<TXmlDocument> Document)
    : FContext(std::make_shared<TXMLDocContext>(std::move(Document))) {}

TXMLDocument::~TXMLDocument() = default;

TXmlDocument& TXMLDocument::DOMDocument() {
  return FContext->Document();
}

namespace {

// Skips what may stand before the root, such as comments and processing instructions.
TXmlNode FindDocumentElement(TXmlDocument& Document) {
  TXmlNode root = Document.DocumentNode();
  int count = root.ChildCount();
  for (int i = 0; i < count; ++i) {
    TXmlNode child = root.Child(i);
    if (child.IsElement()) return child;
  }
  throw ESCLError("The document has no document element");
}

}  // namespace

// Makes a plain node only if nothing is bound yet; after GetDocBinding it returns the object bound
// there.
std::shared_ptr<TXMLNode> TXMLDocument::DocumentElement() {
  if (!FDocumentElement) {
    FDocumentElement = MakeNode<TXMLNode>(FContext, FindDocumentElement(DOMDocument()));
  }
  return FDocumentElement;
}

std::shared_ptr<TXMLNode> GetDocBinding(TXMLDocument& Document, std::string_view Tag,
                                        TXMLNodeFactory Factory, std::string_view Namespace) {
  // The binding is remembered by its factory alone: the same Factory gets the existing object, and
  // Tag and Namespace are not compared again. Another factory replaces the remembered object.
  if (Document.FDocumentElement && Document.FFactory == Factory) return Document.FDocumentElement;
  TXmlNode root = FindDocumentElement(Document.DOMDocument());
  std::string name = root.Name();
  size_t colon = name.find(':');
  std::string_view local = colon == std::string::npos ? std::string_view(name)
                                                      : std::string_view(name).substr(colon + 1);
  // An empty Namespace accepts any.
  bool matches =
      (name == Tag || local == Tag) && (Namespace.empty() || root.NamespaceURI() == Namespace);
  // A mismatch is no error here: the root becomes a plain node, and the caller's conversion has to
  // refuse it.
  Document.FDocumentElement =
      matches ? Factory(Document.FContext, root) : MakeNode<TXMLNode>(Document.FContext, root);
  Document.FFactory = Factory;
  return Document.FDocumentElement;
}

namespace {

std::shared_ptr<TXMLDocument> Bind(std::unique_ptr<TXmlDocument> Document,
                                   std::string_view Source) {
  // Nothing expands an entity a document type declares: its reference would read as nothing,
  // and what the entity stands for would be missed without a word.
  const TXmlEntityReference entity = ParsedEntityReference(*Document);
  if (!entity.Name.empty()) {
    throw ESCLError(fmt::format("{}: line {}, column {}: Entity '{}' is not expanded", Source,
                                entity.Line, entity.Column, entity.Name),
                    entity.Line, TReadErrorKind::Malformed);
  }
  // Whitespace between elements is no content here: positions, texts and the child test count
  // without it.
  Document->DropBlankTexts();
  return std::make_shared<TXMLDocument>(std::move(Document));
}

}  // namespace

std::shared_ptr<TXMLDocument> LoadXMLDocument(const std::string& FileName) {
  try {
    return Bind(LibXmlDom().ParseFile(FileName, kSCLMaxFileSize), FileName);
  } catch (const EXmlParseError& error) {
    throw ESCLError(error.ReadError());
  } catch (const EXmlError& error) {
    throw ESCLError(error.what(), 0, TReadErrorKind::Unreadable);
  }
}

// For file contents already in memory; FileName names the source in messages.
std::shared_ptr<TXMLDocument> LoadXMLFileText(std::string_view Text, std::string_view FileName) {
  try {
    return Bind(LibXmlDom().ParseFileText(Text, FileName), FileName);
  } catch (const EXmlParseError& error) {
    throw ESCLError(error.ReadError());
  } catch (const EXmlError& error) {
    throw ESCLError(error.what(), 0, TReadErrorKind::Unreadable);
  }
}

std::shared_ptr<TXMLDocument> LoadXMLData(std::string_view Text, std::string_view SourceName) {
  try {
    return Bind(LibXmlDom().ParseText(Text, SourceName), SourceName);
  } catch (const EXmlParseError& error) {
    throw ESCLError(error.ReadError());
  } catch (const EXmlError& error) {
    throw ESCLError(error.what(), 0, TReadErrorKind::Unreadable);
  }
}

}  // namespace qor::scl
