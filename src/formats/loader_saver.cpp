#include "formats/loader_saver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/point_list.h"
#include "formats/signal_table.h"
#include "formats/tarxz_format.h"
#include "formats/xml_format.h"
#include "foundation/file_io.h"
#include "linuxconf/setup_bridge.h"
#include "model/save_history.h"

namespace qor {

namespace {

constexpr size_t kSniffBytes = 256;
constexpr std::string_view kTmpSuffix = ".tmp";
constexpr const char* kBuiltInDefaults = "defaults.csv";

struct TKindExtension {
  int Kind;
  std::string_view Extension;
};
constexpr std::array<TKindExtension, 4> kExtensions = {{
    {cFileKindCSV, ".csv"},
    {cFileKindBIN, ".bin"},
    {cFileKindTarXz, ".tar.xz"},
    {cFileKindXML, ".xml"},
}};

constexpr const char* kEmptyFileMsg = "The file holds no configuration: it is empty";

// A file of no bytes is no file of any kind: said as such, not as the first reader's complaint.
bool IsEmptyRegularFile(const std::string& FileName) {
  struct stat info {};
  return ::stat(FileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

bool HasSpecialPortProduct(uint8_t ProductType) {
  return ProductType == 5 || ProductType == 6;
}

// The folders the descriptions devices name are looked for in belong to the file the
// configuration came from: a read starts without those of the file before (a snapshot sets its
// own), so that a description is found only where the file being read carries it. A read that
// left the configuration as it was leaves them too.
class TSearchFoldersOfRead {
 public:
  TSearchFoldersOfRead(TKXSetupData& Data, const bool& Changed)
      : FList(Data.Get61850List()), FChanged(Changed) {
    if (FList == nullptr) return;
    FBefore = FList->SearchFolders();
    FList->ClearSearchFolders();
  }
  ~TSearchFoldersOfRead() {
    if (FList == nullptr || FChanged) return;
    FList->ClearSearchFolders();
    for (const std::string& folder : FBefore) FList->AddSearchFolder(folder);
  }
  TSearchFoldersOfRead(const TSearchFoldersOfRead&) = delete;
  TSearchFoldersOfRead& operator=(const TSearchFoldersOfRead&) = delete;

 private:
  T61850DataList* FList;
  const bool& FChanged;
  std::vector<std::string> FBefore;
};

}  // namespace

TConfLoaderSaver::TConfLoaderSaver()
    : FXml(std::make_unique<TDravikXMLFileFormat>(xml_msdom)),
      FCsv(std::make_unique<TCSVFileFormat>()),
      FBin(std::make_unique<TBINFileFormat>()),
      FTarXz(std::make_unique<TTarXzFileFormat>()),
      FBase(std::make_unique<TFileFormat>()),
      FPointList(std::make_unique<TCSVSorvoKFileFormat>()),
      FSignalTable(std::make_unique<TCSVSTFileFormat>()) {
  FTarXz->SetMode(TTarXzFormat::kModeCSVAndXML);
  FTarXz->SetFormats(FCsv.get(), FBin.get(), FXml.get());
}

TConfLoaderSaver::~TConfLoaderSaver() = default;

void TConfLoaderSaver::SetData(TKXSetupData* Configuration) {
  FData = Configuration;
  FXml->SetSetupData(Configuration);
  FCsv->SetSetupData(Configuration);
  FPointList->SetSetupData(Configuration);
  FSignalTable->SetSetupData(Configuration);
  FBin->SetSetupData(Configuration);
  FTarXz->SetSetupData(Configuration);
}

void TConfLoaderSaver::SetXMLParser(TXMLParserType Backend) {
  FXMLParser = Backend;
  FXml->SetBackend(Backend);
  // The XML part of a device image, in a file or a snapshot, is read by the same back end.
  FBin->XmlFormat().SetBackend(Backend);
}

void TConfLoaderSaver::SetOnMessage(const TFileFormatMessageEvent& Handler) {
  FOnMessage = Handler;
  FCsv->SetOnMessage(Handler);
  FPointList->SetOnMessage(Handler);
  FTarXz->SetOnMessage(Handler);
}

void TConfLoaderSaver::Report(const std::string& Text) {
  int answer = 0;
  if (FOnMessage) FOnMessage(FBase.get(), cFormatMsgError, Text, "", answer);
}

void TConfLoaderSaver::ReportWarning(const std::string& Text) {
  int answer = 0;
  if (FOnMessage) FOnMessage(FBase.get(), cFormatMsgWarning, Text, "", answer);
}

int TConfLoaderSaver::SniffContent(const std::string& FileName, int Kind) {
  TFileReadResult result;
  int fd = OpenRegularFile(FileName, result);
  if (fd < 0) throw EReadError(ReadErrorOf(result));
  std::string head(kSniffBytes, '\0');
  size_t got = 0;
  while (got < head.size()) {
    ssize_t n = read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  head.resize(got);
  return TCSVSorvoKFileFormat::IsImportHeader(head) ? cFileKindPointList : Kind;
}

int TConfLoaderSaver::KindFromExtension(const std::string& FileName) {
  std::string_view name = FileName;
  const bool tmp = name.ends_with(kTmpSuffix);
  for (const TKindExtension& entry : kExtensions) {
    std::string extension(entry.Extension);
    if (tmp) extension += kTmpSuffix;
    if (name.ends_with(extension)) return entry.Kind;
  }
  return cFileKindUnknown;
}

int TConfLoaderSaver::DetectKind(const std::string& FileName) {
  int kind = SniffContent(FileName, cFileKindUnknown);
  return kind == cFileKindUnknown ? KindFromExtension(FileName) : kind;
}

TFileFormat* TConfLoaderSaver::GetFormat(int Kind) {
  switch (Kind) {
    case cFileKindCSV:
      return FCsv.get();
    case cFileKindBIN:
      return FBin.get();
    case cFileKindTarXz:
      return FTarXz.get();
    case cFileKindPointList:
      return FPointList.get();
    case cFileKindXML:
      return FXml.get();
    case cFileKindSignalTable:
      return FSignalTable.get();
    default:
      return FBase.get();
  }
}

void TConfLoaderSaver::TakeErrorOf(const TFileFormat& Format) {
  if (&Format == FBase.get()) {
    FailWith({TReadErrorKind::UnknownKind, 0, 0, -1, cUnknownFileKindMsg});
  } else if (Format.LastError().Failed()) {
    FailWith(Format.LastError(), Format.LastErrorReported());
  }
}

bool TConfLoaderSaver::ReadOrderCode(const std::string& FileName, std::string& OrderCode,
                                     int& Kind) {
  ClearLastError();
  try {
    if (Kind == cFileKindNone || Kind == cFileKindUnknown) Kind = DetectKind(FileName);
  } catch (const std::exception& error) {
    FailWith(ReadErrorOf(error, TReadErrorKind::Unreadable));
    throw;
  }
  if (IsEmptyRegularFile(FileName)) {
    FailWith({TReadErrorKind::Empty, 0, 0, -1, kEmptyFileMsg});
    return false;
  }
  TFileFormat* format = GetFormat(Kind);
  const bool result = format->ReadFileInfo(FileName);
  OrderCode = format->GetFileProductSettings().GetProductCode();
  if (!result) TakeErrorOf(*format);
  return result;
}

bool TConfLoaderSaver::OpenFile(const std::string& FileName, const std::string& DefaultOrderCode) {
  FLoadChangedData = false;
  ClearLastError();
  if (FData == nullptr) return false;
  int kind = cFileKindUnknown;
  std::string code;
  if (ReadOrderCode(FileName, code, kind)) {
    TProductConfSettings& product = FData->GetProductSettings();
    const std::string previous = product.GetProductCode();
    product.SetProductCode(code);
    if (!product.IsCodeValid()) product.SetProductCode(DefaultOrderCode);
    if (LoadFromFileAs(FileName, kind)) return true;
    // A refused file leaves the configuration as it was, its product included.
    if (!FLoadChangedData) product.SetProductCode(previous);
    return false;
  }
  // The point list has no file information to probe.
  if (kind == cFileKindPointList) return LoadFromFileAs(FileName, kind);
  return false;
}

bool TConfLoaderSaver::LoadFromFile(const std::string& FileName) {
  int kind = cFileKindUnknown;
  return LoadFromFileAs(FileName, kind);
}

bool TConfLoaderSaver::LoadFromFileAs(const std::string& FileName, int& Kind) {
  FLoadChangedData = false;
  FMissingDescriptions.clear();
  ClearLastError();
  if (FData == nullptr) return false;
  try {
    if (Kind == cFileKindNone || Kind == cFileKindUnknown) Kind = DetectKind(FileName);
  } catch (const std::exception& error) {
    FailWith(ReadErrorOf(error, TReadErrorKind::Unreadable));
    throw;
  }
  if (FileName != kBuiltInDefaults && IsEmptyRegularFile(FileName)) {
    FailWith({TReadErrorKind::Empty, 0, 0, -1, kEmptyFileMsg}, static_cast<bool>(FOnMessage));
    Report(kEmptyFileMsg);
    return false;
  }
  LastFormat = GetFormat(Kind);
  // A point list is merged into the configuration, which stays of the kind it was.
  if (Kind != cFileKindPointList) FData->SaveHistory().FileKind = static_cast<uint8_t>(Kind);
  if (Kind == cFileKindXML) {
    // Parsing it alone would leave the configuration as it was and still report success.
    FailWith({TReadErrorKind::NotAConfiguration, 0, 0, -1, cXmlAloneRefusedMsg + FileName},
             static_cast<bool>(FOnMessage));
    Report(cXmlAloneRefusedMsg + FileName);
    return false;
  }
  bool result = false;
  // A read that raised may have left anything; a point list that cannot be read, nothing.
  FLoadChangedData = Kind != cFileKindPointList;
  // A point list is merged into the configuration, whose file stays the one it came from.
  std::optional<TSearchFoldersOfRead> folders;
  if (Kind != cFileKindPointList) folders.emplace(*FData, FLoadChangedData);
  try {
    result = LastFormat->LoadFromFile(FileName);
  } catch (const std::exception& error) {
    FailWith(ReadErrorOf(error, TReadErrorKind::Malformed));
    if (FileName == kBuiltInDefaults) FCsv->RestoreSeparators();
    FData->SetModified(true);
    throw;
  } catch (...) {
    if (FileName == kBuiltInDefaults) FCsv->RestoreSeparators();
    FData->SetModified(true);
    throw;
  }
  // The built-in defaults are read with the system's separators; the user's stay in force.
  if (FileName == kBuiltInDefaults) FCsv->RestoreSeparators();
  if (!result) {
    TakeErrorOf(*LastFormat);
    // These formats clear the configuration before they read: what is left is no file's
    // content, so it must not pass for saved. A BIN image replaces the content only when read
    // whole, and a snapshot that could not be unpacked was never read.
    // A point list is refused for its header, before anything is merged.
    FLoadChangedData =
        Kind == cFileKindCSV || (Kind == cFileKindTarXz && FTarXz->ReadChangedData());
    // Nor may it keep the empty network a clear leaves, from which no firewall lets SSH in.
    if (Kind == cFileKindCSV) TakeLinuxDefaultsAfterRead(*FData);
    if (FLoadChangedData) FData->SetModified(true);
    return false;
  }
  if (HasSpecialPortProduct(LastFormat->GetFileProductSettings().ProductType)) {
    FData->ExtractSpecialPorts(true, true);
  }
  if (Kind == cFileKindCSV || Kind == cFileKindBIN) {
    if (FileName == kBuiltInDefaults) {
      ResetLinuxSettingsToDefaults(*FData);
    } else {
      TakeLinuxDefaultsAfterRead(*FData);
    }
  }
  // What the read reported and went on from.
  if (LastFormat->LastError().Failed()) {
    NoteError(LastFormat->LastError(), LastFormat->LastErrorReported());
  }
  FMissingDescriptions = FData->LoadUsed61850Models();
  for (const std::string& file : FMissingDescriptions) {
    ReportWarning(fmt::format(cDescriptionMissingFmt, file));
  }
  // What a point list adds is in no configuration file yet.
  if (Kind == cFileKindPointList) {
    FData->SetModified(true);
  } else {
    FData->ClearModified();
  }
  return true;
}

bool TConfLoaderSaver::SaveToFile(const std::string& FileName, int& Kind) {
  if (FData == nullptr) return false;
  if (Kind == cFileKindNone || Kind == cFileKindUnknown) Kind = KindFromExtension(FileName);
  LastFormat = GetFormat(Kind);
  const bool special = HasSpecialPortProduct(FData->GetProductType());
  if (special) {
    FData->AddGprsSpecialPort();
    FData->AddIoModuleSpecialPort();
  }
  FData->SaveHistory().FileKind = static_cast<uint8_t>(Kind);
  FData->SaveHistory().AddCurrentSave();
  bool result = false;
  try {
    result = LastFormat->SaveToFile(FileName);
  } catch (...) {
    if (special) FData->RemoveSpecialPorts();
    throw;
  }
  if (special) FData->RemoveSpecialPorts();
  if (result) FData->ClearModified();
  return result;
}

bool TConfLoaderSaver::LoadFromImage(const uint16_t* Words, size_t Count) {
  ClearLastError();
  FLoadChangedData = false;
  FMissingDescriptions.clear();
  if (FData == nullptr) return false;
  // The image replaces the whole configuration when it is read, and changes nothing otherwise:
  // the edits are given up only then.
  LastFormat = FBin.get();
  TSearchFoldersOfRead folders(*FData, FLoadChangedData);
  const bool result = FBin->ReadImage(Words, Count);
  if (!result) {
    TakeErrorOf(*FBin);
    return false;
  }
  FLoadChangedData = true;
  TakeLinuxDefaultsAfterRead(*FData);
  FMissingDescriptions = FData->LoadUsed61850Models();
  for (const std::string& file : FMissingDescriptions) {
    ReportWarning(fmt::format(cDescriptionMissingFmt, file));
  }
  FData->ClearModified();
  return true;
}

bool TConfLoaderSaver::SaveToImage(std::vector<uint16_t>& Words, bool DeviceWords,
                                   int SetupVersion) {
  if (FData == nullptr) return false;
  FData->SaveHistory().FileKind = cFileKindBIN;
  FData->SaveHistory().AddCurrentSave();
  return FBin->WriteImage(Words, DeviceWords, SetupVersion);
}

bool TConfLoaderSaver::WriteBINForUpload() {
  if (FData == nullptr) return false;
  FData->SaveHistory().FileKind = cFileKindBIN;
  FData->SaveHistory().AddCurrentSave();
  return FBin->WriteUploadFile();
}

bool TConfLoaderSaver::WriteTarXzForUpload() {
  if (FData == nullptr) return false;
  FData->SaveHistory().FileKind = cFileKindTarXz;
  FData->SaveHistory().AddCurrentSave();
  return FTarXz->WriteUploadArchive();
}

// ---------------------------------------------------------------------------------------------
// TKXSetupDataFile

TKXSetupDataFile::TKXSetupDataFile() : FLoader(std::make_unique<TConfLoaderSaver>()) {
  FLoader->SetData(this);
}

TKXSetupDataFile::~TKXSetupDataFile() {
  FLoader.reset();
}

TCSVFileFormat& TKXSetupDataFile::GetCSVFormat() {
  return FLoader->CsvFormat();
}

}  // namespace qor
