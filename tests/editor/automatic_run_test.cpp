// The automatic SSH run inside the editor: what it does when nobody may be asked and when an
// exception breaks it. The run against a device is tested on the program itself (tests/app).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QObject>
#include <QTimer>
#include <QToolBar>

#include <stdexcept>
#include <string>
#include <vector>

#include "editor/dialogs/status_bar.h"
#include "editor/entry/command_line_ui.h"
#include "editor/form/editor_form.h"
#include "editor/grids/grid.h"
#include "editor/roads/automatic_run.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
#include "foundation/command_line.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "model/setup_data.h"
#include "quiet_session.h"
#include "roads_alone.h"
#include "stand_in_document.h"

namespace qor {
namespace {

class AutomaticRunEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyMainform_kxd();
    OpenEditorForProductCode("KXH");
    ASSERT_TRUE(Mainform_kxdExists());
    Editor = GetMainform_kxd();
  }
  void TearDown() override {
    SetUnattended(false);
    auto& cli = *AppSettings().CLIparams;
    cli.read_ssh = false;
    cli.write_ssh = false;
    Editor->Session().AutomaticRun().SSHTestRWTimer.stop();
    Editor->hide();
    DestroyMainform_kxd();
  }

  TMainform_kxd* Editor = nullptr;
};

TEST_F(AutomaticRunEditor, QuestionsAreDeclinedWithoutABox) {
  SetUnattended(true);
  Editor->Session().GetSetupData()->SetModified(true);
  // A box would wait here for ever: the Qt services are installed.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Editor->Session().FileRoad().AskSaveBeforeRead(), mb::IDNO);
  // Only a read that replaces the edits gives them up.
  EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());
  EXPECT_EQ(
      Editor->Session().MessageBox("There are errors in configuration.", "Errors in configuration",
                                   mb::MB_ICONWARNING | mb::MB_OKCANCEL),
      mb::IDCANCEL);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Errors in configuration: There are errors in configuration.\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Whatever the exception broke, the run sends nothing more and ends with 2, not 0.
TEST_F(AutomaticRunEditor, AnExceptionEndsTheRunWithTwo) {
  AppSettings().CLIparams->write_ssh = true;
  Editor->Session().AutomaticRun().StartAutomaticRun(true);
  ASSERT_TRUE(Editor->Session().AutomaticRun().AutomaticRunActive());
  QObject receiver;
  QMetaObject::invokeMethod(
      &receiver, [] { throw std::runtime_error("boom"); }, Qt::QueuedConnection);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(10000);
  testing::internal::CaptureStderr();
  const int code = QApplication::exec();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 2);
  EXPECT_NE(errors.find("Automatic SSH run failed: boom"), std::string::npos) << errors;
  EXPECT_FALSE(Editor->Session().AutomaticRun().AutomaticRunActive());
  EXPECT_FALSE(Editor->isVisible());
}

// The road alone, on a stand-in document: a write whose configuration did not load fails at
// once, sends nothing, saves nothing, and its next tick ends the run with 2.
TEST(AutomaticRunRoad, AWriteOfAnUnloadedConfigurationFailsWithoutSending) {
  test::TStandInDocument document;
  test::TQuietSession session;
  int closed = 0;
  session.OnCloseEditor = [&closed] { ++closed; };
  QMainWindow window;
  QToolBar* bar = new QToolBar(&window);
  TEditorView view;
  view.Window = &window;
  view.ToolBar_Main = bar;
  for (QAction*& separator : view.ToolButton_sep) separator = bar->addSeparator();
  view.StatusBar1 = new TCustStatsBar(&window);
  view.Panel_Info = new QWidget(&window);
  for (TQorGrid** grid : {&view.portConf, &view.deviceConf, &view.objectConf, &view.formulaConf})
    *grid = new TQorGrid(&window);
  test::TRoadsAlone roads(document, session, view);
  TAutomaticRunRoad run(document, session, *roads.Status, roads.Check, *roads.File, *roads.Ssh);
  auto& cli = *AppSettings().CLIparams;
  cli.write_ssh = true;
  cli.setup_file = "missing.kxd";
  testing::internal::CaptureStderr();
  run.StartAutomaticRun(false);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("The configuration to write was not loaded: missing.kxd"),
            std::string::npos)
      << errors;
  EXPECT_EQ(document.Logged,
            std::vector<std::string>{"ERROR: The configuration to write was not loaded: "
                                     "missing.kxd"});
  EXPECT_TRUE(run.SSHTestRWTimer.isActive());
  // The tick ends the application's loop: run it, so that no nested loop sees that end.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(10000);
  EXPECT_EQ(QApplication::exec(), 2);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(document.FileName, "");
  EXPECT_FALSE(run.SSHTestRWTimer.isActive());
  EXPECT_FALSE(run.AutomaticRunActive());
  cli.write_ssh = false;
  cli.setup_file.clear();
  SetUnattended(false);
}

}  // namespace
}  // namespace qor
