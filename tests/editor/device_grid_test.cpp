#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTabWidget>

#include "editor/grids/grid_binder.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/roads/status_road.h"
#include "grid_rows_fixture.h"
#include "model/device.h"
#include "model/port.h"

namespace qor::test {
namespace {

// Packs row kinds into a bit mask, one bit per kind, so that sets can be joined and subtracted
// with plain bit operations. DeviceKinds({18, 19}) gives 0x000C0000. A kind has to lie between 0
// and 31 to fit.
constexpr uint32_t DeviceKinds(std::initializer_list<int> Kinds) {
  uint32_t bits = 0;
  for (int kind : Kinds) bits |= uint32_t{1} << kind;
  return bits;
}

// The device rows as the product generations show them; 18 and 19 by IEC 61850.
constexpr uint32_t kAllDeviceKinds = 0x007FFFFE;
// The full mask has bits 1 to 22 set, that is 22 rows. Taking six kinds away leaves 16 rows here,
// and taking only kind 20 away leaves 21 in the mask below.
constexpr uint32_t kGen5DeviceKinds = kAllDeviceKinds & ~DeviceKinds({3, 7, 13, 18, 19, 21});
constexpr uint32_t kGen6DeviceKinds = kAllDeviceKinds & ~DeviceKinds({20});

// A device dialog that records its device and answers as told.
template <class TBase>
class TStandIn : public TBase {
 public:
  void SetDevice(Device* Dev) override { Bound = Dev; }
  // Returns at once without an event loop. OnExec plays the part of the user's edit and receives
  // the bound device, so SetDevice has to be called before exec.
  int exec() override {
    if (OnExec) OnExec(*Bound);
    return Result;
  }
  Device* Bound = nullptr;
  int Result = QDialog::Accepted;
  std::function<void(Device&)> OnExec;
};

class DeviceGrid : public GridRowsTest {
 protected:
  void TearDown() override {
    EditorDialogGetters() = TEditorDialogGetters{};
    GridRowsTest::TearDown();
  }
  TQorGrid* Grid() const { return Editor->DeviceGrid(); }
  Device& DeviceAt(int Index) { return *Setup->GetDev(Index); }
  // One serial port of Protocol and Count devices on it, in use.
  void MakeDevices(int Count, int Protocol = prIec60870Down, int Mode = 0) {
    // Starts from nothing, so the new port has index 0 and the new devices have indexes 0 to Count
    // - 1, whatever Open has loaded.
    Setup->ClearDevices();
    Setup->ClearPorts();
    Setup->InsertPorts(nullptr, -1, 1);
    Setup->GetPrt(0)->SetProtocol(static_cast<uint8_t>(Protocol));
    Setup->GetPrt(0)->SetCommunicationMode(static_cast<uint8_t>(Mode));
    Setup->InsertDevices(nullptr, false, -1, Count);
    for (int i = 0; i < Count; ++i) {
      DeviceAt(i).PortIndex = 0;
      DeviceAt(i).SetInUse(true);
    }
    // The model was changed directly, and the number of columns follows the number of devices, so
    // the grids are refilled before a test addresses a cell.
    Editor->Session().RefreshGrids();
  }
  // The kinds come back in the order of the rows on screen, so comparing the list checks the order
  // as well.
  std::vector<int> Editable(int Col) {
    std::vector<int> kinds;
    for (int kind : RowKinds(Grid())) {
      if (CanEdit(Grid(), Col, kind)) kinds.push_back(kind);
    }
    return kinds;
  }
};

TEST_F(DeviceGrid, RowsFollowTheProductGeneration) {
  struct Case {
    const char* Product;
    uint32_t Rows;
  };
  for (const Case& c : {Case{"KXD", kGen5DeviceKinds}, Case{"KXF", kGen6DeviceKinds},
                        Case{"KXP", kGen6DeviceKinds}}) {
    Open(c.Product);
    // The rows 18 and 19 depend on whether the product supports IEC 61850, not on its generation.
    // They are therefore added to or removed from the expected mask for each product: KXD, whose
    // mask lacks them, would get them if it had the support.
    const bool iec61850 = Setup->GetProductSettings().IsSupported(10);
    const uint32_t rows =
        iec61850 ? c.Rows | DeviceKinds({18, 19}) : c.Rows & ~DeviceKinds({18, 19});
    EXPECT_EQ(RowKinds(Grid()), KindsOf(rows)) << c.Product;
  }
  EXPECT_EQ(Grid()->CellText(0, 0), "Device nr -->");
  EXPECT_EQ(Grid()->CellText(0, RowOf(Grid(), kx_dfSignalBlocking)),
            "Signals Blocking obj.addr.^ ");
}

TEST_F(DeviceGrid, AnEmptyConfigurationHasTwoButtonFaceColumns) {
  Open("KXH");
  Setup->ClearDevices();
  Editor->Session().RefreshGrids();
  // One column for the captions and one blank column, which stays even though there is no device
  // to show in it.
  EXPECT_EQ(Grid()->ColCount(), 2);
  EXPECT_EQ(Background(Grid(), 1, kx_dfComment), QApplication::palette().color(QPalette::Button));
  EXPECT_FALSE(CanEdit(Grid(), 1, kx_dfComment));
}

TEST_F(DeviceGrid, ADeviceNotInUseTakesTheCursorInInUseAndCommentOnly) {
  Open("KXH");
  MakeDevices(1);
  DeviceAt(0).SetInUse(false);
  for (int kind : RowKinds(Grid())) {
    // Asks for a move within column 1 from the comment row to the row under test; the arguments
    // are the old column and row, then the new ones.
    const bool allowed =
        Grid()->AllowCellChange(1, RowOf(Grid(), kx_dfComment), 1, RowOf(Grid(), kind));
    EXPECT_EQ(allowed, kind == kx_dfInUse || kind == kx_dfComment) << kind;
  }
  // Its other rows are greyed, their texts still shown.
  const QColor face = QApplication::palette().color(QPalette::Button);
  EXPECT_EQ(Background(Grid(), 1, kx_dfLinkaddr), face);
  EXPECT_EQ(Background(Grid(), 1, kx_dfInUse), QColor(Qt::white));
  EXPECT_EQ(Background(Grid(), 1, kx_dfComment), QColor(Qt::white));
  // The In Use row has to stay open on a device that is not in use, as it is the way back: after
  // "Yes" the greyed rows can be edited again.
  ASSERT_TRUE(Choose(Grid(), 1, kx_dfInUse, "Yes"));
  EXPECT_TRUE(DeviceAt(0).GetInUse());
  EXPECT_TRUE(CanEdit(Grid(), 1, kx_dfLinkaddr));
}

TEST_F(DeviceGrid, AVirtualDeviceOffersItsFourRows) {
  Open("KXH");
  MakeDevices(1);
  // Choosing the text "Virtual" stores port index 102, although only one port exists. Protocol and
  // sub-version then have nothing to show and turn blank.
  ASSERT_TRUE(Choose(Grid(), 1, kx_dfPort, "Virtual"));
  EXPECT_EQ(DeviceAt(0).PortIndex, 102);
  EXPECT_EQ(Text(Grid(), 1, kx_dfPort), "Virtual");
  EXPECT_EQ(Text(Grid(), 1, kx_dfProtocol), "");
  EXPECT_EQ(Text(Grid(), 1, kx_dfProtocolSubVersion), "");
  EXPECT_EQ(Editable(1), (std::vector<int>{kx_dfObjects, kx_dfInUse, kx_dfPort, kx_dfComment}));
  // The port list: master ports by number, then "Virtual".
  EXPECT_EQ(Items(Grid(), 1, kx_dfPort), (std::vector<std::string>{"1", "Virtual"}));
  // The list counts ports from 1 and the device stores them from 0, so "1" gives index 0.
  ASSERT_TRUE(Choose(Grid(), 1, kx_dfPort, "1"));
  EXPECT_EQ(DeviceAt(0).PortIndex, 0);
}

TEST_F(DeviceGrid, AnIec61850DeviceOnATcpPortLoadsXmlWithoutAddresses) {
  Open("KXH");
  // Whether KXH supports IEC 61850 is decided by its product settings, so KXP stands by as a
  // second choice. The assertion below stops the test if neither has it.
  if (!Setup->GetProductSettings().IsSupported(10)) Open("KXP");
  ASSERT_TRUE(Setup->GetProductSettings().IsSupported(10));
  MakeDevices(1, prIec61850Down, 4);
  for (int kind : {kx_dfLoadXML, kx_dfBRCB, kx_dfComment}) {
    EXPECT_TRUE(CanEdit(Grid(), 1, kind)) << kind;
  }
  for (int kind :
       {kx_dfLinkaddr, kx_dfLinkaddrlen, kx_dfASDUaddr, kx_dfASDUaddrlen, kx_dfObjectaddrlen,
        kx_dfProtocolSubVersion, kx_dfMinuteTimeSync, kx_dfTimeSyncForward}) {
    EXPECT_FALSE(CanEdit(Grid(), 1, kind)) << kind;
  }
  EXPECT_EQ(Text(Grid(), 1, kx_dfBRCB), "BRCB/URCB");

  // The Load XML button runs the IED pick dialog; new objects refill the grids.
  TStandIn<TForm_iec61850IEDPick> pick;
  // Stands for an import that creates two objects. The grid must show 3 afterwards, because the
  // device already had one.
  pick.OnExec = [this](Device& Dev) { Setup->InsertObjects(Dev.Index, nullptr, -1, 2); };
  EditorDialogGetters().IEDPick = [&pick] { return &pick; };
  // The handler has to overwrite this text with the short source text of the device's filter, so a
  // handler that leaves the value alone is noticed.
  std::string value = "unchanged";
  Grid()->OnEllipsClick(1, RowOf(Grid(), kx_dfLoadXML), value);
  EXPECT_EQ(pick.Bound, &DeviceAt(0));
  EXPECT_EQ(value, DeviceAt(0).Get61850Filter().GetShortSourceText());
  // Lets events queued by the click run, so that the new object count has reached the grid before
  // it is read.
  QApplication::processEvents();
  EXPECT_EQ(Text(Grid(), 1, kx_dfObjects), "3");
  // Until a dialog is built its button opens nothing.
  EditorDialogGetters().IEDPick = nullptr;
  // With no getter set the click must simply do nothing; the test would not get past this line
  // otherwise.
  Grid()->OnEllipsClick(1, RowOf(Grid(), kx_dfLoadXML), value);
  TStandIn<TBRCBConf> brcb;
  EditorDialogGetters().BRCBConf = [&brcb] { return &brcb; };
  Grid()->OnEllipsClick(1, RowOf(Grid(), kx_dfBRCB), value);
  EXPECT_EQ(brcb.Bound, &DeviceAt(0));
}

TEST_F(DeviceGrid, TypedNumbersAreTestedAgainstTheirLength) {
  Open("KXH");
  MakeDevices(1);
  DeviceAt(0).SetLinkaddr(7);
  // Clears the mark left by the set-up, so that the modified flag below speaks for the typed value
  // alone.
  Setup->ClearModified();
  // One byte holds at most 255, so 300 is refused and the old address 7 stays. With a length of
  // two bytes the same text is accepted.
  EXPECT_FALSE(Validate(Grid(), 1, kx_dfLinkaddr, "300"));
  EXPECT_EQ(DeviceAt(0).GetLinkaddr(), 7);
  EXPECT_FALSE(Setup->IsModified());
  ASSERT_TRUE(Choose(Grid(), 1, kx_dfLinkaddrlen, "2 Bytes"));
  EXPECT_TRUE(Validate(Grid(), 1, kx_dfLinkaddr, "300"));
  EXPECT_EQ(DeviceAt(0).GetLinkaddr(), 300);
  // Text in a number row: the conversion error goes to the handler, nothing changes.
  Setup->ClearModified();
  for (int kind : {kx_dfLinkaddr, kx_dfASDUaddr, kx_dfTimeSyncInterval, kx_dfSignalBlocking}) {
    EXPECT_FALSE(Validate(Grid(), 1, kind, "abc")) << kind;
  }
  // The status line holds the text of the last conversion error, which shows that the error was
  // reported and not just swallowed.
  EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), "'abc' is not a valid integer value");
  EXPECT_EQ(DeviceAt(0).GetLinkaddr(), 300);
  EXPECT_FALSE(Setup->IsModified());
  // Cause of transmission: 1 or 2, anything else refused without a message.
  EXPECT_FALSE(Validate(Grid(), 1, kx_dfCauseOfTransmissionLength, "x"));
  EXPECT_TRUE(Validate(Grid(), 1, kx_dfCauseOfTransmissionLength, "2"));
  // ASDU transfer, typed: "None", 0 or a port number; other text keeps the target.
  struct Case {
    const char* Typed;
    bool Taken;
    int32_t Target;
  };
  while (Setup->GetPrtCount() < 3) Setup->InsertPortsSilent(nullptr, -1, 1);
  DeviceAt(0).ASDUtransfer = 1;
  // The cases build on each other, since a refused text must keep the target left by the case
  // before. Typed port numbers count from 1, so "3" stores 2 and "2" stores 1, while "None" and
  // "0" both store -1. "99" is refused because it is beyond the ports present.
  for (const Case& c :
       {Case{"abc", false, 1}, Case{"99", false, 1}, Case{"-2", false, 1}, Case{"3", true, 2},
        Case{"None", true, -1}, Case{"2", true, 1}, Case{"0", true, -1}}) {
    EXPECT_EQ(Validate(Grid(), 1, kx_dfASDUtransfer, c.Typed), c.Taken) << c.Typed;
    EXPECT_EQ(DeviceAt(0).ASDUtransfer, c.Target) << c.Typed;
  }
}

