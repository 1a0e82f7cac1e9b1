/*
 * Clicks the buttons of the debug window by caption and checks what each click leaves in the memo,
 * the configuration, the session or on disk. The fixture switches developer mode on, opens the
 * window through the editor's debug action and offers Run, which clicks a button and returns the
 * memo text. A second fixture adds a local HTTP server for the update commands and swaps the
 * update addresses in the shared application settings for the length of a test. Dialogs are
 * answered by helpers set up before the click, because a click that opens a modal dialog returns
 * only once the dialog is closed.
 */
#include "editor/dialogs/developer_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../comm/http_server.h"
#include "comm/ssh_session.h"
#include "comm/update_check.h"
#include "editor/dialogs/device_template_maker.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/exceptions.h"
#include "editor_fixture.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/console_runner.h"
#include "foundation/constants.h"
#include "foundation/device_info.h"
#include "foundation/main_thread.h"
#include "foundation/settings.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "scoped_registration.h"
#include "test_access.h"

namespace qor::test {
namespace {

class DeveloperWindow : public EmptyConfigurationTest {
 protected:
  // The window pointer is read after the debug action has been triggered, so a test starts with
  // the window opened the way a user opens it.
  void SetUp() override {
    EmptyConfigurationTest::SetUp();
    Editor->Session().EnableDeveloperMode();
    Control<QAction>(Editor, "ToolButton_Debug")->trigger();
    Window = Editor->GetForm_DebugTest();
  }

  // A missing button is reported with its caption but does not end the test, so a loop over many
  // captions can name each one that is absent in a single run.
  QPushButton* Command(const char* Caption) const {
    QPushButton* button =
        TDeveloperWindowTestAccess::Command(*Window, QString::fromLatin1(Caption));
    EXPECT_NE(button, nullptr) << Caption;
    return button;
  }
  std::string Memo() const {
    return TDeveloperWindowTestAccess::Memo1(*Window)->toPlainText().toStdString();
  }
  // click() runs the connected command before it returns, so the memo can be read straight away.
  // Commands that finish later, such as the update checks, need Check instead.
  std::string Run(const char* Caption) {
    Command(Caption)->click();
    return Memo();
  }
  // Adds a device on the virtual port, so no real port has to exist, and gives it one object per
  // entry of Ups, duplicates and zeros included. The device also holds objects of its own, so
  // tests should compare object counts before and after rather than with the size of Ups.
  Device& DeviceWith(std::vector<int32_t> Ups) {
    Device& dev = *Setup->InsertDevices(nullptr, false, -1, 1);
    dev.PortIndex = kVirtualPortIndex;
    const int index = Setup->GetDevCount() - 1;
    for (int32_t up : Ups) Setup->InsertObjects(index, nullptr, -1, 1)->SetAddressUp(up);
    return dev;
  }

