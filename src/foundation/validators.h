#pragma once

// Validators of texts the user types (host names, addresses, ports, numbers); they never raise.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

bool IsValidHostName(std::string_view Text);
bool IsValidIPv4(std::string_view Text);
// Mode 0: no prefix allowed, 1: prefix required, other: either. Prefix 1..31.
bool IsValidIPv4WithPrefix(std::string_view Text, int Mode);
// Kinds bits: 1 plain address, 2 address/prefix, 4 network/prefix (host bits 0).
bool IsValidAddress(std::string_view Text, int Kinds);
bool IsValidAddressList(std::string_view Text, int Kinds);
std::string FirstValidAddress(std::string_view Text, char Delimiter, int Kinds);
std::string FirstValidAddressInList(const std::vector<std::string>& List, int Kinds);
bool IsValidNetmask(std::string_view Text);
bool IsValidPort(std::string_view Text);
bool IsIntTextInRange(std::string_view Text, int32_t Low, int32_t High);

// The address in network byte order (first octet in the lowest memory byte), as inet_aton reads
// it; the all-ones value for an unparsable text (as for "255.255.255.255").
uint32_t StrToInAddr(std::string_view Text);

}  // namespace qor
