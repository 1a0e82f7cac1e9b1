#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "../comm/http_server.h"
#include "../comm/ssh_fixture.h"
#include "comm/ssh_session.h"
#include "comm/update_check.h"
#include "editor/dialogs/firmware_update_dialog.h"
#include "editor/dialogs/load_error.h"
#include "editor/dialogs/progress_frames.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/dialogs/status_bar.h"
#include "editor/editor_fixture.h"
#include "editor/form/editor_form.h"
#include "editor/helpers/interposers.h"
#include "editor/roads/automatic_run.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
#include "editor/roads/product_view.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "formats/bin_format.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/command_line.h"
#include "foundation/host_key_questions.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "quiet_session.h"
#include "test_access.h"

namespace qor {
namespace {

using test::Control;
using test::EditorTest;
using test::TModalAnswer;

// The editor with the process-wide session put back as it was after each test.
class SshRoads : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    TSSHCom& ssh = TSSHCom::Instance();
    FHost = ssh.GetHost();
    FUser = ssh.GetUser();
    FPassword = ssh.GetPassword();
  }
  void TearDown() override {
    TSSHCom& ssh = TSSHCom::Instance();
    ssh.SetEnabled(false);
    ssh.State = 0;
    ssh.Query().Info().LoadFromLines({});
    ssh.SetHost(FHost);
    ssh.SetUser(FUser);
    ssh.SetPassword(FPassword);
    ssh.Keepalive().StartTime = {};
    EditorTest::TearDown();
  }

  static TSSHCom& Ssh() { return TSSHCom::Instance(); }

  QWidget* UpdateButton() const {
    return Control<QToolBar>(Editor, "ToolBar_Main")
        ->widgetForAction(Control<QAction>(Editor, "ToolButton_SSHUpdate"));
  }

  TProgressLine* Step(const char* Key) const {
    return TProgressFramesTestAccess::Frame_ProgressSteps1(
               *Editor->Session().SshRoad().ProgressFrame())
        ->FindLine(QString::fromLatin1(Key));
  }

 private:
  std::string FHost;
  std::string FUser;
  std::string FPassword;
};

TEST(SshStepName, EveryStepCodeHasItsProgressStepAndTheOthersNone) {
  struct Case {
    int Code;
    const char* Name;
  };
  // clang-format off
  const Case cases[] = {
      {1, "UPLOAD"},    {2, "MD5"},        {3, "DOWNLOAD"}, {4, "MD5"},      {5, ""},
      {6, "APPLY"},     {7, "CMD"},        {8, "REMPROGRES"}, {9, ""},       {10, ""},
      {11, "DONE"},     {12, "OPEN"},      {13, "SAVE"},    {14, "ASKAPPLY"}, {15, "EXTRACT"},
      {16, "PREPARE"},  {17, "DOWNLOADHTTP"}, {18, ""},     {0, ""},         {-1, ""},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(SshStepName(c.Code), c.Name) << c.Code;
}

TEST_F(SshRoads, StateChangesSetTheImageAndTheHintWithTheLongTime) {
  ShowFor("KXH");
  const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 40) +
                                                         std::chrono::seconds(3723));
  const auto started = now - std::chrono::seconds(95);
  SetSshClock([now] { return now; });
  Ssh().Keepalive().StartTime = started;
  auto longTime = [](std::chrono::system_clock::time_point Time) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Time.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).time(), QLocale::LongFormat);
  };
  struct Case {
    int State;
    int Image;
    QString Hint;
  };
  const Case cases[] = {
      {1, 7, "OK: " + longTime(now)},
      {2, 8, "Error: " + longTime(now)},
      {3, 9, "SSH available: " + longTime(now)},
      {4, 8, "Timed out: " + longTime(now)},
      {5, 8, "Last attempt: " + longTime(started)},
      // Disabled leaves the hint as it was.
      {0, 10, "Last attempt: " + longTime(started)},
  };
  for (const Case& c : cases) {
    Ssh().SetState(c.State);
    EXPECT_EQ(Editor->Session().SshRoad().SshStatusImage(), c.Image) << c.State;
    // The IEC link's group has a Status too: the hint names the SSH link.
    EXPECT_EQ(Control<QAction>(Editor, "ToolButton_SSHStatus")->toolTip(), "SSH: " + c.Hint)
        << c.State;
  }
  SetSshClock(nullptr);
}

