#pragma once

// The program's small DOM: a TXmlDocument owns its tree, a TXmlNode is a cheap handle to one of
// its nodes, and a TXmlDom makes documents, empty or parsed. One implementation per XML library
// stands behind it (libxml_dom.h); the same tree gives the same text in every one, because the
// text rules live in one writer (xml_text_writer.h) that each of them walks its tree into.
//
// Encodings. The texts of nodes (names, attribute values, element texts, CDATA) go in and out as
// the model's Windows-1252 text; the tree holds UTF-8, converted at this boundary
// (text_encoding.h). Characters that Windows-1252 lacks read as '?'. Document texts, what is
// parsed and what is serialised, are UTF-8.
//
// Text form:
// - an element without children is written "<a/>"; "<a></a>" reads back as one;
// - texts are stored as given (no entity is interpreted). In text, & < > are written as
//   "&amp;" "&lt;" "&gt;" and CR as "&#13;"; attribute values stand in double quotes and also
//   write " as "&quot;" and TAB, LF, CR as "&#9;" "&#10;" "&#13;"; ' is written as it is. The
//   other control characters below 0x20, which XML 1.0 cannot carry, are written as character
//   references, so the text keeps them and a parser reports where they are. NUL, which XML
//   cannot hold at all, ends a text;
// - a CDATA section is written as it is, except that each "]]>" inside splits it after "]]"
//   ("]]]]><![CDATA[>"), so that it reads back as the same text;
// - compact text adds no whitespace. Indented text puts each element on a line of its own,
//   indented by two blanks a level, every line ending in CR LF; an element whose children
//   include text, CDATA or an entity reference is written on one line with its contents as
//   they are. Neither has an XML declaration;
// - a document's own text (DocumentText, SaveToFile) is the declaration
//   <?xml version="1.0" encoding="UTF-8"?>, CR LF, then each top-level node in compact text
//   followed by CR LF.
//
// Parsing is the program's one safe parse: no network access, no DTD loading, no entity
// expansion, and no more attributes or namespace declarations in scope than the bounds below.
// A text must be well-formed with namespaces (an undeclared prefix is an error). An
// entity reference stays a node of its own (written back as "&name;") and reads as nothing. A
// text of nothing but blanks, tabs and line breaks in an element that has child elements is
// layout and is dropped; every other text is kept. Namespace prefixes are part of the names
// ("p:a"); declarations read as the attributes "xmlns" and "xmlns:p".
//
// Handles are valid while their document lives, also for nodes that SetText took out of the
// tree. A null handle reads as empty (no name, no children, no attributes, no text); changing
// it, or changing a node in a way its kind does not allow, raises EXmlError. Main thread only,
// or one thread per document.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/read_error.h"

namespace qor {

class TXmlDocument;
class TXmlStreamer;
class TXmlTextWriter;

// The largest file ParseFile reads, as for every configuration file.
inline constexpr std::uint64_t kXmlMaxFileSize = 256u << 20;

// The attributes one element, and one document, may have, far above what the program writes
// (a few dozen an element, at most 30 a kilobyte) or meets in SCL files (up to 50 a kilobyte,
// and files of up to 1 GiB): libxml2 takes time quadratic in the attributes of one element,
// and every attribute is a node or two of the tree. Declared attributes of a document type and
// the elements of its entities count too. A text beyond them is refused with an
// EXmlParseError of the code kXmlBoundExceeded at the element's line, before a tree is built.
inline constexpr int kXmlMaxElementAttributes = 256;
inline constexpr std::uint64_t kXmlMaxAttributes = std::uint64_t{1} << 26;
// The namespace declarations in scope at an element, its own and those of the elements it lies
// in (files hold a dozen): libxml2 looks a prefix up through all of them.
inline constexpr int kXmlMaxNamespacesInScope = 256;
inline constexpr int kXmlBoundExceeded = 9001;

// A DOM operation that cannot be done, or a file that cannot be read or written.
class EXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is no well-formed XML: what the parser found and where. The message reads
// "<source>: line <l>, column <c>: <reason>"; the read error is Malformed, or TooLarge for a
// bound exceeded.
class EXmlParseError : public EXmlError, public TReadErrorCarrier {
 public:
  EXmlParseError(std::string_view Source, int Line, int Column, std::int64_t Offset, int Code,
                 std::string Reason);
  int Line() const { return FLine; }  // from 1; 0 when the error has no position
  int Column() const { return FColumn; }
  // Bytes of the input the parser had taken when it stopped; -1 when not known.
  std::int64_t Offset() const { return FOffset; }
  int Code() const { return FCode; }  // the library's error number
  const std::string& Reason() const { return FReason; }

