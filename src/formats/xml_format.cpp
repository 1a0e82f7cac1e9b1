/*
 * Puts the file format interface over one replaceable XML back end. Loading, building and reading
 * are passed on to FParser, while the size limit of an info read, the atomic save and the save
 * events are handled here. Setup data is held by both objects and has to be set in both. The
 * product code is copied up from the parser after an info read or a configuration read.
 */
#include "formats/xml_format.h"

#include "formats/xml_backend.h"
#include "foundation/file_io.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

TDravikXMLFileFormat::TDravikXMLFileFormat(TXMLParserType Backend)
    : FParser(MakeParser(Backend)), FBackend(Backend) {
  SetKind(cFileKindXML);
  SetFormatName("TDravikXMLFileFormat");
}

TDravikXMLFileFormat::~TDravikXMLFileFormat() = default;

std::unique_ptr<TDravikXMLParser> TDravikXMLFileFormat::MakeParser(TXMLParserType Backend) {
  // Any value other than xml_oxml gives the default back end.
  if (Backend == xml_oxml) return std::make_unique<TDravikXMLConf_oxml>();
  return std::make_unique<TDravikXMLConf_DXML>();
}

void TDravikXMLFileFormat::SetSetupData(TKXSetupData* Setup) {
  TFileFormat::SetSetupData(Setup);
  FParser->SetSetupData(Setup);
}

void TDravikXMLFileFormat::SetBackend(TXMLParserType Backend) {
  if (Backend == FBackend) return;
  std::unique_ptr<TDravikXMLParser> parser = MakeParser(Backend);
  // The new parser gets its setup data before it replaces the old one, so an exception up to here
  // leaves the old back end in use.
  parser->SetSetupData(FSetupData);
  FParser = std::move(parser);
  FBackend = Backend;
}

bool TDravikXMLFileFormat::LoadFromFile(const std::string& FileName) {
  return FParser->LoadFromFile(FileName);
}

bool TDravikXMLFileFormat::SaveToFile(const std::string& FileName) {
  // The text goes to the file as it is built; a save that fails or stops leaves the old file.
  TAtomicFileWriter file(FileName, HoldsSecrets());
  DoBeforeSave();
  try {
    FParser->StreamXMLText([&file](std::string_view Text) {
      // Throwing from the sink ends the build at the first failed write instead of running through
      // the rest of the configuration.
      if (!file.Write(Text)) throw EWriteError(file.Error());
    });
  } catch (...) {
    // The after-save event also follows a failed build, so each before-save event has its
    // counterpart.
    DoAfterSave();
    throw;
  }
  DoAfterSave();
  if (!file.Commit()) throw EWriteError(file.Error());
  return true;
}

std::string TDravikXMLFileFormat::BuildUTF8Text() {
  // Built as it is written, so that only the text is ever whole.
  std::string text;
  FParser->StreamXMLText([&text](std::string_view Piece) { text += Piece; }, false);
  return text;
}

bool TDravikXMLFileFormat::HoldsSecrets() const {
  if (FSetupData == nullptr) return false;
  // One port with a web password is enough to make the file private.
  for (int i = 0; i < FSetupData->GetPrtCount(); ++i) {
    if (!FSetupData->Ports().GetItem(i)->WebPassword.empty()) return true;
  }
  return false;
}

bool TDravikXMLFileFormat::ReadFileInfo(const std::string& FileName) {
  ClearLastError();
  TFileReadResult file = ReadRegularFile(FileName, kXmlMaxFileSize);
  if (!file.Ok()) {
    FailWith(ReadErrorOf(file));
    return false;
  }
  // The whole file goes in as one line; the parser only appends a line break to it.
  return ReadFileInfoFromLines({std::move(file.Text)});
}

bool TDravikXMLFileFormat::ReadFileInfoFromLines(const TLines& Lines) {
  ClearLastError();
  const bool ok = FParser->ReadFileInfo(Lines);
  // Copied on failure as well: the parser has cleared its code by then, so no earlier product
  // stays here.
  CopyProduct();
  if (!ok) FailWith(FParser->LastError());
  return ok;
}

void TDravikXMLFileFormat::ReadConfiguration() {
  FParser->ReadConfiguration();
  CopyProduct();
  FParser->ClearDocument();
}

void TDravikXMLFileFormat::CopyProduct() {
  FFileProductSettings.SetProductCode(FParser->GetFileProductSettings().GetProductCode());
}

}  // namespace qor