TEST_F(SshRoads, QueryEnablesTheButtonsAndAP701BoardRefusesTheFirmwareUpdate) {
  ShowFor("KXH");
  // The firmware dialog the road asks the editor for, and whether it shows.
  const auto dialogShown = [this] {
    auto* form = Editor->findChild<TSSHUpdateForm*>();
    const bool shown = form != nullptr && form->isVisible();
    if (form != nullptr) form->hide();
    return shown;
  };
  struct Case {
    std::vector<std::string> Lines;
    bool Enabled;
    bool Valid;
  };
  const Case cases[] = {
      {{"cpu_board=P701", "QueryDone=1"}, true, false},
      {{"cpu_board=P702", "QueryDone=1"}, true, true},
      // The board is told from the hardware line of devices that do not name it.
      {{"cpu_hardware= Dravik P701 board", "QueryDone=1"}, true, false},
      {{"cpu_board=P701"}, false, false},
      {{}, false, true},
  };
  for (const Case& c : cases) {
    const std::string name = c.Lines.empty() ? "none" : c.Lines.front();
    Ssh().Query().Info().LoadFromLines(c.Lines);
    Ssh().Query().OnQueryStart(&Ssh().Query());
    EXPECT_EQ(Control<QAction>(Editor, "ToolButton_SSHRead")->isEnabled(), c.Enabled) << name;
    EXPECT_EQ(Control<QAction>(Editor, "ToolButton_SSHWrite")->isEnabled(), c.Enabled) << name;
    EXPECT_EQ(Control<QAction>(Editor, "ToolButton_SSHUpdate")->isEnabled(), c.Enabled) << name;
    EXPECT_EQ(GetTag(UpdateButton()) != -1, c.Valid) << name;

    TModalAnswer box;
    if (!c.Valid) box.Arm(QMessageBox::Ok);
    Editor->Session().SshRoad().FWUpdateButtonClick();
    EXPECT_EQ(box.Seen, !c.Valid) << name;
    EXPECT_EQ(dialogShown(), c.Valid) << name;
    if (!c.Valid) {
      EXPECT_EQ(box.Caption, "Please do FW update manually");
      EXPECT_EQ(box.Text,
                "This is older device, it's firmware update cant be done with qor yet.\n Read "
                "readme inside firmware archive.");
    }
  }
}

TEST_F(SshRoads, TheDeviceQueryAsksTheUpdateServerForOffers) {
  if (!test::THttpServer::Available()) GTEST_SKIP() << "python3 is needed for the HTTP server";
  test::THttpServer server(*MainThread(), Dir.string());
  ASSERT_GT(server.Port(), 0);
  std::ofstream(Dir / "answer")
      << "<updates><update><category>stable</category><version>3.1</version></update></updates>";
  TQorInternalIni& internal = AppSettings().Internal;
  const std::string savedInternal = internal.InternalUpdateUrl;
  const std::string savedPublic = internal.PublicUpdateUrl;
  const bool savedAuto = AppSettings().Options.AutoCheckUpdates;
  struct TRestore {
    std::function<void()> Fn;
    ~TRestore() { Fn(); }
  } restore{[&] {
    internal.InternalUpdateUrl = savedInternal;
    internal.PublicUpdateUrl = savedPublic;
    AppSettings().Options.AutoCheckUpdates = savedAuto;
  }};
  // No internal test page is set, so the internal server is not the one asked.
  internal.InternalUpdateUrl = fmt::format("http://127.0.0.1:{}", test::ClosedPort());
  internal.PublicUpdateUrl = server.Url("");
  AppSettings().Options.AutoCheckUpdates = true;
  ShowFor("KXH");
  TKXUpdateChecker& checker = Editor->Session().UpdateChecker();
  ASSERT_EQ(checker.Offers().Count(), 0);

  Ssh().Query().Info().LoadFromLines(
      {"product_name=P1", "version=2.0", "cpu_board=B3", "QueryDone=1"});
  Ssh().Query().OnResult(nullptr, {}, 0);
  ASSERT_TRUE(MainThread()->PumpUntil(
      [&] { return checker.GetDownloadState() == nullptr && checker.Offers().Count() > 0; },
      20000));
  EXPECT_EQ(server.Queries(), "format=xml&product=P1&cpu=B3&currentversion=2.0\n");

  // With the automatic check off, a query result takes the offers away.
  AppSettings().Options.AutoCheckUpdates = false;
  Ssh().Query().OnResult(nullptr, {}, 0);
  EXPECT_EQ(checker.Offers().Count(), 0);
}

