/*
 * Carries an SCL file from disk to the objects, references, report names and commands of a
 * T61850Data description. Loading runs in two steps that share one set of bytes: LoadSCLHeader
 * reads and digests the file, and ReadSCLFile takes those bytes over, checks the item counts, then
 * calls the caller's parse under progress and cancellation. The remaining functions serve such a
 * parse: checks of root and nesting depth, a running limit on what is produced, and builders for
 * references and commands. TSCLOutputBound works in two phases, first adding up and then
 * enforcing, with Check as the step between them. Limits that are passed end in ESCLReadError.
 */
#include "iec61850/scl_reader_common.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/digest.h"
#include "foundation/file_io.h"
#include "xml/libxml_dom.h"
#include "xml/xml_bounds.h"

namespace qor {

namespace {

// When the absolute path cannot be formed, the name is stored as it was given. The MD5 comes by
// value so that a caller's temporary can be moved in.
void SetSCLHeader(const std::string& FileName, std::string MD5, T61850Data& Data,
                  std::uint8_t ParserId) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(FileName, ec);
  Data.FileName = ec ? FileName : full.lexically_normal().string();
  Data.MD5 = std::move(MD5);
  Data.ParserVersion = Current61850ParserVersion;
  Data.ParserId = ParserId;
}

// Below this the digest takes less than starting a thread for it.
constexpr size_t kSCLDigestApart = size_t{1} << 20;

}  // namespace

// An unreadable file is no error here: the header is still filled, with FileMD5's result, and Kept
// stays empty, so that ReadSCLFile reads again and reports the failure itself.
void LoadSCLHeader(const std::string& FileName, T61850Data& Data, std::uint8_t ParserId,
                   TSCLFileBytes& Kept, T61850LoadControl* Control) {
  Kept = {};
  TFileReadResult file = ReadRegularFile(FileName, scl::kSCLMaxFileSize);
  if (!file.Ok()) {
    SetSCLHeader(FileName, FileMD5(FileName), Data, ParserId);
    return;
  }
  if (Control != nullptr) Control->CheckCancelled();
  // The digest has to be taken before the next line moves the text away.
  Kept.MD5 = StrMD5(file.Text);
  Kept.Text = std::move(file.Text);
  // ReadSCLFile recognises the kept bytes by this name, compared as it is spelled.
  Kept.FileName = FileName;
  SetSCLHeader(FileName, Kept.MD5, Data, ParserId);
}

void SCLProgress(T61850LoadControl* Control, double Share) {
  if (Control == nullptr) return;
  Control->CheckCancelled();
  Control->SetProgress(Share);
}

