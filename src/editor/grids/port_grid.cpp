// The port grid's rules.

#include <QApplication>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <stdexcept>

#include <fmt/format.h>

#include "editor/document/editor_document.h"
#include "editor/grids/grid_binder.h"
#include "editor/grids/grid_rows.h"
#include "editor/grids/grid_rows_util.h"
#include "editor/helpers/dialog_entries.h"
#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/time_zone.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/setup_bridge.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

int PortRowKind(TQorGrid* Grid, int Row) {
  return grid_rows::RowKindOf(Grid, Row, KXPortFieldCount);
}

int ProtocolOf(const Port& Prt) {
  // The top bit of the stored byte is not part of the code, so it is masked off before comparing
  // with the pr... constants: 0x85 counts as protocol 5.
  return Prt.GetProtocol() & 0x7F;
}

std::string ProtocolName(int Code) {
  // The mask and the modulo together keep the index inside ProtocolNames for any number passed in.
  return std::string(ProtocolNames[static_cast<size_t>(Code & 0x7F) % ProtocolNames.size()]);
}

// The item's object carries the code the choice stores.
void AddObjectItem(TQorGrid* Grid, const std::string& Text, int Code) {
  // The number itself travels in the pointer, which points at nothing and must not be
  // dereferenced. PortConfComboObjectChange receives it back as AObject.
  Grid->AddComboObject(Text, reinterpret_cast<void*>(static_cast<uintptr_t>(Code)));
}

bool PortValueInRange(int32_t Value, int32_t Min, int32_t Max) {
  return Value >= Min && Value <= Max;
}

// The time zone as typed or chosen: a listed zone is valid; otherwise "localtime" or a rule.
void StoreTimezone(Port& Prt, const std::string& Text, bool Listed) {
  // "localtime" is accepted in any case and stored in lower case. A rule that fails the check is
  // still stored as typed, but with TimezoneValid 0, which PortConfGetCellColor shows in red.
  if (Listed) {
    Prt.Timezone = Text;
    Prt.TimezoneValid = 1;
  } else if (LowerCase(Text) == "localtime") {
    Prt.Timezone = "localtime";
    Prt.TimezoneValid = 1;
  } else {
    Prt.Timezone = Text;
    Prt.TimezoneValid = TPosixTimezoneString::IsValidRule(Text) ? 1 : 0;
  }
}

std::string ZoneName(const TPosixTimezoneString& Zone) {
  // The combo's items, the stored Timezone of a listed zone and the search in ListedZoneIndex all
  // use this text, so they must go on sharing one rule: the description, or the rule string where
  // there is none.
  return Zone.GetDescription().empty() ? Zone.GetRule() : Zone.GetDescription();
}

}  // namespace

// Only a reference is kept, so the document must outlive this object.
TGridRules::TGridRules(TEditorDocument& Document) : FDocument(Document) {}

// Either binder may be null; InsertObjectColumns and RemoveObjectColumns test each one before use.
void TGridRules::SetObjectBinders(TDataToGridMainObj* Objects, TDataToGridMainObj* Formulas) {
  FObjects = Objects;
  FFormulas = Formulas;
}

TKXSetupData& TGridRules::Setup() const {
  // The setup is fetched from the document on each call, so the rules follow a change of setup.
  // The pointer is dereferenced untested: the document must have a setup before any of these
  // methods runs.
  return *FDocument.GetSetupData();
}

TLinuxConf* TGridRules::Linux() const {
  return GetLinuxConf(Setup());
}

void TGridRules::RegenerateFirewall() {
  // Without a Linux configuration nothing is generated, but the view is refreshed all the same.
  // The refresh comes last so that it can show the new contents.
  if (TLinuxConf* linux = Linux()) {
    linux->GenerateFirewallScript();
    linux->L2TP().Generate();
  }
  FDocument.RefreshLinuxView();
}

// Returns the first zone whose shown name equals the text exactly, case included, or -1 when none
// does.
int TGridRules::ListedZoneIndex(const std::string& Text) const {
  const TTimeZoneList& zones = Setup().GetTimeZones();
  for (int i = 0; i < zones.Count(); ++i) {
    if (const TPosixTimezoneString* zone = zones.GetZone(i); zone && ZoneName(*zone) == Text) {
      return i;
    }
  }
  return -1;
}

// Terminals are filed under the port number counted from 1, so port index 0 looks for terminal 1.
// With Create a missing entry is added; callers that just display or compare pass false, so that
// looking does not create one. The result is null without a Linux configuration.
TLinuxConf_Terminal* TGridRules::TerminalOf(const Port& Prt, bool Create) const {
  TLinuxConf* linux = Linux();
  if (linux == nullptr) return nullptr;
  TlinuxConf_TerminalList& terminals = linux->Terminals();
  if (Create) return terminals.GetOrAdd(Prt.Index + 1);
  int index = -1;
  return terminals.FindIndex(Prt.Index + 1, index) ? terminals.GetItem(index) : nullptr;
}

void TGridRules::WriteTerminals() {
  if (TLinuxConf* linux = Linux()) linux->Terminals().GenerateAll();
}

void TGridRules::StoreTerminalType(Port& Prt, const std::string& Text) {
  if (TLinuxConf_Terminal* terminal = TerminalOf(Prt, true)) {
    terminal->TerminalType = Text;
    WriteTerminals();
  }
}

// The object grid and the formula grid each get their own field to insert after, because the new
// column has a different neighbour in each.
void TGridRules::InsertObjectColumns(TKXObjectFields Field, TKXObjectFields ObjectsAfter,
                                     TKXObjectFields FormulasAfter) {
  if (FObjects != nullptr) FObjects->InsertColumn(Field, ObjectsAfter);
  if (FFormulas != nullptr) FFormulas->InsertColumn(Field, FormulasAfter);
}

void TGridRules::RemoveObjectColumns(TKXObjectFields Field) {
  if (FObjects != nullptr) FObjects->RemoveColumn(Field);
  if (FFormulas != nullptr) FFormulas->RemoveColumn(Field);
}

// Blanks around the number are accepted. Anything else that does not parse throws, with the
// untrimmed text quoted in the message, so callers must be ready for the exception.
int32_t StrToIntOrRaise(std::string_view Text) {
  if (std::optional<int32_t> value = TryStrToInt(Trim(Text))) return *value;
  throw std::runtime_error(fmt::format("'{}' is not a valid integer value", Text));
}

bool TGridRules::EditorLocked() const {
  return FDocument.IsExternalEditorLocked();
}

// ---------------------------------------------------------------------------------------------
// Rows

