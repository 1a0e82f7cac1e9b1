#pragma once

// Time-zone rules in the program's own POSIX-like notation, where offsets count east of UTC as
// positive and the daylight-saving offset is a delta added to the standard offset
// ("EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00"), and the configuration's list of named zones.
// The device expects standard POSIX TZ text, which GetDeviceRule writes. Nothing here raises.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class TPosixTimezoneString {
 public:
  static constexpr const char* kDefaultRule = "EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00";
  static constexpr const char* kDefaultDescription = "Tallinn, Estonia";

  TPosixTimezoneString();

  // Rule holds the text as given; parts that do not parse keep their previous values.
  void SetRule(std::string_view text);
  void SetDescription(std::string_view text);

  // Each part setter rebuilds Rule from the parts; none validates its text.
  void SetStdName(std::string_view text);
  void SetStdOffset(std::string_view text);
  void SetDstName(std::string_view text);
  void SetDstOffset(std::string_view text);
  void SetDstStartDate(std::string_view text);
  void SetDstStartTime(std::string_view text);
  void SetDstEndDate(std::string_view text);
  void SetDstEndTime(std::string_view text);
  // Empties DstName, so the rebuilt rule has no DST part.
  void ClearDst();

  const std::string& GetRule() const { return Rule; }
  const std::string& GetDescription() const { return Description; }
  const std::string& GetStdName() const { return StdName; }
  const std::string& GetStdOffset() const { return StdOffset; }
  const std::string& GetDstName() const { return DstName; }
  const std::string& GetDstOffset() const { return DstOffset; }
  const std::string& GetDstStartDate() const { return DstStartDate; }
  const std::string& GetDstStartTime() const { return DstStartTime; }
  const std::string& GetDstEndDate() const { return DstEndDate; }
  const std::string& GetDstEndTime() const { return DstEndTime; }

  // Description, CR LF, Rule.
  std::string GetLines() const;
  // Takes a text of exactly two lines (description, rule); answers whether it did.
  bool SetLines(std::string_view text);

  // Description + sep + sep + Rule with every "," written as sep: the stored form with '#'.
  std::string GetItemText(char sep) const;
  // Reads both the stored form and the plain one; answers whether the text was taken. In a run
  // of three or more separators the last two split, so a description may end in ",".
  bool SetItemText(char sep, std::string_view text);

  // The rule in POSIX TZ form: offsets negated, the DST offset written as the full offset.
  std::string GetDeviceRule() const;

  static bool IsValidRule(std::string_view text);
  static bool IsValidNames(std::string_view text, bool stdOnly);
  static bool IsValidTransition(std::string_view text);
  static bool IsValidDateRule(std::string_view text);
  static bool IsValidOffset(std::string_view text, bool emptyResult);
  static bool IsValidTime(std::string_view text) { return IsValidOffset(text, true); }

 private:
  struct Names {
    std::string stdName;
    std::string stdOffset;
    std::string dstName;
    std::string dstOffset;
  };
  struct Transition {
    std::string date;
    std::string time;
  };

  static bool ParseNames(std::string_view text, bool stdOnly, Names& out);
  static bool ParseTransition(std::string_view text, Transition& out);
  void Parse();
  void Compose();

  std::string Rule;
  std::string Description;
  std::string DstEndDate;
  std::string DstName;
  std::string StdName;
  std::string DstEndTime;
  std::string DstStartTime;
  std::string DstOffset;
  std::string DstStartDate;
  std::string StdOffset;
};

// The configuration's named zones, each entry an item text and its owned zone, plus the local
// zone the device uses. Names are compared with every blank removed and case-sensitively; the
// name "localtime" in any case always means the local zone.
class TTimeZoneList {
 public:
  // Adds the four built-in zones; the first becomes the local zone.
  TTimeZoneList();
  TTimeZoneList(const TTimeZoneList&) = delete;
  TTimeZoneList& operator=(const TTimeZoneList&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  // The entry's text as it was added or last updated; empty when n is out of range.
  std::string GetEntryText(int n) const;

  // Appends a zone from "description##rule" (both forms); a text without "##" is a rule with an
  // empty description. Becomes the local zone when there is none. Returns the new index.
  int AddItem(std::string_view itemText);
  // Frees the zone; deleting the local zone leaves the list without one.
  void Delete(int n);
  void Clear();

  // -1, nullptr, "" when no zone matches.
  int IndexOfZone(std::string_view name) const;
  TPosixTimezoneString* FindZone(std::string_view name);
  const TPosixTimezoneString* FindZone(std::string_view name) const;
  std::string FindRule(std::string_view name) const;
  // The matching zone's rule, else the name itself: a port carries a zone name or a rule.
  std::string ResolveRule(std::string_view name) const;

  // nullptr or "" when n is out of range.
  TPosixTimezoneString* GetZone(int n);
  const TPosixTimezoneString* GetZone(int n) const;
  std::string GetZoneItem(int n) const;

  // nullptr or "" when the list has no local zone.
  TPosixTimezoneString* GetLocalZone() { return LocalZone; }
  const TPosixTimezoneString* GetLocalZone() const { return LocalZone; }
  std::string GetLocalRule() const;
  std::string GetLocalItem() const;

  // Adds "name##rule" when no zone matches name, else sets the matching zone's rule.
  void SetZone(std::string_view name, std::string_view rule);
  TPosixTimezoneString* AddOrUpdateZone(std::string_view name, std::string_view rule);
  // Renames the zone of oldName when the new description is free; otherwise adds or updates the
  // zone of the new description.
  void UpdateZone(std::string_view oldName, const TPosixTimezoneString& zone);
  // "description##...##rule" in either form: only the first and the last piece count.
  void LoadItem(std::string_view itemText);

  void SetLocalRule(std::string_view rule);
  // An item text makes its zone (added or updated) the local zone; a text without "##" is the
  // local zone's new rule.
  void SetLocalItem(std::string_view text);
  // Adds or updates a zone like the given one and makes it the local zone; nullptr does nothing.
  void SetLocalZone(const TPosixTimezoneString* zone);

  TPosixTimezoneString& WorkingZone() { return *Working; }

 private:
  struct Entry {
    std::string text;
    std::unique_ptr<TPosixTimezoneString> zone;
  };

  std::vector<Entry> entries_;
  std::unique_ptr<TPosixTimezoneString> Working;
  TPosixTimezoneString* LocalZone = nullptr;
};

}  // namespace qor
