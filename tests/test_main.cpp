// The main of every test executable. It starts the core as the program does, before any test
// or thread runs, as far as the suite's libraries reach: a suite links only what it tests, so
// the lower layers never depend on the start-up of the upper ones. With the core, the device
// links stay on loopback. Each test process has a temporary folder of its own (TMPDIR), removed at
// its end: the program's temporary folder is one per user, which test runs at once (a suite's
// shares, two developers' runs) must not share.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(QOR_TEST_INIT_CORE)
#include "core/core_init.h"
#include "loopback_links.h"
#elif defined(QOR_TEST_INIT_MODEL)
#include "model/core_state.h"
#endif

#if defined(QOR_TEST_QT)
#include "editor/helpers/exceptions.h"
#include "editor/helpers/qt_services.h"
#endif

namespace {

// A fresh folder below the inherited TMPDIR (or /tmp) as TMPDIR, before anything reads it.
class TPrivateTempFolder {
 public:
  TPrivateTempFolder() {
    const char* inherited = std::getenv("TMPDIR");
    std::string pattern =
        std::string(inherited != nullptr && inherited[0] == '/' ? inherited : "/tmp") +
        "/qor-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    FFolder = pattern;
    setenv("TMPDIR", FFolder.c_str(), 1);
  }
  ~TPrivateTempFolder() {
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
  }
  TPrivateTempFolder(const TPrivateTempFolder&) = delete;
  TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

 private:
  std::string FFolder;
};

}  // namespace

int main(int argc, char** argv) {
  const TPrivateTempFolder temp;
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
