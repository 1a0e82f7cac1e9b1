#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include <QPlainTextEdit>
#include <QStandardPaths>

#include "../formats/format_fixtures.h"
#include "../model/iec61850_test_helpers.h"
#include "editor/dialogs/load_error.h"
#include "editor/dialogs/log_form.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/dialogs/status_bar.h"
#include "editor/form/editor_form.h"
#include "editor/grids/grid.h"
#include "editor/roads/check_road.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/external_editor_lock.h"
#include "editor/roads/file_road.h"
#include "editor/roads/grid_refresher.h"
#include "editor/roads/plc_road.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "editor/roads/tools_road.h"
#include "editor_fixture.h"
#include "formats/archive.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/progress.h"
#include "foundation/ui_services.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_interfaces.h"
#include "linuxconf/network_settings.h"
#include "model/formula_object.h"
#include "model/iec61850_list.h"
#include "model/port.h"
#include "model/save_history.h"
#include "quiet_session.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "stand_in_document.h"
#include "test_access.h"

namespace qor::test {
namespace {

mode_t ModeOf(const std::string& Name) {
  struct stat st {};
  if (::stat(Name.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(FileNames, ExtensionFollowsTheChosenKind) {
  struct Case {
    const char* Name;
    const char* Ext;
    const char* Expected;
  };
  // clang-format off
  const Case cases[] = {
      {"conf",          "csv",    "conf.csv"},
      {"conf.csv",      "csv",    "conf.csv"},
      {"conf.csv",      "tar.xz", "conf.csv.tar.xz"},
      {"a.tar.xz",      "csv",    "a.csv"},
      {"a.tar.xz",      "tar.xz", "a.tar.xz"},
      {"/d.x/conf",     "bin",    "/d.x/conf.bin"},
      {"conf.CSV",      "csv",    "conf.CSV.csv"},
      {"conf",          "",       "conf"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(FixFileExtension(c.Name, c.Ext), c.Expected) << c.Name << " " << c.Ext;
  }
}

TEST(FileNames, BackupNameCarriesTheTimeStamp) {
  std::tm time{};
  time.tm_year = 2015 - 1900;
  time.tm_mon = 5;
  time.tm_mday = 12;
  time.tm_hour = 14;
  time.tm_min = 30;
  time.tm_sec = 1;
  EXPECT_EQ(BackupFileName("/b", "/d/conf.csv", time), "/b/conf.csv-2015-0612-143001.csv");
  EXPECT_EQ(BackupFileName("/b/", "/d/a.tar.xz", time), "/b/a.tar.xz-2015-0612-143001.tar.xz");
  EXPECT_EQ(BackupFileName("/b/", "noext", time), "/b/noext-2015-0612-143001");
}

TEST(FileNames, EachFilterPairBecomesANameFilter) {
  EXPECT_EQ(FilterToNameFilters("Comma Separated Values (*.csv)|*.csv|Compressed "
                                "Setup(*.tar.xz)|*.tar.xz|All Files (*.*)|*"),
            (QStringList{"Comma Separated Values (*.csv)", "Compressed Setup(*.tar.xz)",
                         "All Files (*)"}));
  EXPECT_EQ(FilterToNameFilters("Update file|*.7z;*.zip"),
            (QStringList{"Update file (*.7z *.zip)"}));
}

TEST_F(EditorTest, SaveDialogNameGetsTheFilterExtension) {
  ShowFor("KXH");
  struct Case {
    const char* Typed;
    const char* Filter;
    const char* Written;
    int Kind;
  };
  // An extension of another kind the product saves chooses that kind; any other gets the
  // filter's.
  const Case cases[] = {
      {"conf", "Comma", "conf.csv", cFileKindCSV},
      {"kxh1.csv", "Compressed", "kxh1.csv", cFileKindCSV},
      {"kxh1.bin", "Comma", "kxh1.bin", cFileKindBIN},
      {"kxh1.tar.xz", "Binary", "kxh1.tar.xz", cFileKindTarXz},
      {"conf.txt", "Compressed", "conf.txt.tar.xz", cFileKindTarXz},
  };
  for (const Case& c : cases) {
    // Kind 0: the filter is the user's choice; the dialog opens in the current file's folder.
    Editor->Session().SetCurrentFile(PathOf("current"), 0);
    TFileDialogAnswer dialog;
    dialog.Arm(c.Typed, c.Filter);
    EXPECT_TRUE(Editor->Session().FileRoad().RunSaveDialog()) << c.Typed;
    EXPECT_EQ(dialog.Title, "Save Configuration As...");
    EXPECT_EQ(Editor->Session().CurrentFileName(), PathOf(c.Written));
    EXPECT_EQ(Editor->Session().CurrentFileKind(), c.Kind) << c.Typed;
    EXPECT_TRUE(Editor->Session().FileRoad().SaveFile()) << c.Typed;
    EXPECT_TRUE(fs::exists(PathOf(c.Written))) << c.Written;
  }
  // A typed extension of a kind the product does not save is said before the file gets the
  // filter's.
  {
    Editor->Session().SetCurrentFile(PathOf("current"), 0);
    TModalAnswer question;
    question.Arm(QMessageBox::Yes);
    TFileDialogAnswer dialog;
    dialog.Arm("t.xml", "Compressed");
    EXPECT_TRUE(Editor->Session().FileRoad().RunSaveDialog());
    EXPECT_TRUE(question.Seen);
    EXPECT_EQ(question.Text, "This product does not save .xml files.\nThe file is written as " +
                                 QString::fromStdString(PathOf("t.xml.tar.xz")) +
                                 " in the kind chosen below the name.\nDo you want to go on?");
    EXPECT_EQ(Editor->Session().CurrentFileName(), PathOf("t.xml.tar.xz"));
  }
  // A change of filter changes the extension and keeps the folder typed with the name.
  Editor->Session().FileRoad().SaveDialog1()->SetTypedName(
      QString::fromStdString(PathOf("other/x.csv")));
  for (const QString& filter : Editor->Session().FileRoad().SaveDialog1()->nameFilters()) {
    if (filter.startsWith("Compressed")) {
      Editor->Session().FileRoad().SaveDialog1()->selectNameFilter(filter);
      emit Editor->Session().FileRoad().SaveDialog1()->filterSelected(filter);
    }
  }
  EXPECT_EQ(Editor->Session().FileRoad().SaveDialog1()->TypedName().toStdString(),
            PathOf("other/x.tar.xz"));
  // The image's own name is offered, to be typed over.
  for (const QString& filter : Editor->Session().FileRoad().SaveDialog1()->nameFilters()) {
    if (filter.startsWith("Binary")) {
      Editor->Session().FileRoad().SaveDialog1()->selectNameFilter(filter);
      emit Editor->Session().FileRoad().SaveDialog1()->filterSelected(filter);
    }
  }
  auto* nameBox = Editor->Session().FileRoad().SaveDialog1()->findChild<QLineEdit*>(
      QStringLiteral("fileNameEdit"));
  ASSERT_NE(nameBox, nullptr);
  EXPECT_EQ(nameBox->text(), "kxSetup.bin");
  EXPECT_EQ(nameBox->selectedText(), "kxSetup.bin");
  // A name saved as CSV loses its ".tar.xz".
  Editor->Session().SetCurrentFile(PathOf("a.tar.xz"), cFileKindCSV);
  EXPECT_TRUE(Editor->Session().FileRoad().SaveFile());
  EXPECT_EQ(Editor->Session().CurrentFileName(), PathOf("a.csv"));
  EXPECT_TRUE(fs::exists(PathOf("a.csv")));
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(EditorTest, SaveDialogAsksBeforeReplacingAFile) {
  ShowFor("KXH");
  std::ofstream(PathOf("old.csv")) << "x";
  Editor->Session().SetCurrentFile(PathOf("current.csv"), cFileKindCSV);
  TModalAnswer question;
  question.Arm(QMessageBox::No);
  TFileDialogAnswer dialog;
  dialog.Arm("old", "Comma");
  // No keeps the dialog open; then it is cancelled. Its retries end with the test.
  QObject alive;
  std::function<void()> cancel = [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (question.Seen && d != nullptr) {
      d->reject();
    } else {
      QTimer::singleShot(5, &alive, cancel);
    }
  };
  QTimer::singleShot(5, &alive, cancel);
  EXPECT_FALSE(Editor->Session().FileRoad().RunSaveDialog());
  EXPECT_EQ(question.Text, QString::fromStdString(PathOf("old.csv")) +
                               " already exists.\nDo you want to replace it?");
  EXPECT_EQ(ReadAll(PathOf("old.csv")), "x");
}

TEST_F(EditorTest, SaveAsWritesTheFileTheUserNamed) {
  ShowFor("KXH");
  fs::create_directories(Dir / "start");
  fs::create_directories(Dir / "sub");
  fs::create_directories(Dir / "other");
  const QString start = QString::fromStdString(PathOf("start"));
  struct Case {
    QStringList Typed;  // each followed by Enter
    const char* Written;
  };
  // clang-format off
  const Case cases[] = {
      {{"bare"},                                           "start/bare.csv"},
      {{"../sub/relative"},                                "sub/relative.csv"},
      {{QString::fromStdString(PathOf("other/full"))},     "other/full.csv"},
      {{"../sub", "entered"},                              "sub/entered.csv"},
      {{QString::fromStdString(PathOf("sub")), "again"},   "sub/again.csv"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The dialog opens in the current file's folder.
    Editor->Session().SetCurrentFile(PathOf("start/current.csv"), cFileKindCSV);
    TFileDialogAnswer dialog;
    dialog.Arm(c.Typed, "Comma");
    Control<QAction>(Editor, "SaveAs1")->trigger();
    EXPECT_EQ(dialog.Folder, start) << c.Written;
    EXPECT_EQ(Editor->Session().CurrentFileName(), PathOf(c.Written));
    EXPECT_TRUE(fs::is_regular_file(PathOf(c.Written))) << c.Written;
  }
  // Nothing else was written: no file named after a folder, none in the wrong folder.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(Dir)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), Dir).string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"other/full.csv", "start/bare.csv", "sub/again.csv",
                                             "sub/entered.csv", "sub/relative.csv"}));

  // The question names the file that would be replaced, and only Yes replaces it.
  std::ofstream(PathOf("other/kept.csv")) << "x";
  std::ofstream(PathOf("other/replaced.csv")) << "x";
  for (const bool replace : {false, true}) {
    const std::string target = PathOf(replace ? "other/replaced.csv" : "other/kept.csv");
    Editor->Session().SetCurrentFile(PathOf("start/current.csv"), cFileKindCSV);
    TModalAnswer question;
    question.Arm(replace ? QMessageBox::Yes : QMessageBox::No);
    TFileDialogAnswer dialog;
    // After No the dialog stays open and the user cancels it.
    dialog.Arm(QStringList{QString::fromStdString(target.substr(0, target.size() - 4))}, "Comma");
    // Its retries end with this pass, whatever closed the dialog.
    QObject alive;
    std::function<void()> cancel = [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (question.Seen && d != nullptr) {
        d->reject();
      } else if (!question.Seen || QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(5, &alive, cancel);
      }
    };
    if (!replace) QTimer::singleShot(5, &alive, cancel);
    Control<QAction>(Editor, "SaveAs1")->trigger();
    EXPECT_EQ(question.Text.toStdString(), target + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(ReadAll(target) == "x", !replace) << target;
    EXPECT_EQ(Editor->Session().CurrentFileName(), replace ? target : PathOf("start/current.csv"));
    EXPECT_FALSE(fs::exists(PathOf("start/kept.csv")));
    EXPECT_FALSE(fs::exists(PathOf("start/replaced.csv")));
  }
}

TEST_F(EditorTest, FileDialogsStartInTheCurrentFilesFolderElseTheDocuments) {
  ShowFor("KXH");
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty() || !QFileInfo(documents).isDir()) documents = QDir::homePath();
  fs::create_directories(Dir / "start");
  struct Case {
    QAction* Action;
    const char* Title;
  };
  const Case cases[] = {
      {Control<QAction>(Editor, "Open1"), "Open KX Configuration File..."},
      {Control<QAction>(Editor, "SaveAs1"), "Save Configuration As..."},
      {Control<QAction>(Editor, "Export2"), "Export tables"},
      {Control<QAction>(Editor, "Import2"), "Import tables"},
  };
  TModalAnswer warning;  // the tables' warning, once a run
  warning.Arm(QMessageBox::Ok);
  for (const Case& c : cases) {
    for (const bool current : {true, false}) {
      Editor->Session().SetCurrentFile(current ? PathOf("start/current.csv") : std::string(), 0);
      TFileDialogAnswer dialog;
      dialog.Arm(QStringList());
      c.Action->trigger();
      EXPECT_EQ(dialog.Title, c.Title);
      const QString expected = current ? QString::fromStdString(PathOf("start")) : documents;
      EXPECT_EQ(QDir::cleanPath(dialog.Folder).toStdString(),
                QDir::cleanPath(expected).toStdString())
          << c.Title;
    }
  }
}

// Visible popups: a completion list left floating.
int VisiblePopups() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    n += w->isVisible() && w->windowType() == Qt::Popup;
  }
  return n;
}

TEST_F(EditorTest, TheOpenDialogStartsWithAnEmptyNameAndLeavesNoCompletionList) {
  ShowFor("KXH");
  fs::create_directories(Dir / "one");
  fs::create_directories(Dir / "two");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("one/alpha.csv"), kind));
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("two/beta.csv"), kind));
  struct Case {
    std::string Current;  // the current file: the dialog opens in its folder
    std::string Typed;    // a full path, accepted with its completion list open
  };
  const Case cases[] = {
      {PathOf("two/beta.csv"), PathOf("one/alpha.csv")},
      {PathOf("one/alpha.csv"), PathOf("two/beta.csv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    Editor->Session().SetCurrentFile(c.Current, cFileKindCSV);
    QString nameAtOpen = QStringLiteral("?");
    QPointer<QCompleter> completer;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      nameAtOpen = edit->text();
      completer = edit->completer();
      ASSERT_NE(completer, nullptr);
      // Typed with the box focused, as a user types.
      dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isActiveWindow(); }, 30000));
      edit->setFocus();
      edit->setText(QString::fromStdString(c.Typed));
      // The list as typing opened it: a window of its own.
      completer->popup()->show();
      ASSERT_EQ(VisiblePopups(), 1);
      // What Enter in the box does.
      static_cast<QDialog*>(dialog)->accept();
    });
    Control<QAction>(Editor, "Open1")->trigger();
    EXPECT_EQ(Editor->Session().CurrentFileName(), c.Typed);
    EXPECT_EQ(nameAtOpen, QString());
    // Closed with the dialog.
    EXPECT_EQ(VisiblePopups(), 0);
    // The folder model's late answer opens no list over the editor either: it goes again.
    ASSERT_FALSE(completer.isNull());
    completer->popup()->show();
    EXPECT_TRUE(QTest::qWaitFor([] { return VisiblePopups() == 0; }, 30000))
        << "a completion list stays open over the editor";
  }
}