TEST_F(DeviceGrid, EqualNamesAndDotsAreYellowWithTheirHints) {
  Open("KXH");
  MakeDevices(3);
  DeviceAt(0).SetComment("Feeder");
  DeviceAt(1).SetComment("Feeder");
  DeviceAt(2).SetComment("Bay.1");
  // Columns 1 and 2 are marked for their equal names, both of them and not just the second, and
  // column 3 for its dot.
  for (int col : {1, 2, 3}) {
    EXPECT_EQ(Background(Grid(), col, kx_dfComment), QColor(Qt::yellow)) << col;
  }
  std::string hint;
  // The hint handler takes the row first and then the column, as OnClickCell does, while helpers
  // such as Text and Validate and the handler OnEllipsClick take the column first.
  Grid()->OnGridHint(RowOf(Grid(), kx_dfComment), 1, hint);
  EXPECT_EQ(hint, "Colored: Repeating comment.");
  // Emptied so that the first hint cannot pass for the second.
  hint.clear();
  Grid()->OnGridHint(RowOf(Grid(), kx_dfComment), 3, hint);
  EXPECT_EQ(hint, "Colored: Dot in the comment.");
  DeviceAt(1).SetComment("feeder");  // case counts
  EXPECT_EQ(Background(Grid(), 1, kx_dfComment), QColor(Qt::white));
}

