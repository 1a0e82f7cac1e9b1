/*
 * Exercises the SSH settings dialog and the firmware update form, first without a device and then
 * against one on loopback. Both dialogs work on the one session object of the process, so the
 * SshDialogs fixture saves its host, user and password and puts them back. Output from the session
 * reaches the logs through its listeners, and the tests read those logs as text or by their
 * formatting. Remote commands finish while the Qt loop runs, so the device tests wait with Pump
 * before they check. SshDialogsOnDevice adds the device and the paths of the tools that reach it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../comm/ssh_fixture.h"
#include "comm/ssh_session.h"
#include "editor/dialogs/firmware_update_dialog.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/editor_fixture.h"
#include "editor/roads/ssh_road.h"
#include "editor/whole_texts.h"
#include "foundation/settings.h"
#include "model/general_settings.h"
#include "model/setup_data.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::Control;
using test::EditorTest;
using test::TModalAnswer;

// The look of the firmware log's last line that ends with Text: bold, and its colour.
std::pair<bool, QColor> Look(const TSSHUpdateForm& Form, const char* Text) {
  // Searches from the end, so when a message was logged several times the newest one counts. Only
  // the line's first fragment is looked at.
  const QTextDocument& document = *Form.Log()->document();
  for (QTextBlock block = document.lastBlock(); block.isValid(); block = block.previous()) {
    if (block.text().endsWith(QString::fromLatin1(Text))) {
      const QTextCharFormat format = block.begin().fragment().charFormat();
      return {format.fontWeight() == QFont::Bold, format.foreground().color()};
    }
  }
  // No such line: the colour is invalid and equals none that the tests expect, so a missing line
  // fails the comparison.
  return {false, QColor()};
}

// Empty parts are kept, so an empty text gives one empty string rather than an empty list.
std::vector<std::string> Lines(const QString& Text) {
  std::vector<std::string> lines;
  for (const QString& line : Text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return lines;
}

// The editor with the process's session and its two dialogs; the session put back afterwards.
class SshDialogs : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The three values are saved before anything changes them, as the session outlives the
    // fixture.
    FHost = Ssh().GetHost();
    FUser = Ssh().GetUser();
    FPassword = Ssh().GetPassword();
    Ssh().SetHost("127.0.0.1");
    ShowFor("KXP");
    // Made on first use, as the editor's SSH button makes it: the editor's child.
    Settings = GetSCPSettingsForm2(Editor);
  }
  void TearDown() override {
    // The session is switched off and its transfers cancelled before the old host and login
    // return, so that nothing started by the test goes on under them.
    Ssh().SetEnabled(false);
    Ssh().CancelTransfers();
    Ssh().SetHost(FHost);
    Ssh().SetUser(FUser);
    Ssh().SetPassword(FPassword);
    EditorTest::TearDown();
  }

  static TSSHCom& Ssh() { return TSSHCom::Instance(); }

  // Opens the form by the same road as the editor's button, then fetches that shared form from its
  // getter.
  TSSHUpdateForm* ShowFirmwareForm() {
    Editor->Session().SshRoad().FWUpdateButtonClick();
    return GetSSHUpdateForm();
  }

  std::string SettingsLog() const { return Settings->Log()->toPlainText().toStdString(); }

  // Serves the Qt loop until Done holds; false after TimeoutMs.
  static bool Pump(const std::function<bool()>& Done, int TimeoutMs = 30000) {
    // A steady clock keeps the time limit right even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    // Done is asked before the time is checked, so a condition that already holds returns true
    // without serving any event.
    while (!Done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      // Events are served for at most 50 ms a turn, so a busy queue cannot keep Done and the time
      // limit from being looked at.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
  }

  // Not owned here: the dialog is the editor's child.
  TSCPSettingsForm2* Settings = nullptr;

 private:
  // The session's values from before the test, for TearDown.
  std::string FHost;
  std::string FUser;
  std::string FPassword;
};

TEST_F(SshDialogs, SetupVersionIsAtLeastThreeAndATypedWordAnswersTheStoredOne) {
  auto* combo = Control<QComboBox>(Settings, "ComboBox_ver");
  auto* logs = Control<QPushButton>(Settings, "Button_GetLogs");
  // With no configuration attached, the version can only come from the dialog itself.
  Settings->SetSetupData(nullptr);
  Settings->SetSetupVersion(2);
  EXPECT_EQ(combo->currentText(), "3");
  EXPECT_EQ(Settings->GetSetupVersion(), 3);
  EXPECT_TRUE(logs->isHidden());
  // A word is no version, so the stored 3 is the answer, and reading it must not fail.
  combo->setCurrentText("four");
  EXPECT_EQ(Settings->GetSetupVersion(), 3);
  // Any version above 3 offers the logs.
  combo->setCurrentText("4");
  EXPECT_EQ(Settings->GetSetupVersion(), 4);
  EXPECT_FALSE(logs->isHidden());
}

// At the size it opens with, the dialog shows the user and the address whole, and every caption.
TEST_F(SshDialogs, TheSettingsShowEveryTextWholeAtTheOpeningSize) {
  Ssh().SetHost("127.0.0.1");
  Ssh().SetUser("dravik");
  Settings->show();
  // Lets the layout settle, since text can only be judged as cut once the widgets have their final
  // sizes.
  QApplication::processEvents();
  EXPECT_EQ(Control<QLineEdit>(Settings, "EditUser")->text(), "dravik");
  EXPECT_EQ(test::CutTexts(Settings), std::vector<std::string>{});
  Settings->hide();
}

TEST_F(SshDialogs, OkAppliesTheFieldsAndAChangedVersionModifiesTheConfiguration) {
  TKXSetupData& data = *Editor->Session().GetSetupData();
  data.GetGeneralConf().SetSetupVer(3);
  // Setting the version may itself count as a change, so the flag is cleared and afterwards tells
  // only what OK did.
  data.ClearModified();
  Editor->Session().SshRoad().SSHSetup1Click();
  ASSERT_TRUE(Settings->isVisible());
  EXPECT_EQ(Control<QLineEdit>(Settings, "EditIP")->text(), "127.0.0.1");
  EXPECT_EQ(Control<QLineEdit>(Settings, "EditPassword")->echoMode(), QLineEdit::Password);

  // Unchanged: the configuration stays as it was.
  Control<QPushButton>(Settings, "Button_OK")->click();
  EXPECT_FALSE(Settings->isVisible());
  EXPECT_FALSE(data.IsModified());

  Editor->Session().SshRoad().SSHSetup1Click();
  // The address field also takes user@host: the part before the @ becomes the user and the rest
  // the host.
  Control<QLineEdit>(Settings, "EditIP")->setText("admin@127.0.0.1");
  Control<QLineEdit>(Settings, "EditPassword")->setText("new pw");
  Control<QComboBox>(Settings, "ComboBox_ver")->setCurrentText("4");
  Control<QPushButton>(Settings, "Button_OK")->click();
  EXPECT_EQ(Ssh().GetUser(), "admin");
  EXPECT_EQ(Ssh().GetHost(), "127.0.0.1");
  EXPECT_EQ(Ssh().GetPassword(), "new pw");
  EXPECT_EQ(data.GetGeneralConf().GetSetupVer(), 4);
  EXPECT_TRUE(data.IsModified());
  // The session moves configurations as the version asks: tar.xz above 3, BIN up to 3.
  EXPECT_EQ(Ssh().TarXzMode, 1);
  // The configuration is changed directly here, without the dialog, and the session's mode must
  // follow at once in both directions.
  data.GetGeneralConf().SetSetupVer(3);
  EXPECT_EQ(Ssh().TarXzMode, 0);
  data.GetGeneralConf().SetSetupVer(4);
  EXPECT_EQ(Ssh().TarXzMode, 1);
  // The dialog follows the configuration's new version, so a later OK keeps it.
  EXPECT_EQ(Settings->GetSetupVersion(), 4);
}

TEST_F(SshDialogs, CancelledResetSendsAndLogsNothing) {
  Settings->show();
  const std::string before = SettingsLog();
  TModalAnswer answer;
  // Armed before the click, because the click does not return until the question is answered.
  answer.Arm(QMessageBox::Cancel);
  Control<QPushButton>(Settings, "Button_R2")->click();
  ASSERT_TRUE(answer.Seen);
  EXPECT_EQ(answer.Caption, "Reset + Clear Buffers");
  EXPECT_EQ(answer.Text,
            QString::fromStdString("Send Reset + Clear Buffers\n" +
                                   Ssh().Query().Info().GetProductCode() + "\n127.0.0.1"));
  EXPECT_EQ(SettingsLog(), before);
  // The slot is empty, so the refused question left no command behind.
  EXPECT_FALSE(Ssh().VerifySlot().Holds());
}

// The date is written with the first line and again whenever the hour changes, and in between the
// time stands alone. Both logs go through the same steps.
TEST_F(SshDialogs, LogsStampTheHourOnceAndKeepTheLast4096Lines) {
  TSSHUpdateForm* firmware = ShowFirmwareForm();
  // Hides which dialog is under test behind two functions. The stamper is a reference, since its
  // clock has to be set on the dialog's own object.
  struct TLog {
    const char* name;
    std::function<void(const std::vector<std::string>&)> add;
    std::function<QString()> text;
    TLogStamper& stamper;
  };
  const TLog logs[] = {
      {"settings", [&](const std::vector<std::string>& l) { Settings->AddLogLines(l); },
       [&] { return Settings->Log()->toPlainText(); }, Settings->Stamper()},
      {"firmware",
       [&](const std::vector<std::string>& l) { firmware->AddLogLines(l, false, Qt::black); },
       [&] { return firmware->Log()->toPlainText(); }, firmware->Stamper()},
  };
  for (const TLog& log : logs) {
    SCOPED_TRACE(log.name);
    Settings->Log()->clear();
    firmware->Log()->clear();
    QDateTime now(QDate(2026, 12, 16), QTime(10, 15, 0));
    // The clock reads now by reference, so assigning to now moves the log's time forward.
    log.stamper.SetClock([&] { return now; });
    log.add({"a", "b"});
    now = QDateTime(QDate(2026, 12, 16), QTime(10, 59, 59));
    log.add({"c"});
    now = QDateTime(QDate(2026, 12, 16), QTime(11, 0, 1));
    log.add({"d"});
    // Lines a and b came in one call, yet both carry the date. Line c falls in the same hour and
    // has only the time, and d starts a new hour. The date reads year, day, month.
    EXPECT_EQ(Lines(log.text()),
              (std::vector<std::string>{"2026.16.12 10:15:00: a", "2026.16.12 10:15:00: b",
                                        "10:59:59: c", "2026.16.12 11:00:01: d"}));
    std::vector<std::string> many;
    // The numbers 5 to 4097 are 4093 lines, which with the four already there make 4097. That is
    // one over the limit, so only line a is dropped.
    for (int i = 5; i <= TLogStamper::cMaxLines + 1; ++i) many.push_back(std::to_string(i));
    log.add(many);
    const std::vector<std::string> lines = Lines(log.text());
    ASSERT_EQ(lines.size(), std::size_t{TLogStamper::cMaxLines});
    EXPECT_EQ(lines.front(), "2026.16.12 10:15:00: b");
    // No date, because the clock still stands in the hour that d opened.
    EXPECT_EQ(lines.back(), "11:00:01: 4097");
    // The clock refers to the local now, so it has to be removed before now goes out of scope.
    log.stamper.SetClock(nullptr);
  }
}

TEST_F(SshDialogs, TheFirmwareFormListensWhileShownAndPutsTheListenersBack) {
  ASSERT_TRUE(Ssh().OnOutput);
  bool done = false;
  // Set before the form is shown, so the test can tell that the form passes the call on to an
  // earlier listener.
  Ssh().OnDone = [&](TDosThread*, const std::string&, int) { done = true; };
  TSSHUpdateForm* firmware = ShowFirmwareForm();
  Ssh().Log("while shown");
  EXPECT_NE(SettingsLog().find(": while shown"), std::string::npos);
  EXPECT_NE(firmware->Log()->toPlainText().toStdString().find(": while shown"), std::string::npos);
  // The form is listening at this point, and the earlier listener must still be reached.
  Ssh().OnDone(nullptr, {}, 0);
  EXPECT_TRUE(done);

  firmware->close();
  Ssh().Log("after close");
  EXPECT_NE(SettingsLog().find(": after close"), std::string::npos);
  EXPECT_EQ(firmware->Log()->toPlainText().toStdString().find("after close"), std::string::npos);
  done = false;
  // After closing, the earlier listener has to be in place again, not lost with the form's own.
  Ssh().OnDone(nullptr, {}, 0);
  EXPECT_TRUE(done);
  // The listener refers to the local done and must not outlive this test.
  Ssh().OnDone = nullptr;
}

TEST_F(SshDialogs, AResultFetchThatCannotStartFailsInRedAndUpdateFromFileAnnouncesTheRoad) {
  TSSHUpdateForm* firmware = ShowFirmwareForm();
  // Without a user the fetch cannot start, so the red line is there as soon as the click returns
  // and no waiting is needed.
  Ssh().SetUser("");
  Control<QPushButton>(firmware, "Button_GetResult")->click();
  EXPECT_EQ(Look(*firmware, ": Failed getting result!"), std::pair(true, QColor(Qt::red)));

  std::string caption;
  auto previous = Ssh().Firmware().OnUpgradeStart;
  // Takes the place of the usual handler and only records the caption, which shows whether an
  // upgrade was announced.
  Ssh().Firmware().OnUpgradeStart = [&](TXDevUpgrade* job) { caption = job->Caption; };
  // An empty name stands for a cancelled file choice, after which nothing may be announced.
  firmware->SetFileChooser([](QWidget*) { return QString(); });
  Control<QPushButton>(firmware, "Button_UpdateFromFile")->click();
  EXPECT_EQ(caption, "");
  const std::string file = PathOf("fw 5.0.1.7z");
  firmware->SetFileChooser([&](QWidget*) { return QString::fromStdString(file); });
  Control<QPushButton>(firmware, "Button_UpdateFromFile")->click();
  // The caption is the bare file name, while ArchiveFile() keeps the whole path.
  EXPECT_EQ(caption, "fw 5.0.1.7z");
  EXPECT_EQ(Ssh().Firmware().ArchiveFile(), file);
  Ssh().Firmware().Stop();
  Ssh().Firmware().OnUpgradeStart = previous;
}

TEST_F(SshDialogs, SessionsAreTheFileNamesOfPuttysSessionFolder) {
  const char* old = std::getenv("PUTTYDIR");
  const std::string saved = old != nullptr ? old : "";
  // Puts the variable back in its destructor, whichever way the test is left. The flag is kept
  // apart from the value because an unset variable and an empty one are not the same.
  struct TRestore {
    bool had;
    std::string value;
    ~TRestore() {
      if (had) {
        ::setenv("PUTTYDIR", value.c_str(), 1);
      } else {
        ::unsetenv("PUTTYDIR");
      }
    }
  } restore{old != nullptr, saved};
  ::setenv("PUTTYDIR", (Dir / "none").c_str(), 1);
  EXPECT_TRUE(ListSessions().empty());
  // A directory among the session files, which must not be listed as a session.
  fs::create_directories(Dir / "sessions" / "folder");
  for (const char* name : {"my%20device%20two", "Default%20Settings", "b"}) {
    std::ofstream(Dir / "sessions" / name) << "Protocol=ssh\n";
  }
  ::setenv("PUTTYDIR", Dir.c_str(), 1);
  // The names come back with %20 turned into a space, sorted by character code, so the capital D
  // stands before the small b.
  EXPECT_EQ(ListSessions(), (std::vector<std::string>{"Default Settings", "b", "my device two"}));
}

// ---------------------------------------------------------------------------------------------
// Against the device on loopback

class SshDialogsOnDevice : public SshDialogs {
 protected:
  void SetUp() override {
    SshDialogs::SetUp();
    test::StartDeviceAsRoot(Device, true);
    if (Device == nullptr) return;
    FPlink = AppSettings().PlinkPath;
    FPscp = AppSettings().PscpPath;
    FPutty = AppSettings().PuttyPath;
    AppSettings().PlinkPath = test::TSshDevice::ToolPath("plink");
    AppSettings().PscpPath = test::TSshDevice::ToolPath("pscp");
    AppSettings().PuttyPath = Device->MakeSettings()->PuttyPath;
    Ssh().SetUser("root");
    Ssh().SetHost(Device->Host());
    Ssh().SetPassword(std::string(test::TSshDevice::cPassword));
  }
  void TearDown() override {
    // The base class goes first: it cancels the session's transfers while the device is still
    // there, and the device is released last.
    SshDialogs::TearDown();
    AppSettings().PlinkPath = FPlink;
    AppSettings().PscpPath = FPscp;
    AppSettings().PuttyPath = FPutty;
    Device.reset();
  }

  // Stays null when the device did not start, which SetUp checks before using it.
  std::unique_ptr<test::TSshDevice> Device;

 private:
  std::string FPlink;
  std::string FPscp;
  std::string FPutty;
};

TEST_F(SshDialogsOnDevice, ConfirmedResetTouchesItsFlagAndThePasswordStaysOutOfTheLog) {
  Settings->show();
  TModalAnswer answer;
  answer.Arm(QMessageBox::Ok);
  Control<QPushButton>(Settings, "Button_R2")->click();
  ASSERT_TRUE(answer.Seen);
  ASSERT_TRUE(Pump([&] { return Device->DeviceFileExists("/var/local/sorvo/reset_2"); }));
  // The flag file can appear before the command has ended, so the log is read only once the slot
  // has stopped running.
  ASSERT_TRUE(Pump([] { return !Ssh().VerifySlot().IsRunning(); }));
  // The second button must leave the first reset's flag alone.
  EXPECT_FALSE(Device->DeviceFileExists("/var/local/sorvo/reset_1"));
  const std::string log = SettingsLog();
  EXPECT_NE(log.find(": Reset + Clear Buffers"), std::string::npos);
  // Shows that the command itself was logged, which gives the password check below something to
  // search.
  EXPECT_NE(log.find("plink"), std::string::npos);
  EXPECT_EQ(log.find(test::TSshDevice::cPassword), std::string::npos);
}

TEST_F(SshDialogsOnDevice, GetResultShowsTheResultFilesOrItsFailure) {
  TSSHUpdateForm* firmware = ShowFirmwareForm();
  QTextDocument& document = *firmware->Log()->document();
  // Searches the whole log, so a text that is already there ends the wait at once. Each wait below
  // therefore names a text that is new at that point.
  auto waitFor = [&](const char* Text) {
    return Pump([&] { return document.toPlainText().contains(QString::fromLatin1(Text)); });
  };
  auto look = [&](const char* Text) { return Look(*firmware, Text); };
  // File names are written in the form's ordinary text colour, which depends on the palette and so
  // is asked for rather than fixed.
  const QColor text = firmware->palette().color(QPalette::WindowText);

  // A console run of another kind that fails: the test's "exit 77".
  Settings->show();
  // The test is started in the settings dialog, yet its failure must show in the firmware log,
  // which listens to the same session while shown.
  Control<QPushButton>(Settings, "Button_Test")->click();
  ASSERT_TRUE(waitFor("Failed!")) << document.toPlainText().toStdString();
  EXPECT_EQ(look(": Failed!"), std::pair(true, QColor(Qt::red)));

  Control<QPushButton>(firmware, "Button_GetResult")->click();
  ASSERT_TRUE(waitFor("Failed getting result!"));
  EXPECT_EQ(look(": Failed getting result!"), std::pair(true, QColor(Qt::red)));

  Device->WriteDeviceFile("/root/kxupd_done/res.txt", "updated\nversion 5.0.1\n");
  Device->WriteDeviceFile("/root/kxupd_done/err.txt", "one warning\n");
  Control<QPushButton>(firmware, "Button_GetResult")->click();
  // This is the last line of the second file, so once it is there the lines before it are too.
  ASSERT_TRUE(waitFor(": one warning"));
  EXPECT_EQ(look(": res.txt"), std::pair(true, text));
  EXPECT_EQ(look(": updated"), std::pair(false, QColor(Qt::darkGreen)));
  EXPECT_EQ(look(": version 5.0.1"), std::pair(false, QColor(Qt::darkGreen)));
  EXPECT_EQ(look(": err.txt"), std::pair(true, text));
  EXPECT_EQ(look(": one warning"), std::pair(false, QColor(Qt::red)));
  const QString all = document.toPlainText();
  // Each file's name comes before its content, and the result file before the error file. The last
  // occurrence is compared, so earlier output cannot disturb the order.
  EXPECT_LT(all.lastIndexOf(": res.txt"), all.lastIndexOf(": updated"));
  EXPECT_LT(all.lastIndexOf(": version 5.0.1"), all.lastIndexOf(": err.txt"));
  EXPECT_FALSE(all.contains(QString::fromLatin1(
      test::TSshDevice::cPassword.data(), static_cast<int>(test::TSshDevice::cPassword.size()))));
  EXPECT_EQ(SettingsLog().find(test::TSshDevice::cPassword), std::string::npos);
}

TEST_F(SshDialogsOnDevice, ChangePasswordRunsTheTerminalOnPasswdWithoutAShellOrThePassword) {
  Settings->show();
  Control<QPushButton>(Settings, "Button_ChangePassword")->click();
  // Six lines, each ended: a file read while the stand-in writes it may end in half a line.
  std::vector<std::string> arguments;
  // The list is built anew on each try, because an earlier try may have read only part of the
  // file.
  ASSERT_TRUE(Pump([&] {
    std::ifstream in(Device->PuttyArgumentsFile());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    arguments.clear();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    return arguments.size() >= 6 && text.ends_with('\n');
  }));
  // Arguments 1 and 4 are file names that follow -pwfile and -m, so they are not compared with
  // fixed texts. The file named by argument 4 is opened below, and its first line must be the
  // passwd command.
  ASSERT_EQ(arguments.size(), 6u);
  EXPECT_EQ(arguments[0], "-pwfile");
  EXPECT_EQ(arguments[2], "-t");
  EXPECT_EQ(arguments[3], "-m");
  EXPECT_EQ(arguments[5], "root@127.0.0.1");
  std::ifstream command(arguments[4]);
  std::string line;
  std::getline(command, line);
  EXPECT_EQ(line, TPuttySSHCom::cPasswdCommand);
  // The password may travel only in the file behind -pwfile, since a program's arguments can be
  // seen in the system's process list.
  for (const std::string& argument : arguments) {
    EXPECT_EQ(argument.find(test::TSshDevice::cPassword), std::string::npos);
  }
  Ssh().TerminalSlot().Abandon();
}

}  // namespace
}  // namespace qor
