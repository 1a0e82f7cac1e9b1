#pragma once

// What the two SCL readers share: the bounds, the header fields, the reference texts and the
// report control names.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "iec61850/scl/xml_binding.h"
#include "model/iec61850_model.h"
#include "xml/xml_bounds.h"
#include "xml/xml_dom.h"

namespace qor {

// libxml2's own nesting bound, applied to both readers alike.
inline constexpr int kSCLMaxDepth = 256;
// What one description may be made of, IEDs, their access points, data sets, objects and report
// names together, and the connected access points the communication section lists: a large real
// substation description gives tens of thousands; SDO expansion and per-data-set report names can
// turn a few hundred KB into millions, which a first pass counts before any is made. Each of
// these takes a few hundred bytes at most, and every one that the file does not multiply takes
// at least a dozen bytes of the file.
inline constexpr std::uint64_t kSCLMaxOutput = 1'000'000;
// The texts a description holds (names, descriptions, references, report names, addresses) may
// take this many bytes for every byte of the file, and at least kSCLLeastTextBytes: a long text
// copied into many objects would otherwise make a small file take gigabytes. With the count
// above, a description takes at most about 64 times its file's size, or 512 MiB for a smaller
// file whose items multiply.
inline constexpr std::uint64_t kSCLTextBytesPerFileByte = 8;
inline constexpr std::uint64_t kSCLLeastTextBytes = std::uint64_t{32} << 20;
// What the largest real substations hold, with room to spare: a few thousand IEDs with a few
// access points and some tens of data sets each. These are counted on the file's markup before
// a parser builds its tree (which takes up to 50 times the file), so that a file beyond them is
// refused at little more than its own size; a data set member gives at least one object, so
// their bound is that of the description.
inline constexpr std::uint64_t kSCLMaxIEDs = 20'000;
inline constexpr std::uint64_t kSCLMaxAccessPoints = 40'000;
inline constexpr std::uint64_t kSCLMaxDataSets = 100'000;
// The numbered names are written with "%.2d".
inline constexpr std::int64_t kSCLMaxReportInstances = 99;

// The bytes of an SCL file and their MD5, read for the header and kept for the load of the same
// file that follows, so that the file is read and digested once.
struct TSCLFileBytes {
  std::string FileName;  // as the header was asked for; empty while nothing is kept
  std::string Text;
  std::string MD5;
};

// Fills file name (absolute, lexically normal), MD5, parser version and kind. Reads the file
// whole and keeps its bytes and their MD5 in Kept; a file that cannot be read so (beyond the
// size an SCL file may have, not a regular file) keeps nothing and gets the MD5 of what FileMD5
// reads, none when that fails too. With a control, the read stops with E61850Cancelled once
// asked.
void LoadSCLHeader(const std::string& FileName, T61850Data& Data, std::uint8_t ParserId,
                   TSCLFileBytes& Kept, T61850LoadControl* Control);

// ESCLReadError (TooLarge, with the line) when Text holds more IEDs, access points (of the IEDs
// or connected in the communication section), data sets or data set members than the bounds
// above; counted on the markup alone, before any tree is built. The same walk counts the
// attributes: their count, for the parse of Text (TXmlCountedText), when within their bounds.
std::optional<TXmlAttributeCount> CheckSCLItemBounds(std::string_view Text,
                                                     std::string_view Source);

// ESCLReadError when the file is larger than an SCL file may be, before anything reads it.
void CheckSCLFileSize(const std::string& FileName);

// Reads the file (a regular file within the size an SCL file may have; ESCLReadError otherwise),
// fills the header as LoadSCLHeader does with the MD5 of the bytes read, and hands the bytes to
// Parse. The bytes Kept for the same file are taken instead of reading it again; else the MD5 of
// a large file is computed beside the parse. With a control, the read and the parse report their
// progress up to kSCLParsedShare and stop with E61850Cancelled once asked.
void ReadSCLFile(const std::string& FileName, T61850Data& Data, std::uint8_t ParserId,
                 T61850LoadControl* Control, TSCLFileBytes& Kept,
                 const std::function<void(std::string_view Text)>& Parse);

// The shares of a load done once the file is read, once it is parsed and once the first walk
// has counted what it gives; the second walk makes the description.
inline constexpr double kSCLReadShare = 0.05;
inline constexpr double kSCLParsedShare = 0.5;
inline constexpr double kSCLCountedShare = 0.6;
inline constexpr double kSCLWalkedShare = 0.95;

// Reports Share to the control and raises E61850Cancelled when it was asked to stop; nothing
// without a control.
void SCLProgress(T61850LoadControl* Control, double Share);
// How often a walk over the members asks whether to stop.
inline constexpr int kSCLMembersBetweenChecks = 1024;
// Before a walk's Ordinal-th member (from 1): every kSCLMembersBetweenChecks members, raises
// E61850Cancelled when the control (if any) was asked to stop.
inline void CheckSCLMemberCancelled(const T61850LoadControl* Control, int Ordinal) {
  if (Ordinal % kSCLMembersBetweenChecks == 0 && Control != nullptr) Control->CheckCancelled();
}

// ESCLError when an element of the tree below Root nests deeper than kSCLMaxDepth elements.
void CheckSCLDepth(const TXmlNode& Root, std::string_view Source);
// Refuses a document whose root element is not "SCL" (in any namespace): it is no SCL file,
// whatever else it holds.
void CheckSCLRoot(const TXmlNode& Top, std::string_view Source);

// An error of the load whose message already names the source and, when known, the line.
class ESCLReadError : public scl::ESCLError {
 public:
  using scl::ESCLError::ESCLError;
};

// Raises ESCLReadError: "<source>: line <l>: <message>", or without the line when it is 0.
[[noreturn]] void ThrowSCLError(std::string_view Source, int Line, std::string_view Message,
                                TReadErrorKind Kind = TReadErrorKind::IllegalValue);

// Counts what goes into one description (kSCLMaxOutput) and the bytes of its texts. The readers
// walk the file twice: the first walk only counts (Counting), and Check refuses a file beyond the
// bound with the count; the second makes them, and Add refuses on the way should it ever make
// more. The texts are known only as they are made: AddText refuses once they pass their bound,
// before the description takes much more.
class TSCLOutputBound {
 public:
  // SourceBytes: the size of the file or text the description is read from.
  TSCLOutputBound(std::string_view Source, std::uint64_t SourceBytes);
  bool Counting() const { return FCounting; }
  // Ends the counting walk: raises ESCLReadError with the count when it is beyond the bound,
  // and starts the count of the making walk.
  void Check();
  void Add(std::uint64_t Count, int Line = 0);
  // Texts made by the making walk; nothing while counting.
  void AddText(std::uint64_t Bytes, int Line = 0);
  std::uint64_t TextBound() const { return FTextBound; }

