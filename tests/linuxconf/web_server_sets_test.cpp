#include "linuxconf/web_server_sets.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/folders.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

class WebServerSetsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = GetTempDir() + "qor-web-XXXXXX";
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
  static void WriteFile(const fs::path& Path, const std::string& Data) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Data;
  }
  static mode_t ModeOf(const fs::path& Path) {
    struct stat info {};
    EXPECT_EQ(stat(Path.c_str(), &info), 0) << Path;
    return info.st_mode & 0777;
  }

  fs::path Folder;
};

TEST_F(WebServerSetsTest, CertificateSetNamesItsFilesAfterThePortAndKeepsTheKeyPrivate) {
  TLinuxConf_WebServerSSL set;
  EXPECT_EQ(set.GetPort(), 80);
  EXPECT_EQ(set.GetKeyFile()->GetPath(), "etc\\ssl\\private\\web_server_key.pem");
  set.SetPort(443);
  EXPECT_EQ(set.GetCertificateFile()->GetPath(), "etc\\ssl\\certs\\443_web_server_cert.pem");
  EXPECT_EQ(set.GetKeyFile()->GetPath(), "etc\\ssl\\private\\443_web_server_key.pem");
  EXPECT_FALSE(set.HasKeyAndCertificate());

  set.Data().Port = 8443;
  set.Data().Certificate = "-----BEGIN CERTIFICATE-----\nC\n-----END CERTIFICATE-----\n";
  set.Data().Key = "-----BEGIN PRIVATE KEY-----\nK\n-----END PRIVATE KEY-----\n";
  set.ApplyData();
  EXPECT_EQ(set.GetPort(), 8443);
  EXPECT_EQ(set.GetKeyFile()->GetDevicePath(), "/etc/ssl/private/8443_web_server_key.pem");
  EXPECT_TRUE(set.HasKeyAndCertificate());
  set.FillData();
  EXPECT_EQ(set.Data().Key, "-----BEGIN PRIVATE KEY-----\r\nK\r\n-----END PRIVATE KEY-----\r\n");

  // On this computer the key lives in a folder and file of the user alone.
  ASSERT_TRUE(set.GetKeyFile()->SaveToDirectory(Dir() + "work/"));
  const fs::path key = Folder / "work/etc/ssl/private/8443_web_server_key.pem";
  EXPECT_EQ(ModeOf(key), 0600u);
  EXPECT_EQ(ModeOf(key.parent_path()), 0700u);

  set.Data().Key.clear();
  set.ApplyData();
  EXPECT_FALSE(set.HasKeyAndCertificate());
  set.Reset();
  EXPECT_TRUE(set.GetCertificateFile()->Lines().empty());
}

TEST_F(WebServerSetsTest, PagesAreCopiedByteForByte) {
  const std::string pages = Dir() + "pages";
  static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\n\n";
  // clang-format off
  const std::pair<std::string, std::string> files[] = {
      {"index.html", "<html>\r\n<body>caf\xe9</body>\r\n</html>"},  // CR LF, no final break
      {"logo.png", std::string(kPng, sizeof kPng - 1)},
      {"old.txt", "line\rmac\rline\n"},
      {"empty.css", ""},
  };
  // clang-format on
  for (const auto& [name, data] : files) WriteFile(pages + "/" + name, data);
  WriteFile(pages + "/sub/inner.html", "not a page of this set");

  TLinuxConf_WebServerFiles set;
  set.SetPort(8080);
  set.Data().Port = 8080;
  set.Data().SourceFolder = pages;
  set.ApplyData();
  set.ReloadFiles();
  set.ReloadFiles();  // a second load adds nothing
  ASSERT_EQ(set.GetPageFileCount(), 4);
  EXPECT_EQ(set.FindPageFile("logo.png")->GetDevicePath(), "/var/www-8080/logo.png");
  EXPECT_EQ(set.FindPageFile("inner.html"), nullptr);

  const std::string map = set.SaveToDirectory(Dir() + "pack/");
  const std::string target = Dir() + "pack/var/www-8080/";
  for (const auto& [name, data] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(target + name), data);
    EXPECT_NE(map.find("/var/www-8080/" + name + "=" + target + name + "\n"), std::string::npos);
  }
  EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), 4);
}

TEST_F(WebServerSetsTest, PageSetFoldersAndEdgeFiles) {
  TLinuxConf_WebServerFiles set;
  set.SetBaseFolder(Dir() + "open");
  EXPECT_EQ(set.GetSourceFolder(), "");  // no port yet
  set.SetPort(8080);
  EXPECT_EQ(set.GetSourceFolder(), Dir() + "open/var/www-8080");
  set.FillData();
  EXPECT_EQ(set.Data().SourceFolder, Dir() + "open/var/www-8080");
  EXPECT_EQ(set.Data().Port, 8080);

  WriteFile(Dir() + "open/var/www-8080/a.html", "a");
  ASSERT_EQ(mkfifo((Dir() + "open/var/www-8080/fifo").c_str(), 0600), 0);
  WriteFile(Dir() + "open/var/www-8080/x=y.html", "= would split its map line");
  set.ReloadFiles();
  EXPECT_EQ(set.GetPageFileCount(), 1);
  EXPECT_EQ(set.AddPageFile(Dir() + "missing.html"), nullptr);
  EXPECT_EQ(set.AddPageFile(Dir() + "open/var/www-8080/fifo"), nullptr);  // no hang either

  // Without a source folder the set has no port and no pages.
  set.Data().SourceFolder.clear();
  set.ApplyData();
  EXPECT_EQ(set.GetPort(), 0);
  EXPECT_EQ(set.GetPageFileCount(), 0);
  EXPECT_EQ(set.GetSourceFolder(), "");

  // Nothing to save still makes the folder.
  EXPECT_EQ(set.SaveFilesToFolder(Dir() + "target/www"), "");
  EXPECT_TRUE(fs::is_directory(Folder / "target/www"));

  // A new set's default folder lies in the program's temporary folder.
  TLinuxConf_WebServerFiles fresh;
  fresh.SetPort(81);
  EXPECT_EQ(fresh.GetSourceFolder(), GetAppTempFolder() + "Open/var/www-81");
}

}  // namespace
}  // namespace qor
