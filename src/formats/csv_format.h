#pragma once

// The CSV configuration format: one header line, then sections, each a "#" line naming it, a "#"
// line of column captions and one data line per record. The format's operations make a reader
// (csv_reader.h) or a writer (csv_writer.h) that holds the state of its pass; the format keeps
// what it is (separators, version to write, section tables) and what the last header line said.
// The cell rules, messages and file operations here are shared by both. Texts are Windows-1252
// bytes and pass through unchanged.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_format.h"
#include "formats/float_text.h"
#include "foundation/file_io.h"

namespace qor {

class Objekt;
class Port;

// ---------------------------------------------------------------------------------------------
// Versions

// The version the writer produces.
inline constexpr int cCSVVersion = 45;
// The lowest version a downgraded write may choose.
inline constexpr int cCSVLowestDowngradeVersion = 33;
// From this version on, sections with an "applies" condition are left out when it fails.
inline constexpr int cCSVConditionalSectionsVersion = 40;
// From this version on, forbidden ports are written as range text instead of a number.
inline constexpr int cCSVForbiddenPortsTextVersion = 35;

// ---------------------------------------------------------------------------------------------
// Limits, far above the largest real configuration (a million objects take about 100 MB), so
// that a broken or hostile file is refused before it takes the machine's memory.

inline constexpr std::uint64_t cCSVMaxFileSize = 256u << 20;
inline constexpr size_t cCSVMaxLineCount = 8u << 20;
inline constexpr size_t cCSVMaxLineLength = 1u << 20;
inline constexpr size_t cCSVMaxCellLength = 64u << 10;
// The characters of a port's, device's or object's comment the reader takes.
inline constexpr size_t cCSVCommentLimit = 100;

// ---------------------------------------------------------------------------------------------
// Message texts (codes cFormatMsgError ... cFormatMsgReadStart of file_format.h)

inline constexpr std::string_view cCSVMissingNumber = "Missing Number";
inline constexpr std::string_view cCSVIllegalNumber = "Illegal Number";
inline constexpr std::string_view cCSVMissingFloat = "Missing Floating Point Value";
inline constexpr std::string_view cCSVIllegalFloat = "Illegal Floating Point Value";
inline constexpr std::string_view cCSVMissingString = "Missing String";
inline constexpr std::string_view cCSVMissingBoolean = "Missing Boolean";
// fmt patterns.
inline constexpr std::string_view cCSVFieldErrorFmt = "{} on line {} at position {}: {}";
inline constexpr std::string_view cCSVNoSeparatorsMsg =
    "Unable to aquire separators from conf file, operation aborted-2-";
inline constexpr std::string_view cCSVNoDecimalSeparatorMsg =
    "Unable to aquire decimal separator from conf file, operation aborted-1-";
inline constexpr std::string_view cCSVInvalidVersionFmt = "Invalid csv version: {}";
inline constexpr std::string_view cCSVNewerVersionMsg =
    "Configuration is saved with newer Qor, might not open correctly!";
inline constexpr std::string_view cCSVNewerVersionCaption = "Warning";
// Our own: why a read ends when that question is declined (it sends no message).
inline constexpr std::string_view cCSVNewerVersionDeclinedMsg =
    "The file is saved with a newer Qor, and reading it was cancelled";
inline constexpr std::string_view cCSVSectionNotParsedFmt =
    "Section from row {} not parsed (not needed)";
inline constexpr std::string_view cCSVUnknownSectionFmt = "Unknown section starting from row {}";
inline constexpr std::string_view cCSVUnknownLinesFmt = "{} unknown lines not read";
inline constexpr std::string_view cCSVPortsOverLimitFmt = "{} ports not read (over {} limit)";
inline constexpr std::string_view cCSVDevicesOverLimitFmt = "{} devices not read (over {} limit)";
inline constexpr std::string_view cCSVObjectsOverLimitFmt = "{} objects not read (over limit)";
inline constexpr std::string_view cCSVFormulasOverLimitFmt = "{} formulas not read (over {} limit)";
inline constexpr std::string_view cCSVLinesNotParsedFmt = "{} lines not parsed";
// Our own: the last devices a file declares without object rows (every device has its status
// object) in a file that ends with its objects.
inline constexpr std::string_view cCSVDevicesWithoutObjectsFmt =
    "{} {} {} no objects, not even the status object, of the {} devices the file declares: the "
    "file was cut after line {}";
// Our own: what a file lacks of what its writer always writes; each names the file as cut.
// ("the section"/"the sections", the quoted section lines, "is"/"are", the kind of file, its
// version.)
inline constexpr std::string_view cCSVSectionsMissingFmt =
    "The file is not whole: {} {} {} missing, which every {} of version {} holds";
// The section line quoted and its line number.
inline constexpr std::string_view cCSVSectionWithoutRowsFmt =
    "The file is not whole: its section \"{}\" on line {} has no row, which the writer always "
    "writes with it";
inline constexpr std::string_view cCSVEndsWithSectionLineFmt =
    "The file is not whole: it ends with the section line \"{}\" on line {}, which the writer "
    "always follows with the lines of its section";
// Our own: a file with nothing of a configuration after its header line.
inline constexpr std::string_view cCSVNoSectionMsg =
    "No section of a configuration follows the header line: the file holds no configuration";
// Our own: a device line that was not read takes its objects with it ("object" or "{n}
// objects", "is"/"are", device number from 1, the device's line).
inline constexpr std::string_view cCSVRefusedDeviceObjectsFmt =
    "The {} of device {} {} not read either: its line {} was not read";
// Our own, worded as the point list words them (line from 1).
inline constexpr std::string_view cCSVCommentCutFmt =
    "Line {}: comment of {} characters cut to its first {}";
inline constexpr std::string_view cCSVNegativeAddressUpFmt =
    "Line {}: upward address {} is negative; 0 taken";
// Our own: an import of another product's file would overwrite ports and devices by another
// product's rules (the file's product, the configuration's).
inline constexpr std::string_view cCSVImportOtherProductFmt =
    "The file is a {} configuration and this configuration a {} one: only a file of the same "
    "product is imported";
// With the device and object numbers, both from 1.
inline constexpr std::string_view cCSVInvertOutOfRangeFmt =
    "Device {} Object {} InvertResult parameter out of range, please check it.";
// Our own: a line or cell beyond the limits is reported and left out (line from 1).
inline constexpr std::string_view cCSVLineTooLongFmt =
    "Line {} is longer than {} characters; it is not read";
inline constexpr std::string_view cCSVCellTooLongFmt =
    "Cell {} on line {} is longer than {} characters; the line is not read";
// Our own: a write with equal (or unusable) separators would not read back.
inline constexpr std::string_view cCSVSeparatorClashFmt =
    "The CSV field separator \"{}\" cannot be used with the decimal separator \"{}\"; choose "
    "other separators in the options before saving.";

// ---------------------------------------------------------------------------------------------
// Cell rules

// The cell as written: in double quotes with inner quotes doubled when it holds the separator or
// a double quote, else unchanged.
std::string CSVQuoteCell(std::string_view Cell, char Separator);
// The cells quoted and joined by the separator.
std::string CSVJoinCells(const std::vector<std::string>& Cells, char Separator);
// Strict splitting: only the separator splits; a cell that begins with a double quote runs to the
// matching closing quote (a doubled quote stands for one); a separator at the very end gives a
// last empty cell; an empty line has no cells.
std::vector<std::string> CSVSplitCells(std::string_view Line, char Separator);
// The same into Cells, whose strings are reused: a reader splits every line of a large file.
void CSVSplitCellsInto(std::string_view Line, char Separator, std::vector<std::string>& Cells);
// The same as views: into Line for plain cells, into Unquoted (which it fills) for quoted ones.
// The views hold while Line and Unquoted are left alone.
void CSVSplitCellViews(std::string_view Line, char Separator, std::vector<std::string_view>& Cells,
                       std::string& Unquoted);
// The same for the lines the writer makes, whose every cell begins with a Mark (an apostrophe,
// so that spreadsheets keep it as text): one Mark at the start of each cell, inside its quotes
// where it has them, is left out; any other Mark is the cell's text. Mark is not Separator.
void CSVSplitMarkedCellViews(std::string_view Line, char Separator, char Mark,
                             std::vector<std::string_view>& Cells, std::string& Unquoted);
// Every CR and LF becomes a blank, so that a text never breaks its line.
std::string CSVSingleLine(std::string_view Text);
// A line of nothing but ";" and "," characters (or nothing) carries no record; apostrophes, which
// mark text cells, do not count.
bool CSVIsEmptyLine(std::string_view Line);

// The separators the Options default names for this system: decimal "." and list "," (";" where
// the decimal separator is ","). Never the process locale and never the user's ini file.
char CSVSystemDecimalSeparator();
char CSVSystemListSeparator();

// Lines of a file as the format takes them (CR LF, CR or LF end a line); raises EReadError, also
// for a file that is no regular file or is beyond the size or line-count limit.
std::vector<std::string> LoadCSVLines(const std::string& FileName);

// A file's text read in one piece with its lines as views into it, as LoadCSVLines takes them
// and with its errors; a reader of a large file copies nothing per line. It stays where it was
// made, so that the views stay valid.
class TCSVFileText {
 public:
  // HeadOnly reads no more than the first line and what follows it in the same read.
  explicit TCSVFileText(const std::string& FileName, bool HeadOnly = false);
  TCSVFileText(const TCSVFileText&) = delete;
  TCSVFileText& operator=(const TCSVFileText&) = delete;

