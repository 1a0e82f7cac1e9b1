#include "formats/xml_backend.h"

#include "formats/xml_reader.h"
#include "formats/xml_writer.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "model/setup_data.h"

namespace qor {

TDravikXMLConf_DXML::TDravikXMLConf_DXML(const TXmlDom& Dom) : FDom(Dom) {}

TDravikXMLConf_DXML::~TDravikXMLConf_DXML() = default;

TSaveOrigin TDravikXMLConf_DXML::Origin() const {
  return FHasOrigin ? FOrigin : TSaveOrigin::FromSettings(AppSettings());
}

TXmlNode TDravikXMLConf_DXML::GatewayElement() const {
  return FRoot.FindChild("Device");
}

// ---------------------------------------------------------------------------------------------
// Documents

void TDravikXMLConf_DXML::AttachRoot(std::unique_ptr<TXmlDocument> Document) {
  if (Document == nullptr) Document = FDom.NewDocument();
  Document->SetVersion("1.0");
  Document->SetEncoding("UTF-8");
  TXmlNode root = Document->DocumentNode().FindChild("Setup");
  if (root.IsNull()) {
    root = Document->DocumentNode().AppendChild("Setup");
    root.SetAttribute("device", "Gateway");
  }
  FDocument = std::move(Document);
  FRoot = root;
}

void TDravikXMLConf_DXML::NewFrame() {
  AttachRoot(nullptr);
  FRoot.SetAttribute("device", "Gateway");
  TXmlNode gateway = FRoot.AppendChild("Device");
  gateway.SetAttribute("id", "Gateway");
  if (FSetupData != nullptr) TDravikXMLWriter(*FSetupData, gateway).WriteHeader(Origin(), Now());
}

void TDravikXMLConf_DXML::ClearDocument() {
  NewFrame();
}

void TDravikXMLConf_DXML::BuildDocument() {
  if (FSetupData == nullptr) throw EXmlFormatError("No configuration to build an XML document of");
  PrepareObjectNumbers(*FSetupData);
  NewFrame();
  TDravikXMLWriter(*FSetupData, GatewayElement()).WriteBody();
}

bool TDravikXMLConf_DXML::LoadFromFile(const std::string& FileName) {
  AttachRoot(FDom.ParseFile(FileName));
  return true;
}

void TDravikXMLConf_DXML::LoadFromText(std::string_view Text) {
  AttachRoot(FDom.ParseText(Text));
}

void TDravikXMLConf_DXML::LoadFromLines(const TLines& Lines) {
  std::string text;
  for (const std::string& line : Lines) {
    text += line;
    text += "\r\n";
  }
  LoadFromText(text);
}

// ---------------------------------------------------------------------------------------------
// Texts

void TDravikXMLConf_DXML::GetXMLText(std::string& Text) {
  Text = FRoot.XmlText(true);
}

void TDravikXMLConf_DXML::GetUTF8Text(std::string& Text) {
  Text = FRoot.XmlText(false);
}

void TDravikXMLConf_DXML::GetDocumentText(std::string& Text) {
  Text = FDocument != nullptr ? FDocument->DocumentText() : std::string();
}

void TDravikXMLConf_DXML::SaveDocumentToFile(const std::string& FileName) {
  if (FDocument == nullptr) NewFrame();
  FDocument->SaveToFile(FileName);
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TDravikXMLConf_DXML::ReadFileInfo(const TLines& Lines) {
  FFileProductSettings.SetProductCode("");
  try {
    LoadFromLines(Lines);
    TXmlNode gateway = GatewayElement();
    if (gateway.IsNull()) return false;
    TDravikXMLReader::ReadProduct(gateway, FFileProductSettings);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TDravikXMLConf_DXML::ImportDocument() {
  if (FSetupData == nullptr)
    throw EXmlFormatError("No configuration to import the XML document into");
  TDravikXMLReader(*FSetupData, FFileProductSettings).ImportDocument(GatewayElement());
}

void TDravikXMLConf_DXML::ReadConfiguration() {
  if (FSetupData == nullptr)
    throw EXmlFormatError("No configuration to read the XML document into");
  TDravikXMLReader(*FSetupData, FFileProductSettings).ReadConfiguration(GatewayElement());
}

}  // namespace qor
