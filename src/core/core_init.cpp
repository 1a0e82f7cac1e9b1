#include "core/core_init.h"

#include <mutex>

#include "foundation/bulk_heap.h"
#include "iec61850/scl_reader_dxml.h"
#include "iec61850/scl_reader_oxml.h"
#include "linuxconf/linux_conf.h"
#include "model/core_state.h"
#include "model/iec61850_list.h"

namespace qor {

void InitCore() {
  static std::once_flag once;
  std::call_once(once, [] {
    TBulkLoadHeap::KeepTrimming();
    RegisterLinuxConf();
    Register61850Loader(xml_msdom, [] { return std::make_unique<T61850SCL_DXML>(); });
    Register61850Loader(xml_oxml, [] { return std::make_unique<T61850SCL_OXML>(); });
    // Last, so a document never sees a half-filled set of registries.
    MarkCoreInitialised();
  });
}

}  // namespace qor
