// The device grid's rules.

#include <QApplication>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <bit>

#include "editor/document/editor_document.h"
#include "editor/grids/grid_binder.h"
#include "editor/grids/grid_rows.h"
#include "editor/grids/grid_rows_util.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/dialog_entries.h"
#include "foundation/constants.h"
#include "foundation/display_values.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Rows are told apart by field kind, not by position, because the rows shown can vary. The kx_df
// constants and the row masks below all speak of this kind.
int DeviceRowKind(TQorGrid* Grid, int Row) {
  return grid_rows::RowKindOf(Grid, Row, KXDeviceFieldCount);
}

// Values of PortIndex that name no entry in the port list; real ports are 0-based indexes and must
// stay below 100. The three must remain adjacent, since the colour and text handlers test them as
// one range.
constexpr int kPortSSP = 100;
constexpr int kPortInt = 101;
constexpr int kPortVirtual = 102;

// The top bit is masked off before any comparison: 0x85 counts as protocol 5.
int DeviceProtocol(Device& Dev) {
  return Dev.GetProtocol() & 0x7F;
}

// DeviceConfComboChange turns these texts back into a PortIndex, so both must change together.
// Index 0 is shown as "1" and read back as 1 - 1 = 0.
std::string PortText(int PortIndex) {
  switch (PortIndex) {
    case kPortSSP:
      return "SSP";
    case kPortInt:
      return "Int";
    case kPortVirtual:
      return "Virtual";
    default:
      return std::to_string(PortIndex + 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows

void TGridRules::UpdateDeviceRowSet() {
  grid_rows::NarrowRowMasks(Setup());
  // EditableDevice and the cell colours test against this copy, so it has to be renewed before the
  // grid is filled; BuildDeviceGrid does that.
  FDeviceRowsShown = CurrentDeviceFields;
}

void TGridRules::BuildDeviceGrid(TQorGrid* Grid) {
  if (Grid == nullptr) return;
  UpdateDeviceRowSet();
  TKXSetupData& setup = Setup();
  grid_rows::BuildRowGrid(Grid, DeviceRowsAll, FDeviceRowsShown, KXDeviceFieldCount,
                          setup.GetDevCount(),
                          [&setup](int i) { return setup.Devices().GetItem(i); });
}

// Column 0 holds the captions; in the others, the object attached to row 0 is the column's device.
// The cast is unchecked, so nothing but a Device pointer may be stored there, and the grid must be
// refilled before a device it points to goes away.
Device* GetColumnDevice(TQorGrid* Grid, int Col) {
  if (Grid == nullptr || Col < 1) return nullptr;
  return static_cast<Device*>(Grid->GetObject(Col, 0));
}

// Gives the field kinds that apply to a device as a bit mask. With ForEditing, a device out of use
// offers only its in-use and comment rows; without it, the mask tells what applies regardless of
// use, which the colours need. The special ports are settled before the protocol is looked at.
uint32_t GetDeviceEditableRows(Device& Dev, bool ForEditing) {
  if (ForEditing && !Dev.GetInUse()) return grid_rows::Kinds({kx_dfInUse, kx_dfComment});
  if (Dev.PortIndex == kPortSSP || Dev.PortIndex == kPortInt) {
    return grid_rows::Kinds(
        {kx_dfObjects, kx_dfLinkaddr, kx_dfASDUaddr, kx_dfInUse, kx_dfPort, kx_dfComment});
  }
  if (Dev.PortIndex == kPortVirtual) {
    return grid_rows::Kinds({kx_dfObjects, kx_dfInUse, kx_dfPort, kx_dfComment});
  }
  // Starts from all rows but the three that only certain protocols add back; the cases below then
  // add or remove kinds.
  uint32_t rows =
      DeviceRowsAll & ~grid_rows::Kinds({kx_dfCauseOfTransmissionLength, kx_dfLoadXML, kx_dfBRCB});
  switch (DeviceProtocol(Dev)) {
    case prIec60870Down: {
      const int variant = Dev.SubVersion.GetIecVariant();
      if (variant == 0 || variant == 1) rows |= grid_rows::Bit(kx_dfCauseOfTransmissionLength);
      if (variant == 3) rows &= ~grid_rows::Kinds({kx_dfLinkaddr, kx_dfLinkaddrlen});
      if (variant == 2) rows &= ~grid_rows::Bit(kx_dfObjectaddrlen);
      break;
    }
    case prModbusDown:
      rows &= ~grid_rows::Kinds({kx_dfASDUaddr, kx_dfASDUaddrlen, kx_dfObjectaddrlen});
      break;
    case prSpaBusDown:
      rows &= ~grid_rows::Kinds(
          {kx_dfLinkaddrlen, kx_dfASDUaddr, kx_dfASDUaddrlen, kx_dfObjectaddrlen});
      break;
    case prIec61850Down: {
      rows |= grid_rows::Kinds({kx_dfLoadXML, kx_dfBRCB});
      const Port* prt = Dev.GetPort();
      // A device without a port keeps the address rows; they go only when the port is known to use
      // TCP/IP.
      if (prt != nullptr && IsTcpIpCommMode(prt->GetCommunicationMode())) {
        rows &= ~grid_rows::Kinds({kx_dfLinkaddr, kx_dfLinkaddrlen, kx_dfASDUaddr, kx_dfASDUaddrlen,
                                   kx_dfObjectaddrlen, kx_dfProtocolSubVersion, kx_dfMinuteTimeSync,
                                   kx_dfTimeSyncForward});
      }
      break;
    }
    case prIcmp:
      // Replaces the mask instead of trimming it: nothing but these four rows applies.
      rows = grid_rows::Kinds({kx_dfObjects, kx_dfInUse, kx_dfPort, kx_dfComment});
      break;
    default:
      break;
  }
  // The interval is edited only while the periodical time sync is on; the getter says off.
  if (Dev.GetMinuteTimeSync()) rows &= ~grid_rows::Bit(kx_dfTimeSyncInterval);
  return rows;
}

// Compares names exactly and stops at the first match. Only Dev's own flag is written, so the
// other device of a pair gets its flag when it is checked itself.
bool TGridRules::IsDeviceNameDuplicate(Device& Dev) {
  TKXSetupData& setup = Setup();
  bool duplicate = false;
  for (int i = 0; i < setup.GetDevCount() && !duplicate; ++i) {
    const Device* other = setup.Devices().GetItem(i);
    duplicate = other != &Dev && other->GetComment() == Dev.GetComment();
  }
  // The device's spare byte carries its duplicate-name flag.
  Dev.Spare = static_cast<uint8_t>(duplicate ? 1 : 0);
  return duplicate;
}

bool TGridRules::IsDeviceNameFlagged(Device& Dev) {
  if (Setup().GetDevCount() == 0) return false;
  // Evaluated before the test for a dot, so that Spare is renewed even when the dot alone would
  // settle the answer; DeviceConfGridHint reads Spare later.
  const bool duplicate = IsDeviceNameDuplicate(Dev);
  return Dev.GetComment().find('.') != std::string::npos || duplicate;
}

// ---------------------------------------------------------------------------------------------
// Editing

Device* TGridRules::EditableDevice(TQorGrid* Grid, int Col, int Row, int& Kind) {
  // The common gate of the click, cell-change and can-edit handlers: the row must be shown and
  // apply to this device in its present state. Kind is set only once a device and a row below the
  // header are found, so callers give it a starting value.
  Device* dev = GetColumnDevice(Grid, Col);
  if (dev == nullptr || Row < 1) return nullptr;
  Kind = DeviceRowKind(Grid, Row);
  if (!grid_rows::Has(FDeviceRowsShown, Kind) ||
      !grid_rows::Has(GetDeviceEditableRows(*dev, true), Kind)) {
    return nullptr;
  }
  return dev;
}

// Picks the kind of editor; DeviceConfGetEditorProp then supplies its ranges and lists, so a field
// changed here usually needs a change there too. The comment row falls to the default and keeps
// the type the caller passed in.
void TGridRules::DeviceConfGetEditorType(TQorGrid* Grid, int ACol, int ARow, TEditorType& Editor) {
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr || ARow < 1) return;
  switch (DeviceRowKind(Grid, ARow)) {
    case kx_dfObjects:
    case kx_dfProtocolSubVersion:
    case kx_dfProtocol:
      Editor = edNone;
      break;
    case kx_dfLinkaddr:
    case kx_dfASDUaddr:
      // This protocol's addresses are kept as text, so a spin editor would not do. The same test
      // recurs where the address is shown and validated.
      Editor = DeviceProtocol(*dev) == prEn62056Down ? edNormal : edSpinEdit;
      break;
    case kx_dfLinkaddrlen:
    case kx_dfASDUaddrlen:
    case kx_dfObjectaddrlen:
    case kx_dfInUse:
    case kx_dfPort:
    case kx_dfMinuteTimeSync:
    case kx_dfForwardGI:
    case kx_dfTimeSyncForward:
    case kx_dfTakeover:
    case kx_dfReplaceEventhrs:
      Editor = edComboList;
      break;
    case kx_dfCauseOfTransmissionLength:
    case kx_dfTimeSyncInterval:
      Editor = edSpinEdit;
      break;
    case kx_dfSignalBlocking:
      // Only address view 0 shows a plain number; the other views show formatted text, which needs
      // a text editor.
      Editor = FDocument.GridSettings().AddressView == 0 ? edSpinEdit : edNormal;
      break;
    case kx_dfLoadXML:
      Editor = edEditBtn;
      break;
    case kx_dfBRCB:
      Editor = edButton;
      break;
    case kx_dfASDUtransfer:
      Editor = edComboEdit;
      break;
    default:
      break;
  }
}

void TGridRules::DeviceConfGetEditorProp(TQorGrid* Grid, int ACol, int ARow) {
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr || ARow < 1) return;
  TKXSetupData& setup = Setup();
  const int protocol = DeviceProtocol(*dev);
  Grid->ClearComboItems();
  switch (DeviceRowKind(Grid, ARow)) {
    case kx_dfLinkaddr:
      if (protocol == prEn62056Down) {
        Grid->SetEditMaxLength(32);
      } else if (protocol == prSpaBusDown) {
        Grid->SetSpinProps(0, 999, 3);
      } else if (dev->Linkaddrlen == 2) {
        // The range follows the address length: a length of 2 allows 0 to 65535, other lengths 0
        // to 255. DeviceConfCellValidate repeats these limits and has to agree with them.
        Grid->SetSpinProps(0, 65535, 5);
      } else {
        Grid->SetSpinProps(0, 255, 3);
      }
      break;
    case kx_dfLinkaddrlen:
      // Lengths count from 1 and list entries from 0: length 2 selects entry 1, and
      // DeviceConfComboChange adds the 1 back.
      grid_rows::AddComboList(Grid, LinkAddrLenNames, dev->Linkaddrlen - 1);
      break;
    case kx_dfASDUaddr:
      if (protocol == prEn62056Down) {
        Grid->SetEditMaxLength(3);
      } else if (dev->ASDUaddrlen == 2) {
        Grid->SetSpinProps(0, 65535, 5);
      } else {
        Grid->SetSpinProps(0, 255, 3);
      }
      break;
    case kx_dfASDUaddrlen:
      grid_rows::AddComboList(Grid, LinkAddrLenNames, dev->ASDUaddrlen - 1);
      break;
    case kx_dfObjectaddrlen:
      grid_rows::AddComboList(Grid, AddrLenNames, dev->Objectaddrlen - 1);
      break;
    case kx_dfCauseOfTransmissionLength:
      Grid->SetSpinProps(1, 2, 1);
      break;
    case kx_dfInUse:
      grid_rows::AddComboList(Grid, NoYesNames, dev->GetInUse() ? 1 : 0);
      break;
    case kx_dfPort: {
      const std::string current = PortText(dev->PortIndex);
      // The item count before the add is the index the new item will get. With ports 0 and 2
      // listed and PortIndex 2, the text "3" matches when one item is present, so entry 1 is
      // selected.
      auto add = [&](const std::string& Text, int Object) {
        if (Text == current) {
          Grid->SetComboItemIndex(static_cast<int>(Grid->EditorProps().ComboItems.size()));
        }
        Grid->AddComboItem(Text, Object);
      };
      for (int i = 0; i < setup.GetPrtCount(); ++i) {
        // Only ports with a downward protocol are offered, so an entry's position in the list does
        // not tell the port; its text and object do.
        if (IsDownwardProtocol(setup.Ports().GetItem(i)->GetProtocol())) add(PortText(i), i);
      }
      if (setup.GetModelGeneration() == 5) add("SSP", kPortSSP);
      add("Virtual", kPortVirtual);
      break;
    }
    case kx_dfMinuteTimeSync:
      grid_rows::AddComboList(Grid, YesNoNames, dev->GetMinuteTimeSync() ? 1 : 0);
      break;
    case kx_dfForwardGI:
      grid_rows::AddComboList(Grid, YesNoNames, dev->ForwardGI);
      break;
    case kx_dfTimeSyncForward:
      grid_rows::AddComboList(Grid, YesNoNames, dev->GetTimeSyncForward() ? 1 : 0);
      break;
    case kx_dfTakeover:
      grid_rows::AddComboList(Grid, NoYesNames, dev->Takeover);
      break;
    case kx_dfReplaceEventhrs:
      grid_rows::AddComboList(Grid, NoYesNames, dev->ReplaceEventhrs);
      break;
    case kx_dfTimeSyncInterval:
    case kx_dfSignalBlocking:
      // 16777215 is 2^24 - 1, the largest value that three bytes hold.
      Grid->SetSpinProps(0, 16777215, 8);
      break;
    case kx_dfASDUtransfer: {
      Grid->AddComboItem("None", 0);
      // "None" is selected until a listed port matches. Port entries therefore begin at index 1,
      // and an index of 0 after the loop means that no match was found.
      Grid->SetComboItemIndex(0);
      for (int i = 0; i < setup.GetPrtCount(); ++i) {
        if (!setup.Ports().GetItem(i)->IsIEC101or104Slave()) continue;
        if (dev->ASDUtransfer == i) {
          Grid->SetComboItemIndex(static_cast<int>(Grid->EditorProps().ComboItems.size()));
        }
        Grid->AddComboItem(std::to_string(i + 1), i + 1);
      }
      // The target is a port that the list does not offer. Clearing the selection keeps the editor
      // from showing "None" for a device that does have a target.
      if (dev->ASDUtransfer >= 0 && Grid->EditorProps().ComboIndex == 0) {
        Grid->SetComboItemIndex(-1);
      }
      break;
    }
    case kx_dfComment:
      if (setup.GetDevCount() > 0) {
        Grid->SetEditMaxLength(100);
        const Objekt* status = dev->GetStatusObject();
        // Remembers both names as they are before typing starts; DeviceConfEditChange needs them
        // to undo its changes to the status object's comment.
        FNameEditStart = {dev, dev->GetComment(), status ? status->GetComment() : std::string()};
        grid_rows::ColourNameEditor(Grid, ACol, ARow, IsDeviceNameFlagged(*dev));
      }
      break;
    default:
      break;
  }
}

// The row comes before the column here, as in the click, colour and hint handlers; the editor
// handlers take the column first. Swapped arguments would compile without complaint.
void TGridRules::DeviceConfCanEditCell(TQorGrid* Grid, int ARow, int ACol, bool& CanEdit) {
  int kind = 0;
  CanEdit = Setup().GetDevCount() > 0 && EditableDevice(Grid, ACol, ARow, kind) != nullptr &&
            !EditorLocked();
}

void TGridRules::DeviceConfCellChanging(TQorGrid* Grid, int, int, int NewRow, int NewCol,
                                        bool& Allow) {
  int kind = 0;
  // The editor lock is not asked here, so the current cell can still move over editable cells
  // while editing is locked.
  Allow = EditableDevice(Grid, NewCol, NewRow, kind) != nullptr;
}

void TGridRules::DeviceConfClickCell(TQorGrid* Grid, int ARow, int ACol) {
  int kind = 0;
  Device* dev = EditableDevice(Grid, ACol, ARow, kind);
  if (dev == nullptr) return;
  TKXSetupData& setup = Setup();
  // Cleared first, so that the IsEdited test at the end speaks of this click and not of an earlier
  // edit.
  setup.ClearEditChanged();
  const int protocol = DeviceProtocol(*dev);
  if (kind == kx_dfProtocolSubVersion &&
      (protocol == prIec60870Down || protocol == prModbusDown || protocol == prSorvoDown)) {
    if (ExecDeviceDialog(FDialogs != nullptr ? FDialogs->ProtSubVer() : nullptr, *dev)) {
      // Variant 3 comes with fixed lengths: an ASDU address length of 2, which opens the range 0
      // to 65535, and an object address length of 3. They are set only after the dialog is
      // accepted, since the variant may have been chosen in it.
      if (protocol == prIec60870Down && dev->SubVersion.GetIecVariant() == 3) {
        dev->ASDUaddrlen = 2;
        dev->Objectaddrlen = 3;
      }
      setup.SetModified(true);
    }
  }
  if (setup.IsEdited()) Grid->RepaintCol(ACol);
}

// Stores each step at once and without a range check: the limits set by DeviceConfGetEditorProp
// keep the value within the casts, 65535 being the most that uint16_t holds.
void TGridRules::DeviceConfSpinClick(TQorGrid* Grid, int ACol, int ARow, int AValue) {
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr || ARow < 1) return;
  switch (DeviceRowKind(Grid, ARow)) {
    case kx_dfLinkaddr:
      dev->SetLinkaddr(static_cast<uint16_t>(AValue));
      break;
    case kx_dfASDUaddr:
      dev->SetASDUaddr(static_cast<uint16_t>(AValue));
      break;
    case kx_dfCauseOfTransmissionLength:
      dev->SetCauseOfTransmissionLength(static_cast<uint8_t>(AValue));
      break;
    case kx_dfTimeSyncInterval:
      dev->SetTimeSyncInterval(AValue);
      break;
    case kx_dfSignalBlocking:
      dev->SignalBlocking = AValue;
      break;
    default:
      // Leaves before SetModified, so a spin on any other row does not mark the configuration as
      // changed.
      return;
  }
  Setup().SetModified(true);
}

