/*
 * Converts time-zone rules between one rule text and its separate parts, and keeps a list of named
 * zones with one of them marked as local. SetRule stores the text and lets Parse fill the parts; a
 * part setter stores its part and lets Compose rebuild the text. GetDeviceRule works from the
 * parts, not from the text. The list finds zones by description through IndexOfZone, and its set
 * and update methods go through AddOrUpdateZone or change the entry in place. Entries own their
 * zones, while FLocalZone merely points at one, so code that removes or replaces entries must
 * reset it.
 */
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

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

// ParseNames uses this to tell offsets from names, so a zone name cannot hold digits, signs or
// colons.
bool IsOffsetChar(char C) {
  return C == '+' || C == '-' || C == ':' || IsDigit(C);
}

// One to MaxDigits decimal digits and nothing else.
std::optional<int> ReadDigits(std::string_view Text, size_t MaxDigits) {
  // The length limit also keeps value within int; the callers here allow two or three digits.
  if (Text.empty() || Text.size() > MaxDigits) return std::nullopt;
  int value = 0;
  for (char c : Text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A name must not hold the item text's separator or line breaks, which the stored forms use.
bool IsValidName(std::string_view Name) {
  // UpperCase changes only a to z, so the comparison refuses names with ASCII lower-case letters
  // and lets other bytes pass.
  if (Name.empty() || UpperCase(Name) != Name) return false;
  for (char c : Name) {
    if (c == '#' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// [+|-]h[:m[:s]] in seconds; nothing when the text is not of that shape.
std::optional<int64_t> ReadSignedTime(std::string_view Text) {
  int64_t sign = 1;
  if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
    if (Text[0] == '-') sign = -1;
    Text.remove_prefix(1);
  }
  // An empty text splits into no pieces at all, so both "" and a lone sign give nothing.
  std::vector<std::string> pieces = SplitDelimited(Text, ':');
  if (pieces.empty() || pieces.size() > 3) return std::nullopt;
  static constexpr int64_t kScale[] = {kHour, 60, 1};
  int64_t total = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string& p = pieces[i];
    // Nine digits of hours times 3600 stay far below the int64_t limit.
    if (p.empty() || p.size() > 9) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    if (ec != std::errc() || end != p.data() + p.size()) return std::nullopt;
    total += value * kScale[i];
  }
  // The sign covers the whole time: "-3:30" adds up to 12600 seconds and gives -12600, not -3
  // hours plus 30 minutes.
  return sign * total;
}

std::string FormatDeviceOffset(int64_t Seconds) {
  std::string out = Seconds < 0 ? "-" : "";
  // The digits come from the absolute value, so the sign appears once in front. -12600 gives
  // "-3:30", 7200 gives "2", and 3605 gives "1:00:05", where the zero minutes are written to keep
  // the seconds in third place.
  int64_t a = std::llabs(Seconds);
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
std::vector<std::string> SplitItemText(std::string_view Text, char Sep) {
  std::vector<std::string> pieces;
  if (Text.empty()) return pieces;
  std::string current;
  size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] != Sep) {
      current += Text[i++];
      continue;
    }
    size_t run = 0;
    while (i < Text.size() && Text[i] == Sep) {
      ++run;
      ++i;
    }
    // A single separator is part of the piece: in the stored form it stands for a comma, which the
    // callers restore later.
    if (run == 1) {
      current += Sep;
      continue;
    }
    // In "Oslo###UTC" the run is 3, so one "#" stays with the first piece and the result is
    // "Oslo#" and "UTC".
    current.append(run - 2, Sep);
    pieces.push_back(std::move(current));
    current.clear();
  }
  // The last piece is added even when empty, so "UTC##" gives two pieces and still counts as
  // description plus rule in AddItem.
  pieces.push_back(std::move(current));
  return pieces;
}

std::string WithoutBlanks(std::string_view Text) {
  return ReplaceAll(Text, " ", "");
}

std::string HashesToCommas(std::string_view Text) {
  return ReplaceAll(Text, "#", ",");
}

// The entry text of a zone after an update: its lines joined by "##".
std::string EntryTextOf(const TPosixTimezoneString& Zone) {
  // Commas stay as they are here, unlike in GetItemText, which writes them as separators.
  return ReplaceAll(Zone.GetLines(), "\r\n", "##");
}

}  // namespace

