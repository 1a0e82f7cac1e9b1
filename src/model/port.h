#pragma once

// A communication port of the gateway (serial line, modem line or TCP/IP channel) with its
// protocol settings, and the built-in ports that belong to the configuration itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "model/base_types.h"

namespace qor {

class TKXSetupOwner;
class TUniqueString;

// The SMS settings of a port with protocol 26.
struct ProtoSMSData {
  std::string PhoneNumber;
  int32_t MaxSMSCount = 50;
  uint8_t AllowReboot = 0;
  uint8_t AllowCommands = 0;
};

// The plain settings of a port: what a reset sets to the defaults below and a copy takes over
// as a whole. The file formats read and write the public ones as they are; the protected ones
// have accessors with rules.
struct TPortData {
  uint8_t Upward = 0;
  uint8_t BaudRate = 6;
  uint8_t Parity = 0;
  uint8_t StopBit = 0;
  uint8_t IECObjectLength = 1;
  uint8_t Spare = 0;
  uint8_t FailedQueryCountfordisablingcontr = 0;
  uint8_t QueryIntervalforRetryBalmode = 0;
  uint8_t LengthOfASDUAddress = 1;
  uint8_t PortLinkAddressLength = 1;
  uint8_t AllowRouting = 0;
  uint8_t DataBits = 0;
  uint8_t SupressEcho = 0;
  uint16_t PortLinkAddress = 0;
  uint16_t IECPortASDUAddress = 0;
  uint16_t PollingAnsweringDelay = 0;
  uint16_t QueryTimeout = 0;
  int32_t ControlTakeOverDOobjAddr = 0;
  int32_t ControlTakeOverDIobjAddr = 0;
  // Read only from CSV files of version 15.
  int16_t LegacyValue = 80;
  // The file the chat script was last loaded from.
  std::string ChatFileName;
  uint8_t UseDtrAsPower = 0;
  int32_t ConnectionCheckPeriod = 20;
  int32_t DeviceId = 0;
  uint8_t UseDeviceId = 0;
  uint8_t ReplaceEventhrs = 0;
  std::string Timezone = "localtime";
  uint8_t TimezoneValid = 1;
  std::string InterfaceName = "eth0";
  std::string WebUser;
  // A secret: never written to a log or a text form.
  std::string WebPassword;
  uint8_t ForbidOutputs = 1;
  uint8_t CustomContent = 0;
  uint8_t EnableLogging = 1;
  uint8_t EnableSyslog = 1;
  uint8_t EnableEvents = 1;
  uint8_t EnableGenInfo = 1;
  uint8_t EnableConfig = 1;
  uint16_t WebSocketPort = 90;
  uint8_t EnableSSL = 0;
  uint8_t GenKeyAndCert = 0;
  ProtoSMSData SmsData;
  uint8_t DuplicateName = 0;
  uint8_t ComtradeCollect = 0;
  std::string ComtradeFolder;

 protected:
  TPortTcpIpConf FTcpIp{};
  uint8_t FTimeSettings = 4;
  uint8_t FCommunicationMode = 0;
  uint8_t FProtocol = 0;
  uint16_t FUpProtocolSubVersion = 0;
  std::string FModemChatFile;
  uint8_t FAllowTimeSync = 0;
  uint8_t FCauseOfTransmissionLength = 1;
};

class Port : public TBaseType, public TPortData {
 public:
  // Roles kept in the role byte.
  static constexpr uint8_t kRoleOrdinary = 0;
  static constexpr uint8_t kRoleRequired = 1;
  static constexpr uint8_t kRoleTemporary = 2;

  // The defaults, then a copy of Source when one is given.
  explicit Port(const Port* Source = nullptr);
  // Releases the name registration in the owner's port-name list.
  ~Port() override;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Every field to its default (the list position is left alone); the owner is cleared, which
  // releases the name registration.
  void ResetDefaults();
  // Copies every setting but the list position, the role, the group links and the name
  // registration; takes the source's owner when this port has none.
  void Assign(const Port& Source);

  TKXSetupOwner* GetOwner() const { return FOwner; }
  // Moves the name registration from the old owner's port-name list to the new one's. The owner
  // must outlive the port or be cleared first.
  void SetOwner(TKXSetupOwner* Owner);

