// An upward include through the parent folder.
#include "../roads/road.h"

int ByParentValue() {
  return RoadValue();
}
