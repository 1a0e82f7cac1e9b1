#pragma once

// Routines through which the port and device rules reach the editor's grids: the row kinds of
// the transposed port and device grids, clearing their cell objects, and the columns of the
// objects and formula grids.

#include "foundation/constants.h"

namespace qor {

class TDataToGridMainObj;
class TQorGrid;

// Clears column 0's cell object of every row and row 0's of every column from 1 on.
void ClearGridHeaderObjects(TQorGrid& Grid);
// The editor's port and device grids, registered when the editor makes them.
void SetEditorRowGrids(TQorGrid* Ports, TQorGrid* Devices);
// The field held by column 0 of a row of the editor's port or device grid; empty without one.
TKXPortFields GetPortRowKind(int Row);
TKXDeviceFields GetDeviceRowKind(int Row);
// The editor's objects and formula binders, registered when the editor makes them.
void SetEditorObjectBinders(TDataToGridMainObj* Objects, TDataToGridMainObj* Formulas);
void InsertObjectColumn(TKXObjectFields Field, TKXObjectFields AfterField);
void InsertFormulaColumn(TKXObjectFields Field, TKXObjectFields AfterField);
void RemoveObjectColumn(TKXObjectFields Field);
void RemoveFormulaColumn(TKXObjectFields Field);

}  // namespace qor
