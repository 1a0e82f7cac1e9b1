// The object binder's editing: which cells edit, their in-place editors, how typed, pasted and
// chosen values are checked and stored, spin clicks, clicks, and the Ctrl fill-down.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "editor/grid_binder.h"
#include "foundation/display_values.h"
#include "formats/float_text.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/iec61850_list.h"
#include "model/object_fields.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// The largest value that 24 bits hold, 2^24 - 1. It caps the object addresses and the DO numbers
// below, and its eight digits are why their spin editors are set up with 8.
constexpr int kMax24 = 16777215;

bool IsType(const Objekt& Object, TObjectKind Kind) {
  return Object.GetType() == static_cast<uint8_t>(Kind);
}

// Cuts spaces and tabs from both ends and no other characters. The result is a view into the
// caller's text, so it must not outlive that text.
std::string_view TrimText(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

// Text that is not a number reads as 0.
int64_t IntOf(std::string_view Text) {
  Text = TrimText(Text);
  // from_chars takes a leading minus but no plus, so a plus is cut off first.
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // The whole text must be used up: "12a" and "1.5" give 0, and so does a number too large for 64
  // bits. Empty text gives 0 as well, so a field whose range starts at 0 takes it as 0, while one
  // that starts at 1 refuses it.
  if (error != std::errc() || end != Text.data() + Text.size()) return 0;
  return value;
}

// Reads the text with the decimal separator the grid uses at the moment; text that cannot be
// parsed counts as 0.
double FloatOf(std::string_view Text) {
  return CSVParseFloat(Text, TDataToGridMain::DecimalSeparator()).value_or(0.0);
}

// The whole part of a typed number, kept inside the 64-bit range.
int64_t WholeOf(double Value) {
  // Cuts toward zero, so 12.9 gives 12 and -3.7 gives -3. The bounds sit just inside the 64-bit
  // limits of about 9.22e18, because casting a double beyond them is undefined.
  return static_cast<int64_t>(std::clamp(std::trunc(Value), -9.0e18, 9.0e18));
}

// Both ends belong to the range. A NaN fails the comparisons and so counts as outside.
bool InRange(double Value, double Min, double Max) {
  return Value >= Min && Value <= Max;
}

// Accepts at most ten characters, each 0 or 1: "0101" passes, "012" does not. Empty text passes
// too.
bool IsFlagBits(std::string_view Text) {
  if (Text.size() > 10) return false;
  for (char c : Text) {
    if (c != '0' && c != '1') return false;
  }
  return true;
}

// A decimal number of a scaled or floating field, stored by the editor's rounding; false for
// other fields and for objects that do not hold the field.
bool StoreNumber(Objekt& Object, TKXObjectFields Field, double Value) {
  const TObjectField& field = ObjectField(Field);
  const bool decimal =
      field.Kind == TObjectFieldKind::Scaled || field.Kind == TObjectFieldKind::Float;
  // Both tests come before the store, so a false result means that the object was not touched.
  if (!decimal || !HoldsField(Object, field)) return false;
  field.Set(Object, Value, field.EditRounding);
  return true;
}

// Item codes count from 0 on each call, so a code equals the item's position as long as the list
// was empty before. Callers clear the list first; nothing is cleared here.
void AddItems(TQorGrid& Grid, std::initializer_list<std::string_view> Items) {
  int code = 0;
  for (std::string_view item : Items) Grid.AddComboItem(std::string(item), code++);
}

}  // namespace

// A column can carry the general sub-type field, which has to be resolved per row: DI, AI and CN
// objects use the Up variant, other types the Down variant. Any other field passes through
// unchanged.
TKXObjectFields TDataToGridMainObj::MapSubTypeField(TKXObjectFields Field, const Objekt& Object) {
  if (Field != kx_ofSubType) return Field;
  const bool up = IsType(Object, Objekt::kTypeDI) || IsType(Object, Objekt::kTypeAI) ||
                  IsType(Object, Objekt::kTypeCN);
  return up ? kx_ofSubTypeUp : kx_ofSubTypeDown;
}

// ---------------------------------------------------------------------------------------------
// Editors

void TDataToGridMainObj::GridCanEditCell(int Row, int Col, bool& CanEdit) {
  // The answer starts as no, so each early return below refuses the cell. Row 0 and column 0 are
  // refused before an object is looked up.
  CanEdit = false;
  if (Row == 0 || Col == 0) return;
  // Ctrl or Shift alone drive the fill-down; a paste holds Ctrl for itself.
  if (!FGrid->IsPasting() &&
      (TDataToGridCommonSettings::IsCtrlOnly() || TDataToGridCommonSettings::IsShiftOnly())) {
    return;
  }
  // Either lock is enough: the one on this cell or the read-only setting shared by the whole grid.
  if (IsCellReadOnly(Col, Row) || GetCommonSettings().ReadOnly) return;
  Objekt* object = GetRowObject(Row);
  // A cell can be edited exactly when GetEditorType has an editor for it, so a field is opened or
  // closed to editing there and not here.
  CanEdit = GetEditorType(*object, MapSubTypeField(FieldOfColumn(Col), *object)) != edNone;
}