void TGridRules::DeviceConfComboChange(TQorGrid* Grid, int ACol, int ARow, int AItemIndex,
                                       const std::string& ASelection) {
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr || ARow < 1) return;
  const auto item = static_cast<uint8_t>(AItemIndex);
  switch (DeviceRowKind(Grid, ARow)) {
    case kx_dfLinkaddrlen:
      dev->Linkaddrlen = static_cast<uint8_t>(AItemIndex + 1);
      break;
    case kx_dfASDUaddrlen:
      dev->ASDUaddrlen = static_cast<uint8_t>(AItemIndex + 1);
      break;
    case kx_dfObjectaddrlen:
      dev->Objectaddrlen = static_cast<uint8_t>(AItemIndex + 1);
      break;
    case kx_dfInUse:
      dev->SetInUse(AItemIndex == 1);
      break;
    case kx_dfPort:
      // The text decides, not the item index, because the list skips ports. "3" becomes index 2
      // even when it is the second entry; an empty selection keeps the port.
      if (!ASelection.empty()) {
        if (ASelection == "SSP") {
          dev->PortIndex = kPortSSP;
        } else if (ASelection == "Int") {
          dev->PortIndex = kPortInt;
        } else if (ASelection == "Virtual") {
          dev->PortIndex = kPortVirtual;
        } else {
          dev->PortIndex = StrToIntOrRaise(ASelection) - 1;
        }
      }
      break;
    case kx_dfMinuteTimeSync:
      dev->SetMinuteTimeSync(AItemIndex != 0);
      break;
    case kx_dfTimeSyncForward:
      dev->SetTimeSyncForward(AItemIndex != 0);
      break;
    case kx_dfForwardGI:
      dev->ForwardGI = item;
      break;
    case kx_dfTakeover:
      dev->Takeover = item;
      break;
    case kx_dfReplaceEventhrs:
      dev->ReplaceEventhrs = item;
      break;
    case kx_dfASDUtransfer:
      // "None" is no number and gives the default 0, hence -1, the mark for no target; "3" gives
      // port index 2.
      dev->ASDUtransfer = StrToIntDef(Trim(ASelection), 0) - 1;
      break;
    default:
      break;
  }
  Setup().SetModified(true);
  Grid->RepaintCol(ACol);
}

