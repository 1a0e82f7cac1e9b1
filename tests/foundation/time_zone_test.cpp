/*
 * Checks TPosixTimezoneString, which holds one zone as a description and a rule, and
 * TTimeZoneList, which keeps zones by name and marks one of them as local. A rule goes in through
 * SetRule, is split into parts, and comes out in the program's notation through GetRule or in
 * POSIX form through GetDeviceRule. Offsets in the program's notation are positive east of
 * Greenwich and the DST offset is a difference to standard time; POSIX turns the sign round and
 * wants the full DST offset. The C library's own reader confirms that conversion.
 */
#include "foundation/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace qor {
namespace {

// Also the rule of a new zone. Standard time is two hours ahead of UTC and summer time one hour
// more, so three in all.
constexpr const char* kEet = "EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00";

// The last three cases turn on the sum of both offsets: 12 + 12 is exactly 24 hours and passes, 23
// + 2 is 25 and fails, and -23 with -1:00:01 is one second beyond the limit.
TEST(TimeZoneValidation, RulesInTheProgramsNotation) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {kEet, true},
      {"CET+1", true},
      {"UTC", true},
      {"CET+1CEST,M3.5.0,M10.5.0", true},  // empty DST delta
      {"CET+1CEST+1,M3.5.0,M10.5.0", true},
      {"IST+5:30", true},
      {"NST-3:30NDT+1,M3.2.0,M11.1.0", true},
      {"CET+1CEST+1,M3.5.0/,M10.5.0", true},  // an empty time is no time
      {"CET+1CEST+1,J60/2,300/-1:30", true},
      {"cet+1", false},
      {"CET+1cest+1,M3.5.0,M10.5.0", false},
      {"CET+24", false},
      {"CET+1:60", false},
      {"CET+1:30:", false},
      {"CET+123", false},
      {"CET+1+2", false},
      {"CET", true},
      {"+1CET", false},
      {"CET+1CEST+1,M13.5.0,M10.5.0", false},
      {"CET+1CEST+1,M3.5.0,M10.5.0/24", false},
      {"A+1B+1C+1,M3.5.0,M10.5.0", false},  // third name
      {"CET+1CEST", false},                 // DST names need both transitions
      {"CET+1CEST+1,M3.5.0", false},
      {"CET+1CEST+1,M3.5.0,M10.5.0,", false},
      {"CET+1,M3.5.0,M10.5.0", false},  // three parts need a DST name
      {"", false},
      // A sign counts only in front; pieces are plain digits.
      {"CET1-2", false},
      {"CET+1:+5", false},
      // "#" and line breaks would not survive the stored item text.
      {"C#T+1", false},
      {"CET+1C\nST+1,M3.5.0,M10.5.0", false},
      // The full DST offset must stay within the 24 hours a POSIX reader takes.
      {"X+12Y+12,M3.5.0,M10.5.0", true},
      {"X+23Y+2,M3.5.0,M10.5.0", false},
      {"X-23Y-1:00:01,M3.5.0,M10.5.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPosixTimezoneString::IsValidRule(c.text), c.valid) << c.text;
  }
}

// With true, the text is one name with an optional offset. With false, the names part of a full
// rule is meant, so a DST name must follow.
TEST(TimeZoneValidation, NamesInSingleNameMode) {
  EXPECT_TRUE(TPosixTimezoneString::IsValidNames("CEST", true));
  EXPECT_TRUE(TPosixTimezoneString::IsValidNames("CET-1", true));
  EXPECT_FALSE(TPosixTimezoneString::IsValidNames("Cest", true));
  EXPECT_FALSE(TPosixTimezoneString::IsValidNames("CET+1CEST", true));
  EXPECT_FALSE(TPosixTimezoneString::IsValidNames("+1", true));
  EXPECT_FALSE(TPosixTimezoneString::IsValidNames("", true));
  EXPECT_TRUE(TPosixTimezoneString::IsValidNames("CET+1CEST", false));
  EXPECT_FALSE(TPosixTimezoneString::IsValidNames("CET+1", false));
}

