#pragma once

// Clearing the header cells' objects of the editor's transposed port and device grids.

namespace qor {

class TQorGrid;

// Clears column 0's cell object of every row and row 0's of every column from 1 on.
void ClearGridHeaderObjects(TQorGrid& Grid);

}  // namespace qor