// Uses the bytes LoadSCLHeader kept when they belong to FileName and reads the file otherwise. The
// markup is counted before Parse runs, so a file with too many items is refused before any tree is
// built from it.
void ReadSCLFile(const std::string& FileName, T61850Data& Data, std::uint8_t ParserId,
                 T61850LoadControl* Control, TSCLFileBytes& Kept,
                 const std::function<void(std::string_view Text)>& Parse) {
  // Taking the bytes out of Kept at once means they are released when this function ends, also by
  // an exception, and cannot be used for a second load.
  TSCLFileBytes kept = std::exchange(Kept, {});
  if (kept.FileName != FileName) {
    kept = {};
    // Checked ahead of the read so that an oversized file gets the message that states the limit.
    CheckSCLFileSize(FileName);
    TFileReadResult file = ReadRegularFile(FileName, scl::kSCLMaxFileSize);
    if (!file.Ok()) throw ESCLReadError(ReadErrorOf(file));
    kept.Text = std::move(file.Text);
  }
  SCLProgress(Control, kSCLReadShare);
  // A view into kept.Text, used by the parse and by the digest thread, so kept must stay unchanged
  // from here on.
  const std::string_view text = kept.Text;
  // The parse takes the attribute count of the same walk.
  const TXmlCountedText counted(text, CheckSCLItemBounds(text, FileName));
  // Maps the parse's own share onto the stretch between the two constants: 0 gives kSCLReadShare,
  // 0.5 the midpoint, 1 kSCLParsedShare. The callback answers false once the load is cancelled.
  std::optional<TXmlParseWatch> watch;
  if (Control != nullptr) {
    watch.emplace([Control](double Share) {
      Control->SetProgress(kSCLReadShare + (kSCLParsedShare - kSCLReadShare) * Share);
      return !Control->Cancelled();
    });
  }
  auto parse = [&] {
    try {
      Parse(text);
    } catch (const std::exception&) {
      // A parse stopped by the control fails as any other; it was cancelled all the same.
      if (Control != nullptr) Control->CheckCancelled();
      throw;
    }
  };
  // With a digest at hand or quick to make, the header is written before the parse; the branch for
  // large texts writes it after the parse has succeeded.
  if (!kept.MD5.empty()) {
    SetSCLHeader(FileName, kept.MD5, Data, ParserId);
    parse();
  } else if (text.size() < kSCLDigestApart) {
    SetSCLHeader(FileName, StrMD5(text), Data, ParserId);
    parse();
  } else {
    // The digest reads the bytes while the parse does; the future waits for it on every exit.
    std::future<std::string> digest =
        std::async(std::launch::async, [text] { return StrMD5(text); });
    parse();
    SetSCLHeader(FileName, digest.get(), Data, ParserId);
  }
  SCLProgress(Control, kSCLParsedShare);
}

// Counts elements on the raw text, without a tree. Returns the attribute count of that walk, or
// throws TooLarge at the place where a bound was passed.
std::optional<TXmlAttributeCount> CheckSCLItemBounds(std::string_view Text,
                                                     std::string_view Source) {
  // The entries run parallel to kinds below: over->Bound indexes both, so an element added or
  // moved here needs the same change there.
  static const std::vector<TXmlElementBound> bounds{{"IED", kSCLMaxIEDs},
                                                    {"AccessPoint", kSCLMaxAccessPoints},
                                                    {"ConnectedAP", kSCLMaxAccessPoints},
                                                    {"DataSet", kSCLMaxDataSets},
                                                    {"FCDA", kSCLMaxOutput}};
  static const char* const kinds[] = {"IEDs", "access points", "connected access points",
                                      "data sets", "data set members"};
  const TXmlMarkupCount count = CountXmlElementsAndAttributes(Text, bounds);
  if (!count.Over) return count.Attributes;
  const std::optional<TXmlElementOverBound>& over = count.Over;
  const std::string_view before = Text.substr(0, over->Offset);
  const std::int64_t line = std::count(before.begin(), before.end(), '\n') + 1;
  ThrowSCLError(Source, static_cast<int>(std::min<std::int64_t>(line, INT_MAX)),
                fmt::format("the file holds more than {} {}, the most one description may be read "
                            "from",
                            bounds[over->Bound].Bound, kinds[over->Bound]),
                TReadErrorKind::TooLarge);
}

// A file of exactly kSCLMaxFileSize bytes passes. When stat fails nothing is thrown, which leaves
// the error to the read that follows.
void CheckSCLFileSize(const std::string& FileName) {
  struct stat st {};
  if (stat(FileName.c_str(), &st) == 0 &&
      static_cast<std::uint64_t>(st.st_size) > scl::kSCLMaxFileSize) {
    throw ESCLReadError(
        fmt::format("The file \"{}\" is larger than {} bytes, the most an SCL file may hold",
                    FileName, scl::kSCLMaxFileSize),
        0, TReadErrorKind::TooLarge);
  }
}

// Top is the node above the root element, normally the document, since its children are searched.
// Comparing local names accepts a root with any prefix.
void CheckSCLRoot(const TXmlNode& Top, std::string_view Source) {
  for (TXmlNode child = Top.FirstChild(); child; child = child.NextSibling()) {
    // ASCII names compare the same in the tree's UTF-8.
    if (child.IsElement() && child.LocalNameUtf8() == "SCL") return;
  }
  ThrowSCLError(Source, 0, "it is no SCL file: its root element is not \"SCL\"");
}

