/*
 * Checks the text helpers with tables of inputs and expected results: reading numbers, splitting
 * text, and ASCII case, trimming and replacing. The two number readers differ on purpose in how
 * much they accept, and the two ways of splitting lines must agree with each other.
 */
#include "foundation/text_utils.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// Blanks in front, a plus sign and hexadecimal after $ or 0x are accepted; anything behind the
// number is not. The value must fit 32 bits, and zeros in front do not count towards that, so
// 0000000012 is 12.
TEST(TryStrToInt, ReadsLikeTheUserTypedIt) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"42", 42},
      {"  42", 42},
      {"-7", -7},
      {"+7", 7},
      {"$1F", 31},
      {"0x1f", 31},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"42 ", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"4x", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"999999999", 999999999},
      {"0000000012", 12},
      {"007", 7},
      {"12 3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
  }
  EXPECT_EQ(StrToIntDef("x", -1), -1);
}

// Stricter than TryStrToInt: no blanks on either side and no hexadecimal.
TEST(ReadWholeInt64, TakesASignedDecimalAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+-4", std::nullopt},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& c : cases) {
    int64_t value = 0;
    const bool read = ReadWholeInt64(c.text, value);
    // The value counts only when the call returned true.
    EXPECT_EQ(read ? std::optional<int64_t>(value) : std::nullopt, c.value) << c.text;
  }
}

// CRLF is one break, while LF followed by CR is two. A break at the end adds no empty line: CR,
// CRLF, LF give three breaks and so three empty lines.
TEST(SplitLines, FollowsStringListRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitLines(""), V{});
  EXPECT_EQ(SplitLines("5\n"), V{"5"});
  EXPECT_EQ(SplitLines("\n5"), (V{"", "5"}));
  EXPECT_EQ(SplitLines("a\r\nb\rc\n\nd"), (V{"a", "b", "c", "", "d"}));
  // clang-format off
  const struct { std::string_view text; V lines; } cases[] = {
      {"a\r", {"a"}},
      {"\r\r\n\n", {"", "", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\rb\r\nc\rd", {"a", "", "b", "c", "d"}},
      {"no break", {"no break"}},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
    const std::vector<std::string_view> views = SplitLineViews(c.text);
    EXPECT_EQ(V(views.begin(), views.end()), c.lines) << c.text;
  }
  // A limit on the lines: the last line counts whether it ends with a break or not.
  std::vector<std::string_view> lines;
  EXPECT_TRUE(SplitLineViews("a\nb\n", 2, lines));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_FALSE(SplitLineViews("a\nb\nc", 2, lines));
  EXPECT_FALSE(SplitLineViews("\n\n\n", 2, lines));
  EXPECT_TRUE(SplitLineViews("", 0, lines));
  EXPECT_TRUE(lines.empty());
}

// Unlike SplitLines, a delimiter at the end does add an empty piece: "A-" gives "A" and "". Only
// empty text gives no pieces at all.
TEST(SplitDelimited, KeepsEmptyPiecesAndBlanks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitDelimited("", '-'), V{});
  EXPECT_EQ(SplitDelimited("A--B", '-'), (V{"A", "", "B"}));
  EXPECT_EQ(SplitDelimited("A-", '-'), (V{"A", ""}));
  EXPECT_EQ(SplitDelimited(" a b -c", '-'), (V{" a b ", "c"}));
}

TEST(TextCase, IsAsciiOnly) {
  EXPECT_EQ(UpperCase("kx\xe9p"), "KX\xe9P");  // Windows-1252 letters stay as they are
  EXPECT_TRUE(SameText("All", "aLL"));
  EXPECT_FALSE(SameText("all", "al"));
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(ReplaceAll("1,2,3", ",", "+"), "1+2+3");
}

}  // namespace
}  // namespace qor
