#include "foundation/bulk_heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "foundation/record_pool.h"
#include "foundation/sanitizers.h"

// A sanitizer brings its own allocator, which glibc's thresholds do not reach.
#if defined(__GLIBC__) && !defined(QOR_UNDER_ASAN) && !defined(QOR_UNDER_TSAN)
#define QOR_GLIBC_HEAP 1
#include <malloc.h>
#endif

namespace qor {

#ifdef QOR_GLIBC_HEAP

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kHugePage = 2 * kMiB;
// Below this a load takes few faults; the room would only cost a few system calls.
constexpr std::size_t kLeastBytes = 8 * kMiB;
constexpr std::size_t kMostBytes = std::size_t{1} << 30;
// glibc's default for the number of blocks with mappings of their own.
constexpr int kMostMappings = 65536;
// glibc's own ceiling for the size above which a block gets a mapping of its own; its dynamic
// rule moves the threshold there once a block that large was freed.
constexpr int kMappingThreshold = 32 << 20;
// glibc's first trim threshold. Its dynamic rule raises it to twice the mapping threshold, up to
// 64 MiB, and then the free top of the heap and of every worker thread's arena stays resident up
// to that for the rest of the process: a save that packs with several threads left 15 MiB in
// each thread's arena.
constexpr int kTrimThreshold = 128 << 10;
// While a load runs the heap keeps its whole room, which the first free would trim otherwise:
// -1 turns trimming off.
constexpr int kNoTrim = -1;

std::mutex gLock;
int gLoads = 0;

}  // namespace

bool TBulkLoadHeap::Supported() {
  return true;
}

void TBulkLoadHeap::KeepTrimming() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gLoads == 0) ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void TBulkLoadHeap::GiveBackFreeMemory() {
  std::lock_guard<std::mutex> lock(gLock);
  // A load that runs keeps its room.
  if (gLoads == 0) ::malloc_trim(0);
}

TBulkLoadHeap::TBulkLoadHeap(std::size_t Bytes) {
  if (Bytes < kLeastBytes) return;
  Bytes = std::min(Bytes, kMostBytes);
  std::lock_guard<std::mutex> lock(gLock);
  if (gLoads++ == 0) {
    ::mallopt(M_MMAP_THRESHOLD, kMappingThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kNoTrim);
  }
  FPrepared = true;
  // In one piece from the heap, not a mapping: the heap writes a header at the start of each
  // piece before the advice can come, and a page written before it keeps its huge page small.
  ::mallopt(M_MMAP_MAX, 0);
  void* room = std::malloc(Bytes);
  ::mallopt(M_MMAP_MAX, kMostMappings);
  if (room == nullptr) return;  // the load runs as it would have
  AdviseHugePages(room, Bytes);
  // The room goes back to the heap's free top but for its memory below the first huge page.
  const auto at = reinterpret_cast<std::uintptr_t>(room);
  const std::size_t below = ((at + kHugePage - 1) & ~(kHugePage - 1)) - at;
  if (below < 64) {
    std::free(room);
    return;
  }
  void* filler = std::realloc(room, below);
  FFiller = filler != nullptr ? filler : room;
}

TBulkLoadHeap::~TBulkLoadHeap() {
  if (!FPrepared) return;
  std::lock_guard<std::mutex> lock(gLock);
  std::free(FFiller);
  if (--gLoads > 0) return;
  ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  // The file's text and other passing blocks of the load lie under the model's memory, as free
  // but resident holes that only a trim gives back.
  ::malloc_trim(0);
}

#else

bool TBulkLoadHeap::Supported() {
  return false;
}

void TBulkLoadHeap::KeepTrimming() {}
void TBulkLoadHeap::GiveBackFreeMemory() {}

TBulkLoadHeap::TBulkLoadHeap(std::size_t /*Bytes*/) {}
TBulkLoadHeap::~TBulkLoadHeap() = default;

#endif

}  // namespace qor
