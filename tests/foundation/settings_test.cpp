/*
 * Runs TSettings against a folder tree made afresh for each test, so that the user's own settings
 * take no part. Env points the program, config, temp, search and data folders into that tree, and
 * Load builds the settings, reads the ini file and then resolves the paths. A test writes its
 * files first, calls Load, and then looks at the fields or saves and reads the file back. Some
 * tests use TIniFile directly where only the text or the load error matters.
 */
#include "foundation/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace qor {
namespace {

namespace fs = std::filesystem;

// FRoot holds the folders bin, config, tmp and path. The data folder that Env names is not
// created, so a test that expects it in a path checks the text of the path only.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a string of its own that can be written,
    // and tmpl holds the real name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "qor-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    FRoot = tmpl;
    for (const char* d : {"bin", "config", "tmp", "path"}) fs::create_directories(FRoot / d);
  }
  void TearDown() override { fs::remove_all(FRoot); }

  // The folders end in a slash, while ExeName is the full path of the program. SearchPath begins
  // with a relative entry, which the search for programs has to pass over.
  TSettings::Environment Env(std::vector<std::string> args = {}) const {
    TSettings::Environment env;
    env.ExeName = (FRoot / "bin" / "qor").string();
    env.Arguments = std::move(args);
    env.ConfigFolder = (FRoot / "config").string() + "/";
    env.SystemTempFolder = (FRoot / "tmp").string() + "/";
    env.SearchPath = "relative/dir:" + (FRoot / "path").string();
    env.DataFolder = (FRoot / "data").string() + "/";
    return env;
  }

  // LoadIni comes first because ResolvePaths works on what it read, such as TemplateFolder or
  // plink. Files written after this call are not seen by the settings it returns.
  std::unique_ptr<TSettings> Load(std::vector<std::string> args = {}) const {
    auto s = std::make_unique<TSettings>(Env(std::move(args)));
    s->LoadIni();
    s->ResolvePaths();
    return s;
  }

  // The stream is a temporary, closed at the end of its statement, so the text is written before
  // the mode changes; a mode of 0 would otherwise get in the way. chmod also sets the exact mode,
  // whatever the umask is.
  void Write(const fs::path& file, const std::string& text, mode_t mode = 0600) const {
    std::ofstream(file, std::ios::binary) << text;
    chmod(file.c_str(), mode);
  }

  // Binary mode keeps the line breaks as they are, which the tests on saved files compare. A file
  // that cannot be opened gives an empty string.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path FRoot;
};

TEST_F(SettingsTest, WithoutAFileEveryKeyHasItsDefaultAndFoldersResolve) {
  auto s = Load();
  const std::string tmp = (FRoot / "tmp").string();
  EXPECT_EQ(s->IniFileName, (FRoot / "config" / "concSetup.ini").string());
  EXPECT_EQ(s->TempFolder, tmp + "/DravikQor/");
  EXPECT_EQ(s->BackupFolder, tmp + "/DravikQor/backup/");
  EXPECT_EQ(s->TemplateFolder, (FRoot / "bin").string() + "/templates/");
  // Unlike the temp, backup and template folders above, this one has no slash at its end.
  EXPECT_EQ(s->TempTemplateFolder, tmp + "/DravikQor/templates");
  EXPECT_EQ(s->CacheFolder, "");
  EXPECT_EQ(s->Communication.BaudRate, 9600);
  EXPECT_EQ(s->Communication.NetworkPort, 2404);
  EXPECT_EQ(s->Communication.NetworkIEC, 101);
  EXPECT_TRUE(s->Communication.UseSSH);
  EXPECT_EQ(s->Communication.Parity, "None");
  EXPECT_TRUE(s->Options.AutoCheckUpdates);
  EXPECT_TRUE(s->Internal.AutoInternalTab);
  // No server is known until one is set: nothing is asked of any.
  for (const std::string* server : {&s->Internal.InternalDocUrl, &s->Internal.InternalTestUrl,
                                    &s->Internal.InternalUpdateUrl, &s->Internal.PublicUpdateUrl}) {
    EXPECT_EQ(*server, "");
  }
  EXPECT_TRUE(s->Md5List.empty());
  EXPECT_EQ(s->A7zPath, "");
}