TEST_F(SshRoads, FirmwareDropDownOffersAtMostTenVersionsACategoryAndStartsTheirUpload) {
  if (!test::THttpServer::Available()) GTEST_SKIP() << "python3 is needed for the HTTP server";
  test::THttpServer server(*MainThread(), Dir.string());
  ASSERT_GT(server.Port(), 0);
  std::string answer = "<updates>";
  for (int i = 1; i <= 12; ++i) {
    answer += fmt::format(
        "<update><category>stable</category><version>3.{}</version><url>http://127.0.0.1/{}.7z"
        "</url></update>",
        i, i);
  }
  answer += "<update><category>next</category><version>4.0</version></update></updates>";
  std::ofstream(Dir / "answer") << answer;
  TQorInternalIni& internal = AppSettings().Internal;
  const std::string savedInternal = internal.InternalUpdateUrl;
  const std::string savedPublic = internal.PublicUpdateUrl;
  struct TRestore {
    std::function<void()> Fn;
    ~TRestore() { Fn(); }
  } restore{[&] {
    internal.InternalUpdateUrl = savedInternal;
    internal.PublicUpdateUrl = savedPublic;
  }};
  internal.InternalUpdateUrl = fmt::format("http://127.0.0.1:{}", test::ClosedPort());
  internal.PublicUpdateUrl = server.Url("");
  ShowFor("KXH");
  TSshRoad& road = Editor->Session().SshRoad();
  std::vector<std::string> started;
  road.SetFirmwareStart({[&](const std::string& File, const std::string& Caption) {
                           started.push_back("upload " + File + " " + Caption);
                         },
                         [&](const std::string& Url, const std::string& Caption) {
                           started.push_back("download " + Url + " " + Caption);
                         }});
  QString chosen;
  road.SetFileChooser([&](QWidget*) { return chosen; });
  QMenu* menu = road.PopupMenu_update;
  ASSERT_NE(menu, nullptr);
  const auto texts = [](QMenu* Menu) {
    std::vector<std::string> out;
    for (QAction* a : Menu->actions()) out.push_back(a->text().toStdString());
    return out;
  };
  const auto item = [](QMenu* Menu, const char* Text) -> QAction* {
    for (QAction* a : Menu->actions()) {
      if (a->text() == QLatin1String(Text)) return a;
    }
    return nullptr;
  };

  // Without offers: the file and the check only; no file chosen starts nothing.
  emit menu->aboutToShow();
  ASSERT_EQ(texts(menu).size(), 2u);
  EXPECT_EQ(texts(menu)[0], "Update From File");
  EXPECT_EQ(texts(menu)[1].find("http"), std::string::npos);
  item(menu, "Update From File")->trigger();
  EXPECT_TRUE(started.empty());
  chosen = QString::fromStdString((Dir / "fw.7z").string());
  item(menu, "Update From File")->trigger();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], "upload " + (Dir / "fw.7z").string() + " fw.7z");

  // The check item asks the server for the device's offers.
  Ssh().Query().Info().LoadFromLines(
      {"product_name=P1", "version=2.0", "cpu_board=B3", "QueryDone=1"});
  menu->actions()[1]->trigger();
  TKXUpdateChecker& checker = Editor->Session().UpdateChecker();
  ASSERT_TRUE(MainThread()->PumpUntil(
      [&] { return checker.GetDownloadState() == nullptr && checker.Offers().Count() > 0; },
      20000));
  EXPECT_EQ(server.Queries(), "format=xml&product=P1&cpu=B3&currentversion=2.0\n");

  emit menu->aboutToShow();
  EXPECT_EQ(texts(menu), (std::vector<std::string>{"Update From File", texts(menu)[1],
                                                   "Update to stable", "Update to next"}));
  QMenu* stable = item(menu, "Update to stable")->menu();
  ASSERT_NE(stable, nullptr);
  ASSERT_EQ(stable->actions().size(), 10);
  EXPECT_EQ(texts(stable).front(), "3.1 (stable)");
  EXPECT_EQ(texts(stable).back(), "3.10 (stable)");
  // The item holds its own copy: the offers may go before it is clicked.
  checker.ClearOffers();
  stable->actions()[2]->trigger();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1], "download http://127.0.0.1/3.7z 3.3 (stable)");
}

TEST_F(SshRoads, ReadOfAModifiedConfigurationAsksTheReadQuestionAndCancelStopsIt) {
  ShowFor("KXH");
  struct Case {
    bool Modified;
    QMessageBox::StandardButton Answer;
    bool Started;
  };
  const Case cases[] = {
      {true, QMessageBox::Cancel, false},
      {true, QMessageBox::No, true},
      {false, QMessageBox::NoButton, true},
  };
  for (const Case& c : cases) {
    TProgressFramesTestAccess::Label_Info(*Editor->Session().SshRoad().ProgressFrame())
        ->setText(QStringLiteral("()"));
    if (c.Modified) {
      Editor->Session().GetSetupData()->SetModified(true);
    } else {
      Editor->Session().GetSetupData()->ClearModified();
    }
    TModalAnswer box;
    if (c.Modified) box.Arm(c.Answer);
    Editor->Session().SshRoad().EtherReadButtonClick();
    EXPECT_EQ(box.Seen, c.Modified) << c.Answer;
    if (c.Modified) {
      EXPECT_EQ(box.Text,
                "You are about to read in new configuration,but the old configuration has been "
                "changed and not saved.Do you want to save changes?");
    }
    // A read that starts begins its road in the progress frame.
    EXPECT_EQ(TProgressFramesTestAccess::Label_Info(*Editor->Session().SshRoad().ProgressFrame())
                  ->text()
                  .endsWith("Read tar.xz"),
              c.Started)
        << c.Answer;
    // The edits stay until a read replaces them.
    EXPECT_EQ(Editor->Session().GetSetupData()->IsModified(), c.Modified) << c.Answer;
    Ssh().CancelTransfers();
  }
}

// Answered No, the question gives the edits up only to a read that replaces them: a read that
// fails keeps them, and closing the editor asks again.
TEST_F(SshRoads, EditsGoOnlyWithTheReadThatReplacesThem) {
  ShowFor("KXH");
  const std::string read = PathOf("read.csv");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().GetLoaderSaver().SaveToFile(read, kind));
  Editor->Session().GetSetupData()->SetModified(true);
  {
    TModalAnswer box;
    box.Arm(QMessageBox::No);
    EXPECT_EQ(Editor->Session().FileRoad().AskSaveBeforeRead(), mb::IDNO);
  }
  bool reload = false;
  EXPECT_FALSE(Ssh().OpenLocalFile(PathOf("missing.tar.xz"), reload));
  EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());
  {
    TModalAnswer question;
    question.Arm(QMessageBox::Cancel);
    EXPECT_FALSE(Editor->CloseQuery());
    EXPECT_TRUE(question.Seen);
  }
  EXPECT_TRUE(Ssh().OpenLocalFile(read, reload));
  EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified());
}