 private:
  std::string FSource;
  std::uint64_t FSourceBytes;
  std::uint64_t FCount = 0;
  std::uint64_t FTextBytes = 0;
  std::uint64_t FTextBound = 0;
  bool FCounting = true;
};

// Kind of a functional constraint: ST DI, MX AI, CO DO, SP AO, anything else DI.
std::uint8_t SCLKindOfFC(std::string_view FC);

// Every "." replaced by "$".
std::string SCLDotsToDollars(std::string_view Text);

// Data-set member reference: IED name, ldInst, prefix, lnClass, lnInst, fc, doName, daName.
std::string SCLMemberReference(std::string_view IED, std::string_view LdInst,
                               std::string_view Prefix, std::string_view LnClass,
                               std::string_view LnInst, std::string_view FC,
                               std::string_view DoName, std::string_view DaName);

// Splits at "." keeping empty parts; only the first two parts and their count matter here.
struct TSCLDoNameParts {
  std::string_view First;
  std::string_view Second;
  bool HasMore = false;
};
TSCLDoNameParts SplitSCLDoName(std::string_view DoName);

// The data sets of one IED read so far, by name, in the order read (null while only counting).
using TSCLDatasetsByName = std::unordered_map<std::string, std::vector<TDatasetItem*>>;

// Appends the names of one report control block (Instances as read, clamped to 1..99; none when
// negative) to the IED and to every data set of the IED named DatSet; while the bound counts,
// only counts them.
void AddSCLReportNames(TIEDItem& IED, const TSCLDatasetsByName& Sets, const std::string& Reference,
                       std::int64_t Instances, std::string_view DatSet, TSCLOutputBound& Bound,
                       int Line);

// Lookups of a child by the text of one attribute stay linear in the file: a parent's first
// children are searched in order, and a parent with more gets an index of them made once.
inline constexpr int kSCLScanBeforeIndex = 16;

// The first child element of a name whose attribute reads a text (an absent attribute reads
// empty), over the DOM. Tag and Attribute name the same text for as long as the index lives.
class TSCLChildIndex {
 public:
  TXmlNode Find(const TXmlNode& Parent, std::string_view Tag, std::string_view Attribute,
                std::string_view Value);
  void Clear() { FIndexes.clear(); }

