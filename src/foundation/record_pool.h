#pragma once

// Memory for the many small records of a large configuration (its data objects above all).
// Records of one size are cut from blocks of 2 MiB that the kernel may back with huge pages, so
// that reading a file of a million objects does not take a page fault for every few objects and
// a heap header for each. A block goes back when its last record goes; one empty block a size is
// kept, so that making and deleting one object in a loop does not allocate a block each time.
// Thread-safe.

#include <cstddef>

namespace qor {

// Records above this size come from the general heap.
inline constexpr std::size_t kMaxPooledRecord = 1024;

// Room for a record of Size bytes, aligned for any type; raises std::bad_alloc.
void* AllocateRecord(std::size_t Size);
// Gives back what AllocateRecord(Size) gave; Size must be the same.
void FreeRecord(void* Record, std::size_t Size) noexcept;

// A base for records a configuration holds by the hundred thousand: new and delete of the class
// (and of its subclasses, through a virtual destructor) go to the pools.
struct TPooledRecord {
  static void* operator new(std::size_t Size) { return AllocateRecord(Size); }
  static void operator delete(void* Record, std::size_t Size) noexcept { FreeRecord(Record, Size); }
};

// Blocks the pools hold now (for tests and measurements).
std::size_t PooledBlockCount();

// Asks the kernel to back the whole huge pages within [Data, Data + Size) with huge pages when
// they are first touched; a hint that may be ignored.
void AdviseHugePages(void* Data, std::size_t Size) noexcept;

}  // namespace qor
