#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "editor/helpers/dialog_entries.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "foundation/ui_services.h"
#include "iec61850ui/compare_dialog.h"
#include "iec61850ui/ied_pick_dialog.h"
#include "model/iec61850_test_helpers.h"
#include "model/port.h"
#include "scl_dialog_fixture.h"

namespace qor::test {
namespace {

// A click as the window system delivers it: a window a modal dialog blocks does not get it.
void SystemClick(QWidget* Target) {
  QWindow* window = Target->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint at = window->mapFromGlobal(Target->mapToGlobal(Target->rect().center()));
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
}

class IEDPickDialog : public SclDialogTest {
 protected:
  TForm_iec61850IEDPickForm* Form() { return GetForm_iec61850IEDPickForm(); }
  QComboBox* Files() { return Child<QComboBox>(Form(), "cbFile"); }
  QComboBox* IEDs() { return Child<QComboBox>(Form(), "cbIED"); }
  QListWidget* Datasets() { return Child<QListWidget>(Form(), "cbDatasets"); }
  QCheckBox* Check(const char* Name) { return Child<QCheckBox>(Form(), Name); }
  QToolButton* Adv() { return Child<QToolButton>(Form(), "SpeedButton_adv"); }
  QWidget* Panel() { return Child<QWidget>(Form(), "Panel_ObjSelection"); }
  QString DropDownText() {
    return Child<QToolButton>(Form(), "AdvControlDropDown_Datasets")->text();
  }
  QStringList Info() {
    const QString text = Child<QPlainTextEdit>(Form(), "Memo_info")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }
  QStringList DatasetEntries() {
    QStringList entries;
    for (int i = 0; i < Datasets()->count(); ++i) entries << Datasets()->item(i)->text();
    return entries;
  }
  void CheckDataset(int Index, bool On) {
    Datasets()->item(Index)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
  }
  // Runs the dialog on the device, doing Act once it is up, and presses Button.
  int Run(Device* Dev, const std::function<void()>& Act, const char* Button = "Button_OK") {
    Form()->SetDevice(Dev);
    bool acted = false;
    QTimer::singleShot(0, [&] {
      if (QApplication::activeModalWidget() != Form()) return;
      acted = true;
      Act();
      Child<QPushButton>(Form(), Button)->click();
    });
    const int result = Form()->exec();
    EXPECT_TRUE(acted);
    return result;
  }

