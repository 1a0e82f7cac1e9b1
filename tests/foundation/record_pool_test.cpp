/*
 * Fills several pool blocks with marked records, reads the marks back and watches how many blocks
 * come and go. AllocateRecord and FreeRecord both take the record's size, so each test keeps the
 * size at hand until the free. The pool is reached through free functions and outlives a test, so
 * block counts are compared with the count at the test's start, not with zero. One test asks the
 * kernel which blocks are still mapped, and the last runs four threads on the pool at once.
 */
#include "foundation/record_pool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "foundation/sanitizers.h"

namespace qor {
namespace {

// Enough records of 240 bytes to fill several blocks of 2 MiB.
constexpr std::size_t kSize = 240;
constexpr int kMany = 30000;

// The marks are read back only after the last write, so a record that overlapped an earlier one
// would have spoiled its first or last byte. The mark is the low byte of the index: record 300
// holds 44.
TEST(RecordPool, RecordsAreAlignedDisjointAndKeepTheirBytes) {
  std::vector<unsigned char*> records;
  for (int i = 0; i < kMany; ++i) {
    auto* record = static_cast<unsigned char*>(AllocateRecord(kSize));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(record) % 16, 0u);
    std::memset(record, i & 0xFF, kSize);
    records.push_back(record);
  }
  std::vector<unsigned char*> sorted = records;
  std::sort(sorted.begin(), sorted.end());
  // Sorted by address, neighbours at least 240 bytes apart cannot overlap.
  for (size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i] - sorted[i - 1], kSize);
  for (int i = 0; i < kMany; ++i) {
    const unsigned char* record = records[static_cast<size_t>(i)];
    ASSERT_EQ(record[0], i & 0xFF);
    ASSERT_EQ(record[kSize - 1], i & 0xFF);
  }
  for (unsigned char* record : records) FreeRecord(record, kSize);
}

TEST(RecordPool, BlocksGoBackWhenTheirRecordsGoKeepingOneSpare) {
  const std::size_t before = PooledBlockCount();
  std::vector<void*> records;
  for (int i = 0; i < kMany; ++i) records.push_back(AllocateRecord(kSize));
  const std::size_t full = PooledBlockCount();
  // 30000 records of 240 bytes are 7200000 bytes, about 3.4 blocks of 2097152, so four are needed.
  // One of them may be a spare counted in before, which leaves three new ones.
  EXPECT_GE(full, before + 3);
  // In random order, so that full blocks, blocks with room and the spare all take part.
  std::shuffle(records.begin(), records.end(), std::mt19937(7));
  for (size_t i = 0; i < records.size() / 2; ++i) FreeRecord(records[i], kSize);
  // The freed room is used again before a new block is made.
  std::vector<void*> again;
  for (size_t i = 0; i < records.size() / 2; ++i) again.push_back(AllocateRecord(kSize));
  EXPECT_EQ(PooledBlockCount(), full);
  // The first half of records holds pointers that were already freed; their room now belongs to
  // again. Freeing from the middle on keeps any record from being freed twice.
  for (size_t i = records.size() / 2; i < records.size(); ++i) FreeRecord(records[i], kSize);
  for (void* record : again) FreeRecord(record, kSize);
  EXPECT_LE(PooledBlockCount(), before + 1);
}

// Blocks are mappings of their own, except under the address sanitizer, which cuts them from the
// heap so that its checks see them; a block given back leaves the address space.
TEST(RecordPool, BlocksGivenBackAreUnmapped) {
#ifdef QOR_UNDER_ASAN
  GTEST_SKIP() << "blocks come from the heap under the address sanitizer";
#endif
  constexpr std::uintptr_t kBlock = std::uintptr_t{2} << 20;
  std::vector<void*> records;
  std::set<std::uintptr_t> blocks;
  for (int i = 0; i < kMany; ++i) {
    records.push_back(AllocateRecord(kSize));
    // Clearing the low 21 bits turns a record's address into the start of its block, which holds
    // because blocks are aligned to their own size.
    blocks.insert(reinterpret_cast<std::uintptr_t>(records.back()) & ~(kBlock - 1));
  }
  ASSERT_GE(blocks.size(), 3u);
  for (void* record : records) FreeRecord(record, kSize);
  size_t mapped = 0;
  for (std::uintptr_t block : blocks) {
    unsigned char resident = 0;
    // mincore fails with ENOMEM for an address range that is not mapped, so it can probe a block
    // without touching its memory.
    if (mincore(reinterpret_cast<void*>(block), 4096, &resident) == 0) {
      ++mapped;
      // The spare of the size keeps only its first pages resident.
      constexpr std::size_t kKept = std::size_t{64} << 10;
      // One byte for each page: (2097152 - 65536) / 4096 = 496. Bit 0 of a byte tells whether the
      // page is resident.
      std::vector<unsigned char> pages((kBlock - kKept) / 4096);
      ASSERT_EQ(mincore(reinterpret_cast<void*>(block + kKept), kBlock - kKept, pages.data()), 0);
      EXPECT_EQ(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }),
                0);
    } else {
      EXPECT_EQ(errno, ENOMEM);
    }
  }
  EXPECT_LE(mapped, 1u);  // the spare of the size
  // And it serves records afresh.
  records.clear();
  for (int i = 0; i < kMany; ++i) {
    auto* record = static_cast<unsigned char*>(AllocateRecord(kSize));
    std::memset(record, i & 0xFF, kSize);
    records.push_back(record);
  }
  for (int i = 0; i < kMany; ++i) {
    EXPECT_EQ(static_cast<unsigned char*>(records[static_cast<size_t>(i)])[kSize - 1], i & 0xFF);
  }
  for (void* record : records) FreeRecord(record, kSize);
}

TEST(RecordPool, SizesShareNoRecordAndLargeRecordsUseTheHeap) {
  // clang-format off
  const std::size_t sizes[] = {1, 8, 16, 17, 392, 1000, kMaxPooledRecord, kMaxPooledRecord + 1, 5000};
  // clang-format on
  std::vector<std::pair<unsigned char*, std::size_t>> records;
  for (int round = 0; round < 50; ++round) {
    for (std::size_t size : sizes) {
      auto* record = static_cast<unsigned char*>(AllocateRecord(size));
      // The mark is the low byte of the size: 1000 gives 232.
      std::memset(record, static_cast<int>(size & 0xFF), size);
      records.emplace_back(record, size);
    }
  }
  for (const auto& [record, size] : records) {
    ASSERT_EQ(record[0], size & 0xFF) << size;
    ASSERT_EQ(record[size - 1], size & 0xFF) << size;
    FreeRecord(record, size);
  }
  FreeRecord(nullptr, 8);
}

TEST(RecordPool, ThreadsAllocateAndFreeSideBySide) {
  auto work = [](unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::pair<unsigned char*, unsigned char>> live;
    for (int i = 0; i < 20000; ++i) {
      if (!live.empty() && random() % 3 == 0) {
        const size_t at = random() % live.size();
        EXPECT_EQ(live[at].first[kSize - 1], live[at].second);
        FreeRecord(live[at].first, kSize);
        // The last entry fills the gap, so removal moves nothing else; the order of live does not
        // matter.
        live[at] = live.back();
        live.pop_back();
      } else {
        auto* record = static_cast<unsigned char*>(AllocateRecord(kSize));
        const auto mark = static_cast<unsigned char>(random());
        std::memset(record, mark, kSize);
        live.emplace_back(record, mark);
      }
    }
    for (const auto& [record, mark] : live) {
      EXPECT_EQ(record[0], mark);
      FreeRecord(record, kSize);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, t + 1);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace qor
