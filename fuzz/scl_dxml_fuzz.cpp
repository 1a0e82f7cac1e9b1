// Reads arbitrary bytes as an SCL file through the reader over the binding over libxml2.

#include "iec61850/scl_reader_dxml.h"
#include "scl_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qor::fuzz::ReadSCLText<qor::T61850SCL_DXML>(data, size);
}