// --- TPosixTimezoneString ---

TPosixTimezoneString::TPosixTimezoneString() {
  FRule = kDefaultRule;
  FDescription = kDefaultDescription;
  // The default rule parses in full, so every part has a value from the start. These are the
  // values that remain when a later rule does not parse.
  Parse();
}

void TPosixTimezoneString::SetRule(std::string_view Text) {
  FRule = std::string(Text);
  // FRule keeps the new text even when Parse takes nothing from it, so GetRule and the part
  // getters can then disagree. IsValidRule tells beforehand whether a text parses in full.
  Parse();
}

void TPosixTimezoneString::SetDescription(std::string_view Text) {
  FDescription = std::string(Text);
}

void TPosixTimezoneString::SetStdName(std::string_view Text) {
  FStdName = std::string(Text);
  // Compose overwrites FRule, here and in the other part setters. A rule text that did not parse
  // is therefore lost with the first such call and replaced by what the parts hold.
  Compose();
}

void TPosixTimezoneString::SetStdOffset(std::string_view Text) {
  FStdOffset = std::string(Text);
  Compose();
}

void TPosixTimezoneString::SetDstName(std::string_view Text) {
  FDstName = std::string(Text);
  Compose();
}

void TPosixTimezoneString::SetDstOffset(std::string_view Text) {
  FDstOffset = std::string(Text);
  Compose();
}

void TPosixTimezoneString::SetDstStartDate(std::string_view Text) {
  FDstStartDate = std::string(Text);
  Compose();
}

void TPosixTimezoneString::SetDstStartTime(std::string_view Text) {
  FDstStartTime = std::string(Text);
  Compose();
}

void TPosixTimezoneString::SetDstEndDate(std::string_view Text) {
  FDstEndDate = std::string(Text);
  Compose();
}

void TPosixTimezoneString::SetDstEndTime(std::string_view Text) {
  FDstEndTime = std::string(Text);
  Compose();
}

void TPosixTimezoneString::ClearDst() {
  // The DST offset, dates and times stay stored, so a later SetDstName brings the whole DST part
  // back into the rule.
  FDstName.clear();
  Compose();
}

std::string TPosixTimezoneString::GetLines() const {
  return FDescription + "\r\n" + FRule;
}

bool TPosixTimezoneString::SetLines(std::string_view Text) {
  std::vector<std::string> lines = SplitLines(Text);
  // An empty description passes, since "\r\nUTC" has two lines; an empty rule does not, since a
  // final break adds no line. On false the zone is unchanged.
  if (lines.size() != 2) return false;
  SetDescription(lines[0]);
  SetRule(lines[1]);
  return true;
}

std::string TPosixTimezoneString::GetItemText(char Sep) const {
  const std::string s(1, Sep);
  // The default zone gives "Tallinn# Estonia##EET+2EEST+1#M3.5.0/03:00:00#M10.5.0/04:00:00" with
  // "#": a double separator marks the border, a single one a comma.
  return ReplaceAll(FDescription + s + s + FRule, ",", s);
}

bool TPosixTimezoneString::SetItemText(char Sep, std::string_view Text) {
  std::vector<std::string> pieces = SplitItemText(Text, Sep);
  // The text is split before single separators become commas, as the double one could not be told
  // apart afterwards. SetLines then refuses anything but two pieces.
  return SetLines(ReplaceAll(Join(pieces, "\r\n"), std::string(1, Sep), ","));
}

