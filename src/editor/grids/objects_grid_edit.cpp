// The object binder's editing: which cells edit, their in-place editors, how typed, pasted and
// chosen values are checked and stored, spin clicks, clicks, and the Ctrl fill-down. Editors,
// ranges and lists come from the object field table; the cases below are the fields whose
// editing does more than store a value.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>

#include "editor/grids/grid_binder.h"
#include "formats/float_text.h"
#include "foundation/display_values.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/iec61850_list.h"
#include "model/object_fields.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Carries an edit in the object grid from opening a cell to storing its value. The grid asks
// whether a cell edits, which editor it gets and how that editor is filled; the answers come from
// special cases first and from the field table otherwise. Typed, pasted and validated text meets
// in StoreText, while list choices go through ApplyComboChange, which reads back the items that
// were put into the editor. Text and list handlers compare the cell's text before and after to
// decide whether the setup counts as modified. Moving to a cell with Ctrl held copies a value from
// the Shift anchor or a neighbouring object.
bool IsType(const Objekt& Object, TObjectKind Kind) {
  return Object.GetType() == static_cast<uint8_t>(Kind);
}

// Strips spaces and tabs only. The result is a view into the caller's characters, so it must not
// outlive them.
std::string_view TrimText(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

// Text that is not a number reads as 0.
int64_t IntOf(std::string_view Text) {
  Text = TrimText(Text);
  // std::from_chars does not accept a leading plus sign, so it is removed first: " +12 " reads as
  // 12.
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // The whole text has to be used up, so "12a" and "12.5" give 0 and not 12. A number too large
  // for 64 bits also gives 0.
  if (error != std::errc() || end != Text.data() + Text.size()) return 0;
  return value;
}

// Reads the text with the decimal separator the grids use; text that does not parse counts as 0.
double FloatOf(std::string_view Text) {
  return CSVParseFloat(Text, TDataToGridMain::DecimalSeparator()).value_or(0.0);
}

// The whole part of a typed number, kept inside the 64-bit range.
int64_t WholeOf(double Value) {
  // Converting a double that does not fit into int64_t is undefined, so the value is clamped
  // first; 9.0e18 lies just below the type's limit of about 9.22e18. 12.9 gives 12, and 1e30 gives
  // 9.0e18.
  return static_cast<int64_t>(std::clamp(std::trunc(Value), -9.0e18, 9.0e18));
}

// Both ends belong to the range.
bool InRange(double Value, double Min, double Max) {
  return Value >= Min && Value <= Max;
}

// Accepts at most ten characters, each 0 or 1. Empty text passes too, "0101" passes and "012" does
// not.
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
  // The false result lets the caller skip marking the setup as modified when nothing was stored.
  if (!decimal || !HoldsField(Object, field)) return false;
  field.Set(Object, Value, field.EditRounding);
  return true;
}

// Items whose codes are their positions.
void AddItems(TQorGrid& Grid, std::span<const std::string_view> Items) {
  int code = 0;
  for (std::string_view item : Items) Grid.AddComboItem(std::string(item), code++);
}
// Lets a braced list be passed directly. The span points into the list's own array, which lives
// until the call ends, long enough because each item is copied into a string.
void AddItems(TQorGrid& Grid, std::initializer_list<std::string_view> Items) {
  AddItems(Grid, std::span<const std::string_view>(Items.begin(), Items.size()));
}

// Text leaves the switch and ends at edNormal, as would a value that has no case here.
TEditorType GridEditor(TObjectEditor Editor) {
  switch (Editor) {
    case TObjectEditor::None:
      return edNone;
    case TObjectEditor::Spin:
      return edSpinEdit;
    case TObjectEditor::Decimal:
      return edFloatSpinEdit;
    case TObjectEditor::ComboEdit:
      return edComboEdit;
    case TObjectEditor::ComboList:
      return edComboList;
    case TObjectEditor::Text:
      break;
  }
  return edNormal;
}

// Protocols whose downward subtypes are chosen from a list or in the sub-type dialog.
bool IsIecLike(int Protocol) {
  return Protocol == prIec60870Up || Protocol == prIec60870Down || Protocol == prModbusDown ||
         Protocol == prIec61850Down;
}

// prModbusDown counts both here and in IsIecLike, so the order of the tests that use the two
// matters: a DI on it gets the Normal/Fallback list, an AI the list of number formats.
bool IsModbus(int Protocol) {
  return Protocol == prModbusUp || Protocol == prModbusDown;
}

// A downward subtype typed or spun as a number is one byte.
constexpr int64_t kByteMax = 255;

}  // namespace

// Resolves the combined subtype column to the field the object really uses: DI, AI and CN objects
// use the upward subtype, other types the downward one. Other fields pass through unchanged, so
// calling this on a field that is already resolved does no harm.
TKXObjectFields TDataToGridMainObj::MapSubTypeField(TKXObjectFields Field, const Objekt& Object) {
  if (Field != kx_ofSubType) return Field;
  const bool up = IsType(Object, Objekt::kTypeDI) || IsType(Object, Objekt::kTypeAI) ||
                  IsType(Object, Objekt::kTypeCN);
  return up ? kx_ofSubTypeUp : kx_ofSubTypeDown;
}

