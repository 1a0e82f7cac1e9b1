#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/iec_master.h"
#include "comm/rtu_transfer.h"
#include "formats/rtu_module_csv.h"
#include "foundation/main_thread.h"
#include "foundation/resources.h"
#include "iec_fixture.h"
#include "iec_outstation.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using S = TRTUSection;
using test::TIecOutstation;

// The window as the transfer sees it: the module's texts from the built-in defaults, the
// window's answers recorded. The panel lays a DO module out anew by its version, as the window
// does.
class TFakeWindow : public TRTUTransferHost {
 public:
  explicit TFakeWindow(TRTUModuleKind Kind) {
    Module.Selected = Kind;
    Module.Configure();
    std::vector<std::string> lines;
    LoadResourceLines(RTUDefaultResourceName(Kind), cRTUResourceType, lines);
    ReadRTUModuleLines(lines, Module, '.');
  }

  std::string& Cell(S Section, int Row, int Column) {
    return Module.Rows[static_cast<std::size_t>(RTUTableOf(Section))]
        .at(static_cast<std::size_t>(Row - 1))
        .at(static_cast<std::size_t>(Column));
  }
  std::string& Common(int Slot) { return Module.Common.at(static_cast<std::size_t>(Slot)); }
  int Rows(S Section) const {
    return static_cast<int>(Module.Rows[static_cast<std::size_t>(RTUTableOf(Section))].size());
  }
  int Count(const std::string& Message) const {
    return static_cast<int>(std::count(Messages.begin(), Messages.end(), Message));
  }
  std::string LastMessage() const { return Messages.empty() ? "" : Messages.back(); }

  void CommonToControls() override {
    ++PanelFills;
    Module.CommonChanged();
    if (Module.Selected == rmkDO && Module.Kind == rmkDO && Transfer) Transfer->ConfigureModule();
  }
  void GridsFilled() override { ++GridFills; }
  void UpdateDoubleInputs() override { ++PairUpdates; }
  void SetMessage(const std::string& Text) override { Messages.push_back(Text); }
  void SetProgress(int Percent) override { Progress = Percent; }
  bool Confirm(const std::string& Question) override {
    Questions.push_back(Question);
    return AnswerYes;
  }

  TRTUModuleData Module;
  TRTUTransfer* Transfer = nullptr;
  std::vector<std::string> Messages;
  std::vector<std::string> Questions;
  bool AnswerYes = true;
  int Progress = -1;
  int PanelFills = 0;
  int GridFills = 0;
  int PairUpdates = 0;
};

// The transfer over the table alone; the test plays the master thread's part and the timer's.
class RTUTransferTable : public ::testing::Test {
 protected:
  RTUTransferTable() {
    test::SetUpChannel(tables, test::cRoadSerial, 1);  // baud code 8: 300 s
  }

  void Make(TRTUModuleKind Kind) {
    editor = std::make_unique<TFakeWindow>(Kind);
    transfer = std::make_unique<TRTUTransfer>(editor->Module, *editor, tables, image);
    editor->Transfer = transfer.get();
    transfer->ConfigureModule();
  }
  bool Posted() {
    return test::OnChannel(tables, [](TIecChannel& ch) { return ch.RequestPosted != 0; });
  }
  // What the thread does at the end of a transfer: every word marked, the record done.
  void ThreadDone() {
    image.Access([](TRTUParamImageData& d) {
      d.CommonReceived.fill(1);
      for (auto& row : d.AIReceived) row.fill(1);
      for (auto& row : d.DOReceived) row.fill(1);
      for (auto& row : d.DIReceived) row.fill(1);
      for (auto& row : d.FormulaReceived) row.fill(1);
      d.CommonWords[13] = 0x1520;
    });
    test::OnChannel(tables, [](TIecChannel& ch) { return ch.Controllers[1].TransferDone = 1; });
  }

  TIecTables tables;
  TRTUParamImage image;
  std::unique_ptr<TFakeWindow> editor;
  std::unique_ptr<TRTUTransfer> transfer;
};