// M takes month 1 to 12, week 1 to 5 and day 0 to 6, each of one or two digits. J counts from 1 to
// 365 and a plain number from 0 to 365. The number of digits is limited too, so 0365 fails
// although its value is in range.
TEST(TimeZoneValidation, DateRules) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"M3.5.0", true},   {"M12.1.6", true},   {"M03.05.00", true}, {"M0.1.0", false},
      {"M13.5.0", false}, {"M3.0.0", false},   {"M3.6.0", false},   {"M3.5.7", false},
      {"M3.5", false},    {"M3.5.0.1", false}, {"M3..0", false},    {"M003.5.0", false},
      {"M3.5.", false},   {"m3.5.0", false},   {"J0", false},       {"J1", true},
      {"J365", true},     {"J366", false},     {"J", false},        {"0", true},
      {"365", true},      {"366", false},      {"0365", false},     {"+5", false},
      {"J 5", false},     {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPosixTimezoneString::IsValidDateRule(c.text), c.valid) << c.text;
  }
}

// Hours go up to 23, minutes and seconds up to 59, with one or two digits each and a sign only at
// the very front. A colon must have a number on both sides.
TEST(TimeZoneValidation, OffsetsAndTimes) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"2", true},        {"+2", true},       {"-2", true},    {"23", true},    {"02:30", true},
      {"-2:30:59", true}, {"00:00:00", true}, {"24", false},   {"2:60", false}, {"2:30:60", false},
      {"2:3:4:5", false}, {"+", false},       {"-", false},    {"2:", false},   {":30", false},
      {"005", false},     {"2:005", false},   {"+-1", false},  {"--1", false},  {"1-2", false},
      {"2: 5", false},    {"2:-5", false},    {"2::5", false}, {"x2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPosixTimezoneString::IsValidOffset(c.text, false), c.valid) << c.text;
  }
  // The second argument says whether an empty offset is allowed. A time may be empty, but a
  // transition needs its date.
  EXPECT_TRUE(TPosixTimezoneString::IsValidOffset("", true));
  EXPECT_FALSE(TPosixTimezoneString::IsValidOffset("", false));
  EXPECT_TRUE(TPosixTimezoneString::IsValidTime(""));
  EXPECT_TRUE(TPosixTimezoneString::IsValidTransition("M3.5.0"));
  EXPECT_TRUE(TPosixTimezoneString::IsValidTransition("M3.5.0/03:00:00"));
  EXPECT_FALSE(TPosixTimezoneString::IsValidTransition("M3.5.0/03:00:00/1"));
  EXPECT_FALSE(TPosixTimezoneString::IsValidTransition("/2"));
}

TEST(TimeZoneParse, NewZoneHoldsTheDefaultParts) {
  TPosixTimezoneString zone;
  EXPECT_EQ(zone.GetRule(), kEet);
  EXPECT_EQ(zone.GetDescription(), "Tallinn, Estonia");
  EXPECT_EQ(zone.GetStdName(), "EET");
  EXPECT_EQ(zone.GetStdOffset(), "+2");
  EXPECT_EQ(zone.GetDstName(), "EEST");
  EXPECT_EQ(zone.GetDstOffset(), "+1");
  EXPECT_EQ(zone.GetDstStartDate(), "M3.5.0");
  EXPECT_EQ(zone.GetDstStartTime(), "03:00:00");
  EXPECT_EQ(zone.GetDstEndDate(), "M10.5.0");
  EXPECT_EQ(zone.GetDstEndTime(), "04:00:00");
}

// Parts that the text leaves out become empty: CEST has no offset and J60 no time.
TEST(TimeZoneParse, SplitsARuleIntoItsParts) {
  TPosixTimezoneString zone;
  zone.SetRule("CET+1CEST,J60,300/-1:30");
  EXPECT_EQ(zone.GetStdName(), "CET");
  EXPECT_EQ(zone.GetStdOffset(), "+1");
  EXPECT_EQ(zone.GetDstName(), "CEST");
  EXPECT_EQ(zone.GetDstOffset(), "");
  EXPECT_EQ(zone.GetDstStartDate(), "J60");
  EXPECT_EQ(zone.GetDstStartTime(), "");
  EXPECT_EQ(zone.GetDstEndDate(), "300");
  EXPECT_EQ(zone.GetDstEndTime(), "-1:30");

  // A rule without DST empties the DST name, which is what switches DST off.
  zone.SetRule("UTC");
  EXPECT_EQ(zone.GetStdName(), "UTC");
  EXPECT_EQ(zone.GetStdOffset(), "");
  EXPECT_EQ(zone.GetDstName(), "");
  EXPECT_EQ(zone.GetDstEndDate(), "300");  // DST parts beyond the name are kept
}

