#pragma once

// One shape for what every reader of outside input reports when it refuses an input or a part of
// it: the kind of problem, where it lies (a line and column of a text, or an offset into bytes or
// words) and the message the user reads. A reader keeps the error of its last read
// (`LastError()`); the exceptions readers raise carry the same shape, so a handler that gets a
// std::exception can take it with ReadErrorOf.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace qor {

enum class TReadErrorKind : std::uint8_t {
  None,
  Unreadable,         // the input, or a place its read needs, cannot be opened, read or made
  TooLarge,           // beyond a size, count, length or depth the reader takes
  Empty,              // nothing to read
  UnknownKind,        // no reader takes a file of this name and content
  Malformed,          // its form is broken: XML that is not well formed, an archive that does
                      // not unpack or holds what it may not, an image whose check word or
                      // blocks do not fit
  NotAConfiguration,  // well formed, but not what the reader reads
  BadHeader,          // a header without usable separators or version
  MissingValue,       // a value its place needs is not there
  IllegalValue,       // a value that is not of its field's form
  OutOfRange,         // a value its field cannot take
  Cancelled,          // the user chose not to go on
};

struct TReadError {
  TReadErrorKind Kind = TReadErrorKind::None;
  int Line = 0;              // from 1; 0 when the reader knows no line
  int Column = 0;            // from 1; 0 when it knows no column
  std::int64_t Offset = -1;  // into the input, in its units (bytes; words of a BIN image)
  // What the user reads: what is wrong and, where the reader knows it, where.
  std::string Message;

  bool Failed() const { return Kind != TReadErrorKind::None; }
};

// Mixed into the exceptions of readers, whatever their base, so that a handler can take the
// shape from a std::exception.
class TReadErrorCarrier {
 public:
  virtual ~TReadErrorCarrier() = default;
  const TReadError& ReadError() const { return FReadError; }

 protected:
  explicit TReadErrorCarrier(TReadError Error) : FReadError(std::move(Error)) {}
  TReadErrorCarrier(const TReadErrorCarrier&) = default;
  TReadErrorCarrier& operator=(const TReadErrorCarrier&) = default;

 private:
  TReadError FReadError;
};

// An input a reader refuses, or a file it cannot read; what() is the error's message.
class EReadError : public std::runtime_error, public TReadErrorCarrier {
 public:
  explicit EReadError(TReadError Error);
  EReadError(TReadErrorKind Kind, const std::string& Message);
};

// The error an exception carries; another exception gives Fallback with its message.
TReadError ReadErrorOf(const std::exception& Error, TReadErrorKind Fallback);

// What a reader keeps of its reads: the error that ended the last one, else the first problem
// it reported; Kind None when it had none.
class TReadErrorKeeper {
 public:
  const TReadError& LastError() const { return FLastError; }
  // Whether the reader told the user of the kept error itself (through its message events).
  bool LastErrorReported() const { return FReported; }
  // A read starts with this.
  void ClearLastError();
  // A problem the read reports and goes on from: kept when the read has none yet.
  void NoteError(TReadError Error, bool Reported = false);
  // The error that ends the read: it replaces a problem noted before, but not an earlier end.
  void FailWith(TReadError Error, bool Reported = false);

 private:
  TReadError FLastError;
  bool FEnded = false;
  bool FReported = false;
};

}  // namespace qor
