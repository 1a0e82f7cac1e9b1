#pragma once

// 7z archives made by the tests, hostile ones included, with libarchive's writer (the test
// target links libarchive).

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qor::test {

struct T7zEntry {
  std::string Name;
  unsigned Type = AE_IFREG;  // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFCHR, ...
  std::string Content;       // of a file; the target of a link
};

// Writes the entries to FileName; raises when libarchive refuses one.
inline void Make7z(const std::string& FileName, const std::vector<T7zEntry>& Entries) {
  archive* a = archive_write_new();
  struct TFree {
    archive* A;
    ~TFree() { archive_write_free(A); }
  } free{a};
  if (archive_write_set_format_7zip(a) != ARCHIVE_OK ||
      archive_write_open_filename(a, FileName.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const T7zEntry& e : Entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.Name.c_str());
    archive_entry_set_filetype(entry, e.Type);
    archive_entry_set_perm(entry, e.Type == AE_IFDIR ? 0755 : 0644);
    if (e.Type == AE_IFLNK) archive_entry_set_symlink(entry, e.Content.c_str());
    if (e.Type == AE_IFCHR || e.Type == AE_IFBLK) archive_entry_set_rdev(entry, 0x0101);
    const bool file = e.Type == AE_IFREG;
    archive_entry_set_size(entry, file ? static_cast<la_int64_t>(e.Content.size()) : 0);
    const int status = archive_write_header(a, entry);
    archive_entry_free(entry);
    if (status != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (file && !e.Content.empty()) archive_write_data(a, e.Content.data(), e.Content.size());
  }
  if (archive_write_close(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
}

}  // namespace qor::test
