#include "linuxconf/linux_conf_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/read_error.h"
#include "model/setup_data.h"
#include "scoped_registration.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Templates "NAME" of family "TYPE" as "TYPE/NAME" keys.
class TemplateFixture : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: ctest runs the tests of this fixture side by side.
    std::string pattern = GetTempDir() + "qor-lcf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Folder = pattern;
  }
  void TearDown() override { fs::remove_all(Folder); }

  std::string Dir() const { return Folder.string() + "/"; }
  static std::string ReadFile(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteFile(const fs::path& Path, const std::string& Text) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Text;
  }

  std::map<std::string, TLines> Templates;
  fs::path Folder;
  test::TScopedRegistration<TTemplateProvider> Provider{
      SetTemplateProvider, [this](std::string_view Name, std::string_view Type, TLines& Lines) {
        auto it = Templates.find(std::string(Type) + "/" + std::string(Name));
        if (it == Templates.end()) return false;
        Lines = it->second;
        return true;
      }};
};

TEST_F(TemplateFixture, TemplatesComeFromTheFamilyElseFromKxp) {
  Templates["KXP/ONLYKXP"] = {"kxp"};
  Templates["KXP/BOTH"] = {"kxp both"};
  Templates["KXH/BOTH"] = {"kxh both"};
  TLinuxConfGeneralMain group;
  struct Case {
    std::string Name;
    int Type;
    TLines Expected;
  };
  const Case cases[] = {
      {"ONLYKXP", 1, {"kxp"}},    {"ONLYKXP", 3, {"kxp"}},   {"BOTH", 2, {"kxh both"}},
      {"BOTH", 7, {"kxh both"}},  {"BOTH", 5, {"kxp both"}}, {"BOTH", 8, {"kxp both"}},
      {"BOTH", 42, {"kxp both"}}, {"MISSING", 2, {}},        {"", 2, {}},
  };
  for (const Case& c : cases) {
    TLines lines = {"old"};
    group.LoadTemplate(c.Name, lines, c.Type);
    EXPECT_EQ(lines, c.Expected) << c.Name << " " << c.Type;
  }
  std::string text;
  group.GetTemplateText("BOTH", 2, text);
  EXPECT_EQ(text, "kxh both\r\n");

  // Type 8 means the configuration's own product type when there is one.
  TKXSetupData config;
  config.GetProductSettings().SetProductCode("KXH");
  group.SetConfiguration(&config);
  TLines lines;
  group.LoadTemplate("BOTH", lines, kConfigurationProductType);
  EXPECT_EQ(lines, TLines{"kxh both"});

  // A provider that raises leaves the lines empty.
  test::TScopedRegistration broken(SetTemplateProvider,
                                   [](std::string_view, std::string_view, TLines&) -> bool {
                                     throw std::runtime_error("broken");
                                   });
  group.LoadTemplate("BOTH", lines, 2);
  EXPECT_TRUE(lines.empty());
}

TEST_F(TemplateFixture, ReloadAppliesPlaceholdersAndSetsTheFlag) {
  Templates["KXP/NETWORKETHX"] = {"# ETH[XYZ] BEGIN", "ip link set eth[XYZ] up [XYZ]",
                                  "# ETH[XYZ] END"};
  TLinuxConfFile file("etc\\init.d\\network_eth2", "NETWORKETHX");
  file.SetPlaceholder("[XYZ]", "2");
  file.ReloadTemplate();
  EXPECT_EQ(file.Lines(), (TLines{"# ETH2 BEGIN", "ip link set eth2 up 2", "# ETH2 END"}));
  EXPECT_TRUE(file.IsModified());
  file.SetModified(false);
  // A named template loads once; the file keeps its own template name.
  Templates["KXP/OTHER"] = {"other [XYZ]"};
  file.ReloadTemplate("OTHER");
  EXPECT_EQ(file.Lines(), TLines{"other 2"});
  EXPECT_EQ(file.GetTemplateName(), "NETWORKETHX");

  TLinuxConfFile none("etc\\crontab", "");
  none.SetText("x");
  none.SetModified(false);
  none.ReloadTemplate();
  EXPECT_TRUE(none.Lines().empty());
  EXPECT_TRUE(none.IsModified());
}

