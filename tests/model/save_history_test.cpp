/*
 * Tests the log of saves that a setup file carries. Entries come in by two routes: AddEntry takes
 * one that already has an Id, as when a stored log is read back, while the AddSave family stamps a
 * new one with the next Id, the time from the replaceable LocalTime clock, and the device and
 * origin data. Both routes feed one list ordered by Id and return the index at which the entry
 * ended up. Trimming to MaxEntries and the removal of entries without a time show up when a
 * further entry is added.
 */
#include "model/save_history.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/device_info.h"

namespace qor {
namespace {

// Builds an entry that already has an Id. The default time is deliberately not empty, since an
// entry without one would vanish at the next addition and upset the expected Ids.
std::unique_ptr<TFileSaveHistoryDataElem> ReadEntry(int32_t id,
                                                    std::string time = "2023-01-02T03:04:05",
                                                    std::string target = "KXF") {
  auto entry = std::make_unique<TFileSaveHistoryDataElem>();
  entry->Id = id;
  entry->Time = std::move(time);
  entry->Target = std::move(target);
  return entry;
}

// Flattens the list to its Ids in storage order, so that one comparison checks order, count and
// identity together.
std::vector<int32_t> Ids(const TFileSaveHistoryData& history) {
  std::vector<int32_t> ids;
  for (int i = 0; i < history.Count(); ++i) ids.push_back(history.GetEntry(i)->Id);
  return ids;
}

// A history whose clock stands still.
class SaveHistoryTest : public ::testing::Test {
 protected:
  // Replaces the clock before each test. std::tm counts years from 1900 and months from 0, so
  // tm_mon = 2 is March and the stamp reads "2024-03-05T07:08:09".
  void SetUp() override {
    history.LocalTime = [] {
      std::tm t{};
      t.tm_year = 2024 - 1900;
      t.tm_mon = 2;
      t.tm_mday = 5;
      t.tm_hour = 7;
      t.tm_min = 8;
      t.tm_sec = 9;
      return t;
    };
  }
  // Adds a save without device or origin and returns the index of the new entry, which differs
  // from its Id once entries have been dropped or read in.
  int Save() { return history.AddSaveWithOrigin("KXH", 1, "", nullptr, nullptr); }

