#pragma once

// A road's header: the widgets' room below must not reach it.
inline int RoadValue() {
  return 1;
}
