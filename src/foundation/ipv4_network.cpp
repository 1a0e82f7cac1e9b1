/*
 * Converts IPv4 addresses between dotted text and 32-bit numbers and derives the bounds of a
 * network. The setters store an address or mask and call Update, which recomputes the numbers and
 * texts derived from them; code that assigns Address or Mask directly must call Update itself.
 * Text is converted before it is stored, so a conversion that throws leaves that field as it was.
 */
#include "foundation/ipv4_network.h"

#include <fmt/format.h>

#include "foundation/text_utils.h"

namespace qor {

uint32_t StrToIPv4(std::string_view Text) {
  std::string s(Text);
  // The extra dot closes the last octet as well, so every part ends at a dot. "1.2.3" has only
  // three and throws on the fourth round.
  s += '.';
  uint32_t value = 0;
  size_t pos = 0;
  for (int octet = 0; octet < 4; ++octet) {
    size_t dot = s.find('.', pos);
    if (dot == std::string::npos) {
      throw EIPv4Error(fmt::format("'{}' is not a valid IPv4 address", Text));
    }
    auto v = TryStrToInt(std::string_view(s).substr(pos, dot - pos));
    uint32_t byte = (v && *v >= 0 && *v <= 255) ? static_cast<uint32_t>(*v) : 0;
    value = (value << 8) | byte;
    pos = dot + 1;
  }
  return value;
}

std::string IPv4ToStr(uint32_t Value) {
  return fmt::format("{}.{}.{}.{}", Value >> 24, (Value >> 16) & 0xFF, (Value >> 8) & 0xFF,
                     Value & 0xFF);
}

uint32_t TryStrToIPv4(std::string_view Text) {
  try {
    return StrToIPv4(Text);
  } catch (const EIPv4Error&) {
    return 0;
  }
}

int BitCount(uint32_t Value) {
  return __builtin_popcount(Value);
}

std::string PrefixToNetmask(int N) {
  if (N < 0 || N > 32) return {};
  // Zero is handled apart because shifting a 32-bit value by 32 is undefined. For 24 the shift is
  // 8, giving 255.255.255.0.
  uint32_t mask = N == 0 ? 0 : ~uint32_t{0} << (32 - N);
  return IPv4ToStr(mask);
}

int NetmaskToPrefix(std::string_view Text) {
  if (Text.empty()) return -1;
  try {
    return BitCount(StrToIPv4(Text));
  } catch (const EIPv4Error&) {
    return -1;
  }
}

void TIPv4_Network::Update() {
  Network = Address & Mask;
  Broadcast = Address | ~Mask;
  // A /31 or /32 has no addresses to set aside, so its bounds count as hosts: two and one. A /24
  // gives 254.
  if (Broadcast - Network > 1) {
    FirstHost = Network + 1;
    LastHost = Broadcast - 1;
  } else {
    FirstHost = Network;
    LastHost = Broadcast;
  }
  HostCount = static_cast<int64_t>(LastHost) - static_cast<int64_t>(FirstHost) + 1;
  AddressText = IPv4ToStr(Address);
  MaskText = IPv4ToStr(Mask);
  NetworkText = IPv4ToStr(Network);
  BroadcastText = IPv4ToStr(Broadcast);
  FirstHostText = IPv4ToStr(FirstHost);
  LastHostText = IPv4ToStr(LastHost);
  int prefix = PrefixLength();
  AddressPrefixText = fmt::format("{}/{}", AddressText, prefix);
  NetworkPrefixText = fmt::format("{}/{}", NetworkText, prefix);
}

void TIPv4_Network::SetAddress(uint32_t Value) {
  Address = Value;
  Update();
}

void TIPv4_Network::SetMask(uint32_t Value) {
  Mask = Value;
  Update();
}

void TIPv4_Network::SetAddressText(std::string_view Text) {
  // An empty text still recomputes, so no derived field keeps the previous address.
  SetAddress(Trim(Text).empty() ? 0 : StrToIPv4(Text));
}

void TIPv4_Network::SetMaskText(std::string_view Text) {
  if (Text.size() > 2) {
    SetMask(StrToIPv4(Text));
  } else {
    // A prefix above 32, such as 40, gives an empty mask text, on which StrToIPv4 throws.
    SetMask(StrToIPv4(PrefixToNetmask(StrToIntDef(Text, 24))));
  }
}

void TIPv4_Network::SetText(std::string_view Text) {
  auto parts = SplitDelimited(Text, '/');
  if (parts.size() == 2) {
    SetAddressText(parts[0]);
    SetMaskText(parts[1]);
  } else {
    SetAddress(0);
  }
}

bool TIPv4_Network::Contains(uint32_t Value, bool WholeNet) const {
  return WholeNet ? (Network <= Value && Value <= Broadcast)
                  : (FirstHost <= Value && Value <= LastHost);
}

bool TIPv4_Network::ContainsText(std::string_view Text, bool WholeNet) const {
  try {
    return Contains(StrToIPv4(Text), WholeNet);
  } catch (const EIPv4Error&) {
    return false;
  }
}

bool TIPv4_Network::ContainsNetwork(const TIPv4_Network& Other) const {
  // Among masks with contiguous bits the larger number is the longer prefix, so an address inside
  // plus such a mask puts the whole other network inside.
  return Contains(Other.Address, true) && Other.Mask >= Mask;
}

bool TIPv4_Network::ContainsNetworkText(std::string_view Text) const {
  TIPv4_Network other;
  other.SetText(Text);
  return ContainsNetwork(other);
}

}  // namespace qor