void ThrowSCLError(std::string_view Source, int Line, std::string_view Message,
                   TReadErrorKind Kind) {
  if (Line > 0) {
    throw ESCLReadError(fmt::format("{}: line {}: {}", Source, Line, Message), Line, Kind);
  }
  throw ESCLReadError(fmt::format("{}: {}", Source, Message), 0, Kind);
}

namespace {

// Returns Node itself when it is an element already, otherwise its next sibling element, or null
// when none follows.
TXmlNode NextElement(TXmlNode Node) {
  while (Node && !Node.IsElement()) Node = Node.NextSibling();
  return Node;
}

}  // namespace

void CheckSCLDepth(const TXmlNode& Root, std::string_view Source) {
  // The libxml2 parse counted the depth already.
  if (Root.Kind() == TXmlNodeKind::xnDocument) {
    // A count within the limit settles the matter. A negative or too large one leads to the walk
    // below, which also finds the line to report.
    const int parsed = ParsedElementDepth(*Root.Document());
    if (parsed >= 0 && parsed <= kSCLMaxDepth) return;
  }
  // Down and along the tree, without a list of pending nodes; the element named is the last
  // one too deep in document order.
  TXmlNode tooDeep;
  TXmlNode node = Root;
  // Root counts as 0 and its child elements as 1, so for a document the root element is level 1.
  int depth = 0;
  while (true) {
    // Children of an element that is already too deep are not entered, which keeps the walk at
    // most one level past the limit.
    TXmlNode child = depth <= kSCLMaxDepth ? NextElement(node.FirstChild()) : TXmlNode();
    if (child) {
      node = child;
      if (++depth > kSCLMaxDepth) tooDeep = node;
      continue;
    }
    // Climbs until some ancestor has a further sibling element. Moving to a sibling keeps the
    // depth and each step up lowers it; stopping at Root keeps Root's own siblings out.
    while (node != Root) {
      if (TXmlNode next = NextElement(node.NextSibling())) {
        node = next;
        if (depth > kSCLMaxDepth) tooDeep = node;
        break;
      }
      node = node.Parent();
      --depth;
    }
    if (node == Root) break;
  }
  if (tooDeep) {
    ThrowSCLError(Source, tooDeep.Line(),
                  fmt::format("elements nest deeper than {} levels", kSCLMaxDepth),
                  TReadErrorKind::TooLarge);
  }
}

namespace {

// Stays at the largest value instead of wrapping, since a wrapped sum would look small and pass
// the limits: UINT64_MAX - 1 plus 5 gives UINT64_MAX.
std::uint64_t SaturatedSum(std::uint64_t A, std::uint64_t B) {
  return B > UINT64_MAX - A ? UINT64_MAX : A + B;
}

}  // namespace

// The text limit grows with the file size but never falls below kSCLLeastTextBytes. The division
// tests for overflow before the product is formed.
TSCLOutputBound::TSCLOutputBound(std::string_view Source, std::uint64_t SourceBytes)
    : FSource(Source),
      FSourceBytes(SourceBytes),
      FTextBound(std::max(kSCLLeastTextBytes, SourceBytes > UINT64_MAX / kSCLTextBytesPerFileByte
                                                  ? UINT64_MAX
                                                  : SourceBytes * kSCLTextBytesPerFileByte)) {}

// Closes the counting phase: the full total is judged once, then the count restarts at zero so
// that the building phase does not add to it.
void TSCLOutputBound::Check() {
  if (FCounting && FCount > kSCLMaxOutput) {
    ThrowSCLError(FSource, 0,
                  fmt::format("the file gives {} IEDs, access points, data sets, objects and "
                              "report names, more than the {} one description may be made of",
                              FCount, kSCLMaxOutput),
                  TReadErrorKind::TooLarge);
  }
  FCounting = false;
  FCount = 0;
}

