/*
 * Derives what a product offers, such as ports, GPS choices, features and file kinds, from its
 * product code. SetProductCode parses the text and ApplyProductCode loads the defaults of the
 * product type through SetDefaults, then adjusts them by the option characters and finally raises
 * OnChange. The support queries combine the resulting type with bit masks per group. The free
 * functions at the end run the same path on a temporary object.
 */
#include "foundation/product_conf.h"

#include <fmt/format.h>

#include "foundation/constants.h"
#include "foundation/text_utils.h"

namespace qor {

namespace {

constexpr uint32_t kDefaultFeatures = 0x2ED6EA8F;
// Bit N of the features: protocol N is offered.
constexpr uint32_t kSorvoFeature = 1u << prSorvoDown;
constexpr uint32_t kTerminalFeature = 1u << prTerminal;
// The file kinds of the dialogs; the full set adds tar.xz.
constexpr uint32_t kSaveKinds = FieldBits<int>(
    {cFileKindCSV, cFileKindBIN, cFileKindUnknown, cFileKindPointList, cFileKindSignalTable});
constexpr uint32_t kOpenKinds = FieldBits<int>({cFileKindCSV, cFileKindBIN, cFileKindUnknown});
constexpr uint32_t kIcmpFeature = 1u << prIcmp;

// Both ends are included and zero-based, one less than the numbers in PortRangeText.
void SetPortRange(std::bitset<256>& Set, int From, int To) {
  for (int i = From; i <= To; ++i) Set.set(static_cast<std::size_t>(i));
}

}  // namespace

TProductConfSettings::TProductConfSettings() {
  // The masks must exist first, because SetDefaults reads TypeMask[17].
  InitTypeMasks();
  SetDefaults(8);
}

// Bit T of TypeMask[G] says that group G applies to product type T. Entry 17 is read as the set of
// types with two generations: 0x0A has bits 1 and 3, so types 1 and 3.
void TProductConfSettings::InitTypeMasks() {
  static constexpr std::array<uint16_t, 21> kMasks{0x7E, 0x7E, 0x7E, 0x66, 0x66, 0x10, 0x20,
                                                   0x6E, 0x6E, 0x6E, 0x1E, 0x6E, 0x6E, 0x66,
                                                   0x66, 0x66, 0x64, 0x0A, 0x1B, 0x7E, 0x60};
  // Groups that also apply to the KXJ line (product type 7).
  constexpr uint32_t kKXJGroups = 0x0009FF9F;
  TypeMask = kMasks;
  // Adds bit 7 to the listed groups; for example, group 16 goes from 0x64 to 0xE4. Group 20 lies
  // outside the loop and stays as it is in the table.
  for (std::size_t g = 0; g < 20; ++g) {
    if (kKXJGroups & (1u << g)) TypeMask[g] |= 1u << 7;
  }
  VersionGroups = 0xEB80;
}

bool TProductConfSettings::IsInTypeMask(int Group) const {
  // A mask has 16 bits, so a ProductType above 15 has no bit to test.
  if (Group < 0 || Group > 20 || ProductType > 15) return false;
  return (TypeMask[static_cast<std::size_t>(Group)] >> ProductType) & 1;
}

bool TProductConfSettings::IsSupported(int Group) const {
  if (Group < 0 || Group > 20) return false;
  bool r = IsInTypeMask(Group);
  bool twoGenerations = (TypeMask[17] >> ProductType) & 1;
  // For a type with two generations, IsLinux replaces the mask's answer in both directions. Group
  // 7 includes type 1 in its mask but is off without Linux; group 13 leaves out type 3 but is on
  // with Linux.
  if (twoGenerations && Group < 32 && ((VersionGroups >> Group) & 1)) r = IsLinux;
  return r;
}

bool TProductConfSettings::IsSupportedInAnyVersion(int Group) const {
  if (Group < 0 || Group > 20) return false;
  bool twoGenerations = (TypeMask[17] >> ProductType) & 1;
  if (twoGenerations) return (VersionGroups >> Group) & 1;
  return IsInTypeMask(Group);
}

bool TProductConfSettings::HasFeature(int N) const {
  if (N < 0 || N > 31) return false;
  // Bit 31 counts as present whatever Features holds.
  if (N == 31) return true;
  return (Features >> N) & 1;
}

int TProductConfSettings::GetGPSPortIndex(int Choice) const {
  if (Choice < 0 || Choice > 3) return -2;
  return GPSPort[static_cast<std::size_t>(Choice)];
}

std::string TProductConfSettings::GetProductCaption() const {
  std::string caption = GetProductCode();
  if (IsOldStyleCode() && ProductType != 0) caption += " (Standard)";
  return caption;
}

// Must run after every change to GPSPort, or the choice bits and the count go stale. An entry of
// -2 means the choice is absent, while -1 still counts: {-1, -2, 3, 0} gives bits 0, 2 and 3
// (0x0D) and a count of 3.
void TProductConfSettings::RecountGPS() {
  GPSChoices = 0;
  GPSChoiceCount = 0;
  for (std::size_t n = 0; n < 4; ++n) {
    if (GPSPort[n] > -2) {
      GPSChoices = static_cast<uint8_t>(GPSChoices | (1u << n));
      ++GPSChoiceCount;
    }
  }
}

// Overwrites the settings of the previous product, so adjustments by order code must follow this
// call. Types without a case, such as 8, keep the values assigned at the top.
void TProductConfSettings::SetDefaults(uint8_t Type) {
  IsLinux = false;
  EthCount = 1;
  BridgeCount = 0;
  HasVirtualIfs = HasSerialIfs = Type == 1 || Type == 2 || Type == 5 || Type == 6 || Type == 7;
  PortSet.reset();
  PortRangeText.clear();
  ProductType = Type;
  IoKind = kIoKindNone;
  Features = kDefaultFeatures;

  GPSPort = {-2, -2, -2, -2};
  // Types 5 and 6 get a GPS choice only from an order code, not from a bare model name.
  if (Type == 2) {
    GPSPort[0] = -1;
    GPSPort[2] = 3;
    GPSPort[3] = 0;
  } else if ((Type == 5 || Type == 6) && !IsOldStyleCode()) {
    GPSPort[3] = 0;
  } else if (Type == 1) {
    GPSPort[0] = -1;
    GPSPort[2] = 4;
    GPSPort[1] = 2;
  } else if (Type == 3 || Type == 4 || Type == 7) {
    GPSPort[0] = -1;
  }
  RecountGPS();

  // PortSet and PortRangeText describe the same ports and must change together: bits 0, 1 and 5 to
  // 12 are "1,2,6..13".
  switch (Type) {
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

  switch (Type) {
    case 0:
      IoKind = kIoKindQJLine;
      break;
    case 2:
      IsLinux = true;
      EthCount = 3;
      BridgeCount = 1;
      break;
    case 3:
      IoKind = kIoKindQJN;
      break;
    case 4:
      IoKind = kIoKindQJW;
      break;
    case 5:
      IsLinux = true;
      IoKind = kIoKindKXPIO;
      break;
    case 6:
      IsLinux = true;
      IoKind = kIoKindNone;
      break;
    default:
      break;
  }

  switch (Type) {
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
  // Added after the switch, which assigns Features as a whole and would drop bits set earlier.
  if (Type == 1 || Type == 2 || Type == 5) Features |= kSorvoFeature;
  if (Type == 2 || Type == 5 || Type == 6) Features |= kTerminalFeature;

  bool twoGenerations = (TypeMask[17] >> Type) & 1;
  // Types 1 and 3 are offered tar.xz through the generation mask, yet their default kind below
  // remains CSV.
  bool fullKinds = Type == 2 || Type == 5 || Type == 6 || Type == 7 || twoGenerations;
  const uint32_t tarXz = fullKinds ? FieldBits<int>({cFileKindTarXz}) : 0;
  SaveKinds = static_cast<uint8_t>(kSaveKinds | tarXz);
  OpenKinds = static_cast<uint8_t>(kOpenKinds | tarXz);
  DefaultKind = (Type == 2 || Type == 5 || Type == 6 || Type == 7) ? cFileKindTarXz : cFileKindCSV;
}

void TProductConfSettings::ApplyProductCode() {
  const TProductCodeBase* code = &FCode.Code();
  // At most one of these pointers is set. They point into FCode, so each Parse that changes the
  // class or object requires them to be taken again.
  FOldCode = dynamic_cast<const TProductCode_Old*>(code);
  FKxhCode = dynamic_cast<const TProductCode_KXF*>(code);
  FKxpCode = dynamic_cast<const TProductCode_KXP*>(code);
  FKxjCode = dynamic_cast<const TProductCode_KXJ*>(code);

  if (FOldCode) {
    SetDefaults(FOldCode->ProductType);
  } else {
    // Traced for "KXH-1112-R211-C0": the fourth option '2' removes GPSPort[3] and 'R' keeps
    // GPSPort[0], which leaves one GPS choice, three Ethernet ports and one bridge. With 'L' there
    // are five ports and 5 / 2 = 2 bridges.
    if (FKxhCode) {
      SetDefaults(2);
      EthCount = 3;
      GPSPort[2] = -2;
      GPSPort[3] = 0;
      if (FKxhCode->GetOption1(3) != '1') GPSPort[3] = -2;
      if (FKxhCode->GetOption2(0) == 'L') {
        GPSPort[0] = -2;
        EthCount = 5;
      }
      RecountGPS();
      BridgeCount = EthCount / 2;
    } else if (FKxjCode) {
      SetDefaults(7);
      EthCount = 4;
      BridgeCount = 2;
    } else if (FKxpCode) {
      SetDefaults(FKxpCode->GetOption1(0) == 'B' ? 6 : 5);
      // Clears the kind that SetDefaults(5) has set for the bare model, so that only the card
      // letter decides. "KXP-C1-D" ends with one Ethernet port and no bridge; 'L' or 'O' gives
      // four ports and two bridges.
      IoKind = kIoKindNone;
      EthCount = 1;
      switch (FKxpCode->GetOption2(0)) {
        case 'B':
          IoKind = kIoKindKXP2B;
          break;
        case 'D':
          IoKind = kIoKindKXP2D;
          break;
        case 'E':
          IoKind = kIoKindKXP2E;
          break;
        case 'L':
        case 'O':
          EthCount = 4;
          break;
        case 'N':
          IoKind = kIoKindNone;
          break;
        default:
          break;
      }
      BridgeCount = EthCount / 2;
    } else {
      SetDefaults(8);
      std::string old = FCode.GetText();
      if (old != "Unknown()") {
        // Wraps the text, so "foo" becomes "Unknown(foo)". The new object is again a
        // TProductCode_Unknown, so the four null pointers above stay right.
        FCode.Parse(fmt::format("Unknown({})", old));
      }
    }
    // Reached for order codes and unknown texts, not for bare model names. It follows SetDefaults,
    // which would overwrite the bit.
    Features |= kIcmpFeature;
  }
  // Set before the event so that listeners never see the previous product's value.
  HasTempSensor =
      FKxpCode != nullptr || FKxjCode != nullptr || (FKxhCode && FKxhCode->GetOption1(2) == '2');
  if (OnChange) OnChange(*this);
}

void TProductConfSettings::SetProductCode(std::string_view Text) {
  std::string_view trimmed = Trim(Text);
  std::string current = FCode.GetText();
  // The comparison is with the normalised text and respects case: "KXF" set twice raises one
  // event, while "kxf" after it is parsed again. The test for an empty text lets a new object
  // still apply an empty code.
  if (!current.empty() && current == trimmed) return;
  FCode.Parse(trimmed);
  ApplyProductCode();
}

uint8_t GetProductType(std::string_view Text) {
  TProductConfSettings s;
  s.SetProductCode(Text);
  return s.ProductType;
}

bool IsKnownProductCode(std::string_view Text) {
  TProductConfSettings s;
  s.SetProductCode(Text);
  // The type alone does not prove a good code: "KXH-9999-9999-C9" has the shape of a KXH code and
  // gets type 2, although its options do not exist.
  return s.ProductType != 8 && s.ProductType != 9 && s.IsCodeValid();
}

// "kxp-c1-d" gives "KXP-C1-D". On failure Normalized receives Text as passed in, untrimmed and
// without the "Unknown(...)" wrapping.
bool NormalizeProductCode(std::string_view Text, std::string& Normalized) {
  TProductConfSettings s;
  s.SetProductCode(Text);
  if (s.ProductType != 8 && s.ProductType != 9 && s.IsCodeValid()) {
    Normalized = s.GetProductCode();
    return true;
  }
  Normalized = std::string(Text);
  return false;
}

}  // namespace qor
