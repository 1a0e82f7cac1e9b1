#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/dialogs/redirection_dialog.h"
#include "editor/dialogs/rtu_modules.h"
#include "editor/grids/grid.h"
#include "iec_link_fixture.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::TIecOutstation;

// Boxes noted as "caption: text"; a question is answered Yes or No as the test says.
class TAnswers : public TUiServices {
 public:
  int ShowMessageBox(void* /*Owner*/, std::string_view Text, std::string_view Caption,
                     uint32_t Flags) override {
    Boxes.push_back(std::string(Caption) + ": " + std::string(Text));
    if ((Flags & mb::MB_TYPEMASK) == mb::MB_YESNO) return Yes ? mb::IDYES : mb::IDNO;
    return mb::IDOK;
  }
  uint32_t ResolveColor(uint32_t Color) override { return Color; }
  std::vector<std::string> Boxes;
  bool Yes = true;
};

// The launcher's link on an outstation on 127.0.0.1 and the module editor it makes, which keeps
// its working file in the test's own start folder.
class RTUModulesTransfer : public test::IecLinkFixture {
 protected:
  void SetUp() override {
    SavedCwd = fs::current_path();
    Start = fs::temp_directory_path() /
            ("qor-rtutransfer-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Start);
    fs::create_directories(Start);
    fs::current_path(Start);
    IecLinkFixture::SetUp();
    SetUiServices(&Answers);
    Form = GetRTUModules();
    Form->DecimalSeparator = '.';
  }
  void TearDown() override {
    Form->hide();
    SetUiServices(&Recorder);
    IecLinkFixture::TearDown();
    fs::current_path(SavedCwd);
    fs::remove_all(Start);
  }

  void Connect(TIecOutstation& Station) {
    TQorCommunicationIni& c = AppSettings().Communication;
    c.UseSSH = false;
    c.UseSerial = false;
    c.UseNetwork = true;
    c.NetworkIP = "127.0.0.1";
    c.NetworkPort = Station.Port();
    c.NetworkIEC = 104;
    c.ASDUAddressLength = 2;
    c.ObjectAddressLength = 3;
    Launcher->StartIecLink(true);
    ASSERT_TRUE(Online());
  }
  void Trigger(const char* Action) {
    QAction* action = Form->findChild<QAction*>(QString::fromLatin1(Action));
    ASSERT_NE(action, nullptr) << Action;
    action->trigger();
  }
  // The window's one-second timer, until Done. While a request waits, a tick comes only once
  // the thread has reported on it (done or refused), and after the calls it posted before: each
  // tick counts down the request's time-out, which a busy machine must not run down.
  bool Ticks(const std::function<bool()>& Done) {
    return Pump(
        [&] {
          const TIecController record = Channel1().Controllers[1];
          // What the thread posted before its report.
          MainThread()->PumpUntil([] { return true; }, 0);
          if (!Waiting() || record.TransferDone != 0 || record.RefusedCause != 0) {
            Form->Timer1Timer();
          }
          return Done();
        },
        60000);
  }
  std::string Message() const { return Form->Message(); }
  bool Waiting() const { return Message().rfind("Wait until data is", 0) == 0; }

  fs::path SavedCwd;
  fs::path Start;
  TAnswers Answers;
  TRTUModules* Form = nullptr;
};

std::map<uint32_t, uint16_t> CommonWords(uint16_t Version) {
  std::map<uint32_t, uint16_t> words;
  for (uint32_t w = 0; w < 15; ++w) words[0xFC00 + w] = 0;
  words[0xFC0D] = Version;
  words[0xFC0E] = 45;
  return words;
}

// The common words come in before the outputs: the panel lays out ten rows in time for them.
TEST_F(RTUModulesTransfer, ADOModuleOfVersion6ReadsIntoTenControlRows) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  std::map<uint32_t, uint16_t> words = CommonWords(0x3600);
  for (uint32_t r = 0; r < 10; ++r) {
    for (uint32_t p = 0; p < 6; ++p) words[0xFC40 + 16 * r + p] = static_cast<uint16_t>(r + 100);
  }
  station.SetModuleWords(words);
  Connect(station);
  Form->SelectDOModule();
  Form->show();
  TQorGrid* grid = Form->Grid(rtControls);
  ASSERT_EQ(grid->RowCount() - 2, 8);
  Trigger("ToolButton1");
  EXPECT_EQ(Message(), "Wait until data is read");
  ASSERT_TRUE(Ticks([&] { return !Waiting(); }));
  EXPECT_EQ(Message(), "OK");
  EXPECT_EQ(grid->RowCount() - 2, 10);
  EXPECT_EQ(grid->CellText(3, 11), "109");
  EXPECT_EQ(grid->CellText(4, 11), "110");
  EXPECT_EQ(grid->CellText(1, 11), "109");  // no text of the list for it
  EXPECT_EQ(Form->findChild<QLabel*>("Label7")->text(), "DO 6.00");
  EXPECT_EQ(Form->ProgressBar()->value(), 0);
}

