#pragma once

// Freeing a large structure on a thread of its own: a parsed document of many megabytes takes
// about as long to free as to parse, and its caller's answer need not wait for that. The thread
// runs at the lowest priority, so on a busy or single processor it takes only time nobody else
// wants; it starts with the first structure handed over.

#include <memory>

namespace qor {

// Frees Garbage (when this was its last owner) on the freeing thread. Safe from any thread.
void FreeInBackground(std::shared_ptr<void> Garbage);

template <class T>
void FreeInBackground(std::unique_ptr<T> Garbage) {
  if (Garbage) FreeInBackground(std::shared_ptr<void>(std::move(Garbage)));
}

// Returns once everything handed over so far is freed (a measurement, a test, the process's end).
void WaitForBackgroundFrees();

}  // namespace qor
