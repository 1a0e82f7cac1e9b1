/*
 * Turns an SCL file or text into a T61850Data description by walking a pugi DOM tree. LoadData and
 * LoadText parse the input and pass the tree to ReadDocument, which checks it, fills the type
 * tables and runs Walk and AssignIPs twice: first to count items against a bound, then to make
 * them. Both passes share the same code and branch on FBound->Counting(). The helpers below Walk
 * rely on FBound and the type tables that ReadDocument sets up, and on caches that belong to one
 * document, so they work only while ReadDocument is running.
 */
#include "iec61850/scl_reader_oxml.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/background_free.h"

#include "iec61850/scl/xml_binding.h"
#include "iec61850/scl_reader_common.h"
#include "xml/pugi_dom.h"

namespace qor {

namespace {

// The child elements of that exact name, listed in one pass.
std::vector<TXmlNode> ChildrenNamed(const TXmlNode& Node, std::string_view Name) {
  std::vector<TXmlNode> out;
  for (TXmlNode child = Node.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsElement() && child.NameIs(Name)) out.push_back(child);
  }
  return out;
}

// "a:Header" gives "a"; a name without a colon gives an empty string.
std::string PrefixOf(const std::string& Name) {
  size_t colon = Name.find(':');
  return colon == std::string::npos ? std::string() : Name.substr(0, colon);
}

// "a:IED" gives "IED". The result is a view into Name, so the string behind Name has to outlive
// it.
std::string_view LocalOf(std::string_view Name) {
  size_t colon = Name.find(':');
  return colon == std::string_view::npos ? Name : Name.substr(colon + 1);
}

// The address element of a Private: for the IEC 60870-5 types the "Address" in the namespace the
// scope binds to the type's prefix (any when unbound), for other types "<type>:Address" as text.
// Scanned counts the children looked at.
TXmlNode AddressOf(const TXmlNode& Private, size_t& Scanned) {
  // A null node comes back when no child qualifies, and the caller then goes on to the next
  // Private.
  std::string type = Private.Attribute("type");
  bool mapping = IsSCL104PrivateType(type);
  bool bound = false;
  bool resolved = false;
  std::string uri;
  const std::string qualified = mapping ? std::string() : type + ":Address";
  for (TXmlNode child = Private.FirstChild(); child; child = child.NextSibling()) {
    ++Scanned;
    if (!child.IsElement()) continue;
    if (!mapping) {
      if (child.NameIs(qualified)) return child;
      continue;
    }
    // ASCII names compare the same in the tree's UTF-8; the type is one of two ASCII names.
    if (child.LocalNameUtf8() != "Address") continue;
    // "<type>:Address" that does not bind the prefix anew shares the Private's binding, bound
    // or not: it is the one, without a walk up the tree.
    if (child.PrefixUtf8() == type && !child.HasAttribute(SCL104PrefixDeclaration(type))) {
      return child;
    }
    // Looking up the Private's own binding walks up the tree, so it is put off until a child needs
    // it and then done once for all the children.
    if (!resolved) {
      uri = SCLNamespaceOfPrefix(Private, type, bound);
      resolved = true;
    }
    // With no namespace to compare against, the first child whose local name is "Address" is
    // taken.
    if (!bound) return child;
    // The child may use another prefix for the same namespace, or bind the same prefix to a
    // different one, so the URIs decide here and not the prefixes.
    bool childBound = false;
    std::string childURI = SCLNamespaceOfPrefix(child, PrefixOf(child.Name()), childBound);
    if (childBound && childURI == uri) return child;
  }
  return {};
}

}  // namespace

// The whole text has to be one decimal number that fits 32 bits: "12" and "+12" give 12, while "",
// "++12", "12a", " 12" and "2147483648" give Default.
std::int32_t SCLDecimalOr(std::string_view Text, std::int32_t Default) {
  std::string_view digits = Text;
  // from_chars does not accept a leading plus sign, so one is taken off first.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || digits[0] == '+') return Default;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is not a digit and still reports success, so the
  // end position has to be compared too; otherwise "12a" would read as 12.
  if (ec != std::errc() || end != digits.data() + digits.size()) return Default;
  return value;
}

