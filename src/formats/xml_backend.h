#pragma once

// The XML back ends over the program's DOMs: each holds the document last built or loaded,
// builds it through the document writer and hands out its texts. The two back ends write the
// same document and read it alike; the OXml one differs in an empty "Objects" element and in
// reading some numbers and booleans leniently (TDravikXMLWriter::SetObjectsBeforeCandidates,
// TDravikXMLReader::SetLenient).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "formats/xml_parser.h"
#include "model/save_history.h"
#include "xml/libxml_dom.h"
#include "xml/pugi_dom.h"
#include "xml/xml_dom.h"

namespace qor {

class TDravikXMLDomParser : public TDravikXMLParser {
 public:
  ~TDravikXMLDomParser() override;

  bool LoadFromFile(const std::string& FileName) override;
  void ImportDocument() override;
  void BuildDocument() override;
  void GetXMLText(std::string& Text) override;
  void StreamXMLText(const std::function<void(std::string_view Text)>& Sink,
                     bool Indented = true) override;
  void GetDocumentText(std::string& Text) override;
  void ClearDocument() override;
  using TDravikXMLParser::ReadFileInfo;
  bool ReadFileInfo(const TLines& Lines) override;
  void LoadFromLines(const TLines& Lines) override;
  void LoadFromText(std::string_view Text) override;
  void ReadConfiguration() override;
  void GetUTF8Text(std::string& Text) override;
  void SaveDocumentToFile(const std::string& FileName) override;

  // Makes Document (a new one when none is given) current, with version "1.0" and encoding
  // "UTF-8"; its top-level "Setup" element becomes the root, or a new one is added with
  // device="Gateway". The old document stays when this raises.
  void AttachRoot(std::unique_ptr<TXmlDocument> Document);
  // A new document with the frame and a fresh header.
  void NewFrame();

  TXmlDocument* Document() const { return FDocument.get(); }
  TXmlNode Root() const { return FRoot; }
  const TXmlDom& Dom() const { return FDom; }

  // Who saves: the program version, user and computer of the header. The program's settings
  // by default.
  void SetOrigin(TSaveOrigin Origin) {
    FOrigin = std::move(Origin);
    FHasOrigin = true;
  }

 protected:
  // Dom: the DOM the documents are made with, which outlives the back end. OXmlRules: the
  // differences of the OXml back end.
  TDravikXMLDomParser(const TXmlDom& Dom, bool OXmlRules);

 private:
  TSaveOrigin Origin() const;
  // The gateway element of the current document; null when there is none.
  TXmlNode GatewayElement() const;

  const TXmlDom& FDom;
  std::unique_ptr<TXmlDocument> FDocument;
  TXmlNode FRoot;
  TSaveOrigin FOrigin;
  bool FHasOrigin = false;
  const bool FOXmlRules;
};

// The default back end (xml_msdom).
class TDravikXMLConf_DXML final : public TDravikXMLDomParser {
 public:
  explicit TDravikXMLConf_DXML(const TXmlDom& Dom = LibXmlDom())
      : TDravikXMLDomParser(Dom, false) {}
};

// The second back end (xml_oxml), over pugixml unless another DOM is given.
class TDravikXMLConf_oxml final : public TDravikXMLDomParser {
 public:
  explicit TDravikXMLConf_oxml(const TXmlDom& Dom = PugiXmlDom())
      : TDravikXMLDomParser(Dom, true) {}
};

}  // namespace qor
