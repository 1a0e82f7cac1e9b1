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
  explicit TIniFile(std::string Path) : FFileName(std::move(Path)) {}

  const std::string& FileName() const { return FFileName; }
  // Settings files are small; anything larger is no settings file.
  static constexpr std::uint64_t kMaxFileSize = 16u << 20;

  // Reads the file; a missing or unreadable file leaves the contents empty and answers false.
  // A file that exists but cannot be read (no access, no regular file, too large) is remembered
  // in LoadError, and Save then refuses to write over it.
  bool Load();
  const std::string& LoadError() const { return FLoadError; }
  // Writes the file atomically, creating its folder (private to the user) when missing.
  bool Save(std::string* Error = nullptr) const;

  void SetText(std::string_view Text);
  std::string GetText() const;

  bool ValueExists(std::string_view SectionName, std::string_view Key) const;
  std::string ReadString(std::string_view SectionName, std::string_view Key,
                         std::string_view Fallback) const;
  void WriteString(std::string_view SectionName, std::string_view Key, std::string_view Value);

 private:
  struct Line {
    std::string Text;  // the line as read, for lines that are not key=value
    std::string Key;   // empty for other lines
    std::string Value;
  };
  struct Section {
    std::string Name;
    std::vector<Line> Lines;
  };

  const Section* FindSection(std::string_view Name) const;
  Section* FindSection(std::string_view Name);

  std::string FFileName;
  std::vector<Line> FPreamble;
  std::vector<Section> FSections;
  bool FCrlf = false;
  bool FBom = false;
  std::string FLoadError;
};

}  // namespace qor
