#pragma once

// A header of the room that reaches upward: a file including it reaches the road too.
#include "../../editor/roads/road.h"
