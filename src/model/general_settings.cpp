/*
 * Resets, copies and converts the device-wide settings, and packs phone numbers into the modem
 * words. A copy runs the version handler after the group lists and before the plain fields, so its
 * order of steps matters. Mirroring groups travel as a port mask or as 5-bit fields, chosen by the
 * owner's model generation, so nothing is converted without an owner. A phone text is encoded into
 * a high part, a low part and a digit count, then spread over the words; reading runs the same
 * path backwards.
 */
#include "model/general_settings.h"

#include <fmt/format.h>

#include "model/setup_owner.h"

namespace qor {

namespace {

constexpr int kMirrorGroupCount = 3;
constexpr int32_t kHighestPackedPort = 31;
constexpr int32_t kHighestMaskPort = 16;

// The highest part of a number without "+" and of one with "+" (above the 10000 marker).
constexpr uint32_t kMaxPlainHigh = 9999;
// The high word stores 10000 plus the high part, which leaves 55535 before 16 bits overflow.
constexpr uint32_t kMaxPlusHigh = 65535 - 10000;
constexpr uint16_t kPlusMarker = 10000;

// First word of each number and the word holding its digit count.
constexpr std::array<size_t, TModemSettingsData::kPhoneNumberCount> kNumberWord = {1,  7,  11,
                                                                                   15, 19, 23};
// Each count word stands directly before its number's three words; words 0 and 6 also hold other
// settings, so counts are written through a mask.
constexpr std::array<size_t, TModemSettingsData::kPhoneNumberCount> kCountWord = {0,  6,  10,
                                                                                  14, 18, 22};

// At most 15 digits reach here, so 64 bits hold every value.
uint64_t DigitValue(std::string_view Digits) {
  uint64_t value = 0;
  for (char c : Digits) value = value * 10 + static_cast<uint64_t>(c - '0');
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGeneralConf

TGeneralConf::TGeneralConf(const TGeneralConf* Source)
    : FPortMirroring(std::make_unique<TIntegerRangeList>()),
      FDirectTranslation(std::make_unique<TIntegerRangeList>()),
      FTransparent(std::make_unique<TIntegerRangeList>()) {
  // The reset dereferences the three lists, so they must exist by now.
  ResetDefaults();
  // The reset has cleared the handler and Assign copies none, so no handler runs during
  // construction.
  if (Source != nullptr) Assign(*Source);
}

void TGeneralConf::ResetDefaults() {
  FOwner = nullptr;
  FOnSetupVerChange = nullptr;
  FPortMirroring->ClearRanges();
  FDirectTranslation->ClearRanges();
  FTransparent->ClearRanges();
  // Replaces only the plain part, so its member initialisers are the one place for these defaults:
  // EnableGPS returns to 1, for example.
  static_cast<TGeneralConfData&>(*this) = TGeneralConfData{};
  FSetupVer = 0;
  QJModuleCount = 0;
}

void TGeneralConf::Assign(const TGeneralConf& Source) {
  // A self-copy would otherwise run the handler although nothing changes.
  if (&Source == this) return;
  FPortMirroring->SetText(Source.FPortMirroring->GetText());
  FDirectTranslation->SetText(Source.FDirectTranslation->GetText());
  FTransparent->SetText(Source.FTransparent->GetText());
  // Set before the version change so that the handler can reach the owner through this object.
  if (FOwner == nullptr) FOwner = Source.FOwner;
  // The handler moves network settings between these settings and the Linux settings: it sees
  // this object's own addresses, which the copy then replaces.
  SetSetupVer(Source.FSetupVer);
  // Slices the source to its plain part; lists, owner, handler, versions and module count lie
  // outside it.
  static_cast<TGeneralConfData&>(*this) = Source;
  // The source is left as it is: its code is repaired only in the copy.
  if (FGPSPort > 3) FGPSPort = 0;
}

// The handler runs even when Value equals the current version, and a version it stores itself is
// overwritten by Value afterwards. If it throws, Value is not stored.
void TGeneralConf::SetSetupVer(uint16_t Value) {
  if (FOnSetupVerChange) FOnSetupVerChange(*this, FSetupVer, Value);
  FSetupVer = Value;
}

// Repairs the stored code as well as the result, so it cannot be const: a stored 7 reads as 0 and
// stays 0.
uint8_t TGeneralConf::GetGPSPort() {
  if (FGPSPort > 3) FGPSPort = 0;
  return FGPSPort;
}

void TGeneralConf::SetGatewayAddress(std::string_view Text) {
  FGatewayAddress = Text.empty() ? std::string("0.0.0.0") : std::string(Text);
}

std::string TGeneralConf::GetFirmwareFamilyText() const {
  return FFirmwareVersion >= 1000 && FFirmwareVersion <= 2000 ? "KXF/QJ" : "KXD/QJ";
}

uint32_t TGeneralConf::GetPortMirrMask(int Group) const {
  const TIntegerRange* range = FPortMirroring->GetRange(Group);
  if (range == nullptr || FOwner == nullptr) return 0;
  return FOwner->GetModelGeneration() == 6 ? GetPortNumbersOfGroup(*range)
                                           : GetPortMaskOfGroup(*range);
}

void TGeneralConf::SetPortMirrMask(int Group, uint32_t Value) {
  while (FPortMirroring->Count() < kMirrorGroupCount) FPortMirroring->AddText("");
  // Looked up after the padding, which may have just added this group; the added groups stay even
  // when there is no owner.
  TIntegerRange* range = FPortMirroring->GetRange(Group);
  if (range == nullptr || FOwner == nullptr) return;
  if (FOwner->GetModelGeneration() == 6) {
    SetPortNumbersGroup(*range, Value);
  } else {
    SetPortMaskGroup(*range, Value);
  }
}

// Ports 2, 5 and 9 give 2, then 2 * 32 + 5 = 69, then 69 * 32 + 9 = 2217.
uint32_t TGeneralConf::GetPortNumbersOfGroup(const TIntegerRange& Group) {
  uint32_t value = 0;
  int used = 0;
  for (int64_t n = 0; n < Group.GetCount() && used < 3; ++n) {
    int32_t port = Group.GetValue(n);
    if (port > kHighestPackedPort) break;
    // A zero field means "no port" when read back, so such values are skipped without using one of
    // the three places.
    if (port < 1) continue;
    value = value * 32 + static_cast<uint32_t>(port);
    ++used;
  }
  return value;
}

// Unpacks from the lowest field up: 2217 gives 9, 5 and 2, so the text is "9,5,2,". A value of 0
// empties the group.
void TGeneralConf::SetPortNumbersGroup(TIntegerRange& Group, uint32_t Value) {
  std::string text;
  for (; Value != 0; Value >>= 5) {
    if ((Value & 31) != 0) text += fmt::format("{},", Value & 31);
  }
  Group.SetText(text);
}

// Ports 1, 3 and 16 give 1 + 4 + 32768 = 32773.
uint32_t TGeneralConf::GetPortMaskOfGroup(const TIntegerRange& Group) {
  uint32_t mask = 0;
  for (int32_t port = 1; port <= kHighestMaskPort; ++port) {
    if (Group.Contains(port)) mask |= 1u << (port - 1);
  }
  return mask;
}

// Bits above bit 15 are ignored, matching the ports the getter looks at.
void TGeneralConf::SetPortMaskGroup(TIntegerRange& Group, uint32_t Value) {
  std::string text;
  for (int32_t port = 1; port <= kHighestMaskPort; ++port) {
    if (Value & (1u << (port - 1))) text += fmt::format("{},", port);
  }
  Group.SetText(text);
}

// ---------------------------------------------------------------------------------------------
// TModemSettingsData

TPackedPhoneNumber TModemSettingsData::EncodePhoneNumber(std::string_view Text) {
  TPackedPhoneNumber packed;
  // All zeros decode to an empty text again.
  if (Text.empty()) return packed;
  const bool plus = Text.front() == '+';
  const std::string_view digits = plus ? Text.substr(1) : Text;
  // Blanks, signs and hex would decode to another text: only plain digits round-trip.
  bool number = !digits.empty();
  for (char c : digits) number = number && c >= '0' && c <= '9';
  if (!number) throw EPhoneNumberError(fmt::format("'{}' is not a valid integer value", Text));
  const auto tooLong = [Text] {
    return EPhoneNumberError(fmt::format("'{}' is too long for a phone number", Text));
  };
  // Must precede the conversion: DigitValue relies on this limit, and the count has only four
  // bits.
  if (digits.size() > static_cast<size_t>(kMaxDigits)) throw tooLong();

  const size_t n = Text.size();
  uint64_t high = 0;
  // Size n includes the "+", so both limits mean at most nine digits, and 999999999 fits the
  // signed Low.
  if (n < (plus ? 11u : 10u)) {
    packed.Low = static_cast<int32_t>(DigitValue(digits));
  } else {
    // "+491701234567" splits into Low 701234567 and high part 491, stored as 10491.
    packed.Low = static_cast<int32_t>(DigitValue(digits.substr(digits.size() - 9)));
    high = DigitValue(digits.substr(0, digits.size() - 9));
  }
  // Compared before narrowing to 16 bits; a plain high part of 10000 would also decode as a number
  // with "+".
  if (high > (plus ? kMaxPlusHigh : kMaxPlainHigh)) throw tooLong();
  packed.High = static_cast<uint16_t>(plus ? kPlusMarker + high : high);
  packed.DigitCount = static_cast<uint8_t>(digits.size());
  return packed;
}

std::string TModemSettingsData::DecodePhoneNumber(const TPackedPhoneNumber& Number) {
  const bool plus = Number.High >= kPlusMarker;
  const unsigned high = plus ? Number.High - kPlusMarker : Number.High;
  std::string digits;
  if (high > 0) {
    digits = fmt::format("{}", high);
    // A low part of 0 still carries nine digits once a high part stands before it.
    if (Number.Low >= 0) digits += fmt::format("{:09}", Number.Low);
  } else if (Number.Low > 0) {
    digits = fmt::format("{}", Number.Low);
  }
  // Restores leading zeros lost in the numeric parts: "0301234567" is kept as Low 301234567 with
  // count 10, so one zero is put back.
  if (digits.size() < Number.DigitCount) digits.insert(0, Number.DigitCount - digits.size(), '0');
  return plus ? "+" + digits : digits;
}

TPackedPhoneNumber TModemSettingsData::GetPackedPhoneNumber(TPhoneNumber Number) const {
  const size_t word = kNumberWord[Number];
  TPackedPhoneNumber packed;
  packed.High = Words[word];
  // The lower half comes first: words 64903 and 10699 give 10699 * 65536 + 64903 = 701234567.
  packed.Low = static_cast<int32_t>(static_cast<uint32_t>(Words[word + 1]) |
                                    static_cast<uint32_t>(Words[word + 2]) << 16);
  const uint16_t countWord = Words[kCountWord[Number]];
  // The first number's count sits in bits 4 to 7, because bit 0 of that word is the EnNrChk flag.
  packed.DigitCount =
      static_cast<uint8_t>((Number == pnNrToCall1 ? countWord >> 4 : countWord) & 15);
  return packed;
}

void TModemSettingsData::SetPackedPhoneNumber(TPhoneNumber Number,
                                              const TPackedPhoneNumber& Packed) {
  const size_t word = kNumberWord[Number];
  const auto low = static_cast<uint32_t>(Packed.Low);
  Words[word] = Packed.High;
  Words[word + 1] = static_cast<uint16_t>(low & 0xFFFF);
  Words[word + 2] = static_cast<uint16_t>(low >> 16);
  const uint16_t count = Packed.DigitCount & 15;
  if (Number == pnNrToCall1) {
    SetBits(kCountWord[Number], 0x00F0, static_cast<uint16_t>(count << 4));
  } else {
    SetBits(kCountWord[Number], 0x000F, count);
  }
}

std::string TModemSettingsData::GetPhoneNumber(TPhoneNumber Number) const {
  return DecodePhoneNumber(GetPackedPhoneNumber(Number));
}

void TModemSettingsData::SetPhoneNumber(TPhoneNumber Number, std::string_view Text) {
  SetPackedPhoneNumber(Number, EncodePhoneNumber(Text));
}

}  // namespace qor
