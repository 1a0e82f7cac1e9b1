/*
 * Drives the editor's port grid through its cells and checks both sides of an edit: what the grid
 * shows and what the Port in the setup holds. A typical test opens a product, fills the setup
 * through MakePorts, then picks or types values by column and row kind. Column 0 holds the
 * captions, and column n belongs to PortAt(n - 1). Values written straight to a Port skip the
 * grid's edit path, so several tests call RefreshGrids before they open an editor. PortGridLinux
 * adds counters for the Linux settings tab and the web server signal, to see which edits reach
 * beyond the grid.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <functional>

#include "editor/grids/grid_binder.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/roads/status_road.h"
#include "foundation/tcpip_conf.h"
#include "grid_rows_fixture.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "model/port.h"

namespace qor::test {
namespace {

// Turns row kinds into a bit set with one bit a kind, so {6, 17} gives 0x20040. A kind has to lie
// in 0..31, since shifting a uint32_t by 32 or more is undefined; a kind given twice still sets
// one bit.
constexpr uint32_t PortKinds(std::initializer_list<int> Kinds) {
  uint32_t bits = 0;
  for (int kind : Kinds) bits |= uint32_t{1} << kind;
  return bits;
}

// The port rows as the product families show them.
constexpr uint32_t kAllPortKinds = 0x3FFFFFFE;
// Bits 1..29 of kAllPortKinds less these eleven leave eighteen kinds. 22 is among those taken out,
// so the row test below changes this set only where it removes 23.
constexpr uint32_t kGen5PortKinds =
    kAllPortKinds & ~PortKinds({6, 8, 11, 15, 17, 22, 24, 25, 26, 27, 28});
constexpr uint32_t kGen6PortKinds = kAllPortKinds & ~PortKinds({17});
constexpr uint32_t kKXQS = kAllPortKinds & ~PortKinds({6, 17});

class PortGrid : public GridRowsTest {
 protected:
  TQorGrid* Grid() const { return Editor->PortGrid(); }
  // Index counts from 0 while port numbers and grid columns count from 1. The pointer from GetPrt
  // is dereferenced at once, so Index must be below the port count: after MakePorts(3) it may be
  // 0..2.
  Port& PortAt(int Index) { return *Setup->GetPrt(Index); }
  // Ports 1..Count with protocol IEC 60870 slave on a serial line.
  void MakePorts(int Count) {
    // Existing ports go first, so that numbering starts at 1 and the setup holds exactly Count
    // ports, whatever the opened product came with.
    Setup->ClearPorts();
    Setup->InsertPorts(nullptr, -1, Count);
    for (int i = 0; i < Count; ++i) {
      PortAt(i).SetProtocol(prIec60870Up);
      PortAt(i).SetUpProtocolSubVersion(0);
      PortAt(i).SetCommunicationMode(0);
    }
    // The loop writes to the model directly. One refresh at the end brings the grid in step with
    // the new ports, so that columns 1..Count can be used by the caller.
    Editor->Session().RefreshGrids();
  }
};

TEST_F(PortGrid, RowsFollowTheProductFamily) {
  struct Case {
    const char* Product;
    uint32_t Rows;
  };
  for (const Case& c : {Case{"KXD", kGen5PortKinds}, Case{"KXF", kGen6PortKinds},
                        Case{"KXQ", kKXQS}, Case{"KXP", kKXQS}}) {
    Open(c.Product);
    // One of the two rows of the reset-event-hours byte, by whether ICMP is offered.
    const bool icmp = Setup->GetProductSettings().HasFeature(prIcmp);
    // Exactly one of the kinds 22 and 23 is cleared: 22 where ICMP is offered, 23 where it is not.
    // Both kinds edit the same byte, so showing them together would give it two rows.
    const uint32_t rows = c.Rows & ~PortKinds({icmp ? 22 : 23});
    EXPECT_EQ(RowKinds(Grid()), KindsOf(rows)) << c.Product;
    // The caption column comes on top of the ports, so three ports make four columns. With no port
    // the count stays at 2, which keeps one column beside the captions.
    EXPECT_EQ(Grid()->ColCount(), std::max(Setup->GetPrtCount() + 1, 2)) << c.Product;
    EXPECT_EQ(Grid()->CellText(0, RowOf(Grid(), kx_pfComment)), "Comment");
  }
  Open("KXD");
  EXPECT_EQ(Grid()->CellText(0, RowOf(Grid(), kx_pfPortLinkAddress)), "Port Link Address");
  Open("KXF");
  EXPECT_EQ(Grid()->CellText(0, RowOf(Grid(), kx_pfPortLinkAddress)),
            "Port Link Address/Transp.con. Group");
  EXPECT_EQ(Grid()->CellText(1, 0), "Port 1");
}

TEST_F(PortGrid, ProtocolListOffersWebServerOnceAndGprsOnTheFirst13Ports) {
  Open("KXH");
  MakePorts(14);
  // Reads the drop-down's items afresh on each call, so a choice made in one column shows up in
  // what another column offers afterwards.
  auto offers = [this](int Col, const char* Name) {
    const auto items = Items(Grid(), Col, kx_pfProtocol);
    return std::find(items.begin(), items.end(), Name) != items.end();
  };
  EXPECT_TRUE(offers(1, "WebServer"));
  EXPECT_TRUE(offers(2, "WebServer"));
  EXPECT_TRUE(offers(13, "GPRS Modem"));
  EXPECT_FALSE(offers(14, "GPRS Modem"));
  // Once port 2 is the web server, port 1 loses the item, but port 2 must keep it: without its own
  // current value in the list the drop-down could not show it.
  ASSERT_TRUE(Choose(Grid(), 2, kx_pfProtocol, "WebServer"));
  EXPECT_EQ(PortAt(1).GetProtocol(), prWebServer);
  EXPECT_TRUE(offers(2, "WebServer"));
  EXPECT_FALSE(offers(1, "WebServer"));
}

TEST_F(PortGrid, TheProtocolDropDownOpensOnTheCellsProtocol) {
  Open("KXH");
  MakePorts(2);
  // The two ports get different protocols, so a drop-down that opened on a fixed item, or on its
  // first one, would fail in at least one of the two columns.
  PortAt(1).SetProtocol(prModbusDown);
  Editor->Session().RefreshGrids();
  for (int col : {1, 2}) {
    const std::string shown = Text(Grid(), col, kx_pfProtocol);
    ASSERT_FALSE(shown.empty());
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(Grid(), col, kx_pfProtocol));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(QStringToAnsi(combo->currentText()), shown) << col;
    // Editing ends without a choice. The text and, after the loop, both stored protocols must be
    // unchanged, as merely opening a drop-down is no edit.
    Grid()->FinishEditing();
    EXPECT_EQ(Text(Grid(), col, kx_pfProtocol), shown);
  }
  EXPECT_EQ(PortAt(0).GetProtocol(), prIec60870Up);
  EXPECT_EQ(PortAt(1).GetProtocol(), prModbusDown);
}

// The drop-down's arrow stands beside the cell's text, never over its end ("IEC 60870 v").
TEST_F(PortGrid, TheDropDownShowsTheCellsTextWhole) {
  Open("KXH");
  MakePorts(2);
  PortAt(0).SetProtocol(prIec60870Down);
  Editor->Session().RefreshGrids();
  // Columns are fitted to their texts before the editor opens, so the width measured below is the
  // one a user gets in an auto-sized column.
  Grid()->AutoSizeColumns();
  auto* combo = qobject_cast<QComboBox*>(OpenEditor(Grid(), 1, kx_pfProtocol));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), "IEC 60870 v");
  QStyleOptionComboBox option;
  option.initFrom(combo);
  // initFrom copies general widget state such as rectangle, font metrics and palette, but not the
  // combo box's own fields. The editable flag is therefore set by hand before the style is asked
  // where the text goes.
  option.editable = combo->isEditable();
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
  EXPECT_GE(field.width(), combo->fontMetrics().horizontalAdvance(combo->currentText()));
  Grid()->FinishEditing();
}

TEST_F(PortGrid, TerminalTakesATerminalFileThatAnotherProtocolRemoves) {
  Open("KXH");
  MakePorts(3);
  auto* linux = GetLinuxConf(*Setup);
  ASSERT_NE(linux, nullptr);
  // Starts from a mode other than 0, so that the reset to 0 after choosing Terminal is a visible
  // change. Baud rate is stored as a list index: 8 has to arrive in the terminal file as 38400.
  PortAt(2).SetCommunicationMode(1);
  PortAt(2).BaudRate = 8;  // 38400
  Editor->Session().RefreshGrids();
  int found = -1;
  // Terminals are looked up by port number, hence 3 for PortAt(2). The lookup also fills found,
  // which the checks below use as the position of the port's terminal.
  ASSERT_FALSE(linux->Terminals().FindIndex(3, found));

  ASSERT_TRUE(Choose(Grid(), 3, kx_pfProtocol, "Terminal"));
  EXPECT_EQ(PortAt(2).GetCommunicationMode(), 0);
  ASSERT_TRUE(linux->Terminals().FindIndex(3, found));
  EXPECT_EQ(linux->Terminals().GetItem(found)->BaudRate, 38400);
  // For a terminal port the communication mode row lists terminal types in place of line modes.
  // The chosen type goes into the text of the terminal file, which is why both the cell and the
  // file are searched for xterm.
  const auto modes = Items(Grid(), 3, kx_pfCommunicationMode);
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.front(), "vt100");
  EXPECT_EQ(modes.back(), "ansi");
  ASSERT_TRUE(Choose(Grid(), 3, kx_pfCommunicationMode, "xterm"));
  EXPECT_EQ(Text(Grid(), 3, kx_pfCommunicationMode), "xterm");
  EXPECT_NE(linux->Terminals().GetItem(found)->GetFile()->GetText().find("xterm"),
            std::string::npos);

  ASSERT_TRUE(Choose(Grid(), 3, kx_pfProtocol, "ModBus ^"));
  EXPECT_FALSE(linux->Terminals().FindIndex(3, found));
}

// Switching the protocol replaces both query times with the defaults of the new one, so the second
// choice must overwrite 500 and 20 with 60000 and 250 and not keep what the first choice left.
TEST_F(PortGrid, KxqPortsTakeTheQueryTimesOfTheirDirection) {
  Open("KXQ");
  MakePorts(1);
  ASSERT_TRUE(Choose(Grid(), 1, kx_pfProtocol, "ModBus ^"));
  EXPECT_EQ(PortAt(0).QueryTimeout, 500);
  EXPECT_EQ(PortAt(0).QueryIntervalforRetryBalmode, 20);
  ASSERT_TRUE(Choose(Grid(), 1, kx_pfProtocol, "IEC 60870 ^"));
  EXPECT_EQ(PortAt(0).QueryTimeout, 60000);
  EXPECT_EQ(PortAt(0).QueryIntervalforRetryBalmode, 250);
}

TEST_F(PortGrid, LinkAddressLengthOneClampsTheAddress) {
  Open("KXH");
  MakePorts(1);
  PortAt(0).PortLinkAddressLength = 2;
  PortAt(0).PortLinkAddress = 300;
  // Shrinking the length to one byte cuts the stored 300 down to 255, the largest value one byte
  // holds. Going back to two bytes does not bring 300 back; it merely makes it acceptable again
  // when typed.
  ASSERT_TRUE(Choose(Grid(), 1, kx_pfPortLinkAddressLength, "1 Byte"));
  EXPECT_EQ(PortAt(0).PortLinkAddress, 255);
  // Typed values are tested against the length (the spin box itself stops at 255).
  EXPECT_FALSE(Validate(Grid(), 1, kx_pfPortLinkAddress, "300"));
  EXPECT_EQ(PortAt(0).PortLinkAddress, 255);
  ASSERT_TRUE(Choose(Grid(), 1, kx_pfPortLinkAddressLength, "2 Bytes"));
  EXPECT_TRUE(Type(Grid(), 1, kx_pfPortLinkAddress, "300"));
  EXPECT_EQ(PortAt(0).PortLinkAddress, 300);
}

TEST_F(PortGrid, EditableRowsFollowProtocolAndSubVersion) {
  Open("KXH");
  MakePorts(1);
  for (int kind :
       {kx_pfPortLinkAddress, kx_pfPortLinkAddressLength, kx_pfCauseOfTransmissionLength}) {
    EXPECT_TRUE(CanEdit(Grid(), 1, kind)) << kind;
  }
  // Choosing 104 fixes the object length at 3 and the ASDU address length at 2, and locks the
  // three link rows that were editable under sub-version 0.
  ASSERT_TRUE(Choose(Grid(), 1, kx_pfUpProtocolSubVersion, "104"));
  EXPECT_EQ(PortAt(0).IECObjectLength, 3);
  EXPECT_EQ(PortAt(0).LengthOfASDUAddress, 2);
  for (int kind :
       {kx_pfPortLinkAddress, kx_pfPortLinkAddressLength, kx_pfCauseOfTransmissionLength}) {
    EXPECT_FALSE(CanEdit(Grid(), 1, kind)) << kind;
  }
  // A master protocol has no upward rows; a None port only its protocol.
  PortAt(0).SetProtocol(prModbusDown);
  EXPECT_FALSE(CanEdit(Grid(), 1, kx_pfIECPortASDUAddress));
  EXPECT_TRUE(CanEdit(Grid(), 1, kx_pfQueryTimeout));
  PortAt(0).SetProtocol(prNone);
  EXPECT_TRUE(CanEdit(Grid(), 1, kx_pfProtocol));
  EXPECT_FALSE(CanEdit(Grid(), 1, kx_pfComment));
  // Not editable: button face on button face, the protocol still readable.
  const QColor face = QApplication::palette().color(QPalette::Button);
  // CellColors receives the colours a cell would have by default and overwrites them where needed.
  // Both variables are set again before the second call, or the first cell's colours would leak
  // into the result for the protocol cell.
  QColor background = Qt::white;
  QColor text = Qt::black;
  Grid()->CellColors(1, RowOf(Grid(), kx_pfQueryTimeout), background, text);
  EXPECT_EQ(background, face);
  EXPECT_EQ(text, face);
  background = Qt::white;
  text = Qt::black;
  Grid()->CellColors(1, RowOf(Grid(), kx_pfProtocol), background, text);
  EXPECT_EQ(text, Qt::black);
}

TEST_F(PortGrid, ModeNamesOfTheProductPorts) {
  Open("KXD");
  MakePorts(8);
  // Port 8 names its first two modes differently: 0 reads RS422 and 1 reads RS485, whereas mode 0
  // of port 7 reads No Control. The model is changed without a refresh because Text asks for the
  // current value.
  PortAt(7).SetCommunicationMode(1);
  EXPECT_EQ(Text(Grid(), 8, kx_pfCommunicationMode), "RS485");
  PortAt(7).SetCommunicationMode(0);
  EXPECT_EQ(Text(Grid(), 8, kx_pfCommunicationMode), "RS422");
  EXPECT_EQ(Text(Grid(), 7, kx_pfCommunicationMode), "No Control");
  // Port 2 offers modem call-out, the others not.
  EXPECT_EQ(Items(Grid(), 2, kx_pfCommunicationMode),
            (std::vector<std::string>{"No Control", "RTS/CTS Control", "Modem Callout",
                                      "Tcp/Ip Legacy", "Tcp/Ip Client", "Tcp/Ip Server"}));
  EXPECT_EQ(Items(Grid(), 8, kx_pfCommunicationMode),
            (std::vector<std::string>{"RS422", "RS485", "Tcp/Ip Legacy", "Tcp/Ip Client",
                                      "Tcp/Ip Server"}));
}

TEST_F(PortGrid, ModemCalloutAddsTheForbidCallingColumns) {
  Open("KXD");
  MakePorts(2);
  // Two free-standing grids with their own binders take the place of the editor's, so the column
  // lists start short and known. The extra column can then be checked by its exact position.
  TQorGrid objectsGrid;
  TQorGrid formulasGrid;
  auto objects = TDataToGridMain::Create<TDataToGridMainObj>(&objectsGrid);
  auto formulas = TDataToGridMain::Create<TDataToGridMainObj>(&formulasGrid);
  objects->SetColumns({kx_ofObjnr, kx_ofCritMaxFsOffEvNr, kx_ofChNr});
  formulas->SetColumns({kx_ofObjnr, kx_ofComment, kx_offFormula});
  TGridRules& rules = *Editor->Session().GridRules();
  rules.SetObjectBinders(objects.get(), formulas.get());
  using TFields = std::vector<TKXObjectFields>;
  ASSERT_TRUE(Choose(Grid(), 2, kx_pfCommunicationMode, "Modem Callout"));
  EXPECT_EQ(PortAt(1).GetCommunicationMode(), 2);
  // The new column lands before the channel number in the objects grid and before the formula in
  // the formulas grid, so its neighbours matter as much as its presence.
  EXPECT_EQ(objects->GetColumns(),
            (TFields{kx_ofObjnr, kx_ofCritMaxFsOffEvNr, kx_ofForbidCalling, kx_ofChNr}));
  EXPECT_EQ(formulas->GetColumns(),
            (TFields{kx_ofObjnr, kx_ofComment, kx_ofForbidCalling, kx_offFormula}));
  ASSERT_TRUE(Choose(Grid(), 2, kx_pfCommunicationMode, "No Control"));
  EXPECT_EQ(objects->GetColumns(), (TFields{kx_ofObjnr, kx_ofCritMaxFsOffEvNr, kx_ofChNr}));
  EXPECT_EQ(formulas->GetColumns(), (TFields{kx_ofObjnr, kx_ofComment, kx_offFormula}));
  // The rules hold plain pointers to the two local binders, which end with this test. The
  // session's own binders have to be put back before that happens.
  rules.SetObjectBinders(Editor->Session().ObjectsBinder(), Editor->Session().FormulasBinder());
}

TEST_F(PortGrid, AnEmptyNameBecomesThePortNumberAndStays) {
  Open("KXH");
  MakePorts(4);
  PortAt(3).SetComment("");
  PortAt(2).SetProtocol(prWebServer);
  PortAt(2).SetComment("");
  // The cell is read before the model on purpose: the substitute name must end up stored in the
  // port, not just drawn. A web server port takes its protocol's name, so port 3 becomes WebServer
  // and not Port3.
  EXPECT_EQ(Text(Grid(), 4, kx_pfComment), "Port4");
  EXPECT_EQ(PortAt(3).GetComment(), "Port4");
  EXPECT_EQ(Text(Grid(), 3, kx_pfComment), "WebServer");
  EXPECT_EQ(PortAt(2).GetComment(), "WebServer");
}

TEST_F(PortGrid, StoredValuesOutsideTheirListsShowTheirNumber) {
  Open("KXH");
  MakePorts(1);
  Port& prt = PortAt(0);
  // Sub-version is the exception to the rule tested below: an unknown 7 is not shown as a number
  // but falls back to the first entry, and 0 is what the port then reports.
  prt.SetUpProtocolSubVersion(7);
  EXPECT_EQ(Text(Grid(), 1, kx_pfUpProtocolSubVersion), "101 ub");
  EXPECT_EQ(prt.GetUpProtocolSubVersion(), 0);
  struct Case {
    int Kind;
    std::function<void()> Store;
    const char* Shown;
  };
  const Case cases[] = {
      {kx_pfBaudRate, [&] { prt.BaudRate = 0; }, "?(0)"},
      {kx_pfBaudRate, [&] { prt.BaudRate = 16; }, "?(16)"},
      {kx_pfBaudRate, [&] { prt.BaudRate = 15; }, "921600"},
      {kx_pfParity, [&] { prt.Parity = 3; }, "?(3)"},
      {kx_pfIECObjectLength, [&] { prt.IECObjectLength = 0; }, "?(0)"},
      {kx_pfLengthOfASDUAddress, [&] { prt.LengthOfASDUAddress = 3; }, "?(3)"},
      {kx_pfTimeSettings, [&] { prt.SetTimeSettings(9); }, "?(9)"},
      {kx_pfTimeSettings, [&] { prt.SetTimeSettings(6); }, "?(6)"},
      {kx_pfTimeSettings, [&] { prt.SetTimeSettings(4); }, "NTime/LTime"},
  };
  // The cases share one port and run in order; a later store overwrites an earlier one of the same
  // field. Baud rate 15 is the last index with a name, so 16 marks the upper edge of that list.
  for (const Case& c : cases) {
    c.Store();
    EXPECT_EQ(Text(Grid(), 1, c.Kind), c.Shown) << c.Shown;
  }
}

TEST_F(PortGrid, ATimeZoneThatIsNoRuleIsKeptAndShownRed) {
  Open("KXH");
  MakePorts(1);
  Port& prt = PortAt(0);
  // Starts from black text on white, so red can come only from CellColors, and black means that
  // the cell was left at its default.
  auto textColour = [this] {
    QColor background = Qt::white;
    QColor text = Qt::black;
    Grid()->CellColors(1, RowOf(Grid(), kx_pfTimezone), background, text);
    return text;
  };
  const auto zones = Items(Grid(), 1, kx_pfTimezone);
  ASSERT_GE(zones.size(), 2u);
  EXPECT_EQ(zones.front(), "localtime");
  ASSERT_TRUE(Choose(Grid(), 1, kx_pfTimezone, zones[1]));
  EXPECT_EQ(prt.Timezone, zones[1]);
  EXPECT_EQ(prt.TimezoneValid, 1);
  EXPECT_TRUE(Validate(Grid(), 1, kx_pfTimezone, "no rule at all"));
  EXPECT_EQ(prt.Timezone, "no rule at all");
  EXPECT_EQ(prt.TimezoneValid, 0);
  EXPECT_EQ(textColour(), QColor(Qt::red));
  // A known zone is matched without regard to case and stored in its listed spelling, so LocalTime
  // becomes localtime and the valid flag returns to 1. The unknown text before it was accepted
  // too, but with the flag at 0.
  EXPECT_TRUE(Validate(Grid(), 1, kx_pfTimezone, "LocalTime"));
  EXPECT_EQ(prt.Timezone, "localtime");
  EXPECT_EQ(prt.TimezoneValid, 1);
  EXPECT_EQ(textColour(), QColor(Qt::black));
}

TEST_F(PortGrid, AddressAndModemCellsByProtocol) {
  Open("KXH");
  MakePorts(1);
  Port& prt = PortAt(0);
  prt.SetCommunicationMode(4);
  TPortTcpIpConf tcp{};
  TcpIpConfSetIP(tcp, "10.0.0.5");
  TcpIpConfSetPort(tcp, 2405);
  prt.SetTcpIp(tcp);
  struct Case {
    int Protocol;
    const char* Shown;
  };
  // Address and port number are the same throughout; the protocol alone decides what the cell
  // shows. The SMS port has no number yet, so it shows the prompt until PhoneNumber is filled.
  for (const Case& c : {Case{prIec60870Up, "10.0.0.5:2405"}, Case{prIec61850Down, "10.0.0.5"},
                        Case{prSms, "Add Phone"}}) {
    prt.SetProtocol(static_cast<uint8_t>(c.Protocol));
    EXPECT_EQ(Text(Grid(), 1, kx_pfTcpIP), c.Shown) << c.Protocol;
  }
  prt.SmsData.PhoneNumber = "+3861234";
  EXPECT_EQ(Text(Grid(), 1, kx_pfTcpIP), "+3861234");
  prt.SetProtocol(prGprsModem);
  // The mark tells whether there is a chat text, not what it says. The expected value is taken
  // from the port, since the test does not assume what a change to this protocol puts there.
  EXPECT_EQ(Text(Grid(), 1, kx_pfModemChatFile), prt.GetModemChatFile().empty() ? "-" : "+");
  prt.SetModemChatFile("ABORT BUSY");
  EXPECT_EQ(Text(Grid(), 1, kx_pfModemChatFile), "+");
}

TEST_F(PortGrid, TextInANumberRowIsReportedAndChangesNothing) {
  Open("KXH");
  MakePorts(1);
  PortAt(0).QueryTimeout = 77;
  // Cleared after the direct write, so that a set flag further down can come only from the edits
  // under test.
  Setup->ClearModified();
  EXPECT_FALSE(Validate(Grid(), 1, kx_pfQueryTimeout, "abc"));
  EXPECT_EQ(PortAt(0).QueryTimeout, 77);
  EXPECT_FALSE(Setup->IsModified());
  EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), "'abc' is not a valid integer value");
  // Out of range is refused without a message; an empty text counts as 0 (row 19 as 1).
  EXPECT_FALSE(Validate(Grid(), 1, kx_pfQueryTimeout, "70000"));
  EXPECT_TRUE(Validate(Grid(), 1, kx_pfQueryTimeout, ""));
  EXPECT_EQ(PortAt(0).QueryTimeout, 0);
  EXPECT_TRUE(Validate(Grid(), 1, kx_pfFailedQueryCountfordisablingcontr, ""));
  EXPECT_EQ(PortAt(0).FailedQueryCountfordisablingcontr, 1);
  EXPECT_TRUE(Setup->IsModified());
}

TEST_F(PortGrid, OnlyAChangedValueMarksTheConfigurationModified) {
  Open("KXH");
  MakePorts(1);
  PortAt(0).QueryTimeout = 500;
  PortAt(0).SetComment("Line");
  struct Case {
    const char* Name;
    std::function<bool()> Edit;
    bool Modified;
  };
  // clang-format off
  const Case cases[] = {
      {"the same number again", [&] { return Type(Grid(), 1, kx_pfQueryTimeout, "500"); }, false},
      {"the same name again", [&] { return Type(Grid(), 1, kx_pfComment, "Line"); }, false},
      {"the same item again", [&] {
         return Choose(Grid(), 1, kx_pfProtocol, Text(Grid(), 1, kx_pfProtocol)); }, false},
      {"another number", [&] { return Type(Grid(), 1, kx_pfQueryTimeout, "600"); }, true},
      {"another name", [&] { return Type(Grid(), 1, kx_pfComment, "Lines"); }, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Setup->ClearModified();
    ASSERT_TRUE(c.Edit());
    EXPECT_EQ(Setup->IsModified(), c.Modified);
  }
  // A configuration modified before stays so.
  Type(Grid(), 1, kx_pfQueryTimeout, "600");
  EXPECT_TRUE(Setup->IsModified());
}

TEST_F(PortGrid, NamesAreFlaggedAndEscapeGivesTheOldNameBack) {
  Open("KXH");
  MakePorts(2);
  PortAt(0).SetComment("Line");
  PortAt(1).SetComment("Other");
  QWidget* editor = OpenEditor(Grid(), 2, kx_pfComment);
  auto* line = qobject_cast<QLineEdit*>(editor);
  ASSERT_NE(line, nullptr);
  line->selectAll();
  line->insert(QStringLiteral("Line"));
  // The name reaches the port while the editor is still open, which lets the duplicate show at
  // once. Port 1 turns yellow too, although it was not edited, because both holders of a repeated
  // name are flagged.
  EXPECT_EQ(PortAt(1).GetComment(), "Line");
  EXPECT_EQ(Background(Grid(), 1, kx_pfComment), QColor(Qt::yellow));
  std::string hint;
  // OnGridHint takes the row first and the column second, the reverse of CellText and CellColors.
  Grid()->OnGridHint(RowOf(Grid(), kx_pfComment), 1, hint);
  EXPECT_EQ(hint, "Colored: Repeating comment.");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(line, &escape);
  EXPECT_EQ(PortAt(1).GetComment(), "Other");
  EXPECT_EQ(Background(Grid(), 1, kx_pfComment), QColor(Qt::white));

  PortAt(1).SetComment("a.b");
  hint.clear();
  Grid()->OnGridHint(RowOf(Grid(), kx_pfComment), 2, hint);
  EXPECT_EQ(hint, "Colored: Dot in the comment.");
  PortAt(1).SetCommunicationMode(3);
  hint.clear();
  Grid()->OnGridHint(RowOf(Grid(), kx_pfCommunicationMode), 2, hint);
  EXPECT_EQ(hint,
            "TCP/IP legacy: server or client according to protocol direction ( ^ - server; v - "
            "client )");
}

// A Linux settings tab that counts its refreshes.
class TCountingFrame : public TLinuxConfFrame {
 public:
  using TLinuxConfFrame::TLinuxConfFrame;
  // Counts the call and does nothing else, so the tab's real refresh does not run in these tests.
  void RefreshView() override { ++Refreshes; }
  int Refreshes = 0;
};

class PortGridLinux : public PortGrid {
 protected:
  void SetUp() override {
    // Registered before the base SetUp, so that the settings tab is made by this factory. The cast
    // in Refreshes relies on that. The signal is connected afterwards, because it needs the
    // editor's session.
    Previous = RegisterLinuxConfFrameFactory(
        [](QWidget* Parent) -> TLinuxConfFrame* { return new TCountingFrame(Parent); });
    PortGrid::SetUp();
    QObject::connect(Editor->Session().GridRules(), &TGridRules::WebServerPortsChanged,
                     [this] { ++WwwUpdates; });
  }
  void TearDown() override {
    PortGrid::TearDown();
    // The earlier factory comes back after the base TearDown, in the reverse order of SetUp, so
    // that later tests get the normal tab.
    RegisterLinuxConfFrameFactory(Previous);
  }
  int Refreshes() const {
    return static_cast<TCountingFrame*>(Editor->Session().GetLinuxConfFrame())->Refreshes;
  }
  TLinuxConfFrameFactory Previous;
  int WwwUpdates = 0;
};

TEST_F(PortGridLinux, ATcpModeChangeRewritesTheFirewallScript) {
  Open("KXH");
  MakePorts(2);
  auto* linux = GetLinuxConf(*Setup);
  ASSERT_NE(linux, nullptr);
  linux->GetFirewallScript()->SetText("stale");
  // The text is read back after SetText and compared in that form, so the test does not depend on
  // the script keeping the word exactly as given.
  const std::string stale = linux->GetFirewallScript()->GetText();
  TPortTcpIpConf tcp = PortAt(1).GetTcpIp();
  // Port number 0 stands for one not chosen yet. Switching to server mode must then fill in 2404,
  // which the last check sees at the end of the cell's text.
  TcpIpConfSetPort(tcp, 0);
  PortAt(1).SetTcpIp(tcp);
  const int before = Refreshes();
  const int wwwBefore = WwwUpdates;
  // Serial to serial: nothing to rewrite.
  ASSERT_TRUE(Choose(Grid(), 2, kx_pfProtocol, "ModBus ^"));
  EXPECT_EQ(linux->GetFirewallScript()->GetText(), stale);
  EXPECT_EQ(Refreshes(), before);
  // The web server signal is raised by a protocol change even between two serial protocols, while
  // the firewall script and the tab stay untouched.
  EXPECT_GT(WwwUpdates, wwwBefore);
  ASSERT_TRUE(Choose(Grid(), 2, kx_pfCommunicationMode, "Tcp/Ip Server"));
  EXPECT_NE(linux->GetFirewallScript()->GetText(), stale);
  EXPECT_EQ(Refreshes(), before + 1);
  EXPECT_TRUE(Text(Grid(), 2, kx_pfTcpIP).ends_with(":2404"));
}

// A port dialog that records the port it was given and answers as told.
class TStandInPortDialog : public TChatFileForm {
 public:
  void SetPort(Port* Prt) override { Bound = Prt; }
  int exec() override {
    // Runs the caller's hook in place of a shown window and reports acceptance, so no event loop
    // is entered and the click returns at once.
    if (OnExec) OnExec();
    return QDialog::Accepted;
  }
  Port* Bound = nullptr;
  std::function<void()> OnExec;
};

TEST_F(PortGridLinux, TheModemSettingsCellOpensTheChatDialogOfItsPort) {
  Open("KXH");
  MakePorts(2);
  PortAt(1).SetProtocol(prGprsModem);
  TStandInPortDialog dialog;
  dialog.OnExec = [this] { Setup->SetModified(true); };
  TStandInSessionDialogs dialogs;
  dialogs.Chat = &dialog;
  UseDialogs(dialogs);
  Grid()->OnClickCell(RowOf(Grid(), kx_pfModemChatFile), 2);
  EXPECT_EQ(dialog.Bound, &PortAt(1));
  // Not offered where the protocol has no modem.
  dialog.Bound = nullptr;
  // Port 1 still has the serial protocol from MakePorts. Bound was reset first, so a null pointer
  // proves that no dialog was given a port by this click.
  Grid()->OnClickCell(RowOf(Grid(), kx_pfModemChatFile), 1);
  EXPECT_EQ(dialog.Bound, nullptr);
  // Without the dialog the cell opens nothing.
  dialogs.Chat = nullptr;
  Grid()->OnClickCell(RowOf(Grid(), kx_pfModemChatFile), 2);
}

// With Port 1 a master of IEC 60870 its link rows are grey: the keys pass over them to the next
// editable cell in their direction, and Tab walks the editable cells without leaving the grid.
TEST_F(PortGrid, TheKeysPassOverGreyCells) {
  Open("KXH");
  MakePorts(2);
  PortAt(0).SetProtocol(prIec60870Down);
  Editor->Session().RefreshGrids();
  TQorGrid* grid = Grid();
  // The last two arguments are the target column and row. These checks make sure that there are
  // grey cells to pass over; without them the key cases could succeed trivially.
  ASSERT_FALSE(grid->AllowCellChange(-1, -1, 1, RowOf(grid, kx_pfModemChatFile)));
  ASSERT_FALSE(grid->AllowCellChange(-1, -1, 1, RowOf(grid, kx_pfTimeSettings)));
  ASSERT_FALSE(grid->AllowCellChange(-1, -1, 1, RowOf(grid, kx_pfPortLinkAddress)));
  struct Case {
    int Col;
    int From;
    Qt::Key Key;
    int ToCol;
    int To;
  };
  // clang-format off
  for (const Case& c : {
      // Left from column 2 stays put because the cell beside it is grey. Tab runs along a row and
      // then on to the next, so from the last column it reaches column 1 of the next editable row;
      // Backtab goes the same way back.
      Case{1, kx_pfDataBits,               Qt::Key_Down,  1, kx_pfCommunicationMode},
      Case{1, kx_pfCommunicationMode,      Qt::Key_Up,    1, kx_pfDataBits},
      Case{1, kx_pfPollingAnsweringDelay,  Qt::Key_Down,  1, kx_pfQueryTimeout},
      Case{1, kx_pfTimezone,               Qt::Key_Up,    1, kx_pfReplaceEventhrs},
      Case{2, kx_pfPortLinkAddress,        Qt::Key_Left,  2, kx_pfPortLinkAddress},
      Case{2, kx_pfDataBits,               Qt::Key_Tab,   1, kx_pfCommunicationMode},
      Case{1, kx_pfCommunicationMode,      Qt::Key_Backtab, 2, kx_pfDataBits},
      Case{1, kx_pfComment,                Qt::Key_PageUp, 1, kx_pfProtocol}}) {
    // clang-format on
    const auto modifiers = c.Key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    EXPECT_EQ(AfterKey(grid, c.Col, RowOf(grid, c.From), c.Key, modifiers),
              std::pair(c.ToCol, RowOf(grid, c.To)))
        << "from " << c.Col << "," << grid->CellText(0, RowOf(grid, c.From)) << " key " << c.Key;
  }
  ExpectTheKeysReachEveryAllowedCell(grid);
}

// Space on a cell that opens a dialog on a click opens it from the keyboard.
TEST_F(PortGridLinux, SpaceOnTheModemSettingsCellOpensItsDialog) {
  Open("KXH");
  MakePorts(2);
  PortAt(1).SetProtocol(prGprsModem);
  Editor->Session().RefreshGrids();
  TStandInPortDialog dialog;
  TStandInSessionDialogs dialogs;
  dialogs.Chat = &dialog;
  UseDialogs(dialogs);
  const int row = RowOf(Grid(), kx_pfModemChatFile);
  // The cell must be one the cursor may enter, otherwise Space would have nowhere to act and the
  // check on Bound would fail for another reason.
  ASSERT_TRUE(Grid()->AllowCellChange(-1, -1, 2, row));
  AfterKey(Grid(), 2, row, Qt::Key_Space);
  EXPECT_EQ(dialog.Bound, &PortAt(1));
}

}  // namespace
}  // namespace qor::test