// The device files of a snapshot, by their path in the archive.
std::map<std::string, std::string> SnapshotEtc(const std::string& Archive) {
  const std::string folder = Archive + ".d/";
  fs::create_directories(folder);
  TReadError error;
  EXPECT_TRUE(UnpackTarXz(Archive, folder, TArchiveLimits{}, error)) << error.Message;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder + "etc")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), folder).string()].assign(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>());
  }
  return files;
}

// New, saved as CSV and opened again in the window, writes the device New's own files: the
// firewall that lets SSH in among them.
TEST_F(EditorTest, ACsvOpenedAgainWritesTheDeviceTheFilesNewWrites) {
  ShowFor("KXP-C1-D");
  TFileRoad& road = Editor->Session().FileRoad();
  int kind = cFileKindTarXz;
  ASSERT_TRUE(road.WriteFileAs(PathOf("new.tar.xz"), kind));
  kind = cFileKindCSV;
  ASSERT_TRUE(road.WriteFileAs(PathOf("walk.csv"), kind));
  road.New1Click();
  ASSERT_TRUE(road.LoadFile(PathOf("walk.csv")));
  kind = cFileKindTarXz;
  ASSERT_TRUE(road.WriteFileAs(PathOf("walk.tar.xz"), kind));
  const std::map<std::string, std::string> made = SnapshotEtc(PathOf("new.tar.xz"));
  ASSERT_TRUE(made.contains("etc/init.d/S39iptables"));
  EXPECT_NE(made.at("etc/init.d/S39iptables").find("--dport 22"), std::string::npos);
  EXPECT_EQ(SnapshotEtc(PathOf("walk.tar.xz")), made);
}