TEST_F(DeviceGrid, AnEmptyNameBecomesDeviceAndTheColumnNumber) {
  Open("KXH");
  MakeDevices(3);
  DeviceAt(2).SetComment("");
  // Both texts are emptied because the default name has to appear in the device and in its status
  // object. Index 2 is shown in column 3, hence "Device3".
  DeviceAt(2).GetStatusObject()->SetComment("");
  EXPECT_EQ(Text(Grid(), 3, kx_dfComment), "Device3");
  EXPECT_EQ(DeviceAt(2).GetComment(), "Device3");
  EXPECT_EQ(DeviceAt(2).GetStatusObject()->GetComment(), "Device3");
}

TEST_F(DeviceGrid, EscapeGivesTheNameAndTheStatusCommentBack) {
  Open("KXH");
  MakeDevices(1);
  DeviceAt(0).SetComment("Relay");
  Objekt* status = DeviceAt(0).GetStatusObject();
  ASSERT_NE(status, nullptr);
  status->SetComment("");  // blank: it follows the name while typing
  auto* line = qobject_cast<QLineEdit*>(OpenEditor(Grid(), 1, kx_dfComment));
  ASSERT_NE(line, nullptr);
  line->selectAll();
  // Replaces the selected text as typing would. The new name must reach the device and the blank
  // status comment at once, while the editor is still open.
  line->insert(QStringLiteral("Relay 2"));
  EXPECT_EQ(DeviceAt(0).GetComment(), "Relay 2");
  EXPECT_EQ(status->GetComment(), "Relay 2");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent directly to the line edit, so the test does not depend on keyboard focus. Both texts go
  // back to their own old values: the status comment becomes blank again, not "Relay".
  QApplication::sendEvent(line, &escape);
  EXPECT_EQ(DeviceAt(0).GetComment(), "Relay");
  EXPECT_EQ(status->GetComment(), "");
}