std::int32_t SCLAddressOfOXML(const TXmlNode& Element, size_t* Visited) {
  // Every descendant "Private" in document order, also one inside another Private.
  std::int32_t result = 0;
  // AddressOf goes through the children of a Private by itself, outside the count that
  // WalkSCLElements returns, so its steps are added up separately and joined in Visited.
  size_t scanned = 0;
  const size_t listed = WalkSCLElements(Element, [&](const TXmlNode& node) {
    if (node.NameIs("Private")) {
      if (TXmlNode address = AddressOf(node, scanned)) {
        result = SCLDecimalOr(address.Attribute("ioa"), 0);
        // Zero means "no address", so a Private whose "ioa" is 0, missing or unreadable does not
        // end the search; the first nonzero one does.
        if (result != 0) return TSCLWalk::Stop;
      }
    }
    return TSCLWalk::Descend;
  });
  if (Visited != nullptr) *Visited = listed + scanned;
  return result;
}

void T61850SCL_OXML::LoadHeader(const std::string& FileName, T61850Data& Data) {
  LoadSCLHeader(FileName, Data, ParserId, FKept, LoadControl());
}

// Parsing happens inside the callback, while the text is at hand. The walk starts only after
// ReadSCLFile has returned, so the text's size is kept in bytes for the bound.
void T61850SCL_OXML::LoadData(const std::string& FileName, T61850Data& Data) {
  std::unique_ptr<TXmlDocument> document;
  std::uint64_t bytes = 0;
  ReadSCLFile(FileName, Data, ParserId, LoadControl(), FKept, [&](std::string_view Text) {
    bytes = Text.size();
    try {
      document = PugiXmlDom().ParseFileText(Text, FileName);
    } catch (const EXmlParseError& error) {
      // EXmlParseError brings its own ReadError, which is passed on whole. For the other EXmlError
      // cases only the message is left, so the kind is set to Unreadable.
      throw ESCLReadError(error.ReadError());
    } catch (const EXmlError& error) {
      throw ESCLReadError(error.what(), 0, TReadErrorKind::Unreadable);
    }
  });
  ReadDocument(*document, FileName, bytes, Data);
  // The description is made: freeing the tree need not hold up its answer.
  FreeInBackground(std::move(document));
}

void T61850SCL_OXML::LoadText(std::string_view Text, std::string_view SourceName,
                              T61850Data& Data) {
  // CheckSCLItemBounds runs on the raw text before a tree is built from it. The counted object
  // stays in scope until the function returns, so it covers the parse and the walk.
  const TXmlCountedText counted(Text, CheckSCLItemBounds(Text, SourceName));
  std::unique_ptr<TXmlDocument> document;
  try {
    document = PugiXmlDom().ParseText(Text, SourceName);
  } catch (const EXmlParseError& error) {
    throw ESCLReadError(error.ReadError());
  } catch (const EXmlError& error) {
    throw ESCLReadError(error.what(), 0, TReadErrorKind::Unreadable);
  }
  ReadDocument(*document, SourceName, Text.size(), Data);
}

