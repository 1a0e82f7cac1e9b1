#pragma once

// One RTU I/O module's parameters as the module editor holds them (common values and four
// tables of cell texts) and the editor's semicolon-separated file. Texts are the file's bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The module kinds, numbered as the module's version word numbers them.
enum TRTUModuleKind : int32_t {
  rmkNone = 0,
  rmkDI = 1,
  rmkAI = 2,
  rmkDO = 3,
  rmkCombi = 5,
};

// The four tables, in the order of the file's sections.
enum TRTUTable : int32_t {
  rtDigitalInputs = 0,
  rtFormulas = 1,
  rtControls = 2,
  rtAnalogInputs = 3,
};
inline constexpr int cRTUTableCount = 4;

// Common value slots (the file's common columns in order); slot 15 only takes a sixteenth field.
enum TRTUCommonSlot : int32_t {
  rcsCommSpeed = 0,
  rcsContrAddr = 1,
  rcsAsduAddr = 2,
  rcsObjBaseAddr = 3,
  rcsAsduLen = 4,
  rcsObjLen = 5,
  rcsRtsDcd = 6,
  rcsPerReqMode = 7,
  rcsGpsEnabled = 8,
  rcsRefVoltCorr = 9,
  rcsVerNo = 10,
  rcsSpBuffLen = 11,
  rcsParityStopb = 12,
  rcsGpsShortTime = 13,
  rcsGpsDisabProtSync = 14,
};
inline constexpr int cRTUCommonSlots = 16;
inline constexpr int cRTUCommonColumns = 15;

enum TRTUCellKind : int32_t {
  rckRowNumber,  // column 0, fixed
  rckList,       // exactly one of List, else the first entry
  rckWhole,      // "%d"
  rckDecimal,    // "%.2f" in the user's decimal notation
};

struct TRTUColumn {
  std::string Caption;
  std::string Hint;  // the grid's second caption row; none in the formula table
  std::string CSVName;
  TRTUCellKind Kind = rckWhole;
  std::vector<std::string> List;
};

struct TRTUTableInfo {
  std::string SectionHeader;  // "#Digital inputs, Digi_conf.db" ...
  std::string TitleLine;      // the file's column titles, "#SEQ_NO;..."
  int FileRows = 0;           // data lines always written
  int FixedRows = 0;          // caption rows of the grid (2, the formula table 1)
  std::vector<TRTUColumn> Columns;
};
const TRTUTableInfo& RTUTableInfo(TRTUTable Table);

// The common section's header, title line and the choices of its combo boxes (empty: an edit).
inline constexpr std::string_view cRTUCommonHeader = "#Common, com_conf.db";
const std::string& RTUCommonTitleLine();
const std::vector<std::string>& RTUCommonChoices(TRTUCommonSlot Slot);
inline constexpr std::string_view cRTUSpBuffLen = "45";

// Rows, numbering and parameter words of one module kind.
struct TRTUModuleLayout {
  std::array<int, cRTUTableCount> Rows{};         // data rows the kind uses; 0 for an unused table
  std::array<int, cRTUTableCount> FirstNumber{};  // the number of data row 1 (column 0)
  int DIParams = 0, FormulaWords = 0, AIParams = 0, DOParams = 0;
  int32_t DIBase = 0, AIBase = 0, DOBase = 0;  // address of parameter 1 of row 1; 0 unused
};
TRTUModuleLayout RTUModuleLayout(TRTUModuleKind Kind, int MajorVersion);

// Check-box slot texts: -1 or any other non-zero number or "True" ticks, 0 or "False" does not.
// Anything else is no boolean.
bool TryRTUBool(std::string_view Text, bool& Value);

// A cell text in the grid's notation: decimals "%.2f" written with DecimalSeparator (read with
// either "." or ","), whole numbers "%d". A text that is no plain number of its kind, and any
// list text, stays as it stands: a file's value the cell's check refuses is kept as read, for
// the window to show marked. Column 0 is returned as it is.
std::string ValidateRTUCell(TRTUTable Table, int Column, std::string_view Text,
                            char DecimalSeparator);
// A decimal cell's value, read with "." or ","; 0 when it is no number.
double RTUDecimalValue(std::string_view Text);

struct TRTUModuleData {
  TRTUModuleData();

  // The common value slots.
  std::array<std::string, cRTUCommonSlots> Common;
  // Cells of the data rows, table by table; every row has as many cells as its table columns.
  std::array<std::vector<std::vector<std::string>>, cRTUTableCount> Rows;
  // Digital-input pair marks: for each data row, the data row whose input it belongs to (itself,
  // or the row above for the second half of a double or a double counter).
  std::vector<int> DIMarks;

  TRTUModuleKind Selected = rmkDI;  // the kind the editor is set for
  // Taken from the version text when none is recorded, or from a module's version word.
  int32_t Kind = rmkNone;
  int32_t MajorVersion = 0;

  // Rows and numbering of the selected kind: used tables get its rows, the others their full
  // size, so a file holding every section keeps them; cells of kept rows stay.
  void Configure();
  // After the common slots changed: check-box slots must be booleans (EReadError
  // otherwise, nothing changed), kind and major version from the version text, and the DO table
  // resized by the version.
  void CommonChanged();
  // Recomputes DIMarks; second halves get the type "0 - Single".
  void UpdateDoubleInputs();
  bool IsSecondHalf(int Row) const;
  // A cell or a row as the file and the transfer see it: a second half gives the row above's.
  const std::string& GetParamCell(TRTUTable Table, int Row, int Column) const;
  const std::vector<std::string>& GetRowText(TRTUTable Table, int Row) const;

  bool CommonBool(TRTUCommonSlot Slot) const;  // false when it is no boolean
  // The number in column 0 of a data row.
  int RowNumber(TRTUTable Table, int Row) const;
};

// The file's lines into Data. False, with Data unchanged, when line 2 is no module file's;
// EReadError, with Data unchanged, for fewer than two lines or a bad check-box slot.
// Cells are validated; decimals come out with DecimalSeparator.
bool ReadRTUModuleLines(const std::vector<std::string>& Lines, TRTUModuleData& Data,
                        char DecimalSeparator);
// The file's lines (no line ends). A common value holding the separator, or starting with the
// quote, is written quoted, so that it reads back as it was.
std::vector<std::string> BuildRTUModuleLines(const TRTUModuleData& Data);
// Why a common value could not come back from the file as it was written (a line break, or a
// "#" starting the first value, which makes the line a heading); empty when it can.
std::string WhyRTUCommonTextRefused(TRTUCommonSlot Slot, std::string_view Text);

// Files: a regular file of bounded size; written by a temporary file renamed into place, keeping
// the old file's mode. Errors as EReadError and EWriteError.
inline constexpr std::uint64_t cRTUModuleFileMaxSize = 1024 * 1024;
inline constexpr size_t cRTUModuleFileMaxLines = 10000;
bool LoadRTUModuleFile(const std::string& FileName, TRTUModuleData& Data, char DecimalSeparator);
void SaveRTUModuleFile(const std::string& FileName, const TRTUModuleData& Data);

// The built-in defaults: "DEFAULTCOMBI.CSV" for the Combi module, "DEFAULT.CSV" otherwise.
std::string_view RTUDefaultResourceName(TRTUModuleKind Kind);
inline constexpr std::string_view cRTUResourceType = "RTU";
// The working file's name: "db_combi.csv" for the Combi module, "db.csv" otherwise.
std::string_view RTUWorkingFileName(TRTUModuleKind Kind);

}  // namespace qor