TEST_F(DeviceGrid, TheSubVersionDialogSetsTheLengthsOf104) {
  Open("KXH");
  MakeDevices(2);
  // Both lengths start at 1, which differs from the 2 and 3 expected later, so a change can be
  // seen.
  for (int i : {0, 1}) DeviceAt(i).ASDUaddrlen = DeviceAt(i).Objectaddrlen = 1;
  TStandIn<TprotSubVer> dialog;
  // The dialog only sets the variant. The lengths must be set by the grid after the dialog has
  // been accepted.
  dialog.OnExec = [](Device& Dev) { Dev.SubVersion.SetIecVariant(3); };
  TStandInSessionDialogs dialogs;
  dialogs.SubVersion = &dialog;
  UseDialogs(dialogs);
  Grid()->OnClickCell(RowOf(Grid(), kx_dfProtocolSubVersion), 1);
  EXPECT_EQ(dialog.Bound, &DeviceAt(0));
  EXPECT_EQ(DeviceAt(0).ASDUaddrlen, 2);
  EXPECT_EQ(DeviceAt(0).Objectaddrlen, 3);
  // A cancelled dialog sets nothing.
  dialog.Result = QDialog::Rejected;
  Grid()->OnClickCell(RowOf(Grid(), kx_dfProtocolSubVersion), 2);
  EXPECT_EQ(DeviceAt(1).ASDUaddrlen, 1);

  // A Modbus variant leaves the lengths alone.
  MakeDevices(1, prModbusDown);
  DeviceAt(0).ASDUaddrlen = DeviceAt(0).Objectaddrlen = 1;
  dialog.Result = QDialog::Accepted;
  // The dialog is accepted this time, so it is the Modbus protocol and not a cancel that keeps the
  // lengths at 1.
  dialog.OnExec = [](Device& Dev) { Dev.SubVersion.SetModbusVariant(8); };
  Grid()->OnClickCell(RowOf(Grid(), kx_dfProtocolSubVersion), 1);
  EXPECT_EQ(dialog.Bound, &DeviceAt(0));
  EXPECT_EQ(DeviceAt(0).ASDUaddrlen, 1);
  EXPECT_EQ(DeviceAt(0).Objectaddrlen, 1);
}

