/*
 * Tests the window that writes a device or a port, with its objects, into a CSV template. Each
 * test fills an empty configuration with ports and devices, opens the window through the session,
 * a popup item or show(), and presses Create. The message boxes are answered by a timer while the
 * press is still running, and their texts are compared. A written template is loaded back through
 * the CSV reader into a separate set of data, so both the writing and the contents are checked.
 * Failed runs must also leave the folder as it was.
 */
#include "editor/dialogs/device_template_maker.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/grids/grid_binder.h"
#include "editor/helpers/interposers.h"
#include "editor/roads/editing_road.h"
#include "editor_fixture.h"
#include "file_size_limit.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "foundation/settings.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "unprivileged.h"

namespace qor::test {
namespace {

// Points the application's template folder into the test's own directory and offers builders for
// ports and devices, a Create that answers boxes, and a reader for the result.
class TemplateMaker : public EmptyConfigurationTest {
 protected:
  // The base set-up comes first, as the directory, the editor and the configuration used here come
  // from it.
  void SetUp() override {
    EmptyConfigurationTest::SetUp();
    // The folder is kept in the application settings, outside the fixture, so the old value is
    // saved here and put back in TearDown.
    SavedFolder = AppSettings().TemplateFolder;
    // The folder is named but not created, which lets tests see whether the maker creates it. The
    // trailing slash is needed because TemplatePath simply appends the file name.
    Folder = (Dir / "templates").string() + "/";
    AppSettings().TemplateFolder = Folder;
    Maker = Editor->Session().GetForm_TemplateMaker();
  }
  void TearDown() override {
    Maker->hide();
    AppSettings().TemplateFolder = SavedFolder;
    EmptyConfigurationTest::TearDown();
  }

  template <class T>
  T* Get(const char* Name) const {
    return Control<T>(Maker, Name);
  }

  // An upward IEC 60870 port with link address 7 in server mode.
  Port& SlavePort(const std::string& Name) {
    // The values 7, 9 and 33 are found again in the mirrored template, so changing them here means
    // changing them there.
    Port& prt = *Setup->InsertPorts(nullptr, -1, 1);
    prt.SetProtocol(prIec60870Up);
    prt.SetCommunicationMode(kCommModeTcpIpServer);
    prt.PortLinkAddress = 7;
    prt.IECPortASDUAddress = 9;
    prt.QueryTimeout = 33;
    prt.SetComment(Name);
    return prt;
  }
  // A downward port. It counts in the port numbers but is not offered as a source for a port
  // template.
  Port& MasterPort(const std::string& Name) {
    Port& prt = *Setup->InsertPorts(nullptr, -1, 1);
    prt.SetProtocol(prIec60870Down);
    prt.SetComment(Name);
    return prt;
  }
  // A device with objects of these upward addresses and comments "o<address>".
  Device& DeviceWith(const std::string& Name, int PortIndex, std::vector<int32_t> Ups) {
    // PortIndex is the position of a port counted from 0, or kVirtualPortIndex for a device
    // without a real port.
    Device& dev = *Setup->InsertDevices(nullptr, false, -1, 1);
    dev.SetComment(Name);
    dev.PortIndex = PortIndex;
    // The new device is the last one, so its index is the count less one. The objects are then
    // inserted under that index.
    const int index = Setup->GetDevCount() - 1;
    for (int32_t up : Ups) {
      Objekt& o = *Setup->InsertObjects(index, nullptr, -1, 1);
      o.SetAddressUp(up);
      o.SetComment("o" + std::to_string(up));
    }
    return dev;
  }

  // Clicks Create; answers the boxes in turn with Answers and returns "caption: text" of each.
  std::vector<std::string> Create(std::vector<QMessageBox::StandardButton> Answers = {
                                      QMessageBox::Ok}) {
    // Shared with the timer callbacks, because one may still be pending when this function has
    // returned.
    auto state = std::make_shared<TBoxes>();
    state->Buttons = std::move(Answers);
    // The polling has to start before the press: the press does not return until its boxes are
    // closed, and the timer fires inside their event loop.
    Poll(state);
    Maker->Button_OKClick();
    // Stops a callback that is still pending, so that it does not press a button in a box opened
    // by a later Create.
    state->Done = true;
    return state->Texts;
  }

