/*
 * Replaces both grid row masks from constants on each call, so nothing from the previous product
 * carries over.
 */
#include "foundation/constants.h"

namespace qor {

void NarrowCurrentFieldMasks(int ProductType, bool PermitsIcmp, bool Supports61850) {
  if (ProductType == 0) {
    CurrentPortFields = KXDPortFields;
  } else if (ProductType == 5 || ProductType == 6) {
    CurrentPortFields = KXPPortFields;
  } else {
    CurrentPortFields = PortFieldsNoRouting;
  }
  // KXDPortFields already lacks kx_pfReplaceEventhrs, so product type 0 with ICMP keeps its
  // watchdog row and this line changes nothing.
  CurrentPortFields &= ~FieldBits({PermitsIcmp ? kx_pfReplaceEventhrs : kx_pfWatchdog});

  CurrentDeviceFields = ProductType == 0 ? KXDDeviceFields : DeviceFieldsNoReplace;
  constexpr uint32_t iec61850Rows = FieldBits({kx_dfLoadXML, kx_dfBRCB});
  if (Supports61850) {
    CurrentDeviceFields |= iec61850Rows;
  } else {
    CurrentDeviceFields &= ~iec61850Rows;
  }
}

}  // namespace qor
