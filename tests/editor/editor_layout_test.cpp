// The editor's rooms: only the form's own files, the entry and the program's main include the
// form's header, and every file of the editor sits in a room's folder, where the build checks
// that it includes nothing of a room above its own (qor_check_editor_rooms).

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
  const std::set<std::string> allowed = {
      "src/editor/form/editor_form.cpp",
      "src/editor/entry/launcher.cpp",
      "src/editor/entry/command_line_ui.cpp",
      "src/app/main.cpp",
  };
  const std::set<std::string> found = Includers("src", "editor/form/editor_form.h");
  ASSERT_FALSE(found.empty()) << "no source tree at " << QOR_SOURCE_DIR;
  for (const std::string& file : found) {
    EXPECT_TRUE(allowed.contains(file)) << file << " includes editor/form/editor_form.h";
  }
}

TEST(EditorLayout, EveryFileSitsInARoomFolder) {
  // From the top down; each folder is a library that links only the rooms below it.
  const std::set<std::string> rooms = {"entry",   "form",  "session",  "roads",
                                       "dialogs", "grids", "document", "helpers"};
  const fs::path folder = fs::path(QOR_SOURCE_DIR) / "src/editor";
  ASSERT_TRUE(fs::is_directory(folder)) << "no source tree at " << QOR_SOURCE_DIR;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      EXPECT_TRUE(rooms.contains(name)) << "src/editor/" << name << " is no room";
      EXPECT_TRUE(fs::exists(entry.path() / "CMakeLists.txt")) << name << " has no library";
    } else {
      EXPECT_EQ(name, "CMakeLists.txt") << "src/editor/" << name << " sits in no room";
    }
  }
}

}  // namespace
}  // namespace qor::test
