#include "foundation/digest.h"

// The plain MD5 functions, which OpenSSL 3 marks deprecated in favour of its EVP interface: the
// EVP digest's first use loads OpenSSL's configuration and providers (about 15 ms), and the SSH
// keep-alive's marker takes its digest while the launcher first shows.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <unistd.h>

#include <fmt/format.h>

#include "foundation/file_io.h"

namespace qor {

namespace {

class Md5 {
 public:
  Md5() { MD5_Init(&FCtx); }
  void Update(const void* Data, size_t Size) { MD5_Update(&FCtx, Data, Size); }
  std::string HexDigest() {
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Final(digest, &FCtx);
    std::string hex;
    for (unsigned char byte : digest) hex += fmt::format("{:02X}", byte);
    return hex;
  }

 private:
  MD5_CTX FCtx;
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
