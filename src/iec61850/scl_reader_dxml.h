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
  void ReadDocument(scl::TXMLDocument& Document, std::string_view Source, T61850Data& Data);
  void ReadNode(TIEDItem& IED, const std::shared_ptr<scl::TXMLTServer>& Server,
                const std::shared_ptr<scl::TXMLTLDevice>& Device,
                const std::shared_ptr<scl::TXMLTAnyLN>& Node, const std::string& LnClass,
                const std::string& ShortRef, const std::string& FullRef);
  void ReadMembers(TIEDItem& IED, TDatasetItem& Set, const std::shared_ptr<scl::TXMLTDataSet>& DS,
                   const std::shared_ptr<scl::TXMLTServer>& Server,
                   const std::shared_ptr<scl::TXMLTLDevice>& Device);
  void ReadCommands(TIEDItem& IED, const std::shared_ptr<scl::TXMLTAnyLN>& Node,
                    const std::string& LnClass, const std::string& FullRef);
  // The commands and set points that nodes of the LNodeType get (none for a null type).
  TSCLCommands CommandsOf(const std::shared_ptr<scl::TXMLTLNodeType>& LnType);
  void ReadReports(TIEDItem& IED, const std::shared_ptr<scl::TXMLTAnyLN>& Node,
                   const std::string& ShortRef);
  void AssignIPs(T61850Data& Data);

  std::shared_ptr<scl::TXMLTLNodeType> FindLNodeType(const std::string& Key);
  std::shared_ptr<scl::TXMLTDOType> FindDOType(const std::string& Id);
  std::shared_ptr<scl::TXMLTDAType> FindDAType(const std::string& Id);
  // The DOType's "DA" of that name through the data-attribute cache; null when it has none.
  std::shared_ptr<scl::TXMLTDA> FindDA(const std::shared_ptr<scl::TXMLTDOType>& Type,
                                       const std::string& Name);
  // The device's first "LN" of that class, prefix and instance, through an index made once a
  // device.
  std::shared_ptr<scl::TXMLTLN> FindLN(const std::shared_ptr<scl::TXMLTLDevice>& Device,
                                       const std::string& LnClass, const std::string& Prefix,
                                       const std::string& Inst);

  struct TLNCandidate {
    std::shared_ptr<scl::TXMLTLN> Node;
    std::string Inst;  // as written
    std::string Number;  // as the number reads, once read
    bool NumberRead = false;
  };
  // The LNs of one device by class and prefix, in document order.
  using TLNIndex = std::unordered_map<std::string, std::vector<TLNCandidate>>;

  std::shared_ptr<scl::TXMLTDataTypeTemplates> FTemplates;
  std::shared_ptr<scl::TXMLTCommunication> FCommunication;
  std::unordered_map<std::string, int> FLNodeTypes;
  std::unordered_map<std::string, int> FDOTypes;
  std::unordered_map<std::string, int> FDATypes;
  std::unordered_map<std::string, int> FDACache;
  // CommandsOf by lnType and lnClass, made once a type.
  std::unordered_map<std::string, TSCLCommands> FCommands;
  // The devices of the current IED whose LNs have been looked up, with their index.
  std::vector<std::pair<const scl::TXMLTLDevice*, TLNIndex>> FLNIndex;
  TSCLOutputBound* FBound = nullptr;
};

// The IEC 60870-5 information object address below a DAI or SDI element; 0 when none.
std::int32_t SCLAddressOfDXML(const std::shared_ptr<scl::TXMLNode>& Element);

}  // namespace qor