  TForm_DebugTest* Window = nullptr;
};

TEST_F(DeveloperWindow, TheDebugButtonShowsBothPanelsWithEveryCommand) {
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Window->windowTitle(), "Debug");
  // clang-format off
  const char* const captions[] = {
      "Forms", "Threads", "ObjAddrUp", "Device info", "qor_conf", "DravikXML", "Attachment",
      "app params", "LoadedLinuxFiles", "EDivByZero", "prt grouping", "forb.ports", "Show Log",
      "VX", "forb.ports KXD", "Qor prop", "exLog", "ulimited conf", "OBJ to HTML", "Test File",
      "Convert", "Template", "SaveCSVver", "Compare61850", "ObjAddrUp list", "conf history",
      "conf check", "Assert test", "del obj.upaddr=0", "del frm.upaddr=0", "Bin save log",
      "regenerate", "check Qor upd.", "check Dev. upd.", "Qor builds"};
  // clang-format on
  for (const char* caption : captions) {
    // The lookup alone is the test here, since Command reports a caption it cannot find. Nothing
    // is clicked.
    Command(caption);
  }
  // The button exists but is hidden. Another test still clicks it from code, which works because
  // click() is held back by a disabled button, not by a hidden one.
  EXPECT_FALSE(Command("SaveCSVver")->isVisible());
  // The comparison window is another part's; without its getter the command does nothing.
  EXPECT_FALSE(Command("Compare61850")->isEnabled());
}

TEST_F(DeveloperWindow, CommandsWriteTheirTextsIntoTheMemo) {
  Setup->SaveHistory().ClearEntries();
  // The addresses go in out of order to show the sorting of "ObjAddrUp list". Sorted as text,
  // 65001 comes before 7, while by number it would come last.
  DeviceWith({7, 5});
  struct Case {
    const char* Caption;
    std::string Memo;
  };
  // clang-format off
  const Case cases[] = {
      {"conf history",   "No history available"},
      // Sorted as text; the zero and status addresses are counted too.
      {"ObjAddrUp list", "Unique up addresses\n0\n5\n65001\n7"},
      {"Attachment",     "orig: 0\ntyp: 0\nsig: \n"},
      // Nothing to delete: the memo stays empty.
      {"del obj.upaddr=0", ""},
      {"del frm.upaddr=0", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Caption);
    // The marker text shows that a command replaces the memo. For the two delete commands the
    // expected empty text then means that the memo was cleared, not that it was empty all along.
    TDeveloperWindowTestAccess::Memo1(*Window)->setPlainText(QStringLiteral("before"));
    EXPECT_EQ(Run(c.Caption), c.Memo);
  }
  // Nine characters are the whole first line with its line break. What follows it is not compared
  // here.
  EXPECT_EQ(Run("app params").substr(0, 9), "CMDLine:\n");
  EXPECT_NE(Run("app params").find("\nTemplateDir:\n  " + AppSettings().TemplateFolder + "\n"),
            std::string::npos);
}

TEST_F(DeveloperWindow, ConfCheckAddsTheClosingSentenceOnlyWithoutErrors) {
  // The error-free check has to run first, while the configuration is still empty. The device
  // added below stays until the end of the test.
  EXPECT_EQ(Run("conf check"), "No errors detected, but there may be some.");
  // Two objects under one upward address.
  DeviceWith({5, 5});
  const std::string errors = Run("conf check");
  // The wording of the errors is left open: there must be some text, and the closing sentence must
  // be missing from it.
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(errors.find("No errors detected"), std::string::npos) << errors;
}

TEST_F(DeveloperWindow, DeletingObjectsWithoutUpwardAddressCountsThem) {
  Device& dev = DeviceWith({0, 3, 0});
  // Counted after the insertion, so the device's own objects are included. Of the three inserted
  // objects, those with address 0 go and the one with address 3 stays, which makes the count fall
  // by two.
  const int before = dev.GetObjectCount();
  TModalAnswer sure;
  // The answer has to be armed before the click, as the question is asked inside it.
  sure.Arm(QMessageBox::Yes);
  EXPECT_EQ(Run("del obj.upaddr=0"), "2 objects deleted");
  EXPECT_EQ(dev.GetObjectCount(), before - 2);
  Setup->InsertFormulaObjects(nullptr, -1, 2);
  // Only the second formula gets an address. The first keeps its zero and is the one deleted, so
  // one of two remains.
  Setup->GetFormulaObject(1)->SetAddressUp(9);
  TModalAnswer formulas;
  formulas.Arm(QMessageBox::Yes);
  EXPECT_EQ(Run("del frm.upaddr=0"), "1 formulas deleted");
  EXPECT_EQ(Setup->GetFrmObjCount(), 1);
}

TEST_F(DeveloperWindow, UnlimitedConfLiftsTheLimitsWhileDown) {
  QPushButton* toggle = Command("ulimited conf");
  toggle->click();
  EXPECT_TRUE(toggle->isChecked());
  // 300 is above the normal limit of 256, so the full count is reached only if the limit is really
  // lifted.
  Setup->InsertPorts(nullptr, -1, 300);
  EXPECT_EQ(Setup->GetPrtCount(), 300);
  toggle->click();
  EXPECT_FALSE(toggle->isChecked());
  // Releasing the button brings all four limits back, even though the configuration still holds
  // more ports than the port limit allows.
  EXPECT_EQ(Setup->GetPortLimit(), 256);
  EXPECT_EQ(Setup->GetDeviceLimit(), 256);
  EXPECT_EQ(Setup->GetFormulaObjectLimit(), 256);
  EXPECT_EQ(Setup->GetObjectLimit(), 4096);
}

TEST_F(DeveloperWindow, SaveCSVverWritesEveryVersionIntoTheCurrentFolder) {
  // The folder chosen in the dialog and the current folder are kept apart on purpose. Only the
  // file name of the choice is used, and the files must appear in the current folder.
  const fs::path work = Dir / "work";
  fs::create_directories(work);
  fs::create_directories(Dir / "chosen");
  // The current folder belongs to the whole process. It is put back right after the click, before
  // any assertion can leave the test early.
  const fs::path previous = fs::current_path();
  fs::current_path(work);
  TFileDialogAnswer answer;
  answer.Arm(QString::fromStdString((Dir / "chosen" / "setup.csv").string()));
  Command("SaveCSVver")->click();
  fs::current_path(previous);
  EXPECT_TRUE(answer.Seen);
  // Each file must carry its own version in its header, not just in its name: for version 2 the
  // file is "setup.csv_v2.csv" and begins with ",.,2,".
  for (int version = 1; version <= cCSVVersion; ++version) {
    const fs::path file = work / ("setup.csv_v" + std::to_string(version) + ".csv");
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::string header = ",.," + std::to_string(version) + ",";
    EXPECT_EQ(ReadAll(file.string()).substr(0, header.size()), header);
  }
  EXPECT_FALSE(fs::exists(Dir / "chosen" / "setup.csv_v1.csv"));
  EXPECT_EQ(Memo(), fmt::format("Versions 1 to {} written: setup.csv_v*.csv", cCSVVersion));
  // The command works with the session's own CSV writer, so the version to write has to be the
  // current one again afterwards, or later saves would use an old format.
  EXPECT_EQ(Editor->Session().GetLoaderSaver().CsvFormat().GetVersionToWrite(), cCSVVersion);
}

TEST_F(DeveloperWindow, FormsListsTheTopLevelWindowsWithTheirSizes) {
  const std::string memo = Run("Forms");
  const auto count = QApplication::topLevelWidgets().size();
  EXPECT_EQ(memo.substr(0, memo.find('\n')),
            "Application.ComponentCount: " + std::to_string(count));
  // The command also replaces the window title, which was "Debug", with the number of windows.
  EXPECT_EQ(Window->windowTitle(), QString::number(count));
  // The size is that of the C++ class in memory, not of the window on screen, so the expected
  // number is taken from sizeof rather than written out.
  EXPECT_NE(memo.find("\nMainform_kxd size:" + std::to_string(sizeof(TMainform_kxd)) + " Bytes"),
            std::string::npos)
      << memo;
  EXPECT_NE(
      memo.find("\nForm_DebugTest size:" + std::to_string(sizeof(TForm_DebugTest)) + " Bytes"),
      std::string::npos);
}

TEST_F(DeveloperWindow, EveryOtherCommandRunsOnAConfiguration) {
  DeviceWith({1, 2});
  // The captions left out of this list are clicked in other tests, many of which first set up a
  // dialog answer, an error handler or a server. Here it is enough that each command gets through
  // with a device present.
  for (const char* caption :
       {"Forms",        "Threads",    "ObjAddrUp",    "Device info",      "qor_conf",
        "DravikXML",    "Attachment", "app params",   "LoadedLinuxFiles", "Show Log",
        "VX",           "Qor prop",   "Convert",      "Template",         "ObjAddrUp list",
        "conf history", "conf check", "Bin save log", "regenerate",       "Qor builds"}) {
    SCOPED_TRACE(caption);
    Command(caption)->click();
  }
  EXPECT_EQ(Run("DravikXML").substr(0, 1), "<");
  EXPECT_EQ(Run("ObjAddrUp").substr(0, 18), "Up address count: ");
  // Some of these commands open further windows, which would otherwise stay visible after the
  // test. The editor and the debug window are left as they are.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != Editor && window != Window) window->hide();
  }
}

