#pragma once

// Heap room for a load that makes a large model at once.

#include <cstddef>

namespace qor {

// While it lives, the heap is ready for a load that allocates about Bytes in many pieces (a large
// file read into a model): the room is taken from the system in one go and marked for huge
// pages, so that the load does not take a page fault every 4 KiB, which some virtual machines
// make dear, and large arrays come from that room instead of mappings of their own. When the last
// such scope ends, the heap gives back what the load left free. A load of a few MiB is left as it
// is, and so is any heap but glibc's (a sanitizer's too). Scopes may nest and may overlap in
// several threads.
//
// glibc's thresholds are process-wide: from the first such load on, blocks up to 32 MiB come from
// the heap, where glibc's own dynamic rule would end after freeing a block of 32 MiB; outside a
// load the free top of the heap and of the worker threads' arenas goes back beyond 128 KiB
// (KeepTrimming), which that rule would raise to 64 MiB for good. That rule, and the thresholds
// of MALLOC_ or GLIBC_TUNABLES variables, no longer apply.
class TBulkLoadHeap {
 public:
  explicit TBulkLoadHeap(std::size_t Bytes);
  ~TBulkLoadHeap();
  TBulkLoadHeap(const TBulkLoadHeap&) = delete;
  TBulkLoadHeap& operator=(const TBulkLoadHeap&) = delete;

  // Whether the heap was readied (its room may still have been refused).
  bool Prepared() const { return FPrepared; }
  // Whether this program's heap can be readied at all: glibc's, without a sanitizer.
  static bool Supported();
  // Fixes the heap's trim threshold at glibc's first value, so that what a large piece of work
  // freed at the top of the heap, or of a worker thread's arena, goes back to the system instead
  // of staying resident for the rest of the process; called at the start of the core.
  static void KeepTrimming();
  // After a large model went: the free memory inside the heap, holes beneath blocks that are
  // still in use, which glibc keeps resident and gives back only when asked, goes back to the
  // system. Nothing under another heap.
  static void GiveBackFreeMemory();

 private:
  bool FPrepared = false;
  // Holds the heap's memory below the first huge page of the room while the load runs, so that
  // the load starts at a huge page and not in small pages before it. Unused under a sanitizer.
  [[maybe_unused]] void* FFiller = nullptr;
};

}  // namespace qor