// The device's configuration is no file's: a read that replaced the configuration leaves no
// current file; a refused one keeps it, unless it left a cleared configuration.
TEST_F(SshRoads, AReadLeavesNoCurrentFileButARefusedOneKeepsIt) {
  ShowFor("KXH");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  data.InsertDevices(nullptr, false, -1, 2);
  const int devices = data.GetDevCount();
  const std::string read = PathOf("read.csv");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().GetLoaderSaver().SaveToFile(read, kind));
  std::ofstream(PathOf("broken.csv")) << "no configuration at all\n";
  struct Case {
    std::string File;
    bool Ok;
    bool KeepsName;
  };
  const Case cases[] = {
      {read, true, false},
      {PathOf("missing.csv"), false, true},
      {PathOf("broken.csv"), false, false},
  };
  for (const Case& c : cases) {
    Editor->Session().FileRoad().New1Click();
    Editor->Session().SetCurrentFile(PathOf("mine.csv"), cFileKindCSV);
    bool reload = false;
    EXPECT_EQ(Ssh().OpenLocalFile(c.File, reload), c.Ok) << c.File;
    EXPECT_FALSE(reload) << c.File;
    EXPECT_EQ(Editor->Session().CurrentFileName(), c.KeepsName ? PathOf("mine.csv") : "") << c.File;
    if (c.Ok) {
      EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), devices);
    }
    Editor->Session().GetSetupData()->ClearModified();
  }
}

TEST_F(SshRoads, ABinReadOfSetupVersionAbove3IsReadAgainAsTheSnapshot) {
  ShowFor("KXH");
  for (const int version : {3, 4}) {
    Editor->Session().GetSetupData()->GetGeneralConf().SetSetupVer(static_cast<uint16_t>(version));
    const std::string image = PathOf("read" + std::to_string(version) + ".bin");
    ASSERT_TRUE(Editor->Session().GetLoaderSaver().BinFormat().SaveImageFile(image, version, true));
    bool reload = false;
    EXPECT_TRUE(Ssh().OpenLocalFile(image, reload)) << version;
    EXPECT_EQ(Editor->Session().GetSetupData()->GetGeneralConf().GetLoadedSetupVer(), version);
    EXPECT_EQ(reload, version > 3) << version;
  }
}

TEST_F(SshRoads, AWriteWhoseFileCannotBeMadeFailsItsUploadStep) {
  ShowFor("KXH");
  const std::string archive =
      Editor->Session().GetLoaderSaver().TarXzFormat().GetUploadArchiveName();
  ASSERT_FALSE(archive.empty());
  namespace fs = std::filesystem;
  fs::remove_all(archive);
  // A folder with content in the archive's place: nothing can replace it.
  fs::create_directories(archive + "/kept");
  EXPECT_FALSE(Ssh().BeforeTransfer(4));
  EXPECT_EQ(Ssh().ConfLocalFile, archive);
  ASSERT_NE(Step("UPLOAD"), nullptr);
  EXPECT_EQ(Step("UPLOAD")->State, cStateFailed);
  EXPECT_EQ(Step("UPLOAD")->Text, "Configuration not created");
  EXPECT_TRUE(fs::is_directory(archive + "/kept"));
  fs::remove_all(archive);

  // The image of a BIN write is made where the session uploads from.
  EXPECT_TRUE(Ssh().BeforeTransfer(2));
  EXPECT_EQ(Ssh().ConfLocalFile,
            Editor->Session().GetLoaderSaver().BinFormat().GetUploadFileName());
  EXPECT_TRUE(fs::is_regular_file(Ssh().ConfLocalFile));
  EXPECT_NE(Step("UPLOAD")->State, cStateFailed);
}

TEST_F(SshRoads, AskApplyNamesTheDeviceAndTheHost) {
  ShowFor("KXH");
  Ssh().Query().Info().LoadFromLines({"order_code=KXP-C1-D", "QueryDone=1"});
  Ssh().SetHost("10.0.0.5");
  struct Case {
    TMainLinuxComFileRWClass* Job;
    QMessageBox::StandardButton Answer;
    const char* Text;
  };
  const Case cases[] = {
      {&Ssh().Firmware(), QMessageBox::Yes,
       "Firmware loaded to KXP-C1-D at 10.0.0.5. Apply new firmware and reboot"},
      {&Ssh().Archive(), QMessageBox::No,
       "File loaded to KXP-C1-D at 10.0.0.5. Apply new configuration"},
      {&Ssh().Binary(), QMessageBox::Yes,
       "File loaded to KXP-C1-D at 10.0.0.5. Apply new configuration"},
  };
  for (const Case& c : cases) {
    TModalAnswer box;
    box.Arm(c.Answer);
    bool apply = c.Answer != QMessageBox::Yes;
    Ssh().OnAskApply(c.Job, apply);
    EXPECT_EQ(box.Text, c.Text);
    EXPECT_EQ(apply, c.Answer == QMessageBox::Yes) << c.Text;
  }
}

// ---------------------------------------------------------------------------------------------
// A road of the test's own, on a view of its own, with the editor's roads and a session that
// records the frames, pages and update check asked for

class SshRoadOnItsOwnView : public SshRoads {
 protected:
  void SetUp() override {
    SshRoads::SetUp();
    View.Window = &Window;
    View.ToolBar_Main = &ToolBar;
    View.Panel_Info = &Panel;
  }
  void TearDown() override {
    Road.reset();
    SshRoads::TearDown();
  }

  // Made as the session makes it, with the editor's roads, then given its followers.
  TSshRoad& MakeRoad() {
    Road = std::make_unique<TSshRoad>(Editor->Session(), Editor->Session().GetLoaderSaver(),
                                      Editor->Session().GetProductSettings(), Session,
                                      Editor->Session().StatusRoad(), Editor->Session().CheckRoad(),
                                      Editor->Session().FileRoad(), View);
    Road->RoadsConnected();
    Road->SetFollowers(Editor->Session().AutomaticRun(), Editor->Session().ProductViews());
    return *Road;
  }

