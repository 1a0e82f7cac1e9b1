#include "xml/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qor {
namespace {

// The test goes by words of eight bytes and then by bytes: a high byte is found in every
// place of a word and of the rest, whatever the text's length.
TEST(TextEncoding, IsAsciiTextFindsAHighByteAnywhere) {
  for (size_t length = 0; length <= 20; ++length) {
    const std::string ascii(length, '\x7F');
    EXPECT_TRUE(IsAsciiText(ascii)) << length;
    for (size_t at = 0; at < length; ++at) {
      for (char high : {'\x80', '\xFF'}) {
        std::string text = ascii;
        text[at] = high;
        EXPECT_FALSE(IsAsciiText(text)) << length << " " << at;
        // Also where the text does not start on a word's boundary.
        EXPECT_FALSE(IsAsciiText(std::string_view("x" + text).substr(1))) << length << " " << at;
      }
    }
  }
}

TEST(TextEncoding, EveryWindows1252ByteComesBackFromUtf8) {
  std::string upper;
  for (int c = 0x80; c <= 0xFF; ++c) upper += static_cast<char>(c);
  std::string utf8 = Cp1252ToUtf8("ab" + upper);
  EXPECT_EQ(Utf8ToCp1252(utf8), "ab" + upper);

  // clang-format off
  struct Case { char byte; const char* utf8; };
  const Case cases[] = {
      {'\x80', "\xE2\x82\xAC"},  // euro sign
      {'\x81', "\xC2\x81"},      // undefined: the C1 control of the same number
      {'\x83', "\xC6\x92"},      // florin, two bytes
      {'\x9D', "\xC2\x9D"},
      {'\x9F', "\xC5\xB8"},      // Y with diaeresis
      {'\xA0', "\xC2\xA0"},
      {'\xE9', "\xC3\xA9"},
      {'\xFF', "\xC3\xBF"},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(std::string(1, c.byte)), c.utf8)
        << int(static_cast<unsigned char>(c.byte));
    EXPECT_EQ(Utf8ToCp1252(c.utf8), std::string(1, c.byte));
  }
}

TEST(TextEncoding, Utf8ThatWindows1252CannotHoldBecomesOneQuestionMarkPerCharacter) {
  // clang-format off
  struct Case { const char* utf8; const char* expected; };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD|\xF0\x9F\x98\x80", "?|?"},  // CJK, emoji
      {"\xC2\x80", "?"},                          // U+0080: 0x80 is the euro sign
      {"\xE9t\xE9", "\xE9t\xE9"},                 // not UTF-8: taken as Windows-1252
      {"a\xE2\x82", "a\xE2\x82"},                 // cut sequence
      {"\xC0\xAF", "\xC0\xAF"},                   // overlong form
      {"\xED\xA0\x80", "\xED\xA0\x80"},           // surrogate
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.expected) << c.utf8;
}

}  // namespace
}  // namespace qor
