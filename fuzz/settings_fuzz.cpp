// The settings file may be edited by hand or copied from another installation: its three
// sections are read into typed values, and what is read, saved into the same file and read
// again gives the same values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ini_file.h"
#include "foundation/settings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct TSections {
  qor::TQorCommunicationIni Communication;
  qor::TQorOptionsIni Options;
  qor::TQorInternalIni Internal;

  void LoadFrom(const qor::TIniFile& Ini) {
    Communication.LoadFrom(Ini);
    Options.LoadFrom(Ini);
    Internal.LoadFrom(Ini);
  }
  void SaveTo(qor::TIniFile& Ini) const {
    Communication.SaveTo(Ini);
    Options.SaveTo(Ini);
    Internal.SaveTo(Ini);
  }
  // The values as a file of their own, to compare.
  std::string Text() const {
    qor::TIniFile ini;
    SaveTo(ini);
    return ini.GetText();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TIniFile ini;
  ini.SetText(text);
  TSections read;
  read.LoadFrom(ini);
  const std::string values = read.Text();

  // Saved into the user's file (which keeps its other lines) and read back from its text.
  read.SaveTo(ini);
  qor::TIniFile saved;
  saved.SetText(ini.GetText());
  TSections again;
  again.LoadFrom(saved);
  Check(again.Text() == values);
  return 0;
}