// Picks the editor kind from the field and, where that is not enough, from the object's type,
// protocol, model generation or class. SetEditorProps repeats the same conditions to fill the
// chosen editor, and StoreText asks here whether a sub-type is typed or chosen, so a changed
// branch has to be followed up in both.
TEditorType TDataToGridMainObj::GetEditorType(Objekt& Object, TKXObjectFields Field) {
  auto* dev = dynamic_cast<Device*>(Object.GetDevice());
  const int protocol = Object.GetProtocol();
  const bool filter = dynamic_cast<ObjektFilters*>(&Object) != nullptr;
  switch (Field) {
    case kx_ofEmpty:
    case kx_ofDevnr:
    case kx_ofObjnr:
    case kx_of61850Dataset:
    case kx_oqjDIDOAIAOno:
      return edNone;
    case kx_ofType:
    case kx_ofAnalogGroup:
    case kx_ofInvert:
    case kx_ofForbidCalling:
    case kx_ofNoFlags:
    case kx_ofNoCsvLog:
    case kx_ofNoMainLog:
    case kx_oqjMeasRange:
    case kx_offModule:
    case kx_offExecutionCount:
    case kx_offBlinkLED:
    case kx_offEnableFirstControl:
      return edComboList;
    case kx_ofSubTypeUp:
      return Object.GetModelGeneration() == 6 ? edComboList : edNone;
    case kx_ofSubTypeDown: {
      // Here the sub-type column edits the profile text, so free typing is allowed beside the
      // list.
      if (protocol == prEventGenerator && IsType(Object, Objekt::kTypeCN)) return edComboEdit;
      // The fallback for combinations that have no editor of their own: a list for objects that
      // can be temperature sensors, otherwise nothing.
      TEditorType type = Object.CanBeTemperatureSensor() ? edComboList : edNone;
      const bool iecLike = protocol == prIec60870Up || protocol == prIec60870Down ||
                           protocol == prModbusDown || protocol == prIec61850Down;
      // Tested before the object types, so DO and AO objects on this protocol get the category
      // list as well.
      if (protocol == prSpaBusDown) return edComboList;
      if (IsType(Object, Objekt::kTypeDO) || IsType(Object, Objekt::kTypeAO)) {
        return iecLike ? type : edSpinEdit;
      }
      // Past this line the protocol is prModbusUp or one of the four in iecLike. An AI on
      // prModbusUp then gets the list of formats, a CN on prModbusDown a spin editor, and an AI on
      // prIec61850Down the fallback.
      if (!(iecLike || protocol == prModbusUp)) return edSpinEdit;
      if (IsType(Object, Objekt::kTypeDI) && iecLike) return edComboList;
      const bool modbus = protocol == prModbusUp || protocol == prModbusDown;
      if (IsType(Object, Objekt::kTypeAI) && modbus) return edComboList;
      if (IsType(Object, Objekt::kTypeCN) && modbus) return edSpinEdit;
      return type;
    }
    case kx_ofFnCode:
    case kx_ofInfonr:
    case kx_ofIndex:
    case kx_ofObjAddrDown:
    case kx_ofChNr:
    case kx_offLEDno:
    case kx_offDOaddr:
    case kx_offDenyDO:
      return edSpinEdit;
    case kx_oqjTolerantph:
    case kx_oqjChangecnt:
    case kx_oqjLockoutMult:
    case kx_oqjZerozone:
    case kx_oqjPulseCount:
    case kx_oqjIntolerantph:
    case kx_oqjBaseper:
    case kx_oqjImpcnt:
    case kx_oqjAvgper:
    case kx_oqjPulseLen:
      // Objects that are not ObjektFilters get a plain editor; SetEditorProps sets no spin limits
      // for them either.
      return filter ? edSpinEdit : edNormal;
    case kx_of61850:
      // The first object of a device always takes its reference as plain text, whatever the
      // protocol. Other objects get the list, except on a virtual port or prEn62056Down.
      if (dev != nullptr && dev->GetObjectCount() > 0 && dev->GetObject(0) == &Object) {
        return edNormal;
      }
      if ((dev != nullptr && dev->IsOnVirtualPort()) || protocol == prEn62056Down) {
        return edNormal;
      }
      return edComboEdit;
    case kx_ofObjAddrUp:
      // View 0 shows the address as one plain number, which a spin editor can step. The other
      // views are edited as text, which StoreText turns back into a number with TextToAddress.
      return GetCommonSettings().AddressView == 0 ? edSpinEdit : edNormal;
    case kx_ofDB1Fs:
    case kx_ofDB2Fs:
    case kx_ofRawMin:
    case kx_ofRawMax:
    case kx_ofScaleMin:
    case kx_ofScaleMax:
      return edFloatSpinEdit;
    case kx_ofCritMinFsOnEvNr:
    case kx_ofCritMaxFsOffEvNr:
      // On prSpaBusDown these two columns are edited as whole numbers from 0 to 255, elsewhere as
      // decimals.
      return protocol == prSpaBusDown ? edSpinEdit : edFloatSpinEdit;
    case kx_offDelay: {
      auto* formula = dynamic_cast<ObjektFrm*>(&Object);
      // A delay in minutes is a whole number; in the other unit it has a fraction, so it needs the
      // decimal spin. An object that is not a formula also ends up with the decimal one.
      return formula != nullptr && formula->IsDelayInMinutes() ? edSpinEdit : edFloatSpinEdit;
    }
    default:
      return edNormal;
  }
}

void TDataToGridMainObj::GridGetEditorType(int Col, int Row, TEditorType& Type) {
  Objekt* object = GetRowObject(Row);
  // A row without an object gets no editor, and returning here keeps the lines below from
  // dereferencing null.
  if (object == nullptr) {
    Type = edNone;
    return;
  }
  Type = GetEditorType(*object, MapSubTypeField(FieldOfColumn(Col), *object));
}

// Takes the digits first, while the grid's own call takes them last. Keep the two orders apart
// when adding a call.
void TDataToGridMainObj::SetSpinEditor(int Digits, int Min, int Max) {
  FGrid->SetSpinProps(Min, Max, Digits);
}

// Each item's code is the type number itself, not its position: "DO" is the fourth item but
// carries 100. ApplyComboChange stores the code, so the order of the items can change freely. A
// type without a caption shows its number.
void TDataToGridMainObj::SetTypeComboItems(const std::vector<int>& Types) {
  FGrid->ClearComboItems();
  for (int type : Types) {
    std::string text;
    switch (type) {
      case 0: text = "DI"; break;
      case 1: text = "AI"; break;
      case 2: text = "CN"; break;
      case 100: text = "DO"; break;
      case 101: text = "AO"; break;
      default: text = std::to_string(type); break;
    }
    FGrid->AddComboItem(text, type);
  }
}