TEST_F(EditorTest, ABinImageKeepsTheEthernetAddressSetInTheTcpIpSettings) {
  ShowFor("KXH-1112-R211-C0");
  TKXSetupData& setup = *GetCurrentSetupData();
  // What OK in the TCP/IP settings leaves: eth0's address, the general settings' copy of it.
  GetLinuxConf(setup)->Network().Ethernet.GetItem(0)->SetAddress("10.20.30.40/16");
  setup.GetGeneralConf().IpAddress = "10.20.30.40";
  ASSERT_EQ(setup.GetGeneralConf().EthernetPort, 2404);
  int kind = cFileKindBIN;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("walk.bin"), kind));
  Editor->Session().FileRoad().New1Click();
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(PathOf("walk.bin")));
  TKXSetupData& read = *GetCurrentSetupData();
  EXPECT_EQ(GetLinuxConf(read)->Network().Ethernet.GetItem(0)->Address, "10.20.30.40");
  EXPECT_EQ(GetLinuxConf(read)->Network().Ethernet.GetItem(0)->PrefixLength, 16);
  EXPECT_EQ(read.GetGeneralConf().EthernetPort, 2404);
}

TEST_F(EditorTest, AnExportLeavesTheConfigurationFileCurrent) {
  ShowFor("KXH");
  const std::string conf = PathOf("conf.csv");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(conf, kind));
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(conf));
  TKXSetupData& setup = *Editor->Session().GetSetupData();
  const int ports = setup.GetPrtCount();
  struct Case {
    const char* Filter;
    const char* Typed;
    const char* Written;
  };
  // The XML document too: Open reads it into no configuration, and Save would go on writing it.
  const Case cases[] = {{"SorvoK", "points", "points.csv"},
                        {"Signal Table", "signals", "signals.csv"},
                        {"All", "document.xml", "document.xml"}};
  for (const Case& c : cases) {
    setup.InsertPorts(nullptr, -1, 1);
    TFileDialogAnswer dialog;
    dialog.Arm(c.Typed, c.Filter);
    TModalAnswer written;
    written.Arm(QMessageBox::Ok);
    Control<QAction>(Editor, "SaveAs1")->trigger();
    EXPECT_EQ(written.Caption, "Export") << c.Typed;
    EXPECT_TRUE(fs::is_regular_file(PathOf(c.Written))) << c.Typed;
    EXPECT_EQ(Editor->Session().CurrentFileName(), conf) << c.Typed;
    EXPECT_EQ(Editor->Session().CurrentFileKind(), cFileKindCSV) << c.Typed;
    EXPECT_TRUE(Editor->windowTitle().contains(QString::fromStdString(conf))) << c.Typed;
    // The edits are in no configuration file yet.
    EXPECT_TRUE(setup.IsModified()) << c.Typed;
  }
  Control<QAction>(Editor, "Save1")->trigger();
  EXPECT_FALSE(setup.IsModified());
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(conf));
  EXPECT_EQ(Editor->Session().GetSetupData()->GetPrtCount(), ports + 3);

  // "Yes" at closing, answered with an export: the window stays, the edits unsaved.
  Editor->Session().SetCurrentFile({}, 0);
  Editor->Session().GetSetupData()->InsertPorts(nullptr, -1, 1);
  // The question, then the export's confirmation, each answered Yes.
  TRecordedQuestions boxes;
  boxes.Answer = mb::IDYES;
  TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
  TFileDialogAnswer dialog;
  dialog.Arm(QString::fromStdString(PathOf("late")), "Signal Table");
  EXPECT_FALSE(Editor->close());
  ASSERT_EQ(boxes.Asked.size(), 2u);
  EXPECT_EQ(boxes.Asked[1], "Signal table written:\r\n" + PathOf("late.csv"));
  EXPECT_TRUE(fs::is_regular_file(PathOf("late.csv")));
  EXPECT_EQ(Editor->Session().CurrentFileName(), "");
  EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());
}

TEST_F(EditorTest, SaveReplacesTheFileKeepingItsPermissions) {
  ShowFor("KXH");
  const std::string name = PathOf("conf.csv");
  std::ofstream(name) << "old";
  ::chmod(name.c_str(), 0640);
  Editor->Session().SetCurrentFile(name, cFileKindCSV);
  Editor->Session().GetSetupData()->SetModified(true);
  EXPECT_TRUE(Editor->Session().FileRoad().SaveFile());
  EXPECT_NE(ReadAll(name), "old");
  EXPECT_EQ(ModeOf(name), 0640u);
  EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified());
  EXPECT_EQ(TempFilesLeft(), 0);
  ASSERT_FALSE(Editor->Session().FileRoad().RecentFiles().empty());
  EXPECT_EQ(Editor->Session().FileRoad().RecentFiles().front(), name);
}

TEST_F(EditorTest, SaveThroughALinkReplacesItsTarget) {
  ShowFor("KXH");
  fs::create_directories(Dir / "real");
  const std::string target = PathOf("real/conf.csv");
  std::ofstream(target) << "old";
  fs::create_symlink(target, Dir / "link.csv");
  Editor->Session().SetCurrentFile(PathOf("link.csv"), cFileKindCSV);
  EXPECT_TRUE(Editor->Session().FileRoad().SaveFile());
  EXPECT_TRUE(fs::is_symlink(Dir / "link.csv"));
  EXPECT_NE(ReadAll(target), "old");
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(EditorTest, AFailedWriteLeavesTheOldFile) {
  ShowFor("KXH");
  struct Case {
    const char* Name;
    int Kind;
    std::function<void(const std::string&)> Spoil;
    const char* Logged;
    const char* Why;
  };
  const Case cases[] = {
      // Equal separators cannot be read back, so the CSV writer refuses.
      {"conf.csv", cFileKindCSV,
       [&](const std::string&) {
         TCSVFileFormat& csv = Editor->Session().GetLoaderSaver().CsvFormat();
         csv.SetFieldSeparator('.');
         csv.SetDecimalSeparator('.');
       },
       "The CSV file was not written.", "separator"},
      // A folder where the temporary file should go: the snapshot cannot be written, and the
      // folder must not take the file's place.
      {"conf.tar.xz", cFileKindTarXz,
       [](const std::string& Name) { fs::create_directory(Name + ".tmp"); },
       "The tar.xz snapshot was not written.", "The CSV text of the snapshot cannot be written"},
  };
  for (const Case& c : cases) {
    const std::string name = PathOf(c.Name);
    std::ofstream(name) << "good";
    c.Spoil(name);
    Editor->Session().SetCurrentFile(name, c.Kind);
    Editor->Session().GetSetupData()->SetModified(true);
    TModalAnswer box;
    box.Arm(QMessageBox::Ok);
    EXPECT_FALSE(Editor->Session().FileRoad().SaveFile()) << c.Name;
    EXPECT_EQ(box.Caption, "Configuration not saved") << c.Name;
    // The writer's reason follows, with the file chosen in place of the temporary one.
    const std::string text = box.Text.toStdString();
    EXPECT_TRUE(text.starts_with("File not saved! The file keeps its old contents\n" + name + "\n"))
        << text;
    EXPECT_NE(text.find(c.Why), std::string::npos) << text;
    EXPECT_EQ(text.find(".tmp"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_regular_file(name)) << c.Name;
    EXPECT_EQ(ReadAll(name), "good") << c.Name;
    EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified()) << c.Name;
    EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(0), "ERROR");
    EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), c.Logged);
    Editor->Session().StatusRoad().errorTimerTimer();
  }
  EXPECT_FALSE(fs::exists(PathOf("conf.csv.tmp")));
}

