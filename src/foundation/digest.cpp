#include "foundation/digest.h"

// Small inputs are digested by the program's own MD5 (RFC 1321): loading and relocating a crypto
// library would cost more than all of them together, and no start of the program pays for it.
// Large ones (an SCL file of many megabytes) go through libcrypto, which is on every machine that
// has libarchive and libcurl and digests a byte several times cheaper: it is loaded at the first
// such input. The digests are markers and checksums, never a safeguard.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/file_io.h"
#include "foundation/shared_library.h"

namespace qor {

namespace {

constexpr uint32_t Md5F(uint32_t X, uint32_t Y, uint32_t Z) {
  return Z ^ (X & (Y ^ Z));
}
constexpr uint32_t Md5G(uint32_t X, uint32_t Y, uint32_t Z) {
  return Y ^ (Z & (X ^ Y));
}
constexpr uint32_t Md5H(uint32_t X, uint32_t Y, uint32_t Z) {
  return X ^ Y ^ Z;
}
constexpr uint32_t Md5I(uint32_t X, uint32_t Y, uint32_t Z) {
  return Y ^ (X | ~Z);
}

template <uint32_t (*Round)(uint32_t, uint32_t, uint32_t), int Shift>
inline void Md5Step(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, uint32_t X, uint32_t Sine) {
  A = std::rotl(A + Round(B, C, D) + X + Sine, Shift) + B;
}

std::string HexOf(const unsigned char* Digest) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    hex[static_cast<size_t>(2 * i)] = kHexDigits[Digest[i] >> 4];
    hex[static_cast<size_t>(2 * i + 1)] = kHexDigits[Digest[i] & 0xF];
  }
  return hex;
}

