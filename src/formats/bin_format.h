#pragma once

// The BIN device image (file kind 2, "kxSetup.bin"): the configuration as the gateways' runtime
// takes it, one array of 16-bit little-endian words with a 32-word header, binary blocks, a
// bzip2 text part (comments, formula texts, marked CSV and XML sections) and a check word. The
// words and blocks are in bin_image.h, the fields of the records in bin_layout.h; building,
// reading and the text part are here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bin_image.h"
#include "formats/file_format.h"
#include "foundation/read_error.h"
#include "model/general_settings.h"

namespace qor {

class TCSVFormat;
class TDravikXMLFileFormat;
class Objekt;

// ---------------------------------------------------------------------------------------------
// Messages of the error event (message, caption); fmt patterns where they take values.

inline constexpr std::string_view cBINCrcFailedMsg =
    "CRC check failed on read configuration. Try reading again";
inline constexpr std::string_view cBINCrcFailedCaption = "CRC failed";
inline constexpr std::string_view cBINUnpackErrorMsg =
    "Comments and Formulas were corrupted, unpacking failed. Try loading backup configuration "
    "file into Setup software and ReWrite it to KX device";
inline constexpr std::string_view cBINUnpackErrorCaption = "UnPack Error";
inline constexpr std::string_view cBINFormulaErrorCaptionFmt = "Formula No. {} Error.";
inline constexpr std::string_view cBINFormulaOthersFmt = "{}\r\nAnd {} other errorneus formula(s).";
inline constexpr std::string_view cBINFormulaAddressMsg =
    "Formula contains object adresses that don't exist.";
inline constexpr std::string_view cBINSizeExceedsMsg =
    "Overall Setup size exceeds device's memory size. Try reducing Objects, Formulas or Devices "
    "and try again.";
inline constexpr std::string_view cBINErrorCaption = "Error.";
// The product an image without an XML part is read as, where nothing else names one.
inline constexpr std::string_view cBINProductWithoutXmlPart = "KXD";
inline constexpr std::string_view cBINCommentsErasedFmt =
    "Due to the memory limitations, {} Comments were erased to fit the setup into the KXD device";
inline constexpr std::string_view cBINCommentsErasedCaption = "Some Comments Erased";
// Our own: what the image's fields cannot hold is refused, never written cut.
inline constexpr std::string_view cBINTooManyFmt =
    "The configuration has {} {}, but a device image holds at most {}. Nothing was written.";
// Our own: an image that the reader would refuse is not written.
inline constexpr std::string_view cBINTooLargeFmt =
    "The configuration image would have {} bytes, but an image is read only up to {}. Nothing "
    "was written.";
// Our own: texts beyond what a reader unpacks for the image's counts.
inline constexpr std::string_view cBINTextTooLargeFmt =
    "The texts of the configuration (comments, formulas, the PLC project and the XML part) take "
    "{} bytes, but a device image with its numbers of ports, devices and objects holds at most "
    "{}. Nothing was written.";
// Our own: a file or image that is not what it should be.
inline constexpr std::string_view cBINDamagedFmt =
    "The configuration image is damaged: {}. The configuration was not changed.";
inline constexpr std::string_view cBINReadErrorCaption = "Read Error";
inline constexpr std::string_view cBINWriteErrorCaption = "Write Error";
inline constexpr std::string_view cBINXmlPartFmt =
    "The XML part of the configuration image was not read: {}";
inline constexpr std::string_view cBINXmlPartCaption = "XML Error";

// ---------------------------------------------------------------------------------------------
// The header words the general settings keep for writing them back and for the status view.

// SpareWord: the device records word (w24) in the low 16 bits, the IP-present flag (the general
// settings' address-configured flag) in bit 16.
inline constexpr uint32_t cBINIpPresentBit = TGeneralConf::kIpConfiguredBit;
// The newest firmware that takes only three QJ modules.
inline constexpr int cBINLastThreeModuleFirmware = 316;
// ImageHeaderWords: w0 (the image's size in words) and w31 (the device's first error code).
inline constexpr int cBINSizeWord = 0;
inline constexpr int cBINFirstErrorWord = 1;
// ImageHeaderExtraWords.
inline constexpr int cBINProtocolMaskUpWord = 0;    // w10
inline constexpr int cBINProtocolMaskDownWord = 1;  // w11
inline constexpr int cBINDigitalDepthWord = 2;      // w16
inline constexpr int cBINAnalogDepthWord = 3;       // w17
inline constexpr int cBINCounterDepthWord = 4;      // w18
inline constexpr int cBINPortCountWord = 5;         // w23 (ports, and TCP ports with NF1000)
inline constexpr int cBINMemberCountWord = TGeneralConf::kFormulaCounterWord;  // w26
inline constexpr int cBINObjectCountWord = 7;                                  // w25
// ImageHeaderBytes: the lowest and the highest setup version the device supports (w8).
inline constexpr int cBINMinSetupByte = 0;
inline constexpr int cBINMaxSetupByte = 1;

bool GetBINIpPresent(const TGeneralConf& Settings);
void SetBINIpPresent(TGeneralConf& Settings, bool Present);
uint16_t GetBINDeviceRecordCount(const TGeneralConf& Settings);

// ---------------------------------------------------------------------------------------------
// The format

class TBINFormat : public TFileFormat {
 public:
  using TWords = std::vector<uint16_t>;
  using TLines = std::vector<std::string>;
  // Result starts at 0; the editor shows each call as a message box.
  using TErrorEvent = std::function<void(TBINFormat* Sender, const std::string& Message,
                                         int& Result, const std::string& Caption)>;

