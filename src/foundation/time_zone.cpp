#include "foundation/time_zone.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "foundation/text_utils.h"

namespace qor {

namespace {

constexpr int64_t kHour = 3600;
// POSIX TZ readers refuse offsets beyond 24 hours.
constexpr int64_t kMaxDeviceOffset = 24 * kHour;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsOffsetChar(char c) {
  return c == '+' || c == '-' || c == ':' || IsDigit(c);
}

// One to maxDigits decimal digits and nothing else.
std::optional<int> ReadDigits(std::string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A name must not hold the item text's separator or line breaks, which the stored forms use.
bool IsValidName(std::string_view name) {
  if (name.empty() || UpperCase(name) != name) return false;
  for (char c : name) {
    if (c == '#' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// [+|-]h[:m[:s]] in seconds; nothing when the text is not of that shape.
std::optional<int64_t> ReadSignedTime(std::string_view text) {
  int64_t sign = 1;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (text[0] == '-') sign = -1;
    text.remove_prefix(1);
  }
  std::vector<std::string> pieces = SplitDelimited(text, ':');
  if (pieces.empty() || pieces.size() > 3) return std::nullopt;
  static constexpr int64_t kScale[] = {kHour, 60, 1};
  int64_t total = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string& p = pieces[i];
    if (p.empty() || p.size() > 9) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    if (ec != std::errc() || end != p.data() + p.size()) return std::nullopt;
    total += value * kScale[i];
  }
  return sign * total;
}

std::string FormatDeviceOffset(int64_t seconds) {
  std::string out = seconds < 0 ? "-" : "";
  int64_t a = std::llabs(seconds);
  int64_t h = a / kHour;
  int64_t m = a / 60 % 60;
  int64_t s = a % 60;
  out += fmt::format("{}", h);
  if (m != 0 || s != 0) out += fmt::format(":{:02}", m);
  if (s != 0) out += fmt::format(":{:02}", s);
  return out;
}

// Pieces of an item text between runs of two or more separators. A description ending in ","
// is stored with the separator run that follows it, so a run splits at its last two separators
// and the ones before it stay with the preceding piece (a valid rule never starts with ",").
std::vector<std::string> SplitItemText(std::string_view text, char sep) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::string current;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != sep) {
      current += text[i++];
      continue;
    }
    size_t run = 0;
    while (i < text.size() && text[i] == sep) {
      ++run;
      ++i;
    }
    if (run == 1) {
      current += sep;
      continue;
    }
    current.append(run - 2, sep);
    pieces.push_back(std::move(current));
    current.clear();
  }
  pieces.push_back(std::move(current));
  return pieces;
}

std::string WithoutBlanks(std::string_view text) {
  return ReplaceAll(text, " ", "");
}

std::string HashesToCommas(std::string_view text) {
  return ReplaceAll(text, "#", ",");
}

// The entry text of a zone after an update: its lines joined by "##".
std::string EntryTextOf(const TPosixTimezoneString& zone) {
  return ReplaceAll(zone.GetLines(), "\r\n", "##");
}

}  // namespace

// --- TPosixTimezoneString ---

TPosixTimezoneString::TPosixTimezoneString() {
  Rule = kDefaultRule;
  Description = kDefaultDescription;
  Parse();
}

void TPosixTimezoneString::SetRule(std::string_view text) {
  Rule = std::string(text);
  Parse();
}

void TPosixTimezoneString::SetDescription(std::string_view text) {
  Description = std::string(text);
}

void TPosixTimezoneString::SetStdName(std::string_view text) {
  StdName = std::string(text);
  Compose();
}

void TPosixTimezoneString::SetStdOffset(std::string_view text) {
  StdOffset = std::string(text);
  Compose();
}

void TPosixTimezoneString::SetDstName(std::string_view text) {
  DstName = std::string(text);
  Compose();
}

void TPosixTimezoneString::SetDstOffset(std::string_view text) {
  DstOffset = std::string(text);
  Compose();
}

void TPosixTimezoneString::SetDstStartDate(std::string_view text) {
  DstStartDate = std::string(text);
  Compose();
}

void TPosixTimezoneString::SetDstStartTime(std::string_view text) {
  DstStartTime = std::string(text);
  Compose();
}

void TPosixTimezoneString::SetDstEndDate(std::string_view text) {
  DstEndDate = std::string(text);
  Compose();
}

