#pragma once

// The program log.

#include <string_view>

namespace qor {

// Entries are neither stored nor shown; callable from any thread.
class TDJvLogFile {
 public:
  static constexpr int LevelError = 0;
  static constexpr int LevelInfo = 2;

  void Add(std::string_view Title, std::string_view Text, int Level) const;
  void LogError(std::string_view Title, std::string_view Text) const;
  void LogInfo(std::string_view Title, std::string_view Text) const;
};

// The program log, created on first use.
TDJvLogFile& AppLogFile();

}  // namespace qor