// Fills the editor that GetEditorType chose with its items, limits and highlighted entry. An index
// of -1 highlights nothing; it is used when the stored value lies outside the list, so that such a
// value is not shown as a valid choice.
void TDataToGridMainObj::SetEditorProps(Objekt& Object, TKXObjectFields Field) {
  TQorGrid& g = *FGrid;
  auto* dev = dynamic_cast<Device*>(Object.GetDevice());
  auto* formula = dynamic_cast<ObjektFrm*>(&Object);
  const int protocol = Object.GetProtocol();
  const uint8_t type = Object.GetType();
  auto noYes = [&](int Selected) {
    g.ClearComboItems();
    AddItems(g, {"No", "Yes"});
    g.SetComboItemIndex(Selected);
  };
  switch (Field) {
    case kx_ofType: SetTypeComboItems({0, 1, 2, 100, 101}); break;
    case kx_ofAnalogGroup:
      g.ClearComboItems();
      AddItems(g, {"none", "G1", "G2", "G3"});
      // Groups 0 to 3 match the four items by position; a larger stored value highlights none.
      g.SetComboItemIndex(Object.GetAnalogGroup() < 4 ? Object.GetAnalogGroup() : -1);
      break;
    case kx_ofSubTypeUp:
      g.ClearComboItems();
      if (IsType(Object, Objekt::kTypeDI)) AddItems(g, {"Single", "Double"});
      if (IsType(Object, Objekt::kTypeAI)) {
        AddItems(g, {"Normalized", "Floating Point", "Step Position"});
      }
      if (IsType(Object, Objekt::kTypeAO)) AddItems(g, {"Normalized", "Scaled", "Floating point"});
      g.SetComboItemIndex(Object.GetSubType());
      break;
    // The branches follow the order of those in GetEditorType, so that the items or limits set
    // here fit the editor kind picked there.
    case kx_ofSubTypeDown: {
      g.ClearComboItems();
      if (protocol == prEventGenerator && IsType(Object, Objekt::kTypeCN)) {
        AddItems(g, {"seconds-since-day-begin", "seconds-since-day-begin-utc"});
        const std::string& current = Object.GetProfile();
        if (current != "seconds-since-day-begin" && current != "seconds-since-day-begin-utc") {
          // A stored profile other than the two known ones is offered as a third item, so that it
          // can be seen and chosen again.
          g.AddComboItem(current, 2);
        }
        break;
      }
      // The codes 0 and 3 are deliberate: ApplyComboChange recognizes this list by its two items
      // and the code 3 of the second. Branches below that have a list of their own clear these
      // items again.
      if (Object.CanBeTemperatureSensor()) {
        g.AddComboItem("default", 0);
        g.AddComboItem("temperature sensor", 3);
        g.SetComboItemIndex(Object.GetSubTypeDown() > 0 ? 1 : 0);
      }
      const bool iecLike = protocol == prIec60870Up || protocol == prIec60870Down ||
                           protocol == prModbusDown || protocol == prIec61850Down;
      const bool modbus = protocol == prModbusUp || protocol == prModbusDown;
      if (protocol == prSpaBusDown) {
        g.ClearComboItems();
        AddItems(g, {"I", "O", "S", "V", "M", "F", "T", "D", "C", "B", "A"});
        const std::string letter = Object.GetSpaCategory();
        // The letters stand in the same order as the items above, so the position of a letter is
        // its item index: "V" is found at 3. Change both together. An empty or unknown category
        // highlights none.
        const std::string_view letters = "IOSVMFTDCBA";
        const size_t at = letter.empty() ? std::string::npos : letters.find(letter[0]);
        g.SetComboItemIndex(at == std::string::npos ? -1 : static_cast<int>(at));
      } else if (IsType(Object, Objekt::kTypeDO) || IsType(Object, Objekt::kTypeAO)) {
        if (!iecLike) SetSpinEditor(3, 0, 255);
      } else if (!(iecLike || protocol == prModbusUp)) {
        SetSpinEditor(3, 0, 255);
      } else if (IsType(Object, Objekt::kTypeDI) && iecLike) {
        g.ClearComboItems();
        AddItems(g, {"Normal", "Fallback"});
        g.SetComboItemIndex(Object.GetSubTypeDown() < 2 ? Object.GetSubTypeDown() : -1);
      } else if (IsType(Object, Objekt::kTypeAI) && modbus) {
        g.ClearComboItems();
        // Cuts the comma-separated list into items coded by position. The last piece has no comma,
        // which empties the rest and ends the loop. For "a,b,c" the codes are 0, 1 and 2 and code
        // ends as 3, the limit that the stored sub-type is checked against.
        std::string_view list = AnalogFormatList;
        int code = 0;
        while (!list.empty()) {
          const size_t comma = list.find(',');
          g.AddComboItem(std::string(list.substr(0, comma)), code++);
          list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
        g.SetComboItemIndex(Object.GetSubTypeDown() < code ? Object.GetSubTypeDown() : -1);
      } else if (IsType(Object, Objekt::kTypeCN) && modbus) {
        SetSpinEditor(3, 0, 255);
      }
      break;
    }
    case kx_ofInvert: noYes(Object.GetInvert() < 2 ? Object.GetInvert() : -1); break;
    case kx_ofForbidCalling:
      noYes(Object.GetForbidCalling() < 2 ? Object.GetForbidCalling() : -1);
      break;
    case kx_ofNoFlags: noYes(Object.GetNoFlags() < 2 ? Object.GetNoFlags() : -1); break;
    case kx_ofNoCsvLog:
    // The two log columns open with no item highlighted, whatever the object holds.
    case kx_ofNoMainLog: noYes(-1); break;
    case kx_ofFnCode:
    case kx_ofInfonr: SetSpinEditor(3, 0, 255); break;
    // The spin runs from 1 to 256 although the field is a byte: 256 becomes 0 when stored, both by
    // typing and by a spin click.
    case kx_ofIndex: SetSpinEditor(3, 1, 256); break;
    case kx_ofObjAddrDown:
      // The first match sets the limit: a virtual port comes before the protocol, and the protocol
      // before the device's address length. Two address bytes give 65535, one gives 255, and any
      // other length falls back to 24 bits.
      if (dev != nullptr && dev->IsOnVirtualPort()) {
        SetSpinEditor(8, 0, kMax24);
      } else if (protocol == prModbusDown) {
        SetSpinEditor(6, 0, 655350);
      } else if (dev != nullptr && dev->Objectaddrlen == 2) {
        SetSpinEditor(5, 0, 65535);
      } else if (dev != nullptr && dev->Objectaddrlen == 1) {
        SetSpinEditor(3, 0, 255);
      } else {
        SetSpinEditor(8, 0, kMax24);
      }
      break;
    case kx_of61850:
      // The list is built just for the combo editor; objects with a plain editor skip it, as do
      // objects without a device.
      if (GetEditorType(Object, Field) == edComboEdit && dev != nullptr) {
        g.ClearComboItems();
        TFastStringList<T61850Obj*> refs;
        // Limits the offered references to those that fit this object's type.
        dev->Get61850Filter().ListObjectsOfKind(refs, type);
        int selected = -1;
        for (int i = 0; i < refs.Count(); ++i) {
          if (refs.Strings(i) == Object.Get61850Ref()) selected = i;
        }
        // A stored reference missing from the list is put in front of it, so opening the editor
        // does not lose it.
        if (selected < 0) {
          g.AddComboItem(Object.Get61850Ref(), 0);
          selected = 0;
        }
        // base is 0 when the stored reference was found and 1 when it was put in front. With three
        // references and a stored one not among them, the items get the codes 0 to 3 and item 0 is
        // highlighted; if it is the third of them, there are three items and item 2 is
        // highlighted.
        const int base = static_cast<int>(g.EditorProps().ComboItems.size());
        for (int i = 0; i < refs.Count(); ++i) g.AddComboItem(refs.Strings(i), base + i);
        g.SetComboItemIndex(base == 0 ? selected : 0);
      }
      break;
    case kx_ofObjAddrUp:
      if (GetCommonSettings().AddressView == 0) SetSpinEditor(8, 0, kMax24);
      break;
    case kx_oqjTolerantph:
    case kx_oqjChangecnt:
    case kx_oqjLockoutMult:
    case kx_oqjZerozone:
    case kx_oqjPulseCount:
      if (dynamic_cast<ObjektFilters*>(&Object) != nullptr) SetSpinEditor(3, 0, 255);
      break;
    case kx_oqjIntolerantph:
    case kx_oqjBaseper:
    case kx_oqjImpcnt:
    case kx_oqjAvgper:
    // The pulse length is held in 16 bits: the spin offers no more.
    case kx_oqjPulseLen:
      if (dynamic_cast<ObjektFilters*>(&Object) != nullptr) SetSpinEditor(5, 0, 65535);
      break;
    case kx_oqjMeasRange:
      g.ClearComboItems();
      if (dynamic_cast<ObjektFilters*>(&Object) != nullptr) {
        if (IsType(Object, Objekt::kTypeAI)) AddItems(g, {"\xB1 Range", "+ Range", "4..20mA"});
        if (IsType(Object, Objekt::kTypeAO)) AddItems(g, {"0..20mA", "4..20mA"});
        // The number of items depends on the type: three for AI, two for AO, none for others.
        // Checking against it keeps a sub-type of 2 valid for AI but without a highlight for AO.
        // The byte \xB1 is the plus-minus sign in Latin-1.
        const int count = static_cast<int>(g.EditorProps().ComboItems.size());
        g.SetComboItemIndex(Object.GetSubTypeDown() < count ? Object.GetSubTypeDown() : -1);
      }
      break;
    case kx_ofComment: g.SetEditMaxLength(100); break;
    case kx_ofDB1Fs: g.SetFloatSpinProps(0, 100, 2, 1, 0); break;
    case kx_ofDB2Fs: g.SetFloatSpinProps(0, 100, 2, 0.5, 0); break;
    case kx_ofRawMin:
    case kx_ofRawMax:
    case kx_ofScaleMin:
    case kx_ofScaleMax: g.SetFloatSpinProps(0, 0, 6, 1, 0); break;
    case kx_ofCritMinFsOnEvNr:
    case kx_ofCritMaxFsOffEvNr:
      if (protocol == prSpaBusDown) {
        SetSpinEditor(3, 0, 255);
      } else {
        // Both critical values show one decimal.
        g.SetFloatSpinProps(0, 100, 1, 0.5, 3);
      }
      break;
    case kx_ofChNr: SetSpinEditor(5, 0, 65535); break;
    case kx_offModule:
      g.ClearComboItems();
      g.AddComboItem("Main Mod. Al.", 2);
      g.AddComboItem("Exp. Mod. 1 Al.", 4);
      g.AddComboItem("Exp. Mod. 2 Al.", 6);
      // The item whose code is the stored module; module 1 (none chosen yet) highlights none.
      if (formula != nullptr) {
        const int module = formula->GetModule();
        g.SetComboItemIndex(module == 2 ? 0 : module == 4 ? 1 : module == 6 ? 2 : -1);
      }
      break;
    case kx_offLEDno: SetSpinEditor(2, 0, 32); break;
    case kx_offDOaddr:
    case kx_offDenyDO: SetSpinEditor(8, 0, kMax24); break;
    case kx_offExecutionCount:
      g.ClearComboItems();
      // The position is what gets stored, not the number in the caption: "5" stores 2 and
      // "Infinity" stores 3.
      AddItems(g, {"-", "1", "5", "Infinity"});
      break;
    case kx_offDelay:
      if (formula != nullptr && formula->IsDelayInMinutes()) {
        SetSpinEditor(4, 0, 255);
      } else {
        // Outside minutes the upper limit is 25.5, the same one StoreText checks when the cell is
        // left.
        g.SetFloatSpinProps(0, 25.5, 1, 1, 4);
      }
      break;
    case kx_offBlinkLED: noYes(formula != nullptr && formula->GetBlinkLED() ? 1 : 0); break;
    case kx_offEnableFirstControl:
      noYes(formula != nullptr && formula->GetEnableFirstControl() < 2
                ? formula->GetEnableFirstControl()
                : -1);
      break;
    default: break;
  }
}

// Resolves the sub-type in the same way as GridGetEditorType, so the settings belong to the editor
// that was announced for the cell.
void TDataToGridMainObj::GridGetEditorProp(int Col, int Row) {
  Objekt* object = GetRowObject(Row);
  if (object == nullptr) return;
  SetEditorProps(*object, MapSubTypeField(FieldOfColumn(Col), *object));
}

// ---------------------------------------------------------------------------------------------
// Drop-down choices

void TDataToGridMainObj::ApplyComboChange(Objekt& Object, TKXObjectFields Field, int ItemIndex,
                                          const std::string& Selection) {
  // Writes the choice into the object without marking anything as modified; GridComboChange does
  // that afterwards by comparing the cell's text. Most fields store the item's position, while the
  // type and the module store the item's code, which differs from it.
  const int protocol = Object.GetProtocol();
  auto* formula = dynamic_cast<ObjektFrm*>(&Object);
  switch (Field) {
    case kx_ofType: {
      const auto& items = FGrid->EditorProps().ComboItems;
      if (ItemIndex < 0 || ItemIndex >= static_cast<int>(items.size())) return;
      const int type = items[static_cast<size_t>(ItemIndex)].second;
      // The meaning of a sub-type depends on the type, so a new type starts again at 0. Choosing
      // the current type again keeps the sub-type.
      if (type != Object.GetType()) {
        Object.SetType(type);
        Object.SetSubTypeDown(0);
      }
      // This and the log settings below are applied even when the same type is chosen again: an AI
      // loses its analog group, and AI and CN objects are taken out of both logs.
      if (type == static_cast<int>(Objekt::kTypeAI)) Object.SetAnalogGroup(0);
      if (type == static_cast<int>(Objekt::kTypeAI) || type == static_cast<int>(Objekt::kTypeCN)) {
        Object.SetNoMainLog(1);
        Object.SetNoCsvLog(1);
      }
      break;
    }
    case kx_ofAnalogGroup: Object.SetAnalogGroup(ItemIndex); break;
    case kx_ofInvert: Object.SetInvert(ItemIndex); break;
    case kx_ofForbidCalling: Object.SetForbidCalling(ItemIndex); break;
    case kx_ofNoFlags: Object.SetNoFlags(ItemIndex); break;
    case kx_ofSubTypeUp:
      Object.SetSubType(ItemIndex);
      // A true result leads to a repaint of the whole grid, because the update works on the
      // configuration and not just on this row.
      if (TKXSetupData* config = GetConfiguration(); config && config->UpdateKXPDoubleInputs()) {
        FGrid->RepaintAll();
      }
      break;
    case kx_ofSubTypeDown:
      if (protocol == prEventGenerator && IsType(Object, Objekt::kTypeCN)) {
        Object.SetProfile(Selection);
      } else if (protocol == prSpaBusDown) {
        // The category is one letter, so the rest of the chosen text is dropped.
        Object.SetSpaCategory(Selection.substr(0, 1));
      } else if (Object.CanBeTemperatureSensor() && FGrid->EditorProps().ComboItems.size() == 2 &&
                 FGrid->EditorProps().ComboItems[1].second == 3) {
        // The temperature list stores its codes 0 and 3, not its positions. The "Normal" and
        // "Fallback" list also has two items, but its second code is 1, so it falls to the branch
        // below and stores 0 or 1.
        Object.SetSubTypeDown(ItemIndex == 1 ? 3 : 0);
      } else {
        Object.SetSubTypeDown(ItemIndex);
      }
      break;
    // The measuring range has no field of its own here: it shares the Down sub-type, which is also
    // where SetEditorProps reads it from.
    case kx_oqjMeasRange: Object.SetSubTypeDown(ItemIndex); break;
    case kx_ofNoCsvLog: Object.SetNoCsvLog(ItemIndex == 1 ? 1 : 0); break;
    case kx_ofNoMainLog: Object.SetNoMainLog(ItemIndex == 1 ? 1 : 0); break;
    case kx_offModule:
      if (formula != nullptr) {
        const auto& items = FGrid->EditorProps().ComboItems;
        // An index outside the list, such as -1 for no choice, leaves the module as it was.
        if (ItemIndex >= 0 && ItemIndex < static_cast<int>(items.size())) {
          formula->SetModule(items[static_cast<size_t>(ItemIndex)].second);
        }
      }
      break;
    case kx_offExecutionCount: if (formula) formula->SetExecutionCount(ItemIndex); break;
    case kx_offBlinkLED: if (formula) formula->SetBlinkLED(ItemIndex == 1); break;
    case kx_offEnableFirstControl: if (formula) formula->SetEnableFirstControl(ItemIndex); break;
    default: break;
  }
}

void TDataToGridMainObj::GridComboChange(int Col, int Row, int ItemIndex,
                                         const std::string& Selection) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  // The text is taken before the change so that the two can be compared: choosing the value
  // already shown neither marks the configuration as modified nor repaints the row.
  const std::string before = FGrid->CellText(Col, Row);
  ApplyComboChange(*object, MapSubTypeField(FieldOfColumn(Col), *object), ItemIndex, Selection);
  if (FGrid->CellText(Col, Row) != before) {
    MarkModified();
    FGrid->RepaintRow(Row);
  }
}