  // Buttons holds the answers in order, and Texts grows by one for each box seen, so its size also
  // tells which answer comes next. Last turns null when its box is deleted, so a later box at the
  // same address still counts as new.
  struct TBoxes {
    std::vector<QMessageBox::StandardButton> Buttons;
    std::vector<std::string> Texts;
    QPointer<QMessageBox> Last;
    bool Done = false;
  };
  // Looks for a modal box every 5 ms and starts itself again until the press is over or the
  // answers are used up. A test has to give an answer for each box it expects, because nothing
  // presses a further one. Spare answers do no harm.
  static void Poll(std::shared_ptr<TBoxes> State) {
    QTimer::singleShot(5, [State] {
      if (State->Done || State->Texts.size() >= State->Buttons.size()) return;
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A box that was answered but is not yet gone is skipped, so it is neither noted twice nor
      // given the next box's answer.
      if (box != nullptr && box != State->Last.data()) {
        State->Last = box;
        State->Texts.push_back((box->windowTitle() + ": " + box->text()).toStdString());
        // The text was just added, so the first box has size 1 and takes answer 0. If the box
        // lacks the expected button it is rejected, so the test fails on its texts instead of
        // waiting forever.
        if (auto* button = box->button(State->Buttons[State->Texts.size() - 1])) {
          button->click();
        } else {
          box->reject();
        }
      }
      Poll(State);
    });
  }

  std::string TemplatePath(const std::string& Name = "template") const {
    return Folder + Name + ".csv";
  }

  // Loads into fresh data, so what the tests find there comes from the file and not from the open
  // configuration.
  std::unique_ptr<TKXSetupDataFile> ReadTemplate(const std::string& Name = "template") {
    auto data = std::make_unique<TKXSetupDataFile>();
    EXPECT_TRUE(data->GetCSVFormat().LoadFromFile(TemplatePath(Name)));
    return data;
  }