// SetRule stores the text as given, even an invalid one, and takes over only those parts that are
// valid by themselves. The text and the parts can therefore differ until a setter rebuilds the
// text from the parts.
TEST(TimeZoneParse, InvalidPartsKeepTheirOldValuesUntilASetterRebuildsTheRule) {
  TPosixTimezoneString zone;
  // Names valid, start invalid (month 13), end valid.
  zone.SetRule("CET+1CEST+1,M13.5.0,M10.4.0/02");
  EXPECT_EQ(zone.GetRule(), "CET+1CEST+1,M13.5.0,M10.4.0/02");
  EXPECT_EQ(zone.GetStdName(), "CET");
  // Month 13 is refused, so date and time of the start stay at the defaults of the new zone, while
  // the names and the end come from the rule.
  EXPECT_EQ(zone.GetDstStartDate(), "M3.5.0");
  EXPECT_EQ(zone.GetDstStartTime(), "03:00:00");
  EXPECT_EQ(zone.GetDstEndDate(), "M10.4.0");
  EXPECT_EQ(zone.GetDstEndTime(), "02");

  // None of these gives a valid part: a lower-case name, two parts where one or three are needed,
  // no text, and three parts that are each wrong.
  for (const char* bad : {"cet+1", "A+1,M3.5.0", "", "A+1B+1C+1,M13.5.0,M10.5.0/x"}) {
    TPosixTimezoneString z;
    z.SetRule(bad);
    EXPECT_EQ(z.GetRule(), bad);
    EXPECT_EQ(z.GetStdName(), "EET") << bad;
    EXPECT_EQ(z.GetDstName(), "EEST") << bad;
    z.SetStdOffset("+3");
    // The rebuilt rule holds the default parts with the new offset; nothing of the bad text is
    // left.
    EXPECT_EQ(z.GetRule(), "EET+3EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00") << bad;
  }
}

// Each setter writes the whole rule anew. An empty time also drops its slash, and an empty DST
// offset leaves the bare name.
TEST(TimeZoneParse, PartSettersRebuildTheRule) {
  TPosixTimezoneString zone;
  zone.SetStdName("CET");
  zone.SetStdOffset("+1");
  zone.SetDstName("CEST");
  zone.SetDstOffset("");
  zone.SetDstStartTime("");
  zone.SetDstEndDate("J300");
  EXPECT_EQ(zone.GetRule(), "CET+1CEST,M3.5.0,J300/04:00:00");
  zone.SetDstEndTime("");
  zone.SetDstStartDate("60");
  zone.SetDstStartTime("2");
  EXPECT_EQ(zone.GetRule(), "CET+1CEST,60/2,J300");
  // Only the DST name is cleared. Without it the rule leaves out the transitions, but their values
  // stay and return with the next DST name.
  zone.ClearDst();
  EXPECT_EQ(zone.GetRule(), "CET+1");
  EXPECT_EQ(zone.GetDstName(), "");
  zone.SetDstName("CEST");  // the other DST parts survived
  EXPECT_EQ(zone.GetRule(), "CET+1CEST,60/2,J300");
}

// Traced for X+1:00:30Y+0:30: standard time is 3630 seconds ahead, DST 3630 + 1800 = 5430, which
// is 1:30:30, and both get a minus sign. Minutes and seconds that are zero are left out, and a
// zero offset is written as 0 without a sign.
TEST(TimeZoneDeviceRule, NegatesOffsetsAndWritesTheFullDstOffset) {
  struct Case {
    const char* rule;
    const char* device;
  };
  const Case cases[] = {
      {kEet, "EET-2EEST-3,M3.5.0/03:00:00,M10.5.0/04:00:00"},
      {"UTC", "UTC0"},
      {"UTC+0", "UTC0"},
      {"UTC-0", "UTC0"},
      {"IST+5:30", "IST-5:30"},
      {"X-3:30:15", "X3:30:15"},
      {"X-0:00:05", "X0:00:05"},
      {"X+1:00:30Y+0:30,0,365", "X-1:00:30Y-1:30:30,0,365"},
      {"NST-3:30NDT+1,M3.2.0,M11.1.0", "NST3:30NDT2:30,M3.2.0,M11.1.0"},
      {"Y+1Z-1,J1/0,J365/23:59:59", "Y-1Z0,J1/0,J365/23:59:59"},
      // An empty DST delta is one hour ahead of standard time, as in POSIX.
      {"CET+1CEST,M3.5.0,M10.5.0", "CET-1CEST-2,M3.5.0,M10.5.0"},
      {"CET+1CEST+0,M3.5.0,M10.5.0", "CET-1CEST-1,M3.5.0,M10.5.0"},
  };
  for (const auto& c : cases) {
    TPosixTimezoneString zone;
    zone.SetRule(c.rule);
    ASSERT_TRUE(TPosixTimezoneString::IsValidRule(c.rule)) << c.rule;
    EXPECT_EQ(zone.GetDeviceRule(), c.device) << c.rule;
  }
}