// ---------------------------------------------------------------------------------------------
// Typed and pasted text

// Typing stores only what leaving would accept, so neither a typed nor a pasted value ever
// wraps into the field; Escape gives the field back its value (the grid retypes the start text).
bool TDataToGridMainObj::StoreText(Objekt& Object, Port& Prt, Device& Dev,
                                   TKXObjectFields Field, std::string& Text, TTextMode Mode) {
  // The one place where typed, pasted and left text is checked and stored. False means refused.
  // Outside typing, some fields also rewrite Text to the form actually held, so the caller can
  // show it. Marking as modified is left to the callers.
  auto* filter = dynamic_cast<ObjektFilters*>(&Object);
  auto* formula = dynamic_cast<ObjektFrm*>(&Object);
  const bool typing = Mode == tmTyping;
  // Parsed once for all whole-number fields. Text that is no number counts as 0 here and then has
  // to pass the range of the field like any other value.
  const int64_t n = IntOf(Text);
  const int protocol = Prt.GetProtocol();
  // Refuses a value outside the range instead of bending it: with 0 to 255, typing 300 returns
  // false and Store is not called, so the field keeps its last accepted value.
  auto ranged = [&](int64_t Min, int64_t Max, auto&& Store) {
    if (n < Min || n > Max) return false;
    Store(n);
    return true;
  };
  switch (Field) {
    case kx_ofSubTypeDown:
      // Where the sub-type is chosen from a list, ApplyComboChange has already stored it, so the
      // text is accepted without being read.
      if (GetEditorType(Object, Field) != edSpinEdit) return true;
      return ranged(0, 255, [&](int64_t v) { Object.SetSubTypeDown(v); });
    case kx_ofFnCode: return ranged(0, 255, [&](int64_t v) { Object.SetFnCode(v); });
    case kx_ofInfonr: return ranged(0, 255, [&](int64_t v) { Object.SetInfonr(v); });
    // 256 is held as 0, as the device reads it.
    case kx_ofIndex: return ranged(1, 256, [&](int64_t v) { Object.SetIndexField(v & 0xFF); });
    case kx_ofObjAddrDown:
      return ranged(0, kMax24, [&](int64_t v) {
        if (v != Object.GetObjAddrDown()) Object.SetObjAddrDown(v);
        // The marks must be renewed before the color below is chosen from them. The whole column
        // is repainted because a changed address can set or clear the mark on other rows of the
        // device.
        Dev.MarkDuplicates();
        if (typing) {
          FGrid->SetEditorColor(Object.GetDuplicateMark() != 0 ? Qt::yellow : Qt::white);
        }
        FGrid->RepaintCol(ColumnOfField(kx_ofObjAddrDown));
      });
    case kx_of61850:
      // This text is a notice shown in the cell and not a reference, so it is never stored.
      // Outside typing it is replaced by the reference the object holds.
      if (Text == "No XML loaded!!") {
        if (!typing) Text = Object.Get61850Ref();
        return true;
      }
      Object.Set61850Ref(Text);
      Dev.MarkDuplicates();
      if (typing) FGrid->SetEditorColor(Object.GetDuplicateMark() != 0 ? Qt::yellow : Qt::white);
      FGrid->RepaintCol(ColumnOfField(kx_of61850));
      return true;
    case kx_ofObjAddrUp: {
      // How the text is read depends on the current address view. A negative result is refused, as
      // is one above 24 bits.
      const int64_t address = TextToAddress(Text, GetCommonSettings().AddressView);
      if (address < 0 || address > kMax24) return false;
      if (address != Object.GetAddressUp()) Object.SetAddressUp(static_cast<int32_t>(address));
      if (typing) {
        // Address 0 is never colored as a duplicate, so several objects may hold it without a
        // warning.
        const bool dup = address > 0 && Object.HasDuplicateAddressUp();
        FGrid->SetEditorColor(dup ? Qt::yellow : Qt::white);
      }
      RefreshFieldColumn(ColumnOfField(kx_ofObjAddrUp));
      return true;
    }
    case kx_ofComment: Object.SetComment(Text); return true;
    case kx_ofDB1Fs:
    case kx_ofDB2Fs:
    case kx_ofRawMin:
    case kx_ofRawMax:
    case kx_ofScaleMin:
    case kx_ofScaleMax: StoreNumber(Object, Field, FloatOf(Text)); return true;
    case kx_ofForbPorts:
      // Generation 5 takes the ports as a row of 0 and 1 and refuses anything else. For other
      // generations the object reads the text itself, and outside typing its own form of it is
      // handed back.
      if (Object.GetModelGeneration() == 5) {
        if (!IsFlagBits(Text)) return false;
        Object.SetForbPortsBits(Text);
        return true;
      }
      Object.SetForbPortsText(Text);
      if (!typing) Text = Object.GetForbPortsText();
      return true;
    case kx_ofCritMinFsOnEvNr:
    case kx_ofCritMaxFsOffEvNr: {
      // Nothing is stored while typing; the value is taken over when the cell is left or pasted
      // into.
      if (typing) return true;
      // A DI on prSpaBusDown holds event numbers here, stored as whole raw values: 12.9 becomes
      // 12. Other objects hold a decimal, which goes through the rounding of the field.
      const bool eventNumber = protocol == prSpaBusDown && IsType(Object, Objekt::kTypeDI);
      const double value = FloatOf(Text);
      if (!eventNumber) {
        StoreNumber(Object, Field, value);
      } else if (Field == kx_ofCritMinFsOnEvNr) {
        Object.SetCritMinFsOnEvNrRaw(WholeOf(value));
      } else {
        Object.SetCritMaxFsOffEvNrRaw(WholeOf(value));
      }
      return true;
    }
    case kx_ofChNr:
      // Unlike the ranged fields, this one bends the number into its limits and accepts it: 70000
      // is stored as 65535, and on leaving the text is rewritten to match.
      Object.SetChNr(std::clamp<int64_t>(n, 0, 65535));
      if (!typing) Text = std::to_string(Object.GetChNr());
      return true;
    default: break;
  }
  // These fields exist just in ObjektFilters. For any other object they drop through to the end,
  // where the text is accepted and nothing is stored.
  if (filter != nullptr) {
    FilterDIClass& di = filter->DIFilter();
    switch (Field) {
      case kx_oqjTolerantph: return ranged(0, 255, [&](int64_t v) { di.SetTolerantPh(v); });
      case kx_oqjChangecnt: return ranged(0, 255, [&](int64_t v) { di.SetChangeCnt(v); });
      case kx_oqjLockoutMult: return ranged(0, 255, [&](int64_t v) { di.SetLockoutMult(v); });
      case kx_oqjIntolerantph: return ranged(0, 65535, [&](int64_t v) { di.SetIntolerantPh(v); });
      case kx_oqjBaseper: return ranged(0, 65535, [&](int64_t v) { di.SetBasePer(v); });
      case kx_oqjImpcnt:
        // While typing, the left side is already true, so the store is skipped and the number is
        // taken over on leaving or pasting. The cases without this test store at each keystroke.
        return typing || ranged(0, 65535, [&](int64_t v) { di.SetImpCnt(v); });
      case kx_oqjAvgper:
        return typing || ranged(0, 65535, [&](int64_t v) { filter->AIFilter().SetAvgPer(v); });
      case kx_oqjZerozone:
        return typing || ranged(0, 255, [&](int64_t v) { filter->AIFilter().SetZeroZone(v); });
      case kx_oqjPulseLen:
        return ranged(0, 65535, [&](int64_t v) { filter->DOFilter().SetPulseLen(v); });
      case kx_oqjPulseCount:
        ranged(0, 65535, [&](int64_t v) { filter->DOFilter().SetPulseCount(v); });
        return true;
      default: break;
    }
  }
  if (formula != nullptr) {
    switch (Field) {
      case kx_offFormula:
        if (!typing) return true;
        formula->SetFormula(Text);
        if (TKXSetupData* config = GetConfiguration()) {
          // The formula is stored before it is compiled, so one with an error stays in the object
          // and its cell turns pale red until it compiles.
          const bool ok = config->CompileFormulaAndReport(*formula);
          FGrid->SetEditorColor(ok ? QColor(Qt::white) : QColor(255, 170, 170));
        }
        return true;
      case kx_offDOaddr:
        return ranged(0, kMax24, [&](int64_t v) {
          formula->SetDOaddr(v);
          if (typing) {
            // Yellow warns of a formula that has an execution count but no DO address to act on.
            const bool warn = v == 0 && formula->GetExecutionCount() != 0;
            FGrid->SetEditorColor(warn ? Qt::yellow : Qt::white);
          }
          // A paste can arrive with no cell being edited; EditRow is then negative and the current
          // row is repainted instead.
          FGrid->RepaintRow(FGrid->EditRow() >= 0 ? FGrid->EditRow() : FGrid->CurrentRow());
        });
      case kx_offLEDno:
        return typing || ranged(0, 32, [&](int64_t v) { formula->SetLEDno(v); });
      case kx_offDenyDO:
        return typing || ranged(0, kMax24, [&](int64_t v) { formula->SetDenyDO(v); });
      case kx_offDelay: {
        if (typing) return true;
        if (formula->IsDelayInMinutes()) {
          return ranged(0, 255, [&](int64_t v) { formula->SetDelay(v); });
        }
        const double value = FloatOf(Text);
        // The decimal delay is refused outside 0 to 25.5, both ends included: 25.5 is stored, 30
        // keeps the user in the cell. Checking first keeps the setter from getting a value it
        // cannot hold.
        if (!InRange(value, 0, 25.5)) return false;
        formula->SetDelaySeconds(value);
        return true;
      }
      default: break;
    }
  }
  (void)Dev;
  // Fields without a branch above are accepted and left as they are, so the cell can be left.
  return true;
}