 private:
  int FLine;
  int FColumn;
  std::int64_t FOffset;
  int FCode;
  std::string FReason;
};

// A parse that the watch of its thread stopped.
class EXmlParseCancelled : public EXmlError {
 public:
  using EXmlError::EXmlError;
};

// While one lives on a thread, the libxml2 parses of that thread tell Report the share of their
// text read so far (0 to 1), every few thousand elements, and end with EXmlParseCancelled when
// it answers false. Watches nest; the innermost one is asked.
class TXmlParseWatch {
 public:
  explicit TXmlParseWatch(std::function<bool(double Share)> Report);
  ~TXmlParseWatch();
  TXmlParseWatch(const TXmlParseWatch&) = delete;
  TXmlParseWatch& operator=(const TXmlParseWatch&) = delete;

  // The watch of this thread; none outside one.
  static const TXmlParseWatch* Current();
  bool Report(double Share) const { return FReport(Share); }

 private:
  std::function<bool(double Share)> FReport;
  const TXmlParseWatch* FOuter;
};

enum class TXmlNodeKind {
  xnNull,
  xnDocument,
  xnElement,
  xnText,
  xnCData,
  xnComment,
  xnProcessingInstruction,
  xnEntityReference,
  xnDocumentType,
  xnOther,
};

class TXmlNode {
 public:
  TXmlNode() = default;

  bool IsNull() const { return FNode == nullptr; }
  explicit operator bool() const { return FNode != nullptr; }
  bool operator==(const TXmlNode&) const = default;
  // For tables keyed by node: equal handles give equal hashes.
  std::size_t Hash() const { return std::hash<const void*>()(FNode); }
  TXmlDocument* Document() const { return FDocument; }

  TXmlNodeKind Kind() const;
  bool IsElement() const { return Kind() == TXmlNodeKind::xnElement; }
  // An element's name (with its prefix) or a processing instruction's target; else empty.
  std::string Name() const;
  // Whether Name() == Name, without a copy for an element.
  bool NameIs(std::string_view Name) const;
  // The element or document above; null for the document and for a node out of the tree.
  TXmlNode Parent() const;

  // Children are every node below: elements, texts, CDATA sections, comments, ... Counting
  // walks the children; walking them by index from 0 upwards costs one step each.
  int ChildCount() const;
  TXmlNode Child(int Index) const;  // null when out of range
  // A walk over the children without counting them; null after the last child, and for a node
  // out of the tree.
  TXmlNode FirstChild() const;
  TXmlNode NextSibling() const;
  // The first child element with the name, or null.
  TXmlNode FindChild(std::string_view Name) const;
  // The first child element with the name, appended when there is none.
  TXmlNode GetChild(std::string_view Name);
  // A new element at the end of the children, or as the first child. A document takes one
  // element (its root). Appending, and setting an attribute, take the same time however many
  // children the element has.
  TXmlNode AppendChild(std::string_view Name);
  TXmlNode InsertFirstChild(std::string_view Name);
  // Takes the node out and appends it again at the end of its parent's children.
  void MoveToEnd();
  // A CDATA section with the text, appended to the element's children.
  void AppendCData(std::string_view Text);