void T61850SCL_OXML::ReadDocument(TXmlDocument& Document, std::string_view Source,
                                  std::uint64_t SourceBytes, T61850Data& Data) {
  TXmlNode top = Document.DocumentNode();
  // The checks down to the prefix loop come before Data is touched, so a document refused by them
  // leaves Data as it was on entry to ReadDocument.
  CheckSCLDepth(top, Source);
  CheckSCLRoot(top, Source);
  TXmlNode root = top.FindChild("SCL");
  if (!root) ThrowSCLError(Source, 0, "the document has no root element \"SCL\"");
  // Names are matched as written: a prefixed section would be missed and the file taken as
  // empty, so it is refused instead.
  for (TXmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    std::string name = child.Name();
    std::string_view local = LocalOf(name);
    // The sizes differ only when the name had a colon. "a:IED" is therefore refused, while "IED"
    // passes, and so does a prefixed element of another name, such as "a:Private".
    if (local.size() != name.size() && (local == "Header" || local == "Communication" ||
                                        local == "IED" || local == "DataTypeTemplates")) {
      ThrowSCLError(Source, child.Line(),
                    fmt::format("SCL elements with the namespace prefix '{}' cannot be read by "
                                "the oxml back end; use --dxml",
                                PrefixOf(name)));
    }
  }

  // FBound points at this local object, so both ways out of the function have to set it back to
  // null.
  TSCLOutputBound bound(Source, SourceBytes);
  FBound = &bound;
  if (TXmlNode header = root.FindChild("Header")) Data.Version = header.Attribute("version");
  // The tables have to be empty here: try_emplace keeps an entry that is already there, so one
  // left from another document would win over this document's type.
  ClearTables();
  if (TXmlNode templates = root.FindChild("DataTypeTemplates")) {
    for (TXmlNode type = templates.FirstChild(); type; type = type.NextSibling()) {
      if (!type.IsElement()) continue;
      std::string name = type.Name();
      if (name == "LNodeType") {
        // The key is the id followed directly by the class: id "T1" with lnClass "MMXU" is stored
        // as "T1MMXU", and the nodes look it up with lnType + lnClass. Of duplicate keys the first
        // in the document stays. A change to this key has to be made in MemberDOType and
        // ReadCommands as well.
        FLNodeTypes.try_emplace(type.Attribute("id") + type.Attribute("lnClass"), type);
      } else if (name == "DOType") {
        FDOTypes.try_emplace(type.Attribute("id"), type);
      } else if (name == "DAType") {
        FDATypes.try_emplace(type.Attribute("id"), type);
      }
    }
  }

  Data.Clear();
  const TXmlNode communication = root.FindChild("Communication");
  try {
    // The counting pass visits the IEDs and the addresses in the same way as the making pass, with
    // bound.Check() between the two. An item added in one pass therefore needs its FBound->Add in
    // the other.
    Walk(root, Data, kSCLParsedShare, kSCLCountedShare);
    if (communication) AssignIPs(communication, Data);
    bound.Check();
    Walk(root, Data, kSCLCountedShare, kSCLWalkedShare);
    // The index is built once the IEDs are in place and before AssignIPs looks them up by name.
    Data.BuildIndex();
    if (communication) AssignIPs(communication, Data);
  } catch (...) {
    // The caches hold nodes of a tree that the caller frees, and FBound points into this stack
    // frame, so both are dropped before the exception leaves. Data keeps whatever was made up to
    // then.
    FBound = nullptr;
    ClearTables();
    throw;
  }
  FBound = nullptr;
  ClearTables();
}

// Type ids and node handles mean something only within one document, and FDatasets holds plain
// pointers into one description. A new cache of either sort has to be emptied here too.
void T61850SCL_OXML::ClearTables() {
  FLNIndex.clear();
  FLastLN = {};
  FCommands.clear();
  FDACache.clear();
  FLNodeTypes.clear();
  FDOTypes.clear();
  FDATypes.clear();
  FChildren.Clear();
  FAddresses.clear();
  FSDOCounts.clear();
  FDatasets.clear();
}

