// The editor's port and device grids bound to their rules.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/document/editor_document.h"
#include "editor/grids/grid_binder.h"
#include "editor/grids/grid_rows.h"
#include "foundation/constants.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/port.h"

namespace qor {

namespace {

// Connects the port and device grids to the rule methods that answer their events. Each hook
// method first clears the grid's handlers, then installs lambdas that hold the rules object and
// the grid as plain pointers, so both must outlive the hooks. A click is recorded in the
// document's shared grid settings before the click rule runs, so the rule can rely on that record.
// A balloon takes the field kind kept in column 0 of its row and turns it into the name under
// which the hint is looked up.
void RightAlignCaptions(TQorGrid* Grid) {
  Grid->OnGetAlignment = [](int, int Col, Qt::Alignment& Align) {
    // Align is written for the caption column alone; the other columns keep what the grid passed
    // in.
    if (Col == 0) Align = Qt::AlignRight | Qt::AlignVCenter;
  };
}

// The enumeration names of the port and device fields: the hint file names its texts by them.
constexpr std::array<std::string_view, KXPortFieldCount> PortFieldEnumNames = {
    "kx_pfEmpty",
    "kx_pfProtocol",
    "kx_pfBaudRate",
    "kx_pfParity",
    "kx_pfStopBit",
    "kx_pfDataBits",
    "kx_pfModemChatFile",
    "kx_pfCommunicationMode",
    "kx_pfTcpIP",
    "kx_pfPollingAnsweringDelay",
    "kx_pfPortLinkAddress",
    "kx_pfPortLinkAddressLength",
    "kx_pfIECPortASDUAddress",
    "kx_pfLengthOfASDUAddress",
    "kx_pfIECObjectLength",
    "kx_pfCauseOfTransmissionLength",
    "kx_pfUpProtocolSubVersion",
    "kx_pfAllowRouting",
    "kx_pfQueryTimeout",
    "kx_pfFailedQueryCountfordisablingcontr",
    "kx_pfQueryIntervalforRetryBalmode",
    "kx_pfSupressEcho",
    "kx_pfReplaceEventhrs",
    "kx_pfWatchdog",
    "kx_pfTimeSettings",
    "kx_pfAllowTimeSync",
    "kx_pfControlTakeOverDOobjAddr",
    "kx_pfControlTakeOverDIobjAddr",
    "kx_pfTimezone",
    "kx_pfComment",
};
// RowBalloon indexes this table with the row's kind, so the order must follow the device field
// enumeration: kind 9 gives "kx_dfPort". A forgotten entry still compiles, but shifts the names
// after it to the wrong fields and leaves an empty name at the end.
constexpr std::array<std::string_view, KXDeviceFieldCount> DeviceFieldEnumNames = {
    "kx_dfEmpty",
    "kx_dfObjects",
    "kx_dfLinkaddr",
    "kx_dfLinkaddrlen",
    "kx_dfASDUaddr",
    "kx_dfASDUaddrlen",
    "kx_dfObjectaddrlen",
    "kx_dfCauseOfTransmissionLength",
    "kx_dfInUse",
    "kx_dfPort",
    "kx_dfProtocolSubVersion",
    "kx_dfProtocol",
    "kx_dfMinuteTimeSync",
    "kx_dfTimeSyncInterval",
    "kx_dfForwardGI",
    "kx_dfTimeSyncForward",
    "kx_dfTakeover",
    "kx_dfSignalBlocking",
    "kx_dfLoadXML",
    "kx_dfBRCB",
    "kx_dfReplaceEventhrs",
    "kx_dfASDUtransfer",
    "kx_dfComment",
};

}  // namespace

void TGridRules::StoreClickedCell(int Row, int Col, Port* Prt, Device* Dev) {
  TClickedCell& cell = FDocument.GridSettings().ClickedCell;
  // Clearing first keeps members that are not set here, such as Obj, from surviving an earlier
  // click.
  cell.Clear();
  cell.Row = Row;
  cell.Col = Col;
  cell.Prt = Prt;
  cell.Dev = Dev;
}

// The balloon of a row: the hint of its field, on every cell of the row.
template <size_t N>
void TGridRules::RowBalloon(TQorGrid* Grid, int Row, const std::array<std::string_view, N>& Names,
                            std::string& Title, std::string& Text, int& Icon) const {
  const auto& hints = FDocument.GridSettings().Hints;
  // The stored pointer is really a small integer, the row's kind, and must not be dereferenced.
  const auto field = reinterpret_cast<uintptr_t>(Grid->GetObject(0, Row));
  // Returning here leaves Title, Text and Icon as the caller set them. Row 0 is the header and has
  // no field, and a kind of N or more would read past the end of the table.
  if (!hints || Row <= 0 || field >= N) return;
  Text = hints(std::string(Names[field]));
  Title = "Info";
  Icon = 1;
}

void TGridRules::HookPortGridEvents(TQorGrid* Grid, bool On) {
  if (Grid == nullptr) return;
  // The handlers are cleared for both values of On, so hooking twice replaces them and switching
  // off leaves none of them behind.
  Grid->ClearEvents();
  if (!On) return;
  // Some events pass the row first and others the column first, as OnCellValidate does below. Both
  // are plain ints, so a swapped pair compiles without complaint.
  Grid->OnCanEditCell = [this, Grid](int Row, int Col, bool& CanEdit) {
    PortConfCanEditCell(Grid, Row, Col, CanEdit);
  };
  Grid->OnCellChanging = [this, Grid](int OldRow, int OldCol, int NewRow, int NewCol, bool& Allow) {
    PortConfCellChanging(Grid, OldRow, OldCol, NewRow, NewCol, Allow);
  };
  Grid->OnCellValidate = [this, Grid](int Col, int Row, std::string& Value, bool& Valid) {
    PortConfCellValidate(Grid, Col, Row, Value, Valid);
  };
  // Left and right clicks share this handler. The cell is stored before the rule runs, and the
  // device is null because a column of this grid stands for a port.
  auto click = [this, Grid](int Row, int Col) {
    StoreClickedCell(Row, Col, GetColumnPort(Grid, Col), nullptr);
    PortConfClickCell(Grid, Row, Col);
  };
  Grid->OnClickCell = click;
  Grid->OnRightClickCell = click;
  // A pasted cell takes the same path as typed text, so both meet the same rule.
  auto edit = [this, Grid](int Col, int Row, const std::string& Value) {
    PortConfEditChange(Grid, Col, Row, Value);
  };
  Grid->OnEditChange = edit;
  Grid->OnClipboardAfterPasteCell = edit;
  // The item's object carries an integer in its pointer value; going through uintptr_t turns it
  // back into the code that the rule expects.
  Grid->OnComboObjectChange = [this, Grid](int Col, int Row, int Item, const std::string& Text,
                                           void* Object) {
    PortConfComboObjectChange(Grid, Col, Row, Item, Text,
                              static_cast<int>(reinterpret_cast<uintptr_t>(Object)));
  };
  Grid->OnEditCellDone = [Grid](int Col, int) { Grid->AutoSizeColumn(Col); };
  Grid->OnGetEditorType = [this, Grid](int Col, int Row, TEditorType& Editor) {
    PortConfGetEditorType(Grid, Col, Row, Editor);
  };
  Grid->OnGetEditorProp = [this, Grid](int Col, int Row) { PortConfGetEditorProp(Grid, Col, Row); };
  Grid->OnSpinClick = [this, Grid](int Col, int Row, int Value, bool) {
    PortConfSpinClick(Grid, Col, Row, Value);
  };
  Grid->OnGetCellColor = [this, Grid](int Row, int Col, QColor& Brush, QColor& Font) {
    PortConfGetCellColor(Grid, Row, Col, Brush, Font);
  };
  // One handler serves display and editing, so the editor opens with the text that the cell shows.
  auto text = [this, Grid](int Col, int Row, std::string& Value) {
    PortConfGetDisplText(Grid, Col, Row, Value);
  };
  Grid->OnGetDisplText = text;
  Grid->OnGetEditText = text;
  RightAlignCaptions(Grid);
  Grid->OnGridHint = [this, Grid](int Row, int Col, std::string& Hint) {
    PortConfGridHint(Grid, Row, Col, Hint);
  };
  Grid->OnCellBalloon = [this, Grid](int, int Row, std::string& Title, std::string& Text,
                                     int& Icon) {
    RowBalloon(Grid, Row, PortFieldEnumNames, Title, Text, Icon);
  };
}

void TGridRules::HookDeviceGridEvents(TQorGrid* Grid, bool On) {
  if (Grid == nullptr) return;
  Grid->ClearEvents();
  if (!On) return;
  Grid->OnCanEditCell = [this, Grid](int Row, int Col, bool& CanEdit) {
    DeviceConfCanEditCell(Grid, Row, Col, CanEdit);
  };
  Grid->OnCellChanging = [this, Grid](int OldRow, int OldCol, int NewRow, int NewCol, bool& Allow) {
    DeviceConfCellChanging(Grid, OldRow, OldCol, NewRow, NewCol, Allow);
  };
  Grid->OnCellValidate = [this, Grid](int Col, int Row, std::string& Value, bool& Valid) {
    DeviceConfCellValidate(Grid, Col, Row, Value, Valid);
  };
  // The port is taken from the column's device. A column without a device records null for both,
  // and the click rule still runs.
  auto click = [this, Grid](int Row, int Col) {
    Device* dev = GetColumnDevice(Grid, Col);
    StoreClickedCell(Row, Col, dev != nullptr ? dev->GetPort() : nullptr, dev);
    DeviceConfClickCell(Grid, Row, Col);
  };
  Grid->OnClickCell = click;
  Grid->OnRightClickCell = click;
  auto edit = [this, Grid](int Col, int Row, const std::string& Value) {
    DeviceConfEditChange(Grid, Col, Row, Value);
  };
  Grid->OnEditChange = edit;
  Grid->OnClipboardAfterPasteCell = edit;
  // Unlike the port grid, this one passes on the item's position and text, not an object attached
  // to the item.
  Grid->OnComboChange = [this, Grid](int Col, int Row, int Item, const std::string& Text) {
    DeviceConfComboChange(Grid, Col, Row, Item, Text);
  };
  Grid->OnGetEditorType = [this, Grid](int Col, int Row, TEditorType& Editor) {
    DeviceConfGetEditorType(Grid, Col, Row, Editor);
  };
  Grid->OnGetEditorProp = [this, Grid](int Col, int Row) {
    DeviceConfGetEditorProp(Grid, Col, Row);
  };
  Grid->OnSpinClick = [this, Grid](int Col, int Row, int Value, bool) {
    DeviceConfSpinClick(Grid, Col, Row, Value);
  };
  Grid->OnGetCellColor = [this, Grid](int Row, int Col, QColor& Brush, QColor& Font) {
    DeviceConfGetCellColor(Grid, Row, Col, Brush, Font);
  };
  Grid->OnGetDisplText = [this, Grid](int Col, int Row, std::string& Value) {
    DeviceConfGetDisplText(Grid, Col, Row, Value);
  };
  // The edit-button row edits the 61850 source (file and IED), not the IED name it shows.
  Grid->OnGetEditText = [this, Grid](int Col, int Row, std::string& Value) {
    Device* dev = GetColumnDevice(Grid, Col);
    // The row is recognised by its kind in column 0 and not by its number, because the row number
    // depends on which kinds are shown.
    if (dev != nullptr && Row > 0 &&
        reinterpret_cast<uintptr_t>(Grid->GetObject(0, Row)) == kx_dfLoadXML) {
      Value = dev->Get61850Filter().GetSourceText();
      return;
    }
    // The other rows edit the same text that they display.
    DeviceConfGetDisplText(Grid, Col, Row, Value);
  };
  RightAlignCaptions(Grid);
  Grid->OnGridHint = [this, Grid](int Row, int Col, std::string& Hint) {
    DeviceConfGridHint(Grid, Row, Col, Hint);
  };
  Grid->OnCellBalloon = [this, Grid](int, int Row, std::string& Title, std::string& Text,
                                     int& Icon) {
    RowBalloon(Grid, Row, DeviceFieldEnumNames, Title, Text, Icon);
  };
  // Double clicks and the ellipsis button are hooked for the device grid only; the port grid has
  // no handler for them.
  Grid->OnDblClickCell = [this, Grid](int Row, int Col) { DeviceConfDblClickCell(Grid, Row, Col); };
  Grid->OnEllipsClick = [this, Grid](int Col, int Row, std::string& Value) {
    DeviceConfEllipsClick(Grid, Col, Row, Value);
  };
}

}  // namespace qor
