/*
 * Keeps one XML document at a time and moves configurations between that document, plain text and
 * the setup data. Each load goes through AttachRoot, which installs the document together with its
 * Setup root. A build starts with NewFrame, which lays down the root, the Device element and the
 * header, and the document writer then adds the body below Device. Reading hands the same Device
 * element to the document reader. Building, importing and reading throw EXmlError until setup data
 * has been set.
 */
#include "formats/xml_backend.h"

#include <fmt/format.h>

#include "formats/xml_reader.h"
#include "formats/xml_writer.h"
#include "foundation/product_conf.h"
#include "foundation/read_error.h"
#include "foundation/settings.h"
#include "model/setup_data.h"
#include "xml/text_encoding.h"

namespace qor {

namespace {

// The last line gets a line break too, so {"<a>", "</a>"} becomes "<a>\r\n</a>\r\n". A whole file
// passed as a single line keeps its own breaks and gains one at its end.
std::string JoinedXmlLines(const TDravikXMLParser::TLines& Lines) {
  std::string text;
  for (const std::string& line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Why a well-formed document is no configuration; empty when it may be one.
std::string NoConfigurationReason(TXmlDocument& Document) {
  TXmlNode root;
  // Other nodes, such as comments, may stand before the root, so the first child that is an
  // element counts as the root.
  for (TXmlNode node = Document.DocumentNode().FirstChild(); node; node = node.NextSibling()) {
    if (node.IsElement()) {
      root = node;
      break;
    }
  }
  if (root.IsNull()) return "The XML document holds no element";
  if (!root.NameIs("Setup")) {
    return fmt::format(
        "The XML document holds no configuration: its root element is <{}>, not <Setup>",
        Utf8ToCp1252(root.Name()));
  }
  // Product and configuration are both read from the Device element, so a Setup without one has
  // nothing to offer the reader.
  if (root.FindChild("Device").IsNull()) {
    return "The XML document holds no configuration: its <Setup> element has no <Device> element";
  }
  return {};
}

}  // namespace

TDravikXMLDomParser::TDravikXMLDomParser(const TXmlDom& Dom, bool OXmlRules)
    : FDom(Dom), FOXmlRules(OXmlRules) {}

TDravikXMLDomParser::~TDravikXMLDomParser() = default;

// Until SetOrigin is called the program's settings are asked anew for every header, so a later
// change of the settings shows in the next document.
TSaveOrigin TDravikXMLDomParser::Origin() const {
  return FHasOrigin ? FOrigin : TSaveOrigin::FromSettings(AppSettings());
}

TXmlNode TDravikXMLDomParser::GatewayElement() const {
  return FRoot.FindChild("Device");
}

// ---------------------------------------------------------------------------------------------
// Documents

void TDravikXMLDomParser::AttachRoot(std::unique_ptr<TXmlDocument> Document) {
  if (Document == nullptr) Document = FDom.NewDocument();
  Document->SetVersion("1.0");
  Document->SetEncoding("UTF-8");
  TXmlNode root = Document->DocumentNode().FindChild("Setup");
  if (root.IsNull()) {
    root = Document->DocumentNode().AppendChild("Setup");
    root.SetAttribute("device", "Gateway");
  }
  // Both members change only here, after the steps that prepare the document, because FRoot is a
  // node of that document and the two must match.
  FDocument = std::move(Document);
  FRoot = root;
}

void TDravikXMLDomParser::NewFrame() {
  AttachRoot(nullptr);
  FRoot.SetAttribute("device", "Gateway");
  TXmlNode gateway = FRoot.AppendChild("Device");
  gateway.SetAttribute("id", "Gateway");
  // Without setup data the frame stays without a header, which lets ClearDocument work before a
  // configuration is set.
  if (FSetupData != nullptr) TDravikXMLWriter(*FSetupData, gateway).WriteHeader(Origin(), Now());
}

void TDravikXMLDomParser::ClearDocument() {
  NewFrame();
}

void TDravikXMLDomParser::BuildDocument() {
  if (FSetupData == nullptr) throw EXmlError("No configuration to build an XML document of");
  PrepareObjectNumbers(*FSetupData);
  NewFrame();
  // The writer is created after NewFrame because it is given the Device element of the new
  // document; a node fetched earlier would belong to the one just replaced.
  TDravikXMLWriter writer(*FSetupData, GatewayElement());
  writer.SetObjectsBeforeCandidates(FOXmlRules);
  writer.WriteBody();
}

bool TDravikXMLDomParser::LoadFromFile(const std::string& FileName) {
  AttachRoot(FDom.ParseFile(FileName));
  return true;
}

void TDravikXMLDomParser::LoadFromText(std::string_view Text) {
  AttachRoot(FDom.ParseText(Text));
}

void TDravikXMLDomParser::LoadFromLines(const TLines& Lines) {
  LoadFromText(JoinedXmlLines(Lines));
}

// ---------------------------------------------------------------------------------------------
// Texts

void TDravikXMLDomParser::GetXMLText(std::string& Text) {
  Text = FRoot.XmlText(true);
}

void TDravikXMLDomParser::StreamXMLText(const std::function<void(std::string_view Text)>& Sink,
                                        bool Indented) {
  if (FSetupData == nullptr) throw EXmlError("No configuration to build an XML document of");
  PrepareObjectNumbers(*FSetupData);
  NewFrame();
  try {
    // The streamer lives inside the try block, so it is gone before either NewFrame below replaces
    // the document whose root it was given.
    TXmlStreamer streamer(FRoot, Sink, Indented);
    TDravikXMLWriter writer(*FSetupData, GatewayElement());
    writer.SetObjectsBeforeCandidates(FOXmlRules);
    writer.SetStreamer(&streamer);
    writer.WriteBody();
    streamer.Finish();
  } catch (...) {
    // A throwing sink is a normal way to stop the build, and the tree may then be half written. A
    // bare frame takes its place before the exception goes on; pieces already handed to the sink
    // are not taken back.
    NewFrame();
    throw;
  }
  NewFrame();
}

void TDravikXMLDomParser::GetUTF8Text(std::string& Text) {
  Text = FRoot.XmlText(false);
}

void TDravikXMLDomParser::GetDocumentText(std::string& Text) {
  Text = FDocument != nullptr ? FDocument->DocumentText() : std::string();
}

void TDravikXMLDomParser::SaveDocumentToFile(const std::string& FileName) {
  // With no document yet, a frame is made first, so the file gets at least the Setup and Device
  // elements.
  if (FDocument == nullptr) NewFrame();
  FDocument->SaveToFile(FileName);
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TDravikXMLDomParser::ReadFileInfo(const TLines& Lines) {
  ClearLastError();
  // Cleared first, so that a refused text does not leave the product code of the file read before
  // it.
  FFileProductSettings.SetProductCode("");
  try {
    std::unique_ptr<TXmlDocument> document = FDom.ParseText(JoinedXmlLines(Lines));
    const std::string reason = NoConfigurationReason(*document);
    if (!reason.empty()) {
      FailWith({TReadErrorKind::NotAConfiguration, 0, 0, -1, reason});
      return false;
    }
    // Attached only once the check has passed: a malformed text or a foreign document leaves the
    // current one in place. If ReadProduct then throws, the new document is already the current
    // one.
    AttachRoot(std::move(document));
    TDravikXMLReader::ReadProduct(GatewayElement(), FFileProductSettings);
    return true;
  } catch (const std::exception& error) {
    FailWith(ReadErrorOf(error, TReadErrorKind::Malformed));
    return false;
  }
}

// Unlike ReadFileInfo, this lets the reader's exceptions through to the caller and leaves the
// document loaded; ReadConfiguration does the same.
void TDravikXMLDomParser::ImportDocument() {
  if (FSetupData == nullptr) throw EXmlError("No configuration to import the XML document into");
  TDravikXMLReader reader(*FSetupData, FFileProductSettings);
  reader.SetLenient(FOXmlRules);
  reader.ImportDocument(GatewayElement());
}

void TDravikXMLDomParser::ReadConfiguration() {
  if (FSetupData == nullptr) throw EXmlError("No configuration to read the XML document into");
  TDravikXMLReader reader(*FSetupData, FFileProductSettings);
  reader.SetLenient(FOXmlRules);
  reader.ReadConfiguration(GatewayElement());
}

}  // namespace qor
