#pragma once

// The device-wide settings of a configuration, and the small records kept beside them: the modem
// settings with their packed phone numbers and the grid cell the user last clicked.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/integer_range.h"

namespace qor {

class TKXSetupOwner;
class Port;
class Device;
class Objekt;
class ObjektFrm;

// ---------------------------------------------------------------------------------------------
// General settings

// The plain settings: what a reset sets to the defaults below and a copy takes over as a whole.
// The public ones, in the order the image and the formats know them, are read and written as
// they are; the protected ones have accessors with rules.
struct TGeneralConfData {
  uint32_t SpareWord = 0;
  std::array<uint16_t, 2> ImageHeaderWords{};
  std::array<uint16_t, 8> ImageHeaderExtraWords{};
  uint16_t EthernetPort = 0;
  uint16_t DevInitTimeout = 0;
  std::array<uint8_t, 2> ImageHeaderBytes{};
  uint8_t NetMaskBitCount = 0;
  uint8_t DaySavNotInUse = 0;
  uint8_t EnableGPS = 1;
  uint8_t TimeZoneCorr = 0;
  uint16_t AnalogGroup1 = 2;
  uint16_t AnalogGroup2 = 4;
  uint16_t AnalogGroup3 = 8;
  // The gateway's eth0 address.
  std::string IpAddress = "192.168.0.111";
  uint8_t DisableKxXmlGeneration = 1;
  std::string DeviceTimeZone = "localtime";
  // Upward address of the GPRS special port's status object.
  int32_t GPRSStatusAddress = 0;
  uint8_t GPRSInUse = 0;

 protected:
  uint8_t FGPSPort = 0;
  uint16_t FFirmwareVersion = 0;
  std::string FGatewayAddress = "0.0.0.0";
};

class TGeneralConf : public TGeneralConfData {
 public:
  // Called with the settings, the current and the new setup version before the version changes.
  using TSetupVerChangeEvent =
      std::function<void(TGeneralConf& Settings, uint16_t OldVersion, uint16_t NewVersion)>;

  // Index in ImageHeaderExtraWords of the formula counter word.
  static constexpr int kFormulaCounterWord = 6;

  // The defaults, then a copy of Source when one is given.
  explicit TGeneralConf(const TGeneralConf* Source = nullptr);
  TGeneralConf(const TGeneralConf&) = delete;
  TGeneralConf& operator=(const TGeneralConf&) = delete;

  // Owner none, handler none, group lists emptied, every field to its default; the loaded setup
  // version is left alone.
  void ResetDefaults();
  // Takes the source's owner when this has none; copies every field but the handler, the loaded
  // setup version and the remote-terminal module count. The setup version goes through
  // SetSetupVer, so this object's handler runs; it runs after the group lists and the owner are
  // copied and before the plain fields are.
  void Assign(const TGeneralConf& Source);

  TKXSetupOwner* GetOwner() const { return FOwner; }
  void SetOwner(TKXSetupOwner* Owner) { FOwner = Owner; }

  uint16_t GetSetupVer() const { return FSetupVer; }
  void SetSetupVer(uint16_t Value);
  // Without the handler: for the handler's own side, which must not run twice.
  void StoreSetupVer(uint16_t Value) { FSetupVer = Value; }
  uint16_t GetLoadedSetupVer() const { return FLoadedSetupVer; }
  void SetLoadedSetupVer(uint16_t Value) { FLoadedSetupVer = Value; }
  uint16_t GetFirmwareVersion() const { return FFirmwareVersion; }
  void SetFirmwareVersion(uint16_t Value) { FFirmwareVersion = Value; }
  const TSetupVerChangeEvent& GetOnSetupVerChange() const { return FOnSetupVerChange; }
  void SetOnSetupVerChange(TSetupVerChangeEvent Handler) { FOnSetupVerChange = std::move(Handler); }

  // A stored code above 3 is reset to 0.
  uint8_t GetGPSPort();
  void SetGPSPort(uint8_t Value) { FGPSPort = Value; }