TEST_F(RTUTransferTable, TheControllerFieldFindsTheFirstRecordAndCommandsReachEveryOne) {
  Make(rmkDI);
  tables.Access([](TIecTableData& data) {
    data.Channels[3].Controllers[2].ControllerNumber = 7;
    data.Channels[5].Controllers[1].ControllerNumber = 7;
    data.Channels[3].LinkType = cIecLinkTcpClient;
    data.Channels[3].BaudCode = 12;
  });
  transfer->SetControllerText("7___");
  EXPECT_TRUE(transfer->ControllerKnown());
  transfer->SendCommand(2);
  transfer->SendCommand(6);  // no such command
  tables.Access([](TIecTableData& data) {
    EXPECT_EQ(data.Channels[3].Controllers[2].ResetCommand, 2);
    EXPECT_EQ(data.Channels[5].Controllers[1].ResetCommand, 2);
    EXPECT_EQ(data.Channels[1].Controllers[1].ResetCommand, 0);
  });
  transfer->StartRead();
  EXPECT_EQ(editor->LastMessage(), "Wait until data is read");
  EXPECT_EQ(transfer->TargetChannel(), 3);
  EXPECT_EQ(transfer->TargetRecord(), 2);
  EXPECT_EQ(transfer->ReadCountdown(), 60 * 5);  // a TCP link waits five times the speed's time
  tables.Access([](TIecTableData& data) {
    EXPECT_EQ(data.Channels[3].ReadTarget, 7);
    EXPECT_EQ(data.Channels[3].RequestPosted, 1);
    EXPECT_EQ(data.Channels[5].RequestPosted, 0);
  });
  EXPECT_TRUE(image.Access([](TRTUParamImageData& d) { return d.ReadPending; }));
  transfer->StartRead();  // refused while one is pending
  transfer->Interrupt();
  EXPECT_EQ(editor->LastMessage(), "Interrupted");
  tables.Access([](TIecTableData& data) {
    EXPECT_EQ(data.Channels[3].ReadTarget, 0);
    EXPECT_EQ(data.Channels[3].RequestPosted, 0);
  });
  EXPECT_FALSE(image.Access([](TRTUParamImageData& d) { return d.ReadPending; }));
  editor->Messages.clear();
  transfer->Interrupt();  // nothing pending: no message
  EXPECT_TRUE(editor->Messages.empty());

  struct Case {
    const char* Text;
    const char* Message;
  };
  for (const Case& c : {Case{"____", "No controller no.!"}, Case{"", "No controller no.!"},
                        Case{"9", "Control nr.9 not found"}, Case{"0", "Control nr.0 not found"}}) {
    transfer->SetControllerText(c.Text);
    EXPECT_FALSE(transfer->ControllerKnown()) << c.Text;
    transfer->StartRead();
    EXPECT_EQ(editor->LastMessage(), c.Message) << c.Text;
    EXPECT_FALSE(transfer->ReadPending());
  }
}

TEST_F(RTUTransferTable, ADoneFlagInTheLastSecondEndsTheReadWithoutTimeout) {
  Make(rmkDI);

  transfer->StartRead();
  ASSERT_EQ(transfer->ReadCountdown(), 300);
  for (int i = 0; i < 299; ++i) transfer->Tick();
  EXPECT_EQ(transfer->ReadCountdown(), 1);
  ThreadDone();
  transfer->Tick();
  EXPECT_EQ(editor->LastMessage(), "OK");
  EXPECT_EQ(editor->Count("Timeout"), 0);
  EXPECT_EQ(editor->PairUpdates, 1);
  EXPECT_EQ(editor->Common(10), "DI 5.20");
  EXPECT_FALSE(transfer->ReadPending());
  EXPECT_FALSE(Posted());

  // Without the flag the last second is a time-out; a write's likewise.
  for (bool write : {false, true}) {
    if (write) {
      transfer->StartCommonWrite(false);
      transfer->Tick();
    } else {
      transfer->StartRead();
    }
    ASSERT_TRUE(write ? transfer->WritePending() : transfer->ReadPending());
    editor->Messages.clear();
    for (int i = 0; i < 300; ++i) transfer->Tick();
    EXPECT_EQ(editor->Messages, std::vector<std::string>{"Timeout"}) << write;
    EXPECT_FALSE(transfer->ReadPending() || transfer->WritePending());
    EXPECT_FALSE(Posted());
  }
}

// A DI module of version 4 has 20 inputs and formulas: what it sends of them is all there is.
TEST_F(RTUTransferTable, ADIModuleOfVersion4FillsTwentyRows) {
  Make(rmkDI);
  transfer->StartRead();
  image.Access([](TRTUParamImageData& d) {
    d.CommonReceived.fill(1);
    d.CommonWords[13] = 0x1420;
    for (std::size_t r = 0; r < 24; ++r) {
      d.DIWords[r][3] = static_cast<uint16_t>(r + 1);
      if (r < 20) d.DIReceived[r].fill(1);
      if (r < 20) d.FormulaReceived[r].fill(1);
    }
  });
  test::OnChannel(tables, [](TIecChannel& ch) { return ch.Controllers[1].TransferDone = 1; });
  transfer->Tick();
  EXPECT_EQ(editor->LastMessage(), "OK");
  EXPECT_EQ(editor->Module.MajorVersion, 4);
  EXPECT_EQ(editor->Cell(S::DigitalInputs, 20, 4), "20");
  EXPECT_EQ(editor->Cell(S::DigitalInputs, 21, 4), "0");
  EXPECT_EQ(editor->Cell(S::Formulas, 20, 2), "1");
}

