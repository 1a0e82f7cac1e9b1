#include "foundation/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include "foundation/file_io.h"
#include "foundation/text_utils.h"

namespace qor {

bool TIniFile::Load() {
  FLoadError.clear();
  TFileReadResult file = ReadRegularFile(FFileName, kMaxFileSize);
  if (!file.Ok()) {
    SetText("");
    // A missing file is simply new; one that is there but unreadable holds settings that a save
    // of the defaults would destroy.
    if (file.Status != TFileReadResult::frMissing) FLoadError = file.Message;
    return false;
  }
  SetText(file.Text);
  return true;
}

void TIniFile::SetText(std::string_view Text) {
  FPreamble.clear();
  FSections.clear();
  // Editors on other systems may start the file with a UTF-8 byte-order mark; it would hide the
  // first section header. It is written back on saving.
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // A mark behind leading blanks counts too: the first line is trimmed, so a save would move it
  // to the front, and the text would change from one save to the next.
  size_t blanks = 0;
  while (blanks < Text.size() && static_cast<unsigned char>(Text[blanks]) <= ' ' &&
         Text[blanks] != '\r' && Text[blanks] != '\n') {
    ++blanks;
  }
  std::string withoutMark;
  FBom = Text.substr(blanks, kBom.size()) == kBom;
  if (FBom) {
    withoutMark =
        std::string(Text.substr(0, blanks)) + std::string(Text.substr(blanks + kBom.size()));
    Text = withoutMark;
  }
  FCrlf = Text.find("\r\n") != std::string_view::npos;
  for (const std::string& raw : SplitLines(Text)) {
    std::string_view line = Trim(raw);
    if (line.size() >= 2 && line.front() == '[') {
      size_t close = line.find(']');
      if (close != std::string_view::npos) {
        FSections.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
        continue;
      }
    }
    Line entry;
    size_t eq = line.find('=');
    if (!line.empty() && line.front() != ';' && line.front() != '#' && eq != std::string::npos &&
        !Trim(line.substr(0, eq)).empty()) {
      entry.Key = std::string(Trim(line.substr(0, eq)));
      entry.Value = std::string(Trim(line.substr(eq + 1)));
    } else {
      entry.Text = raw;
    }
    (FSections.empty() ? FPreamble : FSections.back().Lines).push_back(std::move(entry));
  }
}

std::string TIniFile::GetText() const {
  const char* eol = FCrlf ? "\r\n" : "\n";
  std::string out = FBom ? "\xEF\xBB\xBF" : "";
  auto writeLines = [&](const std::vector<Line>& lines) {
    for (const Line& l : lines) {
      out += l.Key.empty() ? l.Text : l.Key + "=" + l.Value;
      out += eol;
    }
  };
  writeLines(FPreamble);
  for (const Section& s : FSections) {
    out += "[" + s.Name + "]" + eol;
    writeLines(s.Lines);
  }
  return out;
}

const TIniFile::Section* TIniFile::FindSection(std::string_view Name) const {
  for (const Section& s : FSections) {
    if (SameText(s.Name, Name)) return &s;
  }
  return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view Name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(Name));
}

bool TIniFile::ValueExists(std::string_view SectionName, std::string_view Key) const {
  const Section* s = FindSection(SectionName);
  if (!s) return false;
  for (const Line& l : s->Lines) {
    if (!l.Key.empty() && SameText(l.Key, Key)) return true;
  }
  return false;
}

std::string TIniFile::ReadString(std::string_view SectionName, std::string_view Key,
                                 std::string_view Fallback) const {
  if (const Section* s = FindSection(SectionName)) {
    for (const Line& l : s->Lines) {
      if (!l.Key.empty() && SameText(l.Key, Key)) return l.Value;
    }
  }
  return std::string(Fallback);
}

void TIniFile::WriteString(std::string_view SectionName, std::string_view Key,
                           std::string_view Value) {
  // Line breaks would split the value into lines of their own, and blanks at its ends do not
  // survive a reading: store what a later reading gives back.
  std::string clean;
  for (char c : Value) {
    if (c != '\r' && c != '\n') clean += c;
  }
  clean = std::string(Trim(clean));
  Section* s = FindSection(SectionName);
  if (!s) {
    FSections.push_back({std::string(SectionName), {}});
    s = &FSections.back();
  }
  for (Line& l : s->Lines) {
    if (!l.Key.empty() && SameText(l.Key, Key)) {
      l.Value = clean;
      return;
    }
  }
  // New keys go after the last key of the section, before trailing blank lines.
  auto pos = s->Lines.end();
  while (pos != s->Lines.begin() && std::prev(pos)->Key.empty() &&
         Trim(std::prev(pos)->Text).empty()) {
    --pos;
  }
  s->Lines.insert(pos, Line{"", std::string(Key), clean});
}

bool TIniFile::Save(std::string* Error) const {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& what) {
    if (Error) *Error = what;
    return false;
  };
  if (!FLoadError.empty()) {
    return fail(FLoadError + "; the file is not overwritten, so its settings are kept");
  }
  fs::path target(FFileName);
  std::error_code ec;
  if (target.has_parent_path() && !fs::exists(target.parent_path(), ec)) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("Cannot create folder " + target.parent_path().string());
    fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  std::string why;
  if (!WriteFileAtomically(FFileName, GetText(), true, &why)) return fail(why);
  return true;
}

}  // namespace qor
