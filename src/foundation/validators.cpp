/*
 * Decides whether a typed text is an acceptable host name, address, mask or port. The IPv4 checks
 * parse the text, format the value again and compare, so a text passes only in its canonical
 * spelling; a parse failure arrives as EIPv4Error and becomes false. The list functions split the
 * text and give each piece to IsValidAddress as it stands. StrToInAddr stands apart: it converts
 * instead of judging and takes what inet_aton takes.
 */
#include "foundation/validators.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include <fmt/format.h>

#include "foundation/ipv4_network.h"
#include "foundation/text_utils.h"

namespace qor {

bool IsValidHostName(std::string_view Text) {
  if (Text.empty() || Text.size() > 255) return false;
  auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (const auto& label : SplitDelimited(Text, '.')) {
    if (label.empty() || label.size() > 63) return false;
    if (!isLower(label.front())) return false;
    if (!isLower(label.back()) && !isDigit(label.back())) return false;
    for (char c : label) {
      if (!isLower(c) && !isDigit(c) && c != '-') return false;
    }
  }
  return true;
}

bool IsValidIPv4(std::string_view Text) {
  if (Text.empty()) return false;
  try {
    return IPv4ToStr(StrToIPv4(Text)) == Text;
  } catch (const EIPv4Error&) {
    return false;
  }
}

bool IsValidIPv4WithPrefix(std::string_view Text, int Mode) {
  auto parts = SplitDelimited(Text, '/');
  if (parts.empty() || parts.size() > 2) return false;
  if (Mode == 0 && parts.size() != 1) return false;
  if (Mode == 1 && parts.size() != 2) return false;
  if (!IsValidIPv4(parts[0])) return false;
  return parts.size() == 1 || IsIntTextInRange(parts[1], 1, 31);
}

bool IsValidAddress(std::string_view Text, int Kinds) {
  if (Text.empty()) return false;
  // Failing here is not final: with Kinds 3 the text may still pass as address/prefix.
  if ((Kinds & 1) && IsValidIPv4(Text)) return true;
  if ((Kinds & 6) == 0) return false;
  TIPv4_Network network;
  try {
    network.SetText(Text);
  } catch (const EIPv4Error&) {
    return false;
  }
  if ((Kinds & 2) && Text == network.AddressPrefixText) return true;
  if ((Kinds & 4) && Text == network.NetworkPrefixText) return true;
  return false;
}

bool IsValidAddressList(std::string_view Text, int Kinds) {
  for (const auto& item : SplitDelimited(Text, ',')) {
    if (!IsValidAddress(item, Kinds)) return false;
  }
  return true;
}

std::string FirstValidAddress(std::string_view Text, char Delimiter, int Kinds) {
  return FirstValidAddressInList(SplitDelimited(Text, Delimiter), Kinds);
}

// An empty result clearly means "none", since IsValidAddress refuses an empty text.
std::string FirstValidAddressInList(const std::vector<std::string>& List, int Kinds) {
  for (const auto& item : List) {
    if (IsValidAddress(item, Kinds)) return item;
  }
  return {};
}

bool IsValidNetmask(std::string_view Text) {
  auto prefix = TryStrToInt(Text);
  // Comparing the number's own spelling keeps "024" from passing as 24.
  if (prefix && fmt::format("{}", *prefix) == Text) return *prefix >= 1 && *prefix <= 32;
  if (!IsValidIPv4(Text)) return false;
  // The inverse of a contiguous mask is a run of low ones: 0x000000FF & 0x00000100 is 0, while
  // 0x00FF00FF & 0x00FF0100 leaves 0x00FF0000.
  uint32_t inverse = ~StrToIPv4(Text);
  return (inverse & (inverse + 1)) == 0;
}

bool IsValidPort(std::string_view Text) {
  return Trim(Text).size() == Text.size() && IsIntTextInRange(Text, 1, 65534);
}

bool IsIntTextInRange(std::string_view Text, int32_t Low, int32_t High) {
  auto value = TryStrToInt(Text);
  return value && *value >= Low && *value <= High;
}

uint32_t StrToInAddr(std::string_view Text) {
  constexpr uint32_t kNone = 0xFFFFFFFF;
  // inet_aton stops at a zero byte and would judge only the part before it.
  if (Text.find('\0') != std::string_view::npos) return kNone;
  std::string text(Text);
  in_addr addr{};
  if (inet_aton(text.c_str(), &addr) == 0) return kNone;
  return addr.s_addr;
}

}  // namespace qor
