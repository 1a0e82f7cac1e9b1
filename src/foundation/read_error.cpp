/*
 * Builds reader exceptions, recovers their error details and keeps the error that matters most
 * from a read.
 */
#include "foundation/read_error.h"

#include <utility>

namespace qor {

// Error is moved only after the first base has copied its message: bases are initialised in
// declaration order.
EReadError::EReadError(TReadError Error)
    : std::runtime_error(Error.Message), TReadErrorCarrier(std::move(Error)) {}

EReadError::EReadError(TReadErrorKind Kind, const std::string& Message)
    : EReadError(TReadError{Kind, 0, 0, -1, Message}) {}

TReadError ReadErrorOf(const std::exception& Error, TReadErrorKind Fallback) {
  if (const auto* carrier = dynamic_cast<const TReadErrorCarrier*>(&Error)) {
    return carrier->ReadError();
  }
  return {Fallback, 0, 0, -1, Error.what()};
}

void TReadErrorKeeper::ClearLastError() {
  FLastError = {};
  FEnded = false;
  FReported = false;
}

void TReadErrorKeeper::NoteError(TReadError Error, bool Reported) {
  // FEnded stays false here, so a later FailWith can still replace the noted problem.
  if (FLastError.Failed()) return;
  FLastError = std::move(Error);
  FReported = Reported;
}

void TReadErrorKeeper::FailWith(TReadError Error, bool Reported) {
  if (FEnded) return;
  FLastError = std::move(Error);
  FEnded = true;
  FReported = Reported;
}

}  // namespace qor
