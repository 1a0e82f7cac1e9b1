#pragma once

// The description cache: a description written as semicolon-separated lines and read back, so
// that an SCL file need not be parsed again. Lines:
//   FNAME;path  MD5;digest  VER;version  PARSER;version;dxml|oxml
//   IED;name;ip;description  RPC;reference  DS;name;reference;description
//   OBJ;kind;reference;subtype;subtypedown;description
// The object addresses are not cached.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/read_error.h"
#include "model/iec61850_model.h"

namespace qor {

// A cache that cannot be read or does not hold a whole description. The reader leaves the
// description it was given unchanged. It carries the readers' error shape: a record that does not
// fit (with its line) unless said otherwise.
class E61850CacheError : public E61850Error, public TReadErrorCarrier {
 public:
  explicit E61850CacheError(const std::string& Message, int Line = 0,
                            TReadErrorKind Kind = TReadErrorKind::Malformed)
      : E61850Error(Message), TReadErrorCarrier({Kind, Line, 0, -1, Message}) {}
  explicit E61850CacheError(const TReadError& Error)
      : E61850Error(Error.Message), TReadErrorCarrier(Error) {}
};

// 32 hexadecimal digits: the only MD5 text that may name a file.
bool IsValid61850MD5(std::string_view Text);

class T61850CSV : public T61850_Loader {
 public:
  static constexpr char Delimiter = ';';
  static constexpr char QuoteChar = '"';
  // The first lines that LoadHeader reads.
  static constexpr int HeaderLineCount = 5;

  // Fields of one line: blanks and control characters before a field are skipped; a quoted field
  // runs to its closing quote (a doubled quote inside stands for one); an unquoted field ends at
  // the delimiter, a blank or a control character; a delimiter ending the line adds an empty
  // field.
  static std::vector<std::string> SplitFields(std::string_view Line);
  // A field holding a character up to 32, a quote or the delimiter is quoted with inner quotes
  // doubled; a line of one empty field is two quotes. A line break inside a field is written as
  // a blank so that every record stays on its line.
  static std::string JoinFields(const std::vector<std::string>& Fields);

  // Raises E61850CacheError for a file that cannot be read or a malformed header.
  void LoadHeader(const std::string& FileName, T61850Data& Description) override;
  // Raises E61850CacheError for a file that cannot be read or a malformed record.
  void LoadData(const std::string& FileName, T61850Data& Description) override;

  // The description is cleared; the identification records among the first lines are read.
  void ReadHeaderLines(const std::vector<std::string>& Lines, T61850Data& Description);
  // The description is cleared and filled from every record, indexed and marked as from cache.
  void ReadLines(const std::vector<std::string>& Lines, T61850Data& Description);

  void WriteLines(std::vector<std::string>& Lines, const T61850Data& Description) const;
  // Written to a temporary file in the target's folder and renamed into place; raises
  // E61850Error when that fails.
  void SaveToFile(const std::string& FileName, const T61850Data& Description) const;
};

// Reads a text file's lines; raises E61850CacheError when it cannot be read.
std::vector<std::string> Read61850CacheLines(const std::string& FileName);
// Writes the lines, each ended by CR LF, through a temporary file renamed into place; false
// when that fails (nothing is left behind).
bool Write61850CacheLines(const std::string& FileName, const std::vector<std::string>& Lines);

}  // namespace qor