  std::string SavedFolder;
  std::string Folder;
  TForm_TemplateMaker* Maker = nullptr;
};

// Names are cut after 20 characters, spaces included: "a device with a name longer than twenty"
// ends after "name", and the port's name keeps the space after "with".
TEST_F(TemplateMaker, ListsSlavePortsAndDevicesByNumberAndTwentyCharactersAndPrefersTheDevice) {
  MasterPort("master");
  SlavePort("an upward port with a long name");
  DeviceWith("a device with a name longer than twenty", 0, {});
  DeviceWith("short", 0, {});
  Maker->show();
  auto* devices = Get<QComboBox>("ComboBox_Device");
  auto* ports = Get<QComboBox>("ComboBox_Port");
  ASSERT_EQ(devices->count(), 2);
  EXPECT_EQ(devices->itemText(0).toStdString(), "Device 1, \"a device with a name\"");
  EXPECT_EQ(devices->itemText(1).toStdString(), "Device 2, \"short\"");
  ASSERT_EQ(ports->count(), 1);
  // The upward port is the only one listed but is still called Port 2, as the master port before
  // it counts in the numbering.
  EXPECT_EQ(ports->itemText(0).toStdString(), "Port 2, \"an upward port with \"");
  EXPECT_TRUE(Get<QRadioButton>("RadioButton_Device")->isChecked());
  EXPECT_FALSE(Get<QRadioButton>("RadioButton_Port")->isChecked());
  // A device on a real port offers the port choice; the address group is the port's.
  EXPECT_TRUE(Get<QGroupBox>("GroupBox_PortCreation")->isVisible());
  EXPECT_FALSE(Get<QGroupBox>("GroupBox_UpAddr")->isVisible());
  Get<QRadioButton>("RadioButton_Port")->click();
  EXPECT_FALSE(Get<QRadioButton>("RadioButton_Device")->isChecked());
  EXPECT_TRUE(Get<QGroupBox>("GroupBox_UpAddr")->isVisible());
  EXPECT_FALSE(Get<QLineEdit>("Edit_Increment")->isEnabled());
  // The increment can be edited only while its box is ticked, and starts at 10000.
  Get<QCheckBox>("CheckBox_Increment")->setChecked(true);
  EXPECT_TRUE(Get<QLineEdit>("Edit_Increment")->isEnabled());
  EXPECT_EQ(Get<QLineEdit>("Edit_Increment")->text(), "10000");
  // What is typed stays, a number or not, and is marked until it is one.
  for (const char* typed : {"12x", "99999999999", "012"}) {
    // "12x" is no number and 99999999999 is beyond 32 bits, so both are tagged -1. "012" is a
    // number and gets 1, and its leading zero stays as typed.
    Get<QLineEdit>("Edit_Increment")->setText(QString::fromLatin1(typed));
    EXPECT_EQ(Get<QLineEdit>("Edit_Increment")->text(), typed);
    EXPECT_EQ(GetTag(Get<QLineEdit>("Edit_Increment")), std::string(typed) == "012" ? 1 : -1)
        << typed;
  }
}

// An increment that is no whole number, or one beyond a 32-bit number, is named and no template
// is written; unticked, it is not used and not checked.
TEST_F(TemplateMaker, AnIncrementThatIsNoNumberIsNamedAndWritesNothing) {
  Port& slave = SlavePort("scada");
  DeviceWith("source", kVirtualPortIndex, {100});
  Editor->Session().CreatePortTemplate(slave);
  Get<QCheckBox>("CheckBox_Increment")->setChecked(true);
  // 2147483648 is the first number above the 32-bit maximum, and the empty text is refused like
  // any other text that is no number.
  for (const char* typed : {"12x", "2147483648", ""}) {
    SCOPED_TRACE(typed);
    Get<QLineEdit>("Edit_Increment")->setText(QString::fromLatin1(typed));
    // Removes what an earlier pass might have left, so the check below speaks for this pass alone.
    // A missing file is no error here.
    fs::remove(TemplatePath());
    EXPECT_EQ(Create(),
              std::vector<std::string>{"Failed: Template creation failed (1)\nIncrement \"" +
                                       std::string(typed) +
                                       "\" is no whole number in -2147483648..2147483647"});
    EXPECT_FALSE(fs::exists(TemplatePath()));
  }
  // The field still holds the empty text from the last pass, so the success shows that an unticked
  // increment is not read.
  Get<QCheckBox>("CheckBox_Increment")->setChecked(false);
  EXPECT_EQ(Create(), std::vector<std::string>{"Success: Template created"});
}

TEST_F(TemplateMaker, WithoutSlavePortsThePortChoiceIsDisabledAndWithoutDevicesCreateToo) {
  MasterPort("master");
  DeviceWith("dev", 0, {});
  Maker->show();
  EXPECT_FALSE(Get<QRadioButton>("RadioButton_Port")->isEnabled());
  EXPECT_FALSE(Get<QComboBox>("ComboBox_Port")->isEnabled());
  EXPECT_TRUE(Get<QRadioButton>("RadioButton_Device")->isChecked());
  EXPECT_TRUE(Get<QPushButton>("Button_OK")->isEnabled());
  // Hidden and shown again so that the window takes up the emptied device list. With neither ports
  // nor devices there is nothing to create from.
  Maker->hide();
  Setup->ClearDevices();
  Maker->show();
  EXPECT_FALSE(Get<QRadioButton>("RadioButton_Device")->isEnabled());
  EXPECT_FALSE(Get<QPushButton>("Button_OK")->isEnabled());
}

TEST_F(TemplateMaker, ThePortPopupPresetsThePortAndTheDevicePopupTheDevice) {
  SlavePort("up1");
  Port& second = SlavePort("up2");
  DeviceWith("d1", kVirtualPortIndex, {});
  Device& dev = DeviceWith("d2", kVirtualPortIndex, {});
  // Through the popups' own items, as the user reaches them.
  TClickedCell& clicked = Editor->Session().GridSettings().ClickedCell;
  // The popup items act on the clicked cell, so it is set to what the user would have clicked
  // before the item is triggered.
  clicked.Prt = &second;
  Editor->Session().EditingRoad().MenuItem_PortTemplateCreate->trigger();
  EXPECT_TRUE(Maker->isVisible());
  EXPECT_TRUE(Get<QRadioButton>("RadioButton_Port")->isChecked());
  // The list contains both upward ports, so the second one has index 1.
  EXPECT_EQ(Get<QComboBox>("ComboBox_Port")->currentIndex(), 1);
  EXPECT_EQ(Maker->ChosenPort(), &second);
  Maker->hide();
  clicked.Dev = &dev;
  Editor->Session().EditingRoad().menuCreateTemplateDev->trigger();
  EXPECT_TRUE(Get<QRadioButton>("RadioButton_Device")->isChecked());
  EXPECT_EQ(Maker->ChosenDevice(), &dev);
  // A device on the virtual port has no port to create.
  EXPECT_FALSE(Get<QGroupBox>("GroupBox_PortCreation")->isVisible());
  Maker->hide();
  // Without a preset the device still wins.
  Maker->show();
  EXPECT_TRUE(Get<QRadioButton>("RadioButton_Device")->isChecked());
  // The first device is chosen again, not d2, so the preset of the popup does not last beyond the
  // window it opened.
  EXPECT_EQ(Maker->ChosenDevice(), Setup->GetDev(0));
}

// The window may outlive the device it was opened for. Create then has to end quietly, with no box
// and no file, instead of using the deleted device.
TEST_F(TemplateMaker, ADeviceDeletedWhileTheWindowIsOpenIsNoLongerUsed) {
  MasterPort("master");
  Device& dev = DeviceWith("gone", 0, {1});
  Editor->Session().CreateDeviceTemplate(dev);
  // The reference dev is not used after this line, since its device is gone from the
  // configuration.
  Setup->ClearDevices();
  // Clicking makes the window look at its device again. Without one there is no port to offer, so
  // the group is hidden.
  Get<QRadioButton>("RadioButton_Device")->click();
  EXPECT_FALSE(Get<QGroupBox>("GroupBox_PortCreation")->isVisible());
  EXPECT_TRUE(Create().empty());
  EXPECT_FALSE(fs::exists(TemplatePath()));
}

// A port template describes the other end of the link: the master that would poll this slave port.
// What the port sends upward is what that master reads downward.
TEST_F(TemplateMaker, APortTemplateMirrorsTheSlavePortWithOrWithoutTheIncrement) {
  struct Case {
    bool Increment;
    std::vector<int32_t> Ups;
  };
  // With the default increment of 10000 the upward addresses 100 and 101 become 10100 and 10101.
  // Without an increment they are left at 0.
  for (const Case& c : {Case{true, {10100, 10101}}, Case{false, {0, 0}}}) {
    SCOPED_TRACE(c.Increment);
    // Both lists are emptied so that each pass has the same single port and device, and the
    // earlier pass adds nothing to the template.
    Setup->ClearDevices();
    Setup->ClearPorts();
    Port& slave = SlavePort("scada");
    DeviceWith("source", kVirtualPortIndex, {100, 101});
    Editor->Session().CreatePortTemplate(slave);
    Get<QCheckBox>("CheckBox_Increment")->setChecked(c.Increment);
    Get<QLineEdit>("Edit_prefix")->setText("S1 ");
    fs::remove(TemplatePath());
    EXPECT_EQ(Create(), std::vector<std::string>{"Success: Template created"});
    Maker->hide();

    auto t = ReadTemplate();
    ASSERT_EQ(t->GetPrtCount(), 1);
    Port& master = *t->GetPrt(0);
    // The roles are turned round: upward becomes downward and server becomes client, while the
    // query timeout is copied unchanged.
    EXPECT_EQ(master.GetProtocol(), prIec60870Down);
    EXPECT_EQ(master.GetComment(), "S1 scada");
    EXPECT_EQ(master.GetCommunicationMode(), kCommModeTcpIpClient);
    EXPECT_EQ(master.QueryTimeout, 33);
    EXPECT_TRUE(master.IsRequiredPort());
    ASSERT_EQ(t->GetDevCount(), 1);
    Device& dev = *t->GetDev(0);
    // The link address 7 and the ASDU address 9 belong to the port on the slave side and to the
    // device on the master side.
    EXPECT_EQ(dev.GetLinkaddr(), 7);
    EXPECT_EQ(dev.GetASDUaddr(), 9);
    EXPECT_EQ(dev.GetComment(), "S1 scada");
    EXPECT_EQ(dev.PortIndex, 0);
    std::vector<uint32_t> downs;
    std::vector<int32_t> ups;
    std::vector<std::string> comments;
    for (int i = 0; i < dev.GetObjectCount(); ++i) {
      const Objekt& o = *dev.GetObject(i);
      // The device also has status objects of its own that do not come from the source, so they
      // are left out of the comparison.
      if (o.IsDeviceStatusObject()) continue;
      downs.push_back(o.GetObjAddrDown());
      ups.push_back(o.GetAddressUp());
      comments.push_back(o.GetComment());
    }
    // The source's upward addresses are the downward addresses here, without the increment.
    EXPECT_EQ(downs, (std::vector<uint32_t>{100, 101}));
    EXPECT_EQ(ups, c.Ups);
    EXPECT_EQ(comments, (std::vector<std::string>{"S1 o100", "S1 o101"}));
  }
}

// The chosen button decides the section under which the port is written, and nothing else in the
// template changes with it.
TEST_F(TemplateMaker, ADeviceTemplateCopiesThePortInTheChosenSectionOrKeepsTheVirtualPort) {
  struct Case {
    const char* Choice;
    const char* Section;
  };
  // clang-format off
  const Case cases[] = {
      {"RadioButton_CreatePort",   "#Port Configuration"},
      {"RadioButton_PortIfNeeded", "#ReqPort Configuration"},
      {"RadioButton_NoPort",       "#TempPort Configuration"},
  };
  // clang-format on
  MasterPort("first");
  MasterPort("second");
  // The device uses the second port, index 1. The template contains that port alone, so the index
  // has to become 0 there.
  Device& dev = DeviceWith("on second", 1, {5, 6});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Choice);
    Editor->Session().CreateDeviceTemplate(dev);
    Get<QRadioButton>(c.Choice)->setChecked(true);
    fs::remove(TemplatePath());
    EXPECT_EQ(Create(), std::vector<std::string>{"Success: Template created"});
    Maker->hide();
    // The raw file is searched because the loaded data is the same for all three choices: one
    // port, whatever its section. The line end is part of the search, so a longer heading does not
    // match.
    EXPECT_NE(ReadAll(TemplatePath()).find(std::string(c.Section) + "\r\n"), std::string::npos);
    auto t = ReadTemplate();
    ASSERT_EQ(t->GetPrtCount(), 1);
    EXPECT_EQ(t->GetPrt(0)->GetComment(), "second");
    ASSERT_EQ(t->GetDevCount(), 1);
    EXPECT_EQ(t->GetDev(0)->GetComment(), "on second");
    EXPECT_EQ(t->GetDev(0)->PortIndex, 0);
    EXPECT_EQ(t->GetDev(0)->GetObjectCount(), dev.GetObjectCount());
  }