  // The address-configured flag: the Ethernet address, its prefix and EthernetPort are the
  // device's own, which its image then carries. Kept in bit 16 of SpareWord.
  static constexpr uint32_t kIpConfiguredBit = 0x10000;
  bool IsIpConfigured() const { return (SpareWord & kIpConfiguredBit) != 0; }
  void SetIpConfigured(bool Value) {
    SpareWord = Value ? (SpareWord | kIpConfiguredBit) : (SpareWord & ~kIpConfiguredBit);
  }

  const std::string& GetGatewayAddress() const { return FGatewayAddress; }
  // An empty text stores "0.0.0.0".
  void SetGatewayAddress(std::string_view Text);

  // "KXF/QJ" for firmware versions 1000 to 2000, "KXD/QJ" for every other.
  std::string GetFirmwareFamilyText() const;

  // Port groups: one range of 1-based port numbers per group or pair.
  TIntegerRangeList& PortMirroringGroups() { return *FPortMirroring; }
  const TIntegerRangeList& PortMirroringGroups() const { return *FPortMirroring; }
  TIntegerRangeList& DirectTranslationPairs() { return *FDirectTranslation; }
  const TIntegerRangeList& DirectTranslationPairs() const { return *FDirectTranslation; }
  TIntegerRangeList& TransparentGroups() { return *FTransparent; }
  const TIntegerRangeList& TransparentGroups() const { return *FTransparent; }

  // The lists as text, one range per line.
  std::string GetPortMirroringText() const { return FPortMirroring->GetText(); }
  void SetPortMirroringText(std::string_view Text) { FPortMirroring->SetText(Text); }
  std::string GetDirectTranslationText() const { return FDirectTranslation->GetText(); }
  void SetDirectTranslationText(std::string_view Text) { FDirectTranslation->SetText(Text); }
  std::string GetTransparentText() const { return FTransparent->GetText(); }
  void SetTransparentText(std::string_view Text) { FTransparent->SetText(Text); }

  // Mirroring group Group (0..2) as one number, in the encoding of the owner's model generation;
  // 0 when the group does not exist or there is no owner.
  uint32_t GetPortMirrMask(int Group) const;
  // Appends empty groups until there are three, then sets the group unless there is no owner.
  void SetPortMirrMask(int Group, uint32_t Value);

  // Generation 6: up to three ports of 1..31 in 5-bit fields, the lowest port in the highest
  // field used; higher ports are left out.
  static uint32_t GetPortNumbersOfGroup(const TIntegerRange& Group);
  // Every non-zero 5-bit field is a port.
  static void SetPortNumbersGroup(TIntegerRange& Group, uint32_t Value);
  // Generation 5: ports 1..16, bit 0 = port 1.
  static uint32_t GetPortMaskOfGroup(const TIntegerRange& Group);
  static void SetPortMaskGroup(TIntegerRange& Group, uint32_t Value);

  // Remote-terminal I/O modules in use; set by the formats, reset, never copied.
  uint8_t QJModuleCount = 0;

 private:
  TSetupVerChangeEvent FOnSetupVerChange;
  uint16_t FLoadedSetupVer = 0;
  std::unique_ptr<TIntegerRangeList> FPortMirroring;
  std::unique_ptr<TIntegerRangeList> FDirectTranslation;
  std::unique_ptr<TIntegerRangeList> FTransparent;
  TKXSetupOwner* FOwner = nullptr;
  uint16_t FSetupVer = 0;
};

// ---------------------------------------------------------------------------------------------
// Modem settings

// A phone number text that is not a plain decimal number (an optional leading "+", then digits),
// or that the packed form cannot hold.
class EPhoneNumberError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One phone number as the modem settings pack it.
struct TPackedPhoneNumber {
  // 0..9999, or 10000 + the high part for a number written with "+".
  uint16_t High = 0;
  int32_t Low = 0;
  // Digits without the "+"; four bits.
  uint8_t DigitCount = 0;
};

// The modem settings of a configuration: 26 16-bit words, also the modem block of the image.
struct TModemSettingsData {
  // The six phone numbers in word order.
  enum TPhoneNumber { pnNrToCall1, pnNrToCall2, pnNrToCall3, pnInNr1, pnInNr2, pnInNr3 };
  static constexpr int kPhoneNumberCount = 6;
  // Longest digit string the four-bit count can describe.
  static constexpr int kMaxDigits = 15;

