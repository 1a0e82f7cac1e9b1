#pragma once

// The SCL reader over the pugixml DOM: reads an ICD/SCD file into one description by exact
// element and attribute names, without the binding. A number that is not decimal within signed
// 32 bits takes its default. Errors are ESCLError (an E61850Error) naming the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "iec61850/scl_reader_common.h"
#include "model/iec61850_model.h"
#include "xml/xml_dom.h"

namespace qor {

class T61850SCL_OXML : public T61850_Loader {
 public:
  static constexpr std::uint8_t ParserId = 1;

  void LoadHeader(const std::string& FileName, T61850Data& Data) override;
  void LoadData(const std::string& FileName, T61850Data& Data) override;
  // The walk of LoadData over a document in memory, without the header fields; SourceName
  // stands for the file in messages.
  void LoadText(std::string_view Text, std::string_view SourceName, T61850Data& Data);

 private:
  // SourceBytes: the size of the file or text, for the bound of the description's texts.
  void ReadDocument(TXmlDocument& Document, std::string_view Source, std::uint64_t SourceBytes,
                    T61850Data& Data);
  // One walk over the IEDs: counting while the bound counts, else making the description; it
  // reports the shares From to To as it goes.
  void Walk(const TXmlNode& Root, T61850Data& Data, double From, double To);
  void ReadNode(TIEDItem& IED, const TXmlNode& Server, const TXmlNode& Device, const TXmlNode& Node,
                const std::string& ShortRef, const std::string& FullRef);
  void ReadMembers(TIEDItem& IED, TDatasetItem& Set, const TXmlNode& DS, const TXmlNode& Server,
                   const TXmlNode& Device);
  // What the members of a data set add to the count: one each, and the further SDOs of an
  // analogue member.
  void CountMembers(const TXmlNode& DS, const TXmlNode& Server, const TXmlNode& Device);
  // The logical device of a member: the previous member's first, then the server's first of
  // that "inst"; a member whose device is missing leaves the previous one.
  struct TDeviceTrack {
    TXmlNode Device;
    std::string Inst;
  };
  TXmlNode MemberDevice(const TXmlNode& Server, TDeviceTrack& Track, const std::string& LdInst);
  // The DOType of a member's data object on its node; null when its node type, DO or DOType is
  // missing.
  TXmlNode MemberDOType(const TXmlNode& LN, std::string_view DoName);
  void ReadCommands(TIEDItem& IED, const TXmlNode& Node, const std::string& FullRef);
  // The commands and set points that nodes of the LNodeType get (none for a null type).
  TSCLCommands CommandsOf(const TXmlNode& LnType);
  void ReadReports(TIEDItem& IED, const TXmlNode& Node, const std::string& ShortRef);
  // The addresses of the connected access points; while the bound counts, only counts those.
  void AssignIPs(const TXmlNode& Communication, T61850Data& Data);

  TXmlNode FindType(const std::unordered_map<std::string, TXmlNode>& Table,
                    const std::string& Key) const;
  // The DOType's "DA" of that name through the data-attribute cache; null when it has none.
  TXmlNode FindDA(const TXmlNode& Type, std::string_view Name);
  // The device's first "LN" with these texts, through an index made once a device.
  TXmlNode FindLN(const TXmlNode& Device, std::string_view LnClass, std::string_view Prefix,
                  std::string_view Inst);
  TXmlNode ChildNamedWith(const TXmlNode& Node, std::string_view Name, std::string_view Attribute,
                          std::string_view Value) {
    return FChildren.Find(Node, Name, Attribute, Value);
  }
  // The address below a DAI or SDI; one found after a long search is kept, so that members
  // naming the same element do not search it again.
  std::int32_t AddressOf(const TXmlNode& Element);
  void ClearTables();

  std::unordered_map<std::string, TXmlNode> FLNodeTypes;
  std::unordered_map<std::string, TXmlNode> FDOTypes;
  std::unordered_map<std::string, TXmlNode> FDATypes;
  // The DA of a DOType by name, null when it has none.
  std::unordered_map<TXmlNode, std::vector<std::pair<std::string, TXmlNode>>> FDACache;
  // CommandsOf by lnType and lnClass, made once a type.
  std::unordered_map<std::string, TSCLCommands> FCommands;
  // The devices whose LNs have been looked up, with their index.
  std::unordered_map<TXmlNode, std::unordered_map<std::string, TXmlNode>> FLNIndex;
  struct TLastLN {
    TXmlNode Device;
    std::string LnClass;
    std::string Prefix;
    std::string Inst;
    TXmlNode Node;
  } FLastLN;
  TSCLChildIndex FChildren;
  std::unordered_map<TXmlNode, std::int32_t> FAddresses;
  // The SDOs of a DOType, counted once for the counting walk.
  std::unordered_map<TXmlNode, size_t> FSDOCounts;
  // The data sets of the IED being read.
  TSCLDatasetsByName FDatasets;
  TSCLOutputBound* FBound = nullptr;
  // What LoadHeader read, for the LoadData of the same file.
  TSCLFileBytes FKept;
};

// A number as the oxml reader reads it: decimal within signed 32 bits, else Default.
std::int32_t SCLDecimalOr(std::string_view Text, std::int32_t Default);

// The IEC 60870-5 information object address below a DAI or SDI element; 0 when none. Visited,
// when given, counts the elements the search went through.
std::int32_t SCLAddressOfOXML(const TXmlNode& Element, size_t* Visited = nullptr);

}  // namespace qor
