#pragma once

// Two popup actions carried out by a part the caller does not hold: the formula tool, which the
// tools road registers for the developer window in the room below it, and the forbidden-ports
// dialog, which the port group dialogs register for the device popup. Until registered the item
// is there and does nothing.

#include <functional>

namespace qor {

struct TEditingPopupEntries {
  // Starts the formula tool where it is there; nothing (and no message) where not.
  std::function<void()> RunVexcal;
  // Mode 1 removes, 2 adds, 3 sets the ports of the objects of device DeviceNumber (from 1).
  std::function<void(int Mode, int DeviceNumber)> ForbiddenPorts;
};

TEditingPopupEntries& EditingPopupEntries();

}  // namespace qor
