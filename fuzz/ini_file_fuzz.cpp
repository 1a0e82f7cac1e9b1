// The settings file may be edited by hand or copied from another installation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ini_file.h"

// Reads the input as settings and writes it out; that first output is the settled form, which a
// further read and write must not change.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TIniFile ini;
  ini.SetText(text);
  std::string once = ini.GetText();
  ini.SetText(once);
  if (ini.GetText() != once) __builtin_trap();
  // The raw input becomes a value here, line breaks included, and must not come back with a
  // newline.
  ini.WriteString("Options", "TempFolder", text);
  if (ini.ReadString("options", "tempfolder", "").find('\n') != std::string::npos) __builtin_trap();
  std::string twice = ini.GetText();
  ini.SetText(twice);
  if (ini.GetText() != twice) __builtin_trap();
  return 0;
}
