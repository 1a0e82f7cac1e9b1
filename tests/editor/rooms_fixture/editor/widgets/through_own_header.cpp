// Reaches the road through a header of its own room.
#include "through_header.h"

int ThroughValue() {
  return RoadValue();
}