// ---------------------------------------------------------------------------------------------
// Editors

void TDataToGridMainObj::GridCanEditCell(int Row, int Col, bool& CanEdit) {
  // Editing is refused until the last line grants it, so each early return leaves the cell closed.
  CanEdit = false;
  if (Row == 0 || Col == 0) return;
  // Ctrl or Shift alone drive the fill-down; a paste holds Ctrl for itself.
  if (!FGrid->IsPasting() &&
      (TDataToGridCommonSettings::IsCtrlOnly() || TDataToGridCommonSettings::IsShiftOnly())) {
    return;
  }
  if (IsCellReadOnly(Col, Row) || GetCommonSettings().ReadOnly) return;
  Objekt* object = GetRowObject(Row);
  // This asks the same method that later picks the editor, so a cell whose editor would be edNone
  // is not opened at all.
  CanEdit = GetEditorType(*object, MapSubTypeField(FieldOfColumn(Col), *object)) != edNone;
}

// Only address fields depend on the view setting. In a view other than 0 they appear as text, so
// the number editors and their ranges do not apply.
bool TDataToGridMainObj::ShowsAddressAsNumber(const TObjectField& Field) const {
  return Field.Kind != TObjectFieldKind::Address || GetCommonSettings().AddressView == 0;
}

TEditorType TDataToGridMainObj::GetEditorType(Objekt& Object, TKXObjectFields Field) {
  const TObjectField& field = ObjectField(Field);
  // A field the object does not hold edits as text, which is never stored.
  if (!HoldsField(Object, field) || !ShowsAddressAsNumber(field)) return edNormal;
  const int protocol = Object.GetProtocol();
  switch (Field) {
    case kx_ofSubTypeDown: {
      // This subtype is a profile name, which can be picked from the list or typed.
      if (protocol == prEventGenerator && IsType(Object, Objekt::kTypeCN)) return edComboEdit;
      // The answer for combinations that no test below claims: a list where the object can be a
      // temperature sensor, otherwise no editor. The branches here must stay in step with the
      // kx_ofSubTypeDown case of SetEditorProps, or an editor opens with the wrong contents.
      TEditorType type = Object.CanBeTemperatureSensor() ? edComboList : edNone;
      const bool iecLike = IsIecLike(protocol);
      if (protocol == prSpaBusDown) return edComboList;
      if (IsType(Object, Objekt::kTypeDO) || IsType(Object, Objekt::kTypeAO)) {
        return iecLike ? type : edSpinEdit;
      }
      // From here on only IEC-like protocols and prModbusUp remain; a protocol outside them edits
      // the subtype as a plain byte.
      if (!(iecLike || protocol == prModbusUp)) return edSpinEdit;
      if (IsType(Object, Objekt::kTypeDI) && iecLike) return edComboList;
      if (IsType(Object, Objekt::kTypeAI) && IsModbus(protocol)) return edComboList;
      if (IsType(Object, Objekt::kTypeCN) && IsModbus(protocol)) return edSpinEdit;
      // Reached, for example, by a DI on prModbusUp or an AI on prIec60870Down.
      return type;
    }
    case kx_of61850: {
      // The status object's reference, and free references, are typed.
      auto* dev = dynamic_cast<Device*>(Object.GetDevice());
      // The status object is recognised by its place as the device's first object.
      if (dev != nullptr && dev->GetObjectCount() > 0 && dev->GetObject(0) == &Object) {
        return edNormal;
      }
      if ((dev != nullptr && dev->IsOnVirtualPort()) || protocol == prEn62056Down) {
        return edNormal;
      }
      break;
    }
    default:
      break;
  }
  return GridEditor(ObjectFieldEdit(Object, field).Editor);
}

void TDataToGridMainObj::GridGetEditorType(int Col, int Row, TEditorType& Type) {
  Objekt* object = GetRowObject(Row);
  if (object == nullptr) {
    // A row without an object gets no editor.
    Type = edNone;
    return;
  }
  Type = GetEditorType(*object, MapSubTypeField(FieldOfColumn(Col), *object));
}

void TDataToGridMainObj::SetSpinEditor(int Digits, int Min, int Max) {
  // The grid takes the limits first and the digits last, the reverse of this method's own order.
  FGrid->SetSpinProps(Min, Max, Digits);
}

void TDataToGridMainObj::SetTypeComboItems(const std::vector<int>& Types) {
  const TObjectField& field = ObjectField(kx_ofType);
  FGrid->ClearComboItems();
  for (int type : Types) {
    // Each item carries the type code itself, because the list may hold only some types in any
    // order and ApplyComboChange reads the code back from the item. A type that the field table
    // does not know is shown as its number.
    const int at = ChoiceIndexOf(field, type);
    FGrid->AddComboItem(
        at >= 0 ? std::string(field.Choices[static_cast<size_t>(at)].Name) : std::to_string(type),
        type);
  }
}

