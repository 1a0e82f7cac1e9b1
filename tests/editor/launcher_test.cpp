/*
 * Works the launcher window as its user does, through its menus, the order code box, dropped
 * files, closing and the command line, and in the last part through its SSH buttons against a
 * device on loopback. Most tests follow an action from the launcher into the editor, a second
 * window that exists once for the program. GetMainform_kxd makes that window if there is none, so
 * a test that expects no editor asks Mainform_kxdExists first. A modal box holds up the call that
 * opens it, so its answer is armed before the action. Command line values and SSH state outlive a
 * test and are put back.
 */
#include "editor/entry/launcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include <unistd.h>

#include "../comm/ssh_fixture.h"
#include "comm/ssh_session.h"
#include "editor/dialogs/progress_frames.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/dialogs/status_bar.h"
#include "editor/entry/command_line_ui.h"
#include "editor/form/editor_form.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/interposers.h"
#include "editor/roads/file_road.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "formats/archive.h"
#include "formats/loader_saver.h"
#include "foundation/command_line.h"
#include "foundation/folders.h"
#include "foundation/host_key_questions.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "frames_access.h"
#include "menu_walk.h"
#include "modal_answer.h"
#include "scoped_registration.h"
#include "test_access.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Gives each test a new launcher, no editor and a folder of its own. Tests that switch SSH on do
// so after SetUp, so the launcher itself is made with it off.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyMainform_kxd();
    DestroyForm2_main();
    Dir = fs::temp_directory_path() /
          ("qor-launcher-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    // The status timer follows UseSSH: no keep-alive runs against whatever host is set.
    SavedUseSSH = AppSettings().Communication.UseSSH;
    AppSettings().Communication.UseSSH = false;
    Launcher = GetForm2_main();
  }
  void TearDown() override {
    // As the program ends: the windows are closed before they are freed.
    if (Mainform_kxdExists()) GetMainform_kxd()->hide();
    DestroyMainform_kxd();
    DestroyForm2_main();
    AppSettings().Communication.UseSSH = SavedUseSSH;
    fs::remove_all(Dir);
  }

  // A configuration file of the product, as the core writes it.
  std::string WriteConfiguration(const std::string& Name, const std::string& Product) {
    TKXSetupDataFile doc;
    // The code is set before Clear and outlasts it: the files written here are read back with this
    // product.
    doc.GetProductSettings().SetProductCode(Product);
    doc.Clear();
    int kind = 0;
    const std::string file = (Dir / Name).string();
    // The kind passed in is 0 for each file, so for one product it is the ending of the name that
    // decides between text, as in first.csv, and an image, as in kxh.bin.
    EXPECT_TRUE(doc.Loader().SaveToFile(file, kind)) << file;
    return file;
  }
  std::string WriteText(const std::string& Name, const std::string& Text) {
    const std::string file = (Dir / Name).string();
    std::ofstream(file, std::ios::binary) << Text;
    return file;
  }
  void Drop(const std::vector<std::string>& Files) {
    // Both events point to this object without owning it. It may live on the stack because
    // sendEvent runs the handlers before it returns.
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& file : Files)
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
    mime.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Qt hands a drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sent first although it is built second: the launcher has to accept the drag before the drop.
    // When Drop returns, the file has been opened or refused.
    QApplication::sendEvent(Launcher, &enter);
    QApplication::sendEvent(Launcher, &event);
  }

  fs::path Dir;
  bool SavedUseSSH = true;
  TForm2_main* Launcher = nullptr;
};

// A launcher made as a window test finds the settings that the test main left: its SSH status
// and its IEC link connect to no device beyond loopback, whatever the user's settings file says.
TEST(LauncherStart, AWindowTestsLauncherReachesNoDeviceBeyondLoopback) {
  // This test uses no fixture, since LauncherTest would switch SSH off itself and hide what the
  // test main has left in the settings.
  DestroyMainform_kxd();
  DestroyForm2_main();
  TForm2_main* launcher = GetForm2_main();
  launcher->show();
  launcher->FormShow();
  launcher->Timer3Timer();
  // A connection switched on shows at once: the state leaves 0 and the keep-alive is marked
  // running when its plink is scheduled, before its start delay.
  TSSHCom& ssh = TSSHCom::Instance();
  EXPECT_EQ(ssh.GetHost(), "127.0.0.1");
  EXPECT_EQ(ssh.State, 0);
  EXPECT_EQ(ssh.Keepalive().Running, 0);
  EXPECT_EQ(TLauncherTestAccess::Label_SSH_Info(launcher)->text(), "Connection disabled");
  EXPECT_FALSE(launcher->IecThreadSlots[1].Running);
  // The SSH object is shared by the whole program and outlives the launcher, so it is switched off
  // for the tests that follow.
  ssh.SetEnabled(false);
  DestroyForm2_main();
}