// What the log window gained since the mark was taken. The log is emptied then: it keeps its
// last lines only, so an offset into it moves once the tests before have filled it.
struct TLogMark {
  TLogMark() { TLogFormTestAccess::RichEdit1(*GetLogForm())->clear(); }
  QString Since() const { return TLogFormTestAccess::RichEdit1(*GetLogForm())->toPlainText(); }
};

TEST_F(EditorTest, ImageAndSnapshotRoadsLogOnlyRealFailures) {
  ShowFor("KXH");
  struct Case {
    const char* Name;
    int Kind;
    const char* Class;
  };
  const Case cases[] = {
      {"conf.bin", cFileKindBIN, "TBINFileFormat"},
      {"conf.tar.xz", cFileKindTarXz, "TTarXzFileFormat"},
  };
  for (const Case& c : cases) {
    const std::string name = PathOf(c.Name);
    Editor->Session().SetCurrentFile(name, c.Kind);
    Editor->Session().GetSetupData()->SetModified(true);
    TLogMark log;
    Control<QAction>(Editor, "Save1")->trigger();
    EXPECT_TRUE(fs::exists(name)) << c.Name;
    EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified()) << c.Name;
    EXPECT_TRUE(Editor->Session().FileRoad().LoadFile(name)) << c.Name;
    EXPECT_EQ(log.Since(), "") << c.Name;
    EXPECT_FALSE(Editor->Session().StatusRoad().StatusMessage().contains("failed")) << c.Name;
  }

  // A formula on a QJ object that the image leaves out stops it: that is a failure.
  ShowFor("KXD");
  TKXSetupData& setup = *Editor->Session().GetSetupData();
  setup.GetQJModuleObject(3, 0)->SetAddressUp(500);
  setup.InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("@500");
  TLogMark log;
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  int kind = cFileKindBIN;
  EXPECT_FALSE(Editor->Session().FileRoad().WriteFileAs(PathOf("bad.bin"), kind));
  EXPECT_EQ(box.Text, "Formula contains object adresses that don't exist.");
  EXPECT_TRUE(log.Since().contains("The BIN image was not written.")) << log.Since().toStdString();

  // A snapshot that holds no configuration is read in vain.
  fs::create_directories(Dir / "empty" / "Qor");
  std::ofstream(Dir / "empty" / "Qor" / "readme.txt") << "nothing";
  std::string error;
  ASSERT_TRUE(PackFolderToTarXz((Dir / "empty").string() + "/", PathOf("empty.tar.xz"), error))
      << error;
  TLogMark readLog;
  EXPECT_FALSE(Editor->Session().FileRoad().LoadFile(PathOf("empty.tar.xz")));
  EXPECT_TRUE(readLog.Since().contains("The tar.xz snapshot was not read whole."))
      << readLog.Since().toStdString();
}

// A save that would write an empty formula as 0 asks first; only Yes writes the file.
TEST_F(EditorTest, AFormulaThatDoesNotCompileIsSavedOnlyWhenTheUserSaysSo) {
  ShowFor("KXH-1112-R211-C0");
  Editor->Session().GetSetupData()->InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("");
  struct Case {
    const char* Name;
    int Kind;
    QMessageBox::StandardButton Answer;
  };
  const Case cases[] = {
      {"no.tar.xz", cFileKindTarXz, QMessageBox::No},
      {"yes.tar.xz", cFileKindTarXz, QMessageBox::Yes},
      {"no.bin", cFileKindBIN, QMessageBox::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = PathOf(c.Name);
    Editor->Session().SetCurrentFile(name, c.Kind);
    Editor->Session().GetSetupData()->SetModified(true);
    TModalAnswer question;
    question.Arm(c.Answer);
    Control<QAction>(Editor, "Save1")->trigger();
    EXPECT_TRUE(question.Seen);
    EXPECT_EQ(question.Caption, "Formula No. 1 Error.");
    EXPECT_TRUE(question.Text.startsWith("Parse Error: empty formula\n"))
        << question.Text.toStdString();
    EXPECT_TRUE(question.Text.endsWith("Save anyway?")) << question.Text.toStdString();
    const bool saved = c.Answer == QMessageBox::Yes;
    EXPECT_EQ(fs::exists(name), saved);
    EXPECT_FALSE(fs::exists(name + ".tmp"));
    EXPECT_EQ(Editor->Session().GetSetupData()->IsModified(), !saved);
  }
  // Declined, a save of a configuration that was saved tells nothing and marks nothing, also
  // when it is tried again.
  Editor->Session().GetSetupData()->ClearModified();
  Editor->Session().StatusRoad().errorTimerTimer();
  const QString status = Editor->Session().StatusRoad().StatusPanelText(0);
  for (int i = 0; i < 2; ++i) {
    Editor->Session().SetCurrentFile(PathOf("again.tar.xz"), cFileKindTarXz);
    TModalAnswer question;
    question.Arm(QMessageBox::No);
    Control<QAction>(Editor, "Save1")->trigger();
    EXPECT_TRUE(question.Seen);
    EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified());
    EXPECT_FALSE(Editor->windowTitle().endsWith("*")) << Editor->windowTitle().toStdString();
    EXPECT_EQ(Editor->Session().StatusRoad().StatusPanelText(0), status);
    TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists();
    EXPECT_TRUE(errors == nullptr || (!errors->isVisible() && errors->IsEmpty()));
  }
  // A CSV file keeps the text as it is: nothing to ask.
  Editor->Session().SetCurrentFile(PathOf("text.csv"), cFileKindCSV);
  Control<QAction>(Editor, "Save1")->trigger();
  EXPECT_TRUE(fs::exists(PathOf("text.csv")));
}

TEST_F(EditorTest, BackupCopiesTheOldFileIntoAPrivateFolder) {
  ShowFor("KXH");
  AppSettings().Options.BackupEnabled = true;
  AppSettings().BackupFolder = PathOf("backup/");
  Editor->Session().FileRoad().SetNowSource([] {
    std::tm time{};
    time.tm_year = 2015 - 1900;
    time.tm_mon = 5;
    time.tm_mday = 12;
    time.tm_hour = 14;
    time.tm_min = 30;
    time.tm_sec = 1;
    return time;
  });
  const std::string name = PathOf("conf.csv");
  std::ofstream(name) << "first";
  ::chmod(name.c_str(), 0600);
  Editor->Session().SetCurrentFile(name, cFileKindCSV);
  EXPECT_TRUE(Editor->Session().FileRoad().SaveFile());
  const std::string backup = PathOf("backup/conf.csv-2015-0612-143001.csv");
  EXPECT_EQ(ReadAll(backup), "first");
  EXPECT_EQ(ModeOf(backup), 0600u);
  EXPECT_EQ(ModeOf(PathOf("backup")), 0700u);
  // The same second again: the earlier backup stays.
  EXPECT_TRUE(Editor->Session().FileRoad().SaveFile());
  EXPECT_EQ(ReadAll(backup), "first");
}

TEST_F(EditorTest, TheEleventhFilePushesOutTheOldest) {
  ShowFor("KXH");
  for (int i = 0; i < 11; ++i) {
    const std::string name = PathOf("f" + std::to_string(i) + ".csv");
    std::ofstream(name) << "x";
    Editor->Session().FileRoad().AddRecentFile(name);
  }
  Editor->Session().FileRoad().AddRecentFile(PathOf("F10.csv"));  // missing: not added
  const auto& list = Editor->Session().FileRoad().RecentFiles();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), PathOf("f10.csv"));
  EXPECT_EQ(list.back(), PathOf("f1.csv"));
  Editor->Session().FileRoad().AddRecentFile(PathOf("f5.csv"));
  EXPECT_EQ(list.front(), PathOf("f5.csv"));
  EXPECT_EQ(list.size(), 10u);

  Editor->Session().FileRoad().PopupMenu_RecentFilesPopup();
  const QList<QAction*> items = Control<QMenu>(Editor, "PopupMenu_RecentFiles")->actions();
  ASSERT_EQ(items.size(), 10);
  EXPECT_EQ(items[0]->text(), QString::fromStdString("&0 " + PathOf("f5.csv")));
  EXPECT_TRUE(items[9]->isVisible());
}

