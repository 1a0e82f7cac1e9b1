#include "foundation/constants.h"

namespace qor {

void NarrowCurrentFieldMasks(int productType, bool permitsIcmp, bool supports61850) {
  if (productType == 0) {
    CurrentPortFields = KXDPortFields;
  } else if (productType == 5 || productType == 6) {
    CurrentPortFields = KXPPortFields;
  } else {
    CurrentPortFields = PortFieldsNoRouting;
  }
  CurrentPortFields &= ~FieldBits({permitsIcmp ? kx_pfReplaceEventhrs : kx_pfWatchdog});

  CurrentDeviceFields = productType == 0 ? KXDDeviceFields : DeviceFieldsNoReplace;
  constexpr uint32_t iec61850Rows = FieldBits({kx_dfLoadXML, kx_dfBRCB});
  if (supports61850) {
    CurrentDeviceFields |= iec61850Rows;
  } else {
    CurrentDeviceFields &= ~iec61850Rows;
  }
}

}  // namespace qor