TEST_F(DeveloperWindow, TestFileNamesTheOrderCodeAndDeviceInfoShowsTheQuery) {
  int kind = cFileKindCSV;
  // The file is written by the same session, so the order code read back from it must equal the
  // code of the current product.
  ASSERT_TRUE(Editor->Session().GetLoaderSaver().SaveToFile(PathOf("saved.csv"), kind));
  TFileDialogAnswer answer;
  answer.Arm(QString::fromStdString(PathOf("saved.csv")));
  EXPECT_EQ(Run("Test File"), PathOf("saved.csv") + "\nDevice=" +
                                  Editor->Session().GetProductSettings().GetProductCode());

  TLinuxDeviceInfo info;
  info.LoadFromLines({"product_id=KXH-1", "board=x"});
  Editor->Session().SetDeviceInfo(&info);
  EXPECT_EQ(Run("Device info"), "product_id=KXH-1\nboard=x");
  // The session was given a pointer to the local info, so it is taken back before info goes out of
  // scope.
  Editor->Session().SetDeviceInfo(nullptr);
}

TEST_F(DeveloperWindow, ThePortDialogsOpenOnTheWindowsScratchRanges) {
  for (const char* caption : {"prt grouping", "forb.ports", "forb.ports KXD"}) {
    SCOPED_TRACE(caption);
    QString title;
    // The timer is queued before the click and fires inside the modal dialog's own event loop. It
    // notes the title and rejects the dialog, which lets click() return. If no dialog is open when
    // it fires, the title stays empty and the check below fails.
    QTimer::singleShot(0, [&title] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        title = dialog->windowTitle();
        dialog->reject();
      }
    });
    Command(caption)->click();
    EXPECT_FALSE(title.isEmpty());
  }
}