void TGridRules::UpdatePortRowSet() {
  // The masks are narrowed for the current setup first, and the shown rows are copied from
  // CurrentPortFields after that. In the other order the grid would keep the rows of the previous
  // state.
  grid_rows::NarrowRowMasks(Setup());
  FPortRowsShown = CurrentPortFields;
}

void TGridRules::BuildPortGrid(TQorGrid* Grid) {
  if (Grid == nullptr) return;
  // The row mask must be current before the grid is built from it, and the editing and colouring
  // methods later test the same FPortRowsShown.
  UpdatePortRowSet();
  TKXSetupData& setup = Setup();
  grid_rows::BuildRowGrid(Grid, PortRowsAll, FPortRowsShown, KXPortFieldCount, setup.GetPrtCount(),
                          [&setup](int i) { return setup.Ports().GetItem(i); });
}

// The port is kept as the object of the column's top cell. Column 0 holds the captions and has no
// port, so it gives null, as does a missing grid; callers must test the result.
Port* GetColumnPort(TQorGrid* Grid, int Col) {
  if (Grid == nullptr || Col < 1) return nullptr;
  return static_cast<Port*>(Grid->GetObject(Col, 0));
}

uint32_t TGridRules::GetPortEditableRows(Port& Prt) {
  // Returns a mask with one bit per row kind. A few protocols have a short fixed list; for the
  // rest the method starts with all rows and strips those that do not fit. Callers combine the
  // result with FPortRowsShown, since an editable kind may not be shown at all.
  TKXSetupData& setup = Setup();
  // Tested before the protocol, so a GPS port keeps just its comment editable whatever protocol it
  // stores.
  if (setup.IsGPSPort(&Prt)) return grid_rows::Bit(kx_pfComment);
  const int protocol = ProtocolOf(Prt);
  switch (protocol) {
    case prWebServer:
    case prSms:
      return grid_rows::Kinds({kx_pfProtocol, kx_pfTcpIP, kx_pfComment});
    case prNone:
      // The protocol row stays open so that an unused port can be given a protocol.
      return grid_rows::Bit(kx_pfProtocol);
    case prTerminal:
      return grid_rows::Kinds({kx_pfProtocol, kx_pfBaudRate, kx_pfCommunicationMode, kx_pfComment});
    case prIcmp:
      return grid_rows::Kinds({kx_pfProtocol, kx_pfTcpIP, kx_pfQueryTimeout,
                               kx_pfFailedQueryCountfordisablingcontr,
                               kx_pfQueryIntervalforRetryBalmode, kx_pfWatchdog, kx_pfComment});
    default:
      break;
  }
  uint32_t rows = PortRowsAll;
  // Serial line settings and TCP/IP settings exclude each other. The watchdog row is removed on
  // both sides, which leaves it to the prIcmp list above.
  if (IsTcpIpCommMode(Prt.GetCommunicationMode())) {
    rows &=
        ~grid_rows::Kinds({kx_pfBaudRate, kx_pfParity, kx_pfStopBit, kx_pfDataBits, kx_pfWatchdog});
  } else {
    rows &= ~grid_rows::Kinds({kx_pfTcpIP, kx_pfWatchdog});
  }
  // Rows that describe the upward side, such as link and ASDU addresses or time settings, mean
  // nothing on a port with a downward protocol.
  if (IsDownwardProtocol(protocol)) {
    rows &= ~grid_rows::Kinds({kx_pfPortLinkAddress, kx_pfPortLinkAddressLength,
                               kx_pfIECPortASDUAddress, kx_pfLengthOfASDUAddress,
                               kx_pfIECObjectLength, kx_pfUpProtocolSubVersion, kx_pfAllowRouting,
                               kx_pfTimeSettings, kx_pfAllowTimeSync, kx_pfControlTakeOverDOobjAddr,
                               kx_pfControlTakeOverDIobjAddr});
  }
  if (protocol != prGprsModem) rows &= ~grid_rows::Bit(kx_pfModemChatFile);
  const int subVersion = Prt.GetUpProtocolSubVersion();
  if (protocol == prIec60870Up) {
    // Sub versions above 1 lose the two length rows, and sub version 3 loses the link address as
    // well. So 2 still allows the address to be edited, while 3 does not.
    if (subVersion > 1)
      rows &= ~grid_rows::Kinds({kx_pfPortLinkAddressLength, kx_pfCauseOfTransmissionLength});
    if (subVersion == 3) rows &= ~grid_rows::Bit(kx_pfPortLinkAddress);
  }
  // What remains is prIec60870Up with sub version 0 or 1; everywhere else this row is closed.
  if (protocol != prIec60870Up || subVersion > 1)
    rows &= ~grid_rows::Bit(kx_pfCauseOfTransmissionLength);
  if (protocol == prTransparent) {
    // The list is intersected with the rows left so far, not assigned. A transparent port on
    // TCP/IP thus still lacks the serial rows removed above, and a serial one still lacks the
    // TCP/IP row.
    rows &=
        grid_rows::Kinds({kx_pfProtocol, kx_pfBaudRate, kx_pfParity, kx_pfStopBit, kx_pfDataBits,
                          kx_pfCommunicationMode, kx_pfTcpIP, kx_pfPortLinkAddress, kx_pfComment});
  }
  return rows;
}

uint32_t GetAllowedCommModes(int PortIndex, int ProductType) {
  // The bits here are communication mode codes, not row kinds, and PortIndex counts from 0. For
  // product type 1, index 4 allows modes 0, 1, 3, 4 and 5, index 12 allows 0, 3, 4 and 5, and
  // index 13 just 3, 4 and 5.
  const uint32_t all = grid_rows::Kinds({0, 1, 2, 3, 4, 5});
  const uint32_t tcp = grid_rows::Kinds({3, 4, 5});
  switch (ProductType) {
    case 0:
      return PortIndex == 1 ? all : grid_rows::Kinds({0, 1, 3, 4, 5});
    case 1:
      // The tests for single ports must come before the range test, which would otherwise catch
      // indices 0, 1 and 4 too.
      if (PortIndex == 0) return grid_rows::Bit(0);
      if (PortIndex == 1) return all;
      if (PortIndex == 4) return grid_rows::Kinds({0, 1, 3, 4, 5});
      if (PortIndex <= 12) return grid_rows::Kinds({0, 3, 4, 5});
      return tcp;
    case 2:
      return PortIndex <= 11 ? grid_rows::Kinds({0, 3, 4, 5}) : tcp;
    case 3:
    case 5:
    case 6:
      return PortIndex <= 3 ? grid_rows::Kinds({0, 3, 4, 5}) : tcp;
    default:
      return tcp;
  }
}