void TPosixTimezoneString::SetDstEndTime(std::string_view text) {
  DstEndTime = std::string(text);
  Compose();
}

void TPosixTimezoneString::ClearDst() {
  DstName.clear();
  Compose();
}

std::string TPosixTimezoneString::GetLines() const {
  return Description + "\r\n" + Rule;
}

bool TPosixTimezoneString::SetLines(std::string_view text) {
  std::vector<std::string> lines = SplitLines(text);
  if (lines.size() != 2) return false;
  SetDescription(lines[0]);
  SetRule(lines[1]);
  return true;
}

std::string TPosixTimezoneString::GetItemText(char sep) const {
  const std::string s(1, sep);
  return ReplaceAll(Description + s + s + Rule, ",", s);
}

bool TPosixTimezoneString::SetItemText(char sep, std::string_view text) {
  std::vector<std::string> pieces = SplitItemText(text, sep);
  return SetLines(ReplaceAll(Join(pieces, "\r\n"), std::string(1, sep), ","));
}

std::string TPosixTimezoneString::GetDeviceRule() const {
  const int64_t stdOffset = ReadSignedTime(StdOffset).value_or(0);
  std::string out = StdName + FormatDeviceOffset(-stdOffset);
  if (DstName.empty()) return out;
  // POSIX reads an omitted DST offset as one hour ahead of standard time.
  const int64_t delta = DstOffset.empty() ? kHour : ReadSignedTime(DstOffset).value_or(0);
  out += DstName + FormatDeviceOffset(-(stdOffset + delta));
  out += "," + DstStartDate;
  if (!DstStartTime.empty()) out += "/" + DstStartTime;
  out += "," + DstEndDate;
  if (!DstEndTime.empty()) out += "/" + DstEndTime;
  return out;
}

bool TPosixTimezoneString::ParseNames(std::string_view text, bool stdOnly, Names& out) {
  std::string names[2];
  std::string offsets[2];
  int current = 0;
  bool afterOffset = false;
  for (char c : text) {
    if (IsOffsetChar(c)) {
      offsets[current] += c;
      afterOffset = true;
      continue;
    }
    if (afterOffset) {
      if (++current > 1) return false;
      afterOffset = false;
    }
    names[current] += c;
  }

  if (!stdOnly) {
    if (names[0].empty() || offsets[0].empty() || names[1].empty()) return false;
    if (!IsValidOffset(offsets[0], false) || !IsValidOffset(offsets[1], true)) return false;
    if (!IsValidName(names[0]) || !IsValidName(names[1])) return false;
    const int64_t stdSeconds = *ReadSignedTime(offsets[0]);
    const int64_t delta = offsets[1].empty() ? kHour : *ReadSignedTime(offsets[1]);
    if (std::llabs(stdSeconds + delta) > kMaxDeviceOffset) return false;
  } else {
    if (!names[1].empty() || names[0].empty()) return false;
    if (!offsets[0].empty() && !IsValidOffset(offsets[0], false)) return false;
    if (!IsValidName(names[0])) return false;
  }
  out =
      Names{std::move(names[0]), std::move(offsets[0]), std::move(names[1]), std::move(offsets[1])};
  return true;
}

bool TPosixTimezoneString::ParseTransition(std::string_view text, Transition& out) {
  size_t slash = text.find('/');
  std::string_view date = text.substr(0, slash);
  std::string_view time = slash == std::string_view::npos ? "" : text.substr(slash + 1);
  if (!IsValidDateRule(date) || !IsValidTime(time)) return false;
  out = Transition{std::string(date), std::string(time)};
  return true;
}

void TPosixTimezoneString::Parse() {
  std::vector<std::string> parts = SplitDelimited(Rule, ',');
  Names names;
  if (parts.size() == 3) {
    if (ParseNames(parts[0], false, names)) {
      StdName = std::move(names.stdName);
      StdOffset = std::move(names.stdOffset);
      DstName = std::move(names.dstName);
      DstOffset = std::move(names.dstOffset);
    }
    Transition t;
    if (ParseTransition(parts[1], t)) {
      DstStartDate = std::move(t.date);
      DstStartTime = std::move(t.time);
    }
    if (ParseTransition(parts[2], t)) {
      DstEndDate = std::move(t.date);
      DstEndTime = std::move(t.time);
    }
  } else if (parts.size() == 1) {
    if (ParseNames(parts[0], true, names)) {
      StdName = std::move(names.stdName);
      StdOffset = std::move(names.stdOffset);
      DstName.clear();
    }
  }
}

