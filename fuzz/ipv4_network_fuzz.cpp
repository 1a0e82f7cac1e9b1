// Network and address texts come from configuration files and dialogs: parsing them must never
// crash, and a parsed network must be self-consistent.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/ipv4_network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TryStrToIPv4(text);
  qor::NetmaskToPrefix(text);
  qor::TIPv4_Network net;
  try {
    net.SetText(text);
  } catch (const qor::EIPv4Error&) {
    return 0;
  }
  if (net.Network > net.FirstHost || net.FirstHost > net.LastHost || net.LastHost > net.Broadcast ||
      net.HostCount < 1) {
    __builtin_trap();
  }
  if (qor::StrToIPv4(net.AddressText) != net.Address) __builtin_trap();
  net.ContainsText(text, true);
  try {
    net.ContainsNetworkText(text);
  } catch (const qor::EIPv4Error&) {
  }
  return 0;
}
