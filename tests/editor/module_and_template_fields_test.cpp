// Every field of the RTU module editor (the panel and every cell of each kind's grids) and the
// template maker's name: one bad value each keeps what was saved and is named with its reason;
// the module file the editor writes reads back. Dialogs open where they did before.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "comm/rtu_params.h"
#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/dialogs/device_template_maker.h"
#include "editor/dialogs/field_guard.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/protocol_subversion_dialog.h"
#include "editor/dialogs/rtu_modules.h"
#include "editor/grids/grid.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/dialog_placement.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/interposers.h"
#include "editor/roads/editing_road.h"
#include "editor_fixture.h"
#include "foundation/constants.h"
#include "foundation/settings.h"
#include "modal_answer.h"
#include "model/device.h"
#include "model/port.h"
#include "scoped_registration.h"

namespace qor::test {
namespace {

std::string FileBytesOf(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One module editor for the kinds in turn, with its working file in a folder of its own.
class ModuleFieldTable : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("qor-module-fields-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Form = std::make_unique<TRTUModules>(TRTUModules::THost{Dir.string() + "/", ""});
    Form->DecimalSeparator = '.';
    Watchdog.Start(2000);
  }
  void TearDown() override {
    Watchdog.Stop();
    if (Form->isVisible()) {
      TModalAnswer yes;
      yes.Arm(QMessageBox::Yes);
      Form->close();
    }
    Form.reset();
    fs::remove_all(Dir);
  }

  std::string WorkingFile() const {
    return Dir.string() + "/" + std::string(RTUWorkingFileName(Form->SelectedKind()));
  }
  // The kind shown and its working file written, nothing typed.
  std::string ShowKind(void (TRTUModules::*Select)()) {
    (Form.get()->*Select)();
    Form->show();
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Errors.empty());
    return FileBytesOf(WorkingFile());
  }
  // Closes the window as a user does, answering the question, when one comes, with Answer.
  TModalAnswer* Close(QMessageBox::StandardButton Answer) {
    LastAnswer = std::make_unique<TModalAnswer>();
    LastAnswer->Arm(Answer);
    Form->close();
    return LastAnswer.get();
  }