void TPosixTimezoneString::Compose() {
  Rule = StdName + StdOffset;
  if (DstName.empty()) return;
  Rule += DstName + DstOffset + "," + DstStartDate;
  if (!DstStartTime.empty()) Rule += "/" + DstStartTime;
  Rule += "," + DstEndDate;
  if (!DstEndTime.empty()) Rule += "/" + DstEndTime;
}

bool TPosixTimezoneString::IsValidRule(std::string_view text) {
  std::vector<std::string> parts = SplitDelimited(text, ',');
  if (parts.size() == 3) {
    return IsValidNames(parts[0], false) && IsValidTransition(parts[1]) &&
           IsValidTransition(parts[2]);
  }
  return parts.size() == 1 && IsValidNames(parts[0], true);
}

bool TPosixTimezoneString::IsValidNames(std::string_view text, bool stdOnly) {
  Names unused;
  return ParseNames(text, stdOnly, unused);
}

bool TPosixTimezoneString::IsValidTransition(std::string_view text) {
  Transition unused;
  return ParseTransition(text, unused);
}

bool TPosixTimezoneString::IsValidDateRule(std::string_view text) {
  if (text.empty() || !IsDigit(text.back())) return false;
  if (text[0] == 'M') {
    std::vector<std::string> pieces = SplitDelimited(text.substr(1), '.');
    if (pieces.size() != 3) return false;
    std::optional<int> month = ReadDigits(pieces[0], 2);
    std::optional<int> week = ReadDigits(pieces[1], 2);
    std::optional<int> day = ReadDigits(pieces[2], 2);
    return month && week && day && *month >= 1 && *month <= 12 && *week >= 1 && *week <= 5 &&
           *day <= 6;
  }
  if (text[0] == 'J') {
    std::optional<int> n = ReadDigits(text.substr(1), 3);
    return n && *n >= 1 && *n <= 365;
  }
  std::optional<int> n = ReadDigits(text, 3);
  return n && *n <= 365;
}

bool TPosixTimezoneString::IsValidOffset(std::string_view text, bool emptyResult) {
  if (text.empty()) return emptyResult;
  if (!IsDigit(text.back())) return false;
  if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
  std::vector<std::string> pieces = SplitDelimited(text, ':');
  if (pieces.empty() || pieces.size() > 3) return false;
  std::optional<int> hours = ReadDigits(pieces[0], 2);
  if (!hours || *hours > 23) return false;
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::optional<int> value = ReadDigits(pieces[i], 2);
    if (!value || *value > 59) return false;
  }
  return true;
}

// --- TTimeZoneList ---

TTimeZoneList::TTimeZoneList() : Working(std::make_unique<TPosixTimezoneString>()) {
  AddItem("Tallinn,Estonia##EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00");
  AddItem("Helsinki,Finland##EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00");
  AddItem("Stockholm,Sweden##CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00");
  AddItem("UTC##UTC");
}

std::string TTimeZoneList::GetEntryText(int n) const {
  if (n < 0 || n >= Count()) return {};
  return entries_[static_cast<size_t>(n)].text;
}

int TTimeZoneList::AddItem(std::string_view itemText) {
  auto zone = std::make_unique<TPosixTimezoneString>();
  std::vector<std::string> pieces = SplitItemText(itemText, '#');
  if (pieces.size() < 2) {
    zone->SetDescription("");
    zone->SetRule(HashesToCommas(itemText));
  } else {
    zone->SetDescription(HashesToCommas(pieces[0]));
    pieces.erase(pieces.begin());
    zone->SetRule(HashesToCommas(Join(pieces, "##")));
  }
  if (LocalZone == nullptr) LocalZone = zone.get();
  entries_.push_back(Entry{std::string(itemText), std::move(zone)});
  return Count() - 1;
}

void TTimeZoneList::Delete(int n) {
  if (n < 0 || n >= Count()) return;
  auto it = entries_.begin() + n;
  if (it->zone.get() == LocalZone) LocalZone = nullptr;
  entries_.erase(it);
}

void TTimeZoneList::Clear() {
  LocalZone = nullptr;
  entries_.clear();
}