void TDataToGridMainObj::GridEditChange(int Col, int Row, const std::string& Text) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  const std::string before = FGrid->CellText(Col, Row);
  std::string text = Text;
  // The result is ignored on purpose: text refused halfway through typing is just not stored, and
  // GridCellValidate judges it when the cell is left.
  StoreText(*object, *prt, *dev, FieldOfColumn(Col), text, tmTyping);
  if (FGrid->CellText(Col, Row) != before) MarkModified();
}

// Stores under the same checks as leaving a cell. The text is copied because StoreText may rewrite
// it; the rewritten form is dropped here, as no editor is waiting for it.
void TDataToGridMainObj::GridPasteCell(int Col, int Row, const std::string& Text) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  const std::string before = FGrid->CellText(Col, Row);
  std::string text = Text;
  // A refused cell is skipped, the rest of the paste goes on.
  if (!StoreText(*object, *prt, *dev, FieldOfColumn(Col), text, tmPaste)) return;
  if (FGrid->CellText(Col, Row) != before) MarkModified();
}

// Text is passed on by reference, so the form rewritten by StoreText reaches the editor. For a row
// without an object, Valid keeps the value the caller gave it.
void TDataToGridMainObj::GridCellValidate(int Col, int Row, std::string& Text, bool& Valid) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  const TKXObjectFields field = FieldOfColumn(Col);
  const std::string before = FGrid->CellText(Col, Row);
  Valid = StoreText(*object, *prt, *dev, field, Text, tmLeaving);
  // For fields stored at each keystroke the text is often the same by now, and GridEditChange has
  // already marked the change. This catches the fields that are stored on leaving.
  if (Valid && FGrid->CellText(Col, Row) != before) MarkModified();
}