TEST_F(RTUTransferTable, AValueThatDoesNotFitItsWordStopsTheStepWithNothingPosted) {
  Make(rmkDI);
  struct Case {
    S Section;
    int Row;
    int Column;
    const char* Text;
    const char* Message;
  };
  // clang-format off
  const Case cases[] = {
      {S::DigitalInputs, 2, 4, "70000", "Digital inputs, row 2, Tolerant time: \"70000\" does not fit the module"},
      {S::Formulas, 3, 4, "300", "Formulas, row 3, I.2: \"300\" does not fit the module"},
      {S::Formulas, 3, 6, "-0", "Formulas, row 3, I.3: \"-0\" does not fit the module"},
      // Taken by the word, refused by the field's check (a file's value kept as read).
      {S::DigitalInputs, 2, 1, "0 $(id)", "Digital inputs, row 2, In use: \"0 $(id)\" is none of the column's choices"},
      {S::DigitalInputs, 2, 5, "abc", "Digital inputs, row 2, Intolerant time: \"abc\" is no whole number in 0..65535"},
      {S::Formulas, 3, 3, "xyz", "Formulas, row 3, Op: \"xyz\" is none of the column's choices"},
  };
  // clang-format on
  editor->Cell(S::Formulas, 3, 1) = "3";
  for (const Case& c : cases) {
    std::string& cell = editor->Cell(c.Section, c.Row, c.Column);
    const std::string before = cell;
    cell = c.Text;
    transfer->WriteCommand();
    transfer->Tick();
    EXPECT_EQ(editor->LastMessage(), c.Message);
    EXPECT_FALSE(Posted());
    EXPECT_FALSE(transfer->WritePending());
    EXPECT_EQ(transfer->WriteStep(), TRTUTransfer::cStepDI);
    cell = before;
  }
  // An input beyond the row's operands is not the module's concern.
  editor->Cell(S::Formulas, 3, 10) = "300";
  transfer->WriteCommand();
  transfer->Tick();
  EXPECT_EQ(editor->LastMessage(), "Wait until data is sent");
  EXPECT_TRUE(Posted());
  image.Access([](TRTUParamImageData& d) {
    EXPECT_TRUE(d.RequestDI);
    EXPECT_FALSE(d.RequestCommon || d.RequestAI || d.RequestDO);
    EXPECT_EQ(d.FormulaWords[2][0], 3);
  });
  transfer->Interrupt();

  editor->Common(3) = "70000";
  transfer->StartCommonWrite(true);
  transfer->Tick();
  EXPECT_EQ(editor->LastMessage(),
            "Common parameters, Obj. base address: \"70000\" does not fit the module");
  editor->Common(3) = "1x";
  transfer->StartCommonWrite(true);
  transfer->Tick();
  EXPECT_EQ(editor->LastMessage(),
            "Common parameters, Obj. base address: \"1x\" is no whole number");
  EXPECT_FALSE(Posted());
  editor->Common(3) = "0";
  editor->Common(rcsRtsDcd) = "5 - anything";
  transfer->StartCommonWrite(true);
  transfer->Tick();
  EXPECT_EQ(editor->LastMessage(),
            "Common parameters, Port handshaking: \"5 - anything\" is none of the field's choices");
  EXPECT_FALSE(Posted());
  editor->Common(rcsRtsDcd) = "0 - Online";

  // No to the question: nothing posted, the message emptied.
  editor->Common(3) = "0";
  editor->AnswerYes = false;
  transfer->StartCommonWrite(true);
  transfer->Tick();
  EXPECT_EQ(editor->LastMessage(), "");
  EXPECT_FALSE(Posted());
  EXPECT_EQ(editor->Questions.back(), "Do you want to overwrite the configuration ?");

  // A read started between the question and the tick keeps the link to itself.
  editor->AnswerYes = true;
  transfer->StartCommonWrite(true);
  transfer->StartRead();
  transfer->Tick();
  EXPECT_TRUE(transfer->ReadPending());
  EXPECT_FALSE(transfer->WritePending());
  EXPECT_EQ(editor->LastMessage(), "Wait until data is read");
  EXPECT_EQ(test::OnChannel(tables, [](TIecChannel& ch) { return ch.WriteTarget; }), 0);
}