// While counting, this just adds up, so that Check can name the whole total. Afterwards the first
// addition past the limit throws with its line; reaching the limit exactly is allowed.
void TSCLOutputBound::Add(std::uint64_t Count, int Line) {
  FCount = SaturatedSum(FCount, Count);
  if (!FCounting && FCount > kSCLMaxOutput) {
    ThrowSCLError(FSource, Line,
                  fmt::format("the description would be made of more than {} IEDs, access "
                              "points, data sets, objects and report names",
                              kSCLMaxOutput),
                  TReadErrorKind::TooLarge);
  }
}

// Text is measured in the building phase alone, as the names are not made while counting.
void TSCLOutputBound::AddText(std::uint64_t Bytes, int Line) {
  if (FCounting) return;
  FTextBytes = SaturatedSum(FTextBytes, Bytes);
  if (FTextBytes > FTextBound) {
    ThrowSCLError(FSource, Line,
                  fmt::format("the description's texts would take more than the {} bytes a "
                              "file of {} bytes may give",
                              FTextBound, FSourceBytes),
                  TReadErrorKind::TooLarge);
  }
}

// Every other constraint, an empty one included, falls to k61850KindDI.
std::uint8_t SCLKindOfFC(std::string_view FC) {
  if (FC == "MX") return k61850KindAI;
  if (FC == "CO") return k61850KindDO;
  if (FC == "SP") return k61850KindAO;
  return k61850KindDI;
}

std::string SCLDotsToDollars(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) {
    if (c == '.') c = '$';
  }
  return out;
}

// IED "E1", LdInst "LD0", Prefix "Q0", LnClass "XCBR", LnInst "1", FC "ST", DoName "Pos" and
// DaName "stVal" give "E1LD0/Q0XCBR1$ST$Pos$stVal". An empty DaName drops the last "$" too. The 4
// in the reserve is the slash and three dollar signs.
std::string SCLMemberReference(std::string_view IED, std::string_view LdInst,
                               std::string_view Prefix, std::string_view LnClass,
                               std::string_view LnInst, std::string_view FC,
                               std::string_view DoName, std::string_view DaName) {
  std::string ref;
  ref.reserve(IED.size() + LdInst.size() + Prefix.size() + LnClass.size() + LnInst.size() +
              FC.size() + DoName.size() + DaName.size() + 4);
  ref.append(IED).append(LdInst).append("/").append(Prefix).append(LnClass).append(LnInst);
  ref.append("$").append(FC).append("$").append(SCLDotsToDollars(DoName));
  if (!DaName.empty()) ref.append("$").append(SCLDotsToDollars(DaName));
  return ref;
}

// "A.phsA.cVal" gives First "A" and Second "phsA"; anything after the second dot is dropped. "A."
// still sets HasMore, with an empty Second.
TSCLDoNameParts SplitSCLDoName(std::string_view DoName) {
  TSCLDoNameParts parts;
  size_t dot = DoName.find('.');
  if (dot == std::string_view::npos) {
    parts.First = DoName;
    return parts;
  }
  parts.First = DoName.substr(0, dot);
  parts.HasMore = true;
  std::string_view rest = DoName.substr(dot + 1);
  parts.Second = rest.substr(0, rest.find('.'));
  return parts;
}

// A negative count adds nothing, 0 counts as 1, and large counts are cut to
// kSCLMaxReportInstances. A DatSet without a match still gives the IED its names.
void AddSCLReportNames(TIEDItem& IED, const TSCLDatasetsByName& Sets, const std::string& Reference,
                       std::int64_t Instances, std::string_view DatSet, TSCLOutputBound& Bound,
                       int Line) {
  if (Instances < 0) return;
  if (Instances == 0) Instances = 1;
  if (Instances > kSCLMaxReportInstances) Instances = kSCLMaxReportInstances;
  static const std::vector<TDatasetItem*> kNone;
  auto named = Sets.find(std::string(DatSet));
  const std::vector<TDatasetItem*>& sets = named == Sets.end() ? kNone : named->second;
  // Each name is stored once in the IED and once in every matching data set: 3 instances and 2
  // sets count as 9. Adding this before the loop lets the limit stop the work before any name is
  // made.
  Bound.Add(static_cast<std::uint64_t>(Instances) * (sets.size() + 1), Line);
  if (Bound.Counting()) return;
  for (std::int64_t n = 1; n <= Instances; ++n) {
    // A single instance keeps the bare reference; with three, "R" becomes "R01", "R02" and "R03".
    std::string name = Instances == 1 ? Reference : fmt::format("{}{:02d}", Reference, n);
    Bound.AddText(name.size() * (sets.size() + 1), Line);
    for (TDatasetItem* set : sets) set->ReportControls.push_back(name);
    // The move comes last because the data sets copy the name first.
    IED.ReportControls.push_back(std::move(name));
  }
}