  TFileSaveHistoryData history;
};

TEST_F(SaveHistoryTest, SaveRecordsTimeTargetKindMediumDeviceAndOrigin) {
  TLinuxDeviceInfo device;
  // QueryDone=1 is what lets the version and order code through; the next test leaves it out and
  // gets empty fields.
  device.LoadFromLines({"QueryDone=1", "version=3.2.1", "order_code=KXH-2200"});
  const TSaveOrigin origin{"1.4.0.2038", "anna", "ws-17"};
  EXPECT_EQ(history.AddSaveWithOrigin("KXH", 3, "SSH", &device, &origin), 0);
  const TFileSaveHistoryDataElem* entry = history.GetLastEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Id, 0);
  EXPECT_EQ(entry->Time, "2024-03-05T07:08:09");
  EXPECT_EQ(entry->Target, "KXH");
  EXPECT_EQ(entry->FileKind, "tar.xz");
  EXPECT_EQ(entry->Medium, "SSH");
  EXPECT_EQ(entry->Firmware, "3.2.1");
  EXPECT_EQ(entry->OrderCode, "KXH-2200");
  EXPECT_EQ(entry->ProgramVersion, "1.4.0.2038");
  EXPECT_EQ(entry->UserName, "anna");
  EXPECT_EQ(entry->ComputerName, "ws-17");
  EXPECT_TRUE(entry->IsDeviceTransfer());
}

TEST_F(SaveHistoryTest, DeviceWithoutQueryAndNoOriginLeaveTheirFieldsEmpty) {
  TLinuxDeviceInfo device;
  device.LoadFromLines({"version=3.2.1", "order_code=KXH-2200"});
  history.AddSaveWithOrigin("KXH", 2, "COM", &device, nullptr);
  // The typed null stands for missing settings and has to leave the origin fields as empty as the
  // null origin above.
  history.AddSave("KXH", 2, "COM", nullptr, static_cast<const TSettings*>(nullptr));
  for (int i = 0; i < 2; ++i) {
    const TFileSaveHistoryDataElem* entry = history.GetEntry(i);
    EXPECT_EQ(entry->Firmware, "");
    EXPECT_EQ(entry->OrderCode, "");
    EXPECT_EQ(entry->ProgramVersion, "");
    EXPECT_EQ(entry->UserName, "");
    EXPECT_EQ(entry->ComputerName, "");
  }
}

TEST_F(SaveHistoryTest, CurrentSaveUsesTheHistorysOwnValues) {
  history.Target = "QJN";
  history.FileKind = 6;
  history.Medium = "COM";
  EXPECT_EQ(history.AddCurrentSave(), 0);
  EXPECT_EQ(history.GetLastEntry()->Target, "QJN");
  EXPECT_EQ(history.GetLastEntry()->FileKind, "xml");
  EXPECT_EQ(history.GetLastEntry()->Medium, "COM");
}

// Entries are sorted in by Id: 7 lands at index 0, 3 goes before it at 0, and 5 between them at 1.
// The next save takes the highest Id plus one, 7 + 1 = 8, and is appended at index 3.
TEST_F(SaveHistoryTest, NextSaveFollowsTheHighestIdRead) {
  EXPECT_EQ(history.AddEntry(ReadEntry(7)), 0);
  EXPECT_EQ(history.AddEntry(ReadEntry(3)), 0);
  EXPECT_EQ(history.AddEntry(ReadEntry(5)), 1);
  EXPECT_EQ(Ids(history), (std::vector<int32_t>{3, 5, 7}));
  EXPECT_EQ(Save(), 3);
  EXPECT_EQ(history.GetLastEntry()->Id, 8);
  EXPECT_EQ(history.GetLastId(), 8);
}

// An Id that is already present replaces that entry's data and returns its index, so the list
// stays at two entries.
TEST_F(SaveHistoryTest, RepeatedIdUpdatesTheEntryInPlace) {
  history.AddEntry(ReadEntry(3));
  history.AddEntry(ReadEntry(7, "2023-05-06T00:00:00", "old"));
  EXPECT_EQ(history.AddEntry(ReadEntry(7, "2023-05-07T00:00:00", "new")), 1);
  EXPECT_EQ(Ids(history), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(history.GetEntry(1)->Target, "new");
  EXPECT_EQ(history.GetEntry(1)->Time, "2023-05-07T00:00:00");
}

// By default 21 entries fit, here Ids 0 to 20. The 22nd save removes Id 1, so the new Id 21 ends
// up at index 20 and the very first save survives.
TEST_F(SaveHistoryTest, FullHistoryDropsTheSecondOldestAndKeepsTheFirst) {
  for (int i = 0; i < 21; ++i) Save();
  EXPECT_EQ(history.Count(), 21);
  EXPECT_EQ(Save(), 20);
  EXPECT_EQ(history.Count(), 21);
  EXPECT_EQ(history.GetEntry(0)->Id, 0);
  EXPECT_EQ(history.GetEntry(1)->Id, 2);
  EXPECT_EQ(history.GetLastEntry()->Id, 21);
}

// Even with a maximum of 0 the first and the newest entry remain: 0, then 0 and 1, then 0 and 2.
TEST_F(SaveHistoryTest, TinyMaximumNeverDropsTheFirst) {
  history.MaxEntries = 0;
  Save();
  Save();
  Save();
  EXPECT_EQ(Ids(history), (std::vector<int32_t>{0, 2}));
}

// The entry without a time still counts until the next addition, and its Id stays used: the save
// gets 2, not 1.
TEST_F(SaveHistoryTest, EntryWithoutTimeIsDroppedAtTheNextAddition) {
  history.AddEntry(ReadEntry(0));
  history.AddEntry(ReadEntry(1, ""));
  EXPECT_EQ(history.Count(), 2);
  Save();
  EXPECT_EQ(Ids(history), (std::vector<int32_t>{0, 2}));
}

TEST_F(SaveHistoryTest, EmptyFileKindTakesTheHistorysKind) {
  history.FileKind = 2;
  history.AddEntry(ReadEntry(0));
  auto withKind = ReadEntry(1);
  withKind->FileKind = "csv";
  history.AddEntry(std::move(withKind));
  EXPECT_EQ(history.GetEntry(0)->FileKind, "bin");
  EXPECT_EQ(history.GetEntry(1)->FileKind, "csv");
}

// Kinds 0, 4 and 8 and the negative one have no text, while 1, 5 and 7 share "csv".
TEST(SaveHistoryStaticTest, FileKindTexts) {
  const char* texts[] = {"", "csv", "bin", "tar.xz", "", "csv", "xml", "csv", ""};
  for (int kind = 0; kind <= 8; ++kind) {
    EXPECT_EQ(TFileSaveHistoryData::FileKindText(kind), texts[kind]) << kind;
  }
  EXPECT_EQ(TFileSaveHistoryData::FileKindText(-1), "");
}

// Assign replaces the target's own entry 12 and makes new entry objects, so clearing the source
// cannot touch the copy. After ClearEntries numbering starts again at 0 instead of going on from
// 7.
TEST_F(SaveHistoryTest, AssignCopiesTheEntriesAndClearRestartsTheIds) {
  history.AddEntry(ReadEntry(3));
  history.AddEntry(ReadEntry(7));
  TFileSaveHistoryData copy;
  copy.AddEntry(ReadEntry(12));
  copy.Assign(history);
  EXPECT_EQ(Ids(copy), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(copy.GetLastId(), 7);
  EXPECT_NE(copy.GetEntry(0), history.GetEntry(0));

  history.ClearEntries();
  EXPECT_EQ(history.Count(), 0);
  EXPECT_EQ(history.GetLastEntry(), nullptr);
  EXPECT_EQ(history.GetEntry(0), nullptr);
  Save();
  EXPECT_EQ(history.GetLastEntry()->Id, 0);
}

TEST(SaveHistoryElemTest, ProgramBuildAndDeviceTransfer) {
  const struct {
    const char* version;
    const char* build;
  } builds[] = {{"1.4.0.2038", "2038"}, {"", ""}, {"17", "17"}, {"1.2.", ""}};
  TFileSaveHistoryDataElem entry;
  EXPECT_EQ(entry.Id, -1);
  for (const auto& c : builds) {
    entry.ProgramVersion = c.version;
    EXPECT_EQ(entry.GetProgramBuild(), c.build) << c.version;
  }
  const struct {
    const char* medium;
    bool device;
  } media[] = {{"COM", true}, {"SSH", true}, {"", false}, {"com", false}, {"SSH ", false}};
  for (const auto& c : media) {
    entry.Medium = c.medium;
    EXPECT_EQ(entry.IsDeviceTransfer(), c.device) << c.medium;
  }
}

TEST(SaveHistoryStaticTest, TimeTextIsFixedWidth) {
  std::tm t{};
  t.tm_year = 2001 - 1900;
  t.tm_mday = 1;
  EXPECT_EQ(TFileSaveHistoryData::FormatTime(t), "2001-01-01T00:00:00");
}

TEST(SaveHistoryStaticTest, SystemOriginNamesThisProcess) {
  const TSaveOrigin origin = TSaveOrigin::FromSystem();
  // A user id may have no passwd entry, as in some containers; the name is then not checked.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) {
    EXPECT_EQ(origin.UserName, pw->pw_name);
  }
  char host[256] = {};
  // Passing one byte less than the zeroed buffer holds keeps a terminating null even if the name
  // is cut off.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(origin.ComputerName, host);
  EXPECT_EQ(origin.ProgramVersion, "");
}

// With the real clock the value is unknown, so the test checks the shape. The size is asserted
// first because the index checks below rely on it.
TEST(SaveHistoryStaticTest, NewHistoryStampsTheSystemTime) {
  TFileSaveHistoryData history;
  history.AddSaveWithOrigin("KXF", 1, "", nullptr, nullptr);
  const std::string& time = history.GetLastEntry()->Time;
  ASSERT_EQ(time.size(), 19u);
  EXPECT_EQ(time[4], '-');
  EXPECT_EQ(time[10], 'T');
  EXPECT_EQ(time[16], ':');
}

}  // namespace
}  // namespace qor