TEST_F(SettingsTest, SaveWritesKeysAlphabeticallyInTheirTextForms) {
  auto s = Load();
  s->Communication.UseSerial = true;
  s->Options.ListSeparator = ';';
  ASSERT_TRUE(s->SaveIni());
  // The sections keep a fixed order and only the keys within them are sorted, without regard to
  // case: UseSerial comes before UseSSH, which a plain byte order would turn round. Folders are
  // written with their macros, $TEMP or $APP, although the resolved fields hold full paths.
  EXPECT_EQ(Read(s->IniFileName),
            "[Communication]\n"
            "ASDUAddress=1\nASDUAddressLength=2\nBaudRate=9600\nCommunicationDelay=1\n"
            "FlowControl=None\nKXFUSBInterface=False\nLinkAddress=1\nNetworkIEC=101\n"
            "NetworkIP=\nNetworkPort=2404\nObjectAddressLength=2\nParity=None\nPortNumber=1\n"
            "UseNetwork=False\nUseSerial=True\nUseSSH=True\n"
            "[Options]\n"
            "AutoCheckUpdates=True\nAutoSaveInterval=0\nBackupEnabled=False\n"
            "BackupFolder=$TEMP/DravikQor/backup/\nCacheFolder=\nDataFolder=\nDecimalSeparator=.\n"
            "DownloadMinSpeed=1024\nDownloadTimeLimit=1800\nFormulaToolCommand=\n"
            "ListSeparator=;\nPLCEditorCommand=\nTempFolder=$TEMP/DravikQor/\n"
            "TemplateFolder=$APP/templates/\nUnattendedTimeLimit=300\n"
            "[Internal]\n"
            "AutoInternalTab=True\nInternalDocUrl=\nInternalTestUrl=\nInternalUpdateUrl=\n"
            "PublicUpdateUrl=\n");
  auto again = Load();
  EXPECT_TRUE(again->Communication.UseSerial);
  EXPECT_EQ(again->Options.ListSeparator, ';');
}

// The file trims its values: a tab or a blank separator is written as its code.
TEST_F(SettingsTest, CharactersTheFileWouldTrimSurviveASave) {
  struct Case {
    char Stored;
    const char* Line;
  };
  // clang-format off
  for (const Case& c : {Case{'\t', "ListSeparator=#9\n"}, Case{' ', "ListSeparator=#32\n"},
                        Case{'#', "ListSeparator=#\n"}, Case{'\x1F', "ListSeparator=#31\n"}}) {
    // clang-format on
    auto s = Load();
    // From the second pass on, Load reads the file that the pass before saved, so the separator is
    // set anew each time before the save.
    s->Options.ListSeparator = c.Stored;
    ASSERT_TRUE(s->SaveIni());
    EXPECT_NE(Read(s->IniFileName).find(c.Line), std::string::npos) << c.Line;
    // The way back: #9 is read as a tab again, and a # with no code behind it stands for itself.
    EXPECT_EQ(Load()->Options.ListSeparator, c.Stored) << c.Line;
  }
  // Codes outside 1..255, or more than a code, are read as before: the first character.
  for (const char* text : {"#0", "#256", "#9x", "#"}) {
    Write(FRoot / "config" / "concSetup.ini", std::string("[Options]\nListSeparator=") + text);
    EXPECT_EQ(Load()->Options.ListSeparator, '#') << text;
  }
}

