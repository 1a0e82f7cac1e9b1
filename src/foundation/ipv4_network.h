#pragma once

// IPv4 addresses as 32-bit values (first octet in the high byte) and networks written as
// "address/prefix" or "address/dotted mask".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qor {

class EIPv4Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EIPv4Error only when the text has fewer than four dot-separated parts; an octet that
// is not a number from 0 to 255 reads as 0, parts after the fourth are ignored.
uint32_t StrToIPv4(std::string_view Text);
std::string IPv4ToStr(uint32_t Value);
// StrToIPv4 with 0 in place of the exception.
uint32_t TryStrToIPv4(std::string_view Text);

int BitCount(uint32_t Value);
// The dotted mask with the top N bits set; empty for N outside 0..32.
std::string PrefixToNetmask(int N);
// Bit count of a dotted mask; -1 for an empty or unconvertible text.
int NetmaskToPrefix(std::string_view Text);

struct TIPv4_Network {
  uint32_t Broadcast = 0;
  uint32_t LastHost = 0;
  std::string FirstHostText;
  uint32_t Network = 0;
  std::string AddressText;
  uint32_t Mask = 0;
  std::string BroadcastText;
  std::string LastHostText;
  std::string NetworkText;
  std::string MaskText;
  uint32_t FirstHost = 0;
  uint32_t Address = 0;
  // 64-bit so that /0 (4294967294 hosts) does not overflow.
  int64_t HostCount = 0;
  std::string AddressPrefixText;
  std::string NetworkPrefixText;

  void Update();
  void SetAddress(uint32_t Value);
  void SetMask(uint32_t Value);
  // An empty text sets the address 0; raises EIPv4Error for a text with too few parts.
  void SetAddressText(std::string_view Text);
  // More than two characters: a dotted mask; otherwise a prefix length (24 when not a number).
  void SetMaskText(std::string_view Text);
  // "address/mask"; without exactly one "/" only the address becomes 0.
  void SetText(std::string_view Text);

  int PrefixLength() const { return BitCount(Mask); }

  bool Contains(uint32_t Value, bool WholeNet) const;
  bool ContainsText(std::string_view Text, bool WholeNet) const;
  bool ContainsNetwork(const TIPv4_Network& Other) const;
  bool ContainsNetworkText(std::string_view Text) const;
};

}  // namespace qor