  const std::vector<std::string_view>& Lines() const { return FLines; }

 private:
  TFileBytes FText;
  std::vector<std::string_view> FLines;
};
// Each line followed by CR LF, through a temporary file renamed into place (a file already there
// keeps its permissions); raises EWriteError.
void SaveCSVLines(const std::string& FileName, const std::vector<std::string>& Lines);

// ---------------------------------------------------------------------------------------------
// The format

// What a header line says besides its separators and product.
struct TCSVFileHeader {
  int Version = 0;
  std::string Date;
  std::string ProgramVersion;
};

class TCSVFormat : public TFileFormat {
 public:
  using TLines = std::vector<std::string>;
  // Lines that live elsewhere (a file's text, a built-in resource).
  using TLineViews = std::vector<std::string_view>;
  // Local time of the header's "Date:" cell; tests give a fixed one.
  using TNowSource = std::function<std::tm()>;

  TCSVFormat();
  ~TCSVFormat() override;

  // ---- writing (csv_writer.cpp): each makes a TCSVWriter (csv_writer.h) for the write

  // The configuration's text at the version to write; with MinimumVersion above 0 at the lowest
  // version from there that still holds it. False (and message 101) when the separators cannot
  // be used together; the lines are then left empty.
  bool WriteToLines(TLines& Lines, bool ShortFilterText, int MinimumVersion);
  // The file handed to the external formula editor: separators ";" and "." and the formula
  // section even without formula objects; the separators are restored afterwards.
  bool WriteForFormulaTool(TLines& Lines);
  // A port template: Kind 51 required port, 52 temporary port, any other ordinary port.
  bool WriteTemplate(TLines& Lines, int PortKind);
  // Appends the "#KXP IO" and "#KXP2 IO" sections (with their conditions) without apostrophes.
  void WriteKXPIOLines(TLines& Lines, char Separator);
  int GetDowngradeVersion(int MinimumVersion);
  bool IsSectionWritten(int StartingVersion, bool Applies) const;
  // Empty when the current separators can be written and read back, else the reason.
  std::string CheckSeparators() const;

