// The PLC button and the end of the PLC editor's run, with a stand-in editor of ours
// (plc_editor_standin.cpp) as the PLC editor command.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor/grids/grid.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/roads/file_road.h"
#include "editor/roads/plc_road.h"
#include "editor/roads/status_road.h"
#include "editor_fixture.h"
#include "foundation/constants.h"
#include "foundation/resources.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/setup_data.h"
#include "plc/bridge/plc_editor_bridge.h"
#include "scoped_registration.h"

namespace qor::test {
namespace {

class PLCButtonTest : public EditorTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qor_plc_button_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Folder = pattern;
    fs::create_directories(Folder / "program" / "DefaultPLC");
    fs::create_directories(Folder / "work");
    std::ofstream(Folder / "program" / "DefaultPLC" / "plc.xml", std::ios::binary)
        << *FindResource("PLC_DEFAULTS", "PLC.XML");
    Factory.emplace(&RegisterPLCBridgeFactory, [this](const std::string&, const std::string& Active,
                                                      const std::string& Default) {
      return std::make_unique<TExternalPLCEditor2>(
          (Folder / "program").string() + "/", (Folder / "work").string() + "/",
          std::string(QOR_PLC_EDITOR_STANDIN) + " " + Scenario, Active, Default);
    });
    EditorTest::SetUp();
  }
  void TearDown() override {
    EditorTest::TearDown();
    // A stand-in that still waits.
    if (const std::string pid = Read(PidFile()); !pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    Factory.reset();
    fs::remove_all(Folder);
  }

  // The editor anew, its PLC editor playing the scenario, on a KXH with DI 1 and AI 2.
  void UseScenario(const std::string& Name) {
    Scenario = Name;
    DestroyMainform_kxd();
    Editor = GetMainform_kxd();
    ShowFor("KXH");
    Setup = GetCurrentSetupData();
    Setup->ClearDevices();
    Setup->ClearFormulaObjects();
    Device* dev = Setup->InsertDevicesSilent(nullptr, false, -1, 1);
    for (int i = 0; i < dev->GetObjectCount(); ++i) dev->GetObject(i)->SetAddressUp(0);
    Setup->InsertObjectsSilent(0, nullptr, -1, 2);
    const int first = dev->GetObjectCount() - 2;
    dev->GetObject(first)->SetTypeRaw(kTypeDI);
    dev->GetObject(first)->SetAddressUp(1);
    dev->GetObject(first + 1)->SetTypeRaw(kTypeAI);
    dev->GetObject(first + 1)->SetAddressUp(2);
    Setup->PlcProject() = {
        "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\"><types><dataTypes/><pous>"
        "<pou name=\"a\" pouType=\"program\"><body><FBD/></body></pou></pous></types>"
        "</project>"};
    Editor->Session().RefreshGrids(nullptr);
  }

  std::string Active() const { return (Folder / "work" / "ActivePLC" / "qor_plc.xml").string(); }
  std::string PidFile() const { return Active() + ".pid"; }
  static std::string Read(const std::string& File) {
    std::ifstream in(File, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  QAction* Action(const char* Name) const { return Control<QAction>(Editor, Name); }
  // The buttons the lock disables, with whether each is enabled.
  std::vector<std::pair<std::string, bool>> LockedButtons() const {
    std::vector<std::pair<std::string, bool>> found;
    for (const char* name :
         {"ToolButton_Add", "ToolButton_Remove", "ToolButton_SCD", "ToolButton_Confirm",
          "ToolButton_New", "ToolButton_Open", "ToolButton_COMRead"}) {
      const QObject* button = Control<QObject>(Editor, name);
      found.emplace_back(name, button != nullptr && button->property("enabled").toBool());
    }
    return found;
  }
  bool IsLocked() const { return Editor->Session().IsExternalEditorLocked(); }

  // Serves the event loop, which polls the child once a second, until Done or 20 s.
  static bool WaitFor(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Done() && std::chrono::steady_clock::now() < end) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Done();
  }

  fs::path Folder;
  std::string Scenario = "nothing";
  std::optional<TScopedRegistration<TPLCBridgeFactory>> Factory;
  TKXSetupData* Setup = nullptr;
};

TEST_F(PLCButtonTest, TheButtonWritesTheVariablesStartsTheEditorAndLocksUntilItsEnd) {
  UseScenario("wait");
  ASSERT_TRUE(Action("ToolButton_PLC")->isVisible());
  const auto before = LockedButtons();
  Action("ToolButton_PLC")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Read(PidFile()).empty(); })) << "the editor did not start";
  EXPECT_EQ(Read(Active() + ".args"), "wait\n" + Active() + "\n");
  const std::string text = Read(Active());
  EXPECT_NE(text.find("<variable name=\"DI_1\" address=\"1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<variable name=\"AI_2\" address=\"2\">"), std::string::npos) << text;
  EXPECT_TRUE(IsLocked());
  for (const auto& [name, enabled] : LockedButtons()) EXPECT_FALSE(enabled) << name;

  {
    TModalAnswer ok;
    ok.Arm(QMessageBox::Ok);
    Action("ToolButton_PLC")->trigger();
    EXPECT_TRUE(ok.Seen);
    EXPECT_EQ(ok.Text.toStdString(), "PLCOpen editor is already open.");
  }
  EXPECT_TRUE(IsLocked());

  ::kill(std::stoi(Read(PidFile())), SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return !IsLocked(); })) << "still locked after the editor's end";
  EXPECT_EQ(LockedButtons(), before);
  fs::remove(PidFile());
}