  TBINFormat();
  ~TBINFormat() override;

  void SetSetupData(TKXSetupData* Setup) override;

  // BeforeSave, BuildImage when a configuration is bound, AfterSave (also on failure).
  bool WriteImage(TWords& Words, bool DeviceWords, int SetupVersion,
                  std::string* XmlText = nullptr);
  // The image as a file: SetupVersion 1 or below becomes 3; the supported setup versions become
  // 1 and SetupVersion; generation 6 without a firmware version gets 1171. XmlText, when given,
  // receives the XML text built for the image (empty when the product's image holds none), so
  // that a caller that needs the same text need not build the document again.
  bool SaveImageFile(const std::string& FileName, int SetupVersion, bool DeviceWords,
                     std::string* XmlText = nullptr);
  // Reads into the bound configuration, which must be cleared before: the image is read into a
  // scratch configuration that replaces the bound one's content only when it could be read, so
  // that a bad image changes nothing.
  bool ReadImage(const uint16_t* Words, size_t Count);
  // A file of at most cBINMaxReadBytes, read as above; a file that cannot be read changes
  // nothing.
  bool LoadWordFile(const std::string& FileName);
  // Only the header into the general settings and the product named by the XML part.
  bool ReadImageInfo(const uint16_t* Words, size_t Count);
  // Whether the image last read by ReadImageInfo had an XML part. Every product writes one but
  // those of product type 0, so an image without one is theirs (cBINProductWithoutXmlPart).
  bool InfoHadXmlPart() const { return FInfoHadXmlPart; }

  // Builds the image of the bound configuration (the special ports already entered); XmlText as
  // for SaveImageFile.
  bool BuildImage(TWords& Words, bool DeviceWords, int SetupVersion,
                  std::string* XmlText = nullptr);
  // Reads the image into the bound configuration as it is; XmlLines gets the XML section. A
  // failure may leave it half read: ReadImage is the safe way in.
  bool ParseImage(const uint16_t* Words, size_t Count, TLines& XmlLines);
  bool ParseImageInfo(const uint16_t* Words, size_t Count, TLines& XmlLines);
  // Over every word but the last.
  static uint16_t GetCheckWord(const uint16_t* Words, size_t Count);

  // The I/O-module section of the CSV format with ";" as separator; none for the KXP2 variants.
  TLines GetIOModuleCsv();
  void ReadIOModuleCsv(const TLines& Lines);
  // "kxport <index> ifname <name>" lines.
  void ApplyInterfaceLines(const TLines& Lines);
  void ApplyXmlLines(const TLines& Lines);