  QWidget* EditorPanel() const { return Control<QWidget>(Editor, "Panel_Info"); }

  test::TQuietSession Session;
  QMainWindow Window;
  QWidget Panel;
  QToolBar ToolBar;
  TEditorView View;
  std::unique_ptr<TSshRoad> Road;
};

TEST_F(SshRoadOnItsOwnView, TheSessionsEventsReachTheRoadOnlyWhileItExists) {
  ShowFor("KXH");
  TSSHCom& ssh = TSSHCom::Instance();
  TSshRoad& road = MakeRoad();
  EXPECT_EQ(Session.DeviceInfo, &ssh.Query().Info());
  // The progress frame is made when first asked for, on the info panel.
  EXPECT_EQ(road.Frame_ProgressInfo1, nullptr);
  ASSERT_NE(road.ProgressFrame(), nullptr);
  EXPECT_EQ(road.Frame_ProgressInfo1->parent(), &Panel);
  EXPECT_EQ(road.SshStatusImage(), 8);
  // Until the device was asked, the menu offers only what needs no device.
  const TSshRoad::TActions& actions = road.Actions();
  for (QAction* item : {actions.ReadMenu, actions.WriteMenu, actions.CancelMenu, actions.SetupMenu,
                        actions.UpdaterMenu}) {
    EXPECT_EQ(item->isEnabled(), item == actions.CancelMenu || item == actions.SetupMenu)
        << item->text().toStdString();
  }

  // A state change brings the status bar, the caption and the convert menus up to date.
  ssh.Query().Info().LoadFromLines({"order_code=KXP-C1-D", "QueryDone=1"});
  auto* statusBar = Control<TCustStatsBar>(Editor, "StatusBar1");
  auto* convert = Control<QToolButton>(Editor, "menuDevCode");
  statusBar->SetPanelText(3, QStringLiteral("stale"));
  Editor->setWindowTitle(QStringLiteral("stale"));
  ASSERT_TRUE(convert->isHidden());
  ssh.SetState(3);
  EXPECT_EQ(road.SshStatusImage(), 9);
  EXPECT_TRUE(road.Actions().Status->toolTip().startsWith("SSH: SSH available: "));
  EXPECT_TRUE(Editor->Session().StatusRoad().StatusPanelText(3).startsWith("qor: "));
  const QString caption = Editor->windowTitle();
  EXPECT_NE(caption, "stale");
  Editor->Session().StatusRoad().UpdateCaption();
  EXPECT_EQ(Editor->windowTitle(), caption);
  EXPECT_FALSE(convert->isHidden());
  EXPECT_EQ(convert->text(), " Convert to KXP-C1-D");
  // The caption names no host of a session not in use.
  EXPECT_EQ(Editor->Session().StatusRoad().SshHost(), "");

  // A firmware road that starts shows its progress under its caption, in the progress panel.
  ssh.Firmware().Caption = "5.1";
  ASSERT_TRUE(ssh.Firmware().OnUpgradeStart);
  ssh.Firmware().OnUpgradeStart(&ssh.Firmware());
  EXPECT_TRUE(TProgressFramesTestAccess::Label_Info(*road.Frame_ProgressInfo1)
                  ->text()
                  .endsWith("Upgrade device firmware to 5.1"));
  EXPECT_EQ(EditorPanel()->maximumHeight(), TStatusRoad::cInfoPanelMaxHeight);

  // The frame's cancel hides the progress panel.
  TProgressFramesTestAccess::Button_Cancel(*road.Frame_ProgressInfo1)->click();
  EXPECT_EQ(EditorPanel()->maximumHeight(), 1);

  // The frame saves the log job's archive; without one it says why.
  QString error;
  EXPECT_FALSE(
      road.Frame_ProgressInfo1->SaveLogsTo(QStringLiteral("/nonexistent/l.tar.gz"), error));
  EXPECT_FALSE(error.isEmpty());

  Road.reset();
  EXPECT_FALSE(ssh.Firmware().OnUpgradeStart);
  EXPECT_FALSE(ssh.OnStateChange);
  EXPECT_FALSE(ssh.OnOpenFile);
  EXPECT_FALSE(ssh.OnStep);
  EXPECT_FALSE(ssh.Query().OnQueryStart);
  // Gone, the road hears nothing more.
  Editor->setWindowTitle(QStringLiteral("stale"));
  ssh.SetState(1);
  EXPECT_EQ(Editor->windowTitle(), "stale");
}