// ---------------------------------------------------------------------------------------------
// Spin clicks

void TDataToGridMainObj::GridSpinClick(int Col, int Row, int Value, bool) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  auto* filter = dynamic_cast<ObjektFilters*>(object);
  auto* formula = dynamic_cast<ObjektFrm*>(object);
  const TKXObjectFields field = MapSubTypeField(FieldOfColumn(Col), *object);
  // The limits from SetSpinEditor keep the value in range, so the cast loses nothing, except for
  // the index, where 256 turns into 0 as intended.
  const uint8_t byte = static_cast<uint8_t>(Value);
  const uint16_t word = static_cast<uint16_t>(Value);
  switch (field) {
    case kx_ofSubTypeDown: object->SetSubTypeDown(byte); break;
    case kx_ofFnCode: object->SetFnCode(byte); break;
    case kx_ofInfonr: object->SetInfonr(byte); break;
    case kx_ofIndex: object->SetIndexField(byte); break;
    case kx_ofCritMinFsOnEvNr: object->SetCritMinFsOnEvNrRaw(byte); break;
    case kx_ofCritMaxFsOffEvNr: object->SetCritMaxFsOffEvNrRaw(byte); break;
    case kx_ofChNr:
      object->SetChNr(word);
      // A number with more digits may no longer fit, so the column is sized again at once.
      FGrid->AutoSizeColumn(Col, 10);
      break;
    case kx_ofObjAddrDown:
      object->SetObjAddrDown(static_cast<uint32_t>(Value));
      // A stepped address can start or end a clash with another object of the device, so the marks
      // are renewed as they are after typing.
      dev->MarkDuplicates();
      break;
    case kx_ofObjAddrUp: object->SetAddressUp(Value); break;
    default:
      // Fields not handled above belong to a filter or a formula object. The inner default cases
      // return, so a click on a field that stored nothing does not reach MarkModified.
      if (filter != nullptr) {
        switch (field) {
          case kx_oqjTolerantph: filter->DIFilter().SetTolerantPh(byte); break;
          case kx_oqjChangecnt: filter->DIFilter().SetChangeCnt(byte); break;
          case kx_oqjLockoutMult: filter->DIFilter().SetLockoutMult(byte); break;
          case kx_oqjZerozone: filter->AIFilter().SetZeroZone(byte); break;
          case kx_oqjIntolerantph: filter->DIFilter().SetIntolerantPh(word); break;
          case kx_oqjBaseper: filter->DIFilter().SetBasePer(word); break;
          case kx_oqjImpcnt: filter->DIFilter().SetImpCnt(word); break;
          case kx_oqjPulseLen: filter->DOFilter().SetPulseLen(word); break;
          case kx_oqjPulseCount: filter->DOFilter().SetPulseCount(word); break;
          case kx_oqjAvgper: filter->AIFilter().SetAvgPer(word); break;
          default: return;
        }
      } else if (formula != nullptr) {
        switch (field) {
          case kx_offModule: formula->SetModule(Value); break;
          case kx_offLEDno: formula->SetLEDno(Value); break;
          // Serves the spin editor for whole minutes. Delays with a fraction come through
          // GridFloatSpinClick.
          case kx_offDelay: formula->SetDelay(byte); break;
          case kx_offDOaddr: formula->SetDOaddr(static_cast<uint32_t>(Value)); break;
          case kx_offDenyDO: formula->SetDenyDO(Value); break;
          default: return;
        }
      } else {
        return;
      }
  }
  MarkModified();
}