class TOwnMd5 {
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
    unsigned char digest[16];
    for (int i = 0; i < 16; ++i) {
      digest[i] = static_cast<unsigned char>(FState[static_cast<size_t>(i / 4)] >> (8 * (i % 4)));
    }
    return HexOf(digest);
  }

 private:
  // The 64 steps written out: a loop that chose the round, word and shift at each step cost
  // several times the instructions.
  void Transform(const unsigned char* Block) {
    uint32_t x[16];
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(x, Block, sizeof x);
    } else {
      for (int i = 0; i < 16; ++i) {
        x[i] = static_cast<uint32_t>(Block[4 * i]) | static_cast<uint32_t>(Block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(Block[4 * i + 2]) << 16 |
               static_cast<uint32_t>(Block[4 * i + 3]) << 24;
      }
    }
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    // clang-format off
    Md5Step<Md5F, 7>(a, b, c, d, x[0], 0xd76aa478);   Md5Step<Md5F, 12>(d, a, b, c, x[1], 0xe8c7b756);
    Md5Step<Md5F, 17>(c, d, a, b, x[2], 0x242070db);  Md5Step<Md5F, 22>(b, c, d, a, x[3], 0xc1bdceee);
    Md5Step<Md5F, 7>(a, b, c, d, x[4], 0xf57c0faf);   Md5Step<Md5F, 12>(d, a, b, c, x[5], 0x4787c62a);
    Md5Step<Md5F, 17>(c, d, a, b, x[6], 0xa8304613);  Md5Step<Md5F, 22>(b, c, d, a, x[7], 0xfd469501);
    Md5Step<Md5F, 7>(a, b, c, d, x[8], 0x698098d8);   Md5Step<Md5F, 12>(d, a, b, c, x[9], 0x8b44f7af);
    Md5Step<Md5F, 17>(c, d, a, b, x[10], 0xffff5bb1); Md5Step<Md5F, 22>(b, c, d, a, x[11], 0x895cd7be);
    Md5Step<Md5F, 7>(a, b, c, d, x[12], 0x6b901122);  Md5Step<Md5F, 12>(d, a, b, c, x[13], 0xfd987193);
    Md5Step<Md5F, 17>(c, d, a, b, x[14], 0xa679438e); Md5Step<Md5F, 22>(b, c, d, a, x[15], 0x49b40821);

    Md5Step<Md5G, 5>(a, b, c, d, x[1], 0xf61e2562);   Md5Step<Md5G, 9>(d, a, b, c, x[6], 0xc040b340);
    Md5Step<Md5G, 14>(c, d, a, b, x[11], 0x265e5a51); Md5Step<Md5G, 20>(b, c, d, a, x[0], 0xe9b6c7aa);
    Md5Step<Md5G, 5>(a, b, c, d, x[5], 0xd62f105d);   Md5Step<Md5G, 9>(d, a, b, c, x[10], 0x02441453);
    Md5Step<Md5G, 14>(c, d, a, b, x[15], 0xd8a1e681); Md5Step<Md5G, 20>(b, c, d, a, x[4], 0xe7d3fbc8);
    Md5Step<Md5G, 5>(a, b, c, d, x[9], 0x21e1cde6);   Md5Step<Md5G, 9>(d, a, b, c, x[14], 0xc33707d6);
    Md5Step<Md5G, 14>(c, d, a, b, x[3], 0xf4d50d87);  Md5Step<Md5G, 20>(b, c, d, a, x[8], 0x455a14ed);
    Md5Step<Md5G, 5>(a, b, c, d, x[13], 0xa9e3e905);  Md5Step<Md5G, 9>(d, a, b, c, x[2], 0xfcefa3f8);
    Md5Step<Md5G, 14>(c, d, a, b, x[7], 0x676f02d9);  Md5Step<Md5G, 20>(b, c, d, a, x[12], 0x8d2a4c8a);

    Md5Step<Md5H, 4>(a, b, c, d, x[5], 0xfffa3942);   Md5Step<Md5H, 11>(d, a, b, c, x[8], 0x8771f681);
    Md5Step<Md5H, 16>(c, d, a, b, x[11], 0x6d9d6122); Md5Step<Md5H, 23>(b, c, d, a, x[14], 0xfde5380c);
    Md5Step<Md5H, 4>(a, b, c, d, x[1], 0xa4beea44);   Md5Step<Md5H, 11>(d, a, b, c, x[4], 0x4bdecfa9);
    Md5Step<Md5H, 16>(c, d, a, b, x[7], 0xf6bb4b60);  Md5Step<Md5H, 23>(b, c, d, a, x[10], 0xbebfbc70);
    Md5Step<Md5H, 4>(a, b, c, d, x[13], 0x289b7ec6);  Md5Step<Md5H, 11>(d, a, b, c, x[0], 0xeaa127fa);
    Md5Step<Md5H, 16>(c, d, a, b, x[3], 0xd4ef3085);  Md5Step<Md5H, 23>(b, c, d, a, x[6], 0x04881d05);
    Md5Step<Md5H, 4>(a, b, c, d, x[9], 0xd9d4d039);   Md5Step<Md5H, 11>(d, a, b, c, x[12], 0xe6db99e5);
    Md5Step<Md5H, 16>(c, d, a, b, x[15], 0x1fa27cf8); Md5Step<Md5H, 23>(b, c, d, a, x[2], 0xc4ac5665);

    Md5Step<Md5I, 6>(a, b, c, d, x[0], 0xf4292244);   Md5Step<Md5I, 10>(d, a, b, c, x[7], 0x432aff97);
    Md5Step<Md5I, 15>(c, d, a, b, x[14], 0xab9423a7); Md5Step<Md5I, 21>(b, c, d, a, x[5], 0xfc93a039);
    Md5Step<Md5I, 6>(a, b, c, d, x[12], 0x655b59c3);  Md5Step<Md5I, 10>(d, a, b, c, x[3], 0x8f0ccc92);
    Md5Step<Md5I, 15>(c, d, a, b, x[10], 0xffeff47d); Md5Step<Md5I, 21>(b, c, d, a, x[1], 0x85845dd1);
    Md5Step<Md5I, 6>(a, b, c, d, x[8], 0x6fa87e4f);   Md5Step<Md5I, 10>(d, a, b, c, x[15], 0xfe2ce6e0);
    Md5Step<Md5I, 15>(c, d, a, b, x[6], 0xa3014314);  Md5Step<Md5I, 21>(b, c, d, a, x[13], 0x4e0811a1);
    Md5Step<Md5I, 6>(a, b, c, d, x[4], 0xf7537e82);   Md5Step<Md5I, 10>(d, a, b, c, x[11], 0xbd3af235);
    Md5Step<Md5I, 15>(c, d, a, b, x[2], 0x2ad7d2bb);  Md5Step<Md5I, 21>(b, c, d, a, x[9], 0xeb86d391);
    // clang-format on
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
  }

  std::array<uint32_t, 4> FState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::array<unsigned char, 64> FBlock{};
  uint64_t FLength = 0;  // bytes so far
};

