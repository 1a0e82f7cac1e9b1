#pragma once

// Sorting a list of objects by one field of the objects grid (the grid's sort buttons).

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/constants.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"

namespace qor {

// What an object is sorted by: a number, or bytes compared unsigned (std::string's order).
struct TObjectSortKey {
  double Number = 0;
  std::string Text;

  // Negative, 0 or positive.
  int Compare(const TObjectSortKey& Other) const {
    if (Number != Other.Number) return Number < Other.Number ? -1 : 1;
    const int text = Text.compare(Other.Text);
    return text < 0 ? -1 : (text > 0 ? 1 : 0);
  }
};

// Not const: the forbidden-ports text asks the object's model generation, which it remembers.
inline TObjectSortKey ObjectSortKey(Objekt& Object, TKXObjectFields Field) {
  // Thousandths, each side floored on its own: a difference of the values cut to thousandths
  // would make 1.0000 ~ 1.0009 ~ 1.0018 and yet 1.0000 < 1.0018, which no sort can follow.
  auto real = [](float Value) {
    if (std::isnan(Value)) return -std::numeric_limits<double>::infinity();
    return std::floor(static_cast<double>(Value) * 1000.0);
  };
  TObjectSortKey key;
  double& n = key.Number;
  switch (Field) {
    case kx_ofObjnr: n = Object.Index; return key;
    case kx_ofType: n = Object.GetType(); return key;
    case kx_ofAnalogGroup: n = Object.GetAnalogGroup(); return key;
    case kx_ofSubTypeUp: n = Object.GetSubType(); return key;
    case kx_ofSubTypeDown: n = Object.GetSubTypeDown(); return key;
    case kx_ofInvert: n = Object.GetInvert(); return key;
    case kx_ofFnCode: n = Object.GetFnCode(); return key;
    case kx_ofInfonr: n = Object.GetInfonr(); return key;
    case kx_ofIndex: n = Object.GetIndexField(); return key;
    case kx_ofObjAddrDown: n = Object.GetObjAddrDown(); return key;
    case kx_ofObjAddrUp: n = Object.GetAddressUp(); return key;
    case kx_ofDB1Fs: n = Object.GetDB1FsRaw(); return key;
    case kx_ofDB2Fs: n = Object.GetDB2FsRaw(); return key;
    case kx_ofCritMinFsOnEvNr: n = Object.GetCritMinFsOnEvNrRaw(); return key;
    case kx_ofCritMaxFsOffEvNr: n = Object.GetCritMaxFsOffEvNrRaw(); return key;
    case kx_ofForbidCalling: n = Object.GetForbidCalling(); return key;
    case kx_ofChNr: n = Object.GetChNr(); return key;
    case kx_ofNoFlags: n = Object.GetNoFlags(); return key;
    case kx_ofNoCsvLog: n = Object.GetNoCsvLog(); return key;
    case kx_ofNoMainLog: n = Object.GetNoMainLog(); return key;
    case kx_ofRawMin: n = real(Object.GetRawMin()); return key;
    case kx_ofRawMax: n = real(Object.GetRawMax()); return key;
    case kx_ofScaleMin: n = real(Object.GetScaleMin()); return key;
    case kx_ofScaleMax: n = real(Object.GetScaleMax()); return key;
    case kx_of61850: key.Text = Object.Get61850Ref(); return key;
    case kx_ofComment: key.Text = Object.GetComment(); return key;
    case kx_ofForbPorts: key.Text = Object.GetForbPortsText(); return key;
    default: break;
  }
  auto* formula = dynamic_cast<ObjektFrm*>(&Object);
  if (formula == nullptr) return key;
  switch (Field) {
    case kx_offModule: n = formula->GetModule(); break;
    case kx_offLEDno: n = formula->GetLEDno(); break;
    case kx_offDOaddr: n = formula->GetDOaddr(); break;
    case kx_offExecutionCount: n = formula->GetExecutionCount(); break;
    case kx_offDenyDO: n = formula->GetDenyDO(); break;
    case kx_offBlinkLED: n = formula->GetBlinkLED() ? 1 : 0; break;
    case kx_offEnableFirstControl: n = formula->GetEnableFirstControl(); break;
    // By the unit first, then by the value.
    case kx_offDelay: n = (formula->IsDelayInMinutes() ? 256 : 0) + formula->GetDelay(); break;
    case kx_offFormula: key.Text = formula->GetFormula(); break;
    default: break;
  }
  return key;
}

// Sorts the list by the field, ascending or descending; objects that compare equal keep their
// ascending position either way. With KeepFirst the first object (a device's status object)
// stays first. The list is renumbered.
inline void SortObjectsByField(TKXObjektList& List, TKXObjectFields Field, bool Descending,
                               bool KeepFirst) {
  // Each key once, found again through the object's position.
  List.Renumber();
  std::vector<TObjectSortKey> keys;
  keys.reserve(static_cast<std::size_t>(List.Count()));
  for (int i = 0; i < List.Count(); ++i) keys.push_back(ObjectSortKey(*List.GetItem(i), Field));
  const int sign = Descending ? -1 : 1;
  List.SortItems(
      [&](const TBaseType* A, const TBaseType* B) {
        return sign * keys[static_cast<std::size_t>(A->Index)].Compare(
                          keys[static_cast<std::size_t>(B->Index)]);
      },
      KeepFirst);
  List.Renumber();
}

}  // namespace qor
