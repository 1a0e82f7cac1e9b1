/*
 * Works the RTU modules window through its real widgets: a test selects a module kind, edits the
 * panel or the grids, and checks the module data, the CSV lines and the marks shown. The fixture
 * gives the window two temporary folders for its working files, db.csv and db_combi.csv, and
 * records message boxes instead of showing them. Grid rows count the fixed heading rows while data
 * rows start at 0, so grid row 2 of the digital inputs is data row 0, but in the formulas that is
 * grid row 1. The two tests at the end open the window through the launcher's menu actions.
 */
#include "editor/dialogs/rtu_modules.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "comm/rtu_params.h"
#include "editor/dialogs/field_guard.h"
#include "editor/entry/launcher.h"
#include "editor/grids/grid.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/resources.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "frames_access.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "whole_texts.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::TScopedRegistration;

// Read as binary, so that the CR LF line ends stay in the text and can be compared. A file that
// cannot be opened gives an empty string.
std::string ReadText(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RTUModulesTest : public ::testing::Test {
 protected:
  // The process number and the test's name go into the folder name, so tests running side by side
  // do not share working files. The folders must exist before a close writes into them.
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("qor-rtu-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir / "start");
    fs::create_directories(Dir / "data");
    Make();
  }
  // Hides the window instead of closing it, because a close writes the working file. The window
  // goes before its folders do.
  void TearDown() override {
    if (Form) Form->hide();
    Form.reset();
    fs::remove_all(Dir);
  }
  // Puts a new window in place of the old one, on the same folders, so a test can see what comes
  // from the files alone. The separator is fixed here to keep the expected numbers independent of
  // the machine's locale.
  void Make() {
    Form = std::make_unique<TRTUModules>(
        TRTUModules::THost{(Dir / "start").string() + "/", (Dir / "data").string() + "/"});
    Form->DecimalSeparator = '.';
  }
  template <class T>
  T* Get(const char* Name) const {
    T* widget = Form->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(widget, nullptr) << Name;
    return widget;
  }
  // Asks isHidden and not isVisible: a widget in a window that was never shown is not visible, yet
  // it need not be hidden.
  bool Shown(const char* Name) const { return !Get<QWidget>(Name)->isHidden(); }
  QTabWidget* Pages() const { return Get<QTabWidget>("PageControl1"); }
  std::vector<bool> PagesShown() const {
    std::vector<bool> shown;
    for (int i = 0; i < Pages()->count(); ++i) shown.push_back(Pages()->isTabVisible(i));
    return shown;
  }
  // The view has no column for the grid's column 0, so grid column 5 is view column 4. Column 0 is
  // listed without a check.
  std::vector<int> ShownAnalogColumns() const {
    TQorGrid* grid = Form->Grid(rtAnalogInputs);
    std::vector<int> cols = {0};
    for (int col = 1; col < grid->ColCount(); ++col) {
      if (!grid->View()->isColumnHidden(col - 1)) cols.push_back(col);
    }
    return cols;
  }
  // Starts below the heading rows, whose number differs from table to table.
  std::vector<std::string> Column0(TRTUTable Table) const {
    TQorGrid* grid = Form->Grid(Table);
    std::vector<std::string> numbers;
    for (int row = RTUTableInfo(Table).FixedRows; row < grid->RowCount(); ++row) {
      numbers.push_back(grid->CellText(0, row));
    }
    return numbers;
  }
  std::vector<std::string> Numbers(int First, int Last) const {
    std::vector<std::string> numbers;
    for (int n = First; n <= Last; ++n) numbers.push_back(std::to_string(n));
    return numbers;
  }
  // Everything a load could change: the texts, the panel, the caption.
  std::string Snapshot() const {
    std::string s = Form->windowTitle().toStdString() + "|";
    // The lines carry the data of the tables and the common record. The edits are added as shown,
    // because a refused text stays in its field without reaching the data.
    for (const auto& line : Form->BuildCSVLines()) s += line + "\n";
    for (const char* name : {"Edit1", "Edit2", "Edit3"})
      s += Get<QLineEdit>(name)->text().toStdString() + "|";
    s += Get<QLabel>("Label7")->text().toStdString() + "|";
    s += Get<QComboBox>("ComboBox1")->currentText().toStdString() + "|";
    s += std::to_string(Form->Data().Kind) + std::to_string(Form->Data().MajorVersion);
    return s;
  }
  // Binary mode keeps the CR LF written here as it is on every platform. An existing file is
  // replaced.
  std::string WriteFile(const fs::path& File, const std::vector<std::string>& Lines) {
    std::ofstream out(File, std::ios::binary);
    for (const auto& line : Lines) out << line << "\r\n";
    return File.string();
  }
  static std::vector<std::string> Resource(std::string_view Name) {
    std::vector<std::string> lines;
    LoadResourceLines(Name, cRTUResourceType, lines);
    return lines;
  }

  fs::path Dir;
  std::unique_ptr<TRTUModules> Form;
  // Texts that reach the exception handler. Tests expect this to stay empty where a refusal has to
  // be told in a message box.
  std::vector<std::string> Errors;
  TScopedRegistration<TExceptionHandler> Handler{
      RegisterExceptionHandler, [this](std::string_view Message) { Errors.emplace_back(Message); }};
  test::TRecordedQuestions Boxes;
  // Both registrations are declared after the objects they refer to. Members are destroyed in
  // reverse order, so a registration ends while its target still exists.
  TScopedRegistration<TUiServices*> BoxesGuard{SetUiServices, &Boxes};
};

// The panel's guarded fields, as the window marks them.
std::vector<QWidget*> GuardedFields(QWidget* Window) {
  std::vector<QWidget*> fields;
  for (QWidget* widget : Window->findChildren<QWidget*>()) {
    // The property is what makes a field a guarded one, so a new guarded field joins the tests
    // below without being listed here.
    if (widget->property(TFieldGuard::kFieldNameProperty).isValid()) fields.push_back(widget);
  }
  return fields;
}

std::string FieldName(const QWidget* Field) {
  return QStringToAnsi(Field->property(TFieldGuard::kFieldNameProperty).toString());
}

// Field must be a combo box or a line edit; no other kind is handled.
QString FieldText(const QWidget* Field) {
  if (auto* combo = qobject_cast<const QComboBox*>(Field)) return combo->currentText();
  return qobject_cast<const QLineEdit*>(Field)->text();
}

// Both folders are empty, so the window shows its built-in defaults, and the major version 5
// matches the "DI 5.20" on the label.
TEST_F(RTUModulesTest, DIDefaultsAreVersion5WithTheShortPanelAndSevenAnalogColumns) {
  Form->SelectDIModule();
  EXPECT_EQ(Form->windowTitle(), "RTU modules: DI module");
  // The first two pages belong to the DI module, the third to DO and the fourth to AI; the Combi
  // module shows all four.
  EXPECT_EQ(PagesShown(), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(Get<QLabel>("Label7")->text(), "DI 5.20");
  EXPECT_EQ(Form->Data().MajorVersion, 5);
  for (const char* name : {"ComboBox3", "ComboBox4", "CheckBox2", "Edit1", "Edit2"}) {
    EXPECT_FALSE(Shown(name)) << name;
  }
  EXPECT_TRUE(Shown("CheckBox1"));
  // Object base address takes the controller address's place.
  EXPECT_EQ(Get<QLineEdit>("Edit3")->x(), Get<QLineEdit>("Edit1")->x());
  EXPECT_EQ(Get<QCheckBox>("CheckBox1")->y(), Get<QLineEdit>("Edit2")->y());
  EXPECT_EQ(ShownAnalogColumns(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Column0(rtDigitalInputs), Numbers(1, 24));
  EXPECT_EQ(Column0(rtFormulas), Numbers(1, 24));
  // Captions, then the hint row in the grids that have one.
  TQorGrid* di = Form->Grid(rtDigitalInputs);
  EXPECT_EQ(di->CellText(4, 0), "Tolerant time");
  EXPECT_EQ(di->CellText(4, 1), "0 = 5ms");
  EXPECT_FALSE(di->CanEditCell(4, 1));
  EXPECT_EQ(di->View()->rowHeight(di->ModelRow(1)), di->DefaultRowHeight() - 4);
  EXPECT_EQ(di->CellText(2, 2), "0 - Single");
  EXPECT_EQ(Form->Grid(rtFormulas)->CellText(2, 1), "1");
  EXPECT_EQ(Form->Grid(rtFormulas)->CellText(30, 0), "I.15");
  // Widths: the type column fits its longest entry and more.
  const QFontMetrics metrics(di->View()->font());
  // The column must be at least a tenth wider than its longest entry. The integer division rounds
  // down: a text of 105 pixels asks for 115.
  EXPECT_GE(di->ColWidth(2), metrics.horizontalAdvance("3 - Counter(double)") * 11 / 10);
  for (int col = 0; col < di->ColCount(); ++col) {
    EXPECT_GE(di->ColWidth(col), metrics.horizontalAdvance("00")) << col;
  }
  // A double click on the top-left cell fits the columns again.
  di->SetColWidth(4, 300);
  // Qt's table view keeps its top-left corner as a child button without an accessor, so it is
  // found by its type and sent the event directly.
  auto* corner = di->View()->findChild<QAbstractButton*>();
  ASSERT_NE(corner, nullptr);
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(corner, &click);
  EXPECT_LT(di->ColWidth(4), 300);
}

TEST_F(RTUModulesTest, CombiDefaultsNumberFrom11And5AndShowEverything) {
  Form->SelectCombiModule();
  EXPECT_EQ(Form->windowTitle(), "RTU modules: Combi module");
  EXPECT_EQ(PagesShown(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(Get<QLabel>("Label7")->text(), "CMB 3.05");
  // The numbers shown are the module's own, not row indexes: the twelve digital inputs run from 11
  // to 22, so input 11 is data row 0, and the six analog inputs run from 5 to 10.
  EXPECT_EQ(Column0(rtDigitalInputs), Numbers(11, 22));
  EXPECT_EQ(Column0(rtFormulas), Numbers(11, 22));
  EXPECT_EQ(Column0(rtAnalogInputs), Numbers(5, 10));
  EXPECT_EQ(Column0(rtControls), Numbers(1, 4));
  for (const char* name : {"ComboBox3", "ComboBox4", "CheckBox2", "Edit1", "Edit2", "CheckBox1"}) {
    EXPECT_TRUE(Shown(name)) << name;
  }
  EXPECT_NE(Get<QLineEdit>("Edit3")->x(), Get<QLineEdit>("Edit1")->x());
  // Thirteen with column 0, against seven for the DI module of version 5.
  EXPECT_EQ(ShownAnalogColumns().size(), 13u);
}

TEST_F(RTUModulesTest, KindsLayOutTheirPagesRowsAndSyncBox) {
  struct Case {
    void (TRTUModules::*Select)();
    std::string Version;
    const char* Caption;
    std::vector<bool> Pages;
    int ControlRows;
    bool SyncBox;
  };
  // A table the kind does not use keeps all its rows for the shared file.
  // clang-format off
  const Case cases[] = {
      {&TRTUModules::SelectAIModule, "AI 5.00", "RTU modules: AI module", {false, false, false, true}, 10, false},
      {&TRTUModules::SelectDOModule, "DO 6.01", "RTU modules: DO module", {false, false, true, false}, 10, false},
      {&TRTUModules::SelectDOModule, "DO 5.01", "RTU modules: DO module", {false, false, true, false}, 8, false},
      {&TRTUModules::SelectDIModule, "DI 6.00", "RTU modules: DI module", {true, true, false, false}, 10, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new window for each case, so that no layout or data of the case before it can be mistaken
    // for what this file gives.
    Make();
    auto lines = Resource("DEFAULT.CSV");
    // The version is the eleventh field of the common record. With the kind selected it decides
    // the rows and the sync box: DO 5.01 has 8 control rows where DO 6.01 has 10.
    lines[4] = "0 (9600);2;2;0;1;1;0 - Online;0;0 - No;0;" + c.Version + ";45;0 - No;0;0;";
    WriteFile(Dir / "start" / "db.csv", lines);
    ((*Form).*c.Select)();
    EXPECT_EQ(Form->windowTitle(), c.Caption) << c.Version;
    EXPECT_EQ(PagesShown(), c.Pages) << c.Version;
    // Two of the grid's rows are the captions and the hints, so 8 controls make 10 grid rows.
    EXPECT_EQ(Form->Grid(rtControls)->RowCount() - 2, c.ControlRows) << c.Version;
    EXPECT_EQ(Shown("CheckBox1"), c.SyncBox) << c.Version;
  }
}

// The window opens with its client area of 686 x 552 whatever the kind and however often it
// opens, and the panel shows every caption whole, nothing covering another, in the older
// modules' layout (DI 5.20) as in the full one (CMB 3.05).
TEST_F(RTUModulesTest, TheWindowKeepsItsSizeAndShowsThePanelWhole) {
  struct Case {
    void (TRTUModules::*Select)();
    const char* Version;
  };
  const Case cases[] = {{&TRTUModules::SelectDIModule, "DI 5.20"},
                        {&TRTUModules::SelectCombiModule, "CMB 3.05"},
                        {&TRTUModules::SelectDIModule, "DI 5.20"},
                        {&TRTUModules::SelectCombiModule, "CMB 3.05"}};
  // The same window alternates between the short and the full panel, so anything left over from
  // the layout before it shows up as a wrong size, a cut text or an overlap.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Version);
    ((*Form).*c.Select)();
    Form->show();
    // Lets the pending layout and show events run before anything is measured.
    QApplication::processEvents();
    ASSERT_EQ(Get<QLabel>("Label7")->text(), c.Version);
    EXPECT_EQ(Form->size(), QSize(686, 552));
    QWidget* panel = Get<QWidget>("PanelCommon");
    EXPECT_EQ(test::CutTexts(panel), std::vector<std::string>{});
    EXPECT_EQ(test::OverlappingControls(panel), std::vector<std::string>{});
    EXPECT_LE(panel->childrenRect().right(), panel->contentsRect().right());
    Form->close();
  }
}

TEST_F(RTUModulesTest, ADoubleRowGreysTheNextWhichTheFileCarriesTwice) {
  Form->SelectDIModule();
  TQorGrid* grid = Form->Grid(rtDigitalInputs);
  // The time is entered before the type, so the test also sees that the row keeps it when it
  // becomes a double one.
  grid->SetCurrentCell(4, 2);
  grid->PasteText("12");
  grid->SetCurrentCell(2, 2);
  grid->PasteText("1 - Double");
  // Grid row 2 is data row 0. Made double, it takes data row 1, grid row 3, as its second half.
  EXPECT_TRUE(Form->Data().IsSecondHalf(1));
  EXPECT_EQ(grid->CellText(2, 3), "0 - Single");
  EXPECT_FALSE(grid->CanEditCell(4, 3));
  EXPECT_FALSE(grid->AllowCellChange(4, 2, 4, 3));
  QColor background, text;
  // The second half is greyed by drawing its text in the background colour. Its own text is still
  // there, as the "0 - Single" above shows, while GetParamCell gives the first half's 12.
  grid->CellColors(4, 3, background, text);
  EXPECT_EQ(background, text);
  EXPECT_EQ(Form->GetParamCell(rtDigitalInputs, 1, 4), "12");
  // The type's drop-down does the same.
  grid->SetCurrentCell(2, 5);
  // Model columns leave out the grid's column 0, so model column 1 is the type in grid column 2.
  grid->View()->edit(grid->Model()->index(grid->ModelRow(5), 1));
  auto* combo = qobject_cast<QComboBox*>(grid->ActiveEditor());
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 4);
  combo->setCurrentIndex(3);
  // Qt emits activated only when a user picks an entry, not from setCurrentIndex, so the test
  // emits it itself.
  emit combo->activated(3);
  EXPECT_EQ(grid->CellText(2, 5), "3 - Counter(double)");
  // Grid row 5 is data row 3, so its second half is data row 4, shown in grid row 6.
  EXPECT_TRUE(Form->Data().IsSecondHalf(4));
  EXPECT_FALSE(grid->CanEditCell(1, 6));

  const std::string file = (Dir / "double.csv").string();
  Form->SaveCSVFile(file);
  const std::string saved = ReadText(file);
  // Both halves are written as the same line, down to the number 1. On loading, the second line is
  // recognised as the other half, and its row shows the number 2 again.
  EXPECT_NE(saved.find("1;0 - In use;1 - Double;0 - Yes;12;0;0;0;0;0;\r\n"
                       "1;0 - In use;1 - Double;0 - Yes;12;0;0;0;0;0;\r\n"),
            std::string::npos);
  // Empties the tables first, so the mark found after the load can only come from the file.
  Form->NewClick();
  EXPECT_FALSE(Form->Data().IsSecondHalf(1));
  Form->LoadCSVFile(file);
  EXPECT_TRUE(Form->Data().IsSecondHalf(1));
  EXPECT_EQ(grid->CellText(0, 3), "2");
  Form->SaveCSVFile(file);
  EXPECT_EQ(ReadText(file), saved);
}

TEST_F(RTUModulesTest, CellsAreValidatedWhenEnteredAndPasted) {
  Form->SelectCombiModule();
  TQorGrid* formulas = Form->Grid(rtFormulas);
  formulas->SetCurrentCell(3, 1);
  // Tabs spread the text over neighbouring cells: "xor" goes to column 3, -3 to column 4 and AND
  // to column 5.
  formulas->PasteText("xor\t-3\tAND");
  // Not an entry of its list: shown as typed, marked, and the cell keeps its text.
  EXPECT_EQ(formulas->CellText(3, 1), "xor");
  // The grid holds the refused text while the data keeps the last good value, here an empty one.
  // Code that needs the module's values must read the data and not the cells.
  EXPECT_EQ(Form->Data().Rows[rtFormulas][0][3], "");
  QColor background, text;
  formulas->CellColors(3, 1, background, text);
  EXPECT_EQ(background, cInvalidColor);
  EXPECT_EQ(formulas->CellText(4, 1), "-3");
  EXPECT_EQ(formulas->CellText(5, 1), "AND");
  TQorGrid* analog = Form->Grid(rtAnalogInputs);
  analog->SetCurrentCell(8, 2);
  analog->View()->edit(analog->Model()->index(analog->ModelRow(2), 7));
  ASSERT_NE(analog->ActiveEditor(), nullptr);
  analog->SetEditorText("3");
  EXPECT_TRUE(analog->ValidateEditor());
  analog->FinishEditing();
  // Leaving the editor writes the number with two decimals, so 3 becomes 3.00 in the cell and in
  // the data.
  EXPECT_EQ(analog->CellText(8, 2), "3.00");
  EXPECT_EQ(Form->Data().Rows[rtAnalogInputs][0][8], "3.00");
  // A list cell takes only an exact entry.
  analog->SetCurrentCell(2, 2);
  // A line break moves the paste down one row: the good entry lands in grid row 2 and the refused
  // one in grid row 3, which is data row 1.
  analog->PasteText("7 - +-10V\n9 - 1000V");
  EXPECT_EQ(analog->CellText(2, 2), "7 - +-10V");
  EXPECT_EQ(analog->CellText(2, 3), "9 - 1000V");
  EXPECT_EQ(Form->Data().Rows[rtAnalogInputs][1][2], "0 - +-5mA");
  // The right text takes the refused one's place.
  analog->SetCurrentCell(2, 3);
  analog->PasteText("3 - 0..10mA");
  EXPECT_EQ(Form->Data().Rows[rtAnalogInputs][1][2], "3 - 0..10mA");
  // One refusal is left, because the analog cell has been corrected. The message gives the input's
  // number, 11, and not the grid row 1.
  EXPECT_EQ(Form->RefusedValues(),
            std::vector<std::string>{"Formulas, row 11: Op \"xor\" is none of the column's "
                                     "choices; the module file keeps no Op"});
}

TEST_F(RTUModulesTest, ClosingWithNoWorkingFileCreatesItInTheStartFolder) {
  Form->SelectDIModule();
  Form->show();
  Form->close();
  const fs::path file = Dir / "start" / "db.csv";
  ASSERT_TRUE(fs::exists(file));
  // The 21 characters are the first two lines with their line ends: 4 + 2 and 13 + 2.
  EXPECT_EQ(ReadText(file).substr(0, 21), ";,;2\r\n#RTU Modules;\r\n");
  EXPECT_FALSE(fs::exists(Dir / "data" / "db.csv"));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(RTUModulesTest, WorkingFileFromTheDataFolderIsSavedBackThere) {
  auto lines = Resource("DEFAULTCOMBI.CSV");
  // The second field, 44, is the one Edit1 shows. The 45 typed later must come back in the same
  // place.
  lines[4] = "0 (9600);44;2;0;1;1;0 - Online;0;0 - No;0;CMB 3.05;45;0 - No;0;0;";
  WriteFile(Dir / "data" / "db_combi.csv", lines);
  Form->SelectCombiModule();
  EXPECT_EQ(Get<QLineEdit>("Edit1")->text(), "44");
  Get<QLineEdit>("Edit1")->setText("45");
  Form->show();
  Form->close();
  // The file is written back to the folder it was read from; no second copy appears in the start
  // folder, which would otherwise compete with it.
  EXPECT_FALSE(fs::exists(Dir / "start" / "db_combi.csv"));
  EXPECT_NE(ReadText(Dir / "data" / "db_combi.csv").find("0 (9600);45;2;"), std::string::npos);
}

// A working file the window refused is the user's: neither a change of module nor the close
// writes the module shown before over it.
TEST_F(RTUModulesTest, ARefusedWorkingFileIsNeverWrittenOver) {
  // A file of one line is too short to be a module file, so the window refuses it.
  const std::vector<std::string> lines = {";,;2"};
  WriteFile(Dir / "start" / "db_combi.csv", lines);
  const std::string before = ReadText(Dir / "start" / "db_combi.csv");
  Form->show();
  Form->SelectCombiModule();
  ASSERT_FALSE(Boxes.Asked.empty()) << "the refusal is told";
  Form->SelectDIModule();
  EXPECT_EQ(ReadText(Dir / "start" / "db_combi.csv"), before) << "a change of module";
  // Refuses the file a second time, so that the close, too, happens right after a refusal.
  Form->SelectCombiModule();
  Form->close();
  EXPECT_EQ(ReadText(Dir / "start" / "db_combi.csv"), before) << "the close";
  EXPECT_TRUE(fs::exists(Dir / "start" / "db.csv")) << "the DI module's file is written as ever";
}

// A refused file is told in a box with its reason, whether or not the window is shown, and
// leaves the window as it was.
TEST_F(RTUModulesTest, BadFilesLeaveTheWindowAsItWas) {
  Form->SelectDIModule();
  // The 17 here and the 33 below are edits, so the snapshot differs from a window with plain
  // defaults, and a load that resets the window is noticed.
  Get<QLineEdit>("Edit3")->setText("17");
  Form->Grid(rtDigitalInputs)->SetCurrentCell(5, 2);
  Form->Grid(rtDigitalInputs)->PasteText("33");
  const std::string before = Snapshot();
  const auto told = [&](const std::string& File, const std::string& Reason) {
    return "File not read.\r\n" + File + "\r\n" + Reason +
           "\r\nThe window keeps the module it showed.";
  };

  // One line only.
  const std::string one = WriteFile(Dir / "one.csv", {";,;2"});
  Form->LoadCSVFile(one);
  ASSERT_EQ(Boxes.Asked.size(), 1u);
  EXPECT_EQ(Boxes.Asked.back(), told(one, "The RTU module file has fewer than two lines."));
  EXPECT_EQ(Snapshot(), before);
  // Not a module file: nothing, no message.
  Form->LoadCSVFile(
      WriteFile(Dir / "other.csv", {";,;2", "#Other;", "#Common, com_conf.db", "1;2;"}));
  EXPECT_EQ(Boxes.Asked.size(), 1u);
  EXPECT_EQ(Snapshot(), before);
  // A bad check-box slot after good rows.
  auto lines = Resource("DEFAULT.CSV");
  // This row is well formed and stands before the bad record. A load that filled the tables while
  // still reading would leave its 9s behind, and the snapshot would show them.
  lines[7] = "1;1 - Removed;0 - Single;0 - Yes;9;9;9;9;9;9;";
  lines.push_back("#Common, com_conf.db");
  // The fourteenth field holds "yes" where the check box's value belongs. The other changed
  // fields, such as the speed and the version, must not get through either.
  lines.push_back("5 (2400);9;9;9;1;1;0 - Online;0;0;0;AI 3.00;45;0;yes;0;");
  const std::string bad = WriteFile(Dir / "bad.csv", lines);
  Form->LoadCSVFile(bad);
  ASSERT_EQ(Boxes.Asked.size(), 2u);
  EXPECT_EQ(Boxes.Asked.back(),
            told(bad, "\"yes\" in GPS_SHORT_TIME is not a valid boolean value"));
  EXPECT_EQ(Snapshot(), before);
  // Too many lines.
  lines = Resource("DEFAULT.CSV");
  // Blank lines count too: 20000 lines are over the limit of 10000.
  lines.resize(20000, "");
  const std::string many = WriteFile(Dir / "many.csv", lines);
  Form->LoadCSVFile(many);
  ASSERT_EQ(Boxes.Asked.size(), 3u);
  EXPECT_EQ(Boxes.Asked.back(), told(many, "\"" + many + "\" has more than 10000 lines."));
  EXPECT_EQ(Snapshot(), before);
  // A missing file says so.
  Form->LoadCSVFile((Dir / "none.csv").string());
  ASSERT_EQ(Boxes.Asked.size(), 4u);
  // Compares only the beginning, up to the file's path; the reason after it is left open.
  EXPECT_EQ(Boxes.Asked.back().rfind("File not read.\r\n" + (Dir / "none.csv").string(), 0), 0u)
      << Boxes.Asked.back();
  EXPECT_EQ(Snapshot(), before);
  // The refusals went through message boxes, not through the exception handler.
  EXPECT_TRUE(Errors.empty());
}

// The panel's choices take one of their entries or a module's text for one: anything else is
// marked and named, and the saved value stays, for the file and for a module.
TEST_F(RTUModulesTest, PanelChoicesTakeOnlyTheirChoices) {
  Form->SelectCombiModule();
  const std::string saved = Form->BuildCSVLines()[4];
  int choices = 0;
  for (QWidget* field : GuardedFields(Form.get())) {
    auto* combo = qobject_cast<QComboBox*>(field);
    if (combo == nullptr) continue;
    ++choices;
    SCOPED_TRACE(FieldName(combo));
    const QString before = combo->currentText();
    // "5 - anything" has the form of an entry, so a matching number at the front is not enough:
    // the whole text must be one of the choices.
    for (const char* bad : {"99 - x;reboot", "5 - anything", "typed"}) {
      combo->setCurrentText(QString::fromLatin1(bad));
      EXPECT_EQ(GetTag(combo), -1);
      // A refused text leaves the record for the file as it was, although the field goes on
      // showing it.
      EXPECT_EQ(Form->BuildCSVLines()[4], saved);
      EXPECT_EQ(Form->RefusedValues(),
                std::vector<std::string>{"Common parameters: " + FieldName(combo) + " \"" + bad +
                                         "\" is none of the field's choices; the module file "
                                         "keeps " +
                                         QStringToAnsi(before)});
    }
    for (int i = 0; i < combo->count(); ++i) {
      combo->setCurrentText(combo->itemText(i));
      EXPECT_NE(GetTag(combo), -1) << combo->itemText(i).toStdString();
      EXPECT_NE(Form->BuildCSVLines()[4].find(QStringToAnsi(combo->itemText(i))),
                std::string::npos);
    }
    // Put back before the next field, because the expected list above holds one refusal and would
    // otherwise gain a second.
    combo->setCurrentText(before);
    EXPECT_TRUE(Form->RefusedValues().empty());
  }
  // Guards against a loop that finds no combo boxes and so passes without testing anything.
  EXPECT_GE(choices, 4);
  EXPECT_EQ(Form->BuildCSVLines()[4], saved);
}

// A file's values that their fields or cells would refuse: the open names them in a box and
// marks them, and they stay as read (a save writes them back) until they are changed. The rows
// are every common slot a module takes, through the panel field that shows it, and every column
// of the four tables, from the window's own definitions.
TEST_F(RTUModulesTest, FileValuesTheChecksRefuseAreMarkedNamedAndKeptAsRead) {
  Form->SelectCombiModule();
  TRTUModuleData& data = Form->Data();
  const std::string bad = "$(id);reboot";
  // Written straight into the data, past the fields' checks, since a field would refuse this text.
  // BuildCSVLines then carries it into the file.
  for (int w = 0; w < cRTUCommonWordsEncoded; ++w)
    data.Common[static_cast<size_t>(RTUCommonSlotOfWord(w))] = bad;
  struct TCell {
    TRTUTable Table;
    int Row;
    int Col;
    std::string Text;
  };
  std::vector<TCell> cells;
  // Different kinds of bad text, so that a column finds at least one it refuses, whether it takes
  // choices, numbers or numbers within a range.
  const char* const candidates[] = {"abc", "1e308", "99999999", "-5", "0 $(id)", "2.5"};
  for (int t = 0; t < cRTUTableCount; ++t) {
    const auto table = static_cast<TRTUTable>(t);
    auto& rows = data.Rows[static_cast<size_t>(t)];
    for (int col = 1; col < static_cast<int>(RTUTableInfo(table).Columns.size()); ++col) {
      // Counts the refused candidates of this column and is also the data row for the next one. If
      // a column refuses "abc" and "-5" alone, they go to data rows 0 and 1.
      int row = 0;
      for (const char* candidate : candidates) {
        // As the file's reader leaves it (plain numbers in the grid's notation).
        const std::string text = ValidateRTUCell(table, col, candidate, '.');
        // Skips a candidate the column would accept, and stops placing them once the table has no
        // rows left.
        if (WhyRTUCellRefusedAsRead(table, col, text, '.').empty() ||
            row >= static_cast<int>(rows.size()))
          continue;
        rows[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
        cells.push_back({table, row++, col, text});
      }
      EXPECT_GT(row, 0) << "no bad value for " << t << "/" << col;
    }
  }
  const std::string file = WriteFile(Dir / "as-read.csv", Form->BuildCSVLines());

  Make();
  Form->SelectCombiModule();
  // Drops whatever the selection may have asked, so the single box expected below belongs to the
  // load.
  Boxes.Asked.clear();
  Form->LoadCSVFile(file);
  const std::vector<std::string> named = Form->AsReadValues();
  ASSERT_EQ(Boxes.Asked.size(), 1u);
  EXPECT_EQ(Boxes.Asked[0].rfind("The module file holds values that their fields do not take. "
                                 "They are kept as read and marked until they are changed; a "
                                 "write to the module refuses them:\n",
                                 0),
            0u);
  for (const std::string& line : named)
    EXPECT_NE(Boxes.Asked[0].find(line + "\n"), std::string::npos) << line;
  // One line for each common value and one for each cell, so a value named twice or left out
  // changes the count.
  EXPECT_EQ(named.size(), static_cast<size_t>(cRTUCommonWordsEncoded) + cells.size());
  int shown = 0;
  for (QWidget* field : GuardedFields(Form.get())) {
    if (FieldText(field).toStdString() != bad) continue;
    ++shown;
    EXPECT_EQ(GetTag(field), -1) << FieldName(field);
    const std::string line = "Common parameters: " + FieldName(field) + " \"" + bad + "\" as read ";
    EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const std::string& l) {
      return l.rfind(line, 0) == 0;
    })) << line;
  }
  // Each bad common value must appear in exactly one guarded field; a value without a field to
  // show it would make this number too small.
  EXPECT_EQ(shown, cRTUCommonWordsEncoded);
  for (const TCell& c : cells) {
    const int gridRow = c.Row + RTUTableInfo(c.Table).FixedRows;
    EXPECT_EQ(Form->Grid(c.Table)->CellText(c.Col, gridRow), c.Text);
    QColor background, text;
    Form->Grid(c.Table)->CellColors(c.Col, gridRow, background, text);
    EXPECT_EQ(background, cInvalidColor) << c.Table << "/" << c.Col << " " << c.Text;
  }
  // Values as read and values refused on entry are kept as two lists. Nothing has been typed yet,
  // so the second is empty.
  EXPECT_TRUE(Form->RefusedValues().empty());
  // A save writes them as they were read.
  ASSERT_TRUE(Form->SaveCSVFile((Dir / "saved.csv").string()));
  // Byte for byte the same, so opening and saving a file does not alter values the window objects
  // to.
  EXPECT_EQ(ReadText(Dir / "saved.csv"), ReadText(file));

  // A change ends a mark: a field, a cell taking a good value, a cell taking another bad one.
  Get<QLineEdit>("Edit3")->setText("17");
  EXPECT_NE(GetTag(Get<QLineEdit>("Edit3")), -1);
  EXPECT_EQ(Form->Data().Common[rcsObjBaseAddr], "17");
  TQorGrid* di = Form->Grid(rtDigitalInputs);
  di->SetCurrentCell(4, 2);
  di->PasteText("12");
  EXPECT_EQ(Form->Data().Rows[rtDigitalInputs][0][4], "12");
  di->SetCurrentCell(1, 2);
  di->PasteText("7 - x");
  // The first cell recorded is column 1 of data row 0 in the first table, the value this input was
  // read with. It stays in the data, but its message moves from the as-read list to the refusals.
  EXPECT_EQ(Form->Data().Rows[rtDigitalInputs][0][1], cells.front().Text);
  EXPECT_EQ(Form->RefusedValues(),
            std::vector<std::string>{"Digital inputs, row 11: In use \"7 - x\" is none of the "
                                     "column's choices; the module file keeps " +
                                     cells.front().Text});
  const std::vector<std::string> left = Form->AsReadValues();
  // Three marks are gone: the base address, the tolerant time and the "In use" cell, the last one
  // although its new text is bad as well.
  EXPECT_EQ(left.size(), named.size() - 3);
  for (const char* gone : {"Obj. base address", "row 11: Tolerant time", "row 11: In use"}) {
    EXPECT_FALSE(std::any_of(left.begin(), left.end(), [&](const std::string& l) {
      return l.find(gone) != std::string::npos;
    })) << gone;
  }
}

TEST_F(RTUModulesTest, SelectingAnotherKindWhileOpenKeepsTheEditsOnDisk) {
  Form->SelectDIModule();
  Form->show();
  Form->Grid(rtFormulas)->SetCurrentCell(1, 1);
  Form->Grid(rtFormulas)->PasteText("5");
  // The change of kind saves the open window's edits to db.csv before the Combi module's own file
  // takes over.
  Form->SelectCombiModule();
  EXPECT_EQ(Form->windowTitle(), "RTU modules: Combi module");
  // Formula 1 now has the pasted 5 in its first column, followed by the default 1 of the second.
  EXPECT_NE(ReadText(Dir / "start" / "db.csv").find("\r\n1;5;1;"), std::string::npos);
  // The Combi module's 12 digital inputs do not cut the shared file's 24.
  Form->SelectAIModule();
  Form->close();
  // Input 24 is still in the file after the Combi module, with its 12 rows, and the AI module,
  // which shows no digital inputs, have been selected.
  EXPECT_NE(ReadText(Dir / "start" / "db.csv").find("\r\n24;0 - In use;0 - Single;"),
            std::string::npos);
  Form->SelectDIModule();
  EXPECT_EQ(Form->Grid(rtFormulas)->CellText(1, 1), "5");
  EXPECT_EQ(Column0(rtDigitalInputs), Numbers(1, 24));
}

TEST_F(RTUModulesTest, CommaDecimalsReadUnderAPointLocaleAndWriteInTheUsersNotation) {
  auto lines = Resource("DEFAULT.CSV");
  // An analog input's row that mixes both notations, 0,50 and 1.25, so one load shows that either
  // is read whatever the separator is.
  lines[69] = "1;0 - In use;0 - +-5mA;0;0,50;1.25;0 - No TimeTag;0;2,5;0;0;0;0;";
  const std::string file = WriteFile(Dir / "comma.csv", lines);
  Form->SelectAIModule();
  Form->LoadCSVFile(file);
  TQorGrid* analog = Form->Grid(rtAnalogInputs);
  EXPECT_EQ(analog->CellText(4, 2), "0.50");
  EXPECT_EQ(analog->CellText(5, 2), "1.25");
  EXPECT_EQ(analog->CellText(8, 2), "2.50");
  // The separator governs what is shown and written: the same file now gives 1,25 where it gave
  // 1.25.
  Form->DecimalSeparator = ',';
  Form->LoadCSVFile(file);
  EXPECT_EQ(analog->CellText(5, 2), "1,25");
  // Loading has not touched the file. Only the save below turns its 1.25 into 1,25 and its 2,5
  // into 2,50.
  EXPECT_NE(ReadText(file).find(";0,50;"), std::string::npos);
  Form->SaveCSVFile(file);
  EXPECT_NE(ReadText(file).find("1;0 - In use;0 - +-5mA;0;0,50;1,25;0 - No TimeTag;0;2,50;"),
            std::string::npos);
}

TEST_F(RTUModulesTest, PanelEditsReachTheFileAndOkClearsTheProgress) {
  Form->SelectCombiModule();
  Get<QComboBox>("ComboBox1")->setCurrentText("8 (19200)");
  Get<QCheckBox>("CheckBox2")->setChecked(true);
  EXPECT_EQ(Form->Data().Common[rcsCommSpeed], "8 (19200)");
  // The ticked box is written as -1 in the fourteenth field, and the speed is written as the whole
  // text of its entry.
  EXPECT_EQ(Form->BuildCSVLines()[4],
            "8 (19200);2;2;0;1;1;0 - Online;0 - Req.per.;0 - No;0;CMB 3.05;45;0 - No;-1;0;");
  Form->ProgressBar()->setValue(40);
  Form->SetMessage("Wait");
  EXPECT_EQ(Form->ProgressBar()->value(), 40);
  // "OK" sets the bar back to 0, whereas "Wait" above left it at 40.
  Form->SetMessage("OK");
  EXPECT_EQ(Form->Message(), "OK");
  EXPECT_EQ(Form->ProgressBar()->value(), 0);
  EXPECT_EQ(Form->ControllerNumberEdit()->text(), "1");
  Form->show();
  EXPECT_TRUE(Get<QWidget>("PanelContrNr")->isHidden());
}

TEST_F(RTUModulesTest, OpenAndSaveAsGoThroughTheirDialogs) {
  Form->SelectDIModule();
  const std::string file = (Dir / "chosen.csv").string();
  QStringList filters;
  // Stands in for running the file dialog: it notes the filters, picks the file and returns true,
  // as if the user had accepted. Both the save and the open go through it.
  Form->ExecDialog = [&](QFileDialog& Dialog) {
    filters = Dialog.nameFilters();
    Dialog.selectFile(QString::fromStdString(file));
    return true;
  };
  test::TRecordedQuestions boxes;
  // Takes the place of the fixture's recorder for this test, so the boxes seen here start from
  // none.
  TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
  Form->SaveAsClick();
  EXPECT_EQ(filters, QStringList{"csv (*.csv)"});
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(boxes.Asked, std::vector<std::string>{"RTU module file written:\r\n" + file});
  Form->OpenClick();
  EXPECT_EQ(filters, (QStringList{"csv (*.csv)", "any (*)"}));
  EXPECT_TRUE(Errors.empty());
}

TEST(RTUModulesLauncher, TheFourActionsSelectTheirKindAndShowTheEditor) {
  // A launcher left by an earlier test would keep its folders and its editor, so the test begins
  // by destroying it.
  DestroyForm2_main();
  const bool useSSH = AppSettings().Communication.UseSSH;
  // The settings are shared by the whole process, so the old value is kept and put back at the
  // end.
  AppSettings().Communication.UseSSH = false;
  const fs::path start =
      fs::temp_directory_path() / ("qor-rtu-launcher-" + std::to_string(::getpid()));
  fs::create_directories(start);
  TForm2_main* launcher = GetForm2_main();
  // The folders are set before the first action, because the editor does not exist until then.
  launcher->StartFolder = start.string() + "/";
  launcher->DataFolder.clear();
  EXPECT_FALSE(RTUModulesExists());
  EXPECT_TRUE(TLauncherTestAccess::MenuRtuModules(launcher)->isEnabled());
  // Combi comes before DI on purpose: leaving the Combi module writes db_combi.csv, and the final
  // close writes db.csv.
  const std::pair<QAction*, const char*> actions[] = {
      {launcher->AI_mdl, "RTU modules: AI module"},
      {launcher->DO_mdl, "RTU modules: DO module"},
      {launcher->Cmb_mdl, "RTU modules: Combi module"},
      {launcher->DI_mdl, "RTU modules: DI module"},
  };
  for (const auto& [action, caption] : actions) {
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(RTUModulesExists());
    EXPECT_TRUE(GetRTUModules()->isVisible());
    EXPECT_EQ(GetRTUModules()->windowTitle(), caption);
  }
  TRTUModules* editor = GetRTUModules();
  EXPECT_EQ(RTUModulesInstance(), editor);
  editor->close();
  EXPECT_TRUE(fs::exists(start / "db.csv"));
  EXPECT_TRUE(fs::exists(start / "db_combi.csv"));
  DestroyForm2_main();
  // Destroying the launcher takes the editor with it.
  EXPECT_FALSE(RTUModulesExists());
  AppSettings().Communication.UseSSH = useSSH;
  fs::remove_all(start);
}

// A working file the editor refuses, loaded by a module action while no editor window is shown,
// is told in a box with its reason.
TEST(RTUModulesLauncher, ARefusedWorkingFileIsToldWithNoEditorWindowShown) {
  DestroyForm2_main();
  const bool useSSH = AppSettings().Communication.UseSSH;
  AppSettings().Communication.UseSSH = false;
  const fs::path start =
      fs::temp_directory_path() / ("qor-rtu-refused-" + std::to_string(::getpid()));
  fs::create_directories(start);
  TForm2_main* launcher = GetForm2_main();
  launcher->StartFolder = start.string() + "/";
  launcher->DataFolder.clear();
  test::TRecordedQuestions boxes;
  TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
  // The first action creates the editor. There is no working file yet, so the defaults come up
  // without a message.
  launcher->AI_mdl->trigger();
  EXPECT_TRUE(boxes.Asked.empty());
  std::vector<std::string> lines;
  LoadResourceLines("DEFAULT.CSV", cRTUResourceType, lines);
  std::vector<std::string> badBoolean = lines;
  // The fourteenth field, where the check box's value belongs, holds a word that is no valid
  // boolean.
  badBoolean[4] = "0 (9600);2;2;0;1;1;0 - Online;0 - Req.per.;0 - No;0;DO 5.20;45;0 - No;yes;0;";
  std::vector<std::string> long20000 = lines;
  long20000.resize(20000, "");
  const std::string file = (start / "db.csv").string();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {badBoolean, "\"yes\" in GPS_SHORT_TIME is not a valid boolean value"},
      {long20000, "\"" + file + "\" has more than 10000 lines."},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(reason);
    // Hidden without closing: nothing is saved over the file.
    GetRTUModules()->hide();
    {
      std::ofstream out(file, std::ios::binary);
      for (const auto& line : text) out << line << "\r\n";
    }
    boxes.Asked.clear();
    launcher->DO_mdl->trigger();
    // Exactly one box, holding the path and the reason, though the window was hidden when the
    // action came.
    EXPECT_EQ(boxes.Asked, std::vector<std::string>{"File not read.\r\n" + file + "\r\n" + reason +
                                                    "\r\nThe window keeps the module it "
                                                    "showed."});
  }
  // Hidden without a close once more, so the refused file is not the subject of a save on the way
  // out.
  GetRTUModules()->hide();
  DestroyForm2_main();
  AppSettings().Communication.UseSSH = useSSH;
  fs::remove_all(start);
}

}  // namespace
}  // namespace qor