  fs::path Dir;
  std::unique_ptr<TRTUModules> Form;
  std::unique_ptr<TModalAnswer> LastAnswer;
  TDialogWatchdog Watchdog;
  std::vector<std::string> Errors;
  TScopedRegistration<TExceptionHandler> Handler{
      RegisterExceptionHandler, [this](std::string_view Message) { Errors.emplace_back(Message); }};
};

// The four kinds, and the caption each question gives a table.
struct TModuleKindRow {
  const char* Name;
  void (TRTUModules::*Select)();
};
constexpr TModuleKindRow cModuleKinds[] = {{"DI", &TRTUModules::SelectDIModule},
                                           {"AI", &TRTUModules::SelectAIModule},
                                           {"DO", &TRTUModules::SelectDOModule},
                                           {"Combi", &TRTUModules::SelectCombiModule}};
const char* const cModuleTablePages[cRTUTableCount] = {"Digital inputs", "Formulas", "Controls",
                                                       "Analog inputs"};

// A bad value for a column, and the words of its reason.
std::pair<std::string, std::string> BadCellValue(TRTUTable Table, int Column) {
  const TRTUColumn& column = RTUTableInfo(Table).Columns[static_cast<size_t>(Column)];
  if (column.Kind == rckList) return {"9 - x;reboot", "is none of the column's choices"};
  if (column.Kind == rckDecimal) return {"abc-5.5x", "is no number in 0.00..655.35"};
  if (Table == rtFormulas && Column >= 2) return {"257", "is no input number in -256..-1"};
  return {"99999999", "is no whole number in "};
}

// Every cell of every table a kind shows, and every field of its panel: one bad value, the
// window closed with Yes: the working file is byte for byte what it was, and the question named
// the field with its reason.
TEST_F(ModuleFieldTable, OneBadValueInAnyFieldKeepsTheModuleFileAndIsNamed) {
  int cells = 0;
  for (const TModuleKindRow& kind : cModuleKinds) {
    SCOPED_TRACE(kind.Name);
    const std::string before = ShowKind(kind.Select);
    // The panel: every guarded field shown for the kind.
    std::vector<QWidget*> fields;
    for (QWidget* widget : Form->findChildren<QWidget*>()) {
      if (widget->property(TFieldGuard::kFieldNameProperty).isValid()) fields.push_back(widget);
    }
    // Seven shown, and the four hidden ones a file fills, which are never typed.
    ASSERT_EQ(fields.size(), 11u);
    for (QWidget* field : fields) {
      Form->LoadWorkingFile();
      Form->show();
      if (!field->isVisible()) continue;  // the kind's version hides it: never typed
      const std::string name =
          field->property(TFieldGuard::kFieldNameProperty).toString().toStdString();
      SCOPED_TRACE(name);
      const QString bad = QStringLiteral("a;reboot99999999");
      if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(bad);
      } else {
        // A choice's text counts by its number: a number no module takes.
        qobject_cast<QComboBox*>(field)->setCurrentText(QStringLiteral("99999999 - x"));
      }
      const TModalAnswer* asked = Close(QMessageBox::Yes);
      EXPECT_TRUE(asked->Seen);
      EXPECT_TRUE(
          asked->Text.contains(QString::fromStdString("Common parameters: " + name + " \"")))
          << asked->Text.toStdString();
      EXPECT_FALSE(Form->isVisible());
      EXPECT_EQ(FileBytesOf(WorkingFile()), before);
    }
    // The grids: every cell of the first row of each table the kind shows.
    const TRTUModuleLayout layout =
        RTUModuleLayout(Form->SelectedKind(), Form->Data().MajorVersion);
    for (int t = 0; t < cRTUTableCount; ++t) {
      const auto table = static_cast<TRTUTable>(t);
      if (layout.Rows[static_cast<size_t>(t)] == 0) continue;
      const TRTUTableInfo& info = RTUTableInfo(table);
      TQorGrid* grid = Form->Grid(table);
      for (int col = 1; col < static_cast<int>(info.Columns.size()); ++col) {
        SCOPED_TRACE(cModuleTablePages[t] + std::string(" ") + std::to_string(col));
        // A column the module's version does not have is never typed.
        if (grid->View()->isColumnHidden(col - grid->FixedCols())) continue;
        Form->LoadWorkingFile();
        Form->show();
        const auto [bad, why] = BadCellValue(table, col);
        grid->SetCurrentCell(col, info.FixedRows);
        grid->PasteText(bad);
        EXPECT_EQ(grid->CellText(col, info.FixedRows), bad);
        const TModalAnswer* asked = Close(QMessageBox::Yes);
        const std::string named = std::string(cModuleTablePages[t]) + ", row " +
                                  std::to_string(layout.FirstNumber[static_cast<size_t>(t)]) +
                                  ": " + info.Columns[static_cast<size_t>(col)].Caption + " \"" +
                                  bad + "\" " + why;
        EXPECT_TRUE(asked->Text.contains(QString::fromStdString(named)))
            << asked->Text.toStdString() << "\nwanted: " << named;
        EXPECT_EQ(FileBytesOf(WorkingFile()), before);
        ++cells;
      }
    }
  }
  // The DI module's 9 + 30 digital-input and formula columns, the AI module's 6 of version 5,
  // the DO module's 6; the Combi module of version 3 all of them and the 12 analog ones.
  EXPECT_EQ(cells, (9 + 30) + 6 + 6 + (9 + 30 + 6 + 12));
  EXPECT_TRUE(Errors.empty());
}