TEST_F(DeveloperWindow, ThreadsListsConsoleRunsWithTheirProgram) {
  // The run is given a command but is never started, so its id and process id are expected as 0.
  // The argument contains a space and must therefore be shown in quotes.
  TDosThread run;
  run.SetCommandLine("/bin/true", {"an argument"});
  const std::string memo = Run("Threads");
  EXPECT_EQ(memo.substr(0, memo.find('\n')),
            "thread count: " + std::to_string(GlobalThreadList().Count()));
  EXPECT_NE(memo.find(fmt::format("\nTD: id:0\n   class:TDosThread\n   size:{}\n   procid:0\n"
                                  "   c:/bin/true \"an argument\"\n   d:False",
                                  sizeof(TDosThread))),
            std::string::npos)
      << memo;
}

TEST_F(DeveloperWindow, ObjToHtmlEscapesTheCells) {
  Device& dev = DeviceWith({4});
  // The comment holds the four characters that need escaping in HTML: less-than, greater-than,
  // ampersand and double quote.
  dev.GetObject(dev.GetObjectCount() - 1)->SetComment("<b>&\"x\"");
  Editor->Session().RefreshGrids(nullptr);
  Editor->Session().ShowDeviceObjects(dev);
  TFileDialogAnswer answer;
  answer.Arm(QString::fromStdString(PathOf("objects.html")));
  Command("OBJ to HTML")->click();
  const std::string html = ReadAll(PathOf("objects.html"));
  EXPECT_NE(html.find("<td>&lt;b&gt;&amp;&quot;x&quot;</td>"), std::string::npos) << html;
  // Searching the whole file for the raw tag also catches a second, unescaped copy of the comment
  // elsewhere in the table.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(Memo(), "Objects table written: " + PathOf("objects.html"));
}

TEST_F(DeveloperWindow, ErrorCommandsEndInTheErrorHandlerAndTheProgramGoesOn) {
  std::vector<std::string> messages;
  // Collects the messages for as long as the object lives; leaving the scope ends the
  // registration.
  TScopedRegistration<TExceptionHandler> handler(
      &RegisterExceptionHandler,
      [&messages](std::string_view Message) { messages.emplace_back(Message); });
  for (const char* caption : {"EDivByZero", "Assert test"}) {
    // Through the application's event delivery, as a user's click arrives.
    QMetaObject::invokeMethod(Command(caption), "click", Qt::QueuedConnection);
  }
  // Waits for both messages in at most 100 short rounds, so a message that never arrives makes the
  // comparison below fail instead of hanging the test.
  for (int i = 0; i < 100 && messages.size() < 2; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // The messages are compared in order, which is the order in which the two clicks were queued.
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Division by zero", "Assert error (debugWindow, line 290)"}));
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Run("Attachment").substr(0, 7), "orig: 0");
}