TEST_F(SshRoadOnItsOwnView, QueryResultVerifiesTransfersOnlyWhereTheDeviceHasMd5sum) {
  TSSHCom& ssh = TSSHCom::Instance();
  const bool savedAuto = AppSettings().Options.AutoCheckUpdates;
  AppSettings().Options.AutoCheckUpdates = true;
  TSshRoad& road = MakeRoad();
  ssh.Query().Info().LoadFromLines({"md5sum=0", "QueryDone=1"});
  ssh.Query().OnResult(nullptr, {}, 0);
  EXPECT_EQ(ssh.Archive().Verify, 0);
  EXPECT_EQ(ssh.Binary().Verify, 0);
  EXPECT_EQ(ssh.Logs().Verify, 0);
  EXPECT_EQ(Session.Shown, (std::vector<std::string>{"status frame", "update check",
                                                     "internal page", "status frame"}));
  Session.Shown.clear();
  ssh.Query().Info().LoadFromLines({"md5sum=1"});
  ssh.Query().OnResult(nullptr, {}, 0);
  EXPECT_EQ(ssh.Archive().Verify, 1);
  EXPECT_EQ(ssh.Binary().Verify, 1);
  EXPECT_EQ(ssh.Logs().Verify, 1);
  EXPECT_EQ(Session.Shown, (std::vector<std::string>{"status frame", "clear offers",
                                                     "internal page", "status frame"}));
  EXPECT_FALSE(road.Actions().Read->isEnabled());
  // The Setup item and the FW Update button show their dialogs over the road's window.
  road.SSHSetup1Click();
  road.FWUpdateButtonClick();
  for (QWidget* dialog :
       std::initializer_list<QWidget*>{GetSCPSettingsForm2(), GetSSHUpdateForm()}) {
    EXPECT_TRUE(dialog->isVisible()) << dialog->objectName().toStdString();
    EXPECT_EQ(dialog->parentWidget(), &Window) << dialog->objectName().toStdString();
  }
  ssh.Query().Info().LoadFromLines({});
  AppSettings().Options.AutoCheckUpdates = savedAuto;
}

TEST_F(SshRoadOnItsOwnView, AFailedReadKeepsTheDocumentsFileUnlessItLeftAClearedConfiguration) {
  ShowFor("KXH");
  std::ofstream(PathOf("broken.csv")) << "no configuration at all\n";
  MakeRoad();
  struct Case {
    std::string File;
    // The load error window's lines: the file read, then the error.
    QStringList Errors;
    // The document's file after the read.
    std::string FileName;
  };
  // The reader's refusal, which no message event told here, is told with the load's errors.
  const Case cases[] = {
      {PathOf("missing.csv"), {}, PathOf("mine.csv")},
      {PathOf("broken.csv"),
       {QString::fromStdString(PathOf("broken.csv")),
        "Not a configuration file (no valid header line), operation aborted: no configuration "
        "at all"},
       ""},
  };
  for (const Case& c : cases) {
    Editor->Session().FileRoad().New1Click();
    Editor->Session().SetCurrentFile(PathOf("mine.csv"), cFileKindCSV);
    Editor->Session().GetSetupData()->ClearModified();
    if (TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists()) errors->ClearLines();
    Editor->setWindowTitle(QStringLiteral("stale"));
    bool reload = true;
    EXPECT_FALSE(TSSHCom::Instance().OpenLocalFile(c.File, reload)) << c.File;
    TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists();
    EXPECT_EQ(errors != nullptr ? errors->Lines() : QStringList(), c.Errors) << c.File;
    EXPECT_EQ(Editor->Session().FileRoad().LoadingFileName(), "") << c.File;
    EXPECT_EQ(Editor->Session().CurrentFileName(), c.FileName) << c.File;
    EXPECT_EQ(Editor->Session().CurrentFileKind(), c.FileName.empty() ? 0 : cFileKindCSV) << c.File;
    // The caption names the document's file as the read left it.
    const QString caption = Editor->windowTitle();
    EXPECT_NE(caption, "stale") << c.File;
    Editor->Session().StatusRoad().UpdateCaption();
    EXPECT_EQ(Editor->windowTitle(), caption) << c.File;
  }
}

// ---------------------------------------------------------------------------------------------
// Against the device on loopback

class SshRoadsOnDevice : public SshRoads {
 protected:
  void SetUp() override {
    SshRoads::SetUp();
    test::StartDeviceAsRoot(Device, true);
    if (Device == nullptr) return;
    FPlink = AppSettings().PlinkPath;
    FPscp = AppSettings().PscpPath;
    AppSettings().PlinkPath = test::TSshDevice::ToolPath("plink");
    AppSettings().PscpPath = test::TSshDevice::ToolPath("pscp");
    Ssh().SetUser("root");
    Ssh().SetHost(Device->Host());
    Ssh().SetPassword(std::string(test::TSshDevice::cPassword));
  }
  void TearDown() override {
    Ssh().SetEnabled(false);
    Ssh().CancelTransfers();
    SshRoads::TearDown();
    AppSettings().PlinkPath = FPlink;
    AppSettings().PscpPath = FPscp;
    Device.reset();
  }

  // Serves the Qt loop until Done holds; false after TimeoutMs.
  static bool Pump(const std::function<bool()>& Done, int TimeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
  }

  std::unique_ptr<test::TSshDevice> Device;

 private:
  std::string FPlink;
  std::string FPscp;
};

