#pragma once

// The XML back end over one of the program's DOMs: it holds the document last built or loaded,
// builds it through the document writer and hands out its texts.

#include <memory>
#include <string>
#include <string_view>

#include "formats/xml_parser.h"
#include "model/save_history.h"
#include "xml/xml_dom.h"

namespace qor {

class TDravikXMLConf_DXML : public TDravikXMLParser {
 public:
  // Dom: the DOM the documents are made with, which outlives the back end.
  explicit TDravikXMLConf_DXML(const TXmlDom& Dom);
  ~TDravikXMLConf_DXML() override;

  bool LoadFromFile(const std::string& FileName) override;
  void ImportDocument() override;
  void BuildDocument() override;
  void GetXMLText(std::string& Text) override;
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

 private:
  TSaveOrigin Origin() const;
  // The gateway element of the current document; null when there is none.
  TXmlNode GatewayElement() const;

  const TXmlDom& FDom;
  std::unique_ptr<TXmlDocument> FDocument;
  TXmlNode FRoot;
  TSaveOrigin FOrigin;
  bool FHasOrigin = false;
};

}  // namespace qor
