#include "foundation/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include "foundation/general.h"
#include "foundation/text_utils.h"

namespace qor {

bool TIniFile::Load() {
  loadError_.clear();
  TFileReadResult file = ReadRegularFile(fileName_, kMaxFileSize);
  if (!file.Ok()) {
    SetText("");
    // A missing file is simply new; one that is there but unreadable holds settings that a save
    // of the defaults would destroy.
    if (file.Status != TFileReadResult::frMissing) loadError_ = file.Message;
    return false;
  }
  SetText(file.Text);
  return true;
}

void TIniFile::SetText(std::string_view text) {
  preamble_.clear();
  sections_.clear();
  // Editors on other systems may start the file with a UTF-8 byte-order mark; it would hide the
  // first section header. It is written back on saving.
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // A mark behind leading blanks counts too: the first line is trimmed, so a save would move it
  // to the front, and the text would change from one save to the next.
  size_t blanks = 0;
  while (blanks < text.size() && static_cast<unsigned char>(text[blanks]) <= ' ' &&
         text[blanks] != '\r' && text[blanks] != '\n') {
    ++blanks;
  }
  std::string withoutMark;
  bom_ = text.substr(blanks, kBom.size()) == kBom;
  if (bom_) {
    withoutMark = std::string(text.substr(0, blanks)) + std::string(text.substr(blanks + kBom.size()));
    text = withoutMark;
  }
  crlf_ = text.find("\r\n") != std::string_view::npos;
  for (const std::string& raw : SplitLines(text)) {
    std::string_view line = Trim(raw);
    if (line.size() >= 2 && line.front() == '[') {
      size_t close = line.find(']');
      if (close != std::string_view::npos) {
        sections_.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
        continue;
      }
    }
    Line entry;
    size_t eq = line.find('=');
    if (!line.empty() && line.front() != ';' && line.front() != '#' && eq != std::string::npos &&
        !Trim(line.substr(0, eq)).empty()) {
      entry.key = std::string(Trim(line.substr(0, eq)));
      entry.value = std::string(Trim(line.substr(eq + 1)));
    } else {
      entry.text = raw;
    }
    (sections_.empty() ? preamble_ : sections_.back().lines).push_back(std::move(entry));
  }
}

std::string TIniFile::GetText() const {
  const char* eol = crlf_ ? "\r\n" : "\n";
  std::string out = bom_ ? "\xEF\xBB\xBF" : "";
  auto writeLines = [&](const std::vector<Line>& lines) {
    for (const Line& l : lines) {
      out += l.key.empty() ? l.text : l.key + "=" + l.value;
      out += eol;
    }
  };
  writeLines(preamble_);
  for (const Section& s : sections_) {
    out += "[" + s.name + "]" + eol;
    writeLines(s.lines);
  }
  return out;
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
  for (const Section& s : sections_) {
    if (SameText(s.name, name)) return &s;
  }
  return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return false;
  for (const Line& l : s->lines) {
    if (!l.key.empty() && SameText(l.key, key)) return true;
  }
  return false;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
  if (const Section* s = FindSection(section)) {
    for (const Line& l : s->lines) {
      if (!l.key.empty() && SameText(l.key, key)) return l.value;
    }
  }
  return std::string(fallback);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Line breaks would split the value into lines of their own, and blanks at its ends do not
  // survive a reading: store what a later reading gives back.
  std::string clean;
  for (char c : value) {
    if (c != '\r' && c != '\n') clean += c;
  }
  clean = std::string(Trim(clean));
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back({std::string(section), {}});
    s = &sections_.back();
  }
  for (Line& l : s->lines) {
    if (!l.key.empty() && SameText(l.key, key)) {
      l.value = clean;
      return;
    }
  }
  // New keys go after the last key of the section, before trailing blank lines.
  auto pos = s->lines.end();
  while (pos != s->lines.begin() && std::prev(pos)->key.empty() &&
         Trim(std::prev(pos)->text).empty()) {
    --pos;
  }
  s->lines.insert(pos, Line{"", std::string(key), clean});
}

bool TIniFile::Save(std::string* error) const {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (!loadError_.empty()) {
    return fail(loadError_ + "; the file is not overwritten, so its settings are kept");
  }
  fs::path target(fileName_);
  std::error_code ec;
  if (target.has_parent_path() && !fs::exists(target.parent_path(), ec)) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("Cannot create folder " + target.parent_path().string());
    fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  std::string why;
  if (!WriteFileAtomically(fileName_, GetText(), true, &why)) return fail(why);
  return true;
}

}  // namespace qor
