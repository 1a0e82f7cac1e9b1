#pragma once

// What the records of a configuration (ports, devices, data objects) ask of the configuration
// they belong to. The configuration document implements it; tests use a small one of their own.

#include <string>
#include <string_view>

namespace qor {

class TCountClass;
class TUniqueStringList;
class TProductConfSettings;
class T61850DataList;
class Port;
class Device;

class TKXSetupOwner {
 public:
  virtual ~TKXSetupOwner() = default;

  // The counter in which counted objects register their upward addresses.
  virtual TCountClass& AddressCounter() = 0;
  // 5 or 6.
  virtual int GetModelGeneration() const = 0;
  virtual const TProductConfSettings& ProductSettings() const = 0;

  virtual TUniqueStringList& PortNames() = 0;
  virtual TUniqueStringList& DeviceNames() = 0;

  // Port by index: 102 the virtual port; an index outside the list the out-of-range template.
  virtual Port* GetPrt(int Index) = 0;
  // Position of a port in the port list, -1 when it is not there.
  virtual int IndexOfPort(const Port* Port) const = 0;
  virtual bool IsVirtualPort(const Port* Port) const = 0;
  virtual int GetDeviceCount() const = 0;
  virtual Device* GetDev(int Index) = 0;
  // Gives every object (status objects included) of every device on port portIndex that kind.
  virtual void SetTimeTagKindOfPortDevices(int PortIndex, int Kind) = 0;

  // The loaded IEC 61850 descriptions, against which device filters are resolved.
  virtual T61850DataList* Get61850List() = 0;

  // The modem chat file of the device's Linux settings (product types 5 and 6).
  virtual std::string GetLinuxChatFileText() = 0;
  virtual void SetLinuxChatFileText(std::string_view Text) = 0;
  // The address of a network interface as the device's Linux settings give it; empty if unknown.
  virtual std::string GetInterfaceIP(std::string_view InterfaceName) = 0;
};

}  // namespace qor