void TDataToGridMainObj::SetEditorProps(Objekt& Object, TKXObjectFields Field) {
  const TObjectField& field = ObjectField(Field);
  // The editor of a field that the object does not hold is left as the grid made it.
  if (!HoldsField(Object, field)) return;
  TQorGrid& g = *FGrid;
  auto* dev = dynamic_cast<Device*>(Object.GetDevice());
  const int protocol = Object.GetProtocol();
  switch (Field) {
    case kx_ofSubTypeUp:
      g.ClearComboItems();
      if (IsType(Object, Objekt::kTypeDI)) AddItems(g, DISubTypeNames);
      if (IsType(Object, Objekt::kTypeAI)) AddItems(g, AISubTypeNames);
      if (IsType(Object, Objekt::kTypeAO)) AddItems(g, AOSubTypeNames);
      // The names sit in code order, so the subtype doubles as the position to select.
      g.SetComboItemIndex(Object.GetSubType());
      return;
    case kx_ofSubTypeDown: {
      g.ClearComboItems();
      if (protocol == prEventGenerator && IsType(Object, Objekt::kTypeCN)) {
        AddItems(g, {"seconds-since-day-begin", "seconds-since-day-begin-utc"});
        const std::string& current = Object.GetProfile();
        // A profile other than the two standard ones is added as a third item, so the list still
        // offers the current value.
        if (current != "seconds-since-day-begin" && current != "seconds-since-day-begin-utc") {
          g.AddComboItem(current, 2);
        }
        return;
      }
      // Fills a two-item list with the codes 0 and 3, by which ApplyComboChange later recognises
      // it. It is only a starting point: the SPA-Bus, DI and Modbus AI branches below clear it
      // again and put in their own items.
      if (Object.CanBeTemperatureSensor()) {
        g.AddComboItem("default", 0);
        g.AddComboItem("temperature sensor", 3);
        g.SetComboItemIndex(Object.GetSubTypeDown() > 0 ? 1 : 0);
      }
      const bool iecLike = IsIecLike(protocol);
      if (protocol == prSpaBusDown) {
        g.ClearComboItems();
        AddItems(g, {"I", "O", "S", "V", "M", "F", "T", "D", "C", "B", "A"});
        const std::string letter = Object.GetSpaCategory();
        // These letters must stand in the same order as the items above, since the position found
        // here is the one selected: "V" selects item 3. An empty or unknown category selects
        // nothing.
        const std::string_view letters = "IOSVMFTDCBA";
        const size_t at = letter.empty() ? std::string::npos : letters.find(letter[0]);
        g.SetComboItemIndex(at == std::string::npos ? -1 : static_cast<int>(at));
      } else if (IsType(Object, Objekt::kTypeDO) || IsType(Object, Objekt::kTypeAO)) {
        // IEC-like outputs get no spin range; they keep the sensor list from above if there is
        // one.
        if (!iecLike) SetSpinEditor(3, 0, kByteMax);
      } else if (!(iecLike || protocol == prModbusUp)) {
        SetSpinEditor(3, 0, kByteMax);
      } else if (IsType(Object, Objekt::kTypeDI) && iecLike) {
        g.ClearComboItems();
        AddItems(g, {"Normal", "Fallback"});
        // The list has only the codes 0 and 1, so a higher subtype leaves it without a selection.
        g.SetComboItemIndex(Object.GetSubTypeDown() < 2 ? Object.GetSubTypeDown() : -1);
      } else if (IsType(Object, Objekt::kTypeAI) && IsModbus(protocol)) {
        g.ClearComboItems();
        // Cuts the comma-separated names into items numbered from 0. After the loop code equals
        // the number of items: "a,b" gives items 0 and 1 and ends with code 2, so a subtype of 2
        // or more selects nothing.
        std::string_view list = AnalogFormatList;
        int code = 0;
        while (!list.empty()) {
          const size_t comma = list.find(',');
          g.AddComboItem(std::string(list.substr(0, comma)), code++);
          list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
        g.SetComboItemIndex(Object.GetSubTypeDown() < code ? Object.GetSubTypeDown() : -1);
      } else if (IsType(Object, Objekt::kTypeCN) && IsModbus(protocol)) {
        SetSpinEditor(3, 0, kByteMax);
      }
      return;
    }
    case kx_ofObjAddrDown: {
      // The address a device's protocol or address length can hold; the virtual port's are
      // three bytes.
      if (dev != nullptr && dev->IsOnVirtualPort()) break;
      // Tested before the address length, so a Modbus device gets this range whatever its
      // Objectaddrlen is.
      if (protocol == prModbusDown) {
        SetSpinEditor(6, 0, 655350);
        return;
      }
      // Two bytes hold addresses up to 65535 and one byte up to 255. Other lengths leave the
      // switch and take the range of the field table.
      if (dev != nullptr && dev->Objectaddrlen == 2) {
        SetSpinEditor(5, 0, 65535);
        return;
      }
      if (dev != nullptr && dev->Objectaddrlen == 1) {
        SetSpinEditor(3, 0, 255);
        return;
      }
      break;
    }
    case kx_of61850:
      // The references of the device's 61850 data of the object's kind, the object's first when
      // it is not among them.
      if (GetEditorType(Object, Field) == edComboEdit && dev != nullptr) {
        g.ClearComboItems();
        TFastStringList<T61850Obj*> refs;
        dev->Get61850Filter().ListObjectsOfKind(refs, Object.GetType());
        int selected = -1;
        // Without a break the last of several equal references is the one selected.
        for (int i = 0; i < refs.Count(); ++i) {
          if (refs.Strings(i) == Object.Get61850Ref()) selected = i;
        }
        if (selected < 0) {
          g.AddComboItem(Object.Get61850Ref(), 0);
          selected = 0;
        }
        // The count is 0 when the object's reference was found and 1 when it was added in front.
        // With the references A, B, C, an object holding B gets A, B, C with position 1 selected;
        // one holding X gets X, A, B, C with position 0 selected.
        const int base = static_cast<int>(g.EditorProps().ComboItems.size());
        for (int i = 0; i < refs.Count(); ++i) g.AddComboItem(refs.Strings(i), base + i);
        g.SetComboItemIndex(base == 0 ? selected : 0);
      }
      return;
    case kx_oqjMeasRange:
      // The ranges of a QJ filter object's type.
      g.ClearComboItems();
      // An object that is not a filter is left with the empty list.
      if (dynamic_cast<ObjektFilters*>(&Object) != nullptr) {
        if (IsType(Object, Objekt::kTypeAI)) AddItems(g, AIRangeNames);
        if (IsType(Object, Objekt::kTypeAO)) AddItems(g, AORangeNames);
        // The selection is checked against the items really added, which differ by type and may be
        // none.
        const int count = static_cast<int>(g.EditorProps().ComboItems.size());
        g.SetComboItemIndex(Object.GetSubTypeDown() < count ? Object.GetSubTypeDown() : -1);
      }
      return;
    default:
      break;
  }
  // Addresses shown as text keep the plain editor, so no spin limits are set for them.
  if (!ShowsAddressAsNumber(field)) return;
  const TObjectFieldEdit& edit = ObjectFieldEdit(Object, field);
  switch (edit.Editor) {
    case TObjectEditor::Spin:
      SetSpinEditor(edit.Digits, static_cast<int>(edit.Min), static_cast<int>(edit.Max));
      break;
    case TObjectEditor::Decimal:
      g.SetFloatSpinProps(edit.Min, edit.Max, edit.Digits, edit.Step, edit.Length);
      break;
    case TObjectEditor::Text:
      // A length of 0 sets no limit on the editor.
      if (edit.Length > 0) g.SetEditMaxLength(edit.Length);
      break;
    case TObjectEditor::ComboEdit:
    case TObjectEditor::ComboList:
      // A field without fixed choices has a list that depends on the object, so there is nothing
      // to fill in from the table.
      if (field.Choices.empty()) break;
      g.ClearComboItems();
      for (const TObjectChoice& choice : field.Choices) {
        g.AddComboItem(std::string(choice.Name), choice.Code);
      }
      // ChoiceIndexOf turns the stored code into a position, as the two need not be equal. Fields
      // without Preselect open with no selection set here.
      if (field.Preselect) {
        g.SetComboItemIndex(ChoiceIndexOf(field, static_cast<int64_t>(field.Get(Object))));
      }
      break;
    case TObjectEditor::None:
      break;
  }
}

void TDataToGridMainObj::GridGetEditorProp(int Col, int Row) {
  Objekt* object = GetRowObject(Row);
  if (object == nullptr) return;
  SetEditorProps(*object, MapSubTypeField(FieldOfColumn(Col), *object));
}

// ---------------------------------------------------------------------------------------------
// Drop-down choices

void TDataToGridMainObj::ApplyComboChange(Objekt& Object, TKXObjectFields Field, int ItemIndex,
                                          const std::string& Selection) {
  const int protocol = Object.GetProtocol();
  switch (Field) {
    case kx_ofType: {
      // The binders offer lists of their own: the code is the item's.
      const auto& items = FGrid->EditorProps().ComboItems;
      if (ItemIndex < 0 || ItemIndex >= static_cast<int>(items.size())) return;
      const int type = items[static_cast<size_t>(ItemIndex)].second;
      // The meaning of a downward subtype depends on the type, so a real change resets it to 0.
      // Choosing the same type again keeps it, yet the steps below still run for AI and CN.
      if (type != Object.GetType()) {
        Object.SetType(type);
        Object.SetSubTypeDown(0);
      }
      if (type == static_cast<int>(Objekt::kTypeAI)) Object.SetAnalogGroup(0);
      if (type == static_cast<int>(Objekt::kTypeAI) || type == static_cast<int>(Objekt::kTypeCN)) {
        Object.SetNoMainLog(1);
        Object.SetNoCsvLog(1);
      }
      return;
    }
    case kx_ofSubTypeUp:
      Object.SetSubType(ItemIndex);
      // The update can affect objects other than this one, so a reported change repaints the whole
      // grid and not just the row.
      if (TKXSetupData* config = GetConfiguration(); config && config->UpdateKXPDoubleInputs()) {
        FGrid->RepaintAll();
      }
      return;
    case kx_ofSubTypeDown:
      if (protocol == prEventGenerator && IsType(Object, Objekt::kTypeCN)) {
        // The profile is stored by its text, because a typed name has no item of its own.
        Object.SetProfile(Selection);
      } else if (protocol == prSpaBusDown) {
        // Only the first letter is the category. An empty selection gives an empty category.
        Object.SetSpaCategory(Selection.substr(0, 1));
      } else if (Object.CanBeTemperatureSensor() && FGrid->EditorProps().ComboItems.size() == 2 &&
                 FGrid->EditorProps().ComboItems[1].second == 3) {
        // The second item stands for code 3, not for its position 1. The test above checks the
        // item count and the second code because the Normal/Fallback list also has two items, with
        // the codes 0 and 1.
        Object.SetSubTypeDown(ItemIndex == 1 ? 3 : 0);
      } else {
        Object.SetSubTypeDown(ItemIndex);
      }
      return;
    default:
      break;
  }
  // A fixed list stores its item's code, one that depends on the object the item's position.
  const TObjectField& field = ObjectField(Field);
  if (field.Kind != TObjectFieldKind::Choice || field.Set == nullptr ||
      !HoldsField(Object, field) || ItemIndex < 0) {
    return;
  }
  if (field.Choices.empty()) {
    field.Set(Object, ItemIndex, TScaleRounding::Nearest);
  } else if (ItemIndex < static_cast<int>(field.Choices.size())) {
    // Position and code may differ, so the code is looked up. An index past the end stores
    // nothing.
    field.Set(Object, field.Choices[static_cast<size_t>(ItemIndex)].Code, TScaleRounding::Nearest);
  }
}

void TDataToGridMainObj::GridComboChange(int Col, int Row, int ItemIndex,
                                         const std::string& Selection) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  // The cell's text is read before and after the change, so choosing the entry that is already set
  // does not mark the setup as modified.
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
bool TDataToGridMainObj::StoreText(Objekt& Object, Port& Prt, Device& Dev, TKXObjectFields Field,
                                   std::string& Text, TTextMode Mode) {
  const TObjectField& field = ObjectField(Field);
  // A field the object does not hold takes any text and keeps none.
  if (!HoldsField(Object, field)) return true;
  const TObjectFieldEdit& edit = ObjectFieldEdit(Object, field);
  const bool typing = Mode == tmTyping;
  // These fields are stored only when the cell is left; until then each keystroke is accepted
  // without a check.
  if (typing && edit.OnLeaving) return true;
  // Parsed up front for the integer cases below. Text that is not a number counts as 0 and passes
  // wherever the range includes 0.
  const int64_t n = IntOf(Text);
  const bool inRange = InRange(static_cast<double>(n), edit.Min, edit.Max);
  const int protocol = Prt.GetProtocol();
  switch (Field) {
    case kx_ofSubTypeDown:
      // With any other editor the subtype is chosen from a list and stored by ApplyComboChange, so
      // the text is accepted here without being stored.
      if (GetEditorType(Object, Field) != edSpinEdit) return true;
      // The value is refused before it reaches the setter: 255 is stored and 256 is turned away.
      if (n < 0 || n > kByteMax) return false;
      Object.SetSubTypeDown(n);
      return true;
    case kx_ofObjAddrDown:
      if (!inRange) return false;
      if (n != Object.GetObjAddrDown()) Object.SetObjAddrDown(n);
      // One new address can create or end a clash with other objects, so the marks of the whole
      // device are worked out anew. This must come before the editor's colour is chosen from the
      // object's mark, and it is why the whole column is repainted.
      Dev.MarkDuplicates();
      if (typing) FGrid->SetEditorColor(Object.GetDuplicateMark() != 0 ? Qt::yellow : Qt::white);
      FGrid->RepaintCol(ColumnOfField(kx_ofObjAddrDown));
      return true;
    case kx_of61850:
      // This message stands in for a missing list and is not stored as a reference. When pasting
      // or leaving, the text is replaced by the reference the object still has.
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
      // The text is read in the address view now in use, so the plain number parsed above does not
      // apply to this field.
      const int64_t address = TextToAddress(Text, GetCommonSettings().AddressView);
      if (!InRange(static_cast<double>(address), edit.Min, edit.Max)) return false;
      if (address != Object.GetAddressUp()) Object.SetAddressUp(static_cast<int32_t>(address));
      if (typing) {
        // An address of 0 is not reported as a duplicate.
        const bool dup = address > 0 && Object.HasDuplicateAddressUp();
        FGrid->SetEditorColor(dup ? Qt::yellow : Qt::white);
      }
      RefreshFieldColumn(ColumnOfField(kx_ofObjAddrUp));
      return true;
    }
    case kx_ofComment:
      Object.SetComment(Text);
      return true;
    case kx_ofForbPorts:
      // Generation 5 keeps the ports as 0/1 flags and refuses any other text. The other
      // generations take the text as it is and afterwards hand back the form that was stored.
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
      // A SPA-Bus DI's event number is stored as it is, whole.
      if (!(protocol == prSpaBusDown && IsType(Object, Objekt::kTypeDI))) break;
      // A fraction is dropped: 7.9 is stored as 7. Objects that are not a SPA-Bus DI have left the
      // case above and are stored as the field table says.
      const int64_t number = WholeOf(FloatOf(Text));
      if (Field == kx_ofCritMinFsOnEvNr) {
        Object.SetCritMinFsOnEvNrRaw(number);
      } else {
        Object.SetCritMaxFsOffEvNrRaw(number);
      }
      return true;
    }
    case kx_ofChNr:
      // Clamped, never refused; the cell shows what was kept.
      field.Set(Object, std::clamp(static_cast<double>(n), edit.Min, edit.Max),
                TScaleRounding::Nearest);
      if (!typing) Text = std::to_string(Object.GetChNr());
      return true;
    case kx_oqjPulseCount:
      // The spin offers a byte, the count holds 16 bits: what fits is stored, nothing refused.
      if (n >= 0 && n <= 65535) field.Set(Object, static_cast<double>(n), TScaleRounding::Nearest);
      return true;
    case kx_offFormula: {
      // A formula is stored while it is typed, so leaving the cell has nothing more to do, and a
      // pasted formula is accepted without being stored.
      if (!typing) return true;
      // The cast depends on the HoldsField check at the top, which turns away objects that lack
      // this field.
      auto& formula = static_cast<ObjektFrm&>(Object);
      formula.SetFormula(Text);
      if (TKXSetupData* config = GetConfiguration()) {
        // The text has already been stored, so a formula that does not compile is kept as well;
        // the reddish editor is the only sign given here.
        const bool ok = config->CompileFormulaAndReport(formula);
        FGrid->SetEditorColor(ok ? QColor(Qt::white) : QColor(255, 170, 170));
      }
      return true;
    }
    case kx_offDOaddr: {
      if (!inRange) return false;
      auto& formula = static_cast<ObjektFrm&>(Object);
      field.Set(Object, static_cast<double>(n), TScaleRounding::Nearest);
      if (typing) {
        // An address of 0 turns the editor yellow only if the formula has a nonzero execution
        // count.
        const bool warn = n == 0 && formula.GetExecutionCount() != 0;
        FGrid->SetEditorColor(warn ? Qt::yellow : Qt::white);
      }
      // Without an open editor EditRow is negative, as can happen during a paste, so the current
      // row is used.
      FGrid->RepaintRow(FGrid->EditRow() >= 0 ? FGrid->EditRow() : FGrid->CurrentRow());
      return true;
    }
    case kx_offDelay: {
      // Minutes are whole, tenths of a second decimal: both refused outside their range.
      const double value =
          edit.Editor == TObjectEditor::Spin ? static_cast<double>(n) : FloatOf(Text);
      if (!InRange(value, edit.Min, edit.Max)) return false;
      field.Set(Object, value, field.EditRounding);
      return true;
    }
    default:
      break;
  }
  // Reached by fields without a case of their own and by those that left their case with break.
  switch (field.Kind) {
    case TObjectFieldKind::Integer:
      // An integer field without a spin editor is not set from text.
      if (edit.Editor != TObjectEditor::Spin) return true;
      if (!inRange) return false;
      field.Set(Object, static_cast<double>(n), TScaleRounding::Nearest);
      return true;
    case TObjectFieldKind::Scaled:
    case TObjectFieldKind::Float:
      field.Set(Object, FloatOf(Text), field.EditRounding);
      return true;
    default:
      return true;
  }
}