void TGridRules::DeviceConfEditChange(TQorGrid* Grid, int ACol, int ARow,
                                      const std::string& Value) {
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr || ARow < 1 || DeviceRowKind(Grid, ARow) != kx_dfComment) return;
  // The status object's comment follows the device name while the two are equal or the comment is
  // blank; a comment of its own is left alone. This has to run before the device gets its new
  // name, because the comparison needs the old one.
  if (Objekt* status = dev->GetStatusObject()) {
    // Typing can make the two names equal by chance. From device "Relay1" and status "Relay",
    // deleting to "Rela" passes through "Relay", and the status follows to "Rela"; typing "Relay1"
    // again restores "Relay". The check on Dev ignores a start kept for another device.
    if (FNameEditStart.Dev == dev && Value == FNameEditStart.Name) {
      // Back to the name the edit started with: the status object's comment goes back too.
      status->SetComment(FNameEditStart.StatusComment);
    } else if (status->GetComment() == dev->GetComment() || Trim(status->GetComment()).empty()) {
      status->SetComment(Value);
    }
  }
  dev->SetComment(Value);
  if (Grid->ActiveEditor() != nullptr) {
    Grid->SetEditorColor(IsDeviceNameFlagged(*dev) ? QColor(Qt::yellow) : QColor(Qt::white));
  }
  Grid->RepaintRow(ARow);
  Setup().SetModified(true);
}