// Short child lists are just scanned; the index is built when a scan of kSCLScanBeforeIndex
// children finds no match and more follow. An index is kept for later calls and not refreshed, so
// the children and their attributes must not change between lookups.
TXmlNode TSCLChildIndex::Find(const TXmlNode& Parent, std::string_view Tag,
                              std::string_view Attribute, std::string_view Value) {
  int scanned = 0;
  TXmlNode child = Parent.FirstChild();
  for (; child && scanned < kSCLScanBeforeIndex; child = child.NextSibling(), ++scanned) {
    if (child.IsElement() && child.NameIs(Tag) && child.AttributeIs(Attribute, Value)) return child;
  }
  if (!child) return {};
  const TKey key{Parent, Tag, Attribute};
  auto indexed = FIndexes.find(key);
  if (indexed == FIndexes.end()) {
    std::unordered_map<std::string, TXmlNode> index;
    // Starts again from the first child, so the index covers the scanned ones too. try_emplace
    // keeps the first child of equal values, the same one a scan would return.
    for (child = Parent.FirstChild(); child; child = child.NextSibling()) {
      if (child.IsElement() && child.NameIs(Tag))
        index.try_emplace(child.Attribute(Attribute), child);
    }
    indexed = FIndexes.emplace(key, std::move(index)).first;
  }
  auto found = indexed->second.find(std::string(Value));
  return found == indexed->second.end() ? TXmlNode() : found->second;
}

// Walks from Element upwards, so the nearest declaration wins. Bound tells a prefix in force from
// one that is undeclared or was undone.
std::string SCLNamespaceOfPrefix(const TXmlNode& Element, std::string_view Prefix, bool& Bound) {
  std::string attribute = Prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(Prefix);
  for (TXmlNode node = Element; node && node.IsElement(); node = node.Parent()) {
    if (node.HasAttribute(attribute)) {
      std::string uri = node.Attribute(attribute);
      // An empty default declaration undoes the default namespace.
      Bound = !uri.empty();
      return uri;
    }
  }
  Bound = false;
  return {};
}

// A null CtlValType counts as digital. Types other than BOOLEAN, INT32 and INT8 add no command,
// unless Cdc is "BSC", which is digital whatever the type.
void AddSCLOperCommand(TSCLCommands& Commands, std::string_view DoName, std::string_view FC,
                       std::string_view Cdc, const std::string* CtlValType, bool SelectFirst,
                       int Line) {
  bool digital = true;
  bool integer = false;
  if (CtlValType != nullptr) {
    digital = Cdc == "BSC" || *CtlValType == "BOOLEAN";
    integer = *CtlValType == "INT32" || *CtlValType == "INT8";
  }
  if (!digital && !integer) return;
  TSCLCommand& command = Commands.emplace_back();
  command.DoName = DoName;
  command.RefTail.append("$").append(FC).append("$").append(DoName);
  command.WithAddress = true;
  command.Line = Line;
  // Digital is tested first, so a BSC with an INT8 value takes this branch.
  if (digital) {
    command.Kind = SCLKindOfFC(FC);
    // The low part marks BSC and DPC, and 2 is added for select first: a DPC with selection gives
    // 3, another class without it 0.
    command.SubTypeDown =
        static_cast<std::uint16_t>((Cdc == "BSC" || Cdc == "DPC" ? 1 : 0) + (SelectFirst ? 2 : 0));
  } else {
    command.Kind = k61850KindAO;
    command.SubTypeUp = 2;
    command.SubTypeDown = 4;
  }
}

