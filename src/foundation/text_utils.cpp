/*
 * Parses, splits, joins and case-folds configuration text without using a locale. The functions
 * share no state and build on each other: SplitLines rests on SplitLineViews, GetDelimitedItem on
 * SplitDelimited, and NormalizeLineBlanks chains SplitWords, Trim and Join. Trim and the line
 * views point into the caller's text, while the functions that return strings hand out copies.
 */
#include "foundation/text_utils.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "foundation/record_pool.h"

namespace qor {

namespace {

char UpperChar(char C) {
  return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}
char LowerChar(char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

// Gives -1 for a character that is no digit of the base; letters count only in base 16.
int DigitValue(char C, int Base) {
  int v = -1;
  if (C >= '0' && C <= '9') {
    v = C - '0';
  } else if (Base == 16 && C >= 'a' && C <= 'f') {
    v = C - 'a' + 10;
  } else if (Base == 16 && C >= 'A' && C <= 'F') {
    v = C - 'A' + 10;
  }
  return v;
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view Text) {
  // Most numbers of a configuration file are a few plain digits.
  if (!Text.empty() && Text.size() <= 9) {
    // Nine digits reach at most 999999999, below the INT32_MAX of 2147483647, so this sum cannot
    // overflow.
    int32_t whole = 0;
    size_t d = 0;
    while (d < Text.size() && Text[d] >= '0' && Text[d] <= '9')
      whole = whole * 10 + (Text[d++] - '0');
    // A sign, a blank or an "x" stops the digit loop early; the partial sum is then dropped and
    // the general reading starts again at the first character.
    if (d == Text.size()) return whole;
  }
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
    negative = Text[i] == '-';
    ++i;
  }
  int base = 10;
  // The sign comes before the base mark, so "-$10" reads as -16.
  if (i < Text.size() && Text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Blanks alone, a lone sign, or a bare "$" or "0x" leave no digit to read.
  if (i == Text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < Text.size(); ++i) {
    int d = DigitValue(Text[i], base);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    // Testing after each digit keeps the int64_t far from overflow however long the text is. The
    // bound lets 2147483648 through because "-2147483648" needs it; without the minus, the range
    // test after the loop refuses it.
    if (value > 0x80000000LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t StrToIntDef(std::string_view Text, int32_t Fallback) {
  return TryStrToInt(Text).value_or(Fallback);
}

bool ReadWholeInt64(std::string_view Text, int64_t& Value) {
  // from_chars takes a leading "-" but no "+", so the plus is dropped first. "+-5" keeps its plus
  // and therefore fails.
  if (Text.size() > 1 && Text[0] == '+' && Text[1] != '-') Text.remove_prefix(1);
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The end test refuses "12a", but from_chars has by then stored 12 in Value, so a caller must
  // not rely on Value after a false.
  return ec == std::errc() && end == Text.data() + Text.size();
}

std::string_view Trim(std::string_view Text) {
  // The unsigned casts below keep bytes from 0x80 up: in a signed char they are negative and would
  // be cut off as blanks.
  size_t b = 0;
  size_t e = Text.size();
  while (b < e && static_cast<unsigned char>(Text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(Text[e - 1]) <= ' ') --e;
  return Text.substr(b, e - b);
}

bool ContainsNoCase(std::string_view Text, std::string_view Part) {
  return LowerCase(Text).find(LowerCase(Part)) != std::string::npos;
}

bool IsDigits(std::string_view Text) {
  if (Text.empty()) return false;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string UpperCase(std::string_view Text) {
  std::string s(Text);
  for (char& c : s) c = UpperChar(c);
  return s;
}

std::string LowerCase(std::string_view Text) {
  std::string s(Text);
  for (char& c : s) c = LowerChar(c);
  return s;
}

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    if (UpperChar(A[i]) != UpperChar(B[i])) return false;
  }
  return true;
}

std::vector<std::string_view> SplitLineViews(std::string_view Text) {
  std::vector<std::string_view> lines;
  SplitLineViews(Text, SIZE_MAX, lines);
  return lines;
}

bool SplitLineViews(std::string_view Text, size_t MaxLines, std::vector<std::string_view>& Lines) {
  Lines.clear();
  // Room for lines of 32 characters on average, so that a large text is not copied as its list
  // grows; the pages of room never used are never touched.
  Lines.reserve(std::min(MaxLines, Text.size() / 32 + 1));
  AdviseHugePages(Lines.data(), Lines.capacity() * sizeof(std::string_view));
  const char* const begin = Text.data();
  const char* const end = begin + Text.size();
  const char* start = begin;
  // memchr finds the next LF fast; a CR before it ends a line too. The LF found is kept until
  // it is passed, so that a file of CR line ends is not searched to its end for every line.
  const char* lf = nullptr;
  for (const char* p = begin; p != end;) {
    if (lf == nullptr || lf < p) {
      lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (lf == nullptr) lf = end;
    }
    const char* stop = lf;
    const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
    // Characters remain at p, so at least one more line follows and a full list has no room for
    // it.
    if (Lines.size() == MaxLines) return false;
    if (cr != nullptr) {
      Lines.emplace_back(start, static_cast<size_t>(cr - start));
      p = cr + 1;
      // CR LF counts as one break: "a\r\nb" gives "a" and "b" with no empty line between them.
      if (p != end && *p == '\n') ++p;
      start = p;
    } else if (lf != end) {
      Lines.emplace_back(start, static_cast<size_t>(lf - start));
      start = p = lf + 1;
    } else {
      break;
    }
  }
  // Text after the last break is a line of its own; for "a\n" start equals end and nothing is
  // added.
  if (start != end) {
    if (Lines.size() == MaxLines) return false;
    Lines.emplace_back(start, static_cast<size_t>(end - start));
  }
  return true;
}

std::vector<std::string> SplitLines(std::string_view Text) {
  const std::vector<std::string_view> views = SplitLineViews(Text);
  return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string> SplitDelimited(std::string_view Text, char Delimiter) {
  std::vector<std::string> pieces;
  if (Text.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    size_t pos = Text.find(Delimiter, start);
    if (pos == std::string_view::npos) {
      pieces.emplace_back(Text.substr(start));
      break;
    }
    pieces.emplace_back(Text.substr(start, pos - start));
    // After a delimiter at the very end, start equals Text.size(); find then reports npos and
    // substr gives the empty last piece.
    start = pos + 1;
  }
  return pieces;
}

std::string Join(const std::vector<std::string>& Items, std::string_view Separator) {
  std::string out;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) out += Separator;
    out += Items[i];
  }
  return out;
}

std::string TextOfLines(const std::vector<std::string>& Lines, std::string_view LineBreak) {
  size_t size = 0;
  for (const auto& line : Lines) size += line.size() + LineBreak.size();
  std::string out;
  out.reserve(size);
  for (const auto& line : Lines) {
    out += line;
    out += LineBreak;
  }
  return out;
}

std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To) {
  std::string out;
  // An empty From would be found at start again and again without moving it, and the loop would
  // not end.
  if (From.empty()) return std::string(Text);
  size_t start = 0;
  for (;;) {
    size_t pos = Text.find(From, start);
    if (pos == std::string_view::npos) break;
    out.append(Text.substr(start, pos - start));
    out.append(To);
    // The search goes on behind the match, so the inserted To is not searched itself: "aaa" with
    // "aa" replaced by "b" gives "ba".
    start = pos + From.size();
  }
  out.append(Text.substr(start));
  return out;
}

namespace {

// Splits a line at blanks; a quoted part stays inside its word, quotes included.
std::vector<std::string> SplitWords(std::string_view Line) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  for (char c : Line) {
    if (quote != 0) {
      word += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    // A quote may open in the middle of a word, so a="b c" stays one word. Only the same quote
    // character closes it, and an unclosed one takes in the rest of the line.
    if (c == '"' || c == '\'') quote = c;
    word += c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

void NormalizeLineBlanks(std::vector<std::string>& List) {
  for (auto& line : List) {
    std::vector<std::string> words;
    for (const auto& word : SplitWords(line)) {
      std::string_view trimmed = Trim(word);
      // Only the blank splits words, so a tab can stand alone as a word; Trim empties it and it is
      // dropped here, which turns "a \t b" into "a b".
      if (!trimmed.empty()) words.emplace_back(trimmed);
    }
    line = Join(words, " ");
  }
}

std::string GetDelimitedItem(std::string_view Text, int N, char Delimiter) {
  auto pieces = SplitDelimited(Text, Delimiter);
  if (N < 0 || static_cast<size_t>(N) >= pieces.size()) return {};
  return pieces[static_cast<size_t>(N)];
}

}  // namespace qor