// Sections and keys are matched without regard to case, and blanks around the equals sign do not
// belong to the key or value. A key that is present but empty differs from a missing one: UseSSH
// is true by default, yet an empty value makes it false.
TEST_F(SettingsTest, ValuesReadByType) {
  Write(FRoot / "config" / "concSetup.ini",
        "; kept as it is\r\n"
        "[communication]\r\n"
        "baudrate = 19200\r\n"
        "Parity=\r\n"
        "UseSSH=\r\n"
        "UseSerial=1\r\n"
        "UseNetwork=TRUE\r\n"
        "LinkAddress=x\r\n"
        "PortNumber=_PROP_NOT_FOUND_\r\n"
        "[Options]\r\n"
        "ListSeparator=\r\n"
        "DecimalSeparator= ,x\r\n"
        "plink=/nowhere/plink\r\n");
  auto s = Load();
  EXPECT_EQ(s->Communication.BaudRate, 19200);
  EXPECT_EQ(s->Communication.Parity, "");  // empty string
  EXPECT_FALSE(s->Communication.UseSSH);   // empty Boolean is false
  EXPECT_TRUE(s->Communication.UseSerial);
  EXPECT_TRUE(s->Communication.UseNetwork);
  EXPECT_EQ(s->Communication.LinkAddress, 0);  // unreadable Integer is 0
  EXPECT_EQ(s->Communication.PortNumber, 1);   // the not-found marker keeps the default
  EXPECT_EQ(s->Options.ListSeparator, ',');    // empty Char is unchanged
  EXPECT_EQ(s->Options.DecimalSeparator, ',');
  ASSERT_TRUE(s->SaveIni());
  std::string saved = Read(s->IniFileName);
  // A save changes the loaded text instead of writing a new one, so comments, keys such as plink
  // and the CRLF breaks stay.
  EXPECT_NE(saved.find("; kept as it is\r\n"), std::string::npos);
  EXPECT_NE(saved.find("plink=/nowhere/plink\r\n"), std::string::npos);
  // The key keeps its own lower-case spelling too; only the blanks around the equals sign go.
  EXPECT_NE(saved.find("baudrate=19200\r\n"), std::string::npos);  // the key keeps its line
}

