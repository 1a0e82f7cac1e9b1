/*
 * Opens a library with dlopen and looks up its entries, with FError holding the first failure.
 */
#include "foundation/shared_library.h"

#include <dlfcn.h>

namespace qor {

TSharedLibrary::TSharedLibrary(const char* SoName)
    : FSoName(SoName), FHandle(dlopen(SoName, RTLD_NOW | RTLD_LOCAL)) {
  if (FHandle != nullptr) return;
  const char* why = dlerror();
  FError = why != nullptr ? why : std::string(SoName) + " cannot be loaded";
}

void* TSharedLibrary::Find(const char* Name) {
  // After a failed load each lookup gives null, and the loader's text stays in FError.
  if (FHandle == nullptr) return nullptr;
  void* entry = dlsym(FHandle, Name);
  if (entry == nullptr && FError.empty()) FError = std::string(FSoName) + " lacks " + Name;
  return entry;
}

}  // namespace qor
