// The object binder's fields: captions, which objects a field applies to, cell texts, colours,
// hints and the "Addr. view" popup.

#include <QActionGroup>
#include <QMenu>

#include "editor/grids/grid_binder.h"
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

// A stored value outside its list shows as "?(n)"; no list is read outside its bounds.
template <size_t N>
std::string ListText(const std::array<std::string_view, N>& Names, unsigned Value) {
  if (Value < N) return std::string(Names[Value]);
  return "?(" + std::to_string(Value) + ")";
}

// The name of the stored code's item, or "?(n)".
std::string ChoiceText(const TObjectField& Field, Objekt& Object) {
  // The value becomes a whole number first, because the field's choices are searched by integer
  // code.
  const auto code = static_cast<int64_t>(Field.Get(Object));
  const int at = ChoiceIndexOf(Field, code);
  // The stored code and the item's place in the list are different numbers, so the name is read
  // through the position that ChoiceIndexOf found, not through the code.
  if (at >= 0) return std::string(Field.Choices[static_cast<size_t>(at)].Name);
  return "?(" + std::to_string(code) + ")";
}

// Red sits in the lowest byte: 0x0000FF gives pure red and 0xFF0000 pure blue. Bits above the
// third byte are ignored, and the colour comes out opaque.
QColor FromBGR(uint32_t Color) {
  return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                static_cast<int>((Color >> 16) & 0xFF));
}

// The inverse of FromBGR for opaque colours; the alpha channel is dropped.
uint32_t ToBGR(const QColor& Color) {
  return static_cast<uint32_t>(Color.red()) | (static_cast<uint32_t>(Color.green()) << 8) |
         (static_cast<uint32_t>(Color.blue()) << 16);
}

