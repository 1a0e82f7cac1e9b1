/*
 * Checks reading of regular files under a size limit and saving that either replaces the content
 * or leaves the old file as it was. The tests work on real links, FIFOs, devices and folders, made
 * in a temporary folder that the fixture creates before a test and removes after it. Reads go
 * through both the text and the bytes function, which must agree; saves are judged by the content,
 * mode, links and number of files left behind, and by the message given for a failure.
 */
#include "foundation/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "file_size_limit.h"
#include "unprivileged.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::TFileSizeLimit;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qor-file-io-XXXXXX").string();
    // mkdtemp writes the final name over the X's in tmpl, so FRoot can be taken from it only after
    // the call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    FRoot = tmpl;
  }
  void TearDown() override {
    // Gives the owner full rights back first, since a folder without write permission could not be
    // emptied.
    chmod(FRoot.c_str(), 0700);
    fs::remove_all(FRoot);
  }

  std::string Path(const std::string& name) const { return (FRoot / name).string(); }

  static void Write(const std::string& file, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text can be read back at once.
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path FRoot;
};

TEST_F(FileIoTest, OnlyRegularFilesWithinTheLimitAreRead) {
  struct Case {
    const char* Name;
    std::function<void(const std::string&)> Make;
    bool FollowLinks;
    TFileReadResult::TStatus Status;
    const char* Message;  // part of the message
  };
  // The FIFO has no writer and /dev/zero has no end, so a plain blocking open of the one or a read
  // to the end of the other would hang the test. With the limit of 16 used below, 16 bytes are
  // still accepted and 17 are refused.
  const std::vector<Case> cases = {
      {"plain", [](const std::string& f) { Write(f, "abc\n"); }, true, TFileReadResult::frOk, ""},
      {"empty", [](const std::string& f) { Write(f, ""); }, true, TFileReadResult::frOk, ""},
      {"exactly the limit", [](const std::string& f) { Write(f, std::string(16, 'x')); }, true,
       TFileReadResult::frOk, ""},
      {"missing", [](const std::string&) {}, true, TFileReadResult::frMissing, "Cannot open"},
      {"dangling link", [](const std::string& f) { fs::create_symlink(f + ".gone", f); }, true,
       TFileReadResult::frMissing, "Cannot open"},
      {"FIFO", [](const std::string& f) { mkfifo(f.c_str(), 0600); }, true,
       TFileReadResult::frNotRegular, "is not a regular file"},
      {"link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }, true,
       TFileReadResult::frNotRegular, "is not a regular file"},
      {"folder", [](const std::string& f) { fs::create_directory(f); }, true,
       TFileReadResult::frNotRegular, "is not a regular file"},
      {"one byte too many", [](const std::string& f) { Write(f, std::string(17, 'x')); }, true,
       TFileReadResult::frTooLarge, "is larger than 16 bytes"},
      {"link refused",
       [](const std::string& f) {
         // The target holds 3 bytes, well within the limit, so a refusal can come only from the
         // link.
         Write(f + ".target", "abc");
         fs::create_symlink(f + ".target", f);
       },
       false, TFileReadResult::frFailed, "Cannot open"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Files are numbered because a case name such as "link to /dev/zero" holds slashes and cannot
    // be a file name.
    const std::string file = Path("f" + std::to_string(n++));
    c.Make(file);
    TFileReadResult result = ReadRegularFile(file, 16, c.FollowLinks);
    // The same read into bytes that were not filled first.
    TFileBytes bytes;
    TFileReadResult bytesResult = ReadRegularFileBytes(file, 16, bytes, c.FollowLinks);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(bytesResult.Status, c.Status);
    EXPECT_EQ(bytesResult.Message, result.Message);
    // The content goes to bytes alone; the result carries just the status and the message.
    EXPECT_TRUE(bytesResult.Text.empty());
    if (c.Status == TFileReadResult::frOk) {
      EXPECT_EQ(result.Text, Read(file));
      EXPECT_EQ(bytes.View(), Read(file));
      EXPECT_TRUE(result.Message.empty());
    } else {
      EXPECT_TRUE(result.Text.empty());
      EXPECT_EQ(bytes.Size, 0u);
      EXPECT_NE(result.Message.find(file), std::string::npos) << result.Message;
      EXPECT_NE(result.Message.find(c.Message), std::string::npos) << result.Message;
    }
  }
}

// A large file's bytes (advised for huge pages) are read whole; a limit below its size refuses it.
TEST_F(FileIoTest, LargeFileIsReadWholeIntoBytes) {
  // The 3 extra bytes make the size, 5242883, no multiple of a page, so the last page is filled
  // only in part.
  std::string text(5 * 1024 * 1024 + 3, '\0');
  // The pattern repeats after 23 characters, which divides no power of two, so a block read twice
  // or put in the wrong place would show.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  const std::string file = Path("large");
  Write(file, text);
  TFileBytes bytes;
  ASSERT_TRUE(ReadRegularFileBytes(file, UINT64_MAX, bytes).Ok());
  EXPECT_EQ(bytes.View(), text);
  bytes = TFileBytes();
  // The limit is 5242882, one byte less than the file holds.
  ASSERT_TRUE(ReadRegularFileBytes(file, text.size() - 1, bytes).Status ==
              TFileReadResult::frTooLarge);
}

// A file that reports no size (as under /proc) is read whole, its room growing as it comes.
TEST_F(FileIoTest, FileWithoutASizeIsReadWhole) {
  TFileBytes bytes;
  ASSERT_TRUE(ReadRegularFileBytes("/proc/self/maps", UINT64_MAX, bytes).Ok());
  TFileReadResult text = ReadRegularFile("/proc/self/maps", UINT64_MAX);
  ASSERT_TRUE(text.Ok());
  // Longer than the first room of 4 KiB, and each line as the text has it up to where the
  // process's own reads changed its maps.
  EXPECT_GT(bytes.Size, 4096u);
  const std::string_view view = bytes.View();
  EXPECT_EQ(view.substr(0, view.find('\n')), text.Text.substr(0, text.Text.find('\n')));
  // Lines of maps end in a newline, so a read that stopped inside a line would be noticed here.
  EXPECT_EQ(view.back(), '\n');
}

TEST_F(FileIoTest, SaveWritesThroughLinksAndKeepsHardLinks) {
  fs::create_directory(FRoot / "real");
  const std::string target = Path("real/conf.csv");
  Write(target, "old");
  chmod(target.c_str(), 0640);
  // An absolute link, a relative one and a link to a link.
  fs::create_symlink(target, Path("abs.csv"));
  // A relative target counts from the link's own folder, not from the working directory of the
  // process.
  fs::create_symlink("real/conf.csv", Path("rel.csv"));
  fs::create_symlink("rel.csv", Path("chain.csv"));
  for (const char* name : {"abs.csv", "rel.csv", "chain.csv"}) {
    SCOPED_TRACE(name);
    const std::string text = std::string("new through ") + name;
    ASSERT_TRUE(WriteFileAtomically(Path(name), text));
    // Renaming a new file onto the given name would put a plain file in the link's place; the save
    // has to act on the name the link leads to.
    EXPECT_TRUE(fs::is_symlink(Path(name)));
    EXPECT_EQ(Read(target), text);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  // No temporary file is left beside the target or the links.
  EXPECT_EQ(std::distance(fs::directory_iterator(FRoot / "real"), {}), 1);

  // A link to a file that does not exist yet creates the file there.
  fs::create_symlink("real/new.csv", Path("pending.csv"));
  ASSERT_TRUE(WriteFileAtomically(Path("pending.csv"), "made"));
  EXPECT_EQ(Read(Path("real/new.csv")), "made");

  // With two names for one file, a rename would give the new text to one name and leave the old
  // text under the other, so both names are read after a save through either.
  fs::create_hard_link(target, Path("hard.csv"));
  ASSERT_TRUE(WriteFileAtomically(Path("hard.csv"), "shared and longer than before"));
  EXPECT_EQ(Read(target), "shared and longer than before");
  // 5 bytes follow 29, so the file must also be cut, or the tail of the longer text would remain.
  ASSERT_TRUE(WriteFileAtomically(target, "short"));
  EXPECT_EQ(Read(Path("hard.csv")), "short");
  EXPECT_EQ(fs::hard_link_count(target), 2u);
}

// The plain file has one name and the shared one two. The shared one must stay the same file, so
// its old text has to survive the failure without a rename to rely on.
TEST_F(FileIoTest, FailedSaveLeavesTheOldFileWithAMessage) {
  const std::string plain = Path("plain.csv");
  const std::string shared = Path("shared.csv");
  Write(plain, "old plain");
  Write(shared, "old shared");
  fs::create_hard_link(shared, Path("other-name.csv"));
  const std::string big(4096, 'x');
  for (const std::string& file : {plain, shared}) {
    SCOPED_TRACE(file);
    const std::string old = Read(file);
    std::string why;
    bool ok;
    {
      // 4096 bytes do not fit under 1024, so the save fails. The inner block ends the limit's life
      // before the checks run.
      TFileSizeLimit limit(1024);
      ok = WriteFileAtomically(file, big, true, &why);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(Read(file), old);
    EXPECT_NE(why.find(file), std::string::npos) << why;
  }
  // Only plain.csv, shared.csv and other-name.csv may be there, so a leftover temporary file would
  // make it four.
  EXPECT_EQ(std::distance(fs::directory_iterator(FRoot), {}), 3);
}

TEST_F(FileIoTest, ReadOnlyFolderWithAWritableFileSaysWhatIsMissing) {
  test::RunUnprivileged([](const std::string& Folder) {
    const std::string file = Folder + "/conf.csv";
    Write(file, "old");
    // With 0500 the file itself can still be written but no new file can be made beside it, so the
    // message has to name the folder.
    chmod(Folder.c_str(), 0500);
    // For root, access grants writing whatever the mode bits say, and the save would then succeed.
    if (access(Folder.c_str(), W_OK) == 0) {
      GTEST_SKIP() << "this user writes into read-only folders";
    }
    std::string why;
    EXPECT_FALSE(WriteFileAtomically(file, "new", true, &why));
    EXPECT_NE(why.find("folder"), std::string::npos) << why;
    EXPECT_NE(why.find(Folder), std::string::npos) << why;
    EXPECT_EQ(Read(file), "old");
  });
}

// A save replaces regular files only: a FIFO, a device or a folder under the name, or at the end
// of its links, is refused with a message and stays what it was.
TEST_F(FileIoTest, SaveOntoANodeThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* Name;
    std::function<void(const std::string&)> Make;
    const char* Message;  // after the name
    fs::file_type Kept;   // of what the name leads to
  };
  const std::vector<Case> cases = {
      {"FIFO", [](const std::string& f) { mkfifo(f.c_str(), 0600); },
       "\": it is a FIFO, not a regular file", fs::file_type::fifo},
      {"link to a FIFO",
       [](const std::string& f) {
         mkfifo((f + ".fifo").c_str(), 0600);
         fs::create_symlink(f + ".fifo", f);
       },
       ".fifo\", which is a FIFO, not a regular file", fs::file_type::fifo},
      {"link to /dev/null", [](const std::string& f) { fs::create_symlink("/dev/null", f); },
       "\": it leads to \"/dev/null\", which is a character device, not a regular file",
       fs::file_type::character},
      {"folder", [](const std::string& f) { fs::create_directory(f); },
       "\": it is a folder, not a regular file", fs::file_type::directory},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Path("conf" + std::to_string(n++) + ".csv");
    c.Make(file);
    // The cases share one folder and "link to a FIFO" makes two entries, so the count is compared
    // with the one just before the save instead of a fixed number.
    const auto before = std::distance(fs::directory_iterator(FRoot), {});
    std::string why;
    // Cleared first, so that a value found afterwards was set during the save.
    errno = 0;
    EXPECT_FALSE(WriteFileAtomically(file, "new", true, &why));
    EXPECT_NE(errno, 0);
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(why.rfind("Cannot save \"" + file + "\"", 0), 0u) << why;
    EXPECT_NE(why.find(c.Message), std::string::npos) << why;
    // fs::status follows links, so this is the type of the node at their end.
    EXPECT_EQ(fs::status(file).type(), c.Kept);
    EXPECT_EQ(std::distance(fs::directory_iterator(FRoot), {}), before);
  }
}

}  // namespace
}  // namespace qor