TEST_F(LauncherTest, StartShowsOnlyTheLauncherAtItsStartState) {
  Launcher->show();
  Launcher->FormShow();
  EXPECT_FALSE(Mainform_kxdExists());
  // Looks at all windows of the application rather than at the known ones, so that a stray box or
  // a second form would be found as well.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) {
      EXPECT_EQ(window, Launcher) << window->objectName().toStdString();
    }
  }
  // Equal smallest and largest sizes mean that the window cannot be resized.
  EXPECT_EQ(Launcher->minimumSize(), Launcher->maximumSize());
  EXPECT_TRUE(Launcher->CreationFinished());
  // The program entry enables it; the form does not.
  EXPECT_FALSE(Launcher->Timer1->isActive());
  // Its ticks count time-outs, which must not end early.
  EXPECT_EQ(Launcher->Timer1->timerType(), Qt::PreciseTimer);
  EXPECT_EQ(TLauncherTestAccess::GroupBox_Status(Launcher)->title(),
            "Communication Settings and Status");
  EXPECT_EQ(TLauncherTestAccess::Edit_PC(Launcher)->text(), "KXP-C1-D");
  EXPECT_EQ(TLauncherTestAccess::Button_OpenPC(Launcher)->text(), "New");
  EXPECT_EQ(TLauncherTestAccess::SpeedButton_IEC_Settings(Launcher)->text(), "Com.");
  EXPECT_EQ(TLauncherTestAccess::SpeedButton_SSH_Settings(Launcher)->text(), "SSH");
  EXPECT_FALSE(TLauncherTestAccess::SpeedButton_SSH_Read(Launcher)->isEnabled());
  EXPECT_TRUE(TLauncherTestAccess::SpeedButton_SSH_Dialog(Launcher)->isHidden());
  EXPECT_EQ(Launcher->IecState, 0);
  EXPECT_FALSE(Launcher->HelpContents1->isEnabled());
}

TEST_F(LauncherTest, MenusCarryTheirTextsHintsAndOneAccessKeyEach) {
  struct Case {
    QAction* Action;
    QString Text;
    QString ToolTip;
    QString StatusTip;
  };
  const Case cases[] = {
      {Launcher->Communication1, "&Communication Setup", "Open Communication settings window",
       "Open Communication settings window"},
      {Launcher->Action1, "O&pen Configuration", "", ""},
      {Launcher->KXD1, "KX&D / QJ", "Opens KXD Configuration Window",
       "Opens KXD Configuration Window"},
      {Launcher->QJL, "QJ&N", "Opens QJN Configuration Window", "Opens QJN Configuration Window"},
      {Launcher->HelpContents1, "&Contents", "Help Contents", "Help Contents"},
      {Launcher->About1, "&About...", "About", "Shows information about this program"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Action->text(), c.Text);
    // Qt derives a tool tip from the action's text when none is set, so an action without its own
    // does not return an empty one. The status tip has no such fallback and is compared in each
    // case.
    if (!c.ToolTip.isEmpty()) {
      EXPECT_EQ(c.Action->toolTip(), c.ToolTip) << c.Text.toStdString();
    }
    EXPECT_EQ(c.Action->statusTip(), c.StatusTip) << c.Text.toStdString();
  }
  for (QMenu* menu :
       {TLauncherTestAccess::MenuDevice(Launcher), TLauncherTestAccess::MenuHelp(Launcher),
        TLauncherTestAccess::MenuRtuModules(Launcher)}) {
    std::set<QChar> keys;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      const QString text = action->text();
      const auto amp = text.indexOf('&');
      // An ASSERT and not an EXPECT, because the position is used as an index in the next line:
      // without an ampersand it would be -1.
      ASSERT_GE(amp, 0) << text.toStdString();
      // insert tells in its second value whether the letter was new. Upper case makes "&c" and
      // "&C" the same key, as they are for the user.
      EXPECT_TRUE(keys.insert(text.at(amp + 1).toUpper()).second) << text.toStdString();
    }
  }
}

