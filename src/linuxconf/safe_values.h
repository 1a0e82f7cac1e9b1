#pragma once

// Checks that every value passes before it is written into a device file. The generated files
// become root shell scripts and daemon configurations on the device, and their values may come
// from files made elsewhere: a value that fails is left out, with a comment line in its place.
// Parsing stays lenient; only generation checks.

#include <string>
#include <string_view>

namespace qor {

// No CR, LF or NUL: the value stays on its line.
bool IsSafeLineValue(std::string_view Text);
// [A-Za-z0-9_.:-]{1,15}, as the kernel takes interface names (labels and VLANs included).
bool IsSafeInterfaceName(std::string_view Text);
// A line value that can stand between double quotes in a shell file: no double quote,
// backslash, "$" or backquote.
bool IsSafeShellQuoted(std::string_view Text);
// A dotted IPv4 address in canonical form.
bool IsSafeIPv4(std::string_view Text);
// An IPv4 address or network with a prefix 0..32 ("10.0.0.0/8").
bool IsSafeIPv4WithPrefix(std::string_view Text);
// An absolute folder without "..", quotes, backslashes or control characters.
bool IsSafeAbsoluteFolder(std::string_view Text);
// A host name as the validators take it.
bool IsSafeHostName(std::string_view Text);

// A server a daemon resolves by name or address: letters, digits, ".", "-" and "_", at most 253
// characters, not starting with "-" (it would read as an option).
bool IsSafeServerName(std::string_view Text);
// A TCP or UDP port: decimal digits, 1..65535.
bool IsSafePortNumber(std::string_view Text);
// A positional parameter of a script ("$1".."$9"), which the ppp scripts pass on unquoted.
bool IsPositionalParameter(std::string_view Text);

// The comment line that stands where an item was left out. What names the item without its
// value; any control character in it becomes "?".
std::string LeftOutLine(std::string_view What);

}  // namespace qor
