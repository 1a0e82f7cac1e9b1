/*
 * Nulls the cell objects along column 0 and row 0, the corner in the first loop.
 */
#include "editor/grids/grid_helpers.h"

#include "editor/grids/grid.h"

namespace qor {

void ClearGridHeaderObjects(TQorGrid& Grid) {
  for (int row = 0; row < Grid.RowCount(); ++row) Grid.SetObject(0, row, nullptr);
  for (int col = 1; col < Grid.ColCount(); ++col) Grid.SetObject(col, 0, nullptr);
}

}  // namespace qor