TEST_F(RTUModulesTransfer, TheWriteCommandAsksOnceThenSendsTheModuleTheCommonWordsAndCommand1) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  station.SetModuleWords(CommonWords(0x1520));
  Connect(station);
  Form->SelectDIModule();
  Form->show();
  auto& formula = Form->Data().Rows[rtFormulas][0];
  formula[1] = "2";
  formula[2] = "-3";
  formula[3] = "AND";
  formula[4] = "5";
  Form->DataChanged();

  Answers.Yes = false;
  Trigger("ToolButton2");
  Form->Timer1Timer();
  EXPECT_EQ(Message(), "");
  EXPECT_TRUE(station.Written().empty());

  Answers.Yes = true;
  Answers.Boxes.clear();
  Trigger("ToolButton2");
  ASSERT_TRUE(Ticks([&] { return station.LastResetQualifier() == 1; }));
  EXPECT_EQ(Answers.Boxes,
            std::vector<std::string>{"Confirm: Do you want to overwrite the configuration ?"});
  const std::map<uint32_t, uint16_t> words = station.ModuleWords();
  EXPECT_EQ(words.at(0xFC40 + 16 * 24), 2);
  EXPECT_EQ(words.at(0xFC40 + 16 * 24 + 1), 0x8002);
  EXPECT_EQ(words.at(0xFC40 + 16 * 24 + 2), 0x0204);
  EXPECT_EQ(words.at(0xFC01), 1);  // the controller address 2 of the defaults, less one
  EXPECT_EQ(Message(), "OK");
}

// A file's values that their checks refuse stay as read in the window, but a write to the
// module refuses them, naming each, and sends nothing of its step: a cell stops the module
// section, a common value the common section and the command after it.
TEST_F(RTUModulesTransfer, ValuesReadFromAFileThatTheChecksRefuseNeverReachTheModule) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  station.SetModuleWords(CommonWords(0x1520));
  Connect(station);
  Form->SelectDIModule();
  Form->show();
  const auto open = [&](const std::string& Name) {
    const std::string file = (Start / Name).string();
    EXPECT_TRUE(Form->SaveCSVFile(file));
    Form->LoadCSVFile(file);
    EXPECT_FALSE(Form->AsReadValues().empty());
  };
  Form->Data().Rows[rtDigitalInputs][0][4] = "abc";
  open("cell.csv");
  Trigger("ToolButton2");
  Form->Timer1Timer();
  EXPECT_EQ(Message(),
            "Digital inputs, row 1, Tolerant time: \"abc\" is no whole number in 0..65535");
  EXPECT_TRUE(station.Written().empty());

  Form->Data().Rows[rtDigitalInputs][0][4] = "7";
  Form->Data().Common[rcsCommSpeed] = "99 - x;reboot";
  open("common.csv");
  Trigger("ToolButton2");
  ASSERT_TRUE(Ticks([&] { return !Waiting() && Message() != "OK"; }));
  EXPECT_EQ(Message(),
            "Common parameters, Comm. speed: \"99 - x;reboot\" is none of the field's choices");
  const std::vector<std::pair<uint32_t, uint16_t>> written = station.Written();
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(std::count_if(written.begin(), written.end(),
                          [](const auto& Word) { return Word.first < 0xFC40; }),
            0);
  EXPECT_EQ(station.ModuleWords().at(0xFC40 + 3), 7);
  EXPECT_NE(station.LastResetQualifier(), 1);
}

// The module's sections end with its read: a redirection activated afterwards sends the
// station its own words only.
TEST_F(RTUModulesTransfer, ARedirectionAfterAModuleReadSendsNoModuleWords) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  std::map<uint32_t, uint16_t> words = CommonWords(0x3500);
  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t p = 0; p < 6; ++p) words[0xFC40 + 16 * r + p] = 0;
  }
  station.SetModuleWords(words);
  Connect(station);
  Form->SelectDOModule();
  Form->show();
  Trigger("ToolButton1");
  ASSERT_TRUE(Ticks([&] { return !Waiting(); }));
  EXPECT_EQ(Message(), "OK");
  ASSERT_TRUE(station.Written().empty());

  TKXF_QJN_RedirForm* redirection = GetKXF_QJN_RedirForm();
  redirection->PollIntervalMs = 10;
  redirection->show();
  redirection->findChild<QLineEdit*>("EditDevNo")->setText("12");
  redirection->findChild<QPushButton*>("ButtonActivate")->click();
  EXPECT_TRUE(Pump([&] { return !redirection->Busy(); }));
  redirection->hide();
  const std::vector<std::pair<uint32_t, uint16_t>> written = station.Written();
  std::vector<uint16_t> sent;
  for (const auto& [address, value] : written) sent.push_back(value);
  EXPECT_EQ(sent, (std::vector<uint16_t>{0, 12}));
  EXPECT_EQ(std::count_if(written.begin(), written.end(),
                          [](const auto& Word) { return Word.first >= 0xFC00; }),
            0);
}

TEST_F(RTUModulesTransfer, ClosingInterruptsAPendingReadAndTheFieldShowsUnknownNumbers) {
  IecChannels().Access(
      [](TIecTableData& data) { data.Channels[1].Controllers[1].ControllerNumber = 1; });
  Form->SelectAIModule();
  Form->show();
  QLineEdit* field = Form->ControllerNumberEdit();
  const auto type = [&](const QString& Text) {
    field->clear();
    for (QChar c : Text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
    return field->palette().color(QPalette::Base);
  };
  EXPECT_EQ(type("7"), QColor(Qt::red));
  EXPECT_EQ(type("1"), QColor(Qt::white));

  Trigger("ToolButton1");
  EXPECT_EQ(Message(), "Wait until data is read");
  EXPECT_EQ(Channel1().ReadTarget, 1);
  Form->close();
  EXPECT_EQ(Message(), "Interrupted");
  EXPECT_EQ(Channel1().ReadTarget, 0);
  EXPECT_EQ(Channel1().RequestPosted, 0);
  EXPECT_TRUE(fs::exists(Start / "db.csv"));
}

}  // namespace
}  // namespace qor
