#pragma once

// Writing the CSV configuration text: header, sections in their fixed order and under their
// conditions, port templates and the on-board I/O lines. A writer holds what one write needs
// (the row being joined, the cell prefix and separator, the row's device and number, the options
// of the write); the format (csv_format.h) makes one for each write and keeps what outlives it:
// the version to write, the separators, the header's clock and program version.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/csv_format.h"

namespace qor {

class Device;
class TKXSetupData;

class TCSVWriter {
 public:
  using TLines = TCSVFormat::TLines;

  // Writes the configuration bound to Format, at its version to write and with its separators.
  explicit TCSVWriter(TCSVFormat& Format);
  TCSVWriter(const TCSVWriter&) = delete;
  TCSVWriter& operator=(const TCSVWriter&) = delete;

  // ---- passes; each needs a bound configuration

  // The lines emptied, then the header line and the sections.
  void WriteSections(TLines& Lines);
  // The lines emptied, then a port template: Kind 51 required port, 52 temporary port, any
  // other ordinary port.
  void WriteTemplateLines(TLines& Lines, int PortKind);
  // Appends the "#KXP IO" and "#KXP2 IO" sections (with their conditions) with the join
  // separator and the cell prefix as they are.
  void WriteKXPIOSections(TLines& Lines);
  void WriteHeaderLine(TLines& Lines);

  // ---- options of the write

  bool IsShortFilterText() const { return FShortFilterText; }
  void SetShortFilterText(bool On) { FShortFilterText = On; }
  // The formula section is written even without formula objects (the formula editor's file).
  bool IsFormulaTool() const { return FFormulaTool; }
  void SetFormulaTool(bool On) { FFormulaTool = On; }
  // The separator rows are joined with; the passes that write a whole file set the format's.
  void SetJoinSeparator(char Separator) { FJoinSeparator = Separator; }
  // Put in front of every cell; the passes that write a whole file set "'".
  void SetCellPrefix(std::string Prefix) { FCellPrefix = std::move(Prefix); }

  // ---- what the columns ask

  int GetVersionToWrite() const { return FFormat.GetVersionToWrite(); }
  TKXSetupData* GetSetupData() const { return FFormat.GetSetupData(); }
  bool IsSectionWritten(int StartingVersion, bool Applies) const {
    return FFormat.IsSectionWritten(StartingVersion, Applies);
  }
  TProgressUpdater& GetProgress() { return FFormat.GetProgress(); }
  // The device whose objects are being written, for protocol rules.
  Device* GetRowDevice() const { return FRowDevice; }
  void SetRowDevice(Device* Dev) { FRowDevice = Dev; }
  // The number cell of "#KXP IO" and object rows.
  int GetRowNumber() const { return FRowNumber; }
  void SetRowNumber(int Number) { FRowNumber = Number; }

  // ---- cells of the row being written

  void AddIntCell(int64_t Value);
  void AddFloatCell(double Value);
  void AddTextCell(std::string_view Text);
  void AddRepeatedCell(std::string_view Text, int Count);
  // Joins the cells into a line, appends it and empties the cells.
  void AddRow(TLines& Lines);
  // One cell more in the row; SingleLine turns line breaks into blanks.
  void AppendCell(std::string_view Text, bool SingleLine);
  // A cell of a number's characters (digits, sign, decimal separator).
  void AppendNumberCell(std::string_view Number);
  // Whether such a cell, the prefix before it, needs no quotes: Decimals when it may hold the
  // decimal separator.
  bool PlainNumberCells(bool Decimals) const;
  // Writes the cell prefix at Out and returns the end.
  char* PutPrefix(char* Out) const;
  // Where the row goes on, with room for Bytes more. Inline: every cell asks.
  char* RowRoom(size_t Bytes) {
    if (FRowCapacity - FRowLength >= Bytes) return FRow.get() + FRowLength;
    return GrowRow(Bytes);
  }
  char* GrowRow(size_t Bytes);
  void ClearRow() {
    FRowLength = 0;
    FRowCellCount = 0;
  }

 private:
  TCSVFormat& FFormat;
  // The row being written: its cells joined and quoted as they come, and how many there are.
  std::unique_ptr<char[]> FRow;
  size_t FRowLength = 0;
  size_t FRowCapacity = 0;
  int FRowCellCount = 0;
  char FJoinSeparator = ',';
  // The decimal separator of float cells.
  char FNumberDecimalSeparator = '.';
  std::string FCellPrefix = "'";
  bool FShortFilterText = false;
  bool FFormulaTool = false;
  Device* FRowDevice = nullptr;
  int FRowNumber = 0;
};

}  // namespace qor