TEST_F(TemplateFixture, PathsAndNames) {
  TLinuxConfFile file("etc\\init.d\\S40network", "");
  EXPECT_EQ(file.GetDevicePath(), "/etc/init.d/S40network");
  EXPECT_EQ(file.GetFileName(), "S40network");
  file.ChangeFileName("S41network");
  EXPECT_EQ(file.GetPath(), "etc\\init.d\\S41network");
  TLinuxConfFile top("crontab", "");
  top.ChangeFileName("other");
  EXPECT_EQ(top.GetPath(), "other");
  EXPECT_EQ(top.GetDevicePath(), "/other");
}

TEST_F(TemplateFixture, LoadingSplitsByTheLineBreakOfTheFile) {
  WriteFile(Folder / "etc/a.conf", "one\r\ntw\ro\r\nthree");
  TLinuxConfFile lf("etc\\a.conf", "");
  ASSERT_TRUE(lf.LoadFromDirectory(Dir()));
  EXPECT_EQ(lf.Lines(), (TLines{"one", "two", "three"}));  // every CR is dropped
  EXPECT_FALSE(lf.IsModified());
  TLinuxConfFile crlf("etc\\a.conf", "");
  crlf.SetLineBreak(TLinuxConfFile::kLineBreakCRLF, true);
  ASSERT_TRUE(crlf.LoadFromDirectory(Dir()));
  EXPECT_EQ(crlf.Lines(), (TLines{"one", "tw", "o", "three"}));
  EXPECT_TRUE(crlf.IsLineBreak(1));
  crlf.SetLineBreak(7, true);
  crlf.SetLineBreak(0, false);
  EXPECT_TRUE(crlf.IsLineBreak(1));
  EXPECT_FALSE(crlf.IsLineBreak(7));
}