// The argument wins over the setting, and the setting over the default of 300. Zero is a valid
// value in both places and must not be taken for a missing one. A refused value gives -1 and a
// reason, which quotes the text from the command line but shows the setting as a bare number.
TEST_F(SettingsTest, UnattendedTimeLimitComesFromTheCommandLineElseTheSetting) {
  struct Case {
    std::string Setting;  // the key's line, empty: none
    std::vector<std::string> Arguments;
    int Seconds;  // -1: refused, with a reason naming the value
    std::string Named;
  };
  // clang-format off
  const Case cases[] = {
      {"",                            {},                          300, ""},
      {"UnattendedTimeLimit=20",      {},                          20,  ""},
      {"UnattendedTimeLimit=0",       {},                          0,   ""},
      {"UnattendedTimeLimit=20",      {"--time-limit", "5"},       5,   ""},
      {"UnattendedTimeLimit=20",      {"--time-limit", "0"},       0,   ""},
      {"UnattendedTimeLimit=-1",      {},                          -1,  "not -1"},
      {"",                            {"--time-limit", "-5"},      -1,  "not \"-5\""},
      {"",                            {"--time-limit", "5s"},      -1,  "not \"5s\""},
      {"",                            {"--time-limit", "2000001"}, -1,  "not \"2000001\""},
      {"",                            {"--time-limit", "99999999999999999999"}, -1, "not \"9999"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // An empty Setting leaves only a blank line in the section, so the default applies.
    Write(FRoot / "config" / "concSetup.ini", "[Options]\n" + c.Setting + "\n");
    auto s = Load(c.Arguments);
    std::string error;
    EXPECT_EQ(s->UnattendedTimeLimit(&error), c.Seconds) << c.Setting;
    if (c.Seconds < 0) {
      EXPECT_NE(error.find(c.Named), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
  }
}

TEST_F(SettingsTest, ByteOrderMarkDoesNotHideTheFirstSection) {
  Write(FRoot / "config" / "concSetup.ini", "\xEF\xBB\xBF[Communication]\r\nPortNumber=4\r\n");
  auto s = Load();
  EXPECT_EQ(s->Communication.PortNumber, 4);
  ASSERT_TRUE(s->SaveIni());
  std::string saved = Read(s->IniFileName);
  // rfind with position 0 looks at the start only, so this asks whether the file begins with the
  // mark and the section.
  EXPECT_EQ(saved.rfind("\xEF\xBB\xBF[Communication]\r\n", 0), 0u);
  // The first header starts at offset 3, behind the three bytes of the mark. A search from 5
  // passes it and would find a second section added by the save.
  EXPECT_EQ(saved.find("[Communication]", 5), std::string::npos);
}

// Each case makes a settings file that exists but cannot be loaded. Load must fall back to the
// defaults with one warning that names the file, and SaveIni must refuse, since writing those
// defaults would destroy what the user has.
TEST_F(SettingsTest, SettingsFileThatCannotBeReadIsReportedAndNeverOverwritten) {
  const fs::path ini = FRoot / "config" / "concSetup.ini";
  const std::string text = "[Communication]\r\nPortNumber=4\r\n";
  struct Case {
    const char* Name;
    std::function<void()> Make;
    bool NeedsNoRoot;
  };
  const std::vector<Case> cases = {
      {"no read access", [&] { Write(ini, text, 0); }, true},
      {"a folder", [&] { fs::create_directory(ini); }, false},
      // Sparse: takes no disk space.
      {"larger than any settings file",
       [&] {
         Write(ini, text);
         // One byte above the limit is the smallest size that is refused; resize_file sets it
         // without writing the data.
         fs::resize_file(ini, TIniFile::kMaxFileSize + 1);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The case before may have left a file or a folder here, and remove_all takes either.
    fs::remove_all(ini);
    c.Make();
    if (c.NeedsNoRoot && access(ini.c_str(), R_OK) == 0) continue;  // root reads it anyway
    // Type and size are compared before and after the save, because the text itself may not be
    // readable.
    const auto before = fs::status(ini).type();
    const auto size = fs::is_regular_file(ini) ? fs::file_size(ini) : 0;
    auto s = Load();
    // The file says 4, so the default here shows that nothing of it was taken over.
    EXPECT_EQ(s->Communication.PortNumber, TQorCommunicationIni().PortNumber);
    ASSERT_EQ(s->Warnings.size(), 1u);
    EXPECT_NE(s->Warnings[0].find(ini.string()), std::string::npos) << s->Warnings[0];
    std::string why;
    EXPECT_FALSE(s->SaveIni(&why));
    EXPECT_NE(why.find("not overwritten"), std::string::npos) << why;
    EXPECT_EQ(fs::status(ini).type(), before);
    if (fs::is_regular_file(ini)) {
      EXPECT_EQ(fs::file_size(ini), size);
    }
    chmod(ini.c_str(), 0600);
  }
}

// Both the settings file and the password file are opened by Load, so each FIFO must give its own
// warning and neither may block. No writer ever comes in this test.
TEST_F(SettingsTest, OddFileTypesGiveAMessageInsteadOfAHang) {
  // A FIFO would block an ordinary open until a writer comes; /dev/zero never ends.
  const fs::path ini = FRoot / "config" / "concSetup.ini";
  const fs::path password = FRoot / "config" / "ssh_password";
  ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(password.c_str(), 0600), 0);
  auto s = Load();
  EXPECT_EQ(s->CLIparams->ssh_pw, "");
  EXPECT_EQ(s->Warnings.size(), 2u);
  fs::remove(ini);
  fs::create_symlink("/dev/zero", ini);
  // TIniFile is used directly here to read its LoadError; the link is followed, and the device
  // behind it is no regular file.
  TIniFile file(ini.string());
  EXPECT_FALSE(file.Load());
  EXPECT_NE(file.LoadError().find("not a regular file"), std::string::npos);
}

// SetText brings the text into its final form at once, so reading its own output again must change
// nothing. Otherwise each save would alter the file a little more.
TEST_F(SettingsTest, ByteOrderMarkBehindBlanksSavesTheSameTextEveryTime) {
  const std::string texts[] = {" \xEF\xBB\xBF k=v", "\t\xEF\xBB\xBF[S]\nk=v\n",
                               " \xEF\xBB\xBF;comment\r\n"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    TIniFile first;
    first.SetText(text);
    TIniFile second;
    second.SetText(first.GetText());
    EXPECT_EQ(second.GetText(), first.GetText());
  }
  TIniFile ini;
  ini.SetText(" \xEF\xBB\xBF k=v");
  // The blank in front goes, the mark becomes the first thing in the file, the blank before the
  // key goes and a line break is added.
  EXPECT_EQ(ini.GetText(), "\xEF\xBB\xBFk=v\n");
}

// Both files exist, and the one in bin is used. IniFileName then names it as well, so a save goes
// back to the same file.
TEST_F(SettingsTest, PortableSettingsFileBesideTheProgramWins) {
  Write(FRoot / "bin" / "concSetup.ini", "[Communication]\nBaudRate=1200\n");
  Write(FRoot / "config" / "concSetup.ini", "[Communication]\nBaudRate=2400\n");
  auto s = Load();
  EXPECT_EQ(s->IniFileName, (FRoot / "bin" / "concSetup.ini").string());
  EXPECT_EQ(s->Communication.BaudRate, 1200);
}

// Backslashes become slashes, and the slash at the end of the temp folder is not doubled. The
// second $TEMP stays as text, and macro names are matched with their case, so $temp is left alone.
TEST_F(SettingsTest, ExpandFolderMacrosReplacesOnlyTheFirstOfEach) {
  auto s = Load();
  const std::string tmp = (FRoot / "tmp").string();
  EXPECT_EQ(s->ExpandFolderMacros("$TEMP\\$TEMP\\x\\"), tmp + "/$TEMP/x/");
  EXPECT_EQ(s->ExpandFolderMacros("$APP/t/$APP"), (FRoot / "bin").string() + "/t/$APP");
  EXPECT_EQ(s->ExpandFolderMacros("$temp/x"), "$temp/x");
}

// The folder that holds kResourceMarkerFile is the resource folder: bin is tried first, then
// share/qor next to bin. If neither has it, FindResourceFolder returns an empty string and
// ResourceFolder falls back to bin.
TEST_F(SettingsTest, DataBesideTheProgramElseInTheInstalledShareFolder) {
  const std::string bin = (FRoot / "bin").string() + "/";
  const std::string share = (FRoot / "share" / "qor").string() + "/";
  const std::string data = (FRoot / "data").string() + "/";
  const std::string tmp = (FRoot / "tmp").string() + "/";
  struct Case {
    const char* name;
    std::vector<std::string> markers;  // folders that hold the data
    const char* templateSetting;       // empty: the default
    std::string found;
    std::string resources;
    std::string templates;
  };
  const Case cases[] = {
      {"none: the program's folder", {}, "", "", bin, bin + "templates/"},
      {"a build tree", {bin, share}, "", bin, bin, bin + "templates/"},
      // An installed program's folder takes no files.
      {"installed", {share}, "", share, share, data + "templates/"},
      {"installed, templates set", {share}, "$TEMP/t/", share, share, tmp + "t/"},
  };
  for (const auto& c : cases) {
    // Markers of the case before must go from both places, or the next case would find them.
    fs::remove_all(FRoot / "share");
    fs::remove(FRoot / "bin" / kResourceMarkerFile);
    for (const std::string& folder : c.markers) {
      fs::create_directories(folder);
      Write(folder + std::string(kResourceMarkerFile), "<hints/>");
    }
    Write(FRoot / "config" / "concSetup.ini",
          *c.templateSetting ? "[Options]\nTemplateFolder=" + std::string(c.templateSetting) + "\n"
                             : std::string());
    EXPECT_EQ(FindResourceFolder(bin), c.found) << c.name;
    auto s = Load();
    EXPECT_EQ(s->ResourceFolder, c.resources) << c.name;
    EXPECT_EQ(s->TemplateFolder, c.templates) << c.name;
  }
}

// plink comes from its setting. The setting for pscp names a missing file, so the one in bin is
// taken before the one on the path. putty is on the path but not executable, so it counts as not
// found.
TEST_F(SettingsTest, HelperProgramsFromSettingThenBesideProgramThenPath) {
  Write(FRoot / "path" / "plink", "#!/bin/sh\n", 0755);
  Write(FRoot / "path" / "pscp", "#!/bin/sh\n", 0755);
  Write(FRoot / "bin" / "pscp", "#!/bin/sh\n", 0755);
  Write(FRoot / "path" / "putty", "not executable", 0644);
  Write(FRoot / "tmp" / "my-plink", "#!/bin/sh\n", 0755);
  Write(FRoot / "config" / "concSetup.ini",
        "[Options]\nplink=" + (FRoot / "tmp" / "my-plink").string() + "\npscp=/nowhere/pscp\n");
  auto s = Load();
  EXPECT_EQ(s->PlinkPath, (FRoot / "tmp" / "my-plink").string());
  EXPECT_EQ(s->PscpPath, (FRoot / "bin" / "pscp").string());
  EXPECT_EQ(s->PuttyPath, "");
  EXPECT_EQ(s->A7zPath, "");
  fs::remove(FRoot / "tmp" / "my-plink");
  // The search looks at the disk again: with the program from the setting gone, it goes on to the
  // path instead of returning the stored PlinkPath.
  EXPECT_EQ(s->FindHelperProgram("plink"), (FRoot / "path" / "plink").string());
}

// An absolute name is taken as it is if it can be executed. Other names are looked for beside the
// program and then in the absolute entries of the search path; an empty name finds nothing.
TEST_F(SettingsTest, ProgramsFromTheirPathBesideTheProgramThenAbsolutePathEntries) {
  fs::create_directories(FRoot / "bin" / "editor");
  fs::create_directories(FRoot / "path" / "editor");
  Write(FRoot / "bin" / "editor" / "run", "#!/bin/sh\n", 0755);
  Write(FRoot / "bin" / "both", "#!/bin/sh\n", 0755);
  Write(FRoot / "path" / "both", "#!/bin/sh\n", 0755);
  Write(FRoot / "path" / "onpath", "#!/bin/sh\n", 0755);
  Write(FRoot / "path" / "editor" / "run", "#!/bin/sh\n", 0755);
  Write(FRoot / "path" / "plain", "no program", 0644);
  auto s = Load();
  const std::string bin = (FRoot / "bin").string();
  const std::string path = (FRoot / "path").string();
  struct Case {
    std::string name;
    std::string found;
  };
  const Case cases[] = {
      {bin + "/both", bin + "/both"},
      {"both", bin + "/both"},
      {"onpath", path + "/onpath"},
      {"editor/run", bin + "/editor/run"},
      {"plain", ""},
      {path + "/plain", ""},
      {"missing", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(s->FindProgram(c.name), c.found) << c.name;

  // Never from the current folder, also when the program's folder is not known.
  const fs::path cwd = fs::current_path();
  // editor/run exists in this folder, so a lookup relative to the current folder would succeed. It
  // also exists below the search path entry, so the empty result shows that a name with a slash is
  // not looked up there either.
  fs::current_path(FRoot / "path");
  s->ExeFolder.clear();
  EXPECT_EQ(s->FindProgram("editor/run"), "");
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  fs::current_path(cwd);
}

// The line break at the end of the file is not part of the password, and a password from the
// command line wins over the file.
TEST_F(SettingsTest, DefaultPasswordOnlyFromAPrivateFile) {
  Write(FRoot / "config" / "ssh_password", "s3cretPw\n", 0600);
  EXPECT_EQ(Load()->CLIparams->ssh_pw, "s3cretPw");
  EXPECT_EQ(Load({"--ssh-pw", "other"})->CLIparams->ssh_pw, "other");

  chmod((FRoot / "config" / "ssh_password").c_str(), 0644);
  auto s = Load();
  EXPECT_EQ(s->CLIparams->ssh_pw, "");
  // With mode 0644 others can read the file, so it is not used. The one warning gives the mode but
  // must not repeat the password.
  ASSERT_EQ(s->Warnings.size(), 1u);
  EXPECT_NE(s->Warnings[0].find("0644"), std::string::npos);
  EXPECT_EQ(s->Warnings[0].find("s3cretPw"), std::string::npos);

  fs::remove(FRoot / "config" / "ssh_password");
  fs::create_symlink(FRoot / "tmp" / "x", FRoot / "config" / "ssh_password");
  EXPECT_EQ(Load()->CLIparams->ssh_pw, "");
}

// A code without a name is shown as its number. The parity index follows the text in Parity: None
// gives 0 and Even gives 2.
TEST_F(SettingsTest, DeviceErrorNamesShowUnknownCodesAsNumbers) {
  auto s = Load();
  EXPECT_EQ(s->DeviceErrorName(0), "err_NoError");
  EXPECT_EQ(s->DeviceErrorName(4711), "4711");
  EXPECT_EQ(s->Communication.GetParityIndex(), 0);
  s->Communication.Parity = "Even";
  s->Communication.FlowControl = "RTS/CTS";
  EXPECT_EQ(s->Communication.GetParityIndex(), 2);
  EXPECT_TRUE(s->Communication.IsRtsCts());
}

}  // namespace
}  // namespace qor
