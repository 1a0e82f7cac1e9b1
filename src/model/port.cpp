#include "model/port.h"

#include <fmt/format.h>

#include <optional>

#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "model/containers.h"
#include "model/setup_owner.h"

namespace qor {

namespace {

bool IsDecimalText(std::string_view Text) {
  if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) Text.remove_prefix(1);
  if (Text.empty()) return false;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Port::Port(const Port* Source) {
  ResetDefaults();
  if (Source == nullptr) return;
  try {
    Assign(*Source);
  } catch (...) {
    // No destructor runs for a port that is not made: its name leaves the owner's list here.
    ReleaseName();
    throw;
  }
}

Port::~Port() {
  ReleaseName();
}

void Port::ResetDefaults() {
  SetOwner(nullptr);
  SetComment("");
  static_cast<TPortData&>(*this) = TPortData{};
  FRole = kRoleOrdinary;
  TransparentLink = -1;
  TranslationLink = -1;
  MirroringLink = -1;
}

void Port::Assign(const Port& Source) {
  if (&Source == this) return;
  if (FOwner == nullptr) SetOwner(Source.FOwner);
  // The stored chat script too: a copy must not rewrite the device's Linux settings.
  static_cast<TPortData&>(*this) = Source;
  // The setters' rules hold for a copy as well: IEC 60870-5-103 and -104 keep a link-address
  // length of 1, the time-sync flag is one bit, and the cause-of-transmission length is the one
  // the source reports.
  SetUpProtocolSubVersion(FUpProtocolSubVersion);
  SetAllowTimeSync(FAllowTimeSync);
  FCauseOfTransmissionLength = Source.GetCauseOfTransmissionLength();
  SetComment(Source.FComment);
}

void Port::SetOwner(TKXSetupOwner* Owner) {
  if (Owner == FOwner) return;
  ReleaseName();
  FOwner = Owner;
  if (FOwner != nullptr) FNameEntry = FOwner->PortNames().Register(FComment);
}

void Port::ReleaseName() {
  // Only a counted name is released: releasing another holder's count would hide a duplicate.
  if (FOwner != nullptr && FNameEntry != nullptr) FOwner->PortNames().Release(FComment);
  FNameEntry = nullptr;
}

void Port::SetComment(std::string_view Name) {
  // The copy first, so that the registration and the name cannot part.
  std::string comment(Name);
  if (FOwner != nullptr) {
    TUniqueStringList& names = FOwner->PortNames();
    FNameEntry = FNameEntry != nullptr ? names.Rename(FComment, Name) : names.Register(Name);
  }
  FComment.swap(comment);
}

void Port::SetUpProtocolSubVersion(uint16_t Value) {
  FUpProtocolSubVersion = Value;
  if (Value > 1) PortLinkAddressLength = 1;
}

uint8_t Port::GetCauseOfTransmissionLength() const {
  if (IsIec60870Protocol(FProtocol) && FUpProtocolSubVersion <= 1) {
    return FCauseOfTransmissionLength;
  }
  return 1;
}

void Port::SetTimeSettings(uint8_t Kind) {
  FTimeSettings = Kind;
  if (FOwner == nullptr) return;
  int index = FOwner->IndexOfPort(this);
  if (index >= 0) FOwner->SetTimeTagKindOfPortDevices(index, Kind);
}

bool Port::ChatFileInLinuxConf() const {
  if (FOwner == nullptr) return false;
  uint8_t type = FOwner->ProductSettings().ProductType;
  if (type > 9) type = 0;
  return type == 5 || type == 6;
}

std::string Port::GetModemChatFile() const {
  if (ChatFileInLinuxConf()) return FOwner->GetLinuxChatFileText();
  return FModemChatFile;
}

void Port::SetModemChatFile(std::string_view Text) {
  FModemChatFile = Text;
  if (ChatFileInLinuxConf()) FOwner->SetLinuxChatFileText(Text);
}

std::string Port::GetDeviceIdText() const {
  if (DeviceId < 0 || DeviceId > 999999) return "000000";
  return fmt::format("{:06}", DeviceId);
}

bool Port::SetDeviceIdText(std::string_view Text) {
  std::string_view text = Trim(Text);
  const std::optional<int32_t> id = IsDecimalText(text) ? TryStrToInt(text) : std::nullopt;
  if (id) DeviceId = *id;
  return id.has_value();
}

std::string Port::GetInterfaceAddress(std::string_view Default) const {
  if (Trim(InterfaceName).empty() || FOwner == nullptr) return std::string(Default);
  std::string address = FOwner->GetInterfaceIP(InterfaceName);
  if (address.empty()) return std::string(Default);
  return address;
}

bool Port::IsVirtual() const {
  return FOwner != nullptr && FOwner->IsVirtualPort(this);
}

bool Port::IsSpecial() const {
  return dynamic_cast<const SpecialPrt*>(this) != nullptr;
}

void Port::SetRequiredPort(bool Flag) {
  if (Flag) {
    FRole = kRoleRequired;
  } else if (FRole == kRoleRequired) {
    FRole = kRoleOrdinary;
  }
}

void Port::SetTemporaryPort(bool Flag) {
  if (Flag) {
    FRole = kRoleTemporary;
  } else if (FRole == kRoleTemporary) {
    FRole = kRoleOrdinary;
  }
}

bool Port::IsIEC101or104Slave() const {
  return FProtocol == prIec60870Up &&
         (FUpProtocolSubVersion == 0 || FUpProtocolSubVersion == 1 || FUpProtocolSubVersion == 3);
}

int Port::GetTranslationRole() const {
  if (IsIEC104Slave()) return 2;
  if (IsIECMaster()) return 1;
  return 0;
}

bool IsIECTranslationPair(const Port& A, const Port& B) {
  return A.GetTranslationRole() + B.GetTranslationRole() == 3;
}

}  // namespace qor