// The master thread against the outstation on 127.0.0.1, a module parameter table behind it.
class RTUTransferLink : public ::testing::Test {
 protected:
  RTUTransferLink() : main([this] { return now; }) { SetMainThread(&main); }
  ~RTUTransferLink() override {
    thread.reset();
    main.ProcessPending();
    SetMainThread(nullptr);
  }

  void Start(TRTUModuleKind Kind, TIecOutstation& Station, test::TIecRoad Road) {
    editor = std::make_unique<TFakeWindow>(Kind);
    transfer = std::make_unique<TRTUTransfer>(editor->Module, *editor, tables, image);
    editor->Transfer = transfer.get();
    transfer->ConfigureModule();
    if (Road == test::cRoadSerial) {
      test::SetUpChannel(tables, Road, 1, Station.SlavePath());
    } else {
      test::SetUpChannel(tables, Road, Station.Port());
    }
    thread = std::make_unique<comm_IEC_acq>(tables, 1, test::FastParams(), image);
    thread->SetCommonArrivedHook([this] { transfer->CommonArrived(); });
    thread->Start();
    ASSERT_TRUE(Run([&] {
      return test::StateOf(tables) == cIecStateOnline &&
             test::OnChannel(tables,
                             [](TIecChannel& ch) { return ch.Controllers[1].InterrogationDone; });
    }));
  }
  // Pumps the main thread and lets the transfer look at the link until Done. No second of the
  // transfer's time-out passes: a pass takes 10 ms, and a busy machine would otherwise see a
  // slow serial write time out (the time-out has a test of its own on a clock the test moves).
  bool Run(const std::function<bool()>& Done, int Ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      main.PumpUntil([] { return false; }, 10);
      if (transfer) transfer->Tick(false);
    }
    return true;
  }
  bool Idle() { return !transfer->ReadPending() && !transfer->WritePending(); }
  // Waits until the master has begun a pass of its loop after this call (each pass clears the
  // watchdog flag first) and the station has received every frame the master sent by then: a
  // frame built before the call has gone out and arrived.
  bool LinkQuiet(const TIecOutstation& Station) {
    test::OnChannel(tables, [](TIecChannel& ch) { return ch.Alive = 1; });
    if (!Run([&] {
          return test::OnChannel(tables, [](TIecChannel& ch) { return ch.Alive; }) == 0;
        })) {
      return false;
    }
    const auto sent = static_cast<std::size_t>(
        test::OnChannel(tables, [](TIecChannel& ch) { return ch.Controllers[1].FramesSent; }));
    return Run([&] { return Station.Frames().size() >= sent; });
  }

  TPumpedMainThread::TTimePoint now = std::chrono::steady_clock::now();
  TPumpedMainThread main;
  TIecTables tables;
  TRTUParamImage image;
  std::unique_ptr<TFakeWindow> editor;
  std::unique_ptr<TRTUTransfer> transfer;
  std::unique_ptr<comm_IEC_acq> thread;
};

// Common words 0..14 of a module: words 1, 2 as the editor shows 2, the version word given.
std::map<uint32_t, uint16_t> CommonWords(uint16_t Version) {
  std::map<uint32_t, uint16_t> words;
  for (uint32_t w = 0; w < 15; ++w) words[0xFC00 + w] = 0;
  words[0xFC01] = words[0xFC02] = 1;
  words[0xFC08] = 1 + 16;
  words[0xFC0D] = Version;
  words[0xFC0E] = 45;
  return words;
}

