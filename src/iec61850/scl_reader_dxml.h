#pragma once

// The SCL reader over the typed SCL binding (libxml2): reads an ICD/SCD file into one
// description. Strict null conversion is off for the whole load; errors are ESCLError (an
// E61850Error) naming the file and the element's line, and the description is then partly
// filled.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "iec61850/scl/scl.h"
#include "iec61850/scl_reader_common.h"
#include "model/iec61850_model.h"

namespace qor {

class T61850SCL_DXML : public T61850_Loader {
 public:
  static constexpr std::uint8_t ParserId = 0;

  void LoadHeader(const std::string& FileName, T61850Data& Data) override;
  void LoadData(const std::string& FileName, T61850Data& Data) override;
  // The walk of LoadData over a document in memory, without the header fields; SourceName
  // stands for the file in messages.
  void LoadText(std::string_view Text, std::string_view SourceName, T61850Data& Data);

 private:
  // SourceBytes: the size of the file or text, for the bound of the description's texts.
  void ReadDocument(scl::TXMLDocument& Document, std::string_view Source, std::uint64_t SourceBytes,
                    T61850Data& Data);
  // One walk over the IEDs: counting while the bound counts, else making the description; it
  // reports the shares From to To as it goes.
  void Walk(const std::shared_ptr<scl::TXMLSCL>& Root, T61850Data& Data, double From, double To);
  void ReadNode(TIEDItem& IED, const std::shared_ptr<scl::TXMLTServer>& Server,
                const std::shared_ptr<scl::TXMLTLDevice>& Device,
                const std::shared_ptr<scl::TXMLTAnyLN>& Node, const std::string& LnClass,
                const std::string& ShortRef, const std::string& FullRef);
  void ReadMembers(TIEDItem& IED, TDatasetItem& Set, const std::shared_ptr<scl::TXMLTDataSet>& DS,
                   const std::shared_ptr<scl::TXMLTServer>& Server,
                   const std::shared_ptr<scl::TXMLTLDevice>& Device);
  // What the members of a data set add to the count: one each, and the further SDOs of an
  // analogue member.
  void CountMembers(const std::shared_ptr<scl::TXMLTDataSet>& DS,
                    const std::shared_ptr<scl::TXMLTServer>& Server,
                    const std::shared_ptr<scl::TXMLTLDevice>& Device);
  // The logical device of a member: the previous member's first, then the server's first of
  // that "inst"; a member whose device is missing leaves the previous one.
  struct TDeviceTrack {
    std::shared_ptr<scl::TXMLTLDevice> Device;
    std::string Inst;
  };
  std::shared_ptr<scl::TXMLTLDevice> MemberDevice(const std::shared_ptr<scl::TXMLTServer>& Server,
                                                  TDeviceTrack& Track, const std::string& LdInst);
  // The DOType of a member's data object on its node; null when its node type, DO or DOType is
  // missing.
  std::shared_ptr<scl::TXMLTDOType> MemberDOType(const std::shared_ptr<scl::TXMLTLN>& LN,
                                                 std::string_view DoName);
  void ReadCommands(TIEDItem& IED, const std::shared_ptr<scl::TXMLTAnyLN>& Node,
                    const std::string& LnClass, const std::string& FullRef);
  // The commands and set points that nodes of the LNodeType get (none for a null type).
  TSCLCommands CommandsOf(const std::shared_ptr<scl::TXMLTLNodeType>& LnType);
  void ReadReports(TIEDItem& IED, const std::shared_ptr<scl::TXMLTAnyLN>& Node,
                   const std::string& ShortRef);
  // The addresses of the connected access points; while the bound counts, only counts those.
  void AssignIPs(T61850Data& Data);
  void ClearTables();

