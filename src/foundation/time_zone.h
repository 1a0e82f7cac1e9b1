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
  void SetRule(std::string_view Text);
  void SetDescription(std::string_view Text);

  // Each part setter rebuilds Rule from the parts; none validates its text.
  void SetStdName(std::string_view Text);
  void SetStdOffset(std::string_view Text);
  void SetDstName(std::string_view Text);
  void SetDstOffset(std::string_view Text);
  void SetDstStartDate(std::string_view Text);
  void SetDstStartTime(std::string_view Text);
  void SetDstEndDate(std::string_view Text);
  void SetDstEndTime(std::string_view Text);
  // Empties DstName, so the rebuilt rule has no DST part.
  void ClearDst();

  const std::string& GetRule() const { return FRule; }
  const std::string& GetDescription() const { return FDescription; }
  const std::string& GetStdName() const { return FStdName; }
  const std::string& GetStdOffset() const { return FStdOffset; }
  const std::string& GetDstName() const { return FDstName; }
  const std::string& GetDstOffset() const { return FDstOffset; }
  const std::string& GetDstStartDate() const { return FDstStartDate; }
  const std::string& GetDstStartTime() const { return FDstStartTime; }
  const std::string& GetDstEndDate() const { return FDstEndDate; }
  const std::string& GetDstEndTime() const { return FDstEndTime; }

  // Description, CR LF, Rule.
  std::string GetLines() const;
  // Takes a text of exactly two lines (description, rule); answers whether it did.
  bool SetLines(std::string_view Text);

  // Description + Sep + Sep + Rule with every "," written as Sep: the stored form with '#'.
  std::string GetItemText(char Sep) const;
  // Reads both the stored form and the plain one; answers whether the text was taken. In a run
  // of three or more separators the last two split, so a description may end in ",".
  bool SetItemText(char Sep, std::string_view Text);

  // The rule in POSIX TZ form: offsets negated, the DST offset written as the full offset.
  std::string GetDeviceRule() const;

  static bool IsValidRule(std::string_view Text);
  static bool IsValidNames(std::string_view Text, bool StdOnly);
  static bool IsValidTransition(std::string_view Text);
  static bool IsValidDateRule(std::string_view Text);
  static bool IsValidOffset(std::string_view Text, bool EmptyResult);
  static bool IsValidTime(std::string_view Text) { return IsValidOffset(Text, true); }

 private:
  struct Names {
    std::string StdName;
    std::string StdOffset;
    std::string DstName;
    std::string DstOffset;
  };
  struct Transition {
    std::string Date;
    std::string Time;
  };

  static bool ParseNames(std::string_view Text, bool StdOnly, Names& Out);
  static bool ParseTransition(std::string_view Text, Transition& Out);
  void Parse();
  void Compose();

  std::string FRule;
  std::string FDescription;
  std::string FDstEndDate;
  std::string FDstName;
  std::string FStdName;
  std::string FDstEndTime;
  std::string FDstStartTime;
  std::string FDstOffset;
  std::string FDstStartDate;
  std::string FStdOffset;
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

  int Count() const { return static_cast<int>(FEntries.size()); }
  // The entry's text as it was added or last updated; empty when N is out of range.
  std::string GetEntryText(int N) const;

  // Appends a zone from "description##rule" (both forms); a text without "##" is a rule with an
  // empty description. Becomes the local zone when there is none. Returns the new index.
  int AddItem(std::string_view ItemText);
  // Frees the zone; deleting the local zone leaves the list without one.
  void Delete(int N);
  void Clear();
  // Becomes a copy of From: its entries, zones and local zone (a dialog's Cancel restores one).
  void Assign(const TTimeZoneList& From);

  // -1, nullptr, "" when no zone matches.
  int IndexOfZone(std::string_view Name) const;
  TPosixTimezoneString* FindZone(std::string_view Name);
  const TPosixTimezoneString* FindZone(std::string_view Name) const;
  std::string FindRule(std::string_view Name) const;
  // The matching zone's rule, else the name itself: a port carries a zone name or a rule.
  std::string ResolveRule(std::string_view Name) const;

  // nullptr or "" when N is out of range.
  TPosixTimezoneString* GetZone(int N);
  const TPosixTimezoneString* GetZone(int N) const;
  std::string GetZoneItem(int N) const;

  // nullptr or "" when the list has no local zone.
  TPosixTimezoneString* GetLocalZone() { return FLocalZone; }
  const TPosixTimezoneString* GetLocalZone() const { return FLocalZone; }
  std::string GetLocalRule() const;
  std::string GetLocalItem() const;

  // Adds "name##rule" when no zone matches Name, else sets the matching zone's rule.
  void SetZone(std::string_view Name, std::string_view Rule);
  TPosixTimezoneString* AddOrUpdateZone(std::string_view Name, std::string_view Rule);
  // Renames the zone of OldName when the new description is free; otherwise adds or updates the
  // zone of the new description.
  void UpdateZone(std::string_view OldName, const TPosixTimezoneString& Zone);
  // "description##...##rule" in either form: only the first and the last piece count.
  void LoadItem(std::string_view ItemText);

  void SetLocalRule(std::string_view Rule);
  // An item text makes its zone (added or updated) the local zone; a text without "##" is the
  // local zone's new rule.
  void SetLocalItem(std::string_view Text);
  // Adds or updates a zone like the given one and makes it the local zone; nullptr does nothing.
  void SetLocalZone(const TPosixTimezoneString* Zone);

  TPosixTimezoneString& WorkingZone() { return *FWorking; }

 private:
  struct Entry {
    std::string Text;
    std::unique_ptr<TPosixTimezoneString> Zone;
  };

  std::vector<Entry> FEntries;
  std::unique_ptr<TPosixTimezoneString> FWorking;
  TPosixTimezoneString* FLocalZone = nullptr;
};

}  // namespace qor
