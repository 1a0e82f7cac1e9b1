#pragma once

// The consistency check of a whole configuration: a fixed list of rules over its ports, port
// groups, devices, objects, formulas and the device's Linux settings. Each finding is one line,
// "ERROR: " or "WARNING: " followed by the message. Only errors fail a check.

#include <cstdint>
#include <string>
#include <vector>

namespace qor {

class Device;
class Objekt;
class Port;
class TIntegerRange;
class TKXSetupData;
class TLinuxConf;
struct TPortGroupRule;

class TKXSetupCheck {
 public:
  // Limits 100 and 200 until a run sets them.
  TKXSetupCheck() = default;
  TKXSetupCheck(const TKXSetupCheck&) = delete;
  TKXSetupCheck& operator=(const TKXSetupCheck&) = delete;

  // Runs every rule in order and appends the findings to Messages (which it does not clear).
  // The warning limit is twice MaxErrors. The rules stop when the error limit is reached; the
  // warning limit only stops the listing of warnings, so a check never passes with rules left
  // out. True when no error was reported. Reads the configuration, but recomputes its port
  // group links and formula members, and creates its Linux settings when it has none yet.
  bool Check(TKXSetupData& SetupData, std::vector<std::string>& Messages, int32_t MaxErrors);

  void ReportError(const std::string& Message);
  // Not listed once the warning limit is reached.
  void ReportWarning(const std::string& Message);

  int32_t GetErrorCount() const { return FErrorCount; }
  // The warnings listed.
  int32_t GetWarningCount() const { return FWarningCount; }
  int32_t GetMaxErrors() const { return FMaxErrors; }
  int32_t GetMaxWarnings() const { return FMaxWarnings; }
  // False once the error limit is reached.
  bool CanContinue() const { return FContinue; }

  // The largest address of a length in bytes: 1 is 255, 2 is 65535, any other 16777215.
  static int32_t GetAddressMask(int Length);
  // "port " and the range text for at most one number, else "ports " and the range text.
  static std::string GetPortsText(const TIntegerRange& Range);

 private:
  void Reset();

  void CheckNetworkInterfaces(TLinuxConf& Linux);
  void CheckHostAndDomainName(TLinuxConf& Linux);
  void CheckSerialInterfaces(TLinuxConf& Linux);
  void CheckPortGroups();
  void CheckRedundantGroup(const TIntegerRange& Range);
  void CheckTransparentGroup(const TIntegerRange& Range);
  void CheckPortGroup(const TIntegerRange& Range, const TPortGroupRule& Rule);
  void CheckTranslationGroup(const TIntegerRange& Range);
  void CheckTranslationDevices(Port& Master, int MasterNumber);
  void CheckListeningAddresses();
  void CheckPortLinkAddresses();
  void CheckProtocolSupport();
  void CheckPortWarnings();
  void CheckRepeatedUpAddresses();
  void CheckDevices();
  void CheckAsduTransfer();
  void CheckDownAddresses();
  void Check61850References();
  // The port of a device in use when that port is a real one (not the missing port's template
  // nor the GPS port) with the protocol; null otherwise.
  Port* InUseDevicePort(Device& Dev, int Protocol) const;
  void CheckAddressUpWidths();
  // DeviceNumber names objects of ordinary devices; formula and I/O objects name themselves.
  void CheckAddressUpWidth(const Objekt& Object, int DeviceNumber);
  void CheckFormulas();
  void CheckLoggingConfiguration(TLinuxConf& Linux);

  // The ports of the range that exist (1..port count), in ascending order.
  std::vector<Port*> ExistingPorts(const TIntegerRange& Range) const;
  int PortNumber(const Port* Prt) const;

  int32_t FErrorCount = 0;
  int32_t FWarningCount = 0;
  bool FContinue = true;
  int32_t FMaxErrors = 100;
  int32_t FMaxWarnings = 200;
  std::vector<std::string>* FMessages = nullptr;
  TKXSetupData* FSetupData = nullptr;
  struct TSlavePort {
    const Port* Prt;
    int Index;
  };
  // The IEC 60870 and Modbus slave ports in port order, without the GPS port.
  std::vector<TSlavePort> FSlavePorts;
};

// The check that a developer runs on demand.
bool CheckConfiguration(TKXSetupData& SetupData, std::vector<std::string>& Messages,
                        int32_t MaxErrors = 1000);
// The check before a configuration is written to a device.
bool CheckConfigurationForDevice(TKXSetupData& SetupData, std::vector<std::string>& Messages,
                                 int32_t MaxErrors = 100);

}  // namespace qor