void T61850SCL_OXML::Walk(const TXmlNode& Root, T61850Data& Data, double From, double To) {
  const std::vector<TXmlNode> ieds = ChildrenNamed(Root, "IED");
  for (size_t i = 0; i < ieds.size(); ++i) {
    // With From 0.2, To 0.6 and four IEDs, the second one reports 0.2 + 0.4 * 1 / 4 = 0.3. Without
    // IEDs the loop does not run, so there is no division by zero, and To is still reported at the
    // end.
    SCLProgress(LoadControl(),
                From + (To - From) * static_cast<double>(i) / static_cast<double>(ieds.size()));
    const TXmlNode& iedNode = ieds[i];
    // Emptied with its buckets: clear() walks them all, and one IED of many data sets would
    // make that cost at every IED after it.
    if (!FDatasets.empty()) FDatasets = {};
    // While counting, this throwaway item stands in for the IED, so that its texts can be measured
    // and ReadNode has something to refer to; Data gets no IED in that pass.
    TIEDItem counted;
    FBound->Add(1, iedNode.Line());
    TIEDItem& ied = FBound->Counting() ? counted : *Data.IEDs.Add(std::make_unique<TIEDItem>());
    ied.Name = iedNode.Attribute("name");
    ied.Desc = iedNode.Attribute("desc");
    FBound->AddText(ied.Name.size() + ied.Desc.size(), iedNode.Line());
    int points = 0;
    for (const TXmlNode& point : ChildrenNamed(iedNode, "AccessPoint")) {
      CheckSCLMemberCancelled(LoadControl(), ++points);
      FBound->Add(1, point.Line());
      TXmlNode server = point.FindChild("Server");
      if (!server) continue;
      std::vector<TXmlNode> devices = ChildrenNamed(server, "LDevice");
      for (const TXmlNode& device : devices) {
        // For IED "E1", device "LD0" and a node with prefix "Q0", class "CSWI" and inst "1",
        // ReadNode gets the short reference "E1LD0/CSWI1" and the full one "E1LD0/Q0CSWI1". Data
        // sets and reports use the short one, commands the full one.
        std::string deviceRef = ied.Name + device.Attribute("inst") + "/";
        std::vector<TXmlNode> nodes;
        // LN0 is read first wherever it stands in the device, so its data sets are already in
        // FDatasets when the reports of the other nodes are read.
        if (TXmlNode ln0 = device.FindChild("LN0")) nodes.push_back(ln0);
        std::vector<TXmlNode> lns = ChildrenNamed(device, "LN");
        nodes.insert(nodes.end(), lns.begin(), lns.end());
        for (const TXmlNode& node : nodes) {
          std::string classInst = node.Attribute("lnClass") + node.Attribute("inst");
          ReadNode(ied, server, device, node, deviceRef + classInst,
                   deviceRef + node.Attribute("prefix") + classInst);
        }
      }
    }
  }
  SCLProgress(LoadControl(), To);
}

void T61850SCL_OXML::ReadNode(TIEDItem& IED, const TXmlNode& Server, const TXmlNode& Device,
                              const TXmlNode& Node, const std::string& ShortRef,
                              const std::string& FullRef) {
  int sets = 0;
  for (const TXmlNode& setNode : ChildrenNamed(Node, "DataSet")) {
    CheckSCLMemberCancelled(LoadControl(), ++sets);
    FBound->Add(1, setNode.Line());
    std::string name = setNode.Attribute("name");
    TDatasetItem* held = nullptr;
    if (!FBound->Counting()) {
      auto set = std::make_unique<TDatasetItem>();
      set->IED = &IED;
      set->Name = name;
      set->Desc = setNode.Attribute("desc");
      set->Reference = ShortRef + "$" + set->Name;
      FBound->AddText(set->Name.size() + set->Desc.size() + set->Reference.size(), setNode.Line());
      held = IED.Datasets.Add(std::move(set));
    }
    // The counting pass stores a null pointer, so that a report still finds how many data sets
    // bear the name. Data sets of the same name within one IED are all kept. The name is moved
    // from here, so it must not be used afterwards.
    FDatasets[std::move(name)].push_back(held);
    if (held != nullptr) {
      ReadMembers(IED, *held, setNode, Server, Device);
    } else {
      CountMembers(setNode, Server, Device);
    }
  }
  ReadCommands(IED, Node, FullRef);
  // Reports come after the node's data sets because they look them up by name in FDatasets.
  ReadReports(IED, Node, ShortRef);
}

TXmlNode T61850SCL_OXML::MemberDevice(const TXmlNode& Server, TDeviceTrack& Track,
                                      const std::string& LdInst) {
  // The track starts at the device that holds the data set, so members of that device need no
  // search, and neither does a run of members in one other device.
  if (Track.Inst == LdInst) return Track.Device;
  TXmlNode device = ChildNamedWith(Server, "LDevice", "inst", LdInst);
  if (device) Track = {device, LdInst};
  return device;
}

