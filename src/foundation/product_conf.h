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

#include "foundation/order_code.h"

namespace qor {

class TProductConfSettings {
 public:
  TProductConfSettings();
  TProductConfSettings(const TProductConfSettings&) = delete;
  TProductConfSettings& operator=(const TProductConfSettings&) = delete;

  // Selects a product by model name or order code. The same (trimmed) text as the current one
  // changes nothing and fires no event.
  void SetProductCode(std::string_view text);
  std::string GetProductCode() const { return code_.GetText(); }
  std::string GetProductCaption() const;
  bool IsCodeValid() const { return code_.IsValid(); }
  bool IsOldStyleCode() const { return oldCode_ != nullptr; }

  // The current code seen through its line class; at most one is set.
  const TProductCode_Old* OldCode() const { return oldCode_; }
  const TProductCode_KXF* KXHCode() const { return kxhCode_; }
  const TProductCode_KXP* KXPCode() const { return kxpCode_; }
  const TProductCode_KXJ* KXJCode() const { return kxjCode_; }

  // Parameter groups 0..20; anything else answers false.
  bool IsSupported(int group) const;
  bool IsInTypeMask(int group) const;
  bool IsSupportedInAnyVersion(int group) const;

  // Protocol code n may be used on a port; bit 31 (GPS) always.
  bool HasFeature(int n) const;
  void AddFeatures(uint32_t bits) { Features |= bits; }
  bool HasKXPIO() const { return IoKind >= 4 && IoKind <= 7; }
  bool HasKXP2IO() const { return IoKind >= 5 && IoKind <= 7; }
  // GPS choice 0..3; -2 for anything else.
  int GetGPSPortIndex(int choice) const;

  std::array<uint16_t, 21> TypeMask{};
  uint32_t VersionGroups = 0;
  int EthCount = 1;
  uint8_t ProductType = 8;
  // 0 none, 1 QJ line, 2 QJN, 3 QJW, 4 KXPIO module, 5..7 KXP2 variants B, D, E.
  uint8_t IoKind = 0;
  bool IsLinux = false;
  std::function<void(TProductConfSettings&)> OnChange;
  int BridgeCount = 0;
  uint32_t Features = 0;
  uint8_t SaveKinds = 0;
  uint8_t OpenKinds = 0;
  uint8_t DefaultKind = 1;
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
  void SetDefaults(uint8_t type);
  void RecountGPS();
  void ApplyProductCode();

  TProductCode code_;
  const TProductCode_Old* oldCode_ = nullptr;
  const TProductCode_KXF* kxhCode_ = nullptr;
  const TProductCode_KXP* kxpCode_ = nullptr;
  const TProductCode_KXJ* kxjCode_ = nullptr;
};

// Quick answers about a text, each through a temporary settings object.
uint8_t GetProductType(std::string_view text);
bool IsKnownProductCode(std::string_view text);
// The normal form of a known code; otherwise `normalized` is the text itself and false.
bool NormalizeProductCode(std::string_view text, std::string& normalized);

}  // namespace qor