// The values: a separator in "Obj. base address", a filter time of 99999999 typed in
// the cell's editor and a zero zone of "abc-5.5x"; No keeps the window open with what was
// typed and writes nothing, Yes writes the file as it was, which reads back.
TEST_F(ModuleFieldTable, NoKeepsTheWindowOpenAndYesWritesAFileTheReaderTakes) {
  const std::string before = ShowKind(&TRTUModules::SelectAIModule);
  Form->show();
  auto* objBase = Form->findChild<QLineEdit*>(QStringLiteral("Edit3"));
  ASSERT_NE(objBase, nullptr);
  objBase->setText(QStringLiteral("a;reboot999999"));
  TQorGrid* analog = Form->Grid(rtAnalogInputs);
  analog->SetCurrentCell(3, 2);
  analog->View()->edit(analog->Model()->index(analog->ModelRow(2), 2));
  ASSERT_NE(analog->ActiveEditor(), nullptr);
  analog->SetEditorText("99999999");
  analog->FinishEditing();
  analog->SetCurrentCell(4, 2);
  analog->PasteText("abc-5.5x");
  QColor background, text;
  analog->CellColors(3, 2, background, text);
  EXPECT_EQ(background, cInvalidColor);

  fs::remove(WorkingFile());
  const TModalAnswer* asked = Close(QMessageBox::No);
  EXPECT_EQ(asked->Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "Common parameters: Obj. base address \"a;reboot999999\" is no whole number in "
            "0..65535; the module file keeps 0\n"
            "Analog inputs, row 1: Filtr. time \"99999999\" is no whole number in 0..65535; the "
            "module file keeps 0\n"
            "Analog inputs, row 1: Zero zone \"abc-5.5x\" is no number in 0.00..655.35; the module "
            "file keeps 0.00\n"
            "Save the other changes?");
  EXPECT_TRUE(Form->isVisible());
  EXPECT_FALSE(fs::exists(WorkingFile()));
  EXPECT_EQ(objBase->text(), "a;reboot999999");
  EXPECT_EQ(analog->CellText(3, 2), "99999999");
  // A good value beside them is saved with Yes.
  analog->SetCurrentCell(5, 2);
  analog->PasteText("1.5");
  Close(QMessageBox::Yes);
  EXPECT_FALSE(Form->isVisible());
  const std::string after = FileBytesOf(WorkingFile());
  EXPECT_NE(after.find("\r\n1;0 - In use;0 - +-5mA;0;0.00;1.50;"), std::string::npos);
  const std::string oldRow = "\r\n1;0 - In use;0 - +-5mA;0;0.00;0.00;";
  std::string expected = before;
  ASSERT_NE(expected.find(oldRow), std::string::npos);
  expected.replace(expected.find(oldRow), oldRow.size(), "\r\n1;0 - In use;0 - +-5mA;0;0.00;1.50;");
  EXPECT_EQ(after, expected);
  TRTUModuleData read;
  read.Selected = rmkAI;
  EXPECT_TRUE(LoadRTUModuleFile(WorkingFile(), read, '.'));
  EXPECT_TRUE(Errors.empty());
}

// Whatever the window holds, typed, read from a file or from a module, the file it writes reads
// back to the same texts.
TEST_F(ModuleFieldTable, EveryModuleFileTheEditorWritesReadsBack) {
  for (const TModuleKindRow& kind : cModuleKinds) {
    SCOPED_TRACE(kind.Name);
    (Form.get()->*kind.Select)();
    Form->show();
    // The panel at the edges of what it takes.
    Form->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("65535"));
    // Every cell at the top of its range (a formula input at the bottom), a list at its last
    // entry.
    const TRTUModuleLayout layout =
        RTUModuleLayout(Form->SelectedKind(), Form->Data().MajorVersion);
    for (int t = 0; t < cRTUTableCount; ++t) {
      const auto table = static_cast<TRTUTable>(t);
      if (layout.Rows[static_cast<size_t>(t)] == 0) continue;
      const TRTUTableInfo& info = RTUTableInfo(table);
      std::string row;
      for (int col = 1; col < static_cast<int>(info.Columns.size()); ++col) {
        const TRTUColumn& column = info.Columns[static_cast<size_t>(col)];
        std::string value;
        if (column.Kind == rckList) {
          value = column.List.back().empty() ? column.List.front() : column.List.back();
        } else if (column.Kind == rckDecimal) {
          value = "655.35";
        } else {
          const TRTUSection section = t == rtFormulas       ? TRTUSection::Formulas
                                      : t == rtControls     ? TRTUSection::Controls
                                      : t == rtAnalogInputs ? TRTUSection::AnalogInputs
                                                            : TRTUSection::DigitalInputs;
          value = std::to_string(RTUParamRange(section, col).High);
          if (t == rtFormulas && col >= 2) value = "-256";
        }
        row += (col > 1 ? "\t" : "") + value;
      }
      Form->Grid(table)->SetCurrentCell(1, info.FixedRows + 1);
      Form->Grid(table)->PasteText(row);
    }
    EXPECT_EQ(Form->RefusedValues(), std::vector<std::string>{});
    // As a module read leaves them: its own wording of a list entry; as a file may hold them: a
    // common value with the file's separator and quote, kept as read.
    Form->Data().Rows[rtAnalogInputs][2][2] = "2 - +- 10 mA";
    Form->Data().Common[rcsPerReqMode] = "1 - Spont.per";
    Form->Data().Common[rcsCommSpeed] = "'9 (38400); fast'";
    const std::string file = (Dir / (std::string(kind.Name) + ".csv")).string();
    Form->SaveCSVFile(file);
    const std::vector<std::string> written = Form->BuildCSVLines();
    TRTUModuleData read;
    read.Selected = Form->SelectedKind();
    read.Configure();
    ASSERT_TRUE(LoadRTUModuleFile(file, read, '.'));
    EXPECT_EQ(BuildRTUModuleLines(read), written);
    EXPECT_EQ(read.Common[rcsCommSpeed], "'9 (38400); fast'");
    EXPECT_EQ(read.Rows[rtAnalogInputs][2][2], "2 - +- 10 mA");
    Form->hide();
  }
  EXPECT_TRUE(Errors.empty());
}