// The part setters store any text, so GetDeviceRule has to cope with offsets it cannot read. Both
// count as zero here, hence DST is written as 0 too.
TEST(TimeZoneDeviceRule, UnreadableOffsetsFromUncheckedSettersCountAsZero) {
  TPosixTimezoneString zone;
  zone.SetStdOffset("x");
  zone.SetDstOffset("1-2");
  EXPECT_EQ(zone.GetDeviceRule(), "EET0EEST0,M3.5.0/03:00:00,M10.5.0/04:00:00");
}

// Sets TZ for one test and restores the previous value.
class ScopedTz {
 public:
  explicit ScopedTz(const std::string& tz) {
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", tz.c_str(), 1);
    // localtime_r need not read TZ by itself, so tzset makes the new value count.
    tzset();
  }
  ~ScopedTz() {
    // A TZ that was not set is removed again; an empty value would not mean the same.
    if (FOld) {
      setenv("TZ", FOld->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A copy would restore TZ a second time, at the wrong moment.
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  std::optional<std::string> FOld;
};

// Returns the local offset in seconds east of UTC at noon UTC on a day of 2024. timegm reads the
// fields as UTC whatever TZ says; only localtime_r depends on the zone set by ScopedTz.
long UtcOffsetAt(int month, int day) {
  std::tm utc{};
  utc.tm_year = 2024 - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = 12;
  std::time_t t = timegm(&utc);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

// The C library's TZ reader stands in for the device: the written rule must give the offsets
// that the program's notation means, in winter and in summer.
TEST(TimeZoneDeviceRule, PosixReaderGivesTheIntendedOffsets) {
  struct Case {
    const char* rule;
    long january;
    long july;
  };
  // The rule for AEST has its DST over the turn of the year, so January gives 11 hours, 39600, and
  // July 10 hours, 36000. The last case reaches the full 24 hours, 86400.
  const Case cases[] = {
      {kEet, 7200, 10800},
      {"CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00", 3600, 7200},
      {"CET+1CEST,M3.5.0,M10.5.0", 3600, 7200},
      {"IST+5:30", 19800, 19800},
      {"UTC", 0, 0},
      {"NST-3:30NDT+1,M3.2.0,M11.1.0", -12600, -9000},
      {"AEST+10AEDT+1,M10.1.0,M4.1.0/3", 39600, 36000},
      {"XXX+12YYY+12,M3.5.0,M10.5.0", 43200, 86400},
  };
  for (const auto& c : cases) {
    TPosixTimezoneString zone;
    zone.SetRule(c.rule);
    // Lives until the end of the pass, so both offsets below are read under the zone of this case.
    ScopedTz tz(zone.GetDeviceRule());
    EXPECT_EQ(UtcOffsetAt(1, 15), c.january) << c.rule << " -> " << zone.GetDeviceRule();
    EXPECT_EQ(UtcOffsetAt(7, 15), c.july) << c.rule << " -> " << zone.GetDeviceRule();
  }
}

// In the stored form # stands for a comma and ## parts the description from the rule. Commas are
// accepted on reading as well, as the first text shows.
TEST(TimeZoneItemText, StoredFormRoundTrips) {
  TPosixTimezoneString zone;
  ASSERT_TRUE(zone.SetItemText('#', std::string("Tallinn,Estonia##") + kEet));
  EXPECT_EQ(zone.GetDescription(), "Tallinn,Estonia");
  EXPECT_EQ(zone.GetRule(), kEet);
  const std::string stored = zone.GetItemText('#');
  EXPECT_EQ(stored, "Tallinn#Estonia##EET+2EEST+1#M3.5.0/03:00:00#M10.5.0/04:00:00");

  TPosixTimezoneString back;
  // Other values go in first, so the checks below can only pass with what the item text brought.
  back.SetRule("UTC");
  back.SetDescription("x");
  ASSERT_TRUE(back.SetItemText('#', stored));
  EXPECT_EQ(back.GetDescription(), "Tallinn,Estonia");
  EXPECT_EQ(back.GetRule(), kEet);
  EXPECT_EQ(back.GetDstName(), "EEST");
  EXPECT_EQ(back.GetLines(), std::string("Tallinn,Estonia\r\n") + kEet);
}

// A comma at the end of the description becomes a # next to the separator. In a run of them the
// last two are the separator and those before belong to the description: Oslo#### is Oslo, two
// commas and the separator.
TEST(TimeZoneItemText, DescriptionEndingInACommaKeepsItsRule) {
  TPosixTimezoneString zone;
  zone.SetDescription("Oslo,,");
  zone.SetRule("CET+1");
  ASSERT_EQ(zone.GetItemText('#'), "Oslo####CET+1");
  TPosixTimezoneString back;
  ASSERT_TRUE(back.SetItemText('#', "Oslo####CET+1"));
  EXPECT_EQ(back.GetDescription(), "Oslo,,");
  EXPECT_EQ(back.GetRule(), "CET+1");

  TTimeZoneList list;
  int n = list.AddItem("Oslo###CET+1");
  EXPECT_EQ(list.GetZone(n)->GetDescription(), "Oslo,");
  EXPECT_EQ(list.GetZone(n)->GetRule(), "CET+1");
  list.LoadItem("Bergen###UTC");
  EXPECT_EQ(list.FindRule("Bergen,"), "UTC");
}

// The text must give exactly two lines, description and rule; otherwise the call returns false and
// leaves the zone as it was. An empty description is allowed, an empty rule at the end is not.
TEST(TimeZoneItemText, TextsWithoutTwoLinesChangeNothing) {
  TPosixTimezoneString zone;
  zone.SetDescription("Keep");
  EXPECT_FALSE(zone.SetLines("one line"));
  EXPECT_FALSE(zone.SetLines("a\r\nb\r\nc"));
  EXPECT_FALSE(zone.SetItemText('#', "Name##"));  // a final line break adds no line
  EXPECT_FALSE(zone.SetItemText('#', "CET+1"));
  EXPECT_EQ(zone.GetDescription(), "Keep");
  EXPECT_EQ(zone.GetRule(), kEet);
  EXPECT_TRUE(zone.SetItemText('#', "##UTC"));
  EXPECT_EQ(zone.GetDescription(), "");
  EXPECT_EQ(zone.GetRule(), "UTC");
}

// Joins the zones as description=rule; in list order, so that one comparison covers content and
// order.
std::string Rules(const TTimeZoneList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    out += list.GetZone(i)->GetDescription() + "=" + list.GetZone(i)->GetRule() + ";";
  }
  return out;
}

TEST(TimeZoneList, StartsWithTheBuiltInZonesAndTallinnAsLocalZone) {
  TTimeZoneList list;
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(Rules(list),
            "Tallinn,Estonia=EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00;"
            "Helsinki,Finland=EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00;"
            "Stockholm,Sweden=CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00;"
            "UTC=UTC;");
  EXPECT_EQ(list.GetEntryText(3), "UTC##UTC");
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(0));
  EXPECT_EQ(list.GetZoneItem(0), "Tallinn#Estonia##EET+2EEST+1#M3.5.0/03:00:00#M10.5.0/04:00:00");
  EXPECT_EQ(list.GetLocalItem(), list.GetZoneItem(0));
  EXPECT_EQ(list.GetLocalRule(), kEet);
  EXPECT_EQ(list.GetZone(3)->GetDeviceRule(), "UTC0");
  // An index outside the list gives null, and for the item text an empty string.
  EXPECT_EQ(list.GetZone(-1), nullptr);
  EXPECT_EQ(list.GetZone(4), nullptr);
  EXPECT_EQ(list.GetZoneItem(4), "");
}

// Blanks are left out when names are compared, but case counts. Only the word localtime is taken
// in any case, and it leads to whichever zone is local at the time.
TEST(TimeZoneList, NamesIgnoreBlanksButNotCaseAndLocaltimeMeansTheLocalZone) {
  TTimeZoneList list;
  EXPECT_EQ(list.FindRule("Tallinn, Estonia"), kEet);
  EXPECT_EQ(list.IndexOfZone(" Stockholm , Sweden "), 2);
  EXPECT_EQ(list.FindZone("tallinn,estonia"), nullptr);
  EXPECT_EQ(list.FindRule("Nowhere"), "");
  // Text that names no zone is taken to be a rule and comes back unchanged.
  EXPECT_EQ(list.ResolveRule("CET+1"), "CET+1");
  EXPECT_EQ(list.ResolveRule("UTC"), "UTC");

  list.SetLocalZone(list.GetZone(2));
  EXPECT_EQ(list.FindRule("LocalTime"), "CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00");
  EXPECT_EQ(list.IndexOfZone("LOCALTIME"), 2);
  // The local zone was chosen from the list itself, so no entry was added.
  EXPECT_EQ(list.Count(), 4);
}

// GetEntryText returns the text that was passed in, while the zone holds the version with commas.
// Adding does not move the local zone.
TEST(TimeZoneList, AddItemReadsBothFormsAndKeepsTheEntryTextAsGiven) {
  TTimeZoneList list;
  int n = list.AddItem("Riga#Latvia##EET+2EEST+1#M3.5.0/3#M10.5.0/4");
  EXPECT_EQ(n, 4);
  EXPECT_EQ(list.GetEntryText(n), "Riga#Latvia##EET+2EEST+1#M3.5.0/3#M10.5.0/4");
  EXPECT_EQ(list.GetZone(n)->GetDescription(), "Riga,Latvia");
  EXPECT_EQ(list.GetZone(n)->GetRule(), "EET+2EEST+1,M3.5.0/3,M10.5.0/4");
  EXPECT_EQ(list.GetZone(n)->GetDstEndTime(), "4");
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(0));

  n = list.AddItem("Oslo##CET+1##X");  // only the first "##" splits
  // The rest after the first separator is the rule, with each # turned into a comma. It is no
  // valid rule but is kept as text.
  EXPECT_EQ(list.GetZone(n)->GetRule(), "CET+1,,X");
}

// Here the text after the second ## is the rule and the piece between is dropped, unlike AddItem,
// which splits at the first. A name already in the list updates that zone in place.
TEST(TimeZoneList, LoadItemAddsOrUpdatesByName) {
  TTimeZoneList list;
  list.LoadItem("A##B##CET+1");
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetZone(4)->GetDescription(), "A");
  EXPECT_EQ(list.GetZone(4)->GetRule(), "CET+1");

