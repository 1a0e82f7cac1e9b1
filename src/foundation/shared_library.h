#pragma once

// A shared library opened by its name at its first use rather than linked: a start of the program
// that never needs it does not pay for mapping and relocating it and the libraries it brings.

#include <string>

namespace qor {

// The library stays open for the life of the process: what it hands out may be called until the
// end. Not for sharing between threads while entries are resolved; the callers make theirs once,
// in a function-local static.
class TSharedLibrary {
 public:
  // SoName: the name the dynamic linker looks for (libcurl.so.4); it must outlive the object.
  explicit TSharedLibrary(const char* SoName);
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // Sets Entry to the library's entry Name, or to null when it is missing.
  template <typename T>
  void Resolve(const char* Name, T& Entry) {
    Entry = reinterpret_cast<T>(Find(Name));
  }

  // Why the library cannot be used: the loader's text when it cannot be opened, else
  // "<soname> lacks <entry>" for the first entry missing; empty while everything was found.
  const std::string& Error() const { return FError; }

 private:
  void* Find(const char* Name);

  const char* FSoName;
  void* FHandle;
  std::string FError;
};

}  // namespace qor