  void SetOnError(TErrorEvent Handler) { FOnError = std::move(Handler); }
  // One line per block and record of the last image built.
  const TLines& WordMap() const { return FWordMap; }
  bool IsKXPIOPresent() const { return FKXPIOPresent; }
  bool IsQJBlockPresent() const { return FQJBlockPresent; }
  uint16_t GetCalculatedCRC() const { return FCalculatedCRC; }
  uint16_t GetIndicatedCRC() const { return FIndicatedCRC; }
  // The filter buffer: the base-object area, then four module records.
  const std::vector<uint16_t>& QJFilterBuffer() const { return FQJFilters; }
  TDravikXMLFileFormat& XmlFormat() { return *FXml; }
  TCSVFormat& CsvFormat() { return *FCsv; }

  // Set by the editor while it saves a file: a formula that does not compile is written as 0.
  bool ZeroFormulaOnError = false;
  // While set, formulas about to be written as 0 are put to it (the report's text and caption)
  // in place of the report: false ends the write. The editor sets it while the user saves.
  std::function<bool(const std::string& Text, const std::string& Caption)> ConfirmZeroFormulas;

 protected:
  // Fires the error event; answers the handler's result.
  int ReportError(std::string_view Message, std::string_view Caption);
  // Keeps a read's error (Ends: the read stops with it) and fires the error event with it.
  void ReportImageError(TReadError Error, bool Ends, std::string_view Caption);
  void AfterRead();

 private:
  struct TBuild;
  struct TParse;
  friend struct TBuild;
  friend struct TParse;

  void BindSubFormats(TKXSetupData* Setup);
  bool CountBinaryWords(TBuild& B);
  bool PackTextPart(TBuild& B, std::string& Packed, std::string* XmlText);
  bool PrepareFormulas(TBuild& B);
  void PackQJFilters(int Modules);
  void UnpackQJFilters(int Modules);
  void CollectTextLines(TBuild& B, TLines& Lines, std::string* XmlText);
  bool CompressTextLines(TBuild& B, TLines& Lines, std::string& Packed);
  // Writing walks the layout's tables block by block.
  void WriteImageWords(TBuild& B, TWords& Words, const std::string& Packed);
  void MapBlock(TBuild& B, std::string_view Name);
  void MapObject(TBuild& B, Objekt& O, std::string_view Name);
  void PutQJFilterBlock(TBuild& B);
  void PutDeviceBlocks(TBuild& B);
  void PutObjectBlocks(TBuild& B);
  void PutFormulaBlocks(TBuild& B);
  void PutTail(TBuild& B, const std::string& Packed);
  // Reading walks the same tables.
  bool ReadImageWords(const uint16_t* Words, size_t Count, bool InfoOnly, TLines& XmlLines);
  bool CheckImage(TParse& P, size_t Count);
  void ReadHeader(TParse& P, bool InfoOnly);
  void ReadFilterBlocks(TParse& P);
  void ReadPortsAndDevices(TParse& P);
  void ReadObjects(TParse& P);
  void ReadQJObjects(TParse& P);
  void ReadFormulas(TParse& P);
  void ReadReferences(TParse& P);
  void ReadTextLines(TParse& P, bool InfoOnly);
  void ReadSections(TParse& P, TLines& XmlLines);
  void ApplySections(TParse& P);

  std::vector<uint16_t> FQJFilters;
  std::unique_ptr<TDravikXMLFileFormat> FXml;
  std::unique_ptr<TCSVFormat> FCsv;
  TLines FWordMap;
  bool FKXPIOPresent = false;
  bool FQJBlockPresent = false;
  bool FInfoHadXmlPart = false;
  uint16_t FCalculatedCRC = 0;
  uint16_t FIndicatedCRC = 0;
  TErrorEvent FOnError;
};

// Adds the file operations.
class TBINFileFormat : public TBINFormat {
 public:
  static constexpr std::string_view kUploadFileName = "kxSetup.bin";

  bool SaveToFile(const std::string& FileName) override;
  bool LoadFromFile(const std::string& FileName) override;
  bool ReadFileInfo(const std::string& FileName) override;
  // The work folder's "kxSetup.bin"; empty when the work folder cannot be made.
  std::string GetUploadFileName() const;
  bool WriteUploadFile();
};

}  // namespace qor
