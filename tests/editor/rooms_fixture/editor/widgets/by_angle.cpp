// An upward include in angle brackets.
#include <editor/roads/road.h>

int ByAngleValue() {
  return RoadValue();
}