// Follows the node's lnType to its LNodeType, from there to the DO of that name, and from the DO's
// type to the DOType. A gap at any step gives a null node.
TXmlNode T61850SCL_OXML::MemberDOType(const TXmlNode& LN, std::string_view DoName) {
  TXmlNode lnType = FindType(FLNodeTypes, LN.Attribute("lnType") + LN.Attribute("lnClass"));
  if (!lnType) return {};
  TXmlNode doEntry = ChildNamedWith(lnType, "DO", "name", DoName);
  if (!doEntry) return {};
  return FindType(FDOTypes, doEntry.Attribute("type"));
}

void T61850SCL_OXML::CountMembers(const TXmlNode& DS, const TXmlNode& Server,
                                  const TXmlNode& Device) {
  TDeviceTrack track{Device, Device.Attribute("inst")};
  auto inDevice = [&](const TXmlNode& fcda) {
    // The attribute is compared in place first, so that a string is made only when the device
    // changes.
    return fcda.AttributeIs("ldInst", track.Inst) ||
           MemberDevice(Server, track, fcda.Attribute("ldInst"));
  };
  auto doTypeOf = [&](const TXmlNode& fcda, std::string_view doName) {
    // This reads the device that inDevice has left in the track, so inDevice has to have succeeded
    // for the same member first.
    TXmlNode ln = FindLN(track.Device, fcda.Attribute("lnClass"), fcda.Attribute("prefix"),
                         fcda.Attribute("lnInst"));
    return ln ? MemberDOType(ln, doName) : TXmlNode();
  };
  // Many members can share one DOType, so its number of SDOs is counted once and kept by the
  // type's node.
  auto sdoCount = [&](const TXmlNode& type) {
    auto known = FSDOCounts.find(type);
    if (known == FSDOCounts.end()) {
      known = FSDOCounts.emplace(type, ChildrenNamed(type, "SDO").size()).first;
    }
    return static_cast<std::uint64_t>(known->second);
  };
  int seen = 0;
  for (TXmlNode fcda = DS.FirstChild(); fcda; fcda = fcda.NextSibling()) {
    if (!fcda.IsElement() || !fcda.NameIs("FCDA")) continue;
    CheckSCLMemberCancelled(LoadControl(), ++seen);
    CountSCLMember(fcda, *FBound, inDevice, doTypeOf, sdoCount);
  }
}