void TGridRules::DeviceConfCellValidate(TQorGrid* Grid, int ACol, int ARow, std::string& Value,
                                        bool& Valid) {
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr || ARow < 1) return;
  TKXSetupData& setup = Setup();
  const int kind = DeviceRowKind(Grid, ARow);
  const int protocol = DeviceProtocol(*dev);
  // Names are stored by DeviceConfEditChange while they are typed, so there is nothing left to
  // check, and Valid stays as the caller set it.
  if (kind == kx_dfComment) return;
  // A cleared cell counts as 0. That passes for the addresses, the interval and the blocking
  // value, but is refused for the cause of transmission length, which takes 1 or 2.
  if (Value.empty()) Value = "0";
  Valid = true;
  // Hands back the number even when it is out of range; callers must look at Ok before they store
  // it, or the cast to uint16_t could cut it.
  auto number = [&Value](int32_t Min, int32_t Max, bool& Ok) {
    const int32_t n = StrToIntOrRaise(Value);
    Ok = n >= Min && n <= Max;
    return n;
  };
  switch (kind) {
    case kx_dfLinkaddr:
      if (protocol == prEn62056Down) {
        // Blanks alone are refused, though an empty cell has already become "0" above.
        Valid = !Trim(Value).empty();
        if (Valid) dev->SetLinkaddrText(Value);
      } else {
        const int32_t max = protocol == prSpaBusDown ? 999 : dev->Linkaddrlen == 2 ? 65535 : 255;
        const int32_t n = number(0, max, Valid);
        if (Valid) dev->SetLinkaddr(static_cast<uint16_t>(n));
      }
      break;
    case kx_dfASDUaddr:
      if (protocol == prEn62056Down) {
        Valid = !Trim(Value).empty();
        if (Valid) dev->SetASDUaddrText(Value);
      } else {
        const int32_t n = number(0, dev->ASDUaddrlen == 2 ? 65535 : 255, Valid);
        if (Valid) dev->SetASDUaddr(static_cast<uint16_t>(n));
      }
      break;
    case kx_dfCauseOfTransmissionLength: {
      const int32_t n = TryStrToInt(Trim(Value)).value_or(-1);
      Valid = n == 1 || n == 2;
      if (Valid) dev->SetCauseOfTransmissionLength(static_cast<uint8_t>(n));
      break;
    }
    case kx_dfTimeSyncInterval: {
      const int32_t n = number(0, 16777215, Valid);
      if (Valid) dev->SetTimeSyncInterval(n);
      break;
    }
    case kx_dfSignalBlocking: {
      const int view = FDocument.GridSettings().AddressView;
      // View 0 holds a plain number; in the other views the text is converted back with the same
      // view that DeviceConfGetDisplText used to show it.
      const int32_t n = view == 0 ? StrToIntOrRaise(Value) : TextToAddress(Value, view);
      Valid = n >= 0 && n <= 16777215;
      if (Valid) dev->SignalBlocking = n;
      break;
    }
    case kx_dfASDUtransfer: {
      // Typed into the list that takes text: "None" (or 0) or a port number; any other text is
      // refused and keeps the target, where it once became "None" without a word.
      const std::string_view text = Trim(Value);
      int32_t target = -1;
      if (!SameText(text, "None")) {
        const std::optional<int32_t> port = TryStrToInt(text);
        Valid = port && *port >= 0 && *port <= setup.GetPrtCount();
        if (!Valid) return;
        target = *port - 1;
      }
      // Leaving the cell without a real change must not mark the configuration as modified, so
      // this case does its own marking and returns before the common one below.
      if (target != dev->ASDUtransfer) {
        dev->ASDUtransfer = target;
        setup.SetModified(true);
      }
      return;
    }
    default:
      return;
  }
  if (Valid) setup.SetModified(true);
}

