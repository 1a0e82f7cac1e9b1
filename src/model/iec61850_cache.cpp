/*
 * Converts a description to lines of delimited records and rebuilds it from them. Loading goes
 * from file to lines, from lines to fields and from fields into a fresh description, which
 * replaces the caller's only once the whole read has succeeded. Records do not name their parent:
 * objects and report references belong to the IED or dataset most recently begun, so the order of
 * lines is part of the format. Identification records are written first, which lets a header read
 * stop after a few lines.
 */
#include "model/iec61850_cache.h"

#include "foundation/file_io.h"
#include "foundation/text_utils.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "foundation/constants.h"

namespace qor {

namespace {

// A cache describes one SCL file; far beyond the largest of those it is no cache.
constexpr std::uint64_t kMaxCacheFileSize = 256u << 20;

// The cast matters where char is signed: bytes from 128 up, as in UTF-8 text, would be negative
// and count as blanks.
bool IsBlankOrControl(char C) {
  return static_cast<unsigned char>(C) <= 32;
}

// Decimal digits with an optional minus sign, nothing else; a fallback otherwise.
int64_t DecimalOr(std::string_view Text, int64_t Fallback) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // Trailing characters, an empty text and an overflow all end in the fallback, so "12a" is not
  // read as 12.
  if (ec != std::errc() || end != Text.data() + Text.size()) return Fallback;
  return value;
}

// Out-of-range values become 0 instead of being cut: "4294967297" would otherwise turn into 1.
int32_t ParserVersionOf(std::string_view Text) {
  int64_t v = DecimalOr(Text, 0);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(v);
}

// "70000" gives 0, where a bare cast would give 4464.
uint16_t SubTypeOf(std::string_view Text) {
  int64_t v = DecimalOr(Text, 0);
  return v < 0 || v > 65535 ? 0 : static_cast<uint16_t>(v);
}

uint8_t KindOf(std::string_view Text) {
  for (uint8_t kind : {k61850KindDI, k61850KindAI, k61850KindCN, k61850KindDO, k61850KindAO}) {
    if (Text == ObjectKindNames[kind]) return kind;
  }
  // An unknown kind text does not reject the cache; the object is read as DI.
  return k61850KindDI;
}

std::string KindText(uint8_t Kind) {
  // The size check must come before the index, since Kind may lie beyond the table.
  if (Kind < ObjectKindNames.size() && !ObjectKindNames[Kind].empty()) {
    return std::string(ObjectKindNames[Kind]);
  }
  return "0";
}

// Reads the records into a fresh description and hands the result over only when every record
// was whole, so that a malformed cache leaves nothing half-filled behind.
void ReadRecords(const std::vector<std::string>& Lines, size_t Count, bool HeaderOnly,
                 T61850Data& Target) {
  T61850Data d;
  // Starts from the caller's values, so a missing FNAME, VER or PARSER record leaves them
  // standing; a missing MD5 is an error.
  d.FileName = Target.FileName;
  d.MD5 = Target.MD5;
  d.Version = Target.Version;
  d.ParserVersion = Target.ParserVersion;
  d.ParserId = Target.ParserId;
  // The current parents: later RPC and OBJ records attach to ds when it is set, else to ied.
  TIEDItem* ied = nullptr;
  TDatasetItem* ds = nullptr;
  bool md5Seen = false;
  for (size_t i = 0; i < Count && i < Lines.size(); ++i) {
    const std::vector<std::string> f = T61850CSV::SplitFields(Lines[i]);
    // Blank lines and "#" lines are skipped but still count towards the line limit of a header
    // read.
    if (f.empty() || f[0].empty() || f[0][0] == '#') continue;
    const std::string& kind = f[0];
    // Has to run before the fields are indexed; surplus fields are ignored.
    auto need = [&](size_t n) {
      if (f.size() < n) {
        throw E61850CacheError(fmt::format("Line {}: the record \"{}\" needs {} fields, not {}",
                                           i + 1, kind, n, f.size()),
                               static_cast<int>(i + 1), TReadErrorKind::MissingValue);
      }
    };
    if (kind == "FNAME") {
      need(2);
      d.FileName = f[1];
    } else if (kind == "MD5") {
      need(2);
      if (!IsValid61850MD5(f[1])) {
        throw E61850CacheError(fmt::format("Line {}: \"{}\" is not an MD5 digest", i + 1, f[1]),
                               static_cast<int>(i + 1), TReadErrorKind::IllegalValue);
      }
      // A repeated digest is accepted only if SameText finds it equal to the first.
      if (md5Seen && !SameText(d.MD5, f[1])) {
        throw E61850CacheError(fmt::format("Line {}: a second, different MD5 digest", i + 1),
                               static_cast<int>(i + 1));
      }
      d.MD5 = f[1];
      md5Seen = true;
    } else if (kind == "VER") {
      need(2);
      d.Version = f[1];
    } else if (kind == "PARSER") {
      need(3);
      d.ParserVersion = ParserVersionOf(f[1]);
      d.ParserId = f[2] == XmlParserNames[xml_oxml] ? 1 : 0;
    } else if (HeaderOnly) {
      // Skipped before any field check, so a damaged IED or OBJ record cannot fail a header read.
      continue;
    } else if (kind == "IED") {
      need(4);
      ied = d.IEDs.Add(std::make_unique<TIEDItem>());
      ied->Name = f[1];
      ied->IP = f[2];
      ied->Desc = f[3];
      // Without this, records following a new IED would still go into the previous IED's dataset.
      ds = nullptr;
    } else if (kind == "DS") {
      // A record before the first IED has no parent and is dropped, even if it has too few fields.
      if (!ied) continue;
      need(4);
      ds = ied->Datasets.Add(std::make_unique<TDatasetItem>());
      ds->IED = ied;
      ds->Name = f[1];
      ds->Reference = f[2];
      ds->Desc = f[3];
    } else if (kind == "RPC") {
      if (!ied) continue;
      need(2);
      (ds ? ds->ReportControls : ied->ReportControls).push_back(f[1]);
    } else if (kind == "OBJ") {
      if (!ied) continue;
      need(6);
      auto o = std::make_unique<T61850Obj>();
      o->Kind = KindOf(f[1]);
      o->Ref = f[2];
      o->SubTypeUp = SubTypeOf(f[3]);
      o->SubTypeDown = SubTypeOf(f[4]);
      o->Desc = f[5];
      o->IED = ied;
      // Null for an object that belongs to the IED itself.
      o->Dataset = ds;
      (ds ? ds->Objects : ied->OwnObjects).Add(std::move(o));
    }
  }
  if (!md5Seen) {
    throw E61850CacheError("The cache holds no MD5 digest", 0, TReadErrorKind::MissingValue);
  }

  // The caller's description is first touched here, after the last check that can raise.
  Target.Clear();
  Target.FileName = std::move(d.FileName);
  Target.MD5 = std::move(d.MD5);
  Target.Version = std::move(d.Version);
  Target.ParserVersion = d.ParserVersion;
  Target.ParserId = d.ParserId;
  Target.IEDs = std::move(d.IEDs);
  // Needs the items in place, so it follows the move of the IEDs.
  Target.BuildIndex();
  if (!HeaderOnly) Target.FromCache = 1;
}

}  // namespace