  list.LoadItem("Helsinki#Finland##CET+1CEST+1#M3.5.0#M10.5.0");
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetZone(1)->GetRule(), "CET+1CEST+1,M3.5.0,M10.5.0");
  // An update writes the entry text anew with commas.
  EXPECT_EQ(list.GetEntryText(1), "Helsinki,Finland##CET+1CEST+1,M3.5.0,M10.5.0");

  list.LoadItem("localtime##UTC");
  // The name localtime changes the rule of the local zone, which keeps its own description.
  EXPECT_EQ(list.GetZone(0)->GetRule(), "UTC");
  EXPECT_EQ(list.GetZone(0)->GetDescription(), "Tallinn,Estonia");

  list.LoadItem("no separator");
  list.LoadItem("");
  EXPECT_EQ(list.Count(), 5);
}

// SetLocalRule changes the local zone itself. SetLocalItem with a description makes the zone of
// that name local, updating it if it is in the list and adding it if not; without a description
// the text is a rule for the present local zone.
TEST(TimeZoneList, LocalRuleAndLocalItem) {
  TTimeZoneList list;
  list.SetLocalRule("CET+1");
  EXPECT_EQ(list.GetZone(0)->GetRule(), "CET+1");
  EXPECT_EQ(list.GetEntryText(0), "Tallinn,Estonia##CET+1");

  // A rule in the stored form is read like the plain one.
  list.SetLocalItem("EET+2EEST+1#M3.5.0/03:00:00#M10.5.0/04:00:00");
  EXPECT_EQ(list.GetLocalRule(), kEet);
  EXPECT_EQ(list.GetLocalZone()->GetDstName(), "EEST");

  list.SetLocalItem("Stockholm#Sweden##CET+1");
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(2));
  EXPECT_EQ(list.GetLocalRule(), "CET+1");
  EXPECT_EQ(list.Count(), 4);

  list.SetLocalItem("Kyiv#Ukraine##EET+2");
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(4));
  EXPECT_EQ(list.GetLocalItem(), "Kyiv#Ukraine##EET+2");

  // Items that give no description and rule leave the list alone, whatever the scratch zone holds.
  list.SetLocalItem("Nowhere##");
  // The first item has no rule, and the line break inside the second makes three lines.
  list.SetLocalItem("a\r\nb##UTC");
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(4));
}