TEST_F(RTUTransferLink, ADOModuleOfVersion6ShowsTenControlRowsAndAnyOtherEight) {
  for (uint16_t version : {uint16_t{0x3600}, uint16_t{0x3512}}) {
    SCOPED_TRACE(version);
    TIecOutstation station(TIecOutstation::c104Tcp);
    std::map<uint32_t, uint16_t> words = CommonWords(version);
    for (uint32_t r = 0; r < 10; ++r) {
      for (uint32_t p = 0; p < 6; ++p)
        words[0xFC40 + 16 * r + p] = static_cast<uint16_t>(p == 0 ? 2 : r + 100);
    }
    station.SetModuleWords(words);
    Start(rmkDO, station, test::cRoad104);
    transfer->StartRead();
    ASSERT_TRUE(Run([&] { return Idle(); }));
    EXPECT_EQ(editor->LastMessage(), "OK");
    const int rows = version == 0x3600 ? 10 : 8;
    ASSERT_EQ(editor->Rows(S::Controls), rows);
    EXPECT_EQ(editor->Cell(S::Controls, rows, 1), "2 - In use");
    EXPECT_EQ(editor->Cell(S::Controls, rows, 3), std::to_string(rows + 99));
    EXPECT_EQ(editor->Cell(S::Controls, rows, 4), std::to_string(rows + 100));  // count + 1
    EXPECT_EQ(editor->Common(10), version == 0x3600 ? "DO 6.00" : "DO 5.12");
    EXPECT_EQ(editor->Common(1), "2");
    EXPECT_EQ(editor->Common(8), "1 - SVO-GPS");
    EXPECT_EQ(editor->Common(13), "False");
    EXPECT_EQ(editor->Common(14), "True");
    EXPECT_GT(editor->Progress, 0);
    thread.reset();
    transfer.reset();
  }
}

TEST_F(RTUTransferLink, AnAIModuleReadAsDIFillsOnlyThePanel) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  std::map<uint32_t, uint16_t> words = CommonWords(0x2520);
  words[0xFC40] = 1;
  station.SetModuleWords(words);
  Start(rmkDI, station, test::cRoad104);
  editor->Cell(S::DigitalInputs, 1, 1) = "2 - In use";
  transfer->StartRead();
  ASSERT_TRUE(Run([&] { return Idle(); }));
  EXPECT_EQ(editor->LastMessage(), "Wrong module type!");
  EXPECT_EQ(editor->Common(10), "AI 5.20");
  EXPECT_EQ(editor->Module.Kind, rmkAI);
  EXPECT_EQ(editor->Cell(S::DigitalInputs, 1, 1), "2 - In use");
  EXPECT_GE(editor->PanelFills, 2);  // early, as the common words came, and at the end
}

// A station that refuses the read's interrogation, or a block of a write, with a negative
// confirmation sends nothing more for it: the wait ends at once, saying so and why, and the
// module's cells stay as they were.
TEST_F(RTUTransferLink, ARequestTheStationRefusesEndsTheWaitAtOnceWithItsCause) {
  struct Case {
    const char* Name;
    test::TIecRoad Road;
    bool Write;
    uint8_t Cause;  // of the refused interrogation; a write's block is refused with 71
    const char* Told;
  };
  // clang-format off
  const Case cases[] = {
      {"read, 104",      test::cRoad104,    false, 7 | 0x40,
       "The station refused the request (negative confirmation, cause of transmission 7: "
       "activation confirmation)"},
      {"read, 101",      test::cRoadSerial, false, 47 | 0x40,
       "The station refused the request (negative confirmation, cause of transmission 47: "
       "unknown information object address)"},
      {"write, 104",     test::cRoad104,    true,  0,
       "The station refused the request (negative confirmation, cause of transmission 7: "
       "activation confirmation)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIecOutstation station(c.Road == test::cRoadSerial ? TIecOutstation::c101Pty
                                                       : TIecOutstation::c104Tcp);
    station.SetModuleWords(CommonWords(0x2520));
    station.RefusedGroupCause = c.Cause;
    if (c.Write) station.NegativeBlock = 0;
    Start(rmkAI, station, c.Road);
    const auto rows = editor->Module.Rows;
    const auto common = editor->Module.Common;
    const int fills = editor->PanelFills + editor->GridFills;
    if (c.Write) {
      transfer->WriteCommand();
      transfer->Tick();  // the question's answer posts the write
    } else {
      transfer->StartRead();
    }
    ASSERT_FALSE(Idle());
    // Else its time-out would end it: "Timeout" after the link's seconds in ticks.
    ASSERT_TRUE(Run([&] { return Idle(); }));
    EXPECT_EQ(editor->LastMessage(), c.Told);
    EXPECT_EQ(editor->Count("Timeout"), 0);
    EXPECT_EQ(editor->Module.Rows, rows);
    EXPECT_EQ(editor->Module.Common, common);
    EXPECT_EQ(editor->PanelFills + editor->GridFills, fills);
    // Nothing more of the write's sequence: neither the common section nor the command.
    EXPECT_FALSE(transfer->CommonStepDue() || transfer->CommandDue());
    EXPECT_EQ(station.LastResetQualifier(), 0);
    thread.reset();
    transfer.reset();
  }
}