void TDataToGridMainObj::GridFloatSpinClick(int Col, int Row, double Value, bool) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  // StoreNumber refuses fields that are not decimal and objects that do not hold the field; in
  // both cases nothing counts as modified.
  if (!StoreNumber(*object, FieldOfColumn(Col), Value)) return;
  MarkModified();
}

// ---------------------------------------------------------------------------------------------
// Clicks

void TDataToGridMainObj::ClickCell(int Row, int Col) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  // The clicked cell is noted before any of the checks below, so it is also known after a click on
  // a read-only cell or one made with Ctrl.
  TClickedCell& cell = GetClickedCell();
  cell.Clear();
  cell.Prt = prt;
  cell.Dev = dev;
  cell.Obj = object;
  cell.Row = Row;
  cell.Col = Col;
  GetCommonSettings().ClickedField = FieldOfColumn(Col);
  // With Ctrl alone the click belongs to the fill-down in GridCellChanging, so no dialog may open.
  if (TDataToGridCommonSettings::IsCtrlOnly() || IsCellReadOnly(Col, Row)) return;
  TKXSetupData* config = GetConfiguration();
  if (config == nullptr) return;
  const TKXObjectFields field = MapSubTypeField(FieldOfColumn(Col), *object);
  if (field == kx_ofSubTypeUp && config->GetProductType() == 0) {
    if (GridDialogEntries().EditSubTypeUp(*object)) {
      MarkModified();
      FGrid->RepaintCell(Col, Row);
      // The new sub-type text may be longer or shorter, so the column is sized again after the
      // repaint.
      FGrid->AutoSizeColumn(Col);
    }
  } else if (field == kx_ofSubTypeDown &&
             !(prt->GetProtocol() == prEventGenerator && IsType(*object, Objekt::kTypeCN))) {
    // Reached for Down sub-types, except for CN objects of the event generator, whose profile is
    // edited in the cell itself.
    if (GridDialogEntries().EditSubTypeDown(*object, *config)) {
      MarkModified();
      FGrid->RepaintCell(Col, Row);
    }
  }
}