  // The virtual port is no port of the list, so none is written and the device keeps its special
  // index. Formulas are left out too, as their box was not ticked.
  Device& onVirtual = DeviceWith("virtual", kVirtualPortIndex, {7});
  Editor->Session().CreateDeviceTemplate(onVirtual);
  fs::remove(TemplatePath());
  EXPECT_EQ(Create(), std::vector<std::string>{"Success: Template created"});
  auto t = ReadTemplate();
  EXPECT_EQ(t->GetPrtCount(), 0);
  ASSERT_EQ(t->GetDevCount(), 1);
  EXPECT_EQ(t->GetDev(0)->PortIndex, kVirtualPortIndex);
  EXPECT_EQ(t->GetFrmObjCount(), 0);
}

// The formulas belong to the whole configuration and not to the device, so both are copied
// although the device has no objects.
TEST_F(TemplateMaker, AddFormulasCopiesEveryFormulaInOrder) {
  Device& dev = DeviceWith("dev", kVirtualPortIndex, {});
  Setup->InsertFormulaObjects(nullptr, -1, 2);
  Setup->GetFormulaObject(0)->SetComment("f1");
  Setup->GetFormulaObject(1)->SetComment("f2");
  Editor->Session().CreateDeviceTemplate(dev);
  Get<QCheckBox>("CheckBox_Formulas")->setChecked(true);
  EXPECT_EQ(Create(), std::vector<std::string>{"Success: Template created"});
  auto t = ReadTemplate();
  ASSERT_EQ(t->GetFrmObjCount(), 2);
  EXPECT_EQ(t->GetFormulaObject(0)->GetComment(), "f1");
  EXPECT_EQ(t->GetFormulaObject(1)->GetComment(), "f2");
}