// Which part of a module an address belongs to: common, or of a Combi module analog, digital
// (formulas included) or controls; M for another module's own section.
char PartOf(uint32_t Address, bool Combi) {
  if (Address < 0xFC40) return 'C';
  if (!Combi) return 'M';
  if (Address < 0xFCA0) return 'A';
  if (Address < 0xFE20) return 'D';
  return 'O';
}

std::string PartsWritten(const TIecOutstation& Station, bool Combi = true) {
  std::string parts;
  for (const auto& [address, word] : Station.Written()) {
    const char part = PartOf(address, Combi);
    if (parts.empty() || parts.back() != part) parts += part;
  }
  return parts;
}

TEST_F(RTUTransferLink, ACombiModuleIsWrittenStepByStepAfterOneQuestionAndReadBack) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  station.SetModuleWords(CommonWords(0x5305));
  Start(rmkCombi, station, test::cRoad104);
  editor->Cell(S::AnalogInputs, 1, 4) = "0.5";
  editor->Cell(S::AnalogInputs, 2, 8) = "2.50";
  editor->Cell(S::AnalogInputs, 3, 11) = "-50";
  editor->Cell(S::Formulas, 1, 1) = "2";
  editor->Cell(S::Formulas, 1, 2) = "-3";
  editor->Cell(S::Formulas, 1, 3) = "AND";
  editor->Cell(S::Formulas, 1, 4) = "5";
  editor->Cell(S::Controls, 4, 4) = "3";
  editor->Common(3) = "17";
  transfer->WriteCommand();
  ASSERT_TRUE(Run([&] { return station.LastResetQualifier() == 1; }));
  EXPECT_EQ(editor->Questions.size(), 1u);
  EXPECT_EQ(editor->Count("OK"), 4);
  EXPECT_EQ(editor->Count("Wait until data is sent"), 4);
  EXPECT_EQ(PartsWritten(station), "ADOC");
  const std::map<uint32_t, uint16_t> words = station.ModuleWords();
  EXPECT_EQ(words.at(0xFC40 + 3), 50);
  EXPECT_EQ(words.at(0xFC40 + 16 + 7), 250);
  EXPECT_EQ(words.at(0xFC40 + 32 + 10), 0xEC78);
  EXPECT_EQ(words.at(0xFD60), 2);
  EXPECT_EQ(words.at(0xFD61), 0x8002);
  EXPECT_EQ(words.at(0xFD62), 0x0204);
  EXPECT_EQ(words.at(0xFE20 + 48 + 3), 2);
  EXPECT_EQ(words.at(0xFC03), 17);
  EXPECT_EQ(words.count(0xFCA0 + 16 * 11 + 9), 0u);  // nine parameters to a digital input
  EXPECT_FALSE(transfer->SequenceRunning() || transfer->CommonStepDue() || transfer->CommandDue());

  for (S section : {S::AnalogInputs, S::Formulas, S::Controls}) {
    for (auto& row : editor->Module.Rows[static_cast<std::size_t>(RTUTableOf(section))]) {
      std::fill(row.begin(), row.end(), "");
    }
  }
  editor->Messages.clear();
  transfer->StartRead();
  ASSERT_TRUE(Run([&] { return Idle(); }));
  EXPECT_EQ(editor->LastMessage(), "OK");
  EXPECT_EQ(editor->Cell(S::AnalogInputs, 1, 0), "5");
  EXPECT_EQ(editor->Cell(S::AnalogInputs, 1, 4), "0.5");
  EXPECT_EQ(editor->Cell(S::AnalogInputs, 2, 8), "2.5");
  EXPECT_EQ(editor->Cell(S::AnalogInputs, 3, 11), "-50");
  EXPECT_EQ(editor->Cell(S::AnalogInputs, 6, 12), "");  // never exchanged
  EXPECT_EQ(editor->Cell(S::Formulas, 1, 0), "11");
  EXPECT_EQ(editor->Cell(S::Formulas, 1, 2), "-3");
  EXPECT_EQ(editor->Cell(S::Formulas, 1, 3), "AND");
  EXPECT_EQ(editor->Cell(S::Formulas, 1, 4), "5");
  EXPECT_EQ(editor->Cell(S::Formulas, 12, 30), "1");
  EXPECT_EQ(editor->Cell(S::Controls, 4, 4), "3");
  EXPECT_EQ(editor->Common(3), "17");
  EXPECT_EQ(editor->Common(10), "CMB 3.05");
}