// The old name finds the zone, and the edited one supplies both the new name and the rule.
TEST(TimeZoneList, UpdateZoneRenamesOnlyIntoAFreeName) {
  TTimeZoneList list;
  TPosixTimezoneString edited;
  edited.SetDescription("Vilnius,Lithuania");
  edited.SetRule("EET+2");
  list.UpdateZone("Helsinki, Finland", edited);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetZone(1)->GetDescription(), "Vilnius,Lithuania");
  EXPECT_EQ(list.GetZone(1)->GetRule(), "EET+2");
  EXPECT_EQ(list.GetEntryText(1), "Vilnius,Lithuania##EET+2");

  edited.SetDescription("UTC");  // taken: that zone is updated, the old one stays
  edited.SetRule("GMT");
  list.UpdateZone("Vilnius,Lithuania", edited);
  // The zone under the old name keeps its name and rule; only the zone that already had the new
  // name gets the rule.
  EXPECT_EQ(list.GetZone(1)->GetDescription(), "Vilnius,Lithuania");
  EXPECT_EQ(list.GetZone(3)->GetRule(), "GMT");

  edited.SetDescription("Paris");  // unknown old name: added
  list.UpdateZone("Nowhere", edited);
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetEntryText(4), "Paris##GMT");
}

// The zone passed in belongs to the caller. The list adds its own copy under that name and makes
// it local, so the caller's object may go away. Null leaves the local zone as it is.
TEST(TimeZoneList, SetLocalZoneTakesACopyAndIgnoresNull) {
  TTimeZoneList list;
  TPosixTimezoneString zone;
  zone.SetDescription("Berlin");
  zone.SetRule("CET+1CEST+1,M3.5.0,M10.5.0");
  list.SetLocalZone(&zone);
  ASSERT_EQ(list.Count(), 5);
  EXPECT_NE(list.GetLocalZone(), &zone);
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(4));
  list.SetLocalZone(nullptr);
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(4));
}

