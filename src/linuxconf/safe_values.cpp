/*
 * Predicates over one text each, plus the builder of the comment line for a refused item. They
 * keep no state, so they can be called in any order. Names are held to a list of allowed
 * characters, while addresses and host names go through the shared validators.
 */
#include "linuxconf/safe_values.h"

#include "foundation/text_utils.h"
#include "foundation/validators.h"

namespace qor {

bool IsSafeLineValue(std::string_view Text) {
  // The explicit length 3 keeps the NUL in the searched set; without it the set would end after CR
  // and LF. An empty text passes.
  return Text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IsSafeInterfaceName(std::string_view Text) {
  // Linux holds an interface name in 16 bytes including the closing NUL, which leaves 15
  // characters.
  if (Text.empty() || Text.size() > 15) return false;
  for (char c : Text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsSafeShellQuoted(std::string_view Text) {
  return IsSafeLineValue(Text) && Text.find_first_of("\"\\$`") == std::string_view::npos;
}

bool IsSafeIPv4(std::string_view Text) {
  return IsValidIPv4(Text);
}

bool IsSafeIPv4WithPrefix(std::string_view Text) {
  size_t slash = Text.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view prefix = Text.substr(slash + 1);
  if (prefix.size() > 2 || !IsDigits(prefix)) return false;
  return IsValidIPv4(Text.substr(0, slash)) && StrToIntDef(prefix, 99) <= 32;
}

bool IsSafeAbsoluteFolder(std::string_view Text) {
  if (Text.empty() || Text[0] != '/') return false;
  for (char c : Text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '\\' || c == '`') return false;
  }
  // ".." as a whole path element.
  size_t p = 0;
  while (p <= Text.size()) {
    size_t slash = Text.find('/', p);
    if (slash == std::string_view::npos) slash = Text.size();
    // Compares whole elements: "/a/../b" is refused, "/a..b" passes.
    if (Text.substr(p, slash - p) == "..") return false;
    p = slash + 1;
  }
  return true;
}

bool IsSafeHostName(std::string_view Text) {
  return IsSafeLineValue(Text) && IsValidHostName(Text);
}

bool IsSafeServerName(std::string_view Text) {
  if (Text.empty() || Text.size() > 253 || Text[0] == '-') return false;
  for (char c : Text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsSafePortNumber(std::string_view Text) {
  // Five digits give at most 99999, so the conversion cannot overflow; "0" and "65536" then fail
  // the range test.
  if (Text.size() > 5 || !IsDigits(Text)) return false;
  const int port = StrToIntDef(Text, 0);
  return port >= 1 && port <= 65535;
}

bool IsPositionalParameter(std::string_view Text) {
  return Text.size() == 2 && Text[0] == '$' && Text[1] >= '1' && Text[1] <= '9';
}

std::string LeftOutLine(std::string_view What) {
  std::string text = "# " + std::string(What) + " left out: invalid value";
  for (char& c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the letters
    // of a UTF-8 name would turn into "?".
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return text;
}

}  // namespace qor