std::string TGridRules::GetCommModeName(int Mode, int PortIndex) const {
  const int type = Setup().GetProductType();
  // Modes 0 and 1 are named differently on certain ports. On product type 1, mode 0 reads
  // "RS422/485" at index 0 but "RS422" at index 4; every other combination takes its name from
  // CommModeNames.
  if (type == 1 && PortIndex == 0 && (Mode == 0 || Mode == 1)) {
    return Mode == 0 ? "RS422/485" : "RS485";
  }
  if (((type == 1 && PortIndex == 4) || (type == 0 && PortIndex == 7)) &&
      (Mode == 0 || Mode == 1)) {
    return Mode == 0 ? "RS422" : "RS485";
  }
  return ListText(CommModeNames, Mode);
}

bool TGridRules::IsPortNameDuplicate(Port& Prt) {
  TKXSetupData& setup = Setup();
  bool duplicate = false;
  // The loop ends at the first match. The port itself is skipped by address, since its own comment
  // would match. The answer is also stored in the port, where PortConfGridHint reads it; the marks
  // of the other ports are not touched.
  for (int i = 0; i < setup.GetPrtCount() && !duplicate; ++i) {
    const Port* other = setup.Ports().GetItem(i);
    duplicate = other != &Prt && other->GetComment() == Prt.GetComment();
  }
  Prt.DuplicateName = static_cast<uint8_t>(duplicate ? 1 : 0);
  return duplicate;
}

