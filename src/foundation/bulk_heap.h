#pragma once

// Heap room for a load that makes a large model at once.

#include <cstddef>

namespace qor {

// While it lives, the heap is ready for a load that allocates about Bytes in many pieces (a large
// file read into a model): the room is taken from the system in one go and marked for huge
// pages, so that the load does not take a page fault every 4 KiB, which some virtual machines
// make dear, and large arrays come from that room instead of mappings of their own. What the
// load leaves unused goes back to the system later, when the heap is next trimmed. A load of a
// few MiB, or a heap other than glibc's, is left as it is. Scopes may nest and may overlap in
// several threads.
class TBulkLoadHeap {
 public:
  explicit TBulkLoadHeap(std::size_t Bytes);
  ~TBulkLoadHeap();
  TBulkLoadHeap(const TBulkLoadHeap&) = delete;
  TBulkLoadHeap& operator=(const TBulkLoadHeap&) = delete;

  // Whether the room was made.
  bool Prepared() const { return FPrepared; }

 private:
  bool FPrepared = false;
  // Holds the heap's memory below the first huge page of the room while the load runs, so that
  // the load starts at a huge page and not in small pages before it.
  void* FFiller = nullptr;
};

}  // namespace qor