TEST_F(RTUTransferLink, AfterAnUnsuccessfulDIStepTheNextWriteGoesOnWithDOUnasked) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  station.SetModuleWords(CommonWords(0x5305));
  station.SkipModuleWrites({0xFCA0 + 5});
  Start(rmkCombi, station, test::cRoad104);
  editor->Cell(S::DigitalInputs, 1, 6) = "5";  // the module keeps its 0
  transfer->WriteCommand();
  ASSERT_TRUE(Run([&] { return editor->Count("Unsuccessful write operation") == 1 && Idle(); }));
  EXPECT_EQ(PartsWritten(station), "AD");
  EXPECT_EQ(transfer->WriteStep(), TRTUTransfer::cStepDI);
  transfer->WriteCommand();
  ASSERT_TRUE(Run([&] { return station.LastResetQualifier() == 1; }));
  EXPECT_EQ(editor->Questions.size(), 1u);
  EXPECT_EQ(PartsWritten(station), "ADOC");
}

TEST_F(RTUTransferLink, ACommonWriteWhoseLastWordsWereNotTakenIsUnsuccessful) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  station.SetModuleWords(CommonWords(0x1520));
  station.SkipModuleWrites({0xFC0A});
  // A record of the same controller on a channel no thread serves: a command reaches every
  // such record, and nothing takes it from this one.
  tables.Access([](TIecTableData& data) { data.Channels[5].Controllers[1].ControllerNumber = 1; });
  Start(rmkDI, station, test::cRoad104);
  editor->Common(rcsParityStopb) = "2 - Even";
  transfer->WriteCommand();
  ASSERT_TRUE(Run([&] { return editor->Count("Unsuccessful write operation") == 1 && Idle(); }));
  EXPECT_EQ(editor->Count("OK"), 1);  // the digital inputs and formulas
  EXPECT_EQ(PartsWritten(station, false), "MC");
  EXPECT_EQ(station.ModuleWords().at(0xFC0A), 0);
  // No command follows a step that failed.
  for (int i = 0; i < 3; ++i) transfer->Tick();
  EXPECT_EQ(tables.Access(
                [](TIecTableData& data) { return data.Channels[5].Controllers[1].ResetCommand; }),
            0);
  EXPECT_EQ(station.LastResetQualifier(), 0);
}