void TDataToGridMainObj::GridEditChange(int Col, int Row, const std::string& Text) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  const std::string before = FGrid->CellText(Col, Row);
  std::string text = Text;
  // The result is dropped on purpose: a refused keystroke leaves the object with its last accepted
  // value while typing goes on. The text is a local copy, so a rewrite by StoreText would not
  // reach the editor.
  StoreText(*object, *prt, *dev, FieldOfColumn(Col), text, tmTyping);
  if (FGrid->CellText(Col, Row) != before) MarkModified();
}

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

void TDataToGridMainObj::GridCellValidate(int Col, int Row, std::string& Text, bool& Valid) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  // A row without its object, device and port leaves Valid as the grid set it.
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  const TKXObjectFields field = FieldOfColumn(Col);
  const std::string before = FGrid->CellText(Col, Row);
  // The grid's own text is passed here, not a copy, so the forms that StoreText writes back, such
  // as a clamped channel number, reach the cell.
  Valid = StoreText(*object, *prt, *dev, field, Text, tmLeaving);
  if (Valid && FGrid->CellText(Col, Row) != before) MarkModified();
}

// ---------------------------------------------------------------------------------------------
// Spin clicks

void TDataToGridMainObj::GridSpinClick(int Col, int Row, int Value, bool) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  const TKXObjectFields field = MapSubTypeField(FieldOfColumn(Col), *object);
  const TObjectField& row = ObjectField(field);
  switch (field) {
    case kx_ofSubTypeDown:
      // SetEditorProps limits this spin editor to 0 to 255, so the cast to one byte loses nothing.
      object->SetSubTypeDown(static_cast<uint8_t>(Value));
      break;
    // Spun only where they hold SPA-Bus event numbers, which are stored as they are.
    case kx_ofCritMinFsOnEvNr:
      object->SetCritMinFsOnEvNrRaw(static_cast<uint8_t>(Value));
      break;
    case kx_ofCritMaxFsOffEvNr:
      object->SetCritMaxFsOffEvNrRaw(static_cast<uint8_t>(Value));
      break;
    default:
      // Fields without a setter, fields the object lacks and fields not edited by spin leave here
      // without marking anything as modified.
      if (row.Set == nullptr || !HoldsField(*object, row) ||
          ObjectFieldEdit(*object, row).Editor != TObjectEditor::Spin) {
        return;
      }
      row.Set(*object, Value, TScaleRounding::Nearest);
      // A channel number can gain a digit while it is spun, so the column's width is adjusted at
      // once.
      if (field == kx_ofChNr) FGrid->AutoSizeColumn(Col, 10);
      if (field == kx_ofObjAddrDown) dev->MarkDuplicates();
      break;
  }
  // A spin click marks the setup without comparing the cell's text before and after, unlike
  // typing.
  MarkModified();
}