// The AI module window's captions are English.
TEST_F(ModuleFieldTable, ThePanelCaptionsAreEnglish) {
  Form->SelectAIModule();
  std::vector<std::string> shown;
  for (const QLabel* label : Form->findChildren<QLabel*>()) {
    if (label->isVisibleTo(Form.get())) shown.push_back(label->text().toStdString());
  }
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Type / version:"), shown.end());
  for (const std::string& caption : shown) EXPECT_EQ(caption.find("versioon"), std::string::npos);
}

class TemplateNameField : public EmptyConfigurationTest {
 protected:
  void SetUp() override {
    EmptyConfigurationTest::SetUp();
    SavedFolder = AppSettings().TemplateFolder;
    Folder = (Dir / "templates").string() + "/";
    AppSettings().TemplateFolder = Folder;
  }
  void TearDown() override {
    Editor->Session().GetForm_TemplateMaker()->hide();
    AppSettings().TemplateFolder = SavedFolder;
    EmptyConfigurationTest::TearDown();
  }
  std::string SavedFolder;
  std::string Folder;
};

// A bad or too long name says which and why, and writes nothing; the field shows it marked.
TEST_F(TemplateNameField, ABadNameIsNamedWithItsReasonAndWritesNothing) {
  Device& dev = *Setup->InsertDevices(nullptr, false, -1, 1);
  dev.PortIndex = kVirtualPortIndex;
  TForm_TemplateMaker* maker = Editor->Session().GetForm_TemplateMaker();
  ASSERT_TRUE(maker->SetDevice(&dev));
  maker->show();
  auto* name = maker->findChild<QLineEdit*>(QStringLiteral("Edit_name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->property(TFieldGuard::kFieldNameProperty).toString(), "Template Name");
  struct Case {
    std::string Name;
    std::string Why;
  };
  const Case cases[] = {
      {"", "is empty"},
      {"..", "is no file name"},
      {"a/b", "holds \"/\", which would put the template outside the templates folder"},
      {std::string(245, 'n'), "is longer than 244 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    name->setText(QString::fromStdString(c.Name));
    EXPECT_EQ(GetTag(name), -1);
    TModalAnswer box;
    box.Arm(QMessageBox::Ok);
    maker->Button_OKClick();
    EXPECT_EQ(box.Caption, "Failed");
    EXPECT_EQ(box.Text.toStdString().rfind(
                  "Template creation failed (1)\nTemplate Name \"" + c.Name + "\" " + c.Why, 0),
              0u)
        << box.Text.toStdString();
    EXPECT_FALSE(fs::exists(Folder));
  }
  // The longest name that fits is taken.
  name->setText(QString(244, QLatin1Char('n')));
  EXPECT_EQ(GetTag(name), 1);
  TModalAnswer done;
  done.Arm(QMessageBox::Ok);
  maker->Button_OKClick();
  EXPECT_EQ(done.Text, "Template created");
  EXPECT_TRUE(fs::exists(Folder + std::string(244, 'n') + ".csv"));
}

// The sub-version dialog opens with its frame and its whole caption, centred over the editor
// from its first opening on; dialogs reopen where they opened (left to Qt, a window manager
// moved them down by their title bar each time).
TEST_F(TemplateNameField, DialogsOpenCentredOverTheEditorAndReopenInPlace) {
  Port& prt = *Setup->InsertPorts(nullptr, -1, 1);
  prt.SetProtocol(prIec60870Down);
  Device& dev = *Setup->InsertDevices(nullptr, false, -1, 1);
  dev.PortIndex = 0;
  // On a real display the window manager places the editor after show returns.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
  const QPoint centre = Editor->geometry().center();
  TprotSubVer* subVersion = Editor->Session().PortDeviceDialogs().GetProtSubVer();
  ASSERT_NE(subVersion, nullptr);
  std::vector<QRect> places;
  for (int i = 0; i < 3; ++i) {
    QTimer::singleShot(0, subVersion, [&] {
      // On a real display the window manager places the window after show returns.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(subVersion));
      places.push_back(subVersion->geometry());
      EXPECT_FALSE(subVersion->windowFlags().testFlag(Qt::FramelessWindowHint));
      EXPECT_TRUE(subVersion->windowFlags().testFlag(Qt::WindowTitleHint));
      EXPECT_GE(subVersion->width(), CaptionWidth(*subVersion));
      EXPECT_EQ(subVersion->windowTitle(), "Protocol Sub Version");
      subVersion->reject();
    });
    ExecDeviceDialog(subVersion, dev);
  }
  ASSERT_EQ(places.size(), 3u);
  EXPECT_LE((places[0].center() - centre).manhattanLength(), 2);
  EXPECT_EQ(places[1], places[0]);
  EXPECT_EQ(places[2], places[0]);

  TForm_TemplateMaker* maker = Editor->Session().GetForm_TemplateMaker();
  std::vector<QRect> makerPlaces;
  for (int i = 0; i < 3; ++i) {
    maker->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(maker));
    makerPlaces.push_back(maker->geometry());
    maker->hide();
    // Shown again before the window manager has let it go, the window manager would place it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !maker->windowHandle()->isExposed(); }));
  }
  EXPECT_LE((makerPlaces[0].center() - centre).manhattanLength(), 2);
  EXPECT_EQ(makerPlaces[1], makerPlaces[0]);
  EXPECT_EQ(makerPlaces[2], makerPlaces[0]);
}

// A dialog made without a parent opens over the window the user works in, not in the middle of
// the screen: every add and remove dialog of the grids, with the editor away from the centre.
TEST_F(TemplateNameField, DialogsWithoutAParentOpenCentredOverTheActiveEditor) {
  Port& prt = *Setup->InsertPorts(nullptr, -1, 1);
  prt.SetProtocol(prIec60870Down);
  Setup->InsertDevices(nullptr, false, -1, 1);
  const QRect screen = Editor->screen()->availableGeometry();
  const QRect saved = Editor->geometry();
  const QRect wanted(screen.left(), screen.top(), screen.width() * 4 / 5, screen.height() * 4 / 5);
  Editor->setGeometry(wanted);
  // On a real display the window manager moves and sizes the editor after setGeometry returns.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Editor->geometry().size() == wanted.size(); }));
  const QPoint centre = Editor->geometry().center();
  ASSERT_GT((screen.center() - centre).manhattanLength(), 200);
  TAddRemoveDialogs& dialogs = Editor->Session().EditingRoad().AddRemoveDialogs();
  const std::vector<std::pair<const char*, QWidget*>> cases = {
      {"add port", dialogs.AddPort()},       {"remove port", dialogs.RemovePort()},
      {"add device", dialogs.AddDevice()},   {"remove device", dialogs.RemoveDevice()},
      {"add formula", dialogs.AddFormula()}, {"remove formula", dialogs.RemoveFormula()},
      {"add object", dialogs.AddObject()},   {"remove object", dialogs.RemoveObject()},
  };
  for (const auto& [name, dialog] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(dialog->parentWidget(), nullptr);
    // As the window manager gives the editor back its focus when a dialog closes.
    Editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor));
    dialog->show();
    // Within a few pixels of the editor's centre (sizes rounded), 200 and more from the screen's.
    EXPECT_LE((dialog->geometry().center() - centre).manhattanLength(), 6);
    dialog->hide();
    QApplication::processEvents();
  }
  Editor->setGeometry(saved);
}

}  // namespace
}  // namespace qor::test