  uint8_t GetProtocol() const { return FProtocol; }
  void SetProtocol(uint8_t Value) { FProtocol = Value; }
  uint8_t GetCommunicationMode() const { return FCommunicationMode; }
  void SetCommunicationMode(uint8_t Value) { FCommunicationMode = Value; }
  uint16_t GetUpProtocolSubVersion() const { return FUpProtocolSubVersion; }
  // Above 1 (IEC 60870-5-103 and -104) the link-address length becomes 1.
  void SetUpProtocolSubVersion(uint16_t Value);
  // The stored length only for IEC 60870 ports of IEC 60870-5-101 (sub-version 0 or 1), else 1.
  uint8_t GetCauseOfTransmissionLength() const;
  void SetCauseOfTransmissionLength(uint8_t Value) { FCauseOfTransmissionLength = Value; }
  uint8_t GetStoredCauseOfTransmissionLength() const { return FCauseOfTransmissionLength; }
  uint8_t GetAllowTimeSync() const { return FAllowTimeSync; }
  // Keeps bit 0 only.
  void SetAllowTimeSync(uint8_t Value) { FAllowTimeSync = Value & 1; }
  uint8_t GetTimeSettings() const { return FTimeSettings; }
  // Stores the time-tag kind and gives it to every object of the port's devices, when the port
  // stands in its owner's port list.
  void SetTimeSettings(uint8_t Kind);
  const TPortTcpIpConf& GetTcpIp() const { return FTcpIp; }
  void SetTcpIp(const TPortTcpIpConf& Record) { FTcpIp = Record; }

  const std::string& GetComment() const { return FComment; }
  // With an owner, the registration in its port-name list moves to the new name.
  void SetComment(std::string_view Name);
  // The entry of the port's name in the owner's port-name list; nullptr when not registered.
  const TUniqueString* GetNameEntry() const { return FNameEntry; }

  // Product types 5 and 6 keep the chat script in the device's Linux settings.
  std::string GetModemChatFile() const;
  void SetModemChatFile(std::string_view Text);
  // The chat script as this port stores it.
  const std::string& GetStoredModemChatFile() const { return FModemChatFile; }

  // Six digits with leading zeros; "000000" when the number does not fit into six digits.
  std::string GetDeviceIdText() const;
  // A decimal number; a text that is none keeps the number held and gives false, for the caller
  // to name.
  bool SetDeviceIdText(std::string_view Text);

  // The address of the port's interface from the owner's Linux settings, or Default.
  std::string GetInterfaceAddress(std::string_view Default) const;

  bool IsVirtual() const;
  // The port belongs to the configuration or a special port: it enters the port list only as a
  // borrowed entry.
  bool IsSpecial() const;

  uint8_t GetRole() const { return FRole; }
  void SetRole(uint8_t Value) { FRole = Value; }
  bool IsRequiredPort() const { return FRole == kRoleRequired; }
  bool IsTemporaryPort() const { return FRole == kRoleTemporary; }
  // Clearing the flag leaves another role alone.
  void SetRequiredPort(bool Flag);
  void SetTemporaryPort(bool Flag);

  bool IsIEC101or104Slave() const;
  bool IsIECMaster() const { return FProtocol == prIec60870Down; }
  bool IsIEC104Slave() const { return FProtocol == prIec60870Up && FUpProtocolSubVersion == 3; }
  // 2 an IEC 60870-5-104 slave, 1 an IEC 60870 master, 0 any other port.
  int GetTranslationRole() const;

  // The first port of the port's group of each kind (set from the general settings); reset, never
  // copied.
  int32_t TransparentLink = -1;
  int32_t TranslationLink = -1;
  int32_t MirroringLink = -1;

 private:
  void ReleaseName();
  // Product types 5 and 6 with an owner.
  bool ChatFileInLinuxConf() const;

  TKXSetupOwner* FOwner = nullptr;
  std::string FComment;
  // Set while the name is counted in the owner's port-name list.
  const TUniqueString* FNameEntry = nullptr;
  uint8_t FRole = kRoleOrdinary;
};

// A built-in port of the configuration or of a special-port object.
class SpecialPrt : public Port {
 public:
  using Port::Port;
};

// The port of the devices that exist only inside the gateway (index 102).
class VirtualPrt : public SpecialPrt {
 public:
  using SpecialPrt::SpecialPrt;
};

// A port of the on-board I/O of the remote-terminal models.
class QJioPrt : public SpecialPrt {
 public:
  using SpecialPrt::SpecialPrt;
};

// The port of the formula pseudo-device.
class FormulaPrt : public SpecialPrt {
 public:
  using SpecialPrt::SpecialPrt;
};

// One IEC 60870 master and one IEC 60870-5-104 slave, in either order.
bool IsIECTranslationPair(const Port& A, const Port& B);

}  // namespace qor
