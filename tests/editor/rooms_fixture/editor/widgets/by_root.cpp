// An upward include spelt from the source root.
#include "editor/roads/road.h"

int ByRootValue() {
  return RoadValue();
}
