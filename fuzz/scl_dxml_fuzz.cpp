// Reads arbitrary bytes as an SCL file through the reader over the binding over libxml2. What the
// reader promises: a text that is no document, a value that does not convert or a file that would
// exceed the bounds is an error with a message, never a crash, a hang or a leak, and a
// description that loads is indexed consistently.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "iec61850/scl_reader_dxml.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::T61850Data description;
  try {
    qor::T61850SCL_DXML().LoadText(text, "fuzz.scd", description);
  } catch (const qor::E61850Error& error) {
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
