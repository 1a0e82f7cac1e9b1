// The main of every test executable. It starts the core as the program does, before any test
// or thread runs, as far as the suite's libraries reach: a suite links only what it tests, so
// the lower layers never depend on the start-up of the upper ones. With the core, the device
// links stay on loopback.

#include <gtest/gtest.h>

#if defined(QOR_TEST_INIT_CORE)
#include "core/core_init.h"
#include "loopback_links.h"
#elif defined(QOR_TEST_INIT_MODEL)
#include "model/core_state.h"
#endif

#if defined(QOR_TEST_QT)
#include <cstdlib>

#include "editor/helpers/exceptions.h"
#include "editor/helpers/qt_services.h"
#endif

int main(int argc, char** argv) {
#if defined(QOR_TEST_INIT_CORE)
  qor::InitCore();
  qor::test::KeepDeviceLinksOnLoopback();
#elif defined(QOR_TEST_INIT_MODEL)
  // The model alone: documents without Linux settings, which its tests stand in for.
  qor::MarkCoreInitialised();
#endif
  testing::InitGoogleTest(&argc, argv);
#if defined(QOR_TEST_QT)
  // Real widgets without a screen; a caller that chose a platform keeps it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The program's own application object, so that its exception handling is the one tested.
  qor::TQorApplication app(argc, argv);
  qor::TQtServicesInstaller services;
  return RUN_ALL_TESTS();
#else
  return RUN_ALL_TESTS();
#endif
}
