#include "foundation/product_conf.h"

#include <fmt/format.h>

#include "foundation/text_utils.h"

namespace qor {

namespace {

constexpr uint32_t kDefaultFeatures = 0x2ED6EA8F;
constexpr uint32_t kProtocol7 = 1u << 7;
constexpr uint32_t kProtocol27 = 1u << 27;
constexpr uint32_t kProtocol29 = 1u << 29;

void SetPortRange(std::bitset<256>& set, int from, int to) {
  for (int i = from; i <= to; ++i) set.set(i);
}

}  // namespace

TProductConfSettings::TProductConfSettings() {
  InitTypeMasks();
  SetDefaults(8);
}

void TProductConfSettings::InitTypeMasks() {
  static constexpr std::array<uint16_t, 21> kMasks{0x7E, 0x7E, 0x7E, 0x66, 0x66, 0x10, 0x20,
                                                   0x6E, 0x6E, 0x6E, 0x1E, 0x6E, 0x6E, 0x66,
                                                   0x66, 0x66, 0x64, 0x0A, 0x1B, 0x7E, 0x60};
  // Groups that also apply to the KXJ line (product type 7).
  constexpr uint32_t kKXJGroups = 0x0009FF9F;
  TypeMask = kMasks;
  for (int g = 0; g < 20; ++g) {
    if (kKXJGroups & (1u << g)) TypeMask[g] |= 1u << 7;
  }
  VersionGroups = 0xEB80;
}

bool TProductConfSettings::IsInTypeMask(int group) const {
  if (group < 0 || group > 20 || ProductType > 15) return false;
  return (TypeMask[group] >> ProductType) & 1;
}

bool TProductConfSettings::IsSupported(int group) const {
  if (group < 0 || group > 20) return false;
  bool r = IsInTypeMask(group);
  bool twoGenerations = (TypeMask[17] >> ProductType) & 1;
  if (twoGenerations && group < 32 && ((VersionGroups >> group) & 1)) r = IsLinux;
  return r;
}

bool TProductConfSettings::IsSupportedInAnyVersion(int group) const {
  if (group < 0 || group > 20) return false;
  bool twoGenerations = (TypeMask[17] >> ProductType) & 1;
  if (twoGenerations) return (VersionGroups >> group) & 1;
  return IsInTypeMask(group);
}

bool TProductConfSettings::HasFeature(int n) const {
  if (n < 0 || n > 31) return false;
  if (n == 31) return true;
  return (Features >> n) & 1;
}

int TProductConfSettings::GetGPSPortIndex(int choice) const {
  if (choice < 0 || choice > 3) return -2;
  return GPSPort[choice];
}

std::string TProductConfSettings::GetProductCaption() const {
  std::string caption = GetProductCode();
  if (IsOldStyleCode() && ProductType != 0) caption += " (Standard)";
  return caption;
}

void TProductConfSettings::RecountGPS() {
  GPSChoices = 0;
  GPSChoiceCount = 0;
  for (int n = 0; n < 4; ++n) {
    if (GPSPort[n] > -2) {
      GPSChoices |= 1u << n;
      ++GPSChoiceCount;
    }
  }
}

void TProductConfSettings::SetDefaults(uint8_t type) {
  IsLinux = false;
  EthCount = 1;
  BridgeCount = 0;
  HasVirtualIfs = HasSerialIfs = type == 1 || type == 2 || type == 5 || type == 6 || type == 7;
  PortSet.reset();
  PortRangeText.clear();
  ProductType = type;
  IoKind = 0;
  Features = kDefaultFeatures;

  GPSPort = {-2, -2, -2, -2};
  if (type == 2) {
    GPSPort[0] = -1;
    GPSPort[2] = 3;
    GPSPort[3] = 0;
  } else if ((type == 5 || type == 6) && !IsOldStyleCode()) {
    GPSPort[3] = 0;
  } else if (type == 1) {
    GPSPort[0] = -1;
    GPSPort[2] = 4;
    GPSPort[1] = 2;
  } else if (type == 3 || type == 4 || type == 7) {
    GPSPort[0] = -1;
  }
  RecountGPS();

  switch (type) {
    case 1:
      PortSet.set(0);
      PortSet.set(1);
      SetPortRange(PortSet, 5, 12);
      PortRangeText = "1,2,6..13";
      break;
    case 2:
      SetPortRange(PortSet, 0, 11);
      PortRangeText = "1..12";
      break;
    case 5:
    case 6:
      SetPortRange(PortSet, 0, 3);
      PortRangeText = "1..4";
      break;
    case 7:
      SetPortRange(PortSet, 0, 63);
      PortRangeText = "1..64";
      break;
    default:
      break;
  }

  switch (type) {
    case 0:
      IoKind = 1;
      break;
    case 2:
      IsLinux = true;
      EthCount = 3;
      BridgeCount = 1;
      break;
    case 3:
      IoKind = 2;
      break;
    case 4:
      IoKind = 3;
      break;
    case 5:
      IsLinux = true;
      IoKind = 4;
      break;
    case 6:
      IsLinux = true;
      IoKind = 0;
      break;
    default:
      break;
  }

  switch (type) {
    case 0:
      Features = 0xA8B;
      break;
    case 1:
    case 2:
    case 3:
    case 4:
      Features = 0x02566A0F;
      break;
    case 5:
      Features = 0x06544A0F;
      break;
    case 6:
      Features = 0x06440003;
      break;
    case 7:
      Features = 0x2ED6EB8F;
      break;
    default:
      break;
  }
  if (type == 1 || type == 2 || type == 5) Features |= kProtocol7;
  if (type == 2 || type == 5 || type == 6) Features |= kProtocol27;

  bool twoGenerations = (TypeMask[17] >> type) & 1;
  bool fullKinds = type == 2 || type == 5 || type == 6 || type == 7 || twoGenerations;
  SaveKinds = fullKinds ? 0xBE : 0xB6;
  OpenKinds = fullKinds ? 0x1E : 0x16;
  DefaultKind = (type == 2 || type == 5 || type == 6 || type == 7) ? 3 : 1;
}

void TProductConfSettings::ApplyProductCode() {
  const TProductCodeBase* code = &code_.Code();
  oldCode_ = dynamic_cast<const TProductCode_Old*>(code);
  kxhCode_ = dynamic_cast<const TProductCode_KXF*>(code);
  kxpCode_ = dynamic_cast<const TProductCode_KXP*>(code);
  kxjCode_ = dynamic_cast<const TProductCode_KXJ*>(code);

  if (oldCode_) {
    SetDefaults(oldCode_->ProductType);
  } else {
    if (kxhCode_) {
      SetDefaults(2);
      EthCount = 3;
      GPSPort[2] = -2;
      GPSPort[3] = 0;
      if (kxhCode_->GetOption1(3) != '1') GPSPort[3] = -2;
      if (kxhCode_->GetOption2(0) == 'L') {
        GPSPort[0] = -2;
        EthCount = 5;
      }
      RecountGPS();
      BridgeCount = EthCount / 2;
    } else if (kxjCode_) {
      SetDefaults(7);
      EthCount = 4;
      BridgeCount = 2;
    } else if (kxpCode_) {
      SetDefaults(kxpCode_->GetOption1(0) == 'B' ? 6 : 5);
      IoKind = 0;
      EthCount = 1;
      switch (kxpCode_->GetOption2(0)) {
        case 'B':
          IoKind = 5;
          break;
        case 'D':
          IoKind = 6;
          break;
        case 'E':
          IoKind = 7;
          break;
        case 'L':
        case 'O':
          EthCount = 4;
          break;
        case 'N':
          IoKind = 0;
          break;
        default:
          break;
      }
      BridgeCount = EthCount / 2;
    } else {
      SetDefaults(8);
      std::string old = code_.GetText();
      if (old != "Unknown()") {
        code_.Parse(fmt::format("Unknown({})", old));
      }
    }
    Features |= kProtocol29;
  }
  // Set before the event so that listeners never see the previous product's value.
  HasTempSensor =
      kxpCode_ != nullptr || kxjCode_ != nullptr || (kxhCode_ && kxhCode_->GetOption1(2) == '2');
  if (OnChange) OnChange(*this);
}

void TProductConfSettings::SetProductCode(std::string_view text) {
  std::string_view trimmed = Trim(text);
  std::string current = code_.GetText();
  if (!current.empty() && current == trimmed) return;
  code_.Parse(trimmed);
  ApplyProductCode();
}

uint8_t GetProductType(std::string_view text) {
  TProductConfSettings s;
  s.SetProductCode(text);
  return s.ProductType;
}

bool IsKnownProductCode(std::string_view text) {
  TProductConfSettings s;
  s.SetProductCode(text);
  return s.ProductType != 8 && s.ProductType != 9 && s.IsCodeValid();
}

bool NormalizeProductCode(std::string_view text, std::string& normalized) {
  TProductConfSettings s;
  s.SetProductCode(text);
  if (s.ProductType != 8 && s.ProductType != 9 && s.IsCodeValid()) {
    normalized = s.GetProductCode();
    return true;
  }
  normalized = std::string(text);
  return false;
}

}  // namespace qor