void TDataToGridMainObj::GridFloatSpinClick(int Col, int Row, double Value, bool) {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  // A field that is not decimal, or that the object does not hold, stores nothing and so marks
  // nothing.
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
  TClickedCell& cell = GetClickedCell();
  // The click is recorded before any of the returns below, so Ctrl clicks and clicks on read-only
  // cells are remembered too.
  cell.Clear();
  cell.Prt = prt;
  cell.Dev = dev;
  cell.Obj = object;
  cell.Row = Row;
  cell.Col = Col;
  // Keeps the column's own field, while the dialogs further down need the resolved upward or
  // downward one.
  GetCommonSettings().ClickedField = FieldOfColumn(Col);
  if (TDataToGridCommonSettings::IsCtrlOnly() || IsCellReadOnly(Col, Row)) return;
  TKXSetupData* config = GetConfiguration();
  if (config == nullptr) return;
  TGridDialogEntries* dialogs = GetCommonSettings().Dialogs;
  if (dialogs == nullptr) return;
  const TKXObjectFields field = MapSubTypeField(FieldOfColumn(Col), *object);
  // The upward subtype has a dialog only for product type 0; for other products a click just
  // records the cell.
  if (field == kx_ofSubTypeUp && config->GetProductType() == 0) {
    if (dialogs->EditSubTypeUp(*object)) {
      MarkModified();
      FGrid->RepaintCell(Col, Row);
      FGrid->AutoSizeColumn(Col);
    }
  } else if (field == kx_ofSubTypeDown &&
             !(prt->GetProtocol() == prEventGenerator && IsType(*object, Objekt::kTypeCN))) {
    // Event generator CN objects are kept out by the condition above because their profile is
    // edited in the cell itself.
    if (dialogs->EditSubTypeDown(*object, *config)) {
      MarkModified();
      FGrid->RepaintCell(Col, Row);
    }
  }
}

