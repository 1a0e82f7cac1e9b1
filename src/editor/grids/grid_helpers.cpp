#include "editor/grids/grid_helpers.h"

#include <cstdint>

#include "editor/grids/grid.h"
#include "editor/grids/grid_binder.h"

namespace qor {

namespace {

TQorGrid* GPorts = nullptr;
TQorGrid* GDevices = nullptr;
TDataToGridMainObj* GObjects = nullptr;
TDataToGridMainObj* GFormulas = nullptr;

// Column 0 holds the row's field as its ordinal.
template <typename Field>
Field RowKind(TQorGrid* Grid, int Row, std::size_t Count) {
  if (Grid == nullptr) return Field{};
  const auto value = reinterpret_cast<uintptr_t>(Grid->GetObject(0, Row));
  return value < Count ? static_cast<Field>(value) : Field{};
}

}  // namespace

void ClearGridHeaderObjects(TQorGrid& Grid) {
  for (int row = 0; row < Grid.RowCount(); ++row) Grid.SetObject(0, row, nullptr);
  for (int col = 1; col < Grid.ColCount(); ++col) Grid.SetObject(col, 0, nullptr);
}

void SetEditorRowGrids(TQorGrid* Ports, TQorGrid* Devices) {
  GPorts = Ports;
  GDevices = Devices;
}

TKXPortFields GetPortRowKind(int Row) {
  return RowKind<TKXPortFields>(GPorts, Row, KXPortFieldCount);
}

TKXDeviceFields GetDeviceRowKind(int Row) {
  return RowKind<TKXDeviceFields>(GDevices, Row, KXDeviceFieldCount);
}

void SetEditorObjectBinders(TDataToGridMainObj* Objects, TDataToGridMainObj* Formulas) {
  GObjects = Objects;
  GFormulas = Formulas;
}

void InsertObjectColumn(TKXObjectFields Field, TKXObjectFields AfterField) {
  if (GObjects != nullptr) GObjects->InsertColumn(Field, AfterField);
}

void InsertFormulaColumn(TKXObjectFields Field, TKXObjectFields AfterField) {
  if (GFormulas != nullptr) GFormulas->InsertColumn(Field, AfterField);
}

void RemoveObjectColumn(TKXObjectFields Field) {
  if (GObjects != nullptr) GObjects->RemoveColumn(Field);
}

void RemoveFormulaColumn(TKXObjectFields Field) {
  if (GFormulas != nullptr) GFormulas->RemoveColumn(Field);
}

}  // namespace qor
