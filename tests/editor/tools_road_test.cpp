/*
 * Drives the editor's menu and toolbar actions and checks which dialogs open and what happens to
 * the configuration, for the settings items, the external formula program, the device templates
 * and the web button. A modal window holds up the call that opens it, so a test sets its watcher
 * or its answer first, triggers the action, and reads the result once the call is back. The
 * formula program and the unpacking of the built-in templates run beside the test, which waits for
 * them while events keep running. The application settings and the temporary folder outlive a
 * single test, so the fixture puts settings back and the unpacking tests first wait out earlier
 * work.
 */
#include "editor/roads/tools_road.h"
#include "editor/roads/status_road.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "comm/ssh_jobs.h"
#include "editor/dialogs/device_settings_dialogs.h"
#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/options_dialog.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/grids/grid_binder.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor_fixture.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "scoped_registration.h"
#include "test_access.h"

namespace qor::test {
namespace {

// What the next modal dialog is: its type's name, title and whether its add panel shows; it is
// then closed.
struct TModalSeen {
  // The raw typeid name, whose spelling depends on the compiler, so it is compared with another
  // typeid name and not with literal text.
  std::string Type;
  std::string Title;
  // Stays false for a dialog that is not a TForm_prtGrouping, so the table of cases can compare it
  // for all dialogs alike.
  bool AddPanel = false;
  // Tells "no dialog came up" from a dialog with an empty title.
  bool Seen = false;
};

// The watch ends with the test's handle on it: a poll still pending would close another test's
// dialog.
void PollModal(std::weak_ptr<TModalSeen> Watch, int Left) {
  // The first poll (Left 400) runs as soon as events do, the later ones 5 ms apart, so a watch
  // gives up after about two seconds. The timer fires inside the dialog's own event loop, which is
  // how this code runs while the trigger is still blocked.
  QTimer::singleShot(Left == 400 ? 0 : 5, [Watch, Left] {
    const std::shared_ptr<TModalSeen> Seen = Watch.lock();
    if (Seen == nullptr) return;
    // The cast gives null both when no modal widget is up and when it is not a QDialog; either way
    // the poll is tried again while Left is above 0.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      if (Left > 0) PollModal(Watch, Left - 1);
      return;
    }
    Seen->Seen = true;
    // Dereferencing gives the dynamic type, so a dialog reached through QDialog* still reports its
    // own class.
    Seen->Type = typeid(*dialog).name();
    Seen->Title = dialog->windowTitle().toStdString();
    if (auto* grouping = dynamic_cast<TForm_prtGrouping*>(dialog)) {
      // isHidden() looks at the panel's own state, whereas isVisible() would also be false when a
      // parent is not shown.
      Seen->AddPanel = !TPortGroupDialogsTestAccess::Panel_Add(*grouping)->isHidden();
    }
    // Ends the dialog's event loop so that the blocked trigger can return. No new poll is queued
    // here: a watch serves one dialog, and a second trigger needs a second watch.
    dialog->reject();
  });
}

// Call it before the action that opens the dialog and keep the result in a variable. The polls
// hold a weak pointer, so dropping the returned handle ends the watch at its next poll.
std::shared_ptr<TModalSeen> WatchModal() {
  auto seen = std::make_shared<TModalSeen>();
  PollModal(seen, 400);
  return seen;
}

// A stand-in for a Linux settings dialog of the later parts.
class TStandInDialog : public QDialog {
 public:
  explicit TStandInDialog(const char* Title) { setWindowTitle(QString::fromLatin1(Title)); }
};

// Waits, bounded, while the condition holds, running the events (and the runners' polls).
template <class Condition>
bool WaitWhile(Condition Holds, int Seconds = 60) {
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  // The condition is tested before the clock, so one that is already false gives true at once.
  // False means that the time ran out while the condition still held.
  while (Holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Handles what is pending for at most 20 ms and does not wait for new events; the sleep below
    // keeps the loop from using a whole core.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class ToolsRoadTest : public EmptyConfigurationTest {
 protected:
  void SetUp() override {
    EmptyConfigurationTest::SetUp();
    SavedTemplates = AppSettings().TemplateFolder;
    SavedTool = AppSettings().Options.FormulaToolCommand;
    Road = &Editor->Session().ToolsRoad();
  }
  void TearDown() override {
    // Asks for the current editor instead of using a stored pointer, since a test may have
    // destroyed or replaced the one from SetUp. Programs are ended before the base class takes its
    // part down, so that none runs on into the next test.
    if (Mainform_kxdExists()) GetMainform_kxd()->Session().ToolsRoad().EndExternalPrograms();
    AppSettings().TemplateFolder = SavedTemplates;
    AppSettings().Options.FormulaToolCommand = SavedTool;
    EmptyConfigurationTest::TearDown();
  }

  std::string Script(const std::string& Name, const std::string& Body) {
    const std::string path = PathOf(Name);
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // before it is made executable and run. A file made this way has no execute permission, hence
    // the chmod that follows.
    std::ofstream(path) << "#!/bin/sh\n" << Body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
  }

  void AddFormulas(TKXSetupData& Config, std::vector<std::string> Texts) {
    // Inserting one at a time at position -1 puts each text after the last, so Formulas() gives
    // them back in the order of Texts.
    for (const std::string& text : Texts)
      Config.InsertFormulaObjects(nullptr, -1, 1)->SetFormula(text);
  }

  std::vector<std::string> Formulas() const {
    std::vector<std::string> texts;
    for (int i = 0; i < Setup->GetFrmObjCount(); ++i)
      texts.push_back(Setup->GetFormulaObject(i)->GetFormula());
    return texts;
  }

  std::string SavedTemplates;
  std::string SavedTool;
  // Points into the current editor's session: a test that makes a new editor must fetch it again.
  TToolsRoad* Road = nullptr;
};

// ---- the settings menu

TEST_F(ToolsRoadTest, CommonItemsOpenTheirDialogsAndLinuxOnesWaitForTheirGetters) {
  std::vector<std::unique_ptr<TStandInDialog>> standIns;
  auto standIn = [&standIns](const char* Title) {
    standIns.push_back(std::make_unique<TStandInDialog>(Title));
    QDialog* dialog = standIns.back().get();
    return TDialogGetter([dialog] { return dialog; });
  };
  auto setter = [](TLinuxDialog Which) {
    return [Which](TDialogGetter Getter) {
      return RegisterLinuxDialogGetter(Which, std::move(Getter));
    };
  };
  TScopedRegistration<TDialogGetter> network(setter(TLinuxDialog::Network), standIn("Network"));
  TScopedRegistration<TDialogGetter> time(setter(TLinuxDialog::Time), standIn("Time"));
  TScopedRegistration<TDialogGetter> zones(setter(TLinuxDialog::TZList), standIn("Zones"));
  TScopedRegistration<TDialogGetter> modem(setter(TLinuxDialog::KXPModem), standIn("KXP modem"));
  TScopedRegistration<TDialogGetter> vpn(setter(TLinuxDialog::VPN), standIn("VPN"));
  // A null getter on purpose: the end of the test expects the IPsec item to be disabled.
  TScopedRegistration<TDialogGetter> ipsec(setter(TLinuxDialog::IPsec), nullptr);
  // The editor is made anew with the registrations in place. Road led into the old editor's
  // session, so it is fetched again.
  DestroyMainform_kxd();
  Editor = GetMainform_kxd();
  Road = &Editor->Session().ToolsRoad();

  // clang-format off
  struct Case { const char* Product; const char* Item; std::string Type; const char* Title; bool AddPanel; };
  const std::vector<Case> cases = {
      {"KXD/QJ", "IntervalGroups1", typeid(TIntervalGroupsForm).name(), nullptr, false},
      {"KXH", "Options2", typeid(TOptionsForm).name(), nullptr, false},
      {"KXH", "cpIpSettings1", typeid(TStandInDialog).name(), "Network", false},
      {"QJW", "cpIpSettings1", typeid(TtcpIpForm).name(), nullptr, false},
      {"KXH", "GeneralSettings1", typeid(TStandInDialog).name(), "Time", false},
      {"QJW", "GeneralSettings1", typeid(TFormGeneralSettings).name(), nullptr, false},
      {"KXH", "Timezonecustomization1", typeid(TStandInDialog).name(), "Zones", false},
      {"KXH", "menuVPN1", typeid(TStandInDialog).name(), "VPN", false},
      {"KXH", "PortMirroring1", typeid(TForm_prtGrouping).name(), "Redundant Connections", true},
      {"KXH", "menuTransparentConnections1", typeid(TForm_prtGrouping).name(), "Transparent Connections", true},
      {"KXH", "DirectProtocolTranslation1", typeid(TForm_prtGrouping).name(), "Direct IEC-101 to IEC-104 Translation", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Product) + " " + c.Item);
    ShowFor(c.Product);
    auto* item = Control<QAction>(Editor, c.Item);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    auto seen = WatchModal();
    item->trigger();
    // The trigger returns after the poll has closed the dialog, so the fields are filled by now.
    // The assert stops the test here instead of comparing empty strings.
    ASSERT_TRUE(seen->Seen);
    EXPECT_EQ(seen->Type, c.Type);
    if (c.Title != nullptr) EXPECT_EQ(seen->Title, c.Title);
    EXPECT_EQ(seen->AddPanel, c.AddPanel);
  }
  // The modem dialog by parameter group; without a getter an item opens nothing and is disabled.
  ShowFor("KXH");
  const bool group20 = GetCurrentSetupData()->GetProductSettings().IsSupported(20);
  auto seen = WatchModal();
  Control<QAction>(Editor, "ModemSettings1")->trigger();
  // Needs no check of Seen: if nothing opened, Type is empty and matches neither name.
  EXPECT_EQ(seen->Type,
            group20 ? typeid(TStandInDialog).name() : typeid(TFormModemSettings).name());
  EXPECT_FALSE(Control<QAction>(Editor, "menuIPsec")->isEnabled());
  // Unlike IPsec, this item gets no registration at all in this test.
  EXPECT_FALSE(Control<QAction>(Editor, "menuL2TP1")->isEnabled());
}

TEST_F(ToolsRoadTest, RedundantConnectionsAreTheNarrowPairsOnModelGenerationFiveWithoutGroupThree) {
  int narrow = 0;
  for (const char* product : {"KXD", "KXF", "QJW", "KXH"}) {
    ShowFor(product);
    TKXSetupData& setup = *GetCurrentSetupData();
    // Either condition is enough for the wide form, which shows the add panel. A generation 5
    // product is wide if it supports group 3 and narrow if it does not.
    const bool wide = setup.GetProductSettings().IsSupported(3) || setup.GetModelGeneration() == 6;
    SCOPED_TRACE(product);
    auto seen = WatchModal();
    Control<QAction>(Editor, "PortMirroring1")->trigger();
    ASSERT_TRUE(seen->Seen);
    EXPECT_EQ(seen->AddPanel, wide);
    if (!wide) ++narrow;
    // Direct translation is for generation 6 only. Its dialog is modal: one that opens has
    // come and gone by the time the trigger returns.
    auto direct = WatchModal();
    Control<QAction>(Editor, "DirectProtocolTranslation1")->trigger();
    EXPECT_EQ(direct->Seen, setup.GetModelGeneration() == 6);
  }
  // Keeps the test from passing on wide products alone: at least one of the four must have taken
  // the narrow path.
  EXPECT_GT(narrow, 0);
}

// ---- Vexcal

TEST_F(ToolsRoadTest, WithoutItsProgramVexcalIsMissing) {
  // Three ways to have no program: no command at all, a path where no file exists, and a file that
  // exists but cannot be run.
  for (const std::string& command : {std::string(), PathOf("nothing-here"), PathOf("plain")}) {
    // Written without execute permission, so the file is found but cannot be started.
    std::ofstream(PathOf("plain")) << "not a program\n";
    AppSettings().Options.FormulaToolCommand = command;
    TModalAnswer box;
    // Armed before the call, because the message box is modal and would otherwise wait for a
    // click.
    box.Arm(QMessageBox::Ok);
    Road->EditFormulaWithVXClick();
    EXPECT_EQ(box.Caption, "Missing Vexcal.exe");
    EXPECT_EQ(box.Text, "Missing Vexcal.exe");
    // A failed start must not leave the editor locked, as no program would ever end to unlock it.
    EXPECT_FALSE(Editor->Session().IsExternalEditorLocked());
  }
}

TEST_F(ToolsRoadTest, VexcalEditsTheFormulasAndUnlocks) {
  AddFormulas(*Setup, {"1+2", "3*4", "5-6"});
  TCSVFileFormat format;
  format.SetSetupData(Setup);
  TCSVFormat::TLines answer;
  // The answer is written by the format's own writer while Setup holds the three formulas. Setup
  // is then emptied and given "7+8", so finding the three again proves that they came back through
  // the file.
  ASSERT_TRUE(format.WriteForFormulaTool(answer));
  std::ofstream out(PathOf("answer.csv"), std::ios::binary);
  for (const std::string& line : answer) out << line << "\r\n";
  // Closed by hand because the stream object lives to the end of the test, and the script could
  // otherwise copy a file that is not fully written.
  out.close();
  Setup->ClearFormulaObjects();
  AddFormulas(*Setup, {"7+8"});
  // Cleared so that the modified flag checked at the end can only come from reading the tool's
  // result.
  Setup->ClearModified();
  // The tool gets the answer file first, then the configuration's file. It ends only once the
  // test has clicked a second time, so that click meets it running however slow the machine.
  const std::string release = PathOf("release");
  // Builds a quoted program and a quoted argument. The script's name has a space in it, so the
  // start works only if the quotes are respected. The script copies what it was given to a ".seen"
  // file, waits for the release file, then overwrites the configuration's file with the answer.
  AppSettings().Options.FormulaToolCommand =
      "\"" +
      Script("vexcal edit", "cp \"$2\" \"$2.seen\"; while [ ! -e \"" + release +
                                "\" ]; do sleep 0.01; done; cp \"$1\" \"$2\"") +
      "\" \"" + PathOf("answer.csv") + "\"";
  Road->EditFormulaWithVXClick();
  // The click returns while the script still waits for its release file, so the locked state can
  // be looked at here.
  EXPECT_TRUE(Editor->Session().IsExternalEditorLocked());
  for (const char* name :
       {"ToolButton_New", "New1", "ToolButton_Open", "Open1", "ToolButton_COMRead"}) {
    EXPECT_FALSE(Control<QAction>(Editor, name)->isEnabled()) << name;
  }
  for (const char* name : {"ToolButton_Add", "ToolButton_Remove"}) {
    EXPECT_FALSE(Control<QToolButton>(Editor, name)->isEnabled()) << name;
  }
  TModalAnswer again;
  again.Arm(QMessageBox::Ok);
  // The second click must give a message and not start another program.
  Road->EditFormulaWithVXClick();
  EXPECT_EQ(again.Text, "Vexcal is already open.");
  // Creating the empty file is the signal that lets the script's loop end.
  std::ofstream(release).close();
  // The lock goes once the events run in this wait have noticed the program's end; the formulas
  // are compared after that.
  ASSERT_TRUE(WaitWhile([this] { return Editor->Session().IsExternalEditorLocked(); }));
  EXPECT_EQ(Formulas(), (std::vector<std::string>{"1+2", "3*4", "5-6"}));
  EXPECT_TRUE(Setup->IsModified());
  EXPECT_TRUE(Control<QAction>(Editor, "ToolButton_New")->isEnabled());
  // What it was given: the configuration's formulas in the temporary folder's "vx.csv".
  const std::string given = ReadAll(GetAppTempFolder() + "vx.csv.seen");
  EXPECT_NE(given.find("7+8"), std::string::npos);
}

TEST_F(ToolsRoadTest, AToolThatLeavesNoFormulasBehindKeepsThem) {
  // clang-format off
  struct Case { const char* Name; const char* Body; };
  // The command has no argument of its own here, so "$1" is the configuration's file. The cases
  // remove it, leave it empty, or fill it with garbage and then die from a signal.
  const Case cases[] = {
      {"deletes", "rm -f \"$1\""},
      {"empties", ": > \"$1\""},
      {"crashes", "printf 'garbage' > \"$1\"; kill -SEGV $$"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Setup->ClearFormulaObjects();
    AddFormulas(*Setup, {"1+1", "2+2"});
    Setup->ClearModified();
    AppSettings().Options.FormulaToolCommand = Script(c.Name, c.Body);
    Road->EditFormulaWithVXClick();
    ASSERT_TRUE(WaitWhile([this] { return Editor->Session().IsExternalEditorLocked(); }));
    EXPECT_EQ(Formulas(), (std::vector<std::string>{"1+1", "2+2"}));
    // Reading nothing back must not count as an edit either; the flag was cleared after the
    // formulas were added.
    EXPECT_FALSE(Setup->IsModified());
  }
}

// ---- templates

class TemplateMenuTest : public ToolsRoadTest {
 protected:
  void SetUp() override {
    // The base part runs first because it saves the old TemplateFolder; the other way round,
    // TearDown would restore this test's folder.
    ToolsRoadTest::SetUp();
    Folder = Dir / "templates";
    fs::create_directories(Folder);
    AppSettings().TemplateFolder = Folder.string() + "/";
  }

  void Touch(const fs::path& Relative, const std::string& Text = "x") {
    fs::create_directories((Folder / Relative).parent_path());
    std::ofstream(Folder / Relative) << Text;
  }

  // The menu as "name" lines, sub-menus indented; the part after the last separator.
  static std::string Tree(QMenu* Menu, int Indent = 0) {
    std::string text;
    for (QAction* action : Menu->actions()) {
      if (action->isSeparator()) {
        // Starting afresh at each top-level separator leaves the last part, the one for
        // TemplateFolder. Separators inside sub-menus are just skipped.
        if (Indent == 0) text.clear();
        continue;
      }
      text += std::string(static_cast<size_t>(Indent), ' ') + action->text().toStdString() + "\n";
      // One more space for each level: a file deep.csv in d1/d2 gives "d1", " d2" and "  deep".
      if (QMenu* sub = action->menu()) text += Tree(sub, Indent + 1);
    }
    return text;
  }

  QMenu* OpenMenu() {
    auto* menu = Control<QMenu>(Editor, "PopupMenu_DeviceTemplates");
    // Calls the popup handler directly, which fills the menu without showing it. Files written
    // since the last call are therefore picked up.
    Road->PopupMenu_DeviceTemplatesPopup();
    return menu;
  }

  // A template of one port of PortKind (51 required, 52 temporary, else ordinary) with
  // Protocol, one device on it (or on DevicePort) with two objects, and one formula.
  void WriteTemplate(const std::string& Name, int PortKind, int Protocol, int DevicePort = 0) {
    TKXSetupDataFile t;
    t.GetProductSettings().SetProductCode("KXH");
    t.GetCSVFormat().LoadFromFile("defaults.csv");
    // The defaults bring the general settings; devices, ports and formulas are cleared so that the
    // template holds what is inserted below.
    t.ClearDevices();
    t.ClearPorts();
    t.ClearFormulaObjects();
    t.InsertPorts(nullptr, -1, 1)->SetProtocol(static_cast<uint8_t>(Protocol));
    Device* dev = t.InsertDevices(nullptr, false, -1, 1);
    // Index 0 is the template's own single port. Inserting the template has to translate it to an
    // index in the target configuration.
    dev->PortIndex = DevicePort;
    dev->SetComment("from " + Name);
    t.InsertObjects(0, nullptr, -1, 2);
    t.InsertFormulaObjects(nullptr, -1, 1)->SetFormula("9+9");
    // A failed assert leaves this helper but not the test that called it.
    ASSERT_TRUE(t.GetCSVFormat().SaveTemplateToFile((Folder / (Name + ".csv")).string(), PortKind));
  }

  void ClickTemplate(const std::string& Caption) {
    QMenu* menu = OpenMenu();
    for (QAction* action : menu->actions()) {
      // Looks at the top level of the menu, where a file is listed under its name without ".csv".
      if (action->text().toStdString() == Caption) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no template " << Caption;
  }

  // Two ports: an upward one and a master one (index 1).
  void TwoPorts() {
    Setup->InsertPorts(nullptr, -1, 2);
    Setup->GetPrt(0)->SetProtocol(prIec60870Up);
    Setup->GetPrt(1)->SetProtocol(prIec60870Down);
  }

  fs::path Folder;
};

TEST_F(TemplateMenuTest, TheMenuListsCsvFilesThreeFoldersDeepAndFoldersWithSomethingBelow) {
  Touch("a.csv");
  // Expected to be missing from the menu: the extension is matched in lower case.
  Touch("X.CSV");
  Touch("notes.txt");
  // A folder that holds some file is listed even if that file is no template, whereas the empty
  // folder below is not.
  Touch("only text/readme.txt");
  fs::create_directories(Folder / "empty");
  Touch("d1/d2/deep.csv");
  Touch("d1/d2/d3/deeper.csv");
  // The one file lies a folder too deep, and with nothing else below it the whole e1 branch is
  // left out.
  Touch("e1/e2/e3/only-deeper.csv");
  EXPECT_EQ(Tree(OpenMenu()),
            "d1\n"
            " d2\n"
            "  deep\n"
            "only text\n"
            "a\n");
  // Each item's tag names its file in the list, after the built-in ones.
  const std::vector<std::string>& list = Road->TemplateList();
  ASSERT_GE(list.size(), 2u);
  // Counted from the end because the built-in templates come first and their number does not
  // matter here. Folders precede files, so deep.csv stands before a.csv.
  EXPECT_EQ(std::vector<std::string>(list.end() - 2, list.end()),
            (std::vector<std::string>{(Folder / "d1/d2/deep.csv").string(),
                                      (Folder / "a.csv").string()}));
}

TEST_F(TemplateMenuTest, CreateTemplateComesFirstOnlyWithDevices) {
  QMenu* menu = OpenMenu();
  for (QAction* action : menu->actions()) EXPECT_NE(action->text(), "Create Template");
  Setup->InsertDevices(nullptr, false, -1, 1);
  menu = OpenMenu();
  ASSERT_GE(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Create Template");
  EXPECT_TRUE(menu->actions()[1]->isSeparator());
}

TEST_F(TemplateMenuTest, ARequiredPortThatExistsIsUsedAndAddsNoPort) {
  TwoPorts();
  WriteTemplate("required", 51, prIec60870Down);
  ClickTemplate("required");
  EXPECT_EQ(Setup->GetPrtCount(), 2);
  ASSERT_EQ(Setup->GetDevCount(), 1);
  // The template's port 0 became 1, the existing port with the protocol asked for.
  EXPECT_EQ(Setup->GetDev(0)->PortIndex, 1);
  // One more than the two objects that WriteTemplate inserts.
  EXPECT_EQ(Setup->GetDev(0)->GetObjectCount(), 3);
  EXPECT_EQ(Formulas(), std::vector<std::string>{"9+9"});
  // Without such a port a copy of the required one is made.
  WriteTemplate("modbus", 51, prModbusDown);
  ClickTemplate("modbus");
  ASSERT_EQ(Setup->GetPrtCount(), 3);
  EXPECT_EQ(Setup->GetPrt(2)->GetProtocol(), prModbusDown);
  EXPECT_EQ(Setup->GetDev(1)->PortIndex, 2);
}

TEST_F(TemplateMenuTest, TemporaryPortsGoToTheFirstMasterPortAndOthersAreCopied) {
  TwoPorts();
  WriteTemplate("temporary", 52, prSpaBusDown);
  ClickTemplate("temporary");
  EXPECT_EQ(Setup->GetPrtCount(), 2);
  ASSERT_EQ(Setup->GetDevCount(), 1);
  // Port 0 is an upward port and is passed over. The first master port is taken although its
  // protocol differs from the template's.
  EXPECT_EQ(Setup->GetDev(0)->PortIndex, 1);
  WriteTemplate("ordinary", 0, prIec60870Down);
  ClickTemplate("ordinary");
  // Port 1 already has this protocol, yet an ordinary port is copied all the same, which makes
  // three ports and puts the new device on index 2.
  EXPECT_EQ(Setup->GetPrtCount(), 3);
  EXPECT_EQ(Setup->GetDev(1)->PortIndex, 2);
}

TEST_F(TemplateMenuTest, ADeviceOnTheVirtualPortKeepsIt) {
  TwoPorts();
  WriteTemplate("virtual", 0, prIec60870Down, kVirtualPortIndex);
  ClickTemplate("virtual");
  ASSERT_EQ(Setup->GetDevCount(), 1);
  EXPECT_EQ(Setup->GetDev(0)->PortIndex, kVirtualPortIndex);
}

TEST_F(TemplateMenuTest, ATemplateThatDoesNotReadLeavesTheConfiguration) {
  TwoPorts();
  Setup->ClearModified();
  // A template cut before its objects: its device would go in without them.
  WriteTemplate("whole", 51, prIec60870Down);
  std::string whole;
  {
    std::ifstream in(Folder / "whole.csv", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove(Folder / "whole.csv");
  // Cuts just before the object section. The formula section's heading does not match the search,
  // since there "#" is followed by "Formula".
  Touch("cut.csv", whole.substr(0, whole.find("#Object Configuration")));
  Touch("broken.csv", "hello\r\nworld\r\n");
  struct Case {
    const char* Name;
    const char* Why;  // a part of the box's reason
  };
  const Case cases[] = {{"broken", "Not a configuration file"},
                        {"cut", "\"#Object Configuration\" and \"#Formula Object Configuration\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TModalAnswer box;
    box.Arm(QMessageBox::Ok);
    ClickTemplate(c.Name);
    EXPECT_EQ(box.Caption, "Template");
    EXPECT_TRUE(box.Text.contains(
        QString::fromStdString((Folder / (std::string(c.Name) + ".csv")).string())));
    EXPECT_TRUE(box.Text.contains(QString::fromLatin1(c.Why))) << box.Text.toStdString();
    EXPECT_EQ(Setup->GetPrtCount(), 2);
    EXPECT_EQ(Setup->GetDevCount(), 0);
    EXPECT_EQ(Setup->GetFrmObjCount(), 0);
    EXPECT_FALSE(Setup->IsModified());
    // The failing path must close any update it opened, or the configuration would stay in the
    // middle of one.
    EXPECT_EQ(Setup->UpdateCount(), 0);
  }
}

TEST_F(TemplateMenuTest, ALimitMetPartWayKeepsWhatWentInAndSaysSo) {
  TwoPorts();
  // Leaves room for exactly one device: the first click fills it, and the second meets the limit
  // at once.
  Setup->InsertDevices(nullptr, false, -1, Setup->GetDeviceLimit() - 1);
  WriteTemplate("one", 51, prIec60870Down);
  ClickTemplate("one");
  ASSERT_EQ(Setup->GetDevCount(), Setup->GetDeviceLimit());
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  ClickTemplate("one");
  EXPECT_EQ(Setup->GetDevCount(), Setup->GetDeviceLimit());
  // All counts are zero: the required port already exists, so none is added, and the device is
  // refused before its objects and formulas.
  EXPECT_EQ(box.Text,
            "The template was inserted only in part: 0 ports, 0 devices with 0 objects and 0 "
            "formulas went in before the device limit was met.");
  EXPECT_EQ(Setup->UpdateCount(), 0);
}

// Unpacked once the editor has painted, not beside its start: an editor made and not yet shown
// starts nothing.
TEST_F(EditorTest, TheBuiltInTemplatesAreUnpackedOnceTheEditorHasPainted) {
  const fs::path unpacked = fs::path(GetAppTempFolder()) / "templates";
  // Unpacking begun by an earlier test's editor could write into the folder after it is removed
  // below.
  ASSERT_TRUE(WaitWhile(TemplatesUnpacking));
  DestroyMainform_kxd();
  fs::remove_all(unpacked);
  Editor = GetMainform_kxd();
  QApplication::processEvents();
  // Neither may be true: no unpacking under way and no folder made.
  EXPECT_FALSE(TemplatesUnpacking() || fs::exists(unpacked));
  ShowFor("KXH");
  const fs::path meter = unpacked / "templatesb" / "Modbus" / "Energy meter.csv";
  // Both parts are needed. Before unpacking starts the first is false but the file is missing, and
  // the file may appear while others are still being written.
  EXPECT_TRUE(WaitWhile([&meter] { return TemplatesUnpacking() || !fs::exists(meter); }));
}

TEST_F(TemplateMenuTest, TheBuiltInTemplatesAreUnpackedOfferedFirstAndInsert) {
  const fs::path unpacked = fs::path(GetAppTempFolder()) / "templates";
  // The editors made before this one unpack too: none may still be writing there.
  ASSERT_TRUE(WaitWhile(TemplatesUnpacking));
  fs::remove_all(unpacked);
  EXPECT_FALSE(ExtractTemplates());
  ASSERT_TRUE(WaitWhile(TemplatesUnpacking));
  const fs::path meter = unpacked / "templatesb" / "Modbus" / "Energy meter.csv";
  EXPECT_TRUE(fs::exists(meter));
  EXPECT_TRUE(fs::exists(fs::path(GetAppTempFolder()) / "templates.7z"));
  // Nothing but the templates' tree lands there.
  for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(entry.path().string().rfind((unpacked / "templatesb").string(), 0), 0u);
  }

  // The built-in part comes before the separator of the TemplateFolder's part.
  QMenu* menu = OpenMenu();
  std::vector<std::string> builtIn;
  QMenu* modbus = nullptr;
  for (QAction* action : menu->actions()) {
    // Setup has no devices yet. With one, "Create Template" and its separator would come first and
    // end this loop too early.
    if (action->isSeparator()) break;
    builtIn.push_back(action->text().toStdString());
    if (action->text() == "Modbus") modbus = action->menu();
  }
  EXPECT_EQ(builtIn, (std::vector<std::string>{"IEC 60870-5-101", "Modbus", "Virtual"}));
  ASSERT_NE(modbus, nullptr);
  ASSERT_EQ(modbus->actions().size(), 1);
  EXPECT_EQ(modbus->actions()[0]->text(), "Energy meter");

  modbus->actions()[0]->trigger();
  // The configuration started without ports, so the template's port was added as index 0 and the
  // device refers to it.
  ASSERT_EQ(Setup->GetPrtCount(), 1);
  EXPECT_EQ(Setup->GetPrt(0)->GetProtocol(), prModbusDown);
  ASSERT_EQ(Setup->GetDevCount(), 1);
  EXPECT_EQ(Setup->GetDev(0)->GetComment(), "Energy meter");
  EXPECT_EQ(Setup->GetDev(0)->PortIndex, 0);
  EXPECT_EQ(Setup->GetDev(0)->GetObjectCount(), 7);
  EXPECT_EQ(Setup->UpdateCount(), 0);
}

// ---- web interface

TEST_F(ToolsRoadTest, TheWebButtonFollowsTheWebServerPortsAndOpensOnlyWebAddresses) {
  std::vector<QUrl> opened;
  // Takes the place of a real browser. The lambda refers to the local list, so it may be called
  // only while this test body runs.
  Road->SetUrlOpener([&opened](const QUrl& Url) {
    opened.push_back(Url);
    return true;
  });
  auto* www = Control<QAction>(Editor, "ToolButton_WWW");
  // The button's visibility is refreshed by this call, so it is made before each check.
  Editor->Session().StatusRoad().UpdateFormulaStatistics();
  EXPECT_FALSE(www->isVisible());
  Setup->InsertPorts(nullptr, -1, 1)->SetProtocol(prWebServer);
  Editor->Session().StatusRoad().UpdateFormulaStatistics();
  EXPECT_TRUE(www->isVisible());
  const std::string url = Road->WebInterfaceUrl(nullptr);
  EXPECT_EQ(www->toolTip().toStdString(), url);
  www->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString().toStdString(), url);
  EXPECT_TRUE(url.starts_with("http://")) << url;
  // The port popup's "Open Browser" opens the clicked port's address.
  auto* openBrowser = Editor->findChild<QAction*>(QStringLiteral("menuOpenBrowser"));
  ASSERT_NE(openBrowser, nullptr);
  // Sets by hand what a click in the grid would have set; the popup's action takes its port from
  // here.
  Editor->Session().GridSettings().ClickedCell.Prt = Setup->GetPrt(0);
  openBrowser->trigger();
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace qor::test