void TGridRules::DeviceConfEllipsClick(TQorGrid* Grid, int ACol, int ARow, std::string& Value) {
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr || ARow < 1) return;
  switch (DeviceRowKind(Grid, ARow)) {
    case kx_dfLoadXML: {
      const int objects = dev->GetObjectCount();
      // The count is taken before the dialog, and the grids are refilled only if accepting it
      // added or removed objects.
      if (ExecDeviceDialog(GetForm_iec61850IEDPick(), *dev) && dev->GetObjectCount() != objects) {
        // After this handler: the refill binds this grid's events anew.
        QTimer::singleShot(0, this, [this] { FDocument.RefreshGrids(nullptr); });
      }
      Value = dev->Get61850Filter().GetShortSourceText();
      break;
    }
    case kx_dfBRCB:
      ExecDeviceDialog(GetBRCBConf(), *dev);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Showing

void TGridRules::DeviceConfGetCellColor(TQorGrid* Grid, int ARow, int ACol, QColor& Brush,
                                        QColor& Font) {
  if (Grid == nullptr) return;
  TKXSetupData& setup = Setup();
  if (setup.GetDevCount() == 0) {
    Brush = grid_rows::ButtonFace();
    return;
  }
  if (ARow < 1 || ACol < 1) return;
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr) return;
  // These ports have no entry in the port list, so a missing Port object is normal for them. A
  // device on a real port without its object keeps the default colours.
  const bool virtualPort = dev->PortIndex >= kPortSSP && dev->PortIndex <= kPortVirtual;
  if (!virtualPort && dev->GetPort() == nullptr) return;
  const int kind = DeviceRowKind(Grid, ARow);
  // Asks for the rows that apply regardless of use. A device out of use thus has its fields greyed
  // but still readable, whereas a field that does not apply gets a font of the background's
  // colour, which hides its text.
  if (grid_rows::Has(FDeviceRowsShown, kind) &&
      grid_rows::Has(GetDeviceEditableRows(*dev, false), kind)) {
    Brush = Qt::white;
    // Painting the name also renews the duplicate flag in Spare, at the cost of a walk over the
    // devices for each name cell.
    if (kind == kx_dfComment && IsDeviceNameFlagged(*dev)) Brush = Qt::yellow;
    if (!dev->GetInUse() && kind != kx_dfInUse && kind != kx_dfComment)
      Brush = grid_rows::ButtonFace();
  } else {
    Brush = grid_rows::ButtonFace();
    Font = grid_rows::ButtonFace();
  }
  // Comes last so that red wins over the colours chosen above.
  if (kind == kx_dfPort && setup.GetProductSettings().IsSupported(0) &&
      (dev->PortIndex == kPortSSP || dev->PortIndex == kPortInt)) {
    Brush = Qt::red;
  }
}