TEST_F(EditorTest, ChangedConfigurationIsOfferedForSavingWithEachAnswer) {
  ShowFor("KXH");
  const std::string name = PathOf("conf.csv");
  struct Case {
    QMessageBox::StandardButton Answer;
    bool Replaced;  // New went ahead
    bool Saved;
  };
  const Case cases[] = {
      {QMessageBox::Yes, true, true},
      {QMessageBox::No, true, false},
      {QMessageBox::Cancel, false, false},
  };
  for (const Case& c : cases) {
    fs::remove(name);
    Editor->Session().SetCurrentFile(name, cFileKindCSV);
    Editor->Session().GetSetupData()->SetModified(true);
    TModalAnswer box;
    box.Arm(c.Answer);
    Editor->Session().FileRoad().New1Click();
    EXPECT_EQ(box.Text, "Configuration has been changed. Do you want to save changes?");
    EXPECT_EQ(box.Caption, "Configuration changed");
    EXPECT_EQ(fs::exists(name), c.Saved);
    EXPECT_EQ(Editor->Session().CurrentFileName().empty(), c.Replaced);
    EXPECT_EQ(Editor->Session().GetSetupData()->IsModified(), !c.Replaced);
  }
}

TEST_F(EditorTest, FileWithOtherSeparatorsIsOfferedForConversion) {
  ShowFor("KXH");
  const std::string name = PathOf("semicolon.csv");
  TCSVFileFormat& csv = Editor->Session().GetLoaderSaver().CsvFormat();
  csv.SetFieldSeparator(';');
  csv.SetDecimalSeparator(',');
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(name, kind));
  csv.SelectSeparators(true);

  TFileDialogAnswer dialog;
  dialog.Arm(QString::fromStdString(name));
  TModalAnswer question;
  question.Arm(QMessageBox::Yes);
  Editor->Session().FileRoad().Open1Click();
  EXPECT_EQ(dialog.Title, "Open KX Configuration File...");
  EXPECT_EQ(question.Caption, "Different region");
  EXPECT_TRUE(csv.UsesSystemSeparators());
  EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());
  EXPECT_EQ(Editor->Session().CurrentFileName(), name);
  EXPECT_EQ(Editor->Session().CurrentFileKind(), cFileKindCSV);
}

TEST_F(EditorTest, ARefusedFileKeepsTheCurrentFile) {
  ShowFor("KXD");
  int kind = cFileKindXML;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("other.xml"), kind));
  ShowFor("KXH");
  const std::string good = PathOf("good.csv");
  kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(good, kind));
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(good));
  const QString caption = Editor->windowTitle();
  EXPECT_TRUE(caption.endsWith(QString::fromStdString(good)));

  std::ofstream(PathOf("broken.csv")) << "no header\r\n";
  std::ofstream(PathOf("scl.xml")) << "<?xml version=\"1.0\"?>\n<SCL/>\n";
  std::ofstream(PathOf("notes.txt")) << "hello\r\n";
  std::ofstream(PathOf("damaged.bin")) << "not an image";
  ASSERT_EQ(::mkfifo(PathOf("fifo.csv").c_str(), 0600), 0);
  std::ofstream(PathOf("garbage.csv"), std::ios::binary)
      << std::string("\x01\x7f\x81,\x02\x03\xff\x1b[2J") + std::string(300, 'x') + "\r\nmore\r\n";
  // Unpacked, but it holds no configuration.
  fs::create_directories(Dir / "junk" / "Qor");
  std::ofstream(Dir / "junk" / "Qor" / "readme.txt") << "nothing";
  std::string error;
  ASSERT_TRUE(PackFolderToTarXz((Dir / "junk").string() + "/", PathOf("junk.tar.xz"), error))
      << error;
  struct Case {
    const char* Name;
    bool Kept;        // the configuration is untouched, so it stays the good file's
    const char* Why;  // the reader's reason, on the box's last line
  };
  const Case cases[] = {
      // The XML alone is refused; its product named another.
      {"other.xml", true, "is read back only together with its CSV file or BIN image"},
      {"broken.csv", true, "Not a configuration file (no valid header line)"},
      // The file's own bytes become characters a box can show, and the reason stays short.
      {"garbage.csv", true, "operation aborted: ???,??"},
      {"scl.xml", true, "The XML document holds no configuration: its root element is <SCL>"},
      {"notes.txt", true, "this file is none of them"},
      // Told in this box alone, not in a box of its own first.
      {"damaged.bin", true, "CRC check failed on read configuration"},
      // The loader cannot read it and raises.
      {"fifo.csv", true, "is not a regular file"},
      // A snapshot without a readable configuration changes nothing.
      {"junk.tar.xz", true, "The snapshot holds no readable configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileDialogAnswer dialog;
    dialog.Arm(c.Name, "All");
    TModalAnswer box;
    box.Arm(QMessageBox::Ok);
    Editor->Session().FileRoad().Open1Click();
    const std::string text = box.Text.toStdString();
    const std::string head = "File not read.\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find(c.Why, head.size()), std::string::npos) << text;
    // The file is named once, by the reader's reason where that names it.
    const size_t named = text.find(PathOf(c.Name));
    EXPECT_NE(named, std::string::npos) << text;
    EXPECT_EQ(text.find(PathOf(c.Name), named + 1), std::string::npos) << text;
    EXPECT_EQ(box.Caption, "Not configuration file?");
    EXPECT_EQ(box.Icon, QMessageBox::Warning);
    // The reason is bounded; the file's path is the test folder's.
    EXPECT_LE(box.Text.size(), 200 + static_cast<qsizetype>(head.size() + PathOf(c.Name).size()));
    // The box says it: the reading's window does not say it again.
    TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists();
    EXPECT_TRUE(errors == nullptr || !errors->isVisible());
    if (c.Kept) {
      EXPECT_EQ(Editor->Session().CurrentFileName(), good) << c.Name;
      EXPECT_EQ(Editor->Session().CurrentFileKind(), cFileKindCSV) << c.Name;
      EXPECT_EQ(Editor->windowTitle(), caption) << c.Name;
      EXPECT_EQ(Editor->Session().GetProductSettings().GetProductCode(), "KXH") << c.Name;
      EXPECT_FALSE(Editor->Session().GetSetupData()->IsModified()) << c.Name;
    } else {
      // What is left is no file's content: Save must not put it over the good file.
      EXPECT_EQ(Editor->Session().CurrentFileName(), "") << c.Name;
      EXPECT_EQ(Editor->Session().CurrentFileKind(), 0) << c.Name;
      EXPECT_FALSE(Editor->windowTitle().contains("good.csv")) << c.Name;
      EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified()) << c.Name;
    }
  }
}

// The editor's state as a file leaves it: the configuration, what belongs to it, and what the
// window shows of it.
std::string EditorState(TMainform_kxd& Editor) {
  TKXSetupData& setup = *Editor.Session().GetSetupData();
  std::string state = "file " + Editor.Session().CurrentFileName() + " kind " +
                      std::to_string(Editor.Session().CurrentFileKind()) + "\ncaption " +
                      Editor.windowTitle().toStdString() + "\nmodified " +
                      std::to_string(setup.IsModified()) + "\nstatus " +
                      Editor.Session().StatusRoad().StatusPanelText(0).toStdString() + "|" +
                      Editor.Session().StatusRoad().StatusMessage().toStdString() + "\nplc " +
                      TextOfLines(setup.PlcProject()) + "\ndescriptions";
  for (int i = 0; i < setup.Get61850List()->Count(); ++i)
    state += " " + setup.Get61850List()->GetData(i)->GetFileName();
  state += "\nread";
  if (TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists())
    state += " " + errors->Lines().join(QLatin1Char('|')).toStdString();
  state += "\n";
  for (const auto& [path, text] : SnapshotLinuxFiles(*GetLinuxConf(setup)))
    state += path + "\n" + text;
  return state + CsvText(setup);
}

