#pragma once

// A header of the widgets' own room.
inline int GridValue() {
  return 2;
}
