#include "foundation/record_pool.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "foundation/sanitizers.h"

#ifdef QOR_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#define QOR_POISON(Data, Size) ASAN_POISON_MEMORY_REGION(Data, Size)
#define QOR_UNPOISON(Data, Size) ASAN_UNPOISON_MEMORY_REGION(Data, Size)
#else
#define QOR_POISON(Data, Size) ((void)(Data), (void)(Size))
#define QOR_UNPOISON(Data, Size) ((void)(Data), (void)(Size))
#endif

namespace qor {

namespace {

constexpr std::size_t kPoolHugePage = std::size_t{2} << 20;
constexpr std::size_t kBlockBytes = kPoolHugePage;
// What a class's first block uses of its aligned 2 MiB.
constexpr std::size_t kStarterBytes = std::size_t{256} << 10;
constexpr std::size_t kGranule = 16;
constexpr std::size_t kClassCount = kMaxPooledRecord / kGranule;

struct TFreeRecord {
  TFreeRecord* Next;
};

// Sits at the start of its block, which is aligned to kBlockBytes, so that a record finds its
// block by masking its address.
struct TBlock {
  void* Raw = nullptr;
  TBlock* Prev = nullptr;
  TBlock* Next = nullptr;
  TFreeRecord* Free = nullptr;
  char* Bump = nullptr;
  char* End = nullptr;
  std::size_t Live = 0;
  bool Listed = false;  // in its pool's list of blocks with room
};

constexpr std::size_t kFirstRecord = (sizeof(TBlock) + 63) & ~std::size_t{63};
// An empty block gives back its pages from here on.
constexpr std::size_t kReturnFrom = std::size_t{64} << 10;

TBlock* BlockOf(void* Record) {
  return reinterpret_cast<TBlock*>(reinterpret_cast<std::uintptr_t>(Record) & ~(kBlockBytes - 1));
}

// Held for a few instructions at a time (a new block aside): cheaper than a mutex's two calls,
// which a file of a million objects would pay twice an object.
class TSpinLock {
 public:
  void lock() noexcept {
    while (FHeld.test_and_set(std::memory_order_acquire)) {
      while (FHeld.test(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() noexcept { FHeld.clear(std::memory_order_release); }

 private:
  std::atomic_flag FHeld;
};

// Memory for a block, aligned to kBlockBytes; Raw is what goes back to FreeBlockMemory. Each
// block is a mapping of its own, without slack: slack cut from the heap would share huge pages
// with the heap's other memory and make them resident whole. Under the address sanitizer a block
// is cut from the heap as before, where its leak checker and its reports on freed memory see it.
char* NewBlockMemory(void*& Raw) {
#ifndef QOR_UNDER_ASAN
  void* raw =
      ::mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (begin + kBlockBytes - 1) & ~(kBlockBytes - 1);
  if (aligned > begin) ::munmap(raw, aligned - begin);
  const std::uintptr_t tail = aligned + kBlockBytes;
  if (begin + 2 * kBlockBytes > tail)
    ::munmap(reinterpret_cast<void*>(tail), begin + 2 * kBlockBytes - tail);
  Raw = reinterpret_cast<void*>(aligned);
#else
  Raw = ::operator new(2 * kBlockBytes);  // an aligned block lies within
  const std::uintptr_t aligned =
      (reinterpret_cast<std::uintptr_t>(Raw) + kBlockBytes - 1) & ~(kBlockBytes - 1);
#endif
  return reinterpret_cast<char*>(aligned);
}

void FreeBlockMemory(void* Raw) noexcept {
#ifndef QOR_UNDER_ASAN
  ::munmap(Raw, kBlockBytes);
#else
  ::operator delete(Raw);
#endif
}

class TPool {
 public:
  void* Allocate(std::size_t RecordSize) {
    std::lock_guard<TSpinLock> lock(FLock);
    TBlock* block = FWithRoom;
    if (block == nullptr) block = NewBlock();
    void* record;
    if (block->Free != nullptr) {
      record = block->Free;
      QOR_UNPOISON(record, RecordSize);
      block->Free = block->Free->Next;
    } else {
      record = block->Bump;
      block->Bump += RecordSize;
    }
    if (block->Live++ == 0) --FEmpty;
    if (block->Free == nullptr && block->Bump + RecordSize > block->End) Unlist(block);
    QOR_UNPOISON(record, RecordSize);
    return record;
  }

  void Free(void* Record, std::size_t RecordSize) noexcept {
    std::lock_guard<TSpinLock> lock(FLock);
    TBlock* block = BlockOf(Record);
    QOR_UNPOISON(Record, sizeof(TFreeRecord));
    auto* free = static_cast<TFreeRecord*>(Record);
    free->Next = block->Free;
    block->Free = free;
    QOR_POISON(Record, RecordSize);
    if (!block->Listed) List(block);
    if (--block->Live > 0) return;
    if (FEmpty == 0) {
      FEmpty = 1;
      Empty(block);
      return;
    }
    Unlist(block);
    FreeBlockMemory(block->Raw);
    --FBlocks;
  }

  std::size_t Blocks() {
    std::lock_guard<TSpinLock> lock(FLock);
    return FBlocks;
  }

 private:
  TBlock* NewBlock() {
    void* raw = nullptr;
    char* start = NewBlockMemory(raw);
    // A class's first block is a small one of small pages: most classes never fill it (a new
    // model has a few records of many sizes), and a huge page each would clear 2 MiB for them at
    // start-up. A class that needs a second block is read in bulk and gets huge pages: a fresh
    // small page costs a fault each, which some virtual machines make dear.
    const bool starter = FBlocks == 0;
    if (!starter) AdviseHugePages(start, kBlockBytes);
    auto* block = new (start) TBlock();
    block->Raw = raw;
    block->Bump = start + kFirstRecord;
    block->End = start + (starter ? kStarterBytes : kBlockBytes);
    QOR_POISON(block->Bump, static_cast<std::size_t>(block->End - block->Bump));
    List(block);
    ++FEmpty;
    ++FBlocks;
    return block;
  }

  // The block kept empty starts afresh; what a large model wrote beyond its first pages goes
  // back to the system, so that closing a configuration does not leave a block per record size
  // resident. A block that held a few records only keeps its pages, so that making and deleting
  // one object in a loop does not take a fault each time.
  static void Empty(TBlock* Block) noexcept {
    char* start = reinterpret_cast<char*>(Block);
    char* kept = start + kReturnFrom;
    if (Block->Bump > kept) {
#ifndef QOR_UNDER_ASAN
      (void)::madvise(kept, static_cast<std::size_t>(Block->Bump - kept), MADV_DONTNEED);
#endif
    }
    Block->Free = nullptr;
    Block->Bump = start + kFirstRecord;
    QOR_POISON(Block->Bump, static_cast<std::size_t>(Block->End - Block->Bump));
  }

  void List(TBlock* Block) noexcept {
    Block->Prev = nullptr;
    Block->Next = FWithRoom;
    if (FWithRoom != nullptr) FWithRoom->Prev = Block;
    FWithRoom = Block;
    Block->Listed = true;
  }

  void Unlist(TBlock* Block) noexcept {
    if (Block->Prev != nullptr) Block->Prev->Next = Block->Next;
    if (Block->Next != nullptr) Block->Next->Prev = Block->Prev;
    if (FWithRoom == Block) FWithRoom = Block->Next;
    Block->Prev = Block->Next = nullptr;
    Block->Listed = false;
  }

  TSpinLock FLock;
  TBlock* FWithRoom = nullptr;
  std::size_t FEmpty = 0;
  std::size_t FBlocks = 0;
};

// Never destroyed: records may be freed by static destructors of other files.
std::array<TPool, kClassCount>& Pools() {
  static auto* pools = new std::array<TPool, kClassCount>();
  return *pools;
}

std::size_t RecordSizeOf(std::size_t Size) {
  const std::size_t size = Size < sizeof(TFreeRecord) ? sizeof(TFreeRecord) : Size;
  return (size + kGranule - 1) & ~(kGranule - 1);
}

}  // namespace

void* AllocateRecord(std::size_t Size) {
  if (Size > kMaxPooledRecord) return ::operator new(Size);
  const std::size_t recordSize = RecordSizeOf(Size);
  return Pools()[recordSize / kGranule - 1].Allocate(recordSize);
}

void FreeRecord(void* Record, std::size_t Size) noexcept {
  if (Record == nullptr) return;
  if (Size > kMaxPooledRecord) {
    ::operator delete(Record);
    return;
  }
  const std::size_t recordSize = RecordSizeOf(Size);
  Pools()[recordSize / kGranule - 1].Free(Record, recordSize);
}

std::size_t PooledBlockCount() {
  std::size_t blocks = 0;
  for (TPool& pool : Pools()) blocks += pool.Blocks();
  return blocks;
}

void AdviseHugePages(void* Data, std::size_t Size) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(Data);
  const std::uintptr_t first = (begin + kPoolHugePage - 1) & ~(kPoolHugePage - 1);
  const std::uintptr_t last = (begin + Size) & ~(kPoolHugePage - 1);
  if (first >= last) return;
  // A hint: without transparent huge pages the kernel says no and nothing changes.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace qor
