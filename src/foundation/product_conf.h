#pragma once

// What the product that a configuration is made for can do: its product type, which parameter
// groups and protocols apply, its ports, interfaces, GPS choices, file kinds and on-board I/O.
// Set from a model name or an order code; every change recomputes everything from the defaults.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/constants.h"
#include "foundation/order_code.h"

namespace qor {

class TProductConfSettings {
 public:
  TProductConfSettings();
  TProductConfSettings(const TProductConfSettings&) = delete;
  TProductConfSettings& operator=(const TProductConfSettings&) = delete;

  // Selects a product by model name or order code. The same (trimmed) text as the current one
  // changes nothing and fires no event.
  void SetProductCode(std::string_view Text);
  std::string GetProductCode() const { return FCode.GetText(); }
  std::string GetProductCaption() const;
  bool IsCodeValid() const { return FCode.IsValid(); }
  bool IsOldStyleCode() const { return FOldCode != nullptr; }

  // The current code seen through its line class; at most one is set.
  const TProductCode_Old* OldCode() const { return FOldCode; }
  const TProductCode_KXF* KXHCode() const { return FKxhCode; }
  const TProductCode_KXP* KXPCode() const { return FKxpCode; }
  const TProductCode_KXJ* KXJCode() const { return FKxjCode; }

  // Parameter groups 0..20; anything else answers false.
  bool IsSupported(int Group) const;
  bool IsInTypeMask(int Group) const;
  bool IsSupportedInAnyVersion(int Group) const;

  // Protocol code N may be used on a port; bit 31 (GPS) always.
  bool HasFeature(int N) const;
  void AddFeatures(uint32_t Bits) { Features |= Bits; }
  bool HasKXPIO() const { return IsKXPIoKind(IoKind); }
  bool HasKXP2IO() const { return IsKXP2IoKind(IoKind); }
  // GPS choice 0..3; -2 for anything else.
  int GetGPSPortIndex(int Choice) const;

  std::array<uint16_t, 21> TypeMask{};
  uint32_t VersionGroups = 0;
  int EthCount = 1;
  uint8_t ProductType = 8;
  uint8_t IoKind = kIoKindNone;  // a TIoKind
  bool IsLinux = false;
  std::function<void(TProductConfSettings&)> OnChange;
  int BridgeCount = 0;
  uint32_t Features = 0;
  uint8_t SaveKinds = 0;
  uint8_t OpenKinds = 0;
  uint8_t DefaultKind = cFileKindCSV;
  bool HasVirtualIfs = false;
  // Per GPS choice the 0-based port index; -1 a choice without a port, -2 no such choice.
  std::array<int, 4> GPSPort{-2, -2, -2, -2};
  int GPSChoiceCount = 0;
  uint8_t GPSChoices = 0;
  bool HasSerialIfs = false;
  std::bitset<256> PortSet;
  std::string PortRangeText;
  bool HasTempSensor = false;

 private:
  void InitTypeMasks();
  void SetDefaults(uint8_t Type);
  void RecountGPS();
  void ApplyProductCode();

  TProductCode FCode;
  const TProductCode_Old* FOldCode = nullptr;
  const TProductCode_KXF* FKxhCode = nullptr;
  const TProductCode_KXP* FKxpCode = nullptr;
  const TProductCode_KXJ* FKxjCode = nullptr;
};

// Quick answers about a text, each through a temporary settings object.
uint8_t GetProductType(std::string_view Text);
bool IsKnownProductCode(std::string_view Text);
// The normal form of a known code; otherwise `Normalized` is the text itself and false.
bool NormalizeProductCode(std::string_view Text, std::string& Normalized);

}  // namespace qor