// BlendColor works on packed numbers, so both colours are packed for it and the result is unpacked
// again.
QColor Blend(const QColor& Color, const QColor& Towards, int Weight) {
  return FromBGR(BlendColor(ToBGR(Color), ToBGR(Towards), Weight));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Captions and type sets

void TDataToGridMainObj::SetupGrid() {
  SetColumns({});
  FHeaderRow = 0;
  FDeviceCol = 1;
  FObjectCol = 2;
  InitColumnCaptions();
  // The loop below only adds bits, so the sets are emptied first; otherwise a second setup would
  // keep fields from the first.
  for (auto& set : FTypeSets) set.reset();
  // The order here must match the ts... indices that GetFieldSet uses, since bits[s] fills
  // FTypeSets[s]. Swapping two entries would give one object type the fields of another.
  constexpr std::array<uint8_t, kTypeSetCount> bits = {otDI, otAI, otDO, otAO, otCN, otStatus};
  for (size_t f = 0; f < KXObjectFieldCount; ++f) {
    const uint8_t applies = ObjectField(static_cast<TKXObjectFields>(f)).Applies;
    // Applies is a mask, so one field can enter several sets: a field with otDI and otAI set lands
    // in the first two sets and in none of the others.
    for (size_t s = 0; s < kTypeSetCount; ++s) {
      if (applies & bits[s]) FTypeSets[s].set(f);
    }
  }
}

// Fills a caption for every field, shown or not, so the header text can be looked up by field
// whatever columns the grid has. The captions depend on the product type, so they must be built
// again when that changes; a missing configuration counts as a type other than 0.
void TDataToGridMainObj::InitColumnCaptions() {
  TKXSetupData* config = GetConfiguration();
  const bool type0 = config != nullptr && config->GetProductType() == 0;
  for (size_t f = 0; f < KXObjectFieldCount; ++f) {
    FCaptions[f] = ObjectFieldCaption(static_cast<TKXObjectFields>(f), FCaptionGrid, type0);
  }
}

std::string TDataToGridMainObj::GetColumnFieldName(int Col) const {
  return std::string(ObjectField(FieldOfColumn(Col)).Name);
}

// ---------------------------------------------------------------------------------------------
// Which fields apply

TKXObjectFieldSet TDataToGridMainObj::GetFieldSet(Objekt& Object, Port& Prt, Device& Dev) const {
  // The set starts from the one SetupGrid built for the object's type and is then corrected by
  // protocol, variant and sensor kind. The later steps overrule the earlier ones, so their order
  // matters. A status object takes its own set whatever its type code says.
  const bool status = Object.IsDeviceStatusObject();
  TKXObjectFieldSet set;
  if (status) {
    set = FTypeSets[tsStatus];
  } else {
    switch (Object.GetType()) {
      case static_cast<uint8_t>(Objekt::kTypeDI):
        set = FTypeSets[tsDI];
        break;
      case static_cast<uint8_t>(Objekt::kTypeAI):
        set = FTypeSets[tsAI];
        break;
      case static_cast<uint8_t>(Objekt::kTypeCN):
        set = FTypeSets[tsCN];
        break;
      case static_cast<uint8_t>(Objekt::kTypeDO):
        set = FTypeSets[tsDO];
        break;
      case static_cast<uint8_t>(Objekt::kTypeAO):
        set = FTypeSets[tsAO];
        break;
      // An unknown type code has no applicable field.
      default:
        return {};
    }
  }
  const int protocol = Prt.GetProtocol();
  // Called with a condition, set() also clears: on every other protocol this field goes, even if
  // the type's set had it.
  set.set(kx_ofChNr, protocol == prSpaBusDown);
  if (!status) {
    const bool isAI = Object.GetType() == static_cast<uint8_t>(Objekt::kTypeAI);
    // With this variant and protocol the function code and information number replace the downward
    // address, and the index is kept for AI objects alone. In all other cases the three extra
    // fields are cleared.
    if (Dev.SubVersion.GetIecVariant() == 2 && protocol == prIec60870Down) {
      set.set(kx_ofIndex, isAI);
      set.set(kx_ofFnCode);
      set.set(kx_ofInfonr);
      set.reset(kx_ofObjAddrDown);
    } else {
      set.reset(kx_ofFnCode);
      set.reset(kx_ofInfonr);
      set.reset(kx_ofIndex);
    }
    // This must follow the block above, whose else branch has just cleared the index for this
    // protocol. DI objects get the index and both event number fields; other types lose all three.
    if (protocol == prSpaBusDown) {
      const bool isDI = Object.GetType() == static_cast<uint8_t>(Objekt::kTypeDI);
      set.set(kx_ofIndex, isDI);
      set.set(kx_ofCritMinFsOnEvNr, isDI);
      set.set(kx_ofCritMaxFsOffEvNr, isDI);
    }
  }
  // The downward address and the 61850 fields are split by protocol: these two protocols lose the
  // address, all others lose the dataset and the reference.
  if (protocol == prEn62056Down || protocol == prIec61850Down) {
    set.reset(kx_ofObjAddrDown);
  } else {
    set.reset(kx_of61850Dataset);
    set.reset(kx_of61850);
  }
  // Set after the earlier clearing, so the index applies here to every known type and to status
  // objects as well.
  if (protocol == prIec61850Down) set.set(kx_ofIndex);
  // Last, so that it overrules the protocol: a temperature sensor shows the 61850 reference in
  // place of the downward address on whatever port it sits.
  if (Object.IsTemperatureSensor()) {
    set.set(kx_of61850);
    set.reset(kx_ofObjAddrDown);
  }
  return set;
}

bool TDataToGridMainObj::FieldApplies(TKXObjectFields Field, Objekt& Object, Port& Prt,
                                      Device& Dev) const {
  // A disabled filter object has no applicable field at all, which makes its whole row read-only.
  // An enabled one follows the ordinary rules.
  if (auto* filter = dynamic_cast<ObjektFilters*>(&Object); filter != nullptr) {
    if (!filter->GetEnabled()) return false;
  }
  return GetFieldSet(Object, Prt, Dev).test(Field);
}

// A row without an object is read-only. For the others the answer comes from FieldApplies, the
// same test GetCellColors uses for a white cell, so colour and editability agree.
bool TDataToGridMainObj::IsCellReadOnly(int Col, int Row) const {
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return true;
  return !FieldApplies(FieldOfColumn(Col), *object, *prt, *dev);
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string TDataToGridMainObj::GetFieldText(Objekt& Object, Port& Prt,
                                             TKXObjectFields Field) const {
  // The text is found in three stages: by the field's kind, then by the field itself, then from
  // its list of choices. Whether the field applies is not asked here; GetCellColors hides the text
  // of cells that do not apply.
  const TObjectField& field = ObjectField(Field);
  // Only the fields of a kind cast to it: a fit asks this of every cell of a large grid.
  if (field.Holder != TObjectFieldHolder::Object && !HoldsField(Object, field)) return {};
  const int protocol = Prt.GetProtocol();
  const uint8_t type = Object.GetType();
  switch (field.Kind) {
    case TObjectFieldKind::Integer:
      return std::to_string(static_cast<int64_t>(field.Get(Object)));
    case TObjectFieldKind::Float:
      return FormatNumber(field.Get(Object));
    case TObjectFieldKind::Scaled:
      // SPA-Bus keeps event numbers in the critical bytes.
      if (protocol == prSpaBusDown && Field == kx_ofCritMinFsOnEvNr) {
        return std::to_string(Object.GetCritMinFsOnEvNrRaw());
      }
      if (protocol == prSpaBusDown && Field == kx_ofCritMaxFsOffEvNr) {
        return std::to_string(Object.GetCritMaxFsOffEvNrRaw());
      }
      return FormatNumber(field.Get(Object));
    case TObjectFieldKind::Address:
      return AddressToText(Object.GetAddressUp(), GetCommonSettings().AddressView, 3);
    default:
      break;
  }
  switch (Field) {
    case kx_ofType:
      return Object.GetTypeText();
    // Module 1, given to formula objects without one, shows empty.
    case kx_offModule: {
      // Unlike ChoiceText, a code without an item gives an empty text here and not "?(n)".
      const int at = ChoiceIndexOf(field, static_cast<int64_t>(field.Get(Object)));
      return at >= 0 ? std::string(field.Choices[static_cast<size_t>(at)].Name) : std::string();
    }
    case kx_ofSubTypeUp:
      return Object.GetSubTypeUpText();
    case kx_ofSubTypeDown:
      // For a CN object of the event generator this column shows the profile instead of a sub
      // type.
      if (protocol == prEventGenerator && type == static_cast<uint8_t>(Objekt::kTypeCN)) {
        return Object.GetProfile();
      }
      return Object.GetSubTypeDownText();
    case kx_ofSubType:
      // One column serves both directions: DO objects show the downward sub type, AO objects
      // nothing, and all the others the upward one.
      if (type == static_cast<uint8_t>(Objekt::kTypeDO)) return Object.GetSubTypeDownText();
      if (type == static_cast<uint8_t>(Objekt::kTypeAO)) return {};
      return Object.GetSubTypeUpText();
    case kx_of61850Dataset: {
      // GetDevice need not yield a Device, so the cast is checked, and the cell stays empty
      // without one.
      auto* dev = dynamic_cast<Device*>(Object.GetDevice());
      return dev != nullptr ? dev->Get61850Filter().GetObjectDataset(Object.Get61850Ref())
                            : std::string();
    }
    case kx_of61850:
      return Object.Get61850Ref();
    case kx_oqjMeasRange:
      // The same stored number is read against a different list for AI and for AO, so the type
      // must be tested first.
      if (type == static_cast<uint8_t>(Objekt::kTypeAI)) {
        return ListText(AIRangeNames, Object.GetSubTypeDown());
      }
      if (type == static_cast<uint8_t>(Objekt::kTypeAO)) {
        return ListText(AORangeNames, Object.GetSubTypeDown());
      }
      return {};
    case kx_ofComment:
      return Object.GetComment();
    case kx_ofForbPorts:
      return Object.GetForbPortsText();
    case kx_offFormula:
      // This cast is unchecked and relies on the HoldsField guard at the top. The field's Holder
      // must therefore stay something other than Object in the field table.
      return static_cast<ObjektFrm&>(Object).GetFormula();
    default:
      break;
  }
  if (!field.Choices.empty()) return ChoiceText(field, Object);
  return {};
}

void TDataToGridMainObj::GridGetDisplText(int Col, int Row, std::string& Text) {
  const TKXObjectFields field = FieldOfColumn(Col);
  if (Row == FHeaderRow) {
    Text = FCaptions[field];
    return;
  }
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) {
    Text.clear();
    return;
  }
  // Device and object numbers are handled here because GetFieldText receives neither the device
  // nor the row. Indices count from 0 and are shown from 1, so index 0 reads "1"; a filter object
  // shows its grid row instead.
  if (field == kx_ofDevnr) {
    Text = std::to_string(dev->Index + 1);
  } else if (field == kx_ofObjnr) {
    Text =
        std::to_string(dynamic_cast<ObjektFilters*>(object) != nullptr ? Row : object->Index + 1);
  } else {
    Text = GetFieldText(*object, *prt, field);
  }
}

// ---------------------------------------------------------------------------------------------
// Colours

void TDataToGridMainObj::GetCellColors(int Row, int Col, QColor& Background, QColor& Text) {
  const QColor face = FGrid->palette().color(QPalette::Button);
  // The caller's text colour is kept for the end. Until then text and background are both set to
  // the button colour, so a row without an object shows nothing.
  const QColor normalText = Text;
  Background = face;
  Text = face;
  Objekt* object = nullptr;
  Device* dev = nullptr;
  Port* prt = nullptr;
  if (!GetRowObjectPortDevice(Row, object, dev, prt)) return;
  const TKXObjectFields field = FieldOfColumn(Col);
  const bool applies = FieldApplies(field, *object, *prt, *dev);
  if (applies) {
    Background = Qt::white;
    const bool duplicate = object->GetDuplicateMark() != 0;
    if (field == kx_ofObjAddrDown && duplicate) Background = Qt::yellow;
    if (field == kx_of61850 && duplicate && !dev->IsOnVirtualPort()) Background = Qt::yellow;
    // An upward address of 0 is not checked for duplicates, so several objects may have it without
    // turning yellow.
    if (field == kx_ofObjAddrUp && object->GetAddressUp() > 0 && object->HasDuplicateAddressUp()) {
      Background = Qt::yellow;
    }
    if (auto* formula = dynamic_cast<ObjektFrm*>(object)) {
      TKXSetupData* config = GetConfiguration();
      if (field == kx_offFormula && config != nullptr && !config->CheckFormula(*formula)) {
        Background = QColor(255, 170, 170);
      }
      // The DO address and the execution count belong together, and the one still missing is
      // marked. Count 5 with address 0 colours the address cell; address 12 with count 0 colours
      // the count cell.
      if (field == kx_offDOaddr && formula->GetExecutionCount() != 0 && formula->GetDOaddr() == 0) {
        Background = Qt::yellow;
      }
      if (field == kx_offExecutionCount && formula->GetDOaddr() > 0 &&
          formula->GetExecutionCount() == 0) {
        Background = Qt::yellow;
      }
    }
  }
  // The tints go over whatever colour was chosen above, so a warning still shows through. A
  // changed row that is also the top selected one gets both, first red and then blue.
  if (object->GetChangeMark() == 3) Background = Blend(Background, Qt::red, 230);
  if (Row == FGrid->SelectionTopRow()) Background = Blend(Background, Qt::blue, 240);
  // This must stay after the tints: text is hidden by giving it the final background colour, and
  // an earlier copy would show up on a tinted row. Type and comment remain readable even where
  // they do not apply.
  Text = applies || field == kx_ofType || field == kx_ofComment ? normalText : Background;
}

void TDataToGridMainObj::GridGetCellColor(int Row, int Col, QColor& Background, QColor& Text) {
  if (Row < FGrid->FixedRows() || Col < FGrid->FixedCols()) return;
  GetCellColors(Row, Col, Background, Text);
}

void TDataToGridMainObj::GridHint(int Row, int Col, std::string& Hint) {
  if (FieldOfColumn(Col) == kx_ofForbPorts && GetRowObject(Row) != nullptr) {
    // The keyboard's way: the Menu key opens the popup on the current cell, F picks its
    // "&Forbidden Ports..." entry.
    Hint =
        "Double Click On This Cell Or Press The Menu Key, Then F, To Edit Forbidden Ports More "
        "Conveniently";
  }
}

// ---------------------------------------------------------------------------------------------
// Address view

void TDataToGridMainObj::BuildPopupMenu() {
  // The dialog a double click opens, for the keyboard too: the popup opens on the current cell.
  if (const int row = FGrid->CurrentRow(), col = FGrid->CurrentCol();
      FieldOfColumn(col) == kx_ofForbPorts && GetRowObject(row) != nullptr) {
    // Row and column are captured by value, so the entry acts on the cell that was current when
    // the menu was built.
    QAction* item = FPopupMenu->addAction(QStringLiteral("&Forbidden Ports..."));
    item->setObjectName(QStringLiteral("menuForbiddenPortsOfCell"));
    QObject::connect(item, &QAction::triggered, FPopupMenu,
                     [this, row, col] { GridDblClickCell(row, col); });
  }
  // The submenu depends on the clicked field from the shared settings, not on the current cell
  // tested above.
  const TKXObjectFields field = GetCommonSettings().ClickedField;
  if (field != kx_ofObjAddrUp && field != kx_offDOaddr) return;
  QMenu* sub = FPopupMenu->addMenu(QStringLiteral("Addr. view"));
  // An action group is exclusive by default, so checking one view unchecks the others.
  auto* group = new QActionGroup(sub);
  // The numbers are the AddressView values that GetFieldText hands to AddressToText.
  const std::array<std::pair<const char*, int>, 3> views = {
      {{"hex groups", 2}, {"byte groups", 1}, {"value", 0}}};
  for (const auto& [text, view] : views) {
    QAction* action = sub->addAction(QString::fromLatin1(text));
    action->setCheckable(true);
    action->setChecked(GetCommonSettings().AddressView == view);
    group->addAction(action);
    // The view is copied into the lambda, because the loop variable is gone by the time the action
    // is triggered.
    QObject::connect(action, &QAction::triggered, sub,
                     [this, view = view] { AddressViewClick(view); });
  }
}

void TDataToGridMainObj::AddressViewClick(int View) {
  GetCommonSettings().AddressView = static_cast<uint8_t>(View);
  // The view lives in the shared settings: every object grid shows upward addresses anew.
  const int col = ColumnOfField(kx_ofObjAddrUp);
  if (col >= 0) {
    RefreshFieldColumn(col);
  } else {
    // This grid lacks the column, but others in the group may show it. Each one is asked for its
    // own position, since the column can stand elsewhere there; members without the column or
    // without a grid are skipped.
    for (TDataToGridMainObj* member : *FGroup) {
      const int other = member->ColumnOfField(kx_ofObjAddrUp);
      if (other >= 0 && member->FGrid != nullptr) member->FGrid->RepaintCol(other);
    }
  }
}

}  // namespace qor