std::string TPosixTimezoneString::GetDeviceRule() const {
  // A missing or unreadable offset counts as 0, so the zone "UTC" is written as "UTC0".
  const int64_t stdOffset = ReadSignedTime(FStdOffset).value_or(0);
  std::string out = FStdName + FormatDeviceOffset(-stdOffset);
  if (FDstName.empty()) return out;
  // POSIX reads an omitted DST offset as one hour ahead of standard time.
  const int64_t delta = FDstOffset.empty() ? kHour : ReadSignedTime(FDstOffset).value_or(0);
  // For the default rule the standard offset is 7200 and the delta 3600, which gives "EET-2" and
  // "EEST-3": the sign turns, and the delta becomes a full offset of 10800 seconds.
  out += FDstName + FormatDeviceOffset(-(stdOffset + delta));
  out += "," + FDstStartDate;
  if (!FDstStartTime.empty()) out += "/" + FDstStartTime;
  out += "," + FDstEndDate;
  if (!FDstEndTime.empty()) out += "/" + FDstEndTime;
  return out;
}

bool TPosixTimezoneString::ParseNames(std::string_view Text, bool StdOnly, Names& Out) {
  std::string names[2];
  std::string offsets[2];
  int current = 0;
  bool afterOffset = false;
  // Offset characters and name characters take turns: "EET+2EEST+1" fills name 0 with EET, offset
  // 0 with +2, name 1 with EEST and offset 1 with +1.
  for (char c : Text) {
    if (IsOffsetChar(c)) {
      offsets[current] += c;
      afterOffset = true;
      continue;
    }
    if (afterOffset) {
      // A third name ends the reading here, before current could index past the two-element
      // arrays.
      if (++current > 1) return false;
      afterOffset = false;
    }
    names[current] += c;
  }

  if (!StdOnly) {
    if (names[0].empty() || offsets[0].empty() || names[1].empty()) return false;
    if (!IsValidOffset(offsets[0], false) || !IsValidOffset(offsets[1], true)) return false;
    if (!IsValidName(names[0]) || !IsValidName(names[1])) return false;
    // Both dereferences rely on the IsValidOffset checks above, which accept only texts that
    // ReadSignedTime can read.
    const int64_t stdSeconds = *ReadSignedTime(offsets[0]);
    const int64_t delta = offsets[1].empty() ? kHour : *ReadSignedTime(offsets[1]);
    // Each offset may be valid alone while their sum, which GetDeviceRule writes, is not: "+23"
    // and "+2" make 25 hours and are refused.
    if (std::llabs(stdSeconds + delta) > kMaxDeviceOffset) return false;
  } else {
    // Without transition dates a DST name is not allowed, but the offset may be missing, as in
    // "UTC".
    if (!names[1].empty() || names[0].empty()) return false;
    if (!offsets[0].empty() && !IsValidOffset(offsets[0], false)) return false;
    if (!IsValidName(names[0])) return false;
  }
  // Out is written only after all checks, so a refused text leaves the caller's values alone.
  Out =
      Names{std::move(names[0]), std::move(offsets[0]), std::move(names[1]), std::move(offsets[1])};
  return true;
}

bool TPosixTimezoneString::ParseTransition(std::string_view Text, Transition& Out) {
  size_t slash = Text.find('/');
  // Without a slash, substr takes the npos as "to the end" and date is the whole text. The time is
  // then empty, which is valid, and so is a slash with nothing after it.
  std::string_view date = Text.substr(0, slash);
  std::string_view time = slash == std::string_view::npos ? "" : Text.substr(slash + 1);
  if (!IsValidDateRule(date) || !IsValidTime(time)) return false;
  Out = Transition{std::string(date), std::string(time)};
  return true;
}

void TPosixTimezoneString::Parse() {
  // One or three pieces are read; with any other number all parts stay as they were. The three
  // pieces are taken separately, so a bad start date still lets the names and the end date change.
  std::vector<std::string> parts = SplitDelimited(FRule, ',');
  Names names;
  if (parts.size() == 3) {
    if (ParseNames(parts[0], false, names)) {
      FStdName = std::move(names.StdName);
      FStdOffset = std::move(names.StdOffset);
      FDstName = std::move(names.DstName);
      FDstOffset = std::move(names.DstOffset);
    }
    Transition t;
    if (ParseTransition(parts[1], t)) {
      FDstStartDate = std::move(t.Date);
      FDstStartTime = std::move(t.Time);
    }
    if (ParseTransition(parts[2], t)) {
      FDstEndDate = std::move(t.Date);
      FDstEndTime = std::move(t.Time);
    }
  } else if (parts.size() == 1) {
    if (ParseNames(parts[0], true, names)) {
      FStdName = std::move(names.StdName);
      FStdOffset = std::move(names.StdOffset);
      // Clearing the name is enough to switch DST off, because Compose and GetDeviceRule stop at
      // an empty FDstName. The old DST offset and dates stay behind it.
      FDstName.clear();
    }
  }
}

