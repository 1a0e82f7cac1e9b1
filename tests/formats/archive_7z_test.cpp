/*
 * Runs Unpack7z on archives built on the spot and checks what it writes and what it refuses. The
 * fixture gives a test its own temporary root with the archive a.7z and the folder target side by
 * side, so an entry that climbs one level out of target lands where OutsideTarget finds it. A test
 * builds its archive with Make, unpacks it, then looks at the result, the error text and the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/archive.h"
#include "seven_zip_maker.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::Make7z;
using test::T7zEntry;

class Archive7z : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "archive7z-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern names the new folder only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FRoot = pattern + "/";
    Target = FRoot + "target/";
    fs::create_directory(Target);
  }
  void TearDown() override { fs::remove_all(FRoot); }

  // The name is the same on every call, so a second archive in a test takes the first one's path;
  // OutsideTarget skips this very name.
  std::string Make(const std::vector<T7zEntry>& Entries) {
    const std::string name = FRoot + "a.7z";
    Make7z(name, Entries);
    return name;
  }
  static std::string Read(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Everything below the root except the archive and the target folder's contents.
  std::vector<std::string> OutsideTarget() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(FRoot)) {
      const std::string name = entry.path().filename().string();
      if (name != "a.7z" && name != "target") found.push_back(name);
    }
    return found;
  }

  std::string FRoot;
  std::string Target;
};

TEST_F(Archive7z, UnpacksFilesAndFoldersPrivately) {
  const std::string archive = Make({{"kxupd", AE_IFDIR, {}},
                                    {"kxupd/a.txt", AE_IFREG, "first"},
                                    {"kxupd/sub/b.bin", AE_IFREG, std::string(100000, 'b')},
                                    {"kxupd/empty", AE_IFREG, {}}});
  std::string error;
  std::vector<std::string> told;
  TUnpackWatch watch;
  watch.OnEntry = [&](const std::string& relative) { told.push_back(relative); };
  ASSERT_TRUE(Unpack7z(archive, Target, TArchiveLimits{}, error, watch)) << error;
  EXPECT_EQ(Read(Target + "kxupd/a.txt"), "first");
  EXPECT_EQ(Read(Target + "kxupd/sub/b.bin"), std::string(100000, 'b'));
  EXPECT_TRUE(fs::is_regular_file(Target + "kxupd/empty"));
  struct stat st {};
  ASSERT_EQ(stat((Target + "kxupd/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Four entries, four calls: kxupd/sub has no entry of its own, so it is made on the way to b.bin
  // and not reported.
  EXPECT_EQ(told.size(), 4u);
}

TEST_F(Archive7z, ReplacesFilesOfTheSameNameButNoLinkInTheWay) {
  fs::create_directories(Target + "kxupd");
  // Longer than "new", so a file overwritten without being truncated would keep a tail of the old
  // text.
  std::ofstream(Target + "kxupd/a.txt") << "old text that is longer";
  std::ofstream(FRoot + "outside") << "keep";
  fs::create_symlink(FRoot + "outside", Target + "kxupd/b.txt");
  std::string error;
  ASSERT_TRUE(Unpack7z(Make({{"kxupd/a.txt", AE_IFREG, "new"}}), Target, {}, error)) << error;
  EXPECT_EQ(Read(Target + "kxupd/a.txt"), "new");
  EXPECT_FALSE(Unpack7z(Make({{"kxupd/b.txt", AE_IFREG, "through the link"}}), Target, {}, error));
  EXPECT_EQ(Read(FRoot + "outside"), "keep");
}

TEST_F(Archive7z, RefusesWhatCouldLeaveTheFolderOrIsNoPlainFile) {
  struct Case {
    std::string Label;
    std::vector<T7zEntry> Entries;
    std::string Reason;
  };
  const std::vector<Case> cases = {
      {"parent", {{"../x", AE_IFREG, "x"}}, "lies outside the folder"},
      {"inner parent", {{"kxupd/../../x", AE_IFREG, "x"}}, "lies outside the folder"},
      {"absolute", {{"/abs", AE_IFREG, "y"}}, "lies outside the folder"},
      {"symbolic link", {{"kxupd/link", AE_IFLNK, "/etc"}}, "no plain file"},
      {"device node", {{"kxupd/dev", AE_IFCHR, {}}}, "no plain file"},
      {"fifo", {{"kxupd/fifo", AE_IFIFO, {}}}, "no plain file"},
      {"too many bytes", {{"kxupd/big", AE_IFREG, std::string(5000, 'z')}}, "more than 4096 bytes"},
      {"too many entries",
       {{"kxupd/1", AE_IFREG, "1"}, {"kxupd/2", AE_IFREG, "2"}, {"kxupd/3", AE_IFREG, "3"}},
       "more than 3 entries"},
  };
  TArchiveLimits limits;
  limits.MaxTotalSize = 4096;
  limits.MaxEntries = 3;
  for (const Case& c : cases) {
    // Only target is emptied between cases. A file that escaped into the root stays there and
    // fails the later cases too.
    fs::remove_all(Target);
    fs::create_directory(Target);
    std::string error;
    EXPECT_FALSE(Unpack7z(Make(c.Entries), Target, limits, error)) << c.Label;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Label << ": " << error;
    EXPECT_TRUE(OutsideTarget().empty()) << c.Label;
    // A refused archive may leave plain files and folders behind. is_directory follows links, so
    // without the is_symlink test a link to /etc would pass as a folder.
    for (const auto& entry : fs::recursive_directory_iterator(Target)) {
      EXPECT_TRUE(entry.is_regular_file() || (entry.is_directory() && !entry.is_symlink()))
          << c.Label << ": " << entry.path();
    }
  }
}

TEST_F(Archive7z, RefusesWhatIsNo7zAndStopsWhenAsked) {
  std::ofstream(FRoot + "a.7z") << "7z? no, just text";
  std::string error;
  EXPECT_FALSE(Unpack7z(FRoot + "a.7z", Target, {}, error));
  EXPECT_NE(error.find("a.7z"), std::string::npos) << error;
  EXPECT_FALSE(Unpack7z(FRoot + "missing.7z", Target, {}, error));

  // Set before the unpack starts, so the outcome needs no second thread and no timing.
  std::atomic<bool> stop{true};
  TUnpackWatch watch;
  watch.Stop = &stop;
  // Make puts a proper archive where the plain text was, so the refusal comes from the flag and
  // not from the format.
  EXPECT_FALSE(Unpack7z(Make({{"kxupd/a.txt", AE_IFREG, "a"}}), Target, {}, error, watch));
  EXPECT_EQ(error, "stopped");
  EXPECT_FALSE(fs::exists(Target + "kxupd/a.txt"));
}

}  // namespace
}  // namespace qor
