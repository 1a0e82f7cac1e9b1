// The main of every test executable. It starts the core as the program does, before any test
// or thread runs, as far as the suite's libraries reach: a suite links only what it tests, so
// the lower layers never depend on the start-up of the upper ones. With the core, the device
// links stay on loopback. Each test process has a temporary folder of its own (TMPDIR), removed at
// its end: the program's temporary folder is one per user, which test runs at once (a suite's
// shares, two developers' runs) must not share. Every skipped test prints one line with its
// reason, which the brief output leaves nameless, so that script/test can say what was skipped.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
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
#include "modifier_keys.h"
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
  // Empty when none could be made.
  const std::string& Path() const { return FFolder; }

 private:
  std::string FFolder;
};

#if defined(QOR_TEST_QT)
// Real widgets without a screen, on the offscreen platform with a laptop's screen of 1366x768
// (its own is smaller): windows are tested at the size the program is made for. A caller that
// chose another platform, or a screen of its own, keeps it.
void UseLaptopScreen(const std::string& Folder) {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen != nullptr && std::string(chosen) != "offscreen") return;
  std::string platform = "offscreen";
  const std::string config = Folder + "/offscreen-screen.json";
  if (FILE* file = Folder.empty() ? nullptr : std::fopen(config.c_str(), "w")) {
    std::fputs(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, )"
               R"("height": 768, "logicalDpi": 96}]})",
               file);
    if (std::fclose(file) == 0) platform += ":configfile=" + config;
  }
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}
#endif

// "[ SKIP WHY ] Suite.Test: reason" on one line (script/skipped_tests reads it).
class TSkipReasons : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& Test) override {
    const testing::TestResult& result = *Test.result();
    if (!result.Skipped()) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      if (result.GetTestPartResult(i).skipped()) reason += result.GetTestPartResult(i).message();
    }
    for (char& c : reason) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::printf("[ SKIP WHY ] %s.%s: %s\n", Test.test_suite_name(), Test.name(),
                reason.empty() ? "(no reason given)" : reason.c_str());
    std::fflush(stdout);
  }
};

#if defined(QOR_TEST_QT)
// Every test starts with no modifier key held, whatever the one before it pressed last.
class TNoKeyHeld : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { qor::test::LetGoOfModifierKeys(); }
};
#endif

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
  testing::UnitTest::GetInstance()->listeners().Append(new TSkipReasons);
#if defined(QOR_TEST_QT)
  UseLaptopScreen(temp.Path());
  // The program's own application object, so that its exception handling is the one tested.
  qor::TQorApplication app(argc, argv);
  qor::TQtServicesInstaller services;
  testing::UnitTest::GetInstance()->listeners().Append(new TNoKeyHeld);
  return RUN_ALL_TESTS();
#else
  return RUN_ALL_TESTS();
#endif
}