  T61850Data* Load(const char* Name) {
    T61850Data* data = Config.Get61850List()->LoadFile(Scl(Name));
    EXPECT_NE(data, nullptr) << Name;
    return data;
  }
  // A device of the IEC 61850 client bound to reportcontrol.scd's "IED2".
  Device* BoundDevice() {
    T61850Data* data = Load("reportcontrol.scd");
    Device* dev = AddDevice(prIec61850Down, 0);
    dev->Get61850Filter().SetSource(data, data->FindIED("IED2"));
    Config.ClearModified();
    return dev;
  }
};

TEST_F(IEDPickDialog, RegisteredWithTheEditorsDialogEntries) {
  RegisterIec61850UI({[this] { return &Config; }});
  EXPECT_EQ(GetForm_iec61850IEDPick(), Form());
  EXPECT_EQ(Form()->windowTitle(), "IED Pick");
  EditorDialogGetters() = TEditorDialogGetters{};
}

TEST_F(IEDPickDialog, OpensOnTheDevicesFileAndIEDWithItsDatasets) {
  REQUIRE_SHARED_DATA("scl");
  Load("valid2007B4.scd");
  Device* dev = BoundDevice();
  Form()->SetDevice(dev);
  Form()->show();
  EXPECT_EQ(Files()->itemText(0), "-");
  EXPECT_EQ(Files()->count(), 3);
  EXPECT_EQ(Files()->currentText(), "reportcontrol.scd");
  EXPECT_EQ(IEDs()->itemText(0), "-");
  EXPECT_EQ(IEDs()->currentText(), "IED2");
  EXPECT_EQ(DatasetEntries(),
            QStringList({"LLN0$GooseDataSet1 (4)", "XSWI1$dataSet (2)", "XSWI2$dataSet (2)"}));
  EXPECT_EQ(Check("CheckBox_CreateDO")->text(), "Create DO objects (2)");
  EXPECT_EQ(Check("CheckBox_CreateAO")->text(), "Create AO objects (0)");

  // The whole IED: every data set checked, "Adv" up and hidden with "Create objects" unchecked.
  EXPECT_FALSE(Adv()->isChecked());
  EXPECT_TRUE(Adv()->isHidden());
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_EQ(DropDownText(), "All");
  // Ten objects, eight references: none of them in the device yet.
  EXPECT_EQ(Info(), QStringList({"Dataset count:     3", "Obejct count:     10 (0+8-0)        "}));

  struct Case {
    std::vector<bool> Checked;
    QString Text;
  };
  // clang-format off
  for (const Case& c : std::vector<Case>{
           {{true, false, true}, "1,3: LLN0$GooseDataSet1,XSWI2$dataSet"},
           {{false, true, false}, "2: XSWI1$dataSet"},
           {{false, false, false}, "None"},
           {{true, true, true}, "All"}}) {
    // clang-format on
    for (int i = 0; i < 3; ++i) CheckDataset(i, c.Checked[static_cast<size_t>(i)]);
    EXPECT_EQ(DropDownText(), c.Text);
  }
  // The button drops the check list down.
  Child<QToolButton>(Form(), "AdvControlDropDown_Datasets")->click();
  EXPECT_TRUE(Datasets()->isVisible());
  Datasets()->window()->hide();
  // The dialog's selection is a copy: the filter changes only on OK.
  EXPECT_EQ(dev->Filter().Selection->GetText(), "<ALL>");
}

TEST_F(IEDPickDialog, ASelectionIsStoredWholeOnlyWhileThePanelIsHidden) {
  REQUIRE_SHARED_DATA("scl");
  Device* dev = BoundDevice();
  const int ownObjects = dev->GetObjectCount();
  // Every data set and both command boxes checked, the panel shown.
  EXPECT_EQ(Run(dev,
                [this] {
                  Check("CheckBox_Create")->click();
                  EXPECT_FALSE(Adv()->isHidden());
                  Adv()->click();
                  EXPECT_FALSE(Panel()->isHidden());
                  EXPECT_EQ(DropDownText(), "All");
                }),
            QDialog::Accepted);
  EXPECT_EQ(dev->Filter().Selection->GetText(),
            "<AO>+<DO>+LLN0$GooseDataSet1+XSWI1$dataSet+XSWI2$dataSet");
  // The objects were made from the IED: each marked new.
  const int made = dev->GetObjectCount() - ownObjects;
  EXPECT_EQ(made, 8);
  EXPECT_EQ(dev->GetObject(dev->GetObjectCount() - 1)->GetChangeMark(), 1);
  EXPECT_TRUE(Config.IsModified());

  // Shown again on that selection, "Adv" is down; up again stores the whole IED.
  Config.ClearModified();
  EXPECT_EQ(Run(dev,
                [this] {
                  EXPECT_TRUE(Adv()->isChecked());
                  EXPECT_FALSE(Panel()->isHidden());
                  Adv()->click();
                  EXPECT_TRUE(Panel()->isHidden());
                }),
            QDialog::Accepted);
  EXPECT_EQ(dev->Filter().Selection->GetText(), "<ALL>");
  EXPECT_EQ(dev->GetObjectCount() - ownObjects, made);

  // Two data sets and no commands: the information lines count what the device lacks.
  EXPECT_EQ(Run(dev,
                [this] {
                  Adv()->click();
                  CheckDataset(1, false);
                  Check("CheckBox_CreateDO")->click();
                  Check("CheckBox_CreateAO")->click();
                  // Six of the device's eight references are chosen.
                  EXPECT_EQ(Info().value(1), "Obejct count:     10 (8+0-2)        ");
                }),
            QDialog::Accepted);
  EXPECT_EQ(dev->Filter().Selection->GetText(), "LLN0$GooseDataSet1+XSWI2$dataSet");
}

// OK without "Create objects" cancels, yet what it changed is the configuration's: it is
// marked modified, so closing it asks to save.
TEST_F(IEDPickDialog, OKWithoutCreateChangesTheFilterOnlyAndMarksTheConfiguration) {
  REQUIRE_SHARED_DATA("scl");
  Device* dev = BoundDevice();
  const int objects = dev->GetObjectCount();
  EXPECT_EQ(Run(dev, [] {}), QDialog::Rejected);
  EXPECT_FALSE(Config.IsModified());  // nothing changed

  EXPECT_EQ(Run(dev, [this] { IEDs()->setCurrentIndex(IEDs()->findText("IED3")); }),
            QDialog::Rejected);
  EXPECT_EQ(dev->Filter().IEDName, "IED3");
  EXPECT_EQ(dev->GetObjectCount(), objects);
  EXPECT_TRUE(Config.IsModified());

  // Cancel leaves the filter.
  Config.ClearModified();
  EXPECT_EQ(
      Run(
          dev, [this] { IEDs()->setCurrentIndex(IEDs()->findText("IED2")); }, "Button_Cancel"),
      QDialog::Rejected);
  EXPECT_EQ(dev->Filter().IEDName, "IED3");
  EXPECT_FALSE(Config.IsModified());
}

// The boxes the dialog shows, noted and answered OK instead of shown.
class TIedPickBoxes : public TUiServices {
 public:
  int ShowMessageBox(void*, std::string_view Text, std::string_view Caption, uint32_t) override {
    Seen.push_back(std::string(Caption) + ": " + std::string(Text));
    return mb::IDOK;
  }
  uint32_t ResolveColor(uint32_t Color) override { return Color; }
  std::vector<std::string> Seen;
};

// A port of TCP/IP takes the IED's address with the IED's TCP port, and keeps its own where the
// IED's file gives none ("0.0.0.0"); either way the box says which.
TEST_F(IEDPickDialog, UpdateNetworkSettingsTakesTheIEDsAddressOrKeepsThePorts) {
  REQUIRE_SHARED_DATA("scl");
  TIedPickBoxes boxes;
  TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
  T61850Data* data = Load("communication.scd");
  Device* dev = AddDevice(prIec61850Down, 0);
  Port* port = dev->GetPort();
  ASSERT_NE(port, nullptr);
  port->SetCommunicationMode(kCommModeTcpIpClient);
  TPortTcpIpConf conf = port->GetTcpIp();
  TcpIpConfSetIP(conf, "127.0.0.1");
  TcpIpConfSetPort(conf, 10102);
  struct Case {
    const char* IED;
    std::string Endpoint;
    bool Modified;
    std::string Box;
  };
  const TIEDItem* publisher = data->FindIED("GOOSE_Publisher");
  ASSERT_NE(publisher, nullptr);
  ASSERT_NE(publisher->IP, "0.0.0.0");
  ASSERT_EQ(data->FindIED("GOOSE_Subscriber")->IP, "0.0.0.0");
  const int number = port->Index + 1;
  const Case cases[] = {
      {"GOOSE_Subscriber", "127.0.0.1:10102", false,
       fmt::format("Update network settings: communication.scd gives IED GOOSE_Subscriber no IP "
                   "address: port {} keeps its network settings 127.0.0.1:10102.",
                   number)},
      {"GOOSE_Publisher", publisher->IP + ":7001", true,
       fmt::format("Update network settings: Port {} takes its network settings from "
                   "communication.scd, IED GOOSE_Publisher: IP address {} and TCP port 7001.",
                   number, publisher->IP)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.IED);
    port->SetTcpIp(conf);
    dev->Get61850Filter().SetSource(data, data->FindIED(c.IED));
    Config.ClearModified();
    boxes.Seen.clear();
    // The box keeps its tick from the last showing.
    EXPECT_EQ(Run(dev,
                  [this] {
                    if (!Check("CheckBox_UpdNet")->isChecked()) Check("CheckBox_UpdNet")->click();
                  }),
              QDialog::Rejected);
    EXPECT_EQ(TcpIpConfGetEndpoint(port->GetTcpIp()), c.Endpoint);
    EXPECT_EQ(Config.IsModified(), c.Modified);
    EXPECT_EQ(boxes.Seen, std::vector<std::string>{c.Box});
  }

  // Without an IED the port is left alone, and nothing is said.
  port->SetTcpIp(conf);
  boxes.Seen.clear();
  EXPECT_EQ(Run(dev, [this] { IEDs()->setCurrentIndex(0); }), QDialog::Rejected);
  EXPECT_EQ(TcpIpConfGetEndpoint(port->GetTcpIp()), "127.0.0.1:10102");
  EXPECT_TRUE(dev->Filter().FileName.empty());
  EXPECT_TRUE(boxes.Seen.empty());
}

// What the box says of the port is what a save of the configuration then holds: an address
// taken by a port of TCP/IP, and nothing for a port whose communication mode has no TCP/IP
// settings, whose mode stays as the user set it.
TEST_F(IEDPickDialog, UpdateNetworkSettingsSaysWhatTheSavedFileHolds) {
  REQUIRE_SHARED_DATA("scl");
  TIedPickBoxes boxes;
  TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
  T61850Data* data = Load("valid2007B4.scd");
  const TIEDItem* ied = data->FindIED("IED1");
  ASSERT_NE(ied, nullptr);
  ASSERT_EQ(ied->IP, "192.168.210.111");
  Device* dev = AddDevice(prIec61850Down, 0);
  Port* port = dev->GetPort();
  ASSERT_NE(port, nullptr);
  const int number = port->Index + 1;
  const std::string taken = fmt::format(
      "Update network settings: Port {} takes its network settings from "
      "valid2007B4.scd, IED IED1: IP address 192.168.210.111 and TCP port 7001.",
      number);
  const auto none = [&](const char* Mode) {
    return fmt::format(
        "Update network settings: Port {} has no network settings to take those "
        "of valid2007B4.scd, IED IED1: its communication mode \"{}\" has no "
        "TCP/IP settings.",
        number, Mode);
  };
  struct Case {
    uint8_t Mode;
    std::string Box;
  };
  const Case cases[] = {
      {kCommModeTcpIpClient, taken},
      {kCommModeRtsCts, none("RTS/CTS Control")},
      {kCommModeNoControl, none("No Control")},
  };
  test61850::TempFolder folder;
  TConfLoaderSaver saver;
  saver.SetData(&Config);
  for (const Case& c : cases) {
    SCOPED_TRACE(CommModeNames[c.Mode]);
    port->SetCommunicationMode(c.Mode);
    port->SetTcpIp(TPortTcpIpConf{});
    dev->Get61850Filter().SetSource(data, data->FindIED("IED1"));
    boxes.Seen.clear();
    Run(dev, [this] {
      if (!Check("CheckBox_UpdNet")->isChecked()) Check("CheckBox_UpdNet")->click();
    });
    EXPECT_EQ(boxes.Seen, std::vector<std::string>{c.Box});
    EXPECT_EQ(port->GetCommunicationMode(), c.Mode);

    const std::string file = folder.Path() + "saved.csv";
    int kind = cFileKindCSV;
    ASSERT_TRUE(saver.SaveToFile(file, kind));
    TKXSetupDataFile saved;
    saved.GetProductSettings().SetProductCode("KXH");
    ASSERT_TRUE(saved.Loader().LoadFromFile(file));
    const Port& back = *saved.Ports().GetItem(port->Index);
    const bool stored = IsTcpIpCommMode(back.GetCommunicationMode()) &&
                        TcpIpConfGetEndpoint(back.GetTcpIp()) == "192.168.210.111:7001";
    // What was said, not what was meant to be said.
    EXPECT_EQ(stored, boxes.Seen == std::vector<std::string>{taken});
    EXPECT_EQ(test61850::ReadText(file).find("192.168.210.111") != std::string::npos, stored);
  }
}

TEST_F(IEDPickDialog, AnUnboundDeviceOpensOnNothingAndAFileSelectsItsFirstIED) {
  REQUIRE_SHARED_DATA("scl");
  T61850Data* data = Load("reportcontrol.scd");
  ASSERT_GT(data->IEDs.Count(), 1);
  Device* dev = AddDevice(prIec61850Down, 0);
  Form()->SetDevice(dev);
  Form()->show();
  EXPECT_EQ(Files()->currentText(), "-");
  EXPECT_EQ(IEDs()->count(), 1);
  EXPECT_EQ(IEDs()->currentText(), "-");
  EXPECT_TRUE(Info().isEmpty());
  EXPECT_EQ(Datasets()->count(), 0);
  EXPECT_EQ(Check("CheckBox_CreateDO")->text(), "Create DO objects");

  Files()->setCurrentIndex(1);
  TFastStringList<TIEDItem*> names(false, TDuplicates::dupAccept);
  data->ListIEDNames(names);
  EXPECT_EQ(IEDs()->count(), names.Count() + 1);
  EXPECT_EQ(IEDs()->currentIndex(), 1);
  EXPECT_EQ(IEDs()->currentText().toStdString(), names.Strings(0));
  EXPECT_EQ(Info().size(), 2);
  Form()->hide();
}

// The model unlinks the devices of a description it frees, and the device finds its file
// anew: the dialog shows the new description (AddressSanitizer watches for a read of the freed
// one).
TEST_F(IEDPickDialog, ARemovedDescriptionIsNotFollowed) {
  REQUIRE_SHARED_DATA("scl");
  Device* dev = BoundDevice();
  Config.Get61850List()->RemoveAndFree(dev->Get61850Filter().Data);
  ASSERT_EQ(Config.Get61850List()->Count(), 0);
  Form()->SetDevice(dev);
  Form()->show();
  ASSERT_EQ(Config.Get61850List()->Count(), 1);
  EXPECT_EQ(dev->Filter().Data, Config.Get61850List()->GetData(0));
  EXPECT_EQ(Files()->currentText(), "reportcontrol.scd");
  EXPECT_EQ(IEDs()->currentText(), "IED2");
  EXPECT_EQ(Datasets()->count(), 3);
  Form()->hide();
}

// The compare window its button shows takes input while the dialog runs; the window the dialog
// was opened from does not.
TEST_F(IEDPickDialog, TheCompareWindowStaysUsableWhileTheDialogRuns) {
  REQUIRE_SHARED_DATA("scl");
  Device* dev = BoundDevice();
  QWidget editor;
  auto* editorButton = new QPushButton(QStringLiteral("Add"), &editor);
  int editorClicks = 0;
  QObject::connect(editorButton, &QPushButton::clicked, [&] { ++editorClicks; });
  editor.resize(300, 200);
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  // Shown from the editor's menu before.
  GetForm_Compare61850Form()->show();
  GetForm_Compare61850Form()->hide();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));

  EXPECT_EQ(Run(
                dev,
                [&] {
                  EXPECT_EQ(Form()->windowModality(), Qt::WindowModal);
                  Child<QPushButton>(Form(), "Button_Compare")->click();
                  TForm_Compare61850Form* compare = GetForm_Compare61850Form();
                  ASSERT_TRUE(compare->isVisible());
                  EXPECT_EQ(Child<QLabel>(compare, "LabelFlist")->text(), "reportcontrol.scd");
                  SystemClick(Child<QPushButton>(compare, "Button_open"));
                  EXPECT_EQ(Choices, 1);
                  SystemClick(editorButton);
                  EXPECT_EQ(editorClicks, 0);
                },
                "Button_Cancel"),
            QDialog::Rejected);
  // Once it is closed, the editor takes input again.
  SystemClick(editorButton);
  EXPECT_EQ(editorClicks, 1);
  GetForm_Compare61850Form()->hide();
}

}  // namespace
}  // namespace qor::test