TEST_F(DeviceGrid, ADoubleClickOnTheObjectCountOpensThatDevicesGroupOnly) {
  Open("KXH");
  MakeDevices(3);
  Setup->InsertObjects(1, nullptr, -1, 2);
  Editor->Session().RefreshGrids();
  TDataToGridObjects* objects = Editor->Session().ObjectsBinder();
  ASSERT_NE(objects, nullptr);
  // Groups can only be opened in tree mode, so the test stops here if the objects grid shows a
  // flat list.
  ASSERT_TRUE(objects->TreeMode);
  // Column 2 belongs to the device with index 1, the only one whose group may be open afterwards.
  Grid()->OnDblClickCell(RowOf(Grid(), kx_dfObjects), 2);
  EXPECT_EQ(Editor->Pages()->currentWidget(), Page("objectConfPage"));
  for (int i : {0, 1, 2}) {
    const int node = objects->GetNodeRow(DeviceAt(i));
    ASSERT_GE(node, 0);
    EXPECT_EQ(Editor->ObjectGrid()->IsNodeExpanded(node), i == 1) << i;
    // The binder keeps its own record of open groups. It has to agree with the grid for each
    // device.
    EXPECT_EQ(objects->IsNodeExpanded(DeviceAt(i)), i == 1) << i;
  }
}

