#include "foundation/digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <memory>

#include <fmt/format.h>

#include "foundation/file_io.h"

namespace qor {

namespace {

class Md5 {
 public:
  Md5() : FCtx(EVP_MD_CTX_new()) {
    FOk = FCtx != nullptr && EVP_DigestInit_ex(FCtx.get(), EVP_md5(), nullptr) == 1;
  }
  void Update(const void* Data, size_t Size) {
    FOk = FOk && EVP_DigestUpdate(FCtx.get(), Data, Size) == 1;
  }
  std::string HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!FOk || EVP_DigestFinal_ex(FCtx.get(), digest, &length) != 1) return {};
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02X}", digest[i]);
    return hex;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* Ctx) const { EVP_MD_CTX_free(Ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> FCtx;
  bool FOk = false;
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
