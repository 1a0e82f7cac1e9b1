#pragma once

// HTTP downloads on a worker thread, reported on the main thread.

namespace qor {

class TKXDownloader;

}  // namespace qor
