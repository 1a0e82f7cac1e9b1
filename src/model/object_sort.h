#pragma once

// Sorting a list of objects by one field of the objects grid (the grid's sort buttons).

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/constants.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/object_fields.h"
#include "model/objekt.h"

namespace qor {

// Fields whose objects sort by their text (bytes compared unsigned, std::string's order); the
// others sort by a number.
inline bool SortsByText(TKXObjectFields Field) {
  return ObjectField(Field).Kind == TObjectFieldKind::Text;
}

// The text an object sorts by; empty where the object has no such field.
// Not const: the forbidden-ports text asks the object's model generation, which it remembers.
inline std::string ObjectSortText(Objekt& Object, TKXObjectFields Field) {
  switch (Field) {
    case kx_of61850:
      return Object.Get61850Ref();
    case kx_ofComment:
      return Object.GetComment();
    case kx_ofForbPorts:
      return Object.GetForbPortsText();
    case kx_offFormula: {
      auto* formula = dynamic_cast<ObjektFrm*>(&Object);
      return formula != nullptr ? formula->GetFormula() : std::string();
    }
    default:
      return {};
  }
}

// The number an object sorts by; 0 where the object has no such field.
inline double ObjectSortNumber(Objekt& Object, TKXObjectFields Field) {
  // Thousandths, each side floored on its own: a difference of the values cut to thousandths
  // would make 1.0000 ~ 1.0009 ~ 1.0018 and yet 1.0000 < 1.0018, which no sort can follow.
  const TObjectField& field = ObjectField(Field);
  if (field.Kind == TObjectFieldKind::Float) {
    const double value = field.Get(Object);
    if (std::isnan(value)) return -std::numeric_limits<double>::infinity();
    return std::floor(value * 1000.0);
  }
  switch (Field) {
    case kx_ofObjnr:
      return Object.Index;
    case kx_ofType:
      return Object.GetType();
    case kx_ofAnalogGroup:
      return Object.GetAnalogGroup();
    case kx_ofSubTypeUp:
      return Object.GetSubType();
    case kx_ofSubTypeDown:
      return Object.GetSubTypeDown();
    case kx_ofInvert:
      return Object.GetInvert();
    case kx_ofFnCode:
      return Object.GetFnCode();
    case kx_ofInfonr:
      return Object.GetInfonr();
    case kx_ofIndex:
      return Object.GetIndexField();
    case kx_ofObjAddrDown:
      return Object.GetObjAddrDown();
    case kx_ofObjAddrUp:
      return Object.GetAddressUp();
    case kx_ofDB1Fs:
      return Object.GetDB1FsRaw();
    case kx_ofDB2Fs:
      return Object.GetDB2FsRaw();
    case kx_ofCritMinFsOnEvNr:
      return Object.GetCritMinFsOnEvNrRaw();
    case kx_ofCritMaxFsOffEvNr:
      return Object.GetCritMaxFsOffEvNrRaw();
    case kx_ofForbidCalling:
      return Object.GetForbidCalling();
    case kx_ofChNr:
      return Object.GetChNr();
    case kx_ofNoFlags:
      return Object.GetNoFlags();
    case kx_ofNoCsvLog:
      return Object.GetNoCsvLog();
    case kx_ofNoMainLog:
      return Object.GetNoMainLog();
    default:
      break;
  }
  auto* formula = dynamic_cast<ObjektFrm*>(&Object);
  if (formula == nullptr) return 0;
  switch (Field) {
    case kx_offModule:
      return formula->GetModule();
    case kx_offLEDno:
      return formula->GetLEDno();
    case kx_offDOaddr:
      return formula->GetDOaddr();
    case kx_offExecutionCount:
      return formula->GetExecutionCount();
    case kx_offDenyDO:
      return formula->GetDenyDO();
    case kx_offBlinkLED:
      return formula->GetBlinkLED() ? 1 : 0;
    case kx_offEnableFirstControl:
      return formula->GetEnableFirstControl();
    // By the unit first, then by the value.
    case kx_offDelay:
      return (formula->IsDelayInMinutes() ? 256 : 0) + formula->GetDelay();
    default:
      return 0;
  }
}

// Sorts the list by the field, ascending or descending; objects that compare equal keep their
// ascending position either way. With KeepFirst the first object (a device's status object)
// stays first. The list is renumbered.
inline void SortObjectsByField(TKXObjektList& List, TKXObjectFields Field, bool Descending,
                               bool KeepFirst) {
  // The object number is the position.
  if (Field == kx_ofObjnr) List.Renumber();
  const int count = List.Count();
  const int first = KeepFirst ? std::min(count, 1) : 0;
  // Each key is taken once and sorted beside its position; the list then takes the order.
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  auto sorted = [&](auto& Keyed) {
    using TKeyed = std::remove_reference_t<decltype(Keyed[0])>;
    auto ascending = [](const TKeyed& A, const TKeyed& B) { return A.first < B.first; };
    auto descending = [](const TKeyed& A, const TKeyed& B) { return B.first < A.first; };
    if (Descending) {
      std::stable_sort(Keyed.begin(), Keyed.end(), descending);
    } else {
      std::stable_sort(Keyed.begin(), Keyed.end(), ascending);
    }
    for (std::size_t i = 0; i < Keyed.size(); ++i) {
      order[static_cast<std::size_t>(first) + i] = Keyed[i].second;
    }
  };
  if (SortsByText(Field)) {
    std::vector<std::pair<std::string, int>> keyed;
    keyed.reserve(static_cast<std::size_t>(count - first));
    for (int i = first; i < count; ++i) {
      keyed.emplace_back(ObjectSortText(*List.GetItem(i), Field), i);
    }
    sorted(keyed);
  } else {
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(static_cast<std::size_t>(count - first));
    for (int i = first; i < count; ++i) {
      keyed.emplace_back(ObjectSortNumber(*List.GetItem(i), Field), i);
    }
    sorted(keyed);
  }
  List.Reorder(order);
  List.Renumber();
}

}  // namespace qor
