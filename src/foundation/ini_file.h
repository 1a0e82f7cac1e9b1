#pragma once

// A small ini file: sections of key=value lines. Look-ups ignore letter case; a rewritten key keeps
// its line, a new key is appended to its section, and lines the program does not know (other keys,
// comments) survive a save. Saving replaces the file in one rename, so a failed save never leaves a
// half-written file behind.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class TIniFile {
 public:
  TIniFile() = default;
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const { return fileName_; }
  // Settings files are small; anything larger is no settings file.
  static constexpr std::uint64_t kMaxFileSize = 16u << 20;

  // Reads the file; a missing or unreadable file leaves the contents empty and answers false.
  // A file that exists but cannot be read (no access, no regular file, too large) is remembered
  // in LoadError, and Save then refuses to write over it.
  bool Load();
  const std::string& LoadError() const { return loadError_; }
  // Writes the file atomically, creating its folder (private to the user) when missing.
  bool Save(std::string* error = nullptr) const;

  void SetText(std::string_view text);
  std::string GetText() const;

  bool ValueExists(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct Line {
    std::string text;  // the line as read, for lines that are not key=value
    std::string key;   // empty for other lines
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);

  std::string fileName_;
  std::vector<Line> preamble_;
  std::vector<Section> sections_;
  bool crlf_ = false;
  bool bom_ = false;
  std::string loadError_;
};

}  // namespace qor
