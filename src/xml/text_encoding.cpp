/*
 * Converts text between Windows-1252 and UTF-8 in both directions. The appending converters copy a
 * run of ASCII bytes in one go, convert what stopped the run, and go on until the input ends. One
 * table serves both ways: indexed by byte for decoding, searched by value for encoding. No input
 * makes a conversion fail, and the functions keep no state between calls.
 */
#include "xml/text_encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qor {

namespace {

// Windows-1252 bytes 0x80..0x9F; the undefined ones keep their own number.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0xA0 to 0xFF share their number with Unicode and need no table. Other characters are
// searched in kCp1252High: U+20AC sits at index 0 and gives 0x80, U+0178 at index 31 gives 0x9F.
// ASCII is no case here, as the caller copies it before decoding.
char FromCodePoint(char32_t CodePoint) {
  if (CodePoint >= 0xA0 && CodePoint <= 0xFF) return static_cast<char>(CodePoint);
  for (size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] == CodePoint) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Length of the sequence a lead byte starts; 0 for a byte that starts none (continuation bytes,
// the leads of overlong forms and of values above U+10FFFF).
size_t SequenceLength(unsigned char Lead) {
  if (Lead >= 0xC2 && Lead <= 0xDF) return 2;
  if (Lead >= 0xE0 && Lead <= 0xEF) return 3;
  if (Lead >= 0xF0 && Lead <= 0xF4) return 4;
  return 0;
}

// The second byte also rules out overlong forms, surrogates and values above U+10FFFF.
bool ValidContinuation(unsigned char Lead, size_t Index, unsigned char Byte) {
  if (Index == 1) {
    if (Lead == 0xE0) return Byte >= 0xA0 && Byte <= 0xBF;
    if (Lead == 0xED) return Byte >= 0x80 && Byte <= 0x9F;
    if (Lead == 0xF0) return Byte >= 0x90 && Byte <= 0xBF;
    if (Lead == 0xF4) return Byte >= 0x80 && Byte <= 0x8F;
  }
  return Byte >= 0x80 && Byte <= 0xBF;
}

}  // namespace

char32_t Cp1252CodePoint(unsigned char Byte) {
  return (Byte >= 0x80 && Byte < 0xA0) ? kCp1252High[Byte - 0x80] : Byte;
}

bool IsAsciiText(std::string_view Text) {
  // By words, the last one overlapping the one before: every name and value of a document
  // passes here, most of them a few bytes long.
  const char* p = Text.data();
  const size_t size = Text.size();
  if (size >= 8) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t word;
    for (size_t at = 0; at + 8 < size; at += 8) {
      std::memcpy(&word, p + at, sizeof word);
      if ((word & kHighBits) != 0) return false;
    }
    // This load ends exactly at the end of the text, so no tail loop is needed. For 20 bytes the
    // loads start at 0, 8 and 12; for exactly 8 the loop is skipped and this load covers them all.
    std::memcpy(&word, p + size - 8, sizeof word);
    return (word & kHighBits) == 0;
  }
  if (size >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + size - 4, sizeof last);
    return ((first | last) & 0x80808080u) == 0;
  }
  unsigned bits = 0;
  for (size_t at = 0; at < size; ++at) bits |= static_cast<unsigned char>(p[at]);
  return bits < 0x80;
}

void AppendCp1252AsUtf8(std::string& Out, std::string_view Text) {
  size_t i = 0;
  while (i < Text.size()) {
    size_t run = i;
    while (run < Text.size() && static_cast<unsigned char>(Text[run]) < 0x80) ++run;
    Out.append(Text.data() + i, run - i);
    if (run == Text.size()) break;
    char32_t cp = Cp1252CodePoint(static_cast<unsigned char>(Text[run]));
    // 0xE9 gives C3 A9, and 0x80, which is U+20AC, gives E2 82 AC. No table entry lies above
    // U+FFFF, so four bytes are never needed.
    if (cp < 0x800) {
      Out += static_cast<char>(0xC0 | (cp >> 6));
      Out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      Out += static_cast<char>(0xE0 | (cp >> 12));
      Out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    i = run + 1;
  }
}

std::string Cp1252ToUtf8(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  AppendCp1252AsUtf8(out, Text);
  return out;
}

void AppendUtf8AsCp1252(std::string& Out, std::string_view Text) {
  size_t i = 0;
  while (i < Text.size()) {
    size_t run = i;
    while (run < Text.size() && static_cast<unsigned char>(Text[run]) < 0x80) ++run;
    Out.append(Text.data() + i, run - i);
    if (run == Text.size()) break;
    i = run;
    const auto lead = static_cast<unsigned char>(Text[i]);
    const size_t length = SequenceLength(lead);
    size_t k = 1;
    while (k < length && i + k < Text.size() &&
           ValidContinuation(lead, k, static_cast<unsigned char>(Text[i + k]))) {
      ++k;
    }
    // One byte is passed on even if some continuations fitted, so the bytes after it are judged
    // afresh. In E2 41 the E2 goes out as it is and 41 then starts an ASCII run.
    if (length == 0 || k < length) {
      Out += Text[i++];
      continue;
    }
    // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t cp = lead & (0xFF >> (length + 1));
    for (size_t j = 1; j < length; ++j) {
      cp = (cp << 6) | (static_cast<unsigned char>(Text[i + j]) & 0x3F);
    }
    Out += FromCodePoint(cp);
    i += length;
  }
}

std::string Utf8ToCp1252(std::string_view Text) {
  std::string out;
  // The result is never longer than the input, as a sequence shrinks to one byte and a stray byte
  // stays one.
  out.reserve(Text.size());
  AppendUtf8AsCp1252(out, Text);
  return out;
}

}  // namespace qor
