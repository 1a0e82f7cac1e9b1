#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <memory>
#include <thread>

#include "foundation/background_free.h"

namespace qor {
namespace {

// What is handed over is freed on the freeing thread, in its turn; the wait returns once it is.
TEST(BackgroundFree, FreesOnItsOwnThreadAndTheWaitSeesItFreed) {
  struct TFreed {
    TFreed(std::atomic<int>* CountTo, std::thread::id* NoteIn) : Count(CountTo), Where(NoteIn) {}
    TFreed(const TFreed&) = delete;
    TFreed& operator=(const TFreed&) = delete;
    std::atomic<int>* Count;
    std::thread::id* Where;
    ~TFreed() {
      *Where = std::this_thread::get_id();
      Count->fetch_add(1);
    }
  };
  std::atomic<int> freed{0};
  std::thread::id where;
  for (int i = 0; i < 3; ++i) FreeInBackground(std::make_unique<TFreed>(&freed, &where));
  // A holder that is not the last owner leaves the object to that owner.
  auto shared = std::make_shared<TFreed>(&freed, &where);
  FreeInBackground(std::shared_ptr<void>(shared));
  WaitForBackgroundFrees();
  EXPECT_EQ(freed.load(), 3);
  EXPECT_NE(where, std::this_thread::get_id());
  shared.reset();
  EXPECT_EQ(freed.load(), 4);
  EXPECT_EQ(where, std::this_thread::get_id());
}

// A child forked while the freeing thread waits for work ends as any process does: it has no such
// thread, and must not wait on what the parent's thread holds. A child that hung there is ended by
// its alarm, far past any normal end, and the test fails.
TEST(BackgroundFreeDeathTest, AForkedChildEndsWithoutTheFreeingThread) {
  GTEST_FLAG_SET(death_test_style, "fast");
  FreeInBackground(std::make_shared<int>(1));
  WaitForBackgroundFrees();
  EXPECT_EXIT(
      {
        ::alarm(60);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qor
