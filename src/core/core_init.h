#pragma once

namespace qor {

// Fills every registry through which a lower layer of the core calls an upper one: each
// configuration gets its Linux settings and the setup-version bridge. Every entry point (the
// program, the test mains, fuzz drivers, benchmarks) calls it before it creates a document and
// before it starts a thread; a document created earlier raises std::logic_error.
// Idempotent and safe to call from several threads.
void InitCore();

}  // namespace qor