// The status group's buttons take no keyboard focus: the Device menu gives each of their
// commands, shown and enabled with its button; File holds Exit, which Alt+F4 alone gave.
TEST_F(LauncherTest, EveryCommandIsInAMenuAndEveryItemHasItsOwnLetter) {
  test::ExpectEveryCommandInAMenu(*Launcher, "launcher");
  test::ExpectAccessLettersOfTheirOwn(*Launcher, "launcher");
  EXPECT_EQ(test::MenuBarItems(*Launcher).count(Launcher->Exit1), 1u);
  QToolButton* dialog = TLauncherTestAccess::SpeedButton_SSH_Dialog(Launcher);
  QToolButton* read = TLauncherTestAccess::SpeedButton_SSH_Read(Launcher);
  EXPECT_FALSE(Launcher->SshHostKey1->isVisible());
  EXPECT_FALSE(Launcher->SshRead1->isEnabled());
  // Only the two buttons are changed. Their menu items must have followed by the next checks, with
  // no event loop served in between.
  dialog->show();
  read->setEnabled(true);
  EXPECT_TRUE(Launcher->SshHostKey1->isVisible());
  EXPECT_TRUE(Launcher->SshRead1->isEnabled());
  // Checked a second time because the host key item has now joined the menu, and its letter could
  // clash with one that was free before.
  test::ExpectAccessLettersOfTheirOwn(*Launcher, "launcher, host key asked");
  dialog->hide();
  read->setEnabled(false);
  EXPECT_FALSE(Launcher->SshHostKey1->isVisible());
  EXPECT_FALSE(Launcher->SshRead1->isEnabled());
}

TEST_F(LauncherTest, AboutShowsTheAboutBoxModally) {
  Launcher->show();
  QString title;
  bool modal = false;
  // Queued before the trigger, since About1 does not come back until the box is closed. The box's
  // own event loop runs this function, which notes what it sees and closes the box.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      modal = box->isModal();
      box->accept();
    }
  });
  EXPECT_TRUE(Launcher->About1->isEnabled());
  Launcher->About1->trigger();
  EXPECT_EQ(title, "About");
  EXPECT_TRUE(modal);
  EXPECT_FALSE(Mainform_kxdExists());
}

TEST_F(LauncherTest, QjlOpensTheEditorForQjn) {
  Launcher->QJL->trigger();
  ASSERT_TRUE(Mainform_kxdExists());
  TMainform_kxd* editor = GetMainform_kxd();
  EXPECT_TRUE(editor->isVisible());
  // The expected code goes through the same settings class as the editor's, so the test compares
  // what the class makes of "QJN", not the letters themselves.
  TProductConfSettings qjn;
  qjn.SetProductCode("QJN");
  EXPECT_EQ(editor->Session().GetProductSettings().GetProductCode(), qjn.GetProductCode());
  EXPECT_EQ(editor->Session().GetProductSettings().ProductType, qjn.ProductType);
}

TEST_F(LauncherTest, OrderCodeIsNormalisedWhileTypingOrColouredInvalid) {
  struct Case {
    QString Before;
    int Caret;
    QString Typed;
    QString After;
    int CaretAfter;
    bool Valid;
  };
  // In the first case typing 1 at position 5 of "kxp-c-d" gives "kxp-c1-d", which becomes
  // "KXP-C1-D" with the caret after the 1, at 6. In the last, "acb" fits no product, so it keeps
  // its small letters and is only coloured.
  const Case cases[] = {
      {"kxp-c-d", 5, "1", "KXP-C1-D", 6, true},
      {"KXP-C1-", 7, "X", "KXP-C1-X", 8, false},
      {"kx", 2, "q", "KXQ", 3, true},
      {"ab", 1, "c", "acb", 2, false},
  };
  for (const auto& c : cases) {
    {
      // The signals are blocked for this setText alone. Otherwise the box would already rewrite
      // "kxp-c-d" before the character is typed. The block ends with the braces, so the insert
      // below is handled as usual.
      const QSignalBlocker block(TLauncherTestAccess::Edit_PC(Launcher));
      TLauncherTestAccess::Edit_PC(Launcher)->setText(c.Before);
    }
    // setText leaves the caret at the end of the text, so the position is set after it.
    TLauncherTestAccess::Edit_PC(Launcher)->setCursorPosition(c.Caret);
    TLauncherTestAccess::Edit_PC(Launcher)->insert(c.Typed);
    EXPECT_EQ(TLauncherTestAccess::Edit_PC(Launcher)->text(), c.After);
    EXPECT_EQ(TLauncherTestAccess::Edit_PC(Launcher)->cursorPosition(), c.CaretAfter)
        << c.After.toStdString();
    // The tag carries the verdict apart from the colour: 1 for a valid code, -1 for an invalid
    // one.
    EXPECT_EQ(GetTag(TLauncherTestAccess::Edit_PC(Launcher)), c.Valid ? 1 : -1)
        << c.After.toStdString();
    const QColor background =
        TLauncherTestAccess::Edit_PC(Launcher)->palette().color(QPalette::Base);
    if (c.Valid) {
      EXPECT_EQ(background, QApplication::palette().color(QPalette::Base));
    } else {
      EXPECT_EQ(background, QColor(255, 110, 74));
    }
  }
}

