// Includes only its own room: passes.
#include "editor/widgets/grid_part.h"
#include "grid_part.h"

int OwnRoomValue() {
  return GridValue();
}
