#pragma once

// The archiver of the device snapshot (an xz-compressed tar made from a folder, and unpacked
// into one) and of firmware archives (7z, unpacked). Unpacking is the only way outside bytes reach
// the disk here, so it takes regular files and folders only, never leaves its target folder and
// stops at a stated size.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/read_error.h"

namespace qor {

struct TArchiveLimits {
  // Bytes of file contents written, summed over the entries: room for three copies of the
  // largest configuration file read (256 MB) and the Linux files, not for a gigabyte of zeros.
  uint64_t MaxTotalSize = uint64_t{768} << 20;
  // Files and folders made, the folders an entry's path implies included.
  uint64_t MaxEntries = 100000;
  // A device tree is a few folders deep ("usr/local/etc/sorvo/kxSetup.bin", a web page set
  // under "var/www-<port>/"); thousands of levels only cost time, to unpack and to delete.
  uint64_t MaxDepth = 32;
  // Bytes of an entry's path below the target folder.
  uint64_t MaxPathLength = 1024;
  // The xz decoder's memory: an archive names the dictionary it needs, and a few hostile bytes
  // can ask for gigabytes. xz -9 needs 65 MiB.
  uint64_t MaxXzMemory = uint64_t{128} << 20;
};

// Packs every file and folder below Folder (which ends in "/"): entries with "/" separators
// relative to it, sorted by name, owner 0, modes 0755 for folders and for the scripts the device
// runs (etc/init.d, the IPsec and L2TP up and down scripts), 0600 for files that hold a key, a
// password or a PIN, 0644 for other files, xz preset 6 in blocks of 1 to 4 MiB (one a processor,
// the dictionary no larger than a block) that the processors pack side by side; any xz decoder
// reads it. The archive replaces ArchiveName in one step.
// False with Error set when a file cannot be read or the archive cannot be written. Setting Stop
// ends the pack within a moment (false, Error "stopped", ArchiveName as it was).
bool PackFolderToTarXz(const std::string& Folder, const std::string& ArchiveName,
                       std::string& Error, const std::atomic<bool>* Stop = nullptr);

// Unpacks an xz-compressed tar into Folder (which ends in "/" and is expected to be new and
// private). Refused, with Error set: another compression or none, an absolute path, a ".."
// component, a link, a device or any other entry that is no regular file or folder, a path
// deeper or longer than Limits allow, more entries or more bytes than Limits allow. Files and
// folders are made private to the user; the archive's owners and modes are not restored. On
// refusal what was already unpacked stays in Folder for the caller to delete.
bool UnpackTarXz(const std::string& ArchiveName, const std::string& Folder,
                 const TArchiveLimits& Limits, TReadError& Error);

// What an unpack tells while it runs (on the thread that unpacks): each file and folder before
// it is written, by its path below the target folder. Setting Stop ends the unpack (refused,
// with Error "stopped").
struct TUnpackWatch {
  std::function<void(const std::string& Relative)> OnEntry;
  const std::atomic<bool>* Stop = nullptr;
};

// Unpacks a 7z archive into Folder under the same rules as UnpackTarXz. Existing files of the
// same names are replaced. Encrypted entries are refused.
bool Unpack7z(const std::string& ArchiveName, const std::string& Folder,
              const TArchiveLimits& Limits, TReadError& Error, const TUnpackWatch& Watch = {});
// The same with the error's message alone.
bool Unpack7z(const std::string& ArchiveName, const std::string& Folder,
              const TArchiveLimits& Limits, std::string& Error, const TUnpackWatch& Watch = {});

}  // namespace qor