  // An attribute set again keeps its place. A missing attribute reads as empty; Present, when
  // given, says whether it is there.
  void SetAttribute(std::string_view Name, std::string_view Value);
  std::string Attribute(std::string_view Name, bool* Present = nullptr) const;
  bool HasAttribute(std::string_view Name) const;

  // The element's namespace URI; empty when it is in none.
  std::string NamespaceURI() const;

  // For comparisons in walks over many nodes, without a copy: an element's name after its
  // prefix, its prefix and its namespace URI as the tree holds them (UTF-8; empty for other
  // nodes), valid until the tree changes. An ASCII text reads the same in both encodings, and
  // a name that is not ASCII equals no ASCII text in either.
  std::string_view LocalNameUtf8() const;
  std::string_view PrefixUtf8() const;
  std::string_view NamespaceURIUtf8() const;
  // Whether Attribute(Name) == Value; Present, when given, says whether the attribute is there.
  bool AttributeIs(std::string_view Name, std::string_view Value, bool* Present = nullptr) const;
  // The line of the parsed text where the node starts, from 1; 0 when not known.
  int Line() const;
  // A new element in the namespace (none when empty), its name carrying the prefix to use
  // ("p:a"), placed before Before (one of the children) or appended when Before is null. The
  // prefix is declared on the new element unless a declaration in scope binds it to the URI.
  TXmlNode InsertElement(std::string_view Name, std::string_view NamespaceURI,
                         const TXmlNode& Before);
  // A new element at the end of the children of this element, in its namespace and with its
  // prefix: the way to build many elements of one vocabulary.
  TXmlNode AppendElement(std::string_view LocalName);
  // A text node appended to the element's children; an empty text makes an empty text node.
  void AppendText(std::string_view Text);
  // Takes the node out of the tree; its handle stays valid while the document lives.
  void Remove();

  // The texts and CDATA sections of everything below, joined; empty when there are none.
  std::string Text() const;
  // Replaces the element's children by one text node (by none for an empty text).
  void SetText(std::string_view Text);

  // The node and everything below as UTF-8 XML text, compact or indented (see above).
  std::string XmlText(bool Indented = false) const;
  void AppendXmlText(std::string& Out, bool Indented = false) const;

 private:
  friend class TXmlDocument;
  friend class TXmlStreamer;
  TXmlNode(TXmlDocument* Document, void* Node) : FDocument(Document), FNode(Node) {}
  TXmlDocument& Changeable(const char* What) const;

  TXmlDocument* FDocument = nullptr;
  void* FNode = nullptr;
};

// A document and its tree. The node operations below are the implementation's: they work on
// the implementation's own nodes, take and give UTF-8, and are called by TXmlNode only for
// nodes of a kind that allows them.
class TXmlDocument {
 public:
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;
  virtual ~TXmlDocument() = default;

  // The document node: its children are the top-level nodes, among them the root element.
  TXmlNode DocumentNode() { return TXmlNode(this, RootNode()); }

  // The declaration's version ("1." and digits) and encoding. The text is always written as
  // UTF-8, so no other encoding is taken (EXmlError).
  void SetVersion(std::string_view Version);
  void SetEncoding(std::string_view Encoding);
  const std::string& Version() const { return FVersion; }
  const std::string& Encoding() const { return FEncoding; }

  // The declaration and the whole tree (see above), UTF-8.
  std::string DocumentText() const;
  // Drops every text node of nothing but blanks, tabs and line breaks, also one that is an
  // element's only child, as a DOM that keeps no whitespace does.
  void DropBlankTexts();

  // Writes DocumentText through the project's atomic writer: a failed save leaves the old file
  // as it was and raises EXmlError. A new file is private to the user when PrivateFile is set,
  // else it gets the usual mode of a user's document.
  void SaveToFile(const std::string& FileName, bool PrivateFile = false) const;

