// A child program's output (the SSH tools, and through them the device's shell) reaches the
// converter in pieces cut wherever a read ends. Cut anywhere, the output must be the same as for
// the whole text; no byte is lost or made up; and Windows-1252 text sent as UTF-8 comes back as
// it was.
//
// Input: byte 0 picks the check (even: the bytes as they come; odd: the rest is Windows-1252
// text, sent as UTF-8), byte 1 seeds the cuts, the rest is the output.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/console_runner.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Windows-1252 0x80..0x9F; 0 where the code page leaves the byte undefined.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

std::string ConvertWhole(std::string_view Bytes) {
  qor::TUtf8ToAnsiConverter converter;
  std::string out = converter.Convert(Bytes);
  return out + converter.Flush();
}

// Cuts of 0 to 7 bytes: a sequence is at most 4 long, so short pieces cut through most of them.
std::string ConvertInPieces(std::string_view Bytes, uint8_t Seed) {
  qor::TUtf8ToAnsiConverter converter;
  uint32_t state = Seed | 0x100u;
  std::string out;
  while (!Bytes.empty()) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const size_t cut = std::min<size_t>(state % 8, Bytes.size());
    out += converter.Convert(Bytes.substr(0, cut));
    Bytes.remove_prefix(cut);
    // Only the start of an unfinished sequence is held back.
    Check(converter.Pending() < 4);
  }
  return out + converter.Flush();
}

// ASCII bytes other than '?': a valid sequence never becomes one, anything else passes.
std::string PlainAscii(std::string_view Bytes) {
  std::string kept;
  for (char c : Bytes) {
    if (static_cast<unsigned char>(c) < 0x80 && c != '?') kept += c;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool fromAnsi = (data[0] & 1) != 0;
  const uint8_t seed = data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

  if (!fromAnsi) {
    const std::string whole = ConvertWhole(rest);
    Check(ConvertInPieces(rest, seed) == whole);
    Check(PlainAscii(whole) == PlainAscii(rest));
    // One byte out for every byte that passes, one for every sequence of 2 to 4.
    Check(whole.size() <= rest.size() && whole.size() * 4 >= rest.size());
    return 0;
  }

  std::string text;
  std::string utf8;
  for (char c : rest) {
    const auto byte = static_cast<unsigned char>(c);
    const bool high = byte >= 0x80 && byte < 0xA0;
    if (high && kHigh[byte - 0x80] == 0) continue;
    const char32_t code = high ? kHigh[byte - 0x80] : byte;
    text += c;
    AppendUtf8(utf8, code);
  }
  Check(ConvertWhole(utf8) == text);
  Check(ConvertInPieces(utf8, seed) == text);
  return 0;
}