void TDataToGridMainObj::GridDblClickCell(int Row, int Col) {
  TKXSetupData* config = GetConfiguration();
  if (config == nullptr) return;
  // Reset first, so that the check at the end reflects what happened during this double click.
  config->ClearEditChanged();
  Objekt* object = GetRowObject(Row);
  TGridDialogEntries* dialogs = GetCommonSettings().Dialogs;
  // The forbidden ports are the only field that opens a dialog here.
  if (object != nullptr && dialogs != nullptr && FieldOfColumn(Col) == kx_ofForbPorts) {
    if (dialogs->EditForbiddenPorts(object->EditForbPorts(), object->GetModelGeneration())) {
      MarkModified();
    }
  }
  if (config->IsEdited()) FGrid->RepaintRow(Row);
}

// ---------------------------------------------------------------------------------------------
// Fill-down

std::string TDataToGridMainObj::IncrementTrailingNumber(const std::string& Text) {
  // The qualifier picks the free function. Without it the name would find this member again and
  // call itself without end.
  return qor::IncrementTrailingNumber(Text);
}

bool TDataToGridMainObj::CopyField(Objekt& Source, Objekt& Target, TKXObjectFields Field) {
  // The three copy methods differ only in the holder they accept. A field has one holder, so at
  // most one of them copies it, and GridCellChanging can try them in turn.
  return ObjectField(Field).Holder == TObjectFieldHolder::Object &&
         CopyObjectField(Source, Target, Field);
}