TEST_F(LauncherTest, NewHandsOnEvenAnInvalidCode) {
  TLauncherTestAccess::Edit_PC(Launcher)->setText("KXH");
  TLauncherTestAccess::Button_OpenPC(Launcher)->click();
  ASSERT_TRUE(Mainform_kxdExists());
  EXPECT_TRUE(GetMainform_kxd()->isVisible());
  EXPECT_EQ(GetMainform_kxd()->Session().GetProductSettings().GetProductCode(), "KXH");
}

TEST_F(LauncherTest, EnterInTheCodeBoxIsNewAndTheStatusBarShowsItsPanelsWhole) {
  TLauncherTestAccess::Edit_PC(Launcher)->setText("KXH-1112-R211-C0");
  // Sent straight to the box, so the test depends neither on the focus nor on a visible launcher.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(TLauncherTestAccess::Edit_PC(Launcher), &enter);
  ASSERT_TRUE(Mainform_kxdExists());
  TMainform_kxd* editor = GetMainform_kxd();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->Session().GetProductSettings().GetProductCode(), "KXH-1112-R211-C0");
  // At the first show the progress bar stands in its own panel, beside the version's.
  QApplication::processEvents();
  auto* bar = editor->findChild<TCustStatsBar*>(QStringLiteral("StatusBar1"));
  auto* progress = editor->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(progress, nullptr);
  // The progress bar's place is brought into the status bar's coordinates, as the panel rectangles
  // are given in those.
  const QRect shown(progress->mapTo(bar, QPoint(0, 0)), progress->size());
  EXPECT_TRUE(bar->PanelRect(2).contains(shown));
  EXPECT_FALSE(shown.intersects(bar->PanelRect(3)));
  EXPECT_TRUE(bar->PanelText(3).startsWith("qor: "));
}

TEST_F(LauncherTest, OfThreeDroppedFilesTheFirstOpens) {
  const std::string first = WriteConfiguration("first.csv", "KXH");
  const std::string second = WriteConfiguration("second.csv", "KXF");
  const std::string third = WriteText("third.csv", "nothing\r\n");
  std::string code;
  // Checks the file itself before the drop: if it did not name its product, a failure below would
  // say nothing about the launcher.
  ReadProductCodeFromFile(first, code);
  EXPECT_EQ(code.substr(0, 3), "KXH");
  // The second file is of another product and the third cannot be read, so opening either one
  // would show in the code or the file name below.
  Drop({first, second, third});
  ASSERT_TRUE(Mainform_kxdExists());
  TMainform_kxd* editor = GetMainform_kxd();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->Session().GetProductSettings().GetProductCode().substr(0, 3), "KXH");
  EXPECT_EQ(editor->Session().CurrentFileName(), first);
}

// The box of the editor's own refusal: the file, the reader's reason first and no more of the
// file than a line of it, then what to do; a warning, as a file not read is.
TEST_F(LauncherTest, DroppedFileOfUnknownProductGivesTheEditorsRefusalAndNoEditor) {
  struct Case {
    std::string Text;
    std::string Reason;
  };
  const Case cases[] = {
      {"nothing\r\n",
       "Not a configuration file (no valid header line), operation aborted: nothing"},
      // A reason that quotes the whole file shows its first line, cut.
      {"x\r\n" + std::string(5000, 'y'),
       "Unable to aquire decimal separator from conf file, operation aborted-1-x--x..."},
  };
  for (const Case& c : cases) {
    const std::string file = WriteText("unknown.csv", c.Text);
    // A new answer for each round, so that Seen cannot still be true from the box of the round
    // before.
    test::TModalAnswer answer;
    answer.Arm(QMessageBox::Ok);
    Drop({file});
    EXPECT_TRUE(answer.Seen);
    EXPECT_EQ(answer.Caption, "Not configuration file?");
    EXPECT_EQ(answer.Icon, QMessageBox::Warning);
    EXPECT_EQ(answer.Text.toStdString(),
              "File not read.\n" + file + "\n" + c.Reason +
                  "\nProduct code not found in file, please use menu to choose correct device.");
    // The order of the two questions matters: asking for the window first would make the editor
    // whose absence is checked. An editor that exists but is hidden is allowed.
    EXPECT_FALSE(Mainform_kxdExists() && GetMainform_kxd()->isVisible());
  }
}