  // Raises EPhoneNumberError for a text that is no number or does not fit (see the type).
  static TPackedPhoneNumber EncodePhoneNumber(std::string_view Text);
  // Never raises; any stored words give some text.
  static std::string DecodePhoneNumber(const TPackedPhoneNumber& Number);

  uint8_t GetDCDTimeOut() const { return static_cast<uint8_t>(Words[0] >> 8); }
  void SetDCDTimeOut(uint8_t Value) { SetBits(0, 0xFF00, static_cast<uint16_t>(Value << 8)); }
  bool GetEnNrChk() const { return (Words[0] & 1) != 0; }
  void SetEnNrChk(bool Value) { SetBits(0, 0x0001, Value ? 1 : 0); }
  uint16_t GetMaxConnDur() const { return Words[4]; }
  void SetMaxConnDur(uint16_t Value) { Words[4] = Value; }
  uint16_t GetDevId() const { return Words[5]; }
  void SetDevId(uint16_t Value) { Words[5] = Value; }
  uint8_t GetMinCallLen() const { return static_cast<uint8_t>(Words[6] >> 8); }
  void SetMinCallLen(uint8_t Value) { SetBits(6, 0xFF00, static_cast<uint16_t>(Value << 8)); }

  TPackedPhoneNumber GetPackedPhoneNumber(TPhoneNumber Number) const;
  void SetPackedPhoneNumber(TPhoneNumber Number, const TPackedPhoneNumber& Packed);
  std::string GetPhoneNumber(TPhoneNumber Number) const;
  // Leaves the record unchanged when the text raises.
  void SetPhoneNumber(TPhoneNumber Number, std::string_view Text);

  std::string GetNrToCall1() const { return GetPhoneNumber(pnNrToCall1); }
  void SetNrToCall1(std::string_view Text) { SetPhoneNumber(pnNrToCall1, Text); }
  std::string GetNrToCall2() const { return GetPhoneNumber(pnNrToCall2); }
  void SetNrToCall2(std::string_view Text) { SetPhoneNumber(pnNrToCall2, Text); }
  std::string GetNrToCall3() const { return GetPhoneNumber(pnNrToCall3); }
  void SetNrToCall3(std::string_view Text) { SetPhoneNumber(pnNrToCall3, Text); }
  std::string GetInNr1() const { return GetPhoneNumber(pnInNr1); }
  void SetInNr1(std::string_view Text) { SetPhoneNumber(pnInNr1, Text); }
  std::string GetInNr2() const { return GetPhoneNumber(pnInNr2); }
  void SetInNr2(std::string_view Text) { SetPhoneNumber(pnInNr2, Text); }
  std::string GetInNr3() const { return GetPhoneNumber(pnInNr3); }
  void SetInNr3(std::string_view Text) { SetPhoneNumber(pnInNr3, Text); }

  std::array<uint16_t, 26> Words{};

 private:
  void SetBits(size_t Word, uint16_t Mask, uint16_t Value) {
    Words[Word] = static_cast<uint16_t>((Words[Word] & ~Mask) | (Value & Mask));
  }
};

static_assert(sizeof(TModemSettingsData) == 52);
static_assert(std::is_standard_layout_v<TModemSettingsData> &&
              std::is_trivially_copyable_v<TModemSettingsData>);

// ---------------------------------------------------------------------------------------------
// Clicked cell

// The grid cell the user last clicked in the editor; the references are not owned.
struct TClickedCell {
  Port* Prt = nullptr;
  Device* Dev = nullptr;
  Objekt* Obj = nullptr;
  int Col = 0;
  int Row = 0;

  void Clear() { *this = TClickedCell{}; }
  // The clicked object when it is a formula object, else none. A template so that this header
  // needs only the declaration of the formula object class.
  template <class TFormula = ObjektFrm>
  TFormula* GetFormulaObject() const {
    return dynamic_cast<TFormula*>(Obj);
  }
};

}  // namespace qor