TEST_F(SshRoadsOnDevice, ReadOpensTheDevicesConfigurationForItsProduct) {
  // The device's snapshot: a KXP configuration with two devices more than its defaults.
  ShowFor("KXP");
  TKXSetupData& data = *Editor->Session().GetSetupData();
  const std::string product = Editor->Session().GetProductSettings().GetProductCode();
  data.InsertDevices(nullptr, false, -1, 2);
  const int devices = data.GetDevCount();
  int kind = cFileKindTarXz;
  ASSERT_TRUE(Editor->Session().GetLoaderSaver().SaveToFile(PathOf("device.tar.xz"), kind));
  Device->WriteDeviceFile("/usr/local/etc/sorvo/setup.tar.xz", ReadAll(PathOf("device.tar.xz")));
  Device->WriteDeviceFile("/usr/local/bin/sorvo/dynmotd_qor",
                          "#!/bin/sh\necho product_name=KXP\necho order_code=" + product + "\n",
                          true);

  // The editor open for another product.
  Editor->Session().GetProductSettings().SetProductCode("KXH");
  Editor->Session().FileRoad().New1Click();
  ASSERT_NE(Editor->Session().GetProductSettings().GetProductCode(), product);

  Ssh().SetEnabled(true);
  ASSERT_TRUE(Pump([] { return Ssh().Query().Info().IsQueryDone(); }));
  EXPECT_EQ(Editor->Session().SshRoad().SshStatusImage(), 7);
  EXPECT_TRUE(Control<QAction>(Editor, "ToolButton_SSHRead")->isEnabled());
  EXPECT_EQ(Ssh().Archive().Verify, 1);

  bool done = false;
  bool opened = false;
  auto previous = Ssh().OnStep;
  Ssh().OnStep = [&](TPuttySSHComX* job, int code, const std::string& text, int state) {
    previous(job, code, text, state);
    if (code == cStepOpen && state == cStateDone) opened = true;
    if (code == cStepDone && state == cStateFinal) done = true;
  };
  Control<QAction>(Editor, "ToolButton_SSHRead")->trigger();
  ASSERT_TRUE(Pump([&] { return done; }));
  Ssh().OnStep = previous;
  EXPECT_TRUE(opened);
  EXPECT_EQ(Editor->Session().GetProductSettings().GetProductCode(), product);
  EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), devices);
  EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified());
}