TEST_F(LauncherTest, OpenConfigurationLendsTheLauncherFilterOnlyWhileTheEditorIsVisible) {
  // The dialog is cancelled: the road ends without a file.
  auto cancelDialog = [] {
    // The dialog runs its own event loop inside the trigger, so the closing is queued before it.
    // It finds the dialog as the active modal window.
    QTimer::singleShot(0, [] {
      if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
  };
  // This makes the editor but does not show it, which is the first of the two situations: the road
  // then ends with the launcher's filter in place of the editor's own.
  TMainform_kxd* editor = GetMainform_kxd();
  editor->Session().FileRoad().SetOpenDialogFilter("Own (*.own)|*.own");
  cancelDialog();
  Launcher->Action1->trigger();
  EXPECT_EQ(editor->Session().FileRoad().GetOpenDialogFilter(), BuildFileFilter(30));

  Launcher->KXH->trigger();
  ASSERT_TRUE(editor->isVisible());
  // Set anew because the first round has replaced it. With the editor visible the same menu item
  // must leave it as it is.
  editor->Session().FileRoad().SetOpenDialogFilter("Own (*.own)|*.own");
  cancelDialog();
  Launcher->Action1->trigger();
  EXPECT_EQ(editor->Session().FileRoad().GetOpenDialogFilter(), "Own (*.own)|*.own");
}

TEST_F(LauncherTest, ClosingAsksTheEditorFirstAndCancelKeepsTheProgram) {
  Launcher->show();
  Launcher->KXH->trigger();
  TMainform_kxd* editor = GetMainform_kxd();
  ASSERT_TRUE(editor->isVisible());
  // The mark alone brings up the question; no real change to the configuration is needed.
  editor->Session().GetSetupData()->SetModified(true);

  test::TModalAnswer cancel;
  cancel.Arm(QMessageBox::Cancel);
  // close returns false when the window refuses its close event. Cancel in the editor's box must
  // reach the launcher this way, or the program would end with the changes lost.
  EXPECT_FALSE(Launcher->close());
  EXPECT_TRUE(cancel.Seen);
  EXPECT_EQ(cancel.Text, "Configuration has been changed. Do you want to save changes?");
  EXPECT_TRUE(Launcher->isVisible());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->Session().GetSetupData()->IsModified());

  // Each close asks anew, so the second one needs an answer of its own. No throws the changes away
  // and lets both windows go.
  test::TModalAnswer discard;
  discard.Arm(QMessageBox::No);
  EXPECT_TRUE(Launcher->close());
  EXPECT_TRUE(discard.Seen);
  EXPECT_FALSE(Launcher->isVisible());
  EXPECT_FALSE(editor->isVisible());
}

TEST_F(LauncherTest, SshReadDoesNothingWhenTheEditorKeepsItsChanges) {
  Launcher->KXH->trigger();
  TMainform_kxd* editor = GetMainform_kxd();
  editor->Session().GetSetupData()->SetModified(true);
  // A text that no read would write. If it is still there at the end, the read never got as far as
  // its progress frame.
  TProgressFramesTestAccess::Label_Info(*editor->Session().SshRoad().ProgressFrame())
      ->setText(QStringLiteral("()"));
  TSSHCom& ssh = TSSHCom::Instance();
  // Stands in for a device that has answered its query, so that the only thing left to stop the
  // read is the unsaved change.
  ssh.Query().Info().LoadFromLines({"order_code=KXP-C1-D", "QueryDone=1"});
  test::TModalAnswer cancel;
  cancel.Arm(QMessageBox::Cancel);
  // The handler is called directly, because the button is disabled as long as there is no
  // connection.
  Launcher->SpeedButton_SSH_ReadClick();
  // Cleared before the checks: the query's answer belongs to the shared SSH object and would
  // otherwise meet the next test.
  ssh.Query().Info().LoadFromLines({});
  EXPECT_TRUE(cancel.Seen);
  EXPECT_EQ(editor->Session().GetProductSettings().GetProductCode(), "KXH");
  EXPECT_TRUE(editor->Session().GetSetupData()->IsModified());
  EXPECT_EQ(
      TProgressFramesTestAccess::Label_Info(*editor->Session().SshRoad().ProgressFrame())->text(),
      "()");
  editor->Session().GetSetupData()->SetModified(false);
}

// What the command line names and cannot be had is said in a box, and the status bar of an
// editor that opened anyway says it too, not that the start went well; what can be had opens.
TEST_F(LauncherTest, CommandLineNamesWhatItCannotOpenAndOpensTheRest) {
  const std::string file = WriteConfiguration("start.csv", "KXF");
  const std::string missing = (Dir / "missing.csv").string();
  // Images the program wrote: the KXD's names no product (its kind leaves out the XML part).
  std::string kxd, kxh;
  {
    // Saving an image brings up a box while the text file above gave none, so an answer is armed
    // before each of the two saves. The braces end it before the rounds below use their own.
    test::TModalAnswer saved;  // the image's save says what it wrote
    saved.Arm(QMessageBox::Ok);
    kxd = WriteConfiguration("kxd.bin", "KXD");
    saved.Arm(QMessageBox::Ok);
    kxh = WriteConfiguration("kxh.bin", "KXH");
  }
  std::string code;
  TReadError why;
  ReadProductCodeFromFile(kxd, code, &why);
  EXPECT_EQ(code, "KXD") << why.Message;
  struct Case {
    const char* Name;
    std::string Form;
    std::string File;
    std::string Told;     // in the box; empty: no box
    std::string Product;  // of the editor that opened; empty: none
    std::string Current;  // its file
  };
  const Case cases[] = {
      {"a product code", "KXP-C1-D", "", "", "KXP-C1-D", ""},
      {"a file", "", file, "", "KXF", file},
      {"an unknown product code", "NOPE-1", "", "--setup-form NOPE-1: no product has this code", "",
       ""},
      {"an unknown product code and a file", "nothing", file,
       "--setup-form nothing: no product has this code", "KXF", file},
      {"a product code and a missing file", "KXP-C1-D", missing,
       "--setup-file " + missing + ": there is no such file", "KXP-C1-D", ""},
      {"a missing file", "", missing, "--setup-file " + missing + ": there is no such file", "",
       ""},
      {"a folder", "", Dir.string(), "--setup-file " + Dir.string() + ": this is no regular file",
       "", ""},
      {"a KXD image", "", kxd, "", "KXD", kxd},
      {"a KXH image", "", kxh, "", "KXH", kxh},
  };
  auto& cli = *AppSettings().CLIparams;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each round starts without an editor, so that the window found afterwards was opened by this
    // command line and not by the one before.
    DestroyMainform_kxd();
    cli.setup_form = c.Form;
    cli.setup_file = c.File;
    test::TModalAnswer box;
    if (!c.Told.empty()) box.Arm(QMessageBox::Ok);
    StartFromCommandLine(Launcher);
    // Put back before the first check, since a failing ASSERT leaves the test at once and would
    // pass these values on to later tests.
    cli.setup_form.clear();
    cli.setup_file.clear();
    EXPECT_EQ(box.Seen, !c.Told.empty());
    EXPECT_NE(box.Text.toStdString().find(c.Told), std::string::npos) << box.Text.toStdString();
    const bool opened = Mainform_kxdExists() && GetMainform_kxd()->isVisible();
    // Ends the test on a mismatch, as the lines below need the editor. Rounds that rightly open
    // none go on with the next case.
    ASSERT_EQ(opened, !c.Product.empty());
    if (!opened) continue;
    TMainform_kxd* editor = GetMainform_kxd();
    // Only the three letters of the product are compared, since the code read from a file may be
    // longer than the one it was made from.
    EXPECT_EQ(editor->Session().GetProductSettings().GetProductCode().substr(0, 3),
              c.Product.substr(0, 3));
    EXPECT_EQ(editor->Session().CurrentFileName(), c.Current);
    const std::string status = editor->Session().StatusRoad().StatusPanelText(1).toStdString();
    if (c.Told.empty()) {
      EXPECT_EQ(status.find("no such file"), std::string::npos) << status;
    } else {
      EXPECT_NE(status.find(c.Told), std::string::npos) << status;
    }
  }
}