// A run of the editor that saves nothing changes no formula and leaves the configuration as
// unmodified as it was.
TEST_F(PLCButtonTest, ARunThatSavesNothingLeavesTheConfigurationUnmodified) {
  UseScenario("nothing");
  Setup->ClearModified();
  const std::vector<std::string> project = Setup->PlcProject();
  Action("ToolButton_PLC")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Read(Active() + ".args").empty() && !IsLocked(); }));
  EXPECT_FALSE(Setup->IsModified());
  EXPECT_EQ(Setup->GetFrmObjCount(), 0);
  EXPECT_EQ(Setup->PlcProject(), project);
}

TEST_F(PLCButtonTest, TheEditorsDiagramBecomesAFormulaWhenItEnds) {
  UseScenario("add");
  Action("ToolButton_PLC")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Read(Active() + ".args").empty() && !IsLocked(); }));
  ASSERT_EQ(Setup->GetFrmObjCount(), 1)
      << Editor->Session().StatusRoad().StatusMessage().toStdString();
  const ObjektFrm* formula = Setup->GetFormulaObject(0);
  EXPECT_EQ(formula->GetAddressUp(), 10);
  EXPECT_EQ(formula->GetFormula(), "@1+@2");
  EXPECT_TRUE(formula->GetFormulaValid());
  EXPECT_TRUE(Setup->IsModified());
  ASSERT_EQ(Setup->PlcProject().size(), 1u);
  EXPECT_NE(Setup->PlcProject()[0].find("<pou name=\"Sum\""), std::string::npos);
  EXPECT_NE(Read(Active()).find("<pou name=\"Sum\""), std::string::npos)
      << "the refresh kept the edited project";
  EXPECT_EQ(Editor->FormulaGrid()->RowCount(), 2) << "the grid shows it";
  // AO_10 is a number: its formula object is one too.
  EXPECT_EQ(formula->GetType(), kTypeAI);

  // The diagram survives its snapshot: saved, replaced by "New", opened again, it is what the
  // next run of the editor gets; a CSV file says once that it does not keep it.
  const std::string snapshot = (Folder / "plc.tar.xz").string();
  Editor->Session().SetCurrentFile(snapshot, cFileKindTarXz);
  ASSERT_TRUE(Editor->Session().FileRoad().SaveFile());
  const std::string csv = (Folder / "plc.csv").string();
  Editor->Session().SetCurrentFile(csv, cFileKindCSV);
  for (const bool told : {true, false}) {
    TModalAnswer box;
    box.Arm(QMessageBox::Ok);
    ASSERT_TRUE(Editor->Session().FileRoad().SaveFile());
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(box.Seen, told);
    if (told) {
      EXPECT_EQ(box.Caption, "Not kept in a CSV file");
      EXPECT_TRUE(box.Text.startsWith("The CSV file does not keep:\n- the PLC project\n"))
          << box.Text.toStdString();
    }
  }
  Setup->ClearModified();
  Editor->Session().FileRoad().New1Click();
  ASSERT_EQ(Read(Active()).find("<pou name=\"Sum\""), std::string::npos) << "the default project";
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(snapshot));
  EXPECT_NE(Read(Active()).find("<pou name=\"Sum\""), std::string::npos) << Read(Active());
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(csv));
  EXPECT_EQ(Read(Active()).find("<pou name=\"Sum\""), std::string::npos)
      << "a file without a project starts from the default one, not the project before";
}

