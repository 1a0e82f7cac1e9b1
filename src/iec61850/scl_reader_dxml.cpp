/*
 * Turns an SCL document, read through an XML binding, into the IEDs, data sets, member objects,
 * commands, report names and IP addresses of a T61850Data. Loads from a file and from a text both
 * end in ReadDocument, which indexes the type templates and runs one walk twice: first to count
 * against the output bound, then to make the objects. The walk goes from IED through access point
 * and logical device to the nodes. Lookup tables and the pointer to the bound are members shared
 * by these steps; they hold for one document and are emptied when its reading ends, also by an
 * error.
 */
#include "iec61850/scl_reader_dxml.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/background_free.h"

#include "iec61850/scl_reader_common.h"

namespace qor {

namespace {

// Adds the source to an error of the binding, which knows only the line.
template <typename TWork>
void WithSource(std::string_view Source, TWork&& Work) {
  // The order of the handlers matters: ESCLReadError derives from ESCLError, and its message
  // already names the source, so catching the base first would put the source in front twice.
  try {
    Work();
  } catch (const ESCLReadError&) {
    throw;
  } catch (const scl::ESCLError& error) {
    ThrowSCLError(Source, error.Line(), error.what(), error.ReadError().Kind);
  }
}

}  // namespace

// Gives the first address other than 0 among the mapping Privates below Element, in document
// order, or 0 when there is none. Element itself is not tested, only what lies below it.
std::int32_t SCLAddressOfDXML(const std::shared_ptr<scl::TXMLNode>& Element, size_t* Visited) {
  // Read on the DOM below the binding, which changes nothing here: no objects are made for the
  // elements passed over.
  std::int32_t result = 0;
  size_t scanned = 0;
  const size_t listed = WalkSCLElements(Element->DOMNode(), [&](const TXmlNode& node) {
    // ASCII names compare the same in the tree's UTF-8.
    if (node.LocalNameUtf8() != "Private") return TSCLWalk::Descend;
    // Other types are vendors' own: an "Address" there is no IEC 60870-5 address.
    std::string type = node.Attribute("type");
    if (!IsSCL104PrivateType(type)) return TSCLWalk::SkipChildren;
    bool bound = false;
    bool resolved = false;
    std::string uri;
    int count = node.ChildCount();
    for (int i = 0; i < count; ++i) {
      ++scanned;
      TXmlNode address = node.Child(i);
      if (!address.IsElement() || address.LocalNameUtf8() != "Address") continue;
      // "<type>:Address" that does not bind the prefix anew is in the namespace the Private
      // binds it to, without a walk up the tree. The type is one of two ASCII names.
      if (address.PrefixUtf8() != type || address.HasAttribute(SCL104PrefixDeclaration(type))) {
        // The Private's namespace is looked up at most once, and only when an Address needs the
        // comparison. When nothing binds the prefix, bound stays false and the Address is taken on
        // its local name alone.
        if (!resolved) {
          uri = SCLNamespaceOfPrefix(node, type, bound);
          resolved = true;
        }
        if (bound && address.NamespaceURI() != uri) continue;
      }
      // The first Address accepted decides for its Private, even when it reads 0; later ones in
      // the same Private are not read.
      result = scl::VariantToInt32(address.Attribute("ioa"), address.Line());
      break;
    }
    // A 0 counts as no address, so the walk goes on to the next Private. The children of this one
    // have been scanned above and need no visit.
    return result != 0 ? TSCLWalk::Stop : TSCLWalk::SkipChildren;
  });
  // The children scanned inside Privates are added to the nodes the walk listed, so that AddressOf
  // can judge the whole cost of the search.
  if (Visited != nullptr) *Visited = listed + scanned;
  return result;
}

// The bytes read here stay in FKept, where a LoadData of the same file that follows finds them.
void T61850SCL_DXML::LoadHeader(const std::string& FileName, T61850Data& Data) {
  LoadSCLHeader(FileName, Data, ParserId, FKept, LoadControl());
}

void T61850SCL_DXML::LoadData(const std::string& FileName, T61850Data& Data) {
  // Declared first so that it lives through both the parse and ReadDocument, which converts
  // attribute values as it goes.
  scl::TNullStrictConvertOff nullsLenient;
  std::shared_ptr<scl::TXMLDocument> document;
  std::uint64_t bytes = 0;
  // The size is noted inside the callback, the one place that sees the text; ReadDocument needs it
  // for the bound on the description's texts.
  ReadSCLFile(FileName, Data, ParserId, LoadControl(), FKept, [&](std::string_view Text) {
    bytes = Text.size();
    document = scl::LoadXMLFileText(Text, FileName);
  });
  ReadDocument(*document, FileName, bytes, Data);
  // The description is made: freeing the tree need not hold up its answer.
  FreeInBackground(std::shared_ptr<void>(std::move(document)));
}

// Unlike LoadData this fills no header and leaves FKept alone. The item bounds are checked while
// counted is being made, so a text beyond them is refused before LoadXMLData builds a tree.
void T61850SCL_DXML::LoadText(std::string_view Text, std::string_view SourceName,
                              T61850Data& Data) {
  scl::TNullStrictConvertOff nullsLenient;
  const TXmlCountedText counted(Text, CheckSCLItemBounds(Text, SourceName));
  std::shared_ptr<scl::TXMLDocument> document = scl::LoadXMLData(Text, SourceName);
  ReadDocument(*document, SourceName, Text.size(), Data);
}

// Checks the tree, indexes the templates, counts, and only then makes the description. A document
// refused by the count leaves Data without IEDs, since the counting walk adds none to it.
void T61850SCL_DXML::ReadDocument(scl::TXMLDocument& Document, std::string_view Source,
                                  std::uint64_t SourceBytes, T61850Data& Data) {
  CheckSCLDepth(Document.DOMDocument().DocumentNode(), Source);
  CheckSCLRoot(Document.DOMDocument().DocumentNode(), Source);
  TSCLOutputBound bound(Source, SourceBytes);
  // FBound points at a local, so every way out has to reset it; this is why the handler below
  // repeats the cleanup before it rethrows.
  FBound = &bound;
  try {
    WithSource(Source, [&] {
      std::shared_ptr<scl::TXMLSCL> root = GetSCL(Document);
      Data.Version = root->Get_Header()->Get_Version();
      FCommunication = root->Get_Communication();
      FTemplates = root->Get_DataTypeTemplates();

      ClearTables();
      auto lnTypes = FTemplates->Get_LNodeType();
      for (int i = 0, n = lnTypes->Count(); i < n; ++i) {
        auto type = lnTypes->Get_Item(i);
        // The key joins id and class without a separator, as MemberDOType and ReadCommands build
        // it: id "T1" with class "XCBR" gives "T1XCBR". With try_emplace the first of several
        // equal keys stays, here and in the two tables below.
        FLNodeTypes.try_emplace(type->Get_Id() + type->Get_LnClass(), i);
      }
      auto doTypes = FTemplates->Get_DOType();
      for (int i = 0, n = doTypes->Count(); i < n; ++i) {
        FDOTypes.try_emplace(doTypes->Get_Item(i)->Get_Id(), i);
      }
      auto daTypes = FTemplates->Get_DAType();
      for (int i = 0, n = daTypes->Count(); i < n; ++i) {
        FDATypes.try_emplace(daTypes->Get_Item(i)->Get_Id(), i);
      }

      Data.Clear();
      // The counting pass. AssignIPs belongs to it because connected access points count towards
      // the same bound, so both have to run before Check.
      Walk(root, Data, kSCLParsedShare, kSCLCountedShare);
      AssignIPs(Data);
      // Ends the counting: from here Counting() is false, and the same Walk and AssignIPs make
      // what they only counted before. The tables filled so far stay and serve the second walk
      // too.
      bound.Check();
      Walk(root, Data, kSCLCountedShare, kSCLWalkedShare);
      Data.BuildIndex();
      // Comes after the walk because it looks the IEDs up in Data by name, and they exist only
      // now.
      AssignIPs(Data);
    });
  } catch (...) {
    FBound = nullptr;
    ClearTables();
    FTemplates.reset();
    FCommunication.reset();
    throw;
  }
  FBound = nullptr;
  ClearTables();
  FTemplates.reset();
  FCommunication.reset();
}

// Several of these tables are keyed by the bare address of a binding object, which identifies it
// only while it lives. Entries kept beyond their document could match another object at the same
// address, so a new table of this kind has to be cleared here as well.
void T61850SCL_DXML::ClearTables() {
  FDACache.clear();
  FCommands.clear();
  FLNodeTypes.clear();
  FDOTypes.clear();
  FDATypes.clear();
  FLNIndex.clear();
  FLastLN = {};
  FListIndexes.clear();
  FAddresses.clear();
  FDatasets.clear();
}

// Runs in both passes and has to visit the same items in each, or the count would not fit what is
// made. Progress moves evenly over the IEDs: from 0.5 to 0.6 with four IEDs, the third (i = 2)
// reports 0.5 + 0.1 * 2 / 4 = 0.55. Without IEDs the loop, and its division by n, never runs.
void T61850SCL_DXML::Walk(const std::shared_ptr<scl::TXMLSCL>& Root, T61850Data& Data, double From,
                          double To) {
  auto ieds = Root->Get_IED();
  for (int i = 0, n = ieds->Count(); i < n; ++i) {
    SCLProgress(LoadControl(), From + (To - From) * i / n);
    auto iedNode = ieds->Get_Item(i);
    // Emptied with its buckets: clear() walks them all, and one IED of many data sets would
    // make that cost at every IED after it.
    if (!FDatasets.empty()) FDatasets = {};
    // Stands in for the IED while counting, so that the code below needs no second form; it is
    // dropped at the end of the round. In the making walk Data owns the IED.
    TIEDItem counted;
    FBound->Add(1, iedNode->Line());
    TIEDItem& ied = FBound->Counting() ? counted : *Data.IEDs.Add(std::make_unique<TIEDItem>());
    ied.Name = iedNode->Get_Name();
    ied.Desc = iedNode->Get_Desc();
    FBound->AddText(ied.Name.size() + ied.Desc.size(), iedNode->Line());
    auto points = iedNode->Get_AccessPoint();
    for (int p = 0, np = points->Count(); p < np; ++p) {
      CheckSCLMemberCancelled(LoadControl(), p + 1);
      auto point = points->Get_Item(p);
      // Counted before the tests for children, so an access point without a server still counts.
      FBound->Add(1, point->Line());
      if (!point->HasChildNodes()) continue;
      auto server = point->Get_Server();
      if (!server->HasChildNodes()) continue;
      auto devices = server->Get_LDevice();
      for (int d = 0, nd = devices->Count(); d < nd; ++d) {
        auto device = devices->Get_Item(d);
        std::string deviceRef = ied.Name + device->Get_Inst() + "/";
        auto ln0 = device->Get_LN0();
        std::string lnClass = ln0->Get_LnClass();
        std::string inst = ln0->Get_Inst();
        // The first node's short and full references are the same, as no prefix is read for it,
        // and its instance is used as text.
        ReadNode(ied, server, device, ln0, lnClass, deviceRef + lnClass + inst,
                 deviceRef + lnClass + inst);
        auto nodes = device->Get_LN();
        for (int l = 0, nl = nodes->Count(); l < nl; ++l) {
          auto node = nodes->Get_Item(l);
          lnClass = node->Get_LnClass();
          // The instance goes through a number, so "01" is written as "1" in the references;
          // FindLNIndexed allows for this.
          inst = std::to_string(node->Get_Inst());
          // The short reference, used for data sets and reports, leaves out the prefix; the full
          // one, used for commands, has it. With IED "E1", device "LD0", prefix "Q0", class "XCBR"
          // and instance 1 they are "E1LD0/XCBR1" and "E1LD0/Q0XCBR1".
          ReadNode(ied, server, device, node, lnClass, deviceRef + lnClass + inst,
                   deviceRef + node->Get_Prefix() + lnClass + inst);
        }
      }
    }
  }
  SCLProgress(LoadControl(), To);
}

void T61850SCL_DXML::ReadNode(TIEDItem& IED, const std::shared_ptr<scl::TXMLTServer>& Server,
                              const std::shared_ptr<scl::TXMLTLDevice>& Device,
                              const std::shared_ptr<scl::TXMLTAnyLN>& Node,
                              const std::string& LnClass, const std::string& ShortRef,
                              const std::string& FullRef) {
  auto sets = Node->Get_DataSet();
  for (int i = 0, n = sets->Count(); i < n; ++i) {
    CheckSCLMemberCancelled(LoadControl(), i + 1);
    auto setNode = sets->Get_Item(i);
    FBound->Add(1, setNode->Line());
    std::string name = setNode->Get_Name();
    TDatasetItem* held = nullptr;
    if (!FBound->Counting()) {
      auto set = std::make_unique<TDatasetItem>();
      set->IED = &IED;
      set->Name = name;
      set->Desc = setNode->Get_Desc();
      set->Reference = ShortRef + "$" + set->Name;
      FBound->AddText(set->Name.size() + set->Desc.size() + set->Reference.size(), setNode->Line());
      held = IED.Datasets.Add(std::move(set));
    }
    // A null is entered while counting, so that the report names, which are given once for each
    // data set of the name, come to the same count in both walks. Data sets of equal name within
    // the IED share one entry.
    FDatasets[std::move(name)].push_back(held);
    if (held != nullptr) {
      ReadMembers(IED, *held, setNode, Server, Device);
    } else {
      CountMembers(setNode, Server, Device);
    }
  }
  ReadCommands(IED, Node, LnClass, FullRef);
  // Has to follow the data sets above, since report names are attached through FDatasets. That
  // table spans the IED but holds just the nodes read so far.
  ReadReports(IED, Node, ShortRef);
}

// Remembers the last device found, as neighbouring members often share one. A miss leaves Track as
// it was: after "LD0" and an unknown "LDX", a further "LD0" still needs no search.
std::shared_ptr<scl::TXMLTLDevice> T61850SCL_DXML::MemberDevice(
    const std::shared_ptr<scl::TXMLTServer>& Server, TDeviceTrack& Track,
    const std::string& LdInst) {
  if (Track.Inst == LdInst) return Track.Device;
  auto device = FindBy(Server->Get_LDevice(), "inst", LdInst);
  if (device) Track = {device, LdInst};
  return device;
}

// Follows the node's type to its DO entry and on to the DOType; a missing link anywhere gives
// null.
std::shared_ptr<scl::TXMLTDOType> T61850SCL_DXML::MemberDOType(
    const std::shared_ptr<scl::TXMLTLN>& LN, std::string_view DoName) {
  auto lnType = FindLNodeType(LN->Get_LnType() + LN->Get_LnClass());
  if (!lnType) return nullptr;
  auto doEntry = FindNamed(lnType->Get_DO(), DoName);
  if (!doEntry) return nullptr;
  return FindDOType(doEntry->Get_Type());
}

// Has to count what ReadMembers makes. An analogue member with a one-part doName whose type has
// three SDOs counts 1 + 2 = 3, because the first SDO reuses the member's own object.
void T61850SCL_DXML::CountMembers(const std::shared_ptr<scl::TXMLTDataSet>& DS,
                                  const std::shared_ptr<scl::TXMLTServer>& Server,
                                  const std::shared_ptr<scl::TXMLTLDevice>& Device) {
  TDeviceTrack track{Device, Device->Get_Inst()};
  auto inDevice = [&](const TXmlNode& fcda) {
    return fcda.AttributeIs("ldInst", track.Inst) ||
           MemberDevice(Server, track, fcda.Attribute("ldInst")) != nullptr;
  };
  auto doTypeOf = [&](const TXmlNode& fcda, std::string_view doName) {
    // Relies on inDevice having run for the same member just before: when that succeeds,
    // track.Device is the member's device.
    auto ln = FindLN(track.Device, fcda.Attribute("lnClass"), fcda.Attribute("prefix"),
                     fcda.Attribute("lnInst"));
    return ln ? MemberDOType(ln, doName) : nullptr;
  };
  auto sdoCount = [](const std::shared_ptr<scl::TXMLTDOType>& type) {
    return static_cast<std::uint64_t>(type->Get_SDO()->Count());
  };
  auto members = DS->Get_FCDA();
  for (int m = 0, nm = members->Count(); m < nm; ++m) {
    CheckSCLMemberCancelled(LoadControl(), m + 1);
    CountSCLMember(members->ItemNode(m), *FBound, inDevice, doTypeOf, sdoCount);
  }
}

void T61850SCL_DXML::ReadMembers(TIEDItem& IED, TDatasetItem& Set,
                                 const std::shared_ptr<scl::TXMLTDataSet>& DS,
                                 const std::shared_ptr<scl::TXMLTServer>& Server,
                                 const std::shared_ptr<scl::TXMLTLDevice>& Device) {
  TDeviceTrack track{Device, Device->Get_Inst()};
  auto members = DS->Get_FCDA();
  for (int m = 0, nm = members->Count(); m < nm; ++m) {
    CheckSCLMemberCancelled(LoadControl(), m + 1);
    // Read on the DOM below the binding: the member gets no object, and the attributes it lacks,
    // which read empty either way, are not added.
    TXmlNode fcda = members->ItemNode(m);
    FBound->Add(1, fcda.Line());
    TSCLMember member = ReadSCLMember(IED, Set, fcda);
    // The data set owns the object or, for a command, member does; the pointer therefore holds to
    // the end of this round and no longer.
    T61850Obj* obj = member.Object;
    FBound->AddText(obj->Ref.size(), fcda.Line());

    auto device = MemberDevice(Server, track, member.LdInst);
    // A member whose device, node or type is not found keeps its object with the reference and
    // kind it has; only the details that depend on the lookup are left out.
    if (!device) continue;
    auto ln = FindLN(device, member.LnClass, member.Prefix, member.LnInst);
    if (!ln) continue;

    TSCLDoNameParts parts = SplitSCLDoName(member.DoName);
    const bool expands = member.Kind == k61850KindAI && !parts.HasMore;
    auto doi = FindNamed(ln->Get_DOI(), parts.First);
    if (doi) {
      obj->Desc = doi->Get_Desc();
      FBound->AddText(obj->Desc.size(), fcda.Line());
      std::shared_ptr<scl::TXMLNode> source;
      // The first source that exists decides, even when its address reads 0. For "A.phsA" that is
      // the SDI "phsA" if there is one, and only then the DAIs in the order below.
      if (parts.HasMore) source = FindNamed(doi->Get_SDI(), parts.Second);
      if (!source) source = FindNamed(doi->Get_DAI(), "stVal");
      if (!source) source = FindNamed(doi->Get_DAI(), "general");
      if (!source) source = FindNamed(doi->Get_DAI(), "dirGeneral");
      if (source) obj->IOA = static_cast<std::uint32_t>(AddressOf(source));
    }

    auto doType = MemberDOType(ln, parts.First);
    if (!doType) continue;

    if (expands) {
      auto sdos = doType->Get_SDO();
      const int ns = sdos->Count();
      // Copied before the loop because the first round changes obj->Ref. With reference R and the
      // SDOs phsA and phsB, the member itself becomes R$phsA and one further object is made from R
      // for phsB.
      std::string memberRef = obj->Ref;
      for (int s = 0; s < ns; ++s) {
        // The getter would add a missing name, which reads empty either way.
        std::string name = sdos->ItemNode(s).Attribute("name");
        if (s == 0) {
          obj->Ref = memberRef + "$" + name;
          // The reference was added to the text count when the member was read, so only the "$"
          // and the name are new.
          FBound->AddText(name.size() + 1, fcda.Line());
          continue;
        }
        FBound->Add(1, fcda.Line());
        auto extra = NewSCLExpandedMember(*obj, memberRef, name);
        if (doi) {
          extra->Desc = doi->Get_Desc();
          if (auto sdi = FindNamed(doi->Get_SDI(), name)) {
            extra->IOA = static_cast<std::uint32_t>(AddressOf(sdi));
          }
        }
        FBound->AddText(extra->Ref.size() + extra->Desc.size(), fcda.Line());
        Set.Objects.Add(std::move(extra));
      }
    }
    if (obj->Kind == k61850KindDI) {
      auto value = FindDA(doType, "stVal");
      // Asked only when the type has no "stVal": a type with a BOOLEAN "stVal" and an INT32
      // "actVal" stays DI.
      if (!value) value = FindDA(doType, "actVal");
      if (value && value->Get_BType() == "INT32") obj->Kind = k61850KindCN;
    }
    // Tested again because the step above may have turned the member into a counter. Types other
    // than these two leave the subtype as it was.
    if (obj->Kind == k61850KindDI) {
      if (auto state = FindDA(doType, "stVal")) {
        std::string type = state->Get_BType();
        if (type == "BOOLEAN") obj->SubTypeUp = 0;
        if (type == "Dbpos") obj->SubTypeUp = 1;
      }
    }
  }
}

void T61850SCL_DXML::ReadCommands(TIEDItem& IED, const std::shared_ptr<scl::TXMLTAnyLN>& Node,
                                  const std::string& LnClass, const std::string& FullRef) {
  std::string key = Node->Get_LnType() + LnClass;
  auto commands = FCommands.find(key);
  if (commands == FCommands.end()) {
    // Made in a statement of its own, before the key is moved into the table. An unknown type
    // gives an empty list, which is kept too, so that later nodes of that type do not search
    // again.
    TSCLCommands made = CommandsOf(FindLNodeType(key));
    commands = FCommands.emplace(std::move(key), std::move(made)).first;
  }
  // The function given here runs only in the making walk, so counting looks up no descriptions or
  // addresses for commands.
  AddSCLCommandObjects(IED, commands->second, FullRef, *FBound,
                       [&](const TSCLCommand& command, T61850Obj& obj) {
                         auto doi = FindNamed(Node->Get_DOI(), command.DoName);
                         if (!doi) return;
                         obj.Desc = doi->Get_Desc();
                         if (!command.WithAddress) return;
                         if (auto sdi = FindNamed(doi->Get_SDI(), "Oper")) {
                           obj.IOA = static_cast<std::uint32_t>(AddressOf(sdi));
                         }
                       });
}

std::int32_t T61850SCL_DXML::AddressOf(const std::shared_ptr<scl::TXMLNode>& Element) {
  if (!FAddresses.empty()) {
    auto known = FAddresses.find(Element.get());
    if (known != FAddresses.end()) return known->second;
  }
  size_t visited = 0;
  std::int32_t address = SCLAddressOfDXML(Element, &visited);
  // Only a search of more than 16 nodes is worth an entry; shorter ones are simply repeated when
  // another member names the same element.
  if (visited > static_cast<size_t>(kSCLScanBeforeIndex))
    FAddresses.emplace(Element.get(), address);
  return address;
}

// Gives the first item in document order whose attribute equals Value, or null. A list of 40 has
// its first 16 compared directly; if none matches, an index of all 40 is made once and used from
// then on. The index holds positions, so the list must not change while it is in use.
template <typename TList>
auto T61850SCL_DXML::FindBy(const std::shared_ptr<TList>& List, std::string_view Attribute,
                            std::string_view Value) -> decltype(List->Get_Item(0)) {
  // The first items compared on the DOM, so that the items passed over get no objects and their
  // names no copies; the getter would add a missing attribute, which reads empty either way.
  const int count = List->Count();
  const int scanned = std::min(count, kSCLScanBeforeIndex);
  for (int i = 0; i < scanned; ++i) {
    if (List->ItemNode(i).AttributeIs(Attribute, Value)) return List->Get_Item(i);
  }
  // Every item has been compared, so a short list never gets an index.
  if (count == scanned) return nullptr;
  const TListKey key{List.get(), Attribute};
  auto indexed = FListIndexes.find(key);
  if (indexed == FListIndexes.end()) {
    std::unordered_map<std::string, int> index;
    // With try_emplace the first of several equal texts keeps its place, in agreement with the
    // scan above.
    for (int i = 0; i < count; ++i) index.try_emplace(List->ItemNode(i).Attribute(Attribute), i);
    indexed = FListIndexes.emplace(key, std::move(index)).first;
  }
  auto found = indexed->second.find(std::string(Value));
  return found == indexed->second.end() ? nullptr : List->Get_Item(found->second);
}

// Each DO takes one branch at most, in the order "Oper", "setVal", "setMag". A DO with "Oper" is
// therefore not tried as a set point, even if AddSCLOperCommand adds nothing for it.
TSCLCommands T61850SCL_DXML::CommandsOf(const std::shared_ptr<scl::TXMLTLNodeType>& LnType) {
  TSCLCommands commands;
  if (!LnType) return commands;
  auto entries = LnType->Get_DO();
  for (int i = 0, n = entries->Count(); i < n; ++i) {
    auto entry = entries->Get_Item(i);
    auto doType = FindDOType(entry->Get_Type());
    if (!doType) continue;
    std::string doName = entry->Get_Name();
    if (auto oper = FindDA(doType, "Oper")) {
      std::string cdc = doType->Get_Cdc();
      std::string ctlValType;
      // Keeps a missing "ctlVal" apart from one with an empty type: the call below gets null for
      // the first and a pointer to the text for the second.
      bool hasCtlVal = false;
      if (auto operType = FindDAType(oper->Get_Type())) {
        if (auto ctlVal = FindNamed(operType->Get_BDA(), "ctlVal")) {
          ctlValType = ctlVal->Get_BType();
          hasCtlVal = true;
        }
      }
      std::string fc = oper->Get_Fc();
      bool selectFirst = FindDA(doType, "SBOw") || FindDA(doType, "SBO");
      AddSCLOperCommand(commands, doName, fc, cdc, hasCtlVal ? &ctlValType : nullptr, selectFirst,
                        entry->Line());
    } else if (auto setVal = FindDA(doType, "setVal")) {
      std::string fc = setVal->Get_Fc();
      if (fc == "SP") {
        AddSCLSetPoint(commands, doName, "$" + fc + "$" + doName + "$" + setVal->Get_Name(),
                       entry->Line());
      }
    } else if (auto setMag = FindDA(doType, "setMag")) {
      if (auto magType = FindDAType(setMag->Get_Type())) {
        auto attributes = magType->Get_BDA();
        // An "i" decides alone: if it is there but not INT32, "f" is not tried and no set point is
        // made. A DO "Lim" with constraint "SP" and a FLOAT32 "f" gives the tail
        // "$SP$Lim$setMag$f".
        auto deciding = FindNamed(attributes, "i");
        bool qualifies = deciding && deciding->Get_BType() == "INT32";
        if (!deciding) {
          deciding = FindNamed(attributes, "f");
          qualifies = deciding && deciding->Get_BType() == "FLOAT32";
        }
        if (qualifies) {
          AddSCLSetPoint(commands, doName,
                         "$" + setMag->Get_Fc() + "$" + doName + "$" + setMag->Get_Name() + "$" +
                             deciding->Get_Name(),
                         entry->Line());
        }
      }
    }
  }
  return commands;
}

void T61850SCL_DXML::ReadReports(TIEDItem& IED, const std::shared_ptr<scl::TXMLTAnyLN>& Node,
                                 const std::string& ShortRef) {
  auto reports = Node->Get_ReportControl();
  for (int i = 0, n = reports->Count(); i < n; ++i) {
    auto report = reports->Get_Item(i);
    // A buffered report "rcbA" under "E1LD0/LLN0" gives "E1LD0/LLN0$BR$rcbA", an unbuffered one
    // "E1LD0/LLN0$RP$rcbA".
    std::string reference =
        ShortRef + (report->Get_Buffered() ? "$BR$" : "$RP$") + report->Get_Name();
    // Read unsigned and used signed: 2147483648 and above give no name.
    auto instances = static_cast<std::int32_t>(report->Get_RptEnabled()->Get_Max());
    AddSCLReportNames(IED, FDatasets, reference, instances, report->Get_DatSet(), *FBound,
                      report->Line());
  }
}

void T61850SCL_DXML::AssignIPs(T61850Data& Data) {
  auto networks = FCommunication->Get_SubNetwork();
  for (int i = 0, n = networks->Count(); i < n; ++i) {
    auto points = networks->Get_Item(i)->Get_ConnectedAP();
    const int np = points->Count();
    if (FBound->Counting()) {
      // Counts a whole subnetwork at once, where the making pass adds its points one by one; the
      // sums are equal.
      FBound->Add(static_cast<std::uint64_t>(np));
      continue;
    }
    for (int p = 0; p < np; ++p) {
      CheckSCLMemberCancelled(LoadControl(), p + 1);
      auto point = points->Get_Item(p);
      FBound->Add(1, point->Line());
      TIEDItem* ied = Data.FindIED(point->Get_IedName());
      // An access point naming an unknown IED is passed over, though it has been counted.
      if (!ied) continue;
      auto address = point->Get_Address();
      for (int a = 0, na = address->Count(); a < na; ++a) {
        auto entry = address->Get_P(a);
        if (entry->Get_Type() == "IP") {
          // A later "IP" entry for the same IED replaces an earlier one, so the last in document
          // order stays.
          ied->IP = entry->Text();
          FBound->AddText(ied->IP.size(), entry->Line());
        }
      }
    }
  }
}

// The tables hold positions, and the binding's item is fetched only on a hit; an unknown key gives
// null. The two lookups below work alike.
std::shared_ptr<scl::TXMLTLNodeType> T61850SCL_DXML::FindLNodeType(const std::string& Key) {
  auto at = FLNodeTypes.find(Key);
  return at == FLNodeTypes.end() ? nullptr : FTemplates->Get_LNodeType()->Get_Item(at->second);
}

std::shared_ptr<scl::TXMLTDOType> T61850SCL_DXML::FindDOType(const std::string& Id) {
  auto at = FDOTypes.find(Id);
  return at == FDOTypes.end() ? nullptr : FTemplates->Get_DOType()->Get_Item(at->second);
}

std::shared_ptr<scl::TXMLTDAType> T61850SCL_DXML::FindDAType(const std::string& Id) {
  auto at = FDATypes.find(Id);
  return at == FDATypes.end() ? nullptr : FTemplates->Get_DAType()->Get_Item(at->second);
}

std::shared_ptr<scl::TXMLTLN> T61850SCL_DXML::FindLN(
    const std::shared_ptr<scl::TXMLTLDevice>& Device, const std::string& LnClass,
    const std::string& Prefix, const std::string& Inst) {
  // Members of a data set often name one node after another.
  if (FLastLN.Device == Device.get() && FLastLN.LnClass == LnClass && FLastLN.Prefix == Prefix &&
      FLastLN.Inst == Inst) {
    return FLastLN.Node;
  }
  auto found = FindLNIndexed(Device, LnClass, Prefix, Inst);
  // A null result is remembered as well, so a run of members naming one missing node searches
  // once. The empty FLastLN has a null device and so matches no real one.
  FLastLN = {Device.get(), LnClass, Prefix, Inst, found};
  return found;
}

std::shared_ptr<scl::TXMLTLN> T61850SCL_DXML::FindLNIndexed(
    const std::shared_ptr<scl::TXMLTLDevice>& Device, const std::string& LnClass,
    const std::string& Prefix, const std::string& Inst) {
  auto at = FLNIndex.find(Device.get());
  if (at == FLNIndex.end()) {
    TLNIndex index;
    auto nodes = Device->Get_LN();
    for (int i = 0, n = nodes->Count(); i < n; ++i) {
      auto item = nodes->Get_Item(i);
      std::string key = SCLNodeKey(item->Get_LnClass(), item->Get_Prefix());
      // Read before item is moved in the next statement, and taken from the DOM to keep the text
      // as written.
      std::string inst = item->DOMNode().Attribute("inst");
      index[std::move(key)].push_back({std::move(item), std::move(inst), {}, false});
    }
    at = FLNIndex.emplace(Device.get(), std::move(index)).first;
  }
  auto candidates = at->second.find(SCLNodeKey(LnClass, Prefix));
  if (candidates == at->second.end()) return nullptr;
  // The instance as its text, so that "01" finds "01", or as the number the node's own
  // references write; the first in document order wins. The number is read once a node, and
  // one that does not convert is read again to raise its error.
  for (TLNCandidate& candidate : candidates->second) {
    // A node with inst "01" is found by "01" here and by "1" through its number below. If it
    // stands before a node "1", it also takes the lookup of "1".
    if (candidate.Inst == Inst) return candidate.Node;
    if (!candidate.NumberRead) {
      candidate.Number = std::to_string(candidate.Node->Get_Inst());
      candidate.NumberRead = true;
    }
    if (candidate.Number == Inst) return candidate.Node;
  }
  return nullptr;
}

// Keeps for each type the position of every name asked for, with -1 for one it lacks, so that an
// absent attribute is searched for once. Callers ask for a handful of fixed names, which keeps the
// linear search through them short.
std::shared_ptr<scl::TXMLTDA> T61850SCL_DXML::FindDA(const std::shared_ptr<scl::TXMLTDOType>& Type,
                                                     std::string_view Name) {
  // By the type's object: a type id leads to one DOType, the first of that id.
  std::vector<std::pair<std::string, int>>& known = FDACache[Type.get()];
  auto at = std::find_if(known.begin(), known.end(),
                         [&](const auto& entry) { return entry.first == Name; });
  if (at == known.end()) {
    auto attributes = Type->Get_DA();
    int index = -1;
    for (int i = 0, n = attributes->Count(); i < n && index < 0; ++i) {
      if (attributes->Get_Item(i)->Get_Name() == Name) index = i;
    }
    known.emplace_back(std::string(Name), index);
    at = std::prev(known.end());
  }
  return at->second < 0 ? nullptr : Type->Get_DA()->Get_Item(at->second);
}

}  // namespace qor
