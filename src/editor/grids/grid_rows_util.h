#pragma once

// What the port and device grids' rules share: row-kind bit sets, the grids' shape (a row per
// shown kind, a column per record) and the small helpers their editors use.

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_rows.h"
#include "model/setup_data.h"

namespace qor::grid_rows {

constexpr uint32_t Bit(int Kind) {
  return uint32_t{1} << Kind;
}

constexpr uint32_t Kinds(std::initializer_list<int> List) {
  uint32_t bits = 0;
  for (int kind : List) bits |= Bit(kind);
  return bits;
}

inline bool Has(uint32_t Set, int Kind) {
  return Kind >= 0 && Kind < 32 && (Set & Bit(Kind)) != 0;
}

// The row's kind, kept as column 0's object; 0 for anything else.
inline int RowKindOf(TQorGrid* Grid, int Row, std::size_t KindCount) {
  const auto value = reinterpret_cast<uintptr_t>(Grid->GetObject(0, Row));
  return value < KindCount ? static_cast<int>(value) : 0;
}

inline QColor ButtonFace() {
  return QApplication::palette().color(QPalette::Button);
}

// The product's row sets, for both grids.
inline void NarrowRowMasks(TKXSetupData& Setup) {
  const TProductConfSettings& product = Setup.GetProductSettings();
  NarrowCurrentFieldMasks(Setup.GetProductType(), product.HasFeature(prIcmp),
                          product.IsSupported(10));
}

// A row per shown kind (its kind as column 0's object), a column per record (the record as row
// 0's object); at least two columns, so an empty list still shows its captions.
template <class TItemAt>
void BuildRowGrid(TQorGrid* Grid, uint32_t RowsAll, uint32_t RowsShown, std::size_t KindCount,
                  int Count, TItemAt ItemAt) {
  Grid->BeginUpdate();
  Grid->ClearObjects();
  Grid->SetFixedCols(1);
  Grid->SetFixedRows(1);
  Grid->SetColCount(std::max(Count + 1, 2));
  Grid->SetRowCount(1 + std::popcount(RowsAll & RowsShown));
  int row = 1;
  for (int kind = 0; kind < static_cast<int>(KindCount); ++kind) {
    if (!Has(RowsShown, kind)) continue;
    Grid->SetObject(0, row++, reinterpret_cast<void*>(static_cast<uintptr_t>(kind)));
  }
  for (int i = 0; i < Count; ++i) Grid->SetObject(i + 1, 0, ItemAt(i));
  Grid->EndUpdate();
}

template <class TList>
void AddComboList(TQorGrid* Grid, const TList& List, int Selected) {
  Grid->ClearComboItems();
  for (size_t i = 0; i < List.size(); ++i) {
    Grid->AddComboItem(std::string(List[i]), static_cast<int>(i));
  }
  Grid->SetComboItemIndex(Selected >= 0 && Selected < static_cast<int>(List.size()) ? Selected
                                                                                    : -1);
}

// A flagged name (repeated, or with a dot) edits on yellow. The editor is made after its
// properties: colour it once it exists.
inline void ColourNameEditor(TQorGrid* Grid, int ACol, int ARow, bool Flagged) {
  const QColor colour = Flagged ? QColor(Qt::yellow) : QColor(Qt::white);
  QTimer::singleShot(0, Grid, [Grid, colour, ACol, ARow] {
    if (Grid->EditCol() == ACol && Grid->EditRow() == ARow) Grid->SetEditorColor(colour);
  });
}

}  // namespace qor::grid_rows