// The default project, which a configuration holds when nobody drew a diagram, is nothing a CSV
// file leaves out.
TEST_F(PLCButtonTest, ACsvSaveDoesNotNameTheDefaultProject) {
  UseScenario("nothing");
  Setup->ClearModified();
  Editor->Session().FileRoad().New1Click();
  Editor->Session().SetCurrentFile((Folder / "default.csv").string(), cFileKindCSV);
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  ASSERT_TRUE(Editor->Session().FileRoad().SaveFile());
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(box.Seen) << box.Text.toStdString();
  EXPECT_FALSE(GetCurrentSetupData()->PlcProject().empty()) << "the bridge's default project";
}

// The views go into the configuration once per save, whatever the file holds inside, and come
// from it once per open and per New: a snapshot's members are no saves or opens of their own.
TEST_F(PLCButtonTest, EachOpenAndSaveSyncsTheViewsOnce) {
  UseScenario("nothing");
  TFileRoad& road = Editor->Session().FileRoad();
  struct TKindCase {
    const char* Name;
    int Kind;
  };
  for (const TKindCase& c : {TKindCase{"s.tar.xz", cFileKindTarXz},
                             TKindCase{"s.csv", cFileKindCSV}, TKindCase{"s.bin", cFileKindBIN}}) {
    SCOPED_TRACE(c.Name);
    const std::string file = (Folder / c.Name).string();
    Editor->Session().SetCurrentFile(file, c.Kind);
    const int views = road.ViewSyncs();
    int configuration = road.ConfigurationSyncs();
    {
      TModalAnswer box;  // what the file kind does not keep
      box.Arm(QMessageBox::Ok);
      ASSERT_TRUE(road.SaveFile());
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(road.ConfigurationSyncs() - configuration, 1) << "save";
    EXPECT_EQ(road.ViewSyncs() - views, 0) << "save";

    configuration = road.ConfigurationSyncs();
    const int beforeOpen = road.ViewSyncs();
    {
      TModalAnswer box;
      box.Arm(QMessageBox::Ok);
      ASSERT_TRUE(road.LoadFile(file));
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(road.ViewSyncs() - beforeOpen, 1) << "open";
    EXPECT_EQ(road.ConfigurationSyncs() - configuration, 0) << "open";
  }
  GetCurrentSetupData()->ClearModified();
  const int beforeNew = road.ViewSyncs();
  road.New1Click();
  EXPECT_EQ(road.ViewSyncs() - beforeNew, 1) << "New";
}

// A project the editor leaves broken is named with the reason in a box, changes no formula and
// unlocks; the next click starts the editor again on the last project that could be read.
TEST_F(PLCButtonTest, ABrokenProjectIsShownChangesNoFormulaAndTheNextRunStartsOnTheLastGoodOne) {
  UseScenario("broken-then-add");
  Setup->InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("@1");
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  Action("ToolButton_PLC")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Read(Active() + ".args").empty() && !IsLocked(); }));
  ASSERT_TRUE(WaitFor([&] { return box.Seen; }));
  EXPECT_EQ(box.Caption, "PLC project refused");
  EXPECT_TRUE(box.Text.startsWith(
      QString::fromStdString("The PLC project \"" + Active() + "\" cannot be read:")))
      << box.Text.toStdString();
  EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(0), "ERROR");
  ASSERT_EQ(Setup->GetFrmObjCount(), 1);
  EXPECT_EQ(Setup->GetFormulaObject(0)->GetFormula(), "@1");

  fs::remove(Active() + ".args");
  Action("ToolButton_PLC")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Read(Active() + ".args").empty() && !IsLocked(); }))
      << "the editor did not start again";
  // The last good project, the configuration's, came back and took the diagram.
  EXPECT_NE(Read(Active()).find("<pou name=\"a\""), std::string::npos) << Read(Active());
  ASSERT_EQ(Setup->GetFrmObjCount(), 2);
  EXPECT_EQ(Setup->GetFormulaObject(1)->GetFormula(), "@1+@2");
}