  // ---- separators

  void SetFieldSeparator(char C);
  void SetDecimalSeparator(char C);
  void UseSystemSeparators();
  void RestoreSeparators();
  // The current pair only, the configured one stays: a header line read makes the file's
  // separators current, and the import gives the earlier ones back.
  void SetCurrentSeparators(char Field, char Decimal);
  void SelectSeparators(bool System);
  bool UsesSystemSeparators() const;
  // The decimal separator of the number settings (used for float cells).
  char GetDecimalChar() const { return FNumberDecimalSeparator; }
  char GetFieldSeparator() const { return FFieldSeparator; }
  char GetDecimalSeparator() const { return FDecimalSeparator; }
  char GetConfiguredFieldSeparator() const { return FConfFieldSeparator; }
  char GetConfiguredDecimalSeparator() const { return FConfDecimalSeparator; }

  // ---- built-in defaults (csv_format.cpp)

  // The resource name under resources/defaults/ for a product type.
  static std::string_view DefaultsResourceName(int ProductType);
  // The defaults of the bound configuration's product as lines; raises EReadError when the
  // program has no such resource.
  TLineViews LoadDefaultLines() const;
  // Reads the product's defaults and makes them the configuration's templates.
  void LoadDefaults();

  // ---- reading (csv_reader.cpp): each makes a TCSVReader (csv_reader.h) for the read

