#include "foundation/bulk_heap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace qor {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

#ifdef __GLIBC__
constexpr bool kGlibc = true;
#else
constexpr bool kGlibc = false;
#endif

// Blocks from a few bytes to above the size that would get a mapping of its own, written whole
// and read back, then freed in an order of their own.
void AllocateWriteAndFree() {
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  std::vector<std::size_t> sizes;
  for (std::size_t size = 8; size <= 40 * kMiB; size = size * 3 + 1) sizes.push_back(size);
  for (std::size_t size : sizes) {
    blocks.emplace_back(new unsigned char[size]);
    std::memset(blocks.back().get(), static_cast<int>(size & 0xFF), size);
  }
  for (std::size_t i = 0; i < sizes.size(); i += 2) blocks[i].reset();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (!blocks[i]) continue;
    EXPECT_EQ(blocks[i][0], sizes[i] & 0xFF);
    EXPECT_EQ(blocks[i][sizes[i] - 1], sizes[i] & 0xFF);
  }
}

TEST(BulkLoadHeap, OnlyLargeLoadsGetRoomAndTheHeapServesAsBefore) {
  struct Case {
    std::size_t Bytes;
    bool Prepared;
  };
  const Case cases[] = {
      {0, false}, {kMiB, false}, {8 * kMiB - 1, false}, {8 * kMiB, kGlibc}, {96 * kMiB, kGlibc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    {
      const TBulkLoadHeap heap(c.Bytes);
      EXPECT_EQ(heap.Prepared(), c.Prepared);
      AllocateWriteAndFree();
    }
    AllocateWriteAndFree();
  }
}

TEST(BulkLoadHeap, ScopesNestAndOverlapInThreads) {
  const TBulkLoadHeap outer(16 * kMiB);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int round = 0; round < 3; ++round) {
        const TBulkLoadHeap inner(12 * kMiB);
        AllocateWriteAndFree();
      }
    });
  }
  {
    const TBulkLoadHeap nested(24 * kMiB);
    AllocateWriteAndFree();
  }
  for (std::thread& thread : threads) thread.join();
  AllocateWriteAndFree();
}

}  // namespace
}  // namespace qor
