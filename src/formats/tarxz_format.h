#pragma once

// The tar.xz device snapshot: the configuration as the device's own file tree (CSV, XML and BIN
// image, the program info and conf files, the 61850 descriptions with their caches, the PLC
// project and every generated Linux file, with an MD5 list), packed by the archiver.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/archive.h"
#include "formats/file_format.h"

namespace qor {

class TBINFormat;
class TCSVFormat;
class TDravikXMLFileFormat;
class TLinuxConf;
class TLinuxConfFile;
class TLinuxConf_WebServerFiles;

class TTarXzFormat : public TFileFormat {
 public:
  using TLines = std::vector<std::string>;
  static constexpr int kModeCSVAndXML = 1;
  static constexpr int kModeBINOnly = 2;
  // The lowest CSV version a snapshot carries; older setup.csv texts are not read from one.
  static constexpr int kMinimumCSVVersion = 37;

  TTarXzFormat();
  ~TTarXzFormat() override;

  // 1 or 2; other values change nothing.
  void SetMode(int Mode);
  int GetMode() const { return FMode; }
  // The formats of the owner (not owned).
  void SetFormats(TCSVFormat* Csv, TBINFormat* Bin, TDravikXMLFileFormat* Xml);

  // Below the process's private work folder, with a trailing "/"; empty without one.
  std::string GetPackFolder() const;
  std::string GetUnpackFolder() const;

  // Device path = local path of every file written by the last WriteFolder, in writing order.
  const std::vector<std::pair<std::string, std::string>>& WrittenFiles() const {
    return FWrittenFiles;
  }
  // Relative device paths a read found and missed; the first line is the time of the read.
  const TLines& FoundFiles() const { return FFoundList; }
  const TLines& MissingFiles() const { return FMissingList; }

  // Empties the pack folder and writes the tree into it.
  bool WriteFolder();
  // WriteFolder between the before-save and after-save events.
  bool SaveFolder();
  // Reads the unpack folder into the configuration, between the load events.
  bool LoadFromFolder();
  // After a read: whether it changed the configuration (a snapshot without a readable
  // configuration changes nothing).
  bool ReadChangedData() const { return FChangedData; }
  // The product of the unpacked tree into the file product settings.
  bool ProbeFolder();
  void UpdatePortAddressesFromLinux();

  // "<md5>  ..<device path>" lines of the written files.
  TLines BuildMD5List() const;

  // How large a configuration text of the snapshot (setup.csv, setup.xml) a read takes: as
  // large as a configuration file. Tests lower them.
  struct TTextBounds {
    std::uint64_t Bytes = 0;
    size_t Lines = 0;
  };
  TTextBounds CsvBounds;
  TTextBounds XmlBounds;

 protected:
  // The text of the configuration's CSV or XML file, read or written, goes once it is used: it
  // takes as much as the file, for as long as the configuration stays open.
  static void ReleaseText(TLinuxConfFile& File);
  bool ReadFolder();
  // Fresh, private folder below the work folder; false when it cannot be made.
  bool MakeFreshFolder(const std::string& Folder);
  // A failed write, through the message event.
  void Report(const std::string& Text);
  // A read's error, kept and sent through the message event; Ends: the read stops with it.
  void ReportRead(TReadError Error, bool Ends);

  TCSVFormat* FCsv = nullptr;
  TBINFormat* FBin = nullptr;
  TDravikXMLFileFormat* FXml = nullptr;
  std::vector<std::pair<std::string, std::string>> FWrittenFiles;
  TLines FFoundList;
  TLines FMissingList;
  int FMode = kModeBINOnly;
  bool FChangedData = false;
  std::unique_ptr<TLinuxConfFile> FMD5File;
  std::unique_ptr<TLinuxConfFile> FCSVFile;
  std::unique_ptr<TLinuxConfFile> FXMLFile;

 private:
  bool SaveLinuxFile(const TLinuxConfFile& File);
  void SavePageSet(TLinuxConf_WebServerFiles& Set);
  bool LoadLinuxFile(TLinuxConfFile& File);
  void ApplyTextBounds();
  void Enter(const std::string& DevicePath, const std::string& LocalPath);
  bool ReadConfigurationFiles(bool& BinRead, bool& CsvRead, bool& XmlRead);
  void ReadProductFromConf(bool BinRead, bool CsvRead, bool XmlRead);
  void ReadPlcProject();
  void LoadDescriptions();
  void LoadLinuxFiles(TLinuxConf& Linux);
  // Names every member the writer always writes, and every one its MD5 list names, that the
  // unpacked snapshot lacks.
  void ReportMissingMembers();
  void Write61850Files();
  void ResetLists();
};

// The device files of the Linux settings that a snapshot writes, each by its device path with its
// text, but the program's own info and conf files, which a save writes anew; a web page set by its
// folder ("/var/www-80/"), without a text.
std::vector<std::pair<std::string, std::string>> SnapshotLinuxFiles(TLinuxConf& Linux);

// Adds the archiver.
class TTarXzFileFormat : public TTarXzFormat {
 public:
  static constexpr const char* kUploadArchiveName = "setup.tar.xz";

  bool LoadFromFile(const std::string& FileName) override;
  bool ReadFileInfo(const std::string& FileName) override;
  bool SaveToFile(const std::string& FileName) override;
  // The work folder's "setup.tar.xz"; empty without a work folder.
  std::string GetUploadArchiveName() const;
  bool WriteUploadArchive();

  // Limits of an unpack; tests lower them.
  TArchiveLimits Limits;
  // Empty, or why the last pack or unpack failed.
  const std::string& GetArchiveError() const { return FArchiveError.Message; }

  bool Pack(const std::string& ArchiveName);
  bool Unpack(const std::string& ArchiveName);

 private:
  // False, with the reason reported, when the read of the packed snapshot would refuse what the
  // pack folder holds.
  bool CheckReadBack();
  // Unpacks the archive and reads the unpack folder with Read; an unpack or a read that fails
  // is reported as the read's error.
  bool ReadUnpacked(const std::string& FileName, bool (TTarXzFormat::*Read)());

  TReadError FArchiveError;
};

}  // namespace qor