// A damaged file given at the start leaves the editor with the product's new configuration, as
// the read says: a snapshot whose only configuration is an image that does not read changes
// nothing.
TEST_F(LauncherTest, ADamagedFileAtTheStartChangesNothing) {
  fs::create_directories(Dir / "tree" / "Qor");
  fs::create_directories(Dir / "tree" / "usr" / "local" / "etc" / "sorvo");
  // The snapshot names its product in this text file, so the editor can open for KXH-1112-R211-C0
  // although the image beside it cannot be read.
  std::ofstream(Dir / "tree" / "Qor" / "qor.conf.txt") << "SetupDevice=KXH-1112-R211-C0\n";
  std::ofstream(Dir / "tree" / "usr" / "local" / "etc" / "sorvo" / "kxSetup.bin")
      << "no image at all, and an odd number of bytes";
  std::string error;
  const std::string file = (Dir / "damaged.tar.xz").string();
  ASSERT_TRUE(PackFolderToTarXz((Dir / "tree").string() + "/", file, error)) << error;
  auto& cli = *AppSettings().CLIparams;
  cli.setup_file = file;
  StartFromCommandLine(Launcher);
  cli.setup_file.clear();
  ASSERT_TRUE(Mainform_kxdExists());
  TMainform_kxd* editor = GetMainform_kxd();
  EXPECT_EQ(editor->Session().GetProductSettings().GetProductCode(), "KXH-1112-R211-C0");
  // Parts are there although the image gave none: they come from the product's new configuration,
  // and the failed read has not emptied it.
  EXPECT_GT(editor->Session().GetSetupData()->GetPrtCount(), 0);
  EXPECT_FALSE(editor->Session().GetSetupData()->IsModified());
  EXPECT_FALSE(editor->windowTitle().endsWith("*")) << editor->windowTitle().toStdString();
  // The damaged snapshot does not become the editor's current file, so the editor stands as it
  // does after New.
  EXPECT_EQ(editor->Session().CurrentFileName(), "");
}