// Whatever way a module transfer ends, the next write posted over the link (a redirection, a
// configuration) carries its own words only: the module's sections are not sent along.
TEST_F(RTUTransferLink, AfterAModuleTransferEndsTheNextPostedWriteSendsNoModuleWords) {
  enum TEnd { cReadOk, cWriteOk, cWriteUnsuccessful, cWriteInterrupted, cReadInterrupted };
  struct Case {
    TEnd End;
    TRTUModuleKind Kind;
    const char* Message;
  };
  const Case cases[] = {
      {cReadOk, rmkCombi, "OK"},
      {cWriteOk, rmkDI, "OK"},
      {cWriteUnsuccessful, rmkDI, "Unsuccessful write operation"},
      {cWriteInterrupted, rmkCombi, "Interrupted"},
      {cReadInterrupted, rmkCombi, "Interrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.End);
    TIecOutstation station(TIecOutstation::c104Tcp);
    std::map<uint32_t, uint16_t> words = CommonWords(c.Kind == rmkDI ? 0x1520 : 0x5305);
    for (uint32_t a = 0xFC40; a < 0xFE60; ++a) words[a] = 0;
    station.SetModuleWords(words);
    // The module keeps its parity word.
    if (c.End == cWriteUnsuccessful) station.SkipModuleWrites({0xFC0A});
    Start(c.Kind, station, test::cRoad104);
    if (c.End == cWriteUnsuccessful) editor->Common(rcsParityStopb) = "2 - Even";
    switch (c.End) {
      case cReadOk:
        transfer->StartRead();
        ASSERT_TRUE(Run([&] { return Idle(); }));
        break;
      case cWriteOk:
        transfer->WriteCommand();
        ASSERT_TRUE(Run([&] { return station.LastResetQualifier() == 1 && Idle(); }));
        break;
      case cWriteUnsuccessful:
        transfer->WriteCommand();
        ASSERT_TRUE(Run([&] { return editor->Count(c.Message) == 1 && Idle(); }));
        break;
      case cWriteInterrupted:
        transfer->WriteCommand();
        ASSERT_TRUE(Run([&] { return !station.Written().empty() && transfer->WritePending(); }));
        transfer->Interrupt();
        break;
      case cReadInterrupted:
        // The interrogation is taken and goes unanswered.
        station.Applications = false;
        transfer->StartRead();
        ASSERT_TRUE(Run([&] {
          return test::OnChannel(tables, [](TIecChannel& ch) { return ch.RequestPosted == 0; });
        }));
        transfer->Interrupt();
        break;
    }
    EXPECT_EQ(editor->LastMessage(), c.Message);
    station.Applications = true;
    // A block already on its way when the transfer ended arrives first.
    ASSERT_TRUE(LinkQuiet(station));
    const std::size_t before = station.Written().size();

    const std::vector<uint16_t> block(20, 0x4242);
    tables.PostTransferRequest(1, block.data(), static_cast<uint16_t>(block.size()), 110);
    uint16_t position = 0, length = 0;
    std::vector<uint16_t> buffer;
    int state = cIecQueryRunning;
    ASSERT_TRUE(Run([&] {
      state = tables.GetTransferState(1, position, length, buffer);
      return state != cIecQueryRunning;
    }));
    EXPECT_EQ(state, cIecResultOk);
    const auto written = station.Written();
    std::vector<std::pair<uint32_t, uint16_t>> after(
        written.begin() + static_cast<std::ptrdiff_t>(before), written.end());
    std::vector<std::pair<uint32_t, uint16_t>> expected;
    for (uint32_t a = 0; a < block.size(); ++a) expected.emplace_back(a, 0x4242);
    EXPECT_EQ(after, expected);
    thread.reset();
    transfer.reset();
  }
}

TEST_F(RTUTransferLink, ASilentModuleTimesOutAfterTheSecondsOfItsLink) {
  TIecOutstation station(TIecOutstation::c104Tcp);
  editor = std::make_unique<TFakeWindow>(rmkAI);
  transfer = std::make_unique<TRTUTransfer>(editor->Module, *editor, tables, image);
  transfer->ConfigureModule();
  test::SetUpChannel(tables, test::cRoad104, station.Port());
  station.Silent = true;
  thread = std::make_unique<comm_IEC_acq>(tables, 1, test::FastParams(), image);
  thread->Start();
  // The window's timer, on a clock the test moves.
  const auto timer = main.StartRepeating(1000, [&] { transfer->Tick(); });
  transfer->StartRead();
  ASSERT_EQ(transfer->ReadCountdown(), 300 * 5);
  const auto second = [&] {
    now += 1s;
    main.Wake();
    main.ProcessPending();
  };
  for (int s = 0; s < 1499; ++s) second();
  EXPECT_EQ(editor->Count("Timeout"), 0);
  EXPECT_EQ(transfer->ReadCountdown(), 1);
  second();
  EXPECT_EQ(editor->LastMessage(), "Timeout");
  EXPECT_FALSE(transfer->ReadPending());
  EXPECT_EQ(
      test::OnChannel(tables, [](TIecChannel& ch) { return ch.RequestPosted + ch.ReadTarget; }), 0);
  main.StopTimer(timer);
}

TEST_F(RTUTransferLink, ADIModuleIsWrittenAndReadOverIec101OnASerialLine) {
  TIecOutstation station(TIecOutstation::c101Pty);
  station.SetModuleWords(CommonWords(0x1520));
  Start(rmkDI, station, test::cRoadSerial);
  editor->Cell(S::DigitalInputs, 24, 4) = "65535";
  editor->Cell(S::Formulas, 24, 1) = "15";
  editor->Cell(S::Formulas, 24, 30) = "-256";
  editor->Cell(S::Formulas, 24, 29) = "XOR";
  transfer->WriteCommand();
  ASSERT_TRUE(Run([&] { return station.LastResetQualifier() == 1; }, 60000));
  const std::map<uint32_t, uint16_t> words = station.ModuleWords();
  EXPECT_EQ(words.at(0xFC40 + 16 * 23 + 3), 0xFFFF);
  EXPECT_EQ(words.at(0xFC40 + 16 * 24 + 16 * 23 + 15), 0x83FF);

  editor->Cell(S::DigitalInputs, 24, 4) = "";
  editor->Cell(S::Formulas, 24, 30) = "";
  transfer->StartRead();
  ASSERT_TRUE(Run([&] { return Idle(); }, 60000));
  EXPECT_EQ(editor->LastMessage(), "OK");
  EXPECT_EQ(editor->Cell(S::DigitalInputs, 24, 4), "65535");
  EXPECT_EQ(editor->Cell(S::Formulas, 24, 29), "XOR");
  EXPECT_EQ(editor->Cell(S::Formulas, 24, 30), "-256");
}

}  // namespace
}  // namespace qor