TEST_F(TemplateMaker, AnExistingTemplateIsOverwrittenOnlyOnYes) {
  Device& dev = DeviceWith("dev", kVirtualPortIndex, {});
  Editor->Session().CreateDeviceTemplate(dev);
  EXPECT_EQ(Create(), std::vector<std::string>{"Success: Template created"});
  ASSERT_TRUE(fs::exists(Folder + "template.csv"));
  { std::ofstream(TemplatePath()) << "old"; }
  // No closes the question and ends the press: there is no second box, and the old contents stay.
  EXPECT_EQ(Create({QMessageBox::No}),
            std::vector<std::string>{"Overwrite: Template already exists. Overwrite template?"});
  EXPECT_EQ(ReadAll(TemplatePath()), "old");
  // After Yes a second box reports the success, so two answers are needed.
  EXPECT_EQ(Create({QMessageBox::Yes, QMessageBox::Ok}),
            (std::vector<std::string>{"Overwrite: Template already exists. Overwrite template?",
                                      "Success: Template created"}));
  EXPECT_NE(ReadAll(TemplatePath()), "old");
}

TEST_F(TemplateMaker, ANameOutsideTheFolderOrAFolderThatCannotBeMadeFailsWithOne) {
  Device& dev = DeviceWith("dev", kVirtualPortIndex, {});
  Editor->Session().CreateDeviceTemplate(dev);
  // These names are empty, stand for a folder, or contain a slash and so could lead out of the
  // templates folder.
  for (const char* name : {"../x", "", ".", "..", "a/b", "/x"}) {
    SCOPED_TRACE(name);
    Get<QLineEdit>("Edit_name")->setText(QString::fromLatin1(name));
    const std::vector<std::string> texts = Create();
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 tests whether the text starts this way. The reason after the name is
    // not compared.
    EXPECT_EQ(texts[0].rfind("Failed: Template creation failed (1)\nTemplate Name \"" +
                                 std::string(name) + "\" ",
                             0),
              0u)
        << texts[0];
  }
  // "../x" would have ended up here, next to the templates folder.
  EXPECT_FALSE(fs::exists(Dir / "x.csv"));
  // The name is checked before the folder is made, so a refused name leaves no empty folder
  // behind.
  EXPECT_FALSE(fs::exists(Folder));
  // A regular file where the folder would be: it cannot be made.
  { std::ofstream(Dir / "file") << "x"; }
  // A path that runs through a regular file cannot be created by any user, root included, so this
  // case needs no change of user.
  AppSettings().TemplateFolder = (Dir / "file" / "templates").string() + "/";
  Get<QLineEdit>("Edit_name")->setText("template");
  EXPECT_EQ(Create(),
            std::vector<std::string>{"Failed: Template creation failed (1)\nThe "
                                     "templates folder \"" +
                                     AppSettings().TemplateFolder + "\" cannot be made."});
}