void TGridRules::DeviceConfGetDisplText(TQorGrid* Grid, int ACol, int ARow, std::string& Value) {
  if (Grid == nullptr) return;
  const int kind = DeviceRowKind(Grid, ARow);
  if (ACol == 0) {
    Value = std::string(DeviceFieldCaptions[static_cast<size_t>(kind)]);
    return;
  }
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr) return;
  const int protocol = DeviceProtocol(*dev);
  const bool special = dev->PortIndex >= kPortSSP && dev->PortIndex <= kPortVirtual;
  // Row 0 is the header whatever kind it maps to, and shows the device's number counted from 1.
  switch (ARow == 0 ? kx_dfEmpty : kind) {
    case kx_dfEmpty:
      Value = ARow == 0 ? std::to_string(dev->Index + 1) : "";
      break;
    case kx_dfObjects:
      Value = std::to_string(dev->GetObjectCount());
      break;
    case kx_dfLinkaddr:
      Value =
          protocol == prEn62056Down ? dev->GetLinkaddrText() : std::to_string(dev->GetLinkaddr());
      break;
    case kx_dfASDUaddr:
      Value =
          protocol == prEn62056Down ? dev->GetASDUaddrText() : std::to_string(dev->GetASDUaddr());
      break;
    case kx_dfLinkaddrlen:
      Value = ListText(LinkAddrLenNames, dev->Linkaddrlen, 1);
      break;
    case kx_dfASDUaddrlen:
      Value = ListText(LinkAddrLenNames, dev->ASDUaddrlen, 1);
      break;
    case kx_dfObjectaddrlen:
      Value = ListText(AddrLenNames, dev->Objectaddrlen, 1);
      break;
    case kx_dfCauseOfTransmissionLength:
      Value = std::to_string(dev->GetCauseOfTransmissionLength());
      break;
    case kx_dfInUse:
      Value = ListText(NoYesNames, dev->GetInUse() ? 1 : 0);
      break;
    case kx_dfPort:
      Value = PortText(dev->PortIndex);
      break;
    case kx_dfProtocolSubVersion:
      Value = special ? "" : dev->GetProtocolSubVersionText();
      break;
    case kx_dfProtocol:
      // The remainder keeps the table index within 0 to 31, while the masked protocol can be as
      // high as 127.
      Value = special ? "" : std::string(ProtocolNames[static_cast<size_t>(protocol % 32)]);
      break;
    case kx_dfMinuteTimeSync:
      Value = ListText(YesNoNames, dev->GetMinuteTimeSync() ? 1 : 0);
      break;
    case kx_dfTimeSyncInterval:
      Value = std::to_string(dev->GetTimeSyncInterval());
      break;
    case kx_dfForwardGI:
      Value = ListText(YesNoNames, dev->ForwardGI);
      break;
    case kx_dfTimeSyncForward:
      Value = ListText(YesNoNames, dev->GetTimeSyncForward() ? 1 : 0);
      break;
    case kx_dfTakeover:
      Value = ListText(NoYesNames, dev->Takeover);
      break;
    case kx_dfReplaceEventhrs:
      Value = ListText(NoYesNames, dev->ReplaceEventhrs);
      break;
    case kx_dfSignalBlocking:
      Value = AddressToText(dev->SignalBlocking, FDocument.GridSettings().AddressView, 3);
      break;
    case kx_dfLoadXML:
      Value = dev->Filter().IEDName;
      break;
    case kx_dfBRCB:
      Value = "BRCB/URCB";
      break;
    case kx_dfASDUtransfer:
      Value = dev->ASDUtransfer < 0 ? "None" : std::to_string(dev->ASDUtransfer + 1);
      break;
    case kx_dfComment:
      // Showing an unnamed device also names it: in column 3 it becomes "Device3", and its status
      // object gets the same comment. Both then start out equal, so the status comment follows
      // later edits of the name.
      if (dev->GetComment().empty()) {
        const std::string name = "Device" + std::to_string(ACol);
        dev->SetComment(name);
        if (Objekt* status = dev->GetStatusObject()) status->SetComment(name);
      }
      Value = dev->GetComment();
      break;
    default:
      break;
  }
}

void TGridRules::DeviceConfGridHint(TQorGrid* Grid, int ARow, int ACol, std::string& Hint) {
  Device* dev = GetColumnDevice(Grid, ACol);
  if (dev == nullptr || ARow < 1 || DeviceRowKind(Grid, ARow) != kx_dfComment) return;
  auto add = [&Hint](std::string_view Line) {
    if (!Hint.empty()) Hint += "\n";
    Hint += Line;
  };
  // Reads the flag left by the last name check instead of comparing again, so it matches the
  // colour last painted. Both lines appear when a name is repeated and also holds a dot.
  if (dev->Spare != 0) add("Colored: Repeating comment.");
  if (dev->GetComment().find('.') != std::string::npos) add("Colored: Dot in the comment.");
}

void TGridRules::DeviceConfDblClickCell(TQorGrid* Grid, int ARow, int ACol) {
  Device* dev = GetColumnDevice(Grid, ACol);
  // Only the object count row reacts; it opens the objects of the column's device.
  if (dev == nullptr || DeviceRowKind(Grid, ARow) != kx_dfObjects) return;
  FDocument.ShowDeviceObjects(*dev);
}

}  // namespace qor