// libcrypto's digest interface, whose types are opaque: declared here, the build needs no
// OpenSSL headers, and a machine without the library digests with the own MD5.
struct TCryptoDigestLib {
  void* (*CtxNew)() = nullptr;
  void (*CtxFree)(void*) = nullptr;
  const void* (*Md5)() = nullptr;
  int (*Init)(void* Ctx, const void* Md, void* Engine) = nullptr;
  int (*Update)(void* Ctx, const void* Data, size_t Size) = nullptr;
  int (*Final)(void* Ctx, unsigned char* Digest, unsigned int* Size) = nullptr;
  bool Usable = false;
};

const TCryptoDigestLib& CryptoDigestLib() {
  // Loaded once, by whichever thread comes first; the others wait for it.
  static const TCryptoDigestLib lib = [] {
    TCryptoDigestLib result;
#ifdef QOR_LIBCRYPTO_SONAME
    TSharedLibrary library(QOR_LIBCRYPTO_SONAME);
    library.Resolve("EVP_MD_CTX_new", result.CtxNew);
    library.Resolve("EVP_MD_CTX_free", result.CtxFree);
    library.Resolve("EVP_md5", result.Md5);
    library.Resolve("EVP_DigestInit_ex", result.Init);
    library.Resolve("EVP_DigestUpdate", result.Update);
    library.Resolve("EVP_DigestFinal_ex", result.Final);
    result.Usable = library.Error().empty();
#endif
    return result;
  }();
  return lib;
}

// Feed(Update) hands every byte of the input to Update in order and returns false when it cannot
// read them; an input it fed once may be fed again. Empty when the library cannot digest it.
template <class TFeed>
std::string LibraryDigest(TFeed&& Feed) {
  const TCryptoDigestLib& lib = CryptoDigestLib();
  if (!lib.Usable) return {};
  void* ctx = lib.CtxNew();
  if (ctx == nullptr) return {};
  const void* md5 = lib.Md5();
  // A system that forbids MD5 (FIPS mode) refuses it here.
  bool ok = md5 != nullptr && lib.Init(ctx, md5, nullptr) == 1;
  if (ok) {
    bool updated = true;
    ok = Feed([&](const void* Data, size_t Size) {
      if (updated && lib.Update(ctx, Data, Size) != 1) updated = false;
    });
    ok = ok && updated;
  }
  unsigned char digest[64];
  unsigned int size = 0;
  ok = ok && lib.Final(ctx, digest, &size) == 1 && size == 16;
  lib.CtxFree(ctx);
  return ok ? HexOf(digest) : std::string();
}

template <class TFeed>
std::string OwnDigest(TFeed&& Feed) {
  TOwnMd5 md5;
  if (!Feed([&](const void* Data, size_t Size) { md5.Update(Data, Size); })) return {};
  return md5.HexDigest();
}

// Below this the own MD5 takes less than the library's set-up, and no small digest loads it.
constexpr size_t kLibraryDigestFrom = 64 * 1024;

template <class TFeed>
std::string Digest(size_t Size, TFeed&& Feed) {
  if (Size >= kLibraryDigestFrom) {
    std::string hex = LibraryDigest(Feed);
    if (!hex.empty()) return hex;
  }
  return OwnDigest(Feed);
}

}  // namespace

std::string FileMD5(const std::string& FileName) {
  TFileReadResult opened;
  int fd = OpenRegularFile(FileName, opened);
  if (fd < 0) return {};
  struct stat st {};
  const size_t size = fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  auto feed = [fd](auto&& Update) {
    char buffer[65536];
    for (off_t at = 0;;) {
      ssize_t n = pread(fd, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0;
      Update(buffer, static_cast<size_t>(n));
      at += n;
    }
  };
  std::string hex = Digest(size, feed);
  close(fd);
  return hex;
}

std::string StrMD5(std::string_view Text) {
  return Digest(Text.size(), [Text](auto&& Update) {
    Update(Text.data(), Text.size());
    return true;
  });
}

std::string OwnMD5(std::string_view Text) {
  return OwnDigest([Text](auto&& Update) {
    Update(Text.data(), Text.size());
    return true;
  });
}

std::string CryptoLibraryMD5(std::string_view Text) {
  return LibraryDigest([Text](auto&& Update) {
    Update(Text.data(), Text.size());
    return true;
  });
}

}  // namespace qor
