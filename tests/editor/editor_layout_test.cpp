// The editor's rooms: only the form's own files, the launcher and the program's entry include
// the form's header; everything below the form reaches it through the document interface, and
// no file includes one of a room above its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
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

// The room of a file of src/editor by its name, or else by its name without extension, from the
// top down: the entry, the form, the roads, the grids, binders and dialogs, the helpers, the
// document interface. -1 for a file that has none yet.
int Room(const std::string& Name) {
  // clang-format off
  static const std::map<std::string, int> rooms = {
      {"launcher", 5}, {"command_line_ui", 5},
      {"editor_form", 4},
      {"file_road", 3}, {"device_roads", 3}, {"device_roads_ssh", 3}, {"device_roads_iec", 3},
      {"editing_road", 3}, {"editing_commands", 3}, {"editing_popups", 3}, {"automatic_run", 3},
      {"editor_status", 3}, {"product_view", 3}, {"editor_tools", 3}, {"template_menu", 3},
      // The entries the popups' items call, which the dialogs' parts fill.
      {"editing_popups.h", 1},
      {"grid", 2}, {"grid_binder", 2}, {"table_binders", 2}, {"objects_grid_edit", 2},
      {"objects_grid_fields", 2}, {"grid_rows", 2}, {"grid_rows_events", 2}, {"grid_rows_util", 2},
      {"grid_helpers", 2}, {"port_grid", 2}, {"device_grid", 2}, {"add_remove_dialogs", 2},
      {"small_dialogs", 2}, {"dialog_entries", 2}, {"progress_frames", 2}, {"qj_frame", 2},
      {"port_group_frames", 2}, {"port_group_dialogs", 2}, {"subtype_dialogs", 2},
      {"order_code_dialog", 2}, {"status_frames", 2}, {"iec_settings_dialog", 2},
      {"redirection_dialog", 2}, {"modem_port_dialogs", 2}, {"settings_dialogs", 2},
      {"device_settings_dialogs", 2}, {"options_dialog", 2}, {"formula_help", 2},
      {"device_template_maker", 2}, {"developer_window", 2}, {"internal_page", 2},
      {"protocol_subversion_dialog", 2}, {"ip_dialogs", 2},
      {"ip_settings_dialog", 2}, {"port_device_dialogs", 2},
      {"load_error", 2}, {"log_form", 2}, {"status_bar", 2}, {"rtu_modules", 2},
      {"rtu_modules_transfer", 2},
      {"ssh_settings_dialog", 2}, {"firmware_update_dialog", 2},
      {"exceptions", 1}, {"qt_services", 1}, {"interposers", 1}, {"editor_interfaces", 1},
      {"editor_document", 0},
  };
  // clang-format on
  if (const auto found = rooms.find(Name); found != rooms.end()) return found->second;
  const auto found = rooms.find(fs::path(Name).stem().string());
  return found != rooms.end() ? found->second : -1;
}

TEST(EditorLayout, NoFileIncludesOneOfARoomAboveItsOwn) {
  const fs::path folder = fs::path(QOR_SOURCE_DIR) / "src/editor";
  ASSERT_TRUE(fs::is_directory(folder)) << "no source tree at " << QOR_SOURCE_DIR;
  const std::regex include(R"(^#include "editor/([a-z_0-9]+)\.h")");
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".h" && path.extension() != ".cpp") continue;
    const std::string file = path.filename().string();
    const int room = Room(file);
    EXPECT_GE(room, 0) << file << " has no room in this test's table";
    std::ifstream in(path);
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (!std::regex_search(line, match, include)) continue;
      const std::string header = match[1].str() + ".h";
      EXPECT_LE(Room(header), room) << file << " includes editor/" << header;
    }
  }
}

}  // namespace
}  // namespace qor::test
