#include "iec61850/scl_reader_oxml.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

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

TXmlNode ChildNamedWith(const TXmlNode& Node, std::string_view Name, std::string_view Attribute,
                        std::string_view Value) {
  for (TXmlNode child = Node.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsElement() && child.NameIs(Name) && child.AttributeIs(Attribute, Value)) {
      return child;
    }
  }
  return {};
}

std::string PrefixOf(const std::string& Name) {
  size_t colon = Name.find(':');
  return colon == std::string::npos ? std::string() : Name.substr(0, colon);
}

std::string_view LocalOf(std::string_view Name) {
  size_t colon = Name.find(':');
  return colon == std::string_view::npos ? Name : Name.substr(colon + 1);
}

// The address element of a Private: for the IEC 60870-5 types the "Address" in the namespace the
// scope binds to the type's prefix (any when unbound), for other types "<type>:Address" as text.
TXmlNode AddressOf(const TXmlNode& Private) {
  std::string type = Private.Attribute("type");
  bool mapping = IsSCL104PrivateType(type);
  bool bound = false;
  bool resolved = false;
  std::string uri;
  const std::string qualified = mapping ? std::string() : type + ":Address";
  for (TXmlNode child = Private.FirstChild(); child; child = child.NextSibling()) {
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
    if (!resolved) {
      uri = SCLNamespaceOfPrefix(Private, type, bound);
      resolved = true;
    }
    if (!bound) return child;
    bool childBound = false;
    std::string childURI = SCLNamespaceOfPrefix(child, PrefixOf(child.Name()), childBound);
    if (childBound && childURI == uri) return child;
  }
  return {};
}

}  // namespace

std::int32_t SCLDecimalOr(std::string_view Text, std::int32_t Default) {
  std::string_view digits = Text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || digits[0] == '+') return Default;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return Default;
  return value;
}

std::int32_t SCLAddressOfOXML(const TXmlNode& Element) {
  // Every descendant "Private" in document order, also one inside another Private.
  std::int32_t result = 0;
  WalkSCLElements(Element, [&](const TXmlNode& node) {
    if (node.NameIs("Private")) {
      if (TXmlNode address = AddressOf(node)) {
        result = SCLDecimalOr(address.Attribute("ioa"), 0);
        if (result != 0) return TSCLWalk::Stop;
      }
    }
    return TSCLWalk::Descend;
  });
  return result;
}

void T61850SCL_OXML::LoadHeader(const std::string& FileName, T61850Data& Data) {
  LoadSCLHeader(FileName, Data, ParserId);
}

void T61850SCL_OXML::LoadData(const std::string& FileName, T61850Data& Data) {
  CheckSCLFileSize(FileName);
  LoadHeader(FileName, Data);
  std::unique_ptr<TXmlDocument> document;
  try {
    document = PugiXmlDom().ParseFile(FileName, scl::kSCLMaxFileSize);
  } catch (const EXmlParseError& error) {
    throw ESCLReadError(error.what(), error.Line());
  } catch (const EXmlError& error) {
    throw ESCLReadError(error.what());
  }
  ReadDocument(*document, FileName, Data);
}

void T61850SCL_OXML::LoadText(std::string_view Text, std::string_view SourceName,
                              T61850Data& Data) {
  std::unique_ptr<TXmlDocument> document;
  try {
    document = PugiXmlDom().ParseText(Text, SourceName);
  } catch (const EXmlParseError& error) {
    throw ESCLReadError(error.what(), error.Line());
  } catch (const EXmlError& error) {
    throw ESCLReadError(error.what());
  }
  ReadDocument(*document, SourceName, Data);
}

