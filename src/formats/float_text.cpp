/*
 * Converts between doubles and the decimal text of configuration files, with the separator given
 * by the caller. Writing tries the whole-number form first and otherwise trims a six-decimal text.
 * Reading tries a single digit, then an exact path for short decimals, and hands what remains,
 * exponents included, to the general conversion.
 */
#include "formats/float_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "foundation/text_utils.h"

namespace qor {

std::string CSVFloatText(double Value, char DecimalSeparator) {
  if (!std::isfinite(Value)) return "0";
  if (const std::optional<int64_t> whole = CSVWholeFloat(Value)) return std::to_string(*whole);
  std::string s = fmt::format("{:.6f}", Value);
  size_t dot = s.find('.');
  if (dot != std::string::npos) {
    size_t last = s.find_last_not_of('0');
    // Cuts the trailing zeros, and the point too when nothing else follows it: "2.500000" becomes
    // "2.5", "0.000000" becomes "0".
    s.erase(last == dot ? dot : last + 1);
    if (dot < s.size()) s[dot] = DecimalSeparator;
  }
  // A value that rounds to zero carries no sign.
  if (s == "-0") s = "0";
  return s;
}

std::optional<double> CSVParseFloat(std::string_view Text, char DecimalSeparator) {
  // A single digit, the most common cell of all.
  if (Text.size() == 1 && Text[0] >= '0' && Text[0] <= '9') return Text[0] - '0';
  std::string_view text = Trim(Text);
  // Most cells of a file are short decimals: with at most 15 digits the digits make an exact
  // integer N and the value is N / 10^k, one correctly rounded division, which is what the
  // general conversion gives too.
  {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    int64_t digits = 0;
    int count = 0;
    int decimals = -1;
    // Stops after a sixteenth digit, so the integer cannot overflow and the count then fails the
    // test below.
    for (; i < text.size() && count <= 15; ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        digits = digits * 10 + (c - '0');
        ++count;
        if (decimals >= 0) ++decimals;
      } else if (c == DecimalSeparator && decimals < 0) {
        decimals = 0;
      } else {
        break;
      }
    }
    // With a comma as separator, "12,5" gives digits 125 and one decimal, so 125 / 10 = 12.5. An
    // exponent or stray character leaves i short of the end and falls through.
    if (i == text.size() && count > 0 && count <= 15) {
      const double value = static_cast<double>(digits) / kPowers[decimals > 0 ? decimals : 0];
      return negative ? -value : value;
    }
  }
  // from_chars knows only "." and refuses a leading "+", so the text is rebuilt in that form:
  // "+1,5E3" becomes "1.5e3".
  std::string normal;
  normal.reserve(text.size());
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') normal += '-';
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      normal += c;
      digits = true;
    } else if (c == DecimalSeparator && !point) {
      normal += '.';
      point = true;
    } else {
      break;
    }
  }
  // A lone sign or separator is no number.
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    bool exponent = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      normal += text[i];
      exponent = true;
    }
    if (!exponent) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const char* end = normal.data() + normal.size();
  auto [ptr, ec] = std::from_chars(normal.data(), end, value, std::chars_format::general);
  // A value out of range, such as "1e999", sets ec and gives nothing.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace qor