void T61850SCL_OXML::ReadMembers(TIEDItem& IED, TDatasetItem& Set, const TXmlNode& DS,
                                 const TXmlNode& Server, const TXmlNode& Device) {
  TDeviceTrack track{Device, Device.Attribute("inst")};
  int seen = 0;
  for (const TXmlNode& fcda : ChildrenNamed(DS, "FCDA")) {
    CheckSCLMemberCancelled(LoadControl(), ++seen);
    FBound->Add(1, fcda.Line());
    TSCLMember member = ReadSCLMember(IED, Set, fcda);
    T61850Obj* obj = member.Object;
    FBound->AddText(obj->Ref.size(), fcda.Line());

    TXmlNode device = MemberDevice(Server, track, member.LdInst);
    // From here on the object is only refined. A member whose device, node or DOType is missing
    // skips the rest and keeps what it has so far.
    if (!device) continue;
    TXmlNode ln = FindLN(device, member.LnClass, member.Prefix, member.LnInst);
    if (!ln) continue;

    TSCLDoNameParts parts = SplitSCLDoName(member.DoName);
    // An analogue member that names a whole data object is spread over its SDOs below; a DoName
    // with further parts already points at one of them.
    const bool expands = member.Kind == k61850KindAI && !parts.HasMore;
    TXmlNode doi = ChildNamedWith(ln, "DOI", "name", parts.First);
    if (doi) {
      obj->Desc = doi.Attribute("desc");
      FBound->AddText(obj->Desc.size(), fcda.Line());
      // The first of these elements that exists supplies the address, even if none is found below
      // it: the SDI named by the second part, then the DAIs "stVal", "general" and "dirGeneral".
      TXmlNode source;
      if (parts.HasMore) source = ChildNamedWith(doi, "SDI", "name", parts.Second);
      if (!source) source = ChildNamedWith(doi, "DAI", "name", "stVal");
      if (!source) source = ChildNamedWith(doi, "DAI", "name", "general");
      if (!source) source = ChildNamedWith(doi, "DAI", "name", "dirGeneral");
      if (source) obj->IOA = static_cast<std::uint32_t>(AddressOf(source));
    }

    TXmlNode doType = MemberDOType(ln, parts.First);
    if (!doType) continue;

    if (expands) {
      std::vector<TXmlNode> sdos = ChildrenNamed(doType, "SDO");
      // Copied before the loop changes obj->Ref. With the SDOs phsA, phsB and phsC, the member "R"
      // itself becomes "R$phsA", and new objects are added for "R$phsB" and "R$phsC". Without SDOs
      // it stays "R".
      std::string memberRef = obj->Ref;
      bool first = true;
      for (const TXmlNode& sdo : sdos) {
        std::string name = sdo.Attribute("name");
        if (first) {
          obj->Ref = memberRef + "$" + name;
          // The member's reference was counted above, so only the "$" and the name are new.
          FBound->AddText(name.size() + 1, fcda.Line());
          first = false;
          continue;
        }
        // The first SDO reuses the member counted at the top of the loop, so three SDOs add up to
        // three items, which is what CountMembers has to arrive at as well.
        FBound->Add(1, fcda.Line());
        auto extra = NewSCLExpandedMember(*obj, memberRef, name);
        if (doi) {
          extra->Desc = doi.Attribute("desc");
          if (TXmlNode sdi = ChildNamedWith(doi, "SDI", "name", name)) {
            extra->IOA = static_cast<std::uint32_t>(AddressOf(sdi));
          }
        }
        FBound->AddText(extra->Ref.size() + extra->Desc.size(), fcda.Line());
        Set.Objects.Add(std::move(extra));
      }
    }
    if (obj->Kind == k61850KindDI) {
      TXmlNode value = FindDA(doType, "stVal");
      // "actVal" is asked for only when there is no "stVal"; an "stVal" of another type leaves the
      // kind as it is.
      if (!value) value = FindDA(doType, "actVal");
      if (value && value.Attribute("bType") == "INT32") obj->Kind = k61850KindCN;
    }
    // The kind is tested again because the step above may just have changed it. A bType other than
    // these two leaves SubTypeUp untouched.
    if (obj->Kind == k61850KindDI) {
      if (TXmlNode state = FindDA(doType, "stVal")) {
        std::string type = state.Attribute("bType");
        if (type == "BOOLEAN") obj->SubTypeUp = 0;
        if (type == "Dbpos") obj->SubTypeUp = 1;
      }
    }
  }
}

void T61850SCL_OXML::ReadCommands(TIEDItem& IED, const TXmlNode& Node, const std::string& FullRef) {
  std::string key = Node.Attribute("lnType") + Node.Attribute("lnClass");
  auto commands = FCommands.find(key);
  // The commands depend only on the type, so they are worked out once for all nodes with this key.
  // A key without an LNodeType is kept too, with an empty list.
  if (commands == FCommands.end()) {
    TSCLCommands made = CommandsOf(FindType(FLNodeTypes, key));
    commands = FCommands.emplace(std::move(key), std::move(made)).first;
  }
  AddSCLCommandObjects(IED, commands->second, FullRef, *FBound,
                       [&](const TSCLCommand& command, T61850Obj& obj) {
                         // The description and the address belong to the single node and not to
                         // its type, so they are read from the node's own DOI for each command and
                         // are not part of the cached list.
                         TXmlNode doi = ChildNamedWith(Node, "DOI", "name", command.DoName);
                         if (!doi) return;
                         obj.Desc = doi.Attribute("desc");
                         if (!command.WithAddress) return;
                         if (TXmlNode sdi = ChildNamedWith(doi, "SDI", "name", "Oper")) {
                           obj.IOA = static_cast<std::uint32_t>(AddressOf(sdi));
                         }
                       });
}

