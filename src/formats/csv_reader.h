#pragma once

// Reading the CSV configuration file: one pass over the lines with a section state machine and
// one of four line dispatchers (full read, import, formula read, on-board I/O read). Problems are
// reported through the format's message event with their line and position, and reading goes
// on; only an unreadable header line stops it. The reader state lives in the format object; this
// class adds what one pass needs beyond it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv_format.h"

namespace qor {

class Objekt;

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

  explicit TCSVReader(TCSVFormat& Format, TMode Mode = TMode::Full) : F(Format), FMode(Mode) {}
  TCSVReader(const TCSVReader&) = delete;
  TCSVReader& operator=(const TCSVReader&) = delete;

  // The read of a whole file's lines (apostrophes removed in place). False when the header line
  // could not be read or the newer-version question was declined.
  bool ParseLines(const TCSVFormat::TLineViews& Lines, TMode Mode);
  // The section loop from the first line, without header, without messages about lines that are
  // not parsed and without the final report.
  void ParseKXPIOLines(const TCSVFormat::TLineViews& Lines, char Separator);
  // Only the header line of the lines, which are left unchanged.
  bool ReadInfo(const TCSVFormat::TLineViews& Lines);
  // Line 1 of the bound lines: separators, version, product, date and program version.
  bool ReadHeader();
  // A line that began with "#" in the file.
  void ReadSectionHeader();
  // One data line of the current top-level section, by the mode's dispatcher.
  void ReadDataLine(int& SectionId);

  // Read between the load pair of events; the after-load step also runs when Read raises. With
  // RestoreSeparators the format's current separators are given back afterwards.
  static bool RunLoad(TCSVFormat& Format, bool RestoreSeparators,
                      const std::function<bool()>& Read);

 private:
  void BindLines(const TCSVFormat::TLineViews& Lines);
  void UnbindLines();
  // Strips the apostrophes of every line and remembers which lines are section lines.
  void PrepareLines(const TCSVFormat::TLineViews& Lines);
  void ResetSectionState();
  void RunSectionLoop(bool Report);
  void RunSectionLines(bool Report);
  void ReportLimits();
  void Message(int Code, const std::string& Text);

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
  // Per line: it began with "#" before the apostrophes were removed.
  std::vector<bool> FSectionLines;
  // The number of the last "#nextDeviceObjects" line (from 1); 0 when it carried none.
  int FNextDeviceNumber = 0;
  // While the section loop runs, new objects enter the address counter together when a line
  // of another section comes or the loop ends; until then the counter has only noted them.
  bool FDeferObjects = false;
  std::vector<Objekt*> FNewObjects;
};

}  // namespace qor
