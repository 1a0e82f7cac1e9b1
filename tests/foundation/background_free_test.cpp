#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qor