  std::shared_ptr<scl::TXMLTLNodeType> FindLNodeType(const std::string& Key);
  std::shared_ptr<scl::TXMLTDOType> FindDOType(const std::string& Id);
  std::shared_ptr<scl::TXMLTDAType> FindDAType(const std::string& Id);
  // The DOType's "DA" of that name through the data-attribute cache; null when it has none.
  std::shared_ptr<scl::TXMLTDA> FindDA(const std::shared_ptr<scl::TXMLTDOType>& Type,
                                       std::string_view Name);
  // The device's first "LN" of that class, prefix and instance, through an index made once a
  // device.
  std::shared_ptr<scl::TXMLTLN> FindLN(const std::shared_ptr<scl::TXMLTLDevice>& Device,
                                       const std::string& LnClass, const std::string& Prefix,
                                       const std::string& Inst);
  std::shared_ptr<scl::TXMLTLN> FindLNIndexed(const std::shared_ptr<scl::TXMLTLDevice>& Device,
                                              const std::string& LnClass, const std::string& Prefix,
                                              const std::string& Inst);
  // The first item of the list whose attribute reads Value (an absent one reads empty): the
  // first items are compared on the DOM, and a longer list gets an index made once.
  template <typename TList>
  auto FindBy(const std::shared_ptr<TList>& List, std::string_view Attribute,
              std::string_view Value) -> decltype(List->Get_Item(0));
  template <typename TList>
  auto FindNamed(const std::shared_ptr<TList>& List, std::string_view Name) {
    return FindBy(List, "name", Name);
  }
  // The address below a DAI or SDI; one found after a long search is kept, so that members
  // naming the same element do not search it again.
  std::int32_t AddressOf(const std::shared_ptr<scl::TXMLNode>& Element);

  struct TLNCandidate {
    std::shared_ptr<scl::TXMLTLN> Node;
    std::string Inst;    // as written
    std::string Number;  // as the number reads, once read
    bool NumberRead = false;
  };
  // The LNs of one device by class and prefix, in document order.
  using TLNIndex = std::unordered_map<std::string, std::vector<TLNCandidate>>;
  // A list's items by the text of one attribute: the first item's position.
  struct TListKey {
    const void* List;
    std::string_view Attribute;
    bool operator==(const TListKey&) const = default;
  };
  struct TListKeyHash {
    std::size_t operator()(const TListKey& Key) const noexcept {
      return std::hash<const void*>()(Key.List) ^ std::hash<std::string_view>()(Key.Attribute);
    }
  };

  std::shared_ptr<scl::TXMLTDataTypeTemplates> FTemplates;
  std::shared_ptr<scl::TXMLTCommunication> FCommunication;
  std::unordered_map<std::string, int> FLNodeTypes;
  std::unordered_map<std::string, int> FDOTypes;
  std::unordered_map<std::string, int> FDATypes;
  // The DA of a DOType by name: its index, or -1 when it has none.
  std::unordered_map<const scl::TXMLTDOType*, std::vector<std::pair<std::string, int>>> FDACache;
  // CommandsOf by lnType and lnClass, made once a type.
  std::unordered_map<std::string, TSCLCommands> FCommands;
  // The devices whose LNs have been looked up, with their index.
  std::unordered_map<const scl::TXMLTLDevice*, TLNIndex> FLNIndex;
  struct TLastLN {
    const scl::TXMLTLDevice* Device = nullptr;
    std::string LnClass;
    std::string Prefix;
    std::string Inst;
    std::shared_ptr<scl::TXMLTLN> Node;
  } FLastLN;
  std::unordered_map<TListKey, std::unordered_map<std::string, int>, TListKeyHash> FListIndexes;
  std::unordered_map<const scl::TXMLNode*, std::int32_t> FAddresses;
  // The data sets of the IED being read.
  TSCLDatasetsByName FDatasets;
  TSCLOutputBound* FBound = nullptr;
  // What LoadHeader read, for the LoadData of the same file.
  TSCLFileBytes FKept;
};

// The IEC 60870-5 information object address below a DAI or SDI element; 0 when none. Visited,
// when given, counts the elements the search went through.
std::int32_t SCLAddressOfDXML(const std::shared_ptr<scl::TXMLNode>& Element,
                              size_t* Visited = nullptr);

}  // namespace qor
