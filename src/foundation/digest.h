#pragma once

// MD5 digests of files and texts: markers and checksums against accidental change.

#include <string>
#include <string_view>

namespace qor {

// MD5 as 32 upper-case hex digits; empty when the file cannot be read.
std::string FileMD5(const std::string& FileName);
std::string StrMD5(std::string_view Text);

// The two implementations behind them, for their comparison. A large input is digested by
// libcrypto, loaded at the first such input; a small one, or any while the library cannot be
// used, by the program's own MD5. CryptoLibraryMD5 is empty when the library cannot be used.
std::string OwnMD5(std::string_view Text);
std::string CryptoLibraryMD5(std::string_view Text);

}  // namespace qor