 protected:
  TXmlDocument() = default;
  // Forgets the child positions remembered for Child and ChildCount; every change of the tree
  // calls it.
  void TreeChanged() {
    FCountParent = nullptr;
    FIndexParent = nullptr;
  }
  void SetParsedVersion(std::string_view Version) { FVersion = Version; }

  virtual void* RootNode() const = 0;
  virtual TXmlNodeKind KindOf(const void* Node) const = 0;
  virtual void AppendNameOf(const void* Node, std::string& Out) const = 0;
  virtual void* ParentOf(const void* Node) const = 0;
  virtual void* FirstChildOf(const void* Node) const = 0;
  virtual void* NextSiblingOf(const void* Node) const = 0;
  virtual void* FindChildOf(const void* Node, std::string_view Name) const = 0;
  // Parent is an element or the document; for the document, only while it has no element.
  virtual void* NewChild(void* Parent, std::string_view Name, bool First) = 0;
  virtual void MoveToEndOf(void* Node) = 0;
  virtual void AppendCDataTo(void* Element, std::string_view Text) = 0;
  virtual void SetAttributeOf(void* Element, std::string_view Name, std::string_view Value) = 0;
  // Whether the attribute is there; its value is appended to Value when one is given.
  virtual bool GetAttributeOf(const void* Node, std::string_view Name,
                              std::string* Value) const = 0;
  // An element's local name, prefix and namespace URI as views into the tree; empty for other
  // nodes.
  virtual std::string_view LocalNameOf(const void* Node) const = 0;
  virtual std::string_view PrefixOf(const void* Node) const = 0;
  virtual std::string_view NamespaceViewOf(const void* Node) const = 0;
  // The attribute's value as a view into the tree, or joined into Scratch when the tree holds it
  // in pieces; null data when the attribute is not there.
  virtual std::string_view AttributeViewOf(const void* Node, std::string_view Name,
                                           std::string& Scratch) const = 0;
  virtual void AppendTextOf(const void* Node, std::string& Out) const = 0;
  virtual void SetTextOf(void* Element, std::string_view Text) = 0;
  virtual void WriteNode(const void* Node, TXmlTextWriter& Writer) const = 0;
  // Not every DOM offers these: by default they raise EXmlError ("... is not supported by this
  // DOM"), and a node's line reads 0.
  virtual void AppendNamespaceOf(const void* Node, std::string& Out) const;
  virtual int LineOf(const void* Node) const;
  virtual void* NewElementBefore(void* Parent, std::string_view Name, std::string_view NamespaceURI,
                                 void* Before);
  // A new last child of the element in its namespace and with its prefix; by default through
  // NewElementBefore.
  virtual void* AppendElementOf(void* Element, std::string_view LocalName);
  virtual void AppendTextTo(void* Element, std::string_view Text);
  virtual void RemoveNode(void* Node);
  virtual void DropBlankTextsBelow(void* Node);
  // The element's attributes and namespace declarations, as WriteNode writes them after its
  // name.
  virtual void WriteAttributesOf(const void* Element, TXmlTextWriter& Writer) const = 0;
  // Takes the node out of the tree and frees it with everything below: handles to them are
  // void from here on.
  virtual void DiscardNode(void* Node) = 0;

 private:
  friend class TXmlNode;
  friend class TXmlStreamer;
  int CountChildren(void* Node);
  void* ChildAt(void* Node, int Index);
  std::string_view ToUtf8(std::string_view Text, std::string& Scratch);
  std::string FromUtf8(std::string_view Text) const;