// With the local zone deleted no other takes its place: lookups of localtime find nothing, and
// ResolveRule returns the word itself.
TEST(TimeZoneList, DeletingTheLocalZoneLeavesNoDanglingLocalZone) {
  TTimeZoneList list;
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetLocalZone(), nullptr);
  EXPECT_EQ(list.GetLocalRule(), "");
  EXPECT_EQ(list.GetLocalItem(), "");
  EXPECT_EQ(list.FindZone("localtime"), nullptr);
  EXPECT_EQ(list.ResolveRule("localtime"), "localtime");

  list.SetLocalRule("CET+1");  // no local zone to change: a zone named localtime takes over
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(3));
  EXPECT_EQ(list.GetLocalRule(), "CET+1");

  list.Clear();
  EXPECT_EQ(list.GetLocalZone(), nullptr);
  // The first zone added to an emptied list becomes the local one.
  list.AddItem("UTC##UTC");
  EXPECT_EQ(list.GetLocalZone(), list.GetZone(0));
}

// A copy holds its own zones: changing or emptying one list leaves the other, local zone too.
TEST(TimeZoneList, AssignCopiesEntriesAndTheLocalZone) {
  TTimeZoneList from;
  from.AddItem("Plant##CET+1CEST+1,M3.5.0,M10.5.0");
  from.SetLocalZone(from.GetZone(4));
  TTimeZoneList copy;
  copy.Assign(from);
  ASSERT_EQ(copy.Count(), 5);
  for (int i = 0; i < copy.Count(); ++i) {
    EXPECT_EQ(copy.GetZoneItem(i), from.GetZoneItem(i));
    EXPECT_EQ(copy.GetEntryText(i), from.GetEntryText(i));
  }
  // The local zone must be the copy's own entry; a pointer into the source would dangle after
  // from.Clear().
  EXPECT_EQ(copy.GetLocalZone(), copy.GetZone(4));
  const std::string local = from.GetLocalItem();
  // The source is changed and then emptied, so the checks below read only what the copy holds.
  from.SetZone("UTC", "UTC+2");
  from.Clear();
  EXPECT_EQ(copy.GetZoneItem(3), "UTC##UTC");
  EXPECT_EQ(copy.GetLocalItem(), local);
}

}  // namespace
}  // namespace qor