// An open replaces the whole configuration: opened after a file that set everything away from
// the defaults, a file leaves the editor as a fresh editor that opens it does.
TEST_F(EditorTest, AFileOpenedAfterAnotherHoldsNothingOfIt) {
  const std::string product = "KXH-1112-R211-C0";
  ShowFor(product);
  // B: a new configuration in each kind of file.
  for (const char* name : {"b.csv", "b.bin", "b.tar.xz"}) {
    int kind = 0;
    ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf(name), kind)) << name;
  }
  // And one whose device names the description that A carries, by its name alone.
  {
    TKXSetupData& b = *Editor->Session().GetSetupData();
    b.Ports().GetItem(0)->SetProtocol(prIec61850Down);
    Device* dev = b.InsertDevicesSilent(nullptr, false, -1, 1);
    dev->PortIndex = 0;
    dev->Get61850Filter().FromText("Station.icd->IED1");
    int kind = 0;
    ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("b61850.csv"), kind));
    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(PathOf("b.csv")));
  }
  // A: everything the file kinds keep, away from the defaults.
  TKXSetupData& a = *Editor->Session().GetSetupData();
  TLinuxConf_Network1& network = GetLinuxConf(a)->Network();
  network.HostName = "rtu-west";
  network.DefaultGateway = "10.20.0.1";
  GetLinuxConf(a)->GenerateNetworkFiles();
  a.Get61850List()->Add(test61850::MakeSample());
  a.PlcProject() = {"<project name=\"a\">", "</project>"};
  a.Ports().GetItem(0)->SetComment("Port of A");
  a.InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("1");
  int kind = cFileKindTarXz;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("a.tar.xz"), kind));

  for (const char* name : {"b.csv", "b.bin", "b.tar.xz", "b61850.csv"}) {
    SCOPED_TRACE(name);
    DestroyMainform_kxd();
    Editor = GetMainform_kxd();
    ShowFor(product);
    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(PathOf(name)));
    const std::string fresh = EditorState(*Editor);
    if (std::string_view(name) == "b61850.csv") {
      EXPECT_NE(fresh.find(fmt::format(cDescriptionMissingFmt, "Station.icd")), std::string::npos);
    }

    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(PathOf("a.tar.xz")));
    ASSERT_EQ(Editor->Session().GetSetupData()->Get61850List()->Count(), 1);
    ASSERT_FALSE(Editor->Session().GetSetupData()->PlcProject().empty());
    Editor->Session().Log("ERROR", "A message about A");
    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(PathOf(name)));
    EXPECT_EQ(EditorState(*Editor), fresh);
  }
}

// Answers every message box while it lives, keeping caption and text: with the next of Buttons,
// then with its default button.
struct TEveryBox {
  std::vector<std::pair<QString, QString>> Seen;
  std::vector<QMessageBox::StandardButton> Buttons;
  QTimer Timer;

  explicit TEveryBox(std::vector<QMessageBox::StandardButton> Answers = {})
      : Buttons(std::move(Answers)) {
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Seen.emplace_back(box->windowTitle(), box->text());
        QAbstractButton* button =
            Seen.size() <= Buttons.size() ? box->button(Buttons[Seen.size() - 1]) : nullptr;
        if (button != nullptr) {
          button->click();
        } else {
          box->accept();
        }
      }
    });
    Timer.start(5);
  }
};

// After an open the box names the values the read put right, a screen's worth of them, and says
// nothing of what it did not change: the devices keep the name of a description not found.
TEST_F(EditorTest, TheFixedBoxNamesTheValuesItFixed) {
  ShowFor("KXH");
  TKXSetupData& setup = *Editor->Session().GetSetupData();
  setup.Ports().GetItem(0)->SetProtocol(prIec61850Down);
  Device* dev = setup.InsertDevicesSilent(nullptr, false, -1, 1);
  dev->PortIndex = 0;
  dev->Get61850Filter().FromText("Station.icd->IED1");
  setup.InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("1");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("named.csv"), kind));
  const std::vector<std::string> named = LoadCSVLines(PathOf("named.csv"));
  const auto section = std::find(named.begin(), named.end(), "#Formula Object Configuration");
  ASSERT_LT(section + 2, named.end());
  const size_t row = static_cast<size_t>(section - named.begin()) + 2;
  // One cell that is no number; then a row cut short, which leaves many values unread.
  std::vector<std::string> one = named;
  const size_t cell = one[row].find(named.front().front());
  ASSERT_NE(cell, std::string::npos);
  one[row] = "z" + one[row].substr(cell);
  SaveCSVLines(PathOf("one.csv"), one);
  std::vector<std::string> cut = named;
  cut[row] = "z,0,0,1,q";
  SaveCSVLines(PathOf("cut.csv"), cut);
  const QString unlinked =
      QString::fromStdString("WARNING: " + fmt::format(cDescriptionMissingFmt, "Station.icd"));
  struct Case {
    const char* Name;
    // Lines of the window beside the file's name and the description's; -1: more than a box
    // shows.
    qsizetype Fixed;
  };
  for (const Case& c : {Case{"named.csv", 0}, Case{"one.csv", 1}, Case{"cut.csv", -1}}) {
    SCOPED_TRACE(c.Name);
    TEveryBox boxes;
    TFileDialogAnswer dialog;
    dialog.Arm(QString::fromStdString(PathOf(c.Name)));
    Control<QAction>(Editor, "Open1")->trigger();
    ASSERT_EQ(Editor->Session().CurrentFileName(), PathOf(c.Name));
    TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists();
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(errors->Lines().contains(unlinked));
    QStringList fixed;
    for (const QString& line : errors->Lines().mid(1)) {
      if (line != unlinked && !line.startsWith("INFO: ")) fixed << line;
    }
    if (c.Fixed < 0) {
      EXPECT_GT(fixed.size(), 10);
    } else {
      EXPECT_EQ(fixed.size(), c.Fixed);
    }
    std::vector<std::string> expected;
    if (!fixed.isEmpty()) {
      std::string text =
          "Configuration file fixed: Some values were missing or incorrect in the configuration "
          "file and were reset to defaults:\n" +
          fixed.mid(0, 10).join('\n').toStdString();
      if (fixed.size() > 10) {
        text += fmt::format("\nand {} more in the window \"Errors Captured During Reading\"",
                            fixed.size() - 10);
      }
      expected.push_back(text);
    }
    std::vector<std::string> seen;
    for (const auto& [caption, text] : boxes.Seen) {
      seen.push_back(caption.toStdString() + ": " + text.toStdString());
    }
    EXPECT_EQ(seen, expected);
  }
}

// A save into a file is recorded as made to a file whatever medium the last write to a device
// left: Save, and the unattended save of a read (--setup-filew), which writes through
// WriteFileAs.
TEST_F(EditorTest, ASaveIntoAFileIsRecordedAsMadeToAFile) {
  ShowFor("KXH");
  TKXSetupData& setup = *Editor->Session().GetSetupData();
  TEveryBox boxes;
  for (const bool unattended : {false, true}) {
    SCOPED_TRACE(unattended);
    setup.SaveHistory().Medium = "SSH";
    if (unattended) {
      int kind = cFileKindCSV;
      ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("read.csv"), kind));
    } else {
      Editor->Session().SetCurrentFile(PathOf("saved.csv"), cFileKindCSV);
      ASSERT_TRUE(Editor->Session().FileRoad().Save());
    }
    ASSERT_NE(setup.SaveHistory().GetLastEntry(), nullptr);
    EXPECT_EQ(setup.SaveHistory().GetLastEntry()->Medium, "File");
  }
}