TEST_F(PLCButtonTest, ANonAsciiCommentSurvivesASync) {
  UseScenario("nothing");
  // "Schütz" in the configuration's code page.
  const std::string project =
      "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\"><types><dataTypes/><pous>"
      "<pou name=\"a\" pouType=\"program\"><documentation>"
      "<xhtml:p xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">Sch\xFCtz</xhtml:p>"
      "</documentation><body><FBD/></body></pou></pous></types></project>";
  Setup->PlcProject() = {project};
  Editor->Session().RefreshGrids(nullptr);
  EXPECT_NE(Read(Active()).find("Sch\xC3\xBCtz"), std::string::npos);
  Action("ToolButton_PLC")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Read(Active() + ".args").empty() && !IsLocked(); }));
  Editor->Session().FileRoad().SyncConfigurationFromViews();
  ASSERT_EQ(Setup->PlcProject().size(), 1u);
  EXPECT_NE(Setup->PlcProject()[0].find("Sch\xFCtz</xhtml:p>"), std::string::npos)
      << Setup->PlcProject()[0];
  EXPECT_NE(Setup->PlcProject()[0].find("name=\"DI_1\""), std::string::npos);
}

TEST_F(PLCButtonTest, AConfigurationWithoutAPLCProjectKeepsTheActiveOne) {
  UseScenario("nothing");
  const std::string active = Read(Active());
  ASSERT_NE(active.find("<pou name=\"a\""), std::string::npos);
  Setup->PlcProject().clear();
  Editor->Session().RefreshGrids(nullptr);
  EXPECT_EQ(Read(Active()), active);
  Editor->Session().FileRoad().SyncConfigurationFromViews();
  ASSERT_EQ(Setup->PlcProject().size(), 1u) << "the bridge's project goes with the next save";
  EXPECT_NE(Setup->PlcProject()[0].find("<pou name=\"a\""), std::string::npos);
}

TEST_F(PLCButtonTest, AProjectThatCannotBeSavedStopsTheButtonWithAMessageAndNoLock) {
  UseScenario("nothing");
  // A plain file where the folder belongs: modes stop nothing for root, this does.
  fs::remove_all(Folder / "work" / "ActivePLC");
  std::ofstream(Folder / "work" / "ActivePLC") << "in the way";
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  Action("ToolButton_PLC")->trigger();
  EXPECT_TRUE(box.Seen);
  EXPECT_NE(box.Text.toStdString().find(Active()), std::string::npos) << box.Text.toStdString();
  EXPECT_FALSE(IsLocked());
  EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(0), "ERROR");
  const std::string status = Editor->Session().StatusRoad().StatusMessage().toStdString();
  EXPECT_NE(status.find(Active()), std::string::npos) << status;
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(fs::exists(Active() + ".args")) << "the editor ran";
}

TEST_F(PLCButtonTest, AMissingOrBrokenEditorIsShownAndLocksNothing) {
  const fs::path broken = Folder / "program" / "broken editor";
  std::ofstream(broken) << "\x7F"
                           "ELF no program";
  fs::permissions(broken, fs::perms::owner_all);
  struct Case {
    std::string program;
    std::string message;
    int ends;  // of runs, reported: a start that failed still reports its end
  };
  const Case cases[] = {
      {(Folder / "nowhere").string(), "Python not found! " + (Folder / "nowhere").string(), 0},
      {broken.string(),
       "The PLC editor \"" + broken.string() + "\" could not be started: Exec format error", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Factory.emplace(
        &RegisterPLCBridgeFactory,
        [this, c](const std::string&, const std::string& Active, const std::string& Default) {
          return std::make_unique<TExternalPLCEditor2>(
              (Folder / "program").string() + "/", (Folder / "work").string() + "/",
              "\"" + c.program + "\" nothing", Active, Default);
        });
    UseScenario("nothing");
    const std::string before = Read(Active());
    // The road's own end handler runs first; the count tells that it has run.
    TExternalPLCEditor2* bridge = Editor->Session().PlcRoad().Bridge();
    ASSERT_NE(bridge, nullptr);
    int ends = 0;
    bridge->SetOnExit([&ends, road = bridge->OnExit](TExternalApp* Sender) {
      road(Sender);
      ++ends;
    });
    TModalAnswer ok;
    ok.Arm(QMessageBox::Ok);
    Action("ToolButton_PLC")->trigger();
    EXPECT_TRUE(ok.Seen);
    EXPECT_EQ(ok.Text.toStdString(), c.message);
    EXPECT_FALSE(IsLocked());
    // The failed run's end, a tick later, neither syncs nor imports. Once the poll has stopped,
    // the end is told and nothing more comes.
    Setup->GetObj(0, Setup->GetDev(0)->GetObjectCount() - 1)->SetAddressUp(77);
    ASSERT_TRUE(WaitFor([&] { return !bridge->TimerEnabled(); })) << "the run's poll goes on";
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(Read(Active()).find("AI_77"), std::string::npos);
    EXPECT_FALSE(IsLocked());
  }
}

}  // namespace
}  // namespace qor::test