int TTimeZoneList::IndexOfZone(std::string_view name) const {
  const std::string key = WithoutBlanks(name);
  if (SameText(key, "localtime")) {
    for (int i = 0; i < Count(); ++i) {
      if (entries_[static_cast<size_t>(i)].zone.get() == LocalZone) return i;
    }
    return -1;
  }
  for (int i = 0; i < Count(); ++i) {
    if (WithoutBlanks(entries_[static_cast<size_t>(i)].zone->GetDescription()) == key) return i;
  }
  return -1;
}

TPosixTimezoneString* TTimeZoneList::FindZone(std::string_view name) {
  return GetZone(IndexOfZone(name));
}

const TPosixTimezoneString* TTimeZoneList::FindZone(std::string_view name) const {
  return GetZone(IndexOfZone(name));
}

std::string TTimeZoneList::FindRule(std::string_view name) const {
  const TPosixTimezoneString* zone = FindZone(name);
  return zone ? zone->GetRule() : std::string();
}

std::string TTimeZoneList::ResolveRule(std::string_view name) const {
  const TPosixTimezoneString* zone = FindZone(name);
  return zone ? zone->GetRule() : std::string(name);
}

TPosixTimezoneString* TTimeZoneList::GetZone(int n) {
  if (n < 0 || n >= Count()) return nullptr;
  return entries_[static_cast<size_t>(n)].zone.get();
}

const TPosixTimezoneString* TTimeZoneList::GetZone(int n) const {
  if (n < 0 || n >= Count()) return nullptr;
  return entries_[static_cast<size_t>(n)].zone.get();
}

std::string TTimeZoneList::GetZoneItem(int n) const {
  const TPosixTimezoneString* zone = GetZone(n);
  return zone ? zone->GetItemText('#') : std::string();
}

std::string TTimeZoneList::GetLocalRule() const {
  return LocalZone ? LocalZone->GetRule() : std::string();
}

std::string TTimeZoneList::GetLocalItem() const {
  return LocalZone ? LocalZone->GetItemText('#') : std::string();
}

void TTimeZoneList::SetZone(std::string_view name, std::string_view rule) {
  AddOrUpdateZone(name, rule);
}

TPosixTimezoneString* TTimeZoneList::AddOrUpdateZone(std::string_view name, std::string_view rule) {
  // Copies: name and rule may be texts of a zone of this list.
  const std::string nameText(name);
  const std::string ruleText(rule);
  int n = IndexOfZone(nameText);
  if (n < 0) return GetZone(AddItem(nameText + "##" + ruleText));
  Entry& entry = entries_[static_cast<size_t>(n)];
  entry.zone->SetRule(ruleText);
  entry.text = EntryTextOf(*entry.zone);
  return entry.zone.get();
}

void TTimeZoneList::UpdateZone(std::string_view oldName, const TPosixTimezoneString& zone) {
  const std::string description = zone.GetDescription();
  const std::string rule = zone.GetRule();
  int n = IndexOfZone(oldName);
  if (n >= 0 && IndexOfZone(description) < 0) {
    Entry& entry = entries_[static_cast<size_t>(n)];
    entry.zone->SetDescription(description);
    entry.zone->SetRule(rule);
    entry.text = EntryTextOf(*entry.zone);
    return;
  }
  SetZone(description, rule);
}

void TTimeZoneList::LoadItem(std::string_view itemText) {
  std::vector<std::string> pieces = SplitItemText(itemText, '#');
  if (pieces.size() < 2) return;
  Working->SetDescription(HashesToCommas(pieces.front()));
  Working->SetRule(HashesToCommas(pieces.back()));
  SetZone(Working->GetDescription(), Working->GetRule());
}

void TTimeZoneList::SetLocalRule(std::string_view rule) {
  SetZone("localtime", rule);
}

void TTimeZoneList::SetLocalItem(std::string_view text) {
  if (text.find("##") == std::string_view::npos) {
    // A rule may come in the stored form too.
    SetLocalRule(HashesToCommas(text));
    return;
  }
  // An item that does not give a description and a rule must not act on stale scratch values.
  if (!Working->SetItemText('#', text)) return;
  LocalZone = AddOrUpdateZone(Working->GetDescription(), Working->GetRule());
}

void TTimeZoneList::SetLocalZone(const TPosixTimezoneString* zone) {
  if (zone == nullptr) return;
  LocalZone = AddOrUpdateZone(zone->GetDescription(), zone->GetRule());
}

}  // namespace qor
