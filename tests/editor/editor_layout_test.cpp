// The editor's rooms: only the form's own files, the launcher and the program's entry include
// the form's header; everything below the form reaches it through the document interface.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// The files below Folder (relative to the source tree) whose text includes Header.
std::set<std::string> Includers(const std::string& Folder, const std::string& Header) {
  const fs::path root(QOR_SOURCE_DIR);
  const std::string directive = "#include \"" + Header + "\"";
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root / Folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(directive)) {
        found.insert(fs::relative(entry.path(), root).generic_string());
        break;
      }
    }
  }
  return found;
}

TEST(EditorLayout, OnlyTheFormTheLauncherAndTheEntryIncludeTheFormsHeader) {
  // The form's own files: its members, cut by road until each road is a class of its own.
  const std::set<std::string> allowed = {
      "src/editor/editor_form.cpp",
      "src/editor/launcher.cpp",
      "src/editor/command_line_ui.cpp",
      "src/app/main.cpp",
  };
  const std::set<std::string> found = Includers("src", "editor/editor_form.h");
  ASSERT_FALSE(found.empty()) << "no source tree at " << QOR_SOURCE_DIR;
  for (const std::string& file : found) {
    EXPECT_TRUE(allowed.contains(file)) << file << " includes editor/editor_form.h";
  }
}

}  // namespace
}  // namespace qor::test