// Root writes into read-only folders: as root the OK runs in a forked child as another user.
// The child shows no window and runs no event loop: its box is noted, not shown, and the press
// is all it does. The threads of Qt's pool, which earlier tests started, are ended first, so that
// the fork finds this thread alone and the child inherits no lock one of them held.
TEST_F(TemplateMaker, AReadOnlyTemplatesFolderFailsWithOne) {
  Device& dev = DeviceWith("dev", kVirtualPortIndex, {});
  Editor->Session().CreateDeviceTemplate(dev);
  QThreadPool::globalInstance()->waitForDone();
  RunUnprivileged([this](const std::string& Owned) {
    const std::string folder = Owned + "/templates/";
    fs::create_directories(folder);
    // Reading and entering stay allowed and writing is taken away, so the folder is found but
    // takes no new file.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Some users can write in spite of the permissions. The failure cannot be brought about for
    // them, so the case is skipped.
    if (::access(folder.c_str(), W_OK) == 0) {
      GTEST_SKIP() << "this user writes into read-only folders";
    }
    AppSettings().TemplateFolder = folder;
    TRecordedQuestions boxes;
    // Replaces the UI services until the end of this block, so the box's text goes into boxes and
    // the press returns without an event loop.
    TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
    Maker->Button_OKClick();
    // The recorder notes the text without the caption, so "Failed: " is missing here, unlike in
    // the texts that Create returns.
    EXPECT_EQ(boxes.Asked,
              std::vector<std::string>{"Template creation failed (1)\nThe templates "
                                       "folder \"" +
                                       folder + "\" takes no new files: Permission denied"});
    EXPECT_TRUE(fs::is_empty(folder));
  });
}

TEST_F(TemplateMaker, AFailedWriteReportsTwoAndLeavesTheOldTemplate) {
  Device& dev = DeviceWith("dev", kVirtualPortIndex, {1, 2, 3});
  // The maker has not run yet, so the folder has to be made by hand before an old template can be
  // put into it.
  fs::create_directories(Folder);
  { std::ofstream(TemplatePath()) << "old"; }
  Editor->Session().CreateDeviceTemplate(dev);
  std::vector<std::string> texts;
  {
    // The template is larger than this limit, so the write breaks off partway. The inner block
    // ends the limit before the checks, which keeps it away from other files.
    const TFileSizeLimit limit(64);
    texts = Create({QMessageBox::Yes, QMessageBox::Ok});
  }
  // The failure names the file and why.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Overwrite: Template already exists. Overwrite template?",
                                      "Failed: Template creation failed (2)\nCannot write \"" +
                                          TemplatePath() + "\": File too large"}));
  // The old template survives a write that failed halfway, even though the user had agreed to
  // overwrite it.
  EXPECT_EQ(ReadAll(TemplatePath()), "old");
  // One entry means that the old template is all there is, with no partly written file left beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace qor::test