std::int32_t T61850SCL_OXML::AddressOf(const TXmlNode& Element) {
  if (!FAddresses.empty()) {
    auto known = FAddresses.find(Element);
    if (known != FAddresses.end()) return known->second;
  }
  size_t visited = 0;
  std::int32_t address = SCLAddressOfOXML(Element, &visited);
  // Only results of long searches are stored; a short one costs little to repeat.
  if (visited > static_cast<size_t>(kSCLScanBeforeIndex)) FAddresses.emplace(Element, address);
  return address;
}

TSCLCommands T61850SCL_OXML::CommandsOf(const TXmlNode& LnType) {
  TSCLCommands commands;
  if (!LnType) return commands;
  for (const TXmlNode& entry : ChildrenNamed(LnType, "DO")) {
    TXmlNode doType = FindType(FDOTypes, entry.Attribute("type"));
    if (!doType) continue;
    std::string doName = entry.Attribute("name");
    // The branches exclude each other: a data object with "Oper" gives a command and no set point,
    // and "setMag" is looked at only when there is no "setVal".
    if (TXmlNode oper = FindDA(doType, "Oper")) {
      std::string ctlValType;
      bool hasCtlVal = false;
      if (TXmlNode operType = FindType(FDATypes, oper.Attribute("type"))) {
        if (TXmlNode ctlVal = ChildNamedWith(operType, "BDA", "name", "ctlVal")) {
          ctlValType = ctlVal.Attribute("bType");
          hasCtlVal = true;
        }
      }
      bool selectFirst = FindDA(doType, "SBOw") || FindDA(doType, "SBO");
      // A null pointer tells a missing "ctlVal", or a missing DAType, apart from a "ctlVal" whose
      // bType is empty.
      AddSCLOperCommand(commands, doName, oper.Attribute("fc"), doType.Attribute("cdc"),
                        hasCtlVal ? &ctlValType : nullptr, selectFirst, entry.Line());
    } else if (TXmlNode setVal = FindDA(doType, "setVal")) {
      std::string fc = setVal.Attribute("fc");
      if (fc == "SP") {
        // For a data object "StrVal" this makes the suffix "$SP$StrVal$setVal".
        AddSCLSetPoint(commands, doName, "$" + fc + "$" + doName + "$" + setVal.Attribute("name"),
                       entry.Line());
      }
    } else if (TXmlNode setMag = FindDA(doType, "setMag")) {
      if (TXmlNode magType = FindType(FDATypes, setMag.Attribute("type"))) {
        // If there is a BDA "i", it decides alone: when it is not INT32, no set point is made,
        // even if an "f" stands beside it. With fc "SP" and a FLOAT32 "f" as the only one,
        // "StrVal" gives "$SP$StrVal$setMag$f".
        TXmlNode deciding = ChildNamedWith(magType, "BDA", "name", "i");
        bool qualifies = deciding && deciding.Attribute("bType") == "INT32";
        if (!deciding) {
          deciding = ChildNamedWith(magType, "BDA", "name", "f");
          qualifies = deciding && deciding.Attribute("bType") == "FLOAT32";
        }
        if (qualifies) {
          AddSCLSetPoint(commands, doName,
                         "$" + setMag.Attribute("fc") + "$" + doName + "$" +
                             setMag.Attribute("name") + "$" + deciding.Attribute("name"),
                         entry.Line());
        }
      }
    }
  }
  return commands;
}

void T61850SCL_OXML::ReadReports(TIEDItem& IED, const TXmlNode& Node, const std::string& ShortRef) {
  for (const TXmlNode& report : ChildrenNamed(Node, "ReportControl")) {
    // A buffered report "rcb" on "E1LD0/LLN0" becomes "E1LD0/LLN0$BR$rcb", an unbuffered one
    // "E1LD0/LLN0$RP$rcb".
    std::string reference = ShortRef + (report.Attribute("buffered") == "true" ? "$BR$" : "$RP$") +
                            report.Attribute("name");
    std::int32_t instances = 1;
    if (TXmlNode enabled = report.FindChild("RptEnabled")) {
      instances = SCLDecimalOr(enabled.Attribute("max"), 1);
    }
    // A report counts as at least one instance: a missing RptEnabled, an absent or unreadable
    // "max", zero and negative numbers all come to 1.
    if (instances <= 0) instances = 1;
    AddSCLReportNames(IED, FDatasets, reference, instances, report.Attribute("datSet"), *FBound,
                      report.Line());
  }
}