  std::string FVersion = "1.0";
  std::string FEncoding = "UTF-8";
  // Conversion buffers, reused so that building a tree allocates nothing of its own per call.
  std::string FNameScratch;
  std::string FValueScratch;
  mutable std::string FReadScratch;
  // The last count and the last child found by index, so that a walk by index is linear.
  void* FCountParent = nullptr;
  int FCount = 0;
  void* FIndexParent = nullptr;
  int FIndex = 0;
  void* FIndexNode = nullptr;
};

// The text of an element (as XmlText gives it), written to a sink while the tree
// below it is still being built: the parts that are complete are written and freed, so that a
// large document never stands whole in memory. The builder says where it is (Flush); what lies
// before that in document order is complete and goes. Elements on the way down are written as
// far as their start tag and must keep their attributes from then on. Handles to nodes that went
// are void.
class TXmlStreamer {
 public:
  using TSink = std::function<void(std::string_view Text)>;

  // The sink gets the text, indented or compact, in pieces of about ChunkBytes.
  TXmlStreamer(TXmlNode Root, TSink Sink, bool Indented = true,
               std::size_t ChunkBytes = std::size_t{1} << 20);
  TXmlStreamer(const TXmlStreamer&) = delete;
  TXmlStreamer& operator=(const TXmlStreamer&) = delete;
  ~TXmlStreamer();

  // Everything before Element in document order (but for the elements it lies in and deferred
  // nodes) and every child of Element are complete. Returns whether an element that was written
  // as far as its start tag was closed and went (a handle kept to it is void).
  bool Flush(TXmlNode Element);
  // Node is not at its place yet: it will be moved to the end of its parent, which stays open
  // until then. Flushes pass over it until it is settled.
  void Defer(TXmlNode Node);
  void Settle(TXmlNode Node);
  // Writes the rest; the tree below the root is gone afterwards.
  void Finish();

 private:
  void WriteChildren(TXmlNode Parent, TXmlNode Stop);
  void Close();
  bool Openable(TXmlNode Element) const;
  void Drain(bool All);

  TXmlNode FRoot;
  TSink FSink;
  std::size_t FChunkBytes;
  std::string FText;
  std::unique_ptr<TXmlTextWriter> FWriter;
  std::vector<TXmlNode> FOpen;
  std::vector<TXmlNode> FDeferred;
  std::string FName;
};

// One XML library's DOM: makes documents, empty or parsed.
class TXmlDom {
 public:
  virtual ~TXmlDom() = default;

  virtual std::string_view Name() const = 0;
  virtual std::unique_ptr<TXmlDocument> NewDocument() const = 0;

  // A document from text in memory: UTF-8 whatever its declaration says (a UTF-8 byte-order
  // mark is skipped). SourceName names the text in error messages. Raises EXmlParseError.
  std::unique_ptr<TXmlDocument> ParseText(std::string_view Text,
                                          std::string_view SourceName = "XML text") const {
    return Parse(Text, SourceName, false);
  }
  // A document from a regular file of at most kXmlMaxFileSize bytes, in the encoding its
  // byte-order mark or declaration names, else UTF-8. Raises EXmlError when the file cannot be
  // read, EXmlParseError when it is no well-formed XML.
  std::unique_ptr<TXmlDocument> ParseFile(const std::string& FileName) const;
  // The same with another bound on the file's size (EXmlError when the file is larger).
  std::unique_ptr<TXmlDocument> ParseFile(const std::string& FileName, std::uint64_t MaxSize) const;
  // A file's bytes, read by the caller, parsed as ParseFile parses them.
  std::unique_ptr<TXmlDocument> ParseFileText(std::string_view Text,
                                              std::string_view FileName) const {
    return Parse(Text, FileName, true);
  }

 protected:
  // EncodingFromText: the encoding comes from the byte-order mark or the declaration.
  virtual std::unique_ptr<TXmlDocument> Parse(std::string_view Text, std::string_view SourceName,
                                              bool EncodingFromText) const = 0;
};

}  // namespace qor

template <>
struct std::hash<qor::TXmlNode> {
  std::size_t operator()(const qor::TXmlNode& Node) const noexcept { return Node.Hash(); }
};