TEST_F(EditorTest, AFileCutToTheLimitsIsNotSavedOverItself) {
  ShowFor("KXH");
  TKXSetupData& setup = *Editor->Session().GetSetupData();
  setup.SetLimits(false);
  setup.InsertDevicesSilent(nullptr, false, -1, 300 - setup.GetDevCount());
  for (int d = 0; d < setup.GetDevCount(); ++d) setup.InsertObjectsSilent(d, nullptr, -1, 2);
  const int objects = setup.GetTotalObjectCount();
  const std::string big = PathOf("big.csv");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(big, kind));
  setup.SetLimits(true);
  const std::string original = ReadAll(big);

  Editor->Session().SetCurrentFile(PathOf("current.csv"), cFileKindCSV);
  {
    TEveryBox boxes;
    TFileDialogAnswer dialog;
    dialog.Arm("big.csv");
    Control<QAction>(Editor, "Open1")->trigger();
    // One message says it, and how to load the whole file: the limit warnings that the
    // load-error window lists do not show it.
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_EQ(boxes.Seen.front().first, "Configuration cut to the limits");
    const int leftOut = objects - Editor->Session().GetSetupData()->GetTotalObjectCount();
    EXPECT_EQ(boxes.Seen.front().second.toStdString(),
              fmt::format("The file holds more than this product takes: 44 devices and {} objects "
                          "were left out.\nWhat was read is not the whole file, so it has no file "
                          "name: Save asks for one.\nTo load the whole file, start qor with "
                          "--unlimited.",
                          leftOut));
    ASSERT_NE(ConfLoadErrorFormIfExists(), nullptr);
    EXPECT_FALSE(ConfLoadErrorFormIfExists()->isVisible());
    EXPECT_TRUE(ConfLoadErrorFormIfExists()->Lines().contains(
        QStringLiteral("WARNING: 44 devices not read (over 256 limit)")));
  }
  EXPECT_EQ(Editor->Session().GetSetupData()->GetDevCount(), 256);
  EXPECT_EQ(Editor->Session().CurrentFileName(), "");
  EXPECT_FALSE(Editor->windowTitle().contains("big.csv"));

  // Save asks for a name; cancelled, nothing is written.
  TFileDialogAnswer dialog;
  dialog.Arm(QStringList());
  Control<QAction>(Editor, "Save1")->trigger();
  EXPECT_EQ(dialog.Title, "Save Configuration As...");
  EXPECT_EQ(ReadAll(big), original);
}

// A file that lacks what its save always writes was cut: a CSV file that ends before its
// devices' objects, a snapshot without one of its members. Each opens with what it lacks named in
// the list of the read, which says that what was read has no file name: Save asks for one.
TEST_F(EditorTest, AFileThatLacksWhatItsSaveWroteOpensWithoutItsName) {
  ShowFor("KXH");
  Editor->Session().GetSetupData()->InsertDevices(nullptr, false, -1, 3);
  int kind = cFileKindCSV;
  const std::string whole = PathOf("whole.csv");
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(whole, kind));
  const std::string text = ReadAll(whole);
  const std::string cutCsv = PathOf("cut.csv");
  std::ofstream(cutCsv, std::ios::binary) << text.substr(0, text.find("#61850 ReportControl"));
  kind = cFileKindTarXz;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(PathOf("whole.tar.xz"), kind));
  const std::filesystem::path tree = Dir / "tree";
  std::filesystem::copy(Editor->Session().GetLoaderSaver().TarXzFormat().GetPackFolder(), tree,
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(std::filesystem::remove(tree / "etc/hostname"));
  const std::string cutSnapshot = PathOf("cut.tar.xz");
  std::string why;
  ASSERT_TRUE(PackFolderToTarXz(tree.string() + "/", cutSnapshot, why, nullptr)) << why;

  struct Case {
    std::string File;
    std::string Named;
  };
  const Case cases[] = {
      {cutCsv, "\"#61850 ReportControl Configuration\", \"#Object Configuration\""},
      {cutSnapshot, "etc/hostname is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    Editor->Session().SetCurrentFile(PathOf("current.csv"), cFileKindCSV);
    {
      TEveryBox boxes;
      ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(c.File));
      EXPECT_TRUE(boxes.Seen.empty());
    }
    EXPECT_EQ(Editor->Session().CurrentFileName(), "");
    EXPECT_FALSE(Editor->windowTitle().contains(QStringLiteral("cut.")));
    TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists();
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(errors->isVisible());
    const QStringList lines = errors->Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().toStdString(), c.File);
    bool named = false;
    for (const QString& line : lines) {
      named = named || (line.startsWith(QLatin1String("WARNING: ")) &&
                        line.toStdString().find(c.Named) != std::string::npos);
    }
    EXPECT_TRUE(named) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "INFO: What was read is not the whole file, so it has no file name: Save asks for one.")))
        << lines.join('\n').toStdString();
  }
  // Save asks for a name; cancelled, nothing is written.
  TFileDialogAnswer dialog;
  dialog.Arm(QStringList());
  Control<QAction>(Editor, "Save1")->trigger();
  EXPECT_EQ(dialog.Title, "Save Configuration As...");
  EXPECT_EQ(ReadAll(cutCsv), text.substr(0, text.find("#61850 ReportControl")));
}

TEST_F(EditorTest, ADroppedFileOpensOnlyWhenTheChangesMayGo) {
  ShowFor("KXH");
  const std::string first = PathOf("first.csv");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(first, kind));
  Editor->Session().SetCurrentFile({}, 0);
  Editor->Session().GetSetupData()->SetModified(true);

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)),
                QUrl::fromLocalFile(QString::fromStdString(PathOf("second.csv")))});
  // Qt hands a drop to the widget that accepted the drag's entry.
  auto drop = [&] {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor, &event);
  };
  TModalAnswer cancel;
  cancel.Arm(QMessageBox::Cancel);
  drop();
  EXPECT_TRUE(cancel.Seen);
  EXPECT_EQ(Editor->Session().CurrentFileName(), "");
  EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());

  TModalAnswer no;
  no.Arm(QMessageBox::No);
  drop();
  EXPECT_EQ(Editor->Session().CurrentFileName(), first);
}

// A No to the save question gives the edits up only to a file that replaces them: a cancelled
// dialog or a refused file leaves them marked, for the next question.
TEST_F(EditorTest, EditsAnsweredNoStayModifiedUntilAFileReplacesThem) {
  ShowFor("KXH");
  const std::string good = PathOf("good.csv");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(good, kind));
  std::ofstream(PathOf("broken.csv")) << "no header\r\n";
  Editor->Session().FileRoad().AddRecentFile(PathOf("broken.csv"));
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(PathOf("broken.csv")))});
  const auto no = QMessageBox::No;
  struct Case {
    const char* What;
    std::function<void()> Act;
    std::vector<QMessageBox::StandardButton> Answers;
    bool Replaced;
  };
  const Case cases[] = {
      {"open cancelled",
       [&] {
         TFileDialogAnswer dialog;
         dialog.Arm(QStringList());
         Control<QAction>(Editor, "Open1")->trigger();
         EXPECT_TRUE(dialog.Seen);
       },
       {no},
       false},
      {"open refused",
       [&] {
         TFileDialogAnswer dialog;
         dialog.Arm("broken.csv", "All");
         Control<QAction>(Editor, "Open1")->trigger();
       },
       {no, QMessageBox::Ok},
       false},
      {"recent refused",
       [&] { Control<QMenu>(Editor, "PopupMenu_RecentFiles")->actions().front()->trigger(); },
       {no},
       false},
      {"drop refused",
       [&] {
         QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton,
                               Qt::NoModifier);
         QApplication::sendEvent(Editor, &enter);
         QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(Editor, &drop);
       },
       {no},
       false},
      {"open read",
       [&] {
         TFileDialogAnswer dialog;
         dialog.Arm("good.csv", "Comma");
         Control<QAction>(Editor, "Open1")->trigger();
       },
       {no},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(good));
    Editor->Session().GetSetupData()->SetModified(true);
    {
      TEveryBox boxes(c.Answers);
      c.Act();
      ASSERT_EQ(boxes.Seen.size(), c.Answers.size());
      EXPECT_EQ(boxes.Seen.front().first, "Configuration changed");
    }
    EXPECT_EQ(Editor->Session().CurrentFileName(), good);
    EXPECT_EQ(Editor->Session().GetSetupData()->IsModified(), !c.Replaced);
    EXPECT_EQ(Editor->windowTitle().endsWith(" *"), !c.Replaced);
  }
}