bool TGridRules::IsPortNameFlagged(Port& Prt) {
  // The duplicate test runs first and unconditionally, because it also refreshes the stored mark.
  // Behind the dot test it could be skipped and leave an old mark in place.
  const bool duplicate = IsPortNameDuplicate(Prt);
  return duplicate || Prt.GetComment().find('.') != std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// Editing

// The port of the column and the row's kind when the kind may be edited for it.
Port* TGridRules::EditablePort(TQorGrid* Grid, int Col, int Row, int& Kind) {
  // Kind is written once the column has a port and the row lies below the heading; on an earlier
  // return it keeps the caller's value. The kind must be in both masks, shown and editable.
  Port* prt = GetColumnPort(Grid, Col);
  if (prt == nullptr || Row < 1) return nullptr;
  Kind = PortRowKind(Grid, Row);
  if (!grid_rows::Has(FPortRowsShown, Kind) || !grid_rows::Has(GetPortEditableRows(*prt), Kind))
    return nullptr;
  return prt;
}

namespace {

// Stores the number of a port's numeric row of that kind; false for another kind.
bool StorePortNumber(Port& Prt, int Kind, int32_t Number) {
  // The casts below cut the number to the field's width without a check. The range must be ensured
  // beforehand, by the spin limits or by PortValueInRange.
  const auto word = static_cast<uint16_t>(Number);
  switch (Kind) {
    case kx_pfPollingAnsweringDelay:
      Prt.PollingAnsweringDelay = word;
      break;
    case kx_pfQueryTimeout:
      Prt.QueryTimeout = word;
      break;
    case kx_pfPortLinkAddress:
      Prt.PortLinkAddress = word;
      break;
    case kx_pfIECPortASDUAddress:
      Prt.IECPortASDUAddress = word;
      break;
    case kx_pfFailedQueryCountfordisablingcontr:
      Prt.FailedQueryCountfordisablingcontr = static_cast<uint8_t>(Number);
      break;
    case kx_pfQueryIntervalforRetryBalmode:
      Prt.QueryIntervalforRetryBalmode = static_cast<uint8_t>(Number);
      break;
    case kx_pfControlTakeOverDOobjAddr:
      // Stored in full width, since these addresses go up to 16777215 and would not fit in the
      // 16-bit word.
      Prt.ControlTakeOverDOobjAddr = Number;
      break;
    case kx_pfControlTakeOverDIobjAddr:
      Prt.ControlTakeOverDIobjAddr = Number;
      break;
    case kx_pfCauseOfTransmissionLength:
      Prt.SetCauseOfTransmissionLength(static_cast<uint8_t>(Number));
      break;
    case kx_pfUpProtocolSubVersion:
      Prt.SetUpProtocolSubVersion(word);
      break;
    default:
      // The result tells PortConfSpinClick whether anything was stored and so whether the setup
      // counts as modified.
      return false;
  }
  return true;
}

}  // namespace

void TGridRules::PortConfGetEditorType(TQorGrid* Grid, int ACol, int ARow, TEditorType& Editor) {
  // Editor is left as the caller set it for a column without a port, for the heading row and for
  // kinds not listed here, such as the comment.
  Port* prt = GetColumnPort(Grid, ACol);
  if (prt == nullptr || ARow < 1) return;
  const int protocol = ProtocolOf(*prt);
  switch (PortRowKind(Grid, ARow)) {
    case kx_pfModemChatFile:
    case kx_pfTcpIP:
      // These two cells have no editor in place; PortConfClickCell opens a dialog for them.
      Editor = edNone;
      break;
    case kx_pfCommunicationMode:
      // On a terminal port this row holds the terminal type, which may be typed freely. On other
      // ports it is a fixed choice of modes.
      Editor = protocol == prTerminal ? edComboEdit : edComboList;
      break;
    case kx_pfProtocol:
    case kx_pfBaudRate:
    case kx_pfParity:
    case kx_pfStopBit:
    case kx_pfDataBits:
    case kx_pfPortLinkAddressLength:
    case kx_pfLengthOfASDUAddress:
    case kx_pfIECObjectLength:
    case kx_pfAllowRouting:
    case kx_pfSupressEcho:
    case kx_pfReplaceEventhrs:
    case kx_pfWatchdog:
    case kx_pfTimeSettings:
    case kx_pfAllowTimeSync:
      Editor = edComboList;
      break;
    case kx_pfUpProtocolSubVersion:
      // Just these two protocols have named sub versions; elsewhere the value is a plain number.
      // PortConfGetEditorProp and PortConfCellValidate make the same distinction and must change
      // together with this line.
      Editor = protocol == prIec60870Up || protocol == prIec60870UpSetup ? edComboList : edSpinEdit;
      break;
    case kx_pfPollingAnsweringDelay:
    case kx_pfPortLinkAddress:
    case kx_pfIECPortASDUAddress:
    case kx_pfCauseOfTransmissionLength:
    case kx_pfQueryTimeout:
    case kx_pfFailedQueryCountfordisablingcontr:
    case kx_pfQueryIntervalforRetryBalmode:
    case kx_pfControlTakeOverDOobjAddr:
    case kx_pfControlTakeOverDIobjAddr:
      Editor = edSpinEdit;
      break;
    case kx_pfTimezone:
      Editor = edComboEdit;
      break;
    default:
      break;
  }
}

void TGridRules::PortConfGetEditorProp(TQorGrid* Grid, int ACol, int ARow) {
  Port* prt = GetColumnPort(Grid, ACol);
  if (prt == nullptr || ARow < 1) return;
  TKXSetupData& setup = Setup();
  const int protocol = ProtocolOf(*prt);
  // Items of the previously edited cell must go first: the cases below append, and some take the
  // selected position from the number of items already present.
  Grid->ClearComboItems();
  switch (PortRowKind(Grid, ARow)) {
    case kx_pfProtocol: {
      const TProductConfSettings& product = setup.GetProductSettings();
      // At most one port may be offered as web server, so the entry appears if there is none yet
      // or if this port is the one.
      const bool webServerFree =
          setup.CountWebServerPorts() == 0 || ProtocolOf(*prt) == prWebServer;
      for (int code = 0; code < 32; ++code) {
        if (!product.HasFeature(code)) continue;
        // For this protocol the feature bit is not enough; the product must support item 10 as
        // well.
        if (code == prIec61850Down && !product.IsSupported(10)) continue;
        if (code == prWebServer && !webServerFree) continue;
        // The modem protocol is offered in columns 1 to 13 and left out from column 14 on.
        if (code == prGprsModem && ACol >= 14) continue;
        AddObjectItem(Grid, ProtocolName(code), code);
      }
      Grid->SetComboItemIndex(-1);
      break;
    }
    case kx_pfBaudRate:
      // The stored code counts from 1 and the list from 0, so code 1 selects the first item.
      // PortConfComboObjectChange adds the 1 back. The length rows below work the same way.
      grid_rows::AddComboList(Grid, BaudRateNames, prt->BaudRate - 1);
      break;
    case kx_pfParity:
      grid_rows::AddComboList(Grid, ParityNames, prt->Parity);
      break;
    case kx_pfStopBit:
      grid_rows::AddComboList(Grid, StopBitNames, prt->StopBit);
      break;
    case kx_pfDataBits:
      grid_rows::AddComboList(Grid, DataBitNames, prt->DataBits);
      break;
    case kx_pfCommunicationMode:
      if (protocol == prTerminal) {
        for (const std::string& type : SplitDelimited(TerminalTypeList, ',')) {
          // The code 0 is a mere filler: for a terminal the chosen text itself is stored.
          AddObjectItem(Grid, type, 0);
        }
      } else {
        const uint32_t modes = GetAllowedCommModes(prt->Index, setup.GetProductType());
        for (int mode = 0; mode < 8; ++mode) {
          if (!grid_rows::Has(modes, mode)) continue;
          if (mode == prt->GetCommunicationMode()) {
            // Set before the item is added, when the item count equals the position it will get.
            // With modes 0, 3, 4 and 5 allowed and 4 stored, two items are present, so index 2 is
            // selected.
            Grid->SetComboItemIndex(static_cast<int>(Grid->EditorProps().ComboItems.size()));
          }
          AddObjectItem(Grid, GetCommModeName(mode, prt->Index), mode);
        }
      }
      break;
    case kx_pfPollingAnsweringDelay:
      Grid->SetSpinProps(0, 65535, 5);
      break;
    case kx_pfPortLinkAddress:
      // The range follows the stored address length: two bytes allow 65535, one byte 255.
      // PortConfCellValidate repeats these limits for typed numbers, and the two must stay equal.
      if (prt->PortLinkAddressLength == 2) {
        Grid->SetSpinProps(0, 65535, 5);
      } else {
        Grid->SetSpinProps(0, 255, 3);
      }
      break;
    case kx_pfIECPortASDUAddress:
      if (prt->LengthOfASDUAddress == 2) {
        Grid->SetSpinProps(0, 65535, 5);
      } else {
        Grid->SetSpinProps(0, 255, 3);
      }
      break;
    case kx_pfQueryTimeout:
      Grid->SetSpinProps(0, 65535, 5);
      break;
    case kx_pfFailedQueryCountfordisablingcontr:
      // The lower limit is 1 here, not 0; an emptied cell is accordingly turned into "1" on
      // validation.
      Grid->SetSpinProps(1, 255, 3);
      break;
    case kx_pfQueryIntervalforRetryBalmode:
      Grid->SetSpinProps(0, 255, 3);
      break;
    case kx_pfControlTakeOverDOobjAddr:
    case kx_pfControlTakeOverDIobjAddr:
      // 16777215 is 2^24 - 1, the largest address that fits in three bytes.
      Grid->SetSpinProps(0, 16777215, 8);
      break;
    case kx_pfCauseOfTransmissionLength:
      Grid->SetSpinProps(1, 2, 1);
      break;
    case kx_pfPortLinkAddressLength:
      grid_rows::AddComboList(Grid, LinkAddrLenNames, prt->PortLinkAddressLength - 1);
      break;
    case kx_pfLengthOfASDUAddress:
      grid_rows::AddComboList(Grid, LinkAddrLenNames, prt->LengthOfASDUAddress - 1);
      break;
    case kx_pfIECObjectLength:
      grid_rows::AddComboList(Grid, AddrLenNames, prt->IECObjectLength - 1);
      break;
    case kx_pfUpProtocolSubVersion:
      if (protocol == prIec60870Up || protocol == prIec60870UpSetup) {
        grid_rows::AddComboList(Grid, UpSubVersionNames, prt->GetUpProtocolSubVersion());
      } else {
        Grid->SetSpinProps(0, 65535, 5);
      }
      break;
    case kx_pfAllowRouting:
      grid_rows::AddComboList(Grid, NoYesNames, prt->AllowRouting);
      break;
    case kx_pfSupressEcho:
      grid_rows::AddComboList(Grid, NoYesNames, prt->SupressEcho);
      break;
    case kx_pfReplaceEventhrs:
    case kx_pfWatchdog:
      // Both rows show and store the same field, ReplaceEventhrs, so a change in one is a change
      // in the other.
      grid_rows::AddComboList(Grid, NoYesNames, prt->ReplaceEventhrs);
      break;
    case kx_pfAllowTimeSync:
      // The stored value can carry more than the yes/no answer; the lowest bit alone selects the
      // item.
      grid_rows::AddComboList(Grid, NoYesNames, prt->GetAllowTimeSync() & 1);
      break;
    case kx_pfTimeSettings: {
      const int stored = prt->GetTimeSettings();
      AddObjectItem(Grid, std::string(TimeTagNames[3]), 3);
      AddObjectItem(Grid, std::string(TimeTagNames[4]), 4);
      // Codes 3 and 4 are the two on offer, at positions 0 and 1. Any other stored code leaves
      // nothing selected.
      Grid->SetComboItemIndex(stored == 3 ? 0 : stored == 4 ? 1 : -1);
      break;
    }
    case kx_pfTimezone: {
      AddObjectItem(Grid, "localtime", 0);
      const TTimeZoneList& zones = setup.GetTimeZones();
      for (int i = 0; i < zones.Count(); ++i) {
        if (const TPosixTimezoneString* zone = zones.GetZone(i)) {
          // Listed zones get codes from 1 up and "localtime" has 0, so a code other than 0 tells
          // StoreTimezone that the text is a listed zone.
          AddObjectItem(Grid, ZoneName(*zone), i + 1);
        }
      }
      // The stored zone is a text, so the selection is found by comparing names. A rule typed by
      // hand matches no item and leaves the selection unset.
      for (size_t i = 0; i < Grid->EditorProps().ComboItems.size(); ++i) {
        if (Grid->EditorProps().ComboItems[i].first == prt->Timezone) {
          Grid->SetComboItemIndex(static_cast<int>(i));
        }
      }
      break;
    }
    case kx_pfComment:
      if (setup.GetPrtCount() > 0) {
        Grid->SetEditMaxLength(100);
        // The editor opens in the warning colour if the name is already flagged;
        // PortConfEditChange keeps the colour up to date during typing.
        grid_rows::ColourNameEditor(Grid, ACol, ARow, IsPortNameFlagged(*prt));
      }
      break;
    default:
      break;
  }
}

void TGridRules::PortConfCanEditCell(TQorGrid* Grid, int ARow, int ACol, bool& CanEdit) {
  int kind = 0;
  // Editing needs at least one port, an editable kind and an editor that is not locked by the
  // external one.
  CanEdit = Setup().GetPrtCount() > 0 && EditablePort(Grid, ACol, ARow, kind) != nullptr &&
            !EditorLocked();
}

void TGridRules::PortConfCellChanging(TQorGrid* Grid, int, int, int NewRow, int NewCol,
                                      bool& Allow) {
  int kind = 0;
  // The cursor may enter editable cells only. The lock is not tested here, so a cell can still be
  // selected while editing is refused.
  Allow = EditablePort(Grid, NewCol, NewRow, kind) != nullptr;
}

void TGridRules::PortConfClickCell(TQorGrid* Grid, int ARow, int ACol) {
  int kind = 0;
  Port* prt = EditablePort(Grid, ACol, ARow, kind);
  if (prt == nullptr) return;
  TKXSetupData& setup = Setup();
  // Cleared before a dialog opens; the IsEdited test at the end then decides whether the column is
  // repainted and fitted again.
  setup.ClearEditChanged();
  if (FDialogs == nullptr) return;
  if (kind == kx_pfTcpIP) {
    // The TCP/IP row serves SMS ports too, where it holds the phone number, so the protocol picks
    // the dialog first. For the rest, the product's support for item 7 decides between the two
    // address dialogs.
    if (ProtocolOf(*prt) == prSms) {
      ExecPortDialog(FDialogs->SMS(), *prt, false);
    } else if (setup.GetProductSettings().IsSupported(7)) {
      ExecPortDialog(FDialogs->IPSettings3(), *prt, true);
    } else {
      ExecPortDialog(FDialogs->TcpIpForm2(), *prt, true);
    }
  } else if (kind == kx_pfModemChatFile) {
    // The cell shows "+" or "-" for a chat file present or absent, so it is redrawn once the
    // dialog reports success.
    if (ExecPortDialog(FDialogs->ChatFile(), *prt, true)) Grid->RepaintCol(ACol);
  }
  if (setup.IsEdited()) {
    Grid->RepaintCol(ACol);
    Grid->AutoSizeColumn(ACol);
  }
}

void TGridRules::PortConfSpinClick(TQorGrid* Grid, int ACol, int ARow, int AValue) {
  Port* prt = GetColumnPort(Grid, ACol);
  if (prt == nullptr || ARow < 1) return;
  // No range test is made here: the value is bounded by the limits PortConfGetEditorProp gave the
  // spin editor. The setup is marked as modified only if the row's kind was stored.
  if (StorePortNumber(*prt, PortRowKind(Grid, ARow), AValue)) Setup().SetModified(true);
}

void TGridRules::PortConfComboObjectChange(TQorGrid* Grid, int ACol, int ARow, int AItemIndex,
                                           const std::string& ASelection, int AObject) {
  Port* prt = GetColumnPort(Grid, ACol);
  if (prt == nullptr || ARow < 1) return;
  TKXSetupData& setup = Setup();
  // Rows whose stored value equals the list position use this index. Rows whose list leaves out
  // codes, such as protocol, mode and time settings, use AObject, the code carried by the item.
  const auto item = static_cast<uint8_t>(AItemIndex);
  switch (PortRowKind(Grid, ARow)) {
    case kx_pfProtocol: {
      // Read before anything changes. The firewall must be generated again when a port leaves
      // TCP/IP as well as when it enters it, and afterwards the old mode is gone.
      const bool wasTcp = IsTcpIpCommMode(prt->GetCommunicationMode());
      prt->SetProtocol(static_cast<uint8_t>(AObject));
      const int protocol = ProtocolOf(*prt);
      if (protocol == prWebServer) {
        // The template is assigned ahead of the TCP/IP step below, so that step works on the
        // template's settings and not on those of the old protocol.
        if (const Port* web = setup.GetPortTemplate(2)) prt->Assign(*web);
      }
      TPortTcpIpConf tcp = prt->GetTcpIp();
      // Port number 0 counts as not set and becomes 2404; a number already chosen is kept.
      if (TcpIpConfGetPort(tcp) == 0) {
        TcpIpConfSetPort(tcp, 2404);
        prt->SetTcpIp(tcp);
      }
      const int type = setup.GetProductType();
      // Product types 5 and 6 have their own timing defaults: 60000 and 250 for prIec60870Up, 500
      // and 20 for any other protocol. They replace the existing values at each change of
      // protocol.
      if (type == 5 || type == 6) {
        prt->QueryTimeout = protocol != prIec60870Up ? 500 : 60000;
        prt->QueryIntervalforRetryBalmode = protocol != prIec60870Up ? 20 : 250;
      }
      // These protocols take sub versions 0 to 3. A larger number left from another protocol,
      // where the field is a free value, falls back to 0.
      if ((protocol == prIec60870Up || protocol == prIec60870UpSetup) &&
          prt->GetUpProtocolSubVersion() > 3) {
        prt->SetUpProtocolSubVersion(0);
      }
      if (protocol == prTerminal) {
        prt->SetCommunicationMode(kCommModeNoControl);
        if (TLinuxConf_Terminal* terminal = TerminalOf(*prt, true)) {
          const int code = prt->BaudRate;
          // The port stores a code counted from 1, the terminal the real rate: code 1 takes
          // BaudRateValues[0]. A code outside the table leaves the terminal's rate as it was.
          if (code >= 1 && code <= static_cast<int>(BaudRateValues.size())) {
            terminal->BaudRate = BaudRateValues[static_cast<size_t>(code - 1)];
          }
        }
      } else if (TLinuxConf* linux = Linux()) {
        // A port that is no longer a terminal must lose its entry before WriteTerminals runs, or
        // the entry would be generated again.
        linux->Terminals().RemoveTerminal(prt->Index + 1);
      }
      WriteTerminals();
      // The mode is forced before the firewall test, so that the test sees the port's final mode.
      if (protocol == prIcmp) prt->SetCommunicationMode(kCommModeTcpIpLegacy);
      if (wasTcp || IsTcpIpCommMode(prt->GetCommunicationMode())) RegenerateFirewall();
      // Sent for every change of protocol, since either the old or the new one may be the web
      // server.
      emit WebServerPortsChanged();
      break;
    }
    case kx_pfBaudRate:
      prt->BaudRate = static_cast<uint8_t>(AItemIndex + 1);
      if (ProtocolOf(*prt) == prTerminal) {
        if (TLinuxConf_Terminal* terminal = TerminalOf(*prt, true)) {
          // The terminal gets a copy of the rate, because it stores the value and not the code.
          // The index is capped to the last entry of the table.
          terminal->BaudRate = BaudRateValues[std::min<size_t>(item, BaudRateValues.size() - 1)];
          WriteTerminals();
        }
      }
      break;
    case kx_pfParity:
      prt->Parity = item;
      break;
    case kx_pfStopBit:
      prt->StopBit = item;
      break;
    case kx_pfDataBits:
      prt->DataBits = item;
      break;
    case kx_pfCommunicationMode:
      if (ProtocolOf(*prt) == prTerminal) {
        StoreTerminalType(*prt, ASelection);
      } else {
        const bool wasTcp = IsTcpIpCommMode(prt->GetCommunicationMode());
        prt->SetCommunicationMode(static_cast<uint8_t>(AObject));
        // The column is needed while any port uses modem call-out, so the whole setup is searched
        // and not just this port. The search must follow the new mode's storing, or it would still
        // find the old one.
        if (setup.FindPortByCommMode(kCommModeModemCallout) != nullptr) {
          InsertObjectColumns(kx_ofForbidCalling, kx_ofCritMaxFsOffEvNr, kx_ofComment);
        } else {
          RemoveObjectColumns(kx_ofForbidCalling);
        }
        TPortTcpIpConf tcp = prt->GetTcpIp();
        if (TcpIpConfGetPort(tcp) == 0) {
          TcpIpConfSetPort(tcp, 2404);
          prt->SetTcpIp(tcp);
        }
        if (wasTcp || IsTcpIpCommMode(prt->GetCommunicationMode())) RegenerateFirewall();
      }
      break;
    case kx_pfPortLinkAddressLength:
      prt->PortLinkAddressLength = static_cast<uint8_t>(AItemIndex + 1);
      // With one byte the link address can be 255 at most, so a stored 300 is cut to 255 when the
      // length shrinks.
      if (prt->PortLinkAddressLength == 1 && prt->PortLinkAddress >= 256) {
        prt->PortLinkAddress = 255;
      }
      break;
    case kx_pfLengthOfASDUAddress:
      prt->LengthOfASDUAddress = static_cast<uint8_t>(AItemIndex + 1);
      break;
    case kx_pfIECObjectLength:
      prt->IECObjectLength = static_cast<uint8_t>(AItemIndex + 1);
      break;
    case kx_pfUpProtocolSubVersion:
      prt->SetUpProtocolSubVersion(static_cast<uint16_t>(AItemIndex));
      // Sub version 3 goes with fixed lengths, three bytes for the object address and two for the
      // ASDU address, so both are set along with it.
      if (AItemIndex == 3) {
        prt->IECObjectLength = 3;
        prt->LengthOfASDUAddress = 2;
      }
      break;
    case kx_pfAllowRouting:
      prt->AllowRouting = item;
      break;
    case kx_pfSupressEcho:
      prt->SupressEcho = item;
      break;
    case kx_pfReplaceEventhrs:
    case kx_pfWatchdog:
      prt->ReplaceEventhrs = item;
      break;
    case kx_pfAllowTimeSync:
      prt->SetAllowTimeSync(item);
      break;
    case kx_pfTimeSettings:
      // The code must come from AObject: the items stand at positions 0 and 1 but mean 3 and 4.
      prt->SetTimeSettings(static_cast<uint8_t>(AObject));
      break;
    case kx_pfTimezone:
      StoreTimezone(*prt, ASelection, AObject != 0);
      break;
    default:
      break;
  }
  // Shared by all rows: the new text may need a wider column, and one choice can change which
  // other cells of the column are editable, so the whole column is redrawn.
  Grid->AutoSizeColumn(ACol);
  Grid->RepaintCol(ACol);
  setup.SetModified(true);
}

void TGridRules::PortConfEditChange(TQorGrid* Grid, int ACol, int ARow, const std::string& Value) {
  Port* prt = GetColumnPort(Grid, ACol);
  // The comment is the one row stored on every keystroke; the others wait for validation, a spin
  // step or a choice.
  if (prt == nullptr || ARow < 1 || PortRowKind(Grid, ARow) != kx_pfComment) return;
  prt->SetComment(Value);
  if (Grid->ActiveEditor() != nullptr) {
    // IsPortNameFlagged compares the name just stored, so the colour follows the typing and the
    // port's duplicate mark is refreshed as well.
    Grid->SetEditorColor(IsPortNameFlagged(*prt) ? QColor(Qt::yellow) : QColor(Qt::white));
  }
  // The whole row is redrawn, because the new name can make another port's name a duplicate or
  // free it from being one.
  Grid->RepaintRow(ARow);
  Setup().SetModified(true);
}

void TGridRules::PortConfCellValidate(TQorGrid* Grid, int ACol, int ARow, std::string& Value,
                                      bool& Valid) {
  Port* prt = GetColumnPort(Grid, ACol);
  if (prt == nullptr || ARow < 1) return;
  TKXSetupData& setup = Setup();
  setup.ClearEditChanged();
  const int kind = PortRowKind(Grid, ARow);
  const int protocol = ProtocolOf(*prt);
  if (kind == kx_pfTimeSettings) {
    // The choice was already stored by the combo handler, so the cell's text is just set back to
    // the short name of the stored code.
    Value = ListText(TimeTagShortNames, prt->GetTimeSettings());
    return;
  }
  // Typed into a combo that takes text.
  if (kind == kx_pfTimezone) {
    // Leaving the cell with its text unchanged must not mark the setup as modified. A new text
    // counts as listed if a zone has that name; otherwise StoreTimezone checks it as a rule.
    if (Value != prt->Timezone) {
      StoreTimezone(*prt, Value, ListedZoneIndex(Value) >= 0);
      setup.SetModified(true);
    }
    return;
  }
  if (kind == kx_pfCommunicationMode && protocol == prTerminal) {
    // The terminal is looked up without creating it, as this is a comparison; StoreTerminalType
    // creates it if the text has to be stored.
    const TLinuxConf_Terminal* terminal = TerminalOf(*prt, false);
    if (terminal == nullptr || terminal->TerminalType != Value) {
      StoreTerminalType(*prt, Value);
      setup.SetModified(true);
    }
    return;
  }
  // The limits start at the full 16-bit range, and the cases narrow or widen them per row. They
  // must match the limits given to the spin editor in PortConfGetEditorProp.
  int32_t min = 0;
  int32_t max = 65535;
  switch (kind) {
    case kx_pfPollingAnsweringDelay:
    case kx_pfQueryTimeout:
      break;
    case kx_pfPortLinkAddress:
      max = prt->PortLinkAddressLength == 2 ? 65535 : 255;
      break;
    case kx_pfIECPortASDUAddress:
      max = prt->LengthOfASDUAddress == 2 ? 65535 : 255;
      break;
    case kx_pfFailedQueryCountfordisablingcontr:
      min = 1, max = 255;
      break;
    case kx_pfQueryIntervalforRetryBalmode:
      max = 255;
      break;
    case kx_pfControlTakeOverDOobjAddr:
    case kx_pfControlTakeOverDIobjAddr:
      max = 16777215;
      break;
    case kx_pfCauseOfTransmissionLength:
      min = 1, max = 2;
      break;
    case kx_pfUpProtocolSubVersion:
      // The sub version of these two protocols is chosen from a list, so there is no typed number
      // to check.
      if (protocol == prIec60870Up || protocol == prIec60870UpSetup) return;
      break;
    default:
      return;
  }
  // An emptied cell is read as the lowest number. The transmission length row also gets "0", which
  // lies outside its range of 1 to 2 and is refused.
  if (Value.empty()) Value = kind == kx_pfFailedQueryCountfordisablingcontr ? "1" : "0";
  int32_t number = 0;
  if (kind == kx_pfCauseOfTransmissionLength) {
    // Text that is not a number becomes -1 here, which the range test refuses without an
    // exception. In the other rows StrToIntOrRaise throws instead.
    number = TryStrToInt(Trim(Value)).value_or(-1);
  } else {
    number = StrToIntOrRaise(Value);
  }
  Valid = PortValueInRange(number, min, max);
  // A refused number leaves the port and the modified mark untouched; the store below relies on
  // the range just tested.
  if (!Valid) return;
  setup.SetModified(true);
  StorePortNumber(*prt, kind, number);
}

// ---------------------------------------------------------------------------------------------
// Showing

void TGridRules::PortConfGetCellColor(TQorGrid* Grid, int ARow, int ACol, QColor& Brush,
                                      QColor& Font) {
  if (Grid == nullptr) return;
  TKXSetupData& setup = Setup();
  if (setup.GetPrtCount() == 0) {
    Brush = grid_rows::ButtonFace();
    return;
  }
  Port* prt = GetColumnPort(Grid, ACol);
  if (prt == nullptr || ARow < 1) return;
  const int kind = PortRowKind(Grid, ARow);
  const int protocol = ProtocolOf(*prt);
  // The same two masks as in EditablePort, so a white or warning background marks the cells that
  // can be edited.
  if (grid_rows::Has(FPortRowsShown, kind) && grid_rows::Has(GetPortEditableRows(*prt), kind)) {
    Brush = Qt::white;
    switch (kind) {
      case kx_pfTcpIP:
        // The port names an interface that the setup may no longer have; a name missing from the
        // current list is shown in red. Protocols without such a setting are left out, and so is
        // an empty name.
        if (protocol != prNone && protocol != prSms && protocol != prTerminal &&
            !prt->InterfaceName.empty()) {
          TLines names;
          GetInterfaceNames(setup, names);
          if (std::find(names.begin(), names.end(), prt->InterfaceName) == names.end()) {
            Font = Qt::red;
          }
        }
        break;
      case kx_pfTimeSettings:
        // Codes 5 to 7 can be stored but are not among the choices the combo offers, so they are
        // pointed out in red.
        if (prt->GetTimeSettings() >= 5 && prt->GetTimeSettings() <= 7) Font = Qt::red;
        break;
      case kx_pfTimezone:
        if (prt->TimezoneValid == 0) Font = Qt::red;
        break;
      case kx_pfComment:
        if (IsPortNameFlagged(*prt)) Brush = Qt::yellow;
        break;
      default:
        break;
    }
    return;
  }
  Brush = grid_rows::ButtonFace();
  // Text that does not apply is hidden by drawing it in the background colour. The comment and the
  // first row below the heading stay readable.
  if (kind != kx_pfComment && ARow != 1) Font = grid_rows::ButtonFace();
}

void TGridRules::PortConfGetDisplText(TQorGrid* Grid, int ACol, int ARow, std::string& Value) {
  if (Grid == nullptr) return;
  TKXSetupData& setup = Setup();
  const int kind = PortRowKind(Grid, ARow);
  if (ACol == 0) {
    // Product type 0 has its own caption for this row; all other captions come from the table,
    // indexed by row kind.
    if (kind == kx_pfPortLinkAddress && setup.GetProductType() == 0) {
      Value = "Port Link Address";
    } else {
      Value = std::string(PortFieldCaptions[static_cast<size_t>(kind)]);
    }
    return;
  }
  Port* prt = GetColumnPort(Grid, ACol);
  if (prt == nullptr) return;
  const int protocol = ProtocolOf(*prt);
  // The heading row has no field of its own, so it is sent to the kx_pfEmpty case, which tells it
  // from a true empty row: port index 0 gives "Port 1".
  switch (ARow == 0 ? kx_pfEmpty : kind) {
    case kx_pfEmpty:
      Value = ARow == 0 ? "Port " + std::to_string(prt->Index + 1) : "";
      break;
    case kx_pfProtocol:
      Value = ProtocolName(prt->GetProtocol());
      break;
    case kx_pfBaudRate:
      // The last argument is the code of the first name, since this value counts from 1. The
      // length rows below pass it for the same reason.
      Value = ListText(BaudRateNames, prt->BaudRate, 1);
      break;
    case kx_pfParity:
      Value = ListText(ParityNames, prt->Parity);
      break;
    case kx_pfStopBit:
      Value = ListText(StopBitNames, prt->StopBit);
      break;
    case kx_pfDataBits:
      Value = ListText(DataBitNames, prt->DataBits);
      break;
    case kx_pfModemChatFile:
      Value = prt->GetModemChatFile().empty() ? "-" : "+";
      break;
    case kx_pfCommunicationMode:
      if (protocol == prTerminal) {
        const TLinuxConf_Terminal* terminal = TerminalOf(*prt, false);
        Value = terminal != nullptr ? terminal->TerminalType : "";
      } else {
        Value = GetCommModeName(prt->GetCommunicationMode(), prt->Index);
      }
      break;
    case kx_pfTcpIP:
      if (protocol == prSms) {
        // Without a number the cell shows a prompt to add one; a click on it opens the SMS dialog.
        Value = prt->SmsData.PhoneNumber.empty() ? "Add Phone" : prt->SmsData.PhoneNumber;
      } else if (protocol == prIec61850Down || protocol == prIcmp) {
        // For these two protocols the IP address is shown alone; the others show the full
        // endpoint.
        Value = TcpIpConfGetIP(prt->GetTcpIp());
      } else {
        Value = TcpIpConfGetEndpoint(prt->GetTcpIp());
      }
      break;
    case kx_pfPollingAnsweringDelay:
      Value = std::to_string(prt->PollingAnsweringDelay);
      break;
    case kx_pfPortLinkAddress:
      Value = std::to_string(prt->PortLinkAddress);
      break;
    case kx_pfIECPortASDUAddress:
      Value = std::to_string(prt->IECPortASDUAddress);
      break;
    case kx_pfQueryTimeout:
      Value = std::to_string(prt->QueryTimeout);
      break;
    case kx_pfPortLinkAddressLength:
      Value = ListText(LinkAddrLenNames, prt->PortLinkAddressLength, 1);
      break;
    case kx_pfLengthOfASDUAddress:
      Value = ListText(LinkAddrLenNames, prt->LengthOfASDUAddress, 1);
      break;
    case kx_pfIECObjectLength:
      Value = ListText(AddrLenNames, prt->IECObjectLength, 1);
      break;
    case kx_pfCauseOfTransmissionLength:
      Value = std::to_string(prt->GetCauseOfTransmissionLength());
      break;
    case kx_pfUpProtocolSubVersion:
      if (protocol == prIec60870Up || protocol == prIec60870UpSetup) {
        // Asking for the text can change the port: a sub version above 3 is reset to 0 here,
        // before the name is looked up.
        if (prt->GetUpProtocolSubVersion() > 3) prt->SetUpProtocolSubVersion(0);
        Value = ListText(UpSubVersionNames, prt->GetUpProtocolSubVersion());
      } else {
        Value = std::to_string(prt->GetUpProtocolSubVersion());
      }
      break;
    case kx_pfAllowRouting:
      Value = ListText(NoYesNames, prt->AllowRouting);
      break;
    case kx_pfSupressEcho:
      Value = ListText(NoYesNames, prt->SupressEcho);
      break;
    case kx_pfReplaceEventhrs:
    case kx_pfWatchdog:
      Value = ListText(NoYesNames, prt->ReplaceEventhrs);
      break;
    case kx_pfFailedQueryCountfordisablingcontr:
      Value = std::to_string(prt->FailedQueryCountfordisablingcontr);
      break;
    case kx_pfQueryIntervalforRetryBalmode:
      Value = std::to_string(prt->QueryIntervalforRetryBalmode);
      break;
    case kx_pfTimeSettings:
      Value = ListText(TimeTagShortNames, prt->GetTimeSettings());
      break;
    case kx_pfAllowTimeSync:
      Value = ListText(NoYesNames, prt->GetAllowTimeSync() & 1);
      break;
    case kx_pfControlTakeOverDOobjAddr:
      Value = std::to_string(prt->ControlTakeOverDOobjAddr);
      break;
    case kx_pfControlTakeOverDIobjAddr:
      Value = std::to_string(prt->ControlTakeOverDIobjAddr);
      break;
    case kx_pfTimezone:
      Value = prt->Timezone;
      break;
    case kx_pfComment:
      // An empty name is filled in and stored while the cell is being shown, so a port gets its
      // default name on first display: index 2 becomes "Port3", a web server "WebServer".
      if (prt->GetComment().empty() && setup.GetPrtCount() > 0) {
        prt->SetComment(protocol == prWebServer ? std::string("WebServer")
                                                : "Port" + std::to_string(prt->Index + 1));
      }
      Value = prt->GetComment();
      break;
    default:
      break;
  }
}

void TGridRules::PortConfGridHint(TQorGrid* Grid, int ARow, int ACol, std::string& Hint) {
  Port* prt = GetColumnPort(Grid, ACol);
  if (prt == nullptr || ARow < 1) return;
  const int kind = PortRowKind(Grid, ARow);
  // Several reasons can hold at once, so each goes on a line of its own, below any text the hint
  // already has.
  auto add = [&Hint](std::string_view Line) {
    if (!Hint.empty()) Hint += "\n";
    Hint += Line;
  };
  if (kind == kx_pfComment) {
    // This reads the mark left by the last IsPortNameDuplicate call and does not compare again, so
    // it matches the colour the cell was last given.
    if (prt->DuplicateName != 0) add("Colored: Repeating comment.");
    if (prt->GetComment().find('.') != std::string::npos) add("Colored: Dot in the comment.");
  } else if (kind == kx_pfCommunicationMode &&
             prt->GetCommunicationMode() == kCommModeTcpIpLegacy) {
    Hint =
        "TCP/IP legacy: server or client according to protocol direction ( ^ - server; v - "
        "client )";
  }
}

}  // namespace qor
