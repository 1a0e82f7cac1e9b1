// The device-template road into an open configuration over good and bad inputs, and the
// confirmation every export of the editor's window gives.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "editor/helpers/qt_services.h"
#include "editor/roads/file_road.h"
#include "editor/roads/status_road.h"
#include "editor/roads/tools_road.h"
#include "editor_fixture.h"
#include "formats/csv_columns.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "model/device.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "scoped_registration.h"

namespace qor::test {
namespace {

// Boxes noted as "caption: text" and answered OK instead of shown.
class TImportRoadBoxes : public TUiServices {
 public:
  int ShowMessageBox(void*, std::string_view Text, std::string_view Caption, uint32_t) override {
    Seen.push_back(std::string(Caption) + ": " + std::string(Text));
    return mb::IDOK;
  }
  uint32_t ResolveColor(uint32_t Color) override { return Color; }
  std::vector<std::string> Seen;
};

std::vector<std::string> TemplateFileLines(const std::string& Text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < Text.size()) {
    size_t end = Text.find("\r\n", from);
    if (end == std::string::npos) end = Text.size();
    lines.push_back(Text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

std::string TemplateFileText(const std::vector<std::string>& Lines) {
  std::string text;
  for (const std::string& line : Lines) text += line + "\r\n";
  return text;
}

class ImportRoadsMore : public EmptyConfigurationTest {
 protected:
  void SetUp() override {
    EmptyConfigurationTest::SetUp();
    SavedTemplates = AppSettings().TemplateFolder;
    Folder = Dir / "templates";
    fs::create_directories(Folder);
    AppSettings().TemplateFolder = Folder.string() + "/";
    // An open configuration from its file: two ports and a device with objects.
    Setup->InsertPorts(nullptr, -1, 2);
    Setup->GetPrt(0)->SetProtocol(prIec60870Up);
    Setup->GetPrt(1)->SetProtocol(prIec60870Down);
    Device* dev = Setup->InsertDevices(nullptr, false, -1, 1);
    dev->PortIndex = 1;
    dev->SetComment("open");
    Setup->InsertObjects(0, nullptr, -1, 3);
    Open = PathOf("open.csv");
    int kind = cFileKindCSV;
    ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(Open, kind));
    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(Open));
    Setup = Editor->Session().GetSetupData();
    ASSERT_FALSE(Setup->IsModified());
  }
  void TearDown() override {
    AppSettings().TemplateFolder = SavedTemplates;
    EmptyConfigurationTest::TearDown();
  }

  // The configuration as the program's CSV export writes it, at a fixed time.
  std::string Exported() {
    TCSVFileFormat format;
    format.SetSetupData(Setup);
    format.SetNowSource([] {
      std::tm fixed{};
      fixed.tm_year = 126;
      fixed.tm_mday = 1;
      return fixed;
    });
    TCSVFormat::TLines lines;
    EXPECT_TRUE(format.WriteToLines(lines, false, 0));
    return TemplateFileText(lines);
  }
  // The same without the save history, which a save adds to.
  std::string ExportedWithoutHistory() {
    const std::string text = Exported();
    return text.substr(0, text.find("#History\r\n"));
  }

  // A template of one required master port and one device with two objects.
  std::string GoodTemplate() {
    TKXSetupDataFile t;
    t.GetProductSettings().SetProductCode("KXH");
    t.GetCSVFormat().LoadFromFile("defaults.csv");
    t.ClearDevices();
    t.ClearPorts();
    t.ClearFormulaObjects();
    t.InsertPorts(nullptr, -1, 1)->SetProtocol(prIec60870Down);
    Device* dev = t.InsertDevices(nullptr, false, -1, 1);
    dev->PortIndex = 0;
    dev->SetComment("meter");
    t.InsertObjects(0, nullptr, -1, 2);
    const std::string file = PathOf("good-template.csv");
    EXPECT_TRUE(t.GetCSVFormat().SaveTemplateToFile(file, 51));
    return ReadAll(file);
  }

  void ClickTemplate(const std::string& Caption) {
    TToolsRoad& road = Editor->Session().ToolsRoad();
    road.PopupMenu_DeviceTemplatesPopup();
    for (QAction* action : Control<QMenu>(Editor, "PopupMenu_DeviceTemplates")->actions()) {
      if (action->text().toStdString() == Caption) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no template " << Caption;
  }

  std::string SavedTemplates;
  fs::path Folder;
  std::string Open;
  TImportRoadBoxes Boxes;
  TScopedRegistration<TUiServices*> BoxesGuard{SetUiServices, &Boxes};
};

// The index of the section's first data row; the line before it holds the captions.
size_t TemplateSectionRow(const std::vector<std::string>& Lines, int Section) {
  for (size_t i = 0; i + 2 < Lines.size(); ++i) {
    if (Lines[i] == CSVSectionLine(Section)) return i + 2;
  }
  ADD_FAILURE() << "no section " << Section;
  return 0;
}

// The text with the cell under Caption of the data row at index Row made Value.
std::string TemplateWithCell(std::vector<std::string> Lines, size_t Row, std::string_view Caption,
                             const std::string& Value) {
  // The header line starts with the field separator.
  const char separator = Lines[0].at(0);
  const std::vector<std::string> captions = CSVSplitCells(Lines[Row - 1], separator);
  std::vector<std::string> cells = CSVSplitCells(Lines[Row], separator);
  for (size_t c = 0; c < captions.size() && c < cells.size(); ++c) {
    if (captions[c] == Caption || captions[c] == "'" + std::string(Caption)) {
      cells[c] = Value;
      Lines[Row] = CSVJoinCells(cells, separator);
      return TemplateFileText(Lines);
    }
  }
  ADD_FAILURE() << "no column " << Caption << " in " << Lines[Row - 1];
  return TemplateFileText(Lines);
}

TEST_F(ImportRoadsMore, ATemplateGoesInWholeOrNotAtAllAndARefusalNamesTheFileAndItsLines) {
  const std::string good = GoodTemplate();
  const std::vector<std::string> lines = TemplateFileLines(good);
  const size_t objectRow = TemplateSectionRow(lines, csObject);
  const size_t deviceRow = TemplateSectionRow(lines, csDevice);
  const std::vector<std::string> cut(lines.begin(),
                                     lines.begin() + static_cast<std::ptrdiff_t>(objectRow));
  struct Case {
    const char* Name;
    std::string Text;
    // Empty: the template goes in; else what the refusal names.
    std::vector<std::string> Named;
  };
  // clang-format off
  const Case cases[] = {
      {"good", good, {}},
      {"again", good, {}},
      {"not a configuration", "hello\r\nworld\r\n", {}},
      {"cut", TemplateFileText(cut),
       {fmt::format("file was cut after line {}", objectRow)}},
      {"bad number", TemplateWithCell(lines, objectRow, "ObjAddrUp", "99999999999"),
       {fmt::format("Illegal Number on line {}", objectRow + 1)}},
      {"over-long text", TemplateWithCell(lines, deviceRow, "comment", std::string(70000, 'x')),
       {fmt::format("on line {} is longer than 65536 characters", deviceRow + 1)}},
  };
  // clang-format on
  int devices = Setup->GetDevCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = (Folder / (std::string(c.Name) + ".csv")).string();
    std::ofstream(file, std::ios::binary) << c.Text;
    const bool refused = std::string_view(c.Name) == "not a configuration" || !c.Named.empty();
    const std::string before = Exported();
    const bool modified = Setup->IsModified();
    Boxes.Seen.clear();
    ClickTemplate(c.Name);
    EXPECT_EQ(Editor->Session().CurrentFileName(), Open);
    EXPECT_EQ(Setup->UpdateCount(), 0);
    if (refused) {
      EXPECT_EQ(Exported(), before);
      EXPECT_EQ(Setup->IsModified(), modified);
      ASSERT_EQ(Boxes.Seen.size(), 1u);
      const std::string& box = Boxes.Seen[0];
      EXPECT_EQ(
          box.rfind(fmt::format("{}: {}\r\n{}\r\n", cTemplateCaption, cTemplateNotInserted, file),
                    0),
          0u)
          << box;
      for (const std::string& named : c.Named) {
        EXPECT_NE(box.find(named), std::string::npos) << box;
      }
      continue;
    }
    EXPECT_TRUE(Boxes.Seen.empty()) << Boxes.Seen[0];
    EXPECT_EQ(Setup->GetDevCount(), ++devices);
    EXPECT_EQ(Setup->GetDev(devices - 1)->GetComment(), "meter");
    EXPECT_EQ(Setup->GetDev(devices - 1)->GetObjectCount(), 3);
    EXPECT_TRUE(Setup->IsModified());
    // What was taken saves and reads back as shown.
    const std::string shown = ExportedWithoutHistory();
    const std::string saved = PathOf(std::string("saved-") + c.Name + ".csv");
    int kind = cFileKindCSV;
    ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(saved, kind));
    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(saved));
    Setup = Editor->Session().GetSetupData();
    EXPECT_EQ(ExportedWithoutHistory(), shown);
    // The next case starts on the open file again, as taken.
    Editor->Session().SetCurrentFile(Open, cFileKindCSV);
  }
}

