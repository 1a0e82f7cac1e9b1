#include "foundation/bulk_heap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qor {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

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
  const bool ready = TBulkLoadHeap::Supported();
  struct Case {
    std::size_t Bytes;
    bool Prepared;
  };
  const Case cases[] = {
      {0, false}, {kMiB, false}, {8 * kMiB - 1, false}, {8 * kMiB, ready}, {96 * kMiB, ready},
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

#ifdef __GLIBC__
void* volatile gSink;

size_t HeapBytes() {
  return mallinfo2().arena;
}

// A block of the heap freed again, at its top: a free that large trims the top when it may.
void FreeAtTheTop() {
  gSink = std::malloc(16 * kMiB);
  std::free(gSink);
}
#endif

// The room stays while any scope lives, whichever thread ends its own first; after the last one
// the heap gives back what is free and large blocks get mappings of their own again.
TEST(BulkLoadHeap, TheRoomLastsUntilTheLastScopeAndGoesBackThen) {
#ifdef __GLIBC__
  if (!TBulkLoadHeap::Supported()) GTEST_SKIP() << "the heap is a sanitizer's, not glibc's";
  std::optional<TBulkLoadHeap> outer(std::in_place, 200 * kMiB);
  EXPECT_GE(HeapBytes(), 200 * kMiB);
  std::thread([] {
    const TBulkLoadHeap inner(200 * kMiB);
    AllocateWriteAndFree();
  }).join();
  {
    const TBulkLoadHeap nested(100 * kMiB);
    AllocateWriteAndFree();
  }
  FreeAtTheTop();
  EXPECT_GE(HeapBytes(), 200 * kMiB);
  outer.reset();
  EXPECT_LT(HeapBytes(), 64 * kMiB);
  const size_t mapped = mallinfo2().hblkhd;
  gSink = std::malloc(100 * kMiB);
  EXPECT_GE(mallinfo2().hblkhd, mapped + 100 * kMiB);
  std::free(gSink);
  AllocateWriteAndFree();
#else
  GTEST_SKIP() << "the heap is not glibc's";
#endif
}

}  // namespace
}  // namespace qor