// Gives the same kind and subtypes as an integer command above, but the caller supplies the
// finished RefTail and WithAddress keeps its default.
void AddSCLSetPoint(TSCLCommands& Commands, std::string_view DoName, std::string RefTail,
                    int Line) {
  TSCLCommand& command = Commands.emplace_back();
  command.DoName = DoName;
  command.RefTail = std::move(RefTail);
  command.Kind = k61850KindAO;
  command.SubTypeUp = 2;
  command.SubTypeDown = 4;
  command.Line = Line;
}

TSCLMember ReadSCLMemberNames(const TXmlNode& Fcda) {
  TSCLMember m;
  m.LdInst = Fcda.Attribute("ldInst");
  m.Prefix = Fcda.Attribute("prefix");
  m.LnClass = Fcda.Attribute("lnClass");
  m.LnInst = Fcda.Attribute("lnInst");
  m.DoName = Fcda.Attribute("doName");
  m.FC = Fcda.Attribute("fc");
  m.Kind = SCLKindOfFC(m.FC);
  return m;
}

// Object stays usable as a plain pointer after Owned has been handed on.
TSCLMember ReadSCLMember(TIEDItem& IED, TDatasetItem& Set, const TXmlNode& Fcda) {
  TSCLMember m = ReadSCLMemberNames(Fcda);
  m.Owned = std::make_unique<T61850Obj>();
  T61850Obj* obj = m.Owned.get();
  m.Object = obj;
  obj->Dataset = &Set;
  obj->IED = &IED;
  obj->Ref = SCLMemberReference(IED.Name, m.LdInst, m.Prefix, m.LnClass, m.LnInst, m.FC, m.DoName,
                                Fcda.Attribute("daName"));
  obj->Kind = m.Kind;
  if (obj->Kind == k61850KindAI) obj->SubTypeUp = 1;
  // Objects of kind DO are not put in the data set; they remain in the returned member's Owned and
  // go with it unless the caller takes them.
  if (obj->Kind != k61850KindDO) Set.Objects.Add(std::move(m.Owned));
  return m;
}

// The new object shares the member's data set and IED but is not added to the set; that is left to
// the caller, who owns it. "E1LD0/MMXU1$MX$A" with "phsA" gives "E1LD0/MMXU1$MX$A$phsA".
std::unique_ptr<T61850Obj> NewSCLExpandedMember(const T61850Obj& Member, std::string_view MemberRef,
                                                std::string_view SdoName) {
  auto extra = std::make_unique<T61850Obj>();
  extra->Dataset = Member.Dataset;
  extra->IED = Member.IED;
  extra->Kind = Member.Kind;
  extra->SubTypeUp = 1;
  extra->Ref.append(MemberRef).append("$").append(SdoName);
  return extra;
}

// The zero bytes keep the parts apart: without them prefix "Q1" with instance "1" and prefix "Q"
// with instance "11" would give one key.
std::string SCLNodeKey(std::string_view LnClass, std::string_view Prefix, std::string_view Inst) {
  std::string key;
  key.reserve(LnClass.size() + Prefix.size() + Inst.size() + 2);
  key.append(LnClass).append(1, '\0').append(Prefix).append(1, '\0').append(Inst);
  return key;
}

bool IsSCL104PrivateType(std::string_view Type) {
  return Type == "IEC_60870_5_104" || Type == "IEC_60870_5_101";
}

// Expects a type that IsSCL104PrivateType accepts, as any type but the first gets the 101
// declaration.
std::string_view SCL104PrefixDeclaration(std::string_view Type) {
  return Type == "IEC_60870_5_104" ? "xmlns:IEC_60870_5_104" : "xmlns:IEC_60870_5_101";
}

}  // namespace qor