  // Each answers false when the header line could not be read or the read was abandoned.
  bool ReadFromLines(const TLines& Lines);
  bool ReadFromLines(const TLineViews& Lines);
  bool ImportFromLines(const TLines& Lines);
  bool ImportFromLines(const TLineViews& Lines);
  bool ReadFormulasFromLines(const TLines& Lines);
  bool ReadInfoFromLines(const TLines& Lines);
  bool ReadInfoFromLines(const TLineViews& Lines);
  void ReadKXPIOFromLines(const TLines& Lines, char Separator);
  // "dd/mm/yy hh:nn:ss" to "yyyy-mm-ddThh:nn:ss"; empty without a blank.
  static std::string HeaderDateToISO(std::string_view Date);

  // What the last header line read said; a reader fills it as it reads one.
  TCSVFileHeader& GetFileHeader() { return FFileHeader; }
  int GetFileVersion() const { return FFileHeader.Version; }
  const std::string& GetHeaderDate() const { return FFileHeader.Date; }
  const std::string& GetHeaderProgramVersion() const { return FFileHeader.ProgramVersion; }
  // What the read left out because the configuration holds no more.
  void SetLeftOut(const TLeftOut& LeftOut) { FLeftOut = LeftOut; }
  // Readers report through the message event.
  using TFileFormat::DoMessage;
  using TFileFormat::NoteMissingPart;
  using TFileFormat::ReportMissingPart;
  using TFileFormat::ReportReadError;

  // ---- writing options

  // 45; during a downgraded write the version it writes.
  int GetVersionToWrite() const { return FVersionToWrite; }
  // The version later writes produce; the developers' files of older versions.
  void SetVersionToWrite(int Version) { FVersionToWrite = Version; }
  // The header's "Version:" text; empty: the program's version from the settings.
  void SetProgramVersionText(std::string Text) { FProgramVersionText = std::move(Text); }
  const std::string& GetProgramVersionText() const { return FProgramVersionText; }
  void SetNowSource(TNowSource Source) { FNow = std::move(Source); }
  const TNowSource& GetNowSource() const { return FNow; }

 protected:
  // WriteToLines, for the formula editor's file with FormulaTool.
  bool WriteLines(TLines& Lines, bool ShortFilterText, int MinimumVersion, bool FormulaTool);

  // Section tables: (lower-case name, id) in the order they are tried.
  void FillSectionTables();

  char FNumberDecimalSeparator = '.';
  TCSVFileHeader FFileHeader;
  std::vector<std::pair<std::string, int>> FTopSections;
  std::vector<std::pair<std::string, int>> FSubSections;
  char FFieldSeparator = ',';
  char FDecimalSeparator = '.';
  char FConfFieldSeparator = ',';
  char FConfDecimalSeparator = '.';
  int FVersionToWrite = cCSVVersion;
  std::string FProgramVersionText;
  TNowSource FNow;
};

// Adds the file operations.
class TCSVFileFormat : public TCSVFormat {
 public:
  // Exactly "defaults.csv" loads the product's built-in defaults. False when the header line
  // could not be read (reported through the messages); raises EReadError when the file
  // cannot be read.
  bool LoadFromFile(const std::string& FileName) override;
  // False (message 101) when the separators clash; raises EWriteError when writing fails.
  bool SaveToFile(const std::string& FileName) override;
  bool ReadFileInfo(const std::string& FileName) override;
  bool ImportFromFile(const std::string& FileName);
  bool SaveTemplateToFile(const std::string& FileName, int PortKind);
};

}  // namespace qor
