#include "foundation/digest.h"

// MD5 as RFC 1321 defines it. It is written here rather than taken from a crypto library: the
// digests are markers and checksums, never a safeguard, and loading and relocating such a library
// cost every start of the program more than all its digests together.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "foundation/file_io.h"

namespace qor {

namespace {

class Md5 {
 public:
  void Update(const void* Data, size_t Size) {
    const auto* bytes = static_cast<const unsigned char*>(Data);
    const size_t used = static_cast<size_t>(FLength % 64);
    FLength += Size;
    if (used != 0) {
      const size_t take = std::min(Size, 64 - used);
      std::memcpy(FBlock.data() + used, bytes, take);
      bytes += take;
      Size -= take;
      if (used + take < 64) return;
      Transform(FBlock.data());
    }
    for (; Size >= 64; bytes += 64, Size -= 64) Transform(bytes);
    std::memcpy(FBlock.data(), bytes, Size);
  }

  std::string HexDigest() {
    const uint64_t bits = FLength * 8;
    // A one bit, zeros up to 56 bytes into a block, the message's length in bits.
    static constexpr unsigned char kPad[64] = {0x80};
    const size_t used = static_cast<size_t>(FLength % 64);
    Update(kPad, used < 56 ? 56 - used : 120 - used);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (8 * i));
    Update(length, sizeof length);
    std::string hex;
    hex.reserve(32);
    for (uint32_t word : FState) {
      for (int i = 0; i < 4; ++i) hex += fmt::format("{:02X}", (word >> (8 * i)) & 0xFF);
    }
    return hex;
  }

 private:
  void Transform(const unsigned char* Block) {
    static constexpr uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};
    static constexpr int kShift[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
      x[i] = static_cast<uint32_t>(Block[4 * i]) | static_cast<uint32_t>(Block[4 * i + 1]) << 8 |
             static_cast<uint32_t>(Block[4 * i + 2]) << 16 |
             static_cast<uint32_t>(Block[4 * i + 3]) << 24;
    }
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    for (int i = 0; i < 64; ++i) {
      const int round = i / 16;
      uint32_t f = 0;
      int k = 0;
      switch (round) {
        case 0:
          f = (b & c) | (~b & d);
          k = i;
          break;
        case 1:
          f = (d & b) | (~d & c);
          k = (5 * i + 1) % 16;
          break;
        case 2:
          f = b ^ c ^ d;
          k = (3 * i + 5) % 16;
          break;
        default:
          f = c ^ (b | ~d);
          k = (7 * i) % 16;
          break;
      }
      const uint32_t sum = a + f + kSine[i] + x[k];
      const int shift = kShift[round][i % 4];
      a = d;
      d = c;
      c = b;
      b += sum << shift | sum >> (32 - shift);
    }
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
  }

  std::array<uint32_t, 4> FState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::array<unsigned char, 64> FBlock{};
  uint64_t FLength = 0;  // bytes so far
};

}  // namespace

std::string FileMD5(const std::string& FileName) {
  TFileReadResult opened;
  int fd = OpenRegularFile(FileName, opened);
  if (fd < 0) return {};
  Md5 md5;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    md5.Update(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok ? md5.HexDigest() : std::string();
}

std::string StrMD5(std::string_view Text) {
  Md5 md5;
  md5.Update(Text.data(), Text.size());
  return md5.HexDigest();
}

}  // namespace qor
