#pragma once

// What the format tests share: a configuration's CSV text with a fixed header, and a temporary
// folder with a loader's error messages.

#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/csv_format.h"
#include "formats/file_format.h"
#include "formats/loader_saver.h"
#include "foundation/text_utils.h"
#include "model/setup_data.h"

namespace qor::test {

// The configuration as CSV lines with a fixed header (no date, version "1.0").
inline TCSVFormat::TLines CsvLines(TKXSetupData& Doc) {
  TCSVFormat csv;
  csv.SetSetupData(&Doc);
  csv.SetProgramVersionText("1.0");
  csv.SetNowSource([] { return std::tm{}; });
  TCSVFormat::TLines lines;
  EXPECT_TRUE(csv.WriteToLines(lines, false, 0));
  return lines;
}

// The same as one text, up to the save history (a read adds entries of its own): what a read
// must restore.
inline std::string CsvText(TKXSetupData& Doc) {
  const std::string text = TextOfLines(CsvLines(Doc));
  return text.substr(0, text.find("#History"));
}

// A test with a fresh folder of its own, and the errors its loaders report.
class TFormatFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("qor-format-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

  void Bind(TConfLoaderSaver& Loader, TKXSetupData& Doc) {
    Loader.SetData(&Doc);
    Loader.SetOnMessage(
        [this](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
          if (Code == cFormatMsgError) Errors.push_back(Text);
        });
  }

  std::filesystem::path Dir;
  std::vector<std::string> Errors;
};

}  // namespace qor::test
