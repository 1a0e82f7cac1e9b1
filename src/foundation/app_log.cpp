#include "foundation/app_log.h"

namespace qor {

void TDJvLogFile::Add(std::string_view /*Title*/, std::string_view /*Text*/, int /*Level*/) const {}

void TDJvLogFile::LogError(std::string_view Title, std::string_view Text) const {
  Add(Title, Text, LevelError);
}

void TDJvLogFile::LogInfo(std::string_view Title, std::string_view Text) const {
  Add(Title, Text, LevelInfo);
}

TDJvLogFile& AppLogFile() {
  static TDJvLogFile log;
  return log;
}

}  // namespace qor
