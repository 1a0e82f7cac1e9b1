#include "core/core_init.h"

#include <mutex>

#include "linuxconf/linux_conf.h"
#include "model/core_state.h"

namespace qor {

void InitCore() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterLinuxConf();
    // Last, so a document never sees a half-filled set of registries.
    MarkCoreInitialised();
  });
}

}  // namespace qor