// A file beyond its bounds raises and keeps none of its lines; one at them is read whole.
TEST_F(TemplateFixture, LoadingStopsAtTheReadBoundsInBothLineBreaks) {
  WriteFile(Folder / "a.txt", "one\r\ntwo\r\nthree\r\n");  // 17 bytes, 3 lines
  struct Case {
    int LineBreak;
    std::uint64_t Bytes;
    size_t Lines;
    const char* Error;  // "" when read
  };
  // clang-format off
  const Case cases[] = {
      {TLinuxConfFile::kLineBreakLF,   17, 3, ""},
      {TLinuxConfFile::kLineBreakCRLF, 17, 3, ""},
      {TLinuxConfFile::kLineBreakLF,   16, 3, "is larger than 16 bytes, the most it may hold"},
      {TLinuxConfFile::kLineBreakCRLF, 16, 3, "is larger than 16 bytes, the most it may hold"},
      {TLinuxConfFile::kLineBreakLF,   17, 2, "has more than 2 lines, the most it may have"},
      {TLinuxConfFile::kLineBreakCRLF, 17, 2, "has more than 2 lines, the most it may have"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.LineBreak) + " " + std::to_string(c.Bytes) + " " +
                 std::to_string(c.Lines));
    TLinuxConfFile file("a.txt", "");
    file.SetLineBreak(c.LineBreak, true);
    file.SetText("stale");
    file.SetReadLimits(c.Bytes, c.Lines);
    if (*c.Error == '\0') {
      ASSERT_TRUE(file.LoadFromDirectory(Dir()));
      EXPECT_EQ(file.Lines(), (TLines{"one", "two", "three"}));
      continue;
    }
    try {
      file.LoadFromDirectory(Dir());
      ADD_FAILURE() << "read beyond its bounds";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(Dir() + "a.txt"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(file.Lines().empty());
  }
  // Without bounds of its own a file is a device file.
  fs::resize_file(Folder / "a.txt", TLinuxConfFile::kMaxDeviceFileSize + 1);
  TLinuxConfFile device("a.txt", "");
  EXPECT_THROW(device.LoadFromDirectory(Dir()), EReadError);
}

TEST_F(TemplateFixture, AlternatePathsAreTriedInOrderWithoutChangingThePath) {
  WriteFile(Folder / "etc/ppp/resolv.conf", "nameserver 10.0.0.1\n");
  TLinuxConfFile file("etc\\resolv.conf", "");
  file.AddAlternatePath("etc\\resolv.conf");
  file.AddAlternatePath("etc\\ppp\\resolv.conf");
  ASSERT_TRUE(file.LoadFromDirectory(Dir()));
  EXPECT_EQ(file.Lines(), TLines{"nameserver 10.0.0.1"});
  EXPECT_EQ(file.GetPath(), "etc\\resolv.conf");
  TLinuxConfFile missing("etc\\nothing", "");
  missing.SetText("stale");
  EXPECT_FALSE(missing.LoadFromDirectory(Dir()));
  EXPECT_TRUE(missing.Lines().empty());
  // A folder is no file.
  fs::create_directories(Folder / "etc/dir");
  TLinuxConfFile folder("etc\\dir", "");
  EXPECT_FALSE(folder.LoadFromDirectory(Dir()));
}

TEST_F(TemplateFixture, SavingWritesEveryLineWithItsBreakAndNeverAnEmptyFile) {
  TLinuxConfFile file("etc\\init.d\\S40network", "");
  file.SetText("a\r\nb");
  ASSERT_TRUE(file.SaveToDirectory(Dir()));
  EXPECT_EQ(ReadFile(Folder / "etc/init.d/S40network"), "a\nb\n");
  file.SetLineBreak(TLinuxConfFile::kLineBreakCRLF, true);
  ASSERT_TRUE(file.SaveToDirectory(Dir()));
  EXPECT_EQ(ReadFile(Folder / "etc/init.d/S40network"), "a\r\nb\r\n");
  file.SetText("");
  EXPECT_FALSE(file.SaveToDirectory(Dir()));
  EXPECT_EQ(ReadFile(Folder / "etc/init.d/S40network"), "a\r\nb\r\n");  // the older copy stays
  EXPECT_EQ(file.GetText(), "");
  file.SetText("x");
  EXPECT_EQ(file.GetText(), "x\r\n");

  // A folder that cannot be made is an error, not a silent false.
  WriteFile(Folder / "blocker", "file");
  TLinuxConfFile blocked("blocker\\inside.conf", "");
  blocked.SetText("x");
  EXPECT_THROW(blocked.SaveToDirectory(Dir()), EWriteError);
}

TEST_F(TemplateFixture, DestroyedFilesLeaveTheirListAndItsMirror) {
  TLinuxConfFileList root;
  auto scripts = std::make_unique<TLinuxConfFileList>(&root);
  auto a = scripts->Add("etc\\a", "", nullptr);
  auto b = scripts->Add("etc\\b", "", nullptr);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(a->GetFileList(), scripts.get());
  TLinuxConfFile* seen = nullptr;
  b->SetOnDestroy([&seen](TLinuxConfFile* File) {
    seen = File;
    throw std::runtime_error("ignored");
  });
  TLinuxConfFile* raw = b.get();
  b.reset();
  EXPECT_EQ(seen, raw);
  EXPECT_EQ(scripts->Count(), 1);
  EXPECT_EQ(root.Items(), std::vector<TLinuxConfFile*>{a.get()});
  EXPECT_EQ(scripts->GetItem(1), nullptr);
  EXPECT_EQ(scripts->GetItem(-1), nullptr);

  // A list that goes first leaves its files and its mirror clean.
  scripts.reset();
  EXPECT_EQ(a->GetFileList(), nullptr);
  EXPECT_EQ(root.Count(), 0);
  a.reset();

  // The group's own files go before its list.
  Templates["KXP/T"] = {"t"};
  auto group = std::make_unique<TLinuxConfGeneralMain>();
  TLinuxConfFile* own = group->AddFile("etc\\own", "T");
  group->GetFileList()->ReloadAll();
  EXPECT_EQ(own->Lines(), TLines{"t"});
  group->FreeFile(own);
  EXPECT_EQ(group->GetFileList()->Count(), 0);
  group->AddFile("etc\\again", "");
  group.reset();
}

}  // namespace
}  // namespace qor