bool IsValid61850MD5(std::string_view Text) {
  if (Text.size() != 32) return false;
  for (char c : Text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// The line OBJ;"a;b""c";;x gives four fields: OBJ, a;b"c, an empty one and x.
std::vector<std::string> T61850CSV::SplitFields(std::string_view Line) {
  std::vector<std::string> fields;
  const size_t n = Line.size();
  size_t p = 0;
  while (p < n && IsBlankOrControl(Line[p])) ++p;
  while (p < n) {
    std::string s;
    if (Line[p] == QuoteChar) {
      ++p;
      // A missing closing quote is no error: the field then takes the rest of the line.
      while (p < n) {
        if (Line[p] == QuoteChar) {
          if (p + 1 < n && Line[p + 1] == QuoteChar) {
            s += QuoteChar;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += Line[p++];
      }
    } else {
      // A blank ends the field just as a delimiter does, so "a b;c" gives three fields. At a
      // delimiter the field is empty.
      const size_t start = p;
      while (p < n && !IsBlankOrControl(Line[p]) && Line[p] != Delimiter) ++p;
      s.assign(Line.substr(start, p - start));
    }
    fields.push_back(std::move(s));
    while (p < n && IsBlankOrControl(Line[p])) ++p;
    if (p < n && Line[p] == Delimiter) {
      // The outer loop ends with the line, so the empty field after a final delimiter must be
      // added here: "a;" gives two fields.
      if (p + 1 == n) fields.emplace_back();
      do {
        ++p;
      } while (p < n && IsBlankOrControl(Line[p]));
    }
  }
  return fields;
}

std::string T61850CSV::JoinFields(const std::vector<std::string>& Fields) {
  // An empty line would be read back as no fields at all.
  if (Fields.size() == 1 && Fields[0].empty()) return {QuoteChar, QuoteChar};
  std::string line;
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (i > 0) line += Delimiter;
    std::string field = Fields[i];
    for (char& c : field) {
      // Done before the quoting test, so the new blank makes the field quoted; CR LF becomes two
      // blanks.
      if (c == '\r' || c == '\n') c = ' ';
    }
    bool quote = false;
    // Blanks need quotes because SplitFields would otherwise break the field there.
    for (char c : field) quote = quote || IsBlankOrControl(c) || c == QuoteChar || c == Delimiter;
    if (!quote) {
      line += field;
      continue;
    }
    line += QuoteChar;
    for (char c : field) {
      if (c == QuoteChar) line += QuoteChar;
      line += c;
    }
    line += QuoteChar;
  }
  return line;
}

void T61850CSV::LoadHeader(const std::string& FileName, T61850Data& Description) {
  ReadHeaderLines(Read61850CacheLines(FileName), Description);
}

void T61850CSV::LoadData(const std::string& FileName, T61850Data& Description) {
  ReadLines(Read61850CacheLines(FileName), Description);
}

void T61850CSV::ReadHeaderLines(const std::vector<std::string>& Lines, T61850Data& Description) {
  ReadRecords(Lines, HeaderLineCount, true, Description);
}

void T61850CSV::ReadLines(const std::vector<std::string>& Lines, T61850Data& Description) {
  ReadRecords(Lines, Lines.size(), false, Description);
}

// Appends without clearing, so Lines must start empty for the four identification records to fall
// within HeaderLineCount.
void T61850CSV::WriteLines(std::vector<std::string>& Lines, const T61850Data& Description) const {
  auto add = [&](std::vector<std::string> fields) { Lines.push_back(JoinFields(fields)); };
  add({"FNAME", Description.FileName});
  add({"MD5", Description.MD5});
  add({"VER", Description.Version});
  // Any ParserId other than 1 is written under the xml_msdom name, which reads back as 0.
  add({"PARSER", fmt::format("{}", Description.ParserVersion),
       std::string(XmlParserNames[Description.ParserId == 1 ? xml_oxml : xml_msdom])});
  auto addObject = [&](const T61850Obj& o) {
    add({"OBJ", KindText(o.Kind), o.Ref, fmt::format("{}", o.SubTypeUp),
         fmt::format("{}", o.SubTypeDown), o.Desc});
  };
  for (const auto& ied : Description.IEDs) {
    add({"IED", ied->Name, ied->IP, ied->Desc});
    // The IED's own references and objects must precede its first DS line, since the reader gives
    // everything after that line to the dataset.
    for (const std::string& rpc : ied->ReportControls) add({"RPC", rpc});
    for (const auto& o : ied->OwnObjects) addObject(*o);
    for (const auto& ds : ied->Datasets) {
      add({"DS", ds->Name, ds->Reference, ds->Desc});
      for (const std::string& rpc : ds->ReportControls) add({"RPC", rpc});
      for (const auto& o : ds->Objects) addObject(*o);
    }
  }
}

void T61850CSV::SaveToFile(const std::string& FileName, const T61850Data& Description) const {
  std::vector<std::string> lines;
  WriteLines(lines, Description);
  if (!Write61850CacheLines(FileName, lines)) {
    throw E61850Error(fmt::format("Cannot write \"{}\": {}", FileName, std::strerror(errno)));
  }
}

std::vector<std::string> Read61850CacheLines(const std::string& FileName) {
  TFileReadResult file = ReadRegularFile(FileName, kMaxCacheFileSize);
  // Passes on the reader's own error details rather than the default kind, Malformed.
  if (!file.Ok()) throw E61850CacheError(ReadErrorOf(file));
  return SplitLines(file.Text);
}

bool Write61850CacheLines(const std::string& FileName, const std::vector<std::string>& Lines) {
  // An empty name fails before any write is attempted.
  if (FileName.empty()) return false;
  return WriteFileAtomically(FileName, TextOfLines(Lines));
}

}  // namespace qor