TEST_F(DeveloperWindow, CompareAndTemplateOpenTheirWindows) {
  struct TStandIn : TForm_Compare61850 {
    using TForm_Compare61850::TForm_Compare61850;
    void SetDevice(Device* Dev) override { Given = Dev; }
    // Starts with a value that is neither null nor a real device. This tells a call of SetDevice
    // with null apart from no call at all; the pointer is never dereferenced.
    Device* Given = reinterpret_cast<Device*>(1);
  };
  // Declared before the registration, so it is destroyed after it and the getter never points to a
  // dead window.
  TStandIn compare;
  TScopedRegistration<std::function<TForm_Compare61850*()>> getter(
      [](std::function<TForm_Compare61850*()> Getter) {
        // Returns the getter that was set before, so that the registration can put it back at the
        // end of the scope.
        return std::exchange(EditorDialogGetters().Compare61850, std::move(Getter));
      },
      [&compare]() -> TForm_Compare61850* { return &compare; });
  // The getter was registered while the window was already open. Hiding and showing it again gives
  // the window the chance to enable the button.
  Window->hide();
  Window->show();
  TForm_DebugTest* window = Window;
  QPushButton* button =
      TDeveloperWindowTestAccess::Command(*window, QStringLiteral("Compare61850"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(compare.isVisible());
  EXPECT_EQ(compare.Given, nullptr);
  compare.hide();

  TDeveloperWindowTestAccess::Command(*window, QStringLiteral("Template"))->click();
  EXPECT_TRUE(Editor->Session().GetForm_TemplateMaker()->isVisible());
  Editor->Session().GetForm_TemplateMaker()->hide();
}

TEST_F(DeveloperWindow, ExLogPassesTheKeepAliveAndQueryOutputToTheSshLog) {
  TSSHCom& ssh = TSSHCom::Instance();
  QPlainTextEdit* log = GetSCPSettingsForm2(Editor)->Log();
  auto logged = [log](const std::string& Text) {
    return log->toPlainText().contains(QString::fromStdString(Text));
  };
  QPushButton* toggle = Command("exLog");
  ASSERT_TRUE(toggle->isEnabled());
  toggle->click();
  EXPECT_TRUE(toggle->isChecked());
  // The output is raised by hand on both channels, so the test needs no SSH connection.
  ssh.Keepalive().EmitOutput("alive one");
  ssh.Query().EmitOutput("query one");
  EXPECT_TRUE(logged(": alive one"));
  EXPECT_TRUE(logged(": query one"));

  toggle->click();
  EXPECT_FALSE(toggle->isChecked());
  // The SSH object is a single shared instance. Its hooks must be empty after the toggle is
  // released, or they would go on writing to the log in later tests.
  EXPECT_FALSE(ssh.Keepalive().OnOutput);
  EXPECT_FALSE(ssh.Query().OnOutput);
  ssh.Keepalive().EmitOutput("alive two");
  ssh.Query().EmitOutput("query two");
  EXPECT_FALSE(logged("alive two"));
  EXPECT_FALSE(logged("query two"));
}

// The update checks against a server on 127.0.0.1 set as the internal update server.
class DeveloperWindowUpdates : public DeveloperWindow {
 protected:
  void SetUp() override {
    DeveloperWindow::SetUp();
    // Skipping returns from here with Server still null, so TearDown leaves the addresses alone.
    if (!THttpServer::Available()) GTEST_SKIP() << "python3 is needed for the HTTP server";
    Server = std::make_unique<THttpServer>(*MainThread(), Dir.string());
    ASSERT_GT(Server->Port(), 0);
    // The settings are shared by the whole program, so both addresses are saved before they are
    // replaced. The public one then points to a closed port, where a stray query would fail.
    SavedInternal = AppSettings().Internal.InternalUpdateUrl;
    SavedPublic = AppSettings().Internal.PublicUpdateUrl;
    AppSettings().Internal.InternalUpdateUrl = Server->Url("/");
    // The window asks the internal server only.
    AppSettings().Internal.PublicUpdateUrl = fmt::format("http://127.0.0.1:{}", ClosedPort());
  }
  void TearDown() override {
    if (Server) {
      AppSettings().Internal.InternalUpdateUrl = SavedInternal;
      AppSettings().Internal.PublicUpdateUrl = SavedPublic;
      // The server was started on Dir, so it is stopped before the base class tears down.
      Server.reset();
    }
    DeveloperWindow::TearDown();
  }

  // Sets the body of the server's next replies. An earlier answer is overwritten, and the file is
  // closed at the end of the statement, so it is complete before a check starts.
  void Answer(const std::string& Text) { std::ofstream(Dir / "answer", std::ios::binary) << Text; }
  // The memo once the check has ended.
  std::string Check(const char* Caption) {
    // The click only starts the check; the main thread is then pumped until the count line
    // appears. This relies on the click clearing the memo, since a count left by an earlier check
    // would end the wait at once.
    Command(Caption)->click();
    EXPECT_TRUE(MainThread()->PumpUntil(
        [this] { return Memo().find("Update count: ") != std::string::npos; }, 20000))
        << Memo();
    return Memo();
  }

  std::unique_ptr<THttpServer> Server;
  std::string SavedInternal;
  std::string SavedPublic;
};

TEST_F(DeveloperWindowUpdates, TheChecksShowTheQueryTheTransferAndTheOffers) {
  // The second offer leaves out most fields, which must be listed as empty lines rather than
  // dropped. Its category is written "Stable" with a capital and comes out empty, while "stable"
  // is kept.
  Answer(
      "<updates><update><category>stable</category><product>Qor</product><board>B</board>"
      "<date>2026-12-01</date><time>10:00</time><version>3.1</version><url>http://u/x.7z</url>"
      "<brief>short</brief><description>long</description></update>"
      "<update><category>Stable</category><version>3.2</version></update></updates>");
  const std::string memo = Check("check Qor upd.");
  const std::string query = Server->Url("/sw/api.php?format=xml&product=Qor&q=latest");
  EXPECT_EQ(memo.substr(0, query.size() + 1), query + "\n");
  EXPECT_NE(memo.find("\nThread notify [progress]: work "), std::string::npos) << memo;
  EXPECT_NE(memo.find("\nThread notify [done]: work "), std::string::npos) << memo;
  EXPECT_NE(memo.find("\nResponce: 200 HTTP/"), std::string::npos) << memo;
  const std::string list =
      "\nUpdate count: 2\n\ncat: stable\nproduct: Qor\nboard: B\ndate: 2026-12-01\n"
      "time: 10:00\nversion: 3.1\nurl: http://u/x.7z\nbrief: short\ndesc: long\n\ncat: \n"
      "product: \nboard: \ndate: \ntime: \nversion: 3.2\nurl: \nbrief: \ndesc: ";
  // Without this guard the subtraction below would wrap around for a short memo, and substr would
  // throw instead of giving a readable failure.
  ASSERT_GE(memo.size(), list.size());
  EXPECT_EQ(memo.substr(memo.size() - list.size()), list);

  TLinuxDeviceInfo info;
  // The device query is built from these three lines: product_name becomes product, cpu_board
  // becomes cpu and version becomes currentversion.
  info.LoadFromLines({"product_name=P1", "version=2.0", "cpu_board=B3"});
  Editor->Session().SetDeviceInfo(&info);
  EXPECT_NE(Check("check Dev. upd.").find("\nUpdate count: 2\n"), std::string::npos);
  Editor->Session().SetDeviceInfo(nullptr);
  EXPECT_EQ(Server->Queries(),
            "format=xml&product=Qor&q=latest\n"
            "format=xml&product=P1&cpu=B3&currentversion=2.0\n");
}

TEST_F(DeveloperWindowUpdates, AFailedCheckShowsTheErrorAndNoServerAsksNothing) {
  // No answer file: the server answers 404.
  std::string memo = Check("check Qor upd.");
  EXPECT_NE(memo.find("\nThread notify [Error]: work "), std::string::npos) << memo;
  EXPECT_NE(memo.find("\nError: "), std::string::npos) << memo;
  // Sixteen characters are the line break and the whole count line, so nothing may follow it when
  // there are no offers.
  EXPECT_EQ(memo.substr(memo.size() - 16), "\nUpdate count: 0");

  const std::string server = AppSettings().Internal.InternalUpdateUrl;
  AppSettings().Internal.InternalUpdateUrl.clear();
  // The server now has one offer ready, so a query sent by mistake would show up as a count of 1.
  Answer("<updates><update/></updates>");
  // Without a server the check ends at once: no query and no offers.
  Command("check Dev. upd.")->click();
  EXPECT_EQ(Memo(), "Update count: 0");
  // The checker runs one query at a time: once a later one has ended, any the click above had
  // started has reached the server before it.
  AppSettings().Internal.InternalUpdateUrl = server;
  EXPECT_NE(Check("check Qor upd.").find("\nUpdate count: 1"), std::string::npos);
  // The two lines are the failed check at the start, which reached the server despite the 404, and
  // the last one. A query from the click without a server would stand between them.
  EXPECT_EQ(Server->Queries(),
            "format=xml&product=Qor&q=latest\nformat=xml&product=Qor&q=latest\n");
}

}  // namespace
}  // namespace qor::test