// An exception that escapes an event handler is logged by the editor; with --exit-on-error the
// application ends with exit code 1.
TEST_F(LauncherTest, ExceptionsReachTheEditorLogAndExitOnError) {
  // The editor has to exist first, as the message is looked for in its status.
  Launcher->KXH->trigger();
  TMainform_kxd* editor = GetMainform_kxd();
  QObject receiver;
  // Queued, so that the exception leaves an event handler and not this call. A direct call would
  // throw into the test itself.
  QMetaObject::invokeMethod(
      &receiver, [] { throw std::runtime_error("boom"); }, Qt::QueuedConnection);
  // Delivers the events of this receiver only, so nothing else that is waiting can run and change
  // the status message.
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(editor->Session().StatusRoad().StatusMessage(), "boom");
  EXPECT_TRUE(editor->isVisible());

  auto& cli = *AppSettings().CLIparams;
  cli.exit_on_error = true;
  // Waits in the queue until exec below runs the loop, so the exception has a running application
  // to end.
  QMetaObject::invokeMethod(
      &receiver, [] { throw std::runtime_error("fatal"); }, Qt::QueuedConnection);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // Should the exception not end the loop, this does after five seconds. The code 99 tells that
  // case from the expected 1, and the test fails instead of hanging.
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(5000);
  const int code = QApplication::exec();
  cli.exit_on_error = false;
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(editor->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Against the device on loopback

std::string ReadAll(const std::string& Name) {
  // A file that cannot be opened gives an empty string and no error, so a caller cannot tell it
  // from an empty file.
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Adds to LauncherTest a device on loopback and points the program's SSH tools, user and password
// at it.
class LauncherOnDevice : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    test::StartDeviceAsRoot(Device, false);
    if (Device == nullptr) return;
    TSSHCom& ssh = TSSHCom::Instance();
    // std::exchange puts the new path in place and returns the old one, so saving and setting are
    // one step.
    FPlink = std::exchange(AppSettings().PlinkPath, test::TSshDevice::ToolPath("plink"));
    FPscp = std::exchange(AppSettings().PscpPath, test::TSshDevice::ToolPath("pscp"));
    FUser = ssh.GetUser();
    FPassword = ssh.GetPassword();
    ssh.SetUser("root");
    ssh.SetPassword(std::string(test::TSshDevice::cPassword));
  }
  void TearDown() override {
    TSSHCom& ssh = TSSHCom::Instance();
    // The connection and the transfers are ended first, while the tools' paths and the device they
    // talk to are still there; the device goes last. State and the query's answer are cleared
    // because the SSH object outlives the test.
    ssh.SetEnabled(false);
    ssh.CancelTransfers();
    ssh.State = 0;
    ssh.Query().Info().LoadFromLines({});
    ssh.SetUser(FUser);
    ssh.SetPassword(FPassword);
    LauncherTest::TearDown();
    AppSettings().PlinkPath = FPlink;
    AppSettings().PscpPath = FPscp;
    Device.reset();
  }

  // Serves the Qt loop until Done holds; false after TimeoutMs.
  static bool Pump(const std::function<bool()>& Done, int TimeoutMs = 30000) {
    QElapsedTimer waited;
    waited.start();
    // Unlike a call of the handlers by hand, this serves the real timers too, so the launcher's
    // own ticks move the connection on. Done is asked before the time, and each pass works on
    // events for at most 50 ms.
    while (!Done()) {
      if (waited.elapsed() >= TimeoutMs) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
  }

  std::unique_ptr<test::TSshDevice> Device;

 private:
  std::string FPlink;
  std::string FPscp;
  std::string FUser;
  std::string FPassword;
};

TEST_F(LauncherOnDevice, TheHostKeyButtonAsksAndYesUpdatesTheCacheThenReadOpensTheDevice) {
  // The device's key was cached, and has changed since.
  Device->TrustHostKey();
  // The server comes back with another key, so the entry in the cache no longer matches and the
  // connection stops to ask.
  Device->StopServer();
  Device->StartServer(true);
  // The script's output is the device's answer to the query: its order_code is what the status
  // label and then the editor's product are compared with.
  Device->WriteDeviceFile("/usr/local/bin/sorvo/dynmotd_qor",
                          "#!/bin/sh\necho product_name=KXP\necho order_code=KXP-C1-D\n", true);
  const std::string cache = Device->Folder() + "/putty/sshhostkeys";
  const std::string cached = ReadAll(cache);
  // Declared before the registration that points to it, so it is destroyed after the registration
  // has been undone.
  TQtHostKeyQuestions questions;
  test::TScopedRegistration installed(SetHostKeyQuestions, &questions);
  TSSHCom& ssh = TSSHCom::Instance();
  // Emptied so that a fingerprint seen below can only come from this connection.
  ssh.Keepalive().Fingerprint.clear();
  Launcher->show();
  AppSettings().Communication.UseSSH = true;
  // The status timer switches the connection on.
  ASSERT_TRUE(Pump([&] {
    // Both parts are awaited, as the box below quotes the fingerprint and a label alone would not
    // prove that it has arrived.
    return TLauncherTestAccess::Label_SSH_Info(Launcher)->text() == "Update key in cache" &&
           !ssh.Keepalive().Fingerprint.empty();
  }));
  EXPECT_TRUE(TLauncherTestAccess::SpeedButton_SSH_Dialog(Launcher)->isVisible());
  EXPECT_EQ(ssh.Keepalive().PromptKind, 2);

  test::TModalAnswer box;
  box.Arm(QMessageBox::Yes);
  TLauncherTestAccess::SpeedButton_SSH_Dialog(Launcher)->click();
  EXPECT_TRUE(box.Seen);
  EXPECT_TRUE(box.Text.startsWith("WARNING - POTENTIAL SECURITY BREACH!"))
      << box.Text.toStdString();
  EXPECT_TRUE(box.Text.contains(QString::fromStdString(ssh.Keepalive().Fingerprint)));
  // Yes stores the new key and the connection goes on.
  ASSERT_TRUE(
      Pump([&] { return TLauncherTestAccess::SpeedButton_SSH_Read(Launcher)->isEnabled(); }));
  EXPECT_EQ(TLauncherTestAccess::Label_SSH_Info(Launcher)->text(), "Connected: KXP-C1-D");
  EXPECT_FALSE(TLauncherTestAccess::SpeedButton_SSH_Dialog(Launcher)->isVisible());
  // The button alone could be enabled without a stored key; the changed cache file shows that Yes
  // has written to it.
  EXPECT_NE(ReadAll(cache), cached);

  // Read: the editor for the device's product, reading its configuration.
  TLauncherTestAccess::SpeedButton_SSH_Read(Launcher)->click();
  ASSERT_TRUE(Mainform_kxdExists());
  TMainform_kxd* editor = GetMainform_kxd();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->Session().GetProductSettings().GetProductCode(), "KXP-C1-D");
  // The read made the progress frame.
  ASSERT_NE(editor->Session().SshRoad().Frame_ProgressInfo1, nullptr);
  // The read is only begun here and not awaited: CancelTransfers in TearDown ends whatever is
  // still running.
  EXPECT_TRUE(
      TProgressFramesTestAccess::Label_Info(*editor->Session().SshRoad().Frame_ProgressInfo1)
          ->text()
          .endsWith("Read tar.xz"));
}

}  // namespace
}  // namespace qor
