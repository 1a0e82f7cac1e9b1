#pragma once

// MD5 digests of files and texts: markers and checksums against accidental change.

#include <string>
#include <string_view>

namespace qor {

// MD5 as 32 upper-case hex digits; empty when the file cannot be read.
std::string FileMD5(const std::string& FileName);
std::string StrMD5(std::string_view Text);

}  // namespace qor