void TPosixTimezoneString::Compose() {
  // The parts are joined unchecked. With an empty DST offset the comma follows the name directly,
  // which ParseNames reads back as a delta of one hour.
  FRule = FStdName + FStdOffset;
  if (FDstName.empty()) return;
  FRule += FDstName + FDstOffset + "," + FDstStartDate;
  if (!FDstStartTime.empty()) FRule += "/" + FDstStartTime;
  FRule += "," + FDstEndDate;
  if (!FDstEndTime.empty()) FRule += "/" + FDstEndTime;
}

bool TPosixTimezoneString::IsValidRule(std::string_view Text) {
  // Splits and checks the same way as Parse, so a rule accepted here is one that Parse takes over
  // in full.
  std::vector<std::string> parts = SplitDelimited(Text, ',');
  if (parts.size() == 3) {
    return IsValidNames(parts[0], false) && IsValidTransition(parts[1]) &&
           IsValidTransition(parts[2]);
  }
  return parts.size() == 1 && IsValidNames(parts[0], true);
}

bool TPosixTimezoneString::IsValidNames(std::string_view Text, bool StdOnly) {
  Names unused;
  return ParseNames(Text, StdOnly, unused);
}

bool TPosixTimezoneString::IsValidTransition(std::string_view Text) {
  Transition unused;
  return ParseTransition(Text, unused);
}

bool TPosixTimezoneString::IsValidDateRule(std::string_view Text) {
  if (Text.empty() || !IsDigit(Text.back())) return false;
  if (Text[0] == 'M') {
    std::vector<std::string> pieces = SplitDelimited(Text.substr(1), '.');
    if (pieces.size() != 3) return false;
    std::optional<int> month = ReadDigits(pieces[0], 2);
    std::optional<int> week = ReadDigits(pieces[1], 2);
    std::optional<int> day = ReadDigits(pieces[2], 2);
    // "M3.5.0" reads as month 3, week 5, day 0. ReadDigits accepts no sign, so day needs no lower
    // bound.
    return month && week && day && *month >= 1 && *month <= 12 && *week >= 1 && *week <= 5 &&
           *day <= 6;
  }
  if (Text[0] == 'J') {
    // Days after "J" count from 1 to 365 and skip February 29; the plain form below counts from 0
    // and includes it, hence its different range.
    std::optional<int> n = ReadDigits(Text.substr(1), 3);
    return n && *n >= 1 && *n <= 365;
  }
  std::optional<int> n = ReadDigits(Text, 3);
  return n && *n <= 365;
}

