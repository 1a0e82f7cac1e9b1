#pragma once

// Reading the CSV configuration file: one pass over the lines with a section state machine and
// one of four line dispatchers (full read, import, formula read, on-board I/O read). Problems are
// reported through the format's message event with their line and position, and reading goes
// on; only an unreadable header line, a file with no section after it and an import of another
// product's file stop it. A full read and an import name what the file lacks of what its writer
// always writes (a cut file). A reader holds the state of its passes (the bound lines, the
// current line and its cells, the section state, the counters); the format (csv_format.h) makes
// one for each read and keeps what outlives it: the separators, which a header line sets, and
// what the last header line said.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv_format.h"

namespace qor {

class Device;
class Objekt;
class ObjektQJ;
class TKXSetupData;

// What the reader makes of a CSV header line before it takes anything from it.
enum class TCSVHeaderStatus {
  Ok,
  NoLine,             // the file has no line at all
  TooShort,           // fewer than two characters: no decimal separator
  SameSeparators,     // field separator equal to the decimal separator
  NotAConfiguration,  // the line does not have the shape of a configuration header
};

// The shape of a header line: field separator, decimal separator, field separator again, then
// the version as a number (or nothing, in the oldest files).
TCSVHeaderStatus CheckCSVHeaderLine(const std::vector<std::string_view>& Lines);

// The cell of an IPv4 address: blanks removed, dotted decimal; empty when the text is no address
// (the limited-broadcast address included, which the conversion cannot tell from an error).
std::string CSVIPv4CellText(std::string_view Cell);

class TCSVReader {
 public:
  enum class TMode { Full, Import, Formulas, KXPIO };
  using TLineViews = TCSVFormat::TLineViews;

  // Reads into the configuration bound to Format, with Format's separators until a header line
  // gives the file's.
  explicit TCSVReader(TCSVFormat& Format, TMode Mode = TMode::Full);
  TCSVReader(const TCSVReader&) = delete;
  TCSVReader& operator=(const TCSVReader&) = delete;
  ~TCSVReader();

  // ---- passes; the lines are left as they are

  // The read of a whole file's lines. False when the header line could not be read or the
  // newer-version question was declined.
  bool ParseLines(const TLineViews& Lines, TMode Mode);
  // The section loop from the first line with the given separator, without header, without
  // messages about lines that are not parsed and without the final report.
  void ParseKXPIOLines(const TLineViews& Lines, char Separator);
  // Only the header line of the lines.
  bool ReadInfo(const TLineViews& Lines);
  // Line 1 of the bound lines: separators (the format's current ones too), version, product,
  // date and program version (the format's file header).
  bool ReadHeader();
  // The next line of the bound lines, split into its cells; false after the last.
  bool NextLine();
  // The current line without its apostrophes.
  const std::string& CurrentLine();
  // A line that began with "#" in the file.
  void ReadSectionHeader();
  // One data line of the current top-level section, by the mode's dispatcher: one of the four
  // below, each of which may set the id to 99 (not parsed).
  void DispatchDataLine(int& SectionId);
  void ReadDataLine(int& SectionId);
  void ReadImportDataLine(int& SectionId);
  void ReadFormulaDataLine(int& SectionId);
  void ReadKXPIODataLine(int& SectionId);
  // After a read without "#History" rows: the header's product, date and program version as the
  // one history entry.
  void AddHistoryFromHeader();

  // Read between the load pair of events; the after-load step also runs when Read raises. With
  // RestoreSeparators the format's current separators are given back afterwards.
  static bool RunLoad(TCSVFormat& Format, bool RestoreSeparators,
                      const std::function<bool()>& Read);

  // ---- cell readers: each takes the next cell of the current line and advances, reporting
  // "Missing ..." or "Illegal ..." through FieldError and giving 0, empty or false.

  int32_t ReadInt();
  int32_t ReadIntDef(int32_t Default);
  uint16_t ReadWord();
  double ReadFloat();
  std::string ReadString();
  // The same without a copy: the view holds until the next line.
  std::string_view ReadText();
  std::string ReadIPAddress();
  bool ReadBoolean();
  // ReadWord's conversion and messages for a given text; does not advance.
  uint16_t TextToWord(std::string_view Text);
  // Error 101 with the line and position of the current cell; the cell readers give the kind
  // of a missing cell.
  void FieldError(std::string_view Text, TReadErrorKind Kind = TReadErrorKind::IllegalValue);

  // ---- messages: each fires the format's message event; errors and warnings are counted

  // The format keeps the first error of a pass (LastError), or the one that ends it.
  void ReportError(TReadError Error, bool Ends = false);
  // Every device a file declares has object rows, its status object at least: the last devices
  // without them in a file that ends with its objects are what a cut at a line boundary leaves.
  void ReportDevicesWithoutObjects();
  // The sections, rows and lines its writer always writes that the file lacks: it was cut.
  void ReportMissingParts();
  // The objects of each device whose line was not read, left out with it.
  void ReportRefusedDeviceObjects();
  // At the current line, in the cell taken last.
  void ReportError(TReadErrorKind Kind, std::string Text);
  void ReportWarning(const std::string& Text);
  void ReportInfo(const std::string& Text);
  int GetErrorCount() const { return FErrorCount; }
  int GetWarningCount() const { return FWarningCount; }
  // The current line, from 1; 0 before the first.
  int LineNumber() const { return FLines != nullptr && FLineIndex >= 0 ? FLineIndex + 1 : 0; }