void T61850SCL_OXML::ReadDocument(TXmlDocument& Document, std::string_view Source,
                                  T61850Data& Data) {
  TXmlNode top = Document.DocumentNode();
  CheckSCLDepth(top, Source);
  TXmlNode root = top.FindChild("SCL");
  if (!root) ThrowSCLError(Source, 0, "the document has no root element \"SCL\"");
  // Names are matched as written: a prefixed section would be missed and the file taken as
  // empty, so it is refused instead.
  for (TXmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    std::string name = child.Name();
    std::string_view local = LocalOf(name);
    if (local.size() != name.size() && (local == "Header" || local == "Communication" ||
                                        local == "IED" || local == "DataTypeTemplates")) {
      ThrowSCLError(Source, child.Line(),
                    fmt::format("SCL elements with the namespace prefix '{}' cannot be read by "
                                "the oxml back end; use --dxml",
                                PrefixOf(name)));
    }
  }

  TSCLOutputBound bound(Source);
  FBound = &bound;
  if (TXmlNode header = root.FindChild("Header")) Data.Version = header.Attribute("version");
  FDACache.clear();
  FCommands.clear();
  FLNodeTypes.clear();
  FDOTypes.clear();
  FDATypes.clear();
  if (TXmlNode templates = root.FindChild("DataTypeTemplates")) {
    for (TXmlNode type = templates.FirstChild(); type; type = type.NextSibling()) {
      if (!type.IsElement()) continue;
      std::string name = type.Name();
      if (name == "LNodeType") {
        FLNodeTypes.try_emplace(type.Attribute("id") + type.Attribute("lnClass"), type);
      } else if (name == "DOType") {
        FDOTypes.try_emplace(type.Attribute("id"), type);
      } else if (name == "DAType") {
        FDATypes.try_emplace(type.Attribute("id"), type);
      }
    }
  }

  Data.Clear();
  for (const TXmlNode& iedNode : ChildrenNamed(root, "IED")) {
    FLNIndex.clear();
    TIEDItem& ied = *Data.IEDs.Add(std::make_unique<TIEDItem>());
    ied.Name = iedNode.Attribute("name");
    ied.Desc = iedNode.Attribute("desc");
    for (const TXmlNode& point : ChildrenNamed(iedNode, "AccessPoint")) {
      TXmlNode server = point.FindChild("Server");
      if (!server) continue;
      std::vector<TXmlNode> devices = ChildrenNamed(server, "LDevice");
      for (const TXmlNode& device : devices) {
        std::string deviceRef = ied.Name + device.Attribute("inst") + "/";
        std::vector<TXmlNode> nodes;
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
  Data.BuildIndex();
  if (TXmlNode communication = root.FindChild("Communication")) AssignIPs(communication, Data);
  FBound = nullptr;
  FLNIndex.clear();
  FCommands.clear();
  FDACache.clear();
  FLNodeTypes.clear();
  FDOTypes.clear();
  FDATypes.clear();
}

void T61850SCL_OXML::ReadNode(TIEDItem& IED, const TXmlNode& Server, const TXmlNode& Device,
                              const TXmlNode& Node, const std::string& ShortRef,
                              const std::string& FullRef) {
  for (const TXmlNode& setNode : ChildrenNamed(Node, "DataSet")) {
    auto set = std::make_unique<TDatasetItem>();
    set->IED = &IED;
    set->Name = setNode.Attribute("name");
    set->Desc = setNode.Attribute("desc");
    set->Reference = ShortRef + "$" + set->Name;
    TDatasetItem& held = *IED.Datasets.Add(std::move(set));
    ReadMembers(IED, held, setNode, Server, Device);
  }
  ReadCommands(IED, Node, FullRef);
  ReadReports(IED, Node, ShortRef);
}

void T61850SCL_OXML::ReadMembers(TIEDItem& IED, TDatasetItem& Set, const TXmlNode& DS,
                                 const TXmlNode& Server, const TXmlNode& Device) {
  TXmlNode lastDevice = Device;
  for (const TXmlNode& fcda : ChildrenNamed(DS, "FCDA")) {
    FBound->Add(1, fcda.Line());
    TSCLMember member = ReadSCLMember(IED, Set, fcda);
    T61850Obj* obj = member.Object;

    TXmlNode device = lastDevice.Attribute("inst") == member.LdInst
                          ? lastDevice
                          : ChildNamedWith(Server, "LDevice", "inst", member.LdInst);
    if (!device) continue;
    lastDevice = device;
    TXmlNode ln = FindLN(device, member.LnClass, member.Prefix, member.LnInst);
    if (!ln) continue;

    TSCLDoNameParts parts = SplitSCLDoName(member.DoName);
    TXmlNode doi = ChildNamedWith(ln, "DOI", "name", parts.First);
    if (doi) {
      obj->Desc = doi.Attribute("desc");
      TXmlNode source;
      if (parts.HasMore) source = ChildNamedWith(doi, "SDI", "name", parts.Second);
      if (!source) source = ChildNamedWith(doi, "DAI", "name", "stVal");
      if (!source) source = ChildNamedWith(doi, "DAI", "name", "general");
      if (!source) source = ChildNamedWith(doi, "DAI", "name", "dirGeneral");
      if (source) obj->IOA = static_cast<std::uint32_t>(SCLAddressOfOXML(source));
    }

    TXmlNode lnType = FindType(FLNodeTypes, ln.Attribute("lnType") + ln.Attribute("lnClass"));
    if (!lnType) continue;
    TXmlNode doEntry = ChildNamedWith(lnType, "DO", "name", parts.First);
    if (!doEntry) continue;
    TXmlNode doType = FindType(FDOTypes, doEntry.Attribute("type"));
    if (!doType) continue;

    if (obj->Kind == k61850KindAI && !parts.HasMore) {
      std::string memberRef = obj->Ref;
      bool first = true;
      for (const TXmlNode& sdo : ChildrenNamed(doType, "SDO")) {
        std::string name = sdo.Attribute("name");
        if (first) {
          obj->Ref = memberRef + "$" + name;
          first = false;
          continue;
        }
        FBound->Add(1, fcda.Line());
        auto extra = NewSCLExpandedMember(*obj, memberRef, name);
        if (doi) {
          extra->Desc = doi.Attribute("desc");
          if (TXmlNode sdi = ChildNamedWith(doi, "SDI", "name", name)) {
            extra->IOA = static_cast<std::uint32_t>(SCLAddressOfOXML(sdi));
          }
        }
        Set.Objects.Add(std::move(extra));
      }
    }
    if (obj->Kind == k61850KindDI) {
      TXmlNode value = FindDA(doType, "stVal");
      if (!value) value = FindDA(doType, "actVal");
      if (value && value.Attribute("bType") == "INT32") obj->Kind = k61850KindCN;
    }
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
  if (commands == FCommands.end()) {
    TSCLCommands made = CommandsOf(FindType(FLNodeTypes, key));
    commands = FCommands.emplace(std::move(key), std::move(made)).first;
  }
  AddSCLCommandObjects(IED, commands->second, FullRef, *FBound,
                       [&](const TSCLCommand& command, T61850Obj& obj) {
                         TXmlNode doi = ChildNamedWith(Node, "DOI", "name", command.DoName);
                         if (!doi) return;
                         obj.Desc = doi.Attribute("desc");
                         if (!command.WithAddress) return;
                         if (TXmlNode sdi = ChildNamedWith(doi, "SDI", "name", "Oper")) {
                           obj.IOA = static_cast<std::uint32_t>(SCLAddressOfOXML(sdi));
                         }
                       });
}

TSCLCommands T61850SCL_OXML::CommandsOf(const TXmlNode& LnType) {
  TSCLCommands commands;
  if (!LnType) return commands;
  for (const TXmlNode& entry : ChildrenNamed(LnType, "DO")) {
    TXmlNode doType = FindType(FDOTypes, entry.Attribute("type"));
    if (!doType) continue;
    std::string doName = entry.Attribute("name");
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
      AddSCLOperCommand(commands, doName, oper.Attribute("fc"), doType.Attribute("cdc"),
                        hasCtlVal ? &ctlValType : nullptr, selectFirst, entry.Line());
    } else if (TXmlNode setVal = FindDA(doType, "setVal")) {
      std::string fc = setVal.Attribute("fc");
      if (fc == "SP") {
        AddSCLSetPoint(commands, doName, "$" + fc + "$" + doName + "$" + setVal.Attribute("name"),
                       entry.Line());
      }
    } else if (TXmlNode setMag = FindDA(doType, "setMag")) {
      if (TXmlNode magType = FindType(FDATypes, setMag.Attribute("type"))) {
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
    std::string reference = ShortRef + (report.Attribute("buffered") == "true" ? "$BR$" : "$RP$") +
                            report.Attribute("name");
    std::int32_t instances = 1;
    if (TXmlNode enabled = report.FindChild("RptEnabled")) {
      instances = SCLDecimalOr(enabled.Attribute("max"), 1);
    }
    if (instances <= 0) instances = 1;
    AddSCLReportNames(IED, reference, instances, report.Attribute("datSet"), *FBound,
                      report.Line());
  }
}

void T61850SCL_OXML::AssignIPs(const TXmlNode& Communication, T61850Data& Data) {
  for (const TXmlNode& network : ChildrenNamed(Communication, "SubNetwork")) {
    for (const TXmlNode& point : ChildrenNamed(network, "ConnectedAP")) {
      TIEDItem* ied = Data.FindIED(point.Attribute("iedName"));
      if (!ied) continue;
      TXmlNode address = point.FindChild("Address");
      if (!address) continue;
      for (const TXmlNode& entry : ChildrenNamed(address, "P")) {
        if (entry.Attribute("type") == "IP") ied->IP = entry.Child(0).Text();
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
  auto at = FLNIndex.end();
  if (!FLNIndex.empty() && FLNIndex.back().first == Device) {
    at = std::prev(FLNIndex.end());
  } else {
    at = std::find_if(FLNIndex.begin(), FLNIndex.end(),
                      [&](const auto& entry) { return entry.first == Device; });
  }
  if (at == FLNIndex.end()) {
    std::unordered_map<std::string, TXmlNode> index;
    for (TXmlNode child = Device.FirstChild(); child; child = child.NextSibling()) {
      if (!child.IsElement() || !child.NameIs("LN")) continue;
      index.try_emplace(SCLNodeKey(child.Attribute("lnClass"), child.Attribute("prefix"),
                                   child.Attribute("inst")),
                        child);
    }
    FLNIndex.emplace_back(Device, std::move(index));
    at = std::prev(FLNIndex.end());
  }
  auto found = at->second.find(SCLNodeKey(LnClass, Prefix, Inst));
  return found == at->second.end() ? TXmlNode() : found->second;
}

TXmlNode T61850SCL_OXML::FindDA(const TXmlNode& Type, const std::string& Name) {
  std::string key = Type.Attribute("id") + Name;
  auto at = FDACache.find(key);
  if (at == FDACache.end()) {
    at = FDACache.emplace(std::move(key), ChildNamedWith(Type, "DA", "name", Name)).first;
  }
  return at->second;
}

}  // namespace qor