 private:
  struct TKey {
    TXmlNode Parent;
    std::string_view Tag;
    std::string_view Attribute;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    std::size_t operator()(const TKey& Key) const noexcept {
      return Key.Parent.Hash() ^ std::hash<std::string_view>()(Key.Tag) ^
             (std::hash<std::string_view>()(Key.Attribute) << 1);
    }
  };
  std::unordered_map<TKey, std::unordered_map<std::string, TXmlNode>, TKeyHash> FIndexes;
};

// The namespace URI the scope of Element binds to Prefix (the default namespace for an empty
// prefix); Bound is false when nothing binds it. Reads the declarations as attributes, so it
// works over every DOM.
std::string SCLNamespaceOfPrefix(const TXmlNode& Element, std::string_view Prefix, bool& Bound);

// What an LNodeType's DO makes on every node of that type, a command or a set point; the node
// adds its reference, description and address.
struct TSCLCommand {
  std::string DoName;
  std::string RefTail;  // after the node's reference: "$<fc>$<doName>..."
  std::uint8_t Kind = 0;
  std::uint16_t SubTypeUp = 0;
  std::uint16_t SubTypeDown = 0;
  bool WithAddress = false;  // an operated command: its address is in the DOI's "Oper" SDI
  int Line = 0;              // of the DO entry
};
using TSCLCommands = std::vector<TSCLCommand>;

// The command of a DO whose type has "Oper" (FC its functional constraint): digital unless the
// operate type's "ctlVal" (CtlValType; null when there is none) makes it an integer one, which
// is a set point; none for another "ctlVal" type.
void AddSCLOperCommand(TSCLCommands& Commands, std::string_view DoName, std::string_view FC,
                       std::string_view Cdc, const std::string* CtlValType, bool SelectFirst,
                       int Line);
// A set point with the reference tail given.
void AddSCLSetPoint(TSCLCommands& Commands, std::string_view DoName, std::string RefTail, int Line);

// What a walk over the elements below a node does after visiting one.
enum class TSCLWalk { Descend, SkipChildren, Stop };

// Every element below Root in document order; Visit(element) says whether to go into it. Each
// element's children are listed in one pass, so the walk stays linear. Returns the number of
// nodes listed, the measure of the walk's work.
template <class TVisit>
size_t WalkSCLElements(const TXmlNode& Root, TVisit&& Visit) {
  std::vector<TXmlNode> pending;
  size_t listed = 0;
  auto pushChildren = [&](const TXmlNode& Node) {
    const size_t first = pending.size();
    for (TXmlNode child = Node.FirstChild(); child; child = child.NextSibling()) {
      ++listed;
      if (child.IsElement()) pending.push_back(child);
    }
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  };
  pushChildren(Root);
  while (!pending.empty()) {
    TXmlNode node = pending.back();
    pending.pop_back();
    switch (Visit(node)) {
      case TSCLWalk::Stop:
        return listed;
      case TSCLWalk::Descend:
        pushChildren(node);
        break;
      case TSCLWalk::SkipChildren:
        break;
    }
  }
  return listed;
}

// One object a command, in order, to the IED's own objects; Fill(Command, Object) gives it the
// node's description and address. While the bound counts, only counts them.
template <class TFill>
void AddSCLCommandObjects(TIEDItem& IED, const TSCLCommands& Commands, const std::string& FullRef,
                          TSCLOutputBound& Bound, TFill&& Fill) {
  if (Bound.Counting()) {
    Bound.Add(Commands.size());
    return;
  }
  for (const TSCLCommand& command : Commands) {
    auto obj = std::make_unique<T61850Obj>();
    obj->Ref = FullRef + command.RefTail;
    obj->Kind = command.Kind;
    obj->SubTypeUp = command.SubTypeUp;
    obj->SubTypeDown = command.SubTypeDown;
    obj->IED = &IED;
    Fill(command, *obj);
    Bound.Add(1, command.Line);
    Bound.AddText(obj->Ref.size() + obj->Desc.size(), command.Line);
    IED.OwnObjects.Add(std::move(obj));
  }
}

// What a data set's FCDA names, and the object made for it: its reference, kind and subtype, its
// data set and IED. The object joins the data set unless it is a command, which is read but kept
// in no list; Object points to it either way while Owned keeps a command's.
struct TSCLMember {
  std::string LdInst;
  std::string Prefix;
  std::string LnClass;
  std::string LnInst;
  std::string DoName;
  std::string FC;
  std::uint8_t Kind = 0;
  T61850Obj* Object = nullptr;
  std::unique_ptr<T61850Obj> Owned;
};
// The names alone, for a walk that only counts.
TSCLMember ReadSCLMemberNames(const TXmlNode& Fcda);

// What one data-set member adds to the count of the counting walk: one, and for an analogue
// member ("MX") whose doName has one part, the SDOs of its data object's type past the first.
// The reader's lookups: InDevice(Fcda) finds the member's logical device (and tracks it, so it
// runs for every member); DOTypeOf(Fcda, DoName) its DO type, false when its node or type is
// missing; SdoCount(Type) that type's SDOs.
template <class TInDevice, class TDOTypeOf, class TSdoCount>
void CountSCLMember(const TXmlNode& Fcda, TSCLOutputBound& Bound, TInDevice&& InDevice,
                    TDOTypeOf&& DOTypeOf, TSdoCount&& SdoCount) {
  Bound.Add(1, Fcda.Line());
  if (!InDevice(Fcda) || !Fcda.AttributeIs("fc", "MX")) return;
  const std::string doName = Fcda.Attribute("doName");
  if (doName.find('.') != std::string::npos) return;
  const auto type = DOTypeOf(Fcda, doName);
  if (!type) return;
  const std::uint64_t sdos = SdoCount(type);
  if (sdos > 1) Bound.Add(sdos - 1, Fcda.Line());
}
// The names and the member's object.
TSCLMember ReadSCLMember(TIEDItem& IED, TDatasetItem& Set, const TXmlNode& Fcda);

// A further object of an analogue member that the SDOs of its type expand: the member's kind,
// data set and IED, its reference (before the first SDO's name was added) and the SDO's name.
std::unique_ptr<T61850Obj> NewSCLExpandedMember(const T61850Obj& Member, std::string_view MemberRef,
                                                std::string_view SdoName);

// A key of texts for one lookup table, unambiguous since attribute values hold no NUL.
std::string SCLNodeKey(std::string_view LnClass, std::string_view Prefix,
                       std::string_view Inst = {});

// Whether Type is one of the two IEC 60870-5 mapping types of a Private.
bool IsSCL104PrivateType(std::string_view Type);
// "xmlns:" and the type, the attribute that binds the prefix of one of those types anew.
std::string_view SCL104PrefixDeclaration(std::string_view Type);

}  // namespace qor