void T61850SCL_OXML::AssignIPs(const TXmlNode& Communication, T61850Data& Data) {
  for (const TXmlNode& network : ChildrenNamed(Communication, "SubNetwork")) {
    int points = 0;
    for (TXmlNode point = network.FirstChild(); point; point = point.NextSibling()) {
      if (!point.IsElement() || !point.NameIs("ConnectedAP")) continue;
      CheckSCLMemberCancelled(LoadControl(), ++points);
      FBound->Add(1, point.Line());
      // In the counting pass Data has no IEDs to look up yet, so only the access point is counted.
      if (FBound->Counting()) continue;
      TIEDItem* ied = Data.FindIED(point.Attribute("iedName"));
      if (!ied) continue;
      TXmlNode address = point.FindChild("Address");
      if (!address) continue;
      for (const TXmlNode& entry : ChildrenNamed(address, "P")) {
        if (entry.Attribute("type") == "IP") {
          // A later "IP" entry overwrites an earlier one, so an IED with several connected access
          // points ends up with the last address in the document.
          ied->IP = entry.Child(0).Text();
          FBound->AddText(ied->IP.size(), entry.Line());
        }
      }
    }
  }
}

TXmlNode T61850SCL_OXML::FindType(const std::unordered_map<std::string, TXmlNode>& Table,
                                  const std::string& Key) const {
  auto at = Table.find(Key);
  return at == Table.end() ? TXmlNode() : at->second;
}

TXmlNode T61850SCL_OXML::FindLN(const TXmlNode& Device, std::string_view LnClass,
                                std::string_view Prefix, std::string_view Inst) {
  // Members of a data set often name one node after another.
  if (FLastLN.Device == Device && FLastLN.LnClass == LnClass && FLastLN.Prefix == Prefix &&
      FLastLN.Inst == Inst) {
    // The remembered node may be null, so a repeated miss is answered here as well.
    return FLastLN.Node;
  }
  auto at = FLNIndex.find(Device);
  if (at == FLNIndex.end()) {
    std::unordered_map<std::string, TXmlNode> index;
    for (TXmlNode child = Device.FirstChild(); child; child = child.NextSibling()) {
      if (!child.IsElement() || !child.NameIs("LN")) continue;
      // The first LN of a key stays, as a search in document order would find it. LN0 elements are
      // not indexed, so a member that names one gets a null node.
      index.try_emplace(SCLNodeKey(child.Attribute("lnClass"), child.Attribute("prefix"),
                                   child.Attribute("inst")),
                        child);
    }
    at = FLNIndex.emplace(Device, std::move(index)).first;
  }
  auto found = at->second.find(SCLNodeKey(LnClass, Prefix, Inst));
  TXmlNode node = found == at->second.end() ? TXmlNode() : found->second;
  FLastLN = {Device, std::string(LnClass), std::string(Prefix), std::string(Inst), node};
  return node;
}

TXmlNode T61850SCL_OXML::FindDA(const TXmlNode& Type, std::string_view Name) {
  // By the type's element: a type id leads to one DOType, the first of that id.
  std::vector<std::pair<std::string, TXmlNode>>& known = FDACache[Type];
  auto at = std::find_if(known.begin(), known.end(),
                         [&](const auto& entry) { return entry.first == Name; });
  if (at == known.end()) {
    // A missing attribute is stored as a null node, so the children of the type are not searched
    // again for that name.
    known.emplace_back(std::string(Name), ChildNamedWith(Type, "DA", "name", Name));
    // emplace_back may move the vector's storage, which makes the old iterator invalid, so it is
    // taken anew.
    at = std::prev(known.end());
  }
  return at->second;
}

}  // namespace qor
