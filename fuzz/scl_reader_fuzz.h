#pragma once

// The body both SCL reader targets run. What a reader promises: a text that is no document, a
// value that does not convert or a file that would exceed the bounds is an error with a message,
// never a crash, a hang or a leak, and a description that loads is indexed consistently.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/iec61850_model.h"

namespace qor::fuzz {

inline void Check(bool Ok) {
  if (!Ok) __builtin_trap();
}

template <class TReader>
int ReadSCLText(const uint8_t* Data, size_t Size) {
  std::string_view text(reinterpret_cast<const char*>(Data), Size);
  T61850Data description;
  try {
    TReader().LoadText(text, "fuzz.scd", description);
  } catch (const E61850Error& error) {
    Check(error.what()[0] != '\0');
    return 0;
  }
  int objects = 0;
  for (const auto& ied : description.IEDs) {
    Check(ied->Owner == &description);
    objects += ied->Objects.Count();
    for (const auto& object : ied->Objects) Check(object->IED == ied.get());
  }
  Check(objects == description.Objects.Count());
  return 0;
}

}  // namespace qor::fuzz
