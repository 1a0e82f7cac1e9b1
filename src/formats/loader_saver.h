#pragma once

// The single entry through which configurations are loaded and saved: one object of every file
// format, bound to one configuration; the format of a file is chosen by its first bytes, else by
// its name; loads and saves are finished with what belongs to no single format.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/file_format.h"
#include "foundation/constants.h"
#include "foundation/read_error.h"
#include "model/setup_data.h"

namespace qor {

class TBINFileFormat;
class TCSVFileFormat;
class TCSVSTFileFormat;
class TCSVSorvoKFileFormat;
class TDravikXMLFileFormat;
class TTarXzFileFormat;

inline constexpr const char* cXmlAloneRefusedMsg =
    "An XML file holds the document written for the device and is read back only together with "
    "its CSV file or BIN image; open the CSV, BIN or tar.xz file instead: ";
inline constexpr const char* cDescriptionMissingFmt =
    "The IEC 61850 description {} that devices name was not found or not read: they stay unlinked "
    "until it is "
    "loaded again";
inline constexpr const char* cUnknownFileKindMsg =
    "The program reads files whose names end in .csv, .bin, .tar.xz or .xml (in lower case), "
    "and point lists by their first line; this file is none of them";

// Keeps the error of the last open or load (LastError): why the file was refused, else the first
// problem its format reported; LastErrorReported says whether the format sent it through its
// message or error event.
class TConfLoaderSaver : public TReadErrorKeeper {
 public:
  TConfLoaderSaver();
  ~TConfLoaderSaver();
  TConfLoaderSaver(const TConfLoaderSaver&) = delete;
  TConfLoaderSaver& operator=(const TConfLoaderSaver&) = delete;

  // Binds the configuration (not owned) to the loader and every format.
  void SetData(TKXSetupData* Configuration);
  TKXSetupData* GetData() const { return FData; }
  void SetXMLParser(TXMLParserType Backend);
  // The message event of the CSV, point-list and tar.xz formats and of the loader itself.
  void SetOnMessage(const TFileFormatMessageEvent& Handler);

  // Content first (point-list header in the first 256 bytes), then the name. Raises
  // EReadError when the file cannot be opened.
  int DetectKind(const std::string& FileName);
  int SniffContent(const std::string& FileName, int Kind);
  // 1 ".csv", 2 ".bin", 3 ".tar.xz", 6 ".xml", each also with ".tmp" after it; exact letter
  // case; else 4.
  static int KindFromExtension(const std::string& FileName);
  TFileFormat* GetFormat(int Kind);

  bool ReadOrderCode(const std::string& FileName, std::string& OrderCode, int& Kind);
  bool OpenFile(const std::string& FileName, const std::string& DefaultOrderCode);
  bool LoadFromFile(const std::string& FileName);
  bool LoadFromFileAs(const std::string& FileName, int& Kind);
  bool SaveToFile(const std::string& FileName, int& Kind);
  // Replaces the configuration by the image read from a device: all of it when the image reads,
  // nothing when it does not.
  bool LoadFromImage(const uint16_t* Words, size_t Count);
  bool SaveToImage(std::vector<uint16_t>& Words, bool DeviceWords, int SetupVersion);
  bool WriteBINForUpload();
  bool WriteTarXzForUpload();

  TFileFormat* LastFormat = nullptr;
  // After a load: whether it changed the configuration. A refused file (no file information,
  // an XML alone, a BIN image that did not read whole, a snapshot that did not unpack) leaves
  // it as it was.
  bool LastLoadChangedData() const { return FLoadChangedData; }
  // Whether the last load was an import merged into the configuration (a point list), which
  // leaves it modified under the name it had, rather than a file that replaced it.
  bool LastLoadWasImport() const {
    return LastFormat != nullptr && LastFormat->GetKind() == cFileKindPointList;
  }
  // The IEC 61850 files that devices name and the last load did not find or read, each said in
  // a warning (cDescriptionMissingFmt).
  const std::vector<std::string>& MissingDescriptions() const { return FMissingDescriptions; }

  TDravikXMLFileFormat& XmlFormat() { return *FXml; }
  TCSVFileFormat& CsvFormat() { return *FCsv; }
  TBINFileFormat& BinFormat() { return *FBin; }
  TTarXzFileFormat& TarXzFormat() { return *FTarXz; }
  TCSVSorvoKFileFormat& PointListFormat() { return *FPointList; }
  TCSVSTFileFormat& SignalTableFormat() { return *FSignalTable; }

 private:
  void Report(const std::string& Text);
  void ReportWarning(const std::string& Text);
  // The error of a format that refused the file (the base format: a file of no known kind).
  void TakeErrorOf(const TFileFormat& Format);

  std::unique_ptr<TDravikXMLFileFormat> FXml;
  std::unique_ptr<TCSVFileFormat> FCsv;
  std::unique_ptr<TBINFileFormat> FBin;
  std::unique_ptr<TTarXzFileFormat> FTarXz;
  std::unique_ptr<TFileFormat> FBase;
  TKXSetupData* FData = nullptr;
  std::unique_ptr<TCSVSorvoKFileFormat> FPointList;
  std::unique_ptr<TCSVSTFileFormat> FSignalTable;
  TXMLParserType FXMLParser = xml_msdom;
  TFileFormatMessageEvent FOnMessage;
  bool FLoadChangedData = false;
  std::vector<std::string> FMissingDescriptions;
};

// A configuration with its own loader/saver.
class TKXSetupDataFile : public TKXSetupData {
 public:
  TKXSetupDataFile();
  ~TKXSetupDataFile() override;

  TConfLoaderSaver& Loader() { return *FLoader; }
  TCSVFileFormat& GetCSVFormat();

 private:
  std::unique_ptr<TConfLoaderSaver> FLoader;
};

}  // namespace qor