// Every export of the window says it wrote its file, in a box and in the status bar, where it
// replaces an earlier error, and leaves unsaved edits unsaved; a successful open clears that error
// too.
TEST_F(ImportRoadsMore, EveryExportConfirmsItsFileAndClearsAnEarlierError) {
  struct Case {
    const char* Action;
    const char* Filter;
    const char* Typed;
    const char* Written;
    const char* What;
  };
  // clang-format off
  const Case cases[] = {
      {"SaveAs1", "SorvoK",       "points",       "points.csv",   "Point list"},
      {"SaveAs1", "Signal Table", "signals",      "signals.csv",  "Signal table"},
      {"SaveAs1", "All",          "document.xml", "document.xml", "XML file"},
      {"Export2", nullptr,        "tables.csv",   "tables.csv",   "CSV tables"},
  };
  // clang-format on
  TStatusRoad& status = Editor->Session().StatusRoad();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    Editor->Session().Log("ERROR", "an earlier file's error");
    // Unsaved edits, which no export saves.
    Editor->Session().GetSetupData()->SetModified(true);
    Boxes.Seen.clear();
    TFileDialogAnswer dialog;
    dialog.Arm(QString::fromStdString(PathOf(c.Typed)),
               c.Filter != nullptr ? QString::fromLatin1(c.Filter) : QString());
    Control<QAction>(Editor, c.Action)->trigger();
    ASSERT_TRUE(fs::is_regular_file(PathOf(c.Written)));
    const std::string written = PathOf(c.Written);
    ASSERT_FALSE(Boxes.Seen.empty());
    EXPECT_EQ(Boxes.Seen.back(), fmt::format("{}: {}", cFileWrittenCaption,
                                             fmt::format(cFileWrittenFmt, c.What, written)));
    EXPECT_EQ(status.StatusPanelText(1).toStdString(),
              fmt::format("{} written: {}", c.What, written));
    EXPECT_EQ(Editor->Session().CurrentFileName(), Open);
    EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified()) << "the edits count as saved";
  }

  Editor->Session().Log("ERROR", "an earlier file's error");
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(Open));
  EXPECT_EQ(status.StatusPanelText(1).toStdString(), "");
}

}  // namespace
}  // namespace qor::test