void TDataToGridMainObj::GridDblClickCell(int Row, int Col) {
  TKXSetupData* config = GetConfiguration();
  if (config == nullptr) return;
  // Cleared first, so that IsEdited at the end reports what changed during this double click and
  // not something earlier.
  config->ClearEditChanged();
  Objekt* object = GetRowObject(Row);
  if (object != nullptr && FieldOfColumn(Col) == kx_ofForbPorts) {
    // The dialog works directly on the object's port settings and returns true when they are to
    // count as changed.
    if (GridDialogEntries().EditForbiddenPorts(object->EditForbPorts(),
                                               object->GetModelGeneration())) {
      MarkModified();
    }
  }
  if (config->IsEdited()) FGrid->RepaintRow(Row);
}

// ---------------------------------------------------------------------------------------------
// Fill-down

std::string TDataToGridMainObj::IncrementTrailingNumber(const std::string& Text) {
  // The qualifier is needed: without it the name would find this member again and call itself
  // without end.
  return qor::IncrementTrailingNumber(Text);
}

// Copies just the fields that the object itself holds and returns false for others. This and the
// next two methods each serve a different holder, so the fill-down can try them in turn and at
// most one of them copies.
bool TDataToGridMainObj::CopyField(Objekt& Source, Objekt& Target, TKXObjectFields Field) {
  return ObjectField(Field).Holder == TObjectFieldHolder::Object &&
         CopyObjectField(Source, Target, Field);
}

bool TDataToGridMainObj::CopyFormulaField(Objekt& Source, Objekt& Target, TKXObjectFields Field) {
  return ObjectField(Field).Holder == TObjectFieldHolder::Formula &&
         CopyObjectField(Source, Target, Field);
}

bool TDataToGridMainObj::CopyQJFilterField(Objekt& Source, Objekt& Target,
                                           TKXObjectFields Field) {
  return ObjectField(Field).Holder == TObjectFieldHolder::Filter &&
         CopyObjectField(Source, Target, Field);
}

void TDataToGridMainObj::GridCellChanging(int OldRow, int, int NewRow, int NewCol, bool& Allow) {
  // Runs before the cursor moves to a cell. It keeps the cursor off read-only cells, sets the fill
  // anchor on Shift and copies a value into the new cell on Ctrl. On a row without an object it
  // leaves Allow as it came.
  Objekt* object = GetRowObject(NewRow);
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (object == nullptr || !GetRowObjectPortDevice(NewRow, object, dev, prt)) return;
  TKXSetupData* config = GetConfiguration();
  const int position = object->Index;
  // For the first object this is the object itself, so the branches below check the position
  // before they use it.
  Objekt* previous = dev->GetObject(position > 0 ? position - 1 : 0);
  Objekt* source = nullptr;
  // Cleared here so that IsEdited further down reports the changes made by this move alone.
  if (config != nullptr) config->ClearEditChanged();
  const bool aboveEditable = !IsCellReadOnly(NewCol, NewRow - 1);
  const TKXObjectFields field = FieldOfColumn(NewCol);
  // The anchor is trusted only while its row still shows it.
  if (FFillObject != nullptr && GetRowObject(FFillRow) != FFillObject) ForgetFillAnchor();

  if (IsCellReadOnly(NewCol, NewRow)) {
    Allow = false;
  } else {
    if (TDataToGridCommonSettings::IsShiftOnly() && position > 0) {
      // Shift alone makes this cell the anchor: later Ctrl moves in the same column copy from it
      // instead of from the object before. The first object of a device cannot become one.
      FFillObject = object;
      FFillCol = NewCol;
      FFillRow = NewRow;
    }
    if (TDataToGridCommonSettings::IsCtrlOnly()) {
      // An anchor counts in its own column; in other columns the fill falls back to the object
      // before.
      const bool anchorHere = FFillObject != nullptr && NewCol == FFillCol;
      // Addresses ignore the anchor and the type and always follow the object just before. For the
      // first object of a device that is the last object of the device before it; the very first
      // device has none, so nothing is copied.
      if (field == kx_ofObjAddrDown || field == kx_ofObjAddrUp) {
        if (position > 0) {
          source = previous;
        } else if (dev->Index > 0) {
          Device* before = GetDevice(dev->Index - 1);
          if (before != nullptr && before->GetObjectCount() > 0) {
            source = before->GetObject(before->GetObjectCount() - 1);
          }
        }
      } else if (position > 0 && !(dev->HasStatusObject() && position == 1)) {
        // The type column needs no matching types, as the type is the value being copied. This
        // branch leaves out the first object and, on a device with a status object, the one at
        // position 1.
        if (field == kx_ofType) {
          source = anchorHere ? FFillObject : previous;
        } else if (anchorHere && FFillObject->GetType() == object->GetType()) {
          // Other fields are copied between objects of one type. With a DI as the anchor, a Ctrl
          // move to an AI skips it and takes the object before, if that is an AI too and its cell
          // can be edited; the sub-type fields do without that last condition.
          source = FFillObject;
        } else if (previous->GetType() == object->GetType() &&
                   (field == kx_ofSubTypeUp || field == kx_ofSubTypeDown || aboveEditable)) {
          source = previous;
        }
      }
      if (source != nullptr && source != object) {
        // The chain stops at the first method that copies. When none of them holds the field,
        // nothing is repainted or marked.
        const bool copied = CopyField(*source, *object, field) ||
                            CopyFormulaField(*source, *object, field) ||
                            CopyQJFilterField(*source, *object, field);
        if (copied) {
          if (field == kx_ofObjAddrDown || field == kx_ofObjAddrUp) {
            // The marks come first, because the refreshed column shows them.
            dev->MarkDuplicates();
            RefreshFieldColumn(NewCol);
          }
          // The grid's measures of this row's texts no longer hold, comments included.
          FGrid->RepaintRow(NewRow);
          MarkModified();
        }
      }
    }
  }
  if (field != kx_ofComment && config != nullptr && config->IsEdited()) {
    FGrid->RepaintCol(NewCol);
    FGrid->RepaintRow(NewRow);
  }
  if (source != nullptr && field == kx_ofSubTypeUp &&
      dynamic_cast<ObjektFilters*>(object) != nullptr && config != nullptr &&
      config->UpdateKXPDoubleInputs()) {
    // Filling an Up sub-type can change double inputs elsewhere in the configuration, so the whole
    // grid is repainted, just as after choosing one from the list.
    FGrid->RepaintAll();
  }
  // Both rows are drawn again when the row changes, even if the move itself was refused above.
  if (OldRow != NewRow) {
    FGrid->RedrawRow(OldRow);
    FGrid->RedrawRow(NewRow);
  }
}

}  // namespace qor