TEST_F(SshRoadsOnDevice, AWriteSendsTheFileItsSetupVersionAsks) {
  // Each product's own configuration, at the setup version its defaults carry.
  struct Case {
    const char* Product;
    int Version;
    const char* Written;
    const char* NotWritten;
  };
  const Case cases[] = {
      {"KXF", 3, "/usr/local/etc/sorvo/kxSetup.bin.new", "/usr/local/etc/sorvo/setup.new.tar.xz"},
      {"KXH", 4, "/usr/local/etc/sorvo/setup.new.tar.xz", "/usr/local/etc/sorvo/kxSetup.bin.new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Product);
    for (const char* file : {c.Written, c.NotWritten, "/var/local/sorvo/reset_1"}) {
      std::filesystem::remove(Device->File(file));
    }
    // A new configuration of the product; the write before recorded itself in the save
    // history, which is no change to ask about.
    ShowFor(c.Product);
    Editor->Session().GetSetupData()->ClearModified();
    Editor->Session().FileRoad().New1Click();
    ASSERT_EQ(Editor->Session().GetSetupData()->GetGeneralConf().GetSetupVer(), c.Version);
    Ssh().SetEnabled(true);
    ASSERT_TRUE(Pump([] { return Ssh().Query().Info().IsQueryDone(); }));
    bool done = false;
    auto previous = Ssh().OnStep;
    Ssh().OnStep = [&](TPuttySSHComX* job, int code, const std::string& text, int state) {
      previous(job, code, text, state);
      if (code == cStepDone && state == cStateFinal) done = true;
    };
    TModalAnswer apply;
    apply.Arm(QMessageBox::Yes);
    Control<QAction>(Editor, "ToolButton_SSHWrite")->trigger();
    ASSERT_TRUE(Pump([&] { return done; }));
    Ssh().OnStep = previous;
    EXPECT_TRUE(apply.Seen);
    EXPECT_TRUE(Device->DeviceFileExists(c.Written));
    EXPECT_FALSE(Device->DeviceFileExists(c.NotWritten));
    EXPECT_TRUE(Device->DeviceFileExists("/var/local/sorvo/reset_1"));
    Ssh().SetEnabled(false);
  }
}

TEST_F(SshRoadsOnDevice, ClosingTheEditorCancelsItsTransfer) {
  ShowFor("KXP");
  Editor->Session().SshRoad().EtherReadButtonClick();
  ASSERT_TRUE(Ssh().ConfigurationBusy());
  EXPECT_TRUE(Editor->close());
  EXPECT_FALSE(Ssh().ConfigurationBusy());
  ASSERT_NE(Step("DOWNLOAD"), nullptr);
  EXPECT_EQ(Step("DOWNLOAD")->State, cStateFailed);
  EXPECT_EQ(Step("DOWNLOAD")->Text, "Canceled");
}

TEST_F(SshRoadsOnDevice, StatusButtonPutsTheKeepalivesHostKeyQuestionWhileItsAnswerWaits) {
  ShowFor("KXH");
  struct TQuestions : THostKeyQuestions {
    std::string AskStoreHostKey(const std::string& Fingerprint) override {
      return Answer(1, Fingerprint);
    }
    std::string AskUpdateHostKey(const std::string& Fingerprint) override {
      return Answer(2, Fingerprint);
    }
    std::string Answer(int Kind, const std::string& Fingerprint) {
      Kinds.push_back(Kind);
      Holds.push_back(TSSHCom::Instance().Keepalive().Hold);
      Seen = Fingerprint;
      if (Raise) throw std::runtime_error("the question failed");
      return "y";
    }
    std::vector<int> Kinds;
    std::vector<int> Holds;
    std::string Seen;
    bool Raise = true;
  } questions;
  struct TInstall {
    THostKeyQuestions* Previous;
    ~TInstall() { SetHostKeyQuestions(Previous); }
  } install{SetHostKeyQuestions(&questions)};
  Device->ForgetHostKeys();
  Ssh().SetEnabled(true);
  ASSERT_TRUE(Pump([] { return Ssh().State == 3; }));
  EXPECT_EQ(Editor->Session().SshRoad().SshStatusImage(), 9);
  const std::string fingerprint = Ssh().Keepalive().Fingerprint;
  EXPECT_FALSE(fingerprint.empty());

  // A failed question lets the answer timer go on, and leaves the question open.
  EXPECT_THROW(Editor->Session().SshRoad().Image_SSHStatusClick(), std::runtime_error);
  EXPECT_EQ(Ssh().Keepalive().Hold, 0);
  EXPECT_EQ(Ssh().Keepalive().PromptKind, 1);
  questions.Raise = false;
  Control<QAction>(Editor, "ToolButton_SSHStatus")->trigger();
  EXPECT_EQ(questions.Kinds, (std::vector<int>{1, 1}));
  EXPECT_EQ(questions.Holds, (std::vector<int>{1, 1}));
  EXPECT_EQ(questions.Seen, fingerprint);
  EXPECT_EQ(Ssh().Keepalive().Hold, 0);
  EXPECT_TRUE(Pump([] { return Ssh().State == 1; }));
  EXPECT_EQ(Editor->Session().SshRoad().SshStatusImage(), 7);
  // Nothing waits now: another click asks nothing.
  Editor->Session().SshRoad().Image_SSHStatusClick();
  EXPECT_EQ(questions.Kinds.size(), 2u);
}

// The automatic run inside the editor, against the device, with the snapshot's bound on its
// setup.xml lowered below what the editor's configuration writes: as a snapshot beyond the real
// bound (some 400,000 objects) would be, which no test can afford to build.
class SshAutomaticRun : public SshRoadsOnDevice {
 protected:
  void SetUp() override {
    SshRoadsOnDevice::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ShowFor("KXH");
    int kind = cFileKindTarXz;
    ASSERT_TRUE(Editor->Session().GetLoaderSaver().SaveToFile(PathOf("device.tar.xz"), kind));
    Device->WriteDeviceFile("/usr/local/etc/sorvo/setup.tar.xz", ReadAll(PathOf("device.tar.xz")));
    TTarXzFileFormat& snapshot = Editor->Session().GetLoaderSaver().TarXzFormat();
    XmlBytes =
        std::filesystem::file_size(snapshot.GetPackFolder() + "usr/local/etc/sorvo/setup.xml");
    snapshot.XmlBounds.Bytes = XmlBytes / 2;
    Ssh().SetEnabled(true);
    ASSERT_TRUE(Pump([] { return Ssh().Query().Info().IsQueryDone(); }));
  }
  void TearDown() override {
    TQor_CLIparams& cli = *AppSettings().CLIparams;
    cli.read_ssh = false;
    cli.write_ssh = false;
    Editor->Session().AutomaticRun().SSHTestRWTimer.stop();
    SetUnattended(false);
    SshRoadsOnDevice::TearDown();
  }

  // The run's exit code, with what it wrote on standard error.
  int Run(bool Read, std::string& Errors) {
    TQor_CLIparams& cli = *AppSettings().CLIparams;
    cli.read_ssh = Read;
    cli.write_ssh = true;
    Editor->Session().AutomaticRun().StartAutomaticRun(true);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);
    testing::internal::CaptureStderr();
    const int code = QApplication::exec();
    Errors = testing::internal::GetCapturedStderr();
    return code;
  }

  // Nothing was sent: no new configuration, nothing applied.
  void ExpectNothingSent() {
    EXPECT_FALSE(Device->DeviceFileExists("/usr/local/etc/sorvo/setup.new.tar.xz.tmp"));
    EXPECT_FALSE(Device->DeviceFileExists("/usr/local/etc/sorvo/setup.new.tar.xz"));
    EXPECT_FALSE(Device->DeviceFileExists("/var/local/sorvo/reset_1"));
  }

  std::uintmax_t XmlBytes = 0;
};

TEST_F(SshAutomaticRun, AWriteItsReadWouldRefuseIsNotSentAndTheRunSaysWhy) {
  std::string errors;
  EXPECT_EQ(Run(false, errors), 2);
  // Its size now: the write added itself to the save history that the XML carries.
  const std::size_t cause =
      errors.find("tar.xz: The snapshot's /usr/local/etc/sorvo/setup.xml has ");
  ASSERT_NE(cause, std::string::npos) << errors;
  const std::string line = errors.substr(cause, errors.find('\n', cause) - cause);
  EXPECT_TRUE(line.ends_with(" bytes, more than the " + std::to_string(XmlBytes / 2) +
                             " that reading a snapshot takes"))
      << line;
  EXPECT_NE(errors.find("Automatic SSH run failed: The SSH write was not started"),
            std::string::npos)
      << errors;
  ExpectNothingSent();
}

TEST_F(SshAutomaticRun, AReadThatCannotBeOpenedSaysWhyBeforeTheRunFails) {
  std::string errors;
  EXPECT_EQ(Run(true, errors), 2);
  const std::size_t cause =
      errors.find("setup.xml\" is larger than " + std::to_string(XmlBytes / 2) + " bytes");
  const std::size_t failed = errors.find("Automatic SSH run failed: OPEN failed");
  EXPECT_NE(cause, std::string::npos) << errors;
  EXPECT_LT(cause, failed) << errors;
  ExpectNothingSent();
}

}  // namespace
}  // namespace qor
