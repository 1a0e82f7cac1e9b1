/*
 * Implements the parser-independent side of the XML DOM. A node is a light handle of document and
 * raw pointer; its methods check the node, convert text between Windows-1252 and UTF-8, and pass
 * the work to virtual methods of the document. The document also remembers child counts and
 * positions, which is why changes to the tree are announced through TreeChanged beforehand. The
 * streamer builds on both: it writes finished parts of a growing tree to a sink and discards them,
 * keeping a stack of elements whose start tags are already out. File parsing reads the text under
 * a size limit and hands it to the concrete DOM.
 */
#include "xml/xml_dom.h"

#include <fmt/format.h>

#include <algorithm>

#include "foundation/file_io.h"
#include "xml/text_encoding.h"
#include "xml/xml_text_writer.h"

namespace qor {

namespace {

std::string ParseErrorText(std::string_view Source, int Line, int Column, std::string_view Reason) {
  // A line of 0 or less means the position is unknown, so the message leaves it out.
  if (Line <= 0) return fmt::format("{}: {}", Source, Reason);
  return fmt::format("{}: line {}, column {}: {}", Source, Line, Column, Reason);
}

bool IsChangeableParent(TXmlNodeKind Kind) {
  return Kind == TXmlNodeKind::xnElement || Kind == TXmlNodeKind::xnDocument;
}

}  // namespace

// Reason is moved from last: both base classes build their message from it, and bases are
// initialised before members. A broken bound is classed as TooLarge, so that callers can tell it
// from malformed text.
EXmlParseError::EXmlParseError(std::string_view Source, int Line, int Column, std::int64_t Offset,
                               int Code, std::string Reason)
    : EXmlError(ParseErrorText(Source, Line, Column, Reason)),
      TReadErrorCarrier(
          {Code == kXmlBoundExceeded ? TReadErrorKind::TooLarge : TReadErrorKind::Malformed, Line,
           Column, Offset, ParseErrorText(Source, Line, Column, Reason)}),
      FLine(Line),
      FColumn(Column),
      FOffset(Offset),
      FCode(Code),
      FReason(std::move(Reason)) {}

// ---------------------------------------------------------------------------------------------
// TXmlNode

TXmlDocument& TXmlNode::Changeable(const char* What) const {
  // The gate of the methods that modify: reading a null node gives an empty result, but changing
  // one throws, with What completing the sentence "Cannot ...".
  if (FNode == nullptr) throw EXmlError(fmt::format("Cannot {}: there is no XML node", What));
  return *FDocument;
}

TXmlNodeKind TXmlNode::Kind() const {
  return FNode == nullptr ? TXmlNodeKind::xnNull : FDocument->KindOf(FNode);
}

std::string TXmlNode::Name() const {
  if (FNode == nullptr) return {};
  // The scratch buffers belong to the document and are written even by const reads, so two threads
  // must not read one document at the same time. The buffer is cleared first because AppendNameOf
  // adds to what is there.
  FDocument->FReadScratch.clear();
  FDocument->AppendNameOf(FNode, FDocument->FReadScratch);
  return FDocument->FromUtf8(FDocument->FReadScratch);
}

bool TXmlNode::NameIs(std::string_view Name) const {
  // An ASCII text without '?' reads the same in UTF-8 and equals no name that is not ASCII,
  // since the characters the code page lacks read as '?'.
  if (Kind() != TXmlNodeKind::xnElement || !IsAsciiText(Name) ||
      Name.find('?') != std::string_view::npos) {
    return this->Name() == Name;
  }
  std::string_view local = FDocument->LocalNameOf(FNode);
  std::string_view prefix = FDocument->PrefixOf(FNode);
  if (prefix.empty()) return local == Name;
  // Compares with "prefix:local" without building that string. For "w:p" the size must be 1 + 1 +
  // 1 and the byte at index 1 the colon; the size test comes first, so the index is in range.
  return Name.size() == prefix.size() + 1 + local.size() && Name.starts_with(prefix) &&
         Name[prefix.size()] == ':' && Name.ends_with(local);
}

TXmlNode TXmlNode::Parent() const {
  if (FNode == nullptr) return {};
  void* parent = FDocument->ParentOf(FNode);
  return parent == nullptr ? TXmlNode() : TXmlNode(FDocument, parent);
}

int TXmlNode::ChildCount() const {
  return FNode == nullptr ? 0 : FDocument->CountChildren(FNode);
}

TXmlNode TXmlNode::Child(int Index) const {
  if (FNode == nullptr) return {};
  void* child = FDocument->ChildAt(FNode, Index);
  return child == nullptr ? TXmlNode() : TXmlNode(FDocument, child);
}

TXmlNode TXmlNode::FirstChild() const {
  if (FNode == nullptr) return {};
  void* child = FDocument->FirstChildOf(FNode);
  return child == nullptr ? TXmlNode() : TXmlNode(FDocument, child);
}

TXmlNode TXmlNode::NextSibling() const {
  // A node taken out may still be linked among other nodes taken out.
  if (FNode == nullptr || FDocument->ParentOf(FNode) == nullptr) return {};
  void* next = FDocument->NextSiblingOf(FNode);
  return next == nullptr ? TXmlNode() : TXmlNode(FDocument, next);
}

TXmlNode TXmlNode::FindChild(std::string_view Name) const {
  if (FNode == nullptr) return {};
  // An ASCII name is passed on as the caller's own view; any other is converted into FNameScratch
  // and is good until that buffer is used again.
  void* child = FDocument->FindChildOf(FNode, FDocument->ToUtf8(Name, FDocument->FNameScratch));
  return child == nullptr ? TXmlNode() : TXmlNode(FDocument, child);
}

TXmlNode TXmlNode::GetChild(std::string_view Name) {
  TXmlNode child = FindChild(Name);
  // A missing child is created at the end, so this can change the tree, and it throws on a null
  // node, where FindChild just returns a null one.
  return child ? child : AppendChild(Name);
}

TXmlNode TXmlNode::AppendChild(std::string_view Name) {
  TXmlDocument& document = Changeable("append an element");
  if (!IsChangeableParent(Kind())) {
    throw EXmlError(
        fmt::format("Cannot append the element \"{}\" to a node that is no element", Name));
  }
  // CountChildren and ChildAt answer from remembered results, which a new child would make stale,
  // so the change is announced before it is made.
  document.TreeChanged();
  return TXmlNode(FDocument,
                  document.NewChild(FNode, document.ToUtf8(Name, document.FNameScratch), false));
}

TXmlNode TXmlNode::InsertFirstChild(std::string_view Name) {
  TXmlDocument& document = Changeable("insert an element");
  if (!IsChangeableParent(Kind())) {
    throw EXmlError(
        fmt::format("Cannot insert the element \"{}\" into a node that is no element", Name));
  }
  document.TreeChanged();
  return TXmlNode(FDocument,
                  document.NewChild(FNode, document.ToUtf8(Name, document.FNameScratch), true));
}

void TXmlNode::MoveToEnd() {
  TXmlDocument& document = Changeable("move a node");
  // A node without a parent, such as one taken out earlier, has no siblings to move behind, and
  // the call does nothing.
  if (document.ParentOf(FNode) == nullptr) return;
  document.TreeChanged();
  document.MoveToEndOf(FNode);
}

void TXmlNode::AppendCData(std::string_view Text) {
  TXmlDocument& document = Changeable("append a CDATA section");
  if (Kind() != TXmlNodeKind::xnElement) {
    throw EXmlError("Cannot append a CDATA section to a node that is no element");
  }
  document.TreeChanged();
  document.AppendCDataTo(FNode, document.ToUtf8(Text, document.FValueScratch));
}

void TXmlNode::SetAttribute(std::string_view Name, std::string_view Value) {
  TXmlDocument& document = Changeable("set an attribute");
  if (Kind() != TXmlNodeKind::xnElement) {
    throw EXmlError(
        fmt::format("Cannot set the attribute \"{}\" of a node that is no element", Name));
  }
  // Name and value are converted into different buffers because both views must be valid at once;
  // with one buffer the second conversion would overwrite the first. TreeChanged is not called, as
  // attributes do not affect the remembered children.
  document.SetAttributeOf(FNode, document.ToUtf8(Name, document.FNameScratch),
                          document.ToUtf8(Value, document.FValueScratch));
}

std::string TXmlNode::Attribute(std::string_view Name, bool* Present) const {
  if (Present != nullptr) *Present = false;
  if (FNode == nullptr) return {};
  std::string_view value = FDocument->AttributeViewOf(
      FNode, FDocument->ToUtf8(Name, FDocument->FNameScratch), FDocument->FReadScratch);
  // A null data pointer means the attribute is missing, while an empty value that exists has a
  // non-null one. The returned string is empty in both cases, so Present is the way to tell them
  // apart.
  if (Present != nullptr) *Present = value.data() != nullptr;
  return FDocument->FromUtf8(value);
}

bool TXmlNode::HasAttribute(std::string_view Name) const {
  return FNode != nullptr && FDocument->GetAttributeOf(
                                 FNode, FDocument->ToUtf8(Name, FDocument->FNameScratch), nullptr);
}

std::string TXmlNode::NamespaceURI() const {
  if (Kind() != TXmlNodeKind::xnElement) return {};
  FDocument->FReadScratch.clear();
  FDocument->AppendNamespaceOf(FNode, FDocument->FReadScratch);
  return FDocument->FromUtf8(FDocument->FReadScratch);
}

std::string_view TXmlNode::LocalNameUtf8() const {
  return FNode == nullptr ? std::string_view() : FDocument->LocalNameOf(FNode);
}

std::string_view TXmlNode::PrefixUtf8() const {
  return FNode == nullptr ? std::string_view() : FDocument->PrefixOf(FNode);
}

std::string_view TXmlNode::NamespaceURIUtf8() const {
  return FNode == nullptr ? std::string_view() : FDocument->NamespaceViewOf(FNode);
}

bool TXmlNode::AttributeIs(std::string_view Name, std::string_view Value, bool* Present) const {
  if (Present != nullptr) *Present = false;
  // A null node reads as an empty value, as it does in Attribute, so it matches an empty Value.
  if (FNode == nullptr) return Value.empty();
  std::string_view value = FDocument->AttributeViewOf(
      FNode, FDocument->ToUtf8(Name, FDocument->FNameScratch), FDocument->FReadScratch);
  if (Present != nullptr) *Present = value.data() != nullptr;
  if (value == FDocument->ToUtf8(Value, FDocument->FValueScratch)) return true;
  // Characters the code page lacks read as '?', so texts that differ in UTF-8 may read the same.
  return !IsAsciiText(value) && FDocument->FromUtf8(value) == Value;
}

int TXmlNode::Line() const {
  return FNode == nullptr ? 0 : FDocument->LineOf(FNode);
}

TXmlNode TXmlNode::InsertElement(std::string_view Name, std::string_view NamespaceURI,
                                 const TXmlNode& Before) {
  TXmlDocument& document = Changeable("insert an element");
  if (!IsChangeableParent(Kind())) {
    throw EXmlError(
        fmt::format("Cannot insert the element \"{}\" into a node that is no element", Name));
  }
  // Before must be a child of this very node in the same document. A null Before is allowed and
  // places the new element last, which is how AppendElementOf uses NewElementBefore.
  if (!Before.IsNull() && (Before.FDocument != FDocument || Before.Parent() != *this)) {
    throw EXmlError(fmt::format(
        "Cannot insert the element \"{}\" before a node that is no child of its parent", Name));
  }
  // The copy keeps the URI independent of FValueScratch and of the caller's view while the
  // document is being changed.
  std::string uri(document.ToUtf8(NamespaceURI, document.FValueScratch));
  document.TreeChanged();
  return TXmlNode(
      FDocument, document.NewElementBefore(FNode, document.ToUtf8(Name, document.FNameScratch), uri,
                                           Before.FNode));
}

TXmlNode TXmlNode::AppendElement(std::string_view LocalName) {
  TXmlDocument& document = Changeable("append an element");
  if (Kind() != TXmlNodeKind::xnElement) {
    throw EXmlError(
        fmt::format("Cannot append the element \"{}\" to a node that is no element", LocalName));
  }
  document.TreeChanged();
  return TXmlNode(FDocument, document.AppendElementOf(
                                 FNode, document.ToUtf8(LocalName, document.FNameScratch)));
}

void TXmlNode::AppendText(std::string_view Text) {
  TXmlDocument& document = Changeable("append a text");
  if (Kind() != TXmlNodeKind::xnElement) {
    throw EXmlError("Cannot append a text to a node that is no element");
  }
  document.TreeChanged();
  document.AppendTextTo(FNode, document.ToUtf8(Text, document.FValueScratch));
}

void TXmlNode::Remove() {
  TXmlDocument& document = Changeable("remove a node");
  // A node that has no parent is already out of the tree, so a second Remove is harmless.
  if (document.ParentOf(FNode) == nullptr) return;
  document.TreeChanged();
  document.RemoveNode(FNode);
}

std::string TXmlNode::Text() const {
  if (FNode == nullptr) return {};
  FDocument->FReadScratch.clear();
  FDocument->AppendTextOf(FNode, FDocument->FReadScratch);
  return FDocument->FromUtf8(FDocument->FReadScratch);
}

void TXmlNode::SetText(std::string_view Text) {
  TXmlDocument& document = Changeable("set a text");
  if (Kind() != TXmlNodeKind::xnElement) {
    throw EXmlError("Cannot set the text of a node that is no element");
  }
  document.TreeChanged();
  document.SetTextOf(FNode, document.ToUtf8(Text, document.FValueScratch));
}

std::string TXmlNode::XmlText(bool Indented) const {
  std::string text;
  AppendXmlText(text, Indented);
  return text;
}

void TXmlNode::AppendXmlText(std::string& Out, bool Indented) const {
  if (FNode == nullptr) return;
  TXmlTextWriter writer(Out, Indented);
  FDocument->WriteNode(FNode, writer);
}

// ---------------------------------------------------------------------------------------------
// TXmlDocument

void TXmlDocument::SetVersion(std::string_view Version) {
  // Accepts "1." followed by one or more digits: "1.0" and "1.10" pass, "1." and "2.0" do not. The
  // loop starts at index 2, behind the part already compared.
  bool valid = Version.size() > 2 && Version.substr(0, 2) == "1.";
  for (size_t i = 2; valid && i < Version.size(); ++i) {
    valid = Version[i] >= '0' && Version[i] <= '9';
  }
  if (!valid) throw EXmlError(fmt::format("\"{}\" is no XML version", Version));
  FVersion = Version;
}

void TXmlDocument::SetEncoding(std::string_view Encoding) {
  constexpr std::string_view kUtf8 = "UTF-8";
  bool utf8 = Encoding.size() == kUtf8.size();
  for (size_t i = 0; utf8 && i < Encoding.size(); ++i) {
    char c = Encoding[i];
    // Only ASCII letters are folded, without regard to the locale. The spelling given is what gets
    // stored, so "utf-8" appears in the declaration as "utf-8".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    utf8 = c == kUtf8[i];
  }
  if (!utf8) {
    throw EXmlError(
        fmt::format("XML documents are written in UTF-8, not in the encoding \"{}\"", Encoding));
  }
  FEncoding = Encoding;
}

std::string TXmlDocument::DocumentText() const {
  std::string text = fmt::format("<?xml version=\"{}\" encoding=\"{}\"?>\r\n", FVersion, FEncoding);
  // The writer and the loop below append to the same string, so the line break after a node lands
  // directly behind its text. The declaration is built from FVersion and FEncoding, not taken from
  // a parsed text.
  TXmlTextWriter writer(text, false);
  for (void* node = FirstChildOf(RootNode()); node != nullptr; node = NextSiblingOf(node)) {
    WriteNode(node, writer);
    text += "\r\n";
  }
  return text;
}

void TXmlDocument::SaveToFile(const std::string& FileName, bool PrivateFile) const {
  std::string why;
  // The whole text is built in memory before the file is touched. A failed write raises the reason
  // that WriteFileAtomically gives.
  if (!WriteFileAtomically(FileName, DocumentText(), PrivateFile, &why)) throw EXmlError(why);
}

void TXmlDocument::DropBlankTexts() {
  TreeChanged();
  DropBlankTextsBelow(RootNode());
}

namespace {

[[noreturn]] void NotSupported(const char* What) {
  throw EXmlError(fmt::format("{} is not supported by this DOM", What));
}

}  // namespace

// This and the other defaults that throw let a DOM leave out operations it lacks; a concrete
// document overrides those it offers.
void TXmlDocument::AppendNamespaceOf(const void*, std::string&) const {
  NotSupported("Reading a namespace");
}

int TXmlDocument::LineOf(const void*) const {
  // 0 stands for an unknown line, the same answer TXmlNode::Line gives for a null node.
  return 0;
}

void* TXmlDocument::NewElementBefore(void*, std::string_view, std::string_view, void*) {
  NotSupported("Making an element in a namespace");
}

// The new element takes the prefix and namespace of its parent: under "w:p", the local name "r"
// becomes "w:r". Both are copied into strings first, as the views come from the document that is
// about to change.
void* TXmlDocument::AppendElementOf(void* Element, std::string_view LocalName) {
  const std::string_view prefix = PrefixOf(Element);
  std::string name(prefix);
  if (!name.empty()) name += ':';
  name += LocalName;
  const std::string uri(NamespaceViewOf(Element));
  return NewElementBefore(Element, name, uri, nullptr);
}

void TXmlDocument::AppendTextTo(void*, std::string_view) {
  NotSupported("Appending a text");
}

void TXmlDocument::RemoveNode(void*) {
  NotSupported("Removing a node");
}

void TXmlDocument::DropBlankTextsBelow(void*) {
  NotSupported("Dropping blank texts");
}

int TXmlDocument::CountChildren(void* Node) {
  // The count of one parent is remembered, so a loop that asks for the count at each step walks
  // the children once. Asking about another parent replaces it.
  if (Node != FCountParent) {
    int count = 0;
    for (void* child = FirstChildOf(Node); child != nullptr; child = NextSiblingOf(child)) {
      ++count;
    }
    FCountParent = Node;
    FCount = count;
  }
  return FCount;
}

void* TXmlDocument::ChildAt(void* Node, int Index) {
  if (Index < 0) return nullptr;
  void* child = nullptr;
  int at = 0;
  // Continues from the remembered child when the index is the same or higher: after index 4, index
  // 5 takes one step. A lower index starts again from the first child, so walking backwards by
  // index costs a walk each time.
  if (Node == FIndexParent && Index >= FIndex) {
    child = FIndexNode;
    at = FIndex;
  } else {
    child = FirstChildOf(Node);
  }
  for (; child != nullptr && at < Index; ++at) child = NextSiblingOf(child);
  // An index past the end returns null and leaves the remembered position as it was.
  if (child != nullptr) {
    FIndexParent = Node;
    FIndex = at;
    FIndexNode = child;
  }
  return child;
}

std::string_view TXmlDocument::ToUtf8(std::string_view Text, std::string& Scratch) {
  // Returns the caller's own view for ASCII and a view of Scratch otherwise. The result is
  // therefore valid only while both the argument and the buffer stay unchanged.
  if (IsAsciiText(Text)) return Text;
  Scratch.clear();
  AppendCp1252AsUtf8(Scratch, Text);
  return Scratch;
}

std::string TXmlDocument::FromUtf8(std::string_view Text) const {
  return IsAsciiText(Text) ? std::string(Text) : Utf8ToCp1252(Text);
}

// ---------------------------------------------------------------------------------------------
// TXmlStreamer

TXmlStreamer::TXmlStreamer(TXmlNode Root, TSink Sink, bool Indented, std::size_t ChunkBytes)
    : FRoot(Root),
      FSink(std::move(Sink)),
      FChunkBytes(ChunkBytes),
      FWriter(std::make_unique<TXmlTextWriter>(FText, Indented)) {
  if (FRoot.IsNull() || !FRoot.IsElement()) throw EXmlError("Only an element can be streamed");
  // Drain waits until the text has reached FChunkBytes, so it usually runs over a little. The
  // extra sixteenth makes room for that: 65536 bytes reserve 69632.
  FText.reserve(FChunkBytes + (FChunkBytes >> 4));
}

TXmlStreamer::~TXmlStreamer() = default;

void TXmlStreamer::Defer(TXmlNode Node) {
  FDeferred.push_back(Node);
}

void TXmlStreamer::Settle(TXmlNode Node) {
  // Removes all entries of the node, so one Settle undoes repeated Defer calls. The node is then
  // written by the next pass over its parent's children.
  std::erase(FDeferred, Node);
}

// Only an element that has children, none of them text, starts a block of lines of its own, as
// the whole element would be written; any other is written whole once complete.
bool TXmlStreamer::Openable(TXmlNode Element) const {
  TXmlNode child = Element.FirstChild();
  // An element without children may still receive some, and its start tag could not be left open
  // if it stays empty.
  if (child.IsNull()) return false;
  for (; child; child = child.NextSibling()) {
    const TXmlNodeKind kind = child.Kind();
    if (kind == TXmlNodeKind::xnText || kind == TXmlNodeKind::xnCData ||
        kind == TXmlNodeKind::xnEntityReference) {
      return false;
    }
  }
  return true;
}

void TXmlStreamer::WriteChildren(TXmlNode Parent, TXmlNode Stop) {
  TXmlDocument& document = *Parent.FDocument;
  for (TXmlNode child = Parent.FirstChild(); child && !(child == Stop);) {
    // The next sibling is read before the child is discarded, as the child's links are gone
    // afterwards. Deferred children are stepped over and stay in the tree, so what is written
    // later follows them in the text only if they are settled first.
    const TXmlNode next = child.NextSibling();
    if (std::find(FDeferred.begin(), FDeferred.end(), child) == FDeferred.end()) {
      document.WriteNode(child.FNode, *FWriter);
      document.TreeChanged();
      document.DiscardNode(child.FNode);
    }
    child = next;
  }
}

void TXmlStreamer::Close() {
  const TXmlNode element = FOpen.back();
  WriteChildren(element, TXmlNode());
  // What is left after WriteChildren is deferred. Its place in the text would be lost once the end
  // tag is written, so this throws.
  if (element.FirstChild()) throw EXmlError("A deferred node was left behind in the XML text");
  FName.clear();
  TXmlDocument& document = *element.FDocument;
  document.AppendNameOf(element.FNode, FName);
  FWriter->EndElement(FName);
  FOpen.pop_back();
  // The streamed root itself is not discarded, since the caller still holds it and FRoot refers to
  // it. For an inner element the name was read above, before the node goes.
  if (!FOpen.empty()) {
    document.TreeChanged();
    document.DiscardNode(element.FNode);
  }
}

// Writes what is complete up to Element and returns whether an open element was closed. With R and
// A open and Element B a later child of R, the path is R, B: A gets its end tag and is discarded,
// the siblings between are written, then B is opened and its present children are written.
// Children written are gone from the tree, so the caller must be done with them or defer them
// beforehand.
bool TXmlStreamer::Flush(TXmlNode Element) {
  std::vector<TXmlNode> path;
  for (TXmlNode node = Element;; node = node.Parent()) {
    if (node.IsNull()) throw EXmlError("The element lies outside the streamed one");
    path.push_back(node);
    if (node == FRoot) break;
  }
  std::reverse(path.begin(), path.end());
  size_t common = 0;
  while (common < FOpen.size() && common < path.size() && FOpen[common] == path[common]) ++common;
  const bool closed = FOpen.size() > common;
  while (FOpen.size() > common) Close();
  for (size_t level = FOpen.size(); level < path.size(); ++level) {
    const TXmlNode node = path[level];
    // Everything before the next element on the path must be out before its start tag. The root,
    // at level 0, has no siblings to write.
    if (level > 0) WriteChildren(FOpen.back(), node);
    // Stops the descent here; the element stays in the tree and is written whole later, when its
    // parent is closed or passed over.
    if (!Openable(node)) break;
    TXmlDocument& document = *node.FDocument;
    FName.clear();
    document.AppendNameOf(node.FNode, FName);
    FWriter->StartElement(FName);
    document.WriteAttributesOf(node.FNode, *FWriter);
    FWriter->EndStartTag(false);
    FOpen.push_back(node);
  }
  // Skipped if the descent stopped early, because Element's start tag is then not yet written.
  if (!FOpen.empty() && FOpen.back() == Element) WriteChildren(Element, TXmlNode());
  Drain(false);
  return closed;
}

void TXmlStreamer::Finish() {
  if (FOpen.empty()) {
    // No start tag has been written, so the root goes out whole, and its nodes stay in the tree.
    FRoot.FDocument->WriteNode(FRoot.FNode, *FWriter);
  } else {
    while (!FOpen.empty()) Close();
  }
  Drain(true);
}

void TXmlStreamer::Drain(bool All) {
  // Without All, short text is kept back to spare the sink small pieces. The sink is never called
  // with an empty text, and a piece may be longer than FChunkBytes.
  if (FText.empty() || (!All && FText.size() < FChunkBytes)) return;
  FSink(FText);
  FText.clear();
}

// ---------------------------------------------------------------------------------------------
// TXmlDom

namespace {

// The innermost watch of the thread. Watches nest through FOuter, so they must be destroyed in the
// reverse order of their making for the outer one to come back.
thread_local const TXmlParseWatch* gParseWatch = nullptr;

}  // namespace

TXmlParseWatch::TXmlParseWatch(std::function<bool(double Share)> Report)
    : FReport(std::move(Report)), FOuter(gParseWatch) {
  gParseWatch = this;
}

TXmlParseWatch::~TXmlParseWatch() {
  gParseWatch = FOuter;
}

const TXmlParseWatch* TXmlParseWatch::Current() {
  return gParseWatch;
}

std::unique_ptr<TXmlDocument> TXmlDom::ParseFile(const std::string& FileName) const {
  return ParseFile(FileName, kXmlMaxFileSize);
}

std::unique_ptr<TXmlDocument> TXmlDom::ParseFile(const std::string& FileName,
                                                 std::uint64_t MaxSize) const {
  TFileReadResult file = ReadRegularFile(FileName, MaxSize);
  // A file that cannot be read or exceeds MaxSize raises a plain EXmlError without a position,
  // unlike the EXmlParseError that describes a fault in the text.
  if (!file.Ok()) throw EXmlError(file.Message);
  return ParseFileText(file.Text, FileName);
}

}  // namespace qor