bool TPosixTimezoneString::IsValidOffset(std::string_view Text, bool EmptyResult) {
  // Must come before Text.back(), which needs at least one character. EmptyResult lets the caller
  // decide whether the text may be left out: a DST delta or a transition time may.
  if (Text.empty()) return EmptyResult;
  if (!IsDigit(Text.back())) return false;
  if (Text[0] == '+' || Text[0] == '-') Text.remove_prefix(1);
  std::vector<std::string> pieces = SplitDelimited(Text, ':');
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

TTimeZoneList::TTimeZoneList() : FWorking(std::make_unique<TPosixTimezoneString>()) {
  // AddItem makes a zone local when there is none, so the order of these calls decides the initial
  // local zone.
  AddItem("Tallinn,Estonia##EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00");
  AddItem("Helsinki,Finland##EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00");
  AddItem("Stockholm,Sweden##CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00");
  AddItem("UTC##UTC");
}

std::string TTimeZoneList::GetEntryText(int N) const {
  if (N < 0 || N >= Count()) return {};
  return FEntries[static_cast<size_t>(N)].Text;
}

int TTimeZoneList::AddItem(std::string_view ItemText) {
  auto zone = std::make_unique<TPosixTimezoneString>();
  std::vector<std::string> pieces = SplitItemText(ItemText, '#');
  if (pieces.size() < 2) {
    // The new zone starts with the default description, which would otherwise stay on a text that
    // is only a rule.
    zone->SetDescription("");
    zone->SetRule(HashesToCommas(ItemText));
  } else {
    zone->SetDescription(HashesToCommas(pieces[0]));
    pieces.erase(pieces.begin());
    // Further pieces stay in the rule, with their "##" turned into ",,"; LoadItem, in contrast,
    // keeps only the last piece.
    zone->SetRule(HashesToCommas(Join(pieces, "##")));
  }
  // The zone lives on the heap, so this pointer stays good when FEntries grows and moves its
  // entries.
  if (FLocalZone == nullptr) FLocalZone = zone.get();
  FEntries.push_back(Entry{std::string(ItemText), std::move(zone)});
  return Count() - 1;
}

void TTimeZoneList::Delete(int N) {
  if (N < 0 || N >= Count()) return;
  auto it = FEntries.begin() + N;
  // Compared before erase frees the zone. No other zone takes over; the next AddItem fills the
  // empty place.
  if (it->Zone.get() == FLocalZone) FLocalZone = nullptr;
  FEntries.erase(it);
}

void TTimeZoneList::Clear() {
  FLocalZone = nullptr;
  FEntries.clear();
}

void TTimeZoneList::Assign(const TTimeZoneList& From) {
  if (&From == this) return;
  std::vector<Entry> entries;
  TPosixTimezoneString* local = nullptr;
  for (const Entry& entry : From.FEntries) {
    entries.push_back(Entry{entry.Text, std::make_unique<TPosixTimezoneString>(*entry.Zone)});
    // The local zone is found by its position in From and set to the copy at the same place;
    // From's own pointer would refer to a zone of the other list.
    if (entry.Zone.get() == From.FLocalZone) local = entries.back().Zone.get();
  }
  // Frees the old zones, so pointers taken earlier from GetZone or FindZone end here.
  FEntries = std::move(entries);
  FLocalZone = local;
  *FWorking = *From.FWorking;
}

int TTimeZoneList::IndexOfZone(std::string_view Name) const {
  const std::string key = WithoutBlanks(Name);
  if (SameText(key, "localtime")) {
    for (int i = 0; i < Count(); ++i) {
      // Without a local zone FLocalZone is nullptr, which no entry holds, and the search ends in
      // -1.
      if (FEntries[static_cast<size_t>(i)].Zone.get() == FLocalZone) return i;
    }
    return -1;
  }
  for (int i = 0; i < Count(); ++i) {
    // "Tallinn,Estonia" finds "Tallinn, Estonia". AddItem does not look for duplicates, and the
    // first match wins; an empty Name matches a zone with an empty description.
    if (WithoutBlanks(FEntries[static_cast<size_t>(i)].Zone->GetDescription()) == key) return i;
  }
  return -1;
}

TPosixTimezoneString* TTimeZoneList::FindZone(std::string_view Name) {
  // GetZone turns the -1 of a failed search into nullptr.
  return GetZone(IndexOfZone(Name));
}

const TPosixTimezoneString* TTimeZoneList::FindZone(std::string_view Name) const {
  return GetZone(IndexOfZone(Name));
}

std::string TTimeZoneList::FindRule(std::string_view Name) const {
  const TPosixTimezoneString* zone = FindZone(Name);
  return zone ? zone->GetRule() : std::string();
}

std::string TTimeZoneList::ResolveRule(std::string_view Name) const {
  const TPosixTimezoneString* zone = FindZone(Name);
  return zone ? zone->GetRule() : std::string(Name);
}

TPosixTimezoneString* TTimeZoneList::GetZone(int N) {
  if (N < 0 || N >= Count()) return nullptr;
  // The list keeps ownership. Changing the zone through this pointer does not touch the entry's
  // Text, so GetEntryText still returns the old text while GetZoneItem shows the change.
  return FEntries[static_cast<size_t>(N)].Zone.get();
}

const TPosixTimezoneString* TTimeZoneList::GetZone(int N) const {
  if (N < 0 || N >= Count()) return nullptr;
  return FEntries[static_cast<size_t>(N)].Zone.get();
}

std::string TTimeZoneList::GetZoneItem(int N) const {
  const TPosixTimezoneString* zone = GetZone(N);
  return zone ? zone->GetItemText('#') : std::string();
}

std::string TTimeZoneList::GetLocalRule() const {
  return FLocalZone ? FLocalZone->GetRule() : std::string();
}

std::string TTimeZoneList::GetLocalItem() const {
  return FLocalZone ? FLocalZone->GetItemText('#') : std::string();
}

void TTimeZoneList::SetZone(std::string_view Name, std::string_view Rule) {
  AddOrUpdateZone(Name, Rule);
}

TPosixTimezoneString* TTimeZoneList::AddOrUpdateZone(std::string_view Name, std::string_view Rule) {
  // Copies: Name and Rule may be texts of a zone of this list.
  const std::string nameText(Name);
  const std::string ruleText(Rule);
  int n = IndexOfZone(nameText);
  if (n < 0) return GetZone(AddItem(nameText + "##" + ruleText));
  Entry& entry = FEntries[static_cast<size_t>(n)];
  // Only the rule changes; the description keeps its own spelling even when Name differs in
  // blanks.
  entry.Zone->SetRule(ruleText);
  entry.Text = EntryTextOf(*entry.Zone);
  return entry.Zone.get();
}

void TTimeZoneList::UpdateZone(std::string_view OldName, const TPosixTimezoneString& Zone) {
  const std::string description = Zone.GetDescription();
  const std::string rule = Zone.GetRule();
  int n = IndexOfZone(OldName);
  // The description also counts as taken when it is the zone's own, so an unchanged name leads to
  // SetZone and a plain rule update. If another zone has it, that one gets the rule and the zone
  // of OldName stays as it is. Renaming works in place, so a local zone stays local.
  if (n >= 0 && IndexOfZone(description) < 0) {
    Entry& entry = FEntries[static_cast<size_t>(n)];
    entry.Zone->SetDescription(description);
    entry.Zone->SetRule(rule);
    entry.Text = EntryTextOf(*entry.Zone);
    return;
  }
  SetZone(description, rule);
}

void TTimeZoneList::LoadItem(std::string_view ItemText) {
  std::vector<std::string> pieces = SplitItemText(ItemText, '#');
  if (pieces.size() < 2) return;
  FWorking->SetDescription(HashesToCommas(pieces.front()));
  FWorking->SetRule(HashesToCommas(pieces.back()));
  SetZone(FWorking->GetDescription(), FWorking->GetRule());
}

void TTimeZoneList::SetLocalRule(std::string_view Rule) {
  // Without a local zone, "localtime" is not found, so AddItem creates a zone of that description
  // and makes it local.
  SetZone("localtime", Rule);
}

void TTimeZoneList::SetLocalItem(std::string_view Text) {
  if (Text.find("##") == std::string_view::npos) {
    // A rule may come in the stored form too.
    SetLocalRule(HashesToCommas(Text));
    return;
  }
  // An item that does not give a description and a rule must not act on stale scratch values.
  if (!FWorking->SetItemText('#', Text)) return;
  // AddOrUpdateZone returns the zone it found or added, so FLocalZone points into this list and is
  // not nullptr.
  FLocalZone = AddOrUpdateZone(FWorking->GetDescription(), FWorking->GetRule());
}

void TTimeZoneList::SetLocalZone(const TPosixTimezoneString* Zone) {
  if (Zone == nullptr) return;
  // Only the texts are taken over: FLocalZone points at this list's own entry, and the given zone
  // may belong elsewhere.
  FLocalZone = AddOrUpdateZone(Zone->GetDescription(), Zone->GetRule());
}

}  // namespace qor
