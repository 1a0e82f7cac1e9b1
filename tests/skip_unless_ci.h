#pragma once

// A test that needs what this machine may lack (root, the shared files) skips where it is
// missing, saying what is missing; under CI (the environment's CI set) the same lack fails it,
// so that a run there never passes without having tested.

#include <gtest/gtest.h>

#include <cstdlib>

// Ends the calling function: the test skips, or fails under CI, with the message.
#define SKIP_UNLESS_CI(Message)                    \
  do {                                             \
    if (std::getenv("CI") != nullptr) {            \
      FAIL() << (Message) << " (needed under CI)"; \
    } else {                                       \
      GTEST_SKIP() << (Message);                   \
    }                                              \
  } while (false)