TEST_F(DeviceGrid, AClickStoresTheDeviceAndItsPortAsTheClickedCell) {
  Open("KXH");
  MakeDevices(2);
  // An object is stored beforehand so that the click has something to clear. If it stayed, the
  // cell would name an object of device 0 next to device 1.
  Editor->Session().GridSettings().ClickedCell.Obj = Setup->GetDev(0)->GetObject(0);
  Grid()->OnClickCell(RowOf(Grid(), kx_dfComment), 2);
  const TClickedCell& cell = Editor->Session().GridSettings().ClickedCell;
  EXPECT_EQ(cell.Dev, &DeviceAt(1));
  // The port is not clicked itself; it is the one the clicked device is on.
  EXPECT_EQ(cell.Prt, Setup->GetPrt(0));
  EXPECT_EQ(cell.Obj, nullptr);
  EXPECT_EQ(cell.Col, 2);
}

TEST_F(DeviceGrid, StoredBytesOutsideTheirListsShowTheirNumber) {
  Open("KXH");
  MakeDevices(1);
  Device& dev = DeviceAt(0);
  // Written straight into the fields, as the drop-down lists would not offer such values. The cell
  // then shows the raw number in the form "?(2)", so a value unknown to the list is still visible.
  dev.ForwardGI = 2;
  dev.Takeover = 5;
  dev.Linkaddrlen = 0;
  EXPECT_EQ(Text(Grid(), 1, kx_dfForwardGI), "?(2)");
  EXPECT_EQ(Text(Grid(), 1, kx_dfTakeover), "?(5)");
  EXPECT_EQ(Text(Grid(), 1, kx_dfLinkaddrlen), "?(0)");
}

// With minute time sync the interval row is grey, and without IEC 61850 the XML and report rows:
// the keys pass over them to the rows beyond, which a user reaches from the keyboard as any other.
TEST_F(DeviceGrid, TheKeysPassOverGreyCells) {
  Open("KXH");
  MakeDevices(2);
  DeviceAt(0).SetMinuteTimeSync(true);
  Editor->Session().RefreshGrids();
  TQorGrid* grid = Grid();
  // These two checks make sure that the cells really are closed. If they were open, the key moves
  // below would not show that anything was passed over.
  ASSERT_FALSE(grid->AllowCellChange(-1, -1, 1, RowOf(grid, kx_dfTimeSyncInterval)));
  ASSERT_FALSE(grid->AllowCellChange(-1, -1, 1, RowOf(grid, kx_dfLoadXML)));
  struct Case {
    int Col;
    int From;
    Qt::Key Key;
    int ToCol;
    int To;
  };
  // clang-format off
  for (const Case& c : {
      // Each move comes with its way back. With two devices, Tab leaves column 2 for column 1 of a
      // later row, and Shift+Tab returns from there to column 2 of the earlier row.
      Case{1, kx_dfMinuteTimeSync,  Qt::Key_Down,    1, kx_dfForwardGI},
      Case{1, kx_dfForwardGI,       Qt::Key_Up,      1, kx_dfMinuteTimeSync},
      Case{2, kx_dfSignalBlocking,  Qt::Key_Down,    2, kx_dfASDUtransfer},
      Case{2, kx_dfASDUtransfer,    Qt::Key_Up,      2, kx_dfSignalBlocking},
      Case{2, kx_dfMinuteTimeSync,  Qt::Key_Tab,     1, kx_dfForwardGI},
      Case{1, kx_dfForwardGI,       Qt::Key_Backtab, 2, kx_dfMinuteTimeSync}}) {
    // clang-format on
    const auto modifiers = c.Key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    // The result is compared as a pair of column and row, so a key that lands in the right row but
    // the wrong column fails too.
    EXPECT_EQ(AfterKey(grid, c.Col, RowOf(grid, c.From), c.Key, modifiers),
              std::pair(c.ToCol, RowOf(grid, c.To)))
        << "from " << c.Col << "," << grid->CellText(0, RowOf(grid, c.From)) << " key " << c.Key;
  }
  // The cases above cover only a few places; this goes over the grid as a whole, so that no open
  // cell is cut off behind grey ones.
  ExpectTheKeysReachEveryAllowedCell(grid);
}

}  // namespace
}  // namespace qor::test