// A Save As that writes nothing leaves the current file, its kind and the caption as they were.
TEST_F(EditorTest, ADeclinedSaveAsKeepsTheCurrentFile) {
  ShowFor("KXH-1112-R211-C0");
  const std::string current = PathOf("current.csv");
  int kind = cFileKindCSV;
  ASSERT_TRUE(Editor->Session().FileRoad().WriteFileAs(current, kind));
  ASSERT_TRUE(Editor->Session().FileRoad().LoadFile(current));
  Editor->Session().GetSetupData()->InsertFormulaObjectsSilent(nullptr, -1, 1)->SetFormula("");
  TModalAnswer question;
  question.Arm(QMessageBox::No);
  TFileDialogAnswer dialog;
  dialog.Arm("x", "Binary");
  Control<QAction>(Editor, "SaveAs1")->trigger();
  EXPECT_TRUE(question.Text.endsWith("Save anyway?")) << question.Text.toStdString();
  EXPECT_FALSE(fs::exists(PathOf("x.bin")));
  EXPECT_EQ(Editor->Session().CurrentFileName(), current);
  EXPECT_EQ(Editor->Session().CurrentFileKind(), cFileKindCSV);
  // Nothing was written, and nothing of the configuration changed by the question.
  EXPECT_TRUE(Editor->windowTitle().endsWith(QString::fromStdString(current)))
      << Editor->windowTitle().toStdString();
}

// A save whose write fails says so in a box that names the file chosen and why.
TEST_F(EditorTest, AFailedSaveAsShowsWhyInABox) {
  ShowFor("KXH");
  std::ofstream(PathOf("afile")) << "a file, no folder";
  const std::string current = PathOf("current.csv");
  Editor->Session().SetCurrentFile(current, cFileKindCSV);
  Editor->Session().GetSetupData()->SetModified(true);
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  TFileDialogAnswer dialog;
  dialog.Arm(QString::fromStdString(PathOf("afile/x")), "Comma");
  Control<QAction>(Editor, "SaveAs1")->trigger();
  ASSERT_TRUE(box.Seen);
  EXPECT_EQ(box.Caption, "Configuration not saved");
  EXPECT_EQ(box.Icon, QMessageBox::Critical);
  const std::string text = box.Text.toStdString();
  EXPECT_TRUE(
      text.starts_with("File not saved! File does not exist\n" + PathOf("afile/x.csv") + "\n"))
      << text;
  EXPECT_NE(text.find(std::strerror(ENOTDIR)), std::string::npos) << text;
  EXPECT_EQ(text.find(".tmp"), std::string::npos) << text;
  EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), "The CSV file was not written.");
  EXPECT_EQ(Editor->Session().CurrentFileName(), current);
  EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());
}

// An automatic save that cannot write shows one box at a time: the interval that passes while its
// box waits for an answer does not stack a second box on it.
TEST_F(EditorTest, AFailingAutomaticSaveShowsOneBoxAtATime) {
  ShowFor("KXH");
  std::ofstream(PathOf("afile")) << "a file, no folder";
  Editor->Session().SetCurrentFile(PathOf("afile/x.csv"), cFileKindCSV);
  Editor->Session().GetSetupData()->SetModified(true);
  struct TBoxCounter : QObject {
    int Shown = 0;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
      if (Event->type() == QEvent::Show && qobject_cast<QMessageBox*>(Watched) != nullptr) ++Shown;
      return false;
    }
  } counter;
  qApp->installEventFilter(&counter);
  QTimer::singleShot(0, Editor, [this] { Editor->Session().FileRoad().AutoSaveTimerTimer(); });
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  Editor->Session().FileRoad().AutoSaveTimerTimer();
  qApp->removeEventFilter(&counter);
  EXPECT_TRUE(box.Seen);
  EXPECT_EQ(box.Caption, "Configuration not saved");
  EXPECT_EQ(counter.Shown, 1);
  EXPECT_TRUE(Editor->Session().GetSetupData()->IsModified());
}

// The road alone, on a stand-in document: a Save As whose write fails writes nothing, leaves the
// current file as it was and the changes unsaved, and logs why.
TEST(FileRoad, ASaveAsWhoseWriteFailsKeepsTheChangesAndTheOldFile) {
  const fs::path dir = fs::temp_directory_path() / ("qor-file-road-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string current = (dir / "current.csv").string();
  std::ofstream(current) << "good";
  TStandInDocument document;
  document.FileName = current;
  document.FileKind = cFileKindCSV;
  document.Setup->SetModified(true);
  TConfLoaderSaver loaderSaver;
  loaderSaver.SetData(document.Setup.get());
  // Equal separators cannot be read back, so the CSV writer refuses.
  loaderSaver.CsvFormat().SetFieldSeparator('.');
  loaderSaver.CsvFormat().SetDecimalSeparator('.');
  TProductConfSettings product;
  product.SetProductCode("KXH");
  // The roads the save runs through: the status road's caption, which names the SSH road's
  // host, the editing road's QJ choices and the PLC road's bridge.
  QMainWindow window;
  QToolBar toolBar;
  QWidget infoPanel;
  TCustStatsBar statusBar;
  TEditorView view;
  view.Window = &window;
  view.ToolBar_Main = &toolBar;
  for (QAction*& separator : view.ToolButton_sep) separator = toolBar.addSeparator();
  view.Panel_Info = &infoPanel;
  view.StatusBar1 = &statusBar;
  for (TQorGrid** grid : {&view.portConf, &view.deviceConf, &view.objectConf, &view.formulaConf})
    *grid = new TQorGrid(&window);
  TProgressUpdater progress;
  QPlainTextEdit memo;
  TCheckRoad check(document, memo, [] {});
  TQuietSession session;
  TPortGroupDialogs portGroups(document, &window);
  TSettingsDialogs settings(document, &window, nullptr, AppSettings().Options);
  TPortDeviceDialogs portDevices(document, &window);
  TStatusRoad status(document, product, view, session);
  TGridRefresher grids(document, session, status, progress, view);
  TExternalEditorLock lock;
  TToolsRoad tools(document, session, status, lock, portGroups, settings, portDevices, view);
  TEditingRoad editing(document, session, grids, check, tools, lock, view);
  TPlcRoad plc(document, lock, editing, view);
  TFileRoad road(document, loaderSaver, product, session, status, plc, editing, view);
  road.UpdateFileDialogFilters();

  TFileDialogAnswer dialog;
  dialog.Arm("new", "Comma");
  EXPECT_FALSE(road.SaveAs());
  EXPECT_EQ(dialog.Folder.toStdString(), dir.string());
  EXPECT_FALSE(fs::exists(dir / "new.csv"));
  EXPECT_FALSE(fs::exists(dir / "new.csv.tmp"));
  std::ifstream in(current);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "good");
  EXPECT_TRUE(document.IsModified());
  EXPECT_EQ(document.FileName, current);
  EXPECT_EQ(document.Logged, std::vector<std::string>{"ERROR: The CSV file was not written."});
  EXPECT_EQ(document.Messages, std::vector<std::string>{"File not saved! File does not exist\r\n" +
                                                        (dir / "new.csv").string()});
  // The caption names the old file again, modified.
  EXPECT_TRUE(window.windowTitle().endsWith(QString::fromStdString(" - " + current + " *")))
      << window.windowTitle().toStdString();

  // The road's Save As action is the road's to answer.
  TFileDialogAnswer cancel;
  cancel.Arm(QStringList());
  road.Actions().SaveAs->trigger();
  EXPECT_TRUE(cancel.Seen);
  EXPECT_TRUE(document.IsModified());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qor::test
