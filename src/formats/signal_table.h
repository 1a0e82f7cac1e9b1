#pragma once

// The signal table (file kind 7): a write-only export for the people who set up the upper-level
// station. Every data object once, grouped by device, with its IEC 60870-5 type identification,
// its upward address and the upward ports it is sent to.

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_format.h"

namespace qor {

class Objekt;
class Port;

// The field separator of the signal table and the legacy point list.
inline constexpr char cSTFieldSeparator = ';';

// A text as a ';'-separated export writes it: line breaks become blanks, and a text that holds
// the separator or a double quote is written in double quotes with inner quotes doubled.
std::string ExportCell(std::string_view Text, char Separator = cSTFieldSeparator);

class TCSVSTFormat : public TFileFormat {
 public:
  using TLines = std::vector<std::string>;
  // Local time of the date line; tests give a fixed one.
  using TNowSource = std::function<std::tm()>;

  TCSVSTFormat();
  ~TCSVSTFormat() override;

  // Appends the whole table.
  void WriteLines(TLines& Lines);

  // The IEC 60870-5 mnemonic of a type id; empty where none is set.
  const std::string& GetTypeName(int TypeId) const;
  // The type id an object is sent with; 0 where none applies.
  static int GetTypeId(Objekt& Object);

  void SetNowSource(TNowSource Source) { FNow = std::move(Source); }

 protected:
  // The ports with protocol code 0, in port order.
  void CollectUpwardPorts();
  void AddHeaderLine(TLines& Lines);
  void AddObjectLine(TLines& Lines, Objekt& Object);
  // Joins the builder's fields into a line and empties the builder.
  void AddLine(TLines& Lines);

  std::array<std::string, 128> FTypeNames;
  // The fields of the line being built, as they are before quoting.
  std::vector<std::string> FLine;
  std::vector<Port*> FUpPorts;
  TNowSource FNow;
};

// Adds the file operation; nothing reads the file back.
class TCSVSTFileFormat : public TCSVSTFormat {
 public:
  // The table, each line followed by CR LF, written atomically; raises EWriteError when the
  // file cannot be written.
  bool SaveToFile(const std::string& FileName) override;
};

}  // namespace qor
