#pragma once

// The actions of the grid popups that other parts of the editor carry out: the template maker,
// the formula tool (for the developer window) and the forbidden-ports dialog. Each part registers
// its routine at start-up; until then the item is there and does nothing.

#include <functional>

namespace qor {

class Device;
class Port;

struct TEditingPopupEntries {
  std::function<void(Device& Dev)> CreateDeviceTemplate;
  std::function<void(Port& Prt)> CreatePortTemplate;
  // Starts the formula tool where it is there; nothing (and no message) where not.
  std::function<void()> RunVexcal;
  // Mode 1 removes, 2 adds, 3 sets the ports of the objects of device DeviceNumber (from 1).
  std::function<void(int Mode, int DeviceNumber)> ForbiddenPorts;
};

TEditingPopupEntries& EditingPopupEntries();

}  // namespace qor