bool TDataToGridMainObj::CopyFormulaField(Objekt& Source, Objekt& Target, TKXObjectFields Field) {
  return ObjectField(Field).Holder == TObjectFieldHolder::Formula &&
         CopyObjectField(Source, Target, Field);
}

bool TDataToGridMainObj::CopyQJFilterField(Objekt& Source, Objekt& Target, TKXObjectFields Field) {
  return ObjectField(Field).Holder == TObjectFieldHolder::Filter &&
         CopyObjectField(Source, Target, Field);
}

// Drives the fill-down when the selection moves. Entering a cell with Shift makes its object the
// anchor; entering one with Ctrl copies the column's field into the new row's object, from the
// anchor or from the object before it.
void TDataToGridMainObj::GridCellChanging(int OldRow, int, int NewRow, int NewCol, bool& Allow) {
  Objekt* object = GetRowObject(NewRow);
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (object == nullptr || !GetRowObjectPortDevice(NewRow, object, dev, prt)) return;
  TKXSetupData* config = GetConfiguration();
  const int position = object->Index;
  // For the first object this is the object itself, so the branches below test the position before
  // they use it.
  Objekt* previous = dev->GetObject(position > 0 ? position - 1 : 0);
  Objekt* source = nullptr;
  if (config != nullptr) config->ClearEditChanged();
  // A copy from the object above normally needs that cell to be editable; the subtype fields are
  // exempt from this.
  const bool aboveEditable = !IsCellReadOnly(NewCol, NewRow - 1);
  const TKXObjectFields field = FieldOfColumn(NewCol);
  // The anchor is trusted only while its row still shows it.
  if (FFillObject != nullptr && GetRowObject(FFillRow) != FFillObject) ForgetFillAnchor();

  if (IsCellReadOnly(NewCol, NewRow)) {
    Allow = false;
  } else {
    // The first object of a device cannot become the anchor.
    if (TDataToGridCommonSettings::IsShiftOnly() && position > 0) {
      FFillObject = object;
      FFillCol = NewCol;
      FFillRow = NewRow;
    }
    if (TDataToGridCommonSettings::IsCtrlOnly()) {
      // The anchor counts only in the column where it was set.
      const bool anchorHere = FFillObject != nullptr && NewCol == FFillCol;
      // Addresses ignore the anchor and follow on from the object before. The first object of a
      // device takes the last object of the device before it, if there is one that has objects.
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
        // Reached only past the device's first object, and past the second as well when the first
        // is a status object, so there filling starts at position 2. A type may be copied from any
        // object, since it is the type itself that changes.
        if (field == kx_ofType) {
          source = anchorHere ? FFillObject : previous;
        } else if (anchorHere && FFillObject->GetType() == object->GetType()) {
          // Other fields need a source of the same type, because their meaning depends on it. An
          // anchor of another type is passed over and the object above is tried instead.
          source = FFillObject;
        } else if (previous->GetType() == object->GetType() &&
                   (field == kx_ofSubTypeUp || field == kx_ofSubTypeDown || aboveEditable)) {
          source = previous;
        }
      }
      // Entering the anchor's own cell with Ctrl would copy the object onto itself.
      if (source != nullptr && source != object) {
        const bool copied = CopyField(*source, *object, field) ||
                            CopyFormulaField(*source, *object, field) ||
                            CopyQJFilterField(*source, *object, field);
        if (copied) {
          if (field == kx_ofObjAddrDown || field == kx_ofObjAddrUp) {
            // A copied address can clash with others, so the marks are renewed before the column
            // is refreshed.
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
  // A filled upward subtype of a filter object can alter double inputs elsewhere, just as a choice
  // from the list can, so the whole grid is repainted when the update reports a change.
  if (source != nullptr && field == kx_ofSubTypeUp &&
      dynamic_cast<ObjektFilters*>(object) != nullptr && config != nullptr &&
      config->UpdateKXPDoubleInputs()) {
    FGrid->RepaintAll();
  }
  // Both rows are redrawn only when the selection really changes rows; a move within one row needs
  // neither.
  if (OldRow != NewRow) {
    FGrid->RedrawRow(OldRow);
    FGrid->RedrawRow(NewRow);
  }
}

}  // namespace qor