  // ---- what the columns ask

  TKXSetupData* GetSetupData() const { return F.GetSetupData(); }
  int GetFileVersion() const { return F.GetFileVersion(); }
  TProductConfSettings& GetFileProductSettings() { return F.GetFileProductSettings(); }
  // The last "#" line that followed a section line without being one.
  const std::string& GetCaptionLine() const { return FCaptionLine; }
  // Texts of a device row applied after the whole row is read.
  struct TPendingRow {
    std::string LinkAddr;
    std::string ASDUAddr;
  };
  TPendingRow& PendingRow() { return FPendingRow; }
  // The device whose objects are being read, for messages and protocol rules.
  Device* GetRowDevice() const { return FRowDevice; }
  void SetRowDevice(Device* Dev) { FRowDevice = Dev; }

 private:
  void BindLines(const TLineViews& Lines);
  void UnbindLines();
  // Remembers which lines are section lines.
  void PrepareLines(const TLineViews& Lines);
  // The file's device line at the current line was refused: its objects go with it.
  void NoteRefusedDevice();
  void ResetSectionState();
  void RunSectionLoop(bool Report);
  void RunSectionLines(bool Report);
  void ReportLimits();
  void Message(int Code, const std::string& Text);
  // The column (from 1) where cell Cell of the current line begins, over the cells before it;
  // past the last cell where the line has fewer.
  int CellColumn(int Cell) const;

  bool DispatchFull(int& SectionId);
  bool DispatchImport(int& SectionId);
  void ReadQJFilterLine(int& SectionId);
  void ReadPortLine(int SectionId);
  void ReadImportPortLine();
  void ReadObjectLine();
  void ReadKXPIOLine();
  void ReadKXP2IOLine();
  // Enters the new objects of the lines read so far into the address counter, all at once.
  void FinishNewObjects();

  TCSVFormat& F;
  TMode FMode = TMode::Full;
  int FErrorCount = 0;
  int FWarningCount = 0;
  // The bound lines, the current line's index in them and their count.
  const TLineViews* FLines = nullptr;
  int FLineIndex = -1;
  int FLineCount = 0;
  // The current line's cells: views into the line, or into FUnquoted for quoted cells.
  std::vector<std::string_view> FCells;
  std::string FUnquoted;
  int FCellIndex = 0;
  // The current line as read (a view into the lines), and the same without its apostrophes,
  // made only when something asks for it (section lines, messages).
  std::string_view FRawLine;
  std::string FLine;
  bool FLineReady = true;
  // NextLine left the current line out (beyond the line or cell length).
  bool FLineRefused = false;
  // The file's field separator, and the decimal separator of float cells.
  char FFieldSeparator = ',';
  char FNumberDecimalSeparator = '.';
  // Section state.
  std::string FCaptionLine;
  bool FKXPIOOutputs = false;
  int FSubSectionId = 0;
  int FSectionId = 0;
  int FHeaderCounter = -1;
  int FDIFiltersCounter = -1;
  int FDOFiltersCounter = -1;
  int FDeviceIndex = 0;
  int FRowCounter = 0;
  std::array<int, 101> FLineCounters{};
  // Template for "#KXP2 IO" rows, made by the first.
  std::unique_ptr<ObjektQJ> FQJTemplate;
  TPendingRow FPendingRow;
  Device* FRowDevice = nullptr;
  // Per line: it began with "#" before the apostrophes were removed.
  std::vector<bool> FSectionLines;
  // The number of the last "#nextDeviceObjects" line (from 1); 0 when it carried none.
  int FNextDeviceNumber = 0;
  // The device of the object rows by the file's own numbering, whatever the limits keep, and
  // which of the devices the file declares had object rows.
  int FFileDevice = 0;
  std::vector<char> FDevicesWithObjects;
  // The device each device line of the file made, by the file's numbering; null where the limits
  // or a refused line kept it out, so that its objects go nowhere else.
  std::vector<Device*> FFileDevices;
  struct TRefusedDevice {
    int FileDevice = 0;
    int Line = 0;
    int Objects = 0;
  };
  std::vector<TRefusedDevice> FRefusedDevices;
  // Per top-level section: the line (from 1) of its first section line, 0 when the file has none,
  // and its data lines; the first top-level section; the line of the last line when that is a
  // section line, else 0.
  std::array<int, 101> FSectionLine{};
  std::array<int, 101> FSectionRows{};
  int FFirstSection = 0;
  int FEndingSectionLine = 0;
  // While the section loop runs, new objects enter the address counter together when a line
  // of another section comes or the loop ends; until then the counter has only noted them.
  bool FDeferObjects = false;
  std::vector<Objekt*> FNewObjects;
};

}  // namespace qor
